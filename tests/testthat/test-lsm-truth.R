test_that("a fit to a network from the model beats the truth, recovers ZZ' and its degrees", {
  net <- model_network(500, 2, seed = 31)
  expect_no_warning(fit <- lsm_quiet(net$A, k = 2))
  expect_true(fit$converged)
  expect_gt(as.numeric(logLik(fit)), direct_objective(net$A, net$Z, net$alpha))
  expected <- sum(fitted(fit)[upper.tri(net$A)])
  expect_lt(abs(expected / (sum(net$A) / 2) - 1), 0.005)
  gram <- tcrossprod(net$Z)
  expect_lt(norm(tcrossprod(fit$Z) - gram, "F") / norm(gram, "F"), 0.2)
})

test_that("two k-means clusters of the karate positions are the two factions", {
  # The likelihood has no maximum here: the penalised fit keeps the positions.
  fit <- lsm_quiet(karate, k = 2, self = "non_tie")
  set.seed(32)
  clusters <- kmeans(fit$Z, centers = 2, nstart = 20)$cluster
  agree <- table(karate_faction, clusters)
  expect_gte(max(sum(diag(agree)), 34 - sum(diag(agree))), 32)
})
