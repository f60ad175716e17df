/*
 * The points-to levels of the alias analysis over the MIL of one function.
 * They refine what level 0 assumes and never assume less: level 0 first
 * gives every access through a pointer every Object visible outside the
 * function and every other access through a pointer; the points-to sets then
 * remove the pairs that cannot meet.
 *
 * A tracked pointer is a local scalar or temporary whose address is never
 * taken, so that its assignments in the function are all its values.  The
 * value of an expression is a set of target Objects (the outermost Object of
 * each place whose address it may hold), of tracked pointers whose values it
 * takes, or unknown.  Levels 1 and 2 grow one set per pointer for the whole
 * function to a fixed point; level 3 carries the sets along the blocks,
 * statement by statement.  An access through a pointer then reaches the
 * targets of its address expressions at all its references, and keeps every
 * level-0 alias when one of them is unknown.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level1.h"
#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/alias_points_to.h"
#include "ANALYZE/DFLOW/alias_recursion.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace points_to {

Level* cur;

Object* outermost(Object* o)
{
    while (o && o->Parent)
        o = o->Parent;
    return o;
}

bool by_number(const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; }

bool insert_sorted(std::vector<Object*>& v, Object* o)
{
    auto at = std::lower_bound(v.begin(), v.end(), o, by_number);
    if (at != v.end() && *at == o)
        return false;
    v.insert(at, o);
    return true;
}

/* Storage reached through a pointer: what level 0 gives the level-0 aliases. */
bool reached_through_pointer(const Object* o)
{
    return (o->Kind == OBJ_INDIRECT && !Obj_Is(o, OF_IsOnGbr)) || (o->Kind == OBJ_ARRAY && !o->Symbol);
}

/* A scalar of the function whose every value is one of its assignments. */
bool trackable(const Object* o)
{
    if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)
        return false;
    if (o->Parent || o->SameStructChain || o->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    if (Obj_Is(o, OF_IsGlobalObject | OF_IsParameter | OF_IsStaticInFunction | OF_IsPartitioned | OF_IsBitRegion |
                      OF_IsOnStack | OF_IsOnGbr))
        return false;
    if (o->LocationFlags & OLF_IsExternal)
        return false;
    if (o->RefFlags & ORF_IsConst)
        return false;
    if (const DictSymbol* s = o->Symbol) {
        if (Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != CLASS_REGISTER)
            return false;
        if (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || Sym_Is(s, TI_IS_ARRAY) ||
            Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_STRUCT_MEMBER) ||
            Sym_Is(s, TI_IS_UNION_MEMBER))
            return false;
    }
    return o->Symbol || o->Kind == OBJ_TEMPORARY;
}

/* A pointer of the function's own statics whose every value is its
 * initializer or one of its assignments in the function (its address is
 * never taken, and a static of the function is named nowhere else).  Only
 * the flow-insensitive levels follow it: the flow-sensitive one starts each
 * pointer empty at the entry, which a static is not. */
bool static_trackable(const Object* o)
{
    if (!cur || (cur->level != 1 && cur->level != 2))
        return false;
    if (o->Kind != OBJ_SCALAR || o->Parent || o->SameStructChain || o->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    if (!Obj_Is(o, OF_IsStaticInFunction) || !Obj_Is(o, OF_IsPointer) ||
        Obj_Is(o, OF_IsGlobalObject | OF_IsParameter | OF_IsPartitioned | OF_IsBitRegion | OF_IsOnStack | OF_IsOnGbr))
        return false;
    if ((o->LocationFlags & (OLF_IsExternal | OLF_IsInternalPointer)) || (o->RefFlags & ORF_IsConst))
        return false;
    const DictSymbol* s = o->Symbol;
    if (!s || !current_function || s->FuncNo != current_function->FuncNo)
        return false;
    return !Sym_Is(s, TI_ADDRESS_IS_TAKEN) && !Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) && !Sym_Is(s, TI_IS_ARRAY) &&
           !Sym_Is(s, TI_IS_STRUCT) && !Sym_Is(s, TI_IS_UNION) && !Sym_Is(s, TI_IS_STRUCT_MEMBER) &&
           !Sym_Is(s, TI_IS_UNION_MEMBER);
}

