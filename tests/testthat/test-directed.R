# Directed and two-mode networks, fitted as the undirected problem of their
# joined matrix.

# The directed (or two-mode) objective straight from its definition: the
# sum over the observed entries of B (off the diagonal of a directed
# network) of a theta - log(1 + e^theta), less the penalty on U and V and
# the prior on the degrees a and b around their common mean.
two_sided_objective <- function(B, a, b, U, V, penalty, alpha_penalty, directed) {
  theta <- outer(a, b, "+")
  if (ncol(U) > 0) theta <- theta + tcrossprod(U, V)
  keep <- !is.na(B)
  if (directed) diag(keep) <- FALSE
  log1pexp <- function(x) pmax(x, 0) + log1p(exp(-abs(x)))
  degrees <- c(a, b)
  sum(B[keep] * theta[keep] - log1pexp(theta[keep])) - penalty / 2 * (sum(U^2) + sum(V^2)) -
    alpha_penalty / 2 * sum((degrees - mean(degrees))^2)
}

test_that("directed and two-mode matrices make records of their own kind", {
  A <- matrix(c(0, 1, NA, 0, 5, 0, 1, 0, 0), 3, 3, dimnames = list(c("x", "y", "z"), NULL))
  A[2, 2] <- 0
  A[1, 2] <- 0.5
  expect_warning(net <- tessora:::as_network(A, "directed"), "fractional")
  expect_identical(net$kind, "directed")
  expect_identical(net$sizes, c(3L, 3L))
  expect_identical(net$names, c("x", "y", "z"))
  expect_identical(unname(net$unobserved), cbind(3L, 1L))
  # Ties are ordered pairs, by j and then i: 2 -> 1, 1 -> 2 and 1 -> 3.
  expect_identical(unname(net$ties), cbind(c(2L, 1L, 1L), c(1L, 2L, 3L)))
  expect_identical(net$A[3, 1], 0)

  B <- matrix(c(1, 0, NA, 1, 0, 1), 2, 3, dimnames = list(c("r1", "r2"), c("a", "b", "c")))
  net <- tessora:::as_network(B, tessora:::resolve_kind(B, NULL))
  expect_identical(net$kind, "two_mode")
  expect_identical(net$sizes, c(2L, 3L))
  expect_identical(net$names, list(rows = c("r1", "r2"), cols = c("a", "b", "c")))
  expect_identical(unname(net$unobserved), cbind(1L, 2L))
  expect_identical(nrow(net$ties), 3L)

  # An asymmetric square matrix is directed unless `directed = FALSE`.
  A[1, 2] <- 0
  expect_message(kind <- tessora:::resolve_kind(A), "not symmetric, so it is fitted as a directed")
  expect_identical(kind, "directed")
  expect_warning(net <- tessora:::as_network(A, tessora:::resolve_kind(A, FALSE)), "not symmetric")
  expect_identical(net$kind, "undirected")
})

test_that("the joined problem hides the pairs within each side as blocks", {
  A <- two_sided_network(12, 12, 1, seed = 1, missing = 5)
  problem <- tessora:::lsm_problem(tessora:::as_network(A, "directed"), list())
  expect_identical(problem$n, 24L)
  expect_identical(problem$blocks, list(1:12, 13:24))
  # Only the self-pairs (i, 12 + i) and the NA entries are listed.
  expect_identical(nrow(problem$unobserved), 12L + 5L)
  expect_true(all(problem$unobserved[, 1] <= 12 & problem$unobserved[, 2] > 12))
  expect_equal(problem$A[1:12, 13:24], ifelse(is.na(A), 0, A))
  expect_equal(problem$A, t(problem$A))
})

