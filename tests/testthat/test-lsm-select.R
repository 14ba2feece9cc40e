test_that("the AUC ranks the scores and counts equal scores one half", {
  cases <- list(
    list(score = c(1, 2, 3, 4), positive = c(FALSE, FALSE, TRUE, TRUE), auc = 1),
    list(score = c(4, 3, 2, 1), positive = c(FALSE, FALSE, TRUE, TRUE), auc = 0),
    list(score = c(1, 1, 1, 1), positive = c(FALSE, FALSE, TRUE, TRUE), auc = 0.5),
    list(score = c(1, 2, 2, 3), positive = c(FALSE, TRUE, FALSE, TRUE), auc = 7 / 8),
    list(score = c(-Inf, 0, Inf), positive = c(FALSE, TRUE, TRUE), auc = 1),
    list(score = c(1, 2), positive = c(FALSE, FALSE), auc = NA_real_),
    list(score = c(1, 2), positive = c(TRUE, TRUE), auc = NA_real_),
    list(score = numeric(0), positive = logical(0), auc = NA_real_)
  )
  for (case in cases) {
    expect_identical(tessora:::auc(case$score, case$positive), case$auc,
                     label = paste(case$score, collapse = " "))
  }

  # Against the definition over every positive-negative pair, with many ties.
  set.seed(51)
  score <- round(rnorm(300), 1)
  positive <- runif(300) < 0.2
  wins <- outer(score[positive], score[!positive], ">") +
    outer(score[positive], score[!positive], "==") / 2
  expect_equal(tessora:::auc(score, positive), mean(wins))
})

test_that("held-out scores are the mean log-likelihood per pair, without guards", {
  theta <- c(-2, 0, 1.5, 3)
  value <- c(0, 1, 1, 0)
  p <- plogis(theta)
  scores <- tessora:::heldout_scores(theta, value)
  expect_equal(scores$loglik, mean(value * log(p) + (1 - value) * log(1 - p)))
  expect_identical(scores$auc, 0.5)

  # Far logits, where 1 - p rounds to 0 or p to a denormal.
  far <- tessora:::heldout_scores(c(60, -800), c(0, 1))
  expect_equal(far$loglik, -(60 + 800) / 2)
  # A fractional value weights both logs, as the fit's likelihood does.
  expect_equal(tessora:::heldout_scores(0.3, 0.25)$loglik,
               0.25 * log(plogis(0.3)) + 0.75 * log(plogis(-0.3)))
})

test_that("pairs are numbered in column order of the upper triangle, to past 2^31", {
  n <- 9
  upper <- which(upper.tri(diag(n)), arr.ind = TRUE)
  expect_identical(tessora:::pair_number(upper[, 1], upper[, 2]), as.double(seq_len(nrow(upper))))
  expect_identical(tessora:::pair_nodes(seq_len(nrow(upper))),
                   list(i = unname(upper[, 1]), j = unname(upper[, 2])))
  # Near the ends of columns of n = 100,000, where the root rounds.
  j <- c(65536, 65537, 99999, 100000)
  i <- c(1, 65535, 1, 99999)
  number <- tessora:::pair_number(i, j)
  expect_gt(max(number), 2^31)
  expect_identical(tessora:::pair_nodes(number), list(i = as.integer(i), j = as.integer(j)))
  expect_identical(tessora:::pair_nodes(number - 1)$j, as.integer(j - c(1, 0, 1, 0)))
})

test_that("the folds leave out any pair with an NA in either entry, and nothing else", {
  A <- matrix(c(0, 1, NA, 0,
                1, 0, 1, 0,
                NA, 1, 0, 1,
                1, 0, NaN, 0), 4, 4, byrow = TRUE)
  network <- suppressWarnings(tessora:::as_adjacency(A))
  fold <- as.integer(tessora:::draw_folds(4, network$ties, network$unobserved, 2))
  # (1, 3) has NA in both entries, (3, 4) only in A[4, 3], so both are in no
  # fold; (1, 4) is a tie in one direction only, a tie all the same. Nodes 3
  # and 4 are left with one tie each, (2, 3) and (1, 4), and nodes 2 and 4
  # with one non-tie, (2, 4): those stay in every fit, and only (1, 2) is
  # left to a fold.
  expect_identical(fold[-1], integer(5))
  expect_true(fold[1] %in% 1:2)
})

