/*
 * Loads and stores: a LOAD or STORE node for a memory operand and an ATTR
 * code, with the reference node of the access as third operand.  Values of
 * one register are accessed whole; two-register values word by word, in
 * memory order.  Stack slots are addressed relative to the stack pointer's
 * convention temporary.
 */
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

static int32_t store_type(int32_t attr)
{
    if (opt_lilgen_kxc_exp_attribute)
        return attr;
    switch (attr) {
    case ATTR_SIGNED_INT_1: case ATTR_SIGNED_INT_2: return ATTR_SIGNED_INT_4;
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: return ATTR_UNSIGNED_INT_4;
    default: return attr;
    }
}

static int32_t access_size(int32_t attr) { return attr == ATTR_FLOAT_16 ? 4 : lilGetTypeSize(attr); }

static ILNode* displacement(ILNode* offset) { return offset ? offset : lilMakeImmediate(0, 0); }

static bool bound_to(const ILNode* base, int32_t convention)
{
    return base && IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == lilConventionRegister(convention);
}

/* Whether a register base with displacement d reaches a word, halfword or
 * byte: the short scaled form everywhere, the 12-bit scaled form on KXM. */
static bool register_displacement_fits(int32_t d, int32_t size)
{
    if (d < 0 || d % size != 0)
        return false;
    return d / size <= 15 || (MD_CpuIsKxm() && d / size <= 4095);
}

static uint32_t const_low_word(const ILNode* c) { return Csym_Low(IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM)); }

/* An integer access whose displacement from a register base no instruction
 * encodes: the displacement goes into the base where the base is a constant
 * (an address constant or a number), else into a temporary that the access
 * takes as its index register.  Stack-pointer and GBR bases have forms of
 * their own and are left alone. */
