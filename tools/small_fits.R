# Whether the default ascent can be taken at its word on small networks:
# on simulations of karate's fit, on model networks of 20 to 200 nodes at
# densities 0.02 to 0.3, and on small real networks, each network is fitted
# by the default ascent and by the plain rounds (run to tol = 1e-12) at the
# same objective, with the degrees' prior off, as the plain rounds cannot
# climb it; and by the default with the prior on. A row is a problem where
# the plain rounds converge and the default does not, or ends more than
# 1e-8 (relative) below them, or takes longer.
# Run with the package installed:
#   Rscript tools/small_fits.R [cores] [out.rds]
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
out <- if (length(args) > 1) args[2] else NULL
cpu <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)
cat("CPU: ", if (length(cpu)) sub(".*:\\s*", "", cpu[1]) else "unknown",
    ", R ", R.version$major, ".", R.version$minor, ", cores used: ", cores, "\n\n", sep = "")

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
  default <- timed(A, 2, alpha_penalty = 0)
  plain <- timed(A, 2, alpha_penalty = 0, tol = 1e-12, niter = 20000,
                 control = lsm_control(method = "plain"))
  prior <- timed(A, 2)
  data.frame(network = name, n = nrow(A), density = mean(A[upper.tri(A)]),
             default_converged = default$converged, default_stopped = default$stopped,
             default_objective = default$objective, default_seconds = default$seconds,
             default_steps = default$iterations, default_warned = default$warned,
             plain_converged = plain$converged, plain_objective = plain$objective,
             plain_seconds = plain$seconds,
             gap = (plain$objective - default$objective) / abs(plain$objective),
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
if (!is.null(out)) saveRDS(table, out)

kind <- ifelse(grepl("^karate draw", table$network), "karate draws",
               ifelse(grepl("^model", table$network), paste0("model n = ", table$n), "real"))
problem <- with(table, (plain_converged & !default_converged) | gap > 1e-8)
summary_of <- function(rows) {
  data.frame(networks = nrow(rows),
             plain_converged = sum(rows$plain_converged),
             default_converged = sum(rows$default_converged),
             default_below_plain = sum(rows$gap > 1e-8),
             default_slower = sum(rows$default_seconds > rows$plain_seconds),
             default_seconds = sum(rows$default_seconds),
             plain_seconds = sum(rows$plain_seconds),
             prior_converged = sum(rows$prior_converged),
             prior_seconds = sum(rows$prior_seconds))
}
by_kind <- do.call(rbind, lapply(split(table, kind), summary_of))
print(rbind(by_kind, all = summary_of(table)))
cat("\nWhere the default fell short of the plain rounds:\n")
if (any(problem)) {
  print(table[problem, c("network", "default_stopped", "default_steps", "gap", "default_warned")])
} else cat("nowhere\n")
unconverged <- !table$prior_converged
cat("\nWhere the default with the degrees' prior did not converge:\n")
if (any(unconverged)) {
  print(table[unconverged, c("network", "prior_stopped", "prior_warned")])
} else cat("nowhere\n")
