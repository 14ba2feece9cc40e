test_that("the spectral start is close to the truth on a network from the model", {
  net <- model_network(300, 2, seed = 21)
  start <- lsm_init(net$A, 2)
  expect_identical(dim(start$Z), c(300L, 2L))
  expect_length(start$alpha, 300)
  expect_equal(unname(colMeans(start$Z)), c(0, 0))
  gram <- tcrossprod(net$Z)
  expect_lt(norm(tcrossprod(start$Z) - gram, "F") / norm(gram, "F"), 0.5)
  expect_gt(cor(start$alpha, net$alpha), 0.8)
})

test_that("the partial eigensolver agrees with a full decomposition", {
  set.seed(22)
  V <- qr.Q(qr(matrix(rnorm(400 * 400), 400)))
  X <- V %*% (c(10, -8, 6, -5, 3, runif(395, -1, 1)) * t(V))
  full <- eigen(X, symmetric = TRUE)
  for (which in c("LM", "LA")) {
    got <- top_eigen(X, 4, which)
    pick <- if (which == "LM") order(abs(full$values), decreasing = TRUE)[1:4] else 1:4
    expect_equal(got$values, full$values[pick], tolerance = 1e-6, label = which)
    # Eigenvectors up to sign.
    expect_equal(abs(colSums(got$vectors * full$vectors[, pick])), rep(1, 4),
                 tolerance = 1e-4, label = which)
  }
})

test_that("the start keeps node names and handles k = 0 and edgeless networks", {
  start <- lsm_init(karate, 0)
  expect_identical(dim(start$Z), c(34L, 0L))
  expect_identical(names(start$alpha), rownames(karate))
  empty <- lsm_init(matrix(0, 5, 5), 2)
  # No structure to find: both columns are seeded, and stay small.
  expect_true(all(is.finite(empty$alpha)) && all(abs(empty$Z) < 0.1))
  expect_true(all(is.finite(lsm_quiet(matrix(0, 5, 5), niter = 10)$obj)))
})

test_that("an asymmetric A is made symmetric for the start", {
  A <- model_network(30, 2, seed = 23)$A
  B <- A
  # Each tie of A once, above the diagonal or below it.
  even <- (row(B) + col(B)) %% 2 == 0
  B[upper.tri(B) & even | lower.tri(B) & !even] <- 0
  # B + t(B) is A, so the start must be that of A.
  expect_equal(suppressWarnings(lsm_init(B, 2))$alpha, suppressWarnings(lsm_init(A / 2, 2))$alpha)
  expect_warning(start <- lsm_init(B, 2), "not symmetric")
  expect_equal(start, suppressWarnings(lsm_init(t(B), 2)))
})

# The start as first written, with full n x n products and decompositions.
dense_start <- function(A, k) {
  n <- nrow(A)
  A <- (A + t(A)) / 2
  leading <- eigen(A, symmetric = TRUE)
  keep <- abs(leading$values) > noise_level(n, edge_density(A))
  V <- leading$vectors[, keep, drop = FALSE]
  P <- pmin(pmax(V %*% (leading$values[keep] * t(V)), 1e-3), 1 - 1e-3)
  theta <- log(P / (1 - P))
  means <- rowMeans(theta)
  J <- diag(n) - 1 / n
  positions <- eigen(J %*% theta %*% J, symmetric = TRUE)
  Z <- positions$vectors[, seq_len(k), drop = FALSE] %*%
    diag(sqrt(pmax(positions$values[seq_len(k)], 0)), k)
  list(Z = Z, alpha = means - mean(means) / 2, values = positions$values)
}

test_that("the partial solvers, sparse input and centred products give the dense estimate", {
  # Above 300 nodes the start takes its partial, sparse and lower-triangle
  # route; a full decomposition of the dense matrices is the reference.
  net <- model_network(420, 3, seed = 24, mean_alpha = -1.5)
  got <- spectral_start(net$A, 3)
  want <- dense_start(net$A, 3)
  expect_equal(unname(got$alpha), want$alpha, tolerance = 1e-4)
  expect_equal(tcrossprod(got$Z), tcrossprod(want$Z), tolerance = 1e-4)
})

test_that("zero columns of the start are seeded, reproducibly and off the session's seed", {
  saved <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (is.null(saved)) {
    rm(".Random.seed", envir = globalenv())
  } else {
    assign(".Random.seed", saved, envir = globalenv())
  })
  start <- lsm_init(karate, 20)
  Z <- unname(start$Z)
  # The centred logits have rank 12: the other eigenvalues are negative or
  # zero up to rounding, and would give zero columns.
  values <- dense_start(karate * 1, 20)$values[1:20]
  seeded <- values < 1e-10 * values[1]
  expect_identical(which(seeded), 13:20)
  expect_false(any(colSums(Z != 0) == 0))
  expect_equal(sqrt(colMeans(Z[, seeded]^2)), rep(0.01, 8))
  # Centred and orthogonal to the other columns and to each other.
  expect_equal(colSums(Z[, seeded]), rep(0, 8))
  gram <- crossprod(Z[, seeded], Z)
  expect_equal(gram[, !seeded], matrix(0, 8, 12))
  expect_equal(gram[, seeded], diag(34 * 0.01^2, 8))
  # The fit's steps move the seeded columns.
  moved <- lsm_pgd(karate * 1, Z, unname(start$alpha), 0.01, 0.01, 20L)$Z
  expect_true(all(abs(moved[, seeded] - Z[, seeded]) > 0))

  set.seed(7)
  state <- .Random.seed
  again <- lsm_init(karate, 20)
  expect_identical(.Random.seed, state)
  expect_identical(again, start)
  RNGkind("L'Ecuyer-CMRG")
  set.seed(8)
  state <- .Random.seed
  lsm_init(karate, 20)
  expect_identical(.Random.seed, state)
  expect_identical(RNGkind()[1], "L'Ecuyer-CMRG")
  RNGkind("default")
  rm(".Random.seed", envir = globalenv())
  lsm_init(karate, 20)
  expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
})
