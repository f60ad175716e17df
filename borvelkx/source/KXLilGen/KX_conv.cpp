/*
 * Type conversion.  Integer widening and narrowing are bit-field extracts
 * (EXTU) and sign extensions (EXTS); conversions between integers and
 * floating values go through FPUL (LDS/STS, FLOAT, FTRC, FCNVDS/FCNVSD) on
 * the models whose FPU has the format, and everything else is a runtime
 * routine chosen by a fixed matrix of source type, destination type and
 * model.  The FPU has only signed conversions, so an unsigned source or
 * destination gets a correction block that adds or subtracts 2^32 when the
 * value lies outside the signed range (dropped under simple conversion).
 */
#include <initializer_list>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// Codes compared with what lilGetNodeAttr and lilGetExprAttrCode return, so the values must stay
// equal to those type codes. UI8 is 18 and does not follow SI8, hence the tests below name their
// members instead of comparing ranges.
enum { SI1 = 1, UI1 = 2, SI2 = 3, UI2 = 4, SI4 = 5, UI4 = 6, PTR = 7, SI8 = 8, F4 = 9, F8 = 10, UI8 = 18 };

bool in(int32_t k, std::initializer_list<int32_t> set)
{
    for (int32_t x : set)
        if (x == k)
            return true;
    return false;
}
// PTR is absent, so a pointer counts as unsigned: it widens with zeros and takes the unsigned
// correction when converted from floating.
bool is_signed(int32_t a) { return a == SI1 || a == SI2 || a == SI4 || a == SI8; }
// Must agree with reg_width(): both test the same two options, so SI8 goes with 8-byte registers
// and SI4 with 4-byte ones.
int32_t offset_type(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? SI8 : SI4; }
int32_t reg_width(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 8 : 4; }
// KX_Cominf is tested first, so the option query is skipped while it is null; the generator's own
// option then decides alone.
bool simple_conv(void) { return (KX_Cominf && KX_Option_Is_SimpleFloatConv() == 1) || opt_lilgen_simple_float_conv; }
// The type kind sits in bits 10 to 14 of the node header. Untyped kinds yield 0 instead of
// whatever those header bits hold.
int32_t type_kind(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? (int32_t)((IL_Header(n) >> 10) & 0x1F) : 0; }

// Callers do not return after this or bad_dest(); they rely on LOGICAL_ERROR not coming back.
[[noreturn]] void bad_source(void) { LOGICAL_ERROR(1, "CONVの変換元の型がおかしい"); }
[[noreturn]] void bad_dest(void) { LOGICAL_ERROR(1, "CONVの変換先の型がおかしい"); }

// Returns the value to use as an operand. The node that was built comes back through the optional
// node argument, for callers that must still set fields on it.
ILNode* make(int32_t kind, ILNode* a, int32_t attr, EvalContext ctx = CONTEXT_DEFAULT, ILNode** node = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, nullptr, attr, node ? node : &ignored, ctx);
}

// Takes the low size bytes of v, zero-filled above. Bit positions count from the most significant
// end of the register: for a 4-byte register and size 1 the field starts at bit 24 and is 8 bits
// long; for size 2 it starts at 16.
ILNode* extract(ILNode* v, int32_t size, int32_t attr, EvalContext ctx = CONTEXT_DEFAULT)
{
    ILNode* n = nullptr;
    ILNode* r = make(IL_BITFIELD_GET, v, attr, ctx, &n);
    // Fields are set on n, the extract node, and not on r, which is what the context made of it.
    Lil_SetField(n, LF_BitfieldGetBitPosition, (reg_width() - size) * 8);
    Lil_SetField(n, LF_BitfieldGetBitLength, size * 8);
    return r;
}

// size is the width of the source value, not of the result: its top bit is the one copied upwards.
ILNode* sign_extend(ILNode* v, int32_t size, int32_t attr, EvalContext ctx = CONTEXT_DEFAULT)
{
    ILNode* n = nullptr;
    ILNode* r = make(IL_SIGN_EXTEND, v, attr, ctx, &n);
    Lil_SetField(n, LF_SourceByteSize, size);
    return r;
}

