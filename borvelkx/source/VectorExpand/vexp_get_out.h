/*
 * The first pass of the vector expansion: every part of a statement that the
 * loop nest of the second pass cannot compute element by element is hoisted
 * into a temporary that a statement inserted before it computes first; block
 * WHERE constructs become straight-line masked assignments; whole-array names
 * become explicit sections; array pointers and structure constructors are
 * expanded.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_GET_OUT_H
#define BORVELKX_VECTOREXPAND_VEXP_GET_OUT_H

struct BBlock;
struct DictSymbol;
struct ILNode;

void VectorExpand_Pass1Block(BBlock* block);
/* The decisions for one statement body, with hoisted parts placed before the anchor. */
void VectorExpand_GetOutStmt(ILNode* stmt, ILNode* anchor);
void VectorExpand_GetOutRhs(ILNode* rhs, ILNode* anchor);
/* Applies the node decisions to every node of the tree, children first. */
void VectorExpand_ExpandTree(ILNode* tree, ILNode* anchor);
void VectorExpand_ExpandNode(ILNode* node);
/* Hoists the expression into a temporary assigned before the anchor; gives
 * back that assignment, or null when the hoisting is refused (a temporary of
 * run-time size inside a condition). */
ILNode* VectorExpand_GetOut(ILNode* expression, ILNode* anchor);
/* The node that will stand for the hoisted expression. */
ILNode* VectorExpand_NewTempFor(ILNode* expression, ILNode* anchor);
void VectorExpand_GetOutIntConv(ILNode* conversion, ILNode* anchor);
/* Appends the result-length argument of a character call of run-time length. */
void VectorExpand_AppendResultArg(ILNode* call);
void VectorExpand_WhereAtBlockEnd(BBlock* block);
void VectorExpand_MaskBlockAssigns(BBlock* block, ILNode* where);

/* The allocation of a run-time-sized work array before first, its release
 * after the statement that holds last. */
void VectorExpand_AllocAround(ILNode* first, ILNode* last, DictSymbol* work_array);

#endif
