/*
 * Computes exp, log and the logistic function over arrays of doubles, in blocks of eight lanes
 * (AVX-512), four lanes (AVX2) or one element at a time, and evaluates a whole network column in
 * one fused pass. best_kernel() picks the widest version the CPU can run, and the public functions
 * at the end branch on the Kernel they are given. A vector kernel first computes a full block as
 * if its arguments were ordinary, then asks a *_special function which lanes fall outside its
 * range and overwrites those from the scalar call. An OrderedSum travels through the loops and is
 * advanced as results are stored, so that a running sum progresses in step with them.
 */
#include "vector_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "no_fma.h"

// The kernels repeat, operation for operation and with the same fused
// multiply-adds, the exp and log that the GNU C library (2.28 and later)
// selects on x86-64 CPUs with AVX2 and FMA, so they are built only there.
// TESSORA_SCALAR_ONLY leaves them out, for testing the portable path alone;
// TESSORA_NO_AVX512 keeps to AVX2, for testing that path on any CPU with it;
// TESSORA_NO_SHIFTED_COLUMN leaves out the fused loop for shifted 0/1
// networks, whose results must equal those of the general path it replaces.
#if !defined(TESSORA_SCALAR_ONLY) && defined(__x86_64__) && defined(__GNUC__) && \
    defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
#define TESSORA_VECTOR_KERNELS 1
#include <immintrin.h>

#include "vector_tables.h"
#endif

