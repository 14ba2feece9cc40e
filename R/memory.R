# A fit that cannot fit in memory is refused before anything large is made,
# with an error the user can catch, rather than left for the operating
# system to kill the whole R session. Each task reckons its own footprint
# beside its code (lsm_bytes(), init_bytes(), sampled_bytes(),
# select_bytes(), boot_bytes(), predict_bytes(), simulate_bytes()) and
# hands it here with the words of its refusal.

# Refuses with an error of class "tessora_memory_error" when `bytes`, what
# the task needs beyond its input, would leave less than a tenth of the
# memory available. `what` names the task, as the refusal begins ("fitting
# a network of n = 36,000 nodes"), and `advice` says what to do instead, as
# it ends. `dims` are the dimensions of the matrices of doubles the task
# holds, for a task that holds any. The tenth is the margin for what the
# estimate does not count and for the rest of the session and the system:
# a fit that took nearly all of it would run the machine out of memory if
# anything else grew meanwhile. Where the available memory is unknown
# (NA), nothing is checked. Returns `bytes`, invisibly.
check_memory <- function(bytes, what, advice, available = memory_available(), dims = NULL) {
  if (memory_suffices(bytes, available)) return(invisible(bytes))
  # The whole is several matrices of the network's size: say what one is,
  # so that the figure is not read as the size of the matrix alone.
  whole <- if (is.null(dims)) "" else {
    sprintf(" in all, %.1f GB for each %s matrix it holds",
            8 * as.double(dims[1]) * dims[2] / 1e9, shape_text(dims))
  }
  amounts <- if (bytes > available) {
    sprintf("needs about %.1f GB of memory%s, but only %.1f GB is available", bytes / 1e9,
            whole, available / 1e9)
  } else {
    sprintf(paste("needs about %.1f GB of memory%s, and %.1f GB is available, which would",
                  "leave %.1f GB, less than the tenth kept free for the rest of the session",
                  "and the system"), bytes / 1e9, whole, available / 1e9,
            (available - bytes) / 1e9)
  }
  stop_memory(what, " ", amounts, "; ", advice)
}

# The advice every refusal can end with.
free_memory <- "free memory or use a machine with more"

# Whether `needed` bytes leave at least a tenth of the `available` ones (NA
# for unknown, which always suffices).
memory_suffices <- function(needed, available = memory_available()) {
  is.na(available) || available - needed >= available / 10
}

# The bytes of a task that holds, at its peak, `squares` n x `cols`
# matrices of doubles (8 n cols bytes each) and `held` doubles more. Each
# task adds 8 n x k matrices of doubles for positions, gradients and their
# copies (which matters only when k comes near n), and 64 MB for everything
# else.
dense_bytes <- function(squares, n, k, cols = n, held = 0) {
  8 * (squares * n * as.double(cols) + held + 8 * n * k) + 64e6
}

# The shape of a matrix of `dims`: that of a network's pairs, "n x n", or
# of a two-sided network's row nodes by its column nodes, "n1 x n2".
shape_text <- function(dims) if (dims[1] == dims[2]) "n x n" else "n1 x n2"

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
