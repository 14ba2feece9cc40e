#' Fit a latent space model to a network
#'
#' Fits every node \eqn{i} a degree parameter \eqn{\alpha_i} and a position
#' \eqn{z_i} in \eqn{k} latent dimensions, such that the logit of a tie
#' between nodes \eqn{i} and \eqn{j} is
#' \eqn{\theta_{ij} = \alpha_i + \alpha_j + z_i^\top z_j}, by maximising the
#' log-likelihood of the observed pairs \eqn{i < j},
#' \deqn{\ell = \sum_{i < j} A_{ij} \theta_{ij} - \log(1 + e^{\theta_{ij}}),}
#' with projected gradient ascent.
#'
#' @section The fit:
#' Each iteration of the compiled routine moves `Z` by `2 * step_size_z`
#' times the gradient \eqn{(A - P)Z} and `alpha` by `2 * step_size_alpha`
#' times \eqn{(A - P)1}, then centres the columns of `Z`. Those products run
#' over every entry of the matrix handed to the routine, the diagonal
#' included. With `self = "unobserved"` (the default) the self-pairs are
#' treated as unobserved: between rounds of iterations, the diagonal of that
#' matrix is set to the current fitted self-probabilities
#' \eqn{\sigma(2\alpha_i + \|z_i\|^2)}, as for unobserved pairs, so that the
#' steps climb an expectation-maximisation surrogate of \eqn{\ell} and the fit
#' converges to its maximum, where the fitted degrees equal the observed
#' ones. With `self = "non_tie"` the diagonal stays 0: the routine's own
#' estimator, which maximises
#' \eqn{\ell - \frac12 \sum_i \log(1 + e^{\theta_{ii}})}. That is a mild
#' penalty on large self-logits, which keeps the positions from running off
#' where \eqn{\ell} has no maximum (the degree parameters of nodes with few
#' ties may still grow), at the price of degrees that fall a little short of
#' the observed ones.
#'
#' The iterations run in rounds of 10, then 30, then 100 iterations each. After each round the fit evaluates its objective exactly (from
#' the logits, with a stable \eqn{\log(1 + e^\theta)}), decides, and sets the
#' hidden entries of the routine's matrix. A round runs in one or more calls
#' of the compiled routine, each up to about 8 s of work (longer from about
#' n = 8000 on, where a call must be long enough to repay its fixed cost:
#' about 10 to 20 s at n = 10,000 and 30 s or more at n = 20,000), which
#' chain into the same history as one call; between calls the progress bar
#' is updated and Ctrl-C stops the fit, so Ctrl-C takes effect at the end of
#' the running call. The rounds do not depend on timings, so the same call
#' gives the same fit on any machine.
#'
#' If the exact objective falls over a round, or a parameter becomes
#' infinite or NaN, the round is discarded, both step sizes are halved and
#' the round is run again. After five accepted rounds in a row the step sizes
#' double again, at most back to their starting values; if the round after
#' such a doubling falls, they stay as halving leaves them for the rest of
#' the fit. After 30 halvings in a row the fit gives up: with a warning when
#' the objective kept falling, with an error of class `"tessora_fit_error"`
#' when the parameters kept diverging.
#'
#' The fit has converged when, over a round of \eqn{m} iterations, the
#' relative change of the exact objective per iteration,
#' \eqn{|L_{end} - L_{start}| / (m |L_{start}|)}, falls below `tol`. With
#' `tol = 0` all `niter` iterations run. A fit that runs out of iterations
#' before it converges warns, with the class `"tessora_fit_warning"`.
#' Converged means only that the objective stopped changing: where the
#' likelihood has no maximum (a node without ties, or more dimensions than
#' the network supports), the estimates run off slowly and early stopping is
#' what keeps them finite. `lsm()` then warns and [summary.lsm()] says so.
#'
#' The default step sizes are `step_size_z` \eqn{= 2 / \|Z_0\|^2} (the
#' squared spectral norm of the start, taken as at least the noise level
#' \eqn{2.01 \sqrt{n \rho}} of [lsm_init()] and at least 1) and
#' `step_size_alpha` \eqn{= 4 / (2n)}.
#'
#' @section What the model assumes:
#' `A` is a symmetric matrix of 0/1 ties; its diagonal is ignored and entries
#' outside the interval from 0 to 1 are refused. An asymmetric `A` is fitted with
#' \eqn{(A_{ij} + A_{ji}) / 2} for the pair, with a warning; entries between 0
#' and 1 enter the likelihood as fractional ties, with a warning. `NA`
#' entries mark pairs whose tie was not observed (see [lsm_init()] for the
#' accepted forms of `A`).
#'
#' @inheritParams lsm_init
#' @param k The number of latent dimensions, a whole number from 0 to n - 1;
#'   0 fits the degrees alone. Taken from `ncol(Z)` when `Z` is given and `k`
#'   is not.
#' @param Z,alpha Start values: an n x k matrix and a vector of n. Either or
#'   both default to the estimate of [lsm_init()].
#' @param niter The largest number of iterations, a whole number from 0.
#' @param tol The convergence tolerance on the relative change of the
#'   objective per iteration, a number from 0 up to (not including) 1.
#' @param step_size_z,step_size_alpha Positive step sizes, or `NULL` for the
#'   defaults above.
#' @param self How self-pairs enter the fit: `"unobserved"` (the
#'   log-likelihood of the pairs \eqn{i < j}) or `"non_tie"` (the routine's
#'   own estimator, with the penalty above).
#' @param trace If `TRUE`, report the objective after each round of
#'   iterations.
#' @param progress If `TRUE`, show a progress bar for fits that take more
#'   than a few seconds. The default shows it in interactive sessions.
#' @return An object of class `"lsm"`, a list with the elements
#'   \describe{
#'     \item{`Z`}{the fitted positions, an n x k matrix;}
#'     \item{`alpha`}{the fitted degree parameters;}
#'     \item{`loglik`}{the exact objective (the log-likelihood of the
#'       observed pairs, or the penalised one for `self = "non_tie"`) at the
#'       start and after each accepted round; it never decreases, and its last
#'       entry is that of `Z` and `alpha`;}
#'     \item{`obj`}{the compiled routine's own objective at the start and
#'       after each iteration (`iterations + 1` values): half its sum over the
#'       ordered pairs of the matrix it was handed, diagonal and unobserved
#'       entries set as above, with pairs whose probability lies within 1e-9 of
#'       0 or 1 left out;}
#'     \item{`iterations`}{the number of iterations behind the result, not
#'       counting rounds that were discarded;}
#'     \item{`converged`}{whether the fit stopped because the relative change
#'       fell below `tol`;}
#'     \item{`step_size_z`, `step_size_alpha`}{the step sizes of the last
#'       round;}
#'     \item{`halvings`}{how many times the step sizes were halved;}
#'     \item{`self`}{how self-pairs entered the fit;}
#'     \item{`problems`}{what the fit found about the likelihood's maximum:
#'       a list with `isolated`, the nodes without an observed tie, and
#'       `guarded`, the number of observed pairs whose fitted probability lies
#'       within 1e-9 of 0 or 1;}
#'     \item{`ties`}{the network's ties, a two-column integer matrix of the
#'       pairs \eqn{i < j} with a tie, one row per tie;}
#'     \item{`unobserved`}{the pairs \eqn{i < j} whose tie was not observed, in
#'       the same form (no rows when every pair was observed);}
#'     \item{`n`, `edges`, `density`}{the number of nodes, the number of
#'       observed ties, and the mean of the observed entries off the
#'       diagonal;}
#'     \item{`tol`, `niter`, `call`}{the settings and the call.}
#'   }
#'   Node names are taken from the dimnames of `A`.
#' @seealso [lsm_init()] for the start, [summary.lsm()], [plot.lsm()],
#'   [fitted.lsm()], [predict.lsm()], [simulate.lsm()] and [logLik.lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' summary(fit)
#' plot(fit, groups = karate_faction)
#'
#' # The degrees alone: the fitted degrees are the observed ones.
#' degrees <- lsm(karate, k = 0)
#' sum(fitted(degrees)[upper.tri(karate)])
#' @export
lsm <- function(A, k = 2, Z = NULL, alpha = NULL, niter = 5000, tol = 1e-6,
                step_size_z = NULL, step_size_alpha = NULL,
                self = c("unobserved", "non_tie"), trace = FALSE,
                progress = interactive()) {
  call <- match.call()
  self <- check_choice(self, c("unobserved", "non_tie"), "self")
  check_memory(network_size(A), if (is_number(k)) k else 0, "lsm")
  network <- as_adjacency(A)
  A <- network$A
  network$A <- NULL
  n <- nrow(A)
  if (missing(k) && is.matrix(Z)) k <- ncol(Z)
  k <- check_k(k, n)
  if (!is.null(Z)) Z <- check_start_Z(Z, n, k)
  if (!is.null(alpha)) alpha <- check_start_alpha(alpha, n)
  niter <- check_whole(niter, "niter", 0, .Machine$integer.max, "from 0")
  if (!is_number(tol) || tol < 0 || tol >= 1) {
    stop_argument("`tol` must be a number from 0 up to 1, not ", value_text(tol))
  }
  step_size_z <- check_step(step_size_z, "step_size_z")
  step_size_alpha <- check_step(step_size_alpha, "step_size_alpha")
  trace <- check_flag(trace, "trace")
  progress <- check_flag(progress, "progress")

  # Pairs of nodes without ties run off by themselves: the warning for
  # pairs at the guards counts the others.
  isolated <- isolated_nodes(n, network)
  net <- list(unobserved = network$unobserved, self = self, isolated = isolated)
  density <- observed_density(A, nrow(net$unobserved))
  if (is.null(Z) || is.null(alpha)) {
    # Unobserved pairs start from the observed density.
    if (nrow(net$unobserved) > 0) {
      A[hidden_entries(n, net$unobserved, "non_tie")$index] <- density
    }
    start <- spectral_start(A, k, network$symmetric)
    Z <- Z %||% unname(start$Z)
    alpha <- alpha %||% unname(start$alpha)
    rm(start)
    # The start's n x n logits go back to the allocator before the fit
    # makes its own matrices.
    if (8 * n^2 > release_threshold) invisible(gc(verbose = FALSE))
  }
  step_size_z <- step_size_z %||% default_step_z(Z, noise_level(n, density))
  step_size_alpha <- step_size_alpha %||% default_step_alpha(n)

  # The fit sets the hidden entries of A in place: A is bound here alone, and
  # the fit reaches it only through these.
  routine_matrix <- list(get = function() A, set = function(index, values) A[index] <<- values)
  fit <- ascend(routine_matrix, net, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                trace, progress)
  rm(A, routine_matrix)

  problems <- list(isolated = isolated, guarded = fit$guarded)
  fit$guarded <- NULL
  fit <- name_nodes(fit, network$names)
  fit <- structure(
    c(fit, list(self = self, problems = problems, ties = network$ties,
                unobserved = net$unobserved, n = n, edges = nrow(network$ties),
                density = density, tol = tol, niter = niter, call = call)),
    class = "lsm"
  )
  warn_problems(fit)
  fit
}

