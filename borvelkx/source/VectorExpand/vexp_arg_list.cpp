/*
 * Prepares the arguments of calls so that each operand has a form the callee can take. The list
 * walk sends each ARG and PARAM to its own handler, which expands the operand and then leaves it
 * in place, moves it to a temporary, or replaces it with an array descriptor. A temporary standing
 * for a variable that the callee may modify is copied back after the statement. Where that copy
 * would be needed inside a condition, VectorExpandRefused is set instead. The anchor passed
 * through all of this marks where preparatory code belongs.
 */
#include "VectorExpand/vexp_arg_list.h"

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_overlap.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"

namespace {

/* Argument flags (ARG and PARAM). */
enum : uint32_t {
    FLAG_BY_ADDRESS = 1u << 0,
    FLAG_USED = 1u << 1,
    // Decides whether a variable that was moved to a temporary gets a copy back after the call.
    FLAG_MAY_MODIFY = 1u << 2,
    // A request for a descriptor, cleared once the argument has been rewritten.
    FLAG_DESCRIPTOR = 1u << 3,
    // Set on a string argument once the ARG with its length stands right behind it.
    FLAG_LENGTH_FOLLOWS = 1u << 4
};

/* Routine identifiers of the array runtime that decide here. */
enum {
    // The FIRST and LAST pair, and LIB_RINT with LIB_CODE, are used as inclusive range ends, so
    // the numbers between them count too.
    LIB_TRANSFER = 9, LIB_FIRST_VALUE_ARG = 10, LIB_LAST_VALUE_ARG = 23, LIB_RESHAPE = 24, LIB_CSHIFT = 25,
    LIB_EOSHIFT = 26, LIB_DATE_AND_TIME = 36, LIB_RANDOM_SEED = 38, LIB_DRANDOM_SEED = 40, LIB_RINT = 41,
    LIB_CODE = 43
};

// Accepts null, which lets callers test an optional operand or parent directly.
bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
uint32_t TypeCodeOf(const ILNode* n) { return IL_GetNodeType(n).TypeCode; }
bool IsArrayValued(const ILNode* n) { return n && (TypeCodeOf(n) & TYPECODE_IS_ARRAY) != 0; }
bool IsPointer(const ILNode* n) { return n && (TypeCodeOf(n) & TYPECODE_IS_POINTER) != 0; }
DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
ILNode* Parent(const ILNode* n) { return IL_ParentThroughLinks(n); }
uint32_t Flags(const ILNode* a) { return (uint32_t)IL_Word32(a, PE_WORD_ARG_FLAGS); }
void SetFlags(ILNode* a, uint32_t f) { IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)f); }

/* The call (CALL or LIB_CALL) whose argument list holds the argument. */
ILNode* CallOf(const ILNode* arg)
{
    // Climbs past nested argument lists to the nearest call. The result is null if the argument
    // hangs under none.
    for (ILNode* p = Parent(arg); p; p = Parent(p))
        if (Is(p, IL_CALL) || Is(p, IL_LIB_CALL))
            return p;
    return nullptr;
}

// Looks at all ancestors, not only the nearest. A copy back placed after such a statement would
// come too late for code that the condition selects.
bool InsideCondition(const ILNode* n)
{
    for (ILNode* p = Parent(n); p; p = Parent(p))
        if (Is(p, IL_IF) || Is(p, IL_SWITCH))
            return true;
    return false;
}

bool IsStringTyped(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    // A pointer to a string or a structure is passed without a length.
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return false;
    return Attr_KindOfType(t) == ATTR_KIND_STRING;
}

