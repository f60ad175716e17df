/*
 * The core pass kx_main.  The refine driver runs it four times over the whole
 * stream: stage 1 gives every instruction its longest form, collects the
 * literals those forms need and places the literal pools; stage 2 sizes the
 * branches, calls and literal loads again with the label locations of stage
 * 1; stage 3 (once provisionally as 3-1, then finally) settles every form.
 * Every byte a later stage no longer needs goes to the section's saved-bytes
 * counter, so a forward distance can be measured on the target's location of
 * the previous stage less what this stage has saved before the branch.
 */
#include <cstring>

#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXrefine/refine.h"
#include "MD/md.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define RF_MAIN_SOURCE "KXrefine/cpabrefine"

RfPass RF_Pass = {};
int32_t RF_PoolKind = 0;

namespace {

uint32_t& Loc() { return RF_Tables.loc[RF_Pass.section]; }

void Count(int32_t bytes)
{
    Loc() += (uint32_t)bytes;
    RF_Tables.total += (uint32_t)bytes;
}

void Save(int32_t bytes) { RF_Tables.saved[RF_Pass.section] += (uint32_t)bytes; }

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_MAIN_SOURCE, line, 1, text, nullptr); }

bool IsKxm() { return MD_CpuRecordIsKxm(); }
bool IsPic() { return KX_Option_Is_Pic() != 0; }
bool HasReg(uint16_t r) { return r != PS_NO_REG; }
bool Align4Mode() { return RF_function_mode() == 1; }
bool FdivPatch()
{
    const COMINF* c = KX_Cominf;
    return c && MD_CpuRecordIsKxbf() && c->fdivpatch;
}

/* Stage-1 estimate of a branch or call, also the "previous size" of stage 2. */
int32_t Stage1BranchSize(const PseudoCode* p)
{
    const int32_t a = RF_Pass.code_align;
    switch (p->Code) {
    case KXJUMPF: case KXJUMPT: {
        int32_t s = (p->GenFlags & GENFLAG_FPU_BRANCH) || opt_refine_nbtfexpdsz_opt ? 10 : 8;
        if (a > 4)
            s += a - 2;
        if (opt_refine_align_4byte_in_branch_address && Align4Mode())
            s += 2;
        return s;
    }
    case KXJUMP: return a > 4 ? a + 4 : 6;
    default: return (int32_t)p->Reg5;
    }
}

void AddLabelLiteral(PseudoCode* p, RfLitTable* table)
{
    if (IsPic()) {
        p->Addr.AddrLabel2 = RF_new_label();
        RF_enter_branch_label_here();
        RF_add_literal(table, RFLIT_LABEL_DIFF, (uint32_t)p->Addr.AddrLabel, p->Addr.AddrLabel2, nullptr);
    } else {
        RF_add_literal(table, RFLIT_LABEL, (uint32_t)p->Addr.AddrLabel, 0, nullptr);
    }
}

/* Stage 1 size of a call or tail call; the size is kept in Reg5. */
int32_t Stage1CallSize(PseudoCode* p)
{
    int32_t s;
    if (p->Code == KXJUMSRNIDISP) {
        s = 4;
    } else if (HasReg(p->Reg2)) {
        s = p->Code == KXJUMSRN ? 2 : 4;
    } else if (p->Addr.AddrKind == ADDR_LABEL) {
        AddLabelLiteral(p, RF_Pass.pend32);
        s = 6;
    } else if (p->Addr.AddrKind == ADDR_SYMBOL) {
        if (IsPic()) {
            p->Addr.AddrLabel2 = RF_new_label();
            RF_enter_branch_label_here();
            RF_add_literal(RF_Pass.pend32, RFLIT_SYMBOL_DIFF, 0, p->Addr.AddrLabel2,
                           reinterpret_cast<const void*>(p->Addr.AddrLabel));
            s = 6;
        } else {
            s = RF_call_target_load_size(reinterpret_cast<const void*>(p->Addr.AddrLabel), 1, 1, 0);
        }
    } else {
        Broken(__LINE__, p->Code == KXJMPTIL ? "不正な疑似コード(KXJMPTIL)" : "不正な疑似コード(KXJUMPSR)");
    }
    if (p->Code == KXJMPTIL && RF_Pass.code_align > 4)
        s += RF_Pass.code_align - 2;
    p->Reg5 = (uint16_t)s;
    return s;
}

/* KXMOVI: no literal within 8 bits, a 16-bit literal within 16, else 32. */
/* A frame-relative constant gets the function's frame adjustment, once, in
 * stage 1; true when the corrected value is not 0. */
bool FrameAdjust(PseudoCode* p)
{
    if (!(p->Revise & 2) || !RF_Pass.frame_adjust)
        return false;
    p->Imm += RF_Pass.frame_adjust;
    return p->Imm != 0;
}

/* An address in the frame made by adding an immediate to a copy of the
 * stack pointer can outgrow the add's 8 bits once the frame adjustment is in
 * it: the rest goes into adds of their own before the record, which count
 * here and are walked as ordinary adds in the later stages.  A parameter
 * beyond a large automatic area takes as many adds as its distance needs:
 * no register is free here to load the offset from a literal.  Returns the
 * bytes inserted. */
int32_t SplitFrameAdd(PseudoCode* p)
{
    if (!(p->Revise & 2) || (p->Imm >= -128 && p->Imm <= 127))
        return 0;
    int32_t bytes = 0;
    PseudoCode* restore = PS_mgr_get_current();
    while (p->Imm > 127 || p->Imm < -128) {
        const int32_t part = p->Imm > 0 ? 127 : -128;
        PS_mgr_set_current_to(p);
        PseudoCode* a = PS_mgr_insert_before_current();
        a->Code = KXADDI;
        a->Revise = 8;
        a->Reg1 = p->Reg1;
        a->Reg2 = a->Reg3 = a->Reg4 = a->Reg5 = PS_NO_REG;
        a->Addr.AddrBase = a->Addr.AddrIndex = a->Addr.AddrTemp = PS_NO_REG;
        a->Imm = part;
        a->LineNo = p->LineNo;
        a->GenFlags = p->GenFlags;
        a->GenFlags2 = p->GenFlags2;
        p->Imm -= part;
        bytes += 2;
    }
    PS_mgr_set_current_to(restore);
    return bytes;
}

void MoviLiteral(const PseudoCode* p, RfLitTable* t16, RfLitTable* t32)
{
    const int32_t v = p->Imm;
    if (v >= -128 && v <= 127)
        return;
    RF_add_literal(v >= -32768 && v <= 32767 ? t16 : t32, RFLIT_INT, (uint32_t)v, 0, nullptr);
}

int32_t AsmBlockSize(const PseudoCode* p)
{
    int32_t s = p->Imm > 0 ? p->Imm : 4096;
    s += 2;
    if (s & 1)
        s += 1;
    return s;
}

int32_t PlainSize(const PseudoCode* p)
{
    if (RF_Pass.in_para) {
        if (RF_Pass.stage == 1 || !RF_Pass.para_count_pending)
            return 0;
        RF_Pass.para_count_pending = 0;
    }
    return RF_is_32bit_class(RF_class_of(p)) ? 4 : 2;
}

/* A constant of 28 bits: the shifted 20-bit load of its upper bits, then the
 * low byte by OR (into R0) or ADD.  The second record follows and is sized
 * by the walk itself. */
