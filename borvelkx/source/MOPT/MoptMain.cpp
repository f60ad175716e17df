/*
 * The middle-level optimizer's scope driver.  The MIL scope walk calls
 * MoptInScope once for every scope, after the scope's analyses and the loop
 * optimizer and before parameter expansion and LIL generation.  Every pass
 * runs in a fixed order behind its mopt gate (all gates are off in the option
 * table; the configuration's option sets switch them on), and the data-flow
 * information is brought up to date at fixed points between them.  Around each
 * pass the driver writes the inner dump and keeps the pass's timer when asked.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/last_step.h"
#include "BackMain/logical_error.h"
#include "BackMain/pass_runner.h"
#include "ComplexExpand/complex_expand.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_cpu.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ShortCircuitExpand/short_circuit.h"
#include "SubscriptExpand/subscript_expand.h"
#include "ANALYZE/LOOP/loop_services.h"

int32_t InMoptPhase;
int32_t ReductionApplied;
int32_t MoptComplexPrepass;
int32_t MoptLoopWalkActive;
/* MemVarListInLoop belongs to the low-level optimizer, which walks loops too. */
int32_t DataSizeRetry;
int32_t DataSizeChanged;
int32_t AfterGlobalRegisterAllocation;
int32_t KeepPropagatedAssignments;

namespace {

/* The scope dump of mopt,inner_dump and the timers of mopt,time. */
const PassRunner mopt_runner = {
    [](const char* label) {
        if (opt_mopt_inner_dump) {
            FILE* f = MOPT_DumpToFile(7);
            std::fprintf(f, "%s\n", label);
            MOPT_DumpScope(f);
        }
    },
    [] { return opt_mopt_time != 0; },
    Hopt_Timer_Start,
    Hopt_Timer_Stop,
};

LastStepCounter mopt_steps{"mopt", 0};

void (*max_conversion_hook)(int32_t delete_blocks);

void max_conversion(int32_t delete_blocks)
{
    if (!max_conversion_hook)
        LogicalError("MOPT/MoptMain", __LINE__, 1, "middle-level optimizer hook not installed:", "max_conversion");
    max_conversion_hook(delete_blocks);
}

/* The inner dump and the timer around one pass; a null label is not dumped.
 * A pass the later phases need (optional false) is no step of the bisection
 * switch. */
template <class Pass> void run_pass(const char* dump_label, const char* timer_label, Pass pass, bool optional = true)
{
    if (optional && !LastStep_Allows(mopt_steps, opt_mopt_last_step, timer_label))
        return;
    Pass_Run(mopt_runner, dump_label, timer_label, pass);
}

/* A per-loop pass: the loop heading and scope dump when asked, and its timer. */
template <class Pass> void run_loop_pass(Loop* loop, const char* name, const char* timer_label, Pass pass)
{
    if (!LastStep_Allows(mopt_steps, opt_mopt_last_step, timer_label))
        return;
    if (opt_mopt_inner_dump_of_loop_opt)
        MOPT_DumpLoop(loop, name);
    Pass_Run(mopt_runner, nullptr, timer_label, pass);
}

bool complex_scope() { return current_function && (current_function->Flags1 & FR1_USES_COMPLEX); }

Loop* root_loop() { return current_scope ? current_scope->RootLoop : nullptr; }

void copy_propagation()
{
    CopyPropagation();
    PropagateCopies();
    InvalidateCopyStack();
}

void refresh_analyses()
{
    Analyze_Live_Vars_For_Scope();
    Init_ReachingRefs_For_Scope();
    Reanalyze_Registered_Objects();
    ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector();
}

void loop_walk()
{
    CreateMemSection(&MemVarListInLoop, "&MemVarListInLoop");
    MoptLoopWalkActive = 1;
    if (Loop* root = root_loop()) {
        ResetMotionCounts(root);
        MoptLoopWalk(root);
    }
    DeleteMemSection(MemVarListInLoop);
    MemVarListInLoop = nullptr;
    MoptLoopWalkActive = 0;
}

/* The unit whose first scope reset the timers, with its dictionary's
 * number: the next unit's records may lie at the same addresses. */
DictionaryMark timers_reset_for;

} // namespace

void Mopt_SetMaxConversionHook(void (*hook)(int32_t delete_blocks)) { max_conversion_hook = hook; }

void MoptLoopWalk(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        MoptLoopWalk(child);
    if (!CflowIsDummyLoop(loop))
        MoptLoopOptimizations(loop);
}

