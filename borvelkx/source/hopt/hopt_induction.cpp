/*
 * Induction variable substitution and its undo (see hopt_induction.h).
 *
 * Only variables whose every definition in the loop is a step in the latch,
 * in front of the loop's own update, are taken: each runs once an iteration.
 * A variable live after the loop gets its final value at the exit when the
 * loop leaves from its header or its latch alone (the header may be its own
 * latch).  The entry values b0 and i0 are the constants the initializing
 * assignments give, or else temporaries that capture v and i at the end of
 * the loop's entry block.
 */
#include "hopt/hopt_induction.h"

#include <algorithm>
#include <climits>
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
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_loops.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_pool.h"
#include "hopt/hopt_refs.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_edges.h"
#include "hopt/hopt_services.h"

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
    ILNode* node() const { return constant ? int_const(value) : use_of(temp); }
};

/* One step of v in the latch: "v = v + c", or "v = v + (a * i + c)" with a
 * nonzero (second order); at is its place in the latch. */
struct Step {
    ILNode* statement;
    int at;
    int64_t c;
    int64_t a;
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
        for (const Step& st : *steps) {
            if (st.at >= place)
                continue;
            ILNode* amount = int_const(st.c);
            if (st.a)
                amount = Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeBinaryNode(IL_MUL, use_of(i), int_const(st.a)), amount);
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

/* v's final value at the loop's exit, on a block of its own when the target
 * is entered from elsewhere too: after the trip count's iterations at the
 * exit of a header that tests at the top, else the form at the end of the
 * exiting latch (its steps and the control variable's all done). */
void assign_final_value(Loop* loop, HoptInductionRecord* record, const Forms& forms)
{
    /* an exit edge names its target first */
    const EdgeListNode* e = CflowExitEdgeList(loop);
    BBlock* target = e->first;
    const BBlock* from = e->second;
    if (target->HeadPredList && target->HeadPredList->Next) {
        target = BBlock_InsertOnEdge(e->second, e->first);
        if (Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop))
            CflowUpdateLoop(outer, 16);
    }
    ILNode* value = nullptr;
    if (latch_of(loop) == loop->LoopHeader) {
        /* a loop whose header is its own latch tests at its end: its body
         * has run once even when the count comes out below 1 */
        value = forms.after_iterations([&] {
            return Hopt_MakeBinaryNode(IL_MAX, Hopt_MakeLoopCountExp(loop, forms.i0.node(), 0, 0), int_const(1));
        });
    } else if (from == loop->LoopHeader) {
        value = forms.after_iterations(
            [&] { return Hopt_MakeLoopCountExp(loop, forms.i0.node(), HOPT_COUNT_AT_LEAST_ZERO, 0); });
    } else {
        value = forms.at(0);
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

bool is_step(const ILNode* statement, const std::vector<Step>& steps)
{
    for (const Step& st : steps)
        if (st.statement == statement)
            return true;
    return false;
}

/* Replaces v's uses in the loop by the closed forms and takes v's updates
 * out; the record of it. */
HoptInductionRecord* apply(Loop* loop, Object* v, std::vector<Step> steps, const EntryValue& i0,
                           const EntryValue& b0, int64_t s)
{
    const BBlock* latch = latch_of(loop);
    Forms forms {Hopt_GetLoopControlVar(loop), i0, b0, s, &steps, 0, 0};
    for (Step& st : steps) {
        /* the variables substituted before this one have left the latch */
        st.at = Hopt_StmtIndexInBBlock(latch, st.statement);
        forms.c_sum += st.c;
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
    if (!Hopt_IsDeadAfterLoop(v, loop))
        assign_final_value(loop, record, forms);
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
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, loop))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* st = statement_of(r);
            if (RP_Type(RP(r)) != TRUE_REF || !Hopt_IsOptVarNode(r) || !st)
                return false;
            if (is_step(st, *steps))
                continue;
            if (RP_Kind(RP(r)) != REF_USE || Hopt_NodeAttrCode(r) != ATTR_SIGNED_INT_4)
                return false;
            if (rb->BBlock == latch && Hopt_StmtIndexInBBlock(latch, st) > loop_update_at)
                return false;
        }
    }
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
    if (!i0.constant) {
        i0.temp = Hopt_CaptureEntryValue(i, entry);
        i_capture = capture_statement(i0.temp);
        Hopt_SetPerfectlyNestedInParent(loop, 0);
    }
    for (const Candidate& cand : candidates) {
        EntryValue b0 {};
        ILNode* capture = nullptr;
        b0.constant = constant_entry_value(cand.v, loop, &b0.value);
        ILNode* init = b0.constant ? Hopt_GetReachingInitDef(cand.v, loop) : nullptr;
        const bool remove_init = init && value_goes_to_loop_only(cand.v, loop, IL_Op(init, 1));
        if (!b0.constant) {
            b0.temp = Hopt_CaptureEntryValue(cand.v, entry);
            capture = capture_statement(b0.temp);
            Hopt_SetPerfectlyNestedInParent(loop, 0);
        }
        HoptInductionRecord* record = apply(loop, cand.v, cand.steps, i0, b0, s);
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
    HoptInductionRecord* record = apply(loop, v, steps, i0, b0, s);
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
