/*
 * Level 3 of the alias analysis: flow-sensitive points-to pairs between
 * locations of abstract blocks (alias_level3.h), carried statement by
 * statement along a graph of the function's statements.  An assignment to
 * one exact location replaces what it pointed to (a strong update); calls
 * and returns mark the blocks they let out of the function EXTERNAL.
 *
 * Level 0 runs first and the result here only removes level-0 aliases that
 * the pairs rule out, so nothing is ever assumed below level 0.  To keep that
 * promise the pairs of a location are believed only where nothing but the
 * statements of the function can change them: a "holder" is a local variable,
 * temporary or by-value parameter whose address is never taken and whose
 * every definition is the left side of a statement's own assignment.  Reading
 * a pointer out of any other storage gives "unknown", and so does reaching
 * storage never given a pointer ("undefined"); a holder's value in a heap
 * block or outside the function (VIRTUAL) is known by its block: a heap
 * block meets only the accesses that reach it, storage outside the
 * function whatever the function let out.  Pointer arithmetic keeps a value
 * in the blocks it reaches but anywhere inside them.
 *
 * A function beyond dflow,max_pointer_assignment (weighted assignments before
 * the start, pairs at a statement, or assignments met in the first pass), or
 * whose pairs have not settled after ten passes, is left to level 2.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level3.h"
#include "ANALYZE/DFLOW/alias_points_to.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"

using points_to::AccessTargets;
using points_to::dump_generated_aliases;
using points_to::insert_sorted;
using points_to::narrow_aliases;
using points_to::outermost;
using points_to::named_storage;
using points_to::reached_through_pointer;
using points_to::remove_aliases_unless;

namespace {

/* The state of one analysis beside its model. */
struct Level3 {
    int32_t pass = 0;
    int64_t pointer_assignments = 0;
    int64_t struct_assignments = 0;
    std::set<const ILNode*> statements;          /* the statement trees of the graph */
    std::map<const Object*, bool> holder_of_root; /* decided once per root Object */
    std::map<const ILNode*, Al3Block*> block_of_call;
    std::set<const Object*> address_carrying; /* scalars given a pointer-derived integer */
};

Level3* l3;

} // namespace

/* A line of the alias dump file, written when its level is on. */
void al3_Report(int32_t level, const std::string& text)
{
    FILE* f = Dflow_AliasDumpFile();
    if (f && opt_dflow_alias_dump >= level)
        Back_PrintSjis(f, "Report: %s\n", text.c_str());
}

/* The alias dump file when its level is on, else null. */
FILE* al3_DumpAt(int32_t level)
{
    FILE* f = Dflow_AliasDumpFile();
    return f && opt_dflow_alias_dump >= level ? f : nullptr;
}

namespace {

bool pointer_node(const ILNode* n) { return n && ((IL_Header(n) >> 19) & 1); }

bool in_name_list(char** list, const ILNode* callee)
{
    if (!list || !callee || IL_Kind(callee) != IL_ID)
        return false;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!s || !s->Ident)
        return false;
    for (; *list; ++list)
        if ((int32_t)std::strlen(*list) == s->Ident->length && std::memcmp(*list, s->Ident->text, (size_t)s->Ident->length) == 0)
            return true;
    return false;
}

std::string callee_text(const ILNode* callee)
{
    if (!callee || IL_Kind(callee) != IL_ID)
        return "";
    const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "";
}

/* The Object a node names, through its reference when it has one. */
Object* object_of(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Dflow_IsRefNode(n))
        return RP(n) ? RP(n)->Object : nullptr;
    if (IL_Shape(n) == IL_SHAPE_TERNARY && Dflow_IsRefNode(IL_Op(n, 3)) && RP(IL_Op(n, 3)))
        return RP(IL_Op(n, 3))->Object;
    return Get_Object_Of_Node(n);
}

/* --- holders ------------------------------------------------------------------------ */

/* The statement assignment whose left side a definition is, through members. */
const ILNode* defining_statement(const ILNode* ref)
{
    const ILNode* at = ref;
    for (;;) {
        const ILNode* parent = Dflow_ParentAboveLinks(at);
        if (!parent)
            return nullptr;
        const int32_t k = IL_Kind(parent);
        if ((k == IL_ASSIGN || k == IL_STR_ASSIGN) && IL_Op(parent, 1) == at)
            return l3->statements.count(parent) ? parent : nullptr;
        if (k != IL_MEMBER || IL_Op(parent, 1) != at)
            return nullptr;
        at = parent;
    }
}

bool plain_symbol(const DictSymbol* s)
{
    if (!s)
        return true;
    return !Sym_Is(s, TI_ADDRESS_IS_TAKEN) && !Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) && !Sym_Is(s, TI_IS_UNION) &&
           !Sym_Is(s, TI_IS_UNION_MEMBER) && !Sym_Is(s, TI_IS_ARRAY) && !Sym_Is(s, TI_IS_BIT_FIELD) &&
           !Sym_Is(s, TI_IS_TARGET_QUALIFIED);
}

bool plain_object(const Object* o)
{
    if (o->AnalysisLevel == UNOPTIMIZABLE || (o->RefFlags & ORF_IsConst))
        return false;
    if (Obj_Is(o, OF_IsGlobalObject | OF_IsStaticInFunction | OF_IsPartitioned | OF_IsBitRegion | OF_IsOnStack |
                      OF_IsOnGbr | OF_IsPseudoMember))
        return false;
    if (o->LocationFlags & OLF_IsExternal)
        return false;
    if (!(o->LocationFlags & OLF_HasFixedLocation) || o->PointedBy)
        return false;
    if (o->Kind == OBJ_ARRAY || o->Kind == OBJ_INDIRECT)
        return false;
    if (!plain_symbol(o->Symbol))
        return false;
    for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef) {
        const RefPoint* rp = RP(n);
        if (rp->TrueRefPoint)
            continue;
        const int32_t k = RP_Kind(rp);
        if (k == REF_ADDRESS)
            return false;
        if ((k == REF_DEFINE || k == REF_DEFINE_AND_USE) && !defining_statement(n))
            return false;
    }
    return true;
}

/* Whether the pairs from the locations of a root Object's block are all its
 * values: the root and every Object inside it are plain. */
bool holder_root(const Object* root)
{
    auto at = l3->holder_of_root.find(root);
    if (at != l3->holder_of_root.end())
        return at->second;
    bool ok = root->Kind == OBJ_SCALAR || root->Kind == OBJ_TEMPORARY;
    if (ok && root->Symbol && Sym_Class(root->Symbol) != CLASS_AUTO && Sym_Class(root->Symbol) != CLASS_REGISTER &&
        !Obj_Is(root, OF_IsParameter))
        ok = false;
    for (const Object* o = Dflow_FirstObject(); o && ok; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        const Object* r = o;
        while (r->Parent)
            r = r->Parent;
        if (r == root)
            ok = plain_object(o);
        else if (root->Symbol && o->Symbol == root->Symbol)
            ok = false; /* another Object of the same variable */
    }
    for (const Object* m = root->SameStructChain; m && ok; m = m->SameStructChain)
        ok = plain_object(m);
    l3->holder_of_root[root] = ok;
    return ok;
}

