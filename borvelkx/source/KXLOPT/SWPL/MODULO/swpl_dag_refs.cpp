/*
 * What a DAG node knows of its statement's references: the optimisable
 * variable leaves (all, defined, used), the memory-reference operand of a
 * load or store, the reference points tagged by what made them, and the back
 * link from every data-flow reference point to its node that lets the edge
 * rules go from an Object's RefBlock straight to DAG nodes.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

#include <unordered_map>
#include <vector>

namespace {

const char* const kRefPointsLabel = "RefPointsImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

/* The back links of the reference points: a RefPoint has no word of its own
 * for them, so they live here until the next DAG is built over the block. */
std::unordered_map<const RefPoint*, DAGNode*>& backLinks()
{
    // One table for the whole program, keyed by the address of the reference point and holding
    // plain node pointers. It owns neither side.
    static std::unordered_map<const RefPoint*, DAGNode*> links;
    return links;
}

bool isRefLeaf(const ILNode* n) { return n && IL_IsLilRefLeafKind(IL_Kind(n)); }

bool isLoadOrStore(const ILNode* n) { return n && (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE); }

ILNode* parentOf(const ILNode* n) { return IL_ParentThroughLinks(n); }

/* The memory-reference operand of a LOAD or STORE, or a member of one that is a PAIR. */
bool isMemoryOperand(const ILNode* leaf)
{
    // The operand is recognised by identity, not by kind: the same sort of leaf used as base or
    // offset of the access is not a memory operand.
    ILNode* p = parentOf(leaf);
    if (!p) return false;
    if (isLoadOrStore(p) && IL_Op(p, 3) == leaf) return true;
    if (IL_Kind(p) == IL_PAIR) {
        ILNode* pp = parentOf(p);
        return isLoadOrStore(pp) && IL_Op(pp, 3) == p;
    }
    return false;
}

BAG* bagOf(const std::vector<ILNode*>& nodes)
{
    BAG* b = BAG_Create(nodes.empty() ? 1 : static_cast<int32_t>(nodes.size()));
    /* pushed at the head: the lists come out in reverse walk order */
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) BAG_Add(b, *it);
    return b;
}

// Adds at the head, so the list runs from the last point found to the first. The cell refers to
// the leaf without owning it.
void pushRefPoint(DAGNode* node, ILNode* ref, char kind)
{
    auto* cell = static_cast<DagRefPoints*>(SwplMem_Alloc(sizeof(DagRefPoints), kRefPointsLabel));
    cell->next = static_cast<DagRefPoints*>(node->refPoints);
    cell->node = ref;
    cell->kind = kind;
    node->refPoints = cell;
}

} // namespace

// Hands the caller three new bags, empty ones included, which it must delete. A leaf that both
// defines and uses lands in defs and in uses; one without a reference point is found in refs only.
void DAGNode_CollectRefs(ILNode* stmt, BAG** refs, BAG** defs, BAG** uses)
{
    std::vector<ILNode*> all, defined, used;
    IL_VisitPreOrder(stmt, [&](ILNode* n) {
        if (!isRefLeaf(n) || isMemoryOperand(n)) return;
        all.push_back(n);
        const RefPoint* rp = RP(n);
        const int32_t kind = rp ? RP_Kind(rp) : REF_UNKNOWN;
        if (kind == REF_DEFINE || kind == REF_DEFINE_AND_USE) defined.push_back(n);
        if (kind == REF_USE || kind == REF_DEFINE_AND_USE) used.push_back(n);
    });
    *refs = bagOf(all);
    *defs = bagOf(defined);
    *uses = bagOf(used);
}

// Rebuilds the bags from the present statement, whose leaves may differ from those collected
// before. With no statement all three stay null.
void DAGNode_RefreshRefs(DAGNode* n)
{
    for (BAG* b : {n->refs, n->defs, n->uses})
        if (b) BAG_Delete(b);
    n->refs = n->defs = n->uses = nullptr;
    if (n->stmt) DAGNode_CollectRefs(n->stmt, &n->refs, &n->defs, &n->uses);
}

