# A fit of the sampled likelihood made without fitting: a network of n
# nodes drawn from the model (in time of the order of its ties) and the
# true parameters that drew it, in the shape of a sampled fit, with an
# unbiased estimate of the log-likelihood from 2000 pairs drawn uniformly.
# About `degree` ties per node.
sampled_fit_fixture <- function(n, k = 2, seed = 1, degree = 10, penalty = 0.3) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k, sd = 0.7), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, log(degree / n) / 2 - 0.3, 0.4)
  nodes <- paste0("v", seq_len(n))
  dimnames(Z) <- list(nodes, NULL)
  names(alpha) <- nodes
  ties <- tessora:::draw_thinned(tessora:::thinning_plan(alpha, Z))
  logit <- function(i, j) unname(alpha[i] + alpha[j] + rowSums(Z[i, , drop = FALSE] * Z[j, , drop = FALSE]))
  i <- sample.int(n, 2000, replace = TRUE)
  j <- sample.int(n - 1, 2000, replace = TRUE)
  j <- j + (j >= i)
  all <- n * (n - 1) / 2
  softplus <- log1p(exp(logit(i, j)))
  loglik <- sum(logit(ties[, 1], ties[, 2])) - all * mean(softplus)
  objective <- loglik - penalty / 2 * sum(Z^2) + rnorm(40, sd = 10)
  structure(list(
    Z = Z, alpha = alpha, loglik = structure(loglik, se = all * sd(softplus) / sqrt(2000)),
    objective = objective, iterations = 40L, niter = 40L, converged = NA, stopped = "niter",
    tol = NA, self = "unobserved", penalty = penalty, alpha_penalty = 0,
    problems = list(isolated = which(tabulate(ties, n) == 0), complete = integer(0),
                    guarded = NA, growing = FALSE),
    ties = ties, unobserved = matrix(integer(0), 0, 2), n = n, edges = nrow(ties),
    density = nrow(ties) / all, draws = 20L, seed = seed, settings = list(),
    call = quote(lsm(A, k = 2)), likelihood = "sampled"
  ), class = "lsm")
}
