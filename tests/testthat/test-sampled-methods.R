# The methods of fits of large networks: sampled fits, which hold no n x n
# matrix, and the draws by thinning that they and large dense fits take.

big <- sampled_fit_fixture(50000, seed = 2)
mid <- sampled_fit_fixture(20000, seed = 3)

test_that("the thinning draw gives each pair its own probability, independently", {
  set.seed(4)
  n <- 30
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, -1.5, 1)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  up <- which(upper.tri(P), arr.ind = TRUE)
  p <- P[up]
  # Two coarse grids, whose bounds lie far above some logits: between them
  # they draw some pairs of groups pair by pair and thin the others.
  plans <- list(tessora:::thinning_plan(alpha, Z, 2L, 2L), tessora:::thinning_plan(alpha, Z, 4L, 3L))
  every <- unlist(lapply(plans, `[[`, "every"))
  expect_true(any(every) && any(!every))
  for (plan in plans) {
    draws <- 1500
    set.seed(5)
    keys <- lapply(seq_len(draws), function(r) {
      ties <- tessora:::draw_thinned(plan)
      key <- (ties[, 2] - 1) * n + ties[, 1]
      c(if (any(ties[, 1] >= ties[, 2]) || anyDuplicated(key) || is.unsorted(key)) NA, key)
    })
    keys <- unlist(keys)
    expect_false(anyNA(keys))
    count <- tabulate(keys, n * n)[(up[, 2] - 1) * n + up[, 1]]
    z <- (count - draws * p) / sqrt(draws * p * (1 - p))
    expect_lt(sum(z^2), qchisq(1 - 1e-6, length(z)))
    expect_lt(max(abs(z)), 5.5)
  }
})

test_that("thinned draws and the pair by pair draw give the same degree distribution", {
  fit <- sampled_fit_fixture(400, seed = 6, degree = 8)
  set.seed(7)
  thin <- unlist(lapply(1:100, function(r) {
    tabulate(tessora:::draw_thinned(tessora:::thinning_plan(fit$alpha, fit$Z)), 400)
  }))
  dense <- unlist(lapply(1:100, function(r) {
    tabulate(tessora:::draw_network(fit$alpha, fit$Z, matrix(integer(0), 0, 2)), 400)
  }))
  bins <- pmin(c(thin, dense), 20)
  table <- table(rep(1:2, each = length(thin)), bins)
  expect_gt(suppressWarnings(chisq.test(table)$p.value), 1e-6)
  expect_lt(abs(mean(thin) - mean(dense)), 5 * sd(thin) / sqrt(length(thin)))
})

test_that("print() and summary() of a sampled fit say how it was made", {
  cases <- list(
    list(what = "print", text = capture.output(print(big))),
    list(what = "summary", text = capture.output(print(summary(big)))))
  for (case in cases) {
    text <- paste(case$text, collapse = "\n")
    for (says in c("Sampled likelihood: 20 non-tie partners drawn per node at each of 40 iterations \\(seed 2\\)",
                   "average of the last half", "unbiased estimate", "standard error")) {
      expect_match(text, says, label = paste(case$what, says))
    }
  }
})

test_that("logLik() of a sampled fit is its estimate with its standard error", {
  free <- sampled_fit_fixture(300, seed = 8, penalty = 0)
  # `big`, made without a fit, has no curvature to estimate its degrees of
  # freedom from: they are NA, and said to be.
  cases <- list(list(fit = big, df = NA_real_),
                list(fit = free, df = 300 + 300 * 2 - 2 - 1))
  for (case in cases) {
    if (is.na(case$df)) {
      expect_warning(ll <- logLik(case$fit), "keeps no `node_df`", class = "tessora_fit_warning")
    } else {
      ll <- logLik(case$fit)
    }
    expect_identical(as.vector(ll), as.vector(case$fit$loglik))
    expect_identical(attr(ll, "se"), attr(case$fit$loglik, "se"))
    expect_identical(attr(ll, "df"), case$df)
    expect_identical(attr(ll, "nobs"), case$fit$n * (case$fit$n - 1) / 2)
  }
})

test_that("a sampled fit's degrees of freedom above the exact trace come from its curvature", {
  net <- model_network(300, 2, seed = 5, mean_alpha = -1.5)
  B <- two_sided_network(150, 100, 2, seed = 4, missing = 0)
  fits <- list(undirected = lsm(net$A, 2, likelihood = "sampled", cores = 1, progress = FALSE),
               two_mode = lsm(B, 2, likelihood = "sampled", cores = 1, progress = FALSE))
  for (label in names(fits)) {
    fit <- fits[[label]]
    # Near the exact trace at the sampled estimates.
    exact <- tessora:::effective_df(fit, Inf)
    expect_lt(abs(fit$node_df - exact), 0.005 * exact, label = label)
    expect_message(ll <- logLik(fit), "approximated node by node", class = "tessora_fit_message")
    expect_identical(attr(ll, "df"), fit$node_df, label = label)
    expect_identical(attr(ll, "df_method"), "approximate", label = label)
    expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * fit$node_df, label = label)
  }
  old <- options(tessora.df_size = 900)
  on.exit(options(old))
  ll <- logLik(fits$undirected)
  expect_identical(attr(ll, "df"), tessora:::effective_df(fits$undirected, Inf))
  expect_identical(attr(ll, "df_method"), "exact")
})

