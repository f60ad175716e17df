/*
 * 64-bit integers on a 32-bit machine: a long long value is a pair of 32-bit
 * temporaries in memory order (the word at the lower address first: the
 * upper half on a big-endian target), and the operations that reduce to a few
 * word operations are lowered here instead of calling the 64-bit runtime
 * routines: addition, subtraction and negation with the carry in T (CLRT,
 * ADDC/SUBC/NEGC), constant shifts by 1, 8, 16 and 32, equality and sign
 * tests, conversions to and from narrower integers, division by multiples of
 * 2^32, and the bitwise operations word by word.  Every routine may decline a node through
 * its `handled` flag; the ordinary lowering then calls the routine.
 */
#include <initializer_list>
#include <utility>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

constexpr uint32_t PAIR = RESULT_LOW_WORD_ONLY; /* the pair bit: a 64-bit integer in two registers */
// This bit travels in the `flags` arguments and is separate from Result.flags: make_pair does not
// store it in the result, so whoever checks a lower-only pair has to pass it to lilInt64IsPair
// again.
constexpr uint32_t LOWER_ONLY = 1;              /* family flag: the upper half is not built */
constexpr int32_t SI4 = ATTR_SIGNED_INT_4;

bool is_i64(int32_t attr) { return attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8; }
int32_t attr_of(const ILNode* n) { return n ? lilGetExprAttrCode(n) : ATTR_VOID; }
// An untyped node yields 0 rather than an error; lilInt64GetConst lets that 0 through beside the
// integer kind.
int32_t type_kind(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? (int32_t)((IL_Header(n) >> 10) & 0x1F) : 0; }
bool is_signed_attr(int32_t a) { return a == 1 || a == 3 || a == 5 || a == 8; }
// The width matters to zero_extend, whose bit position is counted within the whole register: with
// 8-byte registers the same field lies 32 positions further on.
int32_t reg_width(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 8 : 4; }

// The two slot functions are complementary, so a loop over part[0] and part[1] walks the words in
// memory order without asking for the endianness. The stack store in apply_context relies on this.
int32_t up_slot(void) { return lilTargetIsBigEndian() ? 0 : 1; }
int32_t low_slot(void) { return lilTargetIsBigEndian() ? 1 : 0; }
ILNode* upper(const Result& r) { return r.part[up_slot()]; }
ILNode* lower(const Result& r) { return r.part[low_slot()]; }

Result make_pair(ILNode* up, ILNode* low, uint32_t flags)
{
    // The shape must agree with the mode exactly: an upper half that is present in lower-only mode
    // is as much an error as one that is absent in full mode. Callers therefore drop the unwanted
    // half and pass null.
    if ((flags & LOWER_ONLY) ? up != nullptr : up == nullptr)
        LOGICAL_ERROR(1, "I64ノード上位32bit不正");
    if (!low)
        LOGICAL_ERROR(1, "I64ノード下位32bit不正");
    Result r = {};
    r.part[up_slot()] = up;
    r.part[low_slot()] = low;
    r.flags = PAIR;
    return r;
}

/* A value into a new long-lived SI4 temporary; a use of it comes back. */
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr = SI4)
{
    // The out parameter receives the operation node itself, while the return value is a use of the
    // temporary it was assigned to. Callers that must set fields on the operation, such as shift
    // and zero_extend, keep the node instead.
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, CONTEXT_GLOBAL_TEMP);
}

// Bit 0 of word 3 marks the shift as logical. A right shift left unmarked is arithmetic, which
// gen_shift uses for signed values.
void set_logical(ILNode* shift) { IL_SetWord(shift, 3, IL_Word(shift, 3) | 1u); }

ILNode* shift(int32_t kind, ILNode* v, int32_t count, bool logical = true)
{
    ILNode* n = nullptr;
    ILNode* use = lilMakeNode(kind, v, lilMakeImmediate((uint32_t)count, 0), SI4, &n, CONTEXT_GLOBAL_TEMP);
    // The mark goes on the operation node `n`, not on the returned use, which merely names the
    // temporary.
    if (logical)
        set_logical(n);
    return use;
}

/* (new temporary, T) := node: T receives the bit the instruction moves out. */
ILNode* assign_with_t(ILNode* node, int32_t attr = SI4)
{
    // T is a target of the same assignment as the new temporary, so the bit moved out is recorded
    // as a result that a following node may read. Nothing that writes T may be generated between
    // this assignment and its reader.
    ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, attr);
    ILNode* pair = nullptr;
    /* a PAIR lists its operands second first: the temporary, then T */
    lilMakeNode(IL_PAIR, lilGetConventionTemp(CONV_SR_T), t, ATTR_VOID, &pair, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, pair, node, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
    // `t` now belongs to the PAIR node and a node has a single parent, so a copy is handed out for
    // the caller to attach elsewhere.
    return lilCopyOperand(t);
}

ILNode* bare(int32_t kind, ILNode* a, ILNode* b, int32_t attr = SI4)
{
    // The node is left unassigned, so that the caller can still add a third operand or a field to
    // it before assign_with_t or a parent node takes it.
    ILNode* n = nullptr;
    lilMakeNode(kind, a, b, attr, &n, CONTEXT_NOT_REQUIRES_LEAF);
    return n;
}

void drop(ILNode* n)
{
    // A node that already has a parent belongs to that tree and is left alone; null is accepted
    // too. Dropping the use of a temporary does not remove the assignment that computed it, so
    // side effects and the T bit survive.
    if (n && !IL_Parent(n))
        IL_FreeTree(n);
}

ILNode* to_temp(ILNode* half)
{
    // Accepts the two forms a half may take, a constant or a temporary, and puts it into a new
    // temporary in both cases. Any other kind of node is a logical error.
    if (!half)
        LOGICAL_ERROR(1, "LILノード不正");
    if (IL_Kind(half) == IL_LIL_CONST || IL_Kind(half) == IL_IMMEDIATE)
        return make(IL_LOAD_CONSTANT, half, nullptr);
    if (IL_Kind(half) == IL_LIL_TEMP)
        return make(IL_INT_COPY, half, nullptr);
    LOGICAL_ERROR(1, "NodeCode不正");
}

ILNode* sign_from_t(void)
{
    // Used by widen directly after the bit 31 of the lower half has been moved into T; the value
    // made from T becomes the whole upper half. T is named as a target as well, so its old content
    // must not be relied on afterwards.
    ILNode* copy = bare(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr);
    Lil_SetField(copy, LF_SpecialCopyInvertsResult, 1);
    return assign_with_t(copy);
}

Result widen(ILNode* low, bool is_signed)
{
    // The signed path returns `low` itself as the lower half and shifts a copy of it, while the
    // unsigned path copies it into a new temporary. Either way the caller gives up its node.
    if (!low)
        LOGICAL_ERROR(1, "I64ノード上位32bit不正");
    if (!is_signed) {
        ILNode* up = make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr);
        return make_pair(up, make(IL_INT_COPY, low, nullptr), 0);
    }
    /* SHLL into a scratch register: only T, bit 31, is of use */
    ILNode* n = bare(IL_LEFT_SHIFT, lilCopyOperand(low), lilMakeImmediate(1, 0));
    set_logical(n);
    // The shifted value is not needed, so its use is freed, but the assignment stays and leaves
    // the sign in T. For 0x80000001 the bit moved out is 1, for 0x7FFFFFFF it is 0. sign_from_t
    // has to follow at once.
    drop(assign_with_t(n));
    return make_pair(sign_from_t(), low, 0);
}

