# How well directed and two-mode fits predict held-out pairs, against the
# true probabilities (on networks drawn from the model) and against the
# fits that ignore the network's kind: the symmetrised fit of a directed
# network (directed = FALSE) and the fit of the degrees alone (k = 0).
#
# Usage, from the project's root after installing the package:
#   Rscript tools/directed_study.R [cores] [seeds] [penalties]
# (defaults 4 and 5). With a third argument, e.g. "0.3,1,3", the directed
# and two-mode fits are also made under each of those penalties, and a last
# table gives their held-out AUC: the study behind the default penalty of
# directed and two-mode networks.
#
# Model networks: a_i, b_j ~ N(mean, 0.7), u_i, v_j ~ N(0, I_2); a tenth of
# the ties and a tenth of the non-ties (off the diagonal) hidden as NA. Real
# networks (directed, from R packages where installed): sna's coleman (fall
# and spring), blockmodeling's baker and notesBorrowing (ties where the
# value is positive), and network's emon (seven networks); each with 10
# draws of hidden pairs. AUC of the hidden pairs; mean over seeds (sd in
# brackets for the model networks).

args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
seeds <- if (length(args) > 1) as.integer(args[2]) else 5L
penalties <- if (length(args) > 2) as.numeric(strsplit(args[3], ",")[[1]]) else numeric(0)
suppressPackageStartupMessages(library(tessora))
source("tools/study.R")

# A tenth of the ties and of the non-ties among the entries that are pairs
# (off the diagonal of a square directed network).
hidden_entries <- function(A, seed, directed) {
  cells <- which(!is.na(A) & (if (directed) row(A) != col(A) else TRUE))
  tie <- A[cells] > 0
  set.seed(seed)
  pick <- function(x) x[sample.int(length(x), max(1, round(0.1 * length(x))))]
  c(pick(cells[tie]), pick(cells[!tie]))
}

draw <- function(n1, n2, mean, seed) {
  set.seed(seed)
  U <- matrix(rnorm(n1 * 2), n1)
  V <- matrix(rnorm(n2 * 2), n2)
  theta <- outer(rnorm(n1, mean, 0.7), rnorm(n2, mean, 0.7), "+") + tcrossprod(U, V)
  A <- matrix(rbinom(n1 * n2, 1, plogis(theta)), n1, n2)
  if (n1 == n2) diag(A) <- 0
  list(A = A, theta = theta)
}

quiet <- function(expr) suppressMessages(suppressWarnings(expr))

# The AUC of the hidden entries under each fit, and the truth's where known.
scores <- function(A, hidden, directed, theta = NULL) {
  train <- A
  train[hidden] <- NA
  tie <- A[hidden] > 0
  fit <- quiet(lsm(train, 2, directed = if (directed) TRUE, two_mode = if (!directed) TRUE))
  degrees <- quiet(lsm(train, 0, directed = if (directed) TRUE, two_mode = if (!directed) TRUE))
  out <- c(truth = if (!is.null(theta)) auc(theta[hidden], tie) else NA,
           fit = auc(tessora:::link(fit)[hidden], tie),
           degrees = auc(tessora:::link(degrees)[hidden], tie))
  for (penalty in penalties) {
    other <- quiet(lsm(train, 2, penalty = penalty, directed = if (directed) TRUE,
                       two_mode = if (!directed) TRUE))
    out[[paste0("penalty ", penalty)]] <- auc(tessora:::link(other)[hidden], tie)
  }
  if (directed) {
    # The undirected fit of (A + t(A)) / 2, whose pair i - j scores both
    # directions; a pair with one direction hidden is unobserved in it.
    symmetric <- quiet(lsm(train, 2, directed = FALSE))
    theta_s <- tessora:::block_logits(symmetric$Z, symmetric$alpha)
    return(c(out, symmetrised = auc(theta_s[hidden], tie)))
  }
  c(out, symmetrised = NA)
}

model_cases <- expand.grid(n = c(50, 100, 300), mean = c(-2.5, -1.5), kind = "directed",
                           stringsAsFactors = FALSE)
