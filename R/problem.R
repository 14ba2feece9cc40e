# The dense problem behind the dense oracle (oracle.R): the routine's private matrix, its hidden entries
# and the objective's terms. It is an environment, so that the hidden entries
# can be set in place between rounds: the n x n matrix is never copied.
#
# The problem holds
#   A:          the matrix handed to the routine;
#   n:          the number of nodes;
#   unobserved: the unobserved pairs i < j;
#   isolated:   the nodes without an observed tie;
#   terms:      the objective's terms besides the log-likelihood (objective.R);
#   hidden:     the entries of A that hold fitted probabilities (objective.R);
#   shift:      what the terms add to A's entries off the diagonal, once
#               shift_matrix() has added it;
#   blocks:     a directed or two-mode network's row nodes and column nodes,
#               the sets whose pairs are all hidden (none for an undirected
#               network);
#   held:       whether the hidden pairs hold the shift alone (hold_hidden());
#   squares:    the matrices of the shift that held_share() hands the
#               routine, by block size.

# Takes the network's matrix over: the caller drops network$A afterwards, so
# that the problem holds the only reference to it.
lsm_problem <- function(network, terms) {
  problem <- new.env(parent = baseenv())
  if (identical(network$kind %||% "undirected", "undirected")) {
    problem$A <- network$A
    problem$unobserved <- network$unobserved
    ties <- network$ties
    problem$blocks <- list()
  } else {
    joined <- joined_network(network)
    problem$A <- joined$A
    problem$unobserved <- joined$unobserved
    ties <- joined$ties
    problem$blocks <- joined$blocks
  }
  problem$n <- nrow(problem$A)
  problem$isolated <- isolated_nodes(problem$n, ties)
  problem$terms <- terms
  problem$hidden <- hidden_entries(problem$n, problem$unobserved, problem$terms)
  problem$hidden$block_offset <- matrix_shift(terms, problem$n)$off
  problem$shift <- 0
  problem$held <- FALSE
  problem$squares <- list()
  problem
}

# A directed or two-mode network as the undirected problem it is: the
# n1 x n2 matrix B becomes the (n1 + n2)-square M = [0 B; B' 0], whose
# first n1 nodes are B's rows (a directed network's senders) and the last
# n2 its columns (the receivers), so that the undirected model's logit of
# the pair (i, n1 + j) is the logit of B[i, j]. The pairs within the rows
# and within the columns are no pairs of the network: they are hidden as
# `blocks`, the index sets whose pairs are all unobserved, and never listed
# pair by pair. The unobserved entries of B are unobserved pairs of M, and so
# are a directed network's self-pairs (i, n + i).
joined_network <- function(network) {
  sizes <- network$sizes
  blocks <- joined_blocks(network)
  rows <- blocks[[1]]
  cols <- blocks[[2]]
  N <- sum(sizes)
  A <- matrix(0, N, N)
  A[rows, cols] <- network$A
  A[cols, rows] <- t(network$A)
  shifted <- function(pairs) cbind(i = pairs[, 1], j = pairs[, 2] + as.integer(sizes[1]))
  unobserved <- shifted(network$unobserved)
  if (network$kind == "directed") unobserved <- rbind(unobserved, cbind(i = rows, j = cols))
  unobserved <- unobserved[order(unobserved[, 2], unobserved[, 1]), , drop = FALSE]
  storage.mode(unobserved) <- "integer"
  list(A = A, unobserved = unobserved, ties = shifted(network$ties), blocks = blocks)
}

# The nodes of the joined problem of a directed or two-mode network record,
# its row nodes and then its column nodes (none for an undirected one), and
# the number of nodes a fit places.
joined_blocks <- function(network) {
  if (identical(network$kind %||% "undirected", "undirected")) return(list())
  list(seq_len(network$sizes[1]), network$sizes[1] + seq_len(network$sizes[2]))
}

placed_size <- function(network) {
  if (identical(network$kind %||% "undirected", "undirected")) nrow(network$A) else
    sum(network$sizes)
}

# The mean of the observed entries of the problem's matrix, before the
# start sets its hidden ones.
problem_density <- function(problem) {
  observed_density(problem$A, nrow(problem$unobserved) + block_pairs(problem))
}

# The number of pairs that the problem's blocks hide.
block_pairs <- function(problem) {
  sum(vapply(problem$blocks, function(b) length(b) * (length(b) - 1) / 2, 0))
}


# Adds the terms' shift to the problem's matrix, in place and `width`
# columns at a time, so that no large n x n temporary is made; a small matrix
# (width NULL) in one step. The start is made from the matrix before it.
shift_matrix <- function(problem,
                         width = if (8 * problem$n^2 > release_threshold) block_width(problem$n)) {
  n <- problem$n
  shift <- matrix_shift(problem$terms, n)
  if (shift$off == 0 && shift$on == 0) return(invisible(problem))
  if (is.null(width)) {
    diagonal <- seq_len(n) * (n + 1) - n
    self <- problem$A[diagonal] + shift$on
    problem$A <- problem$A + shift$off
    set_entries(problem, diagonal, self)
    problem$shift <- shift$off
    return(invisible(problem))
  }
  for (first in seq(1L, n, by = width)) {
    columns <- first:min(n, first + width - 1L)
    diagonal <- cbind(columns, columns - first + 1L)
    block <- problem$A[, columns, drop = FALSE] + shift$off
    block[diagonal] <- problem$A[cbind(columns, columns)] + shift$on
    set_entries(problem, seq.int((first - 1) * n + 1, columns[length(columns)] * n), block)
    rm(block)
    release_young()
  }
  problem$shift <- shift$off
  invisible(problem)
}

