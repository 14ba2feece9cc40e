# Fixtures of directed and two-mode networks.

# An n1 x n2 network drawn from the directed model, with `missing` entries
# made NA; a square one has an empty diagonal.
two_sided_network <- function(n1, n2, k, seed, missing = 10) {
  set.seed(seed)
  U <- matrix(rnorm(n1 * k), n1, k)
  V <- matrix(rnorm(n2 * k), n2, k)
  theta <- outer(rnorm(n1, -1, 0.5), rnorm(n2, -0.5, 0.5), "+") + tcrossprod(U, V)
  A <- matrix(rbinom(n1 * n2, 1, plogis(theta)), n1, n2)
  if (n1 == n2) diag(A) <- 0
  A[sample(which(row(A) != col(A)), missing)] <- NA
  A
}
