/*
 * The leaves of complex expressions: variables, temporaries, memory accesses
 * through pointers and indexes, and constants.  A part use names the real or
 * imaginary member, the part temporary, or the memory half at offset 0 or at
 * half the complex size.  Also the structure variables that carry complex
 * temporaries and call results, and the initial values of complex variables.
 */
#include <cstring>
#include <utility>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

namespace {

bool AnyFlag() { return Cx.is_real || Cx.is_imag; }
bool BothFlags() { return Cx.is_real && Cx.is_imag; }
bool IsLeaf(const ILNode* n) { return IL_Shape(n) == IL_SHAPE_LEAF; }

void StructTypeOfSymbol(ILNode* node, const DictSymbol* s)
{
    const TypePair t = IL_GetNodeType(node);
    IL_SetNodeType(node, s->Attribute,
                   (t.TypeCode & ~(uint32_t)TYPECODE_KIND_MASK) | ATTR_KIND_STRING | TYPECODE_IS_STRUCTURE);
}

void NameSymbol(ILNode* id, DictSymbol* s, int32_t precision)
{
    IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
    const TypePair t = IL_GetNodeType(id);
    IL_SetNodeType(id, (uint32_t)precision, (t.TypeCode & ~(uint32_t)(TYPECODE_KIND_MASK | TYPECODE_IS_STRUCTURE)) |
                                               ATTR_KIND_FLOAT);
}

/* A symbol met still complex is split here; one still on a chain cannot be
 * split alone. */
void SplitIfStillComplex(DictSymbol* s)
{
    if (!s || Sym_Type(s) != ATTR_KIND_COMPLEX || Sym_DeclaredType(s) == DT_POINTER)
        return;
    if (s->Next)
        CX_IL_ERROR("チェインに継った変換されていないシンボルがある");
    ComplexExpand_FixSymbol(s);
}

/* The real and imaginary member symbols of the complex variable s that node
 * names.  False when node is left as it is: no longer complex, or used whole
 * (it then takes the structure type of s). */
bool MemberPartsOf(ILNode* node, DictSymbol* s, bool whole, DictSymbol*& r, DictSymbol*& i)
{
    SplitIfStillComplex(s);
    if (!Cx_IsComplex(node))
        return false;
    if (!s)
        CX_IL_ERROR("複素数シンボルに対応するSTRUCTシンボルが作成されていない");
    if (whole) {
        StructTypeOfSymbol(node, s);
        return false;
    }
    r = s->MemberList;
    if (!r)
        CX_IL_ERROR("複素数シンボルに対応する実部シンボルが作成されていない");
    i = r->Next;
    if (!i)
        CX_IL_ERROR("複素数シンボルに対応する虚部シンボルが作成されていない");
    return true;
}

ILNode* ExpandVariable(ILNode* id, bool whole)
{
    DictSymbol *r, *i;
    if (!MemberPartsOf(id, IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL), whole, r, i))
        return id;
    const int32_t precision = Cx_Precision(id);
    if (BothFlags()) {
        ILNode* copy = IL_CopyNode(id);
        NameSymbol(copy, i, precision);
        NameSymbol(id, r, precision);
        Cx_RecordPair(id, copy);
    } else if (Cx.is_real) {
        NameSymbol(id, r, precision);
    } else if (Cx.is_imag) {
        NameSymbol(id, i, precision);
    } else {
        CX_IL_ERROR("IsReal,IsImagの設定不良 ");
    }
    return id;
}

bool WithReferences() { return Cx_WithReferences(); }

DictSymbol* SymbolOfRef(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    return r && r->Object ? r->Object->Symbol : nullptr;
}

/* A part reference of member symbol m made in the place of the whole
 * variable's reference: same reference kind and flags, the part's type. */
