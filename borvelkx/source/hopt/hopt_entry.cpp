/*
 * The loop optimizer's phase list: per MIL scope the pre-dumps, the loop
 * information, post-test conversion, then each loop nest through the nest
 * driver, the variablization of array elements, and the post-dumps.  Every step has its own gate, all off by
 * default, so a compilation without them sees the MIL unchanged.
 */
#include "hopt/hopt_entry.h"

#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/constant_folding.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "hopt/hopt_collapsing.h"
#include "hopt/hopt_distribute.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_fusion.h"
#include "hopt/hopt_induction.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "hopt/hopt_loop_removal.h"
#include "hopt/hopt_nonperfect.h"
#include "hopt/hopt_outer_unroll.h"
#include "hopt/hopt_perfect_nest.h"
#include "hopt/hopt_permutation.h"
#include "hopt/hopt_posttest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reroll.h"
#include "hopt/hopt_resolution.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_simplify.h"
#include "hopt/hopt_skew.h"
#include "hopt/hopt_splitting.h"
#include "hopt/hopt_tiling.h"
#include "ANALYZE/LOOP/loop_hooks.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"
#include "hopt/hopt_vec_transform.h"

void Hopt_ResetUnitTables(void) {}
void Hopt_AllocateToCombuf(void) {}


/* Passes that the parallelizer and the interprocedural loop preparation
 * call, each under its own option, whose transformations nothing here
 * defines: they change nothing, and the loops stay as they were. */
void Control_Variable_Substitution(int32_t) {}
void Loop_Count_Variable_Removal(void) {}
void GotoLoop_to_DoLoop_Transformation(void) {}
void Indirect_to_SubscriptIndex_Conversion(void) {}
void WrapAround_Variable_Substitution(void) {}

namespace {

/* The loop analyses below the loop optimizer reach its simplification, its
 * induction substitution, its reuse sets and its loop conversions through
 * these, and the middle-level optimizer its MAX/MIN/ABS conversion; they are
 * installed before any unit is read. */
[[maybe_unused]] const bool loop_hooks_installed = [] {
    Loop_InstallOptimizerHooks({
        Hopt_SimplifyExp,
        Hopt_SimplifyDetachedExp,
        ConstantFoldingOfCondition,
        Induction_Variable_Substitution,
        Hopt_ComputeUniformSets,
        Hopt_FreeUniformSetList,
        [] {
            GotoLoop_to_DoLoop_Transformation();
            Loop_Count_Variable_Removal();
        },
    });
    Mopt_SetMaxConversionHook(Max_Conversion);
    return true;
}();

} // namespace

namespace {

/* The first pair of adjacent sibling nests under the loop, from the
 * outermost level in, that fuses; whether one did. */
bool fuse_first_pair(Loop* loop)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        if (c->NextLoop && Hopt_FuseAdjacentNests(c, c->NextLoop) > 0)
            return true;
        if (fuse_first_pair(c))
            return true;
    }
    return false;
}

} // namespace

void Loop_Fusion(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return;
    Hopt_Timer_Start("Loop_Fusion");
    /* a fusion rebuilds the scope's loop records, so the walk starts over
     * from the root after each; every fusion leaves one loop fewer, and a
     * pair that did not fuse does not fuse when asked again */
    bool fused = false;
    while (fuse_first_pair(current_scope->RootLoop))
        fused = true;
    if (fused) {
        /* the second loops' blocks are unreachable now, and the moved
         * references carry subscript vectors made for the loops they left */
        CflowUpdateScope(1 | 8 | 16);
        Hopt_ResetAllLoopInfo();
        if (opt_aflow_execute) {
            Delete_All_Array_DEP_Info_In_Loop(current_scope->RootLoop);
            Delete_All_SNF_Vectors_In_Loop(current_scope->RootLoop);
        }
    }
    Hopt_Timer_Stop("Loop_Fusion");
}

void LoopOptForRAND(void) {}
void Hopt_IfMaskLoop(Loop*) {}

/* The loop monitor of the parallel simulator.  No monitor calls, and no
 * runtime that would take them, are defined for this target, so the phase
 * leaves the scope as it is: the simulated program runs as it would
 * without the monitor. */
void LoopMonitorFunction(void) {}

