// xxRelocationListEx: the paged, key-ordered form of the debug relocation list.
// A link with memory=low keeps its relocation tables in the input files and
// reads them back a table at a time; the DWARF tables, once they are parsed,
// walk and edit the debug relocations over and over, which would read every
// table back again and again.  So before the first .debug_info piece is parsed
// the list is brought into memory once, its relocations standing piece by piece
// in the order of the debug piece list and by offset within a piece, and a
// key-ordered paged table finds a relocation by its piece and offset.  The key
// of a field is its piece's base (the sizes of the pieces before it) plus its
// offset.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "CM/cm_list.h"
#include "DW/dw_pgtbl.h"

class OBRelocationList;

class xxRelocationListEx {
public:
    xxRelocationListEx() : m_table(50, 8) {}
    xxRelocationListEx(const xxRelocationListEx&) = delete;
    xxRelocationListEx& operator=(const xxRelocationListEx&) = delete;
    // Converts the list over the pieces (a list of OBSectionSub) and indexes it;
    // the list stays the same object (the loader and the writers hold it by
    // reference), so the main frame and the manager keep their pointer.  The
    // list, or null after 3320.
    OBRelocationList* replaceOriginalRelList(OBRelocationList& list, const CMList& pieces);
    // Enters the relocations appended since (the modules loaded while symbols
    // are resolved); false after 3320.
    bool indexAdded();
    // The leaf with the greatest key not above the key (its data: the
    // relocation's index, its piece); null when every key is greater.
    const CMPagedTable::Leaf* findOffsetEntry(uint32_t key) const;
    bool keyOf(CMPosition piece, uint32_t offset, uint32_t& key) const;
    // Index + 1 of the piece's first relocation, 0 when it has none.
    uint32_t firstOfPiece(CMPosition piece);
    // Index + 1 of the first relocation of the piece at exactly that offset.
    uint32_t findAt(CMPosition piece, uint32_t offset);
    // A relocation moved to another offset: the keys no longer tell where the
    // fields are, and the callers walk the piece instead.
    void offsetsChanged() { m_usable = false; }
    bool usable() const { return m_usable; }
    OBRelocationList* list() const { return m_list; }

private:
    bool enter(uint32_t index);
    uint32_t baseOf(CMPosition piece);

    OBRelocationList* m_list = nullptr;
    CMPagedTable m_table;
    std::unordered_map<CMPosition, uint32_t> m_base;
    uint64_t m_nextBase = 0;
    uint32_t m_indexed = 0;
    bool m_usable = false;
};
