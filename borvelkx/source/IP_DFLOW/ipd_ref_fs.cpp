/*
 * The flow-sensitive steps of the reference analysis: kills and exposed
 * uses bottom-up over the call graph, liveness top-down, each computed
 * over the stored control-flow summary of a procedure that has one.
 */
#include "IP_DFLOW/ipd_ref_fs.h"

#include <cstdio>
#include <vector>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Reports an internal inconsistency through LogicalError and does not come back. The callers below
// rely on that: they index or dereference right after a failed check without a branch of their
// own.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_ref", line, 1, text, nullptr); }

// The lists hold an object's address as their sorted key, so an object must go through this
// conversion before it is inserted or looked up.
uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

// Mode 0 closes modified, used or live sets and mode 2 closes killed sets. The result is a new
// list in s, so s decides how long it lives.
IPD_List* closure(const IPD_List* set, const IPD_List* affect, int mode, MemSection* s)
{
    return IPD_Extend_By_Overlapping_Members(set, affect, mode, s);
}

IPD_List* copy(const IPD_List* l, MemSection* s) { return IPD_List_Union_Copy(l, nullptr, s); }

/* a ∪= b, in place */
void add(IPD_List* a, const IPD_List* b)
{
    // A null b counts as empty, but a must already exist because the keys are inserted into it
    // directly.
    for (const IPD_ListCell* c = b ? b->first : nullptr; c; c = c->next) IPD_List_Insert_Sorted(a, c->key);
}

} // namespace

// Goes from a 0-based position to a node through NodeIndex, whose entries count from 1. With 4
// nodes, positions 0 to 3 are accepted and the entries must lie in 1 to 4, so Nodes[0] is not
// reachable this way.
IPD_CFS_Node* IPD_FS_Node_At(const IPD_CFS* cfs, int32_t position)
{
    if (position < 0 || position >= cfs->NumOfNodes) fail(__LINE__, "領域内ノード数が変");
    const int32_t k = cfs->NodeIndex[position];
    if (k < 1 || k > cfs->NumOfNodes) fail(__LINE__, "後続ノードのDFN番号が変");
    return &cfs->Nodes[k];
}

// The same two-step lookup for edges: a 0-based slot in SuccListIndex yields a 1-based index into
// Edges, with both checked before use.
IPD_CFS_Edge* IPD_FS_Edge_At(const IPD_CFS* cfs, int32_t slot)
{
    if (slot < 0 || slot >= cfs->NumOfEdges) fail(__LINE__, "後続ノードのDFN番号が変");
    const int32_t j = cfs->SuccListIndex[slot];
    if (j < 1 || j > cfs->NumOfEdges) fail(__LINE__, "後続ノードのDFN番号が変");
    return &cfs->Edges[j];
}

// Condenses a loop into the sets of one node, as the region around it sees the loop. The loop's
// header and body sets must have been computed before.
void IPD_FS_Loop_Node_Sets(const IPD_CFS_Loop* loop, IPD_FS_Sets* out, MemSection* section)
{
    out->VMod = IPD_List_Union_Copy(loop->VModHeader, loop->VModBody, section);
    // The header's kills count in any case, but the body's only when the loop is known to run at
    // least once, since a body that may be skipped overwrites nothing for certain.
    out->VKill = loop->AtLeastOneTrip ? IPD_List_Union_Copy(loop->VKillHeader, loop->VKillBody, section)
                                      : copy(loop->VKillHeader, section);
    // The header runs before the body, so what it overwrites hides the body's uses. If the header
    // kills {a} and exposes {b} and the body exposes {a, c}, the loop exposes {b, c}.
    out->VEUse = IPD_List_Union_Copy(IPD_List_Difference(loop->VEUseBody, loop->VKillHeader, section),
                                     loop->VEUseHeader, section);
}

