test_that("rounds chain into the history of one uninterrupted run", {
  # Rounds of 10, 30 and 60 iterations; with self-pairs as non-ties
  # nothing changes between them.
  net <- model_network(150, 2, seed = 8)
  start <- lsm_init(net$A, 2)
  fit <- lsm_quiet(net$A, Z = start$Z, alpha = start$alpha, niter = 100, tol = 0,
                   step_size_z = 1e-3, step_size_alpha = 1e-3, self = "non_tie", penalty = 0,
                   alpha_penalty = 0, control = lsm_control(method = "plain"))
  whole <- lsm_pgd(net$A, unname(start$Z), unname(start$alpha), 1e-3, 1e-3, 100L)
  expect_identical(fit$routine_objective, whole$obj)
  expect_identical(unname(fit$Z), whole$Z)
  expect_identical(unname(fit$alpha), whole$alpha)
  expect_identical(fit$iterations, 100L)
  expect_false(fit$converged)
  expect_gt(length(fit$objective), 2)
})

test_that("a round run in several calls is the round run in one", {
  net <- model_network(80, 2, seed = 7)
  start <- lsm_init(net$A, 2)
  problem <- list(A = net$A, n = 80L)
  sizes <- integer(0)
  counting <- function(A, Z, alpha, step_size_z, step_size_alpha, niter, trace = FALSE) {
    sizes <<- c(sizes, niter)
    lsm_pgd(A, Z, alpha, step_size_z, step_size_alpha, niter)
  }
  calls <- list(m = integer(0), seconds = numeric(0), length = 3L)
  run <- run_round(problem, unname(start$Z), unname(start$alpha), 1e-3, 1e-3, 25L, counting,
                   calls, function(left) NULL, lsm_control())
  whole <- lsm_pgd(net$A, unname(start$Z), unname(start$alpha), 1e-3, 1e-3, 25L)
  expect_gt(length(sizes), 1)
  expect_identical(sum(sizes), 25L)
  expect_identical(run$obj, whole$obj)
  expect_identical(run$Z, whole$Z)
  expect_identical(run$Phat, whole$Phat)
  # Where the rounds fall does not depend on timings, so neither does a fit.
  expect_identical(lsm_quiet(net$A, 2, niter = 300), lsm_quiet(net$A, 2, niter = 300))
})

# The log-likelihood of the pairs i < j from the pair design, as a
# logistic regression on node indicators fits it.
glm_degrees <- function(A) {
  n <- nrow(A)
  pairs <- which(upper.tri(A), arr.ind = TRUE)
  X <- matrix(0, nrow(pairs), n)
  X[cbind(seq_len(nrow(pairs)), pairs[, 1])] <- 1
  X[cbind(seq_len(nrow(pairs)), pairs[, 2])] <- 1
  fit <- glm.fit(X, A[pairs], family = binomial(), intercept = FALSE)
  list(loglik = -fit$deviance / 2, ties = sum(fit$fitted.values))
}

expected_ties <- function(fit) sum(fitted(fit)[upper.tri(fitted(fit))])

test_that("with self-pairs unobserved the fit is the maximum-likelihood fit", {
  want <- glm_degrees(karate)
  fit <- lsm_quiet(karate, k = 0, alpha_penalty = 0)
  expect_true(fit$converged)
  expect_equal(as.numeric(logLik(fit)), want$loglik, tolerance = 1e-4 / 168)
  expect_equal(expected_ties(fit), 78, tolerance = 0.01 / 78)

  # The prior on the degrees leaves their mean to the likelihood: the
  # expected number of ties is still the observed one, and the likelihood
  # falls short of its maximum.
  shrunk <- lsm_quiet(karate, k = 0)
  expect_equal(expected_ties(shrunk), 78, tolerance = 1e-5)
  expect_lt(as.numeric(logLik(shrunk)), want$loglik)

  # The routine's own estimator falls short of the observed degrees.
  short <- lsm_quiet(karate, k = 0, self = "non_tie")
  expect_lt(expected_ties(short), 76)
  expect_lt(as.numeric(logLik(short)), want$loglik)
})

