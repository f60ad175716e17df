// The services every step of the generator uses: numbered messages, progress
// lines, the abort flag and the one abort path, removal of the work
// directory, interrupt handling and the unique names of the work files.
//
// Every failure only sets the abort flag; the main flow tests it after each
// step, so the run always leaves through lg_abortcheck, which removes the work
// directory before it ends with status 1.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kxstdgen.h"
#include "platform/dir.h"
#include "platform/fs.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "platform/signals.h"

LgState Lg;

namespace {

struct MessageEntry {
  long number;
  const char *text;
};

// Message texts, ended by the number 0.  `%s` takes the argument.
const MessageEntry catalogue[] = {
    {1300, "Command parameter specified twice"},
    {1330, "C++ members of the runtime group not compiled: no C++ library sources"},
    {1331, "C++ groups %s not compiled: no C++ library sources"},
    {3021, "Memory overflow"},
    {3305, "Invalid command parameter \"%s\""},
    {3320, "Command parameter buffer overflow"},
    {3321, "Illegal enviroment variable"},
    {3324, "Cannot open subcommand file \"%s\""},
    {3325, "Cannot close subcommand file"},
    {3326, "Cannot input subcommand file"},
    {3327, "Cannot extract archive \"%s\""},
    {3328, "Object not created \"%s\""},
    {3329, "Library not created \"%s\""},
    {3330, "Group %s needs the C++ library sources of the C++ front end, which this toolchain does not include"},
    {3331, "Cannot create work directory in \"%s\""},
    {0, nullptr},
};

// The signals that end the run: the four requests to stop (interrupt, quit
// (the break of other hosts), hang-up and termination) set the abort flag, so
// that the step under way finishes and the run is abandoned at the next check
// with its temporaries and the work directory removed; a tool that runs
// meanwhile is interrupted too (a request sent to the generator alone would
// otherwise leave it running) and waited for.  The fault signals cannot
// return to the faulting code: they remove what the run made and end at once.
const int fault_signals[] = {SIGILL, SIGSEGV, SIGABRT};

volatile int lg_child_pid = 0;
// The work directory in the registry that the fault handler empties.
int lg_work_slot = -1;

// A fault may come inside the allocator or a stream and leave its lock
// held: the handler calls only what cannot wait on one (sigaction,
// unlink, rmdir, write, _exit; the registry removes the library's temporary
// and the work directory, by its full name, with these), never the clean-up
// of the normal path.
void lg_onsignal(int number) {
  Lg.abort_flag = 1;
  if (number == SIGILL || number == SIGSEGV || number == SIGABRT) {
    Plat_SignalDefault(number);
    Plat_CleanupRemoveAll();
    static const char line[] = "\nLibrary Generator Abort\n";
    ssize_t n = write(1, line, sizeof line - 1);
    (void)n;
    _exit(1);
  }
  if (lg_child_pid > 0)
    Plat_SendSignal(lg_child_pid, SIGINT);
}

// A name no other run can pick: the process id and a count of this run's
// names, the count tried upward while `pattern` formed with them names
// something in the current directory.  Two generators started in one folder
// in the same second would meet on any name made of the clock alone, and
// compile into each other's work directory.
std::string unique_name(const char *pattern, bool make_directory) {
  static unsigned long counter = 0;
  const unsigned long pid = static_cast<unsigned long>(getpid());
  for (long attempt = 0; attempt < 1048576; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, pid, counter++ & 0xFFFFF);
    if (Plat_FileExists(name))
      continue;
    if (!make_directory)
      return name;
    if (Plat_MakeDirectory(name) == 0)
      return name;
    if (!Plat_FileExists(name))
      return std::string();  // the host refuses to create it: no use trying others
  }
  return std::string();
}

}  // namespace

void lg_msg(long number, int unused, const char *argument) {
  (void)unused;
  const MessageEntry *e = catalogue;
  while (e->number != 0 && e->number != number)
    ++e;
  if (e->number == 0) {
    std::printf("C%04ld (?) Internal error\n", number);
  } else {
    std::string text = e->text;
    size_t at = text.find("%s");
    if (at != std::string::npos)
      text.replace(at, 2, argument ? argument : "");
    std::printf("C%04ld (%c) %s\n", number, number < 3000 ? 'W' : 'F', text.c_str());
  }
  std::fflush(nullptr);
}

void lg_line(const char *text) {
  std::printf("%s\n", text);
  std::fflush(nullptr);
}

void lg_abortcheck() {
  if (Lg.abort_flag == 0)
    return;
  if (Lg.in_work_dir) {
    Plat_ChangeDirectory("..");
    Lg.in_work_dir = false;
  }
  // The library under way (its temporary) goes; an earlier one was never
  // touched.
  Plat_CleanupRemoveAll();
  lg_cleanwork();
  lg_line("");
  lg_line("Library Generator Abort");
  lg_freeall();
  lg_exit(1);
}

void lg_registerwork() { lg_work_slot = Plat_CleanupAddDirectory(Lg.work_path.c_str()); }

void lg_cleanwork() {
  Plat_CleanupForgetDirectory(lg_work_slot);
  lg_work_slot = -1;
  if (Lg.work_dir.empty())
    return;
  lg_rmdir(Lg.work_dir + "tpldir/");
  lg_rmdir(Lg.work_dir);
  Lg.work_dir.clear();
}

int lg_rmdir(const std::string &directory) {
  std::string dir = directory;
  if (dir.empty())
    return 1;
  if (!Plat_IsSeparator(dir.back()))
    dir += '/';
  if (!Plat_IsDirectory(dir.c_str()))
    return 1;
  int result = 0;
  bool subdirectory = false;
  for (const std::string &entry : Plat_ListFiles(dir + "*", true)) {
    if (Plat_IsDirectory(entry.c_str())) {
      subdirectory = true;
      continue;
    }
    if (Plat_RemoveFile(entry.c_str()) != 0)
      result = 1;
  }
  if (subdirectory || result != 0)
    return 1;
  dir.pop_back();
  return Plat_RemoveDirectory(dir.c_str()) == 0 ? 0 : 1;
}

void lg_signals(int ignore) {
  // While a tool runs the handlers stay: the tool starts with the default
  // handling (lg_run), and a request that comes meanwhile is passed on to it.
  if (ignore)
    return;
  for (int number : fault_signals) {
    Plat_SignalDefault(number);
    Plat_SignalInstall(number, lg_onsignal);
  }
  Plat_InstallEndingHandler(lg_onsignal);
}

volatile int *lg_childpid() { return &lg_child_pid; }

std::string lg_makeworkdir() { return unique_name("./%lx_%lxdir", true); }
std::string lg_lmkname() { return unique_name("%lx_%lx.lmk", false); }
std::string lg_subname() { return unique_name("%lx_%lx.sub", false); }

void lg_freeall() {
  Lg.lower_args.clear();
  Lg.case_args.clear();
  Lg.output_name.clear();
  Lg.archive_dir.clear();
}

void lg_exit(int status) {
  std::fflush(nullptr);
  std::exit(status);
}
