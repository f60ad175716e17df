// The register save and restore pass over the link: the whole-program checks
// of the KX family, the per-function records made from the call graph, and
// the walk that decides every function (callees before callers) and either
// commits the recorded changes or drops them all.
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_register.h"
#include "OT/setup/in_devtb.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/register/rg_asm_vn.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_svrcc_vn.h"

namespace {
// Runs the register pass over a whole link: it turns the call-graph output into REGINF records,
// refuses links whose layout or shared stack accesses rule the pass out, and then walks the
// functions in list order. For each one, classify says whether it may be treated, rg_main picks
// one of three actions from what is known of its callers, and decide or decideVN records the code
// change. The steps share cx.registers: a cleared go flag stops the walk. Nothing is committed
// until the walk has ended with go still 1; otherwise the records are released and the moved stack
// sizes are put back.
const char kSource[] = "OT/rg_main";

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

// persymp is an untyped pointer, and the function bit is what allows the cast to PFUNC_OPT.
// Callers can pass null and test a single result.
PFUNC_OPT* functionOf(const SYM_OPT* o) {
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}

const char* nameOf(CMPosition p) {
    const char* n = p ? OBSymbolList::nameOf(p) : nullptr;
    return n ? n : "";
}

// The optimizer record of the input piece that holds a symbol's start.
SCT_SUB_OPT* pieceRecordAt(const OCLinkTables& tables, const OBSymbol* s, CMPosition objFile, const char* tag) {
    CMPosition q = s ? s->m_piece.get() : nullptr;
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    return oc_getSymOpt_bySubPos(tables, objFile, q, s->m_value, 0, tag);
}

// A null symbol counts as not marked. Callers that need the symbol to exist have to test for it
// separately.
bool marked(const OBSymbol* s, uint16_t flag) { return s && oc_CheckSymbol(s, flag); }

// The link's tables, each after its header line; at the end the start list's
// header has no trailing dashes.
void dumpLinkTables(const OTPassContext& cx, const char* when) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    // The first letter of the label tells the two dumps apart, so the label passed in has to be
    // Start or End.
    const bool end = when[0] == 'E';
    std::printf(">>----- RG %s OBModule data -----<<\n", when);
    m->m_modules.dump();
    std::printf(">>----- RG %s OBObjectFile data -----<<\n", when);
    m->m_objectFiles.dump(m->m_sectionNames);
    std::printf(">>----- RG %s OBStr data(getSectionName) -----<<\n", when);
    m->m_sectionNames.dump();
    std::printf(">>----- RG %s OBSection data -----<<\n", when);
    m->m_sections.dump("");
    std::printf(">>----- RG %s OBSectionSub data -----<<\n", when);
    m->m_pieces.dump("");
    std::printf(">>----- RG %s OBRelocation data -----<<\n", when);
    if (OBRelocationList* r = cx.tables.m_relocations) r->dump("");
    std::printf(end ? ">>----- RG %s OBStart data <<\n" : ">>----- RG %s OBStart data -----<<\n", when);
    ob_startList().dumpStartList();
    std::fflush(stdout);
}

// Every symbol with its optimizer record and, at the start, each stack access
// of a function.
void dumpSymbols(const OTPassContext& cx, bool start) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    std::printf(">>----- RG %s OBSymbol & SYM_OPT data -----<<\n", start ? "Start" : "End");
    for (CMPosition p = m->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        ex_OBSymbol_1_Dump(p);
        const OBSymbol* s = OBSymbolList::at(p);
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        if (!o) continue;
        ex_sym_opt_Dump(o);
        const PFUNC_OPT* f = functionOf(o);
        // Stack accesses are listed at the start alone; the end dump stops after the optimizer
        // record.
        if (!start || !f) continue;
        for (const STKACC* a = static_cast<const STKACC*>(f->stkacctopp); a; a = a->stkacc_nexttblp) {
            oc_poll();
            std::printf(" RG START STACKOFFSET=0x%08x size=0x%08x", unsigned(a->stkacc_offset),
                        unsigned(a->stkacc_cmdsize));
            std::printf(" reg=0x%02x chg=0x%02x\n", unsigned(uint8_t(a->stkacc_reg)), unsigned(uint8_t(a->stkacc_chg)));
        }
    }
    std::fflush(stdout);
}

void startDumps(const OTPassContext& cx) {
    if (trace(1)) dumpLinkTables(cx, "Start");
    if (trace(3)) dumpSymbols(cx, true);
}

void endDumps(const OTPassContext& cx) {
    if (trace(1)) dumpLinkTables(cx, "End");
    if (trace(3)) dumpSymbols(cx, false);
}
}  // namespace

void rg_clear_state(const OTPassContext& cx) {
    // The reset drops the lists' heads, so their records go first.
    rg_free_vn_lists(cx);
    // The list head is the one member that survives the reset. A caller that wants an empty state
    // has to null it beforehand, as rg_main does.
    REGINF* head = cx.registers.head;
    cx.registers = RGState{};
    cx.registers.head = head;
}

