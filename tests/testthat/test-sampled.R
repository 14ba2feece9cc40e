# The sampled likelihood: ties exactly, each node's non-ties from its draws.

# A small model network with unobserved pairs, a point, and the objective
# and gradient there computed densely.
sampled_fixture <- function(n = 40, seed = 1, penalty = 0.3, alpha_penalty = 0.1) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, -1)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, P[up])
  A <- A + t(A)
  unobserved <- which(up & A == 0, arr.ind = TRUE)[1:25, ]
  at <- list(Z = local({ X <- matrix(rnorm(2 * n, sd = 0.5), n); sweep(X, 2, colMeans(X)) }), alpha = rnorm(n, -1))
  theta <- outer(at$alpha, at$alpha, "+") + tcrossprod(at$Z)
  keep <- up
  keep[unobserved] <- FALSE
  R <- (A - plogis(theta)) * (keep | t(keep))
  value <- sum(A[keep] * theta[keep] - log1p(exp(theta[keep]))) - penalty / 2 * sum(at$Z^2) -
    alpha_penalty / 2 * sum((at$alpha - mean(at$alpha))^2)
  list(A = A, net = list(n = n, ties = which(up & A == 1, arr.ind = TRUE), unobserved = unobserved),
       at = at, value = value, penalty = penalty, alpha_penalty = alpha_penalty,
       alpha = rowSums(R) - alpha_penalty * (at$alpha - mean(at$alpha)),
       Z = R %*% at$Z - penalty * at$Z)
}

pass <- function(fx, draws, iteration = 1, mode = "value", chunks = 1) {
  terms <- tessora:::objective_terms("unobserved", fx$penalty, fx$alpha_penalty)
  shared <- tessora:::sampled_shared(fx$at$Z, fx$at$alpha, draws, 1, iteration, terms,
                                     mode = mode)
  rows <- lapply(tessora:::sampled_chunks(fx$net, chunks), tessora:::sampled_pass, shared)
  do.call(rbind, rows)
}

value_of <- function(fx, rows) {
  terms <- tessora:::objective_terms("unobserved", fx$penalty, fx$alpha_penalty)
  tessora:::sampled_value(rows[, 1], fx$at$Z, fx$at$alpha, terms)
}

test_that("with every non-tie drawn the sampled objective and gradient are the exact ones", {
  fx <- sampled_fixture()
  rows <- pass(fx, fx$net$n, mode = "value")
  expect_equal(value_of(fx, rows), fx$value, tolerance = 1e-12)
  expect_equal(rows[, 2], numeric(fx$net$n))
  rows <- pass(fx, fx$net$n, mode = "step")
  expect_equal(rows[, 2], fx$alpha, tolerance = 1e-10)
  expect_equal(rows[, 3:4], unname(fx$Z), tolerance = 1e-10)
})

test_that("blocks with one tie or none, and k = 0, give the exact objective and gradient", {
  # 1030 nodes make two blocks; the one tie joins them, so that each block
  # holds a single tie, or none at all.
  cases <- list(list(n = 1030, ties = rbind(c(1, 1030)), k = 2),
                list(n = 1030, ties = matrix(integer(0), 0, 2), k = 1),
                list(n = 1030, ties = rbind(c(1, 2)), k = 0))
  for (case in cases) {
    n <- case$n
    set.seed(2)
    at <- list(Z = matrix(rnorm(n * case$k, sd = 0.3), n, case$k), alpha = rnorm(n, -3))
    A <- matrix(0, n, n)
    A[case$ties] <- 1
    A <- A + t(A)
    theta <- outer(at$alpha, at$alpha, "+") + tcrossprod(at$Z)
    up <- upper.tri(A)
    value <- sum(A[up] * theta[up] - log1p(exp(theta[up]))) - 0.3 / 2 * sum(at$Z^2) -
      0.1 / 2 * sum((at$alpha - mean(at$alpha))^2)
    R <- A - plogis(theta)
    diag(R) <- 0
    fx <- list(net = list(n = n, ties = case$ties, unobserved = matrix(integer(0), 0, 2)),
               at = at, penalty = 0.3, alpha_penalty = 0.1)
    expect_equal(value_of(fx, pass(fx, n, mode = "value")), value, tolerance = 1e-12)
    rows <- pass(fx, n, mode = "step")
    expect_equal(rows[, 2], rowSums(R) - 0.1 * (at$alpha - mean(at$alpha)), tolerance = 1e-10)
    expect_equal(rows[, 2 + seq_len(case$k), drop = FALSE], unname(R %*% at$Z - 0.3 * at$Z),
                 tolerance = 1e-10)
  }
})

