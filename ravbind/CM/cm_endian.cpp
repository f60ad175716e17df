// Byte-order routines and the two 64-bit value classes.
#include "CM/cm_endian.h"

#include <new>
#include <initializer_list>
#include <cstring>

#include "CM/cm_message.h"
#include "cmn/bytes.h"

namespace {
uint8_t g_defaultEndian = CM_BIG_ENDIAN;

// The reported __LINE__ is the one in this helper, so the code and the function name are what tell
// the accessors apart in the message.
void illegal(const char* code, const char* function) {
    CMMessage::instance().internalError(code, __FILE__, __LINE__, "Illegal parameter", function);
}
// Must be asked before cm_byteOrder, which maps everything but 2 to little-endian: an unset order
// of 0 would otherwise be read as little-endian without a report.
bool orderOk(uint8_t o) { return o == CM_LITTLE_ENDIAN || o == CM_BIG_ENDIAN; }

// Magnitude helpers on (high, low).
bool magLess(uint32_t ah, uint32_t al, uint32_t bh, uint32_t bl) { return ah != bh ? ah < bh : al < bl; }
// Adds the low words in 64 bits, so that the carry stands in bit 32: 0xFFFFFFFF + 1 leaves al 0
// and passes 1 to ah. A carry out of ah is dropped, so sums wrap at 64 bits.
void magAdd(uint32_t& ah, uint32_t& al, uint32_t bh, uint32_t bl) {
    uint64_t low = static_cast<uint64_t>(al) + bl;
    al = static_cast<uint32_t>(low);
    ah = ah + bh + static_cast<uint32_t>(low >> 32);
}
void magSub(uint32_t& ah, uint32_t& al, uint32_t bh, uint32_t bl) {
    // The borrow is taken before al is overwritten. For 1:00000000 less 0:00000001 it is 1, giving
    // 0:FFFFFFFF.
    uint32_t borrow = al < bl ? 1 : 0;
    al = al - bl;
    ah = ah - bh - borrow;
}
}  // namespace

uint8_t cm_get1(const uint8_t* p) {
    if (!p) { illegal("1010", "(cm_get1)"); return 0; }
    return p[0];
}
int cm_set1(uint8_t* p, uint8_t v) {
    if (!p) { illegal("1011", "(cm_set1)"); return 0; }
    p[0] = v;
    return 1;
}
uint16_t cm_get2(const uint8_t* p, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1012", "(cm_get2)"); return 0; }
    return Bytes_Get16(p, cm_byteOrder(o));
}
int cm_set2(uint8_t* p, uint16_t v, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1013", "(cm_set2)"); return 0; }
    Bytes_Put16(p, v, cm_byteOrder(o));
    return 1;
}
uint32_t cm_get3(const uint8_t* p, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1014", "(cm_get3)"); return 0; }
    return Bytes_Get24(p, cm_byteOrder(o));
}
int cm_set3(uint8_t* p, uint32_t v, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1015", "(cm_set3)"); return 0; }
    Bytes_Put24(p, v, cm_byteOrder(o));
    return 1;
}
uint32_t cm_get4(const uint8_t* p, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1016", "(cm_get4)"); return 0; }
    return Bytes_Get32(p, cm_byteOrder(o));
}
int cm_set4(uint8_t* p, uint32_t v, uint8_t o) {
    if (!p || !orderOk(o)) { illegal("1017", "(cm_set4)"); return 0; }
    Bytes_Put32(p, v, cm_byteOrder(o));
    return 1;
}

uint8_t cm_getDefaultEndian() { return g_defaultEndian; }
void cm_setDefaultEndian(uint8_t order) { g_defaultEndian = order; }
uint16_t cm_get2WithDefaultEndian(const uint8_t* p) { return cm_get2(p, g_defaultEndian); }
int cm_set2WithDefaultEndian(uint8_t* p, uint16_t v) { return cm_set2(p, v, g_defaultEndian); }
uint32_t cm_get3WithDefaultEndian(const uint8_t* p) { return cm_get3(p, g_defaultEndian); }
int cm_set3WithDefaultEndian(uint8_t* p, uint32_t v) { return cm_set3(p, v, g_defaultEndian); }
uint32_t cm_get4WithDefaultEndian(const uint8_t* p) { return cm_get4(p, g_defaultEndian); }
int cm_set4WithDefaultEndian(uint8_t* p, uint32_t v) { return cm_set4(p, v, g_defaultEndian); }

