// The gap size check of the WZ and PQ families' ORG and ALIGN gaps: after the
// passes, every gap must still reach its alignment or its origin.
#include <cstdio>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
const char kSource[] = "OT/ex_dump2";
}

// A nonzero raise makes the first wrong gap an internal error and ends the whole walk there; with
// zero, each gap is listed with its ORAL_OK or ORAL_NG. A nonzero skip leaves every gap unprinted
// and unchecked.
void ex_OR_AL_GAP_INF_SizeChk(const OTPassContext& cx, uint16_t raise, uint16_t skip) {
    uint32_t cpu = cx.globals.m_cpuMode;
    if (!(cpu & (0x8000 | 0x10000 | 0x1000))) return;
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (piece->m_type != 1 || (piece->m_attribute & 0xFF) != 6) continue;
        for (const SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (!r->sub_opt_gaptopp || skip) continue;
            const char* section = model->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name : 0);
            const OBObjectFile* file = OBObjectFileList::at(r->sub_opt_objfil_posp);
            const OBModule* module = file ? OBModuleList::at(file->m_module) : nullptr;
            printf("%s : ", section ? section : "");
            printf("%s\n", module && module->m_name ? static_cast<const char*>(module->m_name) : "");
            // The chain is read as OFFINF_WZ, though other modes keep other record layouts behind
            // this same field. The cast therefore depends on the cpu mode test at the top of the
            // function.
            for (auto* o = reinterpret_cast<const OFFINF_WZ*>(r->sub_opt_offinftopp); o; o = o->next) {
                oc_poll();
                if ((o->off_flg & 0x01) || !(o->off_kind & OFFWZ_GAP) || !o->off_infptr) continue;
                const auto* gap = static_cast<const OR_A_GAP_INF*>(o->off_infptr);
                uint32_t at = o->secoffset, size = o->off_gapsize, k = gap->ubytOrAlKind, v = gap->value;
                // An alignment gap must end on a multiple of its value: at 0x102 with size 2 and
                // value 4 it ends at 0x104, which passes. An origin gap must end exactly at its
                // value. An alignment value of zero counts as wrong, and testing it first keeps
                // the modulo from dividing by zero.
                bool right = (k == ORAL_ALIGN || k == ORAL_INSTALIGN) ? v && (at + size) % v == 0 : at + size == v;
                printf("%s", k == ORAL_ALIGN ? ".ALIGN " : k == ORAL_INSTALIGN ? ".INSTALIGN " : ".OFFSET");
                printf("(Addr:%08x Size:%08x)  ", at, size);
                printf("%s\n", right ? "ORAL_OK" : "ORAL_NG");
                if (!right && raise) {
                    oc_internal("9000", kSource, __LINE__, "Gap size is not correct ", "ex_OR_AL_GAP_INF_SizeChk");
                    return;
                }
            }
        }
    }
}