/* A pair of SI4 LIL_CONST halves of a 64-bit value. */
Result const_pair(uint64_t v)
{
    Result r = {};
    // Each constant carries its word and the sign extension of that word alone, not the
    // neighbouring half. For 0x0000000180000000 the lower constant is 0x80000000 with 0xFFFFFFFF,
    // and the upper one is 1 with 0.
    ILNode* low = lilMakeLilConst((uint32_t)v, (uint32_t)((int32_t)(uint32_t)v >> 31), SI4);
    ILNode* up = lilMakeLilConst((uint32_t)(v >> 32), (uint32_t)((int32_t)(uint32_t)(v >> 32) >> 31), SI4);
    // Depending on this option the halves are temporaries or bare constants. Bare constants do not
    // pass lilInt64IsPair, which demands LIL_TEMP, so they go through to_temp or a load before
    // they count as an ordinary pair.
    if (opt_lilgen_kxc_64bit_const_to_temp) {
        low = make(IL_LOAD_CONSTANT, low, nullptr);
        up = make(IL_LOAD_CONSTANT, up, nullptr);
    }
    r.part[up_slot()] = up;
    r.part[low_slot()] = low;
    r.flags = PAIR;
    return r;
}

/* A constant pair moved into temporaries, without the upper half in lower-half mode. */
Result const_result(uint64_t v, uint32_t flags)
{
    Result c = const_pair(v);
    if (flags & LOWER_ONLY) {
        drop(upper(c));
        return make_pair(nullptr, to_temp(lower(c)), flags);
    }
    // C++ leaves the evaluation order of arguments open; as a statement of its own the upper load
    // is generated before the lower one.
    ILNode* up = to_temp(upper(c));
    return make_pair(up, to_temp(lower(c)), flags);
}

bool half_const(const ILNode* n, uint32_t* v)
{
    // On failure `*v` keeps its old value, so callers set it beforehand. A null half counts as not
    // constant.
    int32_t x = 0;
    if (!n || !lilIsConstNode(n) || !lilGetIntConstValue(n, &x))
        return false;
    *v = (uint32_t)x;
    return true;
}

/* A 64-bit operand in registers; a constant is split into its two words. */
Result lower64(ILNode* operand, EvalContext ctx = CONTEXT_FRESH_TEMP)
{
    // `ctx` plays no part for a constant, and its halves may come back as constants rather than
    // temporaries; eval and gen_comp load them into registers afterwards.
    if (IL_Kind(operand) == IL_CONST && is_i64(attr_of(operand))) {
        Result r = {};
        lilSplitWideConst(&r, operand);
        return r;
    }
    return lilGenExpr(operand, ctx);
}

Result eval(ILNode* operand, EvalContext extra = 0)
{
    if (!is_i64(attr_of(operand)))
        LOGICAL_ERROR(1, "評価するMILが、long long ではない。");
    Result r = lower64(operand, CONTEXT_FRESH_TEMP | extra);
    // A half may be missing when just the lower word was asked for, hence the null test. Constant
    // halves are loaded, since the checks in eval_pair accept temporaries alone.
    for (int i = 0; i < 2; i++)
        if (r.part[i] && IL_Kind(r.part[i]) == IL_LIL_CONST)
            r.part[i] = make(IL_LOAD_CONSTANT, r.part[i], nullptr, lilGetNodeAttr(r.part[i]));
    return r;
}

/* Both halves of a 64-bit operand; with `up` null only the lower one. */
void eval_pair(ILNode* operand, ILNode** up, ILNode** low)
{
    // A null `up` asks the operand's own lowering to leave out the upper half, which saves work
    // down the whole expression tree.
    Result r = eval(operand, up ? 0u : (uint32_t)CONTEXT_LOWER_32_ONLY);
    if (!up && opt_lilgen_kxc_i64_no_use_upper_32) {
        // The operand may have been lowered with both halves in spite of the request, so the upper
        // one is dropped before the check for the lower-only shape. If it is already null, drop
        // does nothing.
        drop(upper(r));
        r.part[up_slot()] = nullptr;
        if (!lilInt64IsPair(r, LOWER_ONLY))
            LOGICAL_ERROR(1, "評価結果のフォーマットが正しくない。");
    } else if (!lilInt64IsPair(r, 0)) {
        LOGICAL_ERROR(1, "評価結果のフォーマットが正しくない。");
    }
    *low = lower(r);
    if (up)
        *up = upper(r);
}

/* --- Addition, subtraction, negation ---------------------------------------- */

ILNode* with_carry(int32_t kind, ILNode* a, ILNode* b)
{
    if (kind != IL_INT_ADD && kind != IL_INT_SUB)
        LOGICAL_ERROR(1, "ノード種別不正");
    if (!a)
        LOGICAL_ERROR(1, "四則演算第1子ノード不正");
    if (!b)
        LOGICAL_ERROR(1, "四則演算第2子ノード不正");
    // T is read as the third operand and written by assign_with_t, so two calls in a row form one
    // 64-bit operation: the lower words first, then the upper words, with nothing in between that
    // changes T.
    ILNode* n = bare(kind, a, b);
    lilSetThirdOperand(n, lilGetConventionTemp(CONV_SR_T));
    return assign_with_t(n);
}

