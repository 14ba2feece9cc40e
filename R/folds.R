# Folds of the observed pairs for cross-validation.

# The pairs i < j are numbered in column order of the upper triangle, the
# order of which(upper.tri(A)): pair (i, j) is number (j - 1)(j - 2)/2 + i.
# The folds are kept as the fold of every number, 0 for the pairs
# unobserved in A, one byte each, so that no list of all the pairs is ever
# made; the numbers pass 2^31 from n = 65,537 on, so they are doubles.
pair_number <- function(i, j) (j - 1) * (j - 2) / 2 + i

pair_nodes <- function(number) {
  # j - 1 from the root of 8 number + 1, corrected where the root rounds.
  m <- ceiling((sqrt(8 * number + 1) - 1) / 2)
  m <- m + (m * (m + 1) / 2 < number) - (m * (m - 1) / 2 >= number)
  list(i = as.integer(number - m * (m - 1) / 2), j = as.integer(m + 1))
}

# Fold numbers as they are stored: bytes up to 255 folds, integers past it.
fold_codes <- function(f, folds) if (folds <= 255) as.raw(f) else as.integer(f)

# Folds 1 to `folds` dealt in turn over the ties and then the non-ties, and
# shuffled within each, so both are spread as evenly as they can be, with
# every node left a tie and a non-tie in every fold's training pairs (see
# deal_ties() and keep_non_ties()): pairs that must stay in every training
# set are in no fold, like the unobserved pairs (0). The non-ties are found
# a block of numbers at a time, between the ties and the unobserved pairs,
# so that the only vectors as long as the non-ties are their folds (bytes)
# and the shuffle.
draw_folds <- function(n, ties, unobserved, folds, block = 2^20) {
  tied <- pair_number(ties[, 1], ties[, 2])
  dealt <- deal_ties(n, ties, folds)
  taken <- sort(c(tied, pair_number(unobserved[, 1], unobserved[, 2])))
  fold <- deal_others(n * (n - 1) / 2, taken, dealt$dealt, folds, block)
  fold <- keep_non_ties(fold, n, folds)
  fold[tied] <- fold_codes(dealt$label, folds)
  fold
}

# The folds of the `total` numbers with those in `taken` (sorted) at 0 and
# the others, the non-ties, dealt in turn from the fold after the one the
# ties' dealing (`dealt` of them) ended at, and shuffled.
deal_others <- function(total, taken, dealt, folds, block) {
  fold <- fold_codes(integer(total), folds)
  others <- total - length(taken)
  turn <- seq.int(dealt, length.out = folds) %% folds + 1L
  dealt <- rep_len(fold_codes(turn, folds), others)
  dealt <- dealt[sample.int(others)]
  used <- 0
  for (first in seq(1, total, by = block)) {
    last <- min(total, first + block - 1)
    at <- seq(first, last)
    inside <- seq_len(findInterval(last, taken))
    inside <- inside[inside > findInterval(first - 1, taken)]
    if (length(inside) > 0) at <- at[-(taken[inside] - first + 1)]
    fold[at] <- dealt[used + seq_along(at)]
    used <- used + length(at)
  }
  fold
}

# The folds of a directed or two-mode network's observed entries, drawn as
# draw_folds() draws those of the pairs i < j. The entries of its n1 x n2
# matrix are numbered in column order, (j - 1) n1 + i, as R numbers them;
# the unobserved ones and a directed network's diagonal are in no fold. The
# ties are dealt as the ties of the joined problem, between row node i and
# column node n1 + j, so that every row and every column node (a directed
# network's node as a sender and as a receiver) keeps a tie in every fold's
# fit where it can, and each keeps a non-tie as well (keep_entry_non_ties()).
draw_entry_folds <- function(network, folds, block = 2^20) {
  n1 <- network$sizes[1]
  tied <- pair_key(network$ties, as.double(n1))
  dealt <- deal_ties(sum(network$sizes), cbind(network$ties[, 1], network$ties[, 2] + n1), folds)
  fold <- deal_others(prod(network$sizes), sort(c(tied, outside_folds(network))),
                      dealt$dealt, folds, block)
  fold <- keep_entry_non_ties(fold, network$sizes, folds, block)
  fold[tied] <- fold_codes(dealt$label, folds)
  fold
}

