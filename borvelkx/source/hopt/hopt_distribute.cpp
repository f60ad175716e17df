/*
 * Loop distribution (see hopt_distribute.h).
 */
#include "hopt/hopt_distribute.h"
#include "hopt/hopt_distribute_nonsimple.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "hopt/hopt_autoalloc.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_load_balance.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_scalar_expand.h"
#include "hopt/hopt_soft_loop.h"
#include "hopt/hopt_veclib.h"
#include "platform/mbcs.h"

namespace {

// Splits the deepest inner loop of a nest into several loops run one after another, each holding
// part of the body's statements. The point finders propose cuts in a DistList kept in statement
// order, whose count is the number of cuts, one less than the number of partitions. check_points
// merges partitions that may not be separated, reorder_points may move lone statements, and
// scalars whose values cross a cut become arrays. The loop is then replicated and each copy
// stripped to its partition by statement position. The flag changed and the expansion candidates
// are shared state reset by Loop_Distribution, and edited Objects must be reanalyzed before a
// later step reads the reference chains.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_distribute", line, 1, text, nullptr); }

/* set when a statement was split although no distribution followed */
bool changed;

// The trailing tabs differ because the labels differ in length: each label ends at the column of
// the four tabs that Hopt_DumpDistPoints prints before the further statements of a partition.
const char* class_comment(int32_t cls)
{
    switch (cls) {
    case DIST_DO_NOT_DISTRIBUTE: return "    /* DO_NOT_DISTRIBUTE */\t";
    case DIST_DO_NOT_MOVE: return "    /* DO_NOT_MOVE */\t\t";
    case DIST_MAYBE_MOVE: return "    /* MAYBE_MOVE */\t\t";
    case DIST_MOVE_TO_BBLOCK_TOP: return "    /* MOVE_TO_BBLOCK_TOP */\t";
    case DIST_MOVE_TO_BBLOCK_BOTTOM: return "    /* MOVE_TO_BBLOCK_BOTTOM */\t";
    default: return "    /* ????????????????????? */\t";
    }
}

ILNode* stmt_of_head(const ILNode* h) { return IL_Op(h, 1); }

/* The statement after s in its block, or none. */
ILNode* next_stmt(const ILNode* s)
{
    // A statement that has no head yields none, so walks built on this simply end there.
    const ILNode* h = IL_GetStmtHead(s);
    const ILNode* n = h ? IL_NextElement(h) : nullptr;
    return n ? stmt_of_head(n) : nullptr;
}

ILNode* first_stmt(const BBlock* b)
{
    const ILNode* h = b && b->Stmt ? IL_ListFirst(b->Stmt) : nullptr;
    return h ? stmt_of_head(h) : nullptr;
}

void loop_message(int number, Loop* loop, const char* text) { Hopt_LoopMessage(number, loop, text); }

/* The body holds nothing whose order across iterations the dependence test
 * cannot speak for: no call and no reference the optimizer may not move
 * (volatile ones among them). */
bool body_is_plain(const BBlock* body)
{
    // One such statement disqualifies the whole loop, not just a cut beside it, because cuts are
    // chosen later and could fall anywhere in the body.
    for (const ILNode* h : IL_Stmts(body)) {
        const ILNode* s = stmt_of_head(h);
        if (IL_AnyNode(s, Hopt_IsCallNode))
            return false;
        if (Hopt_TreeHasFixedAccess(s) || Hopt_TreeHasInvalidRef(s))
            return false;
    }
    return true;
}

/* The loop and its one body block qualify. */
bool eligible(Loop* d, BBlock** body_out)
{
    // Only an innermost loop qualifies; with a child loop the body could not be the single block
    // that the position arithmetic relies on.
    if (!d || d->FirstChildLoop || !Hopt_IsDoFormLoop(d) || !d->LoopHeader)
        return false;
    // The minimum applies to constant lengths alone: a loop whose length is unknown at compile
    // time passes this test.
    if (Hopt_IsLoopLengthConst(d) && Hopt_GetConstLoopLength(d) < opt_hopt_min_loop_length_for_distribution)
        return false;
    // The header may hold one statement and no more, since KeepPartition prunes the body block
    // alone and anything else in the header would stay in every copy.
    if (Hopt_CountStmtsInBBlock(d->LoopHeader) != 1)
        return false;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(d);
    // The body must be one block that leads straight back to the header, with at least one
    // statement besides the update. With only the update there would be nothing to divide.
    if (!body || body == d->LoopHeader || BBlock_NumSucc(body) != 1 || body->HeadSuccList->BBlock_ != d->LoopHeader ||
        Hopt_CountStmtsInBBlock(body) <= 1)
        return false;
    int64_t step = 0;
    // Each copy runs the whole iteration range again, so the initial value must still be the same
    // when the second and later copies start. The constant step itself is only required to exist;
    // its value is not used here.
    if (!Hopt_IsSimpleInductionLoop(d) || !Hopt_IsInitialValueInvariant(d) || !Hopt_GetLoopConstStep(d, &step))
        return false;
    Object* control = Hopt_GetLoopControlVar(d);
    // An aliased control variable could be written through another name in one partition and so
    // disturb the iteration count of that copy alone.
    if (!control || !control->RefBlocks || Obj_Is(control, OF_HasAlias))
        return false;
    const ILNode* test = Hopt_GetLoopTestStmt(d);
    if (!test || Hopt_TreeHasNodeWith(test, [](const ILNode* n) {
            const RefPoint* r = Hopt_IsOptVarNode(n) ? RP(n) : nullptr;
            return r && r->Object && r->Object->AnalysisLevel == UNOPTIMIZABLE;
        }))
        return false;
    // The initial value is evaluated once per copy after the split, so a definition inside it
    // would take effect several times.
    if (Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(d)))
        return false;
    /* every copy keeps the update as its last statement */
    if (BBlock_GetEndStmt(body, 0) != Hopt_GetLoopUpdateStmt(d) || !body_is_plain(body))
        return false;
    *body_out = body;
    return true;
}

