// The CRC of the crc option.  The ranges are walked over the sections in address
// order; each byte of a range is fed exactly once, from the piece that holds it or
// as the filler of the gap it lies in, so that the CRC is that of the memory image
// the target will hold.
#include "OB/ob_idprotect.h"
#include "CD/cd_access.h"
#include "OB/ob_crc.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_start.h"

namespace {
// Only reports: each caller goes on after it and picks its own result, such as -1 in outControl,
// or the next entry in checkOutputCmd.
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_crc", line, reason, function);
}

// May give null when there is no crc option. start() tests for that once, and the private methods
// it calls rely on that test.
CDCrcCommand* crcCommand() { return cd_crcCommand(); }

// The sum is made in 64 bits so that an end past 0xFFFFFFFF does not wrap to a low address. An
// empty item yields its own address, the same as an item of one byte, so callers have to test for
// size 0 themselves where it matters.
uint64_t lastAddress(uint32_t address, uint32_t size) {
    return size ? static_cast<uint64_t>(address) + size - 1 : address;
}

// The program sections in address order; sections of one address keep their order.
std::vector<OBSection*> sortedSections(OBLinkModel& model) {
    // Only the pointers are copied; sorting them leaves the order of the model's own list as it
    // was, and the model keeps the sections.
    std::vector<OBSection*> list;
    for (CMPosition p = model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next)
        list.push_back(OBSectionList::at(p));
    std::stable_sort(list.begin(), list.end(),
                     [](const OBSection* a, const OBSection* b) { return a->m_address < b->m_address; });
    return list;
}

const char* kCrcCode = "CRC Code";
}  // namespace

// Works a whole byte at a time, high bit first, for the polynomial 0x1021 without a table. With
// crc 0 and byte 1, the shift by 12 gives 0x1001 and the shift by 5 then gives 0x1021.
uint16_t OBCrc::stepCCITT(uint16_t crc, uint8_t byte) {
    uint32_t c = crc;
    c = ((c >> 8) | (c << 8)) & 0xFFFF;
    c ^= byte;
    // Each of these three folds reads the c that the one before it left, so their order is part of
    // the algorithm.
    c ^= (c & 0xFF) >> 4;
    c ^= (c << 12) & 0xFFFF;
    c ^= ((c & 0xFF) << 5) & 0xFFFF;
    return static_cast<uint16_t>(c);
}

// The bit-reversed form, low bit first: 0xA001 is 0x8005 mirrored. With crc 0 and byte 1, the
// eight rounds end at 0xC0C1.
uint16_t OBCrc::step16(uint16_t crc, uint8_t byte) {
    uint32_t c = crc ^ byte;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    return static_cast<uint16_t>(c);
}

// Continues from the m_crc left by the previous call, so the calls have to come in address order.
void OBCrc::clacCRC(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // True at byte 0 and then at every 4096th, which keeps a long run interruptible without a
        // poll per byte.
        if ((i & 0xFFF) == 0) cm_pollInterrupt();
        m_crc = m_polynomial == 1 ? step16(static_cast<uint16_t>(m_crc), bytes[i])
                                  : stepCCITT(static_cast<uint16_t>(m_crc), bytes[i]);
    }
}

// Gives the same result as clacCRC on a buffer filled with this byte, but needs no memory for a
// gap that may be very large. A count of 0 leaves the CRC alone.
void OBCrc::clacCRC_const(uint8_t byte, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if ((i & 0xFFF) == 0) cm_pollInterrupt();
        m_crc = m_polynomial == 1 ? step16(static_cast<uint16_t>(m_crc), byte)
                                  : stepCCITT(static_cast<uint16_t>(m_crc), byte);
    }
}

// Leaves m_crc untouched and can be called repeatedly. A CCITT value of 0xE1F0 reads as 0x1E0F.
uint32_t OBCrc::getCRC() const { return m_polynomial == 1 ? m_crc & 0xFFFF : (m_crc ^ 0xFFFF) & 0xFFFF; }

