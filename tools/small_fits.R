# Whether the default ascent can be taken at its word on small networks:
# on simulations of karate's fit, on model networks of 20 to 200 nodes at
# densities 0.02 to 0.3, and on small real networks, each network is fitted
# with the degrees' prior off (the plain rounds cannot climb it) by the
# default ascent from one start, by the plain rounds (to tol = 1e-12), and
# by the default with its several starts; and by the default with the prior
# on. One start of the default should converge wherever the plain rounds
# do, no more than 1e-8 (relative) below them and in no more time; the
# several starts should end no lower than the best of the three.
# Run with the package installed:
#   Rscript tools/small_fits.R [cores] [out.rds]
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
out <- if (length(args) > 1) args[2] else NULL
source("tools/study.R")
study_header(cores)

model <- function(n, density, seed, k = 2) {
  set.seed(seed)
  Z <- matrix(stats::rnorm(n * k), n, k)
  # The mean degree parameter that gives about the density asked for.
  base <- stats::rnorm(n, 0, 0.7)
  theta <- outer(base, base, "+") + tcrossprod(Z)
  mu <- stats::uniroot(function(m) mean(stats::plogis(theta + 2 * m)[upper.tri(theta)]) - density,
                       c(-20, 10))$root
  P <- stats::plogis(theta + 2 * mu)
  A <- matrix(0, n, n)
  upper <- upper.tri(A)
  A[upper] <- stats::runif(sum(upper)) < P[upper]
  A + t(A)
}

networks <- list()
karate_fit <- lsm(karate, 2, progress = FALSE)
draws <- simulate(karate_fit, 100, seed = 20261221)
for (s in seq_along(draws)) networks[[sprintf("karate draw %d", s)]] <- draws[[s]]
for (n in c(20, 50, 100, 200)) for (density in c(0.02, 0.05, 0.1, 0.3)) for (seed in 1:10) {
  networks[[sprintf("model n = %d, density %g, seed %d", n, density, seed)]] <-
    model(n, density, 1000 * n + 100 * density + seed)
}
networks[["karate"]] <- karate
if (requireNamespace("network", quietly = TRUE)) {
  flo <- get(utils::data("flo", package = "network", envir = environment()))
  networks[["flo"]] <- flo
  networks[["flo without Pucci"]] <- flo[-12, -12]
}
if (requireNamespace("igraph", quietly = TRUE)) {
  for (name in c("Zachary", "Krackhardt_Kite", "Frucht", "Heawood", "Petersen", "Coxeter",
                 "Franklin", "Icosahedral", "Dodecahedral", "Cubical", "Octahedral", "Levi",
                 "McGee", "Robertson", "Thomassen", "Tutte", "Walther", "Meredith",
                 "Noperfectmatching", "Smallestcyclicgroup", "Uniquely3colorable", "Chvatal",
                 "Folkman", "Foster", "Herschel", "Bull", "Diamond", "Groetzsch", "House",
                 "HouseX", "Zachary")) {
    g <- tryCatch(igraph::make_graph(name), error = function(e) NULL)
    if (!is.null(g)) networks[[paste("igraph", name)]] <- as.matrix(igraph::as_adjacency_matrix(g))
  }
}

timed <- function(...) {
  started <- proc.time()[["elapsed"]]
  warnings <- character(0)
  fit <- withCallingHandlers(lsm(..., progress = FALSE), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  }, message = function(m) invokeRestart("muffleMessage"))
  list(objective = fit$objective[length(fit$objective)], converged = fit$converged,
       iterations = fit$iterations, stopped = fit$stopped %||% NA_character_,
       seconds = proc.time()[["elapsed"]] - started,
       warned = if (length(warnings)) substr(warnings[1], 1, 60) else "")
}
`%||%` <- function(x, y) if (is.null(x)) y else x