/* The ARG of the index type that carries the length of the string argument g. */
void InsertLengthArg(ILNode* g, ILNode* anchor, bool absent)
{
    const TypePair index = PE_TypeOfCode(VectorExpand_IndexCode());
    // The cast turns an attribute with all bits set into -1, which means that the length is not a
    // constant. A string type of length 8 gives the constant 8.
    const int32_t length = (int32_t)IL_GetNodeType(g).Attribute;
    ILNode* value;
    if (length != -1) {
        value = VectorExpand_IndexConst(length);
    } else if (absent) {
        value = IL_NewNode(IL_CONST); /* names no constant: the length of nothing */
        IL_SetNodeType(value, index.Attribute, index.TypeCode);
    } else {
        value = PE_MakeIdOfSymbol(VectorExpand_StringLengthOf(IL_Op(g, 1), anchor));
        IL_SetNodeType(value, index.Attribute, index.TypeCode);
    }
    ILNode* arg = IL_NewNode(IL_ARG);
    IL_SetNodeType(arg, index.Attribute, index.TypeCode);
    SetFlags(arg, FLAG_USED);
    IL_SetOperand(arg, 1, value);
    // The length goes directly behind its string.
    IL_ListInsertAfter(g, arg);
    SetFlags(g, Flags(g) | FLAG_LENGTH_FOLLOWS);
}

/* A copy of an assignment with its sides exchanged, after the statement of the node. */
void CopyBackAfter(const ILNode* assignment, ILNode* node)
{
    // Turns T = X into X = T. Both sides are detached before either is set again, since a node can
    // hang under only one parent.
    ILNode* back = IL_CopyTree(assignment);
    ILNode* left = IL_DetachNode(IL_Op(back, 1));
    ILNode* right = IL_DetachNode(IL_Op(back, 2));
    IL_SetOperand(back, 1, right);
    IL_SetOperand(back, 2, left);
    VectorExpand_InsertAfter(node, back);
}

bool NeedsFreezing(const DictSymbol* s, const ILNode* call)
{
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_COMMON_DEF:
        return true;
    case CLASS_STATIC:
        /* a call may reenter the function and change its statics */
        return true;
    // An automatic variable counts only if the call names a function that is contained. A call
    // through an expression, or no call at all, gives false.
    case CLASS_AUTO:
    case CLASS_REGISTER: {
        const ILNode* callee = call ? IL_Op(call, 2) : nullptr;
        const DictSymbol* f = Is(callee, IL_ID) ? SymbolOf(callee) : nullptr;
        return f && Sym_Kind(f) == KIND_FUNCTION &&
               VectorExpand_IsContainedFunction(static_cast<const FunctionRecord*>(f->Func));
    }
    default:
        LOGICAL_ERROR(1, "変数のクラスエラー");
    }
}

// Replaces variables that the call might change with temporaries, because the expression is
// evaluated again for the copy back. If a(i) is passed with i = 3 and the callee sets i to 4, the
// result must still go to a(3).
void Freeze(ILNode* e, const ILNode* call)
{
    if (!e)
        return;
    const int32_t shape = IL_Shape(e);
    if (shape != IL_SHAPE_LEAF && shape != IL_SHAPE_UNARY && shape != IL_SHAPE_BINARY && shape != IL_SHAPE_TERNARY &&
        shape != IL_SHAPE_LIST)
        LOGICAL_ERROR(1, "凍結する引数式のノードが不正");
    if (Is(e, IL_ID)) {
        const ILNode* p = Parent(e);
        // The second operand of these nodes tells which object or member is meant and is not a
        // value to be read, so no temporary may replace it.
        const bool second = p && IL_Op(p, 2) == e &&
                            (Is(p, IL_ARRAY_BASE_MEMBER) || Is(p, IL_ARRAY_CAST) || Is(p, IL_INDIRECT) ||
                             Is(p, IL_MEMBER));
        // A variable directly under the assignment is the thing being copied, not part of its
        // address, and stays too.
        if (!second && !(Is(p, IL_ASSIGN) || Is(p, IL_STR_ASSIGN)) && SymbolOf(e) && NeedsFreezing(SymbolOf(e), call))
            VectorExpand_GetOut(e, e);
        return;
    }
    IL_ForEachChild(e, [&](ILNode* c) { Freeze(c, call); });
}

