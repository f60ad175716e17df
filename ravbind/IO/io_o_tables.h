// The output tables of one ELF file that the linker writes: the file header, the
// program header table, the object table (section contents in file order), the
// section header list with the two string tables, the output symbol table and
// the relocation tables.  Each is built from the placed link model and laid out
// at explicit file offsets; the output manager writes them into one image.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "CM/cm_list.h"
#include "OB/ob_symbl.h"

class OBSection;
class OBObject;
class OBStartList;
class OBLinkModel;
class OBRelocationList;
struct OBSymbol;

// The image being written, with the output byte order.  Offsets are those of the
// file; an image of one part of a file holds the bytes from its base on.
class IOImage {
public:
    explicit IOImage(uint8_t order, uint32_t base = 0) : m_order(order), m_base(base) {}
    void put1(uint32_t at, uint8_t v);
    void put2(uint32_t at, uint16_t v);
    void put4(uint32_t at, uint32_t v);
    void putBytes(uint32_t at, const uint8_t* bytes, uint32_t count);
    void fill(uint32_t at, uint8_t value, uint32_t count);
    std::vector<uint8_t> m_bytes;
    uint8_t m_order;
    uint32_t m_base;

private:
    void reach(uint64_t end);
};

struct IOElfHeader {
    uint8_t m_ident[16] = {0x7F, 'E', 'L', 'F', 0, 0, 1};
    uint16_t m_type = 0, m_machine = 0;
    uint32_t m_version = 1, m_entry = 0, m_phoff = 0, m_shoff = 0, m_flags = 0;
    uint16_t m_ehsize = 52, m_phentsize = 0, m_phnum = 0, m_shentsize = 40, m_shnum = 0, m_shstrndx = 0;
    // The header of an absolute, relocatable or sectrel output; false after 3200.
    bool createForOutput(const OBLinkModel& model, int form, uint32_t phnum, uint32_t shnum, uint32_t contentsEnd);
    void write(IOImage& image) const;
    // "\n ELF Header\n" and each field, with the words of its values.
    void dump() const;
};

struct IOPieceRecord {
    const OBObject* m_object;
    uint32_t m_fill;
    uint32_t m_size;
};

struct IOObject {
    OBSection* m_section;
    std::vector<IOPieceRecord> m_pieces;
};

// The sections of the link in placement order, each with its pieces' contents.
class IOObjectTable {
public:
    bool create(const OBStartList& list);
    void dump(const OBLinkModel& model) const;
    std::vector<IOObject> m_objects;
};

class IOSeparateObjectTable;

struct IOProgramHeader {
    uint32_t m_type, m_offset, m_vaddr, m_paddr, m_filesz, m_memsz, m_flags, m_align;
};

class IOProgramHeaderTable {
public:
    // One loadable entry per placed section; sectionCount sizes the table.
    void create(const IOObjectTable& objects, uint32_t sectionCount);
    // One entry per object of a divided file's table, from headerBase on; a
    // whole-program file follows the rules of the link's own table.
    void createSeparate(const IOSeparateObjectTable& objects, uint32_t headerBase, bool whole);
    void write(IOImage& image) const;
    void dump() const;
    std::vector<IOProgramHeader> m_entries;
};

struct IOSection {
    uint32_t m_name = 0, m_type = 0, m_flags = 0, m_address = 0, m_offset = 0, m_size = 0, m_link = 0, m_info = 0,
             m_addralign = 0, m_entsize = 0;
    uint32_t m_filePad = 0;
    const OBSection* m_source = nullptr;  // the link section whose contents go here
    uint16_t m_debug = 0;
};

// A string table in output form: names appended one after another.
class IOStringTable {
public:
    IOStringTable() { m_bytes.push_back(0); }
    uint32_t add(const char* text);
    // Gives text its offset without keeping it: the table's maker writes the names it
    // counted itself, after the bytes kept (so every add comes before the first count).
    uint32_t count(const char* text);
    void reset() {
        m_bytes.assign(1, 0);
        m_counted = 0;
    }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()) + m_counted; }
    std::vector<uint8_t> m_bytes;
    uint32_t m_counted = 0;
};

class IOSymbolTable;
class IORelocationTable;
class IOSeparateObjectTable;

class IOSectionHeaderList {
public:
    // The standard sequence: null, program sections, .symtab, debug sections,
    // relocation tables, .strtab, .shstrtab.
    // split: 0 the whole file; 1 the file without the debug sections' contents (their
    // headers stay, of type 8 at offset 0); 2 the separate debug file, whose program
    // sections keep only their headers (type 8, offset 0) and which has no program
    // header table.
    enum { WHOLE = 0, WITHOUT_DEBUG = 1, DEBUG_FILE = 2 };
    bool createSectionHeaders(const OBLinkModel& model, const IOObjectTable& objects, int form,
                              const IOSymbolTable& symbols, IORelocationTable* relocations, IOStringTable& strtab,
                              int split = WHOLE);
    int32_t findSectionIndex(const char* name) const;
    uint32_t contentsEnd() const;
    void write(IOImage& image, uint32_t offset) const;
    void dump() const;
    std::vector<IOSection> m_sections;
    IOStringTable m_names;
    std::vector<std::string> m_plainNames;

