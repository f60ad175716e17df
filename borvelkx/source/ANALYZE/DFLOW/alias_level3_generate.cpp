/*
 * Level 3 from pairs to Objects: the aliases the final points-to pairs give
 * the Objects of the function.
 *
 * Before the iteration the preparation makes the static aliases of fixed
 * structures and their members (and of accesses that name a variable
 * through its own address), the aliases between parameters and the lists of
 * targets; after it, the generation gives every access through a pointer
 * the Objects of the locations it reaches, the accesses whose locations
 * overlap in one block each other, and one that reaches storage outside the
 * function (VIRTUAL) or an unknown place everything it may touch.
 *
 * These aliases are built from nothing, as if no other level had run.  They
 * are sound only for an access whose every value comes from pairs that are
 * all its pointer's values (the holders of alias_level3.cpp): a pointer read
 * from other storage, a call the pairs do not see through or an earlier call
 * of the function may have left any value.  So the generated relation does
 * not replace level 0's aliases: it removes a level-0 alias only between two
 * Objects that are both settled (a named variable, or an access through a
 * pointer whose targets are all known) that the generation neither relates
 * nor lets meet in one block.  The marks it sets (global, alias with global)
 * are only added.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level3.h"
#include "ANALYZE/DFLOW/alias_points_to.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

using points_to::outermost;
using points_to::reached_through_pointer;

namespace {

/* The generated relation: per Object the Objects it aliases, with whether
 * the alias is static. */
struct Generated {
    std::map<const Object*, std::map<Object*, bool>> aliases;
    std::vector<Al3IndirectPair*> first_list;
    std::vector<Al3IndirectPair*> heap_list;
    /* the blocks each access reaches, and whether it reaches an unknown place */
    std::map<const Object*, std::set<const Al3Block*>> blocks;
    std::set<const Object*> anywhere;
};

Generated* gen;

Generated& generated()
{
    static Generated empty;
    return gen ? *gen : empty;
}

bool fixed(const Object* o) { return (o->LocationFlags & OLF_HasFixedLocation) != 0; }

std::vector<Object*> static_aliases_of(const Object* o)
{
    std::vector<Object*> out;
    auto at = generated().aliases.find(o);
    if (at != generated().aliases.end())
        for (const auto& [x, is_static] : at->second)
            if (is_static)
                out.push_back(x);
    return out;
}

std::vector<Object*> aliases_of(const Object* o)
{
    std::vector<Object*> out;
    auto at = generated().aliases.find(o);
    if (at != generated().aliases.end())
        for (const auto& entry : at->second)
            out.push_back(entry.first);
    return out;
}

bool related(const Object* a, const Object* b)
{
    auto at = generated().aliases.find(a);
    return at != generated().aliases.end() && at->second.count(const_cast<Object*>(b));
}

void insert_entry(Object* a, Object* b, int32_t kind)
{
    if (!a || !b || a == b)
        return;
    auto& list = generated().aliases[a];
    if (list.count(b))
        return;
    list[b] = kind == AL3_ALIAS_STATIC;
    a->ObjectFlags |= OF_HasAlias;
    if (!fixed(a) && Obj_Is(b, OF_IsGlobalObject))
        a->ObjectFlags |= OF_IsGlobalObject;
    if (!Obj_Is(b, OF_NoDefsInFunc))
        a->ObjectFlags &= ~OF_NoDefsInFunc;
}

void may_both(Object* a, Object* b)
{
    al3_MayAlias(a, b);
    al3_MayAlias(b, a);
}

void static_both(Object* a, Object* b)
{
    al3_AddObjectAlias(a, b, AL3_ALIAS_STATIC);
    al3_AddObjectAlias(b, a, AL3_ALIAS_STATIC);
}

std::string location_text(const Al3Location* l)
{
    if (!l)
        return "(none)";
    char text[160];
    const Object* o = l->Object_ ? l->Object_ : l->Block->Name;
    std::snprintf(text, sizeof text, "%s %s+%lld", al3_BlockKindName(l->Block->Kind), o ? Dflow_Name_Of_Object(o) : "-",
                  (long long)l->Offset);
    return text;
}

