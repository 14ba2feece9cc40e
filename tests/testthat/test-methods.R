fit <- lsm_quiet(karate, k = 2, niter = 200, tol = 0, alpha_penalty = 0, control = lsm_control(method = "plain"))

test_that("fitted and predict follow the model", {
  theta <- outer(fit$alpha, fit$alpha, "+") + tcrossprod(fit$Z)
  expect_equal(predict(fit, type = "link"), theta)
  expect_equal(predict(fit), theta)
  expect_equal(predict(fit, type = "response"), 1 / (1 + exp(-theta)))
  expect_equal(fitted(fit), 1 / (1 + exp(-theta)))
  expect_identical(dimnames(fitted(fit)), dimnames(karate))
  expect_error(predict(fit, type = "probability"), "`type` must be one of \"link\", \"response\"",
               class = "tessora_argument_error")
})

test_that("predict gives one value per row of newdata, by node number or name", {
  theta <- predict(fit)
  P <- fitted(fit)
  ends <- cbind(c(1, 34, 5, 3, 3), c(2, 1, 6, 34, 10))
  names <- matrix(rownames(karate)[ends], ncol = 2)
  forms <- list(
    matrix = ends, integer = ends + 0L,
    data_frame = data.frame(i = ends[, 1], j = ends[, 2]),
    names = names, factors = data.frame(a = factor(names[, 1]), b = factor(names[, 2])),
    mixed = data.frame(i = names[, 1], j = ends[, 2], stringsAsFactors = FALSE)
  )
  for (form in names(forms)) {
    expect_identical(predict(fit, forms[[form]]), as.vector(unname(theta[ends])), label = form)
    expect_equal(predict(fit, forms[[form]], type = "response"), as.vector(unname(P[ends])),
                 label = form)
  }
  expect_identical(predict(fit, newdata = data.frame(i = 1, j = 2)), unname(theta[1, 2]))
  expect_identical(predict(fit, newdata = ends[0, ]), numeric(0))
  # Without positions the logit is the degrees' alone.
  none <- lsm_quiet(karate, k = 0, niter = 10)
  expect_equal(predict(none, ends), as.vector(unname(predict(none)[ends])))
  # A fit without node names takes numbers only.
  unnamed <- lsm_quiet(unname(karate), k = 2, niter = 10)
  expect_identical(predict(unnamed, ends), as.vector(predict(unnamed)[ends]))
  expect_error(predict(unnamed, names), "`newdata` names nodes, but the fit's nodes have no names",
               class = "tessora_argument_error")
})

