#ifndef TESSORA_MODEL_H
#define TESSORA_MODEL_H

#include <Eigen/Dense>

// The latent space model: logit(P(i,j)) = alpha_i + alpha_j + z_i . z_j.

double sigmoid(double x);

Eigen::MatrixXd compute_theta(const Eigen::VectorXd& alpha,
                              const Eigen::VectorXd& ones,
                              const Eigen::MatrixXd& Z);

Eigen::MatrixXd compute_probabilities(const Eigen::MatrixXd& theta);

// Half the Bernoulli log-likelihood of A under P over all ordered pairs,
// with pairs whose probability lies within 1e-9 of 0 or 1 left out and the
// diagonal taken back out row by row.
double compute_objective(const Eigen::Map<Eigen::MatrixXd>& A,
                         const Eigen::MatrixXd& P, int n);

#endif
