/*
 * Unroll and jam (see hopt_unroll_jam.h).
 *
 * The copies of an outer iteration are not laid out one after the other,
 * which would repeat the inner loops; each statement the nest repeats gets
 * its copies beside it, so that the inner loops run once for several outer
 * iterations: in an innermost body the copies follow the body's statements,
 * copy by copy, in front of the update; a statement between the loops has
 * its copies right behind the run of statements it stands in.  The loops'
 * own statements (tests, initializations, updates) and the tests that skip
 * an inner loop stay once, which is why the inner loops must run alike in
 * every outer iteration.  The outer update then steps over all copies.
 */
#include "hopt/hopt_unroll_jam.h"

#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_unroll_jam", line, 1, text, nullptr); }

bool has_label(const ILNode* s)
{
    return IL_AnyNode(s, [](const ILNode* n) {
        const int32_t kind = IL_Kind(n);
        return kind == IL_LABEL_REF || kind == IL_LABEL_DEF || kind == IL_LABEL_DEF_LIST;
    });
}

bool has_call(const ILNode* s)
{
    return IL_AnyNode(s, [](const ILNode* n) {
        const int32_t kind = IL_Kind(n);
        return kind == IL_CALL || kind == IL_LIB_CALL || kind == IL_MACHINE_CALL;
    });
}

bool reads(const ILNode* tree, const Object* o)
{
    return tree && o && IL_AnyNode(tree, [o](const ILNode* n) { return Hopt_IsRefOfObject(n, o); });
}

std::vector<ILNode*> statements_of(const BBlock* b)
{
    std::vector<ILNode*> list;
    if (b && b->Stmt)
        for (ILNode* head : IL_Stmts(b))
            list.push_back(IL_Op(head, 1));
    return list;
}

void loops_below(Loop* loop, std::vector<Loop*>* out)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        out->push_back(c);
        loops_below(c, out);
    }
}

/* A counting loop of a constant step tested at its top, its header holding
 * only the test, or at its end, its latch ending in the update and the
 * test. */
bool counting_shape(const Loop* l)
{
    int64_t s = 0;
    if (!l || (l->LoopFlags & LOOP_IS_DUMMY_LOOP) || !Hopt_IsDoFormLoop(l) || !Hopt_IsSimpleInductionLoop(l) ||
        !Hopt_GetLoopConstStep(l, &s) || s == 0 || !l->BackEdgeList || l->BackEdgeList->next || !l->ExitEdgeList ||
        l->ExitEdgeList->next)
        return false;
    if (Hopt_IsPretestDoLoop(l))
        return Hopt_CountStmtsInBBlock(l->LoopHeader) == 1 && BBlock_GetEndStmt(l->LoopHeader, 0) == Hopt_GetLoopTestStmt(l);
    const BBlock* latch = Hopt_GetLoopLatch(l);
    return Hopt_TestsAtEnd(l) && Hopt_GetNthStmtFromEnd(latch, 2) == Hopt_GetLoopUpdateStmt(l);
}

/* The block of an innermost loop where its body's statements and their
 * copies stand: its one body block, or its one block. */
BBlock* innermost_body(const Loop* l)
{
    BBlock* h = l->LoopHeader;
    if (Hopt_IsPretestDoLoop(l)) {
        BBlock* body = Hopt_GetLoopBodyFirstBBlock(l);
        if (!body || body == h || Hopt_CountBBlocksInLoopNest(l) != 2 || BBlock_NumSucc(body) != 1 ||
            body->HeadSuccList->BBlock_ != h || BBlock_NumPred(body) != 1 ||
            BBlock_GetEndStmt(body, 0) != Hopt_GetLoopUpdateStmt(l))
            return nullptr;
        return body;
    }
    return Hopt_CountBBlocksInLoopNest(l) == 1 && Hopt_GetLoopLatch(l) == h ? h : nullptr;
}

/* What a statement of the nest is to the jamming. */
enum { JAM_KEEP, JAM_REPEAT, JAM_REFUSE };

