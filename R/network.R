# Networks in every accepted form made into one: a private dense double
# matrix (the caller may modify it in place) with an empty diagonal and zeros
# at the unobserved pairs, its values checked, and what the fit needs to
# know of it. Pairs come as two-column integer matrices (i, j) with i < j,
# ordered by j and then i.
#
# Each accepted form is a method of as_adjacency() and of network_size(); a
# new form is one method of each. Directed and two-mode networks have
# methods of their own, of two_sided_adjacency() and two_mode_sizes(), in
# two_sided.R.

# Returns list(A, symmetric, binary, unobserved, ties, names).
as_adjacency <- function(A) UseMethod("as_adjacency")

# The number of nodes (an integer), found without converting the network, after the
# checks of its form that need no scan of its entries.
network_size <- function(A) UseMethod("network_size")

#' @exportS3Method
as_adjacency.default <- function(A) stop_form(A)

#' @exportS3Method
network_size.default <- function(A) stop_form(A)

stop_form <- function(A) {
  stop_argument("`A` must be a numeric or logical matrix, a sparse matrix, ",
                "an igraph graph, a network object or a data frame of edges ",
                "(two columns of node ids, and perhaps a third of weights), not ",
                describe(A))
}

# The model places nodes against each other: one node alone has no pair.
check_nodes <- function(n, what) {
  if (n < 2) {
    stop_argument("`A`, ", what, ", must have at least two nodes, not ", n,
                  "; with fewer there is no pair of nodes to fit")
  }
  n
}

#' @exportS3Method
as_adjacency.matrix <- function(A) {
  check_square(A)
  matrix_adjacency(A, one_mode_names(A))
}

#' @exportS3Method
network_size.matrix <- function(A) nrow(check_square(A))

#' @exportS3Method
as_adjacency.Matrix <- function(A) {
  check_square(A)
  names <- one_mode_names(A)
  if (methods::is(A, "sparseMatrix")) return(sparse_adjacency(A, names))
  matrix_adjacency(methods::as(A, "matrix"), names, private = TRUE)
}

#' @exportS3Method
network_size.Matrix <- function(A) nrow(check_square(A))

# A table of two dimensions, as table() and as.table() make, is the matrix
# of its entries.
#' @exportS3Method
as_adjacency.table <- function(A) as_adjacency(table_matrix(A))

#' @exportS3Method
network_size.table <- function(A) network_size(table_matrix(A))

table_matrix <- function(A) {
  if (length(dim(A)) != 2 || !(is.numeric(A) || is.logical(A))) {
    stop_argument("`A` must be a table of two dimensions, its rows and its columns, with ",
                  "numeric entries, not a ", if (is.numeric(A) || is.logical(A))
                    paste0("table of ", length(dim(A)), " dimension",
                           if (length(dim(A)) != 1) "s") else paste(typeof(A), "table"))
  }
  unclass(A)
}

# The node names of a one-mode matrix: its row names, or its column names
# where it has none. Where it has both they must be the same, as its rows
# and its columns are the same nodes.
one_mode_names <- function(A) {
  rows <- rownames(A)
  cols <- colnames(A)
  if (!is.null(rows) && !is.null(cols)) {
    same <- (rows == cols) %in% TRUE | (is.na(rows) & is.na(cols))
    if (!all(same)) {
      at <- which(!same)[1]
      stop_argument("`A` has row and column names that differ, first at node ", at,
                    " (row ", value_text(rows[at]), ", column ", value_text(cols[at]), "); ",
                    "the rows and the columns of a one-mode network are the same nodes: ",
                    "give them the same names, drop one set (`colnames(A) <- NULL`), or ",
                    "give `two_mode = TRUE` for a two-mode network")
    }
  }
  unique_names(rows %||% cols, if (is.null(rows)) "column names" else "row names")
}

# Up to five nodes, by name where they have names.
node_text <- function(at, names) {
  label <- if (is.null(names)) at else paste0("\"", names[at], "\"")
  paste0(paste(label[seq_len(min(5, length(label)))], collapse = ", "),
         if (length(label) > 5) ", ...")
}

