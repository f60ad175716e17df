/*
 * One-bit fields on the models with the bit instructions (BLD, BST, BSET,
 * BCLR and the logic forms that combine a bit with T).  A bit-field one bit
 * wide is addressed as the byte that holds it and the bit number within that
 * byte (counted from the least significant bit; both byte orders give the
 * same number).  A read loads the bit into T and copies T into a register;
 * a store of a constant sets or clears the bit in memory, any other store
 * evaluates the value into T first and stores T into the bit.  Every bit
 * instruction goes through lilGenBitOp, which also turns a set or clear of a
 * byte addressed from GBR into the GBR-relative OR.B or AND.B.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"

namespace {

// Turns reads, stores, logic and comparisons of one-bit fields into instructions that pass the bit
// through T. Predicates decide first whether a form fits, and a false, null or empty result leaves
// the expression to the ordinary path. Positions count from the most significant bit of the byte,
// and 7 minus the position is the bit number that an instruction takes. Where both are needed, the
// field's address is generated before the other operand goes into T. The last part handles logic
// on whole bytes addressed from GBR, whose offset travels in R0.
enum { BIT_AND = 1, BIT_OR = 2, BIT_XOR = 3, BIT_CLR = 4, BIT_SET = 5, BIT_ST = 6, BIT_LD = 7, BIT_ANDNOT = 8,
       BIT_ORNOT = 9 };
// MEM_TST leaves its result in T; the other three rewrite the byte in memory and have no value.
enum { MEM_AND = 0, MEM_OR = 1, MEM_XOR = 2, MEM_TST = 3 };

// Drops the node pointer that lilMakeNode reports besides its result. lilGenBitOp needs that
// pointer when it returns a value, since the operation code is set on the node itself, and so
// calls lilMakeNode directly there.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, context);
}

ILNode* t_bit(void) { return lilGetConventionTemp(CONV_SR_T); }

void emit_assign(ILNode* target, ILNode* value)
{
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, value, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

bool member_is_signed(const DictSymbol* member)
{
    const int32_t a = lilGetSymbolAttrCode(member);
    return a == ATTR_SIGNED_INT_1 || a == ATTR_SIGNED_INT_2 || a == ATTR_SIGNED_INT_4 || a == ATTR_SIGNED_INT_8;
}

// The byte keeps the signedness of the member's declared type when the access is narrowed to it.
int32_t byte_type(const DictSymbol* member) { return member_is_signed(member) ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1; }

bool is_gbr_base(const ILNode* base)
{
    return base && IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == lilGetNodeRegister(lilGetConventionTemp(CONV_GBR));
}

ILNode* load_constant_base(ILNode* base)
{
    if (base && IL_Kind(base) == IL_LIL_CONST)
        return make(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    return base;
}

// Builds the one-byte memory operand of a bit instruction. m is a copy, so a base rewritten here
// does not reach the caller.
ILNode* bit_mem_operand(MemOperand m, int32_t attr)
{
    if (attr != ATTR_SIGNED_INT_1 && attr != ATTR_UNSIGNED_INT_1)
        LOGICAL_ERROR(1, "LIL_MEMサイズ不正");
    ILNode* base = load_constant_base(m.base);
    ILNode* disp = m.offset ? m.offset : lilMakeImmediate(0, 0);
    if (is_gbr_base(base) && opt_lilgen_bit_base_no_gbr) {
        if (opt_lilgen_bit_base_gbr_copy) {
            base = make(IL_SPECIAL_COPY, base, nullptr, lilGetNodeAttr(base), CONTEXT_DEFAULT);
        } else {
            m.base = base;
            base = lilGenAddressValue(m, CONTEXT_DEFAULT);
            // The computed address already includes the offset, so the displacement returns to 0;
            // otherwise it would be counted twice.
            disp = lilMakeImmediate(0, 0);
        }
    }
    /* the bit instructions reach 0-4095 bytes from their base; without
     * optimization no later phase brings a farther byte into reach, so its
     * address is computed here */
    int32_t v = 0;
    // The displacement may be an immediate or a plain integer constant; one whose value cannot be
    // read here is left alone. Without optimization a displacement of 5000 is added into the base
    // and becomes 0.
    const bool known = (IL_Kind(disp) == IL_IMMEDIATE && lilGetImmediateValue(disp, &v)) ||
                       (lilIsPlainIntConst(disp) && lilGetIntConstValue(disp, &v));
    if (!opt_back_is_optimize && known && (v < 0 || v > 4095)) {
        m.base = base;
        base = lilGenAddressValue(m, CONTEXT_DEFAULT);
        disp = lilMakeImmediate(0, 0);
    }
    ILNode* mem = make(IL_LIL_MEM, base, disp, attr, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(mem, LF_LilMemByteSize, 1);
    if (m.ref)
        lilSetThirdOperand(mem, m.ref);
    return mem;
}

