/*
 * Block questions and edits of the branch passes.  A block whose only
 * successor edge is UNCOND reaches it without a statement of its own; a
 * CONDITIONAL that guards a store is no branch.
 */
#include "KXLOPT/BRANCH/loptbranch.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_bblock.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// An empty block has a null Stmt, so that is tested before the end statement is asked for; callers
// read a null result as a block with nothing in it.
ILNode* last_stmt(const BBlock* b) { return b->Stmt ? BBlock_GetEndStmt(b, 0) : nullptr; }

} // namespace

// Bare compares and bit or float tests count as branches just as gotos do, so the passes that ask
// here leave them in place too.
int32_t nodeIsBranch(const ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "nodeIsBranch: node is null.");
    switch (IL_Kind(n)) {
    case IL_ASSIGNED_GOTO:
    case IL_LIL_ASSIGNED_GOTO:
    case IL_BRANCH_TABLE:
    case IL_INT_COMP:
    case IL_BIT_TEST:
    case IL_FLOAT_TEST:
    case IL_GOTO:
        return 1;
    case IL_CONDITIONAL: {
        /* a conditional store is not a branch */
        const ILNode* guarded = IL_Op(n, 3);
        // Operand 3 holds what the CONDITIONAL guards. A LIL_ASSIGN there whose operand 1 is a
        // STORE gives 0; a missing operand, another kind of node or an assignment to something
        // other than a STORE gives 1.
        const ILNode* d = guarded && IL_Kind(guarded) == IL_LIL_ASSIGN ? IL_Op(guarded, 1) : nullptr;
        return d && IL_Kind(d) == IL_STORE ? 0 : 1;
    }
    default:
        return 0;
    }
}

int32_t lastStmtIsBranch(const BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "lastStmtIsBranch: bblock is null.");
    const ILNode* s = last_stmt(b);
    if (!s)
        return 0;
    if (IL_Kind(s) == IL_COMBINE) {
        // One branching element is enough, wherever it stands in the COMBINE.
        for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            if (nodeIsBranch(e))
                return 1;
        return 0;
    }
    return nodeIsBranch(s);
}

// Counts the elements of the statement list: a COMBINE is one statement however many elements it
// holds, and an empty block gives 0.
int32_t numOfStmtInBB(const BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "numOfStmtInBB: bblock is null.");
    int32_t n = 0;
    if (b->Stmt)
        for (const ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
            ++n;
    return n;
}

ILNode* getConditionalNode(const BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "getConditionalNode: bblock is null.");
    switch (b->Kind) {
    case BB_OTHER:
    case BB_FUNC_PRO:
    case BB_ENTRY_PRO:
    case BB_LOOP_HEAD:
    case BB_LOOP_TAIL:
        break;
    default:
        return nullptr;
    }
    if (BBlock_NumSucc(b) != 2)
        return nullptr;
    ILNode* s = last_stmt(b);
    if (!s)
        return nullptr;
    // For a COMBINE the result is its last element, not the COMBINE itself, so a caller that wants
    // to delete the statement has to tell the two cases apart.
    if (IL_Kind(s) == IL_COMBINE) {
        ILNode* e = IL_ListLast(s);
        if (!e)
            fail(__LINE__, LOPT_EXCUSE "getConditionalNode: child is null.");
        return e;
    }
    return IL_Kind(s) == IL_CONDITIONAL ? s : nullptr;
}

BBlock* getBranchBBlock(const BBlock* b, int32_t edge_kind)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "getBranchBBlock: bblock is null.");
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == edge_kind)
            return e->BBlock_;
    return nullptr;
}

// A block that reaches its one successor by an explicit GOTO gives null as well; MergeSameBBlock
// relies on this to pair only blocks that fall through.
BBlock* getUniqSuccBBlock(const BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "getUniqSuccBBlock: bblock is null.");
    if (BBlock_NumSucc(b) != 1 || lastStmtIsBranch(b))
        return nullptr;
    return b->HeadSuccList->BBlock_;
}

