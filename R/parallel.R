# Tasks run in parallel.

# Runs fun(task, between) over the tasks, in forked processes if cores > 1,
# and raises the first error a task met as that task's own condition.
# `between` is for each fit to run between calls of the routine: a process
# whose parent has gone (killed by whatever signal) ends itself there, and
# once one task has failed the others stop there too, as their results
# would be thrown away.
run_fits <- function(tasks, cores, fun) {
  if (cores == 1) return(lapply(tasks, fun, between = NULL))
  parent <- Sys.getpid()
  failed <- tempfile("tessora-failed-")
  on.exit(unlink(failed))
  between <- function() {
    if (!parent_alive(parent)) tools::pskill(Sys.getpid(), tools::SIGKILL)
    if (file.exists(failed)) {
      stop(errorCondition("another fit failed", class = "tessora_fit_stopped", call = NULL))
    }
  }
  # Errors come back as values, so that mclapply() does not add a warning.
  caught <- function(task) {
    tryCatch({
      between()
      fun(task, between)
    }, error = function(e) {
      if (!inherits(e, "tessora_fit_stopped")) file.create(failed)
      e
    })
  }
  results <- parallel::mclapply(tasks, caught, mc.cores = cores,
                                mc.preschedule = FALSE)
  stopped <- vapply(results, inherits, TRUE, "tessora_fit_stopped")
  for (result in results[!stopped]) {
    if (inherits(result, "error")) stop(result)
    if (is.null(result)) {
      stop(errorCondition(paste(
        "a parallel fit returned no result, as when its process runs out of",
        "memory; use fewer `cores`"), class = "tessora_fit_error", call = NULL))
    }
  }
  results
}

# Whether the process `parent` is still this process's parent: on Linux
# from /proc, where a process whose parent ended has been handed to
# another, even while the old parent lingers unreaped; elsewhere whether
# `parent` still exists.
parent_alive <- function(parent) {
  stat <- tryCatch(readLines("/proc/self/stat", warn = FALSE), error = function(e) NULL,
                   warning = function(w) NULL)
  if (length(stat) == 1) {
    # The fields after the command name, which may hold spaces: state, parent.
    fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1]]
    return(identical(as.integer(fields[2]), as.integer(parent)))
  }
  isTRUE(tools::pskill(parent, 0L))
}

# More fits at once than the machine has cores only slow each other down.
cap_cores <- function(cores) {
  machine <- parallel::detectCores()
  if (is.na(machine) || cores <= machine) return(cores)
  inform_model("`cores` is ", cores, ", more than the ", machine, " cores of this ",
               "machine; running ", machine, " fits at once")
  as.integer(machine)
}

# Called by the ascents after every call of the compiled routine: inside a
# task of the runner it stops the task when its siblings have failed or its
# session has ended; elsewhere it does nothing.
task_check <- function() invisible()
