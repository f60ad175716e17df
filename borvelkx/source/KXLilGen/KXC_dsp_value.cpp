/*
 * Values of the DSP fixed-point types: constants, variables and temporaries,
 * the two forms of accumulator values, the finishing step every DSP result
 * goes through, and the shortcuts that compute an accumulator value straight
 * into the target of the enclosing assignment.
 *
 * All four types share one register alignment: a DSP register holds the
 * value times 2^31 (a __fixed in the upper half of the 32-bit part, an
 * __accum in bits 16-39), so a value moves between the types by a copy or by
 * re-reading bits.  Memory holds accumulators in integer representation,
 * which is why an accumulator variable is always read and written through
 * its words here.
 */
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t I4 = ATTR_SIGNED_INT_4;

// The returned node can be a leaf standing for the result and not the new node itself. A caller
// that must set fields on the new node under CONTEXT_DEFAULT therefore passes where, as low_half
// does; under CONTEXT_NOT_REQUIRES_LEAF the callers here set fields on the return value.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, flags);
}

void emit_assign(ILNode* target, ILNode* value) { make(IL_LIL_ASSIGN, target, value, ATTR_VOID, CONTEXT_NO_RESULT); }

// The high word repeats the sign, so a negative shift count stays negative: imm(-16) gives low
// word 0xFFFFFFF0 and high word 0xFFFFFFFF.
ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31)); }

// Null counts as not constant, so callers may pass a missing word. They set *v to 0 beforehand and
// use it once this has returned true.
bool const_word(const ILNode* n, int32_t* v)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_IMMEDIATE)
        return lilGetImmediateValue(n, v);
    return IL_Kind(n) == IL_LIL_CONST && lilGetIntConstValue(n, v);
}

/* A constant operand loaded into a register of its own. */
ILNode* in_reg(ILNode* v)
{
    // Anything but these two constant kinds, null included, passes through unchanged, so it is
    // harmless to call this on a value already in a register. A constant with no attribute is
    // loaded as a 4-byte int.
    if (v && (IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE))
        return make(IL_LOAD_CONSTANT, v, nullptr, lilGetNodeAttr(v) ? lilGetNodeAttr(v) : I4, CONTEXT_DEFAULT);
    return v;
}

ILNode* word_const(uint32_t v) { return in_reg(lilMakeConstNode(v, 0, I4)); }

ILNode* copy_to(ILNode* v, int32_t attr) { return make(IL_SPECIAL_COPY, in_reg(v), nullptr, attr, CONTEXT_DEFAULT); }

// Fetches the 16 bits that the constant path of dspIntToAccumReg takes with lv & 0xFFFF. The
// unsigned attribute matters: the result is added to a register whose upper part already carries
// the sign. The field settings go to the node in get, not to the returned value.
ILNode* low_half(ILNode* v)
{
    ILNode* get = nullptr;
    ILNode* r = make(IL_BITFIELD_GET, v, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT, &get);
    Lil_SetField(get, LF_BitfieldGetBitPosition, 16);
    Lil_SetField(get, LF_BitfieldGetBitLength, 16);
    return r;
}

/* the X or Y side of a DSP operation the value is a source of */
void mark_side(ILNode* v, uint32_t side)
{
    // The side is ORed into the type code, so the attribute and the type bits already there
    // survive.
    const TypePair t = IL_GetNodeType(v);
    IL_SetNodeType(v, t.Attribute, t.TypeCode | side);
}

ILNode* op(int32_t code, ILNode* a, ILNode* b, int32_t attr) { return dspEmitOp(code, a, b, attr, CONTEXT_DEFAULT); }

bool is_memory_target(const ILNode* t)
{
    // An identifier is in memory when its symbol needs memory access or is a parameter passed by
    // address. Temporaries fall to the default and are never memory targets here.
    switch (IL_Kind(t)) {
    case IL_MEMBER:
    case IL_BYTE_INDEX: return true;
    case IL_ID:
    case IL_OPT_ID: return lilNeedsMemoryAccess(t) || lilIsParamByAddress(lilGetSymbolOfIdNode(t));
    default: return false;
    }
}

