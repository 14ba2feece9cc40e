#include "model.h"

#include <cmath>

#include "no_fma.h"

namespace {
const double kGuard = 1e-9;
}

// Written as 1 / (exp(-x) + 1) on purpose: it saturates to exactly 0 and 1,
// which the objective's guards then leave out.
double sigmoid(double x) {
    return 1.0 / (std::exp(-x) + 1.0);
}

Eigen::MatrixXd compute_theta(const Eigen::VectorXd& alpha,
                              const Eigen::VectorXd& ones,
                              const Eigen::MatrixXd& Z) {
    Eigen::MatrixXd theta = alpha * ones.transpose();
    theta += ones * alpha.transpose();
    if (Z.cols() > 0) theta.noalias() += Z * Z.transpose();
    return theta;
}

Eigen::MatrixXd compute_probabilities(const Eigen::MatrixXd& theta) {
    return theta.unaryExpr([](double x) { return sigmoid(x); });
}

double compute_objective(const Eigen::Map<Eigen::MatrixXd>& A,
                         const Eigen::MatrixXd& P, int n) {
    if (n <= 0) return 0.0;
    // One accumulator, rows outer and columns inner: the order is part of
    // the result, so no compensated or reordered sum.
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double p = P(i, j);
            if (p > kGuard && (1.0 - p) > kGuard) {
                const double a = A(i, j);
                total += ((1 - a) * std::log(1 - p)) + (a * std::log(p));
            }
        }
        const double q = 1.0 - P(i, i);
        if (q > kGuard) total -= std::log(q);
    }
    return 0.5 * total;
}
