# Tasks run one after another, in forked processes, or on the future plan
# the user has set.

# Runs fun(task) over the tasks and returns the results in their order.
# With `cores` above 1 they run in that many forked processes; else, when
# the user has set a future::plan() other than sequential, on that plan
# through future.apply; else here, one after another. Every task must give
# the same result wherever it runs: it seeds itself if it draws random
# numbers, and the runner leaves the generator alone. On a plan's workers
# `fun` has only what its environment holds: it must be made in a function
# (as a closure of the caller's frame), not in the global environment.
#
# Away from this process the tasks go in chunks, a few per worker, so that
# small tasks pay for their dispatch. Inside a task task_check() is armed:
# once a task has failed the others stop at their next check, and a worker
# whose session has ended ends itself there. The first error a task met,
# in the order of the tasks, is raised as that task's own condition.
# `progress` shows one bar over all the tasks, labelled `label`.
run_tasks <- function(tasks, fun, cores = 1, progress = FALSE, label = "Running") {
  backend <- task_backend(cores)
  if (length(tasks) == 0) return(list())
  if (progress && requireNamespace("progressr", quietly = TRUE)) {
    # The bar is asked for, so it is shown in batch sessions too.
    return(progressr::with_progress({
      tick <- progressr::progressor(length(tasks), label = label)
      run_on(backend, tasks, fun, cores, tick, in_tasks = backend == "future")
    }, enable = TRUE))
  }
  show <- progress_bar(progress, label, length(tasks))
  done <- 0L
  tick <- function(amount = 1) {
    done <<- done + amount
    show(done)
  }
  run_on(backend, tasks, fun, cores, tick, in_tasks = FALSE)
}

# "fork" for `cores` above 1, whatever the plan; "future" for a plan other
# than sequential; else "sequential". A plan can only have been set once
# the future package is loaded.
task_backend <- function(cores) {
  if (cores > 1) return("fork")
  if (!isNamespaceLoaded("future") || inherits(future::plan(), "sequential")) {
    return("sequential")
  }
  if (!requireNamespace("future.apply", quietly = TRUE)) {
    inform_model("a future plan is set, but running on it needs the future.apply ",
                 "package; running here, one task after another")
    return("sequential")
  }
  "future"
}

# `tick(amount)` moves the progress bar; with `in_tasks` the workers call it
# after each task, else this process calls it as chunks come back.
run_on <- function(backend, tasks, fun, cores, tick, in_tasks) {
  if (backend == "sequential") {
    return(lapply(tasks, function(task) {
      result <- fun(task)
      tick()
      result
    }))
  }
  guard <- list(session = this_session(), failed = tempfile("tessora-failed-"))
  on.exit(unlink(guard$failed))
  if (backend == "fork") {
    chunks <- task_chunks(length(tasks), cores)
    results <- run_forked(chunks, function(chunk) {
      lapply(tasks[chunk], run_task, fun, guard, NULL)
    }, cores, tick)
    results <- unlist(results, recursive = FALSE)
  } else {
    # No streams of random numbers, as the tasks seed themselves, and no
    # check of the generator's state: the calls of the compiled routines
    # set it up in a fresh worker without drawing from it. The arguments
    # carry all a task needs, and the workers load this package; looking
    # for more globals and packages, or sending a function of this
    # package's, takes tenths of a second per chunk, which small tasks
    # would not pay for.
    results <- future.apply::future_lapply(tasks, in_worker, fun, guard,
                                           if (in_tasks) tick, future.seed = NULL,
                                           future.scheduling = 4, future.globals = FALSE,
                                           future.packages = "tessora")
    if (!in_tasks) tick(amount = length(tasks))
  }
  stopped <- vapply(results, inherits, TRUE, "tessora_fit_stopped")
  for (result in results[!stopped]) {
    if (inherits(result, "error")) stop(result)
  }
  results
}

# One task of run_on() where task_check() is armed with `guard`, then
# `tick()` if given. Errors come back as values, so that the other tasks
# run on to their next check and the first error can be raised in the
# session.
run_task <- function(task, fun, guard, tick) {
  old <- task_state$guard
  task_state$guard <- guard
  # A task's first check is made at once.
  task_state$due <- 0
  on.exit(task_state$guard <- old)
  result <- tryCatch({
    task_check()
    fun(task)
  }, error = function(e) {
    if (!inherits(e, "tessora_fit_stopped")) file.create(guard$failed)
    e
  })
  if (!is.null(tick)) tick()
  result
}

# run_task() as a plan's worker finds it in its own copy of this package.
in_worker <- function(task, ...) asNamespace("tessora")$run_task(task, ...)
environment(in_worker) <- baseenv()

