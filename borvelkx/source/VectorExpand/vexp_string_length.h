/*
 * Symbols that hold, at run time, the length of a character array value whose
 * length the IL leaves open (attribute word -1): the statements that compute
 * one go before an anchor statement.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_STRING_LENGTH_H
#define BORVELKX_VECTOREXPAND_VEXP_STRING_LENGTH_H

struct DictSymbol;
struct ILNode;

/* The length symbol of a character expression of open length. */
DictSymbol* VectorExpand_StringLengthOf(ILNode* expression, ILNode* anchor);
/* A new temporary assigned the sum of the two operand lengths of a _tk_conc
 * call. */
DictSymbol* VectorExpand_ConcatLength(ILNode* call, ILNode* anchor);
/* A call of _tk_dealloc or _tk_autofree. */
bool VectorExpand_IsFreeCall(const ILNode* node);
/* The length symbol of a character constructor: its first value item's, its
 * statements replayed before the anchor. */
DictSymbol* VectorExpand_ConstructorStringLength(ILNode* items, ILNode* anchor);
bool VectorExpand_DependsOnImpliedDoVar(const ILNode* node);
bool VectorExpand_IsLoopVarRef(const ILNode* node);
/* The start assignments of the implied DOs around the node, outer first. */
void VectorExpand_InitImpliedDoVars(const ILNode* node, ILNode* anchor);

#endif