test_that("numbers in newdata are positions or names as the node names and `by` allow", {
  # Ids 10 to 80: by name 20 is the second node, by position the node "200"
  # would be, were there one; 5 names no node, but the node at position 5 is "50".
  edges <- data.frame(from = c(10, 20, 30, 40, 50, 60, 70, 80, 10, 30),
                      to = c(20, 30, 40, 50, 60, 70, 80, 10, 50, 70))
  numbered <- lsm_quiet(edges, k = 1, niter = 20)
  lettered <- lsm_quiet(data.frame(from = letters[c(1:8, 1, 3)], to = letters[c(2:8, 1, 5, 7)]),
                        k = 1, niter = 20)
  unnamed <- lsm_quiet(unname(tessora:::as_adjacency(edges)$A), k = 1, niter = 20)
  halves <- lsm_quiet(data.frame(from = c(0.5, 1.5, 2.5, 0.5), to = c(1.5, 2.5, 3.5, 3.5)), k = 0,
                      niter = 20)
  expect_identical(names(numbered$alpha), as.character(seq(10, 80, by = 10)))
  # Ids 5 to 12, of which 5 to 8 are positions too.
  A <- tessora:::as_adjacency(edges)$A
  dimnames(A) <- rep(list(as.character(5:12)), 2)
  shifted <- lsm_quiet(A, k = 1, niter = 20)
  either <- "`newdata` holds numbers, which could be positions or names: the fit's node names read as numbers but are not 1 to 8 in order, and "
  # The fit, newdata, `by` and the nodes it means by position, or the error.
  cases <- list(
    list(fit = numbered, newdata = cbind(10, 20), error = paste0(either, "row 1 (10, 20) is no pair of positions, or the pair of the nodes named \"10\" and \"20\", at positions 1 and 2; say which: `by = \"position\"` reads numbers as positions, and `by = \"name\"` as names, as does giving the names as strings (as.character())")),
    list(fit = numbered, newdata = cbind(1, 2), error = paste0(either, "row 1 (1, 2) is the pair of the nodes at positions 1 and 2, named \"10\" and \"20\", or no pair of names;")),
    # The row shown is one that both readings make into two different
    # pairs, else one that one reading makes into a pair.
    list(fit = shifted, newdata = cbind(c(2, 6), c(12, 7)), error = paste0(either, "row 2 (6, 7) is the pair of the nodes at positions 6 and 7, named \"10\" and \"11\", or of the nodes named \"6\" and \"7\", at positions 2 and 3;")),
    list(fit = numbered, newdata = cbind(c(10, 2), c(3, 1)), error = paste0(either, "row 2 (2, 1) is the pair of the nodes at positions 2 and 1, named \"20\" and \"10\", or no pair of names;")),
    list(fit = numbered, newdata = data.frame(i = "10", j = 3), error = paste0(either, "row 1's second node, 3, is the node at position 3, named \"30\", or no node's name;")),
    list(fit = numbered, newdata = cbind(c(10, 20, 1), c(90, 30, 95)), error = "`newdata` holds 90 and 95 (rows 1 and 3), which no node of the fit has as its position (1 to 8) or as its name"),
    list(fit = numbered, newdata = cbind(10, 20), by = "name", at = cbind(1, 2)),
    list(fit = numbered, newdata = cbind(c(80, 30), c(10, 70)), by = "name", at = cbind(c(8, 3), c(1, 7))),
    list(fit = numbered, newdata = data.frame(i = c(80L, 30L), j = c("10", "70")), by = "name", at = cbind(c(8, 3), c(1, 7))),
    # Strings are names whatever `by` says of numbers.
    list(fit = numbered, newdata = data.frame(i = c("80", "30"), j = c(1, 7)), by = "position", at = cbind(c(8, 3), c(1, 7))),
    list(fit = numbered, newdata = cbind(1, 2), by = "position", at = cbind(1, 2)),
    list(fit = numbered, newdata = cbind(1, 2), by = "name",
         error = "`newdata` holds 1 and 2 (row 1), which no node of the fit is named: numbers in `newdata` are read as names (`by = \"name\"`); `by = \"position\"` reads them as positions: the nodes at positions 1 and 2 are named \"10\" and \"20\""),
    list(fit = numbered, newdata = cbind(c(10, 20), c(5, 30)), by = "name",
         error = "holds 5 (row 1), which no node of the fit is named: numbers in `newdata` are read as names (`by = \"name\"`); `by = \"position\"` reads it as position: the node at position 5 is named \"50\""),
    list(fit = numbered, newdata = cbind(10, 90), by = "name", error = "holds 90 (row 1), which no node of the fit is named: numbers in `newdata` are read as names (`by = \"name\"`)"),
    list(fit = numbered, newdata = cbind(10, 9), by = "position", error = "`newdata` must hold node numbers, whole numbers from 1 to 8, or node names, not 10 and 9 (row 1)"),
    list(fit = numbered, newdata = cbind(c(10, 20), c(20, 20)), by = "name", error = "row 2 pairs node \"20\" with itself"),
    list(fit = numbered, newdata = cbind(10, 20), by = "names", error = "`by` must be NULL, \"position\" or \"name\", not \"names\""),
    # Names that read as no number leave numbers no reading but positions.
    list(fit = lettered, newdata = cbind("a", "h"), at = cbind(1, 8)),
    list(fit = lettered, newdata = cbind(c(1, 8), c(2, 3)), at = cbind(c(1, 8), c(2, 3))),
    list(fit = lettered, newdata = data.frame(i = "a", j = 8), at = cbind(1, 8)),
    list(fit = lettered, newdata = 1:4, error = "the nodes of each pair (numbers from 1 to 8, or names), not"),
    list(fit = lettered, newdata = cbind(1, 9), error = "`newdata` must hold node numbers, whole numbers from 1 to 8, or node names, not 9 (row 1)"),
    list(fit = lettered, newdata = data.frame(i = "a", j = 9), error = "`newdata` must hold node numbers, whole numbers from 1 to 8, or node names, not 9 (row 1)"),
    list(fit = lettered, newdata = cbind(1, 2), by = "name", error = "holds 1 and 2 (row 1), which no node of the fit is named"),
    list(fit = unnamed, newdata = cbind(c(1, 8), c(2, 3)), at = cbind(c(1, 8), c(2, 3))),
    list(fit = unnamed, newdata = cbind(10, 20), error = "must hold node numbers, whole numbers from 1 to 8, not 10 and 20 (row 1)"),
    list(fit = unnamed, newdata = cbind(1, 2), by = "name", error = "`by = \"name\"` reads the numbers in `newdata` as node names, but the fit's nodes have no names; give them by number, from 1 to 8, without `by`"),
    list(fit = halves, newdata = cbind(c(0.5, 3.5), c(2.5, 1.5)), error = "row 1 (0.5, 2.5) is no pair of positions, or the pair of the nodes named \"0.5\" and \"2.5\", at positions 1 and 3;"),
    list(fit = halves, newdata = cbind(c(0.5, 3.5), c(2.5, 1.5)), by = "name", at = cbind(c(1, 4), c(3, 2))),
    list(fit = halves, newdata = cbind(1, 2), by = "name", error = "holds 1 and 2 (row 1), which no node")
  )
  for (case in cases) {
    label <- paste(deparse(case$newdata), case$by, collapse = "")
    if (is.null(case$at)) {
      expect_error(predict(case$fit, case$newdata, by = case$by), case$error, fixed = TRUE,
                   class = "tessora_argument_error", label = label)
    } else {
      expect_identical(predict(case$fit, case$newdata, by = case$by),
                       unname(predict(case$fit)[case$at]), label = label)
    }
  }
  # Node names that read as one number are told apart only by name.
  A <- 1 - diag(4)
  dimnames(A) <- rep(list(c("1", "01", "a", "b")), 2)
  twice <- lsm_quiet(A, k = 0, niter = 5)
  expect_error(predict(twice, data.frame(i = 1, j = "b")), "could be positions or names",
               class = "tessora_argument_error")
  expect_error(predict(twice, data.frame(i = 1, j = "b"), by = "name"), "holds 1, which more than one node's name reads as (\"1\" and \"01\"); give the name itself", fixed = TRUE, class = "tessora_argument_error")
  expect_identical(predict(twice, cbind("01", "b")), unname(predict(twice)[2, 4]))
})

