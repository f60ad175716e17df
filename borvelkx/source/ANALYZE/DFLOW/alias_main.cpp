/*
 * The alias driver and the alias lists.  An alias is recorded in both
 * directions with the same flags (may, must, static).  At the default level 0
 * every access through a pointer may touch every Object visible outside the
 * function and every other access through a pointer, where the alias filter
 * admits the pair (the types under dflow,ansi_alias, the parameter settings,
 * two named storages); named variables whose address is never taken alias
 * nothing.  Alias reference points then carry
 * these relations into each scope as alias references chained from the true
 * reference.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "BackMain/function_record.h"
#include "BackMain/phase_timer.h"
#include "IL_Tree/block_memo.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

namespace {
/* level 4 gave way to level 2 in this run */
bool level3_given_up;
} // namespace

StretchSetting Dflow_UpperBoundAliases;

int32_t Dflow_PointerAnalysis(void)
{
    return level3_given_up && opt_dflow_pointer_analysis == 4 ? 2 : opt_dflow_pointer_analysis;
}
void Dflow_ResetAliasLevel(void) { level3_given_up = false; }
bool Dflow_AddAliasForUpperSymbol(void) { return opt_dflow_add_alias_for_upper_symbol || Dflow_UpperBoundAliases.held(); }

namespace {

AliasEntry* alias_free;

/* The defect fix that checks the aliases a new piece of a structure inherits. */
constexpr int16_t kInheritedAliasFix = 23;

/* Short-lived sets of one check or closure, flushed after each call. */
MemSection* work_section(void)
{
    static MemSection* section;
    if (!section)
        CreateMemSection(&section, "&work_memsection");
    return section;
}

/* The function's settings: parameters (and what they point to) never overlap
 * each other, or are never external variables. */
int32_t no_param_overlap;
int32_t no_shared_common_params;

bool listed(char** list, const DictSymbol* s)
{
    if (!list || !s || !s->Ident)
        return false;
    for (char** n = list; *n; ++n)
        if ((int32_t)std::strlen(*n) == s->Ident->length && std::memcmp(*n, s->Ident->text, (size_t)s->Ident->length) == 0)
            return true;
    return false;
}

/* The entry for b in a's list, made when missing.  The list is kept in
 * descending ObjectNo (or descending address), so a search stops early; with
 * dflow,alias_chain_order_is_random it is in order of creation. */
AliasEntry* entry_for(Object* a, Object* b)
{
    AliasEntry** at = &a->AliasObjects;
    if (opt_dflow_alias_chain_order_is_random && !opt_dflow_object_list_order_is_object_number) {
        for (AliasEntry* e = a->AliasObjects; e; e = e->Next)
            if (e->Object == b)
                return e;
    } else {
        const bool by_number = opt_dflow_object_list_order_is_object_number != 0;
        for (; *at; at = &(*at)->Next) {
            const Object* x = (*at)->Object;
            const bool above = by_number ? x->ObjectNo > b->ObjectNo : (uintptr_t)x > (uintptr_t)b;
            if (!above)
                break;
        }
        if (*at && (*at)->Object == b)
            return *at;
    }
    AliasEntry* e = New_Alias_Entry();
    e->Object = b;
    e->Next = *at;
    *at = e;
    a->ObjectFlags |= OF_HasAlias;
    return e;
}

/* Storage an access through a pointer reaches: *p, p[i], and a member p->m or
 * p->a[i] (or a member of one, p->m.n), which carries the member's symbol but
 * has no fixed place of its own, unlike the member of a named variable. */
bool reached_through_pointer(const Object* o)
{
    if ((o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol))
        return true;
    return (o->Kind == OBJ_MEMBER || o->Kind == OBJ_ARRAY) && !(o->LocationFlags & OLF_HasFixedLocation) &&
           !Obj_Is(o, OF_IsOnGbr | OF_IsOnStack);
}

bool unlink_non_static(Object* a, const Object* b)
{
    for (AliasEntry** at = &a->AliasObjects; *at; at = &(*at)->Next)
        if ((*at)->Object == b && !((*at)->AliasFlags & ALIAS_STATIC)) {
            AliasEntry* e = *at;
            *at = e->Next;
            Free_Alias_Entry(e);
            if (!a->AliasObjects)
                a->ObjectFlags &= ~OF_HasAlias;
            return true;
        }
    return false;
}

} // namespace

void Dflow_ResetAliasFreeList(void) { alias_free = nullptr; }

AliasEntry* New_Alias_Entry(void)
{
    AliasEntry* e = alias_free;
    if (e)
        alias_free = e->Next;
    else {
        e = static_cast<AliasEntry*>(AllocSectionMem(DflowMemSectionForFunction, (int32_t)sizeof(AliasEntry)));
        if (opt_dflow_stat)
            ++Dflow_Stat_AliasEntry;
    }
    *e = AliasEntry{nullptr, 0, nullptr, 0};
    return e;
}

void Free_Alias_Entry(AliasEntry* e)
{
    e->Next = alias_free;
    alias_free = e;
}

/* kind 0 static (overlapping storage), 1 may, 2 must, 3 implicit (a variable
 * and the symbols that describe it) */
void Add_Alias_Of_Object(Object* a, Object* b, int32_t kind)
{
    if (!a || !b || a == b)
        return;
    if (kind < 0 || kind > 3)
        DFLOW_ERROR("別名の種類が変");
    AliasEntry* ea = entry_for(a, b);
    AliasEntry* eb = entry_for(b, a);
    for (AliasEntry* e : {ea, eb}) {
        switch (kind) {
        case 0: e->AliasFlags |= ALIAS_MUST | ALIAS_STATIC; break;
        case 1: e->AliasFlags |= ALIAS_MAY; break;
        case 2: e->AliasFlags |= ALIAS_MUST; break;
        default: e->AliasFlags2 |= ALIAS_IMPLICIT; break;
        }
    }
    if (kind == 0) {
        a->ObjectFlags |= OF_HasStaticAlias;
        b->ObjectFlags |= OF_HasStaticAlias;
    }
    a->RefFlags &= ~ORF_IsAliasFree;
    b->RefFlags &= ~ORF_IsAliasFree;
}

int Remove_Alias_Of_Object(Object* a, Object* b)
{
    if (!a || !b)
        return 0;
    const bool one = unlink_non_static(a, b);
    const bool other = unlink_non_static(b, a);
    if (one || other) {
        /* the alias references of the pair go at their next re-analysis */
        a->RefFlags &= ~ORF_IsAliasFree;
        b->RefFlags &= ~ORF_IsAliasFree;
    }
    return one || other;
}

AliasEntry* Find_Alias_Entry(const Object* a, const Object* b)
{
    for (AliasEntry* e = a->AliasObjects; e; e = e->Next)
        if (e->Object == b)
            return e;
    return nullptr;
}