// One section aligned to 16 or 32 is enough for rg_main to leave the whole link as it is, not just
// the functions in that section.
uint16_t rg_check_align_kx(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return 0;
    for (CMPosition p = m->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* s = OBSectionList::at(p);
        if (s && (s->m_align == 16 || s->m_align == 32)) return 1;
    }
    return 0;
}

REGINF* rg_make_reginf_list(const REGOUT_INF* out) {
    // Maps each output block to its record, so that callers can be linked in a second pass. A
    // caller usually stands further down the list than its callee, and its record would not exist
    // yet in a single pass.
    std::unordered_map<const REGOUT_INF*, REGINF*> made;
    REGINF* head = nullptr;
    REGINF** tail = &head;
    for (const REGOUT_INF* o = out; o; o = o->next) {
        oc_poll();
        REGINF* r = oc_make<REGINF>();
        r->reg_sym_pos = o->symbol;
        // The block gives the registers the function saves and restores,
        // then every register its code names.
        r->reg_svrc_reg[0] = o->regs[0];
        r->reg_svrc_reg[1] = o->regs[1];
        r->reg_own_usereg[0] = o->regs[2];
        r->reg_own_usereg[1] = o->regs[3];
        r->reg_son_usereg[0] = o->further[0];
        r->reg_son_usereg[1] = o->further[1];
        made[o] = r;
        *tail = r;
        tail = &r->reg_nxregtp;
    }
    REGINF* r = head;
    // Both lists are walked in step. They have the same length and order because the first loop
    // made exactly one record per block.
    for (const REGOUT_INF* o = out; o; o = o->next, r = r->reg_nxregtp) {
        FATHFUNC** link = &r->reg_fathctp;
        for (const REGCALLER_INF* c = o->callers; c; c = c->next) {
            oc_poll();
            FATHFUNC* f = oc_make<FATHFUNC>();
            f->call_usereg[0] = c->call_words[0];
            f->call_usereg[1] = c->call_words[1];
            f->fath_sym_pos = c->caller;
            auto i = made.find(c->caller_out);
            // A caller whose block is not in the list gets a null record. Its call words still
            // count in the call mask, but nothing can be handed up to it.
            f->fath_reginfp = i == made.end() ? nullptr : i->second;
            *link = f;
            link = &f->fath_nexttblp;
        }
    }
    return head;
}

uint16_t rg_get_stkacc_func(CMPosition p, PFUNC_OPT** function) {
    const OBSymbol* s = SYM_AT(p);
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    PFUNC_OPT* f = functionOf(o);
    // The function is handed out only if it has stack accesses, the pass is not forbidden for it
    // and its symbol carries none of the marks tested. On a 0 result the output pointer is left
    // untouched.
    if (!f || (o->sym_opt_forbid & SYM_REG_FORBID) || marked(s, 0xF) || !f->stkacctopp) return 0;
    *function = f;
    return 1;
}

namespace {
uint16_t otherFunctionsAt(const OCLinkTables& tables, const REGINF* from, CMPosition piecePos, const SCT_SUB_OPT* q,
                          uint32_t address) {
    // The search starts behind the function being checked, because the earlier ones have already
    // compared their accesses with everything that follows them.
    for (const REGINF* g = from; g; g = g->reg_nxregtp) {
        oc_poll();
        PFUNC_OPT* gf = nullptr;
        if (!rg_get_stkacc_func(g->reg_sym_pos, &gf)) continue;
        const OBSymbol* gs = SYM_AT(g->reg_sym_pos);
        const SYM_OPT* go = oc_findSymOpt(gs);
        // Offsets can be compared only within one piece of one object file. The cheap tests come
        // first, and the record lookup then confirms that both symbols lie in the same object
        // piece.
        if (!go || go->objfil_posp != q->sub_opt_objfil_posp || gs->m_piece.get() != piecePos) continue;
        const SCT_SUB_OPT* gq =
            oc_getSymOpt_bySubPos(tables, go->objfil_posp, piecePos, gs->m_value, 0, "rg_Overlap_STKACC_Check_Other");
        if (!gq || gq->sub_opt_obobsub_posp != q->sub_opt_obobsub_posp) continue;
        if (rg_Overlap_STKACC_Check_Own(static_cast<const STKACC*>(gf->stkacctopp), gs->m_value, address)) return 1;
    }
    return 0;
}
}  // namespace