# The folds of the network's observed pairs: of the pairs i < j of an
# undirected network, of the entries of A of a directed or two-mode one.
network_folds <- function(network, folds) {
  if (network$kind == "undirected") {
    return(draw_folds(nrow(network$A), network$ties, network$unobserved, folds))
  }
  draw_entry_folds(network, folds)
}

# The numbers that are in no fold whatever the draw: the unobserved pairs
# and a directed network's self-pairs.
outside_folds <- function(network) {
  if (network$kind == "undirected") {
    return(pair_number(network$unobserved[, 1], network$unobserved[, 2]))
  }
  n1 <- as.double(network$sizes[1])
  c(pair_key(network$unobserved, n1),
    if (network$kind == "directed") seq_len(n1) * (n1 + 1) - n1)
}

# The pairs of the numbers, a list of i and j: i < j of an undirected
# network, entries (i, j) of A of a directed or two-mode one.
fold_pairs <- function(network, numbers) {
  if (network$kind == "undirected") return(pair_nodes(numbers))
  pairs <- key_pairs(numbers, network$sizes[1])
  list(i = pairs[, 1], j = pairs[, 2])
}

# The number of observed pairs of a network record: pairs i < j, or entries
# of A (off the diagonal of a directed one).
network_pairs <- function(network) {
  sizes <- as.double(network$sizes)
  total <- switch(network$kind, undirected = sizes[1] * (sizes[1] - 1) / 2,
                  directed = sizes[1] * (sizes[1] - 1), two_mode = sizes[1] * sizes[2])
  total - nrow(network$unobserved)
}

# The folds of the ties, `label`, 0 for a tie that stays in every training
# set, and the number of ties dealt to folds before any was kept, `dealt`. A
# node whose ties all fell in one fold would have none left in that fold's
# fit, and its degree parameter would run off there: the held-out scores
# would then measure how far it ran, not the model. So the ties of a node
# with a single tie are in no fold, and a node whose ties were all dealt to
# one fold swaps one of them with a tie of another fold, where that leaves
# the four nodes at the two ties' ends with ties in two folds or more (the
# folds keep their numbers of ties); where no such swap is found, the tie
# stays in every training set instead.
deal_ties <- function(n, ties, folds, tries = 20) {
  m <- nrow(ties)
  degree <- tabulate(c(ties), n)
  label <- integer(m)
  scored <- which(degree[ties[, 1]] > 1 & degree[ties[, 2]] > 1)
  label[scored] <- shuffle(rep_len(seq_len(folds), length(scored)))
  mine <- split(c(seq_len(m), seq_len(m)), factor(c(ties), levels = seq_len(n)))
  placed <- function(v) {
    f <- label[mine[[v]]]
    length(f) == 0 || any(f == 0) || any(f != f[1])
  }
  for (v in seq_len(n)) {
    if (placed(v)) next
    own <- mine[[v]]
    others <- scored[label[scored] != label[own[1]]]
    done <- FALSE
    for (t in seq_len(if (length(others) > 0) tries else 0)) {
      a <- own[sample.int(length(own), 1)]
      b <- others[sample.int(length(others), 1)]
      label[c(a, b)] <- label[c(b, a)]
      if (all(vapply(c(ties[a, ], ties[b, ]), placed, TRUE))) {
        done <- TRUE
        break
      }
      label[c(a, b)] <- label[c(b, a)]
    }
    if (!done) label[own[1]] <- 0L
  }
  list(label = label, dealt = length(scored))
}

# The number of pairs in each fold, counted a block at a time.
fold_sizes <- function(fold, folds, block = 2^20) {
  sizes <- integer(folds)
  for (first in seq(1, length(fold), by = block)) {
    f <- as.integer(fold[seq(first, min(length(fold), first + block - 1))])
    sizes <- sizes + tabulate(f, folds)
  }
  sizes
}

