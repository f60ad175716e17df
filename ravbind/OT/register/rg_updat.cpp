// The commit of the register pass: the recorded changes applied at once, then
// per function the renamed registers of its body and the stack accesses
// that reach across its changed save area; or the release of everything the
// pass recorded, leaving the code as loaded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_obj.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/register/rg_asm_vn.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_updat.h"
#include "OT/register/rg_svrcc_vn.h"

namespace {
const char kSource[] = "OT/rg_updat";

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

PFUNC_OPT* functionOf(const SYM_OPT* o) {
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}

void freeRecord(REGINF* r) { rg_free_reginf_record(r); }

struct Instruction {
    PSDTBL t{};
    EA_TBL_KX ea[2]{};
    uint8_t bytes[14]{};
};

// Decodes at a piece offset; the length, or -1.
int32_t decode(const OTPassContext& cx, const OBObject* code, CMPosition objFile, CMPosition piecePos, uint32_t offset,
               Instruction* d) {
    *d = Instruction{};
    if (!code || offset >= code->getSize()) return -1;
    const uint32_t n = std::min<uint32_t>(14, code->getSize() - offset);
    if (!code->getAt(offset, d->bytes, n)) return -1;
    d->t.psd_eatbl[0] = &d->ea[0];
    d->t.psd_eatbl[1] = &d->ea[1];
    const uint16_t k = oc_obtopse(cx, n, d->bytes, objFile, piecePos, offset, &d->t);
    return k == 0xFFFF || k < 2 ? -1 : int32_t(k);
}

// Writes an edited instruction back in place (it keeps its size).
bool writeBack(const OTPassContext& cx, CMPosition objFile, CMPosition piecePos, OBObject* code, uint32_t offset,
               Instruction* d, uint8_t flags) {
    OBJCODE out{};
    if (oc_psetoob(cx.tables, &d->t, &out) != 0 || out.objlen <= 0 || out.objlen > 10) return false;
    CODCH c{};
    c.chg_flg = flags;
    c.obf_pos = objFile;
    std::copy(out.objdata, out.objdata + out.objlen, c.chg_code);
    c.chg_new_sz = uint32_t(out.objlen);
    c.chg_old_sz = c.chg_new_sz;
    c.chg_ob_off = offset;
    c.chg_rel_posp = d->t.psd_rel_posp;
    if (trace(101)) rg_dump_codch(&c);
    oc_codechg_obj(cx, piecePos, code, &c);
    oc_freeGapChain(&c);
    oc_update_debug(cx, objFile, piecePos, offset, &c, 0);
    return true;
}

}  // namespace

