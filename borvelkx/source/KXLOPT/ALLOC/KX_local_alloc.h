/*
 * The block-local register allocator: after global allocation the temporaries
 * that remain in the LIL live within one basic block, and each gets one of the
 * few registers that global allocation reserved for them.  The tables below
 * hold one block at a time; they live in "&ra_laMemSection", flushed after
 * every block.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_KX_LOCAL_ALLOC_H
#define BORVELKX_KXLOPT_ALLOC_KX_LOCAL_ALLOC_H

#include <cstdint>
#include <vector>

#include "BackMain/bit_set.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"

struct BBlock;
struct ILNode;

enum : int32_t { LA_USE = 2, LA_DEF = 4 };
enum : int32_t { LA_STMT_ORDINARY = 1, LA_STMT_CALL = 8 };
/* LA_VALUE_SHARED: the register came from value sharing, and the temporary's
 * loading definition is gone from its reference list. */
enum : uint32_t { LA_VALUE_SHARED = 0x1, LA_FIXED_REGISTER = 0x40, LA_IN_BRANCH_TABLE = 0x2000000 };
enum : int32_t { LA_VALUE_LITERAL = 1, LA_VALUE_IMMEDIATE = 8 };

struct LocalStmt {
    int32_t StmtNo;
    int8_t StmtKind;
    int32_t Word1, Word2;
    ILNode* Stmt;
    int32_t Pressure;
};

struct LocalRef {
    int32_t Mode;
    LocalRef* Prev;
    LocalRef* Next;
    int32_t TempNo;
    int32_t StmtNo;
    ILNode* Node;
};

struct LocalTemp {
    int32_t Reg;
    uint32_t Kind; /* RegKind bits 0-15, class bits 16-20, value kind bits 21-28 */
    uint32_t Flags;
    LocalRef* FirstRef;
    LocalRef* LastRef;
    int32_t Value, ValueOffset;
    uint32_t ClassMask;
    int32_t Key;
};

inline int32_t LocalTemp_RegKind(const LocalTemp* t) { return (int32_t)(t->Kind & 0xFFFF); }
inline int32_t LocalTemp_Class(const LocalTemp* t) { return (int32_t)((t->Kind >> 16) & 0x1F); }
inline int32_t LocalTemp_ValueKind(const LocalTemp* t) { return (int32_t)((t->Kind >> 21) & 0xFF); }

extern MemSection* ra_laMemSection;
extern LocalStmt* LA_Stmts;
extern int32_t LA_StmtLast;
extern LocalTemp* LA_Temps;
extern int32_t LA_TempLast;
extern BitSet** LA_BusySets; /* one per general-list entry */
/* The list lengths in force for the block-local allocation. */
extern int32_t LA_ReservedGR, LA_ReservedFR, LA_ReservedDSP;

/* The driver and its memory section. */
void localAllocate(void);
void createLocalAllocSection(void);
void deleteLocalAllocSection(void);
void flushLocalAllocSection(void);
void initializeLocalAllocBlock(void);
void localAllocStmt(ILNode* stmt);
/* One block through collection, busy sets, assignment and rewriting. */
void localAllocateBlock(BBlock* block);

/* Reference collection. */
void collectLocalUses(ILNode* source);
void collectLocalTarget(ILNode* target, int32_t mode);
void recordLocalReference(ILNode* leaf, int32_t mode);
void recordLocalCall(ILNode* call);
void buildLocalBusySets(BBlock* block);
int32_t isReservedRegister(int32_t reg_no, int32_t list);

/* Register choice and rewriting. */
void assignLocalTemps(void);
void chooseLocalRegister(int32_t temp_no, int32_t first, int32_t last);
int32_t pickReservedGR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind);
int32_t pickReservedFR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind);
int32_t pickReservedDR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind);
int32_t pickReservedDSP(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind);
int32_t pickReservedAccumulator(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind);
int32_t shareValueRegister(int32_t temp_no);
int32_t borrowFreeRegister(int32_t list, int32_t first, int32_t last, int32_t* number, int32_t* kind);
int32_t reuseLoadTarget(int32_t temp_no);
void rewriteLocalTemps(void);
void rewriteLocalTempsOptReg(void);