namespace {

/* the gate of a sub-phase that decides for itself whether it works */
const int32_t kAlways = 1;

/* One sub-phase of the nest driver: its gate and its entry, which takes the
 * nest, sets the loop that now stands for it and answers whether it changed
 * anything.  An entry not built yet is null and is passed over.  A step that
 * ends the nest leaves no loop for the steps after it when it changed it. */
struct NestStep {
    const char* name;
    const int32_t* gate;
    int (*run)(Loop* nest, Loop** out);
    bool ends_nest;
};

/* The substitutions that made the current nest perfect, and whether a
 * later step has changed the nest since: their undo then no longer knows
 * where things stand, and they are kept. */
HoptSubstHead* nest_records;
bool nest_changed_since;

int substitute_for_nest(Loop* nest, Loop**)
{
    nest_records = Variable_Substitution_for_NonPerfect(nest);
    nest_changed_since = false;
    return nest_records != nullptr;
}

int undo_for_nest(Loop*, Loop**)
{
    HoptSubstHead* records = nest_records;
    nest_records = nullptr;
    if (!records)
        return 0;
    if (opt_hopt_undo_substitute && !nest_changed_since) {
        Undo_Variable_Substitution(records);
        return 1;
    }
    Hopt_FreeSubstitutionRecords(records);
    return 0;
}

/* The first iterations of the nest's innermost loop peeled, as asked. */
int peel_first_iterations(Loop* nest, Loop**)
{
    Loop* inner = Hopt_GetDeepestInnerLoop(Hopt_GetPerfectNestTop(nest));
    return opt_hopt_peel_amount > 0 && Loop_Peeling(inner, opt_hopt_peel_amount, HOPT_PEEL_FRONT);
}

int run_steps(const NestStep* steps, size_t count, Loop** nest)
{
    int changed = 0;
    for (size_t i = 0; i < count; ++i) {
        const NestStep& s = steps[i];
        if (!s.run || !*s.gate || !*nest)
            continue;
        Loop* out = *nest;
        Hopt_Timer_Start(s.name);
        const bool did = s.run(*nest, &out) != 0;
        Hopt_Timer_Stop(s.name);
        changed |= did;
        if (did && s.run != substitute_for_nest)
            nest_changed_since = true;
        *nest = did && s.ends_nest ? nullptr : out;
        Hopt_ResetAllLoopInfo();
    }
    return changed;
}

/* The nest driver's order: the tiling group's alternatives run only when
 * tiling changed nothing. */
void loop_nest_driver(Loop* nest)
{
    static const NestStep before[] = {
        {"Variable_Substitution_For_NonPerfect_Loop", &opt_hopt_nonperfect_distribution, substitute_for_nest, false},
        /* what the substitution left in front of and behind the inner loop;
         * the loops it removes stay in the loop tree until the scope's next
         * update, so the nest ends here */
        {"NonPerfect_Distribution", &opt_hopt_nonperfect_distribution, Loop_NonPerfect_Distribution, true},
        {"Loop_Rerolling", &kAlways, Loop_Rerolling, false},
        {"Empty_Loop_Removal", &opt_hopt_loop_removal, Loop_Removal, true},
        {"Vector_Library_For_Multiple_Nest", &opt_hopt_libcall, nullptr, false},
        {"Loop_Tiling", &opt_hopt_tiling, Loop_Tiling, false},
    };
    static const NestStep untiled[] = {
        {"Loop_Skewing", &opt_hopt_skewing, Loop_Skewing, false},
        {"Loop_Permutation", &opt_hopt_permutation, Loop_Permutation, false},
        {"Loop_Resolution", &opt_hopt_loop_resolution_for_pseudo_vec, Loop_Resolution, false},
        {"Loop_Splitting", &opt_hopt_loop_splitting, Loop_Splitting, false},
        {"Vector_Library_Transformation", &opt_hopt_libcall, Vec_Transformation, false},
        {"Loop_Distribution", &kAlways, Loop_Distribution, false},
        {"Loop_Collapsing", &opt_hopt_collapsing, Loop_Collapsing, false},
    };
    static const NestStep after[] = {
        {"Vector_Library_For_Single_Nest", &opt_hopt_libcall, nullptr, false},
        {"Loop_Peeling", &opt_hopt_first_peeling, peel_first_iterations, false},
        {"Loop_Unrolling", &kAlways, Loop_Unrolling, true},
        {"Undo_Variable_Substitution", &opt_hopt_nonperfect_distribution, undo_for_nest, false},
    };
    Loop* n = nest;
    const size_t tiling = sizeof before / sizeof before[0] - 1;
    run_steps(before, tiling, &n);
    if (!n)
        return;
    if (!run_steps(before + tiling, 1, &n))
        run_steps(untiled, sizeof untiled / sizeof untiled[0], &n);
    run_steps(after, sizeof after / sizeof after[0], &n);
}

/* A nest whose driver stopped early keeps its substitutions. */
void drive_nest(Loop* nest)
{
    loop_nest_driver(nest);
    Hopt_FreeSubstitutionRecords(nest_records);
    nest_records = nullptr;
}

void dump_function(int file, bool enabled)
{
    if (!enabled)
        return;
    if (FILE* f = Hopt_GetDumpFile(file)) {
        Hopt_DumpFunction(f, current_function);
        std::fflush(f);
    } else {
        std::fputs("cannot write on dump file.\n", stderr);
    }
}

void dump_loops(int file, bool enabled)
{
    if (enabled)
        Hopt_DumpLoopStructure(Hopt_GetDumpFile(file));
}

} // namespace

