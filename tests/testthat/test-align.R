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
    expect_equal(logLik(aligned), logLik(fit), tolerance = 1e-12)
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
  # What is printed about the padded fit is the fit's own model.
  expect_identical(up$k, 2L)
  expect_output(print(up), "34 nodes, k = 2, penalty 0.3\n", fixed = TRUE)
  expect_output(print(up), "Positions aligned with 3-dimensional ones: `Z` has 1 more column")
  expect_identical(strsplit(capture.output(print(up))[3], ", ")[[1]],
                   strsplit(capture.output(print(fit))[3], ", ")[[1]])
  expect_identical(summary(up)$k, 2L)
  expect_output(print(summary(up)), "k = 2 latent dimensions")
  expect_equal(summary(up)$strength, summary(fit)$strength)
  expect_equal(logLik(up), logLik(fit), tolerance = 1e-12)
  expect_equal(AIC(up), AIC(fit), tolerance = 1e-12)
  # Aligned again, onto fewer dimensions, it is still the fit of two.
  again <- lsm_align(up, fit)
  expect_identical(again$k, 2L)
  expect_equal(unname(again$Z[, 1:2]), unname(fit$Z), tolerance = 1e-8)
  expect_identical(down$k, 3L)
  # With no positions on either side there is nothing to turn.
  none <- lsm_quiet(karate, k = 0, niter = 10)
  expect_identical(lsm_align(none, none), none)
})

test_that("nodes are paired by name when both sides have names, by position otherwise", {
  # The same ties as an edge list: its nodes come sorted as text, "1", "10", ...
  ends <- which(karate == 1 & upper.tri(karate), arr.ind = TRUE)
  edges <- data.frame(from = rownames(karate)[ends[, 1]], to = rownames(karate)[ends[, 2]])
  listed <- lsm_quiet(edges, k = 2, niter = 100)
  order <- rownames(listed$Z)
  expect_identical(order[1:3], c("1", "10", "11"))
  cases <- list(
    list(fit = listed, target = fit, expected = fit$Z[order, ]),
    list(fit = listed, target = fit$Z, expected = fit$Z[order, ]),
    list(fit = fit, target = listed, expected = listed$Z[rownames(fit$Z), ]),
    list(fit = fit, target = fit$Z[rev(order), ], expected = fit$Z)
  )
  for (case in cases) {
    aligned <- lsm_align(case$fit, case$target)
    expect_identical(rownames(aligned$Z), rownames(case$fit$Z))
    expect_lt(sqrt(mean((aligned$Z - case$expected)^2)), 1e-3)
    expect_equal(fitted(aligned), fitted(case$fit))
  }
  # The edge list's fit and the matrix's are the same fit, node by node, up
  # to where the ascent's steps part on rounding.
  expect_equal(unname(lsm_align(listed, fit)$Z), unname(fit$Z[order, ]), tolerance = 1e-4)
  # Without names on either side the rows are paired by position.
  turned <- fit$Z %*% turn(0.4)
  unnamed <- fit
  rownames(unnamed$Z) <- NULL
  expect_equal(unname(lsm_align(unnamed, turned[rev(order), ])$Z),
               unname(lsm_align(fit, unname(turned[rev(order), ]))$Z))
  expect_equal(unname(lsm_align(unnamed, turned)$Z), unname(turned))
})

test_that("lsm_align refuses targets it cannot use", {
  repeated <- fit
  rownames(repeated$Z) <- c(1:33, 33)
  cases <- list(
    list(fit = list(Z = fit$Z), target = fit$Z, message = "`fit` must be a fit from lsm()"),
    list(fit = fit, target = fit$Z[-1, ], message = "with 34 rows, not a double matrix of 33 x 2"),
    list(fit = fit, target = 1:34, message = "not an integer vector"),
    list(fit = fit, target = matrix("a", 34, 2), message = "numeric matrix with 34 rows"),
    list(fit = fit, target = replace(fit$Z, 3, NA), message = "finite entries only"),
    list(fit = fit, target = `rownames<-`(fit$Z, paste0("v", 1:34)),
         message = "`target` must name the same nodes as `fit`, in any order; it lacks \"1\", \"2\", \"3\" and 31 more and it has \"v1\", \"v2\", \"v3\" and 31 more, which `fit` lacks"),
    list(fit = fit, target = `rownames<-`(fit$Z, c(2:34, 99)),
         message = "it lacks \"1\" and it has \"99\", which `fit` lacks"),
    list(fit = fit, target = `rownames<-`(fit$Z, c(1:33, 33)),
         message = "it lacks \"34\""),
    list(fit = repeated, target = `rownames<-`(fit$Z, c(33, 1:33)),
         message = "matched to `fit`'s by name only when no name repeats")
  )
  for (case in cases) {
    expect_error(lsm_align(case$fit, case$target), case$message, fixed = TRUE,
                 class = "tessora_argument_error")
  }
})