namespace {

/* the position of a node table within the region, or -1 */
int32_t position_of(const IPD_FS_Region* r, const IPD_CFS_Node* n)
{
    // Searches the region in order and returns an offset from Low, not a position in the whole
    // table. The result fits the per-region vector d; -1 means the node, or a null pointer, lies
    // outside the region.
    for (int32_t p = r->Low; p <= r->High; ++p)
        if (IPD_FS_Node_At(r->Cfs, p) == n) return p - r->Low;
    return -1;
}

template <typename F>
void each_successor(const IPD_CFS* cfs, const IPD_CFS_Node* n, F f)
{
    // SuccListIndexHigh is exclusive: low 5 and high 7 visit slots 5 and 6, and equal bounds mean
    // no successor. Reversed bounds are an internal error.
    if (n->SuccListIndexLow > n->SuccListIndexHigh) fail(__LINE__, "後続ノードのDFN番号が変");
    for (int32_t s = n->SuccListIndexLow; s < n->SuccListIndexHigh; ++s) f(IPD_FS_Edge_At(cfs, s));
}

/* the closures of a node's or an edge's sets, stored back; added to the
 * region's accumulators */
template <typename T>
void close_sets(const IPD_FS_Region* r, T* t, IPD_FS_Sets* all)
{
    // The closed lists replace the old ones in the table, so the second pass over the region and
    // the later liveness pass read sets that already include overlapping members. They must
    // therefore come from TableMem and not from scratch memory.
    t->VMod = closure(t->VMod, r->Affect, 0, r->TableMem);
    t->VKill = closure(t->VKill, r->Affect, 2, r->TableMem);
    t->VEUse = closure(t->VEUse, r->Affect, 0, r->TableMem);
    add(all->VMod, t->VMod);
    add(all->VKill, t->VKill);
    add(all->VEUse, t->VEUse);
}

} // namespace

// Works in two passes. The first brings the sets of nodes and edges up to date and gathers them;
// the second pushes the not yet overwritten variables forward from position to position, which
// shows the uses some path reaches first and the variables that every path to the end overwrites.
// Returns 0 when a call's callee was not yet visited, with the sets still filled in from what is
// known.
int ref_Sets_Of_Region(const IPD_FS_Region* r, IPD_FS_Sets* out)
{
    const int32_t count = r->High - r->Low + 1;
    if (count < 1) fail(__LINE__, "領域内ノード数が変");
    MemSection* s = r->ScratchMem;
    IPD_FS_Sets all{IPD_New_List(s), IPD_New_List(s), IPD_New_List(s)};
    int result = 1;
    for (int32_t p = r->Low; p <= r->High; ++p) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, p);
        // Without a CallSets callback a call node keeps the sets already stored in it.
        if (n->NodeType == CFS_CALL && r->CallSets) {
            // A 0 is remembered but does not stop the pass, so the caller gets a provisional
            // result and can ask for another round.
            if (!r->CallSets(n, r->Affect, r->TableMem)) result = 0;
        } else if (n->NodeType == CFS_LOOP && n->Loop) {
            IPD_FS_Sets l{};
            // An inner loop appears here as one node, so its own region must have been summarised
            // first; otherwise old or empty sets would flow into this one.
            IPD_FS_Loop_Node_Sets(n->Loop, &l, r->TableMem);
            n->VMod = l.VMod;
            n->VKill = l.VKill;
            n->VEUse = l.VEUse;
        }
        close_sets(r, n, &all);
        each_successor(r->Cfs, n, [&](IPD_CFS_Edge* e) { close_sets(r, e, &all); });
    }
    IPD_List* kill = closure(all.VKill, r->Affect, 2, s);
    // A variable that nothing in the region kills cannot be hidden from a use, so its uses are
    // exposed at once. Only the candidates, both used and killed somewhere, need the path walk
    // below.
    IPD_List* exposed = IPD_List_Difference(all.VEUse, kill, s);
    IPD_List* candidates = IPD_List_Intersection(all.VEUse, kill, s);
    /* d[i]: what reaches position i along some path from the region's
     * start without being overwritten */
    std::vector<IPD_List*> d(static_cast<size_t>(count), nullptr);
    for (auto& l : d) l = IPD_New_List(s);
    add(d[0], kill);
    add(d[0], candidates);
    IPD_List* last_out = nullptr;
    // Positions are taken once, in ascending order. What an edge carries to an earlier position
    // would come too late to be seen, so successors must stand later in the region.
    for (int32_t i = 0; i < count; ++i) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, r->Low + i);
        // The uses are tested against what reaches the node before its own kills are taken out,
        // because VEUse holds what the node reads before overwriting it.
        add(exposed, IPD_List_Intersection(d[static_cast<size_t>(i)], n->VEUse, s));
        IPD_List* o = IPD_List_Difference(d[static_cast<size_t>(i)], n->VKill, s);
        each_successor(r->Cfs, n, [&](IPD_CFS_Edge* e) {
            add(exposed, IPD_List_Intersection(o, e->VEUse, s));
            const int32_t j = position_of(r, e->ExtSuccNode);
            // An edge that leaves the region has no entry in d, so it is treated as an internal
            // error instead of being dropped.
            if (j < 0) fail(__LINE__, "後続ノードのDFN番号が変");
            // Paths are joined by union: one path that leaves a variable alone is enough to keep
            // it. If one branch kills x and the other does not, x is still in d at the join, and a
            // use there is exposed.
            add(d[static_cast<size_t>(j)], IPD_List_Difference(o, e->VKill, s));
        });
        last_out = o;
    }
    out->VMod = copy(all.VMod, r->ResultMem);
    // What survives to the end of the last position was missed by some path and is not a certain
    // kill. With kill {x, y} and last_out {x}, the region kills {y}.
    out->VKill = IPD_List_Difference(kill, last_out, r->ResultMem);
    out->VEUse = copy(exposed, r->ResultMem);
    return result;
}

