# The methods of sampled fits, which hold no n x n matrix, and the draws by
# thinning that they and large dense fits take: each check over the three
# kinds of network, on fits made by lsm().

fits <- sampled_fits()
large <- large_sampled_fits()
seeds <- c(undirected = 2, directed = 3, two_mode = 4)

# The fit's row nodes (of an undirected fit, its nodes) and its column
# nodes.
sizes_of <- function(fit) if (fit$network_kind == "undirected") rep(fit$n, 2) else fit$sizes

# The logits of pairs (rows i, j) of a fit.
logits_of <- function(fit, pairs) {
  theta <- if (fit$network_kind == "undirected") {
    with(fit, alpha[pairs[, 1]] + alpha[pairs[, 2]] + rowSums(Z[pairs[, 1], ] * Z[pairs[, 2], ]))
  } else {
    with(fit, alpha_out[pairs[, 1]] + alpha_in[pairs[, 2]] +
           rowSums(U[pairs[, 1], ] * V[pairs[, 2], ]))
  }
  unname(theta)
}

test_that("the thinning draw gives each pair its own probability, independently", {
  # Coarse grids, whose bounds lie far above some logits: between them
  # they draw some pairs of groups pair by pair and thin the others.
  cases <- list(undirected = list(sizes = c(30, 30), grids = list(c(2, 2), c(4, 3))),
                directed = list(sizes = c(14, 14), grids = list(c(2, 2), c(3, 3))),
                two_mode = list(sizes = c(12, 9), grids = list(c(2, 2), c(3, 3))))
  for (kind in names(cases)) {
    sizes <- cases[[kind]]$sizes
    set.seed(4)
    X <- matrix(rnorm(2 * sizes[1]), sizes[1])
    from <- rnorm(sizes[1], -1.5, 1)
    one_sided <- kind == "undirected"
    Y <- if (one_sided) X else matrix(rnorm(2 * sizes[2]), sizes[2])
    to <- if (one_sided) from else rnorm(sizes[2], -1, 1)
    P <- plogis(outer(from, to, "+") + tcrossprod(X, Y))
    drawn <- switch(kind, undirected = row(P) < col(P), directed = row(P) != col(P),
                    two_mode = row(P) > 0)
    plans <- lapply(cases[[kind]]$grids, function(grid) {
      if (one_sided) return(tessora:::thinning_plan(from, X, grid[1], grid[2]))
      tessora:::thinning_plan(c(from, to), rbind(X, Y), grid[1], grid[2], rows = sizes[1])
    })
    every <- unlist(lapply(plans, `[[`, "every"))
    expect_true(any(every) && any(!every), label = kind)
    for (plan in plans) {
      # Each pair once: of an undirected network the pairs of groups a <= b;
      # of the others a row group and a column group, all their entries.
      if (one_sided) {
        expect_true(all(plan$a <= plan$b))
        expect_identical(sum(plan$pairs), sizes[1] * (sizes[1] - 1) / 2)
      } else {
        side <- (plan$members > sizes[1])[plan$start + 1]
        expect_true(all(!side[plan$a] & side[plan$b]), label = kind)
        expect_identical(sum(plan$pairs), prod(as.double(sizes)), label = kind)
      }
      draws <- 1500
      set.seed(5)
      counts <- numeric(prod(sizes))
      tidy <- TRUE
      for (r in seq_len(draws)) {
        ties <- tessora:::draw_thinned(plan)
        if (!one_sided) ties <- tessora:::two_sided_entries(ties, sizes[1], kind == "directed")
        key <- tessora:::pair_key(ties, sizes[1])
        tidy <- tidy && !anyDuplicated(key) && !is.unsorted(key) && all(drawn[key])
        counts[key] <- counts[key] + 1
      }
      expect_true(tidy, label = kind)
      p <- P[drawn]
      z <- (counts[drawn] - draws * p) / sqrt(draws * p * (1 - p))
      expect_lt(sum(z^2), qchisq(1 - 1e-6, length(z)), label = kind)
      expect_lt(max(abs(z)), 5.5, label = kind)
    }
  }
})

