# TESSORA_FUZZ_SEED and TESSORA_FUZZ_CALLS choose the calls; a failing call
# is reported with the seed that replays it alone (with TESSORA_FUZZ_CALLS=1).
# TESSORA_FUZZ_SEED_FILE names a file that holds the seed of the call being
# made, for finding the call after a crash.
fuzz_setting <- function(name, default) {
  value <- Sys.getenv(name)
  if (nzchar(value)) as.integer(value) else default
}

test_that("random arguments give a well-formed result or an R error", {
  seed <- fuzz_setting("TESSORA_FUZZ_SEED", 1L)
  calls <- fuzz_setting("TESSORA_FUZZ_CALLS", 3000L)
  reference <- call_with(valid_args())
  problems <- run_fuzz(seed, calls, Sys.getenv("TESSORA_FUZZ_SEED_FILE"))
  expect(length(problems) == 0,
         sprintf("%d of %d calls (from seed %d) went wrong:\n%s", length(problems), calls,
                 seed, paste(head(problems, 10), collapse = "\n")))
  # Nothing of the fuzzed calls stays behind to change a later call.
  expect_identical(call_with(valid_args()), reference)
})
