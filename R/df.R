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

# Above the exact limit the trace is approximated node by node: each node's
# share of it is tr((I_i + L_i)^-1 I_i) over its own (k + 1) x (k + 1)
# blocks of I and L, as if the other nodes' parameters were known, and the
# gauge directions' share of that block-diagonal hat matrix is taken off as
# the exact trace leaves them out. It needs the blocks alone, in time of
# the order of the pairs: for a dense fit from the fitted probabilities,
# for a sampled fit from the curvature of its sampled objective, which its
# steps estimated anyway (sampled.R). Left out is what each node's
# estimates take from its partners' being estimated too, which matters
# most where nodes have few ties: on networks drawn from the model
# (tools/df_approximation.R) the trace node by node came above the exact
# one by at most 0.2 percent where a sixth of the pairs or more were tied,
# and by up to 1.6 percent on networks of about one tie a node.

# The largest number of parameters n (k + 1) for which the trace is
# computed exactly: it factors a dense matrix of that order.
df_size <- function() {
  size <- getOption("tessora.df_size", 500)
  if (!is_number(size) || size < 0) {
    stop_argument("the option `tessora.df_size` must be a number from 0, not ",
                  deparse(size)[1])
  }
  size
}

# The fit's effective degrees of freedom: exact up to `size` parameters,
# approximated node by node above, NA for estimates that are not finite.
effective_df <- function(fit, size = df_size()) fit_df(fit, size)$df

# The fit's effective degrees of freedom and how they were found,
# list(df, method, why, told), with `method` "exact" (the nominal number or
# the trace), "approximate" (the trace node by node) or NA where `df` is
# NA, `why` "not_finite" (the estimates) or "no_curvature" (a sampled fit
# without `node_df`) where it is, and `told` whether they were said
# (`tell`, as logLik() asks). A fit keeps them in its environment `cache`,
# the exact and the approximate apart, for as long as the parameters and
# terms they were found from are its own: a fit whose parameters or
# penalty were changed after the fit finds them anew.
fit_df <- function(fit, size = df_size(), tell = FALSE) {
  cache <- fit$cache
  exact <- df_order(fit) <= size
  slot <- if (exact) "df_exact" else "df_approximate"
  key <- df_key(fit)
  kept <- if (is.environment(cache)) cache[[slot]]
  found <- if (!is.null(kept) && identical(kept$key, key)) kept$found else find_df(fit, exact)
  if (tell && !found$told) {
    tell_df(fit, found, size)
    found$told <- TRUE
  }
  if (is.environment(cache)) assign(slot, list(key = key, found = found), envir = cache)
  found
}

# What the degrees of freedom depend on: the parameters, the terms and the
# unobserved pairs. Its parts are the fit's own vectors, so that comparing
# it costs little.
df_key <- function(fit) {
  parts <- c("Z", "alpha", "U", "V", "alpha_out", "alpha_in", "k", "penalty", "alpha_penalty",
             "self", "unobserved", "node_df")
  unclass(fit)[intersect(parts, names(fit))]
}

# Says that the degrees of freedom are approximate, or why they are NA.
tell_df <- function(fit, found, size) {
  order <- count_text(df_order(fit))
  if (identical(found$method, "approximate")) {
    inform_fit("the effective degrees of freedom of this fit of ", order, " parameters are ",
               "approximated node by node, above the exact trace's `tessora.df_size` = ",
               format(size), " (see ?logLik.lsm)")
  } else if (identical(found$why, "no_curvature")) {
    warn_fit("this sampled fit keeps no `node_df`, the curvature's estimate of its effective ",
             "degrees of freedom above the exact trace's `tessora.df_size` = ", format(size),
             ": they, and so AIC() and BIC(), are NA. Refit it with lsm(), or raise ",
             "`tessora.df_size` to ", order, " for the exact trace")
  } else if (identical(found$why, "not_finite")) {
    warn_fit("the estimates of this fit are not all finite: its effective degrees of freedom, ",
             "and so AIC() and BIC(), are NA")
  }
}

# The order of the exact trace's matrix: (k + 1) times the placed nodes.
df_order <- function(fit) {
  placed <- if (fit_kind(fit) == "undirected") fit$n else sum(fit$sizes)
  dims <- if (fit$k == 0) 0 else ncol(fit$Z %||% fit$U)
  placed * (dims + 1)
}

