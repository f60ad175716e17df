/*
 * Screens and adjustments of a loop before it is scheduled: the aliased
 * variable screen, the counts of expected global registers and of preload
 * candidates, the latency limit of predicate compares, the lowering of
 * raised preload latencies, copies between a preload and a float
 * conversion, and the conversion of preload access methods to prefetch
 * requests for loops that are not pipelined.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <cstring>

namespace {

// CopyInfo_Create allocates its records under this label and Swpl_FinishPreloadCopies frees them
// under it, so the two stay matched.
const char* const kCopyInfoLabel = "CopyInfoImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Strips a single statement head, giving its operand 1; a tree without a head comes back unchanged
// and null stays null.
ILNode* exprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

// The nodes form a ring, so the walk ends when it meets dag->first again, and an empty DAG calls
// nothing. The successor is read before f runs, so f may alter the links of the node it is given.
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

RefBlock* firstRefBlock(BBlock* block) { return block->Ext ? static_cast<RefBlock*>(block->Ext->RefBlockChain) : nullptr; }

/* The references of a RefBlock, first to last. */
template <class F> void forEachRef(RefBlock* rb, F&& f)
{
    // f ends the walk early by returning false. LastRefPoint is tested after the call, so that
    // reference is still visited and NextRef is not followed past it.
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (!f(r)) return;
        if (r == rb->LastRefPoint) return;
    }
}

