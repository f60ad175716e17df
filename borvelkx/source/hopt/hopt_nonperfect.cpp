/*
 * Variable substitution for non-perfect nests and its undo (see
 * hopt_nonperfect.h).
 */
#include "hopt/hopt_nonperfect.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_induction.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Null when the loop has no back edge; otherwise the second block of the result is the latch.
const EdgeListNode* last_back_edge(const Loop* l)
{
    const EdgeListNode* e = l->BackEdgeList;
    while (e && e->next)
        e = e->next;
    return e;
}

bool is_first_statement(const ILNode* s)
{
    const BBlock* b = s ? IL_GetBBlockOfNode(s) : nullptr;
    return b && b->Stmt && IL_ListFirst(b->Stmt) && IL_Op(IL_ListFirst(b->Stmt), 1) == s;
}

/* Makes X's first inner loop perfectly nested in X; the records made join
 * *made.  False when the nest cannot be made perfect. */
bool make_perfect(Loop* x, HoptSubstHead** made)
{
    Loop* c = x->FirstChildLoop;
    if (!c)
        return false;
    if (Hopt_IsPerfectlyNestedInParent(c))
        return true;
    if (!Hopt_IsDoFormLoop(x) || !Hopt_IsDoFormLoop(c))
        return false;
    // Substitution only empties the body block, so a statement ahead of the outer test would still
    // break the strict rule of Hopt_CheckPerfectNesting.
    if (opt_hopt_check_perfect_nest_strictly && !is_first_statement(Hopt_GetLoopTestStmt(x)))
        return false;
    const EdgeListNode* back = last_back_edge(x);
    BBlock* latch = back ? back->second : nullptr;
    // The block after the inner loop must be the latch and hold the outer update alone, because
    // only statements ahead of the inner loop are substituted away.
    if (!latch || latch != Hopt_GetLoopExitBBlock(c) || Hopt_CountStmtsInBBlock(latch) != 1 ||
        BBlock_GetEndStmt(latch, 0) != Hopt_GetLoopUpdateStmt(x))
        return false;
    // The outer body must be a single block that runs straight into the inner header, with no more
    // statements than the option allows.
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(x);
    if (!body || BBlock_NumSucc(body) != 1 || body->HeadSuccList->BBlock_ != c->LoopHeader ||
        Hopt_CountStmtsInBBlock(body) > opt_hopt_substitution_max_stmt)
        return false;
    // The inner loop's init statement may stay, as a perfect nest permits it. The others are
    // gathered before the first substitution, so changes to the block cannot disturb the walk.
    const ILNode* init = Hopt_IsControlVarInduction(c) ? Hopt_GetLoopInitStmt(c) : nullptr;
    std::vector<ILNode*> statements;
    for (ILNode* head : IL_Stmts(body))
        if (IL_Op(head, 1) != init)
            statements.push_back(IL_Op(head, 1));
    for (ILNode* s : statements) {
        HoptSubstHead* r = Forward_Substitution(s, x);
        if (!r)
            r = Hopt_SubstituteInductionStmt(s, c);
        // Records made for earlier statements are already in *made, so they reach the caller and
        // can still be undone.
        if (!r)
            return false;
        *made = Hopt_ConcatList(*made, r);
    }
    // The question at the top has stored a negative answer for this loop, which would otherwise
    // persist.
    Hopt_SetPerfectlyNestedInParent(c, 1);
    Hopt_ResetLoopNestInfo(x);
    return true;
}

void free_record(HoptSubstHead* r)
{
    // The kind tells which record type the head belongs to, so it must be right before the cast.
    if (r->kind == HOPT_SUBST_FORWARD)
        Hopt_FreeForwardSubstitution(reinterpret_cast<HoptForwardRecord*>(r));
    else if (r->kind == HOPT_SUBST_INDUCTION)
        Hopt_FreeInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(r));
}

} // namespace

HoptSubstHead* Variable_Substitution_for_NonPerfect(Loop* nest)
{
    if (!opt_hopt_substitute || !nest)
        return nullptr;
    Hopt_Timer_Start("Variable_Substitution");
    HoptSubstHead* records = nullptr;
    Loop* deepest = Hopt_GetDeepestInnerLoop(nest);
    // Works from the inside out, up to and including the nest itself. For a single loop the start
    // is already the nest's parent, so nothing is done.
    for (Loop* x = deepest ? deepest->ParentLoop : nullptr; x && x != nest->ParentLoop; x = x->ParentLoop) {
        HoptSubstHead* made = nullptr;
        const bool perfect = make_perfect(x, &made);
        records = Hopt_ConcatList(records, made);
        if (!perfect) {
            Hopt_ReportTransformation("変数代入による完全ネスト化", false, x, nullptr);
            // An outer level cannot complete a perfect nest over a broken inner one, so the climb
            // ends here.
            break;
        }
        // A level that was perfect from the start has no records and is not reported.
        if (made)
            Hopt_ReportTransformation("変数代入による完全ネスト化", true, x, nullptr);
    }
    Hopt_Timer_Stop("Variable_Substitution");
    return records;
}

void Undo_Variable_Substitution(HoptSubstHead* list)
{
    // With the undo option off the substitutions stay in force.
    if (!opt_hopt_undo_substitute || !list)
        return;
    Hopt_ReportTransformation("変数代入のundo", true, nullptr, nullptr);
    /* the latest first: a statement substituted into an earlier one's value
     * then finds that statement back in its block */
    std::vector<HoptSubstHead*> records;
    for (HoptSubstHead* r = list; r; r = r->next)
        records.push_back(r);
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        if ((*r)->kind == HOPT_SUBST_FORWARD)
            Hopt_UndoForwardSubstitution(reinterpret_cast<HoptForwardRecord*>(*r));
        else if ((*r)->kind == HOPT_SUBST_INDUCTION)
            Hopt_UndoInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(*r));
        else
            free_record(*r);
    }
}

void Hopt_FreeSubstitutionRecords(HoptSubstHead* list)
{
    while (list) {
        // The link is read first, since the record may be gone after the next call.
        HoptSubstHead* next = list->next;
        free_record(list);
        list = next;
    }
}
