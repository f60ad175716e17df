// The register pass's renaming walk over a function's body and its commit of
// every function's records, written once for the KX and the VN family over a
// family description: the body's bounds, the literal pools the walk steps
// over, an instruction decoded and written back in place, the rename of its
// register operands, and what a function's changed save area asks of its
// stack accesses and recorded stack size.
#pragma once
#include <cstdint>
#include <cstdio>

#include "DW/dw_main.h"
#include "OB/ob_symbl.h"
#include "OT/register/rg_main.h"
#include "OT/setup/oc_serch.h"

template <class Family>
void rg_renameInBody(const OTPassContext& cx, REGINF* f) {
    RgFunction fn;
    if (!rg_function_of_record(f, "rg_chusereg-1", &fn)) return;
    uint32_t start = 0, end = 0;
    Family::body(fn, &start, &end);
    if (Family::trace(81)) {
        std::printf("rg_chusereg() start=x%08x end=x%08x  ", unsigned(start), unsigned(end));
        std::printf(" symbol[%s]\n", OBSymbolList::nameOf(f->reg_sym_pos));
    }
    DWMain* dw = oc_getDwarfManager(cx);
    while (start < end) {
        oc_poll();
        Family::skipLiterals(cx, fn, &start, &end);
        if (start >= end) break;
        typename Family::Decoded d;
        uint32_t length = 0;
        if (!Family::decode(cx, fn, start, d, &length)) {
            oc_internal("8426", "OT/rg_updat", __LINE__, "OBobject Data is not Correct", "rg_chusereg");
            return;
        }
        uint8_t before = 0, after = 0;
        if (d.t.psd_eacnt != 0 && f->reg_regchgp && Family::rename(cx, f->reg_regchgp, d, &before, &after)) {
            Family::traceRename(before, after);
            if (!Family::writeBack(cx, fn, start, d)) {
                oc_internal("8426", "OT/rg_updat", __LINE__, "OBobject Data is not Correct", "rg_chusereg");
                return;
            }
            if (dw) {
                if (Family::trace(101)) {
                    std::printf(" @@rg_updat/%s@@\n", Family::kRename);
                    std::printf(" sub_pos=0x%08x sym_pos=0x%08x", unsigned(uintptr_t(fn.piecePos)),
                                unsigned(uintptr_t(f->reg_sym_pos)));
                    std::printf(" optChangeReg bef_reg=0x%08x aft_reg=0x%08x\n", unsigned(before), unsigned(after));
                }
                dw->optChangeReg(fn.piecePos, f->reg_sym_pos, before, after);
            }
        }
        start += length;
    }
}

// Once the recorded code changes are applied: per function its body renamed
// (Family::renameBody) and its changed save area followed (Family::renew),
// then its record freed; the pass's list is left empty.  False when a record
// names no function: the walk stops there.
template <class Family>
bool rg_commitFunctions(const OTPassContext& cx) {
    RGState& st = cx.registers;
    for (REGINF* r = st.head; r;) {
        oc_poll();
        REGINF* next = r->reg_nxregtp;
        if (!r->reg_sym_pos) {
            oc_internal("8878", "OT/rg_updat", __LINE__, "Position is NULL", "SYM_AT");
            return false;
        }
        const OBSymbol* s = OBSymbolList::at(r->reg_sym_pos);
        SYM_OPT* o = s ? oc_getSymOpt_bySymbol(s, 1, "rg_update-2") : nullptr;
        PFUNC_OPT* pf = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
        if (s && Family::trace(81)) {
            const uint32_t last = s->m_value + s->m_size - 1;
            std::printf("rg_update() : 0x%08x(%d) - 0x%08x(%d) ", unsigned(s->m_value), int(s->m_value),
                        unsigned(last), int(last));
            std::printf(" symbol[%s]\n", OBSymbolList::nameOf(r->reg_sym_pos));
            ex_RegInfo_Dump(cx, r);
        }
        if (r->reg_regchgp) {
            if (Family::trace(81)) std::printf(" Call rg_chusereg()\n");
            Family::renameBody(cx, r);
        }
        if (r->reg_renewtp) Family::renew(cx, r, pf);
        rg_free_reginf_record(r);
        r = next;
    }
    st.head = nullptr;
    return true;
}