/* An array PARAM operand that the routine can take in place. */
bool ParamTakesInPlace(const ILNode* x, int32_t routine)
{
    // Routines 41 to 43 need contiguous storage even for a named array.
    const bool copying_routine = routine >= LIB_RINT && routine <= LIB_CODE;
    if (Is(x, IL_ID) && Sym_Is(SymbolOf(x), TI_IS_ARRAY))
        return !copying_routine || VectorExpand_IsContiguous(x);
    if (Is(x, IL_INDIRECT)) {
        const ILNode* first = IL_Op(x, 1);
        const ILNode* second = IL_Op(x, 2);
        // With a second operand, the node is a scalar pointer together with the array that
        // describes its target, and that array must be contiguous. Without one, the pointer itself
        // has to be array valued.
        if (second)
            return !IsArrayValued(first) && VectorExpand_IsContiguous(second);
        return IsArrayValued(first) && !copying_routine;
    }
    return false;
}

void GetOutParam(ILNode* param, ILNode* anchor)
{
    ILNode* x = IL_Op(param, 1);
    if (!x)
        return;
    VectorExpand_ExpandTree(x, anchor);
    // Expansion may have put another node in place of the operand, so it is read again.
    x = IL_Op(param, 1);
    if (!IsArrayValued(param)) {
        VectorExpand_ExpandTree(x, anchor);
        return;
    }
    if (!IsArrayValued(x))
        LOGICAL_ERROR(1, "配列PARAM以下にスカラー式が来た");
    const ILNode* call = CallOf(param);
    // An ordinary CALL gets 0, which lies outside the routine ranges.
    const int32_t routine = call && Is(call, IL_LIB_CALL) ? VectorExpand_LibRoutineId(call) : 0;
    if (!ParamTakesInPlace(x, routine)) {
        const bool copy_out = VectorExpand_IsVariableRef(x) && (Flags(param) & FLAG_MAY_MODIFY);
        // No temporary is made in this case; the operand stays where it is and the refusal is
        // recorded.
        if (copy_out && InsideCondition(param)) {
            VectorExpandRefused = true;
        } else if (ILNode* t = VectorExpand_GetOut(x, anchor)) {
            if (copy_out)
                CopyBackAfter(t, param);
        }
    }
    if (ILNode* op = IL_Op(param, 1))
        VectorExpand_ExpandTree(op, anchor);
}

/* The descriptor that array pointers are passed as. */
void PassAsDescriptor(ILNode* g)
{
    // An absent operand gets an empty descriptor unless opt_vexp_compati is set. A named array
    // with a descriptor symbol is redirected to it in place, and any other operand stays as it is.
    ILNode* x = IL_Op(g, 1);
    if (!x) {
        if (!opt_vexp_compati)
            VectorExpand_AbsentDescriptorArg(g);
        return;
    }
    const DictSymbol* s = Is(x, IL_ID) ? SymbolOf(x) : nullptr;
    DictSymbol* d = s && s->Array ? s->Array->ArrayDescriptorSymbol : nullptr;
    if (!d)
        return;
    IL_SetWordPtr(x, IL_WORD_SYMBOL, d);
    const TypePair t = Dict_GetSymbolType(&d->Attribute);
    IL_SetNodeType(x, t.Attribute, t.TypeCode);
    // Argument and operand must agree on the type, so both take that of the descriptor.
    IL_SetNodeType(g, t.Attribute, t.TypeCode);
}

} // namespace

// Nested parameter lists are handled by recursion with the same anchor, so whatever they need is
// prepared at the same place.
void VectorExpand_GetOutArgList(ILNode* list, ILNode* anchor)
{
    for (ILNode* a = IL_ListFirst(list); a;) {
        ILNode* next = IL_NextElement(a);
        switch (IL_Kind(a)) {
        case IL_ARG:
            VectorExpand_GetOutArg(a, anchor);
            // The operand is fetched again because the call above may have replaced it, or there
            // may be none.
            if (ILNode* x = IL_Op(a, 1))
                VectorExpand_ExpandTree(x, anchor);
            break;
        case IL_PARAM: GetOutParam(a, anchor); break;
        case IL_PARAM_LIST: VectorExpand_GetOutArgList(a, anchor); break;
        default:
            // A leaf has no operands, so its shape is tested before IL_Op is asked for one.
            if (IL_Shape(a) != IL_SHAPE_LEAF && IL_Op(a, 1))
                VectorExpand_ExpandTree(IL_Op(a, 1), anchor);
            break;
        }
        /* a length argument inserted after a is not one of the list's own */
        a = next;
    }
}

