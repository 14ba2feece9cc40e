as_adjacency <- tessora:::as_adjacency
network_size <- tessora:::network_size

pairs <- function(...) {
  rows <- list(...)
  if (length(rows) == 0) return(matrix(integer(0), 0, 2, dimnames = list(NULL, c("i", "j"))))
  matrix(as.integer(unlist(rows)), ncol = 2, byrow = TRUE, dimnames = list(NULL, c("i", "j")))
}

# Five named nodes: a path a-b-c-d, a tie a-c and a node e tied to d.
small <- matrix(0, 5, 5, dimnames = list(letters[1:5], letters[1:5]))
small[cbind(c(1, 2, 3, 1, 4), c(2, 3, 4, 3, 5))] <- 1
small <- small + t(small)
small_ties <- pairs(c(1, 2), c(1, 3), c(2, 3), c(3, 4), c(4, 5))

# Each of the forms, named, is the network `small`.
expect_small <- function(forms) {
  for (form in names(forms)) {
    network <- as_adjacency(forms[[form]])
    expect_identical(network$A, small, label = form)
    expect_identical(network$ties, small_ties, label = form)
    expect_identical(network$unobserved, pairs(), label = form)
    expect_identical(network$names, letters[1:5], label = form)
    expect_identical(network$kind, "undirected", label = form)
    expect_identical(network_size(forms[[form]]), 5L, label = form)
  }
}

test_that("every accepted form of A gives the same network", {
  expect_small(list(double = small, integer = small + 0L, logical = small == 1,
                    edge_list = data.frame(from = c("a", "b", "c", "c", "e"),
                                           to = c("b", "c", "d", "a", "d"))))
})

test_that("Matrix's matrices give the same network", {
  skip_if_not_installed("Matrix")
  sparse <- Matrix::Matrix(small, sparse = TRUE)
  expect_small(list(sparse = sparse, general_sparse = methods::as(sparse, "generalMatrix"),
                    pattern = methods::as(sparse != 0, "nsparseMatrix"),
                    dense_Matrix = Matrix::Matrix(small, sparse = FALSE)))
})

test_that("igraph's graphs give the same network", {
  skip_if_not_installed("igraph")
  expect_small(list(igraph = igraph::graph_from_adjacency_matrix(small, mode = "undirected")))
})

test_that("network's objects give the same network", {
  skip_if_not_installed("network")
  expect_small(list(network = network::network(small, directed = FALSE)))
})

fit_net <- model_network(30, 2, seed = 5)

# Each of the forms, named, of fit_net$A is fitted as the matrix is.
expect_same_fit <- function(forms) {
  reference <- lsm_quiet(fit_net$A, k = 2, niter = 40)
  for (form in names(forms)) {
    fit <- lsm_quiet(forms[[form]], k = 2, niter = 40)
    for (part in c("Z", "alpha", "objective", "routine_objective", "iterations")) {
      expect_equal(unname(fit[[part]]), unname(reference[[part]]), label = paste(form, part))
    }
  }
}

test_that("a network's fit is the same whatever its form", {
  expect_same_fit(list(integer = fit_net$A + 0L, logical = fit_net$A == 1))
})

test_that("a network's fit is the same from a sparse matrix or a graph", {
  skip_if_not_installed("Matrix")
  skip_if_not_installed("igraph")
  expect_same_fit(list(sparse = Matrix::Matrix(fit_net$A, sparse = TRUE),
                       igraph = igraph::graph_from_adjacency_matrix(fit_net$A, mode = "undirected")))
})

test_that("an edge list's nodes are the ids that occur, sorted, and its ties undirected", {
  cases <- list(
    list(edges = data.frame(c(10, 3, 7), c(3, 7, 10)), names = c("3", "7", "10"),
         ties = pairs(c(1, 2), c(1, 3), c(2, 3))),
    list(edges = data.frame(c(100000, 2), c(2, 5)), names = c("2", "5", "100000"),
         ties = pairs(c(1, 2), c(1, 3))),
    list(edges = data.frame(c(1.5, 2), c(2, 3)), names = c("1.5", "2", "3"),
         ties = pairs(c(1, 2), c(2, 3))),
    list(edges = data.frame(factor(c("y", "x")), c("x", "z")), names = c("x", "y", "z"),
         ties = pairs(c(1, 2), c(1, 3))),
    list(edges = data.frame(c(2L, 1L), c("b", "2")), names = c("1", "2", "b"),
         ties = pairs(c(1, 2), c(2, 3)))
  )
  for (case in cases) {
    network <- as_adjacency(case$edges)
    n <- length(case$names)
    A <- matrix(0, n, n, dimnames = list(case$names, case$names))
    A[rbind(case$ties, case$ties[, 2:1])] <- 1
    expect_identical(network$A, A, label = toString(case$names))
    expect_identical(network$ties, case$ties, label = toString(case$names))
    expect_identical(network$names, case$names)
    expect_identical(network_size(case$edges), n)
  }
})

