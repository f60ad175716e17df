/*
 * The MIL form read back: before LIL generation lowers a function, every
 * call of `_builtin_mil_make` in its MIL is exchanged for the node that the
 * call describes (-Plilgen,mil_make).  The walk goes down each statement
 * tree and does nothing more with a node it replaced.  The front end splits
 * nested calls into statements of their own, each leaving its value in a
 * hidden variable: a statement whose call builds an expression is removed,
 * and its node is held for the argument that reads that variable.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/il_make.h"

namespace {

bool IsMilStatementKind(int32_t kind)
{
    switch (kind) {
    case IL_ASSIGN:
    case IL_RETURN:
    case IL_IF:
    case IL_SWITCH:
    case IL_ASSIGNED_GOTO:
    case IL_MIL_PREFETCH:
    case IL_STR_ASSIGN:
    case IL_INFO_LIST:
    case IL_CALL: return true;
    default: return false;
    }
}

void ReplaceInTree(ILNode* n)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_CALL)
        if (ILNode* built = ILMake_BuildFromMilMakeCall(n)) {
            IL_SwapNodes(built, n);
            return;
        }
    IL_ForEachChildToLast(n, ReplaceInTree);
}

} // namespace

void ILMake_ReplaceMilMakeCalls(FunctionRecord* f)
{
    ILMake_BeginReadingFunction(f, true);
    for (BBlock* b = f ? f->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_STMT_LIST)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = head == IL_ListLast(b->Stmt) ? nullptr : IL_NextElement(head);
            ILNode* tree = IL_Op(head, 1);
            ILNode* built = tree && IL_Kind(tree) == IL_CALL ? ILMake_BuildFromMilMakeCall(tree) : nullptr;
            if (!built)
                ReplaceInTree(tree);
            else if (!IsMilStatementKind(IL_Kind(built)) && ILMake_HoldResult(tree, built))
                BBlock_DeleteStmt(tree, 1);
            else
                IL_SwapNodes(built, tree);
            if (!b->Stmt)
                break;
            head = next;
        }
    }
}
