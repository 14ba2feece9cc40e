#' Methods for latent space model fits
#'
#' Print, summarise and plot a fit from [lsm()], and compute what follows
#' from its parameters.
#'
#' A fit of the sampled likelihood (`fit$likelihood == "sampled"`, for
#' networks of 10^4 to 10^6 nodes) holds no n x n matrix, and none of these
#' methods makes one for it: `print()` and `summary()` say how it was made
#' (the non-tie partners drawn per node, the iterations and the seed) and
#' give its log-likelihood as the estimate it is, with its standard error;
#' `predict()` with `newdata` and `simulate()` take time of the order of
#' the pairs asked for and of the ties drawn.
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
#' # Two pairs; the nodes of karate are named "1" to "34" in order, so that
#' # numbers are their names and their positions alike:
#' predict(fit, newdata = cbind(c(1, 1), c(2, 34)), type = "response")
#' predict(fit, newdata = data.frame(i = c("1", "1"), j = c("2", "34")), type = "response")
#' logLik(fit)
#' networks <- simulate(fit, nsim = 2, seed = 1)
#' sapply(networks, sum) / 2
#'
#' # A directed network: rows send the ties, columns receive them.
#' set.seed(2)
#' A <- matrix(rbinom(400, 1, 0.2), 20, 20, dimnames = list(letters[1:20], letters[1:20]))
#' diag(A) <- 0
#' directed <- lsm(A, k = 2)
#' summary(directed)
#' str(coef(directed))
#' nobs(directed) # 20 * 19 ordered pairs
#' logLik(directed)
#' # The ties a -> c and c -> a:
#' predict(directed, newdata = data.frame(from = c("a", "c"), to = c("c", "a")),
#'         type = "response")
#' plot(directed)
#' plot(directed, which = "degrees")
NULL

#' @rdname lsm-methods
#' @export
print.lsm <- function(x, ...) {
  x <- as_current_fit(x)
  if (fit_kind(x) != "undirected") return(print_two_sided(x))
  k <- x$k
  cat("Latent space model: ", x$n, " nodes, k = ", k,
      if (x$penalty > 0) paste0(", penalty ", format(x$penalty)), "\n", sep = "")
  print_ending(x)
  if (k > 0) {
    strength <- dimension_strength(x$Z)[seq_len(k)]
    cat("Dimension strengths: ", paste(sapply(strength, format, digits = 3), collapse = ", "),
        if (any(strength < shrunk)) " (below 0.001: shrunk to zero)", "\n", sep = "")
  }
  if (!is.null(x$starts)) cat(starts_note(x$starts), "\n", sep = "")
  if (ncol(x$Z) > k) cat(padding_note(x), "\n", sep = "")
  if (has_problems(x)) cat("The likelihood may have no maximum: see summary()\n")
  invisible(x)
}

# The lines of print() that say where a fit ended: a sampled fit's draws
# and its estimates, or whether the ascent converged, with the objective
# and the log-likelihood.
print_ending <- function(x) {
  terms <- fit_terms(x)
  objective <- if (length(terms) > 0) {
    paste0(objective_name(terms), " ", format(shown_objective(x), digits = 7))
  }
  if (is_sampled(x)) {
    cat(sampled_note(x), "\n", sep = "")
    cat("Log-likelihood ", loglik_text(x), ", an unbiased estimate from the sampled pairs",
        if (!is.null(objective)) paste0("; ", objective), "\n", sep = "")
  } else {
    cat(if (x$converged) "Converged" else "Not converged", " after ", x$iterations,
        " iterations; ", if (!is.null(objective)) paste0(objective, ", "),
        "log-likelihood ", format(x$loglik, digits = 7), "\n", sep = "")
  }
}

# How a sampled fit was made: its draws of non-tie partners per node, the
# iterations its estimate averages and the seed of the draws.
sampled_note <- function(x) {
  paste0("Sampled likelihood: ", x$draws, " non-tie partners drawn per node at each of ",
         x$iterations, " iterations (seed ", format(x$seed),
         "); the estimate is the average of the last half of the iterations")
}

# A sampled fit's log-likelihood estimate with its standard error.
loglik_text <- function(x) {
  se <- attr(x$loglik, "se")
  paste0(format(as.vector(x$loglik), digits = 7),
         if (!is.null(se)) paste0(" (standard error ", format(se, digits = 3), ")"))
}

