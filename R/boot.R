#' Parametric bootstrap of a latent space model fit
#'
#' Draws `nsim` networks from a fit, refits each, and keeps what the refits
#' say about the uncertainty of the estimates: the spread of every node's
#' position and degree parameter, and of any pair's tie probability.
#'
#' @section The draws and the refits:
#' Each network is drawn from the fitted probabilities, as [simulate.lsm()]
#' draws them; pairs that were unobserved in the fit stay unobserved. Every
#' draw is refitted from the fit itself (its `Z` and `alpha` as the start)
#' with the fit's settings: `k`, `penalty`, `self`, `tol` and `niter`. The
#' refitted positions are rotated onto the fit's with [lsm_align()], since
#' the model identifies them only up to rotation; the tie probabilities do
#' not depend on that rotation.
#'
#' A fit of the sampled likelihood (`lsm(likelihood = "sampled")`) is
#' bootstrapped by it: each network is drawn by thinning, as
#' [simulate.lsm()] draws that fit's, and refitted by the sampled
#' likelihood from the fit, with its `niter`, its number of non-tie
#' partners drawn per node (`lsm_control(draws = )`) and their `seed`. Each
#' refit runs all its `niter` iterations, in one process: it has no test
#' of convergence, and ends where its settings ask (`converged` is `TRUE`,
#' `stopped` `"niter"`). The memory is checked as for a sampled fit on
#' `cores` workers.
#'
#' The result keeps every refit's degree parameters and aligned positions
#' (\eqn{n(k + 1)} numbers per draw, not the \eqn{n^2} probabilities), from
#' which [confint.lsm_boot()] forms the intervals of the tie probabilities
#' of the pairs asked for. Its default intervals are normal ones on the
#' logit scale about the fit's estimate, which held their level where the
#' percentile intervals fell short (see "Intervals" in
#' [confint.lsm_boot()]).
#'
#' @section Directed and two-mode fits:
#' A directed or two-mode fit is bootstrapped in its own terms. Each network
#' is drawn as [simulate.lsm()] draws it, entry by entry from the fitted
#' probabilities
#' \eqn{\mathrm{plogis}(a_i + b_j + u_i^\top v_j)}{plogis(a_i + b_j + u_i . v_j)}
#' of its \eqn{n_1 \times n_2}{n1 x n2} matrix (a directed network's
#' diagonal left empty), the entries unobserved in the fit left unobserved,
#' and refitted as a network of the same kind from the fit, with its
#' settings. Each refit's `U` and `V` are turned onto the fit's by one
#' rotation of both (see [lsm_align()]), and the result keeps, in place of
#' `alpha`, `Z` and what follows from them, `alpha_out` and `alpha_in` (an
#' \eqn{n_1 \times}{n1 x} `nsim` and an \eqn{n_2 \times}{n2 x} `nsim`
#' matrix), `U` and `V` (arrays of the aligned positions), `U_mean`,
#' `V_mean`, `U_cov`, `V_cov`, `alpha_out_sd`, `alpha_in_sd`,
#' `alpha_out_interval` and `alpha_in_interval`. `confint()` gives the
#' intervals of `"alpha_out"`, `"alpha_in"`, or of both as `"alpha"` (rows
#' named as `fit$labels`), and of the probabilities of ordered pairs
#' \eqn{i \to j}{i -> j} of a directed fit or of (row, column) entries of a
#' two-mode one, as [lsm_score()] reads them; `plot()` draws the spread of
#' every sender's and every receiver's position.
#'
#' @section Refits that do not converge:
#' Each refit ends one of these ways, which `stopped` records and `stops`
#' counts, and print() and summary() show:
#' \describe{
#'   \item{`"converged"`}{it met `tol`;}
#'   \item{`"no_rise"`}{no shorter step rose: its line search failed near
#'     its maximum, but not at it, and its draw is a little off;}
#'   \item{`"niter"`}{it stopped at `niter` iterations, and may be short of
#'     its maximum: bootstrap a fit with a larger `niter`;}
#'   \item{`"runs_off"`}{its estimates ran off where the draw's likelihood
#'     has no maximum (they grew to the end, or a node of the draw has no
#'     tie, or ties to all its pairs, without a prior on the degrees): its
#'     draw widens the intervals spuriously; bootstrap a fit with a positive
#'     `penalty` and `alpha_penalty`;}
#'   \item{`"rounding"`}{what a step could gain was lost in the objective's
#'     rounding, where a fit with `tol = 0` ends.}
#' }
#' One warning, of class `"tessora_fit_warning"`, counts the refits that
#' ended `"no_rise"`, `"niter"` (unless `tol = 0`) or `"runs_off"`, and
#' says what each does to the intervals.
#'
#' @section Random numbers:
#' The random number generator gives one seed per draw, in order; each
#' network is then drawn from its own seed (with the Mersenne-Twister
#' generator). `seed` is used as by [stats::simulate()]: with a `seed` the
#' generator's state is restored afterwards, and the state the seeds were
#' taken from is kept in the element `seed`.
#'
#' @section Parallel:
#' With `cores` above 1 the refits run in up to `cores` forked R processes
#' on this machine (not on Windows), a few chunks of refits per process.
#' With `cores = 1` (the default) and a [future::plan()] other than
#' sequential set, for example `future::plan(future::multisession, workers =
#' 4)` or a cluster of several machines, they run on that plan's workers
#' through the future.apply package; `cores` above 1 runs forked processes
#' whatever the plan. Without either they run one after another in this
#' session. Since every draw has its own seed and every refit is
#' deterministic, the results are the same, to the bit, on every backend
#' and for any number of workers. Once a refit fails, the others stop at
#' the end of their running call of the compiled routine (on the workers of
#' a plan, those that share this machine's files), and its error is raised;
#' a worker on this machine whose R session has ended stops there too.
#'
#' Each refit needs the memory of a fit by [lsm()], and `cores` of them run
#' at the same time: the bootstrap is refused up front, with an error of
#' class `"tessora_memory_error"`, when that would leave less than a tenth
#' of the memory available (a plan's workers are not counted). Ctrl-C stops the bootstrap at the end
#' of the running refit's current call of the compiled routine.
#'
#' @param fit A fit from [lsm()].
#' @param nsim The number of networks to draw and refit, a whole number from
#'   2.
#' @param seed `NULL` to use the random number generator as it stands, or a
#'   number to [set.seed()] before drawing.
#' @param cores The number of forked processes to run the refits in, a
#'   whole number from 1 (above 1 not on Windows); see "Parallel".
#' @param level The level of the degree parameters' intervals kept in the
#'   result and shown by `summary()`, a number between 0 and 1.
#' @param progress If `TRUE`, show one progress bar over the refits (with
#'   the progressr package's handlers where it is installed). The
#'   default shows it in interactive sessions.
#' @return An object of class `"lsm_boot"`, a list with the elements
#'   \describe{
#'     \item{`fit`}{the fit the networks were drawn from;}
#'     \item{`alpha`}{the refits' degree parameters, an n x `nsim` matrix;}
#'     \item{`Z`}{the refits' positions aligned onto the fit's, an
#'       n x k x `nsim` array;}
#'     \item{`Z_mean`, `Z_cov`}{the mean of each node's aligned position over
#'       the refits, an n x k matrix, and its covariance, an n x k x k
#'       array;}
#'     \item{`alpha_sd`, `alpha_interval`}{the standard deviation of each
#'       node's degree parameter over the refits, and its interval at
#'       `level`, `confint(boot, "alpha", level)`, an n x 2 matrix;}
#'     \item{`iterations`, `converged`}{each refit's number of iterations and
#'       whether it converged (with `tol = 0`, and for a sampled fit,
#'       whether it ran as its settings ask);}
#'     \item{`stopped`, `stops`}{how each refit ended, and the number of
#'       refits that ended each way (see "Refits that do not converge");}
#'     \item{`draw_seeds`}{the seed each network was drawn from;}
#'     \item{`nsim`, `level`}{the number of draws and the level;}
#'     \item{`seed`}{the state of the random number generator the draws'
#'       seeds were taken from, as the attribute `"seed"` of
#'       [simulate.lsm()]'s result.}
#'   }
#' @seealso [confint.lsm_boot()], [plot.lsm_boot()], [simulate.lsm()],
#'   [lsm_align()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' boot <- lsm_boot(fit, nsim = 20, seed = 1)
#' boot
#' summary(boot)
#' head(confint(boot, "alpha"))
#' confint(boot, rbind(c(1, 34), c(1, 2)))
#' plot(boot)
#'
#' # A directed network: intervals of the senders' and the receivers'
#' # degrees and of ordered pairs.
#' set.seed(3)
#' D <- matrix(rbinom(400, 1, 0.2), 20, 20)
#' diag(D) <- 0
#' directed <- lsm_boot(lsm(D, k = 1), nsim = 10, seed = 1)
#' directed
#' head(confint(directed, "alpha_in"))
#' confint(directed, rbind(c(1, 2), c(2, 1)))
#' @export
lsm_boot <- function(fit, nsim = 100, seed = NULL, cores = 1, level = 0.9,
                     progress = interactive()) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  fit <- as_current_fit(fit)
  nsim <- check_whole(nsim, "nsim", 2, .Machine$integer.max, "from 2")
  seed <- check_seed(seed)
  cores <- check_cores(cores)
  level <- check_level(level)
  progress <- check_flag(progress, "progress")
  k <- ncol(placed_parameters(fit)$Z)
  if (is_sampled(fit)) {
    # `cores` refits at once, each with a worker's memory, are about one
    # sampled fit on `cores` workers.
    check_sampled_memory(fit$n, k, nrow(fit$ties), fit$draws, cores)
  } else {
    check_memory(boot_bytes(fit$n, k, cores, nsim),
                 sprintf("the bootstrap of a network of n = %s nodes with %d refit%s at a time",
                         count_text(fit$n), cores, if (cores == 1) "" else "s"),
                 paste("use fewer `cores`,", free_memory), dims = c(fit$n, fit$n))
  }

  drawn <- with_user_seed(seed, sample.int(.Machine$integer.max, nsim))
  draw_seeds <- drawn$value
  refit <- if (is_sampled(fit)) sampled_refitter(fit) else function(seed) refit_draw(fit, seed)
  refits <- run_tasks(seq_len(nsim), function(b) refit(draw_seeds[b]), cores, progress,
                      "Refitting")

  boot_result(fit, refits, level, draw_seeds, drawn$seed)
}

