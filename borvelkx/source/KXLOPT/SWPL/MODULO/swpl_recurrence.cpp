/*
 * Changes to a loop body's DAG between building and scheduling it:
 * loop-carried edges the DAG lacks (from the array dependence test and the
 * induction variables), the marking of preloads with their raised edge
 * latencies, and the duplication of values that a preload's consumers would
 * otherwise keep alive across the preload latency.
 */
#include "ANALYZE/AFLOW/aflow_dag.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md.h"
#include "Option/kx_option.h"

namespace {

ILNode* exprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

} // namespace

int32_t DAGNode_StageLatency(const DAGNode* a, const DAGNode* b)
{
    if (opt_md_ppc) return MD_GetLatency(exprOf(a->stmt), exprOf(b->stmt), 1);
    MD_StageRecord* handle = nullptr;
    if (!MD_GetStageInfo(exprOf(a->stmt), &handle))
        LogicalError(__FILE__, __LINE__, 1, "Can't get stage info handle", nullptr);
    const int32_t stages = MD_GetStageTotalCycles(&handle);
    return stages > 0 ? stages - 1 : 0;
}

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

template <class F> void forEachNode(DAG* dag, F&& f)
{
    if (DAGNode* n = dag->first) {
        do {
            DAGNode* next = n->next;
            f(n);
            n = next;
        } while (n != dag->first);
    }
}

bool isFloat8Load(const ILNode* load, const ILNode* destination)
{
    const uint32_t h = IL_Header(load);
    const bool pair = destination && IL_Kind(destination) == IL_PAIR;
    if (h & (0x80000u | (1u << 21))) return pair;
    return MD_GetValueAttrCode(load) == ATTR_FLOAT_8 || pair;
}

bool candidateIn(ILNode* n, ILNode* assign)
{
    if (!n) return false;
    switch (IL_Kind(n)) {
    case IL_LIL_STMT_HEAD: return candidateIn(IL_Op(n, 1), nullptr);
    case IL_LIL_ASSIGN: return candidateIn(IL_Op(n, 2), n);
    case IL_COMBINE:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            if (candidateIn(e, nullptr)) return true;
        return false;
    case IL_LOAD: {
        if (!isFloat8Load(n, assign ? IL_Op(assign, 1) : nullptr)) return false;
        if (!opt_lopt_modulo_schedule_use_access_method) return true;
        const ILNode* m = IL_Op(n, 3);
        const uint32_t code = m && Dflow_IsRefNode(m) && RP(m) ? RP(m)->AccessMethod & 7u : 0u;
        return code == 4 || code == 5 || (code == 0 && opt_lopt_modulo_schedule_apply_preload_to_unknown_method);
    }
    default: return false;
    }
}

bool usesObject(const DAGNode* t, const Object* o)
{
    if (!t->uses || !o) return false;
    for (int32_t i = 0; i < BAG_Size(t->uses); ++i)
        if (Get_Object_Of_Node(static_cast<ILNode*>(BAG_At(t->uses, i))) == o) return true;
    return false;
}

/* The LOADs of a statement, through LIL_STMT_HEAD, LIL_ASSIGN and COMBINE. */
template <class F> void forEachLoad(ILNode* n, F&& f)
{
    if (!n) return;
    switch (IL_Kind(n)) {
    case IL_LIL_STMT_HEAD: forEachLoad(IL_Op(n, 1), f); return;
    case IL_LIL_ASSIGN: forEachLoad(IL_Op(n, 2), f); return;
    case IL_COMBINE:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e)) forEachLoad(e, f);
        return;
    case IL_LOAD: f(n); return;
    default: return;
    }
}

void addIncomingFrom(BAG* raised, DAGEdge* list, const DAGNode* source)
{
    for (DAGEdge* p = list; p; p = p->next)
        if (p->node == source) BAG_Add(raised, p);
}

} // namespace

