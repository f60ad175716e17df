/*
 * The LIL node builder and the small queries around it.
 *
 * Every target-level node is made by lilMakeNode, which links the operands,
 * types the node from an ATTR code and then, by the evaluation context, hands
 * the bare node back, emits it as a statement, or computes it into a
 * temporary and hands back a use of that temporary.  A use handed back carries
 * the last-use mark of its temporary; copying an operand moves the mark to
 * the newest copy, so the mark always sits on the use that comes last in
 * evaluation order.
 *
 * Also here: value categories, the node and symbol queries, and the magic numbers that turn a division by a constant
 * into a multiplication (Granlund and Montgomery's method on 32-bit words).
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// Builds LIL nodes and answers questions about types, symbols and operands for the rest of LIL
// generation. lilMakeNode is the centre: it links operands, may first load constants into
// temporaries, and appends assignments to the statement list, so the order of calls to it is the
// order of evaluation. The copy functions keep the last-use mark consistent with that order, and
// the context checks look at the statement it appended last. The queries turn nodes and symbols
// into attribute codes, and the categories derived from these decide how many registers a value
// takes. The division helpers are plain arithmetic.
ILNode* scratch_type_node = nullptr;


bool is_const_kind(int32_t k)
{
    return k == IL_CONST || k == IL_LIL_CONST;
}

} // namespace

// The tree is copied before the mark is cleared, so the copy inherits a mark that the original
// then loses. In the other order the mark would vanish. The copy must therefore be used after the
// original.
ILNode* lilCopyOperand(ILNode* node)
{
    if (!node)
        return nullptr;
    ILNode* copy = IL_CopyTree(node);
    lilClearLastUse(node);
    return copy;
}

// The opposite case: the original keeps its mark, so this copy is for a use that is evaluated
// before it.
ILNode* lilCopyOperandUnmarked(ILNode* node)
{
    if (!node)
        return nullptr;
    ILNode* copy = IL_CopyTree(node);
    lilClearLastUse(copy);
    return copy;
}

// Code 10 depends on the target: it is a pair of registers only if the two-register option is on
// and the CPU has no double FPU, else a single float value. Unlisted codes give CAT_OTHER.
int32_t lilGetTypeCategory(int32_t attr)
{
    switch (attr) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 21: return CAT_INT;
    case 8: case 18: case 22: return CAT_INT64;
    case 9: case 11: return CAT_FLOAT;
    case 10:
        if (opt_lilgen_kxc_double_2_regs && !MD_CpuHasDoubleFpu()) return CAT_DOUBLE_PAIR;
        return CAT_FLOAT;
    case 19: case 20: return CAT_FIXED;
    case 15: case 16: return CAT_AGGREGATE;
    case 0: return CAT_VOID;
    default: return CAT_OTHER;
    }
}

// Aggregates, void and other categories have no register count and raise a logical error, so
// callers have to sort them out first.
int32_t lilGetRegisterCount(int32_t category)
{
    switch (category) {
    case CAT_INT: case CAT_FLOAT: case CAT_FIXED: return 1;
    case CAT_INT64: case CAT_DOUBLE_PAIR: return 2;
    case CAT_INT128: case CAT_QUAD: return 4;
    default: LOGICAL_ERROR(1, "この型のレジスタ数はわからない");
    }
}

bool lilIsFloatCategory(int32_t category)
{
    return category == CAT_FLOAT || category == CAT_DOUBLE_PAIR || category == CAT_QUAD;
}

// One node, made on first use, is retyped again and again merely to ask for a type's properties.
// Its type holds only until the next lilGetTypeSize that reaches it, and it must not be linked
// into a tree.
ILNode* lilGetScratchTypeNode(void)
{
    if (!scratch_type_node)
        scratch_type_node = IL_NewNode(IL_INT_ADD);
    return scratch_type_node;
}

// A result of 0 means that the attribute alone gives no size, as for a structure; it is not the
// size of an empty object.
int32_t lilGetTypeSize(int32_t attr)
{
    switch (attr) {
    case ATTR_POINTER: return PointerSize;
    case ATTR_VOID: case ATTR_STRUCTURE: case ATTR_STRING: return 0;
    default: break;
    }
    ILNode* n = lilGetScratchTypeNode();
    lilSetNodeAttr(n, attr);
    return Attr_ByteSize(IL_GetNodeType(n));
}

// Forgets the node without freeing it; the next size query makes a new one.
void lilResetUtilityState(void) { scratch_type_node = nullptr; }

// Although m is const, the nodes it points to change: the last-use marks of base, offset and a
// size node pass to the copy, so the copy has to be used later than m. The size is copied as a
// tree only when the flag says that it holds a node, as it is otherwise a plain number.
MemOperand lilCopyMemOperand(const MemOperand& m)
{
    MemOperand c = m;
    c.base = lilCopyOperand(m.base);
    c.offset = lilCopyOperand(m.offset);
    c.ref = m.ref ? IL_CopyTree(m.ref) : nullptr;
    if (m.flags & MEMOP_SIZE_IS_NODE)
        c.size = reinterpret_cast<uintptr_t>(lilCopyOperand(reinterpret_cast<ILNode*>(m.size)));
    return c;
}

// lilMakeNode links only two operands even for a ternary kind, so the third is added here, after
// the node is made. A null child leaves the slot as it was.
void lilSetThirdOperand(ILNode* node, ILNode* child)
{
    if (!child)
        return;
    IL_SetOp(node, 3, child);
    IL_SetParent(child, node);
}

// Narrows a pair to its low word, which is part 1 on a big-endian target and part 0 otherwise. The
// flag is dropped with the other half, so a second call changes nothing; a result without the flag
// comes back as it is.
Result lilResultLowWord(const Result& r)
{
    if (!(r.flags & RESULT_LOW_WORD_ONLY))
        return r;
    Result out = {};
    out.flags = r.flags & ~RESULT_LOW_WORD_ONLY;
    out.part[0] = lilTargetIsBigEndian() ? r.part[1] : r.part[0];
    return out;
}

Result lilResultOf(ILNode* node)
{
    Result r = {};
    r.part[0] = node;
    return r;
}

// Checks only a context that computes into the first operand and still yields a value. The parent
// of the operation must then have two operands, as the assignment made by lilMakeNode does.
void lilCheckTargetContext(ILNode* node, EvalContext context)
{
    if (!(context & CONTEXT_TARGET_1ST_OPERAND) ||
        (context & (CONTEXT_NO_RESULT | CONTEXT_TO_STACK_ARGS | CONTEXT_RESULT_IN_T)))
        return;
    ILNode* parent = IL_ParentThroughLinks(node);
    if (!parent || IL_Shape(parent) < IL_SHAPE_BINARY || !IL_Op(parent, 2))
        LOGICAL_ERROR(1, "親ノードがおかしい!");
    if (!IL_Op(parent, 1))
        LOGICAL_ERROR(1, "第一オペランドにNULLは来ない。");
}

void lilCheckContext(const Result& r, EvalContext context)
{
    if (!(context & CONTEXT_TARGET_1ST_OPERAND) ||
        (context & (CONTEXT_NO_RESULT | CONTEXT_TO_STACK_ARGS | CONTEXT_RESULT_IN_T)))
        return;
    /* the node maker hands back a fresh use of the operand it computed into:
     * the operation itself is the source of the statement just emitted, which
     * must assign it to that operand */
    ILNode* last = lilLastStmt();
    // This reads the last statement of the block, so the check must follow directly on the node's
    // creation: a statement appended in between would be taken for the operation.
    ILNode* operation = last && IL_Kind(last) == IL_LIL_ASSIGN ? IL_Op(last, 2) : nullptr;
    if (!operation || !r.part[0])
        LOGICAL_ERROR(1, "親ノードがおかしい!");
    lilCheckTargetContext(operation, context);
    if (!lilIsSameLocation(IL_Op(last, 1), r.part[0]))
        LOGICAL_ERROR(1, "親ノードがおかしい!");
}

