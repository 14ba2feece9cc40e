# The objective that lsm() climbs, as a sum of terms: the log-likelihood of
# the observed pairs i < j, and the terms that the fit's settings add to it.
#
#   objective = loglik(A, Z, alpha) + sum over terms of term$value(Z, alpha)
#
# Each term other than the log-likelihood is a list of
#   name:     what the objective is called when the term is in it;
#   value:    function(Z, alpha), the term's value;
#   node_gradient: function(Z, alpha, nodes, mean_alpha), its gradient in
#             the parameters of the nodes `nodes`, a list of `alpha` and `Z`
#             with a row per node, given the mean of all of alpha, which a
#             pass over chunks of nodes (sampled.R) finds once for them all;
# its curvature, minus its Hessian, as the sampled Newton steps and the
# effective degrees of freedom (df.R) take it, in each node's own block of
# (alpha_i, z_i) at a given mean of alpha and in what that mean adds:
#   node_curvature: function(k), where the block is the same diagonal at
#             every node and point: its k + 1 entries, alpha_i's first;
#   add_curvature: function(Z, alpha, nodes, blocks), where the block
#             depends on the point: `blocks`, a row per node of `nodes` kept
#             by triangle_pairs(), with the term's block of each node added;
#   coupling: function(n), where the term holds the mean of alpha: the
#             weight c of the part -c 1 1' over the n degrees that it adds;
# and
#   centred:  TRUE where the term asks for centred positions, which then
#             come back on their principal axes;
#   off:      for a term the routine's matrix cannot carry, the setting
#             that leaves it out (for the plain rounds' refusal);
# and, where the routine's matrix can carry the term, so that the routine's
# own steps climb it too:
#   diagonal: "zero" when the term stands for the self-pairs, whose entries
#             of the routine's matrix then stay 0; otherwise NULL, and the
#             self-pairs are hidden entries like the unobserved pairs;
#   shift:    what the term adds to every entry of the routine's matrix off
#             the diagonal, and `shift_diagonal` to every entry on it.
# A term with neither enters the dense oracle's gradient through its
# `node_gradient` (oracle.R).
#
# The routine is handed a matrix whose hidden entries hold the current fitted
# probabilities. Its steps then climb an expectation-maximisation surrogate
# of the objective, so its own value is not the objective: exact_objective()
# turns it into the objective. A directed or two-mode network's joined
# problem hides half its matrix: during the quasi-Newton ascent its hidden
# pairs hold the terms' shift alone, and their share of the routine's value
# and gradient is taken back out (held_share()).

objective_terms <- function(self, penalty = 0, alpha_penalty = 0) {
  terms <- list()
  if (self == "non_tie") terms$self <- self_pair_term()
  if (penalty > 0) terms$penalty <- penalty_term(penalty)
  if (alpha_penalty > 0) terms$degrees <- degree_prior_term(alpha_penalty)
  terms
}

# Self-pairs as non-ties: half the log-likelihood of a non-tie at each
# self-logit theta_ii = 2 alpha_i + |z_i|^2, which involves node i alone.
self_pair_term <- function() {
  list(name = "penalised log-likelihood", diagonal = "zero",
       value = function(Z, alpha) -0.5 * sum(log1pexp(self_logits(Z, alpha))),
       node_gradient = function(Z, alpha, nodes, mean_alpha) {
         Z <- Z[nodes, , drop = FALSE]
         p <- stats::plogis(self_logits(Z, alpha[nodes]))
         list(alpha = -p, Z = -p * Z)
       },
       # The gradient of a self-logit is (2, 2 z_i), its Hessian 2 I in z_i.
       add_curvature = function(Z, alpha, nodes, blocks) {
         Z <- Z[nodes, , drop = FALSE]
         p <- stats::plogis(self_logits(Z, alpha[nodes]))
         pairs <- triangle_pairs(ncol(Z) + 1)
         X <- cbind(1, Z)
         blocks <- blocks + 2 * p * (1 - p) * X[, pairs[, 1], drop = FALSE] *
           X[, pairs[, 2], drop = FALSE]
         z <- which(pairs[, 1] == pairs[, 2])[-1]
         blocks[, z] <- blocks[, z] + p
         blocks
       })
}