ILNode* fpul(int32_t cls) { return lilGetConventionTemp(cls); }

/* FPUL := value (LDS) */
void to_fpul(ILNode* v, int32_t cls, int32_t attr)
{
    // The context lets the copy be something other than a leaf, so it can stand directly as the
    // right side of the assignment to FPUL.
    ILNode* copy = make(IL_SPECIAL_COPY, v, attr, CONTEXT_NOT_REQUIRES_LEAF);
    lilGenAssignStmt(fpul(cls), copy, attr);
}

// format selects the direction. The calls here use 0 for double to single, 1 and 3 for integer to
// double and single, 2 and 4 for double and single to integer, and 5 for single to double.
ILNode* float_convert(ILNode* v, int32_t format, int32_t attr, EvalContext ctx = CONTEXT_DEFAULT)
{
    ILNode* n = nullptr;
    ILNode* r = make(IL_FLOAT_CONVERT, v, attr, ctx, &n);
    Lil_SetField(n, LF_ConvertFormat, format);
    return r;
}

/* Ends the block with the compare, and opens the correction block that runs
 * when the condition fails; the caller fills it and calls close_correction. */
BBlock* open_correction(ILNode* conv, const Result& x, const Result& y, bool is_unsigned, int32_t cond, int32_t attr)
{
    // The compare must be generated while cur is still open, since it has to be the last thing in
    // that block. The split at conv then gives the join block, and fix hangs between the two:
    // taken goes straight to next, not taken runs fix and falls into next.
    BBlock* cur = lilCurrentBlock();
    lilGenCondition(x, y, is_unsigned, cond, attr);
    BBlock* next = lilSplitBlockAfter(cur, conv);
    BBlock* fix = BBlock_New();
    BBlock_Connect(cur, fix, EDGE_NOT_TAKEN);
    BBlock_Connect(cur, next, EDGE_TAKEN);
    BBlock_Connect(fix, next, EDGE_UNCOND);
    lilOpenBlock(fix);
    return next;
}

// Closes whichever block is current, so the caller must still be in the correction block here.
// Code generated afterwards lands in the join block and runs on both paths.
void close_correction(BBlock* next)
{
    lilCloseBlock(lilCurrentBlock());
    lilOpenBlock(next);
}

// The source arrives in one of two forms: operand is an expression not yet evaluated, lowered is a
// value already computed. Each caller passes one and leaves the other null.
Result call_stack_routine(int32_t id, ILNode* conv, ILNode* operand, const Result* lowered, EvalContext ctx,
                          int32_t result_attr)
{
    return lilGenStackRuntimeCall(id, conv, operand, lowered, nullptr, nullptr, ctx, result_attr);
}

Result int_to_int(const Result& src, int32_t d)
{
    ILNode* v = src.part[0];
    // A node without a type code is taken as a 4-byte signed integer.
    const int32_t sa = lilGetNodeAttr(v) ? lilGetNodeAttr(v) : SI4;
    const int32_t s = lilGetTypeSize(sa), ds = lilGetTypeSize(d);
    Result r = {};
    // Equal sizes need no change of bits, so SI4 to UI4 yields the same node, or a copy typed d
    // when the option asks for one.
    if (s == ds) {
        r.part[0] = opt_lilgen_kxc_same_size_conv_copy ? make(IL_INT_COPY, v, d) : v;
        return r;
    }
    // Narrowing cuts first and restores the sign afterwards. 0x1FF to SI1 is extracted as 0xFF and
    // then sign-extended to -1; to UI1 it stays 255.
    if (ds < s) {
        r.part[0] = extract(v, ds, offset_type());
        if (is_signed(d))
            r.part[0] = sign_extend(r.part[0], ds, d);
        return r;
    }
    // The source's signedness decides how to widen, not the destination's: SI1 -1 to UI4 becomes
    // 0xFFFFFFFF, while UI1 255 becomes 255.
    r.part[0] = is_signed(sa) ? sign_extend(v, s, d) : extract(v, s, d);
    return r;
}

