// The shared save and restore routines of the VN register pass: a group of
// equal save (or restore) codes that pays for a routine gets one, placed
// behind the last input piece of the section piece most copies share; each
// copy becomes a call (save) or a jump (restore) of it.  These changes are
// applied at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_vn.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/iop/oc_sni.h"
#include "OT/update/oc_symname.h"
#include "OT/update/oc_updat.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_stack_vn.h"
#include "OT/register/rg_svrcc_vn.h"

namespace {

const char kSource[] = "OT/rg_svrcc";
constexpr uint16_t kRts = 0x46;

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }
bool advanced(const OTPassContext& cx) { return oc_cpumod(cx) & CPUMOD_ADV; }

using Decoded = RgDecodedVN;

// The last optimizer record of a section piece's chain.
SCT_SUB_OPT* lastRecord(CMPosition piecePos) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    SCT_SUB_OPT* r = piece ? oc_subOptHead(piece) : nullptr;
    while (r && r->sub_opt_nexttblp) {
        oc_poll();
        r = r->sub_opt_nexttblp;
    }
    return r;
}

PFUNC_OPT* functionOf(CMPosition symbolPos, const char* tag) {
    SYM_OPT* o = symbolPos ? oc_getSymOpt_bySymPos(symbolPos, 1, tag) : nullptr;
    return o ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}

// The register nibble of an operand: its number, plus 8 for an En.
uint8_t nibble(const EA_TBL_VN& e) { return uint8_t((e.ea_reg & 7) | ((e.ea_reg & 0xF8) == VNR_E ? 8 : 0)); }

void emit2(std::vector<uint8_t>& v, uint8_t a, uint8_t b) {
    v.push_back(a);
    v.push_back(b);
}
void pushL(std::vector<uint8_t>& v, uint8_t r) { v.insert(v.end(), {0x01, 0x00, 0x6D, uint8_t(0xF0 + r)}); }
void pushW(std::vector<uint8_t>& v, uint8_t r) { emit2(v, 0x6D, uint8_t(0xF0 + r)); }
void popL(std::vector<uint8_t>& v, uint8_t r) { v.insert(v.end(), {0x01, 0x00, 0x6D, uint8_t(0x70 + r)}); }
void popW(std::vector<uint8_t>& v, uint8_t r) { emit2(v, 0x6D, uint8_t(0x70 + r)); }
void loadL(std::vector<uint8_t>& v, uint8_t d, uint8_t r) {
    v.insert(v.end(), {0x01, 0x00, 0x6F, uint8_t(0x70 + r), 0x00, d});
}
void loadW(std::vector<uint8_t>& v, uint8_t d, uint8_t r) { v.insert(v.end(), {0x6F, uint8_t(0x70 + r), 0x00, d}); }
void storeL(std::vector<uint8_t>& v, uint8_t r, uint8_t d) {
    v.insert(v.end(), {0x01, 0x00, 0x6F, uint8_t(0xF0 + r), 0x00, d});
}
void storeW(std::vector<uint8_t>& v, uint8_t r, uint8_t d) { v.insert(v.end(), {0x6F, uint8_t(0xF0 + r), 0x00, d}); }

// One instruction of the routine, with the trace text of its step.
struct Piece {
    std::vector<uint8_t> code;
    const char* what;
};

// Where a member's copy lies and how long it is: its save code, or its
// restore code with the frame pointer's pop, the return behind it and, for
// a function without restore code, its jump.
bool copyExtent(const OTPassContext& cx, const RG_SVRCPTN* m, uint8_t mode, uint32_t& at, uint32_t& length) {
    const OBSymbol* fs = m && m->svrcptn_sym_posp ? SYM_AT(m->svrcptn_sym_posp) : nullptr;
    SYM_OPT* o = fs ? oc_getSymOpt_bySymPos(m->svrcptn_sym_posp, 0, "rg_mksvrc_funccall_make_vn") : nullptr;
    const auto* f = o ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
    if (!f) return false;
    at = (mode ? f->rc_off : f->sv_off) + fs->m_value;
    length = uint32_t(mode ? f->rc_len : f->sv_len);
    if (mode) {
        if (!(m->svrcptn_svrc & SVRCPTN_OPTIMIZE)) length += advanced(cx) ? 6 : 4;
        if (m->svrcptn_svrc & SVRCPTN_RETURN) length += 2;
        if (f->rc_len == 0) length += 4;
    }
    return true;
}

