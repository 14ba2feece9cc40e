# The sampled likelihood of the latent space model, for networks too large
# to fit densely. Every observed tie enters exactly; each node's non-ties
# enter through partners drawn afresh at every iteration, each weighted by
# one over its expected number of draws, so that the sampled log-likelihood
# and its gradient are unbiased for the full ones. Nothing here is O(n^2):
# the network is its ties and its unobserved pairs, each node's kept in its
# chunk.
#
# Node i's share of the log-likelihood is
#   l_i = sum over ties j of theta_ij - log(1 + e^theta_ij)
#         - sum over observed non-ties j of log(1 + e^theta_ij),
# and the log-likelihood is half their sum, as each pair is in two shares.
# The derivatives of the log-likelihood in (z_i, alpha_i) are those of l_i,
# which node i estimates from its own draws alone: so does its block of the
# Hessian. A node's draws are
#   - s1 from a proposal that follows the fit: a cell c of a grid of the
#     latent space with probability proportional to W_c exp(z_i . m_c),
#     where W_c is the sum of e^alpha_j over the cell's nodes and m_c their
#     mean position, then a node of the cell with probability proportional
#     to e^alpha_j;
#   - s2 uniform over all nodes;
# and a draw j carries the weight 1 / (s1 q1_ij + s2 / n) (the balance
# heuristic of multiple importance sampling), or 0 where j is i, a tie or
# an unobserved partner of i. Then the weighted sum of a function over the
# draws is unbiased for its sum over the non-ties, whatever the proposal.
# Where s1 + s2 >= n - 1, every non-tie is taken once with weight 1 and
# the objective is exact.
#
# The fit (sampled_ascent()) takes at every iteration a block-diagonal
# Newton step: each node's step is -H_i^-1 g_i from its own (k + 1) x
# (k + 1) block of the Hessian (averaged over the earlier iterations),
# shortened by step_weight() and capped at length 1, the positions then
# centred. The estimate is the average of the iterates of the last half.

# A directed or two-mode network is fitted as the undirected problem of its
# row and column nodes (joined_pairs()), whose nodes pair only with the
# other side's: each node then draws its partners from the other side
# alone, by a proposal made from that side's nodes, with n the other side's
# number of nodes in the weights and in the test for drawing them all.
# Blocks hold the nodes of one side.

# The chunks of a network's nodes that the fit's passes run over (see
# R/blocks.R), each a list of its blocks' data: each block's ties (both
# ways) and the keys of the partners its nodes may not draw (themselves,
# their ties and unobserved partners), its side and its number from 0,
# which seeds its draws.

sampled_chunks <- function(net, count) {
  n <- net$n
  sides <- net$sides %||% n
  ends <- block_ends(sides)
  side_starts <- c(0, cumsum(sides))
  blocks <- length(ends) - 1L
  count <- max(1L, min(as.integer(count), blocks))
  ties <- net$ties
  from <- c(ties[, 1], ties[, 2])
  to <- c(ties[, 2], ties[, 1])
  order <- order(from, to)
  from <- from[order]
  to <- to[order]
  rm(order)
  u <- net$unobserved
  ufrom <- c(u[, 1], u[, 2])
  uto <- c(u[, 2], u[, 1])
  order <- order(ufrom)
  ufrom <- ufrom[order]
  uto <- uto[order]
  # Where each block's ties and unobserved pairs end in the sorted lists.
  tie_ends <- findInterval(ends, from)
  unobserved_ends <- findInterval(ends, ufrom)
  data <- lapply(seq_len(blocks), function(b) {
    first <- ends[b] + 1L
    last <- ends[b + 1]
    nodes <- first:last
    at <- seq(tie_ends[b] + 1L, length.out = tie_ends[b + 1] - tie_ends[b])
    un <- seq(unobserved_ends[b] + 1L, length.out = unobserved_ends[b + 1] - unobserved_ends[b])
    keys <- sort(c(draw_key(nodes, nodes, n), draw_key(from[at], to[at], n),
                   draw_key(ufrom[un], uto[un], n)))
    # Where each node's ties start and end: the column pointers of a
    # pattern with a row per tie and a column per node, whose products
    # sum each node's terms over its ties. Kept as a bare vector, which a
    # worker that has not loaded Matrix can still read.
    list(first = first, last = last, n = n, index = b - 1L,
         side = findInterval(first - 1, side_starts), i = from[at], j = to[at], keys = keys,
         tie_columns = c(0L, cumsum(tabulate(from[at] - (first - 1L), last - first + 1L))))
  })
  # Consecutive blocks, as even in number as they come.
  cut <- unique(round(seq(0, blocks, length.out = count + 1)))
  lapply(seq_len(length(cut) - 1), function(c) data[seq(cut[c] + 1, cut[c + 1])])
}

