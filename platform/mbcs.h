// The double-byte code page of the system's texts (Shift-JIS, code page 932).
// Texts are kept in UTF-8 inside the programs; where a file or a console
// expects Shift-JIS they are converted on output.
#pragma once
#include <cstdio>
#include <string>

// True when the byte is the first byte of a double-byte CP932 character
// (0x81 to 0x9f and 0xe0 to 0xfc): how listings and paths are taken apart.
inline bool Plat_IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}
// True when the byte may begin a double-byte character of a source text
// (0x81 to 0x9f and 0xe0 to 0xef): the front end and the assembler check
// their input against this narrower range.
inline bool Plat_IsSourceLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xef);
}

// UTF-8 text converted to CP932 bytes.  Characters that CP932 cannot hold are
// written as '?'; invalid UTF-8 bytes are passed through unchanged.
std::string Plat_ToShiftJis(const std::string &utf8);
// CP932 bytes converted to UTF-8 (for reading such files back); bytes that do
// not convert pass through unchanged.
std::string Plat_FromShiftJis(const std::string &sjis);

// Writes a UTF-8 text to a stream as CP932.  Returns the number of bytes
// written, or -1 on a write error.
int Plat_WriteShiftJis(FILE *stream, const std::string &utf8);
// printf-style formatting of a UTF-8 format and arguments, written as CP932.
int Plat_PrintShiftJis(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