int32_t jam_role(const ILNode* s, const std::vector<const ILNode*>& own, const Loop* outer)
{
    if (std::find(own.begin(), own.end(), s) != own.end())
        return JAM_KEEP;
    if (has_label(s) || has_call(s))
        return JAM_REFUSE;
    if (IL_Kind(s) == IL_IF)
        return Hopt_IsLoopInvariantExp(Hopt_GetIfCondition(s), outer) && !Hopt_TreeHasDefOrUnoptVar(s) ? JAM_KEEP
                                                                                                     : JAM_REFUSE;
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    return Hopt_GetAssignOperands(s, &left, &right) ? JAM_REPEAT : JAM_REFUSE;
}

/* The nest as the jamming sees it. */
struct Nest {
    Loop* outer = nullptr;
    std::vector<Loop*> inner;
    std::vector<const ILNode*> own;
    /* runs of repeated statements, each in one block in statement order */
    std::vector<std::vector<ILNode*>> runs;
    std::vector<BBlock*> bodies;
};

/* A scalar a repeated statement writes needs no copy of its own when each
 * innermost iteration that reads it sets it first: its every reference in
 * the nest stands in an innermost body whose first one sets it whole, and it
 * is not live when that loop's next iteration starts.  The copies of an
 * iteration then each read what they set, and the last copy of the nest's
 * last iteration leaves the value the loop left. */
bool set_in_each_iteration(Object* o, const Nest& n)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, n.outer) || RB_Kind(rb) == DUMMY_REFBLOCK)
            continue;
        if (std::find(n.bodies.begin(), n.bodies.end(), rb->BBlock) == n.bodies.end())
            return false;
        Loop* l = rb->BBlock->Ext ? rb->BBlock->Ext->BelongingLoop : nullptr;
        const ILNode* first = rb->FirstRefPoint;
        if (!l || !first || !RP(first) || RP_IsUse(RP(first)) || !RP_IsKilling(RP(first)) ||
            Is_Object_Live_At_BBlock_Entry(l->LoopHeader, o))
            return false;
    }
    return true;
}

/* All the scalar's references in the nest stand in one run of statements
 * between the loops: its copies follow that run in the order of the outer
 * iterations, which keeps the order of its definitions and uses. */
bool within_one_run(const Object* o, const Nest& n)
{
    const std::vector<ILNode*>* home = nullptr;
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(n.outer, &blocks);
    for (BBlock* b : blocks)
        for (ILNode* s : statements_of(b)) {
            if (!reads(s, o))
                continue;
            const std::vector<ILNode*>* in = nullptr;
            for (const auto& run : n.runs)
                if (std::find(run.begin(), run.end(), s) != run.end())
                    in = &run;
            if (!in || (home && in != home) ||
                std::find(n.bodies.begin(), n.bodies.end(), IL_GetBBlockOfNode(s)) != n.bodies.end())
                return false;
            home = in;
        }
    return home != nullptr;
}

bool scalars_allow(const Nest& n, const std::vector<Object*>& listed)
{
    std::vector<Object*> written;
    for (const auto& run : n.runs)
        for (const ILNode* s : run)
            IL_VisitPreOrder(s, [&](const ILNode* x) {
                if (Hopt_IsOptVarNode(x) && RP(x) && RP_IsDef(RP(x)) && RP(x)->Object &&
                    std::find(written.begin(), written.end(), RP(x)->Object) == written.end())
                    written.push_back(RP(x)->Object);
            });
    for (Object* o : written) {
        /* the elements of arrays are the dependences' question */
        if (o->Kind == OBJ_ARRAY || std::find(listed.begin(), listed.end(), o) != listed.end())
            continue;
        if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)
            return false;
        if (!within_one_run(o, n) && !Hopt_IsAccumulatorOfNest(o, n.outer) && !set_in_each_iteration(o, n))
            return false;
    }
    for (const Object* o : listed)
        if (!o || !Hopt_IsDeadAfterLoop(o, n.outer))
            return false;
    return true;
}

