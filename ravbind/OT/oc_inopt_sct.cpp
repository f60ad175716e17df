// The names and sizes of the sections the optimizer's passes create in the
// short absolute areas and for the memory-indirect call tables.
#include <cstdio>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/in_devtb.h"
#include "OT/oc_inopt.h"
#include "OT/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_inopt_sct";

// Names use this value plus one. It moves on here only when a name is already taken.
uint32_t g_nameCounter = 0;
// The returned name points into this one buffer, so the next call of oc_mksctname overwrites it.
char g_name[64];

// Without a link model no name counts as taken.
bool sectionExists(const char* name) {
    const OBLinkModel* model = oc_linkTables().m_model;
    if (!model) return false;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* s = OBSectionList::at(p);
        const char* n = s ? model->m_sectionNames.getStringPtr(s->m_name) : nullptr;
        if (n && std::strcmp(n, name) == 0) return true;
    }
    return false;
}

}  // namespace

uint32_t& oc_sctNameCounter() { return g_nameCounter; }

const char* oc_mksctname(uint8_t f) {
    bool kx = (in_globals().m_cpuMode & 0x60) != 0;
    // With a KX mode bit set only flag 0x04 is accepted; otherwise one of the low four bits is
    // enough. Bits 0x80 and 0x20 rule a value out in both cases.
    bool valid = (kx ? (f & 0x04) != 0 : (f & 0x0F) != 0) && !(f & 0x80) && !(f & 0x20);
    // The whole high nibble is compared: 0x14 with the counter at 0 gives ABS16B_OPT1, 0x44 gives
    // ABS16C_OPT1, and 0x04 gives ABS16P_OPT1.
    const char* letter = (f & 0xF0) == 0x10 ? "B" : (f & 0xF0) == 0x40 ? "C" : "P";
    for (;;) {
        unsigned long n = static_cast<unsigned long>(g_nameCounter) + 1;
        if (valid && (f & 0x04)) {
            std::snprintf(g_name, sizeof g_name, "ABS16%s_OPT%lu", letter, n);
        } else if (valid && !kx && (f & 0x02)) {
            std::snprintf(g_name, sizeof g_name, "ABS8%s_OPT%lu", letter, n);
        } else if (valid && !kx && (f & 0x09) && (f & 0x40)) {
            // Flag 0x01 or 0x08 needs 0x40 beside it: 0x41 gives INDIRECT_OPT1, while 0x01 alone
            // ends in the internal error.
            std::snprintf(g_name, sizeof g_name, "INDIRECT_OPT%lu", n);
        } else {
            oc_internal("8900", kSource, __LINE__, "oc_mksctname", "sctinf is invalid");
            return nullptr;
        }
        // The counter stays put on success, so a second call before the section is created returns
        // the same name.
        if (!sectionExists(g_name)) return g_name;
        ++g_nameCounter;
    }
}

void oc_cal_sctsze(OBSection* section) {
    CMPosition p = section ? section->m_pieces.getHeadPosition() : nullptr;
    if (!p) {
        oc_internal("8915", kSource, __LINE__, "oc_cal_sctsze", "sub_pos is NULL");
        SUB_AT(nullptr);
        return;
    }
    // The first piece keeps its address and the others are packed behind it.
    uint32_t offset = static_cast<OBSectionSub*>(p->m_data)->m_address;
    uint32_t total = 0;
    for (; p; p = p->m_next) {
        oc_poll();
        auto* piece = static_cast<OBSectionSub*>(p->m_data);
        uint32_t size = piece->m_size;
        // Padding keeps the next piece on an even offset, so the last piece gets none. Sizes 3 and
        // 5 from 0x100 give addresses 0x100 and 0x104 and a total of 9; the pieces' own sizes stay
        // unrounded.
        if (p->m_next) size = (size + 1) & ~1u;
        piece->m_address = offset;
        offset += size;
        total += size;
    }
    section->m_size = total;
    CMPosition group = nullptr, record = nullptr;
    if (!ob_startList().findEntry(section, group, record)) {
        oc_internal("8915", kSource, __LINE__, "oc_cal_sctsze", "New Section not Found in OBStart Class");
        return;
    }
    OBStartManage* g = OBStartList::groupAt(group);
    OBStartSection* member = OBStartManage::at(record);
    // The group changes by the member's difference, so this must run before the member's old size
    // is overwritten: a group of 20 whose member grows from 8 to 12 becomes 24.
    g->m_size = g->m_size - member->m_size + total;
    member->m_size = total;
}

