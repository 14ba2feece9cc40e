# Which default for lsm(alpha_penalty =), the precision of the prior on the
# degrees around their mean, at the default penalty on the positions:
#  - held-out AUC and log-likelihood per pair over a grid of alpha_penalty,
#    on networks drawn from the model (where the AUC of the true
#    probabilities on the same pairs bounds what a fit can reach) and on
#    small real networks;
#  - on the model networks, the bias and root mean square error of the
#    fitted degrees by observed degree (0, 1, 2, 3-5, above 5), both sides
#    centred on the mean over the nodes with a tie (an isolated node's alpha
#    runs off without the prior and would move the mean);
#  - on a network of 3000 nodes at average degree 20, the steps and time of
#    the fit with its isolated nodes, without them, and with degree 2 or more
#    only.
# Run with the package installed:
#   Rscript tools/prior_study.R [part] [cores] [seeds] [real_seeds] [save]
# part is "small" (the first two), "large" (the third, one fit at a time,
# 18 fits of up to two minutes each) or "all"; defaults "all", 3 cores, 4
# draws of each model network (25 times as many up to 100 nodes), and
# 100 seeds of hidden pairs for each real network. `save`, a file name,
# keeps the rows behind the small study's tables there (an .rds file).
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
part <- if (length(args) > 0) args[1] else "all"
cores <- if (length(args) > 1) as.integer(args[2]) else 3L
seeds <- if (length(args) > 2) as.integer(args[3]) else 4L
real_seeds <- if (length(args) > 3) as.integer(args[4]) else 100L
save <- if (length(args) > 4) args[5] else NULL
alpha_penalties <- c(0, 0.01, 0.03, 0.1, 0.3, 1)
penalty <- 0.3
started <- Sys.time()
options(width = 200)

source("tools/study.R")
study_header(cores, paste0("penalty: ", penalty))

# A network from the model with k = 2, Z ~ N(0, I) centred and alpha ~
# N(mu, sd), mu set so that the expected density is `density`.
draw <- function(n, density, sd, seed, k = 2) {
  set.seed(seed)
  Z <- matrix(rnorm(n * k), n, k)
  Z <- sweep(Z, 2, colMeans(Z))
  e <- rnorm(n)
  upper <- upper.tri(diag(n))
  base <- outer(e, e, "+") * sd + tcrossprod(Z)
  gap <- function(mu) mean(plogis(2 * mu + base[upper])) - density
  mu <- uniroot(gap, c(-15, 5))$root
  alpha <- mu + sd * e
  theta <- outer(alpha, alpha, "+") + tcrossprod(Z)
  A <- matrix(0, n, n)
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  list(A = A + t(A), theta = theta, alpha = alpha, mu = mu)
}



# Warnings and notes (degrees that run off without the prior) are what is
# measured here, not faults of the run.
fit_quietly <- function(A, alpha_penalty, k = 2) {
  tryCatch(suppressMessages(suppressWarnings(
    lsm(A, k = k, penalty = penalty, alpha_penalty = alpha_penalty, progress = FALSE))),
    error = function(e) NULL)
}


heldout_rows <- function(name, A, theta, seed) {
  hidden <- hidden_pairs(A, 1000 + seed)
  masked <- A
  masked[hidden] <- NA
  masked[hidden[, 2:1, drop = FALSE]] <- NA
  tie <- A[hidden] > 0
  do.call(rbind, lapply(alpha_penalties, function(alpha_penalty) {
    fit <- fit_quietly(masked, alpha_penalty)
    link <- if (is.null(fit)) NULL else predict(fit, type = "link")[hidden]
    data.frame(network = name, alpha_penalty = alpha_penalty, seed = seed,
               auc = if (is.null(link)) NA_real_ else auc(link, tie),
               loglik = if (is.null(link)) NA_real_ else loglik_per_pair(link, tie),
               auc_true = if (is.null(theta)) NA_real_ else auc(theta[hidden], tie),
               iterations = if (is.null(fit)) NA_integer_ else fit$iterations)
  }))
}

degree_class <- function(d) {
  cut(d, c(-Inf, 0, 1, 2, 5, Inf), labels = c("0", "1", "2", "3-5", ">5"))
}