/* A pointer Object that gets a record: tracked, or one of the named pointers
 * whose known assignments are shown beside its unknown part. */
bool recorded(const Object* o)
{
    if (trackable(o))
        return true;
    return Obj_Is(o, OF_IsPointer) && (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) && !o->Parent;
}

PointerRecord* record_of(const Object* o)
{
    if (!o || o->ObjectNo < 0 || (size_t)o->ObjectNo >= cur->record_of.size())
        return nullptr;
    const int32_t i = cur->record_of[(size_t)o->ObjectNo];
    return i < 0 ? nullptr : &cur->records[(size_t)i];
}

bool is_zero_constant(const ILNode* n)
{
    if (Is_Memory_Constant(n))
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    return c && Csym_Kind(c) == CSYM_CONST_VALUE && c->ByteSize <= 8 && Csym_Low(c) == 0 && Csym_High(c) == 0;
}

bool pointer_typed(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

void value_of(const ILNode* n, Value& v);

void add_target(Value& v, Object* o)
{
    if (!o)
        v.unknown = true;
    else
        insert_sorted(v.targets, outermost(o));
}

/* The places whose address &n may be. */
void address_of(const ILNode* n, Value& v)
{
    if (!n) {
        v.unknown = true;
        return;
    }
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        Object* o = RP(n) ? RP(n)->Object : nullptr;
        if (!o || reached_through_pointer(outermost(o)) || outermost(o)->PointedBy)
            v.unknown = true;
        else
            add_target(v, o);
        return;
    }
    case IL_ARRAY_BASE: {
        DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        add_target(v, s ? static_cast<Object*>(s->OptInfo) : nullptr);
        return;
    }
    case IL_INDIRECT: value_of(IL_Op(n, 1), v); return;
    case IL_MEMBER: address_of(IL_Op(n, 1), v); return;
    case IL_SUBSCRIPT_INDEX:
    case IL_SCALE_INDEX:
    case IL_BYTE_INDEX: {
        const ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE)
            address_of(base, v);
        else
            value_of(base, v);
        return;
    }
    default: v.unknown = true; return;
    }
}

/* The tracked integers an offset is made of: what they were given comes
 * with the pointer (an integer that never held an address adds nothing). */
void offset_value(const ILNode* n, Value& v)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) {
        Object* o = RP(n) ? RP(n)->Object : nullptr;
        PointerRecord* r = record_of(o);
        if (r && r->tracked)
            insert_sorted(v.pointers, o);
        return;
    }
    const int ops = IL_OperandCount(n);
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_CONV:
    case IL_TYPE_CAST:
    case IL_MINUS:
    case IL_LSHIFT:
    case IL_RSHIFT: break;
    default: return; /* a constant, or an integer read from memory */
    }
    for (int i = 1; i <= ops; ++i)
        offset_value(IL_Op(n, i), v);
}

void value_of(const ILNode* n, Value& v)
{
    if (!n) {
        v.unknown = true;
        return;
    }
    const int32_t kind = IL_Kind(n);
    switch (kind) {
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        Object* o = RP(n) ? RP(n)->Object : nullptr;
        PointerRecord* r = record_of(o);
        if (r && r->tracked)
            insert_sorted(v.pointers, o);
        else
            v.unknown = true;
        return;
    }
    case IL_ADDRESS: address_of(IL_Op(n, 1), v); return;
    case IL_ARRAY_BASE: address_of(n, v); return;
    case IL_CONV:
    case IL_TYPE_CAST: value_of(IL_Op(n, 1), v); return;
    case IL_CONST:
        if (!is_zero_constant(n))
            v.unknown = true;
        return;
    case IL_ADD:
    case IL_SUB: {
        /* a pointer plus an offset stays in the object of the pointer */
        const ILNode* a = IL_Op(n, 1);
        const ILNode* b = IL_Op(n, 2);
        if (pointer_typed(n) && a && b && (pointer_typed(a) || pointer_typed(b))) {
            if (pointer_typed(a))
                value_of(a, v);
            if (pointer_typed(b))
                value_of(b, v);
            /* an offset kept in a tracked integer may be the difference of
             * two addresses, which moves the pointer into another object */
            offset_value(pointer_typed(a) ? b : a, v);
            return;
        }
        value_of(a, v);
        value_of(b, v);
        return;
    }
    case IL_MUL:
    case IL_DIV:
    case IL_MOD:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_BIT_NOT:
    case IL_MINUS:
    case IL_ABS:
    case IL_LSHIFT:
    case IL_RSHIFT:
    case IL_ISHIFT:
    case IL_MAX:
    case IL_MIN:
    case IL_MERGE:
    case IL_COMP: {
        const int ops = IL_OperandCount(n);
        if (ops == 0)
            v.unknown = true;
        for (int i = 1; i <= ops; ++i)
            value_of(IL_Op(n, i), v);
        return;
    }
    default: v.unknown = true; return;
    }
}

