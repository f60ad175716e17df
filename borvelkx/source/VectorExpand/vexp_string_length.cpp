/*
 * Finds the symbol that holds the run-time length of a character expression whose type leaves the
 * length open. The main switch either reads a length symbol already attached to the tree or builds
 * the length in a new temporary assigned before the anchor statement. Concatenations and array
 * constructors have their own routines, which call back into the switch for their operands or
 * items, so nested expressions resolve recursively. Asking for a length can therefore insert
 * statements and, for a substring, alter the expression itself. An expression that fits no case
 * ends in a logical error, not in a null result.
 */
#include "VectorExpand/vexp_string_length.h"

#include <cstring>
#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_constructor.h"
#include "VectorExpand/vexp_services.h"

namespace {

// Stands in the Attribute of a string type in place of a length; any other value there is used as
// the constant length.
constexpr uint32_t kOpenLength = 0xFFFFFFFFu;

// Must not return: callers use the checked pointer straight afterwards, and switch cases that end
// here have no break.
[[noreturn]] void LengthError(const char* text) { LOGICAL_ERROR(1, text); }

bool IsOpenString(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    return Attr_KindOfType(t) == ATTR_KIND_STRING && t.Attribute == kOpenLength;
}

DictSymbol* SymbolOf(const ILNode* n)
{
    DictSymbol* s = n ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) : nullptr;
    if (!s)
        LengthError("シンボルがない。");
    return s;
}

DictSymbol* LengthSymbolOf(const ILNode* n)
{
    DictSymbol* s = SymbolOf(n);
    if (!s->StringLengthSymbol)
        LengthError("文字長シンボルがない。");
    return s->StringLengthSymbol;
}

/* The expression of the last argument: the result the call was given. */
ILNode* ResultArgument(const ILNode* call)
{
    const ILNode* list = IL_Op(call, 1);
    if (!list || IL_Kind(list) != IL_ARG_LIST || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE) || !IL_ListLast(list))
        LengthError("関数呼び出しに文字長シンボルがない。");
    ILNode* a = IL_ListLast(list);
    ILNode* e = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : a;
    if (!e)
        LengthError("関数呼び出しに文字長シンボルがない。");
    return e;
}

// For an array result the last argument is the array, whose symbol carries a length symbol; for a
// scalar result the symbol of that argument is itself taken as the length.
DictSymbol* CallLength(const ILNode* call)
{
    const ILNode* result = ResultArgument(call);
    const bool array = IL_GetNodeType(call).TypeCode & TYPECODE_IS_ARRAY;
    return array ? LengthSymbolOf(result) : SymbolOf(result);
}

/* The n-th argument expression (from 1) of a library call, or null. */
ILNode* Argument(const ILNode* call, int n)
{
    const ILNode* list = IL_Op(call, 1);
    int i = 0;
    for (ILNode* a = list ? IL_ListFirst(list) : nullptr; a; a = IL_NextElement(a))
        if (++i == n)
            return IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : a;
    return nullptr;
}

// Yields an empty string when there is no name, so callers can pass the result to strcmp
// unchecked.
const char* RoutineName(const ILNode* call)
{
    const ILNode* id = IL_Op(call, 2);
    const DictSymbol* s = id ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
    return s && s->Ident ? s->Ident->text : "";
}

// A type with Attribute 5 gives the constant 5 and inserts nothing; an open one gives an ID of its
// length symbol, which may first insert statements before the anchor.
ILNode* OperandLength(ILNode* operand, ILNode* anchor)
{
    const TypePair t = IL_GetNodeType(operand);
    if (t.Attribute != kOpenLength)
        return VectorExpand_IndexConst((int32_t)t.Attribute);
    return PE_MakeIdOfSymbol(VectorExpand_StringLengthOf(operand, anchor));
}

} // namespace

