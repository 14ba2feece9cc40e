#ifndef TESSORA_VECTOR_MATH_H
#define TESSORA_VECTOR_MATH_H

#include <cstddef>

// exp and log over arrays, several values at a time where the CPU allows.
// Every kernel gives, bit for bit, what std::exp and std::log give for the
// same argument: the vector kernels repeat the C library's own steps, and
// they are built only where that library is known to take them.

namespace vector_math {

enum class Kernel { scalar, avx2, avx512 };

// The fastest kernel this CPU runs. The CPU is asked anew on every call;
// nothing is kept.
Kernel best_kernel();

// x[i] <- 1 / (exp(-x[i]) + 1) for i < m, as sigmoid() computes it.
void sigmoid(double* x, std::ptrdiff_t m, Kernel kernel);

// y[i] <- log(x[i]) for i < m.
void log(const double* x, double* y, std::ptrdiff_t m, Kernel kernel);

// "avx512", "avx2" or "scalar".
const char* kernel_name(Kernel kernel);

}  // namespace vector_math

#endif
