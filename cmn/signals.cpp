// Signal handlers of the compiler programs.  Whatever ends the program, the
// temporary files go first; a C++ front end that has already counted errors
// writes its record back so that the driver can still report them.
#include "cmn/signals.h"

#include <cstdlib>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/tmpfile.h"
#include "platform/signals.h"

// An interrupt, or the end of the session or a request to stop (hang-up,
// termination): the temporary files go, and the run ends as interrupted.
// Every request to end is ignored from here on, not only the one that came:
// a job that is stopped often gets two (its driver passes an interrupt on
// while the hang-up reaches the whole group), and a second handler entered
// in the middle of the first would find the table emptied and end the run
// before the first had removed the file it was closing.
static void OnInterrupt(int) {
  Plat_SignalIgnore(SIGINT);
  Plat_SignalIgnore(SIGTERM);
  Plat_SignalIgnore(SIGHUP);
  Tmp_CloseAll();
  std::_Exit(Cmn_ExitStatus(CMN_LEVEL_INTERRUPT));
}

static void OnFault(int signal_number) {
  // A second fault inside the handler must not loop back into it.
  Plat_SignalDefault(signal_number);
  Tmp_CloseAll();
  const COMINF *c = Cominf_GetCurrent();
  const char *name = Cominf_ReadName();
  if (c != nullptr && c->compiler == 1 && c->phase == 0 && c->error > 0 &&
      (c->extra_option_c & 1) == 0 && name != nullptr) {
    Cominf_Write(c->phase, name);
    std::_Exit(Cmn_ExitStatus(CMN_LEVEL_ERROR));
  }
  std::_Exit(Cmn_ExitStatus(CMN_LEVEL_SIGNAL));
}

void Sig_Install(int skip) {
  if (skip == 1)
    return;
  Plat_SignalInstall(SIGINT, OnInterrupt);
  Plat_SignalInstall(SIGTERM, OnInterrupt);
  Plat_SignalInstall(SIGHUP, OnInterrupt);
  Plat_SignalInstall(PLAT_SIGBREAK, OnFault);
  Plat_SignalInstall(SIGILL, OnFault);
  Plat_SignalInstall(SIGABRT, OnFault);
  Plat_SignalInstall(SIGSEGV, OnFault);
}
