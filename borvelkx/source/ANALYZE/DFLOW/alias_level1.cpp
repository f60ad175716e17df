/*
 * Level 1 of the alias analysis.  Every Object is a bit (its ObjectNo); each
 * pointer has a record with the set of what it may point to and a kinds word
 * for what it may point to beyond named Objects (anything, any global, the
 * heap, a constant address, a function).  The records start from the
 * pointers' initializers and parameters and grow, pass by pass, by the
 * pointer assignments of the function, the aliases between dereference
 * Objects and targets, and the targets two pointers share, until a pass
 * changes nothing: every step only adds bits, so the passes end.  The global
 * class is closed over the alias sets and the alias sets are written as
 * "may" aliases.  Beside the aliases the shared points-to sets left, this
 * only adds, so an answer of either is kept.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level1.h"
#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/alias_points_to.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"

namespace {

bool by_number(const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; }

/* The Objects of the function that pass a test, by ObjectNo. */
template <class Test>
std::vector<const Object*> objects_where(Test test)
{
    std::vector<const Object*> out;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && test(o))
            out.push_back(o);
    std::sort(out.begin(), out.end(), by_number);
    return out;
}

void names(FILE* f, const char* opener, const std::vector<const Object*>& list, const char* closer)
{
    std::fputs(opener, f);
    for (size_t i = 0; i < list.size(); ++i)
        std::fprintf(f, "%s%s", i ? ", " : "", std::string(Dflow_Name_Of_Object(list[i])).c_str());
    std::fputs(closer, f);
}

std::vector<const Object*> aliases_of(const Object* o, bool statics)
{
    std::vector<const Object*> out;
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (e->Object != o && e->Object->Kind != OBJ_DUMMY && ((e->AliasFlags & ALIAS_STATIC) != 0) == statics)
            out.push_back(e->Object);
    std::sort(out.begin(), out.end(), by_number);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

} // namespace

void al1_DumpGeneratedAliases(FILE* f, std::vector<const Object*> pointers)
{
    if (!f)
        return;
    std::sort(pointers.begin(), pointers.end(), by_number);
    if (opt_dflow_alias_dump > 1) {
        names(f, "\nTarget = { ", objects_where([](const Object* o) { return Alias_Is_Target(o) != 0; }), " }");
        names(f, "\nDeref = { ", objects_where(through_pointer), " }");
    }
    names(f, "\nPointer_Plus = { ", pointers, " }\n");
    names(f, "\nGlobal = { ", objects_where([](const Object* o) { return Obj_Is(o, OF_IsGlobalObject); }), " }\n");
    std::fputs("\ngenerated Aliases\n", f);
    for (const Object* o : objects_where([](const Object*) { return true; })) {
        const std::vector<const Object*> statics = aliases_of(o, true);
        if (!statics.empty())
            names(f, ("StaticAlias(" + std::string(Dflow_Name_Of_Object(o)) + ") = { ").c_str(), statics, " }\n");
    }
    for (const Object* o : objects_where([](const Object*) { return true; })) {
        const std::vector<const Object*> may = aliases_of(o, false);
        if (!may.empty())
            names(f, ("Alias(" + std::string(Dflow_Name_Of_Object(o)) + ") = { ").c_str(), may, " }\n");
    }
}

