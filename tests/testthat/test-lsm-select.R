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
  fold <- tessora:::draw_folds(4, network$ties, network$unobserved, 2)
  # (1, 3) has NA in both entries, (3, 4) only in A[4, 3]; (1, 4) is a tie in
  # one direction only, a tie all the same.
  expect_identical(which(as.integer(fold) == 0), c(2L, 6L))
  expect_identical(sort(as.integer(fold[c(1, 3, 4)])), c(1L, 1L, 2L))
})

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
    fold <- as.integer(fold)
    expect_length(fold, total)
    expect_setequal(which(fold == 0), chosen[case$ties + seq_len(case$unobserved)])
    observed <- fold[fold > 0]
    expect_setequal(unique(observed), seq_len(min(case$folds, length(observed))))
    expect_lte(diff(range(tabulate(observed, case$folds))), 1, label = label)
    at_ties <- fold[chosen[seq_len(case$ties)]]
    expect_lte(diff(range(tabulate(at_ties, case$folds))), 1, label = label)
    for (f in c(1, case$folds)) {
      expect_identical(tessora:::fold_members(fold, f, block = 5), as.double(which(fold == f)),
                       label = label)
    }
  }
  # The folds are a shuffle: not the pairs dealt out in turn.
  fold <- tessora:::draw_folds(15, tessora:::no_pairs(), tessora:::no_pairs(), 5)
  expect_false(identical(as.integer(fold), rep_len(1:5, 105)))
})

test_that("a fold that would hide every pair of a node says what can help", {
  # Node "e" is observed with "a" only, "b" with two nodes only.
  A <- matrix(1, 8, 8, dimnames = list(letters[1:8], letters[1:8]))
  diag(A) <- 0
  A[5, -1] <- A[-1, 5] <- NA
  A[5, 5] <- 0
  cases <- list(
    list(A = A, folds = 20, seed = 1,
         error = paste0("^fold [0-9]+ of 20 would hide the only observed pair of node e, ",
                        "which leaves nothing to place it; a node with one observed pair ",
                        "loses it to the fold that holds it, whatever `folds` is: drop ",
                        "the node, or observe more of its pairs$")),
    list(A = unname(A), folds = 20, error = "the only observed pair of node 5, "),
    list(A = local({B <- A[-5, -5]; B[2, -c(1, 3)] <- B[-c(1, 3), 2] <- NA; B[2, 2] <- 0; B}),
         folds = 2, seed = 8,
         error = paste0("^fold 2 of 2 would hide all 2 observed pairs of node b, ",
                        "which leaves nothing to place it; use more `folds` or another ",
                        "`seed`, so that its pairs are shared out over several folds, ",
                        "or drop the node, or observe more of its pairs$"))
  )
  for (case in cases) {
    expect_error(lsm_select(case$A, k = 0, folds = case$folds, seed = case$seed),
                 case$error, class = "tessora_argument_error")
  }
  # Both ends of a path have one pair each, and each is named.
  path <- matrix(0, 10, 10)
  path[cbind(1:9, 2:10)] <- path[cbind(2:10, 1:9)] <- 1
  path[path == 0] <- NA
  diag(path) <- 0
  expect_error(lsm_select(path, k = 0, folds = 9, seed = 1),
               "the only observed pair of node 1 \\(as would a fold for node 10\\), which",
               class = "tessora_argument_error")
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
         error = "fold [12] of 2 would hide all 2 observed pairs of node [123]")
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
  suppressWarnings(lsm_quiet(..., control = lsm_control(method = "plain")),
                   classes = "tessora_fit_warning")
}
choice <- lsm_select(karate, k = 0:2, penalty = 0, folds = 3, seed = 54, niter = 300, tol = 0,
                     control = lsm_control(method = "plain"))