namespace {
// The first address of the upper 16-bit window and of the 8-bit window.
uint32_t upperWindowStart(uint32_t limit) { return limit == 0xFFFFu ? 0 : limit - 0x7FFFu; }
uint32_t byteWindowStart(uint32_t limit) {
    if ((in_globals().m_cpuMode & 0x800) != 0) {
        const CDSbrCommand* sbr = oc_sbrOption();
        // An SBR option that is stored as 1 with m_user set names no fixed address, so it falls
        // through to the no-window value.
        if (sbr && !(sbr->m_stored == 1 && sbr->m_user)) return sbr->m_address.m_low;
        return 0xFFFFFFFFu;  // no 8-bit window at a fixed place
    }
    return limit == 0xFFFFu ? 0 : limit - 0xFFu;
}
}  // namespace

// The section either joins the group that ends right at address or opens a group of its own. False
// means no start record was made, and the section is then left unmarked.
bool oc_placeNewSection(OBSection* section, const char* name, uint32_t address, uint16_t writable) {
    OBStartList& starts = ob_startList();
    const CDCpuCommand* cpu = oc_cpuOption();
    bool stride = cpu && cpu->m_stored == 1 && cpu->m_stride;
    CMPosition best = nullptr, above = nullptr;
    int64_t bestEnd = 0;
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        // Groups are expected in ascending address order: the first one above address ends the
        // search and becomes the insertion point.
        if (group->m_address > address) {
            above = g;
            break;
        }
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBStartSection* m = OBStartManage::at(r);
            // The end is the last occupied byte. It is signed and 64 bits wide because an empty
            // member at address 0 ends at -1.
            int64_t end = int64_t{m->m_address} + m->m_size - 1;
            if (!best || end > bestEnd) {
                best = g;
                bestEnd = end;
            }
        }
        if (!best) best = g;  // a group without records: its address stands for its end
    }
    CMPosition group = nullptr, record = nullptr;
    bool own = true;
    if (best) {
        OBStartManage* g = OBStartList::groupAt(best);
        if (stride && g->m_records.isEmpty()) {
            oc_internal("8904", kSource, __LINE__, "oc_make_sct", "OBStart table is not correct  ");
            return false;
        }
        uint32_t limit = in_globals().m_spaceLimit;
        // A section at the start of a window opens its own group even when it would continue the
        // one before.
        bool windowStart = address == upperWindowStart(limit) || address == byteWindowStart(limit);
        // A member at 0x100 of size 0x10 ends at 0x10F, so both 0x10F and 0x110 count as
        // continuing it.
        bool continues = int64_t{address} == bestEnd || int64_t{address} == bestEnd + 1;
        bool sameSpace = !stride || cpu->findSpace(address) == cpu->findSpace(g->m_address);
        if (!windowStart && g->m_overlayGroup == 0 && g->m_overlayNumber == 0 && continues && sameSpace && writable) {
            own = false;
            group = best;
            // The record starts with size 0; oc_cal_sctsze later puts in the real size and raises
            // the group's by the same amount.
            record = g->addTailData(name, address, 0);
        }
    }
    if (own) {
        group = above ? starts.insertBefore(above, name, address, 0, 0) : starts.addTail(name, address, 0, 0);
        if (group) record = OBStartList::groupAt(group)->m_records.getHeadPosition();
    }
    if (!record) return false;
    OBStartManage::at(record)->m_section = section;
    section->m_placed = 1;
    // Only a new group needs its space kind set, since joining already required both addresses to
    // lie in the same space.
    if (own && stride) {
        const CDCpuArea* space = cpu->findSpace(address);
        CMPosition head = starts.getGrpupPos(OBStartList::groupAt(group));
        if (OBStartContinue* c = OBStartList::continueAt(head); c && space) c->m_cpuType = space->m_kind;
    }
    return true;
}