# The bytes lsm_boot() of a dense fit of n nodes in k dimensions needs
# beyond its input: `cores` refits at once, each what lsm() needs, beside
# the alpha and Z of the nsim draws kept.
boot_bytes <- function(n, k, cores, nsim) {
  cores * lsm_bytes(n, k) + 8 * as.double(n) * (k + 1) * nsim
}

# One network drawn from the fit with its own seed, refitted from the fit
# and aligned onto it. The fit's own warnings about the refit are left
# out: what matters, how it ended, is returned.
refit_draw <- function(fit, seed) {
  if (fit_kind(fit) != "undirected") return(refit_entries(fit, seed))
  unobserved <- fit$unobserved %||% no_pairs()
  ties <- with_seed(seed, draw_network(fit$alpha, fit$Z, unobserved))
  refit <- muffled(
    lsm_fit(network_from_ties(fit$n, ties, unobserved, names(fit$alpha)), ncol(fit$Z),
            fit$penalty, fit$Z, fit$alpha, fit_settings(fit)),
    warnings = "tessora_fit_warning")
  aligned_refit(refit, fit)
}

# One network drawn from a directed or two-mode fit with its own seed,
# refitted as a network of its kind from the fit, with its settings, and
# aligned onto it by one rotation of U and V together.
refit_entries <- function(fit, seed) {
  refit <- muffled(
    lsm_fit(with_seed(seed, draw_entries(fit)), ncol(fit$U), fit$penalty,
            placed_parameters(fit)$Z, placed_parameters(fit)$alpha, fit_settings(fit)),
    warnings = "tessora_fit_warning")
  aligned_refit(refit, fit)
}

