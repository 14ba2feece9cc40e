# Statistics of a small network from its dense adjacency matrix, by
# definition: all paths by Floyd-Warshall, triangles from the trace of A^3.
dense_statistics <- function(A) {
  n <- nrow(A)
  degrees <- rowSums(A)
  triples <- sum(degrees * (degrees - 1) / 2)
  D <- ifelse(A > 0, 1, Inf)
  diag(D) <- 0
  for (m in seq_len(n)) D <- pmin(D, outer(D[, m], D[m, ], "+"))
  d <- D[upper.tri(D)]
  list(degree = tabulate(degrees + 1, nbins = n),
       transitivity = if (triples > 0) sum(diag(A %*% A %*% A)) / 2 / triples else NA_real_,
       distance = c(tabulate(d[is.finite(d)], nbins = n - 1), sum(!is.finite(d))))
}

adjacency <- function(ties, n) {
  A <- matrix(0, n, n)
  A[ties] <- 1
  A + t(A)
}

counters <- function() {
  c(if (requireNamespace("igraph", quietly = TRUE)) "igraph",
    if (requireNamespace("Matrix", quietly = TRUE)) "Matrix")
}

test_that("both counters give each statistic as its definition does", {
  networks <- list(
    empty = list(n = 4, ties = matrix(integer(0), 0, 2)),
    one_node = list(n = 1, ties = matrix(integer(0), 0, 2)),
    path = list(n = 5, ties = cbind(1:4, 2:5)),
    triangle_and_edge = list(n = 6, ties = rbind(c(1, 2), c(2, 3), c(1, 3), c(4, 5))),
    star = list(n = 5, ties = cbind(1, 2:5)),
    complete = list(n = 5, ties = which(upper.tri(diag(5)), arr.ind = TRUE)),
    karate = list(n = 34, ties = which(karate > 0 & upper.tri(karate), arr.ind = TRUE))
  )
  expect_gt(length(counters()), 0)
  for (name in names(networks)) {
    network <- networks[[name]]
    ties <- matrix(as.integer(network$ties), ncol = 2)
    expected <- dense_statistics(adjacency(ties, network$n))
    for (counter in counters()) {
      got <- tessora:::network_statistics(ties, network$n, counter)
      expect_equal(got, expected, label = paste(name, counter))
    }
  }
  # A small block of sources makes the breadth-first search run in several.
  ties <- which(karate > 0 & upper.tri(karate), arr.ind = TRUE)
  whole <- tessora:::sparse_counts(ties, 34)
  expect_equal(tessora:::sparse_counts(ties, 34, block = 100), whole)
})

fit <- lsm_quiet(karate, k = 2, niter = 100)

test_that("gof summarises the networks simulate() draws, with its seed handling", {
  check <- gof(fit, nsim = 6, seed = 5)
  networks <- simulate(fit, nsim = 6, seed = 5)
  expect_s3_class(check, "lsm_gof")
  expect_identical(check$seed, attr(networks, "seed"))
  observed <- dense_statistics(karate)
  expect_equal(check$transitivity$observed, observed$transitivity)
  for (s in 1:6) {
    expected <- dense_statistics(networks[[s]])
    expect_equal(check$transitivity$simulated[s], expected$transitivity)
    degree <- check$degree$simulated[s, ]
    expect_equal(unname(degree), expected$degree[seq_along(degree)])
    distance <- check$distance$simulated[s, ]
    expect_equal(unname(distance[-length(distance)]),
                 expected$distance[seq_len(length(distance) - 1)])
    expect_equal(unname(distance[length(distance)]), expected$distance[34])
  }
  set.seed(1)
  before <- .Random.seed
  gof(fit, nsim = 2, seed = 9)
  expect_identical(.Random.seed, before)
  set.seed(2)
  a <- gof(fit, nsim = 3)
  set.seed(2)
  expect_identical(gof(fit, nsim = 3), a)
})

test_that("the draws come out the same in any blocks of columns", {
  unobserved <- rbind(c(1L, 2L), c(3L, 30L), c(33L, 34L))
  for (block in c(34, 100, 1000)) {
    set.seed(4)
    whole <- tessora:::draw_network(fit$alpha, fit$Z, unobserved)
    set.seed(4)
    expect_identical(tessora:::draw_network(fit$alpha, fit$Z, unobserved, block = block),
                     whole, label = paste("block", block))
  }
})