int32_t MoviPair(PseudoCode* p, int32_t form, bool adjusted)
{
    int32_t high = 0, low = 0;
    if (!RF_split_movi20s_value(p->Imm, &high, &low, (uint32_t)form))
        Broken(__LINE__, "28ビットの即値ではない");
    PseudoCode* restore = PS_mgr_get_current();
    PS_mgr_set_current_to(p->Next);
    PseudoCode* q = PS_mgr_insert_before_current();
    q->Code = (uint16_t)form;
    q->Revise = adjusted ? 8 : 0;
    q->Reg1 = p->Reg1;
    q->Reg2 = q->Reg3 = q->Reg4 = q->Reg5 = PS_NO_REG;
    q->Addr.AddrBase = q->Addr.AddrIndex = q->Addr.AddrTemp = PS_NO_REG;
    q->Imm = low;
    q->LineNo = p->LineNo;
    q->GenFlags = p->GenFlags;
    const uint8_t pair = form == KXORI8S ? GENFLAG2_OR_PAIR : GENFLAG2_ADD_PAIR;
    q->GenFlags2 = (uint8_t)(p->GenFlags2 | pair);
    q->GenFlags3 = p->GenFlags3;
    q->StackOffset = p->StackOffset;
    PS_mgr_set_current_to(restore);
    p->Code = KXMOVI20S;
    p->Imm = high;
    p->GenFlags2 |= pair;
    if (adjusted)
        p->Revise |= 8;
    return 4;
}

/* The load of an offset from the start of $G0 takes it from the pool: a
 * gbr_base or gbr_base1 variable's as a word (MOV.W, $G0 and $G1 lie within
 * 32 KiB of the start of $G0), any other variable's as a long, and an address without a variable (the
 * anonymous GBR symbol) as a long of the address less the start of $G0.
 * Stage 1 settles the width; the later stages enter the same literal. */
bool FitsWord(int32_t v) { return v >= -32768 && v <= 32767; }

void GbrOffsetLiteral(PseudoCode* p, RfLitTable* t16, RfLitTable* t32, bool first)
{
    const DictSymbol* s =
        p->Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const DictSymbol*>(p->Addr.AddrLabel) : nullptr;
    const bool anonymous = (p->GenFlags3 & GENFLAG3_MOVGBR1) != 0;
    if (first) {
        /* the previous link's map may show that the offset fits a word */
        int32_t offset = 0;
        if (s && !anonymous)
            p->RefineFlags[1] = (s->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) ||
                                        (opt_refine_map_g0offset2lit_opt &&
                                         Map_GetSectionOffset(const_cast<DictSymbol*>(s), &offset) && FitsWord(offset))
                                    ? 2
                                    : 4;
        else if (!s && anonymous)
            p->RefineFlags[1] = opt_refine_map_g0addroffset2lit_opt &&
                                        Map_GetAddressOffset((uint32_t)p->Addr.AddrDisp, &offset) && FitsWord(offset)
                                    ? 2
                                    : 4;
        else
            Broken(__LINE__, "不正な疑似コード(KXMOVGBR1)");
    }
    const uint8_t width = p->RefineFlags[1];
    if (width != 2 && width != 4)
        Broken(__LINE__, "アクセスバイトサイズ不正");
    RfLitTable* table = width == 2 ? t16 : t32;
    if (s)
        RF_add_literal(table, width == 2 ? RFLIT_GBR16 : RFLIT_GBR32, (uint32_t)p->Imm, (uint32_t)p->Addr.AddrDisp, s);
    else
        RF_add_literal(table, width == 2 ? RFLIT_G0_16 : RFLIT_ABS32, (uint32_t)p->Addr.AddrDisp, 0, nullptr);
}

int32_t Stage1Insn(PseudoCode* p)
{
    switch (p->Code) {
    case KXMOVI: {
        const bool adjusted = FrameAdjust(p);
        /* a constant of 20 bits takes the 4-byte immediate form of the KX-M
         * models instead of a literal; the shifted and paired forms of wider
         * values keep their literal */
        const int32_t form = IsKxm() ? RF_usable_imm_form(RF_imm_load_form(p->Imm, p->Reg1)) : 0;
        if (form == KXORI8S || form == KXADDI8S)
            return MoviPair(p, form, adjusted);
        if (form == KXMOVI20 || form == KXMOVI20S) {
            p->Code = (uint16_t)form;
            if (form == KXMOVI20S)
                p->GenFlags2 |= GENFLAG2_MOVI20S_CONSTANT;
            if (adjusted)
                p->Revise |= 8;
            return 4;
        }
        MoviLiteral(p, RF_Pass.pend16, RF_Pass.pend32);
        if (adjusted)
            p->Revise |= p->Imm >= -128 && p->Imm <= 127 ? 8 : 4;
        return 2;
    }
    case KXMOVIF:
        FrameAdjust(p);
        RF_add_literal(RF_Pass.pend32, RFLIT_INT, (uint32_t)p->Imm, 0, nullptr);
        return 4;
    case KXLOADWPC: case KXLOADPC:
        return RF_symbol_load_stage1(p);
    case KXMOVA:
        if (p->Addr.AddrKind != ADDR_LABEL)
            RF_add_symbol_literal(reinterpret_cast<const void*>(p->Addr.AddrLabel), RF_Pass.pend32);
        return 2;
    case KXENTRY:
        RF_add_literal(RF_Pass.pend32, RFLIT_ENTRY, 0, 0, nullptr);
        return 2;
    case KXJUMPF: case KXJUMPT:
        if (RF_Pass.fpu_function)
            p->GenFlags |= GENFLAG_FPU_BRANCH;
        AddLabelLiteral(p, RF_Pass.pend32);
        return Stage1BranchSize(p);
    case KXJUMP:
        AddLabelLiteral(p, RF_Pass.pend32);
        return Stage1BranchSize(p);
    case JMP: case KXBRAF: return 4;
    case KXRTS: case KXRTE: return RF_Pass.code_align > 4 ? RF_Pass.code_align + 2 : 4;
    case KXRTSN: case KXRTVN: return RF_Pass.code_align > 4 ? RF_Pass.code_align : 2;
    case KXJUMPSR: case KXJUMSRN: case KXJUMSRNIDISP: case KXJMPTIL:
        RF_Pass.call_met |= p->Code != KXJMPTIL;
        return Stage1CallSize(p);
    case KXCENT: return 4;
    case KXCASESHL: case KXCASELOAD: return 2;
    case KXLDRS:
        RF_Pass.repeat_start = (uint32_t)p->Addr.AddrLabel;
        RF_Pass.ldrs = p;
        return 2;
    case KXLDRE:
        RF_Pass.repeat_end = (uint32_t)p->Addr.AddrLabel;
        RF_Pass.ldre_seen = 1;
        return 2;
    case KXADDI:
        if (FrameAdjust(p))
            p->Revise |= 8;
        else if (p->Revise & 2 && p->Imm == 0) {
            /* a frame address that the adjustment leaves at the copy of the
             * stack pointer needs no add */
            PS_mgr_set_current_to(p);
            PS_mgr_delete(p);
            RF_set_current_to_prev();
            return 0;
        }
        return 2 + SplitFrameAdd(p);
    case KXANDI: case KXCMPEQI: case KXORI: case KXTSTI: case KXXORI: case KXANDIB: case KXORIB:
    case KXTSTIB: case KXXORIB: case KXTRAP:
        if (FrameAdjust(p))
            p->Revise |= 8;
        return p->Code == KXTRAP && (p->GenFlags2 & GENFLAG2_LEAVES_FUNCTION) && RF_Pass.code_align > 4
                   ? RF_Pass.code_align
                   : 2;
    case KXFDIVS:
        /* room for the move that stage 2 puts after the division */
        return FdivPatch() ? 4 : 2;
    case KXPRAGMAASM:
        if (RF_Pass.function)
            Broken(__LINE__, "不正なコード列(#pragma asm in function)");
        return AsmBlockSize(p);
    case KXPRAGMAINLASM:
        if (RF_Pass.function) {
            const int32_t s = AsmBlockSize(p);
            Count(s);
            RF_check_barrier_reach();
            return 0;
        }
        return AsmBlockSize(p);
    case KXLOADLOCALB: case KXLOADLOCALW: case KXLOADLOCAL: case KXSTORELOCALB: case KXSTORELOCALW:
    case KXSTORELOCAL: {
        /* the real sequence goes in before the macro, which leaves the stream;
         * the walk goes on after the last instruction inserted */
        const int32_t s = p->Code == KXLOADLOCALB || p->Code == KXSTORELOCALB ? 0
                          : p->Code == KXLOADLOCALW || p->Code == KXSTORELOCALW ? 1 : 2;
        const bool load = p->Code <= KXLOADLOCAL;
        const int32_t size = load ? RF_local_load_size(s, 1, 0) : RF_local_store_size(s, 1, 0);
        PS_mgr_set_current_to(p);
        PS_mgr_delete(p);
        RF_set_current_to_prev();
        return size;
    }
    case KXMOVAFC:
        p->Imm = (int32_t)RF_new_label();
        RF_add_literal(RF_Pass.pend32, RFLIT_SYMBOL, (uint32_t)p->Imm, (uint32_t)p->Addr.AddrDisp,
                       reinterpret_cast<const void*>(p->Addr.AddrLabel));
        return 6;
    case KXMOVGBR1:
        GbrOffsetLiteral(p, RF_Pass.pend16, RF_Pass.pend32, true);
        return 2;
    default:
        if (p->Code >= KXBANDB && p->Code <= KXBXORB && p->Code != KXBCLR && p->Code != KXBLD &&
            p->Code != KXBSET && p->Code != KXBST && (p->Revise & 2)) {
            PS_mgr_set_current_to(p);
            return RF_bitop_disp_size(1, 0);
        }
        /* the plain and displacement loads and stores that still want the
         * frame adjustment (the frame-local macros take it themselves) */
        if ((p->Revise & 2) && RF_Pass.frame_adjust &&
            ((p->Code >= KXSTOREB && p->Code <= KXLOADP) || (p->Code >= KXSTOREBD && p->Code <= KXLOADD) ||
             p->Code == KXFSTORES || p->Code == KXFLOADS || p->Code == KXFLOADSP || p->Code == KXFSTORESM)) {
            PS_mgr_set_current_to(p);
            return RF_frame_access();
        }
        if (p->Code < 1 || p->Code > 2000)
            Broken(__LINE__, "不正な疑似コード");
        return PlainSize(p);
    }
}