// The lower words are combined through with_carry as well and read T there. With a 1 left over
// from an earlier comparison, 5 + 3 would come out as 9.
void clear_t(void)
{
    ILNode* t = lilGetConventionTemp(CONV_SR_T);
    ILNode* ignored = nullptr;
    ILNode* zero = lilMakeNode(IL_SPECIAL_COPY, lilMakeImmediate(0, 0), nullptr, lilGetNodeAttr(t), &ignored,
                               CONTEXT_NOT_REQUIRES_LEAF);
    lilMakeNode(IL_LIL_ASSIGN, t, zero, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

Result negate_pair(ILNode* up, ILNode* low, uint32_t flags)
{
    if (!up && !(flags & LOWER_ONLY))
        LOGICAL_ERROR(1, "符号反転ノード上位32bit不正。");
    if (!low)
        LOGICAL_ERROR(1, "符号反転ノード下位32bit不正。");
    // The lower word of a negation does not depend on the upper one, so a plain 32-bit subtraction
    // does and T is left untouched.
    if (flags & LOWER_ONLY) {
        drop(up);
        return make_pair(nullptr, make(IL_INT_SUB, lilMakeImmediate(0, 0), low), flags);
    }
    // Computes 0 - value word by word. For the value 1 the lower word becomes 0xFFFFFFFF with a
    // borrow in T, and the upper word 0 - 0 - 1 is 0xFFFFFFFF as well. The order of these three
    // statements carries the borrow.
    clear_t();
    ILNode* nl = with_carry(IL_INT_SUB, lilMakeImmediate(0, 0), low);
    ILNode* nu = with_carry(IL_INT_SUB, lilMakeImmediate(0, 0), up);
    return make_pair(nu, nl, flags);
}

Result gen_add_sub(ILNode* node, int32_t* handled, uint32_t flags)
{
    // Declining has to happen before an operand is evaluated, because evaluation generates code
    // and the ordinary lowering would then generate it again. The other lowerings keep the same
    // rule.
    if (!opt_lilgen_kxc_i64_addsub)
        return Result{};
    Result ops[2];
    for (int i = 0; i < 2; i++) {
        ILNode* op = IL_Op(node, i + 1);
        if (!op || !is_i64(attr_of(op)))
            LOGICAL_ERROR(1, "long long型ADD,SUB ノードの第１子が long long 型ではない");
        uint64_t v = 0;
        // A constant operand is passed on as a constant pair rather than evaluated, so that
        // lilInt64AddSubPairs can recognize it and fold or shorten the operation.
        ops[i] = lilInt64GetConst(op, &v) ? const_pair(v) : lilGenExpr(op, CONTEXT_FRESH_TEMP);
    }
    *handled = 1;
    return lilInt64AddSubPairs(IL_Kind(node) == IL_ADD ? IL_INT_ADD : IL_INT_SUB, attr_of(node), ops[0], ops[1], flags);
}

Result gen_minus(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_neg)
        return Result{};
    ILNode* op = IL_Op(node, 1);
    if (!op)
        LOGICAL_ERROR(1, "MINUSノード第1子がNULL");
    if (!is_i64(attr_of(op)))
        LOGICAL_ERROR(1, "long long型MINUS ノードの第１子が long long 型ではない");
    ILNode *up = nullptr, *low = nullptr;
    // Both halves are requested even in lower-only mode; negate_pair drops the upper one there.
    eval_pair(op, &up, &low);
    *handled = 1;
    return negate_pair(up, low, flags);
}

/* --- Constant shifts --------------------------------------------------------- */

Result gen_shift(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_shift)
        return Result{};
    const bool left = IL_Kind(node) == IL_LSHIFT;
    if (!left && IL_Kind(node) != IL_RSHIFT)
        LOGICAL_ERROR(1, "LSHIFTまたはRSHIFTノードではない");
    const int32_t attr = attr_of(node);
    if (!is_i64(attr))
        return Result{};
    const bool is_signed = attr == ATTR_SIGNED_INT_8;
    ILNode* op = IL_Op(node, 1);
    if (!is_i64(attr_of(op)))
        LOGICAL_ERROR(1, left ? "LSHIFT ノードの第１子が long long 型ではない" : "RSHIFT ノードの第１子が long long 型ではない");
    ILNode* count_node = IL_Op(node, 2);
    if (!count_node || type_kind(count_node) != ATTR_KIND_INTEGER)
        LOGICAL_ERROR(1, left ? "LSHIFT ノードの第２子が整数型ではない。" : "RSHIFT ノードの第２子が整数型ではない。");
    uint64_t count = 0;
    // A variable count, or a constant other than these four, is left to the ordinary lowering.
    // That includes a count of 0.
    if (!lilInt64GetConst(count_node, &count) || (count != 1 && count != 8 && count != 16 && count != 32))
        return Result{};
    if (count == 8 && !(left ? opt_lilgen_kxc_i64_8bit_lshift : opt_lilgen_kxc_i64_8bit_rshift))
        return Result{};
    *handled = 1;
    const bool lower_only = flags & LOWER_ONLY;
    ILNode *up = nullptr, *low = nullptr;
    // Both halves are needed even when just the lower result is wanted, because a right shift
    // fills the lower word from the upper one. The left shifts drop `up` themselves in that mode.
    eval_pair(op, &up, &low);
    ILNode *nu = nullptr, *nl = nullptr;
    if (left) {
        switch (count) {
        case 1: {
            // The lower word goes first: its bit 31 moves into T, and the rotate below takes T
            // into bit 0 of the upper word. With upper 0 and lower 0x80000000 the result is upper
            // 1, lower 0.
            ILNode* s = bare(IL_LEFT_SHIFT, low, lilMakeImmediate(1, 0));
            set_logical(s);
            nl = assign_with_t(s);
            if (lower_only) {
                drop(up);
            } else {
                ILNode* r = bare(IL_LEFT_ROTATE, up, lilMakeImmediate(1, 0));
                lilSetThirdOperand(r, lilGetConventionTemp(CONV_SR_T));
                nu = assign_with_t(r);
            }
            break;
        }
        case 8:
            if (lower_only) {
                drop(up);
            } else {
                // The top byte of the lower word is brought down by 24, done as 8 and then 16, and
                // joined to the upper word. With upper 0x12 and lower 0xAB000000, t2 is 0xAB, t3
                // is 0x1200 and the new upper word is 0x12AB. `low` is copied because it is
                // shifted again below.
                ILNode* t1 = shift(IL_RIGHT_SHIFT, lilCopyOperand(low), 8);
                ILNode* t2 = shift(IL_RIGHT_SHIFT, t1, 16);
                ILNode* t3 = shift(IL_LEFT_SHIFT, up, 8);
                nu = make(IL_OR, t3, t2);
            }
            nl = shift(IL_LEFT_SHIFT, low, 8);
            break;
        case 16:
            // XTRCT takes the middle 32 bits of upper:lower. From 0x11112222 and 0x33334444 it
            // makes 0x22223333, which is the upper word after a left shift by 16 and equally the
            // lower word after a right shift by 16.
            if (lower_only)
                drop(up);
            else
                nu = make(IL_XTRCT, lilCopyOperand(low), up);
            nl = shift(IL_LEFT_SHIFT, low, 16);
            break;
        // The lower word moves up unchanged and zero takes its place. In lower-only mode the
        // result is therefore the constant 0 and neither operand half is used.
        default: /* 32 */
            if (lower_only) {
                drop(up);
                drop(low);
            } else {
                drop(up);
                nu = make(IL_INT_COPY, low, nullptr);
            }
            nl = make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr);
            break;
        }
        return make_pair(nu, nl, flags);
    }
    switch (count) {
    case 1: {
        // Going right, the upper word is first: its bit 0 moves into T and the rotate puts it into
        // bit 31 of the lower word. Upper 1 and lower 0 give upper 0 and lower 0x80000000.
        ILNode* s = bare(IL_RIGHT_SHIFT, up, lilMakeImmediate(1, 0));
        if (!is_signed)
            set_logical(s);
        nu = assign_with_t(s);
        ILNode* r = bare(IL_RIGHT_ROTATE, low, lilMakeImmediate(1, 0));
        lilSetThirdOperand(r, lilGetConventionTemp(CONV_SR_T));
        nl = assign_with_t(r);
        if (lower_only) {
            // The shift of the upper word had to be generated even in lower-only mode, since it
            // supplies T; just the use of its value is given up here.
            drop(nu);
            nu = nullptr;
        }
        break;
    }
    case 8:
    case 16: {
        // The upper word is needed twice, once for the bits that cross into the lower word and
        // once for the new upper word, so the second use is copied before the first is made.
        ILNode* keep = lilCopyOperand(up);
        if (count == 8) {
            // The low byte of the upper word is moved to the top by 8 and then 16. With upper 0xAB
            // and lower 0x12345678, t2 is 0xAB000000, t3 is 0x00123456 and the new lower word is
            // 0xAB123456.
            ILNode* t1 = shift(IL_LEFT_SHIFT, lilCopyOperand(up), 8);
            ILNode* t2 = shift(IL_LEFT_SHIFT, t1, 16);
            ILNode* t3 = shift(IL_RIGHT_SHIFT, low, 8);
            nl = make(IL_OR, t3, t2);
        } else {
            nl = make(IL_XTRCT, low, lilCopyOperand(up));
        }
        drop(up);
        if (lower_only)
            drop(keep);
        else
            nu = shift(IL_RIGHT_SHIFT, keep, (int32_t)count, !is_signed);
        break;
    }
    default: /* 32 */
        // The upper word becomes the lower one and widen supplies the fill: zero for unsigned, the
        // sign for signed. A signed 0x8000000000000000 shifted by 32 gives 0xFFFFFFFF80000000.
        drop(low);
        if (lower_only) {
            nl = make(IL_INT_COPY, up, nullptr);
        } else {
            Result w = widen(up, is_signed);
            nu = upper(w);
            nl = lower(w);
        }
        break;
    }
    return make_pair(nu, nl, flags);
}