# Each node name must be its own: a name that several nodes share would
# stand for the first of them alone wherever a node is given by name.
unique_names <- function(names, what) {
  repeated <- unique(names[duplicated(names)])
  if (length(repeated) > 0) {
    stop_argument("`A` has repeated ", what, ": ", node_text(seq_along(repeated), repeated),
                  if (length(repeated) == 1) " names" else " each name", " more than one ",
                  "node; each node needs a name of its own: make them unique (as ",
                  "make.unique() does) or drop them")
  }
  names
}

#' @exportS3Method
as_adjacency.igraph <- function(A) {
  check_igraph(A)
  edges <- igraph::as_edgelist(A, names = FALSE)
  inform_weighted(A)
  graph_adjacency(igraph::vcount(A), edges[, 1], edges[, 2], rep(1, nrow(edges)),
                  igraph::is_directed(A), graph_names(A), repeated_edges, "graph")
}

graph_names <- function(A) unique_names(igraph::V(A)$name, "vertex names")

inform_weighted <- function(A) {
  if (igraph::is_weighted(A)) {
    inform_model("`A` is a weighted graph; the model is for 0/1 ties, so each ",
                 "pair joined by an edge is a tie, whatever its weight")
  }
}

repeated_edges <- paste("`A` has more than one edge between some pairs of nodes;",
                        "each pair joined by an edge is one tie")

#' @exportS3Method
network_size.igraph <- function(A) as.integer(igraph::vcount(check_igraph(A)))

#' @exportS3Method
as_adjacency.network <- function(A) {
  check_network_object(A)
  inform_values(A)
  edges <- network_edges(A)
  graph_adjacency(network::network.size(A), edges$from, edges$to, edges$x,
                  network::is.directed(A), network_names(A), repeated_edges,
                  "network object")
}

inform_values <- function(A) {
  values <- setdiff(network::list.edge.attributes(A), "na")
  if (length(values) > 0) {
    inform_model("`A` has edge values (", paste0("\"", values, "\"", collapse = ", "),
                 "); the model is for 0/1 ties, so each pair joined by an edge ",
                 "is a tie, whatever its value")
  }
}

# The edges (from, to) of a network object, each with the value 1, or NA
# where the edge is missing: missing edges are unobserved pairs.
network_edges <- function(A) {
  edges <- network::as.matrix.network.edgelist(A, attrname = "na", na.rm = FALSE)
  x <- rep(1, nrow(edges))
  x[edges[, 3] %in% 1] <- NA
  list(from = edges[, 1], to = edges[, 2], x = x)
}

network_names <- function(A) {
  unique_names(as.character(network::network.vertex.names(A)), "vertex names")
}

#' @exportS3Method
network_size.network <- function(A) as.integer(network::network.size(check_network_object(A)))

# An edge list is undirected, and its nodes are the ids that occur in it,
# in rows of weight 0 too.
#' @exportS3Method
as_adjacency.data.frame <- function(A) {
  edges <- edge_list_nodes(check_edge_list(A))
  values <- edge_list_values(A)
  graph_adjacency(length(edges$nodes), edges$from, edges$to, values$x,
                  FALSE, node_labels(edges$nodes), values$repeated, "edge list")
}

# The value of each row of an edge list, and what to say of repeated rows.
# A third column weighs the rows: a weight other than 0 is a tie, NA an
# unobserved pair, as NA is in a matrix.
edge_list_values <- function(A) {
  x <- rep(1, nrow(A))
  repeated <- "`A` lists some pairs of nodes more than once; each pair listed is one tie"
  if (ncol(A) == 3) {
    weight <- as.double(A[[3]])
    if (any(!is.na(weight) & weight != 0 & weight != 1)) {
      inform_model("`A` is an edge list with weights other than 0 and 1; the model ",
                   "is for 0/1 ties, so each pair with a weight other than 0 is a tie, ",
                   "whatever its weight")
    }
    x[!is.na(weight) & weight == 0] <- 0
    x[is.na(weight)] <- NA
    repeated <- paste("`A` lists some pairs of nodes more than once; each such pair is",
                      "one tie if any of its rows has a weight other than 0")
  }
  list(x = x, repeated = repeated)
}

#' @exportS3Method
network_size.data.frame <- function(A) length(edge_list_nodes(check_edge_list(A))$nodes)

