/*
 * Non-perfect nests made perfect by distribution (see hopt_perfect_nest.h).
 *
 * The split is made at the given loop, or at the first loop down its
 * chain of first inner loops whose own inner loop heads a perfect nest.
 * The given loop is copied whole, so a split further down reorders the
 * iterations of every loop from the given one to the split level: the
 * parts are tested against the dependences each of those loops carries,
 * and may not write what the loops' own control reads.
 */
#include "hopt/hopt_perfect_nest.h"

#include <cstdio>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_perfect_nest", line, 1, text, nullptr); }

bool removed_in_scope;

/* The parts of one split: the inner loop's preheader P (statements in
 * front), the inner loop C, and C's exit block E, the outer loop's latch
 * (statements behind). */
struct Split {
    Loop* c = nullptr;
    BBlock* p = nullptr;
    BBlock* e = nullptr;
    /* the block whose edge enters C's header: P, or the last of the empty
     * blocks between them (where post-test conversion folded the test in
     * front of C) */
    BBlock* entry = nullptr;
};

void loop_message(int number, Loop* loop) { Hopt_LoopMessage(number, loop, nullptr); }

bool distribute_given(const Loop* l, int32_t* value)
{
    const LoopOptimizeOptions* o = l ? l->LoopOptimizeOptions_ : nullptr;
    if (!o || !o->distribute.given)
        return false;
    *value = o->distribute.value;
    return true;
}

/* The loop qualifies as the level of the split. */
bool splittable(const Loop* x, Split* out)
{
    int32_t value = 1;
    if (distribute_given(x, &value) && value == 0)
        return false;
    Loop* c = x->FirstChildLoop;
    if (!c || c->NextLoop || !Hopt_IsPerfectNest(c) || !x->LoopHeader || Hopt_CountStmtsInBBlock(x->LoopHeader) != 1)
        return false;
    if (!Hopt_IsDoFormLoop(x) || !Hopt_GetLoopInitStmt(x) || !Hopt_GetLoopUpdateStmt(x))
        return false;
    BBlock* entry = c->LoopPreheader;
    if (!entry || BBlock_NumSucc(entry) != 1 || entry->HeadSuccList->BBlock_ != c->LoopHeader)
        return false;
    /* back over empty blocks of one way in and out to the block that the
     * header enters */
    BBlock* p = entry;
    for (int32_t hops = 0; p && BBlock_NumPred(p) == 1 && p->HeadPredList->BBlock_ != x->LoopHeader && hops < 8; ++hops) {
        BBlock* before = p->HeadPredList->BBlock_;
        if (Hopt_CountStmtsInBBlock(p) != 0 || BBlock_NumSucc(before) != 1 || Hopt_IsBBlockInLoop(before, c))
            return false;
        p = before;
    }
    if (!p || BBlock_NumPred(p) != 1 || p->HeadPredList->BBlock_ != x->LoopHeader || BBlock_NumSucc(p) != 1)
        return false;
    BBlock* e = Hopt_GetLoopExitBBlock(c);
    if (!e || e != Hopt_GetLoopLatch(x) || BBlock_GetEndStmt(e, 0) != Hopt_GetLoopUpdateStmt(x))
        return false;
    out->c = c;
    out->p = p;
    out->e = e;
    out->entry = entry;
    return true;
}

/* The level of the split: the loop itself when it qualifies, else the
 * first loop down its chain of first inner loops that does, every loop on
 * the way perfectly nested in its parent.  chain holds the loops from the
 * given one to the split level. */
bool find_split(Loop* l, Split* out, std::vector<Loop*>* chain)
{
    chain->assign(1, l);
    if (splittable(l, out))
        return true;
    for (Loop* x = l->FirstChildLoop; x; x = x->FirstChildLoop) {
        if (x->NextLoop || !Hopt_IsPerfectlyNestedInParent(x))
            return false;
        chain->push_back(x);
        if (splittable(x, out))
            return true;
    }
    return false;
}

/* The loop depth - 1 levels down the chain of first inner loops. */
Loop* at_depth(Loop* l, size_t depth)
{
    for (size_t k = 1; l && k < depth; ++k)
        l = l->FirstChildLoop;
    return l;
}

bool is_call_node(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL || k == IL_FORK;
}

/* The statement calls nothing and references nothing the optimizer may
 * not move. */
bool plain_stmt(const ILNode* s)
{
    return !IL_AnyNode(s, is_call_node) && !Hopt_TreeHasFixedAccess(s) && !Hopt_TreeHasInvalidRef(s);
}

