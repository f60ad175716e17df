/*
 * The pseudo-code stream.  The stream is process-wide state, as every reader
 * (refiner, final output) works on the current record directly; a new unit
 * starts with PS_mgr_clear and the final output ends it with PS_mgr_reset.
 */
#include "KXPseudoGen/ps_mgr.h"

#include <cstring>

#include "BackMain/logical_error.h"

// Keeps the records in a doubly linked list and recycles deleted ones. New records come from
// PS_mgr_alloc_code and are linked at the tail or before the cursor; readers start with
// PS_mgr_rewind and step with PS_mgr_get_next. All functions share PS_Stream and PCD_MemSection.
#define PS_MGR_SOURCE "KXPseudoGen/ps_mgr"

MemSection* PCD_MemSection = nullptr;
PseudoCodeStream PS_Stream = {};

void DebugMessage(const char* /*text*/, intptr_t /*value*/) {}

// Only forgets the pointers, free list included; the memory stays in the section until
// PS_mgr_reset flushes it.
void PS_mgr_clear(void)
{
    PS_Stream = PseudoCodeStream{};
}

void PS_mgr_reset(void)
{
    if (PCD_MemSection)
        FlushMemSection(PCD_MemSection);
    PS_mgr_clear();
}

PseudoCode* PS_mgr_alloc_code(void)
{
    PseudoCode* p = PS_Stream.free_list;
    if (p) {
        PS_Stream.free_list = p->Next;
    } else {
        // The section is created on the first allocation and reused after that.
        if (!PCD_MemSection)
            CreateMemSection(&PCD_MemSection, "&PCD_MemSection");
        p = static_cast<PseudoCode*>(AllocSectionMem(PCD_MemSection, (int32_t)sizeof(PseudoCode)));
        p->Prev = p->Next = nullptr;
    }
    PseudoCode* prev = p->Prev;
    PseudoCode* next = p->Next;
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->Prev = prev;
    p->Next = next;
    return p;
}

PseudoCode* PS_mgr_append_new(void)
{
    PseudoCode* p = PS_mgr_alloc_code();
    p->Prev = PS_Stream.tail;
    p->Next = nullptr;
    if (PS_Stream.tail)
        PS_Stream.tail->Next = p;
    else
        PS_Stream.head = p;
    PS_Stream.tail = p;
    return p;
}

PseudoCode* PS_mgr_insert_before_current(void)
{
    // Inserting leaves the cursor in place, so successive records keep their order: A then B end
    // up as A, B, cursor. The head has no predecessor and is refused.
    PseudoCode* at = PS_Stream.cursor;
    if (!at || !at->Prev)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "pseudo-code inserted where the stream has no predecessor", nullptr);
    PseudoCode* p = PS_mgr_alloc_code();
    p->Prev = at->Prev;
    p->Next = at;
    at->Prev->Next = p;
    at->Prev = p;
    return p;
}

PseudoCode* PS_mgr_get_top(void) { return PS_Stream.head; }
PseudoCode* PS_mgr_get_tail(void) { return PS_Stream.tail; }
PseudoCode* PS_mgr_get_current(void) { return PS_Stream.current; }

void PS_mgr_rewind(void)
{
    PS_Stream.cursor = PS_Stream.current = PS_Stream.head;
}

void PS_mgr_set_current_to(PseudoCode* record)
{
    if (!record)
        DebugMessage("Invalid Address--%.8x for PS_mgr_set_current_to().", 0);
    PS_Stream.cursor = PS_Stream.current = record;
}

PseudoCode* PS_mgr_get_next(void)
{
    if (!PS_Stream.cursor) {
        DebugMessage("Tried to read a pseudo-code over the end of stream.", 0);
        return nullptr;
    }
    // Steps first and then returns, so the first call after a rewind yields the second record.
    // Stepping off the end leaves a null cursor, and further calls return null.
    PS_Stream.cursor = PS_Stream.current = PS_Stream.cursor->Next;
    return PS_Stream.cursor;
}

PseudoCode* PS_mgr_next_of(PseudoCode* record)
{
    if (!record)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "no pseudo-code to take the next of", nullptr);
    return record->Next;
}

PseudoCode* PS_mgr_prev_of(PseudoCode* record)
{
    if (!record)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "no pseudo-code to take the previous of", nullptr);
    return record->Prev;
}

// Detaches first through last from their neighbours only; the stream's head, tail and cursor are
// left to the caller.
void PS_mgr_unlink_range(PseudoCode* first, PseudoCode* last)
{
    if (!first || !last)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "no pseudo-code range to unlink", nullptr);
    PseudoCode* before = first->Prev;
    PseudoCode* after = last->Next;
    if (before)
        before->Next = after;
    if (after)
        after->Prev = before;
    last->Next = nullptr;
}

void PS_mgr_delete(PseudoCode* record)
{
    if (!record)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "no pseudo-code to delete", nullptr);
    // Has to precede the unlink, which clears record->Next. The cursor then stands on the
    // successor, so calling PS_mgr_get_next after such a delete would skip that record.
    if (record == PS_Stream.cursor)
        PS_Stream.cursor = PS_Stream.current = record->Next;
    PS_mgr_unlink_range(record, record);
    record->Prev = nullptr;
    record->Next = PS_Stream.free_list;
    PS_Stream.free_list = record;
}

void PS_mgr_cut_range(PseudoCode* first, PseudoCode* last)
{
    if (!first || !last)
        LogicalError(PS_MGR_SOURCE, __LINE__, 1, "no pseudo-code range to cut", nullptr);
    // Saved before the unlink clears last->Next. The tail is not changed here.
    PseudoCode* after = last->Next;
    const bool was_head = first == PS_Stream.head;
    PS_mgr_unlink_range(first, last);
    if (was_head)
        PS_Stream.head = after;
}

// A null record empties the list, head included. Records cut off behind the new tail do not go to
// the free list.
void PS_mgr_set_tail(PseudoCode* record)
{
    PS_Stream.tail = record;
    if (record)
        record->Next = nullptr;
    else
        PS_Stream.head = nullptr;
}
