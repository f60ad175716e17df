/*
 * Reference-node editing.  The optimizers and IL generators never build
 * reference nodes by hand: they ask here for a reference of an Object or a
 * symbol, of a piece of a wider reference, for a copy, or for the LIL form of a
 * MIL reference.  Every node made here starts dangling on its Object's list;
 * putting it into a tree and registering it is the caller's business.  A
 * derived reference (a piece, a replacement, a copy) takes its access
 * attributes from its source.
 */
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

int32_t Dflow_AliasesMade;

namespace {

/* Register words of the LIL reference kinds: required register in bits 0-9;
 * LIL_OPT_ID keeps the part in bits 10-13 and the leaf's register mark in bit
 * 14, LIL_OPT_TEMP IsGlobalTmp in bit 10, IsLastRef in 11, the mark in 12 and
 * the part in bits 13-16. */
constexpr uintptr_t kLilIdFreshWord = (uintptr_t)DFLOW_WHOLE_REGISTER << 10;
constexpr uintptr_t kLilTempFreshWord = (1u << 10) | ((uintptr_t)DFLOW_WHOLE_REGISTER << 13);

/* The alias kind of Set_Alias_RefPoint for an alias list entry. */
int32_t alias_kind_of(const AliasEntry* e)
{
    if (e->AliasFlags & ALIAS_MAY)
        return 1;
    if (e->AliasFlags & ALIAS_MUST)
        return 2;
    if (e->AliasFlags & ALIAS_STATIC)
        return 0;
    return -1;
}

/* Sets the reference level from a reference node's kind for the life of the
 * object, and restores it after. */
struct LevelOfNode {
    int32_t saved;
    explicit LevelOfNode(const ILNode* ref) : saved(Dflow_IsMilLevel)
    {
        switch (IL_Kind(ref)) {
        case IL_OPT_ID:
        case IL_OPT_TEMP: Dflow_IsMilLevel = 1; break;
        case IL_LIL_OPT_ID:
        case IL_LIL_OPT_TEMP:
        case IL_OPT_REG: Dflow_IsMilLevel = 0; break;
        default: DFLOW_ERROR("参照テーブルではない");
        }
    }
    ~LevelOfNode() { Dflow_IsMilLevel = saved; }
    LevelOfNode(const LevelOfNode&) = delete;
    LevelOfNode& operator=(const LevelOfNode&) = delete;
};

/* The finishing steps shared by the two splits: a MIL piece made while the
 * level is LIL is lowered, the subscript vector and access attributes come from
 * the source. */
ILNode* finish_split(ILNode* source, ILNode* piece)
{
    if (!Dflow_IsMilLevel && (IL_Kind(piece) == IL_OPT_ID || IL_Kind(piece) == IL_OPT_TEMP)) {
        ILNode* lowered = Convert_Ref_Node_To_LIL(piece);
        IL_FreeNode(piece);
        piece = lowered;
    }
    if (opt_aflow_execute)
        RP(piece)->SNF_Vector = RP(source)->SNF_Vector;
    Copy_Access_Info(source, piece);
    return piece;
}

/* A memory constant is split through a use reference of its Object. */
ILNode* reference_of_split_source(ILNode* ref)
{
    if (IL_Kind(ref) != IL_CONST)
        return ref;
    if (!Is_Memory_Constant(ref))
        DFLOW_ERROR("この定数の参照を分割するとは知らなかった");
    return Make_Ref_Node_Of_Object(Create_Object_Of_Node(ref), REF_USE);
}

} // namespace

void Dflow_SetNodeTypeOfAttr(ILNode* n, int32_t attr)
{
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, attr);
    uint32_t code = (uint32_t)kind & TYPECODE_KIND_MASK;
    if (attr == ATTR_POINTER)
        code |= TYPECODE_IS_POINTER;
    if (attr == ATTR_STRUCTURE)
        code |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(n, attribute, code);
}

