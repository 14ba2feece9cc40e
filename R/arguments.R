# Checks of the arguments that the user functions share. Each failure is an
# error of class "tessora_argument_error" whose message names the argument.

check_whole <- function(x, name, lower, upper, what) {
  if (!is_number(x) || x != round(x) || x < lower || x > upper) {
    stop_argument("`", name, "` must be a whole number ", what, ", not ", value_text(x))
  }
  as.integer(x)
}

check_k <- function(k, n) {
  check_whole(k, "k", 0, n - 1,
              paste0("between 0 and n - 1 (", n - 1, ")"))
}

check_k_values <- function(k, n) {
  if (!is.numeric(k) || length(k) == 0 || anyNA(k) || any(k != round(k)) ||
      any(k < 0) || any(k > n - 1)) {
    stop_argument("`k` must hold whole numbers between 0 and n - 1 (", n - 1,
                  "), not ", value_text(k))
  }
  if (anyDuplicated(k)) {
    stop_argument("`k` must not repeat a value, as ", k[anyDuplicated(k)], " is")
  }
  sort(as.integer(k))
}

check_tol <- function(tol) {
  if (!is_number(tol) || tol < 0 || tol >= 1) {
    stop_argument("`tol` must be a number from 0 up to 1, not ", value_text(tol))
  }
  tol
}

check_step <- function(x, name) {
  if (!is.null(x) && (!is_number(x) || !is.finite(x) || x <= 0)) {
    stop_argument("`", name, "` must be a positive finite number or NULL, not ", value_text(x))
  }
  x
}

check_start_Z <- function(Z, n, k) {
  if (!is.matrix(Z) || !(is.numeric(Z) || is.logical(Z)) ||
      nrow(Z) != n || ncol(Z) != k) {
    got <- describe(Z)
    if (is.matrix(Z)) got <- paste0(got, " of ", nrow(Z), " x ", ncol(Z))
    stop_argument("`Z` must be a numeric ", n, " x ", k, " matrix, not ", got)
  }
  if (!all(is.finite(Z))) stop_argument("`Z` must have finite entries only")
  storage.mode(Z) <- "double"
  unname(Z)
}

check_start_alpha <- function(alpha, n) {
  if (!(is.numeric(alpha) || is.logical(alpha)) || !is.null(dim(alpha)) ||
      length(alpha) != n) {
    stop_argument("`alpha` must be a numeric vector of length ", n, ", not ",
                  describe(alpha))
  }
  if (!all(is.finite(alpha))) stop_argument("`alpha` must have finite entries only")
  as.double(alpha)
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    stop_argument("`", name, "` must be TRUE or FALSE, not ", value_text(x))
  }
  x
}

# One of `choices`; all of them, as a default lists them, means the first.
check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || !(x %in% choices)) {
    stop_argument("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
                  ", not ", value_text(x))
  }
  x
}

# set.seed() takes an integer: anything it would coerce with a warning, or
# refuse with an error of its own, is refused here instead.
check_seed <- function(seed) {
  if (is.null(seed)) return(NULL)
  if (!is_number(seed)) {
    stop_argument("`seed` must be NULL or a number, not ", value_text(seed))
  }
  if (!is.finite(seed) || seed != round(seed) || abs(seed) > .Machine$integer.max) {
    stop_argument("`seed` must be a whole number from -", .Machine$integer.max, " to ",
                  .Machine$integer.max, ", not ", format(seed, digits = 15))
  }
  seed
}

check_penalty <- function(penalty, name = "penalty") {
  if (!is_number(penalty) || !is.finite(penalty) || penalty < 0) {
    stop_argument("`", name, "` must be a finite number from 0, not ", value_text(penalty))
  }
  as.double(penalty)
}

check_penalties <- function(penalty) {
  if (!is.numeric(penalty) || length(penalty) == 0 || anyNA(penalty) ||
      any(!is.finite(penalty)) || any(penalty < 0)) {
    stop_argument("`penalty` must hold finite numbers from 0, not ", value_text(penalty))
  }
  if (anyDuplicated(penalty)) {
    stop_argument("`penalty` must not repeat a value, as ", penalty[anyDuplicated(penalty)], " is")
  }
  sort(as.double(penalty))
}

# Pairs of nodes given by the user as a two-column data frame or matrix of
# node numbers (1 to n) or node names, as an integer matrix (i, j) with a
# row per pair.
check_node_pairs <- function(pairs, names, n, name) {
  shape <- (is.data.frame(pairs) || (is.matrix(pairs) && is.atomic(pairs))) && ncol(pairs) == 2
  if (!shape) {
    got <- describe(pairs)
    if (is.matrix(pairs) || is.data.frame(pairs)) got <- paste0(got, " of ", ncol(pairs), " columns")
    stop_argument("`", name, "` must be a data frame or matrix of two columns, the ",
                  "nodes of each pair (numbers from 1 to ", n, ", or names), not ", got)
  }
  columns <- if (is.data.frame(pairs)) as.list(pairs) else list(pairs[, 1], pairs[, 2])
  ends <- lapply(columns, function(ids) {
    if (anyNA(ids)) stop_argument("`", name, "` must not hold NA")
    if (is.factor(ids)) ids <- as.character(ids)
    if (is.character(ids)) {
      if (is.null(names)) {
        stop_argument("`", name, "` names nodes, but the fit's nodes have no names; ",
                      "give them by number, from 1 to ", n)
      }
      at <- match(ids, names)
      if (anyNA(at)) {
        unknown <- unique(ids[is.na(at)])
        stop_argument("`", name, "` names nodes the fit does not have: ",
                      paste0("\"", unknown[seq_len(min(3, length(unknown)))], "\"", collapse = ", "),
                      if (length(unknown) > 3) paste0(" and ", length(unknown) - 3, " more"))
      }
      return(at)
    }
    if (!is.numeric(ids) || any(!is.finite(ids) | ids != round(ids) | ids < 1 | ids > n)) {
      bad <- if (is.numeric(ids)) value_text(ids[!is.finite(ids) | ids != round(ids) | ids < 1 | ids > n][1])
             else describe(ids)
      stop_argument("`", name, "` must hold node numbers, whole numbers from 1 to ", n,
                    ", or node names, not ", bad)
    }
    as.integer(ids)
  })
  cbind(i = ends[[1]], j = ends[[2]])
}

# Arguments that would otherwise vanish into `...`, as a misspelt one would.
check_dots_empty <- function(...) {
  if (...length() > 0) {
    given <- names(substitute(list(...)))[-1] %||% character(...length())
    shown <- ifelse(given == "", vapply(as.list(substitute(list(...)))[-1], deparse1, ""),
                    paste0("`", given, "`"))
    stop_argument("unused argument", if (length(shown) > 1) "s", ": ",
                  paste(shown, collapse = ", "), "; `...` takes nothing here")
  }
}

check_cores <- function(cores) {
  cores <- check_whole(cores, "cores", 1, .Machine$integer.max, "from 1")
  if (cores > 1 && .Platform$OS.type == "windows") {
    stop_argument("`cores` above 1 needs forked R processes, which Windows ",
                  "does not have; use `cores = 1`")
  }
  cores
}

check_level <- function(level) {
  if (!is_number(level) || level <= 0 || level >= 1) {
    stop_argument("`level` must be a number between 0 and 1, not ", value_text(level))
  }
  as.double(level)
}
