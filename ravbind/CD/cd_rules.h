// The shared name and number rules of option values.  The tests give no message;
// each command says what it reports when a rule fails.
#pragma once
#include <cstdint>

#include "CM/cm_endian.h"

bool isSymbolName(const char* name);
bool isSectionPattern(const char* name);
bool isSymbolSignature(const char* name);
bool isDecimalDigit(char c);
int toAddress(const char* text, CMValue64& out);
int toDecimal(const char* text, uint32_t& out);
int toBoundedHex(const char* text, uint32_t& out, uint32_t upper, uint32_t lower);

// Names used by the command classes for the same rules.
inline bool isValidSectionName(const char* name) { return isSymbolName(name); }
inline bool isValidSymbolName(const char* name) { return isSymbolSignature(name); }
