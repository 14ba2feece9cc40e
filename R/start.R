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
#'    centred \eqn{\Theta}, each scaled by the square root of its eigenvalue.
#'
#' An eigenvalue that is negative, or zero up to rounding, would give a
#' column of zeros, and the fit can never move a column away from zero. Such columns are seeded instead with small
#' values (a root mean square of 0.01, centred and orthogonal to the other
#' columns), drawn from a fixed seed: the same for every call, and the
#' random number state of the session is left as it was.
#'
#' For more than 300 nodes the eigenpairs come from the partial eigensolver
#' of the RSpectra package, so the cost grows as \eqn{n^2} rather than
#' \eqn{n^3}: the network is handed to it as a sparse matrix, and the logits
#' are computed for the pairs \eqn{i \ge j} only and centred inside the
#' solver's products. Besides `A`, the estimate needs memory for one n x n
#' matrix of doubles and the short-lived pieces it is computed from.
#' `lsm_init()` takes every network as undirected: an asymmetric `A` is
#' made symmetric by averaging it with its transpose, with a warning, and
#' one whose ties all lie on one side of the diagonal is filled in from
#' that side, with a message, as [lsm()] takes it.
#'
#' @param A The network: a square numeric, integer or logical adjacency
#'   matrix (or a table of two dimensions, taken as the matrix of its
#'   entries), a sparse or dense matrix of the Matrix package, an igraph graph,
#'   a one-mode network object, or a data frame taken as an undirected edge
#'   list: two columns of node ids (numbers or strings), one tie per row
#'   between the nodes with those ids, and perhaps a third column of numeric
#'   or logical weights. The edge list's nodes are the ids that occur in it,
#'   sorted (as text when the ids are strings, so "10" comes before "2"). It
#'   is used as a dense double matrix. Node names come from the dimnames, the
#'   vertex names or the edge list's ids (numeric ids written out in full
#'   where two would otherwise print alike): a matrix's row names, or its
#'   column names where it has no row names; a matrix with both must give
#'   the same names to its rows and its columns, and names that repeat are
#'   refused, as each names one node. A network needs at least two
#'   nodes.
#'
#'   Entries are 1 for a tie and 0 for none; values between 0 and 1 are
#'   fitted as fractional ties, with a warning, and values outside the interval from 0 to 1
#'   are refused (`A > 0` turns weights into ties). An asymmetric matrix is
#'   a directed network for [lsm()] and [lsm_select()] (see their argument
#'   `directed`), and taken as undirected with \eqn{(A + A^\top) / 2}, with
#'   a warning, by `lsm_init()` and with `directed = FALSE`. A matrix whose
#'   ties all lie on one side of the diagonal (all above it, or all below)
#'   is an undirected network stored by half, each tie one of its pair both
#'   ways, with a message (unless `directed = TRUE`). The diagonal, and the self-loops of
#'   a graph or an edge list, are ignored, with a message if there are any:
#'   self-pairs are not part of the model. A graph with edge weights or
#'   multiple edges, and a network object with edge values, give a tie to
#'   each pair joined by an edge, with a message. In an edge list with
#'   weights, a row of weight 0 is no tie (its nodes are still nodes of the
#'   network) and any other weight is a tie, with a message when weights
#'   other than 0 and 1 occur; a pair listed more than once is unobserved if
#'   any of its rows has an `NA` weight, and else one tie if any of its rows is.
#'
#'   `NA` (or `NaN`) marks a pair as unobserved: one `NA` in either of
#'   `A[i, j]` and `A[j, i]` is enough, and so is a missing edge of a network
#'   object or an `NA` weight in an edge list. `NA` on the diagonal does not
#'   matter. Refused with an error are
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
  n <- network_size(A)
  check_memory(init_bytes(n, if (is_number(k)) k else 0),
               paste("the start of a network of n =", count_text(n), "nodes"), free_memory,
               dims = c(n, n))
  network <- as_adjacency(A)
  A <- network$A
  network$A <- NULL
  k <- check_k(k, nrow(A))
  # Unobserved pairs start from the observed density.
  A[pair_index(nrow(A), network$unobserved)] <- observed_density(A, nrow(network$unobserved))
  spectral_start(A, k)
}

