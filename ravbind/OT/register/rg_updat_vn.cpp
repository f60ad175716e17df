// The commit of the VN register pass: the recorded changes applied at once,
// then per function the renamed registers of its body and the stack accesses
// that kept their size across its changed save area; last, the save and
// restore routines whose calls the code change removed get their new counts,
// and a routine nothing calls any more leaves the program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "DW/dw_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/register/rg_asm_vn.h"
#include "OT/register/rg_stack_vn.h"
#include "OT/register/rg_updat.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_check.h"
#include "OT/update/oc_delsym.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_svrcc_vn.h"

namespace {

const char kSource[] = "OT/rg_updat";

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

using FunctionVN = RgFunction;

bool functionOf(const REGINF* f, const char* tag, FunctionVN* fn) { return rg_function_of_record(f, tag, fn); }

// The body behind the save code: [start, end) of the piece.
void bodyOf(const FunctionVN& fn, uint32_t* start, uint32_t* end) {
    *start = fn.symbol->m_value + fn.function->sv_off + uint32_t(int32_t(fn.function->sv_len));
    *end = fn.symbol->m_value + fn.symbol->m_size;
}

// Writes a rewritten instruction back in place (it keeps its size); false
// when the codec cannot write it.
bool writeBack(const OTPassContext& cx, const FunctionVN& fn, uint32_t at, RgDecodedVN& d) {
    OBJCODE out{};
    if (oc_psetoob(cx.tables, &d.t, &out) == 0xFFFF || out.objlen <= 0 || uint32_t(out.objlen) != d.length ||
        out.objlen > int32_t(sizeof(CODCH{}.chg_code)))
        return false;
    CODCH c{};
    c.chg_flg = COD_CHG;
    c.obf_pos = fn.objFile;
    std::memcpy(c.chg_code, out.objdata, size_t(out.objlen));
    c.chg_new_sz = uint32_t(out.objlen);
    c.chg_old_sz = c.chg_new_sz;
    c.chg_ob_off = at;
    c.chg_rel_posp = d.t.psd_rel_posp;
    if (trace(101)) rg_dump_codch(&c);
    oc_codechg_obj(cx, fn.piecePos, fn.code, &c);
    oc_freeGapChain(&c);
    oc_update_debug(cx, fn.objFile, fn.piecePos, at, &c, 0);
    return true;
}

}  // namespace

uint16_t rg_body_decodes_vn(const OTPassContext& cx, const REGINF* f) {
    FunctionVN fn;
    if (!functionOf(f, "rg_body_decodes_vn", &fn)) return 0;
    uint32_t start = 0, end = 0;
    bodyOf(fn, &start, &end);
    // Data the compiler placed in the code is no instruction to rename.
    if (const SCT_SUB_OPT* r =
            oc_getSymOpt_bySubPos(cx.tables, nullptr, fn.piecePos, fn.symbol->m_value, 0, "rg_body_decodes_vn")) {
        const OBObjectSectionSub* ob = oc_getObObSub(r, "rg_body_decodes_vn");
        const uint32_t base = ob ? ob->m_offset : 0;
        for (auto* e = reinterpret_cast<const OFFINF_VN*>(r->sub_opt_offinftopp); e; e = e->nexttblp) {
            oc_poll();
            if (!(e->off_inf & OFFVN_DATAINCODE) || (e->off_inf & OFFVN_DEL_ON)) continue;
            const uint64_t from = uint64_t(base) + e->secoffset, to = from + e->off_data_size;
            if (from < end && to > start) return 0;
        }
    }
    while (start < end) {
        oc_poll();
        RgDecodedVN d;
        if (!d.read(cx, fn.code, fn.objFile, fn.piecePos, start)) return 0;
        start += d.length;
    }
    return 1;
}

