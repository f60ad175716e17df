/*
 * Work arrays of the vector expansion: the list of the function's work arrays
 * that a later statement may reuse, and the small assignment builders that the
 * shape and intrinsic modules share.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_WORK_ARRAY_H
#define BORVELKX_VECTOREXPAND_VEXP_WORK_ARRAY_H

struct DictSymbol;
struct ILNode;

/* Empties the reuse list; the phase does it before each function. */
void VectorExpand_ClearReuseList(void);
/* Enters a work array, last used by the statement head stmt, in front. */
void VectorExpand_NoteWorkArray(DictSymbol* symbol, ILNode* stmt);
/* A work array of the list that can hold what symbol would, for the
 * statement head stmt, or null; the one taken is marked with stmt. */
DictSymbol* VectorExpand_FindReusableWorkArray(const DictSymbol* symbol, ILNode* stmt);

/* A new empty STR_ASSIGN for a character expression, else a new empty ASSIGN. */
ILNode* VectorExpand_NewAssignFor(const ILNode* expression);
/* lhs = ADDRESS(expression), the address of pointer type. */
ILNode* VectorExpand_MakeAddressAssign(ILNode* lhs, ILNode* expression);

#endif