/* --- the analysis ------------------------------------------------------------- */
namespace level1 {

namespace {

std::string name_of(const Object* o) { return o ? std::string(Dflow_Name_Of_Object(o)) : std::string("NULL"); }

bool valid(const State& s, const Object* o)
{
    return o && o->ObjectNo >= 0 && (size_t)o->ObjectNo < s.by_number.size() && s.by_number[(size_t)o->ObjectNo] == o;
}

BitSet* new_set(State& s) { return BitSet_New((uint32_t)s.by_number.size(), s.section); }

/* a |= b; true when a grew (one pass over the words) */
bool grow(BitSet* a, const BitSet* b)
{
    if (!b)
        return false;
    const uint32_t words = BitSet_WordCount(a);
    uint32_t* to = BitSet_Words(a);
    const uint32_t* from = b + 1;
    uint32_t fresh = 0;
    for (uint32_t w = 0; w < words; ++w) {
        fresh |= from[w] & ~to[w];
        to[w] |= from[w];
    }
    return fresh != 0;
}

bool add_kinds(PointerRecord& r, uint32_t k)
{
    if ((r.kinds | k) == r.kinds)
        return false;
    r.kinds |= k;
    return true;
}

/* An Object and its static aliases join a set; true when it grew. */
bool add_with_statics(State& s, BitSet* set, const Object* o)
{
    bool grew = al1_Add(set, o);
    if (valid(s, o))
        grew |= grow(set, s.static_alias[(size_t)o->ObjectNo]);
    return grew;
}

bool join_global(State& s, const Object* o)
{
    const bool grew = add_with_statics(s, s.Global, o);
    return add_with_statics(s, s.GlobalTarget, o) || grew;
}

template <class F> void for_each_member(const State& s, const BitSet* set, F&& f)
{
    for (Object* o : s.objects)
        if (set && BitSet_Contains(set, (uint32_t)o->ObjectNo))
            f(o);
}

/* The members of a set in ObjectNo order, a word at a time. */
template <class F> void for_each_numbered(const State& s, const BitSet* set, F&& f)
{
    if (!set)
        return;
    const uint32_t* words = set + 1;
    const size_t top = std::min<size_t>(s.by_number.size(), BitSet_Size(set));
    for (size_t w = 0; w * 32 < top; ++w)
        for (uint32_t bits = words[w]; bits; bits &= bits - 1) {
            const size_t i = w * 32 + (size_t)std::countr_zero(bits);
            if (i < top && s.by_number[i])
                f(s.by_number[i]);
        }
}

void dump_set(const State& s, FILE* f, const char* opener, const BitSet* set)
{
    bool first = true;
    std::fputs(opener, f);
    for_each_member(s, set, [&](const Object* o) {
        std::fprintf(f, "%s%s", first ? "" : ", ", name_of(o).c_str());
        first = false;
    });
    std::fputs(" }\n", f);
}

/* Names in ObjectNo order. */
void dump_numbered(const State& s, FILE* f, const BitSet* set, bool& first)
{
    for (const Object* o : s.by_number)
        if (o && set && BitSet_Contains(set, (uint32_t)o->ObjectNo)) {
            std::fprintf(f, "%s%s", first ? "" : ", ", name_of(o).c_str());
            first = false;
        }
}

/* An address that leaves through a value (stored into memory, returned,
 * passed): the storage it names becomes global, and so does what a pointer
 * read there points to. */
Object* object_of_reference(const ILNode* n);

void address_escapes(State& s, const ILNode* root)
{
    IL_VisitPreOrder(root, [&](const ILNode* n) {
        const ILNode* parent = IL_Parent(n);
        if (IL_Kind(n) == IL_ADDRESS) {
            Object* o = Get_Object_Of_Ref_Or_Name(IL_Op(n, 1));
            /* (a literal's storage, or an element named by its reference,
             * has no Object of its own) */
            if (!o && !(IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_CONST) && !object_of_reference(IL_Op(n, 1)))
                DFLOW_ERROR("アドレスの１子の変数が何かわからない");
            if (o && valid(s, o) && !(o->RefFlags & ORF_IsConst) && !(parent && IL_Kind(parent) == IL_COMP))
                join_global(s, o);
            return;
        }
        if (!Dflow_IsRefNode(n))
            return;
        switch (parent ? IL_Kind(parent) : -1) {
        case IL_ARRAY_BASE_MEMBER:
        case IL_ARRAY_CAST:
        case IL_BYTE_INDEX:
        case IL_INDIRECT:
        case IL_MEMBER:
        case IL_SCALE_INDEX: return;
        default: break;
        }
        if (PointerRecord* r = al1_Record(s, Get_Object_Of_Ref_Or_Name(n)))
            if (r->pointer->PointTo && valid(s, r->pointer->PointTo))
                join_global(s, r->pointer->PointTo);
    });
}

/* The Object an operand names: its own, or that of the reference leaf of an
 * access. */
Object* object_of_reference(const ILNode* n)
{
    if (n && IL_Shape(n) == IL_SHAPE_TERNARY && !Dflow_IsRefNode(n))
        switch (IL_Kind(n)) {
        case IL_BYTE_INDEX:
        case IL_INDIRECT:
        case IL_MEMBER:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX: return Get_Object_Of_Ref_Or_Name(IL_Op(n, 3));
        default: break;
        }
    return Get_Object_Of_Ref_Or_Name(n);
}

/* The pointer members of a structure's chain (and the Object itself when
 * it is a pointer). */
std::vector<Object*> pointer_members(State& s, Object* t)
{
    std::vector<Object*> out;
    for (Object* m = t; m; m = m->SameStructChain)
        if (al1_Record(s, m))
            out.push_back(m);
    return out;
}

/* What one initializer element gives a pointer. */
void gen_of_init(std::vector<PointGen>& gens, Object* p, const ILNode* e)
{
    if (!e || IL_Kind(e) != IL_INIT) {
        new_Point_Gen(gens, p, K_UNKNOWN, nullptr, PG_ADDRESS_ASSIGN);
        return;
    }
    const ILNode* x = IL_Op(e, 1);
    while (x && IL_Kind(x) == IL_CONV)
        x = IL_Op(x, 1);
    if (x && IL_Kind(x) == IL_ADDRESS) {
        const ILNode* v = IL_Op(x, 1);
        if (Object* o = Get_Object_Of_Ref_Or_Name(v))
            new_Point_Gen(gens, p, K_OBJECT, o, PG_ADDRESS_ASSIGN);
        else if (!(v && IL_Kind(v) == IL_CONST))
            new_Point_Gen(gens, p, K_UNKNOWN, nullptr, PG_ADDRESS_ASSIGN);
    } else if (x && IL_Kind(x) == IL_CONST) {
        if (!is_Null_Const(x))
            new_Point_Gen(gens, p, K_CONST, nullptr, PG_ADDRESS_ASSIGN);
    } else {
        new_Point_Gen(gens, p, K_UNKNOWN, nullptr, PG_ADDRESS_ASSIGN);
    }
}

/* The byte offset of pointer member m inside aggregate t, when m is a
 * member of members of t that no other storage of t overlaps (a union's
 * other member, say); -1 otherwise. */
int32_t offset_in(State& s, const Object* m, const Object* t)
{
    const Object* x = m;
    while (x && x != t) {
        if (x->Kind != OBJ_MEMBER)
            return -1;
        x = x->Parent;
    }
    if (!x || m->Offset < t->Offset)
        return -1;
    if (const BitSet* statics = s.static_alias[(size_t)m->ObjectNo])
        for (uint32_t i = 0; i < BitSet_Size(statics); ++i) {
            if (!BitSet_Contains(statics, i))
                continue;
            bool ancestor = false;
            for (const Object* a = m; a && !ancestor; a = a->Parent)
                ancestor = a->ObjectNo == (int32_t)i;
            if (!ancestor)
                return -1;
        }
    return m->Offset - t->Offset;
}

/* The element of aggregate t's initializer at pointer member m's place,
 * through nested lists: none there is zero, a null pointer.  A repeated or
 * string element does not say which place it fills; false then, m may hold
 * anything. */
bool element_at(State& s, const Object* m, const Object* t, const ILNode* init, const ILNode*& element)
{
    const int32_t offset = level2::flat_Init_List(init) ? offset_in(s, m, t) : -1;
    element = offset < 0 ? nullptr : level2::find_Init_At_Offset(init, offset);
    return offset >= 0;
}

void gen_of_init_at(State& s, std::vector<PointGen>& gens, Object* m, const Object* t, const ILNode* init)
{
    const ILNode* e = nullptr;
    if (!element_at(s, m, t, init, e))
        new_Point_Gen(gens, m, K_UNKNOWN, nullptr, PG_ADDRESS_ASSIGN);
    else if (e)
        gen_of_init(gens, m, e);
}

/* What a structure copy gives the pointers in the copied storage. */
std::vector<PointGen> gens_of_str_assign(State& s, const ILNode* st, Object* t)
{
    std::vector<PointGen> gens;
    const ILNode* from = IL_Op(st, 2);
    const int32_t k = from ? IL_Kind(from) : -1;
    const std::vector<Object*> members = pointer_members(s, t);
    switch (k) {
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX: {
        Object* src = object_of_reference(from);
        if (!src)
            DFLOW_ERROR("右辺の変数がわからない");
        for (Object* m : members) {
            Object* n = nullptr;
            /* with the safe assumption a copied pointer may hold anything;
             * without it, it holds what the source's pointer at its place
             * holds */
            if (!opt_dflow_safe_alias)
                for (Object* c = src; c && !n; c = c->SameStructChain)
                    if (al1_Record(s, c) && c->Offset - (src->Offset - t->Offset) == m->Offset)
                        n = c;
            if (n)
                new_Point_Gen(gens, m, K_OBJECT, n, PG_POINTER_ASSIGN);
            else
                new_Point_Gen(gens, m, K_UNKNOWN, nullptr, PG_OTHER_DEF);
        }
        break;
    }
    case IL_CALL:
    case IL_LIB_CALL: {
        if (Dflow_InterprocInfo())
            DFLOW_ERROR("手続き間解析は未対応");
        const ILNode* callee = IL_Op(from, 2);
        const DictSymbol* f =
            callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
        if (!Dflow_SymbolNamedIn(opt_dflow_mem_alloc, f))
            for (Object* m : members)
                new_Point_Gen(gens, m, K_ANY_GLOBAL, nullptr, PG_ADDRESS_ASSIGN);
        break;
    }
    case IL_CONST: {
        const Csym* c = IL_WordPtr<Csym>(from, IL_WORD_SYMBOL);
        const ILNode* init = c ? static_cast<const ILNode*>(c->Init_IL_Tree) : nullptr;
        if (init && al1_Record(s, t)) {
            if (IL_Kind(init) == IL_INIT_LIST) {
                for (const ILNode* e : IL_Elements(init))
                    gen_of_init(gens, t, e);
            } else if (IL_Kind(init) == IL_INIT) {
                gen_of_init(gens, t, init);
            } else {
                DFLOW_ERROR("未知の初期化文");
            }
        } else {
            for (Object* m : members)
                gen_of_init_at(s, gens, m, t, init);
        }
        break;
    }
    default: DFLOW_ERROR("予想外のノード");
    }
    return gens;
}

/* An access o through pointer p: o and p's dereference Object q are
 * aliases, o is a dereference Object, p may point to o, and o's global
 * mark reaches q. */
void merge_with_dereference(State& s, Object* o, Object* p, bool statics)
{
    Object* q = p->PointTo;
    PointerRecord* r = al1_Record(s, p);
    if (!r || !valid(s, q) || q == o)
        return;
    al1_Add(s.alias[(size_t)o->ObjectNo], q);
    al1_Add(s.alias[(size_t)q->ObjectNo], o);
    al1_Add(s.Deref, o);
    if (al1_In(s.Global, o)) {
        al1_Add(s.Global, q);
        al1_Add(s.GlobalTarget, q);
    }
    al1_Add(r->point_to, o);
    if (!statics)
        return;
    BitSet*& so = s.static_alias[(size_t)o->ObjectNo];
    BitSet*& sq = s.static_alias[(size_t)q->ObjectNo];
    if (!so && !sq) {
        so = new_set(s);
        al1_Add(so, o);
        al1_Add(so, q);
        sq = so;
    } else if (!so || !sq) {
        BitSet* both = so ? so : sq;
        al1_Add(both, o);
        al1_Add(both, q);
        so = sq = both;
    } else if (so != sq) {
        BitSet_Union(so, sq);
        sq = so;
    }
}

const ILNode* op1_of(const ILNode* n, int32_t kind)
{
    return n && IL_Kind(n) == kind && IL_Shape(n) >= IL_SHAPE_UNARY ? IL_Op(n, 1) : nullptr;
}

/* The accesses through pointers: elements through an array cast of a
 * pointer and indirect Objects join their pointer's dereference Object;
 * storage no pointer is known to reach may be reached by every pointer. */
void array_and_indirect_objects(State& s)
{
    for (PointerRecord& r : s.records) {
        if (r.has_static_alias)
            grow(s.Pointer, s.static_alias[(size_t)r.pointer->ObjectNo]);
        else if (s.static_alias[(size_t)r.pointer->ObjectNo])
            DFLOW_ERROR("静的別名があるのにhas_static_aliasがFALSE");
    }
    Object* after_scalars = Dflow_Sentinels[SENT_SCALAR_END];
    al1_ElementObjects(s, after_scalars ? after_scalars->Next : nullptr);
    for (Object* o : s.objects) {
        const ILNode* name = o->ObjectName;
        if (!name)
            continue;
        if ((o->Kind == OBJ_INDIRECT || o->Kind == OBJ_MEMBER || o->Kind == OBJ_ARRAY) &&
            IL_Kind(name) == IL_INDIRECT && o->PointedBy) {
            merge_with_dereference(s, o, o->PointedBy, true);
        }
    }
    /* untraced storage */
    std::vector<Object*> untraced;
    for (Object* o : s.objects) {
        if (!al1_In(s.Target, o))
            continue;
        const ILNode* name = o->ObjectName;
        const bool indirect_alone = name && IL_Kind(name) == IL_INDIRECT && !o->PointedBy;
        const bool cast_address = op1_of(op1_of(name, IL_SUBSCRIPT_INDEX), IL_ARRAY_CAST) &&
                                  IL_Kind(op1_of(op1_of(name, IL_SUBSCRIPT_INDEX), IL_ARRAY_CAST)) == IL_ADDRESS;
        if ((!(o->LocationFlags & OLF_HasFixedLocation) && !o->PointedBy) || indirect_alone || cast_address)
            untraced.push_back(o);
    }
    for (Object* o : untraced) {
        join_global(s, o);
        BitSet_Union(s.alias[(size_t)o->ObjectNo], s.Target);
        for (PointerRecord& r : s.records)
            al1_Add(r.point_to, o);
        for_each_member(s, s.Target, [&](Object* t) { al1_Add(s.alias[(size_t)t->ObjectNo], o); });
    }
}

/* The effects of one recorded statement, by its kind; a call's effects
 * come from the interprocedural results, which give none here. */
std::vector<PointGen> al1_MakePointGens(State& s, ILNode* st)
{
    switch (IL_Kind(st)) {
    case IL_ASSIGN: return Point_Gens_Of_Assign(st);
    case IL_STR_ASSIGN: return gens_of_str_assign(s, st, object_of_reference(IL_Op(st, 1)));
    case IL_CALL:
        if (!Dflow_InterprocInfo())
            DFLOW_ERROR("手続き間情報がないのにCALLを登録した");
        return {};
    case IL_LIB_CALL:
        if (opt_dflow_no_side_effect_at_libcall)
            DFLOW_ERROR("LIB_CALLは副作用なし");
        if (!Dflow_InterprocInfo())
            DFLOW_ERROR("手続き間情報がないのにCALLを登録した");
        return {};
    default: DFLOW_ERROR("ポインタ定義式でない");
    }
}

void record_modification(State& s, ILNode* st)
{
    ModEntry e;
    e.statement = st;
    e.gens = al1_MakePointGens(s, st);
    s.mods.insert(s.mods.begin(), e);
}

/* The statements that set a pointer, and the values by which addresses
 * leave the function. */
void collect_pointer_modifications(State& s)
{
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* st = IL_Op(h, 1);
            if (!st)
                continue;
            if (IL_Kind(st) == IL_ASSIGN) {
                Object* t = Get_Object_Of_Ref_Or_Name(IL_Op(st, 1));
                if (level2::pointer_typed(IL_Op(st, 1)) || (t && al1_In(s.Pointer, t)))
                    record_modification(s, st);
                if (!level2::pointer_typed(IL_Op(st, 1)))
                    address_escapes(s, IL_Op(st, 2));
            } else if (IL_Kind(st) == IL_RETURN) {
                address_escapes(s, IL_Op(st, 1));
            } else if (IL_Kind(st) == IL_STR_ASSIGN && IL_Op(st, 1) && IL_Kind(IL_Op(st, 1)) != IL_SUBSTR) {
                Object* t = object_of_reference(IL_Op(st, 1));
                if (!t)
                    DFLOW_ERROR("左辺の代入先がわからない");
                if (valid(s, t) && al1_In(s.Pointer, t))
                    record_modification(s, st);
            }
            IL_VisitPreOrder(st, [&](const ILNode* n) {
                if (IL_Kind(n) == IL_ARG)
                    address_escapes(s, IL_Op(n, 1));
            });
            /* with the interprocedural alias results a call may set
             * pointers (as at level 2: with the summaries alone, the first
             * library call would end the compile) */
            if (Dflow_InterprocInfo() && opt_ip_dflow_alias_analysis > 1)
                IL_VisitPreOrder(st, [&](const ILNode* n) {
                    if (IL_Kind(n) == IL_CALL || (IL_Kind(n) == IL_LIB_CALL && !(Call_Flags(n) & 1)))
                        record_modification(s, const_cast<ILNode*>(n));
                });
        }
}

/* What a static pointer's initializer gives it. */
void initial_target(State& s, PointerRecord& r, const ILNode* init)
{
    const ILNode* x = init && IL_Kind(init) == IL_INIT ? IL_Op(init, 1) : nullptr;
    while (x && IL_Kind(x) == IL_CONV)
        x = IL_Op(x, 1);
    if (x && IL_Kind(x) == IL_ADDRESS) {
        Object* o = Get_Object_Of_Ref_Or_Name(IL_Op(x, 1));
        if (o && valid(s, o)) {
            al1_Add(r.point_to, o);
            r.kinds |= K_OBJECT;
            return;
        }
    } else if (x && IL_Kind(x) == IL_CONST && is_Null_Const(x)) {
        return;
    } else if (x && IL_Kind(x) == IL_ID) {
        const DictSymbol* sym = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
        if (sym && Sym_Kind(sym) == KIND_FUNCTION) {
            r.kinds |= K_FUNCTION;
            return;
        }
    }
    r.kinds |= K_UNKNOWN;
    BitSet_Union(r.point_to, s.Target);
}

/* Every element of an initializer, through nested lists. */
template <typename F> void for_each_init(const ILNode* init, F&& f)
{
    if (init && IL_Kind(init) == IL_INIT_LIST) {
        for (const ILNode* e : IL_Elements(init))
            for_each_init(e, f);
        return;
    }
    f(init);
}

} // namespace

