/*
 * The alias references of one Object made again after its aliases changed,
 * and the compiler-generated variables taken out of optimization before the
 * low-level scope's alias references are made.
 *
 * An Object's true references carry one alias reference per alias Object;
 * when the aliases change, the stale ones (of the Objects named in the
 * removed set) go, the missing ones are made, and each reference of every
 * alias Object gets a reference of this Object at the head of its chain, so
 * that both sides of every alias see each other again.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

int32_t Dflow_CompilerGenAliasPending;

namespace {

bool in_set(const BitSet* set, const Object* o)
{
    return set && o && o->ObjectNo >= 0 && (uint32_t)o->ObjectNo < BitSet_Size(set) &&
           BitSet_Contains(set, (uint32_t)o->ObjectNo);
}

bool holds_symbol(HashTable* set, const DictSymbol* s)
{
    return set && s && HashLookup(set, reinterpret_cast<HashWord>(s)) != 0;
}

/* Whether a loop directive of the block's innermost loop declares one of
 * the two symbols independent: their references there keep apart. */
bool declared_independent(const RefBlock* rb, const DictSymbol* a, const DictSymbol* b)
{
    if (!opt_dflow_directive || !rb->BBlock || !rb->BBlock->Ext)
        return false;
    const Loop* l = CflowBelongingLoop(rb->BBlock);
    if (!l)
        return false;
    if (const PseudoVecDirective* d = l->PseudoVecDirective_)
        if (d->Vec || d->IndepAllSymbol || holds_symbol(d->IndepSpecified, a) || holds_symbol(d->IndepSpecified, b))
            return true;
    if (const ParallelDirective* d = l->ParallelDirective_)
        if (holds_symbol(d->IndepSet, a) || holds_symbol(d->IndepSet, b))
            return true;
    return false;
}

bool chain_has(const ILNode* r, const Object* o)
{
    for (const ILNode* a = RP(r)->AliasChain; a; a = RP(a)->AliasChain)
        if (RP(a)->Object == o)
            return true;
    return false;
}

/* The true references whose alias chains hold a reference of o: those that
 * o's alias references name (every reference of o is in one of its
 * RefBlocks or on its dangling list, and an alias reference is in the chain
 * of the true reference it names), where a walk of each chain (one
 * reference per alias Object, as long as a pointer chain is deep) cost the
 * chain's length. */
std::unordered_set<const ILNode*> named_true_refs(const Object* o)
{
    std::unordered_set<const ILNode*> named;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            if (RP(n)->TrueRefPoint)
                named.insert(RP(n)->TrueRefPoint);
    for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
        if (RP(n)->TrueRefPoint)
            named.insert(RP(n)->TrueRefPoint);
    return named;
}

/* The true references of the alias Objects, while one re-analysis makes the
 * alias references of many Objects again: that only adds and takes away
 * alias references, so an alias Object's true references, in the order of
 * its RefBlocks and within each, stay what they were; found once, where
 * each Object's walk passed over all alias references of every alias Object
 * (a pointer chain gives each of its n Objects n of them). */
std::unordered_map<const Object*, std::vector<ILNode*>>* true_refs_cache;

std::vector<ILNode*> walk_true_refs(const Object* a)
{
    std::vector<ILNode*> v;
    for (RefBlock* rb = a->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (!RP(r)->TrueRefPoint)
                v.push_back(r);
    return v;
}

const std::vector<ILNode*>& true_refs_of(const Object* a, std::vector<ILNode*>& fresh)
{
    if (!true_refs_cache) {
        fresh = walk_true_refs(a);
        return fresh;
    }
    auto [it, made] = true_refs_cache->try_emplace(a);
    if (made)
        it->second = walk_true_refs(a);
    else if (opt_dflow_test && it->second != walk_true_refs(a))
        DFLOW_ERROR("実名参照の一覧が古い");
    return it->second;
}

} // namespace

Dflow_TrueRefsCacheScope::Dflow_TrueRefsCacheScope() : owner(!true_refs_cache)
{
    if (owner)
        true_refs_cache = new std::unordered_map<const Object*, std::vector<ILNode*>>;
}

Dflow_TrueRefsCacheScope::~Dflow_TrueRefsCacheScope()
{
    if (owner) {
        delete true_refs_cache;
        true_refs_cache = nullptr;
    }
}