Result float_to_float(const Result& src, ILNode* conv, int32_t d)
{
    const int32_t sa = lilGetNodeAttr(src.part[0]);
    // A double held in two registers is recognised by its flag, because the attribute of its first
    // part need not be F8.
    const bool is_double = (src.flags & RESULT_FLOATING_IN_2_REGS) || sa == F8;
    if (!is_double && sa != F4)
        bad_source();
    // With equal formats the result goes back whole, flags and both parts included.
    if ((is_double && d == F8) || (!is_double && d == F4))
        return src;
    if ((!is_double && d != F8) || (is_double && d != F4))
        bad_dest();
    Result r = {};
    if (MD_CpuHasDoubleFpu()) {
        if (is_double) {
            // Narrowing leaves its result in FPUL, from where it is copied out; widening below
            // goes the other way and reads its operand from FPUL.
            ILNode* c = float_convert(src.part[0], 0, F4, CONTEXT_NOT_REQUIRES_LEAF);
            lilGenAssignStmt(fpul(CONV_FPUL_FLOAT), c, F4);
            r.part[0] = make(IL_SPECIAL_COPY, fpul(CONV_FPUL_FLOAT), F4);
        } else {
            to_fpul(src.part[0], CONV_FPUL_FLOAT, F4);
            r.part[0] = float_convert(fpul(CONV_FPUL_FLOAT), 5, F8, CONTEXT_FRESH_TEMP);
        }
        return r;
    }
    // Without a double FPU a routine does the work, and a model with a single-only FPU has its own
    // pair: 41 and 42 instead of 47 and 48. conv_by_routine picks the same numbers.
    const int32_t id = is_double ? (MD_CpuHasSingleOnlyFpu() ? 41 : 47) : (MD_CpuHasSingleOnlyFpu() ? 42 : 48);
    return call_stack_routine(id, conv, nullptr, &src, CONTEXT_DEFAULT, d);
}