/* The references of a part: of the statements of the blocks, except the
 * excluded statement. */
void collect(const std::vector<BBlock*>& blocks, const ILNode* except, std::vector<ILNode*>* refs, bool* plain)
{
    for (BBlock* b : blocks) {
        for (const ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            if (s == except)
                continue;
            if (!plain_stmt(s))
                *plain = false;
            IL_AnyNode(s, [&](const ILNode* n) {
                if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object)
                    refs->push_back(const_cast<ILNode*>(n));
                return false;
            });
        }
    }
}

bool is_array(const ILNode* r) { return RP(r)->Object->Kind == OBJ_ARRAY; }

/* Two parts may run as separate loops: no variable other than arrays that
 * one of them defines is referenced in the other, and no array dependence
 * between them is carried by the loop.  References of two Objects of
 * which one has no alias never meet.  False too once the count of pair
 * tests is above the limit. */
bool parts_independent(const std::vector<ILNode*>& x, const std::vector<ILNode*>& y, const std::vector<Loop*>& chain,
                       const Object* control, bool arrays_free, int32_t* tests)
{
    for (ILNode* a : x) {
        for (ILNode* b : y) {
            const Object* oa = RP(a)->Object;
            const Object* ob = RP(b)->Object;
            if (oa == control || ob == control)
                continue;
            if (*tests > opt_hopt_distribute_max_dep_test_count)
                return false;
            ++*tests;
            const bool related = oa == ob || (Obj_Is(oa, OF_HasAlias) && Obj_Is(ob, OF_HasAlias));
            if (!related)
                continue;
            if (is_array(a) && is_array(b)) {
                if (!arrays_free)
                    for (Loop* l : chain)
                        if (Is_Array_Dependence_Carried_By_Loop(a, b, l) || Is_Array_Dependence_Carried_By_Loop(b, a, l))
                            return false;
                continue;
            }
            if (RP_IsDef(RP(a)) || RP_IsDef(RP(b)))
                return false;
        }
    }
    return true;
}

/* No part writes what the control of a loop of the chain reads: every
 * copy runs the loops' tests and updates as the original did. */
bool control_untouched(const std::vector<Loop*>& chain, const std::vector<const std::vector<ILNode*>*>& parts)
{
    std::vector<const Object*> read;
    for (Loop* x : chain)
        for (const ILNode* s : {(const ILNode*)Hopt_GetLoopInitStmt(x), (const ILNode*)Hopt_GetLoopTestStmt(x),
                                (const ILNode*)Hopt_GetLoopUpdateStmt(x)})
            if (s)
                IL_AnyNode(s, [&read](const ILNode* n) {
                    if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object)
                        read.push_back(RP(n)->Object);
                    return false;
                });
    for (const std::vector<ILNode*>* part : parts)
        for (const ILNode* r : *part)
            if (RP_IsDef(RP(r)))
                for (const Object* o : read)
                    if (RP(r)->Object == o || (Obj_Is(o, OF_HasAlias) && Obj_Is(RP(r)->Object, OF_HasAlias)))
                        return false;
    return true;
}

bool refers_to(const std::vector<ILNode*>& refs, const Object* o)
{
    for (const ILNode* r : refs)
        if (RP(r)->Object == o)
            return true;
    return false;
}

/* The child's initialization, when its control variable is a simple
 * induction variable and the statement stands in the preheader. */
ILNode* child_init(const Split& s)
{
    if (!Hopt_IsSimpleInductionLoop(s.c))
        return nullptr;
    ILNode* init = Hopt_GetLoopInitStmt(s.c);
    return init && IL_GetBBlockOfNode(init) == s.p ? init : nullptr;
}

bool has_stmt_other_than(const BBlock* b, const ILNode* keep)
{
    for (const ILNode* h : IL_Stmts(b))
        if (IL_Op(h, 1) != keep)
            return true;
    return false;
}

void remove_stmts_except(BBlock* b, const ILNode* keep)
{
    std::vector<ILNode*> drop;
    for (const ILNode* h : IL_Stmts(b))
        if (IL_Op(h, 1) != keep)
            drop.push_back(IL_Op(h, 1));
    for (ILNode* s : drop)
        Hopt_RemoveStmt(s);
}

/* The child nest goes: its blocks are emptied and the preheader jumps to
 * its exit; the blocks, unreachable, go with the scope's next update. */