# The bytes lsm_init() needs beyond its input, in n x n matrices of doubles:
# the dense private copy of A, the logits of the spectral start and 0.5 for
# temporaries that R reclaims only at its next collection.
init_bytes <- function(n, k) dense_bytes(2.5, n, k)

# The start of a fit on the problem: the spectral start where Z or alpha is
# not given, with the unobserved pairs set to the observed density for it
# (the fit sets them anew before its first iteration).
lsm_start <- function(problem, k, density, Z = NULL, alpha = NULL) {
  if (is.null(Z) || is.null(alpha)) {
    if (nrow(problem$unobserved) > 0) {
      set_entries(problem, pair_index(problem$n, problem$unobserved), density)
    }
    for (b in problem$blocks) {
      set_block(problem, b, b, density)
      set_entries(problem, (b - 1) * problem$n + b, 0)
    }
    problem$held <- FALSE
    start <- spectral_start(problem$A, k)
    Z <- Z %||% unname(start$Z)
    alpha <- alpha %||% unname(start$alpha)
    rm(start)
    # The start's n x n logits go back to the allocator before the fit
    # makes its own matrices.
    release_memory(problem$n)
  }
  list(Z = Z, alpha = alpha)
}

# The default step sizes from the start. A start whose positions lie below
# the noise level carries no scale of its own, and 1 / ||Z0||^2 would be a
# step far too long for it.
default_step_z <- function(Z, noise) {
  spectral <- if (ncol(Z) > 0) norm(Z, "2")^2 else 0
  2 / max(spectral, noise, 1)
}

default_step_alpha <- function(n) 4 / (2 * n)

# The work of lsm_init() on an adjacency matrix that has been checked. Beyond
# A it holds the n x n logits while it runs, and a sparse copy of A before
# them.
spectral_start <- function(A, k) {
  n <- nrow(A)
  lower <- lower_sparse(A)
  threshold <- noise_level(n, lower$density)

  # Enough eigenpairs for the logits' rank (k + 2) and a few more that the
  # logistic link adds.
  leading <- top_eigen(lower$S, min(n - 1, 2 * k + 4), which = "LM")
  rm(lower)
  keep <- abs(leading$values) > threshold
  theta <- lower_logits(leading$vectors[, keep, drop = FALSE], leading$values[keep])
  rm(leading)

  means <- as.vector(theta %*% rep(1 / n, n))
  alpha <- means - mean(means) / 2
  Z <- matrix(0, n, k)
  if (k > 0) {
    positions <- top_eigen(theta, k, which = "LA", centre = TRUE)
    rm(theta)
    # Eigenvalues that are zero up to rounding count as zero, which gives
    # columns of zeros for them rather than of rounding noise.
    values <- positions$values
    values[values <= sqrt(.Machine$double.eps) * max(abs(values))] <- 0
    Z <- positions$vectors %*% diag(sqrt(values), k)
    Z <- seed_zero_columns(sweep(Z, 2, colMeans(Z)))
  }
  name_nodes(list(Z = Z, alpha = alpha), rownames(A) %||% colnames(A))
}

# The spectral start of a network record of any kind, from its matrix with
# the unobserved pairs (and a joined problem's blocks) at the observed
# density: the start of every perturbed start of best_start().
network_spectral_start <- function(network, k) {
  problem <- lsm_problem(network, list())
  lsm_start(problem, k, problem_density(problem))
}

