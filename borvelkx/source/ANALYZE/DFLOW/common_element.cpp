/*
 * Elements of common arrays as variables of their own.  In the procedure step
 * of the interprocedural run, with ip_dflow,propagate_array on, the set-up
 * walk turns an element of a one-dimensional array member of a common area,
 * named by a constant index, into a reference of the area's pseudo member at
 * the element's offset: the value analysis then follows the element as it
 * follows a scalar.  The subscript that was replaced is kept until the
 * function's references become plain nodes again, so that a MIL compiled once
 * more (back,reuse_mil) names the element, not the area.
 */
#include <unordered_map>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IP_DFLOW/ipd_summary.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"

namespace {

/* the subscript each piece stood for, by piece */
std::unordered_map<const Object*, ILNode*> replaced;

bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

bool is_volatile(const DictSymbol* s) { return Sym_Is(s, TI_IS_VOLATILE_QUALIFIED); }

/* A common area is a structure of the common storage class laid out on the
 * storage list of the function or the unit; its members have the same
 * class. */
bool is_common_area(const DictSymbol* s)
{
    return s && Sym_Is(s, TI_IS_STRUCT) && !Sym_Is(s, TI_IS_UNION) && Sym_Class(s) == CLASS_FORMAL_EXTERN &&
           !s->Parent && !is_volatile(s);
}

/* The one dimension of a fixed shape, counted from its lower bound. */
bool fixed_single_dimension(const DictSymbol* s, int64_t* lower)
{
    const ArrayDict* a = s->Array;
    if (!Sym_Is(s, TI_IS_ARRAY) || !a || a->NumOfDims != 1 || (a->Flags & 3) || (a->Dims[0].Flags & 7) ||
        (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH))
        return false;
    *lower = (int64_t)a->Dims[0].LowerBound;
    return true;
}

} // namespace

bool Dflow_Common_Element_Replacement_On(void)
{
    return opt_back_ipo_available && opt_ip_dflow_exec && opt_ip_dflow_propagate_array && ipa_pass == IPD_PASS_PPA;
}

bool Dflow_Common_Element_Of_Subscript(const ILNode* subscript, Dflow_CommonElement* out)
{
    if (!subscript || IL_Kind(subscript) != IL_SUBSCRIPT_INDEX || IL_Op(subscript, 3))
        return false;
    const ILNode* base = IL_Op(subscript, 1);
    const ILNode* list = IL_Op(subscript, 2);
    if (!base || IL_Kind(base) != IL_ARRAY_BASE || !list || IL_Kind(list) != IL_SUBSCRIPT_LIST ||
        IL_ListLength(list) != 1)
        return false;
    int64_t index = 0;
    const ILNode* at = *IL_Elements(list).begin();
    if (!at || IL_Kind(at) != IL_CONST || !Hopt_GetIntConstValue(at, &index))
        return false;
    DictSymbol* member = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
    if (!member || !Is_Object_Symbol(member) || !is_member(member) || Sym_Class(member) != CLASS_FORMAL_EXTERN ||
        is_volatile(member) || Sym_Is(member, TI_IS_BIT_FIELD) || Sym_DeclaredType(member) == DT_POINTER)
        return false;
    int64_t lower = 0;
    if (!fixed_single_dimension(member, &lower))
        return false;
    /* the element is one scalar: an aggregate element is no variable */
    const TypePair type = IL_GetNodeType(subscript);
    const int32_t size = Attr_ByteSize(type);
    if (size <= 0 || (type.TypeCode & (TYPECODE_IS_STRUCTURE | TYPECODE_IS_ARRAY | TYPECODE_IS_VOLATILE)))
        return false;
    DictSymbol* area = member->Parent;
    if (!is_common_area(area) || !Hopt_IsInStaticList(area))
        return false;
    /* a member's area lists its members */
    if (!area->MemberList)
        DFLOW_ERROR("COMMON変数ではない？");
    const int64_t element = index - lower;
    if (element < 0 || (element + 1) * size > member->ByteOrBitSize)
        return false;
    out->Area = area;
    out->Member = member;
    out->Offset = (int32_t)(member->Location + element * size);
    out->Size = size;
    return true;
}

ILNode* Dflow_Replace_Common_Element(ILNode* subscript)
{
    Dflow_CommonElement e{};
    if (!Dflow_Common_Element_Of_Subscript(subscript, &e))
        return nullptr;
    int32_t kind = 0, partial = 0;
    if (!Get_Ref_Kind_Of_Node(subscript, &kind, &partial) || partial || kind == REF_ADDRESS)
        return nullptr;
    Object* area = Get_Object_Of_Symbol(e.Area);
    if (!area || area->AnalysisLevel == UNOPTIMIZABLE)
        return nullptr;
    Object* piece = Get_Pseudo_Member_Object(area, e.Offset, e.Size, area);
    const TypePair type = IL_GetNodeType(subscript);
    /* the element is named across procedures as its area is */
    if (!piece->Type.Attribute && !piece->Type.TypeCode)
        piece->Type = type;
    piece->LocationFlags |= area->LocationFlags & OLF_IsExternal;
    ILNode* ref = Make_Ref_Node_Of_Object(piece, kind);
    RP_SetType(RP(ref), TRUE_REF);
    if (kind == REF_DEFINE)
        RP(ref)->RefFlagWord |= RF_IsKillingDef;
    IL_SetNodeType(ref, type.Attribute, type.TypeCode);
    IL_SwapNodes(subscript, ref);
    IL_SetParent(subscript, nullptr);
    ILNode*& kept = replaced[piece];
    if (kept)
        IL_FreeTree(subscript);
    else
        kept = subscript;
    return ref;
}

ILNode* Dflow_Subscript_Of_Common_Element(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (!r || !r->Object || replaced.empty())
        return nullptr;
    const auto at = replaced.find(r->Object);
    return at == replaced.end() ? nullptr : IL_CopyTree(at->second);
}

void Dflow_Forget_Common_Elements(void) { replaced.clear(); }
