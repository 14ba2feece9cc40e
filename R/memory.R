# A fit that cannot fit in memory is refused before anything large is made,
# with an error the user can catch, rather than left for the operating
# system to kill the whole R session.

# Refuses with an error of class "tessora_memory_error" when what lsm()
# (what = "lsm") or lsm_init() (what = "lsm_init") needs for n nodes and k
# dimensions beyond its input exceeds the memory available. Where the
# available memory is unknown, nothing is checked. Returns the bytes needed,
# invisibly.
check_memory <- function(n, k, what = c("lsm", "lsm_init")) {
  what <- match.arg(what)
  needed <- memory_needed(n, k, what)
  available <- memory_available()
  if (!is.na(available) && needed > available) {
    task <- if (what == "lsm") "fitting" else "the start of"
    stop_memory(sprintf(paste("%s a network of n = %s nodes needs about %.1f GB of memory,",
                              "but only %.1f GB is available; free memory or use a",
                              "machine with more"),
                        task, format(n, big.mark = ",", scientific = FALSE),
                        needed / 1e9, available / 1e9))
  }
  invisible(needed)
}

# Bytes needed beyond the input, from what is held at the peak, in n x n
# matrices of doubles (8 n^2 bytes each):
#   lsm():      1    the dense private copy of A (made for sparse input too)
#             + 2    the routine's working matrix and the Phat it returns
#             + 0.5  temporaries that R reclaims only at its next collection
#   lsm_init(): 1    the dense private copy of A
#             + 1    the logits of the spectral start
#             + 0.5  the same margin for temporaries
# The start inside lsm() holds its logits before the routine runs, never
# beside its two matrices, so its peak stays below the routine's. Both add
# 8 n x k matrices of doubles for positions, gradients and their copies
# (which matters only when k comes near n), and 64 MB for everything else.
memory_needed <- function(n, k, what = c("lsm", "lsm_init")) {
  what <- match.arg(what)
  squares <- if (what == "lsm") 3.5 else 2.5
  8 * (squares * n^2 + 8 * n * k) + 64e6
}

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
