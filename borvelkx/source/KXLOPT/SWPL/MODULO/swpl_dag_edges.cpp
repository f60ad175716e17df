/*
 * The edges of a block's dependence DAG.  Register and memory dependences
 * come from the data flow, one Object at a time through its RefBlock in the
 * block, cut at every killing definition; everything the data flow does not
 * describe (the carry bit, unanalysable objects, calls, the stack pointer,
 * FPSCR, FPUL, MACL, MACH, SR, R0, prefetches) is ordered by one linear walk
 * per rule over the nodes, as a chain or behind barriers.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"

#include "ANALYZE/AFLOW/aflow_dag.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

// Turns a DAG whose nodes and reference points are already collected into one with ordering edges.
// DAG_BuildEdges first walks the block's RefBlocks, where each reference is paired with the
// earlier definitions and uses still in force, and then runs rules that look only at node flags,
// register bags and statement shapes. These rules rely on the nodes standing in statement order.
// DAG_BuildEdges uses up the branch list, so branch ordering is handed out once per DAG.
// DAG_AddR0OrderEdges and DAG_SequenceLoadStores add further edges to the same DAG, and the small
// node queries at the end serve both the rules and the schedulers.
StretchSetting DAG_WithoutArrayFlow;

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

/* The nodes of the DAG in node order. */
std::vector<DAGNode*> nodesOf(const DAG* dag)
{
    std::vector<DAGNode*> v;
    // The node list is a ring: the walk stops on coming back to the first node, and an empty DAG
    // has to be caught before the do loop.
    if (DAGNode* n = dag->first) {
        do {
            v.push_back(n);
            n = n->next;
        } while (n != dag->first);
    }
    return v;
}

ILNode* exprOf(const DAGNode* n)
{
    ILNode* s = n->stmt;
    return s && IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s;
}

bool isKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* The first word of an operation's own fields. */
uint32_t payload(const ILNode* n) { return static_cast<uint32_t>(IL_Word32(n, 3)); }

/* An Object with array data-flow information; none has any until the array
 * analysis makes it. */
bool isArrayLike(const Object* o) { return o && Obj_Is(o, OF_AflowMark12); }

bool refsHoldRegister(const BAG* refs, int32_t reg)
{
    // A null bag counts as empty, so callers need not check whether a node has the bag at all.
    for (int32_t i = 0; refs && i < BAG_Size(refs); ++i)
        if (MD_GetRegisterNumberOfLeaf(static_cast<const ILNode*>(BAG_At(refs, i))) == reg) return true;
    return false;
}

bool refsHoldFloat(const BAG* refs)
{
    for (int32_t i = 0; refs && i < BAG_Size(refs); ++i)
        if (((IL_Header(static_cast<const ILNode*>(BAG_At(refs, i))) >> 10) & 0x1f) == 5) return true;
    return false;
}

/* Descends from an expression as the statement tests do: an assignment to
 * its source (or destination when asked), a COMBINE into each element. */
bool descend(ILNode* e, bool destination, const std::function<bool(ILNode*)>& test)
{
    if (!e) return false;
    if (IL_Kind(e) == IL_COMBINE) {
        for (ILNode* x : IL_Elements(e))
            if (descend(x, destination, test)) return true;
        return false;
    }
    if (IL_Kind(e) == IL_LIL_ASSIGN) return descend(IL_Op(e, destination ? 1 : 2), destination, test);
    // Any other kind is tested as it stands and not entered, so a load lying beneath an arithmetic
    // operator is not reached.
    return test(e);
}

ILNode* findReached(const DAGNode* n, int32_t kind, bool destination)
{
    ILNode* found = nullptr;
    descend(exprOf(n), destination, [&](ILNode* x) {
        if (isKind(x, kind)) found = x;
        // Returning true stops the descent, so in a COMBINE the first matching element wins.
        return found != nullptr;
    });
    return found;
}

bool assignsStackPointer(const DAGNode* n)
{
    return descend(exprOf(n), true, [](ILNode* x) {
        const int32_t k = IL_Kind(x);
        const bool leaf = k == IL_LIL_ID || k == IL_LIL_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP ||
                          k == IL_REG || k == IL_OPT_REG;
        // The kind test comes first so that the register number is asked of leaves only.
        return leaf && MD_GetRegisterNumberOfLeaf(x) == LILREG_R15;
    });
}

bool isFloatProducer(const DAGNode* n) { return refsHoldFloat(n->refs); }

