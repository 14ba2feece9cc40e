# Calls that fail inside R rather than in C++: R raises these itself while
# the routine converts its arguments.
r_level_failures <- list(
  complex_Z = function(a) {
    a$Z <- a$Z + 1i
    a
  },
  niter_out_of_range = function(a) {
    a$niter <- 1e10
    a
  },
  long_alpha = function(a) {
    a$alpha <- 1:2^31 # a compact sequence: nothing of its length is allocated
    a
  },
  long_trace = function(a) {
    a$trace <- 1:2^31
    a
  }
)

test_that("errors R raises during conversion still release the call", {
  reference <- call_with(valid_args())
  old <- options(warn = 2)
  on.exit(options(old))
  for (name in names(r_level_failures)) {
    args <- r_level_failures[[name]](valid_args())
    expect_error(call_with(args), label = name)
    expect_true(rng_scope_closes(), label = name)
    expect_identical(call_with(valid_args()), reference, label = name)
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
  for (spoil in spoilers) {
    expect_error(call_with(spoil(valid_args())))
    expect_true(rng_scope_closes())
  }
  expect_identical(call_with(valid_args()), reference)
})
