# Cross-validation, scores, alignment and the bootstrap of directed and
# two-mode fits.

# A directed network of 12 nodes and a two-mode one of 10 x 7 with nodes
# that test the folds, besides the fixture's NA entries: a receiver
# (column 2) tied from every node but row 3, which has no tie, and a sender
# (row 1) whose one tie is to column 2; column 2's one non-tie and row 1's
# one tie are then the only ones of their nodes.
toolkit_networks <- function() {
  lapply(list(directed = two_sided_network(12, 12, 2, seed = 11, missing = 6),
              two_mode = two_sided_network(10, 7, 2, seed = 12, missing = 5)), function(A) {
    A[, 2] <- 1
    A[1, ] <- 0
    A[1, 2] <- 1
    A[3, ] <- 0
    if (nrow(A) == ncol(A)) {
      diag(A) <- 0
      dimnames(A) <- list(letters[1:12], letters[1:12])
    } else {
      dimnames(A) <- list(paste0("r", 1:10), paste0("c", 1:7))
    }
    A
  })
}
networks <- toolkit_networks()
fits <- lapply(networks, function(A) suppressMessages(lsm_quiet(A, 2)))

test_that("the folds share out the observed entries, each node keeping a tie and a non-tie", {
  for (kind in names(networks)) for (folds in c(2, 3, 5)) for (seed in 1:10) {
    A <- networks[[kind]]
    network <- tessora:::as_network(A, kind)
    label <- paste(kind, folds, "folds, seed", seed)
    set.seed(seed)
    fold <- as.integer(tessora:::network_folds(network, folds))
    expect_identical(length(fold), length(A), label = label)
    dim(fold) <- dim(A)
    observed <- !is.na(A) & (kind == "two_mode" | row(A) != col(A))
    # Only observed entries are in a fold; every fold holds some.
    expect_true(all(observed[fold > 0]), label = label)
    expect_identical(tabulate(fold, folds) > 0, rep(TRUE, folds), label = label)
    # Every fold's training entries keep a tie and a non-tie of every row
    # and every column node that has one.
    for (f in seq_len(folds)) {
      train <- observed & fold != f
      for (value in 0:1) {
        has <- observed & A == value
        kept <- train & A == value
        expect_true(all(rowSums(kept) > 0 | rowSums(has) == 0), label = paste(label, f, value))
        expect_true(all(colSums(kept) > 0 | colSums(has) == 0), label = paste(label, f, value))
      }
    }
    # The lone tie of row 1 and the lone non-tie of column 2 are in no fold.
    lone <- cbind(c(1, which(observed[, 2] & A[, 2] == 0)), c(which(A[1, ] == 1), 2))
    expect_identical(fold[lone], c(0L, 0L), label = label)
  }
})

test_that("a fold's network hides its entries, and only those, as unobserved", {
  for (kind in names(networks)) {
    network <- tessora:::as_network(networks[[kind]], kind)
    hidden <- list(i = c(2L, 5L, 6L), j = c(1L, 2L, 2L))
    held <- tessora:::fold_network(network, hidden)
    expect_identical(held$kind, kind)
    expect_identical(held$A[cbind(hidden$i, hidden$j)], c(0, 0, 0), label = kind)
    # The mirrored entries are entries of their own.
    expect_identical(held$A[cbind(hidden$j, hidden$i)], network$A[cbind(hidden$j, hidden$i)],
                     label = kind)
    expect_identical(nrow(held$unobserved), nrow(network$unobserved) + 3L, label = kind)
    expect_true(all(tessora:::pair_key(cbind(hidden$i, hidden$j), 12) %in%
                      tessora:::pair_key(held$unobserved, 12)), label = kind)
    expect_identical(nrow(held$ties), nrow(network$ties) - as.integer(sum(network$A[cbind(hidden$i, hidden$j)])),
                     label = kind)
  }
})