namespace vector_math {

namespace {

#if defined(TESSORA_BENCH)
void exp_scalar(const double* x, double* y, std::ptrdiff_t m) {
    for (std::ptrdiff_t i = 0; i < m; ++i) y[i] = std::exp(x[i]);
}
#endif

// Works in place. It also finishes the last up to three elements for the AVX2 loop, which passes
// its local sum on so that the count of steps carries over.
void sigmoid_scalar(double* x, std::ptrdiff_t m, OrderedSum& sum) {
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        // The leading :: is needed: inside this namespace a plain sigmoid would find the array
        // version rather than the function of one value.
        x[i] = ::sigmoid(x[i]);
        sum.take_one();
    }
}

void log_scalar(const double* x, double* y, std::ptrdiff_t m, OrderedSum& sum) {
    for (std::ptrdiff_t i = 0; i < m; ++i) {
        y[i] = std::log(x[i]);
        sum.take_one();
    }
}

#if defined(TESSORA_VECTOR_KERNELS)

using namespace vector_tables;

// Reinterprets a bit pattern as a double, so that constants stored as bits reach the kernels
// exactly, with no decimal rounding. memcpy does this without breaking the aliasing rules.
double as_double(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Two views of one table, whose entries come in pairs: a correction (tail) at the even index, read
// as a double, and the bits of a scale factor at the odd one, read as an integer because an
// integer is added to them before use.
const double* const exp_tab = reinterpret_cast<const double*>(exp_table);
const long long* const exp_tab_bits = reinterpret_cast<const long long*>(exp_table);
// Also in pairs: the factor invc close to 1/c at the even index and log(c) at the odd one.
const double* const log_tab = reinterpret_cast<const double*>(log_table);

// Bounds of the arguments each kernel handles itself; the others (tiny,
// huge, zero, negative, subnormal, infinite, NaN) go to the scalar calls.
const long long kExpTopLow = 0x3c9;   // |x| >= 2^-54
// Compared with the 11 exponent bits of x, both bounds included. 0x407 - 0x3ff = 8, so this last
// accepted value covers 256 <= |x| < 512.
const long long kExpTopHigh = 0x407;  // |x| < 512
const long long kLogTopLow = 0x0010;  // normal
// Compared with the upper 16 bits of x, both bounds included. Infinity starts at 0x7ff0 and
// negative numbers at 0x8000, so both lie above this bound.
const long long kLogTopHigh = 0x7fef; // positive and finite
// log takes its own polynomial for arguments in [1 - 2^-4, 1 + 0x1.09p-4).
const long long kNearLow = 0x3fee000000000000;
const long long kNearHigh = 0x3ff1090000000000;
// Arguments are split as 2^k z with z in [kLogOff, 2 kLogOff).
const long long kLogOff = 0x3fe6000000000000;
// The sign and exponent bits. Applied to the bits of x less kLogOff, it leaves k * 2^52, which
// subtracted from the bits of x divides x by 2^k.
const long long kExponentMask = static_cast<long long>(0xfff0000000000000u);

// ---- AVX-512 ----
// The masked forms of shifts, conversions and gathers, with every lane set,
// give the same values as the plain ones without their undefined inputs,
// which some compilers warn about.

__attribute__((target("avx512f,avx2,fma"))) inline __m512d set(std::uint64_t bits) {
    return _mm512_set1_pd(as_double(bits));
}

// exp(v) for the lanes that need no special care.
__attribute__((target("avx512f,avx2,fma"))) inline __m512d exp8(__m512d v) {
    const __m512d shift = set(exp_shift);
    // Adding the large shift rounds v * 128/ln2 to an integer k and leaves k in the low bits of
    // kds; subtracting shift again gives k as a double. For v = 1 the product is 184.66, so k =
    // 185.
    const __m512d kds = _mm512_fmadd_pd(v, set(exp_invln2n), shift);
    const __m512i ki = _mm512_castpd_si512(kds);
    const __m512d kd = _mm512_sub_pd(kds, shift);
    // r = v - k ln2/128, with ln2/128 split into a high and a low part so that the reduction loses
    // little. For v = 1 and k = 185, r is about -0.0018; in general |r| stays near or below
    // ln2/256.
    __m512d r = _mm512_fmadd_pd(kd, set(exp_negln2hin), v);
    r = _mm512_fmadd_pd(kd, set(exp_negln2lon), r);
    // The low 7 bits of k choose the table pair, doubled because a pair takes two entries: k = 185
    // gives 57, hence entries 114 and 115.
    const __m512i idx =
        _mm512_maskz_slli_epi64(0xff, _mm512_and_si512(ki, _mm512_set1_epi64(127)), 1);
    const __m512d tail = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, idx, exp_tab, 8);
    __m512i sbits = _mm512_mask_i64gather_epi64(
        _mm512_setzero_si512(), 0xff, _mm512_add_epi64(idx, _mm512_set1_epi64(1)), exp_tab_bits, 8);
    // Shifting k by 45 = 52 - 7 puts its whole multiples of 128 into the exponent field: k = 185 =
    // 128 + 57 raises the exponent by 1. The remaining 57 lands in the upper mantissa bits, which
    // the table entry already allows for.
    sbits = _mm512_add_epi64(sbits, _mm512_maskz_slli_epi64(0xff, ki, 45));
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d p23 = _mm512_fmadd_pd(r, set(exp_poly[1]), set(exp_poly[0]));
    const __m512d p45 = _mm512_fmadd_pd(r, set(exp_poly[3]), set(exp_poly[2]));
    // The order of these operations, and which of them are fused, decides the last bit of the
    // result. Regrouping the polynomial would break the agreement with the scalar exp.
    __m512d tmp = _mm512_fmadd_pd(p23, r2, _mm512_add_pd(r, tail));
    tmp = _mm512_fmadd_pd(_mm512_mul_pd(r2, r2), p45, tmp);
    const __m512d scale = _mm512_castsi512_pd(sbits);
    // scale + scale * tmp with a single rounding. In lanes that exp_special8 reports, the value is
    // meaningless and must be replaced.
    return _mm512_fmadd_pd(scale, tmp, scale);
}

// The lanes of v whose exp the kernel leaves to the scalar call.
__attribute__((target("avx512f,avx2,fma"))) inline __mmask8 exp_special8(__m512d v) {
    // Masking with 0x7ff drops the sign, so v and -v are judged alike.
    const __m512i top = _mm512_and_si512(_mm512_maskz_srli_epi64(0xff, _mm512_castpd_si512(v), 52),
                                         _mm512_set1_epi64(0x7ff));
    // One unsigned comparison tests both bounds: an exponent below kExpTopLow wraps round to a
    // huge number. Zero, for example, has exponent 0 and so counts as special, as do infinities
    // and NaN with 0x7ff.
    return _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(top, _mm512_set1_epi64(kExpTopLow)),
                                   _mm512_set1_epi64(kExpTopHigh - kExpTopLow));
}

#if defined(TESSORA_BENCH)
__attribute__((target("avx512f,avx2,fma"))) void exp_avx512(const double* x, double* y,
                                                            std::ptrdiff_t m) {
    for (std::ptrdiff_t i = 0; i < m; i += 8) {
        // For m = 11 the second block has 3 elements left and live = 0b111. Masked loads and
        // stores do not touch memory in the other lanes, so nothing past the end of x or y is read
        // or written.
        const __mmask8 live = m - i >= 8 ? 0xff : static_cast<__mmask8>((1u << (m - i)) - 1);
        const __m512d v = _mm512_maskz_loadu_pd(live, x + i);
        _mm512_mask_storeu_pd(y + i, live, exp8(v));
        unsigned special = exp_special8(v) & live;
        while (special) {
            // Takes the lowest set bit, then clears it: special = 0b10010 visits lane 1, then lane
            // 4.
            const int l = __builtin_ctz(special);
            special &= special - 1;
            y[i + l] = std::exp(x[i + l]);
        }
    }
}
#endif

