/*
 * Dependence DAG records: nodes, edges with their latency adjustments and
 * merging, deletion, combined nodes, the root and leaf caches and the dumps.
 *
 * Every edge is kept on both ends with the same word; a second insertion
 * between the same ordered pair merges into the first (larger latency, union
 * of kinds, the newest distance), so a pair has at most one intra-iteration
 * and one loop-carried edge per side.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md.h"
#include "MD/md_regs.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <cstring>
#include <initializer_list>

namespace {

// Labels given to SwplMem_Alloc and to the matching SwplMem_Free. A record is released under the
// label it was allocated with, so keep both calls on the same constant.
const char* const kDagLabel = "DAGImplementation";
const char* const kNodeLabel = "DAGNodeImplementation";
const char* const kEdgeLabel = "DAGEdgeImplementation";

// Module-wide latency settings, zero until DAG_SetLatencySettings runs. Edge insertion reads them
// at the moment of the call, so a later change does not touch latencies already packed into edges.
int32_t looseness = 0;
int32_t intLoadPenalty = 0;
int32_t floatLoadPenalty = 0;
// Set by the first DAG_New, so the chunk size is registered once however many DAGs are built.
bool chunkRegistered = false;

// Being noreturn matters to the callers: several use it where a return value would otherwise be
// needed, such as the multiple case of DAG_ClassifyStmt, which would fall into the next case.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// A nonzero distance, of either sign, selects the loop-carried list; zero selects the list for
// dependences within one iteration. The list head is returned by address so that mergeInto can
// push onto it.
DAGEdge** succList(DAGNode* n, int32_t distance) { return distance ? &n->succCarried : &n->succEdges; }
DAGEdge** predList(DAGNode* n, int32_t distance) { return distance ? &n->predCarried : &n->predEdges; }

// Handles one end of an edge. The insertion routines call it twice with identical values, once per
// end, which is what keeps the two copies equal.
void mergeInto(DAGEdge** list, DAGNode* other, int32_t latency, int32_t distance, uint32_t kinds)
{
    // For example, an edge with latency 3 and kind FLOW (1) that receives latency 5 and kind ANTI
    // (2) ends with latency 5 and kinds 3.
    if (DAGEdge* e = DAGNode_FindEdge(*list, other)) {
        const int32_t l = DAGEdge_Latency(e) > latency ? DAGEdge_Latency(e) : latency;
        // A zero distance leaves the stored one alone, while a nonzero one replaces it even when
        // it is smaller.
        const int32_t d = distance ? distance : DAGEdge_Distance(e);
        // The recurrence and mark bits are carried over unchanged, so merging does not undo what
        // was recorded in them earlier.
        e->word = DAGEdge_Pack(l, d, DAGEdge_Kinds(e) | kinds, DAGEdge_Recurrence(e), (e->word >> 31) & 1);
        return;
    }
    auto* e = static_cast<DAGEdge*>(SwplMem_Alloc(sizeof(DAGEdge), kEdgeLabel));
    e->node = other;
    // A new edge starts with the recurrence bit set and the mark bit clear, so it dumps as [T-].
    e->word = DAGEdge_Pack(latency, distance, kinds, 1, 0);
    e->next = *list;
    *list = e;
}

/* Removes the first edge of the list that points to other. */
void removeFrom(DAGEdge** list, const DAGNode* other)
{
    // Walks the links rather than the nodes, so the first element needs no special case. Stopping
    // at the first match is enough because insertion keeps one edge per target in a list.
    for (DAGEdge** p = list; *p; p = &(*p)->next)
        if ((*p)->node == other) {
            DAGEdge* e = *p;
            *p = e->next;
            SwplMem_Free(e, kEdgeLabel);
            return;
        }
}

void freeList(DAGEdge* e)
{
    while (e) {
        // The link is read before the record goes back to the allocator; afterwards e may not be
        // dereferenced.
        DAGEdge* next = e->next;
        SwplMem_Free(e, kEdgeLabel);
        e = next;
    }
}

