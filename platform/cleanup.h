// What a run leaves behind when it is cut short.  Three pieces, used by every
// program:
//   - the ending signals: the four requests of a user or a session to stop
//     (interrupt, quit, hang-up, termination) and their handlers;
//   - a registry of files to remove: names copied into a fixed table, so that
//     a signal handler can remove them with nothing but unlink();
//   - outputs written under a temporary name beside the final one and renamed
//     over it only when complete, so that an earlier output stays untouched
//     until the new one is whole.
#pragma once
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/signals.h"

// The signals that end a run at a user's or a session's request: the
// interrupt (Ctrl-C), the quit signal (Ctrl-\, the break of the hosts the
// toolchain came from), the hang-up and the request to terminate.
inline constexpr int PLAT_ENDING_SIGNALS[] = {SIGINT, PLAT_SIGBREAK, SIGHUP, SIGTERM};
inline constexpr int PLAT_ENDING_SIGNAL_COUNT = 4;
// True for one of them.
bool Plat_IsEndingSignal(int signal_number);

// Installs `handler` for every ending signal; a second ending signal is held
// while the handler runs, and interrupted system calls are restarted.
void Plat_InstallEndingHandler(Plat_SignalHandler handler);
// Ignores every ending signal from now on (inside a handler that ends the
// run: a second request must not cut the clean-up short).
void Plat_IgnoreEndingSignals();
// Holds the ending signals until the process ends: a run whose outputs are in
// place finishes as a success, and a request that comes now is dropped with
// the process.  Children started afterwards start with them unblocked.
void Plat_HoldEndingSignals();
// Lets held ending signals through again (a program with more outputs to
// make after the ones in place); one that came meanwhile is taken now.
void Plat_ReleaseEndingSignals();
// Whether the ending signals are held.
bool Plat_EndingSignalsHeld();

// A write past the file-size limit (ulimit -f) then fails with an error that
// the program reports as its output error, instead of ending the process.
// Children inherit it.
void Plat_ReportWriteLimit();

// Registry of files to remove.  Slots hold copies of the names; a name longer
// than the slot, or a full table, is refused (-1).
inline constexpr int PLAT_CLEANUP_MAX = 64;
int Plat_CleanupAdd(const char *path);
// Forgets a slot (the file stays); a negative slot is nothing.
void Plat_CleanupForget(int slot);
// Removes every registered file and forgets it, then empties and removes
// every registered directory.  Safe inside a signal handler: it calls
// unlink(), open(), getdents64, unlinkat(), rmdir() and close() only, and
// neither allocates nor formats.
void Plat_CleanupRemoveAll();
// Registry of work directories: a directory of the run's own, removed with
// the files in it (and in its sub-directories, one level deep).  -1 when the
// name is too long or the table is full.
inline constexpr int PLAT_CLEANUP_DIRS = 4;
int Plat_CleanupAddDirectory(const char *path);
void Plat_CleanupForgetDirectory(int slot);
// Registered names (for tests).
int Plat_CleanupCount();

// An output written under a temporary name.  Plat_OutputOpen creates a new
// file beside `final_name` (same directory, "<name>.<unique>.tmp"), registers
// it for removal and opens it with `mode`; null (nothing left) when it cannot.
// Plat_OutputCommit closes the stream and renames the temporary over the
// final name, the rename and the forgetting done with the ending signals
// held; false (the temporary removed, the earlier file untouched) when the
// close or the rename fails.  Plat_OutputAbandon closes and removes.
struct Plat_Output {
  std::string final_name;
  std::string temporary;
  int slot = -1;
  bool direct = false;  // the final name is no regular file: written in place
};
std::FILE *Plat_OutputOpen(Plat_Output *out, const char *final_name, const char *mode);
bool Plat_OutputCommit(Plat_Output *out, std::FILE *stream);
void Plat_OutputAbandon(Plat_Output *out, std::FILE *stream);
// The same for a descriptor-level writer: creates and registers the
// temporary, returns its name ("" on failure; the final name itself when that
// names a device or a pipe, which is written in place); commit renames it.
std::string Plat_OutputReserve(Plat_Output *out, const char *final_name);
bool Plat_OutputRename(Plat_Output *out);
void Plat_OutputDiscard(Plat_Output *out);

// A file of an earlier run set aside while a new one is made: renamed to a
// new name beside it (the rename and the return of the name are one step for
// signals).  The name it now has; "" when there was no regular file to set
// aside (nothing moved) or it could not be moved (it stays).
std::string Plat_SetAside(const char *path);
// Puts a set-aside file back under its name (over anything there); false
// when the rename fails.  Safe inside a signal handler.
bool Plat_PutBack(const std::string &aside, const char *path);