/* The CONV of int to double in the statement's value, if any. */
ILNode* int_to_double(const ILNode* statement)
{
    ILNode* lhs = nullptr;
    ILNode* rhs = nullptr;
    if (!Hopt_GetAssignOperands(statement, &lhs, &rhs) || !rhs)
        return nullptr;
    ILNode* found = nullptr;
    // Only the assigned value is searched, not the target's subscripts, and the walk stops at the
    // first match. With several conversions in one value, the one reached first is returned.
    IL_AnyNode(rhs, [&](const ILNode* n) {
        if (IL_Kind(n) == IL_CONV && Hopt_NodeAttrCode(n) == ATTR_FLOAT_8 && IL_Op(n, 1) &&
            Hopt_NodeAttrCode(IL_Op(n, 1)) == ATTR_SIGNED_INT_4) {
            found = const_cast<ILNode*>(n);
            return true;
        }
        return false;
    });
    return found;
}

/* Every conversion of int to double goes to a temporary assigned in a
 * statement of its own, with a cut between the two. */
void add_conversion_points(Loop* d, BBlock* body, DistList* list)
{
    if (Hopt_CountStmtsInBBlock(body) <= 1)
        return;
    const ILNode* update = Hopt_GetLoopUpdateStmt(d);
    // New assignments go in front of s, so the walk, which continues behind s, does not visit
    // them.
    for (ILNode* s = first_stmt(body); s && s != update; s = next_stmt(s)) {
        ILNode* conv = int_to_double(s);
        if (!conv)
            continue;
        ILNode* operand = IL_Op(conv, 1);
        Object* temp = Create_Temp_Object(IL_GetNodeType(operand), 1);
        // For a[i] = (double)k[i] + x this builds t = k[i] ahead of the statement and leaves a[i]
        // = (double)t + x. The definition is marked as killing because the temporary is wholly
        // overwritten in each iteration.
        ILNode* def = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
        RP_SetType(RP(def), TRUE_REF);
        RP(def)->RefFlagWord |= RF_IsKillingDef;
        ILNode* use = Make_Ref_Node_Of_Object(temp, REF_USE);
        // The operand must leave the conversion before the use of the temporary takes its place,
        // as the same node becomes the value of the new assignment.
        IL_DetachNode(operand);
        Hopt_AttachOperand(conv, use, 1);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetNodeType(assign, IL_GetNodeType(def).Attribute, IL_GetNodeType(def).TypeCode);
        IL_SetOp(assign, 1, def);
        IL_SetParent(def, assign);
        IL_SetOp(assign, 2, operand);
        IL_SetParent(operand, assign);
        Hopt_InsertStmtBefore(assign, s);
        Register_RefPoints_Of_Tree(assign);
        Register_RefPoints_Of_Tree(use);
        RegisterObjectToReanalyze(temp);
        // With a cut between definition and use, the loop holding the definition finishes before
        // the use runs, so a single scalar would keep just the last iteration's value. The
        // temporary is therefore offered for expansion to an array.
        Hopt_AddExpansionCandidate(temp, s, true);
        // Set whether or not the cut is accepted: the tree has been edited, so the reference
        // chains need renewal and the caller has to hear of a change even when no split follows.
        changed = true;
        if (Hopt_AddDistPoint(assign, s, body, list, DIST_DO_NOT_MOVE))
            ++list->count;
    }
}

/* Cuts between two references that compete for one cache set. */
void add_conflict_points(BBlock* body, DistList* list)
{
    // Two statements or fewer means at most one besides the update, which leaves nothing to
    // separate.
    if (Hopt_CountStmtsInBBlock(body) <= 2 || !body->Ext)
        return;
    std::vector<ILNode*> refs;
    for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            refs.push_back(r);
    int32_t tests = 0;
    for (ILNode* r1 : refs) {
        const int32_t p1 = Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(r1), body);
        for (ILNode* r2 : refs) {
            ILNode* s2 = Hopt_GetStmtOfRef(r2);
            // Keeps the pairs whose first reference stands in an earlier statement, so each pair
            // is tried in one order only and references of one statement are never paired.
            // Position 0 means the statement is not in this block.
            if (p1 <= 0 || p1 >= Hopt_StmtPositionInBBlock(s2, body))
                continue;
            // The number of pairs grows with the square of the number of references, hence the
            // cap; cuts found before it is reached stay in the list.
            if (++tests > opt_hopt_distribute_max_conflict_test_count)
                return;
            if (Hopt_RefCacheConflict(r1, r2) == 1 &&
                Hopt_AddDistPoint(Hopt_GetStmtOfRef(r1), s2, body, list, DIST_DO_NOT_MOVE))
                ++list->count;
        }
    }
}

