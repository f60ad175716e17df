/*
 * Building and placing prefetch statements, the cache of address products
 * hoisted before a loop, the first prefetches of a loop's streams, and the
 * unrolling that chains copies of a loop body so that a stream needs a
 * prefetch in only some of them (every copy keeps its own exit test, so no
 * remainder loop is needed).
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <cstring>

namespace {

const char* const kMpyLabel = "UpdateMpyInfoImplementation";
const char* const kUnrollLabel = "UnrollInfoImplementation";
const char* const kMapLabel = "ILMapImplementation";

FILE* out() { return Prefetch_Out(); }

// Post-order matters: a node is released after its operands, so the walk reads no freed node. Null
// is accepted, which lets callers pass a tree they may not have built.
void freeTree(ILNode* n)
{
    if (n) IL_WalkTreePostOrder(n, IL_FreeNode);
}

/* Puts a bare statement after (before = 0) or before (1) a statement of the block. */
void insertAt(ILNode* position, ILNode* stmt, BBlock* block, int32_t before)
{
    // A null position stands for the whole block: with before = 0 the statement goes to its end,
    // with before = 1 to its start.
    BBlock_InsertStmt(position, stmt, block, before);
    // Registration follows the insertion and starts from the statement's head when it has one by
    // then, otherwise from the bare statement. Skipping it would leave the new variable references
    // unknown to the data-flow information.
    Register_RefPoints_Of_Tree(IL_GetStmtHead(stmt) ? IL_GetStmtHead(stmt) : stmt);
}

ILNode* lastStmt(BBlock* b) { return IL_GetStmtHead(BBlock_GetEndStmt(b, 0)); }
ILNode* firstStmt(BBlock* b) { return IL_GetStmtHead(BBlock_GetEndStmt(b, 1)); }

/* The statement that ends the run of prefetches starting at s, or null when s is no prefetch. */
ILNode* lastOfPrefetchRun(ILNode* s, bool trace)
{
    // last trails s by one statement, so it stays null when the first statement is no prefetch,
    // and callers read that as "no run here".
    ILNode* last = nullptr;
    for (; s; s = IL_NextElement(s)) {
        if (trace) {
            std::fprintf(out(), "; check: ");
            Prefetch_DumpStmt(out(), s);
            std::fprintf(out(), "\n");
        }
        if (!Prefetch_IsPrefetchStmt(s)) break;
        last = s;
    }
    return last;
}

// Keeps a closing branch last in the block. Repeated calls each insert directly before that
// branch, or at the end without one, so statements come out in the order of the calls.
void appendBeforeBranch(BBlock* b, ILNode* stmt)
{
    ILNode* last = lastStmt(b);
    if (last && Prefetch_EndsInBranch(last)) insertAt(last, stmt, b, 1);
    else insertAt(nullptr, stmt, b, 0);
}

// Compares by meaning, not by node: constants by value, variables by their Object. A constant
// against a variable, a null, or a larger expression counts as different, which costs the caller a
// cache hit but never gives it a wrong one.
bool sameAddend(const ILNode* a, const ILNode* b)
{
    if (!a || !b) return false;
    if (Prefetch_IsConstNode(a) && Prefetch_IsConstNode(b)) return SwplLil_GetConstValue(a) == SwplLil_GetConstValue(b);
    return SwplLil_IsVariableLeaf(a) && SwplLil_IsVariableLeaf(b) && Dflow_IsRefNode(a) && Dflow_IsRefNode(b) &&
           RP(a)->Object == RP(b)->Object;
}

// Finds the copy of m->placeAt that belongs to unrolled copy index. Two accesses may share a
// statement and so have two maps; Prefetch_CopyBBlock fills only the first match, and this search
// stops at the first match too, so it reads the filled one. A missing map or an empty slot ends in
// Prefetch_Fail.
ILNode* placePoint(MemoryAccessInfo* m, BAG* table, int32_t index)
{
    for (int32_t i = 0; table && i < BAG_Size(table); ++i) {
        auto* map = static_cast<ILMap*>(BAG_At(table, i));
        if (map->stmt == m->placeAt) {
            auto* s = static_cast<ILNode*>(Vector_At(map->copies, index));
            if (s) return s;
            break;
        }
    }
    Prefetch_Fail("no place point found");
}

} // namespace