test_that("predict and fitted refuse newdata they cannot use and arguments they do not take", {
  unnamed <- lsm_quiet(unname(karate), k = 2, niter = 10)
  # The fit, newdata and the error; karate's nodes are named "1" to "34".
  cases <- list(
    list(fit = fit, newdata = 1:4, error = "`newdata` must be a data frame or matrix of two columns, the nodes of each pair (names), not an integer vector of length 4"),
    list(fit = unnamed, newdata = 1:4, error = "the nodes of each pair (numbers from 1 to 34), not an integer vector"),
    list(fit = fit, newdata = cbind(1, 2, 3), error = "not a double matrix of 3 columns"),
    list(fit = fit, newdata = data.frame(1), error = "not an object of class \"data.frame\" of 1 columns"),
    list(fit = fit, newdata = list(1, 2), error = "not an object of class"),
    list(fit = fit, newdata = cbind(c(1, 2), c(35, 36)), error = "`newdata` holds 35 and 36 (rows 1 and 2), which no node of the fit is named: numbers in `newdata` are read as names, as the nodes' names are the numbers 1 to 34 in order"),
    list(fit = fit, newdata = cbind(0, 1), error = "holds 0 (row 1)"),
    list(fit = fit, newdata = cbind(1.5, 2), error = "holds 1.5 (row 1)"),
    list(fit = fit, newdata = cbind(1, Inf), error = "holds Inf (row 1)"),
    list(fit = unnamed, newdata = cbind(c(1, 2, 3), c(35, 0, 4)), error = "`newdata` must hold node numbers, whole numbers from 1 to 34, not 35 and 0 (rows 1 and 2)"),
    list(fit = unnamed, newdata = cbind(1.5, 2), error = "not 1.5 (row 1)"),
    list(fit = unnamed, newdata = cbind(1, Inf), error = "not Inf (row 1)"),
    list(fit = fit, newdata = cbind(c(1, NA), 2), error = "`newdata` must not hold NA"),
    list(fit = fit, newdata = data.frame(i = c("1", NA), j = "2"), error = "`newdata` must not hold NA"),
    list(fit = fit, newdata = data.frame(i = TRUE, j = 2), error = "`newdata` must hold node names, not a logical vector of length 1"),
    list(fit = unnamed, newdata = data.frame(i = TRUE, j = 2), error = "`newdata` must hold node numbers, not a logical vector"),
    list(fit = fit, newdata = cbind(c("1", "x", "y", "z", "w"), "2"), error = "`newdata` names nodes the fit does not have: \"x\", \"y\", \"z\" and 1 more (rows 2, 3, 4 and 5)"),
    list(fit = unnamed, newdata = cbind("1", "2"), error = "`newdata` names nodes, but the fit's nodes have no names; give them by number, from 1 to 34"),
    # Self-pairs, which the model does not have, by the rows that hold them.
    list(fit = fit, newdata = cbind(3, 3), error = "`newdata` must pair two different nodes, but row 1 pairs node \"3\" with itself; the model has no self-ties"),
    list(fit = fit, newdata = data.frame(i = c("1", "5", "7"), j = c("2", "5", "7")), error = "but rows 2 and 3 pair a node with itself, as row 2 does node \"5\";"),
    list(fit = unnamed, newdata = cbind(c(1:7, 9), c(1:7, 8)), error = "but rows 1, 2, 3, 4, 5 and 2 more pair a node with itself, as row 1 does node 1;")
  )
  for (case in cases) {
    expect_error(predict(case$fit, case$newdata), case$error, fixed = TRUE,
                 class = "tessora_argument_error", label = deparse(case$newdata))
  }
  expect_error(predict(fit, tpye = "response"), "unused argument: `tpye`; `...` takes nothing here",
               fixed = TRUE, class = "tessora_argument_error")
  expect_error(predict(fit, NULL, "link", 3), "unused argument: 3;", class = "tessora_argument_error")
  expect_error(fitted(fit, type = "link", 2), "unused arguments: `type`, 2;",
               class = "tessora_argument_error")
})