// Searches down from the statement for the third operand of its load or store. A null statement
// gives null, but a kind outside the switch ends in a logical error, so callers must ask only for
// nodes known to access memory.
ILNode* DAG_StmtMemoryRef(ILNode* stmt)
{
    ILNode* e = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    while (e) {
        switch (IL_Kind(e)) {
        case IL_LIL_ASSIGN: {
            ILNode* d = IL_Op(e, 1);
            ILNode* s = IL_Op(e, 2);
            // The destination is tried first: for an assignment from a LOAD to a STORE the operand
            // of the STORE is returned.
            if (d && IL_Kind(d) == IL_STORE) return IL_Op(d, 3);
            if (s && IL_Kind(s) == IL_LOAD) return IL_Op(s, 3);
            // Neither side is a direct access, so the search goes on into a MULTIPLE, again with
            // the destination first.
            if (d && IL_Kind(d) == IL_MULTIPLE) e = d;
            else if (s && IL_Kind(s) == IL_MULTIPLE) e = s;
            else return nullptr;
            continue;
        }
        case IL_COMBINE:
            // The first element that yields a reference decides; later accesses of the same
            // COMBINE are not reported.
            for (ILNode* x : IL_Elements(e))
                if (ILNode* m = DAG_StmtMemoryRef(x)) return m;
            return nullptr;
        case IL_CONDITIONAL: {
            ILNode* third = IL_Op(e, 3);
            if (third && IL_Kind(third) == IL_LIL_ASSIGN) {
                e = third;
                continue;
            }
            return nullptr;
        }
        case IL_MULTIPLE: {
            ILNode* first = IL_Op(e, 1);
            // Only the first operand is looked at.
            return isLoadOrStore(first) ? IL_Op(first, 3) : nullptr;
        }
        default:
            /* statements without a memory operand never ask: their kind is neither 'L' nor 'S' */
            fail("unexpected node type");
        }
    }
    return nullptr;
}

// Null covers several cases alike: no leaf, a node that is no reference, a leaf without a
// reference point, and a point that the last DAG_LinkReferences did not meet.
DAGNode* DAG_NodeOfRefPoint(const ILNode* ref)
{
    const RefPoint* rp = ref && Dflow_IsRefNode(ref) ? RP(ref) : nullptr;
    if (!rp) return nullptr;
    auto it = backLinks().find(rp);
    return it == backLinks().end() ? nullptr : it->second;
}

void DAG_ForgetRefPointLinks(void) { backLinks().clear(); }

// Must run before DAG_NodeOfRefPoint can answer for this DAG, and replaces the links of the DAG
// handled before. It also builds the branch list, which therefore has to be empty on entry.
void DAG_LinkReferences(DAG* dag)
{
    if (dag->branches) fail("分岐リストが使われている");
    DAG_ForgetRefPointLinks();
    DAGNode* n = dag->first;
    if (!n) return;
    do {
        IL_VisitPreOrder(n->stmt, [&](ILNode* leaf) {
            // Unlike DAGNode_CollectRefs this keeps memory operands, so loads and stores can be
            // found from their reference points too.
            if (!isRefLeaf(leaf) || !RP(leaf)) return;
            RefPoint* rp = RP(leaf);
            // Plain assignment: if a point is met under more than one node, the last one in ring
            // order holds the link.
            backLinks()[rp] = n;
            // The flags come from the leaf's own point; the aliases linked below do not add to
            // them.
            if (rp->Object && rp->Object->AnalysisLevel == UNOPTIMIZABLE) {
                const int32_t kind = RP_Kind(rp);
                if (kind == REF_DEFINE || kind == REF_DEFINE_AND_USE) n->flags |= DN_UNOPT_DEF;
                if (kind == REF_USE || kind == REF_DEFINE_AND_USE) n->flags |= DN_UNOPT_USE;
            }
            // Aliases have points of their own, and without these links a lookup through one of
            // them would find no node.
            for (ILNode* a = rp->AliasChain; a && RP(a); a = RP(a)->AliasChain) backLinks()[RP(a)] = n;
        });
        if (n->kind == 'B') {
            // Pushed at the head, so the branches are listed from the last to the first.
            n->branchLink = dag->branches;
            dag->branches = n;
        }
        n = n->next;
    } while (n != dag->first);
}

