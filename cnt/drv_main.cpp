// Main run of the compiler driver.  It never compiles anything itself: it
// expands wildcard operands, makes a private temporary directory for its
// children, runs kxcprm on the whole command line, then the phases of every
// source it named, and ends with exit code 0 when no phase reported more
// than warnings, 1 otherwise.  Whatever ends the run, the temporary directory
// and every intermediate file of the run are removed.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "cmn/text.h"
#include "cmn/fileio.h"
#include "cmn/cmnfile.h"
#include "cmn/message.h"
#include "cmn/path.h"
#include "cmn/product.h"
#include "cnt/drv.h"
#include "platform/cleanup.h"
#include "cnt/drvlib.h"
#include "platform/clock.h"
#include "platform/fs.h"

#include "platform/dir.h"
#include "platform/process.h"
#include "platform/signals.h"

DrvState Drv;

const char *drv_modeword() {
#ifdef KX_DRIVER_CPLUSPLUS
  return "_kxcplusplus_";
#else
  return "\"\"";  // two double-quote characters: an empty word on a command line
#endif
}

namespace {

const struct { int number; const char *text; } kDriverMessages[] = {
    {3021, " (F) Memory overflow\n"},
    {3306, " (F) Interrupt in compilation\n"},
    {3320, " (F) Command parameter buffer overflow\n"},
    {3321, " (F) Illegal environment variable\n"},
    {3327, " (F) Cannot find \"vorlint.exe\"\n"},
    {3330, " (F) MISRA Error\n"},
    {3331, " (F) MISRA Internal Error\n"},
    {3341, " (F) ZEMGEN Error\n"},
    {3342, " (F) Cannot find \"zemgen.exe\"\n"},
};

// The private directory is removed on every way out, also when a library
// routine ends the program directly.
// Returns false when the directory could not be removed.
// The private directory in the registry that a fault handler empties.
int g_tmpdir_slot = -1;

bool remove_tmpdir_checked() {
  Plat_CleanupForgetDirectory(g_tmpdir_slot);
  g_tmpdir_slot = -1;
  if (Drv.tmpdir.empty()) return true;
  std::string dir = Drv.tmpdir;
  Drv.tmpdir.clear();
  std::string bare = dir.substr(0, dir.size() - 1);
  std::string leaf = bare.substr(Path_FileNameOffset(bare.c_str()));
  // Only a directory of our own form is ever emptied.
  if (dir.size() <= 7 || leaf.size() != 7 || leaf.compare(0, 3, "KXC") != 0) return false;
  bool all = true;
  for (int pass = 0; pass < 65536; ++pass) {
    if (!Plat_IsDirectory(bare.c_str())) break;
    all = true;
    for (const std::string &p : Plat_ListFiles(bare + "/*"))
      if (Plat_RemoveFile(p.c_str()) != 0) all = false;
    if (all) break;
  }
  return all && Plat_RemoveDirectory(bare.c_str()) == 0;
}

// The shared library ends the program itself when a record cannot be read
// or a work name cannot be made.  The driver still gives its message, removes
// its files and ends with its own exit code.
void on_library_exit() {
  if (Drv.reading_record) {
    Drv.reading_record = false;
    drv_fatal(4001);
  }
  drv_fatal(-1);
}

// A request to end that came while the driver itself ran; the handlers only
// note it (and pass it on to a running child), and the driver acts on it at
// its next safe point: the handlers take no lock, allocate nothing and write
// through no stream, so that a request that interrupts any of these in the
// driver can never leave it waiting on itself.
volatile std::sig_atomic_t g_end_requested = 0;

void on_interrupt(int) { g_end_requested = 1; }

// While a child runs the interrupt belongs to the child: it is passed on,
// and the child's end is counted as interrupted.
void on_child_interrupt(int) {
  Drv.interrupted = 1;
  const int child = Drv_ChildPid;
  if (child > 0) Plat_SendSignal(child, SIGINT);
}

// Appends `text` to a fixed line; what does not fit is cut.
struct FixedLine {
  char text[8192];
  size_t size = 0;
  void put(const char *s, bool host_path = false) {
    for (; s && *s && size < sizeof text; ++s) text[size++] = host_path && *s == '\\' ? '/' : *s;
  }
};

void write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void remove_host_file(const std::string &name) {
  if (name.empty()) return;
  FixedLine path;
  path.put(name.c_str(), true);
  if (path.size >= sizeof path.text) return;
  path.text[path.size] = '\0';
  ::unlink(path.text);
}

// A fault of the driver itself (4099): the state it was in may be anything,
// the allocator's or a stream's lock held among it, so the handler does what
// drv_fatal does with calls that cannot wait on such a lock: the message line
// is put together by hand and written through a descriptor, the outputs of
// the source under way are unlinked (an earlier object set aside goes, as
// with any failed compilation), the work directory is emptied through the
// registry, and the driver ends with the status of a failed run.
void on_fault(int) {
  FixedLine line;
  if (!Drv.child_reported) line.put("\n");
  if (Drv.cmn) line.put(Drv.cmn->filename);
  line.put("(0) : C4099 Internal error\n");
  int fd = 1;
  if (Drv.cmn && Drv.cmn->extra_option_t && *Drv.cmn->extra_option_t) {
    int f = ::open(Drv.cmn->extra_option_t, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (f >= 0) fd = f;
  }
  write_all(fd, line.text, line.size);
  if (fd != 1) ::close(fd);
  remove_host_file(Drv.object_name);
  remove_host_file(Drv.object_aside);
  Plat_CleanupRemoveAll();
  ::_exit(1);
}

// A request to end the run (SIGTERM, SIGHUP) or a closed output pipe
// (SIGPIPE) ends it as an interrupt does: a running child is interrupted and
// waited for, and the work files go.  Later writes to a closed pipe fail
// quietly instead of killing the driver before it has cleaned up.
void on_terminate(int) {
  Plat_SignalIgnore(SIGPIPE);
  const int child = Drv_ChildPid;
  if (child > 0) {
    Drv.interrupted = 1;
    Plat_SendSignal(child, SIGINT);
    return;
  }
  g_end_requested = 1;
}

const int kSignals[] = {SIGINT, SIGQUIT, SIGILL, SIGSEGV, SIGABRT};
const int kEndSignals[] = {SIGTERM, SIGHUP, SIGPIPE};

}  // namespace

void drv_endpoint() {
  if (g_end_requested && Drv.guard_open) drv_fatal(3306);
}

void drv_signals(int mode) {
  // Between two children is a safe point: a request noted while the driver
  // ran (or as the last child ended) ends the run before anything else
  // starts.
  drv_endpoint();
  if (mode == 2) Drv.interrupted = 0;
  // Every phase reports a write past the file-size limit as its output error.
  Plat_ReportWriteLimit();
  if (Drv.debug & 0x2) return;
  for (int s : kSignals) {
    // The break (the quit signal here) is the user's request as the
    // interrupt is, not a fault of the driver.
    const bool request = s == SIGINT || s == PLAT_SIGBREAK;
    if (mode == 0 && request) Plat_SignalInstallRestarting(s, on_interrupt);
    else if (mode == 0) Plat_SignalInstallOnce(s, on_fault);  // a second fault ends the driver
    else if (mode == 1) Plat_SignalDefault(s);
    else if (request) Plat_SignalInstall(s, on_child_interrupt);  // while a child runs
    else Plat_SignalIgnore(s);
  }
  for (int s : kEndSignals) Plat_SignalInstallRestarting(s, on_terminate);
}

void drv_puts(const std::string &text, FILE *stream) {
  std::fputs(text.c_str(), stream);
  if (Drv.log) std::fputs(text.c_str(), Drv.log);
}

void drv_openlog(char mode) {
  if (Drv.log || !Drv.cmn || !Drv.cmn->log_file_name || !*Drv.cmn->log_file_name) return;
  Drv.log = File_Open(Drv.cmn->log_file_name, mode == 'w' ? "w" : "a");
  if (!Drv.log) drv_fatal(3300, Drv.cmn->log_file_name);
  if (mode == 'w') std::fprintf(Drv.log, "%s\n%s\n\n", Drv_BannerText, Drv_CopyrightText);
}

void drv_closelog() {
  if (!Drv.log) return;
  FILE *f = Drv.log;
  Drv.log = nullptr;
  if (int failed = File_CloseWritten(f)) drv_fatal(failed, Str_OrEmpty(Drv.cmn ? Drv.cmn->log_file_name : nullptr));
}

void drv_remove(const std::string &name) {
  if (name.empty() || !File_Exists(name)) return;
  if (Plat_RemoveFile(name.c_str()) != 0) drv_fatal(3304, name);
}

void drv_keepfile(const std::string &file, const std::string &source, const std::string &ext) {
  size_t dot = source.rfind('.');
  std::string target = (dot == std::string::npos ? source : source.substr(0, dot)) + ext;
  if (File_Exists(target) && !File_IsWritable(target)) drv_fatal(3300, target);
  Plat_RemoveFile(target.c_str());
  if (File_Copy(file.c_str(), target.c_str()) != 0) drv_fatal(3300, target);
}

static void drv_keepargs(const std::string &file, const std::string &source, const std::string &ext, int n) {
  if (file.empty() || !File_Exists(file)) return;
  size_t dot = source.rfind('.');
  std::string stem = dot == std::string::npos ? source : source.substr(0, dot);
  std::string target = stem + ext;
  if (File_Exists(target) && !File_IsWritable(target)) drv_fatal(3300, target);
  FILE *in = File_Open(file.c_str(), "r");
  if (!in) drv_fatal(3300, file);
  FILE *out = File_Open(target.c_str(), "w");
  if (!out) {
    std::fclose(in);
    drv_fatal(3300, target);
  }
  // The copy names the kept record in place of the work file's .cmn line.
  char line[1024];
  int i = 0;
  bool ok = true, start = true;
  while (ok && std::fgets(line, sizeof line, in)) {
    size_t len = std::strlen(line);
    if (i != n) ok = std::fputs(line, out) != EOF;
    else if (start) ok = std::fprintf(out, "%s.cmn\n", stem.c_str()) > 0;
    start = len && line[len - 1] == '\n';
    if (start) ++i;
  }
  std::fclose(in);
  if (!ok) {
    std::fclose(out);
    drv_fatal(3303, target);
  }
  if (int failed = File_CloseWritten(out)) drv_fatal(failed, target);
  if (i < n) drv_fatal(3302, file);
}

void drv_endsource() {
  if (Drv.log) {
    std::fputs(Drv.level > 2 ? "status=1\n" : "status=0\n", Drv.log);
    drv_closelog();
  }
  if (!Drv.sources.empty()) {
    if ((Drv.debug & 0x4) && Drv.cmn) {
      std::string source = Str_OrEmpty(Drv.cmn->filename);
      drv_keepfile(Drv.sources.front(), source, ".cmn");
      if (Drv.first_source) {
        drv_keepargs(drv_prmfile(), source, ".prm", 2);
        drv_keepargs(drv_tilfile(), source, ".til", 2);
      }
      drv_keepargs(Drv.edgfile, source, ".edg", 1);
    }
    drv_remove(Drv.sources.front());
    drv_remove(Drv.edgfile);
  }
  if (Drv.first_source) {
    drv_remove(drv_prmfile());
    Drv.first_source = false;
  }
  drv_remove(drv_tilfile());
  if (Drv.highest < Drv.level) Drv.highest = Drv.level;
}

void drv_rmtemps() {
  COMINF *r = Drv.cmn;
  if (!r) return;
  for (char *s : {r->message_file_name, r->il_file_name_frt, r->il_file_name_mdl, r->symbol_file_name,
                  r->switch_file_name, r->initial_file_name, r->debug_file_name_1, r->debug_file_name_2,
                  r->register_file_name, r->pseudo_file_name_1, r->pseudo_file_name_2, r->pseudo_data_file,
                  r->offset_info_file, r->offset_code_file, r->asm_symbol_file_1, r->asm_symbol_file_2,
                  r->asm_source_file, r->literal_pool_file, r->unit_file_name, r->csy_file_name, r->blk_file_name,
                  r->list_file_name, r->object_list_file, r->esf_file_name})
    drv_remove(Str_OrEmpty(s));
  if (CominfCpp *c = r->cpp) {
    drv_remove(Str_OrEmpty(c->ic_file));
    drv_remove(Str_OrEmpty(c->els_file));
    if (r->compiler == 1)
      for (char *s : {c->tkn_file, c->id_file, c->debug_work_file, c->work_file_1, c->eds_file}) drv_remove(Str_OrEmpty(s));
    drv_remove(Str_OrEmpty(c->preprocess_file));
  }
  drv_remove(drv_prmfile());
  drv_remove(drv_tilfile());
  drv_remove(Drv.edgfile);
  if (r->dwarf) drv_remove(Str_OrEmpty(r->dwarf_info_file));
  drv_remove(Str_OrEmpty(r->prepass_output));
}

void drv_exit() {
  const std::string tmpdir = Drv.tmpdir;
  if (!remove_tmpdir_checked()) drv_fatal(3304, tmpdir);
  std::fflush(stdout);
  std::_Exit(Drv.highest > 2 ? 1 : 0);
}

void drv_fatal(int number) { drv_fatal(number, std::string()); }

void drv_fatal(int number, const std::string &name) {
  if (!Drv.guard_open) {
    // A second fatal message while the first is handled: end at once.
    remove_tmpdir_checked();
    std::_Exit(1);
  }
  Drv.guard_open = false;
  FILE *out = stdout;
  if (Drv.cmn && Drv.cmn->extra_option_t && *Drv.cmn->extra_option_t) {
    FILE *f = File_Open(Drv.cmn->extra_option_t, "a");
    if (f) out = f;
  }
  int level = number / 1000;
  if (level == 3 && Drv.level > 4) Drv.level = 4;
  std::string head = (Drv.child_reported ? "" : "\n") + (Drv.cmn ? Str_OrEmpty(Drv.cmn->filename) : "") + "(0) : C" +
                     std::to_string(number);
  // A text ends with its newline; the name goes before it.
  auto named = [&](std::string text) {
    if (!name.empty() && !text.empty() && text.back() == '\n') text.insert(text.size() - 1, " \"" + name + "\"");
    return text;
  };
  if (level == 3) {
    if (const char *text = Msg_InternalFileText(number)) drv_puts(head + " " + named(text), out);
    for (auto &m : kDriverMessages)
      if (m.number == number) drv_puts(head + named(m.text), out);
  } else if (level == 4) {
    // A phase that died by a signal is named, with the signal.
    std::string cause = number == 4099 ? Drv_ChildSignalText() : "";
    drv_puts(head + " Internal error" + (cause.empty() ? "" : " : " + cause) + "\n", out);
  }
  std::fflush(out);
  if (out != stdout) std::fclose(out);
  if (Drv.level < level) Drv.level = static_cast<int16_t>(level);
  drv_settleobject(number == 3306 ? DRV_OBJECT_INTERRUPTED : DRV_OBJECT_FAILED);
  drv_endsource();
  if (!(Drv.debug & 0x4)) drv_rmtemps();
  if (Drv.sources.empty() && File_Exists(Drv.listfile)) drv_readlist();
  for (const std::string &c : Drv.sources) Plat_RemoveFile(c.c_str());
  Drv.sources.clear();
  Drv.cmn = nullptr;
  drv_exit();
}

int drv_spawn(const std::string &path, const ArgVector &argv) { return Drv_Run(path, argv); }

void drv_setobjectaside(const char *object_name) {
  // An interrupt between the renaming and the record of the set-aside name
  // would find no earlier object to put back (and would remove the earlier
  // object itself before it is set aside): the ending signals wait until
  // both names are recorded.
  const bool held = Plat_EndingSignalsHeld();
  if (!held) Plat_HoldEndingSignals();
  Drv.object_name = Str_OrEmpty(object_name);
  Drv.object_aside = Plat_SetAside(Drv.object_name.c_str());
  if (!held) Plat_ReleaseEndingSignals();
}

void drv_settleobject(DrvObjectEnd end) {
  if (Drv.object_name.empty()) return;
  const std::string name = Drv.object_name, aside = Drv.object_aside;
  Drv.object_name.clear();
  Drv.object_aside.clear();
  if (end != DRV_OBJECT_MADE) Plat_RemoveFile(Plat_HostPath(name).c_str());
  if (aside.empty()) return;
  if (end == DRV_OBJECT_INTERRUPTED) Plat_PutBack(aside, name.c_str());
  else Plat_RemoveFile(aside.c_str());
}

COMINF *drv_readrecord(const std::string &path) {
  Drv.reading_record = true;
  COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, path.c_str());
  Drv.reading_record = false;
  return r;
}