/* The element Objects the tree keeps after the scalars, up to the next
 * sentinel: a whole array carries no name, a member of an element is named
 * by its member, and an element the tree made for a scaled or byte index is
 * named by its base, which may be any expression.  An element through an
 * array cast of a pointer joins that pointer's dereference Object.  Its
 * Pointed-by is checked, not set: the tree gives every element through a
 * cast one Object whatever the pointer, and binding it to the pointer in
 * its name would hide the other pointers' accesses to it. */
void al1_ElementObjects(State& s, Object* first)
{
    for (Object* o = first; o && o->Kind != OBJ_DUMMY; o = o->Next) {
        const ILNode* name = o->ObjectName;
        if (!name || !valid(s, o) || !level2::check_Element_Name(o))
            continue;
        const ILNode* cast = op1_of(name, IL_SUBSCRIPT_INDEX);
        if (!cast || IL_Kind(cast) != IL_ARRAY_CAST)
            continue;
        Object* p = Get_Object_Of_Ref_Or_Name(IL_Op(cast, 1));
        if (!al1_Record(s, p))
            continue;
        if (o->PointedBy && o->PointedBy != p)
            DFLOW_ERROR("ポインタが違う");
        merge_with_dereference(s, o, p, false);
    }
}

bool al1_In(const BitSet* set, const Object* o)
{
    return set && o && o->ObjectNo >= 0 && (uint32_t)o->ObjectNo < BitSet_Size(set) &&
           BitSet_Contains(set, (uint32_t)o->ObjectNo);
}

