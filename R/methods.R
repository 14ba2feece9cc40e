#' Methods for latent space model fits
#'
#' Print, summarise and plot a fit from [lsm()], and compute what follows
#' from its parameters.
#'
#' @param x,object A fit from [lsm()].
#' @param ... Further arguments: passed to [plot()] by `plot()`, ignored by
#'   `print()`, `summary()` and the methods of `coef()`, `logLik()`, `nobs()`
#'   and `simulate()`; `fitted()` and `predict()` refuse any.
#' @name lsm-methods
#' @examples
#' fit <- lsm(karate, k = 2)
#' fit
#' summary(fit)
#' P <- fitted(fit)
#' P[1:3, 1:3]
#' head(predict(fit, type = "link")[, 1])
#' # Two pairs, by node number and by name:
#' predict(fit, newdata = cbind(c(1, 1), c(2, 34)), type = "response")
#' predict(fit, newdata = data.frame(i = c("1", "1"), j = c("2", "34")), type = "response")
#' logLik(fit)
#' networks <- simulate(fit, nsim = 2, seed = 1)
#' sapply(networks, sum) / 2
NULL

#' @rdname lsm-methods
#' @export
print.lsm <- function(x, ...) {
  k <- latent_dimensions(x)
  cat("Latent space model: ", x$n, " nodes, k = ", k,
      if (x$penalty > 0) paste0(", penalty ", format(x$penalty)), "\n", sep = "")
  terms <- fit_terms(x)
  cat(if (x$converged) "Converged" else "Not converged", " after ",
      x$iterations, " iterations; ",
      if (length(terms) > 0) paste0(objective_name(terms), " ",
                                    format(final_loglik(x), digits = 7), ", "),
      "log-likelihood ", format(fit_loglik(x), digits = 7), "\n", sep = "")
  if (k > 0) {
    strength <- dimension_strength(x$Z)[seq_len(k)]
    cat("Dimension strengths: ", paste(sapply(strength, format, digits = 3), collapse = ", "),
        if (any(strength < shrunk)) " (below 0.001: shrunk to zero)", "\n", sep = "")
  }
  if (!is.null(x$starts)) {
    ends <- x$starts$objective
    cat("Best of ", length(ends), " starts; their objectives ended from ",
        format(min(ends), digits = 7), " to ", format(max(ends), digits = 7),
        " (", sum(ends >= max(ends) - 1e-6 * abs(max(ends))), " at the best)\n", sep = "")
  }
  if (ncol(x$Z) > k) cat(padding_note(x), "\n", sep = "")
  if (has_problems(x)) cat("The likelihood may have no maximum: see summary()\n")
  invisible(x)
}

#' @rdname lsm-methods
#' @export
summary.lsm <- function(object, ...) {
  structure(list(
    n = object$n, k = latent_dimensions(object), edges = object$edges,
    density = object$density, unobserved = nrow(object$unobserved),
    self = object$self, penalty = object$penalty,
    strength = dimension_strength(object$Z)[seq_len(latent_dimensions(object))],
    padding = if (ncol(object$Z) > latent_dimensions(object)) padding_note(object),
    runs_off = runs_off(object), iterations = object$iterations,
    converged = object$converged, objective = final_loglik(object),
    loglik = fit_loglik(object), objective_name = objective_name(fit_terms(object)),
    step_size_z = object$step_size_z, step_size_alpha = object$step_size_alpha,
    halvings = object$halvings, problems = object$problems,
    alpha = summary(object$alpha), call = object$call
  ), class = "summary.lsm")
}