# The ends of the blocks of nodes, each side's nodes in blocks of
# block_nodes from the side's first.
block_ends <- function(sides) {
  starts <- c(0, cumsum(sides))
  unique(unlist(lapply(seq_along(sides), function(s) {
    starts[s] + pmin(seq(0, ceiling(sides[s] / block_nodes)) * block_nodes, sides[s])
  })))
}

# The nodes that each side's nodes pair with, as their first less one and
# their number: all n nodes of an undirected network (one side), the other
# side's of a joined one (two).
partner_sides <- function(sides) {
  sides <- as.integer(sides)
  if (length(sides) == 1) return(list(c(0L, sides)))
  list(c(sides[1], sides[2]), c(0L, sides[1]))
}

# A key of the ordered pair (i, j) of n nodes, exact in a double up to
# n = 9e7.
draw_key <- function(i, j, n) (as.double(i) - 1) * n + j

# What every chunk needs at an iteration beside its own rows: the point,
# for each side the nodes its nodes draw from and the proposal made from
# them, the objective's terms besides the log-likelihood (objective_terms(),
# whose functions keep their weights alone) and the mean of alpha that their
# gradients at a chunk's nodes need, the iteration's seed and whether to
# collect garbage between blocks (sampled_pass()). `sides` are the numbers of
# nodes of the network's sides (see partner_sides()). Where `draws` reach
# a side's partners but the one a node may never draw (itself, or its own
# other place), every partner is taken.
sampled_shared <- function(Z, alpha, draws, seed, iteration, terms, mode = "step",
                           collect = FALSE, sides = length(alpha)) {
  n <- length(alpha)
  k <- ncol(Z)
  s1 <- as.integer(round(0.75 * draws))
  others <- lapply(partner_sides(sides), function(o) {
    exact <- draws >= o[2] - 1
    nodes <- o[1] + seq_len(o[2])
    list(offset = o[1], size = o[2], exact = exact, s1 = if (exact) 0L else s1,
         s2 = if (exact) 0L else as.integer(draws) - s1,
         proposal = if (!exact) {
           if (o[2] == n) grid_proposal(Z, alpha) else
             grid_proposal(Z[nodes, , drop = FALSE], alpha[nodes])
         })
  })
  list(Z = Z, alpha = alpha, k = k, n = n, others = others, seed = seed,
       iteration = iteration, terms = terms, mean_alpha = mean(alpha), mode = mode,
       collect = collect)
}

# The cells of the proposal: an 8 x 8 grid over the first two coordinates
# of the positions (64 intervals of the first for k = 1, one cell for
# k = 0), between their 1% and 99% quantiles; each cell's log W_c and mean
# position m_c, and the nodes ordered by cell with the cumulative shares of
# e^alpha_j within their cell, plus c - 1, for drawing a node of cell c by
# findInterval().
grid_proposal <- function(Z, alpha, side = 8L) {
  n <- length(alpha)
  k <- ncol(Z)
  axes <- min(k, 2L)
  cell <- rep(1L, n)
  per <- if (axes == 1) side^2 else side
  if (axes > 0) {
    for (a in seq_len(axes)) {
      range <- stats::quantile(Z[, a], c(0.01, 0.99), names = FALSE)
      width <- max(range[2] - range[1], 1e-12)
      at <- pmin(pmax(floor((Z[, a] - range[1]) / width * per), 0), per - 1)
      cell <- cell + as.integer(at) * if (a == 1) 1L else per
    }
  }
  cells <- if (axes == 0) 1L else per^axes
  top <- max(alpha)
  weight <- exp(alpha - top)
  W <- rowsum_full(matrix(weight), cell, cells)[, 1]
  log_W <- log(W) + top
  counts <- tabulate(cell, cells)
  M <- if (k > 0) rowsum_full(Z, cell, cells) / pmax(counts, 1) else matrix(0, cells, k)
  order <- order(cell)
  start <- c(0L, cumsum(counts))
  # The cumulative shares within each cell, restarted at each cell.
  total <- cumsum(weight[order] / W[cell[order]])
  within <- total - c(0, total)[start[cell[order]] + 1L]
  list(cell = cell, log_W = log_W, M = M, order = order,
       cumulative = pmin(within, 1) + (cell[order] - 1), start = start)
}

