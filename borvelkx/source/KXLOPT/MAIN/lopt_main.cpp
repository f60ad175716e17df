/*
 * The low-level pass driver.  It runs once for every LIL scope of an
 * optimized function a fixed list of steps, each one pass (or a short
 * sequence of passes) behind its own gate of lopt options.  Global register
 * allocation, step 31, divides the list: the passes before it see optimizable
 * temporaries, those after it see registers.  Around every step the driver
 * offers a dump point, a timer and a re-analysis of control and data flow.
 *
 * The steps are data: a table of (number, dump label, gate, timer label,
 * pass, re-analysis), walked by one loop.  The few steps whose dump, timer
 * and re-analysis interleave with their passes in their own way run as custom
 * steps that do all of it themselves.
 */
#include "KXLOPT/ALLOC/ra_spill_slots.h"
#include "KXLOPT/MAIN/lopt_main.h"

#include <cstdio>
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/last_step.h"
#include "BackMain/logical_error.h"
#include "BackMain/pass_runner.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MOPT/moptcom.h"
#include "KXLOPT/MAIN/lopt_timer.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLilGen/lil_gen.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/stf.h"

// lopt_main sets this to 1 at the start of each scope, so the steps before allocation run with 1.
// run_step then sets it again at row 31, to 0 when opt_lopt_dependence_is_on_demand_after_gra is
// on and to 1 otherwise. That second value holds for the rest of the table.
int32_t Lopt_DflowReanalyze;
// Held at 1 just around the GlobalRegisterAlloc call in step_gra. BuildLayer, which runs before it
// in the same step, and the re-analysis after it both see 0.
int32_t Lopt_InGlobalRegisterAlloc;
// Raised as the last act of step_gra, after the re-analysis that follows allocation. When the gate
// of row 31 is closed the step does not run, and the driver leaves the value as it was.
int32_t Lopt_AfterGRA;
// Tells code shared with the middle-level engine that it is working on LIL. It is 1 for the whole
// of step_code_motion, the same stretch in which MemVarListInLoop holds a section.
int32_t Lopt_InCodeMotion;
// Raised and lowered by step 94 together with Lopt_InLastCopyPropagation. lopt_main also clears it
// at the start of each scope, before the first step.
int32_t Lopt_LastCopyPropagation;
int32_t Lopt_InLastCopyPropagation;
// Points at a leaf inside the function's own statement trees, so it owns nothing and is good only
// while that leaf stays in place. LOPT_FindGbrTemp sets it afresh just before row 10, and it is
// null when no leaf matches.
ILNode* Lopt_GbrTemp;
// Has a section only while step_code_motion runs. The step creates it, deletes it and puts the
// pointer back to null, so outside that step there is nothing here to use or free.
MemSection* MemVarListInLoop;

