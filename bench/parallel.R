# The time of lsm_boot() one refit after another, in 4 forked processes
# (cores = 4) and on future::plan(multisession, workers = 4), and whether
# the three give identical results: 64 draws from a fit at k = 2 to a
# 77-node network, and 100 from one to karate. The parallel runs should
# take at most 0.6 of the sequential time.
#   sh tools/install.sh bench-par && R_LIBS=build/bench-par/lib Rscript bench/parallel.R
# The 77-node network is drawn from the model at about the density of the
# Les Miserables co-appearance network (254 ties, 8.7%), which is not in a
# Debian package. The multisession workers are started, with the package
# loaded in them, before the timing, as a session keeps them over its calls.
suppressMessages(library(tessora))
library(future)
workers <- 4L
cpu <- sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat("CPU:", cpu, "\n")

set.seed(1)
n <- 77
Z <- matrix(rnorm(2 * n, sd = 0.8), n)
alpha <- rnorm(n, -1.2, 0.5)
P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
A <- matrix(0, n, n)
A[upper.tri(A)] <- runif(n * (n - 1) / 2) < P[upper.tri(P)]
A <- A + t(A)
cat(sprintf("model network: %d nodes, %d ties (%.1f%%)\n", n, sum(A) / 2,
            100 * sum(A) / (n * (n - 1))))

cases <- list(list(name = "77 nodes", fit = lsm(A, k = 2), nsim = 64),
              list(name = "karate", fit = lsm(karate, k = 2), nsim = 100))
elapsed <- function(expr) system.time(expr)[["elapsed"]]
for (case in cases) {
  boot <- function(cores = 1) {
    suppressWarnings(lsm_boot(case$fit, nsim = case$nsim, seed = 1, cores = cores,
                              progress = FALSE))
  }
  plan(sequential)
  one <- elapsed(here <- boot())
  forked <- elapsed(fork <- boot(workers))
  plan(multisession, workers = workers)
  invisible(future.apply::future_lapply(seq_len(workers), function(w) loadNamespace("tessora"),
                                        future.scheduling = 1))
  multi <- elapsed(session <- boot())
  plan(sequential)
  # No number of workers runs the bootstrap faster than its longest refit.
  longest <- elapsed(suppressWarnings(
    tessora:::refit_draw(case$fit, here$draw_seeds[which.max(here$iterations)])))
  cat(sprintf(paste("%s, %d draws: sequential %.2f s; cores = %d %.2f s (%.2f of it);",
                    "multisession %d %.2f s (%.2f of it); identical: %s;",
                    "longest refit %.2f s (%d iterations)\n"),
              case$name, case$nsim, one, workers, forked, forked / one, workers, multi,
              multi / one, identical(here, fork) && identical(here, session), longest,
              max(here$iterations)))
}
