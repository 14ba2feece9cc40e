# simulate() and gof() of directed and two-mode fits.

# A directed (square) or two-mode network drawn from the model, with the
# parameters that made it.
model_two_sided <- function(n1, n2, k, seed, level = -0.75) {
  set.seed(seed)
  truth <- list(alpha_out = rnorm(n1, level - 0.25, 0.5), alpha_in = rnorm(n2, level + 0.25, 0.5),
                U = matrix(rnorm(n1 * k), n1, k), V = matrix(rnorm(n2 * k), n2, k))
  P <- plogis(outer(truth$alpha_out, truth$alpha_in, "+") + tcrossprod(truth$U, truth$V))
  A <- matrix(rbinom(n1 * n2, 1, P), n1, n2)
  if (n1 == n2) diag(A) <- 0
  c(list(A = A), truth)
}

# Small networks of about as many ties as non-ties, `missing` entries NA.
small_network <- function(n1, n2, seed, missing) {
  A <- model_two_sided(n1, n2, 1, seed, level = 0)$A
  A[sample(which(row(A) != col(A)), missing)] <- NA
  A
}

directed_net <- small_network(8, 8, seed = 12, missing = 6)
dimnames(directed_net) <- list(letters[1:8], letters[1:8])
directed_fit <- lsm_quiet(directed_net, 1)
two_mode_net <- small_network(7, 5, seed = 18, missing = 4)
two_mode_fit <- lsm_quiet(two_mode_net, 1)
named_net <- two_mode_net
dimnames(named_net) <- list(paste0("r", 1:7), paste0("c", 1:5))
named_fit <- lsm_quiet(named_net, 1)

# Statistics of a small directed network by definition, from its dense 0/1
# matrix A (0 at unobserved entries) and the 0/1 matrix `observed` of its
# observed entries: distances by Floyd-Warshall along directed paths.
dense_directed <- function(A, observed = 1 - diag(nrow(A))) {
  n <- nrow(A)
  A2 <- A %*% A
  paths <- sum(A2) - sum(diag(A2))
  D <- ifelse(A > 0, 1, Inf)
  diag(D) <- 0
  for (m in seq_len(n)) D <- pmin(D, outer(D[, m], D[m, ], "+"))
  d <- D[row(D) != col(D)]
  list(out_degree = tabulate(rowSums(A) + 1, nbins = n),
       in_degree = tabulate(colSums(A) + 1, nbins = n),
       reciprocity = if (sum(A * t(observed)) > 0) sum(A * t(A)) / sum(A * t(observed)) else NA_real_,
       transitivity = if (paths > 0) sum(A2 * A) / paths else NA_real_,
       distance = c(tabulate(d[is.finite(d)], nbins = n - 1), sum(!is.finite(d))))
}

counters <- function() {
  c(if (requireNamespace("igraph", quietly = TRUE)) "igraph",
    if (requireNamespace("Matrix", quietly = TRUE)) "Matrix")
}

test_that("simulate draws 0/1 matrices of the fit's kind, named as its nodes", {
  cases <- list(
    list(fit = directed_fit, dim = c(8L, 8L), names = list(letters[1:8], letters[1:8])),
    list(fit = two_mode_fit, dim = c(7L, 5L), names = NULL),
    list(fit = named_fit, dim = c(7L, 5L), names = list(paste0("r", 1:7), paste0("c", 1:5)))
  )
  for (case in cases) {
    label <- paste(case$fit$network_kind, is.null(case$names))
    networks <- simulate(case$fit, nsim = 3, seed = 1)
    expect_type(networks, "list")
    expect_length(networks, 3)
    for (A in networks) {
      expect_identical(dim(A), case$dim, label = label)
      expect_identical(dimnames(A), case$names, label = label)
      expect_type(A, "double")
      expect_true(all(A %in% c(0, 1)), label = label)
    }
    if (case$fit$network_kind == "directed") {
      expect_true(all(vapply(networks, function(A) all(diag(A) == 0), TRUE)))
      # Directed draws are not symmetric.
      expect_false(all(vapply(networks, isSymmetric, TRUE, check.attributes = FALSE)))
    }
    expect_length(simulate(case$fit, nsim = 0, seed = 1), 0)
  }
})

