# Directed and two-mode networks in every accepted form, and the kind of
# network that each form is fitted as. A directed network is an n x n matrix
# whose entry (i, j) is the tie i -> j, a two-mode one an n1 x n2 matrix of
# the ties between its row and its column nodes: new_network() (network.R)
# makes their records, which a fit joins into one undirected problem
# (joined_network(), problem.R).
#
# Each accepted form is a method of two_sided_adjacency() and of
# two_mode_sizes(), beside its one-mode methods in network.R.

# The kind of network that `A` is fitted as, "undirected", "directed" or
# "two_mode": what `directed` and `two_mode` say, and where they are NULL
# what the form of `A` says (input_kind()).
resolve_kind <- function(A, directed = NULL, two_mode = NULL) {
  if (!is.null(directed)) directed <- check_flag(directed, "directed")
  if (!is.null(two_mode)) two_mode <- check_flag(two_mode, "two_mode")
  if (isTRUE(directed) && isTRUE(two_mode)) {
    stop_argument("`directed` and `two_mode` cannot both be TRUE: a two-mode network's ",
                  "ties join its row nodes to its column nodes, their only direction")
  }
  # Only a guess of a one-mode kind scans a square matrix's entries.
  input <- input_kind(A, guess = is.null(directed) && !isTRUE(two_mode))
  if (isTRUE(two_mode) || (is.null(two_mode) && input == "two_mode")) {
    if (!is.null(directed)) {
      matrix_form <- is.matrix(A) || inherits(A, "Matrix")
      what <- if (inherits(A, "igraph")) ", a bipartite graph," else
        if (inherits(A, "network")) ", a bipartite network object," else ""
      stop_argument("`directed` is for one-mode networks; `A`", if (input == "two_mode") what,
                    " is ", if (input != "two_mode") "taken as ", "a two-mode network ",
                    "(drop `directed`",
                    if (matrix_form) ", or give a square matrix with `two_mode = FALSE`", ")")
    }
    if (input != "two_mode") two_sided_form(A, "two_mode")
    return("two_mode")
  }
  if (input == "two_mode") one_mode_form(A)
  kind <- if (is.null(directed)) input else if (directed) "directed" else "undirected"
  if (kind == "directed") two_sided_form(A, "directed")
  kind
}

# The kind of network that the form of `A` says: a matrix that is not square
# is two-mode, and a square one what its pairs say (matrix_kind()), or
# "one_mode" unless it is to be guessed; a bipartite graph or network object
# is two-mode and a directed one directed; any other form, an edge list, is
# undirected.
input_kind <- function(A, guess = TRUE) {
  if (inherits(A, "igraph")) {
    need_package("igraph", "an igraph graph")
    if (igraph::is_bipartite(A)) return("two_mode")
    return(if (igraph::is_directed(A)) "directed" else "undirected")
  }
  if (inherits(A, "network")) {
    need_package("network", "a network object")
    if (network::is.bipartite(A)) return("two_mode")
    return(if (network::is.directed(A)) "directed" else "undirected")
  }
  if (inherits(A, "table")) A <- table_matrix(A)
  if (!(is.matrix(A) || inherits(A, "Matrix"))) return("undirected")
  if (nrow(A) != ncol(A)) return("two_mode")
  if (guess) matrix_kind(A) else "one_mode"
}

# A square matrix is directed where the two observed entries of some pair
# differ, which one stray entry does: the message counts them, so that a
# matrix meant as undirected is seen for what it is. An NA on one side only
# is an unobserved pair of an undirected network, and a matrix whose ties
# all lie on one side of the diagonal an undirected network stored by half
# (stored_half()), which the conversion fills in.
matrix_kind <- function(A) {
  # Without a pair there is nothing to tell; the conversion refuses it.
  if (nrow(A) < 2) return("undirected")
  if (inherits(A, "Matrix")) {
    need_package("Matrix", "a matrix of the Matrix package")
    if (methods::is(A, "symmetricMatrix") ||
        Matrix::isSymmetric(A, tol = 0, checkDN = FALSE)) {
      return("undirected")
    }
    entries <- sparse_entries(A)
    pairs <- entry_sides(nrow(A), entries$i, entries$j, entries$x)
  } else {
    pairs <- matrix_sides(A)
  }
  if (pairs$differ == 0 || !all(pairs$tied_sides)) return("undirected")
  inform_directed(pairs)
  "directed"
}

