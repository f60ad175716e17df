// Base-symbol margins of the WZ binary map.  A compilation that reads the map takes
// __ROM_TOP, __RAM_TOP and __PID_TOP as the start of its constant and uninitialized
// data; when the next link places more or larger-aligned sections in the continue
// group of the base section, the alignment padding in front of it can move the base
// down.  The map therefore records each base lowered by the largest such margin, or,
// when a later link could move the base out of its group altogether, is written
// disabled so that no compilation relies on it.
#include <algorithm>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"

namespace {

void internal(const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError("7574", "OB/ob_start_basemargin", line, text, function);
}

// The data kind (1 constant, 2 uninitialized) whose sections belong to a base
// kind.  Kind 3 compares with the kind number as the map always has: no section has
// data kind 3, so __PID_TOP is never lowered and never disables the map.
uint8_t dataKindOf(uint8_t kind) { return kind; }

bool validKind(uint8_t kind, const char* function, unsigned long line) {
    if (kind >= 1 && kind <= 3) return true;
    internal("illegal base kind", line, function);
    return false;
}

bool debugging() { return cd_checkItem("BASE_MAP", 1) != 0; }

}  // namespace

CMPosition OBStartList::getGrpupPos(const OBStartManage* group) const {
    for (CMPosition c = m_continues.getHeadPosition(); c; c = c->m_next) {
        cm_pollInterrupt();
        for (const OBStartContinue* level = continueAt(c); level; level = level->m_next)
            for (const OBStartContinue* alt = level; alt; alt = alt->m_overlay)
                if (alt->m_group == group) return c;
    }
    internal("OBStartContinueList is not correct", __LINE__, "getGrpupPos");
    return nullptr;
}

OBStartContinue* OBStartList::getOverlayTopContinue(const OBStartManage* group) const {
    CMPosition c = getGrpupPos(group);
    if (!c) return nullptr;
    for (OBStartContinue* level = continueAt(c); level; level = level->m_next)
        for (const OBStartContinue* alt = level; alt; alt = alt->m_overlay)
            if (alt->m_group == group) return level;
    internal("OBStartContinueList is not correct", __LINE__, "getOverlayTopContinue");
    return nullptr;
}

int OBStartList::checkMapDisableWithBase(uint8_t kind, const OBSection* base, const OBSymbol* symbol,
                                         const BaseMapState& state) const {
    if (!validKind(kind, "checkMapDisableWithBase", __LINE__)) return 0;
    if (!base || !symbol) return 0;
    CMPosition gp = nullptr, rp = nullptr;
    if (!findEntry(base, gp, rp)) {
        internal("OBStartList is not correct", __LINE__, "checkMapDisableWithBase");
        return 0;
    }
    const OBStartManage* baseGroup = groupAt(gp);
    CMPosition baseContinue = getGrpupPos(baseGroup);
    if (!baseContinue) return 0;
    const bool moved = state(base) == 2;
    const bool overlay = baseGroup->m_overlayGroup != 0;
    const bool notFirst = baseGroup->m_records.getHeadPosition() != rp;
    const uint8_t dataKind = dataKindOf(kind);
    for (CMPosition c = m_continues.getHeadPosition(); c; c = c->m_next) {
        for (const OBStartContinue* level = continueAt(c); level; level = level->m_next) {
            for (const OBStartContinue* alt = level; alt; alt = alt->m_overlay) {
                cm_pollInterrupt();
                const OBStartManage* g = alt->m_group;
                if (!g) continue;
                for (CMPosition r = g->m_records.getHeadPosition(); r; r = r->m_next) {
                    const OBSection* s = OBStartManage::at(r)->m_section;
                    if (!s || s->m_dataKind != dataKind) continue;
                    if (c != baseContinue && moved) return 1;
                    if (g != baseGroup && overlay && notFirst) return 1;
                    if (alt->m_origin && state(s) == 2) return 1;
                }
            }
        }
    }
    return 0;
}

void OBStartList::adjustBaseMergine(uint8_t kind, const OBSection* base, OBSymbol* symbol,
                                    const BaseMapState& state) const {
    if (!validKind(kind, "adjustBaseMergine", __LINE__)) return;
    if (!base || !symbol) return;
    CMPosition gp = nullptr, rp = nullptr;
    if (!findEntry(base, gp, rp)) {
        internal("OBStartList is not correct", __LINE__, "adjustBaseMergine");
        return;
    }
    const bool debug = debugging();
    if (debug) {
        static const char* const titles[] = {"*** Calc ROM_TOP mergine start ***", "*** Calc RAM_TOP mergine start ***"};
        if (kind <= 2) printf("%s\n", titles[kind - 1]);
        printf("TOP SECTION = %s :%08x \n", OBStartManage::at(rp)->m_name.c_str(), base->m_address);
    }
    const OBStartManage* baseGroup = groupAt(gp);
    const OBStartContinue* top = getOverlayTopContinue(baseGroup);
    if (!top) return;
    const bool overlay = baseGroup->m_overlayGroup != 0;
    if (base->m_absolute || (!overlay && state(base) != 2) || symbol->m_value == 0) return;

    const uint8_t dataKind = dataKindOf(kind);
    uint32_t topMargin = 0xFFFFFFFFu, other = 0, carried = 0;
    bool first = true;
    for (const OBStartContinue* level = top; level; level = level->m_next) {
        uint32_t reached = carried;
        for (const OBStartContinue* alt = level; alt; alt = alt->m_overlay) {
            cm_pollInterrupt();
            if (!alt->m_group) continue;
            uint32_t cur = carried;
            bool found = false;
            for (CMPosition r = alt->m_group->m_records.getHeadPosition(); r; r = r->m_next) {
                const OBSection* s = OBStartManage::at(r)->m_section;
                if (!s) continue;
                const uint32_t a = s->m_align;
                // In front of the base in its own group only the base's own kind
                // counts: what lies before it there moves with it.
                if (a > cur && !(first && !found && !overlay)) cur = a;
                if (s->m_dataKind == dataKind) {
                    if (!found && first && a < topMargin) topMargin = a;
                    found = true;
                    other = std::max(other, cur);
                }
            }
            reached = std::max(reached, cur);
        }
        carried = reached;
        first = false;
    }
    if (debug) {
        printf("   TOP    MERGINE = %x\n", topMargin);
        printf("   OTHER  MERGINE = %x\n", other);
    }
    if (topMargin < other) {
        const uint32_t d = other - topMargin;
        const uint32_t old = symbol->m_value;
        const uint32_t value = (base->m_address > d ? base->m_address - d : 0) & ~3u;
        symbol->m_value = value;
        if (debug) printf("   SYM_ADDR = %x  ->  %x\n", old, value);
    }
}
