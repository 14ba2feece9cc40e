# Evaluates the model once at a start chosen so that every logit is known:
# with k = 0, theta(i, j) = alpha_i + alpha_j.
evaluate_at <- function(A, alpha) {
  n <- length(alpha)
  fit(A, matrix(0, n, 0), alpha, niter = 0L)
}

# The ordered sum written out by hand for the fixtures below.
add_pair <- function(total, a, p) total + (((1 - a) * log(1 - p)) + (a * log(p)))

test_that("probabilities within 1e-9 of 0 or 1 drop out of the objective", {
  empty <- matrix(0, 2, 2)
  pair <- matrix(c(0, 1, 1, 0), 2, 2)

  # Every logit 21: every probability within 1e-9 of 1, diagonal included.
  result <- evaluate_at(pair, c(10.5, 10.5))
  expect_identical(result$Phat, matrix(1 / (exp(-21) + 1), 2, 2))
  expect_identical(result$obj, 0)

  # Off-diagonal logit 1 stays in; diagonal logits 40 and -38 drop out, and
  # P(1, 1) = 1 exactly, so its row correction is skipped too.
  result <- evaluate_at(pair, c(20, -19))
  expect_identical(diag(result$Phat), c(1, 1 / (exp(38) + 1)))
  p <- 1 / (exp(-1) + 1)
  total <- add_pair(0, 1, p)
  total <- add_pair(total, 1, p) - log(1 - result$Phat[2, 2])
  expect_identical(result$obj, 0.5 * total)

  # Every logit -21: no pair is summed, but each row's correction still is,
  # which leaves a small positive objective.
  result <- evaluate_at(empty, c(-10.5, -10.5))
  q <- 1 - 1 / (exp(21) + 1)
  expect_identical(result$obj, 0.5 * (0 - log(q) - log(q)))
  expect_gt(result$obj, 0)
  expect_lt(result$obj, 1e-9)
})

test_that("saturated probabilities are exactly 0 and 1 and never reach log", {
  result <- evaluate_at(matrix(c(0, 1, 1, 0), 2, 2), c(400, -400))
  expect_identical(result$Phat, matrix(c(1, 0.5, 0.5, 0), 2, 2))
  p <- 0.5
  total <- add_pair(0, 1, p) # P(1, 1) = 1: no correction
  total <- add_pair(total, 1, p) - log(1)
  expect_identical(result$obj, 0.5 * total)
  expect_true(is.finite(result$obj))

  result <- evaluate_at(matrix(1, 3, 3), c(-360, -360, 360))
  expect_true(all(result$Phat %in% c(0, 0.5, 1)))
  expect_true(is.finite(result$obj))
})

test_that("the diagonal cancels for an empty diagonal and stays otherwise", {
  alpha <- c(0.2, -0.4, 0.1)
  A <- matrix(c(0, 1, 0, 1, 0, 1, 0, 1, 0), 3, 3)
  P <- ref_probabilities(alpha, matrix(0, 3, 0))
  pairs <- which(upper.tri(A))
  likelihood <- sum(A[pairs] * log(P[pairs]) + (1 - A[pairs]) * log(1 - P[pairs]))
  expect_equal(evaluate_at(A, alpha)$obj, likelihood, tolerance = 1e-14)

  diag(A) <- c(1, 0, 2)
  kept <- diag(A) * (log(diag(P)) - log(1 - diag(P)))
  expect_equal(evaluate_at(A, alpha)$obj, likelihood + 0.5 * sum(kept), tolerance = 1e-14)
})

test_that("any A is used as it stands, summed in order over all ordered pairs", {
  net <- network_case(9, 2, seed = 21)
  asymmetric <- net$A
  asymmetric[1, 2:5] <- 1 - asymmetric[1, 2:5]
  weighted <- net$A * sample(c(0.5, 2, -1), 81, replace = TRUE)
  diag(weighted) <- 3
  for (A in list(asymmetric, weighted)) {
    result <- fit(A, net$Z, net$alpha, niter = 4L)
    expect_equal(result, ref_fit(A, net$Z, net$alpha, 0.01, 0.01, 4L), tolerance = 1e-10)
    expect_identical(result$obj[5], ref_objective(A, result$Phat))
  }
})

test_that("NaN and Inf spread through the fit without failing it", {
  net <- network_case(5, 2, seed = 2)

  A <- net$A
  A[2, 3] <- NaN
  result <- fit(A, net$Z, net$alpha, niter = 2L)
  # Row 2 of the gradient is NaN, the centring spreads it to all of Z, and
  # from then on every pair is skipped.
  expect_true(is.nan(result$obj[1]))
  expect_true(all(is.nan(result$Z)))
  expect_true(all(is.nan(result$Phat)))
  expect_identical(result$obj[2:3], c(0, 0))

  # A NaN probability is skipped in the objective, diagonal correction too.
  alpha <- net$alpha
  alpha[1] <- NaN
  result <- fit(net$A, net$Z, alpha, niter = 0L)
  expect_true(all(is.nan(result$Phat[1, ])))
  expect_identical(result$obj, ref_objective(net$A, result$Phat))
  expect_false(is.nan(result$obj))

  for (step in c(NA, NaN, Inf)) {
    result <- fit(net$A, net$Z, net$alpha, step, step, niter = 2L)
    expect_true(all(is.na(result$Z)), label = paste("step", step))
    expect_length(result$obj, 3)
  }

  Z <- net$Z
  Z[1, 1] <- Inf
  expect_identical(fit(net$A, Z, net$alpha, niter = 0L)$Phat[1, 1], 1)
  result <- fit(net$A, Z, net$alpha, niter = 1L)
  expect_length(result$obj, 2)
  expect_identical(result$obj[2], ref_objective(net$A, result$Phat))

  result <- fit(net$A, net$Z * .Machine$double.xmax, net$alpha, niter = 1L)
  expect_length(result$obj, 2)
  expect_identical(result$obj[2], ref_objective(net$A, result$Phat))
})
