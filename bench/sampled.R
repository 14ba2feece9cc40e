# The sampled fit against its targets, on networks drawn from the model by
# bench/generate.R (k = 2, mean degree about 20, 5% of the ties and 20
# non-tie pairs per held-out tie held out), from 3000 to 10^6 nodes.
#
# Usage, from the package's root after sh tools/install.sh NAME:
#   R_LIBS=build/NAME/lib Rscript bench/sampled.R [options] [n ...]
#     n ...           sizes (default 3000 8000 1e4 1e5 1e6)
#     --cores=C       cores of the sampled fit (default: lsm()'s own choice)
#     --refit-dense   refit the dense references rather than read them
#     --standin       fit the truth with noise in place of the sampled fit,
#                     to test this script
#
# Each fit runs in a fresh Rscript under /usr/bin/time -v (bench/fit.R),
# one process per n, so that its peak memory is its own: "peak" is the
# larger of the main process's peak resident size during the lsm() call
# and the sampled sum of the proportional set sizes of its processes then
# (forked workers included); "input" is the resident size before the call
# (R, the package, the dgCMatrix input and the held-out pairs). Its time is that of the
# lsm() call, the start included. The dense references, lsm(A, 2) on the
# dense matrix with the held-out pairs NA, are read from
# build/bench-data/dense-<n>.rds when there (written by an earlier run or
# by --refit-dense) and fitted only for n <= 8000.
#
# Targets: held-out AUC >= 0.975 of the truth's at 1e4, 1e5, 1e6; at 3000
# and 8000, AUC within 0.002 of the dense fit's, Procrustes error at most
# the dense fit's + 0.02 and dense time / sampled time >= 10; time <= 60 s
# and peak <= 1 GB at 1e5, <= 600 s and <= 8 GB at 1e6.

source("bench/generate.R")
source("bench/score.R")
args <- commandArgs(trailingOnly = TRUE)
option <- function(name) any(args == name)
cores <- as.integer(sub("--cores=", "", grep("^--cores=", args, value = TRUE)))
if (length(cores) == 0) cores <- 0L
sizes <- as.numeric(grep("^--", args, value = TRUE, invert = TRUE))
if (length(sizes) == 0) sizes <- c(3000, 8000, 1e4, 1e5, 1e6)
method <- if (option("--standin")) "standin" else "sampled"
lib <- Sys.getenv("R_LIBS")

cpu <- sub(".*: *", "", grep("Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("CPU: %s; %s fit on %s; dense references on 1 core\n\n", cpu, method,
            if (cores > 0) paste(cores, "cores") else "lsm()'s default cores"))

dense_reference <- function(n) {
  file <- file.path(bench_cache(), sprintf("dense-%d.rds", n))
  if (option("--refit-dense") && n <= 8000) return(run_fit("dense", n, lib = lib))
  if (!file.exists(file)) return(NULL)
  record <- readRDS(file)
  # The peak of /usr/bin/time -v, should the run that wrote the record
  # have stopped before adding it.
  record$peak_gb <- record$peak_gb %||% time_peak(sub("\\.rds$", ".time", file))
  record
}

rows <- list()
for (n in sizes) {
  net <- bench_network(n)
  rm(net)
  gc()
  fit <- run_fit(method, n, cores = cores, lib = lib)
  dense <- dense_reference(n)
  peak <- max(fit$fit_hwm_gb, fit$tree_gb)
  ratio <- fit$auc / fit$truth_auc
  checks <- c(logical(0),
    auc = if (n >= 1e4) ratio >= 0.975,
    dense_auc = if (!is.null(dense) && n %in% c(3000, 8000)) abs(fit$auc - dense$auc) <= 0.002,
    procrustes = if (!is.null(dense) && n %in% c(3000, 8000)) fit$procrustes <= dense$procrustes + 0.02,
    speedup = if (!is.null(dense) && n %in% c(3000, 8000)) dense$time / fit$time >= 10,
    time = if (n == 1e5) fit$time <= 60 else if (n == 1e6) fit$time <= 600,
    memory = if (n == 1e5) peak <= 1 else if (n == 1e6) peak <= 8)
  failed <- names(checks)[!checks]
  verdict <- if (length(checks) == 0) "-" else if (length(failed)) paste("FAIL:", paste(failed, collapse = ",")) else "PASS"
  rows[[length(rows) + 1]] <- data.frame(
    n = format(n, scientific = FALSE, big.mark = ","),
    time_s = round(fit$time, 1), iter = fit$iterations %||% NA, peak_GB = round(peak, 2),
    input_GB = round(fit$rss_before_gb, 2),
    auc = round(fit$auc, 4), truth_auc = round(fit$truth_auc, 4), auc_ratio = round(ratio, 4),
    procrustes = round(fit$procrustes, 4),
    d_auc = if (is.null(dense)) NA else round(fit$auc - dense$auc, 4),
    d_procrustes = if (is.null(dense)) NA else round(fit$procrustes - dense$procrustes, 4),
    dense_time_ratio = if (is.null(dense)) NA else round(dense$time / fit$time, 1),
    verdict = verdict, check.names = FALSE)
  cat(sprintf("n = %s done: %.1f s\n", rows[[length(rows)]]$n, fit$time))
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE)

dense <- Filter(Negate(is.null), lapply(sizes[sizes <= 8000], dense_reference))
if (length(dense)) {
  cat("\nDense references (lsm(A, 2), 1 core):\n")
  print(do.call(rbind, lapply(dense, function(d) data.frame(
    n = d$n, time_s = round(d$time, 1), iter = d$iterations, peak_GB = round(d$peak_gb, 2),
    auc = round(d$auc, 4), truth_auc = round(d$truth_auc, 4), procrustes = round(d$procrustes, 4),
    objective = d$objective))), row.names = FALSE)
}
