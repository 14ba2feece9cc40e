# Directed and two-mode networks in each form that lsm() takes.

# The network record of A, of the kind that lsm() would fit it as.
kind_record <- function(A, ...) {
  network <- tessora:::as_network(A, tessora:::resolve_kind(A, ...))
  network[c("A", "ties", "unobserved", "names", "kind", "sizes")]
}

# A directed network of four named nodes: a -> b -> c -> a, a <-> d, and
# the entry b -> d unobserved.
directed_matrix <- matrix(0, 4, 4, dimnames = list(letters[1:4], letters[1:4]))
directed_matrix[cbind(c(1, 2, 3, 1, 4), c(2, 3, 1, 4, 1))] <- 1
directed_matrix[2, 4] <- NA
directed_edges <- data.frame(from = c("a", "b", "c", "a", "d", "b"),
                             to = c("b", "c", "a", "d", "a", "d"), weight = c(1, 1, 1, 1, 1, NA))

# A two-mode network of rows r1, r2 and columns c1, c2, c3: r2 ~ c1, r1 ~ c2,
# r1 ~ c3, and the entry r2 ~ c3 unobserved.
two_mode_matrix <- matrix(c(0, 1, 1, 0, 1, NA), 2, 3,
                          dimnames = list(c("r1", "r2"), c("c1", "c2", "c3")))
two_mode_edges <- data.frame(row = c("r2", "r1", "r1", "r2"), col = c("c1", "c2", "c3", "c3"),
                             weight = c(1, 1, 1, NA))

# The same network without its unobserved entry, for igraph's graphs, which
# have no missing edges.
observed_only <- function(A) replace(A, is.na(A), 0)

directed_graph <- function(A = directed_matrix) {
  igraph::graph_from_adjacency_matrix(observed_only(A), mode = "directed")
}

# Nodes in the order c1 r1 c2 r2 c3: the rows and the columns keep the
# graph's order, and the edge r2 ~ c1 starts from a column node.
bipartite_graph <- function() {
  graph <- igraph::make_bipartite_graph(c(TRUE, FALSE, TRUE, FALSE, TRUE),
                                        c(1, 4, 2, 3, 2, 5))
  igraph::set_vertex_attr(graph, "name", value = c("c1", "r1", "c2", "r2", "c3"))
}

directed_network_object <- function(loops = FALSE) {
  object <- network::network.initialize(4, directed = TRUE, loops = loops)
  network::network.vertex.names(object) <- letters[1:4]
  ties <- which(observed_only(directed_matrix) == 1, arr.ind = TRUE)
  network::add.edges(object, ties[, 1], ties[, 2])
  object[2, 4] <- NA
  object
}

bipartite_network_object <- function() {
  object <- network::network(observed_only(unname(two_mode_matrix)), bipartite = 2,
                             directed = FALSE)
  network::network.vertex.names(object) <- c("r1", "r2", "c1", "c2", "c3")
  object[2, 5] <- NA
  object
}

# Each form gives, silently, the record of the matrix it stands for, and
# the number of placed nodes without converting it.
expect_same_record <- function(forms) {
  for (form in forms) {
    reference <- do.call(kind_record, c(list(form$matrix), form$args))
    args <- c(list(form$A), form$args)
    expect_silent(record <- do.call(kind_record, args))
    expect_identical(record, reference, label = form$label)
    expect_identical(tessora:::placed_nodes(form$A, reference$kind), sum(reference$sizes),
                     label = form$label)
  }
}

test_that("the directed and two-mode records of matrices and edge lists", {
  expect_message(directed <- kind_record(directed_matrix), "fitted as a directed network")
  expect_identical(directed$kind, "directed")
  expect_identical(directed$names, letters[1:4])
  expect_identical(unname(directed$unobserved), cbind(2L, 4L))
  # Ties by j and then i: c -> a, d -> a, a -> b, b -> c, a -> d.
  expect_identical(unname(directed$ties), cbind(c(3L, 4L, 1L, 2L, 1L), c(1L, 1L, 2L, 3L, 4L)))
  expect_identical(directed$A, unname(observed_only(directed_matrix)))
  two_mode <- kind_record(two_mode_matrix)
  expect_identical(two_mode$names, list(rows = c("r1", "r2"), cols = c("c1", "c2", "c3")))
  expect_identical(unname(two_mode$unobserved), cbind(2L, 3L))
  expect_identical(two_mode$sizes, c(2L, 3L))

  expect_same_record(list(
    list(label = "directed edge list", A = directed_edges, args = list(directed = TRUE),
         matrix = directed_matrix),
    # Both entries of a pair are ties: a -> d and d -> a are no repeat.
    list(label = "two-column directed edge list", A = directed_edges[1:5, 1:2],
         args = list(directed = TRUE), matrix = observed_only(directed_matrix)),
    list(label = "two-mode edge list", A = two_mode_edges, args = list(two_mode = TRUE),
         matrix = two_mode_matrix),
    list(label = "logical two-mode matrix", A = two_mode_matrix == 1, args = list(),
         matrix = two_mode_matrix)))
})