// Not the plain opposite of is_memory_target: while opt_lilgen_dsp_accum_temp_is_int is on, a
// temporary is neither, and the direct assignments leave it alone.
bool is_register_target(const ILNode* t)
{
    switch (IL_Kind(t)) {
    case IL_TEMP:
    case IL_OPT_TEMP: return !opt_lilgen_dsp_accum_temp_is_int;
    case IL_ID:
    case IL_OPT_ID: return !is_memory_target(t);
    default: return false;
    }
}

void require_accum_is_reg(void)
{
    if (!opt_lilgen_dsp_accum_is_reg)
        LOGICAL_ERROR(1, "dsp_accum_is_reg が偽なのに直接代入を試みた");
}

/* target := PCOPY value (or the operation), paired with DSR. */
void assign_dsp(ILNode* target, int32_t code, ILNode* a, ILNode* b, int32_t attr)
{
    // The operation must stay a node of its own, because it becomes the source of the pair
    // assignment and its code is set on it directly. DSR is the first half of the pair and the
    // target the second, so the assignment is seen to change both.
    ILNode* dsp = make(IL_LIL_DSP, a, b, attr, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(dsp, LF_LilDspCode, code);
    emit_assign(make(IL_PAIR, lilGetConventionTemp(CONV_DSR), target, ATTR_VOID, CONTEXT_NOT_REQUIRES_LEAF), dsp);
}

ILNode* register_target(ILNode* t)
{
    ILNode* r = lilGenExpr(t, CONTEXT_DSP_REGISTER).part[0];
    if (!r || !dspIsAccumAttr(lilGetNodeAttr(r)))
        LOGICAL_ERROR(1, "accum型の代入先がレジスタ形式でない");
    return r;
}

/* --- Constants, variables, temporaries ------------------------------------------------ */

/* The value is the source of an assignment to accumulator memory of its own
 * type, which takes the integer words as they are. */
bool stored_as_words(ILNode* n)
{
    // Equal types are required because the word counts differ: ACCUM_4 is held in one word and
    // ACCUM_8 in two. With unequal types the value has to go through the register form, where both
    // share one alignment.
    ILNode* t = dspFindAccumTarget(n);
    return t && is_memory_target(t) && lilGetExprAttrCode(t) == lilGetExprAttrCode(n);
}

Result accum_constant(ILNode* n, int32_t T, EvalContext context)
{
    int32_t first = 0, second = 0;
    if (!dspGetConstValue(n, &first, &second))
        LOGICAL_ERROR(1, "DSP定数の辞書がない");
    // An ACCUM_4 constant has a single word, so the second one does not count for it.
    const bool zero = first == 0 && (T == ATTR_SIGNED_ACCUM_4 || second == 0);
    bool reg_form = (context & CONTEXT_DSP_REGISTER) && !stored_as_words(n);
    // Tested before the option below, so a zero wanted in a register is cleared there even when
    // other constants would go to the target as words.
    if (zero && reg_form)
        return lilResultOf(op(DSPOP_PCLR, nullptr, nullptr, T));
    /* without dsp_const_to_accum_id a constant that an accumulator takes
     * goes to it as its integer representation */
    if (!opt_lilgen_dsp_const_to_accum_id && dspFindAccumTarget(n))
        reg_form = false;
    Result r = {};
    r.flags = T == ATTR_SIGNED_ACCUM_4 ? RESULT_ACCUM_4 : RESULT_ACCUM_IN_2_REGS;
    if (reg_form) {
        /* the register is built from the words as constants */
        r.part[0] = imm(first);
        if (T == ATTR_SIGNED_ACCUM_8)
            r.part[1] = imm(second);
        // The words are handed over as immediates and not loaded first, so that dspIntToAccumReg
        // can still read their values and fold them into fewer instructions.
        return lilResultOf(dspIntToAccumReg(r));
    }
    r.part[0] = word_const((uint32_t)first);
    // When both words are equal, as with -1 and -1 for the smallest negative value, the second is
    // copied from the register just loaded and no second constant is needed.
    if (T == ATTR_SIGNED_ACCUM_8)
        r.part[1] = first == second ? make(IL_INT_COPY, lilCopyOperand(r.part[0]), nullptr, I4, CONTEXT_DEFAULT)
                                    : word_const((uint32_t)second);
    return r;
}

Result accum_variable(ILNode* n, int32_t T, EvalContext context)
{
    // The load is always of integer words, an ACCUM_4 as one 4-byte int. Conversion to register
    // form comes afterwards and depends on the context.
    const MemOperand m = lilGenMemOperand(n, CONTEXT_DEFAULT);
    Result r = lilGenLoad(m, T == ATTR_SIGNED_ACCUM_4 ? I4 : T, context & CONTEXT_GLOBAL_TEMP);
    r.flags = T == ATTR_SIGNED_ACCUM_4 ? RESULT_ACCUM_4 : RESULT_ACCUM_IN_2_REGS;
    // Returning here skips dspFinishResult, so the enclosing assignment itself stores the words,
    // with no trip through a DSP register.
    if (stored_as_words(n))
        return r;
    if (context & CONTEXT_DSP_REGISTER)
        r = lilResultOf(dspIntToAccumReg(r));
    return dspFinishResult(n, r, context);
}

/* A temporary comes in the form its uses ask for: register form in a DSP
 * register context, integer representation otherwise. */
Result accum_temporary(ILNode* n, EvalContext context)
{
    Result r = {};
    lilGenTempNode(&r, n);
    // The copy is made in whatever form the temporary has, before any conversion: integer words
    // with one INT_COPY per word present, a register with a single PCOPY that keeps its attribute.
    if (context & CONTEXT_DSP_COPY) {
        if (dspIsIntRepr(r)) {
            for (int i = 0; i < 2; ++i)
                if (r.part[i])
                    r.part[i] = make(IL_INT_COPY, r.part[i], nullptr, I4, CONTEXT_DEFAULT);
        } else if (r.part[0]) {
            r.part[0] = op(DSPOP_PCOPY, r.part[0], nullptr, lilGetNodeAttr(r.part[0]));
        }
    }
    ILNode* v = r.part[0];
    if (!v)
        return r;
    if ((context & CONTEXT_DSP_REGISTER) && dspIsIntRepr(r))
        return lilResultOf(dspIntToAccumReg(r));
    // The number of words comes from the type of the expression, not from the register's
    // attribute: dspIntToAccumReg can return an ACCUM_4 value in a register marked ACCUM_8.
    if (!(context & CONTEXT_DSP_REGISTER) && dspIsAccumAttr(lilGetNodeAttr(v)))
        return dspAccumRegToInt(v, lilGetExprAttrCode(n));
    return r;
}

} // namespace

