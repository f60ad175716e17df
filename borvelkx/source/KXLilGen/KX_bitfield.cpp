/*
 * Reading and writing bit-field members.
 *
 * A read loads the smallest unit (byte, halfword or word) of the member's
 * container that holds the whole field and hands it to the extraction of
 * KXC_bitfield.cpp; a volatile member is always read through its whole
 * container.  With inline extraction off, or for a long long container, the
 * field is read by the _bfx routine of the container type.
 *
 * A write clears the field in the loaded unit with the keep mask and ors in
 * the shifted value (read-modify-write), stores a value that fills the unit
 * whole, or calls the _bfs routine of the container type when inline
 * insertion is off.  A merged region (several members handled as one unit)
 * is read and written whole.  The fields of long long containers always go
 * to the _bfx64/_bfs64 routines (the p1 forms for packed members), whose
 * 64-bit value or result travels through the stack like the other 64-bit
 * routines' operands.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/KXC_bitfield.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"

namespace {

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, context);
}

bool is_region(const ILNode* bf) { return (IL_Word32(bf, BITFIELD_REGION_WORD) & BITFIELD_IS_REGION) != 0; }
int32_t region_size(const ILNode* bf) { return (IL_Word32(bf, BITFIELD_REGION_WORD) >> BITFIELD_REGION_SIZE_SHIFT) & 0xF; }

int32_t signed_of_size(int32_t size) { return size == 1 ? ATTR_SIGNED_INT_1 : size == 2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4; }
bool is_unsigned_attr(int32_t a) { return a == ATTR_UNSIGNED_INT_1 || a == ATTR_UNSIGNED_INT_2 || a == ATTR_UNSIGNED_INT_4 || a == ATTR_UNSIGNED_INT_8; }
bool is_64(int32_t a) { return a == ATTR_SIGNED_INT_8 || a == ATTR_UNSIGNED_INT_8; }

/* The container ATTR of a member: its declared type (pointer 7, aggregate 16). */
int32_t container_attr(const DictSymbol* member) { return lilGetSymbolAttrCode(member); }

/* The access unit: the smallest of byte, halfword and word that holds the
 * field; the ATTR is signed unless the member's own unsigned type is asked. */
int32_t unit_attr(int32_t bit_offset, int32_t width, bool member_unsigned)
{
    int32_t a;
    if (bit_offset % 8 + width <= 8)
        a = ATTR_SIGNED_INT_1;
    else if (bit_offset % 16 + width <= 16)
        a = ATTR_SIGNED_INT_2;
    else
        a = ATTR_SIGNED_INT_4;
    return opt_lilgen_kxc_exp_attribute && member_unsigned ? a + 1 : a;
}

/* The reference of the access narrowed to the loaded or stored part. */
void narrow_ref(MemOperand* m, int32_t size, int32_t byte_offset, int32_t attr)
{
    if (m->ref && IL_Kind(m->ref) != IL_PAIR)
        m->ref = Split_RefPoint_Of_Bitfield_Unit(m->ref, size, byte_offset - byte_offset % size, attr);
    else if (m->ref)
        m->ref = lilSplitRefPoint(m->ref, size, byte_offset / size, attr);
    m->size = (uintptr_t)size;
}

int32_t read_routine(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1: return 7;   /* _bfxbs */
    case ATTR_UNSIGNED_INT_1: return 8; /* _bfxbu */
    case ATTR_SIGNED_INT_2: return 9;   /* _bfxws */
    case ATTR_UNSIGNED_INT_2: return 10; /* _bfxwu */
    case ATTR_SIGNED_INT_4: return 11;  /* _bfxls */
    case ATTR_UNSIGNED_INT_4: return 12; /* _bfxlu */
    default: LOGICAL_ERROR(1, "ビットフィールドの型がおかしい");
    }
}

int32_t store_routine(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1: return 1;   /* _bfsbs */
    case ATTR_UNSIGNED_INT_1: return 2; /* _bfsbu */
    case ATTR_SIGNED_INT_2: return 3;   /* _bfsws */
    case ATTR_UNSIGNED_INT_2: return 4; /* _bfswu */
    case ATTR_SIGNED_INT_4: return 5;   /* _bfsls */
    case ATTR_UNSIGNED_INT_4: return 6; /* _bfslu */
    default: LOGICAL_ERROR(1, "ビットフィールドの型がおかしい");
    }
}

