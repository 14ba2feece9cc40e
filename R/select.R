#' Choose the number of latent dimensions and the penalty by cross-validation
#'
#' Shares the observed pairs of a network out into `folds` folds. For each
#' fold and each number of dimensions in `k`, [lsm()] fits the network with
#' the fold's pairs hidden as unobserved, and the hidden pairs are scored by
#' how well the fit predicts them. The best `k` and penalty are those whose
#' fits give the hidden pairs the highest log-likelihood; beside them is the
#' simplest model that predicts about as well (see "The two choices").
#'
#' @section Folds:
#' The observed pairs \eqn{i < j} (those where neither `A[i, j]` nor
#' `A[j, i]` is `NA`) are shared out at random, the ties and the non-ties
#' separately, so that the folds' numbers of pairs, and of ties, differ by
#' at most one, but for the few pairs below. A fold hides its pairs by
#' setting both `A[i, j]` and `A[j, i]` to `NA`. Pairs that are unobserved
#' in `A` itself take part in no fold, and every fit leaves them out too.
#'
#' No fold hides all the observed ties of a node, nor all its observed
#' non-ties: a fit without them would send the node's degree parameter off
#' towards \eqn{-\infty}{-Inf} (or \eqn{+\infty}{+Inf}), and the held-out
#' score would then measure how far it ran rather than the model. So the
#' only tie of a node with one tie (and the only non-tie of a node with one
#' non-tie) is in no fold: it is in every fit, and never scored. A node whose
#' ties were all dealt to one fold has one of them swapped with a tie of
#' another fold, where that leaves the nodes at both ties' ends with ties in
#' two folds or more, else kept in every fit as well; a node whose non-ties
#' all fell in one fold keeps one of them, drawn at random, in every fit.
#' The observed pairs in no fold are listed in the element `unscored` and
#' counted by `print()` and `summary()`; `folds` above the number of the
#' other pairs is refused. A node without any observed tie cannot be
#' helped: its degree has no estimate in any fit but the one the prior on
#' the degrees gives it (see `alpha_penalty` in [lsm()]).
#'
#' The fold of every pair is kept in the element `pair_fold`, one byte per
#' pair \eqn{i < j}, rather than as a list of the pairs: at n = 3000 that is
#' 4.5 MB.
#'
#' The folds are drawn with R's random number generator: `seed` is used as
#' by [stats::simulate()], so with a `seed` the generator's state is
#' restored afterwards, and the state the folds were drawn from is kept in
#' the element `seed`.
#'
#' @section Directed and two-mode networks:
#' `A` is taken as [lsm()] takes it, `directed` and `two_mode` too: an
#' asymmetric square matrix (some pair's two observed entries differ) is
#' a directed network unless `directed = FALSE`, a matrix that is not
#' square a two-mode one. The folds then share out the observed entries of
#' `A`: for a directed network the ordered pairs \eqn{i \to j}{i -> j},
#' \eqn{i \ne j}{i != j}, each entry `A[i, j]` a pair of its own, held out
#' apart from `A[j, i]`; for a two-mode network the entries of its
#' \eqn{n_1 \times n_2}{n1 x n2} matrix. A fold hides its entries by making
#' them `NA`, and a hidden entry's value is `A[i, j]`; the scores are as
#' below, with the logit \eqn{a_i + b_j + u_i^\top v_j}. The ties and
#' non-ties are dealt as for an undirected network, with each row node and
#' each column node (a directed network's node as a sender and as a
#' receiver) in the part of a node above: every node with an out-tie keeps
#' one in every fit, and so does every node with an in-tie, a non-tie
#' likewise. `pair_fold` then holds the fold of every entry of `A` in column
#' order (entry \eqn{(i, j)} is element \eqn{(j - 1) n_1 + i}{(j - 1) n1 +
#' i}), 0 for the diagonal of a directed network; `unscored` lists entries
#' \eqn{(i, j)}, and `fit` is a directed or two-mode fit made as [lsm()]
#' makes one. The table's `df` is that of [logLik.lsm()] for these fits,
#' over their \eqn{(n_1 + n_2)(k + 1)}{(n1 + n2)(k + 1)} joined parameters,
#' and `bic` counts their observed entries. `k` goes up to the smaller
#' side's number of nodes. `self = "non_tie"` is refused, as by [lsm()].
#'
#' @section Scores:
#' A hidden pair with value \eqn{a} (the mean of `A[i, j]` and `A[j, i]`,
#' so 0 or 1 for a symmetric 0/1 network) and fitted probability \eqn{p}
#' scores its log-likelihood \eqn{a \log p + (1 - a) \log(1 - p)}, computed
#' from the fitted logit without any guard. A fold's held-out log-likelihood
#' is the mean of its pairs' scores, and its AUC is the probability that a
#' hidden tie (a pair with \eqn{a > 0}) has a higher fitted probability than
#' a hidden non-tie, ties in probability counting one half (`NA` for a fold
#' without hidden ties or without hidden non-ties). The table gives the
#' means over the folds.
#'
#' Beside them, the table gives for the fit on all observed pairs at each
#' row its log-likelihood, `dims`, the number of its dimensions whose
#' strength (see [summary.lsm()]) did not shrink below 0.001 under the
#' penalty, `df`, its effective degrees of freedom, and `bic`, \eqn{-2\ell
#' + \log(m)\,df}{-2 loglik + log(m) df} over its \eqn{m} observed pairs. The
#' effective degrees of freedom are the trace of the hat matrix of the
#' penalised fit (see [logLik.lsm()]), not the nominal number of
#' parameters, which a penalty holds back; they are computed exactly up to
#' `getOption("tessora.df_size", 500)` parameters \eqn{n(k + 1)} and
#' approximated node by node above (see [logLik.lsm()]). BIC is
#' given for comparison only: the choice rests on the held-out scores. These
#' fits are made to [lsm()]'s tolerance (`tol` = 1e-9, or `tol` if smaller)
#' and with at least its `niter` (5000), as their shrunk dimensions are
#' told apart only once they have converged.
#'
#' @section The two choices:
#' The best row of the table, the one with the highest held-out
#' log-likelihood, gives `penalty`, and `k` is its `dims`: a fit whose
#' penalty shrank some of its dimensions to zero is the fit of the
#' dimensions left (the penalised fit of rank \eqn{d} in \eqn{k > d}
#' dimensions is the one in \eqn{d}), so a best row at k = 1 whose
#' dimension shrank is the model of the degrees alone, `k` = 0, whether or
#' not 0 is in `k`. `print()` names the row where the two differ. Its score
#' is a mean over a few folds, and rows within the folds' spread of it are
#' not clearly worse, so `k_1se` and `penalty_1se` give the simplest of
#' them: among the rows whose held-out log-likelihood is at least the best
#' one's less its standard error, the fewest dimensions left (`dims`), then
#' the largest penalty, then the smallest `k`.
#' A standard error is the standard deviation of the row's fold scores over
#' \eqn{\sqrt{folds}}{sqrt(folds)}, the folds without a score (an AUC of
#' `NA`) left out. The two choices are often the same; where they differ,
#' the simpler one is the safer guess of a model that generalises, the best
#' one the better guess of the pairs hidden here.
#'
#' The chosen model's `fit` is made afresh on all observed pairs as [lsm()]
#' makes it, with its default starts, lsm()'s tolerance and number of
#' iterations (as above) and the other settings given in `...`; its
#' warnings and messages are shown, and its `call` makes it again. A
#' choice whose number of dimensions is the largest `k` of the grid (or
#' the smallest, when that is above 0), or whose penalty is the smallest
#' or the largest of the grid, is warned of, as one beyond the grid may
#' predict better; `edge` records it.
#'
#' @section Parallel:
#' The fits are independent of each other: one task per `k` and fold fits
#' every penalty. With `cores` above 1 the tasks run in up to `cores` forked
#' R processes on this machine, each fit in one process on one core; this
#' is not available on Windows. `cores` above the machine's number of cores
#' ([parallel::detectCores()]) is lowered to it, with a message. With
#' `cores = 1` (the default) and a [future::plan()] other than sequential
#' set, for example `future::plan(future::multisession, workers = 4)` or a
#' cluster of several machines, the tasks run on that plan's workers
#' through the future.apply package; `cores` above 1 runs forked processes
#' whatever the plan. Without either they run one after another in this
#' session.
#'
#' The results are the same, to the bit, on every backend and for any
#' number of workers. Once one fit fails, the others stop at the end of
#' their running call of the compiled routine (on the workers of a plan,
#' those that share this machine's files), and the first error is raised
#' with its own class; a worker on this machine whose R session has ended,
#' whatever the signal that ended it, ends itself there too.
#'
#' @section Memory:
#' `lsm_select()` holds the network's dense matrix and the folds, and each
#' fit running at once needs what [lsm()] needs, and more for the pairs its
#' fold hides. It refuses with an error of class `"tessora_memory_error"`,
#' before converting `A`, when all of that exceeds the memory available (see
#' [tessora-options]).
#'
#' @param A The network, in any form [lsm()] takes, with `NA` for
#'   unobserved pairs.
#' @param k The numbers of latent dimensions to compare: distinct whole
#'   numbers from 0 to n - 1.
#' @param penalty The penalties on the positions to compare (see [lsm()]):
#'   distinct finite numbers from 0. Each is fitted at every `k`, from the
#'   largest down, each fit starting from the one at the next larger
#'   penalty.
#' @param folds The number of folds, a whole number from 2 up to the number
#'   of observed pairs.
#' @param seed `NULL` to draw the folds with the random number generator as
#'   it stands, or a whole number to [set.seed()] before drawing them.
#' @param tol The convergence tolerance of the folds' fits (see [lsm()]):
#'   held-out scores need less precision than a final fit, so the default is
#'   looser than `lsm()`'s. The fits on all observed pairs use the smaller
#'   of `tol` and lsm()'s 1e-9.
#' @param cores The number of forked processes to run the fits in, a whole
#'   number from 1 (above 1 not on Windows); see "Parallel".
#' @param progress If `TRUE`, show one progress bar over the fits. The
#'   default shows it in interactive sessions.
#' @param ... Further arguments to [lsm()], used for every fit: `niter`,
#'   `alpha_penalty`, `self`, `step_size_z`, `step_size_alpha`, `trace` and
#'   `control`, and `likelihood = "dense"`. Others are refused with an error
#'   of class `"tessora_argument_error"`: `nstart` (the folds' fits each
#'   make one start, the final fit lsm()'s default number), and
#'   `likelihood = "sampled"`, as the folds hide pairs of the network's
#'   dense matrix and every fit is dense (for a network too large for that,
#'   hold out pairs yourself, fit them with `lsm(A, likelihood = "sampled",
#'   unobserved = pairs)` and score them with [predict.lsm()]).
#' @param directed,two_mode How to take `A`, as in [lsm()]: `NULL` for what
#'   its form says, `TRUE` or `FALSE` (see "Directed and two-mode
#'   networks").
#' @return An object of class `"lsm_select"`, a list with the elements
#'   \describe{
#'     \item{`table`}{a data frame with one row per value of `k` and of
#'       `penalty` and the columns `k`, `penalty`, `dims` (see "Scores"),
#'       `heldout_loglik` (the held-out log-likelihood per pair, mean over
#'       the folds), `heldout_loglik_se` (its standard error over the
#'       folds), `heldout_auc` (mean over the folds), `heldout_auc_se`, and
#'       `loglik`, `df` and `bic` of the fit on all observed pairs;}
#'     \item{`k`, `penalty`}{the model of the row with the highest held-out
#'       log-likelihood: its `dims` and its penalty;}
#'     \item{`k_1se`, `penalty_1se`}{the simplest model within one standard
#'       error of it (see "The two choices");}
#'     \item{`row`, `row_1se`}{the rows of `table` the two come from;}
#'     \item{`edge`}{`c(k = , penalty = )`: `"smallest"` or `"largest"`
#'       where the best choice lies at that edge of the grid, else `NA`;}
#'     \item{`fit`}{the [lsm()] fit of the best choice on all observed
#'       pairs;}
#'     \item{`folds`}{the folds' own scores: a data frame with one row per
#'       fold, value of `k` and penalty, and the columns `fold`, `k`,
#'       `penalty`, `pairs` and
#'       `ties` (the numbers of hidden pairs and of hidden ties),
#'       `heldout_loglik`, `heldout_auc`, `iterations` and `converged` of
#'       that fold's fit;}
#'     \item{`unscored`}{the observed pairs in no fold, kept in every fit
#'       (see "Folds"): a data frame of `i < j` and `tie` (entries `i`, `j`
#'       of `A` for a directed or two-mode network);}
#'     \item{`pair_fold`}{the fold of every pair \eqn{i < j}, in column order
#'       of the upper triangle (the order of `which(upper.tri(A))`, in which
#'       pair \eqn{(i, j)} is element \eqn{(j - 1)(j - 2)/2 + i}), 0 for the
#'       pairs in no fold, those unobserved in `A` and those in `unscored`:
#'       a raw vector, or an integer one past 255 folds. `as.integer()` turns
#'       it into numbers (see the examples). For a directed or two-mode
#'       network, the fold of every entry of `A` (see "Directed and two-mode
#'       networks");}
#'     \item{`seed`}{the state of the random number generator the folds
#'       were drawn from, as in [stats::simulate()];}
#'     \item{`call`}{the call.}
#'   }
#'   The warnings of the fits behind the table are not shown. Instead, one
#'   warning says how many fits stopped at `niter` before `tol` was met, and
#'   another how many had estimates that ran off: of a node of `A` without
#'   an observed tie (without a prior on the degrees), or where the
#'   likelihood has no maximum (as for karate with k > 0 and `penalty = 0`,
#'   whose fits end with observed pairs fitted at 0 or 1; see `stopped` in
#'   [lsm()]). The final fit's own warnings are shown.
#' @seealso [lsm()], which makes each fit, [summary.lsm_select()] and
#'   [plot.lsm_select()].
#' @examples
#' # Hide ten of karate's pairs, choose k and the penalty, then predict the
#' # hidden pairs. karate's likelihood has no maximum for k > 0; the penalty
#' # on the positions keeps the fits finite.
#' set.seed(1)
#' A <- karate
#' hidden <- which(upper.tri(A), arr.ind = TRUE)[sample(561, 10), ]
#' A[hidden] <- NA
#' A[hidden[, 2:1]] <- NA
#' choice <- lsm_select(A, k = 0:3, folds = 5, seed = 2)
#' choice
#' plot(choice)
#' P <- fitted(choice$fit)
#' cbind(tie = karate[hidden], probability = round(P[hidden], 3))
#'
#' # The pairs that fold 2 hid, the number of pairs in each fold (0: in no
#' # fold, the ten hidden above and the pairs kept in every fit), and the
#' # latter.
#' pairs <- which(upper.tri(A), arr.ind = TRUE)
#' head(pairs[as.integer(choice$pair_fold) == 2, ])
#' table(as.integer(choice$pair_fold))
#' choice$unscored
#'
#' # A directed network: the folds hold out ordered pairs, entries of A.
#' set.seed(3)
#' D <- matrix(rbinom(400, 1, 0.2), 20, 20)
#' diag(D) <- 0
#' directed <- lsm_select(D, k = 0:1, penalty = 1, folds = 3, seed = 1)
#' directed$fit
#' head(which(matrix(as.integer(directed$pair_fold), 20) == 1, arr.ind = TRUE))
#' @export
lsm_select <- function(A, k = 1:4, penalty = c(0.1, 0.3, 1, 3, 10), folds = 5, seed = NULL,
                       cores = 1, tol = 1e-5, progress = interactive(), ...,
                       directed = NULL, two_mode = NULL) {
  call <- match.call()
  kind <- resolve_kind(A, directed, two_mode)
  # The nodes of the problem fitted: a directed or two-mode network's row
  # and column nodes both.
  sides <- side_sizes(A, kind)
  n <- sum(sides)
  # U V' has rank at most the smaller side's number of nodes.
  k <- if (kind == "undirected") check_k_values(k, n) else
    check_k_values(k, min(sides) + 1, "the smaller side's number of nodes")
  penalty <- check_penalties(penalty)
  cores <- cap_cores(check_cores(cores))
  progress <- check_flag(progress, "progress")
  # The memory is checked before A is converted, from the folds as given
  # where they can be used: the checks below say what is wrong with them.
  planned <- if (is_number(folds) && folds >= 2) folds else 2
  check_select_memory(n, max(k), planned, min(cores, length(k) * (planned + 1)))
  network <- as_network(A, kind)
  setup <- select_setup(network, kind, folds, seed, tol, list(...))
  drawn <- select_folds(network, setup$folds, setup$seed, setup$observed)
  results <- select_tasks(network, drawn$fold, k, penalty, setup, cores, progress)
  scored <- select_table(results, k, penalty, setup$folds, setup$observed)
  # The fits are let go before the final fit is made.
  rm(results)
  choice <- select_choice(scored$table, k, penalty)
  fit <- select_fit(network, n, choice, call, setup$final)
  table <- scored$table
  structure(list(table = table, k = choice$k, penalty = choice$penalty,
                 k_1se = table$dims[choice$row_1se], penalty_1se = table$penalty[choice$row_1se],
                 row = choice$row, row_1se = choice$row_1se, edge = choice$edge, fit = fit,
                 folds = scored$folds, unscored = drawn$unscored, pair_fold = drawn$fold,
                 seed = drawn$seed, call = call),
            class = "lsm_select")
}