void Swpl_AddMemoryRecurrence(DAGNode* a, DAGNode* b, DAG* dag)
{
    if (!a->memRef || !b->memRef) return;
    int64_t distance = 0;
    const int D = Get_Array_Dependence_For_DAG(a->memRef, b->memRef, &distance);
    const bool dump = opt_lopt_dump_modulo_schedule != 0;
    FILE* f = Swpl_Dump();
    if (dump) std::fprintf(f, "REC: Node-%02d -> Node-%02d: [D=0%03o/I=%d]", a->number, b->number, D, static_cast<int>(distance));
    if (D != 0 && distance >= 1) {
        if (dump) std::fprintf(f, " true memory.\n");
        DAG_AddEdge(dag, a, b, 0, static_cast<int32_t>(distance > 127 ? 127 : distance), (static_cast<uint32_t>(D) & 7u) | DEP_MEMORY);
    } else if (dump) {
        std::fprintf(f, " none.\n");
    }
}

int32_t Swpl_IsPreloadCandidate(ILNode* stmt) { return candidateIn(stmt, nullptr) ? 1 : 0; }

int32_t Swpl_UsesLoadedValue(const DAGNode* n, const DAGNode* t)
{
    if (!n->defs) return 0;
    for (int32_t i = 0; i < BAG_Size(n->defs); ++i) {
        auto* leaf = static_cast<ILNode*>(BAG_At(n->defs, i));
        ILNode* a = IL_ParentThroughLinks(leaf);
        while (a && IL_Kind(a) != IL_LIL_ASSIGN) a = IL_ParentThroughLinks(a);
        if (!a) fail("no assign node");
        if (IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD && usesObject(t, Get_Object_Of_Node(leaf))) return 1;
    }
    return 0;
}

BAG* Swpl_MarkPreloads(DAG* dag, int32_t latency, BAG* preloadNodes)
{
    BAG* raised = BAG_Create(20);
    forEachNode(dag, [&](DAGNode* n) {
        if (!Swpl_IsPreloadCandidate(n->stmt)) return;
        BAG_Add(preloadNodes, n);
        for (DAGEdge* e = n->succEdges; e; e = e->next) {
            if (!(DAGEdge_Kinds(e) & DEP_FLOW) || !Swpl_UsesLoadedValue(n, e->node)) continue;
            addIncomingFrom(raised, e->node->predEdges, n);
            BAG_Add(raised, e);
        }
        for (DAGEdge* e = n->succCarried; e; e = e->next) {
            if (!(DAGEdge_Kinds(e) & DEP_FLOW)) continue;
            addIncomingFrom(raised, e->node->predEdges, n);
            BAG_Add(raised, e);
        }
    });
    for (int32_t i = 0; i < BAG_Size(raised); ++i) {
        auto* e = static_cast<DAGEdge*>(BAG_At(raised, i));
        const int32_t l = (DAGEdge_Latency(e) + latency) & 0x7fff;
        e->word = DAGEdge_Pack(l, DAGEdge_Distance(e), DAGEdge_Kinds(e), DAGEdge_Recurrence(e), (e->word >> 31) & 1);
    }
    return raised;
}

void Swpl_UndoPreloads(BAG* preloadNodes, Loop* loop)
{
    for (int32_t i = 0; preloadNodes && i < BAG_Size(preloadNodes); ++i)
        forEachLoad(static_cast<DAGNode*>(BAG_At(preloadNodes, i))->stmt, [](ILNode* l) {
            IL_SetWord(l, 3, IL_Word(l, 3) & ~(uintptr_t{1} << 11));
        });
    const int32_t count = Swpl_ConvertPreloadsToPrefetch(loop);
    if (loop->LowLevelLoopInfo_ && loop->LowLevelLoopInfo_->Prefetch)
        loop->LowLevelLoopInfo_->Prefetch->StreamsToPrefetch = count;
}

int32_t Swpl_MaxLoadRemovalInc(LoadRemovalInfoSet*)
{
    /* no load-removal records are made yet: nothing raises the maximum */
    return 0;
}
