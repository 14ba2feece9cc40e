# The methods of directed and two-mode fits, against direct computations
# from the fitted parameters.

directed_A <- two_sided_network(8, 8, 2, seed = 21, missing = 4)
dimnames(directed_A) <- list(letters[1:8], letters[1:8])
directed_fit <- lsm_quiet(directed_A, 2)
two_mode_B <- two_sided_network(7, 5, 2, seed = 2, missing = 4)
two_mode_fit <- lsm_quiet(two_mode_B, 2)

fixtures <- list(
  directed = list(fit = directed_fit, A = directed_A, directed = TRUE),
  two_mode = list(fit = two_mode_fit, A = two_mode_B, directed = FALSE)
)

# The entries of A that the model has: the observed ones, off the diagonal
# of a directed network.
observed_entries <- function(A, directed) {
  keep <- !is.na(A)
  if (directed) diag(keep) <- FALSE
  keep
}

test_that("coef, nobs and logLik report a directed or two-mode fit", {
  for (label in names(fixtures)) {
    fit <- fixtures[[label]]$fit
    A <- fixtures[[label]]$A
    keep <- observed_entries(A, fixtures[[label]]$directed)
    expect_identical(coef(fit), list(alpha_out = fit$alpha_out, alpha_in = fit$alpha_in,
                                     U = fit$U, V = fit$V), label = label)
    expect_identical(nobs(fit), as.double(sum(keep)), label = label)
    theta <- outer(fit$alpha_out, fit$alpha_in, "+") + tcrossprod(fit$U, fit$V)
    ll <- logLik(fit)
    expect_identical(as.numeric(ll), fit$loglik, label = label)
    expect_equal(as.numeric(ll), sum(plogis(ifelse(A == 1, 1, -1) * theta, log.p = TRUE)[keep]),
                 tolerance = 1e-10, label = label)
    expect_identical(attr(ll, "nobs"), nobs(fit), label = label)
    expect_identical(attr(ll, "df"), tessora:::effective_df(fit), label = label)
    n1 <- nrow(A)
    n2 <- ncol(A)
    expect_gt(attr(ll, "df"), 0)
    expect_lt(attr(ll, "df"), n1 + n2 - 1 + 2 * (n1 + n2 - 2) - 4)
    expect_equal(BIC(fit), -2 * as.numeric(ll) + log(sum(keep)) * attr(ll, "df"), label = label)
  }
})

test_that("the nominal degrees of freedom are the rank of the logits' Jacobian", {
  # At a random point, in (a, b, U, V): the logit of entry (i, j) has
  # gradient 1 in a_i and b_j, v_j in u_i and u_i in v_j. A two-mode
  # network of 3 columns has a product U V' of rank 2 at most beyond the
  # degrees, whatever k.
  cases <- list(c(6, 6, 2), c(7, 7, 3), c(6, 6, 0), c(6, 6, 1), c(7, 4, 2), c(8, 3, 3),
                c(5, 4, 4))
  for (case in cases) {
    n1 <- case[1]
    n2 <- case[2]
    k <- case[3]
    directed <- n1 == n2
    A <- two_sided_network(n1, n2, 1, seed = 1, missing = 0)
    fit <- lsm_quiet(A, k, penalty = 0, alpha_penalty = 0, niter = 1)
    set.seed(2)
    U <- matrix(rnorm(n1 * k), n1, k)
    V <- matrix(rnorm(n2 * k), n2, k)
    entries <- which(observed_entries(A, directed), arr.ind = TRUE)
    J <- matrix(0, nrow(entries), n1 + n2 + (n1 + n2) * k)
    for (t in seq_len(nrow(entries))) {
      i <- entries[t, 1]
      j <- entries[t, 2]
      J[t, c(i, n1 + j)] <- 1
      J[t, n1 + n2 + (seq_len(k) - 1) * n1 + i] <- V[j, ]
      J[t, n1 + n2 + n1 * k + (seq_len(k) - 1) * n2 + j] <- U[i, ]
    }
    expect_identical(attr(logLik(fit), "df"), as.double(qr(J, tol = 1e-9)$rank),
                     label = paste(case, collapse = " "))
  }
})