/* --- preparation ------------------------------------------------------------------ */

/* The variable whose address an access names: *&v, or (&v)[i] through a cast. */
Object* named_through_address(const Object* o)
{
    const ILNode* v = Dflow_AddressedName(o->ObjectName);
    if (!v || (IL_Kind(v) != IL_ID && IL_Kind(v) != IL_OPT_ID))
        return nullptr;
    if (IL_Kind(v) == IL_OPT_ID && RP(v))
        return RP(v)->Object;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL);
    return s ? static_cast<Object*>(s->OptInfo) : nullptr;
}

void location_of_fixed(Object* o)
{
    if (fixed(o))
        al3_GetLocation(al3_BlockOfObject(o), o == al3_RootObject(o) ? 0 : o->Offset, al3_InArray(o),
                        o->ObjectSize > 0 ? o->ObjectSize : AL3_ALL, nullptr, o);
}

} // namespace

void al3_BeginGeneration(void)
{
    delete gen;
    gen = new Generated;
}

void al3_EndGeneration(void)
{
    delete gen;
    gen = nullptr;
}

int al3_AliasAllowed(Object* a, Object* b)
{
    if (!a || !b) {
        al3_Report(1, "try to regist alias of NULL object");
        return 0;
    }
    if (opt_dflow_ansi_alias && !Is_Compatible_Type(a, b))
        return 0;
    if (Obj_Is(a, OF_IsParameter) && Obj_Is(b, OF_IsParameter) && Dflow_NoParamOverlap())
        return 0;
    if ((a->RefFlags & ORF_IsConst) || (b->RefFlags & ORF_IsConst))
        return 0;
    if (fixed(a) && fixed(b))
        return 0;
    if (a->Symbol && Sym_Is(a->Symbol, TI_IS_STRUCT_MEMBER) && fixed(b) && b->Offset + b->ObjectSize <= a->Offset)
        return 0;
    if (b->Symbol && Sym_Is(b->Symbol, TI_IS_STRUCT_MEMBER) && fixed(a) && a->Offset + a->ObjectSize <= b->Offset)
        return 0;
    return 1;
}

void al3_MayAlias(Object* a, Object* b)
{
    if (a == b || !al3_AliasAllowed(a, b))
        return;
    al3_AddObjectAlias(a, b, AL3_ALIAS_MAY);
}

void al3_AddObjectAlias(Object* a, Object* b, int32_t kind)
{
    if (!a || !b || a == b || related(a, b))
        return;
    insert_entry(a, b, kind);
    if (FILE* d = al3_DumpAt(2))
        Back_PrintSjis(d, "別名を追加 %s %s alias added\n", Dflow_Name_Of_Object(a), Dflow_Name_Of_Object(b));
    for (Object* s : static_aliases_of(b)) {
        insert_entry(a, s, kind);
        insert_entry(s, a, kind);
    }
    for (Object* s : static_aliases_of(a)) {
        insert_entry(b, s, kind);
        insert_entry(s, b, kind);
    }
}

void al3_RemoveAliasBoth(Object* a, Object* b)
{
    if (!a || !b)
        return;
    auto& all = generated().aliases;
    if (all.count(a))
        all[a].erase(b);
    if (all.count(b))
        all[b].erase(a);
    Remove_Alias_Of_Object(a, b); /* both lists */
}

void al3_PrepareFixedObjects(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || !fixed(o))
            continue;
        /* (a non-external Object keeps the global mark level 0 gave it: the
         * marking after the generation only adds) */
        if (o->LocationFlags & OLF_IsExternal)
            al3_SetAdd(al3_Model->ExternalObjects, o);
        if (o->Parent || !o->SameStructChain)
            continue;
        location_of_fixed(o);
        for (Object* m = o->SameStructChain; m; m = m->SameStructChain) {
            location_of_fixed(m);
            static_both(o, m);
        }
        for (Object* m = o->SameStructChain; m; m = m->SameStructChain)
            for (Object* n = m->SameStructChain; n; n = n->SameStructChain)
                if (Is_Overlap_Object(m, n, 0))
                    static_both(m, n);
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        if (Object* v = named_through_address(o)) {
            if (v == o)
                continue;
            static_both(o, v);
            if (fixed(v))
                o->LocationFlags |= OLF_HasFixedLocation;
        }
    }
}

