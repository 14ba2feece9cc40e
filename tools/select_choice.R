# What lsm_select() chooses, at its default tolerance for the folds' fits
# and at 1e-9, on small real networks and on networks drawn from the model,
# and what BIC with the effective degrees of freedom would choose. Prints a
# table with a row per network and tolerance: the best choice (k is the
# number of dimensions its fit left unshrunk), the 1-SE choice, the pairs in
# no fold, the dimensions of the row with the lowest BIC (effective df) and
# of the one with the lowest BIC with the nominal df, and the time. Run with
# the package installed, on at most four cores:
#   Rscript tools/select_choice.R [cores] [largest n of the model networks]
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 1L
largest <- if (length(args) > 1) as.integer(args[2]) else 1000L
source("tools/study.R")
study_header(cores)

# A network from the model: positions N(0, I_k), degrees N(-2, 0.7^2).
draw <- function(n, k, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  alpha <- rnorm(n, -2, 0.7)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  A[upper.tri(A)] <- runif(n * (n - 1) / 2) < P[upper.tri(P)]
  A + t(A)
}

networks <- list(karate = list(A = karate, k = NA))
if (requireNamespace("network", quietly = TRUE)) {
  flo <- NULL
  utils::data("flo", package = "network", envir = environment())
  networks$flo <- list(A = flo, k = NA)
}
if (requireNamespace("igraph", quietly = TRUE)) {
  for (name in c("Krackhardt_Kite", "Zachary", "Frucht", "Heawood")) {
    graph <- igraph::make_graph(name)
    networks[[name]] <- list(A = as.matrix(igraph::as_adjacency_matrix(graph, sparse = FALSE)),
                             k = NA)
  }
}
for (n in c(200, 500, 1000)[c(200, 500, 1000) <= largest]) for (k in 2:3) {
  networks[[sprintf("model n=%d k=%d", n, k)]] <- list(A = draw(n, k, n + k), k = k)
}

nominal <- function(n, k) n + n * k - k * (k + 1) / 2
rows <- list()
for (name in names(networks)) for (tol in c(1e-5, 1e-9)) {
  A <- networks[[name]]$A
  n <- nrow(A)
  took <- system.time(choice <- suppressMessages(suppressWarnings(
    lsm_select(A, k = 0:4, folds = 5, seed = 1, tol = tol, cores = cores),
    classes = "tessora_fit_warning")))[["elapsed"]]
  table <- choice$table
  observed <- n * (n - 1) / 2 - sum(is.na(A[upper.tri(A)]))
  bic_nominal <- -2 * table$loglik + log(observed) * nominal(n, table$k)
  lowest <- function(x) if (all(is.na(x))) NA else table$dims[which.min(x)]
  edges <- paste(names(choice$edge)[!is.na(choice$edge)], collapse = "+")
  rows[[length(rows) + 1]] <- data.frame(
    network = name, n = n, density = round(mean(A[upper.tri(A)], na.rm = TRUE), 3),
    true_k = networks[[name]]$k, tol = format(tol), k = choice$k, penalty = choice$penalty,
    row_k = table$k[choice$row], k_1se = choice$k_1se, penalty_1se = choice$penalty_1se,
    edge = if (nzchar(edges)) edges else "-", unscored = nrow(choice$unscored),
    bic_k = lowest(table$bic), bic_nominal_k = lowest(bic_nominal),
    bic_na = sum(is.na(table$bic)), seconds = round(took, 1))
  print(rows[[length(rows)]], row.names = FALSE)
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE)
cat("\n(k: the best row's unshrunk dimensions, row_k: that row's k; edge: choices at an",
    "edge of the grid k = 0:4 or penalty 0.1 to 10; bic_k: the unshrunk dimensions of",
    "the row of lowest BIC with effective df, bic_nominal_k: with the nominal df;",
    "bic_na: rows above the size of the effective df)\n")
