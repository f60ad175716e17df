/*
 * Fusion of adjacent loop nests (see hopt_fusion.h).
 */
#include "hopt/hopt_fusion.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_unroll.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

/* The loop's one body block: a header holding only the test, and one
 * block that ends in the update and goes back to the header. */
BBlock* single_body(const Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    if (!h || loop->FirstChildLoop || !Hopt_IsPretestDoLoop(loop) || !Hopt_IsSimpleInductionLoop(loop) ||
        Hopt_CountBBlocksInLoopNest(loop) != 2 || Hopt_CountStmtsInBBlock(h) != 1)
        return nullptr;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    if (!body || body == h || !update || BBlock_GetEndStmt(body, 0) != update || BBlock_NumSucc(body) != 1 ||
        body->HeadSuccList->BBlock_ != h || BBlock_NumPred(body) != 1)
        return nullptr;
    return body;
}

/* A loop tested at its bottom in one block: the header is its own latch
 * and ends in the test, right behind the update of the control variable.
 * The block, or none. */
BBlock* single_block(const Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    if (!h || loop->FirstChildLoop || Hopt_IsPretestDoLoop(loop) || !Hopt_IsSimpleInductionLoop(loop) ||
        Hopt_CountBBlocksInLoopNest(loop) != 1 || !loop->BackEdgeList || loop->BackEdgeList->second != h)
        return nullptr;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    std::vector<const ILNode*> stmts;
    for (ILNode* head : IL_Stmts(h))
        stmts.push_back(IL_Op(head, 1));
    if (!update || !test || stmts.size() < 2 || stmts.back() != test || stmts[stmts.size() - 2] != update ||
        BBlock_NumSucc(h) != 2 || BBlock_NumPred(h) != 2)
        return nullptr;
    return h;
}

/* The block whose statements (but the loop's own) the fusion moves or
 * receives: the one body block of a loop tested at its top, or the one
 * block of a loop tested at its bottom. */
BBlock* fusible_body(const Loop* loop)
{
    if (BBlock* b = single_body(loop))
        return b;
    return single_block(loop);
}

/* The second innermost loop's body, less its update (and its test, when
 * it is tested at its bottom), in front of the first's update; the first
 * leaves for where the second left to. */
void fuse_innermost(Loop* first, Loop* second)
{
    BBlock* b2 = fusible_body(second);
    ILNode* update1 = Hopt_GetLoopUpdateStmt(first);
    const ILNode* update2 = Hopt_GetLoopUpdateStmt(second);
    const ILNode* test2 = Hopt_GetLoopTestStmt(second);
    Object* i = Hopt_GetLoopControlVar(first);
    Object* j = Hopt_GetLoopControlVar(second);
    BBlock* exit1 = Hopt_GetLoopExitBBlock(first);
    BBlock* exit2 = Hopt_GetLoopExitBBlock(second);
    std::vector<ILNode*> moved;
    for (ILNode* head : IL_Stmts(b2))
        if (IL_Op(head, 1) != update2 && IL_Op(head, 1) != test2)
            moved.push_back(IL_Op(head, 1));
    for (ILNode* s : moved) {
        IL_DetachNode(IL_GetStmtHead(s));
        std::vector<ILNode*> uses;
        if (i != j)
            IL_VisitPreOrder(s, [&](ILNode* n) {
                if (Hopt_IsRefOfObject(n, j))
                    uses.push_back(n);
            });
        for (ILNode* u : uses)
            Hopt_ReplaceNode(u, Make_Ref_Node_Of_Object(i, REF_USE), 1);
        Hopt_InsertStmtBefore(s, update1);
        Hopt_RegisterTreeToReanalyze(s);
    }
    Hopt_RegisterTreeToReanalyze(update1);
    Hopt_RedirectEdge(first->LoopHeader, exit1, exit2);
}

/* An Object whose every reference names its own storage, so that two
 * of them touch the same memory only when they share their storage: a
 * variable, an array or a member whose references the data flow sees
 * whole (elements and members as parts of it), without aliases, and that
 * nothing outside the function reaches. */
bool comparable(const Object* o)
{
    if (!o || o->AliasObjects || Obj_Is(o, OF_HasAlias | OF_IsExposed))
        return false;
    const bool named = o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY || o->Kind == OBJ_ARRAY ||
                       o->Kind == OBJ_MEMBER;
    if (o->AnalysisLevel == FULL_DEPENDENCE)
        return named;
    return o->AnalysisLevel == PARTIAL_DEPENDENCE && (o->Kind == OBJ_ARRAY || o->Kind == OBJ_MEMBER);
}