// Builds the node without emitting it, so that callers can append it as a statement or assign it
// to T. The assignment to R0 is emitted by lilMemDirectIndex on the way and therefore comes before
// the node. m.base is hung into the node itself, not as a copy.
ILNode* mem_direct(const MemOperand& m, int32_t mask, int32_t code)
{
    ILNode* offset = m.offset ? m.offset : lilMakeImmediate(0, 0);
    /* kxc_mem_direct_offset_is_reg: the offset is a value of its own, which R0
     * then takes */
    if (opt_lilgen_kxc_mem_direct_offset_is_reg)
        offset = make(IL_LOAD_CONSTANT, offset, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    ILNode* index = lilMemDirectIndex(offset);
    ILNode* node = IL_NewNode(IL_MEM_DIRECT);
    IL_SetOp(node, 1, m.base);
    IL_SetParent(m.base, node);
    IL_SetOp(node, 2, index);
    IL_SetParent(index, node);
    lilSetNodeAttr(node, ATTR_SIGNED_INT_1);
    lilSetThirdOperand(node, m.ref);
    Lil_SetField(node, LF_MemDirectCode, code);
    Lil_SetField(node, LF_MemDirectValue, mask & 0xFF);
    return node;
}

// inverted says that the bit in memory is complemented before it is combined with T. XOR has no
// such form, so that request stops with an error.
int32_t logic_code(int32_t kind, bool inverted)
{
    switch (kind) {
    case IL_BIT_AND: return inverted ? BIT_ANDNOT : BIT_AND;
    case IL_BIT_OR: return inverted ? BIT_ORNOT : BIT_OR;
    case IL_BIT_XOR:
        if (inverted)
            LOGICAL_ERROR(1, "XOR演算パターン不正");
        return BIT_XOR;
    default: LOGICAL_ERROR(1, "ビット演算種別不正");
    }
}

bool is_bit_not_of_field(const ILNode* n) { return n && IL_Kind(n) == IL_BIT_NOT && lilIsOneBitField(IL_Op(n, 1)); }

// Tells whether the expression can be evaluated into T. With allow_not false a complement is
// refused, whether it stands alone or on an operand of the logic.
bool one_bit_expr(const ILNode* node, bool allow_not)
{
    switch (IL_Kind(node)) {
    case IL_BITFIELD: return lilIsOneBitField(node);
    case IL_BIT_NOT: return allow_not && one_bit_expr(IL_Op(node, 1), allow_not);
    case IL_COMP: return true;
    // The argument true only asks whether the call is such a builtin; lilGenBitToT passes false to
    // generate it.
    case IL_CALL: return lilGenTBitBuiltin(const_cast<ILNode*>(node), true) != 0;
    case IL_CONV: {
        const ILNode* op = IL_Op(node, 1);
        return opt_lilgen_bit_conv_skip && op && IL_KindTable[IL_Kind(op)].typed &&
               Attr_KindOfTypeCode(IL_GetNodeType(op).TypeCode) == ATTR_KIND_INTEGER && one_bit_expr(op, allow_not);
    }
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR: {
        // One side must be a one-bit field, which the instruction takes from memory, while the
        // other may be any one-bit expression, evaluated into T. For AND and OR the field may be
        // complemented. For XOR a complement has to fall on the side that goes through T.
        const bool is_xor = IL_Kind(node) == IL_BIT_XOR;
        const ILNode* a = IL_Op(node, 1);
        const ILNode* b = IL_Op(node, 2);
        bool a_not = false, b_not = false;
        if (IL_Kind(a) == IL_BIT_NOT) {
            a = IL_Op(a, 1);
            a_not = true;
        }
        if (!(a_not && is_xor) && lilIsOneBitField(a)) {
            if (one_bit_expr(b, allow_not))
                return allow_not || !a_not;
            // With a field on the left, a constant on the right cannot be the field that the
            // mirrored case below needs, so the answer is already no.
            int32_t v = 0;
            if (lilGetIntConstValue(b, &v))
                return false;
        }
        if (IL_Kind(b) == IL_BIT_NOT) {
            if (is_xor)
                return false;
            b = IL_Op(b, 1);
            b_not = true;
        }
        if (!lilIsOneBitField(b) || !one_bit_expr(a, allow_not))
            return false;
        return allow_not || (!a_not && !b_not);
    }
    default: return false;
    }
}

/* A one-bit field combined with T by the logic of the node. */
bool logic_to_t(ILNode* node)
{
    // Splits the operands into f, read from memory, and g, evaluated into T; ~f & g becomes the
    // and-not form. Complemented fields are looked for first, because taking the plain field from
    // memory would leave the complement to an extra inversion of T.
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    const bool is_xor = IL_Kind(node) == IL_BIT_XOR;
    ILNode *f, *g;
    bool inverted = false;
    if (!is_xor && is_bit_not_of_field(a)) {
        f = IL_Op(a, 1), g = b, inverted = true;
    } else if (!is_xor && is_bit_not_of_field(b)) {
        f = IL_Op(b, 1), g = a, inverted = true;
    } else if (lilIsOneBitField(a)) {
        f = a, g = b;
    } else if (lilIsOneBitField(b)) {
        f = b, g = a;
    } else {
        // Returning false lets lilGenBitToT evaluate the node as an ordinary value and take its
        // bit 0.
        if (opt_lilgen_bit_all_1bit)
            return false;
        LOGICAL_ERROR(1, "ビットフィールド評価不正");
    }
    int32_t p = 0;
    // The address comes first, so that its code does not fall between setting T and using it.
    // Position 2 in the byte becomes bit 5 for the instruction.
    const MemOperand m = lilGenOneBitFieldAddress(f, &p, CONTEXT_STORAGE);
    if (p > 7)
        LOGICAL_ERROR(1, "ビットオフセット値破壊");
    if (!lilGenBitToT(g))
        LOGICAL_ERROR(1, "Ｔビット評価不正");
    const bool is_signed = !lilIsUnsignedAttr(lilGetExprAttrCode(node));
    lilGenBitOp(logic_code(IL_Kind(node), inverted), nullptr, &m, lilMakeImmediate((uint32_t)(7 - p), 0), t_bit(),
                is_signed ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1, CONTEXT_NO_RESULT);
    return true;
}

} // namespace

bool lilIsOneBitField(const ILNode* node)
{
    if (!node)
        return false;
    if (IL_Kind(node) == IL_CONV) {
        const ILNode* op = IL_Op(node, 1);
        // The kind table is consulted before the type is read, and only a conversion from an
        // integer type is looked through.
        return opt_lilgen_bit_conv_skip && op && IL_KindTable[IL_Kind(op)].typed &&
               Attr_KindOfTypeCode(IL_GetNodeType(op).TypeCode) == ATTR_KIND_INTEGER && lilIsOneBitField(op);
    }
    if (IL_Kind(node) != IL_BITFIELD || (IL_Word32(node, BITFIELD_REGION_WORD) & BITFIELD_IS_REGION))
        return false;
    const DictSymbol* member = lilBitfieldMember(node);
    if (member->ByteOrBitSize != 1)
        return false;
    // A one-byte container is accessed at its own width anyway, so volatile matters only for the
    // wider ones, where a byte access would change the width. Members of eight-byte containers are
    // refused.
    const int32_t s = lilGetTypeSize(lilGetSymbolAttrCode(member));
    if (s == 8)
        return false;
    if (s == 1)
        return true;
    const bool volatile_access = !opt_lilgen_kxc_volatile_opt && lilHasCallOrVolatile(node);
    return !volatile_access && !Sym_Is(member, TI_IS_VOLATILE_QUALIFIED);
}

bool lilIsOneBitExpr(const ILNode* node) { return one_bit_expr(node, true); }

