/*
 * Base segregation: an access that a long flow path ties to an earlier
 * access through the same base variable gets a private copy of the base,
 * set in the preheader and updated in step with the base right before each
 * of its updates, so that the rebuilt DAG no longer chains the two.
 */
#include "KXLOPT/SWPL/MODULO/swpl_base_segregation.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

int32_t traceLevel() { return opt_lopt_modulo_schedule_base_segregation_trace_level; }

// Base and Disp point into the live statement tree, not at copies; segregateAccess later swaps the
// Base leaf itself out of its statement.
struct LoadStoreNodeInfo {
    DAGNode* Node;
    ILNode* Base;
    ILNode* Disp;
    // Read only by the trace below; a load and a store are segregated alike.
    int32_t IsLoad;
    int32_t Segregate;
};

// One link node between a leaf and its user is skipped, so a linked operand gives the same parent
// as a direct one. The result is null at the root.
ILNode* parentThroughLink(ILNode* n)
{
    ILNode* p = IL_Parent(n);
    return p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD ? IL_Parent(p) : p;
}

// Two different leaves match when they name one object; leaves without an object never match, not
// even each other.
bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && SwplLil_IsVariableLeaf(a) && SwplLil_IsVariableLeaf(b) && Get_Object_Of_Node(a) &&
           Get_Object_Of_Node(a) == Get_Object_Of_Node(b);
}

// Spends one unit and tells whether there was one left: a budget of 100 lets 100 steps through. It
// keeps falling below zero, so callers that ignore the result can test for <= 0 instead.
bool step(int32_t& budget) { return budget-- > 0; }

void replaceBaseInTree(ILNode* t, Object* o, ILNode* nb)
{
    // Leaves are gathered before any is replaced, because the swaps alter the tree that the
    // visitor walks.
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(t, [&](ILNode* n) {
        if (SwplLil_IsVariableLeaf(n) && Get_Object_Of_Node(n) == o) leaves.push_back(n);
    });
    for (ILNode* leaf : leaves) {
        ILNode* fresh = IL_CopyTree(nb);
        // Each new leaf takes over the role of the one it replaces, so in x := x + 8 the left one
        // stays a definition and the right one a use.
        if (RP(fresh) && RP(leaf)) Set_RefPoint_Kind_Only(fresh, RP_Kind(RP(leaf)));
        IL_SwapNodes(leaf, fresh);
        IL_DetachNode(leaf);
        IL_FreeTree(leaf);
    }
}

/* moves the elements of the COMBINE of stmt's expression before it, in
 * order, and deletes the statement */
void splitCombine(ILNode* head, BBlock* b)
{
    ILNode* c = IL_Op(head, 1);
    // Collected first, since detaching an element changes the list being iterated.
    std::vector<ILNode*> elements;
    for (ILNode* e : IL_Elements(c)) elements.push_back(e);
    for (ILNode* e : elements) {
        IL_DetachNode(e);
        BBlock_InsertStmt(head, e, b, 1);
    }
    BBlock_DeleteStmt(head, 0);
}

// Every check that returns false comes before the first insertion, so a refusal leaves the code as
// it was.
bool segregateAccess(LoadStoreNodeInfo* info, BBlock* body, BBlock* pre)
{
    ILNode* b = info->Base;
    Object* O = Get_Object_Of_Node(b);
    RefBlock* rb = Get_RefBlock_In_BBlock(body, O);
    if (!rb) return false;
    // The chain of reference points is the only way used here to find all updates of the base;
    // without it some could be missed.
    if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
    std::vector<ILNode*> assigns;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const RefPoint* p = RP(r);
        // A reference that reads and writes at once is not a plain assignment that could be
        // repeated for the copy.
        if (RP_Kind(p) == REF_DEFINE_AND_USE) return false;
        if (RP_Kind(p) == REF_DEFINE) {
            ILNode* a = parentThroughLink(r);
            if (RP_Type(p) != TRUE_REF || !a || IL_Kind(a) != IL_LIL_ASSIGN) return false;
            assigns.push_back(a);
        }
        // The walk is bounded by the block's own last reference, whatever NextRef holds there.
        // Plain uses, including leaves detached by an earlier call, pass through without effect.
        if (r == rb->LastRefPoint) break;
    }
    // A pattern only: it never enters the code itself, copies of it do, and it is freed at the
    // end.
    ILNode* nb = SwplLil_NewTempLike(b);
    for (ILNode* a : assigns) {
        // For x := x + 8 the twin becomes t := t + 8, as every leaf of x is replaced, so t keeps
        // the same value as x from one iteration to the next.
        ILNode* twin = IL_CopyTree(a);
        replaceBaseInTree(twin, O, nb);
        // Registered only after the replacement, so that the reference points describe t and not
        // the old base.
        Register_RefPoints_Of_Tree(twin);
        BBlock_InsertStmt(IL_GetStmtHead(a), twin, body, 1);
    }
    ILNode* use = IL_CopyTree(b);
    if (RP(use)) Set_RefPoint_Kind_Only(use, REF_USE);
    ILNode* d = IL_CopyTree(nb);
    if (RP(d)) Set_RefPoint_Kind_Only(d, REF_DEFINE);
    ILNode* init = SwplLil_MakeCopy(d, use);
    IL_FreeTree(use);
    // The temporary must equal the base on entry to the loop, hence t := x ahead of the
    // preheader's branch.
    Swpl_AppendBeforeBranch(pre, init);
    ILNode* a = IL_Parent(b);
    while (a && IL_Kind(a) != IL_LIL_ASSIGN) a = IL_Parent(a);
    if (!a) fail("no assign found");
    ILNode* above = parentThroughLink(a);
    ILNode* head = IL_GetStmtHead(a);
    ILNode* fresh = IL_CopyTree(nb);
    if (RP(fresh)) Set_RefPoint_Kind_Only(fresh, REF_USE);
    IL_SwapNodes(b, fresh);
    /* the old leaf stays in the base's reference chain until the block is
     * analysed again: it is detached, not freed */
    IL_DetachNode(b);
    if (above && IL_Kind(above) == IL_COMBINE) splitCombine(head, body);
    IL_FreeTree(nb);
    return true;
}

} // namespace

