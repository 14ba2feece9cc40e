# The methods of large directed and two-mode fits: sampled fits, which
# hold no n1 x n2 matrix, and the draws by thinning that they and large
# dense fits take.

directed_big <- two_sided_sampled_fixture(c(20000, 20000), seed = 2)
two_mode_big <- two_sided_sampled_fixture(c(20000, 10000), seed = 3)
directed_mid <- two_sided_sampled_fixture(c(6000, 6000), seed = 4, unobserved = 30)

# Draws of a plan's entries, counted: the number of times each entry of
# the n1 x n2 matrix was drawn, and whether every draw was distinct entries,
# in order of column and then row, none of them a directed self-entry.
count_entries <- function(plan, sizes, directed, draws) {
  counts <- numeric(prod(sizes))
  tidy <- TRUE
  for (r in seq_len(draws)) {
    ties <- tessora:::two_sided_entries(tessora:::draw_thinned(plan), sizes[1], directed)
    key <- tessora:::pair_key(ties, sizes[1])
    tidy <- tidy && !anyDuplicated(key) && !is.unsorted(key) &&
      !(directed && any(ties[, 1] == ties[, 2]))
    counts[key] <- counts[key] + 1
  }
  list(counts = matrix(counts, sizes[1]), tidy = tidy)
}

test_that("the two-sided thinning draw gives each entry its own probability", {
  set.seed(4)
  cases <- list(directed = c(14, 14), two_mode = c(12, 9))
  for (kind in names(cases)) {
    sizes <- cases[[kind]]
    U <- matrix(rnorm(2 * sizes[1]), sizes[1])
    V <- matrix(rnorm(2 * sizes[2]), sizes[2])
    alpha_out <- rnorm(sizes[1], -1.5, 1)
    alpha_in <- rnorm(sizes[2], -1, 1)
    P <- plogis(outer(alpha_out, alpha_in, "+") + tcrossprod(U, V))
    directed <- kind == "directed"
    drawn <- if (directed) row(P) != col(P) else row(P) > 0
    # Coarse grids, whose bounds lie far above some logits: between them
    # they draw some pairs of groups entry by entry and thin the others.
    plans <- list(
      tessora:::thinning_plan(c(alpha_out, alpha_in), rbind(U, V), 2L, 2L, rows = sizes[1]),
      tessora:::thinning_plan(c(alpha_out, alpha_in), rbind(U, V), 3L, 3L, rows = sizes[1]))
    every <- unlist(lapply(plans, `[[`, "every"))
    expect_true(any(every) && any(!every), label = kind)
    for (plan in plans) {
      # Each group holds nodes of one side, each pair of groups a row group
      # and a column group.
      side <- (plan$members > sizes[1])[plan$start + 1]
      expect_true(all(!side[plan$a] & side[plan$b]), label = kind)
      expect_identical(sum(plan$pairs), prod(as.double(sizes)), label = kind)
      draws <- 1500
      set.seed(5)
      got <- count_entries(plan, sizes, directed, draws)
      expect_true(got$tidy, label = kind)
      expect_true(all(got$counts[!drawn] == 0), label = kind)
      p <- P[drawn]
      z <- (got$counts[drawn] - draws * p) / sqrt(draws * p * (1 - p))
      expect_lt(sum(z^2), qchisq(1 - 1e-6, length(z)))
      expect_lt(max(abs(z)), 5.5)
    }
  }
})

test_that("undirected plans are those of the nodes without sides", {
  set.seed(6)
  Z <- matrix(rnorm(60), 30)
  alpha <- rnorm(30, -2)
  plan <- tessora:::thinning_plan(alpha, Z, 3L, 2L)
  # Every pair i < j once: the pairs of groups a <= b.
  expect_true(all(plan$a <= plan$b))
  expect_identical(sum(plan$pairs), 30 * 29 / 2)
})

