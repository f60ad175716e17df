/*
 * Operand conversions before a statement becomes MIL.  The front end writes
 * explicit CONV chains for the usual conversions and leaves others implicit in
 * the operators' types; MIL operators and assignments convert between integer
 * sizes by themselves, but not between kinds.  So redundant chains are cut,
 * conversions between kinds (and, on request, between 4- and 8-byte integers)
 * are made explicit, comparison operands are brought to one type, and an
 * aggregate assignment whose source may read its own target is detected.
 */
#include <initializer_list>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

// Removes, adds and retypes CONV nodes so that an operand reaches its operator in a type the
// operator can take. MilGen_ConvertOperand first cuts a CONV chain with remove_chain, then asks
// needs_conversion whether a new CONV is required; MilGen_ConvertTo and MilGen_PromoteOperand are
// entries to it. They may replace the node in the tree, so a caller has to go on with the returned
// node. MilGen_BalanceOperands treats the two sides of a comparison, and MilGen_AssignOverlaps
// inspects an assignment without changing it.
int32_t kind_of(TypePair t) { return Attr_KindOfTypeCode(t.TypeCode); }
bool is_pointer(TypePair t) { return t.TypeCode & TYPECODE_IS_POINTER; }
bool is_signed(TypePair t) { return t.Attribute & ATTRIB_IS_SIGNED; }
bool signed_kind(int32_t k) { return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM; }

int32_t size_of(TypePair t)
{
    // Kinds other than integer, fixed, accum and float give 0, so among themselves none is ever
    // smaller than another.
    const int32_t k = kind_of(t);
    if (signed_kind(k))
        return Attr_IntByteSize(t.Attribute);
    if (k == ATTR_KIND_FLOAT) {
        const int32_t c = Attr_FloatClass(t.Attribute);
        return c == 0 ? 4 : c == 1 ? 8 : 16;
    }
    return 0;
}

bool one_class(TypePair a, TypePair b)
{
    // Signed and unsigned int are two classes, while float and double are one.
    const int32_t k = kind_of(a);
    if (k != kind_of(b))
        return false;
    return !signed_kind(k) || is_signed(a) == is_signed(b);
}

int32_t attr_code(TypePair t) { return Attr_CodeOfType(t); }

void mark_cast_deleted(CILNode* n)
{
    if (opt_mil_gen_no_cast_deleted)
        return;
    TypePair t = CType(n);
    t.TypeCode |= TYPECODE_CAST_IS_DELETED;
    CIL_SetNodeType(n, t);
}

/* Removes a CONV node, putting its operand in its place. */
CILNode* remove_conv(CILNode* n)
{
    CILNode* op = CIL_Op(n, 1);
    // The operand is detached and its slot cleared before the CONV is freed, or the free would
    // take the operand along.
    CIL_DetachNode(op);
    CIL_SetOp(n, 1, nullptr);
    MilGen_Replace(n, op);
    MilGen_FreeTree(n);
    mark_cast_deleted(op);
    return op;
}

bool int_or_float(int32_t k) { return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT; }
bool fixed_or_accum(int32_t k) { return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM; }

CILNode* remove_chain(CILNode* top, const TypePair* target, bool promote)
{
    if (CIL_Code(top) != CIL_CONV)
        return top;
    // reference is the type that consumes the current link: first the target, later the last CONV
    // that was kept. reference_size does not move with it and stays that of the first consumer.
    const int32_t reference_size = promote || !target ? size_of(CType(top)) : size_of(*target);
    TypePair reference = target ? *target : CType(top);
    CILNode* result = top;
    CILNode* n = top;
    while (n && CIL_Code(n) == CIL_CONV && CIL_Op(n, 1)) {
        CILNode* o = CIL_Op(n, 1);
        const TypePair tn = CType(n), to = CType(o);
        if (is_pointer(tn) || is_pointer(to))
            break;
        bool stays = false;
        // Within one class, a step that widens or keeps the size is normally dropped. Narrowing
        // steps, 8-byte integers, accum size changes and the outermost CONV of a promotion are
        // kept at first.
        if (one_class(tn, to)) {
            const int32_t k = kind_of(tn);
            stays = size_of(tn) < size_of(to) || (k == ATTR_KIND_INTEGER && size_of(tn) > 4) ||
                    (k == ATTR_KIND_ACCUM && size_of(tn) != size_of(to)) || (promote && n == top);
            // A narrowing goes after all if its consumer keeps no more bits: in char c = (short)i
            // with a signed char, 1 <= 2 holds and the cut to short is redundant. With an int
            // target 4 <= 2 fails and the cut stays.
            if (stays && one_class(reference, tn) && one_class(reference, to) && !(k == ATTR_KIND_INTEGER && size_of(tn) > 4) &&
                (k == ATTR_KIND_ACCUM ? reference_size == size_of(tn) : reference_size <= size_of(tn)) &&
                !(promote && n == top))
                stays = false;
        } else {
            stays = true;
        }
        // The operand that moved up is examined next, as it may be a CONV too; result follows it
        // when the outermost node was removed.
        if (!stays) {
            const bool was_top = n == result;
            CILNode* next = remove_conv(n);
            if (was_top)
                result = next;
            n = next;
            continue;
        }
        reference = tn;
        n = o;
    }
    return result;
}

