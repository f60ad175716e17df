// Signals: install a handler, ignore, restore the default, and a saved
// execution context that a handler can resume at (guarded evaluations).
#pragma once
#include <csetjmp>
#include <csignal>

// The host has no console-break signal of its own; the quit signal (Ctrl-\)
// takes its place.
inline constexpr int PLAT_SIGBREAK = SIGQUIT;

typedef void (*Plat_SignalHandler)(int signal_number);

// Installs `handler` for the signal; the handler stays installed after it has
// run and the signal is not blocked inside it (so a handler that resumes at a
// saved context leaves the process as before).  0 or -1.
int Plat_SignalInstall(int signal_number, Plat_SignalHandler handler);
// The same for one delivery only: the default action is restored as the
// handler starts (a fault inside the handler then ends the process).
int Plat_SignalInstallOnce(int signal_number, Plat_SignalHandler handler);
// The same for a handler that returns to the code it interrupted (it notes
// the signal for a later safe point): interrupted system calls are restarted
// rather than failing.
int Plat_SignalInstallRestarting(int signal_number, Plat_SignalHandler handler);
// Ignores the signal from now on.  0 or -1.
int Plat_SignalIgnore(int signal_number);
// Restores the host's default action.  0 or -1.
int Plat_SignalDefault(int signal_number);
// Highest signal number Plat_SignalDefault accepts.
int Plat_SignalMax();

// A saved execution context.  Save it with PLAT_SAVE_CONTEXT(ctx), which
// returns 0 when saving and the value given to Plat_ResumeContext when a
// handler resumes there; the signal mask is saved and restored with it.
typedef sigjmp_buf Plat_Context;
#define PLAT_SAVE_CONTEXT(ctx) sigsetjmp((ctx), 1)
[[noreturn]] void Plat_ResumeContext(Plat_Context &ctx, int value);
