#' Goodness of fit of a latent space model
#'
#' Draws networks from a fit and compares statistics of the observed network
#' with their distribution over the draws: for an undirected network the
#' degree distribution, the transitivity and the distribution of geodesic
#' distances; for a directed network the out- and in-degree distributions,
#' the reciprocity, the transitivity and the distances along directed paths;
#' for a two-mode network the degree distributions of its rows and of its
#' columns and the closure of its 4-cycles. A model that fits reproduces
#' them; an observed value far outside the simulated range shows what the
#' model misses.
#'
#' @section The statistics:
#' Of an undirected network:
#' \describe{
#'   \item{degree}{the number of nodes with degree 0, 1, 2, ...;}
#'   \item{transitivity}{the global clustering coefficient, 3 x the number of
#'     triangles / the number of connected triples (paths of length two), `NA`
#'     for a network without connected triples;}
#'   \item{distance}{the number of pairs of nodes at geodesic distance 1, 2,
#'     ..., and the number of pairs joined by no path at all, in the bin
#'     `"unreachable"`.}
#' }
#' Of a directed network, with ties `i -> j`:
#' \describe{
#'   \item{out_degree, in_degree}{the number of nodes sending (receiving) 0,
#'     1, 2, ... ties;}
#'   \item{reciprocity}{the share of the ties `i -> j` whose `j -> i` is a tie
#'     too, over the ties whose pair is observed both ways; `NA` without
#'     such ties;}
#'   \item{transitivity}{the share of the paths `i -> j -> k` (`k` not `i`)
#'     closed by a tie `i -> k`, `NA` without such paths;}
#'   \item{distance}{the number of ordered pairs `(i, j)` at distance 1, 2,
#'     ... along directed paths from `i` to `j`, and of those with no path
#'     from `i` to `j`, in the bin `"unreachable"`; they add up to
#'     \eqn{n(n - 1)}.}
#' }
#' Of a two-mode network, with n1 row nodes and n2 column nodes:
#' \describe{
#'   \item{row_degree, column_degree}{the number of row (column) nodes with 0,
#'     1, 2, ... ties;}
#'   \item{four_cycles}{the share of the paths of three ties (row, column,
#'     row, column, four different nodes) that a fourth tie closes into a
#'     4-cycle: 4 x the number of 4-cycles / the number of such paths, the
#'     two-mode counterpart of the transitivity (a two-mode network has no
#'     triangles); `NA` without such paths.}
#' }
#' The bins run up to the largest value seen in the observed network or any
#' draw.
#'
#' @section The draws:
#' The networks are drawn as [simulate.lsm()] draws them, from the same
#' random numbers: `gof(fit, nsim, seed)` summarises the networks
#' `simulate(fit, nsim, seed)` returns. They are drawn a block of columns at a
#' time and kept only as their ties, so no n x n matrix is formed.
#'
#' @section Unobserved pairs:
#' Pairs whose tie was unobserved in the fit (`fit$unobserved`) count as
#' pairs without a tie, in the observed network and in every draw alike, so
#' that both sides of the comparison are the same function of the observed
#' pairs. The degrees, triangles, cycles and paths therefore use observed
#' ties only; the unobserved pairs still count among the pairs of the
#' distance distribution. Of a directed network an unobserved entry is one
#' direction of a pair: a tie `i -> j` whose `j -> i` is unobserved is left
#' out of the reciprocity.
#'
#' The triangles and distances are counted by igraph when it is installed,
#' and otherwise with sparse matrix products of the Matrix package; the
#' directed transitivity and the 4-cycles with the Matrix package. None
#' takes time of order \eqn{n^3} on a sparse network: the distances are one
#' breadth-first search from every node.
#'
#' @param fit A fit from [lsm()].
#' @param nsim The number of networks to draw, a whole number from 1.
#' @param seed `NULL` to use the random number generator as it stands, or a
#'   whole number to [set.seed()] before drawing; the generator's state is then
#'   restored afterwards, as by [simulate.lsm()].
#' @section Parallel:
#' With a [future::plan()] other than sequential set, for example
#' `future::plan(future::multisession, workers = 4)`, the draws are drawn
#' and summarised on that plan's workers through the future.apply package,
#' a few chunks of draws per worker; otherwise one after another in this
#' session. Each draw then starts from the generator's state it would have
#' had here, which this session finds by running the generator through the
#' draws before (a small part of the work of drawing them), so the result
#' is the same on every backend and for any number of workers.
#'
#' @param sources The number of nodes from which the geodesic distances are
#'   searched, of an undirected or a directed fit (a two-mode fit's
#'   statistics have no distances, and refuse it). `NULL`, the default,
#'   searches from every node of a network of up to 5000 nodes, and from
#'   100 of a larger one: a breadth-first search from a source takes time of
#'   the order of the ties, and one from every node of 10^5 would take
#'   hours. Fewer than all are a random sample of the nodes, the same for a
#'   given n and number (drawn apart from the generator, which is left as it
#'   was), and the same for the observed network and every draw; the
#'   distance counts are then those of the pairs of a source and another
#'   node (a pair of two sources counted from each; of a directed network
#'   the ordered pairs from a source, along directed paths), `n - 1` per
#'   source with the unreachable ones, and the degree and distance bins run
#'   only to the largest value seen. The sources are returned as `sources`.
#' @section Large networks:
#' The networks of a sampled fit, of an undirected fit of more than 5000
#' nodes and of a directed or two-mode fit of more than 5000^2 / 2 entries
#' (a directed network of 3536 nodes or more) are drawn by thinning, in
#' time of the order of their ties (see [simulate.lsm()]), kept as their
#' ties, and compared by their degrees, their transitivity (of a two-mode
#' network, its 4-cycles) and the distances from `sources` nodes. The
#' transitivity counts triangles by igraph, in time of the order of the
#' sum over the ties of the smaller degree at their ends; without igraph it
#' takes a sparse product, and is `NA` where the paths of length two number
#' more than 5e7. The directed transitivity and the 4-cycles are sums over
#' sparse products taken a block of columns at a time, in memory of the
#' order of the ties: the directed closure takes time of the order of the
#' smallest of the sums over the nodes of in-degree x out-degree, of
#' out-degree squared and of in-degree squared; the 4-cycles of the smaller
#' of the sums of the squared degrees of the row nodes and of the column
#' nodes (each the number of paths of length two through those nodes),
#' about two seconds per 10^7 of them.
#'
#' @param progress If `TRUE`, show one progress bar over the draws (with
#'   the progressr package's handlers where it is installed; otherwise when
#'   they take more than a few seconds, about a minute each at n = 40,000).
#'   The default shows it in interactive sessions. Ctrl-C stops `gof()`
#'   within a draw.
#' @return An object of class `"lsm_gof"`: a list with an element per
#'   statistic (`degree`, `transitivity` and `distance` of an undirected fit;
#'   `out_degree`, `in_degree`, `reciprocity`, `transitivity` and `distance`
#'   of a directed one; `row_degree`, `column_degree` and `four_cycles` of a
#'   two-mode one), each a list of `observed` (a named vector of counts per
#'   bin, or one number) and `simulated` (a matrix with one row per draw and
#'   one column per bin, or a vector of `nsim` numbers); and `nsim`, `n`
#'   (the number of nodes: n of a directed network, n1 + n2 of a two-mode
#'   one) and `seed` (the generator's state before drawing, as the attribute
#'   `"seed"` of [simulate.lsm()]'s result); with fewer sources than nodes,
#'   `sources`, the nodes the distances were searched from. A directed or two-mode fit's
#'   result also has `network_kind` (`"directed"` or `"two_mode"`) and
#'   `sizes` (n1 and n2).
#' @seealso [simulate.lsm()], [lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' check <- gof(fit, nsim = 50, seed = 1)
#' check
#' plot(check)
#'
#' # A directed network of 30 nodes, drawn from the model with positions of
#' # its own for sending and receiving.
#' set.seed(1)
#' U <- matrix(rnorm(60), 30)
#' V <- matrix(rnorm(60), 30)
#' A <- matrix(rbinom(900, 1, plogis(-1 + tcrossprod(U, V))), 30)
#' diag(A) <- 0
#' directed <- lsm(A, k = 2)
#' gof(directed, nsim = 20, seed = 1)
#'
#' # A two-mode network: the ties of the 34 members of karate to its five
#' # members of the highest degree, 1, 2, 3, 33 and 34.
#' B <- karate[, c(1:3, 33:34)]
#' plot(gof(lsm(B, k = 1), nsim = 20, seed = 1))
#' @export
gof <- function(fit, nsim = 100, seed = NULL, progress = interactive(), sources = NULL) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  fit <- as_current_fit(fit)
  nsim <- check_whole(nsim, "nsim", 1, .Machine$integer.max, "from 1")
  seed <- check_seed(seed)
  progress <- check_flag(progress, "progress")
  if (!is.null(sources) && fit_kind(fit) == "two_mode") {
    stop_argument("`sources` is for undirected and directed fits; the statistics of a ",
                  "two-mode fit have no distances")
  }
  unobserved <- fit$unobserved %||% matrix(integer(0), 0, 2)
  counter <- if (requireNamespace("igraph", quietly = TRUE)) "igraph" else "Matrix"
  if (counter == "Matrix" && !requireNamespace("Matrix", quietly = TRUE)) {
    stop_argument("gof() needs the igraph or the Matrix package; install one of them")
  }
  # How a network is drawn and summarised, and how many uniforms a draw
  # takes; the ties are pairs i < j of an undirected network, entries (i, j)
  # of the n1 x n2 matrix of the others.
  kind <- fit_kind(fit)
  n <- rows <- if (kind == "undirected") fit$n else fit$sizes[1]
  if (kind == "two_mode") n <- sum(fit$sizes)
  uniforms <- if (kind == "undirected") n * (n - 1) / 2 else two_sided_uniforms(fit)
  # Large networks' distances are searched from a sample of the nodes,
  # the same sample for every network compared.
  chosen <- NULL
  if (kind != "two_mode") {
    sources <- if (is.null(sources)) if (n > large_network) min(100, n) else n else
      check_whole(sources, "sources", 1, n, paste("from 1 to the number of nodes,", n))
    if (sources < n) chosen <- sort(with_user_seed(1L, sample.int(n, sources))$value)
  }
  summarise <- switch(kind,
    undirected = function(ties) network_statistics(ties, n, counter, chosen),
    directed = {
      hidden <- pair_key(unobserved, rows)
      function(ties) directed_statistics(ties, rows, hidden, counter, chosen)
    },
    two_mode = function(ties) two_mode_statistics(ties, fit$sizes, n <= large_network))

  observed <- drop_pairs(fit$ties, unobserved, rows)
  statistics <- list(summarise(observed))
  # Here the draws take the generator's numbers one after another; on the
  # workers of a plan each starts from the state it would have had here.
  # Networks drawn by thinning each start from a seed of their own, taken
  # when the drawer is made.
  drawn <- with_user_seed(seed, {
    draw <- network_drawer(fit, nsim, unobserved)
    states <- if (task_backend(1) == "future" && !thinned(fit)) {
      draw_states(nsim, uniforms)
    }
    run_tasks(seq_len(nsim), function(s) {
      ties <- if (is.null(states)) draw(s) else with_state(states[[s]], draw(s))
      summarise(ties)
    }, progress = progress, label = "Drawing networks")
  })
  statistics <- c(statistics, drawn$value)

  compared <- lapply(names(statistics[[1]]), function(name) {
    values <- lapply(statistics, `[[`, name)
    if (name == "distance" || grepl("degree$", name)) {
      table <- if (name == "distance") bin_table(values, 1, "unreachable") else
        bin_table(values, 0, "")
      list(observed = table[1, ], simulated = table[-1, , drop = FALSE])
    } else {
      values <- vapply(values, identity, 0)
      list(observed = values[1], simulated = values[-1])
    }
  })
  names(compared) <- names(statistics[[1]])
  structure(c(compared, list(nsim = nsim, n = n, seed = drawn$seed),
              if (!is.null(chosen)) list(sources = chosen),
              if (fit_kind(fit) != "undirected") {
                list(network_kind = fit$network_kind, sizes = fit$sizes)
              }),
            class = "lsm_gof")
}