// Walks the region backwards. A node's live-out comes from its successors' live-in sets, so those
// at higher positions must be done first. VLiveIn is only added to and not rebuilt, so repeated
// rounds over a recursive group can only enlarge it.
void live_Of_Region(const IPD_FS_Region* r, const IPD_List* live_at_end,
                    void (*call_live)(IPD_CFS_Node* node, const IPD_List* live))
{
    const int32_t count = r->High - r->Low + 1;
    if (count < 1) fail(__LINE__, "領域内ノード数が変");
    MemSection* s = r->ScratchMem;
    for (int32_t p = r->Low; p <= r->High; ++p) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, p);
        // All nodes get a list before the walk starts, since the walk reads the successors' lists.
        if (!n->VLiveIn) n->VLiveIn = IPD_New_List(r->TableMem);
    }
    for (int32_t p = r->High; p >= r->Low; --p) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, p);
        IPD_List* o = IPD_New_List(s);
        // The last position takes its live-out from the caller alone; its own edges are not
        // followed.
        if (p == r->High) {
            add(o, live_at_end);
        } else {
            each_successor(r->Cfs, n, [&](IPD_CFS_Edge* e) {
                const IPD_List* in = e->ExtSuccNode ? e->ExtSuccNode->VLiveIn : nullptr;
                // Along an edge the kills come off first and the edge's uses are added after, so a
                // variable that the edge both reads and overwrites stays live before it.
                add(o, IPD_List_Difference(in, e->VKill, s));
                add(o, e->VEUse);
            });
        }
        // The callback gets the variables live after the call, before the call's own kills and
        // uses are applied.
        if (n->NodeType == CFS_CALL && call_live) call_live(n, o);
        if (n->NodeType == CFS_LOOP && n->Loop) {
            // What is live after the loop node is live at the end of the inner body. It is stored
            // for that loop's own pass, which must therefore come later than this one.
            if (!n->Loop->VLiveOutBody) n->Loop->VLiveOutBody = IPD_New_List(r->TableMem);
            add(n->Loop->VLiveOutBody, o);
        }
        // With o = {a, b}, kills {a} and exposed uses {c}, the live-in set is {b, c}. Adding the
        // uses last keeps a variable that is read and then overwritten.
        IPD_List* in = IPD_List_Union_Copy(IPD_List_Difference(o, n->VKill, s), n->VEUse, s);
        for (const IPD_ListCell* c = in->first; c; c = c->next) IPD_List_Insert_Sorted(n->VLiveIn, c->key);
    }
}