bool needs_conversion(CILNode* n, TypePair target)
{
    const TypePair t = CType(n);
    if (attr_code(t) == attr_code(target))
        return false;
    const int32_t a = kind_of(t), b = kind_of(target);
    auto either = [&](int32_t x, int32_t y) { return (a == x && b == y) || (a == y && b == x); };
    if ((a == ATTR_KIND_FLOAT && b == ATTR_KIND_FLOAT) || either(ATTR_KIND_FLOAT, ATTR_KIND_INTEGER) ||
        (a == ATTR_KIND_COMPLEX && b == ATTR_KIND_COMPLEX) || either(ATTR_KIND_COMPLEX, ATTR_KIND_INTEGER) ||
        either(ATTR_KIND_FLOAT, ATTR_KIND_COMPLEX))
        return true;
    const CILNode* p = CIL_Parent(n);
    if (p && (CIL_Code(p) == CIL_ARG || CIL_Code(p) == CIL_PARM) && !(a == ATTR_KIND_INTEGER && b == ATTR_KIND_INTEGER))
        return true;
    // This is not a pure test: MilGen_NeedsLongConv may turn a 4-byte constant into an 8-byte one
    // in place and then answer false.
    return MilGen_NeedsLongConv(n, target) || MilGen_NeedsFixedConv(t, target);
}

} // namespace

CILNode* MilGen_WrapConv(TypePair type, CILNode* n)
{
    CILNode* conv = CIL_NewNode(CIL_CONV);
    TypePair t = type;
    const TypePair from = CType(n);
    // Qualifiers of the requested type are cleared; the array and parenthesized marks are taken
    // from the operand instead.
    t.TypeCode &= ~(uint32_t)(TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT | TYPECODE_CAST_IS_DELETED |
                             TYPECODE_IS_ARRAY | TYPECODE_PARENTHESIZED);
    t.TypeCode |= from.TypeCode & (TYPECODE_IS_ARRAY | TYPECODE_PARENTHESIZED);
    CIL_SetNodeType(conv, t);
    // conv takes n's place while n is still linked to its parent. If n were hung under conv first,
    // the replacement would act inside conv itself.
    MilGen_Replace(n, conv);
    CIL_SetParent(n, nullptr);
    MilGen_SetOperand(conv, 1, n);
    return conv;
}

CILNode* MilGen_ConvertOperand(const TypePair* type, CILNode* n, bool promote)
{
    // The chain is cut even for a void or absent type, whereas MilGen_ConvertTo returns on void
    // before getting here.
    n = remove_chain(n, type, promote);
    if (!type || kind_of(*type) == ATTR_KIND_VOID)
        return n;
    if (!needs_conversion(n, *type))
        return n;
    if (CIL_Code(n) == CIL_CONV && CIL_Op(n, 1)) {
        const TypePair tn = CType(n), to = CType(CIL_Op(n, 1));
        const int32_t kn = kind_of(tn), ko = kind_of(to);
        // One CONV does the work of two when the middle type is larger than the source: (float)s
        // of a short, wanted as double, becomes (double)s. With an int source 4 < 4 fails and both
        // steps stay, because float rounds 16777217 to 16777216.
        if (size_of(tn) < size_of(*type) && size_of(to) < size_of(tn) &&
            ((int_or_float(kn) && int_or_float(ko)) || (fixed_or_accum(kn) && fixed_or_accum(ko)))) {
            CIL_SetNodeType(n, *type);
            return n;
        }
    }
    return MilGen_WrapConv(*type, n);
}