#' @rdname lsm-methods
#' @export
print.summary.lsm <- function(x, ...) {
  cat("Call:\n")
  print(x$call)
  cat("\nNetwork:    ", x$n, " nodes, ", format(x$edges), " edges, density ",
      format(x$density, digits = 3), "\n", sep = "")
  if (x$unobserved > 0) {
    cat("            ", x$unobserved, " of ", x$n * (x$n - 1) / 2,
        " pairs unobserved\n", sep = "")
  }
  cat("Model:      k = ", x$k, " latent dimensions", if (x$self == "non_tie")
        ", self-pairs as non-ties", if (x$penalty > 0)
        paste0(", positions penalised with ", format(x$penalty)), "\n", sep = "")
  if (x$k > 0) {
    cat("Dimensions: strength ", paste(sapply(x$strength, format, digits = 3), collapse = ", "),
        if (any(x$strength < shrunk)) paste0(" (", sum(x$strength < shrunk),
                                             " shrunk to zero by the penalty)"),
        "\n", sep = "")
  }
  if (!is.null(x$padding)) cat("            ", x$padding, "\n", sep = "")
  cat("Fit:        ", x$iterations, " iterations, ",
      if (x$converged) "converged" else "not converged", "\n", sep = "")
  cat("Objective:  ", format(x$objective, digits = 7), " (", x$objective_name, ")\n", sep = "")
  if (x$self == "non_tie" || x$penalty > 0) {
    cat("            log-likelihood ", format(x$loglik, digits = 7), "\n", sep = "")
  }
  cat("Step sizes: ", format(x$step_size_z, digits = 4), " (Z), ",
      format(x$step_size_alpha, digits = 4), " (alpha)",
      if (x$halvings == 1) ", halved once"
      else if (x$halvings > 1) paste0(", halved ", x$halvings, " times"), "\n", sep = "")
  problems <- x$problems
  if (length(problems$isolated) > 0) {
    cat("Warning:    ", length(problems$isolated), " node(s) without an observed tie: ",
        "their degree parameters have no finite estimate\n", sep = "")
  }
  if (length(problems$complete) > 0) {
    cat("Warning:    ", length(problems$complete), " node(s) tied to every node observed with ",
        "them: their degree parameters have no finite estimate\n", sep = "")
  }
  if (x$runs_off) {
    cat("Warning:    the estimates run off: the likelihood has no maximum; try a positive ",
        "penalty or a smaller k\n", sep = "")
  }
  if (!is.na(problems$guarded) && problems$guarded > 0) {
    cat("            ", problems$guarded, " observed pair(s) fitted within 1e-9 of 0 or 1\n",
        sep = "")
  }
  cat("\nDegree parameters:\n")
  print(x$alpha)
  invisible(x)
}

# The fit's number of latent dimensions. Positions aligned with a target of
# more dimensions carry zero-padded columns beyond them, and the fit keeps
# its own number as `k` (see lsm_align()).
latent_dimensions <- function(x) x[["k", exact = TRUE]] %||% ncol(x$Z)

padding_note <- function(x) {
  paste0("Positions aligned with ", ncol(x$Z), "-dimensional ones: `Z` has ",
         ncol(x$Z) - latent_dimensions(x), " more column(s) than the model, ",
         "padded with zeros and turned")
}

# The objective the fit climbed, at its parameters.
final_loglik <- function(object) object$loglik[length(object$loglik)]

# The log-likelihood of the observed pairs at the fit's parameters: the
# objective without its other terms, taken before the positions were
# turned onto their axes.
fit_loglik <- function(object) object$likelihood