# Whether every node of the network keeps, in the training pairs of every
# fold, a tie if it has one and a non-tie if it has one: the pairs in no
# fold (0) are in every fold's training pairs.
keeps_every_node <- function(n, ties, unobserved, fold, folds) {
  upper <- which(upper.tri(diag(n)), arr.ind = TRUE)
  number <- tessora:::pair_number(upper[, 1], upper[, 2])
  tie <- number %in% tessora:::pair_number(ties[, 1], ties[, 2])
  seen <- !number %in% tessora:::pair_number(unobserved[, 1], unobserved[, 2])
  fold <- as.integer(fold)[number]
  for (f in seq_len(folds)) for (kind in list(tie, !tie & seen)) {
    has <- tabulate(upper[kind, ], n) > 0
    kept <- tabulate(upper[kind & fold != f, ], n) > 0
    if (any(has & !kept)) return(FALSE)
  }
  TRUE
}

test_that("the folds share out the ties and the non-ties evenly, a block at a time", {
  cases <- expand.grid(n = c(5, 15, 34), ties = c(0, 3, 40), unobserved = c(0, 4),
                       folds = c(2, 5, 300), block = c(7, 2^20))
  cases <- cases[cases$ties + cases$unobserved <= cases$n * (cases$n - 1) / 2 - cases$folds, ]
  set.seed(52)
  for (r in seq_len(nrow(cases))) {
    case <- cases[r, ]
    total <- case$n * (case$n - 1) / 2
    chosen <- sample.int(total, case$ties + case$unobserved)
    nodes <- function(x) do.call(cbind, tessora:::pair_nodes(sort(x)))
    ties <- nodes(chosen[seq_len(case$ties)])
    unobserved <- nodes(chosen[case$ties + seq_len(case$unobserved)])
    fold <- tessora:::draw_folds(case$n, ties, unobserved, case$folds, block = case$block)
    label <- paste(case, collapse = " ")
    expect_identical(is.raw(fold), case$folds <= 255, label = label)
    expect_true(keeps_every_node(case$n, ties, unobserved, fold, case$folds), label = label)
    fold <- as.integer(fold)
    expect_length(fold, total)
    unobserved <- chosen[case$ties + seq_len(case$unobserved)]
    expect_true(all(fold[unobserved] == 0), label = label)
    # Besides the ties of nodes with a single tie, the pairs kept in every
    # fit (each keeps a node's ties or non-ties from all falling in one
    # fold) are few, and the folds are even but for them.
    single <- tabulate(c(ties), case$n) == 1
    forced <- single[ties[, 1]] | single[ties[, 2]]
    tied <- sort(chosen[seq_len(case$ties)])
    expect_true(all(fold[tied[forced]] == 0), label = label)
    kept <- setdiff(which(fold == 0), c(unobserved, tied[forced]))
    expect_lte(length(kept), case$n, label = label)
    observed <- fold[fold > 0]
    expect_lte(diff(range(tabulate(observed, case$folds))), 1 + length(kept), label = label)
    at_ties <- fold[tied[!forced]]
    expect_lte(diff(range(tabulate(at_ties[at_ties > 0], case$folds))),
               1 + sum(at_ties == 0), label = label)
    for (f in c(1, case$folds)) {
      expect_identical(tessora:::fold_members(fold, f, block = 5), as.double(which(fold == f)),
                       label = label)
    }
  }
  # The folds are a shuffle: not the pairs dealt out in turn.
  fold <- tessora:::draw_folds(15, tessora:::no_pairs(), tessora:::no_pairs(), 5)
  expect_false(identical(as.integer(fold), rep_len(1:5, 105)))
})