# One NA of a pair is enough, NaN counts as NA and the diagonal is ignored.
with_na <- replace(unname(small), cbind(c(1, 5, 2, 3, 4), c(2, 3, 4, 3, 2)),
                   c(NA, NaN, NA, NA, 0.5))

# Each of the forms, named, is with_na: three pairs unobserved.
expect_unobserved <- function(cases) {
  A <- unname(small)
  expected <- replace(A, cbind(c(1, 2, 3, 5, 2, 4), c(2, 1, 5, 3, 4, 2)), 0)
  for (form in names(cases)) {
    network <- expect_silent(as_adjacency(cases[[form]]))
    expect_identical(network$A, expected, label = form)
    expect_identical(network$unobserved, pairs(c(1, 2), c(2, 4), c(3, 5)), label = form)
    expect_identical(network$ties, pairs(c(1, 3), c(2, 3), c(3, 4), c(4, 5)), label = form)
    expect_identical(network$kind, "undirected", label = form)
  }
}

test_that("NA marks a pair unobserved: both its entries become 0", {
  expect_unobserved(list(dense = with_na, logical = replace(unname(small) == 1,
                                                            cbind(c(1, 5, 2), c(2, 3, 4)), NA)))
})

test_that("NA marks a pair of a sparse matrix unobserved", {
  skip_if_not_installed("Matrix")
  expect_unobserved(list(sparse = Matrix::Matrix(with_na, sparse = TRUE)))
})

test_that("a missing edge of a network object marks its pair unobserved", {
  skip_if_not_installed("network")
  A <- unname(small)
  object <- network::network(A, directed = FALSE)
  object[1, 2] <- NA
  object[3, 5] <- NA
  network <- as_adjacency(object)
  expect_identical(network$unobserved, pairs(c(1, 2), c(3, 5)))
  expect_identical(unname(network$A), replace(A, cbind(c(1, 2), c(2, 1)), 0))
})

test_that("the returned A is a private copy of the user's matrix", {
  A <- replace(unname(small), cbind(c(1, 2), c(1, 4)), c(1, NA))
  before <- A + 0
  network <- suppressMessages(as_adjacency(A))
  expect_identical(A, before)
  expect_identical(attributes(network$A), list(dim = c(5L, 5L)))
  expect_identical(diag(network$A), numeric(5))
  skip_if_not(capabilities("profmem"), "no memory profiling")
  address <- function(x) {
    on.exit(untracemem(x))
    tracemem(x)
  }
  for (x in list(unname(small), small)) {
    expect_false(address(as_adjacency(x)$A) == address(x))
  }
})

# Each case's arguments make lsm() refuse with its message.
expect_refusals <- function(cases) {
  for (case in cases) {
    expect_error(do.call(lsm, case$args), case$message,
                 class = "tessora_argument_error", label = case$message)
  }
}

