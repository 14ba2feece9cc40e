# Time of lsm_init() against one native iteration, on networks drawn from
# the model. Run with the package installed:
#   Rscript bench/init.R [n ...]        (default 1000 3000)
library(tessora)
sizes <- as.integer(commandArgs(trailingOnly = TRUE))
if (!length(sizes)) sizes <- c(1000L, 3000L)
k <- 3

draw <- function(n, k) {
  set.seed(n)
  Z <- matrix(rnorm(n * k, sd = 0.8), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, -1.5, 0.5)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  upper <- upper.tri(P)
  A <- matrix(0, n, n)
  A[upper] <- rbinom(sum(upper), 1, P[upper])
  list(A = A + t(A), Z = Z, alpha = alpha)
}

best_of <- function(times, expr) {
  expr <- substitute(expr)
  min(vapply(seq_len(times), function(i) {
    system.time(eval(expr, parent.frame(3)))[["elapsed"]]
  }, numeric(1)))
}

for (n in sizes) {
  net <- draw(n, k)
  A <- net$A
  init <- best_of(3, start <- lsm_init(A, k))
  iteration <- best_of(3, tessora:::lsm_pgd(A, start$Z, start$alpha, 1e-4, 1e-4, 1L)) -
    best_of(3, tessora:::lsm_pgd(A, start$Z, start$alpha, 1e-4, 1e-4, 0L))
  gram <- tcrossprod(net$Z)
  error <- norm(tcrossprod(start$Z) - gram, "F") / norm(gram, "F")
  cat(sprintf(paste("n = %d, k = %d: lsm_init %.3f s, one native iteration %.3f s",
                    "(init = %.1f iterations); ZZ' error of the start %.3f\n"),
              n, k, init, iteration, init / iteration, error))
}