# The checks of each form that need no scan of the entries; each returns A.
check_square <- function(A) {
  if (inherits(A, "Matrix")) {
    need_package("Matrix", "a matrix of the Matrix package")
  } else if (!is.matrix(A) || !(is.numeric(A) || is.logical(A))) {
    stop_form(A)
  }
  if (nrow(A) != ncol(A)) {
    stop_argument("`A` must be a square matrix, not ", nrow(A), " x ", ncol(A),
                  "; a list of edges can be given as a data frame of two columns")
  }
  check_nodes(nrow(A), paste("a", nrow(A), "x", ncol(A), "matrix"))
  A
}

check_igraph <- function(A) {
  need_package("igraph", "an igraph graph")
  if (igraph::is_bipartite(A)) stop_two_mode("graph")
  check_nodes(igraph::vcount(A), "a graph")
  A
}

check_network_object <- function(A) {
  need_package("network", "a network object")
  if (network::is.bipartite(A)) stop_two_mode("network object")
  check_nodes(network::network.size(A), "a network object")
  A
}

check_edge_list <- function(A) {
  if (ncol(A) != 2 && ncol(A) != 3) {
    stop_argument("`A` is a data frame with ", ncol(A), " columns; an edge ",
                  "list must have two, the ids of the nodes at each end of a tie, ",
                  "or three, with the tie's weight in the third")
  }
  if (ncol(A) == 3 && !(is.numeric(A[[3]]) || is.logical(A[[3]]))) {
    stop_argument("`A`, an edge list, must hold numeric or logical weights in its ",
                  "third column, not ", describe(A[[3]]))
  }
  for (ids in A[1:2]) {
    if (!(is.numeric(ids) || is.character(ids) || is.factor(ids))) {
      stop_argument("`A`, an edge list, must hold numeric or character node ",
                    "ids, not ", describe(ids))
    }
  }
  if (nrow(A) == 0) stop_argument("`A` must have at least two nodes, not an empty edge list")
  A
}

# The one-mode conversion refuses a two-mode network: lsm() and lsm_select()
# fit it as one, and lsm_init()'s start is of one-mode networks.
stop_two_mode <- function(what) {
  stop_argument("`A` is a bipartite ", what, ", a two-mode network, whose ties join two ",
                "sets of nodes; lsm() and lsm_select() fit it as one, and lsm_init() takes ",
                "one-mode networks only")
}

need_package <- function(package, what) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_argument("`A` is ", what, ", which needs the ", package,
                  " package; install it first")
  }
}

# A dense matrix is scanned in blocks of columns, each compared with the
# matching block of rows, so that no n x n temporary is made. `private`
# says that A is already a fresh matrix no one else holds.
matrix_adjacency <- function(A, names, private = FALSE) {
  n <- nrow(A)
  if (!private || !is.double(A)) A <- A + 0
  attributes(A) <- list(dim = c(n, n))
  diagonal <- seq.int(1, as.double(n)^2, by = n + 1)
  self <- A[diagonal]
  self_pairs <- any(!is.na(self) & self != 0)
  A[diagonal] <- 0

  scan <- scan_blocks(A)
  check_values(scan$lowest, scan$highest, scan$unobserved, n, names)
  if (nrow(scan$unobserved) > 0) {
    A[scan$unobserved] <- 0
    A[scan$unobserved[, 2:1, drop = FALSE]] <- 0
  }
  if (!is.null(names)) dimnames(A) <- list(names, names)
  finish_adjacency(A, names, scan$symmetric, scan$fractional, self_pairs,
                   scan$unobserved, scan$ties, half = scan$half)
}