// Builds the set from which a region's backward pass starts. A region with SerialNo 0 has no back
// edge and takes just what is live after it.
IPD_List* IPD_FS_Live_At_Loop_End(const IPD_CFS_Loop* loop, MemSection* section)
{
    IPD_List* x = copy(loop->VLiveOutBody, section);
    if (loop->SerialNo != 0) {
        /* the end of the body leads back to the header, which reads its own
         * exposed uses before the body may run again */
        add(x, loop->VLiveOutHeader);
        add(x, loop->VEUseHeader);
        add(x, loop->VEUseBody);
    }
    return x;
}

/* ---- over the call graph ---- */

namespace {

// Working sections handed in by flow_Sensitive_Analysis: proc_mem is flushed when a procedure is
// finished, region_mem after each region as well. A list that must outlive them has to be copied
// to a section of the tables or summaries.
MemSection* proc_mem;
MemSection* region_mem;

// The mark is set by the group traversal after a node's step. A node without data-flow information
// counts as not visited.
bool visited(const CG_Node* n)
{
    const DflowInfo* d = IPD_Dflow_Info(n);
    return d && (d->Marks & IPD_MARK_VISITED);
}

bool has_cfs(const CG_Node* n)
{
    const DflowInfo* d = IPD_Dflow_Info(n);
    return n->type == OPT_PROC && d && (d->SummaryFlags & IPD_HAS_CFS);
}

/* what a callee whose code is not analysed, or whose identity is not
 * known, may do at the call: everything it can reach may be modified and
 * read first, nothing is certainly overwritten */
void conservative_call_sets(IPD_CFS_Node* n, const IPD_List* affect, MemSection* section)
{
    // Both VMod and VEUse become all of affect while VKill stays empty, so no later use can be
    // hidden by this call.
    n->VMod = copy(affect, section);
    n->VKill = IPD_New_List(section);
    n->VEUse = copy(affect, section);
}

// The callback that ref_Sets_Of_Region uses for call nodes. It fills the node's sets from the
// callee's summary as it stands and returns 0 if the callee was not visited, so within a recursive
// group the call is evaluated again once the summary has grown.
int ref_Sets_Of_CallSite(IPD_CFS_Node* n, const IPD_List* affect, MemSection* section)
{
    CGCallSite* site = n->CallSite;
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    if (!callee || !IPD_Dflow_Info(callee)) {
        conservative_call_sets(n, affect, section);
        // There is no summary to wait for, so another round would bring nothing and the result is
        // final.
        return 1;
    }
    const int result = visited(callee) ? 1 : 0;
    IPD_GS* cs = IPD_Open_GS(callee);
    switch (callee->type) {
    case OPT_PROC:
        // The mapping is made in region_mem, which is flushed after the region, so the result is
        // copied into the table's section.
        n->VMod = copy(map_Callee_Set_To_CallSite(site, affect, cs->VMod, 0, region_mem), section);
        n->VKill = copy(map_Callee_Set_To_CallSite(site, affect, cs->VKill, 2, region_mem), section);
        n->VEUse = copy(map_Callee_Set_To_CallSite(site, affect, cs->VEUse, 0, region_mem), section);
        break;
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
    case LIB_PROC:
    case DUMMY_PROC: {
        // The node must already carry its three lists here, although they are replaced below.
        if (!n->VMod) fail(__LINE__, "VModリストがない");
        if (!n->VKill) fail(__LINE__, "VKillリストがない");
        if (!n->VEUse) fail(__LINE__, "VEUseリストがない");
        IPD_List* m = IPD_New_List(region_mem);
        IPD_List* k = IPD_New_List(region_mem);
        IPD_List* u = IPD_New_List(region_mem);
        const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
        // These callees are described by flags on the actuals, not by their formals: bit 5 adds
        // the object to the modified set and bit 6 to the used set. No flag adds to the killed
        // set, so an argument alone is never taken as certainly overwritten.
        for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next) {
            if (!(a->Flags & 1u) || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
            if (a->Flags & (1u << 5)) IPD_List_Insert_Sorted(m, addr(a->ArgExp.RhsObject));
            if (a->Flags & (1u << 6)) IPD_List_Insert_Sorted(u, addr(a->ArgExp.RhsObject));
        }
        add(m, cs->VMod);
        add(k, cs->VKill);
        add(u, cs->VEUse);
        // The closure may use the whole of affect, and the intersection then drops callee objects
        // that the caller's set does not hold.
        n->VMod = IPD_List_Intersection(closure(m, affect, 0, region_mem), affect, section);
        n->VKill = IPD_List_Intersection(closure(k, affect, 2, region_mem), affect, section);
        n->VEUse = IPD_List_Intersection(closure(u, affect, 0, region_mem), affect, section);
        break;
    }
    default:
        /* a call through a pointer or to a procedure that stands for
         * unknown code */
        conservative_call_sets(n, affect, section);
        break;
    }
    IPD_Close_GS(callee);
    return result;
}

// NodeIndexHigh is exclusive while the region's High is inclusive: a loop with bounds 3 and 7
// covers positions 3 to 6. Results go to proc_mem and so survive the flush of region_mem.
IPD_FS_Region region_of(IPD_CFS* cfs, const IPD_CFS_Loop* loop, const IPD_List* affect, MemSection* table)
{
    return IPD_FS_Region{cfs, affect, table, region_mem, proc_mem, loop->NodeIndexLow, loop->NodeIndexHigh - 1,
                         ref_Sets_Of_CallSite};
}

IPD_CFS_Loop* loop_at(IPD_CFS* cfs, int32_t i)
{
    // Unlike nodes and edges, loops count from 0, so 0 is valid here and Loops must hold MaxLoopNo
    // + 1 entries.
    const int32_t m = cfs->LoopOrder[i];
    if (m < 0 || m > cfs->MaxLoopNo) fail(__LINE__, "領域内ノード数が変");
    return &cfs->Loops[m];
}

// Summarises one region and stores its sets in the loop table, where the enclosing region finds
// them through IPD_FS_Loop_Node_Sets. The header sets are kept apart because the header runs even
// when the body does not.
int ref_Sets_Of_Loop(IPD_CFS* cfs, IPD_CFS_Loop* loop, const IPD_List* affect, MemSection* table)
{
    const IPD_FS_Region r = region_of(cfs, loop, affect, table);
    IPD_FS_Sets body{};
    const int result = ref_Sets_Of_Region(&r, &body);
    loop->VModBody = copy(body.VMod, table);
    loop->VKillBody = copy(body.VKill, table);
    loop->VEUseBody = copy(body.VEUse, table);
    if (loop->SerialNo != 0) {
        const IPD_CFS_Node* h = IPD_FS_Node_At(cfs, loop->NodeIndexHeader);
        loop->VModHeader = closure(h->VMod, affect, 0, table);
        loop->VKillHeader = closure(h->VKill, affect, 2, table);
        loop->VEUseHeader = closure(h->VEUse, affect, 0, table);
    }
    FlushMemSection(region_mem);
    return result;
}

// Handles the regions of a procedure from the inside out, then merges the kills and exposed uses
// of the outermost one, Loops[0], into the procedure's global summary, which its callers read.
int bottom_Up_FS_With_CFS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!(d->SummaryFlags & IPD_HAS_LS)) fail(__LINE__, "LSがない");
    if (!(d->SummaryFlags & IPD_HAS_GS)) fail(__LINE__, "GSがない");
    IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    IPD_CFS* cfs = IPD_Open_CFS(node);
    int result = 1;
    // Runs LoopOrder from its end so that an inner loop is summarised before the region holding it
    // as a node. This depends on LoopOrder listing enclosing loops first.
    for (int32_t i = cfs->MaxLoopNo; i >= 0; --i)
        if (!ref_Sets_Of_Loop(cfs, loop_at(cfs, i), gs->Affect, d->MemForCFS)) result = 0;
    const IPD_CFS_Loop* main = &cfs->Loops[0];
    for (auto [to, from] : {std::pair{&gs->VKill, main->VKillBody}, std::pair{&gs->VEUse, main->VEUseBody}}) {
        IPD_List* grown = IPD_List_Union_Copy(*to, from, proc_mem);
        // The union contains the old set, so a different count is enough to detect growth. The
        // summary is replaced only then, and the note makes the group go round again.
        if (grown->count != (*to ? (*to)->count : 0)) {
            *to = copy(grown, d->MemForGS);
            IPD_Ref_Note_Growth();
        }
    }
    IPD_Close_CFS(node);
    IPD_Close_GS(node);
    IPD_Close_LS(node);
    FlushMemSection(proc_mem);
    FlushMemSection(region_mem);
    return result;
}

