// Developer aids of the driver, switched on by the debug word (-extra=cnt=):
// a report of the time spent in each phase, and a hook that runs a phase
// under the dbx debugger instead of starting it directly.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmn/fileio.h"
#include "cnt/drv.h"
#include "cnt/drvlib.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace {
int64_t g_run_start = 0;
int64_t g_phase_start = 0;
// The first executable file of that name in a folder of PATH.
std::string search_path(const std::string &name) {
  const char *env = std::getenv("PATH");
  std::string list = env ? env : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(pos, end - pos);
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (Plat_CanExecute(full.c_str()) && !Plat_IsDirectory(full.c_str())) return full;
    pos = end + 1;
  }
  return std::string();
}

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
  if (FILE *f = File_Open(cmdfile.c_str(), "w")) {
    if (FILE *in = File_Open(".dbxfile", "r")) {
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
  if (FILE *in = File_Open(".dbxsource", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
      std::string l = line;
      if (!l.empty() && l.back() == '\n') l.back() = ' ';
      sources += l;
    }
    std::fclose(in);
  }
  // The debugger command: the tool form with bit 0x40, the source folders of
  // the compiler under the developer's source-tree root, the extra source
  // text, the command file and the program.
  std::string root;
#ifdef KX_DRIVER_CPLUSPLUS
  // kxcpp: the root is the folder above the one that CPLUS names.
  if (const char *cplus = std::getenv("CPLUS")) {
    root = cplus;
    while (root.size() > 1 && Plat_IsSeparator(root.back())) root.pop_back();
    root = Plat_DirectoryOf(root);
    if (!root.empty()) root.pop_back();
  }
  const char *front_end = "cppfrt/src";
#else
  root = KX_DBX_SOURCE_ROOT;
  const char *front_end = "frt/src";
#endif
  ArgVector dbx{Drv.debug & 0x40 ? "dbxtool" : "dbx"};
  for (const char *d : {"inca", "incb", "cnt/src", "cmn/src", "prm/src", front_end, "mdl/src", "cod/src", "pep/src",
                        "asm/src", "til/src"}) {
    dbx.push_back("-I");
    dbx.push_back(root + "/" + d);
  }
#ifdef KX_DRIVER_CPLUSPLUS
  if (const char *cur = std::getenv("CPPCUR")) {
    std::string c = cur;
    if (!c.empty() && c.back() == '/') c.pop_back();
    dbx.push_back("-I");
    dbx.push_back(c);
  }
#endif
  std::string word;
  for (char c : sources + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) dbx.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  dbx.push_back("-sr");
  dbx.push_back(cmdfile);
  dbx.push_back(path);
  // Started from an argument vector like every other child, never through a
  // command interpreter, so no file name can add words; found through PATH.
  std::string program = search_path(dbx[0]);
  if (program.empty()) std::fprintf(stderr, "%s: not found\n", dbx[0].c_str());
  else Drv_Run(program, dbx);
  std::remove(cmdfile.c_str());
  std::fprintf(stderr, "Continue Compiling ? (y/n)");
  int c = std::getchar();
  return c == 'y' ? 2 : 6;
}
