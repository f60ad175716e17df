// Stand-in of a compilation phase for the driver's end-to-end tests.  One
// program, installed under the names of the phases (kxcfrt, borvelkx, and
// kxcppfrt, zemgen or vorlint where a test wants to replace the outside
// stand-in).  It appends
// its name and arguments to $KXTEST_LOG, and is steered per phase name by
//   KXTEST_EXIT_<name>   exit status (default 1, level 0; zemgen 0)
//   KXTEST_SLEEP_<name>  seconds to sleep first (for interrupt tests)
//   KXTEST_SIGNAL_<name> number of a signal that ends the phase
//   KXTEST_TRUNCATE_<name> leave the .cmn record cut short
//   KXTEST_MSG_<name>    "number:line[:text]" messages to record (';'-separated)
// The front end adds the source to the record's file list and writes a small
// listing when one is requested; the back end writes the object file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cmn/cmnfile.h"
#include "cmn/message.h"
#include "cnt/argvfile.h"

namespace {

const char *env(const std::string &name, const std::string &phase) {
  return std::getenv((name + "_" + phase).c_str());
}

void record_messages(const char *wanted) {
  std::string s = wanted;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(';', pos);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(pos, end - pos);
    int number = std::atoi(item.c_str());
    size_t c1 = item.find(':');
    int line = c1 == std::string::npos ? 0 : std::atoi(item.c_str() + c1 + 1);
    size_t c2 = c1 == std::string::npos ? std::string::npos : item.find(':', c1 + 1);
    std::string text = c2 == std::string::npos ? "" : item.substr(c2 + 1);
    Msg_Output(nullptr, line, number, c2 == std::string::npos ? nullptr : text.c_str());
    pos = end + 1;
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  if (const char *log = std::getenv("KXTEST_LOG")) {
    if (FILE *f = std::fopen(log, "a")) {
      std::fprintf(f, "%s", name.c_str());
      for (int i = 1; i < argc; ++i) std::fprintf(f, " [%s]", argv[i]);
      std::fprintf(f, "\n");
      // The C++ front end gets its arguments in a file: log those too.
      if (name == "kxcppfrt" && argc > 1) {
        ArgVector v{argv[0], argv[1]};
        if (prm_readargs(v) == 0)
          for (const std::string &a : v) std::fprintf(f, "  edg [%s]\n", a.c_str());
      }
      std::fclose(f);
    }
  }
  if (const char *s = env("KXTEST_SLEEP", name)) sleep(static_cast<unsigned>(std::atoi(s)));
  // Raised as it is: the phase gets the driver's signal handling as it starts.
  if (const char *s = env("KXTEST_SIGNAL", name)) std::raise(std::atoi(s));
  int status = 1;
  if (const char *e = env("KXTEST_EXIT", name)) status = std::atoi(e);
  // As the pre-pass: "zemgen <input> -o <output> ..." copies the input.
  if (name == "zemgen") {
    if (argc < 4) return 3;
    FILE *in = std::fopen(argv[1], "rb"), *out = std::fopen(argv[3], "wb");
    for (int c; in && out && (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    return env("KXTEST_EXIT", name) ? status : 0;
  }
  if ((name == "kxcfrt" || name == "borvelkx") && argc > 1) {
    const char *cmn = argv[argc - 1];
    COMINF *r = Cominf_Read(name == "kxcfrt" ? CMN_PHASE_FRONT_END : CMN_PHASE_BACK_END, cmn);
    if (name == "kxcfrt") {
      if (!r->file_name_no_list && r->filename) Cominf_AppendFileNo(&r->file_name_no_list, 1, r->filename);
      r->source_line = 3;
      if (r->list_file == 1 && r->list_file_name)
        if (FILE *l = std::fopen(r->list_file_name, "w")) {
          std::fprintf(l, "SOURCE LISTING OF %s\n", r->filename ? r->filename : "");
          std::fclose(l);
        }
    } else if (status == 1 && r->object_file_name) {
      r->p_section = 0x124;
      if (r->section_name_list) r->section_name_list->size[0] = 0x124;
      if (FILE *o = std::fopen(r->object_file_name, "wb")) {
        std::fputs("\x7f" "ELF stand-in object\n", o);
        std::fclose(o);
      }
    }
    if (const char *m = env("KXTEST_MSG", name)) record_messages(m);
    // Like the real phases: errors recorded mean the error level.
    if (status == 1 && r->error > 0) status = 2 * 3 + 1;
    Cominf_Write(0, cmn);
    // A record cut short, as a phase that dies while writing it leaves it.
    if (env("KXTEST_TRUNCATE", name)) truncate(cmn, 10);
  }
  return status;
}
