# Calls of the compiled routine: rounds of iterations run in calls sized by
# their measured cost, chained into one history.

# Runs `niter` projected gradient ascent steps in compiled code and returns
# list(Z, alpha, Phat, obj). The arguments reach the routine as they are: it
# converts them, checks their sizes and raises an R error for anything it
# cannot use.
lsm_pgd <- function(A, Z, alpha, step_size_z, step_size_alpha, niter,
                    trace = FALSE) {
  .Call(`_tessora_LSM_PGD_Cpp`, A, Z, alpha, step_size_z, step_size_alpha,
        niter, trace)
}

# Iterations per call, from the measured cost of an iteration and the fixed
# cost of a call (its last evaluation, its scans of A, its fresh n x n
# matrices): about control$call_seconds of work, longer where the fixed
# cost would otherwise take more than control$call_overhead of it.
call_length <- function(per_iteration, fixed, control) {
  by_time <- control$call_seconds / per_iteration
  by_overhead <- fixed / (control$call_overhead * per_iteration)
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

# The timings of no call yet: the first call of a fit is 10 iterations long.
no_calls <- function() list(m = integer(0), seconds = numeric(0), length = 10L)

# Runs the m iterations of a round from (Z, alpha) on the problem's matrix,
# in calls of the routine sized by their measured cost, chained into one
# history. Stops early when the parameters stop being finite. Returns the
# parameters, their history, the last call's probabilities and the updated
# timings; `show(left)` reports progress. `release(n)` returns the last
# call's n x n matrices to the allocator before each call.
run_round <- function(problem, Z, alpha, step_size_z, step_size_alpha, m, routine, calls,
                      show, control, release = release_memory) {
  obj <- NULL
  left <- m
  repeat {
    # The iterations left, in equal calls of at most the measured length.
    s <- as.integer(ceiling(left / ceiling(left / calls$length)))
    release(problem$n)
    began <- proc.time()[["elapsed"]]
    chunk <- routine(problem$A, Z, alpha, step_size_z, step_size_alpha, s)
    seconds <- proc.time()[["elapsed"]] - began
    calls$m <- last_four(c(calls$m, s))
    calls$seconds <- last_four(c(calls$seconds, seconds))
    costs <- call_costs(calls$m, calls$seconds)
    calls$length <- call_length(costs$per_iteration, costs$fixed, control)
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