// Gives the integer representation of a constant, with the two words of an ACCUM_8 in memory
// order. On false *first is not written, so callers set it beforehand.
bool dspGetConstValue(const ILNode* node, int32_t* first, int32_t* second)
{
    if (!node || (IL_Kind(node) != IL_CONST && IL_Kind(node) != IL_LIL_CONST))
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    if (!c)
        return false;
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    *second = 0;
    switch (lilGetExprAttrCode(node)) {
    case ATTR_SIGNED_FIXED_2: *first = (int16_t)low; return true;
    case ATTR_SIGNED_FIXED_4: *first = (int32_t)low; return true;
    // The dictionary keeps the value left-aligned, and the arithmetic shift drops the 8 low bits
    // and keeps the sign. 1.0 is 0x00800000 there and becomes 0x8000, which is 2^31 once shifted
    // up by 16 in the register.
    case ATTR_SIGNED_ACCUM_4: *first = (int32_t)low >> 8; return true;
    case ATTR_SIGNED_ACCUM_8: {
        // The shift leaves a sign-extended 40-bit value with 31 fraction bits. For 1.0 the
        // dictionary has high 0x00800000 and low 0, v is 0x80000000, and the words are hi 0 and lo
        // 0x80000000. For -1.0 hi is -1 with the same lo.
        const int64_t v = (int64_t)(((uint64_t)high << 32) | low) >> 24;
        const int32_t hi = (int32_t)(v >> 32), lo = (int32_t)(uint32_t)v;
        const bool big = lilTargetIsBigEndian();
        *first = big ? hi : lo;
        *second = big ? lo : hi;
        return true;
    }
    default: return false;
    }
}

