#' Fit a latent space model to a network
#'
#' Fits every node \eqn{i} a degree parameter \eqn{\alpha_i} and a position
#' \eqn{z_i} in \eqn{k} latent dimensions, such that the logit of a tie
#' between nodes \eqn{i} and \eqn{j} is
#' \eqn{\alpha_i + \alpha_j + z_i^\top z_j}, by projected gradient ascent on
#' the log-likelihood of the ties.
#'
#' @section The fit:
#' Each iteration moves `Z` by `2 * step_size_z` times the gradient
#' \eqn{(A - P)Z} and `alpha` by `2 * step_size_alpha` times
#' \eqn{(A - P)1}, then centres the columns of `Z`. The iterations run in
#' compiled code, in chunks of up to a second or two of work; between chunks
#' the fit checks for convergence, updates the progress bar and lets Ctrl-C
#' stop it.
#'
#' The fit has converged at the first iteration \eqn{t} at which the relative
#' change of the objective \eqn{|L_t - L_{t-1}| / |L_{t-1}|} falls below
#' `tol`. It then stops and returns the parameters of iteration \eqn{t}, or
#' of iteration \eqn{t - 1} if the objective fell in that last iteration
#' (by less than `tol`), so that the history never decreases. With `tol = 0`
#' all `niter` iterations run.
#'
#' If the objective falls anywhere in a chunk, the chunk is discarded, both
#' step sizes are halved and the chunk is run again from where it started,
#' so the returned history never decreases. This is announced when `trace`
#' or `progress` is on. After 30 halvings in a row the fit gives up with a
#' warning and returns the last parameters it accepted.
#'
#' The default step sizes are `step_size_z` \eqn{= 2 / \|Z_0\|^2} (the
#' squared spectral norm of the start, taken as at least the noise level
#' \eqn{2.01 \sqrt{n \rho}} of [lsm_init()] and at least 1) and
#' `step_size_alpha` \eqn{= 4 / (2n)}. The constants were chosen by fitting
#' networks drawn from the model and the karate club: larger ones made the
#' fits halve their steps, smaller ones needed more iterations.
#'
#' @section What the model assumes:
#' The objective is the log-likelihood of a symmetric 0/1 matrix with an
#' empty diagonal, summed over the pairs \eqn{i < j}. The diagonal of `A` is
#' ignored and entries outside [0, 1] are refused (see `A`). Other
#' matrices are fitted as they stand, with a warning: an asymmetric `A`
#' counts each ordered pair with weight 1/2, and values between 0 and 1 enter
#' the likelihood's formula unchanged.
#'
#' @inheritParams lsm_init
#' @param k The number of latent dimensions, a whole number from 0 to n - 1;
#'   0 fits the degrees alone. Taken from `ncol(Z)` when `Z` is given and `k`
#'   is not.
#' @param Z,alpha Start values: an n x k matrix and a vector of n. Either or
#'   both default to the estimate of [lsm_init()].
#' @param niter The largest number of iterations, a whole number from 0.
#' @param tol The convergence tolerance on the relative change of the
#'   objective, a number from 0 up to (not including) 1.
#' @param step_size_z,step_size_alpha Positive step sizes, or `NULL` for the
#'   defaults above.
#' @param trace If `TRUE`, report the objective after each chunk of
#'   iterations.
#' @param progress If `TRUE`, show a progress bar for fits that take more
#'   than a few seconds. The default shows it in interactive sessions.
#' @return An object of class `"lsm"`, a list with the elements
#'   \describe{
#'     \item{`Z`}{the fitted positions, an n x k matrix;}
#'     \item{`alpha`}{the fitted degree parameters;}
#'     \item{`obj`}{the objective at the start and after each iteration, so
#'       `iterations + 1` values; the last is that of `Z` and `alpha`;}
#'     \item{`iterations`}{the number of iterations behind the result, not
#'       counting chunks that were discarded;}
#'     \item{`converged`}{whether the fit stopped because the relative change
#'       fell below `tol`;}
#'     \item{`step_size_z`, `step_size_alpha`}{the step sizes of the last
#'       chunk, after any halving;}
#'     \item{`halvings`}{how many times the step sizes were halved;}
#'     \item{`ties`}{the network's ties, a two-column integer matrix of the
#'       pairs \eqn{i < j} with a tie, one row per tie;}
#'     \item{`unobserved`}{the pairs \eqn{i < j} whose tie was not observed, in
#'       the same form (no rows when every pair was observed);}
#'     \item{`n`, `edges`, `density`}{the number of nodes, the number of
#'       pairs with a tie, and the mean of the off-diagonal entries of `A`;}
#'     \item{`tol`, `niter`, `call`}{the settings and the call.}
#'   }
#'   Node names are taken from the dimnames of `A`.
#' @seealso [lsm_init()] for the start, [summary.lsm()], [plot.lsm()],
#'   [fitted.lsm()], [predict.lsm()], [simulate.lsm()] and [logLik.lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' summary(fit)
#' plot(fit, groups = karate_faction)
#' @export
lsm <- function(A, k = 2, Z = NULL, alpha = NULL, niter = 5000, tol = 1e-6,
                step_size_z = NULL, step_size_alpha = NULL, trace = FALSE,
                progress = interactive()) {
  call <- match.call()
  network <- as_adjacency(A)
  A <- network$A
  n <- nrow(A)
  if (missing(k) && is.matrix(Z)) k <- ncol(Z)
  k <- check_k(k, n)
  if (!is.null(Z)) Z <- check_start_Z(Z, n, k)
  if (!is.null(alpha)) alpha <- check_start_alpha(alpha, n)
  niter <- check_whole(niter, "niter", 0, .Machine$integer.max, "from 0")
  if (!is_number(tol) || tol < 0 || tol >= 1) {
    stop_argument("`tol` must be a number from 0 up to 1, not ", value_text(tol))
  }
  step_size_z <- check_step(step_size_z, "step_size_z")
  step_size_alpha <- check_step(step_size_alpha, "step_size_alpha")
  trace <- check_flag(trace, "trace")
  progress <- check_flag(progress, "progress")

  if (is.null(Z) || is.null(alpha)) {
    start <- spectral_start(A, k, network$symmetric)
    Z <- Z %||% unname(start$Z)
    alpha <- alpha %||% unname(start$alpha)
  }
  density <- edge_density(A)
  step_size_z <- step_size_z %||% default_step_z(Z, noise_level(n, density))
  step_size_alpha <- step_size_alpha %||% default_step_alpha(n)

  fit <- ascend(A, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                trace, progress)

  fit <- with_node_names(fit, A)
  off_diagonal <- sum(A != 0) - sum(diag(A) != 0)
  ties <- which((A != 0 | t(A) != 0) & upper.tri(A), arr.ind = TRUE)
  dimnames(ties) <- list(NULL, c("i", "j"))
  unobserved <- matrix(integer(0), 0, 2, dimnames = list(NULL, c("i", "j")))
  structure(
    c(fit, list(ties = ties[order(ties[, 1], ties[, 2]), , drop = FALSE],
                unobserved = unobserved,
                n = n, edges = off_diagonal / 2, density = density,
                tol = tol, niter = niter, call = call)),
    class = "lsm"
  )
}

