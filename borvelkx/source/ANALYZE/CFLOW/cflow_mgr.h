/*
 * Control-flow analysis (CFLOW) of the function being optimized.
 *
 * A function is cut into scopes; every analysis result belongs to the scope being
 * worked on (current_scope).  The results hang on the blocks' ExtendedBBlock
 * records and on the Scope: depth-first order, dominators and post-dominators,
 * the loop tree with preheaders, exits and back edges, branch probabilities and
 * block counts.  They are recomputed lazily: an edit of the block graph only
 * clears validity flags, and CflowUpdateScope / CflowUpdateLoop recompute what a
 * phase asks for, together with what that depends on.
 *
 * Dominance is answered from the dominator trees (interval numbers of a tree
 * walk), computed in near-linear time; the dominator bit sets of the blocks and
 * the backward-block sets are kept as well for scopes of a moderate size, where
 * their n-squared bits stay small.
 */
#ifndef BORVELKX_ANALYZE_CFLOW_CFLOW_MGR_H
#define BORVELKX_ANALYZE_CFLOW_CFLOW_MGR_H

#include <cstdint>
#include <cstdio>

#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/stretch_setting.h"

struct Loop;

struct BBlockListNode {
    BBlockListNode* next;
    BBlock* block;
    BitSet* LiveSet; /* scope entry and exit cells: Objects live there (data flow) */
    BitSet* DeadSet; /* and Objects of the function's end list that no path reads */
};

struct EdgeListNode {
    EdgeListNode* next;
    BBlock* first;
    BBlock* second;
};

enum { SCOPE_IS_SCOPE_FUNCTION = 1u << 0 };

/* The last cell of a scope's entry or exit list as the last append left it,
 * and the list's count then: good while the count is unchanged (a removal
 * lowers it, and a reset empties the list). */
struct ScopeListTail {
    BBlockListNode* cell;
    int32_t count;
};

struct Scope {
    int32_t ScopeNumber;
    Scope* NextScope;
    Loop* RootLoop;
    int32_t NumOfBBlocks;
    int32_t NumOfRefs;
    int32_t NumOfScopeEntries;
    BBlockListNode* EntryList;
    int32_t NumOfScopeExits;
    BBlockListNode* ExitList;
    BBlock* DFN_FirstBB;
    BBlock* DFN_LastBB;
    uint32_t ScopeFlags;
    FunctionRecord* OwnerFunction;
    void* ExtendedScopeMopt;
    ScopeListTail EntryTail, ExitTail;
};

enum {
    EXT_BB_LOOP_ENTRY = 1u << 0,
    EXT_BB_LOOP_EXIT = 1u << 1,
    EXT_BB_LOOP_PREHEADER = 1u << 2,
    EXT_BB_SCOPE_ENTRY = 1u << 3,
    EXT_BB_SCOPE_EXIT = 1u << 4,
    EXT_BB_VISITED = 1u << 5,
    EXT_BB_CONTAINS_VEC_INST = 1u << 6
};

/* What the phases that lay out a pseudo-vector loop record of its blocks. */
struct VectorizeRecord {
    int32_t KernelMark; /* nonzero for the kernel block */
    int32_t Role;       /* 1 prologue block, 3 epilogue block */
    int32_t Kind;       /* 0 to 3 */
    int32_t SWBaseStep; /* the register-row step of one INC_SWBASE statement */
    /* the marks of a block the software pipeliner made: pipelined (the block
     * carries marks at all), applied, spill code generated in it, the slide
     * pitch and the slide mode */
    int32_t Pipelined, Applied, SpillGen, Pitch, SlideMode;
};

