# Networks as their pairs alone, for fits that never make an n x n matrix:
# the sampled likelihood's network record is made from every accepted form
# in time and memory of the order of its entries, with the checks of the
# dense conversion (network.R), and pairs the user marks unobserved are
# added to a record of either kind.

# The sparse network record of `A`: list(n, ties, unobserved, names), the
# pairs i < j as two-column integer matrices ordered by j and then i, the
# same as as_adjacency() finds. `unobserved` adds pairs of nodes that were
# not observed (see unobserved_pairs()). The sampled likelihood fits 0/1
# ties only: entries between 0 and 1 are refused. A directed or two-mode
# network is the undirected problem of its row and column nodes
# (joined_pairs()).
as_sparse_network <- function(A, kind = "undirected", unobserved = NULL, by = NULL) {
  if (kind != "undirected") {
    return(joined_pairs(hide_network_pairs(two_sided_adjacency(A, kind, sparse = TRUE),
                                           unobserved, by)))
  }
  n <- network_size(A)
  found <- sparse_pairs(A)
  if (!is.null(unobserved)) {
    given <- unobserved_pairs(unobserved, found$names, n, by)
    found[c("ties", "unobserved")] <- hide_pairs(found$ties, found$unobserved, given, n)
  }
  check_values(found$lowest, found$highest, found$unobserved, n, found$names)
  # A matrix stored by half has the ties of both sides already.
  half <- if (identical(found$form, "matrix")) found$half
  if (!found$symmetric && is.null(half)) {
    stop_argument("`A` is a directed network (the two entries of some pairs differ), which ",
                  "the sampled likelihood fits as undirected only where they agree: make it ",
                  "undirected first (for a matrix, `(A + t(A)) > 0`), fit it as directed ",
                  "(`directed = TRUE`) or fit it with `likelihood = \"dense\"`")
  }
  if (found$fractional) refuse_fractional()
  if (found$self_pairs) inform_self_pairs(found$form)
  if (!is.null(half)) inform_half(half)
  list(n = n, ties = found$ties, unobserved = found$unobserved, names = found$names)
}

# A directed or two-mode record as the sparse record of the undirected
# problem it is fitted as (joined_network()): its row nodes 1 to n1 and its
# column nodes n1 + 1 to n1 + n2, each pair of a row node and a column node
# a pair i < j, and a directed network's self-pairs (i, n + i) unobserved.
# Nodes pair with the other side's only (`sides`, their numbers); the
# record itself is kept for the fit's result.
joined_pairs <- function(record) {
  sizes <- record$sizes
  shifted <- function(pairs) cbind(i = pairs[, 1], j = pairs[, 2] + as.integer(sizes[1]))
  unobserved <- shifted(record$unobserved)
  if (record$kind == "directed") {
    rows <- seq_len(sizes[1])
    unobserved <- rbind(unobserved, cbind(i = rows, j = rows + as.integer(sizes[1])))
  }
  storage.mode(unobserved) <- "integer"
  list(n = sum(sizes), ties = shifted(record$ties), unobserved = unobserved, names = NULL,
       sides = as.integer(sizes), kind = record$kind, record = record)
}

# The pairs of each form, as entry_pairs() finds them, with the node names
# and the form's name for the messages. A new form is one method.
sparse_pairs <- function(A) UseMethod("sparse_pairs")

#' @exportS3Method
sparse_pairs.default <- function(A) stop_form(A)

# A dense matrix is scanned in blocks, as the dense conversion scans it.
#' @exportS3Method
sparse_pairs.matrix <- function(A) {
  n <- nrow(A)
  names <- one_mode_names(A)
  self <- A[seq.int(1, as.double(n)^2, by = n + 1)]
  found <- scan_blocks(A)
  c(found, list(self_pairs = any(!is.na(self) & self != 0), names = names, form = "matrix"))
}

#' @exportS3Method
sparse_pairs.table <- function(A) sparse_pairs(table_matrix(A))