void VectorExpand_GetOutArg(ILNode* g, ILNode* anchor)
{
    ILNode* x = IL_Op(g, 1);
    if (opt_vexp_compati && !x)
        return;
    if (Flags(g) & FLAG_DESCRIPTOR) {
        if (x) {
            VectorExpand_ExpandTree(x, anchor);
            x = IL_Op(g, 1);
            // The descriptor is built from the address of the operand. An expression or a
            // vector-subscripted section has no single address to take, so it goes to a temporary
            // first.
            if (!VectorExpand_IsPlainRef(x))
                VectorExpand_GetOut(x, anchor);
        }
        VectorExpand_MakeDescriptorArg(g, anchor);
        if (ILNode* op = IL_Op(g, 1))
            IL_CopyNodeType(g, op);
        // Clearing the descriptor request keeps a later pass from wrapping the argument again, and
        // without the modify flag no copy back is made for it.
        SetFlags(g, (Flags(g) | FLAG_USED) & ~(FLAG_MAY_MODIFY | FLAG_DESCRIPTOR));
        return;
    }
    // An absent operand passes this test and goes on to the descriptor step at the end.
    if (x && !VectorExpand_ArgNeedsTemp(g))
        return;
    if (x) {
        VectorExpand_ExpandTree(x, anchor);
        x = IL_Op(g, 1);
        // For a scalar or a pointer the layout of the elements does not matter, so the contiguity
        // tests below are skipped.
        const bool whole_pass = !IsArrayValued(g) || IsPointer(g);
        bool copy = true;
        // These forms already have storage or a value that can be passed directly. An array name
        // or a pointer target qualifies only if its elements lie without gaps.
        if (Is(x, IL_CONST) || Is(x, IL_TEMP))
            copy = false;
        else if (Is(x, IL_ID) && (whole_pass || VectorExpand_IsContiguous(x)))
            copy = false;
        else if (Is(x, IL_INDIRECT) && !IsArrayValued(IL_Op(x, 1)) &&
                 (whole_pass || (IL_Op(x, 2) && VectorExpand_IsContiguous(IL_Op(x, 2)))))
            copy = false;
        bool copy_out = false;
        if (copy && VectorExpand_IsPlainRef(x) && (Flags(g) & FLAG_MAY_MODIFY)) {
            // Tested before anything is moved, so a refused argument keeps its expanded operand.
            if (InsideCondition(g)) {
                VectorExpandRefused = true;
                return;
            }
            copy_out = true;
        }
        // A section that covers its whole array is passed as the array itself, which avoids the
        // copy: for an array with bounds 1 to 10, a(1:10) becomes a.
        if (copy && opt_vexp_strict_vector_subscript && Is(x, IL_SUBSCRIPT_INDEX)) {
            /* only a named array can stand for its whole section: a member or
             * a pointer's target has no name of its own, nor a symbol word */
            ILNode* base = IL_Op(x, 1);
            DictSymbol* s = Is(base, IL_ARRAY_BASE) ? SymbolOf(base) : nullptr;
            if (s && VectorExpand_IsWholeSection(IL_Op(x, 2), s)) {
                ILNode* w = PE_MakeIdOfSymbol(s);
                if (whole_pass || VectorExpand_IsContiguous(w)) {
                    x = IL_ReplaceNode(x, w);
                    copy = false;
                } else {
                    // The identifier was never linked into the tree, so it has to be freed here.
                    IL_FreeTree(w);
                }
            }
        }
        if (copy) {
            ILNode* t = VectorExpand_GetOut(x, anchor);
            if (t && copy_out) {
                // Freezing has to come before the assignment is copied. Both directions then use
                // the same saved subscripts, and the copy back reaches the element that was read.
                const ILNode* call = CallOf(g);
                if (Is(call, IL_CALL))
                    VectorExpand_FreezeArgVariables(IL_Op(t, 2), call);
                CopyBackAfter(t, g);
            }
        }
    }
    if (IsArrayValued(g) && IsPointer(g))
        PassAsDescriptor(g);
}