# What the pairs of a dense square matrix say of its kind, a block of
# columns at a time (pair_side()), so that no n x n temporary is made: the
# number of observed pairs whose two entries differ and the first of them
# (in the order of j and then i), the number of observed pairs with a tie,
# and whether some entry above the diagonal is a tie, and some below it.
matrix_sides <- function(A, width = max(1L, as.integer(2^20 / max(1, nrow(A))))) {
  n <- nrow(A)
  found <- list(differ = 0, tied = 0, first = NULL, tied_sides = c(FALSE, FALSE))
  for (start in seq.int(1L, n, by = width)) {
    columns <- start:min(n, start + width - 1L)
    C <- pair_side(A, columns)
    R <- pair_side(A, columns, mirror = TRUE)
    above <- C != 0
    below <- R != 0
    # NA where either entry is: the pair is unobserved.
    differ <- C != R
    rm(C, R)
    tied <- above | below
    if (anyNA(differ)) {
      above[is.na(above)] <- FALSE
      below[is.na(below)] <- FALSE
      tied[is.na(differ)] <- FALSE
      differ[is.na(differ)] <- FALSE
    }
    found$tied_sides <- found$tied_sides | c(any(above), any(below))
    if (is.null(found$first) && any(differ)) {
      found$first <- index_pairs(which(differ)[1], start, columns[length(columns)])
    }
    found$differ <- found$differ + sum(differ)
    found$tied <- found$tied + sum(tied)
    # As in scan_blocks(), the blocks' temporaries would otherwise pile up.
    rm(above, below, differ, tied)
    if (n > width) release_young()
  }
  found
}

# As matrix_sides(), from the entries x at (i, j) of an n x n matrix, each
# (i, j) given at most once, 0 elsewhere and NA where unobserved, in
# O(entries).
entry_sides <- function(n, i, j, x) {
  keep <- i != j & (is.na(x) | x != 0)
  i <- i[keep]
  j <- j[keep]
  x <- x[keep]
  key <- (pmax(i, j) - 1) * n + pmin(i, j)
  tied_sides <- c(any(i < j & !is.na(x)), any(i > j & !is.na(x)))
  if (anyNA(x)) {
    observed <- !(key %in% key[is.na(x)])
    key <- key[observed]
    x <- x[observed]
    i <- i[observed]
    j <- j[observed]
  }
  upper <- i < j
  above <- key[upper]
  below <- key[!upper]
  mirror <- match(above, below)
  paired <- !is.na(mirror)
  agree <- paired
  agree[paired] <- x[upper][paired] == x[!upper][mirror[paired]]
  unpaired_below <- rep(TRUE, length(below))
  unpaired_below[mirror[paired]] <- FALSE
  differing <- c(above[!agree], below[unpaired_below])
  list(differ = as.double(length(differing)),
       tied = as.double(length(above) + sum(unpaired_below)),
       first = if (length(differing) > 0) key_pairs(min(differing), n),
       tied_sides = tied_sides)
}

# The share of a matrix's pairs with a tie, beside a single pair, below
# which the pairs that differ look like strays in an undirected network.
nearly_symmetric <- 0.01

inform_directed <- function(pairs) {
  i <- pairs$first[1]
  j <- pairs$first[2]
  nearly <- pairs$differ == 1 || pairs$differ < nearly_symmetric * pairs$tied
  inform_model("`A` is not symmetric, so it is fitted as a directed network: the two ",
               "entries of ", count_text(pairs$differ), " of its ", count_text(pairs$tied),
               " pairs with a tie differ (", if (pairs$differ > 1) "the first, ",
               sprintf("A[%d, %d] and A[%d, %d]", i, j, j, i), "). ",
               if (nearly) "It is nearly symmetric, perhaps meant as undirected: ",
               "`directed = FALSE` fits it as undirected, with (A[i, j] + A[j, i]) / 2 ",
               "for each pair, and `directed = TRUE` as directed without this message")
}