struct ExtendedBBlock {
    int32_t DFN_No;
    BBlock* DFN_Next;
    BBlock* DFN_Prev;
    BBlock* ImmdForwardDominator;
    BBlock* ImmdBackwardDominator;
    BitSet* ForwardDominators;
    BitSet* BackwardDominators;
    BitSet* BackwardBBlocks;
    Scope* BelongingScope;
    Loop* BelongingLoop;
    int32_t NumOfRefs;
    int32_t NumOfRefsWithAlias;
    int32_t NumOfCalls;
    void* DoLoop;
    uint32_t BlockFlags;
    void* RefBlockChain;
    void* Ext_Analyze;
    void* Ext_Mopt;
    void* Ext_Lopt;
    /* Dominator-tree intervals of the last computation (0 = not in the trees),
     * and the computation they belong to. */
    int32_t DomPre, DomPost, PostDomPre, PostDomPost;
    uint32_t DomStamp;
    uint32_t WalkStamp; /* mark of the loop-body walks */
    VectorizeRecord* Ext_Vectorize;
};

/* Statement number of a statement head, which points to it through its order
 * word; numbers grow strictly within a block. */
struct StmtNumber {
    int32_t Order;
    ILNode* Head;
};

/* --- state --------------------------------------------------------------- */
extern int32_t Cflow_DfnValid, Cflow_DominatorsValid, Cflow_LoopsValid, Cflow_BranchProbValid;
extern MemSection* CflowFuncMemSection;
extern MemSection* CflowScopeMemSection;
extern MemSection* CflowLoopMemSection;
extern MemSection* CflowDominatorMemSection;
extern MemSection* CflowBackwardBBlocksMemSection;
extern FILE* Cflow_DumpFile;
extern int32_t Cflow_ScopeCount;       /* scopes made for the current function */
extern Scope* Cflow_NumberedScope;     /* the scope whose blocks are being numbered */
extern int32_t Cflow_DeletionPermitted; /* scope entries and exits may be deleted */
/* Largest scope for which the dominator and backward-block bit sets are kept. */
enum { CFLOW_BITSET_BLOCK_LIMIT = 4096 };

inline ExtendedBBlock* Cflow_Ext(const BBlock* b) { return b->Ext; }

/* The fields a scope's flow graph is read from: a block's depth-first number
 * and successor in the chain, its scope, its scope-boundary flags, and a
 * scope's first block.  They are written only through these, which count a
 * write that changes a value in BBlock_GraphChanges. */
inline void Cflow_SetDfnNo(BBlock* b, int32_t no)
{
    if (b->Ext->DFN_No != no) {
        b->Ext->DFN_No = no;
        BBlock_NoteGraphChange();
    }
}
inline void Cflow_SetDfnNext(BBlock* b, BBlock* next)
{
    if (b->Ext->DFN_Next != next) {
        b->Ext->DFN_Next = next;
        BBlock_NoteGraphChange();
    }
}
inline void Cflow_SetScopeOf(BBlock* b, Scope* s)
{
    if (b->Ext->BelongingScope != s) {
        b->Ext->BelongingScope = s;
        BBlock_NoteGraphChange();
    }
}
inline void Cflow_SetDfnFirst(Scope* s, BBlock* b)
{
    if (s->DFN_FirstBB != b) {
        s->DFN_FirstBB = b;
        BBlock_NoteGraphChange();
    }
}
/* Sets (on) or clears the scope-entry and scope-exit flags of `flags`. */
inline void Cflow_SetBoundaryFlags(ExtendedBBlock* x, uint32_t flags, bool on)
{
    const uint32_t now = on ? x->BlockFlags | flags : x->BlockFlags & ~flags;
    if (now != x->BlockFlags) {
        x->BlockFlags = now;
        BBlock_NoteGraphChange();
    }
}
inline bool Cflow_InScope(const BBlock* b, const Scope* s) { return b->Ext && b->Ext->BelongingScope == s; }

/* --- records and upkeep (cflow_mgr) --------------------------------------- */
/* The dump level of the flow updates (cflow,dump), 0 while Cflow_QuietUpdates
 * is held: the updates the analysis makes for itself are not dumped. */
