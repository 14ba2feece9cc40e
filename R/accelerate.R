# A limited-memory quasi-Newton ascent on the vector (alpha, Z), every
# evaluation one call of the routine. With Z centred and the hidden entries
# set at a point, one iteration of the routine from it moves the parameters
# by D g, where g is the gradient of the exact objective there (projected
# onto centred positions) and D holds 2 step_size_alpha for each degree and
# 2 step_size_z for each coordinate. A call of one iteration from a point so
# gives its objective (the routine's value before the step, made exact) and
# its gradient (the displacement over D). The directions come from the last
# steps and gradient changes (the two-loop recursion, scaled by D), and a
# backtracking line search accepts a point only where the objective rose
# enough: the exact objective never falls from one accepted point to the
# next. The loop keeps its state in one list and its policy in the small
# functions below it.
#
# ascend_quasi_newton() takes the arguments of ascend() (`between` runs after
# every call of the routine) and returns the same
# list. `niter` bounds the accepted steps; `iterations` counts them, each one
# routine iteration (the call at its point); `obj` holds the routine's
# objective at the start and at each accepted point; `halvings` counts the
# trial steps that were shortened.
ascend_quasi_newton <- function(problem, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                                trace = FALSE, progress = FALSE, control = lsm_control(),
                                routine = lsm_pgd, objective = exact_objective,
                                between = NULL) {
  start <- centred_start(Z, alpha)
  state <- list(Z = start$Z, alpha = start$alpha, step_size_z = step_size_z,
                step_size_alpha = step_size_alpha, done = 0L,
                converged = FALSE, halvings = 0L, in_a_row = 0L, value = NULL, gradient = NULL,
                steps = list(), changes = list(), curvatures = numeric(0),
                loglik = NULL, obj = NULL,
                sizes = extreme_size(start$Z, start$alpha), checkpoints = NULL)
  show <- progress_bar(progress, "Fitting", niter)
  n <- length(alpha)
  release <- young_release(n)

  # One call of one iteration from (Z, alpha), after the hidden entries are
  # set there: the point's exact objective and gradient, or NaN for either
  # where the call diverged. An objective below `at_least` may be returned
  # before the pairs outside the guards are added (they only lower it). The
  # unobserved pairs' logits are computed once, for the hidden entries and
  # for the objective.
  evaluate <- function(Z, alpha, at_least = -Inf) {
    if (!all(is.finite(Z)) || !all(is.finite(alpha))) {
      return(list(value = NaN, gradient = NaN, obj = NaN))
    }
    unobserved <- unobserved_fit(problem, Z, alpha)
    set_hidden(problem, Z, alpha, unobserved = unobserved)
    run <- routine(problem$A, Z, alpha, state$step_size_z, state$step_size_alpha, 1L)
    value <- objective(problem, run$obj[1], Z, alpha, NULL, at_least = at_least,
                       unobserved = unobserved)
    gradient <- c((run$alpha - alpha) / (2 * state$step_size_alpha),
                  (run$Z - Z) / (2 * state$step_size_z))
    if (!all(is.finite(gradient))) gradient <- NaN
    result <- list(value = value, gradient = gradient, obj = run$obj[1])
    if (!is.null(release)) {
      rm(run)
      release(n)
    }
    if (!is.null(between)) between()
    result
  }

  if (niter == 0) {
    first <- routine(problem$A, state$Z, state$alpha, step_size_z, step_size_alpha, 0L)
    state$value <- starting_value(objective(problem, first$obj[1], state$Z, state$alpha,
                                            first$Phat))
    state$obj <- first$obj
    rm(first)
  }
  # The start's gradient: a call that diverges halves the step sizes, as a
  # round of the plain ascent would.
  while (is.null(state$gradient) && niter > 0) {
    first <- evaluate(state$Z, state$alpha)
    state$value <- starting_value(first$value)
    state$obj <- first$obj
    if (is.finite(first$gradient[1])) {
      state$gradient <- first$gradient
    } else {
      state <- shorter(state, NaN, control)
    }
  }
  state$loglik <- as.numeric(state$value)
  state$checkpoints <- NULL

  while (state$done < niter) {
    direction <- quasi_newton_direction(state, n)
    slope <- sum(state$gradient * direction)
    if (!is.finite(slope) || slope <= 0) {
      # A direction that does not climb: start the memory afresh.
      state <- forget(state)
      direction <- plain_direction(state, n)
      slope <- sum(state$gradient * direction)
    }
    if (state$done > 0 && stationary(state, slope, tol)) {
      state$converged <- TRUE
      break
    }
    reach <- 1
    tries <- 0L
    if (!is.finite(slope)) {
      # Steps so long that their slope overflows: halve the step sizes.
      state <- shorter(state, NaN, control)
      next
    }
    repeat {
      x <- c(state$alpha, state$Z) + reach * direction
      Z <- state$Z
      Z[] <- x[-seq_len(n)]
      trial_alpha <- x[seq_len(n)]
      enough <- sufficient_rise(state$value, reach * slope, control)
      trial <- evaluate(Z, trial_alpha, at_least = if (is.finite(enough)) enough else -Inf)
      if (accepted_step(trial, state$value, enough)) break
      tries <- tries + 1L
      if (tries > control$halvings || at_rounding(state, slope, control)) {
        if (at_rounding(state, slope, control)) {
          # What the direction promises is lost in the objective's rounding:
          # no step can show a rise, and the fit is at its maximum.
          state$converged <- tol > 0
          trial <- NULL
          break
        }
        if (length(state$steps) > 0) {
          # The memory led nowhere: try the step of the plain ascent.
          state <- forget(state)
          direction <- plain_direction(state, n)
          slope <- sum(state$gradient * direction)
          reach <- 1
          tries <- 0L
          next
        }
        give_up(state, trial$value, control)
        trial <- NULL
        break
      }
      if (trace) {
        message(sprintf("The objective %s at a step from iteration %d; shortening it",
                        if (!is.finite(trial$value)) "diverged" else "fell", state$done))
      }
      state$halvings <- state$halvings + 1L
      reach <- shorter_length(reach, slope, state$value, trial$value)
    }
    if (is.null(trial)) break
    state <- after_step(state, Z, trial_alpha, trial, control)
    show(state$done)
    if (trace) {
      message(sprintf("Iteration %d objective: %.6g", state$done, as.numeric(state$value)))
    }
  }

  list(Z = state$Z, alpha = state$alpha, loglik = state$loglik, obj = state$obj,
       iterations = state$done, converged = state$converged,
       step_size_z = state$step_size_z, step_size_alpha = state$step_size_alpha,
       halvings = state$halvings, guarded = attr(state$value, "guarded"),
       sizes = state$sizes, checkpoints = c(state$loglik[1], state$checkpoints))
}

