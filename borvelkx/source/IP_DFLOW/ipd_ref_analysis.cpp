/*
 * The reference analysis' view of a call.
 */
#include "IP_DFLOW/ipd_ref_analysis.h"

#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_ref", line, 1, text, nullptr); }

uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

bool is_array(const IP_Object* o) { return (o->Flags & IPO_IsArray) != 0; }

} // namespace

MemSection* IPD_Ref_Work_Mem;

IPD_List* IPD_Extend_By_Overlapping_Members(const IPD_List* set, const IPD_List* universe, int mode,
                                            MemSection* section)
{
    IPD_List* out = IPD_List_Union_Copy(set, nullptr, section);
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        IPD_For_Each_Struct_Relative(
            reinterpret_cast<const IP_Object*>(c->key), mode,
            [universe](const IP_Object* m) { return IPD_List_Member(universe, addr(m)) != 0; },
            [out](IP_Object* m) { IPD_List_Insert_Sorted(out, addr(m)); });
    }
    return out;
}

IPD_List* map_Callee_Set_To_CallSite(CGCallSite* site, const IPD_List* visible, const IPD_List* set, int mode,
                                     MemSection* section)
{
    IPD_List* r = IPD_List_Union_Copy(set, nullptr, section);
    auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
    CG_Node* callee = site->edge ? site->edge->callee : nullptr;
    IPD_Actual* a = info ? info->Arguments : nullptr;
    const int32_t count = info ? info->NumOfArguments : 0;
    for (int32_t i = 1; i <= count; ++i, a = a->Next) {
        if (!a) fail(__LINE__, "実引数テーブル数が合わない");
        if (!(a->Flags & 1u) || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
        IP_Object* actual = a->ArgExp.RhsObject;
        if (mode == 2 && is_array(actual)) continue;
        IPD_Formal* f = IPD_Find_Formal(callee, i);
        if (!f) {
            /* without a formal the argument counts as touched */
            if (mode == 0)
                IPD_List_Insert_Sorted(r, addr(actual));
            else if (mode != 2)
                fail(__LINE__, "合流演算が不正");
            continue;
        }
        if (!f->Object || !IPD_List_Member(set, addr(f->Object))) continue;
        IPD_List_Insert_Sorted(r, addr(actual));
        /* an array formal reaches the neighbours of the member passed to it */
        if (mode == 0 && is_array(f->Object) && !is_array(actual) && actual->Key.Parent)
            for (IP_Object* m = actual->Key.Parent->SameStructChain; m; m = m->SameStructChain)
                IPD_List_Insert_Sorted(r, addr(m));
    }
    r = IPD_Extend_By_Overlapping_Members(r, visible, mode, section);
    return IPD_List_Intersection(r, visible, section);
}

void IPD_Ref_PPT_For_Call(ILNode* call)
{
    if (IPD_Ref_Work_Mem && GetMemSectionSize(IPD_Ref_Work_Mem) > 0) fail(__LINE__, "ref_Work_Memを使用中");
    CG_Node* node = IPD_Node_Of_Current_Function();
    CGCallSite* site = node ? FW_Find_CallSite(node, call) : nullptr;
    if (!site) {
        if (opt_ip_dflow_trace && IPD_Trace_File) {
            std::fputs("info: unexecutable callsite\n", IPD_Trace_File);
            Dflow_Dump_Tree(IPD_Trace_File, call, 0);
        }
        return;
    }
    const bool summary = node->DflowInfo && (IPD_Dflow_Info(node)->SummaryFlags & IPD_HAS_GS);
    if (summary) IPD_Open_GS(node);
    /* the call's references as its registration makes them */
    Register_Call_References(call);
    if (summary) IPD_Close_GS(node);
}
