/*
 * Induction variable substitution and its undo (see hopt_induction.h).
 *
 * Only variables whose every definition in the loop is a step in the latch,
 * in front of the loop's own update, are taken: each runs once an iteration.
 * A variable live after the loop gets its final value at the exit when the
 * loop leaves from its header or its latch alone (the header may be its own
 * latch).  The entry values b0 and i0 are the constants the initializing
 * assignments give; v's may also be the right-hand side of its initializing
 * assignment in the loop's entry block when nothing changes what it reads
 * from there on.  Otherwise temporaries capture v and i at the end of the
 * loop's entry block.
 */
#include "hopt/hopt_induction.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_simplify.h"

namespace {

ILNode* statement_of(const ILNode* reference)
{
    ILNode* head = IL_GetStmtHead(reference);
    return head ? IL_Op(head, 1) : nullptr;
}

BBlock* latch_of(const Loop* loop)
{
    return loop && loop->BackEdgeList && !loop->BackEdgeList->next ? loop->BackEdgeList->second : nullptr;
}

/* The header is entered from one block outside the loop. */
bool has_one_entry(const Loop* loop)
{
    int entries = 0;
    for (const BBlockEdge* e = loop->LoopHeader ? loop->LoopHeader->HeadPredList : nullptr; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
            ++entries;
    return entries == 1;
}

/* The constant an initializing assignment of the Object that reaches the
 * loop gives it. */
bool constant_entry_value(const Object* o, const Loop* loop, int64_t* value)
{
    const ILNode* init = Hopt_GetReachingInitDef(o, loop);
    const ILNode* right = init ? IL_Op(init, 2) : nullptr;
    if (!right || IL_Kind(right) != IL_CONST || !Hopt_HasIntegerType(right))
        return false;
    *value = Hopt_GetConstNodeAsInt64(right);
    return true;
}

ILNode* use_of(Object* o)
{
    ILNode* n = Make_Ref_Node_Of_Object(o, REF_USE);
    RP_SetType(RP(n), TRUE_REF);
    return n;
}

ILNode* int_const(int64_t v) { return MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, v); }

/* The value of an entry: its constant, or a use of the capture. */
struct EntryValue {
    bool constant;
    int64_t value;
    Object* temp;
    const ILNode* expr; /* an expression invariant where the forms stand */
    ILNode* node() const { return expr ? IL_CopyTree(expr) : constant ? int_const(value) : use_of(temp); }
};

/* One step of v in the latch: "v = v + c", or "v = v + (a * i + c)" with a
 * nonzero (second order); at is its place in the latch.  In a nest, x is
 * the control variable of an outer loop when the step is a * x + c (null:
 * a multiplies the loop's own control variable). */
struct Step {
    ILNode* statement;
    int at;
    int64_t c;
    int64_t a;
    Object* x = nullptr;
};

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

/* The expression is a * i + c with integer constants a and c. */
bool linear_in(const ILNode* e, const Object* i, int64_t* a, int64_t* c)
{
    if (!e)
        return false;
    *a = *c = 0;
    if (Hopt_IsRefOfObject(e, i) && RP(e) && RP_IsUse(RP(e))) {
        *a = 1;
        return true;
    }
    if (IL_Kind(e) == IL_CONST)
        return Hopt_HasIntegerType(e) && ((*c = Hopt_GetConstNodeAsInt64(e)), fits(*c));
    int64_t a1 = 0, c1 = 0, a2 = 0, c2 = 0;
    switch (IL_Kind(e)) {
    case IL_MINUS:
        if (!linear_in(IL_Op(e, 1), i, &a1, &c1))
            return false;
        *a = -a1;
        *c = -c1;
        break;
    case IL_ADD:
    case IL_SUB: {
        if (!linear_in(IL_Op(e, 1), i, &a1, &c1) || !linear_in(IL_Op(e, 2), i, &a2, &c2))
            return false;
        const int64_t sign = IL_Kind(e) == IL_ADD ? 1 : -1;
        *a = a1 + sign * a2;
        *c = c1 + sign * c2;
        break;
    }
    case IL_MUL: {
        const ILNode* x = IL_Op(e, 1);
        const ILNode* y = IL_Op(e, 2);
        if (y && IL_Kind(y) != IL_CONST)
            std::swap(x, y);
        if (!y || IL_Kind(y) != IL_CONST || !Hopt_HasIntegerType(y) || !linear_in(x, i, &a1, &c1))
            return false;
        const int64_t k = Hopt_GetConstNodeAsInt64(y);
        if (!fits(k))
            return false;
        *a = a1 * k;
        *c = c1 * k;
        break;
    }
    default:
        return false;
    }
    return fits(*a) && fits(*c) && Hopt_NodeAttrCode(e) == ATTR_SIGNED_INT_4;
}

/* The closed forms of one variable over the loop's iterations. */
struct Forms {
    Object* i;
    EntryValue i0, b0;
    int64_t s;
    const std::vector<Step>* steps;
    int64_t c_sum; /* every step's constant */
    int64_t a_sum; /* the second-order coefficients */
    /* for a loop inside a perfect nest: what the iterations of the loops
     * around it that are done added */
    std::function<ILNode*()> outer;

