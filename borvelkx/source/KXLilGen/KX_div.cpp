/*
 * Quotients and remainders.  A division by a power of two is a shift (for a
 * signed dividend first rounded toward zero: by 2 with the compare-into-T
 * and add-with-T form, by larger powers with a branch around the addition
 * of 2^k - 1); a division by another constant is a 64-bit multiplication by
 * the divisor's magic number whose upper word, shifted and corrected by the
 * sign, is the quotient (the method of Granlund and Montgomery); the KXM
 * models divide with DIVS/DIVU; everything else calls the division routine
 * of the operand size.  A remainder by a power of two is a mask (a signed
 * one on either side of a branch); by another constant it is the dividend
 * minus the quotient multiplied back; by a variable DIVS/DIVU with MULR or
 * the remainder routine.
 *
 * The operand narrowing makes an operand fit the 1-, 2- or 4-byte type of
 * the operation before a division or a shift reads it.
 */
#include <cstdio>
#include <initializer_list>
#include <string>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"

namespace {

// Argument order is rearranged so that attribute and context come last. The return value is the
// operand holding the result, while WHERE receives the operation node itself; callers pass it when
// they still have to set a field, such as LF_IntDivIsLogical on a division.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, context);
}

// Null and untyped kinds give ATTR_VOID, so the kind table is consulted before lilGetNodeAttr.
int32_t attr_of(const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_VOID; }

// A value read more than once is passed through here for the earlier readings, and the node itself
// goes to the last one, as with xn and yn in mod_inst.
ILNode* use(ILNode* n) { return lilCopyOperandUnmarked(n); }

// Arithmetic on 1- and 2-byte integers runs in four bytes of the same signedness. The caller has
// to copy the result back when the working type differs from the type of the operation.
int32_t working_attr(int32_t a)
{
    switch (a) {
    case ATTR_SIGNED_INT_1: case ATTR_SIGNED_INT_2: return ATTR_SIGNED_INT_4;
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: return ATTR_UNSIGNED_INT_4;
    default: return a;
    }
}

ILNode* count(int32_t n) { return lilMakeCountConst(n, lilWordAttr()); }

// The value is thrown away; the call to lilGetIntConstValue is the test that the constant is an
// integer one.
bool is_mil_int_const(const ILNode* n)
{
    int32_t v = 0;
    return n && IL_Kind(n) == IL_CONST && lilGetIntConstValue(n, &v);
}

/* An integer constant of the MIL, also under MINUS (negated). */
bool mil_int_const(const ILNode* n, int32_t* v)
{
    if (n && IL_Kind(n) == IL_MINUS && is_mil_int_const(IL_Op(n, 1))) {
        // The negation is done in unsigned arithmetic because negating the smallest int32_t would
        // overflow: 5 becomes -5, and 0x80000000 stays 0x80000000. One MINUS is looked through,
        // not a nest of them.
        lilGetIntConstValue(IL_Op(n, 1), v);
        *v = (int32_t)(0u - (uint32_t)*v);
        return true;
    }
    return is_mil_int_const(n) && lilGetIntConstValue(n, v);
}

void report_ext_deletion(void)
{
    // Without a current function or an identifier the name prints as an empty string. The
    // identifier is copied by its length, so no terminating zero is relied upon.
    const DictSymbol* f = current_function ? current_function->Symbol : nullptr;
    std::string name = f && f->Ident ? std::string(f->Ident->text, (size_t)f->Ident->length) : std::string();
    std::printf("Illegal EXTS/EXTU deletion occurred : \"%s\" in \"%s\"\n", name.c_str(),
                UnitSourceName ? UnitSourceName : "");
}

/* New blocks go into the chain right after the block they follow, so that
 * the block walk of the function reaches them in order. */
void place_after(BBlock* b, BBlock* pos)
{
    // The block may already stand somewhere in the chain, so it is unlinked from its old
    // neighbours first. B and POS must be two different blocks, otherwise the block would end up
    // linked to itself.
    if (b->BackSequence)
        b->BackSequence->Sequence = b->Sequence;
    if (b->Sequence)
        b->Sequence->BackSequence = b->BackSequence;
    b->Sequence = pos->Sequence;
    b->BackSequence = pos;
    if (pos->Sequence)
        pos->Sequence->BackSequence = b;
    pos->Sequence = b;
    // A block put behind the last one becomes the function's last block; without this LastBBlock
    // would point into the middle of the chain.
    if (current_function && current_function->LastBBlock == pos)
        current_function->LastBBlock = b;
}

/* Ends the current block with a branch on t >= 0 (TAKEN) and splits the
 * rest of the statement off into the block that is returned. */
