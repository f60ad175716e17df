// The location lists: every entry of a parsed .debug_loc piece (dwarf_loc),
// linked from the location attributes of the entries; the piece is written
// again from the entries that survive, and the attributes take the lists'
// new offsets.  Results of 16 bits are 1 for success, 0 after the message
// that ends the link.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_reloc.h"

class DWManager;

enum { DWLOC_DELETED = 0x01, DWLOC_INSERTED = 0x02 };

struct DWLocation {
    uint32_t BeginAddress = 0;
    uint32_t EndAddress = 0;
    uint32_t EntrySize = 0;
    uint32_t Contents = 0xFFFFFFFFu;
    DWManager* Manager_p = nullptr;
    uint16_t Continue = 1;
    uint8_t Status = 0;
    uint32_t OpcodeSize = 0;
    // The offset of the expression in the piece (its bytes stay there).
    uint32_t OpcodeOffset = 0;
    DWRelPos Relocation[2] = {0, 0};
    uint32_t FileOffset = 0;
    uint8_t AddressSize = 4;
    uint8_t BlockSize = 2;
    bool isEndOfList() const { return !BeginAddress && !EndAddress && !Relocation[0] && !OpcodeSize; }
};

class DWLocationList : public CMPoolList {
public:
    DWLocationList() : CMPoolList(50) {}
    ~DWLocationList() override { removeAll(); }
    static DWLocation* at(CMPosition p) { return p ? static_cast<DWLocation*>(p->m_data) : nullptr; }
    uint16_t createLocation(CMPosition piece);
    CMPosition searchLocation(uint32_t offset, CMPosition first) const;
    uint32_t getNewAddend(CMPosition node) const;
    uint16_t calculateSize();
    void updateRelocationOffset();
    uint16_t outLocation(std::vector<uint8_t>& out, CMPosition first) const;
    void deleteLocation(CMPosition node);
    void dump() const;
    void removeAll() override;
};