# The checks of lsm_select() that need the network: the number of folds,
# up to its observed pairs, the seed, and the settings of the folds' fits
# (`settings`) and of the fits on all observed pairs (`final`).
select_setup <- function(network, kind, folds, seed, tol, dots) {
  observed <- network_pairs(network)
  folds <- check_whole(folds, "folds", 2, max(2, observed),
                       paste0("from 2 up to the number of observed pairs (",
                              format(observed, scientific = FALSE), ")"))
  seed <- check_seed(seed)
  settings <- select_settings(tol, dots)
  if (kind != "undirected" && settings$self != "unobserved") {
    stop_argument("`self` must be \"unobserved\" for a ", sub("_", "-", kind),
                  " network, whose self-ties are not part of the model")
  }
  # The fits on all observed pairs give the table's likelihoods and the
  # dimensions that shrank to zero, which the choice rests on: they are made
  # to lsm()'s tolerance at least, as the final fit is, where the folds'
  # fits need less.
  final <- settings
  final$tol <- min(settings$tol, formals(lsm)$tol)
  final$niter <- max(settings$niter, default_niter$dense)
  list(observed = observed, folds = folds, seed = seed, settings = settings, final = final)
}

# The folds, drawn with the session's generator (or from `seed`), and the
# observed pairs they leave out; a fold with no pair to hide is refused.
select_folds <- function(network, folds, seed, observed) {
  drawn <- with_user_seed(seed, network_folds(network, folds))
  fold <- drawn$value
  sizes <- fold_sizes(fold, folds)
  if (any(sizes == 0)) {
    stop_argument("`folds` must be at most the number of observed pairs that can be held ",
                  "out (", sum(sizes), " of the ", format(observed, scientific = FALSE),
                  "; the others are kept in every fit, as the only tie or non-tie of a ",
                  "node), not ", folds)
  }
  list(fold = fold, unscored = unscored_pairs(network, fold), seed = drawn$seed)
}