#' @rdname lsm-methods
#' @param which `"positions"` plots two latent dimensions (the only one
#'   against the node index when k = 1) on the same scale; `"pairs"` plots
#'   every pair of dimensions with [graphics::pairs()] (k of 2 or more);
#'   `"objective"` plots the objective against the iteration.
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
  which <- match.arg(which)
  if (which == "objective") {
    args <- merge_arguments(list(type = "l", xlab = "Iteration",
                                 ylab = "Log-likelihood"), list(...))
    do.call(graphics::plot, c(list(seq_along(x$obj) - 1, x$obj), args))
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

#' @rdname lsm-methods
#' @return `fitted()` returns the n x n matrix of tie probabilities under the
#'   fitted parameters (its diagonal follows the same formula, although the
#'   model has no self-ties). `fitted()`, `predict()` and `simulate()` make
#'   n x n matrices: they refuse with an error of class
#'   `"tessora_memory_error"` when those would not fit in the memory
#'   available (see [tessora-options]).
#' @export
fitted.lsm <- function(object, ...) {
  check_dots_empty(...)
  check_memory(object$n, ncol(object$Z), "predict")
  predict.lsm(object, type = "response")
}

#' @rdname lsm-methods
#' @param newdata `NULL` for every pair of nodes, or the pairs to predict: a
#'   data frame or matrix of two columns, a row per pair, holding the nodes
#'   at its two ends as node numbers (whole numbers from 1 to n) or node
#'   names (strings or factors, as in `names(fit$alpha)`).
#' @param type `"link"` for the logits \eqn{\alpha_i + \alpha_j + z_i^\top
#'   z_j}, `"response"` for the probabilities.
#' @return `predict()` returns the n x n matrix of logits or probabilities,
#'   or with `newdata` an unnamed numeric vector with one value per row of
#'   `newdata`, in its order.
#' @export
predict.lsm <- function(object, newdata = NULL, type = c("link", "response"), ...) {
  check_dots_empty(...)
  if (is.null(newdata)) check_memory(object$n, ncol(object$Z), "predict")
  type <- check_choice(type, c("link", "response"), "type")
  theta <- if (is.null(newdata)) link(object) else {
    pairs <- check_node_pairs(newdata, names(object$alpha), object$n, "newdata")
    unname(pair_logits(object$Z, object$alpha, pairs[, 1], pairs[, 2]))
  }
  if (type == "link") theta else stats::plogis(theta)
}

link <- function(object) {
  theta <- outer(object$alpha, object$alpha, "+") + tcrossprod(object$Z)
  dimnames(theta) <- list(names(object$alpha), names(object$alpha))
  theta
}

#' @rdname lsm-methods
#' @param nsim The number of networks to draw.
#' @param seed `NULL` to use the random number generator as it stands, or a
#'   whole number to [set.seed()] before drawing; as for [stats::simulate()], the
#'   generator's state before drawing is kept in the attribute `"seed"` and
#'   restored afterwards when `seed` is given.
#' @return `simulate()` returns a list of `nsim` symmetric 0/1 matrices with
#'   empty diagonals, drawn from the fitted probabilities.
#' @export
simulate.lsm <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- check_whole(nsim, "nsim", 0, .Machine$integer.max, "from 0")
  seed <- check_seed(seed)
  check_memory(object$n, ncol(object$Z), "simulate", nsim = nsim)
  names <- names(object$alpha)
  # The same draws as gof() makes, as ties, then laid out as matrices.
  drawn <- with_user_seed(seed, lapply(seq_len(nsim), function(i) {
    ties <- draw_network(object$alpha, object$Z, no_pairs())
    A <- matrix(0, object$n, object$n, dimnames = if (!is.null(names)) list(names, names))
    A[ties] <- 1
    A[ties[, 2:1, drop = FALSE]] <- 1
    A
  }))
  networks <- drawn$value
  attr(networks, "seed") <- drawn$seed
  networks
}

#' @rdname lsm-methods
#' @return `logLik()` returns the exact log-likelihood of the observed pairs
#'   at the fitted parameters (for `self = "non_tie"` too, without the
#'   penalty that fit maximised), with `df` the number of free parameters
#'   (\eqn{n + nk - k - k(k-1)/2}: the positions are centred and identified
#'   up to rotation) and `nobs` the number of observed pairs.
#' @export
logLik.lsm <- function(object, ...) {
  k <- latent_dimensions(object)
  structure(fit_loglik(object),
            df = object$n + object$n * k - k - k * (k - 1) / 2,
            nobs = nobs.lsm(object), class = "logLik")
}

#' @rdname lsm-methods
#' @return `nobs()` returns the number of observed pairs \eqn{i < j}.
#' @export
nobs.lsm <- function(object, ...) {
  object$n * (object$n - 1) / 2 - nrow(object$unobserved)
}

#' @rdname lsm-methods
#' @return `coef()` returns the fitted parameters, a list of `alpha` and `Z`.
#' @export
coef.lsm <- function(object, ...) {
  list(alpha = object$alpha, Z = object$Z)
}