bool FinalRun() { return RF_Pass.stage == 3 && RF_Pass.sub == 0; }

/* The padding after a return, a tail jump or a trap that ends the code under
 * 16- or 32-byte alignment, for an instruction of `own` bytes.  The
 * provisional runs keep what stage 1 reserved; the final run pads the code
 * after the instruction (and its filled delay slot) to the alignment and
 * leaves a PS_ALIGN due before whatever comes next, so that the counter and
 * the padding the final output writes stay the same. */
int32_t AlignAfter(PseudoCode* p, int32_t own)
{
    const int32_t a = RF_Pass.code_align;
    if (a <= 4)
        return 0;
    if (!FinalRun())
        return a - 2;
    const bool slot = !opt_refine_ndelay && (p->RefineFlags[3] & RFF_SLOT_FILLED);
    const uint32_t end = Loc() + (uint32_t)own + (slot ? 2u : 0u);
    const int32_t pad = (int32_t)((uint32_t)(a - (int32_t)(end % (uint32_t)a)) % (uint32_t)a);
    Save(a - 2 - pad);
    RF_Pass.pad = pad;
    RF_Pass.align_due = pad != 0 || opt_refine_is_gen_zero_align;
    RF_Pass.rts_slot_follows = slot;
    p->GenFlags |= GENFLAG_ALIGN_FOLLOWS;
    return pad;
}

/* A PS_ALIGN left due by the final run goes in before `p`. */
void ServeAlign(PseudoCode* p)
{
    if (!RF_Pass.align_due || !FinalRun() || RF_Pass.taken_back)
        return;
    RF_Pass.align_due = 0;
    RF_Pass.pad = 0;
    PseudoCode* restore = PS_mgr_get_current();
    PS_mgr_set_current_to(p);
    PS_emit_align(RF_Pass.code_align);
    PS_mgr_set_current_to(restore);
}

/* Code after an unconditional branch is reached only through a label that
 * something refers to: an unreferenced label there takes the branch's pad
 * back, and the pad is counted again (with its PS_ALIGN) only when a
 * referenced label, a pool or the function's end comes before any
 * instruction.  Only the final run does it: the referenced marks are
 * complete by then, and the provisional runs keep their reserve. */
void TakeBackPad()
{
    if (!FinalRun() || !RF_Pass.uncond_met || !RF_Pass.align_due || RF_Pass.taken_back || RF_Pass.pad <= 0)
        return;
    Loc() -= (uint32_t)RF_Pass.pad;
    RF_Tables.total -= (uint32_t)RF_Pass.pad;
    Save(RF_Pass.pad);
    RF_Pass.taken_back = 1;
}

void CountPadAgain()
{
    if (!RF_Pass.taken_back)
        return;
    RF_Pass.taken_back = 0;
    Count(RF_Pass.pad);
    Save(-RF_Pass.pad);
}

/* An instruction after a taken-back pad is unreachable code: no padding. */
void DropTakenBackPad()
{
    if (!RF_Pass.taken_back)
        return;
    RF_Pass.taken_back = 0;
    RF_Pass.align_due = 0;
    RF_Pass.pad = 0;
}

int32_t ReturnSize(PseudoCode* p)
{
    if (!opt_refine_ndelay && (p->RefineFlags[3] & RFF_SLOT_FILLED)) {
        if (RF_Pass.stage == 2)
            Save(2);
        return 2;
    }
    if (p->Code == KXRTS && opt_refine_nodelayOpUse && IsKxm()) {
        p->Code = KXRTSN;
        if (RF_Pass.stage == 2)
            Save(2);
        return 2;
    }
    return 4;
}

bool CaseRangeShort(uint32_t base)
{
    const RfRange* r = RF_find_range(base);
    return r && r->low >= -32768 && r->high <= 32767 && r->low >= -32768 && r->high >= -32768;
}

/* The base label of the entries of the case table that an index shift or an
 * entry load belongs to: that of the table's first entry.  The shift's own
 * label is the table's address, which is the entries' base only on the
 * first model; the shift, the load and the entries decide by one range. */
uint32_t CaseTableBase(const PseudoCode* p)
{
    for (const PseudoCode* n = p->Next; n; n = n->Next)
        if (n->Code == KXCENT)
            return n->Addr.AddrLabel2;
    return 0;
}

/* The division patch: a single-precision division on the KX-B models with
 * the FPU is followed by a move of its result onto itself, so that nothing
 * reads the result register before the division has written it.  The move
 * is counted by the walk when it comes to it. */