    ILNode* i_now() const { return use_of(i); }
    /* b0 + k * C + A * (i0 * k + s * k * (k - 1) / 2): v after k
     * iterations; k gives a new tree at each call.  The halving is exact in
     * 32-bit arithmetic: an even factor is halved, else k * (k - 1) is
     * formed as (k / 2) * (k - 1 + k % 2). */
    template <class K> ILNode* after_iterations(K k) const
    {
        ILNode* form = Hopt_MakeBinaryNode(IL_ADD, b0.node(), Hopt_MakeBinaryNode(IL_MUL, k(), int_const(c_sum)));
        if (a_sum) {
            ILNode* first = Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_MUL, k(), i0.node()), int_const(a_sum));
            const int64_t m = a_sum * s;
            ILNode* tri = nullptr;
            if (m % 2 == 0) {
                tri = Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_MUL, k(), Hopt_MakeBinaryNode(IL_SUB, k(), int_const(1))),
                                          int_const(m / 2));
            } else {
                ILNode* half = Hopt_MakeBinaryNode(IL_DIV, k(), int_const(2));
                ILNode* rest = Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeBinaryNode(IL_SUB, k(), int_const(1)),
                                                   Hopt_MakeBinaryNode(IL_MOD, k(), int_const(2)));
                tri = Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_MUL, half, rest), int_const(m));
            }
            form = Hopt_MakeBinaryNode(IL_ADD, form, Hopt_MakeBinaryNode(IL_ADD, first, tri));
        }
        return form;
    }
    /* v at a place of the iteration after the steps before it: with first
     * order steps alone b0 + (i - i0) * (C / s) + P, else the iterations
     * done, (i - i0) * s for a step of 1 or -1, and the steps before it
     * with the current i. */
    ILNode* at(int place) const
    {
        ILNode* form = nullptr;
        if (!a_sum) {
            ILNode* count = Hopt_MakeBinaryNode(IL_SUB, use_of(i), i0.node());
            form = Hopt_MakeBinaryNode(IL_ADD, b0.node(), Hopt_MakeBinaryNode(IL_MUL, count, int_const(c_sum / s)));
        } else {
            form = after_iterations([this] {
                return Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_SUB, use_of(i), i0.node()), int_const(s));
            });
        }
        if (outer)
            form = Hopt_MakeBinaryNode(IL_ADD, form, outer());
        for (const Step& st : *steps) {
            if (st.at >= place)
                continue;
            ILNode* amount = int_const(st.c);
            if (st.a)
                amount = Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeBinaryNode(IL_MUL, use_of(st.x ? st.x : i), int_const(st.a)),
                                             amount);
            form = Hopt_MakeBinaryNode(IL_ADD, form, amount);
        }
        return Hopt_SimplifyExp(form);
    }
};

/* The capture statement Hopt_CaptureEntryValue made of the temporary. */
ILNode* capture_statement(const Object* temp)
{
    const RefBlock* rb = temp ? temp->RefBlocks : nullptr;
    const ILNode* def = rb ? rb->FirstRefPoint : nullptr;
    if (!def && temp)
        def = temp->DanglingRefPoints;
    return def ? statement_of(def) : nullptr;
}

/* The right-hand side of v's initializing assignment when the forms may
 * read it in v's place: a word of the loop's entry block that nothing in the
 * loop changes (constants and scalars of full dependence, so nothing
 * volatile, read from memory or called) and nothing defines from the
 * assignment to the end of that block; the assignment, or null. */
ILNode* usable_initialization(const Object* v, Loop* loop, BBlock* entry)
{
    ILNode* init = Hopt_GetReachingInitDef(v, loop);
    const ILNode* right = init ? IL_Op(init, 2) : nullptr;
    if (!right || !entry || IL_GetBBlockOfNode(init) != entry || Hopt_NodeAttrCode(right) != ATTR_SIGNED_INT_4 ||
        Hopt_TreeHasDefOrUnoptVar(right) || !Hopt_IsLoopInvariantExp(right, loop) ||
        !Hopt_IsExpUnchangedBetween(right, init, 0, entry))
        return nullptr;
    return init;
}

/* Gives e, when v's entry value is neither a constant nor an expression
 * the forms may read, a temporary captured in entry (its capture statement
 * in *capture); that ends the loop's perfect nesting in its parent. */
void capture_unless_constant(EntryValue* e, Object* v, Loop* loop, BBlock* entry, ILNode** capture)
{
    if (e->constant || e->expr)
        return;
    e->temp = Hopt_CaptureEntryValue(v, entry);
    *capture = capture_statement(e->temp);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
}

HoptInductionRecord* new_record(Object* v)
{
    auto* r = static_cast<HoptInductionRecord*>(Pfi_Alloc((int32_t)sizeof(HoptInductionRecord), "SubstRecord"));
    r->head.kind = HOPT_SUBST_INDUCTION;
    r->object = v;
    r->complete = 1;
    return r;
}

ILNode* take_out(ILNode* statement, ILNode** before, BBlock** block);

/* The loop leaves from its header or its latch alone and its trip count
 * can be built: a final value can be assigned at that exit. */
bool final_value_placeable(const Loop* loop)
{
    const EdgeListNode* e = loop ? CflowExitEdgeList(loop) : nullptr;
    return e && !e->next && (e->second == loop->LoopHeader || e->second == latch_of(loop)) &&
           Hopt_IsSimpleInductionLoop(loop) && !Hopt_IsPerfectlyNestedInParent(loop);
}

/* v = value first at the loop's exit, on a block of its own when the
 * target is entered from elsewhere too. */
void place_final_value(Loop* loop, HoptInductionRecord* record, ILNode* value)
{
    /* an exit edge names its target first */
    const EdgeListNode* e = CflowExitEdgeList(loop);
    BBlock* target = e->first;
    if (target->HeadPredList && target->HeadPredList->Next) {
        target = BBlock_InsertOnEdge(e->second, e->first);
        if (Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop))
            CflowUpdateLoop(outer, 16);
    }
    ILNode* def = Make_Ref_Node_Of_Object(record->object, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, def);
    IL_SetOperand(assign, 2, value);
    Hopt_PrependStmtToBBlock(assign, target);
    ILNode* simple = Hopt_SimplifyExp(IL_Op(assign, 2));
    if (simple && simple != IL_Op(assign, 2))
        Hopt_AttachOperand(assign, simple, 2);
    auto* in = static_cast<HoptInsertedStmt*>(Pfi_Alloc((int32_t)sizeof(HoptInsertedStmt), "InsertedStmt"));
    in->statement = assign;
    in->next = record->inserted;
    record->inserted = in;
}

/* v's final value: after the trip count's iterations at the exit of a
 * header that tests at the top, else the form at the end of the exiting
 * latch (its steps and the control variable's all done). */
ILNode* final_value(const Loop* loop, const Forms& forms)
{
    int64_t count = 0;
    const bool known = Hopt_IsTripCountSafe(loop, &count);
    if (latch_of(loop) == loop->LoopHeader) {
        if (known)
            return forms.after_iterations([&] { return int_const(std::max<int64_t>(count, 1)); });
        /* a loop whose header is its own latch tests at its end: its body
         * has run once even when the count comes out below 1 */
        return forms.after_iterations([&] {
            return Hopt_MakeBinaryNode(IL_MAX, Hopt_MakeLoopCountExp(loop, forms.i0.node(), 0, 0), int_const(1));
        });
    }
    if (CflowExitEdgeList(loop)->second == loop->LoopHeader)
        return forms.after_iterations(
            [&] { return known ? int_const(count) : Hopt_MakeLoopCountExp(loop, forms.i0.node(), HOPT_COUNT_AT_LEAST_ZERO, 0); });
    return forms.at(0);
}