test_that("refusals name the argument and say what is wrong", {
  A <- model_network(8, 2, seed = 1)$A
  Z <- matrix(0.1, 8, 2)
  one_alone <- replace(A, cbind(3, c(1:2, 4:8)), NA)
  named <- one_alone
  dimnames(named) <- list(letters[1:8], letters[1:8])
  cases <- list(
    list(args = list(A = A[, -1], two_mode = FALSE), message = "`A` must be a square matrix, not 8 x 7; .*data frame of two columns"),
    list(args = list(A = matrix(0, 0, 0), k = 0), message = "`A`, a 0 x 0 matrix, must have at least two nodes, not 0"),
    list(args = list(A = matrix("1", 2, 2)), message = "`A` must be a numeric .* not a character matrix"),
    list(args = list(A = as.data.frame(A)), message = "`A` is a data frame with 8 columns; an edge list must have two, .* or three"),
    list(args = list(A = data.frame(a = 1:2, b = 2:3, w = c("1", "0"))), message = "`A`, an edge list, must hold numeric or logical weights in its third column, not a character vector"),
    list(args = list(A = data.frame(a = 1:2, b = c(TRUE, FALSE))), message = "`A`, an edge list, must hold numeric or character node ids, not a logical vector"),
    list(args = list(A = data.frame(a = c(1, NA), b = 2:3)), message = "`A`, an edge list, must have finite node ids"),
    list(args = list(A = data.frame(a = c("x", NA), b = c("y", "x"))), message = "`A`, an edge list, must have finite node ids"),
    list(args = list(A = data.frame(a = numeric(0), b = numeric(0))), message = "`A` must have at least two nodes, not an empty edge list"),
    list(args = list(A = 1:4), message = "`A` must be .*not an integer vector of length 4"),
    list(args = list(A = replace(A, 3, -Inf)), message = "`A` must not contain infinite"),
    list(args = list(A = replace(A, cbind(1:2, 2:1), c(NA, Inf))), message = "`A` must not contain infinite"),
    list(args = list(A = replace(A, cbind(1, 2), 2)), message = "not entries from 0 to 2; .*`A > 0`"),
    list(args = list(A = replace(A, cbind(2, 1), -0.5)), message = "not entries from -0.5 to 1; .*`A > 0`"),
    list(args = list(A = matrix(NA, 8, 8)), message = "`A` has no observed pair: every entry off the diagonal is NA"),
    list(args = list(A = one_alone), message = "`A` has no observed pair for node 3;"),
    list(args = list(A = named), message = "`A` has no observed pair for node \"c\";"),
    list(args = list(A = A, k = 8), message = "`k` must be a whole number between 0 and n - 1 \\(7\\), not 8"),
    list(args = list(A = A, k = -1), message = "`k` .* not -1"),
    list(args = list(A = A, k = 1.5), message = "`k` .* not 1.5"),
    list(args = list(A = A, k = NA), message = "`k` .* not NA"),
    list(args = list(A = A, k = "2"), message = "`k` .* not \"2\""),
    list(args = list(A = A, k = 1:2), message = "`k` .* not an integer vector of length 2"),
    list(args = list(A = A, Z = Z[-1, ]), message = "`Z` must be a numeric 8 x 2 matrix, not a double matrix of 7 x 2$"),
    list(args = list(A = A, k = 3, Z = Z), message = "`Z` must be a numeric 8 x 3 matrix, not a double matrix of 8 x 2$"),
    list(args = list(A = A, Z = as.vector(Z)), message = "`Z` must be a numeric 8 x 2 matrix, not a double vector of length 16"),
    list(args = list(A = A, Z = replace(Z, 2, Inf)), message = "`Z` must have finite entries"),
    list(args = list(A = A, alpha = numeric(7)), message = "`alpha` must be a numeric vector of length 8, not a double vector of length 7"),
    list(args = list(A = A, alpha = matrix(0, 8, 1)), message = "`alpha` must be a numeric vector of length 8, not a double matrix"),
    list(args = list(A = A, alpha = replace(numeric(8), 1, NA)), message = "`alpha` must have finite entries"),
    list(args = list(A = A, step_size_z = 0), message = "`step_size_z` must be a positive finite number or NULL, not 0"),
    list(args = list(A = A, step_size_z = Inf), message = "`step_size_z` .* not Inf"),
    list(args = list(A = A, step_size_alpha = -0.1), message = "`step_size_alpha` .* not -0.1"),
    list(args = list(A = A, step_size_alpha = NA_real_), message = "`step_size_alpha` .* not NA"),
    list(args = list(A = A, niter = -1), message = "`niter` must be a whole number from 0, not -1"),
    list(args = list(A = A, niter = 2.5), message = "`niter` .* not 2.5"),
    list(args = list(A = A, niter = 1e10), message = "`niter` .* not 1e\\+10"),
    list(args = list(A = A, tol = -1e-3), message = "`tol` must be a number from 0 up to 1, not -0.001"),
    list(args = list(A = A, tol = 1), message = "`tol` .* not 1"),
    list(args = list(A = A, tol = NA_real_), message = "`tol` .* not NA"),
    list(args = list(A = A, trace = NA), message = "`trace` must be TRUE or FALSE, not NA"),
    list(args = list(A = A, progress = "yes"), message = "`progress` must be TRUE or FALSE")
  )
  expect_refusals(cases)
  # lsm_init() and network_size() share the checks of the form of A.
  expect_error(lsm_init(A[, -1]), "`A` must be a square", class = "tessora_argument_error")
  expect_error(lsm_init(A, k = 8), "`k` must be", class = "tessora_argument_error")
  expect_error(network_size(A[, -1]), "`A` must be a square", class = "tessora_argument_error")
  expect_error(network_size(list()), "`A` must be a numeric", class = "tessora_argument_error")
})

