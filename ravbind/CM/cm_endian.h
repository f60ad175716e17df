// Byte order access and 64-bit address values.  Every multi-byte field of object
// data, libraries and target memory images is read and written here, in byte order
// 1 (little-endian) or 2 (big-endian); no host struct is ever copied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CM/cm_string.h"
#include "cmn/bytes.h"

// The accessors of two and more bytes accept just these two values as an order.
enum { CM_LITTLE_ENDIAN = 1, CM_BIG_ENDIAN = 2 };

// The shared packers' order for one of the linker's order codes.
inline Bytes_Order cm_byteOrder(uint8_t order) {
    return order == CM_BIG_ENDIAN ? Bytes_Order::Big : Bytes_Order::Little;
}

// The getters return 0 for a null pointer or an unknown order, after reporting an internal error;
// as 0 is also a valid field value, the result alone does not show the failure. The setters return
// 1 when they wrote and 0 when they did not.
uint8_t cm_get1(const uint8_t* p);
int cm_set1(uint8_t* p, uint8_t value);
uint16_t cm_get2(const uint8_t* p, uint8_t order);
int cm_set2(uint8_t* p, uint16_t value, uint8_t order);
uint32_t cm_get3(const uint8_t* p, uint8_t order);
int cm_set3(uint8_t* p, uint32_t value, uint8_t order);
uint32_t cm_get4(const uint8_t* p, uint8_t order);
int cm_set4(uint8_t* p, uint32_t value, uint8_t order);

// One order shared by the whole program, big-endian until it is set. The calls ending in
// WithDefaultEndian read it at each access, so a change affects later accesses only.
uint8_t cm_getDefaultEndian();
void cm_setDefaultEndian(uint8_t order);
uint16_t cm_get2WithDefaultEndian(const uint8_t* p);
int cm_set2WithDefaultEndian(uint8_t* p, uint16_t value);
uint32_t cm_get3WithDefaultEndian(const uint8_t* p);
int cm_set3WithDefaultEndian(uint8_t* p, uint32_t value);
uint32_t cm_get4WithDefaultEndian(const uint8_t* p);
int cm_set4WithDefaultEndian(uint8_t* p, uint32_t value);

// Sign and magnitude; a zero magnitude always has sign 0.
class CMValue64 {
public:
    CMValue64() {}
    // Not explicit, so a plain int can stand as an operand; an unsigned address goes through
    // assignUnsigned instead.
    CMValue64(int32_t v);
    CMValue64(uint8_t sign, uint32_t high, uint32_t low);
    void clear() { m_sign = 0; m_high = 0; m_low = 0; }
    CMValue64& operator=(int32_t v);
    CMValue64& assignUnsigned(uint32_t v);
    CMValue64& operator+=(const CMValue64& r);
    CMValue64& operator-=(const CMValue64& r);
    CMValue64 operator-(const CMValue64& r) const;
    CMValue64& operator>>=(uint32_t n);
    CMValue64 operator>>(uint32_t n) const;
    CMValue64& operator<<=(uint32_t n);
    CMValue64 operator-() const;
    bool operator<(const CMValue64& r) const;
    bool operator>(const CMValue64& r) const { return r < *this; }
    bool operator<=(const CMValue64& r) const { return !(r < *this); }
    bool operator>=(const CMValue64& r) const { return !(*this < r); }
    bool operator==(const CMValue64& r) const {
        return m_sign == r.m_sign && m_high == r.m_high && m_low == r.m_low;
    }
    int32_t toLong() const;
    int8_t toByte() const;
    // Looks at the magnitude alone: -1 is not above 32 bits, although its two's complement form
    // would fill both words.
    int isAbove32Bits() const { return m_high != 0; }
    int fromHexString(const CMString& text);
    CMString toHexString() const;

    // The fields are open to callers, and normalise is not: code that writes them directly must
    // itself keep sign 0 for a zero magnitude.
    uint8_t m_sign = 0;
    uint32_t m_high = 0;
    uint32_t m_low = 0;

private:
    // Equality and ordering compare the sign first, so a zero with sign 1 would differ from zero
    // and count as less than it.
    void normalise() { if (m_high == 0 && m_low == 0) m_sign = 0; }
};

// 0 parsed, 1 empty, 2 too long or above 32 bits, 3 not a hex digit, 4 a sign.
int cm_parseHexValue(CMString text, uint32_t& out);

// Plain unsigned counterpart of CMValue64: no sign to keep, and sums and differences wrap at 64
// bits.
class CMUValue64 {
public:
    CMUValue64() {}
    // Explicit, so that a 32-bit number does not turn into a 64-bit value unnoticed; the high word
    // stays 0.
    explicit CMUValue64(uint32_t low) : m_low(low) {}
    CMUValue64(uint32_t high, uint32_t low) : m_high(high), m_low(low) {}
    uint32_t getLow() const { return m_low; }
    CMUValue64& operator+=(const CMUValue64& r);
    CMUValue64& operator-=(const CMUValue64& r);
    CMUValue64 operator+(const CMUValue64& r) const { CMUValue64 v(*this); v += r; return v; }
    CMUValue64 operator-(const CMUValue64& r) const { CMUValue64 v(*this); v -= r; return v; }
    bool operator<(const CMUValue64& r) const { return m_high != r.m_high ? m_high < r.m_high : m_low < r.m_low; }
    bool operator>(const CMUValue64& r) const { return r < *this; }
    bool operator<=(const CMUValue64& r) const { return !(r < *this); }
    bool operator>=(const CMUValue64& r) const { return !(*this < r); }
    bool operator==(const CMUValue64& r) const { return m_high == r.m_high && m_low == r.m_low; }
    bool operator!=(const CMUValue64& r) const { return !(*this == r); }
    uint32_t m_high = 0;
    uint32_t m_low = 0;
};

// A growing byte image whose multi-byte fields are written in one byte order.
class CMByteBuffer {
public:
    // The order must be 1 or 2, because cm_set2 and cm_set4 write nothing for another one.
    explicit CMByteBuffer(uint8_t order) : m_order(order) {}
    void put1(uint8_t v) { m_bytes.push_back(v); }
    // The bytes are laid out in b first and then appended, so the host's order plays no part:
    // 0x1234 is appended as 12 34 in order 2 and as 34 12 in order 1.
    void put2(uint16_t v) {
        uint8_t b[2];
        cm_set2(b, v, m_order);
        m_bytes.insert(m_bytes.end(), b, b + 2);
    }
    void put4(uint32_t v) {
        uint8_t b[4];
        cm_set4(b, v, m_order);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    // Copies n bytes as they are, without regard to m_order. The source must not lie inside
    // m_bytes, as inserting a vector's own range into it is undefined.
    void putBytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void append(const std::vector<uint8_t>& other) { m_bytes.insert(m_bytes.end(), other.begin(), other.end()); }
    // Pads with zero bytes up to the next multiple of a: 5 bytes with a of 4 grow to 8, and 8 stay
    // 8. The remainder is used, so a need not be a power of two, but it must not be 0.
    void alignTo(size_t a) {
        while (m_bytes.size() % a) m_bytes.push_back(0);
    }
    // Narrowed to 32 bits, so it is exact only for images below 4 GiB.
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    std::vector<uint8_t> m_bytes;
    uint8_t m_order;
};