# Every fit, run through run_tasks(): one task per k and fold (fold 0 the
# fits on all observed pairs) fits every penalty, each from the fit of the
# next larger one. The results come in the order of select_grid().
select_tasks <- function(network, fold, k, penalty, setup, cores, progress) {
  tasks <- expand.grid(k = k, fold = c(0L, seq_len(setup$folds)))
  unlist(run_tasks(seq_len(nrow(tasks)),
                   path_task(network, fold, tasks, penalty, setup$settings, setup$final,
                             df_size()),
                   cores, progress, "Fitting"), recursive = FALSE)
}

# The fold, k and penalty of each result of select_tasks().
select_grid <- function(k, penalty, folds) {
  grid <- expand.grid(penalty = penalty, k = k, fold = c(0L, seq_len(folds)))[, 3:1]
  grid[, c("fold", "k", "penalty")]
}

# The table of lsm_select(), a row per k and penalty, with the folds' own
# scores behind it (`folds`); the fits' troubles are warned of here, in one
# warning each.
select_table <- function(results, k, penalty, folds, observed) {
  grid <- select_grid(k, penalty, folds)
  full <- results[grid$fold == 0]
  held <- results[grid$fold > 0]
  hidden <- grid[grid$fold > 0, ]
  scores <- fold_scores(held, hidden)

  rows <- grid[grid$fold == 0, c("k", "penalty")]
  cell <- interaction(scores$k, scores$penalty, lex.order = TRUE, drop = TRUE)
  by_cell <- function(x, f) as.vector(tapply(x, cell, f))
  order_rows <- order(rows$k, rows$penalty)
  rows <- rows[order_rows, ]
  full <- full[order_rows]
  fits <- lapply(full, `[[`, "fit")
  loglik <- vapply(fits, `[[`, 0, "loglik")
  df <- vapply(full, `[[`, 0, "df")
  table <- data.frame(
    k = rows$k, penalty = rows$penalty,
    dims = vapply(fits, function(fit) {
      sum(dimension_strength(placed_parameters(fit)$Z) >= shrunk)
    }, 0L),
    heldout_loglik = by_cell(scores$heldout_loglik, fold_mean),
    heldout_loglik_se = by_cell(scores$heldout_loglik, fold_se),
    heldout_auc = by_cell(scores$heldout_auc, fold_mean),
    heldout_auc_se = by_cell(scores$heldout_auc, fold_se),
    loglik = loglik, df = df,
    bic = -2 * loglik + log(observed) * df
  )
  rownames(table) <- NULL

  flags <- rbind(do.call(rbind, lapply(held, `[[`, "flags")),
                 do.call(rbind, lapply(fits, fit_flags)))
  warn_flags(flags, c(hidden$k, rows$k), k)
  list(table = table, folds = scores)
}

