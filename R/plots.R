# Plots of a fit and of a choice of k.

#' @rdname lsm-methods
#' @param which `"positions"` plots two latent dimensions (the only one
#'   against the node index when k = 1) on the same scale; `"pairs"` plots
#'   every pair of dimensions with [graphics::pairs()] (k of 2 or more);
#'   `"objective"` plots the objective the fit climbed (`x$objective`)
#'   against the accepted step; `"degrees"`, for a directed or two-mode fit
#'   only, plots the degree parameters (see Details).
#' @param groups An optional grouping of the nodes (a factor or a vector of
#'   n) by which the points are coloured, with a legend. For a directed fit
#'   a value per node (n), which colours its point as a sender and as a
#'   receiver; for a two-mode fit a value per row node and then per column
#'   node (n1 + n2).
#' @param ties Whether to draw the network's ties as light segments under
#'   the points (k of 2 or more only); for a directed fit as arrows from
#'   the sender's position \eqn{u_i} to the receiver's \eqn{v_j}. The
#'   default draws them for networks of at most 5000 ties.
#' @param labels Labels for the points: a vector of n (`NA` or `""` for a
#'   node without one; for a directed fit one per node, for a two-mode fit
#'   n1 + n2 as for `groups`), `TRUE` for the node names (or numbers), or
#'   `FALSE` for none. The default labels the nodes of networks of at most
#'   50 nodes. Nodes at (nearly) the same spot of the plot share one label
#'   that lists them all. Each label goes above, below, left or right of its
#'   point, whichever first overlaps none of the labels placed before it.
#' @param dims The two latent dimensions to plot across and up, for
#'   `which = "positions"` and k of 2 or more.
#' @param max_labels The most labels to draw: past it only the nodes of
#'   the highest degree are labelled (ties in degree going to the earlier
#'   node). They are also placed first.
#' @param max_points The most nodes to plot: a network of more nodes (a
#'   sampled fit's, say) is plotted through a random sample of this many
#'   of them, the same on every call, which the subtitle states (the title,
#'   for `which = "pairs"`), with the ties between two nodes of the sample
#'   only. The points of 10^5 nodes would hide each other anyway. A
#'   directed fit's nodes sampled are each drawn as sender and as receiver;
#'   a two-mode fit of more than `max_points` row and column nodes shows
#'   half of them of each side, all of a side of fewer and the rest of the
#'   other.
#' @details `plot()` passes `...` on to [plot()] (to [graphics::pairs()] for
#'   `which = "pairs"`) in place of its own defaults, so that for example
#'   `col`, `pch`, `xlab` or `main` can be changed.
#'
#'   For a directed fit, `"positions"` and `"pairs"` draw the senders'
#'   positions `U` (filled circles) and the receivers' `V` (filled
#'   triangles) in the same axes, with a legend: a tie \eqn{i \to j}{i -> j}
#'   is the likelier the further \eqn{u_i}{u_i} points along \eqn{v_j}{v_j},
#'   a direction rather than a distance. A two-mode fit's row nodes (`U`)
#'   and column nodes (`V`) are drawn the same way. `"degrees"` plots a
#'   directed fit's `alpha_out` against its `alpha_in`, a point per node,
#'   with the line of equal degrees (the two have the same mean), and a
#'   two-mode fit's degree parameters against the nodes' numbers of ties,
#'   the row nodes' and the column nodes' in the two marker styles.
#' @export
plot.lsm <- function(x, which = c("positions", "objective", "pairs", "degrees"), groups = NULL,
                     ties = NULL, labels = NULL, dims = c(1, 2), max_labels = 50,
                     max_points = 5000, ...) {
  x <- as_current_fit(x)
  which <- match.arg(which)
  max_points <- check_whole(max_points, "max_points", 1, .Machine$integer.max, "from 1")
  if (which == "objective") {
    plot_objective(x, list(...))
  } else if (fit_kind(x) == "undirected") {
    plot_undirected(x, which, groups, ties, labels, dims, !missing(dims), max_labels,
                    max_points, ...)
  } else {
    plot_two_sided(x, which, groups, ties, labels, dims, !missing(dims), max_labels,
                   max_points, ...)
  }
  invisible(x)
}

