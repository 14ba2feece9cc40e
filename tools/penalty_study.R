# Which default for lsm(penalty =): held-out AUC and log-likelihood per pair
# over a grid of penalties, on networks drawn from the model (where the AUC
# of the true probabilities on the same pairs bounds what a fit can reach)
# and on small real social networks; and, on the real networks, what the
# full-data fit does at each penalty: pairs at the probability guards,
# convergence, iterations, and expected against observed ties.
# Run with the package installed:
#   Rscript tools/penalty_study.R [cores] [seeds] [real_seeds]
# (defaults 6 cores, 3 seeds of hidden pairs per network, and as many for the
# real networks). A tenth of the pairs of a network of 10 to 34 nodes holds 2
# to 8 ties, so their AUC moves by 0.1 or more from seed to seed; their fits
# take a second at most, and real_seeds = 100 brings the error of the mean
# down to a few thousandths.
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 6L
seeds <- if (length(args) > 1) as.integer(args[2]) else 3L
real_seeds <- if (length(args) > 2) as.integer(args[3]) else seeds
penalties <- c(0, 0.03, 0.1, 0.3, 1, 3, 10)
started <- Sys.time()

source("tools/study.R")
study_header(cores, paste0("seeds: ", seeds, " (real networks: ", real_seeds, ")"))

# alpha with sd 0.5, as in tools/select.R, so that mu = -2.1 at n = 400
# gives the density of about 0.04 studied there.
draw <- function(n, mu, seed, k = 2) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, mu, 0.5)
  block_network(outer(alpha, alpha, "+") + tcrossprod(Z), seed)
}

sbm <- function(sizes, within, between, seed) {
  set.seed(seed)
  block <- rep(seq_along(sizes), sizes)
  p <- ifelse(outer(block, block, "=="), within, between)
  block_network(qlogis(p), seed)
}

# Ties for i < j from the logits, mirrored; the diagonal stays 0.
block_network <- function(theta, seed) {
  upper <- upper.tri(theta)
  A <- matrix(0, nrow(theta), ncol(theta))
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  list(A = A + t(A), theta = theta)
}

graph <- function(name) {
  if (!requireNamespace("igraph", quietly = TRUE)) return(NULL)
  A <- as.matrix(igraph::as_adjacency_matrix(igraph::make_graph(name)))
  dimnames(A) <- NULL
  A
}

networks <- list(
  list(name = "model n=100 mu=-0.5", truth = TRUE, net = draw(100, -0.5, 11)),
  list(name = "model n=400 mu=-2.1", truth = TRUE, net = draw(400, -2.1, 12)),
  list(name = "model n=1000 mu=-2.1", truth = TRUE, net = draw(1000, -2.1, 13)),
  list(name = "model n=1000 mu=-3", truth = TRUE, net = draw(1000, -3, 14)),
  list(name = "model n=2000 mu=-3", truth = TRUE, net = draw(2000, -3, 15)),
  list(name = "sbm n=150 .3/.03", truth = TRUE, net = sbm(c(50, 50, 50), 0.3, 0.03, 16)),
  list(name = "karate", truth = FALSE, net = list(A = unname(karate)))
)
if (requireNamespace("network", quietly = TRUE)) {
  flo <- NULL
  utils::data("flo", package = "network", envir = environment())
  if (!is.null(flo)) {
    # Pucci married into none of the other families; an isolated node has no
    # finite maximum and would only measure how far its degree runs off.
    keep <- rowSums(flo) > 0
    networks[[length(networks) + 1]] <-
      list(name = "florentine (no Pucci)", truth = FALSE, net = list(A = unname(flo[keep, keep])))
  }
}
for (name in c("Zachary", "Krackhardt_Kite")) {
  A <- graph(name)
  if (!is.null(A)) networks[[length(networks) + 1]] <-
    list(name = paste0("igraph ", name), truth = FALSE, net = list(A = A))
}
if (requireNamespace("igraphdata", quietly = TRUE)) {
  lesmis <- NULL
  utils::data("lesmis", package = "igraphdata", envir = environment())
  A <- as.matrix(igraph::as_adjacency_matrix(igraph::upgrade_graph(lesmis)))
  A[A > 0] <- 1
  dimnames(A) <- NULL
  networks[[length(networks) + 1]] <- list(name = "lesmis", truth = FALSE, net = list(A = A))
} else {
  cat("igraphdata is not installed: Les Miserables left out\n\n")
}
names(networks) <- vapply(networks, `[[`, "", "name")