/* --- Comparisons ------------------------------------------------------------- */

ILNode* movt(void) { return make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr); }

ILNode* comp_eq_value(const Result& a, const Result& b, int32_t cond)
{
    // Both halves are tested for equality whatever `cond` is, and each T is copied out before the
    // next compare overwrites it. With upper words 1 and 2 and equal lower words the copies are 0
    // and 1, the AND is 0, and the XOR turns that into 1 for "not equal".
    lilGenCompare(a.part[0], b.part[0], false, COND_EQ, SI4, false);
    ILNode* t1 = movt();
    lilGenCompare(a.part[1], b.part[1], false, COND_EQ, SI4, false);
    ILNode* t2 = movt();
    ILNode* r = make(IL_AND, t1, t2);
    if (cond == COND_NE)
        r = make(IL_EXCLUSIVE_OR, r, lilMakeImmediate(1, 0));
    return r;
}

ILNode* comp_sign_value(ILNode* up, bool is_signed, int32_t cond)
{
    // The sign of a 64-bit value lies in its upper word, so a test against 0 needs nothing else.
    // For an unsigned comparison upper >= 0 holds for every value, and "less than" comes out as 0.
    if (!up)
        LOGICAL_ERROR(1, "比較ノード第1子上位32bit不正。");
    lilGenCompare(up, lilMakeImmediate(0, 0), !is_signed, cond, SI4, false);
    ILNode* t = movt();
    /* the compare leaves upper >= 0 in T */
    return cond == COND_LT ? make(IL_EXCLUSIVE_OR, t, lilMakeImmediate(1, 0)) : t;
}

Result gen_comp(ILNode* node, int32_t* handled, EvalContext context)
{
    if (!opt_lilgen_kxc_i64_comp)
        return Result{};
    if (!node)
        LOGICAL_ERROR(1, "比較ノード不正。");
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    if (!is_i64(attr_of(a)))
        LOGICAL_ERROR(1, "long long型比較 ノードの第１子が long long 型ではない");
    if (!is_i64(attr_of(b)))
        LOGICAL_ERROR(1, "long long型比較 ノードの第２子が long long 型ではない");
    int32_t cond = lilCompCondCode(node, false);
    // The comparison counts as signed only if both operands are; one unsigned operand makes it
    // unsigned, as in C.
    const bool is_signed = attr_of(a) == ATTR_SIGNED_INT_8 && attr_of(b) == ATTR_SIGNED_INT_8;
    Result r = {};
    if (cond == COND_EQ || cond == COND_NE) {
        if (!opt_lilgen_kxc_i64_compeq_ne)
            return r;
        // Here constants come back as constant halves, and the loop below loads them so that both
        // comparisons work on registers.
        Result A = lower64(a), B = lower64(b);
        for (Result* x : {&A, &B})
            for (int i = 0; i < 2; i++)
                x->part[i] = IL_Kind(x->part[i]) == IL_LIL_CONST ? make(IL_LOAD_CONSTANT, x->part[i], nullptr) : x->part[i];
        *handled = 1;
        if (context & CONTEXT_COMP_VALUE) {
            r.part[0] = comp_eq_value(A, B, cond);
            return r;
        }
        // The two destinations are looked up before the block is divided: lilInt64CompEqBranch
        // adds an edge from this block to the new one, and a later search would find that edge
        // too.
        BBlock* cur = lilCurrentBlock();
        BBlock *taken = nullptr, *not_taken = nullptr;
        for (BBlockEdge* e = cur->HeadSuccList; e; e = e->Next) {
            if (e->Kind == EDGE_TAKEN)
                taken = e->BBlock_;
            if (e->Kind == EDGE_NOT_TAKEN)
                not_taken = e->BBlock_;
        }
        BBlock* bb = lilInt64CompEqBranch(node, A, B, cond);
        // Differing upper words settle the matter at once: "equal" is false and goes to
        // `not_taken`, "not equal" is true and goes to `taken`. This adds that early exit; the
        // other edge, to the block that compares the lower words, is already connected.
        BBlock_Connect(bb, cond == COND_EQ ? not_taken : taken, cond == COND_EQ ? EDGE_NOT_TAKEN : EDGE_TAKEN);
        return r;
    }
    // a > b is b < a, and a <= b is b >= a. After the swap 0 > x is handled as x < 0, whereas x >
    // 0 becomes 0 < x, whose second operand is no longer the constant, and is declined below.
    if (cond == COND_GT || cond == COND_LE) {
        std::swap(a, b);
        cond = cond == COND_GT ? COND_LT : COND_GE;
    }
    uint64_t v = 1;
    // Only x < 0 and x >= 0 go on, since these depend on the sign alone. Any other bound would
    // need the lower word too.
    if (!lilInt64GetConst(b, &v) || v != 0 || (cond != COND_LT && cond != COND_GE))
        return r;
    *handled = 1;
    Result A = lower64(a);
    // The operand is evaluated in full, so its side effects remain; just the use of the lower word
    // is given up.
    drop(lower(A));
    if (context & CONTEXT_COMP_VALUE) {
        r.part[0] = comp_sign_value(upper(A), is_signed, cond);
        return r;
    }
    if (!upper(A))
        LOGICAL_ERROR(1, "比較ノード第1子上位32ibt不正。");
    lilGenCondition(lilResultOf(upper(A)), lilResultOf(lilMakeImmediate(0, 0)), !is_signed, cond,
                    is_signed ? SI4 : ATTR_UNSIGNED_INT_4);
    return r;
}

/* --- Conversions and division by 2^32 ----------------------------------------- */

ILNode* zero_extend(ILNode* v, int32_t size, int32_t attr)
{
    // Cuts out the low `size` bytes. The position counts from the top of the register: for one
    // byte in a 4-byte register it is 24 with length 8, in an 8-byte register 56.
    ILNode* n = nullptr;
    ILNode* use = lilMakeNode(IL_BITFIELD_GET, v, nullptr, attr, &n, CONTEXT_GLOBAL_TEMP);
    Lil_SetField(n, LF_BitfieldGetBitPosition, (reg_width() - size) * 8);
    Lil_SetField(n, LF_BitfieldGetBitLength, size * 8);
    return use;
}

ILNode* sign_extend(ILNode* v, int32_t size, int32_t attr)
{
    ILNode* n = nullptr;
    ILNode* use = lilMakeNode(IL_SIGN_EXTEND, v, nullptr, attr, &n, CONTEXT_GLOBAL_TEMP);
    Lil_SetField(n, LF_SourceByteSize, size);
    return use;
}