# A directed or two-mode fit: what it is and where its ascent ended.
print_two_sided <- function(x) {
  sizes <- x$sizes
  cat("Latent space model of a ",
      if (x$network_kind == "directed") paste0("directed network: ", sizes[1], " nodes") else
        paste0("two-mode network: ", sizes[1], " x ", sizes[2], " nodes"),
      ", k = ", ncol(x$U), if (x$penalty > 0) paste0(", penalty ", format(x$penalty)), "\n",
      sep = "")
  print_ending(x)
  if (!is.null(x$starts)) cat(starts_note(x$starts), "\n", sep = "")
  if (has_problems(x)) cat("The likelihood may have no maximum: see summary()\n")
  invisible(x)
}

# What the starts found: how many distinct maxima they ended at (objectives
# more than 1e-5 of the best's size apart) and how far below the best the
# others lie.
starts_note <- function(starts) {
  ends <- sort(starts$objective, decreasing = TRUE)
  if (length(ends) == 1) return("One start: the first did not converge, and no others were made")
  best <- ends[1]
  apart <- 1e-5 * abs(best)
  distinct <- 1L + sum(diff(ends) < -apart)
  at_best <- sum(ends >= best - apart)
  if (distinct == 1) {
    return(paste0("Best of ", length(ends), " starts; all ended at the same maximum"))
  }
  paste0("Best of ", length(ends), " starts; they ended at ", distinct, " distinct maxima, ",
         "up to ", format(best - ends[length(ends)], digits = 3), " below the best (",
         at_best, " at the best)")
}

#' @rdname lsm-methods
#' @return `summary()` returns an object of class `"summary.lsm"`, which
#'   prints the network (for a directed or two-mode one, its kind and sizes
#'   and the density of its observed pairs), the model, how the fit ended
#'   and the degree parameters' quantiles (for a directed network those of
#'   the senders, `alpha_out`, and of the receivers, `alpha_in`; for a
#'   two-mode one those of the row and the column nodes).
#' @export
summary.lsm <- function(object, ...) {
  object <- as_current_fit(object)
  if (fit_kind(object) != "undirected") return(summary_two_sided(object))
  structure(list(
    n = object$n, k = object$k, edges = object$edges,
    density = object$density, unobserved = nrow(object$unobserved),
    self = object$self, penalty = object$penalty, alpha_penalty = object$alpha_penalty %||% 0,
    held = held_by_prior(object),
    strength = dimension_strength(object$Z)[seq_len(object$k)],
    padding = if (ncol(object$Z) > object$k) padding_note(object),
    runs_off = runs_off(object), hold = if (runs_off(object)) hold_advice(object),
    iterations = object$iterations,
    converged = object$converged, objective = shown_objective(object),
    loglik = object$loglik, objective_name = objective_name(fit_terms(object)),
    step_size_z = object$step_size_z, step_size_alpha = object$step_size_alpha,
    shortened = object$shortened, problems = object$problems,
    starts = object$starts, alpha = summary(object$alpha), call = object$call,
    sampled = if (is_sampled(object)) sampled_note(object),
    loglik_text = if (is_sampled(object)) loglik_text(object)
  ), class = "summary.lsm")
}

# The summary of a directed or two-mode fit, as summary.lsm()'s with the
# network's kind and sizes, how the ascent stopped, the nodes that the
# notes name (by their labels) and the quantiles of each side's degrees.
summary_two_sided <- function(object) {
  k <- ncol(object$U)
  joined <- placed_parameters(object)
  problems <- object$problems
  sides <- side_names(object)
  degrees <- rbind(summary(object$alpha_out), summary(object$alpha_in))
  rownames(degrees) <- paste0(c("alpha_out (", "alpha_in ("), sides, ")")
  structure(list(
    network_kind = object$network_kind, sizes = object$sizes, edges = object$edges,
    density = object$density, observed = observed_pairs(object),
    unobserved = nrow(object$unobserved), self = "unobserved", k = k,
    penalty = object$penalty, alpha_penalty = object$alpha_penalty %||% 0,
    held = held_by_prior(object), strength = dimension_strength(joined$Z),
    runs_off = runs_off(object), hold = if (runs_off(object)) hold_advice(object),
    iterations = object$iterations,
    converged = object$converged, stopped = object$stopped,
    niter = object$niter, objective = shown_objective(object), loglik = object$loglik,
    objective_name = objective_name(fit_terms(object)), step_size_z = object$step_size_z,
    step_size_alpha = object$step_size_alpha, shortened = object$shortened,
    problems = problems, isolated_nodes = node_list(problems$isolated, object),
    complete_nodes = node_list(problems$complete, object), starts = object$starts,
    degrees = degrees, call = object$call,
    sampled = if (is_sampled(object)) sampled_note(object),
    loglik_text = if (is_sampled(object)) loglik_text(object)
  ), class = "summary.lsm")
}