bool nest_of(Loop* outer, const std::vector<Object*>& scalars, Nest* n)
{
    n->outer = outer;
    if (!counting_shape(outer) || !outer->FirstChildLoop || !Hopt_CheckLoopControlVarUse(outer) ||
        Hopt_LoopHasFixedAccess(outer) || !Hopt_CanCopyLoopBlocks(outer))
        return false;
    const Object* v = Hopt_GetLoopControlVar(outer);
    n->own = {Hopt_GetLoopTestStmt(outer), Hopt_GetLoopInitStmt(outer), Hopt_GetLoopUpdateStmt(outer)};
    loops_below(outer, &n->inner);
    for (Loop* l : n->inner) {
        int32_t subtracts = 0;
        const ILNode* init = Hopt_GetLoopInitialValue(l);
        const ILNode* limit = Hopt_GetLoopTerminationTest(l);
        const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts);
        /* the inner loops run alike in every outer iteration */
        if (!counting_shape(l) || !init || !limit || !Hopt_IsLoopInvariantExp(init, outer) ||
            !Hopt_IsLoopInvariantExp(limit, outer) || reads(init, v) || reads(limit, v) || reads(step, v))
            return false;
        n->own.push_back(Hopt_GetLoopTestStmt(l));
        n->own.push_back(Hopt_GetLoopInitStmt(l));
        n->own.push_back(Hopt_GetLoopUpdateStmt(l));
        /* the test that skips a loop tested at its end reads its start and
         * limit, alike in every outer iteration */
        if (const BBlock* guard = Hopt_TestsAtEnd(l) ? Hopt_GetZeroTripGuard(l) : nullptr)
            if (Hopt_IsBBlockInLoop(guard, outer))
                n->own.push_back(BBlock_GetEndStmt(guard, 0));
        if (!l->FirstChildLoop) {
            BBlock* body = innermost_body(l);
            if (!body)
                return false;
            n->bodies.push_back(body);
        }
    }
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(outer, &blocks);
    for (BBlock* b : blocks) {
        std::vector<ILNode*> run;
        for (ILNode* s : statements_of(b)) {
            const int32_t role = jam_role(s, n->own, outer);
            if (role == JAM_REFUSE)
                return false;
            if (role == JAM_REPEAT) {
                run.push_back(s);
                continue;
            }
            if (!run.empty())
                n->runs.push_back(run);
            run.clear();
        }
        if (!run.empty())
            n->runs.push_back(run);
    }
    return scalars_allow(*n, scalars);
}

/* Copy k of the statement: the outer control variable read as v + offset,
 * the listed scalars through their copies. */
ILNode* jammed_copy(const ILNode* s, Object* v, int64_t offset, const std::vector<Object*>& scalars,
                    const std::vector<Object*>& temps)
{
    ILNode* copy = IL_CopyTree(s);
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(copy, [&](ILNode* n) {
        if (Dflow_IsRefNode(n) && RP(n) && IL_OperandCount(n) == 0)
            leaves.push_back(n);
    });
    for (ILNode* n : leaves) {
        Object* o = RP(n)->Object;
        if (o == v) {
            ILNode* sum = Hopt_MakeBinaryNode(IL_ADD, Make_Ref_Node_Of_Object(v, REF_USE),
                                              MakeConstNodeOfAttr(Hopt_NodeAttrCode(n), offset));
            Hopt_ReplaceNode(n, sum, 1);
            continue;
        }
        for (size_t k = 0; k < scalars.size(); ++k)
            if (o == scalars[k]) {
                Hopt_ReplaceNode(n, Make_Ref_Node_Of_Object(temps[k], RP_Kind(RP(n))), 1);
                break;
            }
    }
    return copy;
}

/* The copies of the nest's repeated statements beside them, and the outer
 * update stepping over them all. */
void jam(const Nest& n, int32_t copies, const std::vector<Object*>& scalars)
{
    Object* v = Hopt_GetLoopControlVar(n.outer);
    ILNode* update = Hopt_GetLoopUpdateStmt(n.outer);
    int32_t subtracts = 0;
    ILNode* step_node = Hopt_GetUpdateStepExp(update, &subtracts);
    int64_t magnitude = 0;
    if (!step_node || !Hopt_GetIntConstValue(step_node, &magnitude))
        fail(__LINE__, "ステップが整数定数でない");
    std::vector<std::vector<Object*>> temps((size_t)copies);
    for (int32_t k = 1; k < copies; ++k)
        for (Object* o : scalars)
            temps[(size_t)k].push_back(Create_Temp_Object(o->Type, 1));
    const int64_t step = subtracts ? -magnitude : magnitude;
    for (const auto& run : n.runs) {
        ILNode* after = run.back();
        for (int32_t k = 1; k < copies; ++k)
            for (const ILNode* s : run) {
                ILNode* copy = jammed_copy(s, v, k * step, scalars, temps[(size_t)k]);
                Hopt_InsertStmtAfter(copy, after);
                Hopt_RegisterTreeToReanalyze(copy);
                after = copy;
            }
    }
    Hopt_ReplaceNode(step_node, MakeConstNodeOfAttr(Hopt_NodeAttrCode(step_node), magnitude * copies), 1);
    Hopt_RegisterTreeToReanalyze(update);
    Hopt_ForgetNestShapeInParent(n.outer);
    Register_All_Objects_To_Reanalyze();
}

