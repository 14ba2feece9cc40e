test_that("fits are refused exactly when they would leave less than a tenth of the memory", {
  # n, k, what, available memory and whether the fit goes ahead.
  cases <- data.frame(
    n = c(36000, 36000, 20000, 20000, 30000, 30000, 10000, 10000, 1000, 1000, 28000, 26000),
    k = c(3, 3, 3, 3, 3, 3, 3, 9999, 2, 2, 3, 3),
    what = c("lsm", "lsm_init", "lsm", "lsm_init", "lsm", "lsm_init", "lsm", "lsm", "lsm", "lsm",
             "lsm", "lsm"),
    available = c(24, 24, 24, 24, 24, 24, 3.5, 3.5, 0.2, 0.05, 22.3, 22.3) * gb,
    allowed = c(FALSE, FALSE, TRUE, TRUE, FALSE, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, TRUE),
    stringsAsFactors = FALSE
  )
  footprint <- list(lsm = lsm_bytes, lsm_init = init_bytes)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    refusal <- tryCatch(check_memory(footprint[[case$what]](case$n, case$k), "the task",
                                     "the advice", available = case$available),
                        tessora_memory_error = identity)
    expect_identical(!inherits(refusal, "tessora_memory_error"), case$allowed,
                     label = sprintf("n = %d, k = %d, %s", case$n, case$k, case$what))
  }
  # The line falls where what is left is a tenth of what is available.
  footprints <- list(lsm = lsm_bytes(5000, 3), lsm_init = init_bytes(5000, 3),
                     predict = predict_bytes(c(5000, 5000), 3),
                     simulate = simulate_bytes(c(5000, 5000), 3, 1),
                     lsm_select = select_bytes(5000, 3, 2, 1), lsm_boot = boot_bytes(5000, 3, 1, 1))
  for (what in names(footprints)) {
    needed <- footprints[[what]]
    expect_no_error(check_memory(needed, what, "", available = needed / 0.9 * (1 + 1e-9)))
    expect_error(check_memory(needed, what, "", available = needed / 0.9 * (1 - 1e-9)),
                 class = "tessora_memory_error", label = what)
  }
})

test_that("the estimate counts n x n matrices of doubles, and grows with k", {
  n <- 10000
  squares <- function(k, what) {
    switch(what, lsm = lsm_bytes(n, k), lsm_init = init_bytes(n, k)) / (8 * n^2)
  }
  # lsm(): the copy of A, the routine's two matrices and a margin.
  expect_gt(squares(3, "lsm"), 3)
  expect_lt(squares(3, "lsm"), 4)
  # lsm_init(): the copy of A and the logits, with a margin.
  expect_gt(squares(3, "lsm_init"), 2)
  expect_lt(squares(3, "lsm_init"), squares(3, "lsm"))
  # With k near n the positions and gradients are n x n matrices too.
  expect_gt(squares(n - 1, "lsm") - squares(3, "lsm"), 1)
  room <- lsm_bytes(n, 3) / 0.9 * (1 + 1e-9)
  expect_no_error(check_dense_memory("undirected", n, 3, available = room))
  expect_error(check_dense_memory("undirected", n, 4, available = room),
               class = "tessora_memory_error")
})

test_that("a refusal says n, the memory needed and the memory available", {
  needed <- lsm_bytes(36000, 3)
  # Beyond what is available, and within it but past the tenth kept free.
  cases <- list(
    list(available = 21.5 * gb, says = "but only 21.5 GB is available; fit it with the sampled likelihood"),
    list(available = needed + 2 * gb,
         says = sprintf("and %.1f GB is available, which would leave 2.0 GB, less than the tenth kept free for the rest of the session and the system; fit it with the sampled likelihood",
                        needed / gb + 2))
  )
  for (case in cases) {
    err <- tryCatch(check_dense_memory("undirected", 36000, 3, available = case$available),
                    error = identity)
    expect_identical(class(err), c("tessora_memory_error", "tessora_argument_error",
                                   "error", "condition"))
    expect_null(conditionCall(err))
    expect_match(conditionMessage(err), sprintf(
      "^fitting a network of n = 36,000 nodes needs about %.1f GB of memory", needed / gb))
    expect_match(conditionMessage(err), case$says, fixed = TRUE)
    # The whole fit, not its matrix: n = 36,000 makes matrices of 10.4 GB.
    expect_match(conditionMessage(err), "GB of memory in all, 10.4 GB for each n x n matrix it holds",
                 fixed = TRUE)
  }
  # The option stands for the available memory where no argument is given.
  err <- with_available(21.5 * gb, tryCatch(check_dense_memory("undirected", 36000, 3),
                                            error = identity))
  expect_match(conditionMessage(err), "21.5 GB is available", fixed = TRUE)
})

test_that("the check is skipped where the available memory is unknown", {
  with_available(NA, {
    expect_no_error(check_dense_memory("undirected", 1e6, 3))
    expect_invisible(check_dense_memory("undirected", 1e6, 3))
  })
  for (bad in list("24e9", -1, c(1, 2))) {
    expect_error(with_available(bad, check_dense_memory("undirected", 10, 2)),
                 "tessora.memory_available",
                 class = "tessora_argument_error")
  }
})