// Looks for an instruction that is recorded as a stack access twice, within one function or in two
// functions that overlap. Changing it for one owner would also change it for the other, so a
// single hit makes rg_main drop the pass for the link.
uint16_t rg_STKACC_Overlap_Control(const OTPassContext& cx) {
    for (const REGINF* f = cx.registers.head; f; f = f->reg_nxregtp) {
        oc_poll();
        PFUNC_OPT* pf = nullptr;
        if (!rg_get_stkacc_func(f->reg_sym_pos, &pf)) continue;
        const OBSymbol* s = SYM_AT(f->reg_sym_pos);
        const SYM_OPT* o = oc_findSymOpt(s);
        CMPosition piecePos = s->m_piece.get();
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 0;
        }
        const SCT_SUB_OPT* q =
            oc_getSymOpt_bySubPos(cx.tables, o->objfil_posp, piecePos, s->m_value, 0, "rg_STKACC_Overlap_Control");
        if (!q) continue;
        for (const STKACC* a = static_cast<const STKACC*>(pf->stkacctopp); a; a = a->stkacc_nexttblp) {
            oc_poll();
            // Accesses with a nonzero change mark or without a register are not tested themselves,
            // though a later one may still be what another access is compared with.
            if (a->stkacc_chg != 0 || a->stkacc_reg == 0) continue;
            const uint32_t address = s->m_value + a->stkacc_offset;
            // The comparison starts at the next access in the list, since an access would
            // otherwise match itself. The address is relative to the piece: a function at 0x100
            // with an access at offset 0x06 gives 0x106.
            if (rg_Overlap_STKACC_Check_Own(a->stkacc_nexttblp, s->m_value, address)) return 1;
            if (otherFunctionsAt(cx.tables, f->reg_nxregtp, piecePos, q, address)) return 1;
        }
    }
    return 0;
}

namespace {
// The functions of the list (of the object file) that cover an offset of a
// piece.
template <class Visit>
void coveringFunctions(const OTPassContext& cx, CMPosition objFile, CMPosition piecePos, uint32_t offset, const char* tag, Visit visit) {
    for (REGINF* g = cx.registers.head; g; g = g->reg_nxregtp) {
        oc_poll();
        const OBSymbol* s = SYM_AT(g->reg_sym_pos);
        if (!s || marked(s, 0xF)) continue;
        const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, tag);
        if (!functionOf(o) || o->objfil_posp != objFile || s->m_piece.get() != piecePos) continue;
        // The 2-byte instruction at the offset must lie wholly inside the function. A function at
        // 0x100 with size 0x10 covers 0x100 to 0x10E. The size test comes first because the
        // unsigned subtraction would wrap for sizes 0 and 1.
        if (s->m_size < 2 || offset < s->m_value || offset > s->m_value + s->m_size - 2) continue;
        visit(g, functionOf(o));
    }
}

// Uses the same condition as the overlap check: an access counts when its change mark is zero and
// it names a register.
bool hasRegisterAccess(const PFUNC_OPT* f) {
    for (const STKACC* a = static_cast<const STKACC*>(f->stkacctopp); a; a = a->stkacc_nexttblp)
        if (a->stkacc_chg == 0 && a->stkacc_reg != 0) return true;
    return false;
}
}  // namespace

// Finds literals that several loads share and that carry a stack offset for at least one of them.
// Such a literal cannot take a new value for one function without changing what the others load,
// so the functions involved get flag 0x01 or 0x02, and classify later holds them back. It has to
// run before the first call of classify.
void rg_chkMovType_kx(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    for (CMPosition q = m->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(q);
        if (!piece) {
            oc_internal("8875", kSource, __LINE__, "Position is NULL", "SUB_NEXT");
            return;
        }
        for (const SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (trace(3)) std::printf("-------- REL,OFF,LITR Dump ---\n");
            // The load offsets count from the start of the object piece. Adding its offset makes
            // them comparable with symbol values, which count from the start of the merged piece.
            const OBObjectSectionSub* ob = oc_getObObSub(r, "rg_chkMovType_kx");
            const uint32_t base = ob ? ob->m_offset : 0;
            for (const OFFINF_KX* e = r->sub_opt_offinftopp; e; e = e->next) {
                oc_poll();
                if ((e->off_inf & DEL_ON) || e->secsub_posp != q || !(e->off_inst_kind & INST_LITR)) continue;
                const auto* l = static_cast<const LITRINF*>(e->off_infptr);
                if (!l) continue;
                std::vector<uint32_t> stackLoads;
                bool plain = false;
                for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next) {
                    oc_poll();
                    const auto* mv = c->offinfp ? static_cast<const MOVINF*>(c->offinfp->off_infptr) : nullptr;
                    if (!mv) continue;
                    // Loads of the same literal fall into two groups: those used for stack
                    // accesses, whose offsets are kept, and the rest, where it is enough to know
                    // that one exists.
                    if (mv->mov_stackacc) stackLoads.push_back(base + mv->mov_secoffset);
                    else plain = true;
                }
                if (stackLoads.size() > 1) {
                    REGINF* first = nullptr;
                    bool second = false;
                    // Flag 0x01 needs two different functions. The first one found is just
                    // remembered; when another turns up, both are flagged, and each further one as
                    // well. Two loads inside a single function therefore flag nothing here.
                    for (uint32_t at : stackLoads)
                        coveringFunctions(cx, r->sub_opt_objfil_posp, q, at, "rg_chkMovType_kx-2",
                                          [&](REGINF* g, const PFUNC_OPT*) {
                                              if (!first) {
                                                  first = g;
                                              } else if (g != first || second) {
                                                  if (!second) first->reg_flag |= 0x01;
                                                  second = true;
                                                  g->reg_flag |= 0x01;
                                              }
                                          });
                }
                // The literal also serves as an ordinary value, so it may not change at all. Of
                // the functions that load it for the stack, those with a register access get flag
                // 0x02.
                if (plain)
                    for (uint32_t at : stackLoads)
                        coveringFunctions(cx, r->sub_opt_objfil_posp, q, at, "rg_chkMovType_kx-3",
                                          [&](REGINF* g, const PFUNC_OPT* f) {
                                              if (hasRegisterAccess(f)) g->reg_flag |= 0x02;
                                          });
            }
        }
    }
}

