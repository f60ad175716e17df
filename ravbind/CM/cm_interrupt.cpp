// Interrupt flag, its poll and the two signal handlers of the program entry.
#include "CM/cm_interrupt.h"

#include <new>
#include <initializer_list>
#include <unistd.h>

#include <cstdlib>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"

void cm_pollInterrupt() {
    CMInterruptFlag& flag = CMInterruptFlag::instance();
    if (flag.get() != 1) return;
    flag.mark(2);
    // An interrupted run leaves the files of the earlier run as they were.
    IOCompleteFile::restoreEarlier();
    CMMessage::instance().putMessage(3410, nullptr, nullptr, nullptr);
    // 3410 is fatal and never returns; kept for the case a caller suppressed it.
    CMMessage::instance().flushMessage();
    CMMainFrame::exitLinker(1);
}

void cm_onInterrupt(int) { CMInterruptFlag::instance().set(1); }

void cm_onAccessFault(int) {
    // Only async-signal-safe calls: the run is beyond repair at this point.
    static const char text[] = "** L4001 (-) Internal error\n\nDedoveridu Vuridav Ededov Abort\n";
    ssize_t ignored = write(1, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}
