/*
 * Tail-call refinement.  Pseudo-code generation emits a call in tail position
 * as a tail jump followed by the function's normal epilogue and return.  This
 * phase moves each tail jump to the place of its return and drops the return,
 * drops the saving and restoring of PR when no call after the save needs it,
 * and deletes a last tail jump to the function that directly follows in the
 * same section, which then runs by falling through.
 */
#include <cstring>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"

#define RF_TAIL_SOURCE "KXrefine/cpatailcall"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_TAIL_SOURCE, line, 1, text, nullptr); }

FunctionRecord* CurrentFunction = nullptr;
int32_t PrRemovable = 0;

bool TailMarked(const FunctionRecord* f) { return f && (f->RegWorkFlags & FRW_TAIL_CALL); }

bool IsCall(const PseudoCode* p)
{
    /* an inline-assembly block may call as well */
    return p->Code == KXJUMPSR || p->Code == KXJUMSRNIDISP || p->Code == KXJUMSRN || p->Code == KXPRAGMAINLASM;
}

PseudoCode* NextLive(PseudoCode* p)
{
    for (p = p ? p->Next : nullptr; p && p->Code == PS_DELETED; p = p->Next) {
    }
    return p;
}

/* A call names its callee by the symbol of the declaration it saw, which
 * need not be the definition's own: an external function is one by name. */
bool SameFunction(const DictSymbol* a, const DictSymbol* b)
{
    if (a == b)
        return true;
    if (!a || !b || !a->Ident || !b->Ident || a->Ident->length != b->Ident->length)
        return false;
    return std::memcmp(a->Ident->text, b->Ident->text, (size_t)a->Ident->length) == 0;
}

/* Every function of the unit lives in the code section. */
uint32_t SectionOf(const FunctionRecord*) { return 1; }

}  // namespace

int32_t RF_tail_pr_removable(PseudoCode* proc)
{
    auto* f = reinterpret_cast<FunctionRecord*>(proc->Args[0]);
    int32_t removable = 0;
    for (PseudoCode* p = proc->Next; p && !PS_IsPseudoOp(p, PS_PROC_END); p = p->Next) {
        if (!RF_is_insn(p))
            continue;
        if (IsCall(p))
            removable = 0;
        else if (p->Code == KXSTSPRM)
            removable = 1;
    }
    if (removable && f) {
        f->SavedRegMask[1] &= ~(1u << 26);
        f->FinalFrameSize -= 4;
        f->SaveAreaSize -= 4;
    }
    return removable;
}

void RF_tail_move_to_return(PseudoCode* tail, int32_t pr_removable)
{
    for (PseudoCode* q = tail->Next; q;) {
        if (PS_IsPseudoOp(q, PS_PROC_END))
            break;
        PseudoCode* next = q->Next;
        if (q->Code == KXRTS || q->Code == KXRTVN) {
            RF_move_record_after(tail, q);
            PS_mgr_delete(q);
            return;
        }
        if (q->Code == KXLDSPRP && pr_removable)
            PS_mgr_delete(q);
        q = next;
    }
    Broken(__LINE__, "KXJMPTIL");
}

PseudoCode* RF_tail_fall_through(PseudoCode* tail, const FunctionRecord* function)
{
    PseudoCode* end = tail;
    while (end && !PS_IsPseudoOp(end, PS_PROC_END))
        end = end->Next;
    if (!end)
        Broken(__LINE__, "PS_PROC_ENDが見つからない");
    /* only the function's last tail jump, directly before its exit, can give
     * way to falling through */
    PseudoCode* after = NextLive(tail);
    if (!after || !PS_IsPseudoOp(after, PS_EXIT))
        return tail;
    PseudoCode* next_proc = end->Next;
    while (next_proc && !PS_IsPseudoOp(next_proc, PS_PROC)) {
        if (RF_is_insn(next_proc))
            return tail;
        next_proc = next_proc->Next;
    }
    if (!next_proc)
        return tail;
    const auto* next = reinterpret_cast<const FunctionRecord*>(next_proc->Args[0]);
    if (!next || !next->Symbol || SectionOf(function) == 0 || SectionOf(function) != SectionOf(next))
        return tail;
    if (tail->Reg2 != PS_NO_REG || tail->Addr.AddrKind != ADDR_SYMBOL)
        return tail;
    const auto* callee = reinterpret_cast<const DictSymbol*>(tail->Addr.AddrLabel);
    if (!SameFunction(callee, next->Symbol) || Sym_Class(callee) != 0)
        return tail;
    PseudoCode* before = tail->Prev;
    PS_mgr_delete(tail);
    end->Args[1] |= 4;
    return before;
}

void RF_tailcall_opt(void)
{
    CurrentFunction = nullptr;
    PrRemovable = 0;
    for (PseudoCode* p = PS_mgr_get_top(); p;) {
        PseudoCode* next = p->Next;
        if (RF_find_code_entry(p->Code) < 0)
            Broken(__LINE__, "対応する疑似コードが存在しない");
        if (PS_IsPseudoOp(p, PS_PROC)) {
            CurrentFunction = reinterpret_cast<FunctionRecord*>(p->Args[0]);
            PrRemovable = TailMarked(CurrentFunction) ? RF_tail_pr_removable(p) : 0;
        } else if ((p->Code == KXSTSPRM || p->Code == KXLDSPRP) && PrRemovable) {
            PS_mgr_delete(p);
        } else if (p->Code == KXJMPTIL) {
            if (!TailMarked(CurrentFunction))
                Broken(__LINE__, "末尾呼び出し対象でない関数にKXJMPTILがある");
            RF_tail_move_to_return(p, PrRemovable);
            /* the walk goes on after the tail jump's new place, which it has
             * already passed over on the way */
            PseudoCode* resume = RF_tail_fall_through(p, CurrentFunction);
            next = resume ? resume->Next : PS_mgr_get_top();
        }
        p = next;
    }
}
