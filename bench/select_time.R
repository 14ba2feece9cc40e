# The time of lsm_select() over its default grid at n = 400 on one core, on
# networks drawn from the model, with the choice it makes.
#   Rscript bench/select_time.R [networks]     (default 3)
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
networks <- if (length(args)) as.integer(args[1]) else 3L
cpu <- sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat("CPU:", cpu, "\n")
for (s in seq_len(networks)) {
  set.seed(s)
  n <- 400
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, -2.1, 0.5)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- (matrix(runif(n^2), n) < P) + 0
  A[lower.tri(A)] <- t(A)[lower.tri(A)]
  diag(A) <- 0
  time <- system.time(choice <- suppressWarnings(lsm_select(A, k = 1:4, seed = s)))[["elapsed"]]
  cat(sprintf("network %d: %.1f s, chose k = %d%s\n", s, time, choice$k,
              if (is.null(choice$penalty)) "" else paste0(", penalty ", choice$penalty)))
}