bool isMemDirect4(const DAGNode* n)
{
    return descend(exprOf(n), false, [](ILNode* x) {
        return isKind(x, IL_MEM_DIRECT) && Lil_GetField(x, LF_MemDirectCode) == 4;
    });
}

bool holdsFlaggedConstant(const DAGNode* n)
{
    // Unlike the tests built on descend, this searches the whole statement, because a flagged
    // constant may sit at any depth.
    return IL_AnyNode(n->stmt, [](const ILNode* x) {
        return isKind(x, IL_LIL_CONST) && (static_cast<uint32_t>(IL_Word32(x, IL_WORD_ATTRIBUTE)) & 0x80u);
    });
}

enum CbUse { CB_NONE, CB_DEFINES, CB_USES, CB_BOTH };

CbUse cbUseOfSource(ILNode* s)
{
    if (!s) return CB_NONE;
    if (Lil_IsCarryKind(IL_Kind(s))) {
        const uint32_t w = payload(s);
        const bool d = w & 0x40u, u = w & 0x80u;
        // Example: a payload holding 0xC0 gives CB_BOTH, 0x40 alone CB_DEFINES, 0x80 alone
        // CB_USES, and neither bit CB_NONE.
        return d && u ? CB_BOTH : d ? CB_DEFINES : u ? CB_USES : CB_NONE;
    }
    switch (IL_Kind(s)) {
    case IL_MACHINE_CALL: return CB_BOTH;
    case IL_RIGHT_SHIFT: return (payload(s) & 0x2u) ? CB_DEFINES : CB_NONE;
    default: return CB_NONE;
    }
}

CbUse cbUse(ILNode* e)
{
    if (!e) return CB_NONE;
    switch (IL_Kind(e)) {
    case IL_MACHINE_CALL: return CB_BOTH;
    case IL_LIL_ASSIGN: return cbUseOfSource(IL_Op(e, 2));
    case IL_COMBINE:
        for (ILNode* x : IL_Elements(e))
            if (CbUse u = cbUse(x); u != CB_NONE) return u;
        return CB_NONE;
    default: return CB_NONE;
    }
}

bool isOutputLatencyClass(int32_t c)
{
    for (int32_t x : {4, 5, 6, 23, 24, 25, 123, 124, 125})
        if (c == x) return true;
    return false;
}

// The class is the upper half of the 64-bit field; latencyBetween gives no table latency to a pair
// in which either class is 0.
int32_t classOf(const DAGNode* n) { return static_cast<int32_t>(n->instrClass >> 32); }

int32_t latencyBetween(const DAGNode* p, const DAGNode* n, uint32_t kinds)
{
    const int32_t cp = classOf(p), cn = classOf(n);
    /* without a model's tables (no md,machine_model) there are no latencies to ask */
    if (!MD_HasModelTables()) return 0;
    const bool both = cp != 0 && cn != 0;
    // Flow is decided first, so a pair marked DEP_FLOW | DEP_OUTPUT gets the flow latency and its
    // output part is never asked for.
    if (kinds & DEP_FLOW) return both ? MD_GetLatency(exprOf(p), exprOf(n), 1) : 0;
    // With the option off, an anti dependence costs 0, and an output dependence has a latency only
    // when both classes are in the fixed list above.
    if (!opt_lopt_dag_use_md_for_anti_and_output_interlock)
        return (kinds & DEP_OUTPUT) && isOutputLatencyClass(cp) && isOutputLatencyClass(cn)
                   ? MD_GetLatency(exprOf(p), exprOf(n), 4)
                   : 0;
    if ((kinds & DEP_ANTI) && both) return MD_GetLatency(exprOf(p), exprOf(n), 2);
    if ((kinds & DEP_OUTPUT) && both) return MD_GetLatency(exprOf(p), exprOf(n), 4);
    return 0;
}

/* Keeps the nodes since the last barrier and orders them before the next. */
void barrierRule(DAG* dag, uint32_t kind, const std::function<bool(const DAGNode*)>& isBarrier)
{
    // Example with barriers B and D in the order a, B, c, D: the edges are a to B, B to c, B to D
    // and c to D. Nothing links a with c directly, since the path through B already orders them.
    std::vector<DAGNode*> seen;
    DAGNode* last = nullptr;
    for (DAGNode* n : nodesOf(dag)) {
        if (last) DAG_AddEdge(dag, last, n, 0, 0, kind);
        if (isBarrier(n)) {
            for (DAGNode* m : seen) DAG_AddEdge(dag, m, n, 0, 0, kind);
            // Nodes before this barrier are ordered before all later ones through it, so dropping
            // them keeps the number of edges down.
            seen.clear();
            last = n;
        }
        seen.push_back(n);
    }
}

