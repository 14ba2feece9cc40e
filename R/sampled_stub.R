# Stands in for the sampled fit until its engine is written.
sampled_lsm <- function(net, k, penalty, settings, Z = NULL, alpha = NULL, draws = 20,
                        seed = NULL, cores = NULL) {
  stop_fit("the sampled likelihood's fit is not yet written")
}