static void link_operand(ILNode* node, int slot, ILNode* op)
{
    if (!op)
        return;
    IL_SetOp(node, slot, op);
    IL_SetParent(op, node);
}

// Emits the load before the statement of the node that is being built. The nested lilMakeNode call
// cannot recurse further, as IL_LOAD_CONSTANT is not among the kinds that have their constants
// replaced.
static ILNode* const_to_temp(ILNode* op)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(IL_LOAD_CONSTANT, op, nullptr, lilGetNodeAttr(op), &ignored, CONTEXT_DEFAULT);
}

// The context flags are tested in a fixed order: bare node, statement without result, then the
// choice of a target. For IL_INT_ADD of t and 4 with CONTEXT_TARGET_1ST_OPERAND it appends t = t +
// 4 and returns a new use of t.
ILNode* lilMakeNode(int32_t kind, ILNode* op1, ILNode* op2, int32_t attr, ILNode** where, EvalContext context)
{
    ILNode* node = IL_NewNode(kind);
    // Set on every path, because in most contexts the return value is a use of the target and this
    // is how the caller reaches the operation itself, for example to set a field in it.
    if (where)
        *where = node;
    // Has to happen before linking, so that the node and a target copied from an operand both
    // refer to the temporary and not to the constant.
    if (opt_lilgen_kxc_const_to_temp) {
        if (op1 && is_const_kind(IL_Kind(op1)) &&
            (kind == IL_SWAP || kind == IL_SIGN_EXTEND || kind == IL_BITFIELD_GET || kind == IL_INT_MPY ||
             kind == IL_NOT || kind == IL_SPECIAL_COPY))
            op1 = const_to_temp(op1);
        if (op2 && is_const_kind(IL_Kind(op2)) &&
            (kind == IL_XTRCT || kind == IL_INT_MPY || kind == IL_FLOAT_ADD || kind == IL_FLOAT_DIV ||
             kind == IL_FLOAT_MPY || kind == IL_FLOAT_SUB))
            op2 = const_to_temp(op2);
    }
    switch (IL_ShapeOfKind(kind)) {
    case IL_SHAPE_LEAF: break;
    case IL_SHAPE_UNARY: link_operand(node, 1, op1); break;
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        link_operand(node, 1, op1);
        link_operand(node, 2, op2);
        break;
    // op1 goes to the end and op2 to the front, so a new list given both holds op2 before op1.
    case IL_SHAPE_LIST:
        if (op1)
            IL_ListAppend(node, op1);
        if (op2)
            IL_ListPrepend(node, op2);
        break;
    default: LOGICAL_ERROR(1, "子供の数がおかしい");
    }
    lilSetNodeAttr(node, attr);
    // This return also ends the recursion below, where the assignment that wraps the node is built
    // by this same function.
    if (context & CONTEXT_NOT_REQUIRES_LEAF)
        return node;
    if (context & CONTEXT_NO_RESULT) {
        lilAppendStmt(node);
        return nullptr;
    }
    const int32_t category = lilGetTypeCategory(attr);
    // From here a value needs one target, so types held in two registers are refused, apart from
    // ATTR_SIGNED_ACCUM_8. Callers split such values and build each half separately. ATTR_VOID is
    // refused as well, which is why nodes without a value must use one of the two contexts above.
    if (!(category == CAT_INT || category == CAT_FLOAT || category == CAT_FIXED ||
          (category == CAT_INT64 && attr == ATTR_SIGNED_ACCUM_8)))
        LOGICAL_ERROR(1, "演算の型がおかしい");
    ILNode* target;
    // The operand is already linked into the node, so its copy becomes the destination and the
    // operation overwrites its own input. A caller that still needs the old value must save it
    // first.
    if (context & CONTEXT_TARGET_1ST_OPERAND)
        target = lilCopyOperand(op1);
    else if (context & CONTEXT_TARGET_2ND_OPERAND)
        target = lilCopyOperand(op2);
    else {
        int32_t temp_attr = attr;
        if (context & CONTEXT_WORD_TEMP)
            temp_attr = (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        target = lilNewTemp((context & CONTEXT_GLOBAL_TEMP) ? TEMP_KIND_GLOBAL : TEMP_KIND_LOCAL, temp_attr);
    }
    // The node returned here is the destination inside the appended assignment, not a separate
    // use. It already has a parent, so it must be copied before it is linked elsewhere.
    if (context & CONTEXT_RETURN_TARGET) {
        lilSetLastUse(target);
        ILNode* assign = nullptr;
        lilMakeNode(IL_LIL_ASSIGN, target, node, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
        lilAppendStmt(assign);
        return target;
    }
    // The use is copied before the assignment is built and takes any mark off the target. Marking
    // it afterwards leaves the last use on the value handed back and not on the definition.
    ILNode* use = lilCopyOperand(target);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, node, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    lilAppendStmt(assign);
    lilSetLastUse(use);
    return use;
}

/* --- Node and symbol queries ------------------------------------------------ */

DictSymbol* lilGetSymbolOfIdNode(const ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_ARRAY_BASE:
    case IL_ID: return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
    // May be null, for a reference without an object, so callers need a test where the kind can be
    // IL_OPT_ID.
    case IL_OPT_ID: return RP(node) && RP(node)->Object ? RP(node)->Object->Symbol : nullptr;
    default: LOGICAL_ERROR(1, "IDノードでない");
    }
}

// Looks at the symbol as given: a KIND_DEFINED symbol is not followed, so the caller must resolve
// it first, as lilNeedsMemoryAccess does.
bool lilIsParamByAddress(const DictSymbol* symbol)
{
    return symbol && Sym_Kind(symbol) == KIND_PARAMETER && !(symbol->SymbolFlags & SF_IS_PASSED_BY_VALUE);
}

/* Storage allocation puts the parameters the caller pushed after the frame
 * (the automatic area and the homes of register parameters): their offsets
 * count from the stack pointer at the entry and take the final frame size. */
bool lilIsStackParameter(const DictSymbol* symbol)
{
    if (symbol && Sym_Kind(symbol) == KIND_DEFINED && symbol->DefinedSymbol)
        symbol = symbol->DefinedSymbol;
    return symbol && Sym_Kind(symbol) == KIND_PARAMETER && symbol->Location >= lilGenFrameStart();
}

/* The caller passes a value of 1 or 2 bytes on the stack in the low end of
 * its word, as it would in a register.  A parameter of such a type that has
 * no narrowed copy (a fixed-point one) lies there itself: at the end of its
 * slot on a big-endian target. */
int32_t lilStackedValueShift(const DictSymbol* s)
{
    if (!lilTargetIsBigEndian() || !s || Sym_Kind(s) != KIND_PARAMETER || !(s->SymbolFlags & SF_IS_PASSED_BY_VALUE) ||
        Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_ARRAY) ||
        Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER) || !lilIsStackParameter(s))
        return 0;
    // A 1-byte value starts at offset 3 of its 4-byte slot and a 2-byte value at offset 2; other
    // sizes are not shifted.
    return s->ByteOrBitSize == 1 || s->ByteOrBitSize == 2 ? 4 - s->ByteOrBitSize : 0;
}