void Copy_Access_Info(const ILNode* source, ILNode* target)
{
    const RefPoint* s = RP(source);
    RefPoint* t = RP(target);
    t->AccessMethod = s->AccessMethod;
    t->AccessId = s->AccessId;
    t->AccessLength = s->AccessLength;
}

ILNode* Make_Ref_Node_Of_Object_With_Alias(Object* o, int32_t kind)
{
    ILNode* t = Make_Ref_Node_Of_Object(o, kind);
    for (const AliasEntry* e = Get_First_Alias_Entry_For_Make(o); e; e = Get_Next_Alias_Entry_For_Make(e)) {
        const bool implicit = (e->AliasFlags2 & ALIAS_IMPLICIT) != 0;
        if (implicit && !Dflow_IsMilLevel)
            continue;
        ILNode* a = Make_Ref_Node_Of_Object(e->Object, implicit ? REF_USE : kind);
        const int32_t alias_kind = alias_kind_of(e);
        if (alias_kind >= 0)
            Set_Alias_RefPoint(t, a, alias_kind);
    }
    return t;
}

ILNode* Make_Def_Or_Use_Node(DictSymbol* s, int32_t define)
{
    Object* o = Get_Object_Of_Symbol(s);
    const int32_t kind = define ? REF_DEFINE : REF_USE;
    return Dflow_AliasesMade ? Make_Ref_Node_Of_Object_With_Alias(o, kind) : Make_Ref_Node_Of_Object(o, kind);
}

/* A reference of another symbol in the place of a variable's reference, when
 * the variable is expanded into other symbols: its dependences are not known. */
ILNode* Make_Replacing_Ref_Node(ILNode* ref, DictSymbol* s)
{
    if (!ref || IL_Kind(ref) != IL_OPT_ID || !RP(ref))
        DFLOW_ERROR("OPT_ID以外の参照テーブルは引数にできない");
    const RefPoint* r = RP(ref);
    if (RP_Type(r) != TRUE_REF && RP_Type(r) != PARTIAL_REF)
        DFLOW_ERROR("参照テーブルの属性が不適当");
    Object* o = Get_Object_Of_Symbol(s);
    RegisterObjectToReanalyze(o);
    o->RefFlags &= ~ORF_IsAliasFree;
    ILNode* n = Make_Ref_Node_Of_Object(o, RP_Kind(r));
    RefPoint* nr = RP(n);
    RP_SetType(nr, RP_Type(r));
    nr->RefFlagWord |= (r->RefFlagWord & (RF_HasDependenceFromOutside | RF_HasDependenceToOutside)) |
                       RF_PartOfDependenceIsOmitted;
    if (opt_aflow_execute)
        nr->SNF_Vector = r->SNF_Vector;
    Copy_Access_Info(ref, n);
    return n;
}

ILNode* Make_Ref_Of_Other_Symbol(ILNode* ref, DictSymbol* s) { return Make_Replacing_Ref_Node(ref, s); }

/* A reference of one element-sized piece of a wider reference; with a negative
 * index, a reference of the whole Object seen as pieces of that size.  The
 * source is left as it is. */
ILNode* Split_RefPoint(ILNode* ref, int32_t size, int32_t index, int32_t attr)
{
    if (IL_Kind(ref) != IL_CONST && RP(ref) && RP(ref)->Object == Dflow_SideEffectObject())
        DFLOW_ERROR("ダミー変数の参照点は分割できない");
    if (size < 1)
        DFLOW_ERROR("分割オブジェクトのサイズが０以下");
    const bool constant = IL_Kind(ref) == IL_CONST;
    ILNode* source = reference_of_split_source(ref);
    Object* o = RP(source)->Object;
    const int32_t base = constant ? 0 : o->Offset;
    ILNode* n;
    if (index < 0) {
        if (!Obj_Is(o, OF_IsPartitioned)) {
            o->ObjectFlags |= OF_IsPartitioned;
            o->PartitionedSize = size;
        }
        switch (RP_Type(RP(source))) {
        case ALIAS_REF: DFLOW_ERROR("別名参照テーブルは分割できない");
        case DUMMY_REF: DFLOW_ERROR("分割参照点をつくっていいの？");
        default: break;
        }
        n = Copy_Ref_Node(source);
        if (RP_Type(RP(n)) == TRUE_REF)
            RP_SetType(RP(n), PARTIAL_REF);
    } else {
        Object* piece = Get_Pseudo_Member_Object(o, size * index + base, size, o);
        n = Make_Ref_Node_Of_Object(piece, RP_Kind(RP(source)));
        RP_SetType(RP(n), RP_Type(RP(source)));
    }
    Dflow_SetNodeTypeOfAttr(n, attr);
    n = finish_split(source, n);
    if (source != ref)
        IL_FreeNode(source); /* the stand-in reference of a memory constant */
    return n;
}