// Replaces t by 1 / (1 + exp(-t)). The sum is advanced in a local copy, and the caller sees its
// progress only through the assignment at the end.
__attribute__((target("avx512f,avx2,fma"))) void sigmoid_avx512(double* x, std::ptrdiff_t m,
                                                                OrderedSum& carried) {
    OrderedSum sum = carried;
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000u));
    for (std::ptrdiff_t i = 0; i < m; i += 8) {
        const __mmask8 live = m - i >= 8 ? 0xff : static_cast<__mmask8>((1u << (m - i)) - 1);
        const __m512d t = _mm512_maskz_loadu_pd(live, x + i);
        // Negates by flipping the sign bit. The integer xor is used because the floating-point one
        // on 512-bit vectors needs AVX-512DQ, which the target does not ask for.
        const __m512d v = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(t), sign));
        const __m512d p = _mm512_div_pd(one, _mm512_add_pd(exp8(v), one));
        _mm512_mask_storeu_pd(x + i, live, p);
        // Called for a last, partly filled block as well: m = 11 advances the sum by 16 steps
        // where the scalar loop takes 11. The sum must therefore cope with more steps than there
        // are elements.
        sum.take_eight();
        unsigned special = exp_special8(v) & live;
        while (special) {
            const int l = __builtin_ctz(special);
            special &= special - 1;
            double ti[8];
            // The store above has already overwritten x[i + l], so the argument has to come from
            // t.
            _mm512_storeu_pd(ti, t);
            x[i + l] = ::sigmoid(ti[l]);
        }
    }
    carried = sum;
}

// log(xv) near 1, for the lanes in [1 - 2^-4, 1 + 0x1.09p-4).
__attribute__((target("avx512f,avx2,fma"))) inline __m512d log8_near(__m512d xv) {
    const __m512d b0 = set(log_poly1[0]);
    // Exact for xv this close to 1, so the reduction adds no error of its own.
    const __m512d s = _mm512_sub_pd(xv, _mm512_set1_pd(1.0));
    const __m512d s2 = _mm512_mul_pd(s, s);
    const __m512d s3 = _mm512_mul_pd(s, s2);
    // q1, q4 and q7 gather neighbouring coefficients, log_poly1[j] belonging to s^(j+2).
    // Multiplied by s3 at the end, poly supplies the terms from s^3 to s^12, while the s^2 term
    // with b0 is handled apart, in higher precision.
    const __m512d q1 = _mm512_fmadd_pd(s2, set(log_poly1[3]),
                                       _mm512_fmadd_pd(s, set(log_poly1[2]), set(log_poly1[1])));
    const __m512d q4 = _mm512_fmadd_pd(s2, set(log_poly1[6]),
                                       _mm512_fmadd_pd(s, set(log_poly1[5]), set(log_poly1[4])));
    __m512d q7 = _mm512_fmadd_pd(s2, set(log_poly1[9]),
                                 _mm512_fmadd_pd(s, set(log_poly1[8]), set(log_poly1[7])));
    q7 = _mm512_fmadd_pd(s3, set(log_poly1[10]), q7);
    const __m512d poly = _mm512_fmadd_pd(_mm512_fmadd_pd(q7, s3, q4), s3, q1);
    // s split into rhi, with its low 27 bits of mantissa cleared (2^27 s + s -
    // 2^27 s), and rlo.
    const __m512d c27 = _mm512_set1_pd(134217728.0);
    const __m512d rhi = _mm512_fnmadd_pd(c27, s, _mm512_fmadd_pd(s, c27, s));
    const __m512d rlo = _mm512_sub_pd(s, rhi);
    // Exact, since rhi is short enough for its square to fit in a double.
    const __m512d rhi2 = _mm512_mul_pd(rhi, rhi);
    // s + b0 s^2 is formed as nhi + nlo. nhi takes s + b0 rhi^2, and nlo first recovers what that
    // rounding lost.
    const __m512d nhi = _mm512_fmadd_pd(rhi2, b0, s);
    __m512d nlo = _mm512_fmadd_pd(rhi2, b0, _mm512_sub_pd(s, nhi));
    // Adds the rest of the square, using s^2 - rhi^2 = rlo (s + rhi). The small terms are then
    // summed before they meet nhi, which keeps the final rounding the dominant one.
    nlo = _mm512_fmadd_pd(_mm512_mul_pd(b0, rlo), _mm512_add_pd(s, rhi), nlo);
    return _mm512_add_pd(nhi, _mm512_fmadd_pd(poly, s3, nlo));
}

