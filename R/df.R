# The effective degrees of freedom of a fit, for logLik() and so for AIC and
# BIC, and for the table of lsm_select().
#
# A penalised fit does not spend one degree of freedom per parameter: the
# penalty and the priors hold the parameters back. Its effective number is
# the trace of the hat matrix of the penalised fit, tr((I + L)^-1 I), with I
# the Fisher information of the log-likelihood at the fit in (alpha, Z) and L
# the negative Hessian of the objective's other terms there: the penalty on
# the positions, the prior on the degrees and the self-pairs of
# `self = "non_tie"`. Both are taken over the parameters the fit moves in,
# free degrees and centred positions, less the rotations of the positions:
# those leave the likelihood and every term unchanged (I is zero along them),
# so they add nothing to the trace, and without them I has no null
# direction. With no term the trace is the nominal number of parameters,
# n + nk - k - k(k - 1)/2.
#
# A directed or two-mode fit is the undirected model of its joined problem
# (problem.R), whose pairs are the row nodes' against the column nodes':
# the same trace over the joined degrees and positions, with the Fisher
# information of the observed entries alone. Besides the rotations of the
# positions, its likelihood does not see a constant moved from the column
# nodes' degrees to the row nodes': without the prior on the degrees no
# term sees it either, and it joins the rotations. Its nominal number,
# n1 + n2 - 1 + r (n1 + n2 - 2 - r) with r = min(k, n1 - 1, n2 - 1), counts
# the degrees less that constant and the rank-r product U V' less the
# shifts of U and V, which the degrees absorb.

# The largest number of parameters n (k + 1) for which effective_df()
# computes the trace: it inverts a dense matrix of that order.
df_size <- function() {
  size <- getOption("tessora.df_size", 3000)
  if (!is_number(size) || size < 0) {
    stop_argument("the option `tessora.df_size` must be a number from 0, not ",
                  deparse(size)[1])
  }
  size
}

# The fit's effective degrees of freedom, NA above `size` parameters or for
# estimates that are not finite.
effective_df <- function(fit, size = df_size()) {
  if (!is.null(fit[["network_kind", exact = TRUE]])) return(two_sided_df(fit, size))
  # The fit's own number of dimensions: aligned positions may carry more
  # columns, zero-padded and turned with the others (see lsm_align()). The
  # trace is taken over all of them, as the directions beyond the positions'
  # span change no logit and add nothing.
  k <- fit[["k", exact = TRUE]] %||% ncol(fit$Z)
  n <- fit$n
  nominal <- n + n * k - k - k * (k - 1) / 2
  penalty <- if (k > 0) fit$penalty %||% 0 else 0
  prior <- fit$alpha_penalty %||% 0
  self <- identical(fit$self, "non_tie")
  if (penalty == 0 && prior == 0 && !self) return(nominal)
  Z <- unname(fit$Z[, seq_len(if (k > 0) ncol(fit$Z) else 0), drop = FALSE])
  if (n * (ncol(Z) + 1) > size) return(NA_real_)
  alpha <- unname(fit$alpha)
  if (!all(is.finite(Z)) || !all(is.finite(alpha))) return(NA_real_)

  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  W <- stats::plogis(theta) * stats::plogis(-theta)
  rm(theta)
  diag(W) <- 0
  unobserved <- fit$unobserved
  W[unobserved] <- 0
  W[unobserved[, 2:1, drop = FALSE]] <- 0
  information <- fisher_information(W, Z)
  rm(W)
  curvature <- terms_curvature(Z, alpha, penalty, prior, self)
  hat_trace(information, curvature, gauge_directions(Z))
}

# The trace of (I + L)^-1 I over the complement of the orthonormal columns
# of `gauge`, for the information I and the terms' curvature L.
hat_trace <- function(information, curvature, gauge) {
  information <- without_gauge(information, gauge)
  total <- information + without_gauge(curvature, gauge) + tcrossprod(gauge)
  rm(curvature)
  inverse <- tryCatch(chol2inv(chol(total)), error = function(e) pseudo_inverse(total))
  sum(inverse * information)
}

# The effective degrees of freedom of a directed or two-mode fit, NA as
# effective_df()'s.
two_sided_df <- function(fit, size) {
  sizes <- as.double(fit$sizes)
  N <- sum(sizes)
  k <- ncol(fit$U)
  r <- min(k, sizes - 1)
  nominal <- N - 1 + r * (N - 2 - r)
  penalty <- if (k > 0) fit$penalty %||% 0 else 0
  prior <- fit$alpha_penalty %||% 0
  if (penalty == 0 && prior == 0) return(nominal)
  if (N * (k + 1) > size) return(NA_real_)
  joined <- placed_parameters(fit)
  Z <- joined$Z
  alpha <- joined$alpha
  if (!all(is.finite(Z)) || !all(is.finite(alpha))) return(NA_real_)

  rows <- seq_len(sizes[1])
  cols <- sizes[1] + seq_len(sizes[2])
  theta <- block_logits(Z, alpha, rows, cols)
  w <- stats::plogis(theta) * stats::plogis(-theta)
  rm(theta)
  w[fit$unobserved] <- 0
  if (fit$network_kind == "directed") diag(w) <- 0
  W <- matrix(0, N, N)
  W[rows, cols] <- w
  W[cols, rows] <- t(w)
  rm(w)
  information <- fisher_information(W, Z)
  rm(W)
  curvature <- terms_curvature(Z, alpha, penalty, prior, FALSE)
  gauge <- gauge_directions(Z)
  if (prior == 0) {
    shift <- numeric(N * (k + 1))
    shift[seq_len(N)] <- c(rep(1, sizes[1]), rep(-1, sizes[2])) / sqrt(N)
    gauge <- cbind(gauge, shift)
  }
  hat_trace(information, curvature, gauge)
}