/* Each node that satisfies the predicate after the previous one. */
DAGNode* chainRule(DAG* dag, uint32_t kind, const std::function<bool(const DAGNode*)>& holds, DAGNode** first)
{
    // Only neighbours in the chain are linked; the rest follows by transitivity. With no match
    // both the result and *first are null, and with a single match they are the same node, which
    // callers closing the chain must tell apart.
    DAGNode* previous = nullptr;
    *first = nullptr;
    for (DAGNode* n : nodesOf(dag)) {
        if (!holds(n)) continue;
        if (previous) DAG_AddEdge(dag, previous, n, 0, 0, kind);
        else *first = n;
        previous = n;
    }
    return previous;
}

/* The register and memory dependences of one RefBlock. */
void refBlockDependences(DAG* dag, RefBlock* rb, uint32_t options)
{
    // Both lists hold reference points still visible at the current one: definitions that may
    // reach it, and uses a later definition must not overtake. They are local to this RefBlock and
    // freed at the end.
    BAG* defs = BAG_Create(4);
    BAG* uses = BAG_Create(4);
    auto takesPart = [&](ILNode* r) {
        // References in statements that were given no node are passed over, so an excluded
        // statement neither receives edges nor kills earlier definitions in this first walk.
        return DAG_NodeOfRefPoint(r) && !((options & DAG_OPT_NO_ARRAY_DEPENDENCE) && isArrayLike(RP(r)->Object));
    };
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (!takesPart(r)) continue;
        const int32_t kind = RP_Kind(RP(r));
        switch (kind) {
        case REF_DEFINE:
            // The edges must be made before the lists are cleared, or the killing definition would
            // lose its order against what it kills.
            DAG_AddRefDependences(dag, r, uses, DEP_ANTI, 0);
            DAG_AddRefDependences(dag, r, defs, DEP_OUTPUT, 0);
            // Only a TRUE_REF definition hides what came before. Given d1, u1, a TRUE_REF d2 and
            // u2, the pairs examined are d1-u1, u1-d2, d1-d2 and d2-u2, but not d1-u2.
            if (RP_Type(RP(r)) == TRUE_REF) {
                BAG_Clear(defs);
                BAG_Clear(uses);
            }
            BAG_Add(defs, r);
            break;
        case REF_USE:
            DAG_AddRefDependences(dag, r, defs, DEP_FLOW, 0);
            BAG_Add(uses, r);
            break;
        case REF_DEFINE_AND_USE:
            DAG_AddRefDependences(dag, r, uses, DEP_ANTI, 0);
            DAG_AddRefDependences(dag, r, defs, DEP_FLOW | DEP_OUTPUT, 0);
            // The reference enters both lists and clears neither, so earlier definitions stay
            // visible to whatever follows.
            BAG_Add(defs, r);
            BAG_Add(uses, r);
            break;
        case REF_ADDRESS: break;
        default: fail("参照テーブルの種類が変");
        }
    }
    if (options & DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE) {
        // A carried dependence needs the complete chain of reference points, so an abbreviated
        // RefBlock is a hard error here.
        if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
        /* the lists the first walk left are what reaches the next iteration */
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t kind = RP_Kind(RP(r));
            if (kind == REF_ADDRESS || !DAG_NodeOfRefPoint(r)) continue;
            if (kind == REF_DEFINE) {
                DAG_AddRefDependences(dag, r, uses, DEP_ANTI, 1);
                DAG_AddRefDependences(dag, r, defs, DEP_OUTPUT, 1);
                // This definition kills the values coming from the previous iteration, so
                // references further down cannot depend on them and the walk ends.
                if (RP_Type(RP(r)) == TRUE_REF) break;
            } else if (kind == REF_USE) {
                DAG_AddRefDependences(dag, r, defs, DEP_FLOW, 1);
            } else if (kind == REF_DEFINE_AND_USE) {
                DAG_AddRefDependences(dag, r, uses, DEP_ANTI, 1);
                DAG_AddRefDependences(dag, r, defs, DEP_FLOW | DEP_OUTPUT, 1);
            } else {
                fail("参照テーブルの種類が変");
            }
            // The second walk never changes the lists, so if both are empty no later reference can
            // add anything.
            if (BAG_Size(defs) == 0 && BAG_Size(uses) == 0) break;
        }
    }
    BAG_Delete(defs);
    BAG_Delete(uses);
}

} // namespace