test_that("simulate of a two-sided fit handles seed as stats::simulate does", {
  for (fit in list(directed_fit, two_mode_fit)) expect_seeded_simulate(fit)
  expect_error(simulate(directed_fit, nsim = -1), "`nsim` must be a whole number from 0",
               class = "tessora_argument_error")
})

test_that("the draws' mean approaches the fitted probabilities, unobserved entries too", {
  nsim <- 4000
  for (fit in list(directed_fit, two_mode_fit)) {
    P <- fitted(fit)
    mean_draw <- Reduce(`+`, simulate(fit, nsim = nsim, seed = 21)) / nsim
    drawn <- if (fit$network_kind == "directed") row(P) != col(P) else row(P) > 0
    sd <- sqrt(P * (1 - P) / nsim)
    expect_true(all(abs(mean_draw - P)[drawn] < 5 * sd[drawn] + 1e-12),
                label = fit$network_kind)
    expect_true(all(mean_draw[fit$unobserved] > 0))
  }
})

test_that("the two-sided draws come out the same in any blocks of columns", {
  for (fit in list(directed_fit, two_mode_fit)) {
    set.seed(4)
    whole <- tessora:::draw_two_sided(fit, fit$unobserved)
    expect_false(any(tessora:::pair_key(whole, fit$sizes[1]) %in%
                       tessora:::pair_key(fit$unobserved, fit$sizes[1])))
    for (block in c(7, 15, 1000)) {
      set.seed(4)
      expect_identical(tessora:::draw_two_sided(fit, fit$unobserved, block = block), whole,
                       label = paste(fit$network_kind, block))
    }
  }
})

test_that("simulate refuses n1 x n2 matrices that do not fit in memory", {
  old <- options(tessora.memory_available = 80e6)
  on.exit(options(old))
  expect_length(simulate(two_mode_fit, nsim = 1, seed = 1), 1)
  big <- two_mode_fit
  big$sizes <- c(3000L, 2000L)
  expect_error(simulate(big, nsim = 1),
               "^drawing 1 network of 3,000 x 2,000 nodes as n1 x n2 matrices needs about 0.1 GB",
               class = "tessora_memory_error")
})

test_that("the directed statistics are those of their definitions, by both counters", {
  # 1 <-> 2, 1 -> 3, 3 <-> 4, 4 -> 1: four of six ties returned; of the
  # paths i -> j -> k, 4 -> 1 -> 3 alone is closed (by 4 -> 3).
  hand <- matrix(0, 4, 4)
  hand[rbind(c(1, 2), c(2, 1), c(1, 3), c(3, 4), c(4, 3), c(4, 1))] <- 1
  star <- matrix(0, 5, 5)
  star[1, 2:5] <- 1
  chain <- matrix(0, 5, 5)
  chain[cbind(1:4, 2:5)] <- 1
  networks <- list(
    hand = list(A = hand, hidden = NULL),
    hand_unobserved = list(A = hand, hidden = rbind(c(3L, 1L))),
    hand_unobserved_tie = list(A = hand, hidden = rbind(c(2L, 1L), c(2L, 4L))),
    empty = list(A = matrix(0, 3, 3), hidden = NULL),
    star = list(A = star, hidden = NULL),
    chain = list(A = chain, hidden = NULL),
    complete = list(A = 1 - diag(4), hidden = NULL),
    drawn = list(A = replace(directed_net, is.na(directed_net), 0),
                 hidden = which(is.na(directed_net), arr.ind = TRUE))
  )
  expect_gt(length(counters()), 0)
  for (name in names(networks)) {
    network <- networks[[name]]
    n <- nrow(network$A)
    hidden <- matrix(as.integer(network$hidden %||% integer(0)), ncol = 2)
    A <- network$A
    A[hidden] <- 0
    observed <- 1 - diag(n)
    observed[hidden] <- 0
    expected <- dense_directed(A, observed)
    ties <- tessora:::drop_pairs(entries(network$A), hidden, n)
    for (counter in counters()) {
      got <- tessora:::directed_statistics(ties, n, tessora:::pair_key(hidden, n), counter)
      expect_equal(got, expected, label = paste(name, counter))
    }
  }
  got <- tessora:::directed_statistics(entries(hand), 4, integer(0), "Matrix")
  expect_equal(got$reciprocity, 4 / 6)
  expect_equal(got$transitivity, 1 / 5)
  # 3 -> 1 unobserved: the tie 1 -> 3 no longer counts.
  hidden <- tessora:::pair_key(rbind(c(3L, 1L)), 4)
  expect_equal(tessora:::directed_statistics(entries(hand), 4, hidden, "Matrix")$reciprocity,
               4 / 5)
  # A small block of sources makes the directed search run in several.
  ties <- entries(networks$drawn$A)
  expect_equal(tessora:::sparse_counts(ties, 8, block = 20, directed = TRUE),
               tessora:::sparse_counts(ties, 8, directed = TRUE))
})

