// Target constant arithmetic: folding of float, double, long double, 64-bit
// and 32-bit integer and address-word constants exactly as the KX processor
// computes them.
//
// Floating values are held in their target IEEE 754 bit patterns and every
// operation runs on integers (unpack, compute, round, pack), so the folded
// result never depends on the host FPU: the target's denormals-are-zero and
// round-toward-zero settings are honoured, and only one NaN pattern is ever
// produced.  Every entry takes pointers to its operand cells and then to its
// result cell, and returns a const_status.
//
// Cells:  float       one word, the single-precision pattern
//         double      two words, most significant first (word 0: sign,
//                     exponent, upper 20 fraction bits); long double is the
//                     double cell
//         integer     the host 64-bit integer (low word first)
//         word        one 32-bit value (address words, 32-bit fixed point)
#ifndef KX_CMN_ARITH_H
#define KX_CMN_ARITH_H

#include <cstdint>

typedef uint16_t const_status;

enum : const_status {
  CNS_OK = 0,          // exact or ordinary result
  CNS_INVALID = 1,     // NaN produced or met, unordered ordered comparison,
                       // infinity/NaN converted to an integer or fixed type
  CNS_OVERFLOW = 2,    // rounded result beyond the largest finite value
                       // (fixed point: outside the destination's range)
  CNS_UNDERFLOW = 3,   // nonzero result became zero
  CNS_DIVZERO_FP = 4,  // finite nonzero / zero
  CNS_INEXACT = 5,     // integer or fixed-point to floating dropped bits
  CNS_DIVZERO_INT = 6, // integer or fixed-point division by zero
};

// value_class of an unpacked floating value.
enum : int {
  CNS_CLASS_FINITE = 0,
  CNS_CLASS_ZERO = 1,  // also a denormal treated as zero
  CNS_CLASS_INF = 2,
  CNS_CLASS_NAN = 3,
};

// The only NaN patterns the folder produces.
constexpr uint32_t CNS_FLOAT_NAN = 0x7F800001u;
constexpr uint32_t CNS_DOUBLE_NAN_HI = 0x7FF00000u;
constexpr uint32_t CNS_DOUBLE_NAN_LO = 0x00000001u;

// Target settings the folder reads from the current common parameter record
// (COMINF) at every call; without a record every setting is 0.
struct Cns_TargetSettings {
  int16_t cpu_type = 0;     // 0 KXA, 1 KXB, 2 KXD, 4 KXE
  uint8_t fpu_type = 0;     // bit 0 denormals are zero, bit 1 round toward zero, bit 2 FPU
  uint8_t advance_mode = 0; // bit 1: the later KXB variant (KXM, KXMFPU)
  uint8_t dsp_option = 0;   // bit 3: fixed_noround
  uint8_t fix_round = 0;    // 1: fixed-point conversions round half up
};
Cns_TargetSettings Cns_GetTarget();

// Rule codes of the special-operand tables.
enum : int {
  CNS_RULE_COMPUTE = 0,
  CNS_RULE_A = 1,        // the result is operand a's pattern
  CNS_RULE_B = 2,        // the result is operand b's pattern
  CNS_RULE_ZERO = 3,     // zero with the rule's sign
  CNS_RULE_INF = 4,      // infinity with the rule's sign
  CNS_RULE_NAN = 5,      // the NaN pattern, status 1
  CNS_RULE_INF_DIV0 = 6, // infinity with the rule's sign, status 4
};
int Cns_FloatAddClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign);
int Cns_MulClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign);
int Cns_DivClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign);

// Unpack, round and pack steps.  A working mantissa is the mantissa word(s)
// followed by a guard word whose bit 31 is the half bit, bit 30 the next bit
// and bit 29 the sticky bit (bits 28..0 stay zero once shifted into).
const_status FP_UnpackFloat(const uint32_t* cell, uint32_t* sign, int16_t* exponent, uint32_t* mantissa, int* value_class);
const_status FP_UnpackDouble(const uint32_t* cell, uint32_t* sign, int16_t* exponent, uint32_t* mantissa /*[2]*/, int* value_class);
int Cns_UnpackFloat(const uint32_t* cell, uint32_t* sign, int32_t* exponent, uint32_t* mantissa);
int Cns_UnpackDouble(const uint32_t* cell, uint32_t* sign, int64_t* exponent, uint64_t* mantissa);
const_status FP_PackFloat(uint32_t sign, int16_t exponent, uint32_t* working /*[2]*/, uint32_t* result);
const_status FP_PackDouble(uint32_t sign, int16_t exponent, uint32_t* working /*[3]*/, uint32_t* result);
void FP_RoundFloat(int16_t* exponent, uint32_t* working /*[2]*/);
void FP_RoundDouble(int16_t* exponent, uint32_t* working /*[3]*/);
const_status Cns_PackFloat(uint32_t sign, int32_t exponent, uint64_t magnitude, uint32_t* result);
const_status Cns_PackDouble(uint32_t low_bits, uint32_t sign, int64_t exponent, uint64_t magnitude, uint32_t* result);
int Cns_RoundUpFloat(uint64_t magnitude);
int Cns_RoundUpDouble(uint64_t magnitude);
// True when doubles follow the FPU settings (KXE, KXMFPU).
bool Cns_DoubleFpuRule();

