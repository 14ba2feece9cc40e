#' Goodness of fit of a latent space model
#'
#' Draws networks from a fit and compares three statistics of the observed
#' network with their distribution over the draws: the degree distribution,
#' the transitivity and the distribution of geodesic distances. A model that
#' fits reproduces them; an observed value far outside the simulated range
#' shows what the model misses.
#'
#' @section The statistics:
#' \describe{
#'   \item{degree}{the number of nodes with degree 0, 1, 2, ...;}
#'   \item{transitivity}{the global clustering coefficient, 3 x the number of
#'     triangles / the number of connected triples (paths of length two), `NA`
#'     for a network without connected triples;}
#'   \item{distance}{the number of pairs of nodes at geodesic distance 1, 2,
#'     ..., and the number of pairs joined by no path at all, in the bin
#'     `"unreachable"`.}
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
#' pairs. The degrees, triangles and paths therefore use observed ties only;
#' the unobserved pairs still count among the pairs of the distance
#' distribution.
#'
#' The triangles and distances are counted by igraph when it is installed,
#' and otherwise with sparse matrix products of the Matrix package. Neither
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
#' @param progress If `TRUE`, show one progress bar over the draws (with
#'   the progressr package's handlers where it is installed; otherwise when
#'   they take more than a few seconds, about a minute each at n = 40,000).
#'   The default shows it in interactive sessions. Ctrl-C stops `gof()`
#'   within a draw.
#' @return An object of class `"lsm_gof"`: a list with the elements
#'   `degree`, `transitivity` and `distance`, each a list of `observed` (a
#'   named vector of counts per bin, or one number for the transitivity) and
#'   `simulated` (a matrix with one row per draw and one column per bin, or a
#'   vector of `nsim` numbers); and `nsim`, `n` and `seed` (the generator's
#'   state before drawing, as the attribute `"seed"` of [simulate.lsm()]'s
#'   result).
#' @seealso [simulate.lsm()], [lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' check <- gof(fit, nsim = 50, seed = 1)
#' check
#' plot(check)
#' @export
gof <- function(fit, nsim = 100, seed = NULL, progress = interactive()) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  undirected_only(fit, "gof")
  nsim <- check_whole(nsim, "nsim", 1, .Machine$integer.max, "from 1")
  seed <- check_seed(seed)
  progress <- check_flag(progress, "progress")
  n <- fit$n
  unobserved <- fit$unobserved %||% matrix(integer(0), 0, 2)
  counter <- if (requireNamespace("igraph", quietly = TRUE)) "igraph" else "Matrix"
  if (counter == "Matrix" && !requireNamespace("Matrix", quietly = TRUE)) {
    stop_argument("gof() needs the igraph or the Matrix package; install one of them")
  }

  observed <- drop_pairs(fit$ties, unobserved, n)
  statistics <- list(network_statistics(observed, n, counter))
  # Here the draws take the generator's numbers one after another; on the
  # workers of a plan each starts from the state it would have had here.
  drawn <- with_user_seed(seed, {
    states <- if (task_backend(1) == "future") draw_states(nsim, n)
    run_tasks(seq_len(nsim), function(s) {
      ties <- if (is.null(states)) {
        draw_network(fit$alpha, fit$Z, unobserved)
      } else {
        with_state(states[[s]], draw_network(fit$alpha, fit$Z, unobserved))
      }
      network_statistics(ties, n, counter)
    }, progress = progress, label = "Drawing networks")
  })
  statistics <- c(statistics, drawn$value)

  degree <- bin_table(lapply(statistics, `[[`, "degree"), 0, "")
  distance <- bin_table(lapply(statistics, `[[`, "distance"), 1, "unreachable")
  transitivity <- vapply(statistics, `[[`, 0, "transitivity")
  structure(list(
    degree = list(observed = degree[1, ], simulated = degree[-1, , drop = FALSE]),
    transitivity = list(observed = transitivity[1], simulated = transitivity[-1]),
    distance = list(observed = distance[1, ], simulated = distance[-1, , drop = FALSE]),
    nsim = nsim, n = n, seed = drawn$seed
  ), class = "lsm_gof")
}

# The ties without the given pairs, both as two-column matrices of i < j.
drop_pairs <- function(ties, pairs, n) {
  ties <- matrix(as.integer(ties), ncol = 2)
  if (nrow(pairs) == 0) return(ties)
  ties[!(pair_key(ties, n) %in% pair_key(pairs, n)), , drop = FALSE]
}