test_that("every node keeps a tie and a non-tie in every fold's fits", {
  # A ring of 8 with three pendant nodes (9, 10, 11: one tie each), a node
  # (12) observed with the ring only and tied to all of it but node 2 (one
  # non-tie), and one more unobserved pair.
  n <- 12
  A <- matrix(0, n, n)
  ring <- cbind(1:8, c(2:8, 1))
  edges <- rbind(ring, cbind(c(1, 3, 5), 9:11), cbind(setdiff(1:8, 2), 12))
  A[edges] <- A[edges[, 2:1]] <- 1
  A[cbind(c(4, 9:11), c(6, 12, 12, 12))] <- NA
  A[cbind(c(6, 12, 12, 12), c(4, 9:11))] <- NA
  network <- tessora:::as_adjacency(A)
  pendant <- tessora:::pair_number(c(1, 3, 5), 9:11)
  lonely <- tessora:::pair_number(2, 12)
  for (folds in c(2, 3, 5, 12)) for (seed in 1:25) {
    set.seed(seed)
    fold <- tessora:::draw_folds(n, network$ties, network$unobserved, folds)
    label <- paste(folds, "folds, seed", seed)
    expect_true(keeps_every_node(n, network$ties, network$unobserved, fold, folds), label = label)
    expect_identical(as.integer(fold[c(pendant, lonely)]), integer(4), label = label)
  }

  # lsm_select() reports the pairs in no fold, and scores only the others.
  got <- lsm_select(A, k = 0, penalty = 1, folds = 3, seed = 2)
  zero <- which(as.integer(got$pair_fold) == 0)
  unobserved <- tessora:::pair_number(network$unobserved[, 1], network$unobserved[, 2])
  expect_setequal(tessora:::pair_number(got$unscored$i, got$unscored$j), setdiff(zero, unobserved))
  expect_identical(got$unscored$tie, A[cbind(got$unscored$i, got$unscored$j)] == 1)
  expect_identical(sum(got$folds$pairs[got$folds$k == 0]), 66L - 4L - nrow(got$unscored))
  expect_output(print(got), paste0("Unscored: ", nrow(got$unscored), " observed pairs \\(",
                                   sum(got$unscored$tie), " ties\\) in no fold"))
  expect_gte(nrow(got$unscored), 4)
  # More folds than the pairs that can be held out would leave one empty.
  expect_error(lsm_select(A, k = 0, folds = 58), paste0(
    "^`folds` must be at most the number of observed pairs that can be held out \\(",
    "[0-9]+ of the 62; the others are kept in every fit, as the only tie or non-tie of a ",
    "node\\), not 58$"), class = "tessora_argument_error")
})

test_that("bad arguments are refused before any fit", {
  cases <- list(
    list(args = list(k = "a"), error = "`k` must hold whole numbers between 0 and n - 1 \\(33\\)"),
    list(args = list(k = numeric(0)), error = "`k` must hold whole numbers"),
    list(args = list(k = c(1, NA)), error = "`k` must hold whole numbers"),
    list(args = list(k = 1.5), error = "`k` must hold whole numbers"),
    list(args = list(k = 0:34), error = "`k` must hold whole numbers"),
    list(args = list(k = -1), error = "`k` must hold whole numbers"),
    list(args = list(k = c(2, 1, 2)), error = "`k` must not repeat a value, as 2 is"),
    list(args = list(folds = 1), error = "`folds` must be a whole number from 2 up to the number of observed pairs \\(561\\)"),
    list(args = list(folds = 562), error = "`folds` must be a whole number"),
    list(args = list(folds = NA), error = "`folds` must be a whole number"),
    list(args = list(folds = "5"), error = "`folds` must be a whole number"),
    list(args = list(seed = "a"), error = "`seed` must be NULL or a number, not \"a\""),
    list(args = list(seed = NA), error = "`seed` must be NULL or a number"),
    list(args = list(cores = 0), error = "`cores` must be a whole number from 1, not 0"),
    list(args = list(cores = 1.5), error = "`cores` must be a whole number from 1"),
    list(args = list(A = "karate"), error = "`A` must be a numeric or logical matrix")
  )
  for (case in cases) {
    args <- list(A = karate)
    args[names(case$args)] <- case$args
    expect_error(do.call(lsm_select, args), case$error,
                 class = "tessora_argument_error", label = deparse(case$args))
  }
})

# Fits of a fixed length: karate's likelihood has no maximum for k > 0, as
# the reference fits below warn.
refit <- function(...) {
  suppressWarnings(lsm_quiet(..., alpha_penalty = 0, control = lsm_control(method = "plain")),
                   classes = "tessora_fit_warning")
}
choice <- suppressWarnings(
  lsm_select(karate, k = 0:2, penalty = 0, folds = 3, seed = 54, niter = 300, tol = 0,
             alpha_penalty = 0, control = lsm_control(method = "plain")),
  classes = "tessora_fit_warning")