// log(xv) away from 1.
__attribute__((target("avx512f,avx2,fma"))) inline __m512d log8_far(__m512d xv) {
    const __m512i ix = _mm512_castpd_si512(xv);

    // Away from 1: x = 2^k z, log(x) = log1p(z/c - 1) + log(c) + k ln2.
    const __m512i tmp = _mm512_sub_epi64(ix, _mm512_set1_epi64(kLogOff));
    // The upper 7 mantissa bits of tmp choose the table pair. For x = 3, tmp is
    // 0x0022000000000000: k = 2, the 7 bits are 16, and entries 32 and 33 are read.
    const __m512i idx = _mm512_maskz_slli_epi64(
        0xff, _mm512_and_si512(_mm512_maskz_srli_epi64(0xff, tmp, 45), _mm512_set1_epi64(127)), 1);
    // The arithmetic shift keeps k negative for x below kLogOff's value, 0.6875. The detour
    // through 32-bit integers is there because converting 64-bit ones needs AVX-512DQ; k easily
    // fits.
    const __m512d kd = _mm512_maskz_cvtepi32_pd(
        0xff, _mm512_maskz_cvtepi64_epi32(0xff, _mm512_maskz_srai_epi64(0xff, tmp, 52)));
    // Takes k out of the exponent: for x = 3 with k = 2, z = 0.75.
    const __m512d z = _mm512_castsi512_pd(
        _mm512_sub_epi64(ix, _mm512_and_si512(tmp, _mm512_set1_epi64(kExponentMask))));
    const __m512d invc = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, idx, log_tab, 8);
    const __m512d logc = _mm512_mask_i64gather_pd(
        _mm512_setzero_pd(), 0xff, _mm512_add_epi64(idx, _mm512_set1_epi64(1)), log_tab, 8);
    // r = z/c - 1. Fused, so the product is not rounded before the nearly equal 1 is taken away.
    const __m512d r = _mm512_fmadd_pd(z, invc, _mm512_set1_pd(-1.0));
    const __m512d w = _mm512_fmadd_pd(kd, set(log_ln2hi), logc);
    const __m512d hi = _mm512_add_pd(r, w);
    // Collects the low part of k ln2 and the rounding error of r + w, which hi alone would lose.
    const __m512d lo =
        _mm512_fmadd_pd(kd, set(log_ln2lo), _mm512_add_pd(_mm512_sub_pd(w, hi), r));
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d p = _mm512_fmadd_pd(_mm512_fmadd_pd(r, set(log_poly[4]), set(log_poly[3])), r2,
                                      _mm512_fmadd_pd(r, set(log_poly[2]), set(log_poly[1])));
    return _mm512_add_pd(
        _mm512_fmadd_pd(_mm512_mul_pd(r, r2), p, _mm512_fmadd_pd(r2, set(log_poly[0]), lo)), hi);
}

// log(xv) for the lanes that need no special care; each path is taken only
// where some lane needs it.
__attribute__((target("avx512f,avx2,fma"))) inline __m512d log8(__m512d xv) {
    const __m512i ix = _mm512_castpd_si512(xv);
    // Again one unsigned comparison for both bounds. Negative numbers have their top bit set, so
    // as unsigned values they land far above the range and are not taken for near.
    const __mmask8 near =
        _mm512_cmplt_epu64_mask(_mm512_sub_epi64(ix, _mm512_set1_epi64(kNearLow)),
                                _mm512_set1_epi64(kNearHigh - kNearLow));
    if (near == 0xff) return log8_near(xv);
    const __m512d far = log8_far(xv);
    // Both paths run on the full vector, and the mask then picks per lane. Zero, negative,
    // subnormal and non-finite lanes come out meaningless and are left to the caller.
    return near ? _mm512_mask_blend_pd(near, far, log8_near(xv)) : far;
}

// The lanes of xv whose log the kernel leaves to the scalar call.
__attribute__((target("avx512f,avx2,fma"))) inline __mmask8 log_special8(__m512d xv) {
    // The shift keeps the sign bit, unlike the exponent test for exp, so negative arguments have a
    // top of 0x8000 or more and are special. Zero and subnormals fall below 0x0010 and wrap round.
    const __m512i top = _mm512_maskz_srli_epi64(0xff, _mm512_castpd_si512(xv), 48);
    return _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(top, _mm512_set1_epi64(kLogTopLow)),
                                   _mm512_set1_epi64(kLogTopHigh - kLogTopLow));
}

__attribute__((target("avx512f,avx2,fma"))) void log_avx512(const double* x, double* y,
                                                            std::ptrdiff_t m,
                                                            OrderedSum& carried) {
    OrderedSum sum = carried;
    for (std::ptrdiff_t i = 0; i < m; i += 8) {
        const __mmask8 live = m - i >= 8 ? 0xff : static_cast<__mmask8>((1u << (m - i)) - 1);
        // Lanes past the end are set to 1, an ordinary argument that cannot itself keep a block
        // from the quicker path where all lanes are near 1.
        const __m512d xv = _mm512_mask_loadu_pd(_mm512_set1_pd(1.0), live, x + i);
        _mm512_mask_storeu_pd(y + i, live, log8(xv));
        sum.take_eight();
        unsigned special = log_special8(xv) & live;
        while (special) {
            const int l = __builtin_ctz(special);
            special &= special - 1;
            // Reads x after y has been stored, so x and y must not be the same array.
            y[i + l] = std::log(x[i + l]);
        }
    }
    carried = sum;
}