test_that("refusals of sparse matrices say what is wrong", {
  skip_if_not_installed("Matrix")
  A <- model_network(8, 2, seed = 1)$A
  one_alone <- replace(A, cbind(3, c(1:2, 4:8)), NA)
  sparse <- Matrix::Matrix(A, sparse = TRUE)
  expect_refusals(list(
    list(args = list(A = replace(sparse, cbind(1, 2), Inf)), message = "`A` must not contain infinite"),
    list(args = list(A = Matrix::Matrix(replace(A, cbind(1:2, 2:1), c(NA, Inf)), sparse = TRUE)), message = "`A` must not contain infinite"),
    list(args = list(A = sparse * 3), message = "not entries from 0 to 3; .*`A > 0`"),
    list(args = list(A = Matrix::Matrix(one_alone, sparse = TRUE)), message = "`A` has no observed pair for node 3;")
  ))
})

# lsm() fits a bipartite graph as two-mode; the fits of one-mode networks
# refuse it rather than take it as one-mode.
test_that("two-mode network objects are refused where one-mode networks are fitted", {
  skip_if_not_installed("network")
  two_mode <- network::network(matrix(c(1, 0, 1, 1, 0, 1), 2), bipartite = 2, directed = FALSE)
  expect_error(lsm_init(two_mode), "`A` is a bipartite network object, a two-mode network, .* lsm_init\\(\\) takes one-mode networks only",
               class = "tessora_argument_error")
})

test_that("two-mode graphs are refused where one-mode networks are fitted", {
  skip_if_not_installed("igraph")
  two_mode <- igraph::make_bipartite_graph(c(FALSE, FALSE, TRUE), c(1, 3, 2, 3))
  expect_error(lsm_init(two_mode), "`A` is a bipartite graph, a two-mode network, .* lsm_init\\(\\) takes one-mode networks only",
               class = "tessora_argument_error")
})

# Each of the forms is refused by every function that takes a network.
expect_too_small <- function(forms) {
  for (form in names(forms)) {
    A <- forms[[form]]$A
    message <- paste0("`A`, ", forms[[form]]$what, ", must have at least two nodes, not ")
    for (call in list(function() network_size(A), function() as_adjacency(A),
                      function() lsm(A, k = 0, progress = FALSE), function() lsm_init(A, k = 0),
                      function() lsm_select(A, k = 0, penalty = 1))) {
      expect_error(call(), message, fixed = TRUE, class = "tessora_argument_error",
                   label = form)
    }
  }
}

test_that("a network of fewer than two nodes is refused in every form, before any fit", {
  expect_too_small(list(matrix = list(A = matrix(0, 1, 1), what = "a 1 x 1 matrix"),
                        self_tied = list(A = matrix(1, 1, 1), what = "a 1 x 1 matrix"),
                        edge_list = list(A = data.frame(1, 1), what = "an edge list"),
                        named_edge_list = list(A = data.frame("a", "a", 1), what = "an edge list")))
  expect_identical(network_size(matrix(0, 2, 2)), 2L)
})

test_that("a sparse matrix of fewer than two nodes is refused", {
  skip_if_not_installed("Matrix")
  expect_too_small(list(sparse = list(A = Matrix::Matrix(0, 1, 1, sparse = TRUE),
                                      what = "a 1 x 1 matrix")))
})

test_that("a graph of fewer than two nodes is refused", {
  skip_if_not_installed("igraph")
  expect_too_small(list(
    igraph = list(A = igraph::make_empty_graph(1, directed = FALSE), what = "a graph"),
    empty_igraph = list(A = igraph::make_empty_graph(0, directed = FALSE), what = "a graph")))
})

test_that("a network object of fewer than two nodes is refused", {
  skip_if_not_installed("network")
  expect_too_small(list(network = list(A = network::network.initialize(1, directed = FALSE),
                                       what = "a network object")))
})

