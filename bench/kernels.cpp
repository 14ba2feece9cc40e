// The reference points for bench.R, compiled at bench time with
// Rcpp::sourceCpp and R's own compiler flags, the same as the package:
//
// - baseline_fit: the fitting loop written straight from the model's
//   definition, as the package first had it: full n x n logits and
//   probabilities made every iteration, A - P formed for both gradients, and
//   the objective walked row by row over column-major storage.
// - floor_exp_log: the calls an exact evaluation cannot avoid, one exp and
//   one log per unordered pair, each log of the argument its entry selects.
// - floor_exp_log_ordered: the same calls for every ordered pair, what an
//   evaluation that does not use the symmetry of P cannot avoid.

// [[Rcpp::depends(RcppEigen)]]
#include <RcppEigen.h>

#include <cmath>
#include <vector>

// As in the package: no fused multiply-adds in the ordered sums.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

double sigmoid(double x) { return 1.0 / (std::exp(-x) + 1.0); }

Eigen::MatrixXd compute_theta(const Eigen::VectorXd& alpha, const Eigen::VectorXd& ones,
                              const Eigen::MatrixXd& Z) {
    Eigen::MatrixXd theta = alpha * ones.transpose();
    theta += ones * alpha.transpose();
    if (Z.cols() > 0) theta.noalias() += Z * Z.transpose();
    return theta;
}

Eigen::MatrixXd compute_probabilities(const Eigen::MatrixXd& theta) {
    return theta.unaryExpr([](double x) { return sigmoid(x); });
}

double compute_objective(const Eigen::Map<Eigen::MatrixXd>& A, const Eigen::MatrixXd& P,
                         int n) {
    if (n <= 0) return 0.0;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double p = P(i, j);
            if (p > 1e-9 && (1.0 - p) > 1e-9) {
                const double a = A(i, j);
                total += ((1 - a) * std::log(1 - p)) + (a * std::log(p));
            }
        }
        const double q = 1.0 - P(i, i);
        if (q > 1e-9) total -= std::log(q);
    }
    return 0.5 * total;
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List baseline_fit(const Eigen::Map<Eigen::MatrixXd> A, Eigen::MatrixXd Z,
                        Eigen::VectorXd alpha, double step_size_z, double step_size_alpha,
                        int niter) {
    const int n = static_cast<int>(A.rows());
    const Eigen::VectorXd ones = Eigen::VectorXd::Ones(n);
    std::vector<double> obj;
    for (int iter = 1; iter <= niter; ++iter) {
        const Eigen::MatrixXd P = compute_probabilities(compute_theta(alpha, ones, Z));
        obj.push_back(compute_objective(A, P, n));
        const Eigen::MatrixXd grad_z = (A - P) * Z;
        Z = grad_z * (step_size_z + step_size_z) + Z;
        Eigen::VectorXd grad_alpha = Eigen::VectorXd::Zero(n);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) grad_alpha(r) += A(r, c) - P(r, c);
        alpha = grad_alpha * (step_size_alpha + step_size_alpha) + alpha;
        const Eigen::RowVectorXd z_means = Z.colwise().sum() / static_cast<double>(Z.rows());
        Z.rowwise() -= z_means;
    }
    const Eigen::MatrixXd P = compute_probabilities(compute_theta(alpha, ones, Z));
    obj.push_back(compute_objective(A, P, n));
    return Rcpp::List::create(Rcpp::Named("Z") = Z, Rcpp::Named("alpha") = alpha,
                              Rcpp::Named("Phat") = P, Rcpp::Named("obj") = obj);
}

// One exp of each logit and one log, over the pairs i >= j or, with ordered,
// over all pairs, summed so that nothing is optimised away. The log is the
// one an exact evaluation needs for a 0/1 entry: of p where A is 1, of 1 - p
// where it is 0 (most pairs of a sparse network). The two cost differently:
// the log of an argument near 1, as 1 - p is for small p, takes a longer
// path in the C library.
namespace {
double exp_log_sweep(const Eigen::Map<Eigen::MatrixXd>& A, const Eigen::Map<Eigen::MatrixXd>& theta,
                     const Eigen::Map<Eigen::MatrixXd>& P, bool ordered) {
    const Eigen::Index n = theta.rows();
    double sum_exp = 0.0;
    double sum_log = 0.0;
    for (Eigen::Index j = 0; j < n; ++j) {
        const double* a = A.col(j).data();
        const double* t = theta.col(j).data();
        const double* p = P.col(j).data();
        for (Eigen::Index i = ordered ? 0 : j; i < n; ++i) {
            sum_exp += std::exp(-t[i]);
            sum_log += std::log(a[i] == 1.0 ? p[i] : 1.0 - p[i]);
        }
    }
    return sum_exp + sum_log;
}
}  // namespace

// [[Rcpp::export]]
double floor_exp_log(const Eigen::Map<Eigen::MatrixXd> A, const Eigen::Map<Eigen::MatrixXd> theta,
                     const Eigen::Map<Eigen::MatrixXd> P) {
    return exp_log_sweep(A, theta, P, false);
}

// [[Rcpp::export]]
double floor_exp_log_ordered(const Eigen::Map<Eigen::MatrixXd> A,
                             const Eigen::Map<Eigen::MatrixXd> theta,
                             const Eigen::Map<Eigen::MatrixXd> P) {
    return exp_log_sweep(A, theta, P, true);
}
