# Every error, warning and message that tessora raises has a class of its own,
# so that callers can catch it: "tessora_argument_error" for arguments that
# cannot be used, "tessora_memory_error" for a fit that would not fit in
# memory, "tessora_fit_error" and "tessora_fit_warning" for fits that fail or
# stop short, "tessora_fit_message" for what a fit's prior decided alone,
# "tessora_model_warning" and "tessora_model_message" for inputs that the
# model takes in a form of its own.

stop_argument <- function(...) {
  stop(errorCondition(paste0(...), class = "tessora_argument_error", call = NULL))
}

stop_memory <- function(...) {
  stop(errorCondition(paste0(...), class = c("tessora_memory_error", "tessora_argument_error"),
                      call = NULL))
}

stop_fit <- function(...) {
  stop(errorCondition(paste0(...), class = "tessora_fit_error", call = NULL))
}

warn_fit <- function(...) {
  warning(warningCondition(paste0(...), class = "tessora_fit_warning", call = NULL))
}

warn_model <- function(...) {
  warning(warningCondition(paste0(...), class = "tessora_model_warning", call = NULL))
}

inform_fit <- function(...) {
  message(structure(class = c("tessora_fit_message", "message", "condition"),
                    list(message = paste0(..., "\n"), call = NULL)))
}

inform_model <- function(...) {
  message(structure(class = c("tessora_model_message", "message", "condition"),
                    list(message = paste0(..., "\n"), call = NULL)))
}

# Evaluates expr without the warnings and messages of the given classes.
muffled <- function(expr, warnings = character(0), messages = character(0)) {
  withCallingHandlers(expr,
    warning = function(w) if (inherits(w, warnings)) invokeRestart("muffleWarning"),
    message = function(m) if (inherits(m, messages)) invokeRestart("muffleMessage"))
}