# The objective the fit climbed, at the start and after each accepted step
# (each round, for the plain ascent).
plot_objective <- function(x, dots) {
  name <- objective_name(fit_terms(x))
  args <- merge_arguments(list(type = "l", xlab = "Accepted step",
                               ylab = paste0(toupper(substring(name, 1, 1)), substring(name, 2))),
                          dots)
  do.call(graphics::plot, c(list(seq_along(x$objective) - 1, x$objective), args))
}

# An undirected fit's plots of its positions. A network of more than
# `max_points` nodes is plotted through a sample of them (node_sample()),
# with the ties between two of the nodes shown.
plot_undirected <- function(x, which, groups, ties, labels, dims, dims_given, max_labels,
                            max_points, ...) {
  if (which == "degrees") {
    stop_argument("`which = \"degrees\"` plots the two degree parameters of each node of a ",
                  "directed or two-mode fit; an undirected fit has one per node, `x$alpha`")
  }
  k <- ncol(x$Z)
  if (k == 0) {
    stop_argument("`x` has no latent positions to plot (k = 0); ",
                  "use `which = \"objective\"`")
  }
  coloured <- group_colours(groups, x$n)
  shown <- node_sample(x$n, max_points)
  at <- shown$nodes %||% seq_len(x$n)
  colours <- coloured$colours
  if (length(colours) > 1) colours <- colours[at]
  Z <- x$Z[at, , drop = FALSE]
  if (which == "pairs") {
    plot_pairs(Z, colours, coloured, shown$note, list(...))
    return(invisible())
  }
  frame <- position_frame(Z, at, dims, dims_given, "Node", shown$note)
  max_labels <- check_whole(max_labels, "max_labels", 0, .Machine$integer.max, "from 0")
  if (!is.null(ties)) ties <- check_flag(ties, "ties")
  pairs <- x$ties %||% matrix(integer(0), 0, 2)
  degree <- tabulate(pairs, x$n)[at]
  labels <- point_labels(labels, x)[at]
  if (!is.null(shown$nodes)) pairs <- shown_ties(pairs[, 1], pairs[, 2], at, x$n)
  draw_positions(frame, list(col = colours, pch = 19), pairs, ties, labels, degree, max_labels,
                 FALSE, list(...))
  group_legend(coloured)
}

# A sample of `max_points` of `n` nodes for a large network's plot, the
# same on every call, and the note that says so; no sample where all the
# nodes are shown.
node_sample <- function(n, max_points) {
  if (n <= max_points) return(list(nodes = NULL, note = NULL))
  list(nodes = sort(with_user_seed(1L, sample.int(n, max_points))$value),
       note = paste0("A sample of ", count_text(max_points), " of the ", count_text(n),
                     " nodes"))
}

# The ties from the points `from` to the points `to` (of `total`) between
# two of the points shown, `at`, as rows of those.
shown_ties <- function(from, to, at, total) {
  place <- integer(total)
  place[at] <- seq_along(at)
  pairs <- cbind(place[from], place[to])
  pairs[pairs[, 1] > 0 & pairs[, 2] > 0, , drop = FALSE]
}

# Every pair of dimensions of the points' positions `Z`, under the note of
# a sample; `...` goes to pairs_plot() before the caller's `dots`.
plot_pairs <- function(Z, colours, coloured, note, dots, ...) {
  if (ncol(Z) < 2) {
    stop_argument("`which = \"pairs\"` needs two latent dimensions or more; `x` has k = 1")
  }
  if (!is.null(note) && is.null(dots$main)) dots$main <- note
  do.call(pairs_plot, c(list(Z, colours, coloured$groups, coloured$palette, ...), dots))
}

# The frame of a positions plot: the points' coordinates `xy` and the
# plot's defaults, two latent dimensions (`dims`) on the same scale, or
# for k = 1 the only one against `index`, the nodes' numbers; the note of
# a sample is the subtitle.
position_frame <- function(Z, index, dims, dims_given, index_label, note) {
  k <- ncol(Z)
  if (k == 1 && dims_given) {
    stop_argument("`dims` needs two latent dimensions; `x` has k = 1, ",
                  "which is plotted against the node index")
  }
  if (k == 1) {
    xy <- cbind(index, Z[, 1])
    defaults <- list(xlab = index_label, ylab = "Latent dimension 1")
  } else {
    dims <- check_dims(dims, k)
    xy <- Z[, dims, drop = FALSE]
    defaults <- list(xlab = paste("Latent dimension", dims[1]),
                     ylab = paste("Latent dimension", dims[2]), asp = 1)
  }
  if (!is.null(note)) defaults$sub <- note
  list(xy = xy, defaults = defaults, k = k)
}

