# The model is evaluated in one sweep over the pairs i >= j, in column
# panels of 64: these cases put the panel edges, the shortcuts for 0/1
# entries (per entry, for a network that is all 0/1, and for one that is 0/1
# plus a common shift), the guards and the path for an asymmetric A where
# they can go wrong.

sweep_cases <- function() {
  net <- function(n, k, seed = n) network_case(n, k, seed)
  weighted <- function(case, seed) {
    set.seed(seed)
    W <- matrix(sample(c(0, 0.5, 2, -1), length(case$A), replace = TRUE), nrow(case$A))
    case$A <- case$A * (W + t(W)) # symmetric, not 0/1
    case
  }
  asymmetric <- function(case, seed) {
    set.seed(seed)
    flip <- matrix(runif(length(case$A)) < 0.1, nrow(case$A))
    case$A[flip] <- 1 - case$A[flip]
    case
  }
  # A 0/1 network but for one pair, which takes the path for other entries.
  one_weight <- function(case) {
    case$A[5, 60] <- case$A[60, 5] <- 0.5
    case
  }
  # A 0/1 network whose diagonal holds probabilities, as the fit sets it.
  fractional_diagonal <- function(case) {
    diag(case$A) <- seq(0.05, 0.95, length.out = nrow(case$A))
    case
  }
  # A 0/1 network plus a common s, diagonal included, as a penalty hands it
  # over: its entries off the diagonal are s and 1 + s.
  shifted <- function(case, s) {
    case$A <- case$A + s
    case
  }
  # Every entry off the diagonal one value, the shift's smallest case.
  constant <- function(case, value) {
    case$A[] <- value
    diag(case$A) <- 0
    case
  }
  # Pairs of the first nodes near 1 and of the fourth near 0, left out by the
  # guards (some exactly 0 or 1) while the rest stay in.
  saturated <- function(case) {
    case$alpha[1:3] <- 30
    case$alpha[4] <- -30
    case
  }
  list(
    list(label = "n = 1", case = list(A = matrix(0, 1, 1), Z = matrix(0.3, 1, 2), alpha = 0.4)),
    list(label = "n = 1, A = 1", case = list(A = matrix(1, 1, 1), Z = matrix(0.3, 1, 2), alpha = 0.4)),
    list(label = "n = 1, A = 0.5", case = list(A = matrix(0.5, 1, 1), Z = matrix(0, 1, 0), alpha = -1)),
    list(label = "n = 2, k = 0", case = net(2, 0)),
    list(label = "n = 3, k = 5 > n", case = net(3, 5)),
    list(label = "n = 9, one partial panel", case = net(9, 2)),
    list(label = "n = 63", case = net(63, 3)),
    list(label = "n = 64, one full panel", case = net(64, 3)),
    list(label = "n = 65, one entry past a panel", case = net(65, 2)),
    list(label = "n = 150, three panels", case = net(150, 3)),
    list(label = "weighted, n = 70", case = weighted(net(70, 2), 1)),
    list(label = "asymmetric 0/1, n = 70", case = asymmetric(net(70, 2), 2)),
    list(label = "asymmetric weighted, n = 130", case = asymmetric(weighted(net(130, 1), 3), 4)),
    list(label = "0/1 but one entry, n = 70", case = one_weight(net(70, 2))),
    list(label = "0/1 with saturated pairs, n = 66", case = saturated(net(66, 2))),
    list(label = "0/1 off the diagonal, n = 70", case = fractional_diagonal(net(70, 2))),
    list(label = "0/1 off the diagonal, saturated, n = 66",
         case = saturated(fractional_diagonal(net(66, 2)))),
    list(label = "asymmetric 0/1 with saturated pairs, n = 66",
         case = saturated(asymmetric(net(66, 2), 5))),
    list(label = "shifted by 1/34, n = 63", case = shifted(net(63, 3), 1 / 34)),
    list(label = "shifted by 0.5, n = 64, k = 0", case = shifted(net(64, 0), 0.5)),
    list(label = "shifted by 3/1000, n = 65, k = 1", case = shifted(net(65, 1), 3 / 1000)),
    list(label = "shifted by 1, entries 1 and 2, n = 65", case = shifted(net(65, 3), 1)),
    list(label = "shifted, fractional diagonal, n = 130",
         case = fractional_diagonal(shifted(net(130, 3), 1 / 34))),
    list(label = "shifted with saturated pairs, n = 66",
         case = saturated(shifted(net(66, 2), 1 / 34))),
    list(label = "shifted but one entry, n = 70", case = one_weight(shifted(net(70, 2), 1 / 34))),
    list(label = "one value off the diagonal, n = 70", case = constant(net(70, 2), 0.75)),
    list(label = "shifted, n = 2", case = shifted(net(2, 1), 1 / 34)),
    list(label = "asymmetric, n = 2", case = list(A = matrix(c(0, 1, 0, 0), 2, 2),
                                                  Z = matrix(c(0.1, -0.2), 2, 1),
                                                  alpha = c(0.3, -0.1)))
  )
}

