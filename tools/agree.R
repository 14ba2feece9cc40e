# Usage: Rscript tools/agree.R OUT.rds
# Fits a set of networks with the installed tessora and saves the routine's
# whole results to OUT.rds, for tools/scalar.sh to compare bit for bit
# across builds: every build must give the same Z, alpha, Phat and
# objective history, whichever of its paths each network takes.
source("tests/testthat/helper-reference.R")
lsm_pgd <- tessora:::lsm_pgd

results <- list()
for (n in c(63, 64, 65, 130, 257)) {
  for (k in c(0, 1, 3)) {
    net <- network_case(n, k, seed = n + k)
    weighted <- net$A * (1 + (row(net$A) + col(net$A)) %% 3)
    arbitrary_diagonal <- net$A + 1 / 34
    diag(arbitrary_diagonal) <- seq(-1, 2, length.out = n)
    networks <- list(binary = net$A, shifted_34 = net$A + 1 / 34, shifted_half = net$A + 0.5,
                     shifted_3e3 = net$A + 3 / 1000, shifted_diagonal = arbitrary_diagonal,
                     weighted = weighted)
    for (kind in names(networks)) {
      results[[sprintf("n = %d, k = %d, %s", n, k, kind)]] <-
        fit(networks[[kind]], net$Z, net$alpha, 0.01, 0.02, niter = 4L)
    }
  }
}
saveRDS(results, commandArgs(trailingOnly = TRUE)[1])