# A start whose positions lie below the noise level carries no scale of its
# own, and 1 / ||Z0||^2 would be a step far too long for it.
default_step_z <- function(Z, noise) {
  spectral <- if (ncol(Z) > 0) norm(Z, "2")^2 else 0
  2 / max(spectral, noise, 1)
}

default_step_alpha <- function(n) 4 / (2 * n)

# The mean of the observed entries off the diagonal of A, whose diagonal and
# unobserved entries are 0.
observed_density <- function(A, unobserved) {
  n <- nrow(A)
  pairs <- n * (n - 1) - 2 * unobserved
  if (pairs > 0) sum(A) / pairs else 0
}

# Nodes without an observed tie: the likelihood has no finite maximum for
# their degree parameters.
isolated_nodes <- function(n, network) {
  tied <- logical(n)
  tied[c(network$ties)] <- TRUE
  which(!tied)
}

warn_problems <- function(fit) {
  isolated <- fit$problems$isolated
  if (length(isolated) > 0) {
    warn_fit(length(isolated), if (length(isolated) == 1) " node has" else " nodes have",
             " no observed tie (", node_list(isolated, fit), "); their degree ",
             "parameters have no finite estimate and run off the longer the fit ",
             "runs. Remove isolated nodes before fitting.")
  }
  guarded <- fit$problems$guarded
  if (fit$iterations > 0 && !is.na(guarded) && guarded > 0) {
    pairs <- fit$n * (fit$n - 1) / 2 - nrow(fit$unobserved)
    warn_fit(sprintf("%d of the %d observed pairs (%.2g%%)", guarded, pairs, 100 * guarded / pairs),
             " have fitted probabilities within 1e-9 of 0 or 1: the likelihood has ",
             "no maximum, and the estimates run off the longer the fit runs. Fit a ",
             "smaller `k`.")
  }
}