# What a directed fit's row and column nodes are, and a two-mode fit's.
side_names <- function(x) {
  if (x$network_kind == "directed") c("senders", "receivers") else c("row nodes", "column nodes")
}

# How an ascent that did not converge stopped (its `stopped`).
stop_text <- function(stopped, niter) {
  switch(stopped %||% "niter",
         no_rise = "no shorter step raised the objective",
         rounding = "what a step could gain was lost in the objective's rounding",
         niter = paste0("stopped at `niter` = ", niter, " iterations"),
         runs_off = "the estimates ran off",
         stopped)
}

#' @rdname lsm-methods
#' @export
print.summary.lsm <- function(x, ...) {
  cat("Call:\n")
  print(x$call)
  two_sided <- !is.null(x$network_kind)
  if (two_sided) {
    sizes <- x$sizes
    cat("\nNetwork:    ", if (x$network_kind == "directed") paste0("directed, ", sizes[1], " nodes")
        else paste0("two-mode, ", sizes[1], " row nodes x ", sizes[2], " column nodes"), ", ",
        format(x$edges), " ties, density ", format(x$density, digits = 3), "\n", sep = "")
    if (x$unobserved > 0) {
      cat("            ", x$unobserved, " of ", x$observed + x$unobserved,
          if (x$network_kind == "directed") " ordered pairs" else " pairs", " unobserved\n",
          sep = "")
    }
  } else {
    cat("\nNetwork:    ", x$n, " nodes, ", format(x$edges), " edges, density ",
        format(x$density, digits = 3), "\n", sep = "")
    if (x$unobserved > 0) {
      cat("            ", x$unobserved, " of ", x$n * (x$n - 1) / 2,
          " pairs unobserved\n", sep = "")
    }
  }
  cat("Model:      k = ", x$k, " latent dimensions", if (x$self == "non_tie")
        ", self-pairs as non-ties", if (x$penalty > 0)
        paste0(", positions penalised with ", format(x$penalty)), if (x$alpha_penalty > 0)
        paste0(", degrees with a prior of precision ", format(x$alpha_penalty)),
      "\n", sep = "")
  if (x$k > 0) {
    cat("Dimensions: strength ", paste(sapply(x$strength, format, digits = 3), collapse = ", "),
        if (any(x$strength < shrunk)) paste0(" (", sum(x$strength < shrunk),
                                             " shrunk to zero by the penalty)"),
        "\n", sep = "")
  }
  if (!is.null(x$padding)) cat("            ", x$padding, "\n", sep = "")
  if (!is.null(x$sampled)) {
    # A sampled fit's objective and log-likelihood are estimates, and its
    # iterations do not converge: their estimate is an average.
    cat("Fit:        ", x$sampled, "\n", sep = "")
    cat("Objective:  ", format(x$objective, digits = 7), " (", x$objective_name,
        ", estimated)\n", sep = "")
    cat("            log-likelihood ", x$loglik_text, ", an unbiased estimate of that of ",
        "the observed pairs\n", sep = "")
  } else {
    cat("Fit:        ", x$iterations, " iterations, ",
        if (x$converged) "converged" else "not converged",
        if (two_sided && !x$converged) paste0(": ", stop_text(x$stopped, x$niter)), "\n",
        sep = "")
    cat("Objective:  ", format(x$objective, digits = 7), " (", x$objective_name, ")\n", sep = "")
    if (x$self == "non_tie" || x$penalty > 0 || (two_sided && x$alpha_penalty > 0)) {
      cat("            log-likelihood ", format(x$loglik, digits = 7), "\n", sep = "")
    }
    cat("Step sizes: ", format(x$step_size_z, digits = 4), " (Z), ",
        format(x$step_size_alpha, digits = 4), " (alpha)",
        if (x$shortened == 1) ", a step shortened once"
        else if (x$shortened > 1) paste0(", steps shortened ", x$shortened, " times"), "\n",
        sep = "")
  }
  if (!is.null(x$starts)) cat("Starts:     ", starts_note(x$starts), "\n", sep = "")
  problems <- x$problems
  held <- isTRUE(x$held)
  listed <- function(nodes) if (!is.null(nodes)) paste0(" (", nodes, ")")
  if (length(problems$isolated) > 0) {
    cat(if (held) "Note:       " else "Warning:    ", length(problems$isolated),
        " node(s) without an observed tie", listed(x$isolated_nodes), ": ", if (held)
        "the prior on the degrees alone sets their alpha\n" else
        "their degree parameters have no finite estimate\n", sep = "")
  }
  if (length(problems$complete) > 0) {
    cat(if (held) "Note:       " else "Warning:    ", length(problems$complete),
        " node(s) tied to every node observed with them", listed(x$complete_nodes), ": ",
        if (held)
        "the prior on the degrees alone keeps their alpha finite\n" else
        "their degree parameters have no finite estimate\n", sep = "")
  }
  if (x$runs_off) {
    cat("Warning:    the estimates run off: the likelihood has no maximum; fit with ",
        gsub("`", "", x$hold %||% "a positive `penalty`, or a smaller `k`"), "\n", sep = "")
  }
  if (!is.na(problems$guarded) && problems$guarded > 0) {
    cat("            ", problems$guarded, " observed pair(s) fitted within 1e-9 of 0 or 1\n",
        sep = "")
  }
  cat("\nDegree parameters:\n")
  if (two_sided) print(signif(x$degrees, 4)) else print(x$alpha)
  invisible(x)
}