test_that("the oracle's value and gradient are the directed objective's", {
  cases <- list(
    list(n1 = 10, n2 = 10, directed = TRUE, penalty = 0.5, alpha_penalty = 0.1, scale = 1),
    list(n1 = 10, n2 = 10, directed = TRUE, penalty = 0, alpha_penalty = 0, scale = 1),
    list(n1 = 8, n2 = 5, directed = FALSE, penalty = 0.5, alpha_penalty = 0.1, scale = 1),
    # Logits beyond the routine's guards: the left-out pairs come back
    # exactly, and those just inside them carry the routine's rounding of
    # log(1 - p) for p near 1, some 1e-10 of the total.
    list(n1 = 10, n2 = 10, directed = TRUE, penalty = 0.5, alpha_penalty = 0, scale = 12,
         tolerance = 1e-9)
  )
  for (case in cases) {
    B <- two_sided_network(case$n1, case$n2, 2, seed = 3, missing = 6)
    N <- case$n1 + case$n2
    set.seed(4)
    Z <- matrix(rnorm(N * 2, sd = 0.5), N, 2)
    Z <- sweep(Z, 2, colMeans(Z))
    alpha <- rnorm(N, -0.5) * case$scale
    rows <- seq_len(case$n1)
    f <- function(Z, alpha) {
      two_sided_objective(B, alpha[rows], alpha[-rows], Z[rows, , drop = FALSE],
                          Z[-rows, , drop = FALSE], case$penalty, case$alpha_penalty,
                          case$directed)
    }
    kind <- if (case$directed) "directed" else "two_mode"
    terms <- tessora:::objective_terms("unobserved", case$penalty, case$alpha_penalty)
    oracle <- tessora:::dense_oracle(tessora:::as_network(B, kind), terms)
    oracle$start(2, Z, alpha)
    label <- paste(kind, case$penalty, case$alpha_penalty, case$scale)
    # Twice: the second evaluation finds the blocks set at the first point.
    for (at in list(Z, Z * 0.5)) {
      result <- oracle$evaluate(at, alpha, c(z = 1e-3, alpha = 1e-3))
      expect_equal(as.numeric(result$value), f(at, alpha), tolerance = if (is.null(case$tolerance)) 1e-10 else case$tolerance,
                   label = label)
    }
    numeric <- numeric_gradient(f, at, alpha)
    expect_equal(result$gradient[seq_len(N)], numeric$alpha, tolerance = 1e-6, label = label)
    expect_equal(matrix(result$gradient[-seq_len(N)], N),
                 sweep(numeric$Z, 2, colMeans(numeric$Z)), tolerance = 1e-6, label = label)
    expect_equal(oracle$loglik(at, alpha), f(at, alpha) - tessora:::terms_value(terms, at, alpha),
                 tolerance = 1e-12, label = label)
  }
})

# The directed objective climbed by L-BFGS-B over the same centred positions
# as the fit (the mean position of all senders and receivers is 0), with its
# analytic gradient, from a start near zero.
optim_two_sided <- function(B, k, penalty, alpha_penalty, directed, seed) {
  n1 <- nrow(B)
  n2 <- ncol(B)
  N <- n1 + n2
  keep <- !is.na(B)
  if (directed) diag(keep) <- FALSE
  A <- ifelse(keep, B, 0)
  unpack <- function(par) {
    W <- matrix(par[N + seq_len(N * k)], N, k)
    W <- sweep(W, 2, colMeans(W))
    list(a = par[seq_len(n1)], b = par[n1 + seq_len(n2)], U = W[seq_len(n1), , drop = FALSE],
         V = W[n1 + seq_len(n2), , drop = FALSE])
  }
  f <- function(par) {
    p <- unpack(par)
    -two_sided_objective(B, p$a, p$b, p$U, p$V, penalty, alpha_penalty, directed)
  }
  g <- function(par) {
    p <- unpack(par)
    R <- (A - plogis(outer(p$a, p$b, "+") + tcrossprod(p$U, p$V))) * keep
    degrees <- c(p$a, p$b)
    prior <- -alpha_penalty * (degrees - mean(degrees))
    W <- rbind(R %*% p$V - penalty * p$U, crossprod(R, p$U) - penalty * p$V)
    -c(rowSums(R) + prior[seq_len(n1)], colSums(R) + prior[n1 + seq_len(n2)],
       sweep(W, 2, colMeans(W)))
  }
  set.seed(seed)
  start <- c(numeric(N), rnorm(N * k, sd = 0.5))
  found <- optim(start, f, g, method = "L-BFGS-B",
                 control = list(factr = 1, pgtol = 0, maxit = 10000))
  c(list(objective = -found$value), unpack(found$par))
}