// Both the 0/1 and the shifted column: with both_logs, each pair takes the
// general term, both of its logs weighted by its entry.
template <bool both_logs>
__attribute__((target("avx512f,avx2,fma"))) void column_avx512(const Column& col,
                                                               OrderedSum& carried) {
    OrderedSum sum = carried;
    const std::ptrdiff_t m = col.m;
    // A null d asks for the terms alone: d, g and row_sum are then left untouched.
    const bool gradients = col.d != nullptr;
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d guard = _mm512_set1_pd(col.guard);
    const __m512d alpha_c = _mm512_set1_pd(col.alpha_c);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000u));
    // Starts from the updated g[0], which already contains d[0], and then adds d[1], d[2] and so
    // on one by one, because another order would round differently. With m = 0 and gradients
    // wanted, *row_sum becomes 0.
    double row_sum = 0.0;
    std::ptrdiff_t summed = 1;  // d[1 .. summed) are in row_sum
    for (std::ptrdiff_t i = 0; i < m; i += 8) {
        const __mmask8 live = m - i >= 8 ? 0xff : static_cast<__mmask8>((1u << (m - i)) - 1);
        __m512d theta = zero;
        // Products are added in the order of l, starting from zero, and alpha[i] + alpha_c is
        // formed separately before the two are joined. Multiplication and addition must stay two
        // roundings here, which no_fma.h ensures against contraction by the compiler.
        for (int l = 0; l < col.k; ++l)
            theta = _mm512_add_pd(theta, _mm512_mul_pd(_mm512_maskz_loadu_pd(live, col.z[l] + i),
                                                       _mm512_set1_pd(col.zc[l])));
        theta = _mm512_add_pd(_mm512_add_pd(_mm512_maskz_loadu_pd(live, col.alpha + i), alpha_c),
                              theta);
        const __m512d v = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(theta), sign));
        __m512d p = _mm512_div_pd(one, _mm512_add_pd(exp8(v), one));
        unsigned special = exp_special8(v) & live;
        // p is still in a register at this point, so special lanes are patched through small
        // arrays and loaded back before anything below uses p.
        if (special) {
            double t[8], q[8];
            _mm512_storeu_pd(t, theta);
            _mm512_storeu_pd(q, p);
            while (special) {
                const int l = __builtin_ctz(special);
                special &= special - 1;
                q[l] = ::sigmoid(t[l]);
            }
            p = _mm512_loadu_pd(q);
        }
        _mm512_mask_storeu_pd(col.p + i, live, p);

        const __m512d a = _mm512_maskz_loadu_pd(live, col.a + i);
        const __m512d q = _mm512_sub_pd(one, p);
        __m512d lg;
        if (both_logs) {
            const __m512d log_p = log8(_mm512_mask_blend_pd(live, one, p));
            const __m512d log_q = log8(_mm512_mask_blend_pd(live, one, q));
            lg = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(one, a), log_q),
                               _mm512_mul_pd(a, log_p));
        } else {
            // With 0/1 entries one of the two weights is zero, so a single log is enough: of p
            // where a is 1, of q otherwise. An entry other than 1, NaN included, is treated as 0,
            // so columns with other values need both_logs.
            const __mmask8 tie = _mm512_cmp_pd_mask(a, one, _CMP_EQ_OQ);
            lg = log8(_mm512_mask_blend_pd(live, one, _mm512_mask_blend_pd(tie, q, p)));
        }
        // No scalar fallback follows log8 here. Lanes where p or q is zero or NaN fail these
        // comparisons and get the term 0 instead of a meaningless log. The guard must be large
        // enough to keep out subnormal p as well.
        const __mmask8 inside = _mm512_cmp_pd_mask(p, guard, _CMP_GT_OQ) &
                                _mm512_cmp_pd_mask(q, guard, _CMP_GT_OQ);
        lg = _mm512_maskz_mov_pd(inside, lg);
        _mm512_mask_storeu_pd(col.own + i, live, lg);
        _mm512_mask_storeu_pd(col.wait + i, live, lg);

        if (gradients) {
            const __m512d d = _mm512_sub_pd(a, p);
            const __m512d g = _mm512_add_pd(_mm512_maskz_loadu_pd(live, col.g + i), d);
            _mm512_mask_storeu_pd(col.d + i, live, d);
            _mm512_mask_storeu_pd(col.g + i, live, g);
            // The sum takes the d of the block before, whose stores have
            // likely left for the cache: a load from a store still in flight
            // would wait for it.
            if (i == 0) row_sum = _mm512_cvtsd_f64(g);
            // For m = 20 this adds d[1..8) at i = 8 and d[8..16) at i = 16; the loop after the
            // blocks adds d[16..20).
            for (; summed < i; ++summed) row_sum += col.d[summed];
        }
        // Two calls per block, where the other loops make one: a pair's term is stored twice, in
        // own and in wait.
        sum.take_eight();
        sum.take_eight();
    }
    if (gradients) {
        for (; summed < m; ++summed) row_sum += col.d[summed];
        *col.row_sum = row_sum;
    }
    carried = sum;
}

