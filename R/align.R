#' Align a fit's latent positions with other positions
#'
#' The model sees the positions only through \eqn{ZZ^\top}, so any rotation
#' or reflection of `Z` fits equally well. `lsm_align()` picks the one that
#' brings `fit$Z` closest to `target` in the least-squares sense (orthogonal
#' Procrustes), so that two fits, or a fit and the positions a network was
#' drawn from, can be compared point by point.
#'
#' The positions are paired node by node. When both sides name their nodes
#' (the fit by `rownames(fit$Z)`, `target` by its row names or, for a fit,
#' by its node names), the rows of `target` are matched to the fit's nodes by
#' name, so that a fit of the same network given in another node order (an
#' edge list, say, whose nodes come sorted by id) is aligned correctly; names
#' that differ as sets are refused. Otherwise the rows are paired by position.
#'
#' When the two numbers of dimensions differ, the smaller set of positions is
#' padded with zero columns first. The aligned positions then have as many
#' columns as the larger set: a fit with fewer dimensions than `target`
#' comes back with `ncol(target)` columns, of which only its own k are
#' independent. Such a result keeps its own number of dimensions as the
#' element `k`, which `print()`, `summary()` and `logLik()` report (with a
#' note on the padding), so that its printed model and degrees of freedom
#' stay those of the fit.
#'
#' A directed or two-mode fit places its row nodes (senders) at `U` and its
#' column nodes (receivers) at `V`, and its logits
#' \eqn{a_i + b_j + u_i^\top v_j} are unchanged only when both turn by the
#' same rotation: `lsm_align()` finds the one rotation that brings the
#' stacked \eqn{[U; V]} closest to the target's and turns `U` and `V` by
#' it, leaving the degrees `alpha_out` and `alpha_in` as they are. The
#' target is then a fit of the same kind on as many row and column nodes
#' (its `U` and `V`), or a matrix of \eqn{n_1 + n_2}{n1 + n2} rows, the row
#' nodes' positions above the column nodes'; each side's rows are matched
#' by name as above. With a penalty the fit's `U` and `V` are balanced, and
#' the model identifies them up to that rotation; a fit of the likelihood
#' alone (`penalty = 0`) identifies them only up to any invertible map of
#' one with the inverse map of the other, which no rotation undoes. Aligning
#' a directed or two-mode fit with an undirected one, or with a fit of
#' another kind or size, is refused.
#'
#' The alignment takes time of the order of n k^2, and aligns a sampled
#' fit's positions as any other's.
#'
#' @param fit A fit from [lsm()].
#' @param target The positions to align with: an n x k matrix, or another fit
#'   from [lsm()] on the same nodes. For a directed or two-mode fit, a fit of
#'   the same kind and sizes or the stacked positions \eqn{[U; V]}.
#' @return `fit` with `Z` (or `U` and `V`) replaced by the rotated (and
#'   possibly reflected) positions, its rows in the fit's node order. \eqn{ZZ^\top}, and hence
#'   the tie probabilities, the log-likelihood and everything else in the
#'   fit, are unchanged.
#' @seealso [lsm()], [plot.lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' # The same positions turned by a quarter and mirrored, and turned back:
#' turned <- fit$Z %*% matrix(c(0, 1, 1, 0), 2)
#' aligned <- lsm_align(fit, turned)
#' max(abs(aligned$Z - turned))
#' all.equal(fitted(aligned), fitted(fit))
#'
#' # The same ties as an edge list, whose nodes come in the order of their
#' # names ("1", "10", "11", ...), are matched to the matrix fit by name:
#' ends <- which(karate == 1 & upper.tri(karate), arr.ind = TRUE)
#' edges <- data.frame(from = rownames(karate)[ends[, 1]],
#'                     to = rownames(karate)[ends[, 2]])
#' listed <- lsm(edges, k = 2)
#' head(rownames(listed$Z))
#' max(abs(lsm_align(listed, fit)$Z - fit$Z[rownames(listed$Z), ]))
#'
#' # A directed fit: U and V turn together, and the logits stay.
#' set.seed(3)
#' D <- matrix(rbinom(400, 1, 0.2), 20, 20)
#' diag(D) <- 0
#' directed <- lsm(D, k = 2)
#' turned <- rbind(directed$U, directed$V) %*% matrix(c(0, 1, -1, 0), 2)
#' aligned <- lsm_align(directed, turned)
#' max(abs(rbind(aligned$U, aligned$V) - turned))
#' all.equal(fitted(aligned), fitted(directed))
#' @export
lsm_align <- function(fit, target) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  fit <- as_current_fit(fit)
  if (inherits(target, "lsm")) {
    target <- as_current_fit(target)
    check_same_kind(fit, target)
  }
  if (fit_kind(fit) != "undirected") return(align_two_sided(fit, target))
  if (inherits(target, "lsm")) target <- target$Z
  if (!is.matrix(target) || !(is.numeric(target) || is.logical(target)) ||
      nrow(target) != fit$n) {
    got <- describe(target)
    if (is.matrix(target)) got <- paste0(got, " of ", nrow(target), " x ", ncol(target))
    stop_argument("`target` must be a fit from lsm() or a numeric matrix with ",
                  fit$n, " rows, not ", got)
  }
  if (!all(is.finite(target))) stop_argument("`target` must have finite entries only")
  target <- target[match_nodes(rownames(fit$Z), rownames(target), fit$n), , drop = FALSE]

  own <- fit$k
  k <- max(ncol(fit$Z), ncol(target))
  if (k == 0) return(fit)
  aligned <- procrustes(fit$Z, target, k)
  dimnames(aligned) <- list(rownames(fit$Z), NULL)
  fit$Z <- aligned
  if (k > own) fit$k <- own
  fit
}