/* Each statement a vector routine can do stands in a loop of its own. */
void add_vec_lib_points(Loop* d, BBlock* body, DistList* list)
{
    if (Hopt_CountStmtsInBBlock(body) <= 2 || !Hopt_IsVecLibLoop(d))
        return;
    const ILNode* update = Hopt_GetLoopUpdateStmt(d);
    for (ILNode* s = first_stmt(body), *before = nullptr; s && s != update; before = s, s = next_stmt(s)) {
        if (!Hopt_IsVecLibReplaceableStmt(s, d))
            continue;
        // One cut in front of the statement and one behind isolate it. When the next statement is
        // replaceable too, its front cut already exists as the rear cut of this one, so the call
        // changes that point's class to MAYBE_MOVE and returns false, and count stays right.
        if (Hopt_AddDistPoint(before, s, body, list, DIST_MAYBE_MOVE))
            ++list->count;
        ILNode* after = next_stmt(s);
        // No cut goes in front of the update: every copy keeps the update, and a partition of
        // nothing else would be an empty loop.
        if (after && after != update && Hopt_AddDistPoint(s, after, body, list, DIST_DO_NOT_DISTRIBUTE))
            ++list->count;
    }
}

void add_directive_points(BBlock* body, DistList* list, const SplitDirective& directive)
{
    // The first statement is passed with no predecessor; on an empty list that adds nothing, as
    // there is no earlier statement to part it from.
    for (ILNode* s = first_stmt(body), *before = nullptr; s; before = s, s = next_stmt(s)) {
        const int32_t line = Hopt_StmtSourceLine(s);
        for (int32_t k = 0; k < directive.count; ++k) {
            if (line != directive.lines[k])
                continue;
            if (Hopt_AddDistPoint(before, s, body, list, directive.forced ? DIST_FORCED : DIST_DO_NOT_MOVE))
                ++list->count;
            // A line listed twice in the directive still gives a statement one cut.
            break;
        }
    }
}

/* A reference that decides whether a cut is legal: none of an Object the
 * body only reads, of the control variable, or in the update. */
bool checked_ref(const RefBlock* rb, const ILNode* r, const Object* control, const ILNode* update)
{
    if ((rb->RefBlockFlags & RBF_KindMask) == USE_ONLY || rb->Object == control)
        return false;
    return Hopt_GetStmtOfRef(r) != update;
}

/* The partition that holds the statement at the position. */
DistPoint* partition_at(const DistList* list, int32_t position, const BBlock* body)
{
    DistPoint* in = list->head;
    // Points stand in statement order, so the last one at or before the position wins. With points
    // at 1, 4 and 7, position 5 belongs to the point at 4.
    for (DistPoint* p = list->head; p; p = p->next)
        if (Hopt_StmtPositionInBBlock(p->stmt, body) <= position)
            in = p;
    return in;
}

bool is_array_ref(const ILNode* r)
{
    const Object* o = RP(r) ? RP(r)->Object : nullptr;
    return o && o->Kind == OBJ_ARRAY;
}

/* A dependence from b (later partition) back to a (earlier) carried by the
 * loop.  References of two Objects of which one has no alias
 * never meet; arrays go to
 * the array analysis, which answers for aliases too; any other variable
 * that either side defines is taken as carried. */
bool carried_back(ILNode* a, ILNode* b, Loop* d, bool nothing_carried)
{
    const Object* oa = RP(a)->Object;
    const Object* ob = RP(b)->Object;
    // A reference without an Object could touch anything, so it counts as dependent.
    if (!oa || !ob)
        return true;
    if (oa != ob && !(Obj_Is(oa, OF_HasAlias) && Obj_Is(ob, OF_HasAlias)))
        return false;
    // nothing_carried spares the costly array test when the dependence vectors have already ruled
    // out a carried dependence. The later reference is passed first because the question is
    // whether its effect reaches the earlier partition in a following iteration.
    if (is_array_ref(a) && is_array_ref(b))
        return !nothing_carried && Is_Array_Dependence_Carried_By_Loop(b, a, d);
    return RP_IsDef(RP(a)) || RP_IsDef(RP(b));
}

void print_cancel(const char* reason, const ILNode* stmt)
{
    // Level 3 of the dump setting selects these cancellation messages; level 1 selects the list
    // dumps.
    if (opt_hopt_dump_distribution_info != 3)
        return;
    std::fflush(stdout);
    Plat_WriteShiftJis(stdout, std::string("\n ") + reason + "ため、" + Hopt_TreeText(stmt) + " の分配点を取り消した\n");
    std::fflush(stdout);
}

/* Merges every point after a up to and including last into a. */
void merge_into(DistList* list, DistPoint* a, DistPoint* last, BBlock* body, const char* reason)
{
    // Partitions are stretches of consecutive statements, so joining a with last also takes in
    // whatever lies between. With points P1 P2 P3 P4, merging P1 up to P3 leaves P1 P4 and lowers
    // count by 2.
    while (a->next) {
        DistPoint* q = a->next;
        const bool done = q == last;
        print_cancel(reason, q->stmt);
        // The references move along, so that later tests against a cover every statement it now
        // holds.
        a->refs.insert(a->refs.end(), q->refs.begin(), q->refs.end());
        a->next = q->next;
        if (q->next)
            q->next->prev = a;
        --list->count;
        Hopt_OnDistPointCancelled(q, body);
        // The point is only unlinked. DistList still owns it, so its memory stays valid until
        // clear().
        q->prev = q->next = nullptr;
        if (done)
            break;
    }
}