node_list <- function(nodes, fit) {
  names <- names(fit$alpha)[nodes] %||% as.character(nodes)
  if (length(names) > 5) names <- c(names[1:5], "...")
  paste(names, collapse = ", ")
}

warn_fit <- function(...) {
  warning(warningCondition(paste0(...), class = "tessora_fit_warning", call = NULL))
}

stop_fit <- function(...) {
  stop(errorCondition(paste0(...), class = "tessora_fit_error", call = NULL))
}

last_four <- function(x) x[max(1, length(x) - 3):length(x)]

# Rounds: the fit decides, and resets the hidden entries of its matrix, after
# 10 and 30 more iterations and then every 100. The rounds do not depend on
# how long anything takes, so neither does the fit.
next_round <- function(size) if (size < 30L) 30L else 100L

# How long one call of the routine may run, in seconds, and the largest
# share of it that the call's fixed cost may take. A round longer than this
# runs in several calls, which chain into the same history as one.
call_seconds <- 8
call_overhead <- 0.1

# Iterations per call, from the measured cost of an iteration and the fixed
# cost of a call (its last evaluation, its scans of A, its fresh n x n
# matrices): about call_seconds of work, longer where the fixed cost would
# otherwise take more than call_overhead of it.
call_length <- function(per_iteration, fixed) {
  by_time <- call_seconds / per_iteration
  by_overhead <- fixed / (call_overhead * per_iteration)
  as.integer(max(1, min(max(by_time, by_overhead), .Machine$integer.max)))
}

