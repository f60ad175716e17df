/*
 * The records the interprocedural parallelization keeps beside the
 * parallelizer's own: per procedure a ParProc, per loop (and per procedure)
 * an IPS_ParLoop, per loop variable an IPS_ParVarInfo grouped by class, and
 * per call made under a parallelized loop the tables of the loop's variables
 * that the callee reaches.
 *
 * Every record comes zeroed from "&IPS_In_Core_MemSection" (the caller-loop
 * elements from "&IPS_MemSection") and is never freed alone: the sections go
 * when the run ends.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_RECORDS_H
#define BORVELKX_IPS_PARALLELIZE_IPS_RECORDS_H

#include <cstdint>
#include <vector>

#include "IP_AFLOW/ar_region.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_queries.h"
#include "MEM/mem_mgr.h"

struct CFSInfo;
struct CGCallSite;
struct CG_Node;
struct IP_Object;
struct IPD_List;
struct IPS_NonReductionRef;
struct IPS_ReductionSummary;
struct Loop;
struct Object;
struct ParVarInfo;

struct IPS_ParVarInfo {
    IPS_ParLoop* ParLoop; /* the loop's record */
    IPS_ParVarInfo* IPS_NextParVarOfSameType;
    IP_Object* IPObject;
    ParVarInfo* Par_Object;
    ipa::rgnwid* IPS_Exposed_Array_Region;
    ipa::rgnwid* IPS_Defined_Array_Region;
    uint32_t flags;
    IPS_PrivComMember* PrivCom;
    int32_t Length;
    int32_t ResultMaskSymbolNo;
    enum : uint32_t {
        EuseRegionIsUnknownArrayRange = 1u << 0,
        ModRegionIsUnknownArrayRange = 1u << 1,
        IPS_Has_ParVarInfo = 1u << 2,
        IPS_Has_Loop_Carried_Flow_Dep = 1u << 3,
        IPS_Has_Exposed_Use = 1u << 4,
        IPS_NeedInitValue = 1u << 5,
        IPS_NeedFinalValue = 1u << 6,
        IPS_NeedConditionalFinalValue = 1u << 7,
        IsCommon = 1u << 8,
        IsPrivate = 1u << 9,
        HasEquivalence = 1u << 10,
        DifferentGPCLength = 1u << 11,
        GPCsOverlap = 1u << 12,
        HasMixedCallerAttr = 1u << 13,
        IPS_VarPartialInCallee = 1u << 14,
        IPS_VarCommonNotInCaller = 1u << 16,
        IPS_ReductionKindDiffers = 1u << 17,
        IPS_NonReductionRefInCallee = 1u << 18,
        /* two iterations' calls write one element */
        IPS_Has_Loop_Carried_Output_Dep = 1u << 19,
    };
};

/* One class of a loop's variables. */
struct IPS_ParVarGroup {
    IPS_ParVarGroup* next;
    int32_t var_type;
    IPS_ParVarInfo* first;
};

/* A loop variable as a callee reaches it through one call. */
struct IPS_MappedObjectTable {
    IPS_MappedObjectTable* next;
    IP_Object* IPObject; /* always the parallelized loop's own variable */
    IPD_List* IP_Object_INTERSECTION; /* callee objects no larger than it */
    IPD_List* IP_Object_UNION;        /* every callee object reached */
    int32_t IsPartialMap;
};

/* One call made under a parallelized loop. */
struct IPS_CallSiteListTable {
    IPS_CallSiteListTable* next;
    CGCallSite* call_site;
    IPS_MappedObjectTable* objects; /* newest first */
};

/* The calls of a procedure made under one parallelized caller loop. */
struct IPS_CallerLoop {
    IPS_CallerLoop* next;
    IPS_ParLoop* parallelized_loop; /* none: calls outside any parallel loop */
    IPS_CallSiteListTable* call_sites; /* newest first */
};

/* The interprocedural record of one procedure. */
struct ParProc {
    IPS_ReductionSummary* reduction_summaries;
    uint32_t flags;
    IPD_List* IPS_SavedExposedObjects;
    double IPS_ProcWeight;
    IPS_NonReductionRef* non_reduction_refs;
    IPS_ParLoop* IPS_ProcLoop;
    IPS_CallerLoop* IPS_CallerLoopList; /* newest first */
    CFSInfo* IPS_CFSInfo;
    uint32_t prepared_flags;
    IPS_PrivComFuncBlock* IPS_PrivComFuncList;
    enum : uint32_t {
        no_parallel_stmt = 1u << 0,
        all_no_parallel_stmt = 1u << 1,
        /* the last pass rewrote references of a privatized common member */
        privcom_rewritten = 1u << 2,
    };
};

/* The records' section ("&IPS_In_Core_MemSection"), made on first use. */
MemSection* IPS_InCoreSection(void);
/* The section of the caller-loop elements ("&IPS_MemSection"). */
MemSection* IPS_MainSection(void);
/* The records' allocators and the object lists are bound to the in-core
 * section (at the start of the run; on first use otherwise). */
void IPS_BindAllocSections(void);
/* A zeroed record of the size from the records' section. */
void* IPS_AllocRecord(int32_t size);
/* The section of the object lists, checked to be one of the two above. */
MemSection* IPS_ListSection(void);
/* A scratch section ("&IPS_Temp_MemSection") of its own, for the caller
 * to delete (one call site of the final sweep, one query). */
MemSection* IPS_CreateTempSection(void);
/* The scratch section of a decision sweep ("&IPS_Temp_MemSection"): a new
 * one replaces the current, which goes. */