// For an ordinary call the answer depends only on whether the argument is an array. For the array
// runtime it depends on the routine and the position of the argument; outside any call it is
// false.
bool VectorExpand_ArgNeedsTemp(const ILNode* g)
{
    const ILNode* call = CallOf(g);
    if (Is(call, IL_CALL))
        return IsArrayValued(g);
    if (!Is(call, IL_LIB_CALL))
        return false;
    const ILNode* x = IL_Op(g, 1);
    // An absent operand counts as not being a variable.
    const bool not_variable = !x || !VectorExpand_IsVariableRef(x);
    const ILNode* list = Parent(g);
    const bool first = list && IL_ListFirst(list) == g;
    const int32_t routine = VectorExpand_LibRoutineId(call);
    if (routine == LIB_TRANSFER)
        return first;
    if (routine >= LIB_FIRST_VALUE_ARG && routine <= LIB_LAST_VALUE_ARG)
        return not_variable;
    if (routine == LIB_RESHAPE) {
        const ILNode* last = list ? IL_ListLast(list) : nullptr;
        // Besides the first argument this picks the last but one: of four arguments, the first and
        // the third.
        if (first || (last && IL_PrevElement(last) == g))
            return true;
        return not_variable;
    }
    if (routine == LIB_CSHIFT || routine == LIB_EOSHIFT) {
        if (first) {
            const ILNode* last = list ? IL_ListLast(list) : nullptr;
            const ILNode* shift = last ? IL_Op(last, 1) : nullptr;
            // The last argument holds the shift. Unless it is a constant, the array being shifted
            // needs a temporary even if it is a variable.
            if (shift && !Is(shift, IL_CONST))
                return true;
        }
        return not_variable;
    }
    return routine == LIB_DATE_AND_TIME || routine == LIB_RANDOM_SEED || routine == LIB_DRANDOM_SEED;
}

// Looks only at the kind of the top node. A TEMP is not counted, so it gets no copy back.
bool VectorExpand_IsVariableRef(const ILNode* x)
{
    return Is(x, IL_ID) || Is(x, IL_INDIRECT) || Is(x, IL_MEMBER) || Is(x, IL_SUBSCRIPT_INDEX) || Is(x, IL_SUBSTR);
}

bool VectorExpand_IsPlainRef(const ILNode* x)
{
    if (Is(x, IL_ID) || Is(x, IL_INDIRECT))
        return true;
    if (Is(x, IL_MEMBER) || Is(x, IL_SUBSCRIPT_INDEX) || Is(x, IL_SUBSTR))
        return !VectorExpand_HasVectorSubscript(x);
    return false;
}

// Follows the first operands down through members, subscripts and substrings, so a vector
// subscript deep inside is found as well. With an array v, a(v) counts, but a(1:10:2) does not,
// because a triplet has a regular stride.
bool VectorExpand_HasVectorSubscript(const ILNode* x)
{
    for (const ILNode* n = x; Is(n, IL_MEMBER) || Is(n, IL_SUBSCRIPT_INDEX) || Is(n, IL_SUBSTR); n = IL_Op(n, 1)) {
        if (!Is(n, IL_SUBSCRIPT_INDEX))
            continue;
        const ILNode* list = IL_Op(n, 2);
        for (const ILNode* s = list ? IL_ListFirst(list) : nullptr; s; s = IL_NextElement(s))
            if (IsArrayValued(s) && !Is(s, IL_TRIPLET))
                return true;
    }
    return false;
}

// Such an array may describe storage with gaps, so VectorExpand_IsContiguous must check its
// records.
bool VectorExpand_IsPointerBased(const DictSymbol* s)
{
    return Sym_DeclaredType(s) == DT_ARRAY_POINTER ||
           (Sym_Kind(s) == KIND_PARAMETER && s->Array && s->Array->ArrayDescriptorSymbol);
}

