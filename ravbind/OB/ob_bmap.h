// OBMapManageBinary: the binary map (".bls") of a link, the file through which the
// back end learns where the sections and symbols of the previous link ended up.
// The tables are gathered from the link model after placement, laid out in memory
// block by block, and the file is written whole under a temporary name and renamed
// when complete.  Every word of the file is big-endian, whatever the target's order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class OBLinkModel;
class OBSection;

class OBMapManageBinary {
public:
    struct Entry {
        uint32_t m_name = 0xFFFFFFFFu;
        uint32_t m_address = 0;
        uint32_t m_section = 0;
    };
    struct Section {
        uint32_t m_name = 0xFFFFFFFFu;
        uint32_t m_address = 0;
        uint8_t m_state = 0;  // 0 not next, 1 continue, 2 code next
        uint8_t m_flags = 0;
        uint8_t m_overlay = 0;
        uint8_t m_family = 0;
        const OBSection* m_section = nullptr;
    };

    explicit OBMapManageBinary(OBLinkModel& model) : m_model(model) {}

    // Writes the map of the current link when the map option asks for one; 1, or 0
    // after the message.  Nothing is written for other families, for inputs of CPU
    // kind 5 or without the option.
    int handleMap();
    // The file name: the option's, else the first output's with the extension ".bls".
    static std::string fileName();

    // The tables and the laid-out file (public for the tests).
    bool registerSection();
    bool registerMapDataSymbols();
    bool buildBinaryMap();
    // The 36-byte header with the link stamp and the base stamp (the link stamp
    // again when base is null); false after internal error 7821.
    bool createHeader(const char* base, bool disabled, std::vector<uint8_t>& out);
    uint32_t addName(const char* name);
    std::vector<Section> m_sections;
    std::vector<Entry> m_globals;
    std::vector<uint32_t> m_deleted;
    std::vector<uint8_t> m_names;  // string data, without the length word
    std::vector<uint8_t> m_image;

private:
    uint32_t sectionIndexOf(const OBSection* section) const;
    OBLinkModel& m_model;
    std::string m_lastName;
    uint32_t m_lastOffset = 0;
    bool m_hasLast = false;
};
