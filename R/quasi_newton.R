# A limited-memory quasi-Newton ascent on the vector (alpha, Z). The oracle
# gives the exact objective and its gradient (projected onto centred
# positions) at each trial point; the dense oracle gets the gradient from
# one iteration of the routine there, whose step is D g, D holding
# 2 step_size_alpha for each degree and 2 step_size_z for each coordinate.
# The directions come from the last steps and gradient changes (the
# two-loop recursion, scaled by D), and a backtracking line search accepts
# a point only where the objective rose enough: the exact objective never
# falls from one accepted point to the next. The loop keeps its state in
# one list and its policy in the small functions below it.
#
# control$niter bounds the accepted steps; `iterations` counts them;
# `shortened` counts the trial steps that were shortened.
ascend_quasi_newton <- function(oracle, start, control) {
  niter <- control$niter
  tol <- control$tol
  trace <- control$trace
  state <- new_state(c(centred_start(start$Z, start$alpha), start[c("step_size_z", "step_size_alpha")]),
                     gradient = NULL, steps = list(), changes = list(), curvatures = numeric(0),
                     flat = 0L, failed = NULL)
  show <- progress_bar(control$progress, "Fitting", niter)
  n <- length(state$alpha)
  evaluate <- function(Z, alpha, at_least = -Inf) {
    oracle$evaluate(Z, alpha, steps(state), at_least)
  }

  if (niter == 0) state <- at_start(oracle, state)
  # The start's gradient: a call that diverges halves the step sizes, as a
  # round of the plain ascent would.
  while (is.null(state$gradient) && niter > 0) {
    first <- evaluate(state$Z, state$alpha)
    state$value <- starting_value(first$value)
    state$routine <- first$routine
    if (is.finite(first$gradient[1])) {
      state$gradient <- first$gradient
    } else {
      state <- halve_steps(state, TRUE, control, "steps shortened")
    }
  }
  state$objective <- as.numeric(state$value)
  state$checkpoints <- NULL

  while (state$done < niter) {
    direction <- centred_direction(quasi_newton_direction(state, n), n)
    slope <- sum(state$gradient * direction)
    if (!is.finite(slope) || slope <= 0) {
      # A direction that does not climb: start the memory afresh.
      state <- forget(state)
      direction <- centred_direction(plain_direction(state, n), n)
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
      state <- halve_steps(state, TRUE, control, "steps shortened")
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
          state$rounded <- TRUE
          trial <- NULL
          break
        }
        if (length(state$steps) > 0) {
          # The memory led nowhere: try the step of the plain ascent.
          state <- forget(state)
          direction <- centred_direction(plain_direction(state, n), n)
          slope <- sum(state$gradient * direction)
          reach <- 1
          tries <- 0L
          next
        }
        # Not even the plain step rose: the plain rounds go on where they
        # can, else the fit gives up.
        state$failed <- if (!is.finite(trial$value)) "diverged" else "fell"
        trial <- NULL
        break
      }
      if (trace) {
        message(sprintf("The objective %s at a step from iteration %d; shortening it",
                        if (!is.finite(trial$value)) "diverged" else "fell", state$done))
      }
      state$shortened <- state$shortened + 1L
      reach <- shorter_length(reach, slope, state$value, trial$value)
    }
    if (is.null(trial)) break
    state <- after_step(state, Z, trial_alpha, trial, control)
    if (state$flat == stall_steps) {
      # Steps that rise by no more than rounding, though the slope promises
      # more: the memory is misleading, and starts afresh.
      state <- forget(state)
    } else if (state$flat >= 2 * stall_steps) {
      state$failed <- "stalled"
      break
    }
    show(state$done)
    if (trace) {
      message(sprintf("Iteration %d objective: %.6g", state$done, as.numeric(state$value)))
    }
  }

  state$checkpoints <- c(state$objective[1], state$checkpoints)
  if (!is.null(state$failed)) return(after_failure(oracle, state, control))
  ascent_result(state)
}

# Accepted steps in a row that gain no more than rounding before the memory
# is forgotten, and twice as many before the ascent counts as stalled.
stall_steps <- 10L

# Where no step of the quasi-Newton ascent rose, or its steps stalled, the
# plain rounds go on from its last point, if the routine's matrix carries the
# whole objective; else the fit gives up, with a warning (an error where the
# steps diverged).
after_failure <- function(oracle, state, control) {
  if (!oracle$iterates || state$done >= control$niter) {
    if (identical(state$failed, "stalled")) {
      warn_fit("no step rose by more than the objective's rounding over the ", 2 * stall_steps,
               " steps up to iteration ", state$done, ", though its gradient is not yet 0; ",
               "returning the fit of iteration ", state$done, ", which may be short of the maximum")
    } else {
      give_up(state, identical(state$failed, "diverged"), control$halvings, "steps shortened")
    }
    state$given_up <- TRUE
    return(ascent_result(state))
  }
  if (control$trace) {
    message(sprintf("No quasi-Newton step rose after iteration %d; going on with the plain rounds",
                    state$done))
  }
  first <- ascent_result(state)
  rest <- ascend_plain(oracle, list(Z = state$Z, alpha = state$alpha,
                                    step_size_z = state$start_z, step_size_alpha = state$start_alpha),
                       utils::modifyList(control, list(niter = control$niter - state$done)))
  joined_fits(first, rest)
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

# A direction whose positions' part is centred, so that the positions stay
# centred: the routine's step is a gradient only from centred positions, and
# a drift off the centre, however small, comes back in the next gradient and
# grows from step to step through the memory.
centred_direction <- function(direction, n) {
  if (length(direction) == n) return(direction)
  Z <- matrix(direction[-seq_len(n)], ncol = (length(direction) - n) %/% n)
  c(direction[seq_len(n)], sweep(Z, 2, colMeans(Z)))
}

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

# The fit is at the maximum when the quasi-Newton model's distance to its
# peak (half the direction's slope) and the last step's rise are both below
# tol times the objective's size.
stationary <- function(state, slope, tol) {
  scale <- tol * abs(state$value)
  last <- length(state$objective)
  rise <- state$objective[last] - state$objective[last - 1]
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
  rise <- trial$value - state$value
  state$flat <- if (rise <= control$fall_tolerance * abs(state$value)) state$flat + 1L else 0L
  state$Z <- Z
  state$alpha <- alpha
  state$value <- trial$value
  state$gradient <- trial$gradient
  state$done <- state$done + 1L
  state$objective <- c(state$objective, as.numeric(trial$value))
  state$routine <- c(state$routine, trial$routine)
  # Estimates that run off are told by rounds, as in the plain ascent: the
  # sizes and objectives of every hundredth step.
  if (state$done %% 100 == 0) {
    state$sizes <- last_four(c(state$sizes, logit_bound(Z, alpha)))
    state$checkpoints <- last_four(c(state$checkpoints, as.numeric(trial$value)))
  }
  state
}