# A matrix of the Matrix package, dense ones too, by its stored entries.
#' @exportS3Method
sparse_pairs.Matrix <- function(A) {
  names <- one_mode_names(A)
  entries <- sparse_entries(A)
  found <- entry_pairs(nrow(A), entries$i, entries$j, entries$x)
  c(found[!names(found) %in% c("i", "j", "x")], list(names = names, form = "matrix"))
}

#' @exportS3Method
sparse_pairs.igraph <- function(A) {
  edges <- igraph::as_edgelist(A, names = FALSE)
  inform_weighted(A)
  graph_pairs(igraph::vcount(A), edges[, 1], edges[, 2], rep(1, nrow(edges)),
              igraph::is_directed(A), graph_names(A), "graph")
}

#' @exportS3Method
sparse_pairs.network <- function(A) {
  inform_values(A)
  edges <- network_edges(A)
  graph_pairs(network::network.size(A), edges$from, edges$to, edges$x,
              network::is.directed(A), network_names(A), "network object")
}

#' @exportS3Method
sparse_pairs.data.frame <- function(A) {
  edges <- edge_list_nodes(A)
  values <- edge_list_values(A)
  graph_pairs(length(edges$nodes), edges$from, edges$to, values$x, FALSE,
              node_labels(edges$nodes), "edge list", values$repeated)
}

graph_pairs <- function(n, from, to, x, directed, names, form, repeated = repeated_edges) {
  entries <- graph_entries(n, from, to, x, directed, repeated)
  found <- entry_pairs(n, entries$i, entries$j, entries$x)
  c(found[!names(found) %in% c("i", "j", "x")], list(names = names, form = form))
}

# The pairs of `unobserved`, a two-column matrix or data frame of nodes
# given by number or by name (check_node_pairs()), each pair as i < j.
# Pairs given twice, in either order, are one pair.
unobserved_pairs <- function(unobserved, names, n, by = NULL) {
  pairs <- check_node_pairs(unobserved, names, n, "unobserved", by)
  cbind(i = pmin(pairs[, 1], pairs[, 2]), j = pmax(pairs[, 1], pairs[, 2]))
}

# The ties and unobserved pairs once the pairs `given` are unobserved too:
# a tie among them is a tie no longer. Pairs are keyed in a matrix of
# `rows` rows, so that both stay ordered by j and then i.
hide_pairs <- function(ties, unobserved, given, rows) {
  hidden <- pair_key(given, rows)
  list(ties = ties[!(pair_key(ties, rows) %in% hidden), , drop = FALSE],
       unobserved = key_pairs(sort(unique(c(pair_key(unobserved, rows), hidden))), rows))
}

# A dense network record (as_network()) with the pairs of `unobserved`
# unobserved too, their entries of the matrix 0, as NA entries of `A` would
# have made them. The pairs of a directed network are its ordered pairs
# i -> j and those of a two-mode one its entries (row node, column node).
hide_network_pairs <- function(network, unobserved, by = NULL) {
  if (is.null(unobserved)) return(network)
  rows <- network$sizes[1]
  given <- if (network$kind == "undirected") {
    unobserved_pairs(unobserved, network$names, rows, by)
  } else if (network$kind == "directed") {
    check_node_pairs(unobserved, network$names, rows, "unobserved", by)
  } else {
    check_node_pairs(unobserved, network$names, network$sizes, "unobserved", by)
  }
  storage.mode(given) <- "integer"
  pairs <- hide_pairs(network$ties, network$unobserved, given, rows)
  if (network$kind == "undirected") {
    check_values(0, 0, pairs$unobserved, rows, network$names)
    if (!is.null(network$A)) network$A[pair_index(rows, given)] <- 0
  } else {
    check_two_sided_pairs(pairs$unobserved, network$sizes, network$kind)
    if (!is.null(network$A)) network$A[given] <- 0
  }
  network$ties <- pairs$ties
  network$unobserved <- pairs$unobserved
  network
}
