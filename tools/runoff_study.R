# Which fits say their estimates ran off: the default fit and the fit with
# no penalty on the positions (the degrees' prior at its default), k = 2, on
# small real networks and on networks drawn from the model. Prints how each
# stopped, whether it warned, and its largest |logit| over the pairs i < j.
# Run with the package installed:
#   Rscript tools/runoff_study.R
suppressMessages({
  library(tessora)
  library(igraph)
})
networks <- list(karate = karate)
utils::data("flo", package = "network", envir = environment())
networks$flo <- flo
for (name in c("Krackhardt_Kite", "Frucht", "Heawood", "Franklin", "Coxeter")) {
  networks[[name]] <- as.matrix(as_adjacency_matrix(make_graph(name), sparse = FALSE))
}
# A network from the model: positions N(0, I_k), degrees N(mu, 0.7^2).
draw <- function(n, k, mu, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n)
  alpha <- rnorm(n, mu, 0.7)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  A[upper.tri(A)] <- runif(n * (n - 1) / 2) < P[upper.tri(P)]
  A + t(A)
}
for (seed in 1:2) {
  networks[[paste0("model n=100 mu=-2.5 #", seed)]] <- draw(100, 2, -2.5, seed)
  networks[[paste0("model n=300 mu=-1.5 #", seed)]] <- draw(300, 2, -1.5, seed)
}
one_fit <- function(name, A, penalty) {
  warned <- FALSE
  fit <- withCallingHandlers(suppressMessages(lsm(A, 2, penalty = penalty)),
                             warning = function(w) {
                               warned <<- TRUE
                               invokeRestart("muffleWarning")
                             })
  theta <- outer(fit$alpha, fit$alpha, "+") + tcrossprod(fit$Z)
  data.frame(network = name, n = nrow(A), density = round(mean(A[upper.tri(A)]), 3),
             penalty = penalty, stopped = fit$stopped, converged = fit$converged,
             warned = warned, max_logit = signif(max(abs(theta[upper.tri(theta)])), 4))
}
rows <- lapply(names(networks), function(name) {
  rbind(one_fit(name, networks[[name]], 0.3), one_fit(name, networks[[name]], 0))
})
print(do.call(rbind, rows), row.names = FALSE)
