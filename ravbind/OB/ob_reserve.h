// OBReserveArea: the reserved address ranges that objects carry in block 0x34 of
// their optimization information, per kind of reservation in address order (an
// equal address after the others).  Only kind 1 is used: the special-page vector
// section stops short of such a range.
#pragma once
#include <cstdint>
#include <vector>

class OBLinkModel;

class OBReserveArea {
public:
    struct Area {
        uint32_t m_address = 0;
        uint32_t m_size = 0;
    };
    // Stores one range; another kind or a size of 0 is internal error 7900 (false,
    // nothing stored).
    bool setReserveArea(uint32_t kind, uint32_t address, uint32_t size);
    // The ranges of a kind in address order (none for kinds other than 1).
    const std::vector<Area>& areas(uint32_t kind) const;
    // Reads block 0x34 of every object file of the model (the store is emptied
    // first) unless the information's load pass has read them as the objects
    // loaded; false after internal error 8009 for a block that is not whole
    // records and after 7900 for a record of a kind other than 1 or of size 0.
    bool readObjectFiles(const OBLinkModel& model);
    void reset();

private:
    std::vector<Area> m_areas[2];
};

// The one reserved-area store of the run.
OBReserveArea& ob_reserveArea();