ILNode* Prefetch_MakeConst(int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX) return SwplLil_MakeIntConst(static_cast<int32_t>(value));
    return SwplLil_MakeConst64(value);
}

bool Prefetch_EndsInBranch(ILNode* stmt)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    if (!e) return false;
    switch (IL_Kind(e)) {
    case IL_LIL_RETURN: return true;
    // A conditional is a branch only when operands 2 and 3 are both empty. With a statement in one
    // of them it is a guarded operation, and code may still be appended behind it.
    case IL_CONDITIONAL: return !IL_Op(e, 2) && !IL_Op(e, 3);
    case IL_PAIR:
        for (ILNode* x : IL_Elements(e))
            if (Prefetch_EndsInBranch(x)) return true;
        return false;
    default: return false;
    }
}

bool Prefetch_IsPrefetchStmt(ILNode* stmt)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    return e && IL_Kind(e) == IL_PREFETCH;
}

// The result is strictly greater than k, even when k is a power of two itself: 5 has its top bit
// at h = 2 and gives 8, while 8 has h = 3 and gives 16. Zero and negative values give 1. From bit
// 30 on the next power does not fit in int32_t, so INT32_MAX is returned.
int32_t Prefetch_NextPowerOfTwo(int32_t k)
{
    if (k <= 0) return 1;
    int32_t h = 31;
    while (!(static_cast<uint32_t>(k) & (1u << h))) --h;
    return h >= 30 ? INT32_MAX : 1 << (h + 1);
}

// L / II rounded up, plus one more iteration: L = 10 and II = 4 give 2 + 1 + 1 = 4, L = 8 gives 2
// + 1 = 3. An II below 1 is taken as 1 so that the division is defined.
int32_t Prefetch_IterationDistance(int32_t L, int32_t II)
{
    if (II < 1) II = 1;
    return L / II + 1 + (L % II ? 1 : 0);
}

bool Prefetch_IsEmptyBlock(const BBlock* b) { return !b->Stmt || !IL_ListFirst(b->Stmt); }

// Starts at the loop's preheader and steps over empty blocks towards the loop. A step needs a
// single successor that has a single predecessor, so the block reached runs exactly when the
// preheader does. The walk stops before the header, since code put there would run in every
// iteration. The result may be null, or a block that is still empty.
BBlock* Prefetch_PreheaderInsertBlock(Loop* loop)
{
    BBlock* b = loop ? loop->LoopPreheader : nullptr;
    while (b && Prefetch_IsEmptyBlock(b) && BBlock_NumSucc(b) == 1 && b->HeadSuccList->BBlock_ &&
           BBlock_NumPred(b->HeadSuccList->BBlock_) == 1 && b->HeadSuccList->BBlock_ != loop->LoopHeader)
        b = b->HeadSuccList->BBlock_;
    return b;
}