# rowsum() into all n rows, 0 where a node has none.
rowsum_full <- function(x, group, n) {
  out <- matrix(0, n, ncol(x))
  if (length(group) == 0) return(out)
  sums <- rowsum(x, group, reorder = TRUE)
  out[as.integer(rownames(sums)), ] <- sums
  out
}

# The partners that a block's nodes draw at the shared iteration, with
# their weights: list(j, w, s1, exact), m x s matrices whose row r holds the
# draws of the block's node r, the first s1 columns from the proposal and
# the rest uniform; a partner the node may not draw has weight 0. With
# every non-tie drawn (`exact`) the columns are all the partners of the
# block's side. The block draws from its own stream, seeded from the fit's
# seed, the iteration and the block; the session's stream is left as it
# was.
block_draws <- function(block, shared) {
  n <- shared$n
  nodes <- block$first:block$last
  m <- length(nodes)
  side <- shared$others[[block$side]]
  offset <- side$offset
  size <- side$size
  if (side$exact) {
    j <- matrix(rep(offset + seq_len(size), each = m), m, size)
    w <- matrix(1, m, size)
    s1 <- size
  } else {
    s1 <- side$s1
    s2 <- side$s2
    b <- block$index
    u <- with_state(NULL, {
      set.seed(draw_seed(shared$seed, shared$iteration, b), kind = "Mersenne-Twister")
      # Uniforms for the draws' cells, their nodes within the cells and the
      # uniform draws, in that order.
      list(cell = stats::runif(m * s1), within = stats::runif(m * s1),
           uniform = stats::runif(m * s2))
    })
    p <- side$proposal
    # Each node's cell chances, a column per node, on the log scale shifted
    # by its largest so that none overflows.
    L <- p$M %*% t(shared$Z[nodes, , drop = FALSE]) + p$log_W
    L <- exp(L - rep(apply_max(L), each = nrow(L)))
    C <- L / rep(colSums(L), each = nrow(L))
    rm(L)
    # Cumulative chances of node r, plus r - 1: increasing down the columns.
    cells <- nrow(C)
    # Rounding can carry a sum past 1, and past the next node's first.
    cum <- C
    for (row in seq_len(cells)[-1]) cum[row, ] <- cum[row - 1, ] + C[row, ]
    cum <- pmin(cum, 1)
    cum[cells, ] <- 1
    cum <- as.vector(cum + rep(seq(0, m - 1), each = cells))
    r <- rep(seq_len(m), s1)
    cell <- findInterval(u$cell + (r - 1), cum) - (r - 1L) * cells + 1L
    cell <- pmin(cell, cells)
    rm(cum)
    # A node of the cell, with chance e^alpha_j / W_c.
    # Searched for in increasing order, where each search starts from the
    # last one's place.
    x <- u$within + (cell - 1)
    up <- order(x, method = "radix")
    at <- integer(length(x))
    at[up] <- findInterval(x[up], p$cumulative) + 1L
    rm(x, up)
    at <- pmin(pmax(at, p$start[cell] + 1L), p$start[cell + 1L])
    j <- matrix(c(p$order[at], pmin(as.integer(floor(u$uniform * size)) + 1L, size)),
                m, s1 + s2)
    rm(u, at, cell)
    # q1 of every draw: the chance of j's cell times j's share within it.
    cj <- p$cell[j]
    if (offset > 0) j <- j + offset
    q1 <- C[cj + rep(seq(0, m - 1) * cells, s1 + s2)] * exp(shared$alpha[j] - p$log_W[cj])
    w <- matrix(1 / (s1 * q1 + s2 / size), m, s1 + s2)
    rm(C, cj, q1)
  }
  key <- draw_key(nodes, j, n)
  hit <- findInterval(key, block$keys)
  w[hit > 0 & block$keys[pmax(hit, 1L)] == key] <- 0
  list(j = j, w = w, s1 = s1, exact = side$exact)
}

# The largest entry of each column.
apply_max <- function(X) X[cbind(max.col(t(X), ties.method = "first"), seq_len(ncol(X)))]

# The seed of block b's stream at an iteration: distinct for distinct
# (seed, iteration, block) in the range a fit uses.
draw_seed <- function(seed, iteration, block) {
  as.integer((seed * 1000003 + iteration * 7919 + block * 104729) %% 2147483647)
}

