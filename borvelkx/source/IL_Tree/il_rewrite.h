/*
 * Tree surgery for rewrite rules.
 *
 * A rule that turns a node into another builds the new operation over
 * operands taken from the old tree and puts it where the old node stood.  Done
 * by hand that is six to ten calls (make the node, copy the type, detach each
 * operand, hang each under the new node, swap the result in, free the old
 * tree) whose order matters to the reference points data flow keeps; these
 * helpers do it in the one order the rules have always used.
 */
#ifndef BORVELKX_IL_TREE_IL_REWRITE_H
#define BORVELKX_IL_TREE_IL_REWRITE_H

#include "IL_Tree/node_mgr.h"

/* Hangs child (which may be null) under parent as operand i. */
void IL_SetOperand(ILNode* parent, int i, ILNode* child);

/* to takes the attribute and type code of from. */
void IL_CopyNodeType(ILNode* to, const ILNode* from);

/* A new node of the kind with type_of's type.  Each operand given is detached
 * from where it stands and hung under the new node, the first one first. */
ILNode* IL_NewOperationLike(int32_t kind, const ILNode* type_of, ILNode* op1 = nullptr, ILNode* op2 = nullptr);

/* Puts by into old's place (when old stands under a parent) and frees old
 * with all that is still under it; by is first detached when it stands in a
 * tree (often under old itself).  Returns by. */
ILNode* IL_ReplaceNode(ILNode* old, ILNode* by);

#endif
