/*
 * Folding of the generator's integer expressions, and the common private
 * and result areas.
 */
#include "Parallelize/par_fold.h"

#include <cstdint>

#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Storage/toc_support.h"

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

int32_t code_of(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }

bool foldable_kind(int32_t kind)
{
    switch (kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV:
    case IL_MAX:
    case IL_MIN: return true;
    default: return false;
    }
}

/* The smallest value of a signed integer code, for the one quotient that
 * does not fit; none for the other codes. */
bool signed_minimum(int32_t code, int64_t* min)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: *min = INT8_MIN; return true;
    case ATTR_SIGNED_INT_2: *min = INT16_MIN; return true;
    case ATTR_SIGNED_INT_4: *min = INT32_MIN; return true;
    case ATTR_SIGNED_INT_8: *min = INT64_MIN; return true;
    default: return false;
    }
}

/* r stands for n from now on: it takes n's place, and n goes with what
 * remains below it. */
ILNode* replace(ILNode* n, ILNode* r)
{
    if (IL_Parent(r) == n)
        IL_DetachNode(r);
    if (IL_ParentThroughLinks(n))
        IL_SwapNodes(n, r);
    IL_FreeTree(n);
    return r;
}

ILNode* fold_node(ILNode* n)
{
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    if (!a || !b)
        return n;
    const int32_t code = code_of(n);
    if (code_of(a) != code || code_of(b) != code)
        return n;
    int64_t x = 0, y = 0;
    const bool ca = Hopt_GetIntConstValue(a, &x), cb = Hopt_GetIntConstValue(b, &y);
    /* wrapping arithmetic: the constant keeps the node's width */
    const auto ux = (uint64_t)x, uy = (uint64_t)y;
    switch (IL_Kind(n)) {
    case IL_ADD:
        if (ca && cb)
            return replace(n, Par_MakeIntConstNode((int64_t)(ux + uy), code));
        if (ca && x == 0)
            return replace(n, b);
        if (cb && y == 0)
            return replace(n, a);
        return n;
    case IL_SUB:
        if (ca && cb)
            return replace(n, Par_MakeIntConstNode((int64_t)(ux - uy), code));
        if (cb && y == 0)
            return replace(n, a);
        return n;
    case IL_MUL:
        if (ca && cb)
            return replace(n, Par_MakeIntConstNode((int64_t)(ux * uy), code));
        if ((ca && x == 0) || (cb && y == 0))
            return replace(n, Par_MakeIntConstNode(0, code));
        if (ca && x == 1)
            return replace(n, b);
        if (cb && y == 1)
            return replace(n, a);
        return n;
    case IL_DIV: {
        if (ca && cb) {
            int64_t min = 0;
            if (y == 0 || (y == -1 && signed_minimum(code, &min) && x == min))
                return n;
            return replace(n, Par_MakeIntConstNode(x / y, code));
        }
        if (cb && y == 1)
            return replace(n, a);
        return n;
    }
    case IL_MAX:
        if (ca && cb)
            return replace(n, x >= y ? a : b);
        return n;
    case IL_MIN:
        if (ca && cb)
            return replace(n, x <= y ? a : b);
        return n;
    default: return n;
    }
}

/* --- the common areas ----------------------------------------------------- */

constexpr const char* AREA_NAMES[2] = {"_common_result_area", "_common_private_area"};
constexpr const char* STRUCT_NAMES[2] = {"_common_result_struct", "_common_private_struct"};

/* The areas of a unit: a new unit (its file scope, or a new dictionary)
 * starts afresh, and every function of a unit shares them. */
struct Areas {
    DictSymbol* area[2] = {};
    DictSymbol* structure[2] = {};
};
DictionaryBound<Areas> kept_areas;

/* The areas of the unit being compiled. */
Areas& areas() { return kept_areas.of(unit_root); }

/* A unit-level aggregate of the common areas (its size grows with its
 * members).  The areas are statics of the unit: an external definition
 * of the same name in every unit with parallel loops would be defined
 * twice in a program of two such units, and each unit's loops only share
 * storage among themselves. */
DictSymbol* new_aggregate(const char* name, uint32_t flags)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED | flags;
    s->Attribute = 0;
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_STRING));
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    s->Boundary = 8;
    s->ByteOrBitSize = 0;
    if (unit_root)
        s->FuncNo = unit_root->FuncNo;
    return s;
}

void set_size(DictSymbol* s, int32_t size)
{
    s->ByteOrBitSize = size;
    s->Attribute = (uint32_t)size; /* a string's attribute is its length */
}

DictSymbol* area_of(int32_t kind)
{
    DictSymbol*& a = areas().area[kind];
    if (a)
        return a;
    a = new_aggregate(AREA_NAMES[kind], TI_IS_UNION);
    if (kind == PAR_PRIVATE_AREA)
        a->SymbolFlags |= SF_IS_TASK_LOCAL;
    if (unit_root) {
        a->Next = unit_root->StaticSymbolList;
        unit_root->StaticSymbolList = a;
    }
    if (kind == PAR_RESULT_AREA && (opt_par_ppc || opt_ips_ppc))
        Toc_GetAccessKind(a);
    return a;
}

DictSymbol* structure_of(int32_t kind)
{
    DictSymbol*& s = areas().structure[kind];
    if (s)
        return s;
    DictSymbol* a = area_of(kind);
    s = new_aggregate(STRUCT_NAMES[kind], TI_IS_STRUCT | TI_IS_UNION_MEMBER);
    s->StructNestLevel = 1;
    s->Parent = a;
    s->Next = a->MemberList;
    a->MemberList = s;
    return s;
}

} // namespace

ILNode* Par_FoldExp(ILNode* e)
{
    if (!e)
        return e;
    if (!IL_HasWalkableShape(e))
        LogicalError(SOURCE, __LINE__, 1, "ノードの子供情報がおかしい", nullptr);
    IL_ForEachChild(e, [](ILNode* child) { Par_FoldExp(child); });
    return foldable_kind(IL_Kind(e)) ? fold_node(e) : e;
}

void Par_PlaceInPrivateArea(DictSymbol* symbol, int32_t kind)
{
    if (!symbol || (kind != PAR_RESULT_AREA && kind != PAR_PRIVATE_AREA))
        LogicalError(SOURCE, __LINE__, 1, "共通領域に置けない", nullptr);
    DictSymbol* a = area_of(kind);
    DictSymbol* s = structure_of(kind);
    DictSymbol** at = &s->MemberList;
    while (*at)
        at = &(*at)->Next;
    *at = symbol;
    symbol->Next = nullptr;
    symbol->StructNestLevel = 2;
    symbol->TypeInfo |= TI_IS_STRUCT_MEMBER;
    symbol->Parent = s;
    symbol->Location = s->ByteOrBitSize;
    set_size(s, (symbol->Location + symbol->ByteOrBitSize + 7) / 8 * 8);
    if (a->ByteOrBitSize < s->ByteOrBitSize)
        set_size(a, s->ByteOrBitSize);
}

DictSymbol* Par_PrivateArea(int32_t kind)
{
    return kind == PAR_RESULT_AREA || kind == PAR_PRIVATE_AREA ? areas().area[kind] : nullptr;
}

void Par_ForgetAreaStructures(void)
{
    Areas& a = areas();
    a.structure[0] = a.structure[1] = nullptr;
}

void Par_ForgetPrivateAreas(void)
{
    kept_areas.forget();
}