// The two reference points are accepted but not used; the edge records only the nodes, latency,
// distance and kinds.
void DAG_AddRefEdge(DAG* dag, DAGNode* from, ILNode*, DAGNode* to, ILNode*, int32_t latency, int32_t distance,
                    uint32_t kinds)
{
    DAG_AddEdge(dag, from, to, latency, distance, kinds);
}

void DAG_AddRefDependences(DAG* dag, ILNode* r, BAG* list, uint32_t kinds, int32_t loopCarried)
{
    DAGNode* N = DAG_NodeOfRefPoint(r);
    // Array distances are consulted only when the option is on, nobody holds DAG_WithoutArrayFlow,
    // and the Object carries array information. Otherwise every surviving pair gets distance 0 or
    // 1.
    const bool useArray = opt_lopt_fast_dag_use_aflow && !DAG_WithoutArrayFlow.held() && isArrayLike(RP(r)->Object);
    for (int32_t i = 0; i < BAG_Size(list); ++i) {
        auto* p = static_cast<ILNode*>(BAG_At(list, i));
        DAGNode* P = DAG_NodeOfRefPoint(p);
        if (!P || (RP(r)->TrueRefPoint && RP(p)->TrueRefPoint)) continue;
        int32_t distance = loopCarried ? 1 : 0;
        // A statement does not depend on itself within one iteration, but it may across
        // iterations, so the carried pass can ask for an edge from a node to itself.
        if (!loopCarried && P == N) continue;
        if (useArray) {
            int64_t d = 0;
            const int dep = Get_Array_Dependence_For_DAG(p, r, &d);
            // Zero means the analysis found the two references independent, and the pair gets no
            // edge in either pass.
            if (!dep) continue;
            /* An unknown distance may be any: the pair depends within the
             * iteration and across it, so neither edge is dropped. */
            if (d >= 0) {
                const int64_t clipped = d > 255 ? 255 : d;
                // With a known distance the pair belongs to exactly one pass. Distance 0 is kept
                // by the first and dropped by the carried one; distance 3 is dropped here and
                // added by the carried pass as 3; distance 300 is added there as 255.
                if (!loopCarried && clipped > 0) continue;
                if (loopCarried && clipped == 0) continue;
                distance = static_cast<int32_t>(clipped);
            }
        }
        DAG_AddRefEdge(dag, P, p, N, r, latencyBetween(P, N, kinds), distance, kinds);
    }
}