/* The routines of long long containers: signed, unsigned; packed members
 * take the p1 forms, which do not rely on the container's alignment. */
int32_t read_routine_64(int32_t attr, bool packed)
{
    const bool s = attr == ATTR_SIGNED_INT_8;
    return packed ? (s ? 225 : 226) /* _bfx64sp1, _bfx64up1 */ : (s ? 191 : 192); /* _bfx64s, _bfx64u */
}

int32_t store_routine_64(int32_t attr, bool packed)
{
    const bool s = attr == ATTR_SIGNED_INT_8;
    return packed ? (s ? 223 : 224) /* _bfs64sp1, _bfs64up1 */ : (s ? 189 : 190); /* _bfs64s, _bfs64u */
}

/* The routine's descriptor: bit offset * 256 + bit size, unsigned 2 bytes. */
ILNode* descriptor(int32_t bit_offset, int32_t width)
{
    if (bit_offset > 255)
        LOGICAL_ERROR(1, "ビットオフセットオーバー");
    if (width > 255)
        LOGICAL_ERROR(1, "ビットサイズオーバー");
    return lilMakeLilConst((uint32_t)(bit_offset * 256 + width), 0, ATTR_UNSIGNED_INT_2);
}

ILNode* use_of(ILNode* n) { return lilCopyOperandUnmarked(n); }

/* With optimization an operand of the field routines reaches its argument
 * register through a temporary: the global allocator leaves a constant (the
 * descriptor, a static container's address) where it is, and a constant is
 * no register operand.  The block-local allocator loads one itself. */
ILNode* in_register(ILNode* v, int32_t attr)
{
    const bool constant = IL_Kind(v) == IL_LIL_CONST || IL_Kind(v) == IL_IMMEDIATE;
    return opt_back_is_optimize && constant ? lilCopyArgToTemp(v, attr) : v;
}
int32_t attr_or_word(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_SIGNED_INT_4; }

/* Storage allocation may leave a member's place at the byte that holds its
 * first bit, with the bit offset counted from that byte; the container is
 * the unit of its own size at or before that byte.  The bytes back to the
 * container's start, by which the address moves back and the bit offset
 * grows (0 when the member already sits on its container). */
int32_t bytes_into_container(const DictSymbol* member, int32_t size, int32_t width)
{
    if (size != 2 && size != 4)
        return 0;
    /* in a packed structure the unit starts at any byte: the raw bit
     * position, the field's offset in its unit, gives the way back */
    const int32_t raw = (int32_t)(member->Word36 & 0xFF);
    if (Sym_IsPacked1(member) && raw % 8 == member->BitOffset && raw + width <= 8 * size)
        return raw / 8;
    const int32_t extra = member->Location >= 0 ? member->Location % size : 0;
    return 8 * extra + member->BitOffset + width <= 8 * size ? extra : 0;
}

/* A long long container need not lie on a boundary of its own size, so the
 * member's place (the byte of its first bit) does not give it; the unit's
 * record of the member keeps the raw bit position, the field's offset in its
 * declared container, which does.  The bytes back from the member's place to
 * the container.  A member without a raw position that agrees with its bit
 * offset (one the back end made) is reached from the word that holds its
 * first bit, which lies inside the container as far as the field goes: the
 * routines touch only the field's own bytes. */
int32_t bytes_into_container_64(const DictSymbol* member)
{
    const int32_t raw = (int32_t)(member->Word36 & 0xFF);
    if (raw % 8 == member->BitOffset && raw + member->ByteOrBitSize <= 64)
        return raw / 8;
    return -4 * (member->BitOffset / 32);
}

int32_t operand_count(const ILNode* n)
{
    switch (IL_ShapeOfKind(IL_Kind(n))) {
    case IL_SHAPE_UNARY: return 1;
    case IL_SHAPE_BINARY: return 2;
    case IL_SHAPE_TERNARY: return 3;
    default: return 0;
    }
}

