/*
 * The variable information table of a loop body: every scalar and temporary
 * the body references, classified as the base or the offset of memory
 * accesses or a plain scalar, whether the loop defines it, its liveness
 * around the loop, how its references depend on each other, and, for an
 * induction variable, its increment.  The expansion of a modulo schedule
 * reads it to give each overlapping iteration its own copies and increments.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_VARINFO_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_VARINFO_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Loop;
struct BBlock;
struct Object;
struct RefBlock;
struct Schedule;

enum VarInfoFlag : uint32_t {
    VI_LIVE_AFTER_LOOP = 0x1,   /* L: live on entry to the post-exit block */
    VI_LIVE_AT_EXIT = 0x2,      /* l: live at the exit of the body */
    VI_RECURRENT = 0x4,         /* R: depends across iterations, live on entry to the body */
    VI_RENAMED = 0x8,           /* U: a reference was replaced by its iteration's copy */
    VI_FLOW = 0x10,             /* F: depends within one iteration */
    VI_ANTI = 0x20,             /* A: anti dependence between statements at distance 0 */
    VI_HAS_REGISTER = 0x40,     /* a reference already carries a register number */
    VI_SIMPLE_BASE = 0x80,      /* C: every reference of the base is a simple one */
    VI_COMMONED = 0x100         /* c: the base is commoned between iterations */
};

struct VarInfoTable {
    VarInfoTable* next;
    ILNode* ref;
    int32_t role;   /* '?', 'S', 'B', 'O' */
    int32_t defUse; /* '=' or 'U' */
    uint32_t flags;
    int32_t expansion;
    ILNode* constInc;
    ILNode* oldInc;
    ILNode* newInc;
    ILNode* incStmt;
    int32_t firstCycle;
    int32_t lastCycle;
};

VarInfoTable* VarInfoTable_Build(Loop* loop);
void VarInfoTable_Delete(VarInfoTable* table);
void VarInfoTable_Dump(FILE* f, const VarInfoTable* table);
void VarInfoTable_SetLifetimes(Schedule* s, VarInfoTable* table);
void VarInfoTable_SetExpansion(VarInfoTable* table, int32_t EC);
/* The entry whose variable is the leaf's Object, or none. */
VarInfoTable* VarInfoTable_Find(VarInfoTable* table, const ILNode* leaf);
/* The loop's block after it (the body's other successor). */
BBlock* VarInfo_PostBlock(BBlock* body);

int32_t VarInfo_IsSkippedRefBlock(const RefBlock* rb);
ILNode* VarInfo_FindRef(const RefBlock* rb);
void VarInfo_Classify(VarInfoTable* entry, RefBlock* rb, Object* object, BBlock* body);
void VarInfo_DependenceFlags(VarInfoTable* entry, ILNode* ref, RefBlock* rb, Object* object, BBlock* body);
int32_t VarInfo_SameAssign(const ILNode* a, const ILNode* b);
int32_t VarInfo_FindIncrement(VarInfoTable* entry, Object* object, BBlock* body);
int32_t VarInfo_IsSimpleBase(const RefBlock* rb);

#endif