Result conv_to_64(ILNode* op, uint32_t flags)
{
    if (!op || type_kind(op) != ATTR_KIND_INTEGER)
        LOGICAL_ERROR(1, "第１子が整数型ではない。");
    const int32_t attr = attr_of(op);
    if (is_i64(attr))
        LOGICAL_ERROR(1, "long long 型から long long 型へのキャストは現状来ないはず。");
    const int32_t size = lilGetTypeSize(attr);
    ILNode* v = lilGenExpr(op, CONTEXT_FRESH_TEMP).part[0];
    // Whatever form the evaluation returned, `v` is a temporary from here on, as widen and to_temp
    // need. A pointer value is copied as an unsigned 4-byte integer.
    if (v && IL_Kind(v) == IL_LIL_CONST)
        v = make(IL_LOAD_CONSTANT, v, nullptr, lilGetNodeAttr(v));
    if (!v || IL_Kind(v) != IL_LIL_TEMP)
        v = v ? make(IL_INT_COPY, v, nullptr, attr == ATTR_POINTER ? ATTR_UNSIGNED_INT_4 : attr) : nullptr;
    if (!v)
        LOGICAL_ERROR(1, "評価結果が NULL 又は LIL_TMEP 以外のコードである");
    const bool is_signed = is_signed_attr(attr);
    // Short values are first extended to the full word, because widen takes the sign from bit 31.
    // A signed char of 0x80 becomes 0xFFFFFF80 here, and the upper half then follows as all ones.
    if (size == 1 || size == 2)
        v = is_signed ? sign_extend(v, size, SI4) : zero_extend(v, size, SI4);
    if (flags & LOWER_ONLY)
        return make_pair(nullptr, to_temp(v), flags);
    return widen(v, is_signed);
}

Result conv_from_64(ILNode* op, int32_t target)
{
    if (is_i64(target))
        LOGICAL_ERROR(1, "変換先がINT64の場合はここには来ない。");
    if (target < 1 || target > 7)
        LOGICAL_ERROR(1, "conv_node（変換先）が整数型ではない。");
    if (!op)
        LOGICAL_ERROR(1, "第１子が NULL である");
    ILNode* low = nullptr;
    // Narrowing keeps the value modulo 2^32 or less, so the upper half is not asked for.
    eval_pair(op, nullptr, &low);
    Result r = {};
    // The two small sizes are extended again from their own top bit: a lower word of 0x12345680
    // converted to signed char gives 0xFFFFFF80, to unsigned char 0x80. Four-byte targets take the
    // word unchanged under the new type. The result is a single value without the pair bit.
    switch (target) {
    case ATTR_SIGNED_INT_1: r.part[0] = sign_extend(low, 1, target); break;
    case ATTR_UNSIGNED_INT_1: r.part[0] = zero_extend(low, 1, target); break;
    case ATTR_SIGNED_INT_2: r.part[0] = sign_extend(low, 2, target); break;
    case ATTR_UNSIGNED_INT_2: r.part[0] = zero_extend(low, 2, target); break;
    default: r.part[0] = make(IL_INT_COPY, low, nullptr, target); break;
    }
    return r;
}

Result gen_conv(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_conv)
        return Result{};
    ILNode* op = IL_Op(node, 1);
    if (!op)
        LOGICAL_ERROR(1, "CONV ノードの第１子が NULL である");
    // Conversions that involve a non-integer type on either side are declined.
    if (type_kind(node) != ATTR_KIND_INTEGER || type_kind(op) != ATTR_KIND_INTEGER)
        return Result{};
    const int32_t d = attr_of(node), s = attr_of(op);
    if (is_i64(d)) {
        // Declined here because conv_to_64 treats a 64-bit source as an error.
        if (is_i64(s))
            return Result{};
        *handled = 1;
        return conv_to_64(op, flags);
    }
    if (!is_i64(s))
        return Result{};
    *handled = 1;
    return conv_from_64(op, d);
}

BBlock* split_after(BBlock* bb, ILNode* node) { return lilSplitBlockAfter(bb, node); }

Result gen_div(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_hi32_const_div)
        return Result{};
    ILNode* dividend = IL_Op(node, 1);
    ILNode* divisor = IL_Op(node, 2);
    if (!dividend || !divisor)
        LOGICAL_ERROR(1, "ノードの内容が不正");
    uint64_t v = 0;
    // The divisor must be a constant whose lower word is 0, that is H * 2^32. Dividing by 2^32
    // then amounts to taking the upper word of the dividend.
    if (!lilInt64GetConst(divisor, &v) || (uint32_t)v != 0)
        return Result{};
    const int32_t high = (int32_t)(uint32_t)(v >> 32);
    const bool is_signed = attr_of(node) == ATTR_SIGNED_INT_8;
    /* -2^32 would need the quotient's upper half as well */
    if (is_signed && high == -1)
        return Result{};
    /* H * 2^32 with H other than 1: the upper half is divided once more by H,
     * where a 32-bit division by a constant stays in line */
    if (high != 1) {
        // For an H other than 1 a second division follows, and it is accepted just where one of
        // these two conditions finds a way to do it; otherwise the node is declined.
        const bool magic = high != 0 && lilCpuHasDmul() && opt_lilgen_kxc_division == 4;
        const bool instruction = MD_CpuIsKxm() && opt_lilgen_kxc_div;
        if (!opt_lilgen_kxc_i64_two_steps_div || !(magic || instruction))
            return Result{};
    }
    *handled = 1;
    ILNode *up = nullptr, *low = nullptr;
    eval_pair(dividend, &up, &low);
    if (!is_signed) {
        // The quotient of an unsigned division by at least 2^32 fits in 32 bits, so its upper half
        // is 0. For 0x0000000700000005 divided by 3 * 2^32 the upper word 7 is divided by 3 and
        // the quotient is 2.
        ILNode* nu = (flags & LOWER_ONLY) ? nullptr : make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr);
        drop(low);
        ILNode* q = make(IL_INT_COPY, up, nullptr);
        if (high != 1) {
            ILNode* t = make(IL_INT_COPY, lilCopyOperand(q), nullptr, ATTR_UNSIGNED_INT_4);
            q = make(IL_INT_COPY, lilGenDivConst32(high, t, CONTEXT_GLOBAL_TEMP, t), nullptr);
        }
        return make_pair(nu, q, flags);
    }
    /* rounding towards zero: a negative dividend whose lower half is not 0 gets
     * its upper half incremented */
    BBlock* bb = lilCurrentBlock();
    // The upper word alone is the quotient rounded down. For -1 it is -1 with a nonzero lower word
    // and must become 0; for -2^32 it is -1 with a lower word of 0 and stays. Non-negative
    // dividends go straight to `join`.
    lilGenCondition(lilResultOf(lilCopyOperand(up)), lilResultOf(lilMakeLilConst(0, 0, SI4)), false, COND_GE, SI4);
    BBlock* join = split_after(bb, node);
    BBlock* a = BBlock_New();
    BBlock* b = BBlock_New();
    BBlock_Connect(bb, a, EDGE_NOT_TAKEN);
    BBlock_Connect(bb, join, EDGE_TAKEN);
    lilOpenBlock(a);
    // Reached for negative dividends only. A lower word of 0 means the division by 2^32 was exact
    // and skips the increment in `b`.
    lilGenCondition(lilResultOf(low), lilResultOf(lilMakeLilConst(0, 0, SI4)), false, COND_EQ, SI4);
    BBlock_Connect(a, b, EDGE_NOT_TAKEN);
    BBlock_Connect(a, join, EDGE_TAKEN);
    lilCloseBlock(a);
    lilOpenBlock(b);
    ILNode* ignored = nullptr;
    // The sum is written back to the temporary of its first operand, so `up` holds the right value
    // on all three paths into `join`. It cannot overflow, as the upper word is negative here.
    lilMakeNode(IL_INT_ADD, lilCopyOperand(up), lilMakeImmediate(1, 0), SI4, &ignored, CONTEXT_TARGET_1ST_OPERAND);
    BBlock_Connect(b, join, EDGE_UNCOND);
    lilCloseBlock(b);
    lilOpenBlock(join);
    // The second division stands in `join` and so applies to each path. Rounding towards zero
    // twice gives the same result as once: for -7 * 2^32 - 1 the upper word -8 is raised to -7,
    // and divided by 3 that gives -2.
    ILNode* q = up;
    if (high != 1)
        q = make(IL_INT_COPY, lilGenDivConst32(high, q, CONTEXT_GLOBAL_TEMP, q), nullptr);
    if (flags & LOWER_ONLY)
        return make_pair(nullptr, q, flags);
    // The signed quotient needs its sign spread over the upper half. widen works on a copy so that
    // `q` itself can serve as the lower half.
    Result w = widen(make(IL_INT_COPY, lilCopyOperand(q), nullptr), true);
    return make_pair(upper(w), q, flags);
}