# The tasks 1 to n in about four chunks per worker, of consecutive tasks.
task_chunks <- function(n, workers) {
  count <- min(n, 4L * workers)
  unname(split(seq_len(n), rep(seq_len(count), each = ceiling(n / count), length.out = n)))
}

# Runs the chunks in up to `cores` forked processes, a new one for each
# chunk as another ends, and none once a chunk has come back with an error.
# A chunk whose process ended without a result (killed, or out of memory)
# gives each of its tasks an error.
run_forked <- function(chunks, run_chunk, cores, tick) {
  results <- vector("list", length(chunks))
  running <- list()
  on.exit({
    for (job in running) tools::pskill(job$pid, tools::SIGKILL)
    if (length(running) > 0) suppressWarnings(parallel::mccollect(running))
  })
  started <- 0L
  failed <- FALSE
  while (length(running) > 0 || (started < length(chunks) && !failed)) {
    while (length(running) < cores && started < length(chunks) && !failed) {
      started <- started + 1L
      job <- parallel::mcparallel(run_chunk(chunks[[started]]), mc.set.seed = FALSE)
      job$chunk <- started
      running[[as.character(job$pid)]] <- job
    }
    done <- suppressWarnings(parallel::mccollect(running, wait = FALSE, timeout = 0.2))
    for (pid in names(done)) {
      chunk <- running[[pid]]$chunk
      value <- done[[pid]]
      if (!is.list(value)) value <- rep(list(lost_task()), length(chunks[[chunk]]))
      results[[chunk]] <- value
      running[[pid]] <- NULL
      failed <- failed || any(vapply(value, inherits, TRUE, "error"))
      tick(amount = length(chunks[[chunk]]))
    }
  }
  results
}

lost_task <- function() {
  errorCondition(paste(
    "a parallel fit returned no result, as when its process runs out of",
    "memory; use fewer `cores`"), class = "tessora_fit_error", call = NULL)
}

# The state of task_check() in this process: `guard` is set while a task of
# run_tasks() runs here, to the task's session and the file whose existence
# says that a task has failed; `due` is when the next check is made.
task_state <- new.env(parent = emptyenv())
task_state$due <- 0

# Seconds between two checks of task_check() within a task.
check_interval <- 0.2

# Called by the ascents after every call of the compiled routine: inside a
# task of the runner it stops the task when its siblings have failed or its
# session has ended; elsewhere it does nothing.
task_check <- function() {
  guard <- task_state$guard
  if (is.null(guard)) return(invisible())
  # A fit may call it tens of thousands of times, and a check reads /proc:
  # one check in every `check_interval` seconds is soon enough.
  now <- proc.time()[["elapsed"]]
  if (now < task_state$due) return(invisible())
  task_state$due <- now + check_interval
  if (!session_alive(guard$session)) tools::pskill(Sys.getpid(), tools::SIGKILL)
  if (file.exists(guard$failed)) {
    stop(errorCondition("another fit failed", class = "tessora_fit_stopped", call = NULL))
  }
  invisible()
}

# This R session as a worker can recognise it: its process id, its host,
# and on Linux the time it started, which a later process given the same
# id does not share.
this_session <- function() {
  list(pid = Sys.getpid(), host = Sys.info()[["nodename"]], start = process_start(Sys.getpid()))
}

# Whether `session` is still running. A worker on another host cannot tell
# and takes it to be. On Linux a session that ended but lingers unreaped,
# or whose id a new process took, has ended; elsewhere the process is
# looked for by its id.
session_alive <- function(session) {
  if (!identical(session$host, Sys.info()[["nodename"]])) return(TRUE)
  if (is.na(session$start)) return(isTRUE(tools::pskill(session$pid, 0L)))
  identical(process_start(session$pid), session$start)
}

# When a process started, in clock ticks since boot, from /proc/PID/stat;
# NA where there is no /proc or the process is gone or a zombie.
process_start <- function(pid) {
  stat <- tryCatch(readLines(file.path("/proc", pid, "stat"), warn = FALSE),
                   error = function(e) NULL, warning = function(w) NULL)
  if (length(stat) != 1) return(NA_character_)
  # The fields after the command name, which may hold spaces: the state
  # first, the start time twentieth.
  fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1]]
  if (length(fields) < 20 || fields[1] == "Z") return(NA_character_)
  fields[20]
}

# More fits at once than the machine has cores only slow each other down.
cap_cores <- function(cores, machine = parallel::detectCores()) {
  if (is.na(machine) || cores <= machine) return(cores)
  inform_model("`cores` is ", cores, ", more than the ", machine, " cores of this ",
               "machine; running ", machine, " fits at once")
  as.integer(machine)
}