find_df <- function(fit, exact) {
  found <- function(df, method, why = NA_character_) {
    list(df = df, method = method, why = why, told = FALSE)
  }
  problem <- df_problem(fit)
  if (length(problem$terms) == 0) {
    return(found(problem$nominal, "exact"))
  }
  if (!all(is.finite(problem$Z)) || !all(is.finite(problem$alpha))) {
    return(found(NA_real_, NA_character_, "not_finite"))
  }
  if (exact) return(found(exact_df(problem), "exact"))
  if (is_sampled(fit)) {
    df <- fit$node_df
    return(if (is.null(df)) found(NA_real_, NA_character_, "no_curvature") else
      found(df, "approximate"))
  }
  found(node_trace(node_information(problem), node_terms(problem), left_out(problem)),
        "approximate")
}

# What the trace needs of a fit: its placed parameters Z and alpha (a
# directed or two-mode fit's those of its joined problem), its nominal
# number of parameters, the terms of its objective besides the
# log-likelihood (a penalty on positions only where there are positions,
# objective_terms()), the side of each node (pairs
# are of nodes of different sides in a joined problem, of any two nodes
# otherwise) and its unobserved pairs as pairs of placed nodes (with a
# directed network's self-pairs).
df_problem <- function(fit) {
  kind <- fit_kind(fit)
  prior <- fit$alpha_penalty %||% 0
  if (kind == "undirected") {
    # The fit's own number of dimensions: aligned positions may carry more
    # columns, zero-padded and turned with the others (see lsm_align()).
    # The trace is taken over all of them, as the directions beyond the
    # positions' span change no logit and add nothing.
    k <- fit$k
    n <- fit$n
    return(list(Z = unname(fit$Z[, seq_len(if (k > 0) ncol(fit$Z) else 0), drop = FALSE]),
                alpha = unname(fit$alpha), nominal = n + n * k - k - k * (k - 1) / 2,
                terms = objective_terms(fit$self %||% "unobserved",
                                        if (k > 0) fit$penalty %||% 0 else 0, prior),
                side = rep(1L, n),
                unobserved = fit$unobserved, shift = FALSE))
  }
  sizes <- as.double(fit$sizes)
  N <- sum(sizes)
  k <- ncol(fit$U)
  r <- min(k, sizes - 1)
  joined <- placed_parameters(fit)
  unobserved <- cbind(fit$unobserved[, 1], sizes[1] + fit$unobserved[, 2])
  if (kind == "directed") {
    unobserved <- rbind(unobserved, cbind(seq_len(sizes[1]), sizes[1] + seq_len(sizes[1])))
  }
  list(Z = joined$Z, alpha = joined$alpha, nominal = N - 1 + r * (N - 2 - r),
       terms = objective_terms("unobserved", if (k > 0) fit$penalty %||% 0 else 0, prior),
       side = rep(1:2, sizes), unobserved = unobserved,
       # Without the prior on the degrees no term sees a constant moved
       # from the column nodes' degrees to the row nodes'.
       shift = prior == 0)
}

# p (1 - p) of the observed pairs of the nodes `rows` with every node, a
# row per node of `rows`, 0 where two nodes make no pair (a node with
# itself, two nodes of one side of a joined problem) or an unobserved one.
pair_weights <- function(problem, rows) {
  theta <- block_logits(problem$Z, problem$alpha, rows, NULL)
  w <- stats::plogis(theta) * stats::plogis(-theta)
  rm(theta)
  side <- problem$side
  if (any(side != 1L)) w[outer(side[rows], side, "==")] <- 0 else
    w[cbind(seq_along(rows), rows)] <- 0
  unobserved <- problem$unobserved
  for (ends in list(1:2, 2:1)) {
    at <- match(unobserved[, ends[1]], rows)
    hit <- !is.na(at)
    w[cbind(at[hit], unobserved[hit, ends[2]])] <- 0
  }
  w
}

# The exact trace, from the n x n matrix of p (1 - p) of the pairs.
exact_df <- function(problem) {
  n <- length(problem$alpha)
  information <- fisher_information(pair_weights(problem, seq_len(n)), problem$Z)
  hat_trace(information, terms_curvature(problem$terms, problem$Z, problem$alpha),
            terms_coupling(problem$terms, n), df_gauge(problem))
}

