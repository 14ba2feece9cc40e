# Plots of a fit and of a choice of k.

#' @rdname lsm-methods
#' @param which `"positions"` plots two latent dimensions (the only one
#'   against the node index when k = 1) on the same scale; `"pairs"` plots
#'   every pair of dimensions with [graphics::pairs()] (k of 2 or more);
#'   `"objective"` plots the objective the fit climbed (`x$objective`)
#'   against the accepted step.
#' @param groups An optional grouping of the nodes (a factor or a vector of
#'   n) by which the points are coloured, with a legend.
#' @param ties Whether to draw the network's ties as light segments under
#'   the points (k of 2 or more only). The default draws them for networks
#'   of at most 5000 ties.
#' @param labels Labels for the points: a vector of n (`NA` or `""` for a
#'   node without one), `TRUE` for the node names (or numbers), or `FALSE`
#'   for none. The default labels the nodes of networks of at most 50
#'   nodes. Nodes at (nearly) the same spot of the plot share one label
#'   that lists them all. Each label goes above, below, left or right of its
#'   point, whichever first overlaps none of the labels placed before it.
#' @param dims The two latent dimensions to plot across and up, for
#'   `which = "positions"` and k of 2 or more.
#' @param max_labels The most labels to draw: past it only the nodes of
#'   the highest degree are labelled (ties in degree going to the earlier
#'   node). They are also placed first.
#' @details `plot()` passes `...` on to [plot()] (to [graphics::pairs()] for
#'   `which = "pairs"`) in place of its own defaults, so that for example
#'   `col`, `pch`, `xlab` or `main` can be changed.
#' @export
plot.lsm <- function(x, which = c("positions", "objective", "pairs"), groups = NULL,
                     ties = NULL, labels = NULL, dims = c(1, 2), max_labels = 50, ...) {
  undirected_only(x, "plot")
  which <- match.arg(which)
  if (which == "objective") {
    # The objective at the start and after each accepted step (each round,
    # for the plain ascent).
    name <- objective_name(fit_terms(x))
    args <- merge_arguments(list(type = "l", xlab = "Accepted step",
                                 ylab = paste0(toupper(substring(name, 1, 1)), substring(name, 2))),
                            list(...))
    do.call(graphics::plot, c(list(seq_along(x$objective) - 1, x$objective), args))
    return(invisible(x))
  }
  k <- ncol(x$Z)
  if (k == 0) {
    stop_argument("`x` has no latent positions to plot (k = 0); ",
                  "use `which = \"objective\"`")
  }
  colours <- 1
  if (!is.null(groups)) {
    if (length(groups) != x$n) {
      stop_argument("`groups` must have one value per node (", x$n, "), not ",
                    length(groups))
    }
    groups <- as.factor(groups)
    palette <- grDevices::hcl.colors(max(nlevels(groups), 2), "Dark 3")
    colours <- palette[as.integer(groups)]
  }
  if (which == "pairs") {
    if (k < 2) {
      stop_argument("`which = \"pairs\"` needs two latent dimensions or more; `x` has k = 1")
    }
    pairs_plot(x$Z, colours, groups, if (!is.null(groups)) palette, ...)
    return(invisible(x))
  }
  if (k == 1 && !missing(dims)) {
    stop_argument("`dims` needs two latent dimensions; `x` has k = 1, ",
                  "which is plotted against the node index")
  }
  if (k > 1) dims <- check_dims(dims, k)
  max_labels <- check_whole(max_labels, "max_labels", 0, .Machine$integer.max, "from 0")
  if (!is.null(ties)) ties <- check_flag(ties, "ties")
  pairs <- x$ties %||% matrix(integer(0), 0, 2)
  ties <- k > 1 && (ties %||% (nrow(pairs) <= 5000))
  labels <- point_labels(labels, x)

  if (k == 1) {
    xy <- cbind(seq_len(x$n), x$Z[, 1])
    defaults <- list(xlab = "Node", ylab = "Latent dimension 1")
  } else {
    xy <- x$Z[, dims, drop = FALSE]
    defaults <- list(xlab = paste("Latent dimension", dims[1]),
                     ylab = paste("Latent dimension", dims[2]), asp = 1)
  }
  tie_segments <- function() {
    graphics::segments(xy[pairs[, 1], 1], xy[pairs[, 1], 2],
                       xy[pairs[, 2], 1], xy[pairs[, 2], 2], col = "grey80", lwd = 0.7)
  }
  args <- merge_arguments(c(list(col = colours, pch = 19), defaults), list(...))
  if (ties) args$panel.first <- quote(tie_segments())
  do.call(graphics::plot, c(list(xy[, 1], xy[, 2]), args))
  chosen <- labelled_nodes(labels, tabulate(pairs, x$n), max_labels)
  if (length(chosen) > 0) {
    shared <- shared_labels(xy[chosen, , drop = FALSE], labels[chosen])
    first <- order(shared$first)
    # Labels of several nodes are long: below the point they cover fewer others.
    pos <- place_labels(shared$x[first], shared$y[first], shared$label[first],
                        shared$size[first] > 1, cex = 0.6)
    graphics::text(shared$x[first], shared$y[first], shared$label[first], pos = pos,
                   cex = 0.6, col = "grey30")
  }
  if (!is.null(groups)) {
    graphics::legend("topright", legend = levels(groups),
                     col = palette[seq_len(nlevels(groups))], pch = 19, bty = "n")
  }
  invisible(x)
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
# bottom of the page.
pairs_plot <- function(Z, colours, groups, palette, ...) {
  args <- merge_arguments(list(labels = paste("Latent dimension", seq_len(ncol(Z))),
                               col = colours, pch = 19, gap = 0.5,
                               oma = c(if (is.null(groups)) 3 else 6, 3, 3, 3)),
                          list(...))
  do.call(graphics::pairs, c(list(unname(Z)), args))
  if (is.null(groups)) return()
  old <- graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0),
                       new = TRUE)
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::legend("bottom", legend = levels(groups), col = palette[seq_len(nlevels(groups))],
                   pch = 19, horiz = TRUE, bty = "n")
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
shared_labels <- function(xy, labels) {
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
       label = as.vector(tapply(labels, near, paste, collapse = ", ")),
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