ILNode* Split_RefPoint_At_Offset(ILNode* ref, int32_t size, int32_t offset, int32_t attr)
{
    ILNode* source = reference_of_split_source(ref);
    Object* o = RP(source)->Object;
    Object* piece = Get_Pseudo_Member_Object(o, offset + o->Offset, size, o);
    ILNode* n = Make_Ref_Node_Of_Object(piece, RP_Kind(RP(source)));
    RP_SetType(RP(n), RP_Type(RP(source)));
    Dflow_SetNodeTypeOfAttr(n, attr);
    n = finish_split(source, n);
    if (source != ref)
        IL_FreeNode(source); /* the stand-in reference of a memory constant */
    return n;
}

namespace {

/* The pointer expression of a member reached through a pointer (p in p->m),
 * or none. */
const ILNode* pointer_of_member(const Object* o)
{
    const ILNode* name = o->ObjectName;
    return name && IL_Kind(name) == IL_INDIRECT && IL_Op(name, 2) ? IL_Op(name, 1) : nullptr;
}

/* A bit-field member whose pieces may stand for bytes of its structure: one
 * that the analyses may see through (a volatile field's bytes are read and
 * written as often as the program says, so they never share a piece). */
bool shareable_field(const Object* o)
{
    return (o->Kind == OBJ_MEMBER || o->Kind == OBJ_ARRAY) && o->Symbol && Sym_Is(o->Symbol, TI_IS_BIT_FIELD) && o->AnalysisLevel != UNOPTIMIZABLE &&
           !Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED) && !Obj_Is(o, OF_IsPseudoMember | OF_IsBitRegion);
}

/* For a bit-field member reached through a pointer (p->m has no parent
 * Object): the Object whose pieces stand for the bytes of *p, the earliest
 * shareable bit-field member reached through the same pointer expression.  A
 * piece is named by its offset from the structure's start, so the pieces of
 * that member are the bytes of every unit reached through p. */
Object* pointer_unit_holder(Object* o)
{
    const ILNode* pointer = pointer_of_member(o);
    if (!pointer || !o->PointedBy || o->Kind != OBJ_MEMBER)
        return nullptr;
    for (Object* x = Dflow_Sentinels[SENT_ARRAY_END]->Next; x && x->Kind != OBJ_DUMMY; x = x->Next) {
        if (x == o)
            return o;
        if (x->Parent || x->Kind != OBJ_MEMBER || x->PointedBy != o->PointedBy || !shareable_field(x))
            continue;
        const ILNode* other = pointer_of_member(x);
        if (other && Is_Same_Standard_Form(other, pointer))
            return x;
    }
    return o;
}

} // namespace

/* A reference of the part (offset, size) of a bit-field's storage unit, the
 * offset counted from the unit's start.  The part is a piece of the structure
 * that holds the member, not of the member itself, so that the accesses of all
 * fields of one unit to the same bytes name one piece: a load of one field's
 * byte is then the load of the next field's byte, and the stores of either
 * kill both; the member of an element names a piece of the array.  A member
 * reached through a pointer has no structure Object above it: its pieces are those of one member reached through the same
 * pointer, and each further member's aliases are added to the piece.  A member
 * nested deeper, and a volatile field, keep a piece of their own. */