# Block b holds columns j of A and, transposed, the same rows, both cut to
# the entries i < j: C[i, j] = A[i, j] and R[i, j] = A[j, i]
# (pair_side()). Every pair is then seen once, with both of its entries side
# by side.
scan_blocks <- function(A, width = max(1L, as.integer(2^20 / nrow(A)))) {
  n <- nrow(A)
  lowest <- 0
  highest <- 0
  fractional <- FALSE
  symmetric <- TRUE
  # Whether some entry above the diagonal is a tie, and some below it.
  tied_sides <- c(FALSE, FALSE)
  unobserved <- list()
  ties <- list()
  for (first in seq.int(1L, n, by = width)) {
    columns <- first:min(n, first + width - 1L)
    last <- columns[length(columns)]
    C <- pair_side(A, columns)
    R <- pair_side(A, columns, mirror = TRUE)

    if (anyNA(C) || anyNA(R)) {
      missing <- is.na(C) | is.na(R)
      # An infinite entry is refused even where its pair is unobserved.
      if (any(is.infinite(C[missing]) | is.infinite(R[missing]))) highest <- Inf
      unobserved[[length(unobserved) + 1L]] <- index_pairs(which(missing), first, last)
      tied_sides <- tied_sides | c(any(C[missing] != 0, na.rm = TRUE),
                                   any(R[missing] != 0, na.rm = TRUE))
      C[missing] <- 0
      R[missing] <- 0
      rm(missing)
    }
    same <- !any(C != R)
    symmetric <- symmetric && same
    # Every value other than 0 sits at a tie, so the ties' values alone
    # decide the range and whether the block is 0/1.
    at <- which(if (same) C != 0 else C != 0 | R != 0)
    values <- if (same) C[at] else c(C[at], R[at])
    if (length(values) > 0) {
      lowest <- min(lowest, values)
      highest <- max(highest, values)
      fractional <- fractional || any(values > 0 & values < 1)
    }
    if (length(at) > 0) tied_sides <- tied_sides | c(any(C[at] != 0), any(R[at] != 0))
    ties[[length(ties) + 1L]] <- index_pairs(at, first, last)
    # Where there are several blocks, their temporaries would otherwise pile
    # up to several times a block before R collects them; a minor collection
    # frees them cheaply.
    rm(C, R, at, values)
    if (n > width) release_young()
  }
  list(lowest = lowest, highest = highest, fractional = fractional,
       symmetric = symmetric, half = stored_half(symmetric, tied_sides),
       unobserved = bind_pairs(unobserved), ties = bind_pairs(ties))
}

# The entries of the pairs i < j of the block of `columns` of a square
# matrix, among the rows up to its last column: A[i, j], or with `mirror`
# A[j, i], at (i, j) of the block, and 0 at the entries i >= j, which belong
# to other blocks or to the diagonal.
pair_side <- function(A, columns, mirror = FALSE) {
  last <- columns[length(columns)]
  X <- if (mirror) t(A[columns, seq_len(last), drop = FALSE]) else
    A[seq_len(last), columns, drop = FALSE]
  j <- columns - columns[1] + 1L
  X[sequence(last - columns + 1L, from = (j - 1L) * last + columns)] <- 0
  X
}

# A matrix that is not symmetric only because all its ties lie on one side
# of the diagonal is an undirected network stored by half, as upper.tri()
# or Matrix::triu() leave one: "upper" or "lower", the side its ties lie
# on, or NULL for any other matrix. `tied_sides` says whether some entry
# above the diagonal is a tie (observed and not 0), and some below it.
stored_half <- function(symmetric, tied_sides) {
  if (symmetric || all(tied_sides) || !any(tied_sides)) return(NULL)
  if (tied_sides[1]) "upper" else "lower"
}

inform_half <- function(half) {
  inform_model("`A` has all its ties ", if (half == "upper") "above" else "below",
               " the diagonal, so it is taken as an undirected network stored by half, ",
               "each tie one of the pair both ways (as `A + t(A)` makes it); with ",
               "`directed = TRUE`, lsm() and lsm_select() fit it as a directed network")
}

# The pairs (i, j) at the entries `at` of a block of `rows` rows and of the
# columns from `first` on, in the order of j and then i.
index_pairs <- function(at, first, rows) {
  at <- at - 1L
  cbind(i = at %% rows + 1L, j = at %/% rows + first)
}

bind_pairs <- function(blocks) {
  if (length(blocks) == 0) return(no_pairs())
  pairs <- do.call(rbind, blocks)
  storage.mode(pairs) <- "integer"
  pairs
}

no_pairs <- function() matrix(integer(0), 0, 2, dimnames = list(NULL, c("i", "j")))

# A sparse matrix is checked on its entries, and the dense matrix is made
# once, from them.
sparse_adjacency <- function(A, names) {
  n <- nrow(A)
  entries <- sparse_entries(A)
  entry_adjacency(n, entries$i, entries$j, entries$x, names)
}