namespace {

// What run_step does once the pass is over. RE_NONE also suits a step routine that ends with its
// own reAnalyzeFLOW, such as step_common_load. RE_IF_CHANGED looks at the result of run. RE_CUSTOM
// goes further: the step is called without Pass_Run, so it must also make its own dump point and
// timer.
enum Reanalysis { RE_NONE, RE_ONCE, RE_IF_CHANGED, RE_CUSTOM };

/* What a row of the table does today: its pass is built, a stand-in that
 * changes no code yet (its entry's body is empty), or a pass of another
 * target (the PowerPC form under md,ppc, the marlow model) that no KX
 * compilation reaches; CAUTIOUS: built in its cautious form, which changes
 * no code (its entry's body is empty too). */
enum LoptStepStatus { BUILT, STAND_IN, OTHER_TARGET, CAUTIOUS };

// One row of the step table. The position in the array decides when a row runs, not its number,
// yet the number still matters: run_step and optional_step test for 10, 31, 32 and 104. A row that
// is moved or renumbered has to keep those tests true.
struct LoptStep {
    int32_t number;
    LoptStepStatus status;
    // Also serves as the name of the step for the last-step switch; a row without a label gets a
    // name made from its number.
    const char* dump_label; /* null: no dump point */
    // Called each time the row is reached, so the options are read for every scope and not when
    // the table is built. A closed gate skips the dump, the timer and the re-analysis along with
    // the pass.
    bool (*gate)(void);
    const char* timer_label; /* null: no timer */
    // Rows built with PASS return 0 whatever their passes did, so such a row must not be given
    // RE_IF_CHANGED, or its re-analysis would not take place.
    int32_t (*run)(void);   /* nonzero: the pass changed code (for RE_IF_CHANGED) */
    Reanalysis reanalysis;
    /* The routine that does the row's work, and the file that defines it: the
     * row's pass, or for a row of several passes its step routine (a stand-in
     * row names the stand-in pass its step routine wraps). */
    const char* entry;
    const char* file;
};

// Serves two callers: Pass_Run reaches it through Lopt_Runner with a row's label, and the custom
// steps call it directly when the dump has to come at another moment than Pass_Run would choose.
void dump_point(const char* label)
{
    // The null test lets a row or a Pass_Run call without a label go through the same path and
    // simply make no dump.
    if (opt_lopt_inner_dump && label)
        LOPT_Dump(label);
}

// The option may be null when no model was given, so it is tested before the comparison. The match
// is exact and case-sensitive. Row 104 uses the function itself as its gate, while rows 105 and
// 111 combine it with an option of their own.
bool is_marlow(void) { return opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0; }
// Both local-allocation options must be on. lopt_main asks for this in each mode where the scope
// leaves the driver without global allocation, since its temporaries then still need registers
// from a later phase.
bool both_lra(void) { return opt_lilgen_lra && opt_pseudo_lra; }

/* --- Steps with their own order of dump, timer and re-analysis ------------- */

/* Note A: address-add commoning and the copy propagation and dead-code
 * removal that may surround it. */
int32_t step_common_addil(void)
{
    // The two preparatory passes stand outside the Pass_Run call, so their time is not charged to
    // the CommonAddil timer. Each is followed at once by a re-analysis, because the next pass
    // reads the flow information that the rewrite has made out of date.
    if (opt_lopt_copy_propagation_before_common_addil) {
        LoptCopyPropagationInScope();
        reAnalyzeFLOW();
    }
    if (opt_lopt_dead_code_removal_before_common_addil) {
        DeadCodeRemoval();
        reAnalyzeFLOW();
    }
    Pass_Run(Lopt_Runner, "LOPT_CommonADDIL", "CommonAddil", [] {
        // This option switches CommonAddil alone. CommonAddilRunPRE further down runs whatever its
        // value, so turning it off does not turn the step off.
        if (opt_lopt_common_addil_only) {
            CommonAddil();
            reAnalyzeFLOW();
        }
        if (opt_lopt_copy_propagation_after_common_addil) {
            LoptCopyPropagationInScope();
            reAnalyzeFLOW();
        }
        // A zero result means there is nothing new to analyse. The copy propagation at the end
        // then does not run either, even with its option on, because its test sits inside this
        // branch.
        if (CommonAddilRunPRE()) {
            reAnalyzeFLOW();
            if (opt_lopt_copy_propagation_at_end_common_addil) {
                LoptCopyPropagationInScope();
                reAnalyzeFLOW();
            }
        }
        if (opt_lopt_dead_code_removal_after_common_addil) {
            DeadCodeRemoval();
            reAnalyzeFLOW();
        }
    });
    // The row is RE_CUSTOM, so run_step drops this value; the re-analyses the step needs have been
    // made above.
    return 0;
}

/* Note B: loop-invariant code motion by the middle-level engine in LIL mode. */
int32_t step_code_motion(void)
{
    // The section has to exist before LoptCodeMotion starts. The address of the pointer is passed
    // so that the call can fill it in, and the string is its label.
    CreateMemSection(&MemVarListInLoop, "&MemVarListInLoop");
    Lopt_InCodeMotion = 1;
    // Done on the same root as the motion itself and before it, so that the engine does not start
    // from information an earlier use left on the loops.
    ClearLoopMoptInfo(CflowRootLoop());
    LoptCodeMotion(CflowRootLoop());
    DeleteMemSection(MemVarListInLoop);
    // The section is gone at this point. Clearing the pointer keeps a later user from reaching
    // freed memory and restores the state the next scope starts from.
    MemVarListInLoop = nullptr;
    Lopt_InCodeMotion = 0;
    return 0;
}

/* Note C: the combining sub-steps of the other target. */
int32_t step_combine(void)
{
    // Without md,ppc the step changes nothing, yet row 17 is RE_ONCE: with its gate open it still
    // goes through Pass_Run and a re-analysis of flow.
    if (!opt_md_ppc)
        return 0;
    // The same pass as in row 22, but called here without the Lopt_PipelinedFmaddAsIs hold that
    // step_restore_fmadd puts around it.
    if (opt_lopt_combine_for_fmadd)
        RestoreFmaddAfterSWPL();
    if (opt_lopt_combine_continuous_load_into_post_increment_load)
        CombineContinuousLoadIntoPostIncrementLoad();
    if (opt_lopt_combine_for_load_store_update)
        CombineForLoadStoreUpdateAfterGRA();
    // CombinationAfterSWPL has two possible places, and opt_lopt_combine_for_ctr_before_swpl picks
    // one. With it on the pass runs here, in row 17, ahead of the modulo expansion of row 21; with
    // it off it is left to row 23. The two conditions exclude each other, so a scope does not get
    // the pass twice.
    if (opt_lopt_combine_for_ctr_before_swpl && opt_lopt_combine_for_ctr && repeatLoopsAreGenerated())
        CombinationAfterSWPL();
    if (opt_lopt_combine_int_add)
        LoptCombineIntAddAfterGRA();
    return 0;
}

/* Note D. */
int32_t step_combine_after_swpl(void)
{
    // The counterpart of the test in step_combine, with the first option negated.
    // repeatLoopsAreGenerated is asked again at this point, after the modulo expansion, and not
    // remembered from row 17.
    if (!opt_lopt_combine_for_ctr_before_swpl && opt_lopt_combine_for_ctr && repeatLoopsAreGenerated())
        CombinationAfterSWPL();
    // Independent of the test above: either pass may run without the other. Row 33 offers the same
    // pass again after allocation, under an option of its own.
    if (opt_lopt_combine_for_period)
        LoptCombinationAfterALLOC();
    return 0;
}

/* Note E: the layer tree and global register allocation of the scope. */
int32_t step_gra(void)
{
    // The row has no dump label and is RE_CUSTOM, so the dump is made by hand. It comes first and
    // therefore shows the scope before the call groups are marked and the layers are built.
    dump_point("LOPT_GRA");
    /* the groups of calls are numbered after allocation, but only the
     * temporaries that allocation replaces tell which load a call goes
     * through */
    if (opt_lopt_call_debug_information_added)
        LOPT_MarkCallGroups();
    // Allocation works on the layer tree, so it is built first. Both calls pass a null dump label,
    // as the step has made its dump already, but each keeps its own timer.
    Pass_Run(Lopt_Runner, nullptr, "BuildLayer", [] { BuildLayer(1); });
    Pass_Run(Lopt_Runner, nullptr, "GlobalRegisterAlloc", [] {
        Lopt_InGlobalRegisterAlloc = 1;
        GlobalRegisterAlloc();
        Lopt_InGlobalRegisterAlloc = 0;
    });
    // Allocation has put registers where temporaries were, so the flow information from before no
    // longer describes the code. Row 32 and those after it rely on this call, since the driver
    // makes none for a custom row.
    reAnalyzeFLOW();
    Lopt_AfterGRA = 1;
    return 0;
}

/* Steps 61 and 69: re-analysis inside the timer when the pass changed code,
 * and once after the timer in every case. */
int32_t bitaccess(const char* label, const char* timer)
{
    Pass_Run(Lopt_Runner, label, timer, [] {
        if (CombineBitaccess2nd())
            reAnalyzeFLOW();
    });
    reAnalyzeFLOW();
    return 0;
}
int32_t step_bitaccess_for_kxm(void) { return bitaccess("LOPT_CombineBitaccessForKxm", "CombineBitaccessForKxm"); }
// Rows 61 and 69 share both the gate option and the pass CombineBitaccess2nd. They differ in their
// labels and in their place: the second run sees the code as rows 62 to 68 have left it.
int32_t step_bitaccess_2nd(void) { return bitaccess("LOPT_CombineBitaccess2nd", "CombineBitaccess2nd"); }

/* Step 84: the aggressive local copy propagation twice, each in its own timer. */
int32_t step_aggressive_copy_before_schedule(void)
{
    // One dump for the whole step, before the first round. The rounds pass a null label to
    // Pass_Run, so the second one does not dump again.
    dump_point("LOPT_AggressiveCopyPropagationBeforeSchedule");
    // The number of rounds is fixed: the second runs even when the first found nothing to do.
    for (int i = 0; i < 2; ++i) {
        Pass_Run(Lopt_Runner, nullptr, "LoptAggressiveCopyPropagationBeforeSchedule", LoptAggressiveCopyPropagation);
        // Inside the loop so that the second round works on the flow of the code the first one
        // produced, and the step after this one on that of the second.
        reAnalyzeFLOW();
    }
    return 0;
}

/* Note F: region scheduling after allocation; its timer starts before its
 * dump point. */
int32_t step_region_postpass(void)
{
    // The gate of row 89 looks at the schedule option and the level but not at opt_reg. The
    // requirement is checked here, so it is raised for a scope that really reaches postpass
    // scheduling and not for others.
    if (!opt_lopt_opt_reg)
        LOGICAL_ERROR(1, "the postpass schedule also requires the option lopt,opt_reg");
    // The label handed to Pass_Run is null because the dump is made inside the timed function. The
    // pass is the one row 24 uses; the argument, 0 there and 1 here, tells it on which side of
    // allocation it is running.
    Pass_Run(Lopt_Runner, nullptr, "RegionSchedulePostpass", [] {
        dump_point("LOPT_Region_Postpass");
        RegionSchedulePrepass(1);
    });
    // At level 1 the code is scheduled and the flow information is left alone; from level 2 on it
    // is rebuilt. Row 24 applies the same threshold to its own level.
    if (opt_lopt_postpass_level > 1)
        reAnalyzeFLOW();
    return 0;
}

/* Step 94: the last copy propagation, marked as such from before its dump
 * point until after its re-analysis. */
int32_t step_copy_propagation_at_end(void)
{
    Lopt_LastCopyPropagation = 1;
    Lopt_InLastCopyPropagation = 1;
    // The same pass as in rows 42 and 82. What sets this run apart is the pair of flags around it,
    // so they must be up before the call and must not be left up afterwards.
    Pass_Run(Lopt_Runner, "LOPT_CopyPropagationAtEnd", "LoptCopyPropagationAtEnd", LoptCopyPropagationInScope);
    reAnalyzeFLOW();
    // Lowered only after the re-analysis, which therefore still runs with both flags set. Row 95
    // and the later ones must find them at 0 again.
    Lopt_LastCopyPropagation = 0;
    Lopt_InLastCopyPropagation = 0;
    return 0;
}

/* Steps whose passes each get a re-analysis inside the timer. */
int32_t step_common_load(void)
{
    // The three passes build on each other: commoning loads can leave copies, copy propagation can
    // leave those copies without a reader, and dead-code removal then drops them. Each needs the
    // re-analysis in between to see what the one before it did.
    CommonLoad();
    reAnalyzeFLOW();
    LoptCopyPropagationInScope();
    reAnalyzeFLOW();
    DeadCodeRemoval();
    reAnalyzeFLOW();
    // The last act above was a re-analysis, which is why row 6 is RE_NONE; RE_ONCE would only
    // repeat it.
    return 0;
}
/* The engine's sweeps work outward through nested expressions, but in LIL an
 * enclosing expression is a statement of its own that reads the inner one's
 * temporary: two occurrences of A + 4*j read two different temporaries until
 * the copy propagation has put the common temporary of A in both.  So a round
 * that rewrote something is followed by another, which takes the expressions
 * one level further out (the address after its base, the load after its
 * address); the rounds are bounded, as the nesting of addresses is shallow. */
constexpr int32_t pr_redundancy_rounds = 4;
int32_t step_pr_redundancy(void)
{
    // If the first two rounds change something and the third does not, PR_Redundancy is called
    // three times and the loop ends. If all four change something, the loop still stops there and
    // leaves any further level as it is.
    for (int32_t round = 0; round < pr_redundancy_rounds; ++round) {
        // The result is kept until the end of the round instead of being tested here, so the copy
        // propagation below also runs in a round that rewrote nothing, including the very first.
        const bool changed = PR_Redundancy();
        reAnalyzeFLOW();
        LoptCopyPropagationInScope();
        reAnalyzeFLOW();
        if (!changed)
            break;
    }
    return 0;
}
// A row with three passes, each followed by its own re-analysis, so the driver adds none. All of
// it falls under the single DeleteUselessDMULandMUL timer of row 72.
int32_t step_delete_useless_mul(void)
{
    LoptCopyPropagationInScope();
    reAnalyzeFLOW();
    DeleteUselessDMULandMUL();
    reAnalyzeFLOW();
    LoptDeleteSameAssign();
    reAnalyzeFLOW();
    return 0;
}
// Dead-code removal follows the reordering of nodes and needs the re-analysis between them. Row 91
// is RE_ONCE, so run_step makes one more re-analysis after the two here.
int32_t step_node_sequence(void)
{
    RefineNodeSequence();
    reAnalyzeFLOW();
    DeadCodeRemoval();
    reAnalyzeFLOW();
    return 0;
}
int32_t step_restore_fmadd(void)
{
    LoptCopyPropagationInScope();
    // A scoped hold: it begins after the copy propagation and ends when the function returns, so
    // it covers RestoreFmaddAfterSWPL and nothing else. Moving the declaration up would extend the
    // setting to the copy propagation too.
    const StretchSetting::Hold as_is(Lopt_PipelinedFmaddAsIs);
    RestoreFmaddAfterSWPL();
    return 0;
}
// Depends on Lopt_GbrTemp, which run_step has refreshed with LOPT_FindGbrTemp immediately before.
// Calling this step from elsewhere needs that search first.
int32_t step_combine_for_gbr(void)
{
    CombineForGBR();
    return 0;
}
int32_t step_spchange(void)
{
    // The update comes before the marks are cleared. Row 109 has the same gate and repeats the
    // update alone, without clearing.
    LOPT_AllocSpchangeUpdate();
    LOPT_ClearSpchangeMarks();
    return 0;
}
int32_t step_region_prepass(void)
{
    RegionSchedulePrepass(0);
    // Not a report of whether code changed but a switch by level, passed through the RE_IF_CHANGED
    // rule: level 1 returns 0 and brings no re-analysis, level 2 returns 1 and brings one. Level 0
    // does not get here, as the gate of row 24 is closed.
    return opt_lopt_prepass_level > 1;
}
// Gate of row 21. The option holds a string: null, or any value other than the two exact names,
// leaves the modulo expansion out.
bool swpl_modulo(void)
{
    const char* s = opt_lopt_software_pipelining;
    return s && (std::strcmp(s, "modulo") == 0 || std::strcmp(s, "xmodulo") == 0);
}

// Wraps one or more calls for the run field. The leading plus turns the lambda, which captures
// nothing, into a plain function pointer. Several calls are separated by semicolons, as in row 7;
// a comma outside parentheses would split the macro argument.
#define PASS(call) (+[]() -> int32_t { call; return 0; })
// For passes whose result says whether they changed code; it hands that result on so that
// RE_IF_CHANGED can act on it.
#define CHANGED(call) (+[]() -> int32_t { return call; })
// Comparing with 0 turns integer options and compound conditions alike into a bool. The condition
// is stored as code and evaluated at each call, not when the table is set up.
#define GATE(condition) (+[]() -> bool { return (condition) != 0; })

/* Steps 2 to 111; step 1, the pre-dump, runs before the node conversion.  A
 * row's status says whether its pass is built, a stand-in or another target's. */
const LoptStep steps[] = {
    {2, BUILT, "LOPT_UseFSEL", GATE(opt_lopt_use_fsel), nullptr, CHANGED(UseFSEL()), RE_IF_CHANGED, "UseFSEL", "KXLOPT/COMBINE/loptfsel.cpp"},
    {3, BUILT, "LOPT_UseMOVTorSUBC", GATE(opt_lopt_use_movt_or_subc), nullptr, CHANGED(UseMOVTorSUBC()), RE_IF_CHANGED, "UseMOVTorSUBC", "KXLOPT/COMBINE/loptfsel.cpp"},
    {4, BUILT, nullptr, GATE(opt_lopt_change_base_address), nullptr, PASS(ChangeBaseAddress()), RE_NONE, "ChangeBaseAddress", "KXLOPT/COMMON/change_base_address.cpp"},
    {5, BUILT, nullptr, GATE(opt_lopt_common_addil), nullptr, step_common_addil, RE_CUSTOM, "step_common_addil", "KXLOPT/MAIN/lopt_main.cpp"},
    {6, BUILT, "LOPT_CommonLoad", GATE(opt_lopt_common_load), "CommonLoad", step_common_load, RE_NONE, "step_common_load", "KXLOPT/MAIN/lopt_main.cpp"},
    {7, BUILT, "LOPT_ReuseAddressLiteral", GATE(opt_lopt_reuse_address_literal), "ReuseAddressLiteral",
     PASS(ReuseAddressLiteral(); LoptCopyPropagationInScope()), RE_ONCE, "ReuseAddressLiteral", "KXLOPT/PEEPHOLE/loptreuseliteral_address.cpp"},
    {8, BUILT, "LOPT_CodeMotion", GATE(opt_lopt_loop_invariant_removal), "CodeMotion", step_code_motion, RE_ONCE, "step_code_motion", "KXLOPT/MAIN/lopt_main.cpp"},
    {9, STAND_IN, "LOPT_HoistADDIL", GATE(opt_lopt_addil), "HoistADDIL", PASS(HoistADDIL()), RE_ONCE, "HoistADDIL", "KXLOPT/REDUCE/loptcodemotion.cpp"},
    {10, BUILT, "LOPT_CombineForGBR", GATE(opt_lopt_combine_for_gbr), "CombineForGBR", step_combine_for_gbr, RE_ONCE, "step_combine_for_gbr", "KXLOPT/MAIN/lopt_main.cpp"},
    {11, BUILT, "LOPT_OptimizeForMAC", GATE(opt_lopt_optimize_for_mac), "OptimizeForMAC", PASS(OptimizeForMAC()), RE_ONCE, "OptimizeForMAC", "KXLOPT/COMBINE/loptmac.cpp"},
    {12, BUILT, "LOPT_PatternMatchForBitopBeforeGRA", GATE(opt_lopt_pattern_match_for_bitop_before_gra),
     "PatternMatchForBitopBeforeGRA", PASS(PatternMatchForBitopBeforeGRA()), RE_ONCE, "PatternMatchForBitopBeforeGRA", "KXLOPT/COMBINE/loptgbr_bitop.cpp"},
    {13, BUILT, "LOPT_ChangeSubToNeg", GATE(opt_lopt_change_sub_to_neg), "ChangeSubToNeg", PASS(ChangeSubToNeg()), RE_ONCE, "ChangeSubToNeg", "KXLOPT/COMBINE/loptgbr_bitop.cpp"},
    {14, BUILT, "LOPT_PR_REDUNDANCY", GATE(opt_lopt_partial_redundancy_removal), "PR_Redundancy", step_pr_redundancy,
     RE_NONE, "step_pr_redundancy", "KXLOPT/MAIN/lopt_main.cpp"},
    {15, BUILT, "LOPT_ReuseDataLiteralAggressive", GATE(opt_lopt_reuse_data_literal_aggressive),
     "ReuseDataLiteralAggressive", PASS(ReuseDataLiteralAggressive()), RE_ONCE, "ReuseDataLiteralAggressive", "KXLOPT/PEEPHOLE/loptreuseliteral_aggressive.cpp"},
    {16, BUILT, "LOPT_ReuseDataLiteral", GATE(opt_lopt_reuse_data_literal), "ReuseDataLiteral",
     PASS(ReuseDataLiteral(); LoptCopyPropagationInScope()), RE_ONCE, "ReuseDataLiteral", "KXLOPT/PEEPHOLE/loptreuseliteral_data.cpp"},
    {17, BUILT, "LOPT_Combine", GATE(opt_lopt_instruction_combination), "Combination", step_combine, RE_ONCE, "step_combine", "KXLOPT/MAIN/lopt_main.cpp"},
    {18, BUILT, "LOPT_AddLoadFolding", GATE(opt_lopt_add_load_folding), "AddLoadFolding", PASS(AddLoadFolding()), RE_ONCE, "AddLoadFolding", "KXLOPT/PEEPHOLE/lopt_add_load_fold.cpp"},
    {19, BUILT, "LOPT_PreDecrement_MACL", GATE(opt_lopt_make_predecrement_macl_store), "PreDecrement_MACL",
     PASS(PreDecrement_MACL()), RE_ONCE, "PreDecrement_MACL", "KXLOPT/COMBINE/loptupdate_macl.cpp"},
    {20, BUILT, "LOPT_ReturnBlockCopyOptimize", GATE(opt_lopt_return_block_copy), "ReturnBlockCopyOptimize",
     PASS(ReturnBlockCopyOptimize()), RE_ONCE, "ReturnBlockCopyOptimize", "KXLOPT/BRANCH/loptreturn.cpp"},
    {21, BUILT, "LOPT_Modulo", swpl_modulo, "ModuloExpansionSWPL", PASS(ModuloExpansionSWPL()), RE_ONCE, "ModuloExpansionSWPL", "KXLOPT/SWPL/MODULO/swpl_entry.cpp"},
    /* the SWPL rows 22 and 23 rework the loops the modulo expansion (21) made: they must follow it */
    {22, BUILT, "LOPT_RestoreFmaddAfterSWPL", GATE(opt_lopt_restore_fmadd_after_swpl), "RestoreFmaddAfterSWPL",
     step_restore_fmadd, RE_ONCE, "step_restore_fmadd", "KXLOPT/MAIN/lopt_main.cpp"},
    {23, OTHER_TARGET, "LOPT_CombineAfterSWPL", GATE(opt_md_ppc && opt_lopt_instruction_combination), "CombinationAfterSWPL",
     step_combine_after_swpl, RE_ONCE, "step_combine_after_swpl", "KXLOPT/MAIN/lopt_main.cpp"},
    {24, BUILT, "LOPT_Region_Prepass", GATE(opt_lopt_region_schedule && opt_lopt_prepass_level > 0),
     "RegionSchedulePrepass", step_region_prepass, RE_IF_CHANGED, "RegionSchedulePrepass", "KXLOPT/REDUCE/reduce_entry.cpp"},
    {25, BUILT, "LOPT_Prefetch", GATE(opt_lopt_prefetch), "Prefetch", PASS(Prefetch()), RE_ONCE, "Prefetch", "KXLOPT/PREFETCH/prefetch_main.cpp"},
    {26, BUILT, "LOPT_Distribute", GATE(opt_lopt_distribute_stack_locations), "Distribute_Stack_Locations",
     PASS(Distribute_Stack_Locations()), RE_ONCE, "Distribute_Stack_Locations", "KXLOPT/PEEPHOLE/stack_distribute.cpp"},
    {27, BUILT, "LOPT_DeadCode", GATE(opt_lopt_dead_code_removal), "DeadCodeRemoval", PASS(DeadCodeRemoval()), RE_ONCE, "DeadCodeRemoval", "KXLOPT/PEEPHOLE/loptcopy.cpp"},
    {28, BUILT, "LOPT_ZeroExtendRemovalBeforeGRA", GATE(opt_lopt_zero_extend_removal_before_gra), "ZeroExtendRemovalGRA",
     PASS(ZeroExtendRemovalGRA()), RE_ONCE, "ZeroExtendRemovalGRA", "KXLOPT/PEEPHOLE/loptzero_extu.cpp"},
    {29, BUILT, "LOPT_PatternMatchBeforeGRA", GATE(opt_lopt_pattern_match_before_gra), "PatternMatchBeforeGRA",
     PASS(PatternMatchBeforeGRA()), RE_ONCE, "PatternMatchBeforeGRA", "KXLOPT/PEEPHOLE/lopt_match_before_gra.cpp"},
    {30, BUILT, "LOPT_DivideAddInstructionBeforeGRA", GATE(opt_lopt_divide_add_instruction),
     "DivideAddInstructionBeforeGRA", PASS(DivideAddInstructionBeforeGRA()), RE_ONCE, "DivideAddInstructionBeforeGRA", "KXLOPT/COMBINE/loptaddcom.cpp"},
    /* global allocation: the rows before it see temporaries, the rows after it registers (their names say BeforeGRA and AfterGRA) */
    {31, BUILT, nullptr, GATE(!opt_lopt_no_gra && !opt_lopt_pass_gra), nullptr, step_gra, RE_CUSTOM, "step_gra", "KXLOPT/MAIN/lopt_main.cpp"},
    {32, BUILT, "LOPT_AllocSpchange", GATE(opt_lopt_alloc_spchange), "LOPT_AllocSpchange", step_spchange, RE_NONE, "step_spchange", "KXLOPT/MAIN/lopt_main.cpp"},
    {33, OTHER_TARGET, "LOPT_CombinationAfterALLOC",
     GATE(opt_md_ppc && opt_lopt_instruction_combination && opt_lopt_combine_for_period_after_alloc),
     "LoptCombinationAfterALLOC", PASS(LoptCombinationAfterALLOC()), RE_ONCE, "LoptCombinationAfterALLOC", "KXLOPT/COMBINE/loptperiod.cpp"},
    {34, BUILT, "LOPT_SignExtendRemoval", GATE(opt_lopt_sign_extend_removal_after_gra), "SignExtendRemoval",
     PASS(SignExtendRemoval()), RE_ONCE, "SignExtendRemoval", "KXLOPT/PEEPHOLE/loptsign.cpp"},
    {35, BUILT, "LOPT_PatternMatchForIndexRegFolding", GATE(opt_lopt_pattern_match_for_index_reg_folding),
     "LoptPatternMatchForIndexRegFolding", PASS(LoptPatternMatchForIndexRegFolding()), RE_ONCE, "LoptPatternMatchForIndexRegFolding", "KXLOPT/PEEPHOLE/lopt_index_fold.cpp"},
    {36, BUILT, "LOPT_CombineIntAddAfterGRA", GATE(opt_lopt_combine_int_add_after_gra), "LoptCombineIntAddAfterGRA",
     PASS(LoptCombineIntAddAfterGRA()), RE_ONCE, "LoptCombineIntAddAfterGRA", "KXLOPT/COMBINE/loptaddcom.cpp"},
    {37, BUILT, "LOPT_DeleteSameAssign", GATE(opt_lopt_delete_same_assign), "LoptDeleteSameAssign",
     PASS(LoptDeleteSameAssign()), RE_ONCE, "LoptDeleteSameAssign", "KXLOPT/PEEPHOLE/loptsameassign.cpp"},
    {38, BUILT, "LOPT_DeleteLoadStoreAtEnd", GATE(opt_lopt_delete_load_store_at_end), "DeleteLoadStoreAtEnd",
     PASS(DeleteLoadStoreAtEnd(0)), RE_ONCE, "DeleteLoadStoreAtEnd", "KXLOPT/PEEPHOLE/loptloadstore.cpp"},
    /* 39 and 40 clean up what the load and store deletion (38) leaves: they must immediately follow it */
    {39, BUILT, "LOPT_DeadCodeRemovalAfterDeleteLoadStoreAtEnd",
     GATE(opt_lopt_dead_code_removal_after_delete_load_store_at_end), "DeadCodeRemovalAfterDeleteLoadStoreAtEnd",
     PASS(DeadCodeRemoval()), RE_ONCE, "DeadCodeRemoval", "KXLOPT/PEEPHOLE/loptcopy.cpp"},
    {40, BUILT, "LOPT_SignExtendRemovalAfterDeleteLoadStore", GATE(opt_lopt_sign_extend_removal_after_delete_load_store),
     "SignExtendRemovalAfterDeleteLoadStore", PASS(SignExtendRemoval()), RE_ONCE, "SignExtendRemoval", "KXLOPT/PEEPHOLE/loptsign.cpp"},
    {41, BUILT, "LOPT_ZeroExtendRemoval",
     GATE(opt_lopt_zero_extend_removal_after_gra || opt_lopt_delete_zero_extend_before_store), "ZeroExtendRemoval",
     PASS(ZeroExtendRemoval()), RE_ONCE, "ZeroExtendRemoval", "KXLOPT/PEEPHOLE/loptzero_removal.cpp"},
    {42, BUILT, "LOPT_CopyPropagation", GATE(opt_lopt_copy_propagation), "LoptCopyPropagationInScope",
     PASS(LoptCopyPropagationInScope()), RE_ONCE, "LoptCopyPropagationInScope", "KXLOPT/REDUCE/loptcodemotion.cpp"},
    {43, BUILT, "LOPT_CombineForLoadStoreUpdateAfterGRA", GATE(opt_lopt_combine_for_load_store_update_after_gra),
     "CombineForLoadStoreUpdateAfterGRA", PASS(CombineForLoadStoreUpdateAfterGRA()), RE_ONCE, "CombineForLoadStoreUpdateAfterGRA", "KXLOPT/COMBINE/loptupdate.cpp"},
    {44, BUILT, "LOPT_OptimizeforMUL", GATE(opt_lopt_optimize_for_mul), nullptr, PASS(OptimizeforMUL()), RE_ONCE, "OptimizeforMUL", "KXLOPT/PEEPHOLE/loptmul.cpp"},
    {45, BUILT, "LOPT_PatternMatchForBitopConvOR", GATE(opt_lopt_pattern_match_for_bitop_convert_or_into_bset),
     "PatternMatchForBitopConvOR", PASS(PatternMatchForBitopConvOR()), RE_ONCE, "PatternMatchForBitopConvOR", "KXLOPT/COMBINE/loptgbr_bitop.cpp"},
    {46, BUILT, "LOPT_PatternMatchForComp",
     GATE(opt_lopt_pattern_match_for_test_and_comp || opt_lopt_pattern_match_for_subc_and_comp),
     "PatternMatchForComp", PASS(PatternMatchForComp()), RE_NONE, "PatternMatchForComp", "KXLOPT/PEEPHOLE/lopt_tbit_compare.cpp"},
    {47, BUILT, "LOPT_AggressiveCopyPropagation", GATE(opt_lopt_aggressive_local_copy_propagation),
     "LoptAggressiveCopyPropagation", PASS(LoptAggressiveCopyPropagation()), RE_ONCE, "LoptAggressiveCopyPropagation", "KXLOPT/PEEPHOLE/loptcopy.cpp"},
    {48, BUILT, "LOPT_PatternMatchForCompForBitop", GATE(opt_lopt_pattern_match_for_reverse_tbit_use_nott),
     "PatternMatchForCompForBitop", PASS(PatternMatchForCompForBitop()), RE_ONCE, "PatternMatchForCompForBitop", "KXLOPT/PEEPHOLE/lopt_tbit_after_gra.cpp"},
    {49, BUILT, "LOPT_CopyPropagationForDSP", GATE(opt_lopt_copy_propagation_for_dsp_copy), "LoptCopyPropagationForDSP",
     PASS(LoptCopyPropagationForDSP()), RE_ONCE, "LoptCopyPropagationForDSP", "KXLOPT/PEEPHOLE/loptcopy_dsp.cpp"},
    {50, BUILT, "LOPT_DeleteCopyInstructionForDSP", GATE(opt_lopt_aggressive_local_copy_propagation_for_dsp_copy),
     "LoptDeleteCopyInstructionForDSP", PASS(LoptDeleteCopyInstructionForDSP()), RE_ONCE, "LoptDeleteCopyInstructionForDSP", "KXLOPT/PEEPHOLE/loptcopy_dsp.cpp"},
    {51, BUILT, "LOPT_PatternMatchForDSPZeroRound", GATE(opt_lopt_pattern_match_for_dsp_zero_round),
     "LoptPatternMatchForDSPZeroRound", PASS(LoptPatternMatchForDSPZeroRound()), RE_ONCE, "LoptPatternMatchForDSPZeroRound", "KXLOPT/PEEPHOLE/lopt_dsp_zero_shift.cpp"},
    {52, BUILT, "LOPT_AddressLoadFolding", GATE(opt_lopt_address_load_folding), "LoptAddressLoadFolding",
     PASS(LoptAddressLoadFolding()), RE_ONCE, "LoptAddressLoadFolding", "KXLOPT/PEEPHOLE/lopt_address_fold.cpp"},
    {53, BUILT, "LOPT_OptimizeforLOADCONST", GATE(opt_lopt_optimize_for_loadconst), nullptr, PASS(OptimizeforLOADCONST()),
     RE_ONCE, "OptimizeforLOADCONST", "KXLOPT/COMBINE/loptloadconst.cpp"},
    {54, BUILT, "LOPT_AggressiveGlobalCopyPropagation", GATE(opt_lopt_aggressive_global_copy_propagation),
     "LoptAggressiveGlobalCopyPropagation", PASS(LoptAggressiveGlobalCopyPropagation()), RE_ONCE, "LoptAggressiveGlobalCopyPropagation", "KXLOPT/PEEPHOLE/loptcopy_global.cpp"},
    {55, BUILT, "LOPT_GlobalDeleteSameAssignBeforeMakeMOVT", GATE(opt_lopt_global_delete_same_assign_before_make_movt),
     "LoptGlobalDeleteSameAssignBeforeMakeMOVT", PASS(LoptGlobalDeleteSameAssign()), RE_ONCE, "LoptGlobalDeleteSameAssign", "KXLOPT/PEEPHOLE/loptsameassign.cpp"},
    /* 55 is the repeated-assignment deletion made for the MOVT forming: it must come before 56 */
    {56, BUILT, "LOPT_MakeMOVTForMultipleCondition", GATE(opt_lopt_make_movt_for_multiple_condition),
     "MakeMOVTForMultipleCondition", PASS(MakeMOVTForMultipleCondition()), RE_ONCE, "MakeMOVTForMultipleCondition", "KXLOPT/COMBINE/loptfsel.cpp"},
    {57, BUILT, "LOPT_MergeSameBBlock", GATE(opt_lopt_merge_same_bblock), "MergeSameBBlock", PASS(MergeSameBBlock()),
     RE_ONCE, "MergeSameBBlock", "KXLOPT/BRANCH/loptdrain.cpp"},
    {58, BUILT, "LOPT_Drain", GATE(opt_lopt_drain), "Drain", PASS(LoptDrain()), RE_ONCE, "LoptDrain", "KXLOPT/BRANCH/loptdrain.cpp"},
    {59, BUILT, "LOPT_Hoisting", GATE(opt_lopt_hoisting), "Hoisting", PASS(Hoisting()), RE_ONCE, "Hoisting", "KXLOPT/BRANCH/loptdrain.cpp"},
    {60, BUILT, "LOPT_PatternMatchForIndirectIndexedRegAddressing",
     GATE(opt_lopt_pattern_match_for_indirect_indexed_reg_addressing), "PatternMatchForIndirectIndexedRegAddressing",
     PASS(PatternMatchForIndirectIndexedRegAddressing()), RE_ONCE, "PatternMatchForIndirectIndexedRegAddressing", "KXLOPT/PEEPHOLE/lopt_indexed_base.cpp"},
    {61, BUILT, nullptr, GATE(opt_lopt_combine_bitaccess_for_kxm), nullptr, step_bitaccess_for_kxm, RE_CUSTOM, "step_bitaccess_for_kxm", "KXLOPT/MAIN/lopt_main.cpp"},
    {62, BUILT, "LOPT_PatternMatchForDeleteNottNott", GATE(opt_lopt_pattern_match_for_delete_nottnott),
     "PatternMatchForDeleteNottNott", PASS(PatternMatchForDeleteNottNott()), RE_NONE, "PatternMatchForDeleteNottNott", "KXLOPT/PEEPHOLE/lopt_tbit_after_gra.cpp"},
    {63, BUILT, "LOPT_PatternMatchForReverseTbit", GATE(opt_lopt_pattern_match_for_reverse_tbit),
     "PatternMatchForReverseTbit", PASS(PatternMatchForReverseTbit()), RE_NONE, "PatternMatchForReverseTbit", "KXLOPT/PEEPHOLE/lopt_tbit_after_gra.cpp"},
    {64, BUILT, "LOPT_PatternMatchForTbit", GATE(opt_lopt_pattern_match_for_movt_bld), "PatternMatchForTbit",
     PASS(PatternMatchForTbit()), RE_ONCE, "PatternMatchForTbit", "KXLOPT/PEEPHOLE/lopt_tbit_after_gra.cpp"},
    {65, BUILT, "LOPT_ReuseDataLiteralAfterGRA", GATE(opt_lopt_reuse_data_literal_after_gra),
     "LOPT_ReuseDataLiteralAfterGRA", PASS(LOPT_ReuseDataLiteralAfterGRA()), RE_ONCE, "LOPT_ReuseDataLiteralAfterGRA", "KXLOPT/PEEPHOLE/loptreuseliteral.cpp"},
    {66, BUILT, "LOPT_PatternMatchForIndexRegFoldingForDisp12", GATE(opt_lopt_pattern_match_for_const_of_reg_index),
     "PatternMatchForIndexRegFoldingForDisp12", PASS(PatternMatchForIndexRegFoldingForDisp12()), RE_ONCE, "PatternMatchForIndexRegFoldingForDisp12", "KXLOPT/PEEPHOLE/lopt_index_fold.cpp"},
    {67, BUILT, "LOPT_PatternMatchForBitopAfterGRA", GATE(opt_lopt_pattern_match_for_bitop_after_gra),
     "PatternMatchForBitopAfterGRA", PASS(PatternMatchForBitopBeforeGRA()), RE_ONCE, "PatternMatchForBitopBeforeGRA", "KXLOPT/COMBINE/loptgbr_bitop.cpp"},
    {68, BUILT, "LOPT_PatternMatchFor4byteInstruction", GATE(opt_lopt_pattern_match_for_4byte_instruction),
     "PatternMatchFor4byteInstruction", PASS(PatternMatchFor4byteInstruction()), RE_ONCE, "PatternMatchFor4byteInstruction", "KXLOPT/PEEPHOLE/lopt_4byte_pattern.cpp"},
    {69, BUILT, nullptr, GATE(opt_lopt_combine_bitaccess_for_kxm), nullptr, step_bitaccess_2nd, RE_CUSTOM, "step_bitaccess_2nd", "KXLOPT/MAIN/lopt_main.cpp"},
    {70, BUILT, "LOPT_DeleteUnnecessaryLoadStoreAfterGRA", GATE(opt_lopt_delete_unnecessary_load_store_after_gra),
     "DeleteUnnecessaryLoadStoreAfterGRA", PASS(DeleteLoadStoreAtEnd(0)), RE_ONCE, "DeleteLoadStoreAtEnd", "KXLOPT/PEEPHOLE/loptloadstore.cpp"},
    {71, BUILT, "LOPT_CombineIntAddBeforeSchedule", GATE(opt_lopt_combine_int_add_before_schedule),
     "LoptCombineIntAddBeforeSchedule", PASS(LoptCombineIntAddAfterGRA()), RE_ONCE, "LoptCombineIntAddAfterGRA", "KXLOPT/COMBINE/loptaddcom.cpp"},
    {72, BUILT, "LOPT_DeleteUselessDMULandMUL", GATE(opt_lopt_delete_useless_dmul_and_mul), "DeleteUselessDMULandMUL",
     step_delete_useless_mul, RE_NONE, "step_delete_useless_mul", "KXLOPT/MAIN/lopt_main.cpp"},
    {73, BUILT, "LOPT_ChangeBaseForLoadConstantAfterGRA", GATE(opt_lopt_change_base_for_load_constant),
     "ChangeBaseForLoadConstantAfterGRA", PASS(ChangeBaseForLoadConstantAfterGRA()), RE_ONCE, "ChangeBaseForLoadConstantAfterGRA", "KXLOPT/COMBINE/loptaddressing.cpp"},
    {74, BUILT, "LOPT_ExpandLoadConst", GATE(opt_lopt_const_load_expantion && opt_lopt_const_load_option != 2),
     "LOPT_ExpandLoadConst", PASS(LOPT_ExpandLoadConst()), RE_ONCE, "LOPT_ExpandLoadConst", "KXLOPT/PEEPHOLE/loptconst.cpp"},
    {75, BUILT, "LOPT_SignExtendRemovalAtEnd", GATE(opt_lopt_sign_extend_removal_at_end), "SignExtendRemovalAtEnd",
     PASS(SignExtendRemoval()), RE_ONCE, "SignExtendRemoval", "KXLOPT/PEEPHOLE/loptsign.cpp"},
    {76, BUILT, "LOPT_ZeroExtendRemovalAtEnd",
     GATE(opt_lopt_zero_extend_removal_at_end || opt_lopt_delete_zero_extend_before_store_at_end),
     "ZeroExtendRemovalAtEnd", PASS(ZeroExtendRemoval()), RE_ONCE, "ZeroExtendRemoval", "KXLOPT/PEEPHOLE/loptzero_removal.cpp"},
    {77, BUILT, "LOPT_DeleteZeroExtendHavingSomeDependenceForCompare",
     GATE(opt_lopt_delete_zero_extend_having_some_dependence_for_compare),
     "DeleteZeroExtendHavingSomeDependenceForCompare", PASS(DeleteZeroExtendHavingSomeDependenceForCompare()),
     RE_ONCE, "DeleteZeroExtendHavingSomeDependenceForCompare", "KXLOPT/PEEPHOLE/loptzero_compare.cpp"},
    {78, BUILT, "LOPT_DeleteSameAssignAfterPatternMatch", GATE(opt_lopt_delete_same_assign_after_pattern_mach),
     "LoptDeleteSameAssignAfterPatternMatch", PASS(LoptDeleteSameAssign()), RE_ONCE, "LoptDeleteSameAssign", "KXLOPT/PEEPHOLE/loptsameassign.cpp"},
    {79, BUILT, "LOPT_ChangeEXTU", GATE(opt_lopt_change_movu), "LOPT_ChangeEXTU", PASS(LOPT_ChangeEXTU()), RE_ONCE, "LOPT_ChangeEXTU", "KXLOPT/PEEPHOLE/loptzero_extu.cpp"},
    {80, BUILT, "LOPT_GlobalDeleteSameAssign", GATE(opt_lopt_global_delete_same_assign), "LoptGlobalDeleteSameAssign",
     PASS(LoptGlobalDeleteSameAssign()), RE_ONCE, "LoptGlobalDeleteSameAssign", "KXLOPT/PEEPHOLE/loptsameassign.cpp"},
    {81, BUILT, "LOPT_PatternMatchForImmediateOp", GATE(opt_lopt_pattern_match_for_immediate_operation),
     "LoptPatternMatchForImmediateOp", PASS(LoptPatternMatchForImmediateOp()), RE_ONCE, "LoptPatternMatchForImmediateOp", "KXLOPT/PEEPHOLE/lopt_r0_immediate.cpp"},
    {82, BUILT, "LOPT_CopyPropagationBeforeSchedule", GATE(opt_lopt_copy_propagation_before_schedule),
     "LoptCopyPropagationBeforeSchedule", PASS(LoptCopyPropagationInScope()), RE_ONCE, "LoptCopyPropagationInScope", "KXLOPT/REDUCE/loptcodemotion.cpp"},
    {83, BUILT, "LOPT_AggressiveGlobalCopyBackward", GATE(opt_lopt_aggressive_global_copy_propagation_backward),
     "LoptAggressiveGlobalCopyBackward", PASS(LoptAggressiveGlobalCopyBackward()), RE_ONCE, "LoptAggressiveGlobalCopyBackward", "KXLOPT/PEEPHOLE/loptcopy_backward.cpp"},
    {84, BUILT, nullptr, GATE(opt_lopt_aggressive_local_copy_propagation_before_schedule), nullptr,
     step_aggressive_copy_before_schedule, RE_CUSTOM, "step_aggressive_copy_before_schedule", "KXLOPT/MAIN/lopt_main.cpp"},
    {85, BUILT, "LOPT_AggressiveGlobalCopyBackwardPattern2",
     GATE(opt_lopt_aggressive_global_copy_propagation_backward_pattern2), "LoptAggressiveGlobalCopyBackwardPattern2",
     PASS(LoptAggressiveGlobalCopyBackwardPattern2()), RE_ONCE, "LoptAggressiveGlobalCopyBackwardPattern2", "KXLOPT/PEEPHOLE/loptcopy_backward.cpp"},
    {86, BUILT, "LOPT_DeleteSameAssignAtEnd", GATE(opt_lopt_delete_same_assign_at_end), "LoptDeleteSameAssignAtEnd",
     PASS(LoptDeleteSameAssign()), RE_ONCE, "LoptDeleteSameAssign", "KXLOPT/PEEPHOLE/loptsameassign.cpp"},
    {87, BUILT, "LOPT_DeadCodeAtEnd", GATE(opt_lopt_dead_code_removal_at_end), "DeadCodeRemovalAtEnd",
     PASS(DeadCodeRemoval()), RE_ONCE, "DeadCodeRemoval", "KXLOPT/PEEPHOLE/loptcopy.cpp"},
    {88, BUILT, "LOPT_LoopInvariantRemovalAfterGRA", GATE(opt_lopt_loop_invariant_removal_after_gra),
     "LoopInvariantRemovalAfterGRA", PASS(LoopInvariantRemovalAfterGRA(CflowRootLoop())), RE_ONCE, "LoopInvariantRemovalAfterGRA", "KXLOPT/REDUCE/loptcodemotion.cpp"},
    {89, BUILT, nullptr, GATE(opt_lopt_region_schedule && opt_lopt_postpass_level > 0), nullptr, step_region_postpass,
     RE_CUSTOM, "RegionSchedulePrepass", "KXLOPT/REDUCE/reduce_entry.cpp"},
    {90, BUILT, "LOPT_CombineAndOrXorMemDirectAfterGRA", GATE(opt_lopt_combine_and_or_xor_memdirect_instruction),
     "CombineAndOrXorMemDirectAfterGRA", PASS(CombineAndOrXorMemDirectAfterGRA()), RE_ONCE, "CombineAndOrXorMemDirectAfterGRA", "KXLOPT/COMBINE/loptaddcom.cpp"},
    {91, BUILT, "LOPT_NodeSequence", GATE(opt_lopt_refine_node_sequence), "RefineNodeSequence", step_node_sequence,
     RE_ONCE, "step_node_sequence", "KXLOPT/MAIN/lopt_main.cpp"},
    {92, BUILT, "LOPT_BackEdgeCopyOptimize", GATE(opt_lopt_backedge_copy), "BackEdgeCopyOptimize",
     PASS(BackEdgeCopyOptimize()), RE_ONCE, "BackEdgeCopyOptimize", "KXLOPT/BRANCH/loptback.cpp"},
    {93, BUILT, "LOPT_DeleteUnnecessaryLoadStore", GATE(opt_lopt_delete_unnecessary_load_store),
     "DeleteUnnecessaryLoadStore", PASS(DeleteUnnecessaryLoadStore()), RE_ONCE, "DeleteUnnecessaryLoadStore", "KXLOPT/PEEPHOLE/loptmem.cpp"},
    {94, BUILT, nullptr, GATE(opt_lopt_copy_propagation_at_end), nullptr, step_copy_propagation_at_end, RE_CUSTOM, "step_copy_propagation_at_end", "KXLOPT/MAIN/lopt_main.cpp"},
    {95, BUILT, "LOPT_AggressiveCopyPropagationAtEnd", GATE(opt_lopt_aggressive_local_copy_propagation_at_end),
     "LoptAggressiveCopyPropagationAtEnd", PASS(LoptAggressiveCopyPropagation()), RE_ONCE, "LoptAggressiveCopyPropagation", "KXLOPT/PEEPHOLE/loptcopy.cpp"},
    {96, BUILT, "LOPT_CombineForLoadStoreUpdateAtEnd", GATE(opt_lopt_combine_for_load_store_update_at_end),
     "LoptCombineForLoadStoreUpdateAtEnd", PASS(CombineForLoadStoreUpdateAfterGRA()), RE_ONCE, "CombineForLoadStoreUpdateAfterGRA", "KXLOPT/COMBINE/loptupdate.cpp"},
    {97, BUILT, "LOPT_AdjustLoopBackEdge", GATE(opt_lopt_adjust_loop_back_edge), "LoptAdjustLoopBackEdge",
     PASS(LoptAdjustLoopBackEdge()), RE_ONCE, "LoptAdjustLoopBackEdge", "KXLOPT/BRANCH/loptback.cpp"},
    {98, BUILT, "LOPT_AdjustSuccListOrder", GATE(opt_lopt_adjust_succ_list_order), "LoptAdjustSuccListOrder",
     PASS(LoptAdjustSuccListOrder()), RE_ONCE, "LoptAdjustSuccListOrder", "KXLOPT/BRANCH/loptback.cpp"},
    {99, BUILT, "LOPT_CopyPropagationForDSPAtEnd", GATE(opt_lopt_copy_propagation_for_dsp_copy_at_end),
     "LoptCopyPropagationForDSPAtEnd", PASS(LoptCopyPropagationForDSP()), RE_ONCE, "LoptCopyPropagationForDSP", "KXLOPT/PEEPHOLE/loptcopy_dsp.cpp"},
    {100, BUILT, "LOPT_DeleteCopyInstructionForDSPAtEnd",
     GATE(opt_lopt_aggressive_local_copy_propagation_for_dsp_copy_at_end), "LoptDeleteCopyInstructionForDSPAtEnd",
     PASS(LoptDeleteCopyInstructionForDSP()), RE_ONCE, "LoptDeleteCopyInstructionForDSP", "KXLOPT/PEEPHOLE/loptcopy_dsp.cpp"},
    {101, BUILT, "LOPT_CombineRepeatDivideEndLabel", GATE(opt_lopt_combine_for_ctr && opt_lopt_combine_repeat_divide_end_label),
     "LoptCombineRepeatDivideEndLabel", PASS(LoptCombineRepeatDivideEndLabel()), RE_ONCE, "LoptCombineRepeatDivideEndLabel", "KXLOPT/COMBINE/loptctr_label.cpp"},
    {102, OTHER_TARGET, "LOPT_BranchPredictionBitSet", GATE(opt_lopt_set_branch_prediction_bit && opt_md_ppc),
     "BranchPredictionBitSet", PASS(BranchPredictionBitSet()), RE_ONCE, "BranchPredictionBitSet", "KXLOPT/BRANCH/loptpredict.cpp"},
    {103, OTHER_TARGET, "LOPT_Gluing", GATE(opt_lopt_gluing && opt_md_ppc), "Gluing", PASS(Gluing()), RE_ONCE, "Gluing", "KXLOPT/BRANCH/loptglue.cpp"},
    {104, OTHER_TARGET, "LOPT_allILWalk", is_marlow, "allILWalk", PASS(allILWalk()), RE_NONE, "allILWalk", "KXLOPT/MAIN/lopt_main.cpp"},
    {105, BUILT, "LOPT_Adjust_BBlock_Size", GATE(opt_lopt_adjust_bblock_size_in_loop && is_marlow()),
     "Adjust_BBlock_Size", PASS(Adjust_BBlock_Size()), RE_NONE, "Adjust_BBlock_Size", "KXLOPT/MAIN/KX_blockinf.cpp"},
    {106, BUILT, "LOPT_Live_Range_Analysis", GATE(opt_lopt_register_live_range_analysis), "Live_Range_Analysis",
     PASS(Live_Range_Analysis()), RE_NONE, "Live_Range_Analysis", "KXLOPT/REDUCE/live_range_analysis.cpp"},
    {107, BUILT, "LOPT_Call_Debug_Information_Added", GATE(opt_lopt_call_debug_information_added),
     "LoptCall_Debug_Information_Added", PASS(LoptCall_Debug_Information_Added()), RE_NONE, "LoptCall_Debug_Information_Added", "KXLOPT/MAIN/KX_debuginf.cpp"},
    {108, BUILT, "LOPT_Align_4byte_Information_Added",
     GATE(opt_lopt_align_4byte_information_added >= 1 && opt_lopt_align_4byte_information_added <= 3),
     "LoptAlign_4byte_Information_Added", PASS(LoptAlign_4byte_Information_Added()), RE_NONE, "LoptAlign_4byte_Information_Added", "KXLOPT/MAIN/KX_blockinf.cpp"},
    /* the stack-pointer changes that 32 allocated are updated after every row that may still move code */
    {109, BUILT, "LOPT_AllocSpchangeUpdate", GATE(opt_lopt_alloc_spchange), "LOPT_AllocSpchangeUpdate",
     PASS(LOPT_AllocSpchangeUpdate()), RE_NONE, "LOPT_AllocSpchangeUpdate", "KXLOPT/MAIN/KX_stack.cpp"},
    {110, BUILT, "LOPT_SetInnerMostLoopInfo", GATE(opt_lopt_set_inner_most_loop_info), "LOPT_SetInnerMostLoopInfo",
     PASS(LOPT_SetInnerMostLoopInfo()), RE_NONE, "LOPT_SetInnerMostLoopInfo", "KXLOPT/MAIN/KX_blockinf.cpp"},
    {111, BUILT, "LOPT_Insert_Nop", GATE(opt_lopt_insert_nop && is_marlow()), "Insert_Nop", PASS(Insert_Nop()), RE_NONE, "Insert_Nop", "KXLOPT/REDUCE/nop_insertion.cpp"},
};

} // namespace

