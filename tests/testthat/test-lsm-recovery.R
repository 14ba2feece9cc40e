test_that("a fit to a network from the model beats the truth and recovers ZZ'", {
  net <- model_network(500, 2, seed = 31)
  fit <- lsm_quiet(net$A, k = 2)
  expect_true(fit$converged)
  expect_gt(fit$obj[length(fit$obj)], objective_at(net$A, net$Z, net$alpha))
  gram <- tcrossprod(net$Z)
  expect_lt(norm(tcrossprod(fit$Z) - gram, "F") / norm(gram, "F"), 0.2)
})

test_that("two k-means clusters of the karate positions are the two factions", {
  fit <- lsm_quiet(karate, k = 2)
  set.seed(32)
  clusters <- kmeans(fit$Z, centers = 2, nstart = 20)$cluster
  agree <- table(karate_faction, clusters)
  expect_gte(max(sum(diag(agree)), 34 - sum(diag(agree))), 32)
})
