/*
 * The two records that every routine of LIL generation shares: where a
 * lowered value now is (ExpResult) and how the caller will use it
 * (EvalContext).  Every lowering routine has the form
 * routine(MIL node, EvalContext) -> ExpResult and recurses through lilGenExp
 * for its operands, so the lowering of an expression is one recursion over
 * its tree; the statement and call side hands lilGenExp the root of each tree.
 *
 * An ExpResult is a value form (flags without EXP_ADDRESS: the value is in
 * node, or in node and node2 for a two-register value) or an address form
 * (EXP_ADDRESS: base in node, displacement in node2, the memory reference in
 * ref, the access size in size).  A plain value fills only node and flags; no
 * reader looks at the other words then.
 */
#ifndef BORVELKX_KXLILGEN_LIL_EXP_H
#define BORVELKX_KXLILGEN_LIL_EXP_H

#include <cstdint>

struct ILNode;

/* Form bits of ExpResult::flags. */
enum : uint32_t {
    EXP_IN_TARGET = 0x01,          /* already stored into the enclosing assignment's destination */
    EXP_ADDRESS = 0x02,            /* address form */
    EXP_SIZE_IS_NODE = 0x04,       /* with EXP_ADDRESS: size is a node */
    EXP_FLOATING_IN_2_REGS = 0x08, /* a double in two general registers */
    EXP_INTEGER_IN_2_REGS = 0x10,  /* a 64-bit integer in two registers */
    EXP_ACCUM_4 = 0x20,            /* a 4-byte accumulator value */
    EXP_ACCUM_IN_2_REGS = 0x40,    /* an 8-byte accumulator value in two registers */
    EXP_PACKED = 0x80              /* with EXP_ADDRESS: inside a packed structure, may be unaligned */
};

struct ExpResult {
    ILNode* node;  /* value, or the base of an address */
    ILNode* node2; /* second register of a pair, or the displacement */
    ILNode* ref;   /* address form: the memory reference for the LOAD/STORE */
    uintptr_t size; /* address form: access bytes, or an ILNode* with EXP_SIZE_IS_NODE */
    uint32_t flags;
};

/* Bits of the context word; most are also the flags of the node maker lilMakeNode. */
typedef uint32_t EvalContext;
enum : uint32_t {
    EXP_BARE_NODE = 0x4,
    EXP_MULTI_USE = 0x8,
    EXP_NEED_MEMORY = 0x10,
    EXP_AS_STATEMENT = 0x20,
    EXP_INTO_OPERAND1 = 0x40,
    EXP_DISCARD_VALUE = 0x80,
    EXP_LOWER_32_ONLY = 0x100,
    EXP_INTO_OPERAND2 = 0x800,
    EXP_MAC_CANDIDATE = 0x1000,
    EXP_COMP_VALUE = 0x8000,
    EXP_WIDE_TEMP = 0x100000,
    EXP_RETURN_TARGET = 0x1000000,
    EXP_NEW_REGISTER = 0x2000000,
    EXP_TO_STACK_ARGS = 0x4000000,
    EXP_ACCUM_AS_FIXED = 0x8000000,
    EXP_RESULT_IN_T = 0x10000000,
    EXP_GBR_RELATIVE = 0x20000000,
    EXP_MAP_NO_GBR = 0x40000000,
    EXP_MAP_NONE = 0x80000000u
};

/* The single entry through which every MIL expression becomes LIL. */
ExpResult lilGenExp(ILNode* node, EvalContext context);

#endif
