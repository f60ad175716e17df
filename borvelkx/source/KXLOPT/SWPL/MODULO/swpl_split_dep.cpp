/*
 * Splitting of long inter-iteration flow dependences: a preload whose value
 * the next iteration reads through a long loop-carried flow edge writes a
 * new temporary instead, and a copy into the variable carries the latency
 * inside the iteration while the loop-carried edge leaves from the copy.
 *
 * The temporary lives from the preload to the copy, longer than an
 * iteration when the latency exceeds II; only rotating slide registers give
 * each overlapping iteration its own.  Without them (this target) no edge is
 * split and the record stays empty.
 */
#include "KXLOPT/SWPL/MODULO/swpl_split_dep.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

int32_t traceLevel() { return opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence_trace_level; }

// Takes the five bits from bit 10 of the node header: a header of 0x1400 gives 5, the class
// Swpl_RecordSplitCandidate accepts.
int32_t typeClass(const ILNode* n) { return static_cast<int32_t>((IL_Header(n) >> 10) & 0x1F); }

// Two leaves that both lack an object do not match; without the middle test null would equal null
// and unrelated leaves would look dependent.
bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && Get_Object_Of_Node(a) && Get_Object_Of_Node(a) == Get_Object_Of_Node(b);
}

// Stops at the first leaf the predicate accepts. A null or empty bag gives false, so callers need
// not test defs or uses first.
template <class F> bool anyLeaf(BAG* b, F&& f)
{
    for (int32_t i = 0; b && i < BAG_Size(b); ++i)
        if (f(static_cast<ILNode*>(BAG_At(b, i)))) return true;
    return false;
}

bool usesObjectOf(DAGNode* n, const ILNode* leaf)
{
    return anyLeaf(n->uses, [&](ILNode* u) { return sameObject(u, leaf); });
}

} // namespace

// Answers from the reference bags and not from the DAG edges, so once a split node is refreshed it
// tells which variables the node still writes itself.
int32_t Swpl_DefinesUsedBy(DAGNode* a, DAGNode* b)
{
    return anyLeaf(a->defs, [&](ILNode* d) { return usesObjectOf(b, d); }) ? 1 : 0;
}

// True when a reads an object that b writes, the condition for an anti dependence from a to b.
int32_t Swpl_UsesDefinedBy(DAGNode* a, DAGNode* b)
{
    return anyLeaf(a->uses, [&](ILNode* u) { return anyLeaf(b->defs, [&](ILNode* d) { return sameObject(u, d); }); }) ? 1 : 0;
}

// Keeps one entry per producer, found by node identity, so that Swpl_SplitNode handles all its
// variables together. The latency is that of the carried edge and later becomes the latency of the
// edge to the copy.
void Swpl_RecordSplitCandidate(SplitDependenceRecord* r, DAGNode* n, DAGNode* s, int32_t latency)
{
    NodeDepInfo* info = nullptr;
    for (int32_t i = 0; i < BAG_Size(r->nodes) && !info; ++i)
        if (static_cast<NodeDepInfo*>(BAG_At(r->nodes, i))->Node == n) info = static_cast<NodeDepInfo*>(BAG_At(r->nodes, i));
    if (!info) {
        info = static_cast<NodeDepInfo*>(SwplMem_Alloc(sizeof(NodeDepInfo), "NodeDepInfoImplementation"));
        *info = NodeDepInfo{n, BAG_Create(5)};
        BAG_Add(r->nodes, info);
    }
    for (int32_t i = 0; n->defs && i < BAG_Size(n->defs); ++i) {
        auto* d = static_cast<ILNode*>(BAG_At(n->defs, i));
        if (typeClass(d) != 5 || !usesObjectOf(s, d)) continue;
        auto* v = static_cast<VarDepInfo*>(SwplMem_Alloc(sizeof(VarDepInfo), "VarDepInfoImplementation"));
        *v = VarDepInfo{d, nullptr, latency, nullptr};
        BAG_Add(info->Vars, v);
    }
}

