// Stand-in of the outside C++ front end kxcppfrt.  The driver starts it with
// one argument, its argument-vector file (.edg): the .cmn name, the driver's
// name, the options, and the source last.  For a C source the real program
// only preprocesses ("-m -E -o <file>"); the C front end's own preprocessor
// does not exist yet, so this stand-in copies the source through unchanged.
// A C++ source cannot be compiled by this toolchain: the stand-in reports
// that with a numbered message and the fatal level.
#include <cstdio>
#include <string>

#include "cnt/argvfile.h"

namespace {

// Exit status of a fatal level whose message is already printed (bit 0x20).
constexpr int kFatalPrinted = (2 * 4 + 1) | 0x20;

bool cxx_suffix(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string s = name.substr(dot);
  return s == ".cpp" || s == ".cc" || s == ".cp" || s == ".C" || s == ".CC";
}

int fatal(const std::string &source, int number, const std::string &text) {
  std::printf("\n%s(0) : C%d (F) %s\n", source.c_str(), number, text.c_str());
  std::fflush(stdout);
  return kFatalPrinted;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2 * 5 + 1;
  ArgVector v{argv[0], argv[1]};
  if (prm_readargs(v) != 0 || v.size() < 3) return 2 * 5 + 1;
  const std::string source = v.back();
  std::string output;
  bool cxx = cxx_suffix(source);
  for (size_t i = 2; i + 1 < v.size(); ++i) {
    if (v[i] == "-o") output = v[i + 1];
    if (v[i] == "--gen_c_file_name") cxx = true;
  }
  if (cxx) return fatal(source, 3350, "C++ source is not supported by this toolchain");
  if (output.empty()) return fatal(source, 3350, "no output file for the preprocessed source");
  FILE *in = std::fopen(source.c_str(), "rb");
  if (!in) return fatal(source, 3019, "Cannot open source file \"" + source + "\"");
  std::string tmp = output + ".part";
  FILE *out = std::fopen(tmp.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return fatal(source, 3300, "Cannot open internal file");
  }
  char buf[8192];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = ok && std::fwrite(buf, 1, n, out) == n;
  std::fclose(in);
  if (std::fclose(out) != 0 || !ok || std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fatal(source, 3303, "Cannot output internal file");
  }
  return 1;
}
