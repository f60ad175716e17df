/*
 * The pseudo-code generation driver.  Once per unit it empties the stream,
 * restarts the label numbers and takes global and reserved registers out of
 * use; per function it sets up labels, the register state and the trace-back
 * table, walks the blocks, then makes three small passes over the function's
 * new records (frame offsets folded into immediates, the floating-point mark
 * of PS_PROC, debug locations) and writes the optional dumps.
 */
#include <cstdio>
#include <initializer_list>

#include "KXPseudoGen/pg_main.h"

#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXPseudoGen/pg_operand.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

PGDriverState PG_Driver = {};
PGFunctionFacts PG_Facts = {};

void PG_ResetFunctionFacts(void) { PG_Facts = PGFunctionFacts{}; }

/* The function item's words that the facts read: its second flag word, whose
 * bits are those of RegAttrFlags, and the trap number of an interrupt function
 * that ends with a trap. */
enum { ITEM_ATTRIBUTE_WORD = 2, ITEM_TRAP_NUMBER_WORD = 32 };

/* The attribute word of a function: what the unit gives (the function item's
 * second flag word) together with what the register work added to it. */
static uint32_t AttributeWord(const FunctionRecord* f) { return f->RegAttrFlags | f->ItemWords[ITEM_ATTRIBUTE_WORD]; }

int32_t PG_FunctionIsInlineAsm(const FunctionRecord* f)
{
    return (f->Flags4 & FR4_PSEUDO_ONLY) || (AttributeWord(f) & FR_ITEM_ASM_ENTRY);
}

void PG_SetFunctionFacts(const FunctionRecord* f)
{
    PG_ResetFunctionFacts();
    if (!f)
        return;
    const uint32_t attribute = AttributeWord(f);
    PG_Facts.interrupt = (attribute & FRA_INTERRUPT) != 0;
    if (PG_Facts.interrupt) {
        /* the trap-number attribute and the two ways of leaving with a plain
         * return (status restored first, or nothing restored) */
        PG_Facts.interrupt_trap = (attribute & FRA_VECT) != 0;
        PG_Facts.interrupt_trap_number = (int32_t)f->ItemWords[ITEM_TRAP_NUMBER_WORD];
        PG_Facts.interrupt_plain_return = (attribute & (FRA_SR_BANK_EXIT | FRA_BANK_NO_SAVE)) != 0;
    }
    PG_Facts.saved_register_mask = f->SavedRegMask[0] & 0xFFFFu;
    PG_Facts.inline_asm = PG_FunctionIsInlineAsm(f);
    PG_Facts.asm_body = (attribute & FRA_INLINE_ASM) && f->Symbol && Sym_Class(f->Symbol) == CLASS_STATIC;
}

/* The back end's phase entries. */
void PseudoGen_BeginUnit(void) { PGInitUnit(); }
int32_t PseudoGen_NeedsLocalAllocation(void)
{
    return opt_pseudo_run && !opt_back_is_optimize && current_function && !PG_FunctionIsInlineAsm(current_function);
}
void PseudoGen_Function(void)
{
    PG_SetFunctionFacts(current_function);
    PGGenerateFunction();
}

int32_t PGIsGlobalRegister(int32_t lil)
{
    const uint32_t mask = KX_Cominf ? KX_Cominf->global_register : 0;
    if (lil >= 9 && lil <= 15)
        return (mask >> (lil - 1)) & 1;
    if (lil >= 80 && lil <= 83)
        return (mask >> (lil - 52)) & 1;
    return 0;
}