# Refuses, before any conversion, a form that cannot be a network of the
# kind asked for: a directed matrix must be square, and a two-mode graph or
# network object bipartite.
two_sided_form <- function(A, kind) {
  if (is.matrix(A) || inherits(A, "Matrix")) {
    if (kind == "directed") check_square(A)
  } else if (inherits(A, "igraph") && kind == "two_mode") {
    stop_argument("`A` is a graph that is not bipartite; `two_mode = TRUE` takes a graph ",
                  "whose vertex attribute \"type\" splits its nodes into row nodes (FALSE) ",
                  "and column nodes (TRUE)")
  } else if (inherits(A, "network") && kind == "two_mode") {
    stop_argument("`A` is a network object that is not bipartite; `two_mode = TRUE` takes ",
                  "one whose first `bipartite` nodes are its row nodes and the others its ",
                  "column nodes, as network(..., bipartite = ) makes")
  } else if (!inherits(A, c("igraph", "network", "data.frame"))) {
    stop_form(A)
  }
  A
}

# With `two_mode = FALSE` a form that is two-mode is refused: a matrix that
# is not square, and a bipartite graph or network object until it is made
# one-mode.
one_mode_form <- function(A) {
  if (inherits(A, "igraph")) {
    stop_argument("`A` is a bipartite graph, a two-mode network, which `two_mode = FALSE` ",
                  "cannot take as one-mode; for the one-mode graph of its nodes, remove ",
                  "its vertex attribute \"type\" (igraph::delete_vertex_attr(A, \"type\"))")
  }
  if (inherits(A, "network")) {
    stop_argument("`A` is a bipartite network object, a two-mode network, which ",
                  "`two_mode = FALSE` cannot take as one-mode; for the one-mode network ",
                  "of its nodes, give as.matrix(A, expand.bipartite = TRUE)")
  }
  check_square(A)
}

# The network of `A` as its kind, and the number of nodes the fit places:
# a directed network's nodes are placed twice, as senders and as receivers,
# and a two-mode network's row and column nodes are placed in one space.
as_network <- function(A, kind) {
  if (kind == "undirected") as_adjacency(A) else two_sided_adjacency(A, kind)
}

placed_nodes <- function(A, kind) sum(side_sizes(A, kind))

# The numbers of nodes on each side of the network: n for an undirected
# one, n and n for a directed one, n1 and n2 for a two-mode one.
side_sizes <- function(A, kind) {
  switch(kind, undirected = network_size(A), directed = rep(network_size(A), 2L),
         two_mode = two_mode_sizes(A))
}

# The numbers of row and column nodes of a two-mode network (integers),
# found without converting it, after the checks of its form that need no
# scan of its ties.
two_mode_sizes <- function(A) UseMethod("two_mode_sizes")

#' @exportS3Method
two_mode_sizes.default <- function(A) stop_form(A)

#' @exportS3Method
two_mode_sizes.matrix <- function(A) {
  if (!(is.numeric(A) || is.logical(A))) stop_form(A)
  check_matrix_sides(A, "two_mode")
}

#' @exportS3Method
two_mode_sizes.table <- function(A) two_mode_sizes(table_matrix(A))

#' @exportS3Method
two_mode_sizes.Matrix <- function(A) {
  need_package("Matrix", "a matrix of the Matrix package")
  check_matrix_sides(A, "two_mode")
}

#' @exportS3Method
two_mode_sizes.igraph <- function(A) {
  column <- bipartite_types(A)
  c(sum(!column), sum(column))
}

#' @exportS3Method
two_mode_sizes.network <- function(A) bipartite_sizes(A)

#' @exportS3Method
two_mode_sizes.data.frame <- function(A) {
  check_edge_list(A)
  c(length(edge_list_side(A[[1]])$nodes), length(edge_list_side(A[[2]])$nodes))
}

