// OBCrc: the 16-bit CRC of the crc option.  Over the option's address ranges it
// feeds the bytes of the program as it will be output (the pieces' contents, and
// fillers for the gaps: between sections the space option's low byte or 0xFF,
// between pieces 0x00 (0x04 for PQ), after the last piece 0x00), then stores the
// value at the option's address: into the section that holds that address, or
// into a section of its own ("$CRC_00" ...) that the converter writes with the
// others and that is taken out again afterwards.
#pragma once
#include <cstdint>

class OBLinkModel;
class OBSection;

class OBCrc {
public:
    // between: the filler between sections (the space option's low byte, or 0xFF).
    OBCrc(OBLinkModel& model, uint8_t between) : m_model(model), m_between(between) {}
    ~OBCrc() { deleteCRCSection(); }
    OBCrc(const OBCrc&) = delete;
    OBCrc& operator=(const OBCrc&) = delete;
    // Generates and stores the CRC when the crc option is given.  A warning (1181)
    // leaves the module without it; false after an error (2022) or an internal error.
    bool start();
    // The CRC as stored: CCITT complemented, CRC-16 as computed.
    uint32_t getCRC() const;
    // Takes the section made for the CRC out of the link again.
    bool deleteCRCSection();
    // The kernels, for one byte on the running value.
    static uint16_t stepCCITT(uint16_t crc, uint8_t byte);
    static uint16_t step16(uint16_t crc, uint8_t byte);

    uint32_t m_crc = 0;
    uint16_t m_generated = 0;
    OBSection* m_section = nullptr;

private:
    bool calcControl();
    // 1 stored, 0 after a warning that leaves no CRC, -1 after an error.
    int outControl();
    // 1 with the containing section (or null), 0 after a warning that leaves no
    // CRC, -1 after an error.
    int checkCrcOut(OBSection*& containing);
    bool checkOutputCmd(const char* name, const OBSection* containing);
    bool createCRCSection(uint32_t address, uint32_t size, const uint8_t* bytes, const char* name);
    bool writeIntoSection(OBSection& section, uint32_t address, const uint8_t* bytes, uint32_t size);
    void clacCRC(const uint8_t* bytes, uint32_t count);
    void clacCRC_const(uint8_t byte, uint32_t count);

    OBLinkModel& m_model;
    uint8_t m_between;
    uint8_t m_polynomial = 0;
};