model_cases <- rbind(model_cases,
                     data.frame(n = c(30, 60), mean = -2, kind = "two_mode"))
model_cases$n2 <- ifelse(model_cases$kind == "directed", model_cases$n, 100)
jobs <- expand.grid(case = seq_len(nrow(model_cases)), seed = seq_len(seeds))
began <- proc.time()[["elapsed"]]
results <- parallel::mclapply(seq_len(nrow(jobs)), function(r) {
  case <- model_cases[jobs$case[r], ]
  net <- draw(case$n, case$n2, case$mean, 1000 * jobs$case[r] + jobs$seed[r])
  directed <- case$kind == "directed"
  hidden <- hidden_entries(net$A, jobs$seed[r], directed)
  scores(net$A, hidden, directed, net$theta)
}, mc.cores = cores)
by_penalty <- grepl("^penalty ", names(results[[1]]))
table <- do.call(rbind, lapply(seq_len(nrow(model_cases)), function(c) {
  rows <- do.call(rbind, results[jobs$case == c])[, !by_penalty, drop = FALSE]
  case <- model_cases[c, ]
  cells <- sprintf("%.3f (%.3f)", colMeans(rows), apply(rows, 2, stats::sd))
  names(cells) <- colnames(rows)
  data.frame(kind = case$kind, nodes = if (case$kind == "directed") case$n else
    paste(case$n, "x", case$n2), mean_alpha = case$mean, t(cells), check.names = FALSE)
}))
table$symmetrised[table$kind == "two_mode"] <- "-"
study_header(cores, paste0("seeds: ", seeds))
cat("Model networks: held-out AUC, mean (sd) over seeds\n")
print(table, row.names = FALSE)

real <- list()
if (requireNamespace("sna", quietly = TRUE)) {
  data("coleman", package = "sna", envir = environment())
  real$`coleman (fall)` <- coleman[1, , ]
  real$`coleman (spring)` <- coleman[2, , ]
}
if (requireNamespace("blockmodeling", quietly = TRUE)) {
  data("baker", package = "blockmodeling", envir = environment())
  data("notesBorrowing", package = "blockmodeling", envir = environment())
  real$baker <- (baker > 0) + 0
  real$notesBorrowing <- (notesBorrowing > 0) + 0
}
if (requireNamespace("network", quietly = TRUE)) {
  data("emon", package = "network", envir = environment())
  for (name in names(emon)) real[[paste0("emon ", name)]] <- network::as.matrix.network(emon[[name]])
}
real_rows <- parallel::mclapply(names(real), function(name) {
  A <- unname(real[[name]])
  diag(A) <- 0
  rows <- do.call(rbind, lapply(1:10, function(s) scores(A, hidden_entries(A, s, TRUE), TRUE)))
  data.frame(network = name, nodes = nrow(A), ties = sum(A),
             reciprocated = round(sum(A * t(A)) / sum(A), 2),
             t(round(colMeans(rows)[-1], 3)), check.names = FALSE)
}, mc.cores = cores)
real_table <- do.call(rbind, real_rows)
cat("\nReal directed networks: held-out AUC, mean over 10 draws of hidden pairs\n")
print(real_table[, !grepl("^penalty ", names(real_table))], row.names = FALSE)
if (length(penalties) > 0) {
  cat("\nHeld-out AUC of the fit (k = 2) under each penalty; the default's is `fit`\n")
  model_penalties <- do.call(rbind, lapply(seq_len(nrow(model_cases)), function(c) {
    rows <- do.call(rbind, results[jobs$case == c])[, by_penalty, drop = FALSE]
    data.frame(network = paste(model_cases$kind[c], model_cases$n[c], "x", model_cases$n2[c],
                               "mean", model_cases$mean[c]), t(round(colMeans(rows), 3)),
               check.names = FALSE)
  }))
  print(rbind(model_penalties, real_table[, c("network", grep("^penalty ", names(real_table),
                                                                 value = TRUE))]),
        row.names = FALSE)
}
cat(sprintf("\n%.0f s\n", proc.time()[["elapsed"]] - began))
