# The peak memory lsm_select() adds beyond its input, against lsm()'s, on a
# sparse symmetric 0/1 network drawn from the model (k = 3, density about
# 4%) given as a dense matrix.
#
# Usage, with the package to measure installed in R_LIBS:
#   Rscript bench/select.R [n [folds ...]]     # default n = 3000, folds 2 5 10
#
# Each figure comes from a fresh R process in which malloc hands every
# large block straight back to the system when it is freed
# (MALLOC_MMAP_THRESHOLD_): the peak resident size (VmHWM, reset by writing
# 5 to /proc/self/clear_refs) during the call, less the resident size
# before it. lsm() is lsm(A, 2, niter = 2, tol = 0); lsm_select() is
# lsm_select(A, k = 2, penalty = 1, folds, cores = 1, niter = 2, tol = 0),
# whose fits run one after the other. Linux only. The figures are given in
# MB and in n x n matrices of doubles (8 n^2 bytes), beside what
# lsm_bytes() and select_bytes() estimate where the installed version has
# them.

args <- commandArgs(trailingOnly = TRUE)
k <- 2L

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line))
}

if (length(args) > 0 && args[1] == "--child") {
  n <- as.integer(args[2])
  what <- args[3]
  folds <- as.integer(args[4])
  suppressPackageStartupMessages(library(tessora))
  set.seed(1)
  Z <- matrix(rnorm(n * 3, sd = 0.5), n, 3)
  alpha <- rnorm(n, -1.8, 0.4)
  A <- matrix(0, n, n)
  for (first in seq(1L, n, by = 500L)) {
    cols <- first:min(n, first + 499L)
    theta <- outer(alpha, alpha[cols], "+") + Z %*% t(Z[cols, , drop = FALSE])
    A[, cols] <- matrix(runif(length(theta)), n) < 1 / (exp(-theta) + 1)
  }
  A[lower.tri(A)] <- t(A)[lower.tri(A)]
  diag(A) <- 0
  rm(Z, alpha, theta)
  quiet <- function(expr) suppressWarnings(expr, classes = "tessora_fit_warning")
  # Everything a call loads or compiles is loaded first.
  invisible(quiet(lsm_select(A[1:60, 1:60], k = k, penalty = 1, folds = 2, niter = 2, tol = 0)))
  invisible(gc())
  writeLines("5", "/proc/self/clear_refs")
  before <- status_kib("VmRSS")
  result <- if (what == "lsm") {
    lsm(A, k, niter = 2, tol = 0, progress = FALSE)
  } else {
    quiet(lsm_select(A, k = k, penalty = 1, folds = folds, cores = 1, niter = 2, tol = 0))
  }
  peak <- (status_kib("VmHWM") - before) * 1024
  held <- if (what == "lsm") NA else as.numeric(utils::object.size(result[setdiff(names(result), "fit")]))
  estimate <- tryCatch(if (what == "lsm") tessora:::lsm_bytes(n, k) else
                         tessora:::select_bytes(n, k, folds, cores = 1),
                       error = function(e) NA_real_)
  cat(peak, held, estimate, "\n")
  quit(save = "no")
}

n <- if (length(args) > 0) as.integer(args[1]) else 3000L
folds <- if (length(args) > 1) as.integer(args[-1]) else c(2L, 5L, 10L)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
measure <- function(what, folds = 5L) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(script), "--child", n, what, folds),
                 stdout = TRUE, env = "MALLOC_MMAP_THRESHOLD_=131072")
  suppressWarnings(as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]]))
}

cat(sprintf("machine: %s, R %s, tessora %s from %s\n",
            tryCatch(sub("^.*: *", "", grep("^Model name", system("lscpu", intern = TRUE),
                                            value = TRUE)[1]), error = function(e) "unknown"),
            getRversion(), utils::packageVersion("tessora"),
            dirname(find.package("tessora"))))
square <- 8 * n^2
rows <- list()
for (case in c(list(list(what = "lsm", folds = NA)),
               lapply(folds, function(f) list(what = "lsm_select", folds = f)))) {
  got <- measure(case$what, if (is.na(case$folds)) 5L else case$folds)
  rows[[length(rows) + 1]] <- data.frame(
    call = case$what, n = n, folds = case$folds, peak_mb = got[1] / 1e6,
    peak_squares = got[1] / square, result_mb = got[2] / 1e6, estimate_mb = got[3] / 1e6)
}
print(format(do.call(rbind, rows), digits = 3), row.names = FALSE)
