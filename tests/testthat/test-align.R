fit <- lsm_quiet(karate, k = 2, niter = 100)

turn <- function(angle, mirror = FALSE) {
  R <- matrix(c(cos(angle), sin(angle), -sin(angle), cos(angle)), 2)
  if (mirror) R[, 2] <- -R[, 2]
  R
}

test_that("a turned or mirrored copy of the positions is recovered exactly", {
  cases <- list(list(angle = 0.7, mirror = FALSE), list(angle = 2.5, mirror = TRUE),
                list(angle = 0, mirror = TRUE), list(angle = pi, mirror = FALSE))
  for (case in cases) {
    target <- fit$Z %*% turn(case$angle, case$mirror)
    aligned <- lsm_align(fit, target)
    label <- paste("angle", case$angle, "mirror", case$mirror)
    expect_equal(unname(aligned$Z), unname(target), label = label)
    expect_equal(tcrossprod(aligned$Z), tcrossprod(fit$Z), label = label)
    expect_equal(fitted(aligned), fitted(fit), label = label)
    expect_identical(rownames(aligned$Z), rownames(fit$Z))
    # Everything but the positions is left as it was.
    expect_identical(aligned[names(aligned) != "Z"], fit[names(fit) != "Z"])
    expect_identical(logLik(aligned), logLik(fit))
  }
})

test_that("no rotation or reflection comes closer to the target", {
  set.seed(3)
  target <- fit$Z %*% turn(1) + matrix(rnorm(68, sd = 0.5), 34)
  best <- sum((lsm_align(fit, target)$Z - target)^2)
  errors <- outer(seq(0, 2 * pi, length.out = 721), c(FALSE, TRUE), Vectorize(
    function(angle, mirror) sum((fit$Z %*% turn(angle, mirror) - target)^2)))
  expect_gte(min(errors), best - 1e-9)
  expect_lt(min(errors), best * 1.001)
})

test_that("different numbers of dimensions are padded with zero columns", {
  three <- lsm_quiet(karate, k = 3, niter = 100)
  # A fit onto positions with more dimensions comes back with as many.
  up <- lsm_align(fit, three)
  expect_identical(dim(up$Z), c(34L, 3L))
  expect_equal(tcrossprod(up$Z), tcrossprod(fit$Z))
  embedded <- cbind(fit$Z, 0) %*% qr.Q(qr(matrix(c(1, 2, 0, 0, 1, 3, 2, 0, 1), 3)))
  expect_equal(unname(lsm_align(fit, embedded)$Z), unname(embedded))
  # A fit with more dimensions keeps them against a smaller target.
  down <- lsm_align(three, fit)
  expect_identical(dim(down$Z), c(34L, 3L))
  expect_equal(tcrossprod(down$Z), tcrossprod(three$Z))
  expect_equal(fitted(down), fitted(three))
  # With no positions on either side there is nothing to turn.
  none <- lsm_quiet(karate, k = 0, niter = 10)
  expect_identical(lsm_align(none, none), none)
})

test_that("lsm_align refuses targets it cannot use", {
  cases <- list(
    list(fit = list(Z = fit$Z), target = fit$Z, message = "`fit` must be a fit from lsm()"),
    list(fit = fit, target = fit$Z[-1, ], message = "with 34 rows, not a double matrix of 33 x 2"),
    list(fit = fit, target = 1:34, message = "not an integer vector"),
    list(fit = fit, target = matrix("a", 34, 2), message = "numeric matrix with 34 rows"),
    list(fit = fit, target = replace(fit$Z, 3, NA), message = "finite entries only")
  )
  for (case in cases) {
    expect_error(lsm_align(case$fit, case$target), case$message, fixed = TRUE,
                 class = "tessora_argument_error")
  }
})
