/*
 * Clones for constants.  The meet over all of a procedure's call sites loses
 * a constant that only some of them pass; a clone called from just those
 * keeps it.  That pays only when the constant steers something in the
 * callee (a subscript, a loop or a branch), so call sites are grouped by the
 * steering constants they pass and every group but the first gets a clone.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text)
{
    LogicalError("IP_DFLOW/ipd_value_cloning", line, 1, text, nullptr);
    __builtin_unreachable();
}

const IPD_Value* value_in(const CGCallSite* s)
{
    const auto* info = static_cast<const IPD_CallSiteInfo*>(s->DflowInfo);
    return info ? info->ValueIn : nullptr;
}
uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

bool is_Clone_Relevant_Object(CG_Node* node, const IP_Object* o)
{
    const DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || d->GS_OpenCount < 1) fail(__LINE__, "グローバルサマリが開いていない");
    const IPD_GS* gs = d->GlobalSummary;
    if (opt_ip_dflow_cloning_for_all) return true;
    return (opt_ip_dflow_cloning_for_array && IPD_List_Member(gs->UsedForArray, addr(o))) ||
           (opt_ip_dflow_cloning_for_loop && IPD_List_Member(gs->UsedForLoop, addr(o))) ||
           (opt_ip_dflow_cloning_for_branch && IPD_List_Member(gs->UsedForBranch, addr(o)));
}

bool relevant_const(CG_Node* node, const IPD_Value* v)
{
    return v->Exp.ExpKind == IPD_EXP_CONST && v->Object &&
           IPD_List_Member(IPD_Used_Set(IPD_Dflow_Info(node)->GlobalSummary), addr(v->Object)) &&
           is_Clone_Relevant_Object(node, v->Object);
}

bool has_Clone_Relevant_Const(CG_Node* node, const CGCallSite* s)
{
    if (!s->edge || s->edge->caller->type != OPT_PROC) return false;
    for (const IPD_Value* v = value_in(s); v; v = v->Next)
        if (relevant_const(node, v)) return true;
    return false;
}

/* every relevant constant of a is passed equal by b */
bool covered(CG_Node* node, const CGCallSite* a, const CGCallSite* b)
{
    for (const IPD_Value* v = value_in(a); v; v = v->Next) {
        if (!relevant_const(node, v)) continue;
        bool found = false;
        for (const IPD_Value* w = value_in(b); w && !found; w = w->Next)
            found = w->Exp.ExpKind == IPD_EXP_CONST && w->Object == v->Object &&
                    IPD_Equal_Consts(&w->Exp.Const.head, &v->Exp.Const.head);
        if (!found) return false;
    }
    return true;
}

bool same_Clone_Context(CG_Node* node, const CGCallSite* a, const CGCallSite* b)
{
    if (!has_Clone_Relevant_Const(node, a) && !has_Clone_Relevant_Const(node, b)) return true;
    return covered(node, a, b) && covered(node, b, a);
}

/* the clone for the group that slot i leads: its leader and, each put in
 * front, the later call sites it leads */
CG_Node* request_Value_Clone(CG_Node* node, size_t i, const std::vector<CGCallSite*>& a,
                             const std::vector<CGCallSite*>& b)
{
    FW_Cell* list = FW_NewCell(a[i], nullptr);
    for (size_t j = i + 1; j < a.size(); ++j)
        if (a[j] && b[j] == a[i]) list = FW_NewCell(a[j], list);
    return FW_Clone_CGNode(list, nullptr, node, FW_CLONE_VALUE);
}

} // namespace

void IPD_Value_Cloning(CG_Node* node)
{
    if (opt_ip_dflow_cloning_on_value != 1) fail(__LINE__, "クローニングオプションが指定されていない");
    IPD_Open_GS(node);
    bool unknown = false;
    std::vector<CGCallSite*> sites;
    for (FW_Cell* c = node->caller_edges; c; c = c->next) {
        CGEdge* e = FW_Cell_Edge(c);
        if (e->flags & CGE_INVALID) continue;
        if (!e->callsites) unknown = true;
        /* an edge keeps its newest call site first: take them in the
         * caller's order */
        const size_t from = sites.size();
        for (FW_Cell* s = e->callsites; s; s = s->next)
            if (!(FW_Cell_Site(s)->flags & CGS_INVALID)) sites.push_back(FW_Cell_Site(s));
        std::sort(sites.begin() + (std::ptrdiff_t)from, sites.end(),
                  [](const CGCallSite* x, const CGCallSite* y) { return x->site_no < y->site_no; });
    }
    if (sites.empty()) {
        IPD_Close_GS(node);
        return;
    }
    /* slot 0 of an unknown context holds the callers nothing is known of */
    const size_t base = unknown ? 1 : 0;
    std::vector<CGCallSite*> a(sites.size() + 1, nullptr);
    std::vector<CGCallSite*> b(sites.size() + 1, nullptr);
    for (size_t i = 0; i < sites.size(); ++i) {
        a[base + i] = sites[i];
        b[base + i] = (!unknown || has_Clone_Relevant_Const(node, sites[i])) ? sites[i] : nullptr;
    }
    const size_t end = base + sites.size();
    for (size_t i = base; i < end; ++i) {
        if (a[i] != b[i]) continue;
        for (size_t j = i + 1; j < end; ++j)
            if (a[j] == b[j] && same_Clone_Context(node, a[i], a[j])) b[j] = a[i];
    }
    bool requested = false;
    for (size_t i = 1; i < end; ++i)
        if (a[i] == b[i]) requested |= request_Value_Clone(node, i, a, b) != nullptr;
    if (requested) IPD_Compute_SCC();
    IPD_Close_GS(node);
}

bool IPD_Value_Cloning_Applies(const CG_Node* node)
{
    if (node->clone_info && node->clone_info->Reason == FW_CLONE_VALUE) return false;
    const DflowInfo* d = IPD_Dflow_Info(node);
    if (!d) return false;
    for (FW_Cell* c = node->caller_edges; c; c = c->next) {
        const CG_Node* caller = FW_Cell_Edge(c)->caller;
        const DflowInfo* cd = IPD_Dflow_Info(caller);
        if (caller == node || (cd && cd->SCC_No == d->SCC_No)) return false;
    }
    return true;
}