/* The storage an Object's references touch: a member's is its whole
 * variable's, and two Objects of one symbol share theirs. */
const void* storage_of(const Object* o)
{
    while (o->Parent)
        o = o->Parent;
    return o->Symbol ? static_cast<const void*>(o->Symbol) : static_cast<const void*>(o);
}

/* The Objects the block's statements (but the one left out) define and
 * reference; false when one of them is a call or an Object whose
 * references the data flow cannot all see. */
/* A reference of a loop's body: its Object, its node, whether it writes. */
struct Touch {
    const Object* object;
    ILNode* node;
    bool def;
};

bool objects_of(const BBlock* b, const ILNode* left_out, std::vector<const Object*>* defs,
                std::vector<const Object*>* refs, std::vector<Touch>* touches)
{
    bool known = true;
    for (ILNode* head : IL_Stmts(b)) {
        const ILNode* s = IL_Op(head, 1);
        if (s == left_out)
            continue;
        IL_VisitPreOrder(s, [&](const ILNode* n) {
            const int32_t kind = IL_Kind(n);
            if (kind == IL_CALL || kind == IL_LIB_CALL)
                known = false;
            if (!Dflow_IsRefNode(n) || !RP(n))
                return;
            const Object* o = RP(n)->Object;
            if (!comparable(o)) {
                known = false;
                return;
            }
            refs->push_back(o);
            if (RP_Kind(RP(n)) != REF_USE)
                defs->push_back(o);
            touches->push_back({o, const_cast<ILNode*>(n), RP_Kind(RP(n)) != REF_USE});
        });
    }
    return known;
}

/* Whether an Object of the set touches the Object's storage. */
bool holds(const std::vector<const Object*>& set, const Object* o)
{
    for (const Object* x : set)
        if (x == o || storage_of(x) == storage_of(o))
            return true;
    return false;
}

/* The element access a reference node stands in. */
const ILNode* element_of(const ILNode* ref)
{
    const ILNode* p = ref ? IL_ParentThroughLinks(ref) : nullptr;
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? p : nullptr;
}

/* v, v + c or v - c with an integer constant c. */
bool steps_with(const ILNode* e, const Object* v)
{
    if (Hopt_IsRefOfObject(e, v))
        return true;
    int64_t c = 0;
    return e && (IL_Kind(e) == IL_ADD || IL_Kind(e) == IL_SUB) && Hopt_IsRefOfObject(IL_Op(e, 1), v) &&
           Hopt_GetIntConstValue(IL_Op(e, 2), &c);
}

/* Both element accesses, of the one array at the same base, have a
 * subscript written alike as the loops' one control variable plus a
 * constant: the element one touches in an iteration the other touches in
 * that iteration only. */
bool same_moving_subscript(const ILNode* r1, const ILNode* r2, const Loop* first, const Loop* second)
{
    const Object* v = Hopt_GetLoopControlVar(first);
    const ILNode* e1 = element_of(r1);
    const ILNode* e2 = element_of(r2);
    if (!v || v != Hopt_GetLoopControlVar(second) || !e1 || !e2 || !Hopt_IsSameExp(IL_Op(e1, 1), IL_Op(e2, 1)) ||
        IL_Kind(IL_Op(e1, 1)) != IL_ARRAY_BASE)
        return false;
    std::vector<const ILNode*> s1, s2;
    for (const ILNode* x : IL_Elements(IL_Op(e1, 2)))
        s1.push_back(x);
    for (const ILNode* x : IL_Elements(IL_Op(e2, 2)))
        s2.push_back(x);
    if (s1.size() != s2.size())
        return false;
    for (size_t k = 0; k < s1.size(); ++k)
        if (steps_with(s1[k], v) && Hopt_IsSameExp(s1[k], s2[k]))
            return true;
    return false;
}

/* The two references of one array touch an element in one iteration of
 * each loop only when the loops would run them in the same iteration of
 * the fused loop, as the array dependence analysis says for sibling loops:
 * a fusion then runs every pair in the order the loops ran them. */