// ---- AVX2 ----

__attribute__((target("avx2,fma"))) inline __m256d set4(std::uint64_t bits) {
    return _mm256_set1_pd(as_double(bits));
}

__attribute__((target("avx2,fma"))) inline __m256i iset4(long long v) {
    return _mm256_set1_epi64x(v);
}

// The same steps as exp8 in four lanes. A change to one has to be made in the other, or results
// would depend on the CPU.
__attribute__((target("avx2,fma"))) inline __m256d exp4(__m256d v) {
    const __m256d shift = set4(exp_shift);
    const __m256d kds = _mm256_fmadd_pd(v, set4(exp_invln2n), shift);
    const __m256i ki = _mm256_castpd_si256(kds);
    const __m256d kd = _mm256_sub_pd(kds, shift);
    __m256d r = _mm256_fmadd_pd(kd, set4(exp_negln2hin), v);
    r = _mm256_fmadd_pd(kd, set4(exp_negln2lon), r);
    const __m256i idx = _mm256_slli_epi64(_mm256_and_si256(ki, iset4(127)), 1);
    const __m256d tail = _mm256_i64gather_pd(exp_tab, idx, 8);
    __m256i sbits = _mm256_i64gather_epi64(exp_tab_bits, _mm256_add_epi64(idx, iset4(1)), 8);
    sbits = _mm256_add_epi64(sbits, _mm256_slli_epi64(ki, 45));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d p23 = _mm256_fmadd_pd(r, set4(exp_poly[1]), set4(exp_poly[0]));
    const __m256d p45 = _mm256_fmadd_pd(r, set4(exp_poly[3]), set4(exp_poly[2]));
    __m256d tmp = _mm256_fmadd_pd(p23, r2, _mm256_add_pd(r, tail));
    tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), p45, tmp);
    const __m256d scale = _mm256_castsi256_pd(sbits);
    return _mm256_fmadd_pd(scale, tmp, scale);
}

__attribute__((target("avx2,fma"))) inline int exp_special4(__m256d v) {
    const __m256i top =
        _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(v), 52), iset4(0x7ff));
    // AVX2 compares 64-bit integers only as signed, so the wrap-around trick is not available and
    // the bounds are tested separately. top lies between 0 and 0x7ff, where signed comparison is
    // correct.
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi64(iset4(kExpTopLow), top),
                                        _mm256_cmpgt_epi64(top, iset4(kExpTopHigh)));
    return _mm256_movemask_pd(_mm256_castsi256_pd(out));
}

#if defined(TESSORA_BENCH)
__attribute__((target("avx2,fma"))) void exp_avx2(const double* x, double* y, std::ptrdiff_t m) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        _mm256_storeu_pd(y + i, exp4(v));
        int special = exp_special4(v);
        while (special) {
            const int l = __builtin_ctz(special);
            special &= special - 1;
            y[i + l] = std::exp(x[i + l]);
        }
    }
    exp_scalar(x + i, y + i, m - i);
}
#endif

__attribute__((target("avx2,fma"))) void sigmoid_avx2(double* x, std::ptrdiff_t m,
                                                      OrderedSum& carried) {
    OrderedSum sum = carried;
    const __m256d one = _mm256_set1_pd(1.0);
    // -0.0 has just the sign bit set, so xor with it negates.
    const __m256d sign = _mm256_set1_pd(-0.0);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m256d t = _mm256_loadu_pd(x + i);
        const __m256d v = _mm256_xor_pd(t, sign);
        _mm256_storeu_pd(x + i, _mm256_div_pd(one, _mm256_add_pd(exp4(v), one)));
        sum.take_one();
        sum.take_one();
        sum.take_one();
        sum.take_one();
        int special = exp_special4(v);
        while (special) {
            const int l = __builtin_ctz(special);
            special &= special - 1;
            double ti[4];
            _mm256_storeu_pd(ti, t);
            x[i + l] = ::sigmoid(ti[l]);
        }
    }
    // Up to three elements remain, as this loop handles full blocks only: m = 11 gives two blocks
    // and three scalar calls.
    sigmoid_scalar(x + i, m - i, sum);
    carried = sum;
}