test_that("the two-mode statistics are those of their definitions", {
  path <- matrix(0, 3, 3)
  path[rbind(c(1, 1), c(2, 1), c(2, 2), c(3, 2))] <- 1
  networks <- list(
    # Every path of three ties closed: 3 4-cycles, 12 paths.
    complete = list(B = matrix(1, 2, 3), four_cycles = 1),
    path = list(B = path, four_cycles = 0),
    one_tie = list(B = rbind(c(1, 0), c(0, 0)), four_cycles = NA_real_),
    tall = list(B = rbind(diag(3), 1, c(1, 1, 0)), four_cycles = NULL),
    drawn = list(B = replace(two_mode_net, is.na(two_mode_net), 0), four_cycles = NULL)
  )
  for (name in names(networks)) {
    B <- networks[[name]]$B
    got <- tessora:::two_mode_statistics(entries(B), dim(B))
    expect_equal(got, dense_two_mode(B), label = name)
    if (!is.null(networks[[name]]$four_cycles)) {
      expect_identical(got$four_cycles, networks[[name]]$four_cycles, label = name)
    }
  }
})

test_that("gof of a two-sided fit summarises the networks simulate() draws", {
  for (fit in list(directed_fit, two_mode_fit)) {
    kind <- fit$network_kind
    net <- if (kind == "directed") directed_net else two_mode_net
    check <- gof(fit, nsim = 4, seed = 5)
    networks <- simulate(fit, nsim = 4, seed = 5)
    expect_s3_class(check, "lsm_gof")
    expect_identical(check$seed, attr(networks, "seed"))
    expect_identical(check$network_kind, kind)
    expect_identical(check$sizes, dim(net))
    # Unobserved entries are entries without a tie, on both sides.
    blank <- function(A) replace(A, is.na(net), 0)
    statistics <- if (kind == "directed") {
      observed <- 1 - diag(nrow(net))
      observed[is.na(net)] <- 0
      function(A) dense_directed(unname(blank(A)), observed)
    } else {
      function(A) dense_two_mode(unname(blank(A)))
    }
    expected <- c(list(statistics(net)), lapply(networks, statistics))
    for (name in names(expected[[1]])) {
      for (s in 1:5) {
        got <- if (s == 1) check[[name]]$observed else if (is.matrix(check[[name]]$simulated))
          check[[name]]$simulated[s - 1, ] else check[[name]]$simulated[s - 1]
        want <- expected[[s]][[name]]
        if (name == "distance") {
          want <- c(want[seq_len(length(got) - 1)], want[length(want)])
        } else if (length(got) > 1) {
          want <- want[seq_along(got)]
        }
        expect_equal(unname(got), want, label = paste(kind, name, s))
      }
    }
  }
  set.seed(1)
  before <- .Random.seed
  gof(directed_fit, nsim = 2, seed = 9)
  expect_identical(.Random.seed, before)
})

