// Child processes and the environment they inherit.  A child is always started
// from an argument vector, never through a shell, so no argument is ever
// re-interpreted by the host.
#pragma once
#include <string>
#include <vector>

// Result of Plat_Run when the child could not be started at all.
inline constexpr int PLAT_RUN_NOT_STARTED = -1;

// Starts the program `path` with the argument vector `argv` (argv[0] included)
// and waits for it.  `path` is searched in PATH when it holds no separator
// (`\` counts as one).
// Returns the child's exit status (0 to 255); a child ended by a signal gives
// 128 + the signal number; PLAT_RUN_NOT_STARTED when it could not be started.
int Plat_Run(const char *path, const char *const *argv);
int Plat_Run(const std::vector<std::string> &argv);

// How Plat_Spawn starts a child and waits for it.
struct Plat_SpawnOptions {
  // Search PATH when `path` holds no `/`; otherwise the name is taken as it
  // stands (relative to the current directory).
  bool search_path = true;
  // With search_path: when PATH has no such program, try the directory of the
  // running program as well, where the toolchain's own programs are installed
  // (the host the toolchain came from searches that directory first).
  bool then_own_directory = false;
  // Signals the child starts with at the host's default action (a signal this
  // process ignores or catches while it waits would otherwise stay ignored in
  // the child).
  const int *default_signals = nullptr;
  int default_signal_count = 0;
  // While the child runs its process id is kept here (0 before and after), so
  // that a signal handler of this process can pass a signal on to it.
  volatile int *child_pid = nullptr;
  // Descriptors the child gets in place of its own: descriptor i of the child
  // is a copy of child_fds[i] of this process; -1 leaves it as inherited.
  int child_fds[4] = {-1, -1, -1, -1};
};

// Result of Plat_Spawn when the child started but its end could not be
// waited for.
inline constexpr int PLAT_RUN_LOST = -2;

// Starts `path` (a host path) with `argv` and waits for it, retrying the wait
// when a signal interrupts it.  Returns the child's exit status (0 to 255), or
// 128 + the signal number when a signal ended it (then `*end_signal` holds that
// number; it is 0 otherwise); PLAT_RUN_NOT_STARTED (errno set) when it could
// not be started; PLAT_RUN_LOST when the wait failed.
int Plat_Spawn(const char *path, const char *const *argv, const Plat_SpawnOptions &options,
               int *end_signal = nullptr);

// Sends a signal to another process; 0 or -1.
int Plat_SendSignal(long pid, int signal_number);
// Asks for `signal_number` when the parent process ends, and sends it at once
// when the parent is already gone (this process's parent is no longer
// `parent_pid`): a child that works only for its parent does not run on, or
// wait, after it.
void Plat_EndWithParent(long parent_pid, int signal_number);

// The limit on the size of this process's data (heap), in bytes.
// PLAT_LIMIT_NONE stands for no limit.
inline constexpr unsigned long long PLAT_LIMIT_NONE = ~0ull;
// Reads the current (soft) limit and the highest the process may set; false
// when the host cannot tell.
bool Plat_DataLimit(unsigned long long *current, unsigned long long *maximum);
// Sets the current (soft) limit, keeping the highest; 0 or -1.
int Plat_SetDataLimit(unsigned long long current);

// Sets (or replaces) an environment variable of this process; children started
// afterwards inherit it.  Returns 0, or -1 when the host refuses.
int Plat_SetEnv(const char *name, const char *value);
// The same from a "NAME=value" text (the form the programs build).
int Plat_PutEnv(const char *text);
// Removes a variable; 0 or -1.
int Plat_UnsetEnv(const char *name);
// The value of a variable, or null when it is not set.
const char *Plat_GetEnv(const char *name);

// Full path of the running program's own file (for re-running itself).
std::string Plat_SelfPath();
// Process id of this process.
long Plat_ProcessId();