test_that("loglik is the exact objective, from the logits with no guards", {
  net <- model_network(40, 2, seed = 3)
  cases <- list(
    list(label = "karate", A = karate, args = list(k = 2, niter = 300)),
    list(label = "karate, non-ties", A = karate, args = list(k = 2, niter = 300, self = "non_tie")),
    # Every pair starts outside the guards, where the routine leaves it out.
    list(label = "far start", A = karate, args = list(k = 2, alpha = rep(-15, 34), niter = 0)),
    list(label = "far start, fitted", A = karate, args = list(k = 2, alpha = rep(-15, 34), niter = 50)),
    list(label = "saturated ties", A = karate, args = list(k = 1, alpha = rep(12, 34), niter = 0)),
    list(label = "model network", A = net$A, args = list(k = 2, niter = 200, self = "non_tie")),
    list(label = "unpenalised", A = karate, args = list(k = 2, niter = 300, penalty = 0)),
    list(label = "far start, unpenalised", A = karate,
         args = list(k = 2, alpha = rep(-15, 34), niter = 50, penalty = 0)),
    list(label = "strong penalty, non-ties", A = net$A,
         args = list(k = 2, niter = 200, self = "non_tie", penalty = 5))
  )
  for (case in cases) {
    fit <- suppressWarnings(do.call(lsm_quiet, c(list(case$A), case$args)))
    want <- direct_objective(case$A, unname(fit$Z), unname(fit$alpha), self = fit$self,
                             penalty = fit$penalty, alpha_penalty = fit$alpha_penalty)
    # Inside the guards the routine's terms are used, whose logs lose up to a
    # relative 3e-8 where a probability comes within 2e-9 of 1.
    expect_equal(fit$objective[length(fit$objective)], want, tolerance = 1e-10, label = case$label)
    # logLik() is the likelihood, without the penalties.
    expect_equal(as.numeric(logLik(fit)), direct_objective(case$A, unname(fit$Z), unname(fit$alpha)),
                 tolerance = 1e-10, label = case$label)
    expect_true(all(diff(fit$objective) >= 0), label = case$label)
  }
  # The far start's value is the exact one, not the guards' 5e-10.
  far <- lsm_quiet(karate, k = 2, alpha = rep(-15, 34), niter = 0)
  expect_lt(as.numeric(logLik(far)), -2000)
})

test_that("the routine's step is the gradient of the objective with self-pairs as non-ties", {
  net <- model_network(12, 2, seed = 4)
  Z <- scale(net$Z + 0.3, scale = FALSE)
  attributes(Z) <- list(dim = dim(Z))
  alpha <- net$alpha
  f <- function(Z, alpha) direct_objective(net$A, Z, alpha, self = "non_tie")
  numeric <- numeric_gradient(f, Z, alpha)
  numeric_alpha <- numeric$alpha
  numeric_Z <- numeric$Z
  s <- 1e-3
  step <- lsm_pgd(net$A, Z, alpha, s, s, 1L)
  expect_equal((step$alpha - alpha) / (2 * s), numeric_alpha, tolerance = 1e-6)
  # The projection takes the columns' means out of the step.
  expect_equal((step$Z - Z) / (2 * s), sweep(numeric_Z, 2, colMeans(numeric_Z)), tolerance = 1e-6)
})

test_that("decisions follow the exact objective, not the routine's", {
  # The routine's objective falls here thousands of times over 20,000
  # iterations; the exact one does not, so the run goes to its end.
  warnings <- character(0)
  fit <- withCallingHandlers(lsm(karate, 2, penalty = 0, tol = 0, niter = 20000, progress = FALSE,
                                 alpha_penalty = 0, control = lsm_control(method = "plain")),
                             warning = function(w) {
                               warnings <<- c(warnings, conditionMessage(w))
                               invokeRestart("muffleWarning")
                             })
  expect_match(warnings, "estimates grew over the last rounds")
  expect_identical(fit$iterations, 20000L)
  expect_true(all(diff(fit$objective) >= 0))
  expect_lte(fit$shortened, 3)
})

