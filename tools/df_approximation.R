# The effective degrees of freedom node by node against the exact trace,
# and the time of each against the fit's, on networks drawn from the
# model: undirected and directed, sparse (0.4 to 1.4 percent of the pairs
# tied) and denser (15 to 25 percent), k = 1 to 3, at the default penalty
# and prior and at a heavier penalty, and with self-pairs as non-ties.
# Cases whose exact trace would be of an order above `largest` are fitted
# and approximated alone, and so are a sampled fit's estimate from its
# curvature and the dense trace at its estimates.
#   Rscript tools/df_approximation.R [cores] [largest] [out.csv]
# (defaults 4 cores, order 6000 for the exact trace, which takes about
# 80 s and 1.5 GB on one core with R's reference BLAS).
suppressMessages(library(tessora))
args <- commandArgs(trailingOnly = TRUE)
cores <- if (length(args) > 0) as.integer(args[1]) else 4L
largest <- if (length(args) > 1) as.numeric(args[2]) else 6000
out <- if (length(args) > 2) args[3] else "df_approximation.csv"
cpu <- sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat("CPU:", cpu, "\n")

undirected_network <- function(n, k, mean_alpha, seed) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  alpha <- rnorm(n, mean_alpha, 0.5)
  P <- plogis(outer(alpha, alpha, "+") + tcrossprod(Z))
  A <- matrix(0, n, n)
  A[upper.tri(A)] <- runif(n * (n - 1) / 2) < P[upper.tri(P)]
  A + t(A)
}

directed_network <- function(n, k, mean_alpha, seed) {
  set.seed(seed)
  U <- matrix(rnorm(n * k), n, k)
  V <- matrix(rnorm(n * k), n, k)
  P <- plogis(outer(rnorm(n, mean_alpha, 0.5), rnorm(n, mean_alpha, 0.5), "+") +
                tcrossprod(U, V))
  A <- (matrix(runif(n * n), n) < P) + 0
  diag(A) <- 0
  A
}

# mean_alpha for the sparse and the denser networks at k = 1 to 3.
density <- list(sparse = c(-2.6, -3.1, -3.6), denser = c(-0.7, -1, -1.3))
cases <- rbind(
  expand.grid(kind = "undirected", n = c(200, 500, 1000, 2000), k = 1:3,
              density = names(density), variant = "default", stringsAsFactors = FALSE),
  expand.grid(kind = "directed", n = c(100, 250, 500, 1000), k = 1:3,
              density = names(density), variant = "default", stringsAsFactors = FALSE),
  expand.grid(kind = "undirected", n = c(200, 1000), k = 2, density = names(density),
              variant = c("penalty 3", "non_tie"), stringsAsFactors = FALSE),
  expand.grid(kind = "directed", n = c(250, 1000), k = 2, density = names(density),
              variant = "penalty 3", stringsAsFactors = FALSE)
)

one_case <- function(r) {
  case <- cases[r, ]
  directed <- case$kind == "directed"
  mean_alpha <- density[[case$density]][case$k]
  A <- if (directed) directed_network(case$n, case$k, mean_alpha, seed = r) else
    undirected_network(case$n, case$k, mean_alpha, seed = r)
  penalty <- if (case$variant == "penalty 3") 3 else NULL
  self <- if (case$variant == "non_tie") "non_tie" else "unobserved"
  fit_time <- system.time(fit <- suppressWarnings(suppressMessages(
    lsm(A, k = case$k, penalty = penalty, self = self, progress = FALSE))))[["elapsed"]]
  order <- tessora:::df_order(fit)
  approximate_time <- system.time(approximate <- tessora:::effective_df(fit, 0))[["elapsed"]]
  exact <- exact_time <- NA_real_
  if (order <= largest) {
    exact_time <- system.time(exact <- tessora:::effective_df(fit, Inf))[["elapsed"]]
  }
  data.frame(case, order = order, density_fit = round(fit$density, 3), fit_s = fit_time,
             exact_s = exact_time, approximate_s = approximate_time, exact = exact,
             approximate = approximate, error = approximate - exact,
             relative = (approximate - exact) / exact)
}

# A sampled fit's estimate from its curvature against the exact trace at
# its own estimates.
sampled_case <- function(n, k, seed) {
  A <- undirected_network(n, k, density$sparse[k], seed)
  fit_time <- system.time(fit <- suppressMessages(
    lsm(A, k = k, likelihood = "sampled", progress = FALSE)))[["elapsed"]]
  exact_time <- system.time(exact <- tessora:::effective_df(fit, Inf))[["elapsed"]]
  data.frame(kind = "undirected", n = n, k = k, density = "sparse", variant = "sampled",
             order = tessora:::df_order(fit), density_fit = round(fit$density, 3),
             fit_s = fit_time, exact_s = exact_time, approximate_s = 0, exact = exact,
             approximate = fit$node_df, error = fit$node_df - exact,
             relative = (fit$node_df - exact) / exact)
}

# The largest dense fits: the approximation's time against the fit's.
large_case <- function(n, k, seed) {
  A <- undirected_network(n, k, density$sparse[min(k, 3)], seed)
  fit_time <- system.time(fit <- suppressWarnings(lsm(A, k = k, progress = FALSE)))[["elapsed"]]
  rm(A)
  approximate_time <- system.time(approximate <- tessora:::effective_df(fit, 0))[["elapsed"]]
  data.frame(kind = "undirected", n = n, k = k, density = "sparse", variant = "large",
             order = tessora:::df_order(fit), density_fit = round(fit$density, 3),
             fit_s = fit_time, exact_s = NA, approximate_s = approximate_time, exact = NA,
             approximate = approximate, error = NA, relative = NA)
}

jobs <- c(lapply(seq_len(nrow(cases)), function(r) function() one_case(r)),
          list(function() sampled_case(1000, 2, 1), function() sampled_case(2000, 2, 2),
               function() large_case(5000, 5, 3)))
# The largest cases first, so that the workers finish together.
jobs <- jobs[c(length(jobs), seq_len(length(jobs) - 1))]
rows <- parallel::mclapply(jobs, function(job) job(), mc.cores = cores,
                           mc.preschedule = FALSE)
failed <- vapply(rows, inherits, NA, "try-error")
if (any(failed)) print(rows[failed])
table <- do.call(rbind, rows[!failed])
utils::write.csv(table, out, row.names = FALSE)
options(width = 200)
print(table, digits = 4, row.names = FALSE)
done <- !is.na(table$error)
cat(sprintf("\nlargest |error| %.3f df, largest |relative error| %.2e, over %d cases\n",
            max(abs(table$error[done])), max(abs(table$relative[done])), sum(done)))