// Decides in stages: the node kind alone settles indirect and indexed forms, and only identifiers
// go on to the tests of parameter passing, attribute and category. Null and other kinds answer
// false.
bool lilNeedsMemoryAccess(const ILNode* n)
{
    if (!n)
        return false;
    switch (IL_Kind(n)) {
    case IL_BITFIELD: case IL_BIT_INDEX: case IL_BYTE_INDEX: case IL_INDIRECT: case IL_SCALE_INDEX:
    case IL_SUBSTR: case IL_TYPE_CAST:
        return true;
    case IL_ID: case IL_OPT_ID: case IL_LIL_ID: case IL_LIL_OPT_ID: break;
    default: return false;
    }
    const int32_t k = IL_Kind(n);
    const DictSymbol* s = nullptr;
    if (k == IL_ID || k == IL_LIL_ID)
        s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    else if (RP(n) && RP(n)->Object)
        s = RP(n)->Object->Symbol;
    // A parameter passed by address holds a pointer, so reading its value takes a load, unless the
    // optimizer is on together with the option that generates those loads elsewhere.
    if (!(opt_back_is_optimize && opt_lilgen_gen_load_store_of_call_by_ref_param_in_gra) && s) {
        const DictSymbol* p = Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol ? s->DefinedSymbol : s;
        if (lilIsParamByAddress(p))
            return true;
    }
    const int32_t attr = lilGetNodeAttr(n);
    if (opt_lilgen_dsp_fixed_load && (attr == 19 || attr == 20))
        return true;
    if (attr == 21 || attr == 22)
        return true;
    if ((attr == 8 || attr == 18) && opt_lilgen_kxc_longlong_id_exp)
        return true;
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT64: case CAT_INT128: case CAT_DOUBLE_PAIR: case CAT_QUAD: case CAT_AGGREGATE: return true;
    default: return false;
    }
}

