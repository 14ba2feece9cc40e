#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "no_fma.h"
#include "vector_math.h"

namespace {

const double kGuard = 1e-9;

inline bool inside_guards(double p) { return p > kGuard && (1.0 - p) > kGuard; }

// The objective's term for one ordered pair inside the guards, from
// log_p = log(p) and log_q = log(1 - p). For a of 0 or 1 the general form
// equals, bit for bit, the one log that a selects.
inline double pair_term(double a, double log_p, double log_q) {
    if (a == 0.0 || a == 1.0) return a == 1.0 ? log_p : log_q;
    return ((1 - a) * log_q) + (a * log_p);
}

inline double pair_term(double a, double p) {
    return pair_term(a, std::log(p), std::log(1 - p));
}

// The term of one ordered pair, 0.0 outside the guards. Outside them the
// logs may be -inf or NaN; they are dropped. When every entry is known to be
// 0 or 1 the selected log is kept or dropped without a branch to mispredict.
template <bool binary>
inline double guarded_term(double a, double p, double log_p, double log_q) {
    if (binary) {
        const double term = a == 1.0 ? log_p : log_q;
        return ((p > kGuard) & ((1.0 - p) > kGuard)) ? term : 0.0;
    }
    return inside_guards(p) ? pair_term(a, log_p, log_q) : 0.0;
}

// Copies row i of src onto rows row.. of column i of dst, for i >= first.
// The copies are read back a panel or more later, out of cache by then, so
// where SSE2 is there they are written around the cache: that spares
// reading each line of dst in just to overwrite it.
void transpose_onto(const Waiting& src, Eigen::Index width, Eigen::Index first,
                    Eigen::Index row, Eigen::MatrixXd& dst) {
    const Eigen::Index stride = src.rows();
    for (Eigen::Index i = first; i < src.rows(); ++i) {
        const double* from = &src(i, 0);
        double* to = &dst(row, i);
#if defined(__SSE2__)
        Eigen::Index j = 0;
        if (reinterpret_cast<std::uintptr_t>(to) % 16 != 0) {
            to[0] = from[0];
            j = 1;
        }
        for (; j + 1 < width; j += 2)
            _mm_stream_pd(to + j, _mm_set_pd(from[(j + 1) * stride], from[j * stride]));
        if (j < width) to[j] = from[j * stride];
#else
        for (Eigen::Index j = 0; j < width; ++j) to[j] = from[j * stride];
#endif
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Column c's share of grad_z = (A - P) Z: row i > c takes d_i z_c, row c
// takes the sum of e_i z_i over i >= c, where d is column c of A - P and e
// row c, both from index c on. One pass over each column of Z; the sum is
// split four ways where SSE2 is there.
void latent_gradient(const Eigen::MatrixXd& Z, const double* d, const double* e, Eigen::Index c,
                     Eigen::MatrixXd& G) {
    const Eigen::Index m = Z.rows() - c;
    for (Eigen::Index l = 0; l < Z.cols(); ++l) {
        const double* z = Z.col(l).data() + c;
        double* g = G.col(l).data() + c;
        const double zc = z[0];
        double sum = e[0] * z[0];
        Eigen::Index i = 1;
#if defined(__SSE2__)
        const __m128d zc2 = _mm_set1_pd(zc);
        __m128d s0 = _mm_setzero_pd();
        __m128d s1 = _mm_setzero_pd();
        for (; i + 3 < m; i += 4) {
            const __m128d z0 = _mm_loadu_pd(z + i);
            const __m128d z1 = _mm_loadu_pd(z + i + 2);
            const __m128d d0 = _mm_loadu_pd(d + i);
            const __m128d d1 = _mm_loadu_pd(d + i + 2);
            _mm_storeu_pd(g + i, _mm_add_pd(_mm_loadu_pd(g + i), _mm_mul_pd(d0, zc2)));
            _mm_storeu_pd(g + i + 2, _mm_add_pd(_mm_loadu_pd(g + i + 2), _mm_mul_pd(d1, zc2)));
            s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(e + i), z0));
            s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(e + i + 2), z1));
        }
        double part[2];
        _mm_storeu_pd(part, _mm_add_pd(s0, s1));
        sum += part[0] + part[1];
#endif
        for (; i < m; ++i) {
            g[i] += d[i] * zc;
            sum += e[i] * z[i];
        }
        g[0] += sum;
    }
}