bool same_iteration_only(const Touch& a, const Touch& b, const Loop* first, const Loop* second)
{
    if (a.object != b.object || a.object->Kind != OBJ_ARRAY)
        return false;
    if (opt_aflow_execute && first->ParentLoop)
        if (const Loop_Info_Of_AFLOW* li = Loop_Info_Of(first->ParentLoop); li && LI_Is(li, LI_SNF_Vectors_Created))
            return !Test_Array_Dependence_Across_Sibling_Loops(a.node, b.node, 0) &&
                   !Test_Array_Dependence_Across_Sibling_Loops(b.node, a.node, 0);
    /* without it (the loops of a scope's top level have no enclosing loop
     * the analysis describes): a subscript both write alike as the one
     * control variable plus a constant, which no two iterations share */
    return same_moving_subscript(a.node, b.node, first, second);
}

/* No storage that one loop writes is touched by the other, but for array
 * elements touched in the same iteration only. */
bool touches_apart(const std::vector<Touch>& one, const std::vector<Touch>& two, const Loop* first,
                   const Loop* second)
{
    for (const Touch& a : one)
        for (const Touch& b : two)
            if ((a.def || b.def) && (a.object == b.object || storage_of(a.object) == storage_of(b.object)) &&
                !same_iteration_only(a, b, first, second))
                return false;
    return true;
}

bool same_constant(const ILNode* a, const ILNode* b)
{
    int64_t x = 0, y = 0;
    return a && b && Hopt_GetIntConstValue(a, &x) && Hopt_GetIntConstValue(b, &y) && x == y;
}

/* Where the loop leaves to when it leaves from one place only, else none. */
BBlock* only_exit(const Loop* loop)
{
    const EdgeListNode* e = loop->ExitEdgeList;
    return e && !e->next ? e->first : nullptr;
}

/* The most blocks the chain from one loop into the next may have: a
 * block for each loop's exit and entry, and the initialization's. */
constexpr int32_t kMaxJoiningBlocks = 8;

/* The test in front of a loop tested at its end that skips it: the first
 * block with two successors on the way back from its entry through empty
 * blocks, when it ends in a test (of the start against the limit, or of the
 * control variable once the start has been put in). */
const BBlock* entry_test(const Loop* loop)
{
    if (!Hopt_TestsAtEnd(loop))
        return nullptr;
    const BBlock* b = Hopt_GetLoopEntryBBlock(loop);
    for (int32_t hops = 0; b && hops < kMaxJoiningBlocks; ++hops) {
        if (BBlock_NumSucc(b) == 2) {
            const ILNode* last = BBlock_GetEndStmt(b, 0);
            return last && IL_Kind(last) == IL_IF ? b : nullptr;
        }
        if (BBlock_NumSucc(b) != 1 || BBlock_NumPred(b) != 1 || Hopt_CountStmtsInBBlock(b) != 0)
            return nullptr;
        b = b->HeadPredList->BBlock_;
    }
    return nullptr;
}

/* The second loop's test in front of it when it is the first's: the same
 * condition, of the one control variable (set to the same start in front
 * of each) and of what the first loop does not change, the first's test
 * skipping to the second's.  Null otherwise. */
BBlock* twin_test(const Loop* first, const Loop* second)
{
    const BBlock* guard1 = entry_test(first);
    const BBlock* guard2 = entry_test(second);
    const ILNode* test1 = guard1 ? BBlock_GetEndStmt(guard1, 0) : nullptr;
    const ILNode* test2 = guard2 ? BBlock_GetEndStmt(guard2, 0) : nullptr;
    const Object* v = Hopt_GetLoopControlVar(first);
    const ILNode* cond = test1 ? Hopt_GetIfCondition(test1) : nullptr;
    const bool twins =
        cond && test2 && Hopt_IsSameExp(cond, Hopt_GetIfCondition(test2)) && v == Hopt_GetLoopControlVar(second) &&
        BBlock_HasEdge(const_cast<BBlock*>(guard1), const_cast<BBlock*>(guard2)) &&
        !IL_AnyNode(cond, [&](const ILNode* n) {
            return Hopt_IsOptVarNode(n) && !Hopt_IsRefOfObject(n, v) && !Hopt_IsLoopInvariantExp(n, first);
        });
    return twins ? const_cast<BBlock*>(guard2) : nullptr;
}

/* Once the loops are fused, the first's test skips to where the fused loop
 * leaves to: the second's initialization it passed gave the variable the
 * start it already has, and the second's test skipped too. */