// How the test went, kept to choose the message when no cut survives: nothing was cancelled, a
// dependence forced a merge, or the test limit ended the work.
enum CheckEnd { CHECK_KEPT, CHECK_DEPENDENCE, CHECK_LIMIT };

// True only on proof: a missing vector set or one without precision gives false, which sends the
// caller to the individual array tests.
bool loop_carries_nothing(Loop* d)
{
    /* a set made while the array analysis does not run holds no vector
     * whatever the loop carries */
    if (!opt_aflow_execute)
        return false;
    const DEP_Vector_Set* set = Hopt_GetNestDepVectorSet(d);
    if (!set || Hopt_GetDepVectorPrecision(d) == DEP_PRECISION_NONE)
        return false;
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        // An element range reaching 1 or more may mean a dependence between iterations of this
        // loop. A range of 0 to 0 stays within one iteration, while 0 to 3 makes the result false,
        // as does a vector with no element to read.
        if (v->Dimension < 1)
            return false;
        int32_t lo = 0, hi = 0;
        Get_DEP_Vector_Element(v, 1, &lo, &hi);
        if (hi >= 1)
            return false;
    }
    return true;
}

// Tests each partition a against every later partition b. Running a's loop to its end before b's
// is wrong if something b does in one iteration is needed or overwritten by a in a later one. Such
// a pair is merged, unless the dependence can be removed by expanding a scalar to an array.
void check_points(Loop* d, BBlock* body, DistList* list)
{
    const bool nothing_carried = loop_carries_nothing(d);
    const Object* control = Hopt_GetLoopControlVar(d);
    const ILNode* update = Hopt_GetLoopUpdateStmt(d);
    for (DistPoint* p = list->head; p; p = p->next)
        p->refs.clear();
    for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (checked_ref(rb, r, control, update))
                partition_at(list, Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(r), body), body)->refs.push_back(r);
    // The count runs over all partition pairs together, so the limit bounds the work for the whole
    // loop.
    int32_t tests = 0;
    CheckEnd end = CHECK_KEPT;
    for (DistPoint* a = list->head; a && end != CHECK_LIMIT; a = a->next) {
        for (DistPoint* b = a->next; b;) {
            if (b->cls == DIST_FORCED) {
                b->cls = DIST_DO_NOT_MOVE;
                b = b->next;
                continue;
            }
            bool illegal = false;
            bool limit = false;
            for (ILNode* x : a->refs) {
                for (ILNode* y : b->refs) {
                    if (++tests > opt_hopt_distribute_max_dep_test_count) {
                        limit = true;
                        break;
                    }
                    // An ordinary scalar written on either side counts as carried, yet the cut
                    // survives if each iteration can be given its own element.
                    if (carried_back(x, y, d, nothing_carried) && !Hopt_IsDependenceExpandable(x, y, body)) {
                        illegal = true;
                        break;
                    }
                }
                if (illegal || limit)
                    break;
            }
            if (limit) {
                /* b itself is not known to be legal: it goes too */
                DistPoint* last = a;
                while (last->next)
                    last = last->next;
                // Everything behind a is folded into it. Cuts in front of a remain, because each
                // earlier partition has already been tested against all the later ones.
                merge_into(list, a, last, body, "依存テストの回数が制限を超えた");
                end = CHECK_LIMIT;
                break;
            }
            if (illegal) {
                merge_into(list, a, b, body, "ループ運搬依存がある");
                end = CHECK_DEPENDENCE;
                // Testing resumes at the first partition behind the merged one. If P1 and P3
                // conflict, P2 and P3 join P1 and P4 comes next, compared with the references of
                // all three.
                b = a->next;
                continue;
            }
            b = b->next;
        }
    }
    // Runs after the pair tests, since these can find out that a scalar they need expanded cannot
    // be. The successor is saved first because merging clears the links of p.
    for (DistPoint* p = list->head ? list->head->next : nullptr; p;) {
        DistPoint* next = p->next;
        if (p->expansion_lost)
            merge_into(list, p->prev, p, body, "スカラ変数を配列化できない");
        p = next;
    }
    if (list->count == 0) {
        // count and the links are maintained separately; a zero count with a second point still
        // linked means they have drifted apart, which is an internal error.
        if (list->head && list->head->next)
            fail(__LINE__, "分配点リストのエントリ数がおかしい");
        list->clear();
        if (end == CHECK_LIMIT)
            Hopt_ReportTransformation("依存テストの回数が制限を超えたためループ分割", false, d, nullptr);
        else if (end == CHECK_DEPENDENCE)
            Hopt_ReportTransformation("ループ運搬依存があるためループ分割", false, d, nullptr);
    }
}

/* Two references that may reach one location: of one Object, or of two
 * that both have aliases. */
bool may_meet(const Object* a, const Object* b)
{
    // Needs both sides to have aliases: an Object without any can be reached under its own name
    // alone.
    return a == b || (Obj_Is(a, OF_HasAlias) && Obj_Is(b, OF_HasAlias));
}

/* The statement may run ahead of every earlier statement of the body
 * (to_top) or behind every later one but the update: no reference of it,
 * other than of the control variable, meets one in a statement it passes
 * where either side writes.  Array elements are taken like scalars, as the
 * loop that would run first reads or writes every element before the
 * passed statement's loop touches any. */
