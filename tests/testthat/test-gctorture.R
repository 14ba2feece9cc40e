# Under gctorture R collects garbage at every allocation, so an R object the
# routine builds without protecting it is freed and its memory reused while
# it is still in use: the result or the error then comes out different from
# the same call made normally, or R crashes.
tortured <- function(args) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  call_native(args)
}

outcome <- function(make_call, args, warn) {
  old <- options(warn = warn)
  on.exit(options(old))
  output <- character(0)
  value <- tryCatch({
    output <- capture.output(result <- make_call(args))
    result
  }, error = function(e) list(class = class(e), message = conditionMessage(e)))
  list(value = value, output = output)
}

small_args <- function() {
  case <- network_case(4, 2, seed = 3)
  list(A = case$A, Z = case$Z, alpha = case$alpha, step_size_z = 0.05,
       step_size_alpha = 0.05, niter = 2L, trace = FALSE)
}

torture_cases <- list(
  valid = function(a) a,
  trace = function(a) { a$trace <- TRUE; a },
  integer_start = function(a) { a$Z <- matrix(1:8, 4); a$alpha <- 1:4; a },
  n_0 = function(a) { a$A <- matrix(0, 0, 0); a$Z <- matrix(0, 0, 2); a$alpha <- numeric(0); a },
  k_0 = function(a) { a$Z <- matrix(0, 4, 0); a },
  saturated = function(a) { a$alpha <- rep(40, 4); a },
  A_NULL = function(a) { a["A"] <- list(NULL); a },
  A_integer = function(a) { a$A <- matrix(0L, 4, 4); a },
  trace_character = function(a) { a$trace <- "yes"; a },
  trace_length_2 = function(a) { a$trace <- c(TRUE, FALSE); a },
  niter_list = function(a) { a$niter <- list(1); a },
  step_size_alpha_closure = function(a) { a$step_size_alpha <- identity; a },
  step_size_z_empty = function(a) { a$step_size_z <- numeric(0); a },
  alpha_character = function(a) { a$alpha <- letters[1:4]; a },
  Z_vector = function(a) { a$Z <- 1:8; a },
  Z_character = function(a) { a$Z <- matrix("a", 4, 2); a },
  A_not_square = function(a) { a$A <- a$A[, -1]; a },
  Z_rows = function(a) { a$Z <- a$Z[-1, ]; a },
  alpha_length = function(a) { a$alpha <- a$alpha[-1]; a },
  # R errors inside a coercion, once alpha is copied, under warn = 2.
  Z_complex = function(a) { a$Z <- a$Z + 1i; a },
  niter_out_of_range = function(a) { a$niter <- 1e10; a }
)

test_that("valid and failing calls come out the same under gctorture", {
  for (name in names(torture_cases)) {
    args <- torture_cases[[name]](small_args())
    warn <- if (name %in% c("Z_complex", "niter_out_of_range")) 2 else 0
    expect_identical(outcome(tortured, args, warn), outcome(call_with, args, warn),
                     label = name)
  }
})
