# The runner of lsm_select(), lsm_boot() and gof(): the same results on
# every backend, the first failure raised as it is, workers that do not
# outlive their session, and one progress bar over the tasks. Never more
# than two workers at once.

test_that("cores beyond the machine's are capped, with a message", {
  cases <- list(
    list(cores = 3L, machine = 2L, want = 2L, message = TRUE),
    list(cores = 2L, machine = 2L, want = 2L, message = FALSE),
    list(cores = 1L, machine = 8L, want = 1L, message = FALSE),
    list(cores = 5L, machine = NA_integer_, want = 5L, message = FALSE)
  )
  for (case in cases) {
    call <- quote(tessora:::cap_cores(case$cores, case$machine))
    if (case$message) {
      expect_message(got <- eval(call),
                     paste0("`cores` is ", case$cores, ", more than the ", case$machine,
                            " cores of this machine; running ", case$machine),
                     class = "tessora_model_message")
    } else {
      expect_silent(got <- eval(call))
    }
    expect_identical(got, case$want)
  }
})

test_that("the chunks cover every task once, in order, a few per worker", {
  for (case in list(c(n = 1, workers = 4), c(n = 7, workers = 2), c(n = 100, workers = 4),
                    c(n = 8, workers = 2))) {
    chunks <- tessora:::task_chunks(case[["n"]], case[["workers"]])
    expect_identical(unlist(chunks), seq_len(case[["n"]]))
    expect_lte(length(chunks), 4 * case[["workers"]])
    expect_gte(min(lengths(chunks)), 1)
  }
})

test_that("lsm_select() and lsm_boot() give identical results on every backend", {
  skip_on_os("windows")
  net <- model_network(24, 1, seed = 5)$A
  select <- function(cores = 1) {
    got <- suppressWarnings(lsm_select(net, k = 0:1, penalty = c(0.3, 3), folds = 2, seed = 3,
                                       niter = 60, tol = 0, cores = cores, progress = FALSE))
    got[names(got) != "call"]
  }
  fit <- lsm_quiet(net, 1, niter = 80)
  boot <- function(cores = 1) lsm_boot(fit, nsim = 5, seed = 4, cores = cores, progress = FALSE)
  here <- list(select(), boot())
  expect_identical(list(select(2), boot(2)), here)

  skip_on_cran()
  skip_without_future()
  expect_identical(with_plan(future::multisession, list(select(), boot())), here)
})

test_that("gof() draws the same networks on a plan's workers as here", {
  skip_on_cran()
  skip_without_future()
  fit <- lsm_quiet(model_network(20, 1, seed = 8)$A, 1)
  set.seed(9)
  here <- gof(fit, nsim = 5, progress = FALSE)
  after <- .Random.seed
  set.seed(9)
  there <- with_plan(future::multisession, gof(fit, nsim = 5, progress = FALSE))
  expect_identical(there, here)
  # The session's generator ends where the draws here leave it.
  expect_identical(.Random.seed, after)
})

test_that("the first failed task's error is raised as it is, and the others stop", {
  skip_on_os("windows")
  finished <- tempfile()
  on.exit(unlink(finished))
  task <- function(t) {
    if (t == 1) {
      Sys.sleep(0.2)
      stop(errorCondition("the first fit failed", class = "tessora_fit_error"))
    }
    # About 20 s of checks unless stopped.
    for (call in 1:400) {
      Sys.sleep(0.05)
      tessora:::task_check()
    }
    file.create(finished)
  }
  run <- function(cores = 1) tessora:::run_tasks(1:2, task, cores)
  expect_error(run(2), "^the first fit failed$", class = "tessora_fit_error")
  expect_false(file.exists(finished))

  skip_on_cran()
  skip_without_future()
  with_plan(future::multisession, {
    expect_error(run(), "^the first fit failed$", class = "tessora_fit_error")
    expect_false(file.exists(finished))
    # A real fit's error too, with its own class.
    expect_error(lsm_select(karate, k = 1, folds = 2, niter = -1, progress = FALSE),
                 "`niter` must be a whole number", class = "tessora_argument_error")
  })
})

test_that("task_check() does nothing outside a task, and stops a task once another failed", {
  failed <- tempfile()
  file.create(failed)
  on.exit(unlink(failed))
  guard <- list(session = tessora:::this_session(), failed = failed)
  checked <- tessora:::run_task(1, function(t) tessora:::task_check(), guard, NULL)
  expect_s3_class(checked, "tessora_fit_stopped")
  # The failure flag is still there, but no task runs.
  expect_null(tessora:::task_check())
  expect_null(tessora:::task_state$guard)

  # A task's own error is returned, flags the failure, and disarms the check.
  unlink(failed)
  failing <- function(t) stop(errorCondition("no", class = "tessora_fit_error"))
  expect_s3_class(tessora:::run_task(1, failing, guard, NULL), "tessora_fit_error")
  expect_true(file.exists(failed))
  expect_null(tessora:::task_state$guard)
})

