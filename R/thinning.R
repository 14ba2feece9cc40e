# Exact draws of large networks from the model, in time of the order of
# their ties rather than of their n (n - 1) / 2 pairs.
#
# The nodes are grouped by the cell of their position on a grid over the
# first two principal axes of Z (which leave Z Z' as it is) and by a bin
# of alpha. Over the pairs of two groups a and b every logit is at most
#   L_ab = max alpha over a + max alpha over b + max z_i . z_j over the
#          groups' bounding boxes,
# the last a sum over the dimensions of the largest product of the two
# boxes' ends. Drawing each pair of the two groups with probability
# b = plogis(L_ab) and keeping it with probability p_ij / b draws it with
# p_ij, independently of every other pair; the pairs drawn with b are a
# Binomial(pairs, b) number of them, a uniform set of distinct pairs given
# that number. Where b is large (or the groups hold few pairs) every pair is
# drawn with its own p_ij instead, which is the same law at less cost.
#
# A directed or two-mode fit is drawn as its joined problem's nodes, the
# row nodes and then the column nodes: its groups hold nodes of one side
# only and its pairs of groups are those of a row group and a column
# group, whose pairs of nodes are the n1 x n2 entries.

# The groups of the nodes and the bound of each pair of groups, made once
# for any number of draws from the same parameters: `cells` cells along
# each of the (up to) two axes of the grid and `bins` bins of alpha. With
# `rows`, the first `rows` nodes are the row nodes of a directed or
# two-mode network and the others its column nodes, and only the pairs of
# a row node and a column node are drawn.
thinning_plan <- function(alpha, Z, cells = NULL, bins = NULL, rows = NULL) {
  n <- length(alpha)
  alpha <- as.double(unname(alpha))
  Z <- unname(Z[, seq_len(ncol(Z)), drop = FALSE])
  storage.mode(Z) <- "double"
  if (!all(is.finite(alpha)) || !all(is.finite(Z))) {
    stop_fit("the fit's estimates are not all finite, so no network can be drawn from them")
  }
  if (ncol(Z) > 0) Z <- principal_axes(Z)
  axes <- min(ncol(Z), 2L)
  # Of the order of n / 10 cells and bins (at most 12,000 of them, of which
  # at most 4000 groups hold nodes, so that the pairs of groups number
  # under 8 million): enough for bounds within about a unit of the logits,
  # few enough that the pairs of groups cost less than the ties.
  slots <- min(12000, max(1, n / 10))
  bins <- bins %||% max(1L, min(12L, as.integer(round(slots^(1 / (axes + 1))))))
  given <- !is.null(cells)
  cells <- cells %||% if (axes > 0) max(1L, as.integer(floor((slots / bins)^(1 / axes)))) else 1L
  slot <- function(x, count) {
    if (count == 1) return(integer(length(x)))
    width <- (max(x) - min(x)) / count
    if (width == 0) return(integer(length(x)))
    pmin(as.integer(floor((x - min(x)) / width)), count - 1L)
  }
  side <- if (!is.null(rows)) as.integer(seq_len(n) > rows)
  repeat {
    key <- slot(alpha, bins)
    for (d in seq_len(axes)) key <- key * cells + slot(Z[, d], cells)
    if (!is.null(rows)) key <- 2L * key + side
    if (given || cells == 1 || length(unique(key)) <= 4000) break
    cells <- as.integer(ceiling(cells * 0.8))
  }
  group <- match(key, sort(unique(key)))
  members <- order(group)
  size <- tabulate(group)
  start <- c(0L, cumsum(size))[seq_along(size)]
  G <- length(size)
  top <- as.vector(tapply(alpha, group, max))
  low <- high <- matrix(0, G, ncol(Z))
  for (d in seq_len(ncol(Z))) {
    low[, d] <- as.vector(tapply(Z[, d], group, min))
    high[, d] <- as.vector(tapply(Z[, d], group, max))
  }
  # The pairs of groups a <= b that hold a pair of nodes; of two sides, the
  # pairs of a row group a and a column group b.
  if (is.null(rows)) {
    a <- sequence(seq_len(G))
    b <- rep(seq_len(G), seq_len(G))
    pairs <- ifelse(a == b, size[a] * (size[a] - 1) / 2, as.double(size[a]) * size[b])
  } else {
    column <- side[members[start + 1]] == 1L
    a <- rep(which(!column), sum(column))
    b <- rep(which(column), each = sum(!column))
    pairs <- as.double(size[a]) * size[b]
  }
  a <- a[pairs > 0]
  b <- b[pairs > 0]
  pairs <- pairs[pairs > 0]
  bound <- top[a] + top[b]
  for (d in seq_len(ncol(Z))) {
    bound <- bound + pmax(low[a, d] * low[b, d], low[a, d] * high[b, d],
                          high[a, d] * low[b, d], high[a, d] * high[b, d])
  }
  chance <- stats::plogis(bound)
  list(n = n, alpha = alpha, Z = Z, members = members, start = start, size = size,
       a = a, b = b, pairs = pairs, chance = chance,
       every = chance > 0.5)
}

