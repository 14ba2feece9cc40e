# The default fit against the truth on networks drawn from the model: with a
# tenth of the pairs hidden, the held-out AUC of the fit beside that of the
# true probabilities on the same pairs, and the fitted positions aligned onto
# the true ones (lsm_align()), by the root mean square distance relative to
# the true positions' size; on small real networks, the held-out AUC alone.
# Each with the degrees' prior (the default) and without.
# Run with the package installed:
#   Rscript tools/truth.R [cores]
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
source("tools/study.R")
study_header(cores)

hide <- function(A, seed) {
  set.seed(seed)
  pairs <- which(upper.tri(A), arr.ind = TRUE)
  pairs[sample(nrow(pairs), round(nrow(pairs) / 10)), , drop = FALSE]
}
quiet <- function(...) suppressMessages(suppressWarnings(lsm(..., progress = FALSE)))

model_case <- function(n, mu, seed) {
  set.seed(seed)
  Z <- matrix(stats::rnorm(n * 2), n, 2)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- stats::rnorm(n, mu, 0.7)
  P <- stats::plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  upper <- upper.tri(A)
  A[upper] <- stats::runif(sum(upper)) < P[upper]
  A <- A + t(A)
  hidden <- hide(A, seed + 1)
  masked <- A
  masked[hidden] <- masked[hidden[, 2:1]] <- NA
  rows <- lapply(c(0.1, 0), function(prior) {
    fit <- quiet(masked, 2, alpha_penalty = prior)
    aligned <- lsm_align(fit, Z)$Z
    data.frame(network = sprintf("model n = %d", n), density = mean(A[upper]),
               alpha_penalty = prior, auc_fit = auc(predict(fit, hidden), A[hidden]),
               auc_truth = auc(P[hidden], A[hidden]),
               position_error = sqrt(mean((unname(aligned) - Z)^2)) / sqrt(mean(Z^2)))
  })
  do.call(rbind, rows)
}

real_case <- function(name, A, seed) {
  hidden <- hide(A, seed)
  masked <- A
  masked[hidden] <- masked[hidden[, 2:1]] <- NA
  do.call(rbind, lapply(c(0.1, 0), function(prior) {
    fit <- quiet(masked, 2, alpha_penalty = prior)
    data.frame(network = name, density = mean(A[upper.tri(A)]), alpha_penalty = prior,
               auc_fit = auc(predict(fit, hidden), A[hidden]), auc_truth = NA,
               position_error = NA)
  }))
}

jobs <- list()
for (n in c(100, 200, 400)) for (mu in c(-2.5, -1.5)) for (seed in 1:3) {
  jobs[[length(jobs) + 1]] <- list("model", n, mu, 100 * n + 10 * seed + (mu < -2))
}
real <- list(karate = karate)
if (requireNamespace("network", quietly = TRUE)) {
  real$florentine <- get(utils::data("flo", package = "network", envir = environment()))
}
if (requireNamespace("igraph", quietly = TRUE)) {
  real$kite <- as.matrix(igraph::as_adjacency_matrix(igraph::make_graph("Krackhardt_Kite")))
}
for (name in names(real)) for (seed in 1:20) jobs[[length(jobs) + 1]] <- list("real", name, seed)
rows <- parallel::mclapply(jobs, function(job) {
  if (job[[1]] == "model") model_case(job[[2]], job[[3]], job[[4]]) else
    real_case(job[[2]], real[[job[[2]]]], job[[3]])
}, mc.cores = cores, mc.preschedule = FALSE)
table <- do.call(rbind, rows)
table$network <- paste0(table$network, ifelse(is.na(table$auc_truth), "",
                                              sprintf(", density %.2f", round(table$density, 2))))
summary <- aggregate(cbind(auc_fit, auc_truth, position_error) ~ network + alpha_penalty,
                     data = transform(table, auc_truth = ifelse(is.na(auc_truth), -1, auc_truth),
                                      position_error = ifelse(is.na(position_error), -1,
                                                              position_error)),
                     FUN = mean)
summary$auc_truth[summary$auc_truth < 0] <- NA
summary$position_error[summary$position_error < 0] <- NA
print(summary[order(summary$network, -summary$alpha_penalty), ], digits = 3, row.names = FALSE)
