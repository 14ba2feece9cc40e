# The quasi-Newton ascent (the default) against the plain rounds, run to
# their optimum.

hidden_network <- function() {
  net <- model_network(120, 2, seed = 71)
  set.seed(72)
  hide <- which(upper.tri(net$A))[sample(sum(upper.tri(net$A)), 600)]
  net$A[hide] <- NA
  net$A[is.na(t(net$A))] <- NA
  net$A
}

plain_optimum <- function(A, ...) {
  lsm_quiet(A, 2, ..., niter = 50000, tol = 1e-14, alpha_penalty = 0, control = lsm_control(method = "plain"))
}

test_that("the quasi-Newton fit reaches the plain fit's optimum, climbing all the way", {
  model <- model_network(200, 2, seed = 70)$A
  cases <- list(
    list(label = "karate, penalised", A = karate, penalty = 1, self = "unobserved"),
    list(label = "model, penalised", A = model, penalty = 1, self = "unobserved"),
    list(label = "model, likelihood", A = model, penalty = 0, self = "unobserved"),
    list(label = "NA pairs", A = hidden_network(), penalty = 1, self = "unobserved"),
    list(label = "self-pairs as non-ties", A = karate, penalty = 1, self = "non_tie")
  )
  for (case in cases) {
    plain <- plain_optimum(case$A, penalty = case$penalty, self = case$self)
    fit <- lsm_quiet(case$A, 2, penalty = case$penalty, self = case$self, alpha_penalty = 0)
    best <- plain$objective[length(plain$objective)]
    value <- fit$objective[length(fit$objective)]
    expect_true(fit$converged, label = case$label)
    expect_lt(abs(value - best) / abs(best), 1e-8, label = case$label)
    expect_true(all(diff(fit$objective) >= 0), label = case$label)
    expect_length(fit$routine_objective, fit$iterations + 1L)
    A <- case$A
    unobserved <- which(is.na(A) & upper.tri(A), arr.ind = TRUE)
    A[is.na(A)] <- 0
    expect_equal(value, direct_objective(A, unname(fit$Z), unname(fit$alpha),
                                         if (nrow(unobserved) > 0) unobserved,
                                         self = case$self, penalty = case$penalty),
                 tolerance = 1e-10, label = case$label)
    expect_equal(unname(lsm_align(fit, plain$Z)$Z), unname(plain$Z), tolerance = 1e-4,
                 label = case$label)
    expect_equal(unname(fit$alpha), unname(plain$alpha), tolerance = 1e-4, label = case$label)
  }
})

test_that("a far start reaches the same optimum, and divergent steps are halved", {
  net <- model_network(100, 2, seed = 73)
  near <- lsm_quiet(net$A, 2)
  start <- lsm_init(net$A, 2)
  far <- lsm_quiet(net$A, 2, Z = start$Z * 4 + 1, alpha = start$alpha - 3)
  expect_true(far$converged)
  expect_true(all(diff(far$objective) >= 0))
  expect_equal(far$objective[length(far$objective)], near$objective[length(near$objective)],
               tolerance = 1e-8)
  # Steps far too long are shortened until the objective rises.
  steep <- lsm_quiet(net$A, 2, step_size_z = 1e3, step_size_alpha = 1e3)
  expect_gt(steep$shortened, 0)
  expect_equal(steep$objective[length(steep$objective)], near$objective[length(near$objective)],
               tolerance = 1e-8)
})

# A stand-in for the routine and the objective in one parameter x = alpha[1]:
# the routine steps by 2 step_size_alpha times the gradient of f.
scripted_climb <- function(f, gradient) {
  list(
    routine = function(A, Z, alpha, step_size_z, step_size_alpha, niter, trace = FALSE) {
      x <- alpha[1]
      for (i in seq_len(niter)) x <- c(x, x[i] + 2 * step_size_alpha * gradient(x[i]))
      alpha[1] <- x[length(x)]
      list(Z = Z, alpha = alpha, Phat = A, obj = x)
    },
    objective = function(problem, value, Z, alpha, P = NULL, ...) f(value)
  )
}

climb_with <- function(f, gradient, x, niter = 100, tol = 1e-9, step = 0.125) {
  scripted_ascent(tessora:::ascend_quasi_newton, scripted_climb(f, gradient), x, niter, tol,
                  step)
}

