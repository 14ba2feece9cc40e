# Networks drawn from the undirected latent space model, in O(ties)
# expected time and memory, for benchmarks from 10^3 to 10^6 nodes:
#   logit P(i ~ j) = alpha_i + alpha_j + z_i . z_j,
#   z_i ~ N(0, sd^2 I_2), alpha_i ~ N(mu, 0.5^2),
# with mu chosen so that the mean degree is about `degree`.
#
# The draw is exact in law, without touching all n^2 pairs: the nodes are
# grouped by a grid cell of their position and a bin of their alpha; for
# each pair of groups, the largest logit any of its pairs can have bounds
# their probabilities by pbar. A group pair whose bound is above 0.3 is
# drawn pair by pair; for the others, the number of candidates is
# Binomial(pairs, pbar), the candidates a uniform subset of that size, each
# kept with probability p_ij / pbar. The expected work is the ties times
# the slack of the bounds.
#
# Held out for testing: 5% of the ties, chosen at random, and `controls`
# non-tie pairs per held-out tie, uniform over the non-tie pairs. They are
# unobserved in the fit; the held-out AUC is over them, and the truth's
# AUC (from the true logits) on the same pairs is its reference.
#
# Usage (from the package's root):
#   source("bench/generate.R"); net <- bench_network(1e5, seed = 1)
# returns list(n, ties (training ties, i < j), heldout = data.frame(i, j, y),
# Z, alpha, mu, truth_auc, candidates (the pairs whose probability was
# computed)), cached as build/bench-data/net-<n>-<seed>.rds.

bench_cache <- function() {
  dir <- file.path("build", "bench-data")
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  dir
}

bench_network <- function(n, seed = 1, refresh = FALSE, cache = bench_cache()) {
  n <- as.integer(n)
  file <- file.path(cache, sprintf("net-%d-%d.rds", n, seed))
  if (!refresh && file.exists(file)) return(readRDS(file))
  net <- generate_network(n, seed)
  saveRDS(net, file)
  net
}

generate_network <- function(n, seed = 1, degree = 20, sd = 1, alpha_sd = 0.5,
                             heldout = 0.05, controls = 20) {
  set.seed(seed)
  Z <- matrix(rnorm(n * 2, sd = sd), n, 2)
  e <- rnorm(n, sd = alpha_sd)
  mu <- degree_shift(n, Z, e, degree)
  alpha <- mu + e
  ties <- draw_ties(Z, alpha)
  candidates <- attr(ties, "candidates")
  # Held-out ties, and non-tie pairs drawn uniformly: uniform pairs i < j,
  # those that are ties or repeats dropped and drawn again.
  out <- sample.int(nrow(ties), round(heldout * nrow(ties)))
  want <- controls * length(out)
  tie_key <- pair_key(ties[, 1], ties[, 2], n)
  keys <- numeric(0)
  while (length(keys) < want) {
    more <- ceiling((want - length(keys)) * 1.05) + 10
    i <- sample.int(n, more, replace = TRUE)
    j <- sample.int(n, more, replace = TRUE)
    ok <- i != j
    key <- pair_key(pmin(i, j)[ok], pmax(i, j)[ok], n)
    key <- key[!(key %in% tie_key)]
    keys <- unique(c(keys, key))
  }
  keys <- keys[seq_len(want)]
  non <- key_pair(keys, n)
  held <- data.frame(i = c(ties[out, 1], non[, 1]), j = c(ties[out, 2], non[, 2]),
                     y = rep(c(1L, 0L), c(length(out), want)))
  ties <- ties[-out, , drop = FALSE]
  ties <- ties[order(ties[, 2], ties[, 1]), , drop = FALSE]
  truth <- alpha[held$i] + alpha[held$j] + rowSums(Z[held$i, , drop = FALSE] * Z[held$j, , drop = FALSE])
  list(n = n, ties = ties, heldout = held, Z = Z, alpha = alpha, mu = mu,
       truth_auc = auc(truth, held$y), seed = seed, candidates = candidates)
}

pair_key <- function(i, j, n) (as.double(i) - 1) * n + (j - 1)
key_pair <- function(key, n) {
  cbind(as.integer(key %/% n) + 1L, as.integer(key %% n) + 1L)
}

# The area under the ROC curve of scores for 0/1 labels y (ties ranked by
# their mid-ranks).
auc <- function(score, y) {
  r <- rank(score)
  n1 <- as.double(sum(y == 1))
  n0 <- as.double(sum(y == 0))
  (sum(r[y == 1]) - n1 * (n1 + 1) / 2) / (n1 * n0)
}

# The shift mu of every alpha for which the expected mean degree is
# `degree`, estimated on a fixed sample of 10^6 random pairs.
degree_shift <- function(n, Z, e, degree, pairs = 1e6) {
  i <- sample.int(n, pairs, replace = TRUE)
  j <- sample.int(n, pairs, replace = TRUE)
  ok <- i != j
  i <- i[ok]
  j <- j[ok]
  eta <- e[i] + e[j] + rowSums(Z[i, ] * Z[j, ])
  mean_degree <- function(mu) (n - 1) * mean(plogis(2 * mu + eta))
  uniroot(function(mu) log(mean_degree(mu)) - log(degree), c(-30, 10), tol = 1e-8)$root
}