# Degree counts (degrees 0 to n - 1), transitivity and distance counts
# (distances 1 to n - 1, then unreachable) of the network with these ties.
# With `sources`, the distances are those of the pairs of a source and
# another node (each pair of two sources counted from both), and the
# counts run only to the largest degree and distance found: a large
# network's n bins would fill the memory over many draws.
network_statistics <- function(ties, n, counter, sources = NULL) {
  degrees <- tabulate(ties, nbins = n)
  triples <- sum(degrees * (degrees - 1) / 2)
  if (is.null(sources)) {
    counts <- if (counter == "igraph") igraph_counts(ties, n) else sparse_counts(ties, n)
    distance <- numeric(n)
    distance[seq_along(counts$distance)] <- counts$distance
    distance[n] <- n * (n - 1) / 2 - sum(counts$distance)
    degree <- tabulate(degrees + 1, nbins = n)
  } else {
    counts <- source_counts(ties, n, sources, counter, degrees)
    distance <- c(counts$distance, length(sources) * (n - 1) - sum(counts$distance))
    degree <- tabulate(degrees + 1)
  }
  list(degree = degree,
       transitivity = if (triples > 0) 3 * counts$triangles / triples else NA_real_,
       distance = distance)
}

# The triangles and the distances from `sources` of a large network: by
# igraph, a block of sources at a time, or by the breadth-first search of
# sparse_counts(). Without igraph the triangles come from a sparse product
# only where the paths of length two number at most 5e7, and are NA
# beyond.
source_counts <- function(ties, n, sources, counter, degrees) {
  if (counter == "igraph") {
    graph <- igraph::add_edges(igraph::make_empty_graph(n, directed = FALSE),
                               as.vector(t(ties)))
    return(list(triangles = sum(igraph::count_triangles(graph)) / 3,
                distance = source_distances(graph, sources, "all")))
  }
  triangles <- if (sum(as.double(degrees)^2) <= 5e7) {
    A <- Matrix::sparseMatrix(i = c(ties[, 1], ties[, 2]), j = c(ties[, 2], ties[, 1]),
                              x = 1, dims = c(n, n))
    sum((A %*% A) * A) / 6
  } else NA_real_
  list(triangles = triangles, distance = sparse_counts(ties, n, sources = sources)$distance)
}

