// IODsyOutput: the companion file (extension dsy) of a dynamic object.  It
// describes the output for later dynamic links: its sections, the symbols it
// exports, the symbols it imports and the files it imports them from.  Four
// tables, each a block of fixed records followed by its string table, all
// numbers big-endian, every block aligned to the target's address size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class OBLinkModel;
class OBStartList;
class IOSymbolTable;

class IODsyOutput {
public:
    struct Section {
        uint32_t m_name, m_type, m_attribute, m_size, m_alignment, m_ramSection;
    };
    struct Symbol {
        uint32_t m_name, m_hash, m_zero, m_index;
    };
    struct File {
        uint32_t m_name, m_hash;
    };
    // A string table as the file holds it: names with their NUL, addressed by offset.
    struct Strings {
        std::vector<uint8_t> m_bytes;
        uint32_t add(const char* text);
    };

    int addSection(const char* name, uint32_t type, uint32_t attribute, uint32_t size, uint32_t alignment,
                   uint32_t ramSection);
    int addExpSymbol(const char* name, uint32_t index);
    int addImpSymbol(const char* name, uint32_t index);
    int addImpFile(const char* fileName);
    static uint32_t calcHash(const char* name);
    // Collects the tables from the link and the dobj output's symbol table and
    // writes the file beside the first output file; false after the message.
    bool writeDsyFile(const OBLinkModel& model, const OBStartList& start, const IOSymbolTable& symbols);
    // Empties every table, for the next link.
    void clear();

    Strings m_sectionNames, m_exportNames, m_importNames, m_importFileNames;
    std::vector<Section> m_sections;
    std::vector<Symbol> m_exports;
    std::vector<Symbol> m_imports;
    std::vector<File> m_importFiles;
    uint32_t m_blockOffset[4] = {0, 0, 0, 0};
    uint32_t m_padding[4] = {0, 0, 0, 0};

private:
    int addSymbol(std::vector<Symbol>& list, Strings& strings, const char* name, uint32_t index, const char* nullCode,
                  const char* emptyCode, const char* function);
};

// The one dsy output of the run; its tables are emptied at the start of every link.
IODsyOutput& io_dsyOutput();