test_that("an edge list with a third column of weights", {
  ends <- data.frame(from = c("a", "b", "c", "c", "e", "a", "b"),
                     to = c("b", "c", "d", "a", "d", "e", "e"))
  cases <- list(
    # A weight of 0 is no tie; the nodes of its row are still nodes.
    list(weight = c(1, 1, 1, 1, 1, 0, 0), A = small, message = NA, unobserved = pairs()),
    list(weight = c(TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE), A = small, message = NA),
    list(weight = c(1L, 1L, 1L, 1L, 1L, 0L, 0L), A = small, message = NA),
    # Weights other than 0 are ties, with a message.
    list(weight = c(2, 0.5, 1, -3, 1e9, 0, 0), A = small,
         message = "`A` is an edge list with weights other than 0 and 1; .* whatever its weight"),
    # NA marks the pair unobserved, a zero-weight row's pair too.
    list(weight = c(1, 1, 1, 1, 1, NA, NaN), A = small, message = NA,
         unobserved = pairs(c(1, 5), c(2, 5)))
  )
  for (case in cases) {
    label <- deparse(case$weight)
    A <- cbind(ends, weight = case$weight)
    if (is.na(case$message)) {
      expect_silent(network <- as_adjacency(A))
    } else {
      expect_message(network <- as_adjacency(A), case$message,
                     class = "tessora_model_message", label = label)
    }
    expect_identical(network$A, case$A, label = label)
    expect_identical(network$ties, small_ties, label = label)
    expect_identical(network$unobserved, if (is.null(case$unobserved)) pairs() else case$unobserved, label = label)
    expect_identical(network_size(A), 5L, label = label)
  }
  # A pair listed more than once is a tie if any of its rows is, and
  # unobserved if any of them is NA.
  repeated <- data.frame(c(1, 2, 1, 3, 3, 3), c(2, 1, 3, 1, 4, 4), c(0, 1, 0, 0, 1, NA))
  expect_message(network <- as_adjacency(repeated),
                 "each such pair is one tie if any of its rows has a weight other than 0",
                 class = "tessora_model_message")
  expect_identical(network$ties, pairs(c(1, 2)))
  expect_identical(network$unobserved, pairs(c(3, 4)))
  # Three columns fit as the two-column list of the ties.
  weighted <- cbind(ends, weight = c(1, 1, 1, 1, 1, 0, 0))
  expect_equal(lsm_quiet(weighted, k = 1, niter = 30)$Z,
               lsm_quiet(ends[1:5, ], k = 1, niter = 30)$Z)
})

test_that("distinct numeric ids keep distinct names", {
  cases <- list(
    list(ids = c(0.1 + 0.2, 0.3, 1), names = c("0.29999999999999999", "0.30000000000000004", "1")),
    list(ids = c(2^53, 2^53 + 2, 5), names = c("5", "9007199254740992", "9007199254740994")),
    list(ids = c(1.5, 2, 10), names = c("1.5", "2", "10")),
    list(ids = c(3, 12, 2^31), names = c("3", "12", "2147483648"))
  )
  for (case in cases) {
    A <- data.frame(from = case$ids, to = case$ids[c(2, 3, 1)])
    network <- as_adjacency(A)
    expect_identical(network$names, case$names, label = deparse(case$ids))
    expect_identical(nrow(network$A), 3L)
  }
})

# Each case's A is announced with its message and class, and its diagonal
# comes back zero.
expect_announced <- function(cases) {
  for (case in cases) {
    signal <- if (case$class == "tessora_model_message") expect_message else expect_warning
    signal(network <- as_adjacency(case$A), case$message, class = case$class,
           label = case$message)
    expect_true(all(diag(network$A) == 0))
  }
}

test_that("inputs outside the model are announced, with the class of what they are", {
  A <- unname(small)
  cases <- list(
    list(A = replace(A, cbind(3, 3), 1), class = "tessora_model_message",
         message = "`A` has a non-zero diagonal, which is ignored: self-pairs are not part of the model"),
    list(A = replace(A, cbind(1, 2), 0), class = "tessora_model_warning",
         message = "`A` is not symmetric"),
    list(A = A * 0.5, class = "tessora_model_warning",
         message = "`A` has entries other than 0 and 1; .* fractional ties"),
    list(A = data.frame(c(1, 2, 2, 3), c(2, 3, 1, 1)), class = "tessora_model_message",
         message = "`A` lists some pairs of nodes more than once; each pair listed is one tie"),
    list(A = data.frame(c(1, 2, 3, 2), c(2, 3, 1, 2)), class = "tessora_model_message",
         message = "`A` has self-loops, which are ignored: self-pairs are not part of the model"),
    list(A = data.frame(c(1, 2, 3, 2), c(2, 3, 1, 2), c(1, 1, 1, 1)), class = "tessora_model_message",
         message = "`A` has self-loops, which are ignored")
  )
  expect_announced(cases)
  expect_silent(as_adjacency(A))
  expect_silent(as_adjacency(data.frame(1:3, 2:4)))
})