// Substitutes the load penalty for the latency of a flow dependence leaving a load. The penalty
// replaces the value and is not added: with an integer penalty of 10, a latency of 3 becomes 10.
// Other sources and other kinds keep their latency, as does a load whose matching penalty is not
// positive.
int32_t penalised(const DAGNode* from, uint32_t kinds, int32_t latency)
{
    if (from->kind != 'L' || !(kinds & DEP_FLOW) || (intLoadPenalty <= 0 && floatLoadPenalty <= 0)) return latency;
    bool floating = false;
    if (from->defs) {
        /* type class 5 in bits 10-14 of the leaf's header word */
        for (int32_t i = 0; i < BAG_Size(from->defs); ++i) {
            const auto* leaf = static_cast<const ILNode*>(BAG_At(from->defs, i));
            // One floating result makes the whole load floating, which matters for loads that
            // define several leaves. A load without a defs bag counts as integer.
            if (leaf && ((IL_Header(leaf) >> 10) & 0x1f) == 5) floating = true;
        }
    }
    // A floating load does not fall back to the integer penalty: with floatLoadPenalty 0 and
    // intLoadPenalty 10 its latency stays as passed in.
    if (floating) return floatLoadPenalty > 0 ? floatLoadPenalty : latency;
    return intLoadPenalty > 0 ? intLoadPenalty : latency;
}

// The lengths are compared first, so memcmp stays within both strings and the identifier text
// needs no terminating zero. A missing symbol or identifier matches nothing.
bool symbolNamed(const DictSymbol* sym, std::initializer_list<const char*> names)
{
    if (!sym || !sym->Ident) return false;
    for (const char* name : names)
        if (static_cast<size_t>(sym->Ident->length) == std::strlen(name) &&
            std::memcmp(sym->Ident->text, name, std::strlen(name)) == 0)
            return true;
    return false;
}

/* A call of one of the builtins whose code must stay where it is. */
bool calleeNamed(const ILNode* call, std::initializer_list<const char*> names)
{
    // A callee that is not a plain LIL_ID, such as a computed address, matches no name, so
    // DAG_ClassifyStmt treats that call as an ordinary 'C'.
    const ILNode* callee = IL_Op(call, 2);
    return callee && IL_Kind(callee) == IL_LIL_ID && symbolNamed(IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL), names);
}

// Takes the link as a member pointer so that one routine serves both the branch chain and the
// memory access chain. These chains end in null, unlike the circular node list, and a node that is
// not on the chain is simply not found.
void unlinkChain(DAGNode** head, DAGNode* n, DAGNode* DAGNode::*link)
{
    for (DAGNode** p = head; *p; p = &((*p)->*link))
        if (*p == n) {
            *p = n->*link;
            return;
        }
}

} // namespace

int32_t DAGEdge_Latency(const DAGEdge* e) { return static_cast<int32_t>(static_cast<int16_t>((e->word & 0x7fff) << 1) >> 1); }
// The cast to int8_t restores the sign: the bits 0xff read back as -1. The field holds -128 to
// 127, and a larger distance would be cut to its low eight bits by DAGEdge_Pack.
int32_t DAGEdge_Distance(const DAGEdge* e) { return static_cast<int8_t>((e->word >> 15) & 0xff); }
uint32_t DAGEdge_Kinds(const DAGEdge* e) { return (e->word >> 23) & 0x7f; }
int32_t DAGEdge_Recurrence(const DAGEdge* e) { return (e->word >> 30) & 1; }

// Each field is masked before it is shifted, so a negative distance cannot spill into the kinds
// above it. Latency 5, distance 1 and FLOW with recurrence and mark clear give 0x5 | 0x8000 |
// 0x800000 = 0x808005.
uint32_t DAGEdge_Pack(int32_t latency, int32_t distance, uint32_t kinds, int32_t recurrence, int32_t mark)
{
    return (static_cast<uint32_t>(latency) & 0x7fff) | ((static_cast<uint32_t>(distance) & 0xff) << 15) |
           ((kinds & 0x7f) << 23) | ((recurrence ? 1u : 0u) << 30) | ((mark ? 1u : 0u) << 31);
}

// Call this before inserting edges. The values stay in force for every DAG until the next call.
void DAG_SetLatencySettings(int32_t l, int32_t intPenalty, int32_t floatPenalty)
{
    looseness = l;
    intLoadPenalty = intPenalty;
    floatLoadPenalty = floatPenalty;
}

