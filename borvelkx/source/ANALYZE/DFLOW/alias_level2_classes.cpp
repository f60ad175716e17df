/*
 * Level 2's alias classes: the flow-insensitive points-to analysis over
 * the Objects of one function.
 *
 * Every Object gets a list of the Objects that share its storage (static
 * aliases) and of those it may meet at run time through pointers (dynamic
 * aliases).  Every Object reached through one pointer joins the pointer's
 * direct target: they share its lists.  The pointer-setting statements
 * become effects (PointGen) that are applied to every pointer the left side
 * may stand for, pass after pass, until nothing grows; two pointers that may
 * point to a common Object then see each other's targets, and the Objects
 * behind a pointer become dynamic aliases of what it may point to.  What
 * leaves the function (an address passed to a call, stored outside, cast
 * to an integer, returned) is global: a pointer from outside may reach it.
 *
 * Level 0 has already given every access through a pointer every Object
 * visible outside the function and every other access through a pointer.
 * The classes only take pairs away from that: an access keeps an alias
 * unless the classes show the two cannot meet, and whatever the classes do
 * not model (an unexpected node, an Object without a number) leaves the
 * function with level 0's aliases.
 *
 * The static and dynamic lists are Object lists in the level's own section
 * (alias_object_list.cpp), shared by reference count once Objects merge;
 * the work lists and the pointers' sets are sorted vectors.
 */
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/alias_object_list.h"
#include "ANALYZE/DFLOW/alias_recursion.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"

namespace level2 {

/* The function's settings, as the alias driver reads them. */
bool no_param_overlap, no_shared_common_params;

void read_settings(void)
{
    const DictSymbol* f = current_function ? current_function->Symbol : nullptr;
    no_param_overlap =
        (opt_dflow_no_params_overlap != 0) != Dflow_SymbolNamedIn(opt_dflow_no_params_overlap_functions, f);
    no_shared_common_params = (opt_dflow_no_shared_common_params != 0) !=
                              Dflow_SymbolNamedIn(opt_dflow_no_shared_common_params_functions, f);
}

/* Calls' effects on pointers come from the interprocedural results: the
 * level records the calls and reads no call's value. */
bool interprocedural_aliases(void) { return Dflow_InterprocInfo() && opt_ip_dflow_alias_analysis > 1; }

enum : uint32_t {
    AF_NO_ALIAS = 1u << 0, AF_POINTER_PLUS = 1u << 2, AF_GLOBAL_POINTER = 1u << 3, AF_TARGET = 1u << 4,
    AF_INDIRECT = 1u << 5, AF_GLOBAL = 1u << 6, AF_WITH_GLOBAL = 1u << 7, AF_WITH_ANY = 1u << 8,
    AF_WITH_INDIRECT = 1u << 9
};
enum : uint32_t {
    PK_OBJECT = 1u, PK_UNKNOWN = 2u, PK_INVISIBLE = 4u, PK_HEAP = 8u, PK_ANY_GLOBAL = 16u, PK_CONST = 32u,
    PK_SUBSCRIPTED = 64u, PK_FUNCTION = 128u
};

using List = std::vector<Object*>; /* by ObjectNo */

struct Info {
    uint32_t flags = 0;
    ObjectList* statics = nullptr; /* shared by the Objects merged into one */
    ObjectList* dynamics = nullptr;
};

struct Record {
    Object* pointer = nullptr;
    Object* direct = nullptr; /* the direct target, none when nothing is reached through the pointer */
    List deref;
    List point_to;
    uint32_t kinds = 0;
    bool changed = false;
};

struct State {
    std::vector<Info> info;
    std::vector<Record> records;
    std::vector<int32_t> record_of;
    List global_objects, external_targets, target_objects, indirect_objects, global_targets, pointer_plus;
    std::vector<std::vector<PointGen>> mods; /* newest first once collected */
    bool changed = false;
    bool give_up = false; /* something the classes do not model: keep level 0 */
    int32_t passes = 0;
    std::string* trace = nullptr; /* the sets pass by pass, when asked for */
};

State* st;

bool by_number(const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; }

bool in(const List& l, const Object* o)
{
    return std::binary_search(l.begin(), l.end(), const_cast<Object*>(o), by_number);
}

bool add(List& l, Object* o)
{
    auto at = std::lower_bound(l.begin(), l.end(), o, by_number);
    if (at != l.end() && *at == o)
        return false;
    l.insert(at, o);
    return true;
}

bool unite(List& dst, const List& src)
{
    bool grew = false;
    for (Object* o : List(src))
        grew |= add(dst, o);
    return grew;
}

List intersect(const List& a, const List& b)
{
    List out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), by_number);
    return out;
}

List minus(const List& a, const List& b)
{
    List out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), by_number);
    return out;
}

bool modelled(const Object* o)
{
    return o && o->ObjectNo >= 0 && (size_t)o->ObjectNo < st->info.size() && st->info[(size_t)o->ObjectNo].statics;
}

Info& info(const Object* o) { return st->info[(size_t)o->ObjectNo]; }
bool has(const Object* o, uint32_t f) { return modelled(o) && (info(o).flags & f) != 0; }
void set(const Object* o, uint32_t f)
{
    if (modelled(o) && (info(o).flags & f) != f) {
        info(o).flags |= f;
        st->changed = true;
    }
}
ObjectList* S(const Object* o) { return info(o).statics; }
ObjectList* D(const Object* o) { return info(o).dynamics; }
List items(const ObjectList* l) { return Object_List_Items(l); }
bool add(ObjectList* l, Object* o) { return add_Object_To_List(l, o) != 0; }
bool in(const ObjectList* l, const Object* o) { return is_In_List(l, o) != 0; }

/* l −= every Object of the work list w. */
void remove_all(ObjectList* l, const List& w)
{
    ObjectList* gone = new_Object_List();
    for (Object* o : w)
        add(gone, o);
    sub_List(l, gone);
    release_List(gone);
}

Record* record(const Object* o)
{
    if (!o || o->ObjectNo < 0 || (size_t)o->ObjectNo >= st->record_of.size())
        return nullptr;
    const int32_t i = st->record_of[(size_t)o->ObjectNo];
    return i < 0 ? nullptr : &st->records[(size_t)i];
}

bool unknown(const Record& r) { return (r.kinds & PK_UNKNOWN) != 0; }

Object* outermost(Object* o)
{
    while (o && o->Parent)
        o = o->Parent;
    return o;
}

/* A variable of this function (or a parameter passed by value): its
 * address leaves the function only the ways the classes see. */
bool own_local(const Object* o)
{
    const Object* root = outermost(const_cast<Object*>(o));
    const DictSymbol* s = root->Symbol;
    if (!s)
        return Obj_Is(root, OF_IsTemp);
    if (Sym_Kind(s) == KIND_PARAMETER)
        return (s->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0;
    const int32_t c = Sym_Class(s);
    if (c == CLASS_AUTO || c == CLASS_REGISTER)
        return true;
    return c == CLASS_STATIC && s->FuncNo != 0 && current_function && s->FuncNo == current_function->FuncNo;
}

/* Storage shared with the world outside the function.  A member reached
 * through a pointer carries its member symbol's class, but what it is
 * follows from the pointer. */
bool external(const Object* o) { return (o->LocationFlags & OLF_IsExternal) && !o->PointedBy; }

/* --- marks ------------------------------------------------------------------------ */
bool may_be_target(const Object* s)
{
    if (!opt_dflow_target_required)
        return true;
    return !s->Symbol || Sym_Is(s->Symbol, TI_IS_TARGET_QUALIFIED) || s->CompilerGenNo != -1;
}

void mark_Target(Object* o)
{
    if (has(o, AF_TARGET))
        return;
    for (Object* s : items(S(o))) {
        st->changed |= add(st->target_objects, s);
        if (may_be_target(s))
            set(s, AF_TARGET);
    }
}

void mark_Global(Object* o)
{
    if (has(o, AF_GLOBAL) && !has(o, AF_TARGET))
        return;
    for (Object* s : items(S(o))) {
        st->changed |= add(st->target_objects, s);
        st->changed |= add(st->global_targets, s);
        st->changed |= add(st->global_objects, s);
        set(s, AF_GLOBAL);
        if (may_be_target(s))
            set(s, AF_TARGET);
    }
}

void mark_External_Target(Object* o)
{
    if (has(o, AF_TARGET))
        return;
    for (Object* s : items(S(o))) {
        st->changed |= add(st->external_targets, s);
        set(s, AF_TARGET);
    }
}

void globalize_Dynamic_Alias(Object* o)
{
    if (has(o, AF_GLOBAL))
        return;
    for (Object* d : items(D(o)))
        if (!has(d, AF_GLOBAL)) {
            set(d, AF_GLOBAL);
            add(st->global_objects, d);
        }
    set(o, AF_GLOBAL);
    add(st->global_objects, o);
}

void mark_Indirect(Object* o)
{
    add(st->indirect_objects, o);
    set(o, AF_INDIRECT);
}

void mark_Pointer_Plus(Object* o)
{
    add(st->pointer_plus, o);
    set(o, AF_POINTER_PLUS);
}

void add_Static_Alias(Object* a, Object* b)
{
    if (!modelled(a) || !modelled(b))
        return;
    st->changed |= add(S(a), b);
    if (has(a, AF_TARGET) != has(b, AF_TARGET))
        mark_Target(has(a, AF_TARGET) ? b : a);
    st->changed |= add(S(b), a);
    if (has(a, AF_TARGET) != has(b, AF_TARGET))
        mark_Target(has(a, AF_TARGET) ? b : a);
}

bool add_Dynamic_Alias(Object* a, Object* b)
{
    if (!modelled(a) || !modelled(b))
        return false;
    bool grew = false;
    if (!has(a, AF_WITH_ANY) && !(has(a, AF_WITH_GLOBAL) && has(b, AF_GLOBAL)) &&
        !(has(a, AF_WITH_INDIRECT) && in(st->indirect_objects, b)))
        grew |= add(D(a), b);
    if (!has(b, AF_WITH_ANY) && !(has(b, AF_WITH_GLOBAL) && has(a, AF_GLOBAL)) &&
        !(has(b, AF_WITH_INDIRECT) && in(st->indirect_objects, a)))
        grew |= add(D(b), a);
    st->changed |= grew;
    return grew;
}

/* --- set-up ------------------------------------------------------------------------ */
bool is_pointer(const Object* o)
{
    return o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsPointer) && !(o->LocationFlags & OLF_IsInternalPointer);
}