test_that("the fit stops once the relative change per iteration is below tol", {
  net <- model_network(200, 2, seed = 12)
  for (tol in c(1e-3, 1e-5, 1e-7)) {
    fit <- lsm_quiet(net$A, niter = 5000, tol = tol)
    expect_true(fit$converged, label = format(tol))
    expect_identical(length(fit$routine_objective), fit$iterations + 1L)
    expect_true(all(diff(fit$objective) >= 0))
    expect_equal(fit$objective[length(fit$objective)],
                 direct_objective(net$A, unname(fit$Z), unname(fit$alpha), penalty = fit$penalty, alpha_penalty = fit$alpha_penalty),
                 tolerance = 1e-10)
  }
  # Out of iterations before the tolerance is met: a warning that says how
  # to go on.
  expect_warning(short <- lsm(net$A, niter = 3, tol = 1e-12, progress = FALSE),
                 "stopped at `niter` = 3 iterations .* Continue it with",
                 class = "tessora_fit_warning")
  expect_false(short$converged)
  expect_length(short$routine_objective, 4)
  # The advice goes on with the fit's own settings.
  expect_warning(lsm(net$A, penalty = 1, niter = 3, tol = 1e-12, self = "non_tie", progress = FALSE,
                     alpha_penalty = 0, control = lsm_control(method = "plain")),
                 paste0("lsm(A, penalty = 1, alpha_penalty = 0, Z = fit$Z, alpha = fit$alpha, step_size_z = fit$step_size_z, ",
                        "step_size_alpha = fit$step_size_alpha, tol = 1e-12, self = \"non_tie\", ",
                        "control = fit$settings$control)"), fixed = TRUE, class = "tessora_fit_warning")
  expect_no_warning(lsm(net$A, niter = 3, tol = 0, progress = FALSE))
})

# A stand-in for the routine and the objective: the parameter x = alpha[1]
# moves up by step_size_alpha each iteration, and the objective is f(x).
scripted <- function(f) {
  list(
    routine = function(A, Z, alpha, step_size_z, step_size_alpha, niter, trace = FALSE) {
      x <- alpha[1] + seq_len(niter) * step_size_alpha
      alpha[1] <- x[niter]
      list(Z = Z, alpha = alpha, Phat = A, obj = c(0, x))
    },
    objective = function(problem, value, Z, alpha, P = NULL, ...) f(alpha[1])
  )
}

ascend_with <- function(f, x, niter, tol = 0, step = 0.125) {
  scripted_ascent(tessora:::ascend_plain, scripted(f), x, niter, tol, step)
}

test_that("a round whose objective falls is run again with halved steps, up to 30 times", {
  # The objective rises up to x = 1 and falls by 20 past it. The first round
  # (10 steps of 0.125 from -0.25) ends at 1; every later one falls.
  f <- function(x) -100 + min(x, 1) - if (x > 1) 20 else 0
  expect_warning(fit <- ascend_with(f, x = -0.25, niter = 100),
                 "fell after iteration 10 even with step sizes halved 30 times; returning the fit of iteration 10",
                 class = "tessora_fit_warning")
  expect_identical(fit$shortened, 30L)
  expect_identical(fit$step_size_alpha, 0.125 / 2^30)
  expect_identical(fit$iterations, 10L)
  expect_identical(fit$alpha[1], 1)
  expect_identical(fit$objective, c(f(-0.25), f(1)))
})

test_that("parameters that diverge halve the steps, and fail the fit if halving cannot cure them", {
  # Past x = 1 the objective is NaN: the steps halve until a round stays below.
  f <- function(x) if (x > 1) NaN else -100 + x
  fit <- ascend_with(f, x = 0, niter = 40, step = 0.5)
  expect_gt(fit$shortened, 0)
  expect_true(all(is.finite(fit$objective)))
  expect_identical(fit$iterations, 40L)

  expect_error(ascend_with(function(x) if (x > 0) NaN else -1, x = 0, niter = 10),
               "the fit diverged: .* Try much smaller `step_size_z` and `step_size_alpha`",
               class = "tessora_fit_error")
  expect_error(lsm_quiet(karate, 2, step_size_z = 1e300, step_size_alpha = 1e300, niter = 20),
               "the fit diverged", class = "tessora_fit_error")
})

test_that("step sizes grow back after accepted rounds, at most to their start", {
  # Falls only in the first round: the steps halve once, then double again
  # after five accepted rounds and stay there.
  first <- TRUE
  f <- function(x) {
    if (first && x > 0.5) return(-200)
    if (x <= 0.5 && x > 0) first <<- FALSE
    -100 + x / 1e6
  }
  fit <- ascend_with(f, x = 0, niter = 2000, step = 0.1)
  expect_identical(fit$shortened, 1L)
  expect_identical(fit$step_size_alpha, 0.1)
})

test_that("divergent step sizes are cured by halving", {
  fit <- suppressWarnings(lsm_quiet(karate, 2, step_size_z = 100, step_size_alpha = 100, niter = 500))
  expect_gt(fit$shortened, 0)
  expect_true(all(is.finite(fit$Z)) && all(is.finite(fit$alpha)))
  expect_true(all(diff(fit$objective) >= 0))
  expect_equal(as.numeric(logLik(fit)),
               direct_objective(karate, unname(fit$Z), unname(fit$alpha)), tolerance = 1e-10)
})