# Positions aligned with a target of more dimensions carry zero-padded
# columns beyond the fit's own `k` (lsm_align()).
padding_note <- function(x) {
  paste0("Positions aligned with ", ncol(x$Z), "-dimensional ones: `Z` has ",
         ncol(x$Z) - x$k, " more column(s) than the model, ",
         "padded with zeros and turned")
}

# The objective the fit climbed, at its parameters.
final_objective <- function(object) object$objective[length(object$objective)]

# The objective as print() and summary() show it: the log-likelihood, which
# the fit computes afresh at its end and which is never above 0, plus the
# terms. The ascent's own last value agrees with it up to rounding, which
# near a log-likelihood of 0 can leave it just above 0.
shown_objective <- function(object) {
  if (fit_kind(object) != "undirected") {
    joined <- placed_parameters(object)
    return(object$loglik + terms_value(fit_terms(object), joined$Z, joined$alpha))
  }
  as.vector(object$loglik) + terms_value(fit_terms(object), object$Z, object$alpha)
}


#' @rdname lsm-methods
#' @return `fitted()` returns the n x n matrix of tie probabilities under the
#'   fitted parameters (its diagonal follows the same formula, although the
#'   model has no self-ties). `fitted()`, `predict()` and `simulate()` make
#'   n x n matrices: they refuse with an error of class
#'   `"tessora_memory_error"` when those would leave less than a tenth of
#'   the memory available (see [tessora-options]). For a directed or
#'   two-mode fit they are n1 x n2 matrices, row nodes (senders) by column
#'   nodes (receivers), named as `A` was, holding
#'   \eqn{\alpha^{out}_i + \alpha^{in}_j + u_i^\top v_j}{alpha_out[i] +
#'   alpha_in[j] + u_i . v_j} or its probability; a directed fit's diagonal
#'   follows the same formula, although the model has no self-ties.
#' @export
fitted.lsm <- function(object, ...) {
  object <- as_current_fit(object)
  check_dots_empty(...)
  check_link_memory(object)
  if (fit_kind(object) != "undirected") return(stats::plogis(link(object)))
  predict.lsm(object, type = "response")
}