# The number of pairs of a source and a node at distance 1, 2, ... of an
# igraph graph, searched by igraph a block of sources at a time (`mode`
# "all" for an undirected graph, "out" along a directed one's ties).
source_distances <- function(graph, sources, mode) {
  n <- igraph::vcount(graph)
  distance <- numeric(0)
  width <- max(1L, as.integer(2^22 / n))
  for (first in seq(1L, length(sources), by = width)) {
    block <- sources[first:min(length(sources), first + width - 1L)]
    d <- igraph::distances(graph, v = block, mode = mode)
    found <- tabulate(d[is.finite(d) & d > 0])
    length(distance) <- max(length(distance), length(found))
    distance[is.na(distance)] <- 0
    distance[seq_along(found)] <- distance[seq_along(found)] + found
  }
  distance
}

# Out- and in-degree counts (degrees 0 to n - 1), reciprocity, transitivity
# and distance counts (distances 1 to n - 1 along directed paths, then
# unreachable, over ordered pairs) of the directed network with these ties,
# entries (i, j) for i -> j. `hidden` are the keys (pair_key()) of the
# unobserved entries: a tie i -> j counts towards the reciprocity only when
# j -> i is observed. The transitivity is the share of the paths
# i -> j -> k (k not i) that the tie i -> k closes. With `sources`, the
# distances are those of the ordered pairs from a source to another node,
# n - 1 per source with the unreachable ones, and the counts run only to
# the largest degree and distance found, as network_statistics()'s do.
directed_statistics <- function(ties, n, hidden, counter, sources = NULL) {
  out <- tabulate(ties[, 1], nbins = n)
  into <- tabulate(ties[, 2], nbins = n)
  back <- pair_key(ties[, 2:1, drop = FALSE], n)
  returned <- back %in% pair_key(ties, n)
  seen <- !(back %in% hidden)
  # The paths i -> j -> i are the returned ties.
  paths <- sum(as.double(out) * into) - sum(returned)
  closed <- closed_paths(ties, n, out, into)
  graph <- if (counter == "igraph") {
    igraph::add_edges(igraph::make_empty_graph(n, directed = TRUE), as.vector(t(ties)))
  }
  if (is.null(sources)) {
    reached <- if (counter == "igraph") {
      igraph::distance_table(graph, directed = TRUE)$res
    } else {
      sparse_counts(ties, n, directed = TRUE)$distance
    }
    distance <- numeric(n)
    distance[seq_along(reached)] <- reached
    distance[n] <- n * (n - 1) - sum(reached)
  } else {
    reached <- if (counter == "igraph") source_distances(graph, sources, "out") else
      sparse_counts(ties, n, directed = TRUE, sources = sources)$distance
    distance <- c(reached, length(sources) * (n - 1) - sum(reached))
  }
  counts <- function(degrees) {
    tabulate(degrees + 1, nbins = if (is.null(sources)) n else max(degrees) + 1)
  }
  list(out_degree = counts(out), in_degree = counts(into),
       reciprocity = if (any(seen)) sum(returned) / sum(seen) else NA_real_,
       transitivity = if (paths > 0) closed / paths else NA_real_,
       distance = distance)
}

