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
// - floor_vector: the same exp and log per unordered pair, through the
//   package's vector kernels (src/vector_math.cpp, compiled in here); with
//   both_logs, the logs of p and of 1 - p, as a network not 0/1 needs.
// - ordered_sum_limit: n^2 dependent additions into one accumulator, what
//   the objective's fixed order costs by itself.
// - kernel_ulps: how far each kernel's exp and log are from std::exp and
//   std::log, over the arguments the sweep meets.
//
// bench.R puts the package's src/ on the include path.

// [[Rcpp::depends(RcppEigen)]]
#include <RcppEigen.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The package leaves out what only the benchmarks call.
#define TESSORA_BENCH
#include "vector_math.cpp"

// As in the package: no fused multiply-adds in the ordered sums.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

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

// The vector floor: per column, the negated logits and the arguments of the
// logs are gathered first, as the sweep does, then each kernel runs once;
// the results are summed in any order, only to keep them.
// [[Rcpp::export]]
double floor_vector(const Eigen::Map<Eigen::MatrixXd> A, const Eigen::Map<Eigen::MatrixXd> theta,
                    const Eigen::Map<Eigen::MatrixXd> P, bool both_logs = false) {
    const Eigen::Index n = theta.rows();
    const vector_math::Kernel kernel = vector_math::best_kernel();
    std::vector<double> arg(n), out(n);
    double sum_exp = 0.0;
    double sum_log = 0.0;
    for (Eigen::Index j = 0; j < n; ++j) {
        const double* a = A.col(j).data();
        const double* t = theta.col(j).data();
        const double* p = P.col(j).data();
        const Eigen::Index m = n - j;
        for (Eigen::Index i = j; i < n; ++i) arg[i - j] = -t[i];
        vector_math::exp(arg.data(), out.data(), m, kernel);
        sum_exp += Eigen::Map<Eigen::VectorXd>(out.data(), m).sum();
        if (both_logs) {
            vector_math::log(p + j, out.data(), m, kernel);
            sum_log += Eigen::Map<Eigen::VectorXd>(out.data(), m).sum();
            for (Eigen::Index i = j; i < n; ++i) arg[i - j] = 1.0 - p[i];
        } else {
            for (Eigen::Index i = j; i < n; ++i) arg[i - j] = a[i] == 1.0 ? p[i] : 1.0 - p[i];
        }
        vector_math::log(arg.data(), out.data(), m, kernel);
        sum_log += Eigen::Map<Eigen::VectorXd>(out.data(), m).sum();
    }
    return sum_exp + sum_log;
}

// [[Rcpp::export]]
double ordered_sum_limit(const Eigen::Map<Eigen::MatrixXd> X) {
    const double* x = X.data();
    double total = 0.0;
    for (Eigen::Index i = 0; i < X.size(); ++i) total += x[i];
    return total;
}

// [[Rcpp::export]]
std::string vector_kernel() { return vector_math::kernel_name(vector_math::best_kernel()); }

namespace {

double ulps_apart(double got, double want) {
    if (got == want || (std::isnan(got) && std::isnan(want))) return 0.0;
    const double ulp = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    return std::fabs(got - want) / ulp;
}

}  // namespace

// For each kernel this CPU runs and each range, the largest distance in
// ulps from the C library's result, and how many of count values differ
// at all. Values are drawn uniformly, or uniformly in their logarithm
// (log_uniform) for the logs of probabilities down to the guard.
// [[Rcpp::export]]
Rcpp::DataFrame kernel_ulps(int count, int seed) {
    struct Range {
        const char* function;
        const char* label;
        double low, high;
        bool log_uniform;
    };
    const Range ranges[] = {
        {"exp", "[-40, 40]: P not saturated", -40, 40, false},
        {"exp", "[-745, 710]: every finite P", -745, 710, false},
        {"log", "(1e-9, 1], log-uniform", std::log(1e-9), 0.0, true},
        {"log", "[15/16, 1): its window around 1", 0.9375, 1.0, false},
        {"log", "[0.5, 15/16)", 0.5, 0.9375, false},
    };
    std::vector<vector_math::Kernel> kernels{vector_math::Kernel::scalar};
    const vector_math::Kernel best = vector_math::best_kernel();
    if (best != vector_math::Kernel::scalar) kernels.push_back(vector_math::Kernel::avx2);
    if (best == vector_math::Kernel::avx512) kernels.push_back(best);

    std::vector<std::string> kernel_col, function_col, range_col;
    std::vector<double> max_ulps;
    std::vector<int> differing;
    std::mt19937_64 rng(seed);
    std::vector<double> x(count), y(count);
    for (const Range& r : ranges) {
        std::uniform_real_distribution<double> draw(r.low, r.high);
        for (double& v : x) v = r.log_uniform ? std::exp(draw(rng)) : draw(rng);
        const bool is_exp = std::string(r.function) == "exp";
        for (vector_math::Kernel kernel : kernels) {
            if (is_exp) vector_math::exp(x.data(), y.data(), count, kernel);
            else vector_math::log(x.data(), y.data(), count, kernel);
            double worst = 0.0;
            int differ = 0;
            for (int i = 0; i < count; ++i) {
                const double d = ulps_apart(y[i], is_exp ? std::exp(x[i]) : std::log(x[i]));
                worst = std::max(worst, d);
                differ += d != 0.0;
            }
            kernel_col.push_back(vector_math::kernel_name(kernel));
            function_col.push_back(r.function);
            range_col.push_back(r.label);
            max_ulps.push_back(worst);
            differing.push_back(differ);
        }
    }
    return Rcpp::DataFrame::create(Rcpp::Named("kernel") = kernel_col,
                                   Rcpp::Named("function") = function_col,
                                   Rcpp::Named("range") = range_col,
                                   Rcpp::Named("max_ulps") = max_ulps,
                                   Rcpp::Named("differing") = differing,
                                   Rcpp::Named("stringsAsFactors") = false);
}