namespace {
// The global registers of the link, as register bytes.
std::vector<uint8_t> globalRegisters(const INReaderState& reader) {
    std::vector<uint8_t> v;
    for (const GREG_INF* g = in_Global_Registers(reader); g; g = g->next) v.push_back(g->reg);
    return v;
}

// One function's decision and, when its save set changes, its code change.
void decide(const OTPassContext& cx, REGINF* f, const SYM_OPT* o, PFUNC_OPT* pf, int action, uint32_t callmask,
            INPUTINF* in, const std::vector<uint8_t>& globals, uint16_t bigEndian) {
    RGState& st = cx.registers;
    RG_SVRCOB first{};
    // The procedure register is in the list when one instruction saved it
    // with the other registers; an end function never returns to restore it.
    const uint16_t savesPR = pf->sv_multi ? 1 : 0;
    const uint16_t listPR = savesPR && !(o->sym_opt_attr2 & SYM_END_FUNC) ? 1 : 0;
    if (action == 0) {
        if (trace(11)) std::printf(" rg_main Call rg_startup()\n");
        if (trace(21)) ex_INPUTINF_Dump(in);
        // This path gets savesPR and not listPR, so a start-up function keeps its PR save even
        // when it is marked as an end function.
        rg_startup_kx(f, &first, savesPR, bigEndian, st.kxm);
    } else {
        rg_setinf_kx(f->reg_own_usereg, f->reg_son_usereg, in, uint16_t(action == 1 ? 1 : 0), &callmask,
                     globals.data(), uint32_t(globals.size()));
        if (action == 1) {
            if (trace(11)) std::printf(" rg_main Call rg_optimize\n");
            rg_optimize_reginf_kx(f, *in, &first, listPR, bigEndian, st.kxm,
                                  rg_claimed_kx(globals.data(), uint32_t(globals.size())));
        } else {
            if (trace(11)) std::printf(" rg_main Call rg_asm()\n");
            rg_asm_reginf_kx(f, *in, &first, listPR, bigEndian, st.kxm);
        }
    }
    // The size record exists only if the save set changed, so it doubles as the sign that the save
    // code must be rewritten. A renaming without such a change makes no call here.
    if (f->reg_renewtp) {
        if (trace(21)) {
            std::printf(" rg_mk_renew");
            ex_RG_RENEW_Dump(f->reg_renewtp);
            std::printf(" rg_asm/rg_mk_renew Call rg_mk_codch_vn/kx\n");
        }
        RG_SVRCOB* list = &first;
        const int16_t size = rg_mk_codch_kx(cx, f->reg_sym_pos, &list);
        if (trace(21)) std::printf(" rg_mk_renew: func_chsz = %d\n", size);
    }
    rg_free_svrcob(&first);
}
}  // namespace