void merge(PointerRecord& r, const Value& v)
{
    if (v.unknown)
        r.kinds |= PK_UNKNOWN;
    for (Object* t : v.targets)
        if (insert_sorted(r.point_to, t))
            r.kinds |= PK_OBJECT;
    for (Object* p : v.pointers)
        insert_sorted(r.sources, p);
}

/* What a static pointer's initializer gives it: the Object of a variable
 * whose address it holds, nothing for the null pointer (and for no
 * initializer: the static starts as zero), else unknown. */
void initializer_value(const ILNode* init, Value& v)
{
    if (!init || IL_Kind(init) != IL_INIT) {
        v.unknown = true; /* a list of several values for one pointer */
        return;
    }
    const ILNode* x = IL_Op(init, 1);
    while (x && IL_Kind(x) == IL_CONV)
        x = IL_Op(x, 1);
    if (!x) {
        v.unknown = true;
        return;
    }
    if (IL_Kind(x) == IL_CONST) {
        if (!is_zero_constant(x))
            v.unknown = true;
        return;
    }
    if (IL_Kind(x) == IL_ADDRESS && IL_Op(x, 1) && IL_Kind(IL_Op(x, 1)) == IL_ID) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(x, 1), IL_WORD_SYMBOL);
        Object* o = s ? static_cast<Object*>(s->OptInfo) : nullptr;
        /* a variable without an Object here is storage no Object names */
        if (o && o->Kind != OBJ_DUMMY && !reached_through_pointer(outermost(o)))
            add_target(v, o);
        else
            v.unknown = true;
        return;
    }
    v.unknown = true;
}

/* The initializer of a static of the current function, from the unit's and
 * the function's lists of initialized statics. */
void init_points_to_of_static(PointerRecord& r)
{
    const DictSymbol* want = r.pointer->Symbol;
    for (FunctionRecord* owner : {unit_root, current_function}) {
        for (const DictSymbol* s = owner ? owner->StaticInitSymbolList : nullptr; s; s = s->Next) {
            if (s != want || !Sym_Is(s, TI_HAS_INIT_VALUE))
                continue;
            Value v;
            initializer_value(static_cast<const ILNode*>(s->Init_IL_Tree), v);
            merge(r, v);
            return;
        }
        if (owner == unit_root && unit_root == current_function)
            break;
    }
}

/* A pointer whose value goes into an integer (d = q - p, n = (long)p) may
 * come back as an offset from another pointer (p + d), or as an address of
 * its own: its value is unknown.  Accesses and comparisons are no such use. */
void integer_uses(const ILNode* n)
{
    if (!n)
        return;
    switch (IL_Kind(n)) {
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SUBSCRIPT_INDEX:
    case IL_SCALE_INDEX:
    case IL_BYTE_INDEX:
    case IL_ARRAY_BASE_MEMBER:
    case IL_ARRAY_CAST:
    case IL_COMP:
    case IL_CALL:
    case IL_LIB_CALL: return;
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        if (PointerRecord* r = record_of(RP(n) ? RP(n)->Object : nullptr))
            r->kinds |= PK_UNKNOWN;
        return;
    default: break;
    }
    const int ops = IL_OperandCount(n);
    for (int i = 1; i <= ops; ++i)
        integer_uses(IL_Op(n, i));
}