Result int_to_float(Result src, ILNode* conv, int32_t d)
{
    ILNode* v = src.part[0];
    // Immediates carry no type and count as SI4.
    int32_t sa = IL_KindTable[IL_Kind(v)].typed ? lilGetNodeAttr(v) : SI4;
    // Once zero-extended, a 1- or 2-byte unsigned value is at most 65535 and fits the signed
    // range, so it is treated as signed from here on and needs no correction block.
    if (sa == UI1 || sa == UI2) {
        v = extract(v, lilGetTypeSize(sa), offset_type());
        sa = SI4;
    }
    if (d != F4 && d != F8)
        bad_dest();
    const bool is_unsigned = !is_signed(sa);
    Result r = {};
    int32_t k = 0;
    /* a double constant without double registers would be a value no
     * register holds: the routine converts it, as it converts any integer */
    if (opt_lilgen_kx_const_opt && !opt_lilgen_kxc_double_2_regs && !(d == F8 && !MD_CpuHasDoubleFpu()) &&
        (lilGetImm8Const(v, &k) || lilGetImmediateValue(v, &k)) && (k == 0 || k == 1)) {
        // Bit patterns of 1.0. A single keeps its pattern in the low word, a double has 0x3FF00000
        // in the high word and zero in the low one. For k == 0 both words are zero, which is 0.0
        // in either format.
        const uint32_t one_low = d == F4 ? 0x3F800000u : 0;
        const uint32_t one_high = d == F4 ? 0 : 0x3FF00000u;
        ILNode* c = lilMakeFloatConst(k ? one_low : 0, k ? one_high : 0, d);
        r.part[0] = make(IL_LOAD_CONSTANT, c, d);
        return r;
    }
    // An immediate that did not become a floating constant must be in a register before it can be
    // passed to a routine or moved to FPUL.
    if (IL_Kind(v) == IL_IMMEDIATE)
        v = make(IL_LOAD_CONSTANT, v, SI4);
    if (d == F8 && !MD_CpuHasDoubleFpu()) {
        Result s = lilResultOf(v);
        return call_stack_routine(is_unsigned ? 46 : 45, conv, nullptr, &s, CONTEXT_DEFAULT, d);
    }
    if (d == F4 && !MD_CpuHasFpu())
        return lilGenRuntimeCall(is_unsigned ? 40 : 39, nullptr, CONTEXT_DEFAULT, v, nullptr, nullptr, nullptr);
    // The value is read twice, once by the move to FPUL and once by the sign test, so a value that
    // is still a bare identifier is first copied to a temporary.
    if (is_unsigned && !simple_conv() && (IL_Kind(v) == IL_LIL_ID || IL_Kind(v) == IL_LIL_OPT_ID))
        v = make(IL_INT_COPY, v, sa);
    ILNode* test = is_unsigned && !simple_conv() ? lilCopyOperand(v) : nullptr;
    to_fpul(v, CONV_FPUL_INT, offset_type());
    if (!is_unsigned && d == F4) {
        r.part[0] = float_convert(fpul(CONV_FPUL_INT), 3, F4);
        return r;
    }
    // The result must outlive this block: the correction block updates it and the join block reads
    // it.
    ILNode* result = float_convert(fpul(CONV_FPUL_INT), d == F8 ? 1 : 3, d, CONTEXT_GLOBAL_TEMP);
    // The conversion took the bits as signed. If the source is not below zero as a signed number
    // the block is skipped, otherwise 2^32 is added: 0xFFFFFFFE was converted as -2, and -2 +
    // 4294967296 gives 4294967294.
    if (test) {
        BBlock* next = open_correction(conv, lilResultOf(test), lilResultOf(lilMakeImmediate(0, 0)), false, COND_GE,
                                       UI4);
        ILNode* two32;
        if (d == F8) {
            // 0x4F800000 is 2^32 as a single. It is written to FPUL as an integer and read back as
            // a float, which keeps the bits, and is then widened to double.
            ILNode* bits = lilMakeConstNode(0x4F800000u, 0, offset_type());
            if (IL_Kind(bits) == IL_LIL_CONST)
                bits = make(IL_LOAD_CONSTANT, bits, offset_type());
            to_fpul(bits, CONV_FPUL_INT, offset_type());
            two32 = float_convert(fpul(CONV_FPUL_FLOAT), 5, F8);
        } else {
            two32 = make(IL_LOAD_CONSTANT, lilMakeFloatConst(0x4F800000u, 0, F4), F4);
        }
        ILNode* ignored = nullptr;
        // The sum goes back into its first operand, so both paths reach the join block with the
        // value in the same temporary.
        lilMakeNode(IL_FLOAT_ADD, lilCopyOperand(result), two32, d, &ignored, CONTEXT_TARGET_1ST_OPERAND);
        close_correction(next);
    }
    r.part[0] = result;
    return r;
}