// True when every copy of the group is code the codec knows, instruction by
// instruction to its exact end: only such copies can be replaced.
bool copiesDecode(const OTPassContext& cx, const RG_SVRCPTN* first, uint8_t mode) {
    for (const RG_SVRCPTN* m = first; m; m = m->svrcptn_same_nx) {
        oc_poll();
        uint32_t at = 0, length = 0;
        if (!copyExtent(cx, m, mode, at, length) || !m->svrcptn_sub_posp) return false;
        const OBObject* code = SUB_AT(m->svrcptn_sub_posp)->m_object;
        uint32_t done = 0;
        while (done < length) {
            Decoded d;
            const uint16_t k = d.decodeAt(cx, code, m->svrcptn_obf_posp, m->svrcptn_sub_posp, at + done);
            if (k < 2 || k == 0xFFFF) return false;
            done += k;
        }
        if (done != length) return false;
    }
    return true;
}

}  // namespace

std::vector<std::vector<uint8_t>> rg_mksvrc_body_vn(const OTPassContext& cx, const std::vector<RGRoutineReg>& regs,
                                                    uint8_t mode, uint8_t optimize, std::vector<const char*>* steps) {
    std::vector<Piece> out;
    auto add = [&](std::vector<uint8_t> c, const char* what) { out.push_back({std::move(c), what}); };
    const char* kMiddle = " @@funcdef_make_vn 2nd-Last rg_svrc_update@@\n";
    if (mode == 1) {
        for (const RGRoutineReg& r : regs) {
            std::vector<uint8_t> c;
            if (r.wide) popL(c, r.nibble);
            else popW(c, r.nibble);
            add(c, kMiddle);
        }
        if (!optimize) {
            std::vector<uint8_t> c;
            if (advanced(cx))
                popL(c, 6);
            else popW(c, 6);
            add(c, " @@funcdef_make_vn FP rg_svrc_update@@\n");
        }
    } else if (!regs.empty()) {
        const bool normal = !(oc_cpumod(cx) & 0x100);
        const RGRoutineReg& p1 = regs.front();
        uint8_t t = 0;
        bool subs = false;
        if (normal && p1.wide) {
            add({0x1B, 0x87}, kMiddle);
            t = 2;
            subs = true;
        }
        bool seen32 = false;
        uint8_t L = 0;
        for (size_t k = 1; k < regs.size(); ++k) {
            std::vector<uint8_t> c;
            if (regs[k].wide) {
                pushL(c, regs[k].nibble);
                t = uint8_t(t + 4);
                seen32 = true;
                L = regs[k].nibble;
            } else {
                pushW(c, regs[k].nibble);
                t = uint8_t(t + 2);
            }
            add(c, kMiddle);
        }
        if (!seen32) L = regs.back().nibble;
        const bool adv = advanced(cx);
        const int n = adv && !seen32 ? 2 : 1;
        for (int i = 1; i <= n; ++i) {
            std::vector<uint8_t> load, push;
            if (adv && seen32) {
                loadL(load, t, L);
                pushL(push, L);
                t = uint8_t(t + 4);
            } else {
                loadW(load, uint8_t(t + 2 * (n - i)), L);
                pushW(push, L);
                t = uint8_t(t + 2);
            }
            add(load, " @@funcdef_make_vn 1st/3rd rg_svrc_update@@\n");
            add(push, " @@funcdef_make_vn 2nd/4th rg_svrc_update@@\n");
        }
        const uint8_t d = subs ? uint8_t(t - 2) : t;
        std::vector<uint8_t> c;
        if (p1.wide) storeL(c, p1.nibble, d);
        else storeW(c, p1.nibble, d);
        add(c, " @@funcdef_make_vn First rg_svrc_update@@\n");
    }
    add({0x54, 0x70}, " @@funcdef_make_vn RTS rg_svrc_update@@\n");
    std::vector<std::vector<uint8_t>> body;
    for (Piece& p : out) {
        body.push_back(std::move(p.code));
        if (steps) steps->push_back(p.what);
    }
    return body;
}