test_that("a directed or two-mode fit reaches the optimum of its objective", {
  cases <- list(
    list(n1 = 30, n2 = 30, k = 2, penalty = 1, alpha_penalty = 0, method = "quasi_newton"),
    list(n1 = 30, n2 = 30, k = 1, penalty = 1, alpha_penalty = 0.1, method = "quasi_newton"),
    # The plain rounds set the hidden blocks only between rounds: they take
    # some 15,000 iterations here.
    list(n1 = 30, n2 = 30, k = 2, penalty = 1, alpha_penalty = 0, method = "plain"),
    list(n1 = 25, n2 = 15, k = 1, penalty = 1, alpha_penalty = 0.1, method = "quasi_newton")
  )
  for (case in cases) {
    B <- two_sided_network(case$n1, case$n2, case$k, seed = 2)
    directed <- case$n1 == case$n2
    label <- paste(case$n1, case$n2, case$k, case$alpha_penalty, case$method)
    fit <- suppressMessages(lsm_quiet(B, case$k, penalty = case$penalty,
                                      alpha_penalty = case$alpha_penalty,
                                      directed = if (directed) TRUE, tol = 1e-12,
                                      niter = 30000,
                                      control = lsm_control(method = case$method)))
    expect_identical(fit$network_kind, if (directed) "directed" else "two_mode", label = label)
    reported <- fit$objective[length(fit$objective)]
    expect_equal(reported, two_sided_objective(B, fit$alpha_out, fit$alpha_in, fit$U, fit$V,
                                               case$penalty, case$alpha_penalty, directed),
                 tolerance = 1e-10, label = label)
    found <- optim_two_sided(B, case$k, case$penalty, case$alpha_penalty, directed, seed = 1)
    expect_equal(reported, found$objective, tolerance = 1e-6, label = label)
    expect_equal(fitted(fit), plogis(outer(found$a, found$b, "+") + tcrossprod(found$U, found$V)),
                 tolerance = 1e-4, label = label)
    expect_equal(mean(fit$alpha_out), mean(fit$alpha_in), label = label)
  }
})

test_that("a directed fit is reported in the network's own terms", {
  B <- two_sided_network(12, 12, 1, seed = 5, missing = 0)
  dimnames(B) <- list(letters[1:12], letters[1:12])
  fit <- lsm_quiet(B, 1, directed = TRUE)
  expect_identical(names(fit$alpha_out), letters[1:12])
  expect_identical(rownames(fit$V), letters[1:12])
  expect_identical(dim(fit$U), c(12L, 1L))
  expect_null(fit$Z)
  expect_identical(dimnames(fitted(fit)), list(letters[1:12], letters[1:12]))
  expect_output(print(fit), "directed network: 12 nodes, k = 1")
  expect_output(print(summary(fit)), "directed, 12 nodes")

  C <- two_sided_network(9, 4, 1, seed = 5, missing = 0)
  fit <- lsm_quiet(C, 1)
  expect_identical(dim(fitted(fit)), c(9L, 4L))
  expect_identical(fit$sizes, c(9L, 4L))
})

