# How a sampled fit's work is laid out. Nodes come in blocks of
# `block_nodes` consecutive nodes, each of which draws from its own stream
# of random numbers and makes its pass on its own; a chunk is a run of
# whole blocks, so that a node's draws and sums do not depend on the
# chunks; the chunks run on forked workers, on the workers of a future
# plan, or here.
block_nodes <- 1024L

# The forked workers of a sampled fit of n nodes: `cores` where given, else
# none for three blocks or fewer, where forks were no faster than one
# process (3000 nodes: 5.3 s against 5.2 s), and default_cores() at most.
sampled_cores <- function(n, cores = NULL) {
  if (!is.null(cores)) return(cores)
  blocks <- ceiling(n / block_nodes)
  if (blocks <= 3) 1L else as.integer(min(default_cores(), blocks))
}

# How many chunks the fit's nodes are cut into: one per worker of a plan,
# whose workers keep their rows, and `fork_chunks` per forked worker, each
# chunk a fork of its own. A forked worker's memory grows with the blocks
# it runs (its collections free the pages it copied from the session's free
# space, but the next block may take others), while each fork costs the
# session about 16 ms at 10^5 nodes: at 10^5 nodes on 8 cores, one chunk per
# worker took 48 s and 2.2 GB, two 57 s and 1.1 GB, four 74 s and 0.8 GB.
fork_chunks <- 2L

chunk_count <- function(cores) {
  if (cores > 1) return(fork_chunks * as.integer(cores))
  workers <- if (task_backend(1) == "future") future::nbrOfWorkers() else 1
  if (is.infinite(workers)) workers <- 16L
  as.integer(workers)
}

# The default number of forked workers of a sampled fit: none where the
# user has set a future plan, which the fit then runs on; else the
# machine's cores less one, at most 8, and 2 where R CMD check limits them.
default_cores <- function() {
  if (task_backend(1) == "future") return(1L)
  if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) return(2L)
  cores <- parallel::detectCores()
  if (is.na(cores) || .Platform$OS.type == "windows") return(1L)
  as.integer(max(1, min(8, cores - 1)))
}

# How often the session collects its garbage before forking workers that
# run `blocks` blocks each (in runs between two collections, 0 for never):
# a worker collects its own after every block, and one that runs more than
# 20 makes collections of older objects too, which with the counts it
# inherits may be full ones. A full collection takes the session about
# 0.2 s. At 10^5 nodes on 8 cores, with one chunk of 12 blocks per worker,
# collecting at every run took 62 s and 1.4 GB, at every fifth 50 s and
# 1.5 GB, never 48 s and 2.2 GB; at 10^6 nodes, 61 blocks per worker, every
# fifth run gave 7.9 GB in one fit and 9.1 GB in another, every run 7.3 GB.
fork_collection <- function(blocks) {
  if (blocks <= 1) 0L else if (blocks > 20) 1L else 5L
}
