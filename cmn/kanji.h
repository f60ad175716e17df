// Kanji code conversion between EUC and Shift-JIS (JIS X 0208): the front
// end converts string literals whose output code differs from the source's,
// the assembler converts whole source lines.  A character without a form in
// the other code becomes a blank; what is said about it is the caller's.
#pragma once
#include <cstdint>

// Class of the character at text: 1 single byte below 0x80; 2 half-width
// katakana; 3 two-byte character; 4 EUC three-byte character (0x8F lead);
// 0 anything else.  At most the bytes of one character are read.
int euc_class(const unsigned char* text);
int sjis_class(const unsigned char* text);

// Told of each character that has no form in the other code: its bytes as
// upper-case hexadecimal, two digits a byte.
using Kanji_Unmapped = void (*)(void* context, const char* hex);

// Converts length source bytes into dst and returns the bytes written (at
// most twice length).  The source is walked a character at a time by the
// lengths of its own code; a character cut off by the end of the run is not
// read beyond it.  `unmapped` may be null.
long euc_to_sjis(unsigned char* dst, const unsigned char* src, long length, Kanji_Unmapped unmapped, void* context);
long sjis_to_euc(unsigned char* dst, const unsigned char* src, long length, Kanji_Unmapped unmapped, void* context);