void PGInitUnit(void)
{
    if (!opt_pseudo_run)
        return;
    PS_set_emit_append();
    PG_label_begin_unit();
    PG_label_drop_block_map();
    PG_Driver = PGDriverState{};
    PG_Walk = PGWalkState{};
    PGInitRegisterTables();
    PG_Driver.first_function = 1;
    for (int32_t lil : {9, 10, 11, 12, 13, 14, 15, 80, 81, 82, 83})
        if (PGIsGlobalRegister(lil))
            PG_RegisterAttributes[PG_LilToCode[lil]].allocatable = 0;
    static const char* const pic[] = {"GR19", nullptr};
    static const char* const gr31[] = {"GR31", nullptr};
    static const char* const count_map[] = {"FR30", "FR31", nullptr};
    static const char* const count_map_alt[] = {"FR10", "FR11", nullptr};
    if (CmdLine_PicModel)
        PGReserveRegisters(pic, 0, 0);
    if (opt_pseudo_reserve_gr31)
        PGReserveRegisters(gr31, 0, 0);
    if (opt_pseudo_count_map)
        PGReserveRegisters(opt_pseudo_chg_count_map_reg ? count_map_alt : count_map, 0, 0);
    PGReserveRegisters(opt_pseudo_reserve, opt_pseudo_reserved_gr, opt_pseudo_reserved_fr);
    PG_call_list_end();
    PG_call_list_start();
    PG_Driver.unit_first_entry = 1;
}

PseudoCode* PG_FunctionStart(void)
{
    return PG_Driver.start_mark ? PG_Driver.start_mark : PS_mgr_get_top();
}

static int32_t AccessWidth(uint32_t code)
{
    switch (code) {
    case KXSTOREB: case KXLOADB: case KXSTOREBM: case KXLOADBP: case KXSTOREBD: case KXLOADBD:
    case KXLOADGBRBD: case KXSTOREGBRBD:
        return 1;
    case KXSTOREW: case KXLOADW: case KXSTOREWM: case KXLOADWP: case KXSTOREWD: case KXLOADWD:
    case KXLOADGBRWD: case KXSTOREGBRWD:
        return 2;
    case KXSTORE: case KXLOAD: case KXSTOREM: case KXLOADP: case KXSTORED: case KXLOADD:
    case KXLOADGBRD: case KXSTOREGBRD:
        return 4;
    default:
        return 0;
    }
}

static bool IsIndirectForm(uint32_t code)
{
    switch (code) {
    case KXSTOREB: case KXLOADB: case KXSTOREBM: case KXLOADBP: case KXSTOREW: case KXLOADW: case KXSTOREWM:
    case KXLOADWP: case KXSTORE: case KXLOAD: case KXSTOREM: case KXLOADP:
        return true;
    default:
        return false;
    }
}

/* Folds the frame size into the stack-offset pairs and the frame-relative
 * displacements of the function's records, walking backwards from the tail. */
void PG_FrameOffsetPass(PseudoCode* start)
{
    const int32_t frame = PG_Facts.frame_size;
    PS_Emitter.post_pass_insert = 1;
    PS_mgr_set_current_to(start);
    PseudoCode* stop = start ? start->Next : nullptr;
    for (PseudoCode* p = PS_mgr_get_tail(); p && p != start && p != stop;) {
        PseudoCode* prev = p->Prev;
        if (p->Code == KXADD && prev && prev != start && prev->Code == KXMOVI && prev->FrameMark == 3) {
            const int32_t v = frame + prev->Imm;
            if (v >= -128 && v <= 127) {
                const uint32_t line = prev->LineNo;
                const uint8_t revise = prev->Revise;
                const uint16_t dest = p->Reg1;
                PseudoCode* after = p->Next;
                PseudoCode* before = prev->Prev;
                const bool at_end = after == nullptr;
                PS_mgr_delete(p);
                PS_mgr_delete(prev);
                if (at_end) {
                    PS_mgr_set_tail(before);
                    PS_Emitter.post_pass_insert = 0;
                    PS_Emitter.mode = PS_EMIT_APPEND;
                } else {
                    PS_mgr_set_current_to(after);
                }
                /* an add of 0 goes only when refinement adds nothing to it:
                 * a stack parameter's offset still takes the saves and the
                 * frame's growth there, and without the add they were lost */
                if (v != 0 || (revise & 2)) {
                    PsOperand imm, reg;
                    PseudoCode* add = PS_emit(KXADDI, revise, PS_opnd_imm(&imm, v), PS_opnd_reg(&reg, dest));
                    add->LineNo = line;
                }
                PS_Emitter.post_pass_insert = 1;
                PS_Emitter.mode = PS_EMIT_APPEND;
                PS_mgr_set_current_to(start);
                p = before;
                continue;
            }
        }
        if (p->Revise & 2) {
            const int32_t width = AccessWidth(p->Code);
            if (width && IsIndirectForm(p->Code)) {
                if (PGIsDisp4Scaled(frame, width) && (width == 4 || p->Reg1 == PSR_R0))
                    p->Reg3 = PS_NO_REG;
            } else if (width) {
                if (PGIsDisp4Scaled(p->Addr.AddrDisp + frame, width))
                    p->Reg2 = PS_NO_REG;
            }
        }
        if (p->Code == KXLDRE)
            PGMoveRepeatEndLabel((uint32_t)p->Addr.AddrLabel);
        p = prev;
    }
    PS_Emitter.post_pass_insert = 0;
}