void Copy_Alias_Info_Of_Object(Object* source, Object* target)
{
    target->LocationFlags |=
        source->LocationFlags & (OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect);
    for (Object* x = Get_First_Alias(source); x; x = Get_Next_Alias(x))
        if (x != target)
            Add_Alias_Of_Object(target, x, 1);
}

/* A new Object n below an existing Object e (a member or piece made after e's
 * aliases exist) takes e's aliases: what e may or must alias n may alias too;
 * what overlaps e's storage aliases n only where n's own storage overlaps it. */
void Inherit_Alias_Of_Object(Object* e, Object* n)
{
    if (!e || !n)
        return;
    const bool shared_symbol_shape = e->Symbol && Sym_DeclaredType(e->Symbol) == 13;
    std::vector<Object*> touched;
    for (AliasEntry* x = Get_First_Alias_Entry(e); x; x = Get_Next_Alias_Entry(x)) {
        Object* X = x->Object;
        if (X == n || Find_Alias_Entry(X, n))
            continue;
        const bool same_symbol = shared_symbol_shape && X->Symbol == e->Symbol;
        if (!(x->AliasFlags & ALIAS_STATIC) && !same_symbol) {
            if (x->AliasFlags2 & ALIAS_IMPLICIT) {
                if (!Dflow_IsMilLevel)
                    continue;
                Add_Alias_Of_Object(X, n, 3);
            } else {
                if (!(x->AliasFlags & (ALIAS_MAY | ALIAS_MUST)))
                    DFLOW_ERROR("別名の種類がおかしい");
                Add_Alias_Of_Object(X, n, 1);
            }
        } else if (Is_Overlap_Object(n, X, 0)) {
            Add_Alias_Of_Object(n, X, X->Kind == OBJ_ARRAY ? 1 : 0);
            Propagate_May_Alias(X, n);
        }
        touched.push_back(X);
    }
    /* the walk above must not see the entries it makes, so the marks wait */
    for (Object* X : touched) {
        X->RefFlags &= ~ORF_IsAliasFree;
        RegisterObjectToReanalyze(X);
    }
    const uint32_t any = OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect;
    n->LocationFlags = (n->LocationFlags & ~any) | (e->LocationFlags & any);
    for (int list = 1; list <= 3; ++list)
        if (Is_In_Object_List(e, Dflow_Whole_Any_List(list)) && !Is_In_Object_List(n, Dflow_Whole_Any_List(list)))
            Dflow_Add_To_Any_List(list, n);
    Add_Alias_Of_Object(e, n, e->Kind == OBJ_ARRAY ? 1 : 0);
    e->RefFlags &= ~ORF_IsAliasFree;
    n->RefFlags &= ~ORF_IsAliasFree;
    RegisterObjectToReanalyze(e);
    RegisterObjectToReanalyze(n);
    if (MsgNumberFilter(kInheritedAliasFix) && !Check_Inherited_Alias(e, n))
        MsgTraceFound(kInheritedAliasFix);
}

/* Whether n, made below e, already aliases whatever aliases the later pieces
 * of e's structure that overlap n: an Object aliasing such a piece that n
 * does not alias, that has no fixed place, is referenced and is not covered
 * by an any-list, would be missed by n's references. */
int Check_Inherited_Alias(const Object* e, const Object* n)
{
    if (!e || !n)
        return 1;
    MemSection* section = work_section();
    BitSet* known = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    const auto in_known = [known](const Object* o) {
        return (uint32_t)o->ObjectNo < BitSet_Size(known) && BitSet_Contains(known, (uint32_t)o->ObjectNo);
    };
    const auto note_known = [known](const Object* o) {
        if ((uint32_t)o->ObjectNo < BitSet_Size(known))
            BitSet_Add(known, (uint32_t)o->ObjectNo);
    };
    note_known(n);
    for (const AliasEntry* x = n->AliasObjects; x; x = x->Next)
        note_known(x->Object);
    int ok = 1;
    for (const Object* c = e->SameStructChain; c && ok; c = c->SameStructChain) {
        if (!Is_Overlap_Object(n, c, 0))
            continue;
        for (const AliasEntry* x = c->AliasObjects; x && ok; x = x->Next) {
            const Object* y = x->Object;
            if (in_known(y) || (y->LocationFlags & OLF_HasFixedLocation) || !y->DanglingRefPoints ||
                (y->LocationFlags & OLF_IsAliasWithAny) ||
                ((y->LocationFlags & OLF_IsAliasWithGlobal) && Obj_Is(n, OF_IsGlobalObject)))
                continue;
            ok = 0;
        }
    }
    FlushMemSection(section);
    return ok;
}

/* The new Object may alias whatever X may alias. */
void Propagate_May_Alias(Object* x, Object* n)
{
    for (AliasEntry* e = x->AliasObjects; e; e = e->Next)
        if (e->Object != n && (e->AliasFlags & ALIAS_MAY) && !(e->AliasFlags & ALIAS_STATIC))
            Add_Alias_Of_Object(e->Object, n, 1);
}

int May_Alias_By_Attributes(const Object* a, const Object* b)
{
    if (opt_dflow_ansi_alias && !Is_Compatible_Type(a, b))
        return 0;
    if (no_param_overlap && Obj_Is(a, OF_IsParameter) && Obj_Is(b, OF_IsParameter))
        return 0;
    if (no_shared_common_params && ((Obj_Is(a, OF_IsParameter) && (b->LocationFlags & OLF_IsExternal)) ||
                                    (Obj_Is(b, OF_IsParameter) && (a->LocationFlags & OLF_IsExternal))))
        return 0;
    if ((a->LocationFlags & OLF_HasFixedLocation) && (b->LocationFlags & OLF_HasFixedLocation))
        return 0;
    return 1;
}

namespace {

const uint32_t kXmemory = TYPECODE_IS_XMEMORY, kYmemory = TYPECODE_IS_YMEMORY;

int32_t code_of(const Object* o) { return Attr_CodeOfType(o->Type); }

bool union_symbol(const DictSymbol* s) { return s && (Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_UNION_MEMBER)); }

FILE* type_dump; /* the alias dump file while a type comparison is traced */

void note(const char* text)
{
    if (type_dump)
        std::fputs(text, type_dump);
}

void note_symbol(const char* format, const DictSymbol* s)
{
    if (type_dump)
        std::fprintf(type_dump, format, Dflow_Name_Of_Sym_Entry(s));
}

/* Whether the table may judge the Object by its type; the Object's type
 * and whether its location is fixed are given back for the judgement. */