void init_Alias_Info(void)
{
    int32_t top = -1, pointers = 0;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY) {
            if (o->ObjectNo < 0)
                st->give_up = true;
            top = std::max(top, o->ObjectNo);
            pointers += is_pointer(o);
        }
    st->info.assign((size_t)top + 1, Info{});
    st->record_of.assign((size_t)top + 1, -1);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || o->ObjectNo < 0)
            continue;
        if (info(o).statics) {
            st->give_up = true; /* two Objects of one number */
            continue;
        }
        info(o).statics = new_Object_List();
        add(S(o), o);
        info(o).dynamics = new_Object_List();
        add(D(o), o);
    }
    /* the static aliases level 0 knows (a member and its aggregate,
     * overlapping storage) */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (modelled(o))
            for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
                if ((e->AliasFlags & ALIAS_STATIC) && modelled(e->Object)) {
                    add(S(o), e->Object);
                    add(S(e->Object), o);
                }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!modelled(o))
            continue;
        if (external(o)) {
            mark_External_Target(o);
            globalize_Dynamic_Alias(o);
        }
        const DictSymbol* s = o->Symbol;
        if (!s) {
            if (!Obj_Is(o, OF_IsTemp))
                mark_Target(o);
        } else if (!opt_dflow_target_required) {
            const int32_t c = Sym_Class(s);
            const bool local = c == CLASS_AUTO || (c == CLASS_STATIC && s->FuncNo != 0);
            if (c != CLASS_REGISTER && (!local || Sym_Is(s, TI_ADDRESS_IS_TAKEN))) {
                if (!external(o))
                    mark_Target(o);
                else
                    mark_Global(o);
            }
        } else if (Sym_Is(s, TI_IS_TARGET_QUALIFIED) || o->CompilerGenNo != -1) {
            mark_Target(o);
        }
        if (!(o->LocationFlags & OLF_HasFixedLocation))
            mark_Indirect(o);
        /* storage that level 0 holds visible outside the function and that
         * is no variable of its own stays global whatever the classes say */
        if (Obj_Is(o, OF_IsGlobalObject) && !own_local(o) && !(o->PointedBy && is_pointer(o->PointedBy))) {
            globalize_Dynamic_Alias(o);
            if (has(o, AF_TARGET))
                mark_Global(o);
        }
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!modelled(o) || !is_pointer(o))
            continue;
        Record r;
        r.pointer = o;
        r.direct = modelled(o->PointTo) ? o->PointTo : nullptr;
        if (!r.direct) /* else the first Object reached through it stands for its target */
            for (Object* x = Dflow_FirstObject(); x; x = x->Next)
                if (x->PointedBy == o && modelled(x)) {
                    r.direct = x;
                    break;
                }
        if (r.direct) {
            r.deref.push_back(r.direct);
            r.point_to.push_back(r.direct);
        }
        st->record_of[(size_t)o->ObjectNo] = (int32_t)st->records.size();
        st->records.push_back(r);
    }
    if (!st->give_up && (int32_t)st->records.size() != pointers)
        DFLOW_ERROR("ポインタ数が合わない");
}

/* The level writes static and may aliases only; the must and implicit
 * ones belong to level 0 and the compiler's own Objects. */
void add_Alias_Entry(Object* x, Object* o, int32_t kind)
{
    if (kind != AE_STATIC && kind != AE_MAY)
        DFLOW_ERROR("ALIAS_MUST,ALIAS_IMPLICITは現れないはず");
    Add_Alias_Of_Object(o, x, kind);
}

bool check_Element_Name(const Object* o)
{
    const ILNode* name = o->ObjectName;
    const int32_t k = name ? IL_Kind(name) : -1;
    if (k == IL_INDIRECT || k == IL_MEMBER) {
        /* a member's Object takes its symbol from the member's name */
        const ILNode* m = IL_Op(name, 2);
        if (o->Symbol && (!m || IL_Kind(m) != IL_ID))
            DFLOW_ERROR("not ID");
        return false;
    }
    if (k != IL_SUBSCRIPT_INDEX)
        DFLOW_ERROR("配列要素参照のオブジェクト名が予想外");
    return true;
}

/* The variable x of a name *&x or (&x)[i] (through an array cast): the
 * storage is x's own. */
Object* addressed_variable(const ILNode* name)
{
    const ILNode* v = Dflow_AddressedName(name);
    return v ? Get_Object_Of_Node(v) : nullptr;
}

void set_Static_Alias_Of_Aggregates(void)
{
    for (Object* a = Dflow_FirstObject(); a; a = a->Next) {
        if (!modelled(a) || a->Parent || !a->SameStructChain)
            continue;
        for (Object* m = a->SameStructChain; m; m = m->SameStructChain) {
            add_Static_Alias(a, m);
            for (Object* n = m->SameStructChain; n; n = n->SameStructChain)
                if (Is_Overlap_Object(m, n, 0))
                    add_Static_Alias(m, n);
        }
    }
    /* *&x is x: it shares x's storage (and what shares x's), and has a
     * place when x has one; the Objects keep the static aliases */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        Object* x = modelled(o) ? addressed_variable(o->ObjectName) : nullptr;
        if (!modelled(x) || x == o)
            continue;
        for (Object* s : items(S(x))) {
            add_Static_Alias(o, s);
            add_Alias_Entry(s, o, AE_STATIC);
        }
        if (x->LocationFlags & OLF_HasFixedLocation)
            o->LocationFlags |= OLF_HasFixedLocation;
    }
}

bool is_parameter(const Object* o)
{
    return Obj_Is(o, OF_IsParameter) && (!o->Symbol || Sym_Kind(o->Symbol) == KIND_PARAMETER);
}

void set_Alias_Of_Params(void)
{
    if (Dflow_InterprocInfo())
        return;
    /* a parameter passed by value is a copy of its own: no caller reaches it */
    std::vector<Object*> params;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (modelled(o) && is_parameter(o) && !(o->Symbol && (o->Symbol->SymbolFlags & SF_IS_PASSED_BY_VALUE)))
            params.push_back(o);
    if (!no_param_overlap)
        for (size_t i = 0; i < params.size(); ++i)
            for (size_t j = i + 1; j < params.size(); ++j)
                add_Dynamic_Alias(params[i], params[j]);
    if (!no_shared_common_params)
        for (Object* p : params) {
            for (Object* e : List(st->external_targets))
                add_Dynamic_Alias(e, p);
            globalize_Dynamic_Alias(p);
        }
}

/* o joins the class of t, the direct target of r's pointer. */
void merge_into(Object* o, Object* t, Record& r)
{
    if (o != t) {
        add_Dynamic_Alias(o, t);
        for (Object* s : items(S(o)))
            add_Static_Alias(s, t);
        for (Object* s : items(S(t)))
            add_Static_Alias(s, o);
        /* o shares t's lists from now on */
        for (ObjectList* Info::*l : {&Info::dynamics, &Info::statics})
            if (info(o).*l != info(t).*l) {
                union_List(info(t).*l, info(o).*l);
                release_List(info(o).*l);
                info(o).*l = info(t).*l;
                ++(info(t).*l)->refs;
            }
    }
    add(r.deref, o);
    add(r.point_to, o);
}

