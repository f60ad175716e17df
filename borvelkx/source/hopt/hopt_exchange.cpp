/*
 * Loop exchange in perfect nests (see hopt_exchange.h).
 */
#include "hopt/hopt_exchange.h"

#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_exchange", line, 1, text, nullptr); }

/* What moves with a loop's control to its new level. */
struct SavedControl {
    Object* control;
    int32_t control_use;
    ILNode* init;
    ILNode* update;
    ILNode* test;
    ILNode* guard_test; /* the test that skips a loop tested at its end */
    void* do_loop;
    LoopOptimizeOptions* directives;
    PseudoVecDirective* pv_directives;
    int32_t statement_num;
    int32_t do_loop_number;
    int32_t predicted_length;
    uint32_t copied;
};

bool refers(const Object* v, const ILNode* tree) { return v && tree && Is_Object_Referenced_In_Tree(v, tree); }

/* The order is a permutation of 1..n. */
void check_order(const IntVector* order, int32_t n)
{
    if (!order || order->Count != n)
        fail(__LINE__, "ループの順序の次元がネストの深さと違う");
    std::vector<bool> seen((size_t)n + 1, false);
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t to = Hopt_VectorAt(order, k);
        if (to < 1 || to > n || seen[(size_t)to])
            fail(__LINE__, "ループの順序が置換でない");
        seen[(size_t)to] = true;
    }
}

BBlock* latch_of(const Loop* loop) { return Hopt_GetLoopLatch(loop); }

/* How a loop's control stands: tested first in its header, or tested at the
 * end of its latch, with or without a test in front that skips it. */
enum class Form { NONE, AT_TOP, AT_END, AT_END_GUARDED };

/* The edge kind from the block to its successor in (or out of) the loop. */
int32_t kind_towards(const BBlock* from, const Loop* loop, bool inside)
{
    for (const BBlockEdge* e = from ? from->HeadSuccList : nullptr; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop) == inside)
            return e->Kind;
    return -1;
}

Form form_of(const Loop* loop)
{
    if (!Hopt_IsDoFormLoop(loop) || !loop->LoopPreheader || !latch_of(loop) || !Hopt_GetLoopInitStmt(loop) ||
        !Hopt_GetLoopUpdateStmt(loop))
        return Form::NONE;
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    if (test && loop->LoopHeader != latch_of(loop) && Hopt_GetHeaderExitEdge(loop) &&
        IL_GetBBlockOfNode(test) == loop->LoopHeader && BBlock_GetEndStmt(loop->LoopHeader, 0) == test)
        return Form::AT_TOP;
    if (!Hopt_TestsAtEnd(loop) || !Hopt_GetLoopEndExitBBlock(loop) ||
        IL_GetBBlockOfNode(Hopt_GetLoopUpdateStmt(loop)) != latch_of(loop))
        return Form::NONE;
    const BBlock* guard = Hopt_GetZeroTripGuard(loop);
    if (!guard)
        return Form::AT_END;
    /* the initialization must stand in the guard's block or in the block
     * that leads only to it, so that it can go in front of another test */
    const BBlock* at = IL_GetBBlockOfNode(Hopt_GetLoopInitStmt(loop));
    if (at != guard && !(BBlock_NumPred(guard) == 1 && guard->HeadPredList->BBlock_ == at && BBlock_NumSucc(at) == 1))
        return Form::NONE;
    return Form::AT_END_GUARDED;
}

/* The block the guard enters the loop's way by, and the one it skips to. */
void guard_successors(const Loop* loop, const BBlock* guard, BBlock** in, BBlock** skip)
{
    const BBlock* prev = loop->LoopHeader;
    for (const BBlock* b = loop->LoopPreheader; b && b != guard; b = b->HeadPredList->BBlock_)
        prev = b;
    *in = *skip = nullptr;
    for (BBlockEdge* e = guard->HeadSuccList; e; e = e->Next)
        *(e->BBlock_ == prev ? in : skip) = e->BBlock_;
}

/* The edge kinds a loop's tests take into the loop: the two loops that
 * trade controls must agree on them. */
int32_t exit_kind(const Loop* loop, Form f)
{
    if (f == Form::AT_TOP)
        return kind_towards(loop->LoopHeader, loop, false);
    const int32_t back = kind_towards(latch_of(loop), loop, true);
    if (f != Form::AT_END_GUARDED)
        return back * 16;
    const BBlock* guard = Hopt_GetZeroTripGuard(loop);
    BBlock *in = nullptr, *skip = nullptr;
    guard_successors(loop, guard, &in, &skip);
    return in && skip ? back * 16 + Hopt_GetEdgeKindBetween(guard, in) : -1;
}

