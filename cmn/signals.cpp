// Signal handlers of the compiler programs.  Whatever ends the program, the
// temporary files go first; a C++ front end that has already counted errors
// writes its record back so that the driver can still report them.
#include "cmn/signals.h"

#include <cstdlib>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/tmpfile.h"
#include "platform/cleanup.h"
#include "platform/signals.h"

// A request to end the run (interrupt, quit, hang-up, termination): the
// temporary files go, and the run ends as interrupted.  Every such request is
// ignored from here on, not only the one that came: a job that is stopped
// often gets two (its driver passes an interrupt on while the hang-up reaches
// the whole group).  Only the host's registry is touched: the handler may
// have cut a library call short, so no stream is closed here.
static void OnInterrupt(int) {
  Plat_IgnoreEndingSignals();
  Plat_CleanupRemoveAll();
  std::_Exit(Cmn_ExitStatus(CMN_LEVEL_INTERRUPT));
}

// A fault may come inside the allocator or a stream, with its lock held, so
// the handler calls nothing that could wait on one: the registry's removal,
// and for a C++ compilation that has counted errors the write-back of the
// record's fixed part (its counts, what the driver reads to report them) in
// place, through a descriptor alone.
static void OnFault(int signal_number) {
  // A second fault inside the handler must not loop back into it.
  Plat_SignalDefault(signal_number);
  Plat_CleanupRemoveAll();
  const COMINF *c = Cominf_GetCurrent();
  if (c != nullptr && c->compiler == 1 && c->phase == 0 && c->error > 0 &&
      (c->extra_option_c & 1) == 0 && Cominf_WriteFixedInPlace())
    std::_Exit(Cmn_ExitStatus(CMN_LEVEL_ERROR));
  std::_Exit(Cmn_ExitStatus(CMN_LEVEL_SIGNAL));
}

void Sig_Install(int skip) {
  if (skip == 1)
    return;
  // The break (the quit signal here) is a user's request like the interrupt,
  // not a fault of the program.
  Plat_InstallEndingHandler(OnInterrupt);
  Plat_ReportWriteLimit();
  Plat_SignalInstall(SIGILL, OnFault);
  Plat_SignalInstall(SIGABRT, OnFault);
  Plat_SignalInstall(SIGSEGV, OnFault);
}