void merge_Indirect_Objects(void)
{
    /* the element Objects the tree keeps after the scalars */
    if (const Object* after_scalars = Dflow_Sentinels[SENT_SCALAR_END])
        for (const Object* o = after_scalars->Next; o && o->Kind != OBJ_DUMMY; o = o->Next)
            if (o->ObjectName && modelled(o))
                check_Element_Name(o);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!modelled(o) || !o->PointedBy)
            continue;
        Record* r = record(o->PointedBy);
        if (r && r->direct) {
            merge_into(o, r->direct, *r);
        } else {
            /* reached through something that is no pointer of the
             * classes: it may be anything */
            mark_Target(o);
            mark_Global(o);
            set(o, AF_WITH_ANY);
        }
    }
    for (Record& r : st->records) {
        for (Object* s : items(S(r.pointer)))
            mark_Pointer_Plus(s);
        unite(r.point_to, r.deref);
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (modelled(o) && has(o, AF_TARGET) && !(o->LocationFlags & OLF_HasFixedLocation) && !o->PointedBy) {
            mark_Global(o);
            set(o, AF_WITH_ANY);
        }
}

/* --- points-to iteration ----------------------------------------------------------- */
bool set_Target_Of_Pointer(Object* p, Object* x, uint32_t kinds);

void each_deref(const Record& r, void (*f)(Object*))
{
    for (Object* d : List(r.deref))
        f(d);
}

bool set_Target_Of_Pointer(Object* p, Object* x, uint32_t kinds)
{
    if (!p || (!x && kinds == 0))
        DFLOW_ERROR("set_Target_Of_Pointer()の引数が不正");
    Record* r = record(p);
    if (!r)
        return false;
    bool changed = false;
    if (x) {
        if (!modelled(x)) {
            st->give_up = true;
            return false;
        }
        if (!has(x, AF_WITH_ANY) && !unknown(*r) && !(has(x, AF_WITH_GLOBAL) && (r->kinds & PK_ANY_GLOBAL)) &&
            !in(r->point_to, x))
            changed |= unite(r->point_to, items(S(x)));
        if (has(p, AF_GLOBAL_POINTER) && !has(x, AF_GLOBAL)) {
            set(x, AF_GLOBAL);
            add(st->global_objects, x);
            mark_Global(x);
        }
        if (has(x, AF_GLOBAL) && !has(p, AF_GLOBAL_POINTER)) {
            set(p, AF_GLOBAL_POINTER);
            each_deref(*r, mark_Global);
        }
    } else if (kinds & PK_UNKNOWN) {
        if (!unknown(*r)) {
            r->kinds |= PK_UNKNOWN;
            for (Object* d : List(r->deref))
                for (Object* s : items(S(d))) {
                    set(s, AF_WITH_ANY);
                    mark_Global(s);
                }
            r->point_to.clear();
            changed = true;
        }
    } else if (kinds & PK_ANY_GLOBAL) {
        if (!(r->kinds & (PK_UNKNOWN | PK_ANY_GLOBAL))) {
            r->kinds |= PK_ANY_GLOBAL;
            for (Object* d : List(r->deref))
                for (Object* s : items(S(d))) {
                    set(s, AF_WITH_GLOBAL);
                    mark_Global(s);
                }
            r->point_to = minus(r->point_to, st->global_targets);
            changed = true;
        }
    }
    if (!x && (kinds & ~r->kinds & ~(PK_UNKNOWN | PK_ANY_GLOBAL))) {
        r->kinds |= kinds;
        changed = true;
    }
    if (kinds & PK_UNKNOWN) {
        for (Object* d : List(r->deref))
            if (!has(d, AF_WITH_ANY)) {
                set(d, AF_WITH_ANY);
                sub_List(D(d), nullptr);
                changed = true;
            }
    } else if (kinds & PK_ANY_GLOBAL) {
        for (Object* d : List(r->deref))
            if (!has(d, AF_WITH_ANY) && !has(d, AF_WITH_GLOBAL)) {
                set(d, AF_WITH_GLOBAL);
                remove_all(D(d), st->global_targets);
                changed = true;
            }
    }
    if (changed) {
        r->changed = true;
        st->changed = true;
    }
    return changed;
}

void mark_changed(Object* o)
{
    if (Record* r = record(o))
        r->changed = true;
}

void connect_Alias(Object* d, Object* t)
{
    if (d == t)
        return;
    if (!t || has(t, AF_WITH_ANY)) {
        set(d, AF_WITH_ANY);
        mark_changed(d);
        return;
    }
    if (has(t, AF_WITH_GLOBAL)) {
        mark_Global(d);
        st->changed |= add(D(d), t);
        mark_changed(d);
        mark_changed(t);
        return;
    }
    bool grew = add(D(t), d);
    grew |= add(D(d), t);
    if (!grew)
        return;
    st->changed = true;
    mark_changed(d);
    mark_changed(t);
    if (has(d, AF_GLOBAL) != has(t, AF_GLOBAL)) {
        Object* other = has(d, AF_GLOBAL) ? t : d;
        if (has(other, AF_TARGET))
            mark_Global(other);
        else
            globalize_Dynamic_Alias(other);
    }
    Record* rd = record(d);
    Record* rt = record(t);
    if (rd && rt) {
        const List pd = rd->point_to, pt = rt->point_to;
        const uint32_t kd = rd->kinds, kt = rt->kinds;
        if (kt & ~kd)
            set_Target_Of_Pointer(d, nullptr, kt & ~kd);
        if (kd & ~kt)
            set_Target_Of_Pointer(t, nullptr, kd & ~kt);
        for (Object* x : pt)
            set_Target_Of_Pointer(d, x, PK_OBJECT);
        for (Object* x : pd)
            set_Target_Of_Pointer(t, x, PK_OBJECT);
    }
}

void update_Alias_Between_Pointer(void)
{
    for (Object* o : List(st->pointer_plus)) {
        if (!has(o, AF_WITH_ANY) && !has(o, AF_WITH_GLOBAL))
            continue;
        for (Record& q : st->records) {
            Object* Q = q.pointer;
            if (!has(Q, AF_TARGET) || has(Q, AF_WITH_ANY) || has(Q, AF_WITH_GLOBAL))
                continue;
            if (has(o, AF_WITH_ANY) || has(Q, AF_GLOBAL)) {
                add_Dynamic_Alias(o, Q);
                q.changed = true;
            }
        }
    }
    for (size_t i = 0; i < st->records.size(); ++i) {
        Object* p = st->records[i].pointer;
        if (has(p, AF_WITH_ANY)) {
            if (!unknown(st->records[i]))
                set_Target_Of_Pointer(p, nullptr, PK_UNKNOWN);
        } else if (has(p, AF_WITH_GLOBAL) || has(p, AF_GLOBAL)) {
            if (!(st->records[i].kinds & PK_ANY_GLOBAL))
                set_Target_Of_Pointer(p, nullptr, PK_ANY_GLOBAL);
        } else {
            continue;
        }
        for (Object* x : List(st->records[i].point_to))
            if (!has(x, AF_GLOBAL))
                mark_Global(x);
    }
    for (size_t i = 0; i < st->records.size(); ++i) {
        const Record r = st->records[i];
        List targets;
        bool pointers_only = false;
        if (unknown(r)) {
            targets = intersect(st->target_objects, st->pointer_plus);
            pointers_only = true;
        } else if (r.kinds & PK_ANY_GLOBAL) {
            targets = intersect(st->global_targets, st->pointer_plus);
            pointers_only = true;
        } else {
            if (!minus(r.point_to, st->pointer_plus).empty() && opt_dflow_safe_alias && !opt_dflow_ansi_alias)
                for (Object* d : r.deref)
                    if (Obj_Is(d, OF_IsPointer))
                        set_Target_Of_Pointer(d, nullptr, PK_UNKNOWN);
            targets = opt_dflow_add_only_pointer_plus_to_alias_in_update_alias
                          ? intersect(r.point_to, st->pointer_plus)
                          : r.point_to;
        }
        for (Object* d : r.deref)
            if (!pointers_only || Obj_Is(d, OF_IsPointer))
                for (Object* t : targets)
                    connect_Alias(d, t);
    }
}

