// posix_spawn with three opened files as the child's standard streams.  The
// files are opened here (not by the child) so that a name that cannot be
// created is told apart from a program that cannot be started.
#include "platform/redirect.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs.h"

extern char **environ;

Plat_RedirectResult Plat_RunRedirected(const std::vector<std::string> &argv, const char *in,
                                       const char *out, const char *err, int &status) {
  // A return before the child's end is decoded leaves -1 here; afterwards status keeps the child's
  // code, even if the last closing turns the result into PLAT_REDIRECT_FILES.
  status = -1;
  const char *names[3] = {in, out, err};
  int fds[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (names[i] != nullptr && *names[i] != '\0')
      fds[i] = open(Plat_HostPath(names[i]).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A null or empty name never reaches open, so its -1 counts as a file that could not be
    // created.
    if (fds[i] < 0) {
      for (int j = 0; j < i; ++j)
        close(fds[j]);
      return PLAT_REDIRECT_FILES;
    }
  }
  auto close_all = [&]() {
    bool ok = true;
    // close stands before ok in the && so that one failure does not skip closing the rest.
    for (int fd : fds)
      ok = close(fd) == 0 && ok;
    return ok;
  };
  if (argv.empty() || argv[0].empty()) {
    close_all();
    return PLAT_REDIRECT_START;
  }
  std::vector<std::string> host = argv;
  host[0] = Plat_HostPath(argv[0]);
  std::vector<char *> args;
  // args points into the strings of host, which must stay unchanged until the spawn.
  for (std::string &a : host)
    args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lack the close-on-exec flag, so the child keeps streams 0 to 2 while
  // the O_CLOEXEC originals above them vanish at exec.
  for (int i = 0; i < 3; ++i)
    posix_spawn_file_actions_adddup2(&actions, fds[i], i);
  pid_t pid;
  int rc = host[0].find('/') != std::string::npos
               ? posix_spawn(&pid, host[0].c_str(), &actions, nullptr, args.data(), environ)
               : posix_spawnp(&pid, host[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    close_all();
    return PLAT_REDIRECT_START;
  }
  int wstatus = 0;
  for (;;) {
    pid_t w = waitpid(pid, &wstatus, 0);
    if (w == pid)
      break;
    // EINTR only means that a signal handler interrupted the wait, so it is asked again.
    if (w < 0 && errno != EINTR) {
      close_all();
      return PLAT_REDIRECT_WAIT;
    }
  }
  // A child ended by SIGTERM (15) gives 143, the same as one that exits with 143.
  if (WIFEXITED(wstatus))
    status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    status = 128 + WTERMSIG(wstatus);
  else {
    close_all();
    return PLAT_REDIRECT_STATUS;
  }
  return close_all() ? PLAT_REDIRECT_OK : PLAT_REDIRECT_FILES;
}
