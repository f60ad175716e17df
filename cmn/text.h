// Small text helpers shared by the programs.
#pragma once
#include <string>

// The text of a string that may be missing (a COMINF string slot that is not
// set, an optional argument): "" for null.
inline std::string Str_OrEmpty(const char *s) { return s ? std::string(s) : std::string(); }