# What the bootstrap keeps of a refit: its degrees and positions aligned
# onto the fit's (lsm_align()), how it ended and its iterations.
aligned_refit <- function(refit, fit) {
  aligned <- lsm_align(refit, fit)
  kept <- if (fit_kind(fit) == "undirected") aligned[c("alpha", "Z")] else
    aligned[c("alpha_out", "alpha_in", "U", "V")]
  c(lapply(kept, unname),
    list(stopped = refit_stop(refit), iterations = as.integer(aligned$iterations)))
}

# The refits of a sampled fit, as a function of a draw's seed: each network
# drawn by thinning, as simulate() draws a sampled fit's networks, and
# refitted by the sampled likelihood from the fit with its settings (its
# `niter`), its draws of non-tie partners and their seed. The refit runs
# in the task's own process.
sampled_refitter <- function(fit) {
  at <- placed_parameters(fit)
  kind <- fit_kind(fit)
  plan <- fit_thinning_plan(fit)
  settings <- fit_settings(fit)
  function(seed) {
    ties <- thinned_ties(fit, with_seed(seed, draw_thinned(plan)), fit$unobserved)
    net <- if (kind == "undirected") {
      list(n = fit$n, ties = ties, unobserved = fit$unobserved, names = names(fit$alpha))
    } else {
      joined_pairs(list(kind = kind, ties = ties, unobserved = fit$unobserved,
                        names = entry_names(fit), sizes = fit$sizes))
    }
    refit <- muffled(sampled_lsm(net, ncol(at$Z), fit$penalty, settings, at$Z, at$alpha,
                                 draws = fit$draws, seed = fit$seed, here = TRUE),
                     warnings = "tessora_fit_warning")
    aligned_refit(refit, fit)
  }
}

# A network drawn from a directed or two-mode fit as simulate() draws it
# (draw_two_sided()), as the record that lsm_fit() takes: each entry of the
# n1 x n2 matrix a tie with its fitted probability plogis(alpha_out[i] +
# alpha_in[j] + u_i . v_j); the entries unobserved in the fit stay
# unobserved, and a directed network's diagonal stays empty.
draw_entries <- function(fit) {
  ties <- draw_two_sided(fit, fit$unobserved)
  dimnames(ties) <- list(NULL, c("i", "j"))
  A <- matrix(0, fit$sizes[1], fit$sizes[2])
  A[ties] <- 1
  new_network(A, ties, fit$unobserved, entry_names(fit), fit$network_kind)
}

# A directed or two-mode fit's node names as its network's record holds
# them: a directed network's one vector, a two-mode one's rows and cols.
entry_names <- function(fit) {
  rows <- names(fit$alpha_out)
  if (fit$network_kind == "directed") rows else list(rows = rows, cols = names(fit$alpha_in))
}