test_that("thinned draws and the pair by pair draw give the same degree distribution", {
  set.seed(6)
  n <- 400
  Z <- scale(matrix(rnorm(2 * n, sd = 0.7), n), scale = FALSE)
  alpha <- rnorm(n, log(8 / n) / 2 - 0.3, 0.4)
  set.seed(7)
  thin <- unlist(lapply(1:100, function(r) {
    tabulate(tessora:::draw_thinned(tessora:::thinning_plan(alpha, Z)), n)
  }))
  dense <- unlist(lapply(1:100, function(r) {
    tabulate(tessora:::draw_network(alpha, Z, matrix(integer(0), 0, 2)), n)
  }))
  bins <- pmin(c(thin, dense), 20)
  table <- table(rep(1:2, each = length(thin)), bins)
  expect_gt(suppressWarnings(chisq.test(table)$p.value), 1e-6)
  expect_lt(abs(mean(thin) - mean(dense)), 5 * sd(thin) / sqrt(length(thin)))
})

test_that("networks are drawn by thinning when sampled or large", {
  # thinned() reads the likelihood, the kind and the sizes alone: dense fits
  # of each kind stand for larger ones by their sizes.
  dense <- list(undirected = lsm_quiet(karate, 2, niter = 5, nstart = 1),
                directed = lsm_quiet(two_sided_network(12, 12, 2, seed = 4, missing = 0), 2,
                                     niter = 5, nstart = 1, directed = TRUE),
                two_mode = lsm_quiet(two_sided_network(12, 6, 2, seed = 8, missing = 0), 2,
                                     niter = 5, nstart = 1))
  cases <- list(
    list(fit = dense$undirected, sizes = 34, thinned = FALSE),
    list(fit = dense$undirected, sizes = 5000, thinned = FALSE),
    list(fit = dense$undirected, sizes = 5001, thinned = TRUE),
    list(fit = dense$directed, sizes = c(12, 12), thinned = FALSE),
    list(fit = dense$directed, sizes = c(3535, 3535), thinned = FALSE),
    list(fit = dense$directed, sizes = c(3536, 3536), thinned = TRUE),
    list(fit = dense$two_mode, sizes = c(5e6, 2), thinned = FALSE),
    list(fit = dense$two_mode, sizes = c(2e6, 7), thinned = TRUE),
    list(fit = fits$undirected, thinned = TRUE),
    list(fit = fits$directed, thinned = TRUE),
    list(fit = fits$two_mode, thinned = TRUE))
  for (case in cases) {
    fit <- case$fit
    if (fit$network_kind == "undirected") fit$n <- case$sizes %||% fit$n else
      fit$sizes <- case$sizes %||% fit$sizes
    expect_identical(tessora:::thinned(fit), case$thinned,
                     label = paste(fit$network_kind, fit$likelihood,
                                   paste(case$sizes, collapse = " x ")))
  }
})

test_that("print() and summary() of a sampled fit say how it was made", {
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    se <- attr(fit$loglik, "se")
    expect_gt(se, 0)
    texts <- list(print = capture.output(print(fit)), summary = capture.output(print(summary(fit))))
    for (what in names(texts)) {
      text <- paste(texts[[what]], collapse = "\n")
      says <- c(sprintf(paste("Sampled likelihood: 8 non-tie partners drawn per node at each of",
                              "20 iterations (seed %d)"), seeds[[kind]]),
                "average of the last half", "unbiased estimate",
                paste0("standard error ", format(se, digits = 3), ")"))
      for (phrase in says) {
        expect_match(text, phrase, fixed = TRUE, label = paste(kind, what, phrase))
      }
      expect_no_match(text, "onverged", label = paste(kind, what))
    }
  }
})

