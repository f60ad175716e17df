/*
 * Walks over a procedure's loop tree with a callback, and the tests whether
 * an IL tree or a loop contains a call.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_cfs.h"

void FW_Walk_Loops_PostOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b)
{
    if (!loop)
        return;
    FW_Walk_Loops_PostOrder(loop->FirstChildLoop, callback, a, b);
    FW_Walk_Loops_PostOrder(loop->NextLoop, callback, a, b);
    callback(loop, a, b);
}

void FW_Walk_Loops_PreOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b)
{
    for (Loop* l = loop; l; l = l->NextLoop) {
        callback(l, a, b);
        FW_Walk_Loops_PreOrder(l->FirstChildLoop, callback, a, b);
    }
}

int FW_IL_Has_Call(const ILNode* tree)
{
    bool found = false;
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        found = found || k == IL_CALL || k == IL_LIB_CALL;
    });
    return found ? 1 : 0;
}

int FW_Loop_Has_Call(const Loop* loop)
{
    for (const BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        if (!c->block || !c->block->Stmt)
            continue;
        for (ILNode* head : IL_Stmts(c->block))
            if (FW_IL_Has_Call(head))
                return 1;
    }
    return 0;
}