# The lower triangle (diagonal included) of the symmetric A as a sparse
# matrix (dense, of at most dense_eigen nodes), which is all that the
# symmetric eigensolvers read, and the mean of
# the off-diagonal entries of A. A is read in blocks of columns, so no
# temporary grows with the density beyond the sparse matrix itself.
lower_sparse <- function(A) {
  n <- nrow(A)
  width <- block_width(n)
  firsts <- seq(1L, n, by = width)
  rows <- values <- vector("list", length(firsts))
  counts <- integer(n)
  off_diagonal <- 0
  for (b in seq_along(firsts)) {
    first <- firsts[b]
    cols <- first:min(n, first + width - 1L)
    below <- first:n
    block <- A[below, cols, drop = FALSE]
    at <- which(block != 0) - 1L
    row <- at %% length(below)
    col <- at %/% length(below)
    lower <- row >= col
    at <- at[lower]
    row <- row[lower]
    col <- col[lower]
    rows[[b]] <- row + (first - 1L)
    values[[b]] <- block[at + 1L]
    off_diagonal <- off_diagonal + sum(values[[b]][row != col])
    counts[cols] <- tabulate(col + 1L, length(cols))
    rm(block, at, row, col, lower)
    if (b > 1) release_young()
  }
  S <- if (n <= dense_eigen) {
    # Solved densely: the sparse matrix would only be made dense again.
    dense <- matrix(0, n, n)
    dense[cbind(unlist(rows) + 1L, rep.int(seq_len(n), counts))] <- as.double(unlist(values))
    dense
  } else {
    methods::new(matrix_class("dgCMatrix"), i = unlist(rows), p = c(0L, cumsum(counts)),
                 x = as.double(unlist(values)), Dim = c(n, n))
  }
  list(S = S, density = if (n > 1) 2 * off_diagonal / (n * (n - 1)) else 0)
}

# The logits of V diag(values) V' clipped to [0.001, 0.999], as a symmetric
# matrix of the Matrix package that stores its lower triangle: only the
# pairs i >= j are computed, which halves the cost of the logarithms. Of at
# most dense_eigen nodes, a dense matrix with the lower triangle mirrored.
lower_logits <- function(V, values) {
  n <- nrow(V)
  clip <- 1e-3
  W <- V * rep(values, each = n)
  theta <- matrix(0, n, n)
  width <- block_width(n)
  for (first in seq(1L, n, by = width)) {
    cols <- first:min(n, first + width - 1L)
    below <- first:n
    P <- tcrossprod(V[below, , drop = FALSE], W[cols, , drop = FALSE])
    P[P < clip] <- clip
    P[P > 1 - clip] <- 1 - clip
    theta[below, cols] <- log(P / (1 - P))
    rm(P)
    if (first > 1) release_young()
  }
  if (n <= dense_eigen) {
    theta[upper.tri(theta)] <- t(theta)[upper.tri(theta)]
    return(theta)
  }
  # The storage is handed over as it is, without a copy.
  dim(theta) <- NULL
  methods::new(matrix_class("dsyMatrix"), x = theta, Dim = c(n, n), uplo = "L")
}

# A zero column is a fixed point of the fit: it would stay zero however long
# the fit ran. Seeds such columns with small values that are centred and
# orthogonal to the other columns, from a fixed seed, and leaves the
# session's random number state as it was.
seed_zero_columns <- function(Z, size = 0.01) {
  zero <- which(colSums(Z != 0) == 0)
  if (length(zero) == 0) return(Z)
  n <- nrow(Z)
  draws <- with_seed(1L, matrix(stats::rnorm(n * length(zero)), n, length(zero)))
  basis <- qr.Q(qr(cbind(1, Z[, -zero, drop = FALSE], draws)))
  Z[, zero] <- basis[, ncol(Z) - length(zero) + 1L + seq_along(zero)] * (size * sqrt(n))
  Z
}

# The m leading eigenpairs of a symmetric matrix, by absolute value ("LM")
# or by value ("LA"), in decreasing order of that measure. X is a dense
# matrix, a sparse dgCMatrix or a dsyMatrix; the lower triangle is what is
# used. With `centre`, the eigenpairs are those of J X J, J = I - 11'/n.
# `tol` is the partial solver's tolerance, relative to each eigenvalue.
# A partial solver beyond dense_eigen nodes, where a full decomposition would
# cost n^3.
dense_eigen <- 300