#' @rdname lsm-methods
#' @param newdata `NULL` for every pair of nodes, or the pairs to predict: a
#'   data frame or matrix of two columns, a row per pair of two different
#'   nodes, holding the nodes at its two ends. Strings and factors are node
#'   names (`names(fit$alpha)`, from the dimnames of `A`, the vertex names
#'   of a graph or the ids of an edge list); numbers are node positions,
#'   whole numbers from 1 to n, or names, as `by` says: where the node names
#'   read as numbers but not as 1 to n in order, numbers are refused unless
#'   `by` is given. Pairs of a node with itself are refused, with the rows
#'   that hold them: the model has no self-ties. For a directed fit each
#'   row is an ordered pair, the sender (`names(fit$alpha_out)`) and then
#'   the receiver, and its value is that of the tie from the first to the
#'   second. For a two-mode fit each row pairs a row node (the first
#'   column, `names(fit$alpha_out)`) with a column node (the second,
#'   `names(fit$alpha_in)`), each column read by the rule above against its
#'   own side's names and numbers (1 to n1, 1 to n2).
#' @inheritParams lsm_score
#' @param type `"link"` for the logits \eqn{\alpha_i + \alpha_j + z_i^\top
#'   z_j} (of a directed or two-mode fit \eqn{\alpha^{out}_i +
#'   \alpha^{in}_j + u_i^\top v_j}{alpha_out[i] + alpha_in[j] + u_i . v_j}),
#'   `"response"` for the probabilities.
#' @return `predict()` returns the n x n matrix of logits or probabilities,
#'   or with `newdata` an unnamed numeric vector with one value per row of
#'   `newdata`, in its order, in time and memory of the order of its rows
#'   (and of n, to read the node names). A large fit's n x n (or n1 x n2)
#'   matrix is refused by the memory check, whose message points to
#'   `newdata`: a sampled fit of 50,000 nodes needs 70 GB for it, a
#'   directed one of 10^5 nodes 280 GB.
#' @export
predict.lsm <- function(object, newdata = NULL, type = c("link", "response"), ..., by = NULL) {
  object <- as_current_fit(object)
  check_dots_empty(...)
  by <- check_by(by)
  if (is.null(newdata)) check_link_memory(object)
  type <- check_choice(type, c("link", "response"), "type")
  theta <- if (is.null(newdata)) link(object) else if (fit_kind(object) == "undirected") {
    pairs <- check_node_pairs(newdata, names(object$alpha), object$n, "newdata", by)
    unname(pair_logits(object$Z, object$alpha, pairs[, 1], pairs[, 2]))
  } else {
    pairs <- check_node_pairs(newdata, if (object$network_kind == "directed") {
      names(object$alpha_out)
    } else list(names(object$alpha_out), names(object$alpha_in)), object$sizes, "newdata", by)
    unname(pair_logits(object$U, object$alpha_out, pairs[, 1], pairs[, 2],
                       object$V, object$alpha_in))
  }
  if (type == "link") theta else stats::plogis(theta)
}

# Refuses the matrix of every pair's logits that would not fit in memory:
# n x n of an undirected fit, n1 x n2 of a directed or two-mode one.
check_link_memory <- function(object) {
  dims <- pair_dims(object)
  check_memory(predict_bytes(dims, latent_dims(object)),
               sprintf("the %s matrix of a fit of %s", shape_text(dims), nodes_text(dims)),
               paste("predict the pairs you need with predict(fit, newdata = pairs),",
                     "which takes memory of the order of the pairs, or", free_memory),
               dims = dims)
}

# The bytes fitted() and predict() need for the matrix of every pair of
# `dims`, from a fit in k dimensions: three such matrices of doubles, the
# sum of the degrees, the products of the positions and their sum (the
# probabilities replace the first two), and half of one for temporaries
# that R reclaims only at its next collection.
predict_bytes <- function(dims, k) dense_bytes(3.5, dims[1], k, dims[2])

# Refuses simulate() of `nsim` networks as matrices that would not fit in
# memory.
check_simulate_memory <- function(object, nsim) {
  dims <- pair_dims(object)
  check_memory(simulate_bytes(dims, latent_dims(object), nsim),
               sprintf("drawing %s network%s of %s as %s matrices", count_text(nsim),
                       if (nsim == 1) "" else "s", nodes_text(dims), shape_text(dims)),
               paste("draw the networks as their ties with `form = \"ties\"`, or fewer",
                     "at a time with a smaller `nsim`; gof() compares draws without",
                     "making their matrices"),
               dims = dims)
}

# The bytes simulate() needs for `nsim` networks of `dims` as matrices of
# doubles, from a fit in k dimensions: the networks drawn, and half a
# matrix for temporaries.
simulate_bytes <- function(dims, k, nsim) dense_bytes(nsim + 0.5, dims[1], k, dims[2])