bool is_step(const ILNode* statement, const std::vector<Step>& steps)
{
    for (const Step& st : steps)
        if (st.statement == statement)
            return true;
    return false;
}

/* Replaces v's uses in the loop by the closed forms and takes v's updates
 * out; when v is live after the loop it stands for (the loop itself, or the
 * top of its perfect nest), the final value goes to that loop's exit.  The
 * record of it. */
HoptInductionRecord* apply(Loop* loop, Object* v, std::vector<Step> steps, Forms forms, Loop* exit_loop,
                           const std::function<ILNode*(const Forms&)>& last_value)
{
    const BBlock* latch = latch_of(loop);
    forms.steps = &steps;
    for (Step& st : steps) {
        /* the variables substituted before this one have left the latch */
        st.at = Hopt_StmtIndexInBBlock(latch, st.statement);
        forms.c_sum += st.c;
        if (!st.x)
            forms.a_sum += st.a;
    }
    HoptInductionRecord* record = new_record(v);
    std::vector<ILNode*> uses;
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock && Hopt_IsBBlockInLoop(rb->BBlock, loop))
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (!is_step(statement_of(r), steps))
                    uses.push_back(r);
    for (ILNode* use : uses) {
        const BBlock* b = IL_GetBBlockOfNode(use);
        ILNode* form = forms.at(b == latch ? Hopt_StmtIndexInBBlock(latch, statement_of(use)) : 0);
        IL_SwapNodes(use, form);
        Register_RefPoints_Of_Tree(form);
        auto* u = static_cast<HoptReplacedUse*>(Pfi_Alloc((int32_t)sizeof(HoptReplacedUse), "ReplacedUse"));
        u->taken_out = use;
        u->put_in = form;
        u->next = record->uses;
        record->uses = u;
    }
    if (!Hopt_IsDeadAfterLoop(v, exit_loop))
        place_final_value(exit_loop, record, last_value(forms));
    record->update = take_out(steps[0].statement, &record->before, &record->block);
    for (size_t k = 1; k < steps.size(); ++k) {
        auto* m = static_cast<HoptRemovedStmt*>(Pfi_Alloc((int32_t)sizeof(HoptRemovedStmt), "RemovedStmt"));
        m->statement = take_out(steps[k].statement, &m->before, &m->block);
        m->next = record->more_updates;
        record->more_updates = m;
    }
    RegisterObjectToReanalyze(v);
    return record;
}

/* Takes the statement out of its block, with the statement before it. */
ILNode* take_out(ILNode* statement, ILNode** before, BBlock** block)
{
    *block = IL_GetBBlockOfNode(statement);
    *before = nullptr;
    const int at = Hopt_StmtIndexInBBlock(*block, statement);
    int k = 0;
    for (ILNode* head : IL_Stmts(*block))
        if (k++ == at - 1)
            *before = IL_Op(head, 1);
    return BBLOCK_NODE_EXTRACT(statement);
}

/* The references of v outside the loop are the statement's target alone:
 * the value it assigns goes to the loop only. */
/* Within scope, v is referred to only in inner: by its steps, and otherwise
 * by plain four-byte reads, none of them in the latch behind the loop's own
 * update (at loop_update_at). */
bool steps_and_plain_uses_only(const Object* v, const Loop* scope, const Loop* inner, const BBlock* latch,
                               int loop_update_at, const std::vector<Step>& steps)
{
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, scope))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted) || !Hopt_IsBBlockInLoop(rb->BBlock, inner))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* st = statement_of(r);
            if (RP_Type(RP(r)) != TRUE_REF || !Hopt_IsOptVarNode(r) || !st)
                return false;
            if (is_step(st, steps))
                continue;
            if (RP_Kind(RP(r)) != REF_USE || Hopt_NodeAttrCode(r) != ATTR_SIGNED_INT_4)
                return false;
            if (rb->BBlock == latch && Hopt_StmtIndexInBBlock(latch, st) > loop_update_at)
                return false;
        }
    }
    return true;
}

bool value_goes_to_loop_only(const Object* v, const Loop* loop, const ILNode* target)
{
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || Hopt_IsBBlockInLoop(rb->BBlock, loop))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (r != target)
                return false;
    }
    return true;
}

/* The loop qualifies for the substitution; its step. */
bool loop_qualifies(Loop* loop, int64_t* s)
{
    if (!loop || !Hopt_IsDoFormLoop(loop) || !Hopt_IsLoopLengthComputable(loop) || !Hopt_CheckLoopControlVarUse(loop))
        return false;
    if (Hopt_IsPerfectlyNestedInParent(loop) &&
        (!Hopt_IsSimpleInductionLoop(loop) || !Hopt_IsInitialValueInvariant(loop) ||
         Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(loop))))
        return false;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const Object* i = Hopt_GetLoopControlVar(loop);
    if (!update || !i || Hopt_NodeAttrCode(IL_Op(update, 1)) != ATTR_SIGNED_INT_4 ||
        !Hopt_GetConstStepOfUpdate(update, s) || *s == 0)
        return false;
    return latch_of(loop) && IL_GetBBlockOfNode(update) == latch_of(loop) && has_one_entry(loop);
}

} // namespace

bool Hopt_IsStepCompatible(int64_t c, int64_t s)
{
    if (s == 1)
        return true;
    if (s == -1)
        return c != INT32_MIN;
    return s != 0 && c % s == 0;
}