Result float_to_int(const Result& src, ILNode* conv, int32_t d)
{
    // UI1 and UI2 count as signed here because their whole range fits a signed word. That leaves
    // UI4 and PTR to take the correction.
    const bool dest_signed = is_signed(d) || d == UI1 || d == UI2;
    const int32_t sa = lilGetNodeAttr(src.part[0]);
    const bool is_double = (src.flags & RESULT_FLOATING_IN_2_REGS) || sa == F8;
    if (!is_double && sa != F4)
        bad_source();
    Result r = {};
    if ((is_double && !MD_CpuHasDoubleFpu()) || (!is_double && !MD_CpuHasFpu())) {
        if (is_double)
            r = call_stack_routine(dest_signed ? 43 : 44, conv, nullptr, &src, CONTEXT_DEFAULT, d);
        else
            r = lilGenRuntimeCall(dest_signed ? 37 : 38, nullptr, CONTEXT_DEFAULT, src.part[0], nullptr, nullptr,
                                  nullptr);
        // A routine's result may carry another type than the one asked for; the copy gives it type
        // d.
        if (r.part[0] && lilGetNodeAttr(r.part[0]) != d)
            r.part[0] = make(IL_INT_COPY, r.part[0], d);
        return r;
    }
    ILNode* value = src.part[0];
    const int32_t fa = is_double ? F8 : F4;
    if (!dest_signed && !simple_conv()) {
        // The correction changes the value in place, so it works on a copy and leaves the source
        // as it was.
        ILNode* a = make(IL_FLOAT_COPY, value, fa, CONTEXT_GLOBAL_TEMP);
        ILNode* k;
        if (opt_lilgen_kx_float_const) {
            // Both constants are 2^31, the first value beyond the signed range: high word
            // 0x41E00000 for a double, 0x4F000000 for a single. The other branch builds the same
            // number through FPUL.
            k = make(IL_LOAD_CONSTANT,
                     is_double ? lilMakeFloatConst(0, 0x41E00000u, F8) : lilMakeFloatConst(0x4F000000u, 0, F4), fa,
                     CONTEXT_GLOBAL_TEMP);
        } else {
            ILNode* bits = lilMakeConstNode(0x4F000000u, 0, offset_type());
            if (IL_Kind(bits) == IL_LIL_CONST)
                bits = make(IL_LOAD_CONSTANT, bits, offset_type());
            to_fpul(bits, CONV_FPUL_INT, offset_type());
            k = is_double ? float_convert(fpul(CONV_FPUL_FLOAT), 5, F8, CONTEXT_GLOBAL_TEMP)
                          : make(IL_SPECIAL_COPY, fpul(CONV_FPUL_FLOAT), F4, CONTEXT_GLOBAL_TEMP);
        }
        // The correction is skipped while 2^31 is greater than the value, so 2^31 itself is
        // corrected.
        BBlock* next = open_correction(conv, lilResultOf(lilCopyOperand(k)), lilResultOf(lilCopyOperand(a)), false,
                                       COND_GT, fa);
        ILNode* ignored = nullptr;
        // Doubling k in place gives 2^32 without a second constant; k is not used after the
        // subtraction. For 3000000000 the difference is -1294967296, which converts to 0xB2D05E00,
        // the bits of 3000000000 as unsigned.
        lilMakeNode(IL_FLOAT_ADD, lilCopyOperand(k), lilCopyOperand(k), fa, &ignored, CONTEXT_TARGET_1ST_OPERAND);
        lilMakeNode(IL_FLOAT_SUB, lilCopyOperand(a), lilCopyOperand(k), fa, &ignored, CONTEXT_TARGET_1ST_OPERAND);
        close_correction(next);
        value = lilCopyOperand(a);
    }
    ILNode* c = float_convert(value, is_double ? 2 : 4, SI4, CONTEXT_NOT_REQUIRES_LEAF);
    lilGenAssignStmt(fpul(CONV_FPUL_INT), c, offset_type());
    /* the integer comes out of FPUL into a register of its own first: the
     * copy into D takes a leaf */
    ILNode* s = make(IL_SPECIAL_COPY, fpul(CONV_FPUL_INT), offset_type());
    r.part[0] = make(IL_INT_COPY, s, d);
    return r;
}