ILNode* PartRefOf(ILNode* ref, DictSymbol* m)
{
    ILNode* n = Make_Ref_Of_Other_Symbol(ref, m);
    const TypePair t = IL_GetNodeType(ref);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* ExpandOptVariable(ILNode* ref, bool whole)
{
    DictSymbol *r, *i;
    if (!MemberPartsOf(ref, SymbolOfRef(ref), whole, r, i))
        return ref;
    if (!AnyFlag())
        CX_IL_ERROR("IsReal,IsImagの設定不良 ");
    ComplexExpand_ToPartType(ref);
    ILNode* re = Cx.is_real ? PartRefOf(ref, r) : nullptr;
    ILNode* im = Cx.is_imag ? PartRefOf(ref, i) : nullptr;
    ILNode* result = Cx_PlacePair(ref, re, im);
    IL_FreeNode(ref);
    return result;
}

/* The temporary written through its address: the OPT_TEMP (apart from one
 * list link) under an ADDRESS that stands directly under an INDIRECT. */
bool IsStoredThroughAddress(const ILNode* n)
{
    const ILNode* address = IL_ParentThroughLinks(n);
    if (!address || IL_Kind(address) != IL_ADDRESS)
        return false;
    const ILNode* p = IL_Parent(address);
    return p && IL_Kind(p) == IL_INDIRECT;
}

ILNode* NewAssignOf(ILNode* target, ILNode* value)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    IL_SetOp(a, 1, target);
    IL_SetParent(target, a);
    IL_SetOp(a, 2, value);
    IL_SetParent(value, a);
    return a;
}

/* A complex optimizer temporary moved as one value: its part temporaries
 * are stored into a structure variable S before the statement, the
 * statement moves S, and the parts are loaded back from S after it.  A
 * temporary the statement only writes needs no stores. */
ILNode* ExpandOptTempWhole(ILNode* n)
{
    if (!WithReferences())
        CX_IL_ERROR("最適化参照ノードの複素数展開は未対応");
    const int32_t kind = RP_Kind(RP(n));
    const int32_t precision = Cx_Precision(n);
    const bool stores = kind != REF_DEFINE && !(kind == REF_ADDRESS && IsStoredThroughAddress(n));
    const TypePair whole_type = IL_GetNodeType(n);
    const bool re_flag = Cx.is_real, im_flag = Cx.is_imag;
    ComplexExpand_PushPairTable();
    Cx.is_real = Cx.is_imag = true;
    ILNode* re = ComplexExpand_NewPartTemps(n);
    Cx.is_real = re_flag;
    Cx.is_imag = im_flag;
    Object* re_object = RP(re)->Object;
    Object* im_object = RP(Cx_PeekImag(re))->Object;
    ILNode* use = nullptr;
    DictSymbol *r = nullptr, *i = nullptr;
    DictSymbol* s = nullptr;
    if (stores) {
        use = ComplexExpand_MaterializePair(precision, re);
        s = RP(use)->Object->Symbol;
        r = s->MemberList;
        i = r->Next;
    } else {
        IL_FreeTree(Cx_TakeImag(re));
        s = ComplexExpand_NewStructVariable(precision, &r, &i);
        use = Make_Def_Or_Use_Node(s, 1);
        Cx_Replace(re, use);
        IL_FreeTree(re);
    }
    ComplexExpand_PopPairTable();
    /* the whole reference of S is of the kind of the temporary's own */
    RP_SetKind(RP(use), kind);
    IL_SetNodeType(use, whole_type.Attribute, whole_type.TypeCode);
    ComplexExpand_ToStructType(use);
    Cx.changed = true;
    /* loads back, real part first: each is inserted right after the statement */
    DictSymbol* members[2] = {i, r};
    Object* parts[2] = {im_object, re_object};
    for (int k = 0; k < 2; ++k) {
        ILNode* target = Make_Ref_Node_Of_Object(parts[k], REF_DEFINE);
        ILNode* value = Make_Def_Or_Use_Node(members[k], 0);
        IL_SetNodeType(target, whole_type.Attribute & 7, ATTR_KIND_FLOAT);
        IL_SetNodeType(value, whole_type.Attribute & 7, ATTR_KIND_FLOAT);
        ILNode* load = NewAssignOf(target, value);
        Cx_InsertAfter(load);
        Register_RefPoints_Of_Tree(load);
    }
    return use;
}