// Rebuilds the value from the raw bits for the trace. Eight-byte constants join two words: high
// 0x3FF00000 and low 0 give 1.0. Other sizes are read as a float from the low word: 0x3F800000
// also gives 1.0. A null constant prints as 0.0.
double constValue(const Csym* c)
{
    if (!c) return 0.0;
    if (c->ByteSize == 8) {
        const uint64_t bits = (static_cast<uint64_t>(Csym_High(c)) << 32) | Csym_Low(c);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    const uint32_t bits = Csym_Low(c);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The class sits in bits 10 to 14 of the header; the counting of globals treats value 5 as
// floating point.
bool floatClass(const ILNode* n) { return ((IL_Header(n) >> 10) & 0x1f) == 5; }

// The edge word packs several fields, so it is rebuilt whole: distance, kinds, recurrence and bit
// 31 are read from the old word and put back unchanged around the new latency.
void setLatency(DAGEdge* e, int32_t latency)
{
    e->word = DAGEdge_Pack(latency, DAGEdge_Distance(e), DAGEdge_Kinds(e), DAGEdge_Recurrence(e), (e->word >> 31) & 1);
}

/* The reference record of the memory-reference operand of a LOAD, or none. */
RefPoint* accessRecord(const ILNode* load)
{
    const ILNode* m = IL_Op(load, 3);
    return m && Dflow_IsRefNode(m) ? RP(m) : nullptr;
}

} // namespace

// Follows AliasChain starting with the leaf itself, so a variable written in the loop counts even
// without another alias. Records without an object are stepped over. The walk ends at a null link,
// at a node that is no reference, or on returning to the leaf.
int32_t Swpl_IsWrittenAlias(ILNode* leaf, Loop* loop)
{
    for (ILNode* r = leaf; r && Dflow_IsRefNode(r) && RP(r);) {
        if (RP(r)->Object && Is_Object_Defined_In_Loop(RP(r)->Object, loop)) return 1;
        r = RP(r)->AliasChain;
        /* the chain may close on itself */
        if (r == leaf) break;
    }
    return 0;
}

// Looks for a reference that has aliases and whose chain holds an object defined in the loop.
// forEachNode cannot be stopped, so once found is set the remaining nodes return at once, and the
// dump shows the first hit alone.
int32_t Swpl_HasAliasedVariable(DAG* dag, Loop* loop)
{
    bool found = false;
    forEachNode(dag, [&](DAGNode* n) {
        if (found || !n->refs) return;
        for (int32_t i = 0; i < BAG_Size(n->refs) && !found; ++i) {
            auto* leaf = static_cast<ILNode*>(BAG_At(n->refs, i));
            if (!leaf || !Dflow_IsRefNode(leaf) || !RP(leaf) || !RP_Is(RP(leaf), RF_HasAlias)) continue;
            if (!Swpl_IsWrittenAlias(leaf, loop)) continue;
            found = true;
            if (opt_lopt_dump_modulo_schedule) {
                FILE* f = Swpl_Dump();
                ILNode* chain = leaf;
                // Swpl_IsWrittenAlias has just returned 1 for this leaf, so the same condition
                // must hold somewhere on the chain, and the search stops there before it reaches a
                // null link.
                while (chain && !(RP(chain)->Object && Is_Object_Defined_In_Loop(RP(chain)->Object, loop)))
                    chain = RP(chain)->AliasChain;
                std::fprintf(f, "ALIAS VAR/WRITE: <");
                if (chain) {
                    LIL_DumpNode(f, chain);
                    DAG_DumpRefInfo(f, chain);
                }
                std::fprintf(f, ">\n");
                std::fprintf(f, "ALIAS VAR: <");
                LIL_DumpNode(f, leaf);
                std::fprintf(f, ">\n");
            }
        }
    });
    return found;
}

// Gathers the float constants of a tree by the address of their Csym, not by value: two leaves
// sharing one Csym count once, while equal values held in two Csyms would count twice. The caller
// passes the same bag for each statement of a block, which makes the set distinct over the block.
void Swpl_CollectFloatConsts(BAG* bag, ILNode* tree)
{
    if (!tree) return;
    const int32_t shape = IL_Shape(tree);
    if (shape == IL_SHAPE_LEAF) {
        if (IL_Kind(tree) != IL_LIL_CONST || !floatClass(tree)) return;
        void* c = IL_WordPtr<void>(tree, LIL_WORD_CONST_CSYM);
        for (int32_t i = 0; i < BAG_Size(bag); ++i)
            if (BAG_At(bag, i) == c) return;
        BAG_Add(bag, c);
        return;
    }
    if (!IL_HasWalkableShape(tree)) return;
    IL_ForEachChild(tree, [bag](ILNode* c) { Swpl_CollectFloatConsts(bag, c); });
}

// Estimates how many float values must be held in registers across the block: distinct float
// constants, plus float scalars and temporaries that are not first defined inside it. For x = x +
// 1.0, with the use of x ahead of its definition in the chain, x counts and so does 1.0, giving 2.
// A temporary defined before it is used adds nothing.
int32_t Swpl_CountGlobals(BBlock* block)
{
    BAG* consts = BAG_Create(10);
    for (ILNode* s : IL_Stmts(block)) Swpl_CollectFloatConsts(consts, s);
    int32_t G = BAG_Size(consts);
    const bool trace = opt_lopt_modulo_schedule_pvp_trace_level > 1;
    BAG* vars = trace ? BAG_Create(10) : nullptr;
    for (RefBlock* rb = firstRefBlock(block); rb; rb = rb->NextRefBlockInBB) {
        if (!rb->Object || (rb->Object->Kind != OBJ_SCALAR && rb->Object->Kind != OBJ_TEMPORARY)) continue;
        // The decision below depends on the order of uses and definitions, which an omitted
        // reference chain cannot supply, so such a block is an internal error.
        if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
        bool counts = true, used = false;
        forEachRef(rb, [&](ILNode* r) {
            if (!floatClass(r)) {
                counts = false;
                return false;
            }
            if (RP_Type(RP(r)) != TRUE_REF) return true;
            if (RP_Kind(RP(r)) == REF_USE) used = true;
            // The first true definition settles the matter: a use before it means the value came
            // in from outside or from the previous iteration. With no definition at all, counts
            // keeps its initial true. References that are not TRUE_REF have no say.
            if (RP_IsDef(RP(r))) {
                counts = used;
                return false;
            }
            return true;
        });
        if (!counts) continue;
        ++G;
        if (vars) BAG_Add(vars, rb->Object);
    }
    if (trace) {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "; Globals/BB%02d: %d/{", block->Number, G);
        bool first = true;
        for (int32_t i = 0; i < BAG_Size(consts); ++i) {
            std::fprintf(f, "%s%f", first ? "" : ", ", constValue(static_cast<const Csym*>(BAG_At(consts, i))));
            first = false;
        }
        for (int32_t i = 0; i < BAG_Size(vars); ++i) {
            std::fprintf(f, "%s%s", first ? "" : ", ", Dflow_Name_Of_Object(static_cast<Object*>(BAG_At(vars, i))));
            first = false;
        }
        std::fprintf(f, "}\n");
        BAG_Delete(vars);
    }
    BAG_Delete(consts);
    return G;
}

int32_t Swpl_CountPreloadCandidates(BBlock* block)
{
    int32_t n = 0;
    for (ILNode* s : IL_Stmts(block)) n += Swpl_IsPreloadCandidate(s) ? 1 : 0;
    return n;
}

