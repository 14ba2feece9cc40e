# The sampled likelihood of the latent space model, for networks too large
# to fit densely: every observed tie enters exactly, and the non-ties of
# each node through a sample of its partners, drawn afresh at every
# iteration and weighted by one over their expected number of draws, so
# that the sampled log-likelihood and its gradient are unbiased for the full
# ones. Nothing here is O(n^2): the network is its ties and its unobserved
# pairs, each node's sorted.
#
#   loglik = sum over ties i < j of theta_ij
#            - 1/2 sum_i sum_{j != i observed} log(1 + e^theta_ij),
# whose second part each node i estimates from its draws: all of its m_i
# non-ties where m_i <= s, else s uniform draws with replacement, each of
# weight m_i / s. Its ties' softplus terms enter exactly.

# The sparse network a sampled fit takes: n, its ties (i < j) and its
# unobserved pairs (i < j), and for each node the sorted nodes it may not
# draw as a non-tie partner (itself, its tied and its unobserved partners),
# as one sorted vector `excluded` with each node's run starting at
# `first[i]` (length n + 1).
sampled_network <- function(n, ties, unobserved = matrix(integer(0), 0, 2)) {
  both <- rbind(ties, unobserved)
  node <- c(seq_len(n), both[, 1], both[, 2])
  other <- c(seq_len(n), both[, 2], both[, 1])
  order <- order(node, other)
  count <- tabulate(node, n)
  excluded <- as.integer(other[order])
  # Sorted keys node * (n + 1) + excluded node, for findInterval().
  list(n = n, ties = ties, unobserved = unobserved, excluded = excluded,
       first = c(1L, cumsum(count) + 1L), non_ties = n - count,
       key = node[order] * (n + 1) + excluded)
}

# A counter-based uniform draw in [0, 1) from (seed, iteration, node,
# draw), the same whichever process or chunk draws it: the murmur3
# finaliser on 32-bit words, in doubles, whose products of 16-bit halves
# stay exact.
hash_uniform <- function(seed, iteration, node, draw) {
  mix <- function(x) {
    x <- bitwXor(x, bitwShiftR(x, 16L))
    x <- times32(x, 0x85ebca6b)
    x <- bitwXor(x, bitwShiftR(x, 13L))
    x <- times32(x, 0xc2b2ae35)
    bitwXor(x, bitwShiftR(x, 16L))
  }
  words <- function(x) as.integer(x %% 2^31)
  x <- mix(bitwXor(words(seed), mix(words(iteration))))
  x <- mix(bitwXor(x, words(node)))
  x <- mix(bitwXor(x, words(draw * 2654435761)))
  (as.double(x) %% 2^32) / 2^32
}

# x * m modulo 2^32, x an integer read as unsigned, as a signed integer.
times32 <- function(x, m) {
  x <- as.double(x) %% 2^32
  hi <- floor(m / 2^16)
  lo <- m %% 2^16
  low <- (x * lo) %% 2^32
  high <- ((x * hi) %% 2^16) * 2^16
  r <- (low + high) %% 2^32
  as.integer(ifelse(r >= 2^31, r - 2^32, r))
}

# The non-tie partners that the nodes draw at an iteration: pairs (i, j)
# with the weight of each, list(i, j, w). Node i draws all of its m_i
# non-ties where m_i <= s, else s of them uniformly with replacement.
draw_partners <- function(net, s, seed, iteration, nodes = seq_len(net$n)) {
  m <- net$non_ties[nodes]
  all <- m <= s
  # The u-th node that node i may draw is u + #{k : E_k - k < u} over its
  # sorted excluded nodes E.
  k <- ifelse(all, m, s)
  i <- rep(nodes, k)
  draw <- sequence(k)
  u <- ifelse(rep(all, k), draw, floor(hash_uniform(seed, iteration, i, draw) * rep(m, k)) + 1)
  w <- rep(ifelse(all, 1, m / s), k)
  list(i = i, j = nth_allowed(net, i, u), w = w)
}

# The u-th node (u from 1 to m_i) that node i may draw, for vectors i, u.
nth_allowed <- function(net, i, u) {
  run <- net$first
  size <- run[i + 1L] - run[i]
  j <- u
  # Each pass adds the excluded nodes below the current guess: at most
  # the largest run's length passes, usually a few.
  repeat {
    below <- count_below(net, i, j)
    moved <- u + below
    if (all(moved == j)) break
    j <- moved
  }
  j
}

# The number of node i's excluded nodes that are at most j: node i's keys
# come after every earlier node's, so those at most i (n + 1) + j are the
# earlier nodes' and i's own up to j.
count_below <- function(net, i, j) {
  findInterval(i * (net$n + 1) + j, net$key) - (net$first[i] - 1L)
}

# The sampled objective at (Z, alpha) and its gradient, from the draws:
# the ties' terms exactly, each node's non-ties from its draws with their
# weights, halved, as each pair is in two nodes' sums; less the ridge on Z.
sampled_objective <- function(net, Z, alpha, draws, penalty = 0) {
  softplus <- function(x) pmax(x, 0) + log1p(exp(-abs(x)))
  ti <- net$ties[, 1]
  tj <- net$ties[, 2]
  theta_t <- alpha[ti] + alpha[tj] + rowSums(Z[ti, , drop = FALSE] * Z[tj, , drop = FALSE])
  theta_d <- alpha[draws$i] + alpha[draws$j] +
    rowSums(Z[draws$i, , drop = FALSE] * Z[draws$j, , drop = FALSE])
  value <- sum(theta_t - softplus(theta_t)) - 0.5 * sum(draws$w * softplus(theta_d)) -
    penalty / 2 * sum(Z^2)
  # d/dtheta of a tie's term is 1 - p; of a drawn non-tie's, -w p / 2 at
  # both of its nodes.
  X <- cbind(Z, 1)
  q <- 1 - stats::plogis(theta_t)
  r <- -0.5 * draws$w * stats::plogis(theta_d)
  G <- rowsum_full(rbind(q * X[tj, , drop = FALSE], q * X[ti, , drop = FALSE],
                         r * X[draws$j, , drop = FALSE], r * X[draws$i, , drop = FALSE]),
                   c(ti, tj, draws$i, draws$j), net$n)
  k <- ncol(Z)
  list(value = value, alpha = G[, k + 1], Z = G[, seq_len(k), drop = FALSE] - penalty * Z)
}

# rowsum() into all n rows, 0 where a node has none.
rowsum_full <- function(x, group, n) {
  out <- matrix(0, n, ncol(x))
  if (length(group) == 0) return(out)
  sums <- rowsum(x, group)
  out[as.integer(rownames(sums)), ] <- sums
  out
}