void FdivPatchMove(PseudoCode* p)
{
    PseudoCode* after = p->Next;
    uint32_t line = p->LineNo;
    for (const PseudoCode* n = after; n; n = n->Next)
        if (RF_is_insn(n)) {
            line = n->LineNo;
            break;
        }
    PseudoCode* restore = PS_mgr_get_current();
    PS_mgr_set_current_to(after);
    PseudoCode* m = PS_mgr_insert_before_current();
    m->Code = KXFMOVS;
    m->Reg1 = m->Reg2 = p->Reg1;
    m->Reg3 = m->Reg4 = m->Reg5 = PS_NO_REG;
    m->Addr.AddrBase = m->Addr.AddrIndex = m->Addr.AddrTemp = PS_NO_REG;
    m->LineNo = line;
    m->GenFlags3 = p->GenFlags3;
    PS_mgr_set_current_to(restore);
}

/* The branches after which control never falls through to the next
 * instruction: the tail jump, BRA, and a conditional branch in its medium or
 * long form, whose own BRA jumps away and whose skip label follows. */
bool NoFallThrough(const PseudoCode* p, int32_t size)
{
    switch (p->Code) {
    case KXJMPTIL: case KXJUMP: return true;
    case KXJUMPF: case KXJUMPT:
        return size > 2 && !(size == 4 && (p->GenFlags & GENFLAG_FPU_BRANCH));
    default: return false;
    }
}

/* A function's address relative to the code: its distance from a PC base
 * label, plus the base that MOVA computes in R0.  MOVA takes the PC rounded
 * down to 4, so the base goes where the rounded PC falls: after the MOVA or
 * after the ADD.  The record stays behind the three and counts nothing; its
 * six bytes are the sequence's. */
void ExpandMovafc(PseudoCode* p)
{
    const uint32_t label = (uint32_t)p->Imm;
    const uint32_t at = Loc();
    const bool base_after_mova = (at + 4) % 4 == 0;
    PsOperand o1, o2, o3;
    PS_mgr_set_current_to(p);
    PseudoCode* load = RF_make_code(KXLOADPC, 0, PS_opnd_reg(&o1, p->Reg1),
                                    PS_opnd_symbol_mem(&o2, 0, reinterpret_cast<const DictSymbol*>(p->Addr.AddrLabel),
                                                       p->Addr.AddrDisp),
                                    PS_opnd_reg(&o3, PS_NO_REG), nullptr, p->LineNo);
    load->Imm = p->Imm;
    PseudoCode* mova = RF_make_code(KXMOVA, 0, PS_opnd_reg(&o1, p->Reg2), PS_opnd_label(&o2, label, -1), nullptr,
                                    nullptr, p->LineNo);
    mova->Addr.AddrDisp = -1;
    if (!base_after_mova)
        RF_make_code(KXADD, 0, PS_opnd_reg(&o1, p->Reg2), PS_opnd_reg(&o2, p->Reg1), nullptr, nullptr, p->LineNo);
    PseudoCode* l = PS_emit_label_ex(label, 0, 0);
    l->Args[4] = 0;
    l->Addr.AddrDisp = (int32_t)(base_after_mova ? at + 4 : at + 6);
    RF_add_location(label, RF_Pass.section, base_after_mova ? at + 4 : at + 6, l, 1, 1);
    if (base_after_mova)
        RF_make_code(KXADD, 0, PS_opnd_reg(&o1, p->Reg2), PS_opnd_reg(&o2, p->Reg1), nullptr, nullptr, p->LineNo);
    PS_mgr_set_current_to(p);
}

int32_t LaterInsn(PseudoCode* p)
{
    const int32_t stage = RF_Pass.stage;
    const bool final_run = stage == 3 && RF_Pass.sub == 0;
    switch (p->Code) {
    case KXFDIVS:
        if (stage == 2 && FdivPatch())
            FdivPatchMove(p);
        return PlainSize(p);
    case KXMOVI:
        MoviLiteral(p, RF_Pass.pool16, RF_Pass.pool32);
        return 2;
    case KXMOVIF:
        return RF_size_branch_stage2(p->Code);
    case KXMOVA:
        /* the final stage also notes a reference to a literal section */
        return stage == 3 ? RF_size_branch_stage3(p->Code, RF_Pass.sub) : RF_size_branch_stage2(p->Code);
    case KXLOADWPC: case KXLOADPC: {
        if (stage != 2)
            return RF_size_branch_stage3(p->Code, RF_Pass.sub);
        const int32_t previous = RF_symbol_load_size(reinterpret_cast<const void*>(p->Addr.AddrLabel), 0, 1, 0);
        if (p->GenFlags2 & GENFLAG2_MOVI20)
            if (const int32_t size = RF_reform_movi20(p)) {
                Save(previous - size);
                return size;
            }
        RF_symbol_load_size(reinterpret_cast<const void*>(p->Addr.AddrLabel), 1, 0, 0);
        p->Reg5 = 2;
        Save(previous - 2);
        return 2;
    }
    case KXENTRY:
        RF_add_literal(RF_Pass.pool32, RFLIT_ENTRY, 0, 0, nullptr);
        return 2;
    case KXMOVGBR1:
        GbrOffsetLiteral(p, RF_Pass.pool16, RF_Pass.pool32, false);
        return 2;
    case KXMOVAFC:
        RF_add_literal(RF_Pass.pool32, RFLIT_SYMBOL, (uint32_t)p->Imm, (uint32_t)p->Addr.AddrDisp,
                       reinterpret_cast<const void*>(p->Addr.AddrLabel));
        if (final_run)
            ExpandMovafc(p);
        return 6;
    case KXJUMPF: case KXJUMPT: case KXJUMP: case KXJUMPSR: case KXJUMSRN: case KXJUMSRNIDISP: case KXJMPTIL: {
        if (p->Code == KXJUMP || p->Code == KXJMPTIL)
            RF_Pass.uncond_met = 1;
        int32_t previous = stage == 2 ? Stage1BranchSize(p) : (int32_t)p->Reg5;
        const int32_t size = stage == 2 ? RF_size_branch_stage2(p->Code) : RF_size_branch_stage3(p->Code, RF_Pass.sub);
        const bool pads = NoFallThrough(p, size);
        /* the alignment stage 1 reserved after a branch that does not fall
         * through is counted on its own, by the padding after it */
        if (pads && stage == 2 && RF_Pass.code_align > 4)
            previous -= RF_Pass.code_align - 2;
        if (p->Code == KXJMPTIL && stage == 3)
            p->GenFlags |= GENFLAG_ALIGN_FOLLOWS;
        if (previous > size)
            Save(previous - size);
        return pads ? size + AlignAfter(p, size) : size;
    }
    case JMP:
        if (MD_CpuRecordLineIs(MD_CPU_LINE_KXA))
            RF_Pass.pool_position = 1;
        if (!opt_refine_ndelay && (p->RefineFlags[3] & RFF_SLOT_FILLED)) {
            if (stage == 2)
                Save(2);
            return 2;
        }
        return 4;
    case KXRTS: case KXRTE: {
        const int32_t size = ReturnSize(p);
        return size + AlignAfter(p, size);
    }
    case KXRTSN: case KXRTVN: return 2 + AlignAfter(p, 2);
    case KXTRAP: {
        const int32_t size = PlainSize(p);
        return (p->GenFlags2 & GENFLAG2_LEAVES_FUNCTION) ? size + AlignAfter(p, size) : size;
    }
    case KXBRAF:
        RF_Pass.pool_position = 1;
        return 4;
    case KXCENT: {
        RF_Pass.in_case_table = 0;
        const uint32_t entry = (uint32_t)p->Addr.AddrLabel, base = p->Addr.AddrLabel2;
        RfLocation* e = RF_find_location(entry);
        RfLocation* b = RF_find_location(base);
        if (!final_run) {
            if (e && b)
                RF_note_range(base, (int32_t)(e->location - b->location));
            if (e)
                e->referenced = 1;
            if (b)
                b->referenced = 1;
            return 4;
        }
        /* 2-byte entries only behind an index shift that became a shift by
         * one: an index scaled by 4 reads 4-byte entries */
        if (RF_Pass.case_entries_short && CaseRangeShort(base)) {
            p->RefineFlags[1] = 2;
            Save(2);
            return 2;
        }
        p->RefineFlags[1] = 4;
        return 4;
    }
    case KXCASESHL:
        RF_Pass.case_shift_met = 1;
        if (final_run)
            p->Code = CaseRangeShort(CaseTableBase(p)) ? KXSHLL : KXSHLL2;
        return 2;
    case KXCASELOAD:
        RF_Pass.in_case_table = 1;
        RF_Pass.case_entries_short = RF_Pass.case_shift_met && CaseRangeShort(CaseTableBase(p));
        RF_Pass.case_shift_met = 0;
        if (final_run)
            p->Code = RF_Pass.case_entries_short ? KXLOADWX : KXLOADX;
        return 2;
    case KXLDRS: case KXLDRE:
        if (p->Code == KXLDRS) {
            RF_Pass.repeat_start = (uint32_t)p->Addr.AddrLabel;
            RF_Pass.ldrs = p;
        } else {
            RF_Pass.repeat_end = (uint32_t)p->Addr.AddrLabel;
        }
        if (stage == 2)
            if (RfLocation* l = RF_find_location((uint32_t)p->Addr.AddrLabel))
                l->referenced = 1;
        return 2;
    case KXPRAGMAASM: case KXPRAGMAINLASM: {
        if (!final_run)
            return AsmBlockSize(p);
        /* the block's estimate, then the counter padded to 4 bytes */
        const int32_t s = p->Imm > 0 ? p->Imm : 4096;
        return s + (int32_t)((4 - (Loc() + (uint32_t)s) % 4) % 4);
    }
    default:
        if (p->Code < 1 || p->Code > 2000)
            Broken(__LINE__, "不正な疑似コード");
        return PlainSize(p);
    }
}