// Accepts an assignment whose source is an integer or float compare and whose destination is a
// pair. In nested assignments the innermost destination is the one tested, and a compare that is
// not assigned gives 0.
int32_t Swpl_IsPredicateCompare(ILNode* stmt)
{
    ILNode* destination = nullptr;
    for (ILNode* n = exprOf(stmt); n;) {
        switch (IL_Kind(n)) {
        case IL_LIL_ASSIGN:
            destination = IL_Op(n, 1);
            n = IL_Op(n, 2);
            continue;
        case IL_INT_COMP:
        case IL_FLOAT_COMP: return destination && IL_Kind(destination) == IL_PAIR;
        default: return 0;
        }
    }
    return 0;
}

// Caps the latency of edges leaving a predicate compare. The second pass does the same for the
// carried edges, pairing succCarried with predCarried. With limit 3, a latency of 5 becomes 3 and
// one of 2 stays.
void Swpl_LimitPredCompLatency(DAG* dag, int32_t limit)
{
    forEachNode(dag, [limit](DAGNode* n) {
        if (!Swpl_IsPredicateCompare(n->stmt)) return;
        for (int32_t carried = 0; carried < 2; ++carried) {
            for (DAGEdge* e = carried ? n->succCarried : n->succEdges; e; e = e->next) {
                if (DAGEdge_Latency(e) > limit) setLatency(e, limit);
                // The consumer's incoming list is capped too, and this takes in edges from other
                // producers to the same consumer, not just those from the compare.
                for (DAGEdge* p = carried ? e->node->predCarried : e->node->predEdges; p; p = p->next)
                    if (DAGEdge_Latency(p) > limit) setLatency(p, limit);
            }
        }
    });
}

// Shifts by delta the edges whose latency lies above the threshold. With threshold 10 and delta
// -4, 12 becomes 8 while 10 is left alone. A result below 1 is an internal error. An edge listed
// twice is shifted twice if it is still above the threshold after the first time.
void Swpl_AdjustRaisedLatencies(BAG* edges, int32_t delta, int32_t threshold)
{
    for (int32_t i = 0; i < BAG_Size(edges); ++i) {
        auto* e = static_cast<DAGEdge*>(BAG_At(edges, i));
        if (DAGEdge_Latency(e) <= threshold) continue;
        const int32_t l = DAGEdge_Latency(e) + delta;
        if (l < 1) fail("negative latency");
        setLatency(e, l);
    }
}

CopyInfo* CopyInfo_Create(ILNode* stmt, Object* object, ILNode* leaf)
{
    auto* c = static_cast<CopyInfo*>(SwplMem_Alloc(sizeof(CopyInfo), kCopyInfoLabel));
    c->stmt = stmt;
    c->object = object;
    c->newLeaf = leaf;
    return c;
}

// Looks through assignments to their source and hands back the operand of a float conversion. The
// output is written just when a conversion is found, so callers must test the result before using
// it.
int32_t Swpl_FindConvertOperand(ILNode* stmt, ILNode** operand)
{
    for (ILNode* n = exprOf(stmt); n;) {
        if (IL_Kind(n) == IL_LIL_ASSIGN) {
            n = IL_Op(n, 2);
            continue;
        }
        if (IL_Kind(n) == IL_FLOAT_CONVERT) {
            *operand = IL_Op(n, 1);
            return *operand != nullptr;
        }
        return 0;
    }
    return 0;
}