bool al1_Add(BitSet* set, const Object* o)
{
    if (!set || !o || o->ObjectNo < 0 || (uint32_t)o->ObjectNo >= BitSet_Size(set) ||
        BitSet_Contains(set, (uint32_t)o->ObjectNo))
        return false;
    BitSet_Add(set, (uint32_t)o->ObjectNo);
    return true;
}

PointerRecord* al1_Record(State& s, const Object* o)
{
    if (!valid(s, o))
        return nullptr;
    const int32_t i = s.record_of[(size_t)o->ObjectNo];
    return i < 0 ? nullptr : &s.records[(size_t)i];
}

void al1_Init(State& s, const std::vector<Object*>& objects)
{
    CreateMemSection(&s.section, "alias_MemSection");
    int32_t top = 0, pointers = 0;
    for (Object* o : objects)
        if (o->Kind != OBJ_DUMMY && o->ObjectNo >= 0) {
            s.objects.push_back(o);
            top = std::max(top, o->ObjectNo + 1);
            pointers += Obj_Is(o, OF_IsPointer) && !(o->LocationFlags & OLF_IsInternalPointer);
        }
    s.by_number.assign((size_t)top, nullptr);
    for (Object* o : s.objects)
        s.by_number[(size_t)o->ObjectNo] = o;
    for (BitSet** set : {&s.Global, &s.External, &s.Target, &s.GlobalTarget, &s.Deref, &s.Pointer, &s.scratch})
        *set = new_set(s);
    s.alias.assign((size_t)top, nullptr);
    s.static_alias.assign((size_t)top, nullptr);
    s.record_of.assign((size_t)top, -1);
    for (Object* o : s.objects) {
        BitSet*& a = s.alias[(size_t)o->ObjectNo];
        a = new_set(s);
        al1_Add(a, o);
        if (o->LocationFlags & OLF_IsExternal) {
            if (!Obj_Is(o, OF_IsGlobalObject))
                DFLOW_ERROR("IsExternalなのにIsGlobalObjectでない");
            al1_Add(s.External, o);
        }
        const bool target = opt_dflow_target_required ? (!o->Symbol && !Obj_Is(o, OF_IsTemp)) ||
                                                             (o->Symbol && Sym_Is(o->Symbol, TI_IS_TARGET_QUALIFIED)) ||
                                                             o->CompilerGenNo != -1
                                                       : Alias_Is_Target(o) != 0;
        if (target) {
            al1_Add(s.Target, o);
            if (o->LocationFlags & OLF_IsExternal)
                al1_Add(s.GlobalTarget, o);
        }
        /* the static aliases level 0 gave the fixed structures */
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            if ((e->AliasFlags & ALIAS_STATIC) && valid(s, e->Object)) {
                BitSet*& st = s.static_alias[(size_t)o->ObjectNo];
                if (!st) {
                    st = new_set(s);
                    al1_Add(st, o);
                }
                al1_Add(st, e->Object);
            }
    }
    for (Object* o : s.objects) {
        if (!Obj_Is(o, OF_IsPointer) || (o->LocationFlags & OLF_IsInternalPointer))
            continue;
        PointerRecord r;
        r.pointer = o;
        r.point_to = new_set(s);
        if (valid(s, o->PointTo)) {
            al1_Add(r.point_to, o->PointTo);
            al1_Add(s.Deref, o->PointTo);
        }
        r.has_static_alias = s.static_alias[(size_t)o->ObjectNo] != nullptr;
        s.record_of[(size_t)o->ObjectNo] = (int32_t)s.records.size();
        s.records.push_back(r);
        al1_Add(s.Pointer, o);
        grow(s.Pointer, s.static_alias[(size_t)o->ObjectNo]);
    }
    if ((int32_t)s.records.size() != pointers)
        DFLOW_ERROR("ポインタ数が合わない");
    /* accesses through a pointer are dereference Objects too */
    for (Object* o : s.objects)
        if (al1_Record(s, o->PointedBy))
            al1_Add(s.Deref, o);
    BitSet_Union(s.Global, s.External);
}