bool OBCrc::start() {
    CDCrcCommand* crc = crcCommand();
    // No option, or one that asks for no stored CRC, is a success with nothing done.
    if (!crc || crc->m_stored != 1) return true;
    // The field may not overwrite the ID or protect code.
    uint8_t fieldSize = crc->getCrcSize();
    // A size of 0 would put the field's end before its start in the next line.
    if (fieldSize == 0) return false;
    uint32_t fieldEnd = crc->m_address + fieldSize - 1;
    if (ob_idProtect().isDuplicateIdProtectCodeAddress(m_model, crc->m_address, fieldEnd)) {
        CMString address = CMString::format("%x", crc->m_address);
        CMMessage::instance().putMessage(1103, crc->getName(), address.c_str());
        return true;
    }
    // Anything other than 1 is reduced to 0, the CCITT case, so later code only has to compare
    // with 1.
    m_polynomial = crc->m_polynomial == 1 ? 1 : 0;
    m_crc = m_polynomial == 1 ? 0 : 0xFFFF;
    // The CRC has to be complete before outControl runs, since that may add a section, grow a
    // piece or overwrite bytes that the ranges cover.
    if (!calcControl()) return false;
    int stored = outControl();
    // 0 means that a warning was given and the link goes on without a CRC; -1 is an error and
    // makes start() fail.
    if (stored <= 0) return stored == 0;
    m_generated = 1;
    CMString address = CMString::format("0x%x", crc->m_address);
    CMMessage::instance().putMessage(500, address.c_str());
    return true;
}

// Keeps in last the highest address fed so far in the current range. Any distance between it and
// the next piece is filled first, then the piece is fed, and what remains up to the end of the
// range is filled after the sections are done.
bool OBCrc::calcControl() {
    CDCrcCommand* crc = crcCommand();
    const uint8_t inSection = m_model.m_elfHeader.m_machine == EM_PQ ? 0x04 : 0x00;
    std::vector<OBSection*> sections = sortedSections(m_model);
    std::vector<uint8_t> bytes;
    // Index of the last section that a range reached, not the one after it, because the next range
    // may start in the same section. This depends on the ranges coming in ascending order.
    size_t resume = 0;
    for (const CDCrcRange* range = crc->m_ranges; range; range = range->m_next) {
        cm_pollInterrupt();
        // Signed and 64 bits wide, since a range that starts at 0 makes this -1.
        int64_t last = static_cast<int64_t>(range->m_start) - 1;
        bool inside = false;
        for (size_t i = resume; i < sections.size(); ++i) {
            cm_pollInterrupt();
            OBSection* section = sections[i];
            // Type 8 is the ELF type for sections without file data. Such a section is passed
            // over, and its addresses are filled like a gap between sections.
            if (section->m_size == 0 || section->m_type == 8) continue;
            uint64_t sectionEnd = lastAddress(section->m_address, section->m_size);
            if (sectionEnd < range->m_start) continue;
            if (section->m_address > range->m_end) break;
            resume = i;
            uint32_t s = std::max(section->m_address, range->m_start);
            // The section starts on an address that has already been fed, so two sections overlap.
            // With last at 0x1FF and a section at 0x180, the message names 0x180-0x1ff.
            if (static_cast<int64_t>(s) <= last) {
                CMString text = CMString::format("0x%x-0x%x", s, static_cast<uint32_t>(last));
                CMMessage::instance().putMessage(2022, crc->getName(), text.c_str());
                return false;
            }
            bool looked = false, stopped = false;
            for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
                cm_pollInterrupt();
                OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
                uint64_t pieceEnd = lastAddress(piece->m_address, piece->m_size);
                if (pieceEnd < range->m_start) continue;
                if (piece->m_address > range->m_end) {
                    stopped = true;
                    break;
                }
                uint32_t ps = std::max(piece->m_address, range->m_start);
                uint32_t pe = static_cast<uint32_t>(std::min<uint64_t>(pieceEnd, range->m_end));
                // With last at 0x10F and a piece at 0x120, the count is 0x120 - 1 - 0x10F = 0x10,
                // the bytes 0x110 to 0x11F. Until a piece of this section has been reached in the
                // range, the gap takes the filler used between sections.
                if (static_cast<int64_t>(ps) - 1 > last) {
                    clacCRC_const(looked ? inSection : m_between, static_cast<uint32_t>(ps - 1 - last));
                    last = static_cast<int64_t>(ps) - 1;
                }
                looked = true;
                // An empty piece has had the gap before it filled but holds no byte itself; going
                // on to last = pe would mark its address as fed.
                if (piece->m_size == 0) continue;
                uint32_t count = pe - ps + 1;
                if (piece->m_type == 8 || !piece->m_object) {
                    clacCRC_const(inSection, count);
                } else {
                    // Zeroed first, so that when the object is shorter than the piece the rest is
                    // fed as 0.
                    bytes.assign(count, 0);
                    uint32_t offset = ps - piece->m_address;
                    uint32_t available = piece->m_object->getSize() > offset ? piece->m_object->getSize() - offset : 0;
                    if (available) piece->m_object->getAt(offset, bytes.data(), std::min(count, available));
                    clacCRC(bytes.data(), count);
                }
                last = pe;
            }
            // Set when a further piece of the section lies beyond the range, which means the range
            // ends in a gap within the section; this picks the filler for the tail.
            inside = stopped;
            if (stopped) break;
        }
        // A range that meets no section gets here with last still at its start - 1 and is filled
        // whole.
        if (last < static_cast<int64_t>(range->m_end))
            clacCRC_const(inside ? 0x00 : m_between, static_cast<uint32_t>(range->m_end - last));
    }
    return true;
}

