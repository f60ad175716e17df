// kxctil, the tool that finishes a compilation: messages, statistics and the
// listing, the C++ template work files, the clean-up of intermediate files,
// and "Object created" / "Object not created".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmn/cominf.h"

struct TilState {
  COMINF *cmn = nullptr;
  std::string sysdir;
  FILE *log = nullptr;
  bool completed = false;
  bool error_seen = false;
  bool fatal_seen = false;
  // The phases did not complete and no recorded message says why: the phase
  // that failed printed its failure itself (its message file could not be
  // written, as on a full disk).
  bool failure_printed = false;
  // A recorded message is a failure to write an output (3300 to 3304): an
  // output of kxctil's own on the same disk then meets the same failure.
  bool output_failure_relayed = false;
  std::string failed_name;  // target named by message 3308
};
extern TilState Til;

[[noreturn]] void til_fatal(int number);
// The same for a message about one file or environment variable, which it
// names (3300 to 3304, 3308, 3321, 3324).
[[noreturn]] void til_fatal(int number, const std::string &name);
void til_puts(const std::string &text, FILE *stream);
// The message output: the -extra=temp file (append) or standard output.
FILE *til_openout();
void til_closeout(FILE *f);

// Moves a finished file to its final name (0, or 3300/3301 as File_Copy).
// Callers check til_samefile first: a file moved onto itself stays put.
int til_replace(const char *source, const std::string &target);
bool til_samefile(const std::string &a, const std::string &b);

void til_msgcat();
void til_listing();
// Writes the unit's make rule when -dependfile asks for one (or ends with 3324).
void til_dependfile();

// Catalogue index: reads kxcerr.msg pairs and writes kxcerr.off.  Returns 0,
// or the failing number (3300, 3301, 4063, 4064).
int til_writeindex(const std::string &msgfile, const std::string &offfile);