top_eigen <- function(X, m, which, centre = FALSE, tol = 1e-4) {
  n <- nrow(X)
  if (m < 1) return(list(values = numeric(0), vectors = matrix(0, n, 0)))
  if (n <= dense_eigen) {
    X <- as.matrix(X)
    X[upper.tri(X)] <- t(X)[upper.tri(X)]
    if (centre) {
      J <- diag(n) - 1 / n
      X <- J %*% X %*% J
    }
    full <- eigen(X, symmetric = TRUE)
    order <- if (which == "LM") order(abs(full$values), decreasing = TRUE) else seq_len(n)
    pick <- order[seq_len(m)]
    return(list(values = full$values[pick], vectors = full$vectors[, pick, drop = FALSE]))
  }
  # Start values that are only estimates need no more than a few digits. A
  # wider subspace than the default restarts less often.
  opts <- list(tol = tol, ncv = min(n, max(20, 3 * m)))
  found <- if (centre) {
    centred <- function(x, args) {
      y <- as.vector(X %*% (x - mean(x)))
      y - mean(y)
    }
    RSpectra::eigs_sym(centred, m, which, n = n, opts = opts)
  } else {
    RSpectra::eigs_sym(X, m, which, opts = opts)
  }
  order <- if (which == "LM") order(abs(found$values), decreasing = TRUE) else seq_len(m)
  list(values = found$values[order], vectors = found$vectors[, order, drop = FALSE])
}

# The leading eigenpairs of positive eigenvalue of a joined problem's
# regularised normalised adjacency [0 B; B' 0], from the singular triples
# of its block B of the row nodes against the column nodes: a singular
# value s of B with vectors u and v is an eigenvalue with the unit
# eigenvector (u, v) / sqrt(2). The eigenvalues of the joined matrix come
# in pairs +-s, among which an eigen solver at the start's loose tolerance
# settled on wrong ones (on a directed model network of 10^4 nodes it
# skipped the second of three).
two_sided_leading <- function(ties, sides, D, m) {
  B <- normalised_pattern(ties[, 1], ties[, 2], D, sides, shift = sides[1])
  found <- top_singular(B, min(m, sides))
  list(values = found$d, vectors = rbind(found$u, found$v) / sqrt(2))
}

# The sparse matrix of `dims` with 1 / sqrt(D_i D_j) at each (rows[t],
# cols[t]), nodes i and j, made column by column; its columns are the nodes
# `cols` less `shift`.
normalised_pattern <- function(rows, cols, D, dims, shift = 0L) {
  by_column <- order(cols, rows, method = "radix")
  rows <- rows[by_column]
  cols <- cols[by_column]
  methods::new(matrix_class("dgCMatrix"), i = rows - 1L,
               p = c(0L, cumsum(tabulate(cols - shift, dims[2]))),
               x = 1 / sqrt(D[rows] * D[cols]), Dim = as.integer(dims))
}

# The m leading singular triples of a sparse matrix B: from the
# eigenvectors of the Gram matrix of its smaller side where that side has
# at most dense_eigen nodes (or no more than m), else by RSpectra.
top_singular <- function(B, m) {
  small <- min(dim(B))
  if (small > dense_eigen && m < small) {
    return(RSpectra::svds(B, m, nu = m, nv = m,
                          opts = list(tol = 1e-2, ncv = min(small, max(20, 3 * m)))))
  }
  flip <- nrow(B) > ncol(B)
  gram <- eigen(as.matrix(if (flip) Matrix::crossprod(B) else Matrix::tcrossprod(B)),
                symmetric = TRUE)
  d <- sqrt(pmax(gram$values[seq_len(m)], 0))
  W <- gram$vectors[, seq_len(m), drop = FALSE]
  other <- as.matrix(if (flip) B %*% W else Matrix::crossprod(B, W)) %*%
    diag(ifelse(d > 0, 1 / d, 0), m)
  if (flip) list(d = d, u = other, v = W) else list(d = d, u = W, v = other)
}