test_that("the table, the choice and its fit follow from the fits", {
  expect_s3_class(choice, "lsm_select")
  expect_named(choice, c("table", "k", "penalty", "k_1se", "penalty_1se", "row", "row_1se",
                         "edge", "fit", "folds", "unscored", "pair_fold", "seed", "call"))
  expect_named(choice$table, c("k", "penalty", "dims", "heldout_loglik", "heldout_loglik_se",
                               "heldout_auc", "heldout_auc_se", "loglik", "df", "bic"))
  expect_identical(choice$table$k, 0:2)
  expect_identical(choice$row, which.max(choice$table$heldout_loglik))
  expect_identical(choice$k, choice$table$k[choice$row])
  by_k <- function(x, f) as.vector(tapply(x, choice$folds$k, f))
  se <- function(x) sd(x) / sqrt(3)
  expect_equal(choice$table$heldout_loglik, by_k(choice$folds$heldout_loglik, mean))
  expect_equal(choice$table$heldout_auc, by_k(choice$folds$heldout_auc, mean))
  expect_equal(choice$table$heldout_loglik_se, by_k(choice$folds$heldout_loglik, se))
  expect_equal(choice$table$heldout_auc_se, by_k(choice$folds$heldout_auc, se))
  expect_identical(choice$k_1se, choice$table$k[tessora:::one_se_row(choice$table)])
  expect_identical(choice$penalty_1se, 0)

  # The fits on all pairs, and the chosen one, run to lsm()'s number of
  # iterations at least, where the folds' fits stopped at 300.
  full <- lapply(0:2, function(k) refit(karate, k = k, penalty = 0, niter = 5000, tol = 0))
  expect_equal(choice$table$bic, vapply(full, BIC, 0))
  expect_equal(choice$table$df, c(34, 67, 99))
  expect_equal(choice$table$loglik, vapply(full, function(f) as.numeric(logLik(f)), 0))
  expect_identical(choice$table$dims, 0:2)
  best <- full[[choice$k + 1]]
  expect_identical(choice$fit$alpha, best$alpha)
  expect_identical(choice$fit$Z, best$Z)
  expect_identical(choice$fit$niter, 5000)
  # The fit's call makes the fit again.
  expect_identical(choice$fit$call, call("lsm", A = quote(karate), k = choice$k, penalty = 0,
                                        alpha_penalty = 0,
                                        control = quote(lsm_control(method = "plain")), tol = 0))
  again <- suppressWarnings(eval(choice$fit$call), classes = "tessora_fit_warning")
  expect_identical(again$alpha, best$alpha)
})

test_that("the chosen model is fitted to lsm()'s tolerance, with its own warnings", {
  # Karate with a node without ties, and without a prior to hold its degree.
  A <- rbind(cbind(karate, 0), 0)
  dimnames(A) <- NULL
  expect_warning(
    got <- lsm_select(A, k = 1:3, penalty = c(0.3, 1, 3), folds = 3, seed = 1, alpha_penalty = 0),
    "^1 node has no observed tie \\(35\\)", class = "tessora_fit_warning")
  expect_identical(got$fit$tol, 1e-9)
  expect_identical(got$fit$settings$tol, 1e-9)
  expect_identical(got$fit$call, call("lsm", A = quote(A), k = got$k, penalty = got$penalty,
                                      alpha_penalty = 0))
  again <- suppressWarnings(eval(got$fit$call), classes = "tessora_fit_warning")
  expect_identical(again$Z, got$fit$Z)
  expect_identical(again$alpha, got$fit$alpha)
})

test_that("a best row whose dimensions shrank is the model of the dimensions left", {
  networks <- list()
  if (requireNamespace("network", quietly = TRUE)) {
    flo <- NULL
    utils::data("flo", package = "network", envir = environment())
    networks$flo <- flo
  }
  if (requireNamespace("igraph", quietly = TRUE)) {
    networks$kite <- as.matrix(igraph::as_adjacency_matrix(
      igraph::make_graph("Krackhardt_Kite"), sparse = FALSE))
  }
  skip_if(length(networks) == 0, "neither the network nor the igraph package is installed")
  for (name in names(networks)) {
    got <- suppressWarnings(suppressMessages(lsm_select(networks[[name]], folds = 5, seed = 1)),
                            classes = "tessora_fit_warning")
    best <- got$table[got$row, ]
    expect_identical(got$row, which.max(got$table$heldout_loglik), label = name)
    expect_identical(got$k, best$dims, label = name)
    expect_identical(ncol(got$fit$Z), got$k, label = name)
    expect_true(all(tessora:::dimension_strength(got$fit$Z) >= tessora:::shrunk), label = name)
    expect_identical(got$k_1se, got$table$dims[got$row_1se], label = name)
  }
  # The Florentine families' best rows shrank every dimension: the degrees
  # alone, which print says.
  if (!is.null(networks$flo)) {
    got <- suppressMessages(lsm_select(networks$flo, folds = 5, seed = 1))
    expect_identical(got$k, 0L)
    expect_gt(got$table$k[got$row], 0)
    expect_output(print(got), "Best: +k = 0, the degrees alone .*\n +\\(row k = [1-4], penalty = [0-9.]+, whose fit shrank all its dimensions to zero\\)")
  }
})

