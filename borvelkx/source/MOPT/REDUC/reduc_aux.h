/*
 * The toolbox that the loop passes working on one loop share (the
 * induction-variable reduction and variablization): their work memory by kind,
 * temporaries whose definitions go to the end of the loop's preheader (equal
 * expressions sharing one), the structural comparison of expression trees, and
 * the loop facts those passes ask (is a leaf invariant, does a block run in
 * every iteration, which statements step a basic induction variable).
 */
#ifndef BORVELKX_MOPT_REDUC_AUX_H
#define BORVELKX_MOPT_REDUC_AUX_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;
struct MemSection;
struct Object;

/* The kinds of work memory and their records. */
enum {
    MEM_INDUCTION_VAR = 0, /* InductionVar records of the reduction */
    MEM_BASE_POINT = 1, /* BasePoint records: uses of an induction variable */
    MEM_CELL3 = 2, /* three-field cells (no user) */
    MEM_SUBSET = 3, /* SubsetElement records of the subset division */
    MEM_LIST = 4, /* ReducListCell */
    MEM_CANDIDATE = 5, /* ReducCandidate */
    MEM_BLOCK = 6, /* ReducBlockCell */
    MEM_KIND_COUNT = 7
};

/* The size every InductionVar, BasePoint and SubsetElement record fits in. */
enum { REDUC_RECORD_BYTES = 160 };

struct ReducListCell {
    void* Item;
    ReducListCell* Next;
    uintptr_t Word1, Word2; /* the caller's */
};
struct ReducCandidate {
    Object* Object_;
    ReducListCell* Updates;
    ReducCandidate* Next;
};
struct ReducBlockCell {
    BBlock* Block;
    ReducBlockCell* Next;
};

extern MemSection* MemManager[MEM_KIND_COUNT];
/* The loop the calling pass works on. */
extern Loop* ReducCurrentLoop;
/* The preheader assignments GetPreheaderTemp made in this run. */
enum { MAX_PREHEADER_ASSIGNS = 64 };
extern ILNode* PreheaderAssigns[MAX_PREHEADER_ASSIGNS];
extern int32_t PreheaderAssignCount;
/* The BYTE_INDEX and SCALE_INDEX parents of the loop variables' references,
 * newest first. */
extern ReducListCell* IndexedAddressList;

void CreateReducMemory(int32_t kind);
void* newReducMemory(int32_t kind);
void DeleteReducMemory(int32_t kind);

ILNode* MakeTempAssign(const ILNode* expression, Object** object, ILNode** reference);
/* A new temporary assigned the value (taken out of its place) just before
 * the statement of block b; its references are registered. */
Object* AssignToTempBefore(ILNode* value, ILNode* stmt, BBlock* b);
void AppendToPreheader(ILNode* stmt);
void RecordPreheaderAssign(ILNode* assign);
ILNode* GetPreheaderTemp(ILNode* expression);
ILNode* FindTempDefinition(ILNode* node);
void SplitBaseAndOffset(ILNode* node, ILNode** base, ILNode** offset);

void AddIndexedAddress(ILNode* reference);
void RemoveIndexedAddress(ILNode* index);

bool IsSameExpressionTree(const ILNode* a, const ILNode* b);
bool ContainsNodeInArith(const ILNode* tree, const ILNode* node);
ILNode* FindObjectRefInArith(const Object* object, ILNode* tree);
bool IsAssignDestination(const ILNode* node);
int32_t GetIndexScale(const ILNode* index);
bool IsDisplacementInRange(int64_t value, const ILNode* node);

bool IsInvariantLeaf(const ILNode* node);
bool IsAlwaysExecutedInLoop(const BBlock* block, const Loop* loop);
ReducListCell* FindInductionUpdates(Object* object, Loop* loop);

#endif