static bool FpuMarkApplies(void)
{
    const COMINF* c = KX_Cominf;
    return c && c->btpatch && MD_CpuRecordIsKxbf();
}

static void FpuMark(PseudoCode* start)
{
    PS_Emitter.post_pass_insert = 0;
    for (PseudoCode* p = start; p; p = p->Next) {
        if (!PS_IsPseudoOp(p, PS_PROC))
            continue;
        if (PG_Driver.cond_branch && FpuMarkApplies() && PGFunctionUsesFPU(start))
            p->Args[2] |= 4;
        else
            p->Args[2] &= ~(uintptr_t)4;
        break;
    }
}

void PGGenerateFunction(void)
{
    if (!opt_pseudo_run)
        return;
    FunctionRecord* f = current_function;
    if (!f)
        LogicalError(PG_MAIN_SOURCE, __LINE__, 1, "no current function to generate", nullptr);
    PS_Emitter.line = 0;
    PG_Walk.current_line = 0;
    if (PG_Facts.inline_asm) {
        PsOperand sym;
        PS_emit(KXPRAGMAASM, 0, PS_opnd_symbol_kind6(&sym, f));
        if (opt_pseudo_pseudo_dump)
            PG_DumpInlineAsmFunction(f);
        PG_Driver.first_function = 0;
        return;
    }
    PGLabelBeginFunction(f->LabelCounter);
    PG_Driver.run_lra = !opt_back_is_optimize ? 1 : opt_pseudo_lra;
    PG_Driver.discard = 0;
    PG_Driver.cond_branch = 0;
    pgResetRegisterState();
    PG_RegisterUsageWord = 0;
    PG_trace_back_reset();
    /* Without optimization the allocator's block-local assignment has given
     * this function's LIL its registers just before (the pseudo-code phase of
     * the function's phase list), and the selectors pass them through. */
    if (PG_Driver.run_lra && !opt_back_is_optimize && RA_FunctionAllocatedWithoutOptimization)
        PG_Driver.run_lra = 0;
    if (PG_Driver.run_lra)
        LogicalError(PG_MAIN_SOURCE, __LINE__, 1,
                     "pseudo-code generation does not handle PGRunLRA=TRUE here: the function's LIL has no "
                     "registers from the low-level optimizer",
                     nullptr);
    /* the allocator (here, or the optimizer's before) marks a function whose
     * returns end in calls that may become jumps, and the calls themselves */
    PG_Facts.has_tail_calls = (f->RegWorkFlags & FRW_TAIL_CALL) ? 1 : 0;
    PG_Driver.start_mark = PG_Driver.first_function ? nullptr : PS_mgr_get_tail();
    PGGenerateBlocks(f);
    PseudoCode* start = PG_FunctionStart();
    if (PG_Driver.discard) {
        PseudoCode* p = PS_mgr_get_tail();
        while (p && !PS_IsPseudoOp(p, PS_PROC)) {
            PseudoCode* prev = p->Prev;
            PS_mgr_delete(p);
            p = prev;
        }
        PseudoCode* before = p ? p->Prev : nullptr;
        if (p)
            PS_mgr_delete(p);
        PS_mgr_set_tail(before);
        PS_mgr_set_current_to(before);
    } else {
        PG_FrameOffsetPass(start);
        FpuMark(start);
        if (KX_Cominf && KX_Cominf->debug == 1) {
            PGAdjustDebugLocations(f->AutoSymbolList);
            if (opt_pseudo_dwarf_symbol_dump)
                PGDumpLocations(f);
        }
        if (opt_pseudo_pseudo_dump)
            PGDumpPseudo(start);
    }
    if (PG_Driver.first_function && PS_mgr_get_top())
        PG_Driver.first_function = 0;
    PG_label_end_function(last_function);
}

