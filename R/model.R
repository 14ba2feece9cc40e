# The model, written once: the logit of a tie between nodes i and j is
# theta_ij = alpha_i + alpha_j + z_i . z_j.

# The logits of the pairs (i[t], j[t]). A directed or two-mode fit gives its
# column nodes' side apart, theta_ij = alpha_out_i + alpha_in_j + u_i . v_j
# with (Z, alpha) = (U, alpha_out) and (W, beta) = (V, alpha_in), row
# (sending) node i and column (receiving) node j. The positions' part is
# summed in one of two orders, each kept bit for bit where fits depend on
# it: by default apart, by rowSums() in extended precision, and then added
# to the degrees' part; `by_dimension` adds it to the degrees' part one
# dimension at a time, without the copies of the pairs' rows of Z, for the
# passes over millions of pairs (the sampled likelihood, thinned draws).
pair_logits <- function(Z, alpha, i, j, W = Z, beta = alpha, by_dimension = FALSE) {
  theta <- alpha[i] + beta[j]
  if (!by_dimension) return(theta + rowSums(Z[i, , drop = FALSE] * W[j, , drop = FALSE]))
  for (a in seq_len(ncol(Z))) theta <- theta + Z[i, a] * W[j, a]
  theta
}

# The logits of the rows `rows` against the columns `cols`, a matrix (every
# pair's logit, self-pairs included, by default).
block_logits <- function(Z, alpha, rows = NULL, cols = NULL) {
  a <- if (is.null(rows)) alpha else alpha[rows]
  b <- if (is.null(cols)) alpha else alpha[cols]
  theta <- outer(a, b, "+")
  if (ncol(Z) > 0) {
    theta <- theta + if (is.null(rows) && is.null(cols)) tcrossprod(Z) else
      tcrossprod(if (is.null(rows)) Z else Z[rows, , drop = FALSE],
                 if (is.null(cols)) Z else Z[cols, , drop = FALSE])
  }
  theta
}

# The self-logits theta_ii = 2 alpha_i + |z_i|^2.
self_logits <- function(Z, alpha) 2 * alpha + rowSums(Z^2)

# A bound on every logit, |theta_ij| <= 2 max |alpha| + max |z|^2: its
# growth shows estimates that run off, and below 20 no pair can come within
# the guards of 0 or 1.
logit_bound <- function(Z, alpha) {
  if (length(alpha) == 0) return(0)
  2 * max(abs(alpha)) + if (ncol(Z) > 0) max(rowSums(Z^2)) else 0
}

# No logit reaches the routine's guards (|theta| above about 20.7).
within_guards <- function(Z, alpha) logit_bound(Z, alpha) <= 20
