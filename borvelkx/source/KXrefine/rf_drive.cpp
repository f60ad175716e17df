/*
 * The refine driver: runs the refiner's phases over the unit's stream in a
 * fixed order, once per unit, after the last function's pseudo-code and
 * before the final output, and last notes in the common parameter record
 * which named sections the unit fills.  It also holds the small unit-wide
 * phases: the combination of stack-pointer additions, the removal of labels
 * nothing refers to and the marking of branches that jump to a function's
 * end.
 */
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define RF_DRIVE_SOURCE "KXrefine/cpabrefine"

namespace {

bool UnitOptimized() { return KX_Cominf ? KX_Cominf->optimize != 0 : opt_back_is_optimize != 0; }

void DumpPoint(const char* label) { DebugMessage(label, 0); }

bool InDump(int32_t point) { return opt_refine_in_dump == point || opt_refine_in_dump > 5; }

/* A static function that nothing in the unit refers to: no record names it,
 * its address is never taken (a data table may hold it), and it is not an
 * interrupt or vector function, an entry function or reached through the
 * TBR table. */
bool Deletable(const FunctionRecord* f, const std::unordered_set<const void*>& referenced)
{
    const DictSymbol* s = f ? f->Symbol : nullptr;
    if (!s || Sym_Class(s) != CLASS_STATIC || referenced.count(s) || (s->TypeInfo & TI_ADDRESS_IS_TAKEN))
        return false;
    if ((s->Attribute & 0x20) || (f->RegAttrFlags & (FRA_INTERRUPT | FRA_VECT | FRA_ENT)))
        return false;
    const COMINF* c = KX_Cominf;
    if (c && (c->tbr == 1 || c->tbr_list))
        return false;
    if (c && ((c->func_pragma_mode && c->func_pragma_symbol == s->dict_no) ||
              (c->func_pragma2_mode && c->func_pragma2_symbol == s->dict_no)))
        return false;
    return true;
}

/* Marks what every instruction refers to, then cuts out the static
 * functions nothing refers to.  One marking pass over the whole unit comes
 * first, so a function called only from another deleted one stays. */
void DeleteUnreferencedFunctions()
{
    PS_set_emit_insert();
    std::unordered_set<const void*> referenced;
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        if (p->Code == PS_PSEUDO_OP || p->Code == PS_DELETED)
            continue;
        if (p->Code < 1 || p->Code > 2000)
            LogicalError(RF_DRIVE_SOURCE, __LINE__, 1, "不正な疑似コード", nullptr);
        if (p->Addr.AddrKind == ADDR_SYMBOL && p->Addr.AddrLabel)
            referenced.insert(reinterpret_cast<const void*>(p->Addr.AddrLabel));
    }
    if (opt_refine_noDeleteNoReferFunc_opt || !UnitOptimized())
        return;
    for (PseudoCode* p = PS_mgr_get_top(); p;) {
        if (!PS_IsPseudoOp(p, PS_PROC) || !Deletable(reinterpret_cast<const FunctionRecord*>(p->Args[0]), referenced)) {
            p = p->Next;
            continue;
        }
        PseudoCode* end = p;
        while (end && !PS_IsPseudoOp(end, PS_PROC_END))
            end = end->Next;
        if (!end)
            LogicalError(RF_DRIVE_SOURCE, __LINE__, 1, "PS_PROC_ENDが見つからない", nullptr);
        /* the function goes with the block end that follows its end */
        PseudoCode* last = end->Next && PS_IsPseudoOp(end->Next, PS_BASIC_BLOCK_END) ? end->Next : end;
        PseudoCode* after = last->Next;
        /* the stream keeps a first and a last record */
        if (!after && p == PS_mgr_get_top())
            break;
        PS_mgr_cut_range(p, last);
        if (!after)
            PS_mgr_set_tail(p->Prev);
        p = after;
    }
}

}  // namespace

long RF_clock_ms(void) { return (long)((double)std::clock() * 1000.0 / CLOCKS_PER_SEC); }

void RF_print_time(long start, long end, const char* label, ...)
{
    if (!opt_refine_print_processing_time || !label)
        return;
    va_list args;
    va_start(args, label);
    std::vprintf(label, args);
    va_end(args);
    std::printf(" = %7.3f \n", (double)(end - start) * 0.001);
    std::fflush(stdout);
}

void RF_combine_sp_adds(void)
{
    PseudoCode* first = nullptr;
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        if (p->Code == PS_PSEUDO_OP) {
            if (p->PsKind == PS_PROC || (p->PsKind == PS_LABEL && !(p->Args[4] & PSLABEL_MERGED)))
                first = nullptr;
            continue;
        }
        if (p->Code == PS_DELETED)
            continue;
        if (p->Code != KXADDI || p->Reg1 != PSR_R15) {
            first = nullptr;
            continue;
        }
        if (first) {
            const int32_t sum = first->Imm + p->Imm;
            if (sum >= -128 && sum <= 127) {
                first->Imm = sum;
                first->StackOffset += p->StackOffset;
                PseudoCode* back = p->Prev;
                PS_mgr_delete(p);
                p = back;
                continue;
            }
        }
        first = p;
    }
}

