/*
 * The analysis manager: the one gate through which the drivers build and discard
 * the analyses, at four nested levels (unit, function, MIL scope, LIL scope).
 * Set-up runs control flow, then data flow, then array data flow; tear-down runs
 * in the reverse order.  The function level also applies the reference limits:
 * a function too large to analyse ends the retry child with its own number, and
 * the retry supervisor compiles it again without optimization.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <optional>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BackMain/retry.h"
#include "IL_Tree/il_walk.h"
#include "IP_DFLOW/ipd_main.h"
#include "Option/kx_option.h"

int32_t Analyze_RefPointsActive;

namespace {

/* The interprocedural per-procedure passes keep a function in one scope. */
bool per_procedure_pass() { return opt_back_ipo_available && (ipa_pass & IPA_PASSES_PER_PROCEDURE) != 0; }

void reference_limits(void)
{
    FunctionRecord* f = current_function;
    int64_t refs = 0, with_alias = 0;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Ext) {
            refs += b->Ext->NumOfRefs;
            with_alias += b->Ext->NumOfRefsWithAlias;
        }
    if (EnhancedSwitchTable[ENHANCED_IGNORE_LIMIT].flag || std::getenv("ORVEL_IGNORE_MAXREF"))
        return;
    const int32_t number = (f->Flags1 & FR1_IS_COPY) && f->Origin ? f->Origin->FuncNo : f->FuncNo;
    const bool give_up = is_child_process && number >= 1 && number <= 126;
    if (opt_cflow_maxrefs_in_func != 0 && refs > opt_cflow_maxrefs_in_func) {
        if (EnhancedSwitchTable[ENHANCED_PRINT_LIMIT].flag)
            std::printf("opt-level changed\n");
        if (give_up) {
            Retry_MarkLimitReached();
            std::fflush(stdout);
            std::exit(number);
        }
    }
    if (opt_cflow_maxrefs_with_alias != 0 && with_alias > opt_cflow_maxrefs_with_alias && give_up) {
        Retry_MarkLimitReached();
        std::fflush(stdout);
        std::exit(number);
    }
}

/* Runs one scope set-up step, timed under cflow,time. */
void timed(void (*step)(void), const char* format)
{
    const clock_t start = opt_cflow_time ? std::clock() : 0;
    step();
    if (opt_cflow_time) {
        const long ms = (long)((std::clock() - start) * 1000 / CLOCKS_PER_SEC);
        std::printf(format, ms * 0.001);
    }
}

} // namespace

void InitAnalyzeForModule(void)
{
    Init_Dflow_For_Module();
    Init_Cflow_For_Module();
}

void TerminateAnalyzeForModule(void) { Terminate_Dflow_For_Module(); }

void InitAnalyzeForFunction(void)
{
    std::optional<StretchSetting::Hold> one_scope;
    if (per_procedure_pass())
        one_scope.emplace(Cflow_WholeFunctionScope);
    Init_Cflow_For_Function();
    Init_Dflow_For_Function();
    reference_limits();
    if (Dflow_InterprocInfo())
        IPD_Initiate_For_Function();
    CflowDivideFunction();
    for (Scope* s = current_function->FirstScope; s; s = s->NextScope) {
        current_scope = s;
        reAnalyzeFlowCFLOW();
    }
    current_scope = nullptr;
    if (opt_cflow_dump != 0 && Cflow_DumpFile)
        for (Scope* s = current_function->FirstScope; s; s = s->NextScope)
            CflowDumpScope(s, Cflow_DumpFile);
    Analyze_Live_Vars_For_Function();
    Init_Aflow_For_Function();
    one_scope.reset();
    Init_Undefined_Objects_For_Function();
}

void TerminateAnalyzeForFunction(void)
{
    Report_Undefined_Objects_For_Function();
    Terminate_Aflow_For_Function();
    Terminate_Dflow_For_Function();
    Terminate_Cflow_For_Function();
}

void InitAnalyzeForMiddle(void)
{
    timed(Init_Cflow_For_Scope_On_Middle, "Init_Cflow_For_Scope_On_Middle :  %f\n");
    timed(Init_Dflow_For_Scope_On_Middle, "Init_Dflow_For_Scope_On_Middle :  %f\n");
    timed(Init_Aflow_For_Scope_On_Middle, "Init_Aflow_For_Scope_On_Middle :  %f\n");
    Collect_Undefined_Objects_For_Scope();
}

void TerminateAnalyzeForMiddle(void)
{
    Terminate_Aflow_For_Scope_On_Middle();
    Terminate_Dflow_For_Scope_On_Middle();
    Terminate_Cflow_For_Scope_On_Middle();
}

void InitAnalyzeForLow(void)
{
    timed(Init_Cflow_For_Scope_On_Low, "Init_Cflow_For_Scope_On_Low :  %f\n");
    timed(Init_Dflow_For_Scope_On_Low, "Init_Dflow_For_Scope_On_Low :  %f\n");
    timed(Init_Aflow_For_Scope_On_Low, "Init_Aflow_For_Scope_On_Low :  %f\n");
}

void TerminateAnalyzeForLow(void)
{
    Terminate_Aflow_For_Scope_On_Low();
    Terminate_Dflow_For_Scope_On_Low();
    Terminate_Cflow_For_Scope_On_Low();
}
