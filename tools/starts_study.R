# Whether lsm()'s default starts find the best maximum on small networks:
# on 15 model networks of 50 nodes (alpha ~ N(-2, 0.7), Z ~ N(0, I_2)), the
# default fit against the best of 60 further starts (nstart = 20 with three
# other seeds), at the default penalty and degrees' prior. Also how many
# distinct maxima those starts ended at, and how the single spectral start
# fares.
# Run with the package installed:
#   Rscript tools/starts_study.R [cores]
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
source("tools/study.R")
study_header(cores)

draw <- function(seed, n = 50) {
  set.seed(seed)
  Z <- matrix(stats::rnorm(n * 2), n, 2)
  alpha <- stats::rnorm(n, -2, 0.7)
  P <- stats::plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  upper <- upper.tri(A)
  A[upper] <- stats::runif(sum(upper)) < P[upper]
  A + t(A)
}
quiet <- function(...) suppressMessages(suppressWarnings(lsm(..., progress = FALSE)))
end <- function(fit) fit$objective[length(fit$objective)]

one <- function(seed) {
  A <- draw(seed)
  started <- proc.time()[["elapsed"]]
  default <- quiet(A, 2)
  seconds <- proc.time()[["elapsed"]] - started
  single <- quiet(A, 2, nstart = 1)
  others <- lapply(2:4, function(s) quiet(A, 2, nstart = 20, seed = s))
  ends <- unlist(lapply(others, function(fit) fit$starts$objective))
  best <- max(end(default), vapply(others, end, 0))
  distinct <- 1L + sum(diff(sort(ends, decreasing = TRUE)) < -1e-5 * abs(best))
  data.frame(seed = seed, density = mean(A[upper.tri(A)]), best = best,
             default_gap = (best - end(default)) / abs(best),
             single_gap = (best - end(single)) / abs(best),
             distinct_maxima = distinct, default_seconds = seconds)
}
table <- do.call(rbind, parallel::mclapply(1:15, one, mc.cores = cores))
print(table, digits = 4)
cat("\nThe default reached the best (within 1e-8) on", sum(table$default_gap <= 1e-8),
    "of 15 networks; the spectral start alone on", sum(table$single_gap <= 1e-8), "\n")