namespace {
// The VN family: the body behind the save code, no literal pools inside.
struct RgFamilyVN {
    using Decoded = RgDecodedVN;
    static constexpr const char* kRename = "rg_ch_regname_vn";
    static bool trace(uint32_t n) { return ::trace(n); }
    static void body(const RgFunction& fn, uint32_t* start, uint32_t* end) { bodyOf(fn, start, end); }
    static void skipLiterals(const OTPassContext&, const RgFunction&, uint32_t*, uint32_t*) {}
    static bool decode(const OTPassContext& cx, const RgFunction& fn, uint32_t at, RgDecodedVN& d, uint32_t* length) {
        if (!d.read(cx, fn.code, fn.objFile, fn.piecePos, at)) return false;
        *length = d.length;
        return true;
    }
    static bool rename(const OTPassContext& cx, const REGCHG* change, RgDecodedVN& d, uint8_t* before, uint8_t* after) {
        return rg_ch_regname_vn(change, &d.t, oc_cpumod(cx), before, after);
    }
    static void traceRename(uint8_t, uint8_t) {}
    static bool writeBack(const OTPassContext& cx, const RgFunction& fn, uint32_t at, RgDecodedVN& d) {
        return ::writeBack(cx, fn, at, d);
    }
    static void renameBody(const OTPassContext& cx, REGINF* r) { rg_chusereg_vn(cx, r); }
    // The stack size already moved with the code change.
    static void renew(const OTPassContext& cx, REGINF* r, PFUNC_OPT* pf) {
        if (r->reg_renewtp->ch_regsz != 0 && pf && pf->stkacctopp) {
            if (trace(81)) std::printf(" Call rg_chsprel_vn()\n");
            rg_chsprel_vn(cx, r);
        }
    }
};
}  // namespace

void rg_chusereg_vn(const OTPassContext& cx, REGINF* f) { rg_renameInBody<RgFamilyVN>(cx, f); }

void rg_chsprel_vn(const OTPassContext& cx, REGINF* f) {
    FunctionVN fn;
    if (!f->reg_renewtp || !functionOf(f, "rg_chsprel_vn-1", &fn)) return;
    const bool vnq = (oc_cpumod(cx) & RG_VN_VNQ) != 0;
    const uint16_t optflg = (fn.record->sym_opt_attr2 & SYM_OPTIMIZE) ? 1 : 0;
    const int16_t delta = rg_stack_delta_vn(f->reg_renewtp->ch_regsz, optflg);
    const char* name = OBSymbolList::nameOf(f->reg_sym_pos);
    if (trace(81)) {
        std::printf(vnq ? " rg_chsprel_vnq() : symbol[%s]" : " rg_chsprel_vn() : symbol[%s]", name ? name : "");
        std::printf(" pfunc_opt_stkacctopp[0x%08x]\n", unsigned(uintptr_t(fn.function->stkacctopp)));
    }
    const uint32_t v = fn.symbol->m_value;
    for (STKACC* k = static_cast<STKACC*>(fn.function->stkacctopp); k; k = k->stkacc_nexttblp) {
        oc_poll();
        if (k->stkacc_chg != 0 || k->stkacc_reg == 0) continue;
        for (uint32_t t = 0; t < k->stkacc_cmdsize;) {
            oc_poll();
            const uint32_t a = v + k->stkacc_offset + t;
            RgDecodedVN d;
            if (!d.read(cx, fn.code, fn.objFile, fn.piecePos, a)) {
                oc_internal("8409", kSource, __LINE__, "OBobject Data is not Correct",
                            vnq ? "rg_chsprel_vnq" : "rg_chsprel_vn");
                return;
            }
            if (rg_chsprel_operands_vn(&d.t, oc_cpumod(cx), k->stkacc_eainf, delta)) {
                if (trace(101)) {
                    std::printf(vnq ? " @@rg_chsprel_vnq CHG Change SP Disp" : " @@rg_updat/rg_chsprel_vn CHG Change SP Disp");
                    std::printf(" Call oc_update_debug@@\n");
                }
                if (!writeBack(cx, fn, a, d)) {
                    oc_internal("8409", kSource, __LINE__, "OBobject Data is not Correct",
                                vnq ? "rg_chsprel_vnq" : "rg_chsprel_vn");
                    return;
                }
                if (trace(101))
                    std::printf(" obf_pos=0x%08x sub_pos=0x%08x sct_offset=0x%08x\n", unsigned(uintptr_t(fn.objFile)),
                                unsigned(uintptr_t(fn.piecePos)), unsigned(a));
            }
            t += d.length;
        }
    }
}