void RF_delete_unreferenced_labels(void)
{
    for (RfLocationBlock* b = RF_Tables.label_top; b; b = b->next)
        for (uint32_t i = 0; i < b->count; ++i) {
            RfLocation& l = b->records[i];
            if (l.referenced || !l.record || !PS_IsPseudoOp(l.record, PS_LABEL))
                continue;
            if (PS_mgr_get_top() == l.record || !l.record->Prev)
                continue;
            PS_mgr_delete(l.record);
            l.record = nullptr;
        }
}

PseudoCode* RF_find_branch_to(PseudoCode* label, PseudoCode* from)
{
    if (!label || !from)
        LogicalError(RF_DRIVE_SOURCE, __LINE__, 1, "不正な引数", nullptr);
    if (!PS_IsPseudoOp(label, PS_LABEL))
        LogicalError(RF_DRIVE_SOURCE, __LINE__, 1, "分岐先がラベル以外を指している", nullptr);
    for (PseudoCode* p = from->Prev; p && !PS_IsPseudoOp(p, PS_PROC); p = p->Prev)
        if ((p->Code == KXJUMPF || p->Code == KXJUMP || p->Code == KXJUMPT) && p->Addr.AddrKind == ADDR_LABEL &&
            p->Addr.AddrLabel == label->Args[0])
            return p;
    return nullptr;
}

void RF_mark_branches_to_end_labels(void)
{
    for (PseudoCode* end = PS_mgr_get_top(); end; end = end->Next) {
        if (!PS_IsPseudoOp(end, PS_PROC_END) || !(end->Args[1] & 4))
            continue;
        for (PseudoCode* l = end->Prev; l && l->Code == PS_PSEUDO_OP; l = l->Prev) {
            if (l->PsKind != PS_LABEL)
                continue;
            for (PseudoCode* b = RF_find_branch_to(l, l); b; b = RF_find_branch_to(l, b))
                b->GenFlags2 |= 0x20;
        }
    }
}

void RF_drive(void)
{
    if (opt_refine_ignore)
        return;
    if (opt_refine_ps_dump)
        DumpPoint("RF_pre");
    /* the literal-section marks are this unit's own */
    RF_reset_literal_section_use();
    if (PS_mgr_get_top()) {
        long start = RF_clock_ms();
        if (opt_refine_delete_unnecessary_nop_after_ldtlb)
            DebugMessage("delete_unnecessary_nop_after_ldtlb", 0);
        DeleteUnreferencedFunctions();
        if (opt_refine_tailcall_opt)
            RF_tailcall_opt();
        PS_BuildControlFlow();
        if (!opt_refine_ncmbineadd_opt)
            RF_combine_sp_adds();
        /* the first sizing folds each function's frame size into its
         * frame-relative forms, so the saves go before it */
        const int32_t save_checks = opt_refine_nnousedreg_opt ? 0 : RF_remove_unneeded_saves();
        RF_print_time(start, RF_clock_ms(), "Refine init");

        start = RF_clock_ms();
        kx_main(1, 0);
        if (InDump(1))
            DumpPoint("RF_1st");
        if (opt_refine_delete_movi_has_same_values)
            RF_delete_same_movi();
        if (!opt_refine_ndelay && UnitOptimized()) {
            RF_delay_slot_select();
            RF_delay_slot_move();
        }
        RF_print_time(start, RF_clock_ms(), "kx_main(1)");

        if (opt_refine_delete_unnecessary_branch_code)
            RF_delete_unnecessary_branch_code();
        start = RF_clock_ms();
        kx_main(2, 0);
        if (InDump(2))
            DumpPoint("RF_2nd");
        RF_print_time(start, RF_clock_ms(), "kx_main(2)");

        if (save_checks > 0 && RF_Pass.save_check_wanted) {
            start = RF_clock_ms();
            kx_main(3, 1);
            if (InDump(3))
                DumpPoint("RF_regopt");
            RF_print_time(start, RF_clock_ms(), "kx_main(3-1)");
        }
        start = RF_clock_ms();
        kx_main(3, 0);
        if (InDump(4))
            DumpPoint("RF_3rd");
        RF_print_time(start, RF_clock_ms(), "kx_main(3)");

        if (!opt_refine_dellab)
            RF_delete_unreferenced_labels();
        RF_mark_branches_to_end_labels();
    }
    /* the named sections this unit fills, also when it has no code */
    KX_secinf_phase();
    PS_DeleteControlFlow();
    if (opt_refine_ps_dump)
        DumpPoint("RF_post");
}

/* The phase entry of the unit drivers. */
void RF_pre(void) { RF_drive(); }