# The paths i -> j -> k closed by a tie i -> k of a directed network: the
# sum over the ties of A of the entries of A A, or equally of A'A or A A'
# (each counts the triples of ties i -> j, j -> k, i -> k), whichever
# takes the fewest multiplications: the sum over the nodes of in x out
# degree, of out-degree squared or of in-degree squared.
closed_paths <- function(ties, n, out, into) {
  A <- Matrix::sparseMatrix(i = ties[, 1], j = ties[, 2], x = 1, dims = c(n, n))
  cost <- c(sum(as.double(out) * into), sum(as.double(out)^2), sum(as.double(into)^2))
  masked <- function(P, cols) masked_sum(P, A[, cols, drop = FALSE])
  switch(which.min(cost),
         block_product_sum(A, A, masked),
         block_product_sum(Matrix::t(A), A, masked),
         block_product_sum(A, Matrix::t(A), masked))
}

# The sum of the entries of the sparse matrix P where the sparse matrix M
# (of P's size) has one, sum(P * M) for a 0/1 matrix M: the entries of M
# are looked up among those of P by their place in column-major order, in
# which both hold them sorted. Matrix's own product of the two takes
# several times longer.
masked_sum <- function(P, M) {
  place <- function(S) S@i + nrow(S) * rep.int(seq_len(ncol(S)) - 1, diff(S@p))
  found <- place(P)
  wanted <- place(M)
  at <- findInterval(wanted, found)
  hit <- at > 0
  hit[hit] <- found[at[hit]] == wanted[hit]
  sum(P@x[at[hit]])
}

