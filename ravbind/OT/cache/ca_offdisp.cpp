// The displacements of the PC-relative calls and jumps of KX code whose
// target is named by a symbol, written anew from the two places after the
// cache pass moved code: the branch's record keeps the displacement that the
// passes behind this one read and the object update writes.
#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_updat";
constexpr int64_t kShortestReach = -4096;
constexpr int64_t kLongestReach = 4094;
}  // namespace

void ca_update_offset_disp(const OTPassContext& cx, SCT_SUB_OPT* r) {
    if (!r || !r->sub_opt_offinftopp) return;
    const OBSectionSub* piece = SUB_AT(r->sub_opt_obsecsub_posp);
    const auto* objectPiece =
        r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data) : nullptr;
    const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
    if (!piece) return;
    const bool trace = ca_traced(504);
    for (OFFINF_KX* q = r->sub_opt_offinftopp; q; q = q->next) {
        oc_poll();
        if (trace) ex_OFFINF_KX_Dump(q);
        if (!(q->off_inst_kind & INST_JSR)) continue;
        auto* j = static_cast<JSRINF*>(q->off_infptr);
        if (!j) {
            oc_internal("8840", kSource, __LINE__, "OFFINF_KX->off_infptr is NULL", "ca_update_offset_disp");
            return;
        }
        const uint32_t kind = j->jsr_kind & ~uint32_t{JSR_FUNCTION_CALL};
        if ((kind != JSR_BSR && kind != JSR_BRA) || !j->jsr_symtbl_posp) continue;
        const OBSymbol* x = OBSymbolList::at(oc_definitionOf(j->jsr_symtbl_posp));
        // A target outside every piece (absolute, or not defined) keeps the
        // displacement the code has.
        if (!x || !x->m_piece.get()) continue;
        const int64_t target = oc_offset_to_abs_2(cx, SUB_AT(x->m_piece.get()), x->m_value);
        const int64_t source = oc_offset_to_abs_2(cx, piece, q->secoffset + base);
        const int64_t disp = target - source - 4;
        if (disp < kShortestReach || disp > kLongestReach) {
            oc_internal("8841", kSource, __LINE__, "BRA/BSR Displacement limit Over!", "ca_update_offset_disp");
            return;
        }
        j->jsr_disp = static_cast<int16_t>(disp / 2);
    }
}

void ca_update_offset_disp_all(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* s = oc_subOptHead(SUB_AT(p)); s; s = s->sub_opt_nexttblp) {
            if (s->sub_opt_inf & SUBINF_FORBID) continue;
            if (!s->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const MDL_OPT* m = oc_getMdlOpt(OBF_AT(s->sub_opt_objfil_posp));
            if (m && (m->mdl_optflg & 0x100)) continue;
            if (s->sub_opt_offinftopp) ca_update_offset_disp(cx, s);
        }
    }
}