test_that("the line search never accepts a fall, and gives up as the plain rounds do", {
  # A concave quadratic: the optimum in a few steps, rising every time.
  fit <- climb_with(function(x) -100 - (x - 3)^2, function(x) -2 * (x - 3), x = 0)
  expect_true(fit$converged)
  expect_equal(fit$alpha[1], 3, tolerance = 1e-4)
  expect_true(all(diff(fit$objective) >= 0))

  # A gradient that points where the objective falls: every step falls, and
  # then every round of the plain rounds that the fit goes on with.
  expect_warning(fell <- climb_with(function(x) if (x == 0) -100 else -101, function(x) 1, x = 0),
                 "fell after iteration 0 even with step sizes halved 30 times",
                 class = "tessora_fit_warning")
  expect_identical(fell$iterations, 0L)
  expect_identical(fell$objective, -100)

  # NaN past x = 0.5 with the gradient still pointing there.
  expect_error(climb_with(function(x) if (x > 0.5) NaN else -100 + x, function(x) 1e6, x = 0.6),
               "objective at the start is not finite", class = "tessora_fit_error")
  expect_error(climb_with(function(x) if (x > 0) NaN else -100 + x, function(x) 1, x = 0),
               "the fit diverged: .* Try much smaller", class = "tessora_fit_error")
})

test_that("where no quasi-Newton step rises the plain rounds go on to the maximum", {
  net <- model_network(60, 2, seed = 74)
  want <- lsm_quiet(net$A, 2, alpha_penalty = 0, nstart = 1)
  settings <- tessora:::lsm_settings(alpha_penalty = 0)
  oracle <- tessora:::dense_oracle(tessora:::as_adjacency(net$A),
                                   tessora:::fit_terms_of(2, 0.3, settings), settings$control)
  start <- oracle$start(2)
  start$Z <- sweep(start$Z, 2, colMeans(start$Z))
  start$step_size_z <- want$step_size_z
  start$step_size_alpha <- want$step_size_alpha
  # A gradient of the wrong sign: every direction it gives falls.
  evaluate <- oracle$evaluate
  oracle$evaluate <- function(...) {
    got <- evaluate(...)
    got$gradient <- -got$gradient
    got
  }
  control <- c(settings$control, list(niter = 20000, tol = 1e-9, trace = FALSE, progress = FALSE))
  fit <- expect_no_warning(tessora:::ascend_quasi_newton(oracle, start, control))
  expect_true(fit$converged)
  expect_equal(fit$objective[length(fit$objective)], want$objective[length(want$objective)],
               tolerance = 1e-6)
  expect_true(all(diff(fit$objective) >= -1e-12 * abs(fit$objective[-1])))
  expect_length(fit$routine_objective, fit$iterations + 1L)

  # Where the routine's matrix cannot carry a term, the fit gives up instead.
  oracle$iterates <- FALSE
  # Its steps shrink until they change nothing, and stall.
  expect_warning(short <- tessora:::ascend_quasi_newton(oracle, start, control),
                 "no step rose by more than the objective's rounding over the 20 steps",
                 class = "tessora_fit_warning")
  expect_identical(short$stopped, "no_rise")
})

test_that("fits that stopped for nothing converge to the plain rounds' optimum", {
  fit <- lsm_quiet(karate, k = 2, nstart = 1, alpha_penalty = 0)
  drawn <- simulate(fit, 1, seed = 1909893419)[[1]]
  warm <- simulate(fit, 1, seed = 1378461094)[[1]]
  cases <- list(
    # Trial points that rose were refused where pairs fitted within the
    # guards came back with the shift's share of them.
    list(label = "karate draw", A = drawn, args = list(alpha_penalty = 0)),
    list(label = "karate draw, warm start", A = warm,
         args = list(Z = fit$Z, alpha = fit$alpha, alpha_penalty = 0)),
    # The positions drifted off the centre through the memory of steps.
    list(label = "karate, degrees' prior", A = karate, args = list(alpha_penalty = 0.1))
  )
  for (case in cases) {
    got <- do.call(lsm_quiet, c(list(case$A, 2, nstart = 1), case$args))
    expect_true(got$converged, label = case$label)
    expect_lt(got$iterations, 200, label = case$label)
    if (case$args$alpha_penalty == 0) {
      plain <- plain_optimum(case$A, penalty = 0.3)
      best <- plain$objective[length(plain$objective)]
      expect_lt((best - got$objective[length(got$objective)]) / abs(best), 1e-8, label = case$label)
    }
  }
})
