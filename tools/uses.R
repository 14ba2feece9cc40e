# Lists which files of R/ use which: file A uses file B when A names a
# function that B defines. Prints one line per file with the files it uses,
# and fails if any files use each other in a cycle or a function is
# defined in more than one file.
#   Rscript tools/uses.R [R directory]
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else "R"
files <- sort(list.files(dir, pattern = "[.]R$", full.names = TRUE))

parsed <- lapply(files, function(file) {
  data <- utils::getParseData(parse(file, keep.source = TRUE))
  data <- data[data$terminal, ]
  # Top-level definitions: a name assigned a function at the file's top level.
  defined <- character(0)
  exprs <- parse(file, keep.source = FALSE)
  for (e in exprs) {
    if (is.call(e) && as.character(e[[1]]) %in% c("<-", "=") && is.call(e[[3]]) &&
        identical(e[[3]][[1]], as.name("function"))) {
      defined <- c(defined, as.character(e[[2]]))
    }
  }
  used <- unique(data$text[data$token %in% c("SYMBOL_FUNCTION_CALL", "SYMBOL")])
  list(defined = defined, used = used)
})
names(parsed) <- basename(files)

owner <- list()
twice <- character(0)
for (file in names(parsed)) for (name in parsed[[file]]$defined) {
  if (!is.null(owner[[name]])) twice <- c(twice, sprintf("%s (%s, %s)", name, owner[[name]], file))
  owner[[name]] <- file
}
uses <- lapply(names(parsed), function(file) {
  targets <- unlist(owner[intersect(parsed[[file]]$used, names(owner))])
  sort(unique(setdiff(targets, file)))
})
names(uses) <- names(parsed)
for (file in names(uses)) cat(sprintf("%-16s -> %s\n", file, paste(uses[[file]], collapse = " ")))

# Depth-first search for a cycle.
state <- setNames(rep(0L, length(uses)), names(uses))
path <- character(0)
cycle <- NULL
visit <- function(file) {
  state[[file]] <<- 1L
  path <<- c(path, file)
  for (next_file in uses[[file]]) {
    if (!is.null(cycle)) return()
    if (state[[next_file]] == 1L) {
      cycle <<- c(path[which(path == next_file):length(path)], next_file)
      return()
    }
    if (state[[next_file]] == 0L) visit(next_file)
  }
  path <<- path[-length(path)]
  state[[file]] <<- 2L
}
for (file in names(uses)) if (state[[file]] == 0L && is.null(cycle)) visit(file)
if (length(twice) > 0) {
  cat("defined in more than one file:", paste(twice, collapse = "; "), "\n")
  quit(status = 1)
}
if (!is.null(cycle)) {
  cat("cycle of use:", paste(cycle, collapse = " -> "), "\n")
  quit(status = 1)
}
cat("no cycle of use between the files of", dir, "\n")
