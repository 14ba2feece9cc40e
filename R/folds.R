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
# shuffled within each, so both are spread as evenly as they can be. The
# non-ties are found a block of numbers at a time, between the ties and the
# unobserved pairs, so that the only vectors as long as the non-ties are
# their folds (bytes) and the shuffle.
draw_folds <- function(n, ties, unobserved, folds, block = 2^20) {
  total <- n * (n - 1) / 2
  fold <- fold_codes(integer(total), folds)
  tied <- pair_number(ties[, 1], ties[, 2])
  fold[tied] <- fold_codes(shuffle(rep_len(seq_len(folds), length(tied))), folds)
  taken <- sort(c(tied, pair_number(unobserved[, 1], unobserved[, 2])))
  others <- total - length(taken)
  # The dealing goes on from the fold after the ties' last one.
  turn <- seq.int(length(tied), length.out = folds) %% folds + 1L
  labels <- rep_len(fold_codes(turn, folds), others)
  labels <- labels[sample.int(others)]
  used <- 0
  for (first in seq(1, total, by = block)) {
    last <- min(total, first + block - 1)
    at <- seq(first, last)
    inside <- seq_len(findInterval(last, taken))
    inside <- inside[inside > findInterval(first - 1, taken)]
    if (length(inside) > 0) at <- at[-(taken[inside] - first + 1)]
    fold[at] <- labels[used + seq_along(at)]
    used <- used + length(at)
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

# lsm() refuses a node without any observed pair, so say which fold would
# make one, in terms of lsm_select()'s own arguments. A fold hides all of
# a node's pairs when the lowest and the highest fold among them are the
# same; both are found column by column of the upper triangle.
check_folds_leave_nodes <- function(network, fold, folds) {
  n <- nrow(network$A)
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
    # 0 marks an unobserved pair, which no fold holds.
    f[f == 0L] <- folds + 1L
    lowest[rows] <- pmin(lowest[rows], f)
    lowest[j] <- min(lowest[j], f)
  }
  bad <- which(lowest == highest)
  if (length(bad) == 0) return(invisible())
  pairs <- (n - 1) - tabulate(network$unobserved, n)
  bad <- bad[order(pairs[bad], bad)]
  node <- bad[1]
  label <- function(nodes) network$names[nodes] %||% as.character(nodes)
  others <- if (length(bad) > 1) {
    paste0(" (as would a fold for node", if (length(bad) > 2) "s", " ",
           paste(c(label(bad[-1][seq_len(min(5, length(bad) - 1))]),
                   if (length(bad) > 6) "..."), collapse = ", "), ")")
  }
  advice <- if (pairs[node] == 1) {
    paste("a node with one observed pair loses it to the fold that holds it, whatever",
          "`folds` is: drop the node, or observe more of its pairs")
  } else {
    paste("use more `folds` or another `seed`, so that its pairs are shared out over",
          "several folds, or drop the node, or observe more of its pairs")
  }
  stop_argument("fold ", lowest[node], " of ", folds, " would hide ",
                if (pairs[node] == 1) "the only observed pair" else
                  paste("all", pairs[node], "observed pairs"),
                " of node ", label(node), others, ", which leaves nothing to place it; ",
                advice)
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
