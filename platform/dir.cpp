// Directory services on POSIX calls.  Directories are created owner-only
// writable as the host's umask allows; nothing here follows or makes links.
#include "platform/dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

int Plat_MakeDirectory(const char *path) {
  if (path == nullptr || *path == '\0')
    return -1;
  return mkdir(Plat_HostPath(path).c_str(), 0777) == 0 ? 0 : -1;
}

int Plat_MakePrivateDirectory(const char *path) {
  if (path == nullptr || *path == '\0')
    return -1;
  // The mode is given to mkdir itself, so there is no moment at which others could enter; the
  // umask can only take further bits away.
  if (mkdir(Plat_HostPath(path).c_str(), 0700) == 0)
    return 0;
  // EEXIST says only that the name is taken, which may be by a plain file or a link, so 1 does not
  // promise a directory.
  return errno == EEXIST ? 1 : -1;
}

int Plat_RemoveDirectory(const char *path) {
  if (path == nullptr || *path == '\0')
    return -1;
  return rmdir(Plat_HostPath(path).c_str()) == 0 ? 0 : -1;
}

int Plat_ChangeDirectory(const char *path) {
  if (path == nullptr || *path == '\0')
    return -1;
  return chdir(Plat_HostPath(path).c_str()) == 0 ? 0 : -1;
}

std::string Plat_CurrentDirectory() {
  char *cwd = getcwd(nullptr, 0);
  std::string out = cwd ? cwd : "";
  std::free(cwd);
  return out;
}

int64_t Plat_ModifiedTime(const char *path) {
  struct stat st;
  if (path == nullptr || *path == '\0' || stat(Plat_HostPath(path).c_str(), &st) != 0)
    return -1;
  return static_cast<int64_t>(st.st_mtime);
}

Plat_OpenState Plat_OpenCheck(const char *path) {
  if (path == nullptr || *path == '\0')
    return PLAT_OPEN_ABSENT;
  std::string p = Plat_HostPath(path);
  struct stat st;
  // lstat looks at the name itself, so a dangling link is present and ends as denied when open
  // fails. ENOTDIR means a parent is no directory, so nothing can exist below it.
  if (lstat(p.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? PLAT_OPEN_ABSENT : PLAT_OPEN_DENIED;
  if (S_ISDIR(st.st_mode))
    return PLAT_OPEN_DENIED;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO.
  int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return PLAT_OPEN_DENIED;
  close(fd);
  return PLAT_OPEN_READABLE;
}
