/*
 * Leaf services of the low-level passes.
 */
#ifndef BORVELKX_KXLOPT_REDUCE_LOPT_LEAF_SERVICES_H
#define BORVELKX_KXLOPT_REDUCE_LOPT_LEAF_SERVICES_H

#include <cstdint>

struct ILNode;

/* 1 when the new leaf may stand in the old one's place in its statement
 * (a query: the caller puts it there).  Both leaves are OPT_REGs of whole
 * registers that no plain register leaf also names, and:
 * - R1 to R14 for one another, outside the operands whose register the
 *   instruction fixes;
 * - R0 or R15 on either side only in an operation that takes any general
 *   register there (a copy, an add or subtract, a logical operation of two
 *   registers, a NOT; no LOAD, STORE or compare), with no immediate still to
 *   be revised and no frame adjustment (the code generator takes R0 for
 *   those); R15 only where the old leaf is read, never as a definition;
 * - the DSP data registers X0, X1, Y0, Y1, M0, M1 for one another in the
 *   operands and the destination of a DSP operation, the new register
 *   inside the register group that the operation takes at that place.  The
 *   accumulators A0 and A1 are refused: the data flow does not follow their
 *   guard parts A0G and A1G, which an operation on them reads and writes.
 * - before allocation, a floating variable (LIL_OPT_ID or LIL_OPT_TEMP of a
 *   local, parameter or temporary with no alias, bound to no register) for
 *   another of the same type, a double's register pair kept one variable:
 *   as the destination of a LIL_ASSIGN, an operand of a floating operation
 *   (copy, add, subtract, multiply, divide, negate, absolute value, square
 *   root, compare, multiply-add) or the value a STORE writes.  The register
 *   the allocator gives the multiply-add's first factor (FR0) and its
 *   addend's tie to the destination are set later, on the renamed names.
 * Everything else is refused. */
int32_t replaceOperandInStmt(ILNode* old_leaf, ILNode* new_leaf);
/* The DSP data registers' part of replaceOperandInStmt with the accumulators
 * A0 and A1 taken too, on either side, inside the register group of the
 * operation at that place; for the callers that follow the guard parts
 * themselves. */
int32_t replaceDspOperandInStmt(ILNode* old_leaf, ILNode* new_leaf);
/* 1 for an OPT_ID, OPT_TEMP, LIL_OPT_ID, LIL_OPT_TEMP or OPT_REG leaf. */
int32_t isOptVariableLeaf(const ILNode* node);
/* An OPT_REG of a whole general register R1 to R14 that no plain register
 * leaf of the scope also names (LoptScanRegLeaves). */
bool LoptIsPlainGeneralRegister(const ILNode* leaf);
/* The statement reads or writes the T bit through an operation of its own:
 * a compare, an add or subtract with carry or borrow, a shift through T. */
bool LoptTouchesImpliedT(const ILNode* stmt);
/* The same test with R0 also taken. */
bool LoptIsPlainGeneralRegisterOrR0(const ILNode* leaf);

#endif
