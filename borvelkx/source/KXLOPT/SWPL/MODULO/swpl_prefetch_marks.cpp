/*
 * Prefetches of a pipelined loop.  Every memory stream gets one PREFETCH per
 * cache line of kernel iterations, its address pushed ahead by the memory
 * latency and one line in the direction the stream moves; the access-method
 * bits of the copies say which requests the pipeliner has handled.
 */
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

constexpr uint32_t kRequest1 = 0x08, kRequest2 = 0x80;

bool isConst(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

ILNode* exprOf(ILNode* s)
{
    while (s && IL_Kind(s) == IL_LIL_STMT_HEAD) s = IL_Op(s, 1);
    return s;
}

/* The LOAD source or STORE destination that is the whole side of an assignment. */
ILNode* accessOf(ILNode* a)
{
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN) return nullptr;
    if (IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD) return IL_Op(a, 2);
    if (IL_Op(a, 1) && IL_Kind(IL_Op(a, 1)) == IL_STORE) return IL_Op(a, 1);
    return nullptr;
}

template <class F> void eachAccess(ILNode* stmt, F&& f)
{
    ILNode* x = exprOf(stmt);
    if (!x) return;
    if (IL_Kind(x) == IL_COMBINE) {
        for (ILNode* e : IL_Elements(x))
            if (ILNode* m = accessOf(exprOf(e))) f(m);
        return;
    }
    if (ILNode* m = accessOf(x)) f(m);
}

RefPoint* memRefOf(const ILNode* access)
{
    const ILNode* m = access ? IL_Op(access, 3) : nullptr;
    return m ? RP(m) : nullptr;
}

void moveBits(RefPoint* r, uint32_t shift)
{
    if (!r) return;
    if (r->AccessMethod & kRequest1) r->AccessMethod = (r->AccessMethod & ~kRequest1) | (kRequest1 << shift);
    if (r->AccessMethod & kRequest2) r->AccessMethod = (r->AccessMethod & ~kRequest2) | (kRequest2 << shift);
}

bool hasRequest(const RefPoint* r) { return r && (r->AccessMethod & (kRequest1 | kRequest2)); }

void replaceOperand(ILNode* old, ILNode* fresh)
{
    IL_SwapNodes(old, fresh);
    IL_DetachNode(old);
    IL_WalkTreePostOrder(old, IL_FreeNode);
}

ILNode* constOf(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX ? SwplLil_MakeIntConst((int32_t)v) : SwplLil_MakeConst64(v);
}

bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && SwplLil_IsVariableLeaf(a) && Get_Object_Of_Node(a) && Get_Object_Of_Node(a) == Get_Object_Of_Node(b);
}

int32_t trace() { return opt_lopt_modulo_schedule_trace_prefetch_elimination; }

void dumpStmt(FILE* f, ILNode* s)
{
    if (ILNode* x = exprOf(s)) LIL_DumpNode(f, x);
}

bool baseMovesFar(ILNode* b, Schedule* K)
{
    if (!SwplLil_IsVariableLeaf(b)) return true;
    int64_t sum = 0;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, K);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it))
        for (int32_t i = 0; n->defs && i < BAG_Size(n->defs); ++i) {
            if (!sameObject(static_cast<ILNode*>(BAG_At(n->defs, i)), b)) continue;
            int64_t inc = 0;
            if (!AccessMethod_DefIncrement(n->stmt, b, &inc)) return true;
            sum += (int32_t)inc;
        }
    return Swpl_CacheLine() < std::llabs(sum);
}