# The folds' own scores, a row per fold, k and penalty, from the results
# of the folds' fits (`held`) at the rows of select_grid() in `hidden`.
fold_scores <- function(held, hidden) {
  scores <- data.frame(
    fold = hidden$fold, k = hidden$k, penalty = hidden$penalty,
    pairs = vapply(held, `[[`, 0L, "pairs"),
    ties = vapply(held, `[[`, 0L, "ties"),
    heldout_loglik = vapply(held, `[[`, 0, "loglik"),
    heldout_auc = vapply(held, `[[`, 0, "auc"),
    iterations = vapply(held, `[[`, 0L, "iterations"),
    converged = vapply(held, `[[`, TRUE, "converged")
  )
  scores <- scores[order(scores$fold, scores$k, scores$penalty), ]
  rownames(scores) <- NULL
  scores
}

# The two choices, the best row (`row`, whose model is `k` and `penalty`)
# and the one-SE row (`row_1se`), and the edges of the grid the best one
# lies at, warned of.
select_choice <- function(table, k, penalty) {
  best <- which.max(table$heldout_loglik)
  edge <- grid_edges(table, best, k, penalty)
  warn_edges(edge, table, best)
  list(k = table$dims[best], penalty = table$penalty[best], row = best,
       row_1se = one_se_row(table), edge = edge)
}

