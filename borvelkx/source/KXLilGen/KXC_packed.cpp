/*
 * Members of packed structures, which may lie at any byte address.  A member
 * of one byte is accessed as usual.  A double where the double-precision unit
 * loads it passes through an aligned 8-byte area pushed on the stack, copied
 * byte by byte from or to the member.  Other members are assembled from byte
 * accesses combined with shifts, loaded with the unaligned 4-byte load on the
 * processors that have it, or handed to the _pack1_ runtime routines when the
 * unit asks for unaligned accesses at run time.
 *
 * Two inline shapes exist.  The offset form addresses every byte from the
 * member's base by its own displacement; the address form (the default,
 * kxc_pack_no_offset) computes the member's address once and walks it with
 * post-increment loads and pre-decrement stores.  Values are assembled with
 * the most significant byte first whatever the byte order, so that each step
 * is "shift left by 8, or in the next byte".
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

bool little_endian(void) { return !lilTargetIsBigEndian(); }

bool is_two_byte(int32_t t) { return t == 3 || t == 4 || t == 19; }

bool is_four_byte(int32_t t) { return t == 5 || t == 6 || t == 7 || t == 9 || t == 20 || t == 21; }

bool is_eight_byte(int32_t t) { return t == 8 || t == 18 || t == 22 || (t == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu()); }

bool is_signed_type(int32_t t) { return t == 3 || t == 5 || t == 8 || t == 19 || t == 20 || t == 21 || t == 22; }

int32_t word_attr_of(int32_t t) { return is_signed_type(t) ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4; }

int32_t member_size(int32_t t) { return is_two_byte(t) ? 2 : is_four_byte(t) ? 4 : 8; }

bool pack_runtime(void) { return lilPackRuntime(); }

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, context);
}

/* A value still an operation (the caller's context let it be one) in a
 * temporary of its own, since every byte reads it.  A value already in a
 * register (the optimizer's temporaries too) or a constant stays as it is:
 * an assignment whose source is a bare leaf is no instruction, and the
 * allocator would hand it on as a register-to-register move that nothing
 * after it can encode. */
ILNode* to_leaf(ILNode* v)
{
    if (!v || lilIsRegisterLeaf(v))
        return v;
    switch (IL_Kind(v)) {
    case IL_LIL_CONST: case IL_IMMEDIATE: return v;
    default: break;
    }
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilGetNodeAttr(v));
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, t, v, ATTR_VOID, &assign, CONTEXT_NO_RESULT);
    return lilCopyOperandUnmarked(t);
}

