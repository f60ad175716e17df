// The update driver: every pending code-change record of every object piece
// is applied in the fixed order of the target family, and the offsets of the
// records still to come follow each applied edit.  On the KX family the
// branch and literal-load displacements are recomputed once, after the last
// record.
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/oc_updat_rgsave.h"

namespace {
const char kSource[] = "OT/oc_updat_all";

// An insertion at the end of its target function belongs to the function:
// behind its last restore point when it has one, else at its end.
void markFunctionEnd(OCUpdateContext& context, CODCH* c) {
    if (c->chg_old_sz != 0) return;
    if (!c->sym_pos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const OBSymbol* s = OBSymbolList::at(c->sym_pos);
    if (!s) return;
    context.insertAtSymbolStart = s->m_value == c->chg_ob_off ? 1 : 0;
    // A named symbol without size stands for the function whose call the
    // compiler deleted: follow the deleted calls to a function with code.  A
    // chain that comes back to itself is not followed for ever.
    for (uint32_t hops = 0; s->m_size == 0 && s->m_name != 0; ++hops) {
        oc_poll();
        const SYM_OPT* so = oc_getSymOpt_bySymbol(s, 1, "rg_main-2");
        const auto* fr = so && (so->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(so->persymp) : nullptr;
        const auto* call = fr ? static_cast<const CALLDEL*>(fr->calldeltopp) : nullptr;
        if (!call || hops > 0xFFFF) return;
        if (!call->callee) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        s = OBSymbolList::at(call->callee);
        if (!s) return;
    }
    const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "rg_main-2");
    const auto* f = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
    if (!f) return;
    const auto* rc = static_cast<const uint32_t*>(f->rc_offp);
    uint32_t end = f->rc_no > 0 && rc ? rc[f->rc_no - 1] + 2 : s->m_value + s->m_size;
    if (c->chg_ob_off == end) {
        c->chg_flg |= COD_FUNCL;
        c->chg_flg &= uint8_t(~COD_LABEL);
    }
}

// Moves a record still to come by an applied edit's size change.
void shift(CODCH* c, uint32_t d, bool shrink) { c->chg_ob_off = shrink ? c->chg_ob_off - d : c->chg_ob_off + d; }
// The debugging information of an applied record: the register pass's own
// update, or the general one, which tells a symbol deletion's record as
// belonging to the symbol it deletes.
void tellDebug(const OTPassContext& cx, CMPosition f, CMPosition q, uint32_t o, CODCH* c, uint8_t registerMode,
               uint8_t mode) {
    if (registerMode) {
        oc_rg_update_debug(cx, c, q);
        return;
    }
    OCUpdateContext& context = oc_updateContext(cx.tables);
    if (context.symbolBeingDeleted && context.containingFunction)
        context.containingFunction = context.symbolBeingDeleted;
    oc_update_debug(cx, f, q, o, c, mode);
}
}  // namespace

void oc_update_allcodch(const OTPassContext& cx, uint8_t registerMode) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    const bool kx = (oc_cpumod(cx) & CPUMOD_KX) != 0;
    OCUpdateContext& context = oc_updateContext(cx.tables);
    for (CMPosition q = model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        OBSectionSub* piece = SUB_AT(q);
        if (!piece) return;
        for (SCT_SUB_OPT* owner = oc_subOptHead(piece); owner; owner = owner->sub_opt_nexttblp) {
            oc_poll();
            CMPosition f = owner->sub_opt_objfil_posp;
            if (!f) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const OBObjectSectionSub* objectPiece = oc_getObObSub(owner, "oc_update_allcodch");
            const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
            for (auto* c = static_cast<CODCH*>(owner->sub_opt_codchgtopp); c; c = c->chg_nexttblp) {
                oc_poll();
                const uint32_t o = c->chg_ob_off;
                if (kx) {
                    context.displacementRecheckPending = 1;
                    context.insertAtSymbolStart = 0;
                    markFunctionEnd(context, c);
                    oc_AdjustCode(cx.tables, f, q, o, c);
                    oc_update_objtbl(cx, f, q, o, c);
                    oc_update_symoff(cx, f, q, o, c);
                    oc_basicblupdate(cx.tables, f, q, o, c);
                    oc_update_secsub(cx, f, q, c);
                    tellDebug(cx, f, q, o, c, registerMode, 1);
                    oc_update_offset(cx, f, q, o, c);
                    const OBObjectSectionSub* now = oc_getObObSub(owner, "oc_update_allcodch");
                    if (now && now->m_size == 0) owner->sub_opt_inf |= SUBINF_DELETED;
                } else {
                    oc_update_symoff(cx, f, q, o, c);
                    oc_codechg_obj(cx, q, piece->m_object, c);
                    oc_update_offset(cx, f, q, o, c);
                    oc_basicblupdate(cx.tables, f, q, o, c);
                    oc_update_secsub(cx, f, q, c);
                    tellDebug(cx, f, q, o, c, registerMode, 0);
                }
                c->chg_flg |= COD_SUMI;
                if (c->chg_new_sz == c->chg_old_sz) {
                    if (kx) oc_freeGapChain(c);
                    continue;
                }
                const bool shrink = c->chg_new_sz < c->chg_old_sz;
                const uint32_t d = shrink ? c->chg_old_sz - c->chg_new_sz : c->chg_new_sz - c->chg_old_sz;
                auto laterRecords = [&](auto visit) {
                    for (CODCH* c2 = c->chg_nexttblp; c2; c2 = c2->chg_nexttblp) visit(c2, true);
                    for (SCT_SUB_OPT* r = owner->sub_opt_nexttblp; r; r = r->sub_opt_nexttblp)
                        for (auto* c2 = static_cast<CODCH*>(r->sub_opt_codchgtopp); c2; c2 = c2->chg_nexttblp)
                            visit(c2, false);
                };
                laterRecords([&](CODCH* c2, bool samePiece) {
                    if (!kx || !samePiece || c2->chg_ob_off >= o) shift(c2, d, shrink);
                });
                if (kx) {
                    // The filler the edit opened or closed moves what lies behind it.
                    for (const GAPINF* g = c->chg_gaptblp; g; g = g->gap_next) {
                        const uint32_t at = base + g->Gap_OBSOffset;
                        const uint32_t size = uint32_t(int32_t(g->Gap_Size));
                        const bool opened = g->Gap_update == GAP_ADD;
                        laterRecords([&](CODCH* c2, bool) {
                            if (c2->chg_ob_off > at) shift(c2, size, !opened);
                            else if (c2->chg_ob_off == at && opened &&
                                     !((c2->chg_flg & COD_ADD) && (c2->chg_flg & COD_DELAY)))
                                shift(c2, size, false);
                        });
                    }
                    oc_freeGapChain(c);
                }
            }
        }
    }
    if (kx) {
        if (context.displacementRecheckPending) {
            oc_update_movdsp(cx);
            oc_update_jsrdsp(cx);
            context.displacementRecheckPending = 0;
        }
        context.insertAtSymbolStart = 0;
    }
}
