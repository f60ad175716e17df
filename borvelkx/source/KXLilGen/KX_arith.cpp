/*
 * Additive and bitwise arithmetic: ADD, SUB, MINUS, BIT_AND, BIT_OR,
 * BIT_XOR, BIT_NOT and the shifts.  Integer operations fold constants, use
 * the 8-bit immediate form of ADD where the constant fits, and follow the
 * in-place rule of the target's two-address instructions; AND knows the
 * mask idioms (a zero mask, the low byte or halfword, the low 24 bits).
 * Floating operations become FPU instructions or runtime routines by model.
 * Shifts by a constant go to the shift expansion; by a variable count they
 * are SHAD/SHLD on the models with a dynamic shifter (a right shift being a
 * left shift by the negated count) and runtime routines elsewhere.
 */
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "Option/kx_option.h"

namespace {

// Returns the value to use for the new operation. A caller that must still change the operation
// itself, such as a shift flag, a bit field's word or the mark on a negation, passes `where` and
// writes through that node, not through the returned value. When no one asks, a local takes the
// out value, so lilMakeNode is given a real address in both cases.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, context);
}

// A null node or one of an untyped kind gives ATTR_VOID, so a caller can compare the result with a
// real type without testing the node first.
int32_t attr_of(const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_VOID; }

/* An integer constant of the MIL, also under MINUS (negated). */
bool mil_int_const(const ILNode* n, int32_t* v)
{
    // The value counts only when this returns true; a null node is simply not a constant.
    if (!n)
        return false;
    // The negation is done in unsigned arithmetic, so it wraps instead of overflowing: MINUS over
    // 5 yields -5, and 0x80000000 yields itself. One MINUS is looked through, not a chain of them.
    if (IL_Kind(n) == IL_MINUS && IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_CONST) {
        if (!lilGetIntConstValue(IL_Op(n, 1), v))
            return false;
        *v = (int32_t)(0u - (uint32_t)*v);
        return true;
    }
    return IL_Kind(n) == IL_CONST && lilGetIntConstValue(n, v);
}

// Accepts both the MIL constant and the lowered one, because order_operands asks about MIL
// operands and is_constant_count about a count already lowered. Unlike mil_int_const it does not
// look under MINUS.
bool is_constant(const ILNode* n) { return n && (IL_Kind(n) == IL_CONST || IL_Kind(n) == IL_LIL_CONST); }

// Gives a value computed at compile time the form the caller's context asks for. The second word
// of each constant is the sign extension of the first: 3 is paired with 0, -3 with 0xFFFFFFFF.
Result folded(int32_t v, int32_t attr, EvalContext context)
{
    // The caller wants a temporary, so the constant has to be loaded by an instruction; a bare
    // constant node would not do. Only a value accepted by lilIsImm8 goes into that load as an
    // immediate.
    if (context & CONTEXT_FRESH_TEMP) {
        ILNode* c = lilIsImm8(v, false) ? lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31))
                                        : lilMakeLilConst((uint32_t)v, (uint32_t)(v >> 31), attr);
        return lilResultOf(make(IL_LOAD_CONSTANT, c, nullptr, attr, CONTEXT_DEFAULT));
    }
    if (context & CONTEXT_NOT_REQUIRES_LEAF)
        return lilResultOf(lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31)));
    return lilResultOf(lilMakeConstNode((uint32_t)v, (uint32_t)(v >> 31), attr));
}

/* x + 0 and the like: the other operand, in the node's type. */
Result other_operand(ILNode* other, int32_t attr, EvalContext context)
{
    // With equal types the operand takes the caller's context directly and no extra node is made.
    // Otherwise, as with a short operand under an int ADD, it is lowered on its own and a copy
    // carries the node's type.
    if (lilGetExprAttrCode(other) == attr)
        return lilGenExpr(other, context);
    ILNode* v = lilGenExpr(other, CONTEXT_DEFAULT).part[0];
    return lilResultOf(make(IL_INT_COPY, v, nullptr, attr, context));
}

[[noreturn]] void not_available(const char* what)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of %s is not available yet", what);
}

