// Fixed-point and accumulator constants of the KX DSP extension: the four
// formats, their conversions to and from the integer and floating types,
// and their arithmetic.
//
//   __fixed        one word, value v / 2^31, significant bits 31..16
//   long __fixed   one word, value v / 2^31, all 32 bits significant
//   __accum        64-bit integer, value v / 2^55, significant bits 63..40
//   long __accum   64-bit integer, value v / 2^55, significant bits 63..24
//
// Results are cut to their type's grid: rounded half up when the target's
// fix_round setting is 1, otherwise the bits below the grid are cleared
// (toward minus infinity).  The plain entries return status 2 with the
// wrapped bits of an out-of-range result; the "Sat" entries store the
// largest or smallest pattern instead and return 0.  Statuses are those of
// cmn/arith.h.
#ifndef KX_CMN_FIXED_H
#define KX_CMN_FIXED_H

#include <cstdint>

#include "cmn/arith.h"

constexpr uint32_t CNS_FIXED_MAX = 0x7FFF0000u;
constexpr uint32_t CNS_LONG_FIXED_MAX = 0x7FFFFFFFu;
constexpr uint32_t CNS_FIXED_MIN = 0x80000000u;  // -1.0, both fixed types
constexpr int64_t CNS_ACCUM_MAX = int64_t(0x7FFFFF0000000000);
constexpr int64_t CNS_LONG_ACCUM_MAX = int64_t(0x7FFFFFFFFF000000);
constexpr int64_t CNS_ACCUM_MIN = int64_t(0x8000000000000000u);  // -256.0, both accumulator types

// Rounding and rounding-overflow helpers (the masks name bits of the cell).
int Cns_Round32(uint32_t* cell, uint32_t mask, uint32_t addend);
int Cns_Round64(int64_t* cell, uint32_t lower_mask, uint32_t upper_mask, int64_t addend);
const_status Cns_CheckSat32(const uint32_t* cell, uint32_t sign_mask, uint32_t limit_mask);
const_status Cns_CheckSat64(const int64_t* cell, uint32_t lower_sign_mask, uint32_t upper_sign_mask,
                            uint32_t lower_limit_mask, uint32_t upper_limit_mask);

// Between the fixed-point types.
const_status Cns_FixedToLongFixed(const uint32_t* a, uint32_t* r);
const_status Cns_LongFixedToFixed(const uint32_t* a, uint32_t* r);
const_status Cns_LongFixedToFixedSat(const uint32_t* a, uint32_t* r);
const_status Cns_FixedToAccum(const uint32_t* a, int64_t* r);      // also to long __accum
const_status Cns_LongFixedToAccum(const uint32_t* a, int64_t* r);
const_status Cns_AccumToFixed(const int64_t* a, uint32_t* r);      // also to long __fixed
const_status Cns_AccumToFixedSat(const int64_t* a, uint32_t* r);
const_status Cns_AccumToLongFixedSat(const int64_t* a, uint32_t* r);
const_status Cns_LongAccumToAccum(const int64_t* a, int64_t* r);
const_status Cns_LongAccumToFixed(const int64_t* a, uint32_t* r);
const_status Cns_LongAccumToFixedSat(const int64_t* a, uint32_t* r);

// From floating types (float one word, double and long double two words).
const_status Cns_FloatToFixed(const uint32_t* a, uint32_t* r);
const_status Cns_DoubleToFixed(const uint32_t* a, uint32_t* r);
const_status Cns_LongDoubleToFixed(const uint32_t* a, uint32_t* r);
const_status Cns_FloatToLongFixed(const uint32_t* a, uint32_t* r);
const_status Cns_DoubleToLongFixed(const uint32_t* a, uint32_t* r);
const_status Cns_LongDoubleToLongFixed(const uint32_t* a, uint32_t* r);
const_status Cns_FloatToAccum(const uint32_t* a, int64_t* r);
const_status Cns_DoubleToAccum(const uint32_t* a, int64_t* r);
const_status Cns_LongDoubleToAccum(const uint32_t* a, int64_t* r);
const_status Cns_FloatToLongAccum(const uint32_t* a, int64_t* r);
const_status Cns_DoubleToLongAccum(const uint32_t* a, int64_t* r);
const_status Cns_LongDoubleToLongAccum(const uint32_t* a, int64_t* r);

// To floating types.
const_status Cns_FixedToFloat(const uint32_t* a, uint32_t* r);
const_status Cns_LongFixedToFloat(const uint32_t* a, uint32_t* r);
const_status Cns_FixedToDouble(const uint32_t* a, uint32_t* r);
const_status Cns_LongFixedToDouble(const uint32_t* a, uint32_t* r);
const_status Cns_LongFixedToLongDouble(const uint32_t* a, uint32_t* r);
const_status Cns_AccumToFloat(const int64_t* a, uint32_t* r);
const_status Cns_LongAccumToFloat(const int64_t* a, uint32_t* r);
const_status Cns_AccumToDouble(const int64_t* a, uint32_t* r);
const_status Cns_LongAccumToDouble(const int64_t* a, uint32_t* r);
const_status Cns_LongAccumToLongDouble(const int64_t* a, uint32_t* r);

// Between fixed-point and 64-bit integer types.
const_status Cns_FixedToInt(const uint32_t* a, int64_t* r);
const_status Cns_LongFixedToInt(const uint32_t* a, int64_t* r);
const_status Cns_AccumToInt(const int64_t* a, int64_t* r);
const_status Cns_LongAccumToInt(const int64_t* a, int64_t* r);
const_status Cns_AccumToUInt(const int64_t* a, uint64_t* r);
const_status Cns_LongAccumToUInt(const int64_t* a, uint64_t* r);
const_status Cns_IntToFixed(const int64_t* a, uint32_t* r);
const_status Cns_IntToLongFixed(const int64_t* a, uint32_t* r);
const_status Cns_UIntToFixed(const uint64_t* a, uint32_t* r);
const_status Cns_UIntToLongFixed(const uint64_t* a, uint32_t* r);
const_status Cns_IntToAccum(const int64_t* a, int64_t* r);
const_status Cns_IntToLongAccum(const int64_t* a, int64_t* r);

// Arithmetic.  Comparisons use Cns_*Int32 (fixed types) and Cns_*Int64
// (accumulators); accumulator negation is Cns_NegInt64.
const_status Cns_AddFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_AddLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_AddFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_AddLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_AddAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_AddLongAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_SubFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_SubLongAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_MulFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_MulLongAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_DivFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_DivLongAccum(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_NegFixed(const uint32_t* a, uint32_t* r);  // both fixed types
const_status Cns_NegFixedSat(const uint32_t* a, uint32_t* r);
const_status Cns_NegLongFixedSat(const uint32_t* a, uint32_t* r);

#endif
