not_compatible <- function(type, target) {
  sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target)
}

# Each row spoils one argument of a valid call.
conversion_errors <- list(
  list(arg = "A", value = NULL, message = not_compatible("NULL", "double"), class = "Rcpp::not_compatible"),
  list(arg = "A", value = "a", message = not_compatible("character", "double"), class = "Rcpp::not_compatible"),
  list(arg = "A", value = list(1), message = not_compatible("list", "double"), class = "Rcpp::not_compatible"),
  list(arg = "A", value = matrix(0L, 6, 6), message = "Wrong R type for mapped matrix", class = "std::invalid_argument"),
  list(arg = "A", value = matrix(FALSE, 6, 6), message = "Wrong R type for mapped matrix", class = "std::invalid_argument"),
  list(arg = "A", value = matrix(0i, 6, 6), message = "Wrong R type for mapped matrix", class = "std::invalid_argument"),
  list(arg = "A", value = matrix(as.raw(0), 6, 6), message = "Wrong R type for mapped matrix", class = "std::invalid_argument"),
  list(arg = "trace", value = "yes", message = not_compatible("character", "logical"), class = "Rcpp::not_compatible"),
  list(arg = "trace", value = c(TRUE, FALSE), message = "Expecting a single value: [extent=2].", class = "Rcpp::not_compatible"),
  list(arg = "trace", value = logical(0), message = "Expecting a single value: [extent=0].", class = "Rcpp::not_compatible"),
  list(arg = "trace", value = list(TRUE), message = not_compatible("list", "logical"), class = "Rcpp::not_compatible"),
  list(arg = "trace", value = identity, message = not_compatible("closure", "logical"), class = "Rcpp::not_compatible"),
  list(arg = "niter", value = "3", message = not_compatible("character", "integer"), class = "Rcpp::not_compatible"),
  list(arg = "niter", value = integer(0), message = "Expecting a single value: [extent=0].", class = "Rcpp::not_compatible"),
  list(arg = "niter", value = NULL, message = "Expecting a single value: [extent=0].", class = "Rcpp::not_compatible"),
  list(arg = "niter", value = new.env(), message = "Expecting a single value: [extent=0].", class = "Rcpp::not_compatible"),
  list(arg = "step_size_alpha", value = "0.1", message = not_compatible("character", "double"), class = "Rcpp::not_compatible"),
  list(arg = "step_size_alpha", value = c(0.1, 0.2, 0.3), message = "Expecting a single value: [extent=3].", class = "Rcpp::not_compatible"),
  list(arg = "step_size_z", value = quote(x), message = not_compatible("symbol", "double"), class = "Rcpp::not_compatible"),
  list(arg = "step_size_z", value = numeric(0), message = "Expecting a single value: [extent=0].", class = "Rcpp::not_compatible"),
  list(arg = "alpha", value = NULL, message = not_compatible("NULL", "double"), class = "Rcpp::not_compatible"),
  list(arg = "alpha", value = letters[1:6], message = not_compatible("character", "double"), class = "Rcpp::not_compatible"),
  list(arg = "alpha", value = as.list(1:6), message = not_compatible("list", "double"), class = "Rcpp::not_compatible"),
  list(arg = "Z", value = rnorm(12), message = "Not a matrix.", class = "Rcpp::not_a_matrix"),
  list(arg = "Z", value = 1:12, message = "Not a matrix.", class = "Rcpp::not_a_matrix"),
  list(arg = "Z", value = NULL, message = "Not a matrix.", class = "Rcpp::not_a_matrix"),
  list(arg = "Z", value = array(0, c(6, 2, 1)), message = "Not a matrix.", class = "Rcpp::not_a_matrix"),
  list(arg = "Z", value = matrix("a", 6, 2), message = not_compatible("character", "double"), class = "Rcpp::not_compatible"),
  list(arg = "Z", value = matrix(list(0), 6, 2), message = not_compatible("list", "double"), class = "Rcpp::not_compatible")
)

test_that("each argument that cannot be converted raises its own R error", {
  for (case in conversion_errors) {
    args <- valid_args()
    args[case$arg] <- list(case$value)
    err <- tryCatch(call_with(args), error = identity)
    label <- paste0(case$arg, " = ", deparse(case$value)[1])
    expect_s3_class(err, "error")
    expect_identical(conditionMessage(err), case$message, label = label)
    expect_identical(class(err), c(case$class, "C++Error", "error", "condition"),
                     label = label)
  }
})