# The trace of (I + L)^-1 I over the complement of the orthonormal columns
# of `gauge`, for the information I and the terms' curvature L given by its
# blocks (terms_curvature()) less `centring` times 1 1' over the degrees.
#
# With P the projection on that complement, T = P (I + L) P + G G' is
# positive definite, T G = G, and the trace is that of T^-1 P I P =
# T^-1 (T - P L P - G G'): the number of free directions less
# tr(T^-1 L) - tr(G' L G). L is nonzero in each node's own block and in
# the rank one term alone, so tr(T^-1 L) needs no more of T^-1 than those
# entries, each a sum of squares or products of the rows of the inverse of
# T's Cholesky factor: a triangular inverse in place of the full one.
hat_trace <- function(information, blocks, centring, gauge) {
  n <- nrow(blocks)
  d <- nrow(information) / n
  total <- without_gauge(information + dense_terms(blocks, centring, d), gauge) +
    tcrossprod(gauge)
  factor <- tryCatch(chol(total), error = function(e) NULL)
  if (is.null(factor)) {
    # Where estimates ran off and their information vanished.
    return(sum(pseudo_inverse(total) * without_gauge(information, gauge)))
  }
  rm(information, total)
  inverse <- triangular_inverse(factor)
  rm(factor)
  # Entries of T^-1 are products of rows of the inverse factor X, T^-1 = X X'.
  within <- node_products(inverse, n, d)
  degrees <- colSums(inverse[seq_len(n), , drop = FALSE])
  rm(inverse)
  n * d - ncol(gauge) -
    (block_sum(within, blocks, d) - centring * sum(degrees^2)) +
    (block_sum(node_products(gauge, n, d), blocks, d) -
       centring * sum(colSums(gauge[seq_len(n), , drop = FALSE])^2))
}

# The inverse of an upper triangular matrix.
triangular_inverse <- function(R) {
  class <- methods::getClass("dtrMatrix", where = asNamespace("Matrix"))
  dense <- methods::new(class, x = as.vector(R), Dim = dim(R), uplo = "U", diag = "N")
  as.matrix(Matrix::solve(dense))
}

# Each node's block of M M', for the rows of M in blocks of n (the
# parameters of one kind, the nodes in order), kept by triangle_pairs().
node_products <- function(M, n, d) {
  pairs <- triangle_pairs(d)
  block <- function(a) (a - 1) * n + seq_len(n)
  vapply(seq_len(nrow(pairs)), function(p) {
    rowSums(M[block(pairs[p, 1]), , drop = FALSE] * M[block(pairs[p, 2]), , drop = FALSE])
  }, numeric(n))
}

# The sum over the nodes of tr(A_i B_i) for symmetric blocks kept by
# triangle_pairs(): the entries off the diagonal count twice.
block_sum <- function(A, B, d) {
  pairs <- triangle_pairs(d)
  sum(colSums(matrix(A * B, ncol = nrow(pairs))) * ifelse(pairs[, 1] == pairs[, 2], 1, 2))
}

# The terms' curvature as a dense matrix in (alpha, Z), alpha first and
# then Z column by column, from its blocks less `centring` times 1 1' over
# the degrees.
dense_terms <- function(blocks, centring, d) {
  n <- nrow(blocks)
  pairs <- triangle_pairs(d)
  curvature <- matrix(0, n * d, n * d)
  for (p in seq_len(nrow(pairs))) {
    at <- cbind((pairs[p, 1] - 1) * n + seq_len(n), (pairs[p, 2] - 1) * n + seq_len(n))
    curvature[at] <- blocks[, p]
    curvature[at[, 2:1]] <- blocks[, p]
  }
  curvature[seq_len(n), seq_len(n)] <- curvature[seq_len(n), seq_len(n)] - centring
  curvature
}

# The directions the trace leaves out: the gauge's (gauge_directions()),
# and for a joined problem without the prior on the degrees the constant
# moved from the column nodes' degrees to the row nodes'.
df_gauge <- function(problem) {
  gauge <- gauge_directions(problem$Z)
  if (!problem$shift) return(gauge)
  shift <- numeric(length(problem$Z) + length(problem$alpha))
  N <- length(problem$alpha)
  shift[seq_len(N)] <- ifelse(problem$side == 1L, 1, -1) / sqrt(N)
  cbind(gauge, shift, deparse.level = 0)
}