ILNode* Split_RefPoint_Of_Bitfield_Unit(ILNode* ref, int32_t size, int32_t offset, int32_t attr)
{
    Object* o = RP(ref) ? RP(ref)->Object : nullptr;
    const DictSymbol* m = o ? o->Symbol : nullptr;
    Object* parent = o ? o->Parent : nullptr;
    /* an element's member (s[i].m) shares the pieces of the array: a piece
     * of an array stands for those bytes of every element */
    if (IL_Kind(ref) == IL_CONST || !m || o == Dflow_SideEffectObject() || !shareable_field(o) ||
        (parent && (parent->Parent || (o->Kind == OBJ_ARRAY && (parent->Kind != OBJ_ARRAY || !parent->Symbol)))))
        return Split_RefPoint(ref, size, offset / size, attr);
    Object* holder = parent ? parent : pointer_unit_holder(o);
    const int32_t declared_size = Attr_IntByteSize(Dict_GetSymbolType(&m->Attribute).Attribute);
    if (!holder || declared_size <= 0 || offset % size != 0)
        return Split_RefPoint(ref, size, offset / size, attr);
    /* the unit's offset: the member's, rounded towards minus infinity */
    int32_t declared = o->Offset - o->Offset % declared_size;
    if (o->Offset < 0 && o->Offset % declared_size)
        declared -= declared_size;
    Object* piece = Get_Pseudo_Member_Object(holder, declared + offset, size, o);
    if (!parent && holder != o)
        Inherit_Alias_Of_Object(o, piece);
    ILNode* n = Make_Ref_Node_Of_Object(piece, RP_Kind(RP(ref)));
    RP_SetType(RP(n), RP_Type(RP(ref)));
    Dflow_SetNodeTypeOfAttr(n, attr);
    return finish_split(ref, n);
}

/* A copy with a new dangling RefPoint that repeats the source's and copies of
 * its aliases in the same chain order. */
ILNode* Copy_Ref_Node(ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (!r || !r->Object) {
        /* a reference node whose record is gone copies as a bare node */
        ILNode* c = IL_NewNode(IL_Kind(ref));
        const TypePair t = IL_GetNodeType(ref);
        IL_SetNodeType(c, t.Attribute, t.TypeCode);
        return c;
    }
    LevelOfNode level(ref);
    ILNode* c = Make_Ref_Node_Of_Object(r->Object, RP_Kind(r));
    RefPoint* cr = RP(c);
    /* the copy keeps its own place on the dangling list, and with it the
     * stamp that tells that place: a copy that took the source's stamp would
     * sort behind references made after the source */
    ILNode* next = cr->NextRef;
    ILNode* prev = cr->PrevRef;
    const uint32_t serial = cr->Serial;
    *cr = *r;
    cr->NextRef = next;
    cr->PrevRef = prev;
    cr->Serial = serial;
    cr->RefBlock = nullptr;
    cr->StmtInfo = nullptr;
    cr->AliasChain = nullptr;
    cr->PrevAlias = nullptr;
    cr->TrueRefPoint = nullptr;
    cr->DependenceList = nullptr;
    cr->DependenceCount = 0;
    cr->DependencesIndexed = false;
    cr->DependenceHolderMark = 0;
    cr->ArgToDummyLink = nullptr;
    cr->DummyToArgLink = nullptr;
    cr->NumInRefBlock = -1;
    cr->RefFlagWord &= ~(RF_IsCombined | RF_IsFirstExpOfCombine);
    const TypePair t = IL_GetNodeType(ref);
    IL_SetNodeType(c, t.Attribute, t.TypeCode);
    if (!r->TrueRefPoint) {
        ILNode* last = c;
        for (ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain) {
            if (Dflow_IsMilLevel && RP_Is(RP(a), RF_IsDummyForArg))
                continue;
            ILNode* ac = Copy_Ref_Node(a);
            RP(last)->AliasChain = ac;
            RP(ac)->PrevAlias = last;
            RP(ac)->TrueRefPoint = c;
            last = ac;
        }
    }
    return c;
}