test_that("a penalised fit's degrees of freedom are the trace of its hat matrix", {
  # Over the degrees of all n1 + n2 nodes and their positions in centred
  # coordinates, with the rotations (and, without the prior, the constant
  # between the two sides' degrees) left in and passed over by a
  # pseudo-inverse: I is the information of the observed entries, L the
  # penalty's and the prior's curvature.
  hat_trace <- function(fit, A, directed) {
    n1 <- nrow(A)
    N <- n1 + ncol(A)
    k <- ncol(fit$U)
    entries <- which(observed_entries(A, directed), arr.ind = TRUE)
    centred <- qr.Q(qr(cbind(1, diag(N))))[, -1]
    Z <- rbind(fit$U, fit$V)
    J <- matrix(0, nrow(entries), N + (N - 1) * k)
    for (t in seq_len(nrow(entries))) {
      i <- entries[t, 1]
      j <- n1 + entries[t, 2]
      J[t, c(i, j)] <- 1
      for (d in seq_len(k)) {
        J[t, N + (d - 1) * (N - 1) + seq_len(N - 1)] <- Z[j, d] * centred[i, ] +
          Z[i, d] * centred[j, ]
      }
    }
    theta <- (outer(fit$alpha_out, fit$alpha_in, "+") + tcrossprod(fit$U, fit$V))[entries]
    I <- crossprod(J, plogis(theta) * plogis(-theta) * J)
    L <- matrix(0, ncol(J), ncol(J))
    L[1:N, 1:N] <- fit$alpha_penalty * (diag(N) - 1 / N)
    z <- N + seq_len((N - 1) * k)
    L[cbind(z, z)] <- fit$penalty
    e <- eigen(I + L, symmetric = TRUE)
    keep <- e$values > 1e-9 * e$values[1]
    sum(diag(e$vectors[, keep] %*% (t(e$vectors[, keep]) / e$values[keep]) %*% I))
  }
  for (label in names(fixtures)) {
    A <- fixtures[[label]]$A
    directed <- fixtures[[label]]$directed
    n1 <- nrow(A)
    n2 <- ncol(A)
    nominal <- n1 + n2 - 1 + 2 * (n1 + n2 - 2) - 4
    for (prior in c(0, 1)) {
      fit <- lsm_quiet(A, 2, penalty = 0.5, alpha_penalty = prior)
      case <- paste(label, prior)
      expect_equal(tessora:::effective_df(fit), hat_trace(fit, A, directed), tolerance = 1e-6,
                   label = case)
      # With the terms' weights near 0 at the same point, every direction
      # the likelihood sees counts one.
      tiny <- fit
      tiny$penalty <- 1e-9
      tiny$alpha_penalty <- prior * 1e-9
      expect_equal(tessora:::effective_df(tiny), nominal, tolerance = 1e-5, label = case)
      # So does the trace node by node, which leaves out with the rotations
      # what the likelihood does not see: the other k x k transformations of
      # U and V, the shifts the degrees absorb and the constant between the
      # two sides' degrees.
      expect_equal(tessora:::effective_df(tiny, 0), nominal, tolerance = 1e-5, label = case)
      expect_lt(abs(tessora:::effective_df(fit, 0) - tessora:::effective_df(fit)), 1)
    }
  }
  # The trace's order is (n1 + n2)(k + 1): 48 for the directed fit, whose
  # trace is node by node above.
  old <- options(tessora.df_size = 47)
  on.exit(options(old))
  expect_message(ll <- logLik(directed_fit), "of 48 parameters", class = "tessora_fit_message")
  expect_identical(attr(ll, "df_method"), "approximate")
  options(tessora.df_size = 48)
  expect_identical(attr(logLik(directed_fit), "df_method"), "exact")
})

