test_that("chunks chain into the history of one uninterrupted run", {
  # n = 150 makes chunks of 10, 20, 40, ... iterations.
  net <- model_network(150, 2, seed = 8)
  start <- lsm_init(net$A, 2)
  fit <- lsm_quiet(net$A, Z = start$Z, alpha = start$alpha, niter = 100, tol = 0,
                   step_size_z = 1e-3, step_size_alpha = 1e-3)
  whole <- lsm_pgd(net$A, unname(start$Z), unname(start$alpha), 1e-3, 1e-3, 100L)
  expect_identical(fit$obj, whole$obj)
  expect_identical(unname(fit$Z), whole$Z)
  expect_identical(unname(fit$alpha), whole$alpha)
  expect_identical(fit$iterations, 100L)
  expect_false(fit$converged)
})

test_that("the fit stops at the first iteration whose relative change is below tol", {
  net <- model_network(60, 2, seed = 9)
  for (tol in c(1e-3, 1e-5, 1e-7)) {
    fit <- lsm_quiet(net$A, niter = 5000, tol = tol)
    obj <- fit$obj
    t <- length(obj)
    relative <- abs(diff(obj)) / abs(obj[-t])
    expect_true(fit$converged)
    expect_identical(fit$iterations, t - 1L)
    expect_lt(relative[t - 1], tol)
    expect_true(all(relative[-(t - 1)] >= tol))
    expect_true(all(diff(obj) >= 0))
    # The returned parameters are those of the last entry.
    expect_identical(objective_at(net$A, unname(fit$Z), unname(fit$alpha)), obj[t])
  }
  # Out of iterations before the tolerance is met.
  short <- lsm_quiet(net$A, niter = 3, tol = 1e-12)
  expect_false(short$converged)
  expect_length(short$obj, 4)
})

# A stand-in for the routine whose objective has a step in it, as the guards
# of the real objective make when a probability crosses 1e-9: the parameter
# x = alpha[1] moves up by step_size_alpha each iteration, the objective
# rises with x up to x = 1 and falls by `drop` past it.
stepped_routine <- function(drop) {
  f <- function(x) -100 + min(x, 1) - if (x > 1) drop else 0
  function(A, Z, alpha, step_size_z, step_size_alpha, niter, trace = FALSE) {
    obj <- numeric(0)
    for (t in seq_len(niter)) {
      obj <- c(obj, f(alpha[1]))
      alpha[1] <- alpha[1] + step_size_alpha
    }
    list(Z = Z, alpha = alpha, Phat = A, obj = c(obj, f(alpha[1])))
  }
}

ascend_with <- function(routine, x, niter, tol) {
  tessora:::ascend(matrix(0, 2, 2), matrix(0, 2, 0), c(x, 0), 0.125, 0.125, niter, tol,
                   trace = FALSE, progress = FALSE, routine = routine)
}

test_that("a fall smaller than tol ends the fit before it", {
  # Eight rises of 0.125 reach x = 1; the ninth step falls by 1.25e-7, a
  # relative change below tol: the fit stops at x = 1 without halving.
  fit <- ascend_with(stepped_routine(1e-6 * 0.125), x = 0, niter = 100, tol = 1e-6)
  expect_true(fit$converged)
  expect_identical(fit$halvings, 0L)
  expect_identical(fit$iterations, 8L)
  expect_identical(fit$obj, -100 + seq(0, 1, by = 0.125))
  expect_identical(fit$alpha[1], 1)
})

test_that("a fit whose every step falls gives up after 30 halvings", {
  # Ten rises reach x = 1 in the first chunk; past it any step falls by 20.
  expect_warning(
    fit <- ascend_with(stepped_routine(20), x = -0.25, niter = 100, tol = 0),
    "fell after iteration 10 even with step sizes halved 30 times; returning the fit of iteration 10",
    class = "tessora_fit_warning")
  expect_false(fit$converged)
  expect_identical(fit$halvings, 30L)
  expect_identical(fit$step_size_alpha, 0.125 / 2^30)
  expect_identical(fit$iterations, 10L)
  expect_identical(fit$obj, -100 + seq(-0.25, 1, by = 0.125))
  expect_identical(fit$alpha[1], 1)

  # Stuck from the start: the history is the start's objective alone.
  expect_warning(fit <- ascend_with(stepped_routine(20), x = 1, niter = 100, tol = 0),
                 "fell after iteration 0", class = "tessora_fit_warning")
  expect_identical(fit$obj, -99)
  expect_identical(fit$iterations, 0L)
})

