# A small network from the model, with names and two unobserved pairs.
boot_network <- function(n = 30, seed = 11) {
  truth <- model_network(n, 2, seed)
  A <- truth$A
  dimnames(A) <- list(paste0("v", seq_len(n)), paste0("v", seq_len(n)))
  A[2, 5] <- A[5, 2] <- A[7, 3] <- A[3, 7] <- NA
  A
}

boot_fit <- lsm_quiet(boot_network(), 2)

test_that("the results do not depend on the number of cores for a seed", {
  skip_on_os("windows")
  one <- lsm_boot(boot_fit, nsim = 5, seed = 3, cores = 1, progress = FALSE)
  two <- lsm_boot(boot_fit, nsim = 5, seed = 3, cores = 2, progress = FALSE)
  expect_identical(two, one)
})

test_that("a seed leaves the session's generator alone, and no seed draws from it", {
  set.seed(42)
  before <- .Random.seed
  seeded <- lsm_boot(boot_fit, nsim = 3, seed = 7, progress = FALSE)
  expect_identical(.Random.seed, before)
  again <- lsm_boot(boot_fit, nsim = 3, seed = 7, progress = FALSE)
  expect_identical(again$alpha, seeded$alpha)

  set.seed(7)
  unseeded <- lsm_boot(boot_fit, nsim = 3, progress = FALSE)
  expect_identical(unseeded$Z, seeded$Z)
  expect_false(identical(.Random.seed, before))
})

test_that("each draw is the fit's network redrawn, refitted from the fit with its settings and aligned", {
  # The fits differ in the penalty, the self-pairs and the dimensions; all
  # have unobserved pairs, which must stay unobserved in the draws.
  A <- boot_network()
  cases <- list(
    default = lsm_quiet(A, 2),
    non_tie = lsm_quiet(A, 2, penalty = 0.5, self = "non_tie", tol = 1e-6),
    one_dimension = lsm_quiet(A, 1, penalty = 2),
    degrees = lsm_quiet(A, 0),
    # Refitted with the plain rounds, whose tol means what it meant for the fit.
    plain = lsm_quiet(A, 2, alpha_penalty = 0, tol = 1e-7, control = lsm_control(method = "plain"))
  )
  for (case in names(cases)) {
    fit <- cases[[case]]
    k <- ncol(fit$Z)
    boot <- lsm_boot(fit, nsim = 3, seed = 1, progress = FALSE)
    expect_identical(dim(boot$alpha), c(fit$n, 3L), label = case)
    expect_identical(dim(boot$Z), c(fit$n, k, 3L), label = case)
    expect_identical(dim(boot$Z_cov), c(fit$n, k, k), label = case)
    expect_identical(dim(boot$alpha_interval), c(fit$n, 2L), label = case)
    expect_identical(rownames(boot$alpha), rownames(A), label = case)

    ties <- with_seed(boot$draw_seeds[2], draw_network(fit$alpha, fit$Z, fit$unobserved))
    drawn <- matrix(0, fit$n, fit$n)
    drawn[ties] <- drawn[ties[, 2:1]] <- 1
    drawn[fit$unobserved] <- drawn[fit$unobserved[, 2:1]] <- NA
    dimnames(drawn) <- dimnames(A)
    refit <- lsm_quiet(drawn, k, penalty = fit$penalty, alpha_penalty = fit$alpha_penalty,
                       Z = fit$Z, alpha = fit$alpha, self = fit$self, tol = fit$tol, niter = fit$niter,
                       control = fit$settings$control)
    expect_equal(boot$alpha[, 2], refit$alpha, tolerance = 1e-12, label = case)
    expect_equal(matrix(boot$Z[, , 2], fit$n), unname(lsm_align(refit, fit)$Z), tolerance = 1e-12,
                 label = case)
    if (k > 0) {
      expect_equal(matrix(boot$Z_cov[4, , ], k), stats::cov(matrix(t(boot$Z[4, , ]), 3)),
                   tolerance = 1e-12, label = case)
    }
  }
})