__attribute__((target("avx2,fma"))) void log_avx2(const double* x, double* y, std::ptrdiff_t m,
                                                  OrderedSum& carried) {
    OrderedSum sum = carried;
    // (double) k for k in [-2048, 2048), from k + 2048 in the low bits of 2^52.
    const __m256d k_bias = set4(0x4330000000000800u);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m256d xv = _mm256_loadu_pd(x + i);
        const __m256i ix = _mm256_castpd_si256(xv);
        // Signed comparisons suffice: a negative ix is below kNearLow either way.
        const __m256i near_mask = _mm256_andnot_si256(_mm256_cmpgt_epi64(iset4(kNearLow), ix),
                                                      _mm256_cmpgt_epi64(iset4(kNearHigh), ix));
        const int near = _mm256_movemask_pd(_mm256_castsi256_pd(near_mask));
        // Each path only where some lane needs it.
        __m256d result = _mm256_setzero_pd();
        if (near != 0xf) {
            const __m256i tmp = _mm256_sub_epi64(ix, iset4(kLogOff));
            const __m256i idx =
                _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(tmp, 45), iset4(127)), 1);
            // AVX2 has no arithmetic 64-bit shift, so the logical one yields k as a 12-bit two's
            // complement number, and flipping its top bit gives k + 2048. For k = -1 that is 0xfff
            // ^ 0x800 = 0x7ff = 2047. Placed in the mantissa of 2^52, it turns into a double once
            // k_bias is subtracted.
            const __m256i k_biased =
                _mm256_or_si256(_mm256_xor_si256(_mm256_srli_epi64(tmp, 52), iset4(0x800)),
                                iset4(0x4330000000000000));
            const __m256d kd = _mm256_sub_pd(_mm256_castsi256_pd(k_biased), k_bias);
            const __m256d z = _mm256_castsi256_pd(
                _mm256_sub_epi64(ix, _mm256_and_si256(tmp, iset4(kExponentMask))));
            const __m256d invc = _mm256_i64gather_pd(log_tab, idx, 8);
            const __m256d logc = _mm256_i64gather_pd(log_tab, _mm256_add_epi64(idx, iset4(1)), 8);
            const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
            const __m256d w = _mm256_fmadd_pd(kd, set4(log_ln2hi), logc);
            const __m256d hi = _mm256_add_pd(r, w);
            const __m256d lo =
                _mm256_fmadd_pd(kd, set4(log_ln2lo), _mm256_add_pd(_mm256_sub_pd(w, hi), r));
            const __m256d r2 = _mm256_mul_pd(r, r);
            const __m256d p =
                _mm256_fmadd_pd(_mm256_fmadd_pd(r, set4(log_poly[4]), set4(log_poly[3])), r2,
                                _mm256_fmadd_pd(r, set4(log_poly[2]), set4(log_poly[1])));
            result = _mm256_add_pd(_mm256_fmadd_pd(_mm256_mul_pd(r, r2), p,
                                                   _mm256_fmadd_pd(r2, set4(log_poly[0]), lo)),
                                   hi);
        }
        if (near) {
            const __m256d b0 = set4(log_poly1[0]);
            const __m256d s = _mm256_sub_pd(xv, _mm256_set1_pd(1.0));
            const __m256d s2 = _mm256_mul_pd(s, s);
            const __m256d s3 = _mm256_mul_pd(s, s2);
            const __m256d q1 =
                _mm256_fmadd_pd(s2, set4(log_poly1[3]),
                                _mm256_fmadd_pd(s, set4(log_poly1[2]), set4(log_poly1[1])));
            const __m256d q4 =
                _mm256_fmadd_pd(s2, set4(log_poly1[6]),
                                _mm256_fmadd_pd(s, set4(log_poly1[5]), set4(log_poly1[4])));
            __m256d q7 =
                _mm256_fmadd_pd(s2, set4(log_poly1[9]),
                                _mm256_fmadd_pd(s, set4(log_poly1[8]), set4(log_poly1[7])));
            q7 = _mm256_fmadd_pd(s3, set4(log_poly1[10]), q7);
            const __m256d poly = _mm256_fmadd_pd(_mm256_fmadd_pd(q7, s3, q4), s3, q1);
            const __m256d c27 = _mm256_set1_pd(134217728.0);
            const __m256d rhi = _mm256_fnmadd_pd(c27, s, _mm256_fmadd_pd(s, c27, s));
            const __m256d rlo = _mm256_sub_pd(s, rhi);
            const __m256d rhi2 = _mm256_mul_pd(rhi, rhi);
            const __m256d nhi = _mm256_fmadd_pd(rhi2, b0, s);
            __m256d nlo = _mm256_fmadd_pd(rhi2, b0, _mm256_sub_pd(s, nhi));
            nlo = _mm256_fmadd_pd(_mm256_mul_pd(b0, rlo), _mm256_add_pd(s, rhi), nlo);
            const __m256d near_result = _mm256_add_pd(nhi, _mm256_fmadd_pd(poly, s3, nlo));
            // If the four lanes are near, the other path was skipped and result holds only zeros,
            // so there is nothing to blend.
            result = near == 0xf
                         ? near_result
                         : _mm256_blendv_pd(result, near_result, _mm256_castsi256_pd(near_mask));
        }
        _mm256_storeu_pd(y + i, result);
        sum.take_one();
        sum.take_one();
        sum.take_one();
        sum.take_one();

        // The logical shift leaves a value from 0 to 0xffff, so signed comparisons work, and
        // negative arguments show up above the upper bound.
        const __m256i top = _mm256_srli_epi64(ix, 48);
        const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi64(iset4(kLogTopLow), top),
                                            _mm256_cmpgt_epi64(top, iset4(kLogTopHigh)));
        int special = _mm256_movemask_pd(_mm256_castsi256_pd(out)) & ~near;
        while (special) {
            const int l = __builtin_ctz(special);
            special &= special - 1;
            y[i + l] = std::log(x[i + l]);
        }
    }
    log_scalar(x + i, y + i, m - i, sum);
    carried = sum;
}

