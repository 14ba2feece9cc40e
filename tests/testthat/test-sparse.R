# Networks as their pairs alone: the sparse record of every form, the
# unobserved pairs lsm() is given, the likelihood it chooses and the start
# from the ties.

# Evaluates code with the sampled fit replaced by `engine`, and unless
# `dense`, as_adjacency() and as_network() by functions that fail, so that a
# path that densifies cannot pass unseen.
with_engine <- function(engine, code, dense = FALSE) {
  swap <- list(sampled_lsm = engine)
  if (!dense) {
    swap$as_adjacency <- function(A) stop("the network was made dense")
    swap$as_network <- function(A, kind) stop("the network was made dense")
  }
  old <- lapply(names(swap), get, envir = asNamespace("tessora"))
  names(old) <- names(swap)
  for (name in names(swap)) utils::assignInNamespace(name, swap[[name]], "tessora")
  on.exit(for (name in names(old)) utils::assignInNamespace(name, old[[name]], "tessora"))
  code
}

# A sampled fit that keeps what it was handed.
recording_engine <- function() {
  seen <- new.env()
  list(seen = seen, engine = function(net, k, penalty, settings, Z = NULL, alpha = NULL,
                                      draws = 20, seed = NULL, cores = NULL) {
    seen$args <- list(net = net, k = k, penalty = penalty, settings = settings, Z = Z,
                      alpha = alpha, draws = draws, seed = seed, cores = cores)
    structure(list(likelihood = "sampled"), class = "lsm")
  })
}

# A small undirected network with names, a self-loop, unobserved pairs (one
# of them NA on one side only) and a repeated tie in the edge list.
sparse_fixture <- function() {
  set.seed(5)
  n <- 12
  A <- matrix(0, n, n)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, 0.3)
  A <- A + t(A)
  A[1, 2] <- A[2, 1] <- 1
  dimnames(A) <- list(letters[1:n], letters[1:n])
  A
}

test_that("every form gives the ties, unobserved pairs and names of the dense conversion", {
  skip_if_not_installed("Matrix")
  skip_if_not_installed("igraph")
  skip_if_not_installed("network")
  A <- sparse_fixture()
  hidden <- A
  hidden[3, 5] <- hidden[5, 3] <- NA
  hidden[7, 1] <- NA
  hidden[4, 4] <- 1
  observed <- which(upper.tri(A) & A == 1, arr.ind = TRUE)
  edges <- data.frame(from = c(observed[, 1], 1, 3, 9), to = c(observed[, 2], 2, 4, 9),
                      weight = c(rep(1, nrow(observed)), 1, NA, 0))
  missing_edges <- network::network(A, directed = FALSE)
  network::set.edge.attribute(missing_edges, "na", seq_along(missing_edges$mel) == 2)
  forms <- list(
    dense = hidden,
    logical = hidden == 1,
    sparse = Matrix::Matrix(hidden, sparse = TRUE),
    symmetric = Matrix::forceSymmetric(Matrix::Matrix(A, sparse = TRUE)),
    pattern = methods::as(Matrix::Matrix(A, sparse = TRUE), "nMatrix"),
    dense_Matrix = Matrix::Matrix(hidden, sparse = FALSE),
    graph = igraph::add_edges(igraph::graph_from_adjacency_matrix(A, mode = "undirected"),
                              c(1, 2, 4, 4)),
    network = missing_edges,
    edges = edges,
    named_edges = transform(edges, from = letters[from], to = letters[to])
  )
  for (form in names(forms)) {
    dense <- suppressMessages(tessora:::as_adjacency(forms[[form]]))
    sparse <- suppressMessages(tessora:::as_sparse_network(forms[[form]]))
    expect_identical(sparse$ties, dense$ties, label = form)
    expect_identical(sparse$unobserved, dense$unobserved, label = form)
    expect_identical(sparse$names, dense$names, label = form)
    expect_identical(sparse$n, nrow(dense$A), label = form)
  }
  # The diagonal is ignored with the dense conversion's message.
  expect_message(tessora:::as_sparse_network(hidden), "non-zero diagonal")
  expect_message(expect_message(tessora:::as_sparse_network(forms$graph), "more than one edge"),
                 "self-loops")
})

