// Fuzzes the reader of a previous binary map: the input is read as a map file
// into its tables (globals, files with their statics and functions, function
// statics, sections, the deleted-symbol block found through the directory).
// Offsets and counts that lead past the end must end in the internal error of
// the bounds-checked reads, never in a read outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "OB/ob_bmap.h"
#include "fuzz_workfile.h"

using fuzz_ravbind::RunEnded;
using fuzz_ravbind::endRun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = false;
    if (!quiet) {
        if (!freopen("/dev/null", "w", stdout)) abort();
        quiet = true;
    }
    g_cmExitHook = endRun;
    CMMessage::instance().reset();
    std::vector<uint8_t> image(data, data + size);
    OBMapManageBinary::View view;
    try {
        view.read(image);
    } catch (const RunEnded&) {
    } catch (const CMBlockErr&) {
    }
    CMMessage::instance().flushMessage();
    return 0;
}
