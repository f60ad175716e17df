/*
 * Removal of a loop nest that computes nothing anybody reads: a perfect nest
 * of counting loops whose innermost body only assigns local variables from
 * expressions without side effects, none of them (nor a control variable of
 * the nest) live where the nest exits.  The preheader then jumps to the exit
 * block; the loop's blocks, emptied, are unreachable and go with the next
 * update of the control flow, which the phase list makes once every nest of
 * the scope has been seen (the loop tree is not rebuilt under its nests).
 */
#include "hopt/hopt_loop_removal.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

bool removed_in_scope;

bool usable_object(Object* o)
{
    return o && Hopt_EnsureObjectAnalyzed(o) && o->AnalysisLevel == FULL_DEPENDENCE;
}

/* A local that nothing outside the function sees. */
bool local_object(const Object* o)
{
    if (o->Kind == OBJ_TEMPORARY)
        return true;
    if (o->Kind != OBJ_SCALAR || !o->Symbol)
        return false;
    return Sym_Class(o->Symbol) == CLASS_AUTO && !(o->Symbol->TypeInfo & TI_ADDRESS_IS_TAKEN);
}

/* The value reads memory and variables and computes, and nothing else. */
bool pure_value(const ILNode* tree)
{
    return !IL_AnyNode(tree, [](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_ABS: case IL_ADD: case IL_SUB: case IL_MUL: case IL_DIV: case IL_MOD: case IL_MINUS:
        case IL_MAX: case IL_MIN: case IL_CONV: case IL_CONST: case IL_BIT_AND: case IL_BIT_OR:
        case IL_BIT_XOR: case IL_BIT_NOT: case IL_LSHIFT: case IL_RSHIFT: case IL_ISHIFT: case IL_COMP:
        case IL_ARRAY_BASE: case IL_SUBSCRIPT_INDEX: case IL_SUBSCRIPT_LIST: case IL_SCALE_INDEX:
        case IL_BYTE_INDEX: case IL_INDIRECT: case IL_OPT_ID: case IL_OPT_TEMP: case IL_LINK_VARIABLE_CHILD:
            break;
        default:
            return true;
        }
        if (Hopt_IsOptVarNode(n) && RP(n)) {
            const RefPoint* r = RP(n);
            if (RP_IsDef(r) || !r->Object || r->Object->AnalysisLevel == UNOPTIMIZABLE)
                return true;
        }
        return false;
    });
}

/* The loop's own control statements and its assignments that are removable;
 * the assigned Objects are collected. */
bool removable_statement(const ILNode* s, const Loop* loop, std::vector<Object*>* assigned)
{
    if (s == Hopt_GetLoopUpdateStmt(loop) || s == Hopt_GetLoopTestStmt(loop))
        return true;
    if (!s || IL_Kind(s) != IL_ASSIGN)
        return false;
    const ILNode* target = IL_Op(s, 1);
    const ILNode* value = IL_Op(s, 2);
    if (!Hopt_IsOptVarNode(target) || !RP(target) || !pure_value(value) || Hopt_TreeHasDefOrUnoptVar(value) ||
        TreeHasUnoptimizableRef(s))
        return false;
    const RefPoint* def = RP(target);
    Object* o = def->Object;
    if (!usable_object(o) || !local_object(o))
        return false;
    if ((def->RefFlagWord & (RF_HasDependenceFromOutside | RF_HasDependenceToOutside)) || def->DependenceList)
        return false;
    assigned->push_back(o);
    return true;
}

/* The nest from x inward, each loop the top of a perfect nest of counting
 * loops, and the innermost body removable. */
bool removable_nest(Loop* x, std::vector<Object*>* dead)
{
    Loop* y = x;
    for (;;) {
        if (!Hopt_IsPerfectNest(y) || !Hopt_IsDoFormLoop(y) || !Hopt_IsSimpleInductionLoop(y) ||
            !Hopt_CheckLoopControlVarUse(y) || Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopTestStmt(y) ? IL_Op(Hopt_GetLoopTestStmt(y), 1) : nullptr) ||
            Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(y)))
            return false;
        Object* control = Hopt_GetLoopControlVar(y);
        if (!usable_object(control))
            return false;
        dead->push_back(control);
        if (!y->FirstChildLoop)
            break;
        if (y->FirstChildLoop->NextLoop)
            return false;
        y = y->FirstChildLoop;
    }
    for (const BBlockListNode* b = y->BBlockList; b; b = b->next)
        if (b->block && b->block->Stmt)
            for (const ILNode* h : IL_Stmts(b->block))
                if (!removable_statement(IL_Op(h, 1), y, dead))
                    return false;
    return true;
}

void empty_blocks(const Loop* loop)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block && b->block->Stmt) {
            std::vector<ILNode*> statements;
            for (ILNode* h : IL_Stmts(b->block))
                statements.push_back(IL_Op(h, 1));
            for (ILNode* s : statements)
                BBlock_DeleteStmt(s, 1);
        }
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        empty_blocks(c);
}

} // namespace

int Loop_Removal(Loop* nest, Loop** result)
{
    *result = nest;
    if (!opt_hopt_loop_removal || !nest)
        return 0;
    Hopt_Timer_Start("Loop_Removal");
    Loop* found = nullptr;
    BBlock* exit = nullptr;
    const int32_t depth = Hopt_GetNestDepth(nest);
    for (int32_t k = 1; k <= depth && !found; ++k) {
        Loop* x = Hopt_GetNestLoopAtLevel(nest, k);
        std::vector<Object*> dead;
        if (!x || !removable_nest(x, &dead))
            continue;
        BBlock* target = Hopt_GetLoopExitBBlock(x);
        if (!x->LoopPreheader || !target || !BBlock_HasEdge(x->LoopPreheader, x->LoopHeader))
            continue;
        /* what the nest leaves behind is read by nobody */
        bool live = false;
        for (Object* o : dead)
            if (Is_Object_Live_At_BBlock_Entry(target, o))
                live = true;
        if (live)
            continue;
        found = x;
        exit = target;
    }
    if (!found) {
        Hopt_Timer_Stop("Loop_Removal");
        return 0;
    }
    Hopt_ReportTransformation("空ループ削除", true, found, nullptr);
    *result = found->ParentLoop && !(found->ParentLoop->LoopFlags & LOOP_IS_DUMMY_LOOP) ? found->ParentLoop : nullptr;
    empty_blocks(found);
    Hopt_RedirectEdge(found->LoopPreheader, found->LoopHeader, exit);
    Register_All_Objects_To_Reanalyze();
    removed_in_scope = true;
    Hopt_Timer_Stop("Loop_Removal");
    return 1;
}

bool Hopt_TakeLoopRemovals(void)
{
    const bool removed = removed_in_scope;
    removed_in_scope = false;
    return removed;
}
