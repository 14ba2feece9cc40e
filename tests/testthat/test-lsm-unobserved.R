# A network drawn from the model with a share of its pairs hidden as NA in
# both triangles.
hidden_network <- function(n, share, seed) {
  net <- model_network(n, 2, seed = seed)
  upper <- which(upper.tri(net$A))
  hide <- upper[sample.int(length(upper), round(share * length(upper)))]
  A <- net$A
  A[hide] <- NA
  A[is.na(t(A))] <- NA
  list(A = A, full = net$A, hide = hide)
}

# The log-likelihood of the observed pairs i < j under the fit's predictions.
observed_loglik <- function(fit, A) {
  P <- predict(fit, type = "response")
  keep <- upper.tri(A) & !is.na(A)
  sum(A[keep] * log(P[keep]) + (1 - A[keep]) * log(1 - P[keep]))
}

test_that("a fit around unobserved pairs climbs the likelihood of the observed ones", {
  net <- hidden_network(150, 0.2, seed = 51)
  for (self in c("unobserved", "non_tie")) {
    fit <- lsm_quiet(net$A, k = 2, self = self)
    expect_true(all(diff(fit$objective) >= 0), label = self)
    expect_identical(nobs(fit), 150 * 149 / 2 - length(net$hide))
    expect_identical(nrow(fit$unobserved), length(net$hide))
  }
  fit <- lsm_quiet(net$A, k = 2)
  expect_true(fit$converged)
  expect_equal(as.numeric(logLik(fit)), observed_loglik(fit, net$A), tolerance = 1e-10)
  # At the maximum the expected ties of the observed pairs are the observed ties.
  P <- fitted(fit)
  keep <- upper.tri(net$A) & !is.na(net$A)
  expect_lt(abs(sum(P[keep]) / sum(net$A[keep]) - 1), 0.005)
  # Every pair is predicted and drawn, the unobserved ones included.
  expect_false(anyNA(P))
  expect_false(anyNA(simulate(fit, seed = 1)[[1]]))
  expect_output(print(summary(fit)), sprintf("%d of 11175 pairs unobserved", length(net$hide)))
})

test_that("an NA in one entry of a pair hides the whole pair", {
  net <- hidden_network(40, 0.1, seed = 52)
  one_sided <- net$A
  one_sided[lower.tri(one_sided)] <- net$full[lower.tri(one_sided)]
  both <- lsm_quiet(net$A, k = 2, niter = 50)
  one <- lsm_quiet(one_sided, k = 2, niter = 50)
  expect_identical(one$unobserved, both$unobserved)
  expect_identical(one$objective, both$objective)
  expect_identical(lsm_init(one_sided, 2), lsm_init(net$A, 2))
})

test_that("unobserved pairs start from the observed density", {
  net <- hidden_network(60, 0.15, seed = 53)
  observed <- upper.tri(net$A) & !is.na(net$A)
  filled <- net$A
  filled[is.na(filled)] <- mean(net$A[observed])
  start <- lsm_init(net$A, 2)
  expect_false(anyNA(start$Z) || anyNA(start$alpha))
  expect_equal(start, suppressWarnings(lsm_init(filled, 2)))
})