// Derived from the array, so a new row is counted without further change. Steps 2 to 111 give 110.
int32_t Lopt_StepCount(void) { return (int32_t)(sizeof steps / sizeof steps[0]); }

// The index is a position in the table, not a step number: 0 gives step 2 and 109 gives step 111.
// Callers must keep it from 0 up to Lopt_StepCount() - 1.
Lopt_StepFacts Lopt_StepFactsOf(int32_t index)
{
    const LoptStep& s = steps[index];
    // Indexed by LoptStepStatus, so the strings must stand in the order of its enumerators. A new
    // status needs its name at the matching place.
    static const char* const names[] = {"built", "stand-in", "other target", "cautious"};
    return {s.number, names[s.status], s.entry, s.file};
}

namespace {

// One counter for all scopes: nothing in the driver sets it back between calls of lopt_main, so
// the steps of later scopes are counted on from those of earlier ones.
LastStepCounter lopt_steps{"lopt", 0};

/* Allocation (31, 32) and the records the output needs (104 on) run whatever
 * the bisection switch says; the other steps only improve the code. */
bool optional_step(const LoptStep& s) { return s.number != 31 && s.number != 32 && s.number < 104; }

const char* step_name(const LoptStep& s)
{
    // Shared by all calls, so a returned name that came from the buffer holds only until the next
    // row without a label is named. The longest text, ten characters and a 32-bit number, fits
    // well within 32.
    static char buf[32];
    if (s.dump_label)
        return s.dump_label;
    // Row 4, for example, has no label and becomes "LOPT step 4".
    std::snprintf(buf, sizeof buf, "LOPT step %d", static_cast<int>(s.number));
    return buf;
}

// Takes one row through its stages: the allocation switch, the gate, the last-step limit, then
// either the custom routine or Pass_Run with the re-analysis the row asks for. The order of the
// early tests matters, because a step is counted for the limit only if it would really run.
void run_step(const LoptStep& s)
{
    /* from allocation on, data flow is re-analysed only when its dependences
     * are not computed on demand, whether or not allocation itself runs */
    if (s.number == 31)
        Lopt_DflowReanalyze = opt_lopt_dependence_is_on_demand_after_gra ? 0 : 1;
    // Stands after the row 31 assignment, so that the flag changes even when global allocation is
    // switched off, and before the counter, so that steps with a closed gate do not use up
    // numbers.
    if (!s.gate())
        return;
    // optional_step is tested first, so mandatory steps neither reach the counter nor can be
    // stopped by it. Raising the limit by one therefore admits one more optional step.
    if (optional_step(s) && !LastStep_Allows(lopt_steps, opt_lopt_last_step, step_name(s)))
        return;
    if (s.reanalysis == RE_CUSTOM) {
        s.run();
        return;
    }
    // Searched as late as possible: rows 2 to 9 may have rewritten the trees, and a leaf found
    // earlier might no longer be in them. It sits after the gate, so the walk over the function is
    // spared when row 10 does not run.
    if (s.number == 10)
        LOPT_FindGbrTemp();
    const int32_t changed = Pass_Run(Lopt_Runner, s.dump_label, s.timer_label, s.run);
    // RE_NONE falls through with nothing done. The re-analysis is outside Pass_Run and so is not
    // counted in the time of the pass.
    if (s.reanalysis == RE_ONCE || (s.reanalysis == RE_IF_CHANGED && changed))
        reAnalyzeFLOW();
}

/* The tree of a statement by shape: leaves, operands, list elements. */
template <class F> void walk_leaves(ILNode* n, F& visit)
{
    // A missing operand is passed over, so callers need not test the children they hand in.
    if (!n)
        return;
    if (IL_Shape(n) == IL_SHAPE_LEAF) {
        visit(n);
        return;
    }
    // Leaves have returned already, so what arrives here must have children. A shape the iteration
    // below cannot handle is reported before the iteration is tried.
    if (!IL_HasWalkableShape(n))
        LOGICAL_ERROR(1, "the number of children of a node is wrong");
    // The visitor goes down by reference, so one object with its state serves the whole tree.
    // Children are handled in order and depth first, which gives "first leaf found" a definite
    // meaning.
    IL_ForEachChild(n, [&](ILNode* c) { walk_leaves(c, visit); });
}

// The chain to follow is the caller's choice through next; LOPT_FindGbrTemp passes one that
// follows Sequence. The visitor gets statements, not leaves, and the walk has no early exit.
template <class F> void for_each_statement(BBlock* first, BBlock* (*next)(BBlock*), F visit)
{
    for (BBlock* b = first; b; b = next(b)) {
        // A block without statements is skipped here, before IL_Stmts is asked for its list.
        if (!b->Stmt)
            continue;
        // A statement head is only a wrapper, so the visitor is given its operand 1 in its place.
        // Other statements are passed on as they are.
        for (ILNode* s : IL_Stmts(b)) visit(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s);
    }
}

} // namespace