# The cost of one iteration and the fixed cost of a call, from the last
# calls' iterations and times. The cheapest time per iteration of a call
# bounds the cost of an iteration from above, whatever the first call of a
# fit pays to set its memory up; the fixed cost is what the calls took
# beyond their iterations at that cost.
call_costs <- function(m, seconds) {
  per_iteration <- max(min(seconds / m), 1e-6)
  fixed <- max(stats::median(seconds - m * per_iteration), 0.5 * per_iteration)
  list(per_iteration = per_iteration, fixed = fixed)
}

# Large n x n results are returned to the allocator before the next call
# makes its own, so that two never coexist.
release_threshold <- 2^23

# Projected gradient ascent in rounds of compiled iterations, decided on the
# exact objective. `A` gives the routine's matrix as A$get() and sets its
# hidden entries with A$set(index, values), so that it is never copied; net
# holds the unobserved pairs and `self`. Returns the parameters, both
# histories and how the fit ended. `routine` runs iterations with the
# arguments of lsm_pgd(); `objective` is exact_objective().
ascend <- function(A, net, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                   trace, progress, routine = lsm_pgd, objective = exact_objective) {
  n <- nrow(A$get())
  hidden <- hidden_entries(n, net$unobserved, net$self)
  if (length(hidden$index) > 0) {
    A$set(hidden$index, entry_probabilities(hidden$i, hidden$j, Z, alpha))
  }
  start_z <- step_size_z
  start_alpha <- step_size_alpha
  size <- min(10L, niter)
  calls <- list(m = integer(0), seconds = numeric(0), length = 10L)
  done <- 0L
  converged <- FALSE
  halvings <- 0L
  in_a_row <- 0L
  accepted <- 0L
  regrow <- TRUE
  grown <- FALSE
  if (progress) {
    bar <- cli::cli_progress_bar("Fitting", total = niter, clear = TRUE)
    on.exit(cli::cli_progress_done(bar))
  }
  show <- function(at) if (progress) cli::cli_progress_update(set = at, id = bar)

  # The start's objective comes from the first call, which evaluates it
  # before its first iteration; a fit of no iterations makes a call for it.
  starting <- function(value, P = NULL) {
    current <- objective(value, A$get(), Z, alpha, net, P)
    if (!is.finite(current)) {
      stop_fit("the objective at the start is not finite; give finite start ",
               "values `Z` and `alpha` of moderate size")
    }
    current
  }
  current <- NULL
  obj <- NULL
  if (niter == 0) {
    first <- routine(A$get(), Z, alpha, step_size_z, step_size_alpha, 0L)
    current <- starting(first$obj[1], first$Phat)
    obj <- first$obj
    rm(first)
  }
  loglik <- as.numeric(current)

  while (done < niter) {
    m <- min(size, niter - done)
    run <- run_round(A, Z, alpha, step_size_z, step_size_alpha, m, routine, calls,
                     function(left) show(done + m - left), n)
    calls <- run$calls
    if (is.null(current)) {
      current <- starting(run$obj[1])
      loglik <- as.numeric(current)
      start_obj <- run$obj[1]
    }
    value <- NaN
    if (!run$diverged) {
      floor <- current - 1e-12 * abs(current)
      value <- objective(run$obj[m + 1], A$get(), run$Z, run$alpha, net, run$Phat,
                         at_least = floor)
    }
    diverged <- !is.finite(value)
    if (diverged || value < floor) {
      rm(run)
      show(done)
      in_a_row <- in_a_row + 1L
      # Steps that grew back and then fell were too long for this stage of
      # the fit: they stay as halving leaves them from now on.
      if (grown) regrow <- FALSE
      accepted <- 0L
      if (in_a_row > 30) {
        if (diverged) {
          stop_fit("the fit diverged: its parameters became infinite or NaN after ",
                   "iteration ", done, " even with step sizes halved 30 times. Try ",
                   "much smaller `step_size_z` and `step_size_alpha`, or a smaller `k`.")
        }
        warn_fit("the objective fell after iteration ", done, " even with step sizes ",
                 "halved 30 times; returning the fit of iteration ", done)
        break
      }
      halvings <- halvings + 1L
      step_size_z <- step_size_z / 2
      step_size_alpha <- step_size_alpha / 2
      if (trace || progress) {
        message(sprintf(paste("The objective %s in iterations %d to %d;",
                              "halving the step sizes to %.4g and %.4g and running them again"),
                        if (diverged) "diverged" else "fell",
                        done + 1L, done + m, step_size_z, step_size_alpha))
      }
      next
    }
    in_a_row <- 0L
    accepted <- accepted + 1L
    converged <- tol > 0 && abs(value - current) < tol * m * abs(current)
    obj <- c(obj, if (is.null(obj)) run$obj else run$obj[-1])
    loglik <- c(loglik, as.numeric(value))
    current <- value
    Z <- run$Z
    alpha <- run$alpha
    if (length(hidden$index) > 0) {
      A$set(hidden$index, entry_probabilities(hidden$i, hidden$j, Z, alpha, run$Phat))
    }
    rm(run)
    done <- done + m
    if (trace) message(sprintf("Iteration %d objective: %.6g", done, as.numeric(value)))
    if (converged) break
    size <- next_round(m)
    grown <- FALSE
    if (regrow && accepted >= 5 && (step_size_z < start_z || step_size_alpha < start_alpha)) {
      step_size_z <- min(2 * step_size_z, start_z)
      step_size_alpha <- min(2 * step_size_alpha, start_alpha)
      accepted <- 0L
      grown <- TRUE
    }
  }
  if (is.null(obj)) obj <- start_obj
  if (!converged && tol > 0 && done > 0 && done >= niter) {
    warn_fit("the fit stopped at `niter` = ", niter, " iterations before the ",
             "relative change fell below `tol` = ", format(tol), ". Continue it with ",
             "lsm(A, Z = fit$Z, alpha = fit$alpha, step_size_z = fit$step_size_z, ",
             "step_size_alpha = fit$step_size_alpha), or raise `niter`.")
  }

  list(Z = Z, alpha = alpha, loglik = loglik, obj = obj, iterations = length(obj) - 1L,
       converged = converged, step_size_z = step_size_z,
       step_size_alpha = step_size_alpha, halvings = halvings,
       guarded = attr(current, "guarded"))
}

