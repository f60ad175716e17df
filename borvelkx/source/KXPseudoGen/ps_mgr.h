/*
 * The pseudo-code stream of the unit: one doubly linked list of records with a
 * read cursor, shared by the generator, the refiner and the final output.
 * Records deleted from the stream go to a free list and are reused before new
 * memory is taken; all records and what hangs from them live in PCD_MemSection,
 * which the reset flushes as a whole.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PS_MGR_H
#define BORVELKX_KXPSEUDOGEN_PS_MGR_H

#include "KXPseudoGen/pseudo_code.h"
#include "MEM/mem_mgr.h"

extern MemSection* PCD_MemSection;

struct PseudoCodeStream {
    PseudoCode* head;
    PseudoCode* tail;
    PseudoCode* free_list;
    PseudoCode* cursor;
    PseudoCode* current; /* what a reader looks at; follows the cursor */
};
extern PseudoCodeStream PS_Stream;

void PS_mgr_clear(void);
void PS_mgr_reset(void);
PseudoCode* PS_mgr_alloc_code(void);
PseudoCode* PS_mgr_append_new(void);
PseudoCode* PS_mgr_insert_before_current(void);
PseudoCode* PS_mgr_get_top(void);
PseudoCode* PS_mgr_get_tail(void);
PseudoCode* PS_mgr_get_current(void);
void PS_mgr_rewind(void);
void PS_mgr_set_current_to(PseudoCode* record);
PseudoCode* PS_mgr_get_next(void);
PseudoCode* PS_mgr_next_of(PseudoCode* record);
PseudoCode* PS_mgr_prev_of(PseudoCode* record);
void PS_mgr_delete(PseudoCode* record);
void PS_mgr_unlink_range(PseudoCode* first, PseudoCode* last);
void PS_mgr_cut_range(PseudoCode* first, PseudoCode* last);
/* Makes record the tail (the discard steps that cut the stream's end). */
void PS_mgr_set_tail(PseudoCode* record);

/* The back end's debug hook; prints nothing. */
void DebugMessage(const char* text, intptr_t value);

#endif
