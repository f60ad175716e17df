/*
 * The expression operators of LIL generation: names and addresses, leaves
 * and loads, additive and bitwise arithmetic, constant shifts, products,
 * quotients and remainders.  Each handler has the form handler(MIL node,
 * context) -> Result and is reached through lilGenExpr; the building blocks
 * below them (constant shifts, products and quotients of lowered operands)
 * are shared between the families and with the bit-field and 64-bit code.
 */
#ifndef BORVELKX_KXLILGEN_LIL_OPS_H
#define BORVELKX_KXLILGEN_LIL_OPS_H

#include <cstdint>
#include <initializer_list>

#include "KXLilGen/lil_gen.h"

/* --- Models and word types (KX_expr.cpp) ---------------------------------- */
bool lilCpuIsKxm(void);             /* MULR, DIVS/DIVU */
bool lilCpuHasDynamicShift(void);   /* SHAD/SHLD */
bool lilCpuHasDmul(void);           /* DMULS.L/DMULU.L, MUL.L */
int32_t lilWordAttr(void);          /* SI4, or SI8 in the 64-bit modes */
bool lilIsUnsignedAttr(int32_t attr);
/* A constant of the given value that later steps can read back as one
 * (never a loaded temporary, whatever not_use_integral_const says). */
ILNode* lilMakeCountConst(int32_t value, int32_t attr);
/* node := kind(a, b) of attr assigned to the pair (first, second). */
void lilAssignToPair(ILNode* first, ILNode* second, ILNode* value);
/* kind(value, b) in place into value, which is also written with the T bit. */
ILNode* lilGenInPlaceWithT(int32_t kind, ILNode* value, ILNode* b, int32_t attr, bool reads_t,
                           ILNode** op_out = nullptr);

/* --- Addition (KX_arith.cpp) ------------------------------------------------ */
/* A load through a plain pointer variable, of a 2- or 4-byte signed int. */
bool lilIsPointerLoad(const ILNode* node);
/* An int product of two such loads of one type, in the body of a loop of
 * one block (or of a body that jumps to its test): the accumulation it
 * feeds is left to the multiply-and-accumulate combination. */
bool lilIsMacOperand(const ILNode* node);

/* --- Expression lowering (KX_expr.cpp) ------------------------------------ */
bool lilHasCallOrVolatile(const ILNode* tree);
/* GBR-relative logic candidates of the function (x = x op c on a static byte). */
extern int32_t lilGbrLogicCount;
void lilCheckZeroDivisor(ILNode* divisor, int32_t line, int32_t file);
/* The source line and file number of the MIL statement that holds the node
 * (0 and 0 when it has none). */
void lilStatementPosition(const ILNode* node, int32_t* line, int32_t* file);
void lilCheckDivisionByZero(ILNode* node);
/* The in-place rule: the first operand lowered, and the flags of the result. */
ILNode* lilGenFirstOperand(ILNode* node, ILNode* operand, bool in_place, int32_t attr, bool compare_attr,
                           EvalContext context, EvalContext* flags);

/* --- Names and symbol addresses (KX_name.cpp) ---------------------------- */
MemOperand lilGenName(ILNode* node, EvalContext context);
bool lilAllocFrameSlotOnUse(DictSymbol* symbol);
/* Gives the automatic objects addressed before they had a frame slot
 * (kxc_profit_for_stack_allocation) their slots, and their accesses the
 * stack pointer and those offsets. */
void lilAllocLateFrameSlots(void);
MemOperand lilGenSymbolAddress(DictSymbol* symbol, EvalContext context, int32_t offset, int32_t attr);
ILNode* lilGenAddressValue(const MemOperand& m, EvalContext context);
/* The address of a #pragma gbr_base1 variable is taken whole: its GBR base
 * gives way to the plain address constant (true when m was changed). */