test_that("lsm_select() scores the held-out entries of the fits of their kind", {
  for (kind in names(networks)) {
    A <- networks[[kind]]
    # The choice lies at the edge of so small a grid, which is warned of.
    choice <- suppressMessages(suppressWarnings(
      lsm_select(A, k = 0:1, penalty = 1, folds = 2, seed = 3, progress = FALSE)))
    expect_identical(choice$fit$network_kind, kind)
    expect_identical(choice$fit$sizes, dim(A))
    expect_identical(ncol(choice$fit$U), choice$k)
    expect_true(choice$k %in% 0:1)
    # The table's df and BIC of the fit on all observed entries are logLik()'s.
    all <- suppressMessages(lsm_quiet(A, 1, penalty = 1, nstart = 1))
    expect_equal(choice$table$df[2], attr(logLik(all), "df"), tolerance = 1e-6, label = kind)
    expect_equal(choice$table$bic[2], BIC(all), tolerance = 1e-6, label = kind)
    expect_identical(length(choice$pair_fold), length(A))
    # Fold 1's scores are those of lsm() on A with the fold's entries NA.
    fold <- which(as.integer(choice$pair_fold) == 1)
    hidden <- arrayInd(fold, dim(A))
    B <- A
    B[hidden] <- NA
    row <- choice$folds[choice$folds$fold == 1 & choice$folds$k == 1, ]
    fit <- suppressMessages(lsm_quiet(B, 1, penalty = 1, tol = 1e-5, nstart = 1,
                                      directed = if (kind == "directed") TRUE,
                                      two_mode = if (kind == "two_mode") TRUE))
    score <- lsm_score(fit, hidden, A[hidden])
    expect_identical(row$pairs, length(fold), label = kind)
    expect_identical(row$ties, as.integer(sum(A[hidden])), label = kind)
    expect_equal(row$heldout_loglik, score$loglik, tolerance = 1e-10, label = kind)
    expect_equal(row$heldout_auc, score$auc, tolerance = 1e-10, label = kind)
    # The unscored entries are the observed ones in no fold.
    zero <- which(as.integer(choice$pair_fold) == 0 & !is.na(A) &
                    (kind == "two_mode" | row(A) != col(A)))
    expect_setequal(choice$unscored$i + (choice$unscored$j - 1) * nrow(A), zero)
    # The refit's call makes the fit again.
    expect_equal(suppressMessages(eval(choice$fit$call))$objective, choice$fit$objective)
  }
  choice <- suppressMessages(suppressWarnings(
    lsm_select(networks$two_mode, k = 1, penalty = 1, folds = 2, seed = 1, progress = FALSE)))
  expect_output(print(choice), "over [0-9]+ observed entries of a 10 x 7 two-mode network")
  expect_error(lsm_select(networks$directed, k = 1, self = "non_tie"),
               "`self` must be \"unobserved\" for a directed network",
               class = "tessora_argument_error")
})

test_that("lsm_score() scores ordered pairs and row-column entries", {
  cases <- list(
    directed = list(pairs = rbind(c(1, 5), c(5, 1), c(2, 7), c(7, 2)), by_name = FALSE),
    directed_names = list(pairs = data.frame(c("a", "e"), c("e", "a")), by_name = TRUE),
    # Row node 1 and column node 1 are two nodes.
    two_mode = list(pairs = rbind(c(1, 1), c(10, 7), c(4, 2)), by_name = FALSE),
    two_mode_names = list(pairs = data.frame(c("r1", "r10"), c("c1", "c7")), by_name = TRUE))
  for (case in names(cases)) {
    fit <- fits[[sub("_names", "", case)]]
    pairs <- cases[[case]]$pairs
    at <- if (cases[[case]]$by_name) cbind(match(pairs[[1]], names(fit$alpha_out)),
                                           match(pairs[[2]], names(fit$alpha_in))) else pairs
    ties <- rep_len(c(1, 0), nrow(at))
    p <- fitted(fit)[at]
    score <- lsm_score(fit, pairs, ties)
    expect_equal(score$loglik, mean(ties * log(p) + (1 - ties) * log(1 - p)), label = case)
    expect_equal(score$auc, tessora:::auc(p, ties == 1), label = case)
  }
  # A directed pair and its reverse are scored apart.
  forth <- lsm_score(fits$directed, cbind(1, 5), 1)$loglik
  back <- lsm_score(fits$directed, cbind(5, 1), 1)$loglik
  expect_false(isTRUE(all.equal(forth, back)))

  refusals <- list(
    list(fit = fits$directed, pairs = cbind(3, 3), error = "pair two different nodes"),
    list(fit = fits$two_mode, pairs = cbind(1, 8), error = "column node numbers, whole numbers from 1 to 7"),
    list(fit = fits$two_mode, pairs = cbind(11, 1), error = "row node numbers, whole numbers from 1 to 10"),
    list(fit = fits$two_mode, pairs = data.frame("c1", "c1"), error = "names row nodes the fit does not have: \"c1\""),
    list(fit = fits$two_mode, pairs = cbind(1, 2, 3), error = "the row node and the column node of each pair"))
  for (case in refusals) {
    expect_error(lsm_score(case$fit, case$pairs, 1), case$error, class = "tessora_argument_error")
  }
})