test_that("sparse matrices give the records of their dense matrices", {
  skip_if_not_installed("Matrix")
  square <- two_mode_matrix[, 1:2]
  expect_same_record(list(
    list(label = "sparse directed", A = Matrix::Matrix(directed_matrix, sparse = TRUE),
         args = list(directed = TRUE), matrix = directed_matrix),
    list(label = "pattern directed", A = methods::as(Matrix::Matrix(
      observed_only(directed_matrix), sparse = TRUE) != 0, "nsparseMatrix"),
      args = list(directed = TRUE), matrix = observed_only(directed_matrix)),
    list(label = "sparse two-mode", A = Matrix::Matrix(two_mode_matrix, sparse = TRUE),
         args = list(), matrix = two_mode_matrix),
    list(label = "dense Matrix two-mode", A = Matrix::Matrix(two_mode_matrix, sparse = FALSE),
         args = list(), matrix = two_mode_matrix)))
  expect_identical(kind_record(Matrix::Matrix(square, sparse = TRUE), two_mode = TRUE),
                   kind_record(square, two_mode = TRUE))
})

test_that("directed and bipartite graphs give the records of their matrices", {
  skip_if_not_installed("igraph")
  expect_same_record(list(
    list(label = "directed graph", A = directed_graph(), args = list(),
         matrix = observed_only(directed_matrix)),
    list(label = "bipartite graph", A = bipartite_graph(), args = list(),
         matrix = observed_only(two_mode_matrix))))
  # An undirected graph taken as directed has each edge as a tie both ways.
  symmetric <- observed_only(directed_matrix)
  symmetric[2, 1] <- symmetric[3, 2] <- 1
  symmetric[1, 3] <- 1
  undirected <- igraph::graph_from_adjacency_matrix(symmetric, mode = "undirected")
  expect_identical(kind_record(undirected, directed = TRUE),
                   kind_record(symmetric, directed = TRUE))
  # `directed = FALSE` fits a directed graph as an asymmetric matrix.
  expect_warning(undirected <- kind_record(directed_graph(), directed = FALSE), "not symmetric")
  expect_warning(expected <- kind_record(observed_only(directed_matrix), directed = FALSE),
                 "not symmetric")
  expect_identical(undirected, expected)
})

test_that("directed and bipartite network objects give the records of their matrices", {
  skip_if_not_installed("network")
  expect_same_record(list(
    list(label = "directed network object", A = directed_network_object(), args = list(),
         matrix = directed_matrix),
    list(label = "bipartite network object", A = bipartite_network_object(), args = list(),
         matrix = two_mode_matrix)))
})

test_that("each form has the kind it says, and the arguments override it", {
  symmetric <- observed_only(directed_matrix) + t(observed_only(directed_matrix)) > 0
  cases <- list(
    list(A = symmetric, kind = "undirected"),
    list(A = directed_matrix, kind = "directed"),
    list(A = two_mode_matrix, kind = "two_mode"),
    list(A = directed_edges, kind = "undirected"),
    list(A = directed_edges, args = list(directed = TRUE), kind = "directed"),
    list(A = directed_edges, args = list(two_mode = TRUE), kind = "two_mode"),
    list(A = directed_matrix, args = list(directed = FALSE), kind = "undirected"),
    list(A = symmetric, args = list(directed = TRUE), kind = "directed"),
    list(A = symmetric, args = list(two_mode = TRUE), kind = "two_mode"),
    # One tie is a matrix stored by half; an NA beside it leaves a pair
    # unobserved, not directed.
    list(A = replace(matrix(0, 3, 3), cbind(1, 2), 1), kind = "undirected"),
    list(A = replace(symmetric + 0, cbind(2, 1), NA), kind = "undirected")
  )
  if (requireNamespace("igraph", quietly = TRUE)) {
    cases <- c(cases, list(
      list(A = igraph::graph_from_adjacency_matrix(symmetric, mode = "undirected"),
           kind = "undirected"),
      list(A = directed_graph(), kind = "directed"),
      list(A = directed_graph(), args = list(directed = FALSE), kind = "undirected"),
      list(A = bipartite_graph(), kind = "two_mode")))
  }
  if (requireNamespace("network", quietly = TRUE)) {
    cases <- c(cases, list(
      list(A = network::network(symmetric, directed = FALSE), kind = "undirected"),
      list(A = directed_network_object(), kind = "directed"),
      list(A = bipartite_network_object(), kind = "two_mode")))
  }
  for (case in cases) {
    label <- paste(class(case$A)[1], deparse(case$args))
    said <- character(0)
    kind <- withCallingHandlers(
      do.call(tessora:::resolve_kind, c(list(case$A), case$args)),
      tessora_model_message = function(m) {
        said <<- c(said, conditionMessage(m))
        invokeRestart("muffleMessage")
      })
    expect_identical(kind, case$kind, label = label)
    # Only a matrix whose kind is guessed directed says so.
    guessed <- is.matrix(case$A) && is.null(case$args) && case$kind == "directed"
    expect_identical(length(said), as.integer(guessed), label = label)
  }
})