/* The LIL form of a detached MIL reference: the RefPoint record itself moves
 * to the new node, so its data-flow contents pass over unchanged. */
ILNode* Convert_Ref_Node_To_LIL(ILNode* ref)
{
    RefPoint* r = RP(ref);
    if (!r)
        DFLOW_ERROR("MILの参照テーブルでない");
    if (r->RefBlock)
        DFLOW_ERROR("参照ブロックから切り離されていない");
    if (r->DependenceList)
        DFLOW_ERROR("依存チェインが切り離されていない");
    if (r->StmtInfo)
        DFLOW_ERROR("文情報テーブルが切り離されていない");
    int32_t kind;
    uintptr_t name;
    switch (IL_Kind(ref)) {
    case IL_OPT_ID:
        kind = IL_LIL_OPT_ID;
        name = r->SymbolWord;
        break;
    case IL_OPT_TEMP:
        kind = IL_LIL_OPT_TEMP;
        name = r->SymbolWord;
        break;
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
        kind = IL_Kind(ref);
        name = r->LilSymbol;
        break;
    default: DFLOW_ERROR("MILの参照テーブルでない");
    }
    ILNode* n = IL_NewNode(kind);
    const TypePair t = IL_GetNodeType(ref);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    Remove_Dangling_RefPoint(ref);
    IL_SetWordPtr(ref, IL_WORD_REFPOINT, nullptr);
    IL_SetWordPtr(n, IL_WORD_REFPOINT, r);
    Add_Dangling_RefPoint(n);
    r->LilSymbol = name;
    r->SymbolWord = kind == IL_LIL_OPT_ID ? kLilIdFreshWord : kLilTempFreshWord;
    r->ArgToDummyLink = nullptr;
    r->DummyToArgLink = nullptr;
    if (!r->TrueRefPoint && r->AliasChain) {
        ILNode* last = n;
        ILNode* a = r->AliasChain;
        r->AliasChain = nullptr;
        while (a) {
            ILNode* following = RP(a)->AliasChain;
            RP(a)->AliasChain = nullptr;
            ILNode* la = Convert_Ref_Node_To_LIL(a);
            RP(la)->TrueRefPoint = n;
            RP(la)->PrevAlias = last;
            RP(last)->AliasChain = la;
            IL_FreeNode(a);
            last = la;
            a = following;
        }
    }
    return n;
}

ILNode* Get_RefPoint_Node_Of_Exp(ILNode* e)
{
    while (e) {
        switch (IL_Kind(e)) {
        case IL_SUBSTR:
        case IL_TYPE_CAST: e = IL_Op(e, 1); break;
        case IL_BYTE_INDEX:
        case IL_CALL:
        case IL_INDIRECT:
        case IL_MEMBER:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX:
        case IL_LOAD:
        case IL_STORE: return IL_Op(e, 3);
        default: return Dflow_IsRefNode(e) ? e : nullptr;
        }
    }
    return nullptr;
}

/* --- more makers ------------------------------------------------------------------ */
ILNode* Make_Ref_Node_Of_LIL_Const(ILNode* c)
{
    if (!c || IL_Kind(c) != IL_LIL_CONST)
        DFLOW_ERROR("LIL_CONST以外の参照テーブルは引数にできない");
    return Make_Ref_Node_Of_Object(Create_Object_Of_Node(c), REF_USE);
}

ILNode* Make_Ref_Node_Of_Register(int32_t define, int32_t reg, int32_t part)
{
    ILNode* n = Make_Ref_Node_Of_Object(Get_Object_Of_Register(reg, part), define ? REF_DEFINE : REF_USE);
    RP(n)->SymbolWord = ((uint32_t)reg & 0x3FF) | (((uint32_t)part & 0xF) << 10);
    /* writing a register replaces its whole value (or the whole part) */
    if (define && RP_Type(RP(n)) == TRUE_REF)
        RP(n)->RefFlagWord |= RF_IsKillingDef;
    return n;
}