# A directed or two-mode network from `A`: entry (i, j) of its matrix is the
# tie from row node i to column node j, NA an unobserved one. A directed
# network's diagonal is ignored, as self-ties are not part of the model.
# Each accepted form is a method, as for as_adjacency(). With `sparse` the
# record has no matrix, only its ties and unobserved pairs (see
# entry_network()), made in memory of the order of the entries.
two_sided_adjacency <- function(A, kind, sparse = FALSE) UseMethod("two_sided_adjacency")

#' @exportS3Method
two_sided_adjacency.default <- function(A, kind, sparse = FALSE) stop_form(A)

#' @exportS3Method
two_sided_adjacency.matrix <- function(A, kind, sparse = FALSE) {
  if (!(is.numeric(A) || is.logical(A))) stop_form(A)
  names <- matrix_side_names(A, kind)
  if (!sparse) return(dense_two_sided(A, names, kind))
  sizes <- check_matrix_sides(A, kind)
  entries <- dense_entries(A)
  entry_network(sizes, entries$i, entries$j, entries$x, names, kind, sparse = TRUE)
}

# The entries of a dense matrix that are not 0 (NA ones too), found a block
# of columns at a time, so that no temporary as large as the matrix is made.
dense_entries <- function(A, width = max(1L, as.integer(2^20 / max(1, nrow(A))))) {
  found <- lapply(seq.int(1L, max(1L, ncol(A)), by = width), function(first) {
    columns <- first:min(ncol(A), first + width - 1L)
    block <- A[, columns, drop = FALSE]
    at <- which(is.na(block) | block != 0)
    list(pairs = index_pairs(at, first, nrow(A)), x = as.double(block[at]))
  })
  pairs <- bind_pairs(lapply(found, `[[`, "pairs"))
  list(i = pairs[, 1], j = pairs[, 2], x = unlist(lapply(found, `[[`, "x")))
}

#' @exportS3Method
two_sided_adjacency.table <- function(A, kind, sparse = FALSE) {
  two_sided_adjacency(table_matrix(A), kind, sparse)
}

# A sparse matrix is checked on its entries, and the dense matrix is made
# once, from them.
#' @exportS3Method
two_sided_adjacency.Matrix <- function(A, kind, sparse = FALSE) {
  need_package("Matrix", "a matrix of the Matrix package")
  names <- matrix_side_names(A, kind)
  if (!sparse && !methods::is(A, "sparseMatrix")) {
    return(dense_two_sided(methods::as(A, "matrix"), names, kind, private = TRUE))
  }
  sizes <- check_matrix_sides(A, kind)
  entries <- sparse_entries(A)
  entry_network(sizes, entries$i, entries$j, entries$x, names, kind, sparse = sparse)
}

# A directed graph's edges are its ties, an undirected one's ties both ways;
# a bipartite graph's edges are the ties of its row nodes (type FALSE) with
# its column nodes (type TRUE), whichever end an edge starts from.
#' @exportS3Method
two_sided_adjacency.igraph <- function(A, kind, sparse = FALSE) {
  if (kind == "directed") {
    check_igraph(A)
    edges <- igraph::as_edgelist(A, names = FALSE)
    inform_weighted(A)
    return(directed_graph(igraph::vcount(A), edges[, 1], edges[, 2], rep(1, nrow(edges)),
                          igraph::is_directed(A), graph_names(A), repeated_edges, "graph",
                          sparse))
  }
  column <- bipartite_types(A)
  edges <- igraph::as_edgelist(A, names = FALSE)
  names <- graph_names(A)
  check_split(column, edges[, 1], edges[, 2], "graph", names)
  inform_weighted(A)
  two_mode_graph(column, edges[, 1], edges[, 2], rep(1, nrow(edges)), names,
                 repeated_edges, "graph", sparse)
}

# As a graph; a bipartite network object's first `bipartite` nodes are its
# row nodes, and its missing edges are unobserved pairs.
#' @exportS3Method
two_sided_adjacency.network <- function(A, kind, sparse = FALSE) {
  if (kind == "directed") {
    check_network_object(A)
    inform_values(A)
    edges <- network_edges(A)
    return(directed_graph(network::network.size(A), edges$from, edges$to, edges$x,
                          network::is.directed(A), network_names(A), repeated_edges,
                          "network object", sparse))
  }
  sizes <- bipartite_sizes(A)
  column <- seq_len(sum(sizes)) > sizes[1]
  edges <- network_edges(A)
  names <- network_names(A)
  check_split(column, edges$from, edges$to, "network object", names)
  inform_values(A)
  two_mode_graph(column, edges$from, edges$to, edges$x, names, repeated_edges,
                 "network object", sparse)
}

