/*
 * Keeps a list of work arrays with the statement that last used each, so that a later statement
 * can take one over instead of needing a new array, and builds small assignment nodes.
 * VectorExpand_NoteWorkArray enters arrays and VectorExpand_FindReusableWorkArray searches them,
 * newest first, by element code and constant shape. The entries come from the phase's memory
 * section, so clearing the list only drops the head pointer.
 */
#include "VectorExpand/vexp_work_array.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Dict/dict_builders.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct ReuseEntry {
    DictSymbol* symbol;
    ILNode* stmt; /* the statement head of its last use */
    ReuseEntry* next;
};

ReuseEntry* reuse_list = nullptr;

/* The type code that reuse compares: pointers and structures by their kind. */
int32_t ElementCode(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(s), s->Attribute);
}

constexpr uint32_t ADJUSTABLE_DIM = 7u; /* multiplier, upper and lower bound */

bool SameConstantShape(const ArrayDict* a, const ArrayDict* b)
{
    if (!a || !b || a->NumOfDims != b->NumOfDims)
        return false;
    for (int32_t k = 0; k < a->NumOfDims; ++k) {
        const ArrayDimension& x = a->Dims[k];
        const ArrayDimension& y = b->Dims[k];
        // With one of these bits set the field may hold a symbol pointer instead of a number, so
        // comparing the values would say nothing about the size.
        if ((x.Flags | y.Flags) & ADJUSTABLE_DIM)
            return false;
        if (x.Multiplier != y.Multiplier || x.UpperBound != y.UpperBound || x.LowerBound != y.LowerBound)
            return false;
    }
    return true;
}

ILNode* Link(ILNode* parent, int op, ILNode* child)
{
    IL_SetOp(parent, op, child);
    if (child)
        IL_SetParent(child, parent);
    return parent;
}

} // namespace

void VectorExpand_ClearReuseList(void) { reuse_list = nullptr; }

void VectorExpand_NoteWorkArray(DictSymbol* symbol, ILNode* stmt)
{
    if (!VectorExpandPhaseWork)
        LOGICAL_ERROR(1, "作業領域がない。");
    auto* e = static_cast<ReuseEntry*>(AllocSectionMemZero(VectorExpandPhaseWork, (int32_t)sizeof(ReuseEntry)));
    e->symbol = symbol;
    e->stmt = stmt;
    e->next = reuse_list;
    reuse_list = e;
}

DictSymbol* VectorExpand_FindReusableWorkArray(const DictSymbol* symbol, ILNode* stmt)
{
    if (!symbol)
        LOGICAL_ERROR(1, "シンボルがNULL。");
    for (ReuseEntry* e = reuse_list; e; e = e->next) {
        const DictSymbol* c = e->symbol;
        // An array already taken for this statement is passed over, since its contents are still
        // in use there. If the list holds one fitting array, a first request for stmt returns it
        // and marks it, and a second request for the same stmt returns null.
        if (e->stmt == stmt || ElementCode(c) != ElementCode(symbol) || !SameConstantShape(c->Array, symbol->Array))
            continue;
        e->stmt = stmt;
        return e->symbol;
    }
    return nullptr;
}

ILNode* VectorExpand_NewAssignFor(const ILNode* expression)
{
    if (!expression)
        LOGICAL_ERROR(1, "ノードがNULL。");
    const bool string = Attr_KindOfType(IL_GetNodeType(expression)) == ATTR_KIND_STRING;
    return IL_NewNode(string ? IL_STR_ASSIGN : IL_ASSIGN);
}

// Both arguments are linked in as they are, not copied, so neither may still belong to another
// tree; VectorExpand_DimView passes a copy of its array for this reason.
ILNode* VectorExpand_MakeAddressAssign(ILNode* lhs, ILNode* expression)
{
    if (!lhs || !expression)
        LOGICAL_ERROR(1, "ノードがNULL。");
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    ILNode* address = Link(IL_NewNode(IL_ADDRESS), 1, expression);
    IL_SetNodeType(address, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
    ILNode* assign = Link(Link(IL_NewNode(IL_ASSIGN), 1, lhs), 2, address);
    const TypePair t = IL_GetNodeType(lhs);
    IL_SetNodeType(assign, t.Attribute, t.TypeCode);
    return assign;
}