test_that("unobserved pairs count as pairs without a tie on both sides", {
  partial <- fit
  tie_pairs <- fit$ties[c(1, 5, 40), ]
  partial$unobserved <- rbind(tie_pairs, c(1L, 34L), c(20L, 21L))
  check <- gof(partial, nsim = 4, seed = 8)
  networks <- simulate(fit, nsim = 4, seed = 8)
  blank <- function(A) {
    A[partial$unobserved] <- 0
    A[partial$unobserved[, 2:1]] <- 0
    A
  }
  observed <- dense_statistics(blank(karate))
  expect_equal(check$transitivity$observed, observed$transitivity)
  expect_equal(unname(check$degree$observed), observed$degree[seq_along(check$degree$observed)])
  expect_equal(sum(check$distance$observed), 34 * 33 / 2)
  for (s in 1:4) {
    expect_equal(check$transitivity$simulated[s], dense_statistics(blank(networks[[s]]))$transitivity)
  }
})

test_that("the result holds shared bins, cut after the last one in use", {
  check <- gof(fit, nsim = 20, seed = 2)
  for (statistic in list(check$degree, check$distance)) {
    expect_identical(colnames(statistic$simulated), names(statistic$observed))
    expect_identical(nrow(statistic$simulated), 20L)
    expect_true(all(rowSums(statistic$simulated) == sum(statistic$observed)))
  }
  expect_identical(names(check$degree$observed)[1], "0")
  bins <- names(check$distance$observed)
  expect_identical(bins[c(1, length(bins))], c("1", "unreachable"))
  finite <- check$distance$simulated[, -length(bins), drop = FALSE]
  expect_gt(max(finite[, ncol(finite)], check$distance$observed[length(bins) - 1]), 0)
  expect_gt(max(check$degree$simulated[, ncol(check$degree$simulated)],
                check$degree$observed[ncol(check$degree$simulated)]), 0)
  expect_length(check$transitivity$simulated, 20)

  # No positions and no ties at all.
  empty <- lsm_quiet(matrix(0, 5, 5), k = 0, niter = 5)
  check <- gof(empty, nsim = 3, seed = 1)
  expect_identical(check$transitivity$observed, NA_real_)
  expect_identical(unname(check$distance$observed), c(0, 10))
  expect_identical(unname(check$degree$observed), 5L)
  lonely <- gof(lsm_quiet(matrix(0, 2, 2), k = 0, niter = 2), nsim = 2)
  expect_identical(names(lonely$distance$observed), c("1", "unreachable"))
  expect_identical(colnames(lonely$distance$simulated), c("1", "unreachable"))
  expect_false(any(grepl("NaN", capture.output(print(lonely)))))
})

test_that("gof prints and plots its comparison", {
  check <- gof(fit, nsim = 20, seed = 3)
  out <- capture.output(print(check))
  for (pattern in c("against 20 networks", "Transitivity", "Degree distribution",
                    "Geodesic distances", "unreachable", "observed +mean +2.5% +97.5%")) {
    expect_true(any(grepl(pattern, out)), label = pattern)
  }
  # A degree no draw reaches is marked as outside the range.
  far <- check
  far$transitivity$observed <- 0.99
  expect_true(any(grepl("0.99.*\\*", capture.output(print(far)))))
  # Counts of nodes and of pairs print as whole numbers, however many.
  table_rows <- function(out, header) {
    from <- grep(header, out) + 2
    out[from:(from + 1)]
  }
  big <- check
  big$distance$observed[] <- 1234
  big$distance$simulated[] <- rep(c(1200, 1300.4), length.out = length(big$distance$simulated))
  rows <- table_rows(capture.output(print(big)), "Geodesic distances")
  expect_match(rows, "^[12] +1234 +1250.2 +1200 +1300 *$")
  degree <- table_rows(out, "Degree distribution")
  quantiles <- apply(check$degree$simulated[, 1:2], 2, quantile, c(0.025, 0.975))
  for (r in 1:2) {
    fields <- strsplit(trimws(degree[r]), " +")[[1]]
    expect_identical(fields[4:5], unname(format(round(quantiles[, r]))), label = degree[r])
  }
})