# Each case's call is refused with its message, as an argument error.
expect_input_refusals <- function(cases, env = parent.frame()) {
  for (case in cases) {
    expect_error(eval(case$call, env), case$message, class = "tessora_argument_error",
                 label = deparse(case$call)[1])
  }
}

# karate with one stray entry, and three karates side by side, with two
# and with three: below 1% of the pairs with a tie, or a single pair, look
# like strays.
stray <- replace(karate, cbind(5, 6), 1)
three <- kronecker(diag(3), karate)
two_strays <- replace(three, cbind(1:2, c(40, 50)), 1)
three_strays <- replace(three, cbind(1:3, c(40, 50, 60)), 1)

test_that("a matrix taken as directed by its form says so, counting the pairs that differ", {
  nearly <- "\\. It is nearly symmetric, perhaps meant as undirected: `directed = FALSE` fits"
  plain <- "\\)\\. `directed = FALSE` fits it as undirected"
  cases <- list(
    list(A = stray, said = paste0("1 of its 79 pairs with a tie differ \\(A\\[5, 6\\] and A\\[6, 5\\]\\)", nearly)),
    # An NA leaves its pair unobserved, out of the count.
    list(A = replace(stray, cbind(1, 2), NA), said = "1 of its 78 pairs with a tie differ"),
    list(A = two_strays, said = paste0("2 of its 236 pairs with a tie differ \\(the first, A\\[1, 40\\] and A\\[40, 1\\]\\)", nearly)),
    list(A = three_strays, said = paste0("3 of its 237 pairs with a tie differ \\(the first, A\\[1, 40\\] and A\\[40, 1\\]", plain)),
    list(A = directed_matrix, said = paste0("3 of its 4 pairs with a tie differ \\(the first, A\\[1, 2\\] and A\\[2, 1\\]", plain)))
  if (requireNamespace("Matrix", quietly = TRUE)) {
    sparse <- lapply(cases, function(case) {
      list(A = Matrix::Matrix(case$A, sparse = TRUE), said = case$said)
    })
    cases <- c(cases, sparse, list(list(A = Matrix::Matrix(stray, sparse = FALSE),
                                        said = cases[[1]]$said)))
  }
  for (case in cases) {
    label <- paste(class(case$A)[1], case$said)
    expect_message(kind <- tessora:::resolve_kind(case$A),
                   paste0("^`A` is not symmetric, so it is fitted as a directed network: ",
                          "the two entries of ", case$said),
                   class = "tessora_model_message", label = label)
    expect_identical(kind, "directed", label = label)
    # Saying the kind silences it.
    expect_silent(tessora:::resolve_kind(case$A, directed = TRUE))
    expect_silent(tessora:::resolve_kind(case$A, directed = FALSE))
  }
  # lsm() says it once.
  said <- 0
  withCallingHandlers(lsm_quiet(stray, 1, niter = 2, nstart = 1),
                      tessora_model_message = function(m) {
                        said <<- said + 1
                        invokeRestart("muffleMessage")
                      })
  expect_identical(said, 1)
})

test_that("the blocks of a dense matrix's pairs count them as its entries do", {
  skip_if_not_installed("Matrix")
  A <- replace(three_strays, cbind(c(7, 80), c(90, 2)), NA)
  entries <- tessora:::sparse_entries(Matrix::Matrix(A, sparse = TRUE))
  expected <- tessora:::entry_sides(nrow(A), entries$i, entries$j, entries$x)
  for (width in c(1L, 13L, 102L)) {
    expect_identical(tessora:::matrix_sides(A, width), expected, label = paste("width", width))
  }
})