test_that("no iterations return the start and its objective", {
  net <- model_network(20, 2, seed = 10)
  start <- lsm_init(net$A, 2)
  fit <- lsm_quiet(net$A, niter = 0)
  expect_equal(unname(fit$Z), unname(start$Z))
  expect_equal(unname(fit$alpha), unname(start$alpha))
  expect_equal(fit$objective, direct_objective(net$A, unname(start$Z), unname(start$alpha),
                                            penalty = fit$penalty, alpha_penalty = fit$alpha_penalty), tolerance = 1e-10)
  expect_length(fit$routine_objective, 1)
  expect_identical(fit$iterations, 0L)
  expect_false(fit$converged)
})

test_that("trace reports the objective after each round and each halving", {
  net <- model_network(30, 2, seed = 14)
  messages <- capture_messages(
    fit <- lsm_quiet(net$A, niter = 30, tol = 0, step_size_z = 1e-3, step_size_alpha = 1e-3,
                     trace = TRUE, alpha_penalty = 0, control = lsm_control(method = "plain")))
  expect_identical(messages[length(messages)],
                   sprintf("Iteration 30 objective: %.6g\n", fit$objective[length(fit$objective)]))
  expect_match(messages, "^Iteration (10|30) objective: ")

  messages <- capture_messages(
    fit <- lsm_quiet(net$A, niter = 50, tol = 0, step_size_z = 1, step_size_alpha = 1, trace = TRUE,
                     alpha_penalty = 0, control = lsm_control(method = "plain")))
  expect_gt(fit$shortened, 0)
  expect_match(messages[1], paste("^The objective (fell|diverged) in iterations 1 to 10; halving",
                                  "the step sizes to 0.5 and 0.5 and running them again"))
  expect_length(grep("^The objective", messages), fit$shortened)
})

test_that("the result holds what it promises and no n x n matrix", {
  fit <- lsm_quiet(karate, k = 2, niter = 20, tol = 0)
  expect_s3_class(fit, "lsm")
  expect_true(all(c("Z", "alpha", "loglik", "objective", "routine_objective", "iterations",
                    "converged", "step_size_z", "step_size_alpha", "shortened", "self",
                    "problems", "ties", "unobserved", "settings", "call")
                  %in% names(fit)))
  expect_identical(rownames(fit$Z), rownames(karate))
  expect_identical(names(fit$alpha), rownames(karate))
  expect_identical(fit$call[[1]], as.name("lsm"))
  expect_identical(nrow(fit$ties), 78L)
  expect_true(all(karate[fit$ties] == 1) && all(fit$ties[, 1] < fit$ties[, 2]))
  sizes <- vapply(fit, function(x) length(unclass(x)), numeric(1))
  expect_lt(max(sizes), 34^2)
  expect_identical(lsm_quiet(karate, 2, nstart = 1)$step_size_z,
                   2 / norm(lsm_init(karate, 2)$Z, "2")^2)
  expect_identical(fit$step_size_alpha, 4 / 68)
  expect_error(lsm(karate, self = "none"), "`self` must be one of \"unobserved\", \"non_tie\"",
               class = "tessora_argument_error")
})

# Dense and sampled fits of each kind of network, the undirected dense one
# from two starts.
record_fits <- function() {
  D <- two_sided_network(12, 12, 2, seed = 4, missing = 2)
  B <- two_sided_network(12, 6, 2, seed = 8, missing = 2)
  dense <- list(undirected = lsm_quiet(karate, 2, niter = 5, nstart = 2),
                directed = lsm_quiet(D, 2, niter = 5, nstart = 1, directed = TRUE),
                two_mode = lsm_quiet(B, 2, niter = 5, nstart = 1))
  list(dense = dense, sampled = sampled_fits())
}

# A fit as earlier versions saved it: of class "lsm" alone, without the
# fields they did not keep (an undirected fit's kind and sizes, a dense
# fit's likelihood, what only the other likelihood had) and with a sampled
# fit's `tol` and `converged` NA.
saved_earlier <- function(fit) {
  dropped <- c("k", if (fit$network_kind == "undirected") c("network_kind", "sizes"),
               if (fit$likelihood == "dense") c("likelihood", "draws", "seed", "node_df") else
                 c("routine_objective", "step_size_z", "step_size_alpha", "shortened", "starts"))
  old <- unclass(fit)[setdiff(names(fit), dropped)]
  if (fit$likelihood == "sampled") old[c("tol", "converged")] <- list(NA_real_, NA)
  structure(old, class = "lsm")
}