#endif

}  // namespace

// Asks the running CPU, not the build flags. AVX-512 is offered only together with AVX2 and FMA,
// since its functions are compiled for the three. The functions below do not check again: a Kernel
// the CPU lacks would end in an illegal instruction.
Kernel best_kernel() {
#if defined(TESSORA_VECTOR_KERNELS)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
#if !defined(TESSORA_NO_AVX512)
        if (__builtin_cpu_supports("avx512f")) return Kernel::avx512;
#endif
        return Kernel::avx2;
    }
#endif
    return Kernel::scalar;
}

#if defined(TESSORA_BENCH)
void exp(const double* x, double* y, std::ptrdiff_t m, Kernel kernel) {
#if defined(TESSORA_VECTOR_KERNELS)
    if (kernel == Kernel::avx512) return exp_avx512(x, y, m);
    if (kernel == Kernel::avx2) return exp_avx2(x, y, m);
#endif
    (void)kernel;
    exp_scalar(x, y, m);
}
#endif

// Works in place. A build without vector kernels ends in the scalar loop whatever kernel is
// passed.
void sigmoid(double* x, std::ptrdiff_t m, Kernel kernel, OrderedSum& sum) {
#if defined(TESSORA_VECTOR_KERNELS)
    if (kernel == Kernel::avx512) return sigmoid_avx512(x, m, sum);
    if (kernel == Kernel::avx2) return sigmoid_avx2(x, m, sum);
#endif
    (void)kernel;
    sigmoid_scalar(x, m, sum);
}

// x and y must be separate arrays, because the vector kernels go back to x for special lanes after
// storing y.
void log(const double* x, double* y, std::ptrdiff_t m, Kernel kernel, OrderedSum& sum) {
#if defined(TESSORA_VECTOR_KERNELS)
    if (kernel == Kernel::avx512) return log_avx512(x, y, m, sum);
    if (kernel == Kernel::avx2) return log_avx2(x, y, m, sum);
#endif
    (void)kernel;
    log_scalar(x, y, m, sum);
}

#if defined(TESSORA_BENCH)
// Times the log alone: the sum is a throwaway.
void log(const double* x, double* y, std::ptrdiff_t m, Kernel kernel) {
    OrderedSum none;
    log(x, y, m, kernel, none);
}
#endif

// Returns true if the column has been done. On false nothing has been written and pending has not
// moved, so the caller must compute the column by its general path; that is the answer for kernels
// other than avx512.
bool fused_column(const Column& column, bool shifted, Kernel kernel, OrderedSum& pending) {
#if defined(TESSORA_VECTOR_KERNELS)
#if defined(TESSORA_NO_SHIFTED_COLUMN)
    if (shifted) return false;
#endif
    if (kernel == Kernel::avx512) {
        if (shifted) {
            // Entries of a shifted network are not 0 and 1, so both logs are needed, each weighted
            // by the entry.
            column_avx512<true>(column, pending);
        } else {
            column_avx512<false>(column, pending);
        }
        return true;
    }
#endif
    (void)column;
    (void)shifted;
    (void)kernel;
    (void)pending;
    return false;
}

#if defined(TESSORA_BENCH)
const char* kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::avx512: return "avx512";
        case Kernel::avx2: return "avx2";
        case Kernel::scalar: break;
    }
    return "scalar";
}
#endif

}  // namespace vector_math
