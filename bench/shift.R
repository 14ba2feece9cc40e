# Times one iteration of the fitting routine on a sparse symmetric 0/1
# network and on the same network plus a common s = 1/n, as a penalty hands
# it over (entries s and 1 + s off the diagonal), in the same run, and the
# vector floors of one exp and one log per unordered pair against one exp
# and both logs, which a network not 0/1 needs.
#
# Usage, after installing the package (bench/shift.sh does both):
#   Rscript bench/shift.R [n ...]        # default n = 1000 3000 6000
#
# Per-iteration time: a call with niter = m minus one with niter = 0,
# divided by m. Each round runs every contender once, in turn, so that a
# change in the machine's load falls on all of them alike; the table gives
# the median over the rounds, and the ratios are the medians of each
# round's own ratio. A floor's time is that of m of its sweeps over the
# pairs, divided by m, so that it is timed over about as long.

args <- commandArgs(trailingOnly = TRUE)
sizes <- if (length(args) > 0) as.integer(args) else c(1000L, 3000L, 6000L)
stopifnot(!anyNA(sizes), all(sizes >= 2))
k <- 3L
rounds <- 7L

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- if (length(script) == 1) dirname(normalizePath(script)) else "bench"
source(file.path(here, "setup.R"))

elapsed <- function(f) system.time(f())[["elapsed"]]

cpu <- tryCatch(sub("^.*: *", "", grep("^Model name", system("lscpu", intern = TRUE),
                                       value = TRUE)[1]), error = function(e) "unknown")
cat(sprintf("machine: %s, R %s; vector kernels: %s\n", cpu, getRversion(), vector_kernel()))
cat(sprintf("network: sparse symmetric 0/1, k = %d, and the same plus s = 1/n;", k),
    sprintf("medians of %d rounds, seconds per iteration\n\n", rounds))

rows <- list()
for (n in sizes) {
  net <- network(n)
  shifted <- net$A + 1 / n
  step <- 0.1 / n
  m <- max(5L, as.integer(ceiling(1e8 / n^2)))
  per_iteration <- function(A) {
    (elapsed(function() lsm_pgd(A, net$Z, net$alpha, step, step, m)) -
       elapsed(function() lsm_pgd(A, net$Z, net$alpha, step, step, 0L))) / m
  }
  theta <- outer(net$alpha, net$alpha, "+") + tcrossprod(net$Z)
  P <- 1 / (exp(-theta) + 1)
  times <- matrix(NA_real_, rounds, 4,
                  dimnames = list(NULL, c("binary", "shifted", "floor_one", "floor_both")))
  for (round in seq_len(rounds)) {
    times[round, "binary"] <- per_iteration(net$A)
    times[round, "shifted"] <- per_iteration(shifted)
    times[round, "floor_one"] <-
      elapsed(function() for (i in seq_len(m)) floor_vector(net$A, theta, P, FALSE)) / m
    times[round, "floor_both"] <-
      elapsed(function() for (i in seq_len(m)) floor_vector(net$A, theta, P, TRUE)) / m
  }
  rm(theta, P)
  row <- data.frame(
    n = n, iterations = m, binary = median(times[, "binary"]),
    shifted = median(times[, "shifted"]),
    ratio = median(times[, "shifted"] / times[, "binary"]),
    ratio_low = min(times[, "shifted"] / times[, "binary"]),
    ratio_high = max(times[, "shifted"] / times[, "binary"]),
    floor_one = median(times[, "floor_one"]), floor_both = median(times[, "floor_both"]),
    floor_ratio = median(times[, "floor_both"] / times[, "floor_one"]))
  rows[[length(rows) + 1]] <- row
  cat(sprintf(paste("n = %d: 0/1 %.4f, shifted %.4f, shifted/0-1 %.3f (rounds %.3f to %.3f);",
                    "vector floor, one log %.4f, both logs %.4f, ratio %.3f\n"),
              n, row$binary, row$shifted, row$ratio, row$ratio_low, row$ratio_high,
              row$floor_one, row$floor_both, row$floor_ratio))
}
cat("\n")
print(format(do.call(rbind, rows), digits = 3), row.names = FALSE)
