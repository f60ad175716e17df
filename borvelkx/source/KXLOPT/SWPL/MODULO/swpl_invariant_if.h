/*
 * Invariant-IF motion after pipelining: a test that pipelining put in front
 * of an inner loop and that nothing of the outer loop changes is evaluated
 * once before the outer loop, which is copied so that each copy keeps one
 * direction of the test.  The block copy is shared with the peeling of
 * nested loops.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_INVARIANT_IF_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_INVARIANT_IF_H

#include <cstdint>

struct BAG;
struct BBlock;
struct ILNode;
struct Loop;

struct IFMoveInfo {
    BBlock* ifBlock;     /* the test block in the loop */
    BBlock* copiedBlock; /* its copy in the copied loop */
    BBlock* newBlock;    /* the test block before the loop */
    Loop* loop;
    BAG* stmts; /* the statement of the CONDITIONAL first, then the definitions it depends on */
    ILNode* condition;
    int32_t conditionCode;
};

void Swpl_MoveInvariantIFs(void);
int32_t Swpl_CollectOuterLoops(BAG* loops, Loop* loop);
void Swpl_MoveIFsOfLoop(Loop* loop);
IFMoveInfo* Swpl_AnalyzeIF(BBlock* block, Loop* loop);
int32_t Swpl_IsInvariantUse(BAG* stmts, ILNode* use, Loop* loop);
int32_t Swpl_IsInvariantDef(BAG* stmts, ILNode* def, Loop* loop);
BBlock* Swpl_CopyBlock(BBlock* block);
BBlock* Swpl_CopyLoop(Loop* loop, BAG* moves);
/* kept: 1 the not-taken direction, 2 the taken one */
void Swpl_FoldBranch(BBlock* block, int32_t kept);
void Swpl_DeleteUnreachable(BBlock* block);

#endif
