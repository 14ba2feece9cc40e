# The experiment behind lsm()'s default step sizes: step_size_z = c_z / ||Z0||^2
# (floored at the noise level) and step_size_alpha = c_alpha / (2n). For each
# pair of constants it fits
# networks drawn from the model and the karate club from the spectral start
# and reports the iterations needed to reach the tolerance, the halvings and
# the final objective. Run with the package installed:
#   Rscript tools/step_sizes.R [tol] [niter]
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
tol <- if (length(args) > 0) as.numeric(args[1]) else 1e-6
niter <- if (length(args) > 1) as.integer(args[2]) else 1000L

draw <- function(n, k, mean_alpha, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, mean_alpha, 0.5)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  upper <- upper.tri(P)
  A <- matrix(0, n, n)
  A[upper] <- rbinom(sum(upper), 1, P[upper])
  A + t(A)
}

networks <- list(
  "model n=200 k=2 dense" = draw(200, 2, -0.5, 1),
  "model n=500 k=2 dense" = draw(500, 2, -0.5, 2),
  "model n=500 k=2 sparse" = draw(500, 2, -2.5, 3),
  "model n=500 k=3 sparse" = draw(500, 3, -2.5, 4),
  "karate k=2" = karate
)
for (n in c(30, 60, 100)) for (mean_alpha in c(-0.5, -2)) {
  networks[[sprintf("model n=%d k=2 %s", n, if (mean_alpha < -1) "sparse" else "dense")]] <-
    draw(n, 2, mean_alpha, n)
}
constants <- c(0.5, 1, 2, 4)

grid <- expand.grid(c_z = constants, c_alpha = constants, network = names(networks),
                    stringsAsFactors = FALSE)
starts <- lapply(names(networks), function(name) {
  lsm_init(networks[[name]], if (grepl("k=3", name)) 3 else 2)
})
names(starts) <- names(networks)
# The squared spectral norm of the start, floored as lsm() floors it.
z_scale <- function(A, Z) {
  noise <- tessora:::noise_level(nrow(A), tessora:::edge_density(A))
  max(norm(Z, "2")^2, noise, 1)
}
cat("Scale of the start (||Z0||^2 floored at the noise level):\n")
print(sapply(names(networks), function(name) z_scale(networks[[name]], starts[[name]]$Z)))
run <- function(i) {
  g <- grid[i, ]
  A <- networks[[g$network]]
  start <- starts[[g$network]]
  time <- system.time(fit <- lsm(
    A, ncol(start$Z), Z = start$Z, alpha = start$alpha, niter = niter, tol = tol,
    step_size_z = g$c_z / z_scale(A, start$Z),
    step_size_alpha = g$c_alpha / (2 * nrow(A)), progress = FALSE
  ))[["elapsed"]]
  data.frame(g, iterations = fit$iterations, converged = fit$converged,
             halvings = fit$shortened, objective = round(as.numeric(logLik(fit)), 2),
             seconds = round(time, 2))
}
rows <- parallel::mclapply(seq_len(nrow(grid)), run, mc.cores = 6)
result <- do.call(rbind, rows)
print(result, row.names = FALSE)

cat("\nBy constants, over all networks:\n")
summary_of <- function(part) {
  data.frame(c_z = part$c_z[1], c_alpha = part$c_alpha[1],
             median_iterations = median(part$iterations),
             converged = sum(part$converged), fits_halving = sum(part$halvings > 0),
             halvings = sum(part$halvings))
}
by_constants <- split(result, list(result$c_z, result$c_alpha))
print(do.call(rbind, lapply(by_constants, summary_of)), row.names = FALSE)