void skip_past_twin(const Loop* first, BBlock* twin, BBlock* exit)
{
    BBlock* guard1 = const_cast<BBlock*>(entry_test(first));
    if (!guard1 || !exit || !BBlock_HasEdge(guard1, twin))
        LogicalError("hopt/hopt_fusion", __LINE__, 1, "融合するループの前の判定がない", nullptr);
    Hopt_RedirectEdge(guard1, twin, exit);
}

/* The expression reads nothing either loop changes, nor their control
 * variables. */
bool fixed_for_both(const ILNode* e, const Loop* first, const Loop* second)
{
    return e && Hopt_IsLoopInvariantExp(e, first) && Hopt_IsLoopInvariantExp(e, second) &&
           !IL_AnyNode(e, [&](const ILNode* n) {
               return Hopt_IsRefOfObject(n, Hopt_GetLoopControlVar(first)) ||
                      Hopt_IsRefOfObject(n, Hopt_GetLoopControlVar(second));
           });
}

/* Both loops step alike over the same iterations: the same constant start
 * and the same constant trip count, or the same start and limit, which
 * neither loop changes, under the same test; and the second is entered
 * straight from the first. */
bool count_alike_and_adjacent(const Loop* first, const Loop* second)
{
    int64_t s1 = 0, s2 = 0;
    if (!Hopt_GetLoopConstStep(first, &s1) || !Hopt_GetLoopConstStep(second, &s2) || s1 != s2)
        return false;
    const ILNode* start1 = Hopt_GetLoopInitialValue(first);
    const ILNode* start2 = Hopt_GetLoopInitialValue(second);
    const bool constant = Hopt_IsLoopLengthConst(first) && Hopt_IsLoopLengthConst(second) &&
                          Hopt_GetConstLoopLength(first) == Hopt_GetConstLoopLength(second) &&
                          same_constant(start1, start2);
    if (!constant) {
        HoptLoopTest t1{}, t2{};
        Hopt_AnalyzeLoopTerminationTest(first, &t1);
        Hopt_AnalyzeLoopTerminationTest(second, &t2);
        if (!Hopt_IsSimpleInductionLoop(first) || !Hopt_IsSimpleInductionLoop(second) || !start1 || !start2 ||
            !Hopt_IsSameExp(start1, start2) || !t1.limit || !t2.limit || !Hopt_IsSameExp(t1.limit, t2.limit) ||
            t1.condition != t2.condition || !fixed_for_both(start1, first, second) ||
            !fixed_for_both(t1.limit, first, second))
            return false;
    }
    /* straight from the first loop into the second: a chain of blocks that
     * nothing else enters, which holds the second's initialization and
     * nothing else, up to its header; for loops tested at their end, the
     * second's test in front of it may stand there too when it is the
     * first's over the same start and limit, which the first's test skips
     * to: the two tests then agree, and the fused loop runs under the
     * first's */
    const ILNode* init2 = Hopt_GetLoopInitStmt(second);
    if (BBlock_NumPred(second->LoopHeader) != 2 || !only_exit(second) || !init2)
        return false;
    const BBlock* guard2 = twin_test(first, second);
    const ILNode* test2 = guard2 ? BBlock_GetEndStmt(guard2, 0) : nullptr;
    const bool twin_tests = guard2 != nullptr;
    bool init_seen = false;
    BBlock* b = only_exit(first);
    for (int32_t hops = 0; b != second->LoopHeader; ++hops) {
        const bool at_guard = twin_tests && b == guard2;
        if (!b || hops >= kMaxJoiningBlocks || BBlock_NumPred(b) != (at_guard ? 2 : 1) ||
            BBlock_NumSucc(b) != (at_guard ? 2 : 1))
            return false;
        for (ILNode* head : IL_Stmts(b)) {
            if (at_guard && IL_Op(head, 1) == test2)
                continue;
            if (IL_Op(head, 1) != init2 || init_seen)
                return false;
            init_seen = true;
        }
        /* on towards the second loop: its test's other way skips it */
        BBlock* next = b->HeadSuccList->BBlock_;
        if (at_guard)
            for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                if (Hopt_IsBBlockInLoop(e->BBlock_, second) || e->BBlock_ == second->LoopPreheader ||
                    (BBlock_NumSucc(e->BBlock_) == 1 && e->BBlock_->HeadSuccList->BBlock_ == second->LoopHeader))
                    next = e->BBlock_;
        b = next;
    }
    return init_seen;
}

} // namespace

