// The C++ name demangler of the linker: turns the length-prefixed encoding of the
// C++ front end (names and classes as a decimal length and the characters, function
// signatures after a double underscore, special symbols with fixed prefixes) into
// the readable text that messages and lists print.  A name that cannot be read
// completely is given back as it stands.
#pragma once
#include <cstddef>

// out receives the text to print: 0 when the name was decoded (the text lives in a
// static buffer, valid until the next call), 1 when it was not (the name itself, or
// the name with a three-character prefix shortened to its first character).
int demangleSymbolName(const char* name, const char** out);

// The decoder proper: writes the C string into buffer (size bytes); error is 1 on
// any failure (also on overflow), overflow 1 when the text did not fit, needed the
// size a retry would need.
void demangleName(const char* text, char* buffer, size_t size, int* error, int* overflow, size_t* needed);
