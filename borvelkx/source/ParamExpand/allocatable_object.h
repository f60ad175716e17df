/*
 * Objects without a fixed address (allocatable and pointer arrays, arrays with a
 * run-time descriptor, members of areas allocated as a whole, objects of common
 * blocks based in the current frame, automatic character objects of run-time
 * length) are reached through a base symbol, a pointer variable holding their
 * address.  These routines rewrite references to such objects into accesses
 * through the base, and bracket compiler-made automatic objects of adjustable
 * length with _tk_autoalloc / _tk_autofree.  In C units nothing qualifies.
 */
#ifndef BORVELKX_PARAMEXPAND_ALLOCATABLE_OBJECT_H
#define BORVELKX_PARAMEXPAND_ALLOCATABLE_OBJECT_H

struct ILNode;
struct DictSymbol;
struct BBlock;

void AllocatableObject_Init(void);
void AllocatableObject_Term(void);
/* Forgets the symbols of _tk_autoalloc and _tk_autofree, kept from one function to the
 * next: the next call makes them anew in the current dictionary. */
void AllocatableObject_ForgetRoutines(void);
void AllocatableObject_BeginBlock(void);
void AllocatableObject_EndBlock(BBlock* block);
DictSymbol* AllocatableObject_ExpandName(ILNode* node);
void AllocatableObject_ExpandByteIndex(ILNode* node);
void AllocatableObject_RegisterAllocation(DictSymbol* base, DictSymbol* length);
void AllocatableObject_EmitAutoAlloc(DictSymbol* base, DictSymbol* length);

/* Whether references to the symbol go through a base symbol. */
bool AllocatableObject_NeedsBaseSymbol(const DictSymbol* symbol);
/* The pointer through which the symbol is reached, made on first use. */
DictSymbol* AllocatableObject_GetBaseSymbol(DictSymbol* symbol);

#endif