void mark_integer_uses(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            if (s && IL_Kind(s) == IL_ASSIGN && !pointer_typed(IL_Op(s, 1)))
                integer_uses(IL_Op(s, 2));
        }
}

/* The records and their constraints: each definition of a recorded pointer
 * must be the left side of a plain assignment, else its value is unknown. */
void collect_pointer_modifications(void)
{
    cur->record_of.assign((size_t)Dflow_NumOfObjects + 1, -1);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || !recorded(o) || o->ObjectNo < 0 || (size_t)o->ObjectNo >= cur->record_of.size())
            continue;
        PointerRecord r;
        r.pointer = o;
        r.tracked = trackable(o) || static_trackable(o);
        if (!r.tracked)
            r.kinds |= (Obj_Is(o, OF_IsGlobalObject) || Obj_Is(o, OF_IsParameter) ||
                        Obj_Is(o, OF_IsStaticInFunction) || (o->LocationFlags & OLF_IsExternal))
                           ? PK_ANY_GLOBAL
                           : PK_UNKNOWN;
        cur->record_of[(size_t)o->ObjectNo] = (int32_t)cur->records.size();
        cur->records.push_back(r);
    }
    mark_integer_uses();
    for (PointerRecord& r : cur->records) {
        bool defined = false;
        for (ILNode* n = r.pointer->DanglingRefPoints; n; n = RP(n)->NextRef) {
            const RefPoint* rp = RP(n);
            if (rp->TrueRefPoint)
                continue;
            const int32_t k = RP_Kind(rp);
            if (k == REF_USE)
                continue;
            ILNode* parent = Dflow_ParentAboveLinks(n);
            if (k == REF_DEFINE && RP_Type(rp) == TRUE_REF && parent && IL_Kind(parent) == IL_ASSIGN &&
                IL_Op(parent, 1) == n) {
                Value v;
                value_of(IL_Op(parent, 2), v);
                merge(r, v);
                r.defs.push_back(parent);
                defined = true;
            } else {
                r.kinds |= PK_UNKNOWN;
                r.opaque = true;
            }
        }
        if (!r.tracked)
            r.opaque = true;
        if (r.tracked && static_trackable(r.pointer))
            init_points_to_of_static(r); /* its value before the first assignment */
        else if (!defined && r.tracked)
            r.kinds |= PK_UNKNOWN;
    }
}

/* The sets grow until a pass adds nothing; each pass takes every source. */
void compute_points_to(void)
{
    bool changed = true;
    cur->passes = 0;
    while (changed) {
        changed = false;
        ++cur->passes;
        for (PointerRecord& r : cur->records) {
            for (Object* s : r.sources) {
                const PointerRecord* from = record_of(s);
                if (!from)
                    continue;
                const uint32_t k = from->kinds & ~PK_OBJECT;
                if ((r.kinds | k) != r.kinds) {
                    r.kinds |= k;
                    changed = true;
                }
                for (Object* t : from->point_to)
                    if (insert_sorted(r.point_to, t)) {
                        r.kinds |= PK_OBJECT;
                        changed = true;
                    }
            }
        }
    }
}

bool is_unknown(const PointerRecord& r) { return (r.kinds & (PK_UNKNOWN | PK_ANY_GLOBAL)) != 0; }

/* The value of an expression once the sets are final. */
bool resolve(const Value& v, std::vector<Object*>& out)
{
    if (v.unknown)
        return false;
    for (Object* t : v.targets)
        insert_sorted(out, t);
    for (Object* p : v.pointers) {
        const PointerRecord* r = record_of(p);
        if (!r || is_unknown(*r))
            return false;
        for (Object* t : r->point_to)
            insert_sorted(out, t);
    }
    return true;
}

/* The targets of an access Object through a pointer: those of the address
 * expression of each of its references.  False when one is unknown, when an
 * access is of another form, and when no target is found at all. */
