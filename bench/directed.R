# Times a directed fit of n nodes against an undirected fit of 2n nodes,
# and compares their peak memory: both hand the routine a 2n x 2n matrix,
# and the directed one also takes the share of its two hidden n x n blocks
# out of the routine's value and gradient, from one evaluation of the
# routine on each block.
#
# Usage, after installing the package:
#   Rscript bench/directed.R [n]        # default n = 1000
#
# Per evaluation: the oracle's evaluate() at the start, the two kinds in
# turn, 15 times, and the median of each; the routine's call (one
# iteration) and the blocks' share (held_share()) alone. Per iteration:
# the fit's time beyond its start, (t(40) - t(10)) / (iterations(40) - 10)
# for lsm(k = 2, penalty = 0.3, niter, tol = 0, nstart = 1); a fit that
# stops early, where no step gains beyond rounding, runs fewer than 40
# (shown), and the figure is then rougher than the evaluations'. Peak
# memory: each fit of 40 iterations in a process of its own, its peak
# resident size (VmHWM) with the network's matrix made.
# Both networks are drawn from the model with k = 2 at a density of about
# 0.1.

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 1000L
child <- length(args) > 1
suppressPackageStartupMessages(library(tessora))

draw <- function(n1, directed, seed) {
  set.seed(seed)
  if (directed) {
    U <- matrix(rnorm(n1 * 2), n1)
    V <- matrix(rnorm(n1 * 2), n1)
    A <- matrix(rbinom(n1^2, 1, plogis(-2.5 + tcrossprod(U, V))), n1)
    diag(A) <- 0
    return(A)
  }
  Z <- matrix(rnorm(n1 * 2), n1)
  P <- plogis(-2.5 + tcrossprod(Z))
  A <- matrix(0, n1, n1)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, P[up])
  A + t(A)
}
network_of <- function(kind) {
  if (kind == "directed") draw(n, TRUE, 1) else draw(2 * n, FALSE, 2)
}
peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmHWM", status, value = TRUE))) / 1024
}

# A child process: one fit, and its peak memory.
if (child) {
  A <- network_of(args[2])
  gc()
  fit <- suppressMessages(suppressWarnings(lsm(A, 2, penalty = 0.3, directed = args[2] == "directed", niter = 40, tol = 0,
                                               nstart = 1)))
  cat(peak_mb(), "\n")
  quit(save = "no")
}

ns <- asNamespace("tessora")
kinds <- c("directed", "undirected")
labels <- c(sprintf("directed, n = %d", n), sprintf("undirected, n = %d", 2 * n))
oracles <- lapply(kinds, function(kind) {
  oracle <- ns$dense_oracle(ns$as_network(network_of(kind), kind),
                            ns$objective_terms("unobserved", 0.3, 0.1))
  list(oracle = oracle, start = oracle$start(2))
})
steps <- c(z = 1e-4, alpha = 1e-4)
seconds <- function(f) system.time(f())[["elapsed"]]
times <- matrix(NA, 15, 2)
for (r in seq_len(nrow(times))) {
  for (o in 1:2) {
    x <- oracles[[o]]
    times[r, o] <- seconds(function() x$oracle$evaluate(x$start$Z, x$start$alpha, steps))
  }
}
parts <- lapply(oracles, function(x) {
  problem <- x$oracle$problem
  Z <- x$start$Z
  alpha <- x$start$alpha
  routine <- stats::median(replicate(10, seconds(function() {
    ns$lsm_pgd(problem$A, Z, alpha, 1e-4, 1e-4, 1L)
  })))
  blocks <- if (length(problem$blocks) > 0) stats::median(replicate(10, seconds(function() {
    ns$held_share(problem, Z, alpha, ns$lsm_pgd, ns$unobserved_fit(problem, Z, alpha))
  }))) else NA
  c(routine = routine, blocks = blocks)
})
rm(oracles)
invisible(gc())

per_iteration <- sapply(kinds, function(kind) {
  A <- network_of(kind)
  fits <- lapply(c(10, 40), function(m) {
    time <- seconds(function() {
      fit <<- suppressMessages(suppressWarnings(lsm(A, 2, penalty = 0.3, directed = kind == "directed", niter = m, tol = 0,
                                                    nstart = 1)))
    })
    c(time, fit$iterations)
  })
  c(seconds = (fits[[2]][1] - fits[[1]][1]) / (fits[[2]][2] - fits[[1]][2]),
    iterations = fits[[2]][2])
})
peak <- sapply(kinds, function(kind) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/directed.R", n, kind), stdout = TRUE)
  as.numeric(out[length(out)])
})

cat("CPU:", sub("Model name:\\s*", "", grep("Model name", system("lscpu", intern = TRUE),
                                             value = TRUE)), "\n")
table <- data.frame(
  network = labels, evaluate_ms = 1000 * apply(times, 2, stats::median),
  routine_ms = 1000 * sapply(parts, `[[`, "routine"),
  blocks_ms = 1000 * sapply(parts, `[[`, "blocks"),
  ms_per_iteration = 1000 * per_iteration["seconds", ],
  iterations = per_iteration["iterations", ], peak_mb = peak)
print(table, digits = 3, row.names = FALSE)
cat(sprintf("directed / undirected: evaluate %.2f, per iteration %.2f, peak memory %.2f\n",
            table$evaluate_ms[1] / table$evaluate_ms[2],
            table$ms_per_iteration[1] / table$ms_per_iteration[2],
            table$peak_mb[1] / table$peak_mb[2]))
