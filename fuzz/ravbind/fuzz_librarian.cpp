// Fuzzes the librarian's library reader: the input is written to a work library
// that a librarian run reads whole (header, directory, name blocks, every member's
// sections and symbols), lists with its sections and symbols and writes again as a
// new library.  Seeds: the libraries of corpus_library/ (container.lib holds a
// relocatable file with link information as a member).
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
    const std::string library = "-library=" + name;
    char* argv[] = {const_cast<char*>("ravbind"),          const_cast<char*>("-nologo"),
                    const_cast<char*>("-form=library"),    const_cast<char*>(library.c_str()),
                    const_cast<char*>("-output=out.lib"),  const_cast<char*>("-list=out.lbp"),
                    const_cast<char*>("-show"),            const_cast<char*>("-investigate=LB=1"),
                    nullptr};
    try {
        CMMainFrame frame;
        frame.start(8, argv);
    } catch (const RunEnded&) {
    } catch (const CMBlockErr&) {
    }
    CMMessage::instance().flushMessage();
    return 0;
}
