/*
 * The interprocedural parallelization's driver (see ips_entry.h).  The first
 * pass analyses every loop of every procedure with the parallelizer's own
 * test and keeps the verdicts in the IPS records; the decision pass chooses
 * over the call graph; the last pass carries the decisions into the new
 * compilation, where the parallelizer's generator builds the functions.
 */
#include "IPS_Parallelize/ips_entry.h"

#include <cstdio>
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IPS_Parallelize/ips_decision.h"
#include "IPS_Parallelize/ips_dump.h"
#include "IPS_Parallelize/ips_ppt.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_AFLOW/ipa_entry.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"

namespace {

constexpr const char* SOURCE = "IPS_Parallelize/ips_main";

bool running;
int32_t sweeps;

/* The procedures in the framework's numbering, with the nodes flag 16 marks
 * left out. */
template <class F> void for_each_numbered_node(F f)
{
    if (FW_COMMON_PART.cg_modified)
        FW_Reset_CGNode_Traversal();
    CG_Node* last = FW_Number_CGNodes(0);
    CG_Node* first = last;
    while (first && first->num_prev)
        first = first->num_prev;
    for (CG_Node* n = first; n; n = n->num_next)
        f(n);
}

/* Every variable the parallelizer collected for the loop tree gets its
 * interprocedural record, before the test that reads them. */
void add_variables(Loop* loop)
{
    for (ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next)
        IPS_AddParVarInfo(loop, v);
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        add_variables(c);
}

/* A call anywhere in the loop, inner loops included. */
void mark_calls(Loop* loop)
{
    if (IPS_ParLoop* r = static_cast<IPS_ParLoop*>(Par_LoopInfo(loop)->ips_loop))
        if (FW_Loop_Has_Call(loop))
            r->flags |= IPS_Has_Call_In_Loop;
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        mark_calls(c);
}

/* The first pass's records must outlive the scope: the loop records of the
 * control flow go with it, so each is kept as a copy in the IPS section. */
void keep_loop_records(Loop* loop)
{
    if (IPS_ParLoop* r = static_cast<IPS_ParLoop*>(Par_LoopInfo(loop)->ips_loop)) {
        auto* copy = static_cast<IntraParLoopInfo*>(IPS_AllocRecord((int32_t)sizeof(IntraParLoopInfo)));
        *copy = *Par_LoopInfo(loop);
        copy->variables = nullptr;
        copy->variable_table = nullptr;
        copy->region_section = nullptr;
        r->IntraParLoopInfo_ = copy;
        r->Loop_ = nullptr;
    }
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        keep_loop_records(c);
}

} // namespace

void IPS_PrepareScopeTables(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    IPS_TransformLoops(root);
    Ipa_Make_Loop_Info();
    CG_Node* node = IPS_CurrentCGNode(current_function);
    if (Par_IpsPass == PAR_IPS_RDFN) {
        IPS_GetParProcTable(node);
        IPS_CurrentCFS = IPS_GetCFSInfo(node, "IPS");
        IPS_BuildLoopTables(root);
    }
    IPS_CurrentCFS = IPS_GetCFSInfo(node, "IPS");
    IPA_PPT();
}

void IPS_BeginScope(void)
{
    if (!running)
        return;
    Par_PrepareForIPS();
    IPS_PrepareScopeTables();
}

void IPS_RefreshScopeLoops(void)
{
    /* the kept regions go with the post-pass's records, and a loop of the
     * next scope may take the address of one of this scope */
    IPS_ForgetRegionCache();
    IPA_EndProcedure();
    CflowUpdateScope(16);
}

void IPS_EndScope(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (Par_IpsPass == PAR_IPS_RDFN && root)
        keep_loop_records(root);
    Par_EpilogueForIPS();
    IPS_RefreshScopeLoops();
}

void IPS_AnalysisScope(void)
{
    /* the procedure's weight is its loops' costs, which read the
     * subscript forms the dependence set-up brings up to date */
    if (Loop* root = Cflow_ScopeRootLoop())
        Par_PrepareDependences(root);
    IPS_PrePara();
    IPS_AnalyzeScopeLoops();
    Par_FreeDeferredTrees();
}

bool IPS_IsRunning(void) { return running; }
int32_t IPS_SweepCount(void) { return sweeps; }

void IPS_Verbose(const char* text)
{
    if (!text)
        LogicalError(SOURCE, __LINE__, 1, "VERBOSE時の出力文字列がNULL", nullptr);
    if (opt_ips_exec && opt_ips_verbose) {
        Back_PrintSjis(stdout, "%s\n", text);
        std::fflush(stdout);
    }
}

void IPS_Initialize(void)
{
    Par_IpsPass = PAR_IPS_NONE;
    if (!opt_ips_exec) {
        running = false;
        IPS_Verbose("＜手続き間SMP並列化を実行しない＞");
        return;
    }
    running = true;
    IPS_ForgetCopyUnits();
    IPS_BindAllocSections();
    IPS_MainSection();
    IPS_Verbose("＜手続き間SMP並列化を実行する＞");
}