bool holder_block(const Al3Block* b)
{
    if (!b || !b->Name || b->NameNo != 0)
        return false;
    /* a parameter's value at entry is outside the function's view */
    if (b->Kind != AL3_LOCAL)
        return false;
    return holder_root(b->Name);
}

/* --- locations ------------------------------------------------------------------------ */

Al3Location* whole_block(Al3Location* l)
{
    if (!l || al3_IsSpecial(l))
        return l;
    return al3_GetLocation(l->Block, 0, 1, AL3_ALL, nullptr, nullptr);
}

int64_t size_of(const Object* o, int64_t size)
{
    if (size <= 0 || (o->Symbol && Sym_Is(o->Symbol, TI_IS_BIT_FIELD)) || Obj_Is(o, OF_IsBitRegion))
        return AL3_ALL;
    return size;
}

Al3Set* single(Al3Location* l, int32_t level)
{
    Al3Set* s = al3_NewSet(AL3_LOCATION_SET_EX);
    al3_SetAdd(s, al3_NewLocationEx(l, level, nullptr));
    return s;
}

void add_ex(Al3Set* s, Al3Location* l, int32_t level, bool moved)
{
    Al3LocationEx* x = al3_NewLocationEx(l, level, nullptr);
    if (!x)
        return;
    x->Moved = moved && !al3_IsSpecial(l);
    al3_SetAdd(s, x);
}

void add_location(Al3Set* locs, Al3Location* l)
{
    if (l)
        al3_SetAdd(locs, l);
}

void mark_external(Al3Block* b)
{
    if (b && (b->Kind == AL3_STATIC || b->Kind == AL3_FORMAL || b->Kind == AL3_LOCAL || b->Kind == AL3_HEAP))
        al3_SetAdd(al3_Model->ExternalBlocks, b);
}

std::string location_text(const Al3Location* l)
{
    if (!l)
        return "(none)";
    if (l == al3_Model->Unknown)
        return "unknown";
    if (l == al3_Model->Undefined)
        return "undefined";
    if (l == al3_Model->Null)
        return "null";
    char text[160];
    std::snprintf(text, sizeof text, "%s %s+%lld", al3_BlockKindName(l->Block->Kind),
                  l->Object_ ? Dflow_Name_Of_Object(l->Object_) : (l->Block->Name ? Dflow_Name_Of_Object(l->Block->Name) : "-"),
                  (long long)l->Offset);
    return text;
}

/* A virtual target of a location: storage outside the function's view. */
Al3Location* virtual_target_of(Al3Location* l)
{
    if (l->VirtualTarget)
        return l->VirtualTarget;
    Al3Block* vb = l->Object_ ? al3_VirtualBlockOfObject(l->Object_) : al3_NewBlock(AL3_VIRTUAL, nullptr, 1);
    Object* name = l->Object_ ? l->Object_->PointTo : nullptr;
    Al3Location* t = al3_GetLocation(vb, 0, 0, AL3_ALL, nullptr, name);
    if (l->Ext.IsRestrictPointer || l->Ext.PointsToRestrict)
        t->Ext.RestrictTarget = 1;
    return t;
}

void targets_step(Al3Set* pairs, Al3Location* l, int32_t n, int create, bool moved, Al3Set* out, bool trusted);

void continue_from(Al3Set* pairs, Al3Location* t, int32_t n, int create, bool moved, Al3Set* out, bool trusted)
{
    targets_step(pairs, moved ? whole_block(t) : t, n, create, moved, out, trusted);
}

/* The locations reached from l after n dereferences.  A trusted walk, the
 * one whose result narrows aliases, believes only the pairs of holders. */
void targets_step(Al3Set* pairs, Al3Location* l, int32_t n, int create, bool moved, Al3Set* out, bool trusted)
{
    if (!l)
        return;
    if (n <= 0) {
        add_location(out, moved ? whole_block(l) : l);
        return;
    }
    if (l == al3_Model->Unknown || l == al3_Model->Undefined) {
        add_location(out, l);
        return;
    }
    if (l == al3_Model->Null)
        return; /* dereferencing null reaches nothing */
    if (trusted && !holder_block(l->Block)) {
        /* storage whose pairs are not all its values */
        add_location(out, al3_Model->Unknown);
        return;
    }
    bool found = false;
    for (void* e : *l->Block->Locs) {
        Al3Location* m = static_cast<Al3Location*>(e);
        if (!al3_Overlap(m, l))
            continue;
        /* the walk may add pairs to the set: they are met too */
        for (void* pe : *pairs) {
            Al3Alias* p = static_cast<Al3Alias*>(pe);
            if (p->Source != m || p->Certainty != 1)
                continue;
            found = true;
            Al3Location* t = p->Target;
            if (m->Object_ && !t->Object_ && (t->Block->Kind == AL3_HEAP || t->Block->Kind == AL3_VIRTUAL) &&
                m->Object_->PointTo) {
                t->Object_ = m->Object_->PointTo;
                al3_Report(3, std::string("オブジェクト名の設定 ") + Dflow_Name_Of_Object(t->Object_));
            }
            continue_from(pairs, t, n - 1, create, moved, out, trusted);
        }
    }
    if (found || !create)
        return;
    switch (l->Block->Kind) {
    case AL3_GLOBAL:
    case AL3_STATIC:
    case AL3_FORMAL:
    case AL3_VIRTUAL: {
        Al3Location* t = virtual_target_of(l);
        al3_AddAlias(pairs, l, t, 1);
        continue_from(pairs, t, n - 1, create, moved, out, trusted);
        return;
    }
    default: add_location(out, al3_Model->Undefined); return;
    }
}

void locations_through(Object* object, Al3Set* pairs, int want_virtual, Al3Set* out);

} // namespace

Al3Set* al3_Targets(Al3Set* pairs, Al3Location* location, int32_t n, int create)
{
    Al3Set* out = al3_NewSet(AL3_LOCATION_SET);
    targets_step(pairs, location, n, create, false, out, false);
    return out;
}

Al3Set* al3_LocationsOfObject(Object* object, Al3Set* pairs, int want_virtual)
{
    Al3Set* out = al3_NewSet(AL3_LOCATION_SET_EX);
    locations_through(object, pairs, want_virtual, out);
    return out;
}