bool Hopt_CanFuseLoops(const Loop* first, const Loop* second)
{
    if (!first || !second || first == second || first->ParentLoop != second->ParentLoop)
        return false;
    BBlock* b1 = fusible_body(first);
    BBlock* b2 = fusible_body(second);
    /* both loops alike: the second's body goes in front of the first's
     * update, where the first's test has not yet been made */
    if (!b1 || !b2 || (b1 == first->LoopHeader) != (b2 == second->LoopHeader))
        return false;
    if (!count_alike_and_adjacent(first, second))
        return false;
    std::vector<const Object*> defs1, refs1, defs2, refs2;
    std::vector<Touch> touches1, touches2;
    if (!objects_of(b1, Hopt_GetLoopUpdateStmt(first), &defs1, &refs1, &touches1) ||
        !objects_of(b2, Hopt_GetLoopUpdateStmt(second), &defs2, &refs2, &touches2) ||
        !touches_apart(touches1, touches2, first, second))
        return false;
    const Object* i = Hopt_GetLoopControlVar(first);
    const Object* j = Hopt_GetLoopControlVar(second);
    if (!i || !j)
        return false;
    /* the second reads its own control variable, which the fusion makes
     * the first's: the first's own value past its loop it no longer sees */
    if (i != j && (holds(refs1, j) || holds(refs2, i) || !Hopt_IsDeadAfterLoop(j, second)))
        return false;
    return true;
}

namespace {

/* The loop's own statements (test, initialization, update) and those of
 * every loop below it, which a fusion of the levels above leaves alone. */
void own_statements(const Loop* loop, std::vector<const ILNode*>* out)
{
    out->push_back(Hopt_GetLoopTestStmt(loop));
    out->push_back(Hopt_GetLoopInitStmt(loop));
    out->push_back(Hopt_GetLoopUpdateStmt(loop));
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        own_statements(c, out);
}

void control_variables_below(const Loop* loop, std::vector<const Object*>* out)
{
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        out->push_back(Hopt_GetLoopControlVar(c));
        control_variables_below(c, out);
    }
}

/* The Objects the nest's statements other than the loops' own define and
 * reference; the inner loops' control variables are left to the fusion of
 * their own level. */
bool nest_objects(const Loop* loop, std::vector<const Object*>* defs, std::vector<const Object*>* refs,
                  std::vector<Touch>* touches)
{
    std::vector<const ILNode*> own;
    own_statements(loop, &own);
    std::vector<const Object*> inner;
    control_variables_below(loop, &inner);
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    bool known = true;
    for (BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b)) {
            const ILNode* s = IL_Op(head, 1);
            if (std::find(own.begin(), own.end(), s) != own.end())
                continue;
            IL_VisitPreOrder(s, [&](const ILNode* n) {
                const int32_t kind = IL_Kind(n);
                if (kind == IL_CALL || kind == IL_LIB_CALL)
                    known = false;
                if (!Dflow_IsRefNode(n) || !RP(n))
                    return;
                const Object* o = RP(n)->Object;
                if (!comparable(o)) {
                    known = false;
                    return;
                }
                if (holds(inner, o))
                    return;
                refs->push_back(o);
                if (RP_Kind(RP(n)) != REF_USE)
                    defs->push_back(o);
                touches->push_back({o, const_cast<ILNode*>(n), RP_Kind(RP(n)) != REF_USE});
            });
        }
    return known;
}

/* An outer loop the fusion can take: tested at its top, its header holding
 * only the test; or tested at its bottom, one latch that holds only the
 * update and the test and that the loop's body alone enters.  Which of
 * the two it is. */
enum OuterShape { OUTER_NONE, OUTER_TOP, OUTER_BOTTOM };

OuterShape outer_shape(const Loop* loop)
{
    if (!Hopt_IsSimpleInductionLoop(loop))
        return OUTER_NONE;
    if (Hopt_IsPretestDoLoop(loop))
        return Hopt_CountStmtsInBBlock(loop->LoopHeader) == 1 ? OUTER_TOP : OUTER_NONE;
    BBlock* latch = Hopt_GetLoopLatch(loop);
    if (!latch || latch == loop->LoopHeader || loop->BackEdgeList->next || BBlock_NumPred(latch) != 1 ||
        Hopt_CountStmtsInBBlock(latch) != 2 || BBlock_GetEndStmt(latch, 0) != Hopt_GetLoopTestStmt(loop) ||
        Hopt_GetNthStmtFromStart(latch, 1) != Hopt_GetLoopUpdateStmt(loop))
        return OUTER_NONE;
    return OUTER_BOTTOM;
}

