// CVConvertBase: the common machinery of the three converters of a linked module
// (Intel HEX, S-record, binary).  It walks the placed sections in address order,
// reads each piece's bytes once into a growing buffer, cuts them into records that
// never cross the format's boundaries and asks the derived class to write each
// record; the holes between pieces are handed to the derived class as fill areas of
// kind 1 (inside a section: the family's default byte) or kind 0 (between sections:
// the space option's rules).  Every file is written under a temporary name and
// takes its own name only when complete.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "IO/io_o_mng.h"

class OBLinkModel;
class OBSection;
class OBSectionSub;

// The conversion options as the converters read them.
struct CVSpaceValue {
    uint16_t m_given = 0;
    uint16_t m_hasValue = 0;  // a number or random followed "space="
    uint8_t m_random = 0;
    std::string m_text;  // upper-case hexadecimal, 2, 4 or 8 digits ("00" for random)
};

struct CVOptions {
    uint8_t m_s9 = 0;
    int32_t m_record = -1;  // 0 S1, 1 S2, 2 S3, 3 H16, 4 H20, 5 H32
    uint32_t m_byteCount = 255;
    CVSpaceValue m_space;
};

class CVConvertBase {
public:
    // Whole module (types 0, 1) and address range (type 3).
    CVConvertBase(OBLinkModel& model, const CVOptions& options, uint32_t outType, const char* fileName,
                  uint32_t start, uint32_t end);
    // Sections (type 2): the names are copied.
    CVConvertBase(OBLinkModel& model, const CVOptions& options, uint32_t outType, const char* fileName,
                  const std::vector<std::string>& sectionNames);
    virtual ~CVConvertBase();
    CVConvertBase(const CVConvertBase&) = delete;
    CVConvertBase& operator=(const CVConvertBase&) = delete;

    // Writes the whole file: 1 when written, 0 after its message.
    virtual int start() = 0;

protected:
    virtual int outputDataRecord(uint32_t, uint32_t) { return 1; }
    // A hole from..to: kind 1 inside a section, 0 between sections; edge 1 for the
    // area before the first or after the last byte of an address range.
    virtual int outputEmptyArea(uint32_t from, uint32_t to, int kind, int edge);
    virtual int outputEmptyRecord(uint32_t, uint32_t) { return 1; }

    int convert();
    // Walks the output without writing it and refuses (2322, false) an image whose
    // fill is out of proportion with its contents; an address range the user gave
    // is written as asked.
    bool checkFillProportion();
    // The number of bytes of the next record at address with left bytes to go.
    virtual uint32_t cutRecord(uint32_t address, uint64_t left) const;
    // Output file.
    bool openOutput();
    bool closeOutput();
    bool writeBytes(const void* bytes, uint32_t count);
    // The line buffer: appends hexadecimal digits (upper case, most significant first).
    void resetLine() { m_line.clear(); }
    void putHex(uint32_t value, uint32_t digits);
    void putText(const char* text) { m_line += text; }
    // Ends the record with carriage return and line feed and writes it.
    bool outputRecordLine();
    // The family's default fill byte of holes inside a section.
    uint8_t defaultFillByte() const;
    // Fill pattern bytes of a space value in memory order (byte order of the module).
    std::vector<uint8_t> patternOf(const std::string& text) const;
    bool littleEndian() const;
    // Interrupt poll of the fill and piece loops.
    static void poll();
    // Writes the hole from..to as fill records of cutRecord's lengths (through
    // outputEmptyRecord, from m_fill), the pattern kept in phase from record to record;
    // a user's fill (kind 0) that does not end on a whole pattern gets 1141.
    int fillHole(uint32_t from, uint32_t to, int kind, const std::vector<uint8_t>& pattern, bool random);
    // Makes m_fill: count bytes of pattern rotated left by rotation bytes (or random
    // bytes); 1, or 0 after the writer's internal error for a rotation that is not
    // inside the pattern.
    int setEmptyData(const std::vector<uint8_t>& pattern, uint32_t rotation, bool random, uint32_t count);
    // The internal error of a writer whose text records carry the pattern's phase
    // from record to record (HEX, S-record): its code, its source and its routine.
    // A writer without one (null) has its fill made unchecked.
    struct FillPhaseError {
        const char* m_code;
        const char* m_source;
        const char* m_routine;
    };
    virtual const FillPhaseError* fillPhaseError() const { return nullptr; }