void MoptLoopOptimizations(Loop* loop)
{
    if (opt_mopt_motion)
        run_loop_pass(loop, "CodeMotion", "MOPT: CodeMotion", [loop] { CodeMotion(loop); });
    if (MoptComplexPrepass)
        return;
    if (opt_mopt_folding_before_reduction)
        run_loop_pass(loop, "ConstantFoldingInScope", "MOPT: ConstantFoldingInScope before Reduction",
                      [] { ConstantFoldingInScope(); });
    if (opt_mopt_reduc)
        run_loop_pass(loop, "Reduction", "MOPT: Reduction", [loop] { Reduction(loop); });
    if (opt_mopt_move_conditionally_defined_exp)
        run_loop_pass(loop, "MoveConditionallyDefinedOperation", "MOPT: MoveConditionallyDefinedOperation",
                      [loop] { MoveConditionallyDefinedOperation(loop); });
    if (opt_mopt_merge_store_for_loop)
        run_loop_pass(loop, "MergeStoreForLoop", "MOPT: MergeStoreForLoop", [loop] { MergeStoreForLoop(loop); });
}

void InvalidateDoLoopInductionInfo(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        InvalidateDoLoopInductionInfo(child);
    if (!CflowIsDummyLoop(loop) && Hopt_IsDoFormLoop(loop))
        Hopt_InvalidateInductionInfo(loop);
}

void MoptBegin(void)
{
    if (opt_mopt_predump || opt_mopt_postdump)
        std::fputs("*** MOPT start ***\n", stderr);
    if (opt_mopt_time) {
        if (opt_hopt_time_of_each_scope) {
            Hopt_Timer_Reset();
        } else if (timers_reset_for.moved(Dict_CurrentUnit)) {
            Hopt_Timer_Reset();
        }
    }
    if (opt_mopt_predump) {
        FILE* f = MOPT_DumpToFile(0);
        std::fputs("*** input MIL ***\n", f);
        MOPT_DumpScope(f);
    }
    MoptLoopWalkActive = 0;
    MoptComplexPrepass = 0;
}

void MoptEnd(void)
{
    if (opt_mopt_time) {
        FILE* stream = opt_mopt_timer_output_is_file ? MOPT_DumpToFile(2) : stderr;
        if (opt_hopt_time_of_each_scope) {
            if (opt_hopt_use_timer) {
                std::fprintf(stream, "      -----------------------------------------------------------\n");
                std::fprintf(stream, "         MOPT Time of Current Scope     [Func = %s , ScopeNo = %d]\n",
                             current_function ? Function_Name(current_function) : "",
                             current_scope ? (int)current_scope->ScopeNumber : 0);
            }
            Hopt_Timer_Print(stream);
        } else if (last_scope && current_function && !current_function->NextCompile) {
            Hopt_Timer_Print(stream);
        }
    }
    if (opt_mopt_postdump) {
        FILE* f = MOPT_DumpToFile(0);
        std::fputs("*** output MIL ***\n", f);
        MOPT_DumpScope(f);
    }
    if (opt_mopt_predump || opt_mopt_postdump)
        std::fputs("*** MOPT end ***\n", stderr);
}

