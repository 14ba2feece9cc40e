# Times a directed fit of n nodes against an undirected fit of 2n nodes:
# both hand the routine a 2n x 2n matrix, and the directed one also sets
# its two hidden n x n blocks at every evaluation and takes their share out
# of the routine's value.
#
# Usage, after installing the package:
#   Rscript bench/directed.R [n]        # default n = 1000
#
# Per evaluation: the median over 10 calls of the oracle's evaluate() at the
# start, and of its parts: one call of the routine (one iteration), and the
# blocks' entries set and their terms summed (block_terms()). Per iteration:
# lsm(k = 2, niter = 30, tol = 0) from its spectral start, its time (start
# included) over its accepted steps. Both networks are drawn from the model
# with k = 2 at a density of about 0.1.

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 1000L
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

median_seconds <- function(f, times = 10) {
  stats::median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}

cases <- list(list(label = sprintf("directed, n = %d", n), A = draw(n, TRUE, 1), kind = "directed"),
              list(label = sprintf("undirected, n = %d", 2 * n), A = draw(2 * n, FALSE, 2),
                   kind = "undirected"))
rows <- list()
for (case in cases) {
  network <- tessora:::as_network(case$A, case$kind)
  terms <- tessora:::objective_terms("unobserved", 0.3, 0.1)
  oracle <- tessora:::dense_oracle(network, terms)
  rm(network)
  start <- oracle$start(2)
  steps <- c(z = 1e-4, alpha = 1e-4)
  problem <- oracle$problem
  evaluate <- median_seconds(function() oracle$evaluate(start$Z, start$alpha, steps))
  routine <- median_seconds(function() {
    tessora:::lsm_pgd(problem$A, start$Z, start$alpha, 1e-4, 1e-4, 1L)
  })
  blocks <- if (length(problem$blocks) > 0) median_seconds(function() {
    tessora:::block_terms(problem, start$Z, start$alpha, set = function(rows, cols, values) {
      tessora:::set_block(problem, rows, cols, values)
    })
  }) else NA
  rm(oracle, problem)
  invisible(gc())
  fit_time <- system.time(fit <- suppressMessages(suppressWarnings(
    lsm(case$A, 2, kind = case$kind, niter = 30, tol = 0, nstart = 1))))[["elapsed"]]
  rows[[length(rows) + 1]] <- data.frame(
    network = case$label, evaluate_ms = 1000 * evaluate, routine_ms = 1000 * routine,
    blocks_ms = 1000 * blocks, fit_s = fit_time, iterations = fit$iterations,
    ms_per_iteration = 1000 * fit_time / fit$iterations)
}
cat("CPU:", sub("Model name:\\s*", "", grep("Model name", system("lscpu", intern = TRUE),
                                             value = TRUE)), "\n")
print(do.call(rbind, rows), digits = 3, row.names = FALSE)