void al1_Done(State& s)
{
    if (s.section)
        DeleteMemSection(s.section);
    s.section = nullptr;
}

void al1_DumpPointerTable(State& s, FILE* f)
{
    if (!f)
        return;
    static const struct {
        uint32_t bit;
        const char* text;
    } kinds[] = {{K_UNKNOWN, "unknown"},       {K_INVISIBLE, "invisible"}, {K_HEAP, "heap"},
                 {K_ANY_GLOBAL, "any_global"}, {K_CONST, "const"},         {K_SUBSCRIPTED, "subscripted"},
                 {K_FUNCTION, "function"}};
    for (const PointerRecord& r : s.records) {
        const std::string name = name_of(r.pointer);
        bool first = true;
        std::fprintf(f, "PointTo(%s) = { ", name.c_str());
        dump_numbered(s, f, r.point_to, first);
        for (const auto& k : kinds)
            if (r.kinds & k.bit) {
                std::fprintf(f, "%s%s", first ? "" : ", ", k.text);
                first = false;
            }
        std::fputs(" }\n", f);
        first = true;
        std::fprintf(f, "SataticAlias(%s) = { ", name.c_str());
        dump_numbered(s, f, s.static_alias[(size_t)r.pointer->ObjectNo], first);
        std::fputs(" }\n", f);
        first = true;
        std::fprintf(f, "Alias(%s) = { ", name.c_str());
        dump_numbered(s, f, s.alias[(size_t)r.pointer->ObjectNo], first);
        std::fputs(" }\n", f);
    }
    dump_set(s, f, "Global = { ", s.Global);
    dump_set(s, f, "Pointer+= { ", s.Pointer);
}

