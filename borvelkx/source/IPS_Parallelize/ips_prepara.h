/*
 * The summary of a procedure for its callers, made before its loops are
 * analysed in the first pass: whether it holds a statement that forbids
 * running it inside a parallel loop, whether a call or a SAVE variable of it
 * forbids that for every loop around it, which variables it and its callees
 * reduce and by which kind, which they reference otherwise, and the weight
 * of its body for a caller's cost test.
 *
 * A callee's summary is taken as it stands when its caller is summarized
 * (callees come first in the first pass); a callee without a ParProc is
 * unknown, and unknown is the cautious answer everywhere.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_PREPARA_H
#define BORVELKX_IPS_PARALLELIZE_IPS_PREPARA_H

#include <cstdint>

struct CG_Node;
struct ILNode;
struct IPD_List;
struct MemSection;
struct Loop;
struct Object;
struct ParProc;

/* Variables the procedure (or a callee of it) reduces by one kind. */
struct IPS_ReductionSummary {
    IPD_List* objects; /* interprocedural objects, in the procedure's terms */
    IPS_ReductionSummary* next;
    int32_t kind; /* REDUCTION_SUM .. REDUCTION_MAX_MIN_LOC */
    uint32_t made : 1;
};

/* Variables the procedure (or a callee) references outside a reduction. */
struct IPS_NonReductionRef {
    IPS_NonReductionRef* next;
    IPD_List* objects;
};

enum : uint32_t { IPS_ProcIsPrepared = 1u << 0 };

/* Everything above for the procedure being compiled; its call-graph node,
 * ParProc and scope root must exist. */
void IPS_PrePara(void);

/* The steps of IPS_PrePara, on the record of the procedure it prepares
 * (an internal error outside it): a statement that forbids running the
 * procedure in a parallel loop; one that forbids it in every loop around it,
 * or a static read before it is written; the procedure's reductions and
 * other references, its callees' mapped in; the weight of its body added. */
void IPS_FindNoParallelStmt(const Loop* loop);
void IPS_CheckAllNoParallel(const Loop* loop);
void IPS_BuildReductionSummary(Loop* dummy);
void IPS_AddProcWeight(Loop* dummy);

/* The callee's weight for a caller's cost of the CALL (100.0 for a callee
 * without a ParProc, and for a prepared one whose weight is 0.0); sets
 * *no_parallel_stmt when the callee holds a no-parallel statement.  The
 * other flag is asked for but never written.  Null arguments are internal
 * errors. */
double IPS_CalleeWeight(const ILNode* call, int* no_parallel_stmt, int* all_no_parallel_stmt);

/* The CALL's callee through the procedure's call site; none when the call
 * has no call site.  A null node or another kind is an internal error. */
CG_Node* IPS_CalleeOfCall(const ILNode* call);

/* The tree holds a call of a procedure without a ParProc or with a
 * no-parallel statement, a library routine that may not run in parallel,
 * or a structure constructor. */
bool IPS_IsNoParallelExpr(const ILNode* node);
/* The tree holds a call of a procedure without a ParProc or one marked
 * all_no_parallel_stmt. */
bool IPS_IsAllNoParallelExpr(const ILNode* node);

/* The object may be read in the loop before it is written on some path
 * from the loop's entry; a call that may read it counts as a read, one that
 * kills it as a write. */
bool IPS_HasExposedUseInProc(const Object* object, const Loop* loop);
/* The depth-first search of it from the block (the loop's visit marks must
 * be clear); the loop's head and blocks outside the loop answer no. */
struct BBlock;
bool IPS_SearchExposedUse(const Object* object, const Loop* loop, BBlock* block);

/* A list of the one object, in the section (the lists' section without
 * one); null arguments are internal errors. */
struct IP_Object;
IPD_List* IPS_NewObjectListIn(const IP_Object* object, MemSection* section);
IPD_List* IPS_NewObjectList(const IP_Object* object);
/* The list holds the object (a null list holds nothing). */
bool IPS_ListHasObject(const IP_Object* object, const IPD_List* list);
/* by_object: the object is the other one; else the list holds it.  A null
 * object, or neither another object nor a list, is an internal error. */
bool IPS_ObjectMatches(const IP_Object* object, const IP_Object* other, const IPD_List* list, bool by_object);
/* The two object lists share an element; a null list is an internal
 * error. */
bool IPS_ListsIntersect(const IPD_List* a, const IPD_List* b);
/* The two lists hold the same objects (scratch lists in the section). */
bool IPS_ListsEqual(const IPD_List* a, const IPD_List* b, MemSection* section);
/* The summary n joins the procedure's summaries: appended to the one it
 * overlaps (e) when the kinds agree, else both become one non-reduction
 * entry. */
void IPS_MergeReductionSummary(ParProc* proc, IPS_ReductionSummary* n, IPS_ReductionSummary* e);

#endif