bool lilDropGbrBase1(MemOperand* m);
ILNode* lilMakeOffsetOperand(int32_t value, int32_t attr);
ILNode* lilCarryReference(ILNode* ref);
/* A member of a packed structure, or with kxc_pack any member. */
bool lilIsPackedSymbol(const DictSymbol* symbol);
/* The name designates such a member, or an object of a packed structure type. */
bool lilIsPackedAccess(const ILNode* name);

/* --- Bit-field members (KX_bitfield.cpp) ---------------------------------- */
Result lilGenBitfieldRead(ILNode* node, EvalContext context);
void lilGenBitFieldAssign(ILNode* stmt);
/* f == k or f != k of a field f and a constant k: A the field's storage
 * unit masked to the field, B the constant in the field's place (for a
 * one-bit field the mask to test); false leaves everything unlowered. */
bool lilGenBitfieldCompareOperands(ILNode* f, Result* A, Result* B, int32_t k);
DictSymbol* lilBitfieldMember(const ILNode* node);
/* The byte of a container of `size` bytes that holds the field's first bit. */
int32_t lilFieldByteOffset(int32_t bit_offset, int32_t width, int32_t size);

/* --- One-bit fields and the bit instructions (KXC_bit.cpp) ---------------- */
bool lilIsOneBitField(const ILNode* node);
bool lilIsOneBitExpr(const ILNode* node);
/* The byte that holds a one-bit field, and the bit's position from the byte's top. */
MemOperand lilGenOneBitFieldAddress(ILNode* field, int32_t* position, EvalContext context);
/* One bit instruction: on the register reg, or on the byte mem when reg is none. */
ILNode* lilGenBitOp(int32_t code, ILNode* reg, const MemOperand* mem, ILNode* bit, ILNode* t3, int32_t attr,
                    EvalContext context);
void lilGenOneBitFieldToT(ILNode* field);
void lilLoadBit0ToT(const Result& value);
bool lilGenBitToT(ILNode* node);
ILNode* lilGenOneBitFieldValue(ILNode* field);
bool lilGenOneBitStore(ILNode* field, ILNode* value);
/* A one-bit expression without any BIT_NOT in it. */
bool lilIsStrictOneBitExpr(const ILNode* node);
/* The bit 0..7 that the mask c sets (x | c) or clears (x & c) in a value of
 * attr, or -1. */
int32_t lilMaskBitNumber(int32_t c, int32_t attr, bool is_or);
/* x | c and x & c of one bit as BSET and BCLR on a register; part[0] null
 * when the node is left to the ordinary lowering. */
Result lilGenBitSetClear(ILNode* node);
/* T := the bit that x = y & c tests. */
bool lilGenMaskTestToT(ILNode* x);
/* == and != of one-bit values into T; inverted says T holds the negation. */
bool lilGenOneBitCompare(ILNode* a, ILNode* b, int32_t cond, int32_t* inverted);
/* One AND.B, OR.B, XOR.B (statements) or TST.B (into T) #mask,@(R0,GBR). */
void lilGenMemDirect(const MemOperand& m, int32_t mask, int32_t attr, int32_t code);
ILNode* lilMemDirectIndex(ILNode* offset);
/* The same statement of an AND, OR or XOR without the checks of the offset. */
void lilEmitMemDirect(const MemOperand& m, int32_t mask, int32_t attr, int32_t code);
/* x = x op c of a static byte (dest given) or (x & c) tested against 0 (dest
 * null: T set and a, b empty, or the loaded byte and the mask in a and b). */
bool lilGenGbrBitLogic(ILNode* dest, ILNode* expr, Result* a, Result* b);
/* T from a one-bit field: 1 when T holds the inverted bit (TST.B). */
int32_t lilGenOneBitFieldTest(ILNode* field);
/* x.f = x.f op c of a one-bit field as BCLR, BSET or an inverted BST. */
bool lilGenBitOpStore(ILNode* field, ILNode* source);
/* --- Builtins whose value is the T bit (KX_inline.cpp) -------------------- */
/* 1 when the node is such a call; unless only asked, it is emitted so that T
 * holds its value. */
