/*
 * Induction variable substitution and its undo (see hopt_induction.h).
 *
 * Only variables with one update a loop runs once an iteration are taken.
 * A variable live after the loop gets its final value at the exit when the
 * loop leaves from its header alone (the header may be its own latch).  The entry values b0 and i0 are the constants the initializing
 * assignments give, or else temporaries that capture v and i at the end of
 * the loop's entry block.
 */
#include "hopt/hopt_induction.h"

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

/* b0 + (i - i0) * q, plus c after the update. */
ILNode* closed_form(Object* i, const EntryValue& i0, const EntryValue& b0, int64_t q, int64_t c, bool after)
{
    ILNode* count = Hopt_MakeBinaryNode(IL_SUB, use_of(i), i0.node());
    ILNode* form = Hopt_MakeBinaryNode(IL_ADD, b0.node(), Hopt_MakeBinaryNode(IL_MUL, count, int_const(q)));
    if (after)
        form = Hopt_MakeBinaryNode(IL_ADD, form, int_const(c));
    return Hopt_SimplifyExp(form);
}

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

/* The loop leaves from its header alone, its body ends in a latch of its
 * own and its trip count can be built: a final value can be assigned at
 * that exit. */
bool final_value_placeable(const Loop* loop)
{
    const EdgeListNode* e = loop ? CflowExitEdgeList(loop) : nullptr;
    return e && !e->next && e->second == loop->LoopHeader && Hopt_IsSimpleInductionLoop(loop) &&
           !Hopt_IsPerfectlyNestedInParent(loop);
}

/* v = b0 + n * c at the header's exit, on a block of its own when the
 * target is entered from elsewhere too. */
void assign_final_value(Loop* loop, HoptInductionRecord* record, const EntryValue& i0, const EntryValue& b0,
                        int64_t c)
{
    /* an exit edge names its target first */
    const EdgeListNode* e = CflowExitEdgeList(loop);
    BBlock* target = e->first;
    if (target->HeadPredList && target->HeadPredList->Next) {
        target = BBlock_InsertOnEdge(e->second, e->first);
        if (Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop))
            CflowUpdateLoop(outer, 16);
    }
    /* a loop whose header is its own latch tests at its end: its body has
     * run once even when the count comes out below 1 */
    ILNode* count = nullptr;
    if (latch_of(loop) == loop->LoopHeader)
        count = Hopt_MakeBinaryNode(IL_MAX, Hopt_MakeLoopCountExp(loop, i0.node(), 0, 0), int_const(1));
    else
        count = Hopt_MakeLoopCountExp(loop, i0.node(), HOPT_COUNT_AT_LEAST_ZERO, 0);
    ILNode* value = Hopt_MakeBinaryNode(IL_ADD, b0.node(), Hopt_MakeBinaryNode(IL_MUL, count, int_const(c)));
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

/* Replaces v's uses in the loop by the closed forms and takes v's update
 * out; the record of it. */
HoptInductionRecord* apply(Loop* loop, Object* v, ILNode* update, const EntryValue& i0, const EntryValue& b0,
                           int64_t s)
{
    Object* i = Hopt_GetLoopControlVar(loop);
    const BBlock* latch = latch_of(loop);
    int64_t c = 0;
    Hopt_GetConstStepOfUpdate(update, &c);
    HoptInductionRecord* record = new_record(v);
    const int64_t q = c / s;
    const int update_at = Hopt_StmtIndexInBBlock(latch, update);
    std::vector<ILNode*> uses;
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock && Hopt_IsBBlockInLoop(rb->BBlock, loop))
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (statement_of(r) != update)
                    uses.push_back(r);
    for (ILNode* use : uses) {
        const BBlock* b = IL_GetBBlockOfNode(use);
        const bool after = b == latch && Hopt_StmtIndexInBBlock(latch, statement_of(use)) > update_at;
        ILNode* form = closed_form(i, i0, b0, q, c, after);
        IL_SwapNodes(use, form);
        Register_RefPoints_Of_Tree(form);
        auto* u = static_cast<HoptReplacedUse*>(Pfi_Alloc((int32_t)sizeof(HoptReplacedUse), "ReplacedUse"));
        u->taken_out = use;
        u->put_in = form;
        u->next = record->uses;
        record->uses = u;
    }
    if (!Hopt_IsDeadAfterLoop(v, loop))
        assign_final_value(loop, record, i0, b0, c);
    record->update = take_out(update, &record->before, &record->block);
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

