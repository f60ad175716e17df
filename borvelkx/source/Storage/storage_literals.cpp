/*
 * Literal needs of constants: an integer of at most four bytes is built by the
 * instructions that use it, every other constant is loaded from a literal.
 */
#include "Storage/storage_literals.h"

#include "Dict/dict_mgr.h"

bool Storage_ConstNeedsLiteral(const Csym* constant)
{
    return !(Csym_Type(constant) == ATTR_KIND_INTEGER && constant->ByteSize <= 4);
}

/* Before the parameter expansion: the integer constants made since the chain
 * was last settled (those ahead of the first constant with a location kind)
 * leave the chain unless they are wider than four bytes; the wide ones stay, in
 * reverse order, ahead of the settled part.  Constants that leave and are 4 or
 * 8 bytes wide return to the integer-constant hash. */
void Storage_PruneIntConstChain(void)
{
    if (!Dict_CurrentUnit)
        return;
    Csym* c = Dict_CurrentUnit->int_csym_chain;
    Csym* settled = c;
    Csym* kept = nullptr;
    while (settled && (settled->CsymFlags & 0x1Fu) == 0)
        settled = settled->Next;
    while (c != settled) {
        Csym* next = c->Next;
        if (c->ByteSize > 4) {
            c->Next = kept;
            kept = c;
        } else {
            c->Next = nullptr;
            const int32_t type = Csym_Type(c);
            uint32_t key[2];
            if (type != ATTR_KIND_FIXED && type != ATTR_KIND_ACCUM && (c->ByteSize == 4 || c->ByteSize == 8) &&
                Dict_CsymHashKey(c, key) && Dict_CsymHashKeyAlt(c, key))
                Dict_MoveCsymHash(c);
        }
        c = next;
    }
    /* the kept constants, now in reverse order, ahead of the settled part */
    if (!kept) {
        Dict_CurrentUnit->int_csym_chain = settled;
        return;
    }
    Csym* last = kept;
    while (last->Next)
        last = last->Next;
    last->Next = settled;
    Dict_CurrentUnit->int_csym_chain = kept;
}