DAG* DAG_New(void)
{
    if (!chunkRegistered) {
        SwplMem_RegisterChunkSize(12, 300);
        chunkRegistered = true;
    }
    auto* dag = static_cast<DAG*>(SwplMem_Alloc(sizeof(DAG), kDagLabel));
    *dag = DAG{0, nullptr, nullptr, nullptr, nullptr, nullptr};
    return dag;
}

void DAG_Delete(DAG* dag)
{
    // The nodes form a ring, so the loop ends on returning to first and not on null. An empty DAG
    // has first null and must skip the do loop.
    if (DAGNode* n = dag->first) {
        do {
            DAGNode* next = n->next;
            DAGNode_Free(n);
            n = next;
        } while (n != dag->first);
    }
    SwplMem_Free(dag, kDagLabel);
}

// Reduces a statement to one letter by descending through wrappers until an operator decides. The
// results are S store, L load, l load of a constant, D floating division, C call, M machine state
// or code that must hold its place, B branch-like and O for the rest. A null statement gives O.
char DAG_ClassifyStmt(ILNode* stmt)
{
    ILNode* n = stmt;
    while (n) {
        switch (IL_Kind(n)) {
        case IL_LIL_STMT_HEAD:
            n = IL_Op(n, 1);
            continue;
        case IL_LIL_ASSIGN: {
            ILNode* d = IL_Op(n, 1);
            ILNode* s = IL_Op(n, 2);
            // The destination is tested before the source, so an assignment to memory is 'S'
            // whatever computes the value.
            if (d && IL_Kind(d) == IL_STORE) return 'S';
            if (d && IL_Kind(d) == IL_MULTIPLE) {
                // The loop then reaches the multiple case, which looks at the first child only: a
                // multiple destination whose first child is a store gives 'S'.
                n = d;
                continue;
            }
            if (d) {
                /* control registers: any part of SR but the T bit, MOD and DSR */
                const int32_t reg = MD_GetRegisterNumberOfLeaf(d);
                if ((reg == LILREG_SR && MD_GetRegisterPartOfLeaf(d) != 0) || reg == 93 || reg == 92) return 'M';
            }
            if (!s) return 'O';
            switch (IL_Kind(s)) {
            case IL_LOAD_CONSTANT: return 'l';
            case IL_LOAD: return 'L';
            case IL_FLOAT_DIV: return 'D';
            case IL_MULTIPLE: n = s; continue;
            // Copying from SR reads machine state, so it is classed like a write to it.
            case IL_SPECIAL_COPY: return IL_Op(s, 1) && MD_GetRegisterNumberOfLeaf(IL_Op(s, 1)) == LILREG_SR ? 'M' : 'O';
            case IL_MACHINE_CODE: return 'M';
            case IL_MACHINE_CALL:
                return calleeNamed(s, {"_builtin_trapa", "_builtin_trapa_svc", "_builtin_set_cr"}) ? 'M' : 'C';
            case IL_SYS_CODE: {
                const auto* sym = IL_WordPtr<DictSymbol>(s, 3);
                if (!sym) fail("SYS_CODEにシンボル辞書がない");
                return symbolNamed(sym, {"_builtin_set_imask", "_builtin_set_vbr", "_builtin_get_vbr"}) ? 'M' : 'O';
            }
            default: return 'O';
            }
        }
        case IL_MULTIPLE: {
            ILNode* first = IL_Op(n, 1);
            if (first && IL_Kind(first) == IL_LOAD) return 'L';
            if (first && IL_Kind(first) == IL_STORE) return 'S';
            fail("unexpected child of multiple");
        }
        case IL_COMBINE:
            // The first element that is a branch, call, load or store decides for the whole
            // combine. Elements with other letters are passed over, so an addition combined with a
            // load gives 'L'.
            for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e)) {
                const char k = DAG_ClassifyStmt(e);
                if (k == 'B' || k == 'C' || k == 'L' || k == 'S') return k;
            }
            return 'O';
        case IL_CONDITIONAL: {
            ILNode* third = IL_Op(n, 3);
            // A conditional assignment is classed by the assignment it guards, as if it were
            // unconditional.
            if (third && IL_Kind(third) == IL_LIL_ASSIGN) {
                n = third;
                continue;
            }
            return 'O';
        }
        case IL_MACHINE_CALL: return 'C';
        case IL_MACHINE_CODE: return 'M';
        case IL_FLOAT_COMP: return opt_md_ppc ? 'O' : 'B';
        default: return 'O';
        }
    }
    return 'O';
}