ILNode* ExpandTemp(ILNode* temp, bool whole)
{
    if (!Cx_IsComplex(temp))
        return temp;
    DictSymbol *r = nullptr, *i = nullptr;
    DictSymbol* s = ComplexExpand_TempStructSymbols(temp, &r, &i);
    if (!whole && AnyFlag())
        return ComplexExpand_PartRefs(temp, s, r, i);
    ILNode* id = Cx_IdOf(s);
    Cx_Replace(temp, id);
    IL_FreeNode(temp);
    return id;
}

ILNode* HoistIfNeeded(ILNode* operand, bool both)
{
    if (!operand)
        return operand;
    if ((both && !IsLeaf(operand) && !opt_back_is_optimize) || ComplexExpand_TreeHasCall(operand))
        return Cx_Hoist(operand);
    return operand;
}

void AddOffset(ILNode* n, int32_t delta) { IL_SetWord32(n, IL_WORD_BYTE, IL_Word32(n, IL_WORD_BYTE) + delta); }

/* The reference point of a memory access (third operand of INDIRECT,
 * BYTE_INDEX and SCALE_INDEX) while the data flow is set up, else none. */
ILNode* AccessRefPoint(const ILNode* access)
{
    if (!WithReferences() || IL_Shape(access) != IL_SHAPE_TERNARY)
        return nullptr;
    ILNode* p = IL_Op(access, 3);
    return Dflow_IsRefNode(p) && RP(p) ? p : nullptr;
}

/* The access's reference point becomes the reference of one half of the
 * complex Object it named: part 0 the real half, part 1 the imaginary one.
 * Element accesses keep their subscript information on the half. */
void SplitAccessRefPoint(ILNode* access, int32_t precision, int32_t part, bool indexed)
{
    ILNode* whole = AccessRefPoint(access);
    if (!whole)
        return;
    ILNode* half = Split_RefPoint(whole, Cx_PartSize(precision), part, Cx_PartAttrCode(precision));
    if (indexed)
        Copy_SNF_Info_Of_Node(whole, half, 0);
    Cx_Replace(whole, half);
    IL_FreeNode(whole);
}

/* With both parts wanted, the real access keeps the node and the imaginary
 * access is its copy; each gets the reference of its own half. */
ILNode* SplitPairOfAccess(ILNode* access, int32_t precision, bool indexed)
{
    ILNode* copy = IL_CopyTree(access);
    SplitAccessRefPoint(access, precision, 0, indexed);
    SplitAccessRefPoint(copy, precision, 1, indexed);
    return copy;
}

ILNode* ExpandIndirect(ILNode* ind, bool whole)
{
    const bool complex = Cx_IsComplex(ind);
    const int32_t precision = Cx_Precision(ind);
    if (!complex || whole || !AnyFlag()) {
        Cx_ExprWith(IL_Op(ind, 1), false, false, false);
        if (IL_Op(ind, 2))
            ComplexExpand_ExpandName(IL_Op(ind, 2), true);
        if (complex)
            ComplexExpand_ToStructType(ind);
        return ind;
    }
    const bool both = BothFlags();
    const int32_t half = ComplexExpand_ByteSize(precision) / 2;
    if (both)
        ComplexExpand_PushPairTable();
    ILNode* a = Cx_ExprWith(IL_Op(ind, 1), false, false, false);
    HoistIfNeeded(a, both);
    ILNode* b = IL_Op(ind, 2);
    const bool b_complex = b && Cx_IsComplex(b);
    if (b)
        b = ComplexExpand_ExpandName(b, false);
    ComplexExpand_ToPartType(ind);
    if (both) {
        ILNode* copy = SplitPairOfAccess(ind, precision, false);
        if (b_complex) {
            ILNode* old_b = IL_Op(copy, 2);
            Cx_Replace(old_b, Cx_TakeImag(b));
            IL_FreeTree(old_b);
        } else {
            AddOffset(copy, half);
        }
        ComplexExpand_PopPairTable();
        Cx_RecordPair(ind, copy);
    } else {
        SplitAccessRefPoint(ind, precision, Cx.is_imag ? 1 : 0, false);
        if (Cx.is_imag && !b_complex)
            AddOffset(ind, half);
    }
    return ind;
}

