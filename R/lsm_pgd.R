# Runs `niter` projected gradient ascent steps in compiled code and returns
# list(Z, alpha, Phat, obj). The arguments reach the routine as they are: it
# converts them, checks their sizes and raises an R error for anything it
# cannot use.
lsm_pgd <- function(A, Z, alpha, step_size_z, step_size_alpha, niter,
                    trace = FALSE) {
  .Call(`_tessora_LSM_PGD_Cpp`, A, Z, alpha, step_size_z, step_size_alpha,
        niter, trace)
}