// Creates a node and, when a DAG is given, appends it to the end of that DAG's ring. The kind has
// to be settled before memRef and gsKind, which depend on it. No edges are made here.
DAGNode* DAG_NewNode(DAG* dag, ILNode* stmt, int32_t origin, int32_t isBranch, uint32_t /*options*/)
{
    auto* n = static_cast<DAGNode*>(SwplMem_Alloc(sizeof(DAGNode), kNodeLabel));
    *n = DAGNode{};
    n->dag = dag;
    if (dag) {
        if (!dag->first) {
            dag->first = n->prev = n->next = n;
        } else {
            // In the ring, first->prev is the last node, so appending needs no walk and the ring
            // stays in creation order.
            DAGNode* last = dag->first->prev;
            n->prev = last;
            n->next = dag->first;
            last->next = n;
            dag->first->prev = n;
        }
        n->number = dag->nodeCount++;
    } else {
        // A node without a DAG gets number -1 and forms a ring of its own, so its prev and next
        // are never null.
        n->number = -1;
        n->prev = n->next = n;
    }
    ILNode* expr = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    // Only these bits are set at birth; -1 in the fields below stands for a value not assigned
    // yet.
    n->flags = DN_FRESH | (expr && IL_Kind(expr) == IL_COMBINE ? DN_COMBINE_STMT : 0u);
    n->priority = -1;
    n->cycle = -1;
    n->entryIndex = -1;
    n->gsIndex = -1;
    n->kind = isBranch ? 'B' : (stmt ? DAG_ClassifyStmt(stmt) : 'O');
    n->stmt = stmt;
    n->origin = origin;
    if (expr) {
        const MD_StmtClass c = MD_GetInstructionClass(expr);
        // The class number goes into the upper 32 bits: class 3 becomes 0x300000000. Going through
        // uint32_t keeps a negative class from being sign-extended before the shift.
        n->instrClass = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(c.instr_class)) << 32);
        /* the class's final stage: how long the instruction holds its reorder-buffer entry */
        n->robResidency = c.instr_class > 0 && MD_HasModelTables() ? MD_CurrentClassTable()[c.instr_class].final_stage : 0;
        DAGNode_CollectRefs(stmt, &n->refs, &n->defs, &n->uses);
        // Other kinds keep memRef null, so users have to test it before following it.
        if (n->kind == 'L' || n->kind == 'S') n->memRef = DAG_StmtMemoryRef(stmt);
    }
    if (isBranch && !opt_md_ppc && dag) {
        n->branchLink = dag->branches;
    }
    /* a call is kind 7 for the global scheduler */
    n->gsKind = n->kind == 'C' ? 7 : 0;
    return n;
}

DAGNode* DAG_AddStmtNode(DAG* dag, ILNode* stmt) { return DAG_NewNode(dag, stmt, -1, 0, 0); }

DAGNode* DAG_AddCombinedNode(DAG* dag, ILNode* stmt, DAGNode* a, DAGNode* b)
{
    DAGNode* c = DAG_NewNode(dag, stmt, -1, 0, 0);
    // Overwrites the letter after DAG_NewNode has finished, so memRef and gsKind still follow the
    // classification of stmt itself.
    c->kind = '+';
    for (DAGNode* m : {a, b}) {
        // A null member is skipped without using up a slot: with a null and b given, b lands in
        // member1 and the count is 1.
        if (!m) continue;
        (c->combineCount == 0 ? c->member1 : c->member2) = m;
        ++c->combineCount;
        m->flags |= DN_COMBINED;
        m->combinedIn = c;
    }
    return c;
}

