// Ending signals, the registry of files to remove and outputs written under a
// temporary name.  The registry is a fixed table of name slots, each marked
// in use only once its name is whole and unmarked before it is reused, so a
// handler that interrupts an update sees either the old or the new entry; the
// updates themselves run with every signal blocked.
#include "platform/cleanup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/fs.h"

namespace {

constexpr size_t kNameMax = 4096;
char g_names[PLAT_CLEANUP_MAX][kNameMax];
volatile sig_atomic_t g_used[PLAT_CLEANUP_MAX];
char g_dirs[PLAT_CLEANUP_DIRS][kNameMax];
volatile sig_atomic_t g_dir_used[PLAT_CLEANUP_DIRS];

// One entry of getdents64, read field by field from the kernel's buffer.
struct DirEntryView {
  unsigned short length;
  unsigned char type;
  const char *name;
};
DirEntryView EntryAt(const char *at) {
  DirEntryView e;
  std::memcpy(&e.length, at + 16, sizeof e.length);
  e.type = static_cast<unsigned char>(at[18]);
  e.name = at + 19;
  return e;
}

// Empties `path` and removes it, going `depth` levels into its
// sub-directories, with calls that a signal handler may make: no allocation,
// no stream, no formatting.  Entries removed while the directory is read may
// make the kernel skip others, so it is read again until a pass removes
// nothing.
void RemoveTree(const char *path, int depth) {
  for (int pass = 0; pass < 16; ++pass) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) break;
    bool removed = false;
    alignas(8) char buf[4096];
    for (;;) {
      long got = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        DirEntryView e = EntryAt(buf + at);
        if (e.length == 0) break;
        at += e.length;
        if (e.name[0] == '.' && (e.name[1] == 0 || (e.name[1] == '.' && e.name[2] == 0))) continue;
        if (::unlinkat(fd, e.name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth <= 0) continue;
        char child[kNameMax];
        size_t n = std::strlen(path), m = std::strlen(e.name);
        if (n + 1 + m >= sizeof child) continue;
        std::memcpy(child, path, n);
        child[n] = '/';
        std::memcpy(child + n + 1, e.name, m + 1);
        RemoveTree(child, depth - 1);
        removed = removed || ::rmdir(child) == 0;
      }
    }
    ::close(fd);
    if (!removed) break;
  }
  ::rmdir(path);
}

bool g_held = false;

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : PLAT_ENDING_SIGNALS) sigaddset(&set, s);
  return set;
}

// Every signal blocked for the length of one registry update.
class AllBlocked {
 public:
  AllBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &m_before);
  }
  ~AllBlocked() { sigprocmask(SIG_SETMASK, &m_before, nullptr); }
  AllBlocked(const AllBlocked &) = delete;
  AllBlocked &operator=(const AllBlocked &) = delete;

 private:
  sigset_t m_before;
};

// The temporary's name beside the final one.
std::string TemporaryBeside(const std::string &host) {
  std::string dir = Plat_DirectoryOf(host);
  std::string base = Plat_BaseName(host);
  return Plat_UniqueFile(dir.empty() ? "." : dir, base + ".", ".tmp");
}

}  // namespace

bool Plat_IsEndingSignal(int signal_number) {
  for (int s : PLAT_ENDING_SIGNALS)
    if (s == signal_number) return true;
  return false;
}

void Plat_InstallEndingHandler(Plat_SignalHandler handler) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_mask = EndingSet();
  sa.sa_flags = SA_RESTART;
  for (int s : PLAT_ENDING_SIGNALS) sigaction(s, &sa, nullptr);
}

void Plat_IgnoreEndingSignals() {
  for (int s : PLAT_ENDING_SIGNALS) Plat_SignalIgnore(s);
}

void Plat_HoldEndingSignals() {
  sigset_t set = EndingSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  g_held = true;
}