# The terms of a fit's objective.
fit_terms <- function(fit) {
  objective_terms(fit$self %||% "unobserved", fit$penalty %||% 0, fit$alpha_penalty %||% 0)
}

# A Gaussian prior on the positions, independent N(0, I / penalty): the
# ridge term -(penalty / 2) ||Z||^2. With Z centred, the routine's steps
# (A' - P) Z and (A' - P) 1 on A' = A + (penalty / n) 11' - penalty I are
# the gradient of the log-likelihood plus that of the term in Z,
# (penalty / n) 1 1'Z - penalty Z = -penalty Z, and the gradient of the
# log-likelihood alone in alpha, as (penalty / n) n - penalty = 0: the
# shift is the term's share of the routine's matrix.
penalty_term <- function(penalty) {
  list(name = "penalised log-likelihood", penalty = penalty, centred = TRUE,
       shift = function(n) penalty / n, shift_diagonal = function(n) penalty / n - penalty,
       value = function(Z, alpha) -penalty / 2 * sum(Z^2),
       node_gradient = function(Z, alpha, nodes, mean_alpha) {
         list(alpha = numeric(length(nodes)), Z = -penalty * Z[nodes, , drop = FALSE])
       },
       node_curvature = function(k) c(0, rep(penalty, k)))
}

# A Gaussian prior on the degrees around their common mean, alpha_i ~
# N(mu, 1 / alpha_penalty) with mu at its estimate, the mean of alpha: the
# term -(alpha_penalty / 2) sum_i (alpha_i - mean(alpha))^2. It gives every
# degree a finite estimate, an isolated node's too, and leaves the mean
# degree, and so the density, to the likelihood. Its gradient depends on
# alpha, which no fixed shift of the routine's matrix gives: it enters
# the gradient as a term of its own, and the plain rounds cannot climb it.
degree_prior_term <- function(alpha_penalty) {
  list(name = "penalised log-likelihood", alpha_penalty = alpha_penalty,
       off = "alpha_penalty = 0",
       value = function(Z, alpha) -alpha_penalty / 2 * sum((alpha - mean(alpha))^2),
       node_gradient = function(Z, alpha, nodes, mean_alpha) {
         list(alpha = -alpha_penalty * (alpha[nodes] - mean_alpha),
              Z = Z[nodes, , drop = FALSE] * 0)
       },
       node_curvature = function(k) c(alpha_penalty, numeric(k)),
       coupling = function(n) alpha_penalty / n)
}

# What the terms add to the routine's matrix off and on its diagonal.
matrix_shift <- function(terms, n) {
  off <- 0
  on <- 0
  for (term in terms) {
    if (!is.null(term[["shift"]])) {
      off <- off + term[["shift"]](n)
      on <- on + term[["shift_diagonal"]](n)
    }
  }
  list(off = off, on = on)
}

objective_name <- function(terms) {
  if (length(terms) == 0) "log-likelihood" else terms[[1]]$name
}

# Whether any term asks for what `flag` names (a TRUE field of that name).
terms_ask <- function(terms, flag) any(vapply(terms, function(term) isTRUE(term[[flag]]), TRUE))

# Whether the routine's matrix carries the term: its steps then climb it.
in_matrix <- function(term) !is.null(term[["shift"]]) || identical(term[["diagonal"]], "zero")

# The sum of the terms' gradients at (Z, alpha), with the positions' share
# projected onto centred positions as the routine's steps are; NULL for no
# terms.
terms_gradient <- function(terms, Z, alpha) {
  if (length(terms) == 0) return(NULL)
  total <- terms_node_gradient(terms, Z, alpha, seq_along(alpha), mean(alpha))
  if (ncol(Z) > 0) total$Z <- sweep(total$Z, 2, colMeans(total$Z))
  total
}

# The sum of the terms' gradients in the parameters of `nodes`, given the
# mean of alpha (see node_gradient above).
terms_node_gradient <- function(terms, Z, alpha, nodes, mean_alpha) {
  total <- list(alpha = numeric(length(nodes)), Z = Z[nodes, , drop = FALSE] * 0)
  for (term in terms) {
    g <- term$node_gradient(Z, alpha, nodes, mean_alpha)
    total$alpha <- total$alpha + g$alpha
    total$Z <- total$Z + g$Z
  }
  total
}