# The positions of a two-sided fit turned by R, stacked.
turned <- function(fit, R) rbind(fit$U, fit$V) %*% R

test_that("lsm_align() turns U and V together, keeping every logit", {
  R <- matrix(c(cos(1), sin(1), sin(1), -cos(1)), 2)
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    n1 <- fit$sizes[1]
    target <- turned(fit, R)
    aligned <- lsm_align(fit, target)
    expect_equal(unname(rbind(aligned$U, aligned$V)), unname(target), label = kind)
    expect_equal(link(aligned), link(fit), label = kind)
    expect_identical(aligned[c("alpha_out", "alpha_in")], fit[c("alpha_out", "alpha_in")])
    expect_identical(dimnames(aligned$U), dimnames(fit$U))
    # Near positions: no closer than the target's own rotation, closer than before.
    set.seed(4)
    noisy <- target + matrix(rnorm(length(target), sd = 0.2), nrow(target))
    near <- lsm_align(fit, noisy)
    expect_lt(sum((rbind(near$U, near$V) - noisy)^2), sum((rbind(fit$U, fit$V) - noisy)^2))
    expect_equal(link(near), link(fit), label = kind)
    # Another fit of the same nodes, its rows in another order, is matched by name.
    other <- fit
    other$U <- (fit$U %*% R)[rev(seq_len(n1)), ]
    other$V <- (fit$V %*% R)[rev(seq_len(fit$sizes[2])), ]
    expect_equal(lsm_align(fit, other)$U, fit$U %*% R, label = kind)
    # A target of fewer dimensions is padded; the fit keeps its own k.
    one <- lsm_align(fit, target[, 1, drop = FALSE])
    expect_identical(one$k, 2L)
    flat <- lsm_align(suppressMessages(lsm_quiet(networks[[kind]], 1)), fit)
    expect_identical(c(ncol(flat$U), flat$k), c(2L, 1L))
  }

  undirected <- lsm_quiet(karate, 2)
  other_size <- suppressMessages(lsm_quiet(networks$directed[-1, -1], 2))
  refusals <- list(
    list(fit = fits$directed, target = undirected, error = "`fit` is of a directed network of 12 nodes, `target` of an undirected network of 34 nodes"),
    list(fit = undirected, target = fits$directed, error = "`fit` is of an undirected network of 34 nodes, `target` of a directed network"),
    list(fit = fits$directed, target = fits$two_mode, error = "`target` of a 10 x 7 two-mode network"),
    list(fit = fits$directed, target = other_size, error = "`target` of a directed network of 11 nodes"),
    list(fit = fits$two_mode, target = fits$two_mode$U, error = "numeric matrix with 17 rows, the positions of its 10 row nodes and then of its 7 column nodes"))
  for (case in refusals) {
    expect_error(lsm_align(case$fit, case$target), case$error, fixed = TRUE,
                 class = "tessora_argument_error")
  }
})