namespace {
// A VN function's place and its save and restore code as the walk reads it.
void traceRegInfVN(const OTPassContext& cx, const REGINF* f, bool input) {
    std::printf(input ? "@@@ rg_main(input)REGINF reg_symtbl_posp[0x%08x] " : "@@@ rg_main REGINF reg_symtbl_posp[0x%08x] ",
                unsigned(uintptr_t(f->reg_sym_pos)));
    std::printf(" name[%s] @@@\n", nameOf(f->reg_sym_pos));
    const OBSymbol* s = SYM_AT(f->reg_sym_pos);
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    if (!o) {
        std::printf(" SYM_OPT not Exist\n");
        return;
    }
    const PFUNC_OPT* pf = functionOf(o);
    if (!pf) {
        std::printf(" SYM_OPT ATTRIBUTE is not Function\n");
        return;
    }
    // The printed range is inclusive, hence the minus 1. For size 0 the end equals the start,
    // where the subtraction would give an address before it.
    const uint32_t end = s->m_size ? s->m_value + s->m_size - 1 : s->m_value;
    std::printf(" 0x%08x-0x%08x push 0x%08x(0x%04x) pop 0x%08x(0x%04x)\n", unsigned(s->m_value), unsigned(end),
                unsigned(s->m_value + pf->sv_off), unsigned(uint16_t(pf->sv_len)), unsigned(s->m_value + pf->rc_off),
                unsigned(uint16_t(pf->rc_len)));
    ex_RegInfo_Dump(cx, f);
}

// One VN function's decision and, when its save set changes, its code
// change.  The stack sizes the code change moved are noted, so that a pass
// given up later leaves them as loaded.
void decideVN(const OTPassContext& cx, REGINF* f, const SYM_OPT* o, PFUNC_OPT* pf, int action, uint32_t callmask,
              INPUTINF* in, const std::vector<uint8_t>& globals, std::vector<std::pair<PFUNC_OPT*, uint32_t>>& sizes) {
    RGState& st = cx.registers;
    // These facts come partly from the function's record and partly from cx.registers. classify
    // must have run with act set just before, because it puts this function's three-parameter
    // flags there.
    RGFunctionVN facts;
    facts.group = oc_cpumod(cx);
    facts.optflg = (o->sym_opt_attr2 & SYM_OPTIMIZE) ? 1 : 0;
    facts.ownRgpar3 = st.ownRgpar3;
    facts.childRgpar3 = st.childRgpar3;
    facts.globalCount = uint32_t(globals.size());
    facts.claimed = rg_claimed_vn(globals.data(), facts.globalCount);
    RG_SVRCOB first{};
    if (action == 0) {
        // The start-up path does not go through rg_setinf_vn, so the optimization flag is put into
        // the shared words by hand.
        in->inp_optflg = int16_t(facts.optflg);
        if (trace(11)) std::printf(" rg_main Call rg_startup()\n");
        if (trace(21)) ex_INPUTINF_Dump(in);
        rg_startup_vn(f, &first, facts);
    } else {
        RGSetinfVN info;
        info.optflg = facts.optflg;
        info.ownRgpar3 = st.ownRgpar3;
        info.parentRgpar3 = st.parentRgpar3;
        info.eepmov = (o->sym_opt_inf & SYM_EEPMOV) ? 1 : 0;
        info.regParam = pf->call_reg_flag;
        info.group = oc_cpumod(cx);
        rg_setinf_vn(f->reg_own_usereg, f->reg_son_usereg, info, in, uint16_t(action == 1 ? 1 : 0), callmask,
                     globals.data(), uint32_t(globals.size()));
        if (action == 1) {
            if (trace(11)) std::printf(" rg_main Call rg_optimize\n");
            rg_optimize_vn(f, *in, &first, facts);
        } else {
            if (trace(11)) std::printf(" rg_main Call rg_asm()\n");
            rg_asm_vn(f, *in, &first, facts);
        }
    }
    // A body the renaming must rewrite is read whole before anything is
    // recorded: code the codec does not know leaves the pass undone.
    if (f->reg_regchgp && !rg_body_decodes_vn(cx, f)) {
        // Clearing go ends the walk for the whole link, not just for this function. The quiet flag
        // keeps rg_main from reporting the abandoned pass.
        st.go = 0;
        st.quiet = 1;
    }
    // go is tested again because the check above may just have cleared it; in that case no code
    // change is recorded for this function.
    if (f->reg_renewtp && st.go == 1) {
        if (trace(21)) {
            std::printf(" rg_mk_renew");
            ex_RG_RENEW_Dump(f->reg_renewtp);
            std::printf(" rg_asm/rg_mk_renew Call rg_mk_codch_vn/kx\n");
        }
        RG_SVRCOB* list = &first;
        const uint32_t before = pf->stacksize;
        const int16_t size = rg_mk_codch_vn(cx, f->reg_renewtp->ch_regsz, f->reg_sym_pos, &list, facts.optflg);
        // The size from before the call is kept with the function, but only if it moved. rg_main
        // writes these values back if the walk is given up later.
        if (pf->stacksize != before) sizes.emplace_back(pf, before);
        if (trace(21)) std::printf(" rg_mk_renew: func_chsz = %d\n", size);
        // Every record left on the list goes (the code change may have
        // reversed it; its first record is this frame's).
        for (RG_SVRCOB* r = list; r;) {
            RG_SVRCOB* n = r->nx_svrcob;
            if (trace(21) && r->obsize) ex_RG_SVRCOB_Dump(r);
            if (r != &first) std::free(r);
            r = n;
        }
        // The loop has already freed every other record. Without this reset, rg_free_svrcob below
        // would follow a dangling pointer if the first record still had a successor.
        first.nx_svrcob = nullptr;
    }
    rg_free_svrcob(&first);
}
}  // namespace