# One pass over a chunk's blocks, their rows one under another. With
# shared$collect, as in a forked worker, the garbage of each block is
# collected before the next starts (a collection of the young objects
# alone, as the old are the session's): the worker would otherwise fill
# the session's headroom with it, every page a copy of its parent's.
sampled_pass <- function(chunk, shared) {
  rows <- lapply(chunk, function(block) {
    rows <- block_pass(block, shared)
    if (isTRUE(shared$collect) && length(chunk) > 1) gc(full = FALSE)
    rows
  })
  do.call(rbind, rows)
}

# One pass over a block, in one of two modes (shared$mode):
#   "value": each node's share of the sampled log-likelihood at the shared
#            point, and the variance of its draws' part;
#   "step":  each node's share there, the gradient of its share in
#            (alpha_i, z_i) and its block of minus the Hessian (the lower
#            triangle by columns), the terms' included.
# A row per node of the block. The ties' sums are products with the
# block's pattern of ties, the draws' the sums of the rows of m x s
# matrices: each node's in the same order whatever the chunks.
block_pass <- function(block, shared) {
  k <- shared$k
  d <- k + 1L
  Z <- shared$Z
  alpha <- shared$alpha
  nodes <- block$first:block$last
  m <- length(nodes)
  draws <- block_draws(block, shared)
  s <- ncol(draws$j)
  own <- rep(nodes, s)
  theta_t <- pair_logits(Z, alpha, block$i, block$j, by_dimension = TRUE)
  theta_d <- pair_logits(Z, alpha, own, draws$j, by_dimension = TRUE)
  # Each node's sums over its ties: the product of the block's pattern of
  # ties (a row per tie, a column per node) with the ties' terms.
  class <- methods::getClass("dgCMatrix", where = asNamespace("Matrix"))
  nt <- length(block$i)
  pattern <- methods::new(class, i = seq(0L, length.out = nt), p = block$tie_columns,
                          x = rep(1, nt), Dim = c(nt, m))
  tie_sums <- function(Y) as.matrix(Matrix::crossprod(pattern, Y))
  row_sums <- function(x) .rowSums(x, m, s)
  value_d <- -draws$w * log1pexp(theta_d)
  if (shared$mode == "value") {
    share <- tie_sums(matrix(theta_t - log1pexp(theta_t)))[, 1] + row_sums(value_d)
    if (draws$exact) return(cbind(share, 0))
    # The share's variance: its draws are independent, s1 from the proposal
    # and the rest uniform, each group's sum s_g / (s_g - 1) times the sum
    # of squares about its mean, draws of weight 0 counted as 0.
    V <- matrix(value_d, m, s)
    variance <- 0
    for (g in list(seq_len(draws$s1), draws$s1 + seq_len(s - draws$s1))) {
      size <- length(g)
      if (size < 2) next
      total <- rowSums(V[, g, drop = FALSE])
      variance <- variance + size / (size - 1) *
        (rowSums(V[, g, drop = FALSE]^2) - total^2 / size)
    }
    return(cbind(share, variance))
  }
  share_d <- row_sums(value_d)
  rm(value_d)
  # The gradient's terms r x_j and the Hessian's h x_j x_j' (lower
  # triangle, by columns), x_j = (1, z_j), r = (A - p) w and
  # h = p (1 - p) w: for the ties a column each of a matrix with a row per
  # tie, for the draws the rows' sums.
  pairs <- triangle_pairs(d)
  moments <- function(r, h, j, reduce) {
    z <- lapply(seq_len(k), function(a) Z[j, a])
    hz <- lapply(z, function(x) h * x)
    c(list(reduce(r)), lapply(z, function(x) reduce(r * x)),
      lapply(seq_len(nrow(pairs)), function(b) {
        row <- pairs[b, 1]
        col <- pairs[b, 2]
        reduce(if (row == 1) h else if (col == 1) hz[[row - 1]] else hz[[row - 1]] * z[[col - 1]])
      }))
  }
  p_t <- stats::plogis(theta_t)
  terms <- c(list(theta_t - log1pexp(theta_t)),
             moments(1 - p_t, p_t * (1 - p_t), block$j, identity))
  ties <- tie_sums(matrix(unlist(terms), nt, length(terms)))
  rm(theta_t, p_t, terms)
  p_d <- stats::plogis(theta_d)
  rm(theta_d)
  sums <- moments(-draws$w * p_d, draws$w * p_d * (1 - p_d), draws$j, row_sums)
  rm(draws, p_d)
  g <- ties[, 1 + seq_len(d)] + matrix(unlist(sums[seq_len(d)]), m)
  H <- ties[, 1 + d + seq_len(nrow(pairs))] + matrix(unlist(sums[-seq_len(d)]), m)
  share <- ties[, 1] + share_d
  g <- matrix(g, m, d)
  H <- matrix(H, m, nrow(pairs))
  more <- terms_node_gradient(shared$terms, Z, alpha, nodes, shared$mean_alpha)
  g[, 1] <- g[, 1] + more$alpha
  if (k > 0) g[, 1 + seq_len(k)] <- g[, 1 + seq_len(k)] + more$Z
  # A small ridge keeps each block invertible where a node's draws and ties
  # leave it flat.
  curvature <- terms_curvature(shared$terms, Z, alpha, nodes)
  diagonal <- which(pairs[, 1] == pairs[, 2])
  curvature[, diagonal] <- curvature[, diagonal] + 1e-8
  unname(cbind(share, g, H + curvature))
}

