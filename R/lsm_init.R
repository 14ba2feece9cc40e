#' Spectral start values for a latent space model
#'
#' Estimates the degree parameters and latent positions of a network from its
#' adjacency matrix without any iteration. [lsm()] starts from this estimate
#' unless it is given `Z` and `alpha`.
#'
#' The estimate has two steps.
#' 1. The edge probabilities are estimated by singular value thresholding:
#'    of the leading eigenpairs of `A`, those whose eigenvalues exceed the
#'    noise level \eqn{2.01 \sqrt{n \rho}} in absolute value are kept
#'    (\eqn{\rho} is the edge density), and the matrix they span is clipped to
#'    \eqn{[0.001, 0.999]} and turned into logits \eqn{\Theta}.
#' 2. `alpha` is the vector of row means of \eqn{\Theta} less half their
#'    overall mean. `Z` is made of the leading `k` eigenvectors of the doubly
#'    centred \eqn{\Theta}, each scaled by the square root of its eigenvalue;
#'    negative eigenvalues give a zero column.
#'
#' For more than 300 nodes the eigenpairs come from the partial eigensolver
#' of the RSpectra package, so the cost grows as \eqn{n^2} rather than
#' \eqn{n^3}. An asymmetric `A` is made symmetric by averaging it with its
#' transpose for this estimate only.
#'
#' @param A The network: a square numeric, integer or logical adjacency
#'   matrix, a sparse or dense matrix of the Matrix package, an igraph graph,
#'   a one-mode network object, or a data frame of two columns taken as an
#'   undirected edge list, one tie per row between the nodes with those ids
#'   (numbers or strings); the edge list's nodes are the ids that occur in
#'   it, sorted. It is used as a dense double matrix. Node names come from
#'   the dimnames, the vertex names or the edge list's ids.
#'
#'   Entries are 1 for a tie and 0 for none; values between 0 and 1 are
#'   fitted as fractional ties, with a warning, and values outside [0, 1]
#'   are refused (`A > 0` turns weights into ties). An asymmetric matrix is
#'   fitted as it stands, with a warning. The diagonal is ignored, with a
#'   message if it is not zero: self-pairs are not part of the model.
#'   A graph with edge weights or multiple edges, and a network object with
#'   edge values, give a tie to each pair joined by an edge, with a message.
#'
#'   `NA` (or `NaN`) marks a pair as unobserved: one `NA` in either of
#'   `A[i, j]` and `A[j, i]` is enough, and so is a missing edge of a network
#'   object. `NA` on the diagonal does not matter. Refused with an error are
#'   infinite entries, an `A` with no observed pair, and an `A` with a node
#'   whose every pair is unobserved, as nothing places such a node.
#' @param k The number of latent dimensions, a whole number from 0 to n - 1.
#' @return A list with the elements `Z` (an n x k matrix) and `alpha` (a
#'   vector of n).
#' @seealso [lsm()], which fits the model from this start.
#' @examples
#' start <- lsm_init(karate, k = 2)
#' plot(start$Z, col = karate_faction, asp = 1)
#' @export
lsm_init <- function(A, k = 2) {
  network <- as_adjacency(A)
  A <- network$A
  network$A <- NULL
  k <- check_k(k, nrow(A))
  # Unobserved pairs start from the observed density.
  hidden <- hidden_entries(nrow(A), network$unobserved, "non_tie")
  A[hidden$index] <- observed_density(A, nrow(network$unobserved))
  spectral_start(A, k, network$symmetric)
}

# The work of lsm_init() on an adjacency matrix that has been checked.
spectral_start <- function(A, k, symmetric) {
  n <- nrow(A)
  if (!symmetric) A <- (A + t(A)) / 2
  threshold <- noise_level(n, edge_density(A))

  # Enough eigenpairs for the logits' rank (k + 2) and a few more that the
  # logistic link adds.
  leading <- top_eigen(A, min(n - 1, 2 * k + 4), which = "LM")
  keep <- abs(leading$values) > threshold
  V <- leading$vectors[, keep, drop = FALSE]
  P <- V %*% (leading$values[keep] * t(V))

  clip <- 1e-3
  P[P < clip] <- clip
  P[P > 1 - clip] <- 1 - clip
  theta <- log(P / (1 - P))
  rm(P)

  means <- rowMeans(theta)
  alpha <- means - mean(means) / 2
  Z <- matrix(0, n, k)
  if (k > 0) {
    # Doubly centred: theta - m 1' - 1 m' + mean(m), as theta is symmetric.
    theta <- theta - means
    theta <- theta - rep(means - mean(means), each = n)
    positions <- top_eigen(theta, k, which = "LA")
    Z <- positions$vectors %*% diag(sqrt(pmax(positions$values, 0)), k)
    Z <- sweep(Z, 2, colMeans(Z))
  }
  with_node_names(list(Z = Z, alpha = alpha), A)
}

# Names the rows of x$Z and the entries of x$alpha after the nodes of A.
with_node_names <- function(x, A) {
  names <- rownames(A) %||% colnames(A)
  dimnames(x$Z) <- list(names, NULL)
  names(x$alpha) <- names
  x
}

# The m leading eigenpairs of a symmetric matrix, by absolute value ("LM")
# or by value ("LA"), in decreasing order of that measure. A partial
# solver for large n, where a full decomposition would cost n^3.
top_eigen <- function(X, m, which) {
  n <- nrow(X)
  if (m < 1) return(list(values = numeric(0), vectors = matrix(0, n, 0)))
  if (n <= 300) {
    full <- eigen(X, symmetric = TRUE)
    order <- if (which == "LM") order(abs(full$values), decreasing = TRUE) else seq_len(n)
    pick <- order[seq_len(m)]
    return(list(values = full$values[pick], vectors = full$vectors[, pick, drop = FALSE]))
  }
  # Start values that are only estimates need no more than a few digits.
  found <- RSpectra::eigs_sym(X, m, which, opts = list(tol = 1e-4))
  order <- if (which == "LM") order(abs(found$values), decreasing = TRUE) else seq_len(m)
  list(values = found$values[order], vectors = found$vectors[, order, drop = FALSE])
}

# The mean of the off-diagonal entries.
edge_density <- function(A) {
  n <- nrow(A)
  if (n > 1) (sum(A) - sum(diag(A))) / (n * (n - 1)) else 0
}

# Eigenvalues of A below this are taken for noise: the spectral norm of a
# symmetric matrix of independent ties of mean density is about
# 2 sqrt(n density).
noise_level <- function(n, density) 2.01 * sqrt(n * max(density, 0))

`%||%` <- function(x, y) if (is.null(x)) y else x