// Without a control-flow summary the order of reads and writes is unknown. Nothing counts as
// certainly overwritten, and whatever the procedure may use counts as read first.
int bottom_Up_FS_Without_CFS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!(d->SummaryFlags & IPD_HAS_GS)) return 1;
    IPD_GS* gs = IPD_Open_GS(node);
    if (!gs->VKill) gs->VKill = IPD_New_List(d->MemForGS);
    if (gs->VKill->count != 0) fail(__LINE__, "VKillが空でない");
    gs->VEUse = copy(gs->VUse, d->MemForGS);
    IPD_Close_GS(node);
    return 1;
}

int fs_step(CG_Node* n) { return has_cfs(n) ? bottom_Up_FS_With_CFS(n) : bottom_Up_FS_Without_CFS(n); }

/* the whole of a callee's Affect as live after each call of the edge:
 * the caller gives no account of what it reads after the call */
void assume_All_Live_After_Calls(CGEdge* e)
{
    CG_Node* callee = e->callee;
    // Only analysed procedures with a global summary receive live sets; other callees are left as
    // they are.
    if (!callee || callee->type != OPT_PROC || !IPD_Dflow_Info(callee)) return;
    if (!(IPD_Dflow_Info(callee)->SummaryFlags & IPD_HAS_GS)) return;
    IPD_GS* cs = IPD_Open_GS(callee);
    if (!cs->Affect) fail(__LINE__, "AffectがNULL");
    for (FW_Cell* c = e->callsites; c; c = c->next) {
        auto* site = static_cast<CGCallSite*>(c->value);
        auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
        if (!info) continue;
        // Growth is noted before the list is replaced, since afterwards the old count is gone. The
        // live sets recorded in these passes stay within the callee's Affect, so equal counts
        // stand for equal sets.
        if (!info->VliveOut || info->VliveOut->count != cs->Affect->count) IPD_Ref_Note_Growth();
        info->VliveOut = copy(cs->Affect, IPD_MemCG_Live);
    }
    if (!cs->VLiveOut) cs->VLiveOut = IPD_New_List(IPD_Dflow_Info(callee)->MemForGS);
    add(cs->VLiveOut, cs->Affect);
    IPD_Close_GS(callee);
}

