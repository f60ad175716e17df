// The first phase of the variable-access pass: variables the linker already
// placed where a short address reaches get their accesses rewritten there,
// without moving them, and are marked so that the candidate phase knows.
#include <cstdlib>

#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"
#include "OT/varaccess/va_rewrite.h"

namespace {

const char kSource[] = "OT/va_acopt";

// Whether a non-VNQ variable may keep its place and be reached shortly: in
// the upper 16-bit range or the lower 32 KB (not crossing its end), or in a
// 64 KB space in its top page.
bool inPlace(uint32_t a, uint32_t size, uint32_t mode, uint32_t top) {
    const bool upper = mode == 0 ? a >= 0xFF00 && a <= 0xFFFF : a >= top - 0x7FFF && a <= top;
    const bool lower = a <= 0x7FFF;
    if (!upper && !lower) return false;
    if (mode == 0 && !(a >= 0xFF00 && a <= 0xFFFF)) return false;
    return a > 0x7FFF || uint64_t{a} + size - 1 <= 0x7FFF;
}

}  // namespace

void va_accs_opt(const OTPassContext& cx) {
    auto* work = oc_make<REFCNT>();
    if (!work) return;
    const uint32_t mode = oc_mem_check(cx.globals.m_spaceLimit);
    const uint32_t top = cx.globals.m_spaceLimit;
    const bool vnq = (cx.globals.m_cpuMode & CPUMOD_VNQ) != 0;
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_symbols.getList().getHeadPosition() : nullptr; p; p = p->m_next) {
        oc_poll();
        if (!va_sym_sel(cx, p, 0)) continue;
        OBSymbol* s = OBSymbolList::at(p);
        SYM_OPT* o = oc_getSymOpt_bySymPos(p, 1, "va_accs_opt-1");
        if (!o) continue;
        const CMPosition piecePos = s->m_piece.get();
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            break;
        }
        const uint32_t a = oc_offset_to_abs(cx, piecePos, s->m_value);
        const int kind = va_area_kind(cx, a);
        if (vnq ? kind == 0 : !inPlace(a, s->m_size, mode, top)) continue;
        const OBSectionSub* piece = OBSectionSubList::at(piecePos);
        SCT_OPT* section = piece && piece->m_owner ? oc_getSctOpt(piece->m_owner) : nullptr;
        if (!section || (section->sct_opt_inf & ST_DEL_ON)) continue;
        const SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, nullptr, piece, s->m_value, 1, "va_accs_opt-2");
        if (!r) continue;
        *work = REFCNT{};
        work->ref_symtbl_posp = p;
        work->ref_sctinf = static_cast<uint8_t>((r->sub_opt_sctinf >> 8) & 0xF0);
        const auto* v = static_cast<const PVARI_OPT*>(o->persymp);
        const bool byte = vnq ? kind == 1 : (a & 0xFFFF) >= 0xFF00;
        if (vnq && kind == 1 && v->abs8_cnt == 0) continue;
        work->ref_sctinf |= byte && v->abs8_cnt != 0 ? REF_ABS8 : REF_ABS16;
        va_prg_chg(cx, work);
        o->sym_opt_forbid |= SYM_ACCS_OPT;
        if (byte) {
            o->sym_opt_forbid |= SYM_LOCAT_ABS8;
            section->sct_opt_inf |= SCTOPT_KEEP_ABS8;
        } else {
            section->sct_opt_inf |= SCTOPT_KEEP_ABS16;
        }
        o->sym_opt_showinf |= ABS8_INF | ABS16_INF;
    }
    std::free(work);
}
