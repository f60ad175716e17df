// Preprocess-only run of the front end: the source named in a .cmn file is
// read through the lexer and the preprocessor and written out as text, one
// output line per source line, with "#line" markers where the numbering or
// the file changes.  Messages go to the compilation's message file as in a
// full run, and the .cmn record is written back with the counts.
#pragma once
#include <cstdio>

// Preprocesses the compilation of `cmn_path` into `out_path` (written under
// a temporary name and renamed when complete; "-" = standard output).
// Returns the exit level: 0 clean, 2 warnings, 3 errors, 4 fatal.
int frt_preprocess(const char* cmn_path, const char* out_path);

// Command-line form: kxcfrt -E [-o <file>] <file.cmn>; returns the exit status.
int frt_preprocess_main(int argc, char** argv);
