#' Score a fit's predictions of held-out pairs
#'
#' Pairs hidden from a fit (marked `NA` in its network) can be scored
#' against their true ties: how likely the fit finds them, and how well its
#' probabilities rank the ties above the non-ties.
#'
#' The AUC is the chance that a tie drawn at random gets a higher
#' probability than a non-tie drawn at random (the Mann-Whitney statistic),
#' a tie between the two counting one half. The average precision is the
#' area under the precision-recall curve taken as a step function: the mean,
#' over the ties, of the precision among the pairs scored at least as high
#' as each one, pairs of equal probability entering together. It is the
#' share of ties among the pairs for a fit that ranks at random, and 1 for
#' one that ranks every tie first. Both are `NA` when the pairs are all ties
#' or all non-ties.
#'
#' A directed fit scores ordered pairs: the row \eqn{(i, j)} of `pairs` is
#' the tie \eqn{i \to j}{i -> j}, `A[i, j]`, whose logit is
#' \eqn{a_i + b_j + u_i^\top v_j}, and \eqn{(j, i)} is another pair. A
#' two-mode fit scores entries: the first column of `pairs` holds row nodes,
#' the second column nodes, each read against its own names (or numbers, from
#' 1 to the number of rows or of columns), and row node 1 with column node
#' 1 is a pair like any other.
#'
#' The scores take time of the order of the pairs scored (and of n, to
#' read node names), and so do those of a sampled fit of a million nodes.
#'
#' @param fit A fit from [lsm()].
#' @param pairs The pairs to score: a data frame or matrix of two columns, a
#'   row per pair of two different nodes, holding its two nodes as `newdata`
#'   of [predict.lsm()] does: node names (strings or factors), or numbers,
#'   read as `by` says. For a directed fit the sender first, for a two-mode
#'   one the row node first (see above).
#' @param by How numbers among the nodes are read; strings and factors are
#'   always node names. `NULL` (the default) reads numbers as node positions,
#'   1 to n, where the nodes have no names or names that read as no number,
#'   and as names where the nodes are named 1 to n in order, which reads
#'   them the same. Where the names read as numbers otherwise, as the
#'   numeric ids of an edge list do, or the vertex names of an igraph graph
#'   made from one ("27", "6", ... in the order its edges first meet them),
#'   a number could mean two different nodes, and numbers are refused, the
#'   message reading a row both ways. `"position"` reads every number as a
#'   position, as [which()] with `arr.ind = TRUE` gives them: `i` is the
#'   node of the `i`th row of `A`, `names(fit$alpha)[i]`. `"name"` reads
#'   every number as a name: 10 is the node named `"10"`, wherever it stands.
#'   The columns of a two-mode network's pairs are each read against their
#'   own side's names and numbers (1 to n1, 1 to n2).
#' @param ties The true tie of each pair: 0 or 1 (or `FALSE` or `TRUE`), one
#'   per row of `pairs`.
#' @return An object of class `"lsm_score"`: a list of
#'   \describe{
#'     \item{`loglik`}{the mean log-likelihood per pair under the fit;}
#'     \item{`auc`}{the area under the ROC curve;}
#'     \item{`average_precision`}{the area under the precision-recall curve;}
#'     \item{`roc`}{the ROC curve, a data frame of `threshold` (the
#'       probability from which pairs count as predicted ties), `fpr` (the
#'       false positive rate) and `tpr` (the true positive rate), from
#'       (0, 0) at an infinite threshold to (1, 1);}
#'     \item{`pr`}{the precision-recall curve, a data frame of `threshold`,
#'       `recall` and `precision`, a row per distinct probability;}
#'     \item{`pairs`, `ties`}{the numbers of pairs and of ties among them.}
#'   }
#'   `print()` shows the scores, and `plot()` draws the two curves side by
#'   side.
#' @seealso [predict.lsm()] for the probabilities, [lsm_select()], which
#'   scores held-out pairs to choose k and the penalty.
#' @examples
#' # Hide 60 pairs of the karate club, fit the rest and score the hidden.
#' set.seed(1)
#' upper <- which(upper.tri(karate), arr.ind = TRUE)
#' hidden <- upper[sample(nrow(upper), 60), ]
#' A <- karate
#' A[hidden] <- NA
#' A[hidden[, 2:1]] <- NA
#' fit <- lsm(A, k = 2)
#' score <- lsm_score(fit, hidden, karate[hidden])
#' score
#' head(score$roc)
#' plot(score)
#'
#' # A directed network: the pairs are ordered, sender first.
#' set.seed(3)
#' D <- matrix(rbinom(400, 1, 0.2), 20, 20)
#' diag(D) <- 0
#' held <- cbind(c(1, 2, 5, 7), c(2, 1, 9, 3))
#' B <- D
#' B[held] <- NA
#' lsm_score(lsm(B, k = 1), held, D[held])
#'
#' # Node names that read as numbers other than 1 to n in order (here the
#' # karate club's, numbered from the other end) give numbers two readings,
#' # and `by` says which is meant: `hidden` holds positions.
#' reversed <- A
#' dimnames(reversed) <- list(34:1, 34:1)
#' fit_reversed <- lsm(reversed, k = 2)
#' try(lsm_score(fit_reversed, hidden, karate[hidden]))
#' lsm_score(fit_reversed, hidden, karate[hidden], by = "position")
#' @export
lsm_score <- function(fit, pairs, ties, by = NULL) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  fit <- as_current_fit(fit)
  ends <- check_fit_pairs(fit, pairs, "pairs", by)
  if (nrow(ends) == 0) stop_argument("`pairs` must hold at least one pair")
  ties <- check_ties(ties, nrow(ends))
  theta <- fit_logits(fit, ends[, 1], ends[, 2])
  scores <- heldout_scores(theta, ties)
  curves <- score_curves(theta, ties == 1)
  structure(list(loglik = scores$loglik, auc = scores$auc,
                 average_precision = curves$average_precision,
                 roc = curves$roc, pr = curves$pr,
                 pairs = length(ties), ties = sum(ties)),
            class = "lsm_score")
}