test_that("logLik() of a sampled fit is its estimate with its standard error", {
  # Exact traces at these sizes; nominal without a penalty or a prior.
  free <- lsm(karate, 2, penalty = 0, alpha_penalty = 0, likelihood = "sampled", niter = 20,
              seed = 1, cores = 1, progress = FALSE, control = lsm_control(draws = 8))
  cases <- c(lapply(fits, function(fit) list(fit = fit, df = tessora:::effective_df(fit, Inf))),
             list(free = list(fit = free, df = 34 + 34 * 2 - 2 - 1)))
  for (label in names(cases)) {
    fit <- cases[[label]]$fit
    ll <- expect_silent(logLik(fit))
    expect_identical(as.vector(ll), as.vector(fit$loglik), label = label)
    expect_identical(attr(ll, "se"), attr(fit$loglik, "se"), label = label)
    expect_equal(attr(ll, "df"), cases[[label]]$df, label = label)
    expect_identical(attr(ll, "df_method"), "exact", label = label)
    expect_identical(attr(ll, "nobs"), tessora:::observed_pairs(fit), label = label)
  }
  expect_identical(attr(logLik(fits$undirected), "nobs"), 34 * 33 / 2 - 1)
  # Above the exact trace's limit the curvature's estimate: without it, NA
  # and said to be.
  old <- options(tessora.df_size = 50)
  on.exit(options(old))
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    expect_message(ll <- logLik(fit), "approximated node by node", class = "tessora_fit_message")
    expect_identical(attr(ll, "df"), fit$node_df, label = kind)
    fit$node_df <- NULL
    expect_warning(ll <- logLik(fit), "keeps no `node_df`", class = "tessora_fit_warning")
    expect_identical(attr(ll, "df"), NA_real_, label = kind)
    expect_identical(as.vector(ll), as.vector(fit$loglik), label = kind)
  }
  expect_identical(attr(logLik(free), "df"), 34 + 34 * 2 - 2 - 1)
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

test_that("fitted() and predict() refuse the n x n matrix beyond the memory and point to newdata", {
  # Less memory than any matrix takes; the pairs given still go through.
  old <- options(tessora.memory_available = 1e6)
  on.exit(options(old))
  says <- c(undirected = "the n x n matrix of a fit of n = 34 nodes",
            directed = "the n x n matrix of a fit of n = 36 nodes",
            two_mode = "the n1 x n2 matrix of a fit of 20 x 12 nodes")
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    for (call in list(quote(fitted(fit)), quote(predict(fit)),
                      quote(predict(fit, type = "response")))) {
      err <- tryCatch(eval(call), error = identity)
      expect_s3_class(err, "tessora_memory_error")
      expect_match(conditionMessage(err), says[[kind]], fixed = TRUE)
      expect_match(conditionMessage(err), "predict(fit, newdata = pairs)", fixed = TRUE)
    }
    pairs <- cbind(1:3, 4:6)
    expect_equal(predict(fit, newdata = pairs), logits_of(fit, pairs), label = kind)
  }
})

test_that("predictions, scores and alignment of a sampled fit use the pairs given", {
  turn <- matrix(c(cos(1), sin(1), -sin(1), cos(1)), 2)
  cases <- list(undirected = cbind(c(1, 7, 34, 3), c(2, 34, 12, 30)),
                directed = cbind(c(1, 7, 36, 3), c(2, 36, 12, 30)),
                two_mode = cbind(c(1, 7, 20, 3), c(2, 12, 11, 1)))
  for (kind in names(cases)) {
    fit <- fits[[kind]]
    pairs <- cases[[kind]]
    theta <- logits_of(fit, pairs)
    names <- if (kind == "undirected") list(names(fit$alpha), names(fit$alpha)) else
      list(names(fit$alpha_out), names(fit$alpha_in))
    named <- data.frame(i = names[[1]][pairs[, 1]], j = names[[2]][pairs[, 2]])
    for (newdata in list(pairs, named)) {
      expect_equal(predict(fit, newdata = newdata), theta, label = kind)
      expect_equal(predict(fit, newdata = newdata, type = "response"), plogis(theta), label = kind)
    }
    ties <- c(1, 0, 0, 1)
    score <- lsm_score(fit, pairs, ties)
    expect_equal(score$loglik, mean(ties * plogis(theta, log.p = TRUE) +
                                      (1 - ties) * plogis(-theta, log.p = TRUE)), label = kind)
    expect_identical(score$pairs, 4L)
    # Turned positions are turned back onto the fit's.
    if (kind == "undirected") {
      aligned <- lsm_align(fit, fit$Z %*% turn)
      expect_equal(unname(aligned$Z), unname(fit$Z %*% turn))
      expect_identical(rownames(aligned$Z), rownames(fit$Z))
    } else {
      aligned <- lsm_align(fit, rbind(fit$U, fit$V) %*% turn)
      expect_equal(unname(aligned$U), unname(fit$U %*% turn), label = kind)
      expect_equal(unname(aligned$V), unname(fit$V %*% turn), label = kind)
    }
    expect_identical(aligned$likelihood, "sampled")
  }
})

