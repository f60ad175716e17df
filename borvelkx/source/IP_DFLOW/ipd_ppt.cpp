/*
 * The post-pass of the interprocedural data flow: while the ordinary
 * compilation after the propagation sets up the data flow of a function,
 * its Objects find their interprocedural records again, the static aliases
 * of its global summary become data-flow aliases, and each scope gets the
 * values the propagation found.
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_ppt", line, 1, text, nullptr); }

MemSection* ppt_work_mem;

IP_Object* ip_of(const Object* o) { return o ? static_cast<IP_Object*>(o->IP_Object) : nullptr; }

} // namespace

void IPD_PPT_For_Function(void)
{
    IPD_Trace("IPD_PPT_For_Function() %s start.\n", IPD_Current_Function_Name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPT_For_Function()", 2);
    if (!ppt_work_mem) CreateMemSection(&ppt_work_mem, "&ppt_Work_Mem");
    CG_Node* node = IPD_Node_Of_Current_Function();
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!node || !d) fail(__LINE__, "CGノードがない");
    if (opt_ip_dflow_trace == 1 && IPD_Current_Pass == IPD_PASS_PPT)
        std::fprintf(stderr, "PPT for function [%s]...\n", IPD_Name_Of_CGNode(node));
    IPD_Current_Proc = node;
    /* the records of statics and of the function's own variables carry the
     * unit they were made in */
    IPD_Current_Unit = d->File ? d->File : node->cif;
    IPD_Forget_Callee_Reach();
    const bool has_gs = (d->SummaryFlags & IPD_HAS_GS) != 0;
    if (has_gs) {
        IPD_Open_GS(node);
        if (d->DumpGS) IPD_Dump_Global_Summary(node, "in IPD_PPT_For_Function()");
    }
    setUp_CallGraph_Info();
    setUp_Object_Info();
    if (has_gs) IPD_Close_GS(node);
    FlushMemSection(ppt_work_mem);
    IPD_Trace_Rule('-', 71);
    IPD_Trace("IPD_PPT_For_Function() %s end.\n", IPD_Current_Function_Name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPT_For_Function()");
}

void setUp_CallGraph_Info(void)
{
    IPD_Trace_Rule('-', 72);
    IPD_Trace("setUp_CallGraph_Info()%s\n", "");
    if (opt_ip_dflow_trace != 1) return;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        for (ILNode* head : IL_Stmts(b))
            IL_VisitPreOrder(IL_Op(head, 1), [](ILNode* n) {
                const int32_t k = IL_Kind(n);
                if ((k == IL_CALL || k == IL_LIB_CALL) && !FW_Find_CallSite(IPD_Current_Proc, n)) {
                    IPD_Trace("warning: callsite not found at PPT: ");
                    if (IPD_Trace_File) Dflow_Dump_Stmt(IPD_Trace_File, IL_Op(n, 2) ? IL_Op(n, 2) : n, 1);
                }
            });
}

void setUp_Object_Info(void)
{
    IPD_Trace_Rule('-', 72);
    IPD_Trace("setUp_Object_Info()%s\n", "");
    for (IP_Object* ip = IPD_First_IP_Object(); ip; ip = ip->Next) ip->DflowObject = nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!IPD_Is_IP_Object_Candidate(o)) {
            if (!Obj_Ref(o, ORF_IsConst) && o->Kind != OBJ_FUNCTION && o->RefBlocks && opt_ip_dflow_trace == 1)
                std::fprintf(stderr, "no IP_Object for [%s]\n", Dflow_Name_Of_Object(o));
            continue;
        }
        IP_Object* ip = IPD_Get_IP_Object(o, 0);
        if (ip) {
            o->IP_Object = ip;
            ip->DflowObject = o;
            if (opt_ip_dflow_trace == 1) {
                IPD_Trace("  Object [%s] = ", Dflow_Name_Of_Object(o));
                IPD_Trace("IP_Object [%s]\n", IPD_Dump_Object_Name(ip));
            }
        } else if (opt_ip_dflow_trace == 1) {
            Plat_PrintShiftJis(stderr, "warning: [%s]のIP_Objectがない\n", Dflow_Name_Of_Object(o));
            IPD_Trace(Plat_ToShiftJis("warning: [%s]のIP_Objectがない\n").c_str(), Dflow_Name_Of_Object(o));
        }
    }
    DflowInfo* d = IPD_Dflow_Info(IPD_Current_Proc);
    if (!(d->SummaryFlags & IPD_HAS_GS)) return;
    for (const StaticAliasRec* a = d->GlobalSummary ? d->GlobalSummary->StaticAlias : nullptr; a; a = a->Next) {
        Object* x = IPD_Find_Dflow_Object(a->Object);
        Object* y = IPD_Find_Dflow_Object(a->Target);
        if (x && y) Add_Alias_Of_Object(x, y, 0);
    }
}

void IPD_PPT_For_Scope(void)
{
    if (!opt_ip_dflow_exec) return;
    if (opt_ip_dflow_trace == 1) {
        IPD_Trace_Rule('-', 73);
        IPD_Trace("IPD_PPT_For_Scope(%s, %d)\n", IPD_Current_Function_Name(), current_scope ? current_scope->ScopeNumber : 0);
    }
    /* The calls' references were narrowed from the summaries when the scope
     * registered them; the aliases the post-pass added to the function's
     * Objects (the static aliases of its summary) get their references
     * here, the calls take them into account, and each Object's references
     * are summed up once at the end. */
    Dflow_Begin_Deferred_Update();
    IPD_Alias_Analysis_For_Scope();
    IPD_Ref_PPT();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) o->ObjectFlags &= ~OF_AliasRefsMadeByIPD;
    Dflow_End_Deferred_Update();
    if (walk_pass == 1) {
        /* the values follow the definitions that now reach each use */
        Init_ReachingRefs_For_Scope();
        IPD_Value_Analysis_For_Scope();
        /* uses turned into constants: the dependences of the scalars are
         * made again before they are read */
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->AnalysisLevel == FULL_DEPENDENCE) RegisterObjectToReanalyze(o);
    }
    if (opt_ip_dflow_il_dump > 0) IPD_Dump_IL(IPD_Current_Proc, "after IPD_PPT_For_Scope_On_Middle");
    (void)ip_of;
}

void IPD_PPT_For_Scope_On_Low(void)
{
    if (!opt_ip_dflow_exec) return;
    if (IPD_Current_Pass != IPD_PASS_PPT) fail(__LINE__, "PPTでないパス");
    if (opt_ip_dflow_trace == 1) {
        IPD_Trace_Rule('-', 73);
        IPD_Trace("IPD_PPT_For_Scope_On_Low(%s, %d)\n", IPD_Current_Function_Name(),
                  current_scope ? current_scope->ScopeNumber : 0);
    }
    /* the low level's own Objects: the set-up of the scope has just made
     * their alias references; the calls' references to them are made sure
     * of here, those to the middle level's Objects stay as the middle
     * level narrowed them */
    Dflow_Begin_Deferred_Update();
    IPD_Alias_Analysis_For_Scope();
    IPD_Ref_PPT_On_Low();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) o->ObjectFlags &= ~OF_AliasRefsMadeByIPD;
    Dflow_End_Deferred_Update();
}
