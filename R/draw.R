# Networks drawn from a fit, for simulate() and gof().

# The generator's states before each of `nsim` networks of n nodes drawn by
# draw_network() one after another, which take a uniform for every pair
# i < j; the generator is left where those draws would leave it.
draw_states <- function(nsim, n, block = 2^20) {
  pairs <- n * (n - 1) / 2
  lapply(seq_len(nsim), function(s) {
    state <- get(".Random.seed", envir = globalenv())
    for (first in seq_len(ceiling(pairs / block))) {
      stats::runif(min(block, pairs - (first - 1) * block))
    }
    state
  })
}

# One network drawn from the model, as the pairs i < j with a tie. The
# uniforms are taken column by column over the pairs i < j, the order of
# simulate(), in blocks of columns of about a million pairs.
draw_network <- function(alpha, Z, unobserved, block = 2^20) {
  n <- length(alpha)
  width <- max(1L, as.integer(block / n))
  ties <- list()
  for (first in seq(2L, max(n, 2L), by = width)) {
    if (first > n) break
    columns <- first:min(n, first + width - 1L)
    rows <- seq_len(columns[length(columns)] - 1L)
    theta <- block_logits(Z, alpha, rows, columns)
    here <- unobserved[unobserved[, 2] %in% columns, , drop = FALSE]
    theta[cbind(here[, 1], here[, 2] - first + 1L)] <- -Inf
    upper <- row(theta) < col(theta) + first - 1L
    tie <- upper
    tie[upper] <- stats::runif(sum(upper)) < stats::plogis(theta[upper])
    found <- which(tie, arr.ind = TRUE)
    ties[[length(ties) + 1]] <- cbind(unname(found[, 1]), unname(found[, 2]) + first - 1L)
  }
  ties <- do.call(rbind, c(list(matrix(integer(0), 0, 2)), ties))
  storage.mode(ties) <- "integer"
  ties
}