// Returns a variable holding v * n + a, computed ahead of the loop. Equal requests share one
// result through info->mpyCache, so the multiplication is emitted once. The cache keeps the
// returned node as well as v and a themselves, so callers must not free any of them while the
// cache is in use.
ILNode* GetMpyAdd(PrefetchLoopInfo* info, ILNode* v, int32_t n, ILNode* a)
{
    if (opt_lopt_trace_prefetch > 9) {
        std::fprintf(out(), "; GetMpyAdd: ");
        Prefetch_DumpExpr(out(), v);
        std::fprintf(out(), " *%d +", n);
        Prefetch_DumpExpr(out(), a);
        std::fprintf(out(), "\n");
        std::fprintf(out(), "MpyAdd: {%s", info->mpyCache && BAG_Size(info->mpyCache) ? "\n" : "");
        for (int32_t i = 0; info->mpyCache && i < BAG_Size(info->mpyCache); ++i) {
            auto* u = static_cast<UpdateMpyInfo*>(BAG_At(info->mpyCache, i));
            std::fprintf(out(), "\t");
            Prefetch_DumpExpr(out(), u->result);
            std::fprintf(out(), " = ");
            Prefetch_DumpExpr(out(), u->var);
            std::fprintf(out(), " *%d +", u->multiplier);
            Prefetch_DumpExpr(out(), u->addend);
            std::fprintf(out(), "\n");
        }
        std::fprintf(out(), "}\n");
    }
    if (!info->mpyCache) info->mpyCache = BAG_Create(10);
    for (int32_t i = 0; i < BAG_Size(info->mpyCache); ++i) {
        auto* u = static_cast<UpdateMpyInfo*>(BAG_At(info->mpyCache, i));
        if (Dflow_IsRefNode(u->var) && Dflow_IsRefNode(v) && RP(u->var)->Object == RP(v)->Object && u->multiplier == n &&
            sameAddend(u->addend, a)) {
            if (opt_lopt_trace_prefetch > 9) {
                std::fprintf(out(), "; => ");
                Prefetch_DumpExpr(out(), u->result);
                std::fprintf(out(), "\n");
            }
            return u->result;
        }
    }
    // An explicit insertBlock takes precedence over the preheader. With neither there is nowhere
    // to compute the product, and the null result makes Prefetch_InsertForAccess give up that
    // prefetch.
    BBlock* block = info->insertBlock ? info->insertBlock : Prefetch_PreheaderInsertBlock(info->loop);
    if (!block) return nullptr;
    ILNode* t = SwplLil_NewTempLike(v);
    BAG* stmts = BAG_Create(8);
    SwplLil_MakeMpyPathStmts(stmts, t, v, n);
    ILNode* result = t;
    // A constant zero addend needs no second temporary: the product itself is the result.
    if (!(Prefetch_IsConstNode(a) && SwplLil_GetConstValue(a) == 0)) {
        ILNode* r = SwplLil_NewTempLike(v);
        BAG_Add(stmts, SwplLil_MakeAdd(r, t, a));
        result = r;
    }
    // The statements are appended in the order they were built, because the final addition reads
    // the product that the earlier ones leave in t.
    for (int32_t i = 0; i < BAG_Size(stmts); ++i) appendBeforeBranch(block, static_cast<ILNode*>(BAG_At(stmts, i)));
    BAG_Delete(stmts);
    auto* u = static_cast<UpdateMpyInfo*>(SwplMem_Alloc(sizeof(UpdateMpyInfo), kMpyLabel));
    u->result = result;
    u->var = v;
    u->multiplier = n;
    u->addend = a;
    BAG_Add(info->mpyCache, u);
    return result;
}

void Prefetch_FreeMpyInfo(UpdateMpyInfo* u) { SwplMem_Free(u, kMpyLabel); }