/* The low byte of a register, zero-extended to the word. */
ILNode* zero_extend_byte(ILNode* v, int32_t attr)
{
    ILNode* get = nullptr;
    ILNode* r = make(IL_BITFIELD_GET, v, nullptr, attr, CONTEXT_DEFAULT, &get);
    const int32_t w = (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 64 : 32;
    Lil_SetField(get, LF_BitfieldGetBitPosition, w - 8);
    Lil_SetField(get, LF_BitfieldGetBitLength, 8);
    return r;
}

/* A halfword assembled in the low bits of a register, extended to the word
 * the way a load of the member's type leaves it. */
ILNode* extend_half(ILNode* v, int32_t t)
{
    ILNode* n = nullptr;
    if (t == ATTR_SIGNED_INT_2) {
        ILNode* r = make(IL_SIGN_EXTEND, v, nullptr, t, CONTEXT_DEFAULT, &n);
        Lil_SetField(n, LF_SourceByteSize, 2);
        return r;
    }
    ILNode* r = make(IL_BITFIELD_GET, v, nullptr, t == ATTR_UNSIGNED_INT_2 ? t : ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT, &n);
    const int32_t w = (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? 64 : 32;
    Lil_SetField(n, LF_BitfieldGetBitPosition, w - 16);
    Lil_SetField(n, LF_BitfieldGetBitLength, 16);
    return r;
}

/* value << 8 | zero-extended byte */
ILNode* append_byte(ILNode* value, ILNode* byte, int32_t attr)
{
    ILNode* high = lilGenLeftShiftConst(make(IL_INT_COPY, value, nullptr, attr, CONTEXT_DEFAULT), 8, attr);
    return make(IL_OR, high, zero_extend_byte(byte, attr), attr, CONTEXT_DEFAULT);
}

/* A displacement k bytes past the member's own, with the frame marks of the
 * member's displacement, which the frame layout still corrects. */
ILNode* byte_displacement(const ILNode* marks_of, int32_t d)
{
    ILNode* n = lilMakeImmediate((uint32_t)d, (uint32_t)(d >> 31));
    if (marks_of && IL_Kind(marks_of) == IL_IMMEDIATE) {
        IL_SetWord(n, LIL_WORD_IMM_MARKS, IL_Word(marks_of, LIL_WORD_IMM_MARKS));
        Lil_SetField(n, LF_NeedRevise, Lil_GetField(marks_of, LF_NeedRevise));
        Lil_SetField(n, LF_ImmediateIsOffsetFromSP, Lil_GetField(marks_of, LF_ImmediateIsOffsetFromSP));
    }
    return n;
}

ILNode* byte_ref(ILNode* ref, int32_t k, int32_t size)
{
    return ref ? lilSplitConstRefPoint(ref, size, k, size == 1 ? ATTR_SIGNED_INT_1 : ATTR_SIGNED_INT_4) : nullptr;
}

/* The base and displacement of one inline access, settled. */
struct Place {
    ILNode* base;
    int32_t offset;          /* of the member's first byte from the base */
    const ILNode* marks;     /* the member's displacement, for its frame marks */
    ILNode* ref;
};

/* The member's exact address in a fresh register. */
ILNode* member_address(const MemOperand& m, int32_t extra)
{
    MemOperand a = m;
    a.flags &= ~MEMOP_PACKED;
    if (extra) {
        int32_t d = 0;
        if (!a.offset || (IL_Kind(a.offset) == IL_IMMEDIATE && lilGetImmediateValue(a.offset, &d)))
            a.offset = byte_displacement(a.offset, d + extra);
        else
            a.base = lilGenAddressValue(a, CONTEXT_DEFAULT), a.offset = lilMakeImmediate((uint32_t)extra, 0);
    }
    ILNode* r = lilGenAddressValue(a, CONTEXT_FRESH_TEMP);
    if (IL_Kind(r) != IL_LIL_TEMP || r == a.base)
        r = make(IL_INT_COPY, r, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    return r;
}

bool known_offset(const ILNode* o, int32_t* value)
{
    if (!o) {
        *value = 0;
        return true;
    }
    if (IL_Kind(o) == IL_IMMEDIATE)
        return lilGetImmediateValue(o, value);
    return lilIsConstNode(o) && !lilGetConstDictField(o) && lilGetIntConstValue(o, value) && *value != 0;
}

/* Steps 3 and 4 of the access: the base in a register and the displacement
 * known, or the address computed and the displacement 0. */
Place settle(const MemOperand& m, int32_t t, bool address_form)
{
    Place p = {m.base, 0, nullptr, m.ref};
    if (IL_Kind(p.base) == IL_LIL_CONST || IL_Kind(p.base) == IL_IMMEDIATE)
        p.base = make(IL_LOAD_CONSTANT, p.base, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    MemOperand at = m;
    at.base = p.base;
    int32_t d = 0;
    const bool known = known_offset(m.offset, &d);
    if (!known || address_form || !lilPackedOffsetFits(p.base, d, t)) {
        p.base = member_address(at, 0);
        return p;
    }
    if (IL_Kind(p.base) != IL_LIL_TEMP)
        p.base = make(IL_INT_COPY, p.base, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    p.offset = d;
    p.marks = m.offset;
    return p;
}

/* A signed load of `size` bytes into a new local temporary, optionally
 * advancing the address register past it in the same instruction. */
ILNode* load_through(ILNode* base, ILNode* disp, int32_t size, int32_t attr, bool unaligned, ILNode* ref,
                     bool post_increment)
{
    ILNode* load = nullptr;
    ILNode* value =
        make(IL_LOAD, lilCopyOperandUnmarked(base), disp, attr, CONTEXT_NOT_REQUIRES_LEAF, &load);
    Lil_SetField(load, LF_LoadByteSize, size);
    Lil_SetField(load, LF_IsSignExtended, 1);
    if (unaligned)
        Lil_SetField(load, LF_LoadIsUnaligned, 1);
    lilSetThirdOperand(load, ref);
    ILNode* target = lilNewTemp(TEMP_KIND_LOCAL, attr);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, value, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    if (!post_increment) {
        lilAppendStmt(assign);
    } else {
        ILNode* add = make(IL_INT_ADD, lilCopyOperandUnmarked(base), lilMakeImmediate(size, 0), ATTR_POINTER,
                           CONTEXT_NOT_REQUIRES_LEAF);
        ILNode* advance = nullptr;
        lilMakeNode(IL_LIL_ASSIGN, lilCopyOperandUnmarked(base), add, ATTR_VOID, &advance, CONTEXT_NOT_REQUIRES_LEAF);
        lilAppendCombine(assign, advance, 7);
    }
    return lilCopyOperandUnmarked(target);
}

/* One signed byte. */
ILNode* load_byte(ILNode* base, const ILNode* marks, int32_t d, ILNode* ref, bool post_increment)
{
    return load_through(base, byte_displacement(marks, d), 1, ATTR_SIGNED_INT_1, false, ref, post_increment);
}

/* The unaligned 4-byte load of the models that have it. */
ILNode* load_unaligned_word(ILNode* base, ILNode* ref, bool post_increment)
{
    return load_through(base, lilMakeImmediate(0, 0), 4, ATTR_SIGNED_INT_4, true, ref, post_increment);
}

/* n bytes from the place, as one integer of the target's byte order. */
ILNode* load_piece(const Place& p, int32_t d, int32_t n, int32_t t, int32_t start, bool address_form, bool advance)
{
    const int32_t attr = word_attr_of(t);
    if (MD_CpuHasFpchg() && n == 4) return load_unaligned_word(p.base, byte_ref(p.ref, start, 4), advance);
    ILNode* bytes[4] = {};
    if (address_form) {
        /* the bytes at increasing addresses, through the register */
        for (int32_t i = 0; i < n; i++)
            bytes[i] = load_byte(p.base, nullptr, 0, byte_ref(p.ref, start + i, 1), i < n - 1 || advance);
    } else {
        for (int32_t i = 0; i < n; i++)
            bytes[i] = load_byte(p.base, p.marks, d + i, byte_ref(p.ref, start + i, 1), false);
    }
    /* from the most significant byte down */
    ILNode* value = nullptr;
    for (int32_t k = 0; k < n; k++) {
        ILNode* b = bytes[little_endian() ? n - 1 - k : k];
        value = value ? append_byte(value, b, attr) : (n == 2 ? zero_extend_byte(b, attr)
                                                              : make(IL_INT_COPY, b, nullptr, attr, CONTEXT_DEFAULT));
    }
    return value;
}

/* The stored value of a piece as a known constant, when it is one. */
bool constant_bits(ILNode* v, uint32_t* bits)
{
    int32_t k = 0;
    if (lilIsPlainImmediate(v) && lilGetImmediateValue(v, &k)) {
        *bits = (uint32_t)k;
        return true;
    }
    if (!lilIsConstNode(v) || IL_Kind(v) == IL_CONST || lilGetConstDictField(v))
        return false;
    if (lilGetTypeCategory(lilGetNodeAttr(v)) == CAT_INT && lilGetIntConstValue(v, &k)) {
        *bits = (uint32_t)k;
        return true;
    }
    const Csym* c = IL_WordPtr<Csym>(v, LIL_WORD_CONST_CSYM);
    if (!c)
        LOGICAL_ERROR(1, "シンボル辞書にない定数があらわれた");
    *bits = Csym_Low(c);
    return true;
}

void store_byte(ILNode* base, const ILNode* marks, int32_t d, ILNode* value, ILNode* ref, bool pre_decrement)
{
    if (!pre_decrement) {
        lilGenStorePart(lilCopyOperandUnmarked(base), byte_displacement(marks, d), value, ATTR_SIGNED_INT_1, ref);
        return;
    }
    ILNode* sub = make(IL_INT_ADD, lilCopyOperandUnmarked(base), lilMakeImmediate((uint32_t)-1, (uint32_t)-1),
                       ATTR_POINTER, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* step = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, lilCopyOperandUnmarked(base), sub, ATTR_VOID, &step, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* store = IL_NewNode(IL_STORE);
    ILNode* b = lilCopyOperandUnmarked(base);
    IL_SetOp(store, 1, b);
    IL_SetParent(b, store);
    ILNode* zero = lilMakeImmediate(0, 0);
    IL_SetOp(store, 2, zero);
    IL_SetParent(zero, store);
    lilSetNodeAttr(store, ATTR_SIGNED_INT_4);
    Lil_SetField(store, LF_StoreByteSize, 1);
    lilSetThirdOperand(store, ref);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, store, value, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    lilAppendCombine(step, assign, 7);
}

/* n bytes of an integer word (or constant) to the place, the least
 * significant byte first: at decreasing addresses through the register in
 * the address form, else each at its own displacement. */
void store_piece(const Place& p, int32_t d, int32_t n, ILNode* value, int32_t attr, int32_t start, bool pre_decrement)
{
    uint32_t bits = 0;
    const bool constant = constant_bits(value, &bits);
    ILNode* v = nullptr;
    if (!constant) {
        if (pre_decrement && little_endian())
            value = make(IL_SWAP, value, nullptr, ATTR_UNSIGNED_INT_2, CONTEXT_DEFAULT);
        v = make(IL_INT_COPY, value, nullptr, attr, CONTEXT_DEFAULT);
    } else if (pre_decrement && little_endian()) {
        bits = ((bits & 0xFFu) << 8) | ((bits >> 8) & 0xFFu);
    }
    for (int32_t i = 0; i < n; i++) {
        /* byte i of significance, from the least */
        const int32_t at = pre_decrement ? n - 1 - i : (little_endian() ? i : n - 1 - i);
        ILNode* byte = constant ? lilMakeLilConst((bits >> (8 * i)) & 0xFFu, 0, ATTR_SIGNED_INT_4) : lilCopyOperandUnmarked(v);
        if (constant)
            byte = make(IL_LOAD_CONSTANT, byte, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        store_byte(p.base, pre_decrement ? nullptr : p.marks, d + at, byte, byte_ref(p.ref, start + at, 1),
                   pre_decrement);
        if (!constant && i < n - 1)
            v = lilGenShift(make(IL_INT_COPY, v, nullptr, attr, CONTEXT_DEFAULT), 8, false, attr);
    }
}

[[noreturn]] void internal_error(const char* text) { LOGICAL_ERROR(1, text); }

/* A double of the double-precision unit moves between its registers and
 * memory only aligned: a packed one passes through an aligned area pushed on
 * the stack, copied to or from the member byte by byte.  (Without
 * optimization no reference tells the allocator's double split that the
 * access is packed, so the split cannot be left to take care of it.) */
ILNode* stack_area_ref(int32_t i, int32_t attr) { return lilNewStackRefPoint(lilStackTrackOffset(0) + i, attr); }

void copy_to_area(ILNode* address, ILNode* ref)
{
    ILNode* sp = lilGetConventionTemp(CONV_SP);
    for (int32_t i = 0; i < 8; i++) {
        ILNode* b = load_byte(address, nullptr, i, byte_ref(ref, i, 1), false);
        store_byte(sp, nullptr, i, b, stack_area_ref(i, ATTR_SIGNED_INT_1), false);
    }
}

void copy_from_area(ILNode* address, ILNode* ref)
{
    ILNode* sp = lilGetConventionTemp(CONV_SP);
    for (int32_t i = 0; i < 8; i++) {
        ILNode* b = load_byte(sp, nullptr, i, stack_area_ref(i, ATTR_SIGNED_INT_1), false);
        store_byte(address, nullptr, i, b, byte_ref(ref, i, 1), false);
    }
}

Result load_double_through_stack(const MemOperand& m, EvalContext context)
{
    ILNode* address = member_address(m, 0);
    lilStackAdjustSP(-8, CONTEXT_NO_RESULT);
    copy_to_area(address, m.ref);
    const MemOperand area = {lilGetConventionTemp(CONV_SP), lilMakeImmediate(0, 0), stack_area_ref(0, ATTR_FLOAT_8),
                             8, MEMOP_IN_MEMORY};
    Result r = lilGenLoad(area, ATTR_FLOAT_8, context & ~(EvalContext)CONTEXT_NOT_REQUIRES_LEAF);
    lilStackAdjustSP(8, CONTEXT_NO_RESULT);
    return r;
}

void store_double_through_stack(const MemOperand& m, const Result& value)
{
    ILNode* address = member_address(m, 0);
    lilStackAdjustSP(-8, CONTEXT_NO_RESULT);
    const MemOperand area = {lilGetConventionTemp(CONV_SP), lilMakeImmediate(0, 0), stack_area_ref(0, ATTR_FLOAT_8),
                             8, MEMOP_IN_MEMORY};
    lilGenStore(area, value, ATTR_FLOAT_8);
    copy_from_area(address, m.ref);
    lilStackAdjustSP(8, CONTEXT_NO_RESULT);
}

} // namespace

bool lilPackedOffsetFits(const ILNode* base, int32_t value, int32_t t)
{
    int32_t size;
    switch (t) {
    case 3: case 4: case 19: size = 2; break;
    case 5: case 6: case 7: case 9: case 20: case 21: size = 4; break;
    case 8: case 10: case 18: case 22: size = 8; break;
    default: LOGICAL_ERROR(1, "オフセットチェックする型がおかしい (Packed 型不正)");
    }
    const bool gbr = IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == KXREG_XD10;
    const int32_t max = gbr ? 255 : 15;
    return value >= 0 && value + size - 1 <= max;
}

ILNode* lilPackedConvert(ILNode* value, bool load, int32_t attr, EvalContext context)
{
    if (!pack_runtime() && (lilIsPlainImmediate(value) || (lilIsConstNode(value) && !lilGetConstDictField(value) &&
                                                          lilGetTypeCategory(lilGetNodeAttr(value)) == CAT_INT)))
        return value;
    const int32_t type = load ? attr : lilGetNodeAttr(value);
    ILNode* ignored = nullptr;
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        if (load && (attr == ATTR_SIGNED_INT_2 || attr == ATTR_UNSIGNED_INT_2))
            return extend_half(value, attr);
        return lilMakeNode(IL_INT_COPY, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    case 9:
        if (MD_CpuHasFpu()) {
            ILNode* bits = lilMakeNode(IL_SPECIAL_COPY, value, nullptr, ATTR_SIGNED_INT_4, &ignored,
                                       CONTEXT_NOT_REQUIRES_LEAF);
            lilGenAssignStmt(lilGetConventionTemp(CONV_FPUL_INT), bits, ATTR_SIGNED_INT_4);
            return lilMakeNode(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_FPUL_INT), nullptr, attr, &ignored, context);
        }
        /* without the unit a float lives in a general register: its bits move as they are */
        return lilMakeNode(IL_INT_COPY, value, nullptr, attr, &ignored, context);
    case 19:
        if (load) {
            ILNode* high = lilGenLeftShiftConst(make(IL_INT_COPY, value, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT),
                                                16, ATTR_UNSIGNED_INT_4);
            return lilMakeNode(IL_SPECIAL_COPY, high, nullptr, attr, &ignored, context);
        }
        return lilGenShift(lilMakeNode(IL_SPECIAL_COPY, value, nullptr, ATTR_UNSIGNED_INT_4, &ignored, CONTEXT_DEFAULT),
                           16, false, ATTR_UNSIGNED_INT_4);
    case 20: return lilMakeNode(IL_SPECIAL_COPY, value, nullptr, attr, &ignored, context);
    default: LOGICAL_ERROR(1, "Packed 対象の型不正(未対応の型が出現した)");
    }
}

Result lilPackedRuntimeAccess(ILNode* address, ILNode* ref, const Result* value, bool store, int32_t t)
{
    ILNode* chain = nullptr;
    if (opt_back_is_optimize) {
        chain = lilNewRefPoint();
        if (ref && RP(ref))
            lilNewRefPointFor(chain, RP(ref)->Object, store ? REF_DEFINE : REF_USE);
    }
    int32_t id = 0, vattr = t;
    switch (t) {
    case 3: case 4: case 19: id = store ? 263 : 266; vattr = t == 19 ? 3 : t; break;
    case 5: case 6: case 7: case 9: case 20: case 21: id = store ? 264 : 267; vattr = (t == 9 || t == 20 || t == 21) ? 5 : t; break;
    case 8: case 18: case 10: case 22: id = store ? 265 : 268; vattr = (t == 10 || t == 22) ? 8 : t; break;
    default: internal_error("型が不正(pack用ライブラリ呼び出し処理)");
    }
    if (!opt_lilgen_kxc_dynamic_stack)
        internal_error("ダイナミックスタック以外は未サポート。");
    if (store) {
        ILNode* w0 = value->part[0];
        ILNode* w1 = nullptr;
        uint32_t flags = 0;
        if (member_size(t) == 8) {
            w1 = value->part[1];
            flags = RESULT_LOW_WORD_ONLY;
        } else if (t != 21) {
            w0 = lilPackedConvert(w0, false, vattr, CONTEXT_DEFAULT);
            if (lilIsPlainImmediate(w0) || lilIsConstNode(w0))
                w0 = make(IL_LOAD_CONSTANT, w0, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        }
        lilGenStackRuntimeCallLowered(id, nullptr, chain, nullptr, address, w0, w1, flags, 0, CONTEXT_DEFAULT);
        return Result{};
    }
    Result r = lilGenStackRuntimeCallLowered(id, nullptr, chain, nullptr, address, nullptr, nullptr, 0, vattr,
                                             CONTEXT_DEFAULT);
    if (!r.part[0])
        return r;
    switch (t) {
    case 3: case 4: case 5: case 6: case 7: case 9: case 19: case 20:
        r.part[0] = lilPackedConvert(r.part[0], true, t, CONTEXT_DEFAULT);
        break;
    case 8: case 18: r.flags |= RESULT_LOW_WORD_ONLY; break;
    case 10: r.flags |= RESULT_FLOATING_IN_2_REGS; break;
    case 21: r.flags |= RESULT_ACCUM_4; break;
    case 22: r.flags |= RESULT_ACCUM_IN_2_REGS; break;
    default: break;
    }
    return r;
}

static Result load_bytes(const Place& p, int32_t t, bool address_form)
{
    Result r = {};
    if (t == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu()) internal_error("LilGenのpack処理で行えない(DR使用時のdouble型LOAD)");
    if (is_two_byte(t) || is_four_byte(t)) {
        ILNode* piece = load_piece(p, p.offset, member_size(t), t, 0, address_form, false);
        if (t == ATTR_SIGNED_ACCUM_4) {
            r.part[0] = piece;
            r.flags = RESULT_ACCUM_4;
            return r;
        }
        r.part[0] = lilPackedConvert(piece, true, t, CONTEXT_DEFAULT);
        return r;
    }
    if (!is_eight_byte(t))
        internal_error(address_form ? "ロードの属性がおかしい (Packed 型不正)" : "ロードするデータの属性がおかしい (Packed 型不正)");
    r.part[0] = load_piece(p, p.offset, 4, ATTR_UNSIGNED_INT_4, 0, address_form, true);
    r.part[1] = load_piece(p, p.offset + 4, 4, ATTR_UNSIGNED_INT_4, 4, address_form, false);
    r.flags = t == ATTR_FLOAT_8 ? RESULT_FLOATING_IN_2_REGS : t == 22 ? RESULT_ACCUM_IN_2_REGS : RESULT_LOW_WORD_ONLY;
    return r;
}

Result lilPackedLoad(const MemOperand& m, int32_t t, EvalContext context)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    if (t == 1 || t == 2)
        return lilGenLoad(plain, t, context);
    if (t == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu()) return load_double_through_stack(plain, context);
    if (pack_runtime() && !(MD_CpuHasFpchg() && !is_two_byte(t))) {
        ILNode* address = member_address(plain, 0);
        return lilPackedRuntimeAccess(address, m.ref, nullptr, false, t);
    }
    return lilExpandPackedLoad(plain, t);
}

Result lilExpandPackedLoad(const MemOperand& m, int32_t t)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    /* on the models with the unaligned load every 4-byte piece starts at the
     * exact address */
    const bool address_form = opt_lilgen_kxc_pack_no_offset || (MD_CpuHasFpchg() && !is_two_byte(t));
    const Place p = settle(plain, t, address_form);
    return load_bytes(p, t, opt_lilgen_kxc_pack_no_offset != 0);
}

static void store_bytes(const Place& p, const Result& value, int32_t t, bool address_form)
{
    if (t == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu())
        internal_error("LilGenのpack処理で行えない(DR使用時のdouble型STORE)");
    if (is_eight_byte(t)) {
        /* the two words in memory order; from the end backwards in the address form */
        if (address_form) {
            store_piece(p, 0, 4, value.part[1], ATTR_UNSIGNED_INT_4, 4, true);
            store_piece(p, 0, 4, value.part[0], ATTR_UNSIGNED_INT_4, 0, true);
        } else {
            store_piece(p, p.offset, 4, value.part[0], ATTR_UNSIGNED_INT_4, 0, false);
            store_piece(p, p.offset + 4, 4, value.part[1], ATTR_UNSIGNED_INT_4, 4, false);
        }
        return;
    }
    if (!is_two_byte(t) && !is_four_byte(t))
        internal_error("ストアするデータの属性がおかしい (Packed 型不正)");
    ILNode* v = value.part[0];
    int32_t attr = word_attr_of(t);
    if (t == 9 || t == 19 || t == 20)
        attr = ATTR_UNSIGNED_INT_4;
    if (t != 21)
        v = lilPackedConvert(v, false, attr, CONTEXT_DEFAULT);
    store_piece(p, address_form ? 0 : p.offset, member_size(t), v, attr, 0, address_form);
}

/* The words of a stored value, each a leaf: an 8-byte constant may come as
 * one node. */
static Result stored_words(const Result& given, int32_t t)
{
    Result value = given;
    if (is_eight_byte(t) && !value.part[1] && lilIsConstNode(value.part[0]))
        lilSplitWideConst(&value, value.part[0]);
    if (is_eight_byte(t) && (!value.part[0] || !value.part[1]))
        internal_error("ストアするデータの属性がおかしい (Packed 型不正)");
    value.part[0] = to_leaf(value.part[0]);
    value.part[1] = to_leaf(value.part[1]);
    return value;
}

void lilPackedStore(const MemOperand& m, const Result& given, int32_t t, EvalContext)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    if (t == 1 || t == 2) {
        lilGenStore(plain, given, t);
        return;
    }
    /* a double the optimizer keeps whole in a variable comes as one node,
     * not as its two words: it goes through the stack as on the models with
     * the double unit */
    const bool whole_double = t == ATTR_FLOAT_8 && !given.part[1] && given.part[0] && !lilIsConstNode(given.part[0]);
    if (t == ATTR_FLOAT_8 && (MD_CpuHasDoubleFpu() || whole_double)) {
        store_double_through_stack(plain, given);
        return;
    }
    const Result value = stored_words(given, t);
    if (pack_runtime()) {
        ILNode* address = member_address(plain, 0);
        lilPackedRuntimeAccess(address, m.ref, &value, true, t);
        return;
    }
    lilExpandPackedStore(plain, value, t);
}

void lilExpandPackedStore(const MemOperand& m, const Result& given, int32_t t)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    const Result value = stored_words(given, t);
    uint32_t bits = 0;
    const bool constant = !is_eight_byte(t) && constant_bits(value.part[0], &bits);
    const bool address_form = opt_lilgen_kxc_pack_no_offset &&
                              (lilTargetIsBigEndian() || (is_two_byte(t) && !constant));
    Place p;
    if (address_form) {
        /* the register starts past the member's last byte */
        p = Place{member_address(plain, member_size(t)), 0, nullptr, m.ref};
    } else {
        p = settle(plain, t, false);
    }
    store_bytes(p, value, t, address_form);
}