bool analyzable(const Object* o, TypePair* type, bool* fixed)
{
    if (!type || !fixed)
        DFLOW_ERROR("不正な実引数");
    *type = o->Type;
    *fixed = (o->LocationFlags & OLF_HasFixedLocation) != 0;
    if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY && o->Kind != OBJ_INDIRECT) {
        note("  [type analyze] type unknown object\n");
        return false;
    }
    if (Obj_Is(o, OF_IsPartitioned | OF_IsPseudoMember | OF_IsOnStack | OF_IsOnGbr | OF_IsBitRegion) ||
        Obj_Ref(o, ORF_IsConst) || o->CompilerGenNo != -1 || o->PhaseInfo != 0) {
        note("  [type analyze] type unknown object\n");
        return false;
    }
    if (o->Parent || o->SameStructChain) {
        note("  [type analyze] object is struct or struct member\n");
        return false;
    }
    const DictSymbol* s = o->Symbol;
    if (s && (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_STRUCT_MEMBER) ||
              Sym_Is(s, TI_IS_UNION_MEMBER))) {
        note("  [type analyze] symbol is struct or struct member\n");
        return false;
    }
    note("  [type analyze] type is analyzable\n");
    return true;
}

int32_t type_group(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: return 1;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4: return 2;
    case ATTR_POINTER: return 3;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: return 4;
    case ATTR_FLOAT_4: return 5;
    case ATTR_FLOAT_8: return 6;
    default: return 0;
    }
}

bool table_test(const Object* a, const Object* b)
{
    TypePair ta{}, tb{};
    bool fa = false, fb = false;
    if (!analyzable(a, &ta, &fa)) {
        note("  [compatible] obj1 is not analyzable type\n");
        return true;
    }
    if (!analyzable(b, &tb, &fb)) {
        note("  [compatible] obj2 is not analyzable type\n");
        return true;
    }
    if (fa == fb) {
        note("  [compatible] not fixed location\n");
        return true;
    }
    const int32_t ga = type_group(Attr_CodeOfType(ta)), gb = type_group(Attr_CodeOfType(tb));
    const bool compatible = ga == 0 || gb == 0 || ga == gb;
    note(compatible ? "  [compatible] obj1 & obj2\n" : "  [incompatible] obj1 & obj2\n");
    return compatible;
}

/* The code of the type with its signedness dropped: a signed and an
 * unsigned integer of one width name the same storage in C (either may
 * access an object of the other), so the type test must not part them. */
int32_t signed_variant(int32_t code)
{
    switch (code) {
    case ATTR_UNSIGNED_INT_1: return ATTR_SIGNED_INT_1;
    case ATTR_UNSIGNED_INT_2: return ATTR_SIGNED_INT_2;
    case ATTR_UNSIGNED_INT_4: return ATTR_SIGNED_INT_4;
    case ATTR_UNSIGNED_INT_8: return ATTR_SIGNED_INT_8;
    default: return code;
    }
}

int32_t byte_size_of(TypePair t)
{
    const uint32_t a = t.Attribute;
    return Attr_KindOfType(t) == ATTR_KIND_FLOAT ? 4 << Attr_FloatClass(a) : Attr_IntByteSize(a);
}

int compatible_type(const Object* a, const Object* b)
{
    const int32_t level = opt_dflow_analyze_type_compatibility;
    if (level < 1)
        return 1;
    if (((a->Type.TypeCode & kXmemory) && (b->Type.TypeCode & kYmemory)) ||
        ((a->Type.TypeCode & kYmemory) && (b->Type.TypeCode & kXmemory)))
        return 0;
    if (level < 2)
        return 1;
    if (level >= 4)
        return Dflow_NumOfObjects > opt_dflow_max_objects_to_analyze_type_compatibility || table_test(a, b);
    if (level == 2 && (Obj_Ref(a, ORF_IsCompatibleWithAnyType) || Obj_Ref(b, ORF_IsCompatibleWithAnyType))) {
        note("  compatible with any type\n");
        return 1;
    }
    const int32_t ca = code_of(a), cb = code_of(b);
    if (ca == ATTR_STRUCTURE || cb == ATTR_STRUCTURE)
        return 1;
    if (Obj_Is(a, OF_IsPseudoMember) || Obj_Is(b, OF_IsPseudoMember)) {
        note("\tis pseudo member\n");
        return 1;
    }
    if (union_symbol(a->Symbol) || union_symbol(b->Symbol)) {
        note("\tis union\n");
        return 1;
    }
    if (ca != ATTR_VOID && cb != ATTR_VOID) {
        if (ca == ATTR_SIGNED_INT_1 || ca == ATTR_UNSIGNED_INT_1 || cb == ATTR_SIGNED_INT_1 || cb == ATTR_UNSIGNED_INT_1)
            return 1;
        if (signed_variant(ca) != signed_variant(cb)) {
            if (type_dump) {
                Dflow_Dump_Object_Line(type_dump, a);
                std::fputs(" and ", type_dump);
                Dflow_Dump_Object_Line(type_dump, b);
                std::fputs(" are not compatible\n", type_dump);
            }
            return 0;
        }
    }
    if (!a->Symbol || !b->Symbol) {
        if (opt_dflow_ppc && a->ObjectSize > 1 && b->ObjectSize > 1) {
            if (Obj_Is(a, OF_IsPointer) != Obj_Is(b, OF_IsPointer))
                return 0;
            const int32_t ka = Attr_KindOfType(a->Type), kb = Attr_KindOfType(b->Type);
            if (ka == ATTR_KIND_VOID || kb == ATTR_KIND_VOID)
                return Obj_Is(a, OF_IsPseudoMember) || Obj_Is(b, OF_IsPseudoMember);
            const bool numeric_a = ka == ATTR_KIND_INTEGER || ka == ATTR_KIND_FLOAT;
            const bool numeric_b = kb == ATTR_KIND_INTEGER || kb == ATTR_KIND_FLOAT;
            if (numeric_a && numeric_b && (ka != kb || byte_size_of(a->Type) != byte_size_of(b->Type)))
                return 0;
        }
        note("  no symbol\n");
        return 1;
    }
    const DictSymbol* sa = a->Symbol;
    const DictSymbol* sb = b->Symbol;
    if (Sym_Class(sa) == CLASS_REGISTER || Sym_Class(sb) == CLASS_REGISTER)
        DFLOW_ERROR("警告：別名はないのに型を比較している");
    for (const DictSymbol* s : {sa, sb}) {
        const TypePair t = Dict_GetSymbolType(&s->Attribute);
        if (Attr_KindOfType(t) == ATTR_KIND_INTEGER && s->ByteOrBitSize == 1) {
            note_symbol("  %s is char\n", s);
            return 1;
        }
    }
    for (const DictSymbol* s : {sa, sb})
        if (Sym_Is(s, TI_IS_STRUCT)) {
            note_symbol("  %s is structure\n", s);
            return 1;
        }
    /* the shapes that part two symbols are a pointer and what is none: an
     * element of an array and a scalar of its type may be the same storage */
    if ((Sym_DeclaredType(sa) == DT_POINTER) != (Sym_DeclaredType(sb) == DT_POINTER)) {
        note_symbol("  only one of %s and ", sa);
        note_symbol("%s is pointer\n", sb);
        return 0;
    }
    if (signed_variant(Attr_CodeOfType(Dict_GetSymbolType(&sa->Attribute))) ==
        signed_variant(Attr_CodeOfType(Dict_GetSymbolType(&sb->Attribute))))
        return 1;
    note_symbol("  %s and ", sa);
    note_symbol("%s are not compatible\n", sb);
    return 0;
}

} // namespace

