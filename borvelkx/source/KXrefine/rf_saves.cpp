/*
 * Removal of unneeded register saves.  The prologue saves and the epilogues
 * restore every register the allocator expected the function to modify;
 * after the refiner's earlier phases some of them may no longer be written
 * by any instruction.  For each function that saves through the stack
 * pointer this phase gathers the registers its other instructions write and,
 * when asked to, deletes the pushes and pops of the saved registers nothing
 * writes.  The frame then starts that many bytes nearer the entry's stack
 * pointer: the function's frame and save-area sizes shrink, so the sizing
 * that follows corrects every frame-relative offset by the smaller frame.
 *
 * It runs before the first sizing, since that sizing folds the frame size
 * into forms and literals that could not be moved afterwards.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define RF_SAVES_SOURCE "KXrefine/cpabrefine"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_SAVES_SOURCE, line, 1, text, nullptr); }

/* The system-register pushes and pops of the prologue and epilogue. */
struct SystemSave {
    uint32_t push, pop;
    uint16_t reg;
};
constexpr SystemSave kSystemSaves[] = {
    {KXSTSFPUM, KXLDSFPUP, PSR_FPUL},   {KXSTSFPSM, KXLDSFPSP, PSR_FPSCR}, {KXSTSMACHM, KXLDSMACHP, PSR_MACH},
    {KXSTSMACLM, KXLDSMACLP, PSR_MACL}, {KXSTSPRM, KXLDSPRP, PSR_PR},      {KXSTSA0M, KXLDSA0P, PSR_A0},
    {KXSTSX0M, KXLDSX0P, PSR_X0},       {KXSTSX1M, KXLDSX1P, PSR_X1},      {KXSTSY0M, KXLDSY0P, PSR_Y0},
    {KXSTSY1M, KXLDSY1P, PSR_Y1},
};

bool HasFlag(const PseudoCode* p) { return (p->GenFlags & GENFLAG_SAVE_RESTORE) && p->Reg2 == PSR_R15; }

}  // namespace

uint16_t RF_saved_register(const PseudoCode* p, int32_t* push)
{
    if (!RF_is_insn(p) || !HasFlag(p))
        return PS_NO_REG;
    switch (p->Code) {
    case KXSTOREM: case KXFSTORESM: *push = 1; return p->Reg1;
    case KXLOADP: case KXFLOADSP: *push = 0; return p->Reg1;
    default: break;
    }
    for (const SystemSave& s : kSystemSaves) {
        if (p->Code == s.push) {
            *push = 1;
            return s.reg;
        }
        if (p->Code == s.pop) {
            *push = 0;
            return s.reg;
        }
    }
    return PS_NO_REG;
}

bool RF_save_mask_bit(uint16_t reg, int32_t* word, uint32_t* bit)
{
    /* the layout of the allocator's saved-register masks */
    const COMINF* c = KX_Cominf;
    const bool dsp_kept = c && (c->dsp_option & 1);
    *word = 1;
    if (reg <= PSR_R15) {
        *word = 0;
        *bit = 1u << reg;
        return true;
    }
    if (reg >= PSR_FR0 && reg <= PSR_FR15) {
        *word = 0;
        *bit = 1u << (16 + reg - PSR_FR0);
        return true;
    }
    switch (reg) {
    case PSR_MACH: *bit = 1u << 25; return !(c && c->machl_save == 1);
    case PSR_MACL: *bit = 1u << 24; return !(c && c->machl_save == 1);
    case PSR_PR: *bit = 1u << 26; return true;
    case PSR_FPUL: *bit = 1u << 27; return true;
    case PSR_FPSCR: *bit = 1u << 28; return true;
    case PSR_A0: *bit = 1u << 16; return !dsp_kept;
    case PSR_A1: *bit = 1u << 17; return !dsp_kept;
    case PSR_M0: *bit = 1u << 18; return !dsp_kept;
    case PSR_M1: *bit = 1u << 19; return !dsp_kept;
    case PSR_X0: *bit = 1u << 20; return !dsp_kept;
    case PSR_X1: *bit = 1u << 21; return !dsp_kept;
    case PSR_Y0: *bit = 1u << 22; return !dsp_kept;
    case PSR_Y1: *bit = 1u << 23; return !dsp_kept;
    default: return false;
    }
}

