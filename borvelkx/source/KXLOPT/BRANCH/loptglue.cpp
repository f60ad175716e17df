/*
 * Gluing: behind a conditional branch whose compare sequence is short, the
 * predicted path is made to run straight through.  The short, simple
 * statements of the blocks that follow the predicted target in fall-through
 * order are pulled into that target (a block is split where a statement
 * that is no simple assignment or compare begins), until five statements
 * have been gathered on the path.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptglue.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptglue", line, 1, text, nullptr); }

/* Blocks merged away by gluing in this run: never visited again. */
std::vector<const BBlock*> glued_away;

int32_t nest_level(const BBlock* b)
{
    /* the scope's root loop has level 0; a block without loop record none */
    const Loop* l = b->Ext ? b->Ext->BelongingLoop : nullptr;
    return l ? l->NestLevelInScope : 2147483647;
}

void merge(BBlock* p, BBlock* s)
{
    registerBBlockToReanalyze(s);
    if (mergeOrCopyBBlock(p, s, 1))
        glued_away.push_back(s);
}

} // namespace

int32_t isGluingOperation(const ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "isGluingOperation: node is null.");
    switch (IL_Kind(s)) {
    case IL_INT_COMP:
    case IL_FLOAT_COMP: return 1;
    case IL_LIL_ASSIGN: {
        const ILNode* d = IL_Op(s, 1);
        if (d && (IL_Kind(d) == IL_REG || IL_Kind(d) == IL_OPT_REG))
            return isStackPointerReg(lilGetNodeRegister(d)) ? 0 : 1;
        return 1;
    }
    default: return 0;
    }
}

int32_t gluingNextBBlock(BBlock* p, std::vector<const ILNode*>* glue)
{
    if (!p || !glue)
        fail(__LINE__, LOPT_EXCUSE "gluingNextBBlock : arg is null");
    BBlock* s = getUniqSuccBBlock(p);
    if (!s || !isOptimizableBBlock(s) || s == p)
        return 0;
    if (nest_level(s) > nest_level(p))
        return 0;
    ILNode* stop = nullptr;
    for (ILNode* h = s->Stmt ? IL_ListFirst(s->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        ILNode* st = IL_Op(h, 1);
        if (!isGluingOperation(st) || glue->size() > GLUE_LIST_LIMIT) {
            stop = st;
            break;
        }
        glue->push_back(st);
    }
    if (!stop) {
        merge(p, s);
        gluingNextBBlock(p, glue);
        return 1;
    }
    if (stop == BBlock_GetEndStmt(s, 1))
        return 0;
    if (!BBlock_Split(s, stop))
        return 0;
    merge(p, s);
    return 1;
}

int32_t gluing(BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "gluing : current_bb is null.");
    if (!isOptimizableBBlock(b))
        return 0;
    ILNode* cond = getConditionalNode(b);
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL)
        return 0;
    ILNode* comp = loptcomGetCompFromConditionalInBB(cond);
    if (!comp)
        return 0;
    std::vector<const ILNode*> glue;
    if (!isGluingOperation(comp))
        return 0;
    glue.push_back(comp);
    const ILNode* comp_head = IL_GetStmtHead(comp);
    const ILNode* cond_head = IL_GetStmtHead(cond);
    for (const ILNode* h = IL_NextElement(comp_head); h && h != cond_head; h = IL_NextElement(h)) {
        if (!isGluingOperation(IL_Op(h, 1)))
            return 0;
        glue.push_back(IL_Op(h, 1));
    }
    if (glue.size() > GLUE_LIST_LIMIT)
        return 0;
    BBlock* predicted;
    switch (Lil_GetField(cond, LF_Prediction)) {
    case PREDICT_TAKEN: predicted = getBranchBBlock(b, EDGE_TAKEN); break;
    case PREDICT_NOT_TAKEN: predicted = getBranchBBlock(b, EDGE_NOT_TAKEN); break;
    default: return 0;
    }
    if (!predicted || !isOptimizableBBlock(predicted))
        return 0;
    for (const ILNode* h = predicted->Stmt ? IL_ListFirst(predicted->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        if (!isGluingOperation(IL_Op(h, 1)))
            return 0;
        glue.push_back(IL_Op(h, 1));
    }
    if (glue.size() > GLUE_LIST_LIMIT)
        return 0;
    return gluingNextBBlock(predicted, &glue);
}

void Gluing(void)
{
    glued_away.clear();
    std::vector<BBlock*> work;
    for (BBlock* b = current_scope->DFN_LastBB; b; b = b->Ext->DFN_Prev)
        work.push_back(b);
    for (BBlock* b : work)
        if (std::find(glued_away.begin(), glued_away.end(), b) == glued_away.end())
            gluing(b);
    glued_away.clear();
}
