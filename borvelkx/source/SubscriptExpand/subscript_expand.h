/*
 * Subscript expansion: every SUBSCRIPT_INDEX of the MIL becomes explicit
 * address arithmetic, a BYTE_INDEX (base, byte index) or a SCALE_INDEX (base,
 * element index scaled by 2, 4 or 8), from the array's dimension records;
 * MEMBER references become BYTE_INDEX or INDIRECT forms and constant terms of
 * INDIRECT addresses move into the displacement.  With subscript,subcheck the
 * expanded references are checked against their bounds at run time.
 *
 * Payload words that the phase writes (IL_Word32 numbering):
 *   BYTE_INDEX   word 3 bits 0-7 ByteIndexBoundary, bit 8 ByteIndexIsCoalesced;
 *                word 4 ByteIndexByteOffset
 *   SCALE_INDEX  word 3 ShiftSize (2, 4 or 8); word 4 ScaleIndexByteOffset
 *   INDIRECT     word 3 bits 4-11 IndirectBoundary; word 4 indirectByteOffset
 */
#ifndef BORVELKX_SUBSCRIPTEXPAND_SUBSCRIPT_EXPAND_H
#define BORVELKX_SUBSCRIPTEXPAND_SUBSCRIPT_EXPAND_H

#include <cstdint>

struct ArrayDict;
struct ILNode;

enum {
    SUBSCRIPT_WORD_FLAGS = 3,  /* BYTE_INDEX boundary and coalesced bit; SCALE_INDEX shift size */
    SUBSCRIPT_WORD_OFFSET = 4, /* the byte displacement of all three forms */
    BYTE_INDEX_COALESCED = 1u << 8
};

void SubscriptExpand(void);
void SubscriptExpandInScope(void);
void SubscriptExpandInit(void);
int32_t SubscriptExpand_IndexAttr(void);

/* Bound checks: the requests that the walk records, built after it. */
void SubscriptExpand_AddCheckRequest(const ArrayDict* array, const char* name, ILNode* subscripts, ILNode* access);
void SubscriptExpand_MakeAllSubchecks(void);
void SubscriptExpand_MakeSubcheck(const ArrayDict* array, const char* name, ILNode* subscripts, ILNode* access);
/* The report of values out of their range: _tk_subck(name, n, values...). */
ILNode* SubscriptExpand_ReportCall(const char* name, ILNode* const* values, int32_t n);
/* Forgets the unit's _tk_subck symbol (a new unit). */
void SubscriptExpand_ResetUnit(void);

#endif