bool VectorExpand_IsContiguous(const ILNode* x)
{
    const DictSymbol* s = x ? SymbolOf(x) : nullptr;
    if (!s || !Sym_Is(s, TI_IS_ARRAY) || !s->Array)
        return false;
    // For a string the attribute is its length in bytes; -1, a length not known here, rules out
    // the proof below.
    int64_t size = (int32_t)IL_GetNodeType(x).Attribute;
    const TypePair t = IL_GetNodeType(x);
    if (Attr_KindOfType(t) != ATTR_KIND_STRING)
        size = Attr_ByteSize(t);
    const ArrayDict* a = s->Array;
    bool all = size != -1;
    // Works from the last record to the first, and each multiplier must equal the bytes covered so
    // far. With 8-byte elements and records of multiplier 80 and 8, both with bounds 1 to 10, the
    // size goes from 8 to 80 and both records match.
    for (int32_t k = a->NumOfDims; all && k-- > 0;) {
        const ArrayDimension& d = a->Dims[k];
        if ((d.Flags & 7) || d.Multiplier != size) {
            all = false;
            break;
        }
        size *= d.UpperBound - d.LowerBound + 1;
    }
    // Arrays that are not pointer based pass even when adjustable bounds stopped the proof.
    return all || !VectorExpand_IsPointerBased(s);
}

bool VectorExpand_IsWholeSection(const ILNode* list, const DictSymbol* s)
{
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a || !Is(list, IL_SUBSCRIPT_LIST))
        return false;
    // An adjustable upper bound with no symbol leaves the extent of the array unknown, so no
    // section can be shown to cover it.
    if (a->NumOfDims > 0 && (a->Dims[0].Flags & 2) && !a->Dims[0].UpperBound)
        return false;
    int32_t k = 0;
    for (const ILNode* t = IL_ListFirst(list); t; t = IL_NextElement(t), ++k) {
        if (k >= a->NumOfDims || !Is(t, IL_TRIPLET))
            return false;
        const ArrayDimension& d = a->Dims[k];
        // An adjustable bound matches only an identifier of the very same symbol; a fixed one must
        // be a constant of equal value.
        auto same = [](const ILNode* n, bool adjustable, intptr_t bound) {
            if (adjustable)
                return Is(n, IL_ID) && reinterpret_cast<intptr_t>(SymbolOf(n)) == bound;
            return Is(n, IL_CONST) && (int64_t)VectorExpand_ConstValueWide(n) == (int64_t)bound;
        };
        const ILNode* lower = IL_Op(t, 1);
        const ILNode* upper = IL_Op(t, 2);
        const ILNode* stride = IL_Op(t, 3);
        if (stride && !(Is(stride, IL_CONST) && VectorExpand_ConstValueWide(stride) == 1))
            return false;
        if (!lower || !same(lower, d.Flags & 4, d.LowerBound))
            return false;
        // The upper bound of the first record is not compared. That record has the largest step in
        // a contiguous layout, so a shorter range there still begins at the same address and has
        // no gaps.
        if (k >= 1 && upper && !same(upper, d.Flags & 2, d.UpperBound))
            return false;
    }
    return true;
}

void VectorExpand_FreezeArgVariables(ILNode* expression, const ILNode* call) { Freeze(expression, call); }