namespace {

void locations_through(Object* object, Al3Set* pairs, int want_virtual, Al3Set* out)
{
    int64_t offset = object->Offset;
    int64_t size = object->ObjectSize;
    const bool fixed = (object->LocationFlags & OLF_HasFixedLocation) != 0;
    if (object->Symbol && object->ObjectSize == 0 && Sym_Is(object->Symbol, TI_IS_STRUCT_MEMBER) && !fixed) {
        offset = object->Symbol->Location;
        size = (object->Symbol->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) ? AL3_ALL : object->Symbol->ByteOrBitSize;
    }
    const int64_t stride = al3_InArray(object);
    Object* root = al3_RootObject(object);
    if (root->Kind == OBJ_ARRAY && root != object)
        offset -= root->Offset;
    if (fixed) {
        Al3Location* l = al3_GetLocation(al3_BlockOfObject(object), object == root ? 0 : offset, stride,
                                         size_of(object, size), nullptr, object);
        al3_SetAdd(out, al3_NewLocationEx(l, 0, nullptr));
        return;
    }
    if (!object->PointedBy) {
        if (opt_dflow_alias_dump >= 2)
            al3_Report(2, std::string("PointedByがNULLなindirect object ") + Dflow_Name_Of_Object(object) + "があった");
        al3_SetAdd(out, al3_NewLocationEx(al3_Model->Unknown, 0, nullptr));
        return;
    }
    Al3Set* pointer = al3_NewSet(AL3_LOCATION_SET_EX);
    locations_through(object->PointedBy, pairs, want_virtual, pointer);
    for (void* e : *pointer) {
        Al3Location* pl = static_cast<Al3LocationEx*>(e)->Location;
        if (pl == al3_Model->Unknown || pl == al3_Model->Undefined) {
            al3_SetAdd(out, al3_NewLocationEx(al3_Model->Unknown, 0, nullptr));
            continue;
        }
        if (al3_IsSpecial(pl))
            continue;
        Al3Set* ts = al3_Targets(pairs, pl, 1, 1);
        for (void* te : *ts) {
            Al3Location* t = static_cast<Al3Location*>(te);
            if (t == al3_Model->Unknown || t == al3_Model->Undefined) {
                al3_SetAdd(out, al3_NewLocationEx(al3_Model->Unknown, 0, nullptr));
                continue;
            }
            if (al3_IsSpecial(t))
                continue;
            Al3Location* l = al3_GetLocation(t->Block, t->Offset + offset, t->Stride, size_of(object, size), nullptr,
                                             object);
            if (pl->Ext.VirtualCount)
                l->Ext.ThroughVirtual = 1;
            al3_SetAdd(out, al3_NewLocationEx(l, 0, nullptr));
        }
        if (want_virtual && al3_SetContains(al3_Model->ExternalBlocks, pl->Block)) {
            Al3Block* vb = pl->VirtualTarget ? pl->VirtualTarget->Block
                                             : (pl->Object_ ? al3_VirtualBlockOfObject(pl->Object_) : nullptr);
            if (vb) {
                Al3Location* v = al3_GetLocation(vb, 0, 0, AL3_ALL, nullptr, nullptr);
                if (pl->Ext.IsRestrictPointer || pl->Ext.PointsToRestrict)
                    v->Ext.RestrictTarget = 1;
                al3_SetAdd(out, al3_NewLocationEx(v, 0, nullptr));
            }
        }
    }
}

/* Whether an integer expression may carry an address: a pointer-typed part
 * or a scalar that was given one. */
bool carries_address(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_CONST)
        return false;
    if (pointer_node(n) || (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER))
        return true;
    if (Dflow_IsRefNode(n))
        return RP(n) && l3->address_carrying.count(RP(n)->Object);
    const int ops = IL_OperandCount(n);
    for (int i = 1; i <= ops; ++i)
        if (carries_address(IL_Op(n, i)))
            return true;
    return false;
}

bool is_constant(const ILNode* n) { return n && IL_Kind(n) == IL_CONST && !Is_Memory_Constant(n); }

void evaluate_into(const ILNode* n, Al3Set* pairs, Al3Set* out, bool moved);

/* The value stored at an address: one dereference more, anywhere in the
 * reached blocks unless the address is a plain pointer value. */
void evaluate_access(const ILNode* n, Al3Set* pairs, Al3Set* out, bool moved)
{
    Al3Set* address = al3_NewSet(AL3_LOCATION_SET_EX);
    switch (IL_Kind(n)) {
    case IL_INDIRECT:
        evaluate_into(IL_Op(n, 1), pairs, address, moved || IL_Op(n, 2) != nullptr);
        break;
    default:
        /* an indexed access: anywhere in what its base reaches */
        evaluate_into(IL_Op(n, 1), pairs, address, true);
        break;
    }
    for (void* e : *address) {
        const Al3LocationEx* x = static_cast<Al3LocationEx*>(e);
        add_ex(out, x->Location, x->Level + 1, x->Moved);
    }
}

void evaluate_into(const ILNode* n, Al3Set* pairs, Al3Set* out, bool moved)
{
    if (!n)
        return;
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB: {
        const ILNode* a = IL_Op(n, 1);
        const ILNode* b = IL_Op(n, 2);
        const ILNode* pick = nullptr;
        const ILNode* other = nullptr;
        if (pointer_node(a)) {
            pick = a;
            other = b;
        } else if (pointer_node(b)) {
            pick = b;
            other = a;
        } else if (a && (IL_Kind(a) == IL_ADD || IL_Kind(a) == IL_SUB || IL_Kind(a) == IL_LSHIFT ||
                         IL_Kind(a) == IL_RSHIFT)) {
            pick = a;
            other = b;
        } else if (b && (IL_Kind(b) == IL_ADD || IL_Kind(b) == IL_SUB)) {
            pick = b;
            other = a;
        }
        if (!pick) {
            add_ex(out, al3_Model->Unknown, -1, false);
            return;
        }
        /* an integer that may itself come from an address can move the value
         * into another object */
        if (other && carries_address(other))
            add_ex(out, al3_Model->Unknown, -1, false);
        evaluate_into(pick, pairs, out, moved || !other || !is_constant(other) || !al3_IsNullConstant(other));
        return;
    }
    case IL_ADDRESS: {
        Al3Set* inner = al3_NewSet(AL3_LOCATION_SET_EX);
        evaluate_into(IL_Op(n, 1), pairs, inner, moved);
        for (void* e : *inner) {
            const Al3LocationEx* x = static_cast<Al3LocationEx*>(e);
            add_ex(out, x->Location, x->Level - 1, x->Moved);
        }
        return;
    }
    case IL_ARRAY_BASE: {
        DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        Object* o = s ? static_cast<Object*>(s->OptInfo) : nullptr;
        if (!o || !(o->LocationFlags & OLF_HasFixedLocation)) {
            add_ex(out, al3_Model->Unknown, -1, false);
            return;
        }
        Al3Set* l = al3_LocationsOfObject(o, pairs, 0);
        for (void* e : *l)
            add_ex(out, static_cast<Al3LocationEx*>(e)->Location, -1, true);
        return;
    }
    case IL_CALL:
    case IL_LIB_CALL: {
        const ILNode *callee = nullptr, *args = nullptr;
        Dflow_CallParts(n, &callee, &args);
        Al3Block*& b = l3->block_of_call[n];
        if (!b)
            b = al3_NewBlock(in_name_list(opt_dflow_mem_alloc, callee) ? AL3_HEAP : AL3_VIRTUAL, nullptr, 1);
        add_ex(out, al3_GetLocation(b, 0, 0, AL3_ALL, nullptr, nullptr), -1, false);
        return;
    }
    case IL_CONST:
        add_ex(out, al3_IsNullConstant(n) ? al3_Model->Null : al3_Model->Unknown, -1, false);
        return;
    case IL_CONV:
    case IL_TYPE_CAST:
    case IL_LSHIFT:
    case IL_RSHIFT: evaluate_into(IL_Op(n, 1), pairs, out, moved || IL_Kind(n) == IL_LSHIFT || IL_Kind(n) == IL_RSHIFT); return;
    case IL_INDIRECT:
    case IL_SUBSCRIPT_INDEX:
    case IL_SCALE_INDEX:
    case IL_BYTE_INDEX: {
        Object* o = object_of(n);
        if (o && (o->LocationFlags & OLF_HasFixedLocation)) {
            Al3Set* l = al3_LocationsOfObject(o, pairs, 0);
            for (void* e : *l)
                add_ex(out, static_cast<Al3LocationEx*>(e)->Location, 0, moved || IL_Kind(n) != IL_INDIRECT);
            return;
        }
        evaluate_access(n, pairs, out, moved);
        return;
    }
    case IL_MEMBER:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SUBSTR:
    case IL_TEMP:
    case IL_ID: {
        Object* o = object_of(n);
        if (o && (o->LocationFlags & OLF_HasFixedLocation)) {
            Al3Set* l = al3_LocationsOfObject(o, pairs, 0);
            for (void* e : *l)
                add_ex(out, static_cast<Al3LocationEx*>(e)->Location, 0, moved);
            return;
        }
        if (IL_Kind(n) == IL_MEMBER) {
            /* a member of storage reached through a pointer */
            Al3Set* whole = al3_NewSet(AL3_LOCATION_SET_EX);
            evaluate_into(IL_Op(n, 1), pairs, whole, true);
            for (void* e : *whole) {
                const Al3LocationEx* x = static_cast<Al3LocationEx*>(e);
                add_ex(out, x->Location, x->Level, true);
            }
            return;
        }
        add_ex(out, al3_Model->Unknown, 0, false);
        return;
    }
    default: add_ex(out, al3_Model->Unknown, -1, false); return;
    }
}