test_that("the draws are the fit's entries, rows as senders, with unobserved ones and the diagonal kept empty", {
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    # A sender (row node) that ties to every node, and a receiver that no
    # other node ties to.
    fit$alpha_out[1] <- 50
    fit$alpha_in[3] <- -50
    network <- with_seed(7, draw_entries(fit))
    expect_identical(network$kind, kind)
    expect_identical(network$unobserved, fit$unobserved)
    A <- network$A
    expect_true(all(A[fit$unobserved] == 0))
    if (kind == "directed") expect_identical(diag(A), numeric(12))
    open <- rep(TRUE, ncol(A))
    open[fit$unobserved[fit$unobserved[, 1] == 1, 2]] <- FALSE
    if (kind == "directed") open[1] <- FALSE
    expect_identical((A[1, ] == 1)[-3], open[-3], label = kind)
    expect_identical(sum(A[-1, 3]), 0, label = kind)
    expect_identical(unname(network$ties), unname(which(A == 1, arr.ind = TRUE)))
  }
})

test_that("lsm_boot() refits draws of the fit's kind and gives intervals of its parameters", {
  for (kind in names(fits)) {
    fit <- fits[[kind]]
    sizes <- fit$sizes
    boot <- lsm_boot(fit, nsim = 3, seed = 2, progress = FALSE)
    expect_identical(dim(boot$alpha_out), c(sizes[1], 3L))
    expect_identical(dim(boot$alpha_in), c(sizes[2], 3L))
    expect_identical(dim(boot$U), c(sizes[1], 2L, 3L))
    expect_identical(dim(boot$V), c(sizes[2], 2L, 3L))
    expect_identical(dim(boot$V_cov), c(sizes[2], 2L, 2L))
    expect_identical(rownames(boot$alpha_in), names(fit$alpha_in))
    expect_null(boot$Z)
    # The second draw refitted as a network of its kind from the fit and aligned.
    refit <- suppressWarnings(lsm_fit(with_seed(boot$draw_seeds[2], draw_entries(fit)), 2,
                                      fit$penalty, unname(rbind(fit$U, fit$V)),
                                      unname(c(fit$alpha_out, fit$alpha_in)), fit$settings))
    expect_identical(refit$network_kind, kind)
    aligned <- lsm_align(refit, fit)
    expect_equal(unname(boot$alpha_in[, 2]), unname(aligned$alpha_in), tolerance = 1e-12)
    expect_equal(unname(boot$U[, , 2]), unname(aligned$U), tolerance = 1e-12)
    expect_equal(unname(boot$V[, , 2]), unname(aligned$V), tolerance = 1e-12)
    # The intervals hold the estimates and come from the draws.
    for (side in c("alpha_out", "alpha_in")) {
      interval <- confint(boot, side, type = "percentile", level = 0.5)
      expect_equal(interval[, 1], apply(boot[[side]], 1, quantile, 0.25, names = FALSE))
      normal <- confint(boot, side)
      expect_true(all(normal[, 1] <= fit[[side]] & fit[[side]] <= normal[, 2]))
    }
    both <- confint(boot)
    expect_identical(rownames(both), fit$labels)
    pairs <- rbind(c(2, 1), c(1, 2), c(4, 6))
    probabilities <- confint(boot, pairs)
    p <- fitted(fit)[pairs]
    expect_true(all(probabilities[, 1] <= p & p <= probabilities[, 2]))
    theta <- sapply(1:3, function(b) {
      boot$alpha_out[4, b] + boot$alpha_in[6, b] + sum(boot$U[4, , b] * boot$V[6, , b])
    })
    expect_equal(unname(probabilities[3, ]),
                 plogis(qlogis(p[3]) + c(-1, 1) * qnorm(0.95) * sd(theta)))
    expect_identical(rownames(probabilities)[1],
                     if (kind == "directed") "b->a" else "r2~c1")
    nodes <- summary(boot)$nodes
    expect_identical(rownames(nodes), fit$labels)
    expect_equal(nodes$alpha, unname(c(fit$alpha_out, fit$alpha_in)))
    expect_output(print(boot), if (kind == "directed") "receivers \\(V\\): median" else
      "column nodes \\(alpha_in\\)")
    expect_output(print(summary(boot)), "least certain nodes")
    # plot() rings every sender's and every receiver's position.
    grDevices::pdf(NULL)
    ops <- recorded(plot(boot, level = 0.5))
    grDevices::dev.off()
    expect_identical(length(calls_of(ops, "C_polygon")), sum(sizes), label = kind)
  }
})