# The sides of a fit's nodes that the bootstrap keeps apart, each the names
# of its degrees and its positions in the fit: an undirected fit's nodes,
# or a directed or two-mode fit's row nodes (senders) and column nodes
# (receivers).
boot_sides <- function(fit) {
  if (fit_kind(fit) == "undirected") return(list(c(alpha = "alpha", Z = "Z")))
  list(c(alpha = "alpha_out", Z = "U"), c(alpha = "alpha_in", Z = "V"))
}

# The result of lsm_boot() from the refits (lists of the degrees and the
# positions of each side of boot_sides(), iterations and how each ended,
# `stopped`), with a warning about the refits whose draws may misplace the
# intervals. Each side's draws, their positions' means and covariances,
# their degrees' standard deviations and intervals are named after the
# fit's own: alpha, Z, Z_mean, Z_cov, alpha_sd, alpha_interval, or
# alpha_out, alpha_in, U, V, U_mean, ...
boot_result <- function(fit, refits, level, draw_seeds, seed) {
  k <- ncol(placed_parameters(fit)$Z)
  nsim <- length(refits)
  degrees <- positions <- means <- covariances <- deviations <- intervals <- list()
  for (side in boot_sides(fit)) {
    a <- side[["alpha"]]
    z <- side[["Z"]]
    n <- length(fit[[a]])
    names <- names(fit[[a]])
    alpha <- vapply(refits, `[[`, numeric(n), a)
    dim(alpha) <- c(n, nsim)
    Z <- array(vapply(refits, `[[`, numeric(n * k), z), c(n, k, nsim))
    dimnames(alpha) <- list(names, NULL)
    dimnames(Z) <- list(names, NULL, NULL)
    degrees[[a]] <- alpha
    positions[[z]] <- Z
    means[[paste0(z, "_mean")]] <- apply(Z, c(1, 2), mean)
    covariances[[paste0(z, "_cov")]] <- position_covariances(Z)
    deviations[[paste0(a, "_sd")]] <- apply(alpha, 1, stats::sd)
    intervals[[paste0(a, "_interval")]] <- interval_rows(fit[[a]], alpha, level, names = names)
  }
  stopped <- vapply(refits, `[[`, "", "stopped")
  iterations <- vapply(refits, `[[`, 0L, "iterations")
  rm(refits)

  result <- structure(c(
    list(fit = fit), degrees, positions, means, covariances, deviations, intervals,
    list(iterations = iterations, converged = at_end(stopped, fit), stopped = stopped,
         stops = vapply(refit_ends, function(end) sum(stopped == end), 0L),
         draw_seeds = draw_seeds, nsim = nsim, level = level, seed = seed)
  ), class = "lsm_boot")
  warn_refits(result)
  result
}

# How a refit can end: its ascent's own ends (fit$stopped), and "runs_off"
# where its estimates ran off, whatever stopped the ascent.
refit_ends <- c("converged", "no_rise", "niter", "runs_off", "rounding")

# How a refit ended: "runs_off" where the draw's likelihood has no maximum
# and the refit's estimates were seen to run off, or a node of the draw has
# no finite degree without a prior on the degrees; else how its ascent
# stopped.
refit_stop <- function(refit) {
  if (has_problems(refit)) return("runs_off")
  refit$stopped %||% if (refit$converged) "converged" else "niter"
}

# Whether each refit ended where its settings ask: at `tol`, or where they
# ask for every iteration (runs_every_iteration()) at the objective's
# rounding or `niter`.
at_end <- function(stopped, fit) {
  stopped == "converged" | (runs_every_iteration(fit) & stopped %in% c("rounding", "niter"))
}

# Whether the fit's settings ask its refits for every iteration: a sampled
# fit's, which have no test of convergence, or a dense one's with tol = 0.
runs_every_iteration <- function(fit) is_sampled(fit) || isTRUE(fit$tol == 0)

# The refits that did not converge, by cause, as text: "8 where no shorter
# step rose, 1 at `niter`"; "" where all converged.
stops_text <- function(stops) {
  shown <- stops[names(stops) != "converged" & stops > 0]
  what <- c(no_rise = "where no shorter step rose", niter = "at `niter`",
            runs_off = "with estimates that ran off", rounding = "at the objective's rounding")
  paste(shown, what[names(shown)], collapse = ", ")
}

# One warning for the refits whose draws misplace the intervals, saying what
# each cause does to them: a refit whose line search failed stopped near
# its maximum, one at `niter` may be short of it, and estimates that run
# off widen the intervals without bound. Refits at the objective's rounding,
# and with tol = 0 at `niter`, ended as their settings ask.
warn_refits <- function(boot) {
  fit <- boot$fit
  stops <- boot$stops
  if (runs_every_iteration(fit)) stops["niter"] <- 0L
  parts <- c(
    no_rise = paste0("stopped where no shorter step rose (their line search failed): near their ",
                     "maximum but not at it, which moves their draws a little"),
    niter = paste0("stopped at `niter` = ", fit$niter, " iterations and may be short of their maximum: ",
                   "fit with a larger `niter` and bootstrap that fit"),
    runs_off = paste0("had estimates that ran off where their draw's likelihood has no maximum, ",
                      "which widens the intervals spuriously: fit with a positive ",
                      run_off_remedy(fit), " and bootstrap that fit"))
  bad <- names(parts)[stops[names(parts)] > 0]
  if (length(bad) == 0) return(invisible())
  warn_fit(sum(stops[bad]), " of the ", boot$nsim, " refits did not converge: ",
           paste0(stops[bad], " ", parts[bad], collapse = "; "), ".")
}