test_that("gof plots a titled panel per statistic, with a legend and the unreachable bin", {
  check <- gof(fit, nsim = 20, seed = 3)
  pdf(NULL)
  on.exit(dev.off())
  before <- par("mfrow")
  ops <- recorded(expect_silent(expect_invisible(plot(check))))
  expect_identical(par("mfrow"), before)
  titles <- Filter(Negate(is.null), lapply(calls_of(ops, "C_title"), `[[`, 1))
  expect_identical(unlist(titles), c("Degree distribution", "Transitivity", "Geodesic distances"))
  legend <- drawn_strings(ops)
  expect_true(all(c("observed", "simulated") %in% legend))
  labels <- unlist(lapply(calls_of(ops, "C_axis"), `[[`, 3))
  expect_true("unreachable" %in% labels)
  expect_false("Inf" %in% labels)
  # The observed network is the red line, one point per bin; the last one
  # drawn is the distances'.
  red <- Filter(function(a) identical(a[[5]], "firebrick"), calls_of(ops, "C_plotXY"))
  expect_equal(red[[length(red)]][[1]]$y, unname(check$distance$observed))

  # The user's arguments replace the defaults, and a narrow device keeps
  # the unreachable label.
  ops <- recorded(expect_silent(plot(check, main = "karate", col = "white")))
  expect_identical(unlist(lapply(calls_of(ops, "C_title"), `[[`, 1)), rep("karate", 3))
  pdf(NULL, width = 3, height = 3)
  ops <- recorded(expect_silent(plot(check)))
  dev.off()
  expect_true("unreachable" %in% unlist(lapply(calls_of(ops, "C_axis"), `[[`, 3)))
})

test_that("gof refuses what it cannot use", {
  expect_error(gof(list()), "`fit` must be a fit from lsm()", class = "tessora_argument_error")
  expect_error(gof(fit, nsim = 0), "`nsim` must be a whole number from 1",
               class = "tessora_argument_error")
  expect_error(gof(fit, seed = "a"), "`seed` must be NULL or a number",
               class = "tessora_argument_error")
})

test_that("every function that takes a seed refuses the same seeds, with its own error", {
  takers <- list(
    simulate = function(seed) simulate(fit, nsim = 1, seed = seed),
    gof = function(seed) gof(fit, nsim = 2, seed = seed),
    lsm_select = function(seed) lsm_select(karate, k = 1, penalty = 1, folds = 2, seed = seed)
  )
  cases <- list(
    list(seed = Inf, error = "`seed` must be a whole number from -2147483647 to 2147483647, not Inf"),
    list(seed = -Inf, error = "`seed` must be a whole number from"),
    list(seed = NaN, error = "`seed` must be NULL or a number, not NaN"),
    list(seed = 2^40, error = "`seed` must be a whole number from -2147483647 to 2147483647, not 1099511627776"),
    list(seed = -2^31, error = "`seed` must be a whole number from"),
    list(seed = 1.5, error = "`seed` must be a whole number from -2147483647 to 2147483647, not 1.5"),
    list(seed = c(1, 2), error = "`seed` must be NULL or a number, not a double vector of length 2"),
    list(seed = "abc", error = "`seed` must be NULL or a number, not \"abc\""),
    list(seed = NA, error = "`seed` must be NULL or a number, not NA"),
    list(seed = NA_real_, error = "`seed` must be NULL or a number, not NA"),
    list(seed = TRUE, error = "`seed` must be NULL or a number, not TRUE")
  )
  for (name in names(takers)) {
    for (case in cases) {
      label <- paste(name, deparse(case$seed))
      # No warning of set.seed()'s may come along with the error.
      expect_no_warning(expect_error(takers[[name]](case$seed), case$error, fixed = TRUE,
                                     class = "tessora_argument_error", label = label))
    }
  }
  # The integer range's ends are seeds like any other.
  expect_length(simulate(fit, nsim = 1, seed = .Machine$integer.max), 1)
  expect_length(simulate(fit, nsim = 1, seed = -.Machine$integer.max), 1)
})

test_that("the progress bar over the draws changes nothing drawn", {
  fit <- lsm_quiet(karate, 2, niter = 50)
  old <- options(cli.progress_show_after = 0)
  on.exit(options(old))
  shown <- gof(fit, nsim = 3, seed = 1, progress = TRUE)
  expect_identical(shown, gof(fit, nsim = 3, seed = 1, progress = FALSE))
  expect_error(gof(fit, nsim = 3, progress = NA), "`progress`", class = "tessora_argument_error")
})
