/*
 * Checked arithmetic and numeric utilities of the back end (see
 * checked_arith.h).  The powers work by square and multiply with the checked
 * multiplication; the floating pow and square root go through the host library
 * and its error indicator.
 */
#include "BackMain/checked_arith.h"

#include "platform/fs.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

// Folds integer, floating and complex constants, classifies bit patterns, converts between
// integers and floating formats, and sorts arrays and resolves paths. The integer steps are the
// base: powers and cubes call the checked multiplication, complex magnitudes and quotients call
// the checked powers and roots, and complex powers combine the complex product and quotient. The
// 32-bit operations other than the power, with the 64-bit negation and division, write the flag
// both ways; the other folding routines touch it at most to set it, so their callers start it at
// 0. Many failing paths return before storing, so a result counts only while its flag is clear.
static const double kFloatMax = 3.4028234663852886e38;

// The sum is formed in unsigned words because signed overflow is undefined in C++. Overflow needs
// operands of equal sign and a result of the other sign: 2147483647 + 1 wraps to -2147483648 and
// sets the flag, while operands of opposite sign cannot overflow.
void Ovf_AddInt(int32_t* flag, int32_t* result, int32_t a, int32_t b) {
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    *flag = ((a < 0) == (b < 0)) && ((r < 0) != (a < 0));
    *result = r;
}

// A difference can overflow only when the signs differ: 0 - (-2147483648) has a >= 0, b < 0 and a
// wrapped negative result, so the flag is set.
void Ovf_SubInt(int32_t* flag, int32_t* result, int32_t a, int32_t b) {
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    *flag = (a >= 0 && b < 0 && r < 0) || (a < 0 && b >= 0 && r >= 0);
    *result = r;
}

void Ovf_MulInt(int32_t* flag, int32_t* result, int32_t a, int32_t b) {
    // A double holds each product near the 32-bit limits exactly, and the rounding of much larger
    // ones cannot bring them back into range, so two comparisons decide the overflow. The stored
    // result is the wrapped low word either way.
    double p = static_cast<double>(a) * static_cast<double>(b);
    *flag = p > 2147483647.0 || p < -2147483648.0;
    *result = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Both flags are kept because a wrapped square can hide the overflow from the second product: for
// 65536 the square wraps to 0 and 0 * 65536 raises nothing, so f1 alone reports it. The largest
// positive operand that passes is 1290, with 2146689000.
void Ovf_CubeInt(int32_t* flag, int32_t* result, int32_t a) {
    int32_t f1, f2, square;
    Ovf_MulInt(&f1, &square, a, a);
    Ovf_MulInt(&f2, result, square, a);
    *flag = f1 || f2;
}

void Ovf_DivInt(int32_t* flag, int32_t* result, int32_t a, int32_t b) {
    *flag = b == 0 || (a == INT32_MIN && b == -1);
    // Besides zero divisors, INT32_MIN / -1 is kept out since its quotient 2^31 does not fit and
    // the host division is undefined. The result stays unwritten when the flag is set.
    if (!*flag) *result = a / b;
}

void Ovf_ModInt(int32_t* flag, int32_t* result, int32_t a, int32_t b) {
    *flag = b == 0 || (a == INT32_MIN && b == -1);
    // INT32_MIN % -1 is refused as well, although the remainder would be 0: C++ leaves % undefined
    // when the matching quotient does not fit.
    if (!*flag) *result = a % b;
}

void Ovf_ShlInt(int32_t* flag, int32_t* result, int32_t a, int32_t count) {
    // Zero shifted by whatever count stays zero, so even a negative or oversized count is accepted
    // here.
    if (a == 0) {
        *flag = 0;
        *result = 0;
    } else if (count >= 0 && count <= 30) {
        // Shifting is checked as a multiplication by 2^count. The limit of 30 keeps the factor a
        // positive int32_t; other counts are flagged and store the shift by the low five bits of
        // the count, so 33 shifts by 1.
        Ovf_MulInt(flag, result, a, static_cast<int32_t>(1u << count));
    } else {
        *result = static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(count) & 31u));
        *flag = 1;
    }
}

// The count is reduced to its low five bits, so 33 shifts by 1 and the host sees no shift of 32 or
// more. A negative value keeps its sign: -8 by 1 gives -4.
void Ovf_ShrInt(int32_t* flag, int32_t* result, int32_t a, int32_t count) {
    *flag = 0;
    *result = a >> (static_cast<uint32_t>(count) & 31u);
}