one <- function(name) {
  A <- networks[[name]]
  single <- timed(A, 2, alpha_penalty = 0, nstart = 1)
  plain <- timed(A, 2, alpha_penalty = 0, tol = 1e-12, niter = 20000,
                 control = lsm_control(method = "plain"))
  starts <- timed(A, 2, alpha_penalty = 0)
  prior <- timed(A, 2)
  degree <- rowSums(A)
  data.frame(network = name, n = nrow(A), density = mean(A[upper.tri(A)]),
             # Without the prior, the likelihood has no maximum for these nodes.
             extreme_nodes = sum(degree == 0 | degree == nrow(A) - 1),
             single_converged = single$converged, single_stopped = single$stopped,
             single_objective = single$objective, single_seconds = single$seconds,
             single_steps = single$iterations, single_warned = single$warned,
             plain_converged = plain$converged, plain_objective = plain$objective,
             plain_seconds = plain$seconds,
             starts_converged = starts$converged, starts_objective = starts$objective,
             starts_seconds = starts$seconds,
             prior_converged = prior$converged, prior_stopped = prior$stopped,
             prior_seconds = prior$seconds, prior_warned = prior$warned)
}
rows <- parallel::mclapply(names(networks), one, mc.cores = cores, mc.preschedule = FALSE)
failed <- vapply(rows, inherits, TRUE, "try-error")
if (any(failed)) {
  cat("Errors:\n")
  print(unlist(rows[failed]))
}
table <- do.call(rbind, rows[!failed])
# Relative gaps below the plain rounds' objective, and below the best that
# any of the three fits without the prior reached.
relative <- function(ahead, behind) (ahead - behind) / abs(ahead)
table$single_gap <- relative(table$plain_objective, table$single_objective)
best <- pmax(table$single_objective, table$plain_objective, table$starts_objective)
table$starts_gap <- relative(best, table$starts_objective)
if (!is.null(out)) saveRDS(table, out)

kind <- ifelse(grepl("^karate draw", table$network), "karate draws",
               ifelse(grepl("^model", table$network), paste0("model n = ", table$n), "real"))
kind <- factor(kind, c("karate draws", paste0("model n = ", c(20, 50, 100, 200)), "real"))
summary_of <- function(rows) {
  done <- rows$plain_converged
  data.frame(networks = nrow(rows),
             plain_conv = sum(done),
             one_start_conv = sum(rows$single_converged),
             one_start_conv_where_plain = sum(rows$single_converged[done]),
             one_start_below_plain = sum(rows$single_gap[done] > 1e-8),
             one_start_slower = sum(rows$single_seconds[done] > rows$plain_seconds[done]),
             one_start_s = sum(rows$single_seconds),
             plain_s = sum(rows$plain_seconds),
             starts_below_best = sum(rows$starts_gap > 1e-8),
             starts_s = sum(rows$starts_seconds),
             prior_conv = sum(rows$prior_converged),
             prior_s = sum(rows$prior_seconds))
}
by_kind <- do.call(rbind, lapply(split(table, kind), summary_of))
cat("All networks:\n")
print(rbind(by_kind, all = summary_of(table)))
# Where a node has no tie or is tied to every other, the objective without
# the prior has no maximum, and fits stop wherever their tolerance takes them.
bounded <- table$extreme_nodes == 0
cat("\nNetworks without a node that has no tie or is tied to every other (",
    sum(bounded), " of ", nrow(table), "):\n", sep = "")
print(rbind(do.call(rbind, lapply(split(table[bounded, ], kind[bounded]), summary_of)),
            all = summary_of(table[bounded, ])))
everything <- table
table <- table[bounded, ]
plain_done <- table$plain_converged
columns <- c("network", "single_stopped", "single_steps", "single_gap", "starts_gap",
             "single_warned")
cat("\nWhere the plain rounds converged and one start of the default fell short of them:\n")
short <- plain_done & (!table$single_converged | table$single_gap > 1e-8)
if (any(short)) print(table[short, columns]) else cat("nowhere\n")
cat("\nWhere the default's starts ended more than 1e-8 below the best of the three:\n")
below <- table$starts_gap > 1e-8
if (any(below)) print(table[below, columns]) else cat("nowhere\n")
cat("\nWhere the default with the degrees' prior did not converge (of all networks):\n")
if (any(!everything$prior_converged)) {
  print(everything[!everything$prior_converged, c("network", "prior_stopped", "prior_warned")])
} else cat("nowhere\n")