test_that("a choice at an edge of the grid is flagged", {
  row <- function(k, penalty, dims = k) data.frame(k = k, penalty = penalty, dims = dims)
  cases <- list(
    list(table = row(3, 1), k = 1:3, penalty = c(0.3, 1, 3), edge = c("largest", NA)),
    list(table = row(1, 0.3), k = 1:3, penalty = c(0.3, 1, 3), edge = c("smallest", "smallest")),
    list(table = row(0, 3), k = 0:3, penalty = c(0.3, 1, 3), edge = c(NA, NA)),
    # The penalty shrank dimensions below the grid's k, or some of them.
    list(table = row(1, 3, dims = 0), k = 1:3, penalty = c(0.3, 1, 3), edge = c(NA, NA)),
    list(table = row(3, 3, dims = 2), k = 1:3, penalty = c(0.3, 1, 3), edge = c(NA, "largest")),
    list(table = row(2, 1), k = 2, penalty = 1, edge = c(NA, NA))
  )
  for (case in cases) {
    expect_identical(tessora:::grid_edges(case$table, 1, case$k, case$penalty),
                     c(k = as.character(case$edge[1]), penalty = as.character(case$edge[2])),
                     label = paste(unlist(case$table), collapse = " "))
  }
  expect_warning(
    expect_warning(lsm_select(karate, k = 0:1, penalty = c(3, 10), folds = 3, seed = 1),
                   "^the chosen number of dimensions, 1 \\(k = 1, penalty = 3\\), is the largest of the grid; a larger one may predict better: extend `k`$",
                   class = "tessora_fit_warning"),
    "^the chosen penalty \\(k = 1, penalty = 3\\) is the smallest of the grid; a smaller one may predict better: extend `penalty`$",
    class = "tessora_fit_warning")
})

test_that("the one-standard-error choice is the simplest row within one error of the best", {
  row <- function(k, penalty, loglik, se = 0.01) {
    data.frame(k = k, penalty = penalty, heldout_loglik = loglik, heldout_loglik_se = se)
  }
  # Each case's table, and the row it should choose.
  cases <- list(
    # The best (row 4) is within reach of k = 1, where of the two penalties
    # within the margin the larger wins, not the largest at that k.
    list(table = row(c(0, 1, 1, 2, 1), c(1, 0.1, 3, 1, 1), c(-0.5, -0.305, -0.35, -0.3, -0.302)),
         chosen = 5),
    # Nothing else within the margin: the best itself.
    list(table = row(c(0, 1, 2), 1, c(-0.5, -0.4, -0.3)), chosen = 3),
    # A row right at the margin counts.
    list(table = row(c(1, 2), 1, c(-0.375, -0.25), se = c(0.5, 0.125)), chosen = 1),
    # Only the best row's error sets the margin.
    list(table = row(c(1, 2), 1, c(-0.4, -0.3), se = c(1, 0.01)), chosen = 2),
    # An error that could not be estimated leaves the best; a row without a
    # score is passed over.
    list(table = row(c(1, 2), 1, c(-0.31, -0.3), se = NA), chosen = 2),
    list(table = row(c(0, 1, 2), 1, c(NA, -0.31, -0.3)), chosen = 2),
    list(table = row(c(0, 0, 0), c(3, 0.1, 1), c(-0.3, -0.3, -0.3)), chosen = 1),
    # Rows whose fits shrank dimensions count by the dimensions left, then
    # by the penalty, then by k.
    list(table = transform(row(c(2, 1, 3), c(3, 1, 1), c(-0.305, -0.302, -0.3)),
                           dims = c(1, 1, 3)), chosen = 1),
    list(table = transform(row(c(3, 2, 1), c(3, 3, 1), c(-0.305, -0.302, -0.3)),
                           dims = c(1, 1, 1)), chosen = 2)
  )
  for (case in cases) {
    expect_identical(tessora:::one_se_row(case$table), as.integer(case$chosen),
                     label = paste(format(case$table$heldout_loglik), collapse = " "))
  }
  # Standard errors over the folds that have a score.
  expect_equal(tessora:::fold_se(c(1, NA, 3, 5)), sd(c(1, 3, 5)) / sqrt(3))
  expect_identical(tessora:::fold_se(c(NA, 2)), NA_real_)
  expect_identical(tessora:::fold_mean(c(NA, NA)), NA_real_)
})