// Reports the first access found and returns 1; on 0 the outputs are left unwritten. A load counts
// only as the whole right-hand side: r := LOAD is found, r := LOAD + s is not.
int32_t Swpl_FindMemoryAccess(ILNode* stmt, ILNode** base, ILNode** disp, int32_t* isLoad)
{
    ILNode* x = stmt;
    while (x) {
        switch (IL_Kind(x)) {
        case IL_LIL_STMT_HEAD: x = IL_Op(x, 1); continue;
        case IL_LIL_ASSIGN:
            // The destination is looked at first, so an assignment with a store on the left is
            // reported as a store whatever its source holds.
            if (IL_Op(x, 1) && IL_Kind(IL_Op(x, 1)) == IL_STORE) {
                *base = IL_Op(IL_Op(x, 1), 1);
                *disp = IL_Op(IL_Op(x, 1), 2);
                *isLoad = 0;
                return 1;
            }
            x = IL_Op(x, 2);
            continue;
        case IL_COMBINE:
            for (ILNode* e : IL_Elements(x))
                if (Swpl_FindMemoryAccess(e, base, disp, isLoad)) return 1;
            return 0;
        case IL_LOAD:
            *base = IL_Op(x, 1);
            *disp = IL_Op(x, 2);
            *isLoad = 1;
            return 1;
        case IL_CONDITIONAL:
            // A conditional is followed only when its third operand is an assignment, which is
            // then searched like any other.
            if (!IL_Op(x, 3) || IL_Kind(IL_Op(x, 3)) != IL_LIL_ASSIGN) return 0;
            x = IL_Op(x, 3);
            continue;
        default: return 0;
        }
    }
    return 0;
}

// Asks whether some flow path from a to b has a total latency above limit, by lowering limit along
// the way. With limit 5 and edges of 3 and 3, the second edge is tested as 3 > 2 and the answer is
// 1; with 3 and 2 it is 0.
int32_t Swpl_HasLongPath(DAGNode* a, DAGNode* b, int32_t limit, int32_t* budget)
{
    for (DAGEdge* e = a->succEdges; e; e = e->next) {
        // Running out of budget answers "no long path", so an unfinished search segregates
        // nothing.
        if (!step(*budget)) return 0;
        if (!(DAGEdge_Kinds(e) & DEP_FLOW)) continue;
        if (e->node == b) {
            // A last edge of latency 0 or less counts as 1. Parallel flow edges to b are compared
            // too and the longest decides.
            int32_t m = DAGEdge_Latency(e) > 0 ? DAGEdge_Latency(e) : 1;
            for (DAGEdge* g = e->next; g; g = g->next)
                if (g->node == b && (DAGEdge_Kinds(g) & DEP_FLOW) && DAGEdge_Latency(g) > m) m = DAGEdge_Latency(g);
            if (m > limit) return 1;
            continue;
        }
        if (Swpl_HasLongPath(e->node, b, limit - DAGEdge_Latency(e), budget)) return 1;
    }
    return 0;
}

// Returns 0 when no flow path exists; a direct edge counts at least 1, which keeps the two cases
// apart. Edges of 2 and then 0 give 2 + 1 = 3.
int32_t Swpl_MaxPathLatency(DAGNode* a, DAGNode* b)
{
    int32_t best = 0;
    for (DAGEdge* e = a->succEdges; e; e = e->next) {
        if (!(DAGEdge_Kinds(e) & DEP_FLOW)) continue;
        int32_t v = 0;
        if (e->node == b) v = DAGEdge_Latency(e) > 0 ? DAGEdge_Latency(e) : 1;
        else if (const int32_t rest = Swpl_MaxPathLatency(e->node, b); rest > 0) v = DAGEdge_Latency(e) + rest;
        if (v > best) best = v;
    }
    return best;
}

