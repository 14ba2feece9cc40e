# Networks drawn from a fit, for simulate() and gof().

# The generator's states before each of `nsim` networks drawn one after
# another, each of which takes `uniforms` uniforms: draw_network() one for
# every pair i < j, draw_two_sided() one for every entry it draws. The
# generator is left where those draws would leave it.
draw_states <- function(nsim, uniforms, block = 2^20) {
  lapply(seq_len(nsim), function(s) {
    state <- get(".Random.seed", envir = globalenv())
    for (first in seq_len(ceiling(uniforms / block))) {
      stats::runif(min(block, uniforms - (first - 1) * block))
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
    upper <- row(theta) < col(theta) + first - 1L
    ties[[length(ties) + 1]] <- draw_block(theta, upper, unobserved, columns)
  }
  bind_ties(ties)
}

# The entries `drawn` of a block of logits, whose columns are `columns` of
# the network's, each a tie with its probability, an unobserved one never:
# the entries (i, j) with a tie. One uniform per drawn entry, in column
# order.
draw_block <- function(theta, drawn, unobserved, columns) {
  first <- columns[1]
  here <- unobserved[unobserved[, 2] %in% columns, , drop = FALSE]
  theta[cbind(here[, 1], here[, 2] - first + 1L)] <- -Inf
  tie <- drawn
  tie[drawn] <- stats::runif(sum(drawn)) < stats::plogis(theta[drawn])
  found <- which(tie, arr.ind = TRUE)
  cbind(unname(found[, 1]), unname(found[, 2]) + first - 1L)
}

# The blocks' ties as one two-column integer matrix.
bind_ties <- function(ties) {
  ties <- do.call(rbind, c(list(matrix(integer(0), 0, 2)), ties))
  storage.mode(ties) <- "integer"
  ties
}

# One network drawn from a directed or two-mode fit, as the entries (i, j)
# of its n1 x n2 matrix with a tie, entry by entry with probability
# plogis(alpha_out[i] + alpha_in[j] + u_i . v_j); `unobserved` entries are
# drawn as no tie. The uniforms are taken column by column over the entries
# (a directed network's diagonal has none), the order of simulate(), in
# blocks of columns of about a million entries.
draw_two_sided <- function(fit, unobserved, block = 2^20) {
  sizes <- fit$sizes
  directed <- fit$network_kind == "directed"
  width <- max(1L, as.integer(block / sizes[1]))
  ties <- list()
  for (first in seq(1L, by = width, length.out = ceiling(sizes[2] / width))) {
    columns <- first:min(sizes[2], first + width - 1L)
    theta <- two_sided_logits(fit, columns)
    drawn <- if (directed) row(theta) != col(theta) + first - 1L else
      matrix(TRUE, nrow(theta), ncol(theta))
    ties[[length(ties) + 1]] <- draw_block(theta, drawn, unobserved, columns)
  }
  bind_ties(ties)
}

# The uniforms draw_two_sided() takes for one network of the fit.
two_sided_uniforms <- function(fit) {
  prod(fit$sizes) - if (fit$network_kind == "directed") fit$sizes[1] else 0
}

# simulate() of a directed or two-mode fit: `nsim` n1 x n2 0/1 matrices
# named as the fit's nodes, drawn as gof() draws them, or their ties (the
# entries (i, j) with a tie) for `form = "ties"`.
simulate_two_sided <- function(object, nsim, seed, form = "matrix") {
  sizes <- object$sizes
  names <- list(names(object$alpha_out), names(object$alpha_in))
  if (all(vapply(names, is.null, TRUE))) names <- NULL
  drawn <- with_user_seed(seed, {
    draw <- network_drawer(object, nsim)
    lapply(seq_len(nsim), function(s) {
      ties <- draw(s)
      if (form == "ties") return(ties)
      A <- matrix(0, sizes[1], sizes[2], dimnames = names)
      A[ties] <- 1
      A
    })
  })
  networks <- drawn$value
  attr(networks, "seed") <- drawn$seed
  networks
}

# The function that draws the s-th of `nsim` networks of a fit, as its
# ties without the `unobserved` pairs (pairs i < j of an undirected
# network, entries (i, j) of a directed or two-mode one), taking the
# generator's numbers as simulate() and gof() do: a network that is not
# thinned() pair by pair (entry by entry), from the generator as it
# stands, one network after another; a larger one by thinning
# (thinning.R), each network from a seed of its own taken from the
# generator when the function is made, so that they can be drawn in any
# order and on any worker.
network_drawer <- function(fit, nsim, unobserved = no_pairs()) {
  kind <- fit_kind(fit)
  if (!thinned(fit)) {
    if (kind != "undirected") return(function(s) draw_two_sided(fit, unobserved))
    return(function(s) draw_network(fit$alpha, fit$Z, unobserved))
  }
  seeds <- thinned_seeds(nsim)
  plan <- fit_thinning_plan(fit)
  function(s) thinned_ties(fit, draw_seeded(plan, seeds[s]), unobserved)
}

# The thinning plan of a fit's networks (thinning.R): over its nodes, or
# over the joined nodes of a directed or two-mode fit.
fit_thinning_plan <- function(fit) {
  if (fit_kind(fit) == "undirected") thinning_plan(fit$alpha, fit$Z) else two_sided_plan(fit)
}

# The ties that a fit's thinning plan drew, without the `unobserved` pairs:
# pairs i < j of an undirected network, entries (i, j) of a directed or
# two-mode one.
thinned_ties <- function(fit, ties, unobserved) {
  kind <- fit_kind(fit)
  if (kind == "undirected") return(drop_pairs(ties, unobserved, fit$n))
  rows <- fit$sizes[1]
  drop_pairs(two_sided_entries(ties, rows, kind == "directed"), unobserved, rows)
}

# Whether the fit's networks are drawn by thinning: a sampled fit's, and
# those of more than `large_network` nodes or, for a directed or two-mode
# fit, of more than `large_entries` entries.
thinned <- function(fit) {
  if (is_sampled(fit)) return(TRUE)
  if (fit_kind(fit) == "undirected") return(fit$n > large_network)
  prod(as.double(fit$sizes)) > large_entries
}

# The ties without the given pairs, both as two-column matrices: of pairs
# i < j of an undirected network, or of entries (i, j) of a matrix of n rows.
drop_pairs <- function(ties, pairs, n) {
  ties <- matrix(as.integer(ties), ncol = 2)
  if (nrow(pairs) == 0) return(ties)
  ties[!(pair_key(ties, n) %in% pair_key(pairs, n)), , drop = FALSE]
}