test_that("predict gives the logits of chosen ordered pairs and row-column pairs", {
  named_B <- two_mode_B
  dimnames(named_B) <- list(c("10", "20", "30", "40", "50", "60", "70"), letters[1:5])
  named_fit <- lsm_quiet(named_B, 2)
  cases <- list(
    list(fit = directed_fit, newdata = cbind(c(1, 8, 3, 2), c(2, 1, 5, 1)),
         i = c(1, 8, 3, 2), j = c(2, 1, 5, 1)),
    list(fit = directed_fit, newdata = data.frame(from = c("a", "h", "b"), to = c("b", "a", "a")),
         i = c(1, 8, 2), j = c(2, 1, 1)),
    list(fit = directed_fit, newdata = data.frame(from = factor(c("c", "e")), to = c("e", "c")),
         i = c(3, 5), j = c(5, 3)),
    # A row node and the column node of the same number are two nodes.
    list(fit = two_mode_fit, newdata = cbind(c(7L, 1L, 1L), c(5L, 1L, 3L)),
         i = c(7, 1, 1), j = c(5, 1, 3)),
    # The row nodes' names read as numbers, not 1 to 7: strings are their
    # names, and numbers as `by` says; the column nodes' names read as no
    # number, so numbers in the second column are positions.
    list(fit = named_fit, newdata = data.frame(row = c("70", "10"), col = c(2, 5)),
         i = c(7, 1), j = c(2, 5)),
    list(fit = named_fit, newdata = data.frame(row = c(70, 10), col = c("b", "e")), by = "name",
         i = c(7, 1), j = c(2, 5)),
    list(fit = named_fit, newdata = cbind(c(7, 1), c(2, 5)), by = "position",
         i = c(7, 1), j = c(2, 5)),
    list(fit = named_fit, newdata = data.frame(row = c("20", "10"), col = c("e", "a")),
         i = c(2, 1), j = c(5, 1))
  )
  for (case in cases) {
    theta <- tessora:::link(case$fit)
    label <- deparse(case$newdata)
    expect_identical(predict(case$fit, newdata = case$newdata, by = case$by),
                     unname(theta[cbind(case$i, case$j)]), label = label)
    expect_equal(predict(case$fit, newdata = case$newdata, type = "response", by = case$by),
                 plogis(unname(theta[cbind(case$i, case$j)])), label = label)
  }
  for (fit in list(directed_fit, two_mode_fit)) {
    theta <- outer(fit$alpha_out, fit$alpha_in, "+") + tcrossprod(fit$U, fit$V)
    expect_equal(predict(fit), theta)
    expect_identical(dim(predict(fit)), fit$sizes)
    expect_identical(predict(fit, type = "response"), fitted(fit))
  }
})

test_that("the logits of row-column pairs are a_i + b_j + u_i . v_j in both orders of summation", {
  set.seed(5)
  i <- c(1, 4, 4, 2, 3)
  j <- c(2, 1, 3, 3, 2)
  for (k in c(0, 1, 3)) {
    U <- matrix(rnorm(4 * k), 4, k)
    V <- matrix(rnorm(3 * k), 3, k)
    a <- rnorm(4)
    b <- rnorm(3)
    direct <- vapply(seq_along(i), function(t) a[i[t]] + b[j[t]] + sum(U[i[t], ] * V[j[t], ]), 0)
    for (by_dimension in c(FALSE, TRUE)) {
      expect_equal(tessora:::pair_logits(U, a, i, j, V, b, by_dimension = by_dimension), direct,
                   tolerance = 1e-14, label = sprintf("k = %d, by_dimension = %s", k, by_dimension))
    }
  }
})

