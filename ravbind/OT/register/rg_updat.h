// The register pass's renaming walk over a function's body, written once for
// the KX and the VN family over a family description: the body's bounds,
// the literal pools the walk steps over, an instruction decoded and written
// back in place, and the rename of its register operands.
#pragma once
#include <cstdint>
#include <cstdio>

#include "DW/dw_main.h"
#include "OB/ob_symbl.h"
#include "OT/register/rg_main.h"
#include "OT/setup/oc_serch.h"

template <class Family> void rg_renameInBody(REGINF* f) {
    RgFunction fn;
    if (!rg_function_of_record(f, "rg_chusereg-1", &fn)) return;
    uint32_t start = 0, end = 0;
    Family::body(fn, &start, &end);
    if (Family::trace(81)) {
        std::printf("rg_chusereg() start=x%08x end=x%08x  ", unsigned(start), unsigned(end));
        std::printf(" symbol[%s]\n", OBSymbolList::nameOf(f->reg_sym_pos));
    }
    DWMain* dw = oc_getDwarfManager();
    while (start < end) {
        oc_poll();
        Family::skipLiterals(fn, &start, &end);
        if (start >= end) break;
        typename Family::Decoded d;
        uint32_t length = 0;
        if (!Family::decode(fn, start, d, &length)) {
            oc_internal("8426", "OT/rg_updat", __LINE__, "OBobject Data is not Correct", "rg_chusereg");
            return;
        }
        uint8_t before = 0, after = 0;
        if (d.t.psd_eacnt != 0 && f->reg_regchgp && Family::rename(f->reg_regchgp, d, &before, &after)) {
            Family::traceRename(before, after);
            if (!Family::writeBack(fn, start, d)) {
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