void DAG_BuildEdges(DAG* dag, BBlock* block, uint32_t options)
{
    // One snapshot serves the rules below, which add edges but no nodes.
    const std::vector<DAGNode*> nodes = nodesOf(dag);
    /* 1. register and memory dependences */
    for (auto* rb = block->Ext ? static_cast<RefBlock*>(block->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
        // An omitted chain has no full list of points to walk, and a RefBlock without the
        // exit-definition flag is also left out of this step.
        if (RB_Is(rb, RBF_RefPointIsOmitted) || !RB_Is(rb, RBF_DefAtExit)) continue;
        refBlockDependences(dag, rb, options);
    }
    /* 3. the carry bit */
    if (options & DAG_OPT_CARRY_BIT_ORDER) {
        // For D1, U1, U2, D2 the edges are D1 to U1, U2 and D2, then U1 and U2 to D2. The two
        // users stay free to swap. Latency 1 keeps each linked pair at least a cycle apart.
        DAGNode* lastDef = nullptr;
        std::vector<DAGNode*> users;
        for (DAGNode* n : nodes) {
            if (n->flags & DN_VIRTUAL_PREFETCH) continue;
            switch (cbUse(exprOf(n))) {
            case CB_NONE: break;
            case CB_DEFINES:
            case CB_BOTH:
                // A node that both reads and sets the carry is handled as a definition: the edge
                // from the last definition also covers its read.
                if (lastDef) DAG_AddEdge(dag, lastDef, n, 1, 0, DEP_CONTROL);
                for (DAGNode* u : users) DAG_AddEdge(dag, u, n, 1, 0, DEP_CONTROL);
                users.clear();
                lastDef = n;
                break;
            case CB_USES:
                if (lastDef) DAG_AddEdge(dag, lastDef, n, 1, 0, DEP_CONTROL);
                users.push_back(n);
                break;
            }
        }
    }
    /* 4. objects the data flow could not analyse */
    {
        // These objects are not told apart, so all flagged nodes share one sequence. For a
        // definition D1, a use U and a definition D2, this forward walk gives D1 to U as flow and
        // D1 to D2 as output.
        DAGNode* last = nullptr;
        for (DAGNode* n : nodes) {
            if ((n->flags & DN_UNOPT_USE) && last) DAG_AddEdge(dag, last, n, 0, 0, DEP_FLOW);
            if (n->flags & DN_UNOPT_DEF) {
                if (last) DAG_AddEdge(dag, last, n, 0, 0, DEP_OUTPUT);
                last = n;
            }
        }
        // The backward walk supplies the missing half, U to D2 as anti. The use is tested before
        // later is updated, so a node that both reads and defines gets no edge to itself.
        DAGNode* later = nullptr;
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (((*it)->flags & DN_UNOPT_USE) && later) DAG_AddEdge(dag, *it, later, 0, 0, DEP_ANTI);
            if ((*it)->flags & DN_UNOPT_DEF) later = *it;
        }
    }
    // Receives the chain head from each chainRule call; only the special-register rule further
    // down reads it.
    DAGNode* first = nullptr;
    /* 5. volatile reads among themselves */
    if (opt_lopt_dag_make_edge_between_volatile_read_to_read)
        chainRule(dag, DEP_SERIAL, [](const DAGNode* n) { return (n->flags & DN_UNOPT_USE) != 0; }, &first);
    /* 6. everything before a branch stays before it */
    for (DAGNode* x = dag->branches; x;) {
        // The link is saved before it is cleared below. The list is taken apart even when
        // DAG_OPT_NO_BRANCH_ORDER suppresses the edges.
        DAGNode* next = x->branchLink;
        if (!(options & DAG_OPT_NO_BRANCH_ORDER))
            for (DAGNode* n : nodes)
                if (n->number < x->number) DAG_AddEdge(dag, n, x, 0, 0, DEP_CONTROL);
        x->branchLink = nullptr;
        x = next;
    }
    dag->branches = nullptr;
    /* 7 to 11. barriers and orders the caller asks for */
    if (options & DAG_OPT_STACK_POINTER_AS_BARRIER) barrierRule(dag, DEP_CONTROL, assignsStackPointer);
    if (options & DAG_OPT_KEEP_CALL_ORDER)
        chainRule(dag, DEP_CONTROL, [](const DAGNode* n) { return n->gsKind == 7; }, &first);
    if (options & DAG_OPT_CALL_AS_BARRIER) {
        // Holds the nodes since the last call, that call included.
        std::vector<DAGNode*> since;
        DAGNode* lastCall = nullptr;
        for (DAGNode* n : nodes) {
            if (n->gsKind == 7) {
                for (DAGNode* m : since) DAG_AddEdge(dag, m, n, 0, 0, DEP_CONTROL);
                since.clear();
                lastCall = n;
            } else if (lastCall) {
                DAG_AddEdge(dag, lastCall, n, 0, 0, DEP_CONTROL);
            }
            // The call goes in as well, which is how two successive calls get their edge: the else
            // branch above skips calls.
            since.push_back(n);
        }
    }
    if (options & DAG_OPT_FPSCR_ORDER) {
        std::vector<DAGNode*> producers;
        DAGNode* lastFpscr = nullptr;
        for (DAGNode* n : nodes) {
            // Tested first, so a node that touches FPSCR and also has floating-point references
            // takes the FPSCR role. Floating-point nodes between two such points remain unordered
            // among themselves.
            if (refsHoldRegister(n->refs, LILREG_FPSCR)) {
                for (DAGNode* m : producers) DAG_AddEdge(dag, m, n, 0, 0, DEP_SERIAL);
                producers.clear();
                lastFpscr = n;
            } else if (isFloatProducer(n)) {
                producers.push_back(n);
                if (lastFpscr) DAG_AddEdge(dag, lastFpscr, n, 0, 0, DEP_SERIAL);
            }
        }
    }
    if (options & DAG_OPT_SPECIAL_AS_BARRIER) barrierRule(dag, DEP_CONTROL, [](const DAGNode* n) { return n->kind == 'M'; });
    /* 12 to 15. the special registers the data flow does not see, closed round the back edge */
    for (int32_t reg : {LILREG_FPUL, LILREG_MACL, LILREG_MACH, LILREG_SR}) {
        DAGNode* last = chainRule(dag, DEP_SERIAL, [reg](const DAGNode* n) { return refsHoldRegister(n->refs, reg); }, &first);
        // The edge back to the first node has distance 1, so the next iteration's chain starts
        // after this one's ends. For FPUL nodes n2, n5 and n9 this adds n9 to n2. A chain of one
        // node is left without an edge to itself.
        if (first && last && first != last) DAG_AddEdge(dag, last, first, 0, 1, DEP_SERIAL);
    }
    /* 16. prefetches */
    if (opt_lopt_dag_make_edge_to_prefetch) {
        if (!opt_lopt_dag_make_edge_to_prefetch_only_with_same_base_mem_access) {
            barrierRule(dag, DEP_SERIAL, [](const DAGNode* n) { return DAGNode_IsPrefetch(n) != 0; });
        } else {
            // This list is never cleared: a prefetch is tied to every later load or store with the
            // same address operand, not just to the nearest one. Accesses that precede the
            // prefetch get no edge.
            std::vector<DAGNode*> prefetches;
            for (DAGNode* n : nodes) {
                if (DAGNode_IsPrefetch(n)) {
                    prefetches.push_back(n);
                    continue;
                }
                // A node that contains both a load and a store is matched by its load address
                // only.
                ILNode* address = DAGNode_IsLoad(n) ? DAGNode_LoadAddress(n) : DAGNode_IsStore(n) ? DAGNode_StoreAddress(n) : nullptr;
                if (!address) continue;
                for (DAGNode* p : prefetches)
                    if (IL_SameAddressOperand(address, DAGNode_PrefetchAddress(p)))
                        DAG_AddEdge(dag, p, n, opt_md_prefetch_use_latency, 0, DEP_SERIAL);
            }
        }
    }
    /* 17. the direct memory statements of subkind 4 */
    barrierRule(dag, DEP_SERIAL, isMemDirect4);
    /* 18. GBR definitions against the statements of flagged constants */
    {
        // Statements with flagged constants may not cross a GBR definition in either direction,
        // but those between the same two definitions may change places.
        std::vector<DAGNode*> users;
        DAGNode* last = nullptr;
        for (DAGNode* n : nodes) {
            if (refsHoldRegister(n->defs, LILREG_GBR)) {
                for (DAGNode* m : users) DAG_AddEdge(dag, m, n, 0, 0, DEP_SERIAL);
                users.clear();
                last = n;
            } else if (holdsFlaggedConstant(n)) {
                users.push_back(n);
                if (last) DAG_AddEdge(dag, last, n, 0, 0, DEP_SERIAL);
            }
        }
    }
}