test_that("confint() forms each kind of interval from the stored draws", {
  boot <- lsm_boot(boot_fit, nsim = 6, seed = 2, progress = FALSE)
  pairs <- rbind(c(1, 2), c(30, 4), c(5, 2))
  logits <- function(alpha, Z) alpha[pairs[, 1]] + alpha[pairs[, 2]] +
    rowSums(Z[pairs[, 1], , drop = FALSE] * Z[pairs[, 2], , drop = FALSE])
  drawn <- sapply(seq_len(6), function(b) logits(boot$alpha[, b], boot$Z[, , b]))
  fitted <- logits(boot_fit$alpha, boot_fit$Z)
  # Each kind by hand from the estimates and the draws (rows) at level 0.5.
  by_hand <- list(
    normal = function(estimate, draws) estimate + outer(apply(draws, 1, sd), qnorm(c(0.25, 0.75))),
    bias_corrected = function(estimate, draws) {
      2 * estimate - rowMeans(draws) + outer(apply(draws, 1, sd), qnorm(c(0.25, 0.75)))
    },
    basic = function(estimate, draws) {
      2 * estimate - t(apply(draws, 1, quantile, c(0.75, 0.25), names = FALSE))
    },
    percentile = function(estimate, draws) t(apply(draws, 1, quantile, c(0.25, 0.75), names = FALSE))
  )
  for (type in names(by_hand)) {
    alpha <- confint(boot, "alpha", level = 0.5, type = type)
    expect_equal(unname(alpha), unname(by_hand[[type]](boot_fit$alpha, boot$alpha)), label = type)
    ties <- confint(boot, pairs, level = 0.5, type = type)
    expect_equal(unname(ties), plogis(unname(by_hand[[type]](fitted, drawn))), label = type)
    # The tie probabilities do not depend on how the positions were rotated.
    expect_equal(unname(confint(boot, pairs[, 2:1], level = 0.5, type = type)), unname(ties),
                 label = type)
    expect_identical(dim(confint(boot, pairs[0, ], type = type)), c(0L, 2L), label = type)
  }
  expect_identical(confint(boot, pairs), confint(boot, pairs, type = "normal"))
  expect_identical(colnames(confint(boot, level = 0.8)), c("10 %", "90 %"))
  expect_equal(boot$alpha_interval, confint(boot, "alpha"))

  intervals <- confint(boot, pairs, level = 0.5)
  expect_identical(rownames(intervals), c("v1~v2", "v30~v4", "v5~v2"))
  named <- data.frame(from = c("v1", "v30", "v5"), to = factor(c("v2", "v4", "v2")))
  expect_identical(confint(boot, named, level = 0.5), intervals)
})

test_that("a refit's end is how its ascent stopped, unless its estimates ran off", {
  # Scripted refits: only what tells how a fit ended.
  refit <- function(stopped, alpha_penalty = 0.1, isolated = integer(0), complete = integer(0),
                    growing = FALSE) {
    list(stopped = stopped, converged = stopped == "converged", alpha_penalty = alpha_penalty,
         problems = list(isolated = isolated, complete = complete, growing = growing))
  }
  cases <- list(
    list(refit("converged"), "converged"),
    list(refit("no_rise"), "no_rise"),
    list(refit("niter"), "niter"),
    list(refit("rounding"), "rounding"),
    list(refit("niter", growing = TRUE), "runs_off"),
    list(refit("converged", alpha_penalty = 0, isolated = 3L), "runs_off"),
    list(refit("no_rise", alpha_penalty = 0, complete = 2L), "runs_off"),
    # The prior on the degrees keeps a node without a tie finite.
    list(refit("converged", isolated = 3L), "converged"),
    # A fit saved before fits said how they stopped.
    list(list(converged = FALSE, problems = list()), "niter")
  )
  for (case in cases) {
    expect_identical(refit_stop(case[[1]]), case[[2]], label = case[[2]])
  }
})

