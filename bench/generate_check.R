# Checks that draw_ties() of bench/generate.R draws each pair with its
# model probability: over R draws of one network of n nodes, the ties
# counted in bins of p against R times the bins' summed p (z-scores near 0),
# and each node's mean degree against its expected degree (the mean of the
# squared z-scores near 1). Dense in n^2: n of a few thousand.
#   Rscript bench/generate_check.R [n = 2000] [R = 40]
source("bench/generate.R")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
n <- if (length(args) > 0) args[1] else 2000
R <- if (length(args) > 1) args[2] else 40
set.seed(3)
Z <- matrix(rnorm(n * 2), n)
e <- rnorm(n, sd = 0.5)
alpha <- degree_shift(n, Z, e, 20) + e
P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
diag(P) <- 0
cat(sprintf("n = %d, expected mean degree %.2f\n", n, sum(P) / n))
count <- matrix(0, n, n)
candidates <- 0
for (r in seq_len(R)) {
  ties <- draw_ties(Z, alpha)
  stopifnot(all(ties[, 1] < ties[, 2]), !anyDuplicated(ties[, 1] * n + ties[, 2]))
  count[ties] <- count[ties] + 1
  candidates <- candidates + attr(ties, "candidates") / nrow(ties) / R
}
cat(sprintf("candidates per tie %.2f\n", candidates))
up <- upper.tri(P)
bins <- cut(P[up], c(0, 1e-4, 1e-3, 3e-3, 1e-2, 3e-2, 0.1, 0.3, 1))
drawn <- tapply(count[up], bins, sum)
expected <- tapply(P[up], bins, sum) * R
print(round(cbind(drawn, expected, z = (drawn - expected) / sqrt(expected)), 2))
degree <- (rowSums(count) + colSums(count)) / R
cat(sprintf("mean squared z of the degrees: %.3f\n", mean((degree - rowSums(P))^2 / (rowSums(P) / R))))
