# Times lsm() against one call of the fitting routine over the same
# iterations from the same start, times lsm_init() in iterations of the
# routine, and reports the peak memory lsm() adds beyond its input, on
# sparse symmetric 0/1 networks drawn from the model with k = 3.
#
# Usage, after installing the package (bench/lsm.sh does both):
#   Rscript bench/lsm.R [n ...]        # default n = 3000 6000 10000
#
# Routine and lsm(): m iterations from the same Z and alpha with both step
# sizes 0.1 / n, lsm() with tol = 0 (and self = "non_tie" where lsm() has
# that argument, so that both climb the same objective). m is chosen from a
# short first timing so that each run takes about 60 s, and at least 20.
# The histories are identical when fit$routine_objective and the routine's obj agree bit
# for bit.
#
# lsm_init(): its time from the dense matrix and from a dgCMatrix, divided by
# the routine's time per iteration: (time of m iterations - time of 0) / m;
# and the same for the estimate alone, from the dense matrix without the
# checks and conversions of lsm_init()'s argument. The fastest of two runs
# from the dense matrix, one from the dgCMatrix.
#
# Peak memory added: in a fresh R process per n and input, in which malloc
# hands every large block straight back to the system when it is freed
# (MALLOC_MMAP_THRESHOLD_), the peak resident size (VmHWM, reset by writing 5
# to /proc/self/clear_refs) during lsm(A, 3, niter = 2, tol = 0) with its own
# start, less the resident size before it, in units of n^2 doubles
# (8 n^2 bytes). Linux only. With --memory alone, it also reports what is
# left of the fit's temporaries once lsm() has returned: the resident size
# then, and after a gc(), and how far MemAvailable of /proc/meminfo fell
# (which other processes move too). At n = 20,000 (3.2 GB per n x n matrix) the
# dense input and a fit together need about 13 GB.

args <- commandArgs(trailingOnly = TRUE)
memory_only <- length(args) > 0 && args[1] == "--memory"
if (memory_only) args <- args[-1]
sizes <- if (length(args) > 0 && !memory_only) as.integer(args) else c(3000L, 6000L, 10000L)
stopifnot(!anyNA(sizes), all(sizes >= 2))
k <- 3L
suppressPackageStartupMessages(library(tessora))
lsm_pgd <- tessora:::lsm_pgd
spectral_start <- tessora:::spectral_start

# The ties of a network drawn from the model (density about 4%), as the
# pairs i < j, drawn a block of columns at a time so that no n x n
# temporary is made; and a start away from the truth.
network <- function(n, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k, sd = 0.5), n, k)
  alpha <- rnorm(n, -1.8, 0.4)
  ties <- list()
  for (first in seq(1L, n, by = 500L)) {
    cols <- first:min(n, first + 499L)
    theta <- outer(alpha, alpha[cols], "+") + Z %*% t(Z[cols, , drop = FALSE])
    drawn <- which(matrix(runif(length(theta)), n) < 1 / (exp(-theta) + 1) &
                   row(theta) < col(theta) + first - 1L, arr.ind = TRUE)
    drawn[, 2] <- drawn[, 2] + first - 1L
    ties[[length(ties) + 1]] <- drawn
  }
  ties <- do.call(rbind, ties)
  list(ties = ties, n = n, Z = matrix(rnorm(n * k, sd = 0.2), n, k), alpha = rep(-1.5, n))
}

dense <- function(net) {
  A <- matrix(0, net$n, net$n)
  A[net$ties] <- 1
  A[net$ties[, 2:1]] <- 1
  A
}

sparse <- function(net) {
  Matrix::sparseMatrix(i = c(net$ties[, 1], net$ties[, 2]), j = c(net$ties[, 2], net$ties[, 1]),
                       x = 1, dims = c(net$n, net$n))
}

# The arguments of lsm() for m iterations from the given start.
lsm_args <- function(A, net, m, step) {
  args <- list(A, Z = net$Z, alpha = net$alpha, niter = m, tol = 0,
               step_size_z = step, step_size_alpha = step, progress = FALSE)
  if ("self" %in% names(formals(lsm))) args$self <- "non_tie"
  args
}

elapsed <- function(expr) system.time(expr)[["elapsed"]]

status_kib <- function(field, file = "/proc/self/status") {
  line <- grep(paste0("^", field, ":"), readLines(file), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line))
}

meminfo_kib <- function(field) status_kib(field, "/proc/meminfo")

