/*
 * Loop permutation (see hopt_permutation.h).
 */
#include "hopt/hopt_permutation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_exchange.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_unimodular.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

constexpr const char* kTimer = "Loop_Permutation";

struct Candidate {
    IntVector* order;
    AccessCost* cost;
};

/* The initialization stands last in the block that enters the loop, or,
 * through empty blocks each reached by one unconditional jump, last in the
 * block before them.  The test that skips a loop tested at its end may stand
 * on the way: the initialization is then the statement in front of it. */
bool init_enters_loop(const Loop* loop)
{
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    const BBlock* guard = Hopt_GetZeroTripGuard(loop);
    const BBlock* b = loop->LoopPreheader;
    while (init && b) {
        if (b == guard) {
            const ILNode* before = nullptr;
            for (ILNode* h : IL_Stmts(b)) {
                if (IL_Op(h, 1) == BBlock_GetEndStmt(b, 0))
                    break;
                before = IL_Op(h, 1);
            }
            if (before)
                return before == init;
            guard = nullptr;
        } else if (b->Stmt) {
            return BBlock_GetEndStmt(b, 0) == init;
        }
        const BBlockEdge* p = b->HeadPredList;
        if (!p || p->Next || (p->BBlock_ != guard && Hopt_GetBBlockExitKind(p->BBlock_) != HOPT_EXIT_UNCOND))
            return false;
        b = p->BBlock_;
    }
    return false;
}

/* A loop whose control may move to another level. */
bool permutable_loop(const Loop* loop)
{
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsControlVarInduction(loop) || !init_enters_loop(loop) ||
        !Hopt_IsInitialValueInvariant(loop))
        return false;
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* target = IL_Op(init, 1);
    const ILNode* start = Hopt_GetLoopInitialValue(loop);
    const ILNode* limit = Hopt_GetLoopTerminationTest(loop);
    return target && Hopt_IsOptVarNode(target) && start && limit && !Hopt_TreeHasDefOrUnoptVar(start) &&
           !Hopt_TreeHasDefOrUnoptVar(limit);
}

/* The highest loop, not above the nest, up to which every loop from the
 * deepest inner loop outward may be permuted. */
Loop* permutable_top(Loop* nest)
{
    Loop* top = nullptr;
    for (Loop* l = Hopt_GetDeepestInnerLoop(nest); l && permutable_loop(l); l = l->ParentLoop) {
        top = l;
        if (l == nest)
            break;
    }
    return top;
}

void enumerate(IntVector* order, int32_t p, int32_t n, std::vector<IntVector*>* out)
{
    if (p == n) {
        out->push_back(Hopt_DupVector(order));
        return;
    }
    for (int32_t q = p; q <= n; ++q) {
        std::swap(Hopt_VectorAt(order, p), Hopt_VectorAt(order, q));
        enumerate(order, p + 1, n, out);
        std::swap(Hopt_VectorAt(order, p), Hopt_VectorAt(order, q));
    }
}

void dump_candidates(const std::vector<Candidate>& list, int32_t n)
{
    std::printf("<<<<<<<<<< %s >>>>>>>>>>\n", "アクセスコスト順");
    for (const Candidate& c : list) {
        Hopt_PrintVector(stdout, Hopt_InverseOrder(c.order));
        const double m = c.cost ? c.cost->memory : 0.0, k = c.cost ? c.cost->cache : 0.0;
        std::printf(" depth=%d, candi(%s), total=%5g(c=%3g,m=%3g),\n", n + 1, "TRUE",
                    opt_hopt_memory_cost_weight * m + k, k, m);
    }
}

/* The length of a loop, or -1 when it is not known. */
int64_t known_length(const Loop* loop)
{
    return Hopt_IsLoopLengthConst(loop) ? Hopt_GetConstLoopLength(loop) : -1;
}

/* The current innermost loop of the sub-nest may give its place to the
 * loop that the order makes innermost only when that one is about as
 * long. */
bool lengths_allow(Loop* sub, const IntVector* order)
{
    if (!opt_hopt_pseudovec_is_performed || opt_hopt_permutation_ignore_loop_length)
        return true;
    const int32_t d = order->Count;
    const IntVector* inverse = Hopt_InverseOrder(order);
    const int64_t li = known_length(Hopt_GetNestLoopAtLevel(sub, d));
    const int64_t ln = known_length(Hopt_GetNestLoopAtLevel(sub, Hopt_VectorAt(inverse, d)));
    return li >= 0 && ln >= 0 && (double)li <= (double)ln * opt_hopt_permutation_factor;
}

bool vectors_allow(Loop* nest, const IntVector* order)
{
    return Hopt_OrderKeepsDependences(Hopt_GetNestDepVectorSet(nest), order);
}

void release(std::vector<Candidate>* list)
{
    for (Candidate& c : *list)
        Hopt_FreeAccessCost(c.cost);
    list->clear();
}

} // namespace

std::vector<IntVector*> Hopt_EnumerateLoopOrders(int32_t n)
{
    std::vector<IntVector*> orders;
    IntVector* identity = Hopt_NewVector(n);
    for (int32_t k = 1; k <= n; ++k)
        Hopt_VectorAt(identity, k) = k;
    enumerate(identity, 1, n, &orders);
    return orders;
}