test_that("two-sided networks are drawn by thinning when sampled or large", {
  dense <- two_sided_sampled_fixture(c(30, 30), seed = 5)
  dense$likelihood <- NULL
  cases <- list(
    list(fit = dense, sizes = c(30, 30), thinned = FALSE),
    list(fit = dense, sizes = c(3535, 3535), thinned = FALSE),
    list(fit = dense, sizes = c(3536, 3536), thinned = TRUE),
    list(fit = dense, sizes = c(5e6, 2), thinned = FALSE),
    list(fit = dense, sizes = c(2e6, 7), thinned = TRUE),
    list(fit = directed_mid, sizes = c(6000, 6000), thinned = TRUE),
    list(fit = two_sided_sampled_fixture(c(30, 20)), sizes = c(30, 20), thinned = TRUE))
  for (case in cases) {
    fit <- case$fit
    fit$sizes <- case$sizes
    expect_identical(tessora:::thinned(fit), case$thinned,
                     label = paste(case$sizes, collapse = " x "))
  }
})

test_that("simulate() of a large two-sided fit gives each network's entries, the same for a seed", {
  for (fit in list(directed_big, two_mode_big)) {
    kind <- fit$network_kind
    drawn <- simulate(fit, nsim = 2, seed = 9)
    expect_length(drawn, 2)
    for (ties in drawn) {
      expect_true(is.integer(ties) && ncol(ties) == 2, label = kind)
      expect_true(all(ties[, 1] >= 1 & ties[, 1] <= fit$sizes[1] &
                        ties[, 2] >= 1 & ties[, 2] <= fit$sizes[2]), label = kind)
      expect_false(is.unsorted(tessora:::pair_key(ties, fit$sizes[1]), strictly = TRUE),
                   label = kind)
      if (kind == "directed") expect_false(any(ties[, 1] == ties[, 2]))
      expect_lt(abs(nrow(ties) - fit$edges), 6 * sqrt(fit$edges))
    }
    expect_identical(drawn, simulate(fit, nsim = 2, seed = 9))
    expect_false(identical(drawn[[1]], drawn[[2]]))
    expect_equal(as.vector(attr(drawn, "seed")), 9)
    # The first network does not depend on how many are drawn.
    expect_identical(simulate(fit, nsim = 1, seed = 9)[[1]], drawn[[1]])
  }
})

test_that("the drawer of a two-sided fit leaves out the unobserved entries alone", {
  fit <- directed_mid
  set.seed(1)
  whole <- tessora:::network_drawer(fit, 2)(2)
  # The likeliest entries, unobserved: the other entries stay as drawn.
  hidden <- whole[seq(1, nrow(whole), by = 7), ]
  set.seed(1)
  kept <- tessora:::network_drawer(fit, 2, hidden)(2)
  key <- function(ties) tessora:::pair_key(ties, fit$sizes[1])
  expect_identical(key(kept), setdiff(key(whole), key(hidden)))
})

test_that("gof() of a large directed fit compares distances from sampled sources", {
  fit <- directed_mid
  n <- fit$sizes[1]
  check <- gof(fit, nsim = 2, seed = 1, progress = FALSE)
  expect_length(check$sources, 100)
  expect_equal(rowSums(check$distance$simulated), rep(100 * (n - 1), 2))
  expect_equal(sum(check$distance$observed), 100 * (n - 1))
  for (name in c("out_degree", "in_degree")) {
    expect_equal(sum(check[[name]]$observed), n)
    expect_equal(unname(rowSums(check[[name]]$simulated)), rep(n, 2))
  }
  # The draws are simulate()'s, less the unobserved entries.
  drawn <- simulate(fit, nsim = 2, seed = 1)[[2]]
  drawn <- tessora:::drop_pairs(drawn, fit$unobserved, n)
  degrees <- tabulate(tabulate(drawn[, 1], n) + 1)
  expect_equal(unname(check$out_degree$simulated[2, seq_along(degrees)]), degrees)
  text <- paste(capture.output(print(check)), collapse = "\n")
  expect_match(text, "Geodesic distances along directed paths from 100 sampled sources")
  pdf(NULL)
  on.exit(dev.off())
  titles <- unlist(calls_of(recorded(plot(check)), "C_title"))
  expect_true("Geodesic distances (directed) from 100 sources" %in% titles)

  few <- gof(fit, nsim = 1, seed = 1, sources = 3, progress = FALSE)
  expect_length(few$sources, 3)
  expect_error(gof(two_mode_big, nsim = 1, sources = 10),
               "`sources` is for undirected and directed fits", class = "tessora_argument_error")
  expect_error(gof(fit, nsim = 1, sources = n + 1), "`sources` must be a whole number",
               class = "tessora_argument_error")
})

