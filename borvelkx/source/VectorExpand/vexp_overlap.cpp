/*
 * Decides whether the right side of an array assignment may read storage that the left side
 * writes. VectorExpand_AssignOverlaps puts the target's symbol and section into file variables,
 * then the right side is walked and its leaves are compared with them by symbol, pointer aliasing,
 * subscripts and byte ranges. That shared state allows one test at a time. A subscript form that
 * cannot be analysed is never taken as proof that two places differ. A separate check picks the
 * array-valued calls whose result needs a target of its own.
 */
#include "VectorExpand/vexp_overlap.h"

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "VectorExpand/vexp_services.h"

// These two are read but not set here; they must describe the left side of the assignment under
// test.
bool VectorExpandLeftIsComplex = false;
bool VectorExpandLeftIsString = false;

namespace {

/* Routines whose array result decides by its arguments whether it needs a
 * target of its own. */
enum { LIB_TRANSFER = 9, LIB_RESHAPE = 24, LIB_CSHIFT = 25, LIB_EOSHIFT = 26 };

/* The state of the one test that runs. */
DictSymbol* left_symbol = nullptr;
// Null when the left side is no plain section of a named array; any use of the same symbol on the
// right then counts as overlap.
const ILNode* left_subscripts = nullptr;
bool saw_float_conversion = false;

bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }
bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

bool IsPointerLike(const DictSymbol* s)
{
    const int32_t t = Sym_DeclaredType(s);
    return t == DT_POINTER || t == DT_ARRAY_POINTER;
}

const DictSymbol* Outermost(const DictSymbol* s)
{
    while (s->Parent)
        s = s->Parent;
    return s;
}

DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }

bool HasCastAncestor(const ILNode* n)
{
    for (const ILNode* p = IL_ParentThroughLinks(n); p; p = IL_ParentThroughLinks(p))
        if (Is(p, IL_ARRAY_CAST) || Is(p, IL_INDIRECT))
            return true;
    return false;
}

/* One side of a subscript comparison: variable part + constant part, and
 * the product term when there is one. */
struct Term {
    // While this is false the form was not understood, and the other fields must not be used to
    // prove a difference.
    bool comparable = false;
    int32_t kind = -1; /* the kind of the side's root */
    const ILNode* variable = nullptr;
    const ILNode* constant = nullptr;
    const ILNode* product = nullptr;
    bool constant_first = false;
};

bool IsZero(const ILNode* c)
{
    return Attr_KindOfType(IL_GetNodeType(c)) == ATTR_KIND_INTEGER && VectorExpand_ConstValueWide(c) == 0;
}

// i + 3 gives variable i and constant 3; 3 + i gives the same with constant_first set. A lone i
// has no constant and a lone 3 no variable, which lets i be compared with i + 3.
Term Split(const ILNode* e)
{
    Term t;
    t.kind = IL_Kind(e);
    switch (t.kind) {
    case IL_ADD:
    case IL_SUB: {
        const ILNode* a = IL_Op(e, 1);
        const ILNode* b = IL_Op(e, 2);
        if (Is(a, IL_CONST)) {
            t.constant = a;
            t.variable = b;
            t.constant_first = true;
        } else if (Is(b, IL_CONST)) {
            t.constant = b;
            t.variable = a;
        } else {
            return t;
        }
        // Dropping a zero makes i + 0 equal to a plain i, which has no constant either.
        if (IsZero(t.constant))
            t.constant = nullptr;
        if (Is(t.variable, IL_MUL))
            t.product = t.variable;
        t.comparable = true;
        return t;
    }
    case IL_CONST: t.constant = e; t.comparable = true; return t;
    case IL_ID:
    case IL_TEMP: t.variable = e; t.comparable = true; return t;
    case IL_MUL:
        // A product of two non-constants such as i * j has no factor to compare, so it stays
        // incomparable.
        if (!Is(IL_Op(e, 1), IL_CONST) && !Is(IL_Op(e, 2), IL_CONST))
            return t;
        t.product = e;
        t.comparable = true;
        return t;
    default: return t;
    }
}

bool IsSum(const Term& t) { return t.kind == IL_ADD || t.kind == IL_SUB; }

/* A MUL's constant factor and its other operand. */
void Factors(const ILNode* m, const ILNode** factor, const ILNode** operand)
{
    if (Is(IL_Op(m, 1), IL_CONST)) {
        *factor = IL_Op(m, 1);
        *operand = IL_Op(m, 2);
    } else {
        *factor = IL_Op(m, 2);
        *operand = IL_Op(m, 1);
    }
}

