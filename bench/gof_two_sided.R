# Times simulate() and gof() of a directed fit of n nodes and of a two-mode
# fit of n x n/2 nodes, and splits gof()'s time into its draws and its
# statistics (by each counter for the directed distances). The networks
# are drawn from the model with k = 2 at a density of about 0.1.
#   Rscript bench/gof_two_sided.R [n] [nsim]     (default 1000 20)
suppressPackageStartupMessages(library(tessora))
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) > 0) args[1] else 1000L
nsim <- if (length(args) > 1) args[2] else 20L

seconds <- function(expr) unname(system.time(expr)[["elapsed"]])
for (sizes in list(c(n, n), c(n, n %/% 2))) {
  set.seed(1)
  U <- matrix(rnorm(sizes[1] * 2), sizes[1])
  V <- matrix(rnorm(sizes[2] * 2), sizes[2])
  A <- matrix(rbinom(prod(sizes), 1, plogis(-2.5 + tcrossprod(U, V))), sizes[1])
  if (sizes[1] == sizes[2]) diag(A) <- 0
  fit <- suppressMessages(lsm(A, k = 2, niter = 100, nstart = 1, progress = FALSE))
  rm(A)
  kind <- fit$network_kind
  t_simulate <- seconds(networks <- simulate(fit, nsim = nsim, seed = 1))
  rm(networks)
  t_gof <- seconds(gof(fit, nsim = nsim, seed = 1, progress = FALSE))
  set.seed(1)
  t_draw <- seconds(draws <- lapply(seq_len(nsim), function(s)
    tessora:::draw_two_sided(fit, fit$unobserved)))
  cat(sprintf("%s, %d x %d nodes, %d ties, nsim = %d\n", kind, sizes[1], sizes[2],
              nrow(fit$ties), nsim))
  cat(sprintf("  simulate(), dense draws:  %7.2f s\n", t_simulate))
  cat(sprintf("  gof():                    %7.2f s\n", t_gof))
  cat(sprintf("    its draws alone:        %7.2f s\n", t_draw))
  if (kind == "directed") {
    for (counter in c("igraph", "Matrix")) {
      if (counter == "igraph" && !requireNamespace("igraph", quietly = TRUE)) next
      t <- seconds(for (ties in draws) {
        tessora:::directed_statistics(ties, sizes[1], integer(0), counter)
      })
      cat(sprintf("    statistics (%-6s):    %7.2f s\n", counter, t))
    }
  } else {
    t <- seconds(for (ties in draws) tessora:::two_mode_statistics(ties, sizes))
    cat(sprintf("    statistics:             %7.2f s\n", t))
  }
}
cat(sprintf("peak memory of the session: %.0f MB\n", sum(gc()[, 6])))