test_that("the sparse record refuses what the sampled likelihood cannot fit", {
  skip_if_not_installed("Matrix")
  A <- sparse_fixture()
  D <- A
  D[1, 2] <- 0
  cases <- list(
    list(A = D, kind = "undirected", error = "`A` is a directed network.*as undirected only where they agree"),
    list(A = Matrix::Matrix(D, sparse = TRUE), kind = "undirected", error = "`A` is a directed"),
    list(A = D / 2, kind = "directed", error = "entries between 0 and 1; the sampled"),
    list(A = Matrix::Matrix(A[, 1:5] / 2, sparse = TRUE), kind = "two_mode",
         error = "entries between 0 and 1; the sampled"),
    list(A = replace(A[, 1:5], 0:4 * 12 + 1, NA), kind = "two_mode",
         error = "no observed pair in row 1"),
    list(A = A / 2, kind = "undirected", error = "entries between 0 and 1; the sampled"),
    list(A = A * 2, kind = "undirected", error = "`A` must hold ties as 0 and 1"),
    list(A = replace(A, c(2, 14), Inf), kind = "undirected", error = "infinite"),
    list(A = replace(A, 1:12 + 0, NA), kind = "undirected", error = "no observed pair for node")
  )
  for (case in cases) {
    expect_error(tessora:::as_sparse_network(case$A, case$kind), case$error,
                 class = "tessora_argument_error")
  }
})

test_that("unobserved pairs, given or NA, are the same pairs of the same dense fit", {
  skip_if_not_installed("Matrix")
  A <- sparse_fixture()
  # Pairs by number, one with a tie and one given twice in both orders.
  given <- cbind(c(1, 6, 9, 3), c(2, 3, 4, 6))
  hidden <- A
  hidden[given] <- hidden[given[, 2:1]] <- NA
  expected <- cbind(i = c(1L, 3L, 4L), j = c(2L, 6L, 9L))
  fit <- function(...) lsm(..., k = 1, nstart = 1, progress = FALSE)
  reference <- fit(hidden)
  expect_identical(reference$unobserved, expected)
  expect_false(any(tessora:::pair_key(reference$ties, 12) %in% tessora:::pair_key(expected, 12)))
  by_name <- data.frame(from = letters[given[, 1]], to = factor(letters[given[, 2]]))
  for (same in list(fit(Matrix::Matrix(hidden, sparse = TRUE)), fit(A, unobserved = given),
                    fit(A, unobserved = by_name), fit(Matrix::Matrix(A), unobserved = by_name))) {
    expect_identical(same$unobserved, reference$unobserved)
    expect_identical(same$ties, reference$ties)
    expect_equal(same$Z, reference$Z, tolerance = 1e-8)
    expect_equal(same$alpha, reference$alpha, tolerance = 1e-8)
  }
  # The sparse record takes them as the dense fit does.
  sparse <- tessora:::as_sparse_network(A, unobserved = by_name)
  expect_identical(sparse[c("ties", "unobserved")], reference[c("ties", "unobserved")])
  # Node names that read as other numbers leave numbers to `by`.
  numbered <- A
  dimnames(numbered) <- rep(list(as.character(12:1)), 2)
  sparse <- tessora:::as_sparse_network(numbered, unobserved = given, by = "position")
  expect_identical(sparse[c("ties", "unobserved")], reference[c("ties", "unobserved")])
  sparse <- tessora:::as_sparse_network(numbered, unobserved = 13 - given, by = "name")
  expect_identical(sparse[c("ties", "unobserved")], reference[c("ties", "unobserved")])
  # A directed fit's pairs are ordered: only D[6, 3] is hidden.
  D <- A
  D[1, 7] <- 1
  D[7, 1] <- 0
  directed <- lsm(D, k = 1, nstart = 1, progress = FALSE, unobserved = cbind(6, 3))
  expect_identical(directed$unobserved, cbind(i = 6L, j = 3L))
})