/* f is on the chain of functions nested in one of the chain's functions, or
 * deeper. */
bool NestedBelow(const FunctionRecord* chain, const FunctionRecord* f)
{
    // Functions on the starting chain do not match themselves; only those nested under them do, at
    // any depth. An empty chain ends the recursion.
    for (const FunctionRecord* r = chain; r; r = r->NextDecl) {
        for (const FunctionRecord* n = r->FirstNested; n; n = n->NextDecl)
            if (n == f)
                return true;
        if (NestedBelow(r->FirstNested, f))
            return true;
    }
    return false;
}

} // namespace

/* The unit's top-level functions hang under the unit root, which is no
 * function. */
bool VectorExpand_IsContainedFunction(const FunctionRecord* f)
{
    if (!f)
        return false;
    if (current_function)
        for (const FunctionRecord* n = current_function->FirstNested; n; n = n->NextDecl)
            if (n == f)
                return true;
    return unit_root && NestedBelow(unit_root->NextDecl, f);
}

DictSymbol* VectorExpand_BaseSymbol(const ILNode* r)
{
    while (r) {
        switch (IL_Kind(r)) {
        case IL_ARRAY_BASE:
        case IL_ID: return SymbolOf(r);
        case IL_ARRAY_BASE_MEMBER:
        case IL_MEMBER:
            // Under a cast, or when the member itself is an array, the member's symbol is the
            // base. Otherwise the array is the aggregate in operand 1, as for a scalar member of
            // an array of structures.
            if (HasCastAncestor(r) || IsArrayValued(IL_Op(r, 2)))
                r = IL_Op(r, 2);
            else if (IsArrayValued(IL_Op(r, 1)))
                r = IL_Op(r, 1);
            else
                LOGICAL_ERROR(1, "処理できないノード");
            break;
        case IL_ARRAY_CAST:
        case IL_INDIRECT:
        case IL_SUBSCRIPT_INDEX:
        case IL_SUBSTR: r = IL_Op(r, 1); break;
        default: LOGICAL_ERROR(1, "処理できないノード");
        }
    }
    LOGICAL_ERROR(1, "処理できないノード");
}

bool VectorExpand_SameOperand(const ILNode* a, const ILNode* b)
{
    // Two absent operands are equal and one absent operand differs from anything present. The
    // triplet and constant comparisons rely on this for parts that were left out.
    if (!a || !b)
        return !a && !b;
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_CONST:
        // Separate constant entries with the same value count as equal.
        return IL_WordPtr<Csym>(a, IL_WORD_SYMBOL) == IL_WordPtr<Csym>(b, IL_WORD_SYMBOL) ||
               VectorExpand_ConstValueWide(a) == VectorExpand_ConstValueWide(b);
    case IL_ID: return SymbolOf(a) == SymbolOf(b);
    case IL_TEMP: return IL_Word(a, IL_WORD_TEMP) == IL_Word(b, IL_WORD_TEMP);
    default: return false;
    }
}

// Factors finds the constant on either side, so 2 * i equals i * 2. A factor 1 is compared as
// absent, and 0 * i equals 0 * j whatever the variables are.
bool VectorExpand_SameScaledTerm(const ILNode* m1, const ILNode* m2)
{
    const ILNode *f1, *v1, *f2, *v2;
    if (!Is(IL_Op(m1, 1), IL_CONST) && !Is(IL_Op(m1, 2), IL_CONST))
        return false;
    if (!Is(IL_Op(m2, 1), IL_CONST) && !Is(IL_Op(m2, 2), IL_CONST))
        return false;
    Factors(m1, &f1, &v1);
    Factors(m2, &f2, &v2);
    const LongDouble k1 = VectorExpand_ConstValueWide(f1);
    const LongDouble k2 = VectorExpand_ConstValueWide(f2);
    /* a factor 0 empties the term, a factor 1 is no factor */
    if (k1 == 0 || k2 == 0)
        return k1 == 0 && k2 == 0;
    const ILNode* g1 = k1 == 1 ? nullptr : f1;
    const ILNode* g2 = k2 == 1 ? nullptr : f2;
    return VectorExpand_SameOperand(v1, v2) && VectorExpand_SameOperand(g1, g2);
}

// Operands are compared only as constants, names or temporaries. A bound like i + 1 is therefore
// unequal even to its own copy, and the sections are taken as different.
bool VectorExpand_SameTriplet(const ILNode* t1, const ILNode* t2)
{
    for (int i = 1; i <= 3; ++i)
        if (!VectorExpand_SameOperand(IL_Op(t1, i), IL_Op(t2, i)))
            return false;
    return true;
}