// Row r of the objective, as the passes leave it: the terms for the columns
// before the panel of r wait in column r of P above that panel, the rest in
// own, then the diagonal correction. It is summed during the next pass, its
// adds carried along by that pass's exp and log kernels and its other loops.
struct Row {
    const double* above = nullptr;
    Eigen::Index panel = 0;
    const double* own = nullptr;
    Eigen::Index n = 0;
    double q = 0.0;  // 1 - P(r, r)
};

// The ordered sum of row's terms, to be added onto total.
vector_math::OrderedSum row_sum_onto(const Row& row, double total) {
    vector_math::OrderedSum sum;
    const Eigen::Index split = std::min(row.panel, row.n);
    sum.first = row.above;
    sum.first_count = split;
    sum.second = row.own + split;
    sum.second_count = row.n - split;
    sum.total = total;
    return sum;
}

// Adds the terms that sum has left, then row's diagonal correction.
double finish_row(const Row& row, vector_math::OrderedSum& sum) {
    sum.take_all();
    double total = sum.total;
    if (row.q > kGuard) total -= std::log(row.q);
    return total;
}

// Row c's terms for the panel's columns before c, which wait in its scratch,
// and its diagonal term, which may hold other values than 0 and 1 even in a
// 0/1 network (the fit treats self-pairs as unobserved), so it takes the
// general term.
void own_terms(const double* a, const double* p, Eigen::Index c, Eigen::Index panel,
               const Waiting& waiting, double* own) {
    for (Eigen::Index j = panel; j < c; ++j) own[j] = waiting(c, j - panel);
    own[c] = inside_guards(p[c]) ? pair_term(a[c], p[c]) : 0.0;
}

// The pass of column_pass() for a symmetric 0/1 network, or one shifted
// (and then binary is false), its elementwise work done by one vector loop
// where the CPU has it. Returns false, having done nothing, where it has not.
template <bool gradients>
bool fused_pass(const Eigen::Map<Eigen::MatrixXd>& A, bool binary, const Eigen::MatrixXd& Z,
                const Eigen::VectorXd& alpha, Eigen::Index c, Eigen::Index panel, double* p,
                Workspace& w, Row& pending, double& total) {
    const Eigen::Index n = A.rows();
    const double* a = A.col(c).data();
    double* own = w.own.col(c % 2).data();
    for (Eigen::Index l = 0; l < Z.cols(); ++l) {
        w.z_tails[l] = Z.col(l).data() + c;
        w.zc[l] = Z(c, l);
    }
    double row_sum = 0.0;
    const vector_math::Column column{w.z_tails.data(), w.zc.data(), static_cast<int>(Z.cols()),
                                     alpha.data() + c, alpha(c), a + c, n - c, kGuard, p + c,
                                     own + c, w.waiting.col(c - panel).data() + c,
                                     gradients ? w.d.data() + c : nullptr,
                                     gradients ? w.grad_alpha.data() + c : nullptr, &row_sum};
    const Row row = pending;
    vector_math::OrderedSum sum = row_sum_onto(row, total);
    if (!vector_math::fused_column(column, !binary, w.kernel, sum)) return false;
    own_terms(a, p, c, panel, w.waiting, own);
    total = finish_row(row, sum);
    pending = Row{w.P.col(c).data(), panel, own, n, 1.0 - p[c]};
    if (gradients) {
        w.grad_alpha(c) = row_sum;
        latent_gradient(Z, w.d.data() + c, w.d.data() + c, c, w.grad_z);
    }
    return true;
}