/* A 64-bit operation that the inline lowering declined: the runtime routine
 * `id`, with the 64-bit operands on the stack and a 32-bit second operand (a
 * shift count) in a register.  The fixed model writes the operands into the
 * outgoing area once both are lowered; a one-operand routine (negation,
 * complement) has only the first. */
Result int64_runtime(ILNode* node, int32_t id, const char* what, EvalContext context)
{
    ILNode* second = IL_Op(node, 2);
    // A 64-bit first operand may come with a count of another type, so the category of the second
    // operand decides the calling form. Only a CAT_INT count is accepted; a missing second operand
    // is not a word operand and passes the check below.
    const bool word_second = second && lilGetTypeCategory(lilGetExprAttrCode(second)) != CAT_INT64;
    if (word_second && lilGetTypeCategory(lilGetExprAttrCode(second)) != CAT_INT)
        not_available(what);
    // Operations with two 64-bit operands do not enter here and reach lilGenInt64RuntimeOp under
    // both stack models. Here x is lowered before y, and both before the call is built; for
    // negation and complement y stays an empty Result.
    if (!opt_lilgen_kxc_dynamic_stack && (!second || word_second)) {
        const Result x = lilGenRuntimeOperand(IL_Op(node, 1));
        const Result y = second ? lilGenRuntimeOperand(second) : Result{};
        return lilGenPairRuntimeCall(id, node, x, y, lilGetExprAttrCode(node));
    }
    if (word_second)
        return lilGenInt64ShiftRuntimeCall(id, node, context);
    return lilGenInt64RuntimeOp(id, node, context);
}

// Takes operands that are already lowered and returns only the first part of the result, so it
// suits routines whose result is one word. A one-operand routine passes null for b.
ILNode* runtime(const char* name, ILNode* a, ILNode* b)
{
    return lilGenRuntimeCall(lilFindRuntimeRoutine(name), nullptr, CONTEXT_FRESH_TEMP, a, b, nullptr, nullptr).part[0];
}

bool double_through_stack(int32_t attr)
{
    /* both stack models: the operands travel as their words; a double
     * carried in two general registers is of its own category and takes
     * the same call */
    return attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu();
}

/* A floating ADD, SUB or MINUS once its operands are placed. */
Result floating(ILNode* node, int32_t kind, const char* single_routine, ILNode* first, ILNode* second, int32_t attr,
                EvalContext flags)
{
    // Without an FPU a single goes to its routine and flags play no part; otherwise they must be
    // the ones lilGenFirstOperand produced, since they belong to the first operand as it was
    // placed.
    if (attr == ATTR_FLOAT_4 && !MD_CpuHasFpu()) return lilResultOf(runtime(single_routine, first, second));
    if (attr == ATTR_FLOAT_8)
        return lilGenDoubleOp(node, first, second, flags);
    return lilResultOf(make(kind, first, second, attr, flags));
}

/* The logic operations share the operand order and the in-place rule. */
Result logic(ILNode* node, int32_t kind, EvalContext context, ILNode* a, ILNode* b)
{
    const int32_t attr = lilGetExprAttrCode(node);
    // The test sees the operands after order_operands has run, so an operand that is the target of
    // the assignment is already in a.
    if (lilIsByteBitOpOnSelf(node, a))
        lilGbrLogicCount++;
    EvalContext flags = 0;
    // The caller's context is used up here: lilGenFirstOperand fills flags, and the final node is
    // made with flags, not context. The first operand is lowered before the second, so a swap of a
    // and b also changes the order in which their code is generated.
    ILNode* first = lilGenFirstOperand(node, a, lilIsRhsOfSelfAssign(node, a), attr, true, context, &flags);
    ILNode* second = lilGenExpr(b, CONTEXT_DEFAULT).part[0];
    return lilResultOf(make(kind, first, second, attr, flags));
}

bool is_address_constant(const ILNode* n) { return n && (IL_Kind(n) == IL_ARRAY_BASE || IL_Kind(n) == IL_ADDRESS); }