# Returns a call's n x n matrices to the allocator once the call's result
# is dropped, before the next call. A full collection walks every object of
# the session and costs several iterations of the routine at n = 2000: once
# per call of one iteration it would take most of the fit's time. The
# dropped matrices are young, and a collection of the young generation
# returns them; where it did not (the memory in use grew by more than half
# an n x n matrix since the last release), a full collection follows.
# NULL where the matrices are small enough to leave to R's own collections.
young_release <- function(n) {
  if (8 * n^2 <= release_threshold) return(NULL)
  last <- gc(verbose = FALSE)[2, 1]
  function(n) {
    used <- gc(verbose = FALSE, full = FALSE)[2, 1]
    if (used > last + n^2 / 2) used <- gc(verbose = FALSE)[2, 1]
    last <<- used
  }
}

# The policy.

# A start whose positions are not centred is moved to the centred one with
# the same logits: z_i - c with alpha_i + c'z_i - |c|^2 / 2, c the mean
# position. The routine's steps are gradients only from centred positions.
centred_start <- function(Z, alpha) {
  if (ncol(Z) == 0 || length(alpha) == 0) return(list(Z = Z, alpha = alpha))
  centre <- colMeans(Z)
  if (all(centre == 0)) return(list(Z = Z, alpha = alpha))
  list(Z = sweep(Z, 2, centre),
       alpha = alpha + as.vector(Z %*% centre) - sum(centre^2) / 2)
}

# The scaling of the plain ascent's step, per entry of (alpha, Z).
step_scale <- function(state, n) {
  c(rep(2 * state$step_size_alpha, n), rep(2 * state$step_size_z, length(state$Z)))
}

plain_direction <- function(state, n) step_scale(state, n) * state$gradient

# The two-loop recursion over the remembered steps s and gradient changes
# y = g_old - g_new, from the plain step's scaling times s'y / y'Dy.
quasi_newton_direction <- function(state, n) {
  steps <- state$steps
  changes <- state$changes
  if (length(steps) == 0) return(plain_direction(state, n))
  q <- state$gradient
  m <- length(steps)
  rho <- 1 / state$curvatures
  a <- numeric(m)
  for (i in m:1) {
    a[i] <- rho[i] * sum(steps[[i]] * q)
    q <- q - a[i] * changes[[i]]
  }
  scale <- step_scale(state, n)
  y <- changes[[m]]
  r <- (state$curvatures[m] / sum(y * scale * y)) * scale * q
  for (i in seq_len(m)) {
    b <- rho[i] * sum(changes[[i]] * r)
    r <- r + steps[[i]] * (a[i] - b)
  }
  r
}