int64_t constant_trip(const Loop* l) { return Hopt_IsLoopLengthConst(l) ? Hopt_GetConstLoopLength(l) : -1; }

/* The edge kinds of the block's two successors. */
int32_t edge_kind_to(const BBlock* from, const BBlock* to)
{
    for (const BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == to)
            return e->Kind;
    return -1;
}

/* The other operand of the comparison of an IF on the variable: its limit. */
ILNode* limit_side(ILNode* test, const Object* c)
{
    ILNode* comp = test && IL_Kind(test) == IL_IF ? IL_Op(test, 1) : nullptr;
    if (!comp || IL_Kind(comp) != IL_COMP)
        return nullptr;
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    if (reads(a, c) && !reads(b, c))
        return b;
    if (reads(b, c) && !reads(a, c))
        return a;
    return nullptr;
}

/* The block the skip of the test in front leads to. */
BBlock* skip_target(const BBlock* guard, const Loop* loop)
{
    for (const BBlockEdge* e = guard->HeadSuccList; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop) && e->BBlock_ != loop->LoopPreheader &&
            !(BBlock_NumSucc(e->BBlock_) == 1 && e->BBlock_->HeadSuccList->BBlock_ == loop->LoopHeader &&
              BBlock_NumPred(e->BBlock_) == 1))
            return e->BBlock_;
    return nullptr;
}

/* The test in front, when its skip leads where the loop leaves to (or to
 * the empty block in between) and it compares the variable with the loop's
 * own limit. */
BBlock* usable_guard(const Loop* loop, BBlock** exit)
{
    BBlock* guard = Hopt_GetZeroTripGuard(loop);
    BBlock* e = Hopt_GetLoopEndExitBBlock(loop);
    *exit = e;
    if (!guard || !e)
        return nullptr;
    BBlock* skip = skip_target(guard, loop);
    const bool meets = skip == e || (Hopt_CountStmtsInBBlock(e) == 0 && BBlock_NumSucc(e) == 1 &&
                                     e->HeadSuccList->BBlock_ == skip);
    ILNode* limit = limit_side(BBlock_GetEndStmt(guard, 0), Hopt_GetLoopControlVar(loop));
    return meets && limit && Hopt_IsSameExp(limit, Hopt_GetLoopTerminationTest(loop)) ? guard : nullptr;
}

void type_bounds(int32_t code, int64_t* low, int64_t* high)
{
    *low = code == ATTR_UNSIGNED_INT_4 ? 0 : INT32_MIN;
    *high = code == ATTR_UNSIGNED_INT_4 ? (int64_t)UINT32_MAX : INT32_MAX;
}

/* The limit moved so that the copies' last stays within the loop's
 * test: limit - shift as a new tree. */
ILNode* moved_limit(const ILNode* limit, int64_t shift)
{
    const int32_t code = Hopt_NodeAttrCode(limit);
    int64_t fixed = 0;
    if (Hopt_GetIntConstValue(limit, &fixed))
        return MakeConstNodeOfAttr(code, fixed - shift);
    ILNode* bound = Hopt_MakeBinaryNode(IL_SUB, IL_CopyTree(limit), MakeConstNodeOfAttr(code, shift));
    Register_RefPoints_Of_Tree(bound);
    return bound;
}

