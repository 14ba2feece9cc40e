# Sampled fits made by lsm(), of each kind of network, small enough to make
# in a fraction of a second: of karate with the pair of its two leaders
# unobserved, of a directed model network of 36 nodes and of a 20 x 12
# two-mode one, each with a few entries unobserved. Every node draws 8
# non-tie partners, fewer than the other side's nodes, so that its non-ties
# are sampled (the estimate has a standard error above 0), at each of 20
# iterations; the seeds are 2, 3 and 4. The nodes are named.
sampled_fits <- function() {
  K <- karate
  K[1, 34] <- K[34, 1] <- NA
  D <- two_sided_network(36, 36, 2, seed = 4, missing = 6)
  dimnames(D) <- rep(list(sprintf("d%02d", 1:36)), 2)
  B <- two_sided_network(20, 12, 2, seed = 5, missing = 4)
  dimnames(B) <- list(sprintf("r%02d", 1:20), sprintf("c%02d", 1:12))
  fit <- function(A, seed, ...) {
    lsm(A, 2, likelihood = "sampled", niter = 20, seed = seed, cores = 1, progress = FALSE,
        control = lsm_control(draws = 8), ...)
  }
  list(undirected = fit(K, 2), directed = fit(D, 3, directed = TRUE), two_mode = fit(B, 4))
}

# Sampled fits of an undirected and of a directed network of 5001 nodes,
# one more than the methods take whole (gof()'s distances from every node,
# plot()'s every point): sparse random networks of about three ties (of
# the directed one, three sent) per node, fitted in two iterations, cheap
# to make.
large_sampled_fits <- function() {
  set.seed(11)
  n <- 5001
  pairs <- unique(matrix(sample.int(n, 6 * n, replace = TRUE), ncol = 2))
  pairs <- pairs[pairs[, 1] != pairs[, 2], ]
  up <- unique(cbind(pmin(pairs[, 1], pairs[, 2]), pmax(pairs[, 1], pairs[, 2])))
  networks <- list(
    undirected = Matrix::sparseMatrix(c(up[, 1], up[, 2]), c(up[, 2], up[, 1]), x = 1,
                                      dims = c(n, n)),
    directed = Matrix::sparseMatrix(pairs[, 1], pairs[, 2], x = 1, dims = c(n, n)))
  lapply(networks, function(A) {
    lsm(A, 2, likelihood = "sampled", niter = 2, seed = 1, cores = 1, progress = FALSE,
        control = lsm_control(draws = 4), directed = !Matrix::isSymmetric(A))
  })
}

# Expects the fit that fit(...) makes (some of its parts) to be the same in
# this process (cores = 1), on two forked workers and on a multisession
# plan of two workers.
expect_same_on_backends <- function(fit) {
  here <- fit(cores = 1)
  expect_identical(fit(cores = 2), here)
  skip_on_os("windows")
  skip_if_not_installed("future.apply")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_identical(fit(), here)
}