# karate stored by half in each form, above or below the diagonal.
half_stored <- function() {
  upper <- karate * upper.tri(karate)
  lower <- karate * lower.tri(karate)
  forms <- list(dense_upper = upper, dense_lower = lower, logical_upper = upper == 1,
                table_lower = as.table(lower))
  if (requireNamespace("Matrix", quietly = TRUE)) {
    sparse <- Matrix::Matrix(karate, sparse = TRUE)
    general <- methods::as(Matrix::Matrix(upper, sparse = TRUE), "generalMatrix")
    forms <- c(forms, list(
      dtC_upper = Matrix::triu(sparse), dtC_lower = Matrix::tril(sparse), dgC_upper = general,
      dgT_lower = methods::as(Matrix::t(general), "TsparseMatrix"),
      dense_Matrix_upper = Matrix::Matrix(upper, sparse = FALSE)))
  }
  forms
}

test_that("a matrix whose ties all lie on one side is an undirected network stored by half", {
  forms <- half_stored()
  reference <- kind_record(karate)
  sparse_reference <- tessora:::as_sparse_network(karate)
  for (form in names(forms)) {
    A <- forms[[form]]
    side <- if (grepl("upper", form)) "above" else "below"
    said <- paste0("^`A` has all its ties ", side, " the diagonal, so it is taken as an ",
                   "undirected network stored by half, .*`directed = TRUE`")
    for (directed in list(NULL, FALSE)) {
      expect_message(record <- kind_record(A, directed = directed), said,
                     class = "tessora_model_message", label = form)
      expect_identical(record, reference, label = form)
    }
    # The sampled likelihood's record and lsm_init() read it alike.
    expect_message(sparse <- tessora:::as_sparse_network(A), said, label = form)
    expect_identical(sparse, sparse_reference, label = form)
    expect_message(start <- lsm_init(A), said, label = form)
    expect_identical(start, lsm_init(karate), label = form)
    # `directed = TRUE` takes it as it stands.
    expect_silent(directed <- kind_record(A, directed = TRUE))
    expect_identical(directed, kind_record(as.matrix(A) + 0, directed = TRUE), label = form)
    expect_identical(directed$kind, "directed", label = form)
  }
})

test_that("NA entries of a matrix stored by half leave their pairs unobserved", {
  upper <- karate * upper.tri(karate)
  # NA in the stored half, at a tie and at a non-tie, and beside a tie in
  # the other half.
  at <- cbind(c(1, 1, 3), c(2, 5, 2))
  expected <- kind_record(replace(karate, rbind(at, at[, 2:1]), NA))
  expect_message(record <- kind_record(replace(upper, at, NA)), "stored by half")
  expect_identical(record, expected)
})

test_that("a network stored by half is fitted as its symmetric matrix", {
  skip_if_not_installed("Matrix")
  half <- Matrix::triu(Matrix::Matrix(karate, sparse = TRUE))
  for (likelihood in c("dense", "sampled")) {
    reference <- lsm_quiet(karate, 2, niter = 20, seed = 3, likelihood = likelihood)
    expect_message(fit <- lsm_quiet(half, 2, niter = 20, seed = 3, likelihood = likelihood),
                   "stored by half")
    expect_identical(fit[c("Z", "alpha", "objective", "ties")],
                     reference[c("Z", "alpha", "objective", "ties")], label = likelihood)
  }
})

test_that("a table of two dimensions is the matrix of its entries", {
  expect_identical(kind_record(as.table(karate)), kind_record(karate))
  expect_identical(kind_record(as.table(two_mode_matrix)), kind_record(two_mode_matrix))
  expect_identical(kind_record(as.table(karate), directed = TRUE),
                   kind_record(karate, directed = TRUE))
  expect_identical(lsm_init(as.table(karate)), lsm_init(karate))
  expect_identical(tessora:::as_sparse_network(as.table(karate)),
                   tessora:::as_sparse_network(karate))
  expect_input_refusals(list(
    list(call = quote(lsm(as.table(array(1:8, c(2, 2, 2))))),
         message = "`A` must be a table of two dimensions, .* not a table of 3 dimensions"),
    list(call = quote(lsm_init(table(c("a", "b")))),
         message = "`A` must be a table of two dimensions, .* not a table of 1 dimension$"),
    list(call = quote(lsm(as.table(matrix(c("a", "b", "c", "d"), 2)))),
         message = "`A` must be a table of two dimensions, .* not a character table")))
})