# The fitted degrees of the full network against the truth, node by node.
degree_rows <- function(name, net, seed) {
  d <- rowSums(net$A)
  tied <- d > 0
  truth <- net$alpha - mean(net$alpha[tied])
  do.call(rbind, lapply(alpha_penalties, function(alpha_penalty) {
    fit <- fit_quietly(net$A, alpha_penalty)
    if (is.null(fit)) return(NULL)
    a <- fit$alpha - mean(fit$alpha[tied])
    data.frame(network = name, alpha_penalty = alpha_penalty, seed = seed,
               class = degree_class(d), error = a - truth)
  }))
}

# Means over the seeds, one column per alpha_penalty.
wide <- function(data, value, digits = 3, by = "network") {
  means <- aggregate(data[[value]], data[c(by, "alpha_penalty")], mean)
  table <- reshape(means, idvar = by, timevar = "alpha_penalty", direction = "wide")
  names(table) <- sub("^x\\.", "", names(table))
  table <- table[do.call(order, unname(as.list(table[by]))), ]
  table[-seq_along(by)] <- round(table[-seq_along(by)], digits)
  rownames(table) <- NULL
  table
}

# The loss of AUC against alpha_penalty = 0 on the same hidden pairs, with
# the standard error of the per-seed differences.
paired_loss <- function(heldout) {
  base <- heldout[heldout$alpha_penalty == 0, c("network", "seed", "auc")]
  d <- merge(heldout, base, by = c("network", "seed"), suffixes = c("", "_0"))
  d$loss <- d$auc_0 - d$auc
  mean_loss <- wide(d, "loss", 4)
  se <- wide(transform(d, se = ave(loss, network, alpha_penalty, FUN = function(x)
    sd(x) / sqrt(length(x)))), "se", 4)
  list(loss = mean_loss, se = se, differences = d)
}

