// Reader and writer of the argument-vector files.  The format is plain text:
// the number of argument lines in decimal, then every argument on its own
// line, written as it is (no quoting), so an argument may hold blanks.
#include "cmn/fileio.h"
#include "cnt/argvfile.h"

#include <cstdlib>
#include <cstring>

#include "cnt/drvlib.h"

namespace {
std::string g_prmfile;
std::string g_tilfile;
}

const std::string &drv_prmfile() { return g_prmfile; }
const std::string &drv_tilfile() { return g_tilfile; }
void drv_forgetargfiles() {
  g_prmfile.clear();
  g_tilfile.clear();
}

int Argv_WriteFile(const std::string &path, const ArgVector &vector) {
  FILE *f = File_Open(path.c_str(), "w");
  if (!f) return 3300;
  bool ok = std::fprintf(f, "%u\n", static_cast<unsigned>(vector.size() & 0xFFFF)) > 0;
  for (const std::string &a : vector) {
    if (!ok) break;
    ok = std::fwrite(a.data(), 1, a.size(), f) == a.size() && std::fputc('\n', f) != EOF;
  }
  int closed = File_CloseWritten(f);
  return !ok ? 3303 : closed;
}

void drv_writeargs(ArgVector &vector, int kind, bool quiet) {
  std::string name = Path_InWorkDir(kind == 1 ? ".prm" : ".til");
  // Remember the name before writing, so that a fatal exit still removes it.
  (kind == 1 ? g_prmfile : g_tilfile) = name;
  int status = Argv_WriteFile(name, vector);
  if (status != 0) Drv_Fatal(quiet ? -1 : status);
  ArgVector shortened{vector.empty() ? std::string() : vector[0], name};
  vector.swap(shortened);
}

void drv_putline(const std::string &text, FILE *stream) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fputc('\n', stream) == EOF)
    Drv_Fatal(3303);
}

int prm_readargs(ArgVector &vector) {
  if (vector.size() < 2) return 3300;
  FILE *f = File_Open(vector[1].c_str(), "r");
  if (!f) return 3300;
  char countline[1024];
  if (!std::fgets(countline, sizeof countline, f)) {
    std::fclose(f);
    return 3302;
  }
  ArgVector lines;
  lines.reserve(static_cast<unsigned short>(std::strtol(countline, nullptr, 10)) + 1);
  // Lines may be long; each is kept up to the limit of 65535 characters.
  std::string line;
  while (File_GetLine(f, line, 65535)) lines.push_back(line);
  std::fclose(f);
  vector.swap(lines);
  return 0;
}