bool targets_of_access(const Object* d, std::vector<Object*>& out)
{
    bool any = false;
    for (ILNode* n = d->DanglingRefPoints; n; n = RP(n)->NextRef) {
        if (RP(n)->TrueRefPoint)
            continue;
        const ILNode* access = IL_Parent(n);
        if (!access || IL_Shape(access) != IL_SHAPE_TERNARY || IL_Op(access, 3) != n)
            return false;
        Value v;
        switch (IL_Kind(access)) {
        case IL_INDIRECT:
        case IL_SUBSCRIPT_INDEX:
        case IL_SCALE_INDEX:
        case IL_BYTE_INDEX: address_of(access, v); break;
        default: return false;
        }
        if (!resolve(v, out))
            return false;
        any = true;
    }
    return any && !out.empty();
}

bool shares_symbol(const Object* o, const std::vector<Object*>& targets)
{
    for (const Object* t : targets)
        if (t == o || (t->Symbol && t->Symbol == o->Symbol))
            return true;
    return false;
}

bool intersects(const std::vector<Object*>& a, const std::vector<Object*>& b)
{
    for (const Object* x : a)
        if (shares_symbol(x, b))
            return true;
    return false;
}

/* The targets of every access Object through a pointer, by ObjectNo; an
 * access with an empty list keeps every level-0 alias. */
using AccessTargets = std::vector<std::vector<Object*>>;

/* Removes the level-0 aliases of the accesses whose targets are known that
 * no target can be behind.  An Object is spared when its storage is not
 * named by a symbol of its own (it may be anywhere). */
void narrow_aliases(const AccessTargets& targets)
{
    const auto known = [&targets](const Object* o) {
        return o->ObjectNo >= 0 && (size_t)o->ObjectNo < targets.size() && !targets[(size_t)o->ObjectNo].empty();
    };
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (d->Kind == OBJ_DUMMY || !reached_through_pointer(d) || !known(d))
            continue;
        const std::vector<Object*>& td = targets[(size_t)d->ObjectNo];
        remove_aliases_unless(
            d,
            [&](Object* o) {
                if (reached_through_pointer(o))
                    return !known(o) || intersects(td, targets[(size_t)o->ObjectNo]);
                Object* root = outermost(o);
                return !named_storage(root) || shares_symbol(root, td);
            },
            [](Object*) {});
    }
}

bool named_storage(const Object* root)
{
    return root && root->Symbol && !root->PointedBy && !reached_through_pointer(root) &&
           !Obj_Is(root, OF_IsOnStack | OF_IsOnGbr);
}

std::string static_target_report;

/* Level 2: the targets of each access are those of its address expressions
 * under the function-wide points-to sets. */
void remove_impossible_aliases(void)
{
    AccessTargets targets((size_t)Dflow_NumOfObjects + 1);
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (d->Kind == OBJ_DUMMY || !reached_through_pointer(d) || d->ObjectNo < 0 ||
            (size_t)d->ObjectNo >= targets.size())
            continue;
        std::vector<Object*> t;
        if (targets_of_access(d, t))
            targets[(size_t)d->ObjectNo] = t;
    }
    narrow_aliases(targets);
    /* level 1 reports the members of a target structure that its access
     * through a pointer keeps as aliases (written after the pass count) */
    static_target_report.clear();
    for (Object* d = Dflow_FirstObject(); cur->level == 1 && Dflow_AliasDumpFile() && d; d = d->Next) {
        if (d->ObjectNo < 0 || (size_t)d->ObjectNo >= targets.size())
            continue;
        for (Object* t : targets[(size_t)d->ObjectNo]) {
            if (!t->SameStructChain)
                continue;
            const std::string dn = Dflow_Name_Of_Object(d);
            static_target_report += "AliasExt: (" + std::string(Dflow_Name_Of_Object(t)) + ")-(" + dn + ")\n";
            for (Object* n = t->SameStructChain; n; n = n->SameStructChain)
                if (Find_Alias_Entry(d, n))
                    static_target_report += "   add (" + std::string(Dflow_Name_Of_Object(n)) + ")-(" + dn + ")\n";
        }
    }
    /* an access whose targets are known aliases its own list, not every
     * global or every other access the function-wide lists name */
    for (Object* d = Dflow_FirstObject(); d; d = d->Next)
        if (d->ObjectNo >= 0 && (size_t)d->ObjectNo < targets.size() && !targets[(size_t)d->ObjectNo].empty())
            d->LocationFlags &= ~(OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect);
}