# The sampled fit of a network `net` (as_sparse_network()), an object of
# class "lsm" with likelihood "sampled"; a directed or two-mode network's
# in the shape of its dense fit (two_sided_result()). `draws` partners per
# node and iteration, `settings$niter` iterations (50 by default) from the
# O(ties) start or the given one, the estimate the average of the last half
# of them; the chunks run on the runner (chunk_runner()), with `cores`
# forked workers. `k`, `penalty`, the start and `cores` come checked and
# resolved, as lsm_sampled() resolves them (sampled_cores()). With `here`
# the chunks run in this process, whatever the plan: for a fit that is a
# task of its own (a refit of lsm_boot()), whose worker starts no others.
sampled_lsm <- function(net, k, penalty, settings, Z = NULL, alpha = NULL, draws = 40,
                        seed = NULL, cores = 1L, here = FALSE) {
  n <- net$n
  seed <- seed %||% 1L
  niter <- settings$niter %||% 50L
  if (is.null(Z) || is.null(alpha)) {
    start <- sparse_start(net, k)
    Z <- Z %||% start$Z
    alpha <- alpha %||% start$alpha
    rm(start)
  }
  Z <- sweep(unname(Z), 2, colMeans(Z))
  alpha <- unname(alpha)
  chunks <- sampled_chunks(net, if (here) 1L else chunk_count(cores))
  runner <- if (here) local_runner(chunks) else
    chunk_runner(chunks, cores, collect = fork_collection(max(lengths(chunks))))
  rm(chunks)
  on.exit(runner$close())
  terms <- objective_terms("unobserved", penalty, settings$alpha_penalty %||% 0.1)
  ascent <- sampled_ascent(runner, Z, alpha, niter, draws, seed, terms, settings$progress,
                           settings$trace, net$sides %||% n)
  sampled_result(net, ascent, k, penalty, terms, draws, seed, settings, runner)
}

# A runner of the chunks in this process, one after another, as
# chunk_runner()'s runs them where no plan is set.
local_runner <- function(chunks) {
  force(chunks)
  list(run = function(fun, shared) lapply(chunks, fun, shared), close = function() invisible(),
       backend = "sequential", collect = FALSE)
}