# The sum of the terms' curvature in the blocks of `nodes` at (Z, alpha), a
# row per node kept by triangle_pairs(): the diagonals that are the same at
# every node, then the blocks that depend on the point.
terms_curvature <- function(terms, Z, alpha, nodes = seq_along(alpha)) {
  k <- ncol(Z)
  pairs <- triangle_pairs(k + 1)
  blocks <- matrix(0, length(nodes), nrow(pairs))
  diagonal <- numeric(k + 1)
  for (term in terms) {
    if (!is.null(term[["node_curvature"]])) diagonal <- diagonal + term$node_curvature(k)
  }
  blocks[, pairs[, 1] == pairs[, 2]] <- rep(diagonal, each = length(nodes))
  for (term in terms) {
    if (!is.null(term[["add_curvature"]])) blocks <- term$add_curvature(Z, alpha, nodes, blocks)
  }
  blocks
}

# The sum of the terms' coupling of the n nodes' degrees, 0 for none.
terms_coupling <- function(terms, n) {
  total <- 0
  for (term in terms) if (!is.null(term[["coupling"]])) total <- total + term$coupling(n)
  total
}

# The pairs (a, b), a >= b, of a (k + 1) x (k + 1) block's lower triangle,
# by columns: the order in which the blocks' entries are kept, a column
# each, a row per node.
triangle_pairs <- function(d) which(lower.tri(diag(d), diag = TRUE), arr.ind = TRUE)

# The sum of the terms at (Z, alpha) added to `total`, one after another.
terms_value <- function(terms, Z, alpha, total = 0) {
  for (term in terms) total <- total + term$value(Z, alpha)
  total
}

# The entries of the routine's matrix that are not observed ties or non-ties:
# the diagonal unless a term holds it at zero, and both entries of each
# unobserved pair. `pairs` holds the unobserved pairs i < j.
# Each carries the terms' shift of its entry as `offset`.
hidden_entries <- function(n, pairs, terms) {
  zero <- any(vapply(terms, function(term) identical(term[["diagonal"]], "zero"), TRUE))
  diagonal <- if (zero) integer(0) else seq_len(n)
  i <- c(diagonal, pairs[, 1], pairs[, 2])
  j <- c(diagonal, pairs[, 2], pairs[, 1])
  shift <- matrix_shift(terms, n)
  offset <- rep(shift$off, length(i))
  offset[i == j] <- shift$on
  list(index = (j - 1) * n + i, i = i, j = j, offset = if (any(offset != 0)) offset)
}

# The logits and probabilities of the problem's unobserved pairs i < j at
# (Z, alpha), for set_hidden() and exact_objective() to share.
unobserved_fit <- function(problem, Z, alpha) {
  pairs <- problem$unobserved
  if (nrow(pairs) == 0) return(list(theta = numeric(0), p = numeric(0)))
  theta <- pair_logits(Z, alpha, pairs[, 1], pairs[, 2])
  list(theta = theta, p = routine_sigmoid(theta))
}

# The node's block, 0 for none.
block_of <- function(problem) {
  group <- integer(problem$n)
  for (b in seq_along(problem$blocks)) group[problem$blocks[[b]]] <- b
  group
}