void assign_Pointer(Object* s, Object* q)
{
    Record* rq = record(q);
    if (!rq) { /* a source the classes do not follow */
        set_Target_Of_Pointer(s, nullptr, PK_UNKNOWN);
        return;
    }
    if (s == q)
        return;
    const uint32_t kq = rq->kinds & ~PK_OBJECT;
    if (kq & ~record(s)->kinds)
        set_Target_Of_Pointer(s, nullptr, kq);
    if (!unknown(*record(s)))
        for (Object* o : minus(rq->point_to, record(s)->point_to))
            set_Target_Of_Pointer(s, o, PK_OBJECT);
    if (Object* d = record(s)->direct)
        set_Target_Of_Pointer(q, d, PK_OBJECT);
    if (has(q, AF_GLOBAL_POINTER))
        each_deref(*record(s), mark_Global);
}

void assign_Address(Object* s, Object* x, uint32_t kinds)
{
    Record* r = record(s);
    if (unknown(*r))
        return;
    if (x && !in(r->point_to, x))
        set_Target_Of_Pointer(s, x, PK_OBJECT);
    const uint32_t k = kinds & ~PK_OBJECT;
    if (k & ~record(s)->kinds)
        set_Target_Of_Pointer(s, nullptr, k);
}

void apply_Point_Gen(const PointGen& g)
{
    if (g.object && !(g.kinds & PK_OBJECT))
        DFLOW_ERROR("point_gen->objectにゴミが入っている");
    Object* l = g.pointer;
    if (!modelled(l) || ((g.kinds & PK_OBJECT) && g.object && !modelled(g.object))) {
        st->give_up = true;
        return;
    }
    List set;
    if (has(l, AF_WITH_ANY)) {
        set = st->pointer_plus;
    } else {
        if (has(l, AF_WITH_GLOBAL))
            set = intersect(st->pointer_plus, st->global_objects);
        unite(set, items(D(l)));
        unite(set, items(S(l)));
    }
    for (Object* s : set) {
        Record* r = record(s);
        if (!r || unknown(*r))
            continue;
        if (g.gen == PG_POINTER_ASSIGN)
            assign_Pointer(s, g.object);
        else
            assign_Address(s, (g.kinds & PK_OBJECT) ? g.object : nullptr, g.kinds);
    }
}

void find_Common_Target(void)
{
    const size_t n = st->records.size();
    auto takes = [](size_t i, size_t j) { /* Pi takes the Objects behind Pj */
        for (Object* x : List(st->records[j].deref))
            set_Target_Of_Pointer(st->records[i].pointer, x, PK_OBJECT);
    };
    for (size_t i = 0; i < n; ++i) {
        if (!st->records[i].changed)
            continue;
        for (size_t j = i + 1; j < n; ++j) {
            const Record& a = st->records[i];
            const Record& b = st->records[j];
            if (a.kinds & b.kinds & (PK_UNKNOWN | PK_ANY_GLOBAL))
                continue;
            const bool ti_dj = b.direct && in(a.point_to, b.direct);
            const bool tj_di = a.direct && in(b.point_to, a.direct);
            if (unknown(a)) {
                if (!tj_di)
                    takes(j, i);
            } else if (unknown(b)) {
                if (!ti_dj)
                    takes(i, j);
            } else if (a.kinds & b.kinds & (PK_INVISIBLE | PK_CONST | PK_FUNCTION)) {
                if (!ti_dj)
                    takes(i, j);
                if (!tj_di)
                    takes(j, i);
            } else if (ti_dj) {
                takes(j, i);
            } else if (tj_di) {
                takes(i, j);
            } else if (!intersect(a.point_to, b.point_to).empty()) {
                takes(i, j);
                takes(j, i);
            }
        }
    }
}

/* The element of an initializer that starts at offset, searched through
 * nested lists in order; none when there is none.  An element of the front
 * end's initializers keeps its byte offset in word 3 (word 2 holds it for a
 * constant only). */
const ILNode* find_Init_At_Offset(const ILNode* init, int32_t offset)
{
    if (!init)
        return nullptr;
    if (IL_Kind(init) == IL_INIT)
        return IL_Word32(init, 3) == offset ? init : nullptr;
    if (IL_Kind(init) == IL_INIT_LIST)
        for (const ILNode* e = IL_ListFirst(init); e; e = IL_NextElement(e))
            if (const ILNode* x = find_Init_At_Offset(e, offset))
                return x;
    return nullptr;
}

/* What one initializer element gives a pointer: an Object, or target kinds
 * (none at all for a null pointer or no element). */
struct InitTarget {
    Object* object = nullptr;
    uint32_t kinds = 0;
};

InitTarget classify_Init(const ILNode* init)
{
    if (!init)
        return {};
    if (IL_Kind(init) != IL_INIT)
        return {nullptr, PK_UNKNOWN};
    const ILNode* x = IL_Op(init, 1);
    while (x && IL_Kind(x) == IL_CONV)
        x = IL_Op(x, 1);
    if (!x)
        return {nullptr, PK_UNKNOWN};
    if (IL_Kind(x) == IL_ADDRESS) {
        const ILNode* a = IL_Op(x, 1);
        if (a && IL_Kind(a) == IL_ID) {
            const DictSymbol* sym = IL_WordPtr<DictSymbol>(a, IL_WORD_SYMBOL);
            if (Object* o = sym ? static_cast<Object*>(sym->OptInfo) : nullptr; modelled(o))
                return {o, PK_OBJECT};
        }
        if (a && IL_Kind(a) == IL_CONST)
            return {};
        return {nullptr, PK_UNKNOWN};
    }
    if (IL_Kind(x) == IL_CONST && !Is_Memory_Constant(x))
        return is_Null_Const(x) ? InitTarget{} : InitTarget{nullptr, PK_CONST};
    if (IL_Kind(x) == IL_ID) {
        const DictSymbol* sym = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
        if (sym && Sym_Kind(sym) == KIND_FUNCTION)
            return {nullptr, PK_FUNCTION};
    }
    return {nullptr, PK_UNKNOWN};
}

void give_Init_Target(Object* p, const InitTarget& t)
{
    if (t.object)
        set_Target_Of_Pointer(p, t.object, PK_OBJECT);
    else if (t.kinds & PK_CONST) /* an address written as a number may be any storage */
        set_Target_Of_Pointer(p, nullptr, PK_UNKNOWN);
    else if (t.kinds)
        set_Target_Of_Pointer(p, nullptr, t.kinds);
}

/* Every element of an initializer, through nested lists, gives the pointer
 * what it holds. */
void give_Every_Init_Target(Object* p, const ILNode* init)
{
    if (init && IL_Kind(init) == IL_INIT_LIST) {
        for (const ILNode* e = IL_ListFirst(init); e; e = IL_NextElement(e))
            give_Every_Init_Target(p, e);
        return;
    }
    give_Init_Target(p, classify_Init(init));
}

/* The offset of a pointer member inside the variable it belongs to, when
 * it is a member of members at one fixed place that no other storage of
 * the variable overlaps; -1 otherwise. */
int32_t member_offset(const Object* p)
{
    const Object* top = outermost(const_cast<Object*>(p));
    for (const Object* m = p; m != top; m = m->Parent)
        if (m->Kind != OBJ_MEMBER)
            return -1;
    for (const Object* a : items(S(p))) {
        bool ancestor = a == p;
        for (const Object* m = p->Parent; m && !ancestor; m = m->Parent)
            ancestor = a == m;
        if (!ancestor)
            return -1; /* a union's other member, say */
    }
    return p->Offset >= top->Offset ? p->Offset - top->Offset : -1;
}

/* A string's characters filling a character array: no pointer's place (a
 * member that overlaps another is not looked up by its place). */
bool string_element(const ILNode* e)
{
    if (IL_Kind(e) == IL_STR_INIT)
        return true;
    const ILNode* v = IL_Kind(e) == IL_ARRAY_INIT ? IL_Op(e, 1) : nullptr;
    return v && Attr_CodeOfType(IL_GetNodeType(v)) == ATTR_STRING;
}

/* Whether an initializer is a list of values, each at its offset from the
 * start of the variable, through the nested lists of member structures and
 * of elements of arrays (whose values carry their offsets from the start of
 * the whole variable too), strings among them; other repeated elements do
 * not say which places they cover one by one. */
bool flat_Init_List(const ILNode* init)
{
    if (init && IL_Kind(init) == IL_INIT_LIST) {
        for (const ILNode* e = IL_ListFirst(init); e; e = IL_NextElement(e))
            if (!string_element(e) && !flat_Init_List(e))
                return false;
        return true;
    }
    return init && IL_Kind(init) == IL_INIT;
}

/* What a static pointer's initializer gives it: the element at its place
 * for a member, every element for a pointer or an element of an array. */
