// The program entry of ravbind: install the interrupt and access-fault handlers,
// run the main frame, and report a CMBlockErr that reaches this far.
#include <new>
#include <initializer_list>
#include <csignal>
#include <cstdio>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"

int main(int argc, char** argv) {
    // Ctrl-C, a hang-up and a request to stop all end the link at its next poll,
    // which removes the output's temporary file.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, cm_onInterrupt);
    std::signal(SIGSEGV, cm_onAccessFault);
    CMMessage::instance();  // built before the frame, destroyed after it
    static CMMainFrame frame;
#if !defined(__SANITIZE_ADDRESS__)
    // Leak checkers of the sanitizer builds see the tables handed back.
    frame.m_leaveTablesAtExit = true;
#endif
    try {
        if (frame.start(argc, argv) == 0) {
            printf("\nDedoveridu Vuridav Ededov Completed\n");
            fflush(stdout);
        }
    } catch (const CMBlockErr& error) {
        CMMessage::instance().putMessage(error.m_number);
    }
    return 0;
}