test_that("refits that did not converge are counted by cause, and the warning says what each means", {
  with_settings <- function(...) {
    fit <- boot_fit
    changes <- list(...)
    fit[names(changes)] <- changes
    fit
  }
  scripted <- function(stopped) lapply(stopped, function(end) {
    list(alpha = unname(boot_fit$alpha), Z = unname(boot_fit$Z), stopped = end, iterations = 10L)
  })
  # Each case: the fit, how its three refits ended, patterns the warning
  # holds (no warning where there are none), patterns it must not hold, and
  # what print() and summary() show.
  cases <- list(
    converged = list(boot_fit, rep("converged", 3), NULL, NULL, "3 networks drawn and refitted\n"),
    line_search = list(boot_fit, c("converged", "no_rise", "no_rise"),
                       c("2 of the 3 refits did not converge", "2 stopped where no shorter step rose",
                         "near their maximum"),
                       "niter", "; 2 not converged: 2 where no shorter step rose\n"),
    both = list(boot_fit, c("niter", "no_rise", "converged"),
                c("2 of the 3 refits", "1 stopped where no shorter step rose",
                  "1 stopped at `niter` = 5000 iterations", "larger `niter`"),
                NULL, "1 where no shorter step rose, 1 at `niter`"),
    runs_off = list(with_settings(penalty = 0), c("runs_off", "converged", "converged"),
                    c("1 of the 3 refits", "ran off", "widens the intervals spuriously",
                      "positive `penalty` and bootstrap"),
                    c("niter", "alpha_penalty"), "1 with estimates that ran off"),
    runs_off_degrees = list(with_settings(alpha_penalty = 0), c("runs_off", "converged", "converged"),
                            "positive `alpha_penalty` and bootstrap", "`penalty`",
                            "1 with estimates that ran off"),
    # With tol = 0 a refit ends at the rounding or at niter, as asked.
    no_tol = list(with_settings(tol = 0), c("rounding", "rounding", "niter"), NULL, NULL,
                  "3 not converged: 1 at `niter`, 2 at the objective's rounding"),
    no_tol_line_search = list(with_settings(tol = 0), c("rounding", "no_rise", "niter"),
                              "1 of the 3 refits did not converge: 1 stopped where no shorter",
                              "niter", "1 where no shorter step rose")
  )
  for (case in names(cases)) {
    fit <- cases[[case]][[1]]
    stopped <- cases[[case]][[2]]
    warnings <- character(0)
    boot <- withCallingHandlers(
      boot_result(fit, scripted(stopped), 0.9, 1:3, NULL),
      tessora_fit_warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    expect_identical(boot$stopped, stopped, label = case)
    expect_identical(unname(boot$stops[refit_ends]),
                     vapply(refit_ends, function(end) sum(stopped == end), 0L, USE.NAMES = FALSE),
                     label = case)
    expect_length(warnings, as.integer(length(cases[[case]][[3]]) > 0))
    for (pattern in cases[[case]][[3]]) expect_match(warnings, pattern, fixed = TRUE, label = case)
    for (pattern in cases[[case]][[4]]) expect_no_match(warnings, pattern, fixed = TRUE, label = case)
    expect_output(print(boot), cases[[case]][[5]], fixed = TRUE, label = case)
    expect_output(print(summary(boot)), cases[[case]][[5]], fixed = TRUE, label = case)
  }
  expect_identical(boot$converged, c(TRUE, FALSE, TRUE))
})

test_that("refits that stop at niter are counted and warned about", {
  fit <- lsm_quiet(boot_network(), 2, niter = 20)
  expect_warning(boot <- lsm_boot(fit, nsim = 2, seed = 1, progress = FALSE),
                 "2 of the 2 refits did not converge: 2 stopped at `niter` = 20",
                 fixed = TRUE, class = "tessora_fit_warning")
  expect_identical(boot$converged, c(FALSE, FALSE))
  expect_identical(boot$stopped, c("niter", "niter"))
  expect_output(print(boot), "2 not converged: 2 at `niter`", fixed = TRUE)
})

test_that("a sampled fit is bootstrapped by the sampled likelihood, with its own settings", {
  K <- karate
  K[1, 34] <- K[34, 1] <- NA
  set.seed(4)
  D <- matrix(rbinom(900, 1, 0.2), 30, 30)
  diag(D) <- 0
  D[2, 5] <- NA
  settings <- list(likelihood = "sampled", cores = 1, niter = 20, seed = 3,
                   control = lsm_control(draws = 12), progress = FALSE)
  # Each fit, and the network its refit b is fitted to by lsm() itself: the
  # draw's ties, with the fit's unobserved pairs unobserved.
  cases <- list(
    undirected = list(fit = do.call(lsm, c(list(K, 2), settings)), network = function(fit, ties) {
      A <- matrix(0, fit$n, fit$n, dimnames = dimnames(K))
      A[ties] <- A[ties[, 2:1]] <- 1
      A[fit$unobserved] <- A[fit$unobserved[, 2:1]] <- NA
      A
    }),
    directed = list(fit = do.call(lsm, c(list(D, 1), settings)), network = function(fit, ties) {
      A <- matrix(0, 30, 30)
      A[two_sided_entries(ties, 30, TRUE)] <- 1
      A[fit$unobserved] <- NA
      A
    })
  )
  for (case in names(cases)) {
    fit <- cases[[case]]$fit
    boot <- expect_no_warning(lsm_boot(fit, nsim = 3, seed = 1, progress = FALSE))
    expect_identical(boot$stopped, rep("niter", 3), label = case)
    expect_identical(boot$converged, rep(TRUE, 3), label = case)
    expect_identical(boot$iterations, rep(20L, 3), label = case)
    expect_output(print(boot), "sampled likelihood, refits of 20 iterations\n3 networks drawn and refitted\n",
                  fixed = TRUE)
    expect_output(print(summary(boot)), "3 networks drawn and refitted\n", fixed = TRUE)
    # The second refit is lsm()'s sampled fit of the second draw from the
    # fit, with the fit's settings, aligned onto the fit.
    at <- placed_parameters(fit)
    plan <- if (case == "undirected") thinning_plan(fit$alpha, fit$Z) else two_sided_plan(fit)
    drawn <- cases[[case]]$network(fit, with_seed(boot$draw_seeds[2], draw_thinned(plan)))
    refit <- do.call(lsm_quiet, c(list(drawn, ncol(at$Z), Z = at$Z, alpha = at$alpha),
                                  settings[names(settings) != "progress"]))
    aligned <- lsm_align(refit, fit)
    if (case == "undirected") {
      expect_equal(boot$alpha[, 2], aligned$alpha, tolerance = 1e-12)
      expect_equal(unname(boot$Z[, , 2]), unname(aligned$Z), tolerance = 1e-12)
    } else {
      expect_equal(unname(boot$alpha_in[, 2]), unname(aligned$alpha_in), tolerance = 1e-12)
      expect_equal(unname(boot$U[, , 2, drop = FALSE]), array(aligned$U, c(30, 1, 1)),
                   tolerance = 1e-12)
    }
  }
  # The refits run in their task's process, the same on every backend.
  skip_on_os("windows")
  two <- lsm_boot(cases$undirected$fit, nsim = 3, seed = 1, cores = 2, progress = FALSE)
  expect_identical(two$alpha, lsm_boot(cases$undirected$fit, nsim = 3, seed = 1, progress = FALSE)$alpha)
})

test_that("bad arguments are refused, naming the argument", {
  cases <- list(
    list(quote(lsm_boot(list(Z = 1))), "`fit`"),
    list(quote(lsm_boot(boot_fit, nsim = 1)), "`nsim`"),
    list(quote(lsm_boot(boot_fit, nsim = 2.5)), "`nsim`"),
    list(quote(lsm_boot(boot_fit, nsim = "10")), "`nsim`"),
    list(quote(lsm_boot(boot_fit, level = 1)), "`level`"),
    list(quote(lsm_boot(boot_fit, level = 0)), "`level`"),
    list(quote(lsm_boot(boot_fit, level = NA)), "`level`"),
    list(quote(lsm_boot(boot_fit, cores = 0)), "`cores`"),
    list(quote(lsm_boot(boot_fit, cores = 1.5)), "`cores`"),
    list(quote(lsm_boot(boot_fit, seed = "a")), "`seed`"),
    list(quote(lsm_boot(boot_fit, progress = NA)), "`progress`"),
    list(quote(confint(boot, level = 1.5)), "`level`"),
    list(quote(confint(boot, "beta")), "`parm`"),
    list(quote(confint(boot, type = "student")), "`type`"),
    list(quote(confint(boot, cbind(1, 2), type = c("basic", "normal"))), "`type`"),
    list(quote(confint(boot, cbind(1, 2, 3))), "`parm`"),
    list(quote(confint(boot, c(1, 2))), "`parm`"),
    list(quote(confint(boot, cbind(0, 2))), "`parm`"),
    list(quote(confint(boot, cbind(1, 31))), "`parm`"),
    list(quote(confint(boot, cbind(1.5, 2))), "`parm`"),
    list(quote(confint(boot, cbind("v1", "w2"))), "`parm`"),
    list(quote(confint(boot, cbind(3, 3))), "`parm`"),
    list(quote(confint(boot, data.frame(a = TRUE, b = FALSE))), "`parm`"),
    list(quote(plot(boot, level = -1)), "`level`")
  )
  boot <- lsm_boot(boot_fit, nsim = 2, seed = 1, progress = FALSE)
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE,
                 class = "tessora_argument_error", label = deparse(case[[1]]))
  }
})