# A directed edge list has a tie from each row's first node to its second; a
# two-mode one has the ids of its row nodes in the first column and those of
# its column nodes in the second, two sets of nodes even where an id occurs
# in both. Weights are read as for an undirected edge list.
#' @exportS3Method
two_sided_adjacency.data.frame <- function(A, kind, sparse = FALSE) {
  check_edge_list(A)
  if (kind == "directed") {
    edges <- edge_list_nodes(A)
    values <- edge_list_values(A)
    return(directed_graph(length(edges$nodes), edges$from, edges$to, values$x, TRUE,
                          node_labels(edges$nodes), values$repeated, "edge list", sparse))
  }
  rows <- edge_list_side(A[[1]])
  cols <- edge_list_side(A[[2]])
  values <- edge_list_values(A)
  sizes <- c(length(rows$nodes), length(cols$nodes))
  entries <- graph_entries(sizes[1], rows$at, cols$at, values$x, TRUE, values$repeated)
  entry_network(sizes, entries$i, entries$j, entries$x,
                list(rows = node_labels(rows$nodes), cols = node_labels(cols$nodes)),
                "two_mode", "edge list", sparse)
}

# The nodes of one column of an edge list: its ids, sorted.
edge_list_side <- function(ids) {
  if (is.factor(ids)) ids <- as.character(ids)
  nodes <- sort(unique(check_ids(ids)))
  list(at = match(ids, nodes), nodes = nodes)
}

# A directed network's node names are those of a one-mode matrix
# (one_mode_names()); a two-mode network has both, each side's its own.
matrix_side_names <- function(A, kind) {
  if (kind == "directed") return(one_mode_names(A))
  list(rows = unique_names(rownames(A), "row names"),
       cols = unique_names(colnames(A), "column names"))
}

# The checks of a matrix's shape for its kind; returns its dimensions.
check_matrix_sides <- function(A, kind) {
  if (kind == "directed") return(dim(check_square(A)))
  if (nrow(A) < 1 || ncol(A) < 1) {
    stop_argument("`A`, a two-mode network, must have at least one row and one column, not ",
                  nrow(A), " x ", ncol(A))
  }
  dim(A)
}

# Which nodes of a bipartite graph are column nodes: its vertex attribute
# "type", FALSE for a row node and TRUE for a column node (1 and 0 taken as
# TRUE and FALSE).
bipartite_types <- function(A) {
  need_package("igraph", "an igraph graph")
  type <- igraph::vertex_attr(A, "type")
  if (length(type) == 0) type <- logical(0)
  if (is.numeric(type) && all(type %in% c(0, 1, NA))) type <- type == 1
  if (!is.logical(type)) {
    stop_argument("`A`, a bipartite graph, must have a logical vertex attribute \"type\" ",
                  "(FALSE for the row nodes, TRUE for the column nodes), not ", describe(type))
  }
  if (anyNA(type)) {
    at <- which(is.na(type))
    stop_argument("`A`, a bipartite graph, must have a \"type\" of TRUE or FALSE for ",
                  "every node, not NA for node", if (length(at) > 1) "s", " ",
                  node_text(at, igraph::V(A)$name))
  }
  if (all(type) || !any(type)) {
    stop_argument("`A`, a bipartite graph, must have at least one node of each type, a row ",
                  "node (type FALSE) and a column node (type TRUE), not ", sum(!type),
                  " of type FALSE and ", sum(type), " of type TRUE")
  }
  type
}

