# The plain rounds: projected gradient ascent in rounds of the routine's own
# iterations, decided on the exact objective. The loop keeps its state in
# one list and leaves its decisions to the policy below it: whether a round
# is accepted, what a fall does to the step sizes, when they grow back, and
# when the fit stops.
#
# ascend_plain() runs at most control$niter iterations through the oracle's
# iterate() from the start (see ascent.R for both).
ascend_plain <- function(oracle, start, control) {
  niter <- control$niter
  tol <- control$tol
  trace <- control$trace
  oracle$set_hidden(start$Z, start$alpha)
  state <- new_state(start, size = min(control$rounds[1], niter), calls = no_calls(),
                     accepted = 0L, regrow = TRUE, grown = FALSE, start_routine = NULL)
  advance <- progress_bar(control$progress, "Fitting", niter)

  # The start's objective comes from the first round's call, which evaluates
  # it before its first iteration.
  if (niter == 0) state <- at_start(oracle, state)

  while (state$done < niter) {
    m <- min(state$size, niter - state$done)
    done <- state$done
    run <- oracle$iterate(state$Z, state$alpha, steps(state), m, state$calls,
                          function(left) advance(done + m - left))
    state$calls <- run$calls
    if (is.null(state$value)) {
      state$value <- starting_value(oracle$exact(run$obj[1], state$Z, state$alpha, NULL))
      state$objective <- as.numeric(state$value)
      state$start_routine <- run$obj[1]
    }
    value <- NaN
    if (!run$diverged) {
      value <- oracle$exact(run$obj[m + 1], run$Z, run$alpha, run$Phat,
                            at_least = lowest_accepted(state$value, control))
    }
    if (!accepted(value, state$value, control)) {
      rm(run)
      advance(done)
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
    oracle$set_hidden(state$Z, state$alpha, run$Phat)
    rm(run)
    if (trace) message(sprintf("Iteration %d objective: %.6g", state$done, as.numeric(value)))
    if (state$converged) break
    state <- regrow(state, m, control)
  }
  state$routine <- state$routine %||% state$start_routine
  ascent_result(state)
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
  # Steps that grew back and then fell were too long for this stage of the
  # fit: they stay as halving leaves them from now on.
  if (state$grown) state$regrow <- FALSE
  state$accepted <- 0L
  halve_steps(state, diverged, control)
}

# An accepted round moves the fit on; it has converged when the relative
# change of the objective per iteration fell below tol.
after_rise <- function(state, run, value, m, tol) {
  state$in_a_row <- 0L
  state$accepted <- state$accepted + 1L
  state$converged <- tol > 0 && abs(value - state$value) < tol * m * abs(state$value)
  state$routine <- c(state$routine, if (is.null(state$routine)) run$obj else run$obj[-1])
  state$objective <- c(state$objective, as.numeric(value))
  state$value <- value
  state$Z <- run$Z
  state$alpha <- run$alpha
  state$done <- state$done + m
  state$sizes <- last_four(c(state$sizes, logit_bound(state$Z, state$alpha)))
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

# The size of the round after one of m iterations.
next_round <- function(m, rounds) {
  later <- rounds[-1][rounds[-1] > m]
  if (length(later) > 0) later[1] else rounds[length(rounds)]
}
