/*
 * The Object table of a function: one doubly linked list of every Object, cut
 * by nine sentinel Objects into segments of one kind each (scalars, arrays,
 * members, indirect accesses, temporaries, registers), so that a walk over one
 * kind touches no other.  A new Object goes at the end of its kind's segment;
 * numbers are given in order of creation, the sentinels taking 0 to 8.  Hashes
 * find an Object by number and a temporary's Object by its temporary number;
 * register parts are found in a fixed table.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"

MemSection* DflowMemSectionForModule;
MemSection* DflowMemSectionForFunction;
MemSection* DflowMemSectionForScope;
MemSection* DflowMemSectionForObject;
MemSection* DflowMemSectionForRefPoint;
MemSection* DflowMemSectionForReachingDefs;
MemSection* DflowMemSectionForAlias;
MemSection* DflowMemSectionForSideEffect;
MemSection* DflowMemSectionForPredicate;

ObjectTable* Dflow_TableList;
ObjectTable* Dflow_CurrentTable;
Object* Dflow_Sentinels[SENTINEL_COUNT];
int32_t Dflow_NumOfObjects;
int32_t Dflow_NumOfMilObjects;
int32_t Dflow_NextCompilerGenNo;
HashTable* Dflow_ObjectHash;
HashTable* Dflow_TempHash;
Object* Dflow_RegisterObjects[DFLOW_REGISTER_COUNT][DFLOW_REGISTER_PART_COUNT];
BitSet* Dflow_ProhibitedObjects;

void Dflow_Error(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }


Object* New_Object(void)
{
    auto* o = static_cast<Object*>(AllocSectionMemZero(DflowMemSectionForObject, (int32_t)sizeof(Object)));
    if (opt_dflow_stat)
        ++Dflow_Stat_ObjectEntry;
    o->Kind = OBJ_UNKNOWN;
    o->ObjectFlags = OF_NoDefsInFunc | OF_AflowMark13;
    o->AnalysisLevel = NO_DEPENDENCE;
    o->MaxRefBlockNo = -1;
    o->FirstRefBlockNo = -1;
    o->LastRefBlockNo = -1;
    o->CompilerGenNo = -1;
    o->PhaseWord3 = -1;
    o->LocationFlags = OLF_Bit12;
    o->ObjectNo = Dflow_NumOfObjects++;
    return o;
}

void Dflow_ApplyGlobalRule(Object* o)
{
    if (opt_dflow_unoptimize_global_object && Obj_Is(o, OF_IsGlobalObject))
        o->AnalysisLevel = UNOPTIMIZABLE;
}

namespace {
constexpr int kChainKeyShift = Dflow_ChainKeyShift;
uint64_t links_made;
/* The register Objects in chain order, made again when one was made since. */
std::vector<Object*> registers_by_key;
uint64_t registers_made = 1, registers_sorted_at = 0;
} // namespace

void Link_Object(Object* o)
{
    int sentinel;
    switch (o->Kind) {
    case OBJ_UNKNOWN: DFLOW_ERROR("オブジェクトの種類を設定していない");
    case OBJ_SCALAR: sentinel = SENT_SCALAR_END; break;
    case OBJ_ARRAY: sentinel = SENT_ARRAY_END; break;
    case OBJ_MEMBER: sentinel = SENT_MEMBER_END; break;
    case OBJ_INDIRECT: sentinel = SENT_INDIRECT_END; break;
    case OBJ_TEMPORARY: sentinel = SENT_TEMPORARY_END; break;
    case OBJ_REGISTER: sentinel = SENT_SIDE_EFFECT; break;
    default: DFLOW_ERROR("オブジェクトの種類が変");
    }
    Object* end = Dflow_Sentinels[sentinel];
    if (!end || !end->Prev)
        DFLOW_ERROR("変数情報テーブルチェインが壊れている");
    o->ChainKey = ((uint64_t)sentinel << kChainKeyShift) | (++links_made & ((uint64_t{1} << kChainKeyShift) - 1));
    o->Prev = end->Prev;
    o->Next = end;
    end->Prev->Next = o;
    end->Prev = o;
    if (Dflow_InSetUp)
        RegisterObjectToReanalyze(o);
    if (o->ObjectName)
        Dflow_Note_Object_Name(o);
    if (Dflow_ObjectHash) {
        HashInsert(Dflow_ObjectHash, (HashWord)o->ObjectNo, (HashWord)o);
        if (Obj_Is(o, OF_IsTemp))
            HashInsert(Dflow_TempHash, (HashWord)o->TempNo, (HashWord)o);
    }
}