// For a float conversion that takes a preloaded value over a flow edge, puts a copy to a new
// temporary ahead of it and lets it read the temporary. The returned records must go to
// Swpl_FinishPreloadCopies, which keeps or undoes the change. Null means that nothing was
// inserted.
BAG* Swpl_InsertPreloadCopies(BAG* preloads)
{
    BAG* made = BAG_Create(BAG_Size(preloads) > 0 ? BAG_Size(preloads) : 1);
    for (int32_t i = 0; i < BAG_Size(preloads); ++i) {
        auto* p = static_cast<DAGNode*>(BAG_At(preloads, i));
        for (DAGEdge* e = p->succEdges; e; e = e->next) {
            if (!(DAGEdge_Kinds(e) & DEP_FLOW)) continue;
            DAGNode* t = e->node;
            ILNode* S = t->stmt;
            ILNode* X = nullptr;
            if (!Swpl_FindConvertOperand(S, &X) || !Swpl_UsesLoadedValue(p, t)) continue;
            ILNode* N = SwplLil_NewTempLike(X);
            ILNode* A = SwplLil_MakeCopy(IL_CopyTree(N), X);
            // The copy statement and the record both need X, so they are made before X is swapped
            // out of the conversion and its tree is freed. The record keeps the object of X, from
            // which the old operand can be rebuilt.
            CopyInfo* c = CopyInfo_Create(S, Get_Object_Of_Node(X), N);
            IL_SwapNodes(N, X);
            IL_DetachNode(X);
            IL_WalkTreePostOrder(X, IL_FreeNode);
            Register_RefPoints_Of_Tree(N);
            BBlock_InsertStmt(S, A, IL_GetBBlockOfNode(S), 1);
            BAG_Add(made, c);
        }
    }
    if (BAG_Size(made) == 0) {
        BAG_Delete(made);
        return nullptr;
    }
    return made;
}

// Settles the copies once the outcome is known. A nonzero outcome leaves them in the code and
// frees just the records; zero rebuilds a use of the original object in the conversion and deletes
// the copy. The copy is located by its position, so nothing may be put between it and the
// conversion in the meantime. A null bag is accepted.
void Swpl_FinishPreloadCopies(BAG* copies, int32_t outcome)
{
    if (!copies) return;
    for (int32_t i = 0; i < BAG_Size(copies); ++i) {
        auto* c = static_cast<CopyInfo*>(BAG_At(copies, i));
        if (!outcome) {
            ILNode* use = Make_Ref_Node_Of_Object(c->object, REF_USE);
            /* the copy statement inserted for this record stands just before the conversion */
            ILNode* copy = IL_PrevElement(c->stmt);
            IL_SwapNodes(use, c->newLeaf);
            IL_DetachNode(c->newLeaf);
            IL_WalkTreePostOrder(c->newLeaf, IL_FreeNode);
            Register_RefPoints_Of_Tree(use);
            if (copy) BBlock_DeleteStmt(copy, 0);
        }
        SwplMem_Free(c, kCopyInfoLabel);
    }
    BAG_Delete(copies);
}

// Turns a preload access into a prefetch by rewriting the low bits of its access method. In a
// combined statement the first element that converts ends the search, so a statement adds at most
// 1 to the count.
int32_t Swpl_ConvertPreloadInStmt(ILNode* stmt)
{
    ILNode* n = exprOf(stmt);
    if (n && IL_Kind(n) == IL_LIL_ASSIGN) n = IL_Op(n, 2);
    if (!n) return 0;
    if (IL_Kind(n) == IL_COMBINE) {
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            if (Swpl_ConvertPreloadInStmt(e)) return 1;
        return 0;
    }
    if (IL_Kind(n) != IL_LOAD) return 0;
    RefPoint* r = accessRecord(n);
    if (!r) return 0;
    // The low three bits select the method, while the low four are replaced. 0x24 has code 4 and
    // becomes 0x29, the higher bits being kept. The new code is 9 & 7 = 1, so a second run leaves
    // the reference alone. Bit 29 of the flag word also bars conversion.
    const uint32_t code = r->AccessMethod & 7u;
    if ((code != 4 && code != 5) || (r->RefFlagWord & (1u << 29))) return 0;
    r->AccessMethod = (r->AccessMethod & ~0xfu) | 9u;
    return 1;
}

int32_t Swpl_ConvertPreloadsToPrefetch(Loop* loop)
{
    int32_t count = 0;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) count += Swpl_ConvertPreloadInStmt(s);
    return count;
}

void Swpl_MarkCommonBases(VarInfoTable* table)
{
    const bool dump = opt_lopt_dump_modulo_inter_iteration_base_commonning != 0;
    if (dump) VarInfoTable_Dump(Swpl_Dump(), table);
    for (VarInfoTable* e = table; e; e = e->next) {
        // Bases with a flow mark and no anti mark qualify. Their increments are cleared together
        // with the setting of VI_COMMONED, so a commoned entry carries neither an old nor a new
        // increment.
        if (e->role != 'B' || !(e->flags & VI_SIMPLE_BASE) || !(e->flags & VI_FLOW) || (e->flags & VI_ANTI)) continue;
        e->oldInc = e->newInc = nullptr;
        e->flags |= VI_COMMONED;
    }
    if (dump) VarInfoTable_Dump(Swpl_Dump(), table);
}