# The chosen model fitted on all observed pairs as lsm() fits it, from its
# own starts, with its own warnings, and with a call that makes it again.
select_fit <- function(network, n, choice, call, final) {
  nstart <- default_starts(n)
  fit <- if (nstart == 1) lsm_fit(network, choice$k, choice$penalty, settings = final) else {
    best_start(network, nstart, NULL, choice$k, choice$penalty, final)
  }
  fit$call <- fit_call(call, choice$k, choice$penalty, final)
  warn_problems(fit)
  fit
}

# Refuses lsm_select() of a network of n nodes where `cores` fits of k
# dimensions at once over `folds` folds would not fit in memory.
check_select_memory <- function(n, k, folds, cores, available = memory_available()) {
  check_memory(select_bytes(n, k, folds, cores),
               sprintf("choosing k for a network of n = %s nodes with %d fit%s at once",
                       count_text(n), cores, if (cores > 1) "s" else ""),
               if (cores > 1) paste("use fewer `cores`,", free_memory) else free_memory,
               available, dims = c(n, n))
}

# The bytes lsm_select() needs beyond its input. It holds the dense matrix
# of the network and the fold of every pair i < j (1 byte each, 4 past 255
# folds), and runs `cores` fits at once. Each fit is an lsm() fit of its
# own copy of the matrix with a fold's pairs unobserved, which
# bench/select.R measures at up to 2 n x n matrices more than lsm() (the
# copy is made, and its fold hidden, beside what is left of the previous
# fit), and every unobserved pair costs the fit about `hidden_pair_bytes`
# besides: its place in the list of unobserved pairs, the indices and
# offsets of its two hidden entries, and the temporaries that set them and
# take their terms out of the objective.
select_bytes <- function(n, k, folds, cores) {
  pairs <- n * (n - 1) / 2
  held <- 8 * n^2 + pairs * (if (folds > 255) 4 else 1)
  fit <- lsm_bytes(n, k) + 8 * 2 * n^2 + hidden_pair_bytes * pairs / folds
  held + cores * fit
}

hidden_pair_bytes <- 120

