# The resident size of the process tells leaks apart only where /proc gives
# it and the allocator hands freed memory back for reuse; AddressSanitizer
# keeps freed memory resident in its quarantine instead.
skip_if_resident_size_unreliable <- function() {
  skip_if(is.na(resident_mib()), "no /proc/self/statm")
  maps <- readLines("/proc/self/maps")
  skip_if(any(grepl("libasan", maps, fixed = TRUE)), "resident size under AddressSanitizer")
}

# How much the process's resident memory grows over `calls` calls, in MiB,
# measured after as many calls again: R's heap and the allocator take
# several hundred calls to settle, and a leak grows with every call.
growth_mib <- function(make_call, calls = 1000) {
  for (i in seq_len(calls)) make_call()
  gc()
  before <- resident_mib()
  for (i in seq_len(calls)) make_call()
  gc()
  resident_mib() - before
}

attempt <- function(args, warn = 0) {
  old <- options(warn = warn)
  on.exit(options(old))
  try(call_with(args), silent = TRUE)
}

gb <- 1e9

# Evaluates code with the available memory given through the option.
with_available <- function(bytes, code) {
  old <- options(tessora.memory_available = bytes)
  on.exit(options(old))
  code
}
