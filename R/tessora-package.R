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

#' Options of tessora
#'
#' @section `tessora.memory_available`:
#' The memory, in bytes, that [lsm()], [lsm_init()], [lsm_select()] and the
#' fit's [fitted()][fitted.lsm], [predict()][predict.lsm] and
#' [simulate()][simulate.lsm] may use. Each estimates what it needs
#' beyond its input (mostly n x n matrices of doubles, 8 n^2 bytes each:
#' about 3.5 of them for a fit, more for `lsm_select()` with several
#' `cores`, one per network for `simulate()`) and refuses with an error of
#' class `"tessora_memory_error"` before making anything large when that
#' would leave less than a tenth of the memory available, so that the
#' operating system does not kill the R session instead: the tenth is kept
#' for what the estimate leaves out and for the rest of the session and the
#' system. The message says how much the task needs and how much is
#' available. `NA` turns the check off.
#'
#' The default, when the option is not set, is `MemAvailable` of
#' `/proc/meminfo` at the time of the call (the memory the system can give
#' without swapping), and no check where there is no `/proc/meminfo`.
#'
#' @section `tessora.df_size`:
#' The largest number of parameters \eqn{n(k + 1)} of a penalised fit for
#' which [logLik()][logLik.lsm] (and so [stats::AIC()] and [stats::BIC()])
#' and [lsm_select()]'s table compute the effective degrees of freedom
#' exactly, a number from 0 (default 500). The exact trace factors a dense
#' matrix of that order: at 500 it takes about 0.05 s with R's reference
#' BLAS (on an AMD EPYC core), 1 s at 1500 and 9 s at 3000, and much less
#' with an optimised BLAS. Above it, the degrees of freedom are
#' approximated node by node (see [logLik.lsm()]), in time of the order of
#' the pairs. `Inf` computes them exactly at every size, 0 approximates
#' them at every size.
#'
#' @examples
#' # A budget of 1 GB refuses a dense fit of 20,000 nodes before A is read.
#' # (By default a network of more than 5000 nodes takes the sampled
#' # likelihood, which makes no n x n matrix.)
#' old <- options(tessora.memory_available = 1e9)
#' A <- data.frame(from = 1:19999, to = 2:20000)
#' try(lsm(A, k = 2, likelihood = "dense"))
#' options(old)
#' @name tessora-options
NULL