// One pass over column c: P(i, c) for i >= c into p, row c of the objective
// into w.own, the terms of rows i > c for column c into the panel's scratch,
// and the gradients' share of column c. Sums the pending row meanwhile.
// shifted is as for evaluate().
template <bool symmetric, bool binary, bool gradients>
double column_pass(const Eigen::Map<Eigen::MatrixXd>& A, bool shifted, const Eigen::MatrixXd& Z,
                   const Eigen::VectorXd& alpha, Eigen::Index c, Eigen::Index panel,
                   double* p, Workspace& w, Row& pending, double total) {
    if (symmetric && (binary || shifted) &&
        fused_pass<gradients>(A, binary, Z, alpha, c, panel, p, w, pending, total))
        return total;
    const Eigen::Index n = A.rows();
    const Eigen::Index m = n - c;
    const double* a = A.col(c).data();

    // theta(i, c) = (alpha_i + alpha_c) + z_i . z_c for i >= c, then its
    // probability, in place. Written coefficient-wise rather than as a
    // matrix-vector product, whose rounding depends on where p lies in
    // memory: the two kinds of evaluation must agree bit for bit.
    Eigen::Map<Eigen::ArrayXd> lower(p + c, m);
    lower.setZero();
    for (Eigen::Index l = 0; l < Z.cols(); ++l) lower += Z.col(l).tail(m).array() * Z(c, l);
    lower = (alpha.tail(m).array() + alpha(c)) + lower;
    // The pending row's terms, added a few at a time by the loops below.
    const Row row = pending;
    vector_math::OrderedSum sum = row_sum_onto(row, total);
    vector_math::sigmoid(p + c, m, w.kernel, sum);

    // The logs of rows i > c: for a symmetric 0/1 network only the one each
    // entry selects, else those of p and of 1 - p.
    double* log_p = w.log_p.data();
    double* log_q = symmetric && binary ? log_p : w.log_q.data();
    double* arg = w.arg.data();
    if (symmetric && binary) {
        for (Eigen::Index i = c + 1; i < n; ++i) arg[i] = a[i] == 1.0 ? p[i] : 1 - p[i];
        vector_math::log(arg + c + 1, log_p + c + 1, m - 1, w.kernel, sum);
    } else {
        for (Eigen::Index i = c + 1; i < n; ++i) arg[i] = 1 - p[i];
        vector_math::log(p + c + 1, log_p + c + 1, m - 1, w.kernel, sum);
        vector_math::log(arg + c + 1, log_q + c + 1, m - 1, w.kernel, sum);
    }

    double* own = w.own.col(c % 2).data();
    own_terms(a, p, c, panel, w.waiting, own);

    double* wait = w.waiting.col(c - panel).data();
    double* d = w.d.data();
    double* d_row = symmetric ? d : w.d_row.data();
    double* g = w.grad_alpha.data();
    double row_sum = 0.0;
    if (gradients) {
        d[c] = a[c] - p[c];
        d_row[c] = d[c];
        row_sum = g[c] + d[c];
    }
    for (Eigen::Index i = c + 1; i < n; ++i) {
        const double pi = p[i];
        // A skipped pair waits as 0.0, which leaves the sum as it was.
        const double term_ic = guarded_term<binary>(a[i], pi, log_p[i], log_q[i]);
        const double term_ci =
            symmetric ? term_ic : guarded_term<binary>(A(c, i), pi, log_p[i], log_q[i]);
        own[i] = term_ci;
        wait[i] = term_ic;
        sum.take_one();
        if (gradients) {
            // Row i takes column c now; row c takes its columns c, c + 1,
            // ... in order, after the earlier passes gave it those before c.
            d[i] = a[i] - pi;
            if (!symmetric) d_row[i] = A(c, i) - pi;
            row_sum += d_row[i];
            g[i] += d[i];
        }
    }
    total = finish_row(row, sum);
    pending = Row{w.P.col(c).data(), panel, own, n, 1.0 - p[c]};

    if (gradients) {
        g[c] = row_sum;
        latent_gradient(Z, d + c, d_row + c, c, w.grad_z);
    }
    return total;
}

template <bool symmetric, bool binary, bool gradients>
double sweep(const Eigen::Map<Eigen::MatrixXd>& A, bool shifted, const Eigen::MatrixXd& Z,
             const Eigen::VectorXd& alpha, bool keep_P, Workspace& w) {
    const Eigen::Index n = A.rows();
    // One accumulator, rows in order and each row in column order: the order
    // is part of the result. The terms of row r for the columns before r are
    // made in earlier passes and wait (in the upper triangle of P or in the
    // panel's scratch); those for the columns after r are made in pass r.
    double total = 0.0;
    Row pending;
    for (Eigen::Index panel = 0; panel < n; panel += kTile) {
        const Eigen::Index end = std::min(panel + kTile, n);
        for (Eigen::Index c = panel; c < end; ++c) {
            double* p = keep_P ? w.P.col(c).data() : w.column.data();
            total = column_pass<symmetric, binary, gradients>(A, shifted, Z, alpha, c, panel, p,
                                                              w, pending, total);
        }
        transpose_onto(w.waiting, end - panel, end, panel, w.P);
    }
    vector_math::OrderedSum last = row_sum_onto(pending, total);
    total = finish_row(pending, last);
    return 0.5 * total;
}

