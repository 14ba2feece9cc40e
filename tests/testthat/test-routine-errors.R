# Calls that fail inside R rather than in C++: R raises these itself while
# the routine converts its arguments (the first two only under warn = 2).
r_level_failures <- list(
  list(spoil = function(a) { a$Z <- a$Z + 1i; a }, message = "imaginary parts discarded"),
  list(spoil = function(a) { a$niter <- 1e10; a }, message = "NAs introduced by coercion"),
  # Compact sequences: nothing of their length is allocated.
  list(spoil = function(a) { a$alpha <- 1:2^31; a }, message = "long vectors not supported"),
  list(spoil = function(a) { a$trace <- 1:2^31; a }, message = "long vectors not supported")
)

test_that("errors R raises during conversion reach the caller as R errors", {
  reference <- call_with(valid_args())
  old <- options(warn = 2)
  on.exit(options(old))
  for (case in r_level_failures) {
    expect_error(call_with(case$spoil(valid_args())), case$message)
    expect_identical(call_with(valid_args()), reference)
  }
})

test_that("an R error during a copy frees what the call had copied", {
  skip_if_resident_size_unreliable()
  # 16 MB of doubles copied each time before the complex Z fails under
  # warn = 2.
  big_alpha <- valid_args()
  big_alpha$alpha <- numeric(2e6)
  big_alpha$Z <- big_alpha$Z + 1i
  big_Z <- valid_args()
  big_Z$Z <- matrix(1i, 1e6, 2)
  for (args in list(big_alpha, big_Z)) {
    expect_s3_class(attempt(args, warn = 2), "try-error")
    # Keeping each copy would add 640 MB.
    expect_lt(growth_mib(function() attempt(args, warn = 2), calls = 40), 100)
  }
})

test_that("a valid call after failed ones returns what it returned before", {
  reference <- call_with(valid_args())
  spoilers <- list(
    function(a) { a$A <- NULL; a },
    function(a) { a$A <- matrix(1L, 6, 6); a },
    function(a) { a$trace <- "x"; a },
    function(a) { a$niter <- 1:2; a },
    function(a) { a$alpha <- "x"; a },
    function(a) { a$Z <- 1; a },
    function(a) { a$Z <- a$Z[-1, ]; a },
    function(a) { a$alpha <- numeric(1e5); a }
  )
  for (spoil in spoilers) expect_error(call_with(spoil(valid_args())))
  expect_identical(call_with(valid_args()), reference)
})