bool may_pass(const ILNode* s, BBlock* body, const Object* control, const ILNode* update, bool to_top)
{
    // The references of the block are sorted into those of s and those of the statements it would
    // pass. The update is left out of the second group because it remains the last statement, so
    // nothing moves behind it.
    const int32_t at = Hopt_StmtPositionInBBlock(s, body);
    const int32_t update_at = Hopt_StmtPositionInBBlock(update, body);
    std::vector<const RefPoint*> own, passed;
    for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t p = Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(r), body);
            if (p == at)
                own.push_back(RP(r));
            else if (p != update_at && (to_top ? p < at : p > at))
                passed.push_back(RP(r));
        }
    for (const RefPoint* a : own) {
        if (!a->Object)
            return false;
        if (a->Object == control)
            continue;
        for (const RefPoint* b : passed) {
            if (!b->Object)
                return false;
            // Two reads can be exchanged freely; one write on either side fixes the order. For t =
            // a[i]; b[i] = t the second statement cannot go to the top, because t is written in
            // the statement it would pass.
            if (may_meet(a->Object, b->Object) && (RP_Kind(a) != REF_USE || RP_Kind(b) != REF_USE))
                return false;
        }
    }
    return true;
}

// Leaves count alone: reorder_points links the same point in again elsewhere, and a caller that
// drops the point for good lowers count itself.
void unlink_point(DistList* list, DistPoint* p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        list->head = p->next;
    if (p->next)
        p->next->prev = p->prev;
    p->prev = p->next = nullptr;
}

/* A statement that stands alone between two points and may pass the
 * statements before (after) it goes to the top (bottom) of the body and its
 * point to the head (end) of the list; points that then start empty
 * partitions of the same kind merge. */
void reorder_points(Loop* d, BBlock* body, DistList* list)
{
    const Object* control = Hopt_GetLoopControlVar(d);
    ILNode* update = Hopt_GetLoopUpdateStmt(d);
    for (DistPoint* p = list->head; p; p = p->next) {
        if (p->cls != DIST_MAYBE_MOVE)
            continue;
        // Holds when the partition is exactly one statement with another point behind it. The last
        // partition has no following point and so stays where it is.
        const bool alone = p->next && p->next->stmt == next_stmt(p->stmt);
        // The top is tried first; the bottom is considered only when the way up is blocked. All
        // classes are settled before any statement moves, so the positions read by may_pass are
        // still those of the original order.
        if (alone && may_pass(p->stmt, body, control, update, true))
            p->cls = DIST_MOVE_TO_BBLOCK_TOP;
        else if (alone && may_pass(p->stmt, body, control, update, false))
            p->cls = DIST_MOVE_TO_BBLOCK_BOTTOM;
        else
            p->cls = DIST_DO_NOT_MOVE;
    }
    Hopt_DumpDistPoints(list, "pre-reorder");
    // The moves relink the list, so the points are visited from a copy of the original order.
    std::vector<DistPoint*> points;
    for (DistPoint* p = list->head; p; p = p->next)
        points.push_back(p);
    for (DistPoint* p : points) {
        switch (p->cls) {
        case DIST_DO_NOT_DISTRIBUTE:
        case DIST_DO_NOT_MOVE:
            continue;
        case DIST_MOVE_TO_BBLOCK_TOP:
        case DIST_MOVE_TO_BBLOCK_BOTTOM:
            break;
        default:
            fail(__LINE__, "分配先がおかしい");
        }
        const bool top = p->cls == DIST_MOVE_TO_BBLOCK_TOP;
        unlink_point(list, p);
        ILNode* moved = BBLOCK_NODE_EXTRACT(p->stmt);
        if (top) {
            // The statement and its point move together, to the front of the block and the head of
            // the list, keeping the list in statement order as later position lookups expect.
            Hopt_PrependStmtToBBlock(moved, body);
            p->next = list->head;
            if (list->head)
                list->head->prev = p;
            list->head = p;
        } else {
            // The update must remain the final statement, so the bottom of the body is the place
            // just ahead of it.
            Hopt_InsertStmtBefore(moved, update);
            DistPoint* last = list->head;
            while (last && last->next)
                last = last->next;
            p->prev = last;
            if (last)
                last->next = p;
            else
                list->head = p;
        }
        p->stmt = moved;
        p->cls = DIST_DO_NOT_MOVE;
        // The callback returns false to make the walk reach every node: each Object the statement
        // refers to needs new chains, as these follow statement order.
        IL_AnyNode(moved, [](const ILNode* n) {
            if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object)
                RegisterObjectToReanalyze(RP(n)->Object);
            return false;
        });
        changed = true;
    }
    for (DistPoint* p = list->head; p && p->next;) {
        // Take points s1, V, s3 with V alone and movable to the top. The order becomes V, s1, s3,
        // the last two both DO_NOT_DISTRIBUTE, so s3's point is dropped, count goes from 2 to 1
        // and two loops result instead of three.
        if (p->cls == DIST_DO_NOT_DISTRIBUTE && p->next->cls == DIST_DO_NOT_DISTRIBUTE) {
            unlink_point(list, p->next);
            --list->count;
            continue;
        }
        p = p->next;
    }
    if (list->count == 0)
        list->clear();
    Hopt_DumpDistPoints(list, "post-reorder");
}