DictSymbol* VectorExpand_StringLengthOf(ILNode* expression, ILNode* anchor)
{
    if (!expression || !IsOpenString(expression))
        LengthError("可変長文字列でない。");
    switch (IL_Kind(expression)) {
    case IL_ID:
    case IL_ARRAY_BASE: return LengthSymbolOf(expression);
    case IL_INDIRECT: return LengthSymbolOf(IL_Op(expression, 2));
    case IL_SUBSCRIPT_INDEX: {
        const ILNode* base = IL_Op(expression, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE)
            return LengthSymbolOf(base);
        if (base && IL_Kind(base) == IL_ARRAY_CAST) {
            const ILNode* inner = IL_Op(base, 1);
            if (inner && IL_Kind(inner) == IL_ID)
                return LengthSymbolOf(inner);
            if (inner && (IL_Kind(inner) == IL_INDIRECT || IL_Kind(inner) == IL_MEMBER))
                return LengthSymbolOf(IL_Op(inner, 2));
        }
        LengthError("不適切な文字列式。");
    }
    case IL_CALL: return CallLength(expression);
    case IL_LIB_CALL: {
        if (!(IL_GetNodeType(expression).TypeCode & TYPECODE_IS_ARRAY))
            return CallLength(expression);
        const char* name = RoutineName(expression);
        // The length comes from the second argument. If that is missing or has a fixed length, the
        // check at the top of the recursive call raises the error.
        if (std::strcmp(name, "_tk_transfer") == 0)
            return VectorExpand_StringLengthOf(Argument(expression, 2), anchor);
        if (std::strcmp(name, "_tk_conc") == 0)
            return VectorExpand_ConcatLength(expression, anchor);
        // For other array-valued library calls the first open string in argument order decides;
        // fixed-length arguments before it are passed over.
        const ILNode* list = IL_Op(expression, 1);
        for (ILNode* e = list ? IL_ListFirst(list) : nullptr; e; e = IL_NextElement(e)) {
            ILNode* v = IL_Kind(e) == IL_ARG ? IL_Op(e, 1) : e;
            if (v && IsOpenString(v))
                return VectorExpand_StringLengthOf(v, anchor);
        }
        LengthError("引数に可変長文字列がない。");
    }
    case IL_ARRAY_CONSTRUCT:
        return VectorExpand_ConstructorStringLength(IL_Op(expression, 1), anchor);
    case IL_SUBSTR: {
        ILNode* length = IL_Op(expression, 3);
        if (!length)
            LengthError("部分文字列の長さがない。");
        // The length is computed once into a temporary, and an ID of it replaces the operand. A
        // later request on the same substring then finds an ID and returns the same symbol without
        // another assignment.
        if (IL_Kind(length) != IL_ID) {
            IL_DetachNode(length);
            DictSymbol* t = VectorExpand_AssignToNewTemp(length, anchor);
            ILNode* id = PE_MakeIdOfSymbol(t);
            const TypePair it = PE_TypeOfCode(VectorExpand_IndexCode());
            IL_SetNodeType(id, it.Attribute, it.TypeCode);
            IL_SetOp(expression, 3, id);
            IL_SetParent(id, expression);
            return t;
        }
        return SymbolOf(length);
    }
    default: LengthError("不適切な文字列式。");
    }
}

// For operands of length 5 and open length n this assigns t = 5 + n before the anchor and returns
// t. The operand lengths are obtained before the sum is assigned, so temporaries they need already
// have their values.
DictSymbol* VectorExpand_ConcatLength(ILNode* call, ILNode* anchor)
{
    ILNode* first = Argument(call, 1);
    ILNode* second = Argument(call, 2);
    if (!first || !second)
        LengthError("連結の引数がない。");
    ILNode* sum = IL_NewNode(IL_ADD);
    const TypePair it = PE_TypeOfCode(VectorExpand_IndexCode());
    IL_SetNodeType(sum, it.Attribute, it.TypeCode);
    ILNode* a = OperandLength(first, anchor);
    ILNode* b = OperandLength(second, anchor);
    IL_SetOp(sum, 1, a);
    IL_SetParent(a, sum);
    IL_SetOp(sum, 2, b);
    IL_SetParent(b, sum);
    return VectorExpand_AssignToNewTemp(sum, anchor);
}

bool VectorExpand_IsFreeCall(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIB_CALL)
        return false;
    const char* name = RoutineName(node);
    return std::strcmp(name, "_tk_dealloc") == 0 || std::strcmp(name, "_tk_autofree") == 0;
}