// Valid only for operations whose operands commute; lilGenSub does not call it. The
// self-assignment test runs last and so wins: for x = x + &s the first swap gives &s + x and the
// second restores x + &s, which keeps x available for the in-place form.
void order_operands(ILNode* node, ILNode** a, ILNode** b)
{
    /* an address constant is loaded first: x + &s is generated as &s + x */
    if (is_constant(*a) || (is_address_constant(*b) && !is_address_constant(*a))) {
        ILNode* t = *a;
        *a = *b;
        *b = t;
    }
    if (lilIsRhsOfSelfAssign(node, *b)) {
        ILNode* t = *a;
        *a = *b;
        *b = t;
    }
}

/* The block ends in a two-way branch whose TAKEN edge goes to the target. */
bool branches_back_to(const BBlock* b, const BBlock* target)
{
    // A null block is accepted and answers false, so callers can pass on a successor without
    // testing it.
    return b && Hopt_GetBBlockExitKind(b) == HOPT_EXIT_BRANCH && BBlock_NumSucc(b) == 2 &&
           Hopt_GetSuccOfEdgeKind(b, EDGE_TAKEN) == target;
}

} // namespace

// Raised in logic only. An AND or OR that leaves earlier, through lilGenBitSetClear or one of the
// mask idioms, is not counted, and nothing here resets the count.
int32_t lilGbrLogicCount = 0;

// Accepts only the plainest load, *p with p a variable or temporary: no second operand, no byte
// offset, a signed 2-byte or 4-byte value. An address that is itself an expression, such as *(p +
// i), is refused.
bool lilIsPointerLoad(const ILNode* node)
{
    // The mask covers bits 1 to 3 of word 3, which must all be clear; bit 0 is not looked at.
    if (!node || IL_Kind(node) != IL_INDIRECT || IL_Op(node, 2) || IL_Word32(node, IL_WORD_BYTE) != 0 ||
        (((uint32_t)IL_Word(node, 3) >> 1) & 7u) != 0)
        return false;
    const int32_t attr = lilGetExprAttrCode(node);
    const ILNode* address = IL_Op(node, 1);
    const int32_t k = address ? IL_Kind(address) : -1;
    return (attr == ATTR_SIGNED_INT_2 || attr == ATTR_SIGNED_INT_4) &&
           (k == IL_ID || k == IL_OPT_ID || k == IL_TEMP || k == IL_OPT_TEMP);
}

// Decides whether lilGenAdd may lower a product as a multiply-and-accumulate candidate. Both the
// shape of the product and the position of the current block in a loop have to match.
bool lilIsMacOperand(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_MUL || lilGetExprAttrCode(node) != ATTR_SIGNED_INT_4 ||
        (IL_GetNodeType(node).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)))
        return false;
    const ILNode* x = IL_Op(node, 1);
    const ILNode* y = IL_Op(node, 2);
    // Both factors must be loads of the same width: two 2-byte loads or two 4-byte loads pass, one
    // of each does not.
    if (!lilIsPointerLoad(x) || !lilIsPointerLoad(y) || lilGetExprAttrCode(x) != lilGetExprAttrCode(y))
        return false;
    /* the body of a one-block loop, or a body that jumps to its test */
    const BBlock* b = lilCurrentBlock();
    if (branches_back_to(b, b))
        return true;
    // The second loop shape: this block jumps unconditionally to a test block whose taken branch
    // leads back here. The first shape, above, is a block that branches to itself.
    return b && Hopt_GetBBlockExitKind(b) == HOPT_EXIT_UNCOND &&
           branches_back_to(Hopt_GetSuccOfEdgeKind(b, EDGE_UNCOND), b);
}