void init_Pointer_Of_Initializer(Object* p, const ILNode* init)
{
    if (!init || (IL_Kind(init) != IL_INIT && IL_Kind(init) != IL_INIT_LIST)) {
        set_Target_Of_Pointer(p, nullptr, PK_UNKNOWN);
        return;
    }
    if (p == outermost(p) || p->Kind == OBJ_ARRAY) {
        give_Every_Init_Target(p, init);
        return;
    }
    /* (the back end's own initializers place their elements otherwise) */
    const DictSymbol* sym = outermost(p)->Symbol;
    const bool own = sym && Sym_Is(sym, TI_IS_COMPILER_GENERATED);
    const int32_t offset = flat_Init_List(init) && !own ? member_offset(p) : -1;
    if (offset < 0)
        set_Target_Of_Pointer(p, nullptr, PK_UNKNOWN);
    else
        give_Init_Target(p, classify_Init(find_Init_At_Offset(init, offset)));
}

const ILNode* initializer_of(const DictSymbol* want)
{
    for (FunctionRecord* owner : {unit_root, current_function})
        for (const DictSymbol* s = owner ? owner->StaticInitSymbolList : nullptr; s; s = s->Next)
            if (s == want)
                return static_cast<const ILNode*>(s->Init_IL_Tree);
    return nullptr;
}

void init_PointTo(void)
{
    for (Record& r : st->records) {
        Object* p = r.pointer;
        const DictSymbol* s = outermost(p)->Symbol;
        if (!Obj_Is(outermost(p), OF_IsStaticInFunction) || !s)
            continue;
        /* a static of the function starts from its initializer (zero
         * without one); one not found may hold anything */
        if (Sym_Is(s, TI_HAS_INIT_VALUE)) {
            init_Pointer_Of_Initializer(p, initializer_of(s));
        }
    }
    for (Record& r : st->records) {
        Object* p = r.pointer;
        if ((is_parameter(p) && !no_shared_common_params) || has(p, AF_GLOBAL)) {
            set_Target_Of_Pointer(p, nullptr, PK_ANY_GLOBAL);
            each_deref(r, mark_Global);
        }
    }
    for (Record& r : st->records)
        r.changed = true;
}

void dump_pointer_table(std::string& out);
void dump_classes(std::string& out);

void compute_PointTo(void)
{
    init_PointTo();
    if (st->trace) {
        *st->trace += "\nPointTo after init_PointTo\n";
        dump_pointer_table(*st->trace);
    }
    st->passes = 0;
    do {
        st->changed = false;
        ++st->passes;
        if (st->trace) {
            *st->trace += "\nbefore update_Alias_Between_Pointer()\n";
            dump_pointer_table(*st->trace);
        }
        update_Alias_Between_Pointer();
        for (const std::vector<PointGen>& m : st->mods)
            for (auto g = m.rbegin(); g != m.rend(); ++g)
                apply_Point_Gen(*g);
        find_Common_Target();
        if (st->trace) {
            *st->trace += "\nPointTo after find_Common_Target\n";
            dump_pointer_table(*st->trace);
            *st->trace += "\nafter find_Common_Target()\n";
            dump_classes(*st->trace);
        }
        for (Record& r : st->records)
            r.changed = false;
    } while (st->changed && !st->give_up);
}

/* --- pointer-modifying statements and escapes -------------------------------------- */
Object* object_of(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Dflow_IsRefNode(n))
        return RP(n) ? RP(n)->Object : nullptr;
    switch (IL_Kind(n)) {
    case IL_ID: {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        return s ? static_cast<Object*>(s->OptInfo) : nullptr;
    }
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
        if (IL_Shape(n) == IL_SHAPE_TERNARY && Dflow_IsRefNode(IL_Op(n, 3)))
            return object_of(IL_Op(n, 3));
        return nullptr;
    default: return nullptr;
    }
}