namespace {

/* v can be substituted in the loop (see Hopt_IsInductionCandidate): its
 * steps in the latch's order. */
bool candidate_steps(const Object* v, Loop* loop, std::vector<Step>* steps)
{
    steps->clear();
    int64_t s = 0;
    const Object* i = Hopt_GetLoopControlVar(loop);
    if (!v || v == i || !v->RefBlocks || (v->Kind != OBJ_SCALAR && v->Kind != OBJ_TEMPORARY))
        return false;
    if (!Hopt_IsAliasFreeInLoop(v, loop) || Hopt_HasDummyRefInLoop(v, loop) || !Hopt_GetLoopConstStep(loop, &s))
        return false;
    std::vector<ILNode*> updates;
    if (!Hopt_FindLatchUpdates(v, loop, &updates))
        return false;
    /* v's updates and its other references in the latch stand before the
     * loop's update, where i still has this iteration's value */
    const BBlock* latch = latch_of(loop);
    const int loop_update_at = Hopt_StmtIndexInBBlock(latch, Hopt_GetLoopUpdateStmt(loop));
    if (loop_update_at < 0)
        return false;
    int64_t c_sum = 0, a_sum = 0;
    for (ILNode* update : updates) {
        int32_t subtracts = 0;
        const ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
        Step st {update, Hopt_StmtIndexInBBlock(latch, update), 0, 0};
        if (Hopt_NodeAttrCode(IL_Op(update, 1)) != ATTR_SIGNED_INT_4 || !step ||
            Hopt_NodeAttrCode(step) == ATTR_UNSIGNED_INT_4 || st.at > loop_update_at ||
            !linear_in(step, i, &st.a, &st.c))
            return false;
        if (subtracts) {
            st.a = -st.a;
            st.c = -st.c;
        }
        /* a step growing with i needs the count of iterations done, which a
         * loop of step 1 or -1 gives exactly */
        if (st.a ? s != 1 && s != -1 : !Hopt_IsStepCompatible(st.c, s))
            return false;
        c_sum += st.c;
        a_sum += st.a;
        if (!fits(c_sum) || !fits(a_sum) || !fits(st.c))
            return false;
        steps->push_back(st);
    }
    if (a_sum == 0 && std::any_of(steps->begin(), steps->end(), [](const Step& st) { return st.a != 0; }))
        return false; /* steps that grow and fall with i alike: kept simple */
    if (!a_sum && !Hopt_IsStepCompatible(c_sum, s))
        return false;
    if (!steps_and_plain_uses_only(v, loop, loop, latch, loop_update_at, *steps))
        return false;
    if (!Hopt_IsDeadAfterLoop(v, loop) && !final_value_placeable(loop))
        return false;
    return true;
}

} // namespace

bool Hopt_IsInductionCandidate(const Object* v, Loop* loop, ILNode** update_out)
{
    if (update_out)
        *update_out = nullptr;
    std::vector<Step> steps;
    if (!candidate_steps(v, loop, &steps))
        return false;
    if (update_out)
        *update_out = steps[0].statement;
    return true;
}

HoptSubstHead* Hopt_SubstituteInductionVariables(Loop* loop)
{
    int64_t s = 0;
    if (!loop_qualifies(loop, &s))
        return nullptr;
    Object* i = Hopt_GetLoopControlVar(loop);
    struct Candidate {
        Object* v;
        std::vector<Step> steps;
    };
    std::vector<Candidate> candidates;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        std::vector<Step> steps;
        if (candidate_steps(o, loop, &steps))
            candidates.push_back({o, steps});
    }
    if (candidates.empty())
        return nullptr;

    BBlock* entry = Hopt_GetLoopEntryBBlock(loop);
    HoptSubstHead* records = nullptr;
    EntryValue i0 {};
    ILNode* i_capture = nullptr;
    i0.constant = constant_entry_value(i, loop, &i0.value);
    capture_unless_constant(&i0, i, loop, entry, &i_capture);
    for (const Candidate& cand : candidates) {
        EntryValue b0 {};
        ILNode* capture = nullptr;
        b0.constant = constant_entry_value(cand.v, loop, &b0.value);
        ILNode* init = b0.constant ? Hopt_GetReachingInitDef(cand.v, loop) : usable_initialization(cand.v, loop, entry);
        if (!b0.constant && init)
            b0.expr = IL_Op(init, 2);
        const bool remove_init = init && value_goes_to_loop_only(cand.v, loop, IL_Op(init, 1));
        capture_unless_constant(&b0, cand.v, loop, entry, &capture);
        Forms forms {i, i0, b0, s, nullptr, 0, 0, nullptr};
        HoptInductionRecord* record = apply(loop, cand.v, cand.steps, forms, loop,
                                            [loop](const Forms& f) { return final_value(loop, f); });
        if (remove_init)
            record->init = take_out(init, &record->init_before, &record->init_block);
        record->entry_value = capture;
        record->control_entry_value = i_capture;
        i_capture = nullptr; /* the first record owns it */
        records = Hopt_ConcatList(records, &record->head);
    }
    RegisterObjectToReanalyze(i);
    Hopt_InvalidateLoopInfo(loop);
    Hopt_ReportTransformation("帰納変数代入", true, loop, nullptr);
    Hopt_ResetLoopNestInfo(loop);
    return records;
}

HoptSubstHead* Hopt_SubstituteInductionStmt(ILNode* statement, Loop* loop)
{
    int64_t s = 0;
    if (!opt_hopt_induction || !statement || IL_Kind(statement) != IL_ASSIGN || !loop_qualifies(loop, &s))
        return nullptr;
    const ILNode* target = IL_Op(statement, 1);
    const ILNode* value = IL_Op(statement, 2);
    if (!target || !value || !Hopt_IsOptVarNode(target) || !RP(target) || IL_Kind(value) != IL_CONST ||
        !Hopt_HasIntegerType(value))
        return nullptr;
    Object* v = RP(target)->Object;
    std::vector<Step> steps;
    if (!candidate_steps(v, loop, &steps) || !Hopt_IsDeadAfterLoop(v, loop) ||
        Hopt_GetReachingInitDef(v, loop) != statement)
        return nullptr;
    if (!value_goes_to_loop_only(v, loop, target))
        return nullptr;
    EntryValue i0 {};
    i0.constant = constant_entry_value(Hopt_GetLoopControlVar(loop), loop, &i0.value);
    if (!i0.constant || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_IsInitialValueInvariant(loop))
        return nullptr;
    EntryValue b0 {};
    b0.constant = true;
    b0.value = Hopt_GetConstNodeAsInt64(value);
    Forms forms {Hopt_GetLoopControlVar(loop), i0, b0, s, nullptr, 0, 0, nullptr};
    HoptInductionRecord* record =
        apply(loop, v, steps, forms, loop, [loop](const Forms& f) { return final_value(loop, f); });
    record->init = take_out(statement, &record->init_before, &record->init_block);
    Hopt_InvalidateLoopInfo(loop);
    Hopt_ReportTransformation("帰納変数代入", true, loop, nullptr);
    Hopt_ResetLoopNestInfo(loop);
    return &record->head;
}