BBlock* branch_on_sign(ILNode* t, ILNode* node, int32_t attr)
{
    // T is read through a copy because the callers go on using it in the blocks behind the branch.
    // No edges are made here: the caller keeps the block that was current before the call and
    // connects it itself.
    lilGenCondition(lilResultOf(use(t)), lilResultOf(lilMakeImmediate(0, 0)), false, COND_GE, attr);
    BBlock* current = lilCurrentBlock();
    return lilSplitBlockAfter(current, node);
}

/* The chain order of the blocks once their edges are made (connecting a
 * block places it too): each block follows the one before it in the list. */
void order_chain(std::initializer_list<BBlock*> blocks)
{
    // The first block is the anchor and does not move. For {current, adjust, next}, adjust goes
    // behind current and then next behind adjust.
    BBlock* previous = nullptr;
    for (BBlock* b : blocks) {
        if (previous)
            place_after(b, previous);
        previous = b;
    }
}

// The copy is a global temporary because its value is read in other blocks than the one that makes
// it.
ILNode* global_copy(ILNode* x, int32_t attr) { return make(IL_INT_COPY, x, nullptr, attr, CONTEXT_GLOBAL_TEMP); }

int32_t runtime_division(int32_t a, bool remainder)
{
    // Six consecutive routine numbers serve the six integer types, and the remainder routines lie
    // 6 above the division routines. An unsigned 2-byte operation thus gets 13 + 3 = 16 for the
    // quotient and 19 + 3 = 22 for the remainder.
    const int32_t base = remainder ? 19 : 13;
    switch (a) {
    case ATTR_SIGNED_INT_1: return base;
    case ATTR_UNSIGNED_INT_1: return base + 1;
    case ATTR_SIGNED_INT_2: return base + 2;
    case ATTR_UNSIGNED_INT_2: return base + 3;
    case ATTR_SIGNED_INT_4:
        // For signed 4-byte operands on this model the option selects another pair of routines;
        // the other types keep their numbers whatever the option says.
        if (MD_CpuIs(MD_CPU_KXB) && opt_lilgen_kxc_division == 1) return remainder ? 74 : 73;
        if (MD_CpuIs(MD_CPU_KXB) && opt_lilgen_kxc_division == 2) return remainder ? 76 : 75;
        return base + 4;
    case ATTR_UNSIGNED_INT_4: return base + 5;
    default: LOGICAL_ERROR(1, "１レジスタ整数型のはずなのに型が変だ。");
    }
}

// Callers that go on to lilGenDivMagic test lilCpuHasDmul as well, since the method needs the
// upper word of a 64-bit product.
bool cpu_inline_division(void) { return opt_lilgen_kxc_division == 4; }

/* A remainder expanded into instructions, checked against the caller's
 * context under kxc_context_check. */
Result checked_expansion(ILNode* remainder, EvalContext context)
{
    // The check looks at the finished result and does not alter it.
    const Result r = lilResultOf(remainder);
    if (opt_lilgen_kxc_context_check)
        lilCheckContext(r, context);
    return r;
}

// Computes x - (x / y) * y. For 17 and 5 the quotient is 3, the product 15 and the result 2. The
// four conditions tested first are the ones lilGenMod gathers in kxm_mod, so a caller has to
// establish them beforehand.
ILNode* mod_inst(ILNode* x, ILNode* y, int32_t a, EvalContext context)
{
    if (!(MD_CpuIsKxm() && opt_lilgen_kxc_div && opt_lilgen_kxc_mulr && opt_lilgen_kxc_mod))
        LOGICAL_ERROR(1, "MODの命令展開不可能 ");
    const int32_t op =
        (a == ATTR_SIGNED_INT_1 || a == ATTR_SIGNED_INT_2 || a == ATTR_SIGNED_INT_4) ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    // The division reads four bytes, so narrow operands are first brought to the value they have
    // in their own type; stray upper bits would otherwise enter the quotient.
    ILNode* xn = lilNarrowOperand(a, x);
    ILNode* yn = lilNarrowOperand(a, y);
    ILNode* div = nullptr;
    // Both operands are needed again, yn for the multiplication back and xn for the subtraction,
    // hence the copies here.
    ILNode* q = make(IL_INT_DIV, use(xn), use(yn), op, CONTEXT_DEFAULT, &div);
    if (op == ATTR_UNSIGNED_INT_4)
        Lil_SetField(div, LF_IntDivIsLogical, 1);
    ILNode* p = make(IL_INT_MPY, q, yn, op, CONTEXT_DEFAULT);
    // The caller's context belongs to the node that delivers the final value: the subtraction for
    // a 4-byte type, the narrowing copy for a smaller one.
    if (op == a)
        return make(IL_INT_SUB, xn, p, op, context);
    return make(IL_INT_COPY, make(IL_INT_SUB, xn, p, op, CONTEXT_DEFAULT), nullptr, a, context);
}

} // namespace