// Turns integer words into a register value, relying on r.flags to tell one word from two. A value
// already in register form is returned untouched, whatever the flags say. Zero constants become
// PCLR, other constants are folded where possible, and the rest is assembled by special copy or by
// shifts.
ILNode* dspIntToAccumReg(const Result& r)
{
    ILNode* w1 = r.part[0];
    if (!w1)
        LOGICAL_ERROR(1, "accum型の内部表現がない");
    const int32_t a1 = lilGetNodeAttr(w1);
    if (dspIsAccumAttr(a1))
        return w1;
    if (r.flags & RESULT_ACCUM_IN_2_REGS) {
        ILNode* high = nullptr;
        ILNode* low = nullptr;
        dspWordsOf(r, &high, &low);
        int32_t hv = 0, lv = 0;
        const bool hc = const_word(high, &hv), lc = const_word(low, &lv);
        if (hc && lc && hv == 0 && lv == 0)
            return op(DSPOP_PCLR, nullptr, nullptr, ATTR_SIGNED_ACCUM_8);
        if (opt_lilgen_dsp_accum_to_reg) {
            // One operation takes both words, high first. Its result is a pair, so t20 exists to
            // fill the second half and is not read here; the value is t.
            ILNode* dsp = make(IL_LIL_DSP, in_reg(high), in_reg(low), ATTR_SIGNED_ACCUM_8, CONTEXT_NOT_REQUIRES_LEAF);
            Lil_SetField(dsp, LF_LilDspCode, DSPOP_SPECIAL_COPY);
            ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_ACCUM_8);
            ILNode* t20 = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_FIXED_4);
            if (opt_lilgen_dsp_xy_memory)
                mark_side(t20, TYPECODE_IS_YMEMORY);
            emit_assign(make(IL_PAIR, t, t20, ATTR_VOID, CONTEXT_NOT_REQUIRES_LEAF), dsp);
            return lilCopyOperand(t);
        }
        /* the middle 32 bits go to the 32-bit part and are shifted up by 16
         * with the guard bits; the low 16 bits are added back */
        ILNode* middle = nullptr;
        // A middle part of 1 to 0x7FFF can be loaded already in place, as its top bit stays clear
        // after moving up 16. For hv 0 and lv 0x12345678, m is 0x1234 and becomes 0x12340000 with
        // no shift. For lv 0x80000000, m is 0x8000: loaded in place it would read as negative, so
        // it is loaded as 0x8000 and shifted.
        bool shift = true;
        if (hc && lc) {
            uint32_t m = ((uint32_t)hv << 16) + (((uint32_t)lv >> 16) & 0xFFFFu);
            if (m != 0 && m <= 0x7FFFu) {
                m = (uint32_t)lv & 0xFFFF0000u;
                shift = false;
            }
            if (m != 0)
                middle = word_const(m);
        } else {
            middle = make(IL_XTRCT, in_reg(low), in_reg(high), I4, CONTEXT_DEFAULT);
        }
        ILNode* lower = nullptr;
        if (lc) {
            if ((uint32_t)lv & 0xFFFFu)
                lower = word_const((uint32_t)lv & 0xFFFFu);
        } else {
            // The low word was already used as an operand of XTRCT above, hence the operand copy.
            lower = low_half(lilCopyOperand(low));
        }
        ILNode* upper = nullptr;
        // No middle part means that the constant lies wholly in the low 16 bits, so the sum starts
        // from a cleared register.
        if (!middle) {
            upper = op(DSPOP_PCLR, nullptr, nullptr, ATTR_SIGNED_ACCUM_8);
        } else {
            upper = copy_to(middle, ATTR_SIGNED_ACCUM_8);
            if (shift)
                upper = op(DSPOP_PSHA, upper, imm(16), ATTR_SIGNED_ACCUM_8);
        }
        if (!lower)
            return upper;
        // The low part is at most 0xFFFF, so its sign bit is clear and reading it as a fixed-point
        // value adds nothing to the guard bits.
        ILNode* lower_reg = copy_to(lower, ATTR_SIGNED_FIXED_4);
        if (opt_lilgen_dsp_xy_memory) {
            mark_side(upper, TYPECODE_IS_XMEMORY);
            mark_side(lower_reg, TYPECODE_IS_YMEMORY);
        }
        return op(DSPOP_PADD, upper, lower_reg, ATTR_SIGNED_ACCUM_8);
    }
    if (r.flags & RESULT_ACCUM_4) {
        int32_t v = 0;
        if (const_word(w1, &v) && v == 0)
            return op(DSPOP_PCLR, nullptr, nullptr, ATTR_SIGNED_ACCUM_4);
        if (opt_lilgen_dsp_accum_to_reg) {
            ILNode* dsp = nullptr;
            ILNode* t = make(IL_LIL_DSP, in_reg(w1), nullptr, ATTR_SIGNED_ACCUM_8, CONTEXT_DEFAULT, &dsp);
            Lil_SetField(dsp, LF_LilDspCode, DSPOP_SPECIAL_COPY);
            return t;
        }
        // Bits 0-23 of the word move to bits 16-39, the register alignment: 1.0 goes from 0x8000
        // to 0x80000000.
        return op(DSPOP_PSHA, copy_to(w1, ATTR_SIGNED_ACCUM_8), imm(16), ATTR_SIGNED_ACCUM_4);
    }
    LOGICAL_ERROR(1, "accum型の内部表現でない");
}