# The stored entries (i, j, x) of a sparse matrix, a pattern matrix's as 1.
sparse_entries <- function(A) {
  A <- methods::as(methods::as(A, "CsparseMatrix"), "generalMatrix")
  i <- A@i + 1L
  j <- rep.int(seq_len(ncol(A)), diff(A@p))
  x <- if (methods::is(A, "nMatrix")) rep(1, length(i)) else as.double(A@x)
  list(i = i, j = j, x = x)
}

edge_list_nodes <- function(A) {
  from <- A[[1]]
  to <- A[[2]]
  if (!(is.numeric(from) && is.numeric(to))) {
    from <- as.character(from)
    to <- as.character(to)
  }
  nodes <- sort(unique(check_ids(c(from, to))))
  check_nodes(length(nodes), "an edge list")
  list(from = match(from, nodes), to = match(to, nodes), nodes = nodes)
}

check_ids <- function(ids) {
  if (anyNA(ids) || (is.numeric(ids) && any(is.infinite(ids)))) {
    stop_argument("`A`, an edge list, must have finite node ids, not NA or infinite ones")
  }
  ids
}

# Whole numbers as "12", not "1.2e+01". Distinct ids that print alike in 15
# digits, as 0.1 + 0.2 and 0.3 do, are written in full, so that no two nodes
# share a name.
node_labels <- function(nodes) {
  if (is.numeric(nodes) && all(nodes == round(nodes)) && all(abs(nodes) < 2^31)) {
    nodes <- as.integer(nodes)
  }
  labels <- as.character(nodes)
  if (is.double(nodes) && anyDuplicated(labels)) {
    alike <- labels %in% labels[duplicated(labels)]
    labels[alike] <- sprintf("%.17g", nodes[alike])
  }
  labels
}

# The edges of a graph, each an ordered pair (from, to) with the value x (1,
# or NA when unobserved), as entries (i, j, x) of its adjacency matrix, each
# entry once: a pair met more than once is one tie, unobserved if any of its
# edges is, and an undirected graph's edge gives both entries of its pair.
graph_entries <- function(n, from, to, x, directed, repeated) {
  from <- as.integer(from)
  to <- as.integer(to)
  key <- if (directed) (to - 1) * n + from else (pmax(from, to) - 1) * n + pmin(from, to)
  repeats <- duplicated(key)
  if (any(repeats)) {
    inform_model(repeated)
    x[!is.na(x) & key %in% key[!is.na(x) & x != 0]] <- 1
    x[key %in% key[is.na(x)]] <- NA
    from <- from[!repeats]
    to <- to[!repeats]
    x <- x[!repeats]
  }
  if (!directed) {
    loop <- from == to
    mirror <- list(from = to[!loop], to = from[!loop], x = x[!loop])
    from <- c(from, mirror$from)
    to <- c(to, mirror$to)
    x <- c(x, mirror$x)
  }
  list(i = from, j = to, x = x)
}

graph_adjacency <- function(n, from, to, x, directed, names, repeated, form) {
  entries <- graph_entries(n, from, to, x, directed, repeated)
  entry_adjacency(n, entries$i, entries$j, entries$x, names, form)
}

# The adjacency matrix with the entries x at (i, j) and 0 elsewhere, each
# (i, j) given at most once. Vectors are copied only where entries must go,
# so that a clean sparse network costs little beside its dense matrix.
entry_adjacency <- function(n, i, j, x, names, form = "matrix") {
  pairs <- entry_pairs(n, i, j, x)
  rm(i, j, x)
  check_values(pairs$lowest, pairs$highest, pairs$unobserved, n, names)
  # The temporaries of entry_pairs() may have aged past what a minor
  # collection frees.
  if (length(pairs$x) > 2^20) invisible(gc(verbose = FALSE))

  A <- matrix(0, n, n)
  # In slices, each freed before the next, so that the linear index is
  # never as long as the entries.
  for (slice in seq_len(ceiling(length(pairs$x) / 2^20))) {
    at <- ((slice - 1) * 2^20 + 1):min(length(pairs$x), slice * 2^20)
    A[(pairs$j[at] - 1) * n + pairs$i[at]] <- pairs$x[at]
    rm(at)
    if (length(pairs$x) > 2^20) release_young()
  }
  if (!is.null(names)) dimnames(A) <- list(names, names)
  finish_adjacency(A, names, pairs$symmetric, pairs$fractional, pairs$self_pairs,
                   pairs$unobserved, pairs$ties, form,
                   half = if (form == "matrix") pairs$half)
}

