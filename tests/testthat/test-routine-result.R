test_that("the result is a plain list of fresh double vectors", {
  args <- valid_args()
  result <- call_with(args)
  expect_identical(names(result), c("Z", "alpha", "Phat", "obj"))
  expect_identical(names(attributes(result)), "names")
  expect_identical(attributes(result$Z), list(dim = c(6L, 2L)))
  expect_identical(attributes(result$Phat), list(dim = c(6L, 6L)))
  expect_null(attributes(result$alpha))
  expect_null(attributes(result$obj))
  for (element in result) expect_type(element, "double")
  expect_length(result$obj, args$niter + 1L)
})

test_that("the fit follows the model and the ascent step by step", {
  cases <- list(
    list(n = 8, k = 2, niter = 1L, step = 0.02),
    list(n = 15, k = 3, niter = 10L, step = 0.01),
    list(n = 30, k = 1, niter = 25L, step = 0.005),
    list(n = 12, k = 4, niter = 6L, step = 0.05)
  )
  for (case in cases) {
    net <- network_case(case$n, case$k, seed = case$n)
    got <- fit(net$A, net$Z, net$alpha, case$step, case$step / 2, case$niter)
    want <- ref_fit(net$A, net$Z, net$alpha, case$step, case$step / 2, case$niter)
    label <- paste0("n = ", case$n, ", k = ", case$k)
    expect_equal(got, want, tolerance = 1e-10, label = label)
    expect_identical(got$obj[length(got$obj)], ref_objective(net$A, got$Phat), label = label)
    # Each step is an ascent step with steps this small.
    expect_true(all(diff(got$obj) > 0), label = label)
  }
})

test_that("no iterations leave the start untouched", {
  net <- network_case(7, 2, seed = 3)
  net$Z <- net$Z + 1 # not centred
  for (niter in list(0L, -1L, -.Machine$integer.max, NA_integer_)) {
    out <- capture.output(result <- fit(net$A, net$Z, net$alpha, niter = niter, trace = TRUE))
    expect_identical(out, character(0))
    expect_identical(result$Z, net$Z)
    expect_identical(result$alpha, net$alpha)
    expect_equal(result$Phat, ref_probabilities(net$alpha, net$Z), tolerance = 1e-12)
    expect_identical(result$obj, ref_objective(net$A, result$Phat))
  }
})

test_that("trace prints the objective before each step", {
  net <- network_case(10, 2, seed = 5)
  for (niter in c(1L, 4L)) {
    out <- capture.output(result <- fit(net$A, net$Z, net$alpha, niter = niter, trace = TRUE))
    shown <- result$obj[seq_len(niter)]
    expect_identical(out, sprintf("Iteration %d objective: %g", seq_len(niter), shown))
  }
})

test_that("the progress line formats objectives as %g does", {
  # k = 0 and equal degrees make every logit 2 * alpha.
  cases <- list(
    list(A = matrix(0, 2, 2), alpha = c(-8, -8)),         # about -1.1e-07
    list(A = matrix(1, 2, 2) - diag(2), alpha = c(-1, -1)), # about -1.3
    list(A = matrix(1, 350, 350) - diag(350), alpha = rep(-9, 350)) # about -1.1e+06
  )
  for (case in cases) {
    n <- nrow(case$A)
    out <- capture.output(result <- fit(case$A, matrix(0, n, 0), case$alpha, 0, 0, 1L, TRUE))
    expect_identical(out, sprintf("Iteration 1 objective: %g", result$obj[1]))
  }
  expect_match(out, "e\\+0")
  out <- capture.output(invisible(fit(matrix(NaN, 1, 1), matrix(0, 1, 1), 0, 0, 0, 1L, TRUE)))
  expect_match(out, "^Iteration 1 objective: -?nan$")
})

test_that("n = 0 fits nothing and reports zeros", {
  result <- fit(matrix(0, 0, 0), matrix(0, 0, 3), numeric(0), niter = 4L)
  expect_identical(result$Z, matrix(0, 0, 3))
  expect_identical(result$alpha, numeric(0))
  expect_identical(result$Phat, matrix(0, 0, 0))
  expect_identical(result$obj, rep(0, 5))
})

test_that("k = 0 fits the degrees alone", {
  net <- network_case(9, 1, seed = 8)
  Z0 <- matrix(0, 9, 0)
  result <- fit(net$A, Z0, net$alpha, niter = 5L)
  expect_identical(dim(result$Z), c(9L, 0L))
  expect_equal(result, ref_fit(net$A, Z0, net$alpha, 0.01, 0.01, 5L), tolerance = 1e-12)
  expect_equal(result$Phat, 1 / (exp(-outer(result$alpha, result$alpha, "+")) + 1),
               tolerance = 1e-14)
})

test_that("n = 1 has an objective of exactly zero while inside the guards", {
  result <- fit(matrix(0, 1, 1), matrix(0.3, 1, 2), 0.4, 0.1, 0.1, niter = 6L)
  expect_identical(result$obj, rep(0, 7))
  expect_identical(result$Z, matrix(0, 1, 2)) # one row is its own mean
  expect_lt(result$alpha, 0.4)
})

test_that("with both step sizes zero only the centring moves anything", {
  net <- network_case(10, 2, seed = 9)
  Z0 <- net$Z + 3
  result <- fit(net$A, Z0, net$alpha, 0, 0, niter = 4L)
  expect_identical(result$alpha, net$alpha)
  expect_equal(result$Z, scale(Z0, scale = FALSE), ignore_attr = TRUE, tolerance = 1e-14)
  expect_equal(result$obj[-1], rep(result$obj[2], 4), tolerance = 1e-14)
  expect_false(isTRUE(all.equal(result$obj[1], result$obj[2])))
})

test_that("every step leaves the columns of Z with mean zero", {
  net <- network_case(20, 3, seed = 4)
  Z0 <- sweep(net$Z, 2, c(5, -2, 10), "+")
  for (niter in c(1L, 2L, 7L)) {
    result <- fit(net$A, Z0, net$alpha, niter = niter)
    expect_equal(colMeans(result$Z), rep(0, 3), tolerance = 1e-12)
  }
})

test_that("each step's alpha sums A - P over the columns in order", {
  net <- network_case(12, 2, seed = 6)
  net$A[3, ] <- c(1e16, rep(1, 11)) # an order-sensitive row sum
  P <- fit(net$A, net$Z, net$alpha, niter = 0L)$Phat
  gradient <- numeric(12)
  for (c in 1:12) gradient <- gradient + (net$A[, c] - P[, c])
  expected <- gradient * (0.003 + 0.003) + net$alpha
  expect_identical(fit(net$A, net$Z, net$alpha, 0.001, 0.003, niter = 1L)$alpha, expected)
})
