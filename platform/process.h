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