namespace {

/* The implied-DO variable that VectorExpand_IsLoopVarRef looks for, during one test. */
const DictSymbol* tested_loop_var = nullptr;

/* A value of a constructor's list: a typed node of a kind other than void;
 * assignments and untyped nodes are statements put into the list. */
bool IsValueItem(const ILNode* e)
{
    // Null counts as no value, so callers may pass the successor of the last element.
    if (!e || !IL_KindTable[IL_Kind(e)].typed || IL_Kind(e) == IL_ASSIGN || IL_Kind(e) == IL_STR_ASSIGN)
        return false;
    return Attr_KindOfType(IL_GetNodeType(e)) != 0;
}

/* The variable of an implied DO: the ID that its loop parameters start with. */
const DictSymbol* LoopVariable(const ILNode* implied_do)
{
    const ILNode* head = IL_Op(implied_do, 1);
    const ILNode* v = head ? IL_Op(head, 1) : nullptr;
    return v && IL_Kind(v) == IL_ID ? IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL) : nullptr;
}

// Inserts a copy, so the constructor keeps its own statement.
void Replay(const ILNode* e, ILNode* anchor) { VectorExpand_InsertBefore(anchor, IL_CopyTree(e)); }

} // namespace

bool VectorExpand_IsLoopVarRef(const ILNode* n)
{
    // The final test keeps a node without a symbol from matching when no variable is being tested.
    return n && (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_ARRAY_BASE) &&
           IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) == tested_loop_var && tested_loop_var;
}

// Tests each enclosing implied DO from the inside out. The variable goes to the tree predicate
// through tested_loop_var, which is reset after each test, so tests must not be nested.
bool VectorExpand_DependsOnImpliedDoVar(const ILNode* node)
{
    for (const ILNode* p = IL_ParentThroughLinks(node); p; p = IL_ParentThroughLinks(p)) {
        if (IL_Kind(p) != IL_IMPLIED_DO)
            continue;
        tested_loop_var = LoopVariable(p);
        const bool uses = VectorExpand_TreeAny(node, VectorExpand_IsLoopVarRef);
        tested_loop_var = nullptr;
        if (uses)
            return true;
    }
    return false;
}

void VectorExpand_InitImpliedDoVars(const ILNode* node, ILNode* anchor)
{
    std::vector<const ILNode*> loops;
    for (const ILNode* p = IL_ParentThroughLinks(node); p; p = IL_ParentThroughLinks(p))
        if (IL_Kind(p) == IL_IMPLIED_DO)
            loops.push_back(p);
    // The loops were gathered innermost first, so walking backwards sets outer variables first; an
    // inner start value may use them. With j nested in i, the start of i is inserted before that
    // of j.
    for (size_t k = loops.size(); k-- > 0;)
        VectorExpand_InsertBefore(anchor, VectorExpand_ImpliedDoStart(loops[k]));
}

// Picks one value to supply the length and copies the statements around it to the anchor. For the
// items t = f(), v, free(t), w, it copies the assignment, takes the length of v, copies the free
// and stops.
DictSymbol* VectorExpand_ConstructorStringLength(ILNode* items, ILNode* anchor)
{
    ILNode* list = items;
    ILNode* value = nullptr;
    while (list && !value) {
        ILNode* enter = nullptr;
        for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
            if (IL_Kind(e) == IL_IMPLIED_DO) {
                // An implied DO directly followed by a value is passed over, since that value
                // gives the length without entering the loop.
                if (IsValueItem(IL_NextElement(e)))
                    continue;
                enter = e;
                break;
            }
            if (IsValueItem(e)) {
                value = e;
                break;
            }
        }
        if (value || !enter)
            break;
        list = IL_Op(enter, 2);
    }
    if (!value)
        LengthError("長さを求める要素がない。");
    bool initialised = false;
    for (ILNode* e = IL_ListFirst(list); e && e != value; e = IL_NextElement(e)) {
        if (VectorExpand_IsFreeCall(e))
            continue;
        // Statements using a loop variable run outside the loop here, so the variables first get
        // their start values. Once is enough, because all items of this list share the same
        // enclosing loops.
        if (!initialised && VectorExpand_DependsOnImpliedDoVar(e)) {
            VectorExpand_InitImpliedDoVars(e, anchor);
            initialised = true;
        }
        Replay(e, anchor);
    }
    DictSymbol* length = VectorExpand_StringLengthOf(value, anchor);
    // Runs after the length is obtained, so that a copied free cannot precede the statements that
    // compute it. Copying ends at the next value or just after the first free call.
    for (ILNode* e = IL_NextElement(value); e && !IsValueItem(e); e = IL_NextElement(e)) {
        Replay(e, anchor);
        if (VectorExpand_IsFreeCall(e))
            break;
    }
    return length;
}
