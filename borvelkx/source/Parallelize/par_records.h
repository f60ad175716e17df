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
    /* flags (named as the log prints them) */
    enum : uint32_t {
        analysed = 0x1,
        is_parallelizable = 0x2,
        is_parallel = 0x4,
        is_parallel_nest = 0x8,
        no_parallel = 0x20,
        no_effective = 0x40,
        is_effective = 0x80,
        has_no_parallel_stmt = 0x100,
        has_all_no_parallel_stmt = 0x200,
        has_no_parallel_var = 0x400,
        has_all_no_parallel_var = 0x800,
        control_var_final_value = 0x1000,
        cost_computed = 0x2000,
        variables_collected = 0x4000,
        is_permuted = 0x8000,
        is_distributed = 0x10000,
        is_splitted = 0x20000,
        is_applied_unimodular = 0x40000,
        parallelize_in_caller = 0x80000,
        trip_count_known = 0x100000,
        tested_locally = 0x200000,
    };
    /* reasons: why the loop cannot run in parallel */
    enum : uint32_t {
        exceed_max_nest_depth = 0x1,
        has_call = 0x2,
        has_unparallelizable_libcall = 0x4,
        has_assigned_goto = 0x8,
        has_return = 0x10,
        has_label_ref = 0x20,
        has_struct = 0x40,
        indirect_def = 0x80,
        has_directive_no_private = 0x100,
        is_unallocatable = 0x200,
    };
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
    /* flags (named as the log prints them) */
    enum : uint32_t {
        has_def = 0x1,
        has_use = 0x2,
        has_alias_ref = 0x4,
        has_dummy_ref = 0x8,
        has_omitted_ref = 0x10,
        has_omitted_dep = 0x20,
        need_init_value = 0x40,
        need_final_value = 0x80,
        need_conditional_final_value = 0x100,
        has_independent_dep = 0x200,
        has_carried_dep = 0x400,
        has_certain_dep = 0x800,
        is_invariant_array = 0x1000,
        is_allocatable_array = 0x2000,
        is_allocatable_reduction_array_by_declaration = 0x4000,
        element_reduction = 0x8000,
        no_parallel = 0x10000,
        inclusive_comparison = 0x20000,
        has_indirect_def = 0x40000,
        has_directive_no_private = 0x80000,
        is_unallocatable = 0x100000,
        is_common = 0x200000,
        is_private = 0x400000,
        has_equivalence = 0x800000,
        mixed_private = 0x4000000,
    };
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