# The sum of f(P, cols) over blocks of columns `cols` of the sparse product
# P = X Y[, cols]: the blocks are cut so that each product takes about
# `budget` multiplications at most, and so holds at most as many entries.
# A product of a large network's matrices holds an entry per path of length
# two, which could take gigabytes at once.
block_product_sum <- function(X, Y, f, budget = 2^23) {
  work <- diff(X@p)[Y@i + 1]
  cumulative <- c(0, cumsum(as.double(work)))[Y@p[-1] + 1]
  block <- cumulative %/% budget
  total <- 0
  for (cols in split(seq_len(ncol(Y)), block)) {
    total <- total + f(X %*% Y[, cols, drop = FALSE], cols)
  }
  total
}

# Row and column degree counts (row degrees 0 to n2, column degrees 0 to
# n1) and the 4-cycle closure of the two-mode network with these ties,
# entries (i, j) of its n1 x n2 matrix: the share of the paths of three ties
# (row, column, row, column) that a fourth tie closes into a 4-cycle, 4 x
# the 4-cycles over the paths, as a 4-cycle holds four such paths. The
# 4-cycles are counted from the number of neighbours each pair of nodes of
# one side shares, through the other side's nodes: the side in the middle
# is the one whose sum of squared degrees (the multiplications of the
# product) is the smaller, and the product is taken in blocks. The paths
# come from the degrees at the two ends of their middle tie. Unless
# `whole`, the degree counts run only to the largest degree found, as
# those of a large network's draws must (bin_table() pads them).
two_mode_statistics <- function(ties, sizes, whole = TRUE) {
  rows <- tabulate(ties[, 1], nbins = sizes[1])
  cols <- tabulate(ties[, 2], nbins = sizes[2])
  B <- Matrix::sparseMatrix(i = ties[, 1], j = ties[, 2], x = 1, dims = sizes)
  across_columns <- sum(as.double(cols)^2) <= sum(as.double(rows)^2)
  outer <- if (across_columns) rows else cols
  if (!across_columns) B <- Matrix::t(B)
  # Each pair of nodes twice, and each node with itself as its degree.
  shared <- block_product_sum(B, Matrix::t(B), function(P, cols) sum(choose(P@x, 2)))
  cycles <- (shared - sum(choose(outer, 2))) / 2
  paths <- sum((rows[ties[, 1]] - 1) * (cols[ties[, 2]] - 1.0))
  counts <- function(degrees, most) {
    tabulate(degrees + 1, nbins = if (whole) most + 1 else max(degrees) + 1)
  }
  list(row_degree = counts(rows, sizes[2]), column_degree = counts(cols, sizes[1]),
       four_cycles = if (paths > 0) 4 * cycles / paths else NA_real_)
}