test_that("`k` is checked before the likelihood and the memory are reckoned from it", {
  expect_no_inform <- function(call, message) {
    expect_error(expect_no_message(eval(call)), message, class = "tessora_argument_error",
                 label = deparse(call))
  }
  expect_no_inform(quote(lsm(karate, Inf)), "^`k` must be a whole number between 0 and n - 1 \\(33\\), not Inf$")
  expect_no_inform(quote(lsm(karate, Inf, likelihood = "sampled")), "^`k` must be a whole number")
  expect_no_inform(quote(lsm(directed_matrix, 5, directed = TRUE)),
                   "^`k` must be a whole number between 0 and 4, the number of nodes, not 5")
  expect_no_inform(quote(lsm(two_mode_matrix, 3)),
                   "between 0 and 2, the number of nodes on the smaller side, not 3")
  expect_no_inform(quote(lsm_select(karate, k = Inf)), "^`k` must hold whole numbers")
  expect_no_inform(quote(lsm_select(directed_matrix, k = 0:5, directed = TRUE)),
                   "^`k` must hold whole numbers between 0 and the smaller side's number of nodes \\(4\\)")
})

test_that("node names must name one node each, and a one-mode matrix's rows and columns alike", {
  repeated <- c("a", "b", "a", "c", "b")
  dense <- matrix(0, 5, 5)
  dense[cbind(1:4, 2:5)] <- 1
  dense <- dense + t(dense)
  rows_only <- dense
  rownames(rows_only) <- letters[1:5]
  cols_only <- dense
  colnames(cols_only) <- letters[1:5]
  # A one-mode matrix with names on one side only takes those.
  expect_identical(kind_record(rows_only)$names, letters[1:5])
  expect_identical(kind_record(cols_only, directed = TRUE)$names, letters[1:5])
  # Two sides of a two-mode matrix may share names.
  shared <- two_mode_matrix
  colnames(shared) <- c("r1", "r2", "c3")
  expect_identical(kind_record(shared)$names, list(rows = c("r1", "r2"), cols = c("r1", "r2", "c3")))

  twice <- dense
  dimnames(twice) <- list(repeated, repeated)
  differ <- dense
  dimnames(differ) <- list(letters[1:5], c("a", "b", "x", "d", "e"))
  two_mode_twice <- two_mode_matrix
  rownames(two_mode_twice) <- c("r1", "r1")
  said <- "\"a\", \"b\" each name more than one node; each node needs a name of its own"
  cases <- list(
    list(call = quote(lsm(twice)), message = paste("`A` has repeated row names:", said)),
    list(call = quote(lsm(twice, directed = TRUE)), message = "`A` has repeated row names"),
    list(call = quote(lsm(twice, likelihood = "sampled")), message = "`A` has repeated row names"),
    list(call = quote(lsm_init(`colnames<-`(dense, repeated))),
         message = paste("`A` has repeated column names:", said)),
    list(call = quote(lsm(two_mode_twice)),
         message = "`A` has repeated row names: \"r1\" names more than one node"),
    list(call = quote(lsm(differ)),
         message = "`A` has row and column names that differ, first at node 3 \\(row \"c\", column \"x\"\\); .*drop one set .*`two_mode = TRUE` for a two-mode network"),
    list(call = quote(lsm(differ, directed = TRUE)), message = "`A` has row and column names that differ"),
    list(call = quote(lsm(differ, likelihood = "sampled")), message = "`A` has row and column names that differ"))
  if (requireNamespace("Matrix", quietly = TRUE)) {
    sparse_twice <- Matrix::Matrix(twice, sparse = TRUE)
    cases <- c(cases, list(
      list(call = quote(lsm(sparse_twice)), message = "`A` has repeated row names"),
      list(call = quote(lsm(sparse_twice, likelihood = "sampled")), message = "`A` has repeated row names"),
      list(call = quote(lsm(Matrix::Matrix(differ, sparse = TRUE))),
           message = "`A` has row and column names that differ")))
  }
  if (requireNamespace("igraph", quietly = TRUE)) {
    graph <- igraph::graph_from_adjacency_matrix(dense, mode = "undirected")
    graph <- igraph::set_vertex_attr(graph, "name", value = repeated)
    bipartite <- igraph::set_vertex_attr(bipartite_graph(), "name",
                                         value = c("c1", "r1", "c1", "r2", "c3"))
    cases <- c(cases, list(
      list(call = quote(lsm(graph)), message = paste("`A` has repeated vertex names:", said)),
      list(call = quote(lsm(graph, directed = TRUE)), message = "`A` has repeated vertex names"),
      list(call = quote(lsm(graph, likelihood = "sampled")), message = "`A` has repeated vertex names"),
      list(call = quote(lsm(bipartite)), message = "`A` has repeated vertex names: \"c1\"")))
  }
  if (requireNamespace("network", quietly = TRUE)) {
    object <- network::network(dense, directed = FALSE)
    network::network.vertex.names(object) <- repeated
    cases <- c(cases, list(
      list(call = quote(lsm(object)), message = paste("`A` has repeated vertex names:", said)),
      list(call = quote(lsm(object, directed = TRUE)), message = "`A` has repeated vertex names")))
  }
  expect_input_refusals(cases)
})

