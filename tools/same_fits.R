# Usage: Rscript tools/same_fits.R OUT.rds
# Fits the test suite's kinds of networks with the installed tessora, by the
# plain rounds and by the default ascent, and saves each fit's parameters and
# objective to OUT.rds. tools/same_fits.sh compares two builds' files: the
# plain fits must be identical, the default ones at the same optimum.
suppressMessages(library(tessora))
source("tests/testthat/helper-reference.R")
source("tests/testthat/helper-lsm.R")
`%||%` <- function(x, y) if (is.null(x)) y else x
quiet <- function(...) suppressWarnings(lsm(..., progress = FALSE))
pick <- function(fit) {
  history <- fit$objective %||% fit$loglik
  list(Z = fit$Z, alpha = fit$alpha, objective = history, iterations = fit$iterations,
       converged = fit$converged, loglik = as.numeric(logLik(fit)))
}
networks <- list(karate = karate)
for (case in list(c(30, 1, 3), c(60, 2, 21), c(80, 2, 7), c(120, 3, 5), c(300, 2, 11))) {
  networks[[sprintf("model n = %d k = %d", case[1], case[2])]] <-
    model_network(case[1], case[2], seed = case[3])$A
}
unobserved <- networks[["model n = 120 k = 3"]]
unobserved[cbind(1:20, 40:59)] <- NA
unobserved[cbind(40:59, 1:20)] <- NA
networks[["unobserved pairs"]] <- unobserved
results <- list()
for (name in names(networks)) {
  A <- networks[[name]]
  for (k in c(0, 2)) for (penalty in c(0, 0.3)) for (self in c("unobserved", "non_tie")) {
    label <- sprintf("%s, k = %d, penalty %g, %s", name, k, penalty, self)
    results[[paste("plain:", label)]] <- pick(quiet(A, k, penalty, alpha_penalty = 0, self = self, niter = 2000,
                                                    control = lsm_control(method = "plain")))
    results[[paste("default:", label)]] <- pick(quiet(A, k, penalty, alpha_penalty = 0, self = self))
  }
}
saveRDS(results, commandArgs(trailingOnly = TRUE)[1])
