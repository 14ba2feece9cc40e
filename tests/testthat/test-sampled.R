# The sampled likelihood: ties exactly, non-ties from each node's draws.

sampled_fixture <- function(n = 40, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, -1)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, P[up])
  A <- A + t(A)
  unobserved <- which(up & A == 0, arr.ind = TRUE)[1:25, ]
  at <- list(Z = matrix(rnorm(2 * n, sd = 0.5), n), alpha = rnorm(n, -1))
  theta <- outer(at$alpha, at$alpha, "+") + tcrossprod(at$Z)
  keep <- up
  keep[unobserved] <- FALSE
  R <- (A - plogis(theta)) * (keep | t(keep))
  list(A = A, net = tessora:::sampled_network(n, which(up & A == 1, arr.ind = TRUE), unobserved),
       at = at, value = sum(A[keep] * theta[keep] - log1p(exp(theta[keep]))),
       alpha = rowSums(R), Z = R %*% at$Z)
}

test_that("with every non-tie drawn the sampled objective is the exact one", {
  fx <- sampled_fixture()
  draws <- tessora:::draw_partners(fx$net, fx$net$n, seed = 1, iteration = 1)
  expect_true(all(draws$w == 1))
  expect_false(any(fx$A[cbind(draws$i, draws$j)] == 1 | draws$i == draws$j))
  found <- tessora:::sampled_objective(fx$net, fx$at$Z, fx$at$alpha, draws)
  expect_equal(found$value, fx$value, tolerance = 1e-12)
  expect_equal(found$alpha, fx$alpha, tolerance = 1e-12)
  expect_equal(found$Z, unname(fx$Z), tolerance = 1e-12)
})

test_that("the sampled objective and gradient are unbiased", {
  fx <- sampled_fixture()
  runs <- lapply(1:300, function(it) {
    tessora:::sampled_objective(fx$net, fx$at$Z, fx$at$alpha,
                                tessora:::draw_partners(fx$net, 4, seed = 3, iteration = it))
  })
  values <- vapply(runs, `[[`, 0, "value")
  expect_lt(abs(mean(values) - fx$value), 4 * sd(values) / sqrt(length(values)))
  grads <- sapply(runs, `[[`, "alpha")
  z <- (rowMeans(grads) - fx$alpha) / (apply(grads, 1, sd) / sqrt(ncol(grads)))
  expect_lt(max(abs(z)), 4.5)
})

test_that("a node's draws depend on the seed, the iteration and the node alone", {
  fx <- sampled_fixture()
  all <- tessora:::draw_partners(fx$net, 4, seed = 5, iteration = 2)
  chunk <- tessora:::draw_partners(fx$net, 4, seed = 5, iteration = 2, nodes = 11:20)
  expect_identical(chunk$j, all$j[all$i %in% 11:20])
  other <- tessora:::draw_partners(fx$net, 4, seed = 5, iteration = 3)
  expect_false(identical(other$j, all$j))
  u <- tessora:::hash_uniform(1, 1, seq_len(1e5), 1)
  expect_true(all(u >= 0 & u < 1))
  expect_lt(abs(mean(u) - 0.5), 0.005)
})
