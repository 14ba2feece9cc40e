# What bench.R and shift.R share, sourced by both after they set `here`
# (this folder) and `k`: the benchmark kernels built from kernels.cpp with
# the package's sources on the include path, the routine, and the network
# they time it on.

# Eigen's SSE code trips a warning of newer compilers on every build.
Sys.setenv(PKG_CXXFLAGS = paste("-Wno-ignored-attributes",
                                paste0("-I", shQuote(normalizePath(file.path(here, "..", "src"))))))
Rcpp::sourceCpp(file.path(here, "kernels.cpp"))
lsm_pgd <- tessora:::lsm_pgd

# A sparse network drawn from the model (density about 4%), and a start
# away from the truth.
network <- function(n, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k, sd = 0.5), n, k)
  alpha <- rnorm(n, -1.8, 0.4)
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  upper <- upper.tri(theta)
  A <- matrix(0, n, n)
  A[upper] <- rbinom(sum(upper), 1, 1 / (exp(-theta[upper]) + 1))
  A <- A + t(A)
  list(A = A, Z = matrix(rnorm(n * k, sd = 0.2), n, k), alpha = rep(-1.5, n))
}