// The reverse of dspIntToAccumReg. T, not the register's attribute, decides how many words come
// out, so passing the type of the target also does the narrowing or widening.
Result dspAccumRegToInt(ILNode* v, int32_t T)
{
    if (T == ATTR_SIGNED_ACCUM_8) {
        ILNode* high = nullptr;
        ILNode* low = nullptr;
        if (opt_lilgen_dsp_accum_to_reg) {
            ILNode* dsp = make(IL_LIL_DSP, v, nullptr, I4, CONTEXT_NOT_REQUIRES_LEAF);
            Lil_SetField(dsp, LF_LilDspCode, DSPOP_SPECIAL_COPY);
            high = lilNewTemp(TEMP_KIND_LOCAL, I4);
            low = lilNewTemp(TEMP_KIND_LOCAL, I4);
            emit_assign(make(IL_PAIR, high, low, ATTR_VOID, CONTEXT_NOT_REQUIRES_LEAF), dsp);
            high = lilCopyOperand(high);
            low = lilCopyOperand(low);
        } else {
            low = copy_to(v, I4);
            // The arithmetic shift by 32 brings the guard bits down with their sign. 3.0 is
            // 0x180000000 in the register, so low is 0x80000000 and high is 1.
            high = copy_to(op(DSPOP_PSHA, lilCopyOperand(v), imm(-32), ATTR_SIGNED_ACCUM_8), I4);
        }
        return dspWordsInMemoryOrder(high, low, RESULT_ACCUM_IN_2_REGS);
    }
    if (T == ATTR_SIGNED_ACCUM_4) {
        Result r = {};
        if (opt_lilgen_dsp_accum_to_reg) {
            ILNode* dsp = nullptr;
            r.part[0] = make(IL_LIL_DSP, v, nullptr, I4, CONTEXT_DEFAULT, &dsp);
            Lil_SetField(dsp, LF_LilDspCode, DSPOP_SPECIAL_COPY);
        } else {
            // The low 16 bits have no place in an ACCUM_4 and are shifted out. 3.0 goes from
            // 0x180000000 to 0x18000.
            r.part[0] = copy_to(op(DSPOP_PSHA, v, imm(-16), ATTR_SIGNED_ACCUM_8), I4);
        }
        r.flags = RESULT_ACCUM_4;
        return r;
    }
    LOGICAL_ERROR(1, "accum型でないものを内部表現にしようとした");
}