void al3_ParameterAliases(FunctionRecord* f)
{
    if (!f)
        return;
    /* the parameters in the order of their Objects (no entry of this tree's
     * parameter lists is excluded) */
    std::vector<Object*> params;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsParameter))
            params.push_back(o);
    if (!Dflow_NoParamOverlap())
        for (size_t i = 0; i < params.size(); ++i)
            for (size_t j = i + 1; j < params.size(); ++j)
                may_both(params[i], params[j]);
    if (!Dflow_NoSharedCommonParams())
        for (Object* p : params)
            for (Object* o = Dflow_FirstObject(); o; o = o->Next)
                if (o->Kind != OBJ_DUMMY && (o->LocationFlags & OLF_IsExternal))
                    may_both(p, o);
}

void al3_CollectTargets(void)
{
    std::vector<Object*> targets, globals;
    auto add = [](std::vector<Object*>& list, Object* o) {
        for (Object* x : list)
            if (x == o)
                return;
        list.push_back(o);
    };
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        const DictSymbol* s = o->Symbol;
        bool target = false;
        bool global_too = true;
        if (!s)
            target = !Obj_Is(o, OF_IsTemp);
        else if (!opt_dflow_target_required) {
            const int32_t c = Sym_Class(s);
            const bool function_static = c == CLASS_STATIC && s->FuncNo != 0;
            target = c != CLASS_REGISTER && (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || (c != CLASS_AUTO && !function_static));
        } else {
            target = Sym_Is(s, TI_IS_TARGET_QUALIFIED) || o->CompilerGenNo != -1;
            global_too = false;
        }
        if (!target)
            continue;
        add(targets, o);
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            add(targets, e->Object);
        if (global_too && (o->LocationFlags & OLF_IsExternal)) {
            add(globals, o);
            for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
                add(globals, e->Object);
        }
    }
    /* each list by descending record address, every entry "may" */
    for (auto [list, from] : {std::pair{&Dflow_AnyObjectList, &targets}, std::pair{&Dflow_AnyGlobalList, &globals}}) {
        std::sort(from->begin(), from->end(), [](const Object* a, const Object* b) { return a > b; });
        AliasEntry** tail = list;
        while (*tail)
            tail = &(*tail)->Next;
        for (Object* o : *from) {
            AliasEntry* e = New_Alias_Entry();
            e->Object = o;
            e->AliasFlags = ALIAS_MAY;
            *tail = e;
            tail = &e->Next;
        }
    }
}

/* --- generation ------------------------------------------------------------------- */