test_that("simulate draws symmetric 0/1 networks from the fitted probabilities", {
  networks <- simulate(fit, nsim = 200, seed = 41)
  expect_type(networks, "list")
  expect_length(networks, 200)
  for (A in networks[1:5]) {
    expect_identical(dim(A), c(34L, 34L))
    expect_true(isSymmetric(A))
    expect_true(all(A %in% c(0, 1)))
    expect_true(all(diag(A) == 0))
  }
  # The mean of the draws approaches the probabilities.
  P <- fitted(fit)
  mean_draw <- Reduce(`+`, networks) / 200
  off <- row(P) != col(P)
  expect_lt(max(abs(mean_draw - P)[off]), 0.15)
  expect_lt(abs(mean(mean_draw[off]) - mean(P[off])), 0.01)
})

test_that("simulate handles seed as stats::simulate does", {
  expect_seeded_simulate(fit)
  set.seed(3)
  b <- simulate(fit)
  set.seed(3)
  expect_identical(simulate(fit), b)
  expect_length(simulate(fit, nsim = 0), 0)
  expect_error(simulate(fit, nsim = -1), "`nsim` must be a whole number")
})

test_that("logLik, nobs and coef report the fit", {
  ll <- logLik(fit)
  expect_s3_class(ll, "logLik")
  expect_identical(as.numeric(ll), fit$loglik)
  expect_equal(as.numeric(ll), direct_objective(karate, unname(fit$Z), unname(fit$alpha)),
               tolerance = 1e-10)
  # The penalty holds the positions back: fewer than the 99 free parameters.
  expect_identical(attr(ll, "df"), tessora:::effective_df(fit))
  expect_gt(attr(ll, "df"), 34)
  expect_lt(attr(ll, "df"), 34 + 34 * 2 - 2 - 1)
  expect_identical(attr(ll, "nobs"), 34 * 33 / 2)
  expect_identical(nobs(fit), 34 * 33 / 2)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * attr(ll, "df"))
  expect_equal(BIC(fit), -2 * as.numeric(ll) + log(561) * attr(ll, "df"))
  expect_identical(coef(fit), list(alpha = fit$alpha, Z = fit$Z))
})

test_that("the log-likelihood is never positive where the fit makes every pair nearly certain", {
  complete <- 1 - diag(6)
  near <- complete
  near[1, 2] <- near[2, 1] <- 0
  hidden <- complete
  hidden[1, 2] <- hidden[2, 1] <- NA
  # Each runs its estimates off until every observed pair is fitted within
  # about 1e-9 of its tie, where the routine's value less the hidden
  # entries' terms and the shift came out above 0.
  cases <- list(
    list(label = "path of three", A = data.frame(a = c("x", "y"), b = c("y", "z")), k = 1),
    list(label = "complete", A = complete, k = 1),
    list(label = "complete but a pair", A = near, k = 1),
    list(label = "complete, a pair unobserved", A = hidden, k = 1),
    list(label = "complete, degrees alone", A = complete, k = 0)
  )
  for (case in cases) {
    fit <- lsm_quiet(case$A, k = case$k)
    ll <- as.numeric(logLik(fit))
    expect_lte(ll, 0, label = case$label)
    expect_identical(fit$loglik, ll)
    # The log-likelihood by R's own log-logistic, pair by pair.
    A <- tessora:::as_adjacency(case$A)$A
    theta <- predict(fit)
    pairs <- which(upper.tri(A) & !is.na(if (is.data.frame(case$A)) A else case$A),
                   arr.ind = TRUE)
    tie <- A[pairs] == 1
    want <- sum(plogis(ifelse(tie, 1, -1) * theta[pairs], log.p = TRUE))
    expect_equal(ll, want, tolerance = 1e-6, label = case$label)
    printed <- paste(capture.output(print(fit), print(summary(fit))), collapse = "\n")
    shown <- regmatches(printed, gregexpr("(log-likelihood|Objective:) +[-+0-9.e]+", printed))[[1]]
    expect_gte(length(shown), 3)
    expect_true(all(as.numeric(sub(".* ", "", shown)) <= 0), label = paste(shown, collapse = "; "))
  }
})

test_that("the log-likelihood is summed block by block over the observed pairs alone", {
  net <- model_network(23, 2, seed = 7)
  A <- net$A
  A[3, 4] <- A[4, 3] <- 0.5
  unobserved <- rbind(c(1, 2), c(5, 9), c(8, 9), c(2, 23), c(22, 23))
  A[unobserved] <- A[unobserved[, 2:1]] <- NA
  Z <- net$Z
  alpha <- net$alpha
  for (self in c("unobserved", "non_tie")) {
    problem <- tessora:::lsm_problem(suppressWarnings(tessora:::as_adjacency(A)),
                                     tessora:::objective_terms(self, 0.7))
    tessora:::shift_matrix(problem)
    tessora:::set_hidden(problem, Z, alpha)
    want <- direct_objective(replace(A, is.na(A), 0), Z, alpha, unobserved = unobserved)
    # Widths whose blocks end at, before and after the unobserved pairs' columns.
    for (width in c(1L, 4L, 9L, 23L, 100L)) {
      expect_equal(tessora:::observed_loglik(problem, Z, alpha, width), want, tolerance = 1e-12,
                   label = paste(self, width))
    }
  }
})