igraph_counts <- function(ties, n) {
  graph <- igraph::add_edges(igraph::make_empty_graph(n, directed = FALSE),
                             as.vector(t(ties)))
  list(triangles = sum(igraph::count_triangles(graph)) / 3,
       distance = igraph::distance_table(graph, directed = FALSE)$res)
}

# Distances by a breadth-first search from a block of sources at a time,
# each step one sparse product of the frontier with A. The step to distance
# 2 also gives the triangles: it counts the paths of length two from each
# source, and those that end at a neighbour of the source (reached already)
# close a triangle, each triangle counted six times. With `directed` the
# ties are i -> j, the search follows them forward and counts ordered pairs,
# and the triangles are not counted.
sparse_counts <- function(ties, n, block = 2^20, directed = FALSE, sources = seq_len(n)) {
  A <- if (directed) {
    Matrix::sparseMatrix(i = ties[, 1], j = ties[, 2], x = 1, dims = c(n, n))
  } else {
    Matrix::sparseMatrix(i = c(ties[, 1], ties[, 2]), j = c(ties[, 2], ties[, 1]),
                         x = 1, dims = c(n, n))
  }
  degrees <- tabulate(ties, nbins = n)
  closed <- 0
  distance <- numeric(0)
  width <- max(1L, as.integer(block / n))
  for (first in seq(1L, length(sources), by = width)) {
    from <- sources[first:min(length(sources), first + width - 1L)]
    m <- length(from)
    at <- seq_len(m) + m * (from - 1)
    reached <- matrix(FALSE, m, n)
    reached[at] <- TRUE
    d <- 0L
    repeat {
      step <- pattern_rows(at, m, n) %*% A
      # Positions of the non-zeros of the product, as indices into `reached`.
      at <- step@i + 1 + m * rep.int(seq_len(n) - 1, diff(step@p))
      seen <- reached[at]
      # The paths back to the source itself are its degree.
      if (d == 1L && !directed) closed <- closed + sum(step@x[seen]) - sum(degrees[from])
      at <- at[!seen]
      if (length(at) == 0) break
      d <- d + 1L
      if (length(distance) < d) distance[d] <- 0
      distance[d] <- distance[d] + length(at)
      reached[at] <- TRUE
    }
  }
  # An undirected pair was reached from both of its ends, where every node
  # was a source.
  list(triangles = closed / 6,
       distance = if (directed || length(sources) < n) distance else distance / 2)
}

# The m x n sparse matrix with ones at the given positions, which are
# increasing indices in column-major order.
pattern_rows <- function(at, m, n) {
  columns <- tabulate((at - 1) %/% m + 1, nbins = n)
  methods::new("dgCMatrix", i = as.integer((at - 1) %% m), p = c(0L, cumsum(columns)),
               x = rep(1, length(at)), Dim = c(as.integer(m), as.integer(n)))
}

