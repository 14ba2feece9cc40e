# Stand-in until the sparse start lands.
sparse_start <- function(net, k) {
  n <- net$n
  deg <- tabulate(net$ties, n) + 0.5
  alpha <- log(deg) - 0.5 * log(sum(deg))
  if (k == 0) return(list(Z = matrix(0, n, 0), alpha = alpha))
  A <- Matrix::sparseMatrix(i = c(net$ties[, 1], net$ties[, 2]), j = c(net$ties[, 2], net$ties[, 1]),
                            x = 1, dims = c(n, n))
  tau <- mean(deg)
  s <- 1 / sqrt(deg + tau)
  f <- function(x, args) as.vector(s * (A %*% (s * x)))
  e <- RSpectra::eigs_sym(f, k + 1, "LA", n = n, opts = list(tol = 1e-4))
  Z <- e$vectors[, 1 + seq_len(k), drop = FALSE] * sqrt(pmax(e$values[1 + seq_len(k)], 0)) * sqrt(n)
  list(Z = sweep(Z, 2, colMeans(Z)), alpha = alpha)
}