# Eigenvalues of A below this are taken for noise: the spectral norm of a
# symmetric matrix of independent ties of mean density is about
# 2 sqrt(n density).
noise_level <- function(n, density) 2.01 * sqrt(n * max(density, 0))

# The start of a fit from a sparse network record (list(n, ties,
# unobserved, names)), in time and memory of the order of its ties; the
# unobserved pairs count as non-ties. The degree parameters match each
# node's observed density: with rho_i = d_i / (n - 1) and rho the network's,
# alpha_i = logit(rho_i) - logit(rho) / 2, so that a network of equal
# degrees has alpha_i + alpha_j = logit(rho) and a sparse one
# exp(alpha_i + alpha_j) = d_i d_j / sum(d). The positions come from the
# leading eigenvectors u_l (eigenvalues l_1 > l_2 > ...) of the
# regularised normalised adjacency D^-1/2 A D^-1/2, D = diag(d + tau), tau
# the mean degree: its expectation is near D^1/2 (sum_l l_l u_l u_l') D^1/2,
# whose first term is the degrees' d_i d_j / sum(d) and whose others
# multiply it by 1 + sum_l (l_l / l_1) u_il u_jl sum(D) / sqrt(D_i D_j),
# about exp(z_i . z_j) with z_il = u_il sqrt((l_l / l_1) sum(D) / D_i).
# Eigenvalues below the noise level of that matrix, about 2 sqrt(d) / (d + tau)
# for mean degree d as noise_level() is for A, give columns of zeros, which
# are seeded as spectral_start() seeds them.
#
# The joined problem of a directed or two-mode network (joined_pairs()) is
# bipartite: a node's densities are over the other side's nodes (less its
# own other place), and the leading eigenvectors of positive eigenvalue
# are those of its pairs (u_l, v_l) of singular vectors, whose twins of
# eigenvalue -l_l double the terms between the sides and cancel those
# within, the first's as the others': the same z_il.
sparse_start <- function(net, k) {
  n <- net$n
  ties <- net$ties
  degree <- tabulate(ties, n)
  total <- sum(degree)
  partners <- n - 1
  pairs <- n * (n - 1)
  if (!is.null(net$sides)) {
    partners <- rep(rev(net$sides) - if (net$kind == "directed") 1 else 0, net$sides)
    pairs <- sum(as.double(partners))
  }
  most <- max(partners)
  clip <- function(rho) pmin(pmax(rho, 0.5 / most), 1 - 0.5 / most)
  alpha <- stats::qlogis(clip(degree / partners)) - stats::qlogis(clip(total / pairs)) / 2
  Z <- matrix(0, n, k)
  if (k > 0 && nrow(ties) > 0) {
    tau <- total / n
    D <- degree + tau
    leading <- if (is.null(net$sides)) {
      # The lower triangle, which is what top_eigen() reads. A loose
      # tolerance: the eigenvalues near the noise level, whose columns are
      # dropped, would take the solver ten times as many products to settle
      # to 1e-4 as to 1e-2, which is precise enough for a start.
      top_eigen(normalised_pattern(ties[, 2], ties[, 1], D, c(n, n)), min(n - 1, k + 1),
                which = "LA", tol = 1e-2)
    } else {
      two_sided_leading(ties, net$sides, D, k + 1)
    }
    values <- leading$values[-1]
    keep <- values > 2.01 * sqrt(tau) / (2 * tau)
    scale <- sqrt(pmax(values, 0) / leading$values[1] * sum(D))
    Z[, seq_along(values)] <- leading$vectors[, -1, drop = FALSE] %*%
      diag(ifelse(keep, scale, 0), length(values)) / sqrt(D)
    Z <- seed_zero_columns(sweep(Z, 2, colMeans(Z)))
  }
  name_nodes(list(Z = Z, alpha = alpha), net$names)
}
