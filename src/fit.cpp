#include "fit.h"

#include <vector>

#include "model.h"
#include "no_fma.h"
#include "r_unwind.h"

namespace {

// The R matrix of the probabilities: P's lower triangle and its mirror,
// written straight into R's storage. P holds scratch above the diagonal.
SEXP symmetric_matrix(const Eigen::MatrixXd& P) {
    SEXP x = Rf_allocMatrix(REALSXP, static_cast<int>(P.rows()), static_cast<int>(P.cols()));
    copy_symmetric(P, REAL(x));
    return x;
}

// Every element is a fresh copy, each stored in the list before the next R
// allocation. Built under R's protection stack only, so that an R error in
// an allocation (Phat is n x n) leaves nothing behind once the fit's own
// matrices are released.
SEXP result_list(const Eigen::MatrixXd& Z, const Eigen::VectorXd& alpha,
                 const Eigen::MatrixXd& P, const std::vector<double>& obj) {
    SEXP list = R_NilValue;
    r_unwind_protect([&] {
        Rcpp::Shield<SEXP> out(Rf_allocVector(VECSXP, 4));
        Rcpp::Shield<SEXP> names(Rf_allocVector(STRSXP, 4));
        SET_VECTOR_ELT(out, 0, Rcpp::wrap(Z));
        SET_STRING_ELT(names, 0, Rf_mkChar("Z"));
        SET_VECTOR_ELT(out, 1, Rcpp::wrap(alpha));
        SET_STRING_ELT(names, 1, Rf_mkChar("alpha"));
        SET_VECTOR_ELT(out, 2, symmetric_matrix(P));
        SET_STRING_ELT(names, 2, Rf_mkChar("Phat"));
        SET_VECTOR_ELT(out, 3, Rcpp::wrap(obj.begin(), obj.end()));
        SET_STRING_ELT(names, 3, Rf_mkChar("obj"));
        Rf_setAttrib(out, R_NamesSymbol, names);
        list = out;
    });
    return list;
}

}  // namespace

Rcpp::List LSM_PGD_Cpp(const Eigen::Map<Eigen::MatrixXd>& A, Eigen::MatrixXd Z,
                       Eigen::VectorXd alpha, double step_size_z,
                       double step_size_alpha, int niter, bool trace) {
    const bool symmetric = is_symmetric(A);
    const bool binary = is_binary(A);
    const bool shifted = symmetric && !binary && is_shifted_binary(A);
    Workspace w;
    std::vector<double> obj;

    for (int iter = 1; iter <= niter; ++iter) {
        const double value = evaluate(A, symmetric, binary, shifted, Z, alpha, true, w);
        if (trace) Rcpp::Rcout << "Iteration " << iter << " objective: " << value << "\n";
        obj.push_back(value);

        Z = w.grad_z * (step_size_z + step_size_z) + Z;
        alpha = w.grad_alpha * (step_size_alpha + step_size_alpha) + alpha;

        // Project back onto matrices whose columns have mean zero.
        const Eigen::RowVectorXd z_means = Z.colwise().sum() / static_cast<double>(Z.rows());
        Z.rowwise() -= z_means;
    }

    obj.push_back(evaluate(A, symmetric, binary, shifted, Z, alpha, false, w));
    return Rcpp::List(result_list(Z, alpha, w.P, obj));
}
