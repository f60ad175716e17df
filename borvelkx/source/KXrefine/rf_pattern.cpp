/*
 * Two small peephole phases over the refined stream: a constant load into R0
 * that repeats the value R0 already holds is deleted, and a branch whose
 * delay-slot constant load repeats the load it jumps over is deleted together
 * with that load (falling through the label does the same).  Both are off by
 * default.
 */
#include "BackMain/logical_error.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"

// Walks the record list from the top and edits it in place through PS_mgr_delete. The first pass
// carries what is known of R0 from record to record and forgets it at labels, block ends, calls
// and writes to R0 or R15. The second carries nothing between records and matches a fixed run that
// starts at a branch. Both read the following record before they delete, so the walk goes on past
// a deletion.
#define RF_PATTERN_SOURCE "KXrefine/KX_ps_pattern_match"

namespace {

bool IsConstantLoad(const PseudoCode* p)
{
    return p->Code == KXMOVI || p->Code == KXMOVI20 || p->Code == KXMOVI20S;
}

// Looks at PsKind alone, so the caller must already have found Code to be PS_PSEUDO_OP.
bool EndsKnownValue(const PseudoCode* p)
{
    switch (p->PsKind) {
    case PS_PROC: case PS_EXIT: case PS_PROC_END: case PS_LABEL: case PS_ENDS: case PS_BASIC_BLOCK_END:
    case PS_TOP_OF_BB:
        return true;
    default: return false;
    }
}

/* The next record after `p` that is not a block end or a statement mark. */
PseudoCode* NextSignificant(PseudoCode* p)
{
    PseudoCode* q = p ? p->Next : nullptr;
    while (q && (q->Code == PS_DELETED || PS_IsPseudoOp(q, PS_BASIC_BLOCK_END) || PS_IsPseudoOp(q, PS_STATEMENT)))
        q = q->Next;
    if (q && RF_find_code_entry(q->Code) < 0)
        LogicalError(RF_PATTERN_SOURCE, __LINE__, 1, "対応する疑似コードが存在しない", nullptr);
    return q;
}

}  // namespace

// The low mask is read from the top bit down: register number 3 is bit 28. Above R15 the answer is
// whether the high word has any bit set, whichever register was asked for.
int32_t RF_insn_writes_register(const PseudoCode* record, uint32_t reg)
{
    if (reg > 100)
        LogicalError(RF_PATTERN_SOURCE, __LINE__, 1, "レジスタ番号が範囲外", nullptr);
    if (reg == PSR_SR_T || (reg >= PSR_FR0 && reg <= PSR_FR15) || reg == PSR_KXSR_CS)
        LogicalError(RF_PATTERN_SOURCE, __LINE__, 1, "ビットのないレジスタが指定された", nullptr);
    RfMask writes{0, 0};
    RF_insn_masks(record, record->Code, &writes, 1);
    if (reg <= PSR_R15)
        return (writes.low >> (31 - reg)) & 1;
    return writes.high != 0;
}

// A symbol operand is refused because equal Imm fields would not prove that two such loads give
// the same value.
int32_t RF_is_plain_movi(const PseudoCode* record)
{
    return record->Reg1 < PSR_R15 && record->Addr.AddrKind != ADDR_SYMBOL ? 1 : 0;
}

void RF_delete_same_movi(void)
{
    bool known = false;
    int32_t value = 0;
    for (PseudoCode* p = PS_mgr_get_top(); p;) {
        PseudoCode* next = p->Next;
        if (RF_find_code_entry(p->Code) < 0 && p->Code != PS_DELETED)
            LogicalError(RF_PATTERN_SOURCE, __LINE__, 1, "対応する疑似コードが存在しない", nullptr);
        if (p->Code == PS_PSEUDO_OP) {
            if (EndsKnownValue(p))
                known = false;
        } else if (p->Code == PS_DELETED) {
        } else if (IsConstantLoad(p) && p->Reg1 == PSR_R0) {
            if (known && p->Imm == value)
                PS_mgr_delete(p);
            known = true;
            value = p->Imm;
        } else if (p->Code == KXJUMPSR || p->Code == KXPRAGMAINLASM || p->Code == KXJUMSRN ||
                   p->Code == KXJUMSRNIDISP) {
            // A callee or inline assembler may leave anything in R0, so the next load has to stay
            // even if it repeats the old constant.
            known = false;
        } else if (known && (RF_insn_writes_register(p, PSR_R0) || RF_insn_writes_register(p, PSR_R15))) {
            known = false;
        }
        p = next;
    }
}

// Example: jump L2; R3=5; L1: R3=5; L2:. Without the jump and the first load, control falls
// through L1, loads 5 there and reaches L2 with the same R3. Code that enters at L1 sees no
// change.
void RF_delete_unnecessary_branch_code(void)
{
    for (PseudoCode* b = PS_mgr_get_top(); b;) {
        PseudoCode* next = b->Next;
        if (b->Code == KXJUMP && b->Addr.AddrKind == ADDR_LABEL) {
            PseudoCode* s = NextSignificant(b);
            PseudoCode* l1 = s && s->Code == KXMOVI && RF_is_plain_movi(s) ? NextSignificant(s) : nullptr;
            PseudoCode* t = l1 && PS_IsPseudoOp(l1, PS_LABEL) ? NextSignificant(l1) : nullptr;
            PseudoCode* l = t && t->Code == s->Code && RF_is_plain_movi(t) && t->Imm == s->Imm && t->Reg1 == s->Reg1
                                ? NextSignificant(t)
                                : nullptr;
            if (l && PS_IsPseudoOp(l, PS_LABEL) && l->Args[0] == b->Addr.AddrLabel) {
                // The record after the branch may be the load about to go, so the walk resumes
                // behind that load.
                next = s->Next;
                // The stream's current record must not stay on one of the two records deleted
                // next.
                if (PS_mgr_get_current() == b || PS_mgr_get_current() == s)
                    PS_mgr_set_current_to(next);
                PS_mgr_delete(b);
                PS_mgr_delete(s);
            }
        }
        b = next;
    }
}
