// Floating literal conversion: the text of a decimal floating literal into
// the target's IEEE single or double bit pattern, computed without the host's
// floating-point arithmetic and following the target's floating-point
// configuration in the common parameter record.  Problems are left in the
// conversion status word `lit_errno` (frt/lit_int.h).
#pragma once
#include <cstdint>

#include "frt/lit_int.h"

// Converts the literal at text (white space and a sign may precede it; one
// suffix letter f, F, l or L is consumed).  Returns three words in host
// order, the value's bits most significant word first: a single in word 0, a
// double in words 0 and 1, the other words 0.  *end (when given) is set
// behind the last consumed character.  The words stay valid until the next
// call.
const uint32_t* lit_strtod(const char* text, const char** end);

// The value digits[0].digits[1..16] x 10^exp10 (17 decimal digits '0'..'9')
// as a single or double bit pattern; neg sets the sign bit.
uint32_t lit_single(bool neg, const char* digits, int exp10);
uint64_t lit_double(bool neg, const char* digits, int exp10);