void lilOrderBlockChain(std::initializer_list<BBlock*> blocks) { order_chain(blocks); }

// Gives the value V has once stored in the type ATTR: 200 becomes -56 as a signed byte, and -1
// becomes 255 as an unsigned one. Types other than the integers up to four bytes and pointers end
// in the logical error.
int32_t lilTruncConst(int32_t attr, int32_t v)
{
    int32_t r;
    switch (attr) {
    case ATTR_SIGNED_INT_1: r = (int32_t)(int8_t)v; break;
    case ATTR_UNSIGNED_INT_1: r = v & 0xFF; break;
    case ATTR_SIGNED_INT_2: r = (int32_t)(int16_t)v; break;
    case ATTR_UNSIGNED_INT_2: r = v & 0xFFFF; break;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: return v;
    default: LOGICAL_ERROR(1, "変換型ミス。");
    }
    // Under the extension check a constant that would change is reported and handed back
    // untruncated. Callers therefore cannot count on the result fitting the type while that option
    // is on.
    if (opt_lilgen_kxc_div_ext_check && r != v) {
        report_ext_deletion();
        return v;
    }
    return r;
}

// Constants are converted at generation time; other operands get a copy into type A when their own
// type can hold values that A cannot represent. The operand itself comes back when nothing has to
// be done.
ILNode* lilNarrowOperand(int32_t a, ILNode* operand)
{
    int32_t v = 0;
    // A LIL constant qualifies if it has no dictionary field and is not zero; otherwise it goes on
    // to the type test below like other operands.
    if (lilGetImmediateValue(operand, &v) ||
        (IL_Kind(operand) == IL_LIL_CONST && !lilGetConstDictField(operand) && lilGetIntConstValue(operand, &v) && v != 0)) {
        const int32_t t = lilTruncConst(a, v);
        if (t == v)
            return operand;
        // The second word carries the sign of the truncated value: t >> 31 is 0 for 5 and -1 for
        // -56. Values that fit the 8-bit immediate form avoid a full constant.
        ILNode* c = lilIsImm8(t, false) ? lilMakeImmediate((uint32_t)t, (uint32_t)(t >> 31))
                                        : lilMakeLilConst((uint32_t)t, (uint32_t)(t >> 31), a);
        return make(IL_LOAD_CONSTANT, c, nullptr, a, CONTEXT_DEFAULT);
    }
    if (!IL_KindTable[IL_Kind(operand)].typed)
        return operand;
    const int32_t b = lilGetNodeAttr(operand);
    // The range test relies on the attribute codes from ATTR_SIGNED_INT_1 to ATTR_UNSIGNED_INT_4
    // being consecutive.
    const bool narrowable = (b >= ATTR_SIGNED_INT_1 && b <= ATTR_UNSIGNED_INT_4) || b == ATTR_POINTER;
    bool convert = false;
    switch (a) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1: convert = narrowable && b != a; break;
    case ATTR_SIGNED_INT_2:
        // Both byte types are left alone, since -128 to 255 lies within a signed 2-byte value.
        convert = b == ATTR_UNSIGNED_INT_2 || b == ATTR_SIGNED_INT_4 || b == ATTR_UNSIGNED_INT_4 || b == ATTR_POINTER;
        break;
    case ATTR_UNSIGNED_INT_2:
        // A signed byte does need the conversion here: -1 has to become 65535. An unsigned byte
        // already fits.
        convert = b == ATTR_SIGNED_INT_1 || b == ATTR_SIGNED_INT_2 || b == ATTR_SIGNED_INT_4 ||
                  b == ATTR_UNSIGNED_INT_4 || b == ATTR_POINTER;
        break;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: break;
    default: LOGICAL_ERROR(1, "変換型ミス。");
    }
    if (!convert)
        return operand;
    // As with constants, the check option reports the conversion and leaves the operand as it was.
    if (opt_lilgen_kxc_div_ext_check) {
        report_ext_deletion();
        return operand;
    }
    return make(IL_INT_COPY, operand, nullptr, a, CONTEXT_DEFAULT);
}