/* Spill code of the block-local allocation (local_spill.cpp).  When a block
 * needs more registers than the reserved lists and the borrowed registers
 * give, one temporary goes to a frame slot: every statement that refers to it
 * gets a temporary of its own, loaded from the slot just before (a use) and
 * stored to it just after (a definition), and the block is allocated again.
 * Slots are the function's; a block takes them again from the first. */
void laBeginSpillFunction(void);
void laBeginSpillBlock(void);
/* Whether the temporary (its key) is one of the spill code's own. */
bool laIsSpillPiece(int32_t key);
/* Whether the temporary can go to the frame: a general, single-precision or
 * double-precision value defined in the block before its first use, referred to by at least
 * two statements, each definition in a statement after which code can be
 * placed in the block, the stack pointer unchanged in between. */
bool laCanSpillTemp(const LocalTemp* temp);
/* Whether the statement sets the stack pointer, from which the slots are
 * addressed; whether the statement runs with the stack pointer of the
 * function's body (after the entry's update, before a return's). */
bool laMovesStackPointer(const ILNode* stmt);
bool laFrameIsSetAt(ILNode* stmt);
void laSpillTemp(const LocalTemp* temp, BBlock* block);
/* Where code that must not come between a statement and the copies into or
 * out of R0 that serve it goes: the first of the copies before it, the last
 * of those after it (the frame access may route its offset through R0). */
ILNode* laSpillAnchorBefore(ILNode* stmt);
ILNode* laSpillAnchorAfter(ILNode* stmt);
/* Whether the statement writes R0 (alone or as part of a pair). */
bool laDefinesR0(const ILNode* stmt);
/* A 4-byte frame slot that no earlier spill code of the block holds. */
int32_t laTakeSlot(void);
/* Saves a borrowed register (general, a single half or a whole double
 * register, the halves in the two slots) to the frame before the first
 * statement and restores it after the last. */
void laSaveAroundBorrow(int32_t reg_no, int32_t kind, ILNode* first_stmt, ILNode* last_stmt, BBlock* block,
                        const int32_t slots[2]);

/* One word of a register (a general register, or a single half of a double
 * one) stored to or loaded from a 4-byte frame slot, as a statement; and its
 * placement before or after an anchor statement, or, without one, at the
 * start (before) or the end of the block. */
ILNode* laSlotStmt(int32_t reg_no, int32_t part, int32_t slot, bool store, int32_t depth = 0);
/* The same with the register leaf given. */
ILNode* laSlotStmtOf(ILNode* reg, int32_t part, int32_t slot, bool store, int32_t depth);
/* How far the pushes of call arguments stand below the frame before (or
 * after) the statement; without one, at the block's start (or end). */
int32_t laPushDepthAt(BBlock* block, ILNode* stmt, bool after);
void laPlaceStmt(ILNode* stmt, ILNode* anchor, BBlock* block, bool before);
/* The statements, in order, that store a DSP register into its frame slot
 * or load it back, through a general register of the DSP address set. */
std::vector<ILNode*> laDspSlotStmts(int32_t reg_no, int32_t kind, int32_t scratch, int32_t slot, bool store,
                                    int32_t depth);

/* Services shared with the allocation without optimization. */
ILNode* laMakeRegisterLeaf(int32_t reg_no, int32_t kind, const ILNode* typed_like);
ILNode* laMakeCopy(ILNode* target, ILNode* source, const ILNode* typed_like);
void laReplaceLeaf(ILNode* old_leaf, ILNode* new_leaf);
int32_t laRegisterClassOf(const ILNode* leaf);
/* Every leaf under a statement or expression, the argument registers' values
 * included, in operand order; visit may replace the leaf it is given. */
template <class F> void laForEachLeaf(ILNode* n, F& visit)
{
    if (!n)
        return;
    const int32_t k = IL_Kind(n);
    if (k >= IL_BASE_ADDRESS && IL_Shape(n) == IL_SHAPE_LEAF) {
        visit(n);
        return;
    }
    IL_ForEachChild(n, [&visit](ILNode* c) { laForEachLeaf(c, visit); });
}

#endif