# Each case's A gives its message (or warning) and the record of `same`.
expect_announced_record <- function(cases) {
  for (case in cases) {
    signal <- if (isTRUE(case$warning)) expect_warning else expect_message
    signal(record <- do.call(kind_record, c(list(case$A), case$args)), case$message,
           class = if (isTRUE(case$warning)) "tessora_model_warning" else "tessora_model_message",
           label = case$message)
    expect_identical(record, suppressWarnings(kind_record(case$same)), label = case$message)
  }
}

test_that("self-loops, weights and repeated rows of edge lists and matrices are announced", {
  looped <- rbind(directed_edges, data.frame(from = "c", to = "c", weight = 1))
  repeated <- rbind(directed_edges, directed_edges[c(1, 4), ])
  repeated$weight[7] <- 0
  expect_announced_record(list(
    list(A = replace(directed_matrix, cbind(3, 3), 1), same = directed_matrix,
         message = "`A` has a non-zero diagonal, which is ignored: self-ties are not part of the model"),
    list(A = looped, args = list(directed = TRUE), same = directed_matrix,
         message = "`A` has self-loops, which are ignored: self-ties are not part of the model"),
    list(A = replace(directed_edges, "weight", c(2, 1, 1, 0.5, 1, NA)), args = list(directed = TRUE),
         same = directed_matrix, message = "`A` is an edge list with weights other than 0 and 1"),
    # A pair listed again with weight 0 stays a tie.
    list(A = repeated, args = list(directed = TRUE), same = directed_matrix,
         message = "`A` lists some pairs of nodes more than once; each such pair is one tie if any"),
    list(A = rbind(two_mode_edges, two_mode_edges[1, ]), args = list(two_mode = TRUE),
         same = two_mode_matrix, message = "`A` lists some pairs of nodes more than once"),
    list(A = replace(two_mode_matrix, 1, 0.5), same = replace(two_mode_matrix, 1, 0.5),
         warning = TRUE, message = "`A` has entries other than 0 and 1; .* fractional ties")))
  # A pair listed again as NA is unobserved.
  unobserved <- rbind(directed_edges, data.frame(from = "a", to = "b", weight = NA))
  expect_message(record <- kind_record(unobserved, directed = TRUE), "more than once")
  expect_identical(record, kind_record(replace(directed_matrix, cbind(1, 2), NA)))
})

test_that("a sparse matrix's diagonal and fractions are announced", {
  skip_if_not_installed("Matrix")
  fractional <- replace(two_mode_matrix, 1, 0.5)
  expect_announced_record(list(
    list(A = Matrix::Matrix(replace(directed_matrix, cbind(3, 3), 1), sparse = TRUE),
         same = directed_matrix, message = "`A` has a non-zero diagonal, which is ignored"),
    list(A = Matrix::Matrix(fractional, sparse = TRUE), same = fractional, warning = TRUE,
         message = "`A` has entries other than 0 and 1; .* fractional ties")))
})

test_that("self-loops, weights and repeated edges of graphs are announced", {
  skip_if_not_installed("igraph")
  plain <- observed_only(directed_matrix)
  expect_announced_record(list(
    list(A = igraph::add_edges(directed_graph(), c(2, 2)), same = plain,
         message = "`A` has self-loops, which are ignored: self-ties are not part of the model"),
    list(A = igraph::set_edge_attr(directed_graph(), "weight", value = 3), same = plain,
         message = "`A` is a weighted graph; .* whatever its weight"),
    list(A = igraph::add_edges(directed_graph(), c(1, 2)), same = plain,
         message = "`A` has more than one edge between some pairs of nodes"),
    list(A = igraph::set_edge_attr(bipartite_graph(), "weight", value = 3),
         same = observed_only(two_mode_matrix), message = "`A` is a weighted graph"),
    list(A = igraph::add_edges(bipartite_graph(), c(5, 2)), same = observed_only(two_mode_matrix),
         message = "`A` has more than one edge between some pairs of nodes")))
})

test_that("self-loops and edge values of network objects are announced", {
  skip_if_not_installed("network")
  looped <- directed_network_object(loops = TRUE)
  looped[3, 3] <- 1
  valued <- bipartite_network_object()
  network::set.edge.attribute(valued, "weight", 7)
  expect_announced_record(list(
    list(A = looped, same = directed_matrix,
         message = "`A` has self-loops, which are ignored: self-ties are not part of the model"),
    list(A = valued, same = two_mode_matrix,
         message = "`A` has edge values \\(\"weight\"\\); .* whatever its value")))
})