// Fills the next free slot. The member must already carry DN_COMBINED, and a third member is a
// logical error.
void DAGNode_AddCombinedMember(DAGNode* c, DAGNode* m)
{
    if (!(m->flags & DN_COMBINED)) fail("combining uncomined node");
    if (c->combineCount != 0 && c->combineCount != 1) fail("illegal combine count");
    (c->combineCount == 0 ? c->member1 : c->member2) = m;
    ++c->combineCount;
}

// Releases the members only. The combined node keeps its member pointers and count and stays in
// the DAG until it is deleted separately.
void DAGNode_Uncombine(DAGNode* c)
{
    for (DAGNode* m : {c->member1, c->member2})
        if (m) {
            m->flags &= ~DN_COMBINED;
            m->combinedIn = nullptr;
        }
}

// Frees what the node owns: its eight edge lists, reference bags, reference points and component
// record. The statement is left alone, and so are the ring and the edge copies held by neighbours;
// DAG_DeleteNode detaches those in the DAG before calling this.
void DAGNode_Free(DAGNode* n)
{
    for (DAGEdge* list : {n->predEdges, n->succEdges, n->predCarried, n->succCarried, n->globalPredEdges,
                          n->globalSuccEdges, n->globalPredCarried, n->globalSuccCarried})
        freeList(list);
    for (BAG* b : {n->refs, n->defs, n->uses})
        if (b) BAG_Delete(b);
    DAGNode_FreeRefPoints(n);
    if (n->scc) SCCNodes_Delete(n->scc);
    SwplMem_Free(n, kNodeLabel);
}

void DAG_DeleteNode(DAGNode* n, DAG* dag)
{
    // A node whose next is itself is the last one, so the ring becomes empty.
    if (n->next == n) {
        dag->first = nullptr;
    } else {
        if (dag->first == n) dag->first = n->next;
        n->prev->next = n->next;
        n->next->prev = n->prev;
    }
    unlinkChain(&dag->branches, n, &DAGNode::branchLink);
    unlinkChain(&dag->memoryAccesses, n, &DAGNode::accessLink);
    // Every remaining node is visited, not just the neighbours, and the four block-level lists of
    // each are cleared of n, since those copies would otherwise point at freed memory.
    auto strip = [n](DAGNode* m) {
        removeFrom(&m->succEdges, n);
        removeFrom(&m->succCarried, n);
        removeFrom(&m->predEdges, n);
        removeFrom(&m->predCarried, n);
    };
    strip(n);
    if (DAGNode* m = dag->first) {
        do {
            strip(m);
            m = m->next;
        } while (m != dag->first);
    }
    // The cached chains may run through n, so they are dropped and rebuilt on the next request.
    dag->roots = dag->leaves = nullptr;
    --dag->nodeCount;
    DAGNode_Free(n);
}

// Looseness is added to flow and serial edges only, then a load penalty may replace the sum. With
// latency 2 and looseness 1, a flow edge gets 3 and an anti edge 2; a flow edge from an integer
// load with penalty 10 gets 10.
void DAG_AddEdge(DAG* dag, DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kinds)
{
    int32_t l = (kinds & (DEP_FLOW | DEP_SERIAL)) ? latency + looseness : latency;
    l = penalised(from, kinds, l);
    if (l < 0 || l > 32767) fail("invalid latency value");
    mergeInto(succList(from, distance), to, l, distance, kinds);
    mergeInto(predList(to, distance), from, l, distance, kinds);
    // A new edge can end a node's time as a root or leaf. With a null dag no cache is touched.
    if (dag) dag->roots = dag->leaves = nullptr;
}

// Uses the separate global lists, so the root and leaf caches, which look only at the block lists,
// need no reset. Without DEP_FLOW the latency passed in is checked and then dropped: an anti edge
// given 4 is stored with 0.
void DAG_AddGlobalEdge(DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kinds)
{
    if (latency < 0) fail("negative latency");
    int32_t l = (kinds & DEP_FLOW) ? latency + looseness : 0;
    l = penalised(from, kinds, l);
    if (l < 0 || l > 32767) fail("invalid latency value");
    mergeInto(distance ? &from->globalSuccCarried : &from->globalSuccEdges, to, l, distance, kinds);
    mergeInto(distance ? &to->globalPredCarried : &to->globalPredEdges, from, l, distance, kinds);
}

