# How fast the fit reaches the optimum, and what it costs on small networks.
#
# Usage, after installing the package (bench/optimum.sh does both and also
# installs the base version to compare with):
#   Rscript bench/optimum.R [--reps R] [--sizes n ...] [--base LIB]
#
# Large networks (default n = 2000 and 4000; k = 2, alpha ~ N(-2.1, 0.5),
# z ~ N(0, I), one network per n): for each objective (penalty 0 and 1), in
# one run, interleaved, R times each of
#   quasi_newton  lsm() as it is by default (its own tolerance);
#   plain         lsm(control = lsm_control(method = "plain"), tol = 1e-7),
#                 the rounds with the tolerance that was their default;
#   lbfgsb        stats::optim(method = "L-BFGS-B") with the analytic
#                 gradient, dense R code for the exact objective, from the
#                 same spectral start, to its own convergence (factr = 1e5).
# The time of each lbfgsb run up to the first evaluation within 1e-8
# (relative) of the best objective any method reached is also reported. The
# routine's cost of one iteration (from calls of 11 and 21 iterations) gives
# each time in iterations. lsm() times include its spectral start.
#
# Small networks: karate (penalised), the Florentine marriages without the
# isolated node 12 (penalised), model networks of n = 50 and 200, and
# lsm_select() at n = 400 over its default grid, each timed in a fresh R
# process against the library given by --base (the version before the
# quasi-Newton ascent), alternating, R times each; the fits' objectives and
# lsm_select()'s choice are compared.
#
# Medians over the repetitions; the CPU is printed first.

args <- commandArgs(trailingOnly = TRUE)

# The objective at the end of a fit: its history was `loglik` in versions
# before the elements were renamed.
final_objective <- function(fit) {
  history <- if (is.null(fit$objective)) fit$loglik else fit$objective
  history[length(history)]
}
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) return(default)
  rest <- args[-seq_len(at)]
  stop <- which(startsWith(rest, "--"))
  rest[seq_len(if (length(stop) > 0) stop[1] - 1 else length(rest))]
}

# The small cases, in a child process: with --small, prints one line per
# case; with --count CASE TIMES, fits CASE once and then TIMES times more,
# for bench/small.sh to count the instructions of under callgrind.
if (length(args) > 0 && args[1] %in% c("--small", "--count")) {
  suppressPackageStartupMessages(library(tessora))
  model <- function(n, seed) {
    set.seed(seed)
    Z <- matrix(rnorm(2 * n), n)
    alpha <- rnorm(n, -0.5, 0.5)
    theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
    A <- matrix(0, n, n)
    upper <- upper.tri(A)
    A[upper] <- runif(sum(upper)) < plogis(theta[upper])
    A + t(A)
  }
  data(flo, package = "network", envir = environment())
  quiet <- function(expr) suppressWarnings(expr)
  time <- function(f, times) {
    f()
    seconds <- vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0)
    stats::median(seconds)
  }
  cases <- list(
    karate = function() quiet(lsm(karate, 2, progress = FALSE)),
    flo = function() quiet(lsm(flo[-12, -12], 2, progress = FALSE)),
    model50 = local({A <- model(50, 1); function() quiet(lsm(A, 2, progress = FALSE))}),
    model200 = local({A <- model(200, 2); function() quiet(lsm(A, 2, progress = FALSE))}),
    model200_ml = local({A <- model(200, 3); function() quiet(lsm(A, 2, penalty = 0, progress = FALSE))})
  )
  if (args[1] == "--count") {
    for (i in seq_len(1 + as.integer(args[3]))) cases[[args[2]]]()
    quit(save = "no")
  }
  for (name in names(cases)) {
    fit <- cases[[name]]()
    cat(sprintf("%s %.6f %.12g %d\n", name, time(cases[[name]], if (name == "model200_ml") 5 else 20),
                final_objective(fit), fit$iterations))
  }
  A <- model(400, 4)
  select <- function() quiet(lsm_select(A, seed = 1))
  began <- proc.time()[["elapsed"]]
  choice <- select()
  seconds <- proc.time()[["elapsed"]] - began
  cat(sprintf("select400 %.6f %d %g\n", seconds, choice$k, choice$penalty))
  quit(save = "no")
}