// The operation is read from the MIL node, not passed in, so node must be one of the five kinds in
// the switch. For MINUS, second is null. ADD, SUB and MINUS of this file arrive only when there is
// a double FPU, because double_through_stack has diverted them otherwise.
Result lilGenDoubleOp(ILNode* node, ILNode* first, ILNode* second, EvalContext flags)
{
    int32_t kind;
    switch (IL_Kind(node)) {
    case IL_ADD: kind = IL_FLOAT_ADD; break;
    case IL_SUB: kind = IL_FLOAT_SUB; break;
    case IL_MUL: kind = IL_FLOAT_MPY; break;
    case IL_DIV: kind = IL_FLOAT_DIV; break;
    case IL_MINUS: kind = IL_FLOAT_NEG; break;
    default: LOGICAL_ERROR(1, "double型演算ノード不正");
    }
    if (MD_CpuHasDoubleFpu()) return lilResultOf(make(kind, first, second, ATTR_FLOAT_8, flags));
    // The last arm needs no test of its own: the switch has let through only five kinds, and
    // negation is the one left.
    const char* routine = kind == IL_FLOAT_ADD   ? "_addd_a"
                          : kind == IL_FLOAT_SUB ? "_subd_a"
                          : kind == IL_FLOAT_MPY ? "_muld_a"
                          : kind == IL_FLOAT_DIV ? "_divd_a"
                                                 : "_negd_a";
    /* the operands and the result through the stack area */
    return lilGenRuntimeCallMem2(lilFindRuntimeRoutine(routine), node, first, second, ATTR_FLOAT_8);
}

Result lilGenAdd(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: {
        int32_t va = 0, vb = 0;
        // Each value belongs to the operand's original position. The identities below therefore
        // have to be tried before order_operands, after which va and vb may no longer match a and
        // b.
        const bool ca = mil_int_const(a, &va), cb = mil_int_const(b, &vb);
        if (opt_lilgen_kx_const_opt) {
            // Unsigned addition makes the fold wrap as the target does: 0x7FFFFFFF + 1 gives
            // 0x80000000.
            if (ca && cb)
                return folded((int32_t)((uint32_t)va + (uint32_t)vb), attr, context);
            if (ca && va == 0)
                return other_operand(b, attr, context);
            if (cb && vb == 0)
                return other_operand(a, attr, context);
        }
        order_operands(node, &a, &b);
        EvalContext flags = 0;
        // Asked after the swap, so x = 5 + x, now x + 5, can also be done in place.
        const bool in_place = lilIsRhsOfSelfAssign(node, a);
        ILNode* first = lilGenFirstOperand(node, a, in_place, attr, true, context, &flags);
        int32_t imm = 0;
        // A constant that fits is never lowered as an expression, so no register is spent on it.
        // The sign goes into the second word: for x + (-5) the pair is 0xFFFFFFFB and 0xFFFFFFFF.
        if (lilGetImm8Const(b, &imm))
            return lilResultOf(make(IL_INT_ADD, first, lilMakeImmediate((uint32_t)imm, (uint32_t)(imm >> 31)), attr, flags));
        /* s = s + *p * *q in a loop body: the product stays for the
         * multiply-and-accumulate combination */
        const int32_t first_attr = lilGetExprAttrCode(a);
        const bool mac = in_place && (first_attr == ATTR_SIGNED_INT_4 || first_attr == ATTR_UNSIGNED_INT_4) &&
                         MD_CpuIsKxm() && opt_lilgen_kxc_mulr && lilIsMacOperand(b);
        ILNode* second = lilGenExpr(b, mac ? CONTEXT_MAC_CANDIDATE : CONTEXT_DEFAULT).part[0];
        return lilResultOf(make(IL_INT_ADD, first, second, attr, flags));
    }
    case CAT_FLOAT:
    case CAT_DOUBLE_PAIR: {
        // This must come before anything is lowered, because the stack call is given the MIL
        // operands themselves.
        if (double_through_stack(attr))
            return lilGenStackRuntimeCall(lilFindRuntimeRoutine("_addd_a"), node, a, nullptr, b, nullptr, context, attr);
        // Operands keep their source order under strict ANSI. Otherwise a constant or a
        // single-precision product moves to second place, so x * y + z becomes z + x * y. The
        // self-assignment test comes last and has the final say, as in order_operands.
        if (!opt_lilgen_kxc_strict_ansi) {
            if (is_constant(a) || (attr == ATTR_FLOAT_4 && IL_Kind(a) == IL_MUL)) {
                ILNode* t = a;
                a = b;
                b = t;
            }
            if (lilIsRhsOfSelfAssign(node, b)) {
                ILNode* t = a;
                a = b;
                b = t;
            }
        }
        EvalContext flags = 0;
        ILNode* first = lilGenFirstOperand(node, a, lilIsRhsOfSelfAssign(node, a), attr, false, context, &flags);
        ILNode* second = lilGenExpr(b, CONTEXT_DEFAULT).part[0];
        return floating(node, IL_FLOAT_ADD, "_adds", first, second, attr, flags);
    }
    case CAT_INT64: return int64_runtime(node, 174, "64-bit ADD", context);
    default: LOGICAL_ERROR(1, "ADDの型がおかしい");
    }
}

