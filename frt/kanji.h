// Kanji code conversion of string-literal text for the front end: the
// shared converters, with warning 1023 at the literal's file and line for a
// character that has no form in the other code.
#pragma once
#include <cstdint>

#include "cmn/kanji.h"

long euc_to_sjis(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line);
long sjis_to_euc(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line);