void removeAlongStream(ILNode* v, DAGNode* X, Schedule* K, int32_t budget, BitVector* bits)
{
    FILE* f = Swpl_Dump();
    if (trace() > 0) {
        std::fprintf(f, "; Remove PF/%d[", budget);
        LIL_DumpOperation(f, v);
        std::fprintf(f, "]: ");
        dumpStmt(f, X->stmt);
        std::fprintf(f, "\n");
    }
    BitVector_Set(bits, X->number);
    bool spare = false, after = false;
    const int32_t B = opt_lopt_modulo_schedule_max_array_buffer_size;
    for (int32_t r = Schedule_GetMinIndex(K); r <= Schedule_GetMaxIndex(K); ++r) {
        ScheduleEntry* e = Schedule_GetCycleEntries(K, r);
        for (int32_t k = 0; e && k < ScheduleEntry_NodeCount(e); ++k) {
            DAGNode* Y = ScheduleEntry_GetNode(e, k);
            if (!after) {
                after = Y == X;
                continue;
            }
            for (int32_t i = 0; Y->defs && i < BAG_Size(Y->defs); ++i) {
                if (!sameObject(static_cast<ILNode*>(BAG_At(Y->defs, i)), v)) continue;
                int64_t inc = 0;
                if (!AccessMethod_DefIncrement(Y->stmt, v, &inc)) return;
                budget -= (int32_t)inc;
            }
            if (budget < 1) {
                budget += B;
                spare = true;
            }
            if (Y->gsIndex != X->gsIndex) continue;
            BitVector_Set(bits, Y->number);
            bool request = false;
            eachAccess(Y->stmt, [&](ILNode* m) { request = request || hasRequest(memRefOf(m)); });
            if (request) {
                if (!spare) AccessMethod_MarkRemovedInKernel(Y->stmt);
                if (trace() > 0) {
                    std::fprintf(f, "; %sremove PF/%d: ", spare ? "not " : "", budget);
                    dumpStmt(f, Y->stmt);
                    std::fprintf(f, "\n");
                }
            }
            spare = false;
        }
    }
}

} // namespace

int32_t Swpl_CacheLine(void)
{
    return opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0 ? 128 : 32;
}

int32_t Vpf_Distance(int32_t latency, int32_t II)
{
    if (II <= 0) return 1;
    return latency / II + 1 + (latency % II > 0 ? 1 : 0);
}

int64_t Vpf_PrefetchOffset(int64_t offset, int64_t inc, int32_t d)
{
    const int64_t s = inc < 0 ? -1 : 1;
    return offset + s * Swpl_CacheLine() + d * inc;
}

void Vpf_SetPrefetchDistance(DAGNode* P, int32_t II, VarInfoTable* info)
{
    ILNode* x = exprOf(P->stmt);
    const int32_t d = Vpf_Distance(MD_GetMemoryLatency(), II);
    VarInfoTable* v = VarInfoTable_Find(info, IL_Op(x, 1));
    if (!v) fail("variable not found");
    const int64_t inc = v->constInc ? SwplLil_GetConstValue(v->constInc) : 0;
    ILNode* off = IL_Op(x, 2);
    replaceOperand(off, constOf(Vpf_PrefetchOffset(SwplLil_GetConstValue(off), inc, d)));
}