// The entry prologue and entry epilogue kinds land in the default case and give 0, unlike their
// FUNC counterparts. A block without Ext has no scope flags to test and passes on its kind alone.
int32_t isOptimizableBBlock(const BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "isOptimizableBBlock: bblock is null.");
    switch (b->Kind) {
    case BB_OTHER:
    case BB_FUNC_PRO:
    case BB_FUNC_EPI:
    case BB_LOOP_HEAD:
    case BB_LOOP_TAIL:
        break;
    default:
        return 0;
    }
    if (b->Ext && (b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)))
        return 0;
    return 1;
}

void registerBBlockToReanalyze(BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "registerBBlockToReanalyze:bblock null.");
    if (!b->Ext)
        return;
    for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        if (rb->Object)
            RegisterObjectToReanalyze(rb->Object);
}

int32_t moveBBlockLabel(BBlock* dst, BBlock* src)
{
    if (!dst || !src)
        fail(__LINE__, LOPT_EXCUSE "moveBBlockLabel: bblock is null.");
    if (!src->Label)
        return 0;
    while (ILNode* label = IL_ListFirst(src->Label)) {
        // The label leaves the list of src before dst takes it, and the loop reads the head again
        // each round, so it ends when src has no label left.
        IL_DetachNode(label);
        BBlock_AddLabel(label, dst, 0);
        if (IL_ListFirst(src->Label) == label)
            break; /* the list did not shrink: never loop */
    }
    return 1;
}

void bblockAllSuccListCopy(BBlock* dst, BBlock* src)
{
    if (!dst || !src)
        fail(__LINE__, LOPT_EXCUSE "bblockAllSuccListCopy : bblock is null.");
    for (const BBlockEdge* e = src->HeadSuccList; e; e = e->Next) {
        // The probability is copied only onto an edge that BBlock_Connect really returned.
        BBlockEdge* made = BBlock_Connect(dst, e->BBlock_, e->Kind);
        if (made)
            made->BranchProb = e->BranchProb;
    }
}

int32_t mergeOrCopyBBlock(BBlock* pred, BBlock* succ, int32_t reg)
{
    if (!pred || !succ)
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock :BBlock is null.");
    if (pred == succ)
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock: same BBlock.");
    // The copies go to the end of pred: behind a branch they would come too late, and with a
    // second successor they would also run on a path that never led to succ.
    if (lastStmtIsBranch(pred))
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock: branch stmt not exist.");
    if (BBlock_NumSucc(pred) != 1)
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock : pred has too many succs.");
    if (pred->Kind == BB_FUNC_EPI || pred->Kind == BB_ENTRY_EPI)
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock: invalid pred bblock kind.");
    if (succ->Kind == BB_FUNC_PRO || succ->Kind == BB_ENTRY_PRO)
        fail(__LINE__, LOPT_EXCUSE "mergeOrCopyBBlock: invalid succ bblock kind.");
    if (succ->Stmt)
        for (ILNode* h : IL_Stmts(succ)) {
            // The list elements are holders whose operand 1 is the statement. It is copied, not
            // moved, because succ may still serve other predecessors.
            ILNode* copy = IL_CopyTree(IL_Op(h, 1));
            BBlock_InsertStmt(nullptr, copy, pred, 0);
            if (reg)
                Register_RefPoints_Of_Tree(copy);
        }
    // The old edge goes first, so that pred ends up with the edges of succ alone: if succ leads to
    // h (taken) and x (not taken), pred then leads to h and x in that order. If succ also loops to
    // itself, pred gets a new edge to it and succ survives the count below.
    BBlock_DeleteEdge(pred, succ);
    bblockAllSuccListCopy(pred, succ);
    if (succ->Kind == BB_FUNC_EPI || succ->Kind == BB_ENTRY_EPI)
        pred->Kind = succ->Kind;
    /* the successor's statements now end the predecessor: so does its mark */
    if (LoptBBlockRecord* to = Lopt_BBlockRecord(pred))
        if (const LoptBBlockRecord* from = Lopt_BBlockRecord(succ))
            to->NodeSequenceMark = from->NodeSequenceMark;
    // With two predecessors before the call one is left here and succ stays; with one, none is
    // left. The labels must move before the delete, or jumps to them would lose their target.
    if (BBlock_NumPred(succ) < 1) {
        moveBBlockLabel(pred, succ);
        BBlock_Delete(succ);
        return 1;
    }
    return 0;
}
