/*
 * What the blocks of a loop pipelined on slide registers need once the
 * slide registers are in their leaves: base offsets normalized after load
 * removal, and pair accesses whose two registers do not form an aligned
 * pair split into two 8-byte accesses.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PVP_FIXUPS_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PVP_FIXUPS_H

#include <cstdint>

struct BAG;
struct BBlock;
struct ILNode;
struct Object;
struct LoadRemovalInfoSet;

/* ---- base offset normalization ---- */
struct OffsetInfo {
    ILNode* Stmt;   /* the LIL_STMT_HEAD */
    ILNode* Update; /* the constant of a base update in the statement */
    ILNode* Disp;   /* the constant displacement of an access */
    int32_t Combined;
};
struct LoadRemovalOffsetInfo {
    struct Object* Object;
    ILNode* FirstRef;
    BAG* Offsets;
    int32_t Uncombine;
};

void LoadRemoval_NormalizeOffsets(BBlock* A, BBlock* B, BBlock* C, LoadRemovalInfoSet* loadRemoval);
void LoadRemoval_CollectOffsets(BAG* set, BBlock* X);
ILNode* Swpl_UpdateIncrement(ILNode* assign);
ILNode* Swpl_ConstOperand(ILNode* node);
void LoadRemoval_DumpOffsetSet(BAG* set);
LoadRemovalOffsetInfo* LoadRemovalOffsetInfo_Create(struct Object* o, ILNode* first);
OffsetInfo* OffsetInfo_Create(ILNode* stmt);
void LoadRemovalOffsetInfoSet_Delete(BAG* set);
void LoadRemovalOffsetInfo_Delete(LoadRemovalOffsetInfo* e);
void OffsetInfo_Delete(OffsetInfo* o);

/* ---- pair access partition ---- */
void PVPAlloc_PartitionBlock(BBlock* block);
void PVPAlloc_PartitionStmt(ILNode* node);
/* The register written into a leaf, 0 for none. */
int32_t Swpl_RegisterOfLeaf(const ILNode* node);

#endif
