/*
 * What the parallelizer learns about a loop (IntraParLoopInfo, one per loop of
 * the control flow) and about each variable of a loop (ParVarInfo), with the
 * classes of a variable in a loop (var_type).
 */
#ifndef BORVELKX_PARALLELIZE_PAR_RECORDS_H
#define BORVELKX_PARALLELIZE_PAR_RECORDS_H

#include <cstdint>

#include "MEM/mem_mgr.h"

struct HashTable;
struct Loop;

enum var_type : int32_t {
    SERIAL = 0,
    SHARED = 1,
    PRIVATE = 2,
    INDUCTION = 3,
    REDUCTION_SUM = 4,
    REDUCTION_PRODUCT = 5,
    REDUCTION_ALL = 6,
    REDUCTION_ANY = 7,
    REDUCTION_MAX = 8,
    REDUCTION_MIN = 9,
    REDUCTION_ABS_MAX = 10,
    REDUCTION_ABS_MIN = 11,
    REDUCTION_MAX_MIN_LOC = 12,
};

inline bool Par_IsReduction(int32_t t) { return t >= REDUCTION_SUM && t <= REDUCTION_MAX_MIN_LOC; }

/* How the iterations of a parallel loop are shared out. */
enum {
    PAR_DIVISION_BLOCK = 0,
    PAR_DIVISION_CYCLIC = 1,
    PAR_DIVISION_COALESCED_CYCLIC = 2,
    PAR_DIVISION_COALESCED = 3,
    PAR_DIVISION_PIPELINE = 4,
};

/* Statement kinds found in a loop. */
enum : uint32_t {
    PAR_STMT_CALL = 0x1,
    PAR_STMT_LIB_CALL = 0x2,
    PAR_STMT_ASSIGNED_GOTO = 0x4,
    PAR_STMT_RETURN = 0x8,
};

/* Flags of IntraParLoopInfo. */
enum : uint32_t {
    PAR_LOOP_ANALYSED = 0x1,
    PAR_LOOP_IS_PARALLELIZABLE = 0x2,
    PAR_LOOP_IS_PARALLEL = 0x4,
    PAR_LOOP_IS_PARALLEL_NEST = 0x8,
    PAR_LOOP_NO_PARALLEL = 0x20,
    PAR_LOOP_NO_EFFECTIVE = 0x40,
    PAR_LOOP_IS_EFFECTIVE = 0x80,
    PAR_LOOP_HAS_NO_PARALLEL_STMT = 0x100,
    PAR_LOOP_HAS_ALL_NO_PARALLEL_STMT = 0x200,
    PAR_LOOP_HAS_NO_PARALLEL_VAR = 0x400,
    PAR_LOOP_HAS_ALL_NO_PARALLEL_VAR = 0x800,
    PAR_LOOP_CONTROL_VAR_FINAL_VALUE = 0x1000,
    PAR_LOOP_COST_COMPUTED = 0x2000,
    PAR_LOOP_VARIABLES_COLLECTED = 0x4000,
    PAR_LOOP_IS_PERMUTED = 0x8000,
    PAR_LOOP_IS_DISTRIBUTED = 0x10000,
    PAR_LOOP_IS_SPLITTED = 0x20000,
    PAR_LOOP_IS_APPLIED_UNIMODULAR = 0x40000,
    PAR_LOOP_PARALLELIZE_IN_CALLER = 0x80000,
    PAR_LOOP_TRIP_COUNT_KNOWN = 0x100000,
    PAR_LOOP_TESTED_LOCALLY = 0x200000,
};

/* Why a loop cannot run in parallel. */
enum : uint32_t {
    PAR_REASON_EXCEED_MAX_NEST_DEPTH = 0x1,
    PAR_REASON_HAS_CALL = 0x2,
    PAR_REASON_HAS_UNPARALLELIZABLE_LIBCALL = 0x4,
    PAR_REASON_HAS_ASSIGNED_GOTO = 0x8,
    PAR_REASON_HAS_RETURN = 0x10,
    PAR_REASON_HAS_LABEL_REF = 0x20,
    PAR_REASON_HAS_STRUCT = 0x40,
    PAR_REASON_INDIRECT_DEF = 0x80,
    PAR_REASON_HAS_DIRECTIVE_NO_PRIVATE = 0x100,
    PAR_REASON_IS_UNALLOCATABLE = 0x200,
};