/* Whether the types of two Objects allow them to share storage; the level of
 * dflow,analyze_type_compatibility chooses how much is looked at.  Under
 * dflow,alias_dump each comparison and its reason go to the alias dump file. */
int Is_Compatible_Type(const Object* a, const Object* b)
{
    FILE* const outer = type_dump;
    type_dump = Dflow_AliasDumpFile();
    if (type_dump) {
        std::fputs("\nIs_Compatible_Type(\n    ", type_dump);
        Dflow_Dump_Object_Line(type_dump, a);
        std::fputs("    ", type_dump);
        Dflow_Dump_Object_Line(type_dump, b);
        std::fputs(");\n", type_dump);
    }
    const int r = compatible_type(a, b);
    type_dump = outer;
    return r;
}

int Is_Type_Compatible(const Object* a, const Object* b) { return Is_Compatible_Type(a, b); }

void Add_Aliases_To_Object_Set(BitSet* set)
{
    if (!set)
        return;
    std::vector<uint32_t> add;
    bool any = false, global = false, indirect = false;
    for (uint32_t i = 0; i < BitSet_Size(set); ++i) {
        if (!BitSet_Contains(set, i))
            continue;
        const Object* o = Get_Object_By_Number((int32_t)i);
        if (!o)
            continue;
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            add.push_back((uint32_t)e->Object->ObjectNo);
        any = any || (o->LocationFlags & OLF_IsAliasWithAny);
        global = global || (o->LocationFlags & OLF_IsAliasWithGlobal);
        indirect = indirect || (o->LocationFlags & OLF_IsAliasWithIndirect);
    }
    /* the whole list: the set also stands for references made later */
    const AliasEntry* list = any ? Dflow_Whole_Any_List(1) : global ? Dflow_Whole_Any_List(2)
                             : indirect ? Dflow_Whole_Any_List(3) : nullptr;
    for (const AliasEntry* e = list; e; e = e->Next)
        add.push_back((uint32_t)e->Object->ObjectNo);
    for (uint32_t n : add)
        if (n < BitSet_Size(set))
            BitSet_Add(set, n);
}

int Is_Block_Member_Object(const Object* o)
{
    return o && o->Symbol && o->Symbol->Parent && Sym_DeclaredType(o->Symbol->Parent) == 11;
}

namespace {

bool may_have_alias(const Object* o);

/* An Object that level 0 pairs at all: it may have an alias, and it is
 * neither marked as having none nor the catch-all dummy. */
bool level0_member(const Object* o)
{
    return !Obj_Is(o, OF_HasNoAlias) && o->Kind != OBJ_DUMMY && may_have_alias(o);
}

/* Level 0 follows no pointer: storage reached through one may be any
 * storage whose address is known outside a named variable's own accesses,
 * that is a global one (an address-taken variable counts as global) or
 * another access through a pointer.  Two named storages never overlap
 * beyond their static aliases. */
bool level0_reach(const Object* a, const Object* b)
{
    return (reached_through_pointer(a) && (Obj_Is(b, OF_IsGlobalObject) || reached_through_pointer(b))) ||
           (reached_through_pointer(b) && Obj_Is(a, OF_IsGlobalObject));
}

/* An alias entry carries the other Object's visibility to this one: what
 * may be global storage is global, and what the function may define is
 * no longer free of definitions in it. */
void take_flags_of(Object* a, const Object* b)
{
    if (Obj_Is(b, OF_IsGlobalObject))
        a->ObjectFlags |= OF_IsGlobalObject;
    if (!Obj_Is(b, OF_NoDefsInFunc))
        a->ObjectFlags &= ~OF_NoDefsInFunc;
}

/* The pair becomes a may alias where the settings and attributes admit it
 * (May_Alias_By_Attributes: the types under dflow,ansi_alias, two
 * parameters, a parameter and an external variable, two fixed places). */
bool pair_may_aliases(Object* a, Object* b)
{
    if (a == b || !level0_reach(a, b) || !May_Alias_By_Attributes(a, b))
        return false;
    Add_Alias_Of_Object(a, b, 1);
    take_flags_of(a, b);
    take_flags_of(b, a);
    return true;
}

} // namespace

/* Level 0's aliases of one Object made after the analysis (a pointer's own
 * target at level 2): the pairs it forms with the Objects that may have an
 * alias, as the analysis pairs them. */
void Alias_Level0_Of_Object(Object* p)
{
    if (!p || !reached_through_pointer(p))
        return;
    p->LocationFlags |= OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o != p && level0_member(o))
            pair_may_aliases(p, o);
}

/* The operand x of an access name *&x, or (&x)[i] through an array cast:
 * the access is to x's own storage.  Null for any other name. */
const ILNode* Dflow_AddressedName(const ILNode* name)
{
    if (!name)
        return nullptr;
    const ILNode* a = nullptr;
    if (IL_Kind(name) == IL_INDIRECT)
        a = IL_Op(name, 1);
    else if (IL_Kind(name) == IL_SUBSCRIPT_INDEX && IL_Op(name, 1) && IL_Kind(IL_Op(name, 1)) == IL_ARRAY_CAST)
        a = IL_Op(IL_Op(name, 1), 1);
    if (!a || IL_Kind(a) != IL_ADDRESS)
        return nullptr;
    return IL_Op(a, 1);
}

void Unoptimize_Object_Of_Init(ILNode* init)
{
    if (!init || IL_Kind(init) != IL_INIT)
        DFLOW_ERROR("INITノードでない");
    const ILNode* a = IL_Op(init, 1);
    if (!a || IL_Kind(a) != IL_ADDRESS || !IL_Op(a, 1) || IL_Kind(IL_Op(a, 1)) != IL_ID)
        return;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(a, 1), IL_WORD_SYMBOL);
    if (s && Sym_Is(s, TI_IS_COMPILER_GENERATED) && s->OptInfo)
        static_cast<Object*>(s->OptInfo)->AnalysisLevel = UNOPTIMIZABLE;
}