void Link_Child_Object(Object* parent, Object* child)
{
    if (!parent || !child)
        DFLOW_ERROR("NULL pointer");
    child->Parent = parent;
    child->SameStructChain = parent->SameStructChain;
    parent->SameStructChain = child;
    child->ObjectFlags |= parent->ObjectFlags & (OF_IsGlobalObject | OF_IsParameter);
    child->PointedBy = parent->PointedBy;
    child->LocationFlags |= parent->LocationFlags & OLF_HasFixedLocation;
}

void Init_Object_Hash(void)
{
    Dflow_Forget_Name_Classes();
    Dflow_ObjectHash = HashCreate(9000, DflowMemSectionForFunction);
    Dflow_TempHash = HashCreate(9000, DflowMemSectionForFunction);
    std::memset(Dflow_RegisterObjects, 0, sizeof Dflow_RegisterObjects);
    ++registers_made;
}

namespace {

ObjectTable* table_of(FunctionRecord* f)
{
    for (ObjectTable* t = Dflow_TableList; t; t = t->NextTable)
        if (t->Function == f)
            return t;
    return nullptr;
}

} // namespace

void Create_Object_Table(FunctionRecord* f)
{
    if (table_of(f))
        return;
    auto* t = static_cast<ObjectTable*>(AllocSectionMemZero(DflowMemSectionForModule, (int32_t)sizeof(ObjectTable)));
    t->Function = f;
    t->NextTable = Dflow_TableList;
    Dflow_TableList = t;
    Dflow_NumOfObjects = 0;
    Dflow_NumOfMilObjects = 0;
    for (int i = 0; i < SENTINEL_COUNT; ++i) {
        Object* s = New_Object();
        s->Kind = OBJ_DUMMY;
        s->AnalysisLevel = UNOPTIMIZABLE;
        s->ChainKey = ((uint64_t)i << kChainKeyShift) | ((uint64_t{1} << kChainKeyShift) - 1);
        if (i == SENT_SIDE_EFFECT || i == SENT_ANY_OBJECT)
            s->ObjectFlags |= OF_IsGlobalObject;
        if (i > 0) {
            s->Prev = t->Sentinels[i - 1];
            t->Sentinels[i - 1]->Next = s;
        }
        t->Sentinels[i] = s;
        if (Dflow_ObjectHash)
            HashInsert(Dflow_ObjectHash, (HashWord)s->ObjectNo, (HashWord)s);
    }
    t->NumOfObjects = Dflow_NumOfObjects;
    t->NextCompilerGenNo = 1;
}

void Select_Object_Table(FunctionRecord* f)
{
    ObjectTable* t = table_of(f);
    if (!t)
        DFLOW_ERROR("未登録の関数");
    Dflow_CurrentTable = t;
    std::memcpy(Dflow_Sentinels, t->Sentinels, sizeof Dflow_Sentinels);
    Dflow_NumOfObjects = t->NumOfObjects;
    Dflow_NextCompilerGenNo = t->NextCompilerGenNo;
    if (Dflow_ObjectHash)
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            HashInsert(Dflow_ObjectHash, (HashWord)o->ObjectNo, (HashWord)o);
            if (Obj_Is(o, OF_IsTemp))
                HashInsert(Dflow_TempHash, (HashWord)o->TempNo, (HashWord)o);
        }
}