Result lilGenSub(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: {
        int32_t va = 0, vb = 0;
        const bool ca = mil_int_const(a, &va), cb = mil_int_const(b, &vb);
        if (opt_lilgen_kx_const_opt) {
            if (ca && cb)
                return folded((int32_t)((uint32_t)va - (uint32_t)vb), attr, context);
            // 0 - x becomes a subtraction from an immediate zero, the same form lilGenMinus
            // builds. No first operand has to be placed, so the caller's context goes straight to
            // the node.
            if (ca && va == 0) {
                ILNode* v = lilGenExpr(b, CONTEXT_DEFAULT).part[0];
                return lilResultOf(make(IL_INT_SUB, lilMakeImmediate(0, 0), v, attr, context));
            }
            if (cb && vb == 0)
                return other_operand(a, attr, context);
        }
        EvalContext flags = 0;
        ILNode* first = lilGenFirstOperand(node, a, lilIsRhsOfSelfAssign(node, a), attr, true, context, &flags);
        int32_t v = 0;
        // It is the negated constant that has to fit: x - 5 becomes x + (-5). The constant
        // 0x80000000 negates to itself, does not fit, and takes the ordinary subtraction.
        if (lilIsConstNode(b) && lilGetIntConstValue(b, &v) && lilIsImm8((int32_t)(0u - (uint32_t)v), false)) {
            const int32_t n = (int32_t)(0u - (uint32_t)v);
            return lilResultOf(make(IL_INT_ADD, first, lilMakeImmediate((uint32_t)n, (uint32_t)(n >> 31)), attr, flags));
        }
        ILNode* second = lilGenExpr(b, CONTEXT_DEFAULT).part[0];
        return lilResultOf(make(IL_INT_SUB, first, second, attr, flags));
    }
    case CAT_FLOAT:
    case CAT_DOUBLE_PAIR: {
        if (double_through_stack(attr))
            return lilGenStackRuntimeCall(lilFindRuntimeRoutine("_subd_a"), node, a, nullptr, b, nullptr, context, attr);
        EvalContext flags = 0;
        ILNode* first = lilGenFirstOperand(node, a, lilIsRhsOfSelfAssign(node, a), attr, false, context, &flags);
        ILNode* second = lilGenExpr(b, CONTEXT_DEFAULT).part[0];
        return floating(node, IL_FLOAT_SUB, "_subs", first, second, attr, flags);
    }
    case CAT_INT64: return int64_runtime(node, 175, "64-bit SUB", context);
    default: LOGICAL_ERROR(1, "SUBの型がおかしい");
    }
}