# What keeps a refit's estimates from running off: the penalties the fit
# lacks.
run_off_remedy <- function(fit) {
  zero <- unheld_parts(fit)
  if (!any(zero)) zero[] <- TRUE
  paste0("`", names(zero)[zero], "`", collapse = " and ")
}

# The covariance over the draws of each node's position, an n x k x k array.
position_covariances <- function(Z) {
  n <- dim(Z)[1]
  k <- dim(Z)[2]
  nsim <- dim(Z)[3]
  centred <- Z - as.vector(apply(Z, c(1, 2), mean))
  cov <- array(0, c(n, k, k), dimnames = list(dimnames(Z)[[1]], NULL, NULL))
  for (a in seq_len(k)) for (b in seq_len(a)) {
    cov[, a, b] <- cov[, b, a] <- rowSums(matrix(centred[, a, ] * centred[, b, ], n)) / (nsim - 1)
  }
  cov
}

# The kinds of interval confint() takes from the draws; the first is the
# default.
interval_types <- c("normal", "bias_corrected", "basic", "percentile")

# Intervals at `level` from the draws (one row per parameter, one column
# per draw) about the estimates, on the scale of both, in the layout of
# confint():
# - "normal": the estimate plus or minus the normal quantile times the
#   draws' standard deviation;
# - "bias_corrected": the same about the estimate less the draws' mean
#   bias (their mean minus the estimate);
# - "basic": the draws' quantiles reflected about the estimate;
# - "percentile": the draws' quantiles.
interval_rows <- function(estimate, draws, level, type = "normal", names = rownames(draws)) {
  probs <- c(1 - level, 1 + level) / 2
  if (nrow(draws) == 0) {
    out <- matrix(0, 0, 2)
  } else if (type %in% c("normal", "bias_corrected")) {
    centre <- estimate
    if (type == "bias_corrected") centre <- 2 * estimate - rowMeans(draws, na.rm = TRUE)
    spread <- apply(draws, 1, stats::sd, na.rm = TRUE)
    out <- centre + outer(spread, stats::qnorm(probs))
  } else {
    out <- t(apply(draws, 1, stats::quantile, probs, names = FALSE, na.rm = TRUE))
    if (type == "basic") out <- 2 * estimate - out[, 2:1, drop = FALSE]
  }
  dimnames(out) <- list(names, percent_names(probs))
  out
}

level_text <- function(level) paste0(format(100 * level, digits = 3), "%")

percent_names <- function(probs) {
  paste(format(100 * probs, trim = TRUE, scientific = FALSE, digits = 3), "%")
}

# The logits of the pairs (rows of `pairs`, node numbers; entries of A of a
# directed or two-mode fit) under every draw, a matrix of one row per pair
# and one column per draw.
draw_logits <- function(object, pairs) {
  if (fit_kind(object$fit) != "undirected") {
    k <- dim(object$U)[2]
    theta <- vapply(seq_len(object$nsim), function(b) {
      pair_logits(matrix(object$U[, , b], dim(object$U)[1], k), object$alpha_out[, b],
                  pairs[, 1], pairs[, 2],
                  matrix(object$V[, , b], dim(object$V)[1], k), object$alpha_in[, b])
    }, numeric(nrow(pairs)))
    return(matrix(theta, nrow(pairs), object$nsim))
  }
  k <- dim(object$Z)[2]
  theta <- vapply(seq_len(object$nsim), function(b) {
    pair_logits(matrix(object$Z[, , b], dim(object$Z)[1], k), object$alpha[, b], pairs[, 1], pairs[, 2])
  }, numeric(nrow(pairs)))
  matrix(theta, nrow(pairs), object$nsim)
}

#' Methods for a parametric bootstrap
#'
#' Print, summarise and plot the result of [lsm_boot()], and take intervals
#' from its draws.
#'
#' @param x,object A result of [lsm_boot()].
#' @param ... Passed to [plot.lsm()] by `plot()`; unused by the others.
#' @return `print()` and `plot()` return their argument invisibly.
#' @name lsm_boot-methods
#' @examples
#' boot <- lsm_boot(lsm(karate, k = 2), nsim = 20, seed = 1)
#' confint(boot, data.frame(c("1", "1"), c("34", "2")), level = 0.8)
#' plot(boot, level = 0.5)
NULL