# Runs the m iterations of a round in calls of the routine sized by their
# measured cost, chained into one history. Stops early when the parameters
# stop being finite. Returns the parameters, their history, the last call's
# probabilities and the updated timings; `show(left)` reports progress.
run_round <- function(A, Z, alpha, step_size_z, step_size_alpha, m, routine, calls,
                      show, n) {
  obj <- NULL
  left <- m
  repeat {
    # The iterations left, in equal calls of at most the measured length.
    s <- as.integer(ceiling(left / ceiling(left / calls$length)))
    if (8 * n^2 > release_threshold) invisible(gc(verbose = FALSE))
    began <- proc.time()[["elapsed"]]
    chunk <- routine(A$get(), Z, alpha, step_size_z, step_size_alpha, s)
    seconds <- proc.time()[["elapsed"]] - began
    calls$m <- last_four(c(calls$m, s))
    calls$seconds <- last_four(c(calls$seconds, seconds))
    costs <- call_costs(calls$m, calls$seconds)
    calls$length <- call_length(costs$per_iteration, costs$fixed)
    obj <- c(obj, if (is.null(obj)) chunk$obj else chunk$obj[-1])
    Z <- chunk$Z
    alpha <- chunk$alpha
    left <- left - s
    show(left)
    diverged <- !all(is.finite(Z)) || !all(is.finite(alpha))
    if (left == 0 || diverged) break
    rm(chunk)
  }
  list(Z = Z, alpha = alpha, obj = obj, Phat = chunk$Phat, calls = calls,
       diverged = diverged)
}