namespace {
// The last two values differ for the callees: a KEEP_AS_LOADED function is collected before the
// walk and makes them treat it as an unsure caller.
enum Verdict { SKIP, KEEP_AS_LOADED, TREAT };

// Whether the walk treats a function: SKIP for one it never changes and
// whose callees see it as a caller they cannot analyse (its piece forbids
// the pass, it is the entry, it is not there), KEEP_AS_LOADED for one it
// leaves as loaded although its callees could be changed for it.  With act
// set the walk's traces, marks and hand-ups are made.
Verdict classify(const OTPassContext& cx, REGINF* f, bool act, bool vn, const SYM_OPT** record, PFUNC_OPT** function,
                 const SCT_SUB_OPT** piece) {
    RGState& st = cx.registers;
    const OBSymbol* s = SYM_AT(f->reg_sym_pos);
    if (!s) return SKIP;
    // This record is not const because the KX branch below may add a mark to it.
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "rg_main-1");
    PFUNC_OPT* pf = functionOf(o);
    if (!pf || marked(s, 0x100) || marked(s, 0xF)) return SKIP;
    if (act) {
        st.ownRgpar3 = (o->sym_opt_attr & SYM_OWN_RGPAR3) ? 1 : 0;
        st.childRgpar3 = (o->sym_opt_attr & SYM_SON_RGPAR3) ? 1 : 0;
        st.parentRgpar3 = (o->sym_opt_attr2 & 0x0020) ? 1 : 0;
        if (trace(8)) {
            std::printf("FUNC : %s   \n", nameOf(f->reg_sym_pos));
            if (st.ownRgpar3) std::printf("  OWN REGPARAM3 \n");
            if (st.childRgpar3) std::printf("  CHILD REGPARAM3 \n");
            if (st.parentRgpar3) std::printf("  OYA   REGPARAM3 \n");
        }
    }
    const SCT_SUB_OPT* q = pieceRecordAt(cx.tables, s, nullptr, "rg_main-2");
    if (!q || (q->sub_opt_inf & SUBINF_FORBID)) return SKIP;
    if (!o->objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return SKIP;
    }
    const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
    const uint8_t kind = file ? file->m_cpuKind : 0;
    if (act) {
        // The processor kind is taken from the function's own object file, so kxm can change from
        // one function to the next within a link.
        st.cpuKind = kind;
        st.kxm = kind == 21 || kind == 22;
    }
    // The entry point is skipped before the outputs are set. When it appears as a caller, rg_main
    // makes the same check again and counts it as unsure.
    if (oc_check_entry(cx, q, s->m_value)) return SKIP;
    *record = o;
    *function = pf;
    *piece = q;
    if (act && trace(101) && vn) traceRegInfVN(cx, f, false);
    if (act && trace(101) && !vn) {
        std::printf("@@@ rg_main REGINF reg_symtbl_posp[0x%08x] ", unsigned(uintptr_t(f->reg_sym_pos)));
        std::printf(" name[%s] @@@\n", nameOf(f->reg_sym_pos));
        std::printf(" pfunc_opt_sv_no=0x%08x\n", unsigned(int32_t(pf->sv_no)));
        const auto* saves = static_cast<const uint32_t*>(pf->sv_offp);
        for (int i = 0; saves && i < pf->sv_no; ++i) std::printf(" pfunc_opt_sv_offp=0x%08x", unsigned(saves[i]));
        std::printf(" pfunc_opt_rc_no=0x%08x\n", unsigned(pf->rc_no));
        const auto* restores = static_cast<const uint32_t*>(pf->rc_offp);
        for (uint32_t i = 0; restores && i < pf->rc_no; ++i)
            std::printf(" pfunc_opt_rc_offp=0x%08x", unsigned(restores[i]));
        const OBObjectFile* of = OBObjectFileList::at(o->objfil_posp);
        const OBModule* mod = of ? OBModuleList::at(of->m_module) : nullptr;
        const OBSectionSub* piece = s->m_piece.get() ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
        OBLinkModel* lm = cx.tables.m_model;
        const char* pieceName = piece && lm ? lm->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name
                                                                                            : piece->m_name)
                                            : nullptr;
        std::printf("\t\tSym_pos : 0x%08x %s.%s.%s\n", unsigned(uintptr_t(f->reg_sym_pos)),
                    mod && mod->m_name ? static_cast<const char*>(mod->m_name) : "", pieceName ? pieceName : "",
                    nameOf(f->reg_sym_pos));
        ex_PFUNC_OPT_Dump(pf);
        ex_OBSymbolClass_Dump(s);
    }
    if (vn) {
        // For VN, the piece, the forbid bits and the attribute bits decide alone. The checks
        // further down, on shared literals and untracked frames, apply to KX.
        const bool candidate = !(q->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) && !(o->sym_opt_forbid & SYM_REG_FORBID) &&
                               !(o->sym_opt_attr & 0x06D0);
        if (candidate) return TREAT;
        if (act && trace(11)) std::printf(" rg_main Skip REGINF Table (ABS_ON etc\n");
        return KEEP_AS_LOADED;
    }
    if (kind == 3 && file && file->m_fpuKind) {
        if (act && trace(11)) std::printf("ooo Skip REGINF Table(5)\n");
        return KEEP_AS_LOADED;
    }
    if (f->reg_flag) {
        if (act && trace(11)) std::printf("ooo Skip REGINF Table(3)\n");
        // The function keeps its code, and its callers are told of all registers used by it and
        // below it. They then count these as clobbered, which may cost a save but loses no value.
        // The test for callers avoids the internal error rg_set_son raises without one.
        if (act && f->reg_fathctp) rg_set_son(f, f->reg_own_usereg[0] | f->reg_son_usereg[0]);
        return KEEP_AS_LOADED;
    }
    // The first flagged caller in the list decides. With flag 0x02 this function is only marked
    // SYM_FATH_ASM and the checks go on, which keeps rg_main from choosing the trimming action;
    // with 0x01 alone it stays as loaded.
    for (const FATHFUNC* p = f->reg_fathctp; p; p = p->fath_nexttblp) {
        oc_poll();
        if (!p->fath_reginfp || marked(SYM_AT(p->fath_sym_pos), 0xF) || !p->fath_reginfp->reg_flag) continue;
        if (act && trace(11)) std::printf("ooo OYA-OPT-NG(MOV-INST-CHECK \nooo Skip REGINF Table(4)\n");
        if (p->fath_reginfp->reg_flag & 0x02) {
            if (act) o->sym_opt_attr |= SYM_FATH_ASM;
            break;
        }
        if (act && f->reg_fathctp) rg_set_son(f, f->reg_own_usereg[0] | f->reg_son_usereg[0]);
        return KEEP_AS_LOADED;
    }
    const bool candidate = !(q->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) && !(o->sym_opt_forbid & SYM_REG_FORBID) &&
                           !(o->sym_opt_attr & 0x06D0) && !(o->sym_opt_attr2 & SYM_NO_REGALOC);
    if (!candidate) {
        if (act && trace(11)) std::printf(" rg_main Skip REGINF Table (ABS_ON etc\n");
        return KEEP_AS_LOADED;
    }
    // Comes last, after the flag tests have ruled out what they can. A KX function whose frame
    // cannot be followed is left alone, since its stack offsets could not be moved along with a
    // changed save area.
    if (rg_frame_untracked_kx(cx, f->reg_sym_pos)) {
        if (act && trace(11)) std::printf(" rg_main Skip REGINF Table (STACK ACCESS)\n");
        return KEEP_AS_LOADED;
    }
    return TREAT;
}
}  // namespace