ILNode* ExpandIndexed(ILNode* n, bool whole)
{
    const bool complex = Cx_IsComplex(n);
    const int32_t precision = Cx_Precision(n);
    const bool both = BothFlags();
    Cx_ExprWith(IL_Op(n, 1), true, false, false);
    if (IL_Op(n, 2))
        Cx_ExprWith(IL_Op(n, 2), false, false, false);
    if (!complex || whole || !AnyFlag()) {
        if (complex)
            ComplexExpand_ToStructType(n);
        return n;
    }
    HoistIfNeeded(IL_Op(n, 1), both);
    HoistIfNeeded(IL_Op(n, 2), both);
    if (opt_complex_coalescing && both && ComplexExpand_IsPairableElement(n))
        return ComplexExpand_CoalesceElement(n);
    const int32_t half = ComplexExpand_ByteSize(precision) / 2;
    ComplexExpand_ToPartType(n);
    if (both) {
        ILNode* copy = SplitPairOfAccess(n, precision, true);
        AddOffset(copy, half);
        Cx_RecordPair(n, copy);
    } else {
        SplitAccessRefPoint(n, precision, Cx.is_imag ? 1 : 0, true);
        if (Cx.is_imag)
            AddOffset(n, half);
    }
    return n;
}

Csym* NewFloat16(double value)
{
    Csym* c = Dict_NewCsym(ATTR_FLOAT_16, 16);
    std::memcpy(c->ConstValue, &value, 8);
    c->Next = Dict_CurrentUnit->float_csym_chain;
    Dict_CurrentUnit->float_csym_chain = c;
    return c;
}

ILNode* ExpandConst(ILNode* n, bool whole)
{
    if (!Cx_IsComplex(n))
        return n;
    Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    const int32_t precision = Cx_Precision(n);
    if (precision < 0 || precision > 2 || !c)
        CX_SPECIAL_ERROR("複素数型のサイズが不正");
    const int32_t size = ComplexExpand_ByteSize(precision);
    if (whole || !AnyFlag()) {
        Csym* a = Dict_NewCsym(ATTR_FLOAT_8, size);
        std::memcpy(a->ConstValue, c->ConstValue, (size_t)(c->ByteSize < size ? c->ByteSize : size));
        a->TypeWord = (a->TypeWord & ~0x1Fu) | ATTR_KIND_STRING;
        a->Attribute = (uint32_t)size;
        a->CsymFlags |= CSYM_IS_ALIGNED;
        a->Next = Dict_CurrentUnit->aggregate_csym_chain;
        Dict_CurrentUnit->aggregate_csym_chain = a;
        IL_SetWordPtr(n, IL_WORD_SYMBOL, a);
        ComplexExpand_ToStructType(n);
        return n;
    }
    Csym* re = nullptr;
    Csym* im = nullptr;
    if (precision == 0) {
        float f[2];
        std::memcpy(f, c->ConstValue, 8);
        re = Dict_LookupFloatConst(ATTR_FLOAT_4, (double)f[0]);
        im = Dict_LookupFloatConst(ATTR_FLOAT_4, (double)f[1]);
    } else {
        double d[2];
        std::memcpy(d, c->ConstValue, 16);
        if (precision == 1) {
            re = Dict_LookupFloatConst(ATTR_FLOAT_8, d[0]);
            im = Dict_LookupFloatConst(ATTR_FLOAT_8, d[1]);
        } else {
            re = NewFloat16(d[0]);
            im = NewFloat16(d[1]);
        }
    }
    ComplexExpand_ToPartType(n);
    if (BothFlags()) {
        ILNode* copy = IL_CopyNode(n);
        IL_SetWordPtr(copy, IL_WORD_SYMBOL, im);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, re);
        Cx_RecordPair(n, copy);
    } else {
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Cx.is_real ? re : im);
    }
    return n;
}

} // namespace