    OBLinkModel& m_model;
    CVOptions m_options;
    uint32_t m_ulOutType = 1;
    uint32_t m_ulStartAddr = 0;
    uint32_t m_ulEndAddr = 0xFFFFFFFFu;
    uint32_t m_ulEntry = 0;
    std::vector<std::string> m_sectionNames;
    uint8_t m_bytS9 = 0;
    int32_t m_ulRecord = -1;
    uint32_t m_ulBoundary = 0;
    uint32_t m_ulRecordSize = 16;
    // The bytes of the current piece and of the record being written.
    std::vector<uint8_t> m_input;
    uint32_t m_bufferAddress = 0;
    uint32_t m_inBuffer = 0;
    uint32_t m_done = 0;
    std::vector<uint8_t> m_work;
    std::vector<uint8_t> m_fill;
    uint32_t m_recordCount = 0;
    std::string m_line;
    IOCompleteFile m_file;

private:
    std::vector<OBSection*> sortedSections() const;
    const char* sectionName(const OBSection& section) const;
    int convertAllAddr();
    int convertSpecAddr();
    int convertSpecSection();
    int getObjectCode(OBSectionSub& piece, uint32_t offset, uint32_t size);
    // Writes size bytes of the piece from offset (counts them while measuring).
    int putPiece(OBSectionSub& piece, uint32_t offset, uint32_t size);
    // The walk that only counts: the bytes of contents and of fill it would write,
    // and the section that ends the largest hole.
    bool m_measuring = false;
    uint64_t m_measuredData = 0;
    uint64_t m_measuredFill = 0;
    uint64_t m_largestHole = 0;
    const OBSection* m_walking = nullptr;
    const OBSection* m_afterLargestHole = nullptr;
    int writeInputData();
    void checkOverlap(const OBSection& section, bool& first, uint32_t& maxEnd);
    bool checkSectionName(const char* name) const;
};

class CVConvertHex : public CVConvertBase {
public:
    using CVConvertBase::CVConvertBase;
    int start() override;

protected:
    int outputDataRecord(uint32_t address, uint32_t count) override;
    int outputEmptyRecord(uint32_t address, uint32_t count) override;
    uint32_t cutRecord(uint32_t address, uint64_t left) const override;
    const FillPhaseError* fillPhaseError() const override;

private:
    void checkRecordKind(uint32_t address);
    bool outputAddressRecord(uint32_t address);
    bool writeRecord(uint32_t type, uint32_t address16, const uint8_t* data, uint32_t count);
    uint32_t m_ulHexKind = 3;
    uint32_t m_ulUpperAddr = 0;
    uint8_t m_firstData = 0;
};

class CVConvertStype : public CVConvertBase {
public:
    using CVConvertBase::CVConvertBase;
    int start() override;

protected:
    int outputDataRecord(uint32_t address, uint32_t count) override;
    int outputEmptyRecord(uint32_t address, uint32_t count) override;
    const FillPhaseError* fillPhaseError() const override;

private:
    void checkRecordKind(uint32_t address);
    bool writeRecord(char type, uint32_t addressDigits, uint32_t address, const uint8_t* data, uint32_t count);
    bool writeData(uint32_t address, const uint8_t* data, uint32_t count);
    uint32_t m_ulStypeKind = 0;
};

class CVConvertBinary : public CVConvertBase {
public:
    using CVConvertBase::CVConvertBase;
    int start() override;

protected:
    int outputDataRecord(uint32_t address, uint32_t count) override;
    int outputEmptyArea(uint32_t from, uint32_t to, int kind, int edge) override;
    int outputEmptyRecord(uint32_t address, uint32_t count) override;
};

// Fills pattern (memory order) rotated left by rotation bytes, repeated to count
// bytes; random bytes instead when random is set.
void cv_makeFill(std::vector<uint8_t>& out, const std::vector<uint8_t>& pattern, uint32_t rotation, bool random,
                 uint32_t count);