// Looks for the one section that holds the whole field. A result of 1 with containing left null
// means that no section touches the field and outControl has to make one.
int OBCrc::checkCrcOut(OBSection*& containing) {
    CDCrcCommand* crc = crcCommand();
    CMMessage& msg = CMMessage::instance();
    containing = nullptr;
    uint32_t first = crc->m_address;
    uint64_t end = static_cast<uint64_t>(first) + crc->getCrcSize() - 1;
    for (OBSection* section : sortedSections(m_model)) {
        cm_pollInterrupt();
        if (section->m_size == 0) continue;
        if (section->m_address > end) break;
        uint64_t sectionEnd = lastAddress(section->m_address, section->m_size);
        if (sectionEnd < first) continue;
        // A field partly outside the section is refused: one at 0x1FE to 0x201 does not fit a
        // section that ends at 0x1FF.
        if (first < section->m_address || end > sectionEnd) {
            msg.putMessage(1181, kCrcCode);
            return 0;
        }
        if (section->m_type == 8) {
            msg.putMessage(1181, kCrcCode);
            return 0;
        }
        // A second section holding the same field means that the two overlap, which is an error
        // and not just a warning.
        if (containing) {
            CMString text = CMString::format("0x%x-0x%x", first, static_cast<uint32_t>(end));
            msg.putMessage(2022, crc->getName(), text.c_str());
            return -1;
        }
        containing = section;
    }
    return 1;
}

