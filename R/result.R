# The result of a fit, an object of class "lsm", and what it says about the
# likelihood's maximum.

# `fit` is what the ascent returned, with `loglik` the log-likelihood at its
# end; `network` what as_adjacency() made, without its matrix; `terms` the
# objective's terms; `settings` lsm_settings(). Positions that the terms
# centred come back on their principal axes.
new_lsm <- function(fit, network, terms, penalty, density, settings) {
  n <- length(fit$alpha)
  kind <- network$kind %||% "undirected"
  problems <- c(network_problems(network, n), list(guarded = fit$guarded))
  watched <- watched(terms, ncol(fit$Z), problems)
  problems$growing <- watched && !fit$converged && fit$iterations >= settings$niter &&
    growing(fit$sizes, fit$checkpoints %||% fit$objective)
  if (problems$growing || (watched && ran_to_guards(fit, network, problems))) {
    fit$converged <- FALSE
    fit$stopped <- "runs_off"
  }
  fit$guarded <- NULL
  fit$sizes <- NULL
  fit$checkpoints <- NULL
  if (terms_ask(terms, "centred")) fit$Z <- principal_axes(fit$Z)
  fit <- if (kind == "undirected") name_nodes(fit, network$names) else
    two_sided_result(fit, network)
  settings$progress <- FALSE
  settings$trace <- FALSE
  new_fit(c(fit, list(self = settings$self, penalty = penalty,
                      alpha_penalty = settings$alpha_penalty %||% 0, problems = problems,
                      ties = network$ties, unobserved = network$unobserved, n = n,
                      edges = nrow(network$ties), density = density, tol = settings$tol,
                      niter = settings$niter, settings = settings, call = NULL,
                      cache = df_cache())),
          kind, "dense")
}

# A fit of class c("lsm_<kind>", "lsm"), with every field ?lsm lists:
# `network_kind`, `likelihood`, `k` and `sizes` always, and what the other
# likelihood has given a value of its own (a dense fit's `draws` and `seed`
# NA, a sampled fit's step sizes NA, `shortened` 0 and `routine_objective`
# empty; `starts` NULL after one start and `node_df` NULL for a dense fit).
new_fit <- function(fields, kind, likelihood) {
  stopifnot(kind %in% network_kinds, likelihood %in% c("dense", "sampled"))
  defaults <- list(
    routine_objective = numeric(0), step_size_z = NA_real_, step_size_alpha = NA_real_,
    shortened = 0L, draws = NA_integer_, seed = NA_integer_, node_df = NULL, starts = NULL,
    sizes = fields$n, k = ncol(if (kind == "undirected") fields$Z else fields$U),
    cache = df_cache())
  missing <- setdiff(names(defaults), names(fields))
  fields[missing] <- defaults[missing]
  fields$network_kind <- kind
  fields$likelihood <- likelihood
  structure(fields, class = c(paste0("lsm_", kind), "lsm"))
}

# A fit as new_fit() makes it, from one saved by an earlier version: such a
# fit has class "lsm" alone, names its kind only when directed or two-mode
# and its likelihood only when sampled, and a sampled one has NA for `tol`
# and `converged`.
as_current_fit <- function(fit) {
  if (inherits(fit, paste0("lsm_", network_kinds))) return(fit)
  fields <- unclass(fit)
  likelihood <- fields[["likelihood", exact = TRUE]] %||% "dense"
  if (likelihood == "sampled") fields[c("tol", "converged")] <- list(0, TRUE)
  new_fit(fields, fields[["network_kind", exact = TRUE]] %||% "undirected", likelihood)
}

# The kind of network the fit is of: "undirected", "directed" or
# "two_mode", from its class (as_current_fit() for a fit saved earlier).
fit_kind <- function(fit) as_current_fit(fit)$network_kind

# A fit's environment for what its methods find once and keep (the
# effective degrees of freedom, df.R).
df_cache <- function() new.env(parent = emptyenv())