void Save_Object_Table(FunctionRecord* f)
{
    ObjectTable* t = table_of(f);
    if (!t)
        DFLOW_ERROR("未登録の関数");
    t->NumOfObjects = Dflow_NumOfObjects;
    t->NextCompilerGenNo = Dflow_NextCompilerGenNo;
    std::memcpy(t->Sentinels, Dflow_Sentinels, sizeof Dflow_Sentinels);
    for (Object* o = t->Sentinels[SENT_START]; o; o = o->Next)
        if (o->Symbol)
            o->Symbol->OptInfo = nullptr;
}

Object* Get_Object_By_Number(int32_t number)
{
    if (Dflow_ObjectHash)
        return reinterpret_cast<Object*>(HashLookup(Dflow_ObjectHash, (HashWord)number));
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->ObjectNo == number)
            return o;
    return nullptr;
}

Object* Get_Object_Of_Temp(int32_t temp_no)
{
    if (Dflow_TempHash)
        return reinterpret_cast<Object*>(HashLookup(Dflow_TempHash, (HashWord)temp_no));
    for (Object* o = Dflow_Sentinels[SENT_INDIRECT_END]->Next; o && o->Kind != OBJ_DUMMY; o = o->Next)
        if (Obj_Is(o, OF_IsTemp) && o->TempNo == temp_no)
            return o;
    return nullptr;
}

Object* Get_Object_Of_Register(int32_t reg, int32_t part)
{
    if (reg < 0 || reg >= DFLOW_REGISTER_COUNT || part < 0 || part >= DFLOW_REGISTER_PART_COUNT)
        DFLOW_ERROR("index is out of range");
    if (Object* o = Dflow_RegisterObjects[reg][part])
        return o;
    Object* whole = nullptr;
    if (part != DFLOW_WHOLE_REGISTER) {
        whole = Get_Object_Of_Register(reg, DFLOW_WHOLE_REGISTER);
        whole->ObjectFlags |= OF_HasAlias | OF_HasStaticAlias;
    }
    Object* o = New_Object();
    o->Kind = OBJ_REGISTER;
    o->LocationFlags = (o->LocationFlags & ~(OLF_RegMask | OLF_RegPartMask)) | (uint32_t)reg |
                       ((uint32_t)part << OLF_RegPartShift) | OLF_HasFixedLocation;
    o->AnalysisLevel = FULL_DEPENDENCE;
    if (whole) {
        o->ObjectFlags |= OF_HasAlias | OF_HasStaticAlias;
        Link_Child_Object(whole, o);
        Add_Alias_Of_Object(whole, o, 0);
    }
    Link_Object(o);
    Dflow_RegisterObjects[reg][part] = o;
    ++registers_made;
    Dflow_ApplyGlobalRule(o);
    return o;
}

Object* Dflow_NextRegisterObject(const Object* after)
{
    if (registers_sorted_at != registers_made) {
        registers_by_key.clear();
        for (const auto& row : Dflow_RegisterObjects)
            for (Object* o : row)
                if (o)
                    registers_by_key.push_back(o);
        std::sort(registers_by_key.begin(), registers_by_key.end(),
                  [](const Object* a, const Object* b) { return a->ChainKey < b->ChainKey; });
        registers_sorted_at = registers_made;
    }
    const auto at = after ? std::upper_bound(registers_by_key.begin(), registers_by_key.end(), after->ChainKey,
                                             [](uint64_t key, const Object* o) { return key < o->ChainKey; })
                          : registers_by_key.begin();
    Object* next = at == registers_by_key.end() ? nullptr : *at;
    if (opt_dflow_test) {
        Object* walked = after ? after->Next : Dflow_FirstObject();
        while (walked && walked->Kind != OBJ_REGISTER)
            walked = walked->Next;
        if (walked != next)
            DFLOW_ERROR("レジスタの変数情報テーブルがチェインと合わない");
    }
    return next;
}