/* --- Pseudo-operations ---------------------------------------------------------- */

/* The 2-byte alignment pad of the final run: a pool of 16-bit literals only
 * just before `start` absorbs it, else a NOP goes in before `at`. */
void PadTwoBytes(PseudoCode* start, PseudoCode* at, uint32_t line)
{
    PseudoCode* q = RF_prev_significant(start);
    if (q && PS_IsPseudoOp(q, PS_LITDATA) && RF_is_16bit_only_pool(q)) {
        q->Args[1] += 2;
        q->Args[3] = 1;
        return;
    }
    PseudoCode* restore = PS_mgr_get_current();
    PS_mgr_set_current_to(at);
    RF_make_code(KXNOP, 0, nullptr, nullptr, nullptr, nullptr, line);
    PS_mgr_set_current_to(restore);
}

uint32_t LineBefore(PseudoCode* record)
{
    for (PseudoCode* q = record ? record->Prev : nullptr; q; q = q->Prev) {
        if (RF_is_insn(q))
            return q->LineNo;
        if (PS_IsPseudoOp(q, PS_PROC) || PS_IsPseudoOp(q, PS_LABEL))
            return 0;
    }
    return 0;
}

/* The function's own align4 pragma (not the unit's setting). */
bool HasAlign4Pragma(const FunctionRecord* f) { return f && ((f->Flags4 >> 26) & 7u) != 0; }

/* Inside a function with the align4 pragma the code keeps to 4 bytes: its
 * returns and pools take no 16- or 32-byte padding.  The alignment comes back
 * for the functions after it. */
void SuspendAlignment(const FunctionRecord* f)
{
    if (RF_Pass.suspended_align) {
        RF_Pass.code_align = RF_Pass.suspended_align;
        RF_Pass.suspended_align = 0;
    }
    if (HasAlign4Pragma(f) && opt_refine_align_4byte_in_branch_address && RF_Pass.code_align > 4) {
        RF_Pass.suspended_align = RF_Pass.code_align;
        RF_Pass.code_align = 4;
    }
}

/* The first function after one with the align4 pragma starts on the code
 * alignment again: a PS_ALIGN after the preceding function's end, whose
 * padding belongs to the preceding function. */
void AlignAfterPragmaFunction(PseudoCode* proc, int32_t a)
{
    PseudoCode* end = RF_Pass.prev_end;
    if (!end || !RF_Pass.prev_proc || (end->Args[1] & 4))
        return;
    const auto* before = reinterpret_cast<const FunctionRecord*>(end->Args[0]);
    if (!HasAlign4Pragma(before))
        return;
    if (!FinalRun()) {
        Count(a);
        return;
    }
    const uint32_t r = Loc() % (uint32_t)a;
    if (r == 0 && !opt_refine_is_gen_zero_align) {
        Save(a);
        return;
    }
    /* right before the function's head, which is normally the second record
     * after the preceding end (and its block end): whatever else stands
     * between them has been counted already */
    PseudoCode* restore = PS_mgr_get_current();
    PS_mgr_set_current_to(proc);
    PS_emit_align(a);
    PS_mgr_set_current_to(restore);
    const int32_t pad = r ? a - (int32_t)r : 0;
    Count(pad);
    Save(a - pad);
    RF_Pass.prev_proc->size += (uint32_t)pad;
}

/* Function heads on 4 bytes under the align4 setting. */
void AlignFunctionHead(PseudoCode* proc)
{
    if (!opt_refine_align_4byte_in_function_head || !opt_refine_align_4byte_in_branch_address || Loc() == 0)
        return;
    if (RF_function_mode() == 0) {
        const int32_t setting = KX_Cominf ? KX_Cominf->align_mode : 0;
        if (opt_refine_output_ps_align_pair_of_pragma_align4_and_align16or32 && !HasAlign4Pragma(RF_Pass.function) &&
            RF_Pass.pragma_met && (setting == 1 || setting == 2))
            AlignAfterPragmaFunction(proc, setting == 1 ? 16 : 32);
        return;
    }
    if (!FinalRun()) {
        Count(2);
        return;
    }
    if (Loc() % 4 == 0 || !RF_Pass.prev_end || !RF_Pass.prev_end->Prev) {
        if (Loc() % 4)
            Broken(__LINE__, "直前の関数の取得でエラー");
        Save(2);
        return;
    }
    PseudoCode* at = RF_Pass.prev_end->Prev;
    PadTwoBytes(RF_Pass.prev_end, at, LineBefore(at));
    Count(2);
    if (RF_Pass.prev_proc)
        RF_Pass.prev_proc->size += 2;
}