/* Flags of ParVarInfo. */
enum : uint32_t {
    PAR_VAR_HAS_DEF = 0x1,
    PAR_VAR_HAS_USE = 0x2,
    PAR_VAR_HAS_ALIAS_REF = 0x4,
    PAR_VAR_HAS_DUMMY_REF = 0x8,
    PAR_VAR_HAS_OMITTED_REF = 0x10,
    PAR_VAR_HAS_OMITTED_DEP = 0x20,
    PAR_VAR_NEED_INIT_VALUE = 0x40,
    PAR_VAR_NEED_FINAL_VALUE = 0x80,
    PAR_VAR_NEED_CONDITIONAL_FINAL_VALUE = 0x100,
    PAR_VAR_HAS_INDEPENDENT_DEP = 0x200,
    PAR_VAR_HAS_CARRIED_DEP = 0x400,
    PAR_VAR_HAS_CERTAIN_DEP = 0x800,
    PAR_VAR_IS_INVARIANT_ARRAY = 0x1000,
    PAR_VAR_IS_ALLOCATABLE_ARRAY = 0x2000,
    PAR_VAR_IS_ALLOCATABLE_REDUCTION_ARRAY_BY_DECLARATION = 0x4000,
    PAR_VAR_ELEMENT_REDUCTION = 0x8000,
    PAR_VAR_NO_PARALLEL = 0x10000,
    PAR_VAR_INCLUSIVE_COMPARISON = 0x20000,
    PAR_VAR_HAS_INDIRECT_DEF = 0x40000,
    PAR_VAR_HAS_DIRECTIVE_NO_PRIVATE = 0x80000,
    PAR_VAR_IS_UNALLOCATABLE = 0x100000,
    PAR_VAR_IS_COMMON = 0x200000,
    PAR_VAR_IS_PRIVATE = 0x400000,
    PAR_VAR_HAS_EQUIVALENCE = 0x800000,
    PAR_VAR_MIXED_PRIVATE = 0x4000000,
};

/* Slot flags of ParVarInfo. */
enum : uint32_t {
    PAR_SLOT_COMRT = 0x1,
    PAR_SLOT_COMRE = 0x2,
    PAR_SLOT_COMRE_DECIDED = 0x4,
};

struct ParVarInfo;

struct IntraParLoopInfo {
    ParVarInfo* variables; /* newest first */
    HashTable* variable_table;
    double granularity;
    double iteration_cost;
    double overhead;
    int32_t nest_level;
    int32_t sync_level;
    int32_t predicted_loop_length;
    int32_t division_type;
    uint32_t stmt_kinds;
    uint32_t flags;
    int32_t trip_count;
    void* ips_loop;
    void* region_section;
    int32_t pipeline_distance;
    int32_t pipeline_block_size;
    uint32_t reasons;
};

struct ParVarInfo {
    void* object;
    int32_t var_type;
    void* array_shape;
    void* def_region;
    void* exposed_use_region;
    void* decl_region;
    ParVarInfo* next;
    ParVarInfo* location_link;
    uint32_t flags;
    void* priv_com;
    int32_t length;
    int32_t ref_count;
    int32_t def_count;
    int32_t min_distance;
    int32_t max_distance;
    void* dep_set;
    void* induction_value;
    int32_t would_be_type;
    uint32_t would_be_flags; /* PAR_WOULD_BE_RECORDED */
    void* private_temp;
    void* assigned_flag_temp;
    void* priv_sym;
    void* result_sym;
    void* result_mask_sym;
    void* copy_pointers;
    void* mask_pointers;
    int32_t comrt_index;
    uint32_t slot_flags;
};

enum : uint32_t { PAR_WOULD_BE_RECORDED = 0x1 };

/* The passes of the interprocedural parallelization, as the records see them. */
enum { PAR_IPS_NONE = 0, PAR_IPS_RDFN = 1, PAR_IPS_PPD = 2, PAR_IPS_PPT = 3 };
/* The pass that runs now (PAR_IPS_NONE outside the interprocedural run). */
extern int32_t Par_IpsPass;

extern MemSection* PAR_MemSection;

/* The loop's record (made zeroed with the loop). */
IntraParLoopInfo* Par_LoopInfo(const Loop* loop);

ParVarInfo* Par_NewVarInfo(void* object, Loop* loop);
ParVarInfo* Par_FindVarInfo(void* object, const Loop* loop);
void Par_ChangeVarObject(ParVarInfo* var, Loop* loop, void* object);
void Par_CreateVarTable(Loop* loop);
void Par_FreeLoopVariables(Loop* loop);
void Par_ResetLoop(Loop* loop);
void Par_ResetLoopTree(Loop* loop);

#endif
