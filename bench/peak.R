# Seconds and the peak of R's memory (MB) of f(), beyond the session's, for
# the scripts that measure what one call holds at its peak. Sourced from
# the package's root (source("bench/peak.R")).
peak <- function(f) {
  invisible(gc(reset = TRUE))
  before <- sum(gc()[, 6])
  invisible(gc(reset = TRUE))
  seconds <- system.time(result <- f())[["elapsed"]]
  used <- sum(gc()[, 6])
  c(seconds = seconds, peak_mb = used - before)
}
