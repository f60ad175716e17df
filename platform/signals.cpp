// Signal handling through sigaction.  Handlers are installed with SA_NODEFER so
// that a handler which resumes at a saved context (siglongjmp) does not leave
// its signal blocked; the context itself saves and restores the mask as well.
#include "platform/signals.h"

#include <cstring>

static int SetAction(int signal_number, void (*handler)(int), int extra_flags = 0) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = (handler == SIG_IGN || handler == SIG_DFL) ? 0 : SA_NODEFER;
  sa.sa_flags |= extra_flags;
  return sigaction(signal_number, &sa, nullptr) == 0 ? 0 : -1;
}

int Plat_SignalInstall(int signal_number, Plat_SignalHandler handler) {
  if (handler == nullptr)
    return -1;
  return SetAction(signal_number, handler);
}

int Plat_SignalInstallOnce(int signal_number, Plat_SignalHandler handler) {
  if (handler == nullptr)
    return -1;
  return SetAction(signal_number, handler, SA_RESETHAND);
}

int Plat_SignalInstallRestarting(int signal_number, Plat_SignalHandler handler) {
  if (handler == nullptr)
    return -1;
  return SetAction(signal_number, handler, SA_RESTART);
}

int Plat_SignalIgnore(int signal_number) { return SetAction(signal_number, SIG_IGN); }

int Plat_SignalDefault(int signal_number) { return SetAction(signal_number, SIG_DFL); }

int Plat_SignalMax() { return NSIG - 1; }

void Plat_ResumeContext(Plat_Context &ctx, int value) { siglongjmp(ctx, value); }