// INT32_MIN is the one value without a positive counterpart; the unsigned subtraction maps it to
// itself and the flag reports it.
void Ovf_NegInt(int32_t* flag, int32_t* result, int32_t a) {
    *flag = a == INT32_MIN;
    *result = static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Same sign rule as the 32-bit sum, but the flag is set on overflow and otherwise left as it was,
// so one flag can collect several steps.
void Ovf_AddInt64(int32_t* flag, int64_t* result, int64_t a, int64_t b) {
    int64_t r = static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    if (((a < 0) == (b < 0)) && ((r < 0) != (a < 0))) *flag = 1;
    *result = r;
}

// Same sign rule as the 32-bit difference; a flag that is already set stays set.
void Ovf_SubInt64(int32_t* flag, int64_t* result, int64_t a, int64_t b) {
    int64_t r = static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    if ((a >= 0 && b < 0 && r < 0) || (a < 0 && b >= 0 && r >= 0)) *flag = 1;
    *result = r;
}

void Ovf_NegInt64(int32_t* flag, int64_t* result, int64_t a) {
    *flag = a == INT64_MIN;
    *result = static_cast<int64_t>(0u - static_cast<uint64_t>(a));
}

// Unlike the 64-bit sum and difference this overwrites the flag, clearing what an earlier step
// left there. A refused division leaves the result alone.
void Ovf_DivInt64(int64_t a, int64_t b, int32_t* flag, void*, int64_t* result) {
    *flag = b == 0 || (a == INT64_MIN && b == -1);
    if (!*flag) *result = a / b;
}

void Ovf_MulInt64(int64_t a, int64_t b, int32_t* flag, void*, int64_t* result) {
    double p = static_cast<double>(a) * static_cast<double>(b);
    if (p > 9223372036854775808.0 || p < -9223372036854775808.0) *flag = 1;
    *result = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

namespace {

// Integer power by squaring at either width; mul(x, y, &overflow) is the
// width's checked product.  Negative exponents overflow except for a of 1.
template <typename Int, typename Mul>
void CheckedPow(Int a, Int n, int32_t* flag, Int* result, Mul mul) {
    // These shortcuts precede the sign test on n, so 1 to a negative power is 1 and 0 to the power
    // 0 is 1.
    if (n == 0 || a == 1) {
        *result = 1;
        return;
    }
    if (n == 1) {
        *result = a;
        return;
    }
    if (a == 0) {
        if (n >= 0)
            *result = 0;
        else
            *flag = 1;
        return;
    }
    if (n < 0) {
        *flag = 1;
        return;
    }
    Int r = 1, power = a;
    // f has to start at 0: the 64-bit product only sets it, while the 32-bit one rewrites it at
    // each call. Testing it right after each product suits both.
    int32_t f = 0;
    bool first = true;
    for (auto m = static_cast<std::make_unsigned_t<Int>>(n); m; m >>= 1) {
        // Squaring happens at the start of a round, not at its end, so no square is formed beyond
        // the highest bit of n. An unused last square could overflow and reject a power that fits.
        // For 3^5 (binary 101) r becomes 3, power goes 9 then 81, and r ends at 243.
        if (!first) {
            power = mul(power, power, &f);
            if (f) {
                *flag = 1;
                return;
            }
        }
        first = false;
        if (m & 1u) {
            r = mul(r, power, &f);
            if (f) {
                *flag = 1;
                return;
            }
        }
    }
    *result = r;
}

}  // namespace

void Ovf_PowInt(int32_t a, int32_t n, int32_t* flag, void*, int32_t* result) {
    CheckedPow(a, n, flag, result, [](int32_t x, int32_t y, int32_t* f) {
        int32_t p = 0;
        Ovf_MulInt(f, &p, x, y);
        return p;
    });
}

void Ovf_PowInt64(int64_t a, int64_t n, int32_t* flag, void*, int64_t* result) {
    CheckedPow(a, n, flag, result, [](int64_t x, int64_t y, int32_t* f) {
        int64_t p = 0;
        Ovf_MulInt64(x, y, f, nullptr, &p);
        return p;
    });
}

void Ovf_SqrtFloat(float x, int32_t* flag, void*, float* result) {
    // The root is taken in double and then tested against the float range, which catches infinity;
    // a negative operand shows up as NaN.
    double r = std::sqrt(static_cast<double>(x));
    if (std::isnan(r) || r > kFloatMax || r < -kFloatMax) *flag = 1;
    *result = static_cast<float>(r);
}

void Ovf_SqrtDouble(double x, int32_t* flag, void*, double* result) {
    if (x < 0) *flag = 1;
    *result = std::sqrt(x);
}

// Newton's iteration, g = (g + x / g) / 2, started from 1 or from a scaled root. For x = 4 it runs
// 1, 2.5, 2.05 and on towards 2.
void Ovf_SqrtLong(LongDouble x, int32_t* flag, void*, LongDouble* result) {
    if (x == 0) {
        *result = 0;
        return;
    }
    if (x < 0) {
        *flag = 1;
        return;
    }
    LongDouble g = 1.0;
    // Large operands are scaled down by 10^6 and the root scaled back by 1000, recursively, so
    // that the iteration starts near its goal: 4000000 becomes 4, whose root 2 gives the start
    // value 2000.
    if (x >= 1000000.0) {
        int32_t f = 0;
        LongDouble root = 0;
        Ovf_SqrtLong(x * 0.000001, &f, nullptr, &root);
        if (f || root <= 0) {
            *flag = 1;
            return;
        }
        g = 1000 * root;
    }
    LongDouble next = g;
    // The bound ends the loop even if rounding makes the last steps alternate between neighbouring
    // values and the equality test is not met.
    for (int i = 0; i < 30; ++i) {
        next = (g + x / g) * 0.5;
        if (next == g) break;
        g = next;
    }
    *result = next;
}

/* pow through the library with its error reporting. */
static double LibraryPow(double x, double n, bool* failed) {
    // errno and the floating exception flags are sticky, so both are cleared first; otherwise a
    // failure from earlier host arithmetic would be charged to this pow. Both are read because a
    // library may report through either one.
    errno = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    double r = std::pow(x, n);
    *failed = errno == EDOM || errno == ERANGE || std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    return r;
}

// The flag follows from the value itself: NaN, or a magnitude beyond the float range, which also
// covers the infinity of 0 to a negative power. A double result such as 1e40 is finite, yet still
// flagged.
void Ovf_PowFloat(float x, int32_t n, int32_t* flag, void*, float* result) {
    bool failed;
    double r = LibraryPow(x, n, &failed);
    if (std::isnan(r) || r > kFloatMax || r < -kFloatMax) *flag = 1;
    *result = static_cast<float>(r);
}

void Ovf_PowDouble(double x, int32_t n, int32_t* flag, void*, double* result) {
    bool failed;
    *result = LibraryPow(x, n, &failed);
    if (failed) *flag = 1;
}

void Ovf_PowDoubleAlt(double x, int64_t n, int32_t* flag, void*, double* result) {
    bool failed;
    *result = LibraryPow(x, static_cast<double>(n), &failed);
    if (failed) *flag = 1;
}

// Unlike the library route, the flag is set here for zero to a negative power alone. Negative
// exponents are handled by inverting x once and raising the inverse to the magnitude of n.
template <typename N>
static void PowBySquares(LongDouble x, N n, int32_t* flag, LongDouble* result) {
    if (x == 1.0 || n == 0) {
        *result = 1.0;
        return;
    }
    if (n == 1) {
        *result = x;
        return;
    }
    if (x == 0 && n < 0) {
        *flag = 1;
        return;
    }
    LongDouble base = n < 0 ? 1 / x : x;
    using U = std::make_unsigned_t<N>;
    U m;
    LongDouble r = 1.0;
    // The smallest N cannot be negated. One factor is put into r beforehand and the remaining
    // max() factors go through the loop: for 32 bits, 1 + 2147483647 gives the needed 2^31.
    if (n == std::numeric_limits<N>::min()) {
        r = base;
        m = static_cast<U>(std::numeric_limits<N>::max());
    } else {
        m = static_cast<U>(n < 0 ? -n : n);
    }
    bool first = true;
    for (; m; m >>= 1) {
        // As in the integer power, squaring is put off until a further bit needs it.
        if (!first) base = base * base;
        first = false;
        if (m & 1u) r = r * base;
    }
    *result = r;
}

void Ovf_PowLong(LongDouble x, int32_t n, int32_t* flag, void*, LongDouble* result) { PowBySquares(x, n, flag, result); }
void Ovf_PowDoubleInt(LongDouble x, int64_t n, int32_t* flag, void*, LongDouble* result) {
    PowBySquares(x, n, flag, result);
}

// The square root of re^2 + im^2, so (3, 4) gives 9 + 16 = 25 and then 5. One local flag gathers
// both squares since the float power does not clear it; after a failed square the root is skipped
// and the result stays unwritten.
void Ovf_AbsComplexFloat(const float z[2], int32_t* flag, void*, float* result) {
    int32_t f = 0;
    float re2 = 0, im2 = 0;
    Ovf_PowFloat(z[0], 2, &f, nullptr, &re2);
    Ovf_PowFloat(z[1], 2, &f, nullptr, &im2);
    if (!f) Ovf_SqrtFloat(re2 + im2, &f, nullptr, result);
    if (f) *flag = 1;
}

void Ovf_AbsComplexDouble(const double z[2], int32_t* flag, void*, double* result) {
    int32_t f = 0;
    double re2 = 0, im2 = 0;
    Ovf_PowDouble(z[0], 2, &f, nullptr, &re2);
    Ovf_PowDouble(z[1], 2, &f, nullptr, &im2);
    if (!f) Ovf_SqrtDouble(re2 + im2, &f, nullptr, result);
    if (f) *flag = 1;
}

// Same steps as for the other widths, but the squares come from repeated multiplication and the
// root from the Newton routine instead of the host library.
void Ovf_AbsComplexLong(const LongDouble z[2], int32_t* flag, void*, LongDouble* result) {
    int32_t f = 0;
    LongDouble re2 = 0, im2 = 0;
    Ovf_PowLong(z[0], 2, &f, nullptr, &re2);
    Ovf_PowLong(z[1], 2, &f, nullptr, &im2);
    if (!f) Ovf_SqrtLong(re2 + im2, &f, nullptr, result);
    if (f) *flag = 1;
}

// Both parts are computed before either is stored, so the result may be one of the operands; the
// complex power depends on that. Products of two floats are exact in double. Flag and spare are
// not touched, and the wrappers below pass null for them.
void Ovf_MulComplexFloat(const float a[2], const float b[2], int32_t*, void*, float result[2]) {
    double re = static_cast<double>(a[0]) * b[0] - static_cast<double>(a[1]) * b[1];
    double im = static_cast<double>(a[0]) * b[1] + static_cast<double>(a[1]) * b[0];
    result[0] = static_cast<float>(re);
    result[1] = static_cast<float>(im);
}

void Ovf_MulComplexDouble(const double a[2], const double b[2], int32_t*, void*, double result[2]) {
    double re = a[0] * b[0] - a[1] * b[1];
    double im = a[0] * b[1] + a[1] * b[0];
    result[0] = re;
    result[1] = im;
}

// Multiplies by the conjugate of b and divides by its squared magnitude: (1, 2) / (3, 4) has d =
// 25 and gives (0.44, 0.08). A zero divisor or a square outside the float range sets the flag and
// leaves the result unwritten.
void Ovf_DivComplexFloat(const float a[2], const float b[2], int32_t* flag, void*, float result[2]) {
    if (b[0] == 0 && b[1] == 0) {
        *flag = 1;
        return;
    }
    int32_t f = 0;
    float r2 = 0, i2 = 0;
    Ovf_PowFloat(b[0], 2, &f, nullptr, &r2);
    Ovf_PowFloat(b[1], 2, &f, nullptr, &i2);
    if (f) {
        *flag = 1;
        return;
    }
    double d = static_cast<double>(r2) + i2;
    double re = (static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1]) / d;
    double im = (static_cast<double>(a[1]) * b[0] - static_cast<double>(a[0]) * b[1]) / d;
    result[0] = static_cast<float>(re);
    result[1] = static_cast<float>(im);
}

// The division for both double widths; pow2 supplies the checked square. re and im are held back
// until both are known, so the result may share storage with an operand.
template <typename T, typename PowFn>
static void DivComplexWith(const T a[2], const T b[2], int32_t* flag, T result[2], PowFn pow2) {
    if (b[0] == 0 && b[1] == 0) {
        *flag = 1;
        return;
    }
    int32_t f = 0;
    T r2 = 0, i2 = 0;
    pow2(b[0], &f, &r2);
    pow2(b[1], &f, &i2);
    if (f) {
        *flag = 1;
        return;
    }
    T d = r2 + i2;
    T re = (a[0] * b[0] + a[1] * b[1]) / d;
    T im = (a[1] * b[0] - a[0] * b[1]) / d;
    result[0] = re;
    result[1] = im;
}

void Ovf_DivComplexDouble(const double a[2], const double b[2], int32_t* flag, void*, double result[2]) {
    DivComplexWith(a, b, flag, result, [](double x, int32_t* f, double* r) { Ovf_PowDouble(x, 2, f, nullptr, r); });
}

void Ovf_DivComplexLong(const LongDouble a[2], const LongDouble b[2], int32_t* flag, void*, LongDouble result[2]) {
    DivComplexWith(a, b, flag, result,
                   [](LongDouble x, int32_t* f, LongDouble* r) { Ovf_PowLong(x, 2, f, nullptr, r); });
}

// Square and multiply on a (real, imaginary) pair. For z = (1, 1) and n = 2 the lowest bit is
// clear, w is squared to (0, 2), and r takes that value. The result is stored at the very end, so
// a refused power leaves it unwritten.
template <typename T, typename N, typename Mul, typename Div>
static void PowComplex(const T z[2], N n, int32_t* flag, T result[2], Mul mul, Div div) {
    if ((z[0] == 1 && z[1] == 0) || n == 1) {
        result[0] = z[0];
        result[1] = z[1];
        return;
    }
    if (n == 0) {
        result[0] = 1;
        result[1] = 0;
        return;
    }
    if (z[0] == 0 && z[1] == 0 && n < 0) {
        *flag = 1;
        return;
    }
    T w[2] = {z[0], z[1]};
    using U = std::make_unsigned_t<N>;
    U m;
    if (n < 0) {
        const T one[2] = {1, 0};
        int32_t f = 0;
        // A negative power is taken of the reciprocal: (0, 2) to -2 first gives w = (0, -0.5),
        // whose square is (-0.25, 0). For n >= 0, w keeps the copy of z.
        div(one, z, &f, w);
        if (f) {
            *flag = 1;
            return;
        }
    }
    T r[2] = {1, 0};
    // The magnitude of the smallest N does not fit N, so one factor w goes into r first and the
    // loop supplies the other max() factors.
    if (n == std::numeric_limits<N>::min()) {
        r[0] = w[0];
        r[1] = w[1];
        m = static_cast<U>(std::numeric_limits<N>::max());
    } else {
        m = static_cast<U>(n < 0 ? -n : n);
    }
    bool first = true;
    for (; m; m >>= 1) {
        // w is both operands and target here, as r is operand and target below, so a replacement
        // for mul must read its inputs fully before it writes.
        if (!first) mul(w, w, w);
        first = false;
        if (m & 1u) mul(r, w, r);
    }
    result[0] = r[0];
    result[1] = r[1];
}

static void MulF(const float a[2], const float b[2], float r[2]) { Ovf_MulComplexFloat(a, b, nullptr, nullptr, r); }
static void DivF(const float a[2], const float b[2], int32_t* f, float r[2]) {
    Ovf_DivComplexFloat(a, b, f, nullptr, r);
}
static void MulD(const double a[2], const double b[2], double r[2]) {
    Ovf_MulComplexDouble(a, b, nullptr, nullptr, r);
}
static void DivD(const double a[2], const double b[2], int32_t* f, double r[2]) {
    Ovf_DivComplexDouble(a, b, f, nullptr, r);
}
static void DivL(const LongDouble a[2], const LongDouble b[2], int32_t* f, LongDouble r[2]) {
    Ovf_DivComplexLong(a, b, f, nullptr, r);
}

void Ovf_PowComplexFloat(const float z[2], int32_t n, int32_t* flag, void*, float result[2]) {
    PowComplex(z, n, flag, result, MulF, DivF);
}
void Ovf_PowComplexDouble(const double z[2], int32_t n, int32_t* flag, void*, double result[2]) {
    PowComplex(z, n, flag, result, MulD, DivD);
}
// The double product serves here because LongDouble is a typedef of double; a wider type would
// need its own multiplication.
void Ovf_PowComplexLong(const LongDouble z[2], int32_t n, int32_t* flag, void*, LongDouble result[2]) {
    PowComplex(z, n, flag, result, MulD, DivL);
}
void Ovf_PowComplexDoubleInt(const double z[2], int64_t n, int32_t* flag, void*, double result[2]) {
    PowComplex(z, n, flag, result, MulD, DivD);
}
void Ovf_PowComplexLongInt(const LongDouble z[2], int64_t n, int32_t* flag, void*, LongDouble result[2]) {
    PowComplex(z, n, flag, result, MulD, DivL);
}

// NaN has all exponent bits set and a nonzero fraction in either word: upper 0x7ff80000 with lower
// 0 is NaN, 0x7ff00000 with 0 is infinity. The lower word comes first in the arguments, opposite
// to the two-word arrays.
int IsNaNDouble(uint32_t lower, uint32_t upper) {
    return (upper & 0x7ff00000u) == 0x7ff00000u && ((upper & 0x000fffffu) != 0 || lower != 0);
}
int IsNaNFloat(uint32_t word) { return (word & 0x7f800000u) == 0x7f800000u && (word & 0x007fffffu) != 0; }
// Returns the sign of the infinity, 1 or -1, and 0 for other values, so it works both as a test
// and as a direction.
int IsInfDouble(uint32_t lower, uint32_t upper) {
    if ((upper & 0x7fffffffu) != 0x7ff00000u || lower != 0) return 0;
    return upper & 0x80000000u ? -1 : 1;
}
int IsInfFloat(uint32_t word) {
    if ((word & 0x7fffffffu) != 0x7f800000u) return 0;
    return word & 0x80000000u ? -1 : 1;
}

// w[1] is the low word; its wrap to 0 is the carry into w[0]. All ones wraps to zero.
void U64_Increment(uint32_t w[2]) {
    if (++w[1] == 0) ++w[0];
}
void U64_Negate(uint32_t w[2]) {
    w[0] = ~w[0];
    w[1] = ~w[1];
    U64_Increment(w);
}
int U64_LeadingZeros(const uint32_t w[2]) {
    uint64_t v = (static_cast<uint64_t>(w[0]) << 32) | w[1];
    // Zero has no set bit to stop the loop below, so it is answered here.
    if (v == 0) return 64;
    int n = 0;
    while (!(v & (1ull << 63))) {
        v <<= 1;
        ++n;
    }
    return n;
}
void U64_ShiftLeft(uint32_t w[2], int count) {
    if (count < 1) return;
    uint64_t v = (static_cast<uint64_t>(w[0]) << 32) | w[1];
    // C++ leaves a shift by 64 or more undefined, hence the explicit 0.
    v = count >= 64 ? 0 : v << count;
    w[0] = static_cast<uint32_t>(v >> 32);
    w[1] = static_cast<uint32_t>(v);
}
void U64_ShiftRight(uint32_t w[2], int count) {
    if (count < 1) return;
    uint64_t v = (static_cast<uint64_t>(w[0]) << 32) | w[1];
    v = count >= 64 ? 0 : v >> count;
    w[0] = static_cast<uint32_t>(v >> 32);
    w[1] = static_cast<uint32_t>(v);
}

double Int64ToDouble(const uint32_t words[2]) {
    // The caller's words are const, so negation and shifting run on a copy. The smallest 64-bit
    // value negates to itself, which reads correctly as the unsigned magnitude 2^63.
    uint32_t w[2] = {words[0], words[1]};
    if (w[0] == 0 && w[1] == 0) return 0.0;
    bool negative = (w[0] & 0x80000000u) != 0;
    if (negative) U64_Negate(w);
    int z = U64_LeadingZeros(w);
    // 1086 is the bias 1023 plus 63, the exponent for a set top bit; each leading zero lowers it
    // by one. For 5, z is 61 and the exponent 1025, that is 2^2.
    uint64_t exponent = static_cast<uint64_t>(1086 - z);
    uint64_t mantissa;
    // With at least 11 leading zeros the magnitude fits in 53 bits and is moved up without loss
    // until its top bit is bit 52. Otherwise the lowest 11 - z bits have to go.
    if (z >= 11) {
        U64_ShiftLeft(w, z - 11);
        mantissa = (static_cast<uint64_t>(w[0]) << 32) | w[1];
    } else {
        uint64_t v = (static_cast<uint64_t>(w[0]) << 32) | w[1];
        int drop = 11 - z;
        uint64_t dropped = v & ((1ull << drop) - 1);
        uint64_t half = 1ull << (drop - 1);
        mantissa = v >> drop;
        if ((dropped & half) && (dropped & (half - 1))) ++mantissa;
        // Rounding up can carry out of 53 bits. For 2^63 - 1, z is 1, ten one bits are dropped,
        // the mantissa becomes 2^53, and halving it with exponent 1086 yields 2^63.
        if (mantissa >> 53) {
            mantissa >>= 1;
            ++exponent;
        }
    }
    // The mask removes the hidden bit 52, which the format implies; left in, it would be ORed into
    // the exponent.
    uint64_t bits = (exponent << 52) | (mantissa & ((1ull << 52) - 1));
    if (negative) bits |= 1ull << 63;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

LongDouble Int64ToLongDouble(const uint32_t words[2]) { return Int64ToDouble(words); }

static void SwapBytes(unsigned char* a, unsigned char* b, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        unsigned char t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

/* 1-based positions lo..hi; recursion into the shorter part only. */
static void QuickSortRange(unsigned char* base, size_t size, size_t lo, size_t hi,
                           int (*compare)(const void*, const void*)) {
    // Positions count from 1 so that j can step down to 0, just before the first element, without
    // wrapping the unsigned type.
    auto at = [&](size_t i) { return base + (i - 1) * size; };
    while (lo < hi) {
        size_t i = lo, j = hi, mid = lo + (hi - lo) / 2;
        // The pivot is kept as a position, not a copy, since the element size is known only at run
        // time. When a swap moves the pivot element its position must follow, or later comparisons
        // would use another element.
        size_t pivot = mid;
        while (i <= j) {
            while (compare(at(i), at(pivot)) < 0) ++i;
            while (compare(at(pivot), at(j)) < 0) --j;
            if (i <= j) {
                SwapBytes(at(i), at(j), size);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                if (j == 0) break;
                --j;
            }
        }
        // Both lengths add 1 before subtracting, so an empty part (j = lo - 1 or i = hi + 1) gives
        // 0 and not a huge unsigned number. The longer part continues in the loop, which keeps the
        // recursion depth logarithmic in the count.
        if (j + 1 - lo >= hi + 1 - i) {
            if (i < hi) QuickSortRange(base, size, i, hi, compare);
            if (lo < j)
                hi = j;
            else
                return;
        } else {
            if (lo < j) QuickSortRange(base, size, lo, j, compare);
            if (i < hi)
                lo = i;
            else
                return;
        }
    }
}

// Elements that compare equal may change their order, so a caller needing a fixed order must break
// ties in compare.
void QuickSort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    if (count < 2) return;
    QuickSortRange(static_cast<unsigned char*>(base), size, 1, count, compare);
}

// Needs a buffer of 253 bytes, 252 characters and the terminator. A null or empty name, an empty
// resolved path or a longer one gives null and leaves the buffer as it was.
char* File_FullPath252(const char* name, char* buffer) {
    if (!name || !*name) return nullptr;
    std::string full = Plat_AbsolutePath(name);
    if (full.empty() || full.size() > 252) return nullptr;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return buffer;
}

/* The magnitude starts with its top 24 bits in the mantissa word (exponent
 * 158 places bit 31 of the integer at 2^31) and the rest in the guard word;
 * normalising pulls guard bits up until the hidden bit is set, so what still
 * sits in the guard word is what the float cannot hold. */
const_status FP_UIntToFloat(const uint32_t* a, uint32_t* r) {
    const uint32_t v = *a;
    if (v == 0) {
        *r = 0;
        return CNS_OK;
    }
    uint32_t working[2] = {v >> 8, v << 24};
    int16_t exponent = 158;
    // Ends because v is nonzero. For 16777217 seven shifts bring the exponent to 151 and leave
    // 0x80000000 in the guard word, hence an inexact result; for 1, 31 shifts give exponent 127.
    while (!(working[0] & 0x800000u)) {
        working[0] = (working[0] << 1) | (working[1] >> 31);
        working[1] <<= 1;
        --exponent;
    }
    const const_status status = working[1] ? CNS_INEXACT : CNS_OK;
    FP_PackFloat(0, exponent, working, r);
    return status;
}

const_status FP_IntToFloat(const int32_t* a, uint32_t* r) {
    /* the magnitude of -2^31 is 2^31, which the unsigned form holds */
    const uint32_t magnitude = *a < 0 ? 0u - uint32_t(*a) : uint32_t(*a);
    const const_status status = FP_UIntToFloat(&magnitude, r);
    // The sign is added after packing, and not for zero, so integer 0 becomes positive zero.
    if (*a < 0) *r |= 0x80000000u;
    return status;
}

/* 32 bits always fit the 53-bit mantissa: the hidden bit's position (bit 20
 * of the upper word) takes bit 31 of the integer at exponent 1054. */
const_status FP_UIntToDouble(const uint32_t* a, uint32_t* r) {
    const uint32_t v = *a;
    if (v == 0) {
        r[0] = r[1] = 0;
        return CNS_OK;
    }
    // No normalising here, in contrast to the float case: 1 is passed as {0, 0x200000} with
    // exponent 1054, leading zeros included. The third word is 0 since no bits are lost.
    uint32_t working[3] = {v >> 11, v << 21, 0};
    FP_PackDouble(0, 1054, working, r);
    return CNS_OK;
}

const_status FP_IntToDouble(const int32_t* a, uint32_t* r) {
    const uint32_t magnitude = *a < 0 ? 0u - uint32_t(*a) : uint32_t(*a);
    FP_UIntToDouble(&magnitude, r);
    if (*a < 0) r[0] |= 0x80000000u;
    return CNS_OK;
}

/* Shifts run on unsigned words so that results of 2^31 and more wrap. */
const_status FP_FloatToInt(const uint32_t* a, int32_t* r) {
    uint32_t sign, mantissa;
    int16_t exponent;
    int value_class;
    FP_UnpackFloat(a, &sign, &exponent, &mantissa, &value_class);
    *r = 0;
    if (value_class == CNS_CLASS_INF || value_class == CNS_CLASS_NAN) return CNS_INVALID;
    // Below 127 the magnitude is under 1. At 181 the mantissa is shifted left by 31 and its lowest
    // bit still reaches bit 31; beyond that the low word is 0 and the shift would be undefined.
    if (value_class == CNS_CLASS_ZERO || exponent < 127 || exponent > 181) return CNS_OK;
    // At exponent 150 the mantissa is the integer itself. 5.0 has exponent 129 and 0xA00000 >> 21
    // = 5; the right shift drops the fraction, so -2.5 gives -2.
    const uint32_t bits = exponent >= 150 ? mantissa << (exponent - 150) : mantissa >> (150 - exponent);
    *r = int32_t(sign ? 0u - bits : bits);
    return CNS_OK;
}

/* A left shift only moves upper-word bits beyond bit 31, so the lower word
 * alone gives the low 32 bits of the value. */
const_status FP_DoubleToInt(const uint32_t* a, int32_t* r) {
    uint32_t sign, mantissa[2];
    int16_t exponent;
    int value_class;
    FP_UnpackDouble(a, &sign, &exponent, mantissa, &value_class);
    *r = 0;
    if (value_class == CNS_CLASS_INF || value_class == CNS_CLASS_NAN) return CNS_INVALID;
    // The double counterparts of the float limits: 1075 is the bias plus 52 fraction bits, and
    // 1106 allows a left shift of 31.
    if (value_class == CNS_CLASS_ZERO || exponent < 1023 || exponent > 1106) return CNS_OK;
    uint32_t bits;
    if (exponent >= 1075) {
        bits = mantissa[1] << (exponent - 1075);
    } else {
        const uint64_t m = (uint64_t(mantissa[0]) << 32) | mantissa[1];
        // Truncating to 32 bits gives the wrap: 4294967301.0 has exponent 1055, the shift by 20
        // gives 2^32 + 5, and 5 remains.
        bits = uint32_t(m >> (1075 - exponent));
    }
    *r = int32_t(sign ? 0u - bits : bits);
    return CNS_OK;
}

// v is set even on invalid input because the signed conversion stores 0 first. 3000000000.0 wraps
// to a negative int32_t and the cast restores it; -1.0 becomes 0xffffffff.
const_status FP_FloatToUInt(const uint32_t* a, uint32_t* r) {
    int32_t v;
    const const_status status = FP_FloatToInt(a, &v);
    *r = uint32_t(v);
    return status;
}

const_status FP_DoubleToUInt(const uint32_t* a, uint32_t* r) {
    int32_t v;
    const const_status status = FP_DoubleToInt(a, &v);
    *r = uint32_t(v);
    return status;
}
