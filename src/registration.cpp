// Without NDEBUG (debug builds, such as pkgload's) Rcpp answers an argument
// of an uncoercible type by aborting the process; here it must always be an
// R error.
#ifndef NDEBUG
#define NDEBUG
#endif

#include <R_ext/Rdynload.h>

#include <climits>
#include <new>
#include <string>

#include "fit.h"
#include "r_unwind.h"

namespace {

bool coercible_to_double(SEXP x) {
    switch (TYPEOF(x)) {
    case LGLSXP:
    case INTSXP:
    case CPLXSXP:
    case RAWSXP:
        return true;
    default:
        return false;
    }
}

// Rcpp's copy into Eigen storage allocates the copy first and coerces the R
// value afterwards, so an R error in that coercion would jump over the
// copy's destructor. Coercing beforehand leaves the copy nothing to coerce.
// Values the copy refuses before allocating are passed on untouched so that
// it raises its own error for them.
SEXP coerced_for_copy(SEXP x, bool needs_dim) {
    if (!coercible_to_double(x)) return x;
    if (needs_dim && Rf_length(Rf_getAttrib(x, R_DimSymbol)) != 2) return x;
    if (!needs_dim && Rf_xlength(x) > INT_MAX) return x;
    return Rf_coerceVector(x, REALSXP);
}

std::string count(R_xlen_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The fit reads A as n x n, Z as n rows and alpha as n entries.
void check_sizes(SEXP A_, const Eigen::Map<Eigen::MatrixXd>& A, const Eigen::MatrixXd& Z,
                 const Eigen::VectorXd& alpha) {
    if (!Rf_isMatrix(A_) && Rf_xlength(A_) > INT_MAX)
        Rcpp::stop("`A` without a `dim` attribute has " + std::to_string(Rf_xlength(A_)) +
                   " elements; it must be a square matrix");
    if (A.rows() != A.cols())
        Rcpp::stop("`A` must be a square matrix, but it has " + count(A.rows(), "row", "rows") +
                   " and " + count(A.cols(), "column", "columns"));
    if (Z.rows() != A.rows())
        Rcpp::stop("`Z` has " + count(Z.rows(), "row", "rows") + " but `A` has " +
                   count(A.rows(), "row", "rows"));
    if (alpha.size() != A.rows())
        Rcpp::stop("`alpha` has " + count(alpha.size(), "entry", "entries") + " but `A` has " +
                   count(A.rows(), "row", "rows"));
}

}  // namespace

extern "C" SEXP _tessora_LSM_PGD_Cpp(SEXP A_, SEXP Z_, SEXP alpha_, SEXP step_size_z_,
                                     SEXP step_size_alpha_, SEXP niter_, SEXP trace_) {
    BEGIN_RCPP
    // Declared first so that it is released last, after the RNG scope has
    // been left, right before the list goes back to R.
    Rcpp::RObject result;
    Rcpp::RNGScope rng_scope;

    // Converted one statement at a time, in this order: the order decides
    // which error a caller sees when several arguments are wrong.
    Eigen::Map<Eigen::MatrixXd> A(nullptr, 0, 0);
    bool trace = false;
    int niter = 0;
    double step_size_alpha = 0.0;
    double step_size_z = 0.0;
    Eigen::VectorXd alpha;
    Eigen::MatrixXd Z;
    r_unwind_protect([&] {
        new (&A) Eigen::Map<Eigen::MatrixXd>(Rcpp::as<Eigen::Map<Eigen::MatrixXd>>(A_));
    });
    r_unwind_protect([&] { trace = Rcpp::as<bool>(trace_); });
    r_unwind_protect([&] { niter = Rcpp::as<int>(niter_); });
    r_unwind_protect([&] { step_size_alpha = Rcpp::as<double>(step_size_alpha_); });
    r_unwind_protect([&] { step_size_z = Rcpp::as<double>(step_size_z_); });
    r_unwind_protect([&] {
        Rcpp::Shield<SEXP> x(coerced_for_copy(alpha_, false));
        alpha = Rcpp::as<Eigen::VectorXd>(x);
    });
    r_unwind_protect([&] {
        Rcpp::Shield<SEXP> x(coerced_for_copy(Z_, true));
        Z = Rcpp::as<Eigen::MatrixXd>(x);
    });

    check_sizes(A_, A, Z, alpha);
    result = LSM_PGD_Cpp(A, std::move(Z), std::move(alpha), step_size_z, step_size_alpha,
                         niter, trace);
    return result;
    END_RCPP
}

namespace {

const R_CallMethodDef call_methods[] = {
    {"_tessora_LSM_PGD_Cpp", (DL_FUNC)&_tessora_LSM_PGD_Cpp, 7},
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" void R_init_tessora(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}