bool Cx_WithReferences(void) { return opt_back_is_optimize && Dflow_IsActive; }

ILNode* ComplexExpand_ExpandName(ILNode* n, bool whole)
{
    if (!n)
        return n;
    if (Cx_IsComplex(n)) {
        Cx.changed = true;
        if (!whole && !AnyFlag())
            whole = true; /* a complex name outside any complex context is used whole */
    }
    switch (IL_Kind(n)) {
    case IL_ARRAY_BASE: return n;
    case IL_BITFIELD:
        if (AnyFlag())
            CX_SPECIAL_ERROR("BITFIELDノードに対して複素数処理が指定された");
        ComplexExpand_ExpandName(IL_Op(n, 1), false);
        return n;
    case IL_BIT_INDEX:
        if (AnyFlag())
            CX_SPECIAL_ERROR("BIT_INDEXノードに対して複素数処理が指定された");
        ComplexExpand_ExpandName(IL_Op(n, 1), false);
        Cx_Expr(IL_Op(n, 2), false);
        return n;
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: return ExpandIndexed(n, whole);
    case IL_CONST: return ExpandConst(n, whole);
    case IL_ELEMENT:
        if (AnyFlag())
            CX_SPECIAL_ERROR("ELEMENTノードに対して複素数処理が指定された");
        return n;
    case IL_ID: return ExpandVariable(n, whole);
    case IL_INDIRECT: return ExpandIndirect(n, whole);
    case IL_MEMBER:
    case IL_SUBSCRIPT_INDEX:
        if (!Cx.in_initializer)
            CX_IL_ERROR("不正なノードが入力された");
        return n;
    case IL_MIL_PAIR:
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            ComplexExpand_ExpandName(e, false);
            e = next;
        }
        return n;
    case IL_SUBSTR:
        if (AnyFlag())
            CX_SPECIAL_ERROR("SUBSTRノードに対して複素数処理が指定された");
        ComplexExpand_ExpandName(IL_Op(n, 1), false);
        Cx_Expr(IL_Op(n, 2), false);
        Cx_Expr(IL_Op(n, 3), false);
        return n;
    case IL_TEMP: return ExpandTemp(n, whole);
    case IL_TYPE_CAST:
        if (AnyFlag())
            CX_SPECIAL_ERROR("TYPE_CASTノードに対して複素数処理が指定された");
        Cx_Expr(IL_Op(n, 1), false);
        return n;
    case IL_OPT_ID: return ExpandOptVariable(n, whole);
    case IL_OPT_TEMP:
        if (!Cx_IsComplex(n))
            return n;
        if (!whole && AnyFlag())
            return ComplexExpand_NewPartTemps(n);
        return ExpandOptTempWhole(n);
    default: CX_IL_ERROR("nameクラス以外のノードが存在する");
    }
}

/* --- Temporaries and structure variables ----------------------------------------- */
DictSymbol* ComplexExpand_TempStructSymbols(ILNode* temp, DictSymbol** r, DictSymbol** i)
{
    const HashWord key = (HashWord)(uint32_t)IL_Word32(temp, IL_WORD_TEMP);
    if (auto* s = reinterpret_cast<DictSymbol*>(HashLookup(Cx.temp_struct, key))) {
        *r = s->MemberList;
        *i = *r ? (*r)->Next : nullptr;
        return s;
    }
    DictSymbol* s = ComplexExpand_NewStructVariable(Cx_Precision(temp), r, i);
    HashInsert(Cx.temp_struct, key, reinterpret_cast<HashWord>(s));
    return s;
}

/* A reference of member m made from the use of structure variable s, with
 * the floating type of the part. */
