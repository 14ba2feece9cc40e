# What the large directed and two-mode networks' statistics take that an
# undirected network's do not: the directed closures and the 4-cycles,
# summed over sparse products a block of columns at a time. The methods of
# sampled fits of every kind are tested together in test-sampled-methods.R.

test_that("the closures' products in blocks are those of the whole products", {
  set.seed(3)
  n <- 60
  A <- Matrix::rsparsematrix(n, n, 0.08, rand.x = function(m) rep(1, m))
  A <- Matrix::drop0(A - Matrix::Diagonal(n, Matrix::diag(A)))
  closed <- sum((A %*% A) * A)
  masked <- function(P, cols) sum(P * A[, cols, drop = FALSE])
  products <- list(list(A, A), list(Matrix::t(A), A), list(A, Matrix::t(A)))
  for (budget in c(1, 17, 2^23)) {
    for (p in products) {
      expect_equal(tessora:::block_product_sum(p[[1]], p[[2]], masked, budget), closed,
                   label = paste("budget", budget))
    }
  }
  ties <- Matrix::which(A > 0, arr.ind = TRUE)
  expect_equal(tessora:::closed_paths(ties, n, tabulate(ties[, 1], n), tabulate(ties[, 2], n)),
               closed)
  # A two-mode network's 4-cycles are counted through either side.
  B <- matrix(rbinom(40 * 6, 1, 0.4), 40, 6)
  B[1, ] <- 1
  one <- tessora:::two_mode_statistics(entries(B), dim(B))
  other <- tessora:::two_mode_statistics(entries(t(B)), dim(t(B)))
  expect_equal(other$four_cycles, one$four_cycles)
  expect_equal(one$four_cycles, dense_two_mode(B)$four_cycles)
})
