// The merger of Intel HEX or S-record files: the data records of every input are
// grouped into runs of contiguous addresses, the runs sorted by address (overlaps
// reported with 2420, different entry addresses with 1305) and written again between
// a header and end records of the merger's own.  Data records are not decoded
// beyond their address; only the address records of a HEX merge are made anew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CVMergeRecord {
    std::string m_line;
    uint32_t m_address = 0;  // the data record's full address
    uint32_t m_count = 0;    // its data bytes
};

struct CVMergeRun {
    std::string m_file;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    uint32_t m_size = 0;
    std::vector<CVMergeRecord> m_records;
};

struct CVMergeOverlap {
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    uint32_t m_size = 0;
    std::string m_first;
    std::string m_second;
};

class CVMerge {
public:
    explicit CVMerge(int kind) : m_kind(kind) {}
    // 1 merged and written, 0 after its message.
    int start();
    void setRecordInfo(CVMergeRun run);
    void setEntry(uint32_t address, const std::string& file);

    std::vector<CVMergeRun> m_runs;
    std::vector<CVMergeOverlap> m_overlaps;
    uint32_t m_ulEntry = 0;
    std::string m_entryFile;
    uint8_t m_entryConflict = 0;

private:
    int createMergeInfo(const char* output);
    int readFile(const char* name);
    int outputMergeData(const char* output);
    int m_kind;  // 1 S-record, 2 Intel HEX
};

// The record checks: 0 and the record's type, byte count, address and number of
// data bytes, or -1.
int cv_analyzeStypeRecord(const std::string& line, int& type, uint32_t& address, uint32_t& dataBytes);
int cv_analyzeHexRecord(const std::string& line, int& type, uint32_t& address, uint32_t& dataBytes);

// The checksum pair of a record the merger makes, over the digit pairs of text from
// position from: the two's complement (HEX, twos) or the one's complement
// (S-record) of their sum's low byte.  The merger writes upper-case digits only;
// any other character ends the run in internal error 7742 (HEX) or 7741, and "00".
std::string cv_recordChecksum(const std::string& text, size_t from, bool twos);

// The merger process of the main frame (process 14 S-records, 15 Intel HEX).
int cv_mergeProcess(int code);