VirtualPrefetchTable* Vpf_BuildTable(DAG* dag, int32_t II, int32_t n, int32_t EC, VarInfoTable* info)
{
    FILE* f = Swpl_Dump();
    if (n < 1) n = 1;
    const int32_t L = Swpl_CacheLine(), I = L / 8, Q = I * n;
    const int32_t count = (EC + 1) * n;
    auto** nodes = static_cast<DAGNode**>(SwplMem_Alloc(n * (int32_t)sizeof(DAGNode*), "DAGNode[]"));
    int32_t found = 0;
    if (DAGNode* x = dag->first) {
        do {
            if (x->flags & DN_VIRTUAL_PREFETCH) {
                if (found >= n) fail("Too many VPF");
                nodes[found++] = x;
            }
            x = x->next;
        } while (x != dag->first);
    }
    /* Every access takes the lowest free entry and one entry in Q after it
     * for each further cache line of kernel iterations; an access that
     * finds no room leaves the loop without the pipeliner's prefetches, and
     * the prefetch pass keeps its requests. */
    std::vector<char> taken((size_t)count, 0);
    bool room = found > 0;
    int32_t accesses = 0;
    for (DAGNode* m = dag->memoryAccesses; m && room; m = m->accessLink, ++accesses) {
        int32_t j = 0;
        while (j < count && taken[(size_t)j]) ++j;
        for (int32_t it = 0, e = j; it < EC && room; it += I, e += Q) {
            if (e >= count) room = false;
            else taken[(size_t)e] = 1;
        }
    }
    if (!room) {
        SwplMem_Free(nodes, "DAGNode[]");
        if (opt_lopt_dump_modulo_schedule) std::fprintf(f, "#VPF = %d/ #EXP = %d: no room for the accesses\n", n, EC);
        return nullptr;
    }
    auto* t = static_cast<VirtualPrefetchTable*>(SwplMem_Alloc(sizeof(VirtualPrefetchTable), "VirtualPrefetchTable"));
    t->count = count;
    t->entries = static_cast<VirtualPrefetchEntry*>(
        SwplMem_Alloc(count * (int32_t)sizeof(VirtualPrefetchEntry), "VirtualPrefetchEntryImplementation[]"));
    for (int32_t i = 0; i < count; ++i) t->entries[i] = VirtualPrefetchEntry{i + 1 < count ? &t->entries[i + 1] : nullptr, nullptr, nullptr, nullptr};
    if (opt_lopt_dump_modulo_schedule) {
        std::fprintf(f, "#VPF = %d/ #EXP = %d/ I/CB = %d/ #PF/CB = %d: <<\n", n, EC, I, Q);
        for (DAGNode* m = dag->memoryAccesses; m; m = m->accessLink) {
            std::fprintf(f, "  PREFETCH for <<\n");
            DAGNode_Dump(f, m);
            std::fprintf(f, "  >>\n");
        }
        std::fprintf(f, ">>\n");
    }
    int32_t v = 0;
    for (DAGNode* M = dag->memoryAccesses; M; M = M->accessLink) {
        DAGNode* V = nodes[v];
        if (opt_lopt_dump_modulo_schedule) {
            std::fprintf(f, "# Gen PF <<\n");
            DAGNode_Dump(f, M);
            std::fprintf(f, ">>\n");
        }
        int32_t j = 0;
        while (j < count && t->entries[j].virtualNode) ++j;
        for (int32_t it = 0, e = j; it < EC; it += I, e += Q) {
            if (opt_lopt_dump_modulo_schedule) std::fprintf(f, "#\t iteration=%2d: offset=%2d: index=%d\n", it, j, e);
            VirtualPrefetchEntry& entry = t->entries[e];
            DAGNode* P = DAG_AddStmtNode(dag, SwplLil_MakePrefetchFromAccess(M->stmt));
            entry.virtualNode = V;
            entry.accessNode = M;
            entry.prefetchNode = P;
            Vpf_SetPrefetchDistance(P, II, info);
        }
        if (++v == found) v = 0;
    }
    SwplMem_Free(nodes, "DAGNode[]");
    return t;
}

DAGNode* Vpf_GetPrefetch(VirtualPrefetchTable* t, int32_t e)
{
    if (opt_lopt_dump_modulo_schedule) std::fprintf(Swpl_Dump(), "Get %dth PF from VFP table.\n", e);
    if (!t || e < 0 || e >= t->count) return nullptr;
    return t->entries[e].prefetchNode;
}

void Vpf_Dump(FILE* f, VirtualPrefetchTable* t)
{
    std::fprintf(f, "VPF Table<<\n");
    int32_t i = 0;
    for (VirtualPrefetchEntry* e = t ? t->entries : nullptr; e; e = e->next, ++i) {
        std::fprintf(f, "%d:[\n", i);
        if (e->virtualNode) DAGNode_Dump(f, e->virtualNode);
        std::fprintf(f, "#   mem = <<\n");
        if (e->accessNode) DAGNode_Dump(f, e->accessNode);
        std::fprintf(f, "    >>\n#   prefetch = <<\n");
        if (e->prefetchNode) DAGNode_Dump(f, e->prefetchNode);
        std::fprintf(f, "    >>\n]\n");
    }
    std::fprintf(f, ">>\n");
}

void Vpf_DeleteTable(VirtualPrefetchTable* t)
{
    if (!t) return;
    SwplMem_Free(t->entries, "VirtualPrefetchEntryImplementation[]");
    SwplMem_Free(t, "VirtualPrefetchTable");
}

