# What the studies in tools/ share. Each sources it from the project's root
# after library(tessora): source("tools/study.R").

# The machine's CPU, to name beside every figure.
cpu_name <- function() {
  cpu <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)
  if (length(cpu)) sub(".*:\\s*", "", cpu[1]) else "unknown"
}

# The line that heads a study's output: the CPU, R's version, the cores and
# whatever else the study names (`more`, pasted after a comma).
study_header <- function(cores, more = NULL) {
  cat("CPU: ", cpu_name(), ", R ", R.version$major, ".", R.version$minor, ", cores used: ",
      cores, if (!is.null(more)) paste0(", ", more), "\n\n", sep = "")
}

# The AUC of scores against ties (logical or 0/1): the package's own.
auc <- function(score, positive) tessora:::auc(score, positive == 1)

loglik_per_pair <- function(link, tie) {
  mean(ifelse(tie, plogis(link, log.p = TRUE), plogis(-link, log.p = TRUE)))
}

# A tenth of the ties and of the non-ties, so that every seed hides the same
# share of ties, which keeps the AUC of tiny networks from swinging on how
# many ties were drawn.
hidden_pairs <- function(A, seed) {
  upper <- which(upper.tri(A), arr.ind = TRUE)
  tie <- A[upper] > 0
  set.seed(seed)
  pick <- function(rows) rows[sample.int(length(rows), max(1, round(0.1 * length(rows))))]
  upper[c(pick(which(tie)), pick(which(!tie))), , drop = FALSE]
}