void init_PointTo(State& s)
{
    /* the initializers of the function's own statics */
    for (FunctionRecord* owner : {unit_root, current_function}) {
        for (const DictSymbol* sym = owner ? owner->StaticInitSymbolList : nullptr; sym; sym = sym->Next) {
            if (!Sym_Is(sym, TI_HAS_INIT_VALUE) || !current_function || sym->FuncNo != current_function->FuncNo)
                continue;
            Object* o = static_cast<Object*>(sym->OptInfo);
            if (!valid(s, o) || !al1_In(s.Pointer, o))
                continue;
            const ILNode* init = static_cast<const ILNode*>(sym->Init_IL_Tree);
            PointerRecord* r = al1_Record(s, o);
            if (Sym_Is(sym, TI_IS_STRUCT) || Sym_Is(sym, TI_IS_UNION)) {
                if (!init || IL_Kind(init) != IL_INIT_LIST)
                    DFLOW_ERROR("INIT_LISTでない初期化文");
                /* (the back end's own initializers place their elements
                 * otherwise) */
                const bool own = Sym_Is(sym, TI_IS_COMPILER_GENERATED);
                for (Object* m : pointer_members(s, o)) {
                    const ILNode* e = nullptr;
                    PointerRecord& rm = *al1_Record(s, m);
                    if (m == o)
                        continue;
                    if (own || !element_at(s, m, o, init, e)) {
                        rm.kinds |= K_UNKNOWN;
                        BitSet_Union(rm.point_to, s.Target);
                    } else if (e) {
                        initial_target(s, rm, e);
                    }
                }
            } else if (!r) {
                continue;
            } else if (o->Parent) {
                r->kinds |= K_UNKNOWN;
                BitSet_Union(r->point_to, s.Target);
            } else if (init && IL_Kind(init) == IL_INIT_LIST) {
                /* an array of pointers: each element is the one Object */
                for_each_init(init, [&](const ILNode* e) { initial_target(s, *r, e); });
            } else {
                initial_target(s, *r, init);
            }
        }
        if (owner == unit_root && unit_root == current_function)
            break;
    }
    if (Dflow_InterprocInfo())
        DFLOW_ERROR("手続き間情報は使用できません");
    /* a pointer that comes from outside may point to any global, and so
     * may every pointer reached through it */
    for (PointerRecord& r : s.records) {
        const Object* p = r.pointer;
        if (p->CompilerGenNo != -1)
            continue;
        if (!((Obj_Is(p, OF_IsParameter) && !s.no_param_overlap) || (p->LocationFlags & OLF_IsExternal)))
            continue;
        r.kinds |= K_ANY_GLOBAL;
        std::vector<const Object*> seen;
        for (Object* q = p->PointTo; valid(s, q) && std::find(seen.begin(), seen.end(), q) == seen.end();
             q = q->PointTo) {
            seen.push_back(q);
            join_global(s, q);
            PointerRecord* qr = al1_Record(s, q);
            if (!qr)
                break;
            qr->kinds |= K_ANY_GLOBAL;
        }
    }
    if (s.dump) {
        std::fputs("\nPointTo after init_PointTo\n", s.dump);
        al1_DumpPointerTable(s, s.dump);
    }
}

void expand_Dummy_Object(State& s)
{
    for (PointerRecord& r : s.records) {
        if (r.expanded)
            continue;
        if (al1_In(s.GlobalTarget, r.pointer) && add_kinds(r, K_ANY_GLOBAL))
            s.changed = true;
        if (r.kinds & K_ANY_GLOBAL)
            BitSet_Union(r.point_to, s.GlobalTarget);
        if (r.kinds & K_UNKNOWN) {
            BitSet_Union(r.point_to, s.Target);
            r.expanded = true;
        }
        Object* q = r.pointer->PointTo;
        if ((r.kinds & (K_ANY_GLOBAL | K_UNKNOWN)) && valid(s, q) && !al1_In(s.Global, q)) {
            al1_Add(s.Global, q);
            al1_Add(s.GlobalTarget, q);
            s.changed = true;
        }
    }
    if (s.dump) {
        dump_set(s, s.dump, "\nGlobal after expand_Dummy_Object\nGlobal = { ", s.Global);
        dump_set(s, s.dump, "\nTarget after expand_Dummy_Object\nTarget = { ", s.Target);
        dump_set(s, s.dump, "\nGlobalTarget after expand_Dummy_Object\nGlobalTarget = { ", s.GlobalTarget);
        al1_DumpPointerTable(s, s.dump);
    }
}

void add_Alias_Between_Pointer(State& s, Object* t, Object* q)
{
    if (s.dump)
        std::fprintf(s.dump, "add_Alias_Between_Pointer(%s, %s)\n", name_of(t).c_str(), name_of(q).c_str());
    PointerRecord* tr = al1_Record(s, t);
    if (!q) {
        if (tr && add_kinds(*tr, K_UNKNOWN))
            s.changed = true;
        return;
    }
    if (!valid(s, t) || !valid(s, q))
        return;
    if (al1_In(s.Global, t) != al1_In(s.Global, q)) {
        Object* other = al1_In(s.Global, t) ? q : t;
        al1_Add(s.Global, other);
        al1_Add(s.GlobalTarget, other);
        s.changed = true;
    }
    PointerRecord* qr = al1_Record(s, q);
    if (al1_Add(s.alias[(size_t)t->ObjectNo], q))
        s.changed = true;
    if (al1_Add(s.alias[(size_t)q->ObjectNo], t))
        s.changed = true;
    if (tr && valid(s, q->PointTo) && al1_Add(tr->point_to, q->PointTo))
        s.changed = true;
    if (qr && valid(s, t->PointTo) && al1_Add(qr->point_to, t->PointTo))
        s.changed = true;
}

void al1_UpdateAliases(State& s)
{
    for (size_t i = 0; i < s.records.size(); ++i) {
        Object* q = s.records[i].pointer->PointTo;
        if (!valid(s, q))
            continue; /* a pointer never dereferenced has no Object to alias */
        Object* partner = q;
        BitSet_DifferenceTo(s.records[i].point_to, s.Pointer, s.scratch);
        if (opt_dflow_safe_alias && opt_dflow_ansi_alias && !BitSet_IsEmpty(s.scratch)) {
            if (PointerRecord* qr = al1_Record(s, q))
                if (add_kinds(*qr, K_UNKNOWN))
                    s.changed = true;
            if (grow(s.Global, s.records[i].point_to))
                s.changed = true;
            partner = nullptr;
        }
        /* the records may move while the targets are paired: take the set's
         * members first */
        std::vector<Object*> targets;
        for_each_member(s, s.records[i].point_to, [&](Object* t) {
            if (t != q)
                targets.push_back(t);
        });
        for (Object* t : targets)
            add_Alias_Between_Pointer(s, t, partner);
    }
}