void Plat_ReleaseEndingSignals() {
  if (!g_held) return;
  sigset_t set = EndingSet();
  g_held = false;
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool Plat_EndingSignalsHeld() { return g_held; }

void Plat_ReportWriteLimit() { Plat_SignalIgnore(SIGXFSZ); }

int Plat_CleanupAdd(const char *path) {
  if (path == nullptr || std::strlen(path) >= kNameMax) return -1;
  AllBlocked blocked;
  for (int i = 0; i < PLAT_CLEANUP_MAX; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_names[i], path, std::strlen(path) + 1);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void Plat_CleanupForget(int slot) {
  if (slot >= 0 && slot < PLAT_CLEANUP_MAX) g_used[slot] = 0;
}

void Plat_CleanupRemoveAll() {
  for (int i = 0; i < PLAT_CLEANUP_MAX; ++i) {
    if (!g_used[i]) continue;
    ::unlink(g_names[i]);
    g_used[i] = 0;
  }
  for (int i = 0; i < PLAT_CLEANUP_DIRS; ++i) {
    if (!g_dir_used[i]) continue;
    RemoveTree(g_dirs[i], 1);
    g_dir_used[i] = 0;
  }
}

int Plat_CleanupAddDirectory(const char *path) {
  if (path == nullptr || std::strlen(path) >= kNameMax) return -1;
  AllBlocked blocked;
  for (int i = 0; i < PLAT_CLEANUP_DIRS; ++i) {
    if (g_dir_used[i]) continue;
    std::memcpy(g_dirs[i], path, std::strlen(path) + 1);
    g_dir_used[i] = 1;
    return i;
  }
  return -1;
}

void Plat_CleanupForgetDirectory(int slot) {
  if (slot >= 0 && slot < PLAT_CLEANUP_DIRS) g_dir_used[slot] = 0;
}

int Plat_CleanupCount() {
  int n = 0;
  for (int i = 0; i < PLAT_CLEANUP_MAX; ++i) n += g_used[i] ? 1 : 0;
  return n;
}

std::string Plat_OutputReserve(Plat_Output *out, const char *final_name) {
  *out = Plat_Output{};
  if (final_name == nullptr || *final_name == '\0') return std::string();
  out->final_name = Plat_HostPath(final_name);
  // A device or a pipe is written in place: renaming over it would replace
  // the device itself.
  struct stat st;
  if (::stat(out->final_name.c_str(), &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    out->direct = true;
    return out->final_name;
  }
  // Created and registered as one step: a signal between the two would leave
  // the file behind.
  AllBlocked blocked;
  std::string temporary = TemporaryBeside(out->final_name);
  if (temporary.empty()) return std::string();
  out->slot = Plat_CleanupAdd(temporary.c_str());
  if (out->slot < 0) {
    ::unlink(temporary.c_str());
    return std::string();
  }
  out->temporary = temporary;
  return temporary;
}

bool Plat_OutputRename(Plat_Output *out) {
  if (out->direct) return true;
  if (out->temporary.empty()) return false;
  bool renamed;
  {
    AllBlocked blocked;
    renamed = Plat_RenameFile(out->temporary.c_str(), out->final_name.c_str()) == 0;
    if (renamed) Plat_CleanupForget(out->slot);
  }
  if (!renamed) {
    Plat_OutputDiscard(out);
    return false;
  }
  out->slot = -1;
  out->temporary.clear();
  return true;
}

void Plat_OutputDiscard(Plat_Output *out) {
  if (!out->temporary.empty()) {
    AllBlocked blocked;
    ::unlink(out->temporary.c_str());
    Plat_CleanupForget(out->slot);
  }
  out->slot = -1;
  out->temporary.clear();
}

std::FILE *Plat_OutputOpen(Plat_Output *out, const char *final_name, const char *mode) {
  std::string temporary = Plat_OutputReserve(out, final_name);
  if (temporary.empty()) return nullptr;
  std::FILE *f = std::fopen(out->direct ? out->final_name.c_str() : temporary.c_str(), mode);
  if (f == nullptr) Plat_OutputDiscard(out);
  return f;
}

bool Plat_OutputCommit(Plat_Output *out, std::FILE *stream) {
  // A stream whose write failed earlier (a full disk; a seek flushes too) may
  // close without an error once its buffer is gone: it is no complete file.
  bool failed = stream != nullptr && std::ferror(stream) != 0;
  bool closed = stream == nullptr || std::fclose(stream) == 0;
  if (!closed || failed) {
    Plat_OutputDiscard(out);
    return false;
  }
  return Plat_OutputRename(out);
}

void Plat_OutputAbandon(Plat_Output *out, std::FILE *stream) {
  if (stream != nullptr) std::fclose(stream);
  Plat_OutputDiscard(out);
}

std::string Plat_SetAside(const char *path) {
  if (path == nullptr || *path == '\0') return std::string();
  std::string host = Plat_HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  AllBlocked blocked;
  std::string dir = Plat_DirectoryOf(host);
  std::string aside = Plat_UniqueFile(dir.empty() ? "." : dir, Plat_BaseName(host) + ".", ".old");
  if (aside.empty()) return std::string();
  if (::rename(host.c_str(), aside.c_str()) != 0) {
    ::unlink(aside.c_str());
    return std::string();
  }
  return aside;
}

bool Plat_PutBack(const std::string &aside, const char *path) {
  if (aside.empty() || path == nullptr) return false;
  std::string host = Plat_HostPath(path);
  return ::rename(aside.c_str(), host.c_str()) == 0;
}