ArgVector drv_fixedargs(const std::string &path, const std::string &arg1, const std::string &arg2) {
  auto underscores = [](std::string s) {
    for (char &c : s)
      if (c == ' ') c = '_';
    return s;
  };
  ArgVector v{path, arg1, arg2, underscores(CMN_VERSION_TEXT), underscores(CMN_COPYRIGHT_TEXT), " "};
  for (size_t i = 1; i < Drv.args.size(); ++i) v.push_back(Drv.args[i]);
  return v;
}

void drv_readlist() {
  FILE *f = File_Open(Drv.listfile.c_str(), "r");
  if (!f) drv_fatal(3300, Drv.listfile);
  std::string line;
  while (File_GetLine(f, line))
    if (!line.empty()) Drv.sources.push_back(line);
  if (std::fclose(f) != 0) drv_fatal(3301, Drv.listfile);
  drv_remove(Drv.listfile);
}

namespace {

ArgVector drv_wildcard(int argc, char **argv) {
  ArgVector out;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.empty() || a[0] == '-' || a.find_first_of("*?") == std::string::npos) {
      out.push_back(a);
      continue;
    }
    std::vector<std::string> found = Plat_ListFiles(a);
    if (found.empty()) out.push_back(a);
    else out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

void drv_tmpdir() {
  uint16_t seed = static_cast<uint16_t>(Plat_WallClockMs() ^ (Plat_ProcessId() * 7919));
  std::string base;
  if (!Drv_EnvDirectory("KXC_TMP", base) || base.empty() || !Plat_IsDirectory(base.c_str()) ||
      base.size() + 8 > 1000)
    drv_fatal(3321, "KXC_TMP");
  for (uint32_t i = 0; i < 65536; ++i) {
    char leaf[16];
    std::snprintf(leaf, sizeof leaf, "KXC%04x", static_cast<unsigned>((seed + i) & 0xFFFF));
    std::string dir = base + leaf;
    int made = Plat_MakePrivateDirectory(dir.c_str());
    if (made == 0) {
      Drv.tmpdir = dir + "/";
      g_tmpdir_slot = Plat_CleanupAddDirectory(dir.c_str());
      if (Plat_SetEnv("KXC_TMP", Drv.tmpdir.c_str()) != 0) drv_fatal(3321, "KXC_TMP");
      return;
    }
    if (made < 0) break;
  }
  drv_fatal(3300, base);
}

void drv_environ() {
  if (!Drv_EnvDirectory("KXC_LIB", Drv.sysdir) || Drv.sysdir.empty()) drv_fatal(3321, "KXC_LIB");
  if (Plat_SetEnv("DOS4GPATH", Drv.sysdir.c_str()) != 0) drv_fatal(3321, "DOS4GPATH");
  drv_tmpdir();
  Drv.listfile = Path_InWorkDir(".stk");
  Drv.level = Drv.highest = 0;
  Drv.phase = 1;
}

void drv_start() {
  drv_environ();
  if (Drv.args.size() == 1) {
    Drv.level = 4;
    Banner_PrintLines();
    drv_printhelp();
    drv_endsource();
    drv_exit();
  }
  size_t total = 0;
  for (size_t i = 1; i < Drv.args.size(); ++i) total += Drv.args[i].size();
  if (total > 65535) drv_fatal(3320);
}

void drv_runprm() {
  std::string path = Drv.sysdir + "kxcprm";
  ArgVector v = drv_fixedargs(path, Drv.listfile, drv_modeword());
  drv_writeargs(v, 1);
  drv_timing(1);
  drv_signals(2);
  int status = drv_spawn(path, v);
  drv_signals(0);
  drv_timing(2);
  if (status < 0) drv_fatal(3021);
  if (Drv.interrupted) status = 2 * 6 + 1;
  if (status >= 4) Drv.child_reported = true;
  drv_prmresult(status >> 1);
}

}  // namespace