void RF_gather_register_use(const PseudoCode* p, RfMask* written)
{
    if (p->Code < 1 || (p->Code > 2000 && p->Code != PS_PSEUDO_OP))
        Broken(__LINE__, "不正な疑似コード");
    int32_t push = 0;
    if (RF_is_sp_save_restore(p) || RF_saved_register(p, &push) != PS_NO_REG)
        return;
    RfMask m{0, 0};
    RF_insn_writes(p, &m);
    written->low |= m.low;
    written->high |= m.high;
}

int32_t RF_remove_unused_saves(PseudoCode* proc, PseudoCode* end, const RfMask& written)
{
    auto* function = reinterpret_cast<FunctionRecord*>(proc->Args[0]);
    int32_t removed = 0;
    /* the pushes first: a register whose push is not found (a multiple save
     * covers it, or it is saved in some other way) keeps its pops */
    for (PseudoCode* p = proc; p && p != end; p = p->Next) {
        int32_t push = 0;
        const uint16_t reg = RF_saved_register(p, &push);
        if (reg == PS_NO_REG || !push)
            continue;
        int32_t word = 0;
        uint32_t bit = 0;
        if (!RF_save_mask_bit(reg, &word, &bit) || !function || !(function->SavedRegMask[word] & bit))
            continue;
        RfMask m{0, 0};
        RF_register_mask(reg, &m);
        if ((m.low & written.low) || (m.high & written.high))
            continue;
        /* every save and restore of the register goes */
        for (PseudoCode* q = proc; q && q != end;) {
            PseudoCode* next = q->Next;
            int32_t q_push = 0;
            if (RF_saved_register(q, &q_push) == reg) {
                PseudoCode* before = q->Prev;
                if (before && RF_is_insn(before))
                    before->RefineFlags[3] &= (uint8_t)~RFF_SLOT_FILLED;
                if (q_push)
                    removed += 4;
                if (q == p)
                    p = before;
                PS_mgr_delete(q);
            }
            q = next;
        }
        function->SavedRegMask[word] &= ~bit;
    }
    if (removed && function) {
        function->FinalFrameSize -= removed;
        function->SaveAreaSize -= removed;
        /* the stack depths recorded at labels count from the frame */
        for (PseudoCode* p = proc; p && p != end; p = p->Next)
            if (PS_IsPseudoOp(p, PS_LABEL) && (int32_t)p->Args[5] <= 0)
                p->Args[5] = (uintptr_t)(int64_t)((int32_t)p->Args[5] + removed);
    }
    return removed;
}

int32_t RF_remove_unneeded_saves(void)
{
    int32_t candidates = 0;
    for (PseudoCode* proc = PS_mgr_get_top(); proc; proc = proc->Next) {
        if (!PS_IsPseudoOp(proc, PS_PROC))
            continue;
        const auto* function = reinterpret_cast<const FunctionRecord*>(proc->Args[0]);
        PseudoCode* end = proc->Next;
        while (end && !PS_IsPseudoOp(end, PS_PROC_END))
            end = end->Next;
        if (!end)
            Broken(__LINE__, "PS_PROC_ENDが見つからない");
        bool saves = false, calls = false;
        RfMask written{0, 0};
        for (PseudoCode* p = proc->Next; p != end; p = p->Next) {
            if (!RF_is_insn(p))
                continue;
            saves |= RF_is_sp_save_restore(p);
            calls |= p->Code == KXJUMPSR || p->Code == KXJUMSRN || p->Code == KXJUMSRNIDISP ||
                     p->Code == KXPRAGMAINLASM;
            RF_gather_register_use(p, &written);
        }
        const uint32_t attribute = (function ? function->RegAttrFlags : 0) |
                                   (function && function->Symbol ? function->Symbol->Attribute : 0);
        /* a save-everything function keeps its saves; an interrupt function
         * that calls keeps what the callee may overwrite */
        if (!function || !saves || (attribute & FRA_REG_SAVE) || ((attribute & FRA_INTERRUPT) && calls))
            continue;
        ++candidates;
        if (opt_refine_call_chkusereg_func)
            RF_remove_unused_saves(proc, end, written);
        proc = end;
    }
    return candidates;
}
