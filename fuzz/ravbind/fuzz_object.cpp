// Fuzzes the object loader: the input is written to a work file that a whole link
// reads (file-kind detection, header checks, sections, symbols, relocations), with
// the table dumps switched on so that every loaded field is also printed.  A message
// that ends the run ends the iteration.  Seeds: objects of the assembler in
// corpus_object/.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "fuzz_workfile.h"

using fuzz_ravbind::RunEnded;
using fuzz_ravbind::endRun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = fuzz_ravbind::writeWorkFile("in.obj", data, size);
    if (name.empty()) return 0;
    g_cmExitHook = endRun;
    CMMessage::instance().reset();
    char* argv[] = {const_cast<char*>("ravbind"), const_cast<char*>("-nologo"),
                    const_cast<char*>("-investigate=OB=1,OB_EH=1,OB_M=1,OB_SH=1,OB_SC=1,OB_SB=1,OB_SY=1,OB_RL=1"),
                    const_cast<char*>(name.c_str()), nullptr};
    try {
        CMMainFrame frame;
        frame.start(4, argv);
    } catch (const RunEnded&) {
    } catch (const CMBlockErr&) {
    }
    CMMessage::instance().flushMessage();
    return 0;
}