# Sets entries of the problem's matrix in place.
set_entries <- function(problem, index, values) {
  problem$.index <- index
  problem$.values <- values
  on.exit(problem$.index <- problem$.values <- NULL)
  eval(quote(A[.index] <- .values), problem)
  invisible(problem)
}

# The hidden entries take their fitted probabilities at (Z, alpha), from the
# routine's P where it is given, else from `unobserved`, unobserved_fit() at
# (Z, alpha) (computed here if NULL), for the unobserved pairs; the blocks'
# entries too, whose share of the routine's value is returned (see
# block_terms()). With `held`, the unobserved pairs and the blocks keep the
# shift that hold_hidden() gave them, and only the diagonal is set.
set_hidden <- function(problem, Z, alpha, P = NULL, unobserved = NULL, held = FALSE) {
  hidden <- problem$hidden
  blocks <- NULL
  if (!held) {
    if (length(problem$blocks) > 0) {
      blocks <- block_terms(problem, Z, alpha, P, set = function(rows, cols, values) {
        set_block(problem, rows, cols, values)
      })
    }
    problem$held <- FALSE
  }
  index <- if (held) hidden$index[hidden$i == hidden$j] else hidden$index
  if (length(index) > 0) {
    values <- if (!is.null(P)) {
      P[index]
    } else {
      unobserved <- unobserved %||% unobserved_fit(problem, Z, alpha)
      # The entries are the diagonal's, if hidden, then each pair's twice.
      self <- if (length(hidden$index) > 2 * length(unobserved$p)) {
        routine_sigmoid(self_logits(Z, alpha))
      }
      if (held) self else c(self, unobserved$p, unobserved$p)
    }
    offset <- hidden$offset
    if (!is.null(offset)) values <- values + if (held) offset[hidden$i == hidden$j] else offset
    set_entries(problem, index, values)
  }
  invisible(blocks)
}

# The unobserved pairs' entries and the blocks' entries off the diagonal
# hold the terms' shift alone, as held_share() takes them; set once, until
# set_hidden() or the start sets them otherwise. The routine's matrix is
# then the shifted 0/1 matrix that it walks fastest, wherever the network
# is 0/1.
hold_hidden <- function(problem) {
  if (isTRUE(problem$held)) return(invisible(problem))
  shift <- problem$hidden$block_offset %||% 0
  for (b in problem$blocks) {
    diagonal <- (b - 1) * problem$n + b
    self <- problem$A[diagonal]
    set_block(problem, b, b, shift)
    set_entries(problem, diagonal, self)
  }
  hidden <- problem$hidden
  pairs <- hidden$i != hidden$j
  if (any(pairs)) set_entries(problem, hidden$index[pairs], shift)
  problem$held <- TRUE
  invisible(problem)
}

# Sets the entries A[rows, cols] of the problem's matrix in place.
set_block <- function(problem, rows, cols, values) {
  problem$.rows <- rows
  problem$.cols <- cols
  problem$.values <- values
  on.exit(problem$.rows <- problem$.cols <- problem$.values <- NULL)
  eval(quote(A[.rows, .cols] <- .values), problem)
  invisible(problem)
}

# The log-likelihood of the observed pairs i < j at (Z, alpha), from the
# problem's matrix less the terms' shift. Each pair's term is written as
#   -(a log(1 + e^-theta) + (1 - a) log(1 + e^theta))
#     = -((1 - a) max(theta, 0) + a max(-theta, 0) + log(1 + e^-|theta|)),
# three parts that are each at least 0 for a tie value a from 0 to 1, so
# that no rounding makes the total positive. The matrix is walked a block
# of columns at a time, each against the rows above its diagonal, so that
# no n x n temporary is made: blocks of about 2^19 entries (4 MB), whose
# temporaries are collected after each, so that the next reuses their memory
# (at n = 6000 twice as fast as collecting every 16 MB, or as larger blocks).
observed_loglik <- function(problem, Z, alpha, width = max(1L, as.integer(2^19 %/% problem$n))) {
  n <- problem$n
  pairs <- problem$unobserved
  if (is.unsorted(pairs[, 2])) pairs <- pairs[order(pairs[, 2]), , drop = FALSE]
  total <- 0
  # The pairs within a block are no pairs of the network.
  group <- if (length(problem$blocks) > 0) block_of(problem)
  for (first in seq.int(1L, n, by = width)) {
    columns <- first:min(n, first + width - 1L)
    last <- columns[length(columns)]
    theta <- block_logits(Z, alpha, rows = seq_len(last), cols = columns)
    a <- problem$A[seq_len(last), columns, drop = FALSE] - problem$shift
    a[a < 0] <- 0
    a[a > 1] <- 1
    positive <- pmax(theta, 0)
    term <- (1 - a) * positive + a * (positive - theta) + log1p(exp(-abs(theta)))
    # The entries i >= j and the unobserved pairs are not summed.
    j <- columns - first + 1L
    term[sequence(last - columns + 1L, from = (j - 1L) * last + columns)] <- 0
    if (!is.null(group)) {
      term[outer(group[seq_len(last)], group[columns], "==") & group[seq_len(last)] > 0] <- 0
    }
    ends <- findInterval(c(first - 1L, last), pairs[, 2])
    within <- ends[1] + seq_len(ends[2] - ends[1])
    if (length(within) > 0) {
      term[cbind(pairs[within, 1], pairs[within, 2] - first + 1L)] <- 0
    }
    total <- total + sum(term)
    rm(theta, a, positive, term)
    if (n > width) release_young()
  }
  -total
}