namespace {

/* One of the Object's references takes its address. */
bool address_is_referenced(const Object* o)
{
    for (const ILNode* r = o->DanglingRefPoints; r; r = RP(r)->NextRef)
        if (RP_Kind(RP(r)) == REF_ADDRESS) {
            const ILNode* parent = Dflow_ParentAboveLinks(r);
            if (parent && IL_Kind(parent) == IL_ADDRESS)
                return true;
        }
    return false;
}

/* Whether level 0 counts the Object among those that may have an alias at
 * all: what is not at a place of its own, what shares or exposes its
 * storage, and the global variables that can change. */
bool may_have_alias(const Object* o)
{
    if (!(o->LocationFlags & OLF_HasFixedLocation) || o->Parent || o->SameStructChain ||
        Obj_Is(o, OF_HasStaticAlias) || o->PointedBy || (o->Symbol && Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN)) ||
        address_is_referenced(o))
        return true;
    const bool global = Obj_Is(o, OF_IsGlobalObject);
    switch (o->Kind) {
    case OBJ_SCALAR: return global && !Obj_Ref(o, ORF_IsConst);
    case OBJ_ARRAY:
        if (!o->Symbol && !global)
            DFLOW_ERROR("シンボルがないのに大域的でない");
        return global;
    case OBJ_MEMBER:
    case OBJ_INDIRECT:
        if (!global)
            DFLOW_ERROR("親がないのに大域的でない");
        return true;
    case OBJ_TEMPORARY:
    case OBJ_DUMMY:
    case OBJ_REGISTER:
    case OBJ_FUNCTION: return false;
    default: DFLOW_ERROR("変数の種類が変");
    }
}

/* Level 0's may-have-alias set, in list order.  An access through a pointer
 * parameter reaches storage of the caller's: it is global, unless the
 * function's parameters never share storage with external variables. */
std::vector<Object*> may_have_alias_set(void)
{
    std::vector<Object*> members;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (Obj_Is(o, OF_IsParameter) && o->PointedBy && !no_shared_common_params)
            o->ObjectFlags |= OF_IsGlobalObject;
        if (level0_member(o))
            members.push_back(o);
    }
    return members;
}

/* The dump of the Objects level 0 lets have aliases. */
void dump_may_have_alias(const std::vector<Object*>& members)
{
    FILE* dump = Dflow_AliasDumpFile();
    if (!dump || !opt_dflow_alias_dump)
        return;
    if (members.empty()) {
        std::fputs("\n[ no Alias in function ]\n\n", dump);
        return;
    }
    std::fputs("\n[Objects Which May Have Alias]\n\n", dump);
    for (const Object* o : members)
        Dflow_Dump_Object_Line(dump, o);
}

/* A symbol defined as another (the narrowed copy of a parameter, which lies
 * in the parameter's own slot) shares that symbol's storage, so a store to
 * either changes both: the two Objects are static aliases.  A function that
 * never names the other symbol has no Object of it, and then nothing but this
 * Object reaches the storage. */
void pair_defined_objects(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const DictSymbol* s = o->Symbol;
        if (!(o->LocationFlags & OLF_HasFixedLocation) || !s || Sym_Kind(s) != KIND_DEFINED || !s->DefinedSymbol)
            continue;
        Object* other = static_cast<Object*>(s->DefinedSymbol->OptInfo);
        if (!other || other == o)
            continue;
        Add_Alias_Of_Object(o, other, 0);
        take_flags_of(o, other);
        take_flags_of(other, o);
    }
}

void alias_level_0(void)
{
    pair_defined_objects();
    const std::vector<Object*> members = may_have_alias_set();
    dump_may_have_alias(members);
    for (Object* p = Dflow_FirstObject(); p; p = p->Next)
        if (reached_through_pointer(p))
            p->LocationFlags |= OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect;
    /* every two members, each pair once */
    for (size_t i = 0; i < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j)
            pair_may_aliases(members[i], members[j]);
    /* the compiler's own Objects get their implicit aliases now; which of
     * them cannot be optimized is settled at the first scope on LIL */
    if (opt_dflow_optimize_comp_gen) {
        Prepare_Descriptor_Aliases_Of_Function();
        Dflow_CompilerGenAliasPending = 1;
    }
}

} // namespace

namespace {

FILE* alias_dump_file; /* open from the first function dumped to the end of the run */

const char* truth(int32_t v) { return v ? "TRUE" : "FALSE"; }

void memory_report(const char* when, const char* name)
{
    if (opt_dflow_memory == 1) {
        std::printf("%s (%s) DflowMemSectionForFunction %d bytes.\n", when, name,
                    (int)GetMemSectionSize(DflowMemSectionForFunction));
        std::printf("%s (%s) DflowMemSectionForObject %d bytes.\n", when, name,
                    (int)GetMemSectionSize(DflowMemSectionForObject));
        std::printf("%s (%s) NumOfObjects: %d\n", when, name, (int)Dflow_NumOfObjects);
    } else if (opt_dflow_memory > 1) {
        DumpMemSections();
    }
}

void open_alias_dump(const char* name)
{
    std::printf("\nAlias Analysis Level %d for [%s] Start!!!\n\n", (int)Dflow_PointerAnalysis(), name);
    if (!alias_dump_file) {
        alias_dump_file = std::fopen("alias_dump_file", "w");
        if (!alias_dump_file)
            DFLOW_ERROR("alias_dump_file can not create.");
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "%y/%m/%d %H:%M:%S", std::localtime(&now));
        std::fprintf(alias_dump_file, "\n[ALIAS ANALYSIS DUMP FILE: %s]\n", stamp);
    }
    std::fprintf(alias_dump_file, "\n[Function: %s]\n\n", name);
}


} // namespace

FILE* Dflow_AliasDumpFile(void) { return opt_dflow_alias_dump ? alias_dump_file : nullptr; }

void Dflow_CloseAliasDumpFile(void)
{
    if (alias_dump_file)
        std::fclose(alias_dump_file);
    alias_dump_file = nullptr;
}