/* Two MIL trees that name the same object by the same path, without side
 * effects; anything else is taken as different. */
bool same_tree(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return a == b;
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_ID:
    case IL_OPT_ID:
    case IL_CONST: return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
    case IL_INDIRECT:
    case IL_BYTE_INDEX:
    case IL_ADD:
    case IL_BITFIELD:
    case IL_ADDRESS:
    case IL_ARRAY_BASE:
        if (IL_Kind(a) == IL_ARRAY_BASE || IL_Kind(a) == IL_ADDRESS)
            if (IL_Word(a, IL_WORD_SYMBOL) != IL_Word(b, IL_WORD_SYMBOL))
                return false;
        for (int32_t i = 1; i <= operand_count(a); i++)
            if (!same_tree(IL_Op(a, i), IL_Op(b, i)))
                return false;
        return !lilHasCallOrVolatile(a);
    default: return false;
    }
}

/* s is t ^ 1 (either order) for a one-bit member t: a toggle. */
bool is_bit_toggle(const ILNode* target, const DictSymbol* member, const ILNode* s)
{
    if (member->ByteOrBitSize != 1 || IL_Kind(s) != IL_BIT_XOR)
        return false;
    for (int32_t i = 1; i <= 2; i++) {
        const ILNode* f = IL_Op(s, i);
        const ILNode* c = IL_Op(s, 3 - i);
        int32_t v = 0;
        if (f && IL_Kind(f) == IL_BITFIELD && lilBitfieldMember(f) == member && same_tree(IL_Op(f, 1), IL_Op(target, 1)) &&
            c && lilGetIntConstValue(c, &v) && v == 1)
            return true;
    }
    return false;
}

/* A field of a long long container: always the routine.  The value is
 * lowered first, as for the other fields; its two words go on the stack,
 * the descriptor and the container's address in registers. */
void gen_store_64(ILNode* t, ILNode* s)
{
    const DictSymbol* member = lilBitfieldMember(t);
    const int32_t K = container_attr(member);
    const Result v = lilGenRuntimeOperand(s);
    if (!v.part[1] || !(v.flags & RESULT_LOW_WORD_ONLY))
        LOGICAL_ERROR(1, "longlong型BITFIELDへの代入値が2語でない");
    MemOperand m = lilGenName(IL_Op(t, 1), CONTEXT_STORAGE);
    const int32_t W = member->ByteOrBitSize;
    const int32_t back = bytes_into_container_64(member);
    lilAddMemOffset(&m, -back);
    const int32_t P = member->BitOffset + 8 * back;
    const bool packed = opt_lilgen_kxc_pack || (m.flags & MEMOP_PACKED);
    ILNode* address = in_register(lilGenAddressValue(m, CONTEXT_DEFAULT), ATTR_POINTER);
    ILNode* ref = opt_back_is_optimize ? lilNewRefPoint() : nullptr;
    const int32_t id = store_routine_64(K, packed);
    ILNode* d = in_register(descriptor(P, W), ATTR_UNSIGNED_INT_4);
    if (opt_lilgen_kxc_dynamic_stack)
        lilGenStackRuntimeCallLowered(id, nullptr, ref, d, address, v.part[0], v.part[1], RESULT_LOW_WORD_ONLY, 0,
                                      CONTEXT_NO_RESULT);
    else
        lilGenRuntimeCallPair3(id, nullptr, ref, lilResultOf(d), lilResultOf(address), v, 0);
}

} // namespace

DictSymbol* lilBitfieldMember(const ILNode* node)
{
    const ILNode* op = IL_Op(node, 1);
    if (!op)
        LOGICAL_ERROR(1, "不当なノードが現われた。");
    switch (IL_Kind(op)) {
    case IL_ID:
    case IL_OPT_ID: return lilGetSymbolOfIdNode(op);
    case IL_INDIRECT: {
        const ILNode* m = IL_Op(op, 2);
        if (!m || (IL_Kind(m) != IL_ID && IL_Kind(m) != IL_OPT_ID))
            LOGICAL_ERROR(1, "型symbolがない。");
        return lilGetSymbolOfIdNode(m);
    }
    default: LOGICAL_ERROR(1, "不当なノードが現われた。");
    }
}