test_that("the effective degrees of freedom are the trace of the penalised fit's hat matrix", {
  # On a network of 8 nodes, against finite differences of the objective in
  # free degrees and centred positions: the log-likelihood of the fitted
  # probabilities as data, whose Hessian at the fit is minus the Fisher
  # information, and the terms.
  set.seed(3)
  n <- 8
  A <- matrix(0, n, n)
  A[upper.tri(A)] <- runif(28) < 0.45
  A <- A + t(A)
  A[1, 5] <- A[5, 1] <- NA
  observed <- upper.tri(A) & !is.na(A)
  centred <- qr.Q(qr(cbind(1, diag(n))))[, -1]
  hessian <- function(f, x, h = 1e-4) {
    H <- matrix(0, length(x), length(x))
    for (a in seq_along(x)) for (b in seq_along(x)) {
      at <- function(da, db) {
        y <- x
        y[a] <- y[a] + da
        y[b] <- y[b] + db
        f(y)
      }
      H[a, b] <- (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h^2)
    }
    (H + t(H)) / 2
  }
  for (prior in c(0, 2)) {
    fit <- lsm_quiet(A, k = 2, penalty = 0.5, alpha_penalty = prior, nstart = 1)
    P <- fitted(fit)
    unpack <- function(x) list(alpha = x[1:n], Z = centred %*% matrix(x[-(1:n)], n - 1, 2))
    loglik <- function(x) {
      p <- unpack(x)
      theta <- outer(p$alpha, p$alpha, "+") + tcrossprod(p$Z)
      sum((P * theta - log1p(exp(theta)))[observed])
    }
    terms <- function(x) {
      p <- unpack(x)
      -0.5 / 2 * sum(p$Z^2) - prior / 2 * sum((p$alpha - mean(p$alpha))^2)
    }
    x <- c(unname(fit$alpha), crossprod(centred, unname(fit$Z)))
    information <- -hessian(loglik, x)
    total <- information - hessian(terms, x)
    expect_equal(tessora:::effective_df(fit), sum(diag(solve(total, information))),
                 tolerance = 1e-6, label = paste("prior", prior))
    # With the terms' weights near 0 at the same point, every free direction
    # (rotations of Z excluded) counts one: the nominal 8 + 16 - 2 - 1.
    tiny <- fit
    tiny$penalty <- tiny$alpha_penalty <- 1e-9
    expect_equal(tessora:::effective_df(tiny), 21, tolerance = 1e-6)
    # And so does the trace node by node, which leaves out the rotations too.
    expect_equal(tessora:::effective_df(tiny, 0), 21, tolerance = 1e-6)
  }

  # Without penalty, prior or self-pair term: the nominal count.
  nominal <- function(n, k) n + n * k - k - k * (k - 1) / 2
  net <- model_network(60, 2, seed = 4)
  for (k in 0:3) {
    plain <- lsm_quiet(net$A, k = k, penalty = 0, alpha_penalty = 0, nstart = 1)
    expect_identical(attr(logLik(plain), "df"), nominal(60, k))
  }
  # Above the size of the exact trace, the trace node by node, said once
  # and when printed.
  old <- options(tessora.df_size = 100)
  on.exit(options(old))
  big <- lsm_quiet(net$A, k = 1, nstart = 1)
  expect_message(ll <- logLik(big), "of 120 parameters are approximated node by node",
                 class = "tessora_fit_message")
  expect_identical(attr(ll, "df_method"), "approximate")
  expect_equal(attr(ll, "df"), tessora:::effective_df(big, Inf), tolerance = 0.01)
  expect_no_message(expect_equal(BIC(big), -2 * as.numeric(ll) + log(nobs(big)) * attr(ll, "df")))
  expect_output(print(ll), "'log Lik.' .*\\(df approximated node by node")
  options(tessora.df_size = 120)
  expect_identical(attr(logLik(big), "df_method"), "exact")
  options(tessora.df_size = "a")
  expect_error(logLik(big), "the option `tessora.df_size` must be a number from 0, not \"a\"",
               class = "tessora_argument_error")
})

test_that("the trace node by node is near the exact trace", {
  # Networks of 80 nodes, about 10 and 40 percent of the pairs tied, at the
  # default terms, a heavy penalty and with self-pairs as non-ties.
  cases <- expand.grid(mean_alpha = c(-1.5, -0.5), penalty = c(0.3, 3),
                       self = c("unobserved", "non_tie"), stringsAsFactors = FALSE)
  for (r in seq_len(nrow(cases))) {
    case <- cases[r, ]
    net <- model_network(80, 2, seed = r, mean_alpha = case$mean_alpha)
    fit <- suppressMessages(lsm_quiet(net$A, k = 2, penalty = case$penalty, self = case$self,
                                      nstart = 1))
    exact <- tessora:::effective_df(fit, Inf)
    expect_lt(abs(tessora:::effective_df(fit, 0) - exact), 1, label = paste(case, collapse = " "))
  }
})