// Expects n to write its temporaries already, with its references refreshed and the copies linked
// by Swpl_SplitNode. Carried flow edges of n go first, those that still hold for variables n kept
// are rebuilt, and then the anti dependences move to whichever node now does the write.
void Swpl_RewireSplitNode(DAG* dag, DAGNode* n, const std::vector<DAGNode*>& copies)
{
    struct Edge {
        DAGNode* node;
        int32_t latency, distance;
        uint32_t kinds;
    };
    // Takes a snapshot, because the edge lists change while the callers add and remove edges.
    auto edgesOf = [](DAGEdge* list) {
        std::vector<Edge> v;
        for (DAGEdge* e = list; e; e = e->next) v.push_back({e->node, DAGEdge_Latency(e), DAGEdge_Distance(e), DAGEdge_Kinds(e)});
        return v;
    };
    /* DAG_RemoveEdge takes every edge between two nodes: what is not to go
     * is put back */
    auto removeOnly = [&](DAGNode* from, DAGNode* to, bool carried, uint32_t kinds) {
        // The flag picks the list that loses the kinds; edges in the other list return unchanged.
        // For example, a carried edge with flow and anti kinds, called with DEP_FLOW, comes back
        // with anti alone, and an edge left with no kind is not put back.
        std::vector<Edge> keep;
        for (const Edge& e : edgesOf(from->succEdges))
            if (e.node == to) keep.push_back({e.node, e.latency, e.distance, carried ? e.kinds : e.kinds & ~kinds});
        for (const Edge& e : edgesOf(from->succCarried))
            if (e.node == to) keep.push_back({e.node, e.latency, e.distance, carried ? e.kinds & ~kinds : e.kinds});
        DAG_RemoveEdge(dag, from, to);
        for (const Edge& e : keep)
            if (e.kinds) DAG_AddEdge(dag, from, e.node, e.latency, e.distance, e.kinds);
    };
    std::vector<Edge> carried = edgesOf(n->succCarried);
    for (const Edge& e : carried)
        if (e.kinds & DEP_FLOW) removeOnly(n, e.node, true, e.kinds);
    for (const Edge& e : carried)
        if ((e.kinds & DEP_FLOW) && (e.kinds & ~DEP_FLOW)) DAG_AddEdge(dag, n, e.node, 0, 0, e.kinds & ~DEP_FLOW);
    // A consumer may also read a definition of n that was not split. That dependence still leaves
    // from n, so it gets its distance-1 flow edge back, with the latency computed anew.
    for (const Edge& e : carried) {
        if (!Swpl_DefinesUsedBy(n, e.node)) continue;
        uint32_t kinds = DEP_FLOW;
        for (const Edge& f : edgesOf(n->succCarried))
            if (f.node == e.node) {
                // Kinds already on a carried edge to the same node are merged into the new one, so
                // a single edge carries them all.
                kinds |= f.kinds;
                removeOnly(n, e.node, true, f.kinds);
                break;
            }
        DAG_AddEdge(dag, n, e.node, DAGNode_StageLatency(n, e.node), 1, kinds);
    }
    std::vector<Edge> preds;
    for (DAGEdge* e = n->predEdges; e; e = e->next) preds.push_back({e->node, DAGEdge_Latency(e), DAGEdge_Distance(e), DAGEdge_Kinds(e)});
    // Only edges that are purely anti are taken as stale here; a predecessor edge that also has
    // another kind is left alone.
    for (const Edge& p : preds)
        if (p.kinds == DEP_ANTI) removeOnly(p.node, n, false, DEP_ANTI);
    for (const Edge& p : preds) {
        // Example: P reads x and n wrote x. Now n writes t and the copy writes x, so the edge P to
        // n is gone and P to the copy is added, which keeps P's read ahead of the new value.
        if (Swpl_UsesDefinedBy(p.node, n)) DAG_AddEdge(dag, p.node, n, 0, 0, DEP_ANTI);
        for (DAGNode* c : copies)
            if (Swpl_UsesDefinedBy(p.node, c)) DAG_AddEdge(dag, p.node, c, 0, 0, DEP_ANTI);
    }
}