# The fits' warnings (estimates that run off at small penalties) are what is
# being measured here, not a fault of the run.
fit_quietly <- function(A, k, penalty) {
  tryCatch(suppressWarnings(lsm(A, k = k, penalty = penalty, progress = FALSE)),
           error = function(e) NULL)
}


heldout_task <- function(network, seed, ks) {
  A <- network$net$A
  hidden <- hidden_pairs(A, 1000 + seed)
  masked <- A
  masked[hidden] <- NA
  masked[hidden[, 2:1, drop = FALSE]] <- NA
  tie <- A[hidden] > 0
  auc_true <- if (network$truth) auc(network$net$theta[hidden], tie) else NA_real_
  rows <- list()
  for (k in ks) for (penalty in penalties) {
    fit <- fit_quietly(masked, k, penalty)
    link <- if (is.null(fit)) NULL else predict(fit, type = "link")[hidden]
    rows[[length(rows) + 1]] <- data.frame(
      network = network$name, k = k, penalty = penalty, seed = seed,
      auc = if (is.null(link)) NA_real_ else auc(link, tie),
      loglik = if (is.null(link)) NA_real_ else loglik_per_pair(link, tie),
      auc_true = auc_true,
      iterations = if (is.null(fit)) NA_integer_ else fit$iterations,
      converged = if (is.null(fit)) NA else fit$converged)
  }
  do.call(rbind, rows)
}

full_task <- function(network, ks) {
  A <- network$net$A
  upper <- upper.tri(A)
  rows <- list()
  for (k in ks) for (penalty in penalties) {
    fit <- fit_quietly(A, k, penalty)
    rows[[length(rows) + 1]] <- data.frame(
      network = network$name, k = k, penalty = penalty,
      guarded = if (is.null(fit)) NA_integer_ else fit$problems$guarded,
      converged = if (is.null(fit)) NA else fit$converged,
      iterations = if (is.null(fit)) NA_integer_ else fit$iterations,
      expected_ties = if (is.null(fit)) NA_real_ else sum(fitted(fit)[upper]),
      observed_ties = sum(A[upper]))
  }
  do.call(rbind, rows)
}

ks_of <- function(network) if (network$truth) 2L else 2:3
tasks <- list()
for (network in networks) {
  for (seed in seq_len(if (network$truth) seeds else real_seeds)) tasks[[length(tasks) + 1]] <-
    list(kind = "heldout", network = network, seed = seed, size = nrow(network$net$A))
  if (!network$truth) tasks[[length(tasks) + 1]] <-
    list(kind = "full", network = network, seed = NA, size = nrow(network$net$A))
}
# The largest first, so that the n = 2000 fits do not start last and run alone.
tasks <- tasks[order(-vapply(tasks, `[[`, 0, "size"))]
results <- parallel::mclapply(tasks, function(task) {
  if (task$kind == "heldout") heldout_task(task$network, task$seed, ks_of(task$network))
  else full_task(task$network, ks_of(task$network))
}, mc.cores = cores, mc.preschedule = FALSE)
failed <- vapply(results, inherits, NA, "try-error")
if (any(failed)) stop("tasks failed: ", paste(unique(unlist(results[failed])), collapse = "; "))
kinds <- vapply(tasks, `[[`, "", "kind")
heldout <- do.call(rbind, results[kinds == "heldout"])
full <- do.call(rbind, results[kinds == "full"])
order_networks <- names(networks)
heldout$network <- factor(heldout$network, order_networks)
full$network <- factor(full$network, order_networks)

wide <- function(data, value, digits = 3) {
  means <- aggregate(data[[value]], data[c("network", "k", "penalty")], mean)
  table <- reshape(means, idvar = c("network", "k"), timevar = "penalty", direction = "wide")
  names(table) <- sub("^x\\.", "", names(table))
  table <- table[order(table$network, table$k), ]
  table[-(1:2)] <- round(table[-(1:2)], digits)
  rownames(table) <- NULL
  table
}
options(width = 200)

cat("Networks:\n")
print(data.frame(
  network = order_networks,
  n = vapply(networks, function(x) nrow(x$net$A), 0),
  density = round(vapply(networks, function(x) mean(x$net$A[upper.tri(x$net$A)]), 0), 4),
  row.names = NULL), row.names = FALSE)