test_that("bad unobserved pairs are refused, naming `unobserved`", {
  A <- sparse_fixture()
  unnamed <- unname(A)
  numbered <- A
  dimnames(numbered) <- rep(list(as.character(12:1)), 2)
  cases <- list(
    list(A = numbered, pairs = cbind(1, 3), error = "`unobserved` holds numbers, which could be positions or names"),
    list(A = unnamed, pairs = cbind(1, 3), by = "name", error = "`by = \"name\"` reads the numbers in `unobserved` as node names, but"),
    list(A = A, pairs = cbind(1, 13), error = "`unobserved` must hold node numbers, whole numbers from 1 to 12, or node names"),
    list(A = unnamed, pairs = cbind(0, 2), error = "`unobserved` must hold node numbers"),
    list(A = A, pairs = cbind(3, 3), error = "`unobserved` must pair two different nodes"),
    list(A = A, pairs = data.frame(a = "a", b = "z"), error = "`unobserved` names nodes the fit does not have"),
    list(A = unnamed, pairs = cbind("a", "b"), error = "`unobserved` names nodes, but"),
    list(A = A, pairs = 1:2, error = "`unobserved` must be a data frame or matrix of two columns"),
    list(A = A, pairs = cbind(1, NA), error = "`unobserved` must not hold NA"),
    list(A = A, pairs = cbind(1, 2:12), error = "no observed pair for node \"a\"")
  )
  for (case in cases) {
    for (likelihood in c("dense", "sampled")) {
      expect_error(with_engine(recording_engine()$engine,
                               lsm(case$A, k = 1, nstart = 1, progress = FALSE,
                                   likelihood = likelihood, unobserved = case$pairs,
                                   by = case$by),
                               dense = likelihood == "dense"),
                   case$error, class = "tessora_argument_error")
    }
  }
})

test_that("lsm() hands a large sparse network to the sampled fit without making it dense", {
  skip_if_not_installed("Matrix")
  # 30,000 nodes: one n x n matrix of doubles would take 7.2 GB, more than
  # the 2 GB said to be available.
  n <- 30000
  set.seed(8)
  i <- sample.int(n, 3 * n, replace = TRUE)
  j <- sample.int(n, 3 * n, replace = TRUE)
  key <- unique(((pmax(i, j) - 1) * n + pmin(i, j))[i != j])
  pairs <- tessora:::key_pairs(sort(setdiff(key, 8 * n + 5)), n)
  # Pair (5, 9) is unobserved.
  S <- Matrix::sparseMatrix(i = c(pairs[, 1], 5), j = c(pairs[, 2], 9),
                            x = c(rep(1, nrow(pairs)), NA), dims = c(n, n), symmetric = TRUE)
  record <- recording_engine()
  with_available(2 * gb, with_engine(record$engine, {
    for (likelihood in list(NULL, "sampled")) {
      fit <- lsm(S, k = 2, likelihood = likelihood, seed = 4, cores = 1,
                 control = lsm_control(draws = 7))
      expect_identical(fit$likelihood, "sampled")
      args <- record$seen$args
      expect_identical(args$net$n, as.integer(n))
      expect_identical(args$net$unobserved, cbind(i = 5L, j = 9L))
      expect_identical(args$net$ties, pairs)
      expect_identical(args[c("k", "draws", "seed", "cores")],
                       list(k = 2L, draws = 7L, seed = 4, cores = 1L))
      expect_identical(args$settings$niter, 50L)
      expect_identical(args$penalty, 0.3)
    }
  }))
  # An explicit dense fit is still refused.
  expect_error(with_available(2 * gb, lsm(S, k = 2, likelihood = "dense")),
               class = "tessora_memory_error")
})

