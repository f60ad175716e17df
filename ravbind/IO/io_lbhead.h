// IOLibraryHeader: what the linker reads of a library file before it loads any
// member: the 20-byte header, the member directory and the string table with each
// member's name block (its module name, then the names of the symbols it defines).
// Every number is read field by field in the library's own byte order and every
// offset checked against the bytes at hand, so that a damaged directory never
// leads the loader outside the file.  IOLibrarySymbolIndex puts the defined names
// of all libraries of a link into one hash, so that an undefined symbol finds the
// member that defines it without opening the members.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_string.h"

struct IOLibraryModule {
    uint32_t m_nameOffset = 0;   // of the name block, from the start of the string table
    uint32_t m_nameSize = 0;
    uint32_t m_imageOffset = 0;  // in the file
    uint32_t m_imageSize = 0;
    uint32_t m_time = 0;
    CMString m_moduleName;
    uint32_t m_moduleNumber = 0;  // consecutive over all libraries of the link, from 1
    uint16_t m_selected = 0;
    uint16_t m_loaded = 0;
};

class IOLibraryHeader {
public:
    // Reads the header, directory and string table from size bytes of the file (of
    // fileSize bytes in all).  False after internal error 5095, 5096 or 5103.
    bool read(const uint8_t* bytes, uint64_t size, uint64_t fileSize, const char* name);
    // The first member of that module name, or null.
    const IOLibraryModule* getModuleInfo(const char* name) const;
    IOLibraryModule* getModuleInfo(const char* name);
    // The number of bytes from the start of the file to the end of the string table.
    static uint64_t directorySize(const uint8_t* header20);
    // The name block string at an offset of the string table ("" when outside).
    const char* stringAt(uint32_t offset) const;
    void dump() const;

    CMString m_fileName;  // as the user gave it
    CMString m_fullPath;
    uint8_t m_attribute = 0;
    uint8_t m_cpuKind = 0;
    uint8_t m_order = 2;
    uint32_t m_word = 0;  // bytes 4 to 7 read big-endian
    uint32_t m_count = 0;
    uint32_t m_stringOffset = 0;
    uint32_t m_stringSize = 0;
    std::vector<char> m_strings;
    std::vector<IOLibraryModule> m_modules;
    int m_origin = 1;  // 1 library option, 2 to 4 RAVB_LIBRARY1 to 3
    uint16_t m_selected = 0;
};

// Orders the headers: the library option's first (user libraries before system
// libraries), then the default libraries 1, 2 and 3.
void sortLibraryHeaders(std::vector<IOLibraryHeader*>& headers);

class IOLibrarySymbolIndex {
public:
    // Indexes every defined name of every header in order; a name defined by more
    // than one member gives warning 1320 for each of them.  False after 3320.
    bool makeLibrarySymbolIndex(const std::vector<IOLibraryHeader*>& headers);
    // The first library and member (in index order) that define the name.
    bool findLibrarySymbol(const char* name, IOLibraryHeader*& header, IOLibraryModule*& module) const;
    void clear();

private:
    struct Record {
        const char* m_name;
        IOLibraryHeader* m_header;
        uint32_t m_module;
        uint8_t m_flags;
    };
    void reportDuplicate(Record& record);
    std::vector<Record> m_buckets[293];
};
