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

# The statistics of a small two-mode network by definition, from its dense
# 0/1 matrix B: the 4-cycles and the paths of three ties (row r, column c,
# row s, column d) counted one by one.
dense_two_mode <- function(B) {
  cycles <- 0
  paths <- 0
  for (r in seq_len(nrow(B))) for (s in seq_len(nrow(B))) {
    if (r == s) next
    for (c in seq_len(ncol(B))) for (d in seq_len(ncol(B))) {
      if (c == d) next
      path <- B[r, c] * B[s, c] * B[s, d]
      paths <- paths + path
      cycles <- cycles + path * B[r, d]
    }
  }
  # Each 4-cycle was met from each of its four paths.
  list(row_degree = tabulate(rowSums(B) + 1, nbins = ncol(B) + 1),
       column_degree = tabulate(colSums(B) + 1, nbins = nrow(B) + 1),
       four_cycles = if (paths > 0) cycles / paths else NA_real_)
}

# The entries (i, j) of a matrix with a tie, as a two-column integer matrix.
entries <- function(A) {
  found <- which(A > 0, arr.ind = TRUE)
  matrix(as.integer(found), ncol = 2)
}
