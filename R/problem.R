# The problem a fit solves: the routine's private matrix, its hidden entries
# and the objective's terms. It is an environment, so that the hidden entries
# can be set in place between rounds: the n x n matrix is never copied.
#
# The problem holds
#   A:          the matrix handed to the routine;
#   n:          the number of nodes;
#   unobserved: the unobserved pairs i < j;
#   isolated:   the nodes without an observed tie;
#   terms:      the objective's terms besides the log-likelihood (objective.R);
#   hidden:     the entries of A that hold fitted probabilities (objective.R).

# Takes the network's matrix over: the caller drops network$A afterwards, so
# that the problem holds the only reference to it.
lsm_problem <- function(network, self) {
  problem <- new.env(parent = baseenv())
  problem$A <- network$A
  problem$n <- nrow(network$A)
  problem$unobserved <- network$unobserved
  problem$isolated <- isolated_nodes(problem$n, network$ties)
  problem$terms <- objective_terms(self)
  problem$hidden <- hidden_entries(problem$n, problem$unobserved, problem$terms)
  problem
}

# Sets entries of the problem's matrix in place.
set_entries <- function(problem, index, values) {
  problem$.index <- index
  problem$.values <- values
  on.exit(rm(".index", ".values", envir = problem))
  eval(quote(A[.index] <- .values), problem)
  invisible(problem)
}

# The hidden entries take their fitted probabilities at (Z, alpha), from the
# routine's P where it is given.
set_hidden <- function(problem, Z, alpha, P = NULL) {
  hidden <- problem$hidden
  if (length(hidden$index) > 0) {
    set_entries(problem, hidden$index, entry_probabilities(hidden$i, hidden$j, Z, alpha, P))
  }
  invisible(problem)
}