# A directed or two-mode fit in the network's own terms: the row nodes'
# (senders') degrees alpha_out and positions U, the column nodes'
# (receivers') alpha_in and V, from the first and the last rows of the
# joined problem's alpha and Z. A constant moved from alpha_in to alpha_out
# changes no logit, so the fit is reported with mean(alpha_out) =
# mean(alpha_in), where the prior on the degrees has its maximum too.
# `labels` names the joined problem's nodes in the warnings.
two_sided_result <- function(fit, network) {
  rows <- seq_len(network$sizes[1])
  cols <- network$sizes[1] + seq_len(network$sizes[2])
  names <- if (network$kind == "directed") list(rows = network$names, cols = network$names) else
    network$names
  out <- fit$alpha[rows]
  into <- fit$alpha[cols]
  move <- (mean(into) - mean(out)) / 2
  fit$alpha_out <- stats::setNames(out + move, names$rows)
  fit$alpha_in <- stats::setNames(into - move, names$cols)
  fit$U <- fit$Z[rows, , drop = FALSE]
  fit$V <- fit$Z[cols, , drop = FALSE]
  dimnames(fit$U) <- list(names$rows, NULL)
  dimnames(fit$V) <- list(names$cols, NULL)
  side <- if (network$kind == "directed") c("sender", "receiver") else c("row", "column")
  fit$labels <- c(paste(side[1], names$rows %||% rows),
                  paste(side[2], names$cols %||% seq_along(cols)))
  fit$sizes <- network$sizes
  fit$Z <- NULL
  fit$alpha <- NULL
  fit
}

# Whether the fit is of the sampled likelihood.
is_sampled <- function(fit) identical(as_current_fit(fit)$likelihood, "sampled")

# Networks above this many nodes are drawn by thinning (thinning.R), and
# plotted and compared by gof() through a sample of their nodes.
large_network <- 5000

# A directed or two-mode network is drawn entry by entry up to as many
# entries as an undirected network of `large_network` nodes has pairs, and
# by thinning beyond: the same rule as the undirected one, counted in the
# pairs drawn, so that a network draws entry by entry where an undirected
# one of as many pairs would draw pair by pair (about a second a network at
# that size). Thinning is cheaper already below it (30 ms against 0.9 s for
# a directed network of 3536 nodes, the first so drawn), but the draws entry by
# entry keep the small fits' networks those of one uniform per entry in
# simulate()'s order, as they have been drawn so far.
large_entries <- large_network^2 / 2

# The number of observed pairs of a fit's network: pairs i < j of an
# undirected network, ordered pairs i != j of a directed one and entries of
# a two-mode one, less those unobserved.
observed_pairs <- function(fit) {
  kind <- fit_kind(fit)
  sizes <- as.double(fit$sizes)
  all <- if (kind == "undirected") fit$n * (fit$n - 1) / 2 else
    if (kind == "directed") sizes[1] * (sizes[1] - 1) else sizes[1] * sizes[2]
  all - NROW(fit$unobserved)
}

# The fit's point as the joined problem has it: a directed or two-mode
# fit's rows of U and then of V, and its alpha_out and then alpha_in.
placed_parameters <- function(fit) {
  if (fit_kind(fit) == "undirected") {
    return(list(Z = unname(fit$Z), alpha = unname(fit$alpha)))
  }
  list(Z = unname(rbind(fit$U, fit$V)), alpha = unname(c(fit$alpha_out, fit$alpha_in)))
}

# A directed or two-mode fit's logits of its row nodes against its column
# nodes `cols` (all by default), without names: the joined problem's block
# of the rows against those columns.
two_sided_logits <- function(fit, cols = seq_len(fit$sizes[2])) {
  at <- placed_parameters(fit)
  block_logits(at$Z, at$alpha, seq_len(fit$sizes[1]), fit$sizes[1] + cols)
}

# The nodes of a fit of n placed nodes that have no observed tie
# (`isolated`) and those tied to every node observed with them
# (`complete`), from its network's record (with or without its matrix).
network_problems <- function(network, n) {
  if (identical(network$kind %||% "undirected", "undirected")) {
    return(list(isolated = isolated_nodes(n, network$ties),
                complete = complete_nodes(n, network$ties, network$unobserved)))
  }
  list(isolated = two_sided_isolated(network), complete = two_sided_complete(network))
}