namespace {

bool ranges_meet_unsigned(uint32_t a, uint32_t as, uint32_t b, uint32_t bs)
{
    return (uint64_t)a < (uint64_t)b + bs && (uint64_t)b < (uint64_t)a + as;
}
bool ranges_meet_signed(int64_t a, int64_t as, int64_t b, int64_t bs) { return a < b + bs && b < a + as; }

/* Does the variable X (not a slot) share bytes with the frame slot? */
bool symbol_meets_slot(const Object* x, int32_t offset, int32_t size, bool arrays)
{
    const DictSymbol* s = x->Symbol;
    if (!s || Sym_Class(s) != CLASS_AUTO)
        return false;
    int64_t location = s->Location, length = s->ByteOrBitSize;
    if (Sym_Kind(s) == KIND_PARAMETER && !(s->SymbolFlags & SF_IS_PASSED_BY_VALUE) && length < PointerSize)
        length = PointerSize;
    if (!arrays && opt_dflow_no_alias_with_params_on_reg_to_new_stack_object_after_lilgen && location < 0)
        return false;
    if (arrays)
        for (const DictSymbol* owner = s->Parent; owner; owner = owner->Parent)
            if (Sym_Is(owner, TI_IS_ARRAY)) {
                location = owner->Location;
                if (Sym_Kind(s) != KIND_PARAMETER)
                    length = owner->ByteOrBitSize;
            }
    return ranges_meet_signed(location, length, offset, size);
}

} // namespace

Object* Get_Stack_Object(int32_t offset, int32_t size, int32_t global)
{
    for (Object* x = Dflow_Sentinels[SENT_START]->Next; x->Kind != OBJ_DUMMY; x = x->Next)
        if (Obj_Is(x, OF_IsOnStack) && x->Offset == offset && x->ObjectSize == size)
            return x;
    Object* o = New_Object();
    o->Kind = OBJ_SCALAR;
    o->AnalysisLevel = FULL_DEPENDENCE;
    o->RefFlags |= ORF_IsAliasFree;
    o->Offset = offset;
    o->ObjectSize = size;
    o->ObjectFlags |= OF_HasNoAlias | OF_IsOnStack | (global ? OF_IsGlobalObject : 0);
    o->LocationFlags |= OLF_HasFixedLocation;
    for (int pass = 0; pass < 2; ++pass) {
        const int first = pass == 0 ? SENT_START : SENT_SCALAR_END;
        for (Object* x = Dflow_Sentinels[first]->Next; x->Kind != OBJ_DUMMY; x = x->Next) {
            const bool meets = Obj_Is(x, OF_IsOnStack)
                                   ? ranges_meet_unsigned((uint32_t)x->Offset, (uint32_t)x->ObjectSize, (uint32_t)offset,
                                                          (uint32_t)size)
                                   : symbol_meets_slot(x, offset, size, pass == 1);
            if (meets) {
                Add_Alias_Of_Object(x, o, 0);
                Propagate_May_Alias(x, o);
            }
        }
    }
    Link_Object(o);
    Dflow_ApplyGlobalRule(o);
    return o;
}

Object* Get_Gbr_Object(int32_t offset, int32_t size, int32_t global)
{
    for (Object* x = Dflow_Sentinels[SENT_MEMBER_END]->Next; x->Kind != OBJ_DUMMY; x = x->Next)
        if (Obj_Is(x, OF_IsOnGbr) && x->Offset == offset && x->ObjectSize == size)
            return x;
    Object* o = New_Object();
    o->Kind = OBJ_INDIRECT;
    o->AnalysisLevel = PARTIAL_DEPENDENCE;
    o->RefFlags |= ORF_IsAliasFree;
    o->Offset = offset;
    o->ObjectSize = size;
    o->ObjectFlags |= OF_IsOnGbr | (global ? OF_IsGlobalObject : 0);
    o->LocationFlags |= OLF_IsAliasWithGlobal;
    Link_Object(o);
    Dflow_ApplyGlobalRule(o);
    return o;
}