#' @rdname lsm_boot-methods
#' @export
print.lsm_boot <- function(x, ...) {
  fit <- x$fit
  cat(boot_header(fit), "\n", sep = "")
  cat_refits(x$nsim, x$stops, is_sampled(fit))
  if (fit_kind(fit) == "undirected") {
    if (ncol(fit$Z) > 0) {
      spread <- position_spread(x)
      cat("Position spread (root mean square distance from the fit): median ",
          format(stats::median(spread), digits = 3), ", largest ",
          format(max(spread), digits = 3), "\n", sep = "")
    }
    width <- x$alpha_interval[, 2] - x$alpha_interval[, 1]
    cat("Degree parameters: ", level_text(x$level), " intervals of median width ",
        format(stats::median(width), digits = 3), "\n", sep = "")
    return(invisible(x))
  }
  sides <- if (fit$network_kind == "directed") c("senders", "receivers") else
    c("row nodes", "column nodes")
  if (ncol(fit$U) > 0) {
    cat("Position spread (root mean square distance from the fit):\n")
    for (s in 1:2) {
      spread <- position_spread(x, c("U", "V")[s])
      cat("  ", sides[s], " (", c("U", "V")[s], "): median ",
          format(stats::median(spread), digits = 3), ", largest ",
          format(max(spread), digits = 3), "\n", sep = "")
    }
  }
  cat("Degree parameters, ", level_text(x$level), " intervals of median width:\n", sep = "")
  for (s in 1:2) {
    interval <- x[[c("alpha_out_interval", "alpha_in_interval")[s]]]
    cat("  ", sides[s], " (", c("alpha_out", "alpha_in")[s], "): ",
        format(stats::median(interval[, 2] - interval[, 1]), digits = 3), "\n", sep = "")
  }
  invisible(x)
}

# The first line of print() and summary(): what was bootstrapped.
boot_header <- function(fit) {
  k <- ncol(placed_parameters(fit)$Z)
  nodes <- if (fit_kind(fit) == "undirected") paste0(": ", fit$n, " nodes") else
    if (fit$network_kind == "directed") paste0(" of a directed network: ", fit$sizes[1], " nodes")
    else paste0(" of a two-mode network: ", fit$sizes[1], " x ", fit$sizes[2], " nodes")
  paste0("Parametric bootstrap of a latent space model", nodes, ", k = ", k,
         if (fit$penalty > 0) paste0(", penalty ", format(fit$penalty)),
         if (is_sampled(fit)) paste0("; sampled likelihood, refits of ", fit$niter, " iterations"))
}


# The line that says how many networks were refitted and how the refits
# that did not converge ended. The sampled likelihood's refits end at
# `niter`, as they are asked to.
cat_refits <- function(nsim, stops, sampled = FALSE) {
  if (sampled) stops["niter"] <- 0L
  unconverged <- sum(stops[names(stops) != "converged"])
  cat(nsim, " networks drawn and refitted",
      if (unconverged > 0) paste0("; ", unconverged, " not converged: ", stops_text(stops)),
      "\n", sep = "")
}

# For each node, the root mean square distance of its aligned refitted
# positions from its fitted one: of its positions `Z` (a directed or
# two-mode fit's `U` or `V`).
position_spread <- function(x, positions = "Z") {
  fitted <- x$fit[[positions]]
  deviation <- x[[positions]] - as.vector(fitted)
  sqrt(rowSums(matrix(deviation^2, nrow(fitted))) / x$nsim)
}

#' @rdname lsm_boot-methods
#' @return `summary()` returns an object of class `"summary.lsm_boot"`
#'   whose element `nodes` is a data frame with one row per node: its fitted
#'   degree parameter `alpha`, the ends `lower` and `upper` of its interval
#'   at the bootstrap's `level`, its standard deviation `alpha_sd` over the
#'   refits, and `spread`, the root mean square distance of its aligned
#'   refitted positions from its fitted one (0 for k = 0). For a directed
#'   or two-mode fit it has a row per node of each side, the senders (row
#'   nodes) first, named as `fit$labels` names them ("sender a",
#'   "receiver a"):
#'   `alpha` is `alpha_out` or `alpha_in`, `spread` that of `U` or `V`.
#' @export
summary.lsm_boot <- function(object, ...) {
  fit <- object$fit
  k <- ncol(placed_parameters(fit)$Z)
  side <- function(alpha, Z) {
    data.frame(alpha = unname(fit[[alpha]]), lower = object[[paste0(alpha, "_interval")]][, 1],
               upper = object[[paste0(alpha, "_interval")]][, 2],
               alpha_sd = unname(object[[paste0(alpha, "_sd")]]),
               spread = if (k > 0) position_spread(object, Z) else numeric(length(fit[[alpha]])))
  }
  nodes <- do.call(rbind, lapply(boot_sides(fit), function(s) side(s[["alpha"]], s[["Z"]])))
  rownames(nodes) <- if (fit_kind(fit) == "undirected") names(fit$alpha) %||% seq_len(fit$n) else
    fit$labels
  structure(list(nodes = nodes, n = fit$n, k = k, penalty = fit$penalty,
                 nsim = object$nsim, level = object$level,
                 stops = object$stops, header = boot_header(fit), sampled = is_sampled(fit)),
            class = "summary.lsm_boot")
}

