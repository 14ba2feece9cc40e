# An oracle is all that an ascent knows of the problem it climbs: a list of
# functions of a point (Z, alpha) that give the exact objective there, its
# gradient, and the fitted probabilities of chosen pairs. It alone knows how
# they are computed: the dense oracle below through the compiled routine,
# whose matrix holds the hidden entries, the diagonal, the terms' shift and
# whose value leaves out the pairs at its guards.
#
# Every oracle has
#   n:             the number of nodes;
#   terms:         the objective's terms besides the log-likelihood;
#   density:       the mean of the observed entries;
#   start(k, Z, alpha): the start of an ascent, list(Z, alpha): Z or alpha
#                  where given, the oracle's own start for the rest;
#   evaluate(Z, alpha, step_sizes, at_least): the objective's value at the point
#                  (`value`, with the attribute "guarded": see
#                  exact_objective()) and its gradient (`gradient`, the
#                  vector c(d alpha, d Z) projected onto centred positions),
#                  NaN for either where they are not finite. `step_sizes` are the
#                  step sizes (z, alpha) of the routine's call, which gives
#                  the gradient; a value below `at_least` may be returned
#                  before it is complete, as what is left can only lower it.
#                  `routine` is the routine's own value there;
#   value(Z, alpha, step_sizes): the objective's value at the point, `value`
#                  and `routine` as above;
#   probabilities(Z, alpha, i, j): the fitted probabilities of the pairs;
#   loglik(Z, alpha): the log-likelihood of the observed pairs at the point,
#                  computed afresh (observed_loglik()), never above 0.
# The dense oracle also runs the routine's own iterations, which the plain
# rounds are made of:
#   iterate(Z, alpha, step_sizes, m, calls, show): `m` iterations from the point
#                  (run_round());
#   exact(value, Z, alpha, P, at_least): the objective from the routine's
#                  value and probabilities at the point;
#   set_hidden(Z, alpha, P): the hidden entries set at the point;
#   iterates:      whether iterate() climbs the whole objective: FALSE where
#                  a term enters by its gradient alone;
#   rising(Z, alpha, m): the m leading eigenpairs of the observed A - P at
#                  the point (0 on its diagonal and hidden entries), over
#                  centred vectors: the log-likelihood's curvature along a
#                  new dimension of positions, from where it has none.
#
# `routine` and `objective` stand for lsm_pgd() and exact_objective(), which
# the tests replace with scripts.
dense_oracle <- function(network, terms, control = lsm_control(), routine = lsm_pgd,
                         objective = exact_objective) {
  problem <- lsm_problem(network, terms)
  # The problem holds the only reference to the matrix, which is then set in
  # place, never copied: the caller drops its own (see lsm_fit()).
  rm(network)
  n <- problem$n
  # Terms that the routine's matrix does not carry add their own gradient.
  extra <- Filter(Negate(in_matrix), terms)
  # Before the start sets the unobserved pairs' entries.
  density <- problem_density(problem)
  release <- NULL

  evaluate <- function(Z, alpha, step_sizes, at_least = -Inf) {
    if (!all(is.finite(Z)) || !all(is.finite(alpha))) {
      return(list(value = NaN, gradient = NaN, routine = NaN))
    }
    # The unobserved pairs' logits, once for the hidden entries and for the
    # objective.
    unobserved <- unobserved_fit(problem, Z, alpha)
    # A joined problem's pairs that are not the network's keep the shift
    # alone, and their share is taken back out below.
    held <- length(problem$blocks) > 0
    if (held) hold_hidden(problem)
    set_hidden(problem, Z, alpha, unobserved = unobserved, held = held)
    if (is.null(release)) release <<- young_release(n)
    run <- routine(problem$A, Z, alpha, step_sizes[["z"]], step_sizes[["alpha"]], 1L)
    routine_value <- run$obj[1]
    gradient <- c((run$alpha - alpha) / (2 * step_sizes[["alpha"]]),
                  (run$Z - Z) / (2 * step_sizes[["z"]]))
    # The blocks' matrices, a quarter of the call's each, are made while
    # the call's wait for release() below: no more than the call itself held.
    rm(run)
    if (held) {
      unobserved$blocks <- held_share(problem, Z, alpha, routine, unobserved)
      out <- unobserved$blocks
      if (ncol(Z) > 0) out$Z <- sweep(out$Z, 2, colMeans(out$Z))
      gradient <- gradient + c(out$alpha, out$Z)
      rm(out)
    }
    value <- objective(problem, routine_value, Z, alpha, NULL, at_least = at_least,
                       unobserved = unobserved)
    if (length(extra) > 0) {
      more <- terms_gradient(extra, Z, alpha)
      gradient <- gradient + c(more$alpha, more$Z)
    }
    if (!all(is.finite(gradient))) gradient <- NaN
    result <- list(value = value, gradient = gradient, routine = routine_value)
    if (is.function(release)) release(n)
    task_check()
    result
  }

  list(
    n = n, terms = terms, problem = problem, density = density,
    # Whether iterate() can climb the whole objective.
    iterates = length(extra) == 0,
    start = function(k, Z = NULL, alpha = NULL) {
      start <- lsm_start(problem, k, density, Z, alpha)
      # The start is made from the matrix before the terms' shift.
      shift_matrix(problem)
      start
    },
    evaluate = evaluate,
    value = function(Z, alpha, step_sizes) {
      first <- routine(problem$A, Z, alpha, step_sizes[["z"]], step_sizes[["alpha"]], 0L)
      list(value = objective(problem, first$obj[1], Z, alpha, first$Phat),
           routine = first$obj)
    },
    iterate = function(Z, alpha, step_sizes, m, calls, show) {
      if (length(extra) > 0) {
        off <- unlist(lapply(extra, `[[`, "off"))
        stop_argument("the plain rounds climb only terms that the routine's matrix carries; ",
                      "use `method = \"quasi_newton\"`",
                      if (length(off) > 0) paste0(", or ", paste0("`", off, "`", collapse = " and ")))
      }
      run_round(problem, Z, alpha, step_sizes[["z"]], step_sizes[["alpha"]], m, routine, calls,
                function(left) {
                  task_check()
                  show(left)
                }, control)
    },
    exact = function(value, Z, alpha, P, at_least = -Inf) {
      objective(problem, value, Z, alpha, P, at_least = at_least)
    },
    set_hidden = function(Z, alpha, P = NULL) set_hidden(problem, Z, alpha, P),
    rising = function(Z, alpha, m) {
      set_hidden(problem, Z, alpha)
      M <- problem$A - problem$shift - routine_sigmoid(block_logits(Z, alpha))
      diag(M) <- 0
      top_eigen(M, m, "LA", centre = TRUE)
    },
    probabilities = function(Z, alpha, i, j) stats::plogis(pair_logits(Z, alpha, i, j)),
    loglik = function(Z, alpha) observed_loglik(problem, Z, alpha)
  )
}