test_that("gof() of a large two-mode fit counts its degrees and 4-cycles", {
  check <- gof(two_mode_big, nsim = 2, seed = 1, progress = FALSE)
  expect_equal(sum(check$row_degree$observed), 20000)
  expect_equal(unname(rowSums(check$column_degree$simulated)), rep(10000, 2))
  expect_true(all(is.finite(c(check$four_cycles$observed, check$four_cycles$simulated))))
})

test_that("gof() and simulate() of a thinned two-sided fit are the same on a plan's workers", {
  skip_on_cran()
  skip_without_future()
  fit <- two_sided_sampled_fixture(c(300, 300), seed = 7, unobserved = 5)
  set.seed(9)
  here <- list(gof(fit, nsim = 3, progress = FALSE), simulate(fit, nsim = 3))
  after <- .Random.seed
  set.seed(9)
  there <- with_plan(future::multisession,
                     list(gof(fit, nsim = 3, progress = FALSE), simulate(fit, nsim = 3)))
  expect_identical(there, here)
  expect_identical(.Random.seed, after)
})

test_that("the directed distances from sources agree between the counters and all pairs", {
  skip_if_not_installed("igraph")
  fit <- two_sided_sampled_fixture(c(400, 400), seed = 8, degree = 2)
  n <- 400
  sources <- c(1L, 17L, 18L, 400L)
  by <- lapply(c("igraph", "Matrix"), function(counter) {
    tessora:::directed_statistics(fit$ties, n, integer(0), counter, sources)
  })
  expect_equal(by[[2]], by[[1]])
  expect_equal(sum(by[[1]]$distance), 4 * (n - 1))
  # From every node, the counts are those of all ordered pairs.
  all <- tessora:::directed_statistics(fit$ties, n, integer(0), "igraph")
  every <- tessora:::directed_statistics(fit$ties, n, integer(0), "igraph", seq_len(n))
  finite <- seq_len(length(every$distance) - 1)
  expect_equal(every$distance[finite], all$distance[finite])
  expect_equal(every$distance[length(every$distance)], all$distance[n])
  expect_equal(every$transitivity, all$transitivity)
})

test_that("the closures' products in blocks are those of the whole products", {
  set.seed(3)
  n <- 60
  A <- Matrix::rsparsematrix(n, n, 0.08, rand.x = function(m) rep(1, m))
  A <- Matrix::drop0(A - Matrix::Diagonal(n, Matrix::diag(A)))
  closed <- sum((A %*% A) * A)
  masked <- function(P, cols) sum(P * A[, cols, drop = FALSE])
  products <- list(list(A, A), list(Matrix::t(A), A), list(A, Matrix::t(A)))
  for (budget in c(1, 17, 2^23)) {
    for (p in products) {
      expect_equal(tessora:::block_product_sum(p[[1]], p[[2]], masked, budget), closed,
                   label = paste("budget", budget))
    }
  }
  ties <- Matrix::which(A > 0, arr.ind = TRUE)
  expect_equal(tessora:::closed_paths(ties, n, tabulate(ties[, 1], n), tabulate(ties[, 2], n)),
               closed)
  # A two-mode network's 4-cycles are counted through either side.
  B <- matrix(rbinom(40 * 6, 1, 0.4), 40, 6)
  B[1, ] <- 1
  one <- tessora:::two_mode_statistics(entries(B), dim(B))
  other <- tessora:::two_mode_statistics(entries(t(B)), dim(t(B)))
  expect_equal(other$four_cycles, one$four_cycles)
  expect_equal(one$four_cycles, dense_two_mode(B)$four_cycles)
})

test_that("fitted() and predict() refuse the n1 x n2 matrix of a large fit and point to newdata", {
  old <- options(tessora.memory_available = 4e9)
  on.exit(options(old))
  cases <- list(list(fit = directed_big, says = "the n x n matrix of a fit of n = 20,000 nodes"),
                list(fit = two_mode_big,
                     says = "the n1 x n2 matrix of a fit of 20,000 x 10,000 nodes"))
  for (case in cases) {
    fit <- case$fit
    for (call in list(quote(fitted(fit)), quote(predict(fit)),
                      quote(predict(fit, type = "response")))) {
      err <- tryCatch(eval(call), error = identity)
      expect_s3_class(err, "tessora_memory_error")
      expect_match(conditionMessage(err), case$says, fixed = TRUE)
      expect_match(conditionMessage(err), "predict(fit, newdata = pairs)", fixed = TRUE)
    }
  }
})

