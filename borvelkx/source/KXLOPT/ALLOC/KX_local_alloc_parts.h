/*
 * The state of one block of the block-local allocation (KX_local_alloc.cpp)
 * that its register choice (KX_local_alloc_choice.cpp) shares: the block's
 * numbering, the fixed uses, the borrows and the round's outcome.  It is the
 * two files' only, reset for every block.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_KX_LOCAL_ALLOC_PARTS_H
#define BORVELKX_KXLOPT_ALLOC_KX_LOCAL_ALLOC_PARTS_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLilGen/lil_gen.h"
#include "MD/register_table.h"

#define LA_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

namespace la_block {


/* The tables grow by at least these steps and at least double, and the maps
 * grow with their entries, so that a block of many statements is numbered in
 * time and memory linear in its references.  The steps are small: every
 * block starts its tables afresh, and a function of many short blocks
 * spent its allocation clearing tables far wider than the blocks. */
enum { STMT_STEP = 64, TEMP_STEP = 32 };

inline int32_t stmt_capacity, temp_capacity;
inline std::unordered_map<const ILNode*, int32_t> stmt_map;
inline std::unordered_map<int32_t, int32_t> temp_map;
inline ILNode* current_stmt;      /* the top statement being collected */
inline bool in_branch_table;      /* inside the operand of a BRANCH_TABLE */
inline int32_t r0_position = -1;  /* R0's entry in the general list, or -1 */
struct IntCell {
    IntCell* next;
    int32_t value;
};
inline IntCell* r0_demands;
/* A reserved register that an operand bound to it needs at a statement: the
 * position in the general list and the statement. */
struct DemandCell {
    DemandCell* next;
    int32_t position;
    int32_t stmt;
};
inline DemandCell* fixed_demands;
/* The temporaries of the block bound to different registers at different
 * references (or bound at some and free at others): each bound reference
 * reaches its register by a copy, as one in R0 does. */
inline std::unordered_map<int32_t, int32_t> bound_codes;
inline std::unordered_map<int32_t, bool> mixed_binding;
inline BitSet* scratch_set;
inline BitSet* shared_range;
inline bool sharing_mode;
inline uint32_t current_mask = 0xFFFFFF;
/* The statement each DSP register is busy until in the current block, for
 * the registers outside the reserved list. */
inline int32_t dsp_busy[8];
/* The statements at which a value bound to a register of the floating-point
 * list (an argument's, a result's) holds it, one set per entry: the entry is
 * not free for another temporary there. */
inline BitSet** fr_busy;
/* The DSP registers (bit n for register number 67 + n) that global values
 * hold at the end of each block. */
inline std::unordered_map<const BBlock*, uint32_t> dsp_live_out;
inline bool current_branch_table;
inline int32_t current_temp = -1;
/* The registers that the operation defining the current temporary reads
 * after its first operand, when that operation overwrites its first operand
 * and cannot take its operands the other way round (a floating subtraction,
 * division or multiply-and-add).  A register that one of these operands
 * leaves at that very statement is not passed on to the result: the
 * instruction would write the result into it before reading the operand. */
struct HeldOperand {
    int32_t reg_no, kind;
};
inline HeldOperand held_operands[2];
inline int32_t held_operand_count;

/* One allocation round of a block.  A temporary that finds no register ends
 * the round (when the block may still spill) instead of the compilation; the
 * loads that value sharing made redundant and the saves around borrowed
 * registers wait for the round's success, so that a failed round leaves the
 * LIL as it found it. */
inline bool may_spill;
inline int32_t failed_temp = -1;
/* The last resort of a block that no spill lets allocate. */
inline bool take_bound_registers = false;
inline std::vector<ILNode*> shared_loads;
struct Borrow {
    int32_t reg_no, kind;
    int32_t from, to;      /* positions of the statements the register is held over */
    ILNode* first;         /* the save goes before it, */
    ILNode* last;          /* the restore after it; */
    bool keep;             /* none when the range ends or starts in a call */
};
inline std::vector<Borrow> borrows;
inline std::unordered_map<const ILNode*, int32_t> lil_position; /* the block's statements in order */

[[noreturn]] inline void fail(int line, const char* text) { LogicalError(LA_SOURCE, line, 1, text, nullptr); }

inline bool is_leaf_kind(int32_t k) { return k >= IL_BASE_ADDRESS && k <= IL_PAIR; }

/* The register code and part a leaf is bound to (0: none). */
inline int32_t bound_code(const ILNode* leaf) { return lilGetNodeRegister(leaf); }

inline ILNode* statement_of(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

inline BBlock* current_block;

inline bool list_has_register(int32_t reg_no, const ReservedReg* list, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (list[i].reg_no == reg_no)
            return true;
    return false;
}

inline int32_t temp_key(const ILNode* leaf)
{
    switch (IL_Kind(leaf)) {
    case IL_LIL_TEMP:
        return lilTempNumber(leaf);
    case IL_LIL_OPT_TEMP:
        return RP(leaf) ? (int32_t)RP(leaf)->LilSymbol : 0;
    default:
        return -bound_code(leaf);
    }
}

/* The temporary of a key, made when asked for (-1 when there is none). */
int32_t temp_no_of(int32_t key, bool create);

/* The register choice's services that the driver and the rewriting use. */
void compute_dsp_liveness(void);
int32_t choose_spill_victim(int32_t failed);
bool statement_names(ILNode* node, int32_t reg_no);

} // namespace la_block

#endif
