// The symbol deletion of the families other than KX.
#include "OT/oc_updat_move.h"

#include "DW/dw_main.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/oc_check.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_delsym";
const uint8_t kStackPiece = 7;
}  // namespace

void oc_DelSymbol(OBSymbol* s, SYMMOVE_INF* m, uint32_t dm) {
    if (!s) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_DelSymbol()");
        return;
    }
    const SYM_OPT* own = oc_getSymOpt_bySymbol(s, 1, "oc_DelSymbol");
    if (!own || oc_CheckSymbol(s, 0x08)) return;
    const CMPosition f = own->objfil_posp;
    if (!f) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const MDL_OPT* mdl = oc_getMdlOpt(OBF_AT(f));
    const CMPosition q = s->m_piece.get();
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSectionSub* piece = SUB_AT(q);
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(f, piece, s->m_value, 1, "oc_DelSymbol");
    if (!r) return;
    if ((!mdl || !(mdl->mdl_inf & MDL_IOPINC)) && (r->sub_opt_sctinf & 0x0800)) {
        oc_internal("8990", kSource, __LINE__, "Wrong Symbol(not IOP Infomation or DATA)", "oc_DelSymbol()");
        return;
    }
    if ((r->sub_opt_sctinf & 0x0F) == kStackPiece) return;
    CODCH c{};
    oc_AdjustGap(s, &c);
    const bool deletes = c.chg_old_sz > 0;
    if (m) {
        if (DWMain* dwarf = oc_getDwarfManager()) {
            const int type = s->m_info & 0x0F;
            if (type == STT_FUNC || type == STT_ENTRY_POINT) {
                dwarf->optMoveProgram(m->p_SymPos, m->p_BeforeSecSubPos, m->p_BeforeAddr, m->p_BeforeSize,
                                      m->p_AfterSecSubPos, m->p_AfterAddr, m->p_AfterSize);
            } else {
                if (m->p_BeforeSize != c.chg_old_sz) m->p_BeforeSize = c.chg_old_sz;
                dwarf->optMoveVariable(m->p_SymPos, m->p_BeforeSecSubPos, m->p_BeforeAddr, m->p_BeforeSize,
                                       m->p_AfterSecSubPos, m->p_AfterAddr, m->p_AfterSize);
            }
        }
    } else if (deletes) {
        oc_MarkDelSym(s);
    }
    if (deletes) {
        const uint32_t p = c.chg_ob_off;
        const bool program = (r->sub_opt_sctinf & SCTINF_PROGRAM) != 0;
        const bool bss = (r->sub_opt_sctinf & SCTINF_BSS) != 0;
        oc_Update_OR_AL_INF(f, q, p, &c);
        oc_update_symoff(f, q, p, &c);
        if (program) oc_update_offset(f, q, p, &c);
        if (!bss) {
            oc_codechg_obj(q, piece->m_object, &c);
            if (program) oc_basicblupdate(f, q, p, &c);
        }
        oc_update_secsub(f, q, &c);
        if (dm != 0) oc_update_debug(f, q, p, &c, static_cast<uint8_t>(dm));
    }
    oc_relocationRemovalRequest() = OCRelocationRemovalRequest{};
}
