# The parallel fits of lsm_select() run in forked processes that must not
# outlive the session that started them, nor a fit that failed.

test_that("cores beyond the machine's are capped, with a message", {
  skip_on_os("windows")
  cores <- parallel::detectCores()
  skip_if(is.na(cores), "the number of cores is unknown")
  expect_message(got <- lsm_select(karate, k = 0, folds = 2, seed = 1, cores = cores + 1),
                 paste0("more than the ", cores, " cores of this machine; running ", cores),
                 class = "tessora_model_message")
  expect_identical(got$pair_fold, lsm_select(karate, k = 0, folds = 2, seed = 1)$pair_fold)
})

test_that("when one parallel fit fails, the others stop between calls", {
  skip_on_os("windows")
  finished <- tempfile()
  on.exit(unlink(finished))
  # Without a hook from run_fits() the calls run to their end.
  task <- function(t, between = function() NULL) {
    if (t == 1) {
      Sys.sleep(0.2)
      stop(errorCondition("the first fit failed", class = "tessora_fit_error"))
    }
    # About 20 s of calls unless stopped.
    for (call in 1:400) {
      Sys.sleep(0.05)
      between()
    }
    file.create(finished)
  }
  expect_error(tessora:::run_fits(1:2, 2, task), "^the first fit failed$",
               class = "tessora_fit_error")
  expect_false(file.exists(finished))
})

test_that("forked fits end soon after their session is killed", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/stat"), "no /proc")
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  pid_file <- file.path(dir, "pid")
  script <- file.path(dir, "select.R")
  # Fits that run for minutes, in calls of about 0.2 s.
  writeLines(c(
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
    "suppressMessages(library(tessora))",
    "set.seed(1)",
    "A <- matrix(rbinom(600^2, 1, 0.05), 600)",
    "A[lower.tri(A)] <- t(A)[lower.tri(A)]",
    "lsm_select(A, k = 2, penalty = 1, folds = 2, cores = 2, niter = 1e6, tol = 0,",
    "           control = lsm_control(call_seconds = 0.2))"
  ), script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE,
          stdout = FALSE, stderr = FALSE, env = paste0("R_LIBS=", shQuote(libs)))

  # The children of a process, from the parent field of /proc/PID/stat.
  children <- function(parent) {
    stats <- list.files("/proc", pattern = "^[0-9]+$", full.names = TRUE)
    ppid <- vapply(stats, function(p) {
      stat <- tryCatch(readLines(file.path(p, "stat"), warn = FALSE),
                       error = function(e) "", warning = function(w) "")
      fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1]]
      if (length(fields) >= 2) as.integer(fields[2]) else NA_integer_
    }, 0L)
    as.integer(basename(stats[!is.na(ppid) & ppid == parent]))
  }
  alive <- function(pids) pids[vapply(pids, function(p) file.exists(file.path("/proc", p)), TRUE)]
  wait_for <- function(condition, seconds) {
    deadline <- Sys.time() + seconds
    while (!condition() && Sys.time() < deadline) Sys.sleep(0.1)
    condition()
  }

  expect_true(wait_for(function() file.exists(pid_file) && length(readLines(pid_file)) == 1, 10))
  parent <- as.integer(readLines(pid_file))
  on.exit(tools::pskill(parent, tools::SIGKILL), add = TRUE)
  expect_true(wait_for(function() length(children(parent)) == 2, 15))
  workers <- children(parent)
  on.exit(for (p in alive(workers)) tools::pskill(p, tools::SIGKILL), add = TRUE)
  tools::pskill(parent, tools::SIGTERM)
  expect_true(wait_for(function() length(alive(workers)) == 0, 5))
})