/* The control variable's value after the nest may be read: a loop that
 * runs no iteration leaves other variables set once the controls trade
 * places, so such a nest keeps its order. */
bool read_after_nest(Object* v, const Loop* nest)
{
    if (!v)
        return true;
    auto live = [v](BBlock* b) { return !b || !b->Ext || Is_Object_Live_At_BBlock_Entry(b, v) != 0; };
    for (const EdgeListNode* e = nest->ExitEdgeList; e; e = e->next)
        if (live(e->first))
            return true;
    if (const BBlock* guard = Hopt_GetZeroTripGuard(nest)) {
        BBlock *in = nullptr, *skip = nullptr;
        guard_successors(nest, guard, &in, &skip);
        return live(skip);
    }
    return false;
}

SavedControl save(const Loop* l)
{
    SavedControl s{};
    s.control = Hopt_GetLoopControlVar(l);
    s.control_use = Hopt_CheckLoopControlVarUse(l) ? 1 : 0;
    s.init = Hopt_GetLoopInitStmt(l);
    s.update = Hopt_GetLoopUpdateStmt(l);
    s.test = Hopt_GetLoopTestStmt(l);
    const BBlock* guard = Hopt_GetZeroTripGuard(l);
    s.guard_test = guard ? BBlock_GetEndStmt(guard, 0) : nullptr;
    s.do_loop = l->DoLoop;
    s.directives = l->LoopOptimizeOptions_;
    s.pv_directives = l->PseudoVecDirective_;
    s.statement_num = l->StatementNum;
    s.do_loop_number = l->DoLoopNumber;
    s.predicted_length = l->PredictedLoopLength;
    s.copied = l->LoopFlags & LOOP_IS_COPIED;
    return s;
}

void store(Loop* l, const SavedControl& s)
{
    Hopt_SetLoopControlVar(l, s.control);
    Hopt_SetLoopControlVarUseChecked(l, s.control_use);
    Hopt_SetLoopInitStmt(l, s.init);
    Hopt_SetLoopUpdateStmt(l, s.update);
    Hopt_SetLoopTestStmt(l, s.test);
    l->DoLoop = s.do_loop;
    l->LoopOptimizeOptions_ = s.directives;
    l->PseudoVecDirective_ = s.pv_directives;
    l->StatementNum = s.statement_num;
    l->DoLoopNumber = s.do_loop_number;
    l->PredictedLoopLength = s.predicted_length;
    l->LoopFlags = (l->LoopFlags & ~(uint32_t)LOOP_IS_COPIED) | s.copied;
}

/* Each vector's element of level k goes to level order[k]; the loop a level
 * names stays the one at that level. */
DEP_Vector_Set* permuted(const DEP_Vector_Set* set, const IntVector* order)
{
    DEP_Vector_Set* out = Create_DEP_Vector_Set();
    out->Flags = set->Flags;
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        DEP_Vector* p = Create_DEP_Vector(v->Dimension);
        p->Direction_Signature = v->Direction_Signature;
        for (int32_t k = 1; k <= v->Dimension; ++k) {
            const int32_t to = k <= order->Count ? Hopt_VectorAt(order, k) : k;
            if (to > v->Dimension)
                fail(__LINE__, "依存ベクトルの次元が足りない");
            DEP_Vector_Element& e = p->Element[to - 1];
            Loop* at = v->Element[to - 1].Loop;
            e = v->Element[k - 1];
            e.Loop = at;
        }
        Add_DEP_Vector_To_Set(p, out);
    }
    return out;
}

} // namespace

bool Hopt_AreExchangedBoundsIndependent(const Loop* nest, const IntVector* order)
{
    const int32_t n = Hopt_GetNestDepth(nest);
    check_order(order, n);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i + 1; j <= n; ++j) {
            if (Hopt_VectorAt(order, j) >= Hopt_VectorAt(order, i))
                continue;
            const Object* v = Hopt_GetLoopControlVar(Hopt_GetNestLoopAtLevel(nest, i));
            const Loop* inner = Hopt_GetNestLoopAtLevel(nest, j);
            const ILNode* update = Hopt_GetLoopUpdateStmt(inner);
            if (refers(v, Hopt_GetLoopInitialValue(inner)) ||
                (Hopt_IsDoFormLoop(inner) && refers(v, Hopt_GetLoopTerminationTest(inner))) ||
                (update && refers(v, Hopt_GetUpdateStepExp(update, nullptr))))
                return false;
        }
    return true;
}

