# Argument checks shared by lsm() and lsm_init(). Each failure is an error of
# class "tessora_argument_error" whose message names the argument.

stop_argument <- function(...) {
  stop(errorCondition(paste0(...), class = "tessora_argument_error", call = NULL))
}

warn_model <- function(...) {
  warning(warningCondition(paste0(...), class = "tessora_model_warning", call = NULL))
}

# Turns any accepted form of a network into a dense double matrix, copying at
# most once, and checks its values. Returns the matrix and whether it is
# symmetric.
as_adjacency <- function(A) {
  if (inherits(A, "igraph")) {
    need_package("igraph", "an igraph graph")
    A <- igraph::as_adjacency_matrix(A, sparse = FALSE)
  } else if (inherits(A, "network")) {
    need_package("network", "a network object")
    A <- network::as.matrix.network(A, matrix.type = "adjacency")
  } else if (inherits(A, "Matrix")) {
    need_package("Matrix", "a sparse matrix")
    A <- methods::as(A, "matrix")
  }
  if (!is.matrix(A) || !(is.numeric(A) || is.logical(A))) {
    stop_argument("`A` must be a numeric or logical matrix, a sparse matrix, ",
                  "an igraph graph or a network object, not ", describe(A))
  }
  if (nrow(A) != ncol(A)) {
    stop_argument("`A` must be a square matrix, not ", nrow(A), " x ", ncol(A))
  }
  if (nrow(A) == 0) stop_argument("`A` must have at least one node, not 0 x 0")
  if (!is.double(A)) storage.mode(A) <- "double"

  # range() scans without allocating: NA, NaN and infinities all show in it.
  limits <- range(A)
  if (anyNA(limits)) stop_argument("`A` must not contain NA or NaN entries")
  if (any(is.infinite(limits))) stop_argument("`A` must not contain infinite entries")
  # Within [0, 1], a^2 <= a with equality only at 0 and 1.
  if (limits[1] < 0 || limits[2] > 1 || sum(A * A) != sum(A)) {
    warn_model("`A` has entries other than 0 and 1; the model is for 0/1 ties ",
               "and fits other values as they stand")
  }
  symmetric <- !any(A != t(A))
  if (!symmetric) {
    warn_model("`A` is not symmetric; the model is for undirected ties and ",
               "fits A as it stands, counting each ordered pair half")
  }
  if (any(diag(A) != 0)) {
    warn_model("`A` has a non-zero diagonal; the model has no self-ties and ",
               "fits the diagonal as it stands")
  }
  list(A = A, symmetric = symmetric)
}

need_package <- function(package, what) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_argument("`A` is ", what, ", which needs the ", package,
                  " package; install it first")
  }
}

describe <- function(x) {
  if (is.null(x)) "NULL"
  else if (is.matrix(x) && is.atomic(x)) paste(article(typeof(x)), typeof(x), "matrix")
  else if (is.atomic(x) && is.null(attr(x, "class"))) {
    paste(article(typeof(x)), typeof(x), "vector of length", length(x))
  } else paste0("an object of class ", paste0("\"", class(x), "\"", collapse = "/"))
}

is_number <- function(x) {
  is.numeric(x) && length(x) == 1 && !is.na(x)
}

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

check_step <- function(x, name) {
  if (!is.null(x) && (!is_number(x) || !is.finite(x) || x <= 0)) {
    stop_argument("`", name, "` must be a positive finite number or NULL, not ", value_text(x))
  }
  x
}

check_start_Z <- function(Z, n, k) {
  if (!is.matrix(Z) || !(is.numeric(Z) || is.logical(Z)) ||
      nrow(Z) != n || ncol(Z) != k) {
    got <- if (is.matrix(Z)) paste0(nrow(Z), " x ", ncol(Z), " ") else ""
    stop_argument("`Z` must be a numeric ", n, " x ", k, " matrix, not ",
                  got, describe(Z))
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

value_text <- function(x) {
  if (!is.atomic(x) || length(x) != 1) return(describe(x))
  if (is.character(x)) paste0("\"", x, "\"") else format(x)
}

article <- function(word) if (grepl("^[aeiou]", word)) "an" else "a"

# One of `choices`; all of them, as a default lists them, means the first.
check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || !(x %in% choices)) {
    stop_argument("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
                  ", not ", value_text(x))
  }
  x
}