# The numbers of row and column nodes of a bipartite network object: its
# first `bipartite` nodes are the row nodes.
bipartite_sizes <- function(A) {
  need_package("network", "a network object")
  n <- network::network.size(A)
  rows <- network::get.network.attribute(A, "bipartite")
  if (!is_number(rows) || rows != round(rows) || rows < 0 || rows > n) {
    stop_argument("`A`, a bipartite network object, must give the number of its row ",
                  "nodes, a whole number from 0 to its ", n, " nodes, as its network ",
                  "attribute \"bipartite\", not ", value_text(rows))
  }
  sizes <- as.integer(c(rows, n - rows))
  if (any(sizes < 1)) {
    stop_argument("`A`, a bipartite network object, must have at least one node in each ",
                  "mode, a row node and a column node, not ", sizes[1], " row nodes ",
                  "(its attribute \"bipartite\") and ", sizes[2], " column nodes")
  }
  sizes
}

# Every edge of a bipartite graph must join a row node to a column node.
check_split <- function(column, from, to, form, names) {
  within <- which(column[from] == column[to])
  if (length(within) == 0) return(invisible())
  split <- if (form == "graph") "type" else "mode"
  first <- c(from[within[1]], to[within[1]])
  stop_argument("`A` is a bipartite ", form, " whose ", split, "s do not split it: ",
                length(within), if (length(within) == 1) " edge joins" else " edges join",
                " two nodes of the same ", split, ", the first between nodes ",
                paste(node_text(first[1], names), node_text(first[2], names), sep = " and "),
                "; a two-mode network's ties join a row node to a column node, ",
                if (form == "graph") "of types FALSE and TRUE" else
                  "one of its first `bipartite` nodes to one of the others")
}

# A directed network from the edges of a graph, directed or not (whose edges
# are then ties both ways).
directed_graph <- function(n, from, to, x, directed, names, repeated, form, sparse = FALSE) {
  entries <- graph_entries(n, from, to, x, directed, repeated)
  entry_network(c(n, n), entries$i, entries$j, entries$x, names, "directed", form, sparse)
}

# A two-mode network from the edges of a bipartite graph whose column nodes
# are those with `column` TRUE, its rows and columns in the order of the
# graph's nodes.
two_mode_graph <- function(column, from, to, x, names, repeated, form, sparse = FALSE) {
  rows <- which(!column)
  cols <- which(column)
  place <- integer(length(column))
  place[rows] <- seq_along(rows)
  place[cols] <- seq_along(cols)
  flip <- column[from]
  row_end <- place[ifelse(flip, to, from)]
  col_end <- place[ifelse(flip, from, to)]
  entries <- graph_entries(length(rows), row_end, col_end, x, TRUE, repeated)
  entry_network(c(length(rows), length(cols)), entries$i, entries$j, entries$x,
                list(rows = names[rows], cols = names[cols]), "two_mode", form, sparse)
}

# A directed or two-mode network from its entries: x at (i, j) of the
# sizes[1] x sizes[2] matrix, each (i, j) given at most once, 0 elsewhere,
# NA for an unobserved entry. The dense matrix is made once, at the end, so
# that a sparse network costs little beside it. With `sparse` it is not made
# at all: the record is that of new_network() without `A`, for the sampled
# likelihood, which fits 0/1 ties only.
entry_network <- function(sizes, i, j, x, names, kind, form = "matrix", sparse = FALSE) {
  keep <- is.na(x) | x != 0
  self_pairs <- FALSE
  if (kind == "directed") {
    self <- i == j
    self_pairs <- any(self & !is.na(x) & x != 0)
    keep <- keep & !self
    rm(self)
  }
  if (!all(keep)) {
    i <- i[keep]
    j <- j[keep]
    x <- x[keep]
  }
  rm(keep)
  if (any(is.infinite(x))) stop_argument("`A` must not contain infinite entries")
  key <- (j - 1) * sizes[1] + i
  rm(i, j)
  missing <- is.na(x)
  unobserved <- key_pairs(sort(key[missing]), sizes[1])
  if (any(missing)) {
    key <- key[!missing]
    x <- x[!missing]
  }
  rm(missing)
  check_tie_range(range(0, x))
  check_two_sided_pairs(unobserved, sizes, kind)
  if (sparse && any(x > 0 & x < 1)) refuse_fractional()
  announce_two_sided(self_pairs, any(x > 0 & x < 1), form)
  if (sparse) {
    ties <- key_pairs(sort(key), sizes[1])
    rm(key, x)
    return(sparse_two_sided(ties, unobserved, names, kind, sizes))
  }
  A <- matrix(0, sizes[1], sizes[2])
  A[key] <- x
  rm(x)
  new_network(A, key_pairs(sort(key), sizes[1]), unobserved, names, kind)
}