# The settings of every fit of lsm_select() from its `tol` and the
# arguments of lsm() in its `...` (`dots`), those that lsm_settings()
# checks. The fits hold out pairs of the network's dense matrix, and fit
# them densely.
select_settings <- function(tol, dots) {
  given <- names(dots) %||% rep("", length(dots))
  likelihood <- dots[given == "likelihood"]
  if (length(likelihood) > 0) {
    if (!identical(check_choice(likelihood[[1]], c("dense", "sampled"), "likelihood"), "dense")) {
      stop_argument("`likelihood` must be \"dense\" for lsm_select(), whose folds hide pairs of ",
                    "the network's dense matrix and fit them densely: for a network too large ",
                    "for that, hold out pairs of your own, fit lsm(A, likelihood = \"sampled\", ",
                    "unobserved = pairs) and score them with predict(fit, newdata = pairs)")
    }
    dots <- dots[given != "likelihood"]
    given <- given[given != "likelihood"]
  }
  shared <- setdiff(names(formals(lsm_settings)), c("tol", "progress"))
  other <- given[!given %in% shared]
  if (length(other) > 0) {
    stop_argument("`...` takes the arguments of lsm() that every fit shares (",
                  paste0("`", shared, "`", collapse = ", "), "), not ",
                  paste0(ifelse(other == "", "an unnamed argument", paste0("`", other, "`")),
                         collapse = ", "))
  }
  do.call(lsm_settings, c(list(tol = tol), dots))
}

# The observed pairs that the folds keep in every fit, unscored (see
# draw_folds()): a data frame of `i < j` (entries (i, j) of a directed or
# two-mode network) and `tie`.
unscored_pairs <- function(network, fold) {
  numbers <- fold_members(fold, 0)
  numbers <- numbers[!numbers %in% outside_folds(network)]
  pairs <- fold_pairs(network, numbers)
  data.frame(i = pairs$i, j = pairs$j, tie = network$A[cbind(pairs$i, pairs$j)] > 0)
}

# The mean and the standard error of the mean of a row's fold scores, over
# the folds that have one: a fold without hidden ties has no AUC.
fold_mean <- function(x) {
  x <- x[!is.na(x)]
  if (length(x) == 0) NA_real_ else mean(x)
}

fold_se <- function(x) {
  x <- x[!is.na(x)]
  if (length(x) < 2) NA_real_ else stats::sd(x) / sqrt(length(x))
}

# The row of the simplest model whose held-out log-likelihood is within one
# standard error of the best row's: the fewest dimensions that did not
# shrink to zero (`dims`), and among those the largest penalty, then the
# smallest k. The best row's own error sets the margin, as its mean is the
# one the others are measured against.
one_se_row <- function(table) {
  best <- which.max(table$heldout_loglik)
  margin <- table$heldout_loglik_se[best]
  if (is.na(margin)) margin <- 0
  near <- which(table$heldout_loglik >= table$heldout_loglik[best] - margin)
  dims <- table$dims %||% table$k
  near <- near[dims[near] == min(dims[near])]
  near <- near[table$penalty[near] == max(table$penalty[near])]
  near[which.min(table$k[near])]
}

# Task t of lsm_select(): fit_path() for row t of `tasks`. Made here, it
# holds only what the fits need, which is all that goes to a plan's
# workers, not `A` nor the rest of lsm_select()'s frame; `settings` are
# the folds' fits' settings, checked once, `final` those of the fits on all
# observed pairs, and `size` the largest for effective_df().
path_task <- function(network, fold, tasks, penalty, settings, final, size) {
  function(t) {
    f <- tasks$fold[t]
    fit_path(network, fold, f, tasks$k[t], penalty, if (f == 0) final else settings, size)
  }
}

# Fold 0 is the fit on all observed pairs; any other fold's fits are scored
# on the pairs it hides. The penalties are fitted from the largest down,
# each from the fit before it, and the results come back in the order of
# `penalty`; a fit on all observed pairs comes with its effective degrees of
# freedom (up to `size` parameters), worked out here on the task's worker.
# Each fold's
# network goes to lsm_fit() as the value of its own argument, which
# lsm_fit() takes over: held by any other frame, its matrix would be
# copied once more.
fit_path <- function(network, fold, f, k, penalty, settings, size) {
  hidden <- if (f > 0) fold_pairs(network, fold_members(fold, f))
  if (f > 0) {
    value <- network$A[cbind(hidden$i, hidden$j)]
    if (network$kind == "undirected") value <- (value + network$A[cbind(hidden$j, hidden$i)]) / 2
  }
  results <- vector("list", length(penalty))
  start <- list()
  fit <- NULL
  for (p in order(penalty, decreasing = TRUE)) {
    if (k == 0 && !is.null(fit)) {
      # Without positions every penalty gives the same fit.
      fit$penalty <- penalty[p]
      same <- TRUE
    } else {
      same <- FALSE
      # The fits that stop early are counted in one warning of lsm_select()'s own.
      fit <- muffled(lsm_fit(fold_network(network, hidden), k, penalty[p], Z = start$Z,
                             alpha = start$alpha, settings = settings),
                     warnings = "tessora_fit_warning")
    }
    # Positions that a larger penalty shrank to zero sit at a saddle that
    # the next fit would not leave: it starts from the spectral start then.
    # A directed or two-mode fit starts the next from its joined problem's
    # point, rbind(U, V) and c(alpha_out, alpha_in).
    joined <- placed_parameters(fit)
    start <- if (any(dimension_strength(joined$Z) < shrunk)) list() else joined
    if (f == 0 && !same) df <- effective_df(fit, size)
    results[[p]] <- if (f == 0) list(fit = fit, df = df) else {
      theta <- fit_logits(fit, hidden$i, hidden$j)
      c(heldout_scores(theta, value),
        list(pairs = length(value), ties = sum(value > 0),
             iterations = as.integer(fit$iterations), converged = fit$converged,
             flags = fit_flags(fit)))
    }
  }
  results
}

