# The sampled fit of directed and two-mode networks drawn from the model
# (k = 2, about 10 ties per row node, 5% of the ties and 20 non-tie entries
# per held-out tie held out), against the truth and, where it runs, the
# dense fit.
#
# Usage, from the package's root after sh tools/install.sh NAME:
#   R_LIBS=build/NAME/lib Rscript bench/sampled_two_sided.R [--dense] [kind:n ...]
#     kind:n   a directed network of n nodes ("directed:1e5") or a two-mode
#              one of n row and n / 2 column nodes ("two_mode:1e5");
#              default directed:2500 directed:1e4 directed:1e5 two_mode:1e5
#     --dense  fit the dense likelihood too (its n x n matrix: small n only)
#
# Each fit runs in a fresh Rscript of its own (this script with --child),
# on lsm()'s default cores; "time" is that of the lsm() call, the start
# included, and "peak" the largest sum of the proportional set sizes of
# the child and its forked workers during the call, sampled every 0.2 s.
# The networks are drawn by thinning on the joined nodes (the rows, then
# the columns), whose pairs within a side are drawn and dropped.

args <- commandArgs(trailingOnly = TRUE)
source("bench/score.R")
`%||%` <- function(x, y) if (is.null(x)) y else x

auc <- function(score, y) {
  r <- rank(score)
  n1 <- as.double(sum(y == 1))
  n0 <- as.double(sum(y == 0))
  (sum(r[y == 1]) - n1 * (n1 + 1) / 2) / (n1 * n0)
}

# The network, its held-out entries and the truth's logits on them.
two_sided_network <- function(kind, n, seed = 1, degree = 10) {
  set.seed(seed)
  n1 <- n
  n2 <- if (kind == "directed") n else n %/% 2
  U <- matrix(rnorm(2 * n1), n1)
  V <- if (kind == "directed") 0.8 * U + 0.6 * matrix(rnorm(2 * n1), n1) else
    matrix(rnorm(2 * n2), n2)
  a <- rnorm(n1, 0, 0.5)
  b <- rnorm(n2, 0, 0.5)
  i <- sample.int(n1, 1e6, TRUE)
  j <- sample.int(n2, 1e6, TRUE)
  eta <- a[i] + b[j] + rowSums(U[i, ] * V[j, ])
  shift <- uniroot(function(s) log(n2 * mean(plogis(eta + s))) - log(degree), c(-30, 10))$root
  a <- a + shift / 2
  b <- b + shift / 2
  plan <- tessora:::thinning_plan(c(a, b), rbind(U, V))
  ties <- tessora:::draw_thinned(plan)
  rm(plan)
  ties <- ties[ties[, 1] <= n1 & ties[, 2] > n1, , drop = FALSE]
  ties[, 2] <- ties[, 2] - n1
  if (kind == "directed") ties <- ties[ties[, 1] != ties[, 2], , drop = FALSE]
  # Held out: 5% of the ties, and 20 entries that are no ties per tie.
  out <- sample.int(nrow(ties), round(0.05 * nrow(ties)))
  key <- (ties[, 2] - 1) * as.double(n1) + ties[, 1]
  m <- 30 * length(out)
  ni <- sample.int(n1, m, TRUE)
  nj <- sample.int(n2, m, TRUE)
  fresh <- !((nj - 1) * as.double(n1) + ni) %in% key & (kind != "directed" | ni != nj)
  fresh <- which(fresh & !duplicated((nj - 1) * as.double(n1) + ni))[seq_len(20 * length(out))]
  heldout <- rbind(ties[out, ], cbind(ni[fresh], nj[fresh]))
  y <- rep(c(1, 0), c(length(out), length(fresh)))
  truth <- a[heldout[, 1]] + b[heldout[, 2]] + rowSums(U[heldout[, 1], ] * V[heldout[, 2], ])
  A <- Matrix::sparseMatrix(ties[, 1], ties[, 2], x = 1, dims = c(n1, n2))
  list(A = A, heldout = heldout, y = y, truth_auc = auc(truth, y), ties = nrow(ties))
}

if (args[1] == "--child") {
  suppressPackageStartupMessages(library(tessora))
  kind <- args[2]
  n <- as.numeric(args[3])
  likelihood <- args[4]
  out <- args[5]
  net <- two_sided_network(kind, n)
  A <- if (likelihood == "dense") as.matrix(net$A) else net$A
  gc()
  file.create(paste0(out, ".fitting"))
  time <- system.time(fit <- lsm(A, 2, likelihood = likelihood, unobserved = net$heldout,
                                 directed = if (kind == "directed") TRUE,
                                 two_mode = if (kind == "two_mode") TRUE,
                                 progress = FALSE))[["elapsed"]]
  unlink(paste0(out, ".fitting"))
  score <- predict(fit, newdata = net$heldout)
  saveRDS(list(time = time, auc = auc(score, net$y), truth_auc = net$truth_auc,
               ties = net$ties, iterations = fit$iterations), out)
  quit(save = "no")
}

dense <- any(args == "--dense")
cases <- grep("^--", args, value = TRUE, invert = TRUE)
if (length(cases) == 0) cases <- c("directed:2500", "directed:1e4", "directed:1e5", "two_mode:1e5")
lib <- Sys.getenv("R_LIBS")
cpu <- sub(".*: *", "", grep("Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("CPU: %s; lsm()'s default cores\n\n", cpu))

run <- function(kind, n, likelihood) {
  out <- tempfile(fileext = ".rds")
  pidfile <- paste0(out, ".pid")
  command <- sprintf("R_LIBS=%s OMP_NUM_THREADS=1 Rscript bench/sampled_two_sided.R --child %s %s %s %s & echo $! > %s; wait",
                     lib, kind, format(n, scientific = FALSE), likelihood, out, pidfile)
  system2("sh", c("-c", shQuote(command)), wait = FALSE)
  while (!file.exists(pidfile) || length(readLines(pidfile, warn = FALSE)) == 0) Sys.sleep(0.05)
  pid <- as.integer(readLines(pidfile))
  peak <- 0
  while (dir.exists(file.path("/proc", pid))) {
    if (file.exists(paste0(out, ".fitting"))) peak <- max(peak, tree_pss(pid))
    Sys.sleep(0.2)
  }
  record <- readRDS(out)
  record$peak_gb <- peak
  record
}

rows <- list()
for (case in cases) {
  kind <- sub(":.*", "", case)
  n <- as.numeric(sub(".*:", "", case))
  for (likelihood in c(if (dense) "dense", "sampled")) {
    r <- run(kind, n, likelihood)
    rows[[length(rows) + 1]] <- data.frame(
      kind = kind, n = format(n, big.mark = ",", scientific = FALSE), ties = r$ties,
      fit = likelihood, time_s = round(r$time, 1), iter = r$iterations,
      peak_GB = round(r$peak_gb, 2), auc = round(r$auc, 4), truth_auc = round(r$truth_auc, 4),
      auc_ratio = round(r$auc / r$truth_auc, 4))
    cat(sprintf("%s %s %s done: %.1f s\n", kind, n, likelihood, r$time))
  }
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE)