test_that("the likelihood is chosen by the size and kind of the network and the memory", {
  A <- sparse_fixture()
  D <- A
  D[1, 2] <- 0
  record <- recording_engine()
  # Enough memory: dense, with its default niter.
  expect_identical(lsm(A, k = 1, nstart = 1, progress = FALSE)$settings$niter, 5000L)
  # Too little for the dense fit of an undirected network of 2000 nodes (0.18
  # GB) but enough for the sampled one: the sampled fit, with a message
  # giving the figures.
  n <- 2000
  set.seed(3)
  S <- Matrix::sparseMatrix(i = 1:(n - 1), j = 2:n, x = 1, dims = c(n, n), symmetric = TRUE)
  with_available(0.15 * gb, with_engine(record$engine, {
    expect_message(fit <- lsm(S, k = 1), class = "tessora_model_message",
                   "n = 2,000 nodes is too large to fit densely in this machine's memory \\(about 0\\.2 GB needed, 0\\.1 GB available\\); it is fitted with the sampled likelihood")
    expect_identical(fit$likelihood, "sampled")
    expect_error(lsm(S, k = 1, likelihood = "dense"), class = "tessora_memory_error")
    # A directed network of 1000 nodes places 2000, as senders and receivers.
    chain <- Matrix::sparseMatrix(i = 1:999, j = 2:1000, x = 1, dims = c(1000, 1000))
    expect_message(fit <- lsm(chain, k = 1, directed = TRUE), class = "tessora_model_message",
                   "^A directed network of n = 1,000 nodes \\(2,000 placed, as senders and receivers\\) is too large to fit densely")
    expect_identical(record$seen$args$net$kind, "directed")
    expect_identical(record$seen$args$net$sides, c(1000L, 1000L))
  }))
  expect_identical(tessora:::choose_likelihood("undirected", tessora:::sampled_nodes + 1, 2),
                   "sampled")
  expect_identical(tessora:::choose_likelihood("directed", rep(tessora:::sampled_nodes / 2, 2), 2),
                   "dense")
  expect_identical(tessora:::choose_likelihood("two_mode", c(10, tessora:::sampled_nodes), 2),
                   "sampled")
  with_engine(record$engine, {
    expect_error(lsm(A, likelihood = "sparse"), "`likelihood` must be one of \"dense\", \"sampled\"")
    expect_error(lsm(D, directed = FALSE, likelihood = "sampled"), "`A` is a directed network \\(")
    expect_error(lsm(A, likelihood = "sampled", self = "non_tie"), "`self` must be \"unobserved\"")
    expect_error(lsm(A, likelihood = "sampled", nstart = 3), "`nstart` must be 1")
    expect_error(lsm(A, likelihood = "sampled", k = 12), "`k` must be")
  })
})

test_that("the sampled fit's memory check counts ties and draws", {
  # 10^6 nodes and 10^7 ties fit on a machine of 24 GB (measured: 7.3 GB
  # on 8 cores, 8.8 million ties, the input included); a hundred times the
  # draws on 8 cores do not.
  needed <- sampled_bytes(1e6, 2, ties = 1e7, draws = 40, cores = 8)
  expect_gt(needed, 6.5 * gb)
  expect_lt(needed, 10 * gb)
  expect_gt(sampled_bytes(1e6, 2, ties = 1e7, draws = 4000, cores = 8), 3 * needed)
  expect_error(check_sampled_memory(1e6, 2, ties = 1e7, draws = 40, cores = 8,
                                    available = needed),
               "1,000,000 nodes and 10,000,000 ties with the sampled likelihood.*lsm_control\\(draws = \\)",
               class = "tessora_memory_error")
  expect_error(lsm_control(draws = 0), "`draws` must be a whole number from 1")
})

