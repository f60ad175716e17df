// Child processes: posix_spawn from an argument vector and a wait for the exit
// status.  The environment routines wrap setenv so that texts built by the
// programs ("NAME=value") need no lifetime of their own.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cleanup.h"
#include "platform/fs.h"

// Starts child processes and waits for them, and wraps the environment, signals, data limit and
// path of the running process. Both Plat_Run forms lead to Plat_Spawn, which prepares signal
// attributes and descriptor copies, spawns the child with the current `environ` and blocks until
// it ends. Failures come back as negative results, apart from the 0 to 255 range of exit statuses.
extern char **environ;

int Plat_Spawn(const char *path, const char *const *argv, const Plat_SpawnOptions &options,
               int *end_signal) {
  if (end_signal != nullptr)
    *end_signal = 0;
  if (path == nullptr || argv == nullptr || argv[0] == nullptr) {
    errno = EINVAL;
    return PLAT_RUN_NOT_STARTED;
  }
  posix_spawnattr_t attr;
  const bool defaults_given = options.default_signals != nullptr && options.default_signal_count > 0;
  // A handler that passes signals on to the child must not run between the
  // child's start and the moment its process id is known: the requests to end
  // are held back until then, and the child starts with the signals this
  // process had blocked before.
  const bool hold = options.child_pid != nullptr;
  // A run that holds its ending signals (its outputs are in place) still
  // starts its children with them open.
  const bool held = Plat_EndingSignalsHeld();
  const bool with_attr = defaults_given || hold || held;
  sigset_t before;
  sigemptyset(&before);
  // With a null set this only reads the current mask; nothing is blocked on this path, so nothing
  // has to be restored later.
  if (held && !hold) sigprocmask(SIG_BLOCK, nullptr, &before);
  if (hold) {
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
      sigaddset(&ends, s);
    sigprocmask(SIG_BLOCK, &ends, &before);
  }
  if (with_attr) {
    posix_spawnattr_init(&attr);
    short flags = 0;
    if (defaults_given) {
      sigset_t defaults;
      sigemptyset(&defaults);
      for (int i = 0; i < options.default_signal_count; ++i)
        sigaddset(&defaults, options.default_signals[i]);
      posix_spawnattr_setsigdefault(&attr, &defaults);
      flags |= POSIX_SPAWN_SETSIGDEF;
    }
    if (hold || held) {
      // Built from the mask saved earlier, because the current one may contain the signals blocked
      // just above, and a blocked signal stays blocked across exec.
      sigset_t child_mask = before;
      if (held)
        for (int s : PLAT_ENDING_SIGNALS)
          sigdelset(&child_mask, s);
      posix_spawnattr_setsigmask(&attr, &child_mask);
      flags |= POSIX_SPAWN_SETSIGMASK;
    }
    posix_spawnattr_setflags(&attr, flags);
  }
  posix_spawn_file_actions_t actions;
  bool with_actions = false;
  for (int fd : options.child_fds)
    with_actions = with_actions || fd >= 0;
  if (with_actions) {
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 4; ++i)
      if (options.child_fds[i] >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.child_fds[i], i);
  }
  const posix_spawn_file_actions_t *fa = with_actions ? &actions : nullptr;
  pid_t pid;
  char *const *args = const_cast<char *const *>(argv);
  const posix_spawnattr_t *ap = with_attr ? &attr : nullptr;
  const bool searched = options.search_path && std::strchr(path, '/') == nullptr;
  int rc = searched ? posix_spawnp(&pid, path, fa, ap, args, environ)
                    : posix_spawn(&pid, path, fa, ap, args, environ);
  // The spawn calls return the error number instead of setting errno. Only ENOENT leads to the
  // second try; other errors are reported as they are. The cut keeps the slash: "/opt/bin/main"
  // and "tool" give "/opt/bin/tool".
  if (rc == ENOENT && searched && options.then_own_directory) {
    std::string self = Plat_SelfPath();
    std::string::size_type slash = self.rfind('/');
    if (slash != std::string::npos) {
      std::string beside = self.substr(0, slash + 1) + path;
      rc = posix_spawn(&pid, beside.c_str(), fa, ap, args, environ);
    }
  }
  if (with_actions)
    posix_spawn_file_actions_destroy(&actions);
  if (with_attr)
    posix_spawnattr_destroy(&attr);
  // Stored before the mask is restored: a signal that arrived meanwhile is delivered by that
  // sigprocmask call, and its handler must already find the process id.
  if (rc == 0 && options.child_pid != nullptr)
    *options.child_pid = static_cast<int>(pid);
  if (hold)
    sigprocmask(SIG_SETMASK, &before, nullptr);
  // errno is set only after the cleanup calls and the mask change, so none of them can overwrite
  // it.
  if (rc != 0) {
    errno = rc;
    return PLAT_RUN_NOT_STARTED;
  }
  int status = 0;
  for (;;) {
    // An interrupted wait is repeated, since the child is still running; any other failure, such
    // as ECHILD, ends the loop as lost.
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid)
      break;
    if (w < 0 && errno != EINTR) {
      if (options.child_pid != nullptr)
        *options.child_pid = 0;
      return PLAT_RUN_LOST;
    }
  }
  if (options.child_pid != nullptr)
    *options.child_pid = 0;
  // posix_spawn reports a failed exec as exit status 127 from the child.
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // SIGTERM is 15 on Linux, so it gives 143. A child that exits with status 143 returns the same
  // number, and only `*end_signal` (15 against 0) tells the two apart.
  if (WIFSIGNALED(status)) {
    if (end_signal != nullptr)
      *end_signal = WTERMSIG(status);
    return 128 + WTERMSIG(status);
  }
  return PLAT_RUN_LOST;
}