// Builds one prefetch for an access and places it, returning the statement or null when no address
// could be formed. The address is a copy of the one given, a cached product for a variable update,
// a new temporary for a variable offset, or a single constant when update and offset are both
// constant. The place is behind p if there is one, otherwise the start or end of b as atEnd says.
// A temporary's addition must always end up ahead of the prefetch that reads it.
ILNode* Prefetch_InsertForAccess(BBlock* b, MemoryAccessInfo* m, int64_t d, const ILNode* address, int32_t atEnd, int32_t addPO,
                                 ILNode* p, BAG* placeTable, int32_t index, int32_t addConstOffset, int32_t multiplier)
{
    const int64_t dd = d + (addPO ? m->PO : 0);
    if (!p && m->placeAt) p = placePoint(m, placeTable, index);
    const bool constUpdate = Prefetch_IsConstNode(m->update);
    ILNode* o = nullptr;
    ILNode* inc = nullptr;   /* increment statement still to be placed */
    bool incPlacedInB = false;
    if (address) {
        o = IL_CopyTree(address);
    } else if (!constUpdate) {
        // With a variable update the reach is a number of iterations. For L = 10, II = 4, U = 1
        // and multiplier 2, k is 4 and mult is 6. The rounding option uses the next power of two
        // above k instead, here 8, and ignores multiplier, so all unrolled copies ask GetMpyAdd
        // for the same product.
        const int32_t k = Prefetch_IterationDistance(m->L, m->info->II);
        int32_t mult = k + multiplier * static_cast<int32_t>(m->U);
        if (opt_lopt_prefetch_round_distance_for_invariant_update) mult = Prefetch_NextPowerOfTwo(k);
        o = GetMpyAdd(m->info, m->update, mult, m->offset);
    } else if (!Prefetch_IsConstNode(m->offset)) {
        // The constant part of the distance: update 8, U = 2 and multiplier 4 add 64 to dd. The
        // sum is then cut to its low 32 bits before the constant is made.
        const int64_t s = SwplLil_GetConstValue(m->update) * m->U * multiplier;
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dd + s)));
        ILNode* c = SwplLil_MakeSmallImmediate(value);
        if (!c) c = Prefetch_MakeConst(value);
        o = SwplLil_NewTempLike(m->offset);
        // The addition receives its own copy of o, because o itself goes into the prefetch below
        // and is freed afterwards.
        inc = SwplLil_MakeAdd(IL_CopyTree(o), m->offset, c);
        freeTree(c);
        // Tries to move the addition out of the way: when the offset variable has exactly one
        // definition, the sum can be computed right behind it instead of beside every prefetch.
        // Accesses with a placeAt keep the addition next to their prefetch.
        if (opt_lopt_prefetch_make_invariant_offset && SwplLil_IsVariableLeaf(m->offset) && !m->placeAt) {
            if (opt_lopt_trace_prefetch > 100) {
                std::fprintf(out(), "# Offset: ");
                Prefetch_DumpExpr(out(), m->offset);
                std::fprintf(out(), "\n");
            }
            Object* obj = RP(m->offset)->Object;
            if (obj && obj->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
            ILNode* def = nullptr;
            bool giveUp = false;
            // Looks through all blocks that refer to the offset. A call that may define it, a
            // definition that is not a TRUE_REF, or a second definition makes the search give up;
            // inc then stays set and is placed with the prefetch below.
            for (RefBlock* rb = obj ? obj->RefBlocks : nullptr; rb && !giveUp; rb = rb->NextRefBlockOfObject) {
                /* a call that defines the offset is no single definition */
                giveUp = Prefetch_OmittedCalls(rb) > 0;
                for (ILNode* r = rb->FirstRefPoint; r && !giveUp; r = RP(r)->NextRef) {
                    if (!RP_IsDef(RP(r))) continue;
                    if (RP_Type(RP(r)) != TRUE_REF) giveUp = true;
                    else if (def) {
                        if (opt_lopt_trace_prefetch > 100) std::fprintf(out(), "# Multiple def\n");
                        giveUp = true;
                    } else def = r;
                }
            }
            BBlock* db = def && !giveUp ? IL_GetBBlockOfNode(def) : nullptr;
            if (db) {
                if (opt_lopt_trace_prefetch > 100) std::fprintf(out(), "# add to BB%d\n", db->Number);
                insertAt(IL_GetStmtHead(def), inc, db, 0);
                if (opt_lopt_trace_prefetch > 3) {
                    std::fprintf(out(), "# Add INC to BB%02d: ", db->Number);
                    Prefetch_DumpStmt(out(), inc);
                    std::fprintf(out(), "\n");
                }
                // The definition lies in the target block, so the prefetch has to follow the
                // addition there: p is redirected to it. incPlacedInB also turns off the search
                // for a prefetch run, which puts the prefetch directly behind the addition.
                if (db == b) {
                    p = IL_GetStmtHead(inc);
                    incPlacedInB = true;
                }
                inc = nullptr;
            }
        }
    } else {
        // Everything is known, so the address folds into one constant. With dd = 128, update 8, U
        // = 2, multiplier 4 and a constant offset of 16 it is 128 + 64 + 16 = 208, or 192 when
        // addConstOffset is 0.
        const int64_t s = SwplLil_GetConstValue(m->update) * m->U * multiplier;
        o = Prefetch_MakeConst(dd + s + (addConstOffset ? SwplLil_GetConstValue(m->offset) : 0));
    }
    if (!o) {
        freeTree(inc);
        return nullptr;
    }
    ILNode* pf = SwplLil_MakePrefetchStmt(m->base, o);
    // For a variable update o may be the node held in mpyCache, which later calls can return
    // again, so it is not freed here.
    if (constUpdate) freeTree(o);
    ILNode* placedInc = inc;
    if (p) {
        if (opt_lopt_trace_prefetch > 100) {
            std::fprintf(out(), "; insert point: ");
            Prefetch_DumpStmt(out(), p);
            std::fprintf(out(), "\n");
        }
        BBlock* pb = IL_GetBBlockOfNode(p);
        ILNode* run = nullptr;
        // The run has to be found before inc goes in: afterwards the statement next to p would be
        // inc, and the run behind it would look empty.
        if (!incPlacedInB && !m->placeAt) run = lastOfPrefetchRun(IL_NextElement(IL_GetStmtHead(p)), opt_lopt_trace_prefetch > 100);
        if (inc) insertAt(IL_GetStmtHead(p), inc, pb, 0);
        if (run) {
            if (opt_lopt_trace_prefetch > 100) {
                std::fprintf(out(), "; add prefetch: ");
                Prefetch_DumpStmt(out(), pf);
                std::fprintf(out(), "; after: ");
                Prefetch_DumpStmt(out(), run);
                std::fprintf(out(), "\n");
            }
            // Going behind the existing run keeps prefetches in the order they were requested. inc
            // was put directly after p, ahead of the run, so it still precedes this prefetch.
            insertAt(run, pf, pb, 0);
        } else {
            if (opt_lopt_trace_prefetch > 100) {
                std::fprintf(out(), "# add prefetch: ");
                Prefetch_DumpStmt(out(), pf);
                std::fprintf(out(), "# after: ");
                Prefetch_DumpStmt(out(), p);
                std::fprintf(out(), "\n");
            }
            insertAt(inc ? IL_GetStmtHead(inc) : IL_GetStmtHead(p), pf, pb, 0);
        }
    } else if (!atEnd) {
        // At the block's start the prefetch joins the end of the leading run. inc is inserted last
        // but at the very start, so it comes before the whole run and before the prefetch that
        // reads it.
        ILNode* run = lastOfPrefetchRun(firstStmt(b), false);
        if (run) insertAt(run, pf, b, 0);
        else insertAt(nullptr, pf, b, 1);
        if (inc) insertAt(nullptr, inc, b, 1);
    } else {
        ILNode* last = lastStmt(b);
        if (last && Prefetch_EndsInBranch(last)) {
            // Before a closing branch the prefetch goes in first and inc is then put in front of
            // it; without a branch the two are simply appended in order. Either way the temporary
            // is set before it is used.
            insertAt(last, pf, b, 1);
            if (inc) insertAt(IL_GetStmtHead(pf), inc, b, 1);
        } else {
            if (inc) insertAt(nullptr, inc, b, 0);
            insertAt(nullptr, pf, b, 0);
        }
    }
    if (opt_lopt_trace_prefetch > 3) {
        if (placedInc) {
            std::fprintf(out(), "# Add INC to BB%02d: ", b->Number);
            Prefetch_DumpStmt(out(), placedInc);
            std::fprintf(out(), "\n");
        }
        std::fprintf(out(), "# Add PF  to BB%02d: ", b->Number);
        Prefetch_DumpStmt(out(), pf);
        std::fprintf(out(), "\n");
    }
    return pf;
}