#' @rdname lsm_boot-methods
#' @export
print.summary.lsm_boot <- function(x, ...) {
  cat(x$header %||% paste0("Parametric bootstrap of a latent space model: ", x$n,
                           " nodes, k = ", x$k,
                           if (x$penalty > 0) paste0(", penalty ", format(x$penalty))),
      "\n", sep = "")
  cat_refits(x$nsim, x$stops, isTRUE(x$sampled))
  nodes <- x$nodes
  cat("\nOver the nodes:\n")
  across <- rbind(`alpha interval width` = summary(nodes$upper - nodes$lower),
                  `alpha sd` = summary(nodes$alpha_sd))
  if (x$k > 0) across <- rbind(across, `position spread` = summary(nodes$spread))
  print(signif(across, 3))
  shown <- utils::head(order(if (x$k > 0) -nodes$spread else -nodes$alpha_sd), 10)
  cat("\nThe ", length(shown), " least certain nodes (", level_text(x$level),
      " intervals of alpha):\n", sep = "")
  print(signif(nodes[shown, , drop = FALSE], 3))
  invisible(x)
}

#' @rdname lsm_boot-methods
#' @param parm `"alpha"` for the intervals of the degree parameters, or
#'   pairs of nodes: a two-column matrix or data frame of node names or
#'   numbers, read as `pairs` of [lsm_score()] are (see `by`), one row per
#'   pair of two different nodes. For a directed or two-mode fit also
#'   `"alpha_out"` or `"alpha_in"`, and the pairs are ordered pairs (sender
#'   first) or (row node, column node) entries.
#' @param level The level of the intervals, a number between 0 and 1.
#' @inheritParams lsm_score
#' @param type The kind of interval, one of `"normal"` (the default),
#'   `"bias_corrected"`, `"basic"` and `"percentile"`; see "Intervals".
#' @return `confint()` returns a matrix with one row per node (for
#'   `"alpha"`) or per pair, and two columns: the ends of the intervals at
#'   `level` of the degree parameters or the tie probabilities. Pairs are
#'   named `"i~j"`, and a directed fit's `"i->j"`.
#' @section Intervals:
#' Intervals of tie probabilities are formed on the logit scale, from the
#' fitted logit \eqn{\hat\theta}{theta} of the pair and its logits
#' \eqn{\theta^*_b}{theta*_b} under the refits, and their ends mapped to
#' probabilities; those of the degree parameters are formed from the fitted
#' and the refitted `alpha` alike. With \eqn{z} the normal quantile at
#' \eqn{(1 + level) / 2}, \eqn{s} the standard deviation of the
#' \eqn{\theta^*_b}{theta*_b}, \eqn{\bar\theta^*}{m} their mean, and
#' \eqn{q_{lo}}{q_lo} and \eqn{q_{hi}}{q_hi} their quantiles at
#' \eqn{(1 - level) / 2} and \eqn{(1 + level) / 2}:
#' \describe{
#'   \item{`"normal"`}{\eqn{\hat\theta \pm z s}{theta +- z s};}
#'   \item{`"bias_corrected"`}{\eqn{2\hat\theta - \bar\theta^* \pm z s}{2 theta - m +- z
#'     s}, about the estimate less the refits' mean bias;}
#'   \item{`"basic"`}{\eqn{[2\hat\theta - q_{hi}, 2\hat\theta - q_{lo}]}{[2 theta
#'     - q_hi, 2 theta - q_lo]};}
#'   \item{`"percentile"`}{\eqn{[q_{lo}, q_{hi}]}{[q_lo, q_hi]}.}
#' }
#' The default, `"normal"`, is the one that held its level in
#' `tools/boot_calibration.R`: on networks drawn from the model with k = 2
#' (200 and 500 nodes at densities 0.03, 0.06, 0.1 and 0.15,
#' \eqn{\alpha_i \sim N(\mu, 0.7^2)}{alpha_i ~ N(mu, 0.7^2)} with \eqn{\mu}{mu}
#' set for the density, \eqn{z_i \sim N(0, I_2)}{z_i ~ N(0, I_2)}, 4 networks
#' each), fitted by the default
#' `lsm(A, 2)` and bootstrapped with 100 draws, its 90% intervals covered the
#' true probability for 86.5--93.5% of the pairs (the mean of each setting;
#' 85--97% on single networks), the least at 200 nodes and density 0.03, and
#' the true `alpha` for 84--93% of the nodes. From the same draws the
#' percentile intervals covered 80--88% of the pairs, their upper ends
#' mostly below the truth; the basic ones 78--91%, and the bias-corrected
#' ones 82--93%, both short in the sparsest networks.
#' @export
confint.lsm_boot <- function(object, parm = "alpha", level = 0.9, type = interval_types, ...,
                             by = NULL) {
  level <- check_level(level)
  type <- check_choice(type, interval_types, "type")
  fit <- object$fit
  if (fit_kind(fit) == "undirected" && identical(parm, "alpha")) {
    return(interval_rows(fit$alpha, object$alpha, level, type, names(fit$alpha)))
  }
  if (fit_kind(fit) != "undirected" && is.character(parm) && length(parm) == 1 &&
      parm %in% c("alpha", "alpha_out", "alpha_in")) {
    if (parm != "alpha") {
      return(interval_rows(fit[[parm]], object[[parm]], level, type, names(fit[[parm]])))
    }
    # Both sides, the rows named as the fit's labels name its nodes.
    return(interval_rows(c(fit$alpha_out, fit$alpha_in), rbind(object$alpha_out, object$alpha_in),
                         level, type, fit$labels))
  }
  pairs <- check_pairs(parm, fit, by)
  # Blocks of pairs keep their draws' logits to about a million numbers.
  rows <- max(1L, as.integer(2^20 %/% object$nsim))
  out <- matrix(0, nrow(pairs), 2)
  for (first in seq_len(ceiling(nrow(pairs) / rows)) * rows - rows + 1L) {
    these <- seq.int(first, min(nrow(pairs), first + rows - 1L))
    block <- pairs[these, , drop = FALSE]
    fitted <- fit_logits(fit, block[, 1], block[, 2])
    out[these, ] <- stats::plogis(interval_rows(fitted, draw_logits(object, block), level, type,
                                                NULL))
  }
  dimnames(out) <- list(pair_labels(fit, pairs), percent_names(c(1 - level, 1 + level) / 2))
  out
}