namespace {

bool has_any_alias(const Object* o)
{
    return o->AliasObjects || (o->LocationFlags & (OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect));
}

ILNode* partial_ref_of(Object* o, int32_t kind, TypePair type)
{
    ILNode* n = Make_Ref_Node_Of_Object(o, kind);
    RP_SetType(RP(n), PARTIAL_REF);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    return n;
}

} // namespace

ILNode* Make_Ref_Node_Of_Stack_Object(int32_t use, int32_t global, int32_t offset, TypePair type)
{
    const int32_t size = Attr_ByteSize(type);
    if (size < 1)
        DFLOW_ERROR("サイズがおかしい");
    Object* o = Get_Stack_Object(offset, size, global);
    if (has_any_alias(o)) {
        o->RefFlags &= ~ORF_IsAliasFree;
        RegisterObjectToReanalyze(o);
    }
    return partial_ref_of(o, use ? REF_USE : REF_DEFINE, type);
}

ILNode* Make_Ref_Node_Of_Gbr_Object(int32_t use, int32_t define, TypePair type)
{
    Object* o = Get_Gbr_Object(0, 4, 1);
    int32_t kind;
    if (use && define)
        kind = REF_DEFINE_AND_USE;
    else if (use)
        kind = REF_USE;
    else if (define)
        kind = REF_DEFINE;
    else
        DFLOW_ERROR("参照・設定フラグがおかしい");
    return partial_ref_of(o, kind, type);
}

ILNode* Make_Use_Node_Of_Pointer_Of_Symbol(DictSymbol* s)
{
    Object* o = s ? static_cast<Object*>(s->OptInfo) : nullptr;
    if (!o)
        return nullptr;
    return Make_Ref_Node_Of_Object(Make_Pointer_Object_Of_Object(o), REF_USE);
}

ILNode* Make_Ref_Node_Of_Bit_Region(ILNode* ref, int32_t offset, int32_t size, int32_t attr)
{
    Object* o = RP(ref)->Object;
    if (o == Dflow_SideEffectObject())
        DFLOW_ERROR("ダミー変数はビットフィールドではない");
    Object* outermost = o;
    while (outermost->Parent)
        outermost = outermost->Parent;
    Object* piece = Get_Pseudo_Member_Object(outermost, offset, size, o);
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        piece->AnalysisLevel = UNOPTIMIZABLE;
    ILNode* n = Make_Ref_Node_Of_Object(piece, REF_UNKNOWN);
    RP_SetType(RP(n), TRUE_REF);
    Dflow_SetNodeTypeOfAttr(n, attr);
    return n;
}

/* The two references of a coalesced one: two doubles, or two neighbouring
 * array elements. */
void Split_Coalesced_RefPoint(ILNode* ref, ILNode** first, ILNode** second)
{
    switch ((RP(ref)->RefFlagWord & RF_CoalescingMask) >> RF_CoalescingShift) {
    case 1:
        *first = Split_RefPoint(ref, 8, 0, ATTR_FLOAT_8);
        *second = Split_RefPoint(ref, 8, 1, ATTR_FLOAT_8);
        break;
    case 2:
        /* the subscript vectors that would name the next element belong to the
         * array data flow, which keeps none here: both copies name the pair's
         * first element */
        *first = IL_CopyTree(ref);
        *second = IL_CopyTree(ref);
        for (ILNode* c : {*first, *second})
            RP(c)->RefFlagWord = (RP(c)->RefFlagWord & ~RF_CoalescingMask) | (1u << RF_CoalescingShift);
        break;
    default: DFLOW_ERROR("コアレシング数が不正");
    }
}

ILNode* Copy_Ref_Node_With_Dflow_Info(ILNode* ref)
{
    ILNode* c = Copy_Ref_Node(ref);
    if (RP(ref) && RP(c))
        Copy_Dependences_Of_Node(ref, c);
    return c;
}