void replace_limit(ILNode* test, const Object* c, int64_t shift)
{
    ILNode* limit = limit_side(test, c);
    if (!limit)
        fail(__LINE__, "ループ終了判定式の形が変");
    ILNode* bound = moved_limit(limit, shift);
    Detach_RefPoints_Of_Tree(limit);
    IL_ReplaceNode(limit, bound);
    Hopt_RegisterTreeToReanalyze(test);
}

} // namespace

bool Hopt_CanMakeRemainderBehindAtEnd(const Loop* loop, int32_t amount)
{
    if (!loop || amount < 2 || !Hopt_TestsAtEnd(loop) || !loop->LoopPreheader || !Hopt_GetLoopLatch(loop))
        return false;
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    int64_t s = 0, fixed = 0, low = 0, high = 0;
    if (!parts.limit || !Hopt_GetLoopConstStep(loop, &s) ||
        !IsIntTypeUpTo4Bytes(Hopt_NodeAttrCode(parts.limit)) ||
        (Hopt_NodeAttrCode(parts.limit) != ATTR_SIGNED_INT_4 && Hopt_NodeAttrCode(parts.limit) != ATTR_UNSIGNED_INT_4) ||
        Hopt_TreeHasDefOrUnoptVar(parts.limit))
        return false;
    /* a constant bound moved beyond its type: no remainder of this kind */
    type_bounds(Hopt_NodeAttrCode(parts.limit), &low, &high);
    const int64_t shift = (int64_t)(amount - 1) * s;
    if (Hopt_GetIntConstValue(parts.limit, &fixed) && (fixed - shift < low || fixed - shift > high))
        return false;
    BBlock* exit = nullptr;
    if (usable_guard(loop, &exit))
        return true;
    /* no test in front: the loop runs at least once, which is a round of
     * copies only for a long enough trip */
    const int64_t trip = constant_trip(loop);
    return trip >= amount && Hopt_GetIntConstValue(parts.limit, &fixed);
}

BBlock* Hopt_MakeRemainderBehindAtEnd(Loop* loop, int32_t amount, bool once, BBlock** copied_child)
{
    if (!Hopt_CanMakeRemainderBehindAtEnd(loop, amount))
        return nullptr;
    BBlock* h = loop->LoopHeader;
    BBlock* latch = Hopt_GetLoopLatch(loop);
    BBlock* exit = nullptr;
    BBlock* guard = usable_guard(loop, &exit);
    if (!guard)
        exit = Hopt_GetLoopEndExitBBlock(loop);
    const Object* c = Hopt_GetLoopControlVar(loop);
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    int64_t s = 0, fixed = 0, low = 0, high = 0;
    Hopt_GetLoopConstStep(loop, &s);
    const int32_t code = Hopt_NodeAttrCode(parts.limit);
    type_bounds(code, &low, &high);
    const int64_t shift = (int64_t)(amount - 1) * s;
    const bool constant = Hopt_GetIntConstValue(parts.limit, &fixed);

    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    auto copy_of = [&](const BBlock* b) {
        return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
    };
    BBlock* copied_header = copy_of(h);
    BBlock* copied_latch = copy_of(latch);
    if (copied_child)
        *copied_child = loop->FirstChildLoop ? copy_of(loop->FirstChildLoop->LoopHeader) : nullptr;
    HashDestroy(table);

    /* the copy is entered through a copy of the loop's test, which asks
     * whether an iteration is left */
    const int32_t stays = edge_kind_to(latch, h);
    const int32_t leaves = edge_kind_to(latch, exit);
    BBlock* entry = BBlock_New();
    BBlock_Connect(entry, copied_header, stays);
    BBlock_Connect(entry, exit, leaves);
    ILNode* entry_test = IL_CopyTree(test);
    Hopt_AppendStmtToBBlock(entry_test, entry);
    Register_RefPoints_Of_Tree(entry_test);
    Hopt_RegisterTreeToReanalyze(entry_test);
    Hopt_RedirectEdge(latch, exit, entry);
    if (once) {
        /* one iteration is left at most: the copy's body runs once */
        if (ILNode* t = BBlock_GetEndStmt(copied_latch, 0); t && IL_Kind(t) == IL_IF)
            BBlock_DeleteStmt(t, 1);
        while (copied_latch->HeadSuccList)
            BBlock_DeleteEdge(copied_latch, copied_latch->HeadSuccList->BBlock_);
        BBlock_Connect(copied_latch, exit, EDGE_UNCOND);
    }
    if (guard) {
        BBlock* skip = skip_target(guard, loop);
        Hopt_RedirectEdge(guard, skip, entry);
        replace_limit(BBlock_GetEndStmt(guard, 0), c, shift);
        if (!constant) {
            /* a bound that could leave its type sends the whole loop to the
             * copy, which then does it all */
            BBlock* pred = guard->HeadPredList && !guard->HeadPredList->Next ? guard->HeadPredList->BBlock_ : nullptr;
            if (!pred || once)
                fail(__LINE__, "余りループの入口がない");
            BBlock* check = BBlock_InsertOnEdge(pred, guard);
            BBlock_DeleteEdge(check, guard);
            BBlock_Connect(check, guard, EDGE_TAKEN);
            BBlock_Connect(check, entry, EDGE_NOT_TAKEN);
            ILNode* fits = IL_NewNode(IL_IF);
            IL_SetOperand(fits, 1,
                          shift > 0 ? Hopt_MakeCompNode(IL_CopyTree(parts.limit), MakeConstNodeOfAttr(code, low + shift), COND_GE)
                                    : Hopt_MakeCompNode(IL_CopyTree(parts.limit), MakeConstNodeOfAttr(code, high + shift),
                                                        COND_LE));
            Hopt_AppendStmtToBBlock(fits, check);
            Register_RefPoints_Of_Tree(fits);
            Hopt_RegisterTreeToReanalyze(fits);
            Hopt_ReportTransformation("ループ展開時の二重化安全策", true, loop, nullptr);
        }
    }
    replace_limit(test, c, shift);
    Hopt_ReportTransformation(once ? "余りループ処理（１回分コード生成）" : "余りループ処理（後ろにループ生成）", true, loop, nullptr);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_SetLoopControlVarUseChecked(loop, 0);
    Register_All_Objects_To_Reanalyze();
    return copied_header;
}