test_that("the sweep matches the reference fit across panel edges and kinds of A", {
  for (entry in sweep_cases()) {
    net <- entry$case
    got <- fit(net$A, net$Z, net$alpha, 0.01, 0.02, niter = 3L)
    want <- ref_fit(net$A, net$Z, net$alpha, 0.01, 0.02, 3L)
    expect_equal(got, want, tolerance = 1e-10, label = entry$label)
    expect_identical(got$obj[4], ref_objective(net$A, got$Phat), label = entry$label)
    expect_identical(got$Phat, ref_probabilities_exact(got$alpha, got$Z), label = entry$label)
    expect_identical(got$Phat, t(got$Phat), label = entry$label)
  }
})

test_that("the objective and the alpha step are exact in both kinds of evaluation", {
  for (entry in sweep_cases()) {
    net <- entry$case
    n <- nrow(net$A)
    start <- fit(net$A, net$Z, net$alpha, niter = 0L)
    expect_identical(start$Phat, ref_probabilities_exact(net$alpha, net$Z), label = entry$label)
    step <- fit(net$A, net$Z, net$alpha, 0.001, 0.003, niter = 1L)
    # The first entry comes from an iteration's evaluation, which keeps no
    # P; it must equal the ordered objective of the P the last one returns.
    expect_identical(step$obj[1], ref_objective(net$A, start$Phat), label = entry$label)
    gradient <- numeric(n)
    for (c in seq_len(n)) gradient <- gradient + (net$A[, c] - start$Phat[, c])
    expect_identical(step$alpha, gradient * (0.003 + 0.003) + net$alpha, label = entry$label)
  }
})

test_that("a negative zero in A counts as zero", {
  net <- network_case(70, 2, seed = 5)
  A <- net$A
  A[A == 0 & lower.tri(A)] <- -0
  expect_identical(fit(A, net$Z, net$alpha, niter = 3L), fit(net$A, net$Z, net$alpha, niter = 3L))
})

test_that("a NaN in A off the diagonal is seen from both of its rows", {
  net <- network_case(70, 2, seed = 6)
  for (where in list(c(3, 68), c(68, 3))) {
    A <- net$A
    A[where[1], where[2]] <- NaN
    result <- fit(A, net$Z, net$alpha, niter = 0L)
    expect_identical(result$obj, ref_objective(A, result$Phat))
    expect_true(is.nan(result$obj))
  }
})

test_that("probabilities and logs equal R's exp and log at every kind of argument", {
  # With k = 0 the logits are alpha_i + alpha_j exactly, so Phat must be R's
  # sigmoid of them bit for bit. Enough pairs for rare differences in the
  # last bit to show, taking exp and log through each of their paths:
  # saturation and overflow, logits below 2^-54, arguments of log on both
  # sides of the edge of its window around 1 (p or 1 - p of 15/16, at
  # logits near +-log(15)), subnormal and zero probabilities beyond the
  # guards, and the tail of a column that fills no whole vector.
  set.seed(3)
  edge <- log(15) / 2 + runif(60, -2e-3, 2e-3)
  alpha <- c(runif(150, -12, 12), edge, -edge, 260, -260, 360, -372, 1e-17, -1e-17, 0)
  n <- length(alpha)
  binary <- draw_ties(matrix(0.3, n, n))
  weighted <- binary * sample(c(0.5, 2), n^2, replace = TRUE)
  weighted <- weighted + t(weighted)
  for (A in list(binary, weighted, t(weighted * upper.tri(weighted)))) {
    result <- fit(A, matrix(0, n, 0), alpha, niter = 0L)
    expect_identical(result$Phat, ref_probabilities(alpha, matrix(0, n, 0)))
    expect_identical(result$obj, ref_objective(A, result$Phat))
  }
})

test_that("the objective of a single pair is R's log of its probability", {
  # Node 1's pairs with nodes 3 to 5 and all of node 2's but one are
  # saturated and node 1's correction is skipped, so the objective is the
  # one term of the pair (1, 2) exactly: each log is read on its own, where
  # a sum would hide a difference in its last bit. Logits cluster at +-log(15),
  # where p or 1 - p crosses 15/16, an edge of the log's window around 1.
  set.seed(4)
  logits <- c(runif(600, -20.7, 20.7), log(15) + runif(600, -4e-3, 4e-3),
              -log(15) + runif(600, -4e-3, 4e-3))
  ties <- c(rbinom(600, 1, 0.5), rep(1, 600), rep(0, 600))
  one_pair <- function(logit, tie) {
    alpha <- c(400, logit - 400, -800, -800, -800)
    A <- matrix(0, 5, 5)
    A[1, 2] <- A[2, 1] <- tie
    result <- fit(A, matrix(0, 5, 0), alpha, niter = 0L)
    p <- 1 / (exp(-(alpha[1] + alpha[2])) + 1)
    c(result$Phat[2, 1], p, result$obj, log(if (tie == 1) p else 1 - p))
  }
  got <- mapply(one_pair, logits, ties)
  expect_identical(got[1, ], got[2, ])
  expect_identical(got[3, ], got[4, ])
})
