/*
 * Entries of the argument-list, array-constructor and intrinsic expansions
 * that the two passes call.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_HANDOFF_H
#define BORVELKX_VECTOREXPAND_VEXP_HANDOFF_H

struct ILNode;

/* Prepares the arguments of a call, and one argument, before the anchor. */
void VectorExpand_GetOutArgList(ILNode* list, ILNode* anchor);
void VectorExpand_GetOutArg(ILNode* arg, ILNode* anchor);
/* An assignment of an array constructor. */
void VectorExpand_ExpandConstructorAssign(ILNode* stmt);
/* An assignment of a call of an expanded array intrinsic. */
void VectorExpand_ExpandLibCall(ILNode* stmt);

#endif
