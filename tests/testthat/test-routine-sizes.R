test_that("arguments whose sizes disagree are refused, naming both sizes", {
  cases <- list(
    list(change = function(a) { a$A <- a$A[, -1]; a },
         message = "`A` must be a square matrix, but it has 6 rows and 5 columns"),
    list(change = function(a) { a$A <- numeric(0); a$Z <- a$Z[0, ]; a$alpha <- numeric(0); a },
         message = "`A` must be a square matrix, but it has 0 rows and 1 column"),
    list(change = function(a) { a$Z <- a$Z[-1, ]; a },
         message = "`Z` has 5 rows but `A` has 6 rows"),
    list(change = function(a) { a$Z <- rbind(a$Z, a$Z); a },
         message = "`Z` has 12 rows but `A` has 6 rows"),
    list(change = function(a) { a$alpha <- a$alpha[1]; a },
         message = "`alpha` has 1 entry but `A` has 6 rows"),
    list(change = function(a) { a$alpha <- numeric(0); a },
         message = "`alpha` has 0 entries but `A` has 6 rows"),
    list(change = function(a) { a$alpha <- c(a$alpha, 0); a },
         message = "`alpha` has 7 entries but `A` has 6 rows"),
    # The first disagreement found is reported: A, then Z, then alpha.
    list(change = function(a) { a$Z <- a$Z[-1, ]; a$alpha <- a$alpha[-1]; a },
         message = "`Z` has 5 rows but `A` has 6 rows")
  )
  for (case in cases) {
    err <- tryCatch(call_with(case$change(valid_args())), error = identity)
    expect_identical(conditionMessage(err), case$message)
    expect_s3_class(err, "Rcpp::exception")
  }
})
