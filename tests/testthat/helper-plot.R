# The graphics operations a plot recorded, in order.
drawn <- function(expr) {
  grDevices::dev.control("enable")
  force(expr)
  vapply(grDevices::recordPlot()[[1]], function(op) op[[2]][[1]]$name, "")
}

# The same operations with their arguments: a list of `name` and `args`.
recorded <- function(expr) {
  grDevices::dev.control("enable")
  force(expr)
  lapply(grDevices::recordPlot()[[1]], function(op) {
    list(name = op[[2]][[1]]$name, args = op[[2]][-1])
  })
}

# The arguments of the operations of one name.
calls_of <- function(ops, name) {
  lapply(Filter(function(op) op$name == name, ops), `[[`, "args")
}

# Every string that text() drew, the legends' included.
drawn_strings <- function(ops) {
  unlist(lapply(calls_of(ops, "C_text"), `[[`, 2))
}