# The points of a positions plot in its `frame`, drawn with `points` (col
# and pch) and the caller's `dots`, over the ties between them (`pairs`,
# rows of the points) where `ties` says so (by default for at most 5000
# ties and k of 2 or more), then labelled. The plot's arguments come back.
draw_positions <- function(frame, points, pairs, ties, labels, degree, max_labels, directed,
                           dots) {
  xy <- frame$xy
  draw_ties <- function() tie_lines(xy, pairs, directed)
  args <- merge_arguments(c(points, frame$defaults), dots)
  if (frame$k > 1 && (ties %||% (nrow(pairs) <= 5000))) args$panel.first <- quote(draw_ties())
  do.call(graphics::plot, c(list(xy[, 1], xy[, 2]), args))
  draw_labels(xy, labels, degree, max_labels, unique = directed)
  args
}

# The ties `pairs` from one row of `xy` to another, as segments, or for a
# directed network as arrows from the sender's point to the receiver's.
# An arrow stops short of its receiver by the marker's size, so that its
# head shows; an arrow of no length has no direction to draw.
tie_lines <- function(xy, pairs, directed) {
  from <- pairs[, 1]
  to <- pairs[, 2]
  if (directed) {
    inch <- diff(graphics::par("usr"))[c(1, 3)] / graphics::par("pin")
    dx <- xy[to, 1] - xy[from, 1]
    dy <- xy[to, 2] - xy[from, 2]
    reach <- pmax(0, 1 - 0.06 / sqrt((dx / inch[1])^2 + (dy / inch[2])^2))
    suppressWarnings(graphics::arrows(xy[from, 1], xy[from, 2], xy[from, 1] + reach * dx,
                                      xy[from, 2] + reach * dy, length = 0.06, angle = 25,
                                      col = "grey70", lwd = 0.7))
  } else {
    graphics::segments(xy[from, 1], xy[from, 2], xy[to, 1], xy[to, 2], col = "grey80",
                       lwd = 0.7)
  }
}

# The legend of the groups' colours, where the points have groups.
group_legend <- function(coloured) {
  if (is.null(coloured$groups)) return(invisible())
  graphics::legend("topright", legend = levels(coloured$groups),
                   col = coloured$palette[seq_len(nlevels(coloured$groups))], pch = 19,
                   bty = "n")
}

# The colour of each of `n` nodes by their groups (1 for all without),
# the groups as a factor and their palette.
group_colours <- function(groups, n, what = paste0("node (", n, ")")) {
  if (is.null(groups)) return(list(colours = 1, groups = NULL, palette = NULL))
  if (length(groups) != n) {
    stop_argument("`groups` must have one value per ", what, ", not ", length(groups))
  }
  groups <- as.factor(groups)
  palette <- grDevices::hcl.colors(max(nlevels(groups), 2), "Dark 3")
  list(colours = palette[as.integer(groups)], groups = groups, palette = palette)
}

# Labels at the points `xy` of the current plot: at most `most` of them,
# those of the highest degree first. With `unique`, points at the same spot
# that carry the same label (a directed network's node as sender and as
# receiver) show it once.
draw_labels <- function(xy, labels, degree, most, unique = FALSE) {
  chosen <- labelled_nodes(labels, degree, most)
  if (length(chosen) == 0) return(invisible())
  shared <- shared_labels(xy[chosen, , drop = FALSE], labels[chosen], unique)
  first <- order(shared$first)
  # Labels of several nodes are long: below the point they cover fewer others.
  pos <- place_labels(shared$x[first], shared$y[first], shared$label[first],
                      shared$size[first] > 1, cex = 0.6)
  graphics::text(shared$x[first], shared$y[first], shared$label[first], pos = pos,
                 cex = 0.6, col = "grey30")
}

