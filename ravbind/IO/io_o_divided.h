// The tables of one file of a divided output (several output files, or one that is
// restricted to a list of sections or to an address range).  Each such file is cut
// from the placed link: its object table holds copies of exactly the bytes it
// covers, and its symbol table is a selection of the link's output symbol table
// with the section indexes of this file's own headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CM/cm_list.h"

class OBLinkModel;
class OBSection;
class OBStartList;
class IOImage;
class IOSymbolTable;
class IOSectionHeaderList;
class IOStringTable;
struct CDOutputItem;

// The part of one section that a divided file holds.
struct IOSeparateObject {
    const OBSection* m_section;
    std::string m_name;  // the section's name, or the name that a section-list entry gives
    uint32_t m_start;
    uint32_t m_size;
    bool m_hasContents;  // false for a section without file contents (type 8)
    std::vector<uint8_t> m_bytes;
};

class IOSeparateObjectTable {
public:
    // Every placed section whole, with fill between the pieces (the whole-program
    // file among several outputs).
    bool createWholeObject(const OBLinkModel& model, const OBStartList& start, uint8_t fill);
    // The sections that the entry names (wildcards allowed), each under the entry's
    // name; 1100 for a name that matches nothing.
    bool createSeparateObject(const OBLinkModel& model, const OBStartList& start, const CDOutputItem& entry);
    // The parts of the placed sections inside start..end (both included); 1103
    // when no section lies there.
    bool createRangeObject(const OBLinkModel& model, const OBStartList& start, uint32_t from, uint32_t to);
    // The size of the first object of that name, 0xFFFFFFFF when there is none.
    uint32_t objectSize(const char* name) const;
    // The header index (counting the null header) of the object of a section, or -1.
    int32_t indexOfSection(const OBSection* section) const;
    std::vector<IOSeparateObject> m_objects;
};

struct IOSeparateSymbol {
    CMPosition m_position;
    uint16_t m_sectionIndex;
    uint32_t m_name = 0;  // the name's offset in the file's symbol string table
};

// A selection of the output symbol table in chains 0 to 4 (null, file, section,
// local, global); weak symbols never reach an absolute file.
class IOSeparateSymbolTable {
public:
    enum { UNDEFINED, FILE_SYMBOLS, SECTION, LOCAL, GLOBAL, CHAINS };
    // A table whose selections copy nothing and count, chain by chain, what they
    // would copy: the count twin of the selections that size the table taking them.
    static IOSeparateSymbolTable counter();
    // Room for exactly what a counter counted, taken before the table is filled; a
    // copy past it is refused (internal error 5542) and its selection answers false.
    void allocEntries(const IOSeparateSymbolTable& counted);
    // Runs select (a file's selections, false on a refused copy) on a counter, gives
    // the table the room it counted, then runs it on the table.
    template <class Select>
    bool selectCounted(Select select) {
        IOSeparateSymbolTable counted = counter();
        select(counted);
        allocEntries(counted);
        return select(*this);
    }
    bool selectUndefinedAndFile(const IOSymbolTable& output);
    // All but the debug section symbols.
    bool selectWhole(const IOSymbolTable& output);
    // The symbols of one named section of the class that its section has (0 a ROM
    // section, 1 a RAM section of a ROM one, 2 any other); absolute symbols with
    // the first name only.
    bool selectSection(const OBLinkModel& model, const IOSymbolTable& output, const char* name, int kind,
                       bool withAbsolute);
    // The symbols whose values lie in from..to, with every debug section symbol
    // when debug is set.
    bool selectRange(const IOSymbolTable& output, uint32_t from, uint32_t to, bool debug);
    bool selectDebug(const IOSymbolTable& output);
    uint32_t countSymbols() const;
    uint32_t countLocalSymbols() const;
    void renumberSymbols();
    // Enters the names into the file's symbol string table.
    void createSymbolStrings(const OBLinkModel& model, IOStringTable& strtab);
    // Gives every entry the index of its output section's header in this file.
    void renewalSectionID(const OBLinkModel& model, const IOSectionHeaderList& headers,
                          const IOSeparateObjectTable& objects);
    // With sizes, the section symbols of program sections take the size of the
    // file's object of their name (the address-range file).
    void write(IOImage& image, uint32_t offset, const IOSeparateObjectTable* sizes) const;
    std::vector<IOSeparateSymbol> m_chains[CHAINS];

private:
    // false when the table has no room left for the copy.
    bool add(int chain, CMPosition position);
    std::vector<CMPosition> m_copied;
    bool m_counting = false;
    // The copies taken (a later null-chain copy takes room without being chained),
    // and the room allocEntries gave; a counter counts per chain too.
    uint32_t m_taken = 0;
    uint32_t m_capacity = 0;
    uint32_t m_perChain[CHAINS] = {};
};

// The class of a named section for the section-list selection.
int io_sectionClass(const OBLinkModel& model, const char* name);
