# Times gof() on a network drawn from the model, against simulate() drawing
# the same networks as dense matrices in the same run, and splits gof()'s time
# into the draws and the counting of triangles and distances by each counter.
#   R_LIBS=build/dev Rscript bench/gof.R [n] [nsim]     (default 1000 100)
library(tessora)
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) > 0) args[1] else 1000L
nsim <- if (length(args) > 1) args[2] else 100L

set.seed(1)
Z <- matrix(rnorm(2 * n), n, 2)
alpha <- rep(-1.8, n)
P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
A <- matrix(0, n, n)
A[upper.tri(A)] <- runif(n * (n - 1) / 2) < P[upper.tri(P)]
A <- A + t(A)
rm(P)
fit <- lsm(A, k = 2, niter = 200, progress = FALSE)
rm(A)
cat(sprintf("n = %d, %d ties (density %.3f), nsim = %d\n", n, nrow(fit$ties),
            fit$density, nsim))

seconds <- function(expr) unname(system.time(expr)[["elapsed"]])
t_simulate <- seconds(networks <- simulate(fit, nsim = nsim, seed = 1))
rm(networks)
t_gof <- seconds(check <- gof(fit, nsim = nsim, seed = 1))
none <- fit$unobserved
set.seed(1)
t_draw <- seconds(draws <- lapply(seq_len(nsim), function(s)
  tessora:::draw_network(fit$alpha, fit$Z, none)))
count <- function(counter) {
  seconds(for (ties in draws) tessora:::network_statistics(ties, n, counter))
}
t_igraph <- if (requireNamespace("igraph", quietly = TRUE)) count("igraph") else NA
t_matrix <- count("Matrix")

cat(sprintf("simulate(), dense draws (reference): %7.2f s\n", t_simulate))
cat(sprintf("gof():                               %7.2f s  (%.2f x simulate)\n",
            t_gof, t_gof / t_simulate))
cat(sprintf("  its draws alone:                   %7.2f s  (%.2f x simulate)\n",
            t_draw, t_draw / t_simulate))
cat(sprintf("  counting with igraph:              %7.2f s  (%.2f x simulate)\n",
            t_igraph, t_igraph / t_simulate))
cat(sprintf("  counting with Matrix:              %7.2f s  (%.2f x simulate)\n",
            t_matrix, t_matrix / t_simulate))
cat(sprintf("peak memory of the session: %.0f MB\n", sum(gc()[, 6])))