// Yields the quotient of X by the constant C in the type of NODE without a division instruction.
// The upper word of x * m passes through the convention temporaries 8 and 9 and is then corrected
// and shifted. The result is in the 4-byte working type; lilGenDivConst copies it back for narrow
// types.
ILNode* lilGenDivMagic(int32_t c, ILNode* x, ILNode* node)
{
    if (c == 0)
        LOGICAL_ERROR(1, "ゼロ除算");
    const int32_t a = lilGetExprAttrCode(node);
    const bool is_unsigned = lilIsUnsignedAttr(a);
    ILNode* t = make(IL_INT_COPY, x, nullptr, a, CONTEXT_DEFAULT);
    // The divisor is cut to the type of the operation just as the dividend was, so 255 in a signed
    // byte division is treated as -1 and takes the negation below.
    c = lilTruncConst(a, c);
    if (c == 1)
        return t;
    int32_t m = 0, s = 0, add = 0;
    if (!is_unsigned) {
        // The magic number method needs a divisor of magnitude 2 or more, so 1 and -1 are dealt
        // with before it.
        if (c == -1)
            return make(IL_INT_SUB, lilMakeImmediate(0, 0), t, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        if (!lilSignedDivMagic(c, &m, &s))
            LOGICAL_ERROR(1, "被除数不正");
    } else {
        uint32_t um = 0;
        if (!lilUnsignedDivMagic((uint32_t)c, &um, &s, &add))
            LOGICAL_ERROR(1, "被除数不正");
        // Only the bit pattern matters from here on; the sign of m is tested in the signed path
        // alone.
        m = (int32_t)um;
    }
    const int32_t ma = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    ILNode* k = make(IL_LOAD_CONSTANT, lilMakeCountConst(m, ma), nullptr, ma, CONTEXT_DEFAULT);
    ILNode* product = make(IL_INT_MPY, use(t), k, ma, CONTEXT_NOT_REQUIRES_LEAF);
    lilAssignToPair(lilGetConventionTemp(8), lilGetConventionTemp(9), product);
    // The upper word is copied out of the convention temporary at once, and the lower word in
    // temporary 9 is not used.
    ILNode* h = make(IL_SPECIAL_COPY, lilGetConventionTemp(8), nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    const int32_t U = ATTR_UNSIGNED_INT_4, S = ATTR_SIGNED_INT_4;
    if (is_unsigned) {
        // ADD means that the multiplier needs 33 bits. The formula ((x - h) >> 1) + h avoids the
        // carry that x + h could produce. For 7 with m = 0x24924925 and s = 3, x = 100 gives h =
        // 14, then 86 >> 1 = 43, 43 + 14 = 57, and 57 >> 2 = 14. One of the s shifts is already
        // done by the halving, hence s - 1.
        if (add) {
            ILNode* d = make(IL_INT_SUB, t, use(h), U, CONTEXT_DEFAULT);
            d = lilGenConstShift(d, count(1), U, true, true);
            h = make(IL_INT_ADD, d, h, U, CONTEXT_DEFAULT);
            if (s - 1 != 0)
                h = lilGenConstShift(h, count(s - 1), U, true, true);
        } else if (s != 0) {
            h = lilGenConstShift(h, count(s), U, true, true);
        }
        return h;
    }
    if (add)
        LOGICAL_ERROR(1, "符号あり除算にadd_indicatorフラグON");
    // When m does not fit a signed word its sign is opposite to that of C, and the upper word is
    // off by exactly one x. For 7 with m = 0x92492493 and s = 2, x = -7 gives h = 2, corrected to
    // -5.
    if (c > 0 && m < 0)
        h = make(IL_INT_ADD, h, t, S, CONTEXT_DEFAULT);
    else if (c < 0 && m > 0)
        h = make(IL_INT_SUB, h, t, S, CONTEXT_DEFAULT);
    if (s != 0)
        h = lilGenConstShift(h, count(s), S, true, false);
    // The arithmetic shift rounds down, so the sign bit is added to round toward zero. In the
    // example above -5 >> 2 is -2, its sign bit is 1, and the quotient becomes -1.
    ILNode* sign = lilGenConstShift(use(h), count(31), U, true, true);
    return make(IL_INT_ADD, h, sign, S, CONTEXT_DEFAULT);
}

// Division by a constant for 4-byte types without the shift forms of lilGenDivConst. A zero
// divisor passes by the magic number and can only become a DIVS/DIVU; when neither way is open the
// logical error ends it.
ILNode* lilGenDivConst32(int32_t c, ILNode* x, EvalContext context, ILNode* type_node)
{
    const int32_t a = lilGetExprAttrCode(type_node);
    if (lilGetTypeSize(a) != 4)
        LOGICAL_ERROR(1, "除算の型が４バイトより大きい。");
    if (c != 0 && lilCpuHasDmul() && cpu_inline_division())
        return lilGenDivMagic(c, x, type_node);
    if (MD_CpuIsKxm() && opt_lilgen_kxc_div) return lilGenDivInst(x, lilMakeCountConst(c, a), type_node, context);
    LOGICAL_ERROR(1, "除算命令展開条件ミス");
}

ILNode* lilGenDivInst(ILNode* x, ILNode* y, ILNode* node, EvalContext context)
{
    if (!MD_CpuIsKxm() || !opt_lilgen_kxc_div) LOGICAL_ERROR(1, "DIVS/Uの条件がおかしい");
    const int32_t a = lilGetExprAttrCode(node);
    ILNode* xn = lilNarrowOperand(a, x);
    ILNode* yn = lilNarrowOperand(a, y);
    const bool is_unsigned = lilIsUnsignedAttr(a);
    const int32_t op = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    ILNode* div = nullptr;
    // The context is given to the division when no narrowing follows, otherwise to the copy at the
    // end. Marking the node as logical turns the signed division into the unsigned one.
    ILNode* q = make(IL_INT_DIV, xn, yn, op, op == a ? context : CONTEXT_DEFAULT, &div);
    if (is_unsigned)
        Lil_SetField(div, LF_IntDivIsLogical, 1);
    return op == a ? q : make(IL_INT_COPY, q, nullptr, a, context);
}

ILNode* lilGenDivRuntime(ILNode* x, ILNode* y, ILNode* node, EvalContext context)
{
    (void)context;
    // The operands are handed over as they stand, and the result comes back in a fresh temporary,
    // whatever context the caller asked for.
    const int32_t id = runtime_division(lilGetExprAttrCode(node), false);
    return lilGenRuntimeCall(id, nullptr, CONTEXT_FRESH_TEMP, x, y, nullptr, nullptr).part[0];
}

// Tries the forms in a fixed order: X itself for 1, shifts for powers of two, the magic number,
// DIVS/DIVU, and last the runtime routine. Y is the generated divisor, needed by the last two. C
// must already be truncated to the type of NODE.
ILNode* lilGenDivConst(int32_t c, ILNode* x, EvalContext context, ILNode* y, ILNode* node)
{
    const int32_t a = lilGetExprAttrCode(node);
    const bool is_unsigned = lilIsUnsignedAttr(a);
    const int32_t w = working_attr(a);
    int32_t k = lilLog2OfPow2(c);
    // As an int32_t this divisor is negative, so the unsigned case 2^31 is set by hand.
    if (is_unsigned && (uint32_t)c == 0x80000000u)
        k = 31;
    if (k == 0)
        return x;
    // The signed limit is 30, because 2^31 is not a positive signed divisor.
    if (k >= 1 && k <= (is_unsigned ? 31 : 30)) {
        ILNode* t = lilNarrowOperand(a, x);
        const int32_t ta = attr_of(t);
        const int32_t width = (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 64 : 32;
        ILNode* op = nullptr;
        // For signed divisors from 4 on, T is changed in one block and read in the next, so it has
        // to survive the block boundary.
        const EvalContext keep = (!is_unsigned && c >= 4) ? CONTEXT_GLOBAL_TEMP : CONTEXT_DEFAULT;
        if (ta == ATTR_UNSIGNED_INT_1 || ta == ATTR_UNSIGNED_INT_2) {
            const uint32_t len = ta == ATTR_UNSIGNED_INT_1 ? 8u : 16u;
            t = make(IL_BITFIELD_GET, t, nullptr, ATTR_UNSIGNED_INT_4, keep, &op);
            // Position and length describe the low-order field: for a byte in a 32-bit register
            // the position is 24 and the length 8, which makes the word 0x818.
            IL_SetWord(op, 3, ((uint32_t)width - len) | (len << 8));
        } else if (ta == ATTR_SIGNED_INT_1 || ta == ATTR_SIGNED_INT_2) {
            t = make(IL_SIGN_EXTEND, t, nullptr, ATTR_SIGNED_INT_4, keep, &op);
            IL_SetWord(op, 3, ((uint32_t)IL_Word(op, 3) & ~0xFFu) | (ta == ATTR_SIGNED_INT_1 ? 1u : 2u));
        } else {
            // Even without an extension T must be a register of its own, as the signed forms below
            // modify it in place and X must not change with it.
            t = make(IL_INT_COPY, t, nullptr, ta == ATTR_VOID ? w : ta, keep);
        }
        if (!is_unsigned && c == 2) {
            ILNode* z = make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr, w, CONTEXT_DEFAULT);
            // The compare sets T and the add consumes it, so nothing that alters T may come
            // between them. For -7 the sum is -6 and the shift gives -3; 7 has T = 0 and gives 3.
            lilGenCompare(use(z), use(t), false, COND_GT, w, false); /* T := 0 > t */
            t = lilGenInPlaceWithT(IL_INT_ADD, t, z, w, true);        /* ADDC: +1 for a negative t */
            ILNode* shift = nullptr;
            t = lilGenInPlaceWithT(IL_RIGHT_SHIFT, t, lilMakeImmediate(1, 0), w, false, &shift);
            lilSetShiftFlag(shift, false); /* SHAR */
            return t;
        }
        if (!is_unsigned) {
            // The block is remembered before the split, since it is the source of both branch
            // edges.
            BBlock* current = lilCurrentBlock();
            BBlock* next = branch_on_sign(t, node, w);
            BBlock* adjust = BBlock_New();
            BBlock_Connect(current, adjust, EDGE_NOT_TAKEN);
            BBlock_Connect(current, next, EDGE_TAKEN);
            BBlock_Connect(adjust, next, EDGE_UNCOND);
            // Connecting moves blocks about in the chain, so the order is set after the last edge
            // exists.
            order_chain({current, adjust, next});
            lilOpenBlock(adjust);
            const int32_t d = c - 1;
            ILNode* addend = lilIsImm8(d, false) ? lilMakeImmediate((uint32_t)d, (uint32_t)(d >> 31)) : lilMakeCountConst(d, w);
            // The sum goes back into T itself, so the next block finds the dividend in the same
            // register on both paths. For 8 the addend is 7: -9 + 7 = -2, and -2 >> 3 = -1,
            // whereas -9 >> 3 would be -2.
            make(IL_INT_ADD, use(t), addend, w, CONTEXT_TARGET_1ST_OPERAND);
            lilCloseBlock(adjust);
            // The joined block stays open, and the code that follows the division is generated
            // into it.
            lilOpenBlock(next);
        }
        ILNode* q = lilGenConstShift(t, count(k), w, true, is_unsigned);
        return w != a ? make(IL_INT_COPY, q, nullptr, a, CONTEXT_DEFAULT) : q;
    }
    if (c != 0 && lilCpuHasDmul() && cpu_inline_division()) {
        ILNode* q = lilGenDivMagic(c, x, node);
        return w != a ? make(IL_INT_COPY, q, nullptr, a, CONTEXT_DEFAULT) : q;
    }
    if (MD_CpuIsKxm() && opt_lilgen_kxc_div) return lilGenDivInst(x, y, node, context);
    return lilGenDivRuntime(x, y, node, context);
}

Result lilGenDiv(ILNode* node, EvalContext context)
{
    const int32_t a = lilGetExprAttrCode(node);
    ILNode* op1 = IL_Op(node, 1);
    ILNode* op2 = IL_Op(node, 2);
    // These numbers select the 8-byte routines, signed first; the unevaluated node is passed on.
    if (a == ATTR_SIGNED_INT_8 || a == ATTR_UNSIGNED_INT_8)
        return lilGenInt64RuntimeOp(a == ATTR_SIGNED_INT_8 ? 177 : 178, node, context);
    switch (lilGetTypeCategory(a)) {
    case CAT_INT: {
        const bool kxm_div = MD_CpuIsKxm() && opt_lilgen_kxc_div;
        // Without the speed option even a constant divisor goes straight to DIVS/DIVU on these
        // models, so the shift forms are not tried.
        if (kxm_div && !opt_lilgen_kxc_speed_div && !cpu_inline_division()) {
            ILNode* x = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
            ILNode* y = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
            return lilResultOf(lilGenDivInst(x, y, node, context));
        }
        if (is_mil_int_const(op2) && lilGetTypeSize(a) <= 4 && lilGetTypeSize(lilGetExprAttrCode(op2)) <= 4) {
            // The dividend gets a fresh temporary unless it is the variable being assigned to, as
            // in x = x / 4.
            ILNode* x = lilGenExpr(op1, lilIsRhsOfSelfAssign(node, op1) ? CONTEXT_DEFAULT : CONTEXT_FRESH_TEMP).part[0];
            const int32_t c = lilGetSignedIntConst(op2);
            ILNode* y = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
            return lilResultOf(lilGenDivConst(lilTruncConst(a, c), x, context, y, node));
        }
        ILNode* x = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
        ILNode* y = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
        if (kxm_div)
            return lilResultOf(lilGenDivInst(x, y, node, context));
        return lilResultOf(lilGenDivRuntime(x, y, node, context));
    }
    case CAT_FLOAT:
    case CAT_DOUBLE_PAIR: {
        // This routine takes the operand trees themselves, so the test has to come before either
        // operand is generated.
        if (a == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu())
            return lilGenStackRuntimeCall(lilFindRuntimeRoutine("_divd_a"), node, op1, nullptr, op2, nullptr, context, a);
        ILNode* first;
        EvalContext flags;
        if (lilIsRhsOfSelfAssign(node, op1)) {
            first = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
            flags = (context & CONTEXT_NOT_REQUIRES_LEAF) ? CONTEXT_NOT_REQUIRES_LEAF : context;
        } else {
            first = lilGenExpr(op1, CONTEXT_FRESH_TEMP).part[0];
            // The result overwrites the first operand, which is permissible because it was just
            // made in a fresh temporary.
            flags = CONTEXT_TARGET_1ST_OPERAND;
        }
        ILNode* second = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
        if (a == ATTR_FLOAT_4 && !MD_CpuHasFpu())
            return lilGenRuntimeCall(lilFindRuntimeRoutine("_divs"), nullptr, CONTEXT_FRESH_TEMP, first, second, nullptr,
                                     nullptr);
        if (a == ATTR_FLOAT_8)
            return lilGenDoubleOp(node, first, second, flags);
        return lilResultOf(make(IL_FLOAT_DIV, first, second, a, flags));
    }
    default: LOGICAL_ERROR(1, "DIVの型がおかしい");
    }
}

Result lilGenMod(ILNode* node, EvalContext context)
{
    const int32_t a = lilGetExprAttrCode(node);
    ILNode* op1 = IL_Op(node, 1);
    ILNode* op2 = IL_Op(node, 2);
    if (a == ATTR_SIGNED_INT_8 || a == ATTR_UNSIGNED_INT_8)
        return lilGenInt64RuntimeOp(a == ATTR_SIGNED_INT_8 ? 179 : 180, node, context);
    if (lilGetTypeCategory(a) != CAT_INT)
        LOGICAL_ERROR(1, "MODの型がおかしい");
    const bool is_unsigned = lilIsUnsignedAttr(a);
    const int32_t wide = lilWordAttr();
    const bool kxm_mod = MD_CpuIsKxm() && opt_lilgen_kxc_div && opt_lilgen_kxc_mulr && opt_lilgen_kxc_mod;
    if (is_mil_int_const(op2) && lilGetTypeSize(lilGetExprAttrCode(op2)) <= 4) {
        const int32_t c = lilTruncConst(a, lilGetSignedIntConst(op2));
        const int32_t k = lilLog2OfPow2(c);
        // A power of two, including 1 with k = 0; other constants go on to the multiplication,
        // division or runtime forms.
        if (k >= 0) {
            // The remainder is zero whatever the operand is, so the operand is dropped. That is
            // done only when it contains no call or volatile access whose effect would be lost.
            if (c == 1 && opt_lilgen_kx_const_opt && !lilHasCallOrVolatile(op1))
                return lilResultOf(make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, wide), nullptr, a, context));
            ILNode* x = lilGenExpr(op1, CONTEXT_FRESH_TEMP | CONTEXT_GLOBAL_TEMP).part[0];
            if (is_unsigned) {
                ILNode* t = lilGetExprAttrCode(op1) != a ? make(IL_INT_COPY, x, nullptr, a, CONTEXT_DEFAULT) : x;
                // For 8 the mask is 7, and 29 AND 7 = 5.
                return lilResultOf(make(IL_AND, t, lilMakeCountConst(c - 1, ATTR_UNSIGNED_INT_4), a,
                                        CONTEXT_TARGET_1ST_OPERAND));
            }
            if (kxm_mod && !opt_lilgen_kxc_speed_div && !cpu_inline_division()) {
                ILNode* y = lilGenExpr(op2, CONTEXT_FRESH_TEMP).part[0];
                return checked_expansion(mod_inst(x, y, a, context), context);
            }
            BBlock* current = lilCurrentBlock();
            if (c == 2) {
                ILNode* t = global_copy(x, wide);
                // M holds the low bit before the branch and is negated in place for a negative
                // dividend: -7 gives 1 and then -1, while 7 keeps 1. Both paths leave the result
                // in the same temporary.
                ILNode* m = make(IL_AND, use(t), lilMakeImmediate(1, 0), wide, CONTEXT_GLOBAL_TEMP);
                BBlock* next = branch_on_sign(t, node, wide);
                BBlock* negative = BBlock_New();
                BBlock_Connect(current, negative, EDGE_NOT_TAKEN);
                BBlock_Connect(current, next, EDGE_TAKEN);
                BBlock_Connect(negative, next, EDGE_UNCOND);
                order_chain({current, negative, next});
                lilOpenBlock(negative);
                make(IL_INT_SUB, lilMakeImmediate(0, 0), use(m), a, CONTEXT_TARGET_2ND_OPERAND);
                lilCloseBlock(negative);
                lilOpenBlock(next);
                return lilResultOf(m);
            }
            ILNode* t = lilNarrowOperand(a, x);
            const int32_t ta = attr_of(t);
            // T is overwritten below, so anything that is not a plain LIL temporary is copied
            // first. Narrow signed values are copied in word type for the sign test and the mask.
            if (ta == ATTR_SIGNED_INT_1 || ta == ATTR_SIGNED_INT_2 || !(IL_Kind(t) == IL_LIL_TEMP))
                t = global_copy(t, ta == ATTR_SIGNED_INT_1 || ta == ATTR_SIGNED_INT_2 ? wide : ta);
            const int32_t mask_value = (int32_t)((1u << k) - 1);
            ILNode* mask = lilMakeCountConst(mask_value, wide);
            // From 128 on the mask is loaded into a register ahead of the branch, where both arms
            // can read it.
            if (c >= 128)
                mask = make(IL_LOAD_CONSTANT, mask, nullptr, wide, CONTEXT_GLOBAL_TEMP);
            BBlock* next = branch_on_sign(t, node, wide);
            BBlock* negative = BBlock_New();
            BBlock* positive = BBlock_New();
            BBlock_Connect(current, negative, EDGE_NOT_TAKEN);
            BBlock_Connect(current, positive, EDGE_TAKEN);
            BBlock_Connect(negative, next, EDGE_UNCOND);
            BBlock_Connect(positive, next, EDGE_UNCOND);
            order_chain({current, negative, positive, next});
            const int32_t tw = attr_of(t);
            /* pos: t AND mask */
            lilOpenBlock(positive);
            make(IL_AND, use(t), use(mask), tw, CONTEXT_TARGET_1ST_OPERAND);
            // R is created in the positive arm, which is why that arm is generated first although
            // it stands behind the negative one in the chain.
            ILNode* r = tw == a ? t : global_copy(use(t), a);
            lilCloseBlock(positive);
            /* neg: -((-t) AND mask) */
            lilOpenBlock(negative);
            // NOT followed by adding 1 negates T. For -13 and the mask 7 the steps are 12, 13, 5,
            // -6 and -5.
            make(IL_NOT, use(t), nullptr, tw, CONTEXT_TARGET_1ST_OPERAND);
            make(IL_INT_ADD, use(t), lilMakeImmediate(1, 0), tw, CONTEXT_TARGET_1ST_OPERAND);
            make(IL_AND, use(t), use(mask), tw, CONTEXT_TARGET_1ST_OPERAND);
            make(IL_NOT, use(t), nullptr, tw, CONTEXT_TARGET_1ST_OPERAND);
            make(IL_INT_ADD, use(t), lilMakeImmediate(1, 0), tw, CONTEXT_TARGET_1ST_OPERAND);
            // When R is a separate temporary, this arm must assign to it too, or the joined block
            // would read a value set on one path only.
            if (r != t) {
                ILNode* ignored = nullptr;
                ILNode* copy = make(IL_INT_COPY, use(t), nullptr, a, CONTEXT_NOT_REQUIRES_LEAF);
                lilMakeNode(IL_LIL_ASSIGN, use(r), copy, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
            }
            lilCloseBlock(negative);
            lilOpenBlock(next);
            return lilResultOf(use(r));
        }
    }
    int32_t c = 0;
    // Here a negated constant counts as well, unlike in the power-of-two test above, so x % -7 can
    // take this form.
    if (lilCpuHasDmul() && cpu_inline_division() && mil_int_const(op2, &c) && c != 0) {
        ILNode* x = lilGenExpr(op1, CONTEXT_FRESH_TEMP).part[0];
        // X is read again by the subtraction, hence the copy.
        ILNode* q = lilGenDivMagic(c, use(x), node);
        const int32_t op = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
        /* the quotient is multiplied back by the divisor it was computed for */
        const int32_t d = lilTruncConst(a, c);
        ILNode* p = lilGenMulConst(lilMakeCountConst(d, a), q, op, CONTEXT_DEFAULT);
        return checked_expansion(make(IL_INT_SUB, x, p, a, context), context);
    }
    if (kxm_mod) {
        ILNode* x = lilGenExpr(op1, CONTEXT_FRESH_TEMP).part[0];
        ILNode* y = lilGenExpr(op2, CONTEXT_FRESH_TEMP).part[0];
        return checked_expansion(mod_inst(x, y, a, context), context);
    }
    ILNode* x = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
    ILNode* y = lilGenExpr(op2, CONTEXT_DEFAULT).part[0];
    return lilGenRuntimeCall(runtime_division(a, true), nullptr, CONTEXT_FRESH_TEMP, x, y, nullptr, nullptr);
}
