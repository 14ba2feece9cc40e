# The time of a chunk runner's run, sequential, in 2 forked processes, on
# future::plan(multisession, workers = 2) and as 2 jobs at a time of a Slurm
# cluster through future.batchtools, for a toy workload: 4 chunks of 500,000
# node pairs (16 MB of rows), each keyed by pair_key(), with `shared` the
# network's size. A first run sends the rows to a plan's workers; later
# runs send them again only where the workers do not keep them. With a
# cluster of tools/slurm/up.sh up (the template its argument):
#   sh tools/install.sh bench-chunks && SLURM_CONF=/tmp/tessora-slurm/slurm.conf USER=root \
#     R_LIBS=build/bench-chunks/lib Rscript bench/chunks.R tools/slurm/slurm.tmpl
suppressMessages(library(tessora))
library(future)
args <- commandArgs(trailingOnly = TRUE)
cpu <- sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat("CPU:", cpu, "\n")

set.seed(1)
n <- 1e5
chunks <- lapply(1:4, function(c) cbind(sample.int(n, 5e5, TRUE), sample.int(n, 5e5, TRUE)))
want <- lapply(chunks, tessora:::pair_key, n)

# Seconds of the first run and the median of four later ones, and the MB of
# rows each sent.
time_runs <- function(cores = 1) {
  runner <- tessora:::chunk_runner(chunks, cores)
  on.exit(runner$close())
  one <- function() {
    seconds <- system.time(got <- runner$run(tessora:::pair_key, n))[["elapsed"]]
    stopifnot(identical(c(got), want))
    c(seconds, attr(got, "sent") / 2^20)
  }
  first <- one()
  later <- sapply(1:4, function(r) one())
  data.frame(backend = runner$backend, first_s = first[1], first_MB = first[2],
             later_s = median(later[1, ]), later_MB = median(later[2, ]))
}

rows <- list(sequential = time_runs(), fork = time_runs(2))
plan(multisession, workers = 2)
# Started with the package loaded, as a session keeps its workers.
invisible(value(future(requireNamespace("tessora"))))
rows$multisession <- time_runs()
if (length(args)) {
  options(future.wait.interval = 0.1)
  plan(future.batchtools::batchtools_custom, workers = 2,
       cluster.functions = batchtools::makeClusterFunctionsSlurm(args[1], scheduler.latency = 0.1))
  rows$batchtools_slurm <- time_runs()
}
plan(sequential)
table <- do.call(rbind, rows)
table$backend <- rownames(table)
print(format(table, digits = 3), row.names = FALSE)