// True is a proof that the two scalar subscripts never meet, as for 3 and 4 or for i and i + 1.
// False means equal or undecided.
bool VectorExpand_SubscriptsDiffer(const ILNode* a, const ILNode* b)
{
    const Term x = Split(a);
    const Term y = Split(b);
    if (!x.comparable || !y.comparable)
        return false;
    // Once a subtraction is involved the side of the constant matters: 4 - i and i fall together
    // at i = 2, although they share a variable and differ in their constants.
    if (x.constant_first != y.constant_first && (x.kind == IL_SUB || y.kind == IL_SUB))
        return false;
    const bool scaled = (IsSum(x) && Is(x.variable, IL_MUL)) || (IsSum(y) && Is(y.variable, IL_MUL));
    if (scaled && x.product && y.product) {
        // A bare product has no added constant. So 2 * i + 1 against 2 * i compares 1 with
        // nothing, and the two are proved different.
        const ILNode* cx = IsSum(x) ? x.constant : nullptr;
        const ILNode* cy = IsSum(y) ? y.constant : nullptr;
        return VectorExpand_SameScaledTerm(x.product, y.product) && !VectorExpand_SameOperand(cx, cy);
    }
    if (x.kind == IL_MUL || y.kind == IL_MUL)
        return false;
    // Constants of an addition and a subtraction cannot be compared directly: i + 1 and i - (-1)
    // are one place with unequal constants.
    if ((x.kind == IL_ADD && y.kind == IL_SUB) || (x.kind == IL_SUB && y.kind == IL_ADD))
        return false;
    return VectorExpand_SameOperand(x.variable, y.variable) && !VectorExpand_SameOperand(x.constant, y.constant);
}

// Walks both subscript lists in step. a(2:5) = a(1:4) overlaps, as the sections differ; a(2:5,1) =
// a(1:4,2) does not, as 1 and 2 keep the columns apart. Two identical sections are no overlap by
// themselves, since each element is read from the place it is written to.
bool VectorExpand_SubscriptsOverlap(const ILNode* right)
{
    if (!left_subscripts || !right)
        return true;
    const ILNode* ll = IL_Op(left_subscripts, 2);
    const ILNode* rl = IL_Op(right, 2);
    if (!Is(ll, IL_SUBSCRIPT_LIST) || !Is(rl, IL_SUBSCRIPT_LIST))
        LOGICAL_ERROR(1, "添字リストでない");
    bool sections_differ = false, scalar_differs = false;
    const ILNode* b = IL_ListFirst(rl);
    for (const ILNode* a = IL_ListFirst(ll); a && b; a = IL_NextElement(a), b = IL_NextElement(b)) {
        if (Is(a, IL_TRIPLET) && Is(b, IL_TRIPLET)) {
            if (!VectorExpand_SameTriplet(a, b))
                sections_differ = true;
        } else if (!Is(a, IL_TRIPLET) && IsArrayValued(a)) {
            // An array used as a subscript can select elements in any order, so nothing can be
            // proved about either side.
            return true;
        } else if (IsArrayValued(b) && !Is(b, IL_TRIPLET)) {
            return true;
        } else if (VectorExpand_SubscriptsDiffer(a, b)) {
            scalar_differs = true;
        }
    }
    if (sections_differ && !scalar_differs)
        return true;
    return opt_vexp_getout_level == 2 && VectorExpandLeftIsComplex && saw_float_conversion;
}

bool VectorExpand_LeafOverlaps(const ILNode* leaf)
{
    // Leaves of other kinds, such as constants and temporaries, name no variable storage that
    // could be the target.
    if (!Is(leaf, IL_ARRAY_BASE) && !Is(leaf, IL_ID))
        return false;
    const DictSymbol* r = VectorExpand_BaseSymbol(leaf);
    const DictSymbol* l = left_symbol;
    if (r == l) {
        if (opt_vexp_getout_level <= 0 || VectorExpandLeftIsString)
            return true;
        const ILNode* parent = IL_ParentThroughLinks(leaf);
        // Only an array base directly under a subscript can be compared by position. A null stands
        // for the other uses and is answered with overlap.
        return VectorExpand_SubscriptsOverlap(Is(leaf, IL_ARRAY_BASE) && Is(parent, IL_SUBSCRIPT_INDEX) ? parent
                                                                                                 : nullptr);
    }
    if (!r || !l)
        return true;
    // A pointer may refer to the storage of another pointer or of a TARGET variable, so distinct
    // symbols prove nothing in these pairings.
    if (IsPointerLike(l) && (IsPointerLike(r) || Sym_Is(r, TI_IS_TARGET_QUALIFIED)))
        return true;
    if (Sym_Is(l, TI_IS_TARGET_QUALIFIED) && IsPointerLike(r))
        return true;
    if (Outermost(l) != Outermost(r))
        return false;
    // Within one outermost aggregate the byte ranges decide, with the end excluded: members at 0
    // and at 8, both 8 bytes long, touch but do not overlap.
    const int64_t l0 = l->Location, l1 = l0 + l->ByteOrBitSize;
    const int64_t r0 = r->Location, r1 = r0 + r->ByteOrBitSize;
    return !(l1 <= r0 || r1 <= l0);
}

