fit <- lsm_quiet(karate, k = 2, niter = 200, tol = 0)

test_that("fitted and predict follow the model", {
  theta <- outer(fit$alpha, fit$alpha, "+") + tcrossprod(fit$Z)
  expect_equal(predict(fit, type = "link"), theta)
  expect_equal(predict(fit), theta)
  expect_equal(predict(fit, type = "response"), 1 / (1 + exp(-theta)))
  expect_equal(fitted(fit), 1 / (1 + exp(-theta)))
  expect_identical(dimnames(fitted(fit)), dimnames(karate))
  expect_error(predict(fit, type = "probability"), "should be one of")
})

test_that("simulate draws symmetric 0/1 networks from the fitted probabilities", {
  networks <- simulate(fit, nsim = 200, seed = 41)
  expect_type(networks, "list")
  expect_length(networks, 200)
  for (A in networks[1:5]) {
    expect_identical(dim(A), c(34L, 34L))
    expect_true(isSymmetric(A))
    expect_true(all(A %in% c(0, 1)))
    expect_true(all(diag(A) == 0))
  }
  # The mean of the draws approaches the probabilities.
  P <- fitted(fit)
  mean_draw <- Reduce(`+`, networks) / 200
  off <- row(P) != col(P)
  expect_lt(max(abs(mean_draw - P)[off]), 0.15)
  expect_lt(abs(mean(mean_draw[off]) - mean(P[off])), 0.01)
})

test_that("simulate handles seed as stats::simulate does", {
  set.seed(1)
  before <- .Random.seed
  a <- simulate(fit, nsim = 2, seed = 7)
  expect_identical(.Random.seed, before)
  expect_identical(simulate(fit, nsim = 2, seed = 7)[1:2], a[1:2])
  expect_identical(attr(a, "seed")[1], 7)
  set.seed(3)
  b <- simulate(fit)
  set.seed(3)
  expect_identical(simulate(fit), b)
  expect_length(simulate(fit, nsim = 0), 0)
  expect_error(simulate(fit, nsim = -1), "`nsim` must be a whole number")
})

test_that("logLik, nobs and coef report the fit", {
  ll <- logLik(fit)
  expect_s3_class(ll, "logLik")
  expect_identical(as.numeric(ll), fit$loglik[length(fit$loglik)])
  expect_equal(as.numeric(ll), direct_objective(karate, unname(fit$Z), unname(fit$alpha)),
               tolerance = 1e-10)
  expect_identical(attr(ll, "df"), 34 + 34 * 2 - 2 - 1)
  expect_identical(attr(ll, "nobs"), 34 * 33 / 2)
  expect_identical(nobs(fit), 34 * 33 / 2)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * attr(ll, "df"))
  expect_equal(BIC(fit), -2 * as.numeric(ll) + log(561) * attr(ll, "df"))
  expect_identical(coef(fit), list(alpha = fit$alpha, Z = fit$Z))
})

test_that("print and summary report the fit and what went wrong", {
  expect_output(print(fit), "34 nodes, k = 2")
  expect_output(print(fit), sprintf("log-likelihood %s", format(as.numeric(logLik(fit)), digits = 7)),
                fixed = TRUE)
  s <- summary(fit)
  expect_s3_class(s, "summary.lsm")
  out <- capture.output(print(s))
  patterns <- c("34 nodes, 78 edges, density 0.139", "k = 2", "200 iterations",
                "Objective: +-[0-9.]+ \\(log-likelihood\\)", "Step sizes: ")
  for (pattern in patterns) expect_true(any(grepl(pattern, out)), label = pattern)

  long <- suppressWarnings(lsm(karate, k = 2, niter = 3000, progress = FALSE))
  expect_output(print(long), "may have no maximum")
  expect_true(any(grepl("within 1e-9 of 0 or 1", capture.output(print(summary(long))))))
  penalised <- lsm(karate, k = 2, niter = 20, tol = 0, self = "non_tie", progress = FALSE)
  expect_output(print(penalised), "penalised log-likelihood")
})

test_that("plot draws positions and the history, and refuses what it cannot draw", {
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(fit))
  expect_invisible(plot(fit, groups = karate_faction))
  expect_invisible(plot(fit, which = "objective"))
  one <- lsm_quiet(karate, k = 1, niter = 10)
  expect_invisible(plot(one, groups = karate_faction))
  none <- lsm_quiet(karate, k = 0, niter = 10)
  expect_error(plot(none), "no latent positions", class = "tessora_argument_error")
  expect_invisible(plot(none, which = "objective"))
  expect_error(plot(fit, groups = karate_faction[-1]), "`groups` must have one value per node")
})

test_that("the karate data are the club's 78 ties and its two factions", {
  expect_identical(dim(karate), c(34L, 34L))
  expect_identical(dimnames(karate), list(as.character(1:34), as.character(1:34)))
  expect_true(isSymmetric(karate))
  expect_true(all(karate %in% c(0, 1)) && all(diag(karate) == 0))
  expect_identical(sum(karate) / 2, 78)
  expect_identical(levels(karate_faction), c("Mr. Hi", "Officer"))
  expect_length(karate_faction, 34)
  expect_identical(as.character(karate_faction[c(1, 34)]), c("Mr. Hi", "Officer"))
})
