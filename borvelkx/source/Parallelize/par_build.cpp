/*
 * The parallelizer's IL node constructors and its deferred-free list.
 */
#include "Parallelize/par_build.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"

namespace {

// One entry of the deferred-free list. Cells come from PAR_MemSection and are not released one by
// one; freeing the trees only drops the list's head.
struct DeferredCell {
    ILNode* tree;
    DeferredCell* next;
};

// Shared by Par_DeferFreeTree and Par_FreeDeferredTrees, newest entry first, null when empty. Its
// cells live in PAR_MemSection, so the list has to be emptied before that section goes away.
DeferredCell* deferred_head = nullptr;

constexpr const char* SOURCE = "Parallelize/parallel_node";

void set_type(ILNode* node, TypePair t) { IL_SetNodeType(node, t.Attribute, t.TypeCode); }
void set_code(ILNode* node, int32_t code) { set_type(node, Par_TypePairOfAttr(code)); }

// A null operand is stored as it is and just gets no parent link. The parent link of a given
// operand is overwritten, so it should no longer belong to another node.
void link_operand(ILNode* node, int i, ILNode* op)
{
    IL_SetOp(node, i, op);
    if (op)
        IL_SetParent(op, node);
}

/* The node takes the ATTR code of the operand's type. */
void copy_type(ILNode* node, const ILNode* from) { set_code(node, Attr_CodeOfType(IL_GetNodeType(from))); }

int32_t symbol_code(const DictSymbol* symbol) { return Attr_CodeOfType(Dict_GetSymbolType(&symbol->Attribute)); }

ILNode* const_node(const Csym* constant, int32_t code)
{
    ILNode* n = MakeConstNodeOfCsym(constant, code);
    set_code(n, code);
    return n;
}

} // namespace

ILNode* Par_NewUnaryNode(int32_t kind, ILNode* op1)
{
    ILNode* n = IL_NewNode(kind);
    link_operand(n, 1, op1);
    return n;
}

ILNode* Par_NewBinaryNode(int32_t kind, ILNode* op1, ILNode* op2)
{
    ILNode* n = IL_NewNode(kind);
    link_operand(n, 1, op1);
    link_operand(n, 2, op2);
    return n;
}

ILNode* Par_NewTypedUnaryNode(int32_t kind, ILNode* op1)
{
    ILNode* n = Par_NewUnaryNode(kind, op1);
    copy_type(n, op1);
    return n;
}

// Only op1 decides the type; op2 is neither compared nor converted. An ASSIGN therefore takes the
// type of its target, whatever the type of the assigned value.
ILNode* Par_NewTypedBinaryNode(int32_t kind, ILNode* op1, ILNode* op2)
{
    ILNode* n = Par_NewBinaryNode(kind, op1, op2);
    copy_type(n, op1);
    return n;
}

int32_t Par_IndexAttrCode(void) { return opt_par_64bit_mode ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

// Attr_FromAttrCode fills the attribute through the pointer and returns the type code; the pointer
// and structure bits are added on top for those two codes.
TypePair Par_TypePairOfAttr(int32_t code)
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    return t;
}

TypePair Par_SymbolTypePair(const DictSymbol* symbol)
{
    const TypePair t = Dict_GetSymbolType(&symbol->Attribute);
    // Only complex symbols go further: ATTR_COMPLEX_16, for example, yields the pair of
    // ATTR_FLOAT_8, one of its two halves.
    if (Attr_KindOfType(t) != ATTR_KIND_COMPLEX)
        return t;
    const int32_t code = Attr_CodeOfType(t);
    switch (code) {
    case ATTR_COMPLEX_8: return Par_TypePairOfAttr(ATTR_FLOAT_4);
    case ATTR_COMPLEX_16: return Par_TypePairOfAttr(ATTR_FLOAT_8);
    case ATTR_COMPLEX_32: return Par_TypePairOfAttr(ATTR_FLOAT_16);
    default:
        LogicalError(SOURCE, 604, 1, "COMPLEXのシンボル辞書がおかしい", nullptr);
        return Par_TypePairOfAttr(code);
    }
}

ILNode* Par_NewCompNode(ILNode* op1, ILNode* op2, int32_t code)
{
    ILNode* n = Par_NewBinaryNode(IL_COMP, op1, op2);
    // The result has the index type even when the operands are floating or of another size.
    set_code(n, Par_IndexAttrCode());
    IL_SetWord32(n, 3, code & 0xF);
    return n;
}

ILNode* Par_NewSubscriptIndexNode(TypePair type, ILNode* op1, ILNode* op2)
{
    ILNode* n = Par_NewBinaryNode(IL_SUBSCRIPT_INDEX, op1, op2);
    set_type(n, type);
    return n;
}

ILNode* Par_NewSubscriptListNode(ILNode* first)
{
    ILNode* n = IL_NewNode(IL_SUBSCRIPT_LIST);
    IL_ListAppend(n, first);
    return n;
}

ILNode* Par_NewArrayBaseNode(DictSymbol* symbol)
{
    ILNode* n = IL_NewNode(IL_ARRAY_BASE);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol);
    // The base itself is an address; the element type is carried by the SUBSCRIPT_INDEX built over
    // it.
    set_code(n, ATTR_POINTER);
    return n;
}

