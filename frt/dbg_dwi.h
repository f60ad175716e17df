// The compact type information file (.dwi): for every described symbol its
// number and a short byte string coding its type, the include nesting of the
// unit, and whether a structure stayed incomplete.  Kept in memory and
// written whole at unit end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TyBlk;

// Starts the file: header, head block and an empty symbol block.
void dwi_begin();
// The header: 0x00, "DISC" and the 12 digits YYMMDDhhmmss of the compile
// start time ("dd-Mmm-yyyy hh:mm:ss").
void dwi_write_header(std::vector<uint8_t>& out, const std::string& start_time);
// The two-digit number of a month name ("Jan" -> "01"); "00" when unknown.
void dwi_month(const char* name, char* out);
// Appends the type code string of a chain; returns its length.
long dwi_type_code(std::vector<uint8_t>& out, TyBlk* type);
// A symbol record {number, length, type code string}.
void dwi_symbol(int32_t symno, TyBlk* type);
// Notes a structure, union or enumeration that may still be incomplete.
void dwi_note_tag(TyBlk* type);
// One include nesting deeper than 1.
void dwi_add_include(int level, int fileno);
// Completes the file and writes it into the front end's record for it.
void dwi_finish();
// The whole file as dwi_finish writes it.
std::vector<uint8_t> dwi_image();