/* The storage an evaluated location stands for (extra 0) or the value it
 * holds (extra 1), by trusted pairs. */
Al3Set* targets_of(Al3Set* pairs, const Al3LocationEx* x, int32_t extra)
{
    Al3Set* out = al3_NewSet(AL3_LOCATION_SET);
    if (x->Level + extra < 0) {
        add_location(out, x->Moved ? whole_block(x->Location) : x->Location);
        return out;
    }
    targets_step(pairs, x->Location, x->Level + extra, 1, x->Moved, out, true);
    return out;
}

} // namespace

Al3Set* al3_Evaluate(const ILNode* node, Al3Set* pairs)
{
    Al3Set* out = al3_NewSet(AL3_LOCATION_SET_EX);
    if (!node)
        return out;
    evaluate_into(node, pairs, out, false);
    return out;
}

Al3Set* al3_Reachable(Al3Set* pairs, Al3Location* location)
{
    Al3Set* result = al3_NewSet(AL3_LOCATION_SET);
    std::vector<Al3Location*> work{location};
    while (!work.empty()) {
        std::vector<Al3Location*> next;
        for (Al3Location* l : work) {
            if (!l || al3_IsSpecial(l) || l->Ext.IsRestrictPointer || l->Ext.PointsToRestrict)
                continue;
            Al3Set* ts = al3_Targets(pairs, l, 1, 0);
            for (void* e : *ts) {
                Al3Location* t = static_cast<Al3Location*>(e);
                if (al3_IsSpecial(t))
                    continue;
                const int32_t k = t->Block->Kind;
                if (k != AL3_STATIC && k != AL3_FORMAL && k != AL3_LOCAL && k != AL3_HEAP)
                    continue;
                if (al3_SetAdd(result, t) == 1)
                    next.push_back(t);
            }
        }
        work.swap(next);
    }
    return result;
}

void al3_AddAlias(Al3Set* pairs, Al3Location* source, Al3Location* target, int32_t certainty)
{
    if (!source || !target || al3_IsSpecial(source))
        return;
    if (target->Block->Kind == AL3_VIRTUAL) {
        if (++source->Ext.VirtualCount > 1 && source->VirtualTarget && source->VirtualTarget != target) {
            al3_Report(2, "二個所以上でVIRTUALが代入された two more virtual assigned.");
            al3_Report(2, "すでにあるVIRTUAL LOCを指示先に利用した。reuse virtual loc.");
            target = source->VirtualTarget;
        }
        if (!target->Block->Name)
            target->Block->Name = source->Object_;
        if (!target->Object_ && source->Object_)
            target->Object_ = source->Object_->PointTo;
        source->VirtualTarget = target;
    } else if (target->Block->Kind == AL3_HEAP) {
        if (!target->Block->Name)
            target->Block->Name = source->Object_;
        if (!target->Object_ && source->Object_)
            target->Object_ = source->Object_->PointTo;
    }
    Al3Alias* pair = al3_NewAlias(source, target, certainty);
    if (al3_SetAdd(pairs, pair) == 2) {
        al3_FreeCell(AL3_ALIAS, pair); /* an equal pair is there: ours goes */
        return;
    }
    --pair->RefCount; /* the set holds the only reference */
    al3_Report(2, "ADD_ALIAS: ( " + location_text(source) + ", " + location_text(target) + " )");
    const Al3Block* sb = source->Block;
    if (sb->Kind == AL3_GLOBAL || sb->Kind == AL3_VIRTUAL || al3_SetContains(al3_Model->ExternalBlocks, sb)) {
        if (!al3_IsSpecial(target)) {
            mark_external(target->Block);
            Al3Set* r = al3_Reachable(pairs, target);
            for (void* e : *r)
                mark_external(static_cast<Al3Location*>(e)->Block);
        }
    }
    if (source->Ext.IsRestrictPointer || source->Ext.PointsToRestrict)
        target->Ext.RestrictTarget = 1;
}

void al3_KillAlias(Al3Set* pairs, Al3Location* location)
{
    for (Al3SetCell* c = pairs->First; c;) {
        Al3SetCell* next = c->Next;
        const Al3Alias* p = static_cast<const Al3Alias*>(c->Element);
        if (p->Source == location && p->Certainty == 1 && p->Target->Block->Kind != AL3_VIRTUAL) {
            al3_Report(2, "KILL_ALIAS: ( " + location_text(p->Source) + ", " + location_text(p->Target) + " )");
            al3_SetRemove(pairs, p);
        }
        c = next;
    }
}