int Plat_Run(const char *path, const char *const *argv) {
  if (path == nullptr || argv == nullptr || argv[0] == nullptr)
    return PLAT_RUN_NOT_STARTED;
  std::string file = Plat_HostPath(path);
  int rc = Plat_Spawn(file.c_str(), argv, Plat_SpawnOptions{});
  // Callers of Plat_Run see a single failure value, so a child that started but could not be
  // waited for also counts as not started.
  return rc == PLAT_RUN_LOST ? PLAT_RUN_NOT_STARTED : rc;
}

int Plat_Run(const std::vector<std::string> &argv) {
  if (argv.empty())
    return PLAT_RUN_NOT_STARTED;
  std::vector<const char *> args;
  // The pointers borrow the strings of `argv`, which is enough because the call returns only after
  // the wait. The extra slot holds the null that ends the vector.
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
  // The first '=' splits the text, so "A=b=c" sets A to "b=c" and "A=" sets an empty value; "=b"
  // has no name and is refused.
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
  // readlink writes no terminating null, so the text is built from the returned length; a failure
  // gives an empty path.
  if (n <= 0)
    return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

long Plat_ProcessId() { return static_cast<long>(getpid()); }

int Plat_SendSignal(long pid, int signal_number) {
  return kill(static_cast<pid_t>(pid), signal_number) == 0 ? 0 : -1;
}

void Plat_EndWithParent(long parent_pid, int signal_number) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, signal_number);
#endif
  // Checked after the request above: a parent that ended before it would trigger no signal, but
  // the changed parent id shows it. A `parent_pid` of 0 or less skips the check.
  if (parent_pid > 0 && static_cast<long>(getppid()) != parent_pid)
    raise(signal_number);
}

bool Plat_DataLimit(unsigned long long *current, unsigned long long *maximum) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_DATA, &limit) != 0)
    return false;
  if (current != nullptr)
    *current = limit.rlim_cur == RLIM_INFINITY ? PLAT_LIMIT_NONE : limit.rlim_cur;
  if (maximum != nullptr)
    *maximum = limit.rlim_max == RLIM_INFINITY ? PLAT_LIMIT_NONE : limit.rlim_max;
  return true;
}

int Plat_SetDataLimit(unsigned long long current) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_DATA, &limit) != 0)
    return -1;
  // setrlimit writes both limits at once, so the pair read above carries the maximum through
  // unchanged; a soft limit above that maximum is refused with -1.
  limit.rlim_cur = current == PLAT_LIMIT_NONE ? RLIM_INFINITY : static_cast<rlim_t>(current);
  return setrlimit(RLIMIT_DATA, &limit) == 0 ? 0 : -1;
}