test_that("fitted() and predict() refuse the n x n matrix of a large fit and point to newdata", {
  old <- options(tessora.memory_available = 16e9)
  on.exit(options(old))
  for (call in list(quote(fitted(big)), quote(predict(big)), quote(predict(big, type = "response")))) {
    err <- tryCatch(eval(call), error = identity)
    expect_s3_class(err, "tessora_memory_error")
    expect_match(conditionMessage(err), "predict(fit, newdata = pairs)", fixed = TRUE)
  }
})

test_that("predictions and scores of chosen pairs of a sampled fit are those of their logits", {
  pairs <- cbind(c(1, 70, 49999, 3), c(2, 50000, 12, 40000))
  theta <- with(big, alpha[pairs[, 1]] + alpha[pairs[, 2]] +
                  rowSums(Z[pairs[, 1], ] * Z[pairs[, 2], ]))
  named <- data.frame(i = names(big$alpha)[pairs[, 1]], j = names(big$alpha)[pairs[, 2]])
  for (newdata in list(pairs, named)) {
    expect_equal(predict(big, newdata = newdata), unname(theta))
    expect_equal(predict(big, newdata = newdata, type = "response"), unname(plogis(theta)))
  }
  ties <- c(1, 0, 0, 1)
  score <- lsm_score(big, pairs, ties)
  expect_equal(score$loglik, mean(ties * plogis(theta, log.p = TRUE) +
                                    (1 - ties) * plogis(-theta, log.p = TRUE)))
  expect_identical(score$pairs, 4L)
})

test_that("lsm_align() turns a sampled fit's positions back", {
  turn <- matrix(c(cos(1), sin(1), -sin(1), cos(1)), 2)
  aligned <- lsm_align(big, big$Z %*% turn)
  expect_equal(unname(aligned$Z), unname(big$Z %*% turn))
  expect_identical(aligned$likelihood, "sampled")
  expect_identical(rownames(aligned$Z), rownames(big$Z))
})

test_that("simulate() of a sampled fit gives each network's ties, the same for a seed", {
  drawn <- simulate(mid, nsim = 2, seed = 9)
  expect_length(drawn, 2)
  for (ties in drawn) {
    expect_true(is.integer(ties) && ncol(ties) == 2 && all(ties[, 1] < ties[, 2]))
    expect_lt(abs(nrow(ties) - mid$edges), 6 * sqrt(mid$edges))
  }
  expect_identical(drawn, simulate(mid, nsim = 2, seed = 9))
  expect_false(identical(drawn[[1]], drawn[[2]]))
  expect_equal(as.vector(attr(drawn, "seed")), 9)
  expect_error(simulate(mid, form = "list"), class = "tessora_argument_error")
})

test_that("a dense fit's ties are those of its matrices", {
  fit <- lsm_quiet(karate, k = 2)
  ties <- simulate(fit, nsim = 2, seed = 3, form = "ties")
  matrices <- simulate(fit, nsim = 2, seed = 3)
  for (s in 1:2) {
    A <- matrices[[s]]
    found <- which(A == 1 & upper.tri(A), arr.ind = TRUE)
    expect_identical(unname(ties[[s]]), unname(found))
  }
})

test_that("gof() of a large fit compares degrees and distances from sampled sources", {
  check <- gof(mid, nsim = 2, seed = 1, progress = FALSE)
  expect_length(check$sources, 100)
  expect_equal(rowSums(check$distance$simulated), rep(100 * (mid$n - 1), 2))
  expect_equal(sum(check$distance$observed), 100 * (mid$n - 1))
  expect_equal(sum(check$degree$observed), mid$n)
  # The draws are simulate()'s.
  drawn <- simulate(mid, nsim = 2, seed = 1)
  degrees <- tabulate(tabulate(drawn[[2]], mid$n) + 1)
  expect_equal(unname(check$degree$simulated[2, seq_along(degrees)]), degrees)
  expect_match(paste(capture.output(print(check)), collapse = "\n"),
               "Geodesic distances from 100 sampled sources")
})

test_that("the distances from chosen sources agree between igraph and the sparse search", {
  skip_if_not_installed("igraph")
  fit <- sampled_fit_fixture(600, seed = 10, degree = 3)
  sources <- c(1L, 50L, 51L, 600L)
  degrees <- tabulate(fit$ties, 600)
  by_igraph <- tessora:::source_counts(fit$ties, 600, sources, "igraph", degrees)
  by_matrix <- tessora:::source_counts(fit$ties, 600, sources, "Matrix", degrees)
  expect_equal(by_matrix, by_igraph)
  # From every node, each pair is counted once from each end.
  all <- tessora:::network_statistics(fit$ties, 600, "igraph")
  some <- tessora:::network_statistics(fit$ties, 600, "igraph", seq_len(600))
  finite <- seq_len(length(some$distance) - 1)
  expect_equal(some$distance[finite] / 2, all$distance[finite])
  expect_equal(sum(all$distance[-finite]), some$distance[length(some$distance)] / 2)
  expect_equal(some$transitivity, all$transitivity)
})

test_that("plot() of a large fit shows a sample of its nodes and says so", {
  pdf(NULL)
  on.exit(dev.off())
  ops <- recorded(plot(mid))
  points <- calls_of(ops, "C_plotXY")[[1]][[1]]
  expect_length(points$x, 5000)
  expect_true(any(grepl("A sample of 5,000 of the 20,000 nodes", unlist(calls_of(ops, "C_title")))))
  ops <- recorded(plot(mid, max_points = 300, ties = TRUE))
  expect_length(calls_of(ops, "C_plotXY")[[1]][[1]]$x, 300)
})