// Translates what is live after a call into the callee's terms. It starts from the caller's live
// objects, adds the formal of an argument that is live, and finally keeps what is in the callee's
// Affect, which drops the caller's other variables.
IPD_List* map_Live_Into_Callee(CGCallSite* site, const IPD_List* affect, const IPD_List* live)
{
    IPD_List* r = copy(live, proc_mem);
    CG_Node* callee = site->edge ? site->edge->callee : nullptr;
    const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
    if (callee && callee->type == OPT_PROC && info) {
        int32_t i = 1;
        // The index counts from 1 and advances over skipped arguments too. For a call (x, 5, y)
        // where only y is live, the first two are passed over and formal 3 is added.
        for (const IPD_Actual* a = info->Arguments; a; a = a->Next, ++i) {
            if (a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
            if (!IPD_List_Member(live, addr(a->ArgExp.RhsObject))) continue;
            IPD_Formal* f = IPD_Find_Formal(callee, i);
            if (f && f->Object) IPD_List_Insert_Sorted(r, addr(f->Object));
        }
    }
    return IPD_List_Intersection(closure(r, affect, 0, proc_mem), affect, proc_mem);
}

// Called by live_Of_Region for a call node. It gathers the live set at the call site, from which
// top_Down_Live_With_CFS later starts the callee, so callers have to be processed before callees.
void live_Out_Of_CallSite(IPD_CFS_Node* n, const IPD_List* live)
{
    CGCallSite* site = n->CallSite;
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    auto* info = site ? static_cast<IPD_CallSiteInfo*>(site->DflowInfo) : nullptr;
    if (!callee || !info) return;
    switch (callee->type) {
    case NO_OPT_PROC:
        if (!info->VliveOut) info->VliveOut = IPD_New_List(IPD_MemCG_Live);
        break;
    case OPT_PROC:
    case DUMMY_PROC:
    case FUNC_POINTER: {
        // Without a global summary there is no Affect to limit the set to, so nothing is recorded.
        if (!IPD_Dflow_Info(callee) || !(IPD_Dflow_Info(callee)->SummaryFlags & IPD_HAS_GS)) break;
        IPD_GS* cs = IPD_Open_GS(callee);
        if (!info->VliveOut) info->VliveOut = IPD_New_List(IPD_MemCG_Live);
        const int32_t before = info->VliveOut->count;
        add(info->VliveOut, map_Live_Into_Callee(site, cs->Affect, live));
        if (info->VliveOut->count != before) IPD_Ref_Note_Growth();
        IPD_Close_GS(callee);
        break;
    }
    default:
        break;
    }
}

/* one region's backward pass, from what is live at the end of the region */
void live_Of_Loop(IPD_CFS* cfs, const IPD_CFS_Loop* loop, const IPD_List* affect, MemSection* table)
{
    // The region is the same one the bottom-up pass used, and the kills and uses that pass left in
    // the node and edge tables are read again here.
    const IPD_FS_Region r = region_of(cfs, loop, affect, table);
    live_Of_Region(&r, IPD_FS_Live_At_Loop_End(loop, region_mem), live_Out_Of_CallSite);
    FlushMemSection(region_mem);
}

// Joins what the known call sites say is live after the procedure returns, seeds the outermost
// region with it and carries it inwards. Returns 0 while a caller is still unvisited.
int top_Down_Live_With_CFS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    // The section is flushed at the end of this function, so any list still held in it by others
    // would be lost.
    if (GetMemSectionSize(proc_mem) > 0) fail(__LINE__, "ワーク用メモリセクションを使用中");
    IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    IPD_CFS* cfs = IPD_Open_CFS(node);
    IPD_List* lo = gs->VLiveOut ? gs->VLiveOut : IPD_New_List(d->MemForGS);
    // The -1 makes a first visit count as growth even when the set stays empty.
    const int32_t live_before = gs->VLiveOut ? gs->VLiveOut->count : -1;
    int result = 1;
    // The root and procedures without recorded callers can return to code that gives no account of
    // its reads, so the whole of Affect is taken as live.
    bool unknown_caller = node == FW_COMMON_PART.cg_root || !node->caller_edges;
    for (FW_Cell* c = node->caller_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        if (!e->caller || e->caller->type != OPT_PROC) {
            unknown_caller = true;
            continue;
        }
        for (FW_Cell* s = e->callsites; s; s = s->next) {
            const auto* info = static_cast<const IPD_CallSiteInfo*>(static_cast<CGCallSite*>(s->value)->DflowInfo);
            if (!visited(e->caller)) {
                // An unvisited caller is not treated as unknown: the set would then grow to all of
                // Affect and, since it never shrinks, stay there. The 0 asks for another round
                // instead.
                result = 0;
            } else if (!info || !info->VliveOut) {
                /* the caller said nothing of this call: anything may be read */
                unknown_caller = true;
            } else {
                add(lo, info->VliveOut);
            }
        }
    }
    if (unknown_caller) add(lo, gs->Affect);
    // A procedure whose address is taken may also be called through a pointer, where no recorded
    // call site speaks for it.
    if (d->Flags & IPD_NODE_IS_POINTER_TARGET) add(lo, gs->Affect);
    if (lo->count != live_before) IPD_Ref_Note_Growth();
    gs->VLiveOut = lo;
    cfs->Loops[0].VLiveOutBody = copy(lo, d->MemForCFS);
    // Runs LoopOrder forwards, opposite to the bottom-up pass, because a region's pass supplies
    // the live-out sets of the loops inside it.
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) live_Of_Loop(cfs, loop_at(cfs, i), gs->Affect, d->MemForCFS);
    IPD_Close_CFS(node);
    IPD_Close_GS(node);
    IPD_Close_LS(node);
    FlushMemSection(proc_mem);
    return result;
}

