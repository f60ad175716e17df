// Integer and fixed-point literal conversion, and the front end's
// overlap-safe byte copy.  The converters report problems through the
// conversion status word, which the caller clears before a call and reads
// after it.
#pragma once
#include <cstddef>
#include <cstdint>

// Conversion status word of the literal converters: 0 untouched; 1100 value
// overflow (integer part of a fixed-point literal above 255, integer literal
// beyond 64 bits, floating exponent with more than three digits); 1200 invalid
// base; 1202 digits ignored; 1206 decimal exponent of 1000 or more; 1230
// floating overflow; 1240 floating underflow.
extern int lit_errno;

// Converts an integer literal (white space, an optional sign, an optional
// base prefix, digits, an optional u/l suffix).  Base 0 takes the base from
// the prefix.  *end (when given) is set behind the consumed characters,
// suffix included.
uint64_t lit_strtoll(const char* text, const char** end, int base);

// Converts a fixed-point literal (decimal digits, an optional fraction, and
// one of the suffixes r, R, a, A) and stores the type code and value into the
// current token `wd`.  Any other suffix leaves the token unchanged.
void lit_fixed(const char* text);

// Copies n bytes from src to dst; correct when the two areas overlap.
void byte_move(void* dst, const void* src, size_t n);