int32_t lilGetSymbolAttrCode(const DictSymbol* symbol)
{
    const TypePair t = Dict_GetSymbolType(&symbol->Attribute);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (Sym_Is(symbol, TI_IS_STRUCT) || Sym_Is(symbol, TI_IS_UNION)) {
        // A complex value is typed as a structure and is told apart only by its declared type; its
        // total byte size then selects the code.
        if (Sym_DeclaredType(symbol) == DT_COMPLEX) {
            switch (symbol->ByteOrBitSize) {
            case 8: return ATTR_COMPLEX_8;
            case 16: return ATTR_COMPLEX_16;
            case 32: return ATTR_COMPLEX_32;
            default: LOGICAL_ERROR(1, "complex型のサイズがおかしい");
            }
        }
        return ATTR_STRUCTURE;
    }
    return Attr_ToAttrCode(Attr_KindOfType(t), t.Attribute);
}

static bool is_pair_assign_operand(const ILNode* node)
{
    const ILNode* p = IL_ParentThroughLinks(node);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return false;
    // If one side of an assignment is a pair node, the opposite side has to be treated as a pair
    // too, although its own type does not show it.
    const ILNode* other = IL_Op(p, 1) == node ? IL_Op(p, 2) : IL_Op(p, 1);
    return other && IL_Kind(other) == IL_MIL_PAIR;
}