// Evaluates the operand itself, unlike the converters above, so the caller must not have lowered
// it already. The error calls inside the matrix mark pairs that the FPU handles and that should
// not get here.
Result conv_by_routine(ILNode* conv, ILNode* operand, EvalContext ctx)
{
    const int32_t s = lilGetExprAttrCode(operand), d = lilGetExprAttrCode(conv);
    const bool dr = MD_CpuHasDoubleFpu(), fr = MD_CpuHasFpu();
    const bool s_int4 = in(s, {SI1, SI2, SI4}), s_uint4 = in(s, {UI1, UI2, UI4, PTR});
    const bool d_int4 = in(d, {SI1, SI2, SI4}), d_uint4 = in(d, {UI1, UI2, UI4, PTR});
    const bool d_i64 = d == SI8 || d == UI8, s_i64 = s == SI8 || s == UI8;
    int32_t id = 0;
    // Signed and unsigned 8-byte integers share their bits, so the operand serves as the result.
    if (s_i64 && d_i64) {
        return lilGenExpr(operand, ctx);
    } else if (s == F8 && d == F8) {
        return lilGenExpr(operand, ctx);
    } else if (s_int4 && d_i64) {
        id = 203;
    } else if (s_int4 && d == F8) {
        if (dr)
            LOGICAL_ERROR(1, "si4->DR変換はFPU命令");
        id = 45;
    } else if (s_uint4 && d_i64) {
        id = 204;
    } else if (s_uint4 && d == F8) {
        if (dr)
            LOGICAL_ERROR(1, "ui4->DR変換はFPU命令");
        id = 46;
    } else if (s == SI8 && d == F8) {
        id = dr ? 221 : 219;
    } else if (s == SI8 && d == F4) {
        id = fr ? 217 : 215;
    } else if (s == F4 && d == SI8) {
        id = fr ? 207 : 205;
    } else if (s == F4 && d == UI8) {
        id = fr ? 208 : 206;
    } else if (s == F4 && d == F8) {
        if (dr)
            LOGICAL_ERROR(1, "FR->DR変換はFPU命令");
        id = MD_CpuHasSingleOnlyFpu() ? 42 : 48;
    } else if (s == F8 && d_int4) {
        if (dr)
            LOGICAL_ERROR(1, "DR->si4変換はFPU命令");
        id = 43;
    } else if (s == F8 && d_uint4) {
        if (dr)
            LOGICAL_ERROR(1, "DR->ui4変換はFPU命令");
        id = 44;
    } else if (s == F8 && d == SI8) {
        id = dr ? 211 : 209;
    } else if (s == F8 && d == UI8) {
        id = dr ? 212 : 210;
    } else if (s == F8 && d == F4) {
        if (dr)
            LOGICAL_ERROR(1, "DR->FR変換はFPU命令");
        id = MD_CpuHasSingleOnlyFpu() ? 41 : 47;
    } else if (s_i64 && d_int4) {
        id = 213;
    } else if (s_i64 && d_uint4) {
        id = 214;
    } else if (s == UI8 && d == F4) {
        id = fr ? 218 : 216;
    } else if (s == UI8 && d == F8) {
        // Reached after every known pair has been tried, so an unknown source is blamed on the
        // source and all else on the destination.
        id = dr ? 222 : 220;
    } else if (!(s_int4 || s_uint4 || s_i64 || s == F4 || s == F8)) {
        bad_source();
    } else {
        bad_dest();
    }
    const bool narrow = in(d, {SI1, SI2, UI1, UI2});
    Result r = {};
    bool done = false;
    if (id == 213 || id == 214) {
        if (opt_lilgen_kxc_i64_genexp) {
            // lilGenInt64 may decline; handled then stays 0 and the ways below are tried.
            int32_t handled = 0;
            r = lilGenInt64(conv, ctx, &handled);
            if (handled)
                return r;
        }
        if (opt_lilgen_kxc_conv_64_to_32) {
            // The low word already holds all bits a destination of 4 bytes or fewer can keep, so
            // no call is needed.
            r = lilResultLowWord(lilGenExpr(operand, CONTEXT_DEFAULT));
            done = true;
        }
    }
    // For an 8-byte source and a narrow destination the call gets the default context, because the
    // copy below produces the final value and takes over the caller's wishes.
    if (!done)
        r = call_stack_routine(id, conv, operand, nullptr, (narrow && s_i64) ? CONTEXT_DEFAULT : ctx, d);
    if (narrow)
        r.part[0] = make(IL_INT_COPY, r.part[0], d, ctx & (CONTEXT_GLOBAL_TEMP | CONTEXT_NOT_REQUIRES_LEAF));
    return r;
}

} // namespace

