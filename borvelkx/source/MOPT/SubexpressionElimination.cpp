/*
 * Common-subexpression and partial-redundancy elimination of the scope,
 * through the common-subexpression engine.
 *
 * The engine's IL walk makes IL managers of the scope's statements (sums,
 * products, maxima and minima as chains of terms, indexes, indirect loads,
 * other operations, library calls); each sweep numbers the subexpressions
 * whose operands are leaves (a chain offers every pair of its leaf terms),
 * solves the Morel-Renvoise equations of all of them at once over the
 * scope's blocks and rewrites the occurrences the solution marks: they read
 * one temporary per subexpression, which the first computation of a run
 * assigns, and with partial_redundancy a computation goes at the end of the
 * INSERT blocks.  The expressions that enclose rewritten occurrences have
 * leaves now and are the next sweep's, so the pass works outward.  What
 * kills a value comes from the data flow: every statement that defines or
 * may define one of its variables, for a load its memory Object as well
 * (a store to it, a store through a pointer that may reach it, a call that
 * may change it).
 *
 * A call ends every value: it would have to live in a register the callee
 * saves or on the stack, which costs more than computing it again, though
 * the computations of the call's own statement still share one.
 *
 * The scope's statements go in batches: a batch ends after the statement
 * with which the walk's count of IL managers first exceeds
 * max_count_of_subexp; a redundancy between two batches stays.
 */
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_delete.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_list.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"
#include "MOPT/ENGINE/engine_pressure.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/moptcom.h"
#include "MOPT/moptlil.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

bool has_call(const ILNode* s)
{
    return Hopt_TreeHasNodeWith(s, [](const ILNode* n) { return IL_Kind(n) == IL_CALL; });
}

int32_t number_at(ArrayManager* analyze_exp, int32_t i) { return (int32_t)(intptr_t)retrieveArray(analyze_exp, i); }

/* Every call statement of the scope kills every subexpression of the sweep
 * (see the file comment). */
void kill_at_calls(ArrayManager* analyze_exp)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !b->Ext || !bblockIsInScope(b))
            continue;
        std::vector<ILNode*> calls;
        std::unordered_map<const ILNode*, int32_t> place;
        for (ILNode* h : IL_Stmts(b)) {
            place[h] = (int32_t)place.size();
            if (IL_Op(h, 1) && has_call(IL_Op(h, 1)))
                calls.push_back(h);
        }
        if (calls.empty())
            continue;
        for (int32_t i = 0; i <= analyze_exp->last; ++i)
            addOrderedKills(zz_subexpressionIDtoBB(number_at(analyze_exp, i)), b->Ext->DFN_No, calls.data(),
                            (int32_t)calls.size(), place);
    }
}

void for_each_record(ArrayManager* analyze_exp, void (*f)(BBmanager*))
{
    for (int32_t i = 0; i <= analyze_exp->last; ++i)
        f(zz_subexpressionIDtoBB(number_at(analyze_exp, i)));
}

/* The subexpression of subscript i solved again alone, for full redundancy
 * only (its insertions cannot all be made). */
void solve_alone(MorelGraph* g, ArrayManager* analyze_exp, int32_t i, BBmanager* r)
{
    resetSubexpLilMode();
    initialMorelGraph(g);
    zz_setInformationToMorel(analyze_exp, i, g);
    computeMorelRenvoise(g);
    returnInformationToBB(analyze_exp, i, g);
    calculateDeleteAll(r);
    setSubexpLilMode();
}

/* The block lies in the loop or in one of its inner loops. */
bool in_loop_nest(const BBlock* b, const Loop* loop)
{
    for (const Loop* l = b->Ext ? b->Ext->BelongingLoop : nullptr; l; l = l->ParentLoop)
        if (l == loop)
            return true;
    return false;
}

} // namespace

bool insertPossibleAtBlockEnd(BBmanager* r, const BBlock* b)
{
    if (!b->Stmt || !IL_ListLast(b->Stmt))
        return true;
    ILNode* h = IL_ListLast(b->Stmt);
    ILNode* s = IL_Kind(h) == IL_STMT_HEAD || IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
    if (IL_Kind(s) > IL_MAX_MIL_PRINCIPLE_CODE) {
        bool call = false;
        return !(isBranchStmt(s, &call) && call);
    }
    if (b->Ext && findBBinformation(r, b->Ext->DFN_No) && findInsertPosition(r, b) == 0)
        return false;
    return true;
}