namespace {

/* --- transfer functions ---------------------------------------------------------------- */

bool is_pointer_assignment(const ILNode* stmt, Al3Set* pairs)
{
    const ILNode* target = IL_Op(stmt, 1);
    const ILNode* source = IL_Op(stmt, 2);
    if (pointer_node(target))
        return true;
    Object* t = object_of(target);
    if (!t)
        return false;
    if (Obj_Is(t, OF_IsPointer | OF_IsTemp))
        return true;
    for (const AliasEntry* e = t->AliasObjects; e; e = e->Next)
        if (Obj_Is(e->Object, OF_IsPointer))
            return true;
    const ILNode* s = source;
    if (s && IL_Kind(s) == IL_CONV)
        s = IL_Op(s, 1);
    Object* so = object_of(s);
    if (source && (IL_Kind(source) == IL_ADDRESS || (s && IL_Kind(s) == IL_ADDRESS) || (so && Obj_Is(so, OF_IsPointer)))) {
        return true;
    }
    if (!so)
        return false;
    Al3Set* locs = al3_LocationsOfObject(so, pairs, 0);
    for (void* e : *locs)
        if (al3_Reachable(pairs, static_cast<Al3LocationEx*>(e)->Location)->Count() > 0)
            return true;
    return false;
}

void dump_statement(const ILNode* stmt)
{
    if (FILE* f = al3_DumpAt(2))
        Dflow_Dump_Tree(f, stmt, 1);
}

/* The storage locations the left side of an assignment names. */
std::vector<Al3Location*> storage_of_target(Al3Set* pairs, const ILNode* target)
{
    std::vector<Al3Location*> out;
    Al3Set* L = al3_Evaluate(target, pairs);
    for (void* e : *L) {
        Al3Set* s = targets_of(pairs, static_cast<Al3LocationEx*>(e), 0);
        for (void* x : *s)
            if (std::find(out.begin(), out.end(), static_cast<Al3Location*>(x)) == out.end())
                out.push_back(static_cast<Al3Location*>(x));
    }
    return out;
}

void add_targets(Al3Set* pairs, Al3Location* l, Al3Set* ts, const ILNode* stmt)
{
    for (void* te : *ts) {
        Al3Location* t = static_cast<Al3Location*>(te);
        if (t->Ext.RestrictTarget)
            continue;
        if (t->Block->Kind == AL3_VIRTUAL && !t->Block->AssigningStmt)
            t->Block->AssigningStmt = const_cast<ILNode*>(stmt);
        al3_AddAlias(pairs, l, t, 1);
    }
}

/* An assignment of a pointer (or, with pointer false, of a value that is not
 * followed: the location may then hold anything). */
void pointer_assignment(Al3CfgNode* node, const ILNode* stmt, bool pointer)
{
    Al3Set* pairs = node->Alias;
    const std::vector<Al3Location*> L = storage_of_target(pairs, IL_Op(stmt, 1));
    Al3Set* R = pointer ? al3_Evaluate(IL_Op(stmt, 2), pairs) : single(al3_Model->Unknown, -1);
    std::vector<Al3Set*> values;
    for (void* re : *R)
        values.push_back(targets_of(pairs, static_cast<Al3LocationEx*>(re), 1));
    if (L.size() == 1 && al3_IsExactLocation(L[0])) {
        bool in_r = false;
        for (void* e : *R)
            in_r = in_r || static_cast<Al3LocationEx*>(e)->Location == L[0];
        if (!in_r)
            al3_KillAlias(pairs, L[0]);
    }
    for (Al3Location* l : L)
        for (Al3Set* ts : values)
            add_targets(pairs, l, ts, stmt);
    if (opt_dflow_trace_restrict_pointer && L.size() == 1 && R->Count() == 1 &&
        static_cast<Al3LocationEx*>(al3_SetFirst(R))->Location->Ext.IsRestrictPointer)
        L[0]->Ext.PointsToRestrict = 1;
}

/* An assignment that is not a pointer's: a location that held addresses
 * may now hold anything. */
void plain_assignment(Al3CfgNode* node, const ILNode* stmt)
{
    Al3Set* pairs = node->Alias;
    for (Al3Location* l : storage_of_target(pairs, IL_Op(stmt, 1))) {
        if (al3_IsSpecial(l))
            continue;
        Al3Set* held = al3_NewSet(AL3_LOCATION_SET);
        targets_step(pairs, l, 1, 0, false, held, false);
        if (held->Count() > 0) {
            pointer_assignment(node, stmt, false);
            return;
        }
    }
}

/* A structure copy: each pointer inside the source gives its targets to the
 * same place inside the target. */
void struct_assignment(Al3CfgNode* node, const ILNode* stmt)
{
    Al3Set* pairs = node->Alias;
    const ILNode* source = IL_Op(stmt, 2);
    const std::vector<Al3Location*> L = storage_of_target(pairs, IL_Op(stmt, 1));
    /* an aggregate constant is taken as unknown contents */
    std::vector<Al3Location*> from;
    if (source && IL_Kind(source) == IL_CONST)
        from.push_back(al3_Model->Unknown);
    else
        from = storage_of_target(pairs, source);
    if (L.size() == 1 && al3_IsExactLocation(L[0])) {
        std::vector<Al3Location*> overlapping;
        for (void* e : *L[0]->Block->Locs)
            if (al3_Overlap(static_cast<Al3Location*>(e), L[0]))
                overlapping.push_back(static_cast<Al3Location*>(e));
        for (Al3Location* m : overlapping)
            al3_KillAlias(pairs, m);
    }
    for (Al3Location* l : L) {
        if (al3_IsSpecial(l))
            continue;
        for (Al3Location* f : from) {
            if (f == al3_Model->Null)
                continue;
            if (al3_IsSpecial(f) || !holder_block(f->Block)) {
                /* contents not followed: every pointer in the copy is unknown */
                al3_AddAlias(pairs, l, al3_Model->Unknown, 1);
                continue;
            }
            std::vector<Al3Location*> members;
            for (void* e : *f->Block->Locs)
                if (al3_Overlap(static_cast<Al3Location*>(e), f))
                    members.push_back(static_cast<Al3Location*>(e));
            for (Al3Location* m : members) {
                /* the member at the same place inside the copy, else the
                 * whole of the target */
                const bool inside = m->Size != AL3_ALL && f->Size != AL3_ALL && l->Size != AL3_ALL &&
                                    m->Offset >= f->Offset && m->Offset + m->Size <= f->Offset + f->Size &&
                                    f->Stride == 0 && m->Stride == 0;
                Al3Location* to = inside ? al3_GetLocation(l->Block, l->Offset + (m->Offset - f->Offset), l->Stride,
                                                           m->Size, &m->Ext, nullptr)
                                         : l;
                /* the pairs of m itself: those of the locations around it
                 * come with their own turn */
                Al3Set* ts = al3_NewSet(AL3_LOCATION_SET);
                for (void* pe : *pairs) {
                    const Al3Alias* pair = static_cast<Al3Alias*>(pe);
                    if (pair->Source == m && pair->Certainty == 1)
                        al3_SetAdd(ts, pair->Target);
                }
                add_targets(pairs, to, ts, stmt);
            }
        }
    }
}

void add_external_with_virtual(Al3Set* pairs, Al3Location* l)
{
    if (!l || al3_IsSpecial(l))
        return;
    mark_external(l->Block);
    if (!l->VirtualTarget) {
        Al3Block* vb = l->Object_ ? al3_VirtualBlockOfObject(l->Object_) : al3_NewBlock(AL3_VIRTUAL, nullptr, 1);
        Al3Location* v = al3_GetLocation(vb, 0, 0, AL3_ALL, nullptr, nullptr);
        al3_AddAlias(pairs, l, v, 1);
        l->VirtualTarget = v;
        al3_Report(3, "EXTERNALを追加: " + location_text(l));
    }
}

std::vector<const ILNode*> arguments(const ILNode* list)
{
    std::vector<const ILNode*> out;
    if (list)
        for (const ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a))
            out.push_back(a);
    return out;
}

} // namespace

