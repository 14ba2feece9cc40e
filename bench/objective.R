# The share of a penalised fit's time spent in its exact objective, by R's
# sampling profiler: a fit of 140 iterations (rounds of 10, 30 and 100) on a
# network drawn from the model.
#   Rscript bench/objective.R [n]     (default 6000; needs about 30 n^2 bytes)
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[1]) else 6000L
cpu <- sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
set.seed(1)
Z <- matrix(rnorm(2 * n), n)
alpha <- rnorm(n, -3, 0.5)
A <- matrix(0, n, n)
for (j in 2:n) {
  i <- seq_len(j - 1)
  A[i, j] <- as.double(runif(j - 1) < plogis(alpha[i] + alpha[j] + Z[i, ] %*% Z[j, ]))
}
A <- A + t(A)
rm(Z, alpha)
profile <- tempfile()
Rprof(profile, interval = 0.02)
fit <- suppressWarnings(lsm(A, 2, niter = 140, tol = 0, progress = FALSE))
Rprof(NULL)
times <- summaryRprof(profile)$by.total
total <- times["\"lsm\"", "total.time"]
# ascend() calls the objective through its argument `objective`.
objective <- sum(times[rownames(times) %in% c("\"exact_objective\"", "\"objective\""), "total.time"])
cat(sprintf("CPU: %s\nn = %d, %d iterations, penalty %g: fit %.1f s, exact objective %.2f s (%.1f%%)\n",
            cpu, n, fit$iterations, fit$penalty, total, objective, 100 * objective / total))
