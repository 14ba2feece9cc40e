test_that("the library registers one .Call routine of seven arguments", {
  routines <- getDLLRegisteredRoutines("tessora")
  expect_named(routines$.Call, "_tessora_LSM_PGD_Cpp")
  expect_identical(routines$.Call[[1]]$numParameters, 7L)
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("the routine is reached by its registered name and nothing else", {
  expect_false(unclass(getLoadedDLLs()[["tessora"]])[["dynamicLookup"]])
  args <- valid_args()
  by_name <- do.call(.Call, c(list("_tessora_LSM_PGD_Cpp"), unname(args),
                              PACKAGE = "tessora"))
  expect_identical(by_name, call_with(args))
  # Exported from the library but not registered: dynamic lookup is off.
  expect_error(.Call("R_init_tessora", PACKAGE = "tessora"),
               "\"R_init_tessora\" not available for .Call() for package \"tessora\"",
               fixed = TRUE)
  expect_error(do.call(.Call, c(list("_tessora_LSM_PGD_Cpp"), unname(args)[-7],
                                PACKAGE = "tessora")),
               "expecting 7")
})