# The iterations of the fit: at each, one pass over the chunks gives every
# node's share of the objective and its new parameters; the positions are
# then centred. Returns the average of the last half of the iterates and
# the objective's estimate at each iterate (before its step).
sampled_ascent <- function(runner, Z, alpha, niter, draws, seed, terms, progress = FALSE,
                           trace = FALSE, sides = length(alpha)) {
  n <- length(alpha)
  k <- ncol(Z)
  objective <- numeric(niter)
  first <- floor(niter / 2) + 1L
  total_Z <- Z * 0
  total_alpha <- alpha * 0
  show <- progress_bar(progress, "Fitting (sampled likelihood)", niter)
  d <- k + 1L
  pairs <- triangle_pairs(d)
  for (t in seq_len(niter)) {
    shared <- sampled_shared(Z, alpha, draws, seed, t, terms, collect = runner$collect,
                             sides = sides)
    rows <- do.call(rbind, runner$run(sampled_pass, shared))
    objective[t] <- sampled_value(rows[, 1], Z, alpha, terms)
    g <- rows[, 1 + seq_len(d), drop = FALSE]
    H <- rows[, 1 + d + seq_len(nrow(pairs)), drop = FALSE]
    rm(rows)
    # The step takes the Hessian's average over the earlier iterations,
    # whose draws are independent of this gradient's: the same draws in
    # both would make steps long where the draws missed the likely
    # non-ties, and the positions run out.
    curvature <- if (t == 1) H else curvature
    D <- solve_blocks(curvature, g, d, pairs) * step_weight(t)
    D <- D / pmax(sqrt(rowSums(D^2)), 1)
    curvature <- (1 - hessian_weight) * curvature + hessian_weight * H
    rm(g, H)
    if (k > 0) D[, 1 + seq_len(k)] <- sweep(D[, 1 + seq_len(k), drop = FALSE], 2,
                                           colMeans(D[, 1 + seq_len(k), drop = FALSE]))
    alpha <- alpha + D[, 1]
    if (k > 0) Z <- Z + D[, 1 + seq_len(k), drop = FALSE]
    rm(D)
    if (!all(is.finite(alpha)) || !all(is.finite(Z))) {
      stop_fit("the sampled fit diverged at iteration ", t,
               "; try a larger `penalty` or more draws (lsm_control(draws =))")
    }
    if (t >= first) {
      total_Z <- total_Z + Z
      total_alpha <- total_alpha + alpha
    }
    if (trace) message(sprintf("Iteration %d: sampled objective %.6g", t, objective[t]))
    show(t)
  }
  kept <- niter - first + 1
  # The curvature's average at the last iterate gives the effective degrees
  # of freedom node by node (sampled_df()).
  node_df <- if (niter > 0) sampled_df(curvature, Z, alpha, terms, sides)
  if (kept < 1) {
    return(list(Z = Z, alpha = alpha, objective = objective, niter = niter, node_df = node_df))
  }
  list(Z = total_Z / kept, alpha = total_alpha / kept, objective = objective, niter = niter,
       node_df = node_df)
}

# The weight of an iteration's Hessian in the running average the steps use.
hessian_weight <- 0.3

# The share of its Newton step that the iteration t takes: whole steps at
# first, then shorter ones, whose noise the average of the iterates takes
# out (a noisy step of every node at once, each as long as its own Newton
# step, throws the positions about more than their noise alone: each node
# steps against its partners' noise too).
step_weight <- function(t) if (t <= 10) 1 else 2 / (t - 8)

# The objective from the nodes' shares of the log-likelihood and the other
# terms.
sampled_value <- function(share, Z, alpha, terms) terms_value(terms, Z, alpha, sum(share) / 2)

# The fit's result: the average point on its principal axes, with the
# log-likelihood of the observed pairs there estimated without bias from a
# fresh draw (the iteration after the last) and its standard error.
sampled_result <- function(net, ascent, k, penalty, terms, draws, seed, settings, runner) {
  n <- net$n
  Z <- if (k > 0) principal_axes(ascent$Z) else ascent$Z
  alpha <- ascent$alpha
  shared <- sampled_shared(Z, alpha, draws, seed, ascent$niter + 1L, terms, mode = "value",
                           collect = runner$collect, sides = net$sides %||% n)
  rows <- do.call(rbind, runner$run(sampled_pass, shared))
  loglik <- sum(rows[, 1]) / 2
  attr(loglik, "se") <- sqrt(sum(rows[, 2])) / 2
  alpha_penalty <- settings$alpha_penalty %||% 0.1
  objective <- c(ascent$objective, sampled_value(rows[, 1], Z, alpha, terms))
  settings$progress <- FALSE
  settings$trace <- FALSE
  settings$niter <- ascent$niter
  # The fit has no test of convergence: it ends, as its settings ask, after
  # its `niter` iterations.
  fit <- list(Z = Z, alpha = alpha, loglik = loglik, objective = objective,
              iterations = ascent$niter, converged = TRUE, stopped = "niter",
              draws = draws, seed = seed, node_df = ascent$node_df)
  # A directed or two-mode network's record, whose ties and unobserved
  # pairs the fit keeps in its own terms.
  record <- net$record %||% net
  kind <- if (is.null(net$record)) "undirected" else record$kind
  fit <- if (kind == "undirected") name_nodes(fit, net$names) else two_sided_result(fit, record)
  fit <- new_fit(c(fit, list(
    self = "unobserved", penalty = penalty, alpha_penalty = alpha_penalty,
    problems = c(network_problems(record, n), list(guarded = NA_integer_, growing = FALSE)),
    ties = record$ties, unobserved = record$unobserved, n = n, edges = nrow(record$ties),
    density = NA_real_, tol = 0, niter = ascent$niter, settings = settings,
    call = NULL, cache = df_cache())), kind, "sampled")
  fit$density <- fit$edges / observed_pairs(fit)
  fit
}
