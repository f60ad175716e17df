/*
 * Reference questions of the loop transformations, answered from the data
 * flow's records of the references: what a reference node is, where it
 * stands, and what an Object's references in a block or a loop are.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_REFS_H
#define BORVELKX_ANALYZE_LOOP_LOOP_REFS_H

#include <cstdint>

#include "Option/stretch_setting.h"

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

/* A scalar that only the function's own assignments to it change: fully
 * analysed, no alias, not global or static, its address never taken. */
bool Hopt_IsChangedOnlyByName(const Object* object);
/* The statement tree that holds the reference; the node itself when its
 * reference point names none; null for null. */
ILNode* Hopt_GetStmtOfRef(const ILNode* node);
/* The reference defines (DEFINE or DEFINE_AND_USE). */
bool Hopt_IsDefNode(const ILNode* node);
/* A DEFINE of type TRUE_REF. */
bool Hopt_IsPureDefRefPoint(const ILNode* node);
/* The Object's references in the block that are not address references. */
int32_t Hopt_CountRefsInBBlock(const Object* object, const BBlock* block);
/* An address reference that stands under neither an ARG nor a PARAM. */
bool Hopt_IsAddressRefOutsideCall(const ILNode* node);
/* A reference of type DUMMY_REF of the Object in the loop (inner loops
 * included); the second counts only those not standing for an argument. */
bool Hopt_HasDummyRefInLoop(const Object* object, const Loop* loop);
bool Hopt_HasDummyDefInLoop(const Object* object, const Loop* loop);
/* An access the optimizer may not move, duplicate, merge or reorder against
 * other iterations: one of volatile type (a volatile object, an element of a
 * volatile array, a member of a volatile structure, a read or write through
 * a pointer to volatile), a reference to a volatile-qualified symbol or
 * Object, or one whose Object the data flow gave up on (unoptimizable).  A transformation that reorders or copies the statements of a
 * loop asks it of every node it would move. */
bool Hopt_IsFixedAccess(const ILNode* node);
/* Some node of the tree / of a statement of the loop or of a loop inside it
 * is such an access. */
bool Hopt_TreeHasFixedAccess(const ILNode* tree);
bool Hopt_LoopHasFixedAccess(const Loop* loop);
/* A reference of the tree whose Object's data flow is out of date (marked
 * invalid until it is analysed again): the dependence questions cannot
 * speak for it. */
bool Hopt_TreeHasInvalidRef(const ILNode* tree);
/* The Object's data flow is valid; one marked for re-analysis is re-analysed
 * first under hopt,reanalyze_dataflow. */
bool Hopt_EnsureObjectAnalyzed(Object* object);
/* Held, no Object is analysed on demand (hopt,reanalyze_dataflow waits): a
 * pass that changes many loops has the data flow analysed after. */
extern StretchSetting Hopt_DeferredReanalysis;

/* The one definition of the Object that reaches the node (a reference or a
 * statement), or the end of the block when no node is given: a plain
 * assignment of the whole Object (DEFINE of its TRUE_REF).  Without a node
 * and with the data flow valid, the definitions the data flow lists at the
 * block's end decide; otherwise the search goes back from the node's block
 * through blocks of a single predecessor in the scope, at most
 * hopt,max_bb_for_searching_unique_reaching_def of them, and the last
 * definition met must be that assignment.  A variable with an alias has
 * none unless hopt,optimize_alias_var. */
bool Hopt_FindUniqueReachingDef(Object* object, const ILNode* node, BBlock* block, ILNode** def);
/* The constant that the one reaching definition of the Object assigns when
 * it is an assignment of a constant of the node's own type, or of another
 * integer type whose value the node's type holds, else null. */
const ILNode* Hopt_ReachingConstantOf(Object* object, const ILNode* at, int32_t attr_code);

#endif
