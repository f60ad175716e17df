// WZ word mode.  The instructions of a relocatable WZ module are little-endian
// among big-endian data; a big-endian WZ output stores every 32-bit word of code in
// its own order, so code and data never share a word.  Placement starts a piece on
// a word where code changes to data or back; after placement the padding step fills
// every code piece up to its next word (as far as the next piece or section
// leaves room); after relocation the byte-order change gathers the little-endian
// code bytes in address order, four at a time, and reverses each group.  A group
// may run on into the next piece or section when its addresses continue; a group
// cut short means code that is not made of whole words.
#include <new>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_padding.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"

namespace {
bool wzBigEndian(const OBElfHeader& header) {
    return header.m_machine == EM_WZ && header.m_dataEncoding == CM_BIG_ENDIAN;
}

int formOf() { return cd_formCommand()->m_form; }

int wordError() {
    CMMessage::instance().internalError("7577", "OB/ob_start_ul", __LINE__, "Illegal object code (code size is not 4n)",
                                        "execChangeEndian()");
    return -1;
}

bool isRamSide(const OBSectionBase& s) { return s.m_romLink < 0xFFFFFFFEu; }

// n zero bytes at the end of a piece, recorded as little-endian code.
int paddingSectionSub(OBSectionSub& piece, uint32_t n) {
    if (n == 0) return 0;
    if (static_cast<uint64_t>(piece.m_address) + piece.m_size + n > 0x100000000ull) {
        CMMessage::instance().internalError("7540", "OB/ob_sect_ul", __LINE__, "Section size overflow",
                                            "paddingSectionSub()");
        return -1;
    }
    std::vector<uint8_t> zeros(n, 0);
    if (!piece.m_object) {
        piece.m_object = new (std::nothrow) OBObject(zeros.data(), n, OBObject::ORDER_MIX);
        if (!piece.m_object) {
            CMMessage::instance().putMessage(3320);
            return -1;
        }
        piece.m_type = 1;
        piece.m_object->setEndianList(0, n, CM_LITTLE_ENDIAN);
    } else if (!piece.m_object->insert(piece.m_object->getSize(), zeros.data(), n, CM_LITTLE_ENDIAN)) {
        CMMessage::instance().internalError("7541", "OB/ob_sect_ul", __LINE__, "Illegal offset", "paddingSectionSub()");
        return -1;
    }
    piece.m_size += n;
    return 0;
}

// A ROM side that grew gives its RAM side the new sizes; the RAM side's start
// entry (and its group, when it ends it) grows by as much.
void copyPaddingToRam(OBSection& rom) {
    if (rom.m_romLink != 0xFFFFFFFEu || rom.m_ramLink == 0) return;
    CMMainFrame* frame = CMMainFrame::instance();
    if (!frame || !frame->m_model) return;
    OBSection* ram = static_cast<OBSection*>(frame->m_model->m_sections.m_sections.getAtIndex(rom.m_ramLink - 1));
    if (!ram) return;
    uint32_t grown = rom.m_size - ram->m_size;
    CMPosition r = ram->m_pieces.getHeadPosition();
    for (CMPosition q = rom.m_pieces.getHeadPosition(); q && r; q = q->m_next, r = r->m_next)
        static_cast<OBSectionSub*>(r->m_data)->m_size = static_cast<OBSectionSub*>(q->m_data)->m_size;
    ram->m_size = rom.m_size;
    OBStartList& list = ob_startList();
    for (CMPosition gp = list.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        OBStartManage& group = *OBStartList::groupAt(gp);
        for (CMPosition rp = group.m_records.getHeadPosition(); rp; rp = rp->m_next) {
            OBStartSection& record = *OBStartManage::at(rp);
            if (record.m_section != ram) continue;
            record.m_size += grown;
            if (!rp->m_next) group.m_size += grown;
            return;
        }
    }
}

// Pads the code pieces of a section to whole words (big-endian WZ), last piece
// first, each within the room before what follows it, and under the padding
// option the end of an initialized section to a multiple of its padding unit; the
// section grows by what its last piece got.
int paddingSection(OBSection& section, const OBSection* next, bool words, bool padding) {
    if (isRamSide(section)) return 0;
    uint32_t limit = next ? next->m_address - 1 : 0xFFFFFFFFu;
    bool last = true;
    uint32_t lastPadding = 0;
    for (CMPosition q = section.m_pieces.getTailPosition(); q; q = q->m_prev) {
        cm_pollInterrupt();
        // Without word mode only the last piece is padded.
        if (!words && !last) break;
        OBSectionSub& piece = *static_cast<OBSectionSub*>(q->m_data);
        uint32_t p = piece.m_address;
        uint32_t n = 0;
        if (words && ob_isCodePiece(piece) && !(piece.m_attribute & 0x80000000u)) {
            uint64_t end = static_cast<uint64_t>(p) + piece.m_size;
            n = static_cast<uint32_t>((4 - end % 4) % 4);
            int64_t room = static_cast<int64_t>(limit) - piece.m_size - p + 1;
            if (room < 0) room = 0;
            if (n > room) n = static_cast<uint32_t>(room);
        }
        if (last && padding && OBSectionLayout::isInitialized(section))
            n += ob_paddingTo(static_cast<uint64_t>(section.m_size) + n, section.m_paddingUnit);
        if (paddingSectionSub(piece, n) != 0) return -1;
        if (section.m_type == 8 && n > 0) section.m_type = 1;
        if (last) lastPadding = n;
        last = false;
        limit = p - 1;
    }
    if (lastPadding) {
        section.m_objectSize += lastPadding;
        section.m_size += lastPadding;
        copyPaddingToRam(section);
    }
    return 0;
}
}  // namespace