test_that("every fit of a kind has the same fields, whatever its likelihood", {
  fits <- record_fits()
  for (kind in names(fits$dense)) {
    dense <- fits$dense[[kind]]
    sampled <- fits$sampled[[kind]]
    expect_setequal(names(dense), names(sampled))
    for (fit in list(dense, sampled)) {
      label <- paste(kind, fit$likelihood)
      expect_identical(class(fit), c(paste0("lsm_", kind), "lsm"), label = label)
      expect_identical(fit$network_kind, kind, label = label)
      expect_identical(fit$k, 2L, label = label)
      expect_identical(as.double(fit$sizes),
                       as.double(if (kind == "undirected") fit$n else
                         c(length(fit$alpha_out), length(fit$alpha_in))), label = label)
    }
    expect_identical(dense$likelihood, "dense")
    expect_identical(unclass(dense)[c("draws", "seed", "node_df")],
                     list(draws = NA_integer_, seed = NA_integer_, node_df = NULL))
    expect_identical(sampled$likelihood, "sampled")
    expect_identical(unclass(sampled)[c("converged", "stopped", "tol", "shortened", "starts")],
                     list(converged = TRUE, stopped = "niter", tol = 0, shortened = 0L,
                          starts = NULL))
    expect_identical(c(sampled$step_size_z, sampled$step_size_alpha), c(NA_real_, NA_real_))
    expect_length(sampled$routine_objective, 0)
  }
  expect_s3_class(fits$dense$undirected$starts, "data.frame")
  expect_null(fits$dense$directed$starts)
})

test_that("fits saved by earlier versions answer every method as they did", {
  fits <- record_fits()
  for (fit in c(fits$dense, fits$sampled)) {
    label <- paste(fit$network_kind, fit$likelihood)
    old <- saved_earlier(fit)
    shown <- function(f) {
      c(utils::capture.output(print(f)), utils::capture.output(print(summary(f))))
    }
    expect_identical(shown(old), shown(fit), label = label)
    expect_identical(logLik(old), logLik(fit), label = label)
    expect_identical(nobs(old), nobs(fit), label = label)
    expect_identical(coef(old), coef(fit), label = label)
    expect_identical(predict(old), predict(fit), label = label)
    expect_identical(simulate(old, 2, seed = 1), simulate(fit, 2, seed = 1), label = label)
    aligned <- lsm_align(old, fit)
    expect_identical(class(aligned), class(fit), label = label)
    expect_setequal(names(aligned), names(fit))
  }
})

test_that("a start without structure gets the step of the noise level, not of its size", {
  set.seed(15)
  A <- matrix(rbinom(200^2, 1, 0.1), 200)
  A[lower.tri(A, diag = TRUE)] <- 0
  A <- A + t(A)
  expect_lt(norm(lsm_init(A, 2)$Z, "2")^2, 5)
  fit <- lsm_quiet(A, niter = 5, tol = 0, alpha_penalty = 0, control = lsm_control(method = "plain"))
  density <- sum(A) / (200 * 199)
  expect_equal(fit$step_size_z * 2^fit$shortened, 2 / (2.01 * sqrt(200 * density)))
})