# A directed or two-mode fit is aligned with a fit of its own kind and
# sizes only, and an undirected fit with an undirected one: a directed
# fit's senders and receivers are no undirected fit's nodes, and nodes are
# paired one to one.
check_same_kind <- function(fit, target) {
  key <- function(f) c(fit_kind(f), f$sizes)
  undirected <- fit_kind(fit) == "undirected" && fit_kind(target) == "undirected"
  if (!undirected && !identical(key(fit), key(target))) {
    stop_argument("`target` must be a fit of the same kind of network as `fit`, on the same ",
                  "nodes: `fit` is of ", network_text(fit), ", `target` of ",
                  network_text(target))
  }
}

# "an undirected network of 34 nodes", "a directed network of 12 nodes", "a
# 9 x 4 two-mode network".
network_text <- function(fit) {
  switch(fit_kind(fit),
         undirected = paste0("an undirected network of ", fit$n, " nodes"),
         directed = paste0("a directed network of ", fit$sizes[1], " nodes"),
         two_mode = paste0("a ", fit$sizes[1], " x ", fit$sizes[2], " two-mode network"))
}

# A directed or two-mode fit aligned with a fit of its kind and sizes, or
# with positions [U; V] stacked, n1 + n2 rows: one rotation R of U and V
# together, the one that brings the stacked [U; V] closest to the target, as
# u_i . v_j is unchanged only where both turn alike. Each side's rows are
# matched to the fit's by name as lsm_align() matches an undirected fit's.
align_two_sided <- function(fit, target) {
  sizes <- fit$sizes
  rows <- seq_len(sizes[1])
  if (inherits(target, "lsm")) {
    sides <- list(target$U, target$V)
  } else {
    if (!is.matrix(target) || !(is.numeric(target) || is.logical(target)) ||
        nrow(target) != sum(sizes)) {
      got <- describe(target)
      if (is.matrix(target)) got <- paste0(got, " of ", nrow(target), " x ", ncol(target))
      stop_argument("`target` must be a fit from lsm() of ", network_text(fit), " or a ",
                    "numeric matrix with ", sum(sizes), " rows, the positions of its ",
                    sizes[1], if (fit$network_kind == "directed") " senders" else " row nodes",
                    " and then of its ", sizes[2],
                    if (fit$network_kind == "directed") " receivers" else " column nodes",
                    ", not ", got)
    }
    if (!all(is.finite(target))) stop_argument("`target` must have finite entries only")
    sides <- list(target[rows, , drop = FALSE], target[-rows, , drop = FALSE])
  }
  own <- fit$k
  fitted <- list(fit$U, fit$V)
  target <- do.call(rbind, Map(function(side, mine) {
    side[match_nodes(rownames(mine), rownames(side), nrow(mine)), , drop = FALSE]
  }, sides, fitted))
  k <- max(ncol(fit$U), ncol(target))
  if (k == 0) return(fit)
  aligned <- procrustes(rbind(fit$U, fit$V), target, k)
  fit$U <- matrix(aligned[rows, ], sizes[1], k, dimnames = list(rownames(fit$U), NULL))
  fit$V <- matrix(aligned[-rows, ], sizes[2], k, dimnames = list(rownames(fit$V), NULL))
  if (k > own) fit$k <- own
  fit
}

# The positions Z turned by the rotation (or reflection) R that brings them
# closest to `target`, both padded to k columns: R minimising ||Z R -
# target|| is U V' for Z' target = U D V'.
procrustes <- function(Z, target, k) {
  Z <- pad_columns(Z, k)
  s <- svd(crossprod(Z, pad_columns(target, k)))
  Z %*% (s$u %*% t(s$v))
}

# The rows of the target for the fit's nodes, in the fit's order: by name
# when both sides have names, by position otherwise.
match_nodes <- function(names, target_names, n) {
  if (is.null(names) || is.null(target_names) || identical(names, target_names)) {
    return(seq_len(n))
  }
  if (!setequal(names, target_names)) {
    missing <- setdiff(names, target_names)
    extra <- setdiff(target_names, names)
    stop_argument("`target` must name the same nodes as `fit`, in any order; ",
                  if (length(missing) > 0) paste0("it lacks ", quoted_few(missing)),
                  if (length(missing) > 0 && length(extra) > 0) " and ",
                  if (length(extra) > 0) paste0("it has ", quoted_few(extra),
                                                ", which `fit` lacks"))
  }
  if (anyDuplicated(names) || anyDuplicated(target_names)) {
    stop_argument("`target`'s nodes can be matched to `fit`'s by name only when ",
                  "no name repeats; give them in the fit's order, or unnamed")
  }
  match(names, target_names)
}

quoted_few <- function(x) {
  paste0(paste0("\"", x[seq_len(min(3, length(x)))], "\"", collapse = ", "),
         if (length(x) > 3) paste0(" and ", length(x) - 3, " more"))
}

pad_columns <- function(X, k) {
  storage.mode(X) <- "double"
  if (ncol(X) < k) X <- cbind(X, matrix(0, nrow(X), k - ncol(X)))
  X
}
