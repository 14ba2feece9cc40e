#' Align a fit's latent positions with other positions
#'
#' The model sees the positions only through \eqn{ZZ^\top}, so any rotation
#' or reflection of `Z` fits equally well. `lsm_align()` picks the one that
#' brings `fit$Z` closest to `target` in the least-squares sense (orthogonal
#' Procrustes), so that two fits, or a fit and the positions a network was
#' drawn from, can be compared point by point.
#'
#' When the two numbers of dimensions differ, the smaller set of positions is
#' padded with zero columns first. The aligned positions then have as many
#' columns as the larger set: a fit with fewer dimensions than `target`
#' comes back with `ncol(target)` columns, of which only `ncol(fit$Z)` are
#' independent. The methods of the fit read its number of dimensions from
#' `ncol(Z)`, so such a result is for comparing positions: take `logLik()`,
#' `AIC()` and `summary()` from the fit itself.
#'
#' @param fit A fit from [lsm()].
#' @param target The positions to align with: an n x k matrix, or another fit
#'   from [lsm()] on the same nodes.
#' @return `fit` with `Z` replaced by the rotated (and possibly reflected)
#'   positions. \eqn{ZZ^\top}, and hence the tie probabilities, the
#'   log-likelihood and everything else in the fit, are unchanged.
#' @seealso [lsm()], [plot.lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' # The same positions turned by a quarter and mirrored, and turned back:
#' turned <- fit$Z %*% matrix(c(0, 1, 1, 0), 2)
#' aligned <- lsm_align(fit, turned)
#' max(abs(aligned$Z - turned))
#' all.equal(fitted(aligned), fitted(fit))
#' @export
lsm_align <- function(fit, target) {
  if (!inherits(fit, "lsm")) {
    stop_argument("`fit` must be a fit from lsm(), not ", describe(fit))
  }
  if (inherits(target, "lsm")) target <- target$Z
  if (!is.matrix(target) || !(is.numeric(target) || is.logical(target)) ||
      nrow(target) != fit$n) {
    got <- describe(target)
    if (is.matrix(target)) got <- paste0(got, " of ", nrow(target), " x ", ncol(target))
    stop_argument("`target` must be a fit from lsm() or a numeric matrix with ",
                  fit$n, " rows, not ", got)
  }
  if (!all(is.finite(target))) stop_argument("`target` must have finite entries only")

  k <- max(ncol(fit$Z), ncol(target))
  if (k == 0) return(fit)
  Z <- pad_columns(fit$Z, k)
  # The rotation R minimising ||Z R - target|| is U V' for Z' target = U D V'.
  s <- svd(crossprod(Z, pad_columns(target, k)))
  aligned <- Z %*% (s$u %*% t(s$v))
  dimnames(aligned) <- list(rownames(fit$Z), NULL)
  fit$Z <- aligned
  fit
}

pad_columns <- function(X, k) {
  storage.mode(X) <- "double"
  if (ncol(X) < k) X <- cbind(X, matrix(0, nrow(X), k - ncol(X)))
  X
}