template <bool symmetric, bool binary>
double sweep_as(const Eigen::Map<Eigen::MatrixXd>& A, bool shifted, const Eigen::MatrixXd& Z,
                const Eigen::VectorXd& alpha, bool gradients, Workspace& w) {
    if (gradients) return sweep<symmetric, binary, true>(A, shifted, Z, alpha, false, w);
    return sweep<symmetric, binary, false>(A, shifted, Z, alpha, true, w);
}

// Calls f(i, j) for every pair i > j, a square tile at a time so that both
// (i, j) and (j, i) stay in cache, until f returns false. Returns whether
// it never did.
template <class F>
bool all_pairs_below(Eigen::Index n, F f) {
    for (Eigen::Index jb = 0; jb < n; jb += kTile)
        for (Eigen::Index ib = jb; ib < n; ib += kTile)
            for (Eigen::Index j = jb; j < std::min(jb + kTile, n); ++j)
                for (Eigen::Index i = std::max(ib, j + 1); i < std::min(ib + kTile, n); ++i)
                    if (!f(i, j)) return false;
    return true;
}

}  // namespace

bool is_symmetric(const Eigen::Map<Eigen::MatrixXd>& A) {
    return all_pairs_below(A.rows(), [&](Eigen::Index i, Eigen::Index j) {
        return A(i, j) == A(j, i);
    });
}

bool is_binary(const Eigen::Map<Eigen::MatrixXd>& A) {
    bool binary = true;
    for (Eigen::Index j = 0; j < A.cols(); ++j) {
        const double* a = A.col(j).data();
        for (Eigen::Index i = 0; i < A.rows(); ++i)
            binary &= (a[i] == 0.0) | (a[i] == 1.0) | (i == j);
    }
    return binary;
}

bool is_shifted_binary(const Eigen::Map<Eigen::MatrixXd>& A) {
    const Eigen::Index n = A.rows();
    if (n < 2) return false;
    // The smallest entry off the diagonal is s, if anything is.
    double s = A(1, 0);
    for (Eigen::Index j = 0; j < n; ++j) {
        const double* a = A.col(j).data();
        for (Eigen::Index i = 0; i < n; ++i)
            if (i != j) s = std::min(s, a[i]);
    }
    const double s1 = 1.0 + s;
    bool shifted = true;
    for (Eigen::Index j = 0; j < n; ++j) {
        const double* a = A.col(j).data();
        for (Eigen::Index i = 0; i < n; ++i) shifted &= (a[i] == s) | (a[i] == s1) | (i == j);
    }
    return shifted;
}

void copy_symmetric(const Eigen::MatrixXd& P, double* out) {
    const Eigen::Index n = P.rows();
    for (Eigen::Index j = 0; j < n; ++j) out[j + j * n] = P(j, j);
    all_pairs_below(n, [&](Eigen::Index i, Eigen::Index j) {
        const double p = P(i, j);
        out[i + j * n] = p;
        out[j + i * n] = p;
        return true;
    });
}

double evaluate(const Eigen::Map<Eigen::MatrixXd>& A, bool symmetric, bool binary,
                bool shifted, const Eigen::MatrixXd& Z,
                const Eigen::VectorXd& alpha, bool gradients, Workspace& w) {
    const Eigen::Index n = A.rows();
    w.P.resize(n, n);
    w.waiting.resize(n, std::min(kTile, n));
    w.column.resize(n);
    w.own.resize(n, 2);
    w.d.resize(n);
    w.d_row.resize(symmetric ? 0 : n);
    w.arg.resize(n);
    w.log_p.resize(n);
    w.log_q.resize(symmetric && binary ? 0 : n);
    w.z_tails.resize(Z.cols());
    w.zc.resize(Z.cols());
    w.kernel = vector_math::best_kernel();
    if (gradients) {
        w.grad_z.setZero(n, Z.cols());
        w.grad_alpha.setZero(n);
    }
    if (symmetric)
        return binary ? sweep_as<true, true>(A, false, Z, alpha, gradients, w)
                      : sweep_as<true, false>(A, shifted, Z, alpha, gradients, w);
    return binary ? sweep_as<false, true>(A, false, Z, alpha, gradients, w)
                  : sweep_as<false, false>(A, false, Z, alpha, gradients, w);
}