# A directed or two-mode network's row nodes without an observed tie and
# its column nodes without one, as nodes of its joined problem (the column
# nodes after the rows).
two_sided_isolated <- function(network) {
  sizes <- network$sizes
  c(which(tabulate(network$ties[, 1], sizes[1]) == 0),
    sizes[1] + which(tabulate(network$ties[, 2], sizes[2]) == 0))
}

# Row and column nodes tied to every node they have an observed pair with.
two_sided_complete <- function(network) {
  sizes <- network$sizes
  self <- if (network$kind == "directed") 1 else 0
  complete <- function(side) {
    pairs <- sizes[3 - side] - self - tabulate(network$unobserved[, side], sizes[side])
    which(tabulate(network$ties[, side], sizes[side]) == pairs & pairs > 0)
  }
  c(complete(1), sizes[1] + complete(2))
}

# Z rotated onto its principal axes, the strongest first, each axis
# pointing to the side of its largest coordinate. ZZ' is unchanged.
principal_axes <- function(Z) {
  if (ncol(Z) == 0 || !all(is.finite(Z))) return(Z)
  axes <- svd(Z, nu = 0)$v
  Z <- Z %*% axes
  flip <- apply(Z, 2, function(z) sign(z[which.max(abs(z))]))
  Z * rep(ifelse(flip < 0, -1, 1), each = nrow(Z))
}

# The strength of each dimension of the positions: the root mean square of
# its coordinate on the principal axes (the singular values of Z over
# sqrt(n)).
dimension_strength <- function(Z) {
  if (ncol(Z) == 0) return(numeric(0))
  svd(Z, nu = 0, nv = 0)$d / sqrt(nrow(Z))
}

# Dimensions weaker than this have shrunk to zero under the penalty.
shrunk <- 1e-3

# Estimates run off where the likelihood has no maximum: the fit ran out of
# iterations, and over its last three accepted rounds (or hundreds of steps)
# the largest logits grew every time, by 0.05 or more in all, while the
# objective's gains did not grow, or while they grew beyond the guards
# (logits beyond 20), where the quasi-Newton steps' gains go up and down as
# the estimates run. At a maximum the estimates settle and the fit
# converges.
growing <- function(sizes, objective) {
  if (length(sizes) < 4 || length(objective) < 4) return(FALSE)
  gains <- diff(objective[length(objective) - 3:0])
  all(diff(sizes) > 0) && sizes[4] - sizes[1] >= 0.05 &&
    (all(diff(gains) <= 0) || sizes[4] > 20)
}

# Where nothing holds the estimates, an ascent can end short of any
# maximum with pairs at the guards: their share of the gradient is lost
# there, and the steps stop rising while the estimates would run on. A
# maximum can hold pairs beyond the guards too, but not far beyond: in fits
# of networks from the model (30 to 300 nodes, k = 1 and 2, sparse enough
# for a few pairs to pass the guards) whose estimates stayed where they were
# under penalties on the positions from 1e-2 down to 1e-5, no pair of nodes
# of finite degree reached a logit of 40, while fits that ran off (karate
# at k = 2, and such networks of 30 to 80 nodes) reached 60 and far more.
# The fit ran to the guards where it stopped otherwise than at `niter`
# with observed pairs at the guards and a logit beyond `far_logit`.
ran_to_guards <- function(fit, network, problems) {
  !identical(fit$stopped, "niter") && !is.na(fit$guarded %||% NA) && fit$guarded > 0 &&
    largest_logit(fit$Z, fit$alpha, network, problems) > far_logit
}

far_logit <- 50

# The largest |logit| of the pairs of the network's nodes that are neither
# isolated nor complete (whose degrees run off on their own), a block of
# columns at a time: pairs i < j of an undirected network, the row nodes'
# against the column nodes' of a joined problem, but a directed network's
# self-pairs.
largest_logit <- function(Z, alpha, network, problems) {
  skip <- c(problems$isolated, problems$complete)
  kind <- network$kind %||% "undirected"
  ends <- if (kind == "undirected") c(0, length(alpha)) else c(0, network$sizes[1])
  rows <- setdiff(seq_len(ends[2]), skip)
  cols <- if (kind == "undirected") rows else
    setdiff(network$sizes[1] + seq_len(network$sizes[2]), skip)
  width <- max(1L, as.integer(2^19 %/% max(1L, length(rows))))
  largest <- 0
  for (first in seq(1L, by = width, length.out = ceiling(length(cols) / width))) {
    these <- cols[first:min(length(cols), first + width - 1L)]
    theta <- block_logits(Z, alpha, rows, these)
    self <- if (kind == "directed") these - network$sizes[1] else if (kind == "undirected") these
    if (!is.null(self)) theta[outer(rows, self, "==")] <- 0
    largest <- max(largest, abs(theta))
  }
  largest
}