int32_t Swpl_ReachesForward(DAGNode* x, DAGNode* b, int32_t* budget)
{
    step(*budget);
    if (x == b) return 1;
    // Relies on node numbers rising along forward edges: a node numbered after b is taken as
    // unable to lead back to it.
    if (x->number > b->number) return 0;
    for (DAGEdge* e = x->succEdges; e; e = e->next) {
        // An exhausted budget answers "reached", the opposite of Swpl_HasLongPath, because here a
        // yes is what prevents segregation.
        if (*budget <= 0) return 1;
        if (Swpl_ReachesForward(e->node, b, budget)) return 1;
    }
    return 0;
}

// Tests b alone: it is in a recurrence if a loop-carried edge leaves it for a node from which
// forward edges of any kind lead back. A carried edge from b to itself qualifies at once.
int32_t Swpl_InRecurrence(DAGNode* a, DAGNode* b, int32_t* budget)
{
    (void)a;
    step(*budget);
    for (DAGEdge* e = b->succCarried; e; e = e->next) {
        if (*budget <= 0) return 1;
        if (Swpl_ReachesForward(e->node, b, budget)) return 1;
    }
    return 0;
}

// An empty block, or one that does not end in a conditional, gets the statement at its end.
void Swpl_AppendBeforeBranch(BBlock* block, ILNode* stmt)
{
    ILNode* last = BBlock_GetEndStmt(block, 0);
    ILNode* x = last ? last : nullptr;
    if (x && IL_Kind(x) == IL_LIL_STMT_HEAD) x = IL_Op(x, 1);
    if (x && IL_Kind(x) == IL_CONDITIONAL) BBlock_InsertStmt(IL_GetStmtHead(last), stmt, block, 1);
    else BBlock_InsertStmt(nullptr, stmt, block, 0);
}

int32_t Swpl_SegregateBases(BBlock* body, DAG* dag, Loop* loop)
{
    FILE* f = Swpl_Dump();
    if (traceLevel() > 2) {
        std::fprintf(f, "Before Base Segregation");
        DAG_Dump(f, dag);
    }
    std::vector<LoadStoreNodeInfo> infos;
    // The node list is circular, so the loop stops on coming back to the first node; an empty DAG
    // is skipped.
    if (DAGNode* n = dag->first) {
        do {
            LoadStoreNodeInfo i{n, nullptr, nullptr, 0, 0};
            if (n->stmt && Swpl_FindMemoryAccess(n->stmt, &i.Base, &i.Disp, &i.IsLoad)) infos.push_back(i);
            n = n->next;
        } while (n != dag->first);
    }
    const int32_t limit = opt_lopt_modulo_schedule_min_latency_to_segregate_base_variable;
    for (LoadStoreNodeInfo& i : infos) {
        if (!SwplLil_IsVariableLeaf(i.Base)) continue;
        for (LoadStoreNodeInfo& j : infos) {
            if (&i == &j || !sameObject(i.Base, j.Base)) continue;
            // Each ordered pair starts with fresh budgets, so a costly pair does not use up the
            // search of the next.
            int32_t b1 = 100, b2 = 100;
            if (traceLevel() > 2)
                std::fprintf(f, "; DN%d -> DN%d: latency=%d\n", i.Node->number, j.Node->number, Swpl_MaxPathLatency(i.Node, j.Node));
            // The access at the end of the long path is marked, not the one at its start. One
            // qualifying partner is enough.
            if (!Swpl_InRecurrence(i.Node, j.Node, &b1) && Swpl_HasLongPath(i.Node, j.Node, limit, &b2)) j.Segregate = 1;
        }
    }
    if (traceLevel() > 1) {
        if (traceLevel() > 9) {
            std::fprintf(f, "; Before Segregation <<\n");
            LIL_DumpBBlock(f, body);
            std::fprintf(f, "; >>\n");
        }
        std::fprintf(f, "; Base Segregation Info:<<\n");
        for (const LoadStoreNodeInfo& i : infos) std::fprintf(f, ";  DN%d: %s\n", i.Node->number, i.IsLoad ? "LD" : "ST");
        std::fprintf(f, "; >>\n");
    }
    int32_t result = 0;
    BBlock* first = loop->BBlockList->block;
    BBlock* pre = loop->LoopPreheader;
    for (LoadStoreNodeInfo& i : infos) {
        // Without a preheader there is no place to set the temporary, so nothing is rewritten.
        if (!i.Segregate || !pre) continue;
        segregateAccess(&i, first, pre);
        result = 1;
    }
    Swpl_RegisterBlockForReanalysis(first);
    if (result && pre) Swpl_RegisterBlockForReanalysis(pre);
    // Done once after all rewrites, as the reference chains still hold the detached base leaves
    // until then.
    Reanalyze_Registered_Objects();
    if (result) {
        if (traceLevel() > 9) {
            std::fprintf(f, "; After Segregation <<\n");
            LIL_DumpBBlock(f, pre);
            LIL_DumpBBlock(f, body);
            std::fprintf(f, "; >>\n");
        }
        if (traceLevel() > 0) std::fprintf(f, "; Base segregation applied to BB%d\n", body->Number);
    }
    return result;
}