# The Fisher information of the log-likelihood of the observed pairs in
# (alpha, Z), alpha first and then Z column by column, from W, the n x n
# matrix of p (1 - p) at the observed pairs and 0 elsewhere (the diagonal
# too). A pair's logit has gradient 1 in alpha_i and alpha_j, z_j in z_i and
# z_i in z_j.
fisher_information <- function(W, Z) {
  n <- nrow(W)
  k <- ncol(Z)
  block <- function(d) d * n + seq_len(n)
  information <- matrix(0, n * (k + 1), n * (k + 1))
  put <- function(d, e, M, diagonal) {
    diag(M) <- diagonal
    information[block(d), block(e)] <<- M
    if (d != e) information[block(e), block(d)] <<- t(M)
  }
  put(0, 0, W, rowSums(W))
  for (d in seq_len(k)) {
    put(0, d, W * Z[, d], W %*% Z[, d])
    for (e in seq_len(k)[seq_len(k) >= d]) {
      put(d, e, W * outer(Z[, e], Z[, d]), W %*% (Z[, d] * Z[, e]))
    }
  }
  information
}

# The negative Hessian of the objective's terms in (alpha, Z): the penalty
# (penalty / 2) |Z|^2, the prior (prior / 2) sum (alpha_i - mean(alpha))^2
# and, for self-pairs as non-ties, half the log-likelihood of a non-tie at
# each self-logit 2 alpha_i + |z_i|^2, whose Hessian involves node i alone.
terms_curvature <- function(Z, alpha, penalty, prior, self) {
  n <- length(alpha)
  k <- ncol(Z)
  N <- n * (k + 1)
  curvature <- matrix(0, N, N)
  z <- n + seq_len(n * k)
  curvature[cbind(z, z)] <- penalty
  curvature[seq_len(n), seq_len(n)] <- prior * (diag(n) - 1 / n)
  if (self) {
    p <- stats::plogis(self_logits(Z, alpha))
    q <- 2 * p * (1 - p)
    # The gradient of a self-logit is (2, 2 z_i), its Hessian 2 I in z_i.
    gradient <- cbind(1, Z)
    for (i in seq_len(n)) {
      at <- (seq_len(k + 1) - 1) * n + i
      curvature[at, at] <- curvature[at, at] + q[i] * tcrossprod(gradient[i, ]) +
        diag(c(0, rep(p[i], k)), k + 1)
    }
  }
  curvature
}

# An orthonormal basis of the directions the fit does not move in: shifts of
# each column of Z (the positions are centred) and rotations of Z, Z S for
# the skew-symmetric S of each pair of dimensions.
gauge_directions <- function(Z) {
  n <- nrow(Z)
  k <- ncol(Z)
  if (k == 0) return(matrix(0, n, 0))
  block <- function(d) d * n + seq_len(n)
  shifts <- matrix(0, n * (k + 1), k)
  for (d in seq_len(k)) shifts[block(d), d] <- 1 / sqrt(n)
  pairs <- if (k > 1) which(upper.tri(diag(k)), arr.ind = TRUE) else matrix(0, 0, 2)
  rotations <- matrix(0, n * (k + 1), nrow(pairs))
  for (r in seq_len(nrow(pairs))) {
    a <- pairs[r, 1]
    b <- pairs[r, 2]
    rotations[block(a), r] <- -Z[, b]
    rotations[block(b), r] <- Z[, a]
  }
  directions <- cbind(shifts, rotations)
  # Rotations within dimensions that are exactly zero are no directions.
  decomposition <- qr(directions)
  qr.Q(decomposition)[, seq_len(decomposition$rank), drop = FALSE]
}

# M restricted to the complement of the orthonormal columns of G:
# (I - G G') M (I - G G'), from products with G alone.
without_gauge <- function(M, G) {
  if (ncol(G) == 0) return(M)
  MG <- M %*% G
  M - tcrossprod(MG, G) - tcrossprod(G, MG) + G %*% crossprod(MG, G) %*% t(G)
}

# The inverse on the range of a symmetric matrix that Cholesky found not
# positive definite, as where estimates ran off and their information
# vanished.
pseudo_inverse <- function(M) {
  eig <- eigen(M, symmetric = TRUE)
  keep <- eig$values > 1e-10 * max(abs(eig$values))
  V <- eig$vectors[, keep, drop = FALSE]
  V %*% (t(V) / eig$values[keep])
}