# The pairs within the problem's blocks, a block of columns at a time
# against the rows from the block's diagonal on: the sum over them of the
# routine's term (routine_term()) of their entry and their probability at
# (Z, alpha), from the routine's P where it is given, and the sum of their
# logits. With `set`, a function(rows, cols, values) that sets the entries
# A[rows, cols] in place, each entry is first set to its probability plus the
# terms' shift, both (i, j) and (j, i) from one value, so that the matrix
# stays exactly symmetric; the diagonal is left to set_hidden(). This is
# O(n^2) work in R, for the plain rounds between their rounds; the
# quasi-Newton ascent takes the blocks' share from the routine itself
# (held_share()).
block_terms <- function(problem, Z, alpha, P = NULL, set = NULL,
                        width = max(1L, as.integer(2^19 %/% problem$n))) {
  total <- 0
  offset <- problem$hidden$block_offset %||% 0
  for (b in problem$blocks) {
    m <- length(b)
    for (first in seq.int(1L, m, by = width)) {
      local <- first:min(m, first + width - 1L)
      cols <- b[local]
      rows <- b[first:m]
      # Rows at or above each column's diagonal: the square on top holds
      # the pairs among the block's columns, whose lower half is kept.
      upper <- sequence(local - first + 1L, from = (local - first) * length(rows) + 1L)
      p <- if (is.null(P)) routine_sigmoid(block_logits(Z, alpha, rows, cols)) else
        P[rows, cols, drop = FALSE]
      if (!is.null(set)) {
        square <- p[seq_along(local), , drop = FALSE]
        p[seq_along(local), ] <- ifelse(lower.tri(square, diag = TRUE), square, t(square))
        a <- p + offset
        set(rows, cols, a)
        set(cols, rows, t(a))
      } else {
        a <- problem$A[rows, cols, drop = FALSE]
      }
      term <- routine_term(a, p)
      total <- total + sum(term) - sum(term[upper])
      rm(p, a, term)
      if (m > width) release_young()
    }
  }
  list(term = total, theta = block_logit_sum(problem, Z, alpha))
}

# The sum of the logits of the pairs within the blocks, each pair once:
# sum_i<j alpha_i + alpha_j + z_i . z_j over each block.
block_logit_sum <- function(problem, Z, alpha) {
  total <- 0
  for (b in problem$blocks) {
    zb <- Z[b, , drop = FALSE]
    total <- total + (length(b) - 1) * sum(alpha[b]) + (sum(colSums(zb)^2) - sum(zb^2)) / 2
  }
  total
}

# What the routine's value and gradient at (Z, alpha) hold of the pairs
# that are not the network's, while their entries hold the terms' shift s
# alone (hold_hidden()): the blocks' pairs and the unobserved pairs. Each
# such pair's share of the routine's gradient is (s - p) times the other
# node's (z, 1): the shift's (the penalty's) share stays, and what p
# brings is returned, as `alpha` and `Z`, to be taken back out. The pairs
# of a block are those of the undirected problem of its own nodes whose
# entries are all s: one evaluation of the routine there (no iteration)
# gives their terms as the routine's value on the whole matrix holds them
# (`term`, with `theta` the sum of their logits), and their P. The
# unobserved pairs' terms are taken out by exact_objective(), from the
# entries they hold; `unobserved` is unobserved_fit() at (Z, alpha).
held_share <- function(problem, Z, alpha, routine, unobserved) {
  shift <- problem$hidden$block_offset %||% 0
  term <- 0
  X <- cbind(Z, 1)
  grad <- X * 0
  for (b in problem$blocks) {
    m <- length(b)
    run <- routine(shift_square(problem, m, shift), Z[b, , drop = FALSE], alpha[b], 0, 0, 0L)
    P <- run$Phat
    p_self <- P[seq_len(m) * (m + 1) - m]
    # The routine's diagonal is no pair: what its value keeps of it is
    # taken back out, and each node's own entry out of its sums.
    term <- term + run$obj[1] - diagonal_share(shift, p_self)
    xb <- X[b, , drop = FALSE]
    grad[b, ] <- P %*% xb - p_self * xb
    rm(run, P)
  }
  pairs <- problem$unobserved
  if (nrow(pairs) > 0) {
    i <- pairs[, 1]
    j <- pairs[, 2]
    p <- unobserved$p
    sums <- rowsum(rbind(p * X[j, , drop = FALSE], p * X[i, , drop = FALSE]), c(i, j))
    at <- as.integer(rownames(sums))
    grad[at, ] <- grad[at, ] + sums
  }
  k <- ncol(Z)
  list(term = term, theta = block_logit_sum(problem, Z, alpha), alpha = grad[, k + 1],
       Z = grad[, seq_len(k), drop = FALSE])
}

# The m x m matrix of the shift that held_share() hands the routine for a
# block of m nodes: made once, and kept by the problem for the blocks of
# its size.
shift_square <- function(problem, m, shift) {
  key <- as.character(m)
  if (is.null(problem$squares[[key]])) problem$squares[[key]] <- matrix(shift, m, m)
  problem$squares[[key]]
}