reps <- as.integer(option("--reps", 3))
sizes <- as.integer(option("--sizes", c(2000, 4000)))
base <- option("--base", character(0))
suppressPackageStartupMessages(library(tessora))
cat("CPU:", sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE),
                                                value = TRUE)), "\n")

network <- function(n, seed = 1) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n)
  alpha <- rnorm(n, -2.1, 0.5)
  A <- matrix(0, n, n)
  for (first in seq(1L, n, by = 500L)) {
    cols <- first:min(n, first + 499L)
    theta <- outer(alpha, alpha[cols], "+") + Z %*% t(Z[cols, , drop = FALSE])
    A[, cols] <- matrix(runif(length(theta)), n) < plogis(theta)
  }
  A[lower.tri(A, diag = TRUE)] <- 0
  A + t(A)
}

# The exact objective and its gradient in theta = (alpha, Z), dense.
dense_objective <- function(A, k, penalty) {
  n <- nrow(A)
  last <- NULL
  at <- function(theta) {
    if (!identical(theta, last$theta)) {
      alpha <- theta[seq_len(n)]
      Z <- matrix(theta[-seq_len(n)], n, k)
      logits <- outer(alpha, alpha, "+") + tcrossprod(Z)
      P <- plogis(logits)
      diag(P) <- 0
      terms <- A * logits - (pmax(logits, 0) + log1p(exp(-abs(logits))))
      diag(terms) <- 0
      G <- A - P
      last <<- list(theta = theta,
                    value = sum(terms) / 2 - penalty / 2 * sum(Z^2),
                    gradient = c(rowSums(G), G %*% Z - penalty * Z))
    }
    last
  }
  list(value = function(theta) at(theta)$value, gradient = function(theta) at(theta)$gradient)
}

per_iteration <- function(A, Z, alpha) {
  pgd <- tessora:::lsm_pgd
  time <- function(m) min(replicate(3, system.time(pgd(A, Z, alpha, 1e-4, 1e-4, m))[["elapsed"]]))
  (time(21) - time(11)) / 10
}

