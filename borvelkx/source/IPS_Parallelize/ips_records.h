/*
 * The records the interprocedural parallelization keeps beside the
 * parallelizer's own: per procedure a ParProc, per loop variable an
 * IPS_ParVarInfo (grouped by class under the loop's IPS_ParLoop), and per
 * common-block member of a loop an IPS_PrivComMember.
 *
 * The passes that fill them are not made yet; the parallelizer reads and
 * writes the fields it shares with them, and finds no record where none
 * was made.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_RECORDS_H
#define BORVELKX_IPS_PARALLELIZE_IPS_RECORDS_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"
#include "IPS_Parallelize/ips_queries.h"
#include "MEM/mem_mgr.h"

struct CG_Node;
struct IP_Object;
struct IPD_List;
struct Loop;
struct Object;
struct ParVarInfo;

/* A loop variable that is a member of a common block, as the private-common
 * table knows it. */
struct IPS_PrivComMember {
    uint32_t flags;
    enum : uint32_t {
        IsPrivate = 1u << 0,
        HasEquiv = 1u << 1,
        LoopHasCall = 1u << 2,
        CalledByParLoop = 1u << 3,
        LocalPrivate = 1u << 4,
        GlobalPrivate = 1u << 5,
        DifferentLengthFound = 1u << 6,
        OverlapFound = 1u << 7,
    };
};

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
    };
};

/* One class of a loop's variables. */
struct IPS_ParVarGroup {
    IPS_ParVarGroup* next;
    int32_t var_type;
    IPS_ParVarInfo* first;
};

/* The interprocedural record of one procedure (fields the parallelizer does
 * not read are left opaque). */
struct ParProc {
    void* reduction_summaries;
    uint32_t flags;
    IPD_List* IPS_SavedExposedObjects;
    double IPS_ProcWeight;
    void* non_reduction_refs;
    IPS_ParLoop* IPS_ProcLoop;
    void* IPS_CallerLoopList;
    void* IPS_CFSInfo;
    uint32_t prepared_flags;
    void* IPS_PrivComFuncList;
};

/* The records' section ("&IPS_In_Core_MemSection"), made on first use. */
MemSection* IPS_InCoreSection(void);

/* The node's ParProc, made (zeroed) when it has none; a null node is an
 * internal error. */
ParProc* IPS_GetParProcTable(CG_Node* node);
/* The ParProc of the procedure being compiled, or none outside the
 * interprocedural run. */
ParProc* IPS_CurrentParProc(void);
/* The variable's record among the loop's classes, or none; null arguments
 * are internal errors. */
IPS_ParVarInfo* IPS_FindParVarInfo(IPS_ParLoop* parloop, const IP_Object* object);
/* The same for a loop of the current procedure and a data-flow Object: none
 * when the loop has no interprocedural record or the Object no
 * interprocedural object. */
IPS_ParVarInfo* IPS_GetParVarInfoOfObject(const Loop* loop, Object* object);
/* The loop that runs in parallel around the loop; a null loop or a loop
 * without a record is an internal error. */
IPS_ParLoop* IPS_GetParallelizedLoopInfo(const Loop* loop);

#endif