void Prefetch_InsertInitialPrefetches(BBlock* block, BAG* accesses)
{
    int32_t count = 0;
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        auto* m = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        if (!Prefetch_IsConstNode(m->update) || m->placeAt) continue;
        // The count is taken before the offset test, so accesses with a variable offset use up the
        // limit although they get no prefetch here.
        if (++count > opt_lopt_prefetch_max_prefetch_count) break;
        if (!Prefetch_IsConstNode(m->offset)) continue;
        int64_t step = SwplLil_GetConstValue(m->update);
        // The step is the larger of the update and B: with update 16 and B = 128, a start of 0 and
        // PO = 300, off takes the values 0, 128 and 256. For a positive B this also keeps the step
        // positive when the update is negative, so the loop ends.
        if (step < m->B) step = m->B;
        for (int64_t off = m->Min + m->OE; off < m->PO; off += step)
            Prefetch_InsertForAccess(block, m, off, nullptr, 1, 1, nullptr, nullptr, 0, 0, 0);
    }
}

// Emits prefetches for the objects recorded behind the loop, adds each entry's second to objects
// and returns how many entries had an object. A null table gives 0.
int32_t Prefetch_ExpandExternalData(PrefetchTable* table, BBlock* block, BAG* objects)
{
    int32_t count = 0;
    for (PrefetchPostLoopData* e = table ? table->postLoopData : nullptr; e; e = e->next) {
        if (!e->object) continue;
        BAG_Add(objects, e->second);
        ++count;
        auto emit = [&](int32_t offset) {
            ILNode* base = Make_Ref_Node_Of_Object(e->object, REF_USE);
            ILNode* c = SwplLil_MakeIntConst(offset);
            ILNode* pf = SwplLil_MakePrefetchStmt(base, c);
            insertAt(nullptr, pf, block, 0);
            if (opt_lopt_trace_prefetch > 9) {
                std::fprintf(out(), "; EXPF/");
                Prefetch_DumpExpr(out(), base);
                std::fprintf(out(), "+%d\n", offset);
            }
            freeTree(base);
            freeTree(c);
        };
        int32_t offset = 0;
        for (; offset < e->size; offset += 128) emit(offset);
        // A size that is no multiple of 128 gets one more prefetch at the size itself: 300 gives
        // offsets 0, 128, 256 and 300, while 256 gives only 0 and 128.
        if (e->size % 128) emit(e->size);
    }
    return count;
}