bool Hopt_ExchangeLoops(Loop* nest, const IntVector* order)
{
    const int32_t n = Hopt_GetNestDepth(nest);
    check_order(order, n);
    std::vector<Loop*> at((size_t)n + 1, nullptr);
    for (int32_t k = 1; k <= n; ++k)
        at[(size_t)k] = Hopt_GetNestLoopAtLevel(nest, k);
    auto moves = [&](int32_t k) { return Hopt_VectorAt(order, k) != k; };
    std::vector<Form> form((size_t)n + 1, Form::NONE);
    bool any = false;
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k)) {
            form[(size_t)k] = form_of(at[(size_t)k]);
            any = true;
        }
    /* the loops that trade controls share one form and one set of edge
     * kinds, and nothing but their controls stands between them */
    if (any && (!Hopt_IsPerfectNest(nest) || !Hopt_AreExchangedBoundsIndependent(nest, order)))
        return false;
    for (int32_t k = 1; k <= n; ++k) {
        if (!moves(k))
            continue;
        const size_t to = (size_t)Hopt_VectorAt(order, k);
        const Form f = form[(size_t)k];
        if (f == Form::NONE || form[to] != f || exit_kind(at[(size_t)k], f) != exit_kind(at[to], f) ||
            exit_kind(at[(size_t)k], f) < 0 || read_after_nest(Hopt_GetLoopControlVar(at[(size_t)k]), nest))
            return false;
    }

    std::vector<SavedControl> saved((size_t)n + 1);
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k))
            saved[(size_t)k] = save(at[(size_t)k]);
    /* the guards' blocks, found while every control still stands */
    std::vector<BBlock*> guard((size_t)n + 1, nullptr);
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k) && form[(size_t)k] == Form::AT_END_GUARDED)
            guard[(size_t)k] = Hopt_GetZeroTripGuard(at[(size_t)k]);
    /* every moving statement is out of its block before any goes in: a test
     * appended to a header must not meet the test it replaces */
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k)) {
            const SavedControl& s = saved[(size_t)k];
            BBLOCK_NODE_EXTRACT(s.init);
            BBLOCK_NODE_EXTRACT(s.update);
            BBLOCK_NODE_EXTRACT(s.test);
            if (s.guard_test)
                BBLOCK_NODE_EXTRACT(s.guard_test);
        }
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k)) {
            const SavedControl& s = saved[(size_t)k];
            const int32_t level = Hopt_VectorAt(order, k);
            Loop* to = at[(size_t)level];
            switch (form[(size_t)k]) {
            case Form::AT_TOP:
                Hopt_AppendStmtToBBlock(s.init, to->LoopPreheader);
                Hopt_AppendStmtToBBlock(s.update, latch_of(to));
                BBlock_InsertStmt(nullptr, s.test, to->LoopHeader, 0);
                break;
            case Form::AT_END:
                Hopt_AppendStmtToBBlock(s.init, to->LoopPreheader);
                Hopt_AppendStmtToBBlock(s.update, latch_of(to));
                break;
            case Form::AT_END_GUARDED:
                /* the initialization and the skipping test go to the other
                 * loop's guard, the update in front of its test */
                Hopt_AppendStmtToBBlock(s.init, guard[(size_t)level]);
                BBlock_InsertStmt(nullptr, s.guard_test, guard[(size_t)level], 0);
                Hopt_RegisterTreeToReanalyze(s.guard_test);
                Hopt_AppendStmtToBBlock(s.update, latch_of(to));
                break;
            case Form::NONE:
                break;
            }
            Hopt_RegisterTreeToReanalyze(s.test);
        }
    /* a test at the end goes in after every update has */
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k) && form[(size_t)k] != Form::AT_TOP)
            BBlock_InsertStmt(nullptr, saved[(size_t)k].test, latch_of(at[(size_t)Hopt_VectorAt(order, k)]), 0);
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k))
            Hopt_InvalidateLoopInfoExcept(at[(size_t)k], HOPT_ITEM_DO_FORM);
    for (int32_t k = 1; k <= n; ++k)
        if (moves(k))
            store(at[(size_t)Hopt_VectorAt(order, k)], saved[(size_t)k]);

    Register_All_Objects_To_Reanalyze();
    Hopt_SetSubscriptInfoUsable(nest, 0);
    Hopt_FreeUniformSets(nest);
    const int32_t precision = Hopt_GetDepVectorPrecision(nest);
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(nest);
    if (precision && x && x->Nest.DepVectorSet) {
        Hopt_SetNestDepVectorSet(nest, permuted(static_cast<const DEP_Vector_Set*>(x->Nest.DepVectorSet), order));
        Hopt_SetDepVectorPrecision(nest, precision);
    } else {
        Hopt_FreeNestDepVectorSets(nest);
    }
    return true;
}