ILNode* Par_NewArrayCastNode(ILNode* op1, ILNode* op2)
{
    ILNode* n = Par_NewBinaryNode(IL_ARRAY_CAST, op1, op2);
    set_code(n, ATTR_POINTER);
    return n;
}

ILNode* Par_NewIndirectNode(TypePair type, ILNode* op1, ILNode* op2)
{
    ILNode* n = Par_NewBinaryNode(IL_INDIRECT, op1, op2);
    set_type(n, type);
    return n;
}

ILNode* Par_NewAddressNode(ILNode* op1)
{
    ILNode* n = Par_NewUnaryNode(IL_ADDRESS, op1);
    set_code(n, ATTR_POINTER);
    return n;
}

ILNode* Par_MakeUnsignedConstNode(uint32_t value, int32_t code)
{
    // The 0 is the upper half of the value: 0xFFFFFFFF with an 8-byte code stays 4294967295
    // instead of becoming -1.
    return const_node(Dict_LookupIntConst(code, value, 0), code);
}

ILNode* Par_MakeFloatConstNode(double value, int32_t code)
{
    return const_node(Dict_LookupFloatConst(code, value), code);
}

ILNode* Par_NewIdNode(DictSymbol* symbol)
{
    ILNode* n = IL_NewNode(IL_ID);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol);
    set_code(n, symbol_code(symbol));
    return n;
}

ILNode* Par_NewLibCallNode(DictSymbol* function, ILNode* arguments)
{
    ILNode* n = Par_NewBinaryNode(IL_LIB_CALL, arguments, Par_NewIdNode(function));
    set_code(n, symbol_code(function));
    return n;
}

ILNode* Par_NewForkNode(DictSymbol* function)
{
    ILNode* id = Par_NewIdNode(function);
    // Par_NewIdNode typed the ID from the symbol; a FORK takes the function's address, so that
    // type is replaced.
    set_code(id, ATTR_POINTER);
    ILNode* effects = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), REF_DEFINE_AND_USE);
    RP_SetType(RP(effects), DUMMY_REF);
    return Par_NewBinaryNode(IL_FORK, id, effects);
}

ILNode* Par_NewTempNode(TypePair type)
{
    ILNode* n = IL_NewNode(IL_TEMP);
    set_type(n, type);
    return n;
}

ILNode* Par_NewArrayElementNode(DictSymbol* array, const ILNode* expression)
{
    const ArrayDict* dims = array ? array->Array : nullptr;
    if (!dims)
        LogicalError(SOURCE, 685, 1, "arrayがNULL", nullptr);
    ILNode* list = nullptr;
    for (int32_t i = 0; i < dims->NumOfDims; ++i) {
        const ArrayDimension& d = dims->Dims[i];
        // With flag 4 set, LowerBound holds a symbol pointer instead of a number, so the subscript
        // becomes an ID. Bounds 1 and a variable n give the list (1, n).
        ILNode* bound = (d.Flags & 4u) ? Par_NewIdNode(reinterpret_cast<DictSymbol*>(d.LowerBound))
                                       : Par_MakeIntConstNode((int32_t)d.LowerBound, Par_IndexAttrCode());
        if (!list)
            list = Par_NewSubscriptListNode(bound);
        else
            IL_ListAppend(list, bound);
    }
    ILNode* n = Par_NewSubscriptIndexNode(Par_TypePairOfAttr(symbol_code(array)), Par_NewArrayBaseNode(array), list);
    // Copied so that the caller keeps its own expression tree, which would otherwise be relinked
    // under this node.
    link_operand(n, 3, IL_CopyTree(expression));
    return n;
}

ILNode* Par_NewBarrierNode(int32_t code, bool flag_a, bool flag_b)
{
    ILNode* n = IL_NewNode(IL_BARRIER);
    // Clears bits 10 to 14 before setting them. Code 5 with only flag_a gives 0x5000 | 0x800 =
    // 0x5800; a code above 7 loses its upper bits.
    uint32_t h = IL_Header(n) & ~(0x1Fu << 10);
    h |= ((uint32_t)code & 7u) << 12;
    if (flag_a)
        h |= 1u << 11;
    if (flag_b)
        h |= 1u << 10;
    IL_SetHeader(n, h);
    return n;
}

// The tree stays linked and readable until Par_FreeDeferredTrees runs. A tree must not be deferred
// before another that still contains it: the outer one is freed first and takes the inner one
// along.
void Par_DeferFreeTree(ILNode* tree)
{
    auto* cell = static_cast<DeferredCell*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(DeferredCell)));
    cell->tree = tree;
    cell->next = deferred_head;
    deferred_head = cell;
}

void Par_FreeDeferredTrees(void)
{
    for (DeferredCell* c = deferred_head; c; c = c->next) {
        // Detached first, so that no surviving parent keeps pointing at freed nodes.
        IL_DetachNode(c->tree);
        // Post-order frees the operands before their node, whose links the walk still needs to
        // reach them.
        IL_WalkTreePostOrder(c->tree, IL_FreeNode);
    }
    deferred_head = nullptr;
}
