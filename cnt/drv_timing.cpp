// Developer aids of the driver, switched on by the debug word (-extra=cnt=):
// a report of the time spent in each phase, and a hook that runs a phase
// under the dbx debugger instead of starting it directly.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cnt/drv.h"
#include "cnt/drvlib.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace {
int64_t g_run_start = 0;
int64_t g_phase_start = 0;
}  // namespace

void drv_timing(int event) {
  int64_t now = Plat_WallClockMs();
  const char *title = nullptr;
  switch (event) {
    case 0: g_run_start = now; return;
    case 1: g_phase_start = now; return;
    case 3: title = "---------- Frt run time ----------\n"; break;
    case 8: title = "---------- Til run time ----------\n"; break;
    case 9: title = "---------- Edg run time ----------\n"; break;
    case 10: title = "---------- Borvel run time ---------\n"; break;
    case 11:
      if (Drv.debug & 0x1)
        std::printf("-------- Compiler run time -------\n compiler use time: %.2f second\n"
                    "----------------------------------\n",
                    static_cast<double>(now - g_run_start) * 0.001);
      return;
    default: return;
  }
  if (!(Drv.debug & 0x1)) return;
  std::printf("%s use time: %.2f second\n----------------------------------\n", title,
              static_cast<double>(now - g_phase_start) * 0.001);
  g_phase_start = now;
}

// Starts the debugger on the phase with a generated command file, then asks
// whether the compilation should go on.
int drv_dbxhook(const std::string &path, const ArgVector &argv) {
  std::string cmdfile = Plat_UniqueFile(Drv.tmpdir.empty() ? Plat_TempDirectory() : Drv.tmpdir, "dbx", ".cmd");
  if (FILE *f = std::fopen(cmdfile.c_str(), "w")) {
    if (FILE *in = std::fopen(".dbxfile", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, in)) std::fputs(line, f);
      std::fclose(in);
    }
    std::fputs("stop in main\nrun ", f);
    for (size_t i = 1; i < argv.size(); ++i) std::fprintf(f, "%s ", argv[i].c_str());
    std::fputs("\n", f);
    std::fclose(f);
  }
  std::string sources;
  if (FILE *in = std::fopen(".dbxsource", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
      std::string l = line;
      if (!l.empty() && l.back() == '\n') l.back() = ' ';
      sources += l;
    }
    std::fclose(in);
  }
  // The tool form of the debugger with bit 0x40; the source-tree root is a
  // developer setting (KX_SOURCE_ROOT).
  std::string root = std::getenv("KX_SOURCE_ROOT") ? std::getenv("KX_SOURCE_ROOT") : ".";
  ArgVector dbx{Drv.debug & 0x40 ? "dbxtool" : "dbx"};
  for (const char *d : {"inca", "incb", "cnt/src", "cmn/src", "prm/src", "frt/src", "mdl/src", "cod/src", "pep/src",
                        "asm/src", "til/src"}) {
    dbx.push_back("-I");
    dbx.push_back(root + "/" + d);
  }
  std::string word;
  for (char c : sources + " ") {
    if (c == ' ') {
      if (!word.empty()) dbx.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  for (const char *a : {"-sr"}) dbx.push_back(a);
  dbx.push_back(cmdfile);
  dbx.push_back(path);
  // Started from an argument vector like every other child (no command
  // interpreter), found through PATH.
  std::vector<std::string> full{"/usr/bin/env"};
  full.insert(full.end(), dbx.begin(), dbx.end());
  Drv_Run("/usr/bin/env", full);
  std::remove(cmdfile.c_str());
  std::fprintf(stderr, "Continue Compiling ? (y/n)");
  int c = std::getchar();
  return c == 'y' ? 2 : 6;
}
