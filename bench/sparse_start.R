# Time and memory of sparse_start(), the spectral start from a network's
# ties alone, on networks of two blocks drawn without any n^2 work: every
# node draws Poisson numbers of partners in its own block and in the other,
# uniformly, for a mean degree of about 20 (16 in its block, 4 across).
#   Rscript bench/sparse_start.R draw n file   saves the network record
#   Rscript bench/sparse_start.R start file k  times the start from it
# Peak memory is the second process's, under /usr/bin/time -v
# (bench/sparse_start.sh runs both for each n).
library(tessora)
args <- commandArgs(trailingOnly = TRUE)

draw_blocks <- function(n, within = 16, across = 4) {
  set.seed(n)
  block <- sample.int(2L, n, replace = TRUE)
  members <- split(seq_len(n), block)
  # Each tie is drawn from either end: half of each mean per end.
  pick <- function(same) {
    counts <- stats::rpois(n, (if (same) within else across) / 2)
    from <- rep.int(seq_len(n), counts)
    side <- if (same) block[from] else 3L - block[from]
    to <- integer(length(from))
    for (b in 1:2) {
      at <- side == b
      to[at] <- members[[b]][sample.int(length(members[[b]]), sum(at), replace = TRUE)]
    }
    cbind(from, to)
  }
  pairs <- rbind(pick(TRUE), pick(FALSE))
  pairs <- pairs[pairs[, 1] != pairs[, 2], ]
  i <- pmin(pairs[, 1], pairs[, 2])
  j <- pmax(pairs[, 1], pairs[, 2])
  key <- unique((j - 1) * as.double(n) + i)
  key <- sort(key, method = "radix")
  ties <- tessora:::key_pairs(key, n)
  list(net = list(n = n, ties = ties, unobserved = tessora:::no_pairs(), names = NULL),
       block = block)
}

if (args[1] == "draw") {
  n <- as.integer(as.numeric(args[2]))
  saveRDS(draw_blocks(n), args[3], compress = FALSE)
} else {
  drawn <- readRDS(args[2])
  k <- as.integer(args[3])
  net <- drawn$net
  gc(reset = TRUE)
  time <- system.time(start <- tessora:::sparse_start(net, k))[["elapsed"]]
  # How well the first dimension separates the blocks.
  sep <- abs(stats::cor(start$Z[, 1], drawn$block))
  cat(sprintf("n = %d, ties = %d, k = %d: sparse_start %.1f s; |cor(Z[, 1], block)| = %.3f\n",
              net$n, nrow(net$ties), k, time, sep))
}
