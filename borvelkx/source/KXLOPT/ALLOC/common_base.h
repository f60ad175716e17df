/*
 * Common base registers and common load-constant.  The spill code of global
 * allocation loads the address of a static variable into a fresh temporary
 * before every access; the candidate list carries those address statements
 * from the node builders to the common-base phase, which gives all the loads
 * of one base a single temporary, loaded once where it is first needed on
 * each path.  The load-constant phase unifies preheader temporaries that
 * hold the same floating constant.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_COMMON_BASE_H
#define BORVELKX_KXLOPT_ALLOC_COMMON_BASE_H

#include <cstdint>

#include "BackMain/bit_set.h"

struct DictSymbol;
struct ILNode;

/* One address statement noted by the node builders (in "&RA_MemAddr"). */
struct CommonBaseCandidate {
    ILNode* statement;
    DictSymbol* symbol;
    int32_t offset;
    int32_t byte_size;
    uint32_t may_merge : 1;
    CommonBaseCandidate* next;
};
extern CommonBaseCandidate* RA_CommonBaseCandidates;

void initCommonBaseCandidates(void);
void addCommonBaseCandidate(ILNode* statement, DictSymbol* symbol, int32_t offset, int32_t byte_size,
                            int32_t may_merge);

/* The records of one shared base (in "&RA_MemAddr"). */
struct RA_BaseUse {
    ILNode* stmt;
    uint32_t path;
    RA_BaseUse* next;
};
struct RA_BaseOccurrence {
    ILNode* stmt; /* null: a virtual load point */
    RA_BaseUse* uses;
    uint32_t load_mark;
    RA_BaseOccurrence* next;
};
struct RA_BaseBlock {
    int32_t block_no;
    RA_BaseOccurrence* occurrences;
    RA_BaseBlock* next;
};
struct RA_CommonBase {
    ILNode* pattern;
    RA_BaseBlock* blocks;
    int32_t LoopNo;
    ILNode* base_temp;
    ILNode* base_temp_leaf;
    DictSymbol* AltSymbol;
    int32_t Offset;
    int32_t Size;
    int32_t UnDisp;
    uint32_t IsCommon : 1;
};

/* An access of the given ATTR code reaches offset from its base without a
 * displacement register. */
bool fitsShortDisplacement(int32_t offset, int32_t attr_code);
/* The position of node below its statement head, as 4-bit steps; false when
 * it needs more than eight steps or a list position above 15. */
bool operandPathOfNode(const ILNode* node, uint32_t* path);
ILNode* nodeAtOperandPath(ILNode* stmt_head, uint32_t path);

#endif
