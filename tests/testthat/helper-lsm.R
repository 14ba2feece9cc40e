# A network drawn from the model with the parameters that made it.
model_network <- function(n, k, seed, mean_alpha = -0.5) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, mean_alpha, 0.5)
  list(A = draw_ties(ref_probabilities(alpha, Z)), Z = Z, alpha = alpha)
}

# lsm() without its progress bar and without the warnings about the fit
# (which the tests of those warnings call lsm() for).
lsm_quiet <- function(...) {
  withCallingHandlers(lsm(..., progress = FALSE), tessora_fit_warning = function(w) {
    invokeRestart("muffleWarning")
  })
}

# An ascent run on a two-node problem whose routine and objective are
# scripts (list(routine, objective), as lsm_pgd() and exact_objective() are
# called), from alpha = c(x, 0).
scripted_ascent <- function(ascent, script, x, niter, tol, step, control = lsm_control()) {
  network <- tessora:::new_network(matrix(0, 2, 2), matrix(0L, 0, 2), matrix(0L, 0, 2))
  oracle <- tessora:::dense_oracle(network, tessora:::objective_terms("non_tie"), control,
                                   routine = script$routine, objective = script$objective)
  start <- list(Z = matrix(0, 2, 0), alpha = c(x, 0), step_size_z = step, step_size_alpha = step)
  ascent(oracle, start, c(control, list(niter = niter, tol = tol, trace = FALSE,
                                        progress = FALSE)))
}