void rg_main(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    const uint32_t cpu = cx.globals.m_cpuMode;
    // The mode bits pick the family for the whole link. This flag then selects the checks, the
    // decision routine and the work after the commit.
    const bool vn = (cpu & 0x81F) != 0;
    if (!(cpu & 0x60) && !vn) {
        // A PQ or WZ link asks for this work only when it names the pass;
        // the default item set keeps its code.
        const CDOptimizeCommand* optimize = cd_optimizeCommand();
        // A link of these families that did not ask for the pass by name ends here without a
        // message. One that did gets the message below, and its code is left alone too.
        if ((cpu & (0x1000 | 0x18000)) && !(optimize && (optimize->m_named & 0x20))) return;
        // The pass serves the VN and KX families only.
        ob_formNotOffered(0, "the register pass of the link-time optimizer for this processor family is");
        return;
    }
    startDumps(cx);
    // Must come before rg_clear_state, which carries the head over into the fresh state.
    cx.registers.head = nullptr;
    rg_clear_state(cx);
    RGState& st = cx.registers;
    st.head = rg_make_reginf_list(in_RegOut_Head(cx.tables));
    if (!vn) {
        // Either finding ends the pass before any function is decided. The records already made
        // are released and the end dumps still run.
        if (rg_check_align_kx(cx) || rg_STKACC_Overlap_Control(cx)) {
            rg_release_reginf(cx);
            endDumps(cx);
            return;
        }
        rg_chkMovType_kx(cx);
    } else {
        for (REGINF* f = st.head; f; f = f->reg_nxregtp) {
            oc_poll();
            if (trace(2)) traceRegInfVN(cx, f, true);
            // A byte half in use keeps its whole 16-bit register.
            const uint32_t w = f->reg_own_usereg[0];
            // Each byte bit is copied to its partner 8 places away, so 0x0102 becomes 0x0303. The
            // bits from 16 up stay as they are. This must happen before the walk, because the
            // decisions read this word.
            f->reg_own_usereg[0] = w | ((w & 0xFF) << 8) | ((w & 0xFF00) >> 8);
        }
    }
    // A function left as loaded does not save what its callees stop saving
    // for it: those callees treat it as a caller they cannot analyse.
    std::unordered_map<const REGINF*, bool> keptAsLoaded;
    // A separate round is needed because the walk reaches callees before their callers: when a
    // callee is decided, its callers' verdicts must already be known.
    for (REGINF* f = st.head; f; f = f->reg_nxregtp) {
        oc_poll();
        const SYM_OPT* o = nullptr;
        PFUNC_OPT* pf = nullptr;
        const SCT_SUB_OPT* q = nullptr;
        if (classify(cx, f, false, vn, &o, &pf, &q) == KEEP_AS_LOADED) keptAsLoaded[f] = true;
    }
    const std::vector<uint8_t> globals = globalRegisters(cx.reader);
    const uint16_t bigEndian = oc_cpulittle(cx) ? 0 : 1;
    std::vector<std::pair<PFUNC_OPT*, uint32_t>> movedSizes;
    // One set of decision words serves all functions in turn and is freed after the walk.
    INPUTINF* in = oc_make<INPUTINF>();
    for (REGINF* f = st.head; f; f = f->reg_nxregtp) {
        oc_poll();
        // Tested at the top of each round, so a function whose decision cleared go is the last one
        // looked at.
        if (st.go != 1) break;
        const SYM_OPT* o = nullptr;
        PFUNC_OPT* pf = nullptr;
        const SCT_SUB_OPT* q = nullptr;
        if (classify(cx, f, true, vn, &o, &pf, &q) != TREAT) continue;
        in->inp_crsct_sub_posp = SYM_AT(f->reg_sym_pos)->m_piece.get();
        bool callerForbids = false;
        // Checked for KX links only; the loop condition keeps VN links out. One caller for which
        // the pass is forbidden is enough to rule out the trimming action.
        for (const FATHFUNC* p = f->reg_fathctp; p && !vn; p = p->fath_nexttblp) {
            const SYM_OPT* po = oc_findSymOpt(SYM_AT(p->fath_sym_pos));
            if (po && (po->sym_opt_forbid & SYM_REG_FORBID)) callerForbids = true;
        }
        bool callerUnsure = false;
        for (const FATHFUNC* p = f->reg_fathctp; p; p = p->fath_nexttblp) {
            oc_poll();
            const OBSymbol* ps = SYM_AT(p->fath_sym_pos);
            // A caller without a symbol or with one of these two marks has no say here and is
            // passed over, not counted as unsure.
            if (!ps || marked(ps, 0x80) || marked(ps, 0x100)) continue;
            const SCT_SUB_OPT* pq = ps->m_piece.get() ? oc_getSymOpt_bySubPos(cx.tables, nullptr, ps->m_piece.get(),
                                                                              ps->m_value, 0, "rg_main-3")
                                                      : nullptr;
            // An unsure caller is one without a piece record or one that stays as loaded. Such a
            // caller would not add the saves that this function wants to drop. A caller with a
            // null record is not found in the map, so that alone does not make it unsure.
            if (!pq || keptAsLoaded.count(p->fath_reginfp)) {
                callerUnsure = true;
                break;
            }
            if (pq->sub_opt_inf & SUBINF_FORBID) callerUnsure = true;
            if (oc_check_entry(cx, pq, ps->m_value)) {
                callerUnsure = true;
                break;
            }
            if (callerUnsure) break;
        }
        // Adding saves is the fallback, as it asks nothing of the callers. The tests below replace
        // it by the start-up action, or by trimming when no caller and no attribute stands against
        // it.
        int action = 2;
        uint32_t callmask = 0;
        if (o->sym_opt_inf & SYM_STATUP) {
            action = 0;
        } else if (!callerForbids && !callerUnsure && !(o->sym_opt_attr & (SYM_FATH_ASM | SYM_INTRUPT))) {
            action = 1;
            for (const FATHFUNC* p = f->reg_fathctp; p; p = p->fath_nexttblp)
                if (!marked(SYM_AT(p->fath_sym_pos), 0xF)) callmask |= p->call_usereg[0];
        } else if (f->reg_son_usereg[0] == 0) {
            if (trace(11)) std::printf(" rg_main Skip REGINF Table (INTRUPT,FATH_ASM)\n");
            continue;
        }
        if (vn)
            decideVN(cx, f, o, pf, action, callmask, in, globals, movedSizes);
        else
            decide(cx, f, o, pf, action, callmask, in, globals, bigEndian);
    }
    if (trace(4)) {
        std::printf(">>+++++ RG After Num&Size OPT OBSymbol data +++++<<\n");
        ex_OBSymbolList_Dump(m->m_symbols);
    }
    // This is the commit point. Up to here the changes are only recorded, so a walk that was given
    // up can still be undone for the link as a whole.
    if (st.go == 1) {
        rg_update(cx);
        if (vn) rg_mksvrc_cnt_vn(cx);
    } else {
        // Copied before the release, so that the choice of message does not depend on what the
        // release does to the state.
        const uint16_t quiet = st.quiet;
        // The stack sizes the code change moved go back with the code.
        for (const auto& moved : movedSizes) moved.first->stacksize = moved.second;
        rg_release_reginf(cx);
        if (!quiet) CMMessage::instance().putMessage(1400);
    }
    std::free(in);
    endDumps(cx);
}