# The plan of a directed or two-mode fit's draws, over its joined nodes.
two_sided_plan <- function(fit) {
  at <- placed_parameters(fit)
  thinning_plan(at$alpha, at$Z, rows = fit$sizes[1])
}

# A network drawn from a two-sided plan as the entries (i, j) of the n1 x n2
# matrix with a tie, ordered by j and then i: the joined pairs (i, n1 + j),
# of which a directed network's self-entries (i, i) are dropped. The plan
# draws those as any other pair, independently of the others, so that the
# other entries keep their law without them.
two_sided_entries <- function(ties, rows, directed) {
  ties[, 2] <- ties[, 2] - as.integer(rows)
  if (directed) ties <- ties[ties[, 1] != ties[, 2], , drop = FALSE]
  ties
}

# One network drawn from the plan, as the pairs i < j with a tie (a
# two-column integer matrix, ordered by j and then i).
draw_thinned <- function(plan) {
  sparse <- which(!plan$every)
  counts <- stats::rbinom(length(sparse), plan$pairs[sparse], plan$chance[sparse])
  owner <- rep(sparse, counts)
  ends <- candidate_pairs(plan, owner)
  # A pair drawn twice for its pair of groups is drawn afresh, until the
  # pairs of each pair of groups are distinct: the set is then uniform
  # among the sets of its size, as nothing tells its pairs apart.
  # After the first pass only the pairs of groups that had a pair twice
  # are looked at again.
  key <- (ends[, 2] - 1) * plan$n + ends[, 1]
  active <- seq_along(key)
  repeat {
    again <- active[duplicated(key[active])]
    if (length(again) == 0) break
    redrawn <- candidate_pairs(plan, owner[again])
    ends[again, ] <- redrawn
    key[again] <- (redrawn[, 2] - 1) * plan$n + redrawn[, 1]
    active <- which(owner %in% owner[again])
  }
  kept <- stats::runif(length(owner)) <
    stats::plogis(plan_logits(plan, ends)) / plan$chance[owner]
  ends <- ends[kept, , drop = FALSE]
  every <- all_pairs(plan, which(plan$every))
  tie <- stats::runif(nrow(every)) <
    stats::plogis(plan_logits(plan, every))
  ties <- rbind(ends, every[tie, , drop = FALSE])
  ties <- ties[order(ties[, 2], ties[, 1]), , drop = FALSE]
  storage.mode(ties) <- "integer"
  ties
}

# The logits of the pairs (rows of `ends`), dimension by dimension, which
# takes less memory than rows of Z picked whole.
plan_logits <- function(plan, ends) {
  pair_logits(plan$Z, plan$alpha, ends[, 1], ends[, 2], by_dimension = TRUE)
}

# One pair of nodes drawn uniformly among the pairs of each pair of groups
# `owner`, as a matrix of its two nodes, the smaller first: a node of each
# group, or two different nodes of a group with itself.
candidate_pairs <- function(plan, owner) {
  a <- plan$a[owner]
  b <- plan$b[owner]
  same <- a == b
  first <- uniform_below(plan$size[a])
  second <- uniform_below(plan$size[b] - same)
  second <- second + (same & second >= first)
  i <- plan$members[plan$start[a] + first + 1]
  j <- plan$members[plan$start[b] + second + 1]
  cbind(pmin(i, j), pmax(i, j))
}

# A uniform whole number from 0 to m - 1 for each m, from uniforms of 52
# bits (runif() alone gives 32), so that no number is favoured even for
# groups of millions of nodes.
uniform_below <- function(m) {
  count <- length(m)
  fine <- (floor(stats::runif(count) * 2^26) + stats::runif(count)) / 2^26
  pmin(floor(fine * m), m - 1)
}

# Every pair of nodes of each pair of groups `which`, as a matrix of its two
# nodes, the smaller first.
all_pairs <- function(plan, which) {
  if (length(which) == 0) return(matrix(integer(0), 0, 2))
  a <- plan$a[which]
  b <- plan$b[which]
  rows <- plan$size[a]
  total <- rows * plan$size[b]
  at <- sequence(total) - 1L
  owner <- rep(seq_along(which), total)
  row <- at %% rows[owner]
  col <- at %/% rows[owner]
  keep <- a[owner] != b[owner] | row < col
  i <- plan$members[plan$start[a[owner]] + row + 1][keep]
  j <- plan$members[plan$start[b[owner]] + col + 1][keep]
  cbind(pmin(i, j), pmax(i, j))
}

# `nsim` networks drawn from the fit's parameters, as their ties: each from
# a seed of its own taken from the generator first, so that any of them can
# be drawn alone, on any worker, and come out the same. The seeds are
# taken from the generator as it stands.
thinned_seeds <- function(nsim) sample.int(.Machine$integer.max, nsim)

draw_seeded <- function(plan, seed) {
  with_state(NULL, {
    set.seed(seed)
    draw_thinned(plan)
  })
}