test_that("the exact objective takes the routine's apart where its guards fall", {
  # k = 0, so theta(i, j) = alpha_i + alpha_j: the low nodes' pairs have
  # logits from -20.8 to -20.6 and the high nodes' from 20.6 to 20.8,
  # across the guards at about -20.72 and 20.72; the high nodes are all tied.
  # Padded past the size where the left-out pairs are looked for among every
  # logit at once, with nodes of alpha -5 tied to the high nodes only, whose
  # pairs stay inside the guards and add little to the objective. The
  # routine's sums over 300 nodes' pairs round at about 2e-12 of the value,
  # still far below the left-out pairs' 1e-7.
  for (case in list(list(n = 24, tolerance = 1e-12), list(n = 300, tolerance = 1e-11))) {
    n <- case$n
    pad <- seq_len(n)[-(1:24)]
    alpha <- c(seq(-10.4, -10.3, length.out = 12), seq(10.3, 10.4, length.out = 12),
               rep(-5, n - 24))
    A <- matrix(0, n, n)
    A[13:24, 13:24] <- 1
    A[13:24, pad] <- A[pad, 13:24] <- 1
    A[1:12, 13:24] <- A[13:24, 1:12] <- diag(12)[, 12:1]
    diag(A) <- 0
    Z <- matrix(0, n, 0)
    for (self in c("unobserved", "non_tie")) {
      problem <- tessora:::lsm_problem(tessora:::as_adjacency(A), tessora:::objective_terms(self))
      tessora:::set_hidden(problem, Z, alpha)
      run <- lsm_pgd(problem$A, Z, alpha, 1, 1, 0L)
      want <- direct_objective(A, Z, alpha, self = self)
      for (P in list(run$Phat, NULL)) {
        got <- tessora:::exact_objective(problem, run$obj[1], Z, alpha, P)
        expect_equal(as.numeric(got), want, tolerance = case$tolerance, label = paste(n, self))
      }
    }
  }
})

test_that("the loop's settings come from lsm_control()", {
  net <- model_network(60, 2, seed = 21)
  by_default <- lsm_quiet(net$A, 2, niter = 200)
  given <- lsm_quiet(net$A, 2, niter = 200, control = lsm_control())
  expect_identical(given[names(given) != "call"], by_default[names(by_default) != "call"])
  fit <- lsm_quiet(net$A, 2, niter = 100, tol = 0, alpha_penalty = 0, control = lsm_control(rounds = 25, method = "plain"))
  expect_identical(length(fit$objective), 5L)

  f <- function(x) -100 + min(x, 1) - if (x > 1) 20 else 0
  expect_warning(fit <- scripted_ascent(tessora:::ascend_plain, scripted(f), -0.25, 100, 0, 0.125,
                                        control = lsm_control(halvings = 3)),
                 "halved 3 times", class = "tessora_fit_warning")
  expect_identical(fit$shortened, 3L)

  bad <- list(list(rounds = c(30, 10)), list(rounds = 0), list(halvings = -1),
              list(regrow_after = 1.5), list(fall_tolerance = NA), list(call_seconds = 0),
              list(call_overhead = Inf))
  for (args in bad) {
    expect_error(do.call(lsm_control, args), paste0("`", names(args), "`"),
                 class = "tessora_argument_error")
  }
  expect_error(lsm(karate, 2, control = list(rounds = 10)), "`control` must come from lsm_control()",
               class = "tessora_argument_error")
})

test_that("an asymmetric A with directed = FALSE is fitted as (A + t(A)) / 2", {
  set.seed(2)
  D <- matrix(rbinom(60^2, 1, 0.1), 60)
  diag(D) <- 0
  directed <- suppressWarnings(lsm_quiet(D, 1, penalty = 0, niter = 300, directed = FALSE),
                               classes = "tessora_model_warning")
  mean <- suppressWarnings(lsm_quiet((D + t(D)) / 2, 1, penalty = 0, niter = 300),
                           classes = "tessora_model_warning")
  expect_identical(directed$objective, mean$objective)
  expect_identical(directed$Z, mean$Z)
  expect_identical(directed$shortened, mean$shortened)
  expect_equal(as.numeric(logLik(directed)), direct_objective(D, unname(directed$Z),
                                                              unname(directed$alpha)),
               tolerance = 1e-10)
})