/* --- dumps ---------------------------------------------------------------------- */
std::vector<const ILNode*>* walk_order;
void note_order(ILNode* n) { walk_order->push_back(n); }

void dump_names(FILE* f, const std::vector<Object*>& list, bool& first)
{
    for (const Object* o : list) {
        std::fprintf(f, "%s%s", first ? "" : ", ", Dflow_Name_Of_Object(o));
        first = false;
    }
}

void dump_kinds(FILE* f, uint32_t kinds, bool& first)
{
    static const struct {
        uint32_t bit;
        const char* text;
    } names[] = {{PK_UNKNOWN, "unknown"}, {PK_INVISIBLE, "invisible"},     {PK_HEAP, "heap"},
                 {PK_ANY_GLOBAL, "any_global"}, {PK_CONST, "const"}, {PK_SUBSCRIPTED, "subscripted"},
                 {PK_FUNCTION, "function"}};
    for (const auto& n : names)
        if (kinds & n.bit) {
            std::fprintf(f, "%s%s", first ? "" : ", ", n.text);
            first = false;
        }
}

std::vector<Object*> alias_list(const Object* o, bool statics)
{
    std::vector<Object*> out;
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (((e->AliasFlags & ALIAS_STATIC) != 0) == statics && e->Object != o)
            insert_sorted(out, e->Object);
    return out;
}

/* A record the pointer table shows: a pointer, or a scalar that holds an
 * address. */
bool shown(const PointerRecord& r) { return Obj_Is(r.pointer, OF_IsPointer) || !r.point_to.empty(); }

/* The pointers the dumps show, in record order; with kinds, only those whose
 * record has one of them. */
std::vector<const Object*> shown_pointers(uint32_t kinds = 0)
{
    std::vector<const Object*> pointers;
    for (const PointerRecord& r : cur->records)
        if (shown(r) && (!kinds || (r.kinds & kinds)))
            pointers.push_back(r.pointer);
    return pointers;
}

void dump_pointer_records(FILE* f)
{
    for (const PointerRecord& r : cur->records) {
        if (!shown(r))
            continue;
        const std::string name = Dflow_Name_Of_Object(r.pointer);
        bool first = true;
        std::fprintf(f, "PointTo(%s) = { ", name.c_str());
        dump_names(f, r.point_to, first);
        dump_kinds(f, r.kinds, first);
        std::fputs(" }\n", f);
        first = true;
        std::fprintf(f, "SataticAlias(%s) = { ", name.c_str());
        dump_names(f, alias_list(r.pointer, true), first);
        std::fputs(" }\n", f);
        first = true;
        std::fprintf(f, "Alias(%s) = { ", name.c_str());
        dump_names(f, alias_list(r.pointer, false), first);
        std::fputs(" }\n", f);
    }
}

/* The aliases of every access through a pointer once the level is done. */
void dump_generated_aliases(FILE* f)
{
    std::fputs("\ngenerated Aliases\n", f);
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || !reached_through_pointer(o))
            continue;
        bool first = true;
        std::fprintf(f, "Alias(%s) = { ", std::string(Dflow_Name_Of_Object(o)).c_str());
        dump_names(f, alias_list(o, false), first);
        std::fputs(" }\n", f);
    }
}

} // namespace points_to

using namespace points_to;

/* The level-2 pointer table, framed. */
void dump_Pointer_Table(FILE* f)
{
    if (!f || !cur)
        return;
    std::fputs("--- dump_Pointer_Table() ------------------------------------------------\n", f);
    dump_pointer_records(f);
    std::fprintf(f, "%s\n", std::string(73, '-').c_str());
}