# An orthonormal basis of the directions the trace node by node leaves
# out: the gauge's, and where the likelihood does not see some directions
# that the gauge leaves in, those too, as the exact trace gives them
# nothing. A joined problem's likelihood does not see U A and V A'^-1 for
# any k x k matrix A near the identity (only its skew part is a rotation),
# a shift of U or of V that the other side's degrees absorb, nor a
# constant moved from the column nodes' degrees to the row nodes'; of these
# the directions orthogonal to the gauge's are left out with it. An
# undirected problem has none besides the gauge's.
left_out <- function(problem) {
  gauge <- df_gauge(problem)
  if (all(problem$side == 1L)) return(gauge)
  Z <- problem$Z
  N <- nrow(Z)
  k <- ncol(Z)
  rows <- problem$side == 1L
  cols <- !rows
  block <- function(d) d * N + seq_len(N)
  unseen <- matrix(0, N * (k + 1), 0)
  add <- function(v) unseen <<- cbind(unseen, v, deparse.level = 0)
  add(c(ifelse(rows, 1, -1), numeric(N * k)))
  for (a in seq_len(k)) {
    for (b in seq_len(k)) {
      v <- numeric(N * (k + 1))
      v[block(b)[rows]] <- Z[rows, a]
      v[block(a)[cols]] <- -Z[cols, b]
      add(v)
    }
    for (side in list(rows, cols)) {
      v <- numeric(N * (k + 1))
      v[block(a)[side]] <- 1
      v[seq_len(N)[!side]] <- -Z[!side, a]
      add(v)
    }
  }
  # The combinations of those directions orthogonal to the gauge's.
  across <- svd(crossprod(gauge, unseen), nv = ncol(unseen))
  rank <- sum(across$d > 1e-9 * max(c(across$d, 1)))
  directions <- cbind(gauge, unseen %*% across$v[, setdiff(seq_len(ncol(unseen)), seq_len(rank)),
                                                  drop = FALSE])
  decomposition <- qr(directions)
  qr.Q(decomposition)[, seq_len(decomposition$rank), drop = FALSE]
}

# Each node's block of the information, sum_j w_ij x_j x_j' with x_j =
# (1, z_j), kept by triangle_pairs(), from the weights of the pairs a chunk
# of nodes at a time: no n x n matrix is made.
node_information <- function(problem) {
  n <- length(problem$alpha)
  X <- cbind(1, problem$Z)
  pairs <- triangle_pairs(ncol(X))
  products <- X[, pairs[, 1], drop = FALSE] * X[, pairs[, 2], drop = FALSE]
  information <- matrix(0, n, nrow(pairs))
  chunk <- max(1, floor(2^21 / n))
  for (first in seq(1, n, by = chunk)) {
    rows <- first:min(n, first + chunk - 1)
    information[rows, ] <- pair_weights(problem, rows) %*% products
  }
  information
}

# The terms' curvature in the nodes' own blocks for the trace node by node,
# the part that couples the degrees spread over them: minus its weight in
# each degree's entry.
node_terms <- function(problem) {
  blocks <- terms_curvature(problem$terms, problem$Z, problem$alpha)
  blocks[, 1] <- blocks[, 1] - terms_coupling(problem$terms, length(problem$alpha))
  blocks
}

# The trace node by node: the sum of tr((I_i + L_i)^-1 I_i) less the
# gauge's share, tr(G' H G) for the block-diagonal hat matrix H of those
# blocks, from the blocks of I and L kept by triangle_pairs().
node_trace <- function(information, terms, gauge) {
  n <- nrow(information)
  d <- (sqrt(8 * ncol(information) + 1) - 1) / 2
  pairs <- triangle_pairs(d)
  at <- function(a, b) which(pairs[, 1] == max(a, b) & pairs[, 2] == min(a, b))
  total <- information + terms
  spread <- node_products(gauge, n, d)
  trace <- 0
  for (b in seq_len(d)) {
    # Column b of each node's (I_i + L_i)^-1 I_i.
    column <- vapply(seq_len(d), function(a) at(a, b), 0)
    H <- solve_blocks(total, information[, column, drop = FALSE], d, pairs)
    trace <- trace + sum(H[, b]) - sum(H * spread[, column, drop = FALSE])
  }
  trace
}

# The trace node by node of a sampled fit, from the curvature of its
# sampled objective at the end of its ascent (each node's block of minus
# its Hessian, the terms' included, kept by triangle_pairs()), at the
# ascent's `Z` and `alpha` of the joined problem of `sides`, with the
# objective's `terms` besides the log-likelihood.
sampled_df <- function(curvature, Z, alpha, terms, sides) {
  problem <- list(Z = Z, alpha = alpha, terms = terms, side = rep(seq_along(sides), sides),
                  shift = length(sides) > 1 && is.null(terms$degrees))
  information <- curvature - terms_curvature(terms, Z, alpha)
  node_trace(information, node_terms(problem), left_out(problem))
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