# A start whose positions lie below the noise level carries no scale of its
# own, and 1 / ||Z0||^2 would be a step far too long for it.
default_step_z <- function(Z, noise) {
  spectral <- if (ncol(Z) > 0) norm(Z, "2")^2 else 0
  2 / max(spectral, noise, 1)
}

default_step_alpha <- function(n) 4 / (2 * n)

# Iterations per chunk: about 8e8 units of work of n^2 (k + 4) each, about
# a second at n = 3000 (12 iterations), and at most 100, which bounds what a
# halving throws away. Each chunk also pays one evaluation and an n x n
# result, so chunks much shorter than this slow the fit down. Chunks start
# small so that a fit which converges early does little work past its
# convergence.
chunk_limit <- function(n, k) {
  max(1L, min(100L, as.integer(8e8 / (n^2 * (k + 4)))))
}

# Projected gradient ascent in chunks of compiled iterations. Returns the
# parameters, their history and how the fit ended. `routine` runs one chunk
# and takes the arguments of lsm_pgd().
ascend <- function(A, Z, alpha, step_size_z, step_size_alpha, niter, tol,
                   trace, progress, routine = lsm_pgd) {
  limit <- chunk_limit(nrow(A), ncol(Z))
  size <- min(10L, limit)
  obj <- NULL
  done <- 0L
  converged <- FALSE
  halvings <- 0L
  in_a_row <- 0L
  if (progress) {
    bar <- cli::cli_progress_bar("Fitting", total = niter, clear = TRUE)
    on.exit(cli::cli_progress_done(bar))
  }

  repeat {
    m <- min(size, niter - done)
    chunk <- routine(A, Z, alpha, step_size_z, step_size_alpha, m)
    before <- chunk$obj[-(m + 1)]
    change <- diff(chunk$obj)
    fell <- which(!(change >= 0))[1]
    reached <- if (tol > 0) which(abs(change) < tol * abs(before))[1] else NA
    if (!is.na(fell) && (is.na(reached) || fell < reached)) {
      in_a_row <- in_a_row + 1L
      if (in_a_row > 30) {
        warning(warningCondition(paste0(
          "the objective fell after iteration ", done, " even with step sizes ",
          "halved 30 times; returning the fit of iteration ", done),
          class = "tessora_fit_warning", call = NULL))
        break
      }
      halvings <- halvings + 1L
      step_size_z <- step_size_z / 2
      step_size_alpha <- step_size_alpha / 2
      if (trace || progress) {
        message(sprintf(paste("The objective fell in iterations %d to %d;",
                              "halving the step sizes to %.4g and %.4g and running them again"),
                        done + 1L, done + m, step_size_z, step_size_alpha))
      }
      next
    }
    in_a_row <- 0L
    if (!is.na(reached)) {
      # A fall smaller than tol marks a point the steps cannot improve on:
      # stop before it rather than after.
      converged <- TRUE
      keep <- if (identical(fell, reached)) reached - 1L else reached
      if (keep < m) {
        m <- keep
        chunk <- routine(A, Z, alpha, step_size_z, step_size_alpha, m)
      }
    }
    obj <- c(obj, if (is.null(obj)) chunk$obj else chunk$obj[-1])
    Z <- chunk$Z
    alpha <- chunk$alpha
    done <- done + m
    if (trace) {
      message(sprintf("Iteration %d objective: %.6g", done, obj[length(obj)]))
    }
    if (progress) cli::cli_progress_update(set = done, id = bar)
    if (converged || done >= niter) break
    size <- min(2L * size, limit)
  }
  if (is.null(obj)) obj <- routine(A, Z, alpha, 0, 0, 0L)$obj

  list(Z = Z, alpha = alpha, obj = obj, iterations = length(obj) - 1L,
       converged = converged, step_size_z = step_size_z,
       step_size_alpha = step_size_alpha, halvings = halvings)
}
