# One small fit, run `times` times after a first run, for bench/small.sh to
# count its instructions under callgrind:
#   Rscript bench/small.R CASE TIMES
# CASE is karate, flo (the Florentine marriages without the isolated node
# 12), model50, model200 (penalised) or model200_ml (penalty 0): the
# networks of bench/optimum.R's small cases.
suppressPackageStartupMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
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
A <- switch(args[1], karate = karate, flo = flo[-12, -12], model50 = model(50, 1),
            model200 = model(200, 2), model200_ml = model(200, 3))
penalty <- if (args[1] == "model200_ml") 0 else 0.3
fit <- function() suppressWarnings(lsm(A, 2, penalty = penalty, progress = FALSE))
fit()
for (i in seq_len(as.integer(args[2]))) fit()