test_that("directed and two-mode matrices and edge lists are refused where they cannot be", {
  edges <- data.frame(a = c("x", "y"), b = c("p", "q"))
  expect_input_refusals(list(
    list(call = quote(lsm(matrix(0, 3, 4), directed = TRUE)),
         message = "`directed` is for one-mode networks; `A` is a two-mode network \\(drop `directed`, or give a square matrix"),
    list(call = quote(lsm(matrix(0, 3, 4), two_mode = FALSE)),
         message = "`A` must be a square matrix, not 3 x 4"),
    list(call = quote(lsm(matrix(0, 0, 3))),
         message = "`A`, a two-mode network, must have at least one row and one column, not 0 x 3"),
    list(call = quote(lsm(matrix(0, 1, 1), directed = TRUE)),
         message = "`A`, a 1 x 1 matrix, must have at least two nodes, not 1"),
    list(call = quote(lsm(data.frame(1, 1), directed = TRUE)),
         message = "`A`, an edge list, must have at least two nodes, not 1"),
    list(call = quote(lsm(edges, two_mode = TRUE, directed = TRUE)),
         message = "`directed` and `two_mode` cannot both be TRUE"),
    list(call = quote(lsm(edges, two_mode = TRUE, directed = FALSE)),
         message = "`directed` is for one-mode networks; `A` is taken as a two-mode network \\(drop `directed`\\)$"),
    list(call = quote(lsm(data.frame(a = c("x", NA), b = c("p", "q")), two_mode = TRUE)),
         message = "`A`, an edge list, must have finite node ids"),
    list(call = quote(lsm(data.frame(c("x", "y"), c("p", "p"), c(1, NA)), 1, two_mode = TRUE)),
         message = "`A` has no observed pair in row 2"),
    list(call = quote(lsm(1:4, directed = TRUE)), message = "`A` must be a numeric or logical matrix"),
    list(call = quote(lsm(1:4, two_mode = TRUE)), message = "`A` must be a numeric or logical matrix")))
})

test_that("sparse directed and two-mode matrices are refused on their entries", {
  skip_if_not_installed("Matrix")
  sparse <- function(A) Matrix::Matrix(A, sparse = TRUE)
  expect_input_refusals(list(
    list(call = quote(lsm(sparse(replace(directed_matrix, 2, Inf)))),
         message = "`A` must not contain infinite entries"),
    list(call = quote(lsm(sparse(replace(two_mode_matrix, 2, 3)))),
         message = "not entries from 0 to 3; .*`A > 0`"),
    list(call = quote(lsm(sparse(replace(two_mode_matrix, 3:4, NA)))),
         message = "`A` has no observed pair in column 2"),
    list(call = quote(lsm(Matrix::Matrix(0, 0, 3, sparse = TRUE))),
         message = "`A`, a two-mode network, must have at least one row and one column, not 0 x 3")))
})

test_that("bipartite and directed graphs are refused where they cannot be", {
  skip_if_not_installed("igraph")
  graph <- bipartite_graph()
  expect_input_refusals(list(
    list(call = quote(lsm(graph, directed = TRUE)),
         message = "`directed` is for one-mode networks; `A`, a bipartite graph, is a two-mode network \\(drop `directed`\\)"),
    list(call = quote(lsm(graph, two_mode = FALSE)),
         message = "`A` is a bipartite graph, a two-mode network, which `two_mode = FALSE` cannot take as one-mode; .*delete_vertex_attr"),
    list(call = quote(lsm(igraph::add_edges(graph, c(2, 4)))),
         message = "`A` is a bipartite graph whose types do not split it: 1 edge joins two nodes of the same type, the first between nodes \"r1\" and \"r2\""),
    list(call = quote(lsm(igraph::set_vertex_attr(graph, "type", 3, NA))),
         message = "`A`, a bipartite graph, must have a \"type\" of TRUE or FALSE for every node, not NA for node \"c2\""),
    list(call = quote(lsm(igraph::set_vertex_attr(graph, "type", value = "row"))),
         message = "`A`, a bipartite graph, must have a logical vertex attribute \"type\" .* not a character vector"),
    list(call = quote(lsm(igraph::set_vertex_attr(graph, "type", value = FALSE))),
         message = "`A`, a bipartite graph, must have at least one node of each type, .* not 5 of type FALSE and 0 of type TRUE"),
    list(call = quote(lsm(directed_graph(), two_mode = TRUE)),
         message = "`A` is a graph that is not bipartite; `two_mode = TRUE` takes"),
    list(call = quote(lsm(igraph::make_empty_graph(1, directed = TRUE))),
         message = "`A`, a graph, must have at least two nodes, not 1")))
  # Types given as 0 and 1 are FALSE and TRUE.
  numeric_types <- igraph::set_vertex_attr(graph, "type", value = c(1, 0, 1, 0, 1))
  expect_identical(kind_record(numeric_types), kind_record(graph))
})

