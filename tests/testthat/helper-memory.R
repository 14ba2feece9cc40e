# The resident size of the process tells leaks apart only where /proc gives
# it and the allocator hands freed memory back for reuse; AddressSanitizer
# keeps freed memory resident in its quarantine instead.
skip_if_resident_size_unreliable <- function() {
  skip_if(is.na(resident_mib()), "no /proc/self/statm")
  maps <- readLines("/proc/self/maps")
  skip_if(any(grepl("libasan", maps, fixed = TRUE)), "resident size under AddressSanitizer")
}