void drv_prmresult(int word) {
  Drv.level = static_cast<int16_t>(word & 0xF);
  if (Drv.level < 3) {
    drv_readlist();
    if (Drv.phase == 1) {
      if (word & 0x20) {
        Banner_PrintLines();
        drv_printhelp();
        Drv.level = 4;
        drv_endsource();
        drv_exit();
      }
      if (word & 0x10) {
        // kxctil alone reads the head's record itself; the driver's debug
        // word stays 0 because no record has been read yet.
        drv_runtil();
        Drv.level = 4;
        drv_endsource();
        drv_exit();
      }
    }
    return;
  }
  if (Drv.level == 6) drv_fatal(3306);
  if (Drv.level == 7) drv_fatal(4099);
  Drv.cmn = nullptr;
  drv_fatal(-1);
}

int main(int argc, char **argv) {
  Drv_Fatal = [](int number) { drv_fatal(number); };
  std::atexit(on_library_exit);
  drv_signals(0);
  drv_timing(0);
  Drv.args = drv_wildcard(argc, argv);
  drv_start();
  drv_runprm();
  while (!Drv.sources.empty()) {
    drv_endpoint();
    drv_compile();
  }
  drv_endpoint();
  // Every object is in place: a request to end that comes now is dropped with
  // the process, so the run ends with the status of its compilations rather
  // than as interrupted with the new objects already over the earlier ones.
  Plat_HoldEndingSignals();
  drv_signals(1);
  drv_timing(11);
  drv_exit();
}