# What the routine's value keeps of its diagonal entries a (of probability
# p): each row's term less its correction -log(1 - p), halved.
diagonal_share <- function(a, p) {
  q <- 1 - p
  correction <- numeric(length(p))
  inside <- !is.na(q) & q > guard
  correction[inside] <- log(q[inside])
  0.5 * sum(routine_term(a, p) - correction)
}

# The probabilities of the entries (i[t], j[t]) in the routine's P.
entry_probabilities <- function(i, j, P) P[(j - 1) * nrow(P) + i]

# What the routine's objective is made of, for taking it apart: it leaves
# out pairs whose probability lies within `guard` of 0 or 1, and its
# logistic link is routine_sigmoid(). The tests check both against the
# routine itself.
guard <- 1e-9

routine_sigmoid <- function(x) 1 / (exp(-x) + 1)

inside_guards <- function(p) !is.na(p) & p > guard & (1 - p) > guard

# The routine's term for one ordered pair of entry a and probability p, 0
# outside the guards.
routine_term <- function(a, p) {
  term <- (1 - a) * log(1 - p) + a * log(p)
  term[!inside_guards(p)] <- 0
  term
}

# The objective at (Z, alpha), from `value`, the routine's objective at
# (Z, alpha) for the problem's matrix, which already holds every pair
# inside the guards: the terms of the hidden entries are taken back out, the
# other terms added, and the pairs that the guards left out are added from
# their logits with a stable log(1 + exp(theta)) and no guards. Finding
# those pairs costs O(nk) unless some logits can reach the guards. P is the
# routine's probability matrix at (Z, alpha), or NULL to compute what is
# needed here. Where the left-out pairs can only lower it, a value that falls
# below `at_least` before they are added is returned as it is then.
# `unobserved` is unobserved_fit() at (Z, alpha), or NULL to compute it here
# where P is not given.
# The result carries the number of observed pairs left out by the guards,
# not counting those of the problem's isolated nodes, as the attribute
# "guarded".
exact_objective <- function(problem, value, Z, alpha, P = NULL, at_least = -Inf,
                            unobserved = NULL) {
  if (!is.finite(value) || !all(is.finite(alpha)) || !all(is.finite(Z))) {
    return(structure(NaN, guarded = NA_integer_))
  }
  A <- problem$A
  n <- length(alpha)
  zz <- rowSums(Z^2)
  theta_self <- self_logits(Z, alpha)
  diagonal <- seq_len(n) * (n + 1) - n
  p_self <- if (is.null(P)) routine_sigmoid(theta_self) else P[diagonal]
  total <- value - diagonal_share(A[diagonal], p_self)
  if (length(problem$terms) > 0) total <- total + terms_value(problem$terms, Z, alpha)

  pairs <- problem$unobserved
  if (is.null(P)) unobserved <- unobserved %||% unobserved_fit(problem, Z, alpha)
  if (nrow(pairs) > 0) {
    p <- if (is.null(P)) unobserved$p else entry_probabilities(pairs[, 1], pairs[, 2], P)
    total <- total - sum(routine_term(A[pairs], p))
  }
  # The pairs within the blocks, as unobserved pairs are, from their share
  # that set_hidden() returned where it is given.
  blocks <- NULL
  if (length(problem$blocks) > 0) {
    blocks <- unobserved$blocks %||% block_terms(problem, Z, alpha, P)
    total <- total - blocks$term
  }
  # The observed entries off the diagonal hold their value plus the terms'
  # shift s, which adds s (log p - log(1 - p)) = s theta to the routine's
  # value for every ordered pair inside the guards: their logits are summed
  # from sum_i,j theta_ij = 2 n sum(alpha) + |sum_i z_i|^2, less the
  # diagonal, the unobserved pairs and (below) the pairs the guards left out.
  shift <- problem$shift %||% 0
  if (shift != 0) {
    above <- (2 * n * sum(alpha) + sum(colSums(Z)^2) - sum(theta_self)) / 2
    if (nrow(pairs) > 0) {
      theta <- unobserved$theta %||% pair_logits(Z, alpha, pairs[, 1], pairs[, 2])
      above <- above - sum(theta)
    }
    if (!is.null(blocks)) above <- above - blocks$theta
    total <- total - shift * above
  }

  # Parameters so large that the sums overflow count as diverged.
  if (is.nan(total)) return(structure(NaN, guarded = NA_integer_))
  # The left-out pairs' terms are at most 0, but the shift's share of them,
  # taken out above, comes back with them and can raise the total: the
  # total so far bounds the objective only where no pair can be left out.
  if (total < at_least && (shift == 0 || within_guards(Z, alpha))) {
    return(structure(total, guarded = NA_integer_))
  }
  guarded <- guarded_pairs(A, Z, alpha, problem, P, sqrt(zz), shift)
  if (shift != 0) total <- total + shift * guarded$theta
  structure(total + guarded$sum, guarded = guarded$count)
}