# One row per network of counts over shared bins: `from` names the first,
# the rows are cut after the last bin that is non-zero anywhere, and `last`,
# if not "", names a final bin that is always kept.
bin_table <- function(counts, from, last) {
  if (last != "") {
    ends <- vapply(counts, function(x) x[length(x)], 0)
    counts <- lapply(counts, function(x) x[-length(x)])
  }
  # Counts cut short (of large networks) are padded with zeros.
  width <- max(lengths(counts))
  kept <- do.call(rbind, lapply(counts, function(x) {
    if (length(x) == width) x else c(x, rep(0L, width - length(x)))
  }))
  used <- which(colSums(kept) > 0)
  width <- min(max(c(used, 1L)), ncol(kept))
  names <- as.character(seq_len(width) - 1 + from)
  table <- kept[, seq_len(width), drop = FALSE]
  if (last != "") {
    table <- cbind(table, ends)
    names <- c(names, last)
  }
  dimnames(table) <- list(NULL, names)
  table
}

#' @rdname gof
#' @param x An object from `gof()`.
#' @param ... Unused by `print()`; passed to [graphics::boxplot()] by
#'   `plot()`, in place of its defaults.
#' @details `print()` gives the mean and the 2.5% and 97.5% quantiles of
#'   each statistic over the draws, first the single numbers, then the
#'   distributions, whose quantiles it gives as whole numbers of nodes and of
#'   pairs, as the counts are, and marks an observed value outside those
#'   bounds. `plot()` draws a panel per statistic, three to a row: boxes for
#'   the draws, the observed network as a red line with points.
#' @export
print.lsm_gof <- function(x, ...) {
  cat("Goodness of fit: the observed network against ", x$nsim,
      " networks drawn from the fit\n", sep = "")
  shown <- gof_statistics(x)
  # The single numbers first, then the distributions.
  single <- vapply(shown, function(s) !is.matrix(x[[s$name]]$simulated), TRUE)
  for (statistic in shown[order(!single)]) {
    value <- x[[statistic$name]]
    cat("\n", statistic$heading, ":\n", sep = "")
    if (is.matrix(value$simulated)) {
      print(gof_rows(value$simulated, value$observed, counts = TRUE))
    } else {
      rows <- gof_rows(matrix(value$simulated), value$observed)
      rownames(rows) <- ""
      print(rows)
    }
  }
  cat("\n* observed value outside the middle 95% of the draws\n")
  invisible(x)
}

# The statistics of a gof() result in the order plot() draws them, each
# with its element's name, the heading print() gives it, and the title and
# axis labels of its panel.
gof_statistics <- function(x) {
  statistic <- function(name, heading, title, xlab, ylab) {
    list(name = name, heading = heading, title = title, xlab = xlab, ylab = ylab)
  }
  switch(x$network_kind %||% "undirected",
    undirected = list(
      statistic("degree", "Degree distribution (nodes of each degree)", "Degree distribution",
                "Degree", "Nodes"),
      statistic("transitivity", "Transitivity", "Transitivity", "",
                "Global clustering coefficient"),
      if (is.null(x$sources)) {
        statistic("distance", "Geodesic distances (pairs at each distance)",
                  "Geodesic distances", "Geodesic distance", "Pairs")
      } else {
        statistic("distance", paste0("Geodesic distances from ", length(x$sources),
                                     " sampled sources (pairs of a source and a node at ",
                                     "each distance)"),
                  paste("Geodesic distances from", length(x$sources), "sources"),
                  "Geodesic distance", "Pairs from the sources")
      }),
    directed = list(
      statistic("out_degree", "Out-degree distribution (nodes of each out-degree)",
                "Out-degree distribution", "Out-degree", "Nodes"),
      statistic("in_degree", "In-degree distribution (nodes of each in-degree)",
                "In-degree distribution", "In-degree", "Nodes"),
      statistic("reciprocity", "Reciprocity (share of ties returned)", "Reciprocity", "",
                "Share of ties returned"),
      statistic("transitivity", "Transitivity (share of two-paths i -> j -> k closed by i -> k)",
                "Transitivity", "", "Share of two-paths closed"),
      if (is.null(x$sources)) {
        statistic("distance",
                  "Geodesic distances along directed paths (ordered pairs at each distance)",
                  "Geodesic distances (directed)", "Geodesic distance", "Ordered pairs")
      } else {
        statistic("distance", paste0("Geodesic distances along directed paths from ",
                                     length(x$sources), " sampled sources (ordered pairs ",
                                     "from a source at each distance)"),
                  paste("Geodesic distances (directed) from", length(x$sources), "sources"),
                  "Geodesic distance", "Ordered pairs from the sources")
      }),
    two_mode = list(
      statistic("row_degree", "Row degree distribution (row nodes of each degree)",
                "Row degree distribution", "Row degree", "Row nodes"),
      statistic("column_degree", "Column degree distribution (column nodes of each degree)",
                "Column degree distribution", "Column degree", "Column nodes"),
      statistic("four_cycles", "4-cycles (share of paths of three ties closed into a 4-cycle)",
                "4-cycles", "", "Share of 3-paths closed")))
}