test_that("a sparse matrix outside the model is announced", {
  skip_if_not_installed("Matrix")
  expect_announced(list(
    list(A = Matrix::Matrix(replace(unname(small), cbind(3, 3), 1), sparse = TRUE),
         class = "tessora_model_message", message = "`A` has a non-zero diagonal")))
})

test_that("a graph outside the model is announced", {
  skip_if_not_installed("igraph")
  graph <- igraph::graph_from_adjacency_matrix(unname(small), mode = "undirected")
  expect_announced(list(
    list(A = igraph::set_edge_attr(graph, "weight", value = 5),
         class = "tessora_model_message", message = "`A` is a weighted graph; .* whatever its weight"),
    list(A = igraph::add_edges(graph, c(2, 1)), class = "tessora_model_message",
         message = "`A` has more than one edge between some pairs of nodes"),
    list(A = igraph::add_edges(graph, c(2, 2)), class = "tessora_model_message",
         message = "`A` has self-loops, which are ignored")))
})

test_that("a network object with edge values is announced", {
  skip_if_not_installed("network")
  valued <- network::network(unname(small), directed = FALSE)
  network::set.edge.attribute(valued, "weight", 7)
  expect_announced(list(
    list(A = valued, class = "tessora_model_message",
         message = "`A` has edge values \\(\"weight\"\\); .* whatever its value")))
})

# Each case's A comes back undirected with the ties given.
expect_ties <- function(cases) {
  for (i in seq_along(cases)) {
    network <- suppressMessages(suppressWarnings(as_adjacency(cases[[i]]$A)))
    expect_identical(network$kind, "undirected", label = paste("case", i))
    expect_identical(network$ties, cases[[i]]$ties, label = paste("case", i))
  }
}

test_that("the network's kind and pairs describe the returned A", {
  A <- unname(small)
  asymmetric <- replace(A, cbind(1, 3), 0)
  cases <- list(
    list(A = A, ties = small_ties),
    # An asymmetric A comes back as (A + t(A)) / 2.
    list(A = asymmetric, ties = small_ties),
    list(A = replace(A, cbind(c(1, 3), c(3, 1)), 0.25),
         ties = small_ties),
    list(A = replace(A, cbind(c(1, 3), c(3, 1)), 0),
         ties = small_ties[-2, ]),
    list(A = matrix(0, 3, 3), ties = pairs()),
    list(A = diag(2), ties = pairs()),
    list(A = data.frame(1:2, 1:2), ties = pairs())
  )
  expect_ties(cases)
})

asymmetric_small <- replace(unname(small), cbind(1, 3), 0)

test_that("a sparse matrix's kind and pairs describe the returned A", {
  skip_if_not_installed("Matrix")
  expect_ties(list(
    list(A = Matrix::Matrix(asymmetric_small, sparse = TRUE),
         ties = small_ties),
    list(A = Matrix::Matrix(replace(unname(small), cbind(1, 3), 0.25), sparse = TRUE), ties = small_ties),
    list(A = Matrix::Matrix(0, 4, 4, sparse = TRUE),
         ties = pairs())))
})

test_that("a graph's kind and pairs describe the returned A", {
  skip_if_not_installed("igraph")
  directed <- igraph::graph_from_adjacency_matrix(asymmetric_small, mode = "directed")
  expect_ties(list(
    list(A = directed, ties = small_ties),
    list(A = igraph::make_empty_graph(3, directed = FALSE),
         ties = pairs())))
})

test_that("a network object's kind and pairs describe the returned A", {
  skip_if_not_installed("network")
  expect_ties(list(
    list(A = network::network.initialize(4, directed = FALSE), ties = pairs())))
})