// Removes both the intra-iteration and the loop-carried edge of the ordered pair, whatever their
// kinds. The global lists and any edge in the opposite direction stay.
void DAG_RemoveEdge(DAG* dag, DAGNode* from, DAGNode* to)
{
    removeFrom(&from->succEdges, to);
    removeFrom(&from->succCarried, to);
    removeFrom(&to->predEdges, from);
    removeFrom(&to->predCarried, from);
    dag->roots = dag->leaves = nullptr;
}

DAGEdge* DAGNode_FindEdge(DAGEdge* list, const DAGNode* other)
{
    for (DAGEdge* e = list; e; e = e->next)
        if (e->node == other) return e;
    return nullptr;
}

// Returns the nodes without intra-iteration predecessors, chained by rootLink; a node with only
// loop-carried predecessors still counts as a root. The result is cached until an edge or node
// change clears it. Pushing at the front gives the reverse of ring order.
DAGNode* DAG_GetRoots(DAG* dag)
{
    if (dag->roots || !dag->first) return dag->roots;
    DAGNode* chain = nullptr;
    DAGNode* n = dag->first;
    do {
        if (!n->predEdges) {
            n->rootLink = chain;
            chain = n;
        }
        n = n->next;
    } while (n != dag->first);
    return dag->roots = chain;
}

// The mirror of DAG_GetRoots, testing succEdges and chaining by leafLink. The separate link lets
// an isolated node stand in both chains at once.
DAGNode* DAG_GetLeaves(DAG* dag)
{
    if (dag->leaves || !dag->first) return dag->leaves;
    DAGNode* chain = nullptr;
    DAGNode* n = dag->first;
    do {
        if (!n->succEdges) {
            n->leafLink = chain;
            chain = n;
        }
        n = n->next;
    } while (n != dag->first);
    return dag->leaves = chain;
}

// Prints an edge from the side of the node that lists it. An edge to node 3 with latency 2,
// distance 1, FLOW and the recurrence bit set appears as 3[2:1]/F[T-]; a distance of zero or less
// is left out.
void DAGEdge_Dump(FILE* f, const DAGEdge* e)
{
    std::fprintf(f, "%d[%d", e->node->number, DAGEdge_Latency(e));
    if (DAGEdge_Distance(e) > 0) std::fprintf(f, ":%d", DAGEdge_Distance(e));
    std::fprintf(f, "]");
    const uint32_t k = DAGEdge_Kinds(e);
    if (k || DAGEdge_Recurrence(e)) std::fprintf(f, "/");
    const struct { uint32_t bit; char letter; } letters[] = {{DEP_FLOW, 'F'},   {DEP_ANTI, 'A'},   {DEP_OUTPUT, 'O'},
                                                             {DEP_CONTROL, 'C'}, {DEP_SERIAL, 'S'}, {DEP_MEMORY, 'M'},
                                                             {DEP_SEQUENCE, 'Q'}};
    for (const auto& l : letters)
        if (k & l.bit) std::fputc(l.letter, f);
    std::fprintf(f, "[%c%c]", DAGEdge_Recurrence(e) ? 'T' : 'F', (e->word >> 31) ? '*' : '-');
}

namespace {

void dumpExpr(FILE* f, const ILNode* stmt)
{
    const ILNode* expr = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    if (expr) LIL_DumpNode(f, expr);
}

void dumpEdges(FILE* f, const DAGEdge* e)
{
    for (bool first = true; e; e = e->next, first = false) {
        if (!first) std::fprintf(f, ", ");
        DAGEdge_Dump(f, e);
    }
}

} // namespace