int32_t lilGenTBitBuiltin(ILNode* node, bool test_only);
/* --- Leaves and loads (KX_leaf.cpp) --------------------------------------- */
Result lilGenConst(ILNode* node, EvalContext context);
Result lilGenId(ILNode* node, EvalContext context);
Result lilGenTemp(ILNode* node, EvalContext context);
Result lilGenIndirect(ILNode* node, EvalContext context);
Result lilGenByteIndex(ILNode* node, EvalContext context);
Result lilGenAddress(ILNode* node, EvalContext context);
Result lilGenArrayBase(ILNode* node, EvalContext context);

/* --- Additive and bitwise arithmetic (KX_arith.cpp) ----------------------- */
Result lilGenAdd(ILNode* node, EvalContext context);
Result lilGenSub(ILNode* node, EvalContext context);
Result lilGenMinus(ILNode* node, EvalContext context);
Result lilGenBitAnd(ILNode* node, EvalContext context);
Result lilGenBitOr(ILNode* node, EvalContext context);
Result lilGenBitXor(ILNode* node, EvalContext context);
Result lilGenBitNot(ILNode* node, EvalContext context);
Result lilGenLeftShift(ILNode* node, EvalContext context);
Result lilGenRightShift(ILNode* node, EvalContext context);
Result lilGenDoubleOp(ILNode* node, ILNode* first, ILNode* second, EvalContext flags);

/* --- Constant shifts (KXC_shift.cpp) -------------------------------------- */
ILNode* lilGenConstShift(ILNode* value, ILNode* count, int32_t attr, bool is_right, bool is_unsigned);
ILNode* lilGenShift(ILNode* value, int32_t count, bool is_arithmetic, int32_t attr);
ILNode* lilGenLeftShiftConst(ILNode* value, int32_t count, int32_t attr);
ILNode* lilGenTMask(ILNode* target, int32_t attr);
bool lilShiftWorthExpanding(bool is_right, bool is_signed, int32_t count);
ILNode* lilGenStaticShiftCall(ILNode* value, ILNode* count_node, int32_t count, bool is_right, bool is_logical);
int32_t lilStaticLeftShiftRoutine(int32_t n);
int32_t lilStaticLogicalRightShiftRoutine(int32_t n);
int32_t lilStaticArithRightShiftRoutine(int32_t n);
void lilSetShiftFlag(ILNode* shift, bool logical);

/* --- Products (KX_mult.cpp) ------------------------------------------------ */
Result lilGenMul(ILNode* node, EvalContext context);
ILNode* lilGenMulOperands(ILNode* x, ILNode* y, int32_t attr, EvalContext context);
ILNode* lilGenMulReg(ILNode* x, ILNode* y, int32_t attr, EvalContext context);
ILNode* lilGenMulConst(ILNode* cnode, ILNode* x, int32_t attr, EvalContext context);
int32_t lilShiftCost(int32_t n);

/* --- Quotients and remainders (KX_div.cpp) --------------------------------- */
Result lilGenDiv(ILNode* node, EvalContext context);
Result lilGenMod(ILNode* node, EvalContext context);
ILNode* lilGenDivConst(int32_t c, ILNode* x, EvalContext context, ILNode* y, ILNode* node);
ILNode* lilGenDivInst(ILNode* x, ILNode* y, ILNode* node, EvalContext context);
ILNode* lilGenDivRuntime(ILNode* x, ILNode* y, ILNode* node, EvalContext context);
ILNode* lilGenDivMagic(int32_t c, ILNode* x, ILNode* node);
/* The quotient of one 4-byte word by a constant, for the 64-bit division. */
ILNode* lilGenDivConst32(int32_t c, ILNode* x, EvalContext context, ILNode* type_node);
int32_t lilTruncConst(int32_t attr, int32_t value);
/* The blocks placed in the function's chain in the order given. */
void lilOrderBlockChain(std::initializer_list<BBlock*> blocks);
ILNode* lilNarrowOperand(int32_t attr, ILNode* operand);

#endif