if (memory_only) {
  n <- as.integer(args[1])
  net <- network(n)
  A <- if (args[2] == "sparse") sparse(net) else dense(net)
  rm(net)
  invisible(lsm(A[1:50, 1:50], k, niter = 2, progress = FALSE))
  # The start of a network of more than 300 nodes loads Matrix and
  # RSpectra, about 90 MB whatever n is: loaded before, they are not counted.
  invisible(lapply(c("Matrix", "RSpectra"), loadNamespace))
  gc()
  writeLines("5", "/proc/self/clear_refs")
  before <- status_kib("VmRSS")
  available <- meminfo_kib("MemAvailable")
  fit <- lsm(A, k, niter = 2, tol = 0, progress = FALSE)
  peak <- status_kib("VmHWM")
  kept <- status_kib("VmRSS")
  taken <- available - meminfo_kib("MemAvailable")
  gc()
  squares <- function(kib) kib * 1024 / (8 * n^2)
  cat(sprintf(paste("after lsm() returns, with the fit held: resident %.2f n^2 doubles above",
                    "before it (%.2f after a gc()); MemAvailable %.2f n^2 doubles (%.2f GB)",
                    "below before it\n"),
              squares(kept - before), squares(status_kib("VmRSS") - before), squares(taken),
              taken * 1024 / 1e9))
  cat(squares(peak - before), "\n")
  quit(save = "no")
}

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- if (length(script) == 1) dirname(normalizePath(script)) else "bench"

# Peak memory of lsm() beyond its input, in a fresh process.
memory_added <- function(n, input) {
  if (!file.exists("/proc/self/clear_refs")) return(NA_real_)
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(file.path(here, "lsm.R")), "--memory", n, input),
                 stdout = TRUE, env = "MALLOC_MMAP_THRESHOLD_=131072")
  as.numeric(out[length(out)])
}

cat(sprintf("machine: %s, R %s\n",
            tryCatch(sub("^.*: *", "", grep("^Model name", system("lscpu", intern = TRUE),
                                            value = TRUE)[1]), error = function(e) "unknown"),
            getRversion()))
cat(sprintf("network: sparse symmetric 0/1 drawn from the model, k = %d\n\n", k))

rows <- list()
for (n in sizes) {
  net <- network(n)
  A <- dense(net)
  step <- 0.1 / n
  routine <- function(m) lsm_pgd(A, net$Z, net$alpha, step, step, m)

  # The first call of a session may pay for setting memory up; it is left out.
  invisible(routine(0L))
  t_zero <- min(elapsed(routine(0L)), elapsed(routine(0L)))
  first_guess <- (elapsed(routine(10L)) - t_zero) / 10
  m <- max(20L, as.integer(ceiling(60 / max(first_guess, 1e-6 * n^2 / 1000))))

  # Only the histories are kept, so that no Phat is held beside the next run.
  t_routine <- elapsed(obj <- routine(m)$obj)
  t_zero <- min(t_zero, elapsed(routine(0L)))
  t_lsm <- elapsed(fit_obj <- do.call(lsm, lsm_args(A, net, m, step))$routine_objective)
  identical_history <- identical(fit_obj, obj)
  per_iteration <- (t_routine - t_zero) / m

  t_init <- min(elapsed(lsm_init(A, k)), elapsed(lsm_init(A, k)))
  t_start <- min(elapsed(spectral_start(A, k)), elapsed(spectral_start(A, k)))
  S <- sparse(net)
  t_init_sparse <- elapsed(lsm_init(S, k))
  rm(A, S)
  invisible(gc())

  mem_dense <- memory_added(n, "dense")
  mem_sparse <- memory_added(n, "sparse")

  rows[[length(rows) + 1]] <- data.frame(
    n = n, density = 2 * nrow(net$ties) / (n * (n - 1)), m = m,
    routine = t_routine, lsm = t_lsm, ratio = t_lsm / t_routine,
    identical = identical_history, iteration = per_iteration,
    init_iterations = t_init / per_iteration,
    start_iterations = t_start / per_iteration,
    init_sparse_iterations = t_init_sparse / per_iteration,
    memory_dense = mem_dense, memory_sparse = mem_sparse)
  cat(sprintf(paste("n = %d (density %.3f), %d iterations: routine %.1f s, lsm() %.1f s,",
                    "lsm() / routine %.3f, histories %s; one iteration %.3f s;",
                    "lsm_init %.2f s = %.1f iterations (from a dgCMatrix %.2f s = %.1f;",
                    "the estimate alone, without the checks of A, %.2f s = %.1f);",
                    "peak memory of lsm() beyond its input %.2f n^2 doubles",
                    "(dgCMatrix input %.2f)\n"),
              n, rows[[length(rows)]]$density, m, t_routine, t_lsm, t_lsm / t_routine,
              if (identical_history) "identical" else "differ", per_iteration,
              t_init, t_init / per_iteration, t_init_sparse, t_init_sparse / per_iteration,
              t_start, t_start / per_iteration,
              mem_dense, mem_sparse))
}

cat("\n")
print(format(do.call(rbind, rows), digits = 3), row.names = FALSE)