cat("\nHeld-out AUC, mean over ", seeds, " seeds (real networks: ", real_seeds,
    "; columns: penalty):\n", sep = "")
auc_table <- wide(heldout, "auc")
print(auc_table, row.names = FALSE)

cat("\nStandard error of that mean over the seeds:\n")
print(wide(transform(heldout, se = ave(auc, network, k, penalty, FUN = function(x)
  sd(x) / sqrt(length(x)))), "se"), row.names = FALSE)

cat("\nHeld-out log-likelihood per pair, mean over seeds:\n")
print(wide(heldout, "loglik", 4), row.names = FALSE)

truth <- heldout[!is.na(heldout$auc_true), ]
truth$ratio <- truth$auc / truth$auc_true
cat("\nAUC of the true probabilities on the same pairs:\n")
print(aggregate(cbind(auc_true = round(auc_true, 3)) ~ network,
                unique(truth[c("network", "seed", "auc_true")]), mean), row.names = FALSE)
cat("\nHeld-out AUC over the AUC of the truth, mean over seeds:\n")
print(wide(truth, "ratio"), row.names = FALSE)

cat("\nHeld-out fits: iterations (mean) and converged (share):\n")
print(wide(heldout, "iterations", 0), row.names = FALSE)
print(wide(transform(heldout, converged = as.numeric(converged)), "converged", 2),
      row.names = FALSE)

cat("\nFull-data fits of the real networks:\n")
full$expected_ties <- round(full$expected_ties, 2)
print(full[order(full$network, full$k, full$penalty), ], row.names = FALSE)

# The rule for a default: no pair at the guards in the full-data k = 2 fit of
# any real network, and within 0.02 of held-out AUC of the best penalty of the
# grid on every network and k.
loss <- auc_table
best <- apply(as.matrix(loss[-(1:2)]), 1, max, na.rm = TRUE)
loss[-(1:2)] <- round(best - as.matrix(loss[-(1:2)]), 3)
cat("\nHeld-out AUC lost against the best penalty of the grid:\n")
print(loss, row.names = FALSE)
# The penalties are compared on the same hidden pairs, so the error that
# matters for a loss is that of the per-seed difference, well below the
# standard error of either mean.
paired <- do.call(rbind, lapply(split(heldout, list(heldout$network, heldout$k), drop = TRUE),
  function(d) {
    means <- tapply(d$auc, d$penalty, mean, na.rm = TRUE)
    best <- d[d$penalty == as.numeric(names(means)[which.max(means)]), c("seed", "auc")]
    d <- merge(d, best, by = "seed", suffixes = c("", "_best"))
    d$difference <- d$auc_best - d$auc
    d[c("network", "k", "penalty", "difference")]
  }))
cat("\nStandard error of that loss, from the differences seed by seed:\n")
print(wide(transform(paired, se = ave(difference, network, k, penalty, FUN = function(x)
  sd(x) / sqrt(length(x)))), "se"), row.names = FALSE)
worst <- apply(as.matrix(loss[-(1:2)]), 2, max, na.rm = TRUE)
worst_k2 <- apply(as.matrix(loss[loss$k == 2, -(1:2)]), 2, max, na.rm = TRUE)
guards <- tapply(full$guarded[full$k == 2], full$penalty[full$k == 2], max)
verdict <- data.frame(
  penalty = penalties,
  worst_loss = worst[as.character(penalties)],
  worst_loss_k2 = worst_k2[as.character(penalties)],
  worst_network = apply(as.matrix(loss[-(1:2)]), 2, function(x)
    paste0(loss$network[which.max(x)], " k=", loss$k[which.max(x)]))[as.character(penalties)],
  max_guarded_k2 = as.vector(guards[as.character(penalties)]),
  row.names = NULL)
verdict$meets_rule <- verdict$worst_loss <= 0.02 & verdict$max_guarded_k2 == 0
cat("\nEach penalty against the rule (loss at most 0.02 everywhere, no guarded pair",
    "in the real networks' k = 2 full-data fits):\n")
print(verdict, row.names = FALSE)

cat("\nElapsed: ", round(as.numeric(difftime(Sys.time(), started, units = "mins")), 1),
    " min\n", sep = "")
