# 1e5 entries make alpha's private copy 0.8 MB: a thousand of them kept
# would add 800 MiB.
big_alpha_then <- function(spoil) {
  args <- valid_args()
  args$alpha <- rnorm(1e5)
  spoil(args)
}

test_that("calls failing after a private copy leave the resident memory flat", {
  skip_if_resident_size_unreliable()
  failing <- list(
    Z_refused = list(args = big_alpha_then(function(a) { a$Z <- 1; a }), warn = 0),
    sizes_refused = list(args = big_alpha_then(identity), warn = 0),
    coercion_error = list(args = big_alpha_then(function(a) { a$Z <- a$Z + 1i; a }), warn = 2)
  )
  for (name in names(failing)) {
    case <- failing[[name]]
    expect_s3_class(attempt(case$args, case$warn), "try-error")
    expect_lt(growth_mib(function() attempt(case$args, case$warn)), 20, label = name)
  }
})

test_that("successful calls leave the resident memory flat", {
  skip_if_resident_size_unreliable()
  # Each call makes n x n matrices of 80 kB: one kept per call would add
  # 80 MiB over a thousand calls.
  case <- network_case(100, 2, seed = 5)
  make_call <- function() fit(case$A, case$Z, case$alpha, niter = 2L)
  expect_lt(growth_mib(make_call), 20)
})
