// Kanji code conversion between EUC and Shift-JIS (JIS X 0208), for string
// literals whose output code differs from the source's code.
#pragma once
#include <cstdint>

// Class of the character at text: 1 single byte below 0x80; 2 half-width
// katakana; 3 two-byte character; 4 EUC three-byte character (0x8F lead);
// 0 anything else.  At most the bytes of one character are read.
int euc_class(const unsigned char* text);
int sjis_class(const unsigned char* text);

// Converts length source bytes into dst and returns the bytes written (at
// most twice length).  A character without a form in the other code becomes
// a blank, with warning 1023 at the literal's file number and line.
long euc_to_sjis(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line);
long sjis_to_euc(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line);