// Returns the accumulator target when node is the source of an assignment, otherwise null. Null
// tells the callers to produce an ordinary value and leave the store to the assignment.
ILNode* dspFindAccumTarget(ILNode* node)
{
    ILNode* p = IL_ParentThroughLinks(node);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return nullptr;
    ILNode* t = IL_Op(p, 1);
    // A node that is itself the target is being written, not assigned from.
    if (!t || t == node)
        return nullptr;
    switch (IL_Kind(t)) {
    case IL_ID:
    case IL_OPT_ID: break;
    case IL_TEMP:
    case IL_OPT_TEMP:
        if (opt_lilgen_dsp_accum_temp_is_int)
            return nullptr;
        break;
    case IL_MEMBER:
    case IL_BYTE_INDEX:
        // Volatile members and indexed bytes are left to the ordinary assignment path.
        if (lilHasVolatileReference(t))
            return nullptr;
        break;
    default: return nullptr;
    }
    return dspIsAccumAttr(lilGetExprAttrCode(t)) ? t : nullptr;
}

/* Memory takes the integer representation of the target's type; a
 * register-resident target takes a copy of the register. */
bool dspAssignToAccumTarget(ILNode* node, ILNode* value)
{
    // Callers have to test opt_lilgen_dsp_accum_is_reg first, as dspFinishResult does. With the
    // option off, coming here is a logical error, not a false return.
    require_accum_is_reg();
    if (!dspIsAccumAttr(lilGetExprAttrCode(node)) || !value || !dspIsAccumAttr(lilGetNodeAttr(value)))
        LOGICAL_ERROR(1, "accum型でない値を直接代入しようとした");
    ILNode* t = dspFindAccumTarget(node);
    if (!t)
        return false;
    const int32_t T = lilGetExprAttrCode(t);
    if (is_memory_target(t)) {
        const MemOperand m = lilGenMemOperand(t, CONTEXT_DEFAULT);
        lilGenStore(m, dspAccumRegToInt(value, T), T == ATTR_SIGNED_ACCUM_4 ? I4 : T);
        return true;
    }
    // On false no store has been emitted and value is still to be used by the caller. On true the
    // assignment is complete and must not be emitted again.
    if (!is_register_target(t))
        return false;
    ILNode* r = register_target(t);
    assign_dsp(r, DSPOP_PCOPY, value, nullptr, lilGetNodeAttr(r));
    return true;
}

// Lets the operation write the target register itself, without a temporary and a PCOPY. That works
// only if node, operation and target have the same type and the target lives in a register.
// Otherwise it returns false before emitting anything, and the caller can still use op1 and op2.
bool dspOpIntoAccumTarget(ILNode* node, int32_t T, int32_t code, ILNode* op1, ILNode* op2)
{
    require_accum_is_reg();
    if (T != lilGetExprAttrCode(node) || !dspIsAccumAttr(T))
        return false;
    ILNode* t = dspFindAccumTarget(node);
    if (!t || !is_register_target(t) || lilGetExprAttrCode(t) != T)
        return false;
    assign_dsp(register_target(t), code, op1, op2, T);
    return true;
}

Result dspFinishResult(ILNode* node, Result r, EvalContext context)
{
    ILNode* v = r.part[0];
    if (!v)
        return r;
    if (dspIsAccumAttr(lilGetNodeAttr(v))) {
        // A stack argument is never assigned directly or left in register form: it has to become
        // words for the stores below.
        if (!(context & CONTEXT_STACK_ARG)) {
            if (opt_lilgen_dsp_accum_is_reg && dspIsAccumAttr(lilGetExprAttrCode(node)) &&
                dspAssignToAccumTarget(node, v)) {
                // The result has no parts, just the flag, which tells the enclosing assignment
                // that the store is done. dspStoreAccumStmtValue tests the same flag.
                Result stored = {};
                stored.flags = RESULT_STORED;
                return stored;
            }
            if (context & CONTEXT_DSP_REGISTER)
                return r;
        }
        r = dspAccumRegToInt(v, lilGetNodeAttr(v));
    }
    // Values of the fixed types arrive here unconverted. The words are already in memory order, so
    // part 0 goes to offset 0 and part 1 to offset 4. The empty result means that no value is left
    // to use.
    if (context & CONTEXT_STACK_ARG) {
        dspStoreStackArg(r.part[0], 0);
        if ((r.flags & RESULT_ACCUM_IN_2_REGS) && r.part[1])
            dspStoreStackArg(r.part[1], 4);
        return Result{};
    }
    return r;
}

