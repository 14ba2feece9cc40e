# The model, written once: the logit of a tie between nodes i and j is
# theta_ij = alpha_i + alpha_j + z_i . z_j.

# The logits of the pairs (i[t], j[t]).
pair_logits <- function(Z, alpha, i, j) {
  alpha[i] + alpha[j] + rowSums(Z[i, , drop = FALSE] * Z[j, , drop = FALSE])
}

# The logits of the entries (i[t], j[t]) of a directed or two-mode network:
# theta_ij = alpha_out_i + alpha_in_j + u_i . v_j, row (sending) node i and
# column (receiving) node j.
entry_logits <- function(U, V, alpha_out, alpha_in, i, j) {
  alpha_out[i] + alpha_in[j] + rowSums(U[i, , drop = FALSE] * V[j, , drop = FALSE])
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