// Conversions.
const_status Cns_IntToFloat(const int64_t* a, uint32_t* r);
const_status Cns_UIntToFloat(const uint64_t* a, uint32_t* r);
const_status Cns_IntToDouble(const int64_t* a, uint32_t* r);
const_status Cns_UIntToDouble(const uint64_t* a, uint32_t* r);
const_status Cns_IntToLongDouble(const int64_t* a, uint32_t* r);
const_status Cns_UIntToLongDouble(const uint64_t* a, uint32_t* r);
const_status Cns_FloatToInt(const uint32_t* a, int64_t* r);
const_status Cns_FloatToUInt(const uint32_t* a, uint64_t* r);
const_status Cns_DoubleToInt(const uint32_t* a, int64_t* r);
const_status Cns_LongDoubleToInt(const uint32_t* a, int64_t* r);
const_status Cns_LongDoubleToUInt(const uint32_t* a, uint64_t* r);
const_status Cns_FloatToDouble(const uint32_t* a, uint32_t* r);
const_status Cns_DoubleToFloat(const uint32_t* a, uint32_t* r);
const_status Cns_Copy8(const void* a, void* r);

// Unary operations.
const_status Cns_NegFloat(const uint32_t* a, uint32_t* r);
const_status Cns_NegDouble(const uint32_t* a, uint32_t* r);
const_status Cns_NotFloat(const uint32_t* a, int64_t* r);
const_status Cns_NotDouble(const uint32_t* a, int64_t* r);
const_status Cns_NotInt32(const uint32_t* a, int64_t* r);
const_status Cns_NotInt64(const int64_t* a, int64_t* r);
const_status Cns_NegInt64(const int64_t* a, int64_t* r);
const_status Cns_ComplInt64(const int64_t* a, int64_t* r);

// Floating arithmetic (long double uses the double entries).
const_status Cns_AddFloat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubFloat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulFloat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivFloat(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_AddDouble(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubDouble(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_MulDouble(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_DivDouble(const uint32_t* a, const uint32_t* b, uint32_t* r);

// Floating comparisons.  The compare entries return -1 unordered, 0 less,
// 1 equal, 2 greater; the truth entries write a 64-bit 0 or 1.
int Cns_CompareFloat(const uint32_t* a, const uint32_t* b);
int Cns_CompareDouble(const uint32_t* a, const uint32_t* b);
int Cns_CompareLongDouble(const uint32_t* a, const uint32_t* b);
const_status Cns_EqFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_NeFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LtFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LeFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GtFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GeFloat(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_EqDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_NeDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LtDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LeDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GtDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GeDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_EqLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_NeLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LtLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_LeLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GtLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);
const_status Cns_GeLongDouble(const uint32_t* a, const uint32_t* b, int64_t* r);

// 64-bit integer operations; add, subtract and multiply wrap modulo 2^64.
const_status Cns_AddInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_SubInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_MulInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_DivInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_RemInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_DivUInt64(const uint64_t* a, const uint64_t* b, uint64_t* r);
const_status Cns_RemUInt64(const uint64_t* a, const uint64_t* b, uint64_t* r);
const_status Cns_OrInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_XorInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_AndInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_ShrInt64(const int64_t* a, const int64_t* count, int64_t* r);
const_status Cns_ShlInt64(const int64_t* a, const int64_t* count, int64_t* r);
const_status Cns_ShrUInt64(const uint64_t* a, const int64_t* count, uint64_t* r);
const_status Cns_ShlUInt64(const uint64_t* a, const int64_t* count, uint64_t* r);
const_status Cns_EqInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_NeInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_LtInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_LeInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_GtInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_GeInt64(const int64_t* a, const int64_t* b, int64_t* r);
const_status Cns_LtUInt64(const uint64_t* a, const uint64_t* b, int64_t* r);
const_status Cns_LeUInt64(const uint64_t* a, const uint64_t* b, int64_t* r);
const_status Cns_GtUInt64(const uint64_t* a, const uint64_t* b, int64_t* r);
const_status Cns_GeUInt64(const uint64_t* a, const uint64_t* b, int64_t* r);

// 32-bit signed comparisons (the 32-bit fixed-point types), 64-bit 0 or 1.
const_status Cns_EqInt32(const int32_t* a, const int32_t* b, int64_t* r);
const_status Cns_NeInt32(const int32_t* a, const int32_t* b, int64_t* r);
const_status Cns_LtInt32(const int32_t* a, const int32_t* b, int64_t* r);
const_status Cns_LeInt32(const int32_t* a, const int32_t* b, int64_t* r);
const_status Cns_GtInt32(const int32_t* a, const int32_t* b, int64_t* r);
const_status Cns_GeInt32(const int32_t* a, const int32_t* b, int64_t* r);

// Address words: wrapping add and subtract, unsigned comparisons writing
// one word 0 or 1.
const_status Cns_AddWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_SubWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_EqWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_NeWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_LtWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_LeWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_GtWord(const uint32_t* a, const uint32_t* b, uint32_t* r);
const_status Cns_GeWord(const uint32_t* a, const uint32_t* b, uint32_t* r);

// Multi-word numbers: n 32-bit words, most significant first, in place on a.
void MP_Add(uint32_t* a, const uint32_t* b, int n);
void MP_Sub(uint32_t* a, const uint32_t* b, int n);
void MP_Neg(uint32_t* a, int n);
int MP_Compare(const uint32_t* a, const uint32_t* b, int n);

// Byte order and string helpers.
int Swap32(const uint32_t* source, uint32_t* result);
int Swap16(const uint16_t* source, uint16_t* result);
const char* Str_Find(const char* text, const char* pattern);

#endif
