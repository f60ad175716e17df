/*
 * The loop optimizer's node builders, node questions and statement editing:
 * thin forms of the IL toolkit's own operations under the names the loop
 * passes, the parallelizer and the region analysis call.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_BUILD_H
#define BORVELKX_ANALYZE_LOOP_LOOP_BUILD_H

#include "ANALYZE/LOOP/loop_services.h"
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
/* a converted to the type of the attribute code (a CONV over it), or a
 * itself when it has that code already. */
ILNode* Hopt_MakeConvNode(int32_t code, ILNode* a);
/* A new COMP of a and b with the comparison code (0 >, 1 <, 2 !=, 3 ==,
 * 4 >=, 5 <=). */
ILNode* Hopt_MakeCompNode(ILNode* a, ILNode* b, int32_t condition);
/* A use of a new compiler temporary of the type. */
ILNode* Hopt_MakeNewTempNode(TypePair type);
/* A true reference of the object (a killing definition for REF_DEFINE). */
ILNode* Hopt_MakeTrueRefOfObject(Object* object, int32_t kind);
/* object = value, the value simplified. */
ILNode* Hopt_MakeAssignToObject(Object* object, ILNode* value);
/* A new temporary assigned from the Object at the end of the block (before
 * its branch); the temporary is returned. */
Object* Hopt_CaptureEntryValue(Object* object, BBlock* block);
/* A new tree of the loop's initial value: a copy of it when it is an
 * integer constant, otherwise a use of a temporary that captures the
 * control variable at the end of the entry block.  A loop without a
 * control variable is an internal error. */
struct Loop;
ILNode* Hopt_GetControlVarInitValue(const Loop* loop, BBlock* entry);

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
/* An IF on a comparison: its two sides and comparison code. */
bool Hopt_DecomposeIfCondition(const ILNode* statement, ILNode** a, ILNode** b, int32_t* condition);
bool Hopt_DecomposeCompNode(const ILNode* comp, ILNode** a, ILNode** b, int32_t* condition);
/* The other operand of the node's parent: operands 1 and 2 are each other's
 * (in a three-operand parent as well; operand 3 has none), its position in
 * *position (0 when there is none).  A null node or one without a parent
 * is an internal error. */
ILNode* Hopt_GetSiblingOperand(const ILNode* node, int32_t* position);
/* The symbol a leaf names, or null. */
DictSymbol* Hopt_GetSymbolOfNode(const ILNode* node);

/* --- blocks ------------------------------------------------------------------------- */
/* The edge from a to b; an internal error when there is none. */
BBlockEdge* Hopt_GetEdgeBetween(const BBlock* a, const BBlock* b);
/* The block has an incoming edge of the kind from the predecessor. */
bool Hopt_HasPredEdgeOfKind(const BBlock* block, const BBlock* predecessor, int32_t kind);

/* A new block with copies of the block's statements (not its labels) and
 * edges of the same kinds to the same successors; null for a block that
 * ends in a SWITCH or an assigned GOTO, whose copies would need labels of
 * their own. */
BBlock* Hopt_DuplicateBBlock(BBlock* block);
/* Every block of the loop and of the loops inside it copied, the copies
 * joined as the originals are (edges that leave the nest keep their
 * targets); the table maps each original block to its copy.  Null when a
 * block cannot be copied (nothing is then made). */
struct HashTable;
struct Loop;
HashTable* Hopt_MakeLoopBBlockTable(const Loop* loop);
/* The copy of the statement in its block's copy; an internal error when the
 * table has none. */
ILNode* Hopt_MapStmtToCopy(HashTable* table, const ILNode* statement);
/* Every block of the loop's nest can be copied by the table above. */
bool Hopt_CanCopyLoopBlocks(const Loop* loop);
/* Joins the block with its one unconditional successor when that has no
 * other predecessor; whether it did. */
bool Hopt_MergeWithSuccessor(BBlock* block);
/* Joins the block onto the end of its one predecessor when that reaches it
 * by its one edge, an unconditional one, both lie in one scope and one loop,
 * neither is a loop header, a scope's entry or exit, a function's start,
 * end, prologue or epilogue, nor a block the MIL generator divided off; the
 * predecessor in *merged (null when nothing was joined). */
bool Hopt_MergeIntoPredecessor(BBlock* block, BBlock** merged);
/* Every block of the current scope's loops joined into its predecessor
 * where allowed; the scope's control flow and the loop records are brought
 * up to date after a change.  Whether anything was joined. */
bool Hopt_MergeBBlocksOfScope(void);
/* a before b: in one block by their order; otherwise when b's block does
 * not dominate a's. */
bool Hopt_IsBeforeInFlow(const ILNode* a, const ILNode* b);

/* --- constants and types ------------------------------------------------------ */
/* The value of an integer CONST; an internal error for any other node. */
int64_t Hopt_GetConstNodeAsInt64(const ILNode* node);
int32_t Hopt_GetConstNodeAsInt(const ILNode* node);
/* ATTR_FLOAT_4 and ATTR_FLOAT_8. */
bool Hopt_IsFloatTypeKind(int32_t attr_code);
/* ATTR_COMPLEX_8 to ATTR_COMPLEX_32. */
bool Hopt_HasComplexType(const ILNode* node);
/* The tree holds a node with a reference point. */
bool Hopt_HasRefPointNode(const ILNode* tree);

/* --- loops ------------------------------------------------------------------------ */
/* The block the loop leaves its header to (null when the header has no
 * exit). */
BBlock* Hopt_GetHeaderExitBBlock(const Loop* loop);
/* The block is the header and the loop leaves from it. */
bool Hopt_IsHeaderExitSource(const BBlock* block, const Loop* loop);
/* The limit the test compares the control variable with; an internal error
 * for a loop whose test cannot be taken apart. */
ILNode* Hopt_GetLoopLimitExp(const Loop* loop);
/* A statement of the loop (inner loops included) holds an assigned GOTO or
 * a label reference. */
bool Hopt_LoopHasLabelRef(const Loop* loop);
/* The nearest loop, from the loop outwards, that holds the other loop's
 * header; null when none does. */
Loop* Hopt_GetEnclosingLoopOf(const Loop* loop, const Loop* other);

#endif