# Where the observed value of each statistic lies among the draws, in
# standard deviations of the draws from their mean: the distributions by
# their mean bin, the distances over the pairs a path joins.
gof_scores <- function(check) {
  value <- function(counts) {
    counts <- counts[names(counts) != "unreachable"]
    sum(as.numeric(names(counts)) * counts) / sum(counts)
  }
  statistics <- setdiff(names(check), c("nsim", "n", "seed", "network_kind", "sizes"))
  vapply(statistics, function(name) {
    statistic <- check[[name]]
    counts <- is.matrix(statistic$simulated)
    simulated <- if (counts) apply(statistic$simulated, 1, value) else statistic$simulated
    observed <- if (counts) value(statistic$observed) else statistic$observed
    (observed - mean(simulated)) / stats::sd(simulated)
  }, 0)
}

test_that("a network drawn from the model lies within the draws of its model", {
  for (sizes in list(c(40, 40), c(40, 20))) {
    model <- model_two_sided(sizes[1], sizes[2], 1, seed = 31)
    fit <- lsm_quiet(model$A, 1)
    # With the parameters that made the network every statistic is a draw
    # like the others.
    truth <- fit
    truth[c("alpha_out", "alpha_in", "U", "V")] <- model[c("alpha_out", "alpha_in", "U", "V")]
    scores <- gof_scores(gof(truth, nsim = 60, seed = 2))
    expect_true(all(abs(scores) < 4), label = paste(names(scores), round(scores, 2),
                                                    collapse = ", "))
    # The fitted degrees reproduce the observed ones; the fitted
    # probabilities spread more than the true ones (an estimate from one
    # network of so few nodes), so their draws cluster more than the
    # network does.
    scores <- gof_scores(gof(fit, nsim = 60, seed = 2))
    degrees <- grep("degree$", names(scores))
    expect_true(all(abs(scores[degrees]) < 1), label = paste(round(scores, 2), collapse = ", "))
  }
})

test_that("gof prints and plots the statistics of a two-sided fit by name", {
  cases <- list(
    list(fit = directed_fit,
         printed = c("Reciprocity", "Transitivity", "Out-degree distribution",
                     "In-degree distribution", "along directed paths", "unreachable"),
         titles = c("Out-degree distribution", "In-degree distribution", "Reciprocity",
                    "Transitivity", "Geodesic distances (directed)")),
    list(fit = two_mode_fit,
         printed = c("4-cycles", "Row degree distribution", "Column degree distribution"),
         titles = c("Row degree distribution", "Column degree distribution", "4-cycles"))
  )
  pdf(NULL)
  on.exit(dev.off())
  for (case in cases) {
    check <- gof(case$fit, nsim = 10, seed = 3)
    out <- capture.output(print(check))
    expect_match(out[1], "against 10 networks")
    for (pattern in case$printed) {
      expect_true(any(grepl(pattern, out, fixed = TRUE)), label = pattern)
    }
    # The single numbers come before the distributions.
    headings <- grep(":$", out, value = TRUE)
    expect_identical(length(headings), length(case$titles))
    expect_match(headings[1], if (case$fit$network_kind == "directed") "^Reciprocity" else
      "^4-cycles")
    before <- par("mfrow")
    ops <- recorded(expect_silent(expect_invisible(plot(check))))
    expect_identical(par("mfrow"), before)
    titles <- Filter(Negate(is.null), lapply(calls_of(ops, "C_title"), `[[`, 1))
    expect_identical(unlist(titles), case$titles)
    expect_true(all(c("observed", "simulated") %in% drawn_strings(ops)))
  }
})

test_that("gof of a directed fit draws the same networks on a plan's workers as here", {
  skip_on_cran()
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  set.seed(9)
  here <- gof(directed_fit, nsim = 3, progress = FALSE)
  after <- .Random.seed
  set.seed(9)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old))
  there <- gof(directed_fit, nsim = 3, progress = FALSE)
  expect_identical(there, here)
  expect_identical(.Random.seed, after)
})