# Pairs of the fit's nodes given by number or name, as an integer matrix
# (i, j) (see check_node_pairs()): for a directed fit ordered pairs i -> j
# of two different nodes, for a two-mode fit a row node and a column node.
check_fit_pairs <- function(fit, pairs, name, by = NULL) {
  if (fit_kind(fit) == "undirected") {
    return(check_node_pairs(pairs, names(fit$alpha), fit$n, name, by))
  }
  if (fit$network_kind == "directed") {
    return(check_node_pairs(pairs, names(fit$alpha_out), fit$sizes[1], name, by))
  }
  check_node_pairs(pairs, list(names(fit$alpha_out), names(fit$alpha_in)), fit$sizes, name, by)
}

# The fitted logits of the pairs (i[t], j[t]), as check_fit_pairs() gives
# them.
fit_logits <- function(fit, i, j) {
  unname(if (fit_kind(fit) == "undirected") pair_logits(fit$Z, fit$alpha, i, j) else
    pair_logits(fit$U, fit$alpha_out, i, j, fit$V, fit$alpha_in))
}

check_ties <- function(ties, n) {
  if (!(is.numeric(ties) || is.logical(ties)) || (is.matrix(ties) && ncol(ties) > 1)) {
    stop_argument("`ties` must be a vector of 0 and 1 (or FALSE and TRUE), not ", describe(ties))
  }
  if (length(ties) != n) {
    stop_argument("`ties` must have one value per pair (", n, "), not ", length(ties))
  }
  if (anyNA(ties)) stop_argument("`ties` must not hold NA: a pair scored must be observed")
  if (any(ties != 0 & ties != 1)) {
    stop_argument("`ties` must hold 0 and 1 (or FALSE and TRUE) only, not ",
                  value_text(ties[ties != 0 & ties != 1][1]))
  }
  as.double(ties)
}

