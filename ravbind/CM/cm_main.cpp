// The program entry of ravbind: install the interrupt and access-fault handlers,
// run the main frame, and report a CMBlockErr that reaches this far.
#include <new>
#include <initializer_list>
#include <csignal>
#include <cstdio>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "platform/cleanup.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
    // Ctrl-C, the quit signal (the break of other hosts), a hang-up and a
    // request to stop all end the link at its next poll, which removes the
    // outputs' temporary files; a write past the file-size limit fails and is
    // reported.
    Plat_InstallEndingHandler(cm_onInterrupt);
    std::signal(SIGSEGV, cm_onAccessFault);
    Plat_ReportWriteLimit();
    CMMessage::instance();  // built before the frame, destroyed after it
    static CMMainFrame frame;
#if !defined(__SANITIZE_ADDRESS__)
    // Leak checkers of the sanitizer builds see the tables handed back.
    frame.m_leaveTablesAtExit = true;
#endif
    try {
        // the time of library members and listings; checked before any output
        std::time_t when;
        bool utc;
        if (!Plat_BuildTime(&when, &utc)) throw CMBlockErr(3330);
        if (frame.start(argc, argv) == 0) {
            IOCompleteFile::completeRun();
            printf("\nDedoveridu Vuridav Ededov Completed\n");
            fflush(stdout);
        }
    } catch (const CMBlockErr& error) {
        CMMessage::instance().putMessage(error.m_number);
    }
    return 0;
}
