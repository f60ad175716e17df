// The address-range tables: each set of a parsed .debug_aranges piece
// (dwarf_aranges) with its tuples (dwarf_aranges_sub).  A tuple keeps its size
// and its relocation; its address stays in the object code, where the debug
// relocations put it, so only sizes and lengths are rewritten.  Results of 16
// bits are 1 for success, 0 after the message that ends the link.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_reloc.h"

class DWManager;

struct DWArangeSet {
    uint32_t Length = 0;
    uint32_t Offset = 0;
    uint16_t Version = 0;
    uint8_t AddrSize = 0;
    uint8_t SegSize = 0;
    CMPosition firstTuple = nullptr;
    DWManager* Manager_p = nullptr;
    CMPosition Info_pos = nullptr;
    uint32_t Contents = 0;
    DWRelPos relocation = 0;
    uint16_t Continue = 1;
    // The bytes between the 12-byte header and the first tuple (tuples stand
    // at a multiple of their own size), kept as they are.
    uint32_t Pad = 0;
};

enum { DWAR_DELETED = 0x01, DWAR_MOVED = 0x02 };

struct DWArangeTuple {
    uint32_t Address = 0;
    uint32_t Size = 0;
    CMPosition Arange_pos = nullptr;
    uint8_t Status = 0;
    uint16_t Continue = 1;
    DWRelPos Relo_pos = 0;
    uint32_t Contents = 0xFFFFFFFFu;
    DWArangeSet* set() const;
};

// How an edited stretch [es, ee) lies against a range [s, e).
enum {
    DWRANGE_COVERS_START = 0, DWRANGE_COVERS_ALL = 1, DWRANGE_BEFORE = 2, DWRANGE_INSIDE = 3,
    DWRANGE_COVERS_END = 4, DWRANGE_AFTER = 5
};
int dw_classifyRange(uint64_t s, uint64_t e, uint64_t es, uint64_t ee);

class DWArangeSubList : public CMPoolList {
public:
    DWArangeSubList() : CMPoolList(50) {}
    ~DWArangeSubList() override { removeAll(); }
    static DWArangeTuple* at(CMPosition p) { return p ? static_cast<DWArangeTuple*>(p->m_data) : nullptr; }
    // Kind 0 deletes size bytes at offset of the piece, 1 inserts them (the
    // range that starts at subOffset grows), 2 replaces them by newSize bytes.
    // The unit of the first tuple changed, or null.
    CMPosition updateObjectSize3(int kind, CMPosition start, CMPosition piece, uint32_t subOffset, uint32_t offset,
                                 uint32_t size, uint32_t newSize);
    uint16_t moveObject(CMPosition first, CMPosition from, uint32_t size, CMPosition to, uint32_t added);
    // Relocatable output: the tuples' relocations to their fields' new offsets.
    void reviseRelocation();
    void dump() const;
    void removeAll() override;
};

class DWArangeList : public CMPoolList {
public:
    DWArangeList() : CMPoolList(50) {}
    ~DWArangeList() override { removeAll(); }
    static DWArangeSet* at(CMPosition p) { return p ? static_cast<DWArangeSet*>(p->m_data) : nullptr; }
    uint16_t createArange(CMPosition piece);
    uint16_t calculateSize();
    // The sets' .debug_info offsets follow the layout of .debug_info.
    void reviseRelocation();
    uint16_t writeAranges(std::vector<uint8_t>& out, CMPosition first) const;
    uint16_t moveObject(CMPosition unit, CMPosition from, uint32_t size, CMPosition to, uint32_t added);
    void dump() const;
    void removeAll() override;
};

// The range start of a tuple: the addend of its relocation, plus the piece's
// offset in its section for an output that is not absolute.  False without a
// relocation that names a piece.
bool dw_tupleStart(const DWArangeTuple& t, CMPosition& piece, uint32_t& start);
