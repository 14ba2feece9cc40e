# The penalty on the positions: its gradient through the routine, the fit it
# gives, and its place in lsm_select().

test_that("the oracle's value and gradient are the objective's, with the terms in the matrix or not", {
  net <- model_network(12, 2, seed = 4)
  Z <- scale(net$Z + 0.3, scale = FALSE)
  attributes(Z) <- list(dim = dim(Z))
  alpha <- net$alpha
  for (case in list(list(self = "unobserved", penalty = 0.7), list(self = "non_tie", penalty = 2))) {
    f <- function(Z, alpha) direct_objective(net$A, Z, alpha, self = case$self, penalty = case$penalty)
    numeric <- numeric_gradient(f, Z, alpha)
    terms <- tessora:::objective_terms(case$self, case$penalty)
    # The same terms acting through their gradients alone: the routine's
    # matrix then holds neither the shift nor a zero diagonal.
    alone <- lapply(terms, function(term) term[setdiff(names(term), c("shift", "diagonal"))])
    for (realised in list(list(terms = terms, label = "in the matrix"),
                          list(terms = alone, label = "by their gradients"))) {
      oracle <- tessora:::dense_oracle(tessora:::as_adjacency(net$A), realised$terms)
      oracle$start(2, Z, alpha)
      at <- oracle$evaluate(Z, alpha, c(z = 1e-3, alpha = 1e-3))
      label <- paste(case$self, case$penalty, realised$label)
      expect_equal(as.numeric(at$value), f(Z, alpha), tolerance = 1e-10, label = label)
      expect_equal(at$gradient[1:12], numeric$alpha, tolerance = 1e-6, label = label)
      expect_equal(matrix(at$gradient[-(1:12)], 12), sweep(numeric$Z, 2, colMeans(numeric$Z)),
                   tolerance = 1e-6, label = label)
    }
  }
})

test_that("each term's gradient at some nodes and its curvature are its value's derivatives", {
  set.seed(3)
  n <- 5
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n)
  nodes <- c(4, 2)
  cases <- list(self = tessora:::objective_terms("non_tie"),
                penalty = tessora:::objective_terms("unobserved", 0.7),
                degrees = tessora:::objective_terms("unobserved", 0, 0.4),
                all = tessora:::objective_terms("non_tie", 0.7, 0.4))
  for (name in names(cases)) {
    terms <- cases[[name]]
    f <- function(Z, alpha) tessora:::terms_value(terms, Z, alpha)
    numeric <- numeric_gradient(f, Z, alpha)
    # Given the mean of every node's alpha, not of those of `nodes`.
    got <- tessora:::terms_node_gradient(terms, Z, alpha, nodes, mean(alpha))
    expect_equal(got$alpha, numeric$alpha[nodes], tolerance = 1e-7, label = name)
    expect_equal(got$Z, numeric$Z[nodes, ], tolerance = 1e-7, label = name)
    # Minus the Hessian in (alpha, Z column by column), by second differences.
    x <- c(alpha, Z)
    at <- function(x) f(matrix(x[-seq_len(n)], n), x[seq_len(n)])
    h <- 1e-4
    e <- diag(h, length(x))
    hessian <- outer(seq_along(x), seq_along(x), Vectorize(function(a, b) {
      (at(x + e[, a] + e[, b]) - at(x + e[, a] - e[, b]) - at(x - e[, a] + e[, b]) +
         at(x - e[, a] - e[, b])) / (4 * h^2)
    }))
    blocks <- tessora:::terms_curvature(terms, Z, alpha)
    curvature <- tessora:::dense_terms(blocks, tessora:::terms_coupling(terms, n), 3)
    expect_equal(curvature, -hessian, tolerance = 1e-6, label = name)
    expect_identical(tessora:::terms_curvature(terms, Z, alpha, nodes), blocks[nodes, ],
                     label = name)
  }
})

