/*
 * The small toolkit that the modules of the vector expansion share: which
 * array runtime routine a library call names, builders of the index-typed
 * nodes that loops and bounds need, loop index temporaries, a tree query and
 * the wide value of an integer constant.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_SERVICES_H
#define BORVELKX_VECTOREXPAND_VEXP_SERVICES_H

#include <cstdint>

#include "BackMain/checked_arith.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"

struct MemSection;
/* "&VectorExpandPhaseWork": the phase's transient arrays, while it runs. */
extern MemSection* VectorExpandPhaseWork;

/* Identifier of a routine that is none of the array runtime's. */
enum { VEXP_LIB_OTHER = 1 };

/* The identifier of the array runtime routine of this name; VEXP_LIB_OTHER
 * when the name is not one of them. */
int32_t VectorExpand_LibRoutineIdOfName(const char* name);
/* The same for the routine that a LIB_CALL node calls. */
int32_t VectorExpand_LibRoutineId(const ILNode* call);
/* Classes of the identifier. */
bool VectorExpand_IsExpandedLibId(int32_t id);
bool VectorExpand_IsElementalLibId(int32_t id);
bool VectorExpand_IsReductionLibId(int32_t id);
/* True only for a LIB_CALL node whose routine is of the class. */
bool VectorExpand_IsExpandedLibCall(const ILNode* node);
bool VectorExpand_IsElementalLibCall(const ILNode* node);
bool VectorExpand_IsReductionCall(const ILNode* node);

/* The ATTR code of every index, bound, extent and size the expansion builds. */
int32_t VectorExpand_IndexCode(void);
/* A CONST of the index type. */
ILNode* VectorExpand_IndexConst(int64_t value);
/* n given the index type; n is returned. */
ILNode* VectorExpand_IndexTyped(ILNode* n);
/* An ID of symbol s of the index type. */
ILNode* VectorExpand_IndexId(const DictSymbol* s);
/* kind(a, b) of the index type. */
ILNode* VectorExpand_IndexBinary(int32_t kind, ILNode* a, ILNode* b);
/* New index-typed node for the lower bound, or the extent, of dimension
 * record d (1-based) of an array record. */
ILNode* VectorExpand_LowerBoundNode(const ArrayDict* type, int32_t d);
ILNode* VectorExpand_ExtentNode(const ArrayDict* type, int32_t d);
/* rank new index-typed TEMP nodes, then a null; in the phase's work section
 * when it exists. */
ILNode** VectorExpand_NewIndexTemps(int32_t rank);
/* index = index + step, the ADD of the index type. */
ILNode* VectorExpand_MakeIncrement(ILNode* index, ILNode* step);
/* True when predicate holds for some leaf of tree. */
bool VectorExpand_TreeAny(const ILNode* tree, bool (*predicate)(const ILNode*));
/* The value of an integer constant, and of an integer CONST node, as an
 * extended-precision floating value. */
LongDouble VectorExpand_CsymValueWide(const Csym* c);
LongDouble VectorExpand_ConstValueWide(const ILNode* node);


/* --- Statements the modules insert, and their lines ------------------------ */

/* Set by every insertion before a statement; pass 1 clears it, with the
 * refused flag (a temporary that cannot be placed inside a condition), before
 * each statement and rescans the statement when it is set afterwards. */
extern bool VectorExpandInserted;
extern bool VectorExpandRefused;
/* The statement before which hoisted sub-expressions are placed. */
extern ILNode* VectorExpandWalkAnchor;

/* Places stmt (without a statement head) directly before, or after, the
 * statement that holds node; an item of an implied-DO item list counts as a
 * statement of its own. */
void VectorExpand_InsertBefore(ILNode* node, ILNode* stmt);
void VectorExpand_InsertAfter(ILNode* node, ILNode* stmt);
/* Records the line constant of node, unless it has one already. */
void VectorExpand_SetStmtLine(const ILNode* node, Csym* line);
/* The line constant of the statement that holds node: its own line, else the
 * nearest earlier one in its block, else the last one of a predecessor block;
 * the constant 0 when there is none. */
Csym* VectorExpand_StmtLine(const ILNode* node);
/* lhs = value, typed after lhs (without its array mark); not inserted. */
ILNode* VectorExpand_MakeConstAssign(ILNode* lhs, int32_t value);

#endif