bool body_exceeds_load_limit(Loop* d, BBlock* body)
{
    LoadCount c;
    // The record of loads already seen outlives a call, so it is reset before this body is
    // counted.
    Hopt_ResetSeenLoads();
    for (const ILNode* h : IL_Stmts(body))
        Hopt_CountLoads(&c, d, stmt_of_head(h));
    return Hopt_ExceedsLoadLimit(&c, false);
}

} // namespace

bool Hopt_LoopCarriesNothing(Loop* d) { return loop_carries_nothing(d); }

bool Hopt_IsDistPairCarriedBack(ILNode* a, ILNode* b, Loop* d, bool nothing_carried)
{
    return carried_back(a, b, d, nothing_carried);
}

namespace {

// Exit for the paths that end without a split once candidates may exist. Callers pass changed, so
// an edit made on the way is still reported as 1.
int stop(int result)
{
    Hopt_FreeExpansionCandidates();
    return result;
}

} // namespace

DistPoint* DistList::make(ILNode* stmt, int32_t cls)
{
    // The list owns its points, which lets the links be plain pointers and lets a point be
    // unlinked or moved without being freed.
    owned.push_back(std::make_unique<DistPoint>());
    DistPoint* p = owned.back().get();
    p->stmt = stmt;
    p->cls = cls;
    return p;
}

void DistList::clear()
{
    head = nullptr;
    count = 0;
    // Frees all points, linked or not, so no DistPoint pointer may be used after this.
    owned.clear();
}

int32_t Hopt_StmtPositionInBBlock(const ILNode* stmt, const BBlock* block)
{
    // Positions count from 1, which leaves 0 for a null argument or a statement outside the block.
    // They come from walking the block, so any insertion, removal or move makes earlier results
    // stale.
    if (!stmt || !block)
        return 0;
    int32_t position = 0;
    for (const ILNode* h : IL_Stmts(block)) {
        ++position;
        if (stmt_of_head(h) == stmt)
            return position;
    }
    return 0;
}

// Asks for a cut somewhere between a and b, and returns true if a point was added for the caller
// to count. With cuts at 3 and 5, a at 3 and b at 4 insert a point at 4. With a at 2 and b at 5,
// the cut at 3 already separates them: it takes the new class and the result is false.
bool Hopt_AddDistPoint(ILNode* a, ILNode* b, BBlock* body, DistList* list, int32_t cls)
{
    if (!b || !list)
        return false;
    if (!list->head) {
        if (!a)
            return false;
        // The first cut creates two points, one for the statements before it and one for b. The
        // caller still adds 1, which is why count is one less than the number of partitions.
        list->head = list->make(first_stmt(body), DIST_DO_NOT_DISTRIBUTE);
        DistPoint* p = list->make(b, cls);
        list->head->next = p;
        p->prev = list->head;
        return true;
    }
    // Without a predecessor, b opens the body. It becomes a new first partition unless the head
    // already starts there.
    if (!a) {
        if (list->head->stmt == b)
            return false;
        DistPoint* p = list->make(b, DIST_DO_NOT_DISTRIBUTE);
        p->next = list->head;
        list->head->prev = p;
        list->head = p;
        return true;
    }
    const int32_t after = Hopt_StmtPositionInBBlock(a, body);
    const int32_t at = Hopt_StmtPositionInBBlock(b, body);
    DistPoint* p = list->head;
    // Finds the first point behind a, the only one that can already lie between a and b.
    while (p && Hopt_StmtPositionInBBlock(p->stmt, body) <= after)
        p = p->next;
    if (!p) {
        DistPoint* last = list->head;
        while (last->next)
            last = last->next;
        DistPoint* n = list->make(b, cls);
        last->next = n;
        n->prev = last;
        return true;
    }
    if (at >= Hopt_StmtPositionInBBlock(p->stmt, body)) {
        p->cls = cls;
        return false;
    }
    DistPoint* n = list->make(b, cls);
    n->next = p;
    n->prev = p->prev;
    if (p->prev)
        p->prev->next = n;
    else
        list->head = n;
    p->prev = n;
    return true;
}

int32_t Hopt_ParseSplitDirective(const char* text, SplitDirective* out)
{
    *out = SplitDirective{};
    if (!text)
        return 0;
    const char* s = text;
    const char word[] = "split";
    for (size_t k = 0; k < 5; ++k, ++s)
        if (std::tolower((unsigned char)*s) != word[k])
            return 0;
    if (*s == '@') {
        out->forced = true;
        ++s;
    }
    if (*s != ':') {
        out->forced = false;
        return 0;
    }
    ++s;
    while (*s) {
        const char* end = std::strchr(s, ',');
        const size_t length = end ? (size_t)(end - s) : std::strlen(s);
        // Eleven characters are enough for any 32-bit decimal number with its sign. Empty or
        // longer entries, and those past the twentieth line number, are passed over while the scan
        // goes on.
        if (length > 0 && length <= 11 && out->count < 20) {
            char token[12];
            std::memcpy(token, s, length);
            token[length] = '\0';
            int value = 0;
            if (std::sscanf(token, "%d", &value) == 1)
                out->lines[out->count++] = value;
        }
        if (!end)
            break;
        s = end + 1;
    }
    // forced is kept only together with at least one line number.
    if (out->count == 0)
        out->forced = false;
    return out->count;
}

