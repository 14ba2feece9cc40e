# The conversion of a sparse directed network into its network record, from
# a sparse matrix (from its entries, the dense matrix made once), from the
# same matrix made dense first (as(A, "matrix") and then the dense matrix's
# checks, which copy it) and from a directed igraph graph: the time of each
# and its peak of R's memory beyond what the session held before, against
# the 8 n^2 bytes of the dense matrix itself.
#
# Usage, after installing the package (igraph is needed for its row), from
# the package's root:
#   Rscript bench/input_forms.R [n]        # default n = 8000
#
# The network has about 10 n ties, drawn uniformly, no self-ties.

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 8000L
suppressPackageStartupMessages({
  library(tessora)
  library(Matrix)
})

set.seed(1)
S <- sparseMatrix(i = sample.int(n, 10 * n, TRUE), j = sample.int(n, 10 * n, TRUE), x = 1,
                  dims = c(n, n))
S@x[] <- 1
diag(S) <- 0
S <- drop0(S)

source("bench/peak.R")

rows <- list(
  sparse = function() tessora:::as_network(S, "directed"),
  densified = function() tessora:::as_network(as(S, "matrix"), "directed"))
if (requireNamespace("igraph", quietly = TRUE)) {
  graph <- igraph::graph_from_adjacency_matrix(S, mode = "directed")
  rows$igraph <- function() tessora:::as_network(graph, "directed")
}
figures <- t(sapply(rows, peak))
cat(sprintf("n = %d, %d ties; the dense matrix alone is %.0f MB\n", n, length(S@x),
            8 * n^2 / 2^20))
print(round(figures, 2))
