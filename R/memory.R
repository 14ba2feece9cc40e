# A fit that cannot fit in memory is refused before anything large is made,
# with an error the user can catch, rather than left for the operating
# system to kill the whole R session.

# Refuses with an error of class "tessora_memory_error" when what the task
# needs for n nodes and k dimensions beyond its input would leave less than
# a tenth of the memory available: lsm() (what = "lsm"), lsm_init()
# ("lsm_init"), lsm() with the sampled likelihood of a network of `ties`
# ties and `draws` non-tie partners per node ("sampled"), lsm_select() with
# `cores` fits at once over `folds` folds ("lsm_select"), fitted() and
# predict() ("predict"), simulate() of `nsim` networks ("simulate") and
# lsm_boot() of `nsim` draws with `cores` refits at once ("lsm_boot"); the
# matrices of predict() and simulate() have `cols` columns, n of a directed
# network's, n2 of a two-mode network's. The tenth is the margin for what
# the estimate does not count and for the rest of the session and the
# system: a fit that took nearly all of it would run the machine out of
# memory if anything else grew meanwhile. Where the available memory is
# unknown (NA), nothing is checked. `network` says what lsm() fits where
# its n nodes are not the network's own (a directed or two-mode network's,
# placed as senders and receivers). Returns the bytes needed, invisibly.
check_memory <- function(n, k, what = c("lsm", "lsm_init", "lsm_select", "predict", "simulate",
                                        "lsm_boot", "sampled"),
                         folds = 2, cores = 1, nsim = 1, available = memory_available(),
                         cols = n, network = NULL, blocks = NULL, ties = 0, draws = 20) {
  what <- match.arg(what)
  needed <- memory_needed(n, k, what, folds, cores, nsim, cols, blocks, ties, draws)
  if (!memory_suffices(needed, available)) {
    size <- format(n, big.mark = ",", scientific = FALSE)
    task <- switch(what,
      lsm = paste("fitting", network %||% paste("a network of n =", size, "nodes")),
      sampled = sprintf("fitting a network of n = %s nodes and %s ties with the sampled likelihood",
                        size, format(ties, big.mark = ",", scientific = FALSE)),
      lsm_init = paste("the start of a network of n =", size, "nodes"),
      lsm_select = sprintf("choosing k for a network of n = %s nodes with %d fit%s at once",
                           size, cores, if (cores > 1) "s" else ""),
      predict = if (cols == n) paste("the n x n matrix of a fit of n =", size, "nodes") else
        paste("the n1 x n2 matrix of a fit of", size, "x",
              format(cols, big.mark = ",", scientific = FALSE), "nodes"),
      lsm_boot = sprintf("the bootstrap of a network of n = %s nodes with %d refit%s at a time",
                         size, cores, if (cores == 1) "" else "s"),
      simulate = sprintf("drawing %s network%s of %s as %s matrices",
                         format(nsim, big.mark = ",", scientific = FALSE),
                         if (nsim == 1) "" else "s",
                         if (cols == n) paste("n =", size, "nodes") else
                           paste(size, "x", format(cols, big.mark = ",", scientific = FALSE),
                                 "nodes"),
                         if (cols == n) "n x n" else "n1 x n2"))
    advice <- switch(what,
      lsm_select = if (cores > 1) "use fewer `cores`, free memory or use a machine with more"
                   else "free memory or use a machine with more",
      lsm_boot = "use fewer `cores`, free memory or use a machine with more",
      sampled = paste("draw fewer non-tie partners (`lsm_control(draws = )`), free memory",
                      "or use a machine with more"),
      predict = paste("predict the pairs you need with predict(fit, newdata = pairs),",
                      "which takes memory of the order of the pairs, or free memory or use a",
                      "machine with more"),
      simulate = paste("draw the networks as their ties with `form = \"ties\"`, or fewer",
                       "at a time with a smaller `nsim`; gof() compares draws without",
                       "making their matrices"),
      "free memory or use a machine with more")
    if (what == "lsm") {
      advice <- paste("fit it with the sampled likelihood (`likelihood = \"sampled\"`), which",
                      "makes no n x n matrix, or", advice)
    }
    # The whole is several matrices of the network's size: say what one is,
    # so that the figure is not read as the size of the matrix alone.
    whole <- if (what == "sampled") "" else {
      sprintf(" in all, %.1f GB for each %s matrix it holds", 8 * as.double(n) * cols / 1e9,
              if (cols == n) "n x n" else "n1 x n2")
    }
    amounts <- if (needed > available) {
      sprintf("needs about %.1f GB of memory%s, but only %.1f GB is available", needed / 1e9,
              whole, available / 1e9)
    } else {
      sprintf(paste("needs about %.1f GB of memory%s, and %.1f GB is available, which would",
                    "leave %.1f GB, less than the tenth kept free for the rest of the session",
                    "and the system"), needed / 1e9, whole, available / 1e9,
              (available - needed) / 1e9)
    }
    stop_memory(task, " ", amounts, "; ", advice)
  }
  invisible(needed)
}

# Whether `needed` bytes leave at least a tenth of the `available` ones (NA
# for unknown, which always suffices).
memory_suffices <- function(needed, available = memory_available()) {
  is.na(available) || available - needed >= available / 10
}

