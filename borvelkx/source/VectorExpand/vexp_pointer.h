/*
 * Array pointers: assignments to a pointer (a copy of another pointer's
 * descriptor, nullification, association with a target) and references
 * through one, which become references of an adjustable array whose bounds
 * are the descriptor's members.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_POINTER_H
#define BORVELKX_VECTOREXPAND_VEXP_POINTER_H

#include <cstdint>

#include "Dict/attr_mgr.h"

struct ArrayDict;
struct DictSymbol;
struct ILNode;


/* An assignment whose left side is an array pointer. */
void VectorExpand_ExpandPtrAssign(ILNode* assignment);
void VectorExpand_PtrAssignFromPtr(ILNode* assignment);
void VectorExpand_PtrAssignTarget(ILNode* assignment);
/* Makes the reference name the symbol; gives back the symbol's type. */
TypePair VectorExpand_RetargetRef(ILNode* reference, DictSymbol* symbol);
void VectorExpand_RetypeSource(ILNode* source, TypePair type);
/* The descriptor-field assignments of pointer <- target, before the statement. */
void VectorExpand_FillDescriptor(const ArrayDict* pointer, const ArrayDict* target, ILNode* stmt);
/* Every section in the tree becomes its first element (the TRIPLET its lower
 * bound); the references lose their array mark. */
void VectorExpand_TripletToLower(ILNode* tree);
/* A reference through an array pointer. */
void VectorExpand_ExpandPtrRef(ILNode* reference);
/* The member of list at the place of m (its location less base), or null. */
DictSymbol* VectorExpand_FindMemberAt(DictSymbol* list, const DictSymbol* m, int32_t base);

#endif
