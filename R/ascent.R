# Projected gradient ascent in rounds of compiled iterations, decided on the
# exact objective. The loop keeps its state in one list and leaves its
# decisions to the policy below it: whether a round is accepted, what a
# fall does to the step sizes, when they grow back, and when the fit stops.
#
# ascend() runs at most `niter` iterations on the problem from (Z, alpha).
# `routine` runs iterations with the arguments of lsm_pgd(); `objective`
# is exact_objective(); `between`, if given, runs after every call of the
# routine. Returns the parameters, both histories and how the
# fit ended.
ascend <- function(problem, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                   trace = FALSE, progress = FALSE, control = lsm_control(),
                   routine = lsm_pgd, objective = exact_objective, between = NULL) {
  set_hidden(problem, Z, alpha)
  state <- list(Z = Z, alpha = alpha, step_size_z = step_size_z,
                step_size_alpha = step_size_alpha, start_z = step_size_z,
                start_alpha = step_size_alpha, size = min(control$rounds[1], niter),
                calls = no_calls(), done = 0L, converged = FALSE, halvings = 0L,
                in_a_row = 0L, accepted = 0L, regrow = TRUE, grown = FALSE,
                value = NULL, loglik = NULL, obj = NULL, start_obj = NULL,
                sizes = extreme_size(Z, alpha))
  advance <- progress_bar(progress, "Fitting", niter)
  show <- function(at) {
    if (!is.null(between)) between()
    advance(at)
  }

  # The start's objective comes from the first call, which evaluates it
  # before its first iteration; a fit of no iterations makes a call for it.
  starting <- function(value, P = NULL) {
    starting_value(objective(problem, value, state$Z, state$alpha, P))
  }
  if (niter == 0) {
    first <- routine(problem$A, Z, alpha, step_size_z, step_size_alpha, 0L)
    state$value <- starting(first$obj[1], first$Phat)
    state$obj <- first$obj
    rm(first)
  }
  state$loglik <- as.numeric(state$value)

  while (state$done < niter) {
    m <- min(state$size, niter - state$done)
    done <- state$done
    run <- run_round(problem, state$Z, state$alpha, state$step_size_z, state$step_size_alpha,
                     m, routine, state$calls, function(left) show(done + m - left), control)
    state$calls <- run$calls
    if (is.null(state$value)) {
      state$value <- starting(run$obj[1])
      state$loglik <- as.numeric(state$value)
      state$start_obj <- run$obj[1]
    }
    value <- NaN
    if (!run$diverged) {
      value <- objective(problem, run$obj[m + 1], run$Z, run$alpha, run$Phat,
                         at_least = lowest_accepted(state$value, control))
    }
    if (!accepted(value, state$value, control)) {
      rm(run)
      show(done)
      state <- after_fall(state, diverged = !is.finite(value), control)
      if (state$given_up) break
      if (trace) {
        message(sprintf(paste("The objective %s in iterations %d to %d;",
                              "halving the step sizes to %.4g and %.4g and running them again"),
                        if (!is.finite(value)) "diverged" else "fell",
                        done + 1L, done + m, state$step_size_z, state$step_size_alpha))
      }
      next
    }
    state <- after_rise(state, run, value, m, tol)
    set_hidden(problem, state$Z, state$alpha, run$Phat)
    rm(run)
    if (trace) message(sprintf("Iteration %d objective: %.6g", state$done, as.numeric(value)))
    if (state$converged) break
    state <- regrow(state, m, control)
  }
  obj <- state$obj %||% state$start_obj

  list(Z = state$Z, alpha = state$alpha, loglik = state$loglik, obj = obj,
       iterations = length(obj) - 1L, converged = state$converged,
       step_size_z = state$step_size_z, step_size_alpha = state$step_size_alpha,
       halvings = state$halvings, guarded = attr(state$value, "guarded"),
       sizes = state$sizes)
}

# The objective at the start, which must be finite for any decision on it.
starting_value <- function(value) {
  if (!is.finite(value)) {
    stop_fit("the objective at the start is not finite; give finite start ",
             "values `Z` and `alpha` of moderate size")
  }
  value
}

# A bound on the largest logit, 2 max |alpha_i| + max |z_i|^2, whose growth
# over the last rounds shows estimates that run off.
extreme_size <- function(Z, alpha) {
  if (length(alpha) == 0) return(0)
  2 * max(abs(alpha)) + if (ncol(Z) > 0) max(rowSums(Z^2)) else 0
}

# The policy.

# A round may lower the objective by rounding in its sums, and no more.
lowest_accepted <- function(current, control) {
  current - control$fall_tolerance * abs(current)
}

accepted <- function(value, current, control) {
  is.finite(value) && value >= lowest_accepted(current, control)
}

# A round that fell or diverged is run again with both step sizes halved,
# up to control$halvings times in a row; then the fit gives up, with a
# warning when the objective kept falling and an error when the parameters
# kept diverging.
after_fall <- function(state, diverged, control) {
  state$in_a_row <- state$in_a_row + 1L
  # Steps that grew back and then fell were too long for this stage of the
  # fit: they stay as halving leaves them from now on.
  if (state$grown) state$regrow <- FALSE
  state$accepted <- 0L
  state$given_up <- state$in_a_row > control$halvings
  if (state$given_up) {
    times <- control$halvings
    if (diverged) {
      stop_fit("the fit diverged: its parameters became infinite or NaN after ",
               "iteration ", state$done, " even with step sizes halved ", times, " times. Try ",
               "much smaller `step_size_z` and `step_size_alpha`, or a smaller `k`.")
    }
    warn_fit("the objective fell after iteration ", state$done, " even with step sizes ",
             "halved ", times, " times; returning the fit of iteration ", state$done)
    return(state)
  }
  state$halvings <- state$halvings + 1L
  state$step_size_z <- state$step_size_z / 2
  state$step_size_alpha <- state$step_size_alpha / 2
  state
}

# An accepted round moves the fit on; it has converged when the relative
# change of the objective per iteration fell below tol.
after_rise <- function(state, run, value, m, tol) {
  state$in_a_row <- 0L
  state$accepted <- state$accepted + 1L
  state$converged <- tol > 0 && abs(value - state$value) < tol * m * abs(state$value)
  state$obj <- c(state$obj, if (is.null(state$obj)) run$obj else run$obj[-1])
  state$loglik <- c(state$loglik, as.numeric(value))
  state$value <- value
  state$Z <- run$Z
  state$alpha <- run$alpha
  state$done <- state$done + m
  state$sizes <- last_four(c(state$sizes, extreme_size(state$Z, state$alpha)))
  state
}

# After control$regrow_after accepted rounds in a row, halved step sizes
# double, at most back to their start; the next round's size follows the
# schedule of control$rounds.
regrow <- function(state, m, control) {
  state$size <- next_round(m, control$rounds)
  state$grown <- FALSE
  if (state$regrow && state$accepted >= control$regrow_after &&
      (state$step_size_z < state$start_z || state$step_size_alpha < state$start_alpha)) {
    state$step_size_z <- min(2 * state$step_size_z, state$start_z)
    state$step_size_alpha <- min(2 * state$step_size_alpha, state$start_alpha)
    state$accepted <- 0L
    state$grown <- TRUE
  }
  state
}
