/*
 * Forward substitution and its undo (see hopt_forward.h).
 */
#include "hopt/hopt_forward.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"

// Removes an assignment from a loop by writing its value into the places that read the variable,
// and can put everything back. Forward_Substitution first checks its conditions and collects the
// uses without touching the program, so a refusal leaves nothing to restore. It then swaps in
// copies of the value, takes the statement out and keeps the removed trees in a record. The record
// owns those trees until the undo puts them back or the free routines release them. The drivers at
// the end feed it one statement at a time and chain the records.
HoptSubstHead* Hopt_SubstitutionList;

namespace {

/* A scalar leaf of an Object that only the function's own statements
 * change. */
Object* plain_scalar(const ILNode* leaf)
{
    if (!leaf || !Hopt_IsOptVarNode(leaf) || !RP(leaf))
        return nullptr;
    Object* o = RP(leaf)->Object;
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
        return nullptr;
    if (o->AliasObjects || Obj_Is(o, OF_HasAlias | OF_IsExposed | OF_IsGlobalObject | OF_IsStaticInFunction))
        return nullptr;
    return o;
}

/* The value's variables, when it is made of constants and plain scalars
 * through arithmetic only. */
bool value_parts(const ILNode* e, std::vector<Object*>* vars)
{
    // The visitor cannot stop early, so after a refusal vars may be partly filled and must not be
    // used. A variable read twice is listed twice: a * 2 + a gives a, a.
    bool ok = true;
    IL_VisitPreOrder(e, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_CONST:
        case IL_ADD:
        case IL_SUB:
        case IL_MUL:
        case IL_MINUS:
            return;
        default:
            if (Object* o = plain_scalar(n); o && RP_IsUse(RP(n)) && !RP_IsDef(RP(n)))
                vars->push_back(o);
            else
                ok = false;
        }
    });
    return ok;
}

int order_in_block(const ILNode* statement)
{
    return Hopt_StmtIndexInBBlock(IL_GetBBlockOfNode(statement), statement);
}

/* The use runs after the assignment on every way to it. */
bool follows(const ILNode* statement, const ILNode* use_statement)
{
    const BBlock* a = IL_GetBBlockOfNode(statement);
    const BBlock* b = IL_GetBBlockOfNode(use_statement);
    // Within one block the order is strict: a use ahead of the assignment can read the value left
    // by the previous round of the loop, which the copied expression need not equal.
    if (a == b)
        return order_in_block(statement) < order_in_block(use_statement);
    return Hopt_Dominates(a, b);
}

/* Nothing changes the variable on the way from the assignment to the use:
 * neither on a path that first arrives at the use, nor in a loop around the
 * use that does not hold the assignment, whose next rounds come to the use
 * again. */
bool unchanged_until(Object* o, ILNode* statement, ILNode* use)
{
    if (Def_Exists_Between_Nodes(o, statement, use))
        return false;
    const BBlock* from = IL_GetBBlockOfNode(statement);
    const BBlock* at = IL_GetBBlockOfNode(use);
    // Walks outwards from the innermost loop around the use. With x = a + 1 in front of an inner
    // loop that reads x and then changes a, the first round still finds the old a, but the second
    // would compute another sum.
    for (Loop* l = at && at->Ext ? at->Ext->BelongingLoop : nullptr; l && !(l->LoopFlags & LOOP_IS_DUMMY_LOOP);
         l = l->ParentLoop) {
        // From this loop outwards, a new round passes the assignment again before it comes to the
        // use, so the walk can end.
        if (Hopt_IsBBlockInLoop(from, l))
            break;
        if ((l->LoopFlags & LOOP_CONTAINS_NONREDUCIBLE_LOOP) || Is_Object_Defined_In_Loop(o, l))
            return false;
    }
    return true;
}

HoptForwardRecord* new_record(void)
{
    return static_cast<HoptForwardRecord*>(Pfi_Alloc((int32_t)sizeof(HoptForwardRecord), "ForwardSubstRecord"));
}

