# An independent R version of the model and of the fitting loop, written
# from the model's definition, for checking the compiled routine against.

ref_probabilities <- function(alpha, Z) {
  theta <- outer(alpha, alpha, "+")
  if (ncol(Z) > 0) theta <- theta + tcrossprod(Z)
  1 / (exp(-theta) + 1)
}

# The probabilities with each logit summed as the routine sums it,
# (alpha_i + alpha_j) + (0 + z_i1 z_j1 + ... + z_ik z_jk) term by term, so
# that they can be compared bit for bit.
ref_probabilities_exact <- function(alpha, Z) {
  products <- 0
  for (l in seq_len(ncol(Z))) products <- products + outer(Z[, l], Z[, l])
  1 / (exp(-(outer(alpha, alpha, "+") + products)) + 1)
}

# Summed in the routine's order, one term at a time in double precision, so
# the result can be compared bit for bit.
ref_objective <- function(A, P) {
  n <- nrow(P)
  inside <- function(p) !is.na(p) && p > 1e-9 && (1 - p) > 1e-9
  total <- 0
  for (i in seq_len(n)) {
    for (j in seq_len(n)) {
      p <- P[i, j]
      if (inside(p)) {
        a <- A[i, j]
        total <- total + (((1 - a) * log(1 - p)) + (a * log(p)))
      }
    }
    q <- 1 - P[i, i]
    if (!is.na(q) && q > 1e-9) total <- total - log(q)
  }
  0.5 * total
}

ref_fit <- function(A, Z, alpha, step_size_z, step_size_alpha, niter) {
  obj <- numeric(0)
  for (iter in seq_len(max(niter, 0))) {
    P <- ref_probabilities(alpha, Z)
    obj <- c(obj, ref_objective(A, P))
    D <- A - P
    Z <- (D %*% Z) * (step_size_z + step_size_z) + Z
    alpha <- rowSums(D) * (step_size_alpha + step_size_alpha) + alpha
    Z <- Z - rep(colMeans(Z), each = nrow(Z))
  }
  P <- ref_probabilities(alpha, Z)
  list(Z = Z, alpha = alpha, Phat = P, obj = c(obj, ref_objective(A, P)))
}

# A symmetric 0/1 network with an empty diagonal whose ties are drawn with
# the probabilities P.
draw_ties <- function(P) {
  upper <- upper.tri(P)
  A <- matrix(0, nrow(P), ncol(P))
  A[upper] <- rbinom(sum(upper), 1, P[upper])
  A + t(A)
}

# A network drawn from the model, and a start away from the truth.
network_case <- function(n, k, seed) {
  set.seed(seed)
  Z0 <- matrix(rnorm(n * k, sd = 0.7), n, k)
  alpha0 <- rnorm(n, -1, 0.5)
  A <- draw_ties(ref_probabilities(alpha0, Z0))
  list(A = A, Z = matrix(rnorm(n * k, sd = 0.3), n, k), alpha = rnorm(n, -1, 0.2))
}

# The routine exactly as R code reaches it: no defaults of its own beyond
# these, no argument preparation.
fit <- function(A, Z, alpha, step_size_z = 0.01, step_size_alpha = 0.01,
                niter = 5L, trace = FALSE) {
  lsm_pgd(A, Z, alpha, step_size_z, step_size_alpha, niter, trace)
}

# Arguments for a small valid call, to be spoilt one at a time.
valid_args <- function() {
  case <- network_case(6, 2, seed = 11)
  list(A = case$A, Z = case$Z, alpha = case$alpha, step_size_z = 0.01,
       step_size_alpha = 0.01, niter = 3L, trace = FALSE)
}

call_with <- function(args) do.call(lsm_pgd, args, quote = TRUE)

# The registered routine called directly with the seven arguments of a list
# like valid_args(), whatever their values.
call_native <- function(args) {
  .Call(`_tessora_LSM_PGD_Cpp`, args$A, args$Z, args$alpha, args$step_size_z,
        args$step_size_alpha, args$niter, args$trace)
}

# The process's resident memory in MiB, or NA where /proc is missing.
resident_mib <- function() {
  if (!file.exists("/proc/self/statm")) return(NA_real_)
  pages <- scan("/proc/self/statm", quiet = TRUE)[2]
  pages * as.numeric(system("getconf PAGESIZE", intern = TRUE)) / 2^20
}
