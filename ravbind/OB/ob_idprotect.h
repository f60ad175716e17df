// OBIdProtect: the ID code (seven bytes) and the protect code (the OFSREG code of
// the PV models) of a PQ or PY output.  The objects carry them in block 0x10 of
// their optimization information; the first object's values hold, a later
// different one is reported once (1180).  After relocation they are written into
// the program pieces that cover the eight fixed addresses of the output's model,
// the list shows them, the link writes the .id file, and the CRC field may not
// overwrite them.
#pragma once
#include <cstdint>
#include <string>

class OBLinkModel;

class OBIdProtect {
public:
    // Every value back to the state of a new link job.
    void reset();
    // form 1 (character string) or 2 (hexadecimal), record: 7 code bytes then the
    // 14 text characters.  False only once both kinds of conflict were reported.
    bool setIdCode(uint8_t form, const uint8_t* record, const char* name);
    bool setProtectCode(uint8_t code, const char* name);
    // Reads block 0x10 of every object file of the model, in load order.
    void readObjectFiles(const OBLinkModel& model);
    // The link step after relocation: the values into the object code; 1181 for a
    // value that no program piece can take.
    void writeIdProtectCode(OBLinkModel& model, int form);
    struct Info {
        std::string m_address[7], m_value[7], m_text, m_protectAddress, m_protectValue;
    };
    // The texts of the list and the .id file; false after internal error 8105 (a
    // machine and flags without an address row).  Nothing for other machines.
    bool getIdProtectInfo(const OBLinkModel& model, Info& info) const;
    // The .id file beside the first output file, for the link processes when every
    // value was written; 0, or -1 after the file message.
    int outputIdFile(const OBLinkModel& model, int process) const;
    // Whether the inclusive range covers one of the eight addresses.
    bool isDuplicateIdProtectCodeAddress(const OBLinkModel& model, uint32_t start, uint32_t end) const;

    uint16_t m_idGiven = 0;
    uint16_t m_protectGiven = 0;
    uint8_t m_idForm = 2;
    uint8_t m_idCode[7] = {};
    uint8_t m_protectCode = 0xFF;
    uint16_t m_idDuplicate = 0;
    uint16_t m_protectDuplicate = 0;
    uint32_t m_unwritten = 0x7F;
    uint8_t m_protectUnwritten = 1;
    uint16_t m_allWritten = 0;
    char m_idText[15] = {};
};

// The one ID-code store of the run.
OBIdProtect& ob_idProtect();
