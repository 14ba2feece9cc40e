# Times simulate(form = "ties") and gof() of a large directed (or two-mode)
# fit, whose networks are drawn by thinning, and the peak memory of each.
# The fit is made by hand in the shape of a sampled fit: a small dense fit
# whose parameters are replaced by those of n nodes (k = 2, about `degree`
# ties per node) and whose ties are a network drawn from them.
#   R_LIBS=build/NAME/lib Rscript bench/two_sided_thinned.R [n] [degree] [nsim] [--two-mode]
# (default 1e5 10 5; --two-mode fits n x n/2 nodes). Each step runs in an
# Rscript of its own, so that its peak resident size (VmHWM) is its own:
# "setup" is that of making the fit alone, which the other steps include.
args <- commandArgs(trailingOnly = TRUE)
step <- sub("^--step=", "", grep("^--step=", args, value = TRUE))
two_mode <- any(args == "--two-mode")
numbers <- as.numeric(grep("^--", args, value = TRUE, invert = TRUE))
n <- if (length(numbers) > 0) numbers[1] else 1e5
degree <- if (length(numbers) > 1) numbers[2] else 10
nsim <- if (length(numbers) > 2) numbers[3] else 5

if (length(step) == 0) {
  cpu <- sub(".*: *", "", grep("Model name", system("lscpu", intern = TRUE), value = TRUE))
  cat(sprintf("CPU: %s; %s fit of %s nodes, about %g ties per node, nsim = %d\n", cpu,
              if (two_mode) "two-mode" else "directed",
              if (two_mode) sprintf("%g x %g", n, n / 2) else format(n), degree, nsim))
  script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  for (s in c("setup", "simulate", "gof")) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c(script, format(n, scientific = FALSE), degree, nsim,
                     if (two_mode) "--two-mode", paste0("--step=", s)), stdout = TRUE)
    cat(out, sep = "\n")
  }
  quit(save = "no")
}

suppressPackageStartupMessages(library(tessora))
peak_gb <- function() {
  line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^VmHWM:\\s*([0-9]+).*$", "\\1", line)) * 1024 / 1e9
}
set.seed(1)
A <- matrix(rbinom(400, 1, 0.3), 20)
diag(A) <- 0
fit <- suppressMessages(lsm(if (two_mode) A[, 1:10] else A, k = 2, nstart = 1,
                            progress = FALSE))
sizes <- if (two_mode) c(n, n / 2) else c(n, n)
fit$U <- matrix(rnorm(2 * sizes[1], sd = 0.7), sizes[1])
fit$V <- matrix(rnorm(2 * sizes[2], sd = 0.7), sizes[2])
fit$alpha_out <- rnorm(sizes[1], log(degree / sizes[2]) / 2 - 0.3, 0.4)
fit$alpha_in <- rnorm(sizes[2], log(degree / sizes[2]) / 2 - 0.3, 0.4)
fit$sizes <- sizes
fit$n <- sum(sizes)
plan <- tessora:::two_sided_plan(fit)
fit$ties <- tessora:::two_sided_entries(tessora:::draw_thinned(plan), sizes[1], !two_mode)
rm(plan)
fit$unobserved <- matrix(integer(0), 0, 2)
fit$edges <- nrow(fit$ties)
fit$likelihood <- "sampled"
fit$draws <- 20L
fit$seed <- 1
fit$loglik <- structure(NA_real_, se = NA_real_)
invisible(gc())

seconds <- function(expr) unname(system.time(expr)[["elapsed"]])
if (step == "setup") {
  cat(sprintf("  %d ties; setup:                             peak %5.2f GB\n",
              nrow(fit$ties), peak_gb()))
} else if (step == "simulate") {
  t <- seconds(drawn <- simulate(fit, nsim = nsim, seed = 1, form = "ties"))
  cat(sprintf("  simulate(nsim = %d, form = \"ties\"): %7.2f s, peak %5.2f GB (%.0f ties a network)\n",
              nsim, t, peak_gb(), mean(vapply(drawn, nrow, 0))))
} else {
  t <- seconds(check <- gof(fit, nsim = nsim, seed = 1, progress = FALSE))
  cat(sprintf("  gof(nsim = %d):                     %7.2f s, peak %5.2f GB (%s)\n", nsim,
              t, peak_gb(), if (is.null(check$sources)) "no distances" else
                paste(length(check$sources), "sources")))
}