test_that("predictions, scores and alignment of a large two-sided fit use the pairs given", {
  for (fit in list(directed_big, two_mode_big)) {
    pairs <- cbind(c(1, 70, 19999, 3), c(2, 10000, 12, 9000))
    theta <- with(fit, alpha_out[pairs[, 1]] + alpha_in[pairs[, 2]] +
                    rowSums(U[pairs[, 1], ] * V[pairs[, 2], ]))
    expect_equal(predict(fit, newdata = pairs), unname(theta))
    ties <- c(1, 0, 0, 1)
    expect_equal(lsm_score(fit, pairs, ties)$loglik,
                 mean(ties * plogis(theta, log.p = TRUE) + (1 - ties) * plogis(-theta, log.p = TRUE)))
    turn <- matrix(c(cos(1), sin(1), -sin(1), cos(1)), 2)
    aligned <- lsm_align(fit, rbind(fit$U, fit$V) %*% turn)
    expect_equal(unname(aligned$U), unname(fit$U %*% turn))
    expect_equal(unname(aligned$V), unname(fit$V %*% turn))
  }
})

test_that("print() and summary() of a sampled two-sided fit say how it was made", {
  for (fit in list(directed_big, two_mode_big)) {
    cases <- list(print = capture.output(print(fit)),
                  summary = capture.output(print(summary(fit))))
    for (what in names(cases)) {
      text <- paste(cases[[what]], collapse = "\n")
      for (says in c("Sampled likelihood: 20 non-tie partners drawn per node at each of 40 iterations",
                     "unbiased estimate", "standard error 25")) {
        expect_match(text, says, label = paste(fit$network_kind, what, says))
      }
      expect_no_match(text, "onverged", label = paste(fit$network_kind, what))
    }
    # Made without a fit, it has no curvature to estimate the degrees of
    # freedom from.
    expect_warning(ll <- logLik(fit), "keeps no `node_df`", class = "tessora_fit_warning")
    expect_identical(attr(ll, "df"), NA_real_)
    expect_identical(attr(ll, "se"), 25)
    expect_identical(attr(ll, "nobs"), tessora:::observed_pairs(fit))
  }
})

test_that("plot() of a large two-sided fit shows a sample of its nodes and says so", {
  pdf(NULL)
  on.exit(dev.off())
  narrow <- two_sided_sampled_fixture(c(20000, 40), seed = 6)
  cases <- list(
    list(fit = directed_big, points = 10000, sides = c(5000, 5000),
         note = "A sample of 5,000 of the 20,000 nodes"),
    list(fit = two_mode_big, points = 5000, sides = c(2500, 2500),
         note = "A sample: 2,500 of the 20,000 row nodes and 2,500 of the 10,000 column nodes"),
    list(fit = narrow, points = 5000, sides = c(4960, 40),
         note = "A sample: 4,960 of the 20,000 row nodes and all 40 column nodes"))
  for (case in cases) {
    ops <- recorded(plot(case$fit))
    args <- calls_of(ops, "C_plotXY")[[1]][[1]]
    expect_length(args$x, case$points)
    expect_true(any(grepl(case$note, unlist(calls_of(ops, "C_title")), fixed = TRUE)),
                label = case$note)
    degrees <- recorded(plot(case$fit, which = "degrees"))
    expect_length(calls_of(degrees, "C_plotXY")[[1]][[1]]$x,
                  if (case$fit$network_kind == "directed") case$sides[1] else case$points)
  }
  # The ties drawn are those between two of the nodes shown.
  ops <- recorded(plot(two_mode_big, max_points = 2000, ties = TRUE))
  segments <- calls_of(ops, "C_segments")
  expect_length(segments, 1)
  shown <- tessora:::shown_points(two_mode_big, 2000)$points
  rows <- shown[shown <= 20000]
  cols <- shown[shown > 20000] - 20000
  within <- sum(two_mode_big$ties[, 1] %in% rows & two_mode_big$ties[, 2] %in% cols)
  expect_length(segments[[1]][[1]], within)
})
