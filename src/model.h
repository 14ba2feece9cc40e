#ifndef TESSORA_MODEL_H
#define TESSORA_MODEL_H

#include <Eigen/Dense>

#include <cmath>
#include <vector>

#include "vector_math.h"

// The latent space model: logit(P(i,j)) = alpha_i + alpha_j + z_i . z_j.

// sigmoid(), the link, is in vector_math.h beside the kernels that apply it
// to a column at a time.

// The side of the square tiles and column panels the sweep works in.
const Eigen::Index kTile = 64;

// True when A(i,j) == A(j,i) for every pair; the sweep then reads A by
// columns only.
bool is_symmetric(const Eigen::Map<Eigen::MatrixXd>& A);

// True when every entry of A off the diagonal is 0 or 1; the sweep then
// takes one log per ordered pair without looking at the entry first.
bool is_binary(const Eigen::Map<Eigen::MatrixXd>& A);

// True when the entries of A off the diagonal are all s or 1.0 + s, s the
// smallest of them, as adding one s to a 0/1 network leaves them; a network
// whose entries off the diagonal are all one value is such too. A symmetric
// network that is such but not 0/1 takes both logs of every pair in one
// vector loop, where the CPU has it.
bool is_shifted_binary(const Eigen::Map<Eigen::MatrixXd>& A);

// Objective terms made in a panel's passes for the rows after the pass, one
// column per pass, so that each pass writes its terms contiguously.
using Waiting = Eigen::MatrixXd;

// Storage an evaluation writes into, kept from one evaluation to the next.
struct Workspace {
    Eigen::MatrixXd P;           // n x n; see evaluate()
    Eigen::MatrixXd grad_z;      // n x k, (A - P) Z
    Eigen::VectorXd grad_alpha;  // n, (A - P) 1, each entry summed over the columns in order
    Waiting waiting;             // n x kTile
    Eigen::VectorXd column;      // n, one column of P when P is not kept
    Eigen::MatrixXd own;         // n x 2, the objective's terms of the last two rows
    Eigen::VectorXd d;           // n, one column of A - P
    Eigen::VectorXd d_row;       // n, one row of A - P when A is not symmetric
    Eigen::VectorXd arg;         // n, arguments of one column's logs
    Eigen::VectorXd log_p;       // n, one column's logs: of p, or of what its entries select
    Eigen::VectorXd log_q;       // n, one column's logs of 1 - p when both are taken
    std::vector<const double*> z_tails;  // k, the tails of Z's columns from the current row
    std::vector<double> zc;      // k, the current row of Z
    vector_math::Kernel kernel = vector_math::Kernel::scalar;  // chosen anew by each evaluation
};

// Evaluates the model at (Z, alpha) in one sweep over the pairs i >= j and
// returns the objective: half the Bernoulli log-likelihood of A under P over
// all ordered pairs, summed row by row in column order, with pairs whose
// probability lies within 1e-9 of 0 or 1 left out and the diagonal taken
// back out row by row. With gradients set, fills w.grad_z and w.grad_alpha;
// otherwise fills the lower triangle of w.P. Either way the strict upper
// triangle of w.P is left holding scratch. symmetric must be is_symmetric(A),
// binary is_binary(A) and shifted is_shifted_binary(A) or false; shifted
// changes only how fast the result comes, never the result.
double evaluate(const Eigen::Map<Eigen::MatrixXd>& A, bool symmetric, bool binary,
                bool shifted, const Eigen::MatrixXd& Z,
                const Eigen::VectorXd& alpha, bool gradients, Workspace& w);

// Writes the n x n matrix whose lower triangle is that of P, and whose upper
// triangle mirrors it, to out (column-major).
void copy_symmetric(const Eigen::MatrixXd& P, double* out);

#endif