/* Branch targets the generator or the pool placement marked, on 4 bytes. */
void AlignLabel(PseudoCode* p)
{
    const uint32_t label = (uint32_t)p->Args[0];
    if (!opt_refine_align_4byte_in_branch_address || (p->Args[4] & PSLABEL_ALIGN4) != PSLABEL_ALIGN4 ||
        label == RF_Pass.repeat_start || label == RF_Pass.repeat_end)
        return;
    if (!FinalRun()) {
        for (PseudoCode* q = p->Next; q && q->Code == PS_PSEUDO_OP &&
                                      (q->PsKind == PS_LABEL || q->PsKind == PS_BASIC_BLOCK_END);
             q = q->Next)
            if (q->PsKind == PS_LABEL)
                q->Args[4] &= ~(uintptr_t)0x200;
        Count(2);
        return;
    }
    if (Loc() % 4) {
        PadTwoBytes(p, p, (uint32_t)RF_Pass.statement);
        Count(2);
    } else {
        Save(2);
    }
}

/* The entry of an innermost loop laid for instruction fetch starts on the
 * fetch line, which the code section is aligned to: the provisional runs
 * reserve the largest pad, the final run puts a PS_ALIGN of the line before
 * the label (NOPs in the object) where the label is off the line, and keeps
 * the rest of the reserve.  A repeat loop's labels keep their own rule. */
void AlignFetchLine(PseudoCode* p)
{
    const int32_t line = RF_Pass.fetch_line;
    const uint32_t label = (uint32_t)p->Args[0];
    if (line <= 4 || !(p->Args[4] & PSLABEL_FETCH_LINE) || label == RF_Pass.repeat_start ||
        label == RF_Pass.repeat_end)
        return;
    if (!FinalRun()) {
        Count(line - 2);
        return;
    }
    const int32_t pad = (int32_t)((uint32_t)(line - (int32_t)(Loc() % (uint32_t)line)) % (uint32_t)line);
    if (pad) {
        PseudoCode* restore = PS_mgr_get_current();
        PS_mgr_set_current_to(p);
        PS_emit_align(line);
        PS_mgr_set_current_to(restore);
        Count(pad);
    }
    Save(line - 2 - pad);
}

/* The start label of a repeat loop: 2 bytes reserved, a NOP in the final run
 * when the label would not sit on 4 bytes. */
void AlignRepeatStart(PseudoCode* p)
{
    if (!FinalRun()) {
        Count(2);
        return;
    }
    if (Loc() % 4) {
        PseudoCode* restore = PS_mgr_get_current();
        PS_mgr_set_current_to(p);
        RF_make_code(KXNOP, 0, nullptr, nullptr, nullptr, nullptr, RF_Pass.ldrs ? RF_Pass.ldrs->LineNo : 0);
        PS_mgr_set_current_to(restore);
        Count(2);
    } else {
        Save(2);
    }
}

void DoProc(PseudoCode* p)
{
    RF_Pass.function = reinterpret_cast<const FunctionRecord*>(p->Args[0]);
    RF_Pass.fsym = RF_Pass.function ? RF_Pass.function->Symbol : nullptr;
    /* offsets from the entry's stack pointer (stack parameters) still lack
     * what the prologue pushed and reserved: its saves and the frame's growth */
    RF_Pass.frame_adjust = RF_Pass.function ? RF_Pass.function->FinalFrameSize : 0;
    /* a function lives in the code section of its pragma section number
     * (0 and 1 name the default one); each has its own location counter */
    const uint32_t number = RF_Pass.fsym ? RF_Pass.fsym->Word39 : 0;
    const uint32_t section = number > 1 && number < RF_SECTIONS ? number : 1;
    if (RF_Pass.section != 0 && RF_Pass.section != section) {
        RF_Pass.section_changed = 1;
        if (RF_Pass.stage == 1 && RF_Pass.last_proc_end)
            RF_flush_pool_before(RF_Pass.last_proc_end);
    }
    RF_Pass.section = section;
    SuspendAlignment(RF_Pass.function);
    AlignFunctionHead(p);
    if (HasAlign4Pragma(RF_Pass.function))
        RF_Pass.pragma_met = 1;
    if (RF_Pass.stage == 1) {
        RF_Pass.fpu_function = (p->Args[2] & 4) != 0;
        RF_Pass.proc = RF_add_proc(RF_Pass.fsym, Loc(), section);
        RF_Pass.sp_save_met = 0;
        return;
    }
    RF_Pass.proc = RF_find_proc(RF_Pass.fsym);
    if (!RF_Pass.proc)
        Broken(__LINE__, "PROCテーブルが見つからない");
    RF_Pass.proc->pLocation = Loc();
}

void DoProcEnd(PseudoCode* p)
{
    RfProc* node = RF_Pass.proc;
    if (!node)
        Broken(__LINE__, "PROCテーブルが見つからない");
    if (RF_Pass.stage == 1) {
        const uint32_t attribute = RF_Pass.fsym ? RF_Pass.fsym->Attribute : 0;
        if (!(attribute & 0x400000) && !((attribute & 0x20) && RF_Pass.call_met) && RF_Pass.sp_save_met) {
            node->check_saves = 1;
            RF_Pass.save_check_wanted = 1;
        }
        RF_Pass.last_proc_end = p;
    } else if (RF_Pass.stage == 3) {
        node->size = Loc() - node->pLocation;
        if (RF_Pass.sub == 0) {
            for (PseudoCode* q = p->Prev; q && !PS_IsPseudoOp(q, PS_PROC); q = q->Prev)
                if (RF_is_insn(q) && !(q->RefineFlags[3] & RFF_IN_SLOT)) {
                    if (q->GenFlags & GENFLAG_ALIGN_FOLLOWS)
                        q->GenFlags |= GENFLAG_LAST_INSN;
                    break;
                }
        }
    }
    RF_Pass.prev_end = p;
    RF_Pass.prev_proc = node;
    RF_Pass.function = nullptr;
}

void DoLabel(PseudoCode* p)
{
    const uint32_t label = (uint32_t)p->Args[0];
    AlignLabel(p);
    AlignFetchLine(p);
    if (RF_Pass.stage == 1) {
        if (label == RF_Pass.repeat_start && RF_Pass.ldrs)
            AlignRepeatStart(p);
        RF_add_location(label, RF_Pass.section, Loc(), p, 0, 0);
        ++RF_Pass.label_count;
        p->Addr.AddrDisp = (int32_t)Loc();
        ++RF_Pass.pool_position;
        if (label == RF_Pass.repeat_end && RF_Pass.repeat_end)
            RF_Pass.mark_after_repeat = 1;
        return;
    }
    RfLocation* l = RF_find_location(label);
    if (!l)
        Broken(__LINE__, "ラベルテーブルが見つからない");
    if (RF_Pass.stage == 3 && RF_Pass.sub == 0) {
        const PseudoCode* n = p->Next;
        while (n && n->Code == PS_PSEUDO_OP && n->PsKind != PS_LABEL && n->PsKind != PS_LITDATA)
            n = n->Next;
        if (n && n->Code == KXCENT)
            l->data_base = 1;
    }
    if (RF_Pass.pool_position == 2)
        RF_Pass.pool_position = 0;
    if (label == RF_Pass.repeat_start && RF_Pass.repeat_start)
        AlignRepeatStart(p);
    l->location = Loc();
    p->Addr.AddrDisp = (int32_t)Loc();
}

RfLitTable* EmptyTable() { return RF_Pass.empty; }

