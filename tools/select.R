# How well fits predict hidden pairs, and what lsm_select() chooses and costs.
# Prints, for networks drawn from the model (n = 400, k = 2, density about
# 0.04), the AUC of predict() on 10% hidden pairs against the AUC of the
# true probabilities on the same pairs, and the k that lsm_select(k = 1:4)
# picks with its time against one lsm() fit at k = 2 timed in the same run,
# each with self = "unobserved" and "non_tie";
# and for karate (and the Florentine marriages, if the network package has
# them) the held-out AUC against a degree-only score on the same folds. Run
# with the package installed, on at most two cores:
#   Rscript tools/select.R [networks] [cores]
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
networks <- if (length(args) > 0) as.integer(args[1]) else 3L
cores <- if (length(args) > 1) as.integer(args[2]) else 1L

source("tools/study.R")
cat("CPU: ", cpu_name(),
    " (", parallel::detectCores(), " logical cores), R ", R.version$major, ".",
    R.version$minor, ", cores used: ", cores, "\n\n", sep = "")

draw <- function(n, k, mean_alpha, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, mean_alpha, 0.5)
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  upper <- upper.tri(theta)
  A <- matrix(0, n, n)
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  list(A = A + t(A), theta = theta)
}


# The fits' warnings (estimates that run off) are expected here.
quiet <- function(expr) suppressWarnings(expr, classes = "tessora_fit_warning")

hide <- function(A, pairs) {
  A[pairs] <- NA
  A[pairs[, 2:1, drop = FALSE]] <- NA
  A
}

cat("Networks from the model, n = 400, k = 2 (mean alpha -2.1, sd 0.5):\n")
rows <- list()
spent <- list()
for (s in seq_len(networks)) for (self in c("unobserved", "non_tie")) {
  net <- draw(400, 2, -2.1, 100 + s)
  A <- net$A
  upper <- which(upper.tri(A), arr.ind = TRUE)
  set.seed(200 + s)
  hidden <- upper[sample(nrow(upper), round(0.1 * nrow(upper))), ]
  fit <- quiet(lsm(hide(A, hidden), k = 2, self = self, progress = FALSE))
  ties <- A[hidden] > 0
  auc_fit <- auc(predict(fit)[hidden], ties)
  auc_true <- auc(net$theta[hidden], ties)

  reference <- system.time(quiet(lsm(A, k = 2, self = self, progress = FALSE)))[["elapsed"]]
  took <- system.time(quiet(
    choice <- lsm_select(A, k = 1:4, folds = 5, seed = 300 + s, cores = cores, self = self)
  ))[["elapsed"]]
  rows[[length(rows) + 1]] <- data.frame(
    network = s, self = self, density = mean(A[upper]), hidden = nrow(hidden),
    auc_fit = auc_fit, auc_true = auc_true, ratio = auc_fit / auc_true,
    chosen_k = choice$k,
    heldout_loglik = paste(sprintf("%.5f", choice$table$heldout_loglik), collapse = " "),
    select_s = took, one_fit_s = reference, select_over_fit = took / reference)
  spent[[length(spent) + 1]] <- data.frame(
    network = s, self = self, k = 1:4,
    mean_iterations = as.vector(tapply(choice$folds$iterations, choice$folds$k, mean)),
    converged = as.vector(tapply(choice$folds$converged, choice$folds$k, sum)))
}
print(do.call(rbind, rows), digits = 4, row.names = FALSE)
cat("(heldout_loglik lists k = 1 to 4; select_s is lsm_select(k = 1:4, folds = 5),",
    "one_fit_s one lsm(k = 2) fit on the whole network, both in seconds)\n\n")
cat("Iterations of the folds' fits, and how many of the five converged:\n")
print(do.call(rbind, spent), digits = 4, row.names = FALSE)
cat("\n")

# The degree-only score of a fold: the product of the nodes' degrees in the
# network with the fold hidden.
degree_auc <- function(A, choice) {
  upper <- which(upper.tri(A), arr.ind = TRUE)
  fold <- as.integer(choice$pair_fold)
  folds <- sort(unique(fold[fold > 0]))
  mean(vapply(folds, function(f) {
    mine <- upper[fold == f, , drop = FALSE]
    degree <- rowSums(hide(A, mine), na.rm = TRUE)
    auc(degree[mine[, 1]] * degree[mine[, 2]], A[mine] > 0)
  }, 0), na.rm = TRUE)
}

real <- list(karate = karate)
if (requireNamespace("network", quietly = TRUE)) {
  flo <- NULL
  utils::data("flo", package = "network", envir = environment())
  if (!is.null(flo)) real$florentine <- flo
}
for (name in names(real)) for (self in c("unobserved", "non_tie")) {
  A <- real[[name]]
  cat(name, ": lsm_select(k = 0:4, folds = 5, self = \"", self, "\") for five seeds\n",
      sep = "")
  rows <- lapply(1:5, function(s) {
    choice <- quiet(lsm_select(A, k = 0:4, folds = 5, seed = s, cores = cores, self = self))
    table <- choice$table
    data.frame(seed = s, chosen_k = choice$k,
               auc_chosen = table$heldout_auc[table$k == choice$k],
               auc_k2 = table$heldout_auc[table$k == 2],
               auc_best = max(table$heldout_auc),
               auc_k0 = table$heldout_auc[table$k == 0],
               auc_degree_product = degree_auc(A, choice))
  })
  result <- do.call(rbind, rows)
  print(result, digits = 4, row.names = FALSE)
  cat("mean:", paste(names(result)[-(1:2)], sprintf("%.4f", colMeans(result[-(1:2)])),
                     collapse = ", "), "\n\n")
}
