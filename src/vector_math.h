#ifndef TESSORA_VECTOR_MATH_H
#define TESSORA_VECTOR_MATH_H

#include <cmath>
#include <cstddef>

// The model's link, logit^-1. Written as 1 / (exp(-x) + 1) on purpose: it
// saturates to exactly 0 and 1, which the objective's guards then leave out.
inline double sigmoid(double x) { return 1.0 / (std::exp(-x) + 1.0); }

// exp and log over arrays, several values at a time where the CPU allows.
// Every kernel gives, bit for bit, what std::exp and std::log give for the
// same argument: the vector kernels repeat the C library's own steps, and
// they are built only where that library is known to take them.

namespace vector_math {

enum class Kernel { scalar, avx2, avx512 };

// An ordered sum that the kernels below carry along: total += first[0],
// first[1], ..., then second[0], ..., a few terms per step of their loops,
// so that these additions, each waiting on the one before, overlap the
// kernel's own work. What a kernel leaves is taken by take_all().
struct OrderedSum {
    const double* first = nullptr;
    std::ptrdiff_t first_count = 0;
    const double* second = nullptr;
    std::ptrdiff_t second_count = 0;
    double total = 0.0;

    // Adds the next term, if there is one.
    void take_one() {
        if (first_count > 0) {
            total += *first++;
            --first_count;
        } else if (second_count > 0) {
            total += *second++;
            --second_count;
        }
    }

    // Adds the next eight terms, or those left.
    void take_eight() {
        if (first_count >= 8) {
            double t = total;
            t += first[0];
            t += first[1];
            t += first[2];
            t += first[3];
            t += first[4];
            t += first[5];
            t += first[6];
            t += first[7];
            total = t;
            first += 8;
            first_count -= 8;
            return;
        }
        for (int k = 0; k < 8; ++k) take_one();
    }

    void take_all() {
        for (; first_count > 0; --first_count) total += *first++;
        for (; second_count > 0; --second_count) total += *second++;
    }
};

// The fastest kernel this CPU runs. The CPU is asked anew on every call;
// nothing is kept.
Kernel best_kernel();

#if defined(TESSORA_BENCH)
// For the benchmarks only: y[i] <- exp(x[i]) for i < m.
void exp(const double* x, double* y, std::ptrdiff_t m, Kernel kernel);
#endif

// x[i] <- sigmoid(x[i]) for i < m, carrying sum along.
void sigmoid(double* x, std::ptrdiff_t m, Kernel kernel, OrderedSum& sum);

// y[i] <- log(x[i]) for i < m, carrying sum along.
void log(const double* x, double* y, std::ptrdiff_t m, Kernel kernel, OrderedSum& sum);
#if defined(TESSORA_BENCH)
void log(const double* x, double* y, std::ptrdiff_t m, Kernel kernel);
#endif

// The elementwise work of one column of the sweep over a symmetric 0/1
// network, fused into one loop over i < m of the column's tail (i = 0 is
// the diagonal; its term, which is left in own[0], is the caller's to set):
//   theta_i = (alpha[i] + alpha_c) + (0 + z[0][i] zc[0] + ... + z[k-1][i] zc[k-1]),
//   p[i] = sigmoid(theta_i),
//   own[i] = wait[i] = log(a[i] == 1 ? p[i] : 1 - p[i]) where p[i] lies
//     within the guards (guard < p, guard < 1 - p), else 0,
// and, when d is given, d[i] = a[i] - p[i], g[i] += d[i] and the ordered sum
// g[0] + d[1] + ... + d[m - 1] (after g[0] took d[0]) into *row_sum.
//
// With `shifted`, the same loop for a symmetric network whose entries off
// the diagonal are all s or 1 + s for one s, as a penalty adds them, but
// with each pair's general term:
//   own[i] = wait[i] = ((1 - a[i]) log(1 - p[i])) + (a[i] log(p[i]))
// within the guards, else 0. The loop reads the entries themselves; s only
// says that it is worth taking both logs everywhere.
//
// Carries pending along. Returns false, having done nothing, where the
// kernel has no such loop; the caller then does the work itself.
struct Column {
    const double* const* z;
    const double* zc;
    int k;
    const double* alpha;
    double alpha_c;
    const double* a;
    std::ptrdiff_t m;
    double guard;
    double* p;
    double* own;
    double* wait;
    double* d;
    double* g;
    double* row_sum;
};
bool fused_column(const Column& column, bool shifted, Kernel kernel, OrderedSum& pending);

#if defined(TESSORA_BENCH)
// "avx512", "avx2" or "scalar".
const char* kernel_name(Kernel kernel);
#endif

}  // namespace vector_math

#endif
