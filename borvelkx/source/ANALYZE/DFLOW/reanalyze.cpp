/*
 * Re-analysis of changed Objects.  Phases that change references register the
 * Objects concerned on a chain (marking them invalid) and run one batch before
 * they need correct data flow again: the batch refreshes each Object's
 * RefBlocks, drops the dependences of the fully analysed ones and rebuilds
 * their flow dependences in a single chain run.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <optional>
#include <vector>


namespace {
Object* chain_head;
MemSection* work_section;
/* while every Object goes on the chain with
 * dflow,improve_register_all_objects_to_reanalyze */
bool registering_all;

bool on_chain(const Object* o) { return o == chain_head || o->PrevInvalid; }

/* The parts a register Object brings along: the single halves of a double or
 * single floating register, all four parts of SR, and the whole register. */
bool register_has_parts(int32_t reg)
{
    if (reg < 0 || reg > 102)
        DFLOW_ERROR("レジスタの範囲外");
    return reg == 18 || (reg >= 60 && reg <= 83);
}

/* The register's Objects are the row of the register table (each is made
 * there and nowhere else); they go on the chain in the order the Object
 * chain holds them, without a walk over every Object of the function. */
void register_register_parts(const Object* o)
{
    const int32_t reg = Obj_Reg(o);
    if (!register_has_parts(reg))
        return;
    std::vector<Object*> parts;
    for (Object* p : Dflow_RegisterObjects[reg])
        if (p && p != o)
            parts.push_back(p);
    std::sort(parts.begin(), parts.end(), [](const Object* a, const Object* b) { return a->ChainKey < b->ChainKey; });
    for (Object* p : parts)
        RegisterObjectToReanalyze(p);
}

/* Before allocation an Object's aliases share its stale references: the
 * Objects reached by its alias walk go on the chain with it, in table order. */
void register_aliases(const Object* o)
{
    if (!o->AliasObjects && !Dflow_AnyListOf(o))
        return;
    MemSection* own = nullptr;
    if (opt_dflow_save_memory_at_register_object_to_reanalyze > 0)
        CreateMemSection(&own, "&work_mem");
    BitSet* set = BitSet_New((uint32_t)Dflow_NumOfObjects, own ? own : DflowMemSectionForFunction);
    bool any = false;
    for (AliasEntry* e = Get_First_Alias_Entry_For_Make(o); e; e = Get_Next_Alias_Entry_For_Make(e)) {
        const Object* a = e->Object;
        if (a && !Obj_Is(a, OF_IsInvalid) && a->ObjectNo >= 0 && (uint32_t)a->ObjectNo < BitSet_Size(set)) {
            BitSet_Add(set, (uint32_t)a->ObjectNo);
            any = true;
        }
    }
    if (any)
        for (Object* p = Dflow_FirstObject(); p; p = p->Next)
            if (p->ObjectNo >= 0 && (uint32_t)p->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)p->ObjectNo))
                RegisterObjectToReanalyze(p);
    if (own)
        DeleteMemSection(own);
}
} // namespace

void Dflow_ResetReanalyzeChain(void)
{
    for (Object* o = chain_head; o;) {
        Object* next = o->NextInvald;
        o->NextInvald = o->PrevInvalid = nullptr;
        o->ObjectFlags &= ~OF_IsInvalid;
        o->LocationFlags &= ~OLF_IsOnReanalyzeChain;
        o = next;
    }
    chain_head = nullptr;
}

Object* Dflow_ReanalyzeChainHead(void) { return chain_head; }

void RegisterObjectToReanalyze(Object* o)
{
    if (opt_dflow_ppc) {
        /* membership by the chain mark: an Object only marked invalid, as
         * the on-demand mode after allocation leaves them all, may join */
        if (o->LocationFlags & OLF_IsOnReanalyzeChain) {
            if (on_chain(o))
                return;
            DFLOW_ERROR("再解析対象変数チェインに登録されていない");
        }
        if (o->PrevInvalid || o->NextInvald)
            DFLOW_ERROR("再解析対象変数チェインに既に入っている？");
    } else if (Obj_Is(o, OF_IsInvalid)) {
        if (on_chain(o))
            return;
        DFLOW_ERROR("再解析対象変数チェインに登録されていない");
    }
    o->LocationFlags |= OLF_IsOnReanalyzeChain;
    o->ObjectFlags = (o->ObjectFlags | OF_IsInvalid) & ~OF_LiveOutIsValid;
    o->RefFlags &= ~ORF_ReachingDefsAreValid;
    o->NextInvald = chain_head;
    if (chain_head)
        chain_head->PrevInvalid = o;
    o->PrevInvalid = nullptr;
    chain_head = o;
    if (Dflow_RegisterAliasObjectBeforeAlloc() && !Lopt_AfterGRA)
        register_aliases(o);
    if (Dflow_RegisterAliasObjectAfterAlloc() && o->Kind == OBJ_REGISTER)
        register_register_parts(o);
}