void Hopt_PhaseList(void)
{
    if (!opt_hopt_exec || !current_scope)
        return;
    InMoptPhase = 0;
    Hopt_PhaseListActive = 1;
    Hopt_Timer_Start("Hopt_PhaseList");
    dump_function(1, opt_hopt_predump);
    CflowUpdateScope(16);
    /* what the middle-level passes left cached may name statements they
     * have since rewritten */
    Hopt_ResetAllLoopInfo();
    Hopt_ComputeAllLoopInfo();
    dump_loops(1, opt_hopt_preloopdump);
    /* the jamming works on loops that test at their top */
    if (NonLinear_Optimization())
        Hopt_ResetAllLoopInfo();
    if (opt_hopt_post_test) {
        PostTest_Loop_Conversion();
        CflowUpdateScope(16);
        Hopt_ResetAllLoopInfo();
    }
    if (current_scope->RootLoop) {
        /* a nest's step may rebuild the scope's loop tree: the next nest is
         * found again by its header */
        for (Loop* nest = current_scope->RootLoop->FirstChildLoop; nest;) {
            BBlock* next = nest->NextLoop ? nest->NextLoop->LoopHeader : nullptr;
            drive_nest(nest);
            Loop* l = next && next->Ext ? next->Ext->BelongingLoop : nullptr;
            nest = l && l->LoopHeader == next ? l : nullptr;
        }
    }
    /* the substitutions the scope's nests kept need no undo any more */
    Hopt_FreeSubstitutionRecords(Hopt_SubstitutionList);
    Hopt_SubstitutionList = nullptr;
    /* the removed and resolved loops' blocks are unreachable now, and the
     * remainders of unrolled loops stand in new blocks */
    const bool distributed = Hopt_TakePerfectNestRemovals();
    const bool removed = Hopt_TakeLoopRemovals() || distributed;
    if (Hopt_TakeUnrollChanges() || removed) {
        CflowUpdateScope(1 | 8 | 16);
        Hopt_ResetAllLoopInfo();
    }
    Hopt_AttachRemainderRecords();
    /* the elements an unrolled or fused body now reads and writes in
     * several places are kept in temporaries across the loop; the pass
     * rebuilds the subscript vectors and dependences it needs itself while
     * the phase list runs, and what it moved leaves the loop information
     * and the dependences of the scope stale */
    if (opt_hopt_variable) {
        Analyze_Live_Vars_For_Scope();
        Init_ReachingRefs_For_Scope();
        Variablization();
        CflowUpdateScope(16);
        Hopt_ResetAllLoopInfo();
        if (opt_aflow_execute && current_scope->RootLoop)
            Delete_All_Array_DEP_Info_In_Loop(current_scope->RootLoop);
    }
    /* the copies of references (those of unrolled bodies and their
     * remainders among them) carry their originals' subscript vectors
     * wherever they now stand, also outside the nests that asked */
    if (opt_aflow_execute && current_scope->RootLoop)
        Delete_All_SNF_Vectors_In_Loop(current_scope->RootLoop);
    dump_loops(2, opt_hopt_postloopdump);
    dump_function(2, opt_hopt_postdump);
    Hopt_Timer_Stop("Hopt_PhaseList");
    if (opt_hopt_use_timer)
        Hopt_Timer_Print(stdout);
    Hopt_PhaseListActive = 0;
}