int32_t DeleteEmptyPool(PseudoCode* pool)
{
    if (!PS_IsPseudoOp(pool, PS_LITDATA))
        Broken(__LINE__, "PS_LITDATA以外のコードが見つかった");
    PseudoCode* branch = nullptr;
    PseudoCode* q = pool->Prev;
    for (int i = 0; i < 3 && q; ++i, q = q->Prev)
        if (q->Code == KXJUMP && (q->GenFlags2 & GENFLAG2_POOL_BRANCH)) {
            branch = q;
            break;
        }
    if (!branch) {
        PS_mgr_delete(pool);
        return 0;
    }
    int32_t result = 4;
    if (branch->RefineFlags[3] & RFF_SLOT_FILLED) {
        PseudoCode* slot = branch->Next;
        if (!slot || !(slot->RefineFlags[3] & RFF_IN_SLOT))
            Broken(__LINE__, "遅延スロットのコードではない");
        slot->RefineFlags[3] &= (uint8_t)~RFF_IN_SLOT;
        result = 2;
    }
    RfLocation* l = RF_find_location((uint32_t)branch->Addr.AddrLabel);
    if (!l || !l->record)
        Broken(__LINE__, "ラベルの疑似コードが取得できない");
    PS_mgr_delete(l->record);
    l->record = nullptr;
    PS_mgr_delete(branch);
    PS_mgr_delete(pool);
    return result;
}

void DoLitdata(PseudoCode* p)
{
    if (RF_Pass.stage == 1)
        return;
    RfPoolNode* node = RF_Tables.chain_cursor;
    if (!node || node->record != p)
        Broken(__LINE__, "リテラルチェーンの位置が不正");
    const uintptr_t layout = p->Args[7];
    const bool has16 = layout != 2, has32 = layout != 1;
    const bool empty = (!has16 || !RF_Pass.pool16->head) && (!has32 || !RF_Pass.pool32->head);
    if (opt_refine_delete_empty_literal && empty && RF_Pass.pool_position == 0) {
        /* unlink the pool from the chain, then remove it with its branch-around */
        if (RF_Tables.chain_head == node) {
            RF_Tables.chain_head = node->next;
        } else {
            RfPoolNode* before = RF_Tables.chain_head;
            while (before && before->next != node)
                before = before->next;
            if (!before)
                Broken(__LINE__, "あり得ない");
            before->next = node->next;
        }
        RF_Tables.chain_cursor = node->next;
        PseudoCode* resume = p->Prev;
        if (resume && resume->Code == KXJUMP && (resume->GenFlags2 & GENFLAG2_POOL_BRANCH))
            resume = resume->Prev;
        const int32_t previous = (int32_t)p->Args[1];
        int32_t removed = DeleteEmptyPool(p);
        if (removed) {
            /* the pad after the branch around the pool goes with the branch */
            RF_Pass.uncond_met = 0;
            if (RF_Pass.code_align > 4 && RF_Pass.align_due && !RF_Pass.taken_back) {
                removed += RF_Pass.pad;
                RF_Pass.align_due = 0;
                RF_Pass.pad = 0;
            }
        }
        Loc() -= (uint32_t)removed;
        RF_Tables.total -= (uint32_t)removed;
        Save(removed + previous);
        PS_mgr_set_current_to(resume);
        return;
    }
    ServeAlign(p);
    int32_t size;
    if (has16 && has32)
        size = RF_pool_size();
    else if (has16)
        size = RF_pool_part_size(1);
    else
        size = RF_pool_part_size(2);
    p->Args[5] = reinterpret_cast<uintptr_t>(has16 ? RF_Pass.pool16 : EmptyTable());
    p->Args[6] = reinterpret_cast<uintptr_t>(has32 ? RF_Pass.pool32 : EmptyTable());
    const bool final_run = RF_Pass.stage == 3 && RF_Pass.sub == 0;
    if (!final_run) {
        if (RF_Pass.pool_position == 1) {
            if (size == 0)
                size = 2;
            p->Args[2] = 4;
            RF_Pass.pool_position = 2;
        } else {
            p->Args[2] = 0;
            RF_Pass.pool_position = 0;
        }
    } else {
        const bool was4 = p->Args[2] == 4;
        p->Args[2] = Loc() % 4 ? 1 : 0;
        if (was4 && (Loc() + (uint32_t)size) % 4) {
            p->Args[2] |= 2;
            size += 2;
        }
    }
    Save((int32_t)p->Args[1] - size);
    p->Args[1] = (uintptr_t)size;
    p->Args[4] = Loc();
    if (has16)
        RF_Pass.pool16 = RF_new_lit_table();
    if (has32)
        RF_Pass.pool32 = RF_new_lit_table();
    Count(size);
    /* the code after a pool starts on the code alignment, except in a case
     * table, whose entries follow the pool directly */
    const int32_t a = RF_Pass.code_align;
    if (a > 4 && !RF_Pass.in_case_table) {
        if (!final_run) {
            Count(a - 2);
        } else if (size > 0) {
            const int32_t pad = (int32_t)((uint32_t)(a - (int32_t)(Loc() % (uint32_t)a)) % (uint32_t)a);
            Count(pad);
            Save(a - 2 - pad);
            RF_Pass.pad = pad;
            RF_Pass.align_due = pad != 0 || opt_refine_is_gen_zero_align;
        } else {
            Save(a - 2);
        }
    }
    if (final_run) {
        if (RF_Pass.pool_position == 1) {
            RF_Pass.pool_position = 2;
            if (!opt_refine_dellab)
                p->RefineFlags[0] = 1;
        } else {
            RF_Pass.pool_position = 0;
        }
    }
    RF_Tables.chain_cursor = node->next;
}

bool LabelReferenced(const PseudoCode* p)
{
    const RfLocation* l = RF_find_location((uint32_t)p->Args[0]);
    return !l || l->referenced;
}

void DoPseudo(PseudoCode* p)
{
    if (p->PsKind == PS_LABEL && !LabelReferenced(p))
        TakeBackPad();
    else if (p->PsKind == PS_LABEL || p->PsKind == PS_LITDATA || p->PsKind == PS_PROC || p->PsKind == PS_PROC_END)
        CountPadAgain();
    /* a pool serves a due PS_ALIGN itself, once it knows that it stays */
    if (p->PsKind == PS_PROC || p->PsKind == PS_LABEL)
        ServeAlign(p);
    switch (p->PsKind) {
    case PS_PROC: DoProc(p); break;
    case PS_PROC_END: DoProcEnd(p); break;
    case PS_LABEL: DoLabel(p); break;
    case PS_LITDATA: DoLitdata(p); break;
    case PS_START_OF_PARA:
        if (!RF_Pass.in_para) {
            RF_Pass.in_para = 1;
            if (RF_Pass.stage == 1) {
                Count(4);
                RF_check_literal_pool();
            } else {
                RF_Pass.para_count_pending = 1;
            }
        }
        break;
    case PS_END_OF_PARA: RF_Pass.in_para = 0; break;
    case PS_STATEMENT: RF_Pass.statement = (int32_t)p->Args[0]; break;
    default: break;
    }
}

