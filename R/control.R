#' Settings of the fitting loop
#'
#' The constants that steer [lsm()]'s ascent, gathered in one place. The
#' defaults are what `lsm()` uses; pass `control = lsm_control(...)` to
#' change them.
#'
#' @param rounds The sizes of the rounds, in iterations: the first round has
#'   `rounds[1]` iterations, each later one the smallest of the later sizes
#'   that exceeds the round before it, and then the last size. After each
#'   round the fit evaluates its objective exactly, decides, and sets the
#'   hidden entries of the routine's matrix. Plain ascent only.
#' @param halvings How many halvings of the step sizes in a row the fit
#'   tries before it gives up (for the quasi-Newton ascent: how many times a
#'   trial step is shortened).
#' @param regrow_after After this many accepted rounds in a row the step
#'   sizes double, at most back to their starting values. Plain ascent only.
#' @param fall_tolerance A round is accepted when its objective falls by no
#'   more than this share of the objective's size (rounding in the
#'   objective's sums).
#' @param call_seconds How long one call of the compiled routine may run, in
#'   seconds; a round longer than this runs in several calls, between which
#'   Ctrl-C and the progress bar take effect.
#' @param call_overhead The largest share of a call that its fixed cost may
#'   take; calls are made longer than `call_seconds` where it would take
#'   more.
#' @param method The ascent: `"quasi_newton"` (the default), a
#'   limited-memory quasi-Newton ascent in which every evaluation is one
#'   iteration of the compiled routine from the trial point, whose step gives
#'   the gradient there, with a line search that accepts only points whose
#'   exact objective rose; or `"plain"`, the routine's own fixed-step
#'   iterations in rounds (see [lsm()] for both).
#' @param memory How many of the last steps the quasi-Newton ascent
#'   remembers, a whole number from 1.
#' @param draws For the sampled likelihood (`lsm(likelihood = "sampled")`):
#'   how many non-tie partners each node draws at each iteration, a whole
#'   number from 1. Where it is at least n - 1, every node takes each of its
#'   non-ties once and the objective is exact. More draws give a less noisy
#'   fit, at a cost in time and memory that grows with `n * draws`; with
#'   fewer than the default of 40 the fit fell short of the dense one's
#'   held-out AUC on model networks of 3000 nodes (`bench/sampled.R`).
#' @return A list of class `"lsm_control"` with these settings.
#' @seealso [lsm()].
#' @examples
#' lsm_control()
#' fit <- lsm(karate, k = 2, self = "non_tie", alpha_penalty = 0,
#'            control = lsm_control(method = "plain", rounds = 20))
#' fit$iterations
#' @export
lsm_control <- function(rounds = c(10, 30, 100), halvings = 30, regrow_after = 5,
                        fall_tolerance = 1e-12, call_seconds = 8, call_overhead = 0.1,
                        method = c("quasi_newton", "plain"), memory = 10, draws = 40) {
  method <- check_choice(method, names(ascents()), "method")
  if (!is.numeric(rounds) || length(rounds) == 0 || anyNA(rounds) ||
      any(rounds != round(rounds)) || any(rounds < 1) || is.unsorted(rounds)) {
    stop_argument("`rounds` must hold increasing whole numbers from 1, not ",
                  value_text(rounds))
  }
  positive <- function(x, name) {
    if (!is_number(x) || !is.finite(x) || x <= 0) {
      stop_argument("`", name, "` must be a positive finite number, not ", value_text(x))
    }
    x
  }
  structure(list(
    method = method,
    rounds = as.integer(rounds),
    halvings = check_whole(halvings, "halvings", 0, 1000, "from 0 to 1000"),
    regrow_after = check_whole(regrow_after, "regrow_after", 1, .Machine$integer.max, "from 1"),
    memory = check_whole(memory, "memory", 1, 1000, "from 1 to 1000"),
    draws = check_whole(draws, "draws", 1, .Machine$integer.max, "from 1"),
    fall_tolerance = if (is_number(fall_tolerance) && fall_tolerance >= 0 &&
                           fall_tolerance < 1) fall_tolerance
                     else stop_argument("`fall_tolerance` must be a number from 0 up to 1, not ",
                                        value_text(fall_tolerance)),
    call_seconds = positive(call_seconds, "call_seconds"),
    call_overhead = positive(call_overhead, "call_overhead")
  ), class = "lsm_control")
}

# The ascents by name, the default first: each is function(oracle, start,
# control) (see ascent.R).
ascents <- function() list(quasi_newton = ascend_quasi_newton, plain = ascend_plain)

check_control <- function(control) {
  if (!inherits(control, "lsm_control")) {
    stop_argument("`control` must come from lsm_control(), not ", describe(control))
  }
  control
}

#' @export
print.lsm_control <- function(x, ...) {
  cat("Settings of the fitting loop:\n")
  utils::str(unclass(x), no.list = TRUE, give.head = FALSE)
  invisible(x)
}
