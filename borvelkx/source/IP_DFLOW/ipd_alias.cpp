/*
 * Static alias records, the calling contexts of procedures and the
 * post-pass alias step of a scope.
 */
#include "IP_DFLOW/ipd_alias.h"

#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

// Allocates static alias records, files them in a procedure's local summary, answers whether a
// variable takes part in such a pair, and runs two steps of the alias phase. Adding a record
// relies on LocalSummary and MemForLS of the node's DflowInfo being set, since the record lives in
// that section. The whole-program step stores a context count in each procedure's DflowInfo, while
// the scope step hands the current scope's references to Make_Alias_RefPoints. The query looks at
// the local summary first and at the global one only when that finds nothing.
StaticAliasRec* IPD_New_Alias_Records(MemSection* section, int32_t n)
{
    if (n < 1) LogicalError("IP_DFLOW/ipd_alias", __LINE__, 1, "エントリ数が不正", nullptr);
    auto* block =
        static_cast<StaticAliasRec*>(AllocSectionMemArrayZero(section, n, static_cast<int32_t>(sizeof(StaticAliasRec))));
    // For n = 3, records 0 and 1 point to their successors and record 2 keeps the null Next of the
    // zeroed block; for n = 1 the loop does nothing.
    for (int32_t i = 0; i + 1 < n; ++i) block[i].Next = &block[i + 1];
    return block;
}

StaticAliasRec* IPD_Add_Static_Alias(CG_Node* node, IP_Object* object, IP_Object* target)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    StaticAliasRec** chain = &d->LocalSummary->StaticAlias;
    StaticAliasRec* r = IPD_New_Alias_Records(d->MemForLS, 1);
    r->Object = object;
    r->Target = target;
    r->Flags = IPD_ALIAS_DEFINITE;
    // The distance from object to target: offsets 8 and 24 give 16, and a target that lies before
    // the object gives a negative value.
    r->Offset = target->Key.Offset - object->Key.Offset;
    r->Stride = 0;
    StaticAliasRec** link = chain;
    // Following the link rather than the record treats head and middle alike: an insertion in
    // front rewrites StaticAlias itself. The order is that of the IP_Object addresses, not of
    // names or offsets.
    while (*link && reinterpret_cast<uintptr_t>((*link)->Object) > reinterpret_cast<uintptr_t>(object))
        link = &(*link)->Next;
    r->Next = *link;
    *link = r;
    return r;
}

namespace {
MemSection* alias_Work_Mem;
}

void IPD_Alias_Analysis(void)
{
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_Alias_Analysis()", 2);
    if (opt_ip_dflow_trace && IPD_Trace_File) {
        std::fprintf(IPD_Trace_File, "\n=== IPD_Alias_Analysis() start ================================%s\n\n", "");
        if (opt_ip_dflow_trace == 1) std::fputs("interprocedural alias analysis...\n", stderr);
    }
    if (!alias_Work_Mem) CreateMemSection(&alias_Work_Mem, "&alias_Work_Mem");
    /* top down: callers before callees */
    for (CG_Node* n = FW_COMMON_PART.dfn_head; n; n = n->cg_dfn_next) {
        DflowInfo* d = IPD_Dflow_Info(n);
        if (!d) continue;
        int32_t contexts = 0;
        for (FW_Cell* e = n->caller_edges; e; e = e->next) {
            auto* edge = static_cast<CGEdge*>(e->value);
            int32_t sites = 0;
            for (FW_Cell* s = edge->callsites; s; s = s->next) ++sites;
            // A valid edge without recorded call sites still stands for one context, an invalid
            // one for none. Edges with two sites, with none but valid, and with none and invalid
            // add 2 + 1 + 0 = 3.
            if (sites == 0 && !(edge->flags & CGE_INVALID)) sites = 1;
            contexts += sites;
        }
        d->NumOfCallingContexts = contexts;
    }
    FlushMemSection(alias_Work_Mem);
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_Alias_Analysis()");
    if (opt_ip_dflow_trace && IPD_Trace_File)
        std::fprintf(IPD_Trace_File, "=== IPD_Alias_Analysis() end ====================================%s\n\n", "");
}

void IPD_Alias_Analysis_For_Scope(void)
{
    if (opt_ip_dflow_trace == 1 && IPD_Trace_File)
        std::fprintf(IPD_Trace_File, "\nIPD_Alias_Analysis_For_Scope(%s, %d)\n", IPD_Current_Function_Name(),
                     current_scope_no);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted) continue;
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                const RefPoint* r = RP(n);
                const int32_t type = RP_Type(r);
                if ((type == TRUE_REF || type == PARTIAL_REF) && RP_Kind(r) != REF_ADDRESS) Make_Alias_RefPoints(n);
            }
        }
        // Set even when no reference of the Object qualified, so the flag means that the step has
        // passed over it, not that aliases were made.
        o->ObjectFlags |= OF_AliasRefsMadeByIPD;
    }
}

int IPD_Object_Has_Alias(const IP_Object* object)
{
    CG_Node* proc = IPD_Current_Proc;
    const DflowInfo* d = IPD_Dflow_Info(proc);
    // No variable, or a procedure without data flow information, counts as having no alias.
    if (!object || !d) return 0;
    /* only the storage of one structure overlaps: the member relation takes
     * two variables without a structure for members of the same one */
    const IP_Object* whole = object->Key.Parent ? object->Key.Parent : object;
    auto overlaps = [object, whole](const IP_Object* x) {
        if (!x) return false;
        if (x == object) return true;
        const IP_Object* x_whole = x->Key.Parent ? x->Key.Parent : x;
        return x_whole == whole && IPD_Member_Relation(object, x, 0) == 1;
    };
    auto in_chain = [&](const StaticAliasRec* a) {
        for (; a; a = a->Next)
            if (overlaps(a->Object) || overlaps(a->Target)) return true;
        return false;
    };
    bool found = false;
    // The flag is tested before opening because a summary exists only when it is set. Each open is
    // paired with a close before the result is returned, so the open counts stay level.
    if (d->SummaryFlags & IPD_HAS_LS) {
        found = in_chain(IPD_Open_LS(proc)->StaticAlias);
        IPD_Close_LS(proc);
    }
    if (!found && (d->SummaryFlags & IPD_HAS_GS)) {
        found = in_chain(IPD_Open_GS(proc)->StaticAlias);
        IPD_Close_GS(proc);
    }
    return found ? 1 : 0;
}