test_that("simulate() of a sampled fit gives each network's ties, the same for a seed", {
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    sizes <- sizes_of(fit)
    drawn <- simulate(fit, nsim = 2, seed = 9)
    expect_length(drawn, 2)
    for (ties in drawn) {
      expect_true(is.integer(ties) && ncol(ties) == 2, label = kind)
      expect_true(all(ties[, 1] >= 1 & ties[, 1] <= sizes[1] &
                        ties[, 2] >= 1 & ties[, 2] <= sizes[2]), label = kind)
      expect_false(is.unsorted(tessora:::pair_key(ties, sizes[1]), strictly = TRUE),
                   label = kind)
      if (kind == "undirected") expect_true(all(ties[, 1] < ties[, 2]))
      if (kind == "directed") expect_false(any(ties[, 1] == ties[, 2]))
      expect_lt(abs(nrow(ties) - fit$edges), 6 * sqrt(fit$edges), label = kind)
    }
    expect_identical(drawn, simulate(fit, nsim = 2, seed = 9))
    expect_false(identical(drawn[[1]], drawn[[2]]), label = kind)
    expect_equal(as.vector(attr(drawn, "seed")), 9)
    # The first network does not depend on how many are drawn.
    expect_identical(simulate(fit, nsim = 1, seed = 9)[[1]], drawn[[1]], label = kind)
    expect_error(simulate(fit, form = "list"), class = "tessora_argument_error")
  }
  expect_seeded_simulate(fits$undirected)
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

test_that("the drawer of a sampled fit leaves out the unobserved pairs alone", {
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    key <- function(ties) tessora:::pair_key(ties, sizes_of(fit)[1])
    set.seed(1)
    whole <- tessora:::network_drawer(fit, 2)(2)
    # Some of the pairs drawn, unobserved: the other pairs stay as drawn.
    hidden <- whole[seq(1, nrow(whole), by = 7), ]
    set.seed(1)
    kept <- tessora:::network_drawer(fit, 2, hidden)(2)
    expect_identical(key(kept), setdiff(key(whole), key(hidden)), label = kind)
  }
})