test_that("predict refuses pairs it cannot read, naming newdata", {
  named_B <- two_mode_B
  dimnames(named_B) <- list(c("10", "20", "30", "40", "50", "60", "70"), letters[1:5])
  named_fit <- lsm_quiet(named_B, 2)
  cases <- list(
    list(fit = directed_fit, newdata = data.frame("b", "b"),
         message = "row 1 pairs node \"b\" with itself; the model has no self-ties"),
    list(fit = directed_fit, newdata = cbind(c(1, 4), c(2, 4)),
         message = "row 2 pairs node \"d\" with itself"),
    list(fit = directed_fit, newdata = data.frame("a", "z"),
         message = "`newdata` names nodes the fit does not have: \"z\" \\(row 1\\)"),
    list(fit = directed_fit, newdata = cbind(1, 9),
         message = "whole numbers from 1 to 8, or node names, not 9"),
    list(fit = two_mode_fit, newdata = cbind(c(1, 8), 1),
         message = "`newdata` must hold row node numbers, whole numbers from 1 to 7, not 8 \\(row 2\\)"),
    list(fit = two_mode_fit, newdata = cbind(7, 6),
         message = "`newdata` must hold column node numbers, whole numbers from 1 to 5, not 6"),
    list(fit = two_mode_fit, newdata = data.frame("a", 1),
         message = "`newdata` names row nodes, but the fit's row nodes have no names"),
    list(fit = two_mode_fit, newdata = cbind(1, 2, 3),
         message = paste0("the row node and the column node of each pair \\(row nodes: numbers ",
                          "from 1 to 7; column nodes: numbers from 1 to 5\\)")),
    list(fit = named_fit, newdata = data.frame("10", "zz"),
         message = "`newdata` names column nodes the fit does not have: \"zz\""),
    list(fit = named_fit, newdata = data.frame(c(10, 1), 1),
         message = paste0("`newdata` holds numbers, which could be positions or names: the ",
                          "fit's row node names read as numbers but are not 1 to 7 in order, ",
                          "and row 1's row node, 10, is no row node's position \\(1 to 7\\), ",
                          "or the row node named \"10\", at position 1; say which")),
    list(fit = named_fit, newdata = data.frame(c(10, 1), "a"), by = "name",
         message = paste0("holds 1 \\(row 2\\), which no row node of the fit is named: numbers ",
                          "in `newdata` are read as names \\(`by = \"name\"`\\); `by = ",
                          "\"position\"` reads it as position: the row node at position 1 is ",
                          "named \"10\"")),
    list(fit = named_fit, newdata = data.frame(10, 1), by = "name",
         message = "`newdata` holds 1 \\(row 1\\), which no column node of the fit is named")
  )
  for (case in cases) {
    expect_error(predict(case$fit, newdata = case$newdata, by = case$by), case$message,
                 class = "tessora_argument_error", label = deparse(case$newdata))
  }
})

test_that("summary reports a directed or two-mode fit in the network's terms", {
  cases <- list(
    list(fit = directed_fit, sides = c("senders", "receivers"),
         patterns = c("Network:    directed, 8 nodes, [0-9]+ ties, density 0\\.[0-9]+",
                      "4 of 56 ordered pairs unobserved")),
    list(fit = two_mode_fit, sides = c("row nodes", "column nodes"),
         patterns = c("Network:    two-mode, 7 row nodes x 5 column nodes, [0-9]+ ties",
                      "4 of 35 pairs unobserved"))
  )
  for (case in cases) {
    fit <- case$fit
    s <- summary(fit)
    expect_s3_class(s, "summary.lsm")
    expect_identical(s$observed, nobs(fit))
    expect_equal(fit$density, fit$edges / nobs(fit))
    expect_equal(unname(s$degrees[1, ]), as.numeric(summary(fit$alpha_out)))
    expect_equal(unname(s$degrees[2, ]), as.numeric(summary(fit$alpha_in)))
    out <- capture.output(print(s))
    patterns <- c(case$patterns, paste0("alpha_out \\(", case$sides[1], "\\)"),
                  paste0("alpha_in \\(", case$sides[2], "\\)"), "k = 2 latent dimensions",
                  "converged$", "Objective: +-[0-9.]+ \\(penalised log-likelihood\\)",
                  paste0("log-likelihood ", format(fit$loglik, digits = 7)))
    for (pattern in patterns) expect_true(any(grepl(pattern, out)), label = pattern)
    expect_output(print(fit), paste0("penalised log-likelihood ",
                                     format(s$objective, digits = 7)), fixed = TRUE)
  }
  short <- lsm_quiet(directed_A, 2, niter = 3)
  expect_output(print(summary(short)),
                "3 iterations, not converged: stopped at `niter` = 3 iterations", fixed = TRUE)
})

