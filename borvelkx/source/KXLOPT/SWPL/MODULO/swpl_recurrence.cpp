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
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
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
    /* two reads never depend on each other, whatever the array test says */
    if (!Modulo_StmtHasStore(a->stmt) && !Modulo_StmtHasStore(b->stmt)) return;
    int64_t distance = 0;
    const int D = Get_Array_Dependence_For_DAG(a->memRef, b->memRef, &distance);
    /* an unknown distance may be the next iteration's: the nearest is the
     * strictest, and leaving the edge out lets a later iteration's access
     * pass one it depends on */
    if (distance == AFLOW_DISTANCE_UNKNOWN) distance = 1;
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

int32_t Swpl_MaxLoadRemovalInc(LoadRemovalInfoSet* set)
{
    /* every record counts, removable or not: the window must span the
     * widest step any base takes, whether or not its loads went away */
    int32_t span = 0;
    for (int32_t i = 0; set && set->infos && i < BAG_Size(set->infos); ++i) {
        const int32_t inc = static_cast<int32_t>(static_cast<uint32_t>(
            static_cast<uint64_t>(static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i))->Inc)));
        if (inc >= span) span = inc;
    }
    return span;
}

void Swpl_AddScalarRecurrence(DAGNode* a, DAGNode* b, VarInfoTable* info, DAG* dag)
{
    if (!a->refs || !b->refs) return;
    FILE* f = Swpl_Dump();
    for (int32_t i = 0; i < BAG_Size(a->refs); ++i) {
        auto* r = static_cast<ILNode*>(BAG_At(a->refs, i));
        for (int32_t j = 0; j < BAG_Size(b->refs); ++j) {
            auto* s = static_cast<ILNode*>(BAG_At(b->refs, j));
            if (!RP(r) || !RP(s) || !DAG_RefsMayConflict(r, s)) continue;
            /* only scalars and temporaries have entries: a register or a
             * member that may conflict carries no induction to correct */
            const Object* o = RP(r)->Object;
            if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)) continue;
            VarInfoTable* e = VarInfoTable_Find(info, r);
            if (!e) fail("variable not found");
            if ((e->role == 'B' || e->role == 'O') && e->incStmt && !(e->flags & VI_HAS_REGISTER) &&
                !((e->flags & VI_FLOW) && (!opt_lopt_support_mb || (e->flags & VI_ANTI))))
                continue;
            if (!(e->flags & VI_RECURRENT)) continue;
            int64_t distance = 0;
            const int D = Get_Array_Dependence_For_DAG(r, s, &distance);
            if (D == 0) continue;
            if (opt_lopt_dump_modulo_schedule) {
                std::fprintf(f, "REC: Node-%02d -> Node-%02d: ", a->number, b->number);
                std::fprintf(f, " true scalar/");
                LIL_DumpOperation(f, r);
                std::fprintf(f, "\n");
            }
            if (D == 4) continue;
            /* a reaches b only round the back edge (a comes later in the
             * body), so a scalar's dependence is on the next iteration
             * whatever the array test says of its distance */
            if (distance < 1) distance = 1;
            DAG_AddEdge(dag, a, b, DAGNode_StageLatency(a, b), static_cast<int32_t>(distance > 127 ? 127 : distance),
                        static_cast<uint32_t>(D) & 7u);
        }
    }
}

void Swpl_CorrectRecurrences(DAG* dag, VarInfoTable* info)
{
    FILE* f = Swpl_Dump();
    if (opt_lopt_dump_modulo_schedule) {
        std::fprintf(f, "Before Rec Create ");
        DAG_Dump(f, dag);
    }
    /* the nodes as they stand now: the edges added do not add nodes */
    forEachNode(dag, [&](DAGNode* a) {
        if (a->flags & DN_VIRTUAL_PREFETCH) return;
        forEachNode(dag, [&](DAGNode* b) {
            if (b->flags & DN_VIRTUAL_PREFETCH) return;
            Swpl_AddMemoryRecurrence(a, b, dag);
            if (a->number > b->number) Swpl_AddScalarRecurrence(a, b, info, dag);
        });
    });
    if (opt_lopt_dump_modulo_schedule) {
        std::fprintf(f, "After  Rec Create ");
        DAG_Dump(f, dag);
    }
}