Result lilGenMinus(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    ILNode* a = IL_Op(node, 1);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: {
        int32_t v = 0;
        // mil_int_const looks under one MINUS itself, so a double negation folds too: for -(-5) it
        // returns -5 and the result is 5.
        if (opt_lilgen_kx_const_opt && mil_int_const(a, &v))
            return folded((int32_t)(0u - (uint32_t)v), attr, context);
        ILNode* x = lilGenExpr(a, CONTEXT_DEFAULT).part[0];
        ILNode* neg = nullptr;
        // The mark is set through neg, the subtraction node, because the Result may hold the value
        // in another form. Bit 0x40 is added to word 3 and the other bits are kept.
        Result r = lilResultOf(make(IL_INT_SUB, lilMakeImmediate(0, 0), x, attr, context, &neg));
        if (opt_lilgen_ppc_set_node_attribute)
            IL_SetWord(neg, 3, (uint32_t)IL_Word(neg, 3) | 0x40u);
        return r;
    }
    case CAT_FLOAT:
    case CAT_DOUBLE_PAIR: {
        if (double_through_stack(attr))
            return lilGenStackRuntimeCall(lilFindRuntimeRoutine("_negd_a"), node, a, nullptr, nullptr, nullptr, context, attr);
        EvalContext flags = 0;
        ILNode* first = lilGenFirstOperand(node, a, lilIsRhsOfSelfAssign(node, a), attr, false, context, &flags);
        if (attr == ATTR_FLOAT_4 && !MD_CpuHasFpu()) return lilResultOf(runtime("_negs", first, nullptr));
        if (attr == ATTR_FLOAT_8)
            return lilGenDoubleOp(node, first, nullptr, flags);
        return lilResultOf(make(IL_FLOAT_NEG, first, nullptr, attr, flags));
    }
    case CAT_INT64: return int64_runtime(node, 181, "64-bit MINUS", context);
    default: LOGICAL_ERROR(1, "MINUSの型がおかしい");
    }
}

/* x | c and x & c of one bit as BSET and BCLR on the register.  The global
 * allocator takes bit operations only under lopt,allow_bit_operations (the
 * KXM kinds set it); elsewhere OR and AND with the immediate do the same
 * work. */
static bool bit_set_clear_wanted(void)
{
    return MD_CpuIsKxm() && opt_lilgen_bit_and_or && (!opt_back_is_optimize || opt_lopt_allow_bit_operations);
}

Result lilGenBitAnd(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    if (lilGetTypeCategory(attr) == CAT_INT64)
        return int64_runtime(node, 183, "64-bit BIT_AND", context);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "BIT_ANDの型がおかしい");
    if (bit_set_clear_wanted()) {
        const Result r = lilGenBitSetClear(node);
        // An empty first part means that the node did not fit the bit form; the general path below
        // then handles it from the MIL operands.
        if (r.part[0])
            return r;
    }
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    order_operands(node, &a, &b);
    int32_t v = 0;
    // The result is zero whatever a is, so a is not generated at all. That is allowed only when it
    // holds no call or volatile access, whose effect would be lost.
    if (opt_lilgen_kx_const_opt && is_constant(b) && lilGetImm8Const(b, &v) && v == 0 && !lilHasCallOrVolatile(a))
        return lilResultOf(make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, lilWordAttr()), nullptr, attr, context));
    if (is_constant(b) && lilGetIntConstValue(b, &v)) {
        if (opt_lilgen_kx_and_0xff && (v == 0xff || v == 0xffff)) {
            ILNode* x = lilGenExpr(a, CONTEXT_DEFAULT).part[0];
            ILNode* get = nullptr;
            Result r = lilResultOf(make(IL_BITFIELD_GET, x, nullptr, attr, context, &get));
            // The position counts from the most significant bit of a 32-bit word, so position plus
            // length is 32 in both cases. The low byte is stored as 24 | 8 << 8 = 0x818, the low
            // halfword as 16 | 16 << 8 = 0x1010.
            const uint32_t position = v == 0xff ? 24u : 16u, length = v == 0xff ? 8u : 16u;
            IL_SetWord(get, 3, position | (length << 8));
            return r;
        }
        // Two shifts by 8 clear the top byte without loading the mask: 0x12F45678 becomes
        // 0xF4567800, then 0x00F45678. The right shift is marked logical even for a signed type,
        // since a sign fill would give 0xFFF45678. The counts assume 32 bits, hence the 4-byte
        // types only.
        if (opt_lilgen_kxc_and_0xffffff && v == 0xffffff && (attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4)) {
            ILNode* x = lilGenExpr(a, CONTEXT_DEFAULT).part[0];
            ILNode* op = nullptr;
            ILNode* t = make(IL_LEFT_SHIFT, x, lilMakeImmediate(8, 0), attr, CONTEXT_DEFAULT, &op);
            lilSetShiftFlag(op, true);
            ILNode* r = make(IL_RIGHT_SHIFT, t, lilMakeImmediate(8, 0), attr, CONTEXT_DEFAULT, &op);
            lilSetShiftFlag(op, true);
            return lilResultOf(r);
        }
    }
    return logic(node, IL_AND, context, a, b);
}