# Bytes needed beyond the input, from what is held at the peak, in n x n
# matrices of doubles (8 n^2 bytes each):
#   lsm():      1    the dense private copy of A (made for sparse input too)
#             + 2    the routine's working matrix and the Phat it returns
#             + 0.5  temporaries that R reclaims only at its next collection
#   lsm_init(): 1    the dense private copy of A
#             + 1    the logits of the spectral start
#             + 0.5  the same margin for temporaries
#   predict():  3    the sum of the degrees, the products of the positions
#                    and their sum (the probabilities replace the first two)
#             + 0.5  the margin
#   simulate(): nsim the networks drawn, + 0.5 the margin
#   lsm_boot(): `cores` refits at once, each what lsm() needs, beside the
#               alpha and Z of the nsim draws kept
# A directed or two-mode network's `blocks` (the sizes of its two sides)
# add, for lsm(), the matrix of the terms' shift kept for each size of side
# and the routine's two matrices on the larger side.
# The start inside lsm() holds its logits before the routine runs, never
# beside its two matrices, so its peak stays below the routine's. Each adds
# 8 n x k matrices of doubles for positions, gradients and their copies
# (which matters only when k comes near n), and 64 MB for everything else.
#
# The sampled likelihood makes no n x n matrix. Each tie costs about 550
# bytes at the peak: the network's record of it, its place in its block
# (both ways, with the key of the pair) and what R has not yet collected
# of making them and of the iterations; each node its block of the Newton
# steps and its inverse, 2 (k + 1)^2 doubles, and 8 n x (k + 1) matrices
# as above. Each process that runs blocks (the forked workers, or this one)
# holds one block's draws at a time, about 1000 bytes per draw of 1024
# nodes, and a forked one about 2.5 MB more for every block it runs, which
# it copies of this session's free pages. So bench/sampled.R measured the
# peak of the fit's processes, less the input, at 0.66 GB for 10^5 nodes
# and 10^6 ties and at 6.5 to 7.1 GB for 10^6 nodes and 10^7 ties, on 8
# cores.
#
# lsm_select() holds the dense matrix of the network and the fold of every
# pair i < j (1 byte each, 4 past 255 folds), and runs `cores` fits at
# once. Each fit is an lsm() fit of its own copy of the matrix with a
# fold's pairs unobserved, which bench/select.R measures at up to 2 n x n
# matrices more than lsm() (the copy is made, and its fold hidden, beside
# what is left of the previous fit), and every unobserved pair costs the
# fit about `hidden_pair_bytes` besides: its place in the list of
# unobserved pairs, the indices and offsets of its two hidden entries, and
# the temporaries that set them and take their terms out of the objective.
memory_needed <- function(n, k, what = c("lsm", "lsm_init", "lsm_select", "predict", "simulate",
                                         "lsm_boot", "sampled"),
                          folds = 2, cores = 1, nsim = 1, cols = n, blocks = NULL, ties = 0,
                          draws = 20) {
  what <- match.arg(what)
  if (what == "sampled") {
    n <- as.double(n)
    chunks <- chunk_count(cores)
    per_chunk <- ceiling(ceiling(n / block_nodes) / chunks)
    worker <- block_nodes * draws * 1000 + if (cores > 1) per_chunk * 2.5e6 else 0
    return(550 * as.double(ties) + 8 * (2 * n * (k + 1)^2 + 8 * n * (k + 1)) +
             max(1, cores) * worker + 64e6)
  }
  if (what == "lsm_select") {
    pairs <- n * (n - 1) / 2
    held <- 8 * n^2 + pairs * (if (folds > 255) 4 else 1)
    fit <- memory_needed(n, k, "lsm") + 8 * 2 * n^2 + hidden_pair_bytes * pairs / folds
    return(held + cores * fit)
  }
  if (what == "lsm_boot") {
    return(cores * memory_needed(n, k, "lsm") + 8 * as.double(n) * (k + 1) * nsim)
  }
  squares <- switch(what, lsm = 3.5, lsm_init = 2.5, predict = 3.5, simulate = nsim + 0.5)
  # A directed or two-mode network's hidden blocks: the matrix of the shift
  # kept for each size, and the routine's two matrices on the largest, made
  # while the routine's matrices on the whole are still uncollected.
  sides <- as.double(unique(blocks))
  held <- if (length(sides) > 0) sum(sides^2) + 2 * max(sides)^2 else 0
  8 * (squares * n * as.double(cols) + held + 8 * n * k) + 64e6
}

hidden_pair_bytes <- 120

# The memory available in bytes: the option tessora.memory_available when it
# is set (NA for unknown), else MemAvailable of /proc/meminfo, else NA.
memory_available <- function() {
  given <- getOption("tessora.memory_available")
  if (!is.null(given)) {
    if (!(is.numeric(given) || is.logical(given)) || length(given) != 1 ||
        (!is.na(given) && given < 0)) {
      stop_argument("option `tessora.memory_available` must be a number of ",
                    "bytes from 0, or NA, not ", value_text(given))
    }
    return(as.double(given))
  }
  meminfo <- "/proc/meminfo"
  if (!file.exists(meminfo)) return(NA_real_)
  line <- grep("^MemAvailable:", readLines(meminfo, warn = FALSE), value = TRUE)
  if (length(line) != 1) return(NA_real_)
  kib <- suppressWarnings(as.numeric(sub("^MemAvailable:\\s*([0-9]+).*$", "\\1", line)))
  kib * 1024
}