/* Two outer loops of perfect nests may be fused: the second follows the
 * first straight away, both count alike, each holds one inner loop whose
 * start and limit their own control variable leaves alone, and the nests
 * are independent apart from the inner loops' control variables. */
bool can_fuse_outer(Loop* first, Loop* second)
{
    Loop* c1 = first->FirstChildLoop;
    Loop* c2 = second->FirstChildLoop;
    if (!c1 || !c2 || c1->NextLoop || c2->NextLoop || first->ParentLoop != second->ParentLoop)
        return false;
    const OuterShape shape = outer_shape(first);
    if (shape == OUTER_NONE || outer_shape(second) != shape)
        return false;
    if (!count_alike_and_adjacent(first, second))
        return false;
    const Object* i = Hopt_GetLoopControlVar(first);
    const Object* j = Hopt_GetLoopControlVar(second);
    if (!i || !j)
        return false;
    /* the inner loops run alike in every iteration of either */
    for (Loop* c : {c1, c2})
        if (!Hopt_IsDoFormLoop(c) || Hopt_IsPretestDoLoop(c) != (shape == OUTER_TOP) || !Hopt_IsLoopInvariantExp(Hopt_GetLoopInitialValue(c), c->ParentLoop) ||
            !Hopt_IsLoopInvariantExp(Hopt_GetLoopTerminationTest(c), c->ParentLoop))
            return false;
    std::vector<const Object*> defs1, refs1, defs2, refs2;
    std::vector<Touch> touches1, touches2;
    if (!nest_objects(first, &defs1, &refs1, &touches1) || !nest_objects(second, &defs2, &refs2, &touches2) ||
        !touches_apart(touches1, touches2, first, second))
        return false;
    /* the inner control variables: one loop's may not be read by the
     * other nest's statements */
    std::vector<const Object*> inner1, inner2;
    control_variables_below(first, &inner1);
    control_variables_below(second, &inner2);
    for (const Object* o : inner1)
        if (holds(refs2, o))
            return false;
    for (const Object* o : inner2)
        if (holds(refs1, o) || (!holds(inner1, o) && !Hopt_IsDeadAfterLoop(o, second)))
            return false;
    if (i != j && (holds(refs1, j) || holds(refs2, i) || holds(inner1, j) || !Hopt_IsDeadAfterLoop(j, second)))
        return false;
    return true;
}

/* Every use of from in the nest's blocks read as to. */
void read_as(Loop* loop, Object* from, Object* to)
{
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    for (BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b)) {
            std::vector<ILNode*> uses;
            IL_VisitPreOrder(IL_Op(head, 1), [&](ILNode* n) {
                if (Hopt_IsRefOfObject(n, from))
                    uses.push_back(n);
            });
            for (ILNode* u : uses)
                Hopt_ReplaceNode(u, Make_Ref_Node_Of_Object(to, REF_USE), 1);
            if (!uses.empty())
                Hopt_RegisterTreeToReanalyze(IL_Op(head, 1));
        }
}

/* The second outer loop counts with the first's control variable: its
 * body reads the first's, and a copy of the first's update stands in the
 * place of its own.  The first's own update is handed back, still in its
 * block: where the first's latch goes on running into the fused body, it
 * would count twice and has to go. */
ILNode* update_in_second(Loop* first, Loop* second)
{
    Object* i = Hopt_GetLoopControlVar(first);
    Object* j = Hopt_GetLoopControlVar(second);
    ILNode* update1 = Hopt_GetLoopUpdateStmt(first);
    ILNode* update2 = Hopt_GetLoopUpdateStmt(second);
    if (i != j)
        read_as(second, j, i);
    ILNode* moved = IL_CopyTree(update1);
    Hopt_InsertStmtAfter(moved, update2);
    Hopt_RemoveStmt(update2);
    Hopt_RegisterTreeToReanalyze(moved);
    return update1;
}

/* The second outer loop's body runs at the end of the first's: the first's
 * latch goes on into it, its latch back to the first's header (the first's
 * update moved there), and the first leaves for where the second left to. */