/* OR and XOR: the symmetric logic operations without mask idioms. */
static Result symmetric_logic(ILNode* node, EvalContext context, int32_t lil_kind, const char* wide,
                              const char* bad_type)
{
    const int32_t attr = lilGetExprAttrCode(node);
    // A kind other than IL_OR gets the routine number of XOR, so a further operation passed
    // through here would need a number of its own.
    if (lilGetTypeCategory(attr) == CAT_INT64)
        return int64_runtime(node, lil_kind == IL_OR ? 184 : 185, wide, context);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, bad_type);
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    order_operands(node, &a, &b);
    return logic(node, lil_kind, context, a, b);
}

Result lilGenBitOr(ILNode* node, EvalContext context)
{
    // The category is tested first so that 64-bit operands still reach the runtime routine and a
    // wrong type still reaches the error in symmetric_logic.
    if (bit_set_clear_wanted() && lilGetTypeCategory(lilGetExprAttrCode(node)) == CAT_INT) {
        const Result r = lilGenBitSetClear(node);
        if (r.part[0])
            return r;
    }
    return symmetric_logic(node, context, IL_OR, "64-bit BIT_OR", "BIT_ORの型がおかしい");
}

Result lilGenBitXor(ILNode* node, EvalContext context)
{
    return symmetric_logic(node, context, IL_EXCLUSIVE_OR, "64-bit BIT_XOR", "BIT_XORの型がおかしい");
}

Result lilGenBitNot(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    if (lilGetTypeCategory(attr) == CAT_INT64)
        return int64_runtime(node, 182, "64-bit BIT_NOT", context);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "BIT_NOTの型がおかしい");
    const Result x = lilGenExpr(IL_Op(node, 1), CONTEXT_DEFAULT);
    if (x.flags & RESULT_STORED)
        return x;
    return lilResultOf(make(IL_NOT, x.part[0], nullptr, attr, context));
}

namespace {

/* The count of a shift, lowered.  With not_use_integral_const a count that
 * is an integer constant in MIL would arrive loaded into a temporary, hidden
 * from the constant shift expansion, and a shift like x >> 3 would call the
 * generic runtime routine: such a count stays a constant node. */
ILNode* lower_count(ILNode* mil_count)
{
    const int32_t attr = lilGetExprAttrCode(mil_count);
    if (opt_lilgen_not_use_integral_const && IL_Kind(mil_count) == IL_CONST && lilGetTypeCategory(attr) == CAT_INT && lilGetTypeSize(attr) <= 4)
        return lilMakeCountConst(lilGetSignedIntConst(mil_count), attr);
    return lilGenExpr(mil_count, CONTEXT_DEFAULT).part[0];
}

// count is the lowered node, the other two are MIL nodes. A count that became constant only during
// lowering therefore qualifies as well. Value and count must each be at most 4 bytes wide.
bool is_constant_count(const ILNode* count, const ILNode* node, const ILNode* mil_count)
{
    return is_constant(count) && lilGetTypeSize(lilGetExprAttrCode(node)) <= 4 &&
           lilGetTypeSize(lilGetExprAttrCode(mil_count)) <= 4;
}

} // namespace

