// The range lists: every entry of a parsed .debug_ranges piece (dwarf_ranges),
// its begin and end bound to their relocations, which hold the addresses.
// Entries of removed code leave the piece, and the DW_AT_ranges values follow
// the new layout.  Results of 16 bits are 1 for success, 0 after the message
// that ends the link.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_reloc.h"

class DWManager;

struct DWRanges {
    DWManager* piece = nullptr;
    uint32_t inputOffset = 0;
    uint32_t newOffset = 0;
    DWRelPos begin = 0;
    DWRelPos end = 0;
    uint16_t Continue = 1;
    uint8_t Status = 0;
    uint8_t addressSize = 4;
};

class DWRangesList : public CMPoolList {
public:
    DWRangesList() : CMPoolList(50) {}
    ~DWRangesList() override { removeAll(); }
    static DWRanges* at(CMPosition p) { return p ? static_cast<DWRanges*>(p->m_data) : nullptr; }
    uint16_t createRanges(CMPosition piece);
    uint16_t calculateSize();
    uint16_t writeRanges(std::vector<uint8_t>& out, CMPosition first) const;
    // The new offset of the list that began at the input offset; 0 after the
    // message when the piece has no entry there.
    uint32_t getAfterEditOffset(CMPosition first, uint32_t offset, bool& ok) const;
    // One code edit (mode 0 a deletion, 1 an insertion of size bytes at the
    // address) applied to the list that starts at the offset.
    void updateRangeList(CMPosition symbol, int mode, uint32_t address, uint32_t size, CMPosition first,
                         uint32_t offset);
    void dump() const;
    void removeAll() override;
};
