/*
 * Storage of temporaries whose size is known only at run time: the calls that
 * take it from the array runtime before the temporary is filled and give it
 * back after its last use, and the base pointer the temporary is reached by.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ALLOC_H
#define BORVELKX_VECTOREXPAND_VEXP_ALLOC_H

struct ArrayDict;
struct DictSymbol;
struct ILNode;

/* _tk_autoalloc(1, &B, size) for the temporary, not inserted; B becomes the
 * temporary's base pointer. */
ILNode* VectorExpand_MakeAutoAlloc(DictSymbol* temporary);
/* _tk_autofree(1, B, size): the allocation call copied, B passed by value. */
ILNode* VectorExpand_MakeAutoFree(const ILNode* allocation);
/* Multiplier times extent of record 1: the byte size of the whole array. */
ILNode* VectorExpand_ByteSizeExpr(const ArrayDict* type);

#endif