void Induction_Variable_Substitution(Loop* nest)
{
    if (!opt_hopt_induction || !nest)
        return;
    Hopt_Timer_Start("Induction_Variable_Substitution");
    for (int32_t level = Hopt_GetNestDepth(nest); level >= 1; --level) {
        Loop* l = Hopt_GetNestLoopAtLevel(nest, level);
        Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, Hopt_SubstituteInductionVariables(l));
    }
    Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, Hopt_ForwardSubstituteNest(nest));
    Hopt_Timer_Stop("Induction_Variable_Substitution");
}

bool Hopt_IsTripCountSafe(const Loop* loop, int64_t* count)
{
    if (!loop || !Hopt_IsDoFormLoop(loop) || !Hopt_IsLoopLengthComputable(loop))
        return false;
    int64_t n = 0;
    if (Hopt_IsLoopLengthConst(loop)) {
        n = Hopt_GetConstLoopLength(loop);
    } else {
        /* the last value the test lets through and the start, each a
         * times x plus a constant for one variable x */
        int64_t s = 0;
        const ILNode* init = Hopt_GetLoopInitialValue(loop);
        if (!init || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_GetLoopConstStep(loop, &s) || s == 0)
            return false;
        const Object* x = nullptr;
        IL_AnyNode(init, [&x](const ILNode* e) {
            if (Hopt_IsOptVarNode(e) && RP(e))
                x = RP(e)->Object;
            return x != nullptr;
        });
        ILNode* last = Hopt_MakeLoopLimitExp(loop, 0);
        int64_t a_init = 0, c_init = 0, a_last = 0, c_last = 0;
        const bool linear =
            x && last && linear_in(init, x, &a_init, &c_init) && linear_in(last, x, &a_last, &c_last) && a_init == a_last;
        IL_FreeTree(last);
        if (!linear)
            return false;
        n = (c_last - c_init + s) / s;
    }
    if (n < 0 || !fits(n))
        return false;
    if (count)
        *count = n;
    return true;
}

/* --- the nest form ------------------------------------------------------------ */

namespace {

/* The loop leaves from its header alone. */
bool exits_from_header(const Loop* l)
{
    const EdgeListNode* e = CflowExitEdgeList(l);
    return e && !e->next && e->second == l->LoopHeader;
}

/* A loop a chain may hold. */
bool chain_member(Loop* l)
{
    return !(l->LoopFlags & LOOP_IS_DUMMY_LOOP) && Hopt_IsDoFormLoop(l) && Hopt_IsLoopLengthComputable(l) &&
           exits_from_header(l) && !Hopt_LoopHasLabelRef(l);
}

/* The depth of the chain of single inner loops from the loop down;
 * *complete when it reaches a loop without inner loops. */
int32_t chain_depth(Loop* l, bool* complete)
{
    *complete = false;
    if (Hopt_GetNestDepth(l) > opt_hopt_max_nest_depth_for_induction || !chain_member(l))
        return 0;
    int32_t d = 1;
    for (Loop* x = l; x->FirstChildLoop; x = x->FirstChildLoop) {
        Loop* c = x->FirstChildLoop;
        if (c->NextLoop || !chain_member(c))
            return d;
        ++d;
    }
    *complete = true;
    return d;
}

bool clean_simple(const Loop* l)
{
    return Hopt_IsSimpleInductionLoop(l) && Hopt_IsInitialValueInvariant(l) &&
           !Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(l));
}

/* The loop's initial value and limit hold no MAX nor a division other than
 * by 2, and do not change in the top. */
bool bounds_fixed_in(const Loop* y, const Loop* top)
{
    const ILNode* init = Hopt_GetLoopInitialValue(y);
    const ILNode* limit = Hopt_GetLoopTerminationTest(y);
    return init && limit && Hopt_IsLoopInvariantExp(init, top) && Hopt_IsLoopInvariantExp(limit, top) &&
           !Hopt_TreeHasDefOrUnoptVar(init) && !Hopt_HasMaxOrOddDivision(init) && !Hopt_HasMaxOrOddDivision(limit);
}

/* The loop's bounds change in the top, but under
 * induction_for_multiply_nested_loops its trip count is a safe constant and
 * every loop below it has a constant length, so the forms stay exact. */
bool moving_bounds_allowed(const Loop* y, const Loop* lk)
{
    if (!opt_hopt_induction_for_multiply_nested_loops || !Hopt_IsTripCountSafe(y))
        return false;
    for (const Loop* b = lk; b != y; b = b->ParentLoop)
        if (!Hopt_IsLoopLengthConst(b))
            return false;
    const ILNode* init = Hopt_GetLoopInitialValue(y);
    const ILNode* limit = Hopt_GetLoopTerminationTest(y);
    return init && limit && !Hopt_TreeHasDefOrUnoptVar(init) && !Hopt_HasMaxOrOddDivision(init) &&
           !Hopt_HasMaxOrOddDivision(limit);
}

/* The loop the closed forms of the loop's variables count from: the loop
 * itself when it is not perfectly nested in its parent, else the first
 * loop above that is not, every loop on the way stepping by 1 or -1 with
 * bounds fixed in that top (one loop of the chain may be let through by
 * moving_bounds_allowed, *moving_used tells); null when there is none
 * inside the chain's root. */
Loop* top_of(Loop* lk, Loop* root, bool* moving_used)
{
    if (!Hopt_IsPerfectlyNestedInParent(lk))
        return lk;
    Loop* x = lk;
    for (;;) {
        if (!clean_simple(x))
            return nullptr;
        if (!Hopt_IsPerfectlyNestedInParent(x))
            break;
        if (x == root)
            return nullptr;
        x = x->ParentLoop;
    }
    bool moving = *moving_used;
    for (Loop* y = lk; y != x; y = y->ParentLoop) {
        int64_t s = 0;
        if (!Hopt_GetLoopConstStep(y, &s) || (s != 1 && s != -1) || !exits_from_header(y))
            return nullptr;
        if (bounds_fixed_in(y, x))
            continue;
        if (moving || !moving_bounds_allowed(y, lk))
            return nullptr;
        moving = true;
    }
    *moving_used = moving;
    return x;
}

/* The step is a * x + c, a nonzero, with x the control variable of a loop
 * y of the chain above lk (up to the top): every loop from lk up to y's
 * inner loop has a constant length, every loop below the top has its
 * bounds fixed in it, and y steps by a constant.  Then each iteration of
 * y's inner loop adds the same a * x + c, and the forms can sum these over
 * y's iterations.  The loop y, or null. */