Result lilGenLeftShift(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    if (lilGetTypeCategory(attr) == CAT_INT64)
        return int64_runtime(node, 186, "64-bit LSHIFT", context);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "LSHIFTの型がおかしい");
    const bool logical = lilIsUnsignedAttr(attr);
    ILNode* count = lower_count(IL_Op(node, 2));
    // The shift overwrites its first operand. In x = x << n that is wanted, so x is used directly;
    // elsewhere the value goes to a fresh temporary so that the variable keeps its value.
    ILNode* value = lilGenExpr(IL_Op(node, 1), lilIsRhsOfSelfAssign(node, IL_Op(node, 1)) ? CONTEXT_DEFAULT
                                                                                       : CONTEXT_FRESH_TEMP).part[0];
    if (is_constant_count(count, node, IL_Op(node, 2)))
        return lilResultOf(lilGenConstShift(value, count, attr, false, logical));
    if (lilCpuHasDynamicShift()) {
        ILNode* op = nullptr;
        Result r = lilResultOf(make(IL_LEFT_SHIFT, value, count, attr, context, &op));
        lilSetShiftFlag(op, logical);
        return r;
    }
    ILNode* r = runtime("_sftl", value, count);
    // A left shift can push bits beyond a narrow type: 0x81 << 1 is 0x102, too wide for one byte.
    // The copy gives the routine's result the node's type. The range test depends on the 1-byte
    // and 2-byte types being neighbours in the attribute numbering.
    if (attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_UNSIGNED_INT_2)
        r = make(IL_INT_COPY, r, nullptr, attr, context);
    return lilResultOf(r);
}

Result lilGenRightShift(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    // Unlike the left shift, signed and unsigned need different routines, since the vacated high
    // bits are filled differently.
    if (lilGetTypeCategory(attr) == CAT_INT64)
        return int64_runtime(node, lilIsUnsignedAttr(attr) ? 187 : 188, "64-bit RSHIFT", context);
    if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "RSHIFTの型がおかしい");
    const bool logical = lilIsUnsignedAttr(attr);
    ILNode* count = lower_count(IL_Op(node, 2));
    ILNode* value;
    EvalContext flags;
    if (lilIsRhsOfSelfAssign(node, IL_Op(node, 1))) {
        value = lilGenExpr(IL_Op(node, 1), CONTEXT_DEFAULT).part[0];
        // For an in-place shift, CONTEXT_NOT_REQUIRES_LEAF, when present, is kept alone and the
        // other context bits are dropped.
        flags = (context & CONTEXT_NOT_REQUIRES_LEAF) ? CONTEXT_NOT_REQUIRES_LEAF : context;
    } else {
        value = lilGenExpr(IL_Op(node, 1), CONTEXT_FRESH_TEMP).part[0];
        flags = context;
        // The value is in a temporary of its own, so the result may share it, but only if the
        // temporary has the node's type. The flag replaces the caller's context completely. With
        // the option off, context stays in force and a message may be logged.
        if (attr_of(value) == attr) {
            if (opt_lilgen_kxc_rshift_target_is_1st_operand)
                flags = CONTEXT_TARGET_1ST_OPERAND;
            else if (opt_back_logical_message)
                LogicalMsg_FormatLine("シフト演算第一子とターゲットの共通化抑止", "KXC", "9.04", "06.86", "01", "lilgen", 1);
        }
    }
    if (is_constant_count(count, node, IL_Op(node, 2)))
        return lilResultOf(lilGenConstShift(value, count, attr, true, logical));
    if (lilCpuHasDynamicShift()) {
        ILNode* neg = nullptr;
        // The dynamic shifter takes the direction from the sign of the count, so x >> n is built
        // as a left shift by 0 - n: a count of 3 arrives as -3.
        ILNode* n = make(IL_INT_SUB, lilMakeImmediate(0, 0), count, lilWordAttr(), CONTEXT_DEFAULT, &neg);
        if (opt_lilgen_ppc_set_node_attribute)
            IL_SetWord(neg, 3, (uint32_t)IL_Word(neg, 3) | 0x40u);
        ILNode* op = nullptr;
        Result r = lilResultOf(make(IL_LEFT_SHIFT, value, n, attr, flags, &op));
        // The flag chooses the fill: with a count of 2, 0xFFFFFFF0 becomes 0xFFFFFFFC when signed
        // and 0x3FFFFFFC when unsigned.
        lilSetShiftFlag(op, logical);
        return r;
    }
    return lilResultOf(runtime(logical ? "_sftrl" : "_sftra", value, count));
}
