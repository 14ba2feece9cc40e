# The runners' tests on a future plan.

# Evaluates `code` with the future plan `strategy` of two workers and puts
# back the plan that was set.
with_plan <- function(strategy, code) {
  old <- future::plan(strategy, workers = 2)
  on.exit(future::plan(old))
  code
}

skip_without_future <- function() {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
}
