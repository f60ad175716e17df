/*
 * The automatic-parallelization phase: the gate, the fixed order of the
 * passes of one run over a MIL scope, and the prologue and epilogue that
 * bracket the run (memory sections, timers, dumps, clean-up).
 */
#include "Parallelize/par_entry.h"
#include "Parallelize/par_gen.h"

#include <cstdio>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/constant_folding.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_log.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_struct_conversion.h"
#include "Parallelize/stf.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "hopt/hopt_entry.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

int32_t scope_no = 0;
int32_t Par_IsRunning = 0;
MemSection* DIST_MemSection = nullptr;
HashTable* Par_StmtInfoTable = nullptr;
/* The state word of the loop optimizer's RAND pass, cleared before it runs. */
int32_t Par_RandState = 0;

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_main";
constexpr int32_t STMT_INFO_BUCKETS = 128;
constexpr const char* STAR_LINE = "******************************************************\n";
/* The per-processor tables of generated code (the COMRT slot rows, the
 * weights, starts and combination buckets) have room for this many
 * processors at most. */
constexpr int32_t MAX_PROC_NUM = 8;

void abnormal_path(int line) { LogicalError(SOURCE, line, 1, "パスが異常", nullptr); }

void write_dump(const char* name_format, const char* title, int line, void (*dump)(FILE*))
{
    char name[64];
    std::snprintf(name, sizeof name, name_format, (int)scope_no);
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalError(SOURCE, line, 1, "ダンプファイルがオープンできない", nullptr);
    std::fputs(STAR_LINE, f);
    std::fputs(title, f);
    std::fputs(STAR_LINE, f);
    std::fprintf(f, "scope_no = %d\n", (int)scope_no);
    dump(f);
    std::fclose(f);
}

bool ips_on(void) { return Par_IpsPass != PAR_IPS_NONE; }

/* Steps 1, 2 and 4 to 9 of the preparatory passes, which the
 * interprocedural preparation shares. */
void early_passes(bool with_copy_propagation)
{
    if (opt_par_constant_folding)
        ConstantFoldingInScope();
    if (opt_par_constant_propagation)
        ConstantPropagationInScope();
    if (with_copy_propagation && opt_par_copy_propagation) {
        CopyPropagation();
        CopyPropagationForIndirect();
        ClearCopyPropagationChanged();
    }
    if (opt_par_constant_condition_elimination)
        ConditionalElimination();
    if (opt_par_loop_count_removal)
        Loop_Count_Variable_Removal();
    if (opt_par_goto_loop)
        GotoLoop_to_DoLoop_Transformation();
    if (opt_par_control_variable_substitution)
        Control_Variable_Substitution(0);
    if (opt_par_indirect_to_subscriptindex)
        Indirect_to_SubscriptIndex_Conversion();
    if (opt_par_wraparound)
        WrapAround_Variable_Substitution();
}

void preparatory_passes(void)
{
    early_passes(true);
    if (opt_par_deadcode) {
        Reanalyze_Registered_Objects();
        DeadCodeElimination();
    }
    Par_RandState = 0;
    if (opt_par_loop_opt_for_rand)
        LoopOptForRAND();
    Par_StructConversion();
    if (opt_par_fusion)
        Loop_Fusion();
}

} // namespace

void Par_CreateStmtInfoTable(void) { Par_StmtInfoTable = HashCreate(STMT_INFO_BUCKETS, PAR_MemSection); }

void Par_DestroyStmtInfoTable(void)
{
    if (Par_StmtInfoTable)
        HashDestroy(Par_StmtInfoTable);
    Par_StmtInfoTable = nullptr;
}

void Par_AddStmtInfo(void* record)
{
    const HashWord stmt = *static_cast<HashWord*>(record);
    HashInsert(Par_StmtInfoTable, stmt, (HashWord)record);
}

void* Par_GetStmtInfo(const ILNode* stmt)
{
    if (!Par_StmtInfoTable)
        return nullptr;
    return reinterpret_cast<void*>(HashLookup(Par_StmtInfoTable, (HashWord)stmt));
}