test_that("without the option the available memory comes from /proc/meminfo", {
  skip_if(!is.null(getOption("tessora.memory_available")), "the option is set")
  skip_if_not(file.exists("/proc/meminfo"), "no /proc/meminfo")
  line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
  skip_if(length(line) != 1, "no MemAvailable in /proc/meminfo")
  kib <- as.numeric(strsplit(line, " +")[[1]][2])
  # The figure moves as other processes run.
  expect_equal(memory_available(), kib * 1024, tolerance = 0.2)
  expect_error(check_dense_memory("undirected", 1e6, 3), class = "tessora_memory_error")
})

test_that("lsm() and lsm_init() refuse a network too large before converting it", {
  skip_if_not_installed("Matrix")
  # 36,000 nodes and a few hundred ties: the dense matrix alone would take
  # 10 GB, the fit about 36 GB.
  set.seed(61)
  i <- sample.int(36000, 300)
  j <- sample.int(36000, 300)
  S <- Matrix::sparseMatrix(i = pmin(i, j), j = pmax(i, j), x = 1, dims = c(36000, 36000),
                            symmetric = TRUE)
  cases <- list(list(call = quote(lsm(S, 3, progress = FALSE, likelihood = "dense")),
                     task = "fitting"),
                list(call = quote(lsm_init(S, 3)), task = "the start of"))
  for (case in cases) {
    err <- with_available(24 * gb, tryCatch(eval(case$call), error = identity))
    expect_s3_class(err, "tessora_memory_error")
    expect_s3_class(err, "tessora_argument_error")
    expect_match(conditionMessage(err),
                 paste0("^", case$task, " a network of n = 36,000 nodes needs about"))
  }
})

test_that("lsm_select() counts its own matrices and the fits that run at once", {
  n <- 3000
  square <- 8 * n^2
  one <- select_bytes(n, 3, folds = 5, cores = 1)
  # The network's matrix, the folds, the fold's copy of the matrix and its
  # hidden pairs beside what lsm() needs.
  expect_gt(one - lsm_bytes(n, 3), 3 * square)
  expect_lt(one - lsm_bytes(n, 3), 6 * square)
  expect_gt(select_bytes(n, 3, folds = 5, cores = 4) - one, 3 * lsm_bytes(n, 3))
  # Fewer folds hide more pairs in each fit; past 255 folds they take 4 bytes.
  expect_gt(select_bytes(n, 3, folds = 2, cores = 1), one)
  expect_gt(select_bytes(n, 3, folds = 256, cores = 1),
            select_bytes(n, 3, folds = 255, cores = 1) + 1.4 * n^2)
})

test_that("lsm_select() refuses before converting A, and counts its cores", {
  skip_if_not_installed("Matrix")
  # A million nodes: the dense matrix alone would take 8 TB.
  S <- Matrix::sparseMatrix(i = 1:3, j = 2:4, x = 1, dims = c(1e6, 1e6), symmetric = TRUE)
  err <- with_available(24 * gb, tryCatch(lsm_select(S, k = 1, folds = 2), error = identity))
  expect_s3_class(err, "tessora_memory_error")
  expect_match(conditionMessage(err),
               "^choosing k for a network of n = 1,000,000 nodes with 1 fit at once needs about")

  skip_on_os("windows")
  skip_if(isTRUE(parallel::detectCores() < 2), "fewer than two cores")
  # Room for one fit of karate at a time, not for two.
  budget <- 1.5 * lsm_bytes(34, 2)
  with_available(budget, {
    expect_no_error(lsm_quiet(karate, 2))
    expect_no_error(lsm_select(karate, k = 0:1, penalty = 1, folds = 2, seed = 1, niter = 20,
                               tol = 0))
    err <- tryCatch(lsm_select(karate, k = 0:1, folds = 2, seed = 1, cores = 2, niter = 20),
                    error = identity)
  })
  expect_s3_class(err, "tessora_memory_error")
  expect_match(conditionMessage(err), "with 2 fits at once .*; use fewer `cores`")
})

test_that("fitted(), predict() and simulate() refuse matrices that do not fit", {
  fit <- lsm_quiet(model_network(300, 2, seed = 1)$A, 2, niter = 20)
  # Room for one draw of 300 nodes (0.72 MB) beside 64 MB, not for a hundred.
  with_available(100e6, {
    expect_length(simulate(fit, nsim = 1, seed = 1), 1)
    expect_error(simulate(fit, nsim = 100, seed = 1),
                 "^drawing 100 networks of n = 300 nodes as n x n matrices needs about 0.1 GB",
                 class = "tessora_memory_error")
  })
  # A million nodes, told by n alone: nothing is drawn or multiplied first.
  big <- fit
  big$n <- 1e6
  for (call in list(quote(simulate(big, 1)), quote(fitted(big)), quote(predict(big)),
                    quote(predict(big, type = "response")))) {
    err <- with_available(24 * gb, tryCatch(eval(call), error = identity))
    expect_s3_class(err, "tessora_memory_error")
    expect_match(conditionMessage(err), "n = 1,000,000 nodes", fixed = TRUE,
                 label = deparse(call))
  }
})