small_study <- function() {
  models <- data.frame(
    n = c(50, 50, 100, 100, 200, 200, 400, 400, 1000, 1000),
    density = c(0.2, 0.1, 0.1, 0.05, 0.05, 0.02, 0.02, 0.1, 0.02, 0.05),
    sd = c(0.5, 1.2, 0.8, 1.2, 0.8, 1.2, 0.5, 1.2, 0.8, 1.2))
  models$name <- sprintf("model n=%d d=%.2f sd=%.1f", models$n, models$density, models$sd)
  # The AUC of a tenth of the pairs of 50 or 100 nodes moves by a few
  # hundredths between draws: those networks are drawn 25 times as often.
  models$draws <- ifelse(models$n <= 100, 25 * seeds, seeds)

  real <- list(karate = unname(karate))
  if (requireNamespace("network", quietly = TRUE)) {
    flo <- NULL
    emon <- NULL
    utils::data("flo", package = "network", envir = environment())
    utils::data("emon", package = "network", envir = environment())
    # Pucci married into none of the other families: an isolated node, which
    # the prior is for.
    real$florentine <- unname(flo)
    for (name in c("Texas", "MtStHelens")) {
      A <- network::as.matrix.network(emon[[name]])
      A <- pmax(A, t(A))
      diag(A) <- 0
      real[[paste("emon", name, "(symmetrised)")]] <- unname(A)
    }
  }
  # igraph's "Zachary" is the karate network itself.
  if (requireNamespace("igraph", quietly = TRUE)) {
    for (name in c("Krackhardt_Kite", "Frucht")) {
      A <- as.matrix(igraph::as_adjacency_matrix(igraph::make_graph(name)))
      real[[paste("igraph", name)]] <- unname(A)
    }
  }

  tasks <- list()
  for (m in seq_len(nrow(models))) for (s in seq_len(models$draws[m])) {
    tasks[[length(tasks) + 1]] <- list(kind = "model", model = models[m, ], seed = 100 * m + s)
  }
  for (name in names(real)) for (s in seq_len(real_seeds)) {
    tasks[[length(tasks) + 1]] <- list(kind = "real", name = name, seed = s)
  }
  size <- vapply(tasks, function(t) if (t$kind == "model") t$model$n else 30, 0)
  # The largest first, so that the n = 1000 fits do not start last and run alone.
  tasks <- tasks[order(-size)]
  results <- parallel::mclapply(tasks, function(task) {
    if (task$kind == "model") {
      m <- task$model
      net <- draw(m$n, m$density, m$sd, task$seed)
      list(heldout = heldout_rows(m$name, net$A, net$theta, task$seed),
           degrees = degree_rows(m$name, net, task$seed),
           network = data.frame(network = m$name, seed = task$seed, mu = net$mu,
                                density = mean(net$A[upper.tri(net$A)]),
                                isolated = sum(rowSums(net$A) == 0),
                                degree1 = sum(rowSums(net$A) == 1)))
    } else {
      list(heldout = heldout_rows(task$name, real[[task$name]], NULL, task$seed))
    }
  }, mc.cores = cores, mc.preschedule = FALSE)
  failed <- vapply(results, inherits, NA, "try-error")
  if (any(failed)) stop("tasks failed: ", paste(unique(unlist(results[failed])), collapse = "; "))
  heldout <- do.call(rbind, lapply(results, `[[`, "heldout"))
  degrees <- do.call(rbind, lapply(results, `[[`, "degrees"))
  drawn <- do.call(rbind, lapply(results, `[[`, "network"))
  heldout$network <- factor(heldout$network, c(models$name, names(real)))
  degrees$network <- factor(degrees$network, models$name)
  is_model <- heldout$network %in% models$name
  if (!is.null(save)) saveRDS(list(heldout = heldout, degrees = degrees, drawn = drawn), save)

  cat("Model networks (k = 2; draws per network, and means over them):\n")
  summary <- aggregate(cbind(mu, density, isolated, degree1) ~ network, drawn, mean)
  summary$draws <- as.vector(table(drawn$network)[summary$network])
  summary[2:5] <- round(summary[2:5], 3)
  print(summary, row.names = FALSE)
  cat("\nReal networks:\n")
  print(data.frame(network = names(real), n = vapply(real, nrow, 0),
                   ties = vapply(real, function(A) sum(A[upper.tri(A)]), 0),
                   isolated = vapply(real, function(A) sum(rowSums(A) == 0), 0),
                   degree1 = vapply(real, function(A) sum(rowSums(A) == 1), 0),
                   seeds = real_seeds, row.names = NULL), row.names = FALSE)

  cat("\nHeld-out AUC, mean over seeds (columns: alpha_penalty):\n")
  print(wide(heldout, "auc"), row.names = FALSE)
  cat("\nAUC of the true probabilities on the same pairs:\n")
  truth <- unique(heldout[is_model, c("network", "seed", "auc_true")])
  print(aggregate(cbind(auc_true = round(auc_true, 3)) ~ network, truth, mean), row.names = FALSE)

  loss <- paired_loss(heldout)
  cat("\nHeld-out AUC lost against alpha_penalty = 0 on the same pairs (positive: lower AUC):\n")
  print(loss$loss, row.names = FALSE)
  cat("\nStandard error of that loss, from the differences seed by seed:\n")
  print(loss$se, row.names = FALSE)
  d <- loss$differences[loss$differences$network %in% models$name, ]
  # Each model network weighs the same, whatever its number of draws.
  per_network <- aggregate(loss ~ network + alpha_penalty, d, mean)
  per_network$se <- aggregate(loss ~ network + alpha_penalty, d,
                              function(x) sd(x) / sqrt(length(x)))$loss
  overall <- aggregate(loss ~ alpha_penalty, per_network, mean)
  worst <- per_network[order(-per_network$loss), ]
  worst <- worst[!duplicated(worst$alpha_penalty), ]
  worst <- worst[match(overall$alpha_penalty, worst$alpha_penalty), ]
  overall$worst_loss <- worst$loss
  overall$worst_se <- worst$se
  overall$worst_network <- as.character(worst$network)
  # Networks whose loss lies more than two standard errors above 0.002.
  overall$above <- as.vector(tapply(per_network$loss - 2 * per_network$se > 0.002,
                                    per_network$alpha_penalty, sum))
  overall$meets_rule <- overall$loss <= 0.002
  cat("\nMean over the model networks of that loss, its worst network, and the",
      "number of networks whose loss lies more than 2 standard errors above 0.002",
      "(the rule: the mean at most 0.002):\n")
  overall[2:4] <- round(overall[2:4], 4)
  print(overall, row.names = FALSE)

  cat("\nHeld-out log-likelihood per pair, mean over seeds:\n")
  print(wide(heldout, "loglik", 4), row.names = FALSE)
  cat("\nIterations of the held-out fits, mean over seeds:\n")
  print(wide(heldout, "iterations", 0), row.names = FALSE)

  counts <- table(degrees$class[degrees$alpha_penalty == 0])
  cat("\nFitted alpha against the truth by observed degree, pooled over the model ",
      "networks' full-data fits (nodes per class: ",
      paste(names(counts), counts, sep = ": ", collapse = ", "), ")\n", sep = "")
  cat("Bias (mean of fitted minus true, both centred on the nodes with a tie):\n")
  print(wide(degrees, "error", 3, by = "class"), row.names = FALSE)
  degrees$squared <- degrees$error^2
  rmse <- wide(degrees, "squared", 8, by = "class")
  rmse[-1] <- round(sqrt(rmse[-1]), 3)
  cat("Root mean square error:\n")
  print(rmse, row.names = FALSE)
  cat("\nThe same by network (bias at degree 1, then RMSE over all nodes with a tie):\n")
  print(wide(degrees[degrees$class == "1", ], "error", 3), row.names = FALSE)
  all_rmse <- wide(degrees[degrees$class != "0", ], "squared", 8)
  all_rmse[-1] <- round(sqrt(all_rmse[-1]), 3)
  print(all_rmse, row.names = FALSE)
}