void AccessMethod_MarkCopiedStmt(ILNode* stmt)
{
    IL_VisitPreOrder(stmt, [](ILNode* n) {
        if (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE) moveBits(memRefOf(n), 2);
    });
}

void AccessMethod_MarkCopiedBlock(BBlock* block)
{
    for (ILNode* s : IL_Stmts(block)) AccessMethod_MarkCopiedStmt(s);
}

void AccessMethod_MarkRemovedInKernel(ILNode* stmt)
{
    eachAccess(stmt, [](ILNode* m) { moveBits(memRefOf(m), 1); });
}

int32_t AccessMethod_NotNeededInCopy(DAGNode* node, int32_t K, int32_t EC, VarInfoTable* V)
{
    (void)EC;
    if (K == 0) return 0;
    ILNode* access = nullptr;
    eachAccess(node->stmt, [&](ILNode* m) {
        if (!access) access = m;
    });
    if (!access) return 0;
    ILNode* stream = SwplLil_IsVariableLeaf(IL_Op(access, 1)) ? IL_Op(access, 1)
                     : SwplLil_IsVariableLeaf(IL_Op(access, 2)) ? IL_Op(access, 2)
                                                                 : nullptr;
    RefPoint* r = memRefOf(access);
    if (!stream || !r) return 0;
    FILE* f = Swpl_Dump();
    if (trace() > 0) {
        std::fprintf(f, "; K=%d: ", K);
        dumpStmt(f, node->stmt);
        std::fprintf(f, "\n");
    }
    VarInfoTable* v = hasRequest(r) ? VarInfoTable_Find(V, stream) : nullptr;
    if (v && isConst(v->constInc)) {
        const int64_t inc = SwplLil_GetConstValue(v->constInc);
        /* a stream that does not move stays on its line: no copy's request
         * can be told from another's, so all of them stay */
        if (inc != 0) {
            int64_t interval = Swpl_CacheLine() / inc;
            if (interval < 0) interval = -interval;
            if (interval == 0) interval = 1;
            if (trace() > 0) std::fprintf(f, ";\tinc=%lld/int=%d\n", (long long)inc, (int32_t)interval);
            if (K % interval != 0) {
                if (trace() > 0) std::fprintf(f, ";\tnot required\n");
                return 1;
            }
        }
    }
    if (trace() > 0) std::fprintf(f, ";\trequired\n");
    return 0;
}

int32_t AccessMethod_DefIncrement(ILNode* stmt, const ILNode* v, int64_t* inc)
{
    ILNode* x = exprOf(stmt);
    if (!x) return 0;
    if (IL_Kind(x) == IL_COMBINE) {
        for (ILNode* e : IL_Elements(x))
            if (AccessMethod_DefIncrement(e, v, inc)) return 1;
        return 0;
    }
    if (IL_Kind(x) == IL_LIL_ASSIGN) {
        if (!sameObject(IL_Op(x, 1), v)) return 0;
        x = IL_Op(x, 2);
    }
    if (!x || (IL_Kind(x) != IL_INT_ADD && IL_Kind(x) != IL_INT_SUB)) return 0;
    const int64_t sign = IL_Kind(x) == IL_INT_SUB ? -1 : 1;
    if (sameObject(IL_Op(x, 1), v) && isConst(IL_Op(x, 2))) {
        *inc = sign * SwplLil_GetConstValue(IL_Op(x, 2));
        return 1;
    }
    if (sameObject(IL_Op(x, 2), v) && isConst(IL_Op(x, 1))) {
        *inc = sign * SwplLil_GetConstValue(IL_Op(x, 1));
        return 1;
    }
    return 0;
}

