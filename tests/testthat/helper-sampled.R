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

# A directed (`sizes` n, n) or two-mode (n1, n2) fit in the shape of a
# sampled one, made without fitting: a small dense fit of the same kind
# whose parameters are replaced by those of `sizes` nodes (about `degree`
# ties per row node), whose ties are a network drawn from them by thinning
# and whose log-likelihood is a stand-in estimate with a standard error.
# `unobserved` of the drawn ties are taken out as unobserved entries.
two_sided_sampled_fixture <- function(sizes, seed = 1, degree = 8, unobserved = 0) {
  set.seed(seed)
  directed <- sizes[1] == sizes[2]
  A <- matrix(rbinom(120, 1, 0.4), 12, 10)
  if (directed) A <- cbind(A, matrix(rbinom(24, 1, 0.4), 12))
  if (directed) diag(A) <- 0
  fit <- lsm_quiet(A, k = 2, nstart = 1)
  fit$U <- matrix(rnorm(2 * sizes[1], sd = 0.7), sizes[1])
  fit$V <- matrix(rnorm(2 * sizes[2], sd = 0.7), sizes[2])
  fit$alpha_out <- rnorm(sizes[1], log(degree / sizes[2]) / 2 - 0.3, 0.4)
  fit$alpha_in <- rnorm(sizes[2], log(degree / sizes[2]) / 2 - 0.3, 0.4)
  fit$sizes <- as.integer(sizes)
  fit$n <- sum(fit$sizes)
  plan <- tessora:::two_sided_plan(fit)
  ties <- tessora:::two_sided_entries(tessora:::draw_thinned(plan), sizes[1], directed)
  hidden <- seq_len(unobserved)
  fit$unobserved <- ties[hidden, , drop = FALSE]
  fit$ties <- ties[setdiff(seq_len(nrow(ties)), hidden), , drop = FALSE]
  fit$edges <- nrow(fit$ties)
  fit$density <- fit$edges / tessora:::observed_pairs(fit)
  side <- if (directed) c("sender", "receiver") else c("row", "column")
  fit$labels <- c(paste(side[1], seq_len(sizes[1])), paste(side[2], seq_len(sizes[2])))
  fit$starts <- NULL
  fit$problems <- list(isolated = integer(0), complete = integer(0), guarded = NA,
                       growing = FALSE)
  fit$objective <- rnorm(40, -1e5, 10)
  fit$loglik <- structure(-9e4, se = 25)
  fit$iterations <- 40L
  fit$converged <- NA
  fit$stopped <- "niter"
  fit$likelihood <- "sampled"
  fit$draws <- 20L
  fit$seed <- seed
  fit
}

# Expects the fit that fit(...) makes (some of its parts) to be the same in
# this process (cores = 1), on two forked workers and on a multisession
# plan of two workers.
expect_same_on_backends <- function(fit) {
  here <- fit(cores = 1)
  expect_identical(fit(cores = 2), here)
  skip_on_os("windows")
  skip_if_not_installed("future.apply")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_identical(fit(), here)
}