HoptReplacedUse* new_use(HoptReplacedUse* next)
{
    auto* u = static_cast<HoptReplacedUse*>(Pfi_Alloc((int32_t)sizeof(HoptReplacedUse), "ReplacedUse"));
    u->next = next;
    return u;
}

} // namespace

HoptSubstHead* Forward_Substitution(ILNode* statement, Loop* loop)
{
    if (!statement || !loop || IL_Kind(statement) != IL_ASSIGN || !IL_GetBBlockOfNode(statement))
        return nullptr;
    ILNode* target = IL_Op(statement, 1);
    const ILNode* value = IL_Op(statement, 2);
    Object* v = plain_scalar(target);
    if (!v || !value || !RP_IsKilling(RP(target)) || RP_Kind(RP(target)) != REF_DEFINE)
        return nullptr;
    // The copy takes the place of a node of v's type with no conversion added, so the two types
    // must agree.
    if (Hopt_NodeAttrCode(value) != Hopt_NodeAttrCode(target) || !IsIntTypeUpTo4Bytes(Hopt_NodeAttrCode(target)))
        return nullptr;
    std::vector<Object*> vars;
    if (!value_parts(value, &vars))
        return nullptr;
    // An assignment such as v = v + 1 is refused: its copies would still read v after the loop's
    // only definition of it had gone.
    for (const Object* o : vars)
        if (o == v)
            return nullptr;
    // A second definition could reach the same uses, and a reader behind the loop would miss the
    // value once the statement is out.
    if (!Hopt_IsBBlockInLoop(IL_GetBBlockOfNode(statement), loop) || !Hopt_HasUniqueDefInLoop(v, loop) ||
        !Hopt_IsDeadAfterLoop(v, loop))
        return nullptr;

    std::vector<ILNode*> uses;
    for (RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, loop))
            continue;
        // With reference points left out, the chain below cannot be relied on to show each use,
        // and one missed use would read a variable no longer set.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return nullptr;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (r == target)
                continue;
            if (RP_Kind(RP(r)) != REF_USE || RP_Type(RP(r)) != TRUE_REF || !Hopt_IsOptVarNode(r) ||
                Hopt_NodeAttrCode(r) != Hopt_NodeAttrCode(target))
                return nullptr;
            ILNode* head = IL_GetStmtHead(r);
            ILNode* use_statement = head ? IL_Op(head, 1) : nullptr;
            if (!use_statement || !follows(statement, use_statement))
                return nullptr;
            for (Object* o : vars)
                if (!unchanged_until(o, statement, r))
                    return nullptr;
            // Uses are only collected here, because a later one may still cause a refusal and the
            // swaps would disturb the chain being walked. With no uses at all the assignment is
            // still removed.
            uses.push_back(r);
        }
    }

    HoptForwardRecord* record = new_record();
    record->head.kind = HOPT_SUBST_FORWARD;
    record->object = v;
    record->block = IL_GetBBlockOfNode(statement);
    // The position has to be taken while the statement is still in its block. Index 2 makes the
    // loop below keep the statement counted 1; index 0 matches nothing, so before is not set.
    const int at = order_in_block(statement);
    int i = 0;
    for (ILNode* head : IL_Stmts(record->block)) {
        if (i++ == at - 1)
            record->before = IL_Op(head, 1);
    }
    for (ILNode* use : uses) {
        // Each use needs a copy of its own, as the original value stays in the statement kept for
        // the undo.
        ILNode* copy = IL_CopyTree(value);
        IL_SwapNodes(use, copy);
        Register_RefPoints_Of_Tree(copy);
        record->uses = new_use(record->uses);
        record->uses->taken_out = use;
        record->uses->put_in = copy;
    }
    record->statement = BBLOCK_NODE_EXTRACT(statement);
    RegisterObjectToReanalyze(v);
    Hopt_RegisterTreeToReanalyze(value);
    return &record->head;
}

