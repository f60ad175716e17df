/*
 * The general-register summary of LIL statements after global register
 * allocation, shared by the passes that work on physical registers.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_REGS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_REGS_H

#include <cstdint>
#include <vector>

#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"

struct BBlock;

/* Bit r stands for general register number r (1 R0 ... 16 R15). */
typedef uint32_t LoptRegSet;
constexpr LoptRegSet LOPT_ALL_GPR = 0x1FFFEu;
inline bool LoptIsGpr(int32_t r) { return r >= 1 && r <= 16; }
inline LoptRegSet LoptBit(int32_t r) { return (LoptRegSet)1u << r; }

/* What one statement does to the general registers. */
struct LoptRefs {
    LoptRegSet use = 0;   /* read */
    LoptRegSet def = 0;   /* written, a call's clobbers included */
    LoptRegSet kill = 0;  /* certainly written (for liveness) */
    LoptRegSet fixed = 0; /* referenced where the register may not change */
    bool opaque = false;
    bool call = false;
};

LoptRefs LoptSummarize(const ILNode* stmt);

/* The statement of a list element, and the elements of a block in order. */
inline ILNode* LoptStmtOf(ILNode* head) { return IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head; }
std::vector<ILNode*> LoptHeadsOf(const BBlock* b);

#endif