# The dimensions of the matrix of every pair of the fit's nodes: n x n for
# an undirected fit, n1 x n2 for a directed or two-mode one.
pair_dims <- function(object) {
  if (fit_kind(object) == "undirected") c(object$n, object$n) else object$sizes
}

# The fit's number of latent dimensions, k.
latent_dims <- function(object) ncol(if (fit_kind(object) == "undirected") object$Z else object$U)

# The nodes of a fit whose matrix of pairs has `dims`, for a refusal.
nodes_text <- function(dims) {
  if (dims[1] == dims[2]) paste("n =", count_text(dims[1]), "nodes") else
    paste(count_text(dims[1]), "x", count_text(dims[2]), "nodes")
}

# A directed or two-mode fit's logits are those of its row nodes against
# its column nodes: alpha_out[i] + alpha_in[j] + u_i . v_j.
link <- function(object) {
  if (fit_kind(object) != "undirected") {
    theta <- two_sided_logits(object)
    names <- list(names(object$alpha_out), names(object$alpha_in))
    dimnames(theta) <- if (!all(vapply(names, is.null, TRUE))) names
    return(theta)
  }
  theta <- block_logits(object$Z, object$alpha)
  dimnames(theta) <- list(names(object$alpha), names(object$alpha))
  theta
}

#' @rdname lsm-methods
#' @param nsim The number of networks to draw.
#' @param form `"matrix"` for 0/1 matrices, `"ties"` for each network's
#'   ties alone: a two-column integer matrix of the pairs \eqn{i < j} with a
#'   tie, ordered by `j` and then `i` as `fit$ties` is (for a directed or
#'   two-mode fit the entries `(i, j)` with a tie). `NULL`, the default, is
#'   `"ties"` for a sampled fit and `"matrix"` for the others.
#' @param seed `NULL` to use the random number generator as it stands, or a
#'   whole number to [set.seed()] before drawing; as for [stats::simulate()], the
#'   generator's state before drawing is kept in the attribute `"seed"` and
#'   restored afterwards when `seed` is given.
#' @return `simulate()` returns a list of `nsim` 0/1 matrices drawn from the
#'   fitted probabilities, each entry on its own, named as the fit's nodes:
#'   for an undirected fit symmetric n x n matrices with empty diagonals; for
#'   a directed fit n x n matrices with empty diagonals, entry `[i, j]` the
#'   tie from `i` to `j`, drawn with probability
#'   `plogis(alpha_out[i] + alpha_in[j] + sum(U[i, ] * V[j, ]))`; for a
#'   two-mode fit n1 x n2 matrices, rows and columns drawn the same way.
#'   Unobserved pairs are drawn like the others: the networks are whole
#'   networks from the model. With `form = "ties"`, the list of the
#'   networks' ties instead, in memory of the order of the ties.
#'
#'   An undirected network of up to 5000 nodes (and not of a sampled fit)
#'   is drawn pair by pair, one uniform per pair, and a directed or
#'   two-mode network of up to 5000^2 / 2 entries (as many as those pairs;
#'   a directed network of up to 3535 nodes) entry by entry. A larger one,
#'   or a sampled fit's, is drawn exactly, in time of the order of its
#'   ties, by thinning: the nodes are grouped by the cell of their position
#'   on a grid over the first two principal axes of `Z` and by a bin of
#'   `alpha` (of a directed or two-mode fit, its row and its column nodes
#'   apart, by their positions `U` and `V` on the axes of both and their
#'   `alpha_out` and `alpha_in`, and only the pairs of a row node and a
#'   column node drawn, a directed network's self-entries then dropped);
#'   for each pair of groups a Binomial number of its pairs, drawn with the
#'   largest probability `b` that its groups' bounding boxes allow, are
#'   picked uniformly and each kept with probability \eqn{p_{ij} / b}
#'   (the pairs of groups where `b` exceeds 0.5 are drawn pair by pair),
#'   which draws every pair with its own probability, independently of the
#'   others; a directed network of 10^5 nodes and 10^6 ties takes about a
#'   second a network. Each such network is drawn from a seed of its own,
#'   taken from the generator first; `gof()` draws the same ones.
#' @examples
#'
#' # A directed fit draws n x n matrices, entry [i, j] the tie i -> j.
#' set.seed(1)
#' A <- matrix(rbinom(400, 1, 0.3), 20)
#' diag(A) <- 0
#' directed <- lsm(A, k = 1)
#' drawn <- simulate(directed, nsim = 100, seed = 1)
#' # Off the diagonal their mean approaches the fitted probabilities.
#' off <- row(A) != col(A)
#' range((Reduce(`+`, drawn) / 100 - fitted(directed))[off])
#' # A two-mode fit draws n1 x n2 matrices.
#' dim(simulate(lsm(karate[, 1:5], k = 1), seed = 1)[[1]])
#' @export
simulate.lsm <- function(object, nsim = 1, seed = NULL, form = NULL, ...) {
  object <- as_current_fit(object)
  nsim <- check_whole(nsim, "nsim", 0, .Machine$integer.max, "from 0")
  seed <- check_seed(seed)
  form <- if (is.null(form)) if (is_sampled(object)) "ties" else "matrix" else
    check_choice(form, c("matrix", "ties"), "form")
  if (form == "matrix") check_simulate_memory(object, nsim)
  if (fit_kind(object) != "undirected") return(simulate_two_sided(object, nsim, seed, form))
  names <- names(object$alpha)
  # The same draws as gof() makes, as ties, then laid out as matrices.
  drawn <- with_user_seed(seed, {
    draw <- network_drawer(object, nsim)
    lapply(seq_len(nsim), function(s) {
      ties <- draw(s)
      if (form == "ties") ties else network_from_ties(object$n, ties, no_pairs(), names)$A
    })
  })
  networks <- drawn$value
  attr(networks, "seed") <- drawn$seed
  networks
}

