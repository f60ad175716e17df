// LBMonoModule: one member of a library while the librarian works on it.  It holds
// the member's object image, where it came from, its processor kind and time stamp,
// and its name block: the module name, then the names of the symbols the member
// defines, each NUL-terminated, exactly as the library's string table stores them.
// The defined names are also hashed (the library name hash) so that the edit
// commands and the duplicate checks find a symbol's member without a walk.
//
// Building the name block also applies the stored-binding rule: a global
// definition other than a common one is stored weak, so that the linker can take
// a library member in without its definitions clashing with an object's;
// restoreGlobals undoes it when a member is written out as an object file again.
// Every offset read from the image is checked against the image first.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LB/lb_libfile.h"

class LBMonoModule {
public:
    enum { KIND_ELF = 0, KIND_REL = 1 };
    // Results of setModuleData.
    enum { SET_OK = 0, SET_NO_SYMBOLS = 1, SET_BAD_CPU = 2, SET_BAD_SECTIONS = 3, SET_NO_NAMES = 4 };

    struct ListSection {
        std::string m_name;
        std::vector<std::string> m_symbols;
    };

    virtual ~LBMonoModule();
    // Installs the image and analyses it.
    int setModuleData(const uint8_t* bytes, uint32_t size);
    // True when a symbol of that name is defined (the module name itself is not hashed).
    bool hasSymbol(const char* name) const;
    // True when the name was not yet in the duplicate-symbol list (it is then added).
    bool addDupsymbolList(const char* name);
    // Fills m_sections with the kept sections and the symbols they define.
    bool makeListData();
    void freeListData();
    void dump() const;
    // "library(module)" for a library member, else the object name as given.
    std::string sourceText() const;

    // With memory=low the image lives in a work file between its uses and
    // m_image is empty.  moveImageTo writes the image to a new work file (which the
    // module removes when it goes) and frees it; loadImage reads it back for a use;
    // releaseImage ends the use: the file is written again when the image changed
    // (setModuleData, restoreGlobals), and the memory is freed.  For an image kept
    // in memory loadImage and releaseImage do nothing.  False after the message.
    bool moveImageTo(const std::string& path);
    bool loadImage();
    bool releaseImage();
    uint32_t imageSize() const { return m_workFile.empty() ? static_cast<uint32_t>(m_image.size()) : m_workSize; }
    std::string m_workFile;
    uint32_t m_workSize = 0;
    bool m_imageChanged = false;

    virtual bool restoreGlobals() = 0;
    virtual int analyzeHeader() = 0;
    virtual bool makeNameBlock() = 0;
    virtual uint32_t makeSectionList() = 0;
    virtual bool makeSymbolList(uint32_t count) = 0;

    std::vector<uint8_t> m_image;
    std::string m_libraryPath;
    std::string m_objectPath;
    std::string m_libraryName;
    std::string m_objectName;
    std::string m_moduleName;
    std::vector<char> m_nameBlock;
    uint32_t m_stringOffset = 0;
    uint32_t m_stringSize = 0;
    uint8_t m_cpuKind = 0;
    uint32_t m_flags = 0;
    uint32_t m_time = 0;
    std::vector<uint32_t> m_hash[LB_HASH_BUCKETS];
    std::vector<std::string> m_dupSymbols;
    std::vector<std::unique_ptr<ListSection>> m_sections;
    std::vector<ListSection*> m_sectionTable;
    uint16_t m_kind = KIND_ELF;
    uint16_t m_machine = 0;
    uint16_t m_dupReported = 0;
    uint8_t m_order = 2;
    uint32_t m_symbolOffset = 0;
    uint32_t m_symbolSize = 0;

protected:
    void initNameBlock();
    bool appendName(const char* name);
    // Fields of the image in its byte order.
    uint16_t get2(uint32_t at) const;
    uint32_t get4(uint32_t at) const;
    const char* stringAt(uint32_t tableOffset, uint32_t tableSize, uint32_t at) const;
    // One ELF symbol table of the image (offset and size in bytes): its defined
    // symbols go into the name block, globals stored as weak under the
    // stored-binding rule; and the undoing of that rule.
    bool nameBlockOfTable(uint32_t symbolOffset, uint32_t symbolSize);
    void restoreGlobalsOfTable(uint32_t symbolOffset, uint32_t symbolSize);
    // The list slot of a symbol's section index: the absolute and common symbols
    // go to the two slots after the count sections, named by the text returned;
    // other indexes keep the slot given (null returned).
    static const char* specialSlot(uint16_t index, uint32_t count, uint32_t& slot);
    // Adds the demangled name of the symbol at e to the list section of the slot,
    // making the special section first when one is named.
    enum { LIST_ADDED, LIST_NO_SECTION, LIST_NO_MEMORY };
    int listSymbol(uint32_t e, uint32_t slot, const char* special);
};

class LBMonoModuleElf : public LBMonoModule {
public:
    bool restoreGlobals() override;
    int analyzeHeader() override;
    bool makeNameBlock() override;
    uint32_t makeSectionList() override;
    bool makeSymbolList(uint32_t count) override;

private:
    uint32_t m_shoff = 0;
    uint16_t m_shnum = 0;
};

// A member in the older relocatable container (magic 7F 'R' 'E' 'L'): several ELF
// images after a header and a module table, whose symbol and section names all lie
// in the container's two shared string tables (lb_module_rel.cpp).
class LBMonoModuleRel : public LBMonoModule {
public:
    bool restoreGlobals() override;
    int analyzeHeader() override;
    bool makeNameBlock() override;
    uint32_t makeSectionList() override;
    bool makeSymbolList(uint32_t count) override;

private:
    // One contained ELF image: its place, its section headers and its symbol table
    // (offsets from the container's start; no table: size 0).
    struct Contained {
        uint32_t m_offset = 0, m_size = 0;
        uint32_t m_shoff = 0;
        uint16_t m_shnum = 0;
        uint32_t m_symbolOffset = 0, m_symbolSize = 0;
        uint32_t m_firstNode = 0;  // of its sections in m_sectionTable
    };
    std::vector<Contained> m_contained;
    uint32_t m_sectionNameOffset = 0, m_sectionNameSize = 0;
};

// The file type of size bytes at an image: 0 relocatable ELF, 1 other ELF,
// 2 library, 4 older relocatable container, 255 unknown.
int lb_getFileType(const uint8_t* bytes, uint64_t size);
