// A child process whose standard input, output and error are files, for the
// launchers that collect a tool's output and show it once the tool has ended.
#pragma once
#include <string>
#include <vector>

// Steps of Plat_RunRedirected that can fail.
enum Plat_RedirectResult {
  PLAT_REDIRECT_OK = 0,
  PLAT_REDIRECT_FILES = 1,  // a stream file could not be created or closed
  PLAT_REDIRECT_START = 5,  // the program could not be started
  PLAT_REDIRECT_WAIT = 6,   // waiting for the child failed
  PLAT_REDIRECT_STATUS = 7  // the child ended without an exit status
};

// Creates (truncating) the files `in`, `out` and `err`, starts `argv[0]`
// (searched in PATH when it holds no separator) with them as its standard
// input, output and error, waits for it and stores its exit status in
// `status` (128 + signal for a child ended by a signal).
Plat_RedirectResult Plat_RunRedirected(const std::vector<std::string> &argv, const char *in,
                                       const char *out, const char *err, int &status);
