# Small helpers that several files share.

`%||%` <- function(x, y) if (is.null(x)) y else x

is_number <- function(x) {
  is.numeric(x) && length(x) == 1 && !is.na(x)
}

last_four <- function(x) x[max(1, length(x) - 3):length(x)]

# log(1 + exp(x)) without overflow or loss for large |x|.
log1pexp <- function(x) pmax(x, 0) + log1p(exp(-abs(x)))

# Large n x n temporaries are returned to the allocator before the next one
# is made, so that two never coexist: from this size of an n x n matrix of
# doubles on, in bytes.
release_threshold <- 2^23

release_memory <- function(n) {
  if (8 * n^2 > release_threshold) invisible(gc(verbose = FALSE))
}

# The temporaries of a loop over blocks of a large matrix pile up to
# several times the matrix before R collects them on its own, the more so
# once the matrix has raised R's collection thresholds: a collection of the
# young generation returns them cheaply, block by block.
release_young <- function() invisible(gc(verbose = FALSE, full = FALSE))

# Returns a call's n x n matrices to the allocator once the call's result
# is dropped, before the next call. A full collection walks every object of
# the session and costs several iterations of the routine at n = 2000: once
# per call of one iteration it would take most of the fit's time. The
# dropped matrices are young, and a collection of the young generation
# returns them; where it did not (the memory in use grew by more than half
# an n x n matrix since the last release), a full collection follows.
# FALSE where the matrices are small enough to leave to R's own collections.
young_release <- function(n) {
  if (8 * n^2 <= release_threshold) return(FALSE)
  last <- gc(verbose = FALSE)[2, 1]
  function(n) {
    used <- gc(verbose = FALSE, full = FALSE)[2, 1]
    if (used > last + n^2 / 2) used <- gc(verbose = FALSE)[2, 1]
    last <<- used
  }
}

# Columns per block when an n x n matrix is walked in blocks of columns:
# about 2^21 entries (16 MB), so that a block's temporaries stay in cache.
block_width <- function(n) max(1L, as.integer(2^21 %/% n))

# Names the rows of x$Z and the entries of x$alpha after the nodes.
name_nodes <- function(x, names) {
  dimnames(x$Z) <- list(names, NULL)
  names(x$alpha) <- names
  x
}

# Evaluates expr with the generator seeded, and puts the session's random
# number state (kind included) back afterwards.
with_seed <- function(seed, expr) {
  with_state(NULL, {
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    expr
  })
}

# Evaluates `expr` with the generator in the given state (a .Random.seed,
# or NULL to leave it as it is) and puts back the one it was in.
with_state <- function(state, expr) {
  old <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (is.null(old)) {
    rm(".Random.seed", envir = globalenv())
  } else {
    assign(".Random.seed", old, envir = globalenv())
  })
  if (!is.null(state)) assign(".Random.seed", state, envir = globalenv())
  expr
}

# Evaluates `expr` with the generator seeded as stats::simulate() seeds it:
# returns its value and the state it was drawn from, and puts back the
# caller's state when `seed` is given.
with_user_seed <- function(seed, expr) {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    state <- get(".Random.seed", envir = globalenv())
  } else {
    saved <- get(".Random.seed", envir = globalenv())
    on.exit(assign(".Random.seed", saved, envir = globalenv()))
    set.seed(seed)
    state <- structure(seed, kind = as.list(RNGkind()))
  }
  list(value = expr, seed = state)
}

# A progress bar of `total` steps for the calling function, shown only
# when `progress` is set and closed when that function returns. Returns the
# function that moves it to step `at`.
progress_bar <- function(progress, label, total, envir = parent.frame()) {
  if (!progress) return(function(at) invisible())
  bar <- cli::cli_progress_bar(label, total = total, clear = TRUE, .envir = envir)
  function(at) cli::cli_progress_update(set = at, id = bar, .envir = envir)
}

# Plotting defaults overridden by the named arguments the user gave; unnamed
# ones are passed on after them.
merge_arguments <- function(defaults, dots) {
  named <- if (is.null(names(dots))) logical(length(dots)) else names(dots) != ""
  defaults[names(dots)[named]] <- dots[named]
  c(defaults, dots[!named])
}

describe <- function(x) {
  if (is.null(x)) "NULL"
  else if (is.matrix(x) && is.atomic(x)) paste(article(typeof(x)), typeof(x), "matrix")
  else if (is.atomic(x) && is.null(attr(x, "class"))) {
    paste(article(typeof(x)), typeof(x), "vector of length", length(x))
  } else paste0("an object of class ", paste0("\"", class(x), "\"", collapse = "/"))
}

value_text <- function(x) {
  if (!is.atomic(x) || length(x) != 1) return(describe(x))
  if (is.character(x)) paste0("\"", x, "\"") else format(x)
}

article <- function(word) if (grepl("^[aeiou]", word)) "an" else "a"

# A class of the Matrix package, which is always installed with RSpectra.
matrix_class <- function(name) methods::getClass(name, where = asNamespace("Matrix"))

# The corner of the current plot with the fewest of the points (x, y), where
# a legend hides the least.
emptiest_corner <- function(x, y) {
  usr <- graphics::par("usr")
  keep <- is.finite(x) & is.finite(y)
  right <- x[keep] > mean(usr[1:2])
  top <- y[keep] > mean(usr[3:4])
  counts <- c(topright = sum(right & top), bottomright = sum(right & !top),
              topleft = sum(!right & top), bottomleft = sum(!right & !top))
  names(counts)[which.min(counts)]
}

# Solves H_r x_r = g_r for every row r, where row r of H holds the lower
# triangle (by columns, as `pairs` lists it) of a positive definite d x d
# matrix: the Cholesky factor by vectors over the rows.
solve_blocks <- function(H, g, d, pairs) {
  at <- function(a, b) which(pairs[, 1] == max(a, b) & pairs[, 2] == min(a, b))
  L <- vector("list", d * d)
  for (b in seq_len(d)) {
    s <- H[, at(b, b)]
    for (c in seq_len(b - 1)) s <- s - L[[(c - 1) * d + b]]^2
    s <- sqrt(pmax(s, 1e-12))
    L[[(b - 1) * d + b]] <- s
    for (a in seq_len(d)[-seq_len(b)]) {
      v <- H[, at(a, b)]
      for (c in seq_len(b - 1)) v <- v - L[[(c - 1) * d + a]] * L[[(c - 1) * d + b]]
      L[[(b - 1) * d + a]] <- v / s
    }
  }
  y <- g
  for (a in seq_len(d)) {
    v <- g[, a]
    for (c in seq_len(a - 1)) v <- v - L[[(c - 1) * d + a]] * y[, c]
    y[, a] <- v / L[[(a - 1) * d + a]]
  }
  x <- y
  for (a in rev(seq_len(d))) {
    v <- y[, a]
    for (c in seq_len(d)[-seq_len(a)]) v <- v - L[[(a - 1) * d + c]] * x[, c]
    x[, a] <- v / L[[(a - 1) * d + a]]
  }
  x
}

# A count for a message, with its thousands marked: 36,000.
count_text <- function(x) format(x, big.mark = ",", scientific = FALSE)
