// Fuzzes the library reader: the input is written to a work library that a whole
// link names twice, once with a member to load on input and once for the library
// search, so that the header, the directory, the string table, the symbol index
// and the members themselves are all read.  Seeds: libraries of assembler objects
// in corpus_library/ (a member "ext" that needs a second member "deep").
#include <cstddef>
#include <cstdint>
#include <string>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "fuzz_workfile.h"

using fuzz_ravbind::RunEnded;
using fuzz_ravbind::endRun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = fuzz_ravbind::writeWorkFile("in.lib", data, size);
    if (name.empty()) return 0;
    g_cmExitHook = endRun;
    CMMessage::instance().reset();
    const std::string member = name + "(ext)";
    const std::string library = "-library=" + name;
    char* argv[] = {const_cast<char*>("ravbind"), const_cast<char*>("-nologo"),
                    const_cast<char*>("-investigate=OB=2,OB_M=1,OB_SC=1,OB_SY=1,OB_RL=1,IO=1"),
                    const_cast<char*>(member.c_str()), const_cast<char*>(library.c_str()), nullptr};
    try {
        CMMainFrame frame;
        frame.start(5, argv);
    } catch (const RunEnded&) {
    } catch (const CMBlockErr&) {
    }
    CMMessage::instance().flushMessage();
    return 0;
}