void rg_update_vn(const OTPassContext& cx) {
    oc_update_allcodch(cx, 1);
    oc_free_allcodch(cx);
    if (!rg_commitFunctions<RgFamilyVN>(cx)) return;
    if (trace(81)) std::printf(" Call rg_del_spreg_vn()\n");
    rg_del_spreg_vn(cx);
}

void rg_svrc_update(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                    CODCH* record) {
    OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    oc_update_symoff(cx, objFilePos, piecePos, offset, record);
    oc_codechg_obj(cx, piecePos, piece->m_object, record);
    oc_update_offset(cx, objFilePos, piecePos, offset, record);
    oc_basicblupdate(cx.tables, objFilePos, piecePos, offset, record);
    oc_update_secsub(cx, objFilePos, piecePos, record);
}

void rg_del_spreg_vn(const OTPassContext& cx) {
    // The routines deleted in this run, each told to the user once.
    DELSYM* deleted = nullptr;
    for (RG_DELSPREG* n = cx.registers.released; n; n = n->next) {
        oc_poll();
        if (!n->sym_pos) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        OBSymbol* s = OBSymbolList::at(n->sym_pos);
        SYM_OPT* o = s ? oc_getSymOpt_bySymbol(s, 0, "rg_del_spreg_vn-1") : nullptr;
        if (!o) continue;
        o->ref_cnt = n->ref_cnt;
        if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) f->call_cnt = n->call_cnt;
        if (n->ref_cnt != 0) continue;
        if (oc_CheckSymbolAt(n->sym_pos, 0x100)) {
            s->m_status |= 0x08;
            continue;
        }
        const SCT_SUB_OPT* r =
            oc_getSymOpt_bySubPos(cx.tables, nullptr, s->m_piece.get(), s->m_value, 0, "rg_del_spreg_vn-2");
        if (!r) continue;
        if (!o->objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
        if (file && oc_getMdlOpt(file) && !oc_CheckObfAt(o->objfil_posp, 1) && !(r->sub_opt_sctinf & 0x0800))
            oc_MakeDelSym(deleted, n->sym_pos);
    }
    for (DELSYM* d = deleted; d; d = d->delsym_nextp) {
        oc_poll();
        if (!d->delsym_posp) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        OBSymbol* s = OBSymbolList::at(d->delsym_posp);
        const CMPosition piecePos = s ? s->m_piece.get() : nullptr;
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const OBObject* code = SUB_AT(piecePos)->m_object;
        const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "rg_del_spreg_vn-2");
        if (!o) continue;
        if (!o->objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        // The whole routine goes, every exit of it: its symbol's extent, in
        // one deletion.
        const uint32_t off = s->m_value;
        if (!code || s->m_size < 2 || uint64_t(off) + s->m_size > code->getSize()) {
            oc_internal("8438", kSource, __LINE__, "OBObject Size not Correct", "rg_del_spreg_vn");
            return;
        }
        auto* c = oc_make<CODCH>();
        if (!c) return;
        c->chg_flg = COD_DEL;
        c->chg_old_sz = s->m_size;
        c->chg_new_sz = 0;
        c->chg_ob_off = off;
        c->obf_pos = o->objfil_posp;
        if (trace(101)) {
            std::printf(" @@rg_update/rg_del_spreg_vn@@ ");
            std::printf("DEL $sp_regsv$,$sp_regld$,$fpregsv$,$fpregld$\n");
            rg_dump_codch(c);
        }
        rg_svrc_update(cx, o->objfil_posp, piecePos, off, c);
        std::free(c);
        s->m_status |= 0x08;
    }
    if (deleted) {
        oc_delmsg(deleted);
        oc_FreeDelSym(deleted);
    }
    rg_free_released(cx);
}