static void fit_displacement(ILNode** base, ILNode** disp, int32_t attr)
{
    const int32_t size = access_size(attr);
    int32_t d = 0;
    if (!*disp || !lilGetImmediateValue(*disp, &d) || d == 0 || (size != 1 && size != 2 && size != 4) ||
        bound_to(*base, CONV_SP) || bound_to(*base, CONV_GBR) || register_displacement_fits(d, size))
        return;
    if (IL_Kind(*base) == IL_LIL_CONST && !(IL_Word(*base, LIL_WORD_CONST_MARKS) & (CONST_SP_OFFSET | CONST_FROM_GBR))) {
        DictSymbol* symbol = lilGetConstDictField(*base);
        int32_t b = 0;
        ILNode* folded = nullptr;
        if (symbol)
            folded = lilMakeAddressConst(symbol, const_low_word(*base) + (uint32_t)d, 0);
        else if (lilGetIntConstValue(*base, &b))
            folded = lilMakeLilConst((uint32_t)(b + d), (uint32_t)((b + d) >> 31), ATTR_POINTER);
        if (folded) {
            *base = folded;
            *disp = lilMakeImmediate(0, 0);
            return;
        }
    }
    ILNode* ignored = nullptr;
    *disp = lilMakeNode(IL_LOAD_CONSTANT, lilMakeLilConst((uint32_t)d, (uint32_t)(d >> 31), ATTR_SIGNED_INT_4),
                        nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
}

/* The base and first displacement of a value accessed word by word.  A
 * displacement that reaches the last word stays with the base; otherwise the
 * address is computed first and the words lie at 0 and 4 from it. */
static void split_operand(const MemOperand& m, ILNode** base, int32_t* first)
{
    int32_t d = 0;
    ILNode* o = m.offset;
    const bool immediate = !o || IL_Kind(o) == IL_IMMEDIATE;
    if (bound_to(m.base, CONV_SP) && immediate) {
        /* the frame forms reach any slot, and a displacement the frame
         * layout still corrects keeps its marks in every word */
        *base = m.base;
        *first = o ? (int32_t)(uint32_t)IL_Word(o, LIL_WORD_IMMEDIATE_VALUE) : 0;
        return;
    }
    const bool plain = !o || lilGetImmediateValue(o, &d) || (lilIsPlainIntConst(o) && lilGetIntConstValue(o, &d) && d >= 0);
    const int32_t limit = MD_CpuIsKxm() && opt_lilgen_kxc_64bit_disp12 ? 16384 : 64;
    const bool reach = bound_to(m.base, CONV_GBR)
        ? d >= 0 && d <= 1016 && d % 4 == 0
        : d >= 0 && d % 4 == 0 && d + 4 < limit && (d + 4 < 64 || MD_CpuIsKxm());
    if (plain && reach) {
        if (IL_Kind(m.base) == IL_LIL_TEMP) {
            *base = m.base;
        } else {
            MemOperand at = {m.base, nullptr, nullptr, 0, 0};
            *base = lilMakeAddress(at, CONTEXT_DEFAULT);
        }
        *first = d;
        return;
    }
    *base = lilMakeAddress(m, CONTEXT_DEFAULT);
    *first = 0;
}

/* The displacement of word i of a split access: the first one's, marks and all. */
static ILNode* word_displacement(const MemOperand& m, int32_t first, int32_t i)
{
    const int32_t d = first + 4 * i;
    ILNode* n = lilMakeImmediate((uint32_t)d, (uint32_t)(d >> 31));
    if (m.offset && IL_Kind(m.offset) == IL_IMMEDIATE && bound_to(m.base, CONV_SP)) {
        IL_SetWord(n, LIL_WORD_IMM_MARKS, IL_Word(m.offset, LIL_WORD_IMM_MARKS));
        Lil_SetField(n, LF_NeedRevise, Lil_GetField(m.offset, LF_NeedRevise));
        Lil_SetField(n, LF_ImmediateIsOffsetFromSP, Lil_GetField(m.offset, LF_ImmediateIsOffsetFromSP));
    }
    return n;
}

/* --- the optional rewrites of an access's base and displacement -------------------- */

/* A displacement that is a number: an IMMEDIATE, or a constant without a symbol. */
static bool plain_value(const ILNode* d, int32_t* value)
{
    *value = 0;
    return d && (lilGetImmediateValue(d, value) || (lilIsPlainIntConst(d) && lilGetIntConstValue(d, value)));
}

static bool fits_signed(int64_t v, int bits) { return v >= -(INT64_C(1) << (bits - 1)) && v < (INT64_C(1) << (bits - 1)); }

/* Whether a constant address b + d is better used as one constant base than
 * as base and displacement: sums that fit a byte or that bring a base out of
 * 16 bits back into them are folded; a displacement that the access encodes
 * is kept; one that pushes a short base past 16 bits is kept unless
 * kxc_const_base_4byte says otherwise. */
bool lilConstBaseFolds(int32_t b, int32_t d, int32_t attr, ILNode** out)
{
    const int64_t sum = (int64_t)b + d;
    bool fold = opt_lilgen_kxc_const_base_all || (opt_lilgen_kxc_const_base_1byte && fits_signed(sum, 8)) ||
                (opt_lilgen_kxc_const_base_2byte && !fits_signed(b, 16) && fits_signed(sum, 16));
    if (!fold) {
        int32_t reach = -1;
        switch (attr) {
        case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: reach = 15; break;
        case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: reach = 31; break;
        case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: reach = 63; break;
        case ATTR_FLOAT_4: reach = MD_CpuHasFpu() ? 63 : -1; break;
        case ATTR_FLOAT_8: reach = MD_CpuHasDoubleFpu() ? 59 : -1; break;
        default: break;
        }
        if (d >= 0 && d <= reach)
            return false;
        if (!opt_lilgen_kxc_const_base_4byte && fits_signed(b, 16) && !fits_signed(sum, 16))
            return false;
    }
    const uint32_t folded = (uint32_t)sum;
    *out = lilMakeLilConst(folded, 0, ATTR_POINTER);
    return true;
}

/* kxc_const_base_add: a constant base without a symbol and a non-zero
 * numeric displacement become one constant base where that is better. */
static void fold_const_base(ILNode** base, ILNode** disp, int32_t attr)
{
    int32_t b = 0, d = 0;
    if (!*base || IL_Kind(*base) != IL_LIL_CONST || !lilIsPlainIntConst(*base) || !lilGetIntConstValue(*base, &b) ||
        !plain_value(*disp, &d) || d == 0)
        return;
    if (IL_Kind(*disp) == IL_IMMEDIATE && (Lil_GetField(*disp, LF_NeedRevise) || IL_Word(*disp, LIL_WORD_IMM_MARKS)))
        return;
    ILNode* folded = nullptr;
    if (lilConstBaseFolds(b, d, attr, &folded)) {
        *base = folded;
        *disp = lilMakeImmediate(0, 0);
    }
}

/* kxc_disp12_to_reg: a stack-pointer access whose scaled displacement is past
 * the short form but within 12 bits goes through a copy of the stack pointer
 * and the displacement in a register. */
static void sp_disp_to_register(ILNode** base, ILNode** disp, int32_t size)
{
    int32_t d = 0;
    if (!bound_to(*base, CONV_SP) || !*disp || IL_Kind(*disp) != IL_IMMEDIATE || !lilGetImmediateValue(*disp, &d) ||
        d == 0)
        return;
    const uint32_t scaled = size > 0 && size < 5 ? (uint32_t)d / (uint32_t)size : (uint32_t)(d / 4);
    if (scaled <= 15 || scaled > 4095)
        return;
    ILNode* ignored = nullptr;
    *base = lilMakeNode(IL_INT_COPY, *base, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
    /* the IMMEDIATE itself is loaded, so that the frame layout still
     * corrects it */
    *disp = lilMakeNode(IL_LOAD_CONSTANT, *disp, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
}

/* kxc_offset_check: a numeric displacement that is no multiple of the
 * access size is given to the access in a register. */
static void check_offset(ILNode** disp, int32_t size)
{
    int32_t d = 0;
    if (size <= 1 || !plain_value(*disp, &d) || d == 0 || d % size == 0)
        return;
    ILNode* ignored = nullptr;
    *disp = lilMakeNode(IL_LOAD_CONSTANT, lilMakeLilConst((uint32_t)d, (uint32_t)(d >> 31), ATTR_SIGNED_INT_4),
                        nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
}

/* dsp_load_store_offset0: a fixed-point access takes its address in the
 * base, with no displacement. */
static void fixed_at_offset0(ILNode** base, ILNode** disp)
{
    int32_t d = 0;
    if (!*disp || (lilGetImmediateValue(*disp, &d) && d == 0 && IL_Kind(*disp) == IL_IMMEDIATE))
        return;
    if (plain_value(*disp, &d) && d == 0) {
        *disp = lilMakeImmediate(0, 0);
        return;
    }
    MemOperand m = {*base, *disp, nullptr, 0, MEMOP_IN_MEMORY};
    *base = lilMakeAddress(m, CONTEXT_DEFAULT);
    *disp = lilMakeImmediate(0, 0);
}

/* The rewrites the options ask for before a single-register access. */
static void prepare_single_access(ILNode** base, ILNode** disp, int32_t attr)
{
    if (opt_lilgen_kxc_const_base_add)
        fold_const_base(base, disp, attr);
    if (opt_lilgen_kxc_disp12_to_reg)
        sp_disp_to_register(base, disp, access_size(attr));
    if (opt_lilgen_dsp_load_store_offset0 && (attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4))
        fixed_at_offset0(base, disp);
    if (opt_lilgen_kxc_offset_check && !bound_to(*base, CONV_GBR))
        check_offset(disp, access_size(attr));
}

void lilMakeStackOperand(MemOperand* out, int32_t offset, int32_t attr)
{
    out->base = lilGetConventionTemp(CONV_SP);
    out->offset = lilMakeImmediate((uint32_t)offset, (uint32_t)(offset >> 31));
    /* while arguments are being pushed the stack pointer stands below the
     * frame: the displacement is marked so that the final offset takes the
     * depth at that point into account */
    if (opt_lilgen_kxc_dynamic_stack && !(opt_lilgen_kxc_offset_from_sp_opt && lilStackTrackOffset(0) == 0))
        IL_SetWord(out->offset, LIL_WORD_IMM_MARKS, IL_Word(out->offset, LIL_WORD_IMM_MARKS) | IMM_SP_OFFSET);
    out->size = (uintptr_t)lilGetTypeSize(attr);
    /* a structure's reference needs its size, which the caller gives */
    const bool block = lilGetTypeCategory(attr) == CAT_AGGREGATE || attr == ATTR_VOID || attr >= ATTR_OTHER;
    out->ref = block ? nullptr : lilNewStackRefPoint(offset, attr);
    out->flags = MEMOP_IN_MEMORY;
}

void lilGenStorePart(ILNode* base, ILNode* disp, ILNode* value, int32_t attr, ILNode* ref)
{
    int32_t type = store_type(attr);
    if (opt_lilgen_kx_float_const_store && attr == ATTR_FLOAT_4 && value && IL_Kind(value) == IL_LIL_CONST) {
        /* the constant's bits stored as a word */
        value = lilConstBitsAsInt(value);
        type = ATTR_SIGNED_INT_4;
    }
    int32_t k = 0;
    /* a constant of two words has no one-register load */
    if (opt_lilgen_kxc_const_store_to_temp && value && IL_Kind(value) == IL_LIL_CONST &&
        lilGetTypeSize(lilGetNodeAttr(value)) <= 4 && !bound_to(base, CONV_GBR)) {
        const int32_t size = access_size(attr);
        const bool short_disp = (size == 1 || size == 2) && disp && lilGetImmediateValue(disp, &k) &&
                                lilIsShortDisp(size, k);
        if (!short_disp) {
            ILNode* ignored = nullptr;
            value = lilMakeNode(IL_LOAD_CONSTANT, value, nullptr, lilGetNodeAttr(value), &ignored,
                                CONTEXT_FRESH_TEMP);
        }
    }
    ILNode* store = IL_NewNode(IL_STORE);
    IL_SetOp(store, 1, base);
    IL_SetParent(base, store);
    ILNode* d = displacement(disp);
    IL_SetOp(store, 2, d);
    IL_SetParent(d, store);
    lilSetNodeAttr(store, type);
    Lil_SetField(store, LF_StoreByteSize, access_size(attr));
    lilSetThirdOperand(store, ref);
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, store, value, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

void lilGenStore(const MemOperand& m, const Result& value, int32_t attr)
{
    if (m.flags & MEMOP_PACKED) {
        lilPackedStore(m, value, attr, CONTEXT_DEFAULT);
        return;
    }
    /* a double that a runtime routine left in two words is stored as such */
    const bool double_words = attr == ATTR_FLOAT_8 && value.part[1] && (value.flags & RESULT_FLOATING_IN_2_REGS);
    switch (double_words ? CAT_DOUBLE_PAIR : lilGetTypeCategory(attr)) {
    case CAT_INT:
    case CAT_FLOAT:
    case CAT_FIXED: {
        ILNode* base = m.base;
        ILNode* disp = m.offset;
        ILNode* v = value.part[0];
        int32_t type = attr;
        if (opt_lilgen_kx_float_const_store && attr == ATTR_FLOAT_4 && v && IL_Kind(v) == IL_LIL_CONST) {
            /* stored as a word, with the word's displacement forms */
            v = lilConstBitsAsInt(v);
            type = ATTR_SIGNED_INT_4;
        }
        prepare_single_access(&base, &disp, type);
        if (lilGetTypeCategory(type) == CAT_INT)
            fit_displacement(&base, &disp, type);
        lilGenStorePart(base, disp, v, type, m.ref);
        return;
    }
    case CAT_INT64:
    case CAT_DOUBLE_PAIR: {
        /* two words in memory order */
        ILNode* base = nullptr;
        int32_t first = 0;
        split_operand(m, &base, &first);
        for (int32_t i = 0; i < 2; i++) {
            ILNode* b = i == 0 ? base : lilCopyOperand(base);
            base = b;
            lilGenStorePart(b, word_displacement(m, first, i), value.part[i], ATTR_SIGNED_INT_4,
                            m.ref ? lilSplitRefPoint(m.ref, 4, i, ATTR_SIGNED_INT_4) : nullptr);
        }
        return;
    }
    default: LOGICAL_ERROR(1, "ストアの型がおかしい");
    }
}

Result lilGenLoad(const MemOperand& m, int32_t attr, EvalContext context)
{
    /* a structure read for its effect loads one byte, whatever its alignment */
    if ((m.flags & MEMOP_PACKED) && lilGetTypeCategory(attr) != CAT_AGGREGATE)
        return lilPackedLoad(m, attr, context);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT:
    case CAT_FLOAT:
    case CAT_FIXED: break;
    case CAT_INT64:
    case CAT_DOUBLE_PAIR: {
        /* two word loads in memory order */
        Result pair = {};
        ILNode* base = nullptr;
        int32_t first = 0;
        split_operand(m, &base, &first);
        for (int32_t i = 0; i < 2; i++) {
            ILNode* b = i == 0 ? base : lilCopyOperand(base);
            base = b;
            MemOperand w = {b, word_displacement(m, first, i),
                            m.ref ? lilSplitRefPoint(m.ref, 4, i, ATTR_SIGNED_INT_4) : nullptr, 4, m.flags};
            pair.part[i] = lilGenLoad(w, ATTR_SIGNED_INT_4, context & CONTEXT_GLOBAL_TEMP).part[0];
        }
        pair.flags = lilGetTypeCategory(attr) == CAT_INT64 ? (uint32_t)RESULT_LOW_WORD_ONLY
                                                           : (uint32_t)RESULT_FLOATING_IN_2_REGS;
        return pair;
    }
    case CAT_AGGREGATE: {
        /* a structure read for its effect alone (a volatile one on the left
         * of a comma): one byte of it is loaded, so that the access stays */
        ILNode* load = nullptr;
        Result r = {};
        r.part[0] = lilMakeNode(IL_LOAD, m.base, displacement(m.offset), ATTR_SIGNED_INT_1, &load,
                                context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
        Lil_SetField(load, LF_LoadByteSize, 1);
        Lil_SetField(load, LF_IsSignExtended, 1);
        lilSetThirdOperand(load, m.ref);
        return r;
    }
    default: LOGICAL_ERROR(1, "LOADの型がおかしい");
    }
    /* The byte and halfword loads extend by the sign: an unsigned char or
     * short is loaded as the signed type of its size and then taken as the
     * unsigned type, by a copy, whose register keeps the sign bits until a
     * read wider than the type extends it (the widening copies, compares and
     * shifts extend a narrow value by its own type), or under kx_load_extu
     * by the extraction of its low bits (EXTU) at once.  kxc_unsigned_load
     * keeps the unsigned type with a zero-extending load. */
    const bool zero_extending = opt_lilgen_kxc_unsigned_load && (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2);
    int32_t type = attr;
    if (!zero_extending && (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2))
        type = attr - 1;
    ILNode* load = nullptr;
    Result r = {};
    ILNode* base = m.base;
    ILNode* disp = m.offset;
    prepare_single_access(&base, &disp, attr);
    if (lilGetTypeCategory(attr) == CAT_INT)
        fit_displacement(&base, &disp, attr);
    ILNode* value = lilMakeNode(IL_LOAD, base, displacement(disp), type, &load,
                                type != attr ? CONTEXT_DEFAULT
                                             : context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    Lil_SetField(load, LF_LoadByteSize, access_size(attr));
    Lil_SetField(load, LF_IsSignExtended, zero_extending ? 0 : 1);
    if (zero_extending)
        Lil_SetField(load, LF_LoadIsDisp12, 1);
    lilSetThirdOperand(load, m.ref);
    if (type != attr && !opt_lilgen_kx_load_extu) {
        ILNode* copy = nullptr;
        value = lilMakeNode(IL_INT_COPY, value, nullptr, attr, &copy, context);
    } else if (type != attr) {
        ILNode* get = nullptr;
        value = lilMakeNode(IL_BITFIELD_GET, value, nullptr, attr, &get, context);
        const int32_t word = (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 8 : 4;
        const int32_t size = access_size(attr);
        Lil_SetField(get, LF_BitfieldGetBitPosition, (word - size) * 8);
        Lil_SetField(get, LF_BitfieldGetBitLength, size * 8);
    }
    r.part[0] = value;
    return r;
}

ILNode* lilStoreToStack(ILNode* v, int32_t offset)
{
    const int32_t attr = lilGetNodeAttr(v);
    const int32_t size = lilGetTypeSize(attr);
    if (lilTargetIsBigEndian() && (size == 1 || size == 2))
        offset += 4 - size;
    MemOperand m;
    lilMakeStackOperand(&m, offset, attr);
    ILNode* ref = m.ref;
    lilGenStore(m, lilResultOf(v), attr);
    return ref;
}
