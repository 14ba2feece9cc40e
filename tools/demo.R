# Draws a network from the latent space model, fits it from a random start
# and prints how close the fit comes to the truth.
library(tessora)

set.seed(2026)
n <- 400
k <- 2
Z_true <- matrix(rnorm(n * k), n, k)
Z_true <- sweep(Z_true, 2, colMeans(Z_true))
alpha_true <- rnorm(n, mean = -0.5, sd = 0.5)
P_true <- 1 / (1 + exp(-(outer(alpha_true, alpha_true, "+") + tcrossprod(Z_true))))
upper <- upper.tri(P_true)
A <- matrix(0, n, n)
A[upper] <- rbinom(sum(upper), 1, P_true[upper])
A <- A + t(A)

Z0 <- matrix(rnorm(n * k, sd = 0.1), n, k)
alpha0 <- rep(qlogis(mean(A[upper])) / 2, n)
niter <- 200L
time <- system.time(
  fit <- tessora:::lsm_pgd(A, Z0, alpha0, step_size_z = 1 / n,
                           step_size_alpha = 1 / n, niter = niter)
)[["elapsed"]]

objective_at_truth <- tessora:::lsm_pgd(A, Z_true, alpha_true, 0, 0, 0L)$obj
gram_error <- norm(tcrossprod(fit$Z) - tcrossprod(Z_true), "F") /
  norm(tcrossprod(Z_true), "F")

cat(sprintf("network: %d nodes, %d ties (density %.3f)\n", n, sum(A[upper]), mean(A[upper])))
cat(sprintf("fit: k = %d, %d iterations in %.2f s\n", k, niter, time))
cat(sprintf("objective: %.2f at the start, %.2f at the end, %.2f at the true parameters\n",
            fit$obj[1], fit$obj[niter + 1], objective_at_truth))
cat(sprintf("relative error of ZZ' against the truth: %.3f\n", gram_error))
cat(sprintf("correlation of fitted and true tie probabilities: %.3f\n",
            cor(fit$Phat[upper], P_true[upper])))
cat(sprintf("correlation of fitted and true degree parameters: %.3f\n",
            cor(fit$alpha, alpha_true)))
