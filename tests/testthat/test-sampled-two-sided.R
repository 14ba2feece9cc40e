# The sampled likelihood of directed and two-mode networks: the joined
# problem of their row and column nodes, each node drawing from the other
# side.

# An n1 x n2 model network (directed where n2 is NULL: n x n, no diagonal)
# with `hidden` entries NA, a point of the joined problem, and the
# objective and gradient there computed densely.
two_sided_fixture <- function(n1, n2 = NULL, hidden = 15, seed = 1, penalty = 1,
                              alpha_penalty = 0.1) {
  set.seed(seed)
  directed <- is.null(n2)
  n2 <- n2 %||% n1
  X <- matrix(rnorm(2 * n1), n1)
  Y <- matrix(rnorm(2 * n2), n2)
  theta <- outer(rnorm(n1, -1), rnorm(n2, -1), "+") + X %*% t(Y)
  B <- matrix(rbinom(n1 * n2, 1, plogis(theta)), n1, n2)
  observed <- matrix(TRUE, n1, n2)
  if (directed) {
    diag(B) <- 0
    diag(observed) <- FALSE
  }
  off <- which(observed)
  B[sample(off, hidden)] <- NA
  observed <- observed & !is.na(B)
  N <- n1 + n2
  at <- list(Z = local({ W <- matrix(rnorm(2 * N, sd = 0.5), N); sweep(W, 2, colMeans(W)) }),
             alpha = rnorm(N, -1))
  rows <- seq_len(n1)
  cols <- n1 + seq_len(n2)
  theta <- outer(at$alpha[rows], at$alpha[cols], "+") + at$Z[rows, ] %*% t(at$Z[cols, ])
  A <- B
  A[is.na(A)] <- 0
  R <- (A - plogis(theta)) * observed
  centred <- at$alpha - mean(at$alpha)
  kind <- if (directed) "directed" else "two_mode"
  list(B = B, net = tessora:::as_sparse_network(B, kind), at = at, penalty = penalty,
       alpha_penalty = alpha_penalty,
       value = sum((A * theta - log1p(exp(theta)))[observed]) - penalty / 2 * sum(at$Z^2) -
         alpha_penalty / 2 * sum(centred^2),
       alpha = c(rowSums(R), colSums(R)) - alpha_penalty * centred,
       Z = rbind(R %*% at$Z[cols, ], t(R) %*% at$Z[rows, ]) - penalty * at$Z)
}

two_sided_pass <- function(fx, draws, iteration = 1, mode = "value", chunks = 1) {
  terms <- tessora:::objective_terms("unobserved", fx$penalty, fx$alpha_penalty)
  shared <- tessora:::sampled_shared(fx$at$Z, fx$at$alpha, draws, 1, iteration, terms,
                                     mode = mode, sides = fx$net$sides)
  do.call(rbind, lapply(tessora:::sampled_chunks(fx$net, chunks), tessora:::sampled_pass, shared))
}

two_sided_value <- function(fx, rows) {
  terms <- tessora:::objective_terms("unobserved", fx$penalty, fx$alpha_penalty)
  tessora:::sampled_value(rows[, 1], fx$at$Z, fx$at$alpha, terms)
}

test_that("with every partner drawn the objective and gradient are the dense ones", {
  # A directed network, a two-mode one, and one whose 1030 row nodes make
  # two blocks beside the one block of its column nodes, where the row
  # nodes draw every partner from the 20 columns with 25 draws and the
  # column nodes draw from the rows.
  cases <- list(list(n1 = 40, n2 = NULL, draws = 39),
                list(n1 = 30, n2 = 50, draws = 49),
                list(n1 = 1030, n2 = 20, draws = 1029))
  for (case in cases) {
    fx <- two_sided_fixture(case$n1, case$n2)
    rows <- two_sided_pass(fx, case$draws)
    expect_equal(two_sided_value(fx, rows), fx$value, tolerance = 1e-12)
    expect_equal(rows[, 2], numeric(fx$net$n))
    rows <- two_sided_pass(fx, case$draws, mode = "step", chunks = 2)
    expect_equal(rows[, 2], fx$alpha, tolerance = 1e-10)
    expect_equal(rows[, 3:4], unname(fx$Z), tolerance = 1e-10)
  }
})

test_that("the sampled objective and gradient of a two-sided network are unbiased", {
  # Directed with 8 draws; two-mode where the rows draw every column
  # (25 draws of 20) and the columns draw 25 of 1030 rows.
  cases <- list(list(n1 = 40, n2 = NULL, draws = 8, runs = 300),
                list(n1 = 1030, n2 = 20, draws = 25, runs = 100))
  for (case in cases) {
    fx <- two_sided_fixture(case$n1, case$n2)
    runs <- lapply(seq_len(case$runs), function(t) two_sided_pass(fx, case$draws, t, "step"))
    values <- vapply(runs, function(r) two_sided_value(fx, r), 0)
    expect_lt(abs(mean(values) - fx$value), 4 * sd(values) / sqrt(length(values)))
    grads <- sapply(runs, function(r) r[, 2])
    spread <- apply(grads, 1, sd) / sqrt(ncol(grads))
    drawn <- spread > 0
    expect_lt(max(abs((rowMeans(grads) - fx$alpha)[drawn] / spread[drawn])), 4.5)
    expect_equal(rowMeans(grads)[!drawn], fx$alpha[!drawn], tolerance = 1e-10)
  }
})