# A directed or two-mode fit's plots. Its points are the row nodes (a
# directed network's senders, positions U) and then the column nodes (the
# receivers, V), told apart by their marker; a directed network's node i is
# the points i and n + i, which share its group and its label. A network
# of more than `max_points` nodes is plotted through a sample of them
# (shown_points()), with the ties between two of the nodes shown.
plot_two_sided <- function(x, which, groups, ties, labels, dims, dims_given, max_labels,
                           max_points, ...) {
  sizes <- x$sizes
  directed <- x$network_kind == "directed"
  nodes <- if (directed) sizes[1] else sum(sizes)
  coloured <- group_colours(groups, nodes, paste0(
    if (directed) "node (" else "row node and then column node (", nodes, ")"))
  max_labels <- check_whole(max_labels, "max_labels", 0, .Machine$integer.max, "from 0")
  labels <- side_labels(labels, x, nodes)
  shown <- shown_points(x, max_points)
  at <- shown$points
  node <- if (directed) rep(seq_len(sizes[1]), 2) else seq_len(sum(sizes))
  points <- list(at = at, side = rep(1:2, sizes)[at], labels = labels[at],
                 colours = rep_len(coloured$colours, nodes)[node[at]],
                 degree = c(tabulate(x$ties[, 1], sizes[1]), tabulate(x$ties[, 2], sizes[2]))[at])
  if (which == "degrees") {
    plot_degrees(x, points, coloured, shown$note, max_labels, list(...))
    return(invisible())
  }

  k <- ncol(x$U)
  if (k == 0) {
    stop_argument("`x` has no latent positions to plot (k = 0); use `which = \"objective\"`",
                  " or `which = \"degrees\"`")
  }
  Z <- unname(rbind(x$U, x$V))[at, , drop = FALSE]
  marks <- c(19, 17)
  if (which == "pairs") {
    plot_pairs(Z, points$colours, coloured, shown$note, list(...), marks = marks[points$side],
               keys = list(legend = side_keys(x), pch = marks))
    return(invisible())
  }
  frame <- position_frame(Z, unlist(lapply(sizes, seq_len))[at], dims, dims_given,
                          if (directed) "Node" else "Node (row or column)", shown$note)
  if (!is.null(ties)) ties <- check_flag(ties, "ties")
  pairs <- shown_ties(x$ties[, 1], sizes[1] + x$ties[, 2], at, sum(sizes))
  args <- draw_positions(frame, list(col = points$colours, pch = marks[points$side]), pairs,
                         ties, points$labels, points$degree, max_labels, directed, list(...))
  side_legends(x, args$pch, points, coloured)
  invisible()
}

# The degree parameters of a directed or two-mode fit's `points`: a
# directed network's alpha_out against its alpha_in, a point per node (the
# nodes shown as senders), over the line of equal degrees; a two-mode
# network's against the nodes' numbers of ties, each side in its marker.
plot_degrees <- function(x, points, coloured, note, max_labels, dots) {
  directed <- x$network_kind == "directed"
  at <- points$at
  degree <- points$degree
  if (directed) {
    senders <- at[points$side == 1]
    xy <- cbind(x$alpha_out[senders], x$alpha_in[senders])
    mine <- seq_along(senders)
    defaults <- list(col = rep_len(coloured$colours, x$sizes[1])[senders], pch = 19,
                     xlab = "Sender degree parameter (alpha_out)",
                     ylab = "Receiver degree parameter (alpha_in)",
                     panel.first = quote(graphics::abline(0, 1, col = "grey80", lty = 2)))
  } else {
    xy <- cbind(degree, c(x$alpha_out, x$alpha_in)[at])
    mine <- seq_along(at)
    defaults <- list(col = points$colours, pch = c(19, 17)[points$side],
                     xlab = "Observed ties", ylab = "Degree parameter")
  }
  if (!is.null(note)) defaults$sub <- note
  args <- merge_arguments(defaults, dots)
  do.call(graphics::plot, c(list(unname(xy[, 1]), unname(xy[, 2])), args))
  # A directed network's nodes, labelled by their ties out and in.
  if (directed) degree <- degree[mine] + degree[length(mine) + mine]
  draw_labels(xy, points$labels[mine], degree, max_labels)
  if (directed) group_legend(coloured) else side_legends(x, args$pch, points, coloured)
}