int top_Down_Live_Without_CFS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (d->SummaryFlags & IPD_HAS_GS) {
        IPD_GS* gs = IPD_Open_GS(node);
        if (!gs->VLiveOut) gs->VLiveOut = IPD_New_List(d->MemForGS);
        /* no account of the procedure's own reads: whatever it can affect
         * may be read after it returns */
        if (node->type != LIB_PROC) add(gs->VLiveOut, gs->Affect);
        IPD_Close_GS(node);
    }
    // The procedure's own reads after its calls are not known, so its callees must take everything
    // they can affect as live.
    for (FW_Cell* c = node->callee_edges; c; c = c->next) assume_All_Live_After_Calls(static_cast<CGEdge*>(c->value));
    return 1;
}

int live_step(CG_Node* n) { return has_cfs(n) ? top_Down_Live_With_CFS(n) : top_Down_Live_Without_CFS(n); }

} // namespace

// Runs the bottom-up step for kills and exposed uses and then, unless level is 2, the top-down
// liveness step, which depends on the sets the first one stored. Both sections are used as scratch
// and flushed on the way.
void flow_Sensitive_Analysis(int level, MemSection* pm, MemSection* rm)
{
    proc_mem = pm;
    region_mem = rm;
    if (opt_ip_dflow_trace) std::fputs("  flow_Sensitive_Analysis...\n", stderr);
    IPD_Clear_Visit_Marks();
    IPD_For_Each_Group(1, fs_step, nullptr);
    if (level == 2) return;
    // The marks of the first traversal would make callers look finished, so they are cleared
    // before the second one relies on them.
    IPD_Clear_Visit_Marks();
    IPD_For_Each_Group(0, live_step, nullptr);
    /* the call sites' live sets served this propagation only */
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        for (FW_Cell* c = n->callee_edges; c; c = c->next)
            for (FW_Cell* s = static_cast<CGEdge*>(c->value)->callsites; s; s = s->next)
                if (auto* info = static_cast<IPD_CallSiteInfo*>(static_cast<CGCallSite*>(s->value)->DflowInfo))
                    info->VliveOut = nullptr;
    // The section is emptied only after the call sites' pointers into it were set to null, so none
    // is left pointing at released lists.
    if (IPD_MemCG_Live) FlushMemSection(IPD_MemCG_Live);
    if (opt_ip_dflow_value_analysis < 2)
        for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
            if (has_cfs(n) && IPD_Dflow_Info(n)->DumpCFS) IPD_Dump_CFS(n, "after top Down Ref Propagation");
}