test_that("no iterations return the start and its objective", {
  net <- model_network(20, 2, seed = 10)
  start <- lsm_init(net$A, 2)
  fit <- lsm_quiet(net$A, niter = 0)
  expect_equal(unname(fit$Z), unname(start$Z))
  expect_equal(unname(fit$alpha), unname(start$alpha))
  expect_identical(fit$obj, objective_at(net$A, unname(start$Z), unname(start$alpha)))
  expect_identical(fit$iterations, 0L)
  expect_false(fit$converged)
})

test_that("a chunk whose objective falls is run again with halved step sizes", {
  net <- model_network(40, 2, seed = 11)
  expect_silent(fit <- lsm_quiet(net$A, niter = 50, tol = 0, step_size_z = 1, step_size_alpha = 1))
  expect_gt(fit$halvings, 0)
  expect_true(all(diff(fit$obj) >= 0))
  expect_identical(fit$step_size_z, 2^-fit$halvings)
  expect_identical(fit$step_size_alpha, 2^-fit$halvings)
  expect_identical(fit$iterations, 50L)

  messages <- capture_messages(lsm_quiet(net$A, niter = 50, tol = 0, step_size_z = 1,
                                          step_size_alpha = 1, trace = TRUE))
  expect_identical(messages[1], paste("The objective fell in iterations 1 to 10; halving",
                                      "the step sizes to 0.5 and 0.5 and running them again\n"))
  expect_length(grep("^The objective fell", messages), fit$halvings)
})

test_that("defaults give a non-decreasing history on model networks and karate", {
  networks <- list(model_network(100, 2, seed = 12)$A,
                   model_network(100, 3, seed = 13, mean_alpha = -2)$A, karate)
  for (A in networks) {
    fit <- lsm_quiet(A, k = 2)
    expect_true(all(diff(fit$obj) >= 0))
    expect_identical(length(fit$obj), fit$iterations + 1L)
  }
})

test_that("trace reports the objective after each chunk", {
  net <- model_network(30, 2, seed = 14)
  messages <- character(0)
  fit <- withCallingHandlers(
    lsm_quiet(net$A, niter = 30, tol = 0, step_size_z = 1e-3,
              step_size_alpha = 1e-3, trace = TRUE),
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(messages[length(messages)],
                   sprintf("Iteration 30 objective: %.6g\n", fit$obj[31]))
  expect_match(messages, "^Iteration (10|30) objective: ")
})

test_that("the result holds what it promises and no n x n matrix", {
  fit <- lsm_quiet(karate, k = 2, niter = 20)
  expect_s3_class(fit, "lsm")
  expect_true(all(c("Z", "alpha", "obj", "iterations", "converged", "step_size_z",
                    "step_size_alpha", "call") %in% names(fit)))
  expect_identical(rownames(fit$Z), rownames(karate))
  expect_identical(names(fit$alpha), rownames(karate))
  expect_identical(fit$call[[1]], as.name("lsm"))
  sizes <- vapply(fit, function(x) length(unclass(x)), numeric(1))
  expect_lt(max(sizes), 34^2)
  expect_identical(fit$step_size_z, 2 / norm(lsm_init(karate, 2)$Z, "2")^2)
  expect_identical(fit$step_size_alpha, 4 / 68)
})

test_that("a start without structure gets the step of the noise level, not of its size", {
  set.seed(15)
  A <- matrix(rbinom(200^2, 1, 0.1), 200)
  A[lower.tri(A, diag = TRUE)] <- 0
  A <- A + t(A)
  expect_lt(norm(lsm_init(A, 2)$Z, "2")^2, 5)
  fit <- lsm_quiet(A, niter = 5, tol = 0)
  density <- sum(A) / (200 * 199)
  expect_equal(fit$step_size_z * 2^fit$halvings, 2 / (2.01 * sqrt(200 * density)))
})