ILNode* MemberRefOf(ILNode* use, DictSymbol* m, int32_t precision)
{
    ILNode* n = Make_Ref_Of_Other_Symbol(use, m);
    IL_SetNodeType(n, (uint32_t)precision, ATTR_KIND_FLOAT);
    return n;
}

ILNode* ComplexExpand_PartRefs(ILNode* slot, DictSymbol* s, DictSymbol* r, DictSymbol* i)
{
    Cx.changed = true;
    ILNode* re = nullptr;
    ILNode* im = nullptr;
    if (WithReferences()) {
        /* The parts are references of S's members made from a use of S.  An
         * optimizer temporary that S carries hands its outside dependences to
         * them, and S becomes an alias of the temporary, so that the
         * temporary's references and S's stay ordered. */
        ILNode* use = Make_Def_Or_Use_Node(s, 0);
        if (IL_Kind(slot) == IL_OPT_TEMP && RP(slot)) {
            RP(use)->RefFlagWord |= RP(slot)->RefFlagWord & (RF_HasDependenceFromOutside | RF_HasDependenceToOutside);
            Add_Alias_Of_Object(RP(slot)->Object, RP(use)->Object, 1);
        }
        const int32_t precision = Cx_Precision(slot);
        re = Cx.is_real ? MemberRefOf(use, r, precision) : nullptr;
        im = Cx.is_imag ? MemberRefOf(use, i, precision) : nullptr;
        IL_FreeNode(use);
    } else {
        re = Cx.is_real ? Cx_IdOf(r) : nullptr;
        im = Cx.is_imag ? Cx_IdOf(i) : nullptr;
    }
    ILNode* result = Cx_PlacePair(slot, re, im);
    IL_FreeTree(slot);
    return result;
}

ILNode* ComplexExpand_NewPartTemps(ILNode* node)
{
    int32_t key = 0;
    const int32_t kind = IL_Kind(node);
    const bool known = kind == IL_TEMP || kind == IL_OPT_TEMP;
    if (kind == IL_TEMP) {
        key = IL_Word32(node, IL_WORD_TEMP);
    } else if (kind == IL_OPT_TEMP) {
        if (!RP(node) || !RP(node)->Object)
            CX_IL_ERROR("OPT_TEMPに参照情報がない");
        key = RP(node)->Object->TempNo;
    } else {
        ILNode* fresh = IL_NewNode(IL_TEMP); /* an unused number: the key of a new result */
        key = IL_Word32(fresh, IL_WORD_TEMP);
        IL_FreeNode(fresh);
    }
    ILNode* re = IL_NewNode(IL_TEMP);
    ILNode* im = IL_NewNode(IL_TEMP);
    if (const HashWord real_key = known ? HashLookup(Cx.part_temp, (HashWord)(uint32_t)key) : 0) {
        IL_SetWord32(re, IL_WORD_TEMP, (int32_t)real_key);
        const HashWord imag_key = HashLookup(Cx.part_temp, real_key);
        if (!imag_key)
            CX_COALESCE_ERROR("tempの対応関係がおかしい");
        IL_SetWord32(im, IL_WORD_TEMP, (int32_t)imag_key);
    } else {
        HashInsert(Cx.part_temp, (HashWord)(uint32_t)key, (HashWord)(uint32_t)IL_Word32(re, IL_WORD_TEMP));
        HashInsert(Cx.part_temp, (HashWord)(uint32_t)IL_Word32(re, IL_WORD_TEMP),
                   (HashWord)(uint32_t)IL_Word32(im, IL_WORD_TEMP));
    }
    const TypePair t = IL_GetNodeType(node);
    const uint32_t code = (t.TypeCode & ~(uint32_t)(TYPECODE_KIND_MASK | TYPECODE_IS_STRUCTURE)) | ATTR_KIND_FLOAT;
    IL_SetNodeType(re, t.Attribute & 7, code);
    IL_SetNodeType(im, t.Attribute & 7, code);
    if (WithReferences()) {
        /* Each part temporary is an Object of its own; its references take the
         * kind of the reference they stand for (a new result is only used). */
        const int32_t ref_kind = kind == IL_OPT_TEMP ? RP_Kind(RP(node)) : REF_USE;
        ILNode* parts[2] = {re, im};
        Object* part_objects[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k) {
            Object* o = Get_Object_Of_Node(parts[k]);
            if (!o)
                o = Create_Object_Of_Node(parts[k]);
            if (!o)
                CX_IL_ERROR("部分temporaryのオブジェクトが作成できない");
            part_objects[k] = o;
            ILNode* ref = Make_Ref_Node_Of_Object(o, known ? ref_kind : REF_USE);
            IL_SetNodeType(ref, t.Attribute & 7, code);
            IL_FreeNode(parts[k]);
            parts[k] = ref;
        }
        re = parts[0];
        im = parts[1];
        /* the parts of a temporary live across the scope's borders are live there too */
        if (known) {
            const Object* whole = kind == IL_OPT_TEMP ? RP(node)->Object : Get_Object_Of_Temp(key);
            ComplexExpand_NoteBorderLiveness(whole, part_objects[0], part_objects[1]);
        }
    }
    if (!Cx.is_real)
        IL_FreeNode(std::exchange(re, nullptr));
    if (!Cx.is_imag)
        IL_FreeNode(std::exchange(im, nullptr));
    ILNode* result = Cx_PlacePair(node, re, im);
    if (kind == IL_OPT_TEMP)
        IL_FreeNode(node);
    return result;
}