test_that("a term that acts by its gradient alone gives the fit of its shift", {
  net <- model_network(40, 2, seed = 12)
  fit <- lsm_quiet(net$A, 2, penalty = 1, alpha_penalty = 0)
  terms <- tessora:::objective_terms("unobserved", 1)
  terms$penalty[c("shift", "shift_diagonal")] <- NULL
  oracle <- tessora:::dense_oracle(tessora:::as_adjacency(net$A), terms)
  start <- oracle$start(2)
  start$Z <- sweep(start$Z, 2, colMeans(start$Z))
  start$step_size_z <- tessora:::default_step_z(start$Z, tessora:::noise_level(40, oracle$density))
  start$step_size_alpha <- tessora:::default_step_alpha(40)
  control <- c(lsm_control(), list(niter = 5000, tol = 1e-9, trace = FALSE, progress = FALSE))
  alone <- tessora:::ascend_quasi_newton(oracle, start, control)
  expect_true(alone$converged)
  expect_equal(alone$objective[length(alone$objective)], fit$objective[length(fit$objective)],
               tolerance = 1e-8)
  expect_error(tessora:::ascend_plain(oracle, start, c(control, list(method = "plain"))),
               "climb only terms that the routine's matrix carries",
               class = "tessora_argument_error")
})

test_that("the shift is the same added in one step or by blocks of columns", {
  net <- model_network(7, 1, seed = 2)
  A <- net$A
  A[2, 5] <- A[5, 2] <- NA
  # The unobserved pair's entries hold 0 until the fit sets them.
  want <- ifelse(is.na(A), 0, A) + 0.5 / 7
  diag(want) <- diag(A) + 0.5 / 7 - 0.5
  for (width in list(NULL, 1L, 3L, 7L)) {
    problem <- tessora:::lsm_problem(tessora:::as_adjacency(A), tessora:::objective_terms("unobserved", 0.5))
    tessora:::shift_matrix(problem, width)
    expect_identical(unname(problem$A), unname(want), label = if (is.null(width)) "one step" else paste(width, "columns"))
    expect_identical(problem$shift, 0.5 / 7)
  }
})

test_that("penalty = 0 is the maximum-likelihood fit", {
  net <- model_network(60, 2, seed = 31)
  # With self-pairs as non-ties nothing changes between rounds.
  fit <- lsm_quiet(net$A, 2, penalty = 0, niter = 300, self = "non_tie", alpha_penalty = 0, control = lsm_control(method = "plain"))
  start <- lsm_init(net$A, 2)
  whole <- lsm_pgd(net$A, unname(start$Z), unname(start$alpha), fit$step_size_z,
                   fit$step_size_alpha, fit$iterations)
  expect_identical(fit$shortened, 0L)
  expect_identical(fit$routine_objective, whole$obj)
  expect_identical(unname(fit$Z), whole$Z)
  # The degrees alone are not penalised.
  plain <- lsm_quiet(karate, 0, penalty = 0)
  penalised <- lsm_quiet(karate, 0, penalty = 3)
  expect_identical(penalised$objective, plain$objective)
  expect_identical(penalised$alpha, plain$alpha)
})

test_that("karate's default fit converges silently with every expected tie", {
  fit <- expect_silent(lsm(karate, k = 2, progress = FALSE))
  expect_true(fit$converged)
  expect_identical(fit$problems$guarded, 0L)
  P <- fitted(fit)
  expect_equal(sum(P[upper.tri(P)]), 78, tolerance = 0.01 / 78)
  expect_equal(as.numeric(logLik(fit)), direct_objective(karate, unname(fit$Z), unname(fit$alpha)),
               tolerance = 1e-10)
  # On the principal axes, the strongest first.
  expect_equal(crossprod(fit$Z)[1, 2], 0, tolerance = 1e-8)
  strength <- tessora:::dimension_strength(fit$Z)
  expect_equal(sqrt(colMeans(fit$Z^2)), strength, ignore_attr = TRUE)
  expect_true(strength[1] >= strength[2])
})

test_that("dimensions the network does not support shrink to zero", {
  fits <- lapply(2:4, function(k) lsm_quiet(karate, k = k, penalty = 3))
  objectives <- vapply(fits, function(fit) fit$objective[length(fit$objective)], 0)
  expect_equal(objectives, rep(objectives[1], 3), tolerance = 1e-5)
  strength <- tessora:::dimension_strength(fits[[3]]$Z)
  expect_true(all(strength[3:4] < 1e-3))
  expect_output(print(fits[[3]]), "shrunk to zero")
  expect_output(print(summary(fits[[3]])), "2 shrunk to zero by the penalty")
})

test_that("a bad penalty is refused, naming it", {
  for (penalty in list(-1, NA, Inf, c(1, 2), "1")) {
    expect_error(lsm(karate, 2, penalty = penalty), "`penalty` must be a finite number from 0",
                 class = "tessora_argument_error", label = deparse(penalty))
  }
  for (penalty in list(c(1, -1), c(1, NA), c(1, Inf), numeric(0), "1")) {
    expect_error(lsm_select(karate, k = 1, penalty = penalty, folds = 2),
                 "`penalty` must hold finite numbers from 0", class = "tessora_argument_error",
                 label = deparse(penalty))
  }
  expect_error(lsm_select(karate, k = 1, penalty = c(1, 1), folds = 2), "must not repeat",
               class = "tessora_argument_error")
})

