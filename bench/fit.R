# One fit of the benchmark, run by run_fit() of bench/score.R in a fresh
# process:  Rscript bench/fit.R method n seed cores out.rds
# method: "dense" (lsm(A, 2) on the dense matrix, held-out pairs NA),
# "sampled" (lsm(A, 2, likelihood = "sampled", cores = cores) on the sparse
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
  unobserved <- cbind(pmin(held$i, held$j), pmax(held$i, held$j))
  input <- Matrix::sparseMatrix(i = c(net$ties[, 1], net$ties[, 2]), j = c(net$ties[, 2], net$ties[, 1]),
                                x = 1, dims = c(n, n))
  # Held-out pairs are unobserved: NA entries of the sparse matrix.
  input <- input + Matrix::sparseMatrix(i = c(unobserved[, 1], unobserved[, 2]),
                                        j = c(unobserved[, 2], unobserved[, 1]),
                                        x = NA_real_, dims = c(n, n))
}
gc()
start <- proc.time()[["elapsed"]]
fit <- switch(method,
  dense = lsm(input, 2),
  sampled = lsm(input, 2, likelihood = "sampled", cores = cores),
  standin = {
    Sys.sleep(0.2)
    list(Z = net$Z + matrix(rnorm(n * 2, sd = 0.1), n), alpha = net$alpha + rnorm(n, sd = 0.1),
         iterations = 0L, objective = NA_real_)
  })
time <- proc.time()[["elapsed"]] - start
Z <- unname(as.matrix(fit$Z))
alpha <- unname(fit$alpha)
record <- list(method = method, n = n, seed = seed, cores = cores, time = time,
               iterations = fit$iterations, objective = tail(fit$objective, 1),
               converged = fit[["converged", exact = TRUE]], stopped = fit[["stopped", exact = TRUE]],
               loglik = fit[["loglik", exact = TRUE]],
               auc = heldout_auc(Z, alpha, held), truth_auc = net$truth_auc,
               procrustes = procrustes_error(Z, net$Z), Z = Z, alpha = alpha,
               cpu = sub(".*: *", "", grep("Model name", system("lscpu", intern = TRUE), value = TRUE)))
saveRDS(record, out)
cat(sprintf("%s n = %d: %.1f s, %s iterations, AUC %.4f (truth %.4f), Procrustes %.4f\n",
            method, n, time, format(record$iterations), record$auc, record$truth_auc, record$procrustes))