# The memory of steps and gradient changes, emptied.
forget <- function(state) {
  state$steps <- state$changes <- list()
  state$curvatures <- numeric(0)
  state
}

# The rise a step must make: a share of what its slope promises, less what
# rounding in the objective's sums may take (as a round of the plain ascent).
sufficient_rise <- function(value, promise, control) {
  value + 1e-4 * promise - control$fall_tolerance * abs(value)
}

# A step is accepted where its objective rose enough and did not fall.
accepted_step <- function(trial, value, enough) {
  is.finite(trial$value) && isTRUE(trial$value >= max(value, enough)) &&
    is.finite(trial$gradient[1])
}

# Whether the rise that the direction promises from the point is within
# the rounding of the objective's sums.
at_rounding <- function(state, slope, control) {
  slope / 2 <= control$fall_tolerance * abs(state$value)
}

# The next trial length: where the quadratic through the objective and slope
# at the point and the objective at the failed trial peaks, kept within a
# tenth and a half of the failed length; half of it where the trial
# diverged.
shorter_length <- function(reach, slope, value, trial_value) {
  if (!is.finite(trial_value)) return(reach / 2)
  curvature <- (trial_value - value - slope * reach) / reach^2
  peak <- if (curvature < 0) -slope / (2 * curvature) else reach / 2
  min(max(peak, reach / 10), reach / 2)
}

# A start whose call diverged halves both step sizes, up to
# control$halvings times, then fails the fit.
shorter <- function(state, value, control) {
  state$in_a_row <- state$in_a_row + 1L
  if (state$in_a_row > control$halvings) give_up(state, value, control)
  state$halvings <- state$halvings + 1L
  state$step_size_z <- state$step_size_z / 2
  state$step_size_alpha <- state$step_size_alpha / 2
  state
}

# No shortened step rose: an error where the trials kept diverging, else a
# warning, and the fit of the last accepted point.
give_up <- function(state, value, control) {
  times <- control$halvings
  if (!is.finite(value)) {
    stop_fit("the fit diverged: its parameters became infinite or NaN after ",
             "iteration ", state$done, " even with steps halved ", times, " times. Try ",
             "much smaller `step_size_z` and `step_size_alpha`, or a smaller `k`.")
  }
  warn_fit("the objective fell after iteration ", state$done, " even with steps ",
           "shortened ", times, " times; returning the fit of iteration ", state$done)
}

# The fit is at the maximum when the quasi-Newton model's distance to its
# peak (half the direction's slope) and the last step's rise are both below
# tol times the objective's size.
stationary <- function(state, slope, tol) {
  scale <- tol * abs(state$value)
  last <- length(state$loglik)
  rise <- state$loglik[last] - state$loglik[last - 1]
  tol > 0 && slope / 2 <= scale && rise <= scale
}

# An accepted step moves the fit on and is remembered, unless its gradient
# change shows no curvature along it (the memory's matrix must stay
# positive definite); the oldest pair is forgotten past control$memory.
after_step <- function(state, Z, alpha, trial, control) {
  step <- c(alpha - state$alpha, Z - state$Z)
  change <- state$gradient - trial$gradient
  curvature <- sum(change * step)
  if (curvature > 1e-10 * sqrt(sum(step^2) * sum(change^2))) {
    if (length(state$steps) >= control$memory) {
      state$steps[[1]] <- state$changes[[1]] <- NULL
      state$curvatures <- state$curvatures[-1]
    }
    state$steps[[length(state$steps) + 1L]] <- step
    state$changes[[length(state$changes) + 1L]] <- change
    state$curvatures <- c(state$curvatures, curvature)
  }
  state$in_a_row <- 0L
  state$Z <- Z
  state$alpha <- alpha
  state$value <- trial$value
  state$gradient <- trial$gradient
  state$done <- state$done + 1L
  state$loglik <- c(state$loglik, as.numeric(trial$value))
  state$obj <- c(state$obj, trial$obj)
  # Estimates that run off are told by rounds, as in the plain ascent: the
  # sizes and objectives of every hundredth step.
  if (state$done %% 100 == 0) {
    state$sizes <- last_four(c(state$sizes, extreme_size(Z, alpha)))
    state$checkpoints <- last_four(c(state$checkpoints, as.numeric(trial$value)))
  }
  state
}
