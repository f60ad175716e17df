// Byte-order ranges of mixed-order object code.  The list covers the content with
// consecutive ranges, each starting one past the previous end, and neighbours always
// differ in order; so with two orders they alternate, and a range that comes to
// lie between two neighbours of the other order is removed by joining them.  The
// operations keep the list in step when bytes are inserted or deleted, and refuse
// (internal errors 7048 and 7049, list unchanged) a change that would cut across
// ranges they cannot split.
#include "OB/ob_obj.h"

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"

namespace {
uint16_t g_machine = 0;
uint8_t g_outputEncoding = 0;
const uint16_t kMachineWZ = 173;

void rangeError(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_obj_ul", line, text, function);
}
}  // namespace

void OBObject::setRangeRule(uint16_t machine, uint8_t outputEncoding) {
    g_machine = machine;
    g_outputEncoding = outputEncoding;
}

bool OBObject::rangeRule() const {
    return g_machine == kMachineWZ && g_outputEncoding == CM_BIG_ENDIAN && m_mode == ORDER_MIX;
}

uint8_t OBObject::getEndian(uint32_t offset) const {
    switch (m_mode) {
    case ORDER_LITTLE: return CM_LITTLE_ENDIAN;
    case ORDER_BIG: return CM_BIG_ENDIAN;
    case ORDER_MIX: break;
    default: return order();
    }
    if (m_bytes.empty() || m_ranges.empty()) return CM_LITTLE_ENDIAN;
    for (const OBEndianRange& r : m_ranges) {
        cm_pollInterrupt();
        if (r.m_start <= offset && offset <= r.m_end) return r.m_order;
    }
    return m_ranges.back().m_order;
}

void OBObject::setEndianList(uint32_t start, uint32_t count, uint8_t order) {
    if (count == 0 || !rangeRule()) return;
    uint32_t end = start + count - 1;
    std::vector<OBEndianRange>& list = m_ranges;
    OBEndianRange added{start, end, order};
    for (size_t i = 0; i < list.size(); ++i) {
        cm_pollInterrupt();
        OBEndianRange r = list[i];
        if (r.m_start == start && r.m_end >= end) {
            if (r.m_order == order) return;
            if (r.m_end == end) {
                if (i + 1 < list.size()) {
                    added.m_end = list[i + 1].m_end;
                    list.erase(list.begin() + static_cast<long>(i) + 1);
                }
                list[i] = added;
            } else {
                list[i].m_start = end + 1;
                list.insert(list.begin() + static_cast<long>(i), added);
            }
            if (i > 0) {
                list[i].m_start = list[i - 1].m_start;
                list.erase(list.begin() + static_cast<long>(i) - 1);
            }
            return;
        }
        if (r.m_start <= start && r.m_end == end) {
            if (r.m_order == order) return;
            list[i].m_end = start - 1;
            // The follower has the new order: the two become one.
            if (i + 1 < list.size()) {
                added.m_end = list[i + 1].m_end;
                list[i + 1] = added;
            } else {
                list.push_back(added);
            }
            return;
        }
        if (r.m_start < start && r.m_end > end) {
            if (r.m_order == order) return;
            list[i].m_end = start - 1;
            OBEndianRange rest{end + 1, r.m_end, r.m_order};
            list.insert(list.begin() + static_cast<long>(i) + 1, rest);
            list.insert(list.begin() + static_cast<long>(i) + 1, added);
            return;
        }
    }
    if (list.empty() || start > list.back().m_end) {
        list.push_back(added);
        return;
    }
    rangeError("7049", "Cannot Found appointed range in inner list range", __LINE__, "OBObject::setEndianList()");
}

