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
  pairs <- tessora:::observed_pairs(suppressWarnings(tessora:::as_adjacency(A)))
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
  expect_named(choice, c("table", "k", "penalty", "fit", "folds", "pairs", "seed", "call"))
  expect_named(choice$table, c("k", "penalty", "heldout_loglik", "heldout_auc", "loglik", "df", "bic"))
  expect_identical(choice$table$k, 0:2)
  expect_identical(choice$k, choice$table$k[which.max(choice$table$heldout_loglik)])
  expect_equal(choice$table$heldout_loglik,
               as.vector(tapply(choice$folds$heldout_loglik, choice$folds$k, mean)))
  expect_equal(choice$table$heldout_auc,
               as.vector(tapply(choice$folds$heldout_auc, choice$folds$k, mean)))

  full <- lapply(0:2, function(k) refit(karate, k = k, penalty = 0, niter = 300, tol = 0))
  expect_equal(choice$table$bic, vapply(full, BIC, 0))
  expect_equal(choice$table$loglik, vapply(full, function(f) as.numeric(logLik(f)), 0))
  best <- full[[choice$k + 1]]
  expect_identical(choice$fit$alpha, best$alpha)
  expect_identical(choice$fit$Z, best$Z)
  # The fit's call makes the fit again.
  expect_identical(choice$fit$call, call("lsm", A = quote(karate), k = choice$k, penalty = 0,
                                        niter = 300, tol = 0,
                                        control = quote(lsm_control(method = "plain"))))
  again <- suppressWarnings(eval(choice$fit$call), classes = "tessora_fit_warning")
  expect_identical(again$alpha, best$alpha)
})

test_that("every observed pair is in one fold and a fold's scores are its hidden pairs'", {
  pairs <- choice$pairs
  expect_identical(colnames(pairs), c("i", "j", "fold"))
  expect_identical(nrow(pairs), 561L)
  expect_true(all(pairs[, "i"] < pairs[, "j"]))
  expect_false(anyDuplicated(pairs[, c("i", "j")]) > 0)
  expect_identical(sum(karate[pairs[, c("i", "j")]]), 78)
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
  got <- lsm_select(A, k = 1, folds = 2, seed = 55, niter = 50, tol = 0)
  unobserved <- rbind(c(1, 2), c(5, 11), c(30, 34))
  expect_identical(nrow(got$pairs), 558L)
  expect_false(any(paste(got$pairs[, "i"], got$pairs[, "j"]) %in%
                     paste(unobserved[, 1], unobserved[, 2])))
  expect_equal(unname(got$fit$unobserved[order(got$fit$unobserved[, 1]), ]), unobserved,
               ignore_attr = TRUE)
})

test_that("the folds are drawn from the seed as simulate draws, whatever the cores", {
  set.seed(1)
  before <- .Random.seed
  a <- lsm_select(karate, k = 1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(.Random.seed, before)
  expect_identical(a$seed[1], 7)
  b <- lsm_select(karate, k = 1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(b$pairs, a$pairs)
  expect_identical(b$folds, a$folds)
  expect_false(identical(lsm_select(karate, k = 0, folds = 2, seed = 8)$pairs, a$pairs))

  set.seed(3)
  state <- .Random.seed
  c1 <- lsm_select(karate, k = 0, folds = 2)
  expect_identical(c1$seed, state)
  set.seed(3)
  expect_identical(lsm_select(karate, k = 0, folds = 2)$pairs, c1$pairs)

  skip_on_os("windows")
  parallel <- lsm_select(karate, k = 0:1, folds = 2, seed = 7, cores = 2, niter = 50, tol = 0)
  serial <- lsm_select(karate, k = 0:1, folds = 2, seed = 7, niter = 50, tol = 0)
  expect_identical(parallel[c("table", "k", "folds", "pairs")],
                   serial[c("table", "k", "folds", "pairs")])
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
  pairs <- got$pairs
  truth <- vapply(1:3, function(f) {
    mine <- pairs[pairs[, "fold"] == f, c("i", "j")]
    tessora:::auc(theta[mine], net$A[mine] > 0)
  }, 0)
  chosen <- got$table$k == 2 & got$table$penalty == got$penalty
  expect_gt(got$table$heldout_auc[chosen], 0.95 * mean(truth))
})

test_that("print and plot show the table and the folds", {
  out <- capture.output(print(choice))
  expect_match(out[1], "^Choice of k and the penalty by 3-fold cross-validation over 561 observed pairs of 34 nodes$")
  expect_true(any(grepl("k penalty heldout_loglik heldout_auc", out)))
  expect_match(out[length(out)], paste0("^Chosen: k = ", choice$k, ", penalty = 0 "))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(choice))
  # The defaults give way to the user's arguments.
  expect_silent(plot(choice, ylab = "held out", xlab = "k", col = "red"))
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
