// Child processes: posix_spawn from an argument vector and a wait for the exit
// status.  The environment routines wrap setenv so that texts built by the
// programs ("NAME=value") need no lifetime of their own.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs.h"

extern char **environ;

int Plat_Run(const char *path, const char *const *argv) {
  if (path == nullptr || argv == nullptr || argv[0] == nullptr)
    return PLAT_RUN_NOT_STARTED;
  pid_t pid;
  int rc;
  char *const *args = const_cast<char *const *>(argv);
  std::string file = Plat_HostPath(path);
  if (file.find('/') != std::string::npos)
    rc = posix_spawn(&pid, file.c_str(), nullptr, nullptr, args, environ);
  else
    rc = posix_spawnp(&pid, file.c_str(), nullptr, nullptr, args, environ);
  if (rc != 0)
    return PLAT_RUN_NOT_STARTED;
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid)
      break;
    if (w < 0 && errno != EINTR)
      return PLAT_RUN_NOT_STARTED;
  }
  if (WIFEXITED(status)) {
    // posix_spawn reports a failed exec as exit status 127 from the child.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return PLAT_RUN_NOT_STARTED;
}

int Plat_Run(const std::vector<std::string> &argv) {
  if (argv.empty())
    return PLAT_RUN_NOT_STARTED;
  std::vector<const char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &a : argv)
    args.push_back(a.c_str());
  args.push_back(nullptr);
  return Plat_Run(args[0], args.data());
}

int Plat_SetEnv(const char *name, const char *value) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr)
    return -1;
  return setenv(name, value ? value : "", 1) == 0 ? 0 : -1;
}

int Plat_PutEnv(const char *text) {
  if (text == nullptr)
    return -1;
  const char *eq = std::strchr(text, '=');
  if (eq == nullptr || eq == text)
    return -1;
  std::string name(text, eq - text);
  return Plat_SetEnv(name.c_str(), eq + 1);
}

int Plat_UnsetEnv(const char *name) {
  if (name == nullptr || *name == '\0')
    return -1;
  return unsetenv(name) == 0 ? 0 : -1;
}

const char *Plat_GetEnv(const char *name) {
  return name ? std::getenv(name) : nullptr;
}

std::string Plat_SelfPath() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0)
    return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

long Plat_ProcessId() { return static_cast<long>(getpid()); }
