# Valid and failing calls of the routine, for tools/memcheck.sh to run under
# valgrind. Each call's outcome is checked as well, and the script stops at
# the first call that succeeds where it must fail or the other way round.
# Run from the repository's directory with tessora installed in R_LIBS.

library(tessora)

routine <- function(a) {
  .Call(tessora:::`_tessora_LSM_PGD_Cpp`, a$A, a$Z, a$alpha, a$step_size_z,
        a$step_size_alpha, a$niter, a$trace)
}

set.seed(1)
n <- 5
A <- matrix(rbinom(n * n, 1, 0.5) + 0, n, n)
A <- A * upper.tri(A)
A <- A + t(A)
valid <- list(A = A, Z = matrix(rnorm(2 * n), n, 2), alpha = rnorm(n),
              step_size_z = 0.05, step_size_alpha = 0.05, niter = 3L, trace = FALSE)
with_args <- function(...) modifyList(valid, list(...), keep.null = TRUE)

succeeding <- list(
  valid = valid,
  trace = with_args(trace = TRUE),
  no_iterations = with_args(niter = 0L),
  n_0 = with_args(A = matrix(0, 0, 0), Z = matrix(0, 0, 2), alpha = numeric(0)),
  k_0 = with_args(Z = matrix(0, n, 0)),
  n_1 = with_args(A = matrix(0, 1, 1), Z = matrix(0.3, 1, 2), alpha = 0.1),
  saturated_at_1 = with_args(alpha = rep(40, n)),
  saturated_at_0 = with_args(alpha = rep(-800, n)),
  not_finite = with_args(alpha = c(NA, NaN, Inf, -Inf, 0), step_size_z = .Machine$double.xmax),
  integer_start = with_args(Z = matrix(1:(2 * n), n), alpha = seq_len(n)),
  logical_start = with_args(Z = matrix(c(TRUE, FALSE), n, 2), alpha = rep(NA, n)),
  raw_start = with_args(Z = matrix(as.raw(1:(2 * n)), n), alpha = as.raw(seq_len(n))),
  complex_start = with_args(Z = matrix(1 + 0i, n, 2), alpha = rep(0i, n)),
  coerced_scalars = with_args(step_size_z = 1L, step_size_alpha = TRUE, niter = 2.7, trace = as.raw(1))
)

failing <- list(
  A_NULL = with_args(A = NULL),
  A_character = with_args(A = "a"),
  A_list = with_args(A = list(1)),
  A_integer = with_args(A = matrix(0L, n, n)),
  A_logical = with_args(A = matrix(FALSE, n, n)),
  A_complex = with_args(A = matrix(0i, n, n)),
  A_raw = with_args(A = matrix(as.raw(0), n, n)),
  trace_character = with_args(trace = "yes"),
  trace_length_2 = with_args(trace = c(TRUE, FALSE)),
  trace_closure = with_args(trace = identity),
  niter_length_0 = with_args(niter = integer(0)),
  niter_environment = with_args(niter = new.env()),
  niter_list = with_args(niter = list(1L)),
  step_size_alpha_character = with_args(step_size_alpha = "0.1"),
  step_size_alpha_length_3 = with_args(step_size_alpha = c(0.1, 0.2, 0.3)),
  step_size_z_symbol = with_args(step_size_z = quote(x)),
  alpha_NULL = with_args(alpha = NULL),
  alpha_character = with_args(alpha = letters[1:n]),
  alpha_list = with_args(alpha = as.list(1:n)),
  Z_vector = with_args(Z = rnorm(2 * n)),
  Z_array = with_args(Z = array(0, c(n, 2, 1))),
  Z_character = with_args(Z = matrix("a", n, 2)),
  Z_list = with_args(Z = matrix(list(0), n, 2)),
  A_not_square = with_args(A = A[, -1]),
  A_without_dim = with_args(A = as.vector(A)),
  Z_rows = with_args(Z = matrix(0, n + 1, 2)),
  alpha_length = with_args(alpha = numeric(n - 1)),
  # Compact sequences: R refuses their length without allocating them.
  alpha_long = with_args(alpha = 1:2^31),
  trace_long = with_args(trace = 1:2^31)
)

# R errors raised inside the conversions once warnings are errors.
failing_with_warn_2 <- list(
  Z_complex = with_args(Z = valid$Z + 1i),
  alpha_complex = with_args(alpha = valid$alpha + 1i),
  niter_out_of_range = with_args(niter = 1e10)
)

check_result <- function(r, a) {
  rows <- if (is.matrix(a$A)) nrow(a$A) else length(a$A)
  stopifnot(identical(names(r), c("Z", "alpha", "Phat", "obj")),
            identical(dim(r$Z), c(as.integer(rows), ncol(a$Z))),
            length(r$alpha) == rows, identical(dim(r$Phat), c(rows, rows)),
            length(r$obj) >= 1)
}

reference <- routine(valid)
for (name in names(succeeding)) {
  cat("succeeds:", name, "\n")
  capture.output(r <- suppressWarnings(routine(succeeding[[name]])))
  check_result(r, succeeding[[name]])
}
must_fail <- function(cases) {
  for (name in names(cases)) {
    cat("fails:", name, "\n")
    r <- try(routine(cases[[name]]), silent = TRUE)
    if (!inherits(r, "try-error")) stop("the call ", name, " did not fail")
  }
}
must_fail(failing)
options(warn = 2)
must_fail(failing_with_warn_2)
options(warn = 0)
stopifnot(identical(routine(valid), reference))

# A short run of the test suite's random argument lists.
fuzz <- new.env(parent = asNamespace("tessora"))
sys.source("tests/testthat/helper-fuzz.R", envir = fuzz)
problems <- fuzz$run_fuzz(seed = 1L, calls = 300L)
if (length(problems) > 0) stop(paste(problems, collapse = "\n"))
stopifnot(identical(routine(valid), reference))
cat("memcheck calls done\n")