namespace {

/* The locations of an Object over the entry and the relevant statements. */
Al3Set* locations_over_graph(Object* d, Al3Graph* g)
{
    Al3Set* all = al3_NewSet(AL3_LOCATION_SET);
    for (Al3GraphNode* gn = g->First; gn; gn = gn->NextDfn) {
        const Al3CfgNode* c = static_cast<Al3CfgNode*>(gn->Data);
        if (!(gn->Dfn < 2 || (c->Stmt != Al3_NoStatement() && c->Relevant)))
            continue;
        Al3Set* l = al3_LocationsOfObject(d, c->Alias, 1);
        for (void* e : *l)
            al3_SetAdd(all, static_cast<Al3LocationEx*>(e)->Location);
    }
    return all;
}

/* The earlier pairs of a list that make an alias: in another block, or in
 * the same block overlapping. */
void pair_list_aliases(std::vector<Al3IndirectPair*>& list, Object* d, Al3Location* l, bool other_blocks)
{
    for (Al3IndirectPair* p : list) {
        if (p->Location->Block != l->Block) {
            if (other_blocks)
                may_both(p->Indirect, d);
            continue;
        }
        if (al3_Overlap(p->Location, l))
            may_both(p->Indirect, d);
        else if (other_blocks)
            al3_Report(1, "別名にならないVIRTUAL Memberと判定 " + location_text(p->Location) + " " + location_text(l));
    }
    list.push_back(al3_NewIndirectPair(d, l));
}

void generate_for(Object* d, Al3Graph* g)
{
    Al3Set* locations = locations_over_graph(d, g);
    for (void* e : *locations) {
        Al3Location* l = static_cast<Al3Location*>(e);
        if (l->Ext.RestrictTarget)
            continue;
        if (!al3_IsSpecial(l))
            generated().blocks[d].insert(l->Block);
        else if (l == al3_Model->Unknown || l == al3_Model->Undefined)
            generated().anywhere.insert(d);
        if (al3_IsSpecial(l)) {
            if (l == al3_Model->Unknown || l == al3_Model->Undefined)
                for (Object* o = Dflow_FirstObject(); o; o = o->Next)
                    if (o->Kind != OBJ_DUMMY)
                        al3_MayAlias(d, o);
            continue;
        }
        const int32_t kind = l->Block->Kind;
        switch (kind) {
        case AL3_GLOBAL:
        case AL3_STATIC:
        case AL3_FORMAL:
        case AL3_LOCAL: {
            if (Object* o = l->Object_) {
                may_both(d, o);
                for (Object* x : aliases_of(o))
                    may_both(d, x);
            }
            if (l->Object_ != d) {
                l = al3_NewLocation(l->Block, l->Offset, l->Stride, l->Size, &l->Ext, d);
                al3_Report(2, std::string("実体のないindirect object ") + Dflow_Name_Of_Object(d) + "があった");
                for (void* m : *l->Block->Locs) {
                    const Al3Location* other = static_cast<Al3Location*>(m);
                    if (other != l && other->Object_ && al3_Overlap(other, l))
                        may_both(d, other->Object_);
                }
            }
            if (kind == AL3_GLOBAL)
                pair_list_aliases(generated().first_list, d, l, true);
            break;
        }
        case AL3_HEAP: pair_list_aliases(generated().heap_list, d, l, false); break;
        case AL3_VIRTUAL: {
            pair_list_aliases(generated().first_list, d, l, true);
            for (void* x : *al3_Model->ExternalObjects)
                may_both(d, static_cast<Object*>(x));
            for (void* b : *al3_Model->ExternalBlocks) {
                const Al3Block* blk = static_cast<Al3Block*>(b);
                for (void* v : *blk->Vars) {
                    Object* o = static_cast<Object*>(v);
                    may_both(d, o);
                    for (Object* s : static_aliases_of(o))
                        may_both(d, s);
                }
            }
            d->ObjectFlags |= OF_IsGlobalObject;
            for (Object* s : static_aliases_of(d))
                s->ObjectFlags |= OF_IsGlobalObject;
            break;
        }
        default: break;
        }
    }
}

void dump_pair_list(FILE* f, const char* title, const std::vector<Al3IndirectPair*>& list)
{
    std::fprintf(f, "%s\n", title);
    for (const Al3IndirectPair* p : list) {
        std::fprintf(f, "( %s, ", Dflow_Name_Of_Object(p->Indirect));
        al3_DumpLocation(f, p->Location);
        std::fputs(" )\n", f);
    }
}

/* An Object whose aliases the generation settles: a named variable with a
 * place of its own, or an access through a pointer whose targets are known. */
bool settled(const Object* o, const points_to::AccessTargets& targets)
{
    if (o->Kind == OBJ_DUMMY)
        return false;
    if (reached_through_pointer(o))
        return o->ObjectNo >= 0 && (size_t)o->ObjectNo < targets.size() && !targets[(size_t)o->ObjectNo].empty();
    const Object* root = outermost(const_cast<Object*>(o));
    return root && root->Symbol && !root->PointedBy && !reached_through_pointer(root) &&
           !Obj_Is(root, OF_IsOnStack | OF_IsOnGbr) && fixed(o);
}

} // namespace