# The pairs' row names in confint(): "i~j" of the nodes' names (or
# numbers), "a->b" for a directed fit's ordered pairs and "r~c" for a
# two-mode fit's row and column nodes.
pair_labels <- function(fit, pairs) {
  label <- function(alpha) names(alpha) %||% as.character(seq_along(alpha))
  if (fit_kind(fit) == "undirected") {
    names <- label(fit$alpha)
    return(paste(names[pairs[, 1]], names[pairs[, 2]], sep = "~"))
  }
  paste(label(fit$alpha_out)[pairs[, 1]], label(fit$alpha_in)[pairs[, 2]],
        sep = if (fit$network_kind == "directed") "->" else "~")
}

# Pairs given by node numbers or names, as a two-column integer matrix;
# check_node_pairs() refuses a node paired with itself (see
# check_fit_pairs() for directed and two-mode fits).
check_pairs <- function(parm, fit, by = NULL) {
  unname(check_fit_pairs(fit, parm, "parm", by))
}

#' @rdname lsm_boot-methods
#' @details `plot()` draws the fit's positions with [plot.lsm()] and around
#'   each the ellipse that holds `level` of a normal distribution with the
#'   covariance of its aligned refitted positions in the plotted dimensions
#'   (for k = 1, a segment of the same reach): for a directed or two-mode
#'   fit, around each point of `U` and of `V`.
#' @export
plot.lsm_boot <- function(x, level = 0.9, ...) {
  level <- check_level(level)
  fit <- x$fit
  # A directed or two-mode fit's points are its row nodes' U and then its
  # column nodes' V, each side numbered from 1 for k = 1, as plot.lsm()
  # draws them.
  Z <- placed_parameters(fit)$Z
  n <- nrow(Z)
  k <- ncol(Z)
  cov <- if (fit_kind(fit) == "undirected") x$Z_cov else {
    array(rbind(matrix(x$U_cov, fit$sizes[1]), matrix(x$V_cov, fit$sizes[2])), c(n, k, k))
  }
  index <- if (fit_kind(fit) == "undirected") seq_len(n) else unlist(lapply(fit$sizes, seq_len))
  dots <- list(...)
  if (k == 1) {
    reach <- sqrt(stats::qchisq(level, 1) * cov[, 1, 1])
    dots$ylim <- dots$ylim %||% range(Z[, 1] - reach, Z[, 1] + reach)
    do.call(plot.lsm, c(list(fit, which = "positions"), dots))
    graphics::segments(index, Z[, 1] - reach, index, Z[, 1] + reach, col = "grey60")
    return(invisible(x))
  }
  shapes <- lapply(seq_len(n * (k > 1)), function(i) {
    ellipse(Z[i, 1:2], cov[i, 1:2, 1:2], level)
  })
  # The ellipses, not only the points, set the plot's extent.
  dots$xlim <- dots$xlim %||% range(Z[, 1], unlist(lapply(shapes, `[`, , 1)))
  dots$ylim <- dots$ylim %||% range(Z[, 2], unlist(lapply(shapes, `[`, , 2)))
  do.call(plot.lsm, c(list(fit, which = "positions"), dots))
  for (shape in shapes) graphics::polygon(shape[, 1], shape[, 2], border = "grey60", col = NA)
  invisible(x)
}

# The points of the ellipse around `centre` that holds `level` of a normal
# distribution with covariance S, as a two-column matrix.
ellipse <- function(centre, S, level, points = 61) {
  turn <- seq(0, 2 * pi, length.out = points)
  axes <- eigen(S, symmetric = TRUE)
  shape <- axes$vectors %*% (sqrt(pmax(axes$values, 0) * stats::qchisq(level, 2)) *
                               rbind(cos(turn), sin(turn)))
  cbind(centre[1] + shape[1, ], centre[2] + shape[2, ])
}