int32_t lilFieldByteOffset(int32_t bit_offset, int32_t width, int32_t size)
{
    if (size != 1 && size != 2 && size != 4 && size != 8)
        LOGICAL_ERROR(1, "ビットフィールドの型サイズが異なる");
    return lilTargetIsBigEndian() ? bit_offset / 8 : (8 * size - bit_offset - width) / 8;
}

Result lilGenBitfieldRead(ILNode* node, EvalContext context)
{
    const int32_t A = lilGetExprAttrCode(node);
    /* a one-bit field through T on the models with the bit instructions */
    if (MD_CpuIsKxm() && opt_lilgen_bit_field_load && !is_64(container_attr(lilBitfieldMember(node)))) {
        if (ILNode* v = lilGenOneBitFieldValue(node))
            return lilResultOf(A == lilWordAttr() ? v : make(IL_INT_COPY, v, nullptr, A, CONTEXT_DEFAULT));
    }
    /* a read that must not be dropped or narrowed: volatile, or through a call */
    const bool side = !opt_lilgen_kxc_volatile_opt && lilHasCallOrVolatile(node);
    /* the member first: lowering the name hands the leaf's reference over */
    const DictSymbol* member = lilBitfieldMember(node);
    MemOperand m = lilGenName(IL_Op(node, 1), CONTEXT_STORAGE);
    const int32_t K = container_attr(member);
    const int32_t width = member->ByteOrBitSize;
    const int32_t size = lilGetTypeSize(K);
    const int32_t back = is_64(K) ? bytes_into_container_64(member) : bytes_into_container(member, size, width);
    lilAddMemOffset(&m, -back);
    int32_t bit_offset = member->BitOffset + 8 * back;
    const bool region = is_region(node);
    if (region) {
        if (is_64(K))
            LOGICAL_ERROR(1, "longlong型BITFIELDメンバを統合");
        const int32_t bits = 8 * region_size(node);
        bit_offset -= bit_offset % bits;
    }
    const int32_t byte_offset = lilFieldByteOffset(bit_offset, region ? 8 * region_size(node) : width, size);
    const bool packed = opt_lilgen_kxc_pack || (m.flags & MEMOP_PACKED);

    if (is_64(K) || (!opt_lilgen_kxc_bit_ref && !region && !packed)) {
        ILNode* address = lilGenAddressValue(m, CONTEXT_DEFAULT);
        ILNode* ref = opt_back_is_optimize ? lilNewRefPoint() : nullptr;
        if (is_64(K)) {
            /* the value comes back in a result area */
            const int32_t id = read_routine_64(K, packed);
            ILNode* d = in_register(descriptor(bit_offset, width), ATTR_UNSIGNED_INT_4);
            address = in_register(address, ATTR_POINTER);
            Result r = opt_lilgen_kxc_dynamic_stack
                           ? lilGenStackRuntimeCallLowered(id, node, ref, address, d, nullptr, nullptr, 0, K, context)
                           : lilGenRuntimeCallPair3(id, node, ref, lilResultOf(address), lilResultOf(d), Result{}, K);
            return r;
        }
        return lilGenRuntimeCall(read_routine(K), ref, context, in_register(address, ATTR_POINTER),
                                 in_register(descriptor(bit_offset, width), ATTR_UNSIGNED_INT_4), nullptr, nullptr);
    }

    int32_t load;
    bool narrowed = false;
    if (!region && (side || Sym_Is(member, TI_IS_VOLATILE_QUALIFIED))) {
        load = opt_lilgen_kxc_exp_attribute ? K : signed_of_size(size);
    } else {
        load = region ? signed_of_size(region_size(node)) : unit_attr(bit_offset, width, is_unsigned_attr(K));
        if (region && opt_lilgen_kxc_exp_attribute && is_unsigned_attr(K))
            load += 1;
        const int32_t lsize = lilGetTypeSize(load);
        if (lsize < 4 || size < 4)
            lilAddMemOffset(&m, region ? byte_offset - byte_offset % lsize : byte_offset);
        narrowed = load != K;
    }
    const int32_t lsize = lilGetTypeSize(load);
    if (narrowed)
        narrow_ref(&m, lsize, lsize < 4 || size < 4 ? byte_offset - byte_offset % lsize : 0, load);
    if (region && lsize != region_size(node))
        LOGICAL_ERROR(1, "Regionサイズとロードサイズが異なる");
    ILNode* unit = lilGenLoad(m, load, CONTEXT_DEFAULT).part[0];
    if (region)
        return lilResultOf(unit);
    ILNode* v = lilGenBitfield(unit, width, bit_offset % (8 * lsize), K);
    if (K != A)
        v = make(IL_INT_COPY, v, nullptr, A, CONTEXT_DEFAULT);
    return lilResultOf(v);
}