# The exact terms of the observed pairs that the routine's guards leave out
# (|theta| above about 20.7), their sum and their number. A pair can reach
# the guards only if one of its nodes is extreme: with |alpha| <= a and
# |z| <= c at both ends, |theta| <= 2a + c^2 = 20. Of the splits of 20 into
# 2a + c^2 the one with the fewest extreme nodes is taken (of at most 256
# nodes, those with a logit beyond 20), and only their rows are computed, a
# block of rows at a time.
# `shift` is what the routine's matrix adds to the entries; `theta` in the
# result is the sum of the left-out pairs' logits.
guarded_pairs <- function(A, Z, alpha, problem, P, z_norm, shift = 0) {
  n <- length(alpha)
  # |theta_ij| <= 2 max |alpha| + max |z|^2: no pair can reach the guards.
  none <- list(sum = 0, count = 0L, theta = 0)
  if (within_guards(Z, alpha)) return(none)
  if (n <= 256) {
    # Few nodes: every logit at once, and the rows of those not within 20.
    theta <- block_logits(Z, alpha)
    theta[seq_len(n) * (n + 1) - n] <- 0
    rows <- which(rowSums(!(abs(theta) <= 20)) > 0)
  } else {
    rows <- seq_len(n)
    for (c2 in seq(0, 20, by = 2)) {
      extreme <- which(abs(alpha) > (20 - c2) / 2 | z_norm^2 > c2)
      if (length(extreme) < length(rows)) rows <- extreme
    }
  }
  if (length(rows) == 0) return(none)
  total <- 0
  count <- 0L
  logits <- 0
  candidate <- logical(n)
  candidate[rows] <- TRUE
  unobserved <- problem$unobserved
  # The pairs within a block are no pairs of the network.
  group <- if (length(problem$blocks) > 0) block_of(problem)
  block <- max(1L, as.integer(2^19 %/% n))
  for (start in seq(1L, length(rows), by = block)) {
    b <- rows[start:min(start + block - 1L, length(rows))]
    theta <- block_logits(Z, alpha, rows = b)
    p <- if (is.null(P)) routine_sigmoid(theta) else P[b, , drop = FALSE]
    out <- !inside_guards(p)
    # Each pair once: the self-pair never, a pair of two candidates from the
    # smaller index.
    out[cbind(seq_along(b), b)] <- FALSE
    later <- outer(b, seq_len(n), "<") | !rep(candidate, each = length(b))
    out <- out & later
    if (!is.null(group)) out[outer(group[b], group, "==") & group[b] > 0] <- FALSE
    if (nrow(unobserved) > 0) {
      for (side in 1:2) {
        hit <- match(unobserved[, side], b)
        keep <- !is.na(hit)
        out[cbind(hit[keep], unobserved[keep, 3 - side])] <- FALSE
      }
    }
    # Each block's temporaries go back before the next is made.
    if (start > 1) release_memory(n)
    if (!any(out)) next
    where <- which(out, arr.ind = TRUE)
    i <- b[where[, 1]]
    j <- where[, 2]
    a <- (A[cbind(i, j)] + A[cbind(j, i)]) / 2
    if (shift != 0) a <- a - shift
    t <- theta[where]
    total <- total + sum(a * t - log1pexp(t))
    logits <- logits + sum(t)
    count <- count + sum(!(i %in% problem$isolated | j %in% problem$isolated))
  }
  list(sum = total, count = count, theta = logits)
}
