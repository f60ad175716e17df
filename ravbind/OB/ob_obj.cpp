// OBObject implementation: one contiguous array per piece.
#include "OB/ob_obj.h"

#include <cstring>

#include "CM/cm_endian.h"

OBObject::OBObject(const uint8_t* bytes, uint32_t size, uint8_t mode) : m_bytes(bytes, bytes + size), m_mode(mode) {}

uint8_t OBObject::order() const {
    if (m_mode == ORDER_LITTLE) return CM_LITTLE_ENDIAN;
    if (m_mode == ORDER_BIG) return CM_BIG_ENDIAN;
    return cm_getDefaultEndian();
}

bool OBObject::getAt(uint32_t offset, uint8_t* out, uint32_t count) const {
    load();
    if (offset > getSize() || count > getSize() - offset) return false;
    if (count) memcpy(out, m_bytes.data() + offset, count);
    return true;
}

bool OBObject::setAt(uint32_t offset, const uint8_t* in, uint32_t count) {
    load();
    m_changed = 1;
    if (offset > getSize() || count > getSize() - offset) return false;
    if (count) memcpy(m_bytes.data() + offset, in, count);
    extendEndianList();
    return true;
}

bool OBObject::get(uint32_t offset, uint32_t width, uint32_t& value) const {
    value = 0;
    load();
    if (width < 1 || width > 4 || offset > getSize() || width > getSize() - offset) return false;
    const uint8_t* p = m_bytes.data() + offset;
    uint8_t o = m_mode == ORDER_MIX ? getEndian(offset) : order();
    switch (width) {
    case 1: value = p[0]; break;
    case 2: value = cm_get2(p, o); break;
    case 3: value = cm_get3(p, o); break;
    default: value = cm_get4(p, o); break;
    }
    return true;
}

bool OBObject::set(uint32_t offset, uint32_t width, uint32_t value) {
    load();
    m_changed = 1;
    if (width < 1 || width > 4 || offset > getSize() || width > getSize() - offset) return false;
    uint8_t* p = m_bytes.data() + offset;
    uint8_t o = m_mode == ORDER_MIX ? getEndian(offset) : order();
    switch (width) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2: cm_set2(p, static_cast<uint16_t>(value), o); break;
    case 3: cm_set3(p, value, o); break;
    default: cm_set4(p, value, o); break;
    }
    return true;
}

bool OBObject::insert(uint32_t offset, const uint8_t* in, uint32_t count, uint8_t order) {
    load();
    m_changed = 1;
    if (offset > getSize()) return false;
    m_bytes.insert(m_bytes.begin() + offset, in, in + count);
    if (count) updateEndianList(offset, count, order, 1);
    return true;
}

bool OBObject::remove(uint32_t offset, uint32_t count) {
    load();
    m_changed = 1;
    if (offset > getSize() || count > getSize() - offset) return false;
    m_bytes.erase(m_bytes.begin() + offset, m_bytes.begin() + offset + count);
    if (count) updateEndianList(offset, count, 0, 2);
    return true;
}