namespace {

int32_t symbol_size(const Object* o)
{
    if (o->Symbol && !Sym_Is(o->Symbol, TI_IS_BIT_FIELD) && !Obj_Is(o, OF_IsPseudoMember))
        return o->Symbol->ByteOrBitSize;
    return o->ObjectSize;
}

bool is_array_pseudo_member(const Object* o) { return o->Kind == OBJ_ARRAY && Obj_Is(o, OF_IsPseudoMember); }

/* The nearest Object of the Parent chain that is no array pseudo member (the
 * Object itself when there is none). */
const Object* outside_array_pseudo_member(const Object* o)
{
    for (const Object* x = o; x; x = x->Parent)
        if (!is_array_pseudo_member(x))
            return x;
    return o;
}

int overlap_sub(const Object* a, const Object* b, int32_t d)
{
    if (a->ObjectSize == 0 || b->ObjectSize == 0)
        return 1;
    /* a piece of an array cut by its accesses stands for the whole array
     * when the other Object lies outside it */
    if (opt_dflow_use_parent_for_array_pseudo_member && (is_array_pseudo_member(a) || is_array_pseudo_member(b))) {
        const Object* pa = outside_array_pseudo_member(a);
        const Object* pb = outside_array_pseudo_member(b);
        if (pa != pb && (pa != a || pb != b)) {
            if (opt_dflow_eval_overlap_recursive_for_pseudo_object && Is_Overlap_Object(pa, pb, d))
                return 1;
            a = pa;
            b = pb;
            if (a->ObjectSize == 0 || b->ObjectSize == 0)
                return 1;
        }
    }
    if (Obj_Is(a, OF_IsBitRegion) || Obj_Is(b, OF_IsBitRegion))
        return 1;
    auto start = [](const Object* o, int32_t disp) {
        int64_t bits = ((int64_t)(uint32_t)o->Offset + disp) * 8;
        if (o->Symbol && Sym_Is(o->Symbol, TI_IS_BIT_FIELD))
            bits += o->Symbol->BitOffset;
        return bits;
    };
    auto length = [](const Object* o) {
        if (o->Symbol && Sym_Is(o->Symbol, TI_IS_BIT_FIELD))
            return (int64_t)o->Symbol->ByteOrBitSize;
        return (int64_t)symbol_size(o) * 8;
    };
    const int64_t as = start(a, 0), bs = start(b, d);
    return as < bs + length(b) && bs < as + length(a) ? 1 : 0;
}

/* The highest Object of the Parent chain (the outermost excluded) that has no
 * symbol or an array symbol. */
const Object* overlap_representative(const Object* o)
{
    const Object* best = nullptr;
    for (const Object* x = o; x && x->Parent; x = x->Parent)
        if (!x->Symbol || Sym_Is(x->Symbol, TI_IS_ARRAY))
            best = x;
    return best ? best : o;
}

} // namespace

int Is_Overlap_Object(const Object* a, const Object* b, int32_t displacement)
{
    if (overlap_sub(a, b, displacement))
        return 1;
    return overlap_sub(overlap_representative(a), overlap_representative(b), displacement);
}

namespace {

bool name_in_list(char** list, const char* text, int32_t length)
{
    if (!list)
        return false;
    for (; *list; ++list)
        if ((int32_t)std::strlen(*list) == length && std::memcmp(*list, text, (size_t)length) == 0)
            return true;
    return false;
}

} // namespace

void Set_Elimination_Prohibited_Objects(void)
{
    Dflow_ProhibitedObjects = nullptr;
    const DictSymbol* fs = current_function ? current_function->Symbol : nullptr;
    if (!opt_dflow_eliminate_prohibit_func || !opt_dflow_eliminate_prohibit_var || !fs || !fs->Ident)
        return;
    if (!name_in_list(opt_dflow_eliminate_prohibit_func, fs->Ident->text, fs->Ident->length))
        return;
    Dflow_ProhibitedObjects = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForFunction);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Symbol && o->Symbol->Ident &&
            name_in_list(opt_dflow_eliminate_prohibit_var, o->Symbol->Ident->text, o->Symbol->Ident->length)) {
            BitSet_Add(Dflow_ProhibitedObjects, (uint32_t)o->ObjectNo);
            o->ObjectFlags |= OF_IsGlobalObject;
        }
}

