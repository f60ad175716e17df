// Piece layout and the section passes of address solving.  A section's pieces are
// laid out from a running address that is first rounded to the section's
// alignment and then to each piece's; absolute pieces keep their own addresses.
// When a piece ends exactly at the top of the 32-bit space the running address
// wraps to 0 and the wrap flag is set, so that the next non-empty relocatable
// piece fails with 3100 instead of silently landing at 0.
#include "OB/ob_padding.h"
#include "OB/ob_sect_ul.h"

#include <new>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
OBSectionSub* pieceOf(CMPosition q) { return static_cast<OBSectionSub*>(q->m_data); }

void overflow(const OBSection& section) {
    CMMessage::instance().putMessage(3100, OBSectionLayout::nameOf(section));
}

// Raises a to a multiple of align in single steps, as the address space allows;
// false when a wraps to 0 on the way.
bool alignUp(uint32_t& a, uint32_t align) {
    if (align == 0 || a % align == 0) return true;
    uint64_t next = (static_cast<uint64_t>(a) / align + 1) * align;
    if (next > 0xFFFFFFFFull) {
        a = 0;
        return false;
    }
    a = static_cast<uint32_t>(next);
    return true;
}
}  // namespace

bool ob_getFieldSize(const OBElfHeader& header, uint32_t& highest) {
    uint32_t flags = header.m_flags;
    switch (header.m_machine) {
    case EM_KX:
    case EM_PT: highest = 0xFFFFFFFFu; return true;
    case EM_VN3: highest = 0xFFFF; return true;
    case EM_VN3H:
        if (flags == 0) highest = 0xFFFF;
        else if (flags == 1 || flags == 2) highest = 0xFFFFFF;
        else break;
        return true;
    case EM_VNS: {
        uint32_t m = (flags >> 4) & 0xF, s = flags & 0xF;
        if (m == 0) {
            if (flags == 0) highest = 0xFFFF;
            else if (flags >= 1 && flags <= 4) highest = 0xFFFFFFFFu;
            else break;
            return true;
        }
        if (m == 1 && s == 0) highest = 0xFFFF;
        else if (m == 2 && (s == 1 || s == 2)) highest = 0xFFFFFF;
        else if (m == 4 && (s == 1 || s == 2 || s == 4 || s == 8)) highest = 0xFFFFFFFFu;
        else if (m == 8 && (s == 4 || s == 8)) highest = 0xFFFFFFFFu;
        else break;
        return true;
    }
    case EM_PQ: highest = flags == 1 ? 0xFFFF : 0xFFFFF; return true;
    case EM_PY: highest = 0xFFFFFF; return true;
    case EM_WZ:
        if (flags <= 3 || (flags >= 16 && flags <= 19)) {
            highest = 0xFFFFFFFFu;
            return true;
        }
        CMMessage::instance().internalError("7015", "OB/ob_head", __LINE__, "Illegal e_flags", "getFieldSize()");
        return false;
    default: break;
    }
    CMMessage::instance().internalError("7015", "OB/ob_head", __LINE__, "Illegal class", "getFieldSize()");
    return false;
}

bool ob_fillOutOfProportion(uint64_t fill, uint64_t contents) {
    const uint64_t kFreeFill = 16ull << 20;
    return fill > kFreeFill && fill > 64 * contents;
}

bool ob_checkSectionHoles(const OBSectionList& sections) {
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSection* s = OBSectionList::at(p);
        if (s->m_type != 1 || s->m_size == 0) continue;
        uint64_t pieces = 0;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) pieces += pieceOf(q)->m_size;
        if (pieces < s->m_size && ob_fillOutOfProportion(s->m_size - pieces, pieces)) {
            CMMessage::instance().putMessage(2322, OBSectionLayout::nameOf(*s));
            return false;
        }
    }
    return true;
}

const char* OBSectionLayout::nameOf(const OBSection& section) {
    CMMainFrame* frame = CMMainFrame::instance();
    const char* name = frame && frame->m_model ? frame->m_model->m_sectionNames.getStringPtr(section.m_name) : nullptr;
    return name ? name : "";
}