void OBObject::updateEndianList(uint32_t offset, uint32_t count, uint8_t order, int kind) {
    if (count == 0 || !rangeRule()) return;
    std::vector<OBEndianRange>& list = m_ranges;
    if (list.empty()) {
        if (kind == 1) setEndianList(offset, count, order);
        else rangeError("7049", "Cannot Found appointed range in inner list range", __LINE__, "OBObject::updateEndianList()");
        return;
    }
    uint32_t last = offset + count - 1;
    bool startFound = false, endFound = false;
    for (size_t i = 0; i < list.size(); ++i) {
        cm_pollInterrupt();
        OBEndianRange r = list[i];
        if (!startFound && r.m_start <= offset && offset <= r.m_end) {
            startFound = true;
            if (kind == 1) endFound = true;
        }
        if (kind == 2 && !endFound && r.m_start <= last && last <= r.m_end) endFound = true;
        if (startFound != endFound) {
            rangeError("7048", "The appointed range across inner list range", __LINE__, "OBObject::updateEndianList()");
            return;
        }
        if (!startFound) continue;
        // The ranges from `next` on move by count.
        size_t next;
        if (kind == 1) {
            if (r.m_order == order) {
                list[i].m_end += count;
                next = i + 1;
            } else if (r.m_start == offset) {
                if (i > 0) {
                    list[i - 1].m_end += count;
                    list[i].m_start += count;
                    list[i].m_end += count;
                    next = i + 1;
                } else {
                    OBEndianRange added{offset, last, order};
                    list[i].m_start += count;
                    list[i].m_end += count;
                    list.insert(list.begin(), added);
                    next = 2;
                }
            } else {
                list[i].m_end = offset - 1;
                OBEndianRange added{offset, last, order};
                OBEndianRange rest{offset + count, r.m_end + count, r.m_order};
                list.insert(list.begin() + static_cast<long>(i) + 1, rest);
                list.insert(list.begin() + static_cast<long>(i) + 1, added);
                next = i + 3;
            }
            for (size_t k = next; k < list.size(); ++k) {
                list[k].m_start += count;
                list[k].m_end += count;
            }
        } else {
            if (r.m_end - r.m_start + 1 == count) {
                list.erase(list.begin() + static_cast<long>(i));
                next = i;
                if (i > 0 && i < list.size()) {
                    list[i].m_start = list[i - 1].m_start;
                    list[i].m_end -= count;
                    list.erase(list.begin() + static_cast<long>(i) - 1);
                    next = i;
                }
            } else {
                list[i].m_end -= count;
                next = i + 1;
            }
            for (size_t k = next; k < list.size(); ++k) {
                list[k].m_start -= count;
                list[k].m_end -= count;
            }
        }
        return;
    }
    if (kind == 1) {
        if (list.back().m_order == order) list.back().m_end += count;
        else list.push_back(OBEndianRange{offset, last, order});
        return;
    }
    rangeError("7049", "Cannot Found appointed range in inner list range", __LINE__, "OBObject::updateEndianList()");
}

void OBObject::extendEndianList() {
    if (!rangeRule() || m_bytes.empty()) return;
    uint32_t end = getSize() - 1;
    if (m_ranges.empty()) m_ranges.push_back(OBEndianRange{0, end, CM_LITTLE_ENDIAN});
    else if (m_ranges.back().m_end < end) m_ranges.back().m_end = end;
}

void OBObject::copyEndianList(OBObject& destination, uint32_t destinationOffset, uint32_t sourceOffset,
                              uint32_t count) const {
    if (count == 0 || !rangeRule() || !destination.rangeRule() || m_bytes.empty() || m_ranges.empty()) return;
    uint32_t sourceEnd = sourceOffset + count - 1;
    for (const OBEndianRange& r : m_ranges) {
        cm_pollInterrupt();
        if (r.m_start > sourceEnd) break;
        uint32_t from = r.m_start > sourceOffset ? r.m_start : sourceOffset;
        uint32_t to = r.m_end < sourceEnd ? r.m_end : sourceEnd;
        if (from > to) continue;
        destination.setEndianList(from - sourceOffset + destinationOffset, to - from + 1, r.m_order);
    }
}