bool lilGenBitfieldCompareOperands(ILNode* f, Result* A, Result* B, int32_t k)
{
    if (!f || IL_Kind(f) != IL_BITFIELD || is_region(f))
        return false;
    const DictSymbol* member = lilBitfieldMember(f);
    const int32_t K = container_attr(member);
    const int32_t w = member->ByteOrBitSize;
    const int32_t size = lilGetTypeSize(K);
    const int32_t back = is_64(K) ? bytes_into_container_64(member) : bytes_into_container(member, size, w);
    const int32_t o = member->BitOffset + 8 * back;
    /* a field that an ordinary load reads whole gains nothing */
    if ((o % 8 == 0 && w == 8) || (o % 16 == 0 && w == 16) || w >= 32)
        return false;
    switch (K) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
        if (k < -(1 << (w - 1)) || k > (1 << (w - 1)) - 1)
            return false;
        break;
    case ATTR_UNSIGNED_INT_1:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_UNSIGNED_INT_8:
        if (k < 0 || (int64_t)k > ((int64_t)1 << w) - 1)
            return false;
        break;
    default: LOGICAL_ERROR(1, "ビットフィールドの型がおかしい");
    }
    const bool side = !opt_lilgen_kxc_volatile_opt && lilHasCallOrVolatile(f);
    const bool whole = side || Sym_Is(member, TI_IS_VOLATILE_QUALIFIED);
    if (is_64(K)) {
        /* a long long container is read as the one byte, halfword or word
         * that holds the field: one that crosses a word, a container whose
         * start the member does not give, or one read whole (volatile) stay
         * with the 64-bit comparison */
        if (whole || back < 0 || o / 32 != (o + w - 1) / 32)
            return false;
    }
    MemOperand m = lilGenName(IL_Op(f, 1), CONTEXT_STORAGE);
    lilAddMemOffset(&m, -back);
    const int32_t b = lilFieldByteOffset(o, w, size);
    int32_t t;
    int32_t at = 0;
    if (whole) {
        /* the declared container is read whole */
        t = K;
    } else {
        t = unit_attr(o, w, is_unsigned_attr(K));
        if (lilGetTypeSize(t) < 4)
            at = b;
        else if (is_64(K))
            at = lilTargetIsBigEndian() ? 4 * (o / 32) : 4 * (1 - o / 32);
        if (at != 0)
            lilAddMemOffset(&m, at);
    }
    if (!opt_lilgen_kxc_exp_attribute && w != 1 && is_unsigned_attr(t))
        t -= 1;
    const int32_t u = lilGetTypeSize(t);
    if (at != 0 || t != K)
        narrow_ref(&m, u, at, t);
    ILNode* v = lilGenLoad(m, t, CONTEXT_DEFAULT).part[0];
    int32_t tt = t;
    if (!opt_lilgen_kxc_exp_attribute) {
        v = make(IL_INT_COPY, v, nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        tt = ATTR_SIGNED_INT_4;
    }
    const int32_t shift = 8 * u - o % (8 * u) - w;
    const uint32_t M = (((uint32_t)1 << w) - 1) << shift;
    *A = Result{};
    *B = Result{};
    if (w == 1) {
        A->part[0] = v;
        B->part[0] = lilMakeConstNode(M, 0, tt);
        return true;
    }
    if (M == 0xFF || M == 0xFFFF) {
        ILNode* get = nullptr;
        v = lilMakeNode(IL_BITFIELD_GET, v, nullptr, tt, &get, CONTEXT_TARGET_1ST_OPERAND);
        IL_SetWord(get, 3, M == 0xFF ? (24u | (8u << 8)) : (16u | (16u << 8)));
    } else {
        v = make(IL_AND, v, lilMakeIntOperand((int32_t)M, tt), tt, CONTEXT_TARGET_1ST_OPERAND);
    }
    A->part[0] = v;
    const uint32_t bits = ((uint32_t)k << shift) & M;
    B->part[0] = lilMakeConstNode(bits, (uint32_t)((int32_t)bits >> 31), tt);
    return true;
}

