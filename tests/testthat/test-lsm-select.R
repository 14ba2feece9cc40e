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

test_that("the observed pairs leave out any pair with an NA in either entry", {
  A <- matrix(c(0, 1, NA, 0,
                1, 0, 1, 0,
                NA, 1, 0, 1,
                1, 0, NaN, 0), 4, 4, byrow = TRUE)
  pairs <- tessora:::observed_pairs(A)
  # (1, 3) has NA in both entries, (3, 4) only in A[4, 3].
  expect_identical(pairs$i, c(1L, 2L, 1L, 2L))
  expect_identical(pairs$j, c(2L, 3L, 4L, 4L))
  # (1, 4) is a tie in one direction only and counts as half a tie.
  expect_identical(pairs$value, c(1, 1, 0.5, 0))
})

test_that("the folds share out the ties and the non-ties evenly", {
  cases <- expand.grid(pairs = c(7, 100, 561), ties = c(0, 3, 40), folds = c(2, 5))
  cases <- cases[cases$ties <= cases$pairs, ]
  set.seed(52)
  for (r in seq_len(nrow(cases))) {
    case <- cases[r, ]
    is_tie <- sample(rep(c(TRUE, FALSE), c(case$ties, case$pairs - case$ties)))
    fold <- tessora:::draw_folds(is_tie, case$folds)
    label <- paste(case$pairs, case$ties, case$folds)
    expect_length(fold, case$pairs)
    expect_setequal(unique(fold), seq_len(min(case$folds, case$pairs)))
    expect_lte(diff(range(tabulate(fold, case$folds))), 1, label = label)
    expect_lte(diff(range(tabulate(fold[is_tie], case$folds))), 1, label = label)
  }
  # The folds are a shuffle: not the pairs dealt out in turn.
  expect_false(identical(tessora:::draw_folds(logical(100), 5), rep_len(1:5, 100)))
})

test_that("bad arguments are refused before any fit", {
  triangle <- matrix(1, 3, 3) - diag(3)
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
    list(args = list(A = "karate"), error = "`A` must be a numeric or logical matrix"),
    list(args = list(A = triangle, k = 0, folds = 2),
         error = "fold [12] of 2 would hide every observed pair of node [123]; use more `folds`")
  )
  for (case in cases) {
    args <- list(A = karate)
    args[names(case$args)] <- case$args
    expect_error(do.call(lsm_select, args), case$error,
                 class = "tessora_argument_error", label = deparse(case$args))
  }
})
