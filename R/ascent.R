# What the ascents share. An ascent is function(oracle, start, control): it
# climbs the oracle's objective from `start` (a list of Z, alpha and the
# step sizes step_size_z and step_size_alpha) under the settings `control`
# (lsm_control() with niter, tol, trace and progress added by lsm_fit()),
# and returns ascent_result(). The ascents are named in
# ascents() (control.R); plain.R and quasi_newton.R hold the two there are.

# The state both ascents start from; `...` adds an ascent's own fields.
new_state <- function(start, ...) {
  c(list(Z = start$Z, alpha = start$alpha, step_size_z = start$step_size_z,
         step_size_alpha = start$step_size_alpha, start_z = start$step_size_z,
         start_alpha = start$step_size_alpha, done = 0L, converged = FALSE,
         shortened = 0L, in_a_row = 0L, given_up = FALSE, rounded = FALSE, value = NULL,
         objective = NULL,
         routine = NULL, sizes = logit_bound(start$Z, start$alpha), checkpoints = NULL),
    list(...))
}

# The step sizes of the routine's calls.
steps <- function(state) c(z = state$step_size_z, alpha = state$step_size_alpha)

# The start's objective, for a fit of no iterations.
at_start <- function(oracle, state) {
  first <- oracle$value(state$Z, state$alpha, steps(state))
  state$value <- starting_value(first$value)
  state$objective <- as.numeric(state$value)
  state$routine <- first$routine
  state
}

# The objective at the start, which must be finite for any decision on it.
starting_value <- function(value) {
  if (!is.finite(value)) {
    stop_fit("the objective at the start is not finite; give finite start ",
             "values `Z` and `alpha` of moderate size")
  }
  value
}

# After a step that fell or diverged both step sizes halve, up to
# control$halvings times in a row; then the fit gives up. `what` says how
# the steps were cut, for the messages.
halve_steps <- function(state, diverged, control, what = "step sizes halved") {
  state$in_a_row <- state$in_a_row + 1L
  if (state$in_a_row > control$halvings) {
    give_up(state, diverged, control$halvings, what)
    state$given_up <- TRUE
    return(state)
  }
  state$shortened <- state$shortened + 1L
  state$step_size_z <- state$step_size_z / 2
  state$step_size_alpha <- state$step_size_alpha / 2
  state
}

# No shorter step rose: an error where the steps kept diverging, else a
# warning, and the fit of the last accepted point.
give_up <- function(state, diverged, times, what) {
  if (diverged) {
    stop_fit("the fit diverged: its parameters became infinite or NaN after ",
             "iteration ", state$done, " even with ", what, " ", times, " times. Try ",
             "much smaller `step_size_z` and `step_size_alpha`, or a smaller `k`.")
  }
  warn_fit("the objective fell after iteration ", state$done, " even with ", what, " ",
           times, " times; returning the fit of iteration ", state$done)
}

# What an ascent returns: the parameters, the objective at the start and at
# every accepted point (`objective`), the routine's own value over the same
# iterations (`routine_objective`), and how the ascent ended: `stopped` is
# "converged"; "no_rise" where no shorter step rose; "rounding" where what
# a step could still gain was lost in the objective's rounding before `tol`
# was met (always so with tol = 0); or "niter". `sizes` and
# `checkpoints` (the logit bound and the objective at the last rounds, or
# every hundredth step) tell estimates that run off (result.R).
ascent_result <- function(state) {
  list(Z = state$Z, alpha = state$alpha, objective = state$objective,
       routine_objective = state$routine, iterations = as.integer(state$done),
       converged = state$converged, stopped = stop_cause(state),
       step_size_z = state$step_size_z,
       step_size_alpha = state$step_size_alpha, shortened = state$shortened,
       guarded = attr(state$value, "guarded"), sizes = state$sizes,
       checkpoints = state$checkpoints)
}

# A fit that went on from where `first` ended, as one fit: `rest` started
# at first's last point, whose objective its histories repeat, or, `moved`,
# at a point one step from it, the step counted as an iteration.
joined_fits <- function(first, rest, moved = FALSE) {
  keep <- if (moved) seq_along(rest$objective) else -1L
  rest$objective <- c(first$objective, rest$objective[keep])
  rest$routine_objective <- c(first$routine_objective, rest$routine_objective[keep])
  rest$iterations <- first$iterations + as.integer(moved) + rest$iterations
  rest$shortened <- first$shortened + rest$shortened
  rest
}

stop_cause <- function(state) {
  if (state$converged) "converged" else if (state$given_up) "no_rise" else
    if (state$rounded) "rounding" else "niter"
}
