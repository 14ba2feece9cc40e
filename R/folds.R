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
  total <- n * (n - 1) / 2
  fold <- fold_codes(integer(total), folds)
  tied <- pair_number(ties[, 1], ties[, 2])
  dealt <- deal_ties(n, ties, folds)
  labels <- dealt$label
  taken <- sort(c(tied, pair_number(unobserved[, 1], unobserved[, 2])))
  others <- total - length(taken)
  # The dealing goes on from the fold after the ties' last one.
  turn <- seq.int(dealt$dealt, length.out = folds) %% folds + 1L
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
  rm(dealt)
  fold <- keep_non_ties(fold, n, folds)
  fold[tied] <- fold_codes(labels, folds)
  fold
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
# pairs) unobserved as well, its own copy of the matrix.
fold_network <- function(network, hidden) {
  if (length(hidden$i) == 0) return(network)
  n <- nrow(network$A)
  i <- hidden$i
  j <- hidden$j
  A <- network$A
  A[cbind(i, j)] <- 0
  A[cbind(j, i)] <- 0
  unobserved <- rbind(network$unobserved, cbind(i = i, j = j))
  unobserved <- unobserved[order(pair_key(unobserved, n)), , drop = FALSE]
  storage.mode(unobserved) <- "integer"
  ties <- network$ties[!(pair_key(network$ties, n) %in% pair_key(cbind(i, j), n)), , drop = FALSE]
  new_network(A, ties, unobserved, network$names, network$kind)
}
