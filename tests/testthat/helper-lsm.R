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
