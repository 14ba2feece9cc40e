#ifndef TESSORA_FIT_H
#define TESSORA_FIT_H

#include <RcppEigen.h>

// Runs niter projected gradient ascent steps from Z and alpha and returns
// list(Z =, alpha =, Phat =, obj =). Expects A to be n x n, Z to have n rows
// and alpha n entries; the caller checks.
Rcpp::List LSM_PGD_Cpp(const Eigen::Map<Eigen::MatrixXd>& A, Eigen::MatrixXd Z,
                       Eigen::VectorXd alpha, double step_size_z,
                       double step_size_alpha, int niter, bool trace);

#endif