/* --- unrolling --------------------------------------------------------------- */

BBlock* Prefetch_LoopHeader(Loop* loop) { return loop->LoopHeader; }

// The source of the only back edge, or null for a loop without one. Several back edges are
// refused, since the unrolling rewires a single closing edge per copy.
BBlock* Prefetch_LoopLatch(Loop* loop)
{
    EdgeListNode* e = loop->BackEdgeList;
    if (!e) return nullptr;
    if (e->next) Prefetch_Fail("Multiple backedge");
    return e->second;
}

// The exit must be a direct successor of the latch. A loop that leaves only from other blocks
// fails here, so the unrolling handles only loops that can leave from their latch.
BBlock* Prefetch_LoopExit(Loop* loop)
{
    BBlock* latch = Prefetch_LoopLatch(loop);
    for (BBlockEdge* e = latch ? latch->HeadSuccList : nullptr; e; e = e->Next)
        for (BBlockListNode* x = loop->LoopExitList; x; x = x->next)
            if (x->block == e->BBlock_) return e->BBlock_;
    Prefetch_Fail("No exit bblock");
}

int32_t Prefetch_BranchKind(BBlock* a, BBlock* b)
{
    for (BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == b) return e->Kind;
    Prefetch_Fail("No branch between bblocks");
}

float Prefetch_BranchProbability(BBlock* a, BBlock* b)
{
    for (BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == b) return e->BranchProb;
    Prefetch_Fail("No branch between bblocks");
}