void lilGenBitFieldAssign(ILNode* stmt)
{
    ILNode* t = IL_Op(stmt, 1);
    ILNode* s = IL_Op(stmt, 2);
    if (is_64(container_attr(lilBitfieldMember(t))) && !is_region(t)) {
        gen_store_64(t, s);
        return;
    }
    if (MD_CpuIsKxm() && opt_lilgen_bit_store && lilGenOneBitStore(t, s)) return;
    /* x = x op c of a static byte: one logic instruction relative to GBR;
     * x.f = x.f op c of a one-bit field: one bit instruction */
    const int32_t sk = IL_Kind(s);
    if ((sk == IL_BIT_AND || sk == IL_BIT_OR || sk == IL_BIT_XOR) &&
        (lilGenGbrBitLogic(t, s, nullptr, nullptr) || lilGenBitOpStore(t, s)))
        return;
    const DictSymbol* member = lilBitfieldMember(t);
    const int32_t K = container_attr(member);
    const bool region = is_region(t);
    const bool toggle = !region && !is_64(K) && is_bit_toggle(t, member, s);

    /* the value: a constant stays a number, anything else is lowered */
    int32_t c = 0;
    const bool is_const = toggle || lilGetIntConstValue(s, &c);
    if (toggle)
        c = 1;
    ILNode* value = is_const ? nullptr : lilGenExpr(s, CONTEXT_DEFAULT).part[0];

    const bool side = lilHasVolatileReference(t);
    MemOperand m = lilGenName(IL_Op(t, 1), CONTEXT_STORAGE);
    const int32_t W = member->ByteOrBitSize;
    const int32_t size = lilGetTypeSize(K);
    const int32_t back = is_64(K) ? 0 : bytes_into_container(member, size, W);
    lilAddMemOffset(&m, -back);
    int32_t P = member->BitOffset + 8 * back;
    if (region)
        P -= P % (8 * region_size(t));
    const int32_t byte_offset = lilFieldByteOffset(P, region ? 8 * region_size(t) : W, size);
    const bool packed = opt_lilgen_kxc_pack || (m.flags & MEMOP_PACKED);

    int32_t X;
    bool use_offset = true;
    if (!region && (side || Sym_Is(member, TI_IS_VOLATILE_QUALIFIED))) {
        X = opt_lilgen_kxc_exp_attribute ? K : (K == 1 || K == 3 || K == 5) ? K + 1 : K;
        use_offset = false;
    } else if (region) {
        X = signed_of_size(region_size(t));
    } else {
        X = unit_attr(P, W, is_unsigned_attr(K));
        if (lilGetTypeSize(X) == 4)
            use_offset = false;
    }
    const int32_t xsize = lilGetTypeSize(X);
    if (region) {
        if (xsize != region_size(t))
            LOGICAL_ERROR(1, "Regionサイズとストアサイズが異なる");
        const int32_t at = byte_offset - byte_offset % xsize;
        lilAddMemOffset(&m, at);
        if (X != K)
            narrow_ref(&m, xsize, at, X);
        if (!value)
            value = lilMakeIntOperand(c, X);
        lilGenStore(m, lilResultOf(value), X);
        return;
    }

    if (!is_const && !opt_lilgen_kxc_bit_set && !packed) {
        ILNode* address = lilGenAddressValue(m, CONTEXT_DEFAULT);
        ILNode* ref = opt_back_is_optimize ? lilNewRefPoint() : nullptr;
        lilGenRuntimeCall(store_routine(K), ref, CONTEXT_NO_RESULT, value,
                          in_register(descriptor(P, W), ATTR_UNSIGNED_INT_4), in_register(address, ATTR_POINTER), nullptr);
        return;
    }

    if (use_offset && (X != K || byte_offset != 0)) {
        lilAddMemOffset(&m, byte_offset);
        if (X != K)
            narrow_ref(&m, xsize, byte_offset, X);
    }
    const int32_t unit_bits = 8 * xsize;
    const int32_t p = P % unit_bits;
    if (p == 0 && W == unit_bits) {
        if (!value)
            value = lilMakeIntOperand(c, X);
        lilGenStore(m, lilResultOf(value), X);
        return;
    }
    /* a constant bit of a byte addressed from GBR: AND.B or OR.B #mask,@(R0,GBR) */
    int32_t bit_value = c;
    const bool constant_bit = (is_const && !toggle && c != 0) || (value && lilGetImmediateValue(value, &bit_value));
    if (opt_lilgen_kxc_mem_direct && xsize == 1 && W == 1 && constant_bit && m.base &&
        IL_Kind(m.base) == IL_LIL_TEMP && lilGetNodeRegister(m.base) == lilGetNodeRegister(lilGetConventionTemp(CONV_GBR))) {
        if (bit_value & 1)
            lilEmitMemDirect(m, 1 << (7 - P % 8), X, 1);
        else
            lilEmitMemDirect(m, (int32_t)lilBitFieldKeepMask(P, 1, X), X, 0);
        return;
    }

    /* read-modify-write of the unit */
    if (m.base && (IL_Kind(m.base) == IL_LIL_ID || IL_Kind(m.base) == IL_LIL_OPT_ID))
        m.base = make(IL_INT_COPY, m.base, nullptr, lilGetNodeAttr(m.base), CONTEXT_DEFAULT);
    if (m.offset && (IL_Kind(m.offset) == IL_LIL_ID || IL_Kind(m.offset) == IL_LIL_OPT_ID))
        m.offset = make(IL_INT_COPY, m.offset, nullptr, lilGetNodeAttr(m.offset), CONTEXT_DEFAULT);
    const int32_t U = opt_lilgen_kxc_exp_attribute ? X : ATTR_UNSIGNED_INT_4;
    const int32_t S = unit_bits - p - W;
    const uint32_t field_mask = W >= 32 ? 0xFFFFFFFFu : (1u << W) - 1;
    const uint32_t keep = lilBitFieldKeepMask(P, W, X);
    /* a one-bit value is set or cleared on two branches: the unit lives across them */
    ILNode* O = lilGenLoad(lilCopyMemOperand(m), X, !is_const && W == 1 ? CONTEXT_GLOBAL_TEMP : CONTEXT_DEFAULT).part[0];
    auto in_place = [&](int32_t kind, ILNode* a, ILNode* b) {
        return make(kind, a, b, U, CONTEXT_TARGET_1ST_OPERAND);
    };
    if (!is_const && W == 1) {
        /* the value's bit 0 chooses between clearing and setting the bit:
         * TST branches to the clearing block when it is zero */
        lilGenCondition(lilResultOf(use_of(value)), lilResultOf(lilMakeImmediate(1, 0)), true, COND_TST,
                        attr_or_word(value));
        BBlock* current = lilCurrentBlock();
        BBlock* next = lilSplitBlockAfter(current, t);
        BBlock* clear = BBlock_New();
        BBlock* set = BBlock_New();
        BBlock_Connect(current, clear, EDGE_TAKEN);
        BBlock_Connect(current, set, EDGE_NOT_TAKEN);
        BBlock_Connect(clear, next, EDGE_UNCOND);
        BBlock_Connect(set, next, EDGE_UNCOND);
        lilOrderBlockChain({current, clear, set, next});
        lilOpenBlock(clear);
        in_place(IL_AND, use_of(O), lilMakeIntOperand((int32_t)keep, U));
        lilCloseBlock(clear);
        lilOpenBlock(set);
        in_place(IL_OR, use_of(O), lilMakeIntOperand((int32_t)(1u << S), U));
        lilCloseBlock(set);
        lilOpenBlock(next);
        O = use_of(O);
    } else if (!is_const) {
        /* the value's low W bits moved to the field's place */
        ILNode* v = make(IL_INT_COPY, value, nullptr, U, CONTEXT_DEFAULT);
        v = in_place(IL_AND, v, lilMakeIntOperand((int32_t)field_mask, U));
        if (S != 0)
            v = lilGenConstShift(v, lilMakeCountConst(S, ATTR_SIGNED_INT_4), U, false, true);
        O = in_place(IL_AND, O, lilMakeIntOperand((int32_t)keep, U));
        O = in_place(IL_OR, O, v);
    } else {
        if (!toggle && !(W == 1 && (c & 1)))
            O = in_place(IL_AND, O, lilMakeIntOperand((int32_t)keep, U));
        const uint32_t bits = ((uint32_t)c & field_mask) << S;
        if (bits != 0)
            O = in_place(toggle ? IL_EXCLUSIVE_OR : IL_OR, O, lilMakeIntOperand((int32_t)bits, U));
    }
    lilGenStore(m, lilResultOf(O), X);
}

