// C$BSEC, the start-up clearing table of the VN families: one entry (start
// and end address) per data area.  A new uninitialised-data section of the
// short areas needs an entry too, so the table may grow: the free range
// right behind it is kept out of the maps the passes place sections in.
#include <cstring>

#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/in_devtb.h"
#include "OT/oc_inopt.h"
#include "OT/oc_serch.h"
#include "OT/va_records.h"

namespace {
const char kSource[] = "OT/oc_inopt_bss";
CMPosition g_bsec = nullptr;
}  // namespace

CMPosition& oc_bsecSection() { return g_bsec; }

CMPosition oc_findBsecSection() {
    const OBLinkModel* model = oc_linkTables().m_model;
    if (!model) return nullptr;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* s = OBSectionList::at(p);
        const char* name = s ? model->m_sectionNames.getStringPtr(s->m_name) : nullptr;
        if (!name || std::strcmp(name, "C$BSEC") != 0) continue;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            for (SCT_SUB_OPT* r = oc_subOptHead(static_cast<const OBSectionSub*>(q->m_data)); r;
                 r = r->sub_opt_nexttblp) {
                oc_poll();
                if (MDL_OPT* m = oc_getMdlOpt(OBF_AT(r->sub_opt_objfil_posp))) m->mdl_bsec_mark |= 0x80;
            }
        }
        return p;
    }
    return nullptr;
}

bool oc_getemp_init_bss(CMPosition bsec) {
    if (!bsec) return true;
    const OBSection* section = OBSectionList::at(bsec);
    // The end of C$BSEC's start group: its last member's end, rounded up to even.
    bool found = false;
    uint64_t end = 0;
    const OBStartSection* last = nullptr;
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g && !found; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const OBStartSection* member = OBStartManage::at(r);
            end = (uint64_t{member->m_address} + member->m_size + 1) & ~uint64_t{1};
            last = member;
            if (member->m_section == section) found = true;
        }
    }
    if (!found) {
        oc_internal("8973", kSource, __LINE__, "oc_getemp_init_bss", "find_flg is not ON");
        return false;
    }
    uint32_t upperLow = in_globals().m_spaceLimit & ~0x7FFFu;
    for (ASSINF2** link = &oc_varAreaList(); *link; link = &(*link)->ass2_nxasstp) {
        oc_poll();
        ASSINF2* a = *link;
        if (a->ass2_stadr != end) continue;
        if (a->ass2_stadr <= 0x7FFF || a->ass2_stadr >= upperLow) {
            OCReservedRange& kept = oc_bssReservedRange();
            kept.set = true;
            kept.start = last->m_address;
            kept.end = a->ass2_endadr;
            *link = a->ass2_nxasstp;
            a->ass2_nxasstp = nullptr;
            oc_freeMapList(a);
        }
        break;
    }
    return oc_varAreaList() != nullptr;
}
