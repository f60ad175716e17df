// Side files that the link writes from the optimization information of its inputs.
// IOExtFileRts is the return address information file (".rts", option rts_file):
// for every function that the inputs' return-point records (block 0x54 of their
// optimization information) describe, its name, address and return points, in a
// little-endian container of a 16-byte header, a management block (the time
// stamp), a string block, the data block and a table of the three blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CM/cm_list.h"

class OBLinkModel;
struct INReaderState;

class IOExtFileRts {
public:
    struct Entry {
        uint8_t m_kind = 0;
        uint32_t m_value = 0;
    };
    struct Function {
        uint32_t m_name = 0;     // offset in the string block
        uint32_t m_address = 0;  // 0xFFFFFFFF for a function without an address
        std::vector<Entry> m_entries;
    };
    // One return point as the inputs give it: the function's symbol, the return
    // instruction's offset from the function's start, its kind, and flags (bit 0:
    // the function has no address).
    struct Record {
        CMPosition m_symbol = nullptr;
        uint32_t m_value = 0;
        uint8_t m_kind = 0;
        uint8_t m_flags = 0;
    };

    // Reads the return points of every object file of the model; false after an
    // internal error for a broken block or a section the unit does not hold.
    bool readRecords(const OBLinkModel& model, INReaderState& reader);
    bool hasRecords() const { return !m_records.empty(); }
    // Builds the function records from the return points (has-data flag set);
    // false after an internal error.
    bool collectData(const OBLinkModel& model);
    // Writes the file beside the first output file when there is data: time
    // source 1 stamps the output file's modification time, any other the current
    // time.  False after a message that ends the run.
    bool writeFile(int timeSource);
    // The bytes of the file with a given 14-digit stamp (for the writer and tests).
    std::vector<uint8_t> image(const char* stamp) const;
    void reset();

private:
    uint32_t addString(const char* text);
    std::vector<Record> m_records;
    std::vector<Function> m_functions;
    std::vector<uint8_t> m_strings;
    uint16_t m_hasData = 0;
};

// The one return-address file writer of the run.
IOExtFileRts& io_rtsFile();