# What the entries x at (i, j), each (i, j) given at most once, say of the
# network, in O(entries): the observed entries off the diagonal (i, j, x),
# the pairs with a tie and those unobserved, the range of the observed
# values off the diagonal (`lowest`, `highest`), and whether the entries are
# symmetric, hold values between 0 and 1, or a self-pair.
entry_pairs <- function(n, i, j, x) {
  on_diagonal <- i == j
  self_pairs <- any(on_diagonal & !is.na(x) & x != 0)
  keep <- !on_diagonal & (is.na(x) | x != 0)
  rm(on_diagonal)
  if (!all(keep)) {
    i <- i[keep]
    j <- j[keep]
    x <- x[keep]
  }
  rm(keep)
  # Keys of unordered pairs, which order them by j and then i.
  key <- (pmax(i, j) - 1) * n + pmin(i, j)
  # An infinite entry is refused even where its pair is unobserved.
  infinite <- any(is.infinite(x))
  missing <- is.na(x)
  tied_sides <- c(any(i < j & !missing), any(i > j & !missing))
  unobserved_keys <- if (any(missing)) sort(unique(key[missing])) else numeric(0)
  rm(missing)
  if (length(unobserved_keys) > 0) {
    observed <- !(key %in% unobserved_keys)
    i <- i[observed]
    j <- j[observed]
    x <- x[observed]
    key <- key[observed]
    rm(observed)
  }
  values <- range(0, x)
  if (infinite) values[2] <- Inf

  upper <- i < j
  above <- key[upper]
  above_values <- x[upper]
  if (is.unsorted(above)) {
    by_key <- order(above)
    above <- above[by_key]
    above_values <- above_values[by_key]
  }
  below <- order(key[!upper])
  symmetric <- length(above) == length(below) &&
    all(above == key[!upper][below]) && all(above_values == x[!upper][below])
  list(i = i, j = j, x = x, lowest = values[1], highest = values[2],
       symmetric = symmetric, half = stored_half(symmetric, tied_sides),
       fractional = any(x > 0 & x < 1), self_pairs = self_pairs,
       unobserved = key_pairs(unobserved_keys, n),
       ties = key_pairs(if (symmetric) above else sort(unique(key)), n))
}

# Pairs (i, j) are keyed by their linear index (j - 1) n + i in an n x n
# matrix; key_pairs() turns keys back into pairs.
pair_key <- function(pairs, n) (pairs[, 2] - 1) * n + pairs[, 1]

key_pairs <- function(key, n) {
  if (length(key) == 0) return(no_pairs())
  key <- key - 1
  cbind(i = as.integer(key %% n) + 1L, j = as.integer(key %/% n) + 1L)
}

# Refusals that depend on the values: the off-diagonal observed entries
# range from `lowest` to `highest`.
check_values <- function(lowest, highest, unobserved, n, names) {
  if (is.infinite(lowest) || is.infinite(highest)) {
    stop_argument("`A` must not contain infinite entries")
  }
  if (lowest < 0 || highest > 1) {
    stop_argument("`A` must hold ties as 0 and 1 (or fractions between them), ",
                  "not entries from ", format(lowest), " to ", format(highest),
                  "; for weighted ties, `A > 0` makes a tie of every positive weight")
  }
  if (nrow(unobserved) == 0) return(invisible())
  if (nrow(unobserved) == as.double(n) * (n - 1) / 2) {
    stop_argument("`A` has no observed pair: every entry off the diagonal is NA")
  }
  alone <- which(tabulate(unobserved, n) == n - 1)
  if (length(alone) > 0) {
    label <- if (is.null(names)) alone else paste0("\"", names[alone], "\"")
    stop_argument("`A` has no observed pair for node",
                  if (length(alone) > 1) "s", " ", paste(label[seq_len(min(5, length(label)))], collapse = ", "),
                  if (length(alone) > 5) ", ...",
                  "; a node whose every pair is NA cannot be placed: drop it or ",
                  "observe some of its pairs")
  }
}