test_that("summary names the nodes whose degrees the likelihood cannot hold", {
  A <- directed_A
  # c sends no tie, and b receives one from every node observed with it.
  A[3, ] <- 0
  A[, 2] <- 1
  A[3, 2] <- NA
  diag(A) <- 0
  cases <- list(
    list(prior = 0.1, lines = c(
      "Note: +1 node\\(s\\) without an observed tie \\(sender c\\): the prior",
      "Note: +1 node\\(s\\) tied to every node observed with them \\(receiver b\\): the prior")),
    list(prior = 0, lines = c(
      "Warning: +1 node\\(s\\) without an observed tie \\(sender c\\): their degree",
      "Warning: +1 node\\(s\\) tied to every node observed with them \\(receiver b\\)"))
  )
  for (case in cases) {
    fit <- suppressMessages(lsm_quiet(A, 1, alpha_penalty = case$prior))
    out <- capture.output(print(summary(fit)))
    for (line in case$lines) expect_true(any(grepl(line, out)), label = line)
  }
  # Where every observed pair is a tie, the prior's mean has no finite
  # estimate either: the prior holds no degree.
  complete <- 1 - diag(6)
  fit <- suppressMessages(lsm_quiet(complete, 1, directed = TRUE, niter = 20))
  expect_false(summary(fit)$held)
  expect_output(print(summary(fit)), "Warning: +12 node\\(s\\) tied to every node")
})

test_that("plot draws senders and receivers in the same axes, ties as arrows", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- directed_fit
  Z <- rbind(fit$U, fit$V)
  ops <- recorded(plot(fit, groups = rep(c("x", "y"), 4)))
  points <- calls_of(ops, "C_plotXY")[[1]]
  expect_identical(unname(points[[1]]$x), unname(Z[, 1]))
  expect_identical(unname(points[[1]]$y), unname(Z[, 2]))
  expect_identical(points[[3]], rep(c(19, 17), c(8, 8)))
  # A node's two points share its group's colour.
  palette <- grDevices::hcl.colors(2, "Dark 3")
  expect_identical(points[[5]], rep(palette[rep(1:2, 4)], 2))
  names <- vapply(ops, `[[`, "", "name")
  expect_lt(match("C_arrows", names), match("C_plotXY", names))
  # Each arrow starts at its sender's u_i and points at its receiver's v_j.
  arrows <- calls_of(ops, "C_arrows")[[1]]
  from <- fit$U[fit$ties[, 1], ]
  to <- fit$V[fit$ties[, 2], ]
  expect_identical(unname(arrows[[1]]), unname(from[, 1]))
  expect_identical(unname(arrows[[2]]), unname(from[, 2]))
  along <- cbind(arrows[[3]] - from[, 1], arrows[[4]] - from[, 2])
  expect_equal(along[, 1] * (to[, 2] - from[, 2]), along[, 2] * (to[, 1] - from[, 1]))
  expect_true(all(rowSums(along * (to - from)) > 0))
  strings <- drawn_strings(ops)
  expect_true(all(c("Senders", "Receivers", "x", "y", "a") %in% strings))

  # A two-mode fit's ties are segments from row node to column node.
  ops <- recorded(plot(two_mode_fit, dims = c(2, 1)))
  segments <- calls_of(ops, "C_segments")[[1]]
  expect_identical(unname(segments[[1]]), unname(two_mode_fit$U[two_mode_fit$ties[, 1], 2]))
  expect_identical(unname(segments[[4]]), unname(two_mode_fit$V[two_mode_fit$ties[, 2], 1]))
  expect_false("C_arrows" %in% vapply(ops, `[[`, "", "name"))
  expect_true(all(c("Row nodes", "Column nodes") %in% drawn_strings(ops)))
  ops <- recorded(plot(two_mode_fit, ties = FALSE, labels = FALSE))
  expect_false("C_segments" %in% vapply(ops, `[[`, "", "name"))
  expect_identical(drawn_strings(ops), c("Row nodes", "Column nodes"))

  # One dimension: each side against its node numbers, without ties.
  one <- lsm_quiet(directed_A, 1)
  ops <- recorded(plot(one))
  points <- calls_of(ops, "C_plotXY")[[1]]
  expect_identical(points[[1]]$x, as.double(c(1:8, 1:8)))
  expect_identical(unname(points[[1]]$y), unname(c(one$U[, 1], one$V[, 1])))
  expect_false("C_arrows" %in% vapply(ops, `[[`, "", "name"))
})

