#' tessora: latent space models for networks
#'
#' Fits each node of a network a degree parameter \eqn{\alpha_i} and a latent
#' position \eqn{z_i} so that the logit of a tie between nodes \eqn{i} and
#' \eqn{j} is \eqn{\alpha_i + \alpha_j + z_i^\top z_j}, by projected gradient
#' ascent on the log-likelihood.
#'
#' @keywords internal
#' @useDynLib tessora, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom stats coef fitted logLik nobs predict simulate
"_PACKAGE"