/* --- Bitwise operations ------------------------------------------------------- */

ILNode* word_const(uint32_t k) { return lilMakeLilConst(k, (uint32_t)((int32_t)k >> 31), SI4); }

ILNode* and_word(ILNode* x, uint32_t k)
{
    // These word helpers see one half at a time, so each half gets its own shortcut. With the
    // 64-bit constant 0xFFFF the upper word becomes a loaded 0 and the lower word a 16-bit zero
    // extension.
    if (k == 0) {
        drop(x);
        return to_temp(word_const(0));
    }
    // All bits are kept, and a plain copy is enough.
    if (k == 0xFFFFFFFFu)
        return to_temp(x);
    if (k == 0xFF)
        return zero_extend(x, 1, SI4);
    if (k == 0xFFFF)
        return zero_extend(x, 2, SI4);
    return make(IL_AND, x, word_const(k));
}

ILNode* or_word(ILNode* x, uint32_t k)
{
    if (k == 0)
        return to_temp(x);
    // The result is all ones whatever `x` holds, so its use is dropped and the constant loaded.
    if (k == 0xFFFFFFFFu) {
        drop(x);
        return to_temp(word_const(k));
    }
    return make(IL_OR, x, word_const(k));
}

ILNode* xor_word(ILNode* x, uint32_t k)
{
    if (k == 0)
        return to_temp(x);
    // Exclusive-or with all ones flips every bit, which is a NOT without a constant to load.
    if (k == 0xFFFFFFFFu)
        return make(IL_NOT, x, nullptr);
    return make(IL_EXCLUSIVE_OR, x, word_const(k));
}

// One row per bitwise operation, so that gen_bit can serve all three. `mil_kind` is matched
// against the node, `lil_kind` is the operation between two registers, and `word` combines one
// half with a constant.
struct BitFamily {
    int32_t mil_kind, lil_kind;
    ILNode* (*word)(ILNode*, uint32_t);
    // Set if some constant fixes the result whatever the other operand is; `absorbing` is that
    // constant, 0 for AND and all ones for OR. XOR has none, and its `absorbing` and `message` are
    // not consulted.
    bool absorbs;
    uint64_t absorbing;
    const char *message, *no_node, *no_op1, *no_op2, *not_i64;
};

const BitFamily kBitFamilies[] = {
    {IL_BIT_AND, IL_AND, and_word, true, 0, "BKX026 (0)とANDするvolatile変数か関数呼び出しを削除しない", "ANDノード不正。",
     "ANDノード第1子がNULL", "ANDノード第2子がNULL", "long long型BIT_AND ノードの第１子が long long 型ではない"},
    {IL_BIT_OR, IL_OR, or_word, true, ~0ull, "BKX026 (-1)とORするvolatile変数か関数呼び出しを削除しない", "ORノード不正。",
     "ORノード第1子がNULL", "ORノード第2子がNULL", "long long型BIT_OR ノードの第１子が long long 型ではない"},
    {IL_BIT_XOR, IL_EXCLUSIVE_OR, xor_word, false, 0, nullptr, "XORノード不正。", "XORノード第1子がNULL",
     "XORノード第2子がNULL", "long long型BIT_XOR ノードの第１子が long long 型ではない"},
};

uint64_t combine(int32_t kind, uint64_t a, uint64_t b)
{
    return kind == IL_BIT_AND ? (a & b) : kind == IL_BIT_OR ? (a | b) : (a ^ b);
}

Result gen_bit(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_bitexp)
        return Result{};
    const BitFamily* f = nullptr;
    for (const BitFamily& x : kBitFamilies)
        if (node && x.mil_kind == IL_Kind(node))
            f = &x;
    if (!node || !f)
        LOGICAL_ERROR(1, f ? f->no_node : "ANDノード不正。");
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    if (!a)
        LOGICAL_ERROR(1, f->no_op1);
    if (!b)
        LOGICAL_ERROR(1, f->no_op2);
    if (!is_i64(attr_of(a)) || !is_i64(attr_of(b)))
        LOGICAL_ERROR(1, f->not_i64);
    const bool lower_only = flags & LOWER_ONLY;
    uint64_t c1 = 0, c2 = 0;
    const bool k1 = lilInt64GetConst(a, &c1), k2 = lilInt64GetConst(b, &c2);
    *handled = 1;
    // With folding switched off two constants go on to the next case, where the first is the word
    // constant and the second is evaluated like any operand.
    if (k1 && k2 && opt_lilgen_kxc_i64_const_opt)
        return const_result(combine(f->mil_kind, c1, c2), flags);
    if (k1 || k2) {
        // All three operations are commutative, so the constant may stand on either side.
        ILNode* x = k1 ? b : a;
        const uint64_t k = k1 ? c1 : c2;
        if (f->absorbs && opt_lilgen_kxc_i64_and_0_optimize && k == f->absorbing) {
            // Returning the constant means that `x` is not evaluated at all. That is ruled out if
            // it contains a volatile reference; then it is evaluated as usual and a message may be
            // issued, though the value does not affect the result.
            if (!lilHasVolatileReference(x))
                return const_result(k, flags);
            if (opt_back_logical_message)
                LogicalMsg_FormatLine(f->message, "KXC", "9.04", "00-026", "01", "lilgen", 1);
        }
        Result X = lilGenExpr(x, CONTEXT_FRESH_TEMP);
        ILNode* nu = nullptr;
        if (lower_only)
            drop(upper(X));
        else
            nu = f->word(upper(X), (uint32_t)(k >> 32));
        ILNode* nl = f->word(lower(X), (uint32_t)k);
        return make_pair(nu, nl, flags);
    }
    // Two separate statements keep the evaluation order: first operand, then second.
    Result A = lilGenExpr(a, CONTEXT_FRESH_TEMP);
    Result B = lilGenExpr(b, CONTEXT_FRESH_TEMP);
    ILNode* nu = nullptr;
    if (lower_only) {
        drop(upper(A));
        drop(upper(B));
    } else {
        nu = make(f->lil_kind, upper(A), upper(B));
    }
    // No carry passes between the words, so the two halves are independent and lower-only mode
    // simply leaves one out.
    return make_pair(nu, make(f->lil_kind, lower(A), lower(B)), flags);
}