void MoptInScope(void)
{
    if (!current_function)
        return;
    if (!opt_mopt_exec) {
        /* only the expansions that the later phases need */
        Dflow_Begin_Deferred_Update();
        SubscriptExpandInScope();
        if (complex_scope())
            ComplexExpandInScope();
        ShortCircuitExpandInScope();
        Dflow_End_Deferred_Update();
        /* blocks made by the short-circuit expansion need the control flow
         * again before anything reads it */
        if (SC_FlowChanged)
            CflowUpdateScope(57);
        return;
    }

    MoptBegin();
    Reanalyze_Registered_Objects();
    Dump_Scope_Pre_MOPT();
    InMoptPhase = 1;
    ReductionApplied = 0;

    if (opt_mopt_constpropagate)
        run_pass("ConstantPropagationInScope", "MOPT: ConstantPropagationInScope", [] { ConstantPropagationInScope(); });
    if (opt_mopt_conditional)
        run_pass("ConditionalElimination", "MOPT: ConditionalElimination", [] { ConditionalElimination(); });
    InvalidateDoLoopInductionInfo(root_loop());
    Init_Aflow_For_Scope_Before_MOPT();
    run_pass(
        "SubscriptExpandInScope", "MOPT: SubscriptExpandInScope",
        [] {
            Dflow_Begin_Deferred_Update();
            SubscriptExpandInScope();
            Dflow_End_Deferred_Update();
        },
        false);

    if (complex_scope()) {
        refresh_analyses();
        if (opt_mopt_variable && opt_mopt_variable_for_complex)
            run_pass(nullptr, "MOPT: Variablization for Complex", [] { Variablization(); });
        if (opt_mopt_drain && opt_mopt_drain_for_complex)
            run_pass(nullptr, "MOPT: Drain for Complex", [] { Drain(); });
        MoptComplexPrepass = 1;
        loop_walk();
        Dflow_Begin_Deferred_Update();
        ComplexExpandInScope();
        Dflow_End_Deferred_Update();
    }

    Dflow_Begin_Deferred_Update();
    ShortCircuitExpandInScope();
    Dflow_End_Deferred_Update();
    if (MoptComplexPrepass || SC_FlowChanged) {
        CflowUpdateScope(57);
        Register_All_Objects_To_Reanalyze();
    }
    refresh_analyses();
    Dump_Scope_After_MOPT_Expand();

    if (opt_mopt_data_size_opt)
        run_pass("dataSizeOptimizationInScope 1", "MOPT: DataSizeOptimization", [] {
            DataSizeRetry = 0;
            DataSizeOptimization();
            DataSizeRetry = 1;
        });
    if (opt_mopt_variable)
        run_pass("Variablization", "MOPT: Variablization", [] { Variablization(); });
    if (opt_mopt_drain)
        run_pass("Drain", "MOPT: Drain", [] { Drain(); });

    MoptComplexPrepass = 0;
    if (opt_mopt_inner_dump) {
        FILE* f = MOPT_DumpToFile(7);
        std::fputs("loopSelection\n", f);
        MOPT_DumpScope(f);
    }
    loop_walk();
    if (ReductionApplied) {
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }

    if (opt_mopt_change_index_to_indirect_after_reduction)
        run_pass("ChangeIndexToIndirectAfterReduction", "MOPT: ChangeIndexToIndirectAfterReduction",
                 [] { ChangeIndexToIndirectAfterReduction(root_loop()); });
    if (opt_mopt_change_all_index_to_indirect)
        run_pass("ChangeAllIndexToIndirect", "MOPT: ChangeAllIndexToIndirect", [] { ChangeAllIndexToIndirect(); });
    if (opt_mopt_merge_index_operands_into_add)
        run_pass("MergeIndexOperandsIntoAdd", "MOPT: MergeIndexOperandsIntoAdd", [] { MergeIndexOperandsIntoAdd(); });
    if (opt_mopt_propagate && opt_mopt_propagation_before_pre)
        run_pass("CopyPropagation before PRE", "MOPT: CopyPropagation before PRE", copy_propagation);
    if (opt_mopt_algebra_before_pre)
        run_pass("ApplyAlgebra before PRE", "MOPT: ApplyAlgebra before PRE", [] { ApplyAlgebra(); });
    if (opt_mopt_bundle_mul_outside)
        run_pass("BundleMulOutside", "MOPT: BundleMulOutside", [] { BundleMulOutside(); });
    if (opt_mopt_common_subexp || opt_mopt_partial_redundancy)
        run_pass("SubexpressionElimination", "MOPT: SubexpressionElimination", [] { SubexpressionElimination(); });
    if (opt_mopt_def_use_commonning)
        run_pass("Def_Use_Commonning", "MOPT: Def_Use_Commonning", [] { Def_Use_Commonning(); });
    if (opt_mopt_max_conversion)
        run_pass("Max_Conversion", "MOPT: Max_Conversion", [] { max_conversion(opt_mopt_delete_bb_at_max_conversion); });
    if (MD_CpuHasFpu() && opt_mopt_hoisting_float_cast)
        run_pass("HoistingFloatCast", "MOPT: HoistingFloatCast", [] { HoistingFloatCast(); });
    if (opt_mopt_propagate)
        run_pass("CopyPropagation", "MOPT: CopyPropagation", copy_propagation);
    if (opt_mopt_combine_power)
        run_pass("Commonning_for_POW_in_Scope", "MOPT: Commonning_for_POW_in_Scope",
                 [] { Commonning_for_POW_in_Scope(); });
    if (opt_mopt_indirect_address_folding)
        run_pass("Indirect_Address_Folding_in_Scope", "MOPT: IndirectAddressFolding", [] { IndirectAddressFolding(); });
    if (opt_mopt_deadcode)
        run_pass("DeadCodeElimination", "MOPT: DeadCodeElimination", [] { DeadCodeElimination(); });
    if (opt_mopt_folding)
        run_pass("ConstantFoldingInScope", "MOPT: ConstantFoldingInScope", [] { ConstantFoldingInScope(); });
    if (opt_mopt_algebra)
        run_pass("ApplyAlgebra", "MOPT: ApplyAlgebra", [] { ApplyAlgebra(); });
    if (opt_mopt_combine_reciprocal)
        run_pass("Combine_Reciprocal_in_Scope", "MOPT: Combine_Reciprocal", [] { Combine_Reciprocal(); });
    if (opt_mopt_combine_lib_call)
        run_pass("Combine_LIB_CALL", "MOPT: Combine_LIB_CALL", [] { Combine_LIB_CALL(); });
    if (opt_mopt_blank_conditional)
        run_pass("BlankConditionalElimination", "MOPT: BlankConditionalElimination",
                 [] { BlankConditionalElimination(); });
    if (opt_mopt_repeat_opt)
        run_pass("CopyPropagation in RepeatOptimize", "MOPT: RepeatOptimize", [] {
            copy_propagation();
            if (opt_mopt_inner_dump) {
                FILE* f = MOPT_DumpToFile(7);
                std::fputs("ConditionalElimination in RepeatOptimize\n", f);
                MOPT_DumpScope(f);
            }
            ConditionalElimination();
        });
    if (opt_mopt_unmerge_index_add_operands)
        run_pass("UnmergeIndexAddOperands", "MOPT: UnmergeIndexAddOperands", [] { UnmergeIndexAddOperands(); });
    if (opt_mopt_height_reduc)
        run_pass("TreeHeightReduction", "MOPT: TreeHeightReduction", [] { TreeHeightReduction(); });
    if (opt_mopt_reorder_multiplyadd)
        run_pass("ReorderMultiplyAdd", "MOPT: ChangeMulAddOrder", [] { ReorderMultiplyAdd(); });
    if (opt_mopt_delete_unnecessary_stmt)
        run_pass("DeleteUnnecessaryStmt", "MOPT: DeleteUnnecessaryStmt", [] { DeleteUnnecessaryStmt(); });
    if (opt_mopt_change_order)
        run_pass("ChangeEvaluationOrder", "MOPT: ChangeEvaluationOrder", [] { ChangeEvaluationOrder(); });
    if (opt_mopt_check_endless_function)
        run_pass("CheckEndlessFunction", "MOPT: CheckEndlessFunction", [] { CheckEndlessFunction(); });
    if (opt_mopt_data_size_opt_retry)
        run_pass("dataSizeOptimizationInScope retry", "MOPT: DataSizeOptimizationRetry",
                 [] { DataSizeOptimization(); });

    Reanalyze_Alias_After_MOPT();
    MoptEnd();
}