// Returns the byte that holds the bit, with the reference narrowed to that byte, and stores the
// bit's position in it. Conversions around the field are peeled off by recursion.
MemOperand lilGenOneBitFieldAddress(ILNode* field, int32_t* position, EvalContext context)
{
    if (!lilIsOneBitField(field))
        LOGICAL_ERROR(1, "１ビットフィールドでない");
    if (IL_Kind(field) == IL_CONV)
        return lilGenOneBitFieldAddress(IL_Op(field, 1), position, context);
    if (IL_Kind(field) != IL_BITFIELD)
        LOGICAL_ERROR(1, "BITFIELDノードでない");
    const DictSymbol* member = lilBitfieldMember(field);
    if (opt_lilgen_bit_op_base_not_gbr)
        context |= CONTEXT_MAP_NO_GBR;
    MemOperand m = lilGenName(IL_Op(field, 1), context | CONTEXT_STORAGE);
    m.base = load_constant_base(m.base);
    const int32_t container = lilGetSymbolAttrCode(member);
    const int32_t size = lilGetTypeSize(container);
    /* a member placed at the byte of its first bit counts from there */
    int32_t back = 0;
    if ((size == 2 || size == 4) && member->Location >= 0) {
        // extra is the distance of the member from the start of its aligned container. With size
        // 4, Location 6 and BitOffset 3, extra is 2 and the bit still lies inside, so it counts as
        // bit 19 of the container at 4, and its position is 19 % 8 = 3.
        const int32_t extra = member->Location % size;
        if (8 * extra + member->BitOffset + 1 <= 8 * size)
            back = extra;
    }
    const int32_t bit_offset = member->BitOffset + 8 * back;
    // lilFieldByteOffset counts from the start of the container, while m already points back bytes
    // into it, so the address needs the difference. The reference point below is split at b +
    // back, the distance from the container's start.
    const int32_t b = lilFieldByteOffset(bit_offset, 1, size) - back;
    lilAddMemOffset(&m, b);
    const int32_t attr = byte_type(member);
    if (m.ref && (b != 0 || attr != container))
        m.ref = lilSplitRefPoint(m.ref, 1, b + back, attr);
    m.size = 1;
    *position = bit_offset % 8;
    return m;
}

// Works on a value in reg or, if that is null, on the byte in mem. A result that goes to T or to
// memory is emitted as a statement and null is returned, so the context must then say that no
// result is wanted. Changing a bit of a register value returns the new value instead.
ILNode* lilGenBitOp(int32_t code, ILNode* reg, const MemOperand* mem, ILNode* bit, ILNode* t3, int32_t attr,
                    EvalContext context)
{
    if (!MD_CpuIsKxm()) LOGICAL_ERROR(1, "１ビット処理命令不正");
    int32_t n = 0;
    if (!lilGetImmediateValue(bit, &n) || n < 0 || n > 7)
        LOGICAL_ERROR(1, "BIT_OP２子不正");
    ILNode* operand = reg;
    ILNode* destination = nullptr;
    if (reg) {
        // With a register operand only the load into T and the consecutive codes from BIT_CLR to
        // BIT_ST are accepted; the logic forms need the byte in memory.
        if (code == BIT_LD)
            destination = t_bit();
        else if (code < BIT_CLR || code > BIT_ST)
            LOGICAL_ERROR(1, "BIT_OPタイプ不正");
    } else {
        const bool one_byte = attr == ATTR_SIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_1;
        if (opt_lilgen_bit_gbr_and_or && (code == BIT_CLR || code == BIT_SET) && one_byte && is_gbr_base(mem->base)) {
            /* AND.B or OR.B #mask,@(R0,GBR) */
            const int32_t mask = code == BIT_CLR ? 0xFF - (1 << n) : 1 << n;
            // Clearing bit 3 becomes an AND with 0xF7, setting it an OR with 0x08. The bit number
            // now lives in the mask and its node hangs in no tree, so it is freed.
            lilAppendStmt(mem_direct(*mem, mask, code == BIT_CLR ? MEM_AND : MEM_OR));
            IL_FreeTree(bit);
            return nullptr;
        }
        if (code == BIT_LD && !opt_lilgen_bit_load_lil_mem) {
            /* only the one bit is read: the load's own extension by the sign
             * will do, and an unsigned unit needs no zero extension */
            const int32_t unit = attr == ATTR_UNSIGNED_INT_1 ? ATTR_SIGNED_INT_1
                                 : attr == ATTR_UNSIGNED_INT_2 ? ATTR_SIGNED_INT_2 : attr;
            // The byte is loaded as a value first, and the bit instruction then picks the bit out
            // of that value.
            operand = lilGenLoad(*mem, unit, CONTEXT_DEFAULT).part[0];
            destination = t_bit();
        } else {
            operand = bit_mem_operand(*mem, attr);
            if (code == BIT_CLR || code == BIT_SET || code == BIT_ST) {
                // Setting, clearing or storing one bit keeps the other seven, so the byte is both
                // source and destination of the statement.
                destination = lilCopyOperandUnmarked(operand);
                if (ILNode* ref = IL_Op(operand, 3))
                    if (RP(ref))
                        RP_SetKind(RP(ref), REF_DEFINE);
            } else {
                destination = t_bit();
            }
        }
    }
    // The third operand can be nothing but T, so a caller that passes another temporary is stopped
    // here.
    if (t3 && !(IL_Kind(t3) == IL_LIL_TEMP && lilGetNodeRegister(t3) == lilGetNodeRegister(t_bit())))
        LOGICAL_ERROR(1, "BIT_OP３子不正");
    if (destination) {
        if (!(context & CONTEXT_NO_RESULT))
            LOGICAL_ERROR(1, "context不正");
        ILNode* node = make(IL_BIT_OP, operand, bit, lilGetNodeAttr(destination), CONTEXT_NOT_REQUIRES_LEAF);
        Lil_SetField(node, LF_BitOpCode, code);
        if (t3)
            lilSetThirdOperand(node, t3);
        emit_assign(destination, node);
        return nullptr;
    }
    ILNode* where = nullptr;
    // where receives the operation node, while the result may be a leaf that holds its value. The
    // code and the third operand belong on the node.
    ILNode* result = lilMakeNode(IL_BIT_OP, operand, bit, attr, &where, context);
    Lil_SetField(where, LF_BitOpCode, code);
    if (t3)
        lilSetThirdOperand(where, t3);
    return result;
}