void Analyze_Alias(FunctionRecord* f)
{
    const DictSymbol* symbol = f ? f->Symbol : nullptr;
    const std::string name = Dflow_Name_Of_Symbol(f);
    if (opt_dflow_alias_dump)
        open_alias_dump(name.c_str());
    memory_report("BeforeAlias", name.c_str());
    no_param_overlap = (opt_dflow_no_params_overlap != 0) != listed(opt_dflow_no_params_overlap_functions, symbol);
    no_shared_common_params =
        (opt_dflow_no_shared_common_params != 0) != listed(opt_dflow_no_shared_common_params_functions, symbol);
    /* the analysis makes the function's lists anew */
    Dflow_Restore_Object_Lists();
    Dflow_AnyObjectList = Dflow_AnyGlobalList = Dflow_AnyIndirectList = nullptr;
    /* The level that runs: level 3 when asked for and possible (else level 2
     * for the rest of the run). */
    int32_t level;
    const int32_t asked = Dflow_PointerAnalysis();
    switch (asked) {
    case 3: level = 3; break; /* no points-to analysis: level 0's aliases */
    case 4: level = 4; break;
    case 0:
    case 1:
    case 2: level = asked; break;
    default: DFLOW_ERROR("解析レベルが不正");
    }
    if (opt_dflow_alias_dump) {
        std::fprintf(alias_dump_file, "AnalysisLevel: %d\n", (int)asked);
        std::fprintf(alias_dump_file, "Safe Analysis: %s\n", truth(opt_dflow_safe_alias));
        std::fprintf(alias_dump_file, "ANSI Alias: %s\n", truth(opt_dflow_ansi_alias));
        std::fprintf(alias_dump_file, "No_Param_Overlap: %s\n", truth(no_param_overlap));
        std::fprintf(alias_dump_file, "No_Shared_Common_Params: %s\n", truth(no_shared_common_params));
    }
    /* every level starts from level 0's aliases (without them an access
     * through a pointer would alias nothing); levels 1, 2 and 4 narrow them
     * by the points-to sets; level 3 (asked for with 4) gives way to level 2
     * for the rest of the run when a function passes its limits */
    alias_level_0();
    if (level == 4 && !al3_Analyze(f)) {
        level3_given_up = true;
        level = 2;
    }
    if (level == 4 && opt_dflow_alias_dump == -1)
        Alias_Statistics(f);
    if (level == 1 || level == 2)
        Alias_Points_To(level);
    if (opt_dflow_alias_test > 0 && !al3_CheckAssertions())
        DFLOW_ERROR("テスト失敗");
    Count_Refs_Of_BBlocks(f);
    memory_report("AfterAlias", name.c_str());
}

/* --- descriptor aliases ------------------------------------------------------------ */
namespace {

Object* object_of_symbol_word(intptr_t word)
{
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(word);
    return s ? static_cast<Object*>(s->OptInfo) : nullptr;
}

void add_descriptor_alias(Object* o, const DictSymbol* s, int32_t kind)
{
    if (s && s->OptInfo)
        Add_Alias_Of_Object(o, static_cast<Object*>(s->OptInfo), kind);
}

} // namespace

/* The aliases between a variable and the symbols of an array descriptor
 * (the descriptor itself, its origin and element count, and per dimension
 * the multiplier, the bounds and the extent; the upper bound only under
 * dflow,add_alias_for_upper_symbol), of the given kind. */
void Add_Alias_Of_Array_Descriptor(Object* o, const ArrayDict* a, int32_t kind)
{
    if (!o || !a)
        return;
    add_descriptor_alias(o, a->ArrayDescriptorSymbol, kind);
    if (a->Flags & 1)
        if (Object* x = object_of_symbol_word(a->RelativeVirtualOrigin))
            Add_Alias_Of_Object(o, x, kind);
    if (a->Flags & 2)
        if (Object* x = object_of_symbol_word(a->TotalNumOfElems))
            Add_Alias_Of_Object(o, x, kind);
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& dim = a->Dims[d];
        Object* pieces[] = {
            (dim.Flags & 1) ? object_of_symbol_word(dim.Multiplier) : nullptr,
            (dim.Flags & 4) ? object_of_symbol_word(dim.LowerBound) : nullptr,
            (dim.Flags & 6) ? object_of_symbol_word(dim.ExtentSize) : nullptr,
            ((dim.Flags & 2) && Dflow_AddAliasForUpperSymbol()) ? object_of_symbol_word(dim.UpperBound)
                                                                      : nullptr,
        };
        for (Object* x : pieces)
            if (x)
                Add_Alias_Of_Object(o, x, kind);
    }
}

/* A variable and the symbols that describe it (its length, size, bounds and
 * the like) are related, so that a change of one is seen at the other. */
void Prepare_Alias_Analysis(Object* o, int32_t implicit)
{
    const DictSymbol* s = o ? o->Symbol : nullptr;
    if (!s)
        DFLOW_ERROR("変数に対するシンボルがない");
    const int32_t kind = implicit ? 3 : 1;
    if (s->SymbolFlags & SF_HAS_STRING_POINTER_LENGTH)
        add_descriptor_alias(o, s->StringPointerLengthSymbol, kind);
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        add_descriptor_alias(o, s->SymbolForTotalSize, kind);
    if (Sym_Is(s, TI_IS_ARRAY)) {
        if (!s->Array)
            DFLOW_ERROR("配列辞書がない");
        Add_Alias_Of_Array_Descriptor(o, s->Array, kind);
    }
    Object* p = o->PointedBy;
    if (o->Kind == OBJ_ARRAY && p && p->Symbol && Is_Block_Member_Object(p)) {
        if (p->RefBlocks)
            DFLOW_ERROR("参照ブロック接続後に実行してはならない");
        for (ILNode* r = p->DanglingRefPoints; r; r = RP(r)->NextRef) {
            const ILNode* parent = Dflow_ParentAboveLinks(r);
            if (!parent || IL_Kind(parent) != IL_ASSIGN)
                continue;
            Object* y = Get_Object_Of_Node(IL_Op(parent, 2));
            if (!y)
                continue;
            std::vector<Object*> others;
            for (const AliasEntry* x = o->AliasObjects; x; x = x->Next)
                if (x->Object != y)
                    others.push_back(x->Object);
            for (Object* x : others)
                Add_Alias_Of_Object(y, x, 3);
        }
    }
}

/* The implicit aliases of every variable of the function that has a symbol;
 * an array symbol that carries no descriptor has no descriptor symbols. */
void Prepare_Descriptor_Aliases_Of_Function(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Symbol && o->Kind != OBJ_DUMMY && (!Sym_Is(o->Symbol, TI_IS_ARRAY) || o->Symbol->Array))
            Prepare_Alias_Analysis(o, 1);
}

/* --- reference counts of the blocks --------------------------------------------------- */
namespace {

int32_t weight_of_reference(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return 1;
    switch (Attr_CodeOfType(t)) {
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: return opt_dflow_mode64bit ? 1 : 2;
    case ATTR_FLOAT_16:
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
    case ATTR_SIGNED_INT_16: return 2;
    case ATTR_COMPLEX_32: return 4;
    default: return 1;
    }
}

ExtendedBBlock* counted_block_of(IL_BlockOfNodeMemo& blocks, const ILNode* n)
{
    BBlock* b = blocks.of(n);
    if (!b)
        DFLOW_ERROR("ILに継っていない実名参照テーブル");
    return b->Ext;
}

} // namespace

/* The weight of the references of every block, without and with the aliases
 * and side effects they stand for; the scope division reads them. */