void ProcessCall(Al3CfgNode* node, const ILNode* call)
{
    if (!call || (IL_Kind(call) != IL_CALL && IL_Kind(call) != IL_LIB_CALL))
        DFLOW_ERROR("ProcessCallがCALL,LIB_CALLノード以外に対して呼ばれた");
    al3_Report(2, "Call Statement");
    Al3Set* pairs = node->Alias;
    const ILNode *callee = nullptr, *args = nullptr;
    Dflow_CallParts(call, &callee, &args);
    const std::vector<const ILNode*> list = arguments(args);
    if (IL_Kind(call) == IL_LIB_CALL && callee_text(callee) == "_tk_asyn" && !list.empty() &&
        IL_Op(list[0], 1) && IL_Kind(IL_Op(list[0], 1)) == IL_SUBSCRIPT_INDEX) {
        Al3Set* R = al3_Evaluate(IL_Op(list[0], 1), pairs);
        for (void* e : *R)
            if (!al3_IsSpecial(static_cast<Al3LocationEx*>(e)->Location))
                al3_SetAdd(al3_Model->ExternalBlocks, static_cast<Al3LocationEx*>(e)->Location->Block);
        return;
    }
    for (const ILNode* a : list) {
        if (IL_Kind(a) != IL_ARG)
            continue;
        Al3Set* R = al3_Evaluate(IL_Op(a, 1), pairs);
        for (void* e : *R) {
            const Al3LocationEx* r = static_cast<Al3LocationEx*>(e);
            Al3Location* l = r->Moved ? whole_block(r->Location) : r->Location;
            if (r->Level == -1 || (Arg_Flags(a) & ARG_IS_PASSED_BY_REF))
                add_external_with_virtual(pairs, l);
        }
        for (void* e : *R) {
            const Al3LocationEx* r = static_cast<Al3LocationEx*>(e);
            if (al3_IsSpecial(r->Location))
                continue;
            Al3Set* reach = al3_Reachable(pairs, r->Location);
            for (void* x : *reach)
                add_external_with_virtual(pairs, static_cast<Al3Location*>(x));
        }
    }
}

void al3_ProcessReturn(Al3CfgNode* node, const ILNode* ret)
{
    al3_Report(2, "Return Statement");
    const ILNode* value = ret ? IL_Op(ret, 1) : nullptr;
    if (!value)
        return;
    Al3Set* pairs = node->Alias;
    Al3Set* R = al3_Evaluate(value, pairs);
    for (void* e : *R) {
        const Al3LocationEx* r = static_cast<Al3LocationEx*>(e);
        if (al3_IsSpecial(r->Location))
            continue;
        const int32_t k = r->Location->Block->Kind;
        if (r->Level == -1 && (k == AL3_HEAP || k == AL3_STATIC))
            al3_SetAdd(al3_Model->ExternalBlocks, r->Location->Block);
        Al3Set* reach = al3_Reachable(pairs, r->Location);
        for (void* x : *reach) {
            Al3Block* b = static_cast<Al3Location*>(x)->Block;
            if (b->Kind == AL3_HEAP || b->Kind == AL3_STATIC)
                al3_SetAdd(al3_Model->ExternalBlocks, b);
        }
    }
}

namespace {

Al3CfgNode* walk_node;

void visit_call_or_return(ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k == IL_CALL || k == IL_LIB_CALL) {
        const ILNode *callee = nullptr, *args = nullptr;
        Dflow_CallParts(n, &callee, &args);
        if (!in_name_list(opt_dflow_mem_alloc, callee) && !in_name_list(opt_dflow_mem_free, callee))
            ProcessCall(walk_node, n);
    } else if (k == IL_RETURN) {
        al3_ProcessReturn(walk_node, n);
    }
}

void process_node(Al3CfgNode* node)
{
    ILNode* stmt = node->Stmt;
    walk_node = node;
    IL_WalkTreePostOrder(stmt, visit_call_or_return);
    walk_node = nullptr;
    if (IL_Kind(stmt) == IL_ASSIGN) {
        const bool first = l3->pass == 1;
        if (is_pointer_assignment(stmt, node->Alias)) {
            if (first)
                ++l3->pointer_assignments;
            node->Relevant = 1;
            pointer_assignment(node, stmt, true);
            al3_Report(2, "Pointer Assignment:");
            dump_statement(stmt);
        } else {
            plain_assignment(node, stmt);
        }
    } else if (IL_Kind(stmt) == IL_STR_ASSIGN) {
        if (l3->pass == 1)
            ++l3->struct_assignments;
        node->Relevant = 1;
        al3_Report(2, "Struct Assignment:");
        dump_statement(stmt);
        struct_assignment(node, stmt);
    }
    node->Processed = 1;
}

/* Integer scalars given a value that comes from an address. */
void collect_address_carrying(FunctionRecord* f)
{
    bool grown = true;
    while (grown) {
        grown = false;
        for (BBlock* b : IL_SequenceBlocks(f))
            for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
                const ILNode* s = IL_Op(h, 1);
                if (!s || IL_Kind(s) != IL_ASSIGN || pointer_node(IL_Op(s, 1)))
                    continue;
                Object* t = object_of(IL_Op(s, 1));
                if (t && !l3->address_carrying.count(t) && carries_address(IL_Op(s, 2))) {
                    l3->address_carrying.insert(t);
                    grown = true;
                }
            }
    }
}

} // namespace

Al3Graph* al3_BuildGraph(FunctionRecord* f)
{
    Al3Graph* g = al3_NewGraph(AL3_CFG_NODE);
    if (!f || !f->FirstBBlock)
        return g;
    struct Ends {
        Al3GraphNode* first = nullptr;
        Al3GraphNode* last = nullptr;
    };
    std::map<const BBlock*, Ends> ends;
    std::vector<BBlock*> stack{f->FirstBBlock};
    std::set<const BBlock*> visited;
    while (!stack.empty()) {
        BBlock* b = stack.back();
        stack.pop_back();
        if (!visited.insert(b).second)
            continue;
        Ends e;
        int32_t index = 0;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (!s)
                continue;
            l3->statements.insert(s);
            Al3CfgNode* c = al3_NewCfgNode(b, index++, s);
            Al3GraphNode* n = al3_NewGraphNode(c, g);
            c->GraphNode = n;
            if (e.last)
                al3_AddEdge(e.last, n);
            else
                e.first = n;
            e.last = n;
        }
        if (!e.first) {
            Al3CfgNode* c = al3_NewCfgNode(b, 0, nullptr);
            Al3GraphNode* n = al3_NewGraphNode(c, g);
            c->GraphNode = n;
            e.first = e.last = n;
        }
        ends[b] = e;
        for (BBlockEdge* p = b->HeadPredList; p; p = p->Next)
            if (p->BBlock_ && ends.count(p->BBlock_) && p->BBlock_ != b)
                al3_AddEdge(ends[p->BBlock_].last, e.first);
        std::vector<BBlock*> next;
        for (BBlockEdge* s = b->HeadSuccList; s; s = s->Next)
            if (s->BBlock_) {
                if (ends.count(s->BBlock_))
                    al3_AddEdge(e.last, ends[s->BBlock_].first);
                else
                    next.push_back(s->BBlock_);
            }
        for (auto it = next.rbegin(); it != next.rend(); ++it)
            stack.push_back(*it);
    }
    return g;
}