int32_t Cflow_DumpLevel(void);
extern StretchSetting Cflow_QuietUpdates;
/* The references a scope may hold (cflow,maxrefs, 0 for no limit), no limit
 * while Cflow_WholeFunctionScope is held: a per-procedure pass of the
 * interprocedural analysis takes each function as one scope. */
int32_t Cflow_MaxRefs(void);
extern StretchSetting Cflow_WholeFunctionScope;
void Cflow_ClearValidityFlags(void);
void CflowUpdateScope(int32_t mask);
void CflowUpdateLoop(Loop* loop, int32_t mask);
void CflowUpdateDFN(void);
void CflowUpdateDominators(void);
void CflowUpdateLoops(void);
void CflowUpdateLoopInfo(Loop* loop);
void CflowUpdateBranchProb(void);

void CflowNumberStmts(BBlock* block);
int CflowIsStmtBefore(const ILNode* node1, const ILNode* node2);
int CflowIsSameStmt(const ILNode* node1, const ILNode* node2);
int CflowIsNodeBefore(const ILNode* node1, const ILNode* node2);
/* 1 when both nodes hang under one statement head and node1 is evaluated
 * before node2 in its tree (operands before their operation, left to right);
 * 0 for nodes of different statements or none.  A node is met first by
 * itself, so it answers 1 against itself: callers that must not ask so
 * compare the nodes first. */
int CflowIsNodeBeforeInStmt(const ILNode* node1, const ILNode* node2);
int CflowIsSameStmtPart(const ILNode* node1, const ILNode* node2);

int32_t CflowNumOfScopesOfFunction(const FunctionRecord* f);
int CflowHasSingleScope(void);
int32_t CflowNumOfBBlocks(void);
BBlockListNode* CflowScopeEntryList(void);
int32_t CflowNumOfScopeEntries(void);
BBlockListNode* CflowScopeExitList(void);
int32_t CflowNumOfScopeExits(void);
Loop* CflowRootLoop(void);
/* The same root loop (the one with IsDummyLoop), as the parallelizer asks for it. */
inline Loop* Cflow_ScopeRootLoop(void) { return CflowRootLoop(); }
int CflowIsScopeFunction(void);
BBlock* CflowDFN_FirstBB(void);
BBlock* CflowDFN_LastBB(void);
int32_t CflowDFN_No(const BBlock* block);
Scope* CflowBelongingScope(const BBlock* block);
/* The loop of the basic block that holds the node: the block's innermost loop
 * (the scope's dummy root outside every loop), or none when the node is in no
 * block or its block has no control-flow information. */
Loop* IL_GetBBlockLoop(const ILNode* node);
int CflowScopeStartsWithAssignedGoto(void);
int CflowIsFunctionEndUnreachable(FunctionRecord* f);

BBlockListNode* CflowMakeBBlockListNode(BBlock* block, MemSection* section);
EdgeListNode* CflowMakeEdgeListNode(BBlock* first, BBlock* second, MemSection* section);
Loop* CflowCopyLoop(const Loop* source, Loop* target);

void CflowDumpScope(const Scope* scope, FILE* file);
void CflowDumpExtBBlock(FILE* file, BBlock* block);
void CflowDumpLoopTree(const Scope* scope, FILE* file);
void CflowDumpLoop(const Loop* loop, FILE* file);

/* --- depth-first numbering (dfn) and dead blocks across scopes ----------- */
void reAnalyzeFlowCFLOW(void);
void CflowMakeDFN(void);
void CflowMarkReachable(FunctionRecord* f);
void CflowDeleteUnreachableBBlocks(void);
Scope* CflowScopeOfNewBBlock(BBlock* block);
void CflowRemoveDeadScopeExit(BBlock* exit, int32_t* counter, BBlock** cursor);
void CflowRemoveDeadScopeEntry(BBlock* entry, int32_t* counter, BBlock** cursor);
void CflowRemoveDeadChain(BBlock* block, int32_t* counter);
void CflowDissolveScope(Scope* scope, int32_t* counter, BBlock** cursor);