bool Hopt_CanUnrollAndJam(Loop* outer, int32_t copies, const std::vector<Object*>& scalars)
{
    Nest n;
    if (!outer || copies < 2 || !nest_of(outer, scalars, &n))
        return false;
    const int64_t trip = constant_trip(outer);
    if (trip >= 0 && trip < copies)
        return false;
    if (trip >= 0 && trip % copies == 0)
        return true;
    return Hopt_IsPretestDoLoop(outer) ? Hopt_CanMakeRemainderLoopBehind(outer, copies)
                                       : Hopt_CanMakeRemainderBehindAtEnd(outer, copies);
}

bool Hopt_UnrollAndJamLoop(Loop* outer, int32_t copies, const std::vector<Object*>& scalars)
{
    if (!Hopt_CanUnrollAndJam(outer, copies, scalars))
        return false;
    /* the nest as it stands: the remainder leaves its statements where they
     * are but marks its control variable unchecked */
    Nest n;
    nest_of(outer, scalars, &n);
    const int64_t trip = constant_trip(outer);
    /* the iterations the copies leave over run in a copy of the nest behind */
    if (trip < 0 || trip % copies != 0) {
        BBlock* copy = Hopt_IsPretestDoLoop(outer) ? Hopt_MakeRemainderLoopBehind(outer, copies)
                                                   : Hopt_MakeRemainderBehindAtEnd(outer, copies, false, nullptr);
        if (!copy)
            fail(__LINE__, "余りループが作れない");
    }
    jam(n, copies, scalars);
    CflowUpdateScope(1 | 8 | 16);
    Reanalyze_Registered_Objects();
    Hopt_ResetAllLoopInfo();
    return true;
}

void Hopt_UnrollOuterLoop(UnrollDecision* d)
{
    Loop* outer = d ? d->loop : nullptr;
    const std::vector<Object*> none;
    if (!outer || d->amount < 2 || !Hopt_CanUnrollAndJam(outer, d->amount, none))
        fail(__LINE__, "展開できないループが展開と決定された");
    Nest n;
    nest_of(outer, none, &n);
    Hopt_UnrollRemainder(outer, d->amount, nullptr);
    jam(n, d->amount, none);
}