test_that("estimates that run off are warned of where it is shown, and only there", {
  said <- function(expr) {
    messages <- character(0)
    withCallingHandlers(expr, warning = function(w) {
      messages <<- c(messages, conditionMessage(w))
      invokeRestart("muffleWarning")
    }, tessora_fit_message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
    paste(messages, collapse = "\n")
  }
  K <- rbind(cbind(karate, 1), 1)
  K[35, 35] <- 0
  complete <- matrix(1, 6, 6)
  diag(complete) <- 0
  net <- model_network(300, 2, seed = 3, mean_alpha = -1.5)
  cases <- list(
    list(label = "karate, likelihood alone", run = function() {
           lsm(karate, 2, penalty = 0, niter = 3000, alpha_penalty = 0, control = lsm_control(method = "plain"))
         },
         match = "estimates grew over the last rounds", not = "raise `niter`"),
    list(label = "a node tied to every other", run = function() lsm(K, 0, alpha_penalty = 0),
         match = "1 node is tied to every node observed with it \\(35\\)", not = "grew"),
    list(label = "a node tied to every other, degrees' prior", run = function() lsm(K, 0),
         match = "\\(35\\); the prior on the degrees alone keeps its `alpha` finite",
         not = "no finite estimate"),
    list(label = "a complete network", run = function() lsm(complete, 0),
         match = "6 nodes are tied to every node", not = "raise `niter`"),
    # The prior holds each degree near their mean, which no tie leaves
    # without an estimate.
    list(label = "an empty network, degrees' prior", run = function() lsm(matrix(0, 10, 10), 1),
         match = "with no observed tie in the network, the mean of the degrees has no finite estimate",
         not = "positive `alpha_penalty`|Remove isolated"),
    list(label = "an empty network, likelihood alone",
         run = function() lsm(matrix(0, 10, 10), 1, alpha_penalty = 0),
         match = "no finite estimate .*Remove isolated nodes .*positive `alpha_penalty`",
         not = "mean of the degrees"),
    list(label = "a model network, likelihood alone", run = function() lsm(net$A, 2, penalty = 0),
         match = "^$", not = "."),
    list(label = "karate, penalised", run = function() lsm(karate, 2), match = "^$", not = ".")
  )
  for (case in cases) {
    text <- said(case$run())
    expect_match(text, case$match, label = case$label)
    expect_false(grepl(case$not, text), label = case$label)
  }
})

test_that("a fit that no term holds is not converged where its estimates ran off, whatever stopped it", {
  # karate's likelihood has no maximum at k = 2: the positions run off
  # until the fitted probabilities reach the guards, where the ascent stops
  # rising, or until `niter` with the plain rounds. Each case: the fit,
  # whether it ran off, and what the warning's advice names.
  cases <- list(
    degrees_prior = list(fit = function(...) lsm(karate, 2, penalty = 0, ...), off = TRUE,
                         advice = "Fit with a positive `penalty`, or a smaller `k`"),
    likelihood_alone = list(fit = function(...) lsm(karate, 2, penalty = 0, alpha_penalty = 0, ...),
                            off = TRUE, advice = "Fit with a positive `penalty`, or a smaller `k`"),
    plain_rounds = list(fit = function(...) {
      lsm(karate, 2, penalty = 0, alpha_penalty = 0, niter = 3000,
          control = lsm_control(method = "plain"), ...)
    }, off = TRUE, advice = "estimates grew over the last rounds"),
    directed = list(fit = function(...) {
      set.seed(1)
      D <- matrix(rbinom(225, 1, 0.25), 15, 15)
      diag(D) <- 0
      lsm(D, 1, penalty = 0, ...)
    }, off = TRUE, advice = "Fit with a positive `penalty`, or a smaller `k`"),
    penalised = list(fit = function(...) lsm(karate, 2, ...), off = FALSE),
    degrees = list(fit = function(...) lsm(karate, 0, ...), off = FALSE),
    degrees_alone = list(fit = function(...) lsm(karate, 0, alpha_penalty = 0, ...), off = FALSE),
    # A maximum can hold a pair just beyond the guards.
    model_network = list(fit = function(...) lsm(model_network(300, 2, seed = 3, mean_alpha = -1.5)$A,
                                                2, penalty = 0, ...), off = FALSE)
  )
  for (case in names(cases)) {
    warnings <- list()
    fit <- withCallingHandlers(cases[[case]]$fit(progress = FALSE), warning = function(w) {
      warnings[[length(warnings) + 1]] <<- w
      invokeRestart("muffleWarning")
    })
    if (!cases[[case]]$off) {
      expect_length(warnings, 0)
      expect_true(fit$converged, label = case)
      expect_identical(fit$stopped, "converged", label = case)
      expect_false(grepl("no maximum", paste(capture.output(print(summary(fit))), collapse = "\n")),
                   label = case)
      next
    }
    expect_length(warnings, 1)
    expect_s3_class(warnings[[1]], "tessora_fit_warning")
    expect_match(conditionMessage(warnings[[1]]), cases[[case]]$advice, fixed = TRUE, label = case)
    expect_no_match(conditionMessage(warnings[[1]]), "raise `niter`", fixed = TRUE, label = case)
    expect_false(fit$converged, label = case)
    expect_identical(fit$stopped, "runs_off", label = case)
    expect_gt(fit$problems$guarded, 0)
    expect_output(print(fit), "Not converged after .*The likelihood may have no maximum")
    expect_output(print(summary(fit)), paste("the estimates run off: the likelihood has no maximum;",
                                             "fit with a positive penalty, or a smaller k"),
                  fixed = TRUE)
    if (case == "directed") expect_output(print(summary(fit)), "not converged: the estimates ran off")
  }
  # Where the guards stopped it, more iterations give the same fit.
  fit <- lsm_quiet(karate, 2, penalty = 0)
  expect_lt(fit$iterations, 5000)
  expect_match(tryCatch(lsm(karate, 2, penalty = 0, progress = FALSE), warning = conditionMessage),
               "with [0-9]+ of the 561 observed pairs fitted within 1e-9 of 0 or 1")
  expect_identical(lsm_quiet(karate, 2, penalty = 0, niter = 20000)$Z, fit$Z)
})

test_that("no iteration, no warning about iterations; halvings are told with trace only", {
  expect_silent(lsm(karate, 2, niter = 0, progress = FALSE))
  # The folds' fits make no iteration; the fit on all pairs makes lsm()'s.
  expect_silent(lsm_select(karate, k = 1, penalty = 1, folds = 2, seed = 1, niter = 0))
  messages <- capture_messages(lsm(karate, 2, step_size_z = 1, step_size_alpha = 1, niter = 50,
                                   tol = 0, progress = TRUE))
  expect_false(any(grepl("halving", messages)))
})

test_that("several starts keep the best and say where each ended", {
  net <- model_network(40, 2, seed = 9)
  set.seed(1)
  state <- .Random.seed
  fit <- lsm_quiet(net$A, 2, nstart = 3, seed = 4)
  expect_identical(.Random.seed, state)
  expect_identical(fit$starts$start, 1:3)
  # The best start is continued from the starts' tolerance to the fit's.
  expect_gte(fit$objective[length(fit$objective)], max(fit$starts$objective))
  expect_true(fit$converged)
  expect_identical(fit$tol, 1e-9)
  expect_identical(fit$settings$tol, 1e-9)
  expect_identical(length(fit$objective), fit$iterations + 1L)
  expect_identical(lsm_quiet(net$A, 2, nstart = 3, seed = 4)$starts, fit$starts)
  expect_false(identical(lsm_quiet(net$A, 2, nstart = 3, seed = 5)$starts, fit$starts))
  # The first start is the fit that nstart = 1 makes to the starts' tolerance.
  one <- lsm_quiet(net$A, 2, nstart = 1, tol = 1e-6)
  expect_identical(fit$starts$objective[1], one$objective[length(one$objective)])
  expect_output(print(fit), "Best of 3 starts; (all ended at the same maximum|they ended at)")
  # By default: several starts on a small network, one from a given start,
  # and one where the first does not converge.
  expect_identical(nrow(lsm_quiet(net$A, 2)$starts), 20L)
  expect_null(lsm_quiet(net$A, 2, Z = fit$Z)$starts)
  stopped <- lsm_quiet(net$A, 2, niter = 5)
  expect_identical(nrow(stopped$starts), 1L)
  expect_output(print(stopped), "the first did not converge")
  for (bad in list(list(nstart = 0), list(nstart = 1.5), list(nstart = 2, seed = NA),
                   list(nstart = 2, alpha = rep(0, 40)))) {
    expect_error(do.call(lsm, c(list(net$A, 2), bad)), "`(nstart|seed)`",
                 class = "tessora_argument_error", label = deparse(bad))
  }
})

test_that("the default starts find the better of two maxima", {
  # The Petersen graph: the spectral start climbs to a lower maximum than
  # the default's starts find, which 40 more starts do not better.
  A <- matrix(0, 10, 10)
  A[rbind(cbind(1:5, c(2:5, 1)), cbind(1:5, 6:10), cbind(6:10, c(8, 9, 10, 6, 7)))] <- 1
  A <- A + t(A)
  end <- function(fit) fit$objective[length(fit$objective)]
  one <- lsm_quiet(A, 2, nstart = 1)
  fit <- lsm_quiet(A, 2)
  more <- lsm_quiet(A, 2, nstart = 40, seed = 2)
  expect_true(one$converged && fit$converged)
  expect_gt(end(fit), end(one) + 0.1)
  expect_equal(end(fit), end(more), tolerance = 1e-8)
  expect_output(print(fit), "Best of 20 starts; they ended at [2-9] distinct maxima, up to")
  expect_true(any(grepl("^Starts: .* distinct maxima", capture.output(print(summary(fit))))))
})
