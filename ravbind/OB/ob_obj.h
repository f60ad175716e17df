// OBObject: the object code (bytes) of one section piece, with the byte order in which
// its multi-byte values are read and written.  The loader fills it once from the
// file buffer; relocation, the optimizer and the writers read and edit it.  Every
// access is checked against the size: a read past the end yields 0 and fails.
#pragma once
#include <cstdint>
#include <vector>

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
    bool insert(uint32_t offset, const uint8_t* in, uint32_t count);
    bool remove(uint32_t offset, uint32_t count);
    uint8_t getMode() const { return m_mode; }
    const uint8_t* data() const { return m_bytes.data(); }

private:
    uint8_t order() const;
    std::vector<uint8_t> m_bytes;
    uint8_t m_mode;
};