/* The dump points of lopt,inner_dump and the step timers of lopt,verbose. */
const PassRunner Lopt_Runner = {dump_point, [] { return opt_lopt_verbose != 0; }, Lopt_StartTimer, Lopt_StopTimer};

void LOPT_FindGbrTemp(void)
{
    // Cleared first, so that a function without a matching leaf ends with null and not with a leaf
    // from an earlier search.
    Lopt_GbrTemp = nullptr;
    auto visit = [](ILNode* leaf) {
        const int32_t kind = IL_Kind(leaf);
        // The first match wins, as the null test shuts out later ones although the walk goes on to
        // the end. The kind is checked before lilGetNodeRegister is called, so that call is made
        // for temporaries alone.
        if (!Lopt_GbrTemp && (kind == IL_LIL_OPT_TEMP || kind == IL_LIL_TEMP) && lilGetNodeRegister(leaf) == 56)
            Lopt_GbrTemp = leaf;
    };
    // Starts at the first block of the function and not of the current scope, so the leaf found
    // may lie outside the scope that is being optimized.
    for_each_statement(current_function->FirstBBlock, +[](BBlock* b) { return b->Sequence; },
                       [&](ILNode* stmt) { walk_leaves(stmt, visit); });
}

/* The register rewrite of the marlow model: its variables carry their
 * registers in records that LIL generation for the KX models never makes, so
 * on the KX models there is no leaf to rewrite. */