int32_t Hopt_ParseSplitDirective(const Loop* loop, SplitDirective* out)
{
    return Hopt_ParseSplitDirective(loop ? loop->SplitDirectiveText : nullptr, out);
}

void Hopt_DumpDistPoints(const DistList* list, const char* title)
{
    if (opt_hopt_dump_distribution_info != 1 || !list)
        return;
    std::printf("\n");
    std::printf("***** %s dump *****\n", title);
    for (const DistPoint* p = list->head; p; p = p->next) {
        std::fputs(class_comment(p->cls), stdout);
        // A partition reaches to the statement of the next point, and the last one to the end of
        // the block, so the update is printed with it.
        const ILNode* end = p->next ? p->next->stmt : nullptr;
        bool first = true;
        for (const ILNode* s = p->stmt; s && s != end; s = next_stmt(s)) {
            if (!first)
                std::fputs("\t\t\t\t", stdout);
            std::fputs(Hopt_TreeText(s).c_str(), stdout);
            std::fputs("\n", stdout);
            first = false;
        }
    }
    std::printf("\n");
}

// False means a directive forbids splitting, and asked is then left untouched. A refusal by either
// directive outweighs a request by the other: split on with distribute off still returns false.
bool Hopt_DistributionDirectives(Loop* d, bool* asked)
{
    const LoopOptimizeOptions* directives = d->LoopOptimizeOptions_;
    if (directives && directives->split.given && !directives->split.value) {
        loop_message(38, d, nullptr);
        return false;
    }
    if (directives && directives->distribute.given && !directives->distribute.value) {
        loop_message(35, d, nullptr);
        return false;
    }
    *asked = directives && ((directives->split.given && directives->split.value) ||
                            (directives->distribute.given && directives->distribute.value));
    return true;
}

// Returns 1 when the loop was split and also when the body was merely edited, so 1 does not prove
// that there are more loops than before. The non-simple path returns its own result.
int Loop_Distribution(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    Loop* d = nest ? Hopt_GetDeepestInnerLoop(nest) : nullptr;
    if (!d)
        return 0;
    bool asked = false;
    if (!Hopt_DistributionDirectives(d, &asked))
        return 0;
    // A directive that asks for splitting stands in for the general option when that is off.
    if (!opt_hopt_distribution && !asked)
        return 0;
    SplitDirective directive;
    Hopt_ParseSplitDirective(d, &directive);
    // Candidates and the changed flag live outside this function and may hold the state of a
    // previous loop.
    Hopt_FreeExpansionCandidates();
    changed = false;
    BBlock* body = nullptr;
    if (!eligible(d, &body))
        return Hopt_DistributeNonSimpleLoop(nest);
    if (opt_hopt_distribution_for_pseudo_vec)
        Hopt_ForwardSubstituteLoop(d);
    /* the reference chains of the body must be current for the point finders */
    Reanalyze_Registered_Objects();
    DistList list;
    // Line numbers given in a directive replace the automatic choice of conversion, conflict and
    // load balancing points.
    if (directive.count == 0 && opt_hopt_divide_conv)
        add_conversion_points(d, body, &list);
    if (changed)
        Reanalyze_Registered_Objects();
    if (opt_hopt_vec_lib && opt_hopt_distribution_for_vectorization) {
        /* which elements the loop indexes is read from their subscripts */
        Hopt_EnsureSubscriptInfo(d);
        add_vec_lib_points(d, body, &list);
    }
    else if (directive.count == 0)
        add_conflict_points(body, &list);
    Hopt_EnsureSubscriptInfo(d);
    if (opt_hopt_distribution_for_pseudo_vec) {
        // Without a cut so far and with the loads within the limit, there is no reason left to
        // divide the body.
        if (list.count == 0 && !body_exceeds_load_limit(d, body))
            return stop(changed);
        Hopt_CollectExpansionCandidates(d, body);
        if (directive.count == 0) {
            bool divided = false;
            Hopt_AddLoadBalancedPoints(&list, d, body, &divided);
            if (divided) {
                // Dividing a statement edits the tree, so chains and subscript information are
                // renewed before directive points and check_points use them.
                changed = true;
                Reanalyze_Registered_Objects();
                Hopt_EnsureSubscriptInfo(d);
            }
        }
    }
    if (directive.count > 0)
        add_directive_points(body, &list, directive);
    if (list.count == 0)
        return stop(changed);
    Hopt_DumpDistPoints(&list, "pre-check");
    // Must come after the last finder: a cut added later would go untested.
    check_points(d, body, &list);
    if (list.count == 0)
        return stop(changed);
    if (directive.count == 0 && opt_hopt_reorder_on_distribution) {
        reorder_points(d, body, &list);
        if (changed)
            Reanalyze_Registered_Objects();
        if (list.count == 0)
            return stop(changed);
    }

    BBlock* fallback = nullptr; /* the header of the loop kept whole */
    if (Hopt_AnyExpansionNeeded()) {
        /* state 1: arrays of the loop's known length; 2: the loop strip-mined
         * to the control length, arrays of that length; 3: arrays of the
         * loop's run-time length, taken before the loop and given back after */
        int32_t may_be_long = 0;
        int64_t length = 0;
        int32_t state = 0;
        // A loop that is no soft loop candidate gets run-time arrays if these are enabled and
        // otherwise stays whole. A candidate that cannot be long uses its known length; one that
        // may be long takes run-time arrays where enabled, else strip-mining.
        if (!Hopt_IsSoftLoopCandidate(d, &may_be_long, &length))
            state = opt_hopt_use_autoalloc ? 3 : 0;
        else if (!may_be_long)
            state = 1;
        else
            state = opt_hopt_use_autoalloc ? 3 : 2;
        if (state == 0)
            return stop(changed); /* a work array of no known length */
        if (state == 3 && !Hopt_CanPlaceAutoAllocCalls(d))
            return stop(changed);
        if (state != 3) {
            Hopt_SetWorkLength(length);
            // Compile-time arrays must fit a size limit, checked before the loop is altered so
            // that giving up leaves it as it is.
            if (Hopt_WorkArraysTooLarge())
                return stop(changed);
        }
        if (state == 2) {
            Hopt_ApplySoftLoopControl(d);
            Hopt_InvalidateLoopInfo(d);
            // Strip-mining restructures the loop, so the body block found earlier may no longer be
            // the right one.
            body = Hopt_GetLoopBodyFirstBBlock(d);
        } else if (state == 3) {
            /* the loop as it is now runs where the runtime cannot give its
             * arrays */
            fallback = Hopt_CopyLoopWithoutWorkArrays(d);
            if (!fallback)
                return stop(changed);
            Hopt_PrepareWorkArrays(d);
        }
        // Expansion comes before replication, so that all copies already refer to the arrays
        // through which values pass from one loop to the next.
        Hopt_ExpandScalars(d, body, state == 3);
        if (state == 3) {
            Hopt_InsertAutoAllocCalls(d);
            Hopt_GuardWorkArrayLoop(d, fallback);
            Hopt_ClearWorkArrays();
        }
    }
    // Positions are recorded after the last insertion and before the loop is copied. The copies
    // have statement nodes of their own, so a position is what identifies the same statement in
    // each of them.
    for (DistPoint* p = list.head; p; p = p->next)
        p->ordinal = Hopt_StmtPositionInBBlock(p->stmt, body);
    const int32_t update_position = Hopt_StmtPositionInBBlock(Hopt_GetLoopUpdateStmt(d), body);
    if (!update_position)
        fail(__LINE__, "更新文がループ本体にない");
    // Saved because the list is cleared before the final report needs the number. It is also the
    // number of extra copies: two cuts need two copies beside the original, three loops in all.
    const int32_t count = list.count;
    Hopt_SetSubscriptInfoUsable(nest, 0);
    if (!Hopt_ReplicateLoop(d, count))
        fail(__LINE__, "ループの複製ができない");
    Loop* loop = d;
    // Points and loops advance together, so the first partition goes to the original loop and the
    // rest to the loops following it, which preserves the order of execution.
    for (DistPoint* p = list.head; p; p = p->next, loop = loop ? loop->NextLoop : nullptr) {
        /* the whole loop may stand among the copies: it keeps every statement */
        if (loop && fallback && loop->LoopHeader == fallback)
            loop = loop->NextLoop;
        if (!loop)
            fail(__LINE__, "複製したループが見つからない");
        // With points at 1, 4 and 6 and the update at 8, the three loops keep statements 1 to 3, 4
        // to 5 and 6 to 7, each with statement 8 as well.
        Hopt_KeepPartition(loop, p->ordinal, p->next ? p->next->ordinal : update_position, update_position);
    }
    list.clear();
    Hopt_FreeExpansionCandidates();
    Hopt_AfterLoopSplit(nest, d, count + 1, "ループ分配(%dつ)");
    return 1;
}

