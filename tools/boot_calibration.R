# The calibration of lsm_boot()'s intervals. On networks drawn from the
# model (k = 2, alpha ~ N(mu, 0.7^2) with mu set for the density, z ~ N(0,
# I_2)), fitted by the default lsm(A, 2), it measures for every kind of
# interval that confint() takes from the same draws the share of a random
# sample of pairs whose interval covers the true tie probability, and the
# share of nodes whose interval covers the true alpha (of the centred
# positions, which the fit's alpha estimate), with their mean widths.
# Prints one line per network as it goes, then the table of the means over
# the networks of each setting.
#   R_LIBS=build/NAME/lib Rscript tools/boot_calibration.R [networks] [nsim] [cores]
# The defaults, 4 networks of each of 8 settings, 100 draws and 4 cores, take
# about 10 minutes.
library(tessora)
options(width = 120)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
networks <- if (length(args) >= 1) args[1] else 4
nsim <- if (length(args) >= 2) args[2] else 100
cores <- if (length(args) >= 3) args[3] else 4
sizes <- c(200, 500)
densities <- c(0.03, 0.06, 0.1, 0.15)
alpha_sd <- 0.7
pairs_per_network <- 500
level <- 0.9
types <- c("normal", "bias_corrected", "basic", "percentile")

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat("CPU: ", cpu, "; nsim = ", nsim, ", cores = ", cores, ", ", networks,
    " networks per setting, ", pairs_per_network, " pairs per network, level ", level, "\n\n",
    sep = "")

# The mean of alpha that gives the density, by Monte Carlo over the model.
mean_for <- function(density) {
  set.seed(1)
  m <- 2e5
  spread <- rnorm(m, 0, sqrt(2) * alpha_sd) + rowSums(matrix(rnorm(2 * m), m) * matrix(rnorm(2 * m), m))
  uniroot(function(mu) mean(plogis(2 * mu + spread)) - density, c(-10, 3))$root
}

model_network <- function(n, mu, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(2 * n), n, 2)
  alpha <- rnorm(n, mu, alpha_sd)
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  A <- matrix(0, n, n)
  upper <- upper.tri(A)
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  # The same logits with the positions centred, as the fit centres them.
  centre <- colMeans(Z)
  centred_alpha <- alpha + drop((Z - rep(centre, each = n)) %*% centre) + sum(centre^2) / 2
  list(A = A + t(A), theta = theta, alpha = centred_alpha)
}

covered <- function(ci, truth) mean(ci[, 1] <= truth & truth <= ci[, 2])

rows <- list()
began_all <- proc.time()[["elapsed"]]
for (n in sizes) for (density in densities) {
  mu <- mean_for(density)
  for (r in seq_len(networks)) {
    truth <- model_network(n, mu, 1e5 * n + 1e3 * r + round(1000 * density))
    began <- proc.time()[["elapsed"]]
    fit <- suppressMessages(lsm(truth$A, 2, progress = FALSE))
    boot <- withCallingHandlers(
      lsm_boot(fit, nsim = nsim, seed = r, cores = cores, progress = FALSE),
      tessora_fit_warning = function(w) invokeRestart("muffleWarning"))
    seconds <- proc.time()[["elapsed"]] - began

    set.seed(r)
    upper <- which(upper.tri(truth$A), arr.ind = TRUE)
    pairs <- upper[sample(nrow(upper), pairs_per_network), ]
    p <- plogis(truth$theta[pairs])
    for (type in types) {
      ties <- confint(boot, pairs, level = level, type = type)
      alpha <- confint(boot, "alpha", level = level, type = type)
      rows[[length(rows) + 1]] <- data.frame(
        n = n, density = density, network = r, observed = fit$density, method = type,
        coverage = covered(ties, p), width = mean(ties[, 2] - ties[, 1]),
        alpha_coverage = covered(alpha, truth$alpha), alpha_width = mean(alpha[, 2] - alpha[, 1]),
        not_converged = sum(!boot$converged), seconds = seconds)
    }
    line <- do.call(rbind, utils::tail(rows, length(types)))
    cat(sprintf("n = %d, density %.2f (observed %.3f), network %d: %.1f s; coverage %s; %d refits not converged\n",
                n, density, fit$density, r, seconds,
                paste(sprintf("%s %.3f", types, line$coverage), collapse = ", "),
                line$not_converged[1]))
  }
}
table <- do.call(rbind, rows)
cat("\nMeans over the ", networks, " networks of each setting (", 100 * level, "%",
    " intervals; coverage range over the networks in brackets):\n", sep = "")
means <- aggregate(cbind(observed, coverage, width, alpha_coverage, alpha_width) ~ method + density + n,
                   table, mean)
ranges <- aggregate(coverage ~ method + density + n, table, function(x) sprintf("%.2f-%.2f", min(x), max(x)))
means$range <- ranges$coverage
means$method <- factor(means$method, types)
means <- means[order(means$n, means$density, means$method),
               c("n", "density", "observed", "method", "coverage", "range", "width",
                 "alpha_coverage", "alpha_width")]
print(means, row.names = FALSE, digits = 3)
cat("\nOver all settings, the range of the settings' mean coverage:\n")
print(do.call(rbind, lapply(split(means, means$method), function(m) {
  data.frame(method = m$method[1], ties = sprintf("%.3f-%.3f", min(m$coverage), max(m$coverage)),
             alpha = sprintf("%.3f-%.3f", min(m$alpha_coverage), max(m$alpha_coverage)))
})), row.names = FALSE)
cat("\n", sum(table$not_converged) / length(types), " of ", nrow(table) / length(types) * nsim,
    " refits not converged; ", round((proc.time()[["elapsed"]] - began_all) / 60, 1),
    " minutes in all on ", cpu, " (", cores, " cores)\n", sep = "")