bool ob_isCodePiece(const OBSectionSub& p) { return p.m_notCode == 0 && p.m_type == 1 && (p.m_attribute & 0xFF) == 6; }

bool ob_isWzWordMode() {
    CMMainFrame* frame = CMMainFrame::instance();
    if (!frame || !frame->m_model || !wzBigEndian(frame->m_model->m_elfHeader)) return false;
    int form = formOf();
    return form != CD_FORM_RELOCATE && form != CD_FORM_LIBRARY;
}

int OBStartList::padStartGroups(const OBElfHeader& header, int form) {
    bool words = wzBigEndian(header), padding = ob_paddingGiven();
    if ((!words && !padding) || !ob_isLoadableForm(form)) return 0;
    for (CMPosition gp = m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        OBStartManage& group = *groupAt(gp);
        const OBSection* next = nullptr;
        for (CMPosition rp = group.m_records.getTailPosition(); rp; rp = rp->m_prev) {
            cm_pollInterrupt();
            OBStartSection& record = *OBStartManage::at(rp);
            if (!record.m_section) continue;
            if (paddingSection(*record.m_section, next, words, padding) != 0) return -1;
            record.m_size = record.m_section->m_size;
            next = record.m_section;
        }
        if (const OBSection* lastSection = group.getLastSection())
            group.m_size = lastSection->m_address + lastSection->m_size - group.m_address;
    }
    return 0;
}

int OBStartList::execChangeEndian(OBStartManage& group) {
    struct Byte {
        OBObject* m_code;
        uint32_t m_offset;
    } word[4];
    int count = 0;
    uint32_t next = 0;  // the address the next collected byte must have
    for (CMPosition rp = group.m_records.getHeadPosition(); rp; rp = rp->m_next) {
        const OBSection* section = OBStartManage::at(rp)->m_section;
        if (!section) continue;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            cm_pollInterrupt();
            OBSectionSub& piece = *static_cast<OBSectionSub*>(q->m_data);
            if (!ob_isCodePiece(piece) || piece.m_size == 0 || !piece.m_object) continue;
            OBObject& code = *piece.m_object;
            uint32_t size = code.getSize();
            for (uint32_t offset = 0; offset < size; ++offset) {
                if (code.getEndian(offset) != CM_LITTLE_ENDIAN) continue;
                uint32_t address = piece.m_address + offset;
                if (count > 0 && address != next) return wordError();
                word[count++] = {&code, offset};
                next = address + 1;
                if (count < 4) continue;
                uint8_t b[4];
                for (int i = 0; i < 4; ++i) word[i].m_code->getAt(word[i].m_offset, &b[i], 1);
                for (int i = 0; i < 4; ++i) word[i].m_code->setAt(word[i].m_offset, &b[3 - i], 1);
                count = 0;
            }
        }
    }
    return count == 0 ? 0 : wordError();
}

int OBStartList::changeCodeEndian(const OBElfHeader& header, int form) {
    if (!wzBigEndian(header) || !ob_isLoadableForm(form)) return 0;
    for (CMPosition gp = m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        cm_pollInterrupt();
        if (execChangeEndian(*groupAt(gp)) != 0) return -1;
    }
    return 0;
}