# At n = 1100 a block is 953 columns wide, so pairs fall in two blocks.
block_network <- function() {
  n <- 1100
  set.seed(3)
  upper <- which(upper.tri(matrix(0, n, n)))
  A <- matrix(0, n, n)
  A[sample(upper, 3000)] <- 1
  A <- A + t(A)
  A[cbind(i = c(1, 900, 5, 953), j = c(954, 953, 1100, 1000))] <- NA
  A
}

test_that("the checks scan in blocks without losing pairs at the blocks' edges", {
  A <- block_network()
  hidden <- cbind(i = c(1, 900, 5, 953), j = c(954, 953, 1100, 1000))
  dense <- as_adjacency(A)
  expect_identical(dense$unobserved, pairs(c(900, 953), c(1, 954), c(953, 1000), c(5, 1100)))
  expect_true(all(dense$A[rbind(hidden, hidden[, 2:1])] == 0))
  expect_identical(dense$kind, "undirected")
  # A tie in the first block, whose lower entry lies in the second block's
  # rows; what is found there must not be forgotten by the last block.
  tie <- dense$ties[dense$ties[, "i"] < 900 & dense$ties[, "j"] < 950, ][1, ]
  lower <- rbind(tie[2:1])
  expect_warning(asymmetric <- as_adjacency(replace(A, lower, 0)), "not symmetric")
  expect_identical(asymmetric$kind, "undirected")
  expect_identical(asymmetric$A[lower], 0.5)
  expect_identical(asymmetric$ties, dense$ties)
  expect_warning(fractional <- as_adjacency(replace(A, rbind(tie, tie[2:1]), 0.5)),
                 "entries other than 0 and 1")
  expect_identical(fractional$A[rbind(tie)], 0.5)
  expect_error(as_adjacency(replace(A, lower, 2)), "not entries from 0 to 2")
})

test_that("a sparse matrix's blocks lose no pairs at their edges", {
  skip_if_not_installed("Matrix")
  A <- block_network()
  expect_identical(as_adjacency(Matrix::Matrix(A, sparse = TRUE)), as_adjacency(A))
})

test_that("A outside the model's assumptions is fitted as it is returned", {
  A <- model_network(12, 2, seed = 2)$A
  cases <- list(
    list(A = replace(A, cbind(1, 2), 1 - A[1, 2]), fitted = replace(A, cbind(1, 2), 1 - A[1, 2])),
    list(A = replace(A, cbind(3, 3), 1), fitted = A),
    list(A = A * 0.5, fitted = A * 0.5)
  )
  for (case in cases) {
    fit <- suppressMessages(suppressWarnings(lsm_quiet(case$A, niter = 5, directed = FALSE)))
    # The fit's log-likelihood is that of the returned A.
    expect_equal(as.numeric(logLik(fit)),
                 direct_objective(case$fitted, unname(fit$Z), unname(fit$alpha)),
                 tolerance = 1e-10)
  }
  expect_silent(lsm_quiet(A, niter = 5))
})

test_that("k = 0 fits the degrees alone and k = n - 1 is allowed", {
  net <- model_network(10, 1, seed = 4)
  fit <- lsm_quiet(net$A, k = 0, niter = 50)
  expect_identical(dim(fit$Z), c(10L, 0L))
  expect_equal(as.numeric(logLik(fit)),
               direct_objective(net$A, matrix(0, 10, 0), unname(fit$alpha)), tolerance = 1e-10)
  expect_identical(dim(lsm_quiet(net$A, k = 9, niter = 5)$Z), c(10L, 9L))
})

test_that("given start values are used, and a missing one comes from lsm_init()", {
  net <- model_network(20, 3, seed = 6)
  start <- lsm_init(net$A, 3)
  Z <- matrix(rnorm(60, sd = 0.1), 20, 3)
  alpha <- rep(-1, 20)
  cases <- list(
    list(args = list(Z = Z, alpha = alpha), Z = Z, alpha = alpha),
    list(args = list(Z = Z), Z = Z, alpha = unname(start$alpha)),
    list(args = list(k = 3, alpha = alpha), Z = unname(start$Z), alpha = alpha)
  )
  for (case in cases) {
    fit <- do.call(lsm_quiet, c(list(net$A, niter = 0, penalty = 0), case$args))
    expect_identical(dim(fit$Z), c(20L, 3L))
    expect_equal(fit$loglik, direct_objective(net$A, case$Z, case$alpha), tolerance = 1e-10)
  }
})