# Counts are shown whole, and the mark outside compares them with the
# bounds as shown; signif() would also turn 1234 pairs into 1230.
gof_rows <- function(simulated, observed, counts = FALSE) {
  range <- apply(simulated, 2, stats::quantile, c(0.025, 0.975), na.rm = TRUE, names = FALSE)
  if (counts) range <- round(range)
  outside <- observed < range[1, ] | observed > range[2, ]
  number <- function(x) format(signif(ifelse(is.nan(x), NA, x), 3), drop0trailing = TRUE)
  whole <- function(x) format(round(x), scientific = FALSE)
  bound <- if (counts) whole else number
  mean <- colMeans(simulated, na.rm = TRUE)
  data.frame(observed = bound(observed),
             mean = if (counts) format(round(mean, 1), scientific = FALSE) else number(mean),
             `2.5%` = bound(range[1, ]), `97.5%` = bound(range[2, ]),
             ` ` = ifelse(!is.na(outside) & outside, "*", ""),
             row.names = colnames(simulated), check.names = FALSE)
}

#' @rdname gof
#' @export
plot.lsm_gof <- function(x, ...) {
  shown <- gof_statistics(x)
  old <- graphics::par(mfrow = c(ceiling(length(shown) / 3), min(length(shown), 3)))
  on.exit(graphics::par(old))
  for (p in seq_along(shown)) {
    statistic <- shown[[p]]
    value <- x[[statistic$name]]
    simulated <- value$simulated
    if (!is.matrix(simulated)) simulated <- matrix(simulated, dimnames = list(NULL, ""))
    observed <- value$observed
    values <- c(simulated, observed)
    limits <- if (all(is.na(values))) c(0, 1) else range(values, na.rm = TRUE)
    distance <- statistic$name == "distance"
    args <- merge_arguments(list(main = statistic$title, xlab = statistic$xlab,
                                 ylab = statistic$ylab, col = "grey90", border = "grey50",
                                 outline = FALSE, ylim = limits,
                                 xaxt = if (distance) "n" else "s"),
                            list(...))
    bins <- as.data.frame(simulated, optional = TRUE)
    boxes <- do.call(graphics::boxplot, c(list(bins), args))
    if (distance && !identical(list(...)$xaxt, "n")) distance_axis(colnames(simulated))
    at <- seq_along(observed)
    graphics::lines(at, observed, type = "b", pch = 19, col = "firebrick", lwd = 2)
    if (p == 1) {
      graphics::legend(
        emptiest_corner(c(rep(at, each = nrow(boxes$stats)), at), c(boxes$stats, observed)),
        legend = c("observed", "simulated"), col = c("firebrick", NA), lty = c(1, NA),
        lwd = c(2, NA), pch = c(19, NA), fill = c(NA, args$col[1]),
        border = c(NA, args$border[1]), bty = "n")
    }
  }
  invisible(x)
}

# The distance bins' axis, the last bin labelled "unreachable" as in the
# printed table. axis() would drop that label where it overlaps its
# neighbours', so it is drawn on its own and the finite distances' labels
# that would overlap it give way.
distance_axis <- function(names) {
  last <- length(names)
  graphics::axis(1, at = last, labels = names[last])
  if (last == 1) return()
  width <- function(s) graphics::strwidth(s, cex = graphics::par("cex.axis"))
  finite <- seq_len(last - 1)
  room <- (width(names[last]) + width(names[finite])) / 2 + width("m")
  keep <- last - finite >= room
  if (any(keep)) graphics::axis(1, at = finite[keep], labels = names[finite][keep])
}