bool pointer_typed(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

/* The children of a node, lists included; an empty operand is passed over. */
template <class F>
void each_child(const ILNode* n, F f)
{
    IL_ForEachChild(n, [&](ILNode* c) {
        if (c)
            f(c);
    });
}

bool address_forming(const ILNode* parent, const ILNode* n)
{
    if (!parent)
        return false;
    switch (IL_Kind(parent)) {
    case IL_ARRAY_BASE_MEMBER:
    case IL_ARRAY_CAST:
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SCALE_INDEX: return true;
    case IL_SUBSCRIPT_INDEX: return IL_Op(parent, 1) == n || IL_Op(parent, 3) == n;
    default: return false;
    }
}

void escape_address(const ILNode* n, const ILNode* parent)
{
    const ILNode* x = IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_SUBSTR ? IL_Op(IL_Op(n, 1), 1) : IL_Op(n, 1);
    Object* o = object_of(x);
    /* (a literal's storage has no Object of its own) */
    if (!o && !(x && IL_Kind(x) == IL_CONST))
        DFLOW_ERROR("アドレスの１子の変数が何かわからない");
    if (!modelled(o)) {
        st->give_up = true; /* an address of storage no Object names */
        return;
    }
    if (!(o->RefFlags & ORF_IsConst) && !(parent && IL_Kind(parent) == IL_COMP))
        mark_Global(o);
}

/* A value that leaves the function: the Objects whose address it holds are
 * global, and so is every pointer it is read from. */
void mark_Escaping_Value(const ILNode* n, const ILNode* parent)
{
    each_child(n, [n](const ILNode* c) { mark_Escaping_Value(c, n); });
    if (IL_Kind(n) == IL_ADDRESS) {
        escape_address(n, parent);
        return;
    }
    if (address_forming(parent, n))
        return;
    Object* o = object_of(n);
    if (!modelled(o))
        return;
    for (Object* s : items(S(o)))
        if (record(s)) {
            set(s, AF_GLOBAL_POINTER);
            set_Target_Of_Pointer(s, nullptr, PK_ANY_GLOBAL);
        }
}

const DictSymbol* callee_of(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    return callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
}

bool named_call(const ILNode* call, std::initializer_list<const char*> names)
{
    const DictSymbol* s = callee_of(call);
    if (!s || !s->Ident)
        return false;
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    for (const char* x : names)
        if (name == x)
            return true;
    return false;
}

const ILNode* enclosing_call(const ILNode* n)
{
    for (const ILNode* p = Dflow_ParentAboveLinks(n); p; p = Dflow_ParentAboveLinks(p))
        if (IL_Kind(p) == IL_CALL || IL_Kind(p) == IL_LIB_CALL)
            return p;
    return nullptr;
}

bool runtime_storage_call(const ILNode* call)
{
    return call && IL_Kind(call) == IL_LIB_CALL &&
           named_call(call, {"_tk_autoalloc", "_tk_autofree", "_tk_alloc", "_tk_dealloc"});
}

void globalize_Symbol_Objects(Object* o)
{
    if (!modelled(o))
        return;
    mark_Global(o);
    for (Object* m = o->SameStructChain; m; m = m->SameStructChain)
        if (modelled(m))
            mark_Global(m);
}

void register_Mod_Expression(const ILNode* stmt);

void scan_Escapes(const ILNode* n, const ILNode* parent, const ILNode* followed)
{
    const int32_t kind = IL_Kind(n);
    each_child(n, [n, followed](const ILNode* c) { scan_Escapes(c, n, followed); });
    if (kind == IL_ARG) {
        const ILNode* call = enclosing_call(n);
        const ILNode* v = IL_Op(n, 1);
        if (!v)
            return;
        if (!Arg_IsPassedByRef(n)) {
            const bool freed =
                call && IL_Kind(call) == IL_CALL && Dflow_SymbolNamedIn(opt_dflow_mem_free, callee_of(call));
            if (!freed && !runtime_storage_call(call))
                mark_Escaping_Value(v, n);
        } else if (IL_Kind(v) != IL_CONST) {
            Object* o = object_of(v);
            if (!modelled(o)) {
                st->give_up = true;
                return;
            }
            globalize_Symbol_Objects(o);
            if (Record* r = record(o))
                if (r->direct)
                    mark_Global(r->direct);
        }
        return;
    }
    if (kind == IL_CALL) {
        if (interprocedural_aliases())
            register_Mod_Expression(n);
        return;
    }
    if (kind == IL_LIB_CALL) {
        /* storage handed to the asynchronous transfer routine may be
         * reached from outside the function while it runs */
        if (named_call(n, {"_tk_asyn"})) {
            const ILNode* list = IL_Op(n, 1);
            const ILNode* first = IL_IsList(list) ? IL_ListFirst(list) : nullptr;
            const ILNode* v = first && IL_Kind(first) == IL_ARG ? IL_Op(first, 1) : nullptr;
            if (v && IL_Kind(v) == IL_SUBSCRIPT_INDEX) {
                Object* o = object_of(v);
                if (!o)
                    o = Get_Object_Of_Node(v);
                if (modelled(o))
                    globalize_Dynamic_Alias(o);
                else
                    st->give_up = true;
            }
        }
        if (!(Call_Flags(n) & 1) && interprocedural_aliases())
            register_Mod_Expression(n);
        return;
    }
    /* an address that no pointer's set takes in (anything but the right
     * side of an assignment to a pointer, an access or a comparison) may
     * leave the function */
    if (kind == IL_ADDRESS && n != followed && !address_forming(parent, n))
        escape_address(n, parent);
}

std::vector<PointGen> point_Gen_Of_Assign(const ILNode* stmt);
std::vector<PointGen> point_Gen_Of_Str_Assign(const ILNode* stmt);

/* The effects of one recorded statement, by its kind; a call's effects come
 * from the interprocedural results, which give none here. */
std::vector<PointGen> make_Point_Gen(const ILNode* stmt)
{
    switch (IL_Kind(stmt)) {
    case IL_ASSIGN: return point_Gen_Of_Assign(stmt);
    case IL_STR_ASSIGN: return point_Gen_Of_Str_Assign(stmt);
    case IL_LIB_CALL:
        if (opt_dflow_no_side_effect_at_libcall)
            DFLOW_ERROR("LIB_CALLは副作用なし");
        [[fallthrough]];
    case IL_CALL:
        if (!interprocedural_aliases())
            DFLOW_ERROR("手続き間情報がないのにCALLを登録した");
        return {};
    default: DFLOW_ERROR("ポインタ定義式でない");
    }
}

/* The statement's effects are made when it is recorded: the marks they
 * imply at once (what is stored behind the pointer is unknown) take their
 * turn among the escapes of the statements before and after it. */
void register_Mod_Expression(const ILNode* stmt) { st->mods.push_back(make_Point_Gen(stmt)); }

/* The effects of an assignment to a pointer, with what they imply at once:
 * what is stored behind the pointer is no longer known, and a pointer whose
 * address is taken may change through the new alias. */
/* The value a pointer assignment's right side comes from, past the
 * additions and conversions of pointers. */
const ILNode* pointer_source(const ILNode* r)
{
    while (r) {
        const int32_t k = IL_Kind(r);
        if (k == IL_ADD || k == IL_SUB) {
            if (pointer_typed(IL_Op(r, 1)) == pointer_typed(IL_Op(r, 2)))
                return r;
            r = pointer_typed(IL_Op(r, 1)) ? IL_Op(r, 1) : IL_Op(r, 2);
        } else if (k == IL_CONV && pointer_typed(r)) {
            r = IL_Op(r, 1);
        } else {
            return r;
        }
    }
    return nullptr;
}

bool is_call(const ILNode* n) { return n && (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL); }

std::vector<PointGen> point_Gen_Of_Assign(const ILNode* stmt)
{
    if (interprocedural_aliases() && pointer_typed(IL_Op(stmt, 1)) && is_call(pointer_source(IL_Op(stmt, 2))))
        DFLOW_ERROR("手続き間解析は未対応");
    std::vector<PointGen> gens = Point_Gens_Of_Assign(stmt);
    Object* p = object_of(IL_Op(stmt, 1));
    if (!modelled(p)) {
        st->give_up = true;
        return gens;
    }
    if (Record* r = record(p))
        for (Object* d : List(r->deref))
            for (Object* s : items(S(d)))
                if (record(s))
                    set_Target_Of_Pointer(s, nullptr, PK_UNKNOWN);
    for (const PointGen& g : gens) {
        if (!(g.kinds & PK_OBJECT) || !g.object)
            continue;
        if (!modelled(g.object)) {
            st->give_up = true;
            continue;
        }
        const ILNode* r = IL_Op(stmt, 2);
        bool address = false;
        for (const ILNode* x = r; x;) {
            const int32_t k = IL_Kind(x);
            if (k == IL_ADDRESS) {
                address = true;
                break;
            }
            if (k == IL_CONV || k == IL_TYPE_CAST)
                x = IL_Op(x, 1);
            else if (k == IL_ADD || k == IL_SUB)
                x = pointer_typed(IL_Op(x, 1)) ? IL_Op(x, 1) : IL_Op(x, 2);
            else
                break;
        }
        if (address)
            for (Object* s : items(S(g.object)))
                if (record(s))
                    set_Target_Of_Pointer(s, nullptr, PK_UNKNOWN);
    }
    return gens;
}

/* Whether an Object is o or holds it. */
bool holds(const Object* a, const Object* o)
{
    for (; o; o = o->Parent)
        if (o == a)
            return true;
    return false;
}

/* A structure copy without the safe assumption: each pointer member of the
 * copy takes the source's pointer member at the same place; one without a
 * pointer there may hold anything.  Nothing when the copied storage overlaps
 * storage that is neither its own member nor what holds it (a union's other
 * member): then the safe form applies. */
bool pair_Members_Of_Str_Assign(Object* d, Object* s, std::vector<PointGen>& gens)
{
    for (Object* a : items(S(d)))
        if (!holds(d, a) && !holds(a, d))
            return false;
    const int32_t delta = s->Offset - d->Offset;
    for (Object* m = d->SameStructChain; m; m = m->SameStructChain) {
        if (!modelled(m) || !record(m))
            continue;
        Object* from = nullptr;
        for (Object* r = s->SameStructChain; r && !from; r = r->SameStructChain)
            if (modelled(r) && record(r) && r->Offset - delta == m->Offset)
                from = r;
        if (from)
            new_Point_Gen(gens, m, PK_OBJECT, from, PG_POINTER_ASSIGN);
        else
            new_Point_Gen(gens, m, PK_UNKNOWN, nullptr, PG_OTHER_DEF);
    }
    /* a pointer that may be anywhere in the copy, reached otherwise than
     * by a member, may hold anything */
    for (Object* x : items(D(d)))
        if (x != d && record(x) && !holds(d, x))
            new_Point_Gen(gens, x, PK_UNKNOWN, nullptr, PG_OTHER_DEF);
    return true;
}

/* A structure copy: every pointer in the copied storage may now hold
 * anything the source held, and the source's pointers are shared. */
std::vector<PointGen> point_Gen_Of_Str_Assign(const ILNode* stmt)
{
    if (interprocedural_aliases() && is_call(IL_Op(stmt, 2)))
        DFLOW_ERROR("手続き間解析は未対応");
    std::vector<PointGen> gens;
    Object* d = object_of(IL_Op(stmt, 1));
    if (!modelled(d)) {
        st->give_up = true;
        return gens;
    }
    if (!opt_dflow_safe_alias) {
        const ILNode* from = IL_Op(stmt, 2);
        const int32_t k = from ? IL_Kind(from) : -1;
        Object* s = object_of(from);
        if ((k == IL_BYTE_INDEX || k == IL_INDIRECT || k == IL_MEMBER || k == IL_OPT_ID || k == IL_OPT_TEMP ||
             k == IL_SCALE_INDEX || k == IL_SUBSCRIPT_INDEX) &&
            modelled(s) && pair_Members_Of_Str_Assign(d, s, gens))
            return gens;
        gens.clear();
    }
    List covered = items(S(d));
    for (Object* m = d->SameStructChain; m; m = m->SameStructChain)
        if (modelled(m))
            add(covered, m);
    /* applied to every pointer the copied storage may stand for, as the
     * passes find them */
    new_Point_Gen(gens, d, PK_UNKNOWN, nullptr, PG_OTHER_DEF);
    for (Object* m : covered)
        if (m != d)
            new_Point_Gen(gens, m, PK_UNKNOWN, nullptr, PG_OTHER_DEF);
    if (Object* s = object_of(IL_Op(stmt, 2)); modelled(s)) {
        List from = items(S(s));
        for (Object* m = s->SameStructChain; m; m = m->SameStructChain)
            if (modelled(m))
                add(from, m);
        for (Object* m : from)
            if (record(m))
                new_Point_Gen(gens, m, PK_ANY_GLOBAL, nullptr, PG_OTHER_DEF);
    }
    return gens;
}

/* The address the effects of a pointer assignment take in (p = &x, p = (T *)&x
 * + k), as Point_Gens_Of_Assign reads the right side. */
const ILNode* followed_address(const ILNode* stmt)
{
    if (!pointer_typed(IL_Op(stmt, 1)))
        return nullptr;
    const ILNode* r = IL_Op(stmt, 2);
    while (r) {
        switch (IL_Kind(r)) {
        case IL_ADD:
        case IL_SUB:
            if (pointer_typed(IL_Op(r, 1)) == pointer_typed(IL_Op(r, 2)))
                return nullptr;
            r = pointer_typed(IL_Op(r, 1)) ? IL_Op(r, 1) : IL_Op(r, 2);
            continue;
        case IL_CONV:
        case IL_TYPE_CAST:
            if (!pointer_typed(r))
                return nullptr;
            r = IL_Op(r, 1);
            continue;
        case IL_ADDRESS: {
            const ILNode* x = IL_Op(r, 1);
            if (x && IL_Kind(x) == IL_SUBSTR)
                x = IL_Op(x, 1);
            return modelled(object_of(x)) ? r : nullptr;
        }
        default: return nullptr;
        }
    }
    return nullptr;
}

bool left_is_global(const ILNode* stmt)
{
    Object* l = object_of(IL_Op(stmt, 1));
    return !l || external(l) || has(l, AF_GLOBAL);
}

void collect_Pointer_Mod_List(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* stmt = IL_Op(h, 1);
            if (!stmt)
                continue;
            switch (IL_Kind(stmt)) {
            case IL_ASSIGN: {
                Object* l = object_of(IL_Op(stmt, 1));
                if (pointer_typed(IL_Op(stmt, 1)) || (l && (has(l, AF_POINTER_PLUS) || record(l)))) {
                    register_Mod_Expression(stmt);
                    if (IL_Op(stmt, 2) && (!pointer_typed(IL_Op(stmt, 1)) || !record(l) || left_is_global(stmt)))
                        mark_Escaping_Value(IL_Op(stmt, 2), stmt);
                } else if (IL_Op(stmt, 2)) {
                    mark_Escaping_Value(IL_Op(stmt, 2), stmt);
                }
                break;
            }
            case IL_RETURN:
                if (IL_Shape(stmt) >= IL_SHAPE_UNARY && IL_Shape(stmt) <= IL_SHAPE_TERNARY && IL_Op(stmt, 1))
                    mark_Escaping_Value(IL_Op(stmt, 1), stmt);
                break;
            case IL_STR_ASSIGN: register_Mod_Expression(stmt); break;
            default: break;
            }
            scan_Escapes(stmt, nullptr, IL_Kind(stmt) == IL_ASSIGN ? followed_address(stmt) : nullptr);
        }
    std::reverse(st->mods.begin(), st->mods.end());
}