# The legends of a directed or two-mode fit's plot: the two sides, each in
# the marker (of `pch`, one per point or fewer) of its first point, and
# the groups.
side_legends <- function(x, pch, points, coloured) {
  first <- c(1, sum(points$side == 1) + 1)
  graphics::legend("topleft", legend = side_keys(x), pch = rep_len(pch, length(points$at))[first],
                   bty = "n")
  group_legend(coloured)
}

# The names of a directed or two-mode fit's two sides, as a legend has them.
side_keys <- function(x) {
  names <- side_names(x)
  paste0(toupper(substring(names, 1, 1)), substring(names, 2))
}

# The points a directed or two-mode fit's plot shows, as rows of [U; V],
# and the note that says so where they are a sample: every point of a
# network of up to `max_points` nodes; past it a random sample, the same
# on every call, of `max_points` of a directed network's nodes (each as
# sender and as receiver), or of a two-mode network's row and column nodes
# half each, a side of fewer nodes whole and the rest from the other.
shown_points <- function(x, max_points) {
  sizes <- x$sizes
  if (x$network_kind == "directed") {
    if (sizes[1] <= max_points) return(list(points = seq_len(2 * sizes[1])))
    shown <- node_sample(sizes[1], max_points)
    return(list(points = c(shown$nodes, sizes[1] + shown$nodes), note = shown$note))
  }
  if (sum(sizes) <= max_points) return(list(points = seq_len(sum(sizes))))
  take <- pmin(sizes, c(ceiling(max_points / 2), floor(max_points / 2)))
  take <- pmin(sizes, take + max_points - sum(take))
  chosen <- with_user_seed(1L, lapply(1:2, function(s) sort(sample.int(sizes[s], take[s]))))
  names <- side_names(x)
  part <- function(s) {
    if (take[s] == sizes[s]) paste("all", count_text(sizes[s]), names[s]) else
      paste(count_text(take[s]), "of the", count_text(sizes[s]), names[s])
  }
  list(points = c(chosen$value[[1]], sizes[1] + chosen$value[[2]]),
       note = paste0("A sample: ", part(1), " and ", part(2)))
}

# A directed or two-mode fit's labels, one per point (the row nodes' and
# then the column nodes'), from those of its `nodes` nodes; NULL for none.
side_labels <- function(labels, x, nodes) {
  directed <- x$network_kind == "directed"
  if (is.null(labels)) labels <- nodes <= 50
  if (is.logical(labels) && length(labels) == 1 && !is.na(labels)) {
    if (!labels) return(NULL)
    labels <- c(names(x$alpha_out) %||% as.character(seq_len(x$sizes[1])),
                if (!directed) names(x$alpha_in) %||% as.character(seq_len(x$sizes[2])))
  }
  if (!is.atomic(labels) || length(labels) != nodes) {
    stop_argument("`labels` must be TRUE, FALSE or one label per ",
                  if (directed) "node (" else "row node and then column node (", nodes,
                  "), not ", describe(labels))
  }
  labels <- as.character(labels)
  if (directed) c(labels, labels) else labels
}

check_dims <- function(dims, k) {
  if (!is.numeric(dims) || length(dims) != 2 || anyNA(dims) || any(dims != round(dims)) ||
      any(dims < 1) || any(dims > k) || dims[1] == dims[2]) {
    shown <- if (is.numeric(dims) && length(dims) <= 4) deparse(dims) else value_text(dims)
    stop_argument("`dims` must be two distinct whole numbers from 1 to k (", k, "), not ",
                  shown)
  }
  as.integer(dims)
}