int Is_Elimination_Prohibited_Object(const Object* o)
{
    return Dflow_ProhibitedObjects && (uint32_t)o->ObjectNo < BitSet_Size(Dflow_ProhibitedObjects) &&
           BitSet_Contains(Dflow_ProhibitedObjects, (uint32_t)o->ObjectNo);
}

/* The piece (offset, size) of a partitioned Object, made on first request.  A
 * piece is a pseudo member: a child of the Object that overlaps it statically,
 * with the aliases of the outermost Object above it. */
Object* Get_Pseudo_Member_Object(Object* parent, int32_t offset, int32_t size, Object* ancestor)
{
    if (!parent)
        DFLOW_ERROR("NULL pointer");
    if (!Obj_Is(parent, OF_IsPartitioned)) {
        parent->ObjectFlags |= OF_IsPartitioned;
        parent->PartitionedSize = size;
    } else {
        for (Object* x = parent->SameStructChain; x; x = x->SameStructChain)
            if (Obj_Is(x, OF_IsPseudoMember) && x->Parent == parent && x->Offset == offset && x->ObjectSize == size) {
                parent->RefFlags &= ~ORF_IsAliasFree;
                x->RefFlags &= ~ORF_IsAliasFree;
                return x;
            }
    }
    Object* piece = New_Object();
    if (Obj_Is(parent, OF_IsTemp)) {
        ILNode* leaf = IL_NewNode(IL_LIL_TEMP);
        piece->TempNo = IL_Word32(leaf, IL_WORD_LIL_TEMP);
        IL_FreeNode(leaf);
        piece->ObjectFlags |= OF_IsTemp;
    }
    piece->Kind = OBJ_SCALAR;
    piece->AnalysisLevel = FULL_DEPENDENCE;
    for (const Object* a = ancestor; a; a = a->Parent) {
        if (a->Kind == OBJ_ARRAY)
            piece->Kind = OBJ_ARRAY;
        if (a->AnalysisLevel == UNOPTIMIZABLE)
            piece->AnalysisLevel = UNOPTIMIZABLE;
        else if (a->AnalysisLevel == PARTIAL_DEPENDENCE && piece->AnalysisLevel != UNOPTIMIZABLE)
            piece->AnalysisLevel = PARTIAL_DEPENDENCE;
    }
    piece->Offset = offset;
    piece->ObjectSize = size;
    piece->ObjectFlags |= OF_HasAlias | OF_HasStaticAlias | OF_IsPseudoMember;
    piece->CompilerGenNo = parent->CompilerGenNo;
    piece->Symbol = parent->Symbol;
    piece->ObjectName = parent->ObjectName ? IL_CopyTree(parent->ObjectName) : nullptr;
    Link_Child_Object(parent, piece);
    Object* outermost = parent;
    while (outermost->Parent)
        outermost = outermost->Parent;
    Inherit_Alias_Of_Object(outermost, piece);
    Link_Object(piece);
    Dflow_ApplyGlobalRule(piece);
    return piece;
}

/* Storage reached through no pointer gets a pointer temporary of its own. */
Object* Make_Pointer_Object_Of_Object(Object* o)
{
    if (o->PointedBy)
        return o->PointedBy;
    ILNode* leaf = IL_NewNode(Dflow_IsMilLevel ? IL_TEMP : IL_LIL_TEMP);
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_POINTER);
    IL_SetNodeType(leaf, attribute, (uint32_t)kind | TYPECODE_IS_POINTER);
    Object* p = Create_Object_Of_Node(leaf);
    IL_FreeNode(leaf);
    p->AnalysisLevel = FULL_DEPENDENCE;
    p->ObjectFlags |= OF_IsGlobalObject | OF_IsPointer | OF_IsParameter;
    p->LocationFlags |= OLF_HasFixedLocation;
    p->ObjectSize = PointerSize;
    p->CompilerGenNo = -1;
    p->PointTo = o;
    o->PointedBy = p;
    return p;
}