void StartRun(int32_t stage, int32_t sub)
{
    RF_Pass.stage = stage;
    RF_Pass.sub = sub;
    RF_Tables.total = 0;
    RF_Pass.label_count = 0;
    RF_Pass.pad = RF_Pass.align_due = RF_Pass.uncond_met = RF_Pass.rts_slot_follows = RF_Pass.taken_back = 0;
    RF_Pass.in_cent = RF_Pass.in_case_table = RF_Pass.in_para = RF_Pass.para_count_pending = 0;
    RF_Pass.case_shift_met = RF_Pass.case_entries_short = 0;
    RF_Pass.section = 0;
    RF_Pass.function = nullptr;
    RF_Pass.fsym = nullptr;
    RF_Pass.proc = nullptr;
    RF_Pass.repeat_start = RF_Pass.repeat_end = 0;
    RF_Pass.ldrs = nullptr;
    RF_Pass.ldre_seen = RF_Pass.mark_after_repeat = 0;
    RF_Pass.pool_position = 0;
    RF_Pass.section_changed = 0;
    RF_Pass.prev_end = nullptr;
    RF_Pass.prev_proc = nullptr;
    RF_Pass.pragma_met = 0;
    RF_Pass.suspended_align = 0;
    if (stage == 1) {
        RF_Pass.save_check_wanted = 0;
        RF_Pass.call_met = 0;
        RF_Pass.last_proc_end = nullptr;
        PS_set_emit_insert();
        RF_init_tables();
        RF_Pass.pend16 = RF_Tables.lit[0];
        RF_Pass.pend32 = RF_Tables.lit[1];
        RF_Pass.empty = RF_Tables.lit[2];
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        /* the code-alignment setting the final output also aligns the section by */
        const int32_t setting = KX_Cominf ? KX_Cominf->align_mode : 0;
        RF_Pass.code_align = setting == 1 ? 16 : setting == 2 ? 32 : 4;
        RF_Pass.fetch_line = MD_LoopFetchAlignment();
        RF_Pass.provisional = 1;
        RF_pool_begin_unit();
        return;
    }
    RF_Pass.pool16 = RF_new_lit_table();
    RF_Pass.pool32 = RF_new_lit_table();
    RF_Tables.chain_cursor = RF_Tables.chain_head;
    std::memset(RF_Tables.loc, 0, RF_SECTIONS * 4);
    std::memset(RF_Tables.saved, 0, RF_SECTIONS * 4);
    std::memset(RF_Tables.third, 0, RF_SECTIONS * 4);
    RF_Pass.provisional = stage == 3 && sub == 0 ? 0 : 1;
    if (stage == 3 && sub == 0)
        RF_Pass.align_request = 0;
}

uint32_t PadTo(uint32_t length, uint32_t alignment) { return (alignment - length % alignment) % alignment; }

/* Under 16- or 32-byte code alignment every code section's length, as the
 * unit's record gets it, ends on an alignment point: the next unit's code
 * placed behind it starts aligned.  The default section is the one of the
 * section numbers 0 and 1 together. */
void RoundSectionLengths(uint32_t alignment)
{
    for (int32_t s = 2; s < RF_SECTIONS; ++s) {
        const uint32_t pad = PadTo(RF_Tables.loc[s], alignment);
        RF_Tables.loc[s] += pad;
        RF_Tables.total += pad;
    }
    const uint32_t pad = PadTo(RF_Tables.loc[0] + RF_Tables.loc[1], alignment);
    RF_Tables.loc[RF_Tables.loc[1] != 0 ? 1 : 0] += pad;
    RF_Tables.total += pad;
}

void EndRun()
{
    if (RF_Pass.suspended_align) {
        RF_Pass.code_align = RF_Pass.suspended_align;
        RF_Pass.suspended_align = 0;
    }
    if (RF_Pass.stage == 1) {
        if (RF_Pass.last_proc_end && RF_pool_size_at_label(0, 0) > 0) {
            RF_commit_pending_literals();
            PS_mgr_set_current_to(RF_Pass.last_proc_end);
            const int32_t size = RF_pool_size();
            PseudoCode* pool = RF_insert_litdata(RF_new_label(), size, RF_Pass.pool16, RF_Pass.pool32, RF_PoolKind);
            (void)pool;
            RF_Pass.pool16 = RF_new_lit_table();
            RF_Pass.pool32 = RF_new_lit_table();
            RF_clear_lit_table(RF_Pass.pend16);
            RF_clear_lit_table(RF_Pass.pend32);
        }
        /* every literal the stage reserved must have a pool to go to */
        if (RF_pool_size_at_label(0, 0) > 0)
            Broken(__LINE__, "リテラルの置き場所がない");
        if (opt_refine_tdump) {
            RF_dump_tables("dump2");
            RF_dump_proc_table(RF_Tables.proc_head, "dump2");
        }
    }
    /* a literal collected after the last pool would be lost */
    if (RF_Pass.stage > 1 && (RF_Pass.pool16->head || RF_Pass.pool32->head))
        Broken(__LINE__, "リテラルの置き場所がない");
    if (RF_Pass.stage == 3 && !RF_Pass.provisional && (RF_Pass.code_align == 16 || RF_Pass.code_align == 32))
        RoundSectionLengths((uint32_t)RF_Pass.code_align);
    if (RF_Pass.stage == 3 && opt_refine_tdump) {
        RF_dump_tables("dump3");
        RF_dump_proc_table(RF_Tables.proc_head, "dump3");
    }
}

}  // namespace

uint32_t RF_new_label(void) { return PG_new_label_no(); }

PseudoCode* RF_insert_litdata(uint32_t label, int32_t size, RfLitTable* t16, RfLitTable* t32, int32_t kind)
{
    PseudoCode* p = PS_emit_litdata(label, (uintptr_t)size, RF_Tables.total, reinterpret_cast<uintptr_t>(t16),
                                    reinterpret_cast<uintptr_t>(t32), (uintptr_t)kind);
    p->LineNo = 0;
    RF_chain_pool(p);
    return p;
}

void kx_main(int32_t stage, int32_t sub)
{
    StartRun(stage, sub);
    PS_mgr_rewind();
    for (PseudoCode* p = PS_mgr_get_current(); p; p = PS_mgr_get_next()) {
        if (p->Code == PS_DELETED)
            continue;
        if (RF_find_code_entry(p->Code) < 0)
            Broken(__LINE__, "対応する疑似コードが存在しない");
        if (p->Code == PS_PSEUDO_OP) {
            DoPseudo(p);
            p = PS_mgr_get_current();
            if (!p)
                break;
            continue;
        }
        if (stage == 1 && RF_Pass.mark_after_repeat) {
            p->GenFlags |= GENFLAG_AFTER_REPEAT;
            RF_Pass.mark_after_repeat = 0;
        }
        if (stage > 1) {
            if (RF_Pass.rts_slot_follows) {
                RF_Pass.rts_slot_follows = 0;
            } else {
                /* a return right after an unconditional branch is not
                 * reached by falling through: it needs no pad before it */
                if (p->Code == KXRTS || p->Code == KXRTE || p->Code == KXRTSN || p->Code == KXRTVN)
                    TakeBackPad();
                DropTakenBackPad();
                ServeAlign(p);
                if (p->Code != KXRTS && p->Code != KXRTE && p->Code != KXTRAP)
                    RF_Pass.uncond_met = 0;
            }
        }
        const int32_t size = stage == 1 ? Stage1Insn(p) : LaterInsn(p);
        Count(size);
        p = PS_mgr_get_current(); /* an expanded macro leaves its last instruction current */
        RF_Pass.section_changed = 0;
        if (stage == 1) {
            if (!RF_Pass.sp_save_met && RF_is_sp_save_restore(p))
                RF_Pass.sp_save_met = 1;
            RF_check_literal_pool();
            p = PS_mgr_get_current();
            if (!p)
                break;
        }
        if (stage < 3 || sub == 1)
            if (opt_refine_CodeCheck)
                DebugMessage("CodeCheck", reinterpret_cast<intptr_t>(p));
    }
    EndRun();
}
