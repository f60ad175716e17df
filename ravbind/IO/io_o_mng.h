// IOOutputManager: writes the result of a link.  It builds the output tables of
// the file in their fixed order, lays the whole file out in memory, writes it to
// a temporary name beside the output and renames it only when it is complete, so
// that a failed link never leaves a half-written file or spoils an earlier one.
#pragma once
#include <cstdint>

class OBLinkModel;
class OBRelocationList;
class OBStartList;

class IOOutputManager {
public:
    IOOutputManager(OBLinkModel& model, OBStartList& start, OBRelocationList& program, OBRelocationList& debug)
        : m_model(model), m_start(start), m_program(program), m_debug(debug) {}
    // The absolute form: the output and sdebug options choose the writers.
    uint16_t writeAbsoluteOutput();
    // The sectrel form: a plain relocatable ELF file.
    uint16_t writeRelocatableFile();

private:
    uint16_t writeFile(int form);
    OBLinkModel& m_model;
    OBStartList& m_start;
    OBRelocationList& m_program;
    OBRelocationList& m_debug;
};

// Writes bytes to a temporary file beside name and renames it to name; false
// after the file message (3300, 3302).
bool io_writeComplete(const char* name, const uint8_t* bytes, uint32_t size);