// Leaves the argument naming a descriptor, either the one its array already has or a new one
// filled by a pointer assignment before the anchor.
void VectorExpand_MakeDescriptorArg(ILNode* g, ILNode* anchor)
{
    ILNode* x = IL_Op(g, 1);
    if (!x) {
        if (!opt_vexp_compati)
            VectorExpand_AbsentDescriptorArg(g);
        return;
    }
    // Has to come first, while the argument still holds the string whose length is wanted.
    if (IsStringTyped(g))
        InsertLengthArg(g, anchor, false);
    const DictSymbol* s = Is(x, IL_ID) ? SymbolOf(x) : nullptr;
    if (s && s->Array && s->Array->ArrayDescriptorSymbol) {
        IL_ReplaceNode(x, PE_MakeIdOfSymbol(s->Array->ArrayDescriptorSymbol));
        return;
    }
    const ArrayDict* shape = VectorExpand_ShapeOf(x, anchor);
    // An operand without a known shape gets a descriptor of rank 1.
    ArrayDict* dd = VectorExpand_NewDescriptorType(shape ? shape->NumOfDims : 1, true);
    const DictSymbol blank{};
    DictSymbol* q = Dict_NewSymbol(&blank);
    Dict_SetSymbolType(&q->Attribute, PE_TypeOfCode(ATTR_POINTER));
    Sym_SetKind(q, KIND_OBJECT);
    Sym_SetDeclaredType(q, DT_ARRAY_POINTER);
    Sym_SetClass(q, CLASS_AUTO);
    q->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    q->Array = dd;
    q->ByteOrBitSize = PointerSize;
    q->Boundary = (uint8_t)PointerSize;
    if (current_function) {
        q->FuncNo = current_function->FuncNo;
        // Pushed onto the front of the function's list of automatic symbols; outside a function it
        // stays unlinked.
        q->Next = current_function->AutoSymbolList;
        current_function->AutoSymbolList = q;
    }
    TypePair array_pointer = IL_GetNodeType(x);
    array_pointer.TypeCode |= TYPECODE_IS_ARRAY | TYPECODE_IS_POINTER;
    ILNode* target = PE_MakeIdOfSymbol(q);
    IL_SetNodeType(target, array_pointer.Attribute, array_pointer.TypeCode);
    ILNode* address = IL_NewNode(IL_ADDRESS);
    IL_SetNodeType(address, array_pointer.Attribute, array_pointer.TypeCode);
    // The operand moves from the argument to the address node, so it is detached before the
    // descriptor takes its place.
    IL_DetachNode(x);
    IL_SetOperand(g, 1, PE_MakeIdOfSymbol(dd->ArrayDescriptorSymbol));
    IL_SetOperand(address, 1, x);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, target);
    IL_SetOperand(assign, 2, address);
    // The assignment to the array pointer must run before the call reads the descriptor.
    VectorExpand_InsertBefore(anchor, assign);
}

void VectorExpand_AbsentDescriptorArg(ILNode* g)
{
    if (IsStringTyped(g))
        InsertLengthArg(g, nullptr, true);
    const DictSymbol blank{};
    DictSymbol* z = Dict_NewSymbol(&blank);
    const TypePair structure = PE_TypeOfCode(ATTR_STRUCTURE);
    Dict_SetSymbolType(&z->Attribute, structure);
    // Replaces the attribute set with the type by the size of the structure: 16 bytes with 8-byte
    // pointers. The node types below repeat this size and have to match it.
    z->Attribute = (uint32_t)(2 * PointerSize);
    Sym_SetKind(z, KIND_OBJECT);
    Sym_SetDeclaredType(z, DT_ARRAY_DESCRIPTOR);
    Sym_SetClass(z, CLASS_STATIC);
    z->TypeInfo |= TI_IS_STRUCT | TI_IS_COMPILER_GENERATED;
    z->ByteOrBitSize = 2 * PointerSize;
    z->Boundary = (uint8_t)PointerSize;
    if (current_function) {
        z->FuncNo = current_function->FuncNo;
        z->Next = current_function->StaticSymbolList;
        current_function->StaticSymbolList = z;
    }
    ILNode* id = PE_MakeIdOfSymbol(z);
    IL_SetNodeType(id, (uint32_t)(2 * PointerSize), structure.TypeCode);
    if (ILNode* old = IL_Op(g, 1)) {
        IL_DetachNode(old);
        IL_FreeTree(old);
    }
    IL_SetOperand(g, 1, id);
    IL_SetNodeType(g, (uint32_t)(2 * PointerSize), structure.TypeCode);
    // The structure itself is passed by address. With the descriptor request cleared, the argument
    // is not processed as one again.
    SetFlags(g, (Flags(g) | FLAG_BY_ADDRESS | FLAG_USED) & ~(FLAG_MAY_MODIFY | FLAG_DESCRIPTOR));
}