void Remake_Alias_RefPoints_Of_Object(Object* o, const BitSet* removed)
{
    if (!o || (!o->AliasObjects && !(o->LocationFlags & (OLF_IsAliasWithAny | OLF_IsAliasWithGlobal |
                                                          OLF_IsAliasWithIndirect))))
        return;
    /* only reference nodes come and go here; the trees keep their shape */
    const Dflow_StaticTreeScope static_trees;
    const Dflow_PlacementIndexScope placement;
    /* references are only added after the stale ones went, each RefBlock's
     * summary once at the end (a pointer chain joins many to one block) */
    const Dflow_DeferredSummaryScope summaries;
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        if (removed)
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                const int32_t type = RP_Type(RP(r));
                if (type != TRUE_REF && type != PARTIAL_REF)
                    continue;
                for (ILNode* a = RP(r)->AliasChain; a;) {
                    ILNode* next = RP(a)->AliasChain;
                    if (in_set(removed, RP(a)->Object))
                        IL_FreeNode(a);
                    a = next;
                }
            }
        const bool directive = (o->Kind == OBJ_ARRAY || o->Kind == OBJ_INDIRECT) &&
                               Make_Alias_RefPoints_Under_Directive(rb, o);
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t type = RP_Type(RP(r));
            if (type != TRUE_REF && type != PARTIAL_REF)
                continue;
            if (!directive)
                Make_Alias_RefPoints(r);
            if (RP(r)->AliasChain)
                Register_RefPoints_Of_Tree(r);
        }
    }
    /* the waiting references join their blocks one by one: registering the
     * whole reference again for each walked its chain, as long as the
     * links of a pointer chain are many */
    const bool due = Dflow_Alias_Uses_Due(o);
    if (o->AnalysisLevel != UNOPTIMIZABLE) {
        std::unordered_set<const ILNode*> named = named_true_refs(o);
        for (AliasEntry* e = Get_First_Alias_Entry_For_Make(o); e; e = Get_Next_Alias_Entry_For_Make(e)) {
            const bool implicit = (e->AliasFlags2 & ALIAS_IMPLICIT) != 0;
            if (implicit && !Dflow_IsMilLevel)
                continue;
            Object* a = e->Object;
            if (!a || a == o || a->AnalysisLevel == UNOPTIMIZABLE || !a->RefBlocks)
                continue;
            /* an omitted RefBlock of a stands for the dummies of calls, each
             * named by the call's own reference: it holds no true reference
             * to give o an alias of, and is passed over */
            std::vector<ILNode*> fresh;
            const RefBlock* independent_checked = nullptr;
            bool independent = false;
            for (ILNode* r : true_refs_of(a, fresh)) {
                const RefBlock* rb = RP(r)->RefBlock;
                if (rb != independent_checked) {
                    independent_checked = rb;
                    independent = declared_independent(rb, a->Symbol, o->Symbol);
                }
                if (independent)
                    continue;
                const bool has = named.count(r) != 0;
                if (opt_dflow_test && has != chain_has(r, o))
                    DFLOW_ERROR("別名参照の実名参照が違う");
                if (has)
                    continue;
                ILNode* n = Make_Ref_Node_Of_Object(o, implicit ? REF_USE : RP_Kind(RP(r)));
                if (implicit)
                    RP(n)->RefFlagWord |= RF_IsImplicitRef;
                Set_Alias_RefPoint(r, n, (e->AliasFlags & ALIAS_MAY) ? 1 : 0);
                o->ObjectFlags |= OF_HasAlias;
                /* an implicit alias of no other kind is neither may nor must */
                if (implicit && !(e->AliasFlags & (ALIAS_MAY | ALIAS_MUST | ALIAS_STATIC)))
                    RP(n)->RefFlagWord &= ~RF_IsMustAlias;
                named.insert(r);
                if (due && Dflow_IsActive && RP(r)->RefBlock)
                    Connect_RefPoint_To_RefBlock(n, Get_RefBlock_Of_Object(o, RP(r)->RefBlock->BBlock));
                else
                    Register_RefPoints_Of_Tree(r);
            }
        }
    }
    Dflow_Alias_Uses_Made(o);
    o->RefFlags |= ORF_IsAliasFree;
}

void Unoptimize_Compiler_Gen_Objects(void)
{
    Dflow_CompilerGenAliasPending = 0;
    FunctionRecord* f = current_function;
    if (!f)
        return;
    for (DictSymbol* s = f->StaticInitSymbolList; s; s = s->Next) {
        if (!Sym_Is(s, TI_IS_COMPILER_GENERATED) || !Sym_Is(s, TI_HAS_INIT_VALUE) || !s->Init_IL_Tree)
            continue;
        ILNode* init = static_cast<ILNode*>(s->Init_IL_Tree);
        if (IL_Kind(init) == IL_INIT_LIST) {
            for (ILNode* e = IL_ListFirst(init); e; e = IL_NextElement(e))
                if (IL_Kind(e) == IL_INIT)
                    Unoptimize_Object_Of_Init(e);
        } else if (IL_Kind(init) == IL_INIT) {
            Unoptimize_Object_Of_Init(init);
        }
    }
    for (DictSymbol* s = f->AutoSymbolList; s; s = s->Next)
        if (Sym_Is(s, TI_IS_COMPILER_GENERATED) && Sym_Is(s, TI_ADDRESS_IS_TAKEN) && !Sym_Is(s, TI_IS_ARRAY) &&
            s->OptInfo)
            static_cast<Object*>(s->OptInfo)->AnalysisLevel = UNOPTIMIZABLE;
    for (Object* o = Dflow_Sentinels[SENT_ARRAY_END] ? Dflow_Sentinels[SENT_ARRAY_END]->Next : nullptr;
         o && o->Kind != OBJ_DUMMY; o = o->Next)
        if (o->Symbol)
            Prepare_Alias_Analysis(o, 0);
}