void Prefetch_Connect(BBlock* a, BBlock* b, int32_t kind, float probability)
{
    if (opt_lopt_trace_prefetch > 50) {
        static const char* const texts[] = {"/O", "/T", "/N", "/S", "/U"};
        std::fprintf(out(), "# Connect: BB%2d -> BB%2d%s\n", a->Number, b->Number, kind >= 0 && kind <= 4 ? texts[kind] : "");
    }
    // Checked only at higher trace levels: a block may have one outgoing edge of each kind.
    // Callers that rewire a block therefore disconnect the old edge before connecting a new one of
    // the same kind.
    if (opt_lopt_trace_prefetch > 5)
        for (BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
            if (e->Kind == kind) Prefetch_Fail("multiple branch with same kind");
    if (BBlockEdge* e = BBlock_Connect(a, b, kind)) e->BranchProb = probability;
}

void Prefetch_Disconnect(BBlock* a, BBlock* b)
{
    if (opt_lopt_trace_prefetch > 50) std::fprintf(out(), "# Disconnect: BB%2d -> BB%2d\n", a->Number, b->Number);
    BBlock_DeleteEdge(a, b);
}

void Prefetch_ReanalyzeBlockObjects(BBlock* b)
{
    for (auto* rb = b->Ext ? static_cast<RefBlock*>(b->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB)
        if (rb->Object) RegisterObjectToReanalyze(rb->Object);
}

// Copies the statements of a block but none of its edges; the caller connects the copy. Objects
// used in the copy are queued for reanalysis because they now have additional references. For each
// statement that has a map, the head of its copy is stored under index, where placePoint looks it
// up.
BBlock* Prefetch_CopyBBlock(BBlock* b, BAG* maps, int32_t index)
{
    BBlock* c = BBlock_New();
    for (ILNode* s : IL_Stmts(b)) {
        ILNode* copy = IL_CopyTree(Prefetch_ExprOf(s));
        insertAt(nullptr, copy, c, 0);
        IL_VisitPreOrder(copy, [](ILNode* n) {
            if (Dflow_IsRefNode(n) && RP(n) && RP(n)->Object) RegisterObjectToReanalyze(RP(n)->Object);
        });
        for (int32_t i = 0; maps && i < BAG_Size(maps); ++i) {
            auto* m = static_cast<ILMap*>(BAG_At(maps, i));
            if (m->stmt == s) {
                Vector_Put(m->copies, index, IL_GetStmtHead(copy));
                break;
            }
        }
    }
    if (b->Ext && c->Ext && b->Ext->Ext_Vectorize) {
        // The copy gets a record of its own and then the contents, so that later changes to one
        // block's record do not show in the other.
        if (!c->Ext->Ext_Vectorize)
            c->Ext->Ext_Vectorize = static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
        *c->Ext->Ext_Vectorize = *b->Ext->Ext_Vectorize;
    }
    return c;
}

namespace {

void copyLoopBody(Loop* loop, BAG* maps, int32_t index, BBlock** head, BBlock** tail)
{
    Vector* blocks = Vector_Create(5);
    Vector* copies = Vector_Create(5);
    BBlock* latch = Prefetch_LoopLatch(loop);
    BBlock* exit = Prefetch_LoopExit(loop);
    *head = *tail = nullptr;
    int32_t n = 0;
    for (BBlockListNode* x = loop->BBlockList; x; x = x->next) {
        BBlock* c = Prefetch_CopyBBlock(x->block, maps, index);
        Prefetch_ReanalyzeBlockObjects(x->block);
        Vector_Put(blocks, n, x->block);
        Vector_Put(copies, n, c);
        ++n;
        if (x->block == loop->LoopHeader) *head = c;
        if (x->block == latch) *tail = c;
        if (opt_lopt_trace_prefetch > 10) std::fprintf(out(), "# Copy BB%2d: BB%d\n", x->block->Number, c->Number);
    }
    // Edges are made in a second pass because a target can come later in the block list than its
    // source. Targets inside the loop are replaced by their copies; targets outside are kept. The
    // latch's back edge is thus copied as tail to head, and Prefetch_UnrollLoop removes it again.
    for (int32_t j = 0; j < n; ++j) {
        auto* b = static_cast<BBlock*>(Vector_At(blocks, j));
        auto* c = static_cast<BBlock*>(Vector_At(copies, j));
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* target = e->BBlock_;
            bool inside = false;
            for (int32_t k = 0; k < n; ++k)
                if (Vector_At(blocks, k) == target) {
                    target = static_cast<BBlock*>(Vector_At(copies, k));
                    inside = true;
                    break;
                }
            /* the latch's exit is wired by the unrolling (every copy leaves
             * to the loop's exit); other exits are the copy's own */
            if (!inside && b == latch && target == exit) continue;
            Prefetch_Connect(c, target, e->Kind, e->BranchProb);
        }
    }
    Vector_Delete(blocks);
    Vector_Delete(copies);
}

} // namespace

// Makes n copies of the body and describes them by head and tail blocks. With fresh = 0 the loop's
// own body is copy 0 and the copies are joined in a ring; otherwise all n bodies are new and the
// links between them are left to the caller. maps must exist beforehand, as the copying fills
// them.
UnrollInfo* Prefetch_UnrollLoop(Loop* loop, int32_t n, int32_t fresh, BAG* maps)
{
    auto* u = static_cast<UnrollInfo*>(SwplMem_Alloc(sizeof(UnrollInfo), kUnrollLabel));
    u->n = n;
    u->heads = Vector_Create(n > 0 ? n : 1);
    u->tails = Vector_Create(n > 0 ? n : 1);
    if (opt_lopt_trace_prefetch > 2) std::fprintf(out(), "# Unroll Count: %d\n", n);
    BBlock* header = Prefetch_LoopHeader(loop);
    BBlock* latch = Prefetch_LoopLatch(loop);
    BBlock* exit = Prefetch_LoopExit(loop);
    // All copies are taken while the loop still has its own edges. Changing the latch first would
    // make copyLoopBody reproduce the changed edges.
    for (int32_t i = fresh ? 0 : 1; i < n; ++i) {
        BBlock *h = nullptr, *t = nullptr;
        copyLoopBody(loop, maps, i, &h, &t);
        if (!h || !t) Prefetch_Fail("Can't find head/tail");
        Vector_Put(u->heads, i, h);
        Vector_Put(u->tails, i, t);
        /* the copy's own back edge; the last block's exits were not reproduced */
        Prefetch_Disconnect(t, h);
    }
    u->preheader = Prefetch_PreheaderInsertBlock(loop);
    u->exit = exit;
    // Kinds and probabilities are read before the edges are removed below, as they cannot be
    // looked up afterwards.
    const int32_t backKind = Prefetch_BranchKind(latch, header);
    const float backProb = Prefetch_BranchProbability(latch, header);
    const int32_t exitKind = Prefetch_BranchKind(latch, exit);
    const float exitProb = Prefetch_BranchProbability(latch, exit);
    if (!fresh) {
        Vector_Put(u->heads, 0, header);
        Vector_Put(u->tails, 0, latch);
        if (n > 1) {
            Prefetch_Disconnect(latch, exit);
            Prefetch_Disconnect(latch, header);
            for (int32_t i = 0; i < n; ++i) {
                // For n = 4 the tails lead to heads 1, 2, 3 and back to 0, each with the kind and
                // probability of the old back edge. With n = 1 this block is skipped and the loop
                // keeps its edges.
                Prefetch_Connect(UnrollInfo_Tail(u, i), UnrollInfo_Head(u, (i + 1) % n), backKind, backProb);
                Prefetch_Connect(UnrollInfo_Tail(u, i), exit, exitKind, exitProb);
            }
        }
    }
    return u;
}

BBlock* UnrollInfo_Head(UnrollInfo* u, int32_t k) { return static_cast<BBlock*>(Vector_At(u->heads, k)); }
BBlock* UnrollInfo_Tail(UnrollInfo* u, int32_t k) { return static_cast<BBlock*>(Vector_At(u->tails, k)); }

void UnrollInfo_Dump(FILE* f, UnrollInfo* u)
{
    std::fprintf(f, "Loop Unroll Info: unroll=%d{", u->n);
    for (int32_t k = 0; k < u->n; ++k) {
        BBlock* h = UnrollInfo_Head(u, k);
        BBlock* t = UnrollInfo_Tail(u, k);
        if (k) std::fprintf(f, ", ");
        if (!h || !t) continue;
        if (h->Number == t->Number) std::fprintf(f, "BB%d", h->Number);
        else std::fprintf(f, "BB%d->BB%d", h->Number, t->Number);
    }
    std::fprintf(f, "}\n");
}

ILMap* ILMap_Create(ILNode* stmt, int32_t n)
{
    auto* m = static_cast<ILMap*>(SwplMem_Alloc(sizeof(ILMap), kMapLabel));
    m->stmt = stmt;
    m->copies = Vector_Create(n > 0 ? n : 1);
    // Slot 0 is the statement itself, matching copy 0 of an unrolling that reuses the loop's own
    // body.
    Vector_Put(m->copies, 0, stmt);
    return m;
}

// One map for each access tied to a statement; the others need none, since they are placed
// relative to the block. Call it before Prefetch_UnrollLoop with the same n.
BAG* ILMap_CreateForAccesses(BAG* accesses, int32_t n)
{
    BAG* maps = BAG_Create(10);
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        auto* m = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        if (m->placeAt) BAG_Add(maps, ILMap_Create(m->placeAt, n));
    }
    return maps;
}
