# A generator of random argument lists for the routine. Most arguments are
# close to valid (the right kind, the right size) so that calls get past the
# first conversions; the rest are spoilt in one of many ways, so that every
# conversion, size check and error path is reached.

fuzz_doubles <- c(NA, NaN, Inf, -Inf, .Machine$double.xmax, -.Machine$double.xmax,
                  .Machine$double.xmin, -.Machine$double.xmin, 4.9e-324, 0, -0, 1, -1)
fuzz_integers <- c(NA, .Machine$integer.max, -.Machine$integer.max, 0L, 1L, -1L)

pick <- function(x) x[[sample.int(length(x), 1)]]

# Mostly ordinary numbers, now and then one of the extremes.
fuzz_numbers <- function(len, extremes = 0.2) {
  x <- rnorm(len, sd = pick(c(0.1, 1, 10)))
  odd <- runif(len) < extremes
  x[odd] <- sample(fuzz_doubles, sum(odd), replace = TRUE)
  x
}

fuzz_of_type <- function(type, len) {
  switch(type,
    logical = sample(c(TRUE, FALSE, NA), len, replace = TRUE),
    # At times a compact sequence, which R stores without its elements.
    integer = if (runif(1) < 0.2) seq_len(len) else sample(c(fuzz_integers, -3:3), len, replace = TRUE),
    double = fuzz_numbers(len),
    complex = complex(real = fuzz_numbers(len), imaginary = sample(c(0, 0, 1, NA), len, replace = TRUE)),
    raw = as.raw(sample(0:255, len, replace = TRUE)),
    character = sample(c("1", "a", NA, ""), len, replace = TRUE),
    list = as.list(fuzz_numbers(len))
  )
}

coercible_types <- c("logical", "integer", "double", "complex", "raw")
vector_types <- c(coercible_types, "character", "list")

# Values other than plain vectors. No conversion accepts most of them; a
# factor passes as its integer codes.
fuzz_other <- function() {
  pick(list(NULL, new.env(), function(x) x, sum, `if`, quote(x), quote(f(x)),
            expression(1), pairlist(a = 1), list(), list(1, "a"),
            compiler::compile(quote(1)), methods::new("externalptr"),
            methods::getClass("numeric"), data.frame(x = 1:2), factor(c("a", "b"))))
}

fuzz_length <- function(n) pick(c(0, 1, n, n + 1, max(n - 1, 0), sample.int(20, 1)))

# An n x n double matrix when valid; else another type, another shape or no
# dim at all.
fuzz_A <- function(n, valid) {
  if (valid) {
    A <- matrix(rbinom(n * n, 1, 0.4) + 0, n, n)
    if (runif(1) < 0.1) A[] <- fuzz_numbers(n * n)
    if (runif(1) < 0.1) dimnames(A) <- list(NULL, seq_len(n))
    return(A)
  }
  switch(sample.int(5, 1),
    matrix(fuzz_of_type(pick(vector_types), n * n), n, n),
    matrix(fuzz_numbers(n * fuzz_length(n)), n),
    fuzz_numbers(pick(c(0, 1, n, n * n))),
    array(fuzz_numbers(n * n * 2), c(n, n, 2)),
    fuzz_other()
  )
}

# An n x k matrix of a coercible type when valid.
fuzz_Z <- function(n, k, valid) {
  if (valid) {
    Z <- matrix(fuzz_of_type(pick(c("double", "double", coercible_types)), n * k), n, k)
    if (runif(1) < 0.1) class(Z) <- "foo"
    return(Z)
  }
  rows <- fuzz_length(n)
  switch(sample.int(5, 1),
    matrix(fuzz_of_type(pick(vector_types), rows * k), rows, k),
    fuzz_of_type(pick(vector_types), n * k),
    array(fuzz_numbers(n * k), c(n, k, 1)),
    array(fuzz_numbers(n), n),
    fuzz_other()
  )
}

# n values of a coercible type when valid, at times as a one-column matrix.
fuzz_alpha <- function(n, valid) {
  if (valid) {
    alpha <- fuzz_of_type(pick(c("double", "double", coercible_types)), n)
    if (runif(1) < 0.1) dim(alpha) <- c(n, 1)
    if (runif(1) < 0.1) names(alpha) <- seq_len(n)
    return(alpha)
  }
  switch(sample.int(3, 1),
    fuzz_of_type(pick(vector_types), fuzz_length(n)),
    matrix(fuzz_numbers(2 * n), n, 2),
    fuzz_other()
  )
}