# What no term of the objective holds, named by the setting that would
# hold it: the positions of k > 0 dimensions without the penalty on them,
# the degrees without their prior.
unheld_by <- function(terms, k) {
  held <- function(field) any(vapply(terms, function(term) (term[[field]] %||% 0) > 0, TRUE))
  c(penalty = k > 0 && !held("penalty"), alpha_penalty = !held("alpha_penalty"))
}

# What no term of the fit's objective holds (unheld_by()).
unheld_parts <- function(fit) unheld_by(fit_terms(fit), ncol(placed_parameters(fit)$Z))

# Whether the fit is watched for estimates that run off: where nothing holds
# its positions, or, without positions, nothing holds its degrees and no
# node is known to send them off (isolated and complete nodes, which are
# told of on their own). Positions held by the penalty keep the degrees of
# the other nodes finite too.
watched <- function(terms, k, problems) {
  unheld <- unheld_by(terms, k)
  unheld[["penalty"]] || (k == 0 && unheld[["alpha_penalty"]] &&
                            length(problems$isolated) + length(problems$complete) == 0)
}

# What holds the estimates that ran off in a fit, as advice: a penalty on
# the positions where none held them, else a prior on the degrees.
hold_advice <- function(fit) {
  if (unheld_parts(fit)[["penalty"]]) "a positive `penalty`, or a smaller `k`" else
    "a positive `alpha_penalty`"
}

# Nodes tied to every node they have an observed pair with: the likelihood
# has no finite maximum for their degree parameters.
complete_nodes <- function(n, ties, unobserved) {
  pairs <- n - 1 - tabulate(unobserved, n)
  which(tabulate(ties, n) == pairs & pairs > 0)
}

# Whether the fit ran out of iterations before it converged.
stopped_early <- function(fit) {
  !fit$converged && fit$tol > 0 && fit$iterations > 0 && fit$iterations >= fit$niter
}

warn_problems <- function(fit) {
  # More iterations cannot help estimates that run off.
  if (stopped_early(fit) && !has_problems(fit)) {
    warn_fit("the fit stopped at `niter` = ", fit$niter, " iterations before the ",
             "fit met `tol` = ", format(fit$tol), ". Continue it with ",
             continue_call(fit), ", or raise `niter`.")
  }
  if (identical(fit$stopped, "rounding")) {
    inform_fit("with `tol` = 0 the fit never counts as converged: it stopped after iteration ",
               fit$iterations, ", where no step could raise the objective beyond its rounding.")
  }
  isolated <- fit$problems$isolated
  tell_unheld(fit, isolated, paste0(if (length(isolated) == 1) " node has" else " nodes have",
                                    " no observed tie"),
              "the prior on the degrees alone sets %s `alpha`.", "Remove isolated nodes")
  complete <- fit$problems$complete
  tell_unheld(fit, complete, paste0(if (length(complete) == 1) " node is" else " nodes are",
                                    " tied to every node observed with ",
                                    if (length(complete) == 1) "it" else "them"),
              "the prior on the degrees alone keeps %s `alpha` finite.", "Remove such nodes")
  if (fit$iterations > 0 && runs_off(fit)) {
    guarded <- fit$problems$guarded
    pairs <- if (!is.na(guarded) && guarded > 0) {
      sprintf("%d of the %d observed pairs", guarded, observed_pairs(fit))
    }
    if (isTRUE(fit$problems$growing)) {
      warn_fit("the estimates grew over the last rounds without settling: ",
               "the likelihood has no maximum, and the estimates run off the longer the fit ",
               "runs", if (!is.null(pairs)) paste0(" (", pairs, " are fitted within 1e-9 of 0 or 1)"),
               ". Fit with ", hold_advice(fit), ".")
    } else {
      held <- if (unheld_parts(fit)[["penalty"]]) "no penalty on the positions" else
        "no prior on the degrees"
      warn_fit("the fit stopped after ", fit$iterations, " iterations with ", pairs,
               " fitted within 1e-9 of 0 or 1, where they no longer move the fit: with ", held,
               " the likelihood has no maximum, and the estimates run off the longer the fit ",
               "runs (a larger `niter` does not help). Fit with ", hold_advice(fit), ".")
    }
  }
}