/* A plain leaf takes back what its reference node carried (only the type
 * when the reference has no record). */
void Copy_RefPoint_Info_Of_Node(ILNode* plain, ILNode* ref)
{
    const RefPoint* r = RP(ref);
    const int32_t kind = IL_Kind(plain);
    if (kind != IL_REG) {
        const TypePair t = IL_GetNodeType(ref);
        IL_SetNodeType(plain, t.Attribute, t.TypeCode);
    }
    const int32_t rk = IL_Kind(ref);
    switch (kind) {
    case IL_ID:
        if (rk != IL_OPT_ID)
            DFLOW_ERROR("IDからOPT_IDでないノードへコピーしようとした");
        if (!r)
            break;
        IL_SetWord(plain, IL_WORD_SYMBOL, r->SymbolWord);
        break;
    case IL_TEMP:
        if (rk != IL_OPT_TEMP)
            DFLOW_ERROR("TEMPからOPT_TEMPでないノードへコピーしようとした");
        if (!r)
            break;
        IL_SetWord32(plain, IL_WORD_TEMP, (int32_t)r->SymbolWord);
        break;
    case IL_LIL_ID:
        /* word 4: required register (bits 0-9), part (10-13), register mark (14) */
        if (rk != IL_LIL_OPT_ID)
            DFLOW_ERROR("LIL_IDからLIL_OPT_IDでないノードへコピーしようとした");
        if (!r)
            break;
        IL_SetWord(plain, IL_WORD_SYMBOL, r->LilSymbol);
        IL_SetWord32(plain, 4, (int32_t)(r->SymbolWord & 0x7FFF));
        break;
    case IL_LIL_TEMP: {
        /* word 5: required register (bits 0-9), part (10-13), IsGlobalTmp (14),
         * IsLastRef (15), register mark (16) */
        if (rk != IL_LIL_OPT_TEMP)
            DFLOW_ERROR("LIL_TEMPからLIL_OPT_TEMPでないノードへコピーしようとした");
        if (!r)
            break;
        const uint32_t w = (uint32_t)r->SymbolWord;
        const uint32_t leaf = (w & 0x3FF) | (((w >> 13) & 0xF) << 10) | (((w >> 10) & 1) << 14) |
                              (((w >> 11) & 1) << 15) | (((w >> 12) & 1) << 16);
        IL_SetWord32(plain, IL_WORD_LIL_TEMP, (int32_t)r->LilSymbol);
        IL_SetWord32(plain, 5, (int32_t)leaf);
        break;
    }
    case IL_REG:
        if (rk != IL_OPT_REG)
            DFLOW_ERROR("OPT_REGからREGでないノードへコピーしようとした");
        if (!r)
            break;
        IL_SetHeader(plain, (IL_Header(plain) & ~((0x3FFu << 10) | (0xFu << 20))) |
                                (uint32_t)((r->SymbolWord & 0x3FF) << 10) | (uint32_t)(((r->SymbolWord >> 10) & 0xF) << 20));
        break;
    default: DFLOW_ERROR("ノードの種類が変");
    }
}

void Free_Alias_Nodes_Of_Tree(ILNode* tree)
{
    if (tree)
        IL_WalkTreePostOrder(tree, [](ILNode* n) {
            if (!Dflow_IsRefNode(n) || !RP(n))
                return;
            while (ILNode* a = RP(n)->AliasChain)
                IL_FreeNode(a);
        });
}

int32_t Get_StmtNo_Of_Node(const ILNode* n)
{
    if (!n)
        return -1;
    if (Dflow_IsRefNode(n) && RP(n)) {
        const ILNode* t = RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
        if (const StmtNumber* s = RP(t)->StmtInfo)
            return s->Order;
    }
    const ILNode* head = IL_GetStmtHead(n);
    if (!head)
        return -1;
    const StmtNumber* s = IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER);
    return s ? s->Order : -1;
}