test_that("logLik() finds the degrees of freedom once and keeps them in the fit", {
  kept <- lsm_quiet(karate, k = 2, nstart = 1)
  expect_null(kept$cache$df_exact)
  ll <- logLik(kept)
  expect_identical(kept$cache$df_exact$found$df, attr(ll, "df"))
  # What logLik() and AIC() give again is what the fit keeps.
  kept$cache$df_exact$found$df <- 12.5
  expect_identical(attr(logLik(kept), "df"), 12.5)
  expect_identical(AIC(kept), -2 * as.numeric(ll) + 2 * 12.5)
  # A copy whose penalty or estimates changed finds its own.
  changed <- kept
  changed$penalty <- 3
  expect_lt(attr(logLik(changed), "df"), attr(ll, "df"))
  expect_identical(attr(logLik(kept), "df"), attr(ll, "df"))
  # Estimates that are not finite have none, which is said once.
  broken <- kept
  broken$Z[1, 1] <- NaN
  expect_warning(none <- logLik(broken), "not all finite", class = "tessora_fit_warning")
  expect_identical(attr(none, "df"), NA_real_)
  expect_identical(attr(none, "df_method"), NA_character_)
  expect_no_warning(expect_identical(AIC(broken), NA_real_))
})

test_that("AIC() of fits above the exact trace's size is finite", {
  net <- model_network(1001, 2, seed = 11, mean_alpha = -2)
  fit <- lsm_quiet(net$A, k = 2, niter = 30, nstart = 1)
  fit0 <- lsm_quiet(net$A, k = 0, niter = 30)
  said <- character(0)
  aic <- withCallingHandlers(AIC(fit0, fit), tessora_fit_message = function(m) {
    said <<- c(said, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  expect_true(all(is.finite(aic$AIC)))
  expect_length(said, 2)
  expect_match(said[2], "this fit of 3,003 parameters are approximated node by node")
  expect_lt(aic$df[2], 1001 * 3 - 3)
  expect_identical(attr(logLik(fit), "df_method"), "approximate")
})

test_that("print and summary report the fit and what went wrong", {
  expect_output(print(fit), "34 nodes, k = 2")
  expect_output(print(fit), sprintf("log-likelihood %s", format(as.numeric(logLik(fit)), digits = 7)),
                fixed = TRUE)
  s <- summary(fit)
  expect_s3_class(s, "summary.lsm")
  out <- capture.output(print(s))
  patterns <- c("34 nodes, 78 edges, density 0.139", "k = 2", "200 iterations",
                "Objective: +-[0-9.]+ \\(penalised log-likelihood\\)", "Step sizes: ")
  for (pattern in patterns) expect_true(any(grepl(pattern, out)), label = pattern)

  long <- suppressWarnings(lsm(karate, k = 2, penalty = 0, niter = 3000, progress = FALSE,
                                alpha_penalty = 0, control = lsm_control(method = "plain")))
  expect_output(print(long), "may have no maximum")
  expect_true(any(grepl("within 1e-9 of 0 or 1", capture.output(print(summary(long))))))
  penalised <- lsm(karate, k = 2, niter = 20, tol = 0, self = "non_tie", progress = FALSE)
  expect_output(print(summary(penalised)), "penalised log-likelihood\\)\n +log-likelihood -")
  expect_output(print(penalised), format(as.numeric(logLik(penalised)), digits = 7), fixed = TRUE)
})

test_that("plot draws positions and the history, and refuses what it cannot draw", {
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(fit))
  expect_invisible(plot(fit, groups = karate_faction))
  expect_invisible(plot(fit, which = "objective"))
  one <- lsm_quiet(karate, k = 1, niter = 10)
  expect_invisible(plot(one, groups = karate_faction))
  none <- lsm_quiet(karate, k = 0, niter = 10)
  expect_error(plot(none), "no latent positions", class = "tessora_argument_error")
  expect_invisible(plot(none, which = "objective"))
  expect_error(plot(fit, groups = karate_faction[-1]), "`groups` must have one value per node")
  expect_error(plot(fit, ties = NA), "`ties` must be TRUE or FALSE",
               class = "tessora_argument_error")
  expect_error(plot(fit, labels = letters), "one label per node \\(34\\)",
               class = "tessora_argument_error")
})

test_that("the objective plot draws the objective the fit climbed, under its name", {
  pdf(NULL)
  on.exit(dev.off())
  cases <- list(list(fit = fit, ylab = "Penalised log-likelihood"),
                list(fit = lsm_quiet(karate, k = 2, penalty = 0, alpha_penalty = 0, niter = 10),
                     ylab = "Log-likelihood"))
  for (case in cases) {
    ops <- recorded(plot(case$fit, which = "objective"))
    line <- calls_of(ops, "C_plotXY")[[1]][[1]]
    expect_identical(line$y, case$fit$objective)
    expect_identical(line$x, seq_along(case$fit$objective) - 1)
    expect_identical(calls_of(ops, "C_title")[[1]][[4]], case$ylab)
  }
})

test_that("plot takes the user's graphical arguments in place of its own", {
  pdf(NULL)
  on.exit(dev.off())
  one <- lsm_quiet(karate, k = 1, niter = 10)
  calls <- list(
    list(col = "red"), list(xlab = "a"), list(ylab = "b", main = "m"),
    list(pch = 1, asp = NA), list(col = "red", groups = karate_faction)
  )
  for (args in calls) {
    expect_invisible(do.call(plot, c(list(fit), args)))
    expect_invisible(do.call(plot, c(list(one), args)))
  }
  expect_invisible(plot(fit, which = "objective", type = "p", ylab = "L"))
  # The same scale on both axes: a unit spans as many inches across as up.
  plot(fit)
  usr <- par("usr")
  pin <- par("pin")
  expect_equal(pin[1] / (usr[2] - usr[1]), pin[2] / (usr[4] - usr[3]), tolerance = 1e-6)
})

test_that("plot draws the ties under the points, and labels small networks", {
  pdf(NULL)
  on.exit(dev.off())
  ops <- drawn(plot(fit))
  expect_lt(match("C_segments", ops), match("C_plotXY", ops))
  segments <- grDevices::recordPlot()[[1]][[match("C_segments", ops)]][[2]]
  expect_length(segments[[2]], nrow(fit$ties))
  expect_true("C_text" %in% ops)
  expect_false(any(c("C_segments", "C_text") %in% drawn(plot(fit, ties = FALSE, labels = FALSE))))
  one <- lsm_quiet(karate, k = 1, niter = 10)
  expect_false("C_segments" %in% drawn(plot(one, ties = TRUE)))
  # Past 50 nodes no labels, unless asked for; past 5000 ties no segments.
  big <- fit
  big$n <- 60
  big$Z <- rbind(fit$Z, fit$Z[1:26, ])
  expect_false("C_text" %in% drawn(plot(big)))
  expect_true("C_text" %in% drawn(plot(big, labels = TRUE)))
  big$ties <- fit$ties[rep(1:78, 65), ]
  expect_false("C_segments" %in% drawn(plot(big)))
  expect_true("C_segments" %in% drawn(plot(big, ties = TRUE)))
})

fit3 <- lsm_quiet(karate, k = 3, niter = 100, tol = 0)

test_that("dims chooses the dimensions drawn, and bad dims are refused", {
  pdf(NULL)
  on.exit(dev.off())
  for (dims in list(c(3, 1), c(2, 3), c(1, 2))) {
    ops <- recorded(plot(fit3, dims = dims, ties = FALSE))
    points <- calls_of(ops, "C_plotXY")[[1]][[1]]
    expect_identical(unname(points$x), unname(fit3$Z[, dims[1]]), label = deparse(dims))
    expect_identical(unname(points$y), unname(fit3$Z[, dims[2]]), label = deparse(dims))
    title <- calls_of(ops, "C_title")[[1]]
    expect_identical(c(title[[3]], title[[4]]), paste("Latent dimension", dims))
  }
  # The ties join the same coordinates.
  ops <- recorded(plot(fit3, dims = c(3, 1)))
  segments <- calls_of(ops, "C_segments")[[1]]
  expect_identical(unname(segments[[1]]), unname(fit3$Z[fit3$ties[, 1], 3]))
  expect_identical(unname(segments[[4]]), unname(fit3$Z[fit3$ties[, 2], 1]))

  bad <- list(c(1, 4), c(2, 2), c(0, 1), c(1, 2.5), 1, c(1, 2, 3), c(1, NA), "1, 2", NULL)
  for (dims in bad) {
    expect_error(plot(fit3, dims = dims),
                 "^`dims` must be two distinct whole numbers from 1 to k \\(3\\)",
                 class = "tessora_argument_error", label = deparse(dims))
  }
  one <- lsm_quiet(karate, k = 1, niter = 10)
  expect_error(plot(one, dims = c(1, 2)), "`dims` needs two latent dimensions",
               class = "tessora_argument_error")
})

test_that("which = \"pairs\" plots every pair of dimensions, coloured by groups", {
  pdf(NULL)
  on.exit(dev.off())
  ops <- recorded(expect_silent(plot(fit3, which = "pairs", groups = karate_faction)))
  points <- Filter(function(a) identical(a[[2]], "p") && length(a[[1]]$x) == 34,
                   calls_of(ops, "C_plotXY"))
  expect_length(points, 6)
  coordinates <- lapply(points, function(a) unname(cbind(a[[1]]$x, a[[1]]$y)))
  Z <- unname(fit3$Z)
  for (pair in list(c(2, 1), c(1, 2), c(3, 1), c(1, 3), c(3, 2), c(2, 3))) {
    expect_true(any(vapply(coordinates, identical, TRUE, Z[, pair])), label = deparse(pair))
  }
  palette <- grDevices::hcl.colors(2, "Dark 3")
  expect_identical(points[[1]][[5]], palette[as.integer(karate_faction)])
  expect_true(all(levels(karate_faction) %in% drawn_strings(ops)))
  expect_silent(plot(fit, which = "pairs", pch = 1, main = "karate"))
  one <- lsm_quiet(karate, k = 1, niter = 10)
  expect_error(plot(one, which = "pairs"), "needs two latent dimensions or more",
               class = "tessora_argument_error")
})

test_that("labels go to the nodes of the highest degree, up to max_labels", {
  pdf(NULL)
  on.exit(dev.off())
  net <- model_network(80, 2, seed = 43)
  big <- lsm_quiet(net$A, k = 2, niter = 50)
  degree <- rowSums(net$A)
  labelled <- function(...) {
    text <- calls_of(recorded(plot(big, ...)), "C_text")
    as.integer(unlist(strsplit(as.character(unlist(lapply(text, `[[`, 2))), ", ")))
  }
  expect_length(labelled(), 0)
  cases <- list(list(args = list(labels = TRUE), count = 50),
                list(args = list(labels = TRUE, max_labels = 5), count = 5),
                list(args = list(labels = TRUE, max_labels = 100), count = 80),
                list(args = list(labels = TRUE, max_labels = 0), count = 0))
  for (case in cases) {
    got <- do.call(labelled, case$args)
    expect_setequal(got, order(-degree)[seq_len(case$count)])
  }
  # A vector of labels with gaps: only the named nodes are labelled.
  names <- rep(NA, 80)
  names[c(3, 70)] <- c("3", "70")
  expect_setequal(labelled(labels = names), c(3, 70))
  expect_error(plot(big, labels = TRUE, max_labels = -1), "`max_labels` must be a whole number",
               class = "tessora_argument_error")
})

test_that("labels are placed where they overlap no label placed before", {
  pdf(NULL)
  on.exit(dev.off())
  plot.new()
  plot.window(c(0, 10), c(0, 10))
  # Points in a tight row and a pile, where labels all above would collide.
  x <- c(5, 5.15, 5.3, 1, 1, 1, 9)
  y <- c(5, 5, 5, 1, 1.05, 1.1, 9)
  labels <- c("alpha", "beta", "gamma", "a", "b", "c", "alone")
  pos <- tessora:::place_labels(x, y, labels, cex = 1)
  w <- strwidth(labels)
  h <- strheight(labels)
  gap <- 0.5 * c(strwidth("m"), strheight("M"))
  cx <- x + ifelse(pos == 2, -1, ifelse(pos == 4, 1, 0)) * (gap[1] + w / 2)
  cy <- y + ifelse(pos == 3, 1, ifelse(pos == 1, -1, 0)) * (gap[2] + h / 2)
  for (i in 2:7) for (j in 1:(i - 1)) {
    apart <- abs(cx[i] - cx[j]) >= (w[i] + w[j]) / 2 || abs(cy[i] - cy[j]) >= (h[i] + h[j]) / 2
    expect_true(apart, label = paste(labels[i], labels[j]))
  }
  expect_identical(pos[c(1, 7)], c(3L, 3L))
  # Labels of several nodes try below first.
  expect_identical(tessora:::place_labels(5, 5, "a, b", low = TRUE), 1L)
})

test_that("nodes at the same spot share one label", {
  xy <- rbind(c(0, 0), c(0, 0), c(1e-4, 0), c(1, 1), c(0.5, 0.2))
  shared <- tessora:::shared_labels(xy, c("a", "b", "c", "d", "e"))
  expect_setequal(shared$label, c("a, b, c", "d", "e"))
  expect_equal(shared$x[shared$label == "a, b, c"], 1e-4 / 3)
  expect_identical(shared$size[match(c("a, b, c", "d"), shared$label)], c(3L, 1L))
  # Past 2000 points the same is done on a grid.
  many <- rbind(xy, matrix(rep(c(1, 1), each = 2000), ncol = 2))
  shared <- tessora:::shared_labels(many, as.character(seq_len(nrow(many))))
  expect_length(shared$label, 3)
  expect_identical(sort(shared$size), c(1L, 3L, 2001L))
  single <- tessora:::shared_labels(rbind(c(2, 3)), "z")
  expect_identical(single$label, "z")
})

test_that("the karate data are the club's 78 ties and its two factions", {
  expect_identical(dim(karate), c(34L, 34L))
  expect_identical(dimnames(karate), list(as.character(1:34), as.character(1:34)))
  expect_true(isSymmetric(karate))
  expect_true(all(karate %in% c(0, 1)) && all(diag(karate) == 0))
  expect_identical(sum(karate) / 2, 78)
  expect_identical(levels(karate_faction), c("Mr. Hi", "Officer"))
  expect_length(karate_faction, 34)
  expect_identical(as.character(karate_faction[c(1, 34)]), c("Mr. Hi", "Officer"))
})