const Loop* outer_step_loop(const ILNode* step, const Loop* lk, const Loop* top, int64_t* a, int64_t* c)
{
    for (const Loop* b = lk; b != top; b = b->ParentLoop)
        if (!bounds_fixed_in(b, top))
            return nullptr;
    const Loop* below = lk;
    for (const Loop* y = lk->ParentLoop; y; below = y, y = y->ParentLoop) {
        if (!Hopt_IsLoopLengthConst(below))
            return nullptr;
        int64_t s = 0;
        if (linear_in(step, Hopt_GetLoopControlVar(y), a, c) && *a != 0)
            return Hopt_IsStepInductionIn(step, y) && Hopt_GetLoopConstStep(y, &s) && s != 0 ? y : nullptr;
        if (y == top)
            return nullptr;
    }
    return nullptr;
}

/* v's definitions in the top's nest are its constant steps in the latch of
 * the loop inside it, which holds every reference of v in the top (or steps
 * by a multiple of an outer control variable, see outer_step_loop). */
bool nest_candidate_steps(const Object* v, Loop* lk, Loop* top, std::vector<Step>* steps)
{
    steps->clear();
    int64_t s = 0;
    if (!v || !v->RefBlocks || (v->Kind != OBJ_SCALAR && v->Kind != OBJ_TEMPORARY) || !Hopt_GetLoopConstStep(lk, &s))
        return false;
    for (const Loop* y = lk;; y = y->ParentLoop) {
        if (v == Hopt_GetLoopControlVar(y))
            return false;
        if (y == top)
            break;
    }
    if (!Hopt_IsAliasFreeInLoop(v, top) || Hopt_HasDummyRefInLoop(v, top))
        return false;
    /* a loop whose first inner loop is not perfectly nested in it may step
     * by a multiple of an outer control variable: such steps change in the
     * top, and the references of v in the top are checked below instead */
    const bool varying = lk != top && lk->FirstChildLoop && !Hopt_IsPerfectlyNestedInParent(lk->FirstChildLoop);
    std::vector<ILNode*> updates, all;
    if (!Hopt_FindLatchUpdates(v, lk, &updates) ||
        (!varying && (!Hopt_FindInductionUpdates(v, top, &all) || all.size() != updates.size())))
        return false;
    const BBlock* latch = latch_of(lk);
    const int loop_update_at = Hopt_StmtIndexInBBlock(latch, Hopt_GetLoopUpdateStmt(lk));
    if (loop_update_at < 0)
        return false;
    int64_t c_sum = 0;
    const Loop* varying_in = nullptr;
    for (ILNode* update : updates) {
        int32_t subtracts = 0;
        const ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
        Step st {update, Hopt_StmtIndexInBBlock(latch, update), 0, 0};
        if (Hopt_NodeAttrCode(IL_Op(update, 1)) != ATTR_SIGNED_INT_4 || !step ||
            Hopt_NodeAttrCode(step) == ATTR_UNSIGNED_INT_4 || st.at > loop_update_at)
            return false;
        if (!linear_in(step, Hopt_GetLoopControlVar(lk), &st.a, &st.c) || st.a != 0) {
            const Loop* y = varying ? outer_step_loop(step, lk, top, &st.a, &st.c) : nullptr;
            if (!y || (varying_in && y != varying_in))
                return false;
            varying_in = y;
            st.x = Hopt_GetLoopControlVar(y);
            if (subtracts)
                st.a = -st.a;
        }
        if (subtracts)
            st.c = -st.c;
        c_sum += st.c;
        if (!Hopt_IsStepCompatible(st.c, s) || !fits(c_sum))
            return false;
        steps->push_back(st);
    }
    if (!Hopt_IsStepCompatible(c_sum, s))
        return false;
    if (!steps_and_plain_uses_only(v, top, lk, latch, loop_update_at, *steps))
        return false;
    return Hopt_IsDeadAfterLoop(v, top) || final_value_placeable(top);
}

/* How often the loop runs its body each time it is entered: a loop tested
 * at its end runs once at least unless a test in front skips it. */
ILNode* runs_per_entry(const Loop* y)
{
    const bool once_at_least = latch_of(y) == y->LoopHeader && !Hopt_GetZeroTripGuard(y);
    int64_t count = 0;
    if (Hopt_IsTripCountSafe(y, &count))
        return int_const(std::max<int64_t>(count, once_at_least ? 1 : 0));
    ILNode* n = Hopt_MakeLoopCountExp(y, IL_CopyTree(Hopt_GetLoopInitialValue(y)), 0, 0);
    return Hopt_MakeBinaryNode(IL_MAX, n, int_const(once_at_least ? 1 : 0));
}

/* The iterations of the loop done at a point inside its body. */
ILNode* done_in(const Loop* y, const EntryValue& i0)
{
    int64_t s = 0;
    Hopt_GetLoopConstStep(y, &s);
    ILNode* span = Hopt_MakeBinaryNode(IL_SUB, use_of(Hopt_GetLoopControlVar(y)), i0.node());
    if (s == 1)
        return span;
    return s == -1 ? Hopt_MakeUnaryNode(IL_MINUS, span) : Hopt_MakeBinaryNode(IL_DIV, span, int_const(s));
}

/* The chain from the top down to the loop: the loops, their entry values
 * and the weights, C times the runs per entry of every loop below each. */
struct Chain {
    std::vector<Loop*> loops; /* top first, the loop itself last */
    std::vector<EntryValue> i0;
    int64_t c_sum = 0;
    ILNode* weight(size_t m) const
    {
        ILNode* w = int_const(c_sum);
        for (size_t p = m + 1; p < loops.size(); ++p)
            w = Hopt_MakeBinaryNode(IL_MUL, runs_per_entry(loops[p]), w);
        return w;
    }
    /* what the iterations of the loops above the loop that are done added */
    ILNode* outer() const
    {
        ILNode* sum = nullptr;
        for (size_t m = 0; m + 1 < loops.size(); ++m) {
            ILNode* term = Hopt_MakeBinaryNode(IL_MUL, done_in(loops[m], i0[m]), weight(m));
            sum = sum ? Hopt_MakeBinaryNode(IL_ADD, sum, term) : term;
        }
        return sum;
    }
};

/* The top's iterations at its exit. */
ILNode* top_done(const Loop* top, const Chain& ch)
{
    int64_t count = 0;
    return CflowExitEdgeList(top)->second != top->LoopHeader ? done_in(top, ch.i0[0])
           : Hopt_IsTripCountSafe(top, &count)
               ? int_const(count)
               : Hopt_MakeLoopCountExp(top, ch.i0[0].node(), HOPT_COUNT_AT_LEAST_ZERO, 0);
}