/* A pointer defined otherwise than as the left side of an assignment (a
 * call that writes it, a partial store) may hold anything. */
void unknown_other_definitions(void)
{
    for (Record& r : st->records)
        for (ILNode* n = r.pointer->DanglingRefPoints; n; n = RP(n)->NextRef) {
            const RefPoint* rp = RP(n);
            if (rp->TrueRefPoint || RP_Kind(rp) == REF_USE || RP_Kind(rp) == REF_ADDRESS)
                continue;
            const ILNode* parent = Dflow_ParentAboveLinks(n);
            if (RP_Kind(rp) == REF_DEFINE && RP_Type(rp) == TRUE_REF && parent &&
                (IL_Kind(parent) == IL_ASSIGN || IL_Kind(parent) == IL_STR_ASSIGN) && IL_Op(parent, 1) == n)
                continue;
            set_Target_Of_Pointer(r.pointer, nullptr, PK_UNKNOWN);
            break;
        }
}

/* --- the classes' answer ------------------------------------------------------------ */
void close_globals(void)
{
    List work = st->global_objects;
    while (!work.empty()) {
        Object* g = work.back();
        work.pop_back();
        for (ObjectList* l : {D(g), S(g)})
            for (Object* x : items(l))
                if (add(st->global_objects, x)) {
                    set(x, AF_GLOBAL);
                    work.push_back(x);
                }
    }
}

/* An Object with references of its own (or, on MIL, a member of a block). */
bool referenced(const Object* o) { return o && (o->DanglingRefPoints || Is_Block_Member_Object(o)); }

/* The Object and the Objects along its structure chain. */
List chain_of(Object* x)
{
    List out;
    for (Object* o = x; o; o = o->SameStructChain)
        out.push_back(o);
    return out;
}

/* The referenced Objects of a chain that overlap o at the displacement. */
List overlapping(const List& chain, const Object* o, int32_t disp, bool chain_first)
{
    List out;
    for (Object* n : chain)
        if (referenced(n) && (chain_first ? Is_Overlap_Object(n, o, disp) : Is_Overlap_Object(o, n, disp)))
            out.push_back(n);
    return out;
}

/* A target t and an access d through a pointer to it are aliases, and so
 * are the members of the two that overlap, d placed at t's offset in the
 * aggregate around t.  dflow,use_overlap_object_list narrows the members
 * paired: 1 to those of the aggregate that overlap t, 2 to those that
 * overlap d, 3 in addition to the members of d that the aggregate
 * overlaps. */
void alias_Members(Object* t, Object* d)
{
    if (!modelled(t) || !modelled(d) || (opt_dflow_ansi_alias && !Is_Compatible_Type(d, t)))
        return;
    bool grew = false;
    if (!has(t, AF_WITH_ANY) && !has(t, AF_WITH_INDIRECT) && !(has(t, AF_WITH_GLOBAL) && has(d, AF_GLOBAL)))
        grew |= add(D(t), d);
    if (!has(d, AF_WITH_ANY) && !(has(d, AF_WITH_GLOBAL) && has(t, AF_GLOBAL)))
        grew |= add(D(d), t);
    if (!grew && S(t)->length <= 1 && S(d)->length <= 1)
        return;
    const int32_t disp = t->Offset;
    Object* root = outermost(t);
    const int32_t mode = opt_dflow_use_overlap_object_list;
    const List of_d = chain_of(d), of_root = chain_of(root);
    if (mode < 1) {
        for (Object* m : of_d)
            if (referenced(m))
                for (Object* n : of_root)
                    if (referenced(n) && Is_Overlap_Object(n, m, disp))
                        add_Dynamic_Alias(n, m);
        return;
    }
    if (mode > 3)
        DFLOW_ERROR("内部オプションの指定が不正");
    if (!(referenced(d) || d->SameStructChain) || !(referenced(root) || root->SameStructChain))
        return;
    const List l1 = mode == 1 ? overlapping(of_root, t, 0, true) : overlapping(of_root, d, disp, true);
    List l2;
    if (mode == 3) {
        l2 = overlapping(of_d, root, disp, false);
    } else {
        for (Object* m : of_d)
            if (referenced(m))
                l2.push_back(m);
    }
    if (l1.empty() || l2.empty())
        return;
    for (Object* m : l2)
        for (Object* n : l1)
            if (Is_Overlap_Object(n, m, disp))
                add_Dynamic_Alias(n, m);
}

void alias_Deref_Objects(void)
{
    for (Record& r : st->records)
        for (Object* d : List(r.deref)) {
            List targets = r.point_to;
            if (unknown(r))
                unite(targets, st->target_objects);
            else if (r.kinds & PK_ANY_GLOBAL)
                unite(targets, st->global_targets);
            for (Object* t : targets)
                if (t != d)
                    alias_Members(t, d);
        }
}

/* The Objects that stand for x's storage: its static aliases and the
 * aggregates around it. */
List family(Object* x)
{
    List f = items(S(x));
    for (Object* p = x->Parent; p; p = p->Parent)
        if (modelled(p))
            add(f, p);
    return f;
}

/* Whether the classes let a reach b. */
bool reaches(const List& fa, const List& fb)
{
    for (Object* z : fa) {
        if (has(z, AF_WITH_ANY))
            return true;
        for (Object* y : fb) {
            if (in(D(z), y))
                return true;
            if (has(z, AF_WITH_GLOBAL) && (has(y, AF_GLOBAL) || in(st->global_targets, y)))
                return true;
            if (has(z, AF_WITH_INDIRECT) && in(st->indirect_objects, y))
                return true;
        }
    }
    return false;
}

bool may_meet(Object* a, Object* b)
{
    if (!modelled(a) || !modelled(b))
        return true;
    const List fa = family(a), fb = family(b);
    return reaches(fa, fb) || reaches(fb, fa);
}

/* Storage an access through a pointer reaches (*p, p[i], p->m), the
 * Objects level 0 gives its marks and lists. */
bool access_through_pointer(const Object* o)
{
    if ((o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol))
        return true;
    return (o->Kind == OBJ_MEMBER || o->Kind == OBJ_ARRAY) && !(o->LocationFlags & OLF_HasFixedLocation) &&
           !Obj_Is(o, OF_IsOnGbr | OF_IsOnStack);
}

/* What the alias walk would give an access through its marks: the targets
 * visible outside the function and the other accesses through pointers. */
bool listed_by_marks(const Object* o)
{
    if (o->Kind == OBJ_DUMMY || Obj_Is(o, OF_IsTemp))
        return false;
    return (Alias_Is_Target(o) && Obj_Is(o, OF_IsGlobalObject)) || access_through_pointer(o);
}