bool VectorExpand_RhsOverlaps(const ILNode* e)
{
    if (!e)
        return false;
    if (!IL_HasWalkableShape(e))
        LOGICAL_ERROR(1, "ノードコード不正");
    if (IL_Shape(e) == IL_SHAPE_LEAF)
        return VectorExpand_LeafOverlaps(e);
    // Noted before the operands are visited, so that the leaves below this conversion already see
    // the flag.
    if (IL_Kind(e) == IL_CONV && Attr_KindOfType(IL_GetNodeType(e)) == ATTR_KIND_FLOAT)
        saw_float_conversion = true;
    return IL_AnyChild(e, [](const ILNode* c) { return VectorExpand_RhsOverlaps(c); });
}

bool VectorExpand_AssignOverlaps(ILNode* assignment)
{
    const ILNode* x = IL_Op(assignment, 1);
    const ILNode* y = IL_Op(assignment, 2);
    if (Is(x, IL_TEMP))
        return false;
    left_symbol = VectorExpand_BaseSymbol(x);
    // Sections reached through a member or a cast are left out, so their subscripts are not
    // compared with those on the right.
    left_subscripts = Is(x, IL_SUBSCRIPT_INDEX) && !Is(IL_Op(x, 1), IL_ARRAY_BASE_MEMBER) &&
                              !Is(IL_Op(x, 1), IL_ARRAY_CAST)
                          ? x
                          : nullptr;
    // Compiler-made targets such as the work arrays count as unread by the right side. A generated
    // array pointer is excepted, because it may point at storage the right side uses.
    if (Sym_Is(left_symbol, TI_IS_COMPILER_GENERATED) && Sym_DeclaredType(left_symbol) != DT_ARRAY_POINTER)
        return false;
    if (Is(y, IL_CALL)) {
        // The called function can reach external and common variables without their being among
        // its arguments, so the argument list cannot rule out an overlap.
        const int32_t c = Sym_Class(left_symbol);
        if (c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL || c == CLASS_FORMAL_EXTERN || c == CLASS_COMMON_DEF)
            return true;
        // A contained function may use the variables of its host directly, again without any trace
        // in the argument list.
        const ILNode* callee = IL_Op(y, 2);
        if (Is(callee, IL_ID)) {
            const DictSymbol* f = SymbolOf(callee);
            if (f && Sym_Kind(f) == KIND_FUNCTION &&
                VectorExpand_IsContainedFunction(static_cast<const FunctionRecord*>(f->Func)))
                return true;
        }
    }
    saw_float_conversion = false;
    return VectorExpand_RhsOverlaps(y);
}

// Looks at the shape of the right side only, not at what it shares with the left. Array-valued
// calls need a temporary, library calls depend on the routine, and any other expression needs none
// here.
bool VectorExpand_RhsNeedsTemp(const ILNode* assignment)
{
    const ILNode* y = IL_Op(assignment, 2);
    if (!IsArrayValued(y))
        return false;
    if (Is(y, IL_CALL))
        return true;
    if (!Is(y, IL_LIB_CALL))
        return false;
    const ILNode* list = IL_Op(y, 1);
    const ILNode* last = list ? IL_ListLast(list) : nullptr;
    // Null both when the last argument is empty and when the list ends in something other than an
    // ARG.
    const ILNode* operand = last && Is(last, IL_ARG) ? IL_Op(last, 1) : nullptr;
    switch (VectorExpand_LibRoutineId(y)) {
    case LIB_TRANSFER: return true;
    case LIB_RESHAPE: return last && !operand;
    case LIB_CSHIFT:
    // The two shifts need a temporary only when the last argument is present and not a constant;
    // an empty one does not count.
    case LIB_EOSHIFT: return operand && !Is(operand, IL_CONST);
    default: return false;
    }
}
