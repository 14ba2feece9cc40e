# The calibration of lsm_boot()'s intervals of tie probabilities. On networks
# drawn from the model (k = 2, alpha ~ N(-1.5, 0.5), z ~ N(0, I)), fitted by
# the default penalised lsm(A, 2), it prints per network the share of a
# random sample of pairs whose interval covers the true probability, and
# their mean width: for confint()'s percentile intervals, and for the basic
# intervals on the logit scale (the fitted logit reflected about the
# refits' quantiles), which correct a bias of the refits to first order.
#   R_LIBS=build/NAME/lib Rscript tools/boot_calibration.R [networks] [nsim] [cores]
library(tessora)
options(width = 120)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
networks <- if (length(args) >= 1) args[1] else 5
nsim <- if (length(args) >= 2) args[2] else 100
cores <- if (length(args) >= 3) args[3] else 8
sizes <- c(200, 500)
pairs_per_network <- 200
level <- 0.9

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat("CPU: ", cpu, "; nsim = ", nsim, ", cores = ", cores, ", ", pairs_per_network,
    " pairs per network, level ", level, "\n\n", sep = "")

model_network <- function(n, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n, 2)
  alpha <- rnorm(n, -1.5, 0.5)
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  A <- matrix(0, n, n)
  upper <- upper.tri(A)
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  list(A = A + t(A), theta = theta)
}

rows <- list()
for (n in sizes) for (r in seq_len(networks)) {
  truth <- model_network(n, 1000 * n + r)
  began <- proc.time()[["elapsed"]]
  fit <- lsm(truth$A, 2, progress = FALSE)
  boot <- lsm_boot(fit, nsim = nsim, seed = r, cores = cores, progress = FALSE)
  seconds <- proc.time()[["elapsed"]] - began

  set.seed(r)
  upper <- which(upper.tri(truth$A), arr.ind = TRUE)
  pairs <- upper[sample(nrow(upper), pairs_per_network), ]
  p <- plogis(truth$theta[pairs])
  percentile <- confint(boot, pairs, level = level)
  # Basic intervals on the logit scale from the same draws.
  fitted_logit <- predict(fit, type = "link")[pairs]
  logit_ends <- qlogis(percentile)
  basic <- plogis(cbind(2 * fitted_logit - logit_ends[, 2], 2 * fitted_logit - logit_ends[, 1]))
  covered <- function(ci) mean(ci[, 1] <= p & p <= ci[, 2])
  rows[[length(rows) + 1]] <- data.frame(
    n = n, network = r, edges = fit$edges,
    coverage = covered(percentile), width = mean(percentile[, 2] - percentile[, 1]),
    basic_coverage = covered(basic), basic_width = mean(basic[, 2] - basic[, 1]),
    not_converged = sum(!boot$converged), seconds = round(seconds, 1))
  print(rows[[length(rows)]], row.names = FALSE, digits = 3)
}
table <- do.call(rbind, rows)
cat("\nPer network:\n")
print(table, row.names = FALSE, digits = 3)
cat("\nMean over the networks of each n:\n")
print(aggregate(cbind(coverage, width, basic_coverage, basic_width, seconds) ~ n, table, mean),
      row.names = FALSE, digits = 3)