# Degree counts (degrees 0 to n - 1), transitivity and distance counts
# (distances 1 to n - 1, then unreachable) of the network with these ties.
network_statistics <- function(ties, n, counter) {
  degrees <- tabulate(ties, nbins = n)
  triples <- sum(degrees * (degrees - 1) / 2)
  counts <- if (counter == "igraph") igraph_counts(ties, n) else sparse_counts(ties, n)
  distance <- numeric(n)
  distance[seq_along(counts$distance)] <- counts$distance
  distance[n] <- n * (n - 1) / 2 - sum(counts$distance)
  list(degree = tabulate(degrees + 1, nbins = n),
       transitivity = if (triples > 0) 3 * counts$triangles / triples else NA_real_,
       distance = distance)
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
# close a triangle, each triangle counted six times.
sparse_counts <- function(ties, n, block = 2^20) {
  A <- Matrix::sparseMatrix(i = c(ties[, 1], ties[, 2]), j = c(ties[, 2], ties[, 1]),
                            x = 1, dims = c(n, n))
  degrees <- tabulate(ties, nbins = n)
  closed <- 0
  distance <- numeric(0)
  width <- max(1L, as.integer(block / n))
  for (first in seq(1L, n, by = width)) {
    sources <- first:min(n, first + width - 1L)
    m <- length(sources)
    at <- seq_len(m) + m * (sources - 1)
    reached <- matrix(FALSE, m, n)
    reached[at] <- TRUE
    d <- 0L
    repeat {
      step <- pattern_rows(at, m, n) %*% A
      # Positions of the non-zeros of the product, as indices into `reached`.
      at <- step@i + 1 + m * rep.int(seq_len(n) - 1, diff(step@p))
      seen <- reached[at]
      # The paths back to the source itself are its degree.
      if (d == 1L) closed <- closed + sum(step@x[seen]) - sum(degrees[sources])
      at <- at[!seen]
      if (length(at) == 0) break
      d <- d + 1L
      if (length(distance) < d) distance[d] <- 0
      distance[d] <- distance[d] + length(at)
      reached[at] <- TRUE
    }
  }
  # Each pair was reached from both of its ends.
  list(triangles = closed / 6, distance = distance / 2)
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
  table <- do.call(rbind, counts)
  kept <- if (last == "") table else table[, -ncol(table), drop = FALSE]
  used <- which(colSums(kept) > 0)
  width <- min(max(c(used, 1L)), ncol(kept))
  names <- as.character(seq_len(width) - 1 + from)
  if (last == "") {
    table <- table[, seq_len(width), drop = FALSE]
  } else {
    table <- table[, c(seq_len(width), ncol(table)), drop = FALSE]
    names <- c(names, last)
  }
  dimnames(table) <- list(NULL, names)
  table
}

#' @rdname gof
#' @param x An object from `gof()`.
#' @param ... Unused by `print()`; passed to [graphics::boxplot()] by
#'   `plot()`, in place of its defaults.
#' @details `print()` gives the quantiles of the degree and distance
#'   distributions as whole numbers of nodes and of pairs, as the counts
#'   are, and marks an observed value outside those bounds. `plot()` draws a
#'   panel per statistic: boxes for the draws, the observed network as a red
#'   line with points.
#' @export
print.lsm_gof <- function(x, ...) {
  cat("Goodness of fit: the observed network against ", x$nsim,
      " networks drawn from the fit\n", sep = "")
  cat("\nTransitivity:\n")
  transitivity <- gof_rows(matrix(x$transitivity$simulated),
                           x$transitivity$observed)
  rownames(transitivity) <- ""
  print(transitivity)
  cat("\nDegree distribution (nodes of each degree):\n")
  print(gof_rows(x$degree$simulated, x$degree$observed, counts = TRUE))
  cat("\nGeodesic distances (pairs at each distance):\n")
  print(gof_rows(x$distance$simulated, x$distance$observed, counts = TRUE))
  cat("\n* observed value outside the middle 95% of the draws\n")
  invisible(x)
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
  old <- graphics::par(mfrow = c(1, 3))
  on.exit(graphics::par(old))
  panels <- list(
    list(x$degree$simulated, x$degree$observed, "Degree distribution", "Degree", "Nodes"),
    list(matrix(x$transitivity$simulated, dimnames = list(NULL, "")),
         x$transitivity$observed, "Transitivity", "", "Global clustering coefficient"),
    list(x$distance$simulated, x$distance$observed, "Geodesic distances",
         "Geodesic distance", "Pairs")
  )
  for (p in seq_along(panels)) {
    panel <- panels[[p]]
    values <- c(panel[[1]], panel[[2]])
    limits <- if (all(is.na(values))) c(0, 1) else range(values, na.rm = TRUE)
    distance <- p == 3
    args <- merge_arguments(list(main = panel[[3]], xlab = panel[[4]], ylab = panel[[5]],
                                 col = "grey90", border = "grey50", outline = FALSE,
                                 ylim = limits, xaxt = if (distance) "n" else "s"),
                            list(...))
    bins <- as.data.frame(panel[[1]], optional = TRUE)
    boxes <- do.call(graphics::boxplot, c(list(bins), args))
    if (distance && !identical(list(...)$xaxt, "n")) distance_axis(colnames(panel[[1]]))
    at <- seq_along(panel[[2]])
    graphics::lines(at, panel[[2]], type = "b", pch = 19, col = "firebrick", lwd = 2)
    if (p == 1) {
      graphics::legend(
        emptiest_corner(c(rep(at, each = nrow(boxes$stats)), at), c(boxes$stats, panel[[2]])),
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