void al1_ApplyPointGens(State& s)
{
    for (const ModEntry& e : s.mods)
        for (const PointGen& g : e.gens) {
            if (!valid(s, g.pointer))
                continue;
            BitSet_Assign(s.scratch, s.alias[(size_t)g.pointer->ObjectNo]);
            grow(s.scratch, s.static_alias[(size_t)g.pointer->ObjectNo]);
            std::vector<Object*> xs;
            for_each_member(s, s.scratch, [&](Object* x) { xs.push_back(x); });
            for (Object* x : xs) {
                PointerRecord* xr = al1_Record(s, x);
                const bool internal = (x->LocationFlags & OLF_IsInternalPointer) != 0;
                switch (g.gen) {
                case PG_POINTER_ASSIGN: {
                    Object* src = g.object;
                    PointerRecord* sr = al1_Record(s, src);
                    if (!xr) {
                        if (internal)
                            break;
                        if (Obj_Is(x, OF_IsPointer))
                            DFLOW_ERROR("未登録のポインタ");
                        if (!src)
                            DFLOW_ERROR("unrecognizable assignment");
                        if (!src->PointTo)
                            DFLOW_ERROR("指示先変数がない");
                        /* what the source points to is reached through x */
                        if (valid(s, src->PointTo) && al1_Add(s.Global, src->PointTo))
                            s.changed = true;
                        break;
                    }
                    if (xr->kinds & K_UNKNOWN)
                        break;
                    if (!src) {
                        /* no source pointer: the kinds say what it gives */
                        if (!(g.kinds & ~K_OBJECT))
                            DFLOW_ERROR("右辺の情報がない");
                        if (add_kinds(*xr, g.kinds & ~K_OBJECT))
                            s.changed = true;
                        break;
                    }
                    if (!sr) {
                        /* a source without record (a pointer of the
                         * compiler's own) holds what nothing here follows */
                        if (add_kinds(*xr, K_UNKNOWN))
                            s.changed = true;
                        break;
                    }
                    if (sr == xr)
                        break;
                    if (add_kinds(*xr, sr->kinds))
                        s.changed = true;
                    if (!(xr->kinds & K_UNKNOWN) && grow(xr->point_to, sr->point_to))
                        s.changed = true;
                    if (valid(s, x->PointTo))
                        add_with_statics(s, sr->point_to, x->PointTo);
                    if (valid(s, src->PointTo) && al1_In(s.Global, src->PointTo) && valid(s, x->PointTo))
                        grow(s.Global, s.static_alias[(size_t)x->PointTo->ObjectNo]);
                    break;
                }
                case PG_ADDRESS_ASSIGN:
                case PG_OTHER_DEF: {
                    Object* t = (g.kinds & K_OBJECT) ? g.object : nullptr;
                    if (!xr) {
                        if (internal)
                            break;
                        if (Obj_Is(x, OF_IsPointer))
                            DFLOW_ERROR("unexpected Pointer ");
                        if (al1_In(s.Pointer, x) && t && valid(s, t) && al1_Add(s.Global, t))
                            s.changed = true;
                        break;
                    }
                    if (xr->kinds & K_UNKNOWN)
                        break;
                    if (t && valid(s, t) && !al1_In(xr->point_to, t)) {
                        add_with_statics(s, xr->point_to, t);
                        s.changed = true;
                        if (al1_In(s.Global, t) && valid(s, x->PointTo))
                            add_with_statics(s, s.Global, x->PointTo);
                    }
                    if (add_kinds(*xr, g.kinds & ~K_OBJECT))
                        s.changed = true;
                    break;
                }
                default: DFLOW_ERROR("まだ作ってない");
                }
            }
        }
}

void find_Common_Target(State& s)
{
    for (size_t i = 0; i < s.records.size(); ++i)
        for (size_t j = i + 1; j < s.records.size(); ++j) {
            PointerRecord& a = s.records[i];
            PointerRecord& b = s.records[j];
            Object* di = a.pointer->PointTo;
            Object* dj = b.pointer->PointTo;
            if (!valid(s, di) || !valid(s, dj))
                continue;
            /* the first two cases only mirror a pairing already made: no
             * pass is owed to them */
            if (al1_In(a.point_to, dj)) {
                al1_Add(b.point_to, di);
            } else if (al1_In(b.point_to, di)) {
                al1_Add(a.point_to, dj);
            } else if (((a.kinds | b.kinds) & K_UNKNOWN) || ((a.kinds & b.kinds) & K_ANY_GLOBAL)) {
                if (al1_Add(a.point_to, dj))
                    s.changed = true;
            } else if (((a.kinds & b.kinds) & (K_INVISIBLE | K_CONST | K_FUNCTION)) ||
                       !BitSet_IsDisjoint(a.point_to, b.point_to)) {
                s.changed |= al1_Add(a.point_to, dj);
                s.changed |= al1_Add(b.point_to, di);
            }
        }
    if (s.dump) {
        std::fputs("\nPointTo after find_Common_Target\n", s.dump);
        al1_DumpPointerTable(s, s.dump);
    }
}

int32_t al1_ComputePointTo(State& s)
{
    init_PointTo(s);
    s.passes = 0;
    do {
        s.changed = false;
        ++s.passes;
        expand_Dummy_Object(s);
        al1_UpdateAliases(s);
        al1_ApplyPointGens(s);
        find_Common_Target(s);
    } while (s.changed);
    return s.passes;
}

void al1_MarkGlobals(State& s)
{
    for (Object* o : s.by_number) {
        if (!o || !al1_In(s.Global, o))
            continue;
        grow(s.Global, s.alias[(size_t)o->ObjectNo]);
        grow(s.Global, s.static_alias[(size_t)o->ObjectNo]);
    }
    for (Object* o : s.objects)
        if (al1_In(s.Global, o) && !Obj_Is(o, OF_IsGlobalObject)) {
            o->ObjectFlags |= OF_IsGlobalObject;
            Dflow_ApplyGlobalRule(o);
        }
}

void al1_AliasWith(State& s, Object* t, Object* d)
{
    if (!valid(s, t) || !valid(s, d) || t == d)
        return;
    if (opt_dflow_ansi_alias && !Is_Compatible_Type(t, d))
        return;
    al1_Add(s.alias[(size_t)t->ObjectNo], d);
    al1_Add(s.alias[(size_t)d->ObjectNo], t);
    if (!s.static_alias[(size_t)t->ObjectNo] && !s.static_alias[(size_t)d->ObjectNo])
        return;
    /* the members of a structure target meet what the access meets */
    Object* root = points_to::outermost(t);
    for (Object* a = d; a; a = a->SameStructChain)
        for (Object* b = root; b; b = b->SameStructChain)
            if (valid(s, a) && valid(s, b) && a != b && Is_Overlap_Object(a, b, 0)) {
                al1_Add(s.alias[(size_t)a->ObjectNo], b);
                al1_Add(s.alias[(size_t)b->ObjectNo], a);
            }
}

