/*
 * The loop optimizer's node builders, node questions and statement editing:
 * thin forms of the IL toolkit's own operations under the names the loop
 * passes, the parallelizer and the region analysis call.
 */
#ifndef BORVELKX_HOPT_HOPT_BUILD_H
#define BORVELKX_HOPT_HOPT_BUILD_H

#include <cstdint>

#include "Dict/attr_mgr.h"

struct BBlock;
struct BBlockEdge;
struct DictSymbol;
struct ILNode;
struct Object;

/* --- builders -------------------------------------------------------------- */
/* A new node of the kind over a and b, typed from a; operands of different
 * attribute codes are an internal error (an assignment takes the target's
 * type whatever its value's). */
ILNode* Hopt_MakeBinaryNode(int32_t kind, ILNode* a, ILNode* b);
/* A new node of the kind over a, typed from a. */
ILNode* Hopt_MakeUnaryNode(int32_t kind, ILNode* a);
/* A new COMP of a and b with the comparison code (0 >, 1 <, 2 !=, 3 ==,
 * 4 >=, 5 <=). */
ILNode* Hopt_MakeCompNode(ILNode* a, ILNode* b, int32_t condition);
/* A use of a new compiler temporary of the type. */
ILNode* Hopt_MakeNewTempNode(TypePair type);
/* A new four-byte signed temporary. */
Object* Hopt_NewIntTemp(void);
/* A new temporary assigned from the Object at the end of the block (before
 * its branch); the temporary is returned. */
Object* Hopt_CaptureEntryValue(Object* object, BBlock* block);

/* --- editing ----------------------------------------------------------------- */
/* Puts the new tree in the old one's place; mode 1 also frees the old tree. */
void Hopt_ReplaceNode(ILNode* old_tree, ILNode* new_tree, int32_t mode);
/* Links the node in as operand 1 to 4 of the parent. */
void Hopt_AttachOperand(ILNode* parent, ILNode* node, int32_t position);
/* Takes the statement out of its block and frees it. */
void Hopt_RemoveStmt(ILNode* statement);
void Hopt_InsertStmtBefore(ILNode* statement, ILNode* position);
void Hopt_InsertStmtAfter(ILNode* statement, ILNode* position);
/* At the top of the block, or at its end before its branch. */
void Hopt_PrependStmtToBBlock(ILNode* statement, BBlock* block);
void Hopt_AppendStmtToBBlock(ILNode* statement, BBlock* block);

/* --- questions ------------------------------------------------------------------ */
/* An ASSIGN, with its target and value. */
bool Hopt_GetAssignOperands(const ILNode* statement, ILNode** left, ILNode** right);
/* The node has the kind; its operand (or two) are returned. */
bool Hopt_GetOperandOfKind(int32_t kind, const ILNode* node, ILNode** a);
bool Hopt_GetOperandsOfKind(int32_t kind, const ILNode* node, ILNode** a, ILNode** b);
/* A variable leaf of the Object. */
bool Hopt_IsRefOfObject(const ILNode* node, const Object* object);
/* The condition of an IF statement, or null. */
ILNode* Hopt_GetIfCondition(const ILNode* statement);
/* An IF on a comparison: its two sides and comparison code. */
bool Hopt_DecomposeIfCondition(const ILNode* statement, ILNode** a, ILNode** b, int32_t* condition);
bool Hopt_DecomposeCompNode(const ILNode* comp, ILNode** a, ILNode** b, int32_t* condition);
/* The symbol a leaf names, or null. */
DictSymbol* Hopt_GetSymbolOfNode(const ILNode* node);
int32_t Hopt_CountListElements(const ILNode* list);

/* --- blocks ------------------------------------------------------------------------- */
/* The edge from a to b; an internal error when there is none. */
BBlockEdge* Hopt_GetEdgeBetween(const BBlock* a, const BBlock* b);
/* The block has an incoming edge of the kind from the predecessor. */
bool Hopt_HasPredEdgeOfKind(const BBlock* block, const BBlock* predecessor, int32_t kind);

#endif