/* The operand moved on by a number of bytes: a constant displacement grows,
 * a symbol's offset (a GBR-relative variable) names the same symbol further
 * on with its marks, an index in a register gets the bytes added.  An
 * address offset added to in a register would leave the GBR access an index
 * that only R0 may hold. */
void lilAddMemOffset(MemOperand* m, int32_t bytes)
{
    if (bytes == 0)
        return;
    if (DictSymbol* symbol = lilGetConstDictField(m->offset)) {
        const uint32_t low = Csym_Low(IL_WordPtr<Csym>(m->offset, LIL_WORD_CONST_CSYM));
        ILNode* moved = lilMakeAddressConst(symbol, low + (uint32_t)bytes, 0);
        IL_SetWord(moved, LIL_WORD_CONST_MARKS, IL_Word(m->offset, LIL_WORD_CONST_MARKS));
        m->offset = moved;
        return;
    }
    int32_t disp = 0;
    if (m->offset && IL_Kind(m->offset) == IL_IMMEDIATE && Lil_GetField(m->offset, LF_KindOfImmediate) == 0 &&
        (Lil_GetField(m->offset, LF_NeedRevise) || Lil_GetField(m->offset, LF_ImmediateIsOffsetFromSP))) {
        /* a frame displacement that the frame layout still corrects (a
         * parameter's in the caller's frame, or one from the stack pointer
         * moved by the pushes of a call's arguments) keeps its marks.  Its
         * value is read whatever the marks: a plain immediate is one
         * without them, and a displacement that grew by an addition would
         * ask for a register where the frame access has none (a byte of a
         * parameter's little-endian word read between the pushes) */
        const int32_t d = (int32_t)Lil_ImmediateValue(m->offset) + bytes;
        ILNode* moved = lilMakeImmediate((uint32_t)d, (uint32_t)(d >> 31));
        IL_SetWord(moved, LIL_WORD_IMM_MARKS, IL_Word(m->offset, LIL_WORD_IMM_MARKS));
        Lil_SetField(moved, LF_NeedRevise, Lil_GetField(m->offset, LF_NeedRevise));
        Lil_SetField(moved, LF_ImmediateIsOffsetFromSP, Lil_GetField(m->offset, LF_ImmediateIsOffsetFromSP));
        m->offset = moved;
        return;
    }
    if (!m->offset || lilGetImmediateValue(m->offset, &disp) || lilGetIntConstValue(m->offset, &disp)) {
        m->offset = lilMakeOffsetOperand(disp + bytes, lilWordAttr());
        return;
    }
    ILNode* ignored = nullptr;
    m->offset = lilMakeNode(IL_INT_ADD, m->offset, lilMakeImmediate((uint32_t)bytes, 0), lilWordAttr(), &ignored,
                            CONTEXT_DEFAULT);
}