test_that("with several arguments wrong, the first in conversion order is reported", {
  bad <- list(A = NULL, trace = "x", niter = "x", step_size_alpha = "x",
              step_size_z = "x", alpha = "x", Z = 1)
  expected <- c(
    A = not_compatible("NULL", "double"),
    trace = not_compatible("character", "logical"),
    niter = not_compatible("character", "integer"),
    step_size_alpha = not_compatible("character", "double"),
    step_size_z = not_compatible("character", "double"),
    alpha = not_compatible("character", "double"),
    Z = "Not a matrix."
  )
  # Spoil every argument from the n-th in conversion order on.
  for (first in seq_along(bad)) {
    args <- valid_args()
    spoilt <- names(bad)[first:length(bad)]
    args[spoilt] <- bad[spoilt]
    expect_error(call_with(args), expected[[first]], fixed = TRUE,
                 label = paste("spoiling", paste(spoilt, collapse = ", ")))
  }
  # Size checks come after every conversion.
  args <- valid_args()
  args$A <- args$A[, -1]
  args$trace <- "x"
  expect_error(call_with(args), not_compatible("character", "logical"), fixed = TRUE)
})

test_that("scalars are coerced the way R coerces them", {
  args <- valid_args()
  lines_for <- function(trace) {
    args$trace <- trace
    length(capture.output(invisible(call_with(args))))
  }
  for (on in list(TRUE, NA, 2, 2L, 1i, as.raw(1))) {
    expect_identical(lines_for(on), args$niter, label = deparse(on))
  }
  for (off in list(FALSE, 0, 0L, 0i, as.raw(0))) {
    expect_identical(lines_for(off), 0L, label = deparse(off))
  }

  iterations <- function(niter) {
    args$niter <- niter
    length(call_with(args)$obj) - 1L
  }
  expect_identical(iterations(2.7), 2L)
  expect_identical(iterations(TRUE), 1L)
  expect_identical(iterations(NA), 0L)
  expect_identical(iterations(NA_integer_), 0L)
  expect_identical(iterations(-4L), 0L)
  expect_identical(iterations(2 + 0i), 2L)
  expect_warning(n <- iterations(1e10), "NAs introduced by coercion to integer range")
  expect_identical(n, 0L)

  args$step_size_z <- 1L
  args$step_size_alpha <- 1 + 0i
  as_double <- args
  as_double$step_size_z <- 1
  as_double$step_size_alpha <- 1
  expect_identical(call_with(args), call_with(as_double))
})

test_that("integer, logical and raw start values are copied as doubles", {
  args <- valid_args()
  args$Z <- matrix(c(-1L, 0L, 1L), 6, 2)
  args$alpha <- rep(c(-1L, 0L), 3)
  doubled <- args
  doubled$Z <- matrix(c(-1, 0, 1), 6, 2)
  doubled$alpha <- rep(c(-1, 0), 3)
  expect_identical(call_with(args), call_with(doubled))

  args$Z <- matrix(c(TRUE, FALSE), 6, 2)
  args$alpha <- as.raw(0:5)
  doubled$Z <- matrix(c(1, 0), 6, 2)
  doubled$alpha <- as.double(0:5)
  expect_identical(call_with(args), call_with(doubled))

  # Attributes other than dim play no part; a one-column alpha is its entries.
  args <- valid_args()
  dressed <- args
  dressed$alpha <- matrix(args$alpha, ncol = 1, dimnames = list(letters[1:6], "a"))
  dressed$Z <- structure(args$Z, dimnames = list(NULL, c("x", "y")), class = "foo")
  dressed$A <- structure(args$A, dimnames = list(letters[1:6], letters[1:6]))
  expect_identical(call_with(dressed), call_with(args))
})

test_that("a double A without dim is one column", {
  args <- valid_args()
  args$A <- 0.5
  args$Z <- matrix(0.1, 1, 2)
  args$alpha <- 0.2
  one <- call_with(args)
  args$A <- matrix(0.5, 1, 1)
  expect_identical(call_with(args), one)

  args <- valid_args()
  args$A <- as.vector(args$A)[1:5]
  expect_error(call_with(args), "it has 5 rows and 1 column", fixed = TRUE)
})

test_that("the caller's arguments are never modified", {
  args <- valid_args()
  args$Z <- args$Z + 5  # not centred, so the routine must move it
  before <- lapply(args, function(x) x + 0)
  result <- call_with(args)
  for (name in c("A", "Z", "alpha")) expect_identical(args[[name]], before[[name]])
  expect_false(isTRUE(all.equal(result$Z, args$Z)))

  result$Z[1, 1] <- 99
  expect_identical(args$Z, before$Z)
})