int32_t PGFunctionUsesFPU(PseudoCode* record)
{
    PseudoCode* tail = PS_mgr_get_tail();
    for (PseudoCode* p = record; p && p != tail && p->Next != tail; p = p->Next) {
        const uint32_t c = p->Code;
        if (c >= KXFABSS && c <= KXFTRC)
            return 1;
        switch (c) {
        case KXLDSFPU: case KXLDSFPS: case KXLDSFPUP: case KXLDSFPSP: case KXMOVIF: case KXSTSFPU: case KXSTSFPS:
        case KXSTSFPUM: case KXSTSFPSM: case KXFRCHG: case KXFSCHG: case KXFIPR: case KXFTRV: case KXFSCA:
        case KXFPCHG: case KXFLOADD12FR: case KXFLOADD12DR: case KXFSTORED12FR: case KXFSTORED12DR:
            return 1;
        case KXLOADLOCALB: case KXLOADLOCALW: case KXLOADLOCAL: case KXSTORELOCALB: case KXSTORELOCALW:
        case KXSTORELOCAL:
            for (uint32_t r : {(uint32_t)p->Addr.AddrBase, (uint32_t)p->Reg1})
                if ((r >= PSR_FR0 && r <= PSR_FR15) || r == PSR_FPSCR || r == PSR_FPUL ||
                    (r >= PSR_FV0 && r <= PSR_FV12))
                    return 1;
            break;
        default:
            break;
        }
    }
    return 0;
}

void PGMoveRepeatEndLabel(uint32_t label)
{
    PseudoCode* p = PG_FunctionStart();
    while (p && !(PS_IsPseudoOp(p, PS_LABEL) && p->Args[0] == label))
        p = p->Next;
    if (!p)
        LogicalError(PG_MAIN_SOURCE, __LINE__, 1, "no label for KXLDRE", nullptr);
    PseudoCode* last = p;
    while (last->Next && PS_IsPseudoOp(last->Next, PS_BASIC_BLOCK_END) && last->Next->Next &&
           PS_IsPseudoOp(last->Next->Next, PS_LABEL))
        last = last->Next->Next;
    if (last == p || !p->Prev || !PS_IsPseudoOp(p->Prev, PS_BASIC_BLOCK_END))
        return;
    PseudoCode* first = p->Prev;
    PseudoCode* after = last->Next;
    if (PS_mgr_get_tail() == last)
        PS_Stream.tail = p;
    PS_mgr_unlink_range(first, p);
    first->Prev = last;
    last->Next = first;
    p->Next = after;
    if (after)
        after->Prev = p;
}

void PGAdjustDebugLocations(DictSymbol* list)
{
    (void)list; /* the allocation-information lists come with the register allocator */
}