#' @rdname lsm-methods
#' @return `logLik()` returns the exact log-likelihood of the observed pairs
#'   at the fitted parameters (without the penalty, the prior on the degrees
#'   or the self-pair term that the fit maximised), computed at the end of
#'   the fit pair by pair from terms that are each at most 0, so that it is
#'   never above 0 (the last entry of `fit$objective`, which the ascent
#'   rebuilt from the compiled routine's value, is this and the penalties up
#'   to rounding), with `nobs` the number of observed pairs and `df` its effective degrees of freedom, which [stats::AIC()]
#'   and [stats::BIC()] use. A fit of the likelihood alone (`penalty = 0` or k = 0,
#'   `alpha_penalty = 0`, `self = "unobserved"`) has the nominal number of
#'   free parameters, \eqn{n + nk - k - k(k-1)/2} (the positions are centred
#'   and identified up to rotation). A penalised fit spends fewer: its `df`
#'   is the trace of the hat matrix of the penalised fit,
#'   \eqn{\mathrm{tr}((\mathcal{I} + \Lambda)^{-1} \mathcal{I})}{tr((I + L)^-1 I)}, with
#'   \eqn{\mathcal{I}}{I} the Fisher information of the log-likelihood in
#'   \eqn{(\alpha, Z)} at the fit and \eqn{\Lambda}{L} the negative Hessian
#'   there of the penalty on the positions, the prior on the degrees and,
#'   for `self = "non_tie"`, the self-pair term, both over free degrees and
#'   centred positions less the rotations of the positions (which change
#'   neither, so add nothing). It lies between 0 and the nominal number, and
#'   is that number with no penalty, prior or self-pair term.
#'
#'   The trace takes a dense matrix of order \eqn{n(k + 1)}, whose Cholesky
#'   factor and its triangular inverse take time of the order of its cube:
#'   it is computed exactly up to `getOption("tessora.df_size", 500)` of
#'   that order (0.05 s at 500, 1 s at 1500 and 9 s at 3000 with R's
#'   reference BLAS on an AMD EPYC core, much less with an optimised one).
#'   Above it, the trace is approximated node by node: the sum over the
#'   nodes of \eqn{\mathrm{tr}((\mathcal{I}_i + \Lambda_i)^{-1}
#'   \mathcal{I}_i)}{tr((I_i + L_i)^-1 I_i)} over each node's own \eqn{(k +
#'   1) \times (k + 1)}{(k + 1) x (k + 1)} blocks, less the share of that
#'   block-diagonal hat matrix along the rotations and shifts of the
#'   positions, in time of the order of the pairs (0.08 s at 1000 nodes and
#'   k = 2, 1.6 s at 5000 nodes and k = 5). It leaves out what each node's
#'   estimates take from its partners' being estimated too, and comes out a
#'   little above the exact trace: on networks drawn from the model of 100
#'   to 2000 nodes (`tools/df_approximation.R`), by at most 0.2 percent (1.2
#'   degrees of freedom) where 15 to 25 percent of the pairs were tied, by
#'   at most 0.4 percent (9) on networks of 500 nodes or more with 1
#'   percent tied, and by up to 1.6 percent on smaller networks of about
#'   one tie a node. The attribute `"df_method"` says which, `"exact"` or
#'   `"approximate"`; an approximate `df` is said once with a message of
#'   class `"tessora_fit_message"`, and when the result is printed. The
#'   degrees of freedom are found once and kept in the fit (its environment
#'   `cache`): `logLik()`, `AIC()` and `BIC()` called again find them there.
#'
#'   Estimates that are not all finite have no trace: `df` is then `NA`, and
#'   so are `AIC()` and `BIC()`, with a warning of class
#'   `"tessora_fit_warning"`, once.
#'
#'   A sampled fit's `loglik` is not computed pair by pair: it is an
#'   unbiased estimate of the log-likelihood of the observed pairs at the
#'   fitted parameters, from a sample of the non-tie pairs, and `logLik()`
#'   carries its standard error as the attribute `"se"`. Its `df` is the
#'   nominal number without a penalty or prior, and the exact trace up to
#'   `tessora.df_size`. Above it, it is the trace node by node from the
#'   curvature of the sampled objective: each node's block of minus its
#'   Hessian, estimated from the node's draws, which the fit's steps average
#'   over the iterations; the fit keeps it as `node_df` (on model networks
#'   of 1000 and 2000 nodes, within 0.14 percent of the exact trace at the
#'   sampled estimates). A sampled fit that has no `node_df` has `NA`
#'   there, with a warning of class `"tessora_fit_warning"`.
#'
#'   A directed or two-mode fit's log-likelihood is that of its observed
#'   entries. Its nominal number of free parameters is
#'   \eqn{n_1 + n_2 - 1 + r(n_1 + n_2 - 2 - r)}{n1 + n2 - 1 + r (n1 + n2 - 2 - r)}
#'   with \eqn{r = \min(k, n_1 - 1, n_2 - 1)}{r = min(k, n1 - 1, n2 - 1)}
#'   (for a directed network of n nodes and k < n, \eqn{2n - 1 + 2nk - 2k -
#'   k^2}): the degrees less a constant that moves between `alpha_out` and
#'   `alpha_in`, and the rank-k product \eqn{UV^\top}{U V'} less the shifts
#'   of U and V, which the degrees absorb. A penalised fit's `df` is the same
#'   trace as above, over the degrees and positions of all n1 + n2 row and
#'   column nodes (an order of \eqn{(n_1 + n_2)(k + 1)}{(n1 + n2)(k + 1)}
#'   against `tessora.df_size`), with the information of the observed
#'   entries; it lies between 0 and the nominal number.
#' @export
logLik.lsm <- function(object, ...) {
  object <- as_current_fit(object)
  found <- fit_df(object, tell = TRUE)
  structure(as.vector(object$loglik), df = found$df, df_method = found$method,
            nobs = nobs.lsm(object), se = attr(object$loglik, "se"),
            class = c("lsm_logLik", "logLik"))
}

#' @export
print.lsm_logLik <- function(x, ...) {
  NextMethod()
  if (identical(attr(x, "df_method"), "approximate")) {
    cat("(df approximated node by node; see ?logLik.lsm)\n")
  }
  invisible(x)
}

#' @rdname lsm-methods
#' @return `nobs()` returns the number of observed pairs \eqn{i < j}; for a
#'   directed fit of n nodes the number of observed ordered pairs, \eqn{n(n -
#'   1)}{n (n - 1)} less the unobserved ones, and for a two-mode fit the
#'   number of observed entries, \eqn{n_1 n_2}{n1 n2} less the unobserved
#'   ones.
#' @export
nobs.lsm <- function(object, ...) observed_pairs(as_current_fit(object))

#' @rdname lsm-methods
#' @return `coef()` returns the fitted parameters, a list of `alpha` and `Z`;
#'   for a directed or two-mode fit a list of `alpha_out`, `alpha_in`, `U`
#'   and `V`.
#' @export
coef.lsm <- function(object, ...) {
  object <- as_current_fit(object)
  if (fit_kind(object) != "undirected") {
    return(unclass(object)[c("alpha_out", "alpha_in", "U", "V")])
  }
  list(alpha = object$alpha, Z = object$Z)
}