void Hopt_UndoForwardSubstitution(HoptForwardRecord* record)
{
    if (!record)
        return;
    ILNode* s = record->statement;
    // Records of one block have to be undone newest first. If A and then B were taken out behind
    // X, both name X as before; putting B back first and then A restores X, A, B, while the other
    // order gives X, B, A.
    if (record->before)
        BBlock_InsertStmt(record->before, s, record->block, 0);
    else
        BBlock_InsertStmt(nullptr, s, record->block, 1);
    Register_RefPoints_Of_Tree(s);
    // Cleared because the statement belongs to its block again; otherwise the release at the end
    // would free it there.
    record->statement = nullptr;
    for (HoptReplacedUse* u = record->uses; u; u = u->next) {
        IL_SwapNodes(u->put_in, u->taken_out);
        Register_RefPoints_Of_Tree(u->taken_out);
        IL_FreeTree(u->put_in);
        // The same holds for the uses: the chain's release frees any taken_out that is still set.
        u->taken_out = u->put_in = nullptr;
    }
    RegisterObjectToReanalyze(record->object);
    Hopt_FreeForwardSubstitution(record);
}

void Hopt_FreeReplacedUses(HoptReplacedUse* uses)
{
    for (HoptReplacedUse* u = uses; u;) {
        HoptReplacedUse* next = u->next;
        // Only the tree taken out belongs to the record here; the copy put in is part of the
        // program and stays.
        if (u->taken_out)
            IL_FreeTree(u->taken_out);
        Pfi_Free(u);
        u = next;
    }
}

void Hopt_FreeForwardSubstitution(HoptForwardRecord* record)
{
    if (!record)
        return;
    Hopt_FreeReplacedUses(record->uses);
    if (record->statement)
        IL_FreeTree(record->statement);
    Pfi_Free(record);
}

HoptSubstHead* Hopt_ConcatList(HoptSubstHead* a, HoptSubstHead* b)
{
    if (!a)
        return b;
    // The lists must not share records, or the joined list would run in a circle. The walk costs
    // the length of a.
    HoptSubstHead* last = a;
    while (last->next)
        last = last->next;
    last->next = b;
    return a;
}

namespace {

/* Forward substitution over the statements of the loop's own blocks; with
 * integers_only, of integer scalar assignments only. */
HoptSubstHead* substitute_in(Loop* loop, bool integers_only)
{
    HoptSubstHead* records = nullptr;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        if (!n->block)
            continue;
        // The statements are listed first because a successful substitution extracts the current
        // one from the block being walked. Later ones see the earlier results: after v = a + 1
        // goes, w = v * 2 is tried as w = (a + 1) * 2.
        std::vector<ILNode*> statements;
        for (ILNode* head : IL_Stmts(n->block))
            statements.push_back(IL_Op(head, 1));
        for (ILNode* s : statements) {
            if (integers_only && (!s || IL_Kind(s) != IL_ASSIGN || !Hopt_HasIntegerType(IL_Op(s, 1))))
                continue;
            records = Hopt_ConcatList(records, Forward_Substitution(s, loop));
        }
    }
    return records;
}

} // namespace

void Hopt_ForwardSubstituteLoop(Loop* loop)
{
    if (!loop)
        return;
    HoptSubstHead* records = substitute_in(loop, false);
    if (records) {
        Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, records);
        Hopt_ReportTransformation("ループ内の前方代入", true, loop, nullptr);
        Hopt_ResetLoopNestInfo(loop);
    }
}

HoptSubstHead* Hopt_ForwardSubstituteNest(Loop* nest)
{
    HoptSubstHead* records = nullptr;
    // Unlike the single loop's version, this neither joins the records to the function's list nor
    // reports or resets anything; that is left to the caller, who receives the records.
    for (int32_t level = Hopt_GetNestDepth(nest); level >= 1; --level)
        records = Hopt_ConcatList(records, substitute_in(Hopt_GetNestLoopAtLevel(nest, level), true));
    return records;
}
