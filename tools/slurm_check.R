# The same sampled fit here and as jobs of a Slurm cluster must be
# identical: the fit's Z, alpha and objective, bit for bit. Run by
# tools/slurm.sh, which brings the cluster up; by hand, with a cluster up
# and SLURM_CONF set:
#   R_LIBS=build/slurm/lib Rscript tools/slurm_check.R tools/slurm/slurm.tmpl
# Exits with status 1 when the fits differ.
suppressPackageStartupMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
template <- if (length(args)) args[1] else "tools/slurm/slurm.tmpl"

# A network of n nodes drawn from the model in O(ties), never densely, by
# the package's own exact sampler (thinning on a grid of the latent space).
draw_network <- function(n, k, degree, sd_z = 0.7, sd_alpha = 0.5, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k, sd = sd_z), n, k)
  # The mean of alpha that gives about `degree` ties per node:
  # E exp(z_i . z_j) = (1 - sd_z^4)^(-k / 2).
  mean_alpha <- (log(degree / (n * (1 - sd_z^4)^(-k / 2))) - sd_alpha^2) / 2
  alpha <- rnorm(n, mean_alpha, sd_alpha)
  ties <- tessora:::draw_thinned(tessora:::thinning_plan(alpha, Z))
  Matrix::sparseMatrix(c(ties[, 1], ties[, 2]), c(ties[, 2], ties[, 1]), x = 1, dims = c(n, n))
}

# The fit whose results must not depend on where it runs: here on forked
# processes, there on the plan's jobs, in chunks of other sizes.
fit_network <- function(A) {
  fit <- lsm(A, 2, likelihood = "sampled", seed = 1, niter = 10, progress = FALSE)
  list(Z = fit$Z, alpha = fit$alpha, objective = fit$objective)
}

timed <- function(label, code) {
  seconds <- system.time(result <- code)[["elapsed"]]
  cat(sprintf("%-26s %6.1f s\n", label, seconds))
  result
}

A <- timed("network of 20000 nodes", draw_network(20000, 2, 20))
cat(sprintf("%d ties, mean degree %.1f\n", Matrix::nnzero(A) / 2, Matrix::nnzero(A) / nrow(A)))
here <- timed("fit here", fit_network(A))
# Two jobs at a time, each a few chunks. batchtools' default one second
# of waiting after each submission, and future.batchtools' polls of a job
# once a second, would make most of the time.
options(future.wait.interval = 0.1)
future::plan(future.batchtools::batchtools_custom, workers = 2,
             cluster.functions = batchtools::makeClusterFunctionsSlurm(template,
                                                                       scheduler.latency = 0.1))
there <- timed("fit as Slurm jobs", fit_network(A))
future::plan(future::sequential)
same <- vapply(names(here), function(name) identical(here[[name]], there[[name]]), TRUE)
for (name in names(here)) cat(sprintf("%-10s %s\n", name, if (same[[name]]) "identical" else "DIFFERENT"))
if (!all(same)) quit(status = 1)
cat("slurm check: the fits are identical\n")