CMPosition rg_mksvrc_funcsym_make_vn(const OTPassContext& cx, RG_SVRCPTN* x, const char* name, uint32_t size) {
    const CMPosition q = x ? x->svrcptn_sub_posp : nullptr;
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    SCT_SUB_OPT* l = lastRecord(q);
    if (!l || !l->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const CMPosition sym = oc_make_sym(cx.tables, l->sub_opt_objfil_posp, q, name, 0x12, 1);
    if (!sym) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    SYM_OPT* o = oc_getSymOpt_bySymPos(sym, 1, "rg_mksvrc_funcsym_make_vn-1");
    if (!o) return nullptr;
    auto* f = oc_make<PFUNC_OPT>();
    if (!f) return nullptr;
    o->persymp = f;
    const OBObjectSectionSub* input = oc_getObObSub(l, "rg_mksvrc_funcsym_make_vn");
    OBSymbol* s = SYM_AT(sym);
    const uint32_t end = input ? input->m_offset + input->m_size : 0;
    s->m_value = (end + 1) & ~1u;
    s->m_size = size;
    o->sym_opt_sizeinf = 0x400;
    o->sym_opt_attr = SYM_FUNCTION;
    o->sym_opt_showinf |= CRT_SYM;
    f->sni_own_p = oc_SNI_Own_Add(cx.reader, l->sub_opt_objfil_posp, q, sym, 0);
    f->stacksize = (x->svrcptn_svrc & SVRCPTN_RESTORE) ? 0 : advanced(cx) ? 4 : 2;
    CMMessage::instance().putMessage(2, name, "register");
    return sym;
}

void rg_mksvrc_funcdef_make_vn(const OTPassContext& cx, RG_SVRCPTN* x, CMPosition routine, uint8_t mode) {
    if (!routine || !x || !x->svrcptn_sym_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const CMPosition q = x->svrcptn_sub_posp;
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const PFUNC_OPT* f = functionOf(x->svrcptn_sym_posp, "rg_mksvrc_funcdef_make_vn");
    const OBSymbol* fs = SYM_AT(x->svrcptn_sym_posp);
    const SCT_SUB_OPT* l = lastRecord(q);
    const CMPosition b = l ? l->sub_opt_objfil_posp : nullptr;
    if (!f || !fs) return;
    const OBObject* code = SUB_AT(q)->m_object;
    const uint32_t start = (mode ? f->rc_off : f->sv_off) + fs->m_value;
    const int32_t length = mode ? f->rc_len : f->sv_len;
    // The member's new code, register by register.
    std::vector<RGRoutineReg> regs;
    for (uint32_t c = start; int64_t(c) < int64_t(start) + length;) {
        oc_poll();
        if (!code || c >= code->getSize()) {
            oc_internal("8430", kSource, __LINE__, "OBOject Size is not Correct", "rg_mksvrc_funcdef_make_vn");
            return;
        }
        Decoded d;
        const uint16_t k = d.decodeAt(cx, code, b, q, c);
        if (k < 2 || k == 0xFFFF) {
            oc_internal("8431", kSource, __LINE__, "OBOject Data is not Correct", "rg_mksvrc_funcdef_make_vn");
            return;
        }
        c += k;
        if (d.t.psd_op == kRts) continue;
        if (d.t.psd_eacnt == 0) {
            oc_internal("8432", kSource, __LINE__, "OBOject EA Data is not Correct", "rg_mksvrc_funcdef_make_vn");
            return;
        }
        const EA_TBL_VN& e = d.e[mode == 0 ? 0 : (d.t.psd_eacnt > 1 ? 1 : 0)];
        regs.push_back({nibble(e), d.t.psd_size == 4});
    }
    std::vector<const char*> steps;
    const auto body = rg_mksvrc_body_vn(cx, regs, mode, (x->svrcptn_svrc & SVRCPTN_OPTIMIZE) ? 1 : 0, &steps);
    OBSymbol* s = SYM_AT(routine);
    uint32_t emitted = 0;
    for (size_t k = 0; k < body.size(); ++k) {
        oc_poll();
        CODCH c{};
        c.chg_flg = COD_ADD;
        std::memcpy(c.chg_code, body[k].data(), body[k].size());
        c.chg_new_sz = uint32_t(body[k].size());
        c.chg_ob_off = s->m_value + emitted;
        c.obf_pos = b;
        if (trace(101)) {
            std::printf("%s", steps[k]);
            rg_dump_codch(&c);
        }
        rg_svrc_update(cx, b, q, c.chg_ob_off, &c);
        emitted += c.chg_new_sz;
    }
    s->m_size -= emitted;
    if (DWMain* dw = oc_getDwarfManager(cx)) {
        if (!b) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectSectionSub* input = oc_getObObSub(l, "rg_mksvrc_funcdef_make_vn");
        dw->optInsert(q, input ? input->m_offset : 0, s->m_value, emitted);
    }
}

OFFINF_VN* rg_mksvrc_offinf_make(CMPosition target, CMPosition piecePos, uint32_t relocation, CMPosition objFilePos,
                                 CMPosition inputPiece, uint32_t offset, uint8_t mode) {
    if (!target) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    auto count = [](CMPosition p, const char* tag) {
        SYM_OPT* o = oc_getSymOpt_bySymPos(p, 1, tag);
        if (!o) return;
        ++o->ref_cnt;
        if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) ++f->call_cnt;
    };
    count(target, "rg_mksvrc_offinf_make-1");
    if (oc_CheckSymbolAt(target, 0x100)) {
        const OBSymbol* t = SYM_AT(target);
        if (t && t->m_link.get()) count(t->m_link.get(), "rg_mksvrc_offinf_make-2");
    }
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    auto* r = oc_make<OFFINF_VN>();
    if (!r) return nullptr;
    r->objfil_posp = objFilePos;
    r->obsecsub_posp = inputPiece;
    r->secsub_posp = piecePos;
    const auto* input = inputPiece ? static_cast<const OBObjectSectionSub*>(inputPiece->m_data) : nullptr;
    r->secoffset = offset - (input ? input->m_offset : 0);
    r->symtbl_posp = target;
    r->reltblp_posp = relocation;
    r->off_bra_kind = r->off_bra_kindc = mode ? (VNBRA_REL | VNBRA_JMP) : (VNBRA_REL | VNBRA_JSR);
    return r;
}

void rg_mksvrc_funccall_make_vn(const OTPassContext& cx, RG_SVRCPTN* first, CMPosition routineFile, CMPosition routine,
                                uint8_t mode) {
    if (!routineFile) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const CMPosition routineModule = OBF_AT(routineFile)->m_module;
    const OBSymbol* rs = SYM_AT(routine);
    const char* name = routine ? OBSymbolList::nameOf(routine) : nullptr;
    for (RG_SVRCPTN* m = first; m; m = m->svrcptn_same_nx) {
        oc_poll();
        const OBSymbol* fs = m->svrcptn_sym_posp ? SYM_AT(m->svrcptn_sym_posp) : nullptr;
        if (!fs || !rs) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const PFUNC_OPT* f = functionOf(m->svrcptn_sym_posp, "rg_mksvrc_funccall_make_vn");
        const CMPosition q = m->svrcptn_sub_posp;
        if (!q) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        if (!f) continue;
        OBObject* code = SUB_AT(q)->m_object;
        uint32_t at = 0, old = 0;
        copyExtent(cx, m, mode, at, old);
        // The symbol to call: the routine in its own module, a reference of
        // the module an earlier member made, or a new reference.
        if (!m->svrcptn_obf_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const CMPosition module = OBF_AT(m->svrcptn_obf_posp)->m_module;
        CMPosition t = nullptr;
        if (module == routineModule) {
            t = routine;
        } else {
            for (const RG_SVRCPTN* e = first; e != m && !t; e = e->svrcptn_same_nx)
                if (e->svrcptn_obf_posp && OBF_AT(e->svrcptn_obf_posp)->m_module == module) t = e->svrcptn_sym_posp;
        }
        if (!t) {
            t = oc_make_sym(cx.tables, m->svrcptn_obf_posp, nullptr, name, 0x12, 0);
            if (!t) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            if (SYM_OPT* o = oc_getSymOpt_bySymPos(t, 0, "rg_mksvrc_funccall_make_vn")) {
                o->sym_opt_sizeinf = 0x400;
                o->sym_opt_attr = SYM_FUNCTION;
                o->persymp = oc_make<PFUNC_OPT>();
            }
        }
        m->svrcptn_sym_posp = t;
        // The call's relocation, at its address field.
        const uint32_t field = at + ((oc_cpumod(cx) & (CPUMOD_VN3L | CPUMOD_VN3)) ? 2 : 1);
        OBRelocationTerm term;
        term.m_symbol = t;
        term.m_type = cf_reltype(true, (oc_cpumod(cx) & (CPUMOD_VN3L | CPUMOD_VN3)) ? 2 : 3, cx.globals.m_spaceLimit);
        OBRelocationList* list = cx.tables.m_relocations;
        OCRelPos rel = oc_search_reltbl(cx, m->svrcptn_obf_posp, q, field);
        if (rel == OC_NOREL) rel = oc_make_reltbl(cx, module, q, field, &term, 1, 1);
        if (rel == OC_NOREL || !list) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return;
        }
        list->setInstructionTop(oc_relIndex(cx, rel), at);
        if (auto* ro = oc_getRelOpt(*list, rel)) ro->rel_opt_accinf = 0x0C;
        OFFINF_VN* off = rg_mksvrc_offinf_make(t, q, rel, m->svrcptn_obf_posp, m->svrcptn_obs_posp, at, mode);
        // The first old instruction becomes the call.
        Decoded d;
        const uint16_t k = d.decodeAt(cx, code, m->svrcptn_obf_posp, q, at);
        if (k == 0) {
            oc_internal("8433", kSource, __LINE__, "OBOject Size is not Correct(1)", "rg_mksvrc_funccall_make_vn");
            return;
        }
        if (k < 2 || k == 0xFFFF) {
            oc_internal("8434", kSource, __LINE__, "OBOject Data is not Correct(1)", "rg_mksvrc_funccall_make_vn");
            return;
        }
        CODCH c{};
        c.chg_flg = COD_CHG;
        const uint8_t call[4] = {uint8_t(mode ? 0x5A : 0x5E), 0, 0, 0};
        std::memcpy(c.chg_code, call, 4);
        c.chg_old_sz = k;
        c.chg_new_sz = 4;
        c.chg_ob_off = at;
        c.obf_pos = m->svrcptn_obf_posp;
        c.chg_rel_posp = rel;
        auto debug = [&](CODCH& r) {
            if (trace(101)) {
                std::printf(" @@funccall_make_vn oc_update_debug@@\n");
                std::printf(" obf_pos=0x%08x sub_pos=0x%08x svrc_start=0x%08x\n",
                            unsigned(uintptr_t(m->svrcptn_obf_posp)), unsigned(uintptr_t(q)), unsigned(at));
            }
            oc_update_debug(cx, m->svrcptn_obf_posp, q, at, &r, 0);
        };
        if (trace(101)) {
            std::printf(" @@funccall_make_vn CHG to JSR/JMP@@\n");
            rg_dump_codch(&c);
        }
        rg_svrc_update(cx, m->svrcptn_obf_posp, q, at, &c);
        debug(c);
        if (off)
            in_Chain_Offtbl_VN(cx, OBF_AT(m->svrcptn_obf_posp), "rg_mksvrc_funccall_make_vn", m->svrcptn_obs_posp,
                               off->secoffset, off);
        oc_SNI_Child_Add(m->svrcptn_obf_posp, q, t, at);
        // The rest of the old code goes; each deletion closes its gap.
        for (uint32_t removed = k; removed < old;) {
            oc_poll();
            Decoded r;
            const uint16_t n = r.decodeAt(cx, code, m->svrcptn_obf_posp, q, at + 4);
            if (n == 0) {
                oc_internal("8433", kSource, __LINE__, "OBOject Size is not Correct(2)", "rg_mksvrc_funccall_make_vn");
                return;
            }
            if (n < 2 || n == 0xFFFF) {
                oc_internal("8434", kSource, __LINE__, "OBOject Data is not Correct(2)", "rg_mksvrc_funccall_make_vn");
                return;
            }
            CODCH del{};
            del.chg_flg = COD_DEL;
            del.chg_old_sz = n;
            del.chg_ob_off = at + 4;
            del.obf_pos = m->svrcptn_obf_posp;
            if (trace(101)) {
                std::printf(" @@funccall_make_vn Del Old Code@@\n");
                rg_dump_codch(&del);
            }
            rg_svrc_update(cx, m->svrcptn_obf_posp, q, at + 4, &del);
            debug(del);
            removed += n;
        }
    }
}

void rg_mksvrc_cnt_vn(const OTPassContext& cx) {
    if (trace(71)) {
        std::printf("rg_mksvrc_cnt_vn\n");
        ex_RG_SVRCPTN_Dump(cx, nullptr);
    }
    while (cx.registers.candidates.head) {
        oc_poll();
        uint8_t mode = 0;
        RG_SVRCPTN* g = rg_mksvrc_group_vn(cx, mode);
        if (!g) break;
        uint32_t size = 0;
        if (rg_mksvrc_judge_vn(cx, g, mode, size) != 1) continue;
        // A group with a copy the codec cannot read keeps its copies.
        if (!copiesDecode(cx, g, mode)) continue;
        const char* name = oc_mk_symname(cx, mode == 0 ? 0x10 : 0x20);
        if (!name) return;
        RG_SVRCPTN* x = rg_mksvrc_place_vn(g);
        const CMPosition s = rg_mksvrc_funcsym_make_vn(cx, x, name, size);
        if (!s) return;
        const CMPosition routineFile = x->svrcptn_obf_posp;
        rg_mksvrc_funcdef_make_vn(cx, x, s, mode);
        rg_mksvrc_funccall_make_vn(cx, g, routineFile, s, mode);
    }
    if (trace(72)) {
        std::printf(">>----- RG After Same Symbol data -----<<\n");
        if (OBLinkModel* m = cx.tables.m_model)
            for (CMPosition p = m->m_symbols.getList().getHeadPosition(); p; p = p->m_next) ex_OBSymbol_1_Dump(p);
    }
}
