# The objective computed directly from every pair's logit, to check the fit's
# own against: A holds the observed entries, `unobserved` the pairs i < j to
# leave out; `self` and `penalty` add the terms of those settings.
direct_objective <- function(A, Z, alpha, unobserved = NULL, self = "unobserved",
                             penalty = 0, alpha_penalty = 0) {
  n <- nrow(A)
  theta <- outer(alpha, alpha, "+")
  if (ncol(Z) > 0) theta <- theta + tcrossprod(Z)
  a <- (A + t(A)) / 2
  keep <- upper.tri(theta)
  if (!is.null(unobserved) && nrow(unobserved) > 0) keep[unobserved] <- FALSE
  log1pexp <- function(x) pmax(x, 0) + log1p(exp(-abs(x)))
  total <- sum(a[keep] * theta[keep] - log1pexp(theta[keep]))
  if (self == "non_tie") total <- total - 0.5 * sum(log1pexp(diag(theta)))
  total - penalty / 2 * sum(Z^2) - alpha_penalty / 2 * sum((alpha - mean(alpha))^2)
}

# The mean of the off-diagonal entries.
edge_density <- function(A) {
  n <- nrow(A)
  if (n > 1) (sum(A) - sum(diag(A))) / (n * (n - 1)) else 0
}

# The central-difference gradient of f(Z, alpha) in alpha and in Z.
numeric_gradient <- function(f, Z, alpha, h = 1e-6) {
  nudged <- function(x, i) replace(numeric(length(x)), i, h)
  list(
    alpha = vapply(seq_along(alpha), function(i) {
      e <- nudged(alpha, i)
      (f(Z, alpha + e) - f(Z, alpha - e)) / (2 * h)
    }, numeric(1)),
    Z = matrix(vapply(seq_along(Z), function(i) {
      e <- nudged(Z, i)
      (f(Z + e, alpha) - f(Z - e, alpha)) / (2 * h)
    }, numeric(1)), nrow(Z), ncol(Z))
  )
}