bool OBSectionLayout::addrSort(OBSection& section, uint16_t all) {
    CMList taken;
    for (;;) {
        cm_pollInterrupt();
        CMPosition best = nullptr;
        for (CMPosition q = section.m_pieces.getHeadPosition(); q; q = q->m_next) {
            OBSectionSub* p = pieceOf(q);
            if (!all && p->m_absolute != 1) continue;
            if (!best) {
                best = q;
                continue;
            }
            OBSectionSub* b = pieceOf(best);
            if (p->m_address < b->m_address || (p->m_address == b->m_address && p->m_size == 0)) best = q;
        }
        if (!best) break;
        if (!taken.addTail(best->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        section.m_pieces.removeAt(best);
    }
    for (CMPosition q = taken.getTailPosition(); q; q = q->m_prev)
        if (!section.m_pieces.addHead(q->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    return true;
}

bool OBSectionLayout::allocSubAddress(OBSection& section, uint32_t& a, uint8_t& wrap) {
    if (section.m_align != 0 && !alignUp(a, section.m_align) && getSubSpan(section, 0) != 0) {
        overflow(section);
        return false;
    }
    // In WZ word mode code and data never share a word: a piece that changes from
    // code to data or back starts on a word.
    bool wordMode = ob_isWzWordMode();
    const OBSectionSub* previous = nullptr;
    for (CMPosition q = section.m_pieces.getHeadPosition(); q; q = q->m_next) {
        cm_pollInterrupt();
        OBSectionSub* p = pieceOf(q);
        if (p->m_absolute == 0) {
            if (p->m_size > 0 && wrap == 1) {
                overflow(section);
                return false;
            }
            if (wordMode) {
                if (previous && ob_isCodePiece(*previous) != ob_isCodePiece(*p) && p->m_align < 4) p->m_align = 4;
                previous = p;
            }
            if (p->m_align != 0 && (p->m_size > 0 || wordMode) && !alignUp(a, p->m_align)) {
                overflow(section);
                return false;
            }
            p->m_address = a;
            if (p->m_size > 0 && static_cast<uint64_t>(a) + p->m_size - 1 > 0xFFFFFFFFull) {
                overflow(section);
                return false;
            }
        } else {
            a = p->m_address;
            previous = p;
        }
        uint64_t end = static_cast<uint64_t>(a) + p->m_size;
        a = static_cast<uint32_t>(end);
        if (end == 0x100000000ull && p->m_size > 0) wrap = 1;
    }
    return true;
}

bool OBSectionLayout::allocSubAddressFromZero(OBSection& section) {
    uint32_t a = 0;
    for (CMPosition q = section.m_pieces.getHeadPosition(); q; q = q->m_next) {
        cm_pollInterrupt();
        OBSectionSub* p = pieceOf(q);
        if (p->m_align != 0 && p->m_size != 0 && !alignUp(a, p->m_align)) {
            overflow(section);
            return false;
        }
        p->m_address = a;
        if (p->m_size != 0 && static_cast<uint64_t>(a) + p->m_size - 1 > 0xFFFFFFFFull) {
            overflow(section);
            return false;
        }
        a += p->m_size;
    }
    return true;
}

uint32_t OBSectionLayout::getSubSpan(const OBSection& section, int mode) {
    CMPosition head = section.m_pieces.getHeadPosition();
    if (!head) return 0;
    for (CMPosition q = section.m_pieces.getTailPosition(); q; q = q->m_prev) {
        const OBSectionSub* p = pieceOf(q);
        bool match = mode == 2 || (mode == 0 && p->m_absolute == 0) || (mode == 1 && p->m_absolute == 1);
        if (match) return p->m_address + p->m_size - pieceOf(head)->m_address;
    }
    return 0;
}

bool OBSectionLayout::checkOverlapAbsSub(OBSection& section) {
    uint32_t end = 0;
    for (CMPosition q = section.m_pieces.getHeadPosition(); q; q = q->m_next) {
        cm_pollInterrupt();
        const OBSectionSub* p = pieceOf(q);
        // Pieces of a relocatable file of an earlier partial link are not built yet,
        // so only the absolute pieces are considered.
        if (p->m_absolute != 1) continue;
        if (p->m_address < end) {
            CMMessage::instance().putMessage(3102, nameOf(section));
            return false;
        }
        end = p->m_address + p->m_size;
    }
    return true;
}

bool OBSectionLayout::solveAbsSub(OBSection& section, uint32_t& end, uint8_t& wrap) {
    uint32_t a = 0;
    if (!addrSort(section, 0) || !allocSubAddress(section, a, wrap) || !checkOverlapAbsSub(section)) return false;
    CMPosition head = section.m_pieces.getHeadPosition();
    section.m_address = head ? pieceOf(head)->m_address : 0;
    section.m_size = getSubSpan(section, 2);
    end = section.m_address + section.m_size;
    return true;
}

bool OBSectionLayout::isInitialized(const OBSection& section) {
    const OBSection* s = &section;
    if (s->m_romLink != 0xFFFFFFFFu && s->m_romLink != 0xFFFFFFFEu) return false;  // RAM copies are not built
    return s->m_type == 1 && (s->m_attribute & 0x80000000u) == 0;
}

bool solveAbsSection(OBSectionList& sections, uint8_t& wrap) {
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* s = OBSectionList::at(p);
        if (s->m_placed != 0 || s->m_absolute != 1) continue;
        uint32_t end = 0;
        if (!OBSectionLayout::solveAbsSub(*s, end, wrap)) return false;
    }
    return true;
}

bool solveRelSection(OBSectionList& sections, uint32_t start, uint8_t& wrap, int form) {
    uint32_t a = start;
    uint32_t previousUnit = 0;  // the padding unit of the previous section of this pass
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* s = OBSectionList::at(p);
        if (s->m_placed != 0 || s->m_absolute != 0) continue;
        const char* name = OBSectionLayout::nameOf(*s);
        if (ob_isLoadableForm(form)) {
            if (!isDivideSctName(name)) CMMessage::instance().putMessage(1120, name);
            if (previousUnit && s->m_align < previousUnit) s->m_align = previousUnit;
            previousUnit = ob_paddingUnitAfter(*s);
        } else {
            a = 0;
            wrap = 0;
        }
        if (!OBSectionLayout::allocSubAddress(*s, a, wrap)) return false;
        CMPosition head = s->m_pieces.getHeadPosition();
        if (!head) {
            CMMessage::instance().internalError("7540", "OB/ob_sect_ul", __LINE__, "Illegal position", "solveRelSection()");
            return false;
        }
        s->m_address = pieceOf(head)->m_address;
        s->m_size = OBSectionLayout::getSubSpan(*s, 2);
    }
    return true;
}

bool solveDebugSection(OBSectionList& debugSections) {
    for (CMPosition p = debugSections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* s = OBSectionList::at(p);
        if (!OBSectionLayout::allocSubAddressFromZero(*s)) return false;
        s->m_address = 0;
        s->m_size = OBSectionLayout::getSubSpan(*s, 2);
    }
    return true;
}

bool addrSort(OBSectionList& sections) {
    CMList sorted;
    while (!sections.m_sections.isEmpty()) {
        CMPosition best = sections.m_sections.getHeadPosition();
        for (CMPosition p = best->m_next; p; p = p->m_next) {
            cm_pollInterrupt();
            if (OBSectionList::at(p)->m_address < OBSectionList::at(best)->m_address) best = p;
        }
        if (!sorted.addTail(best->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        sections.m_sections.removeAt(best);
    }
    for (CMPosition p = sorted.getHeadPosition(); p; p = p->m_next)
        if (!sections.m_sections.addTail(p->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    return true;
}

namespace {
CMPosition createBssSectionSub(OBSectionSubList& pieces, OBSection* bss, CMPosition module, CMPosition after,
                               uint16_t machine) {
    OBSectionInfo info;
    info.m_name = bss->m_name;
    info.m_type = 8;
    info.m_attribute = 3;
    info.m_align = machine == EM_KX ? 8 : 2;
    CMPosition position = pieces.create(info);
    if (!position) return nullptr;
    OBSectionSub* piece = OBSectionSubList::at(position);
    piece->m_module = module;
    piece->m_owner = bss;
    CMPosition inList = after ? bss->m_pieces.insertAfter(after, piece) : bss->m_pieces.addHead(piece);
    if (!inList) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    return inList;
}

OBSection* createBss(OBSectionList& sections, uint16_t machine) {
    CMMainFrame* frame = CMMainFrame::instance();
    int64_t name = frame->m_model->m_sectionNames.addString(".bss");
    if (name < 0) return nullptr;
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(name);
    info.m_type = 8;
    info.m_attribute = 3;
    info.m_align = machine == EM_KX ? 8 : 2;
    return OBSectionList::at(sections.create(info, nullptr));
}
}  // namespace

OBSectionSub* addModuleBssPiece(OBSectionSubList& pieces, OBSectionList& sections, OBSymbolList& symbols,
                                CMPosition module, uint16_t machine) {
    OBSection* bss = OBSectionList::at(sections.findListNoAster(".bss"));
    const bool made = !bss;
    if (made && !(bss = createBss(sections, machine))) return nullptr;
    if (!createBssSectionSub(pieces, bss, module, bss->m_pieces.getTailPosition(), machine)) return nullptr;
    CMPosition piece = pieces.m_pieces.getTailPosition();
    if (made && !symbols.addBssSymbol(piece, module, bss->m_name)) return nullptr;
    return OBSectionSubList::at(piece);
}

bool allocateCommonToBss(OBSectionSubList& pieces, OBSectionList& sections, OBSymbolList& symbols,
                         uint16_t machine) {
    OBSymbolHash* global = symbols.getHash(1);
    if (!global || global->isEmpty()) return true;
    // The commons are placed in the output section ".bss", the one
    // allocateCommonSymbol looks in: the section of that name (sections are
    // gathered by name, so there is one at most), whatever the inputs' section
    // symbols are named, made only where there is none.
    OBSection* bss = OBSectionList::at(sections.findListNoAster(".bss"));
    CMPosition insertion = nullptr;
    global->forEachGroup([&](OBSymbolHashSub head) {
        OBSymbol* common = nullptr;
        bool defined = false;
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            if (!s || (s->m_status & 9)) continue;
            if (s->m_sectionIndex == SHN_COMMON) {
                if (!common) common = s;
            } else if (s->m_sectionIndex != SHN_UNDEF && s->type() != STT_FUNC && s->type() != STT_ENTRY_POINT) {
                defined = true;
            }
        }
        if (!common || defined) return true;
        if (!bss) {
            OBSectionSub* made = addModuleBssPiece(pieces, sections, symbols, common->m_module, machine);
            if (!made) return false;
            bss = made->m_owner;
            insertion = bss->m_pieces.getHeadPosition();
            return true;
        }
        if (CMPosition existing = bss->m_pieces.find(symbols.findModuleBssPiece(*common, *bss))) {
            insertion = existing;
            return true;
        }
        insertion = createBssSectionSub(pieces, bss, common->m_module, insertion, machine);
        return insertion != nullptr;
    });
    return false;
}