test_that("directed and two-mode input is refused where it cannot be fitted", {
  A <- two_sided_network(6, 6, 1, seed = 6, missing = 0)
  cases <- list(
    list(call = quote(lsm(matrix(0, 3, 4), directed = TRUE)), message = "square"),
    list(call = quote(lsm(A, directed = "yes")), message = "`directed` must be TRUE or FALSE"),
    list(call = quote(lsm(1:4, directed = TRUE)), message = "`A` must be a numeric"),
    list(call = quote(lsm(A, directed = TRUE, self = "non_tie")), message = "`self` must be"),
    list(call = quote(lsm(A, 7)), message = "`k` must be a whole number between 0 and 6, the number of nodes,"),
    list(call = quote(lsm(A[, 1:4], 5)), message = "between 0 and 4, the number of nodes on the smaller side"),
    list(call = quote(lsm(A, directed = TRUE, Z = matrix(0, 6, 2))), message = "`Z` must be a numeric 12 x 2 matrix \\(rbind\\(U, V\\)"),
    list(call = quote(lsm(local({
      A[2, -2] <- NA
      A
    }), directed = TRUE)), message = "no observed pair in row 2"),
    list(call = quote(lsm(cbind(c(1, 0, 1), NA))), message = "no observed pair in column 2")
  )
  for (case in cases) {
    expect_error(eval(case$call), case$message, class = "tessora_argument_error",
                 label = deparse(case$call))
  }
})

test_that("directed and two-mode fits take several starts, given starts and a way out of a saddle", {
  cases <- list(list(n1 = 20, n2 = 20, directed = TRUE), list(n1 = 6, n2 = 24, directed = FALSE))
  for (case in cases) {
    B <- two_sided_network(case$n1, case$n2, 2, seed = 3, missing = 5)
    label <- paste(case$n1, case$n2)
    best <- lsm_quiet(B, 2)
    one <- lsm_quiet(B, 2, nstart = 1)
    expect_identical(nrow(best$starts), 20L, label = label)
    # Both stop where a step gains less than tol = 1e-9 of the objective.
    expect_gte(tessora:::final_objective(best),
               tessora:::final_objective(one) * (1 + 1e-8), label = label)
    expect_identical(best$network_kind, if (case$directed) "directed" else "two_mode")
    # A fit goes on from its own point, given as the joined problem's start.
    again <- lsm_quiet(B, 2, Z = rbind(best$U, best$V), alpha = c(best$alpha_out, best$alpha_in))
    expect_equal(tessora:::final_objective(again), tessora:::final_objective(best),
                 tolerance = 1e-8, label = label)
    expect_lt(again$iterations, 20)
    # Positions at 0 are a saddle, which the fit leaves for the optimum.
    flat <- lsm_quiet(B, 2, Z = matrix(0, case$n1 + case$n2, 2))
    expect_equal(tessora:::final_objective(flat), tessora:::final_objective(one),
                 tolerance = 1e-7, label = label)
  }
})

test_that("the memory check counts a directed network's nodes twice and says so", {
  needed <- tessora:::lsm_bytes(2000, 2)
  expect_error(tessora:::check_dense_memory("directed", c(1000, 1000), 2, available = needed),
               "fitting a directed network of n = 1,000 nodes \\(2,000 placed, as senders and receivers\\) needs",
               class = "tessora_memory_error")
  expect_identical(tessora:::placed_nodes(matrix(0, 3, 5), "two_mode"), 8L)
})

test_that("held-out ordered pairs of a directed network are predicted better than by symmetrising", {
  # Receivers a quarter turn from their senders: i sends where it does not
  # receive from, which no undirected fit can say.
  set.seed(11)
  n <- 60
  U <- matrix(rnorm(2 * n, sd = 1.2), n, 2)
  V <- U %*% matrix(c(0, 1, -1, 0), 2, 2)
  A <- matrix(rbinom(n^2, 1, plogis(-1.5 + tcrossprod(U, V))), n, n)
  diag(A) <- 0
  off <- which(row(A) != col(A))
  hidden <- arrayInd(sample(off, round(0.1 * length(off))), dim(A))
  train <- A
  train[hidden] <- NA
  directed <- lsm_quiet(train, 2, nstart = 1)
  symmetrised <- suppressWarnings(lsm_quiet(train, 2, nstart = 1, directed = FALSE))
  tie <- A[hidden] == 1
  auc_directed <- tessora:::auc(predict(directed, hidden), tie)
  auc_symmetrised <- tessora:::auc(predict(symmetrised, hidden), tie)
  expect_gt(auc_directed, auc_symmetrised + 0.1)
  expect_gt(auc_directed, 0.75)
})
