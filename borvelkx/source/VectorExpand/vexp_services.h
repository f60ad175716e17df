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

#endif