CILNode* MilGen_ConvertTo(TypePair type, CILNode* n)
{
    if (kind_of(type) == ATTR_KIND_VOID)
        return n;
    return MilGen_ConvertOperand(&type, n, false);
}

CILNode* MilGen_PromoteOperand(CILNode* n)
{
    // With promote set the outermost CONV is kept and only links below it go: (int)(short)c of a
    // signed char becomes (int)c. The operand leaves with the type it came with.
    const TypePair remembered = CType(n);
    n = MilGen_ConvertOperand(nullptr, n, true);
    const TypePair now = CType(n);
    const int32_t k = kind_of(now);
    if (signed_kind(k) && k == kind_of(remembered) &&
        (is_signed(now) != is_signed(remembered) || size_of(now) != size_of(remembered)))
        n = MilGen_WrapConv(remembered, n);
    return n;
}

void MilGen_BalanceOperands(CILNode* comp)
{
    CILNode* a = CIL_Op(comp, 1);
    CILNode* b = CIL_Op(comp, 2);
    if (!a || !b)
        return;
    const TypePair ta = CType(a), tb = CType(b);
    // When both sides and the comparison have one type, (int)c == i becomes c == i for a signed
    // char c. An unsigned char keeps its CONV, since the signs differ.
    if (SameType(ta, tb) && SameType(ta, CType(comp))) {
        for (CILNode* side : {a, b})
            if (CIL_Code(side) == CIL_CONV && CIL_Op(side, 1)) {
                const TypePair o = CType(CIL_Op(side, 1)), t = CType(side);
                if (kind_of(t) == ATTR_KIND_INTEGER && kind_of(o) == ATTR_KIND_INTEGER && size_of(t) <= 4 &&
                    size_of(o) <= 4 && is_signed(t) == is_signed(o) && !is_pointer(t) && !is_pointer(o))
                    remove_conv(side);
            }
        return;
    }
    const int32_t ka = kind_of(ta), kb = kind_of(tb);
    // The larger float type wins, and a float wins over integer, fixed and accum whatever the
    // sizes. The results of MilGen_WrapConv can be ignored because it has already linked the CONV
    // into comp.
    if (ka == ATTR_KIND_FLOAT && kb == ATTR_KIND_FLOAT) {
        if (size_of(ta) < size_of(tb))
            MilGen_WrapConv(tb, a);
        else if (size_of(tb) < size_of(ta))
            MilGen_WrapConv(ta, b);
    } else if (ka == ATTR_KIND_FLOAT && (kb == ATTR_KIND_INTEGER || fixed_or_accum(kb))) {
        MilGen_WrapConv(ta, b);
    } else if (kb == ATTR_KIND_FLOAT && (ka == ATTR_KIND_INTEGER || fixed_or_accum(ka))) {
        MilGen_WrapConv(tb, a);
    } else if (opt_mil_gen_conv && ka == ATTR_KIND_INTEGER && kb == ATTR_KIND_INTEGER &&
               (size_of(ta) == 8) != (size_of(tb) == 8)) {
        if (size_of(ta) == 8)
            MilGen_WrapConv(ta, b);
        else
            MilGen_WrapConv(tb, a);
    }
}

bool MilGen_NeedsLongConv(CILNode* node, TypePair reference)
{
    const TypePair t = CType(node);
    if (!opt_mil_gen_conv || kind_of(t) != ATTR_KIND_INTEGER || kind_of(reference) != ATTR_KIND_INTEGER)
        return false;
    const bool wide = size_of(t) > 4, ref_wide = size_of(reference) > 4;
    if (wide == ref_wide)
        return false;
    if (CIL_Code(node) == CIL_CNST && !wide && CConst(node)) {
        /* the constant is remade as an 8-byte one of its value */
        const Csym* c = CConst(node);
        const uint32_t low = Csym_Low(c);
        // The old type decides the high word: signed 0xFFFFFFFF gets 0xFFFFFFFF and stays -1,
        // unsigned gets 0 and stays 4294967295. The node then has the wanted type, hence the
        // answer false.
        const bool negative = is_signed(t) && (int32_t)low < 0;
        const int32_t code = attr_code(reference);
        CIL_SetWord(node, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(code, low, negative ? 0xFFFFFFFFu : 0)));
        CIL_SetNodeType(node, reference);
        return false;
    }
    return true;
}