bool al3_Iterate(Al3Graph* g)
{
    al3_NumberDepthFirst(g);
    for (l3->pass = 1; l3->pass <= 10; ++l3->pass) {
        char text[64];
        std::snprintf(text, sizeof text, "反復解析 iteration %d 回目", (int)l3->pass);
        al3_Report(2, text);
        bool any = false;
        for (Al3GraphNode* gn = g->First; gn; gn = gn->NextDfn) {
            Al3CfgNode* c = static_cast<Al3CfgNode*>(gn->Data);
            Al3Set* merged = al3_NewSet(AL3_ALIAS);
            for (void* p : *gn->Preds)
                al3_SetUnion(merged, static_cast<Al3CfgNode*>(static_cast<Al3GraphNode*>(p)->Data)->Alias);
            if (al3_SetUnion(c->InputAlias, merged) > 0) {
                al3_FreeSet(c->Alias);
                c->Alias = al3_SetCopy(c->InputAlias);
                c->Processed = 0;
            }
            al3_FreeSet(merged);
            if (gn->Preds->Count() > 1)
                c->Relevant = 1;
            if (c->InputAlias->Count() > opt_dflow_max_pointer_assignment) {
                al3_Report(1, "too many ptr: ポインタ指示関係の数が多いためフロー依存解析を中止する");
                return false;
            }
            if (c->Processed)
                continue;
            if (c->Stmt == Al3_NoStatement()) {
                c->Processed = 1;
                continue;
            }
            char line[64];
            std::snprintf(line, sizeof line, "Process CFGNode %d.\n", (int)gn->Dfn);
            al3_Report(3, line);
            process_node(c);
            any = true;
            if (l3->pointer_assignments + l3->struct_assignments > opt_dflow_max_pointer_assignment) {
                al3_Report(1, "too many assignment: ポインタ代入文の数が多いためフロー依存解析を中止する");
                return false;
            }
        }
        if (!any)
            return true;
    }
    /* pairs that have not settled would miss values: level 2 instead */
    return false;
}

namespace {

/* --- from pairs to Object aliases ----------------------------------------------------------- */

bool access_kind(int32_t k)
{
    return k == IL_INDIRECT || k == IL_SUBSCRIPT_INDEX || k == IL_SCALE_INDEX || k == IL_BYTE_INDEX;
}

struct AccessResult {
    std::vector<Object*> targets; /* the root Objects of the reached blocks */
    std::set<const Al3Block*> blocks; /* every block reached */
    bool unknown = false;
    bool outside = false; /* a heap block or storage outside the function among them */
};

std::vector<ILNode*>* collected;
void collect(ILNode* n) { collected->push_back(n); }

/* The blocks an access reaches under one set of pairs. */
void access_blocks(const ILNode* n, Al3Set* pairs, AccessResult& r)
{
    Al3Set* value = al3_NewSet(AL3_LOCATION_SET_EX);
    evaluate_access(n, pairs, value, false);
    for (void* e : *value) {
        const Al3LocationEx* x = static_cast<Al3LocationEx*>(e);
        /* the access itself is the value at level 0: its storage is the
         * location reached after level dereferences */
        Al3Set* ts = al3_NewSet(AL3_LOCATION_SET);
        targets_step(pairs, x->Location, x->Level, 0, x->Moved, ts, true);
        if (ts->Count() == 0 && x->Level > 0 && x->Location != al3_Model->Null)
            r.unknown = true;
        for (void* te : *ts) {
            const Al3Location* t = static_cast<Al3Location*>(te);
            if (t == al3_Model->Null)
                continue;
            if (!al3_IsSpecial(t) && (t->Block->Kind == AL3_HEAP || t->Block->Kind == AL3_VIRTUAL)) {
                /* storage no variable names, known by its block */
                r.outside = true;
                r.blocks.insert(t->Block);
                continue;
            }
            if (al3_IsSpecial(t) || !t->Block->Name || t->Block->NameNo != 0 ||
                (t->Block->Kind != AL3_GLOBAL && t->Block->Kind != AL3_STATIC && t->Block->Kind != AL3_FORMAL &&
                 t->Block->Kind != AL3_LOCAL)) {
                r.unknown = true;
                continue;
            }
            insert_sorted(r.targets, t->Block->Name);
            r.blocks.insert(t->Block);
        }
    }
}

/* What the pairs give of every access through a pointer, by ObjectNo. */
struct AccessValues {
    AccessTargets named;             /* the variables, where they are all */
    std::vector<AccessResult> known; /* the blocks, where the pairs give every value */
};

/* The targets of every access through a pointer: its references are
 * evaluated where they stand, with the pairs before and after their
 * statement. */
AccessValues generate_targets(Al3Graph* g)
{
    std::vector<AccessResult> result((size_t)Dflow_NumOfObjects + 1);
    std::set<const ILNode*> seen;
    for (Al3GraphNode* gn = g->First; gn; gn = gn->NextDfn) {
        Al3CfgNode* c = static_cast<Al3CfgNode*>(gn->Data);
        if (c->Stmt == Al3_NoStatement())
            continue;
        std::vector<ILNode*> nodes;
        collected = &nodes;
        IL_WalkTreePreOrder(c->Stmt, collect);
        collected = nullptr;
        for (ILNode* n : nodes) {
            if (!access_kind(IL_Kind(n)))
                continue;
            const ILNode* ref = IL_Op(n, 3);
            if (!ref || !Dflow_IsRefNode(ref) || !RP(ref) || IL_Parent(ref) != n)
                continue;
            Object* d = RP(ref)->Object;
            if (!d || !reached_through_pointer(d) || d->ObjectNo < 0 || (size_t)d->ObjectNo >= result.size())
                continue;
            seen.insert(ref);
            AccessResult& r = result[(size_t)d->ObjectNo];
            access_blocks(n, c->InputAlias, r);
            access_blocks(n, c->Alias, r);
        }
    }
    AccessValues out;
    out.named.resize((size_t)Dflow_NumOfObjects + 1);
    out.known.resize((size_t)Dflow_NumOfObjects + 1);
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (d->Kind == OBJ_DUMMY || !reached_through_pointer(d) || d->ObjectNo < 0 ||
            (size_t)d->ObjectNo >= result.size())
            continue;
        const AccessResult& r = result[(size_t)d->ObjectNo];
        bool all = d->DanglingRefPoints != nullptr;
        for (ILNode* n = d->DanglingRefPoints; n && all; n = RP(n)->NextRef)
            if (!RP(n)->TrueRefPoint)
                all = seen.count(n) != 0;
        if (all && !r.unknown && !r.outside)
            out.named[(size_t)d->ObjectNo] = r.targets;
        if (all && !r.unknown && !r.blocks.empty())
            out.known[(size_t)d->ObjectNo] = r;
    }
    return out;
}