namespace {

bool inSet(BAG* bag, const void* x)
{
    for (int32_t i = 0; bag && i < BAG_Size(bag); ++i)
        if (BAG_At(bag, i) == x) return true;
    return false;
}

bool objectIn(BAG* leaves, BAG* objects)
{
    for (int32_t i = 0; leaves && i < BAG_Size(leaves); ++i)
        if (inSet(objects, Get_Object_Of_Node(static_cast<ILNode*>(BAG_At(leaves, i))))) return true;
    return false;
}

void addObjects(BAG* objects, BAG* leaves)
{
    for (int32_t i = 0; leaves && i < BAG_Size(leaves); ++i) {
        Object* o = Get_Object_Of_Node(static_cast<ILNode*>(BAG_At(leaves, i)));
        if (o && !inSet(objects, o)) BAG_Add(objects, o);
    }
}

/* The nodes reached from n along intra-iteration edges (flowOnly: flow edges only), n not included. */
void reachFrom(DAGNode* n, BitVector* set, bool flowOnly)
{
    for (DAGEdge* e = n->succEdges; e; e = e->next) {
        if (flowOnly && !(DAGEdge_Kinds(e) & DEP_FLOW)) continue;
        if (BitVector_Test(set, e->node->number)) continue;
        BitVector_Set(set, e->node->number);
        reachFrom(e->node, set, flowOnly);
    }
}

void ancestorsOf(DAGNode* n, BitVector* set)
{
    for (DAGEdge* e = n->predEdges; e; e = e->next) {
        if (BitVector_Test(set, e->node->number)) continue;
        BitVector_Set(set, e->node->number);
        ancestorsOf(e->node, set);
    }
}

void printSet(FILE* f, const char* title, DAGNode* x, DAG* dag, BitVector* set)
{
    std::fprintf(f, title, x->number);
    bool first = true;
    forEachNode(dag, [&](DAGNode* n) {
        if (!BitVector_Test(set, n->number)) return;
        std::fprintf(f, "%sDN%d", first ? "" : ", ", n->number);
        first = false;
    });
    std::fprintf(f, "}\n");
}

/* Takes the update out of a copy's statement; true when the statement is
 * then a plain copy that the DAG can drop. */
bool makeNonRecurrent(DAGNode* c)
{
    ILNode* head = c->stmt;
    if (!head || IL_Kind(head) != IL_LIL_STMT_HEAD) fail("Not stmt head");
    ILNode* s = IL_Op(head, 1);
    if (s && IL_Kind(s) == IL_COMBINE) {
        const int32_t n = IL_ListLength(s);
        if (n < 2) fail("lack of child of combine");
        if (n > 2) fail("more than 2 child of combine");
        ILNode* second = IL_NextElement(IL_ListFirst(s));
        if (second && IL_Kind(second) == IL_LIL_ASSIGN && IL_Op(second, 2) && IL_Kind(IL_Op(second, 2)) == IL_LOAD) {
            ILNode* load = IL_CopyTree(second);
            IL_SwapNodes(load, s);
            IL_DetachNode(s);
            IL_WalkTreePostOrder(s, IL_FreeNode);
            DAGNode_RefreshRefs(c);
        }
        return false;
    }
    if (s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2)) {
        ILNode* src = IL_Op(s, 2);
        const int32_t k = IL_Kind(src);
        const Object* d = Get_Object_Of_Node(IL_Op(s, 1));
        if ((k == IL_INT_ADD || k == IL_INT_SUB || k == IL_FLOAT_ADD || k == IL_FLOAT_SUB) && d) {
            for (int32_t i = 1; i <= 2; ++i) {
                ILNode* op = IL_Op(src, i);
                if (!op || !SwplLil_IsVariableLeaf(op) || Get_Object_Of_Node(op) != d) continue;
                ILNode* copy = IL_NewNode(k == IL_INT_ADD || k == IL_INT_SUB ? IL_INT_COPY : IL_FLOAT_COPY);
                const TypePair type = IL_GetNodeType(op);
                IL_SetNodeType(copy, type.Attribute, type.TypeCode);
                ILNode* kept = IL_CopyTree(op);
                IL_SetOp(copy, 1, kept);
                IL_SetParent(kept, copy);
                IL_SwapNodes(copy, src);
                IL_DetachNode(src);
                IL_WalkTreePostOrder(src, IL_FreeNode);
                DAGNode_RefreshRefs(c);
                return true;
            }
        }
    }
    DAGNode_Dump(Swpl_Dump(), c);
    fail("unexpected type of recurrence");
}

bool updatesWhatItReads(const DAGNode* n)
{
    if (!n->defs || !n->uses) return false;
    for (int32_t i = 0; i < BAG_Size(n->defs); ++i) {
        const Object* o = Get_Object_Of_Node(static_cast<ILNode*>(BAG_At(n->defs, i)));
        for (int32_t j = 0; o && j < BAG_Size(n->uses); ++j)
            if (Get_Object_Of_Node(static_cast<ILNode*>(BAG_At(n->uses, j))) == o) return true;
    }
    return false;
}

