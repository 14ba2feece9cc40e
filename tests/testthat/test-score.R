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

test_that("an igraph graph's numeric vertex names leave positions positions", {
  skip_if_not_installed("igraph")
  # A graph made from an edge list names its vertices in the order the edges
  # first meet them, "27", "6", "1", ..., and which() gives positions.
  set.seed(1)
  edges <- as.data.frame(igraph::as_edgelist(igraph::make_graph("Zachary")))[sample(78), ]
  g <- igraph::graph_from_data_frame(edges, directed = FALSE)
  A0 <- as.matrix(igraph::as_adjacency_matrix(g))
  set.seed(2)
  h <- which(upper.tri(A0), arr.ind = TRUE)[sample(561, 60), ]
  A <- A0
  A[h] <- A[h[, 2:1]] <- NA
  fit <- lsm_quiet(A, 2)
  expect_identical(head(names(fit$alpha), 3), c("27", "6", "1"))
  expect_error(lsm_score(fit, h, A0[h]), paste0(
    "`pairs` holds numbers, which could be positions or names: the fit's node names read as ",
    "numbers but are not 1 to 34 in order, and row 1 (", h[1, 1], ", ", h[1, 2], ") is the pair ",
    "of the nodes at positions ", h[1, 1], " and ", h[1, 2], ", named \"",
    rownames(A0)[h[1, 1]], "\" and \"", rownames(A0)[h[1, 2]], "\", or of the nodes named \"",
    h[1, 1], "\" and \"", h[1, 2], "\", at positions ", match(h[1, 1], rownames(A0)), " and ",
    match(h[1, 2], rownames(A0)), "; say which: `by = \"position\"` reads numbers as positions"),
    fixed = TRUE, class = "tessora_argument_error")
  p <- fitted(fit)[h]
  tie <- A0[h]
  right <- lsm_score(fit, h, tie, by = "position")
  expect_equal(right$auc, mean(outer(p[tie == 1], p[tie == 0], function(a, b) (a > b) + (a == b) / 2)))
  expect_gt(right$auc, 0.8)
  expect_equal(lsm_score(fit, matrix(rownames(A0)[h], ncol = 2), tie), right)
  # `by = "name"` reads the same numbers as the names they are.
  expect_equal(lsm_score(fit, h, tie, by = "name"),
               lsm_score(fit, matrix(as.character(h), ncol = 2), tie))
  # Given to lsm() with the graph itself, the same pairs are unobserved.
  expect_error(lsm_quiet(g, 2, unobserved = h), "`unobserved` holds numbers, which could be",
               class = "tessora_argument_error")
  expect_identical(lsm_quiet(g, 2, unobserved = h, by = "position")$unobserved, fit$unobserved)
})

test_that("numbers that could be positions or names are refused, and read as `by` says", {
  named <- function(A, rows, columns = rows) {
    dimnames(A) <- list(as.character(rows), as.character(columns))
    A
  }
  A <- unname(karate)
  D <- two_sided_network(8, 8, 1, seed = 5, missing = 0)
  B <- two_sided_network(7, 5, 1, seed = 6, missing = 0)
  # Each network's nodes named one way, the numbers given, and whether they
  # are refused without `by`; read as names they are the nodes whose names
  # read as them, row nodes in the first column and column nodes in the
  # second.
  numbers <- cbind(c(10, 30, 20), c(20, 10, 30))
  few <- cbind(c(1, 5, 7), c(2, 4, 3))
  cases <- list(
    reversed = list(A = named(A, 34:1), pairs = numbers, refused = TRUE),
    tens = list(A = named(A, 10 * 1:34), pairs = numbers, refused = TRUE),
    in_order = list(A = named(A, 1:34), pairs = numbers, refused = FALSE),
    words = list(A = named(A, paste0("n", 1:34)), pairs = numbers, refused = FALSE),
    unnamed = list(A = A, pairs = numbers, refused = FALSE),
    directed = list(A = named(D, 8:1), pairs = few, refused = TRUE, directed = TRUE),
    directed_in_order = list(A = named(D, 1:8), pairs = few, refused = FALSE, directed = TRUE),
    two_mode_rows = list(A = named(B, 7:1, letters[1:5]), pairs = few, refused = TRUE),
    two_mode_columns = list(A = named(B, letters[1:7], 5:1), pairs = few, refused = TRUE),
    two_mode_both = list(A = named(B, 7:1, 5:1), pairs = few, refused = TRUE),
    two_mode_in_order = list(A = named(B, 1:7, 1:5), pairs = few, refused = FALSE)
  )
  ties <- c(1, 0, 1)
  for (label in names(cases)) {
    case <- cases[[label]]
    # Hidden pairs leave a node of the small networks without a tie, which
    # lsm() tells.
    fit_of <- function(niter = 20, ...) {
      suppressMessages(lsm_quiet(case$A, 1, nstart = 1, niter = niter, directed = case$directed,
                                 ...), classes = "tessora_fit_message")
    }
    fit <- fit_of()
    # The refits stop short: the intervals' pairs are what is tested.
    boot <- suppressWarnings(lsm_boot(fit, nsim = 2, seed = 1, progress = FALSE),
                             classes = "tessora_fit_warning")
    theta <- tessora:::link(fit)
    undirected <- fit$network_kind == "undirected"
    sides <- dimnames(case$A)
    for (by in list(NULL, "position", "name")) {
      what <- paste(label, by %||% "NULL")
      at <- if (identical(by, "name")) {
        if (is.null(sides)) "have no names" else {
          found <- suppressWarnings(cbind(match(case$pairs[, 1], as.numeric(sides[[1]])),
                                          match(case$pairs[, 2], as.numeric(sides[[2]]))))
          if (anyNA(found)) "which no (row |column )?node of the fit is named" else found
        }
      } else if (is.null(by) && case$refused) "holds numbers, which could be positions or names" else {
        case$pairs
      }
      calls <- list(
        predict = function() predict(fit, case$pairs, by = by),
        lsm_score = function() lsm_score(fit, case$pairs, ties, by = by),
        confint = function() confint(boot, case$pairs, by = by),
        unobserved = function() fit_of(unobserved = case$pairs, by = by, niter = 0)$unobserved
      )
      if (is.character(at)) {
        for (call in names(calls)) {
          expect_error(calls[[call]](), at, class = "tessora_argument_error",
                       label = paste(what, call))
        }
        next
      }
      expect_identical(calls$predict(), unname(theta[at]), label = what)
      expect_equal(calls$lsm_score()$loglik,
                   mean(dbinom(ties, 1, plogis(theta[at]), log = TRUE)), label = what)
      labels <- lapply(if (undirected) list(1, 1) else list(1, 2), function(s) {
        if (is.null(sides)) seq_len(nrow(case$A)) else sides[[s]]
      })
      expect_identical(rownames(calls$confint()),
                       paste(labels[[1]][at[, 1]], labels[[2]][at[, 2]],
                             sep = if (identical(fit$network_kind, "directed")) "->" else "~"),
                       label = what)
      hidden <- if (undirected) cbind(pmin(at[, 1], at[, 2]), pmax(at[, 1], at[, 2])) else at
      expect_setequal(paste(calls$unobserved()[, 1], calls$unobserved()[, 2]),
                      paste(hidden[, 1], hidden[, 2]))
    }
  }
})