int32_t lilGetExprAttrCode(const ILNode* node)
{
    const int32_t k = IL_Kind(node);
    if (k == IL_MIL_PAIR)
        return 24;
    if ((k == IL_BYTE_INDEX || k == IL_INDIRECT || k == IL_OPT_ID || k == IL_ID) && is_pair_assign_operand(node))
        return 24;
    if (!IL_KindTable[k].typed)
        return ATTR_VOID;
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (!(t.TypeCode & TYPECODE_IS_STRUCTURE))
        return Attr_CodeOfType(t);
    // The type says only that this is a structure. The symbol can refine that to a complex code or
    // a pointer; without a symbol the answer stays ATTR_STRUCTURE.
    const DictSymbol* s = nullptr;
    if (k == IL_BYTE_INDEX && IL_Op(node, 1) && IL_Kind(IL_Op(node, 1)) == IL_ARRAY_BASE)
        s = lilGetSymbolOfIdNode(IL_Op(node, 1));
    else if (k == IL_ID || k == IL_OPT_ID)
        s = lilGetSymbolOfIdNode(node);
    else if (k == IL_INDIRECT && IL_Op(node, 2))
        s = lilGetSymbolOfIdNode(IL_Op(node, 2));
    return s ? lilGetSymbolAttrCode(s) : ATTR_STRUCTURE;
}

/* --- Exponent tests and division magic numbers ------------------------------ */

int32_t lilLog2OfPow2(int32_t v)
{
    // Gives 3 for 8 and 0 for 1. Zero, negative values and numbers with several bits set give -1;
    // bit 31 is left out because as an int32_t it is negative.
    for (int32_t k = 0; k <= 30; k++)
        if (v == (int32_t)(1u << k))
            return k;
    return -1;
}

// The width of a mask of low one bits: 255 gives 8 and 0x7FFFFFFF gives 31. Both 0 and -1 are
// rejected with -1.
int32_t lilGetMaskBits(int32_t v)
{
    for (int32_t k = 1; k <= 31; k++)
        if ((uint32_t)v == (uint32_t)((1ull << k) - 1))
            return k;
    return -1;
}

// Recognizes 3, 5, 9 and so on, with 9 giving 3. The value 2 is not accepted, since k starts at 1.
int32_t lilGetPow2Plus1Bits(int32_t v)
{
    if (v < 0)
        return -1;
    for (int32_t k = 1; k <= 30; k++)
        if (v == (int32_t)(1u << k) + 1)
            return k;
    return -1;
}

// Finds the multiplier whose high product word, shifted, gives the quotient. For d = 3 the result
// is 0x55555556 with shift 0. The divisors -1, 0 and 1 return false and leave the outputs
// untouched, so the caller must handle them.
bool lilSignedDivMagic(int32_t d, int32_t* multiplier, int32_t* shift)
{
    if (!multiplier || !shift || d == -1 || d == 0 || d == 1)
        return false;
    const uint32_t two31 = 0x80000000u;
    // The negation is done in unsigned arithmetic, so the smallest int32_t gives 0x80000000
    // without overflow.
    const uint32_t ad = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    const uint32_t t = two31 + ((uint32_t)d >> 31);
    // The largest dividend magnitude that leaves the remainder ad - 1, which is the worst case for
    // rounding. For d = 3 it is 2147483645.
    const uint32_t anc = t - 1 - t % ad;
    int32_t p = 31;
    uint32_t q1 = two31 / anc, r1 = two31 - q1 * anc;
    uint32_t q2 = two31 / ad, r2 = two31 - q2 * ad;
    uint32_t delta;
    // Each round doubles the power 2^p and updates both quotients and remainders by doubling, so
    // no 64-bit division is needed. The loop ends at the first p precise enough for the worst
    // dividend. The remainders stay below 2^31 before doubling, so they fit in 32 bits.
    do {
        p++;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) {
            q1++;
            r1 -= anc;
        }
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) {
            q2++;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    uint32_t m = q2 + 1;
    if (d < 0)
        m = 0u - m;
    *multiplier = (int32_t)m;
    *shift = p - 32;
    return true;
}