void codeHoistingInPRE(MorelGraph* g, BBmanager* r, ArrayManager* analyze_exp, int32_t i)
{
    /* the upward-exposed computations that the placement keeps */
    std::vector<const BBlock*> kept;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->antloc && !info->del)
            kept.push_back(getBBlockFromDFN(info->dfn));
    }
    /* the insertion blocks, and the branching blocks from which the value
     * is anticipated on every path and that dominate, without being
     * post-dominated by, a kept computation outside a deeper loop */
    std::vector<MorelNode*> targets;
    for (LinkElement* e = g->nodes->head; e; e = e->next) {
        auto* n = (MorelNode*)e->object;
        const BBlock* b = getBBlockFromDFN(n->dfn);
        if (testBit(n->INSERT, i)) {
            if (insertPossibleAtBlockEnd(r, b))
                targets.push_back(n);
            continue;
        }
        if (!testBit(n->ANTOUT, i) || testBit(n->COMP, i) || BBlock_NumSucc(b) <= 1 ||
            !insertPossibleAtBlockEnd(r, b))
            continue;
        for (const BBlock* c : kept) {
            if (!CflowIsDominator(b, c))
                continue;
            const Loop* loop = c->Ext ? c->Ext->BelongingLoop : nullptr;
            const bool other_loop = b->Ext && loop && b->Ext->BelongingLoop != loop;
            if (!CflowIsPostDominator(c, b) && !(other_loop && in_loop_nest(b, loop)))
                targets.push_back(n);
            break;
        }
    }
    /* solved again alone with the targets as computations: what they make
     * available is removed below them */
    resetSubexpLilMode();
    initialMorelGraph(g);
    zz_setInformationToMorel(analyze_exp, i, g);
    for (MorelNode* n : targets) {
        setBit(n->COMP, i, true);
        if (testBit(n->TRANSP, i))
            setBit(n->ANTLOC, i, true);
    }
    computeMorelRenvoise(g);
    for (MorelNode* n : targets)
        if (!testBit(n->DELETE, i) || testBit(n->SAVE, i)) {
            setBit(n->INSERT, i, true);
            setBit(n->SAVE, i, false);
        }
    returnInformationToBB(analyze_exp, i, g);
    calculateDeleteAll(r);
    setSubexpLilMode();
}

void initialPRE(void)
{
    MoptEngine::initialMemoryBlock();
    if (deleteILlist)
        ENGINE_ERROR("mopt initialPRE: deleteILlist is not null.");
    deleteILlist = newLinkManager(nullptr);
    newStaticInfoCarry();
    newStaticArray();
    ILmanagerList = newLinkManager(pointerMatchFunc);
    newAddManager();
    newSubexpressionID();
    newKillManager();
}

void terminatePRE(void)
{
    ILmanagerList = nullptr;
    freeAddManager();
    freeKillManager();
    freeSubexpressionID();
    freeDeleteILlist();
    freeStaticInfoCarry();
    freeStaticArray();
    MoptEngine::deleteMemoryBlock();
}

void runPRE(void)
{
    LinkManager* analysis = makeAnalyzeILlist();
    if (!analysis->head)
        return;
    const bool full = opt_mopt_partial_redundancy != 0;
    MorelGraph* g = nullptr;
    for (;;) {
        ArrayManager* analyze_exp = newArray(1000);
        scanILmanager(analysis, analyze_exp);
        const int32_t last = analyze_exp->last;
        if (last < 0) {
            freeAnalyzeExp(analyze_exp);
            break;
        }
        kill_at_calls(analyze_exp);
        if (!g)
            g = makeMorelGraph(last);
        else
            clearMorelGraph(g, last);
        if (opt_mopt_pre_level == 2) {
            solveAllSubexpressions(g, analyze_exp, full);
            for_each_record(analyze_exp, calculateWeightBBmanager);
            eliminateDuplication(analysis);
            for_each_record(analyze_exp, clearBBmanager);
            clearMorelGraph(g, last);
        } else {
            eliminateDuplication(analysis);
        }
        solveAllSubexpressions(g, analyze_exp, full);
        clearLink(analysis);
        for (int32_t i = 0; i <= last; ++i) {
            const int32_t number = number_at(analyze_exp, i);
            BBmanager* r = zz_subexpressionIDtoBB(number);
            stmtOccurrence* o = nullptr;
            if (!opt_mopt_code_hoisting_in_pre && !findDelete1st(r, &o))
                continue;
            if (full && !r->innerBlockOnly) {
                if (opt_mopt_code_hoisting_in_pre)
                    codeHoistingInPRE(g, r, analyze_exp, i);
                else if (insertImpossible(r))
                    solve_alone(g, analyze_exp, i, r);
            }
            if (!crowdedSubexpression(r))
                deleteSubexpression(number, analysis);
        }
        freeAnalyzeExp(analyze_exp);
        if (!analysis->head)
            break;
    }
    freeMorelGraph(g);
}

void SubexpressionElimination(void)
{
    if (!current_scope || !current_scope->DFN_FirstBB)
        return;
    std::vector<ILNode*> heads;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b))
                if (IL_Op(h, 1))
                    heads.push_back(h);
    Dflow_Begin_Deferred_Update();
    ILwalkManagerCount = 0;
    initialPRE();
    for (ILNode* h : heads) {
        ILwalk(IL_Op(h, 1), nullptr);
        if (ILwalkManagerCount > opt_mopt_max_count_of_subexp) {
            runPRE();
            terminatePRE();
            initialPRE();
            ILwalkManagerCount = 0;
        }
    }
    runPRE();
    terminatePRE();
    Dflow_End_Deferred_Update();
    Reanalyze_Registered_Objects();
}