void fuse_outer(Loop* first, Loop* second)
{
    BBlock* h1 = first->LoopHeader;
    BBlock* h2 = second->LoopHeader;
    const EdgeListNode* back1 = Hopt_GetLoopBackEdge(first);
    const EdgeListNode* back2 = Hopt_GetLoopBackEdge(second);
    BBlock* latch1 = back1->second;
    BBlock* latch2 = back2->second;
    BBlock* body2 = Hopt_GetSuccOfEdgeKind(h2, EDGE_TAKEN);
    BBlock* exit1 = Hopt_GetLoopExitBBlock(first);
    BBlock* exit2 = Hopt_GetLoopExitBBlock(second);
    Hopt_RemoveStmt(update_in_second(first, second));
    Hopt_RedirectEdge(latch1, h1, body2);
    Hopt_RedirectEdge(latch2, h2, h1);
    Hopt_RedirectEdge(h1, exit1, exit2);
}

/* Loops tested at their bottom: the first's body goes on into the
 * second's instead of into its latch, the second's latch (its update now
 * the first's) goes back to the first's header, and the first's latch and
 * the blocks that led into the second are left behind. */
void fuse_outer_bottom(Loop* first, Loop* second)
{
    BBlock* h1 = first->LoopHeader;
    BBlock* h2 = second->LoopHeader;
    BBlock* latch1 = Hopt_GetLoopLatch(first);
    BBlock* latch2 = Hopt_GetLoopLatch(second);
    BBlock* into_latch1 = latch1->HeadPredList->BBlock_;
    update_in_second(first, second);
    Hopt_RedirectEdge(into_latch1, latch1, h2);
    Hopt_RedirectEdge(latch2, h2, h1);
}

} // namespace

int32_t Hopt_FuseAdjacentNests(Loop* first, Loop* second)
{
    /* the fused nests' iterations interleave */
    if (!first || !second || !Hopt_IsPerfectNest(first) || !Hopt_IsPerfectNest(second) ||
        Hopt_LoopHasFixedAccess(first) || Hopt_LoopHasFixedAccess(second))
        return 0;
    int32_t levels = 0;
    while (first && second) {
        const int32_t line1 = Hopt_LoopSourceLine(first);
        const int32_t line2 = Hopt_LoopSourceLine(second);
        if (!first->FirstChildLoop && !second->FirstChildLoop) {
            if (!Hopt_CanFuseLoops(first, second))
                break;
        } else if (!can_fuse_outer(first, second)) {
            break;
        }
        BBlock* twin = twin_test(first, second);
        BBlock* exit = only_exit(second);
        if (twin)
            skip_past_twin(first, twin, exit);
        if (!first->FirstChildLoop && !second->FirstChildLoop)
            fuse_innermost(first, second);
        else if (outer_shape(first) == OUTER_BOTTOM)
            fuse_outer_bottom(first, second);
        else
            fuse_outer(first, second);
        ++levels;
        if (opt_hopt_diag)
            std::printf("loops are fused, line = %d and %d.\n", line1, line2);
        Hopt_ReportTransformation("ループ融合", true, first, nullptr);
        /* the loop tree again: the two inner loops now follow each other
         * inside the first, joined by the first's emptied latch */
        BBlock* h1 = first->LoopHeader;
        CflowUpdateScope(1 | 8 | 16);
        Reanalyze_Registered_Objects();
        Hopt_ResetAllLoopInfo();
        Loop* fused = h1 && h1->Ext ? h1->Ext->BelongingLoop : nullptr;
        if (!fused || fused->LoopHeader != h1 || !fused->FirstChildLoop || !fused->FirstChildLoop->NextLoop)
            break;
        first = fused->FirstChildLoop;
        second = first->NextLoop;
        if (BBlock* joint = Hopt_GetLoopExitBBlock(first))
            if (joint != Hopt_GetLoopEntryBBlock(second) && Hopt_CountStmtsInBBlock(joint) == 0 &&
                Hopt_MergeWithSuccessor(joint)) {
                CflowUpdateScope(1 | 8 | 16);
                Hopt_ResetAllLoopInfo();
                fused = h1->Ext ? h1->Ext->BelongingLoop : nullptr;
                first = fused ? fused->FirstChildLoop : nullptr;
                second = first ? first->NextLoop : nullptr;
            }
    }
    return levels;
}