Result gen_not(ILNode* node, int32_t* handled, uint32_t flags)
{
    if (!opt_lilgen_kxc_i64_bitexp)
        return Result{};
    if (!node)
        LOGICAL_ERROR(1, "NOTノード不正。");
    ILNode* op = IL_Op(node, 1);
    if (!op || !is_i64(attr_of(op)))
        LOGICAL_ERROR(1, "long long型BIT_AND ノードの第１子が long long 型ではない");
    *handled = 1;
    uint64_t v = 0;
    // The complement of the folded constant is split into words by const_result, without
    // evaluating the operand.
    if (opt_lilgen_kxc_i64_const_opt && lilInt64GetConst(op, &v))
        return const_result(~v, flags);
    Result A = lilGenExpr(op, CONTEXT_FRESH_TEMP);
    ILNode* nu = nullptr;
    if (flags & LOWER_ONLY)
        drop(upper(A));
    else
        nu = make(IL_NOT, upper(A), nullptr);
    return make_pair(nu, make(IL_NOT, lower(A), nullptr), flags);
}

/* The result adapted to the caller's context. */
Result apply_context(const Result& r, EvalContext ctx, bool lower_only)
{
    const bool pair = lilInt64IsPair(r, lower_only ? LOWER_ONLY : 0);
    Result out = {};
    if (!pair) {
        // A single-word result comes from a comparison or a narrowing conversion; asking for the
        // lower half of it makes no sense and is an error.
        if (ctx & CONTEXT_LOWER_32_ONLY)
            LOGICAL_ERROR(1, "Context不正");
        if (!r.part[0] || IL_Kind(r.part[0]) != IL_LIL_TEMP)
            LOGICAL_ERROR(1, "コードが LIL_TEMP ではない。");
    } else if (lower_only) {
        // The comparison is exact: a lower-only pair may be requested with this one combination,
        // which is what eval_pair passes through eval, and with no further context bit.
        if (ctx != (CONTEXT_FRESH_TEMP | CONTEXT_LOWER_32_ONLY))
            LOGICAL_ERROR(1, "Context指定が正しくない。");
    }
    const int32_t n = pair ? 2 : 1;
    // The copies are returned as unassigned nodes, so that the caller can assign them to a target
    // of its own.
    if (ctx & CONTEXT_NOT_REQUIRES_LEAF) {
        for (int32_t i = 0; i < n; i++)
            if (r.part[i])
                out.part[i] = bare(IL_INT_COPY, r.part[i], nullptr, pair ? SI4 : lilGetNodeAttr(r.part[i]));
        out.flags = r.flags;
        return out;
    }
    if (ctx & CONTEXT_TO_STACK_ARGS) {
        /* the call lowering has reserved the argument's slot where the stack
         * pointer now stands: the words go there in memory order and nothing
         * comes back (a stack offset counts from the frame's stack pointer,
         * which stands above by the depth reached) */
        for (int32_t i = 0; i < n; i++)
            lilStoreToStack(r.part[i], 4 * i + lilStackTrackOffset(0));
        return out;
    }
    // The code has been generated by now, so its effects remain and just the value is not handed
    // back.
    if (ctx & CONTEXT_NO_RESULT)
        return out;
    if (ctx & CONTEXT_RETURN_TARGET) {
        for (int32_t i = 0; i < n; i++)
            lilSetLastUse(r.part[i]);
        return r;
    }
    if (lower_only)
        return r;
    if (ctx & CONTEXT_RESULT_IN_T) {
        if (pair)
            LOGICAL_ERROR(1, "Context指定が正しくない。");
        // Shifting right by one moves bit 0 into T, so a comparison value of 1 gives T = 1 and 0
        // gives T = 0. The shifted value itself is dropped.
        ILNode* s = bare(IL_RIGHT_SHIFT, r.part[0], lilMakeImmediate(1, 0), ATTR_UNSIGNED_INT_4);
        set_logical(s);
        drop(assign_with_t(s, ATTR_UNSIGNED_INT_4));
        return out;
    }
    // The caller receives new temporaries of its own instead of uses of those the lowering worked
    // with.
    if (ctx & CONTEXT_GLOBAL_TEMP) {
        for (int32_t i = 0; i < n; i++)
            out.part[i] = make(IL_INT_COPY, r.part[i], nullptr, pair ? SI4 : lilGetNodeAttr(r.part[i]));
        out.flags = r.flags;
        return out;
    }
    return r;
}

} // namespace

bool lilInt64IsPair(const Result& r, uint32_t flags)
{
    // A clear pair bit is the one case that returns false. A result that claims to be a pair but
    // has the wrong shape is a logical error, so the caller must pass the mode the pair was built
    // in.
    if (!(r.flags & PAIR))
        return false;
    const ILNode* up = upper(r);
    const ILNode* low = lower(r);
    if (flags & LOWER_ONLY) {
        if (up || !low || IL_Kind(low) != IL_LIL_TEMP)
            LOGICAL_ERROR(1, "評価結果のフォーマットが正しくない。");
        return true;
    }
    if (!up || !low || IL_Kind(up) != IL_LIL_TEMP || IL_Kind(low) != IL_LIL_TEMP)
        LOGICAL_ERROR(1, "コードが LIL_TEMP ではない。");
    const int32_t a = lilGetNodeAttr(up);
    if (a != ATTR_SIGNED_INT_4 && a != ATTR_UNSIGNED_INT_4)
        LOGICAL_ERROR(1, "I64ノード上位32bit不正");
    return true;
}

bool lilInt64GetConst(const ILNode* node, uint64_t* value)
{
    if (!node)
        LOGICAL_ERROR(1, "取得定数ノード不正");
    // Constants of other types, such as floating point, are rejected here, also when they are
    // found below a conversion.
    if (type_kind(node) != 0 && type_kind(node) != ATTR_KIND_INTEGER)
        return false;
    if (IL_Kind(node) == IL_CONST) {
        *value = (uint64_t)lilGetUnsignedIntConst(node);
        return true;
    }
    if (IL_Kind(node) != IL_CONV || !IL_Op(node, 1))
        return false;
    // The inner value goes to a local first, so `*value` is left unchanged whenever the function
    // returns false.
    uint64_t v = 0;
    if (!lilInt64GetConst(IL_Op(node, 1), &v))
        return false;
    // Conversions are followed to any depth, and each one cuts the value to its own type and
    // extends it to 64 bits again. For 0x180 converted to signed char the byte is 0x80 and the
    // result 0xFFFFFFFFFFFFFF80; converted to unsigned char it is 0x80.
    switch (attr_of(node)) {
    case ATTR_SIGNED_INT_1: *value = (uint64_t)(int64_t)(int8_t)v; return true;
    case ATTR_UNSIGNED_INT_1: *value = v & 0xFF; return true;
    case ATTR_SIGNED_INT_2: *value = (uint64_t)(int64_t)(int16_t)v; return true;
    case ATTR_UNSIGNED_INT_2: *value = v & 0xFFFF; return true;
    case ATTR_SIGNED_INT_4: *value = (uint64_t)(int64_t)(int32_t)v; return true;
    case ATTR_UNSIGNED_INT_4: *value = v & 0xFFFFFFFFu; return true;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: *value = v; return true;
    default: return false;
    }
}

// The halves are constants or loaded temporaries, depending on the option tested in const_pair.
void lilSplitConst64(Result* out, uint64_t value, int32_t) { *out = const_pair(value); }