bool MilGen_NeedsFixedConv(TypePair node, TypePair reference)
{
    const int32_t a = kind_of(node), b = kind_of(reference);
    if ((fixed_or_accum(a) && (b == ATTR_KIND_FLOAT || b == ATTR_KIND_INTEGER)) ||
        (fixed_or_accum(b) && (a == ATTR_KIND_FLOAT || a == ATTR_KIND_INTEGER)))
        return true;
    if ((a == ATTR_KIND_FIXED && b == ATTR_KIND_ACCUM) || (a == ATTR_KIND_ACCUM && b == ATTR_KIND_FIXED))
        return true;
    // Fixed values may widen implicitly, so 2 to 4 bytes needs no CONV while 4 to 2 does; accum
    // values need equal sizes. A change of sign needs one in both kinds.
    if (a == ATTR_KIND_FIXED && b == ATTR_KIND_FIXED)
        return !(size_of(node) <= size_of(reference) && is_signed(node) == is_signed(reference));
    if (a == ATTR_KIND_ACCUM && b == ATTR_KIND_ACCUM)
        return !(size_of(node) == size_of(reference) && is_signed(node) == is_signed(reference));
    return false;
}

namespace {

bool tree_may_overlap(const CILNode* n, const DictSymbol* base, bool complex_mode)
{
    if (!n)
        return false;
    // What lies below is searched first and the node itself last; the first possible overlap ends
    // the search.
    switch (CIL_Arity(n)) {
    case CIL_UNARY:
    case CIL_BINARY:
    case CIL_TERNARY:
        for (int i = 1; i < CIL_Arity(n); ++i)
            if (tree_may_overlap(CIL_Op(n, i), base, complex_mode))
                return true;
        break;
    case CIL_LIST:
        for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            if (tree_may_overlap(e, base, complex_mode))
                return true;
        break;
    default:
        break;
    }
    return MilGen_RefMayOverlap(n, base, complex_mode, false);
}

} // namespace

bool MilGen_AssignOverlaps(CILNode* assign, bool complexMode)
{
    const CILNode* target = CIL_Op(assign, 1);
    const CILNode* source = CIL_Op(assign, 2);
    if (!target || !source)
        return false;
    const DictSymbol* base = MilGen_LvalueBaseSymbol(target);
    if (!base || (base->TypeInfo & TI_IS_COMPILER_GENERATED))
        return false;
    // For a call assigned to a target that is no structure, the storage class and the callee
    // decide, and the arguments are not walked. A target of external or common class may be
    // reached by the callee under its own name, so overlap is assumed.
    if (!(CType(target).TypeCode & TYPECODE_IS_STRUCTURE) && CIL_Code(source) == CIL_FUNC) {
        const int32_t cls = Sym_Class(base);
        if (cls == CLASS_EXTERN_DEF || cls == CLASS_EXTERN_DECL || cls == CLASS_FORMAL_EXTERN || cls == CLASS_COMMON_DEF)
            return true;
        const CILNode* callee = CIL_Op(source, 2);
        if (callee && CIL_Code(callee) == CIL_ID && CSym(callee)) {
            const DictSymbol* f = CSym(callee);
            const int32_t k = Sym_Kind(f);
            // A symbol that is neither function nor entry, such as a function pointer variable,
            // does not tell which function runs, so overlap is assumed.
            if (k != KIND_ENTRY && k != KIND_FUNCTION)
                return true;
            if (k == KIND_FUNCTION && f->Func && static_cast<const FunctionRecord*>(f->Func)->Related)
                return true;
        }
        return false;
    }
    // Other sources, including calls that fill a structure, are searched node by node.
    return tree_may_overlap(source, base, complexMode);
}