# Whether a fit stopped at `niter` with `tol` unmet, whether its
# estimates ran off: those of a node without an observed tie or tied to
# every other node (where no prior on the degrees holds them) as it stopped
# at `niter`, or estimates seen to run off where nothing held them
# (runs_off()), and whether the positions were among those. The folds leave
# every node of A with a tie a tie in every fit, so the nodes are those of
# A itself.
fit_flags <- function(fit) {
  stopped <- stopped_early(fit)
  runaway <- (stopped && has_problems(fit)) || runs_off(fit)
  c(stopped = stopped && !runaway, runaway = runaway,
    no_maximum = runs_off(fit) && unheld_parts(fit)[["penalty"]])
}

# One warning for each kind of trouble over all the fits, in place of one
# per fit: `flags` has a row per fit, the folds' fits (at `fold_k`) first.
warn_flags <- function(flags, fold_k, k) {
  which_k <- function(hit) {
    paste0(sum(hit), " of the ", nrow(flags), " fits (at k = ",
           paste(sort(unique(c(fold_k, k)[hit])), collapse = ", "), ")")
  }
  stopped <- flags[, "stopped"]
  if (any(stopped)) {
    warning(warningCondition(paste0(
      which_k(stopped), " stopped at `niter` before `tol` was met; pass a ",
      "larger `niter`"), class = "tessora_fit_warning", call = NULL))
  }
  runaway <- flags[, "runaway"]
  if (any(runaway)) {
    warning(warningCondition(paste0(
      which_k(runaway), " had estimates that ran off, where the likelihood has no maximum: ",
      "a node of `A` has no observed tie (or is tied to every node observed with it), or ",
      "nothing held the estimates as they grew to `niter` or until observed pairs were ",
      "fitted within 1e-9 of 0 or 1. A larger `niter` does not help, and the held-out ",
      "scores depend on how long the fits run. A positive `alpha_penalty` keeps the ",
      "degrees finite", if (any(flags[, "no_maximum"])) ", a positive `penalty` the positions",
      "."),
      class = "tessora_fit_warning", call = NULL))
  }
}

# Where the best row's model lies on the edge of the grid, and so may be
# bettered beyond it: its number of dimensions that did not shrink (the
# model's own k) at the largest k of the grid, or at the smallest when that
# is above 0, and its penalty at either end of the penalties (at k = 0 the
# penalty has nothing to act on). A model with fewer dimensions than the
# smallest k is inside the grid: the penalty chose them. Each entry is NA,
# "smallest" or "largest".
grid_edges <- function(table, best, k, penalty) {
  dims <- table$dims[best]
  side <- function(value, grid) {
    if (length(grid) < 2) NA_character_
    else if (value == max(grid)) "largest"
    else if (value == min(grid)) "smallest"
    else NA_character_
  }
  edge <- c(k = side(dims, k), penalty = if (dims > 0) side(table$penalty[best], penalty)
                                         else NA_character_)
  if (identical(edge[["k"]], "smallest") && dims == 0) edge[["k"]] <- NA_character_
  edge
}

warn_edges <- function(edge, table, best) {
  at <- paste0(" (k = ", table$k[best], ", penalty = ", format(table$penalty[best]), ")")
  if (!is.na(edge[["k"]])) {
    larger <- edge[["k"]] == "largest"
    warn_fit("the chosen number of dimensions, ", table$dims[best], at, ", is the ",
             edge[["k"]], " of the grid; a ", if (larger) "larger" else "smaller",
             " one may predict better: extend `k`", if (!larger) " (k = 0 fits the degrees alone)")
  }
  if (!is.na(edge[["penalty"]])) {
    larger <- edge[["penalty"]] == "largest"
    warn_fit("the chosen penalty", at, " is the ", edge[["penalty"]], " of the grid; a ",
             if (larger) "larger" else "smaller", " one may predict better: extend `penalty`")
  }
}

# The call of lsm() that refits the chosen model, so that the fit's call
# says how to make it again: lsm_select()'s own arguments left out, and the
# tolerance and the number of iterations of `settings` where they are not
# lsm()'s defaults.
fit_call <- function(call, k, penalty, settings) {
  call[[1]] <- quote(lsm)
  call[c("folds", "seed", "cores", "tol", "niter")] <- NULL
  call$k <- k
  call$penalty <- penalty
  if (settings$tol != formals(lsm)$tol) call$tol <- settings$tol
  if (settings$niter != default_niter$dense) call$niter <- settings$niter
  call
}

#' Print, summarise and plot a choice of the number of latent dimensions
#'
#' @param x,object A result of [lsm_select()].
#' @param ... Further arguments: passed to [plot()] by `plot()`, where they
#'   replace the defaults of both panels, and unused by `print()` and
#'   `summary()`.
#' @return `print()` and `plot()` return `x`, invisibly; `summary()` an
#'   object of class `"summary.lsm_select"`, which prints itself: the call,
#'   the folds, the table, both choices with the rows they come from,
#'   choices at an edge of the grid, the observed pairs in no fold, and the
#'   folds' fits that did not converge.
#' @details `print()` shows the table, the best choice and the simplest one
#'   within one standard error of it (see [lsm_select()]), and how many
#'   observed pairs were kept in every fit and so not scored.
#' @examples
#' choice <- lsm_select(karate, k = 0:2, folds = 3, seed = 1)
#' print(choice)
#' summary(choice)
#' plot(choice, main = "karate")
#' @export
print.lsm_select <- function(x, ...) {
  cat(select_header(x), "\n\n", sep = "")
  print(shown_table(x$table), row.names = FALSE)
  cat("\n", choice_lines(x), unscored_line(x), sep = "")
  invisible(x)
}

