// String, number, path and file helpers of the driver programs.  They keep the
// contracts the programs rely on (static result buffers, fatal numbers 3021 and
// 4034), written for a POSIX host where '/' and '\' both separate directories.
#include "cmn/fileio.h"
#include "platform/fs.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "platform/clock.h"
#include "cnt/drvlib.h"
#include "cmn/path.h"

#include "cmn/product.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>

void (*Drv_Fatal)(int number) = [](int number) {
  std::fprintf(stderr, "fatal %d\n", number);
  std::exit(9);
};

const char *const Drv_BannerText = CMN_VERSION_TEXT;
const char *const Drv_CopyrightText = CMN_COPYRIGHT_TEXT;

volatile int Drv_ChildPid = 0;

namespace {
int g_child_signal = 0;
std::string g_child_name;
}  // namespace

std::string Drv_ChildSignalText() {
  if (g_child_signal == 0) return "";
  const char *abbrev = sigabbrev_np(g_child_signal);
  const char *description = strsignal(g_child_signal);
  std::string name = abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(g_child_signal);
  if (description && *description) name += std::string(" (") + description + ")";
  return g_child_name + " ended by " + name;
}

char *Str_Duplicate(const char *text, long n) {
  if (!text) text = "";
  long size = n == 0 ? static_cast<long>(std::strlen(text)) : n;
  if (size < 0) Drv_Fatal(4034);
  char *copy = static_cast<char *>(std::calloc(static_cast<size_t>(size) + 1, 1));
  if (!copy) Drv_Fatal(3021);
  std::strncpy(copy, text, static_cast<size_t>(size));
  return copy;
}

void *Mem_AllocZero(size_t size) {
  void *p = std::calloc(size ? size : 1, 1);
  if (!p) Drv_Fatal(3021);
  return p;
}

bool Int_ToString(const int32_t *value, char *buffer) {
  return std::sprintf(buffer, "%ld", static_cast<long>(*value)) > 0;
}

bool Int_FromString(const char *text, int32_t *value) {
  long v;
  if (std::sscanf(text, "%ld", &v) != 1) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

int Hex_FromString(const char *text, uint32_t *value) {
  uint32_t v = 0;
  for (const char *p = text; *p; ++p) {
    int c = std::toupper(static_cast<unsigned char>(*p));
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  *value = v;
  return 1;
}

bool Char_IsAlnum(int c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

const char *Path_FileName(const char *path) {
  static std::string buffer;
  if (!path) return nullptr;
  std::string p(path);
  buffer = p.substr(Path_FileNameOffset(p));
  return buffer.c_str();
}

namespace {
const char *g_listsuffix = ".lst";
}

int Lst_SetSuffix(int cxx) {
  g_listsuffix = cxx ? ".lpp" : ".lst";
  return cxx;
}
const char *Lst_Suffix() { return g_listsuffix; }

const char *Time_Stamp() {
  static char buffer[32];
  // SOURCE_DATE_EPOCH, when set, is the time of every output (its check and
  // message are the option processor's, which calls this once per source).
  std::time_t now;
  bool utc;
  Plat_BuildTime(&now, &utc);
  char text[32];
  struct tm tmv;
  Plat_BuildTimeParts(now, utc, &tmv);
  asctime_r(&tmv, text);  // Www Mmm dd hh:mm:ss yyyy
  std::snprintf(buffer, sizeof buffer, "%.2s-%.3s-%.4s%.9s", text + 8, text + 4, text + 20, text + 10);
  return buffer;
}

void Banner_PrintLines() {
  std::fprintf(stderr, "%s\n%s\n\n", Drv_BannerText, Drv_CopyrightText);
  std::fflush(stderr);
}

int File_Copy(const char *source, const char *target) {
  FILE *in = File_Open(source, "r");
  if (!in) return 3300;
  FILE *out = File_Open(target, "w");
  if (!out) {
    std::fclose(in);
    return 3300;
  }
  int c;
  bool ok = true;
  while ((c = std::fgetc(in)) != EOF)
    if (std::fputc(c, out) == EOF) ok = false;
  int r1 = std::fclose(in);
  int r2 = std::fclose(out);
  if (r1 != 0 || r2 != 0) return 3301;
  return ok ? 0 : 3300;
}

std::string Path_Full(const std::string &name) {
  std::string full = Plat_AbsolutePath(name);
  // A full path longer than the programs keep is never cut: the name stays
  // as given, which still names the file.
  return full.size() > kPathFullMax ? name : full;
}

bool File_IsWritable(const std::string &name) { return Plat_CanWrite(name.c_str()); }

int Drv_Run(const std::string &path, const ArgVector &args) {
  std::vector<const char *> argv;
  argv.reserve(args.size() + 1);
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The child starts with the default handling of the signals that the
  // driver ignores while it waits (ignored signals would stay ignored).
  static const int kDefaults[] = {SIGINT, SIGQUIT, SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGHUP, SIGPIPE};
  Plat_SpawnOptions options;
  options.search_path = false;
  options.default_signals = kDefaults;
  options.default_signal_count = static_cast<int>(sizeof kDefaults / sizeof kDefaults[0]);
  options.child_pid = &Drv_ChildPid;
  int end_signal = 0;
  int rc = Plat_Spawn(path.c_str(), argv.data(), options, &end_signal);
  // A child ended by a request to end the run was interrupted; any other
  // signal is a fault of the child.
  const bool request = end_signal != 0 && Plat_IsEndingSignal(end_signal);
  g_child_signal = request ? 0 : end_signal;
  g_child_name = path.substr(Path_FileNameOffset(path.c_str()));
  if (rc == PLAT_RUN_NOT_STARTED) return -1;
  if (rc == PLAT_RUN_LOST) return 2 * 7 + 1;
  if (end_signal != 0) return request ? 2 * 6 + 1 : 2 * 7 + 1;
  return rc;
}
