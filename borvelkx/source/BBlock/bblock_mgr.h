/*
 * Basic blocks of the function being compiled: blocks with a statement list and a
 * label list of IL nodes, predecessor and successor edges, and the chain that
 * orders all blocks of the function from its START to its END block.  Every
 * phase that changes control flow does so through these operations, which keep
 * the analyses' validity flags and reference points in step.
 */
#ifndef BORVELKX_BBLOCK_BBLOCK_MGR_H
#define BORVELKX_BBLOCK_BBLOCK_MGR_H

#include <cstdint>
#include <cstdio>

#include "IL_Tree/node_mgr.h"

struct FunctionRecord;
struct ExtendedBBlock;
struct BBlockEdge;

enum BBlockKind {
    BB_OTHER = 0,
    BB_START = 1,
    BB_END = 2,
    BB_FUNC_PRO = 3,
    BB_FUNC_EPI = 4,
    BB_ENTRY_PRO = 5,
    BB_ENTRY_EPI = 6,
    BB_LOOP_HEAD = 7,
    BB_ENTRY = 8,
    BB_LOOP_TAIL = 9,
    BB_MILGEN_DIVIDED = 10
};

/* The DO-loop information of a block (the header of a source DO loop) and of
 * its loop: the trees of the DO statement (the control variable, its bounds,
 * step and trip count), each a tree or null. */
struct DoLoop {
    ILNode* Exprs[5];
};

enum BBlockEdgeKind { EDGE_OTHER = 0, EDGE_TAKEN = 1, EDGE_NOT_TAKEN = 2, EDGE_SWITCH = 3, EDGE_UNCOND = 4 };

struct BBlock {
    int32_t Kind;
    int32_t Number;
    BBlockEdge* HeadPredList;
    BBlockEdge* TailPredList;
    BBlockEdge* HeadSuccList;
    BBlockEdge* TailSuccList;
    BBlock* Sequence;
    BBlock* BackSequence;
    ILNode* Stmt;
    ILNode* Label;
    FunctionRecord* Func; /* the entry record in ENTRY-PRO and ENTRY-EPI blocks */
    void* DoLoop; /* a DoLoop record, or null */
    ExtendedBBlock* Ext;
    float TripCount;
    uintptr_t Words[3];
};

struct BBlockEdge {
    BBlockEdge* Next;
    BBlockEdge* Prev;
    BBlock* BBlock_;
    int32_t Kind;
    float BranchProb;
    /* the other record of the edge (the predecessor record of a successor
     * record and the reverse), or none: a hint that is checked before use */
    BBlockEdge* Mate;
};

extern int32_t BBlock_NumberCounter;

/* Changes of the block graph: every write of a block's edge lists, of an
 * edge's block, of a block's control-flow record and (through the setters of
 * the control-flow manager) of the scopes' depth-first chains, the blocks'
 * numbers, scopes and scope-boundary flags counts one here.  What is made from
 * those fields alone is still current while the count is the one it was made
 * at. */
extern uint64_t BBlock_GraphChanges;
/* Set by every change of the block graph; the interprocedural set-up of a
 * scope clears it before it brings the scope's loops up to date. */
extern int32_t BBlock_ControlFlowChanged;
inline void BBlock_NoteGraphChange(void)
{
    ++BBlock_GraphChanges;
    BBlock_ControlFlowChanged = 1;
}
inline void BBlock_SetEdgeBlock(BBlockEdge* e, BBlock* b)
{
    e->BBlock_ = b;
    BBlock_NoteGraphChange();
}
inline void BBlock_SetExt(BBlock* b, ExtendedBBlock* x)
{
    b->Ext = x;
    BBlock_NoteGraphChange();
}

BBlock* BBlock_New(void);
BBlock* BBlock_InsertOnEdge(BBlock* b1, BBlock* b2);
void BBlock_RetargetCaseLabels(ILNode* switch_stmt, BBlock* old_target, BBlock* new_block);
BBlock* BBlock_Split(BBlock* block, ILNode* stmt);
int32_t BBlock_MergeWithSucc(BBlock* b1, BBlock* b2);
int32_t BBlock_MergeWithSuccLow(BBlock* b1, BBlock* b2);
void BBlock_Delete(BBlock* block);
BBlockEdge* BBlock_Connect(BBlock* b1, BBlock* b2, int32_t kind);
void BBlock_DeleteEdge(BBlock* b1, BBlock* b2);
/* Every edge that leaves the block, each through its own two records. */
void BBlock_DeleteSuccEdges(BBlock* b);
void BBlock_MovePredEdge(BBlockEdge* edge, BBlock* from, BBlock* to);
void BBlock_MovePredEdges(BBlock* from, BBlock* to);
void BBlock_MoveSuccEdge(BBlockEdge* edge, BBlock* from, BBlock* to);
void BBlock_MoveSuccEdges(BBlock* from, BBlock* to);
int32_t BBlock_HasEdge(BBlock* b1, BBlock* b2);
int32_t BBlock_NumSucc(const BBlock* block);
int32_t BBlock_NumPred(const BBlock* block);
ILNode* BBlock_GetEndStmt(const BBlock* block, int32_t first);
void BBlock_InsertStmt(ILNode* position, ILNode* stmt, BBlock* block, int32_t before);
void BBlock_DeleteStmt(ILNode* node, int32_t whole);
ILNode* BBLOCK_NODE_EXTRACT(ILNode* node);
void BBlock_AddLabel(ILNode* label, BBlock* block, int32_t front);
/* Moves every label of `from` to `to` (each to the front of its list when
 * `front` is set, else behind the labels there) and leaves `from` without any. */
void BBlock_MoveLabels(BBlock* from, BBlock* to, int32_t front);
void BBlock_label_node_delete(ILNode* label);
BBlockEdge* BBlock_NewEdge(void);
BBlockEdge* BBlock_AllocEdge(void);
BBlockEdge* BBlock_AppendEdge(BBlockEdge* head, BBlockEdge* edge);
void BBlock_Check(FunctionRecord* f);
void BBlock_DeleteEmptyBlocks(FunctionRecord* f);
void BBlock_SimplifyBranches(FunctionRecord* f);
void BBlock_Dump(FILE* file, BBlock* block);
void BBlock_DumpChain(FILE* file, FunctionRecord* f);
void BBlock_DumpScope(FILE* file);
/* Every block of the current function's chain, each with its control-flow
 * record (dominators, depth-first numbers, loop membership): the block dump of
 * the control-flow dumps. */
void BBlock_DumpAll(FILE* file);
void BBlock_DumpIL(FILE* file, const ILNode* node, int32_t indentation);

/* Renumbers the function's blocks 1, 2, ... in chain order and sets the counter. */
void BBlock_RenumberFunction(FunctionRecord* f);
/* Label keep flag: the label survives the deletion of its block. */
bool BBlock_LabelIsKept(const ILNode* label);
void BBlock_SetLabelKept(ILNode* label);

#endif