ILNode* ComplexExpand_CallToStructVariable(int32_t precision, ILNode* call)
{
    Cx.changed = true;
    DictSymbol *r = nullptr, *i = nullptr;
    DictSymbol* s = ComplexExpand_NewStructVariable(precision, &r, &i);
    ILNode* placeholder = IL_NewNode(IL_ID);
    const TypePair call_type = IL_GetNodeType(call);
    IL_SetNodeType(placeholder, (uint32_t)precision, ATTR_KIND_COMPLEX);
    /* the references of a call taken out of its statement would lose their
     * records: with references the store takes a copy */
    ILNode* moving = WithReferences() ? IL_CopyTree(call) : call;
    Cx_Replace(call, placeholder);
    if (moving != call) {
        IL_FreeTree(call);
        call = moving;
    }
    ILNode* result = ComplexExpand_PartRefs(placeholder, s, r, i);
    /* S := the call, a whole definition of S before the statement */
    ILNode* store = IL_NewNode(IL_STR_ASSIGN);
    ILNode* target = WithReferences() ? Make_Def_Or_Use_Node(s, 1) : Cx_IdOf(s);
    if (WithReferences())
        IL_SetNodeType(target, call_type.Attribute, call_type.TypeCode);
    IL_SetOp(store, 1, target);
    IL_SetParent(target, store);
    IL_SetOp(store, 2, call);
    IL_SetParent(call, store);
    Cx_InsertBefore(store);
    if (WithReferences())
        Register_RefPoints_Of_Tree(store);
    return result;
}

