test_that("every accepted form of A gives the fit of the dense double matrix", {
  net <- model_network(30, 2, seed = 5)
  reference <- lsm_quiet(net$A, k = 2, niter = 40)
  forms <- list(integer = net$A + 0L, logical = net$A == 1)
  if (requireNamespace("Matrix", quietly = TRUE)) {
    forms$sparse <- Matrix::Matrix(net$A, sparse = TRUE)
    forms$pattern <- methods::as(forms$sparse != 0, "nsparseMatrix")
  }
  if (requireNamespace("igraph", quietly = TRUE)) {
    forms$igraph <- igraph::graph_from_adjacency_matrix(net$A, mode = "undirected")
  }
  if (requireNamespace("network", quietly = TRUE)) {
    forms$network <- network::network(net$A, directed = FALSE)
  }
  for (form in names(forms)) {
    fit <- lsm_quiet(forms[[form]], k = 2, niter = 40)
    for (part in c("Z", "alpha", "obj", "iterations")) {
      expect_equal(unname(fit[[part]]), unname(reference[[part]]), label = paste(form, part))
    }
  }
})

test_that("refusals name the argument and say what is wrong", {
  A <- model_network(8, 2, seed = 1)$A
  Z <- matrix(0.1, 8, 2)
  cases <- list(
    list(args = list(A = A[, -1]), message = "`A` must be a square matrix, not 8 x 7"),
    list(args = list(A = matrix(0, 0, 0), k = 0), message = "`A` must have at least one node"),
    list(args = list(A = matrix("1", 2, 2)), message = "`A` must be a numeric .* not a character matrix"),
    list(args = list(A = as.data.frame(A)), message = "`A` must be .* class \"data.frame\""),
    list(args = list(A = 1:4), message = "`A` must be .*not an integer vector of length 4"),
    list(args = list(A = replace(A, 3, NA)), message = "`A` must not contain NA"),
    list(args = list(A = replace(A, 3, NaN)), message = "`A` must not contain NA or NaN"),
    list(args = list(A = replace(A, 3, -Inf)), message = "`A` must not contain infinite"),
    list(args = list(A = A, k = 8), message = "`k` must be a whole number between 0 and n - 1 \\(7\\), not 8"),
    list(args = list(A = A, k = -1), message = "`k` .* not -1"),
    list(args = list(A = A, k = 1.5), message = "`k` .* not 1.5"),
    list(args = list(A = A, k = NA), message = "`k` .* not NA"),
    list(args = list(A = A, k = "2"), message = "`k` .* not \"2\""),
    list(args = list(A = A, k = 1:2), message = "`k` .* not an integer vector of length 2"),
    list(args = list(A = A, Z = Z[-1, ]), message = "`Z` must be a numeric 8 x 2 matrix, not 7 x 2"),
    list(args = list(A = A, k = 3, Z = Z), message = "`Z` must be a numeric 8 x 3 matrix, not 8 x 2"),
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
  for (case in cases) {
    expect_error(do.call(lsm, case$args), case$message,
                 class = "tessora_argument_error", label = case$message)
  }
  # lsm_init() shares the checks of A and k.
  expect_error(lsm_init(A[, -1]), "`A` must be a square", class = "tessora_argument_error")
  expect_error(lsm_init(A, k = 8), "`k` must be", class = "tessora_argument_error")
})

test_that("A outside the model's assumptions is fitted as it stands, with a warning", {
  A <- model_network(12, 2, seed = 2)$A
  cases <- list(
    list(A = replace(A, cbind(1, 2), 1 - A[1, 2]), message = "`A` is not symmetric"),
    list(A = replace(A, cbind(3, 3), 1), message = "`A` has a non-zero diagonal"),
    list(A = A * 2, message = "`A` has entries other than 0 and 1"),
    list(A = A * 0.5, message = "`A` has entries other than 0 and 1")
  )
  for (case in cases) {
    expect_warning(fit <- lsm_quiet(case$A, niter = 5), case$message,
                   class = "tessora_model_warning")
    # The fit is the routine's, run on A unchanged.
    routine <- lsm_pgd(case$A, unname(fit$Z), unname(fit$alpha), 0, 0, 0L)
    expect_identical(routine$obj, fit$obj[length(fit$obj)])
  }
  expect_silent(lsm_quiet(A, niter = 5))
})

test_that("k = 0 fits the degrees alone and k = n - 1 is allowed", {
  net <- model_network(10, 1, seed = 4)
  fit <- lsm_quiet(net$A, k = 0, niter = 50)
  expect_identical(dim(fit$Z), c(10L, 0L))
  expect_equal(fit$obj[length(fit$obj)], objective_at(net$A, matrix(0, 10, 0), unname(fit$alpha)))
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
    fit <- do.call(lsm_quiet, c(list(net$A, niter = 0), case$args))
    expect_identical(dim(fit$Z), c(20L, 3L))
    expect_equal(fit$obj, objective_at(net$A, case$Z, case$alpha))
  }
})