# The names also ride on A's dimnames, for the code that reads them there.
# A matrix stored by half (`half`, see stored_half()) is filled in from its
# stored side; its ties are already those of both.
finish_adjacency <- function(A, names, symmetric, fractional, self_pairs,
                             unobserved, ties, form = "matrix", half = NULL) {
  if (self_pairs) inform_self_pairs(form)
  if (fractional) {
    warn_model("`A` has entries other than 0 and 1; the model is for 0/1 ties ",
               "and fits the values between them as fractional ties")
  }
  if (!is.null(half)) {
    inform_half(half)
    A <- A + t(A)
  } else if (!symmetric) {
    warn_model("`A` is not symmetric; the model is for undirected ties and ",
               "fits (A + t(A)) / 2, the mean of each pair's two entries")
    # The routine's steps follow each node's row, which is the gradient of
    # the likelihood only for a symmetric matrix.
    A <- (A + t(A)) / 2
  }
  new_network(A, ties, unobserved, names)
}

inform_self_pairs <- function(form) {
  inform_model("`A` has ", if (form == "matrix") "a non-zero diagonal" else "self-loops",
               ", which ", if (form == "matrix") "is" else "are",
               " ignored: self-pairs are not part of the model")
}

# The network record that a fit takes: the dense matrix A (0 at the
# unobserved pairs and on the diagonal), the pairs with a tie and those
# unobserved, both two-column integer matrices ordered by j and then i, the
# node names (or NULL) and the kind of network:
#   "undirected": A is symmetric, the pairs are i < j and `names` a vector;
#   "directed":   A[i, j] is the tie i -> j, the pairs are the ordered pairs
#                 (i, j), i != j, and `names` a vector (rows and columns
#                 alike);
#   "two_mode":   A is n1 x n2, the tie of row node i with column node j,
#                 the pairs are the entries (i, j), and `names` a list of
#                 `rows` and `cols`, each a vector or NULL.
# `sizes` holds the numbers of row and column nodes (n and n for a one-mode
# network).
new_network <- function(A, ties, unobserved, names = NULL, kind = "undirected") {
  stopifnot(is.matrix(A), is.double(A), kind %in% network_kinds)
  sizes <- dim(A)
  if (kind == "two_mode") {
    stopifnot(is.list(names), length(names$rows) %in% c(0, sizes[1]),
              length(names$cols) %in% c(0, sizes[2]))
  } else {
    stopifnot(sizes[1] == sizes[2], is.null(names) || length(names) == sizes[1])
  }
  for (pairs in list(ties, unobserved)) {
    stopifnot(is.matrix(pairs), is.integer(pairs), ncol(pairs) == 2, all(pairs >= 1L),
              all(pairs[, 1] <= sizes[1]), all(pairs[, 2] <= sizes[2]))
    if (kind == "undirected") stopifnot(all(pairs[, 1] < pairs[, 2]))
    if (kind == "directed") stopifnot(all(pairs[, 1] != pairs[, 2]))
  }
  list(A = A, kind = kind, ties = ties, unobserved = unobserved, names = names,
       sizes = sizes)
}

network_kinds <- c("undirected", "directed", "two_mode")

# The network with its matrix made from its ties: a 0/1 matrix.
network_from_ties <- function(n, ties, unobserved, names = NULL) {
  A <- matrix(0, n, n)
  A[ties] <- 1
  A[ties[, 2:1, drop = FALSE]] <- 1
  if (!is.null(names)) dimnames(A) <- list(names, names)
  new_network(A, ties, unobserved, names)
}


# The mean of the observed entries off the diagonal of A, whose diagonal and
# unobserved entries are 0.
observed_density <- function(A, unobserved) {
  n <- nrow(A)
  pairs <- n * (n - 1) - 2 * unobserved
  if (pairs > 0) sum(A) / pairs else 0
}

# Nodes without an observed tie: the likelihood has no finite maximum for
# their degree parameters.
isolated_nodes <- function(n, ties) {
  tied <- logical(n)
  tied[c(ties)] <- TRUE
  which(!tied)
}

# The linear indices of both entries, (i, j) and (j, i), of each of the
# pairs in an n x n matrix.
pair_index <- function(n, pairs) {
  c((pairs[, 2] - 1) * n + pairs[, 1], (pairs[, 1] - 1) * n + pairs[, 2])
}
