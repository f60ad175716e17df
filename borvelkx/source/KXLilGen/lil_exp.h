/*
 * The records that every routine of LIL generation shares: where a lowered
 * value now is (Result), which memory operand an access goes through
 * (MemOperand) and how the caller will use a value (the evaluation context).
 * Every lowering routine has the form routine(MIL node, context) -> Result and
 * recurses through lilGenExpr for its operands, so the lowering of an
 * expression is one recursion over its tree; the statement and call side hands
 * lilGenExpr the root of each tree.
 *
 * A Result holds one node per register of the value's category (a two-word
 * value in memory order, the word at the lower address first) and a flag word.
 * A MemOperand is base, displacement, the reference node of the access, the
 * access size and a flag word.
 */
#ifndef BORVELKX_KXLILGEN_LIL_EXP_H
#define BORVELKX_KXLILGEN_LIL_EXP_H

#include <cstdint>

struct ILNode;

/* Flag bits of Result::flags. */
enum : uint32_t {
    RESULT_STORED = 0x01,          /* already stored into the enclosing assignment's destination */
    RESULT_FLOATING_IN_2_REGS = 0x08, /* a double in two general registers */
    RESULT_LOW_WORD_ONLY = 0x10,   /* a two-word integer of which only the low word is wanted */
    RESULT_ACCUM_4 = 0x20,         /* a 4-byte accumulator value in integer form */
    RESULT_ACCUM_IN_2_REGS = 0x40  /* an 8-byte accumulator value in two registers */
};

struct Result {
    ILNode* part[4];
    uint32_t flags;
};

/* Flag bits of MemOperand::flags. */
enum : uint32_t {
    MEMOP_IN_MEMORY = 0x02,   /* accessed through LOAD/STORE (a stack slot of the frame, or memory) */
    MEMOP_SIZE_IS_NODE = 0x04, /* size holds a node that computes the size */
    MEMOP_PACKED = 0x80       /* a member of a packed structure: the access may be unaligned */
};

struct MemOperand {
    ILNode* base;
    ILNode* offset;
    ILNode* ref;
    uintptr_t size; /* bytes, or an ILNode* with MEMOP_SIZE_IS_NODE */
    uint32_t flags;
};

/* Bits of the evaluation context word; bits that a routine does not interpret
 * pass through it unchanged. */
typedef uint32_t EvalContext;
enum : uint32_t {
    CONTEXT_DEFAULT = 0,
    CONTEXT_REGISTER_TARGET = 0x2,
    CONTEXT_NOT_REQUIRES_LEAF = 0x4,
    CONTEXT_GLOBAL_TEMP = 0x8,
    CONTEXT_STORAGE = 0x10,
    CONTEXT_NO_RESULT = 0x20,
    CONTEXT_TARGET_1ST_OPERAND = 0x40,
    CONTEXT_VALUE_NOT_NEEDED = 0x80,
    CONTEXT_LOWER_32_ONLY = 0x100, /* only the lower word of a 64-bit value is used */
    CONTEXT_TARGET_2ND_OPERAND = 0x800,
    CONTEXT_MAC_CANDIDATE = 0x1000,
    CONTEXT_NO_SIGN_EXTEND = 0x4000,
    CONTEXT_COMP_VALUE = 0x8000, /* a comparison's truth value is wanted, not a branch */
    CONTEXT_WORD_TEMP = 0x100000,
    CONTEXT_RETURN_TARGET = 0x1000000,
    CONTEXT_FRESH_TEMP = 0x2000000,
    CONTEXT_TO_STACK_ARGS = 0x4000000,
    CONTEXT_DSP_REGISTER = 0x8000000,
    CONTEXT_RESULT_IN_T = 0x10000000,
    CONTEXT_GBR_RELATIVE = 0x20000000,
    CONTEXT_MAP_NO_GBR = 0x40000000,
    CONTEXT_MAP_NONE = 0x80000000
};

/* The single entry through which every MIL expression becomes LIL. */
Result lilGenExpr(ILNode* node, EvalContext context);

#endif