# The ties (i < j, a two-column integer matrix) of a network drawn from
# the model with positions Z (n x 2) and degrees alpha.
draw_ties <- function(Z, alpha, cells = 14, bins = 12, batch = 4e6) {
  n <- length(alpha)
  # Groups: a grid cell of the positions (equal widths over their range)
  # crossed with a bin of alpha (equal widths between its 0.5% and 99.5%
  # quantiles, open at both ends).
  cell <- function(x, m) pmin(m, floor((x - min(x)) / (diff(range(x)) / m)) + 1)
  q <- quantile(alpha, c(0.005, 0.995))
  abin <- findInterval(alpha, seq(q[1], q[2], length.out = bins - 1)) + 1
  group <- (cell(Z[, 1], cells) - 1) * cells * bins + (cell(Z[, 2], cells) - 1) * bins + abin
  group <- match(group, sort(unique(group)))
  order <- order(group)
  size <- tabulate(group)
  start <- c(0, cumsum(size))[seq_along(size)]
  G <- length(size)
  # Each group's bounds: its largest alpha, its members' box.
  amax <- as.vector(tapply(alpha, group, max))
  lo1 <- as.vector(tapply(Z[, 1], group, min)); hi1 <- as.vector(tapply(Z[, 1], group, max))
  lo2 <- as.vector(tapply(Z[, 2], group, min)); hi2 <- as.vector(tapply(Z[, 2], group, max))
  gp <- which(upper.tri(diag(G), diag = TRUE), arr.ind = TRUE)
  a <- gp[, 1]; b <- gp[, 2]
  prodmax <- function(l1, h1, l2, h2) pmax(l1 * l2, l1 * h2, h1 * l2, h1 * h2)
  bound <- amax[a] + amax[b] + prodmax(lo1[a], hi1[a], lo1[b], hi1[b]) +
    prodmax(lo2[a], hi2[a], lo2[b], hi2[b])
  pbar <- plogis(bound)
  pairs <- ifelse(a == b, size[a] * (size[a] - 1) / 2, as.double(size[a]) * size[b])
  keep <- pairs > 0
  a <- a[keep]; b <- b[keep]; pbar <- pbar[keep]; pairs <- pairs[keep]
  logit <- function(u, v) alpha[u] + alpha[v] + Z[u, 1] * Z[v, 1] + Z[u, 2] * Z[v, 2]
  # Position pos (from 0) among a group pair's pairs, as the members' ranks
  # (from 0): row-major for two groups, the pairs u < v for one.
  members <- function(pos, a, b) {
    same <- a == b
    v <- ifelse(same, floor((1 + sqrt(1 + 8 * pos)) / 2), pos %% size[b])
    if (any(same)) {
      # Guard the square root's rounding.
      v <- v - (same & v * (v - 1) / 2 > pos)
      v <- v + (same & (v + 1) * v / 2 <= pos)
    }
    u <- ifelse(same, pos - v * (v - 1) / 2, pos %/% size[b])
    cbind(order[start[a] + u + 1], order[start[b] + v + 1])
  }
  out <- list()
  # Group pairs with a high bound: every pair drawn.
  full <- which(pbar > 0.3)
  if (length(full)) {
    count <- pairs[full]
    for (chunk in split(seq_along(full), ceiling(cumsum(count) / batch))) {
      f <- full[chunk]
      pos <- sequence(pairs[f]) - 1
      uv <- members(pos, rep(a[f], pairs[f]), rep(b[f], pairs[f]))
      hit <- runif(nrow(uv)) < plogis(logit(uv[, 1], uv[, 2]))
      out[[length(out) + 1]] <- uv[hit, , drop = FALSE]
    }
  }
  # The others: Binomial candidates, a uniform subset of the pairs, thinned.
  thin <- which(pbar <= 0.3)
  m <- rbinom(length(thin), pairs[thin], pbar[thin])
  use <- m > 0
  thin <- thin[use]; m <- m[use]
  for (chunk in split(seq_along(thin), ceiling(cumsum(m) / batch))) {
    f <- thin[chunk]
    k <- m[chunk]
    id <- rep(seq_along(f), k)
    pos <- floor(runif(length(id)) * pairs[f][id])
    # Distinct positions within each group pair: repeats drawn again.
    repeat {
      o <- order(id, pos)
      dup <- logical(length(id))
      dup[o[-1]] <- diff(id[o]) == 0 & diff(pos[o]) == 0
      if (!any(dup)) break
      pos[dup] <- floor(runif(sum(dup)) * pairs[f][id[dup]])
    }
    uv <- members(pos, a[f][id], b[f][id])
    p <- plogis(logit(uv[, 1], uv[, 2]))
    hit <- runif(length(p)) * pbar[f][id] < p
    out[[length(out) + 1]] <- uv[hit, , drop = FALSE]
  }
  ties <- do.call(rbind, out)
  ties <- cbind(pmin(ties[, 1], ties[, 2]), pmax(ties[, 1], ties[, 2]))
  storage.mode(ties) <- "integer"
  attr(ties, "candidates") <- sum(pairs[full]) + sum(m)
  ties
}