void allILWalk(void) {}

// Called once per scope, with three outcomes: nothing at all when the optimizer is off, a bare
// node conversion under convert_node, or the full walk over the table between its opening and
// closing calls. LoptForFunction later completes the function as a whole.
void lopt_main(void)
{
    if (!opt_lopt_exec)
        return;
    LOPT_ResetDumpAt();
    // This is step 1. It stands before the convert_node branch, so it shows the untouched scope in
    // that mode as well.
    if (opt_lopt_pre_dump)
        LOPT_Dump("LOPT_PreDump");
    // In this mode the conversion replaces the whole optimizer: no table step runs and none of the
    // begin and end calls is made. LoptForFunction returns early under the same option, so the
    // nodes are not converted a second time there.
    if (opt_lopt_convert_node) {
        if (!both_lra())
            LOGICAL_ERROR(1, "lopt,convert_node also needs the options lilgen,lra and pseudo,lra");
        ConvertOptNodesToNoopt();
        if (opt_lopt_post_dump)
            LOPT_Dump("LOPT_PostDump");
        return;
    }
    // Either option closes the gate of row 31, so temporaries survive the table and
    // LoptForFunction converts them afterwards for local allocation. The check comes before the
    // first step, while the scope is still unchanged.
    if ((opt_lopt_no_gra || opt_lopt_pass_gra) && !both_lra())
        LOGICAL_ERROR(1, "lopt,no_gra or lopt,pass_gra also needs the options lilgen,lra and pseudo,lra");
    RA_Allocating = 0;
    Lopt_LastCopyPropagation = 0;
    // Must be set again for each scope: row 31 of the scope before may have left it at 0, and the
    // passes ahead of allocation need it at 1.
    Lopt_DflowReanalyze = 1;
    LOPT_Start();
    // Paired with LoptEndScopeBlocks, as LOPT_Start is with LOPT_End. No return lies between them,
    // so each scope that is opened is also closed; an early exit added here would have to keep the
    // pairs whole.
    LoptBeginScopeBlocks();
    // Comes before the table because row 31 is the allocation, which is where spill slots may be
    // wanted.
    RA_BeginScopeSpillSlots();
    // Rows run strictly in table order. The notes between the rows name those that depend on a
    // neighbour, such as 55 before 56, or 39 and 40 right after 38.
    for (const LoptStep& s : steps)
        run_step(s);
    LoptEndScopeBlocks();
    Par_StfVectorResults();
    // Reads the pipelining record kept with each innermost loop, so it has to wait until the
    // steps, row 21 among them, are done.
    LOPT_LoopDiagnosis();
    LOPT_End();
}