/* Storage outside the function: what a call result or a global pointer
 * gives, which its callers and callees may reach under any name. */
bool outside_block(const Al3Block* k) { return k->Kind == AL3_VIRTUAL; }

/* Storage that may be reached from outside the function: a global, a
 * static of the unit, storage outside it, or a block that a call or a
 * return let out. */
bool let_out(const Al3Block* k)
{
    return outside_block(k) || k->Kind == AL3_GLOBAL || al3_SetContains(al3_Model->ExternalBlocks, k) ||
           (k->Name && (k->Name->LocationFlags & OLF_IsExternal));
}

bool any_block(const std::set<const Al3Block*>& blocks, bool (*test)(const Al3Block*))
{
    return std::any_of(blocks.begin(), blocks.end(), test);
}

/* A variable that storage outside the function may be: an external one, or
 * one whose block a call or a return let out. */
bool reachable_from_outside(const Object* root)
{
    if (root->LocationFlags & OLF_IsExternal)
        return true;
    for (void* e : *al3_Model->ExternalBlocks) {
        const Al3Block* k = static_cast<Al3Block*>(e);
        if (k->Name == root || (k->Name && root->Symbol && k->Name->Symbol == root->Symbol) ||
            al3_SetContains(k->Vars, root))
            return true;
    }
    return false;
}

/* Removes the level-0 aliases of the accesses whose values lie in heap
 * blocks or outside the function that their blocks rule out: a heap block
 * meets only the accesses that reach it (no variable is one), storage
 * outside the function whatever was let out of it.  Accesses whose values
 * are all in named variables went through narrow_aliases. */
void narrow_by_blocks(const std::vector<AccessResult>& known)
{
    const auto values = [&known](const Object* o) -> const AccessResult* {
        if (o->ObjectNo < 0 || (size_t)o->ObjectNo >= known.size())
            return nullptr;
        const AccessResult& r = known[(size_t)o->ObjectNo];
        return r.blocks.empty() ? nullptr : &r;
    };
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        const AccessResult* rd = d->Kind == OBJ_DUMMY || !reached_through_pointer(d) ? nullptr : values(d);
        if (!rd || !rd->outside)
            continue;
        const bool from_outside = any_block(rd->blocks, outside_block);
        remove_aliases_unless(
            d,
            [&](Object* o) {
                if (reached_through_pointer(o)) {
                    const AccessResult* ro = values(o);
                    return !ro ||
                           std::any_of(rd->blocks.begin(), rd->blocks.end(),
                                       [ro](const Al3Block* k) { return ro->blocks.count(k) != 0; }) ||
                           (from_outside && any_block(ro->blocks, let_out)) ||
                           (any_block(ro->blocks, outside_block) && any_block(rd->blocks, let_out));
                }
                Object* root = outermost(o);
                return !named_storage(root) ||
                       std::any_of(rd->blocks.begin(), rd->blocks.end(),
                                   [root](const Al3Block* k) {
                                       return k->Name == root ||
                                              (k->Name && root->Symbol && k->Name->Symbol == root->Symbol);
                                   }) ||
                       (from_outside && reachable_from_outside(root));
            },
            [&](Object* o) {
                char text[96];
                std::snprintf(text, sizeof text, "別名を削除 %d %d", (int)d->ObjectNo, (int)o->ObjectNo);
                al3_Report(2, text);
            });
    }
}

const ILNode* node_object_holder(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Dflow_IsRefNode(n))
        return n;
    if (IL_Shape(n) == IL_SHAPE_TERNARY && IL_Op(n, 3) && Dflow_IsRefNode(IL_Op(n, 3)))
        return IL_Op(n, 3);
    return nullptr;
}

int64_t chain_length(const ILNode* n)
{
    const ILNode* ref = node_object_holder(n);
    const Object* o = ref && RP(ref) ? outermost(RP(ref)->Object) : nullptr;
    int64_t k = 0;
    for (; o; o = o->SameStructChain)
        ++k;
    return k;
}

} // namespace

/* The weighted number of assignments that level 3 would follow: a pointer
 * assignment counts 1, a structure assignment 1 and the larger number of
 * Objects of its two sides. */
int64_t al3_CountAssignments(FunctionRecord* f, int64_t* pointer_assignments, int64_t* struct_assignments)
{
    int64_t pointers = 0, structs = 0, n = 0;
    for (BBlock* b = f ? f->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            if (!s)
                continue;
            if (IL_Kind(s) == IL_ASSIGN && pointer_node(IL_Op(s, 1))) {
                ++pointers;
                ++n;
            } else if (IL_Kind(s) == IL_STR_ASSIGN) {
                ++structs;
                n += 1 + std::max(chain_length(IL_Op(s, 1)), chain_length(IL_Op(s, 2)));
            }
        }
    if (pointer_assignments)
        *pointer_assignments = pointers;
    if (struct_assignments)
        *struct_assignments = structs;
    return n;
}

/* Level 3 over the current function after level 0 has made its aliases:
 * 1 when it ran to the end, 0 when it gave up (the caller runs level 2 and
 * the aliases of level 0 are untouched). */
int32_t al3_Analyze(FunctionRecord* f)
{
    int64_t pointers = 0, structs = 0;
    const int64_t n = al3_CountAssignments(f, &pointers, &structs);
    Level3 state;
    l3 = &state;
    char text[128];
    std::snprintf(text, sizeof text, "#pointer assign: %lld #struct assign: %lld #ptr: %lld", (long long)pointers,
                  (long long)structs, (long long)n);
    al3_Report(1, text);
    if (!f || n > opt_dflow_max_pointer_assignment) {
        l3 = nullptr;
        return 0;
    }
    al3_Init();
    al3_BeginGeneration();
    al3_PrepareFixedObjects();
    al3_ParameterAliases(f);
    al3_CollectTargets();
    Al3Graph* g = al3_BuildGraph(f);
    al3_Model->Cfg = g;
    al3_ApplyInitializers(g, f);
    collect_address_carrying(f);
    const bool done = al3_Iterate(g);
    if (done) {
        if (FILE* d = al3_DumpAt(1)) {
            std::fputs("\n\n--- before GenerateAlias ---\n\n", d);
            if (opt_dflow_alias_dump >= 4)
                al3_DumpGraph(d, g);
            else if (opt_dflow_alias_dump >= 3)
                al3_DumpBlocks(d);
            std::fputs("\n\n--- Generated Alias ---\n\n", d);
        }
        /* the targets of each access where it stands, before the
         * generation adds its own locations to the blocks */
        const AccessValues values = generate_targets(g);
        GenerateAlias(g);
        al3_MarkExternalObjects();
        narrow_aliases(values.named);
        narrow_by_blocks(values.known);
        al3_ApplyGeneratedAliases(values.named);
        al3_FilterAliases();
        if (FILE* d = al3_DumpAt(2))
            dump_generated_aliases(d);
    }
    al3_EndGeneration();
    al3_Term();
    l3 = nullptr;
    return done ? 1 : 0;
}