void DAGNode_Dump(FILE* f, const DAGNode* n)
{
    std::fprintf(f, "%2d: ", n->number);
    if (n->flags & DN_VIRTUAL_PREFETCH) {
        std::fprintf(f, "V-PF");
    } else if (n->kind == '+') {
        // The members are printed instead of the combined node's own statement.
        std::fprintf(f, "COMB/%d<", n->combineCount);
        if (n->member1) dumpExpr(f, n->member1->stmt);
        if (n->combineCount > 1 && n->member2) dumpExpr(f, n->member2->stmt);
        std::fprintf(f, ">");
    } else {
        dumpExpr(f, n->stmt);
    }
    std::fprintf(f, "\n\t<");
    // The first pair of angle brackets holds edges within the iteration, the one after R: the
    // loop-carried edges. Predecessor lists are not printed, as they repeat the same edges from
    // the other end.
    dumpEdges(f, n->succEdges);
    std::fprintf(f, ">,R:<");
    dumpEdges(f, n->succCarried);
    std::fprintf(f, ">\n\t[PRI=%d/TYPE=%c", n->priority, n->kind);
    // The # marks a node that touches memory or may do so: a call, or a load or store with a known
    // reference.
    if (n->kind == 'C' || ((n->kind == 'L' || n->kind == 'S') && n->memRef)) std::fprintf(f, "#");
    if (n->flags & DN_MARKED) std::fprintf(f, "*");
    std::fprintf(f, "/%sScheduled", (n->flags & DN_PLACED) ? "" : "Not ");
    if (n->flags & DN_PLACED) std::fprintf(f, " at %d", n->cycle);
    std::fprintf(f, "/%sVisited", (n->flags & DN_VISITED) ? "" : "Not ");
    if (n->flags & (DN_GR1_DEF | DN_GR1_USE))
        std::fprintf(f, "/GR1[%s%s]", (n->flags & DN_GR1_DEF) ? "D" : "", (n->flags & DN_GR1_USE) ? "U" : "");
    /* the reference's own record number and the statement's number: stable from run to run */
    if (n->memRef && Dflow_IsRefNode(n->memRef) && RP(n->memRef))
        std::fprintf(f, "/MINFO=0x%08x", static_cast<uint32_t>(static_cast<uint16_t>(RP(n->memRef)->AccessId)));
    if (n->entryIndex == -1) std::fprintf(f, "SE#=UNDEF");
    else std::fprintf(f, "SE#=%d", n->entryIndex);
    if (n->stmt && IL_Kind(n->stmt) == IL_LIL_STMT_HEAD && IL_Word32(n->stmt, IL_WORD_STMT_NO) != 0)
        std::fprintf(f, "/STMT#=%08x", static_cast<uint32_t>(IL_Word32(n->stmt, IL_WORD_STMT_NO)));
    std::fprintf(f, "]\n");
    if (const SCCNodes* scc = n->scc) {
        std::fprintf(f, "\tSCC/%d: N%d/{", scc->depth, scc->root ? scc->root->number : -1);
        for (int32_t i = 0; i < BAG_Size(scc->members); ++i)
            std::fprintf(f, "%sN%d", i ? ", " : "", static_cast<const DAGNode*>(BAG_At(scc->members, i))->number);
        std::fprintf(f, "}\n");
    }
}

// Copies the statement tree so the new node does not share it with n. DAG_NewNode collects
// references afresh from the copy; edges, priority and component are not taken over.
DAGNode* DAG_AddCopyNode(DAGNode* n, DAG* dag)
{
    DAGNode* c = DAG_NewNode(dag, n->stmt ? IL_CopyTree(n->stmt) : nullptr, -1, 0, 0);
    // Replaces the flags DAG_NewNode set with those of n, so the copy is marked fresh only if n
    // is.
    c->flags = n->flags | DN_COPY;
    return c;
}

int32_t DAG_CountVirtualPrefetchNodes(const DAG* dag)
{
    int32_t count = 0;
    // A do loop is needed because the walk starts at the very node that also ends it; an empty DAG
    // gives 0.
    if (const DAGNode* n = dag->first) {
        do {
            if (n->flags & DN_VIRTUAL_PREFETCH) ++count;
            n = n->next;
        } while (n != dag->first);
    }
    return count;
}

void DAG_Dump(FILE* f, const DAG* dag)
{
    std::fprintf(f, "DAG:%d<<\n", dag->nodeCount);
    if (const DAGNode* n = dag->first) {
        do {
            DAGNode_Dump(f, n);
            n = n->next;
        } while (n != dag->first);
    }
    std::fprintf(f, ">>\n");
}