test_that("gof() of a sampled fit compares the degrees, and the distances from sources", {
  # The degrees of each kind, from a network's ties; the distances are
  # searched over pairs (ordered pairs of a directed network) from 10
  # sources.
  degrees <- list(
    undirected = list(degree = function(ties, sizes) tabulate(ties, sizes[1])),
    directed = list(out_degree = function(ties, sizes) tabulate(ties[, 1], sizes[1]),
                    in_degree = function(ties, sizes) tabulate(ties[, 2], sizes[1])),
    two_mode = list(row_degree = function(ties, sizes) tabulate(ties[, 1], sizes[1]),
                    column_degree = function(ties, sizes) tabulate(ties[, 2], sizes[2])))
  titles <- c(undirected = "Geodesic distances from 10 sources",
              directed = "Geodesic distances (directed) from 10 sources")
  headings <- c(undirected = "Geodesic distances from 10 sampled sources",
                directed = "Geodesic distances along directed paths from 10 sampled sources")
  pdf(NULL)
  on.exit(dev.off())
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    sizes <- sizes_of(fit)
    distances <- kind != "two_mode"
    check <- gof(fit, nsim = 2, seed = 1, progress = FALSE, sources = if (distances) 10)
    # The draws are simulate()'s, less the unobserved pairs.
    drawn <- simulate(fit, nsim = 2, seed = 1)[[2]]
    drawn <- tessora:::drop_pairs(drawn, fit$unobserved, sizes[1])
    observed <- tessora:::drop_pairs(fit$ties, fit$unobserved, sizes[1])
    for (name in names(degrees[[kind]])) {
      count <- degrees[[kind]][[name]]
      nodes <- length(count(observed, sizes))
      expect_equal(sum(check[[name]]$observed), nodes, label = paste(kind, name))
      expect_equal(unname(rowSums(check[[name]]$simulated)), rep(nodes, 2))
      bins <- tabulate(count(observed, sizes) + 1)
      expect_equal(unname(check[[name]]$observed[seq_along(bins)]), bins,
                   label = paste(kind, name))
      bins <- tabulate(count(drawn, sizes) + 1)
      expect_equal(unname(check[[name]]$simulated[2, seq_along(bins)]), bins,
                   label = paste(kind, name))
    }
    text <- paste(capture.output(print(check)), collapse = "\n")
    if (distances) {
      n <- sizes[1]
      expect_length(check$sources, 10)
      expect_equal(rowSums(check$distance$simulated), rep(10 * (n - 1), 2))
      expect_equal(sum(check$distance$observed), 10 * (n - 1))
      expect_match(text, headings[[kind]], fixed = TRUE)
      shown <- unlist(calls_of(recorded(plot(check)), "C_title"))
      expect_true(titles[[kind]] %in% shown, label = kind)
      # From every node by default, on a network of these sizes.
      every <- gof(fit, nsim = 1, seed = 1, progress = FALSE)
      expect_null(every$sources)
      pairs <- if (kind == "directed") n * (n - 1) else n * (n - 1) / 2
      expect_equal(sum(every$distance$observed), pairs, label = kind)
      expect_error(gof(fit, nsim = 1, sources = n + 1), "`sources` must be a whole number",
                   class = "tessora_argument_error")
    } else {
      expect_true(all(is.finite(c(check$four_cycles$observed, check$four_cycles$simulated))))
      expect_error(gof(fit, nsim = 1, sources = 10),
                   "`sources` is for undirected and directed fits",
                   class = "tessora_argument_error")
    }
  }
  # Past 5000 nodes, from a sample of 100.
  for (kind in names(large)) {
    check <- gof(large[[kind]], nsim = 1, seed = 1, progress = FALSE)
    expect_length(check$sources, 100)
    expect_equal(sum(check$distance$observed), 100 * 5000, label = kind)
    expect_match(paste(capture.output(print(check)), collapse = "\n"),
                 sub("10 sampled", "100 sampled", headings[[kind]]), fixed = TRUE)
  }
})