void remove_child(const Split& s)
{
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(s.c, &blocks);
    for (BBlock* b : blocks) {
        std::vector<ILNode*> statements;
        for (ILNode* h : IL_Stmts(b))
            statements.push_back(IL_Op(h, 1));
        for (ILNode* st : statements)
            BBlock_DeleteStmt(st, 1);
    }
    Hopt_RedirectEdge(s.entry, s.c->LoopHeader, s.e);
    removed_in_scope = true;
}

} // namespace

int NonPerfect_Distribution_Condition_Test(Loop* l)
{
    if (!l)
        return 0;
    int32_t value = 0;
    const bool given = distribute_given(l, &value);
    if (!(given ? value != 0 : opt_hopt_nonperfect_distribution != 0)) {
        if (given && value == 0)
            loop_message(35, l);
        return 0;
    }
    Hopt_Timer_Start("NonPerfect_Distribution_Condition_Test");
    Split s;
    std::vector<Loop*> chain;
    bool ok = find_split(l, &s, &chain);
    if (ok) {
        Reanalyze_Registered_Objects();
        Hopt_EnsureSubscriptInfo(l);
        ILNode* init = child_init(s);
        const Object* inner_control = Hopt_GetLoopControlVar(s.c);
        bool plain = true;
        std::vector<ILNode*> front, nest, back;
        collect({s.p}, init, &front, &plain);
        std::vector<BBlock*> nest_blocks;
        Hopt_NestBBlocks(s.c, &nest_blocks);
        collect(nest_blocks, nullptr, &nest, &plain);
        if (init)
            collect({s.p}, nullptr, &nest, &plain); /* the initialization stays with the nest */
        collect({s.e}, Hopt_GetLoopUpdateStmt(chain.back()), &back, &plain);
        /* the preheader's references were added to the nest in full: those
         * outside the initialization are the front part's */
        if (init) {
            std::vector<ILNode*> kept;
            for (ILNode* r : nest)
                if (IL_GetBBlockOfNode(r) != s.p || Hopt_GetStmtOfRef(r) == init)
                    kept.push_back(r);
            nest.swap(kept);
        }
        const Object* control = Hopt_GetLoopControlVar(l);
        ok = plain && control;
        if (ok && inner_control && (refers_to(front, inner_control) || refers_to(back, inner_control)))
            ok = false;
        bool arrays_free = ok;
        for (Loop* x : chain)
            arrays_free = arrays_free && Hopt_LoopCarriesNothing(x);
        int32_t tests = 0;
        ok = ok && control_untouched(chain, {&front, &nest, &back});
        ok = ok && parts_independent(nest, front, chain, control, arrays_free, &tests) &&
             parts_independent(front, back, chain, control, arrays_free, &tests);
        tests = 0;
        ok = ok && parts_independent(nest, back, chain, control, arrays_free, &tests);
        ok = ok && (has_stmt_other_than(s.p, init) || has_stmt_other_than(s.e, Hopt_GetLoopUpdateStmt(chain.back())));
    }
    Hopt_Timer_Stop("NonPerfect_Distribution_Condition_Test");
    return ok ? 1 : 0;
}