/* The statements that set a pointer, with what each gives it. */
void dump_Pointer_Mod_List(FILE* f)
{
    if (!f || !cur)
        return;
    /* the statements in the order of the function, then newest first */
    std::vector<const ILNode*> order;
    walk_order = &order;
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            if (IL_Op(h, 1))
                IL_WalkTreePreOrder(IL_Op(h, 1), note_order);
    walk_order = nullptr;
    std::vector<std::pair<size_t, ILNode*>> entries;
    for (const PointerRecord& r : cur->records)
        for (ILNode* s : r.defs) {
            const auto at = std::find(order.begin(), order.end(), s);
            entries.emplace_back((size_t)(at - order.begin()), s);
        }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    int32_t count = 0;
    for (const auto& e : entries) {
        ILNode* s = e.second;
        std::fprintf(f, "\npointer_Mod_List #%d [%08X]\n", (int)count++, (unsigned)(uintptr_t)s);
        const std::vector<PointGen> gens = Point_Gens_Of_Assign(s);
        for (auto g = gens.rbegin(); g != gens.rend(); ++g)
            Dump_PointGen(f, *g);
        Dflow_Dump_Tree(f, s, 1);
    }
    std::fprintf(f, "Total: %d Expression(s)\n", (int)count);
}

namespace {

/* An access through a pointer touches what the pointer's targets are
 * implicitly related to (a descriptor's length, bounds and the like). */
void add_implicit_alias_of_targets(const Level& state)
{
    std::vector<std::pair<Object*, Object*>> pairs;
    for (const PointerRecord& r : state.records) {
        if (!r.pointer)
            continue;
        for (const Object* x : r.point_to)
            for (const AliasEntry* e = x->AliasObjects; e; e = e->Next)
                if (e->AliasFlags2 & ALIAS_IMPLICIT)
                    for (Object* d = Dflow_FirstObject(); d; d = d->Next)
                        if (d->PointedBy == r.pointer && d != e->Object)
                            pairs.emplace_back(d, e->Object);
    }
    for (const auto& [d, a] : pairs)
        Add_Alias_Of_Object(d, a, 3);
}

} // namespace

/* Runs level 1 or 2 over the current function after level 0 has made its
 * aliases; the number of passes is the result. */
