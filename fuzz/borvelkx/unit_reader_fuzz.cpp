// Fuzz target: the unit reader on arbitrary file contents.  A damaged unit is
// reported through the reader's error routine, which here unwinds back to the
// target instead of ending the process.
#include "MilGen/tests/reader_session.h"

#include <cstdint>
#include <cstddef>


namespace {
struct Damaged {};
void unwind(const char*, int, const char*) { throw Damaged{}; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MilGen_ReaderError = unwind;
    ReaderSession_Open(true);
    try {
        CIF_ReadBuffer(data, size);
    } catch (const Damaged&) {
    }
    ReaderSession_Close();
    return 0;
}