#' @rdname print.lsm_select
#' @export
summary.lsm_select <- function(object, ...) {
  folds <- object$folds
  unconverged <- folds[!folds$converged, c("fold", "k", "penalty", "iterations")]
  rownames(unconverged) <- NULL
  structure(list(
    call = object$call, header = select_header(object), table = object$table,
    choices = choice_lines(object), edge = object$edge,
    best = object$table[object$row, c("k", "penalty", "dims")],
    unscored = object$unscored, unscored_line = unscored_line(object),
    unconverged = unconverged, fits = nrow(folds)
  ), class = "summary.lsm_select")
}

#' @rdname print.lsm_select
#' @export
print.summary.lsm_select <- function(x, ...) {
  cat("Call:\n")
  print(x$call)
  cat("\n", x$header, "\n\n", sep = "")
  print(shown_table(x$table), row.names = FALSE)
  cat("\n", x$choices, sep = "")
  for (what in c("k", "penalty")) {
    side <- x$edge[[what]]
    if (!is.na(side)) {
      value <- if (what == "k") x$best$dims else format(x$best$penalty)
      cat("Edge:   the best ", what, ", ", value, ", is the ", side, " of the grid: a ",
          if (side == "largest") "larger" else "smaller", " one may predict better\n",
          sep = "")
    }
  }
  cat(x$unscored_line %||% "Unscored: none; every observed pair is in a fold\n")
  if (nrow(x$unconverged) == 0) {
    cat("Folds:  all ", x$fits, " fits converged\n", sep = "")
  } else {
    cat("Folds:  ", nrow(x$unconverged), " of the ", x$fits,
        " fits did not converge (stopped at `niter`):\n", sep = "")
    print(utils::head(x$unconverged, 10), row.names = FALSE)
    if (nrow(x$unconverged) > 10) cat("... and ", nrow(x$unconverged) - 10, " more\n", sep = "")
  }
  invisible(x)
}

select_header <- function(x) {
  folds <- max(x$folds$fold)
  scored <- sum(x$folds$pairs[!duplicated(x$folds$fold)])
  fit <- x$fit
  of <- if (fit_kind(fit) == "undirected") paste0(" observed pairs of ", fit$n, " nodes") else
    if (fit$network_kind == "directed") {
      paste0(" observed ordered pairs of a directed network of ", fit$sizes[1], " nodes")
    } else paste0(" observed entries of a ", fit$sizes[1], " x ", fit$sizes[2], " two-mode network")
  paste0(folds, "-fold cross-validation of k and the penalty over ",
         format(scored, scientific = FALSE), of)
}

# The table as printed: rounded, each error beside its score under a short
# name, which keeps it to one block on a screen 80 characters wide, and
# without BIC where no row has one.
shown_table <- function(table) {
  table$heldout_loglik <- signif(table$heldout_loglik, 5)
  table$heldout_loglik_se <- signif(table$heldout_loglik_se, 3)
  table$heldout_auc <- round(table$heldout_auc, 4)
  table$heldout_auc_se <- signif(table$heldout_auc_se, 3)
  table$loglik <- signif(table$loglik, 6)
  table$df <- round(table$df, 1)
  table$bic <- round(table$bic, 1)
  if (all(is.na(table$bic))) table$bic <- table$df <- NULL
  names(table)[names(table) %in% c("heldout_loglik_se", "heldout_auc_se")] <- "se"
  table
}

# The two choices, each with the row it comes from where the row's fit
# shrank some of its dimensions to zero.
choice_lines <- function(x) {
  line <- function(label, k, penalty, row, why) {
    from <- x$table[row, ]
    shrank <- if (from$dims < from$k) {
      paste0("\n        (row k = ", from$k, ", penalty = ", format(from$penalty), ", whose fit ",
             "shrank ", if (from$dims == 0) "all its dimensions" else
               paste(from$k - from$dims, "of its dimensions"), " to zero)")
    }
    model <- if (k == 0) "k = 0, the degrees alone" else
      paste0("k = ", k, ", penalty = ", format(penalty))
    paste0(label, model, " (", why, ")", shrank, "\n")
  }
  paste0(line("Best:   ", x$k, x$penalty, x$row, "highest held-out log-likelihood per pair"),
         line("1-SE:   ", x$k_1se, x$penalty_1se, x$row_1se,
              "simplest within one SE of the best"))
}

unscored_line <- function(x) {
  unscored <- x$unscored
  if (is.null(unscored) || nrow(unscored) == 0) return(NULL)
  paste0("Unscored: ", nrow(unscored), " observed pair", if (nrow(unscored) > 1) "s",
         " (", sum(unscored$tie), " tie", if (sum(unscored$tie) != 1) "s", ") in no fold,\n",
         "          kept in every fit so that every node keeps a tie and a non-tie\n")
}