# A directed or two-mode network from a dense matrix. `private` says that A
# is already a fresh double matrix no one else holds.
dense_two_sided <- function(A, names, kind, private = FALSE) {
  check_matrix_sides(A, kind)
  if (!private || !is.double(A)) A <- A + 0
  attributes(A) <- list(dim = dim(A))
  self_pairs <- FALSE
  if (kind == "directed") {
    diagonal <- seq.int(1, as.double(nrow(A))^2, by = nrow(A) + 1)
    self_pairs <- any(!is.na(A[diagonal]) & A[diagonal] != 0)
    A[diagonal] <- 0
  }
  missing <- is.na(A)
  if (any(is.infinite(A))) stop_argument("`A` must not contain infinite entries")
  unobserved <- which(missing, arr.ind = TRUE)
  A[missing] <- 0
  rm(missing)
  check_tie_range(range(0, A))
  check_two_sided_pairs(unobserved, dim(A), kind)
  announce_two_sided(self_pairs, any(A > 0 & A < 1), "matrix")
  ties <- which(A != 0, arr.ind = TRUE)
  as_pairs <- function(pairs) {
    pairs <- unname(pairs)
    storage.mode(pairs) <- "integer"
    dimnames(pairs) <- list(NULL, c("i", "j"))
    pairs
  }
  new_network(A, as_pairs(ties), as_pairs(unobserved), names, kind)
}

# The sampled likelihood's refusal of fractional ties.
refuse_fractional <- function() {
  stop_argument("`A` has entries between 0 and 1; the sampled likelihood fits 0/1 ties ",
                "only: make them ties first (`A > 0`) or fit it with `likelihood = \"dense\"`")
}

# A directed or two-mode network record (new_network()) without its matrix.
sparse_two_sided <- function(ties, unobserved, names, kind, sizes) {
  list(kind = kind, ties = ties, unobserved = unobserved, names = names, sizes = sizes)
}

check_tie_range <- function(values) {
  if (values[1] < 0 || values[2] > 1) {
    stop_argument("`A` must hold ties as 0 and 1 (or fractions between them), ",
                  "not entries from ", format(values[1]), " to ", format(values[2]),
                  "; for weighted ties, `A > 0` makes a tie of every positive weight")
  }
}

announce_two_sided <- function(self_pairs, fractional, form) {
  if (self_pairs) {
    inform_model("`A` has ", if (form == "matrix") "a non-zero diagonal, which is" else
                   "self-loops, which are", " ignored: self-ties are not part of the model")
  }
  if (fractional) {
    warn_model("`A` has entries other than 0 and 1; the model is for 0/1 ties ",
               "and fits the values between them as fractional ties")
  }
}

# A node whose every pair is unobserved cannot be placed, as a row or as a
# column; a network without an observed pair has nothing to fit.
check_two_sided_pairs <- function(unobserved, sizes, kind) {
  if (nrow(unobserved) == 0) return(invisible())
  self <- if (kind == "directed") 1 else 0
  observable <- c(rows = sizes[2] - self, cols = sizes[1] - self)
  if (nrow(unobserved) == prod(sizes) - self * sizes[1]) {
    stop_argument("`A` has no observed pair: every entry", if (self) " off the diagonal",
                  " is NA")
  }
  for (side in 1:2) {
    alone <- which(tabulate(unobserved[, side], sizes[side]) == observable[side])
    if (length(alone) > 0) {
      what <- c("row", "column")[side]
      stop_argument("`A` has no observed pair in ", what, if (length(alone) > 1) "s", " ",
                    paste(alone[seq_len(min(5, length(alone)))], collapse = ", "),
                    if (length(alone) > 5) ", ...",
                    "; a node whose every pair is NA cannot be placed: drop it or ",
                    "observe some of its pairs")
    }
  }
}