# Every pair of dimensions, with the groups' legend in a strip along the
# bottom of the page. `marks` are the points' markers, and `keys` (a list
# of `legend` and `pch`) adds the marker styles to the strip.
pairs_plot <- function(Z, colours, groups, palette, marks = 19, keys = NULL, ...) {
  args <- merge_arguments(list(labels = paste("Latent dimension", seq_len(ncol(Z))),
                               col = colours, pch = marks, gap = 0.5,
                               oma = c(if (is.null(groups) && is.null(keys)) 3 else 6, 3, 3, 3)),
                          list(...))
  do.call(graphics::pairs, c(list(unname(Z)), args))
  if (is.null(groups) && is.null(keys)) return()
  old <- graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0),
                       new = TRUE)
  on.exit(graphics::par(old))
  graphics::plot.new()
  levels <- if (!is.null(groups)) levels(groups)
  graphics::legend("bottom", legend = c(keys$legend, levels),
                   col = c(rep(1, length(keys$legend)), palette[seq_along(levels)]),
                   pch = c(keys$pch, rep(19, length(levels))), horiz = TRUE, bty = "n")
}

# The labels to draw, or NULL for none.
point_labels <- function(labels, x) {
  if (is.null(labels)) labels <- x$n <= 50
  if (is.logical(labels) && length(labels) == 1 && !is.na(labels)) {
    if (!labels) return(NULL)
    return(rownames(x$Z) %||% as.character(seq_len(x$n)))
  }
  if (!is.atomic(labels) || length(labels) != x$n) {
    stop_argument("`labels` must be TRUE, FALSE or one label per node (", x$n,
                  "), not ", describe(labels))
  }
  as.character(labels)
}

# The nodes to label, those of the highest degree first, at most `most`.
labelled_nodes <- function(labels, degree, most) {
  if (is.null(labels)) return(integer(0))
  nodes <- order(-degree)
  nodes <- nodes[!is.na(labels[nodes]) & labels[nodes] != ""]
  nodes[seq_len(min(most, length(nodes)))]
}

# Points within 2.5% of the plot's extent of each other, in chains, get one
# label "a, b, c" at their centre, so that labels of nodes at (nearly) the
# same position do not print over each other. Past 2000 points a grid of
# cells of that size stands in for the chains, to keep the work linear.
# `first` is the place among the points of each label's first point.
shared_labels <- function(xy, labels, unique = FALSE) {
  h <- 0.025 * max(apply(xy, 2, function(v) diff(range(v))), .Machine$double.eps)
  if (nrow(xy) == 1) {
    near <- 1L
  } else if (nrow(xy) <= 2000) {
    near <- stats::cutree(stats::hclust(stats::dist(xy), "single"), h = h)
  } else {
    cell <- paste(floor(xy[, 1] / h), floor(xy[, 2] / h))
    near <- match(cell, unique(cell))
  }
  list(x = as.vector(tapply(xy[, 1], near, mean)),
       y = as.vector(tapply(xy[, 2], near, mean)),
       label = as.vector(tapply(labels, near, function(l) {
         paste(if (unique) base::unique(l) else l, collapse = ", ")
       })),
       size = as.vector(tabulate(near)),
       first = as.vector(tapply(seq_along(near), near, min)))
}

# The side of its point (as text()'s `pos`) that each label takes, in turn:
# the first of above, below, left and right (below first where `low`) whose
# box overlaps none of the labels placed before, or failing that the one
# that overlaps them least. Sizes are those of the current plot's user
# coordinates, with text()'s offset of half a character.
place_labels <- function(x, y, labels, low = FALSE, cex = 1) {
  w <- graphics::strwidth(labels, cex = cex)
  h <- graphics::strheight(labels, cex = cex)
  gap <- 0.5 * c(graphics::strwidth("m", cex = cex), graphics::strheight("M", cex = cex))
  low <- rep_len(low, length(labels))
  pos <- integer(length(labels))
  cx <- cy <- numeric(length(labels))
  for (i in seq_along(labels)) {
    sides <- if (low[i]) c(1L, 3L, 2L, 4L) else c(3L, 1L, 2L, 4L)
    side <- match(sides, c(3L, 1L, 2L, 4L))
    centre_x <- x[i] + c(0, 0, -1, 1)[side] * (gap[1] + w[i] / 2)
    centre_y <- y[i] + c(1, -1, 0, 0)[side] * (gap[2] + h[i] / 2)
    placed <- seq_len(i - 1)
    overlap <- vapply(seq_along(sides), function(s) {
      across <- pmax(0, (w[i] + w[placed]) / 2 - abs(centre_x[s] - cx[placed]))
      up <- pmax(0, (h[i] + h[placed]) / 2 - abs(centre_y[s] - cy[placed]))
      sum(across * up)
    }, 0)
    s <- which.min(overlap)
    pos[i] <- sides[s]
    cx[i] <- centre_x[s]
    cy[i] <- centre_y[s]
  }
  pos
}