void Count_Refs_Of_BBlocks(FunctionRecord* f)
{
    int32_t globals = 0;
    IL_BlockOfNodeMemo blocks;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        if (Obj_Is(o, OF_IsGlobalObject))
            ++globals;
        if (!o->DanglingRefPoints)
            continue;
        const int32_t w = weight_of_reference(o->DanglingRefPoints);
        int32_t aliases = 0;
        for (const AliasEntry* x = o->AliasObjects; x; x = x->Next)
            ++aliases;
        for (ILNode* r = o->DanglingRefPoints; r; r = RP(r)->NextRef) {
            const ILNode* true_ref = RP(r)->TrueRefPoint;
            ExtendedBBlock* x = counted_block_of(blocks, true_ref ? true_ref : r);
            if (!x)
                continue;
            if (true_ref)
                x->NumOfRefsWithAlias += w * aliases;
            else
                x->NumOfRefs += w;
        }
    }
    if (Object* side = Dflow_SideEffectObject())
        for (ILNode* r = side->DanglingRefPoints; r; r = RP(r)->NextRef)
            if (ExtendedBBlock* x = counted_block_of(blocks, r))
                x->NumOfRefsWithAlias += globals;
    if (opt_dflow_dump > 0 && opt_dflow_private && f)
        for (BBlock* b : IL_SequenceBlocks(f)) {
            if (!b->Ext)
                continue;
            std::fprintf(stderr, "Ref %4d : BBlock : %s\n", (int)b->Ext->NumOfRefs, Dflow_Name_Of_BBlock(b));
            std::fprintf(stderr, "Ref(dummy,alias) %4d : BBlock : %s\n", (int)b->Ext->NumOfRefsWithAlias,
                         Dflow_Name_Of_BBlock(b));
        }
}

/* --- re-analysis of aliases after the middle-level optimizer ---------------------------- */
namespace {

BitSet* g_taken;
BitSet* g_keep;

void add_number(BitSet* set, const Object* o)
{
    if (o && (uint32_t)o->ObjectNo < BitSet_Size(set))
        BitSet_Add(set, (uint32_t)o->ObjectNo);
}

bool has_number(const BitSet* set, const Object* o)
{
    return (uint32_t)o->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)o->ObjectNo);
}

void note_address_taken(ILNode* n)
{
    if (IL_Kind(n) != IL_ADDRESS || IL_Shape(n) < IL_SHAPE_UNARY)
        return;
    const Object* o = Get_Object_Of_Node(IL_Op(n, 1));
    if (!o)
        return;
    add_number(g_taken, o);
    const Object* top = o;
    while (top->Parent)
        top = top->Parent;
    add_number(g_taken, top);
    for (const Object* c = top->SameStructChain; c; c = c->SameStructChain)
        add_number(g_taken, c);
}

void note_outside_reference(ILNode* n)
{
    if (Dflow_IsRefNode(n) && RP(n))
        add_number(g_keep, RP(n)->Object);
}

} // namespace

/* Scalars whose address is no longer taken after the middle-level optimizer
 * alias nothing any more. */
int Reanalyze_Alias(void)
{
    if (!opt_dflow_reanalyze_alias)
        return -1;
    FunctionRecord* f = current_function;
    g_taken = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    g_keep = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Stmt)
            IL_WalkTreePreOrder(b->Stmt, note_address_taken);
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        if (b->Stmt && b->Ext && b->Ext->BelongingScope != current_scope)
            IL_WalkTreePreOrder(b->Stmt, note_outside_reference);
    std::vector<Object*> candidates;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((o->LocationFlags & OLF_HasFixedLocation) && o->Kind == OBJ_SCALAR &&
            !(o->Type.TypeCode & TYPECODE_IS_STRUCTURE) && !o->Parent && !(o->LocationFlags & OLF_IsExternal) &&
            !Obj_Is(o, OF_IsStaticInFunction) && !has_number(g_taken, o))
            candidates.push_back(o);
    for (Object* o : candidates) {
        if (o->Kind != OBJ_SCALAR || !(o->LocationFlags & OLF_HasFixedLocation) ||
            (o->LocationFlags & OLF_IsExternal) || Obj_Is(o, OF_IsStaticInFunction))
            DFLOW_ERROR("");
        std::vector<Object*> aliases;
        for (const AliasEntry* x = o->AliasObjects; x; x = x->Next)
            aliases.push_back(x->Object);
        for (Object* x : aliases) {
            Remove_Alias_Of_Object(o, x);
            RegisterObjectToReanalyze(x);
        }
        o->ObjectFlags &= ~OF_HasAlias;
        if (Obj_Is(o, OF_IsGlobalObject)) {
            o->ObjectFlags &= ~OF_IsGlobalObject;
            if (!has_number(g_keep, o) && current_scope && current_scope->NumOfScopeExits > 0 &&
                current_scope->ExitList && current_scope->ExitList->LiveSet &&
                (uint32_t)o->ObjectNo < BitSet_Size(current_scope->ExitList->LiveSet))
                BitSet_Remove(current_scope->ExitList->LiveSet, (uint32_t)o->ObjectNo);
        }
        RegisterObjectToReanalyze(o);
    }
    for (Object* o : candidates)
        Dflow_Remove_From_Any_List(2, o);
    g_taken = g_keep = nullptr;
    return 0;
}

/* --- alias reference points of a scope ------------------------------------------ */
namespace {

/* A definition cannot change a const variable: dflow,create_alias_refpoint_with_const_obj
 * 2 makes no alias reference of one at a definition, 3 none of a plain
 * const scalar (an aggregate or a member of one may share storage with
 * what is written). */
bool skips_const_alias(const RefPoint* r, const Object* a)
{
    const DictSymbol* s = a->Symbol;
    const int32_t mode = opt_dflow_create_alias_refpoint_with_const_obj;
    if (mode == 1 || !s || !Sym_Is(s, TI_IS_CONST_QUALIFIED) || RP_Kind(r) != REF_DEFINE)
        return false;
    switch (mode) {
    case 2: return true;
    case 3:
        return a->Kind == OBJ_SCALAR &&
               !Sym_Is(s, TI_IS_STRUCT | TI_IS_UNION | TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    default: DFLOW_ERROR("内部オプションの値が不正");
    }
}

/* The Objects a true reference's alias chain names, asked once per alias
 * Object.  A short list of aliases walks the chain; a long one looks the
 * Objects up, since the n Objects of a pointer chain alias each other and a
 * walk of the chain for each alias cost every reference n * n steps. */
class ChainObjects {
public:
    ChainObjects(const RefPoint* r, const AliasEntry* aliases) : r(r)
    {
        size_t n = 0;
        for (; aliases && n < kIndexFrom; aliases = aliases->Next)
            ++n;
        indexed = n == kIndexFrom;
        if (indexed)
            for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain)
                named.insert(RP(a)->Object);
    }
    bool has(const Object* o) const
    {
        if (indexed)
            return named.count(o) != 0;
        for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain)
            if (RP(a)->Object == o)
                return true;
        return false;
    }
    void add(const Object* o)
    {
        if (indexed)
            named.insert(o);
    }

private:
    static constexpr size_t kIndexFrom = 16;
    const RefPoint* r;
    bool indexed = false;
    std::unordered_set<const Object*> named;
};