test_that("a fit in a task stops at its next call of the routine once another task failed", {
  failed <- tempfile()
  on.exit(unlink(failed))
  guard <- list(session = tessora:::this_session(), failed = failed)
  for (method in c("quasi_newton", "plain")) {
    unlink(failed)
    # The flag appears once the task runs, as when a sibling fails then,
    # and the checks' interval passes before the fit begins.
    fit <- function(t) {
      file.create(failed)
      Sys.sleep(1.5 * tessora:::check_interval)
      lsm(karate, 2, niter = 1e6, tol = 0, progress = FALSE, alpha_penalty = 0,
          control = lsm_control(method = method))
    }
    stopped <- tessora:::run_task(1, fit, guard, NULL)
    expect_s3_class(stopped, "tessora_fit_stopped")
  }
})

test_that("a session is alive while it runs, and not once it has ended", {
  me <- tessora:::this_session()
  expect_true(tessora:::session_alive(me))
  expect_true(tessora:::session_alive(modifyList(me, list(host = "another-host"))))
  skip_if_not(file.exists("/proc/self/stat"), "no /proc")
  # A process with this id that started at another time is another process.
  expect_false(tessora:::session_alive(modifyList(me, list(start = "1"))))
})

test_that("one progress bar runs over all the tasks, on every backend", {
  skip_if_not_installed("progressr")
  # A handler that keeps the steps the bar was moved to.
  steps <- new.env()
  record <- progressr::make_progression_handler("record", reporter = list(
    update = function(config, state, progression, ...) steps$at <- c(steps$at, state$step)),
    enable = TRUE, enable_after = 0, interval = 0, times = Inf)
  old <- options(progressr.handlers = list(record))
  on.exit(options(old))
  run <- function(cores = 1) {
    steps$at <- integer(0)
    got <- tessora:::run_tasks(as.list(1:6), sqrt, cores, progress = TRUE, label = "Roots")
    expect_identical(got, lapply(1:6, sqrt))
    steps$at
  }
  moved <- run()
  expect_equal(moved, 1:6)
  skip_on_os("windows")
  moved <- run(2)
  expect_false(is.unsorted(moved))
  expect_equal(moved[length(moved)], 6)

  skip_on_cran()
  skip_without_future()
  moved <- with_plan(future::multisession, run())
  expect_equal(sort(moved), 1:6)
})

test_that("workers end soon after their session is killed", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/stat"), "no /proc")
  # Tasks that check for about 20 s unless stopped, run by another session
  # whose workers write their ids into `dir`.
  backends <- list(
    forked = "tessora:::run_tasks(1:2, task, cores = 2)",
    multisession = if (requireNamespace("future.apply", quietly = TRUE)) c(
      "future::plan(future::multisession, workers = 2)",
      "tessora:::run_tasks(1:2, task)")
  )
  readLines_quiet <- function(f) tryCatch(readLines(f, warn = FALSE), error = function(e) NULL,
                                          warning = function(w) NULL)
  alive <- function(pids) pids[file.exists(file.path("/proc", pids))]
  wait_for <- function(condition, seconds) {
    deadline <- Sys.time() + seconds
    while (!condition() && Sys.time() < deadline) Sys.sleep(0.1)
    condition()
  }
  for (backend in names(backends)[lengths(backends) > 0]) {
    dir <- tempfile()
    dir.create(dir)
    script <- file.path(dir, "tasks.R")
    writeLines(c(
      sprintf("dir <- %s", deparse(dir)),
      "writeLines(as.character(Sys.getpid()), file.path(dir, 'session'))",
      "task <- local({",
      "  dir <- dir",
      "  function(t) {",
      "    writeLines(as.character(Sys.getpid()), file.path(dir, paste0('worker', t)))",
      "    for (call in 1:400) { Sys.sleep(0.05); tessora:::task_check() }",
      "  }",
      "})",
      backends[[backend]]
    ), script)
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE,
            stdout = FALSE, stderr = FALSE, env = paste0("R_LIBS=", shQuote(libs)))
    files <- file.path(dir, c("session", "worker1", "worker2"))
    written <- function() all(vapply(files, function(f) length(readLines_quiet(f)) == 1, TRUE))
    expect_true(wait_for(written, 30), label = backend)
    pids <- as.integer(vapply(files, readLines, ""))
    tools::pskill(pids[1], tools::SIGKILL)
    expect_true(wait_for(function() length(alive(pids[-1])) == 0, 5), label = backend)
    for (p in alive(pids)) tools::pskill(p, tools::SIGKILL)
    unlink(dir, recursive = TRUE)
  }
})