struct Duplication {
    DAG* dag;
    int32_t L;
    BAG* raised;
    FILE* f;
    bool trace;

    DAGNode* copyOf(Vector* from, Vector* to, const DAGNode* n)
    {
        for (int32_t i = 0; i < Vector_Size(from); ++i)
            if (Vector_At(from, i) == n) return static_cast<DAGNode*>(Vector_At(to, i));
        fail("copy not found");
    }

    void copyTarget(BitVector* target, DAGNode* X, DAGNode* Y, DAGNode* P)
    {
        Vector* originals = Vector_Create(8);
        Vector* copies = Vector_Create(8);
        BAG* removable = BAG_Create(4);
        forEachNode(dag, [&](DAGNode* n) {
            if ((n->flags & DN_COPY) || !BitVector_Test(target, n->number)) return;
            DAGNode* c = DAG_AddCopyNode(n, dag);
            if (updatesWhatItReads(n) && makeNonRecurrent(c)) BAG_Add(removable, c);
            if (trace) std::fprintf(f, "; Copy: DN%d -> DN%d\n", n->number, c->number);
            Vector_Put(originals, Vector_Size(originals), n);
            Vector_Put(copies, Vector_Size(copies), c);
        });
        for (int32_t i = 0; i < Vector_Size(originals); ++i) {
            auto* n = static_cast<DAGNode*>(Vector_At(originals, i));
            auto* c = static_cast<DAGNode*>(Vector_At(copies, i));
            if (n == X) continue;
            if (trace) {
                DAG_Dump(f, dag);
                std::fprintf(f, "; Node: DN%d[DN%d] { ", n->number, c->number);
            }
            for (DAGEdge* e = n->succEdges; e; e = e->next) {
                DAGNode* t = copyOf(originals, copies, e->node);
                if (trace) std::fprintf(f, "DN%d[DN%d]", e->node->number, t->number);
                DAG_AddEdge(dag, c, t, DAGEdge_Latency(e), DAGEdge_Distance(e), DAGEdge_Kinds(e));
            }
            if (trace) std::fprintf(f, "}\n");
        }
        DAGNode* Xc = copyOf(originals, copies, X);
        DAGEdge* xy = DAGNode_FindEdge(X->succEdges, Y);
        if (!xy) fail("no edge between DAGNodes");
        DAG_AddEdge(dag, Xc, Y, DAGEdge_Latency(xy), DAGEdge_Distance(xy), DAGEdge_Kinds(xy));
        DAG_RemoveEdge(dag, X, Y);
        if (L > 0) {
            for (int32_t i = 0; i < Vector_Size(originals); ++i) {
                auto* c = static_cast<DAGNode*>(Vector_At(copies, i));
                if (trace)
                    std::fprintf(f, "; Connect: DN%d -> DN%d /L=%d\n",
                                 static_cast<DAGNode*>(Vector_At(originals, i))->number, c->number, L);
                DAG_AddEdge(dag, P, c, L, 0, DEP_SERIAL);
                if (DAGEdge* e = DAGNode_FindEdge(P->succEdges, c)) BAG_Add(raised, e);
                if (DAGEdge* e = DAGNode_FindEdge(c->predEdges, P)) BAG_Add(raised, e);
            }
        }
        for (int32_t i = 0; i < BAG_Size(removable); ++i) {
            auto* r = static_cast<DAGNode*>(BAG_At(removable, i));
            for (DAGEdge* in = r->predEdges; in; in = in->next)
                for (DAGEdge* out = r->succEdges; out; out = out->next)
                    DAG_AddEdge(dag, in->node, out->node, DAGEdge_Latency(in), DAGEdge_Distance(in),
                                DAGEdge_Kinds(in) | DAGEdge_Kinds(out));
            /* the raised records of the dropped node's edges go with them */
            for (int32_t j = BAG_Size(raised) - 1; j >= 0; --j) {
                auto* e = static_cast<DAGEdge*>(BAG_At(raised, j));
                if (e->node == r || DAGNode_FindEdge(r->succEdges, e->node) == e || DAGNode_FindEdge(r->predEdges, e->node) == e)
                    BAG_Remove(raised, e, nullptr);
            }
            DAG_DeleteNode(r, dag);
        }
        BAG_Delete(removable);
        Vector_Delete(originals);
        Vector_Delete(copies);
    }