/* T := bit n of the byte; a byte addressed from GBR is loaded first, since the
 * bit instructions take no GBR base. */
static void bld_from_memory(const MemOperand& m, int32_t attr, int32_t n)
{
    if (opt_lilgen_bit_base_no_gbr && is_gbr_base(m.base)) {
        // The byte is loaded as signed whatever attr says, since bit n is the same either way.
        ILNode* v = lilGenLoad(m, ATTR_SIGNED_INT_1, CONTEXT_DEFAULT).part[0];
        lilGenBitOp(BIT_LD, v, nullptr, lilMakeImmediate((uint32_t)n, 0), nullptr, attr, CONTEXT_NO_RESULT);
        return;
    }
    lilGenBitOp(BIT_LD, nullptr, &m, lilMakeImmediate((uint32_t)n, 0), nullptr, attr, CONTEXT_NO_RESULT);
}

void lilGenOneBitFieldToT(ILNode* field)
{
    ILNode* f = IL_Kind(field) == IL_CONV ? IL_Op(field, 1) : field;
    /* read before the address generation lowers the field's operand */
    const int32_t type = byte_type(lilBitfieldMember(f));
    int32_t p = 0;
    const MemOperand m = lilGenOneBitFieldAddress(field, &p, CONTEXT_STORAGE);
    bld_from_memory(m, type, 7 - p);
}

void lilLoadBit0ToT(const Result& value)
{
    // Bit 0 lies in the low word, so the other part of a two-word value is not needed.
    const Result v = lilResultLowWord(value);
    if (!v.part[0])
        LOGICAL_ERROR(1, "評価結果不正");
    if (IL_KindTable[IL_Kind(v.part[0])].typed &&
        Attr_KindOfTypeCode(IL_GetNodeType(v.part[0]).TypeCode) != ATTR_KIND_INTEGER)
        LOGICAL_ERROR(1, "評価結果の型不正");
    if (MD_CpuIsKxm()) {
        lilGenBitOp(BIT_LD, v.part[0], nullptr, lilMakeImmediate(0, 0), nullptr, lilWordAttr(), CONTEXT_NO_RESULT);
        return;
    }
    const int32_t attr = IL_KindTable[IL_Kind(v.part[0])].typed ? lilGetNodeAttr(v.part[0]) : lilWordAttr();
    // Without the bit instructions, a right shift by one moves bit 0 into T, and the shifted value
    // goes to a temporary that is not used further. A value of 6 gives T = 0 and 7 gives T = 1.
    ILNode* shift = make(IL_RIGHT_SHIFT, v.part[0], lilMakeImmediate(1, 0), attr, CONTEXT_NOT_REQUIRES_LEAF);
    lilSetShiftLogical(shift, false);
    lilAssignToPair(lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr()), t_bit(), shift);
}