int OBCrc::outControl() {
    CDCrcCommand* crc = crcCommand();
    OBSection* containing = nullptr;
    int found = checkCrcOut(containing);
    if (found != 1) return found;
    uint32_t value = getCRC();
    uint32_t size = crc->getCrcSize();
    uint8_t order = crc->getCodeEndian();
    // Tested before anything is changed, so a wrong order leaves the model as it was.
    if (order != CM_LITTLE_ENDIAN && order != CM_BIG_ENDIAN) {
        internal("7101", __LINE__, "Endian is not correct", "outControl");
        return -1;
    }
    std::vector<uint8_t> field(size);
    // The high byte goes first: 0x1234 in four bytes is 00 00 12 34. The shift limits the size to
    // four bytes. For little endian the bytes are then swapped in pairs, giving 00 00 34 12, not a
    // reversal of the whole field.
    for (uint32_t i = 0; i < size; ++i) field[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    if (order == CM_LITTLE_ENDIAN)
        for (uint32_t i = 0; i + 1 < size; i += 2) std::swap(field[i], field[i + 1]);
    if (!containing) {
        CMString name;
        int number = 0;
        for (; number < 100; ++number) {
            name = CMString::format("$CRC_%02d", number);
            // Takes the first name from $CRC_00 to $CRC_99 that no section has yet; when all are
            // in use the CRC is given up with a warning.
            if (!m_model.m_sections.findListNoAster(name.c_str())) break;
        }
        if (number == 100) {
            CMMessage::instance().putMessage(1181, kCrcCode);
            return 0;
        }
        // The section has to exist before the output check, which recognises it through m_section
        // and leaves it out of its own matching. If no output entry carries it, it is removed
        // again.
        if (!createCRCSection(crc->m_address, size, field.data(), name.c_str())) return -1;
        if (!checkOutputCmd(name.c_str(), nullptr)) {
            deleteCRCSection();
            return 0;
        }
        return 1;
    }
    // Here the check comes before the write, so the section's bytes stay unchanged when no output
    // entry would carry the field.
    if (!checkOutputCmd(nullptr, containing)) return 0;
    return writeIntoSection(*containing, crc->m_address, field.data(), size) ? 1 : -1;
}

// The field goes into the pieces of the section that holds it: a piece without data
// becomes one, and a gap after a piece is closed by growing that piece.
bool OBCrc::writeIntoSection(OBSection& section, uint32_t address, const uint8_t* bytes, uint32_t size) {
    // Gives the piece an object of its full size, filled with zeros, so that setAt has bytes to
    // write to, and changes the type so that it counts as data from then on.
    auto makeData = [](OBSectionSub& piece) {
        if (piece.m_type != 8 && piece.m_object) return true;
        std::vector<uint8_t> zeros(piece.m_size, 0);
        delete piece.m_object;
        piece.m_object = new (std::nothrow) OBObject(zeros.data(), piece.m_size);
        if (!piece.m_object) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        piece.m_type = 1;
        return true;
    };
    // Number of field bytes stored so far; the field may run over several pieces and the gaps
    // between them.
    uint32_t written = 0;
    OBSectionSub* previous = nullptr;
    for (CMPosition q = section.m_pieces.getHeadPosition(); q && written < size; q = q->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
        uint32_t current = address + written;
        if (previous && current > lastAddress(previous->m_address, previous->m_size) && current < piece->m_address) {
            // The gap after the previous piece: it grows up to the field's end or
            // to this piece.
            uint64_t reach = std::min<uint64_t>(static_cast<uint64_t>(address) + size - 1, piece->m_address - 1);
            if (!makeData(*previous)) return false;
            // With the previous piece at 0x100 of size 0x10, the next at 0x120 and the field at
            // 0x114 to 0x115, reach is 0x115 and grow is 6: four zeros up to 0x113, then room for
            // the field.
            uint32_t grow = static_cast<uint32_t>(reach + 1 - previous->m_address - previous->m_size);
            std::vector<uint8_t> zeros(grow, 0);
            previous->m_object->insert(previous->m_object->getSize(), zeros.data(), grow);
            // The piece and the section both record the size, so both have to grow with the
            // object.
            previous->m_size += grow;
            section.m_objectSize += grow;
            for (; written < size && address + written <= reach; ++written)
                previous->m_object->setAt(address + written - previous->m_address, bytes + written, 1);
            // The field may go on from the filled gap into this piece, which the next test then
            // handles.
            current = address + written;
        }
        // The size test is needed because lastAddress gives an empty piece its own address, as if
        // it held one byte.
        if (written < size && piece->m_size != 0 && current >= piece->m_address &&
            current <= lastAddress(piece->m_address, piece->m_size)) {
            if (!makeData(*piece)) return false;
            for (; written < size && address + written <= lastAddress(piece->m_address, piece->m_size); ++written)
                piece->m_object->setAt(address + written - piece->m_address, bytes + written, 1);
        }
        previous = piece;
    }
    // Gaps are closed only in front of a following piece, so field bytes beyond the last piece end
    // up here.
    if (written < size) {
        internal("7105", __LINE__, "CRC code output failed", "outControl");
        return false;
    }
    return true;
}

// Tells whether some output entry will write the field. For a new section name is set and
// containing is null; for an existing one it is the reverse. Only a new section's name is added to
// the entries.
bool OBCrc::checkOutputCmd(const char* name, const OBSection* containing) {
    CDCrcCommand* crc = crcCommand();
    CDOutputCommand* output = cd_outputCommand();
    uint32_t first = crc->m_address;
    uint64_t end = static_cast<uint64_t>(first) + crc->getCrcSize() - 1;
    bool carried = false;
    for (CMPosition p = output->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        CDOutputItem* entry = static_cast<CDOutputItem*>(p->m_data);
        if (entry->m_kind == 1) {
            carried = true;
        } else if (entry->m_kind == 3) {
            if (entry->m_start <= first && end <= entry->m_end) carried = true;
        } else if (entry->m_kind == 2) {
            // The sections the entry names: it carries the field when it names the
            // containing section, or when the new section lies among its sections.
            uint32_t matches = 0, empty = 0;
            uint64_t low = UINT64_MAX, high = 0;
            bool named = false;
            for (CMPosition q = entry->m_sections.getHeadPosition(); q; q = q->m_next) {
                const CMString* pattern = static_cast<const CMString*>(q->m_data);
                for (CMPosition s = m_model.m_sections.m_sections.getHeadPosition(); s; s = s->m_next) {
                    const OBSection* section = OBSectionList::at(s);
                    // The new section must not count as a match, or a pattern that fits its name
                    // would make an entry carry it by itself.
                    if (section == m_section) continue;
                    if (!ob_matchSectionPattern(pattern->c_str(), m_model.m_sectionNames.getStringPtr(section->m_name)))
                        continue;
                    ++matches;
                    if (section->m_type == 8 || section->m_size == 0) {
                        ++empty;
                        continue;
                    }
                    if (section == containing) named = true;
                    low = std::min<uint64_t>(low, section->m_address);
                    high = std::max<uint64_t>(high, lastAddress(section->m_address, section->m_size));
                }
            }
            // Also true when nothing matched at all; such an entry counts as carrying the field
            // but does not get the name.
            bool noData = matches == empty;
            // A new section only has to lie between the lowest and highest address of the matched
            // sections: with 0x100-0x1FF and 0x400-0x4FF, a field at 0x300 counts as carried.
            bool carries = noData || (containing ? named : (first >= low && end <= high));
            if (carries) carried = true;
            if (carries && name && !noData) {
                CMString* copy = new (std::nothrow) CMString(name);
                // The copy is freed here only if the list did not take it; after that it belongs
                // to the entry.
                if (!copy || !entry->m_sections.addTail(copy)) {
                    delete copy;
                    CMMessage::instance().putMessage(3320);
                    return false;
                }
            }
        } else {
            internal("7106", __LINE__, "Illegal output kind", "checkOutputCmd");
        }
    }
    // Decided after the whole loop, since every entry that carries a new section needs its name,
    // not just the first.
    if (!carried) CMMessage::instance().putMessage(1181, kCrcCode);
    return carried;
}

// Builds the piece with its data first, because the section is created around it.
bool OBCrc::createCRCSection(uint32_t address, uint32_t size, const uint8_t* bytes, const char* name) {
    int64_t offset = m_model.m_sectionNames.addString(name);
    if (offset < 0) return false;
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(offset);
    info.m_type = 1;
    info.m_attribute = 0x80000002u;
    info.m_address = address;
    info.m_size = size;
    info.m_align = 1;
    info.m_romLink = 0xFFFFFFFFu;
    info.m_ramLink = 0xFFFFFFFFu;
    info.m_absolute = 1;
    CMPosition position = m_model.m_pieces.create(info);
    if (!position) return false;
    OBSectionSub* piece = OBSectionSubList::at(position);
    piece->m_object = new (std::nothrow) OBObject(bytes, size);
    if (!piece->m_object) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    CMPosition section = m_model.m_sections.create(info, piece);
    if (!section) return false;
    // Set only once both section and piece exist, so deleteCRCSection never sees a half-built one.
    m_section = OBSectionList::at(section);
    m_section->m_objectSize = size;
    return true;
}

// Also run by the destructor, so the object has to live until the output is written. Without a
// section, or on a second call, it does nothing and succeeds.
bool OBCrc::deleteCRCSection() {
    if (!m_section) return true;
    OBSection* section = m_section;
    m_section = nullptr;
    CMPosition at = m_model.m_sections.m_sections.find(section);
    OBSectionSub* piece = section->m_pieces.isEmpty() ? nullptr : static_cast<OBSectionSub*>(section->m_pieces.getHeadPosition()->m_data);
    CMPosition pieceAt = piece ? m_model.m_pieces.m_pieces.find(piece) : nullptr;
    // Both positions are looked up before anything is removed, so a failure leaves the two lists
    // as they were.
    if (!at || !pieceAt) {
        internal("7107", __LINE__, "CRC section not found", "deleteCRCSection");
        return false;
    }
    // Output entries that named the section keep the name; no section has it any more.
    m_model.m_sections.m_sections.removeAt(at);
    delete section;
    // The list entry goes before the piece itself, so that the list never holds a pointer to freed
    // memory.
    m_model.m_pieces.m_pieces.removeAt(pieceAt);
    delete piece;
    return true;
}
