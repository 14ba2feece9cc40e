# The chunk runner of the sampled fits: the same results on every backend,
# each chunk's rows sent to a plan's workers once, sent again to a worker
# that lacks them, and a chunk's error raised as it is.

# Chunks of node pairs of a network of 50 nodes, one of them empty; the
# runs key them with pair_key(chunk, n).
chunk_fixture <- function() {
  set.seed(2)
  sizes <- c(40, 0, 7, 300, 1)
  lapply(sizes, function(m) cbind(sample.int(50, m, TRUE), sample.int(50, m, TRUE)))
}

# The bytes of rows a run sends with every chunk.
all_rows <- function(chunks) sum(vapply(chunks, function(x) length(serialize(x, NULL)), 0))

# Two runs of a runner, each checked against the keys made here, and the
# bytes of rows each sent; then the runner is closed.
run_twice <- function(chunks, cores = 1) {
  runner <- tessora:::chunk_runner(chunks, cores)
  on.exit(runner$close())
  vapply(c(50, 60), function(n) {
    got <- runner$run(tessora:::pair_key, n)
    expect_identical(c(got), lapply(chunks, tessora:::pair_key, n))
    attr(got, "sent")
  }, 0)
}

test_that("a chunk runner gives the same results on every backend, sending rows once", {
  chunks <- chunk_fixture()
  expect_identical(run_twice(chunks), c(0, 0))
  expect_identical(tessora:::chunk_runner(list())$run(tessora:::pair_key, 3), structure(list(), sent = 0))
  skip_on_os("windows")
  expect_identical(run_twice(chunks, cores = 2), c(0, 0))

  skip_on_cran()
  skip_without_future()
  # Workers that stay keep the rows; forked futures get them every time.
  expect_identical(with_plan(future::multisession, run_twice(chunks)), c(all_rows(chunks), 0))
  expect_identical(with_plan(future::multicore, run_twice(chunks)), rep(all_rows(chunks), 2))
})

test_that("workers that lack a chunk's rows get them again, and runners never share rows", {
  skip_on_cran()
  skip_without_future()
  chunks <- chunk_fixture()
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old))
  runner <- tessora:::chunk_runner(chunks)
  run <- function(runner, chunks, n = 50) {
    got <- runner$run(tessora:::pair_key, n)
    expect_identical(c(got), lapply(chunks, tessora:::pair_key, n))
    attr(got, "sent")
  }
  expect_identical(run(runner, chunks), all_rows(chunks))
  # Another runner's chunks, numbered as this one's, on the same workers.
  other <- rev(chunks)
  second <- tessora:::chunk_runner(other)
  expect_identical(run(second, other), all_rows(other))
  expect_identical(run(runner, chunks), 0)
  expect_identical(run(second, other), 0)
  # Closed, a runner's rows are gone from the workers, and the other's kept.
  runner$close()
  expect_identical(run(runner, chunks), all_rows(chunks))
  expect_identical(run(second, other), 0)
  second$close()
  # New workers have none of the rows; with three of them each part is
  # another worker's than before.
  future::plan(future::multisession, workers = 3)
  expect_identical(run(runner, chunks), all_rows(chunks))
  expect_identical(run(runner, chunks, 70), 0)
  runner$close()
})

test_that("the first chunk's error in the chunks' order is raised, on every backend", {
  # Pairs of names and a chunk without columns fail in pair_key(), in
  # other parts of the chunks.
  chunks <- c(chunk_fixture()[1], list(matrix("a", 1, 2)), chunk_fixture()[3], list(4:5))
  run <- function(cores = 1) {
    runner <- tessora:::chunk_runner(chunks, cores)
    on.exit(runner$close())
    runner$run(tessora:::pair_key, 50)
  }
  expect_error(run(), "non-numeric argument")
  skip_on_os("windows")
  expect_error(run(2), "non-numeric argument")
  skip_on_cran()
  skip_without_future()
  expect_error(with_plan(future::multisession, run()), "non-numeric argument")
})