void dspStoreStackArg(ILNode* value, int32_t offset)
{
    const int32_t attr = lilGetNodeAttr(value) ? lilGetNodeAttr(value) : I4;
    // The address is SP plus offset, while the reference point adds the stack offset tracked at
    // this moment, so the order relative to other stack changes matters.
    MemOperand m = {lilGetConventionTemp(CONV_SP), imm(offset),
                    lilNewStackRefPoint(lilStackTrackOffset(0) + offset, attr), (uintptr_t)lilGetTypeSize(attr),
                    MEMOP_IN_MEMORY};
    lilGenStore(m, lilResultOf(in_reg(value)), attr);
}

/* A statement's value of an accumulator type that came back in the other
 * form than its target keeps: memory takes the integer words, a register
 * target the register form. */
bool dspStoreAccumStmtValue(ILNode* target, const Result& r)
{
    const int32_t T = lilGetExprAttrCode(target);
    // A value already stored by dspFinishResult must not be stored twice.
    if (!dspIsAccumAttr(T) || !r.part[0] || (r.flags & RESULT_STORED))
        return false;
    const bool reg_form = dspIsAccumAttr(lilGetNodeAttr(r.part[0]));
    if (reg_form && is_memory_target(target)) {
        const MemOperand m = lilGenMemOperand(target, CONTEXT_DEFAULT);
        lilGenStore(m, dspAccumRegToInt(r.part[0], T), T == ATTR_SIGNED_ACCUM_4 ? I4 : T);
        return true;
    }
    // Identifiers are left out even when they live in a register; false leaves them, and integer
    // words bound for memory, to the caller.
    if (is_register_target(target) && (IL_Kind(target) == IL_TEMP || IL_Kind(target) == IL_OPT_TEMP)) {
        ILNode* v = reg_form ? r.part[0] : dspIntToAccumReg(r);
        assign_dsp(register_target(target), DSPOP_PCOPY, v, nullptr, T);
        return true;
    }
    return false;
}

Result dspLowerAccumLeaf(ILNode* node, EvalContext context)
{
    const int32_t T = lilGetExprAttrCode(node);
    if (!dspIsAccumAttr(T))
        LOGICAL_ERROR(1, "DSP型でない変数");
    switch (IL_Kind(node)) {
    // Of the three, variables alone may pass through dspFinishResult and come back as already
    // stored. Constants and temporaries are returned as values in the form the context asks for.
    case IL_CONST: return accum_constant(node, T, context);
    case IL_ID:
    case IL_OPT_ID: return accum_variable(node, T, context);
    case IL_TEMP:
    case IL_OPT_TEMP: return accum_temporary(node, context);
    default: LOGICAL_ERROR(1, "DSPノードの種類がおかしい");
    }
}

/* The high and low words of a value held as two words, in the order memory
 * keeps them (the high word first on a big-endian target). */
void dspWordsOf(const Result& r, ILNode** high, ILNode** low)
{
    const bool big = lilTargetIsBigEndian();
    *high = big ? r.part[0] : r.part[1];
    *low = big ? r.part[1] : r.part[0];
}

// The inverse of dspWordsOf. On a little-endian target the low word becomes part 0 and so lands at
// the lower address.
Result dspWordsInMemoryOrder(ILNode* high, ILNode* low, uint32_t flags)
{
    Result r = {};
    const bool big = lilTargetIsBigEndian();
    r.part[0] = big ? high : low;
    r.part[1] = big ? low : high;
    r.flags = flags;
    return r;
}