void GenerateAlias(Al3Graph* g)
{
    if (!g)
        return;
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (d->Kind == OBJ_DUMMY)
            continue;
        if (FILE* f = al3_DumpAt(3))
            std::fprintf(f, "[object] %s\n", Dflow_Name_Of_Object(d));
        if (!al3_IsIndirectObject(d))
            continue;
        if (FILE* f = al3_DumpAt(2))
            std::fprintf(f, "[indirect object] %s\n", Dflow_Name_Of_Object(d));
        generate_for(d, g);
    }
    if (FILE* f = al3_DumpAt(1)) {
        std::fputs("\n\n--- after GenerateAlias ---\n\n", f);
        al3_DumpBlocks(f);
        dump_pair_list(f, "first list:", generated().first_list);
        dump_pair_list(f, "heap list:", generated().heap_list);
    }
}

void al3_MarkExternalObjects(void)
{
    for (void* b : *al3_Model->ExternalBlocks) {
        Al3Block* blk = static_cast<Al3Block*>(b);
        for (void* l : *blk->Locs)
            if (Object* o = static_cast<Al3Location*>(l)->Object_)
                al3_SetAdd(blk->Vars, o);
        for (void* v : *blk->Vars) {
            Object* o = static_cast<Object*>(v);
            std::vector<Object*> all = static_aliases_of(o);
            all.push_back(o);
            for (Object* x : all) {
                x->ObjectFlags |= OF_IsGlobalObject;
                if (!fixed(x)) {
                    x->LocationFlags |= OLF_IsAliasWithGlobal;
                    al3_Report(1, "EXTERNAL INDIRECTを IsAliasWithGlobalにした");
                }
                /* (the alias-with-indirect mark level 0 gave stays) */
            }
        }
    }
}

namespace {

/* Whether the generation lets a reach b's storage, at the grain of whole
 * blocks: the offsets inside a block depend on how an access indexes it,
 * which the locations of an access Object do not always tell. */
bool may_reach(const Object* a, const Object* b)
{
    const Generated& g = generated();
    if (g.anywhere.count(a) || g.anywhere.count(b))
        return true;
    auto blocks_of = [&g](const Object* o) -> const std::set<const Al3Block*>* {
        auto at = g.blocks.find(o);
        return at == g.blocks.end() ? nullptr : &at->second;
    };
    const auto* ba = blocks_of(a);
    if (!reached_through_pointer(b)) {
        const Object* root = outermost(const_cast<Object*>(b));
        if (ba)
            for (const Al3Block* k : *ba)
                if (k->Name == root || (k->Name && root->Symbol && k->Name->Symbol == root->Symbol))
                    return true;
        return false;
    }
    const auto* bb = blocks_of(b);
    if (!ba || !bb)
        return false;
    for (const Al3Block* k : *ba)
        if (bb->count(k))
            return true;
    return false;
}

} // namespace

void al3_ApplyGeneratedAliases(const points_to::AccessTargets& targets)
{
    for (Object* a = Dflow_FirstObject(); a; a = a->Next) {
        if (!settled(a, targets))
            continue;
        std::vector<Object*> gone;
        for (const AliasEntry* e = a->AliasObjects; e; e = e->Next) {
            if (e->AliasFlags != ALIAS_MAY || (e->AliasFlags2 & ALIAS_IMPLICIT))
                continue;
            Object* b = e->Object;
            if (!reached_through_pointer(a) && !reached_through_pointer(b))
                continue; /* two variables: not a matter of pointers */
            if (!settled(b, targets) || related(a, b) || related(b, a))
                continue;
            const bool reach = reached_through_pointer(a) ? may_reach(a, b) : may_reach(b, a);
            if (!reach)
                gone.push_back(b);
        }
        for (Object* b : gone) {
            char text[96];
            std::snprintf(text, sizeof text, "別名を削除 %d %d", (int)a->ObjectNo, (int)b->ObjectNo);
            al3_Report(2, text);
            Remove_Alias_Of_Object(a, b);
        }
    }
}