// Returns false for an unsuitable expression while opt_lilgen_bit_all_1bit is off. With the option
// on, whatever the switch does not finish, comparisons included, reaches the code below, which
// takes bit 0 of the value.
bool lilGenBitToT(ILNode* node)
{
    if (lilIsOneBitExpr(node)) {
        switch (IL_Kind(node)) {
        case IL_BITFIELD: lilGenOneBitFieldToT(node); return true;
        case IL_CONV: return lilGenBitToT(IL_Op(node, 1));
        case IL_CALL: return lilGenTBitBuiltin(node, false) != 0;
        case IL_BIT_NOT:
            if (!MD_CpuIsKxm() || !lilGenBitToT(IL_Op(node, 1))) LOGICAL_ERROR(1, "Ｔビット評価不正");
            emit_assign(t_bit(), make(IL_NOT, t_bit(), nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
            return true;
        case IL_BIT_AND:
        case IL_BIT_OR:
        case IL_BIT_XOR:
            if (logic_to_t(node))
                return true;
            break;
        default: break; /* a comparison: its value, bit 0 */
        }
    }
    if (!opt_lilgen_bit_all_1bit)
        return false;
    int32_t c = 0;
    // For a constant only bit 0 counts, so 6 clears T and 3 sets it.
    if (lilIsConstNode(node) && lilGetIntConstValue(node, &c)) {
        emit_assign(t_bit(), make(IL_SPECIAL_COPY, lilMakeImmediate((uint32_t)(c & 1), 0), nullptr,
                                  lilGetNodeAttr(t_bit()), CONTEXT_NOT_REQUIRES_LEAF));
        return true;
    }
    lilLoadBit0ToT(lilGenExpr(node, CONTEXT_FRESH_TEMP));
    return true;
}

// Accepts a bare field only and returns null for one wrapped in a conversion, which is tested
// before anything is generated.
ILNode* lilGenOneBitFieldValue(ILNode* field)
{
    if (IL_Kind(field) != IL_BITFIELD || !lilIsOneBitField(field))
        return nullptr;
    const bool is_signed = member_is_signed(lilBitfieldMember(field));
    lilGenOneBitFieldToT(field);
    ILNode* v = make(IL_SPECIAL_COPY, t_bit(), nullptr, lilWordAttr(), CONTEXT_DEFAULT);
    // A signed one-bit field holds 0 or -1, so the 0 or 1 taken from T is subtracted from 0.
    if (is_signed)
        v = make(IL_INT_SUB, lilMakeImmediate(0, 0), v, lilWordAttr(), CONTEXT_DEFAULT);
    return v;
}

bool lilGenOneBitStore(ILNode* field, ILNode* value)
{
    if (!lilIsOneBitField(field))
        return false;
    // Only bit 0 of the stored value reaches the field, so the constant 2 clears the bit and 3
    // sets it. Any other value has to pass through T.
    int32_t code = BIT_ST;
    int32_t c = 0;
    if (lilIsConstNode(value) && lilGetIntConstValue(value, &c))
        code = (c & 1) ? BIT_SET : BIT_CLR;
    // A GBR-relative address is requested only for setting and clearing, because the form relative
    // to GBR is an AND.B or OR.B with a constant mask and cannot take its bit from T.
    EvalContext context = CONTEXT_STORAGE;
    if (code != BIT_ST && opt_lilgen_kxc_logic_gbr && opt_lilgen_bit_gbr_and_or)
        context |= CONTEXT_GBR_RELATIVE;
    ILNode* f = IL_Kind(field) == IL_CONV ? IL_Op(field, 1) : field;
    /* the member is read before the address is generated, which lowers the
     * field's operand in place and leaves no symbol behind it */
    const int32_t type = byte_type(lilBitfieldMember(f));
    int32_t p = 0;
    const MemOperand m = lilGenOneBitFieldAddress(field, &p, context);
    if (p > 7)
        LOGICAL_ERROR(1, "ビットオフセット値破壊");
    ILNode* t = nullptr;
    if (code == BIT_ST) {
        // The value goes into T after the address has been generated, so that T is still intact
        // when the bit instruction reads it.
        if (!lilGenBitToT(value))
            LOGICAL_ERROR(1, "Ｔビット評価不正");
        t = t_bit();
    }
    lilGenBitOp(code, nullptr, &m, lilMakeImmediate((uint32_t)(7 - p), 0), t, type, CONTEXT_NO_RESULT);
    return true;
}

/* --- Set and clear on registers, one-bit comparisons ---------------------------------- */

namespace {

bool is_int_const(const ILNode* n, int32_t* value) { return lilIsConstNode(n) && lilGetIntConstValue(n, value); }

bool is_zero(const ILNode* n)
{
    int32_t v = 1;
    return n && is_int_const(n, &v) && v == 0;
}

int32_t signed_byte_type(const ILNode* n)
{
    return lilIsUnsignedAttr(lilGetExprAttrCode(n)) ? ATTR_UNSIGNED_INT_1 : ATTR_SIGNED_INT_1;
}

bool is_variable(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ID: case IL_OPT_ID: case IL_OPT_TEMP: case IL_TEMP: case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: return true;
    default: return false;
    }
}

} // namespace

// Used by the comparison, which thereby leaves complemented operands to the other forms.
bool lilIsStrictOneBitExpr(const ILNode* node) { return one_bit_expr(node, false); }

// Returns the bit number if c has exactly one bit set (is_or) or exactly one bit clear, and -1
// otherwise. Masks are compared as attr would hold them: clearing bit 3 is 247 in an unsigned byte
// and -9 in a signed byte or a signed word. Bits above 7 are not looked for, so 0x100 gives -1.
int32_t lilMaskBitNumber(int32_t c, int32_t attr, bool is_or)
{
    const int32_t size = lilGetTypeSize(attr);
    const bool is_unsigned = lilIsUnsignedAttr(attr);
    for (int32_t n = 0; n < 8; n++) {
        const uint32_t m = is_or ? 1u << n : ~(1u << n);
        // With this option a one-byte type is compared by its low eight bits alone, so 247 and -9
        // both mean bit 3 whatever the sign of the type.
        if (opt_lilgen_bit_mask_check_in_8bit && size == 1) {
            if ((m & 0xFFu) == ((uint32_t)c & 0xFFu))
                return n;
            continue;
        }
        int32_t t;
        if (size == 1)
            t = is_unsigned ? (int32_t)(m & 0xFFu) : (int32_t)(int8_t)m;
        else if (size == 2)
            t = is_unsigned ? (int32_t)(m & 0xFFFFu) : (int32_t)(int16_t)m;
        else
            t = (int32_t)m;
        if (t == c)
            return n;
    }
    return -1;
}

// Turns an OR or AND with a single-bit mask into a set or clear on a register value. An empty
// result means that the form does not fit; the tests for that all come before the operand is
// generated, so no code is left behind.
Result lilGenBitSetClear(ILNode* node)
{
    Result none = {};
    if (IL_Kind(node) != IL_BIT_OR && IL_Kind(node) != IL_BIT_AND)
        return none;
    const bool is_or = IL_Kind(node) == IL_BIT_OR;
    const int32_t r = lilGetExprAttrCode(node);
    ILNode* x;
    int32_t c = 0;
    if (is_int_const(IL_Op(node, 1), &c)) {
        if (!is_int_const(IL_Op(node, 2), &c))
            return none;
        is_int_const(IL_Op(node, 1), &c);
        x = IL_Op(node, 2);
    } else if (is_int_const(IL_Op(node, 2), &c)) {
        x = IL_Op(node, 1);
    } else {
        return none;
    }
    const int32_t a = lilGetExprAttrCode(x);
    bool fits = a == ATTR_SIGNED_INT_1 || a == ATTR_UNSIGNED_INT_1;
    if (opt_lilgen_bit_and_or_32bit)
        fits = fits || a == ATTR_SIGNED_INT_2 || a == ATTR_UNSIGNED_INT_2 || a == ATTR_SIGNED_INT_4 ||
               a == ATTR_UNSIGNED_INT_4 || a == ATTR_POINTER;
    if (!fits)
        return none;
    const bool in_place = is_variable(x) && lilIsRhsOfSelfAssign(node, x);
    /* x = x | c stays an OR, which needs no register of its own */
    if (in_place && is_or && opt_lilgen_kxc_bset_to_or)
        return none;
    // In x = x op c only the bits of x are kept, so the mask is read in x's own type. For an
    // unsigned char and 247 this finds bit 3, whereas in int the matching mask is -9 and the
    // search would fail.
    const int32_t n = lilMaskBitNumber(c, in_place ? a : r, is_or);
    if (n < 0)
        return none;
    const int32_t code = is_or ? BIT_SET : BIT_CLR;
    ILNode* bit = lilMakeImmediate((uint32_t)n, 0);
    ILNode* v = lilGenExpr(x, CONTEXT_DEFAULT).part[0];
    Result out = {};
    if (in_place) {
        if (opt_lilgen_bit_and_or_target_reg && (IL_Kind(v) == IL_LIL_ID || IL_Kind(v) == IL_LIL_OPT_ID)) {
            // The variable's own register is both operand and target, and RESULT_STORED marks that
            // the assignment needs no further copy.
            out.part[0] = lilGenBitOp(code, v, nullptr, bit, nullptr, a,
                                      CONTEXT_TARGET_1ST_OPERAND | CONTEXT_RETURN_TARGET);
            out.flags = RESULT_STORED;
        } else {
            out.part[0] = lilGenBitOp(code, v, nullptr, bit, nullptr, r, CONTEXT_DEFAULT);
        }
        return out;
    }
    // The instruction changes its operand, so x is copied first and keeps its value.
    ILNode* copy = make(IL_INT_COPY, v, nullptr, r, CONTEXT_DEFAULT);
    out.part[0] = lilGenBitOp(code, copy, nullptr, bit, nullptr, r, CONTEXT_TARGET_1ST_OPERAND);
    return out;
}

bool lilGenMaskTestToT(ILNode* x)
{
    if (!x || IL_Kind(x) != IL_BIT_AND)
        return false;
    int32_t c = 0;
    ILNode* y;
    if (is_int_const(IL_Op(x, 1), &c))
        y = IL_Op(x, 2);
    else if (is_int_const(IL_Op(x, 2), &c))
        y = IL_Op(x, 1);
    else
        return false;
    // The last argument asks for a mask with one bit set. With 0x10 this is bit 4, and loading it
    // into T tells whether the AND is nonzero. A mask with several bits, or with a bit above 7,
    // returns before any code is generated.
    const int32_t n = lilMaskBitNumber(c, lilGetExprAttrCode(x), true);
    if (n < 0)
        return false;
    const Result v = lilResultLowWord(lilGenExpr(y, CONTEXT_DEFAULT));
    lilGenBitOp(BIT_LD, v.part[0], nullptr, lilMakeImmediate((uint32_t)n, 0), nullptr, signed_byte_type(x),
                CONTEXT_NO_RESULT);
    return true;
}

// On success the condition holds when T differs from *inverted. When the function returns false,
// *inverted is left unwritten.
bool lilGenOneBitCompare(ILNode* a, ILNode* b, int32_t cond, int32_t* inverted)
{
    if (cond != COND_EQ && cond != COND_NE)
        return false;
    // x is the side compared with zero, or null if neither side is a zero constant; a null x
    // leaves only the comparison of two fields.
    ILNode* x = is_zero(b) ? a : is_zero(a) ? b : nullptr;
    /* a builtin whose value is the T bit: on every model */
    if (x && lilGenTBitBuiltin(x, true)) {
        if (!lilGenTBitBuiltin(x, false))
            LOGICAL_ERROR(1, "Ｔビット評価不正");
        *inverted = cond == COND_EQ ? 1 : 0;
        return true;
    }
    if (!MD_CpuIsKxm() || !opt_lilgen_bit_comp) return false;
    // Becomes 1 when T already has the opposite sense, as after TST.B, which sets T when the bit
    // is 0. For an == comparison the two inversions then cancel out.
    int32_t inv = 0;
    if (x && lilIsStrictOneBitExpr(x)) {
        if (opt_lilgen_bit_gbr_tst && lilIsOneBitField(x)) {
            inv = lilGenOneBitFieldTest(x);
        } else if (!lilGenBitToT(x)) {
            LOGICAL_ERROR(1, "Ｔビット評価不正");
        }
    } else if (IL_Kind(a) == IL_BITFIELD && IL_Kind(b) == IL_BITFIELD && lilIsOneBitField(a) && lilIsOneBitField(b) &&
               signed_byte_type(a) == signed_byte_type(b)) {
        /* T = a != b */
        int32_t p = 0;
        // The signedness had to agree because a set bit is -1 in a signed field and 1 in an
        // unsigned one, so equal bits would not mean equal values. With equal types the XOR of the
        // two bits is 1 exactly when the fields differ.
        const MemOperand m = lilGenOneBitFieldAddress(a, &p, CONTEXT_STORAGE);
        if (p > 7)
            LOGICAL_ERROR(1, "ビットオフセット値破壊");
        if (!lilGenBitToT(b))
            LOGICAL_ERROR(1, "Ｔビット評価不正");
        lilGenBitOp(BIT_XOR, nullptr, &m, lilMakeImmediate((uint32_t)(7 - p), 0), t_bit(), signed_byte_type(a),
                    CONTEXT_NO_RESULT);
    } else if (!x || !lilGenMaskTestToT(x)) {
        return false;
    }
    *inverted = cond == COND_EQ ? !inv : inv;
    return true;
}

/* --- GBR-relative logic --------------------------------------------------------------- */

namespace {

bool is_byte_region(const ILNode* n)
{
    return n && IL_Kind(n) == IL_BITFIELD && (IL_Word32(n, BITFIELD_REGION_WORD) & BITFIELD_IS_REGION) &&
           GetBitRegionSize(n) == 1;
}

/* The address of the byte that a region node or a one-bit field names, with
 * the reference narrowed to it, and the position of the field's first bit. */
MemOperand field_byte(MemOperand m, ILNode* field, int32_t* position)
{
    const DictSymbol* member = lilBitfieldMember(field);
    int32_t o = member->BitOffset;
    int32_t w = member->ByteOrBitSize;
    // A region stands for a whole aligned unit, so the offset is rounded down to it: BitOffset 13
    // in a one-byte region gives o = 8 and position 0. A one-bit field keeps its own offset.
    if (IL_Word32(field, BITFIELD_REGION_WORD) & BITFIELD_IS_REGION) {
        w = 8 * GetBitRegionSize(field);
        o -= o % w;
    }
    const int32_t container = lilGetSymbolAttrCode(member);
    const int32_t b = lilFieldByteOffset(o, w, lilGetTypeSize(container));
    lilAddMemOffset(&m, b);
    const int32_t attr = byte_type(member);
    if (m.ref && (b != 0 || attr != container))
        m.ref = lilSplitRefPoint(m.ref, 1, b, attr);
    m.size = 1;
    *position = o % 8;
    return m;
}

/* A one-byte integer variable named directly, as the front end gives x &= c
 * and x = x & c: the operand seen through the promotion to int. */
ILNode* byte_variable(ILNode* n)
{
    if (n && IL_Kind(n) == IL_CONV && IL_Op(n, 1) && IL_KindTable[IL_Kind(IL_Op(n, 1))].typed &&
        Attr_KindOfTypeCode(IL_GetNodeType(IL_Op(n, 1)).TypeCode) == ATTR_KIND_INTEGER)
        n = IL_Op(n, 1);
    // From here on n is the variable without its promotion. Names only are accepted, so an element
    // or a dereferenced pointer returns null.
    if (!n || (IL_Kind(n) != IL_ID && IL_Kind(n) != IL_OPT_ID))
        return nullptr;
    const TypePair type = IL_GetNodeType(n);
    if (type.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return nullptr;
    const int32_t attr = lilGetExprAttrCode(n);
    return attr == ATTR_SIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_1 ? n : nullptr;
}

/* An object of #pragma gbr_base or gbr_base1 keeps the base that its pragma
 * gives it; a member counts as its outermost aggregate. */
bool has_gbr_base(const DictSymbol* m)
{
    // The flags of the member and of its outermost aggregate are joined, so either one is enough.
    const DictSymbol* o = m;
    while (o->Parent)
        o = o->Parent;
    return ((m->ExtraFlags | o->ExtraFlags) & (EF_GBR_BASE | EF_GBR_BASE1)) != 0;
}

} // namespace

/* The logic instructions relative to GBR take the byte's offset in R0 only. */
ILNode* lilMemDirectIndex(ILNode* offset)
{
    // A constant has to be loaded, while any other offset is copied. The temporary is bound to R0
    // and assigned at once, so the returned copy is a use that follows its definition.
    const int32_t k = IL_Kind(offset);
    ILNode* value = k == IL_IMMEDIATE || k == IL_LIL_CONST
                        ? make(IL_LOAD_CONSTANT, offset, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF)
                        : make(IL_INT_COPY, offset, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
    lilSetNodeRegister(t, KXREG_R0);
    emit_assign(t, value);
    return lilCopyOperand(t);
}

void lilGenMemDirect(const MemOperand& m, int32_t mask, int32_t attr, int32_t code)
{
    // The checks cover what the GBR-relative form can take: GBR as base, and an immediate or a
    // constant as offset. A constant that names a symbol must also be marked as an offset from
    // GBR.
    if (!is_gbr_base(m.base))
        LOGICAL_ERROR(1, "GBRベースのノード不正");
    ILNode* offset = m.offset;
    if (offset && IL_Kind(offset) == IL_LIL_CONST) {
        if (lilGetConstDictField(offset) && !Lil_GetField(offset, LF_LilConstIsOffsetFromGBR))
            LOGICAL_ERROR(1, "ダミーCONSTのGBRoffset不正");
    } else if (!offset || IL_Kind(offset) != IL_IMMEDIATE) {
        LOGICAL_ERROR(1, "ダミーCONSTのノード不正");
    }
    if (attr != ATTR_SIGNED_INT_1 && attr != ATTR_UNSIGNED_INT_1)
        LOGICAL_ERROR(1, "MEM_DIRECTノードの型不正");
    if (ILNode* ref = m.ref) {
        // A kind that is still unknown becomes define-and-use, because AND, OR and XOR read the
        // byte and write it back.
        if (RP(ref) && RP_Kind(RP(ref)) == REF_UNKNOWN)
            RP_SetKind(RP(ref), REF_DEFINE_AND_USE);
        if (opt_back_is_optimize)
            if (ILNode* area = lilNewGbrMemRefPoint(true, true, lilGetNodeAttr(lilGetConventionTemp(CONV_GBR))))
                Set_Alias_RefPoint(ref, area, 1);
    }
    if (code != MEM_TST) {
        lilEmitMemDirect(m, mask, attr, code);
        return;
    }
    // TST has a result, unlike the other codes, so its node takes the attribute of T and becomes
    // the source of an assignment to T.
    ILNode* node = mem_direct(m, mask, code);
    lilSetNodeAttr(node, lilGetNodeAttr(t_bit()));
    emit_assign(t_bit(), node);
}

void lilEmitMemDirect(const MemOperand& m, int32_t mask, int32_t attr, int32_t code)
{
    ILNode* node = mem_direct(m, mask, code);
    lilSetNodeAttr(node, attr);
    lilAppendStmt(node);
}

// With dest, the byte logic is stored back into the byte it reads; without it only AND is
// accepted, as a test. On true, empty a and b mean that T already holds the outcome, while filled
// ones are the operands of a test that is still to be made. Without dest both pointers must
// therefore be valid.
bool lilGenGbrBitLogic(ILNode* dest, ILNode* expr, Result* a, Result* b)
{
    int32_t code;
    switch (IL_Kind(expr)) {
    case IL_BIT_AND: code = dest ? MEM_AND : MEM_TST; break;
    case IL_BIT_OR: code = MEM_OR; break;
    case IL_BIT_XOR: code = MEM_XOR; break;
    default: return false;
    }
    /* the byte is a region node of the MIL, or the variable itself */
    ILNode* f = is_byte_region(IL_Op(expr, 1)) ? IL_Op(expr, 1) : is_byte_region(IL_Op(expr, 2)) ? IL_Op(expr, 2) : nullptr;
    ILNode* var = nullptr;
    if (!f) {
        var = byte_variable(IL_Op(expr, 1)) ? byte_variable(IL_Op(expr, 1)) : byte_variable(IL_Op(expr, 2));
        if (!var)
            return false;
        // f must be the operand as it stands in the expression, promotion included, so that the
        // next statement picks the other one as the constant.
        f = byte_variable(IL_Op(expr, 1)) == var ? IL_Op(expr, 1) : IL_Op(expr, 2);
    }
    ILNode* c = f == IL_Op(expr, 1) ? IL_Op(expr, 2) : IL_Op(expr, 1);
    const int32_t attr = lilGetExprAttrCode(var ? var : f);
    if (attr != ATTR_SIGNED_INT_1 && attr != ATTR_UNSIGNED_INT_1)
        return false;
    int32_t v = 0;
    if (!is_int_const(c, &v))
        return false;
    if (!var && !lilIsImm8(v, lilIsUnsignedAttr(lilGetExprAttrCode(c))))
        return false;
    if (var) {
        /* the variable's value is promoted to int: the byte that the store
         * keeps, or the test of a zero-extended byte, meets only the
         * constant's low byte; a sign-extended byte also meets the bits above
         * it, which a byte mask written as a signed constant repeats */
        const bool fits = (attr == ATTR_UNSIGNED_INT_1 || dest) ? (v >= -128 && v <= 255) : (v >= -128 && v <= 127);
        if (!fits || lilHasVolatileReference(var))
            return false;
        // After the range check only the low byte is kept, so -9 becomes the mask 0xF7.
        v &= 0xFF;
    }
    // Automatic and register variables are turned away below, since they have no fixed place that
    // an offset from GBR could name.
    const DictSymbol* m = var ? lilGetSymbolOfIdNode(var) : lilBitfieldMember(f);
    if (!m || Sym_Class(m) == CLASS_AUTO || Sym_Class(m) == CLASS_REGISTER)
        return false;
    if (opt_lilgen_kx_gbr_base || has_gbr_base(m))
        return false;
    ILNode* addressed;
    // The instruction reads and writes a single byte, so the destination has to be the very
    // location that the operand names.
    if (dest) {
        if (var ? !lilIsSameLocation(dest, var) : !is_byte_region(dest) || lilBitfieldMember(dest) != m)
            return false;
        addressed = dest;
    } else {
        if (code != MEM_TST)
            return false;
        addressed = var ? var : f;
    }
    ILNode* named = var ? addressed : IL_Op(addressed, 1);
    const int32_t k = IL_Kind(named);
    if (k != IL_ID && k != IL_OPT_ID)
        return false;
    // Counted before the option is tested, so the counter includes candidates for which the form
    // is switched off.
    lilGbrLogicCount++;
    if (!opt_lilgen_kxc_logic_gbr)
        return false;
    int32_t p = 0;
    MemOperand A = lilGenName(named, CONTEXT_STORAGE | CONTEXT_GBR_RELATIVE);
    if (!var)
        A = field_byte(A, addressed, &p);
    if (p > 7)
        LOGICAL_ERROR(1, "ビットオフセット値破壊");
    // lilGenName can return another base although a GBR-relative one was requested. Then a store
    // is done by ordinary evaluation at the same address, and a test hands its two operands back.
    if (is_gbr_base(A.base)) {
        lilGenMemDirect(A, v, attr, code);
        if (a)
            *a = Result{};
        if (b)
            *b = Result{};
        return true;
    }
    if (dest) {
        lilGenStore(A, lilGenExpr(expr, CONTEXT_DEFAULT), attr);
        return true;
    }
    *a = lilGenLoad(A, attr, CONTEXT_DEFAULT);
    *b = lilGenExpr(c, CONTEXT_DEFAULT);
    return true;
}

// Returns 1 when TST.B was used, so that T is set for a zero bit, and 0 when T is the bit itself.
// The caller must take this into account before it uses T.
int32_t lilGenOneBitFieldTest(ILNode* field)
{
    ILNode* f = IL_Kind(field) == IL_CONV ? IL_Op(field, 1) : field;
    const int32_t attr = byte_type(lilBitfieldMember(f));
    int32_t p = 0;
    const MemOperand A = lilGenOneBitFieldAddress(
        field, &p, CONTEXT_STORAGE | (opt_lilgen_kxc_logic_gbr ? CONTEXT_GBR_RELATIVE : CONTEXT_DEFAULT));
    if (p > 7)
        LOGICAL_ERROR(1, "ビットオフセット値破壊");
    const int32_t n = 7 - p;
    if (is_gbr_base(A.base)) {
        if (!A.offset)
            LOGICAL_ERROR(1, "オフセット不正");
        /* an offset that names its symbol takes the TST.B form when it is
         * marked as an offset from GBR (the only offset that the GBR-relative
         * instruction can take; no object reaches the dictionary with a
         * gbr_base pragma yet) */
        if (IL_Kind(A.offset) == IL_LIL_CONST && lilGetConstDictField(A.offset) &&
            Lil_GetField(A.offset, LF_LilConstIsOffsetFromGBR)) {
            lilGbrLogicCount++;
            // The bit number becomes a mask with one bit: position 2 gives n = 5 and mask 0x20.
            lilGenMemDirect(A, 1 << n, attr, MEM_TST);
            return 1;
        }
    }
    bld_from_memory(A, attr, n);
    return 0;
}

/* --- Bit-operation stores --------------------------------------------------------------- */

bool lilGenBitOpStore(ILNode* field, ILNode* source)
{
    // Replaces f = f op c on a one-bit field by a single change of the bit: f &= 6 clears it, f |=
    // 3 sets it and f ^= 1 toggles it. Forms such as f &= 1 or f |= 2 return false before any code
    // is emitted.
    const int32_t kind = IL_Kind(source);
    if (!MD_CpuIsKxm() || (kind != IL_BIT_AND && kind != IL_BIT_OR && kind != IL_BIT_XOR)) return false;
    if (IL_Kind(field) != IL_BITFIELD || !lilIsOneBitField(field))
        return false;
    ILNode* f = IL_Op(source, 1);
    ILNode* c = IL_Op(source, 2);
    int32_t v = 0;
    if (is_int_const(f, &v)) {
        // The constant may stand on either side; after this exchange it is expected in c, and the
        // test below rejects the expression if it is not there.
        ILNode* t = f;
        f = c;
        c = t;
    }
    if (f && IL_Kind(f) == IL_CONV && lilIsOneBitField(f))
        f = IL_Op(f, 1);
    if (!f || IL_Kind(f) != IL_BITFIELD || lilBitfieldMember(f) != lilBitfieldMember(field) ||
        !lilIsSameLocation(IL_Op(f, 1), IL_Op(field, 1)) || !is_int_const(c, &v))
        return false;
    /* only the constant's bit 0 meets the field; the forms that leave the bit
     * as it is go the ordinary way */
    const bool odd = (v & 1) != 0;
    int32_t code;
    if (kind == IL_BIT_AND && !odd)
        code = BIT_CLR;
    else if (kind == IL_BIT_OR && odd)
        code = BIT_SET;
    else if (kind == IL_BIT_XOR && odd)
        code = BIT_ST;
    else
        return false;
    // The type is read while the field still names its member, because generating the address
    // lowers the operand in place.
    const int32_t attr = byte_type(lilBitfieldMember(field));
    ILNode* t = nullptr;
    if (code == BIT_ST) {
        /* the toggle: the bit into T, T inverted, T back into the bit */
        lilGenOneBitFieldToT(field);
        emit_assign(t_bit(), make(IL_NOT, t_bit(), nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
        t = t_bit();
    }
    EvalContext context = CONTEXT_STORAGE;
    if (code != BIT_ST && opt_lilgen_kxc_logic_gbr && opt_lilgen_bit_gbr_and_or)
        context |= CONTEXT_GBR_RELATIVE;
    int32_t p = 0;
    const MemOperand m = lilGenOneBitFieldAddress(field, &p, context);
    if (p > 7)
        LOGICAL_ERROR(1, "ビットオフセット値破壊");
    lilGenBitOp(code, nullptr, &m, lilMakeImmediate((uint32_t)(7 - p), 0), t, attr, CONTEXT_NO_RESULT);
    return true;
}
