/*
 * The general-register summary of LIL statements after global register
 * allocation, shared by the passes that work on physical registers.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_REGS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_REGS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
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

/* With opt_regs, an OPT_REG leaf of a whole register counts as that register
 * (the register leaves of lopt,opt_reg); otherwise it is not seen through. */
LoptRefs LoptSummarize(const ILNode* stmt, bool opt_regs = false);
/* The general register a REG leaf names, or with opt_regs an OPT_REG leaf of
 * a whole register; 0 for any other leaf. */
int32_t LoptRegOfLeaf(const ILNode* leaf, bool opt_regs);
/* Every leaf of general register `from` in the tree names register `to`
 * instead; an OPT_REG leaf is replaced by a reference of the same kind to
 * the new register, whose Object goes on the re-analysis chain with the old
 * one's. */
void LoptRenameRegister(ILNode* tree, int32_t from, int32_t to, bool opt_regs);
/* Takes the statement out of its block; with opt_regs the Objects of its
 * references go on the re-analysis chain first. */
void LoptDeleteStatement(ILNode* head, bool opt_regs);

/* Whether the tree holds an immediate that is revised later (its NeedRevise
 * field, or an offset from the stack pointer). */
bool LoptHasRevisedImmediate(const ILNode* n);
/* Whether a value may stay in R0 across the statement: the expanded forms of
 * revised displacements and offsets borrow R0, so only the plain operations
 * of registers and small immediates, extensions, and loads and stores at
 * plain displacements qualify. */
bool LoptHoldsR0(const ILNode* stmt);

/* The statement of a list element, and the elements of a block in order. */
inline ILNode* LoptStmtOf(ILNode* head) { return IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head; }
std::vector<ILNode*> LoptHeadsOf(const BBlock* b);

/* Calls f on each operand of an inner node, in order; false for a node whose
 * shape has no operands to walk (a leaf). */
template <typename F> bool LoptForEachOperand(const ILNode* n, F f)
{
    const int32_t shape = IL_Shape(n);
    if (shape < IL_SHAPE_UNARY || shape > IL_SHAPE_LIST)
        return false;
    IL_ForEachChild(n, f);
    return true;
}

/* --- Blocks of the function's other scopes -------------------------------------
 * One scope is optimized at a time, but the passes on physical registers (the
 * liveness of the general registers, the copy propagation, the dead-code
 * removal and the load and store deletion) take in every block of the
 * function: a scope's allocation changes what is live at the ends of the
 * blocks around it.  A pass over another scope's block answers the same while
 * the block and what is live at its end stay as they were, so such a block
 * keeps a record of what the passes found there: its register summary, and
 * for each pass the state in which it last changed nothing there.  A pass
 * that changes the block drops its record; the records of a scope's own
 * blocks go when its optimization ends, and all of them when the walk starts
 * a function.  The prologue and epilogue blocks, which every scope's
 * allocation gives its register saves, keep none.  Under dflow,test a record
 * is checked against its block each time it is read. */
struct LoptBlockMemo {
    uint64_t gen = 0;         /* distinct for each record made */
    bool refs = false;        /* the register-leaf form it was taken in */
    uint64_t fingerprint = 0; /* of the statements, when it was made */
    bool has_regs = false;
    LoptRegSet use = 0, kill = 0, dsp = 0;
    bool dead_code_settled = false;
    LoptRegSet dead_code_out = 0;
    bool load_store_settled = false;
    bool self_copies_settled = false;
    /* the copy propagation of the run that starts at the block */
    bool copies_settled = false;
    LoptRegSet copies_out = 0, copies_dsp = 0;
    std::vector<std::pair<const BBlock*, uint64_t>> copies_run;
};
/* Whether b is a block of the scope being optimized (every block is where no
 * scope is). */
bool LoptInScope(const BBlock* b);
/* The record of a block of another scope, made when first asked for; null
 * for a block of the scope, a prologue or epilogue block, and outside a
 * scope's optimization. */
LoptBlockMemo* LoptMemoOf(const BBlock* b, bool opt_regs);
/* A pass changed b: its record goes. */
void LoptMemoChanged(const BBlock* b);
/* Around one scope's optimization. */
void LoptBeginScopeBlocks(void);
void LoptEndScopeBlocks(void);

#endif