# The network of 3000 nodes: alpha ~ N(mu, 0.7) with mu for an average degree
# of about 20, Z ~ N(0, I_2).
large_study <- function(seed = 3000) {
  n <- 3000
  set.seed(seed)
  Z <- matrix(rnorm(n * 2), n, 2)
  Z <- sweep(Z, 2, colMeans(Z))
  e <- rnorm(n)
  base <- outer(e, e, "+") * 0.7 + tcrossprod(Z)
  diag(base) <- -Inf
  mu <- uniroot(function(mu) sum(plogis(2 * mu + base)) / n - 20, c(-10, 2))$root
  theta <- 2 * mu + base
  rm(base)
  upper <- upper.tri(theta)
  A <- matrix(0, n, n)
  A[upper] <- runif(sum(upper)) < plogis(theta[upper])
  rm(theta, upper)
  A <- A + t(A)
  d <- rowSums(A)
  cat("Network of ", n, " nodes (seed ", seed, ", mu = ", round(mu, 3), "): average degree ",
      round(mean(d), 2), ", ", sum(d == 0), " isolated, ", sum(d == 1), " of degree 1, ",
      sum(d == 2), " of degree 2\n\n", sep = "")
  variants <- list("all nodes" = seq_len(n), "without isolated" = which(d > 0),
                   "degree >= 2" = which(d >= 2))
  rows <- list()
  for (alpha_penalty in alpha_penalties) for (v in names(variants)) {
    keep <- variants[[v]]
    B <- A[keep, keep]
    gc()
    cpu_time <- system.time(fit <- suppressMessages(suppressWarnings(
      lsm(B, k = 2, penalty = penalty, alpha_penalty = alpha_penalty, progress = FALSE))))
    rm(B)
    objective <- fit$objective
    last <- objective[length(objective)]
    # Where the steps go: the first step from which the objective is within
    # 1, 0.01 of its end.
    within <- function(gap) which(last - objective <= gap)[1] - 1
    isolated <- fit$problems$isolated
    rows[[length(rows) + 1]] <- data.frame(
      alpha_penalty = alpha_penalty, nodes = v, n = length(keep), steps = fit$iterations,
      seconds = round(cpu_time[["elapsed"]], 1), cpu = round(cpu_time[["user.self"]], 1),
      stopped = fit$stopped, within_1 = within(1), within_0.01 = within(0.01),
      alpha_isolated = if (length(isolated)) round(mean(fit$alpha[isolated]), 2) else NA)
    print(rows[[length(rows)]], row.names = FALSE)
    rm(fit)
  }
  table <- do.call(rbind, rows)
  base <- table[table$nodes == "without isolated", c("alpha_penalty", "steps", "seconds")]
  all <- table[table$nodes == "all nodes", c("alpha_penalty", "steps", "seconds")]
  ratio <- merge(all, base, by = "alpha_penalty", suffixes = c("_all", "_without"))
  ratio$steps_ratio <- round(ratio$steps_all / ratio$steps_without, 2)
  ratio$time_ratio <- round(ratio$seconds_all / ratio$seconds_without, 2)
  cat("\nAll fits (steps: fit$iterations; seconds: elapsed; cpu: user time;",
      "within_x: the first step within x of the final objective):\n")
  print(table, row.names = FALSE)
  cat("\nWith the isolated nodes against without them (the rule: steps at most 1.2 times):\n")
  print(ratio, row.names = FALSE)
}

if (part %in% c("small", "all")) small_study()
if (part %in% c("large", "all")) large_study()
cat("\nElapsed: ", round(as.numeric(difftime(Sys.time(), started, units = "mins")), 1),
    " min\n", sep = "")