# An n1 x n2 sparse model network (directed where n2 is NULL) with about
# `degree` ties per row node.
two_sided_model <- function(n1, n2 = NULL, degree = 10, seed = 1) {
  set.seed(seed)
  directed <- is.null(n2)
  n2 <- n2 %||% n1
  X <- matrix(rnorm(2 * n1), n1)
  theta <- outer(rnorm(n1, 0, 0.5), rnorm(n2, 0, 0.5), "+") +
    X %*% t(if (directed) X + matrix(rnorm(2 * n1, sd = 0.5), n1) else matrix(rnorm(2 * n2), n2))
  shift <- uniroot(function(s) sum(plogis(theta + s)) / n1 - degree, c(-20, 5))$root
  B <- matrix(rbinom(n1 * n2, 1, plogis(theta + shift)), n1, n2)
  if (directed) diag(B) <- 0
  B
}

test_that("the sampled fit of a directed or two-mode network is close to the dense fit", {
  skip_if_not_installed("Matrix")
  cases <- list(list(n1 = 150, n2 = NULL), list(n1 = 200, n2 = 80))
  for (case in cases) {
    B <- two_sided_model(case$n1, case$n2)
    dense <- lsm(B, 2, progress = FALSE)
    sampled <- lsm(Matrix::Matrix(B, sparse = TRUE), 2, likelihood = "sampled", cores = 1,
                   progress = FALSE)
    expect_identical(sampled$network_kind, dense$network_kind)
    expect_identical(sampled$sizes, dense$sizes)
    off <- if (is.null(case$n2)) row(B) != col(B) else TRUE
    expect_gt(cor(predict(dense)[off], predict(sampled)[off]), 0.97)
    expect_lt(abs(sampled$loglik - dense$loglik), 0.02 * abs(dense$loglik))
    expect_equal(mean(sampled$alpha_out), mean(sampled$alpha_in))
    # Every partner drawn: the exact objective, near the dense optimum.
    exact <- lsm(B, 2, likelihood = "sampled", cores = 1, progress = FALSE, niter = 40,
                 control = lsm_control(draws = max(dim(B))))
    expect_equal(attr(exact$loglik, "se"), 0)
    expect_lt(abs(exact$loglik - dense$loglik), 5e-3 * abs(dense$loglik))
  }
})

test_that("every form of a directed network, and its unobserved pairs, give the same fit", {
  skip_if_not_installed("Matrix")
  skip_if_not_installed("igraph")
  B <- two_sided_model(60)
  dimnames(B) <- list(sprintf("v%02d", 1:60), sprintf("v%02d", 1:60))
  fit <- function(A, ...) {
    out <- lsm(A, 2, likelihood = "sampled", niter = 5, cores = 1, progress = FALSE, ...)
    out[c("U", "V", "alpha_out", "alpha_in", "objective", "loglik", "ties", "unobserved")]
  }
  here <- fit(B)
  expect_identical(names(here$alpha_out), rownames(B))
  edges <- which(B == 1, arr.ind = TRUE)
  forms <- list(sparse = Matrix::Matrix(B, sparse = TRUE),
                graph = igraph::graph_from_adjacency_matrix(B, mode = "directed"),
                edges = data.frame(from = rownames(B)[edges[, 1]], to = rownames(B)[edges[, 2]]))
  for (form in names(forms)) {
    expect_identical(fit(forms[[form]], directed = TRUE)[c("U", "V", "objective")],
                     here[c("U", "V", "objective")], label = form)
  }
  # Pairs given as unobserved, by name and by number, are NA entries.
  given <- cbind(c(1, 5, 9), c(2, 4, 30))
  hidden <- B
  hidden[given] <- NA
  by_number <- fit(B, unobserved = given)
  expect_identical(by_number, fit(hidden))
  expect_identical(fit(B, unobserved = cbind(rownames(B)[given[, 1]], rownames(B)[given[, 2]])),
                   by_number)
  expect_identical(by_number$unobserved, cbind(i = c(1L, 5L, 9L), j = c(2L, 4L, 30L)))
})

test_that("the sampled fit of a directed network is the same on every backend", {
  skip_if_not_installed("Matrix")
  # Three blocks of senders and three of receivers.
  set.seed(3)
  n <- 3000
  pairs <- matrix(sample(n, 2 * 2e4, TRUE), ncol = 2)
  pairs <- unique(pairs[pairs[, 1] != pairs[, 2], ])
  A <- Matrix::sparseMatrix(pairs[, 1], pairs[, 2], x = 1, dims = c(n, n))
  fit <- function(...) {
    out <- lsm(A, 2, likelihood = "sampled", niter = 3, progress = FALSE, ...)
    out[c("U", "V", "alpha_out", "alpha_in", "objective", "loglik")]
  }
  expect_same_on_backends(fit)
})
