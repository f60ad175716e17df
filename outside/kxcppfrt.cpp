// Stand-in of the outside C++ front end kxcppfrt.  The driver starts it with
// one argument, its argument-vector file (.edg): the .cmn name, the driver's
// name, the options, and the source last.  For a C source the real program
// only preprocesses ("-m -E -o <file>"); this stand-in does that with the C
// front end's own preprocessor, which takes the macros, include folders and
// message file from the .cmn record and writes the counts back into it.
// The definitions "-Dname" and "-Dname=value" of its argument vector (the
// driver's -we= items) are predefined for the preprocessing, as the real
// front end does.
// A C++ source cannot be compiled by this toolchain: the stand-in reports
// that with a numbered message and the fatal level.
// With "-L <file>" (a source listing is asked for) it also writes the
// listing-information file that kxcfrt lists the source from: a line-control
// record for the source and one source-line record per line.  The stand-in
// does not follow includes or conditional compilation there: every line of
// the source is listed as it stands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmn/fileio.h"
#include "cmn/cmnfile.h"
#include "cnt/argvfile.h"
#include "frt/preprocess.h"
#include "platform/stack.h"

namespace {

// Exit status of a fatal level whose message is already printed (bit 0x20).
constexpr int kFatalPrinted = (2 * 4 + 1) | 0x20;

bool cxx_suffix(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string s = name.substr(dot);
  return s == ".cpp" || s == ".cc" || s == ".cp" || s == ".C" || s == ".CC";
}

// The message goes to standard output and, like every message of the C++
// front end, into its error-output file (the driver's log) when one is named.
int fatal(const std::string &source, int number, const std::string &text, const std::string &error_output) {
  std::string line = source + "(0) : C" + std::to_string(number) + " (F) " + text + "\n";
  std::printf("\n%s", line.c_str());
  std::fflush(stdout);
  if (!error_output.empty())
    if (FILE *f = File_Open(error_output.c_str(), "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  return kFatalPrinted;
}

// The preprocessed-source name (C++ sub-record word 32): the C front end
// reads that file in place of the source when it is set, so it must be clear
// while the source itself is preprocessed, and set again afterwards.  The
// messages of the preprocessing stay in the message file with their counts:
// kxcfrt, which compiles the preprocessed text next, does not report again
// what is already recorded there.
std::vector<std::string> g_defines;
size_t g_appended = 0;

// The record's macro list with the definitions appended (add; those the
// list holds already, as the driver's own -define ones, are not repeated)
// or, after the preprocessing, without them again.
void define_macros(COMINF *r, bool add) {
  if (add) {
    g_appended = 0;
    for (const std::string &d : g_defines) {
      bool known = false;
      for (CominfString *n = r->macro; n && !known; n = n->next) known = d == n->string;
      if (!known) {
        Cominf_AppendString(&r->macro, d.c_str());
        ++g_appended;
      }
    }
    return;
  }
  size_t count = 0;
  for (CominfString *n = r->macro; n; n = n->next) ++count;
  if (count < g_appended) return;
  CominfString **at = &r->macro;
  for (size_t i = 0; i < count - g_appended; ++i) at = &(*at)->next;
  while (*at) {
    CominfString *n = *at;
    *at = n->next;
    std::free(n->string);
    std::free(n);
  }
}

std::string clear_source_name(const std::string &cmn) {
  COMINF *r = Cominf_Read(CMN_PHASE_FRONT_END, cmn.c_str());
  std::string ic_file;
  define_macros(r, true);
  if (r->cpp) {
    ic_file = r->cpp->ic_file ? r->cpp->ic_file : "";
    std::free(r->cpp->ic_file);
    r->cpp->ic_file = nullptr;
  }
  Cominf_SetCurrent(r);
  Cominf_Write(CMN_PHASE_FRONT_END, cmn.c_str());
  Cominf_Free(r);
  return ic_file;
}

void restore_source_name(const std::string &cmn, const std::string &ic_file) {
  COMINF *r = Cominf_Read(CMN_PHASE_FRONT_END, cmn.c_str());
  define_macros(r, false);
  if (r->cpp) {
    std::free(r->cpp->ic_file);
    r->cpp->ic_file = ic_file.empty() ? nullptr : Cominf_StrDup(ic_file.c_str());
  }
  Cominf_SetCurrent(r);
  Cominf_Write(CMN_PHASE_FRONT_END, cmn.c_str());
  Cominf_Free(r);
}

// The record must be put right however the preprocessing ends: the front
// end ends the process itself on a fatal error (through exit), so the
// restoring runs at exit as well as on the normal return.  An interrupt or
// a fault ends the run as a whole, and the driver stops with it.
std::string g_cmn, g_ic_file;
bool g_restore_pending = false;

void restore_pending() {
  if (!g_restore_pending) return;
  g_restore_pending = false;
  restore_source_name(g_cmn, g_ic_file);
}

// Runs the C front end's preprocessor in this process.  Returns the exit
// status for the driver.
int preprocess(const std::string &cmn, const std::string &output) {
  g_cmn = cmn;
  g_ic_file = clear_source_name(cmn);
  g_restore_pending = true;
  std::atexit(restore_pending);
  // A record that could not be written (a full disk) is not written again on
  // the way out: that would be a second message for the same failure.
  Cominf_FailHandler = [](int) { g_restore_pending = false; };
  int level = frt_preprocess(cmn.c_str(), output.c_str());
  std::fflush(nullptr);
  restore_pending();
  return 2 * level + 1;
}

// Listing-information records of the source: "L 1 \"name\"" and "N" + text
// for every line.  Returns false when the file cannot be written.
bool write_listing_info(const std::string &source, const std::string &info) {
  FILE *out = File_Open(info.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "L 1 \"%s\"\n", source.c_str());
  if (FILE *in = File_Open(source.c_str(), "rb")) {
    std::string line;
    bool open = false;
    for (int ch; (ch = std::fgetc(in)) != EOF;) {
      open = true;
      if (ch == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::fprintf(out, "N%s\n", line.c_str());
        line.clear();
        open = false;
      } else {
        line += (char)ch;
      }
    }
    if (open) std::fprintf(out, "N%s\n", line.c_str());
    std::fclose(in);
  }
  return std::fclose(out) == 0;
}

int run(int argc, char **argv) {
  if (argc < 2) return 2 * 5 + 1;
  ArgVector v{argv[0], argv[1]};
  if (prm_readargs(v) != 0 || v.size() < 3) return 2 * 5 + 1;
  const std::string cmn = v[0];
  const std::string source = v.back();
  std::string output, error_output, listing_info;
  bool cxx = cxx_suffix(source);
  for (size_t i = 2; i + 1 < v.size(); ++i) {
    if (v[i] == "-o") output = v[i + 1];
    if (v[i] == "--error_output") error_output = v[i + 1];
    if (v[i] == "-L") listing_info = v[i + 1];
    if (v[i] == "--gen_c_file_name") cxx = true;
  }
  for (size_t i = 2; i + 1 < v.size(); ++i)
    if (v[i].size() > 2 && v[i].compare(0, 2, "-D") == 0) g_defines.push_back(v[i].substr(2));
  if (cxx) return fatal(source, 3350, "C++ source is not supported by this toolchain", error_output);
  if (output.empty()) return fatal(source, 3350, "no output file for the preprocessed source", error_output);
  if (!listing_info.empty() && !write_listing_info(source, listing_info))
    return fatal(source, 3350, "cannot write the listing-information file " + listing_info, error_output);
  return preprocess(cmn, output);
}

struct Args {
  int argc;
  char **argv;
};

int run_args(void *p) {
  Args *a = static_cast<Args *>(p);
  return run(a->argc, a->argv);
}

}  // namespace

// The preprocessor expands a macro argument inside an argument by a nesting
// of its own calls, as the C front end does: it runs on the same large stack.
int main(int argc, char **argv) {
  Args a{argc, argv};
  return Plat_RunOnLargeStack(run_args, &a);
}