void narrow_level_0(void)
{
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (!modelled(d) || !access_through_pointer(d))
            continue;
        std::vector<Object*> gone;
        for (const AliasEntry* e = d->AliasObjects; e; e = e->Next)
            if (e->AliasFlags == ALIAS_MAY && !(e->AliasFlags2 & ALIAS_IMPLICIT) && !may_meet(d, e->Object))
                gone.push_back(e->Object);
        for (Object* o : gone)
            Remove_Alias_Of_Object(d, o);
        /* an access the classes place needs no longer the marks that give
         * it every global and every access through a pointer: what it may
         * meet of those is written out */
        const bool any = has(d, AF_WITH_ANY);
        const bool keep_global = any || has(d, AF_WITH_GLOBAL);
        const bool keep_indirect = any || has(d, AF_WITH_INDIRECT);
        if (keep_global && keep_indirect)
            continue;
        const uint32_t before = d->LocationFlags & (OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect);
        if (!before)
            continue;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o != d && listed_by_marks(o) && may_meet(d, o))
                add_Alias_Entry(o, d, AE_MAY);
        if (!keep_global)
            d->LocationFlags &= ~OLF_IsAliasWithGlobal;
        if (!keep_indirect)
            d->LocationFlags &= ~OLF_IsAliasWithIndirect;
    }
}

/* --- the global flag ------------------------------------------------------------ */
/* An automatic of another function (its number other than none and the
 * current function's; parameters and the compiler's temporaries have
 * none), or of a function that may be entered again while it runs: storage
 * that another activation reaches. */
bool other_activation(const Object* o, bool reentered)
{
    const DictSymbol* s = o->Symbol;
    if (!s || Sym_Class(s) != CLASS_AUTO || Obj_Is(o, OF_IsParameter))
        return false;
    return reentered || (s->FuncNo != 0 && current_function && s->FuncNo != current_function->FuncNo);
}

/* What the classes found reachable from outside the function (an address
 * that leaves it, a parameter that may share storage with what a caller
 * passes) is global for every later pass, and so is another activation's
 * storage. */
void write_global_flags(void)
{
    const bool reentered = al_CurrentFunctionMayRecurse();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (modelled(o) && (has(o, AF_GLOBAL) || other_activation(o, reentered)) &&
            !Obj_Is(o, OF_IsGlobalObject)) {
            o->ObjectFlags |= OF_IsGlobalObject;
            Dflow_ApplyGlobalRule(o);
        }
}

/* A variable in this activation's frame: an automatic, register or
 * parameter of the current function (the compiler's own have no function
 * number).  Nothing reaches it at a GBR offset or from another function
 * unless its address leaves the function, which the classes see. */
bool in_own_frame(const Object* o)
{
    const Object* root = outermost(const_cast<Object*>(o));
    const DictSymbol* s = root->Symbol;
    if (!s || Obj_Is(root, OF_IsStaticInFunction) || (root->LocationFlags & OLF_IsExternal))
        return false;
    const int32_t c = Sym_Class(s);
    if (Sym_Kind(s) != KIND_PARAMETER && c != CLASS_AUTO && c != CLASS_REGISTER)
        return false;
    return s->FuncNo == 0 || (current_function && s->FuncNo == current_function->FuncNo);
}

/* The function's list of global targets, which every Object marked as
 * aliasing any global meets, keeps what the classes hold global, and also
 * every target with a place outside the frame: an access at a GBR offset
 * carries the mark with the list's first meaning, any global storage, and
 * no pointer of the classes stands for it.  What leaves the list is a
 * variable of the frame whose address never leaves the function. */
void narrow_global_targets(void)
{
    for (AliasEntry** at = &Dflow_AnyGlobalList; *at;) {
        const Object* x = (*at)->Object;
        if (x && modelled(x) && !has(x, AF_GLOBAL) && !in(st->global_targets, x) && in_own_frame(x))
            *at = (*at)->Next;
        else
            at = &(*at)->Next;
    }
}

/* --- dump ---------------------------------------------------------------------------- */
/* A work list printed as a list of its own. */
void put_list(std::string& out, const List& list)
{
    ObjectList* l = new_Object_List();
    for (Object* o : list)
        add(l, o);
    print_Object_List(out, l);
    release_List(l);
}

/* The level's sets, then per Object its marks and its static and dynamic
 * aliases, each list by descending Object number with the number of Objects
 * that share it and its length. */
void dump_classes(std::string& out)
{
    out += "\n--- dump_Alias_Info() -------------------------------------------------\n";
    const struct {
        const char* name;
        const List* list;
    } sets[] = {{"pointer_Plus", &st->pointer_plus},
                {"target_Objects", &st->target_objects},
                {"indirect_Objects", &st->indirect_objects},
                {"global_Objects", &st->global_objects},
                {"global_Targets", &st->global_targets}};
    for (const auto& x : sets) {
        out += std::string(x.name) + " = ";
        put_list(out, *x.list);
        out += "\n";
    }
    out += "AliasInfoTable:\n";
    static const struct {
        uint32_t bit;
        const char* text;
    } labels[] = {{AF_NO_ALIAS, "  no_alias"},           {AF_GLOBAL_POINTER, "  global_pointer"},
                  {AF_TARGET, "  target"},               {AF_GLOBAL, "  global"},
                  {AF_WITH_GLOBAL, "  alias_with_global"}, {AF_WITH_ANY, "  alias_with_any"},
                  {AF_WITH_INDIRECT, "  alias_with_indirect"}};
    List all;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (modelled(o))
            add(all, o);
    for (Object* o : all) {
        out += "[" + std::string(Dflow_Name_Of_Object(o)) + "]";
        for (const auto& l : labels)
            if (info(o).flags & l.bit)
                out += l.text;
        out += "\nStaticAlias = ";
        print_Object_List(out, S(o));
        out += "DynamicAlias = ";
        print_Object_List(out, D(o));
    }
    out += "-------------------------------------------------------------------------\n";
}

/* The pointer table of the classes: per record its points-to list by
 * Object number and its kinds, then the pointer's static and dynamic
 * aliases in list order (descending Object number), framed. */
void dump_pointer_table(std::string& out)
{
    static const struct {
        uint32_t bit;
        const char* text;
    } kinds[] = {{PK_UNKNOWN, "unknown"}, {PK_INVISIBLE, "invisible"},     {PK_HEAP, "heap"},
                 {PK_ANY_GLOBAL, "any_global"}, {PK_CONST, "const"}, {PK_SUBSCRIPTED, "subscripted"},
                 {PK_FUNCTION, "function"}};
    const auto names = [&out](const List& list, bool descending, bool& first) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Object* o = list[descending ? list.size() - 1 - i : i];
            out += std::string(first ? "" : ", ") + Dflow_Name_Of_Object(o);
            first = false;
        }
    };
    out += "--- dump_Pointer_Table() ------------------------------------------------\n";
    for (const Record& r : st->records) {
        const std::string name = Dflow_Name_Of_Object(r.pointer);
        bool first = true;
        out += "PointTo(" + name + ") = { ";
        names(r.point_to, false, first);
        for (const auto& k : kinds)
            if (r.kinds & k.bit) {
                out += std::string(first ? "" : ", ") + k.text;
                first = false;
            }
        out += " }\n";
        first = true;
        out += "SataticAlias(" + name + ") = { ";
        names(items(S(r.pointer)), true, first);
        out += " }\n";
        first = true;
        out += "Alias(" + name + ") = { ";
        names(items(D(r.pointer)), true, first);
        out += " }\n";
    }
    out += std::string(73, '-') + "\n";
}

} // namespace level2

using namespace level2;

int32_t Alias_Level2_Classes(std::string* dump, std::string* table, std::string* trace)
{
    State state;
    state.trace = trace;
    st = &state;
    begin_Object_Lists();
    read_settings();
    /* the classes read the statements of the MIL; below it they stand back */
    state.give_up = !Dflow_IsMilLevel;
    if (!state.give_up)
        init_Alias_Info();
    if (!state.give_up) {
        set_Static_Alias_Of_Aggregates();
        set_Alias_Of_Params();
        merge_Indirect_Objects(); /* also places what no pointer of the classes reaches */
        collect_Pointer_Mod_List();
        unknown_other_definitions();
        if (!state.records.empty() && !state.give_up)
            compute_PointTo();
    }
    int32_t passes = -1;
    if (!state.give_up) {
        close_globals();
        alias_Deref_Objects();
        if (table)
            dump_pointer_table(*table);
        if (dump)
            dump_classes(*dump);
        narrow_level_0();
        write_global_flags();
        narrow_global_targets();
        passes = state.passes;
    }
    end_Object_Lists();
    st = nullptr;
    return passes;
}
