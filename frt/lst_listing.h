// The source listing from the listing-information file (one record per
// source line, written by the preceding language front end).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Reads the listing-information file named by the record and writes the
// listing to list_out under the list options (0x01 source, 0x02 object
// listing, 0x08 include files, 0x10 macro expansions).  Counts the
// diagnostics it names into the record; returns whether an error was counted.
bool lst_read(FILE* list_out, uint16_t options);
// Lists one source line (marker 0 none, 1 " X  ", 2 "  E ").
void lst_line(const char* text, long n, int marker);

// Helpers of the listing.
std::string lst_rightAligned(const std::string& digits, int width);
std::string utoa_r(uint32_t v, int width);
std::string itoa_r(int32_t v, int width);
std::string lst_basename(const std::string& path, int width);
int lst_tabsp(int column, int tab);
bool lst_mblead(unsigned char c);
bool lst_mbtail(const char* text, long pos);