// Builds one copy statement per recorded variable, then lets n write the temporaries, and rewires
// last. The steps depend on each other, so their order must stay.
void Swpl_SplitNode(DAG* dag, NodeDepInfo* info)
{
    FILE* f = Swpl_Dump();
    DAGNode* n = info->Node;
    if (traceLevel() > 0) {
        std::fprintf(f, "; Split Node: <<\n");
        DAGNode_Dump(f, n);
        std::fprintf(f, "; >>\n");
    }
    std::vector<DAGNode*> copies;
    for (int32_t i = 0; i < BAG_Size(info->Vars); ++i) {
        auto* v = static_cast<VarDepInfo*>(BAG_At(info->Vars, i));
        ILNode* t = SwplLil_NewTempLike(v->Var);
        ILNode* d = IL_CopyTree(v->Var);
        ILNode* c = SwplLil_MakeStmtHead(SwplLil_MakeCopy(d, t));
        DAGNode* cn = DAG_AddStmtNode(dag, c);
        copies.push_back(cn);
        v->Temp = t;
        v->CopyNode = cn;
        // The total delay is unchanged: a carried edge of latency 7 becomes 7 at distance 0 from n
        // to the copy, plus 0 at distance 1 from the copy to the consumer.
        DAG_AddEdge(dag, n, cn, v->Latency, 0, DEP_FLOW);
        // Reads the original carried edges of n, so it has to run before Swpl_RewireSplitNode
        // removes them.
        for (DAGEdge* e = n->succCarried; e; e = e->next)
            if ((DAGEdge_Kinds(e) & DEP_FLOW) && usesObjectOf(e->node, v->Var)) DAG_AddEdge(dag, cn, e->node, 0, 1, DEP_FLOW);
    }
    // The exchange waits for the loop above, which matches consumers through v->Var while that
    // leaf still names the variable.
    for (int32_t i = 0; i < BAG_Size(info->Vars); ++i) {
        auto* v = static_cast<VarDepInfo*>(BAG_At(info->Vars, i));
        IL_SwapNodes(v->Var, v->Temp);
    }
    DAGNode_RefreshRefs(n);
    Swpl_RewireSplitNode(dag, n, copies);
}

// Returns a record even when nothing is split, so callers can pass it on to undo and delete
// without a special case.
SplitDependenceRecord* Swpl_SplitFlowDependences(DAG* dag)
{
    auto* r = static_cast<SplitDependenceRecord*>(SwplMem_Alloc(sizeof(SplitDependenceRecord), "SplitDependenceRecord"));
    r->nodes = BAG_Create(5);
    if (!Swpl_CanSplitFlowDependences()) return r;
    FILE* f = Swpl_Dump();
    if (traceLevel() > 0) {
        std::fprintf(f, "; Before Split dependence: ");
        DAG_Dump(f, dag);
    }
    if (DAGNode* n = dag->first) {
        // The nodes form a ring, hence the end test against dag->first; an empty graph has a null
        // first node.
        do {
            if (n->stmt && Swpl_IsPreloadCandidate(n->stmt))
                for (DAGEdge* e = n->succCarried; e; e = e->next)
                    if ((DAGEdge_Kinds(e) & DEP_FLOW) &&
                        DAGEdge_Latency(e) > opt_lopt_modulo_schedule_min_latency_to_split_inter_iteration_flow_dependence) {
                        if (traceLevel() > 0) std::fprintf(f, "; Check: DN%d -> DN%d\n", n->number, e->node->number);
                        Swpl_RecordSplitCandidate(r, n, e->node, DAGEdge_Latency(e));
                    }
            n = n->next;
        } while (n != dag->first);
    }
    // Splitting starts after the scan is complete, since it adds nodes to the ring and changes the
    // carried lists the scan walks.
    for (int32_t i = 0; i < BAG_Size(r->nodes); ++i) Swpl_SplitNode(dag, static_cast<NodeDepInfo*>(BAG_At(r->nodes, i)));
    if (traceLevel() > 0) {
        std::fprintf(f, "; After Split dependence: ");
        DAG_Dump(f, dag);
    }
    return r;
}

int32_t Swpl_CanSplitFlowDependences(void) { return opt_md_ppc && opt_lopt_modulo_schedule_estimate_pvp_reg ? 1 : 0; }

// Exchanges the leaves a second time, which puts the variables back into the statements. Copy
// nodes and DAG edges are not touched. Entries without a temporary were never split and are
// skipped. Call it before Swpl_DeleteSplitDependences, which releases the bags read here.
void Swpl_UndoSplitDependences(SplitDependenceRecord* r)
{
    for (int32_t i = 0; r && i < BAG_Size(r->nodes); ++i) {
        auto* info = static_cast<NodeDepInfo*>(BAG_At(r->nodes, i));
        for (int32_t k = 0; k < BAG_Size(info->Vars); ++k) {
            auto* v = static_cast<VarDepInfo*>(BAG_At(info->Vars, k));
            if (v->Temp) IL_SwapNodes(v->Temp, v->Var);
        }
    }
}

void Swpl_DeleteSplitDependences(SplitDependenceRecord* r)
{
    if (!r) return;
    for (int32_t i = 0; i < BAG_Size(r->nodes); ++i) {
        auto* info = static_cast<NodeDepInfo*>(BAG_At(r->nodes, i));
        BAG_Delete(info->Vars);
        SwplMem_Free(info, "NodeDepInfoImplementation");
    }
    BAG_Delete(r->nodes);
    SwplMem_Free(r, "SplitDependenceRecord");
}
