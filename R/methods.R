#' Methods for latent space model fits
#'
#' Print, summarise and plot a fit from [lsm()], and compute what follows
#' from its parameters.
#'
#' @param x,object A fit from [lsm()].
#' @param ... Further arguments: passed to [plot()] by `plot()`, unused by
#'   the others.
#' @name lsm-methods
#' @examples
#' fit <- lsm(karate, k = 2)
#' fit
#' summary(fit)
#' P <- fitted(fit)
#' P[1:3, 1:3]
#' head(predict(fit, type = "link")[, 1])
#' logLik(fit)
#' networks <- simulate(fit, nsim = 2, seed = 1)
#' sapply(networks, sum) / 2
NULL

#' @rdname lsm-methods
#' @export
print.lsm <- function(x, ...) {
  cat("Latent space model: ", x$n, " nodes, k = ", ncol(x$Z),
      if (x$penalty > 0) paste0(", penalty ", format(x$penalty)), "\n", sep = "")
  terms <- fit_terms(x)
  cat(if (x$converged) "Converged" else "Not converged", " after ",
      x$iterations, " iterations; ",
      if (length(terms) > 0) paste0(objective_name(terms), " ",
                                    format(final_loglik(x), digits = 7), ", "),
      "log-likelihood ", format(fit_loglik(x), digits = 7), "\n", sep = "")
  if (ncol(x$Z) > 0) {
    strength <- dimension_strength(x$Z)
    cat("Dimension strengths: ", paste(sapply(strength, format, digits = 3), collapse = ", "),
        if (any(strength < shrunk)) " (below 0.001: shrunk to zero)", "\n", sep = "")
  }
  if (has_problems(x)) cat("The likelihood may have no maximum: see summary()\n")
  invisible(x)
}

#' @rdname lsm-methods
#' @export
summary.lsm <- function(object, ...) {
  structure(list(
    n = object$n, k = ncol(object$Z), edges = object$edges,
    density = object$density, unobserved = nrow(object$unobserved),
    self = object$self, penalty = object$penalty, strength = dimension_strength(object$Z),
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
  if (x$runs_off) {
    cat("Warning:    ", problems$guarded, " observed pair(s) fitted within 1e-9 of 0 or 1: ",
        if (x$penalty > 0) "try a larger penalty\n"
        else "the likelihood has no maximum; try a positive penalty or a smaller k\n", sep = "")
  }
  cat("\nDegree parameters:\n")
  print(x$alpha)
  invisible(x)
}

# The objective the fit climbed, at its parameters.
final_loglik <- function(object) object$loglik[length(object$loglik)]

# The log-likelihood of the observed pairs at the fit's parameters: the
# objective without its other terms, taken before the positions were
# turned onto their axes.
fit_loglik <- function(object) object$likelihood

#' @rdname lsm-methods
#' @param which `"positions"` plots the first two latent dimensions (the
#'   only one against the node index when k = 1) on the same scale;
#'   `"objective"` plots the objective against the iteration.
#' @param groups An optional grouping of the nodes (a factor or a vector of
#'   n) by which the points are coloured, with a legend.
#' @param ties Whether to draw the network's ties as light segments under
#'   the points (k of 2 or more only). The default draws them for networks
#'   of at most 5000 ties.
#' @param labels Labels for the points: a vector of n, `TRUE` for the node
#'   names (or numbers), or `FALSE` for none. The default labels the nodes of
#'   networks of at most 50 nodes. Nodes at (nearly) the same spot of the
#'   plot share one label that lists them all, drawn below them.
#' @details `plot()` passes `...` on to [plot()] in place of its own
#'   defaults, so that for example `col`, `pch`, `xlab` or `main` can be
#'   changed.
#' @export
plot.lsm <- function(x, which = c("positions", "objective"), groups = NULL,
                     ties = NULL, labels = NULL, ...) {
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
  if (!is.null(ties)) ties <- check_flag(ties, "ties")
  pairs <- x$ties %||% matrix(integer(0), 0, 2)
  ties <- k > 1 && (ties %||% (nrow(pairs) <= 5000))
  labels <- point_labels(labels, x)

  if (k == 1) {
    xy <- cbind(seq_len(x$n), x$Z[, 1])
    defaults <- list(xlab = "Node", ylab = "Latent dimension 1")
  } else {
    xy <- x$Z[, 1:2, drop = FALSE]
    defaults <- list(xlab = "Latent dimension 1", ylab = "Latent dimension 2", asp = 1)
  }
  tie_segments <- function() {
    graphics::segments(xy[pairs[, 1], 1], xy[pairs[, 1], 2],
                       xy[pairs[, 2], 1], xy[pairs[, 2], 2], col = "grey80", lwd = 0.7)
  }
  args <- merge_arguments(c(list(col = colours, pch = 19), defaults), list(...))
  if (ties) args$panel.first <- quote(tie_segments())
  do.call(graphics::plot, c(list(xy[, 1], xy[, 2]), args))
  if (!is.null(labels)) {
    shared <- shared_labels(xy, labels)
    # Labels of several nodes are long: below the point they cover fewer others.
    graphics::text(shared$x, shared$y, shared$label, pos = ifelse(shared$size > 1, 1, 3),
                   cex = 0.6, col = "grey30")
  }
  if (!is.null(groups)) {
    graphics::legend("topright", legend = levels(groups),
                     col = palette[seq_len(nlevels(groups))], pch = 19, bty = "n")
  }
  invisible(x)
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

# Points within 2.5% of the plot's extent of each other, in chains, get one
# label "a, b, c" at their centre, so that labels of nodes at (nearly) the
# same position do not print over each other. Past 2000 points a grid of
# cells of that size stands in for the chains, to keep the work linear.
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
       size = as.vector(tabulate(near)))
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
  check_memory(object$n, ncol(object$Z), "predict")
  predict.lsm(object, type = "response")
}

#' @rdname lsm-methods
#' @param type `"link"` for the logits \eqn{\alpha_i + \alpha_j + z_i^\top
#'   z_j}, `"response"` for the probabilities.
#' @return `predict()` returns the n x n matrix of logits or probabilities.
#' @export
predict.lsm <- function(object, type = c("link", "response"), ...) {
  check_memory(object$n, ncol(object$Z), "predict")
  type <- match.arg(type)
  theta <- link(object)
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
#'   number to [set.seed()] before drawing; as for [stats::simulate()], the
#'   generator's state before drawing is kept in the attribute `"seed"` and
#'   restored afterwards when `seed` is given.
#' @return `simulate()` returns a list of `nsim` symmetric 0/1 matrices with
#'   empty diagonals, drawn from the fitted probabilities.
#' @export
simulate.lsm <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- check_whole(nsim, "nsim", 0, .Machine$integer.max, "from 0")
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
  k <- ncol(object$Z)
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