/* Whether the references just made are all that a re-analysis would make,
 * so that it need not make them again: not when the directives or the const
 * rule leave some out on one side of a pair alone. */
bool alias_refs_complete(void)
{
    return !opt_dflow_directive && opt_dflow_create_alias_refpoint_with_const_obj == 1;
}

} // namespace

namespace {

/* Hangs n behind tail on t's alias chain, with the type and marks the entry
 * gives it. */
void append_alias(ILNode* t, ILNode*& tail, ILNode* n, const AliasEntry* e, bool implicit)
{
    RefPoint* r = RP(t);
    RefPoint* a = RP(n);
    RP_SetType(a, RP_Type(r) == DUMMY_REF ? DUMMY_REF : ALIAS_REF);
    a->TrueRefPoint = t;
    if (e->AliasFlags & ALIAS_MAY) {
        a->RefFlagWord |= RF_IsMayAlias;
        r->RefFlagWord |= RF_HasMayAlias;
    } else if (e->AliasFlags & (ALIAS_MUST | ALIAS_STATIC)) {
        a->RefFlagWord |= RF_IsMustAlias;
    } else if (!implicit) {
        DFLOW_ERROR("別名の種類がおかしい");
    }
    a->AliasChain = nullptr;
    a->PrevAlias = tail;
    if (tail == t)
        r->AliasChain = n;
    else
        RP(tail)->AliasChain = n;
    tail = n;
}

} // namespace

void Make_Alias_RefPoints(ILNode* t, const BitSet* excluded)
{
    RefPoint* r = RP(t);
    if (!r || r->TrueRefPoint)
        return;
    if (RP_Kind(r) == REF_UNKNOWN)
        DFLOW_ERROR("参照の種類が未設定");
    if (!IL_Parent(t))
        DFLOW_ERROR("bare nodeが来た");
    Object* o = r->Object;
    AliasEntry* e = Get_First_Alias_Entry_For_Make(o);
    if (!e)
        return;
    o->ObjectFlags |= OF_HasAlias;
    /* a read whose aliases nothing in the scope may define has nothing to
     * make: its Object owes them, without a look at each alias */
    if (!excluded && Dflow_Alias_Uses_Of_Read_Wait(t))
        return;
    ChainObjects chain(r, o->AliasObjects);
    ILNode* tail = t;
    while (RP(tail)->AliasChain)
        tail = RP(tail)->AliasChain;
    const bool pending = Dflow_CompilerGenAliasPending != 0;
    bool made = false;
    for (; e; e = Get_Next_Alias_Entry_For_Make(e)) {
        Object* a = e->Object;
        if (a->Kind == OBJ_DUMMY || a->AnalysisLevel == UNOPTIMIZABLE)
            continue;
        if (excluded && opt_dflow_directive && (uint32_t)a->ObjectNo < BitSet_Size(excluded) &&
            BitSet_Contains(excluded, (uint32_t)a->ObjectNo))
            continue;
        if (skips_const_alias(r, a))
            continue;
        /* an implicit alias (a descriptor of the variable) is read where the
         * variable's address is taken, and everywhere while the aliases of
         * the compiler's own variables are pending; an Object the scope
         * neither defines nor reads yet still gets the alias references of
         * definitions (a later reference of it asks for them), and those of
         * reads wait for something that may define it */
        const bool implicit = (e->AliasFlags2 & ALIAS_IMPLICIT) != 0;
        if (implicit ? !pending && RP_Kind(r) != REF_ADDRESS : a == o)
            continue;
        if (Dflow_Alias_Use_Waits(t, e) || chain.has(a))
            continue;
        chain.add(a);
        ILNode* n = Make_Ref_Node_Of_Object(a, implicit ? REF_USE : RP_Kind(r));
        if (implicit)
            RP(n)->RefFlagWord |= RF_IsImplicitRef;
        append_alias(t, tail, n, e, implicit);
        made = true;
    }
    if (made && RP_Type(r) != DUMMY_REF)
        r->RefFlagWord |= RF_HasAlias;
    if (made && Dflow_IsActive && r->RefBlock)
        Register_Alias_RefPoints(t);
}

void Make_Alias_RefPoints_Of_All_Objects(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            if ((o->Kind == OBJ_ARRAY || o->Kind == OBJ_INDIRECT) && Make_Alias_RefPoints_Under_Directive(rb, o))
                continue;
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                const int32_t type = RP_Type(RP(n));
                if (type == TRUE_REF || type == PARTIAL_REF)
                    Make_Alias_RefPoints(n);
            }
        }
        if (alias_refs_complete())
            o->RefFlags |= ORF_IsAliasFree;
    }
}

namespace {

/* The set-up common to both levels: only adds references, each RefBlock's
 * summary once at the end, the long ones joined through their placement
 * indexes, the trees keeping their shape. */
void make_alias_refpoints_of_scope(void)
{
    switch (opt_dflow_pointer_analysis) {
    case 0:
    case 1:
    case 2:
    case 3: /* no alias level ran: the aliases made with the Objects stand */
    case 4: break;
    default:
        if (DflowMemSectionForAlias)
            FlushMemSection(DflowMemSectionForAlias);
        DFLOW_ERROR("解析レベルが不正");
    }
    {
        const Dflow_DeferredSummaryScope summaries;
        const Dflow_PlacementIndexScope placement;
        const Dflow_StaticTreeScope static_trees;
        Dflow_Begin_Deferred_Alias_Uses(alias_refs_complete());
        Make_Alias_RefPoints_Of_All_Objects();
        Dflow_End_Alias_Set_Up();
    }
    if (DflowMemSectionForAlias)
        FlushMemSection(DflowMemSectionForAlias);
}

} // namespace

void Make_Alias_RefPoints_Of_Scope_On_Middle(void) { make_alias_refpoints_of_scope(); }

void Make_Alias_RefPoints_Of_Scope_On_Low(void)
{
    if (opt_dflow_optimize_comp_gen && Dflow_CompilerGenAliasPending)
        Unoptimize_Compiler_Gen_Objects();
    make_alias_refpoints_of_scope();
}

/* The current function's settings, for the levels in files of their own. */
int32_t Dflow_NoParamOverlap(void) { return no_param_overlap; }
int32_t Dflow_NoSharedCommonParams(void) { return no_shared_common_params; }