/* --- dominators (dominator) ------------------------------------------------ */
void CflowComputeDominators(void);
void CflowComputeBackwardBBlocks(void);
int CflowIsDominator(const BBlock* a, const BBlock* b);
int CflowIsPostDominator(const BBlock* a, const BBlock* b);
int CflowIsBackwardBBlock(const BBlock* a, const BBlock* b);
BBlock* CflowImmdForwardDominator(const BBlock* block);
BBlock* CflowImmdBackwardDominator(const BBlock* block);
int CflowNodePrecedes(const ILNode* node1, const ILNode* node2);

/* --- set-up and tear-down (cflow_init) --------------------------------------- */
void Init_Cflow_For_Module(void);
void Init_Cflow_For_Function(void);
void Terminate_Cflow_For_Function(void);
void Init_Cflow_For_Scope_On_Middle(void);
void Terminate_Cflow_For_Scope_On_Middle(void);
void Init_Cflow_For_Scope_On_Low(void);
void Terminate_Cflow_For_Scope_On_Low(void);
void CflowDeletePragmaStmts(BBlock* block);

/* --- branch probabilities and counts (branch) ------------------------------ */
void CflowEstimateBranchProbabilities(void);
void CflowPredictTwoWayBranch(ILNode* last_stmt, BBlock* block);
void CflowEstimateBlockFrequencies(void);
void CflowPushFrequencies(BBlock* block);
BBlock* Control_Equivalent_PostDominator(BBlock* block);

/* --- scopes (scope) ------------------------------------------------------------ */
void CflowDivideFunction(void);
void CflowRedivideFunction(void);
Scope* CflowNewScope(void);
void CflowAddBBlockToScope(BBlock* block);
void CflowAddScopeEntry(Scope* scope, BBlock* block);
void CflowAddScopeExit(Scope* scope, BBlock* block);
void CflowFindScopeEntriesAndExits(void);
void CflowSetDoLoopNumbers(void);
void CflowSequenceInDFN(void);
void CflowSequenceInDFNKeepBranches(void);
void CflowDropPseudoVecDirective(int32_t reason, BBlock* header);
void CflowRebuildScopes(void);

/* --- loop-optimization diagnosis file (diagnosis) --------------------------- */
void CflowOutputLoopDiagnosis(void);
const char* CflowMakeDiagFileName(void);
/* Forgets the file name and that the file was created: the next report starts a new file. */
void CflowResetLoopDiagnosis(void);
void* DiagStrDup(int32_t size);
struct LowLevelLoopInfo* CflowNewLowLevelLoopInfo(MemSection* section);

/* The block sequence in depth-first order (the low-level pass driver's). */
void CflowSetSequenceByDfn(void);
void CflowSetSequenceByDfnForSwitch(void);

/* --- small IR helpers shared by the CFLOW files ----------------------------- */
/* The operand of the block's first or last statement head, or none. */
ILNode* Cflow_EndStmt(const BBlock* block, int first);
bool Cflow_EndsInAssignedGoto(const BBlock* block);
/* The scope's loop tree rebuilt for the interprocedural analyses: every
 * cycle a loop, irreducible ones marked, with their extra entries. */
void Ipa_Make_Loop_Info(void);
/* One empty block in front of every loop header entered from more than one
 * block outside its loop (before the scope's loop tree is built). */
void Ipa_Normalize_Loop_Entries(void);
/* Whether a predecessor of the block ends in an assigned goto. */
int CflowEnteredByAssignedGoto(const BBlock* b);
[[noreturn]] void Cflow_Error(const char* file, int line, const char* text);
#define CFLOW_ERROR(text) Cflow_Error(__FILE__, __LINE__, (text))

#endif
