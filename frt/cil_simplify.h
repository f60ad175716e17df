// The IL expression simplifier: rewrites an expression tree bottom-up before
// CIL generation checks the arguments of a built-in call, so that constant
// arguments arrive folded.  It drops computations whose value is unused,
// narrows arithmetic done on converted narrow operands, folds constants,
// reassociates chains of like operators so that their constants meet,
// applies algebraic identities, and expands the unsigned conversions with
// float that the FPU cannot do directly.  Every rewrite keeps the source
// position of the node it replaces.
#pragma once
#include <cstdint>

struct FeIlaNode;
struct FeCominf;

// The record settings the simplifier reads.
struct CilSimplifySettings {
  int information = 0;     // COMINF "information": 1 reports removed expressions (message 10)
  int optimize = 0;        // COMINF "optimize"
  int fpu_type = 0;        // COMINF "fpu type info" (bit 2: FPU)
  int cpu_type = 0;        // COMINF "cpu type"
  uint32_t aggressive = 0; // COMINF "aggressie" (bit 1: floating division by a reciprocal)
};
extern CilSimplifySettings cil_simplifySettings;
// Takes the settings from a record (the aggressive word is kept as it is).
void cil_simplifySetup(const FeCominf* c);

// Bits of cil_msgstate.fold_status set while folding.
enum : uint8_t {
  CIL_FOLD_OVERFLOW = 0x02,
  CIL_FOLD_DIVZERO = 0x04,
  CIL_FOLD_INVALID = 0x08
};

// An operator of an array type carries the array's size in bytes in its
// first payload word (index arithmetic reads it).
// Simplifies the subtree at node and returns its (possibly new) root, linked
// where node was.
FeIlaNode* cil_simplify(FeIlaNode* node);

// Helpers.
// The folding-table class of a type: 0 signed integers, 1 unsigned integers
// and pointers, 2 float, 3 double, 4 long double, 5/9 and 6/10 the two
// fixed-point types (9 and 10 with attribute 0x200), 7 and 8 the
// accumulators; any other type is internal error 4127.
int cil_typeClass(uint16_t type);
// Whether node is a constant whose value, converted to type, equals the
// 64-bit value (lo, hi).
bool cil_isConstant(const FeIlaNode* node, uint32_t lo, uint32_t hi, uint16_t type);
// k + 1 when the 64-bit value is 2^k, else 0 (2^63 gives 0 when signed).
int cil_powerOfTwo(uint32_t lo, uint32_t hi, bool is_signed);
// The smallest (minimum set) or largest value of an integer or pointer type.
int64_t cil_typeMax(bool minimum, uint16_t type);
// The relation with its result negated (negate set) or its operands swapped.
int cil_swapRelation(int kind, bool negate);