# The mean log-likelihood per pair and the AUC of pairs with values `value`
# and logits `theta`. plogis(log.p = TRUE) stays finite where 1 - p rounds
# to 0.
heldout_scores <- function(theta, value) {
  terms <- value * stats::plogis(theta, log.p = TRUE) +
    (1 - value) * stats::plogis(-theta, log.p = TRUE)
  list(loglik = mean(terms), auc = auc(theta, value > 0))
}

# The AUC from the ranks of the scores (the Mann-Whitney statistic): equal
# scores share their mean rank, so a tie between a positive and a negative
# counts one half.
auc <- function(score, positive) {
  positives <- sum(positive)
  negatives <- length(positive) - positives
  if (positives == 0 || negatives == 0) return(NA_real_)
  ranks <- rank(score)
  (sum(ranks[positive]) - positives * (positives + 1) / 2) /
    (as.double(positives) * negatives)
}

# The ROC and precision-recall curves of the logits `theta`, one point per
# distinct logit from the highest down: pairs of equal logit cross the
# threshold together. Logits, not probabilities, are ranked, as distinct
# logits may round to the same probability.
score_curves <- function(theta, positive) {
  order <- order(theta, decreasing = TRUE)
  theta <- theta[order]
  positive <- positive[order]
  last <- c(theta[-1] != theta[-length(theta)], TRUE)
  tp <- cumsum(positive)[last]
  fp <- cumsum(!positive)[last]
  threshold <- stats::plogis(theta[last])
  positives <- sum(positive)
  negatives <- length(positive) - positives
  recall <- if (positives > 0) tp / positives else rep(NA_real_, length(tp))
  precision <- tp / (tp + fp)
  average_precision <- if (positives == 0 || negatives == 0) NA_real_ else {
    sum(diff(c(0, recall)) * precision)
  }
  list(roc = data.frame(threshold = c(Inf, threshold),
                        fpr = c(0, if (negatives > 0) fp / negatives else rep(NA_real_, length(fp))),
                        tpr = c(0, recall)),
       pr = data.frame(threshold = threshold, recall = recall, precision = precision),
       average_precision = average_precision)
}

#' @rdname lsm_score
#' @param x An object from `lsm_score()`.
#' @param ... Unused by `print()`; passed to [plot()] for both curves by
#'   `plot()`, in place of its defaults.
#' @export
print.lsm_score <- function(x, ...) {
  cat("Scores of ", x$pairs, " pairs (", x$ties, " ties, ", x$pairs - x$ties, " non-ties)\n",
      sep = "")
  cat("Mean log-likelihood per pair: ", format(x$loglik, digits = 4), "\n", sep = "")
  cat("AUC:                          ", format(x$auc, digits = 4), "\n", sep = "")
  cat("Average precision:            ", format(x$average_precision, digits = 4),
      " (", format(x$ties / x$pairs, digits = 3), " for a random ranking)\n", sep = "")
  invisible(x)
}

#' @rdname lsm_score
#' @export
plot.lsm_score <- function(x, ...) {
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  dots <- list(...)
  roc <- merge_arguments(list(type = "l", xlim = c(0, 1), ylim = c(0, 1), asp = 1,
                              xlab = "False positive rate", ylab = "True positive rate",
                              main = paste("ROC, AUC", format(x$auc, digits = 3))), dots)
  do.call(graphics::plot, c(list(x$roc$fpr, x$roc$tpr), roc))
  graphics::abline(0, 1, lty = 2, col = "grey60")
  # Each step holds the precision where recall rose back to the previous
  # recall: the area under the steps is the average precision.
  rose <- diff(c(0, x$pr$recall)) > 0
  rose[is.na(rose)] <- TRUE
  recall <- c(0, x$pr$recall[rose])
  precision <- x$pr$precision[rose]
  precision <- c(precision[1], precision)
  pr <- merge_arguments(list(type = "S", xlim = c(0, 1), ylim = c(0, 1), asp = 1,
                             xlab = "Recall", ylab = "Precision",
                             main = paste("Precision-recall, AP",
                                          format(x$average_precision, digits = 3))), dots)
  do.call(graphics::plot, c(list(recall, precision), pr))
  graphics::abline(h = x$ties / x$pairs, lty = 2, col = "grey60")
  invisible(x)
}