void IPS_Terminate(void)
{
    if (!opt_ips_exec || !running)
        return;
    for_each_numbered_node([](CG_Node* n) {
        if (n->type == OPT_PROC && n->ParProcTable)
            if (CFSInfo* cfs = static_cast<ParProc*>(n->ParProcTable)->IPS_CFSInfo)
                IPS_CloseCFSInfo(cfs);
    });
    IPS_ResetPrivComTable();
    IPS_DeleteSections();
    running = false;
    Par_IpsPass = PAR_IPS_NONE;
    IPS_Verbose("＜手続き間SMP並列化の全処理を終了する＞");
}

void IPS_SetPassFlags(void)
{
    Par_IpsPass = PAR_IPS_NONE;
    if (!running)
        return;
    switch (ipa_pass) {
    case IPA_PASS_PARALLEL_DFLOW: Par_IpsPass = PAR_IPS_RDFN; break;
    case IPA_PASS_PARALLEL_DECISION: Par_IpsPass = PAR_IPS_PPD; break;
    case IPA_PASS_CODE_GENERATION: Par_IpsPass = PAR_IPS_PPT; break;
    default: break;
    }
}

void IPS_ScopeEntry(void)
{
    if (!running || !current_function || current_function->IsParallelFunction)
        return;
    /* the analysis reads the interprocedural data flow's objects and
     * summaries: without it nothing is analysed or parallelized */
    if (!opt_ip_dflow_exec)
        return;
    CG_Node* node = IPD_Node_Of_Current_Function();
    if (!node)
        LogicalError(SOURCE, __LINE__, 1, "CGノードがない", nullptr);
    IPD_Current_Proc = node;
    /* The records of statics are keyed by their unit: both passes must look
     * them up from the procedure's own, or a variable the first pass could
     * not find is met by the last one without its verdicts. */
    CIF_INFO* const saved_unit = IPD_Current_Unit;
    const DflowInfo* d = IPD_Dflow_Info(node);
    IPD_Current_Unit = d && d->File ? d->File : node->cif;
    /* a procedure the first pass did not see has nothing decided for it */
    if (Par_IpsPass == PAR_IPS_PPT && !node->ParProcTable) {
        IPD_Current_Unit = saved_unit;
        return;
    }
    IPS_BeginScope();
    if (Par_IpsPass == PAR_IPS_RDFN) {
        IPS_AnalysisScope();
    } else if (Par_IpsPass == PAR_IPS_PPT) {
        IPS_PPTScope();
    } else {
        LogicalError(SOURCE, __LINE__, 1, "CG walk／関数walkのパス名が異常", nullptr);
    }
    IPS_EndScope();
    IPD_Current_Unit = saved_unit;
}

void IPS_TransformLoops(Loop* loop)
{
    if (!loop)
        LogicalError("IPS_Parallelize/ips_transform_loop", __LINE__, 1, "ループがない", nullptr);
    if (!Cflow_IsDummyLoop(loop) && !(Par_LoopInfo(loop)->flags & IntraParLoopInfo::no_parallel) &&
        Par_NestDepth(loop) <= opt_par_max_nest_depth) {
        Par_MakePerfectNest(loop);
        Loop* head = nullptr;
        Par_PermuteLoops(loop, &head);
    }
    for (Loop* c = Loop_First_Child(loop); c;) {
        Loop* next = Loop_Next_Sibling(c);
        IPS_TransformLoops(c);
        c = next;
    }
}

void IPS_TestLoop(Loop* loop)
{
    Par_AnalyzeLoop(loop);
    IPS_RegroupParVarInfo(loop);
}

Loop* IPS_AnalyzeLoop(Loop* loop)
{
    IntraParLoopInfo* info = Par_LoopInfo(loop);
    if (Cflow_IsDummyLoop(loop) || (info->flags & IntraParLoopInfo::no_parallel) || !Par_IsCandidateLoop(loop))
        info->flags |= IntraParLoopInfo::no_parallel;
    else
        IPS_TestLoop(loop);
    IPS_AnalyzeLoopList(Loop_First_Child(loop));
    return Loop_Next_Sibling(loop);
}

void IPS_AnalyzeLoopList(Loop* first)
{
    for (Loop* c = first; c;)
        c = IPS_AnalyzeLoop(c);
}

void IPS_AnalyzeScopeLoops(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    Par_PrepareDependences(root);
    Par_CollectVariables(root);
    add_variables(root);
    mark_calls(root);
    IPS_AnalyzeLoop(root);
    IPS_BuildPrivateCommon();
    if (opt_ips_dump) {
        IPS_DumpPrivComFile("ips_parallel_analysis");
        IPS_DumpStaticSymbolsFile("ips_parallel_analysis");
        IPS_DumpParVarInfoFile("ips_parallel_analysis");
        IPS_DumpIPSParVarInfoFile("ips_parallel_analysis");
    }
}

void IPS_RunIPP_PPD(void)
{
    sweeps = 0;
    if (!running)
        return;
    sweeps = IPS_RunDecisionSweeps(IPS_NumberedNodes());
}