void DAG_AddR0OrderEdges(DAG* dag)
{
    // Each list holds the nodes seen since the last R0 definition. For an immediate I1, a reader
    // U, a definition D and an immediate I2, the edges are I1 to U, I1 to D and D to I2.
    std::vector<DAGNode*> r0Users, r0Immediates;
    DAGNode* lastDef = nullptr;
    for (DAGNode* n : nodesOf(dag)) {
        const bool boundImmediate =
            IL_AnyNode(n->stmt, [](const ILNode* x) { return isKind(x, IL_IMMEDIATE) && ((IL_Header(x) >> 21) & 7u); });
        if (boundImmediate) {
            for (DAGNode* a : r0Users) DAG_AddEdge(dag, a, n, 0, 0, DEP_CONTROL);
            if (lastDef) DAG_AddEdge(dag, lastDef, n, 0, 0, DEP_CONTROL);
            r0Immediates.push_back(n);
        }
        // The same node may have entered r0Immediates just above, hence the b != n test in the
        // loop below.
        if (refsHoldRegister(n->uses, LILREG_R0)) {
            for (DAGNode* b : r0Immediates)
                if (b != n) DAG_AddEdge(dag, b, n, 0, 0, DEP_CONTROL);
            if (lastDef) DAG_AddEdge(dag, lastDef, n, 0, 0, DEP_CONTROL);
            r0Users.push_back(n);
        }
        if (refsHoldRegister(n->defs, LILREG_R0)) {
            for (DAGNode* b : r0Immediates)
                if (b != n) DAG_AddEdge(dag, b, n, 0, 0, DEP_CONTROL);
            if (lastDef) DAG_AddEdge(dag, lastDef, n, 0, 0, DEP_CONTROL);
            // The definition now stands for everything before it, so later nodes need an edge only
            // from lastDef, which is set last so that the node is not linked to itself.
            r0Immediates.clear();
            r0Users.clear();
            lastDef = n;
        }
    }
}