test_that("the start from the ties places the blocks apart and matches the degrees", {
  skip_if_not_installed("RSpectra")
  # Two blocks of 300, more tied within than across: the solver's path.
  set.seed(2)
  n <- 600
  block <- rep(1:2, each = n / 2)
  P <- ifelse(outer(block, block, "=="), 0.08, 0.01)
  A <- matrix(0, n, n)
  up <- upper.tri(A)
  A[up] <- rbinom(sum(up), 1, P[up])
  ties <- which(up & A == 1, arr.ind = TRUE)
  ties <- ties[order(ties[, 2], ties[, 1]), ]
  net <- list(n = n, ties = ties, unobserved = tessora:::no_pairs(), names = NULL)
  start <- tessora:::sparse_start(net, 2)
  expect_equal(dim(start$Z), c(n, 2))
  expect_equal(unname(colMeans(start$Z)), c(0, 0), tolerance = 1e-10)
  expect_gt(abs(cor(start$Z[, 1], block)), 0.9)
  # Within a block z_i . z_j is positive, across negative, about the log of
  # the ratio of the densities to the density of the degrees alone.
  G <- tcrossprod(start$Z)
  within <- mean(G[outer(block, block, "==")])
  across <- mean(G[outer(block, block, "!=")])
  expect_gt(within, 0.3)
  expect_lt(across, -0.3)
  # The degrees' logits add up to the density, node by node.
  degree <- tabulate(ties, n)
  expected <- outer(start$alpha, start$alpha, "+")
  expect_equal(mean(plogis(expected[up])), 2 * nrow(ties) / (n * (n - 1)), tolerance = 0.05)
  expect_gt(cor(start$alpha, log(degree)), 0.99)
  # No dimensions, and a network whose second dimension is noise.
  expect_equal(dim(tessora:::sparse_start(net, 0)$Z), c(n, 0))
  expect_true(all(is.finite(tessora:::sparse_start(net, 3)$Z)))
})

test_that("a two-sided network's start is the joined matrix's leading eigenvectors", {
  skip_if_not_installed("RSpectra")
  # Row and column nodes in three blocks, tied more within a block: the
  # solver's path (both sides above 300 nodes) and the Gram matrix's (the
  # column side below). The start's positions are those the eigenvectors
  # of positive eigenvalue of the dense joined matrix give, up to sign.
  cases <- list(list(kind = "directed", n1 = 400, n2 = 400),
                list(kind = "two_mode", n1 = 500, n2 = 120))
  for (case in cases) {
    set.seed(3)
    rows <- rep(1:3, length.out = case$n1)
    cols <- rep(1:3, length.out = case$n2)
    B <- matrix(rbinom(case$n1 * case$n2, 1, ifelse(outer(rows, cols, "=="), 0.15, 0.01)),
                case$n1)
    if (case$kind == "directed") diag(B) <- 0
    net <- tessora:::as_sparse_network(B, case$kind)
    start <- tessora:::sparse_start(net, 2)
    N <- case$n1 + case$n2
    degree <- tabulate(net$ties, N)
    D <- degree + sum(degree) / N
    M <- matrix(0, N, N)
    M[net$ties] <- 1
    M <- (M + t(M)) / sqrt(outer(D, D))
    top <- eigen(M, symmetric = TRUE)
    scale <- sqrt(top$values[2:3] / top$values[1] * sum(D))
    expected <- sweep(top$vectors[, 2:3] %*% diag(scale) / sqrt(D), 2,
                      colMeans(top$vectors[, 2:3] %*% diag(scale) / sqrt(D)))
    expect_equal(abs(colSums(start$Z * expected)) / colSums(expected^2), c(1, 1),
                 tolerance = 1e-3, label = case$kind)
    # The side's degree parameters, on the other side's number of partners.
    partners <- rep(rev(c(case$n1, case$n2)) - (case$kind == "directed"), c(case$n1, case$n2))
    expect_gt(cor(start$alpha, qlogis(pmax(degree, 0.5) / partners)), 0.99)
    expect_equal(mean(plogis(outer(start$alpha[1:case$n1], start$alpha[-(1:case$n1)], "+"))),
                 mean(B), tolerance = 0.05)
  }
})