test_that("bipartite and directed network objects are refused where they cannot be", {
  skip_if_not_installed("network")
  object <- bipartite_network_object()
  within <- bipartite_network_object()
  network::add.edge(within, 1, 2)
  expect_input_refusals(list(
    list(call = quote(lsm(object, directed = TRUE)),
         message = "`directed` is for one-mode networks; `A`, a bipartite network object, is a two-mode network"),
    list(call = quote(lsm(object, two_mode = FALSE)),
         message = "`A` is a bipartite network object, a two-mode network, which `two_mode = FALSE` cannot .*expand.bipartite"),
    list(call = quote(lsm(within)),
         message = "`A` is a bipartite network object whose modes do not split it: 1 edge joins two nodes of the same mode, the first between nodes \"r1\" and \"r2\""),
    list(call = quote(lsm(network::network.initialize(3, bipartite = 0, directed = FALSE))),
         message = "`A`, a bipartite network object, must have at least one node in each mode, .* not 0 row nodes"),
    list(call = quote(lsm(directed_network_object(), two_mode = TRUE)),
         message = "`A` is a network object that is not bipartite"),
    list(call = quote(lsm(network::network.initialize(1, directed = TRUE))),
         message = "`A`, a network object, must have at least two nodes, not 1")))
})

# Evaluates code with the available memory given through the option.
with_memory <- function(bytes, code) {
  old <- options(tessora.memory_available = bytes)
  on.exit(options(old))
  code
}

test_that("the memory check counts the placed nodes of each form before converting it", {
  # Two million placed nodes: the joined matrix alone would take 32 TB. (By
  # default they are fitted with the sampled likelihood.)
  forms <- list(edge_list = list(A = data.frame(1:1e6, c(2:1e6, 1)), args = list(directed = TRUE)))
  if (requireNamespace("Matrix", quietly = TRUE)) {
    forms$sparse <- list(A = Matrix::sparseMatrix(i = 1, j = 2, x = 1, dims = c(1e6, 1e6)),
                         args = list(directed = TRUE))
    forms$sparse_two_mode <- list(A = Matrix::sparseMatrix(i = 1, j = 2, x = 1,
                                                           dims = c(5e5, 1.5e6)))
  }
  if (requireNamespace("igraph", quietly = TRUE)) {
    forms$graph <- list(A = igraph::make_empty_graph(1e6, directed = TRUE))
    forms$bipartite <- list(A = igraph::make_bipartite_graph(rep(c(FALSE, TRUE), 1e6), c(1, 2)))
  }
  for (form in names(forms)) {
    err <- with_memory(24e9, tryCatch(
      do.call(lsm, c(list(forms[[form]]$A, k = 1, progress = FALSE, likelihood = "dense"),
                     forms[[form]]$args)),
      error = identity))
    expect_s3_class(err, "tessora_memory_error")
    expect_match(conditionMessage(err), "(n = 1,000,000 nodes \\(2,000,000 placed|of 2,000,000 nodes on its two sides).* needs about", label = form)
  }
})

test_that("a directed graph and a two-mode edge list are fitted as their matrices", {
  skip_if_not_installed("igraph")
  A <- two_sided_network(10, 10, 1, seed = 9, missing = 0)
  graph <- igraph::graph_from_adjacency_matrix(A, mode = "directed")
  reference <- lsm_quiet(A, k = 1, niter = 30)
  fit <- lsm_quiet(graph, k = 1, niter = 30)
  for (part in c("U", "V", "alpha_out", "alpha_in", "objective", "network_kind")) {
    expect_equal(unname(fit[[part]]), unname(reference[[part]]), label = part)
  }
  B <- two_sided_network(4, 6, 1, seed = 4, missing = 2)
  dimnames(B) <- list(paste0("r", 1:4), paste0("c", 1:6))
  # Every entry a row, the unobserved ones with weight NA.
  edges <- data.frame(row = rownames(B)[row(B)], col = colnames(B)[col(B)], tie = c(B))
  expect_equal(lsm_quiet(edges, k = 1, niter = 30, two_mode = TRUE)[c("U", "V", "objective")],
               lsm_quiet(B, k = 1, niter = 30)[c("U", "V", "objective")])
})