# The call of lsm() that goes on from where the fit stopped, with the fit's
# own settings where they are not the defaults.
continue_call <- function(fit) {
  settings <- fit$settings
  given <- c(
    if (fit$penalty != default_penalty(fit_kind(fit))) {
      paste0("penalty = ", format(fit$penalty))
    },
    if (!identical(settings$alpha_penalty, 0.1)) {
      paste0("alpha_penalty = ", format(settings$alpha_penalty %||% 0))
    },
    if (fit_kind(fit) == "undirected") c("Z = fit$Z", "alpha = fit$alpha") else
      c("Z = rbind(fit$U, fit$V)", "alpha = c(fit$alpha_out, fit$alpha_in)"),
    "step_size_z = fit$step_size_z",
    "step_size_alpha = fit$step_size_alpha",
    if (fit$tol != 1e-9) paste0("tol = ", format(fit$tol)),
    if (settings$self != "unobserved") paste0("self = \"", settings$self, "\""),
    if (!identical(unclass(settings$control), unclass(lsm_control()))) {
      "control = fit$settings$control"
    })
  paste0("lsm(A, ", paste(given, collapse = ", "), ")")
}

# Whether the estimates were seen to run off: they grew to the end of the
# fit, or the fit ended with pairs at the guards (fit$stopped says either).
# Only a fit of an objective that leaves some estimates unheld can.
runs_off <- function(fit) identical(fit$stopped, "runs_off") || isTRUE(fit$problems$growing)

node_list <- function(nodes, fit) {
  names <- fit$labels[nodes] %||% names(fit$alpha)[nodes] %||% as.character(nodes)
  names[names == ""] <- as.character(nodes[names == ""])
  if (length(names) > 5) names <- c(names[1:5], "...")
  paste(names, collapse = ", ")
}

# Nodes whose degree parameters the likelihood alone cannot hold: a message
# where the prior on the degrees holds them, else a warning. `said` is what
# they are, `held` what the prior does (%s: its or their), `remove` the
# advice without the prior.
tell_unheld <- function(fit, nodes, said, held, remove) {
  if (length(nodes) == 0) return(invisible())
  text <- paste0(length(nodes), said, " (", node_list(nodes, fit), "); ")
  if (held_by_prior(fit)) {
    inform_fit(text, sprintf(held, if (length(nodes) == 1) "its" else "their"))
  } else if ((fit$alpha_penalty %||% 0) > 0) {
    # The prior holds each degree near their mean, which the likelihood
    # sets: without both ties and non-ties the mean has no finite estimate.
    warn_fit(text, "with ", if (fit$edges == 0) "no observed tie in the network" else
               "every observed pair a tie", ", the mean of the degrees has no finite ",
             "estimate, and the degrees run off with it the longer the fit runs, whatever ",
             "`alpha_penalty`. Such a network has nothing to fit: fit one with both ties and ",
             "non-ties.")
  } else {
    warn_fit(text, "their degree parameters have no finite estimate and run off the ",
             "longer the fit runs. ", remove, " before fitting, or give a positive ",
             "`alpha_penalty`.")
  }
}

# Whether a prior on the degrees gives every degree a finite estimate: it
# holds each degree near their mean, and the mean is finite where the
# observed pairs hold both ties and non-ties.
held_by_prior <- function(fit) {
  if ((fit$alpha_penalty %||% 0) <= 0) return(FALSE)
  if (is.null(fit$n) || is.null(fit$edges)) return(TRUE)
  observed <- observed_pairs(fit)
  fit$edges > 0 && fit$edges < observed
}

has_problems <- function(object) {
  (!held_by_prior(object) &&
     (length(object$problems$isolated) > 0 || length(object$problems$complete) > 0)) ||
    runs_off(object)
}