MemSection* IPS_NewTempSection(void);
MemSection* IPS_TempSection(void);
void IPS_DeleteTempSection(void);
/* Both sections go, and the procedures are forgotten (end of the run;
 * tests). */
void IPS_DeleteSections(void);
/* The nodes that have a ParProc, in the order they got it. */
const std::vector<CG_Node*>& IPS_ProcNodes(void);

/* The node's ParProc, made (zeroed) when it has none; a null node is an
 * internal error. */
ParProc* IPS_GetParProcTable(CG_Node* node);
/* The ParProc of the procedure being compiled, or none outside the
 * interprocedural run. */
ParProc* IPS_CurrentParProc(void);
/* The framework's current node; null function or a NO_OPT_PROC node is an
 * internal error. */
CG_Node* IPS_CurrentCGNode(const void* function);

/* The records of the loop tree under loop, with the procedure loop first
 * (the first pass only). */
void IPS_BuildLoopTables(Loop* loop);
IPS_ParLoop* IPS_NewParLoop(Loop* loop, ParProc* parproc, int is_procedure_loop);
/* The loop's record: through its IntraParLoopInfo, else found in the CFS by
 * statement and loop number; none is an internal error. */
IPS_ParLoop* IPS_GetParLoop(const Loop* loop);
/* A new empty group appended at the end of the loop's classes. */
IPS_ParVarGroup* IPS_NewParVarGroup(IPS_ParLoop* parloop, int32_t var_type);
IPS_ParVarGroup* IPS_NewParVarGroupOfLoop(const Loop* loop, int32_t var_type);
/* The first pass's record of a Parallelize variable of the loop, in the
 * group of its class (made when missing); none in the other passes. */
IPS_ParVarInfo* IPS_AddParVarInfo(const Loop* loop, ParVarInfo* par_var_info);
void IPS_AppendParVarInfo(IPS_ParVarInfo** head, IPS_ParVarInfo** tail, IPS_ParVarInfo* info);

/* The variable's record among the loop's classes, or none; null arguments
 * are internal errors.  From a callee the object is first traced back to the
 * loop's own variable through the call maps. */
IPS_ParVarInfo* IPS_FindParVarInfo(IPS_ParLoop* parloop, const IP_Object* object);
bool IPS_FindParVarType(IPS_ParLoop* parloop, const IP_Object* object, int32_t* var_type_out);
IPS_ParVarInfo* IPS_FindParVarInfoThroughCalls(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node,
                                               int32_t* var_type_out);
bool IPS_FindParVarTypeByUnion(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node,
                               int32_t* var_type_out);
/* The same for a loop of the current procedure and a data-flow Object: none
 * when the loop has no interprocedural record or the Object no
 * interprocedural object. */
IPS_ParVarInfo* IPS_GetParVarInfoOfObject(const Loop* loop, Object* object);
/* The loop that runs in parallel around the loop; a null loop or a loop
 * without a record is an internal error. */
IPS_ParLoop* IPS_GetParallelizedLoopInfo(const Loop* loop);

/* The procedure's control-flow structure for the analysis kind "IPS", made
 * in the first pass only. */
CFSInfo* IPS_GetCFSInfo(CG_Node* node, const char* kind);
void IPS_CloseCFSInfo(CFSInfo* cfs);
/* The CFS the loop records of the procedure being compiled are found in. */
extern CFSInfo* IPS_CurrentCFS;

/* Release checks: the table must exist and its lists be detached. */
void IPS_DeleteCallSiteListTable(IPS_CallSiteListTable* t);
void IPS_DeleteMappedObjectTable(IPS_MappedObjectTable* t);

/* The record of a Parallelize variable, appended to the group (Parallelize's
 * record must exist). */
IPS_ParVarInfo* IPS_NewParVarInfo(ParVarInfo* par_object, const Loop* loop, IPS_ParVarGroup* group);
/* After Parallelize has tested the loop: the loop's flag and the variables'
 * value needs copied, and each variable moved to the group of its class;
 * classes new to the loop get groups in the order 0, 1, 2, 4, 5, 8, 9, 6, 7,
 * 10, 11, 12, 3. */
void IPS_RegroupParVarInfo(const Loop* loop);

/* In the first pass, from the loop's regions (of one iteration, the
 * iterations before it and all iterations): whether the loop carries a
 * dependence on the variable, counting what its calls do (flow: written
 * before and read before written now; anti; output), whether the variable
 * is written in an iteration, and whether it has a use exposed at the
 * loop's entry.  A region the loop has not counts as empty.  The regions
 * of the last loop asked about are kept; a variable without its
 * interprocedural record is an internal error. */
void IPS_SetCarriedDepByRegions(ParVarInfo* var, const Loop* loop);
/* The regions kept for the last loop are forgotten (a new procedure). */
void IPS_ForgetRegionCache(void);
/* Whether a variable the loop reaches through calls has a use exposed at
 * the loop's entry: 1 with the answer stored, 0 when a carried flow
 * dependence leaves it unanswered.  Other variables, and other passes, are
 * asked of the array data flow. */
int IPS_HasExposedUseInLoop(Loop* loop, ParVarInfo* var, int* answer);
/* In the analysis pass, an array that the loop's calls reference: whether
 * the calls of two iterations write one of its elements, by the regions. */
bool IPS_HasCarriedOutputDepByCalls(const Loop* loop, const ParVarInfo* var);

#endif
