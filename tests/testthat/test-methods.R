fit <- lsm_quiet(karate, k = 2, niter = 200, tol = 0, control = lsm_control(method = "plain"))

test_that("fitted and predict follow the model", {
  theta <- outer(fit$alpha, fit$alpha, "+") + tcrossprod(fit$Z)
  expect_equal(predict(fit, type = "link"), theta)
  expect_equal(predict(fit), theta)
  expect_equal(predict(fit, type = "response"), 1 / (1 + exp(-theta)))
  expect_equal(fitted(fit), 1 / (1 + exp(-theta)))
  expect_identical(dimnames(fitted(fit)), dimnames(karate))
  expect_error(predict(fit, type = "probability"), "should be one of")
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
  set.seed(1)
  before <- .Random.seed
  a <- simulate(fit, nsim = 2, seed = 7)
  expect_identical(.Random.seed, before)
  expect_identical(simulate(fit, nsim = 2, seed = 7)[1:2], a[1:2])
  expect_identical(attr(a, "seed")[1], 7)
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
  expect_identical(as.numeric(ll), fit$likelihood)
  expect_equal(as.numeric(ll), direct_objective(karate, unname(fit$Z), unname(fit$alpha)),
               tolerance = 1e-10)
  expect_identical(attr(ll, "df"), 34 + 34 * 2 - 2 - 1)
  expect_identical(attr(ll, "nobs"), 34 * 33 / 2)
  expect_identical(nobs(fit), 34 * 33 / 2)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * attr(ll, "df"))
  expect_equal(BIC(fit), -2 * as.numeric(ll) + log(561) * attr(ll, "df"))
  expect_identical(coef(fit), list(alpha = fit$alpha, Z = fit$Z))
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
                                control = lsm_control(method = "plain")))
  expect_output(print(long), "may have no maximum")
  expect_true(any(grepl("within 1e-9 of 0 or 1", capture.output(print(summary(long))))))
  penalised <- lsm(karate, k = 2, niter = 20, tol = 0, self = "non_tie", progress = FALSE)
  expect_output(print(summary(penalised)), "penalised log-likelihood\\)\n +log-likelihood -")
  expect_output(print(penalised), format(as.numeric(logLik(penalised)), digits = 7), fixed = TRUE)
})

# The graphics operations a plot recorded, in order.
drawn <- function(expr) {
  grDevices::dev.control("enable")
  force(expr)
  vapply(grDevices::recordPlot()[[1]], function(op) op[[2]][[1]]$name, "")
}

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
