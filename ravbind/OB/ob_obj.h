// OBObject: the object code (bytes) of one section piece, with the byte order in which
// its multi-byte values are read and written.  The loader fills it once from the
// file buffer; relocation, the optimizer and the writers read and edit it.  Every
// access is checked against the size: a read past the end yields 0 and fails.
#pragma once
#include <cstdint>
#include <vector>

// One run of offsets [m_start, m_end] of mixed-order object code with its byte order.
struct OBEndianRange {
    uint32_t m_start;
    uint32_t m_end;
    uint8_t m_order;
};

class OBObject {
public:
    // Byte-order modes: the linker's default order, little, big, and per range.
    enum { ORDER_DEFAULT = 0, ORDER_LITTLE = 1, ORDER_BIG = 2, ORDER_MIX = 3 };
    OBObject(const uint8_t* bytes, uint32_t size, uint8_t mode = ORDER_DEFAULT);
    virtual ~OBObject() {}
    uint32_t getSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    bool getAt(uint32_t offset, uint8_t* out, uint32_t count) const;
    bool setAt(uint32_t offset, const uint8_t* in, uint32_t count);
    // Values of 1 to 4 bytes in the object's byte order; false past the end.
    bool get(uint32_t offset, uint32_t width, uint32_t& value) const;
    bool set(uint32_t offset, uint32_t width, uint32_t value);
    // Inserted bytes of mixed-order code take the given byte order.
    bool insert(uint32_t offset, const uint8_t* in, uint32_t count, uint8_t order = 1);
    bool remove(uint32_t offset, uint32_t count);
    uint8_t getMode() const { return m_mode; }
    const uint8_t* data() const { return m_bytes.data(); }

    // Byte-order ranges of mixed-order code (mode 3).  They are kept only in a
    // big-endian WZ link, where instructions stay little-endian among big-endian
    // data; elsewhere every operation but the query leaves them alone.
    static void setRangeRule(uint16_t machine, uint8_t outputEncoding);
    // The byte order (1 little, 2 big) of a value whose first byte is at offset.
    uint8_t getEndian(uint32_t offset) const;
    void setEndianList(uint32_t start, uint32_t count, uint8_t order);
    // kind 1: count bytes of the order were inserted at offset; kind 2: deleted.
    void updateEndianList(uint32_t offset, uint32_t count, uint8_t order, int kind);
    void extendEndianList();
    void copyEndianList(OBObject& destination, uint32_t destinationOffset, uint32_t sourceOffset,
                        uint32_t count) const;
    const std::vector<OBEndianRange>& getEndianList() const { return m_ranges; }

private:
    uint8_t order() const;
    bool rangeRule() const;
    std::vector<uint8_t> m_bytes;
    uint8_t m_mode;
    std::vector<OBEndianRange> m_ranges;
};