#' @rdname print.lsm_select
#' @details `plot()` draws two panels against `k`: the held-out
#'   log-likelihood per pair and the held-out AUC, each as the mean over the
#'   folds with error bars of one standard error, one line per penalty
#'   (set a little apart, so that their bars can be told apart). The best
#'   choice is a filled point and the one-standard-error choice a square;
#'   with a single penalty, each fold's scores are drawn as grey lines
#'   behind the mean. The legend is in the left panel.
#' @export
plot.lsm_select <- function(x, ...) {
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  table <- x$table
  penalties <- sort(unique(table$penalty))
  single <- length(penalties) == 1
  colours <- if (single) "black" else grDevices::hcl.colors(length(penalties), "Dark 3")
  spread <- 0.1 * min(c(diff(sort(unique(table$k))), 1))
  shift <- if (single) 0 else seq(-spread, spread, length.out = length(penalties))
  where <- match(table$penalty, penalties)
  at <- table$k + shift[where]
  best <- x$row %||% which(table$k == x$k & table$penalty == x$penalty)
  simplest <- x$row_1se %||% which(table$k == x$k_1se & table$penalty == x$penalty_1se)

  panel <- function(score, ylab) {
    mean <- table[[score]]
    low <- mean - table[[paste0(score, "_se")]]
    high <- mean + table[[paste0(score, "_se")]]
    folds <- if (single) x$folds[[score]]
    values <- c(mean, low, high, folds)
    values <- values[is.finite(values)]
    limits <- if (length(values) == 0) c(0, 1) else range(values)
    args <- merge_arguments(list(xlim = range(at) + c(-0.25, 0.25), ylim = limits, type = "n",
                                 xlab = "Latent dimensions k", ylab = ylab, xaxt = "n"),
                            list(...))
    do.call(graphics::plot, c(list(range(at), limits), args))
    graphics::axis(1, at = sort(unique(table$k)))
    if (single) {
      for (f in unique(x$folds$fold)) {
        mine <- x$folds$fold == f
        graphics::lines(x$folds$k[mine], folds[mine], col = "grey75")
      }
    }
    cap <- 0.012 * diff(graphics::par("usr")[1:2])
    bars <- !is.na(low) & !is.na(high)
    graphics::segments(at[bars], low[bars], at[bars], high[bars], col = colours[where[bars]])
    graphics::segments(c(at[bars] - cap, at[bars] - cap), c(low[bars], high[bars]),
                       c(at[bars] + cap, at[bars] + cap), c(low[bars], high[bars]),
                       col = colours[where[bars]])
    for (p in seq_along(penalties)) {
      mine <- where == p
      graphics::lines(at[mine], mean[mine], col = colours[p], lwd = 2)
      graphics::points(at[mine], mean[mine], col = colours[p], pch = 20)
    }
    graphics::points(at[best], mean[best], pch = 19, cex = 1.6)
    graphics::points(at[simplest], mean[simplest], pch = 0, cex = 2.4, lwd = 1.5)
    list(x = c(at, at, at, if (single) x$folds$k), y = c(mean, low, high, folds))
  }

  drawn <- panel("heldout_loglik", "Held-out log-likelihood per pair")
  lines <- if (single) c("mean over the folds, 1 SE bars", "each fold") else
    paste("penalty", format(penalties))
  graphics::legend(
    emptiest_corner(drawn$x, drawn$y),
    legend = c(lines, "best: highest mean", "1-SE: simplest within 1 SE of best"),
    col = c(if (single) c("black", "grey75") else colours, "black", "black"),
    lty = c(rep(1, length(lines)), NA, NA),
    lwd = c(if (single) c(2, 1) else rep(2, length(lines)), NA, 1.5),
    pch = c(rep(NA, length(lines)), 19, 0), pt.cex = c(rep(1, length(lines)), 1.3, 1.8),
    bty = "n", cex = 0.75)
  panel("heldout_auc", "Held-out AUC")
  invisible(x)
}