test_that("lsm_select() scores every k and penalty, warm-starting down the penalties", {
  # A fold can leave a node of karate without ties, whose degree runs off.
  got <- suppressWarnings(lsm_select(karate, k = 1:2, penalty = c(0.3, 1, 3), folds = 3, seed = 5),
                          classes = "tessora_fit_warning")
  expect_identical(got$table$k, rep(1:2, each = 3))
  expect_identical(got$table$penalty, rep(c(0.3, 1, 3), 2))
  best <- which.max(got$table$heldout_loglik)
  expect_identical(c(got$k, got$penalty), c(got$table$k[best], got$table$penalty[best]))
  expect_identical(got$fit$penalty, got$penalty)
  expect_identical(nrow(got$folds), 18L)
  expect_equal(got$table$heldout_loglik,
               as.vector(tapply(got$folds$heldout_loglik,
                                list(got$folds$penalty, got$folds$k), mean)))
  expect_identical(got$fit$call$penalty, got$penalty)
})

test_that("a choice at either end of the penalties is warned of, naming that end", {
  # Karate's fits predict better the more they are shrunk, up to a point;
  # the model network's positions are real.
  model <- model_network(60, 2, seed = 3)$A
  cases <- list(
    list(A = karate, penalty = c(0.3, 1), message = "penalty \\(k = 2, penalty = 1\\) is the largest"),
    list(A = model, penalty = c(1, 3), message = "penalty \\(k = 2, penalty = 3\\) is the largest"),
    list(A = karate, penalty = c(3, 10), message = "penalty \\(k = 2, penalty = 3\\) is the smallest")
  )
  for (case in cases) {
    expect_warning(lsm_select(case$A, k = 2, penalty = case$penalty, folds = 3, seed = 5,
                              progress = FALSE),
                   case$message, class = "tessora_fit_warning")
  }
  # Where both penalties shrink every dimension, the choice is the degrees
  # alone, at no edge: a larger penalty gives the same fit.
  expect_silent(got <- lsm_select(karate, k = 2, penalty = c(10, 30), folds = 3, seed = 5,
                                  progress = FALSE))
  expect_identical(got$k, 0L)
  expect_identical(unname(got$edge), c(NA_character_, NA_character_))
})

test_that("a dimension a larger penalty shrank to zero starts afresh at the next one", {
  got <- suppressWarnings(lsm_select(karate, k = 2, penalty = c(1, 10), folds = 2, seed = 3),
                          classes = "tessora_fit_warning")
  # At penalty 10 both of karate's dimensions shrink to zero; at 1 they are back.
  expect_equal(got$table$loglik[2], as.numeric(logLik(lsm_quiet(karate, 0))), tolerance = 1e-5)
  expect_gt(got$table$loglik[1], got$table$loglik[2] + 50)
})

test_that("a fit that converged at the saddle of shrunk dimensions goes on from it", {
  # The Petersen graph: every node alike, and the spectral start has no
  # positions to speak of, from which the ascent converges to Z = 0.
  A <- matrix(0, 10, 10)
  A[rbind(cbind(1:5, c(2:5, 1)), cbind(1:5, 6:10), cbind(6:10, c(8, 9, 10, 6, 7)))] <- 1
  A <- A + t(A)
  messages <- capture_messages(fit <- lsm_quiet(A, 2, nstart = 1, trace = TRUE))
  expect_match(messages, "is a saddle; going on", all = FALSE)
  expect_true(fit$converged)
  expect_true(all(tessora:::dimension_strength(fit$Z) > 0.5))
  expect_true(all(diff(fit$objective) >= 0))
  expect_length(fit$objective, fit$iterations + 1L)
  expect_length(fit$routine_objective, fit$iterations + 1L)
  expect_equal(fit$objective[length(fit$objective)],
               direct_objective(A, unname(fit$Z), unname(fit$alpha), penalty = 0.3,
                                alpha_penalty = fit$alpha_penalty), tolerance = 1e-10)
  # Where the penalty outweighs the curvature, Z = 0 is the maximum.
  flat <- lsm_quiet(A, 2, penalty = 10, nstart = 1)
  expect_true(all(tessora:::dimension_strength(flat$Z) < 1e-3))
})