test_that("the bootstrap is refused when its refits at once would not fit in memory", {
  one_refit <- lsm_bytes(boot_fit$n, 2)
  old <- options(tessora.memory_available = 1.5 * one_refit)
  on.exit(options(old))
  expect_s3_class(lsm_boot(boot_fit, nsim = 2, seed = 1, progress = FALSE), "lsm_boot")
  expect_error(lsm_boot(boot_fit, nsim = 2, seed = 1, cores = 2), "`cores`",
               class = "tessora_memory_error")
  options(tessora.memory_available = one_refit / 2)
  expect_error(lsm_boot(boot_fit, nsim = 2), class = "tessora_memory_error")
})

test_that("print, summary and plot describe the spread of every node", {
  boot <- lsm_boot(boot_fit, nsim = 4, seed = 5, progress = FALSE)
  expect_output(print(boot), "4 networks drawn and refitted")
  nodes <- summary(boot)$nodes
  expect_identical(rownames(nodes), rownames(boot$alpha))
  deviation <- boot$Z[7, , ] - boot_fit$Z[7, ]
  expect_equal(nodes$spread[7], sqrt(mean(colSums(deviation^2))))
  expect_output(print(summary(boot)), "least certain nodes")

  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(boot, level = 0.5, main = "boot"), boot)
  one <- lsm_boot(lsm_quiet(boot_network(), 1), nsim = 2, seed = 1, progress = FALSE)
  expect_identical(plot(one), one)
})