// Tags are 'V' for a plain variable leaf, 'F' for what a call refers to, and 'L' or 'S' for the
// operand of a load or store. Cells are added to what the node already holds, so a second run
// without DAGNode_FreeRefPoints in between would double them.
void DAG_CollectRefPoints(DAG* dag)
{
    DAGNode* n = dag->first;
    if (!n) return;
    FILE* f = Swpl_Dump();
    do {
        IL_VisitPreOrder(n->stmt, [&](ILNode* x) {
            const int32_t kind = IL_Kind(x);
            if (isRefLeaf(x)) {
                ILNode* p = parentOf(x);
                // These operands are entered under their own tag when the walk meets the call or
                // access above them; here they would be entered again as 'V'.
                if (p && (IL_Kind(p) == IL_MACHINE_CALL || isLoadOrStore(p)) && IL_Op(p, 3) == x) return;
                // The same for an operand one level deeper. For a LOAD of a PAIR of a and b, both
                // are pushed as 'L' at the LOAD, and when the walk comes to a, its grandparent is
                // that LOAD and it is passed over.
                if (p && (IL_Kind(p) == IL_PAIR || IL_Kind(p) == IL_MACHINE_CALL || isLoadOrStore(p))) {
                    ILNode* pp = parentOf(p);
                    if (isLoadOrStore(pp) && IL_Op(pp, 3) == p) return;
                }
                if (opt_lopt_dump_refpoints) {
                    std::fprintf(f, "\tREF:");
                    LIL_DumpOperation(f, x);
                    std::fprintf(f, "\n");
                }
                pushRefPoint(n, x, 'V');
            } else if (kind == IL_MACHINE_CALL) {
                if (opt_lopt_dump_refpoints) std::fprintf(f, "\tREF: CALL");
                ILNode* r = IL_Op(x, 3);
                if (r) {
                    pushRefPoint(n, r, 'F');
                    // For a call the whole alias chain is entered as well, one cell per alias;
                    // loads and stores enter only their operand.
                    if (Dflow_IsRefNode(r) && RP(r))
                        for (ILNode* a = RP(r)->AliasChain; a && RP(a); a = RP(a)->AliasChain) pushRefPoint(n, a, 'F');
                }
            } else if (kind == IL_LOAD || kind == IL_STORE) {
                if (opt_lopt_dump_refpoints) std::fprintf(f, kind == IL_LOAD ? "\tREF: LOAD" : "\tREF: STORE");
                const char k = kind == IL_LOAD ? 'L' : 'S';
                ILNode* third = IL_Op(x, 3);
                if (!third) return;
                // A PAIR is split into its members, giving one cell for each.
                if (IL_Kind(third) != IL_PAIR) pushRefPoint(n, third, k);
                else
                    for (ILNode* e : IL_Elements(third)) pushRefPoint(n, e, k);
            }
        });
        n = n->next;
    } while (n != dag->first);
}

// Frees the cells but not the leaves. The head is reset to null, so the node can be collected
// again.
void DAGNode_FreeRefPoints(DAGNode* n)
{
    for (auto* c = static_cast<DagRefPoints*>(n->refPoints); c;) {
        // Must be read before the cell is freed.
        DagRefPoints* next = c->next;
        SwplMem_Free(c, kRefPointsLabel);
        c = next;
    }
    n->refPoints = nullptr;
}

// Prints each field by table lookup and leaves it empty when there is no reference point or the
// value lies outside the table. A null leaf gives [OBJ=,KIND=,TYPE=], and a kind of 3 prints as
// DU.
void DAG_DumpRefInfo(FILE* f, const ILNode* leaf)
{
    const RefPoint* rp = leaf && Dflow_IsRefNode(leaf) ? RP(leaf) : nullptr;
    static const char* const objects[] = {"?", "S", "S", "M", "I", "T", "F", "D", "R"};
    static const char* const kinds[] = {"?", "D", "U", "DU", "A"};
    static const char* const types[] = {"T", "P", "A", "D"};
    std::fprintf(f, "[OBJ=");
    if (rp && rp->Object && rp->Object->Kind >= 0 && rp->Object->Kind <= 8) std::fprintf(f, "%s", objects[rp->Object->Kind]);
    std::fprintf(f, ",KIND=");
    if (rp && RP_Kind(rp) <= 4) std::fprintf(f, "%s", kinds[RP_Kind(rp)]);
    std::fprintf(f, ",TYPE=");
    if (rp && RP_Type(rp) <= 3) std::fprintf(f, "%s", types[RP_Type(rp)]);
    std::fprintf(f, "]");
}