# The folds of the pairs with a node's non-ties all in one fold: one of them,
# drawn at random, is put in no fold, so that every fold's fit keeps a
# non-tie of that node and its degree parameter cannot run off upwards.
# `fold` holds the non-ties' folds only (0 at the ties); the lowest and the
# highest fold of each node's pairs are found column by column of the upper
# triangle.
keep_non_ties <- function(fold, n, folds) {
  lowest <- rep(folds + 1L, n)
  highest <- integer(n)
  # The columns' small temporaries would pile up to several times the
  # folds before R collects them; a minor collection frees them cheaply.
  seen <- 0
  for (j in seq_len(n)[-1]) {
    seen <- seen + j
    if (seen > 2^19) {
      release_young()
      seen <- 0
    }
    rows <- seq_len(j - 1L)
    f <- as.integer(fold[pair_number(1, j) + rows - 1])
    highest[rows] <- pmax(highest[rows], f)
    highest[j] <- max(highest[j], f)
    # 0 marks a pair in no fold.
    f[f == 0L] <- folds + 1L
    lowest[rows] <- pmin(lowest[rows], f)
    lowest[j] <- min(lowest[j], f)
  }
  # A node whose non-tie with an earlier one was kept has one in every fit.
  kept <- logical(n)
  for (v in which(lowest == highest & lowest <= folds)) {
    if (kept[v]) next
    others <- seq_len(n)[-v]
    numbers <- ifelse(others < v, pair_number(others, v), pair_number(v, others))
    held <- which(as.integer(fold[numbers]) > 0)
    pick <- held[sample.int(length(held), 1)]
    fold[numbers[pick]] <- fold_codes(0L, folds)
    kept[c(v, others[pick])] <- TRUE
  }
  fold
}

# keep_non_ties() for the entries of a directed or two-mode network: a row
# or column node whose non-ties were all dealt to one fold keeps one of
# them, drawn at random, in every fit. The lowest and the highest fold of
# each node's entries are found a block of columns at a time; nodes are
# numbered as in the joined problem, the column nodes after the rows.
keep_entry_non_ties <- function(fold, sizes, folds, block = 2^20) {
  n1 <- sizes[1]
  n2 <- sizes[2]
  lowest <- rep(folds + 1L, n1 + n2)
  highest <- integer(n1 + n2)
  rows <- seq_len(n1)
  width <- max(1L, as.integer(block %/% n1))
  # The largest entry of each row of a matrix.
  row_max <- function(M) M[cbind(seq_len(nrow(M)), max.col(M, "first"))]
  for (first in seq(1L, n2, by = width)) {
    cols <- first:min(n2, first + width - 1L)
    f <- matrix(as.integer(fold[(first - 1) * as.double(n1) + seq_len(n1 * length(cols))]), n1)
    highest[rows] <- pmax(highest[rows], row_max(f))
    highest[n1 + cols] <- row_max(t(f))
    # 0 marks an entry in no fold.
    f[f == 0L] <- folds + 1L
    lowest[rows] <- pmin(lowest[rows], -row_max(-f))
    lowest[n1 + cols] <- -row_max(-t(f))
  }
  # A node whose non-tie with a node handled before was kept has one in
  # every fit.
  kept <- logical(n1 + n2)
  for (v in which(lowest == highest & lowest <= folds)) {
    if (kept[v]) next
    numbers <- if (v <= n1) (seq_len(n2) - 1) * as.double(n1) + v else
      (v - n1 - 1) * as.double(n1) + rows
    held <- which(as.integer(fold[numbers]) > 0)
    pick <- held[sample.int(length(held), 1)]
    fold[numbers[pick]] <- fold_codes(0L, folds)
    kept[c(v, if (v <= n1) n1 + pick else pick)] <- TRUE
  }
  fold
}

shuffle <- function(x) x[sample.int(length(x))]

# The numbers of the pairs in fold f, found a block at a time.
fold_members <- function(fold, f, block = 2^20) {
  code <- fold_codes(f, if (is.raw(fold)) 1 else 256)
  found <- lapply(seq(1, length(fold), by = block), function(first) {
    which(fold[seq(first, min(length(fold), first + block - 1))] == code) + (first - 1)
  })
  unlist(found)
}

# The network with the pairs `hidden` (a list of i and j, of observed
# pairs; entries of A of a directed or two-mode network) unobserved as well,
# its own copy of the matrix. The pairs are keyed by their linear index in
# A, whatever its kind.
fold_network <- function(network, hidden) {
  if (length(hidden$i) == 0) return(network)
  n <- nrow(network$A)
  i <- hidden$i
  j <- hidden$j
  A <- network$A
  A[cbind(i, j)] <- 0
  if (network$kind == "undirected") A[cbind(j, i)] <- 0
  unobserved <- rbind(network$unobserved, cbind(i = i, j = j))
  unobserved <- unobserved[order(pair_key(unobserved, n)), , drop = FALSE]
  storage.mode(unobserved) <- "integer"
  ties <- network$ties[!(pair_key(network$ties, n) %in% pair_key(cbind(i, j), n)), , drop = FALSE]
  new_network(A, ties, unobserved, network$names, network$kind)
}