test_that("the distances from chosen sources agree between igraph and the sparse search", {
  skip_if_not_installed("igraph")
  # Sparse random networks of 300 nodes, in many pieces: an undirected
  # one, each pair counted from both ends when searched from every node,
  # and a directed one, each ordered pair once.
  set.seed(10)
  n <- 300
  pairs <- unique(matrix(sample.int(n, 2 * 450, replace = TRUE), ncol = 2))
  pairs <- pairs[pairs[, 1] != pairs[, 2], ]
  up <- unique(cbind(pmin(pairs[, 1], pairs[, 2]), pmax(pairs[, 1], pairs[, 2])))
  cases <- list(
    undirected = list(ties = up, twice = 2, statistics = function(ties, counter, sources = NULL) {
      tessora:::network_statistics(ties, n, counter, sources)
    }),
    directed = list(ties = pairs, twice = 1, statistics = function(ties, counter, sources = NULL) {
      tessora:::directed_statistics(ties, n, integer(0), counter, sources)
    }))
  sources <- c(1L, 50L, 51L, n)
  for (kind in names(cases)) {
    case <- cases[[kind]]
    by <- lapply(c("igraph", "Matrix"), function(counter) {
      case$statistics(case$ties, counter, sources)
    })
    expect_equal(by[[2]], by[[1]], label = kind)
    expect_equal(sum(by[[1]]$distance), 4 * (n - 1))
    all <- case$statistics(case$ties, "igraph")
    every <- case$statistics(case$ties, "igraph", seq_len(n))
    finite <- seq_len(length(every$distance) - 1)
    expect_gt(every$distance[length(every$distance)], 0)
    expect_equal(every$distance[finite] / case$twice, all$distance[finite], label = kind)
    expect_equal(every$distance[length(every$distance)] / case$twice, sum(all$distance[-finite]),
                 label = kind)
    expect_equal(every$transitivity, all$transitivity)
  }
})

test_that("plot() of a sampled fit past `max_points` shows a sample of its nodes and says so", {
  pdf(NULL)
  on.exit(dev.off())
  cases <- list(
    list(kind = "undirected", max = 10, points = 10, degrees = NA,
         note = "A sample of 10 of the 34 nodes"),
    list(kind = "directed", max = 10, points = 20, degrees = 10,
         note = "A sample of 10 of the 36 nodes"),
    list(kind = "two_mode", max = 10, points = 10, degrees = 10,
         note = "A sample: 5 of the 20 row nodes and 5 of the 12 column nodes"),
    list(kind = "two_mode", max = 30, points = 30, degrees = 30,
         note = "A sample: 18 of the 20 row nodes and all 12 column nodes"))
  for (case in cases) {
    fit <- fits[[case$kind]]
    ops <- recorded(plot(fit, max_points = case$max, ties = TRUE))
    points <- calls_of(ops, "C_plotXY")[[1]][[1]]
    expect_length(points$x, case$points)
    expect_true(any(grepl(case$note, unlist(calls_of(ops, "C_title")), fixed = TRUE)),
                label = case$note)
    # The ties drawn are those between two of the points shown: as rows of
    # the positions, [U; V] of a directed or two-mode fit.
    positions <- fit$Z %||% rbind(fit$U, fit$V)
    shown <- match(points$x, positions[, 1])
    ends <- if (case$kind == "undirected") fit$ties else
      cbind(fit$ties[, 1], fit$sizes[1] + fit$ties[, 2])
    lines <- calls_of(ops, if (case$kind == "directed") "C_arrows" else "C_segments")
    expect_length(lines, 1)
    expect_length(lines[[1]][[1]], sum(ends[, 1] %in% shown & ends[, 2] %in% shown))
    if (!is.na(case$degrees)) {
      ops <- recorded(plot(fit, which = "degrees", max_points = case$max))
      expect_length(calls_of(ops, "C_plotXY")[[1]][[1]]$x, case$degrees)
    }
  }
  # By default past 5000 nodes (of a directed network, 5000 senders and
  # the same nodes as receivers).
  for (kind in names(large)) {
    ops <- recorded(plot(large[[kind]]))
    expect_length(calls_of(ops, "C_plotXY")[[1]][[1]]$x, if (kind == "directed") 10000 else 5000)
    expect_true(any(grepl("A sample of 5,000 of the 5,001 nodes", unlist(calls_of(ops, "C_title")),
                          fixed = TRUE)), label = kind)
  }
})

test_that("gof() and simulate() of a sampled fit are the same on a plan's workers", {
  skip_on_cran()
  skip_without_future()
  set.seed(9)
  both <- function() {
    lapply(fits, function(fit) list(gof(fit, nsim = 3, progress = FALSE), simulate(fit, nsim = 3)))
  }
  here <- both()
  after <- .Random.seed
  set.seed(9)
  there <- with_plan(future::multisession, both())
  expect_identical(there, here)
  expect_identical(.Random.seed, after)
})