test_that("plot draws the degrees, every pair of dimensions and the objective", {
  pdf(NULL)
  on.exit(dev.off())
  ops <- recorded(plot(directed_fit, which = "degrees"))
  points <- calls_of(ops, "C_plotXY")[[1]][[1]]
  expect_identical(points$x, unname(directed_fit$alpha_out))
  expect_identical(points$y, unname(directed_fit$alpha_in))
  expect_true("C_abline" %in% vapply(ops, `[[`, "", "name"))
  ops <- recorded(plot(two_mode_fit, which = "degrees"))
  points <- calls_of(ops, "C_plotXY")[[1]]
  ties <- two_mode_fit$ties
  expect_identical(points[[1]]$x, as.double(c(tabulate(ties[, 1], 7), tabulate(ties[, 2], 5))))
  expect_identical(points[[1]]$y, unname(c(two_mode_fit$alpha_out, two_mode_fit$alpha_in)))
  expect_identical(points[[3]], rep(c(19, 17), c(7, 5)))

  three <- lsm_quiet(directed_A, 3)
  ops <- recorded(expect_silent(plot(three, which = "pairs", pch = 1)))
  panels <- Filter(function(a) identical(a[[2]], "p") && length(a[[1]]$x) == 16,
                   calls_of(ops, "C_plotXY"))
  expect_length(panels, 6)
  expect_true(all(c("Senders", "Receivers") %in% drawn_strings(ops)))

  ops <- recorded(plot(two_mode_fit, which = "objective"))
  expect_identical(calls_of(ops, "C_plotXY")[[1]][[1]]$y, two_mode_fit$objective)
})

test_that("plot refuses what it cannot draw, naming the argument", {
  pdf(NULL)
  on.exit(dev.off())
  none <- lsm_quiet(two_mode_B, 0)
  one <- lsm_quiet(directed_A, 1)
  undirected <- lsm_quiet(karate, 1, niter = 5)
  cases <- list(
    list(call = quote(plot(directed_fit, groups = 1:16)),
         message = "`groups` must have one value per node \\(8\\), not 16"),
    list(call = quote(plot(two_mode_fit, groups = 1:7)),
         message = "one value per row node and then column node \\(12\\), not 7"),
    list(call = quote(plot(directed_fit, labels = letters)),
         message = "`labels` must be TRUE, FALSE or one label per node \\(8\\)"),
    list(call = quote(plot(directed_fit, dims = c(1, 3))),
         message = "`dims` must be two distinct whole numbers from 1 to k \\(2\\)"),
    list(call = quote(plot(one, dims = c(1, 2))), message = "`dims` needs two latent dimensions"),
    list(call = quote(plot(one, which = "pairs")), message = "needs two latent dimensions or more"),
    list(call = quote(plot(none)), message = "no latent positions to plot \\(k = 0\\)"),
    list(call = quote(plot(directed_fit, ties = NA)), message = "`ties` must be TRUE or FALSE"),
    list(call = quote(plot(undirected, which = "degrees")),
         message = "an undirected fit has one per node")
  )
  for (case in cases) {
    expect_error(eval(case$call), case$message, class = "tessora_argument_error",
                 label = deparse(case$call))
  }
  expect_invisible(plot(none, which = "degrees"))
})