namespace {

struct LdStInfo {
    DAGNode* node;
    // The earlier access this one was linked to, or null at the head of a chain; the strict pass
    // follows these links and clears them.
    LdStInfo* previous;
    ILNode* memOperand;
};

int32_t accessSize(const ILNode* m)
{
    const uint32_t h = IL_Header(m);
    int32_t attr;
    // Codes 7 and 16 have no case in the switch below, so an operand with either header flag has
    // size 0 and is treated as not comparable.
    if (h & (1u << 19)) attr = 7;
    else if (h & (1u << 21)) attr = 16;
    else attr = MD_GetValueAttrCode(m);
    switch (attr) {
    case 1: case 2: return 1;
    case 3: case 4: return 2;
    case 5: case 6: case 9: return 4;
    case 8: case 10: case 18: return 8;
    case 11: return 16;
    default: return 0;
    }
}

// Gives a signed byte distance, or INT_MAX when the two operands cannot be compared. INT_MAX
// exceeds every window the caller uses, so an unknown distance never links two accesses.
int64_t distanceBetween(const LdStInfo* e, const LdStInfo* n)
{
    const ILNode* a = e->memOperand;
    const ILNode* b = n->memOperand;
    if (!a || !b || !Dflow_IsRefNode(a) || !Dflow_IsRefNode(b) || !RP(a) || !RP(b)) return INT_MAX;
    if (Get_Object_Of_Node(a) != Get_Object_Of_Node(b)) return INT_MAX;
    const int32_t s = accessSize(a);
    if (s < 1) return INT_MAX;
    /* the readers' view: the analysis's own unknown vector reads as the
     * marker */
    const void* va = Get_SNF_Vector_Of_Ref(a);
    const void* vb = Get_SNF_Vector_Of_Ref(b);
    if (!va || !vb || va == SNF_UNKNOWN || vb == SNF_UNKNOWN) return INT_MAX;
    const int32_t dims = SNF_Vector_Dimension(va);
    if (dims < 1 || dims != SNF_Vector_Dimension(vb)) return INT_MAX;
    BBlock* block = IL_GetBBlockOfNode(e->node->stmt);
    // Without a loop the nest level counts as 0, so the difference is then asked for at level 1.
    Loop* loop = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
    int64_t k = 0;
    if (!ENF_Constant_Difference(SNF_Vector_Element(va, dims), SNF_Vector_Element(vb, dims),
                                 (loop ? loop->NestLevelInScope : 0) + 1, &k))
        return INT_MAX;
    // Example: an element difference of 3 with 4-byte elements gives 12, inside a window of 32,
    // while a difference of 10 gives 40 and falls outside.
    return k * s;
}

} // namespace

void DAG_SequenceLoadStores(DAG* dag, int32_t loads, int32_t stores, int32_t strict, int32_t smallStores)
{
    const bool marlow = opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0;
    // Index 0 holds loads and index 1 stores. The two are searched separately, so this step never
    // links a load with a store.
    std::vector<LdStInfo*> sorts[2];
    for (DAGNode* n : nodesOf(dag)) {
        // The store is looked for first, so a statement that copies memory to memory is sequenced
        // as a store.
        ILNode* store = findReached(n, IL_STORE, true);
        ILNode* access = store ? store : findReached(n, IL_LOAD, false);
        if (!access) continue;
        const bool isStore = store != nullptr;
        if (isStore) {
            if (!stores) continue;
            if (smallStores) {
                const uint32_t h = IL_Header(store);
                const int32_t attr = MD_GetValueAttrCode(store);
                // The accepted codes are those accessSize maps to 1, 2 or 4 bytes; wider stores
                // and those with either header flag are left out of the sequence.
                if ((h & ((1u << 19) | (1u << 21))) || !((attr >= 1 && attr <= 6) || attr == 9)) continue;
            }
        } else if (!loads) {
            continue;
        }
        const int64_t limit = isStore && smallStores ? 8 : marlow ? 128 : 32;
        auto* info = static_cast<LdStInfo*>(SwplMem_Alloc(sizeof(LdStInfo), "LdStInfoImplementation"));
        *info = LdStInfo{n, nullptr, IL_Op(access, 3)};
        std::vector<LdStInfo*>& v = sorts[isStore ? 1 : 0];
        // Searches from the most recent access backwards and stops at the first one in the window,
        // so each access has at most one predecessor.
        for (auto it = v.rbegin(); it != v.rend(); ++it)
            if (distanceBetween(*it, info) < limit) {
                DAG_AddEdge(dag, (*it)->node, n, 0, 0, DEP_SEQUENCE);
                info->previous = *it;
                break;
            }
        v.push_back(info);
    }
    for (std::vector<LdStInfo*>& v : sorts) {
        if (strict)
            for (auto it = v.rbegin(); it != v.rend(); ++it) {
                if (!(*it)->previous) continue;
                LdStInfo* start = *it;
                // Clearing the links on the way back stops the inner members from closing the
                // chain again. For s1, s2, s3 linked in a row, s3 gets the carried edge to s1, and
                // s2 is then skipped because its link is gone.
                while (LdStInfo* p = start->previous) {
                    start->previous = nullptr;
                    start = p;
                }
                DAG_AddEdge(dag, (*it)->node, start->node, 0, 1, DEP_SEQUENCE);
            }
        // The records live only for this call; the edges refer to nodes, not to them.
        for (LdStInfo* i : v) SwplMem_Free(i, "LdStInfoImplementation");
    }
}