test_that("the sampled objective and gradient are unbiased, and the standard error fits", {
  fx <- sampled_fixture()
  runs <- lapply(1:300, function(t) pass(fx, 8, iteration = t, mode = "step"))
  values <- vapply(runs, function(r) value_of(fx, r), 0)
  expect_lt(abs(mean(values) - fx$value), 4 * sd(values) / sqrt(length(values)))
  grads <- sapply(runs, function(r) r[, 2])
  z <- (rowMeans(grads) - fx$alpha) / (apply(grads, 1, sd) / sqrt(ncol(grads)))
  expect_lt(max(abs(z)), 4.5)
  # The estimated standard error of one draw's log-likelihood against the
  # spread of many.
  se <- vapply(1:50, function(t) sqrt(sum(pass(fx, 8, iteration = t)[, 2])) / 2, 0)
  expect_equal(mean(se), sd(values), tolerance = 0.3)
})

test_that("a node's draws and steps do not depend on the chunks or the session's generator", {
  # Chunks are whole blocks of 1024 nodes.
  set.seed(4)
  n <- 9000
  pairs <- unique(t(apply(matrix(sample(n, 2 * 4e4, TRUE), ncol = 2), 1, sort)))
  pairs <- pairs[pairs[, 1] != pairs[, 2], ]
  fx <- list(net = list(n = n, ties = pairs[-(1:100), ], unobserved = pairs[1:100, ]),
             at = list(Z = matrix(rnorm(2 * n, sd = 0.3), n), alpha = rnorm(n, -6)),
             penalty = 0.3, alpha_penalty = 0.1)
  one <- pass(fx, 10, mode = "step")
  set.seed(99)
  state <- .Random.seed
  expect_identical(pass(fx, 10, mode = "step", chunks = 3), one)
  expect_identical(.Random.seed, state)
  expect_false(identical(pass(fx, 10, iteration = 2, mode = "step"), one))
})

# A sparse model network of n nodes with about `degree` ties per node.
model_network <- function(n, degree = 12, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, 0, 0.5)
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  shift <- uniroot(function(s) sum(plogis(theta + s)[upper.tri(theta)]) * 2 / n - degree,
                   c(-20, 5))$root
  A <- matrix(0, n, n)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, plogis(theta + shift)[up])
  Matrix::Matrix(A + t(A), sparse = TRUE)
}

test_that("the sampled fit of a small model network is close to the dense fit", {
  skip_if_not_installed("Matrix")
  A <- model_network(300)
  dense <- lsm(as.matrix(A), 2, progress = FALSE)
  sampled <- lsm(A, 2, likelihood = "sampled", cores = 1, progress = FALSE)
  expect_identical(sampled$likelihood, "sampled")
  up <- which(upper.tri(diag(300)))
  logits <- function(fit) (outer(fit$alpha, fit$alpha, "+") + tcrossprod(fit$Z))[up]
  expect_gt(cor(logits(dense), logits(sampled)), 0.97)
  expect_lt(abs(sampled$loglik - dense$loglik), 0.02 * abs(dense$loglik))
  expect_lt(abs(mean(sampled$alpha) - mean(dense$alpha)), 0.1)
  # Every non-tie drawn: the exact objective, and a fit that rises to the
  # dense fit's optimum.
  exact <- lsm(A, 2, likelihood = "sampled", cores = 1, progress = FALSE,
               control = lsm_control(draws = 299), niter = 40)
  expect_equal(attr(exact$loglik, "se"), 0)
  expect_lt(abs(exact$loglik - dense$loglik), 5e-3 * abs(dense$loglik))
})

test_that("the sampled fit is the same on every backend and number of workers", {
  skip_if_not_installed("Matrix")
  # Three blocks of draws, cut into chunks by each backend in its own way.
  set.seed(2)
  n <- 9000
  pairs <- matrix(sample(n, 2 * 4e4, TRUE), ncol = 2)
  pairs <- pairs[pairs[, 1] != pairs[, 2], ]
  A <- Matrix::sparseMatrix(pairs[, 1], pairs[, 2], x = 1, dims = c(n, n))
  A <- (A + Matrix::t(A) > 0) * 1
  fit <- function(...) {
    out <- lsm(A, 2, likelihood = "sampled", niter = 3, progress = FALSE, ...)
    out[c("Z", "alpha", "objective", "loglik")]
  }
  expect_same_on_backends(fit)
})