# One value of a coercible type when valid. niter stays small so that no call
# runs for long; its extremes either fall outside the integer range (and
# arrive as NA, that is no iteration) or are negative.
fuzz_scalar <- function(valid, niter = FALSE) {
  if (valid) {
    if (niter) {
      return(pick(list(0L, 1L, 2L, 3L, 5L, -1L, -.Machine$integer.max, NA, NA_integer_,
                       2.7, 1e10, -Inf, Inf, NaN, .Machine$double.xmax, TRUE, FALSE,
                       3 + 0i, 2 + 1i, as.raw(4))))
    }
    return(fuzz_of_type(pick(coercible_types), 1))
  }
  switch(sample.int(3, 1),
    fuzz_of_type(pick(vector_types), pick(c(0, 2, 5))),
    fuzz_of_type(pick(c("character", "list")), 1),
    fuzz_other()
  )
}

# Each argument is spoilt with probability `spoil`; a largest-integer niter is
# only drawn with a Z that cannot be converted, so that the call never gets
# to the fit.
fuzz_args <- function(spoil = 0.15) {
  n <- if (runif(1) < 0.02) sample(20:60, 1) else pick(c(0, 1, 2, 3, 5, 8))
  k <- pick(c(0, 1, 2, 3))
  ok <- function() runif(1) >= spoil
  args <- list(A = fuzz_A(n, ok()), Z = fuzz_Z(n, k, ok()), alpha = fuzz_alpha(n, ok()),
               step_size_z = fuzz_scalar(ok()), step_size_alpha = fuzz_scalar(ok()),
               niter = fuzz_scalar(ok(), niter = TRUE), trace = fuzz_scalar(ok()))
  if (runif(1) < 0.01) {
    args$niter <- .Machine$integer.max
    args$Z <- numeric(3)
  }
  args
}

# The number of iterations a call with this niter runs, as R would coerce it.
expected_iterations <- function(niter) {
  it <- suppressWarnings(as.integer(niter))
  if (is.na(it) || it < 0) 0L else it
}

# NULL if `result` is the list a call with `args` must return, else what is
# wrong with it.
result_problem <- function(result, args) {
  n <- if (is.matrix(args$A)) nrow(args$A) else length(args$A)
  k <- ncol(args$Z)
  is_double <- function(x, dims) {
    is.double(x) && identical(attributes(x), if (is.null(dims)) NULL else list(dim = dims))
  }
  if (!is.list(result) || !identical(attributes(result), list(names = c("Z", "alpha", "Phat", "obj"))))
    return("not a plain list named Z, alpha, Phat, obj")
  if (!is_double(result$Z, c(n, k))) return("Z is not an n x k double matrix")
  if (!is_double(result$alpha, NULL) || length(result$alpha) != n)
    return("alpha is not n doubles")
  if (!is_double(result$Phat, c(n, n))) return("Phat is not an n x n double matrix")
  if (!is_double(result$obj, NULL) || length(result$obj) != expected_iterations(args$niter) + 1)
    return("obj does not hold niter + 1 doubles")
  NULL
}

# Makes the call, muffling coercion warnings or, with `strict`, under
# options(warn = 2) so that they become R errors inside the conversions.
# Returns NULL if the call gave a well-formed result or an R error.
fuzz_call <- function(args, strict) {
  run <- function() call_native(args)
  run_strict <- function() {
    old <- options(warn = 2)
    on.exit(options(old))
    run()
  }
  run_muffled <- function() {
    withCallingHandlers(run(), warning = function(w) invokeRestart("muffleWarning"))
  }
  outcome <- tryCatch({
    capture.output(result <- if (strict) run_strict() else run_muffled())
    result
  }, error = identity)
  if (inherits(outcome, "error")) return(NULL)
  if (inherits(outcome, "condition")) return(paste("a condition that is not an error:", class(outcome)[1]))
  result_problem(outcome, args)
}

# Runs `calls` calls; call i draws its arguments after set.seed(seed + i - 1),
# so one failing call can be replayed alone. Returns a description of each
# failing call. With `seed_file`, each call's seed is written there before
# the call, so that after a crash the file names the call that crashed.
run_fuzz <- function(seed, calls, seed_file = "") {
  problems <- character(0)
  for (i in seq_len(calls)) {
    if (nzchar(seed_file)) writeLines(as.character(seed + i - 1), seed_file)
    set.seed(seed + i - 1)
    args <- fuzz_args()
    strict <- runif(1) < 0.2
    problem <- fuzz_call(args, strict)
    if (!is.null(problem)) {
      problems <- c(problems, sprintf("seed %d%s: %s", seed + i - 1,
                                      if (strict) " (warn = 2)" else "", problem))
    }
  }
  problems
}
