/*
 * The per-procedure analysis.  Each DFLOW Object of a function that can be
 * seen from other procedures gets its interprocedural record, and the
 * procedure's local summary lists those records and the static aliases
 * among them.
 */
#include "IP_DFLOW/ipd_ppa.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"

namespace {

constexpr const char* kPPA = "IP_DFLOW/ipd_ppa";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kPPA, line, 1, text, nullptr); }

const char* function_name() { return IPD_Current_Function_Name(); }

IP_Object* ip_of(const Object* o) { return o ? static_cast<IP_Object*>(o->IP_Object) : nullptr; }

CG_Node* current_node()
{
    CG_Node* node = IPD_Node_Of_Current_Function();
    if (!node || !IPD_Dflow_Info(node)) fail(__LINE__, "処理中手続きが不明");
    return node;
}

const Object* outermost(const Object* o)
{
    while (o->Parent) o = o->Parent;
    return o;
}

/* an alias of o that is kept in the summary: a member of the same
 * structure, or the structure and one of its members */
bool static_alias(const IP_Object* o, const IP_Object* t)
{
    const IP_Object* po = o->Key.Parent;
    const IP_Object* pt = t->Key.Parent;
    return (po && po == pt) || pt == o || po == t;
}

} // namespace

void IPD_PPA_For_Function(void)
{
    IPD_Trace("IPD_PPA_For_Function() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_For_Function()", 2);
    CG_Node* node = current_node();
    IPD_Current_Proc = node;
    IPD_Current_Unit = FW_COMMON_PART.current_cif_info;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!IPD_Is_IP_Object_Candidate(o)) continue;
        IP_Object* ip = IPD_Get_IP_Object(o, 1);
        if (!ip) fail(__LINE__, "手続き間変数情報テーブルがない");
        o->IP_Object = ip;
        ip->DflowObject = o;
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = ip_of(o);
        if (!ip) {
            if (IPD_Is_IP_Object_Candidate(o)) fail(__LINE__, "手続き間変数情報テーブルがない");
            continue;
        }
        if (o->Parent)
            if (IP_Object* top = ip_of(outermost(o))) IPD_Link_Struct_Member(top, ip);
        if (IPD_Is_User_Object(o))
            ip->Flags |= IPO_IsUserDefined;
        else
            ip->Flags &= ~IPO_IsUserDefined;
    }
    IPD_Trace("IPD_PPA_For_Function() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_For_Function()");
}

void IPD_PPA_For_Scope(void)
{
    if (!opt_ip_dflow_exec) return;
    if (!CflowHasSingleScope()) fail(__LINE__, "関数内に複数のスコープがある");
    if (IPD_Current_Pass != IPD_PASS_PPA || walk_pass != 1) fail(__LINE__, "IPD_PPAのMILスコープウォークパス１でない");
    IPD_Trace("IPD_PPA_For_Scope() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_For_Scope()", 2);
    CG_Node* node = current_node();
    IPD_Setup_CG_Info_Of_Clones(node);
    summarize_Procedure(node);
    IPD_Trace("IPD_PPA_For_Scope() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_For_Scope()");
}

void summarize_Procedure(CG_Node* node)
{
    IPD_Trace("summarize_Procedure(%s) start.\n", IPD_Name_Of_CGNode(node));
    if (!FW_COMMON_PART.current_cif_info) fail(__LINE__, "処理中ファイルが不明");
    DflowInfo* d = IPD_Dflow_Info(node);
    d->File = FW_COMMON_PART.current_cif_info;
    IPD_Create_LS(node);
    IPD_LS* ls = d->LocalSummary;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = ip_of(o);
        if (!ip) {
            if (IPD_Is_IP_Object_Candidate(o)) fail(__LINE__, "手続き間変数情報テーブルがない");
            continue;
        }
        IPD_List_Insert_Sorted(ls->Visible, reinterpret_cast<uintptr_t>(ip));
        for (const AliasEntry* a = o->AliasObjects; a; a = a->Next) {
            IP_Object* t = ip_of(a->Object);
            if (t && static_alias(ip, t)) IPD_Insert_Static_Alias(&ls->StaticAlias, d->MemForLS, ip, t);
        }
    }
    IPD_Close_LS(node);
    IPD_Trace("summarize_For_Entry() entry %s end.\n", IPD_Name_Of_CGNode(node));
}

void IPD_PPA_Terminate(void)
{
    IPD_Trace("IPD_PPA_Terminate() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_Terminate()", 2);
    for (IP_Object* ip = IPD_First_IP_Object(); ip; ip = ip->Next) {
        ip->DflowObject = nullptr;
        ip->LocalNo = 0;
    }
    IPD_Trace("IPD_PPA_Terminate() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_Terminate()");
}

void IPD_PPT_For_Function(void) {}
void IPD_PPT_For_Scope(void) {}
void IPD_PPT_For_Scope_On_Low(void) {}
void IPD_Ref_Analysis(void) {}
void IPD_Value_Analysis(void) {}
