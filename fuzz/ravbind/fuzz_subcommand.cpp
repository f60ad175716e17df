// Fuzzes subcommand files: the input is written to a work file that is read with
// -subcommand, then every process of the run is decided (the processes themselves
// are not run).  A message that ends the run ends the iteration.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CD/cd_executor.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "fuzz_workfile.h"

using fuzz_ravbind::RunEnded;
using fuzz_ravbind::endRun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = fuzz_ravbind::writeWorkFile("opts.sub", data, size);
    if (name.empty()) return 0;
    g_cmExitHook = endRun;
    CMMessage::instance().reset();
    CMMessage::instance().setErrorStop(0);
    CDCommandExecutor* executor = new CDCommandExecutor;
    std::string option = "-subcommand=" + name;
    char* argv[] = {const_cast<char*>("ravbind"), const_cast<char*>("-nologo"), const_cast<char*>(option.c_str()),
                    nullptr};
    try {
        if (executor->analyzeCommandLine(argv) == 0) {
            for (int job = 0; job < 64; ++job) {
                int process = -1;
                uint16_t last = 0;
                if (executor->getNextProcess(process, last) != 0 || last) break;
                CMMessage::instance().flushMessage();
            }
        }
    } catch (const RunEnded&) {
    } catch (const CMBlockErr&) {
    }
    CMMessage::instance().flushMessage();
    delete executor;
    return 0;
}
