/*
 * Checked arithmetic for constant folding: each operation computes its result
 * and sets a flag when the fold must not be done (integer overflow, division by
 * zero, a domain or range error of a power or square root).  Also the NaN and
 * infinity tests on constant bit patterns, the two-word 64-bit integer to
 * double conversion, the back end's quicksort and the full-path routine.
 * Floating operations use the host's IEEE double; long double is the double.
 */
#ifndef BORVELKX_BACKMAIN_CHECKED_ARITH_H
#define BORVELKX_BACKMAIN_CHECKED_ARITH_H

#include <cstddef>
#include <cstdint>

#include "cmn/arith.h"

typedef double LongDouble;

/* A power of two, 1 included and 0 not; a signed value is asked by its
 * magnitude or after a test that it is positive. */
constexpr bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

void Ovf_AddInt(int32_t* flag, int32_t* result, int32_t a, int32_t b);
void Ovf_SubInt(int32_t* flag, int32_t* result, int32_t a, int32_t b);
void Ovf_MulInt(int32_t* flag, int32_t* result, int32_t a, int32_t b);
void Ovf_CubeInt(int32_t* flag, int32_t* result, int32_t a);
void Ovf_DivInt(int32_t* flag, int32_t* result, int32_t a, int32_t b);
void Ovf_ModInt(int32_t* flag, int32_t* result, int32_t a, int32_t b);
void Ovf_ShlInt(int32_t* flag, int32_t* result, int32_t a, int32_t count);
void Ovf_ShrInt(int32_t* flag, int32_t* result, int32_t a, int32_t count);
void Ovf_NegInt(int32_t* flag, int32_t* result, int32_t a);
void Ovf_AddInt64(int32_t* flag, int64_t* result, int64_t a, int64_t b);
void Ovf_SubInt64(int32_t* flag, int64_t* result, int64_t a, int64_t b);
void Ovf_NegInt64(int32_t* flag, int64_t* result, int64_t a);
void Ovf_DivInt64(int64_t a, int64_t b, int32_t* flag, void* spare, int64_t* result);
void Ovf_MulInt64(int64_t a, int64_t b, int32_t* flag, void* spare, int64_t* result);
void Ovf_PowInt(int32_t a, int32_t n, int32_t* flag, void* spare, int32_t* result);
void Ovf_PowInt64(int64_t a, int64_t n, int32_t* flag, void* spare, int64_t* result);

void Ovf_SqrtFloat(float x, int32_t* flag, void* spare, float* result);
void Ovf_SqrtDouble(double x, int32_t* flag, void* spare, double* result);
void Ovf_SqrtLong(LongDouble x, int32_t* flag, void* spare, LongDouble* result);
void Ovf_PowFloat(float x, int32_t n, int32_t* flag, void* spare, float* result);
void Ovf_PowDouble(double x, int32_t n, int32_t* flag, void* spare, double* result);
void Ovf_PowDoubleAlt(double x, int64_t n, int32_t* flag, void* spare, double* result);
void Ovf_PowLong(LongDouble x, int32_t n, int32_t* flag, void* spare, LongDouble* result);
void Ovf_PowDoubleInt(LongDouble x, int64_t n, int32_t* flag, void* spare, LongDouble* result);

/* Complex constants: real part first. */
void Ovf_AbsComplexFloat(const float z[2], int32_t* flag, void* spare, float* result);
void Ovf_AbsComplexDouble(const double z[2], int32_t* flag, void* spare, double* result);
void Ovf_AbsComplexLong(const LongDouble z[2], int32_t* flag, void* spare, LongDouble* result);
void Ovf_MulComplexFloat(const float a[2], const float b[2], int32_t* flag, void* spare, float result[2]);
void Ovf_MulComplexDouble(const double a[2], const double b[2], int32_t* flag, void* spare, double result[2]);
void Ovf_DivComplexFloat(const float a[2], const float b[2], int32_t* flag, void* spare, float result[2]);
void Ovf_DivComplexDouble(const double a[2], const double b[2], int32_t* flag, void* spare, double result[2]);
void Ovf_DivComplexLong(const LongDouble a[2], const LongDouble b[2], int32_t* flag, void* spare, LongDouble result[2]);
void Ovf_PowComplexFloat(const float z[2], int32_t n, int32_t* flag, void* spare, float result[2]);
void Ovf_PowComplexDouble(const double z[2], int32_t n, int32_t* flag, void* spare, double result[2]);
void Ovf_PowComplexLong(const LongDouble z[2], int32_t n, int32_t* flag, void* spare, LongDouble result[2]);
void Ovf_PowComplexDoubleInt(const double z[2], int64_t n, int32_t* flag, void* spare, double result[2]);
void Ovf_PowComplexLongInt(const LongDouble z[2], int64_t n, int32_t* flag, void* spare, LongDouble result[2]);

int IsNaNDouble(uint32_t lower, uint32_t upper);
int IsNaNFloat(uint32_t word);
int IsInfDouble(uint32_t lower, uint32_t upper);
int IsInfFloat(uint32_t word);

/* The operand is two 32-bit words, most significant first. */
double Int64ToDouble(const uint32_t words[2]);
LongDouble Int64ToLongDouble(const uint32_t words[2]);
void U64_Increment(uint32_t words[2]);
void U64_Negate(uint32_t words[2]);
int U64_LeadingZeros(const uint32_t words[2]);
void U64_ShiftLeft(uint32_t words[2], int count);
void U64_ShiftRight(uint32_t words[2], int count);

/* 32-bit integer <-> floating conversions on the target's bit patterns (float:
 * one word; double: two words, most significant first), rounded and packed by
 * the constant folder's pack steps so that they follow the target's rounding
 * and FPU settings.  Integer to float reports CNS_INEXACT when bits were
 * dropped; floating to integer gives 0 for magnitudes below 1 or too large to
 * reach the low 32 bits, wraps for 2^31 and above, and reports CNS_INVALID
 * (result 0) for infinity and NaN. */
const_status FP_UIntToFloat(const uint32_t* a, uint32_t* r);
const_status FP_IntToFloat(const int32_t* a, uint32_t* r);
const_status FP_UIntToDouble(const uint32_t* a, uint32_t* r /*[2]*/);
const_status FP_IntToDouble(const int32_t* a, uint32_t* r /*[2]*/);
const_status FP_FloatToInt(const uint32_t* a, int32_t* r);
const_status FP_DoubleToInt(const uint32_t* a /*[2]*/, int32_t* r);
/* The unsigned entries take the signed conversion's bits. */
const_status FP_FloatToUInt(const uint32_t* a, uint32_t* r);
const_status FP_DoubleToUInt(const uint32_t* a /*[2]*/, uint32_t* r);

void QuickSort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

/* The absolute path of name in buffer (at most 252 characters), or null. */
char* File_FullPath252(const char* name, char* buffer);

#endif
