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
  expect_true(all(is.finite(empty$alpha)) && all(empty$Z == 0))
  expect_true(all(is.finite(lsm_quiet(matrix(0, 5, 5), niter = 10)$obj)))
})

test_that("an asymmetric A is made symmetric for the start", {
  A <- model_network(30, 2, seed = 23)$A
  B <- A
  B[upper.tri(B)] <- 0
  # B + t(B) is A, so the start must be that of A.
  expect_equal(suppressWarnings(lsm_init(B, 2))$alpha, suppressWarnings(lsm_init(A / 2, 2))$alpha)
  expect_warning(start <- lsm_init(B, 2), "not symmetric")
  expect_equal(start, suppressWarnings(lsm_init(t(B), 2)))
})