ILNode* ComplexExpand_MaterializePair(int32_t precision, ILNode* node)
{
    Cx.changed = true;
    ILNode* im = Cx_TakeImag(node);
    DictSymbol *r = nullptr, *i = nullptr;
    DictSymbol* s = ComplexExpand_NewStructVariable(precision, &r, &i);
    ILNode* use = nullptr;
    ILNode* r_ref = nullptr;
    ILNode* i_ref = nullptr;
    if (WithReferences()) {
        /* the parts are definitions of S's members, the slot a use of S */
        ILNode* def = Make_Def_Or_Use_Node(s, 1);
        r_ref = Make_Ref_Of_Other_Symbol(def, r);
        i_ref = Make_Ref_Of_Other_Symbol(def, i);
        IL_FreeNode(def);
        const TypePair part_type = IL_GetNodeType(node);
        IL_SetNodeType(r_ref, part_type.Attribute, part_type.TypeCode);
        IL_SetNodeType(i_ref, part_type.Attribute, part_type.TypeCode);
        use = Make_Def_Or_Use_Node(s, 0);
        IL_SetNodeType(use, (uint32_t)precision, ATTR_KIND_COMPLEX);
        ComplexExpand_ToStructType(use);
    } else {
        use = Cx_IdOf(s);
        r_ref = Cx_IdOf(r);
        i_ref = Cx_IdOf(i);
    }
    if (WithReferences()) {
        /* the real part moves into its store as a copy: a node moved out of
         * the statement would lose its reference record */
        ILNode* moved = IL_CopyTree(node);
        Cx_Replace(node, use);
        IL_FreeTree(node);
        node = moved;
    } else {
        Cx_Replace(node, use);
    }
    ILNode* parts[2][2] = {{r_ref, node}, {i_ref, im}};
    for (auto& part : parts) {
        ILNode* a = IL_NewNode(IL_ASSIGN);
        IL_SetOp(a, 1, part[0]);
        IL_SetParent(part[0], a);
        IL_SetOp(a, 2, part[1]);
        IL_SetParent(part[1], a);
        Cx_InsertBefore(a);
    }
    return use;
}

bool ComplexExpand_TreeHasCall(const ILNode* n)
{
    if (!n)
        return false;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CALL || kind == IL_LIB_CALL)
        return true;
    if (!IL_HasWalkableShape(n))
        CX_SPECIAL_ERROR("ILツリーが壊れている");
    return IL_AnyChild(n, ComplexExpand_TreeHasCall);
}

/* --- Initial values ----------------------------------------------------------------- */
ILNode* ComplexExpand_ExpandInitializer(ILNode* tree)
{
    if (!tree)
        return tree;
    switch (IL_Kind(tree)) {
    case IL_INIT: {
        const bool re = Cx.is_real, im = Cx.is_imag, changed = Cx.changed, in_init = Cx.in_initializer;
        Cx.is_real = Cx.is_imag = Cx.changed = false;
        Cx.in_initializer = true;
        ILNode* value = Cx_Expr(IL_Op(tree, 1), true);
        ILNode* result = tree;
        if (Cx.changed && value) {
            ILNode* copy = IL_CopyTreeToStatic(value);
            Cx_Replace(value, copy);
            IL_FreeTree(value);
            if (Attr_KindOfTypeCode(IL_GetNodeType(copy).TypeCode) == ATTR_KIND_STRING) {
                ILNode* array_init = IL_NewStaticNode(IL_ARRAY_INIT);
                IL_SetWord32(array_init, CX_WORD_ARRAY_INIT_FIELD_LENGTH, IL_Word32(tree, CX_WORD_INIT_FIELD_LENGTH));
                IL_SetWord32(array_init, CX_WORD_ARRAY_INIT_BYTE_OFFSET, IL_Word32(tree, CX_WORD_INIT_BYTE_OFFSET));
                IL_MoveOperandsAndReplace(tree, array_init);
                result = array_init;
            }
        }
        Cx.is_real = re;
        Cx.is_imag = im;
        Cx.changed = changed || Cx.changed;
        Cx.in_initializer = in_init;
        return result;
    }
    case IL_INIT_LIST:
        for (ILNode* e = IL_ListFirst(tree); e;) {
            ILNode* next = IL_NextElement(e);
            ComplexExpand_ExpandInitializer(e);
            e = next;
        }
        return tree;
    case IL_INIT_REPEAT: ComplexExpand_ExpandInitializer(IL_Op(tree, 1)); return tree;
    case IL_ARRAY_INIT:
    case IL_STR_INIT: {
        ILNode* c = IL_Op(tree, 1);
        if (!c || IL_Kind(c) != IL_CONST)
            CX_IL_ERROR("ARRAY_INIT、STR_INITの子供がCONSTでない");
        if (Cx_IsComplex(c))
            CX_IL_ERROR("ARRAY_INIT,STR_INITのCONSTが複素数型である");
        return tree;
    }
    default: CX_IL_ERROR("初期値ノード処理の不正");
    }
}
