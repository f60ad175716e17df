#include "platform/readahead.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {
// The bytes of a regular file read whole, or false.  A file read whole stays
// open when keep is not null: its descriptor goes to *keep.
bool readWhole(const std::string &path, std::vector<std::uint8_t> &bytes, int *keep) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
               static_cast<unsigned long long>(st.st_size) <= Plat_ReadAhead::kLargestFile;
  if (whole) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
      ssize_t n = ::read(fd, bytes.data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    whole = got == size;
  }
  if (whole && keep) *keep = fd;
  else ::close(fd);
  return whole;
}
}  // namespace

Plat_ReadAhead::Plat_ReadAhead(std::vector<std::string> paths, std::size_t window, std::size_t keep_open)
    : paths_(std::move(paths)), ring_(window ? window : 1), keep_open_(keep_open) {
  if (paths_.empty()) return;
  if (keep_open_) {
    // The table of descriptors is grown to hold the files kept open now, while
    // the process has one thread: grown later, with two threads sharing it, each
    // growth waits for the other thread to pass a quiet point.
    int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (base >= 0) {
      std::size_t highest = keep_open_ + 64;
      struct rlimit limit;
      if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && highest >= limit.rlim_cur)
        highest = limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur) - 1 : 0;
      int top = highest < 1u << 30 ? ::fcntl(base, F_DUPFD_CLOEXEC, static_cast<int>(highest)) : -1;
      if (top >= 0) ::close(top);
      ::close(base);
    }
  }
  // The thread takes no signals: the program's handlers run where they
  // always have, on the main thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    thread_ = std::thread(&Plat_ReadAhead::run, this);
  } catch (...) {
    // Without the thread nothing is read ahead: take answers false for
    // every path and the reader opens each file itself.
    paths_.clear();
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Plat_ReadAhead::~Plat_ReadAhead() {
  stop_.store(true);
  wake(thread_waits_);
  if (thread_.joinable()) thread_.join();
  // Files read and never taken are still open.
  for (Slot &slot : ring_)
    if (slot.fd >= 0) ::close(slot.fd);
}

void Plat_ReadAhead::wake(std::atomic<bool> &waiting) {
  if (!waiting.load()) return;
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

void Plat_ReadAhead::run() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (i - taken_.load() >= ring_.size()) {
      // A full ring waits until half of it was taken, so that the reader
      // wakes the thread once per half ring, not once per file.
      std::unique_lock<std::mutex> lock(mutex_);
      thread_waits_.store(true);
      changed_.wait(lock, [&] { return stop_.load() || i - taken_.load() <= ring_.size() / 2; });
      thread_waits_.store(false);
    }
    if (stop_.load()) return;
    Slot &slot = ring_[i % ring_.size()];
    slot.fd = -1;
    slot.whole = readWhole(paths_[i], slot.bytes, kept < keep_open_ ? &slot.fd : nullptr);
    if (slot.fd >= 0) ++kept;
    if (!slot.whole) slot.bytes.clear();
    read_.store(i + 1);
    wake(reader_waits_);
  }
}

bool Plat_ReadAhead::take(const std::string &path, std::vector<std::uint8_t> &bytes, int *fd) {
  if (fd) *fd = -1;
  const std::size_t next = taken_.load();
  if (next >= paths_.size() || paths_[next] != path) return false;
  // A short wait is spent yielding, which also lets the thread run on a
  // single processor; only a long one sleeps.
  for (int spin = 0; read_.load() <= next && spin < 64; ++spin) sched_yield();
  if (read_.load() <= next) {
    std::unique_lock<std::mutex> lock(mutex_);
    reader_waits_.store(true);
    changed_.wait(lock, [&] { return read_.load() > next; });
    reader_waits_.store(false);
  }
  Slot &slot = ring_[next % ring_.size()];
  const bool whole = slot.whole;
  if (whole) std::swap(bytes, slot.bytes);
  if (slot.fd >= 0) {
    if (fd) *fd = slot.fd;
    else ::close(slot.fd);
    slot.fd = -1;
  }
  taken_.store(next + 1);
  if (read_.load() - (next + 1) <= ring_.size() / 2) wake(thread_waits_);
  return whole;
}