int32_t Alias_Points_To(int32_t level)
{
    Level state;
    state.level = level;
    cur = &state;
    static_target_report.clear();
    if (level == 2) /* every pointer of level 2 has a direct target */
        Alias_Level2_Make_Direct_Targets();
    collect_pointer_modifications();
    FILE* dump = Dflow_AliasDumpFile();
    if (dump && opt_dflow_alias_dump > 1) {
        std::fputs("\nPointer Modify Expressions\n", dump);
        dump_Pointer_Mod_List(dump);
    }
    int32_t pointers = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        pointers += o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsPointer) && !(o->LocationFlags & OLF_IsInternalPointer);
    const bool simply = level == 2 && Alias_Output_Simply_Applies(pointers);
    if (Dflow_NumOfObjects > opt_dflow_max_pointer || (int32_t)state.records.size() > opt_dflow_max_pointer) {
        /* too many pointers: every access keeps what level 0 gave it, and
         * level 2 gives up on the targets: each may be any target (or any
         * access through a pointer, when it has a fixed place) */
        for (PointerRecord& r : state.records)
            r.kinds |= PK_UNKNOWN;
        state.passes = 0;
        if (level == 2)
            Alias_Give_Up_Targets();
    } else {
        compute_points_to();
        if (!simply)
            remove_impossible_aliases();
        /* level 1's own fixed point adds its aliases and global Objects to
         * what the shared sets left; its passes are the level's */
        if (level == 1)
            state.passes = al1_Analyze();
    }
    /* (statics of a function entered again: alias_recursion.cpp) */
    al_MarkStaticsOfReenteredFunction(false);
    close_Global_Objects();
    if (simply)
        output_Alias_Simply();
    else if (level == 2)
        Alias_Make_Target_Lists();
    /* the compiler's own Objects: the directive identifiers' descriptors as
     * implicit aliases, which the accesses through a pointer to one of their
     * holders inherit; which of them cannot be optimized is settled at the
     * first scope on LIL */
    if (level == 2 && !simply && opt_dflow_optimize_comp_gen) {
        Dflow_CompilerGenAliasPending = 1;
        Alias_Level2_Directive_Aliases();
        add_implicit_alias_of_targets(state);
    }
    /* level 2's alias classes take away what they show cannot meet */
    std::string classes_dump, classes_table, classes_trace;
    bool classes = false;
    if (level == 2 && !simply && state.passes > 0) {
        const bool full = dump && opt_dflow_alias_dump > 1;
        const int32_t passes = Alias_Level2_Classes(full ? &classes_dump : nullptr, full ? &classes_table : nullptr,
                                                    full ? &classes_trace : nullptr);
        classes = passes > 0;
        if (classes)
            state.passes = passes;
    }
    if (dump) {
        if (opt_dflow_alias_dump > 1 && level == 2) {
            if (classes) {
                std::fputs(classes_trace.c_str(), dump);
            } else {
                std::fputs("\nPointTo after find_Common_Target\n", dump);
                dump_Pointer_Table(dump);
            }
        }
        /* level 1 runs its fixed point only over pointers */
        if (level != 1 || state.passes > 0)
            std::fprintf(dump, "converged after %d iteration(s)\n", (int)state.passes);
        std::fputs(static_target_report.c_str(), dump);
        if (level == 1) {
            al1_DumpGeneratedAliases(dump, shown_pointers());
        } else if (opt_dflow_alias_dump > 1) {
            dump_generated_aliases(dump);
        }
        if (level == 2 && !simply && opt_dflow_alias_dump >= 2) {
            std::fputs("\nafter analyze_Alias_For_Compiler_Gen()\n", dump);
            dump_Alias_List(dump);
        }
        if (level == 2 && opt_dflow_alias_dump > 0) {
            std::fputs("after generate_Alias()\n", dump);
            if (opt_dflow_alias_dump > 1) {
                if (classes) {
                    std::fputs(classes_table.c_str(), dump);
                    std::fputs(classes_dump.c_str(), dump);
                } else {
                    dump_Pointer_Table(dump);
                    dump_Alias_Info(dump, shown_pointers(), shown_pointers(PK_ANY_GLOBAL));
                }
            }
            dump_Alias_List(dump);
        }
    }
    if (opt_dflow_alias_dump == -1)
        Alias_Statistics(current_function);
    if (opt_dflow_memory == 1) {
        /* the storage the level's records took */
        size_t bytes = state.record_of.capacity() * sizeof(int32_t);
        for (const PointerRecord& r : state.records)
            bytes += sizeof r + (r.point_to.capacity() + r.sources.capacity() + r.defs.capacity()) * sizeof(void*);
        const std::string name = Dflow_Name_Of_Symbol(current_function);
        std::printf("InAlias (%s) alias_MemSection %d bytes.\n", name.c_str(), (int)bytes);
        std::printf("InAlias (%s) numOfPointers: %d\n", name.c_str(), (int)pointers);
    }
    const int32_t passes = state.passes;
    cur = nullptr;
    return passes;
}

/* The alias counts of every Object of the function, with its flags. */
void Alias_Statistics(FunctionRecord* f)
{
    FILE* out = Dflow_AliasDumpFile();
    if (!out)
        return;
    std::fputs("\n--- Alias Statistics Information ---\n", out);
    int32_t objects = 0, aliases = 0, globals = 0, any = 0, any_global = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (Attr_CodeOfType(o->Type) == ATTR_VOID)
            continue;
        int32_t count = 0;
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            count += Attr_CodeOfType(e->Object->Type) != ATTR_VOID;
        const bool g = Obj_Is(o, OF_IsGlobalObject);
        const bool a = (o->LocationFlags & OLF_IsAliasWithAny) != 0;
        const bool ag = (o->LocationFlags & OLF_IsAliasWithGlobal) != 0;
        std::fprintf(out, "#%d %s : %c%c%c %d\n", (int)o->ObjectNo, std::string(Dflow_Name_Of_Object(o)).c_str(),
                     g ? 'G' : '-', a ? 'A' : '-', ag ? 'G' : '-', (int)count);
        ++objects;
        aliases += count;
        globals += g;
        any += a;
        any_global += ag;
    }
    std::fprintf(out, "FUNC %s: obj %d alias %d global %d alias_any %d alias_global %d\n",
                 f ? Dflow_Name_Of_Symbol(f) : "", (int)objects, (int)aliases, (int)globals, (int)any,
                 (int)any_global);
}
