// File and directory services.  Directory listings are sorted by byte order so
// that every run sees the same file order whatever the host's directory order.
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

std::string Plat_HostPath(const std::string &path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool Plat_FileExists(const char *path) {
  if (path == nullptr || *path == '\0')
    return false;
  struct stat st;
  // stat follows links, so a link whose target is gone counts as not existing.
  return stat(Plat_HostPath(path).c_str(), &st) == 0;
}

bool Plat_IsDirectory(const char *path) {
  if (path == nullptr || *path == '\0')
    return false;
  struct stat st;
  return stat(Plat_HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Plat_AbsolutePath(const std::string &path) {
  std::string p = Plat_HostPath(path);
  if (p.empty() || p[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    std::string base = cwd ? cwd : "/";
    std::free(cwd);
    p = base + "/" + p;
  }
  // Fold "." and ".." and repeated separators.
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes p.size() so that the scan also ends cleanly after a trailing separator; the
  // last component sets j to the size, and i then passes it. "/a/./b/../c" pushes a and b, pops b,
  // pushes c and gives "/a/c".
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos)
      j = p.size();
    std::string comp = p.substr(i, j - i);
    if (comp == "..") {
      // A ".." at the root has nothing to pop and is dropped, so "/../x" gives "/x".
      if (!parts.empty())
        parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string &c : parts)
    out += "/" + c;
  return out.empty() ? "/" : out;
}

std::string Plat_TempDirectory() {
  const char *t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0')
    return t;
  return "/tmp";
}

std::string Plat_UniqueFile(const std::string &dir, const std::string &prefix,
                            const std::string &suffix) {
  std::string d = Plat_HostPath(dir.empty() ? "." : dir);
  if (d.back() != '/')
    d += '/';
  // The counter runs on across calls, so one process does not retry its own earlier names; the
  // process id keeps concurrent processes apart.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    char part[32];
    std::snprintf(part, sizeof part, "%ld_%u", static_cast<long>(getpid()), counter++);
    std::string name = d + prefix + part + suffix;
    // O_EXCL makes the test for a free name and its creation one step. Only a taken name is worth
    // another attempt; any other error ends the search at once.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST)
      return std::string();
  }
  return std::string();
}

bool Plat_WildMatch(const char *pattern, const char *name) {
  // Iterative match with one backtrack point for the last `*`.
  const char *star = nullptr;
  const char *resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      // On a mismatch the last `*` takes one more character and matching restarts behind it. With
      // "*ab" and "aab", the second `a` fails against `b`, so resume moves to index 1 and "ab"
      // then matches. Earlier stars need no retry, because the last one can absorb whatever they
      // could have taken.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  // The name is used up, so only stars, which also match nothing, may remain in the pattern.
  while (*pattern == '*')
    ++pattern;
  return *pattern == '\0';
}

std::vector<std::string> Plat_ListFiles(const std::string &pattern, bool with_directories) {
  std::vector<std::string> out;
  size_t cut = pattern.find_last_of("/\\");
  // The directory part keeps its separator and its given spelling, because it is put in front of
  // each result; only the copy for opendir is rewritten.
  std::string dir = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string leaf = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (leaf.find_first_of("*?") == std::string::npos) {
    if (!leaf.empty() && Plat_FileExists(pattern.c_str()) &&
        (with_directories || !Plat_IsDirectory(pattern.c_str())))
      out.push_back(pattern);
    return out;
  }
  std::string host_dir = dir.empty() ? "." : Plat_HostPath(dir);
  DIR *d = opendir(host_dir.c_str());
  if (d == nullptr)
    return out;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..")
      continue;
    if (!Plat_WildMatch(leaf.c_str(), n.c_str()))
      continue;
    std::string full = dir + n;
    if (!with_directories && Plat_IsDirectory(full.c_str()))
      continue;
    out.push_back(full);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

int Plat_RemoveFile(const char *path) {
  if (path == nullptr)
    return -1;
  // std::remove also takes an empty directory, not just a file.
  return std::remove(Plat_HostPath(path).c_str()) == 0 ? 0 : -1;
}

int Plat_RenameFile(const char *from, const char *to) {
  if (from == nullptr || to == nullptr)
    return -1;
  return std::rename(Plat_HostPath(from).c_str(), Plat_HostPath(to).c_str()) == 0 ? 0 : -1;
}

bool Plat_FileIdentityOf(const char *path, Plat_FileIdentity *identity) {
  struct stat st;
  if (path == nullptr || stat(Plat_HostPath(path).c_str(), &st) != 0)
    return false;
  if (identity != nullptr) {
    identity->device = static_cast<unsigned long long>(st.st_dev);
    identity->inode = static_cast<unsigned long long>(st.st_ino);
  }
  return true;
}

// A missing name makes this false, even when both are missing.
bool Plat_SameFile(const char *a, const char *b) {
  Plat_FileIdentity ia, ib;
  return Plat_FileIdentityOf(a, &ia) && Plat_FileIdentityOf(b, &ib) && ia == ib;
}

long long Plat_OpenFileSize(std::FILE *file) {
  struct stat st;
  // The size comes from the descriptor, so bytes still waiting in the stream's buffer are not
  // counted.
  if (file == nullptr || fstat(fileno(file), &st) != 0)
    return -1;
  return static_cast<long long>(st.st_size);
}

bool Plat_ReadAt(int fd, void *buffer, std::size_t count, unsigned long long offset) {
  if (fd < 0) return false;
  char *to = static_cast<char *>(buffer);
  while (count) {
    // pread leaves the descriptor's own position alone and may return fewer bytes than asked,
    // hence the loop. A return of 0 is the end of the file with bytes still owed, which counts as
    // failure.
    ssize_t n = pread(fd, to, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<unsigned long long>(n);
  }
  return true;
}

void Plat_CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

std::size_t Plat_OpenFileLimit(std::size_t wanted) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    // The target is the smaller of wanted and the hard limit: with a soft limit of 1024 and a hard
    // one of 4096, wanted 2000 gives 2000 and wanted 10000 gives 4096. A soft limit already above
    // wanted is left and returned as it is.
    rlim_t raised = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? rlim_t(wanted) : limit.rlim_max;
    if (raised > limit.rlim_cur) {
      struct rlimit next = limit;
      next.rlim_cur = raised;
      if (setrlimit(RLIMIT_NOFILE, &next) == 0) limit.rlim_cur = raised;
    }
  }
  return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
}

bool Plat_CanWrite(const char *path) {
  // access checks with the real user and group ids, not the effective ones.
  return path != nullptr && access(Plat_HostPath(path).c_str(), W_OK) == 0;
}

bool Plat_CanExecute(const char *path) {
  return path != nullptr && access(Plat_HostPath(path).c_str(), X_OK) == 0;
}

Plat_FileContents::~Plat_FileContents() { release(); }

void Plat_FileContents::release() {
  // munmap needs the mapped length, so this must run before size_ is cleared. Afterwards data_
  // points to an empty string, so data() is not null even with nothing held.
  if (mapping_ != nullptr)
    munmap(mapping_, size_);
  mapping_ = nullptr;
  done_ = 0;
  opened_ = false;
  std::string().swap(copy_);
  data_ = "";
  size_ = 0;
}

bool Plat_FileContents::load(const char *path) {
  release();
  if (path == nullptr)
    return false;
  int fd = open(Plat_HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  opened_ = true;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    // Set after close, which could itself change errno, so that the caller finds the reason for
    // the failure.
    errno = EISDIR;
    return false;
  }
  // A length of 0 cannot be mapped, so files that report no size take the reading path below.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void *m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      // read from start to end once: let the host read ahead
      madvise(m, size_t(st.st_size), MADV_SEQUENTIAL);
      // The mapping stays valid without its descriptor.
      close(fd);
      mapping_ = m;
      data_ = static_cast<const char *>(m);
      size_ = size_t(st.st_size);
      return true;
    }
  }
  // not mappable: read it, in pieces of the told size where there is one
  size_t have = 0;
  copy_.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : size_t(65536));
  for (;;) {
    // A full buffer must grow before the next read, since a read of zero bytes returns 0 and would
    // look like the end. A 100-byte file fills its buffer, grows it to 200, reads 0 and is cut
    // back to 100.
    if (have == copy_.size())
      copy_.resize(copy_.size() * 2);
    ssize_t r = read(fd, copy_.data() + have, copy_.size() - have);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0) {
      close(fd);
      std::string().swap(copy_);
      return false;
    }
    if (r == 0)
      break;
    have += size_t(r);
  }
  close(fd);
  copy_.resize(have);
  // Taken only after the last resize, which may move the buffer.
  data_ = copy_.data();
  size_ = have;
  return true;
}

void Plat_FileContents::doneBefore(size_t offset) {
  if (mapping_ == nullptr)
    return;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Rounded down to whole pages, so the page holding offset stays: with 4096-byte pages, offset
  // 10000 gives 8192. An end at or below done_ has nothing new to give back, so repeated or
  // smaller offsets do nothing.
  size_t end = std::min(offset, size_) / page * page;
  if (end <= done_)
    return;
  // the mapping is private and never written: its pages can be dropped and
  // are filled from the file again if touched
  madvise(static_cast<char *>(mapping_) + done_, end - done_, MADV_DONTNEED);
  done_ = end;
}