    // The list of a section-list, address-range or whole-program file of a divided
    // output: one program-section header per object of the file's own table, at the
    // object's address and size, .symtab for the file's symbols, the debug sections
    // when the file keeps them, .strtab and .shstrtab.
    bool createSeparateSectionHeaders(const OBLinkModel& model, const IOSeparateObjectTable& objects,
                                      uint32_t headerBase, uint32_t symbolCount, uint32_t localCount,
                                      const IOStringTable& strtab, bool debug);

private:
    uint32_t endOfPlacedData(uint32_t fallback) const;
    uint32_t endOfList() const;
    IOSection& append(const char* name);
    void appendDebugSections(const OBLinkModel& model, bool withoutContents);
    bool appendStringTables(const IOStringTable& strtab);
};

// Puts a section's contents (its pieces, with fill between them) at the header's
// offset; a header without contents in the file is skipped.
void io_putSectionContents(IOImage& image, const IOSection& header, uint8_t fill);
// The boundary a section's contents start on in the file: its alignment, at most
// a page.  Addresses keep the whole alignment; the file never pads more than a
// page for it (an alignment of 1 GiB would otherwise add 1 GiB of padding).
uint32_t io_fileAlignment(uint32_t align);
// The bytes of a section's pieces, placed from offset on and cut at size bytes.
void io_putPieces(IOImage& image, const OBSection* section, uint32_t offset, uint32_t size);

// The output symbol table: six chains in file order (null, file, section, local,
// global, weak), numbered in that order.
class IOSymbolTable {
public:
    enum { UNDEFINED, FILE_SYMBOLS, SECTION, LOCAL, GLOBAL, WEAK, CHAINS };
    bool addSymbol(CMPosition symbol);
    uint32_t countSymbols(int form) const;
    uint32_t countLocalSymbols() const;
    void renumberSymbols(int form);
    // Gives the symbols their offsets in strtab, which keeps none of their names:
    // writeSymbolStrings writes them, after strtab's own bytes.
    void createSymbolStrings(const OBLinkModel& model, int form, IOStringTable& strtab);
    // The names counted by createSymbolStrings, in slices of at most 16 KB.
    bool writeSymbolStrings(const OBLinkModel& model, int form,
                            const std::function<bool(const uint8_t*, uint32_t)>& write) const;
    // Entries first to first + count - 1 of the table that starts at offset (entry i
    // at offset + 16 * i), so that a large table can go out in slices.
    void write(IOImage& image, uint32_t offset, int form, uint32_t first = 0, uint32_t count = UINT32_MAX) const;
    // "\n SYMBOL MANAGER LIST\n": each chain the form writes, entry by entry.
    void dump(const OBLinkModel& model, int form) const;
    // The entries of each chain, as four-byte symbol references, grown block by
    // block: a chain is never copied to grow, and holds little room it does not use.
    std::deque<OBSymbolRef> m_chains[CHAINS];

private:
    // f(name) for the entries with a name (those after the undefined chain that the
    // form writes), in entry order; false as soon as f answers false.
    template <class F>
    bool forEachName(const OBLinkModel& model, int form, F f) const;
    // The last chain that the form writes: an absolute module has no weak symbols.
    static int lastChain(int form);
    // The string-table offset of each entry's name, by entry index.
    std::vector<uint32_t> m_names;
};

// The ".rela" tables of a relocatable output, one per section with relocations.
// Their entries come from one pool, sized once by the terms of both relocation
// lists before any is made; each table chains its own entries through the pool.
class IORelocationTable {
public:
    static const uint32_t NONE = 0xFFFFFFFFu;
    struct Entry {
        uint32_t m_offset, m_info, m_addend;
        uint32_t m_next;  // the table's next entry in the pool, or NONE
    };
    struct Manager {
        uint32_t m_first = NONE, m_last = NONE, m_count = 0;
    };
    // false after the internal error of an exhausted pool (5551).
    bool create(const OBLinkModel& model, const OBRelocationList& program, const OBRelocationList& debug);
    // An empty pool with room for capacity entries; 3320 when there is no memory.
    bool allocPool(uint32_t capacity);
    // The next free entry of the pool (its next link cleared), or null with
    // internal error 5551 once the pool's room is taken.
    Entry* allocRelocationTable();
    // Appends a pool entry to the end of a table's chain.
    void registerRelocation(uint32_t table, Entry& entry);
    // 12 bytes for each entry of the table.
    uint32_t getRelocationTableSize(uint32_t table) const { return 12 * m_managers[table].m_count; }
    // f(entry) for each entry of a table, in the order they were registered.
    template <class F>
    void forEachEntry(uint32_t table, F f) const {
        for (uint32_t e = m_managers[table].m_first; e != NONE; e = m_pool[e].m_next) f(m_pool[e]);
    }
    void write(IOImage& image, const IOSectionHeaderList& headers) const;
    // "\n Relocation Table\n" with each table's entries, and "\n Relocation
    // Name List\n".
    void dump() const;
    void dumpNames() const;
    std::vector<std::string> m_names;  // ".rela" + section name, in first-use order
    std::vector<Manager> m_managers;   // one per name, in the names' order

private:
    std::vector<Entry> m_pool;
    uint32_t m_capacity = 0;
};

// Fills the output symbol table from the link's symbol list, in the fixed order of
// groups; 0 when the table refuses a symbol.
bool createOutputSymbolTable(OBLinkModel& model, int form, IOSymbolTable& table);
// Gives the symbols the section header indexes of the file just built.
bool renewSectionID(OBLinkModel& model, const IOSectionHeaderList& headers);
// The output index a relocation entry uses for a term's symbol.
uint32_t io_outputIndexOf(CMPosition symbol);
// Whether the developer item "OUT" is set at that level.
bool io_outTraced(uint32_t level);
// Under "OUT" level 1, the memory counters and the line of the writer's next
// step (a relocatable writer's lines end with an empty line).
void io_traceOutputStep(const char* step, bool relocatable);
