// Constant folding of IL expression trees and the tests that tell whether a
// tree is a constant expression of the sort a context needs (an integer
// constant, an address constant).
#pragma once
#include <cstdint>

struct FeIlaNode;

// A 64-bit integer value normalised to the width of an integer type code:
// sign-extended for even (signed) codes, zero-extended for odd ones; codes
// 8 and 9 and non-integer codes as they are.
int64_t cut_int(int64_t value, int code);