    void tryDisconnect(DAGNode* X, DAGNode* Y, DAGNode* P)
    {
        if (trace) std::fprintf(f, "; Try Disconnect: DN%d -> DN%d/ PLD-DN%d\n", X->number, Y->number, P->number);
        const int32_t size = DAG_MaxNodeNumber(dag) + 1;
        BitVector* reaching = BitVector_Create(size);
        ancestorsOf(X, reaching);
        BitVector* target = BitVector_Create(size);
        BitVector_Copy(target, reaching);
        BitVector_Set(target, X->number);
        if (trace) {
            printSet(f, "; Reaching set to DN%d: {", X, dag, reaching);
            printSet(f, "; Target set to DN%d: {", X, dag, target);
        }
        bool ok = true;
        BAG* defined = BAG_Create(8);
        BAG* used = BAG_Create(8);
        forEachNode(dag, [&](DAGNode* n) {
            if (!ok || !BitVector_Test(reaching, n->number)) return;
            for (DAGEdge* e = n->succEdges; e && ok; e = e->next)
                if (!BitVector_Test(target, e->node->number)) {
                    if (trace) std::fprintf(f, "; Can't apply: dep to other/DN%d\n", e->node->number);
                    ok = false;
                }
            if (ok && (n->succCarried || n->predCarried)) {
                if (trace) std::fprintf(f, "; Can't apply: recurrence/DN%d\n", n->number);
                ok = false;
            }
            addObjects(defined, n->defs);
            addObjects(used, n->uses);
        });
        if (ok) {
            /* the nodes on a path from P to Y, P included and Y not */
            BitVector* fromP = BitVector_Create(size);
            reachFrom(P, fromP, false);
            BitVector_Set(fromP, P->number);
            forEachNode(dag, [&](DAGNode* n) {
                if (!ok || n == Y || !BitVector_Test(fromP, n->number)) return;
                BitVector* toY = BitVector_Create(size);
                reachFrom(n, toY, false);
                const bool onPath = BitVector_Test(toY, Y->number);
                BitVector_Delete(toY);
                if (onPath && (objectIn(n->defs, defined) || objectIn(n->defs, used) || objectIn(n->uses, defined))) ok = false;
            });
            BitVector_Delete(fromP);
        }
        BAG_Delete(defined);
        BAG_Delete(used);
        if (ok) copyTarget(target, X, Y, P);
        BitVector_Delete(reaching);
        BitVector_Delete(target);
    }
};

} // namespace

void Swpl_DuplicateNodes(DAG* dag, BAG* preloads, int32_t L, BAG* raised, VarInfoTable* info)
{
    Duplication d{dag, L, raised, Swpl_Dump(), opt_lopt_modulo_schedule_node_duplication_trace_level > 0};
    BAG* tried = BAG_Create(8);
    for (bool again = true; again;) {
        again = false;
        const int32_t M = DAG_MaxNodeNumber(dag);
        for (int32_t i = 0; i < BAG_Size(preloads) && !again; ++i) {
            auto* P = static_cast<DAGNode*>(BAG_At(preloads, i));
            BitVector* R = BitVector_Create(M + 1);
            reachFrom(P, R, true);
            for (DAGEdge* in = P->predEdges; in && !again; in = in->next) {
                if (!(DAGEdge_Kinds(in) & DEP_FLOW)) continue;
                DAGNode* X = in->node;
                for (DAGEdge* out = X->succEdges; out && !again; out = out->next) {
                    DAGNode* Y = out->node;
                    if (Y == P || !(DAGEdge_Kinds(out) & DEP_FLOW) || Y->number > M || !BitVector_Test(R, Y->number) ||
                        inSet(tried, X))
                        continue;
                    bool fits = false;
                    for (int32_t k = 0; X->defs && k < BAG_Size(X->defs) && !fits; ++k) {
                        auto* v = static_cast<ILNode*>(BAG_At(X->defs, k));
                        if (MD_GetValueAttrCode(v) == ATTR_FLOAT_8) continue;
                        const VarInfoTable* e = VarInfoTable_Find(info, v);
                        if (e && e->incStmt) continue;
                        BAG* one = BAG_Create(1);
                        BAG_Add(one, Get_Object_Of_Node(v));
                        fits = objectIn(Y->uses, one);
                        BAG_Delete(one);
                    }
                    if (!fits) continue;
                    BAG_Add(tried, X);
                    d.tryDisconnect(X, Y, P);
                    again = true;
                }
            }
            BitVector_Delete(R);
        }
    }
    BAG_Delete(tried);
}