rows <- list()
for (n in sizes) {
  A <- network(n)
  start <- lsm_init(A, 2)
  iteration <- per_iteration(A, start$Z, start$alpha)
  for (penalty in c(0, 1)) {
    Z0 <- if (penalty > 0) sweep(start$Z, 2, colMeans(start$Z)) else start$Z
    dense <- dense_objective(A, 2, penalty)
    for (rep in seq_len(reps)) {
      for (method in c("quasi_newton", "plain", "lbfgsb")) {
        began <- proc.time()[["elapsed"]]
        if (method == "lbfgsb") {
          trail <- numeric(0)
          at <- numeric(0)
          value <- function(theta) {
            v <- dense$value(theta)
            trail <<- c(trail, v)
            at <<- c(at, proc.time()[["elapsed"]] - began)
            -v
          }
          fit <- stats::optim(c(start$alpha, Z0), value, function(theta) -dense$gradient(theta),
                              method = "L-BFGS-B", control = list(maxit = 2000, factr = 1e5))
          seconds <- proc.time()[["elapsed"]] - began
          rows[[length(rows) + 1]] <- list(n = n, penalty = penalty, rep = rep, method = method,
                                           seconds = seconds, value = -fit$value,
                                           evaluations = fit$counts[["function"]],
                                           iterations = NA, trail = trail, at = at)
        } else {
          control <- lsm_control(method = method)
          tol <- if (method == "plain") 1e-7 else formals(lsm)$tol
          # The objective without the degrees' prior, which the plain rounds
          # cannot climb, and from the one start that L-BFGS-B has.
          fit <- suppressWarnings(lsm(A, 2, penalty = penalty, alpha_penalty = 0, nstart = 1,
                                      tol = tol, control = control, progress = FALSE))
          seconds <- proc.time()[["elapsed"]] - began
          rows[[length(rows) + 1]] <- list(n = n, penalty = penalty, rep = rep, method = method,
                                           seconds = seconds, value = final_objective(fit),
                                           evaluations = NA, iterations = fit$iterations)
        }
        rm(fit)
        invisible(gc())
      }
    }
    group <- Filter(function(r) r$n == n && r$penalty == penalty, rows)
    best <- max(vapply(group, function(r) max(r$value, r$trail), 0))
    cat(sprintf("\nn = %d, penalty = %g: one routine iteration %.4f s; best objective %.10g\n",
                n, penalty, iteration, best))
    cat(sprintf("%-13s %9s %11s %10s %11s %10s\n", "method", "seconds", "iterations",
                "gap", "evaluations", "to 1e-8 s"))
    for (method in c("quasi_newton", "plain", "lbfgsb")) {
      runs <- Filter(function(r) r$method == method, group)
      med <- function(f) stats::median(vapply(runs, f, 0))
      reach <- if (method == "lbfgsb") {
        med(function(r) r$at[which(best - r$trail <= 1e-8 * abs(best))[1]])
      } else NA
      cat(sprintf("%-13s %9.2f %11.1f %10.2e %11s %10s\n", method, med(function(r) r$seconds),
                  med(function(r) r$seconds) / iteration, (best - med(function(r) r$value)) / abs(best),
                  if (method == "lbfgsb") format(med(function(r) r$evaluations)) else
                    format(med(function(r) r$iterations)),
                  if (is.na(reach)) "" else sprintf("%.2f", reach)))
    }
    qn <- stats::median(vapply(Filter(function(r) r$method == "quasi_newton", group),
                               function(r) r$seconds, 0))
    lb <- stats::median(vapply(Filter(function(r) r$method == "lbfgsb", group),
                               function(r) r$at[which(best - r$trail <= 1e-8 * abs(best))[1]], 0))
    cat(sprintf("quasi_newton / lbfgsb (to 1e-8): %.3f\n", qn / lb))
  }
  rm(A)
  invisible(gc())
}

if (length(base) > 0) {
  script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  here <- Sys.getenv("R_LIBS")
  small <- list(base = list(), new = list())
  for (rep in seq_len(reps)) {
    for (version in c("base", "new")) {
      lib <- if (version == "base") base else here
      out <- system2("Rscript", c(script, "--small"), stdout = TRUE, env = paste0("R_LIBS=", lib))
      small[[version]][[rep]] <- read.table(text = out, col.names = c("case", "seconds", "a", "b"),
                                            colClasses = c("character", "numeric", "numeric", "numeric"))
    }
  }
  cat("\nSmall networks, median seconds over", reps, "runs (fresh process each):\n")
  cat(sprintf("%-12s %10s %10s %8s   %s\n", "case", "base", "new", "new/base", "base vs new"))
  for (case in small$base[[1]]$case) {
    get <- function(version, column) {
      stats::median(vapply(small[[version]], function(t) t[t$case == case, column], 0))
    }
    b <- get("base", "seconds")
    w <- get("new", "seconds")
    detail <- if (case == "select400") {
      sprintf("choice k = %g, penalty = %g vs k = %g, penalty = %g",
              get("base", "a"), get("base", "b"), get("new", "a"), get("new", "b"))
    } else {
      sprintf("objective %.10g vs %.10g; iterations %g vs %g", get("base", "a"), get("new", "a"),
              get("base", "b"), get("new", "b"))
    }
    cat(sprintf("%-12s %10.4f %10.4f %8.3f   %s\n", case, b, w, w / b, detail))
  }
}