CMValue64::CMValue64(int32_t v) { *this = v; }
// Any nonzero sign is stored as 1, because the comparisons test the sign for equality and for 1.
CMValue64::CMValue64(uint8_t sign, uint32_t high, uint32_t low) : m_sign(sign ? 1 : 0), m_high(high), m_low(low) {
    normalise();
}
CMValue64& CMValue64::operator=(int32_t v) {
    m_sign = v < 0 ? 1 : 0;
    m_high = 0;
    // Negating in 64 bits keeps the lowest value defined: -2147483648 becomes sign 1 with
    // magnitude 0x80000000, which int32_t cannot hold.
    m_low = v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
    normalise();
    return *this;
}
// Takes values from 0x80000000 up as positive, where the int32_t assignment would see a negative
// number: 0xFFFFFFFF stays 4294967295 instead of becoming -1.
CMValue64& CMValue64::assignUnsigned(uint32_t v) {
    m_sign = 0; m_high = 0; m_low = v;
    return *this;
}

CMValue64& CMValue64::operator+=(const CMValue64& r) {
    if (m_sign == r.m_sign) {
        magAdd(m_high, m_low, r.m_high, r.m_low);
        normalise();
        return *this;
    }
    // Differing signs turn into a subtraction of like signs: 5 + (-3) is done as 5 - 3. The
    // subtraction never calls back here, so -5 + 0, where negating zero leaves its sign 0, still
    // ends there with -5.
    return *this -= -r;
}

// With differing signs the magnitudes add and the left sign stays: -5 - 3 gives -8. With equal
// signs the smaller magnitude is taken from the larger, and the sign flips when the right one was
// larger: 3 - 5 gives magnitude 2 with sign 1.
CMValue64& CMValue64::operator-=(const CMValue64& r) {
    if (m_sign != r.m_sign) {
        CMValue64 neg = -r;
        magAdd(m_high, m_low, neg.m_high, neg.m_low);
        normalise();
        return *this;
    }
    if (magLess(m_high, m_low, r.m_high, r.m_low)) {
        uint32_t h = r.m_high, l = r.m_low;
        magSub(h, l, m_high, m_low);
        m_high = h; m_low = l;
        m_sign = m_sign ? 0 : 1;
    } else {
        magSub(m_high, m_low, r.m_high, r.m_low);
    }
    normalise();
    return *this;
}

CMValue64 CMValue64::operator-(const CMValue64& r) const { CMValue64 v(*this); v -= r; return v; }

// The cases keep each word shift below 32, since a shift by the full width is undefined; a count
// of 0 must skip the last case, where 32 - n would be 32. The magnitude is shifted, so -5 >> 1 is
// -2, not the -3 of an arithmetic shift.
CMValue64& CMValue64::operator>>=(uint32_t n) {
    if (n >= 64) { m_high = m_low = 0; }
    else if (n >= 32) { m_low = m_high >> (n - 32); m_high = 0; }
    else if (n > 0) { m_low = (m_low >> n) | (m_high << (32 - n)); m_high >>= n; }
    normalise();
    return *this;
}
CMValue64 CMValue64::operator>>(uint32_t n) const { CMValue64 v(*this); v >>= n; return v; }

// Bits pushed beyond bit 63 are lost, and a value that becomes zero this way also loses its sign.
CMValue64& CMValue64::operator<<=(uint32_t n) {
    if (n >= 64) { m_high = m_low = 0; }
    else if (n >= 32) { m_high = m_low << (n - 32); m_low = 0; }
    else if (n > 0) { m_high = (m_high << n) | (m_low >> (32 - n)); m_low <<= n; }
    normalise();
    return *this;
}

