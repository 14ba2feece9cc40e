# Scores and runs of the benchmark of fits on networks of bench/generate.R.
# Source from the package's root, after bench/generate.R.

# The root mean square distance per node between fitted positions Z and
# the true ones, both centred, after the orthogonal rotation of Z that
# brings it closest to the truth (as lsm_align() rotates).
procrustes_error <- function(Z, truth) {
  Z <- sweep(Z, 2, colMeans(Z))
  truth <- sweep(truth, 2, colMeans(truth))
  s <- svd(crossprod(Z, truth))
  aligned <- Z %*% (s$u %*% t(s$v))
  sqrt(sum((aligned - truth)^2) / nrow(Z))
}

# The held-out AUC of positions Z and degrees alpha on the held-out pairs.
heldout_auc <- function(Z, alpha, heldout) {
  i <- heldout$i
  j <- heldout$j
  auc(alpha[i] + alpha[j] + rowSums(Z[i, , drop = FALSE] * Z[j, , drop = FALSE]), heldout$y)
}

# Fits network size n by `method` ("dense", "sampled" or "standin") in a
# fresh Rscript under /usr/bin/time -v, and returns the child's record
# (bench/fit.R writes it to `out`, with fit_hwm_gb, the main process's
# peak resident size during the fit) with two peaks added, in GB: peak_gb,
# the largest resident size of any one process over the child's life (what
# time -v reports, the input's making included), and tree_gb, the largest
# sum of the proportional set sizes of the child and its forked workers
# during the fit, sampled every 0.2 s (pages the workers share are split
# between them, not counted once per worker).
run_fit <- function(method, n, seed = 1, cores = 1, out = NULL, lib = Sys.getenv("R_LIBS")) {
  out <- out %||% file.path(bench_cache(), sprintf("%s-%d.rds", method, n))
  unlink(out)
  log <- sub("\\.rds$", ".time", out)
  pidfile <- sub("\\.rds$", ".pid", out)
  command <- sprintf(paste("R_LIBS=%s OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1",
                           "/usr/bin/time -v Rscript bench/fit.R %s %d %d %d %s > %s 2> %s &",
                           "echo $! > %s; wait"),
                     lib, method, as.integer(n), as.integer(seed), as.integer(cores), out,
                     sub("\\.rds$", ".log", out), log, pidfile)
  stopifnot(length(command) == 1)
  system2("sh", c("-c", shQuote(command)), wait = FALSE)
  waited <- 0
  while (!file.exists(pidfile) || length(readLines(pidfile, warn = FALSE)) == 0) {
    if (waited > 60) stop("the ", method, " fit of n = ", n, " did not start")
    Sys.sleep(0.05)
    waited <- waited + 0.05
  }
  pid <- as.integer(readLines(pidfile))
  tree <- 0
  fitting <- paste0(out, ".fitting")
  while (dir.exists(file.path("/proc", pid))) {
    if (file.exists(fitting)) tree <- max(tree, tree_pss(pid))
    Sys.sleep(0.2)
  }
  unlink(pidfile)
  if (!file.exists(out)) stop("the ", method, " fit of n = ", n, " failed: see ", log)
  record <- readRDS(out)
  record$peak_gb <- time_peak(log)
  record$tree_gb <- tree
  saveRDS(record, out)
  record
}

# The sum of the proportional set sizes (GB) of process pid's descendants.
tree_pss <- function(pid) {
  ps <- read.table(text = system("ps -e -o pid=,ppid=", intern = TRUE))
  tree <- pid
  repeat {
    more <- setdiff(ps[[1]][ps[[2]] %in% tree], tree)
    if (length(more) == 0) break
    tree <- c(tree, more)
  }
  kb <- vapply(tree, function(p) {
    lines <- tryCatch(suppressWarnings(readLines(file.path("/proc", p, "smaps_rollup"), warn = FALSE)),
                      error = function(e) character(0))
    line <- grep("^Pss:", lines, value = TRUE)
    if (length(line)) as.numeric(gsub("[^0-9]", "", line)) else 0
  }, numeric(1))
  sum(kb) * 1024 / 1e9
}

# The peak resident size (GB) that /usr/bin/time -v reported in `log`.
time_peak <- function(log) {
  line <- grep("Maximum resident set size", readLines(log), value = TRUE)
  as.numeric(sub(".*: *", "", line)) * 1024 / 1e9
}

`%||%` <- function(x, y) if (is.null(x)) y else x