void Par_Prologue(void)
{
    ++scope_no;
    CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
    CreateMemSection(&DIST_MemSection, "&DIST_MemSection");
    if (!opt_ips_exec)
        Par_IpsPass = PAR_IPS_NONE;
    if (ips_on() && opt_ips_verbose) {
        if (scope_no == 1)
            Hopt_Timer_Reset();
        if (Par_IpsPass == PAR_IPS_RDFN) {
            std::fputs("*** IPS_RDFN_PARA START for timer ***\n", stderr);
            Hopt_Timer_Start("IPS_RDFN_PARA");
        } else if (Par_IpsPass == PAR_IPS_PPT) {
            std::fputs("*** IPS_PPT START for timer ***\n", stderr);
            Hopt_Timer_Start("IPS_PPT");
        } else {
            abnormal_path(228);
        }
    }
    if (opt_par_verbose) {
        if (scope_no == 1)
            Hopt_Timer_Reset();
        std::fputs("*** PARALLELIZE START ***\n", stderr);
        Hopt_Timer_Start("Parallelize");
    }
    if (opt_par_pre_dump)
        write_dump("Parallelize_PRE_DUMP_%d", "********* PARALLELIZE PHASE MIL DUMP (INPUT) *********\n", 243,
                   Hopt_DumpCurrentScope);
    if (opt_par_pre_loop_dump)
        write_dump("Parallelize_PRE_LOOP_DUMP_%d", "********* PARALLELIZE PHASE LOOP DUMP (INPUT) ********\n", 259,
                   Hopt_DumpLoopStructure);
    Par_CreateStmtInfoTable();
    Par_IsRunning = 1;
}

void Par_Epilogue(void)
{
    if (opt_par_verbose) {
        std::fputs("*** PARALLELIZE END ***\n", stderr);
        Hopt_Timer_Stop("Parallelize");
    }
    if (ips_on() && opt_ips_verbose) {
        if (Par_IpsPass == PAR_IPS_RDFN) {
            std::fputs("*** IPS_RDFN_PARA END for timer ***\n", stderr);
            Hopt_Timer_Stop("IPS_RDFN_PARA");
        } else if (Par_IpsPass == PAR_IPS_PPT) {
            std::fputs("*** IPS_PPT END for timer ***\n", stderr);
            Hopt_Timer_Stop("IPS_PPT");
        } else {
            abnormal_path(308);
        }
    }
    if (opt_par_post_dump)
        write_dump("Parallelize_POST_DUMP_%d", "********* PARALLELIZE PHASE MIL DUMP (OUTPUT) ********\n", 315,
                   Hopt_DumpCurrentScope);
    if (opt_par_post_loop_dump)
        write_dump("Parallelize_POST_LOOP_DUMP_%d", "********* PARALLELIZE PHASE LOOP DUMP (OUTPUT) *******\n", 331,
                   Hopt_DumpLoopStructure);
    Par_FreeDeferredTrees();
    Loop* root = Cflow_ScopeRootLoop();
    if (root)
        Par_ResetLoopTree(root);
    Par_DestroyStmtInfoTable();
    Par_ResetRegionList();
    DeleteMemSection(PAR_MemSection);
    PAR_MemSection = nullptr;
    DeleteMemSection(DIST_MemSection);
    DIST_MemSection = nullptr;
    if (root) {
        Delete_All_Array_DEP_Info_In_Loop(root);
        Delete_All_SNF_Vectors_In_Loop(root);
    }
    Par_IsRunning = 0;
}

void Par_PrepareForIPS(void)
{
    Par_Prologue();
    early_passes(false);
}

void Par_EpilogueForIPS(void) { Par_Epilogue(); }

void Parallelize(void)
{
    if (!current_function || current_function->IsParallelFunction)
        return;
    /* The STF file lists every loop, parallelized or not. */
    Par_StfBegin();
    if (!opt_par_exec || current_function->ParallelParent)
        return;
    /* A processor count the tables cannot hold (or none at all) ends the run:
     * retrying without optimization would hide the refused option. */
    if (opt_par_proc_num < 1 || opt_par_proc_num > MAX_PROC_NUM) {
        char text[96];
        std::snprintf(text, sizeof text, "<par>オプションのproc_num指定%dが範囲外です(1から%d)", (int)opt_par_proc_num,
                      (int)MAX_PROC_NUM);
        LogicalErrorFinal(SOURCE, __LINE__, text);
    }
    Par_Prologue();
    preparatory_passes();
    Par_TestScope();
    Par_FormParallelRegions();
    Par_WriteLog();
    Par_StfParallelResults();
    Par_GenerateParallelFunctions();
    Par_Epilogue();
}