/* v after the top: the top's iterations times their weight. */
ILNode* nest_final_value(const Loop* top, const Chain& ch, const Forms& forms)
{
    return Hopt_MakeBinaryNode(IL_ADD, forms.b0.node(), Hopt_MakeBinaryNode(IL_MUL, top_done(top, ch), ch.weight(0)));
}

/* What steps a * x + c add beyond their constants, x the control variable
 * of the chain's loop p: A (their a added up) times x summed over every
 * iteration of the chain's last loop so far.  One iteration of a loop q at
 * p or below runs the last loop's body w(q) times, a constant; an iteration
 * of p adds A * w(p) * x, one of a loop above p a whole run of p. */
struct OuterSteps {
    const Chain* chain = nullptr;
    size_t p = 0;
    int64_t a = 0;
    std::vector<int64_t> w; /* w[q] for q >= p */

    /* the chain's loops below p run a constant number of times per entry */
    bool set_up(const Chain& ch, const Object* x, int64_t a_sum)
    {
        chain = &ch;
        a = a_sum;
        const size_t m = ch.loops.size() - 1;
        for (p = 0; p < m && Hopt_GetLoopControlVar(ch.loops[p]) != x; ++p)
            ;
        if (p == m)
            return false;
        w.assign(ch.loops.size(), 0);
        w[m] = 1;
        for (size_t q = m; q-- > p;) {
            int64_t runs = 0;
            ILNode* n = runs_per_entry(ch.loops[q + 1]);
            const bool constant = Hopt_GetIntConstValue(n, &runs);
            IL_FreeTree(n);
            if (!constant || !fits(runs * w[q + 1]) || !fits(runs * w[q + 1] * a))
                return false;
            w[q] = runs * w[q + 1];
        }
        return true;
    }
    /* A * w(p) times x summed over k iterations of p from its start: the
     * closed form of a second-order step, exact modulo 2^32 */
    template <class K> ILNode* over_p(K k) const
    {
        int64_t s = 0;
        Hopt_GetLoopConstStep(chain->loops[p], &s);
        const EntryValue zero {true, 0, nullptr, nullptr};
        const Forms f {nullptr, chain->i0[p], zero, s, nullptr, 0, a * w[p], nullptr};
        return f.after_iterations(k);
    }
    /* a whole run of p, times the runs of the loops between q and p */
    ILNode* runs_of_p_from(size_t q) const
    {
        ILNode* term = over_p([this] { return runs_per_entry(chain->loops[p]); });
        for (size_t r = q + 1; r < p; ++r)
            term = Hopt_MakeBinaryNode(IL_MUL, runs_per_entry(chain->loops[r]), term);
        return term;
    }
    /* at a point of the last loop's body before its steps */
    ILNode* inside() const
    {
        const Loop* y = chain->loops[p];
        ILNode* sum = over_p([this, y] { return done_in(y, chain->i0[p]); });
        for (size_t q = p + 1; q < chain->loops.size(); ++q)
            sum = Hopt_MakeBinaryNode(
                IL_ADD, sum,
                Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_MUL, done_in(chain->loops[q], chain->i0[q]),
                                                                use_of(Hopt_GetLoopControlVar(y))),
                                    int_const(a * w[q])));
        for (size_t q = 0; q < p; ++q)
            sum = Hopt_MakeBinaryNode(
                IL_ADD, sum, Hopt_MakeBinaryNode(IL_MUL, done_in(chain->loops[q], chain->i0[q]), runs_of_p_from(q)));
        return sum;
    }
    /* after the top */
    ILNode* after_top(const Loop* top) const
    {
        if (p == 0)
            return over_p([this, top] { return top_done(top, *chain); });
        return Hopt_MakeBinaryNode(IL_MUL, top_done(top, *chain), runs_of_p_from(0));
    }
};

/* The induction variables of a loop inside a perfect nest, in forms of the
 * control variables from the top down to it. */
HoptSubstHead* substitute_relative_to(Loop* lk, Loop* top)
{
    if (lk == top)
        return Hopt_SubstituteInductionVariables(lk);
    int64_t s = 0;
    if (!Hopt_GetLoopConstStep(lk, &s) || !Hopt_CheckLoopControlVarUse(lk) || !latch_of(lk) ||
        !Hopt_IsDoFormLoop(top) || !Hopt_IsSimpleInductionLoop(top) || !latch_of(top) || !has_one_entry(top))
        return nullptr;
    struct Candidate {
        Object* v;
        std::vector<Step> steps;
        const Object* x; /* of steps a * x + c, or null */
        int64_t a_sum;
    };
    Chain chain;
    for (Loop* y = lk;; y = y->ParentLoop) {
        chain.loops.insert(chain.loops.begin(), y);
        if (y == top)
            break;
    }
    std::vector<Candidate> candidates;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        std::vector<Step> steps;
        if (!nest_candidate_steps(o, lk, top, &steps))
            continue;
        Candidate cand {o, steps, nullptr, 0};
        for (const Step& st : steps)
            if (st.x) {
                cand.a_sum += st.a;
                cand.x = st.x;
            }
        OuterSteps check;
        /* steps whose a cancel are left as they are */
        if (cand.x && (cand.a_sum == 0 || !check.set_up(chain, cand.x, cand.a_sum)))
            continue;
        candidates.push_back(cand);
    }
    if (candidates.empty())
        return nullptr;
    BBlock* entry = Hopt_GetLoopEntryBBlock(top);
    Object* top_control = Hopt_GetLoopControlVar(top);
    ILNode* i_capture = nullptr;
    for (Loop* y : chain.loops) {
        EntryValue e {};
        if (y != top) {
            e.expr = Hopt_GetLoopInitialValue(y);
        } else {
            e.constant = constant_entry_value(top_control, top, &e.value);
            capture_unless_constant(&e, top_control, top, entry, &i_capture);
        }
        chain.i0.push_back(e);
    }
    HoptSubstHead* records = nullptr;
    for (const Candidate& cand : candidates) {
        chain.c_sum = 0;
        for (const Step& st : cand.steps)
            chain.c_sum += st.c;
        OuterSteps outer_steps;
        const bool varying = cand.x != nullptr;
        if (varying)
            outer_steps.set_up(chain, cand.x, cand.a_sum);
        EntryValue b0 {};
        ILNode* capture = nullptr;
        b0.constant = constant_entry_value(cand.v, top, &b0.value);
        ILNode* init = b0.constant ? Hopt_GetReachingInitDef(cand.v, top) : nullptr;
        const bool remove_init = init && value_goes_to_loop_only(cand.v, top, IL_Op(init, 1));
        /* v's every definition in the top is a step that goes: v keeps its
         * entry value all through the top, so the forms read v itself and
         * no entry-value temporary is left behind */
        if (!b0.constant)
            b0.temp = cand.v;
        Forms forms {Hopt_GetLoopControlVar(lk), chain.i0.back(), b0, s, nullptr, 0, 0, [&] {
                         ILNode* o = chain.outer();
                         return varying ? Hopt_MakeBinaryNode(IL_ADD, o, outer_steps.inside()) : o;
                     }};
        HoptInductionRecord* record = apply(lk, cand.v, cand.steps, forms, top, [&](const Forms& f) {
            ILNode* value = nest_final_value(top, chain, f);
            return varying ? Hopt_MakeBinaryNode(IL_ADD, value, outer_steps.after_top(top)) : value;
        });
        if (remove_init)
            record->init = take_out(init, &record->init_before, &record->init_block);
        record->entry_value = capture;
        record->control_entry_value = i_capture;
        i_capture = nullptr;
        records = Hopt_ConcatList(records, &record->head);
    }
    for (Loop* y : chain.loops) {
        RegisterObjectToReanalyze(Hopt_GetLoopControlVar(y));
        Hopt_InvalidateLoopInfo(y);
    }
    Hopt_ReportTransformation("帰納変数代入", true, lk, nullptr);
    Hopt_ResetLoopNestInfo(lk);
    return records;
}