void AccessMethod_RemoveRedundant(Schedule* K, int32_t II)
{
    if (opt_lopt_modulo_schedule_conservatively_remove_access_method) {
        int32_t top = 0;
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, K);
        for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it))
            if (n->number > top) top = n->number;
        BitVector* bits = BitVector_Create(top + 1);
        for (int32_t r = Schedule_GetMinIndex(K); r <= Schedule_GetMaxIndex(K); ++r) {
            ScheduleEntry* e = Schedule_GetCycleEntries(K, r);
            for (int32_t k = 0; e && k < ScheduleEntry_NodeCount(e); ++k) {
                DAGNode* X = ScheduleEntry_GetNode(e, k);
                if (BitVector_Test(bits, X->number)) continue;
                eachAccess(X->stmt, [&](ILNode* m) {
                    if (!memRefOf(m)) return;
                    ILNode* a = IL_Op(m, 1);
                    ILNode* b = IL_Op(m, 2);
                    if (SwplLil_IsVariableLeaf(a) && isConst(b))
                        removeAlongStream(a, X, K, opt_lopt_modulo_schedule_max_array_buffer_size, bits);
                    else if (SwplLil_IsVariableLeaf(b) && isConst(a))
                        removeAlongStream(b, X, K, opt_lopt_modulo_schedule_max_array_buffer_size, bits);
                });
            }
        }
        BitVector_Delete(bits);
        return;
    }
    for (int32_t r = Schedule_GetMinIndex(K); r <= Schedule_GetMaxIndex(K); ++r) {
        if (r < II) continue;
        ScheduleEntry* e = Schedule_GetCycleEntries(K, r);
        for (int32_t k = 0; e && k < ScheduleEntry_NodeCount(e); ++k)
            eachAccess(ScheduleEntry_GetNode(e, k)->stmt, [&](ILNode* m) {
                if (memRefOf(m) && !baseMovesFar(IL_Op(m, 1), K)) moveBits(memRefOf(m), 1);
            });
    }
}

void BaseCommon_AdjustUse(DAGNode* N, Schedule* S, ILNode* L, VarInfoTable* V)
{
    if (!RP(L) || RP_Kind(RP(L)) != REF_USE) return;
    DAGNode* D = nullptr;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, S);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it))
        for (int32_t i = 0; n->defs && i < BAG_Size(n->defs); ++i)
            if (sameObject(static_cast<ILNode*>(BAG_At(n->defs, i)), L)) D = n;
    if (!N) fail("No use node found");
    if (!D || D == N) return;
    const int32_t dPos = Modulo_EntryPosition(D) + 4 * D->cycle;
    const int32_t uPos = Modulo_EntryPosition(N) + 4 * N->cycle;
    const int32_t II = Schedule_GetII(S);
    int32_t k = (uPos - dPos - 1) / (4 * II);
    const int32_t left = Expand_Context.lastStageIteration - Expand_Context.stageIteration;
    if (k >= left) k = left;
    const int64_t delta = -(int64_t)k * (V && V->constInc ? SwplLil_GetConstValue(V->constInc) : 0);
    FILE* f = Swpl_Dump();
    const bool dump = opt_lopt_dump_modulo_inter_iteration_base_commonning;
    if (dump) {
        std::fprintf(f, "# Apply/BaseCommonning<<II=%d/", II);
        LIL_DumpOperation(f, L);
        std::fprintf(f, "/\nDEF: ");
        DAGNode_Dump(f, D);
        std::fprintf(f, "USE: ");
        DAGNode_Dump(f, N);
    }
    if (uPos < dPos) fail("Unexpected DU ordering");
    if (delta != 0) {
        ILNode* p = IL_Parent(L);
        if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD) p = IL_Parent(p);
        ILNode* c = nullptr;
        if (p && IL_Op(p, 1) == L) c = IL_Op(p, 2);
        else if (p && IL_Op(p, 2) == L) c = IL_Op(p, 1);
        else fail("Unexpected type of node");
        if (!isConst(c)) {
            if (dump) std::fprintf(f, ">>\n");
            fail("Not const node");
        }
        const int64_t old = SwplLil_GetConstValue(c);
        const int64_t v = old + delta;
        ILNode* fresh = IL_Kind(c) == IL_IMMEDIATE ? SwplLil_MakeSmallImmediate(v) : nullptr;
        if (!fresh) fresh = constOf(v);
        replaceOperand(c, fresh);
        if (dump) std::fprintf(f, "# Replace: %lld => %lld\n", (long long)old, (long long)v);
    }
    if (dump) std::fprintf(f, ">>\n");
}