test_that("the table, the choice and its fit follow from the fits", {
  expect_s3_class(choice, "lsm_select")
  expect_named(choice, c("table", "k", "penalty", "k_1se", "penalty_1se", "fit", "folds",
                         "pair_fold", "seed", "call"))
  expect_named(choice$table, c("k", "penalty", "heldout_loglik", "heldout_loglik_se",
                               "heldout_auc", "heldout_auc_se", "loglik", "df", "bic"))
  expect_identical(choice$table$k, 0:2)
  expect_identical(choice$k, choice$table$k[which.max(choice$table$heldout_loglik)])
  by_k <- function(x, f) as.vector(tapply(x, choice$folds$k, f))
  se <- function(x) sd(x) / sqrt(3)
  expect_equal(choice$table$heldout_loglik, by_k(choice$folds$heldout_loglik, mean))
  expect_equal(choice$table$heldout_auc, by_k(choice$folds$heldout_auc, mean))
  expect_equal(choice$table$heldout_loglik_se, by_k(choice$folds$heldout_loglik, se))
  expect_equal(choice$table$heldout_auc_se, by_k(choice$folds$heldout_auc, se))
  expect_identical(choice$k_1se, choice$table$k[tessora:::one_se_row(choice$table)])
  expect_identical(choice$penalty_1se, 0)

  full <- lapply(0:2, function(k) refit(karate, k = k, penalty = 0, niter = 300, tol = 0))
  expect_equal(choice$table$bic, vapply(full, BIC, 0))
  expect_equal(choice$table$loglik, vapply(full, function(f) as.numeric(logLik(f)), 0))
  best <- full[[choice$k + 1]]
  expect_identical(choice$fit$alpha, best$alpha)
  expect_identical(choice$fit$Z, best$Z)
  # The fit's call makes the fit again.
  expect_identical(choice$fit$call, call("lsm", A = quote(karate), k = choice$k, penalty = 0,
                                        tol = 0, niter = 300,
                                        control = quote(lsm_control(method = "plain"))))
  again <- suppressWarnings(eval(choice$fit$call), classes = "tessora_fit_warning")
  expect_identical(again$alpha, best$alpha)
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
    list(table = row(c(0, 0, 0), c(3, 0.1, 1), c(-0.3, -0.3, -0.3)), chosen = 1)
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
  expect_setequal(fold, 1:3)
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
  got <- lsm_select(A, k = 1, penalty = 1, folds = 2, seed = 55, niter = 50, tol = 0)
  unobserved <- rbind(c(1, 2), c(5, 11), c(30, 34))
  fold <- as.integer(got$pair_fold)
  expect_identical(which(fold == 0),
                   as.integer(tessora:::pair_number(unobserved[, 1], unobserved[, 2])))
  expect_identical(got$folds$pairs[got$folds$fold == 1][1], sum(fold == 1))
  expect_identical(sum(fold > 0), 558L)
  expect_equal(unname(got$fit$unobserved[order(got$fit$unobserved[, 1]), ]), unobserved,
               ignore_attr = TRUE)
})

test_that("the folds are drawn from the seed as simulate draws, whatever the cores", {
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
  expect_warning(
    few <- lsm_select(model_network(40, 1, seed = 60)$A, k = 0:1, penalty = 0, folds = 2,
                      seed = 1, niter = 3, tol = 1e-12, control = lsm_control(method = "plain")),
    "^6 of the 6 fits \\(at k = 0, 1\\) stopped at `niter` before `tol` was met",
    class = "tessora_fit_warning")
  expect_true(all(few$folds$iterations <= 3))
  expect_identical(few$fit$iterations, 3L)
  expect_warning(
    lsm_select(karate, k = 3, folds = 2, seed = 1, niter = 2000, penalty = 0,
               control = lsm_control(method = "plain")),
    "^3 of the 3 fits \\(at k = 3\\) stopped at `niter` while estimates ran off",
    class = "tessora_fit_warning")

  for (cores in if (.Platform$OS.type == "windows") 1 else 1:2) {
    expect_error(lsm_select(karate, k = 1, folds = 2, cores = cores, niter = -1),
                 "`niter` must be a whole number", class = "tessora_argument_error")
  }
})

test_that("held-out pairs of a network from the model are predicted nearly as well as by the truth", {
  net <- model_network(150, 2, seed = 57)
  got <- lsm_select(net$A, k = 1:3, folds = 3, seed = 57, tol = 1e-5,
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

test_that("print shows the table and both choices", {
  out <- capture.output(print(choice))
  expect_match(out[1], "^Choice of k and the penalty by 3-fold cross-validation over 561 observed pairs of 34 nodes$")
  expect_true(any(grepl("k penalty heldout_loglik +se heldout_auc +se +loglik +df +bic$", out)))
  expect_match(out[length(out) - 1], paste0("^Best: +k = ", choice$k, ", penalty = 0 "))
  expect_match(out[length(out)], paste0("^1-SE: +k = ", choice$k_1se, ", penalty = 0 "))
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
