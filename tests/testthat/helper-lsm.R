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

# simulate() of a fit handles `seed` as stats::simulate() does: a given seed
# leaves the session's generator as it was and draws the same networks
# again, another seed others; without one the session's generator draws and
# moves on.
expect_seeded_simulate <- function(fit) {
  set.seed(1)
  before <- .Random.seed
  a <- simulate(fit, nsim = 2, seed = 7)
  expect_identical(.Random.seed, before)
  expect_identical(simulate(fit, nsim = 2, seed = 7)[1:2], a[1:2])
  expect_identical(attr(a, "seed")[1], 7)
  expect_false(identical(simulate(fit, nsim = 1, seed = 8)[[1]], a[[1]]))
  set.seed(3)
  start <- .Random.seed
  b <- simulate(fit, nsim = 2)
  expect_false(identical(.Random.seed, start))
  set.seed(3)
  expect_identical(simulate(fit, nsim = 2), b)
}