// The unsigned multiplier can need 33 bits. In that case *multiplier holds the low 32 and *add is
// 1, telling the caller to add the dividend in. For d = 3 the result is 0xAAAAAAAB, shift 1, add
// 0; for d = 7 it is 0x24924925, shift 3, add 1.
bool lilUnsignedDivMagic(uint32_t d, uint32_t* multiplier, int32_t* shift, int32_t* add)
{
    if (!multiplier || !shift || !add || d == 0)
        return false;
    const uint32_t two31 = 0x80000000u;
    int32_t a = 0;
    const uint32_t nc = 0xFFFFFFFFu - (0u - d) % d;
    int32_t p = 31;
    uint32_t q1 = two31 / nc, r1 = two31 - q1 * nc;
    uint32_t q2 = (two31 - 1) / d, r2 = (two31 - 1) - q2 * d;
    uint32_t delta;
    do {
        p++;
        // Written as a comparison with nc - r1 because 2 * r1 may exceed 32 bits: for d = 1, r1
        // starts at 0x80000000.
        if (r1 >= nc - r1) {
            q1 = 2 * q1 + 1;
            r1 = 2 * r1 - nc;
        } else {
            q1 = 2 * q1;
            r1 = 2 * r1;
        }
        if (r2 + 1 >= d - r2) {
            // Tested before q2 is doubled, since the doubling would lose the top bit that shows
            // that the multiplier needs its 33rd bit.
            if (q2 >= two31 - 1)
                a = 1;
            q2 = 2 * q2 + 1;
            r2 = 2 * r2 + 1 - d;
        } else {
            if (q2 >= two31)
                a = 1;
            q2 = 2 * q2;
            r2 = 2 * r2 + 1;
        }
        delta = d - 1 - r2;
    } while (p < 64 && (q1 < delta || (q1 == delta && r1 == 0)));
    *multiplier = q2 + 1;
    *shift = p - 32;
    *add = a;
    return true;
}

/* --- More node queries ------------------------------------------------------------ */

DictSymbol* lilGetOperandSymbol(const ILNode* node)
{
    const ILNode* op = IL_Op(node, 1);
    if (op && (IL_Kind(op) == IL_ID || IL_Kind(op) == IL_OPT_ID))
        return lilGetSymbolOfIdNode(op);
    // An indirect reference carries its symbol in its second operand, so a missing one is an error
    // here, whereas lilGetExprAttrCode falls back to ATTR_STRUCTURE.
    if (op && IL_Kind(op) == IL_INDIRECT) {
        if (!IL_Op(op, 2))
            LOGICAL_ERROR(1, "型symbolがない。");
        return lilGetSymbolOfIdNode(IL_Op(op, 2));
    }
    LOGICAL_ERROR(1, "不当なノードが現われた。");
}

bool lilIsComplexCall(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    if (k != IL_CALL && k != IL_LIB_CALL)
        return false;
    if (!(IL_GetNodeType(node).TypeCode & TYPECODE_IS_STRUCTURE))
        return false;
    // The complex mark sits in a different bit for each kind: bit 0 for IL_CALL and bit 2 for
    // IL_LIB_CALL.
    const uint32_t flags = (uint32_t)IL_Word32(node, 3);
    return k == IL_CALL ? (flags & 1u) != 0 : (flags & 4u) != 0;
}

int32_t lilGetComplexCallAttrCode(const ILNode* call)
{
    if (!lilIsComplexCall(call))
        LOGICAL_ERROR(1, "callが複素数型CALLノードのStringByteSizeが不正");
    // For such a call the Attribute field is read as the byte size of the result, unlike an
    // arithmetic type's.
    switch (IL_GetNodeType(call).Attribute) {
    case 8: return ATTR_COMPLEX_8;
    case 16: return ATTR_COMPLEX_16;
    case 32: return ATTR_COMPLEX_32;
    default: LOGICAL_ERROR(1, "complex型のサイズがおかしい");
    }
}

// Sets or clears only the lowest bit of the word and keeps the rest. Kinds other than
// IL_RIGHT_SHIFT are left unchanged without an error.
void lilSetShiftLogical(ILNode* node, bool logical)
{
    if (IL_Kind(node) == IL_RIGHT_SHIFT)
        IL_SetWord(node, 3, (IL_Word(node, 3) & ~1u) | (logical ? 1u : 0u)); /* [Logical] */
}
