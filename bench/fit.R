# One fit of the benchmark, run by run_fit() of bench/score.R in a fresh
# process:  Rscript bench/fit.R method n seed cores out.rds
# method: "dense" (lsm(A, 2) on the dense matrix, held-out pairs NA),
# "sampled" (lsm(A, 2, likelihood = "sampled", cores = cores), cores 0 for
# lsm()'s default, on the sparse
# network, held-out pairs unobserved) or "standin" (the truth with noise, to
# test the benchmark's plumbing). Writes list(method, n, time (s, of the
# fit's call, its start included), iterations, objective, auc, truth_auc,
# procrustes, Z, alpha) to out.rds.
args <- commandArgs(trailingOnly = TRUE)
method <- args[1]
n <- as.integer(args[2])
seed <- as.integer(args[3])
cores <- as.integer(args[4])
out <- args[5]
source("bench/generate.R")
source("bench/score.R")
net <- bench_network(n, seed)
held <- net$heldout
if (method != "standin") suppressPackageStartupMessages(library(tessora))
if (method == "dense") {
  A <- matrix(0, n, n)
  A[net$ties] <- 1
  A[net$ties[, 2:1]] <- 1
  A[cbind(held$i, held$j)] <- NA
  A[cbind(held$j, held$i)] <- NA
  input <- A
} else {
  # Ties 1 and held-out pairs NA, both triangles, in one dgCMatrix.
  i <- c(net$ties[, 1], held$i)
  j <- c(net$ties[, 2], held$j)
  x <- rep(c(1, NA), c(nrow(net$ties), nrow(held)))
  input <- Matrix::sparseMatrix(i = c(i, j), j = c(j, i), x = c(x, x), dims = c(n, n))
  rm(i, j, x)
}
truth <- net$Z
alpha_true <- net$alpha
truth_auc <- net$truth_auc
rm(net)
gc()
# The resident size before the fit, and the fit's own peak: VmHWM after
# resetting it (Linux), the main process's; run_fit() samples the forked
# workers' while the file `fitting` exists.
status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024 / 1e9
}
rss_before <- status("VmRSS")
cat("5", file = "/proc/self/clear_refs")
fitting <- paste0(out, ".fitting")
file.create(fitting)
start <- proc.time()[["elapsed"]]
fit <- switch(method,
  dense = lsm(input, 2),
  sampled = lsm(input, 2, likelihood = "sampled", cores = if (cores > 0) cores),
  standin = {
    Sys.sleep(0.2)
    list(Z = truth + matrix(rnorm(n * 2, sd = 0.1), n), alpha = alpha_true + rnorm(n, sd = 0.1),
         iterations = 0L, objective = NA_real_)
  })
time <- proc.time()[["elapsed"]] - start
unlink(fitting)
fit_hwm <- status("VmHWM")
Z <- unname(as.matrix(fit$Z))
alpha <- unname(fit$alpha)
record <- list(method = method, n = n, seed = seed, cores = cores, time = time,
               iterations = fit$iterations, objective = tail(fit$objective, 1),
               converged = fit[["converged", exact = TRUE]], stopped = fit[["stopped", exact = TRUE]],
               loglik = fit[["loglik", exact = TRUE]],
               auc = heldout_auc(Z, alpha, held), truth_auc = truth_auc,
               procrustes = procrustes_error(Z, truth), Z = Z, alpha = alpha,
               rss_before_gb = rss_before, fit_hwm_gb = fit_hwm,
               cpu = sub(".*: *", "", grep("Model name", system("lscpu", intern = TRUE), value = TRUE)))
saveRDS(record, out)
cat(sprintf("%s n = %d: %.1f s, %s iterations, AUC %.4f (truth %.4f), Procrustes %.4f\n",
            method, n, time, format(record$iterations), record$auc, record$truth_auc, record$procrustes))