int32_t DAG_RefsMayConflict(const ILNode* a, const ILNode* b)
{
    // Both arguments must already have reference points, as these are read without a check.
    const RefPoint* ra = RP(a);
    const RefPoint* rb = RP(b);
    const Object* oa = ra->Object;
    const Object* ob = rb->Object;
    if (!oa || !ob || oa->AnalysisLevel == UNOPTIMIZABLE || ob->AnalysisLevel == UNOPTIMIZABLE) return 1;
    switch (oa->Kind) {
    case OBJ_SCALAR:
    case OBJ_TEMPORARY:
    case OBJ_REGISTER:
        // The alias test must precede the comparison of Objects, since different Objects prove
        // independence only when neither reference has an alias. Two plain reads of one Object do
        // not conflict.
        if (RP_Is(ra, RF_HasAlias) || RP_Is(rb, RF_HasAlias)) return 1;
        if (oa != ob) return 0;
        return RP_Kind(ra) == REF_USE && RP_Kind(rb) == REF_USE ? 0 : 1;
    case OBJ_FUNCTION: return ob->Kind == OBJ_FUNCTION ? 0 : 1;
    default: return 1;
    }
}

// Looks at the statement's own expression only, whereas the load and store queries also go through
// assignments and COMBINE elements.
int32_t DAGNode_IsPrefetch(const DAGNode* n) { return isKind(exprOf(n), IL_PREFETCH); }
ILNode* DAGNode_PrefetchAddress(const DAGNode* n) { return DAGNode_IsPrefetch(n) ? IL_Op(exprOf(n), 1) : nullptr; }
int32_t DAGNode_IsLoad(const DAGNode* n) { return findReached(n, IL_LOAD, false) != nullptr; }
ILNode* DAGNode_LoadAddress(const DAGNode* n)
{
    ILNode* l = findReached(n, IL_LOAD, false);
    return l ? IL_Op(l, 1) : nullptr;
}
int32_t DAGNode_IsStore(const DAGNode* n) { return findReached(n, IL_STORE, true) != nullptr; }
ILNode* DAGNode_StoreAddress(const DAGNode* n)
{
    ILNode* s = findReached(n, IL_STORE, true);
    return s ? IL_Op(s, 1) : nullptr;
}
int32_t DAGNode_IsPreloadLoad(const DAGNode* n)
{
    ILNode* l = findReached(n, IL_LOAD, false);
    return l && (payload(l) & (1u << 11)) ? 1 : 0;
}

int32_t IL_SameAddressOperand(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b)) return 0;
    const Object* oa = Get_Object_Of_Node(a);
    // A shared Object is enough by itself. The switch below handles leaves that did not match this
    // way, and any other kind counts as different.
    if (oa && oa == Get_Object_Of_Node(b)) return 1;
    switch (IL_Kind(a)) {
    case IL_LIL_ID:
    case IL_LIL_TEMP: return IL_Word32(a, IL_WORD_SYMBOL) == IL_Word32(b, IL_WORD_SYMBOL);
    case IL_REG: return ((IL_Header(a) >> 10) & 0x3fff) == ((IL_Header(b) >> 10) & 0x3fff);
    default: return 0;
    }
}
