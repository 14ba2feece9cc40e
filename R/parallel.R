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
  guard <- task_guard()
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
  raise_first_error(results)
}

# The guard of a run's tasks: this session, and the file whose existence
# says that a task has failed (see task_check()).
task_guard <- function() list(session = this_session(), failed = tempfile("tessora-failed-"))

# Raises the first error among the results, in the order of the tasks, as
# its task's own condition; tasks stopped because another failed are
# passed over. Returns the results where none failed.
raise_first_error <- function(results) {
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

# A runner of one function over fixed chunks of data, called again and
# again with new values of the rest of its arguments, as a fit's iterations
# call it: runner$run(fun, shared) is the list over the chunks of
# fun(chunk, shared), in their order, and runner$close() frees what the
# workers keep. `fun` is a function of this package, so that it travels as
# a reference to the namespace. The backend is chosen once, as run_tasks()
# chooses it:
# - `cores` above 1: forked processes, which see the chunks in this
#   process's memory; only the results come back.
# - a future plan whose workers stay (multisession, cluster): the chunks go
#   in one part per worker, and each worker keeps the rows of its part's
#   chunks once sent, so that later runs send it only `shared` and the
#   chunks' numbers. A worker that lacks a chunk (a new worker, or one that
#   took another part) says so, and that chunk goes again with its rows.
# - any other plan (batchtools, callr): the rows go with every run.
# - else here, one chunk after another.
# run() gives its list the attribute "sent", the bytes of rows it sent.
# `collect` says that the chunks' work leaves much garbage, which forked
# workers should collect as they go: the runs between two full collections
# here before forking (see below), 0 for none; runner$collect is TRUE where
# the workers are forked and collect.
# The first error met in a chunk, in the chunks' order, is raised here.
chunk_runner <- function(chunks, cores = 1, collect = 0) {
  backend <- task_backend(cores)
  keeps <- backend == "future" && inherits(future::plan("next"), "cluster")
  state <- new.env(parent = emptyenv())
  # The runner's name in the workers' caches, which no other runner of
  # this session or of another shares.
  runner_state$count <- runner_state$count + 1
  session <- this_session()
  state$id <- paste(session$host, session$pid, session$start, runner_state$count, sep = ":")
  # The serialised size of each chunk's rows, once measured.
  state$bytes <- rep(NA_real_, length(chunks))
  # Whether any rows were sent for the workers to keep.
  state$held <- FALSE
  # The runs made so far.
  state$runs <- 0
  run <- function(fun, shared) {
    results <- if (backend == "sequential") {
      structure(lapply(chunks, fun, shared), sent = 0)
    } else if (backend == "fork") {
      # A forked worker inherits the collector's counts, and a full
      # collection there writes to every page of the session's objects,
      # copying them all. A full collection here every `collect` runs keeps
      # the workers' collections to their own young objects.
      state$runs <- state$runs + 1
      if (collect > 0 && (state$runs - 1) %% collect == 0) gc()
      structure(run_on("fork", seq_along(chunks), function(i) fun(chunks[[i]], shared), cores,
                       function(amount) NULL, in_tasks = FALSE), sent = 0)
    } else {
      run_on_plan(chunks, fun, shared, state, keeps)
    }
    names(results) <- names(chunks)
    results
  }
  close <- function() {
    if (keeps && state$held) drop_kept(state$id)
    state$held <- FALSE
    invisible()
  }
  list(run = run, close = close, backend = backend, collect = collect > 0 && backend == "fork")
}

# The count of chunk runners made in this session.
runner_state <- new.env(parent = emptyenv())
runner_state$count <- 0

# The rows that a plan's worker keeps for chunk runners, named by the
# runner and the chunk's number.
chunk_cache <- new.env(parent = emptyenv())

# A chunk runner's run on the future plan: one future per part of
# consecutive chunks, a part for each worker. Where the workers keep rows,
# the rows go only with the first run and, later, for the chunks a worker
# says it lacks.
run_on_plan <- function(chunks, fun, shared, state, keeps) {
  n <- length(chunks)
  if (n == 0) return(structure(list(), sent = 0))
  workers <- min(n, future::nbrOfWorkers())
  parts <- unname(split(seq_len(n), rep(seq_len(workers), each = ceiling(n / workers),
                                         length.out = n)))
  guard <- task_guard()
  old <- options(future.globals.maxSize = Inf)
  on.exit({
    options(old)
    unlink(guard$failed)
  })
  id <- if (keeps) state$id
  sent <- 0
  # The parts' futures, all made before any is waited for: a plan's free
  # workers take futures in the order of the workers, so that the same
  # part goes to the same worker at every run.
  send <- function(indices, keep, rows) {
    futures <- lapply(seq_along(indices), function(p) {
      index <- indices[[p]]
      part <- list(index = index, keep = keep[[p]], rows = if (rows) chunks[index])
      if (rows) {
        unknown <- index[is.na(state$bytes[index])]
        state$bytes[unknown] <- vapply(chunks[unknown], function(x) {
          as.double(length(serialize(x, NULL)))
        }, 0)
        sent <<- sent + sum(state$bytes[index])
      }
      future::future(quote(in_part_worker(part, id, fun, shared, guard)), substitute = FALSE,
                     globals = list(in_part_worker = in_part_worker, part = part, id = id,
                                    fun = fun, shared = shared, guard = guard),
                     packages = "tessora", seed = NULL)
    })
    lapply(seq_along(futures), function(p) {
      value <- tryCatch(future::value(futures[[p]]), error = function(e) e)
      # A future that failed as a whole (its worker died) fails each of
      # its chunks.
      if (inherits(value, "error")) rep(list(value), length(indices[[p]])) else value
    })
  }
  results <- unlist(send(parts, parts, rows = !keeps || !state$held), recursive = FALSE)
  state$held <- keeps
  lacking <- vapply(results, inherits, TRUE, "tessora_chunk_missing")
  if (any(lacking)) {
    # Each part's lacking chunks go again, to be kept with the part's others.
    again <- lapply(parts, function(part) part[lacking[part]])
    keep <- parts[lengths(again) > 0]
    again <- again[lengths(again) > 0]
    results[unlist(again)] <- unlist(send(again, keep, rows = TRUE), recursive = FALSE)
  }
  structure(raise_first_error(results), sent = sent)
}

# A part of a chunk runner's run, in a plan's worker: fun(chunk, shared)
# over the part's chunks, from the rows sent with it or else from those the
# worker keeps for runner `id`, as tasks of run_task(). With an `id` the
# worker keeps the rows sent, and of this runner's rows only those of the
# chunks in `part$keep`. A chunk whose rows it lacks gives a "missing"
# value.
run_part <- function(part, id, fun, shared, guard) {
  keys <- paste(id, part$index)
  if (!is.null(id)) {
    rm(list = setdiff(kept_rows(id), paste(id, part$keep)), envir = chunk_cache)
  }
  lapply(seq_along(part$index), function(k) {
    if (!is.null(part$rows)) {
      rows <- part$rows[[k]]
      if (!is.null(id)) assign(keys[k], rows, envir = chunk_cache)
    } else if (exists(keys[k], envir = chunk_cache, inherits = FALSE)) {
      rows <- get(keys[k], envir = chunk_cache, inherits = FALSE)
    } else {
      return(structure(list(), class = "tessora_chunk_missing"))
    }
    run_task(rows, function(chunk) fun(chunk, shared), guard, NULL)
  })
}

# run_part() as a plan's worker finds it in its own copy of this package.
in_part_worker <- function(part, ...) asNamespace("tessora")$run_part(part, ...)
environment(in_part_worker) <- baseenv()

# Removes runner `id`'s rows from the plan's workers, one future for each
# worker; a worker that fails to answer keeps them until it ends.
drop_kept <- function(id) {
  futures <- lapply(seq_len(future::nbrOfWorkers()), function(w) {
    future::future(quote(in_drop_worker(id)), substitute = FALSE,
                   globals = list(in_drop_worker = in_drop_worker, id = id),
                   packages = "tessora", seed = NULL)
  })
  for (f in futures) tryCatch(future::value(f), error = function(e) NULL)
  invisible()
}

# The rows kept for runner `id` in this process, removed.
drop_rows <- function(id) {
  rm(list = kept_rows(id), envir = chunk_cache)
}

# The names of the rows kept for runner `id` in this process.
kept_rows <- function(id) {
  keys <- ls(chunk_cache)
  keys[startsWith(keys, paste0(id, " "))]
}

in_drop_worker <- function(id) asNamespace("tessora")$drop_rows(id)
environment(in_drop_worker) <- baseenv()