test_that("every observed pair is in one fold and a fold's scores are its hidden pairs'", {
  fold <- as.integer(choice$pair_fold)
  expect_length(fold, 561)
  expect_setequal(fold, 0:3)
  expect_setequal(which(fold == 0),
                  tessora:::pair_number(choice$unscored$i, choice$unscored$j))
  upper <- which(upper.tri(karate), arr.ind = TRUE)
  pairs <- cbind(i = upper[, 1], j = upper[, 2], fold = fold)
  expect_identical(nrow(choice$folds), 9L)
  expect_identical(choice$folds$fold, rep(1:3, each = 3))

  # Fold 2 at k = 1, refitted and scored by hand.
  hidden <- pairs[pairs[, "fold"] == 2, c("i", "j")]
  A <- karate
  A[hidden] <- NA
  A[hidden[, 2:1]] <- NA
  fit <- refit(A, k = 1, penalty = 0, niter = 300, tol = 0)
  p <- fitted(fit)[hidden]
  a <- karate[hidden]
  wins <- outer(p[a == 1], p[a == 0], ">") + outer(p[a == 1], p[a == 0], "==") / 2
  row <- choice$folds[choice$folds$fold == 2 & choice$folds$k == 1, ]
  expect_identical(row$pairs, nrow(hidden))
  expect_identical(row$ties, as.integer(sum(a)))
  expect_equal(row$heldout_loglik, mean(a * log(p) + (1 - a) * log(1 - p)))
  expect_equal(row$heldout_auc, mean(wins))
  expect_identical(row$iterations, fit$iterations)
})

test_that("pairs unobserved in A are in no fold and stay unobserved in the fit", {
  A <- karate
  A[1, 2] <- A[2, 1] <- NA
  A[5, 11] <- NA # one entry of the pair is enough
  A[30, 34] <- A[34, 30] <- NaN
  got <- suppressMessages(lsm_select(A, k = 1, penalty = 1, folds = 2, seed = 55, niter = 50, tol = 0))
  unobserved <- rbind(c(1, 2), c(5, 11), c(30, 34))
  fold <- as.integer(got$pair_fold)
  numbers <- tessora:::pair_number(unobserved[, 1], unobserved[, 2])
  kept <- tessora:::pair_number(got$unscored$i, got$unscored$j)
  expect_setequal(which(fold == 0), c(numbers, kept))
  expect_false(any(kept %in% numbers))
  expect_identical(got$folds$pairs[got$folds$fold == 1][1], sum(fold == 1))
  expect_identical(sum(fold > 0), 558L - length(kept))
  expect_equal(unname(got$fit$unobserved[order(got$fit$unobserved[, 1]), ]), unobserved,
               ignore_attr = TRUE)
})