void Remove_Object_From_Reanalyze_Chain(Object* o)
{
    if (!Obj_Is(o, OF_IsInvalid)) {
        if (o->PrevInvalid || o->NextInvald)
            DFLOW_ERROR("再解析対象変数チェインに入っている？");
        return;
    }
    o->ObjectFlags &= ~OF_IsInvalid;
    if (opt_dflow_ppc && !(o->LocationFlags & OLF_IsOnReanalyzeChain)) {
        if (o->PrevInvalid || o->NextInvald)
            DFLOW_ERROR("再解析対象変数チェインに既に入っている？");
        return;
    }
    o->LocationFlags &= ~OLF_IsOnReanalyzeChain;
    if (o == chain_head) {
        chain_head = o->NextInvald;
        if (chain_head)
            chain_head->PrevInvalid = nullptr;
    } else {
        if (o->PrevInvalid)
            o->PrevInvalid->NextInvald = o->NextInvald;
        if (o->NextInvald)
            o->NextInvald->PrevInvalid = o->PrevInvalid;
    }
    o->NextInvald = o->PrevInvalid = nullptr;
}

void Mark_Object_To_Reanalyze(Object* o)
{
    o->ObjectFlags = (o->ObjectFlags | OF_IsInvalid) & ~OF_LiveOutIsValid;
    o->RefFlags &= ~ORF_ReachingDefsAreValid;
}

bool Dflow_RegisterAliasObjectBeforeAlloc(void)
{
    return opt_dflow_register_alias_object_before_alloc && !registering_all;
}
bool Dflow_RegisterAliasObjectAfterAlloc(void) { return opt_dflow_register_alias_object_after_alloc && !registering_all; }

void Register_All_Objects_To_Reanalyze(void)
{
    /* every Object goes on the chain anyway: the walks of the related ones
     * only cost time */
    registering_all = opt_dflow_improve_register_all_objects_to_reanalyze != 0;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            RegisterObjectToReanalyze(o);
    registering_all = false;
    /* every Object's reaching definitions are stale now: their copies go */
    if (DflowMemSectionForReachingDefs) {
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                rb->ReachingDefs = nullptr;
        FlushMemSection(DflowMemSectionForReachingDefs);
    }
}

/* After allocation the allocator may leave dependences to be found on demand:
 * every Object is stale, and none waits for a batch. */
void Register_All_Objects_To_Be_Invalid_But_Not_Reanalyze(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            Mark_Object_To_Reanalyze(o);
}

void Reanalyze_Registered_Objects(void)
{
    if (!Dflow_IsActive)
        return;
    /* a batch reaches only the Objects on the chain: an invalid one off it
     * would keep its stale chains */
    if (opt_dflow_test)
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            if (Obj_Is(o, OF_IsInvalid) && o != chain_head && !o->PrevInvalid)
                DFLOW_ERROR("再解析対象チェインに入っていない");
            /* a reference taken out of the IL keeps no dependence a
             * motion could still read */
            for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
                if (RP(n)->DependenceList)
                    DFLOW_ERROR("ILに継っていないのに依存がある");
        }
    CflowUpdateScope(1);
    if (!work_section)
        CreateMemSection(&work_section, "&dflow_work_memsection");
    BitSet* dependences = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    /* the alias references of the Objects on the chain are made again */
    BitSet* chain = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    for (Object* o = chain_head; o; o = o->NextInvald)
        if (o->ObjectNo >= 0 && (uint32_t)o->ObjectNo < BitSet_Size(chain))
            BitSet_Add(chain, (uint32_t)o->ObjectNo);
    const Dflow_TrueRefsCacheScope true_refs;
    /* the remakes only add and take away reference nodes, and each one's
     * placement indexes serve the next */
    std::optional<Dflow_PlacementIndexScope> placement;
    placement.emplace();
    for (Object* o = chain_head; o;) {
        Object* next = o->NextInvald;
        if (!Obj_Ref(o, ORF_IsAliasFree) && Dflow_ImmediateUpdates)
            Remake_Alias_RefPoints_Of_Object(o, chain);
        Refresh_RefBlocks_Of_Object(o, 0);
        if (o->AnalysisLevel == FULL_DEPENDENCE) {
            for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                if (!RB_Is(rb, RBF_RefPointIsOmitted))
                    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                        Delete_Dependences_Of_Node(n);
            BitSet_Add(dependences, (uint32_t)o->ObjectNo);
        }
        o->ObjectFlags &= ~OF_IsInvalid;
        o->LocationFlags &= ~OLF_IsOnReanalyzeChain;
        o->NextInvald = o->PrevInvalid = nullptr;
        o = next;
    }
    chain_head = nullptr;
    placement.reset();
    Make_Dependence_Chains(FLOW_DEPENDENCE, dependences);
    Protect_Defs_Reaching_Directive_Loops();
    Protect_Defs_Of_Prohibited_Objects();
    if (opt_dflow_test)
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->ObjectNo >= 0 && (uint32_t)o->ObjectNo < BitSet_Size(dependences) &&
                BitSet_Contains(dependences, (uint32_t)o->ObjectNo) &&
                (Obj_Is(o, OF_IsInvalid) || (o->LocationFlags & OLF_IsOnReanalyzeChain) || o->NextInvald ||
                 o->PrevInvalid))
                DFLOW_ERROR("再解析済みになっていない");
    FlushMemSection(work_section);
}

void Reanalyze_Object_Now(Object* o)
{
    if (Obj_Is(o, OF_IsInvalid))
        Remove_Object_From_Reanalyze_Chain(o);
    Object* saved = chain_head;
    chain_head = nullptr;
    RegisterObjectToReanalyze(o);
    Reanalyze_Registered_Objects();
    chain_head = saved;
}