bool Hopt_IsInductionCandidate(const Object* v, Loop* loop, ILNode** update_out)
{
    if (update_out)
        *update_out = nullptr;
    int64_t s = 0;
    const Object* i = Hopt_GetLoopControlVar(loop);
    if (!v || v == i || !v->RefBlocks || (v->Kind != OBJ_SCALAR && v->Kind != OBJ_TEMPORARY))
        return false;
    if (!Hopt_IsAliasFreeInLoop(v, loop) || Hopt_HasDummyRefInLoop(v, loop))
        return false;
    ILNode* update = nullptr;
    if (!Hopt_FindInductionUpdate(v, loop, &update) || !update)
        return false;
    int64_t c = 0;
    int32_t subtracts = 0;
    const ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    if (Hopt_NodeAttrCode(IL_Op(update, 1)) != ATTR_SIGNED_INT_4 || !step ||
        Hopt_NodeAttrCode(step) == ATTR_UNSIGNED_INT_4 || !Hopt_GetConstStepOfUpdate(update, &c) ||
        !Hopt_GetLoopConstStep(loop, &s) || !Hopt_IsStepCompatible(c, s))
        return false;
    /* v's update and its other references in the latch stand before the
     * loop's update, where i still has this iteration's value */
    const BBlock* latch = latch_of(loop);
    const int loop_update_at = Hopt_StmtIndexInBBlock(latch, Hopt_GetLoopUpdateStmt(loop));
    if (loop_update_at < 0 || Hopt_StmtIndexInBBlock(latch, update) > loop_update_at)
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
            if (st == update)
                continue;
            if (RP_Kind(RP(r)) != REF_USE || Hopt_NodeAttrCode(r) != ATTR_SIGNED_INT_4)
                return false;
            if (rb->BBlock == latch && Hopt_StmtIndexInBBlock(latch, st) > loop_update_at)
                return false;
        }
    }
    if (!Hopt_IsDeadAfterLoop(v, loop) && !final_value_placeable(loop))
        return false;
    if (update_out)
        *update_out = update;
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
        ILNode* update;
    };
    std::vector<Candidate> candidates;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        ILNode* update = nullptr;
        if (Hopt_IsInductionCandidate(o, loop, &update))
            candidates.push_back({o, update});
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
        HoptInductionRecord* record = apply(loop, cand.v, cand.update, i0, b0, s);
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
    ILNode* update = nullptr;
    if (!Hopt_IsInductionCandidate(v, loop, &update) || !Hopt_IsDeadAfterLoop(v, loop) ||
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
    HoptInductionRecord* record = apply(loop, v, update, i0, b0, s);
    record->init = take_out(statement, &record->init_before, &record->init_block);
    Hopt_InvalidateLoopInfo(loop);
    Hopt_ReportTransformation("帰納変数代入", true, loop, nullptr);
    Hopt_ResetLoopNestInfo(loop);
    return &record->head;
}

namespace {

/* The nest's loops from the deepest level up, then forward substitution of
 * its integer scalars, timed under the caller's name. */
void substitute_nest(Loop* nest, const char* timer)
{
    Hopt_Timer_Start(timer);
    for (int32_t level = Hopt_GetNestDepth(nest); level >= 1; --level) {
        Loop* l = Hopt_GetNestLoopAtLevel(nest, level);
        Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, Hopt_SubstituteInductionVariables(l));
    }
    Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, Hopt_ForwardSubstituteNest(nest));
    Hopt_Timer_Stop(timer);
}

} // namespace

void Induction_Variable_Substitution_For_LoopNest(Loop* nest)
{
    if (nest)
        substitute_nest(nest, "Induction_Variable_Substitution_For_LoopNest");
}

void Induction_Variable_Substitution(Loop* nest)
{
    if (opt_hopt_induction && nest)
        substitute_nest(nest, "Induction_Variable_Substitution");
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
    if (record->init)
        IL_FreeTree(record->init);
    Pfi_Free(record);
}