/* Every level of the chain from the deepest up, relative to its top. */
HoptSubstHead* substitute_chain(Loop* root, int32_t depth)
{
    HoptSubstHead* records = nullptr;
    Loop* top = nullptr;
    bool moving_used = false;
    for (int32_t k = depth; k >= 1; --k) {
        Loop* lk = Hopt_GetNestLoopAtLevel(root, k);
        if (!lk)
            break;
        if (!top)
            top = top_of(lk, root, &moving_used);
        if (!top)
            break;
        records = Hopt_ConcatList(records, substitute_relative_to(lk, top));
        if (top == lk)
            top = nullptr;
    }
    return Hopt_ConcatList(records, Hopt_ForwardSubstituteNest(root));
}

} // namespace

HoptSubstHead* Hopt_SubstituteNestInductions(Loop* loop, bool inner)
{
    if (!loop || Hopt_IsLoopOptSuppressed(loop))
        return nullptr;
    bool complete = false;
    const int32_t d = chain_depth(loop, &complete);
    if (complete)
        return substitute_chain(loop, d);
    HoptSubstHead* records = nullptr;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        records = Hopt_ConcatList(records, Hopt_SubstituteNestInductions(c, d >= 2));
    if (opt_hopt_apply_induction_to_only_linear_nest || inner || d == 0)
        return records;
    return Hopt_ConcatList(records, substitute_chain(loop, d));
}

void Induction_Variable_Substitution_For_LoopNest(Loop* nest)
{
    if (!nest)
        return;
    Hopt_Timer_Start("Induction_Variable_Substitution_For_LoopNest");
    Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, Hopt_SubstituteNestInductions(nest, false));
    Hopt_Timer_Stop("Induction_Variable_Substitution_For_LoopNest");
}

namespace {

void reinsert(ILNode* statement, ILNode* before, BBlock* block)
{
    if (before)
        BBlock_InsertStmt(before, statement, block, 0);
    else
        BBlock_InsertStmt(nullptr, statement, block, 1);
    Register_RefPoints_Of_Tree(statement);
    Hopt_RegisterTreeToReanalyze(statement);
}

void remove_capture(ILNode* statement)
{
    if (!statement)
        return;
    Hopt_RegisterTreeToReanalyze(statement);
    Hopt_RemoveStmt(statement);
}

} // namespace

void Hopt_UndoInductionSubstitution(HoptInductionRecord* record)
{
    if (!record)
        return;
    if (!record->complete) {
        Hopt_FreeInductionSubstitution(record);
        return;
    }
    for (HoptReplacedUse* u = record->uses; u; u = u->next) {
        IL_SwapNodes(u->put_in, u->taken_out);
        Register_RefPoints_Of_Tree(u->taken_out);
        Hopt_RegisterTreeToReanalyze(u->put_in);
        IL_FreeTree(u->put_in);
        u->taken_out = u->put_in = nullptr;
    }
    RegisterObjectToReanalyze(record->object);
    /* the later updates first, so that each finds the statement it followed */
    for (HoptRemovedStmt* m = record->more_updates; m; m = m->next) {
        reinsert(m->statement, m->before, m->block);
        m->statement = nullptr;
    }
    if (record->update) {
        reinsert(record->update, record->before, record->block);
        record->update = nullptr;
    }
    if (record->init) {
        reinsert(record->init, record->init_before, record->init_block);
        const BBlock* b = record->init_block;
        if (Loop* holder = b && b->Ext ? b->Ext->BelongingLoop : nullptr)
            for (Loop* c = holder->FirstChildLoop; c; c = c->NextLoop)
                Hopt_SetPerfectlyNestedInParent(c, 0);
        record->init = nullptr;
    }
    for (HoptInsertedStmt* in = record->inserted; in; in = in->next) {
        remove_capture(in->statement);
        in->statement = nullptr;
    }
    remove_capture(record->entry_value);
    remove_capture(record->control_entry_value);
    record->entry_value = record->control_entry_value = nullptr;
    Hopt_FreeInductionSubstitution(record);
}

void Hopt_FreeInductionSubstitution(HoptInductionRecord* record)
{
    if (!record)
        return;
    Hopt_FreeReplacedUses(record->uses);
    for (HoptInsertedStmt* in = record->inserted; in;) {
        HoptInsertedStmt* next = in->next;
        Pfi_Free(in);
        in = next;
    }
    if (record->update)
        IL_FreeTree(record->update);
    for (HoptRemovedStmt* m = record->more_updates; m;) {
        HoptRemovedStmt* next = m->next;
        if (m->statement)
            IL_FreeTree(m->statement);
        Pfi_Free(m);
        m = next;
    }
    if (record->init)
        IL_FreeTree(record->init);
    Pfi_Free(record);
}