void Hopt_KeepPartition(Loop* loop, int32_t from, int32_t to, int32_t update_position)
{
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    // The statements to drop are gathered first: removing them during the walk would alter the
    // list being walked and shift the positions still to be compared.
    std::vector<ILNode*> drop;
    int32_t position = 0;
    for (const ILNode* h : IL_Stmts(body)) {
        ++position;
        if (position == update_position || (position >= from && position < to))
            continue;
        drop.push_back(IL_Op(h, 1));
    }
    for (ILNode* s : drop)
        Hopt_RemoveStmt(s);
}

bool Hopt_IsCallNode(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL || k == IL_FORK;
}

void Hopt_AfterLoopSplit(Loop* nest, Loop* loop, int32_t loops, const char* report)
{
    /* what was known of the nest as one loop no longer holds */
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_SetLoopControlVarUseChecked(loop, 0);
    // Only an exact precision is lowered; a weaker one stays as it was, so the nest never appears
    // better known after the split than before.
    if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_EXACT)
        Hopt_SetDepVectorPrecision(nest, DEP_PRECISION_APPROXIMATE);
    Hopt_FreeUniformSets(nest);
    Hopt_InvalidateUnimodularApplicable(nest);
    Register_All_Objects_To_Reanalyze();

    const int32_t line = Hopt_LoopSourceLine(loop);
    if (opt_hopt_diag)
        std::printf("loop is split into %d , line = %d.\n", (int)loops, (int)line);
    char text[16];
    std::snprintf(text, sizeof text, "%d", (int)loops);
    loop_message(28, loop, text);
    char name[96];
    // report serves as the format string and must take exactly one int, the number of loops; a
    // name too long for the buffer is cut off.
    std::snprintf(name, sizeof name, report, (int)loops);
    Hopt_ReportTransformation(name, true, loop, nullptr);
}