bool Hopt_OrderKeepsDependences(const DEP_Vector_Set* set, const IntVector* order)
{
    if (!set)
        return false;
    const IntVector* inverse = Hopt_InverseOrder(order);
    const int32_t d = order->Count;
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        for (int32_t k = 1; k <= d; ++k) {
            const int32_t level = Hopt_VectorAt(inverse, k);
            if (level > v->Dimension)
                break;
            int32_t lo = 0, hi = 0;
            Get_DEP_Vector_Element(v, level, &lo, &hi);
            if (lo > 0)
                break;
            if (lo < 0)
                return false;
        }
    }
    return true;
}

bool Hopt_IsPermutationLegal(Loop* nest, const IntVector* order)
{
    if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_APPROXIMATE && vectors_allow(nest, order))
        return true;
    Hopt_FreeNestDepVectorSets(nest);
    if (vectors_allow(nest, order))
        return true;
    Hopt_CollectReductionObjects(nest);
    Hopt_FreeNestDepVectorSets(nest);
    const bool legal = vectors_allow(nest, order);
    Hopt_DestroyReductionObjectSet();
    Hopt_FreeNestDepVectorSets(nest);
    return legal;
}

int Loop_Permutation(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    if (!nest || Hopt_GetNestDepth(nest) < 2)
        return 0;
    /* a nest that carries an interchange directive keeps its order */
    if (Hopt_FindInterchangeDirectiveLoop(nest) || !opt_hopt_permutation)
        return 0;
    Hopt_Timer_Start(kTimer);
    const Loop* deepest = Hopt_GetDeepestInnerLoop(nest);
    Loop* top = nullptr;
    if (deepest->BBlockList && !deepest->BBlockList->next && deepest->NumOfBackEdge == 1)
        top = permutable_top(nest);
    const int32_t n = top ? Hopt_GetNestDepth(top) : 0;
    /* the subscript forms and the legality read the data-flow chains,
     * which the conversions before may have left to be analysed again */
    if (n >= 2)
        Reanalyze_Registered_Objects();
    if (n < 2 || !Hopt_HasNestFullSubscripts(top)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }

    std::vector<Candidate> list;
    const UniformSet* sets = Hopt_GetUniformSets(top);
    for (IntVector* order : Hopt_EnumerateLoopOrders(n))
        list.push_back({order, Hopt_GetAccessCost(sets, order, nullptr)});
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return Hopt_IsCheaper(a.cost, b.cost); });
    if (opt_hopt_dump_perm_cost_array)
        dump_candidates(list, n);

    Loop* chosen = nullptr;
    IntVector* chosen_order = nullptr;
    Loop* unimodular = nullptr;
    for (const Candidate& c : list) {
        int32_t p = 1;
        while (p < n && Hopt_VectorAt(c.order, p) == p)
            ++p;
        if (p == n)
            break; /* the cheapest order left is the identity */
        Loop* sub = Hopt_GetNestLoopAtLevel(top, p);
        /* a nest that would first have to be made perfect is left alone */
        if (!Hopt_IsPerfectNest(sub))
            continue;
        const int32_t depth = n - p + 1;
        IntVector* order = Hopt_NewVector(depth);
        for (int32_t k = 1; k <= depth; ++k)
            Hopt_VectorAt(order, k) = Hopt_VectorAt(c.order, k + p - 1) - (p - 1);
        if (!lengths_allow(sub, order))
            continue;
        if (!Hopt_IsPermutationLegal(sub, order))
            continue;
        if (Hopt_AreExchangedBoundsIndependent(sub, order)) {
            chosen = sub;
            chosen_order = order;
            break;
        }
        /* bounds that follow another loop's control: the order needs the
         * unimodular transformation, which ends the search */
        if (Hopt_ComputeUnimodularApplicable(sub)) {
            unimodular = sub;
            chosen_order = order;
            break;
        }
    }
    release(&list);
    if (unimodular) {
        /* the order's permutation matrix; its inverse is its transpose */
        IntMatrix* u = Hopt_MakePermutationMatrix(chosen_order);
        IntMatrix* inverse = Hopt_TransposeMatrix(u);
        Loop* out = unimodular;
        const int done = Unimodular_Transformation(unimodular, &out, u, inverse);
        Hopt_FreeMatrix(u);
        Hopt_FreeMatrix(inverse);
        if (done)
            Hopt_ResetAllLoopNestInfo(top);
        Hopt_Timer_Stop(kTimer);
        return done;
    }
    /* the nest's line as written: the exchange moves the lines with the
     * controls */
    const int32_t line = Hopt_LoopSourceLine(chosen);
    if (!chosen || !Hopt_ExchangeLoops(chosen, chosen_order)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    const IntVector* inverse = Hopt_InverseOrder(chosen_order);
    if (opt_hopt_diag) {
        std::printf("loop is interchanged with ");
        Hopt_PrintVector(stdout, inverse);
        std::printf(", line = %d.\n", (int)line);
    }
    char text[128];
    std::snprintf(text, sizeof text, "単純交換");
    Hopt_FormatVector(text + std::strlen(text), sizeof text - std::strlen(text), inverse);
    Hopt_ReportTransformation(text, true, chosen, nullptr);
    Hopt_FreeNestDepVectorSets(chosen);
    Hopt_FreeUniformSets(chosen);
    Hopt_ResetAllLoopNestInfo(top);
    Hopt_Timer_Stop(kTimer);
    return 1;
}
