// Argument-vector files (.prm, .til, .edg): a count line, then one argument
// per line.  The driver writes them into its private temporary directory and
// starts a child with only the program path and the file name, so that long
// command lines never pass through the operating system's command line.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

using ArgVector = std::vector<std::string>;

// Writes the vector to a new work file (kind 1: ".prm", otherwise ".til") and
// rewrites the vector to [element 0, file name].  Failures are fatal messages
// of the driver (3300 open, 3303 write, 3301 close); with `quiet` the run
// ends on a failure without a message of its own (one already printed says
// why, as on a full disk).
void drv_writeargs(ArgVector &vector, int kind, bool quiet = false);

// Name of the last .prm / .til file written ("" when none).
const std::string &drv_prmfile();
const std::string &drv_tilfile();
void drv_forgetargfiles();

// Writes one argument line; a failed write is fatal 3303.
void drv_putline(const std::string &text, FILE *stream);

// Writes a vector as an argument-vector file to the named path.  Returns 0,
// or the message number of the failure (3300, 3303, 3301).
int Argv_WriteFile(const std::string &path, const ArgVector &vector);

// Replaces the program's vector by the lines of the file named by its element 1.
// Returns 0, 3300 (cannot open), 3302 (count line unreadable) or 3021.
int prm_readargs(ArgVector &vector);
