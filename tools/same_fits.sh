#!/bin/sh
# Usage: sh tools/same_fits.sh LIB_BEFORE LIB_AFTER
# Runs tools/same_fits.R against two installed builds and compares: the
# plain rounds' fits identical, the default ascent's at the same optimum
# (objective within 1e-10 relative, probabilities within 1e-6).
set -eu
cd "$(dirname "$0")/.."
R_LIBS="$1" Rscript tools/same_fits.R build/same-before.rds
R_LIBS="$2" Rscript tools/same_fits.R build/same-after.rds
Rscript - <<'EOR'
before <- readRDS("build/same-before.rds")
after <- readRDS("build/same-after.rds")
last <- function(x) x[length(x)]
bad <- 0
for (name in names(before)) {
  b <- before[[name]]
  a <- after[[name]]
  if (startsWith(name, "plain:")) {
    same <- identical(unname(b$Z), unname(a$Z)) && identical(unname(b$alpha), unname(a$alpha)) &&
      identical(b$objective, a$objective) && identical(b$loglik, a$loglik)
    if (!same) { bad <- bad + 1; cat("differs:", name, "\n") }
  } else {
    gap <- abs(last(a$objective) - last(b$objective)) / abs(last(b$objective))
    P <- function(f) plogis(outer(f$alpha, f$alpha, "+") + tcrossprod(f$Z))
    dp <- max(abs(P(a) - P(b)))
    cat(sprintf("%-60s objective gap %.1e, probabilities %.1e, iterations %d -> %d\n",
                name, gap, dp, b$iterations, a$iterations))
    if (gap > 1e-10 || dp > 1e-6) bad <- bad + 1
  }
}
cat(bad, "of", length(before), "fits differ\n")
EOR
