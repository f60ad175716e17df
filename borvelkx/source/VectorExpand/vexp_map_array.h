/*
 * The storage view of arrays in the vector expansion: the layout of array
 * temporaries (multipliers, element count, origin offset, size), integer
 * temporaries of the index type, and the descriptor structures through which
 * arrays of run-time shape are addressed.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_MAP_ARRAY_H
#define BORVELKX_VECTOREXPAND_VEXP_MAP_ARRAY_H

#include <cstdint>

struct ArrayDict;
struct DictSymbol;
struct ILNode;

/* A new AUTO integer variable of the index type of the current function. */
DictSymbol* VectorExpand_NewIntTemp(void);
/* t = expression before the anchor, t a new integer temporary. */
/* An ID of a work array that can hold the expression's value: a new AUTO
 * array of its shape laid out from 1, or, with work-array reuse, an earlier
 * one of the same constant shape and element type that the statement of
 * the anchor does not use yet. */
ILNode* VectorExpand_NewWorkArray(ILNode* expression, ILNode* anchor);
DictSymbol* VectorExpand_AssignToNewTemp(ILNode* expression, ILNode* anchor);

/* lower bound × multiplier of record k, as an index-typed MUL. */
ILNode* VectorExpand_LowerTimesMultiplier(const ArrayDict* type, int32_t k);
/* extent × multiplier of record k, assigned to a new temporary before the anchor. */
DictSymbol* VectorExpand_MultiplierProduct(const ArrayDict* type, int32_t k, ILNode* anchor);
/* The origin offset: a constant, or a temporary assigned before the anchor. */
void VectorExpand_ComputeOrigin(ArrayDict* type, ILNode* anchor);
/* Lays out a temporary whose array record holds its extents. */
void VectorExpand_MapArray(DictSymbol* array, ILNode* anchor);

/* The array record of a new descriptor structure of the rank: the full form
 * (base, origin, multipliers, extents, lower bounds) or the argument form. */
ArrayDict* VectorExpand_NewDescriptorType(int32_t rank, bool argument_form);

/* Whole-array names as full sections: a SUBSCRIPT_LIST of one TRIPLET (lower
 * bound only) per record; the base form of a reference (ARRAY_BASE,
 * ARRAY_CAST, ARRAY_BASE_MEMBER) in its place; and the section that takes
 * the place of a whole-array reference named by name (the reference itself
 * where it is passed whole).  Each gives back the node now in the place. */
ILNode* VectorExpand_FullTripletList(const ArrayDict* type);
ILNode* VectorExpand_ToArrayBase(ILNode* reference);
ILNode* VectorExpand_InsertSubscript(ILNode* reference, ILNode* name);
/* A member of an array of structures named by name: the reference becomes
 * the first operand of a MEMBER naming the member, and name names the
 * nearest enclosing aggregate that is an array, so that a section can go on
 * that array. */
void VectorExpand_SubscriptParent(ILNode* reference, ILNode* name);

#endif