CMValue64 CMValue64::operator-() const {
    CMValue64 v(*this);
    v.m_sign = v.m_sign ? 0 : 1;
    v.normalise();
    return v;
}

bool CMValue64::operator<(const CMValue64& r) const {
    if (m_sign != r.m_sign) return m_sign == 1;
    if (m_sign == 0) return magLess(m_high, m_low, r.m_high, r.m_low);
    // Among negatives the larger magnitude is the smaller value, so the operands swap: -5 < -3
    // because 3 < 5.
    return magLess(r.m_high, r.m_low, m_high, m_low);
}

// Gives the low 32 bits in two's complement and ignores m_high: sign 1 with low 5 becomes
// 0xFFFFFFFB, that is -5.
int32_t CMValue64::toLong() const {
    int32_t v = static_cast<int32_t>(m_low);
    return m_sign ? static_cast<int32_t>(0u - m_low) : v;
}
int8_t CMValue64::toByte() const {
    uint8_t b = static_cast<uint8_t>(m_low);
    return static_cast<int8_t>(m_sign ? static_cast<uint8_t>(0u - b) : b);
}

// Returns 0, or -1 with the value cleared at a character that is no hex digit, or -2 when more
// than 16 characters count. Leading blanks and zeros are skipped and not counted only when no sign
// leads; a sign itself counts. An empty text gives zero and 0.
int CMValue64::fromHexString(const CMString& textIn) {
    clear();
    const char* s = textIn.c_str();
    bool hasSign = false;
    bool negative = false;
    if (*s == '+' || *s == '-') { hasSign = true; negative = *s == '-'; }
    const char* digits = s;
    if (hasSign) {
        ++digits;
    } else {
        while (*digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '0') ++digits;
    }
    for (const char* p = digits; *p; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else { clear(); return -1; }
        *this <<= 4;
        m_low |= static_cast<uint32_t>(d);
    }
    // Set only after the digits: each shift normalises, which would clear the sign while the value
    // is still zero.
    m_sign = negative ? 1 : 0;
    normalise();
    size_t remaining = strlen(digits) + (hasSign ? 1 : 0);
    return remaining > 16 ? -2 : 0;
}

// Leading zeros are left out, so 0x1F gives 1f and zero gives an empty string.
CMString CMValue64::toHexString() const {
    CMString out;
    if (m_sign) out += '-';
    static const char hex[] = "0123456789abcdef";
    bool started = false;
    for (int i = 15; i >= 0; --i) {
        uint32_t word = i >= 8 ? m_high : m_low;
        int d = (word >> (4 * (i % 8))) & 0xF;
        if (!started && d == 0) continue;
        started = true;
        out += hex[d];
    }
    return out;
}

int cm_parseHexValue(CMString text, uint32_t& out) {
    out = 0;
    // Tested here because fromHexString accepts an empty text as zero.
    if (text.isEmpty()) return 1;
    char first = text.charAt(0);
    if (first == '+' || first == '-') return 4;
    CMValue64 v;
    int r = v.fromHexString(text);
    if (r == -1) return 3;
    // Leading zeros do no harm: 0000FFFFFFFF passes, while 100000000 sets the high word and gives
    // 2.
    if (r == -2 || v.isAbove32Bits()) return 2;
    // From 0x80000000 up toLong is negative; the cast brings back the same 32 bits.
    out = static_cast<uint32_t>(v.toLong());
    return 0;
}

CMUValue64& CMUValue64::operator+=(const CMUValue64& r) { magAdd(m_high, m_low, r.m_high, r.m_low); return *this; }
// A larger right side wraps: 0 - 1 gives FFFFFFFF:FFFFFFFF.
CMUValue64& CMUValue64::operator-=(const CMUValue64& r) { magSub(m_high, m_low, r.m_high, r.m_low); return *this; }