Loop* NonPerfect_Distribution(Loop* l, Loop** first, Loop** last)
{
    Split s;
    std::vector<Loop*> chain;
    if (!find_split(l, &s, &chain))
        fail(__LINE__, "分配できるループでない");
    Hopt_Timer_Start("NonPerfect_Distribution");
    const size_t depth = chain.size();
    const ILNode* init = child_init(s);
    const bool before = has_stmt_other_than(s.p, init);
    const bool after = has_stmt_other_than(s.e, Hopt_GetLoopUpdateStmt(chain.back()));
    const int32_t copies = (before ? 1 : 0) + (after ? 1 : 0);
    Loop* m = l;
    if (copies > 0) {
        Hopt_SetSubscriptInfoUsable(l, 0);
        if (!Hopt_ReplicateLoop(l, copies))
            fail(__LINE__, "ループの複製ができない");
        /* the loops run in the order l, then its next siblings */
        Loop* second = l->NextLoop;
        Loop* third = second ? second->NextLoop : nullptr;
        Loop* front = before ? l : nullptr;
        m = before ? second : l;
        Loop* back = after ? (before ? third : second) : nullptr;
        if (!m || (after && !back))
            fail(__LINE__, "複製したループが見つからない");
        std::vector<Split> parts(3);
        Loop* loops[3] = {front, m, back};
        Loop* levels[3] = {};
        for (int k = 0; k < 3; ++k) {
            levels[k] = loops[k] ? at_depth(loops[k], depth) : nullptr;
            if (loops[k] && (!levels[k] || !splittable(levels[k], &parts[k])))
                fail(__LINE__, "複製したループの形が違う");
        }
        /* every statement edit first, then the removals, which leave
         * blocks that the loop tree no longer reaches */
        if (front) {
            remove_stmts_except(parts[0].e, Hopt_GetLoopUpdateStmt(levels[0]));
            if (ILNode* i = child_init(parts[0]))
                Hopt_RemoveStmt(i);
        }
        remove_stmts_except(parts[1].p, child_init(parts[1]));
        remove_stmts_except(parts[1].e, Hopt_GetLoopUpdateStmt(levels[1]));
        if (back)
            remove_stmts_except(parts[2].p, nullptr);
        if (front)
            remove_child(parts[0]);
        if (back)
            remove_child(parts[2]);
        if (first)
            *first = front;
        if (last)
            *last = back;
    }
    Hopt_SetPerfectlyNestedInParent(l, 0);
    Hopt_FreeUniformSets(l);
    Hopt_SetSubscriptInfoUsable(l, 0);
    Hopt_InvalidateUnimodularApplicable(l);
    if (Hopt_GetDepVectorPrecision(l) != DEP_PRECISION_NONE && m == l)
        Hopt_SetDepVectorPrecision(l, DEP_PRECISION_APPROXIMATE);
    else if (m != l)
        Hopt_FreeNestDepVectorSets(l);
    for (Loop* c = m->FirstChildLoop; c; c = c->FirstChildLoop)
        if (!Hopt_IsPerfectlyNestedInParent(c)) {
            Hopt_SetPerfectlyNestedInParent(c, 1);
            break;
        }
    Register_All_Objects_To_Reanalyze();
    Hopt_Timer_Stop("NonPerfect_Distribution");
    return m;
}

Loop* Hopt_MakePerfectNest(Loop* loop, int32_t kind, Loop** first, Loop** last)
{
    if (first)
        *first = nullptr;
    if (last)
        *last = nullptr;
    switch (kind) {
    case HOPT_PERFECT_NOTHING:
    case HOPT_PERFECT_IGNORED: return loop;
    case HOPT_PERFECT_BY_DISTRIBUTION: break;
    default: fail(__LINE__, "完全ネスト化種別がおかしい");
    }
    const int32_t line = Hopt_LoopSourceLine(loop);
    if (opt_hopt_diag)
        std::printf("loop is transformed into perfect nest, line = %d.\n", (int)line);
    loop_message(24, loop);
    Loop* m = NonPerfect_Distribution(loop, first, last);
    Hopt_ReportTransformation("ループ分配による完全ネスト化", true, loop, nullptr);
    return m;
}

int Hopt_DistributeForPerfectNest(Loop* l)
{
    if (!l || Hopt_IsPerfectNest(l))
        return 0;
    for (const Loop* c = l; c; c = c->FirstChildLoop)
        if (c->NextLoop && c != l)
            return 0;
    /* the first loop in preorder that carries a DISTRIBUTE directive */
    std::vector<Loop*> stack{l};
    Loop* d = nullptr;
    while (!stack.empty() && !d) {
        Loop* x = stack.back();
        stack.pop_back();
        int32_t value = 0;
        if (distribute_given(x, &value)) {
            d = x;
            break;
        }
        std::vector<Loop*> children;
        for (Loop* c = x->FirstChildLoop; c; c = c->NextLoop)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    if (!d || !d->FirstChildLoop)
        return 0;
    if (NonPerfect_Distribution_Condition_Test(d)) {
        Hopt_MakePerfectNest(d, HOPT_PERFECT_BY_DISTRIBUTION, nullptr, nullptr);
        return 1;
    }
    for (Loop* c = d->FirstChildLoop; c; c = c->NextLoop)
        if (Hopt_DistributeForPerfectNest(c))
            return 1;
    return 0;
}

int Loop_NonPerfect_Distribution(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    /* the permutation makes the nests it reorders perfect itself, and goes
     * on with the loops split off */
    if (opt_hopt_permutation)
        return 0;
    if (!nest || Hopt_IsPerfectNest(nest) || !NonPerfect_Distribution_Condition_Test(nest))
        return 0;
    Loop* m = Hopt_MakePerfectNest(nest, HOPT_PERFECT_BY_DISTRIBUTION, nullptr, nullptr);
    if (result)
        *result = m;
    return 1;
}

bool Hopt_TakePerfectNestRemovals(void)
{
    const bool removed = removed_in_scope;
    removed_in_scope = false;
    return removed;
}