/* --- data-size optimization ---------------------------------------------- */

void DataSizeOptimizationOfTree(ILNode* node)
{
    if (!node)
        return;
    if (!IL_HasWalkableShape(node)) LogicalError("MOPT/MOPT_Main", __LINE__, 1, "子の数が不正である。", nullptr);
    IL_ForEachChild(node, [](ILNode* c) { DataSizeOptimizationOfTree(c); });
    const int32_t changed = NarrowComparisonDataSize(node);
    if (!DataSizeChanged)
        DataSizeChanged = changed;
}

void DataSizeOptimization(void)
{
    FILE* dump = nullptr;
    if (opt_mopt_nodeoptimize_dump && current_function) {
        std::string name = "MOPT_nodeoptimize_";
        name += std::string(Function_Name(current_function)).substr(0, 120);
        dump = std::fopen(name.c_str(), DataSizeRetry ? "a" : "w");
        if (!dump)
            LogicalError("MOPT/MOPT_Main", __LINE__, 1, "dump_file が OPENできない。", name.c_str());
        MOPT_DumpFunctionBanner(dump, 1);
    }
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            if (!b->Stmt)
                continue;
            for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
                ILNode* next = IL_NextElement(h);
                do {
                    DataSizeChanged = 0;
                    DataSizeOptimizationOfTree(IL_Op(h, 1));
                } while (DataSizeChanged);
                h = next;
            }
        }
    if (dump)
        MOPT_DumpFunctionBanner(dump, 0);
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
}