Result lilGenIntToInt(const Result& value, int32_t attr) { return int_to_int(value, attr); }

// The result has the type of a full register, while lilExtendNarrowValue keeps the narrow type and
// honours the caller's context. Both return other types unchanged.
ILNode* lilExtendToWord(ILNode* value, int32_t attr)
{
    switch (attr) {
    case SI1: case SI2: return sign_extend(value, lilGetTypeSize(attr), offset_type());
    case UI1: case UI2: return extract(value, lilGetTypeSize(attr), (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? UI8 : UI4);
    default: return value;
    }
}

ILNode* lilExtendNarrowValue(ILNode* value, int32_t attr, EvalContext context)
{
    switch (attr) {
    case SI1: case SI2: return sign_extend(value, lilGetTypeSize(attr), attr, context);
    case UI1: case UI2: return extract(value, lilGetTypeSize(attr), attr, context);
    default: return value;
    }
}

Result lilGenConv(ILNode* conv, EvalContext context)
{
    const int32_t d = lilGetExprAttrCode(conv);
    ILNode* s = IL_Op(conv, 1);
    /* an array designator converts as its address */
    const int32_t sa = lilGetExprAttrCode(s) == ATTR_STRING ? ATTR_POINTER : lilGetExprAttrCode(s);
    // The order of these tests matters. Cases that go to conv_by_routine must leave before
    // lilGenExpr below, which would evaluate the operand a first time. Fixed-point sources are
    // tested before 8-byte destinations, so such a pair goes to the DSP conversion.
    if (sa == SI8 || sa == UI8)
        return conv_by_routine(conv, s, context);
    if (type_kind(s) == ATTR_KIND_FIXED || type_kind(s) == ATTR_KIND_ACCUM) {
        if (d == ATTR_FLOAT_4 || d == ATTR_FLOAT_8)
            return dspConvertToFloat(conv, s, d, context);
        return dspConvDspToInt(s, d);
    }
    if (d == SI8 || d == UI8)
        return conv_by_routine(conv, s, context);
    // With a dynamic stack and no double FPU, conversions to or from double take the unevaluated
    // operand to the routine instead of a lowered value.
    if (opt_lilgen_kxc_dynamic_stack && !MD_CpuHasDoubleFpu() && (d == F8 || sa == F8))
        return conv_by_routine(conv, s, context);
    const int32_t sc = lilGetTypeCategory(sa), dc = lilGetTypeCategory(d);
    /* an integer constant converted to a floating type stays an IMMEDIATE, so
     * that 0 and 1 can become floating constants */
    const bool keep_immediate = IL_Kind(s) == IL_CONST && sc == CAT_INT && (dc == CAT_FLOAT || dc == CAT_DOUBLE_PAIR);
    // Of the caller's context only the fresh-temporary request reaches the operand. The global
    // temporary keeps the value usable after a correction block has split the current one.
    const Result v = lilGenExpr(s, keep_immediate ? CONTEXT_NOT_REQUIRES_LEAF
                                                  : (CONTEXT_GLOBAL_TEMP | (context & CONTEXT_FRESH_TEMP)));
    const bool s_float = sc == CAT_FLOAT || sc == CAT_DOUBLE_PAIR, d_float = dc == CAT_FLOAT || dc == CAT_DOUBLE_PAIR;
    if (sc != CAT_INT && !s_float)
        bad_source();
    if (dc != CAT_INT && !d_float)
        bad_dest();
    if (sc == CAT_INT && dc == CAT_INT)
        return int_to_int(v, d);
    if (sc == CAT_INT)
        return int_to_float(v, conv, d);
    if (dc == CAT_INT)
        return float_to_int(v, conv, d);
    return float_to_float(v, conv, d);
}
