fit <- lsm_quiet(karate, k = 2, niter = 200)

# Average precision by its definition: the mean over the ties of the
# precision among the pairs scored at least as high.
average_precision <- function(score, tie) {
  mean(vapply(score[tie == 1], function(s) mean(tie[score >= s]), 0))
}

test_that("lsm_score scores pairs as the definitions do", {
  set.seed(4)
  upper <- which(upper.tri(karate), arr.ind = TRUE)
  hidden <- upper[sample(nrow(upper), 80), ]
  tie <- karate[hidden]
  score <- lsm_score(fit, hidden, tie)
  expect_s3_class(score, "lsm_score")
  p <- fitted(fit)[hidden]
  expect_equal(score$loglik, mean(tie * log(p) + (1 - tie) * log(1 - p)))
  # The AUC counts the pairs of a tie and a non-tie ordered right.
  order_right <- outer(p[tie == 1], p[tie == 0], function(a, b) (a > b) + (a == b) / 2)
  expect_equal(score$auc, mean(order_right))
  expect_equal(score$average_precision, average_precision(p, tie))
  expect_identical(c(score$pairs, score$ties), c(80L, sum(tie)))
  # The curves run from the highest threshold down, ending with every pair in.
  expect_identical(names(score$roc), c("threshold", "fpr", "tpr"))
  expect_identical(names(score$pr), c("threshold", "recall", "precision"))
  expect_identical(unlist(score$roc[1, ]), c(threshold = Inf, fpr = 0, tpr = 0))
  expect_equal(unlist(score$roc[nrow(score$roc), 2:3]), c(fpr = 1, tpr = 1))
  expect_false(is.unsorted(rev(score$roc$threshold)))
  # The area under the ROC curve, by trapezoids, is the AUC.
  expect_equal(sum(diff(score$roc$fpr) * (head(score$roc$tpr, -1) + tail(score$roc$tpr, -1)) / 2),
               score$auc)
  # By name, by logical ties: the same scores.
  by_name <- matrix(rownames(karate)[hidden], ncol = 2)
  expect_equal(lsm_score(fit, by_name, tie == 1), score)
})

test_that("equal scores enter together, and one-sided pairs have no ranking score", {
  # With no positions and equal degrees every pair has the same probability.
  flat <- fit
  flat$Z <- fit$Z * 0
  flat$alpha[] <- -1
  pairs <- cbind(1, 2:9)
  tie <- c(1, 0, 0, 1, 0, 0, 0, 0)
  score <- lsm_score(flat, pairs, tie)
  expect_identical(score$auc, 0.5)
  expect_identical(score$average_precision, 0.25)
  expect_identical(nrow(score$pr), 1L)
  expect_identical(nrow(score$roc), 2L)
  # One tie at the top, the other among three of equal score: precision 1
  # at the first and 2/4 at the second.
  skewed <- flat
  skewed$alpha[2] <- 1
  score <- lsm_score(skewed, cbind(c(1, 1, 1, 3), c(2, 3, 4, 4)), c(1, 1, 0, 0))
  expect_equal(score$average_precision, average_precision(c(2, 1, 1, 1), c(1, 1, 0, 0)))
  expect_equal(score$average_precision, (1 + 2 / 4) / 2)
  for (tie in list(rep(1, 4), rep(0, 4))) {
    score <- lsm_score(fit, cbind(1, 2:5), tie)
    expect_identical(c(score$auc, score$average_precision), c(NA_real_, NA_real_))
    expect_true(is.finite(score$loglik))
    expect_output(print(score), "4 pairs")
  }
})

test_that("print and plot show the scores and the two curves", {
  hidden <- cbind(1:10, 11:20)
  score <- lsm_score(fit, hidden, karate[hidden])
  out <- capture.output(expect_invisible(print(score)))
  expect_match(out[1], sprintf("Scores of 10 pairs \\(%d ties, %d non-ties\\)",
                               sum(karate[hidden]), 10 - sum(karate[hidden])))
  expect_true(any(grepl(paste0("AUC: +", format(score$auc, digits = 4)), out)))
  expect_true(any(grepl("Average precision: .*for a random ranking", out)))
  pdf(NULL)
  on.exit(dev.off())
  before <- par("mfrow")
  expect_invisible(plot(score))
  expect_identical(par("mfrow"), before)
  expect_invisible(plot(score, col = "red", main = "held out"))
})

test_that("lsm_score refuses pairs and ties it cannot use", {
  pairs <- cbind(1, 2:5)
  cases <- list(
    list(fit = list(), pairs = pairs, ties = c(0, 1, 0, 1), error = "`fit` must be a fit from lsm()"),
    list(fit = fit, pairs = 1:4, ties = c(0, 1, 0, 1), error = "`pairs` must be a data frame or matrix of two columns"),
    list(fit = fit, pairs = cbind(1, 35), ties = 1, error = "`pairs` holds 35 (row 1), which no node of the fit is named"),
    list(fit = fit, pairs = cbind("1", "x"), ties = 1, error = "`pairs` names nodes the fit does not have: \"x\""),
    list(fit = fit, pairs = cbind(1, NA), ties = 1, error = "`pairs` must not hold NA"),
    list(fit = fit, pairs = pairs[0, ], ties = numeric(0), error = "`pairs` must hold at least one pair"),
    list(fit = fit, pairs = pairs, ties = c(0, 1, 0), error = "`ties` must have one value per pair (4), not 3"),
    list(fit = fit, pairs = pairs, ties = c(0, 1, 0, 2), error = "`ties` must hold 0 and 1 (or FALSE and TRUE) only, not 2"),
    list(fit = fit, pairs = pairs, ties = c(0, 1, 0, 0.5), error = "not 0.5"),
    list(fit = fit, pairs = pairs, ties = c(0, 1, NA, 1), error = "`ties` must not hold NA"),
    list(fit = fit, pairs = pairs, ties = c("0", "1", "0", "1"), error = "`ties` must be a vector of 0 and 1 (or FALSE and TRUE), not a character vector"),
    list(fit = fit, pairs = pairs, ties = matrix(0, 4, 2), error = "`ties` must be a vector of 0 and 1")
  )
  for (case in cases) {
    expect_error(lsm_score(case$fit, case$pairs, case$ties), case$error, fixed = TRUE,
                 class = "tessora_argument_error", label = case$error)
  }
})
