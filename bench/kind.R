# The guess of a matrix's kind (resolve_kind() with `directed = NULL`): the
# time and the peak of R's memory beyond the session's, for a sparse matrix
# of n nodes and 5 n entries that is symmetric, directed or stored by half
# (its upper triangle), and for dense matrices of m nodes, directed and
# symmetric, against the 8 m^2 bytes of the dense matrix itself.
#
# Usage, after installing the package, from the package's root:
#   Rscript bench/kind.R [n] [m]        # default n = 10^6, m = 3000

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.numeric(args[1]) else 1e6
m <- if (length(args) > 1) as.numeric(args[2]) else 3000
suppressPackageStartupMessages({
  library(tessora)
  library(Matrix)
})

set.seed(1)
i <- sample.int(n, 5 * n, TRUE)
j <- sample.int(n, 5 * n, TRUE)
keep <- i != j
directed <- sparseMatrix(i = i[keep], j = j[keep], x = 1, dims = c(n, n))
directed@x[] <- 1
rm(i, j, keep)
symmetric <- directed + t(directed)
symmetric@x[] <- 1
symmetric <- as(symmetric, "generalMatrix")
half <- triu(symmetric, 1)
D <- matrix(rbinom(m * m, 1, 0.05), m, m)
diag(D) <- 0
S <- (D + t(D) > 0) + 0

source("bench/peak.R")

guess <- function(A) function() suppressMessages(tessora:::resolve_kind(A))
rows <- list(sparse_symmetric = guess(symmetric), sparse_directed = guess(directed),
             sparse_half = guess(half), dense_directed = guess(D), dense_symmetric = guess(S))
figures <- as.data.frame(round(t(sapply(rows, peak)), 2))
figures$kind <- vapply(rows, function(f) f(), "")
print(figures)
cat(sprintf("sparse: %s nodes, %s entries; dense: %s nodes, its matrix %.0f MB\n",
            format(n, big.mark = ","), format(length(directed@x), big.mark = ","),
            format(m, big.mark = ","), 8 * m^2 / 2^20))
