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
struct DWLocationLink;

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
    // Re-encodes the expression: kind 1 renames register p2 to p3, kind 2
    // moves the stack offsets (limit p2, delta p3, flags p4 and p5).
    uint16_t updateExpression(int kind, int32_t p2, int32_t p3, uint32_t p4, uint32_t p5);
    uint16_t changeRegister(uint32_t oldReg, uint32_t newReg) { return updateExpression(1, static_cast<int32_t>(oldReg), static_cast<int32_t>(newReg), 0, 0); }
    // The range follows an edit of size bytes at address (insert set: an
    // insertion); 1, 2 and 4 ask for a stack entry, 3 marks the list done.
    int updateRange(int insert, uint32_t address, uint32_t size, int32_t stackOffset, uint32_t stackSize,
                    uint32_t rtsOffset, uint16_t stackMode);
    int updateRangeForStack(uint32_t address, uint32_t size, uint32_t amount);
    int32_t getEndAddend() const;
    uint32_t getBeginBase() const;
    // 1 stack-pointer based, 2 frame-base based, 0 other.
    uint16_t expressionForm() const;
    // The expression as the dumps print it ("" without one).
    const char* expressionText() const;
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
    // The updates of the list that a location link names.
    uint16_t changeRegister(DWLocationLink& link, uint32_t oldReg, uint32_t newReg);
    uint16_t updateObjectSize(DWLocationLink& link, int insert, uint32_t address, uint32_t size, int32_t stackOffset,
                              uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode);
    CMPosition insertLocation(int mode, CMPosition node, DWLocationLink& link, uint32_t address, uint32_t size,
                              int32_t stackOffset, uint32_t stackSize, int32_t oldEnd, uint16_t stackMode);
    DWLocation* createStackLocation(int form, const DWLocation& entry, int32_t offset, int32_t beginAddend,
                                    int32_t endAddend);
    DWLocation* copyLocation(const DWLocation& entry, int32_t beginAddend, int32_t endAddend);
    uint16_t insertStack(DWLocationLink& link, CMPosition piece, CMPosition target, uint32_t offset, uint32_t size,
                         uint32_t amount);
    // The entries that carry no relocation count from their unit's base
    // address: those of units whose code lies in the piece follow size bytes
    // removed (mode 0) or inserted (1) at the address; start is where the
    // edited object begins.
    void updateUnrelocated(int mode, CMPosition piece, uint32_t start, uint32_t address, uint32_t size);
    void dump() const;
    void removeAll() override;
};
