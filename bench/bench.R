# Times the fitting routine against the straightforward baseline, the
# exp-and-log floors in bench/kernels.cpp (scalar calls over the unordered
# pairs, and for comparison over the ordered ones; the package's vector
# kernels over the unordered pairs) and the ordered-sum limit (n^2
# dependent additions), on a sparse symmetric 0/1 network with k = 3, and
# reports the peak memory one call adds. First it prints how far the vector
# kernels' exp and log are from std::exp and std::log, in ulps.
#
# Usage, after installing the package (bench/run.sh does both):
#   Rscript bench/bench.R [n ...]        # default n = 1000 2000 3000
#
# Per-iteration time: the fastest of several calls with niter = m, minus the
# fastest with niter = 0, divided by m; this leaves out what a call costs
# once (conversions, the last evaluation, the result list). A floor's time
# is the fastest of several runs of m of its sweeps over the pairs, divided
# by m, with the package's m, so that both are timed over about as long.
# All of them are timed in rounds, one run of each per round, so that a
# change in the machine's load falls on all of them alike.
#
# Peak memory added: writing 5 to /proc/self/clear_refs resets the process's
# peak resident size (VmHWM); the peak during one call (niter = 2) minus the
# resident size before it, in units of n^2 doubles (8 n^2 bytes). Linux
# only. It is measured in a fresh R process per n in which malloc hands
# every large block straight back to the system when it is freed
# (MALLOC_MMAP_THRESHOLD_), so that memory left over from earlier calls
# cannot hide what a call takes.

args <- commandArgs(trailingOnly = TRUE)
memory_only <- length(args) > 0 && args[1] == "--memory"
if (memory_only) args <- args[-1]
sizes <- if (length(args) > 0) as.integer(args) else c(1000L, 2000L, 3000L)
stopifnot(!anyNA(sizes), all(sizes >= 2))
k <- 3L

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- if (length(script) == 1) dirname(normalizePath(script)) else "bench"
source(file.path(here, "setup.R"))

# The fastest time of each function, over rounds that run each once.
race <- function(contenders, rounds) {
  best <- vapply(contenders, function(f) Inf, 0)
  for (round in seq_len(rounds))
    for (name in names(contenders))
      best[[name]] <- min(best[[name]], system.time(contenders[[name]]())[["elapsed"]])
  best
}

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line))
}

peak_added <- function(f, n) {
  if (!file.exists("/proc/self/clear_refs")) return(NA_real_)
  gc()
  writeLines("5", "/proc/self/clear_refs")
  before <- status_kib("VmRSS")
  result <- f()
  peak <- status_kib("VmHWM")
  rm(result)
  (peak - before) * 1024 / (8 * n^2)
}

if (memory_only) {
  for (n in sizes) {
    net <- network(n)
    step <- 0.1 / n
    cat(peak_added(function() lsm_pgd(net$A, net$Z, net$alpha, step, step, 2L), n),
        peak_added(function() baseline_fit(net$A, net$Z, net$alpha, step, step, 2L), n), "\n")
  }
  quit(save = "no")
}

# Runs the memory measurement in a fresh process.
memory_added <- function(n) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(file.path(here, "bench.R")), "--memory", n),
                 stdout = TRUE, env = "MALLOC_MMAP_THRESHOLD_=131072")
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}

cat(sprintf("machine: %s, R %s; vector kernels: %s\n",
            tryCatch(sub("^.*: *", "", grep("^Model name", system("lscpu", intern = TRUE),
                                            value = TRUE)[1]), error = function(e) "unknown"),
            getRversion(), vector_kernel()))
cat("\nDistance of each kernel's exp and log from std::exp and std::log (2e6 values per range):\n")
print(kernel_ulps(2000000L, 1L), row.names = FALSE)
cat(sprintf("\nnetwork: sparse symmetric 0/1, k = %d; times in seconds per iteration\n\n", k))

rows <- list()
for (n in sizes) {
  net <- network(n)
  step <- 0.1 / n
  m_package <- max(3L, as.integer(ceiling(2e7 / n^2)))
  m_baseline <- 3L
  theta <- outer(net$alpha, net$alpha, "+") + tcrossprod(net$Z)
  P <- 1 / (exp(-theta) + 1)
  repeated <- function(f) function() for (i in seq_len(m_package)) f()
  times <- race(list(
    package = function() lsm_pgd(net$A, net$Z, net$alpha, step, step, m_package),
    package_0 = function() lsm_pgd(net$A, net$Z, net$alpha, step, step, 0L),
    baseline = function() baseline_fit(net$A, net$Z, net$alpha, step, step, m_baseline),
    baseline_0 = function() baseline_fit(net$A, net$Z, net$alpha, step, step, 0L),
    floor = repeated(function() floor_exp_log(net$A, theta, P)),
    floor_ordered = repeated(function() floor_exp_log_ordered(net$A, theta, P)),
    floor_vector = repeated(function() floor_vector(net$A, theta, P)),
    sum_limit = repeated(function() ordered_sum_limit(theta))
  ), rounds = 5)
  rm(theta, P)
  t_package <- (times[["package"]] - times[["package_0"]]) / m_package
  t_baseline <- (times[["baseline"]] - times[["baseline_0"]]) / m_baseline
  t_floor <- times[["floor"]] / m_package
  t_ordered <- times[["floor_ordered"]] / m_package
  t_vector <- times[["floor_vector"]] / m_package
  t_sum <- times[["sum_limit"]] / m_package

  mem <- memory_added(n)
  mem_package <- mem[1]
  mem_baseline <- mem[2]

  got <- lsm_pgd(net$A, net$Z, net$alpha, step, step, m_package)$obj
  want <- baseline_fit(net$A, net$Z, net$alpha, step, step, m_package)$obj
  agreement <- if (identical(got, want)) "bit for bit" else
    sprintf("max rel. diff %.1e", max(abs(got - want) / abs(want)))

  pair_ns <- 1e9 * t_package / (n * (n + 1) / 2)
  rows[[length(rows) + 1]] <- data.frame(
    n = n, package = t_package, baseline = t_baseline, floor = t_floor,
    floor_ordered = t_ordered, floor_vector = t_vector, sum_limit = t_sum,
    speedup = t_baseline / t_package, over_floor = t_package / t_floor,
    over_vector = t_package / t_vector, over_sum = t_package / t_sum,
    ns_per_pair = pair_ns,
    mem_package = mem_package, mem_baseline = mem_baseline,
    objective = agreement)
  cat(sprintf(paste("n = %d: package %.4f, baseline %.4f, floor %.4f",
                    "(over the ordered pairs %.4f), vector floor %.4f, ordered-sum limit %.4f;",
                    "baseline/package %.1f, package/floor %.2f (ordered %.2f, vector %.2f,",
                    "sum limit %.2f); %.2f ns per unordered pair;",
                    "peak memory added %.2f n^2 doubles (baseline %.2f);",
                    "objective histories (%d iterations) agree %s\n"),
              n, t_package, t_baseline, t_floor, t_ordered, t_vector, t_sum,
              t_baseline / t_package, t_package / t_floor, t_package / t_ordered,
              t_package / t_vector, t_package / t_sum, pair_ns, mem_package, mem_baseline,
              m_package, agreement))
}

table <- do.call(rbind, rows)
if (nrow(table) > 1) {
  table$growth <- c(NA, table$package[-1] / table$package[-nrow(table)])
  table$n2_growth <- c(NA, (table$n[-1] / table$n[-nrow(table)])^2)
  table$pair_growth <- table$ns_per_pair / table$ns_per_pair[1]
}
cat("\n")
print(format(table, digits = 3), row.names = FALSE)