void al1_StaticTargets(State& s)
{
    /* no static set changes here: each is read as the list of its members,
     * made at its first use (a set is as large as the function's Objects,
     * its members a few) */
    std::vector<std::vector<uint32_t>> members(s.by_number.size());
    std::vector<bool> listed(s.by_number.size(), false);
    const auto take = [&](size_t k, const Object* d) {
        const size_t n = (size_t)d->ObjectNo;
        const BitSet* statics = s.static_alias[n];
        if (!statics)
            return;
        if (!listed[n]) {
            listed[n] = true;
            const uint32_t* words = statics + 1;
            for (uint32_t w = 0; w < BitSet_WordCount(statics); ++w)
                for (uint32_t bits = words[w]; bits; bits &= bits - 1)
                    members[n].push_back(w * 32 + (uint32_t)std::countr_zero(bits));
        }
        uint32_t* to = BitSet_Words(s.records[k].point_to);
        for (const uint32_t b : members[n])
            to[b / 32] |= 1u << (b % 32);
    };
    for (size_t i = 0; i < s.records.size(); ++i)
        for (size_t j = i + 1; j < s.records.size(); ++j) {
            Object* di = s.records[i].pointer->PointTo;
            Object* dj = s.records[j].pointer->PointTo;
            if (valid(s, di) && valid(s, dj) && al1_In(s.records[j].point_to, di)) {
                take(j, di);
                take(i, dj);
            }
        }
    for (Object* d : s.objects) {
        const PointerRecord* r = al1_In(s.Deref, d) ? al1_Record(s, d->PointedBy) : nullptr;
        if (!r)
            continue;
        std::vector<Object*> targets;
        for_each_member(s, r->point_to, [&](Object* t) { targets.push_back(t); });
        for (Object* t : targets)
            al1_AliasWith(s, t, d);
    }
}

void al1_GenerateAliases(State& s)
{
    /* the entries are written once every pair is known, a list at a time
     * (pair by pair, each entry would search its list from the start) */
    std::vector<std::pair<Object*, Object*>> pairs;
    for (Object* i : s.by_number) {
        if (!i)
            continue;
        BitSet* set = s.alias[(size_t)i->ObjectNo];
        grow(set, s.static_alias[(size_t)i->ObjectNo]);
        const size_t first = pairs.size();
        for_each_numbered(s, set, [&](Object* t) {
            if (t != i && (t->DanglingRefPoints || al1_In(s.Deref, t)))
                pairs.emplace_back(i, t);
        });
        for (size_t k = first; k < pairs.size(); ++k) {
            Object* t = pairs[k].second;
            i->ObjectFlags |= OF_HasAlias;
            t->ObjectFlags |= OF_HasAlias;
            if (Obj_Is(t, OF_IsGlobalObject) && !Obj_Is(i, OF_IsGlobalObject)) {
                i->ObjectFlags |= OF_IsGlobalObject;
                Dflow_ApplyGlobalRule(i);
            }
            if (!Obj_Is(t, OF_NoDefsInFunc))
                i->ObjectFlags &= ~OF_NoDefsInFunc;
        }
    }
    Add_May_Aliases(pairs);
}

} // namespace level1

int32_t al1_Analyze(void)
{
    using namespace level1;
    /* every pointer gets a dereference Object to pair its targets with
     * (on MIL, where a new Object can still take references) */
    if (Dflow_IsMilLevel) {
        std::vector<Object*> bare;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsPointer) && !(o->LocationFlags & OLF_IsInternalPointer) &&
                !o->PointTo)
                bare.push_back(o);
        for (Object* p : bare)
            Alias_New_Indirect_Target(p);
    }
    State s;
    std::vector<Object*> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        objects.push_back(o);
    const DictSymbol* f = current_function ? current_function->Symbol : nullptr;
    s.no_param_overlap =
        (opt_dflow_no_params_overlap != 0) != Dflow_SymbolNamedIn(opt_dflow_no_params_overlap_functions, f);
    FILE* dump = Dflow_AliasDumpFile();
    s.dump = dump && opt_dflow_alias_dump > 1 ? dump : nullptr;
    al1_Init(s, objects);
    /* parameters passed by reference may overlap each other and the
     * external Objects, unless the function says not (one passed by value
     * is a copy of its own: no caller reaches it) */
    if (!Dflow_InterprocInfo()) {
        const bool no_shared_common_params =
            (opt_dflow_no_shared_common_params != 0) !=
            Dflow_SymbolNamedIn(opt_dflow_no_shared_common_params_functions, f);
        std::vector<Object*> params;
        for (Object* o : s.objects)
            if (Obj_Is(o, OF_IsParameter) && (!o->Symbol || Sym_Kind(o->Symbol) == KIND_PARAMETER) &&
                !(o->Symbol && (o->Symbol->SymbolFlags & SF_IS_PASSED_BY_VALUE)))
                params.push_back(o);
        if (!s.no_param_overlap)
            for (Object* a : params)
                for (Object* b : params)
                    if (a != b)
                        al1_Add(s.alias[(size_t)a->ObjectNo], b);
        if (!no_shared_common_params)
            for (Object* a : params) {
                for_each_member(s, s.External, [&](Object* e) { al1_AliasWith(s, a, e); });
                add_with_statics(s, s.Global, a);
            }
    }
    int32_t passes = 0;
    if (!s.records.empty()) {
        array_and_indirect_objects(s);
        collect_pointer_modifications(s);
        passes = al1_ComputePointTo(s);
    }
    al1_MarkGlobals(s);
    if (!s.records.empty())
        al1_StaticTargets(s);
    /* (the compiler's own Objects were prepared by level 0, which ran
     * first) */
    if (opt_dflow_optimize_comp_gen && s.dump) {
        std::fputs("\nPointTo after Compiler Gen\n", s.dump);
        for (Object* o : s.objects)
            if (o->AliasObjects) {
                bool first = true;
                std::fprintf(s.dump, "Alias(%s) = { ", name_of(o).c_str());
                for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
                    std::fprintf(s.dump, "%s%s", first ? "" : ", ", name_of(e->Object).c_str());
                    first = false;
                }
                std::fputs(" }\n", s.dump);
            }
    }
    al1_GenerateAliases(s);
    al1_Done(s);
    return passes;
}