test_that("the folds are drawn from the seed as simulate draws, whatever the cores", {
  # What the fits say (k = 1 at the edge of the grid, tol = 0) is beside the point here.
  lsm_select <- function(...) {
    suppressMessages(suppressWarnings(tessora::lsm_select(...), classes = "tessora_fit_warning"))
  }
  set.seed(1)
  before <- .Random.seed
  a <- lsm_select(karate, k = 1, penalty = 1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(.Random.seed, before)
  expect_identical(a$seed[1], 7)
  b <- lsm_select(karate, k = 1, penalty = 1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(b$pair_fold, a$pair_fold)
  expect_identical(b$folds, a$folds)
  expect_false(identical(lsm_select(karate, k = 0, folds = 2, seed = 8)$pair_fold, a$pair_fold))

  set.seed(3)
  state <- .Random.seed
  c1 <- lsm_select(karate, k = 0, folds = 2)
  expect_identical(c1$seed, state)
  set.seed(3)
  expect_identical(lsm_select(karate, k = 0, folds = 2)$pair_fold, c1$pair_fold)

  skip_on_os("windows")
  parallel <- lsm_select(karate, k = 0:1, penalty = 1, folds = 2, seed = 7, cores = 2, niter = 50, tol = 0)
  serial <- lsm_select(karate, k = 0:1, penalty = 1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(parallel[c("table", "k", "folds", "pair_fold")],
                   serial[c("table", "k", "folds", "pair_fold")])
  expect_identical(parallel$fit$Z, serial$fit$Z)
})

test_that("arguments for lsm() reach every fit, and its errors come out as they are", {
  # One warning in place of the fits' own, for each kind of trouble.
  # The folds' four fits stop at niter; those on all pairs run to lsm()'s
  # niter, and the one at k = 1 runs off there.
  expect_warning(expect_warning(
    few <- lsm_select(model_network(40, 1, seed = 60)$A, k = 0:1, penalty = 0, folds = 2,
                      seed = 1, niter = 3, tol = 1e-12, alpha_penalty = 0,
                      control = lsm_control(method = "plain")),
    "^4 of the 6 fits \\(at k = 0, 1\\) stopped at `niter` before `tol` was met",
    class = "tessora_fit_warning"),
    "^1 of the 6 fits \\(at k = 1\\) had estimates that ran off",
    class = "tessora_fit_warning")
  expect_true(all(few$folds$iterations <= 3))
  expect_identical(few$fit$niter, 5000)
  expect_identical(few$fit$tol, 1e-12)
  expect_warning(expect_warning(
    lsm_select(karate, k = 3, folds = 2, seed = 1, niter = 2000, penalty = 0, alpha_penalty = 0,
               control = lsm_control(method = "plain")),
    "^3 of the 3 fits \\(at k = 3\\) had estimates that ran off",
    class = "tessora_fit_warning"),
    "^the estimates grew over the last rounds", class = "tessora_fit_warning")
  # The quasi-Newton fits of karate at penalty 0 stop with pairs at the
  # guards, short of `niter`, and so does the chosen model's.
  expect_warning(expect_warning(
    lsm_select(karate, k = 2, penalty = 0, folds = 2, seed = 1),
    "^3 of the 3 fits \\(at k = 2\\) had estimates that ran off.*a positive `penalty` the positions",
    class = "tessora_fit_warning"),
    "observed pairs fitted within 1e-9 of 0 or 1", class = "tessora_fit_warning")

  # `...` takes what every fit shares; the fits are dense.
  refused <- list(list(quote(lsm_select(karate, k = 1, likelihood = "sampled")), "`likelihood`.*\"sampled\""),
                  list(quote(lsm_select(karate, k = 1, likelihood = "sparse")), "`likelihood`"),
                  list(quote(lsm_select(karate, k = 1, nstart = 2)), "not `nstart`"))
  for (case in refused) {
    expect_error(eval(case[[1]]), case[[2]], class = "tessora_argument_error",
                 label = deparse(case[[1]]))
  }
  dense <- lsm_select(karate, k = 0, folds = 2, seed = 1, likelihood = "dense", alpha_penalty = 0.3)
  expect_identical(dense$fit$alpha_penalty, 0.3)

  for (cores in if (.Platform$OS.type == "windows") 1 else 1:2) {
    expect_error(lsm_select(karate, k = 1, folds = 2, cores = cores, niter = -1),
                 "`niter` must be a whole number", class = "tessora_argument_error")
  }
})

test_that("held-out pairs of a network from the model are predicted nearly as well as by the truth", {
  net <- model_network(150, 2, seed = 57)
  got <- lsm_select(net$A, k = 1:3, folds = 3, seed = 57, tol = 1e-5, alpha_penalty = 0,
                    control = lsm_control(method = "plain"))
  expect_identical(got$k, 2L)
  theta <- outer(net$alpha, net$alpha, "+") + tcrossprod(net$Z)
  upper <- which(upper.tri(net$A), arr.ind = TRUE)
  fold <- as.integer(got$pair_fold)
  truth <- vapply(1:3, function(f) {
    mine <- upper[fold == f, ]
    tessora:::auc(theta[mine], net$A[mine] > 0)
  }, 0)
  chosen <- got$table$k == 2 & got$table$penalty == got$penalty
  expect_gt(got$table$heldout_auc[chosen], 0.95 * mean(truth))
})

test_that("print and summary show the table, both choices and what was not scored", {
  scored <- 561 - nrow(choice$unscored)
  out <- capture.output(print(choice))
  expect_identical(out[1], paste0("3-fold cross-validation of k and the penalty over ", scored,
                                  " observed pairs of 34 nodes"))
  expect_true(any(grepl("k penalty dims heldout_loglik +se heldout_auc +se +loglik +df +bic$", out)))
  expect_lte(max(nchar(out)), 80)
  best <- function(k) if (k == 0) "k = 0, the degrees alone" else paste0("k = ", k, ", penalty = 0 ")
  expect_match(out[length(out) - 3], paste0("^Best: +", best(choice$k)))
  expect_match(out[length(out) - 2], paste0("^1-SE: +", best(choice$k_1se)))
  expect_identical(out[length(out) - 1:0],
                   c("Unscored: 1 observed pair (1 tie) in no fold,",
                     "          kept in every fit so that every node keeps a tie and a non-tie"))

  s <- summary(choice)
  expect_s3_class(s, "summary.lsm_select")
  out <- capture.output(print(s))
  expect_identical(out[seq_along(deparse(choice$call)) + 1], deparse(choice$call))
  # The folds' fits of tol = 0 ran to niter.
  patterns <- c("^Best: ", "^1-SE: ", "^Unscored: 1 observed pair",
                "^Folds:  9 of the 9 fits did not converge")
  for (pattern in patterns) expect_true(any(grepl(pattern, out)), label = pattern)

  # Folds that stopped short and choices at an edge are listed.
  edge <- choice
  edge$edge <- c(k = "largest", penalty = NA)
  edge$folds$converged <- !seq_len(9) %in% c(2, 5)
  edge$unscored <- edge$unscored[0, ]
  out <- capture.output(print(summary(edge)))
  expect_true(any(grepl(paste0("^Edge: +the best k, ", choice$table$dims[choice$row],
                               ", is the largest of the grid"), out)))
  expect_true(any(grepl("^Folds:  2 of the 9 fits did not converge", out)))
  expect_true(any(grepl("^Unscored: none", out)))
  edge$folds$converged <- TRUE
  expect_true(any(grepl("^Folds:  all 9 fits converged$", capture.output(print(summary(edge))))))
  # Above the size of the effective degrees of freedom, BIC is not shown.
  none <- choice
  none$table$df <- none$table$bic <- NA_real_
  expect_false(any(grepl("bic", capture.output(print(none)))))
})

test_that("plot draws both scores with their errors, the folds or the penalties, and both choices", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  before <- par("mfrow")
  expect_silent(ops <- recorded(expect_invisible(plot(choice))))
  expect_identical(par("mfrow"), before)
  expect_length(calls_of(ops, "C_plot_new"), 2)
  ylabs <- vapply(calls_of(ops, "C_title"), function(a) a[[4]], "")
  expect_setequal(ylabs, c("Held-out log-likelihood per pair", "Held-out AUC"))
  legend <- drawn_strings(ops)
  expect_true(all(c("each fold", "best: highest mean", "1-SE: simplest within 1 SE of best")
                  %in% legend))
  # Error bars reach one standard error either side of each mean.
  bars <- calls_of(ops, "C_segments")[[1]]
  expect_equal(bars[[2]], choice$table$heldout_loglik - choice$table$heldout_loglik_se)
  expect_equal(bars[[4]], choice$table$heldout_loglik + choice$table$heldout_loglik_se)

  several <- choice
  several$table <- rbind(choice$table, transform(choice$table, penalty = 1))
  several$penalty_1se <- 1
  ops <- recorded(expect_silent(plot(several)))
  expect_true(all(c("penalty 0", "penalty 1") %in% drawn_strings(ops)))
  expect_false("each fold" %in% drawn_strings(ops))
  # The defaults give way to the user's arguments.
  ops <- recorded(expect_silent(plot(choice, ylab = "held out", xlab = "k", col = "red")))
  expect_identical(vapply(calls_of(ops, "C_title"), function(a) a[[4]], ""),
                   c("held out", "held out"))
})

test_that("what the checks of the input say is said once, not once per fit", {
  count <- function(expr, class) {
    said <- 0
    withCallingHandlers(expr, condition = function(condition) {
      if (inherits(condition, class)) {
        said <<- said + 1
        if (inherits(condition, "warning")) invokeRestart("muffleWarning")
        else invokeRestart("muffleMessage")
      }
    })
    said
  }
  looped <- karate
  diag(looped) <- 1
  expect_identical(count(lsm_select(looped, k = 0, folds = 2, seed = 1),
                         "tessora_model_message"), 1)
  expect_identical(count(lsm_select(karate / 2, k = 0, folds = 2, seed = 1),
                         "tessora_model_warning"), 1)
})