bool rg_function_of_record(const REGINF* f, const char* tag, RgFunction* fn) {
    fn->flags = COD_CHG;
    if (!f->reg_sym_pos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    fn->symbol = OBSymbolList::at(f->reg_sym_pos);
    fn->record = fn->symbol ? oc_getSymOpt_bySymbol(fn->symbol, 1, tag) : nullptr;
    fn->function = functionOf(fn->record);
    if (!fn->function) return false;
    fn->piecePos = fn->symbol->m_piece.get();
    if (!fn->piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    fn->code = SUB_AT(fn->piecePos) ? SUB_AT(fn->piecePos)->m_object : nullptr;
    fn->objFile = fn->record->objfil_posp;
    if (fn->record->sym_opt_attr2 & SYM_OPTIMIZE) fn->flags = COD_CHG | COD_DELAY;
    return fn->code != nullptr;
}

void rg_free_reginf_record(REGINF* r) {
    rg_free_regchg(r->reg_regchgp);
    std::free(r->reg_renewtp);
    for (FATHFUNC* p = r->reg_fathctp; p;) {
        FATHFUNC* n = p->fath_nexttblp;
        std::free(p);
        p = n;
    }
    std::free(r);
}

void rg_release_reginf(const OTPassContext& cx) {
    RGState& st = cx.registers;
    for (REGINF* r = st.head; r;) {
        oc_poll();
        REGINF* n = r->reg_nxregtp;
        freeRecord(r);
        r = n;
    }
    st.head = nullptr;
    oc_free_allcodch(cx);
    if (!(cx.globals.m_cpuMode & 0x60)) rg_free_vn_lists(cx);
}

OFFINF_KX* rg_isLitrPool_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t a) {
    SCT_SUB_OPT* r = oc_getSymOpt_bySubPos(tables, nullptr, piecePos, a, 0, "rg_isLitrPool_kx-1");
    if (!r) return nullptr;
    if (!r->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const OBObjectSectionSub* ob = oc_getObObSub(r, "rg_isLitrPool_kx");
    return rg_litr_at_kx(r->sub_opt_offinftopp, ob ? ob->m_offset : 0, a);
}

void rg_updateLitr_kx(const OTPassContext& cx, OFFINF_KX* e, CMPosition piecePos, uint32_t a, int16_t delta, uint8_t mode) {
    const auto* l = static_cast<const LITRINF*>(e->off_infptr);
    const uint32_t w = l && l->litr_size4 ? 4 : 2;
    OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    OBObject* code = piece ? piece->m_object : nullptr;
    if (!code) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (a + w > code->getSize()) {
        oc_internal("8425", kSource, __LINE__, "OBObject is not Correct", "rg_updateLitr_kx");
        return;
    }
    uint8_t b[4];
    if (!code->getAt(a, b, w)) {
        oc_internal("8426", kSource, __LINE__, "OBObject Get Size is not Correct", "rg_updateLitr_kx");
        return;
    }
    if (!rg_update_litr_kx(b, w, oc_cpulittle(cx) ? 0 : 1, delta, mode)) {
        cx.registers.go = 0;
        return;
    }
    if (mode == 1) return;
    if (!code->setAt(a, b, w))
        oc_internal("8427", kSource, __LINE__, "OBObject Set Size is not Correct", "rg_updateLitr_kx");
}

void rg_chsprel_kx(const OTPassContext& cx, REGINF* f, uint8_t mode) {
    RgFunction fn;
    if (!f->reg_renewtp || !rg_function_of_record(f, "rg_chsprel_kx-1", &fn)) return;
    const int32_t delta = 2 * int32_t(f->reg_renewtp->ch_regsz);
    if (trace(101)) {
        std::printf(" @@@@@rg_updat/rg_chsprel_kx@@@@@\n");
        std::printf(" name[%s] @@@\n", OBSymbolList::nameOf(f->reg_sym_pos));
    }
    const uint32_t v = fn.symbol->m_value;
    for (STKACC* k = static_cast<STKACC*>(fn.function->stkacctopp); k; k = k->stkacc_nexttblp) {
        oc_poll();
        if (trace(101)) ex_STKACC_Dump(k);
        if (k->stkacc_chg != 0 || k->stkacc_reg == 0) continue;
        if (mode == 0 && trace(81)) std::printf(" rg_chsprel: STACK ACCESS OFFSET CHANGE\n");
        const uint32_t a = v + k->stkacc_offset;
        if (OFFINF_KX* e = rg_isLitrPool_kx(cx.tables, fn.piecePos, a)) {
            rg_updateLitr_kx(cx, e, fn.piecePos, a, int16_t(delta), mode);
            if (cx.registers.go != 1) return;
            continue;
        }
        Instruction d;
        const int32_t length = decode(cx, fn.code, fn.objFile, fn.piecePos, a, &d);
        const uint32_t s = (d.t.psd_size & 0x04) ? 4 : (d.t.psd_size & 0x02) ? 2 : 1;
        int32_t field = 0;
        EA_TBL_KX* changed = nullptr;
        // The first operand that holds the stack displacement takes it.
        if (length > 0 && d.t.psd_op != 117) {
            static const struct {
                int operand;
                uint8_t kind;
            } kRules[] = {{0, KXEA_DISP4}, {1, KXEA_DISP4}, {0, KXEA_IMM}, {0, KXEA_DISP12}, {1, KXEA_DISP12},
                          {0, KXEA_IMM20}};
            for (const auto& rule : kRules) {
                EA_TBL_KX& e = d.ea[rule.operand];
                if (rule.operand >= d.t.psd_eacnt || e.ea_type != rule.kind) continue;
                if (rg_stack_disp_kx(rule.kind, e.ea_const, s, delta, &field)) changed = &e;
                break;
            }
        }
        if (!changed) {
            // No encoding follows the moved save area: the pass is given up.
            cx.registers.go = 0;
            return;
        }
        if (mode == 1) continue;
        changed->ea_const = field;
        if (!writeBack(cx, fn.objFile, fn.piecePos, fn.code, a, &d, fn.flags)) {
            cx.registers.go = 0;
            return;
        }
    }
}

void rg_skipLitrPool_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t* o, uint32_t* e) {
    SCT_SUB_OPT* r = oc_getSymOpt_bySubPos(tables, nullptr, piecePos, *o, 0, "rg_skipLitrPool_kx-1");
    if (!r) return;
    if (!r->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectSectionSub* ob = oc_getObObSub(r, "rg_skipLitrPool_kx");
    rg_skip_litr_kx(r->sub_opt_offinftopp, ob ? ob->m_offset : 0, piecePos, o, e);
}

namespace {
// The KX family: the whole function, its literal pools stepped over.
struct RgFamilyKX {
    using Decoded = Instruction;
    static constexpr const char* kRename = "rg_ch_regname_kx";
    static bool trace(uint32_t n) { return ::trace(n); }
    static void body(const RgFunction& fn, uint32_t* start, uint32_t* end) {
        *start = fn.symbol->m_value;
        *end = fn.symbol->m_value + fn.symbol->m_size;
    }
    static void skipLiterals(const OTPassContext& cx, const RgFunction& fn, uint32_t* start, uint32_t* end) {
        rg_skipLitrPool_kx(cx.tables, fn.piecePos, start, end);
    }
    static bool decode(const OTPassContext& cx, const RgFunction& fn, uint32_t at, Instruction& d, uint32_t* length) {
        const int32_t k = ::decode(cx, fn.code, fn.objFile, fn.piecePos, at, &d);
        if (k < 0) return false;
        *length = uint32_t(k);
        return true;
    }
    static bool rename(const OTPassContext&, const REGCHG* change, Instruction& d, uint8_t* before, uint8_t* after) {
        return rg_ch_regname_kx(change, &d.t, before, after);
    }
    static void traceRename(uint8_t before, uint8_t after) {
        if (trace(81)) std::printf(" rg_ch_regname_kx: REGSITER CHANGE : R%02d -> R%02d\n", int(before), int(after));
    }
    static bool writeBack(const OTPassContext& cx, const RgFunction& fn, uint32_t at, Instruction& d) {
        return ::writeBack(cx, fn.objFile, fn.piecePos, fn.code, at, &d, fn.flags);
    }
    static void renameBody(const OTPassContext& cx, REGINF* r) { rg_chusereg(cx, r); }
    static void renew(const OTPassContext& cx, REGINF* r, PFUNC_OPT* pf) {
        const RG_RENEW* w = r->reg_renewtp;
        // Each saved register takes 4 bytes of stack; a size that would
        // fall below zero (the recorded size left the save area out) is
        // kept rather than wrapped.
        if (pf && pf->stacksize != 0xFFFFFFFFu) {
            const int64_t size = int64_t(pf->stacksize) + 2 * int64_t(w->ch_regsz);
            if (size >= 0) pf->stacksize = uint32_t(size);
        }
        if (w->ch_regsz != 0 && pf && pf->stkacctopp) {
            if (trace(81)) std::printf(" Call rg_chsprel_kx()\n");
            rg_chsprel_kx(cx, r, 0);
        }
    }
};
}  // namespace

void rg_chusereg(const OTPassContext& cx, REGINF* f) { rg_renameInBody<RgFamilyKX>(cx, f); }

void rg_update(const OTPassContext& cx) {
    RGState& st = cx.registers;
    if (!(cx.globals.m_cpuMode & 0x60)) {
        rg_update_vn(cx);
        return;
    }
    rg_off_check_kx(cx);
    if (st.go != 1) {
        rg_release_reginf(cx);
        return;
    }
    for (REGINF* r = st.head; r; r = r->reg_nxregtp) {
        oc_poll();
        if (!r->reg_sym_pos) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const OBSymbol* s = OBSymbolList::at(r->reg_sym_pos);
        const SYM_OPT* o = oc_getSymOpt_bySymPos(r->reg_sym_pos, 1, "rg_update-1");
        const PFUNC_OPT* pf = functionOf(o);
        if (s && !oc_CheckSymbol(s, 0xF) && pf && pf->stkacctopp && r->reg_renewtp) rg_chsprel_kx(cx, r, 1);
        if (st.go != 1) {
            // A stack access that no encoding reaches once the save area
            // moved: the functions stay as loaded.
            rg_release_reginf(cx);
            CMMessage::instance().putMessage(1400);
            return;
        }
    }
    oc_update_allcodch(cx, 1);
    oc_free_allcodch(cx);
    rg_commitFunctions<RgFamilyKX>(cx);
}

namespace {
const uint16_t kMov = 33;  // MOV Rm,Rn
}  // namespace

uint16_t rg_frame_untracked_kx(const OTPassContext& cx, CMPosition symbolPos) {
    REGINF probe{};
    probe.reg_sym_pos = symbolPos;
    RgFunction fn;
    if (!rg_function_of_record(&probe, "rg_frame_untracked_kx", &fn)) return 1;
    const uint32_t v = fn.symbol->m_value;
    const uint32_t frame = fn.function->stacksize == 0xFFFFFFFFu ? 0 : fn.function->stacksize;
    auto recorded = [&](uint32_t at) {
        for (const STKACC* k = static_cast<const STKACC*>(fn.function->stkacctopp); k; k = k->stkacc_nexttblp)
            if (v + k->stkacc_offset == at) return true;
        return false;
    };
    // A copy of the stack pointer in the frame register addresses the frame
    // as the stack pointer does.
    bool framePointer = false;
    // An access indexed by R0 follows when R0 was just loaded with a
    // recorded frame offset.
    bool offsetInR0 = false;
    uint32_t start = v, end = v + fn.symbol->m_size;
    while (start < end) {
        oc_poll();
        rg_skipLitrPool_kx(cx.tables, fn.piecePos, &start, &end);
        if (start >= end) break;
        Instruction d;
        const int32_t k = decode(cx, fn.code, fn.objFile, fn.piecePos, start, &d);
        if (k < 0) return 1;
        if (d.t.psd_op == kMov && d.ea[0].ea_type == KXEA_REG && d.ea[0].ea_reg == 0x1F &&
            d.ea[1].ea_type == KXEA_REG && d.ea[1].ea_reg == 0x1E)
            framePointer = true;
        const uint32_t s = (d.t.psd_size & 0x04) ? 4 : (d.t.psd_size & 0x02) ? 2 : 1;
        for (int i = 0; i < 2 && i < d.t.psd_eacnt; ++i) {
            const EA_TBL_KX& e = d.ea[i];
            const bool base = e.ea_reg == 0x1F || (framePointer && e.ea_reg == 0x1E);
            if (!base) continue;
            if (e.ea_type == KXEA_R0IDX && !offsetInR0) return 1;
            if ((e.ea_type == KXEA_DISP4 || e.ea_type == KXEA_DISP12) && uint32_t(e.ea_const) * s >= frame &&
                !recorded(start))
                return 1;
        }
        offsetInR0 = recorded(start) && d.ea[1].ea_type == KXEA_REG && d.ea[1].ea_reg == 0x10;
        start += uint32_t(k);
    }
    return 0;
}