Result lilInt64AddSubPairs(int32_t kind, int32_t, const Result& a, const Result& b, uint32_t flags)
{
    if (kind != IL_INT_ADD && kind != IL_INT_SUB)
        LOGICAL_ERROR(1, "ノード種別不正");
    const bool lower_only = flags & LOWER_ONLY;
    uint32_t av[2] = {}, bv[2] = {}; /* high, low */
    // `ac` and `bc` tell whether the operand is constant. The arrays stay 0 for a non-constant
    // one, so the values computed from them mean something only together with these flags.
    bool ac = half_const(upper(a), &av[0]), bc = half_const(upper(b), &bv[0]);
    if (ac && !half_const(lower(a), &av[1]))
        LOGICAL_ERROR(1, "上位下位32bitノード差異");
    if (bc && !half_const(lower(b), &bv[1]))
        LOGICAL_ERROR(1, "上位下位32bitノード差異");
    // An operand that is not constant must be a full pair of temporaries, even if `flags` asks for
    // the lower half alone; the surplus halves are dropped further down.
    if ((!ac && !lilInt64IsPair(a, 0)) || (!bc && !lilInt64IsPair(b, 0)))
        LOGICAL_ERROR(1, "評価結果のフォーマットが正しくない。");
    const uint64_t A = ((uint64_t)av[0] << 32) | av[1], B = ((uint64_t)bv[0] << 32) | bv[1];
    // The operands are no longer needed once the values are known. Unsigned arithmetic wraps
    // modulo 2^64, which is also what the word operations would give.
    if (ac && bc && opt_lilgen_kxc_i64_const_opt) {
        for (ILNode* n : {a.part[0], a.part[1], b.part[0], b.part[1]})
            drop(n);
        return const_result(kind == IL_INT_ADD ? A + B : A - B, flags);
    }
    auto move_of = [&](const Result& x) {
        ILNode* up = nullptr;
        if (lower_only)
            drop(upper(x));
        else
            up = to_temp(upper(x));
        return make_pair(up, to_temp(lower(x)), flags);
    };
    // 0 - b is a negation and 0 + b is b itself. For a zero on the right, below, both operations
    // return `a`.
    if (ac && A == 0) {
        drop(a.part[0]);
        drop(a.part[1]);
        if (kind == IL_INT_SUB)
            return negate_pair(upper(b), lower(b), flags);
        return move_of(b);
    }
    if (bc && B == 0) {
        drop(b.part[0]);
        drop(b.part[1]);
        return move_of(a);
    }
    // Adding a constant whose lower word is 0 cannot produce a carry, so the upper words are added
    // alone and T is not used. Adding 0x0000000100000000 leaves the lower word as it was.
    // Subtraction does not take this path: a constant minuend with lower word 0 can still borrow.
    if (kind == IL_INT_ADD && ((ac && av[1] == 0) || (bc && bv[1] == 0))) {
        ILNode* up = nullptr;
        if (lower_only) {
            drop(upper(a));
            drop(upper(b));
        } else {
            up = make(IL_INT_ADD, upper(a), upper(b));
        }
        ILNode* low;
        if (ac && av[1] == 0) {
            drop(lower(a));
            low = to_temp(lower(b));
        } else {
            drop(lower(b));
            low = to_temp(lower(a));
        }
        return make_pair(up, low, flags);
    }
    // Carries run upwards only, so the lower word comes from a single 32-bit operation.
    if (lower_only) {
        drop(upper(a));
        drop(upper(b));
        return make_pair(nullptr, make(kind, lower(a), lower(b)), flags);
    }
    // Order matters: T is cleared, the lower words set it, the upper words use it. For
    // 0x00000000FFFFFFFF + 1 the lower word is 0 with T = 1, and the upper word 0 + 0 + 1 is 1.
    clear_t();
    ILNode* low = with_carry(kind, lower(a), lower(b));
    ILNode* up = with_carry(kind, upper(a), upper(b));
    return make_pair(up, low, flags);
}

BBlock* lilInt64CompEqBranch(ILNode* node, const Result& a, const Result& b, int32_t cond)
{
    if (!node)
        LOGICAL_ERROR(1, "ブロック分けノード不正。");
    // The current block compares the upper words and goes on to a new block for the lower words if
    // those decide nothing. The new block is left open. The returned first block still lacks its
    // early exit, which the caller has to connect.
    BBlock* bb = lilCurrentBlock();
    lilGenCondition(lilResultOf(upper(a)), lilResultOf(upper(b)), false, cond, SI4);
    BBlock* nb = split_after(bb, node);
    BBlock_Connect(bb, nb, cond == COND_EQ ? EDGE_TAKEN : EDGE_NOT_TAKEN);
    lilOpenBlock(nb);
    lilGenCondition(lilResultOf(lower(a)), lilResultOf(lower(b)), false, cond, SI4);
    return bb;
}

Result lilGenInt64(ILNode* node, EvalContext context, int32_t* handled)
{
    *handled = 0;
    if (!node)
        LOGICAL_ERROR(1, "IL_Tree が NULL である。");
    const int32_t kind = IL_Kind(node);
    const int32_t attr = attr_of(node);
    // A node belongs here if its result is 64-bit, if it converts from a 64-bit value, or if it
    // compares two of them. The last two have a narrower result, so the node's own type is not
    // enough to tell.
    const bool taken = is_i64(attr) || (kind == IL_CONV && is_i64(attr_of(IL_Op(node, 1)))) ||
                       (kind == IL_COMP && is_i64(attr_of(IL_Op(node, 1))) && is_i64(attr_of(IL_Op(node, 2))));
    if (!taken)
        return Result{};
    // The request for the lower half is honoured only with the option on; otherwise full pairs are
    // built and checked as such.
    const bool lower_only = (context & CONTEXT_LOWER_32_ONLY) && opt_lilgen_kxc_i64_no_use_upper_32;
    const uint32_t flags = lower_only ? LOWER_ONLY : 0;
    Result r = {};
    switch (kind) {
    case IL_ADD:
    case IL_SUB: r = gen_add_sub(node, handled, flags); break;
    case IL_MINUS: r = gen_minus(node, handled, flags); break;
    case IL_LSHIFT:
    case IL_RSHIFT: r = gen_shift(node, handled, flags); break;
    case IL_COMP: r = gen_comp(node, handled, context); break;
    case IL_CONV: r = gen_conv(node, handled, flags); break;
    case IL_DIV: r = gen_div(node, handled, flags); break;
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR: r = gen_bit(node, handled, flags); break;
    case IL_BIT_NOT: r = gen_not(node, handled, flags); break;
    default: return Result{};
    }
    if (!*handled)
        return Result{};
    // A comparison that ends its block in a branch has no value, so the checks and the adaptation
    // below do not apply to it.
    if (kind == IL_COMP && !(context & CONTEXT_COMP_VALUE))
        return r;
    const bool pair = lilInt64IsPair(r, flags);
    // A single word is legitimate for a comparison value and for a conversion to a narrower type;
    // the other operations must deliver a pair.
    if (!pair && !(kind == IL_COMP || (kind == IL_CONV && !is_i64(attr))))
        LOGICAL_ERROR(1, "long long 演算の評価結果が64bitではない。");
    if (pair && kind == IL_CONV && !is_i64(attr))
        LOGICAL_ERROR(1, "変換後の型が64bit整数型になっている");
    // A single-word result is adapted as an ordinary value, whatever the mode was, because the
    // lower-only shape is defined for pairs.
    return apply_context(r, context, lower_only && pair);
}
