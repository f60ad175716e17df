/*
 * Variablization of array elements and pointer references.  In an innermost
 * loop, an element whose address does not change in the loop and that the
 * loop stores to is kept in a temporary: the temporary is loaded at the end of
 * the preheader, every reference of the loop uses it, and it is stored back at
 * the top of every block the loop exits to.  Elements are taken only when the
 * array data flow gives their references known subscript vectors; then, for a
 * loop with array dependence information, equal references are commoned
 * within an iteration and across iterations (VarCommon, VarInterIteration).
 *
 * A temporary stored at an exit holds the element's value only on the ways
 * that come from the loop: an exit whose outside block is reached from
 * elsewhere too refuses the loop's loop-invariant form.
 */
#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/pass_runner.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/algebra.h"
#include "MOPT/code_motion.h"
#include "MOPT/deadcode.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "MOPT/variable.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

const VarArrayInfo VarArrayDataFlow = { Loop_Has_Array_DEP_Info, Create_All_Array_DEP_Info_In_Loop_For_MOPT,
    Delete_All_Array_DEP_Info_In_Loop, Ref_Has_SNF_Vector, Get_SNF_Vector_Of_Ref, SNF_Vector_Dimension,
    SNF_Vector_Element, Make_Node_Of_Form, ENF_Constant_Difference, Array_Dependence_Test,
    ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector };
const VarArrayInfo* VarArrayQueries = &VarArrayDataFlow;

ReducListCell* VarIndexList;
ReducListCell* VarIndirectList;
Loop* VarCurrentLoop;
int32_t VarOrdered;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Variable", line, 1, text, nullptr); }

RefPointList* copied_refs;

bool is_index(const ILNode* n)
{
    if (!n) return false;
    const int32_t k = IL_Kind(n);
    return k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_SUBSCRIPT_INDEX;
}

int32_t type_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }

bool is_volatile(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0; }

BBlock* block_of(const ILNode* n) { return IL_GetBBlockOfNode(n); }

bool in_loop(const BBlock* b, const Loop* l) { return b && b->Ext && b->Ext->BelongingLoop == l; }

Object* object_of(const ILNode* ref) { return ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr; }

/* The array reference of a node of the set is the reference. */
bool is_ref_of_set(const ILNode* ref, ILNode* const* set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (IL_Op(set[i], 3) == ref) return true;
    return false;
}

/* Every OPT_ID or OPT_TEMP leaf of a tree copied into the preheader takes the
 * definitions that reach the preheader's exit. */
void link_copied_tree(ILNode* tree)
{
    if (!tree) return;
    const int32_t k = IL_Kind(tree);
    if ((k == IL_OPT_ID || k == IL_OPT_TEMP) && object_of(tree)) {
        BBlock* pre = VarCurrentLoop->LoopPreheader;
        Object* o = object_of(tree);
        if (Outside_Def_Reaches_BBlock_Exit(pre, o)) RP(tree)->RefFlagWord |= RF_HasDependenceFromOutside;
        if (RefPointList* defs = ReachingDefs_At_BBlock_Exit(pre, o)) {
            for (RefPointListCell* c = defs->First; c; c = c->NextCell)
                Add_Dependence(c->RefNode, tree, FLOW_DEPENDENCE);
            Free_RefPoint_List(&defs);
            if (Obj_Is(o, OF_HasAlias) && copied_refs) {
                bool known = false;
                for (RefPointListCell* c = copied_refs->First; c && !known; c = c->NextCell)
                    known = object_of(c->RefNode) == o;
                if (!known) Add_To_RefPoint_List(tree, copied_refs);
            }
        }
    }
    IL_ForEachChild(tree, [](ILNode* c) { link_copied_tree(c); });
}

/* The reading copy of an access: a copied store target reads. */
void make_reading(ILNode* tree)
{
    if (!tree) return;
    if (Dflow_IsRefNode(tree) && RP(tree) && RP_IsDef(RP(tree))) {
        RP_SetKind(RP(tree), REF_USE);
        RP(tree)->RefFlagWord &= ~RF_IsKillingDef;
    }
    IL_ForEachChild(tree, make_reading);
}

/* (An exit edge's first block is the one outside the loop.)  Every exit
 * edge's outside block is entered from the loop alone. */
bool exits_are_private(const Loop* l)
{
    if (!l->ExitEdgeList) return false;
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        if (!e->first || BBlock_NumPred(e->first) != 1) return false;
    return true;
}

/* At the top of every outside block of an exit: a copy of target = value,
 * where the value is USE t (or ADD(copy of u, USE t) for an accumulation);
 * the uses of t take the given definitions. */
void store_at_exits(const ILNode* target, const ILNode* accumulated, Object* t, ILNode* const* defs, int32_t count)
{
    for (const EdgeListNode* e = VarCurrentLoop->ExitEdgeList; e; e = e->next) {
        ILNode* x = Var_CopyTree(target);
        ILNode* use = Var_NewUse(t);
        ILNode* value = use;
        if (accumulated) {
            ILNode* u = Var_CopyTree(accumulated);
            value = IL_NewNode(IL_ADD);
            const TypePair type = IL_GetNodeType(target);
            IL_SetNodeType(value, type.Attribute, type.TypeCode);
            IL_SetOp(value, 1, u);
            IL_SetParent(u, value);
            IL_SetOp(value, 2, use);
            IL_SetParent(use, value);
        }
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, x);
        IL_SetParent(x, assign);
        IL_SetOp(assign, 2, value);
        IL_SetParent(value, assign);
        BBlock_InsertStmt(nullptr, assign, e->first, 1);
        Register_RefPoints_Of_Tree(assign);
        for (int32_t i = 0; i < count; ++i) Add_Dependence(defs[i], use, FLOW_DEPENDENCE);
    }
}

/* The subscript of an index node is invariant in the loop (or absent). */
bool invariant_subscript(ILNode* x)
{
    ILNode* s = IL_Op(x, 2);
    return !s || IsInvariantExpression(&s, VarCurrentLoop) == INV_INVARIANT;
}

/* Every reference to the Object in the blocks whose innermost loop is the
 * current loop is r or the reference of a node in E. */
bool refs_are_only(Object* o, const ILNode* r, ILNode* const* e, int32_t count)
{
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        if (!in_loop(n->block, VarCurrentLoop)) continue;
        RefBlock* rb = Get_RefBlock_Of_Object(o, n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef)
            if (q != r && !is_ref_of_set(q, e, count)) return false;
    }
    return true;
}

std::vector<ILNode*> equal_candidates(ReducListCell* list, const ILNode* x)
{
    std::vector<ILNode*> e;
    for (ReducListCell* c = list; c; c = c->Next)
        if (c->Item != x && IsSameExpressionTree(static_cast<ILNode*>(c->Item), x))
            e.push_back(static_cast<ILNode*>(c->Item));
    return e;
}

/* The loop-invariant form: x (an assignment target) kept in t. */
void variablize(ILNode* x, const std::vector<ILNode*>& equal)
{
    Object* element = object_of(IL_Op(x, 3));
    Object* t = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoad(x, &t);
    ILNode* loop_def = Var_NewDef(t);
    ILNode* defs[2] = { pre_def, loop_def };
    for (ILNode* u : equal) {
        ILNode* use = Var_NewUse(t);
        Var_ReplaceReference(u, use);
        Add_Dependence(pre_def, use, FLOW_DEPENDENCE);
        Add_Dependence(loop_def, use, FLOW_DEPENDENCE);
    }
    store_at_exits(x, nullptr, t, defs, 2);
    Var_ReplaceReference(x, loop_def);
    RegisterObjectToReanalyze(t);
    RegisterObjectToReanalyze(element);
}

/* The ordered form's recurrence: a[k] = a[k] + e kept as t = t + e with t
 * starting at zero, the sum added back at every exit. */
bool accumulation_shape(const ILNode* r)
{
    if (!r || !RP(r) || RP_Type(RP(r)) != PARTIAL_REF) return false;
    ILNode* y = IL_ParentThroughLinks(r);
    if (!is_index(y) || IL_Op(y, 3) != r) return false;
    ILNode* p = IL_ParentThroughLinks(y);
    if (!p) return false;
    if (RP_Kind(RP(r)) == REF_DEFINE) {
        if (IL_Kind(p) != IL_ASSIGN || IL_Op(p, 1) != y) return false;
        const ILNode* v = IL_Op(p, 2);
        if (!v) return false;
        return ((IL_Kind(v) == IL_ADD || IL_Kind(v) == IL_SUB) && IsSameExpressionTree(IL_Op(v, 1), y))
            || (IL_Kind(v) == IL_ADD && IsSameExpressionTree(IL_Op(v, 2), y));
    }
    if (RP_Kind(RP(r)) != REF_USE) return false;
    const bool operand = (IL_Kind(p) == IL_ADD && (IL_Op(p, 1) == y || IL_Op(p, 2) == y))
        || (IL_Kind(p) == IL_SUB && IL_Op(p, 1) == y);
    ILNode* a = operand ? IL_ParentThroughLinks(p) : nullptr;
    return a && IL_Kind(a) == IL_ASSIGN && IL_Op(a, 2) == p && IsSameExpressionTree(IL_Op(a, 1), y);
}

void try_accumulation(ILNode* d, ILNode* u)
{
    if (!IsAlgebraArithType(d)) return;
    ILNode* r = IL_Op(d, 3);
    Object* o = object_of(r);
    if (!accumulation_shape(r)) return;
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(o, n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef)
            if (!accumulation_shape(q)) return;
    }
    ILNode* parent = IL_ParentThroughLinks(u);
    if (IL_Kind(parent) != IL_ADD && IL_Op(parent, 2) == u) fail(__LINE__, "漸化式の判定が誤っている");
    ILNode* zero = type_kind(d) == ATTR_KIND_INTEGER ? MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 0)
                                                     : MakeFloatConstNode(NodeAttrCode(d), 0.0);
    Object* t = nullptr;
    ILNode* pre_def = nullptr;
    ILNode* assign = MakeTempAssign(d, &t, &pre_def);
    IL_SetOp(assign, 2, zero);
    IL_SetParent(zero, assign);
    AppendToPreheader(assign);
    ILNode* loop_def = Var_NewDef(t);
    ILNode* use = Var_NewUse(t);
    ILNode* defs[2] = { pre_def, loop_def };
    store_at_exits(d, u, t, defs, 2);
    Var_ReplaceReference(u, use);
    Add_Dependence(pre_def, use, FLOW_DEPENDENCE);
    Add_Dependence(loop_def, use, FLOW_DEPENDENCE);
    Var_ReplaceReference(d, loop_def);
    RegisterObjectToReanalyze(t);
    RegisterObjectToReanalyze(o);
}

/* The definitions and the uses among the candidates equal to x, each in
 * execution order. */
void split_equal(const ILNode* x, std::vector<ILNode*>* defs, std::vector<ILNode*>* uses)
{
    std::vector<ILNode*> all = equal_candidates(VarIndexList, x);
    all.push_back(const_cast<ILNode*>(x));
    for (ILNode* n : all) {
        std::vector<ILNode*>* v = IsAssignDestination(n) ? defs : uses;
        auto at = v->begin();
        while (at != v->end() && !Var_IsBefore(n, *at)) ++at;
        v->insert(at, n);
    }
}

/* Every definition of the Object in the loop (neither USE nor ADDRESS_REF)
 * belongs to a node of D or certainly addresses another element than x. */
bool other_defs_differ(Object* o, const ILNode* x, const std::vector<ILNode*>& d)
{
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(o, n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef) {
            const int32_t k = RP_Kind(RP(q));
            if (k == REF_USE || k == REF_ADDRESS) continue;
            if (is_ref_of_set(q, d.data(), (int32_t)d.size())) continue;
            ILNode* p = IL_ParentThroughLinks(q);
            if (!p) return false;
            if (!is_index(p) || IL_Op(p, 3) != q || IL_Kind(p) != IL_Kind(x) || !Var_IsOtherElement(p, x)) return false;
        }
    }
    return true;
}

/* The ordered form: every definition of D defines t, every use of U reads
 * it. */
bool variablize_ordered(ILNode* x)
{
    std::vector<ILNode*> d, u;
    VarOrdered = 1;
    split_equal(x, &d, &u);
    VarOrdered = 0;
    for (ILNode* use : u)
        if (Var_UseDependsOutsideSet(use, d.data(), (int32_t)d.size())) {
            if (opt_mopt_variable_for_recurrence && d.size() == 1 && u.size() == 1) try_accumulation(d[0], u[0]);
            return false;
        }
    for (ILNode* def : d)
        if (Var_DependsOutsideSet(def, u.data(), (int32_t)u.size())) return false;
    Object* element = object_of(IL_Op(x, 3));
    if (Var_AliasReferencedInLoop(element)) return false;
    if (u.empty() && !other_defs_differ(element, x, d)) return false;
    /* the dependence lists need not hold every pair of element references:
     * any other reference of the Object in the loop must address another
     * element for certain */
    std::vector<ILNode*> group = d;
    group.insert(group.end(), u.begin(), u.end());
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(element, n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef) {
            if (is_ref_of_set(q, group.data(), (int32_t)group.size())) continue;
            ILNode* p = IL_ParentThroughLinks(q);
            if (!p || !is_index(p) || IL_Op(p, 3) != q || IL_Kind(p) != IL_Kind(x) || !Var_IsOtherElement(p, x))
                return false;
        }
    }
    Object* t = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoad(x, &t);
    std::vector<ILNode*> defs { pre_def };
    for (size_t i = 0; i < d.size(); ++i) defs.push_back(Var_NewDef(t));
    store_at_exits(x, nullptr, t, defs.data(), (int32_t)defs.size());
    for (ILNode* use : u) {
        ILNode* leaf = Var_NewUse(t);
        Var_ReplaceReference(use, leaf);
        for (ILNode* def : defs) Add_Dependence(def, leaf, FLOW_DEPENDENCE);
    }
    for (size_t i = 0; i < d.size(); ++i) Var_ReplaceReference(d[i], defs[i + 1]);
    RegisterObjectToReanalyze(element);
    Reanalyze_Object_Now(t);
    return true;
}

/* One index candidate in the loop-invariant form; true when it changed the
 * loop. */
bool variablize_index(ILNode* x)
{
    if (!IsAssignDestination(x) || !IL_Op(x, 1) || IL_Kind(IL_Op(x, 1)) != IL_ARRAY_BASE || !invariant_subscript(x))
        return false;
    ILNode* r = IL_Op(x, 3);
    if (VarArrayQueries->LoopHasDepInfo(VarCurrentLoop) && VarArrayQueries->RefHasSnf(r)) return variablize_ordered(x);
    const std::vector<ILNode*> e = equal_candidates(VarIndexList, x);
    std::vector<ILNode*> refs;
    for (ILNode* n : e) refs.push_back(n);
    if (!Is_Unique_Def_Of_Object_In_Loop(r, VarCurrentLoop)
        || !refs_are_only(object_of(r), r, refs.data(), (int32_t)refs.size()))
        return false;
    variablize(x, e);
    return true;
}

bool variablize_indirect(ILNode* x)
{
    if (!IsAssignDestination(x)) return false;
    ILNode* a = IL_Op(x, 1);
    if (!a || IsInvariantExpression(&a, VarCurrentLoop) != INV_INVARIANT) return false;
    ILNode* r = IL_Op(x, 3);
    const std::vector<ILNode*> e = equal_candidates(VarIndirectList, x);
    if (!Is_Unique_Def_Of_Object_In_Loop(r, VarCurrentLoop)
        || !refs_are_only(object_of(r), r, e.data(), (int32_t)e.size()))
        return false;
    variablize(x, e);
    return true;
}

void variablize_invariants(void)
{
    std::vector<const ILNode*> tried;
    auto was_tried = [&tried](const ILNode* n) {
        for (const ILNode* t : tried)
            if (t == n) return true;
        return false;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (ReducListCell* c = VarIndexList; c && !changed; c = c->Next) {
            ILNode* x = static_cast<ILNode*>(c->Item);
            if (was_tried(x)) continue;
            tried.push_back(x);
            changed = variablize_index(x);
        }
        for (ReducListCell* c = VarIndirectList; c && !changed; c = c->Next) {
            ILNode* x = static_cast<ILNode*>(c->Item);
            if (was_tried(x)) continue;
            tried.push_back(x);
            changed = variablize_indirect(x);
        }
    }
}

/* Whether the reference's subscript vector is known and free of volatile and
 * unoptimizable variables. */
bool known_subscripts(const ILNode* r)
{
    void* v = VarArrayQueries->GetSnf(r);
    if (!v || v == SNF_UNKNOWN) return false;
    const int32_t n = VarArrayQueries->Dimension(v);
    for (int32_t d = 1; d <= n; ++d) {
        void* form = VarArrayQueries->Element(v, d);
        if (!form || form == SNF_UNKNOWN) return false;
        ILNode* e = VarArrayQueries->MakeEnf(form);
        if (!e) return false;
        const bool bad = TreeHasUnoptimizableRef(e);
        IL_FreeTree(e);
        if (bad) return false;
    }
    return true;
}

} // namespace

bool Var_TakesCandidate(const ILNode* node, bool index)
{
    const ILNode* r = IL_Op(node, 3);
    Object* o = object_of(r);
    if (!o || o->AnalysisLevel == UNOPTIMIZABLE || IsDefinedInLoopHeader(o) || is_volatile(node)) return false;
    if (!known_subscripts(r)) return false;
    if (opt_mopt_variable_only_for_local_variable_inter_bb && TreeHasGlobalObjectRef(node)) return false;
    if (RP_Kind(RP(r)) == REF_ADDRESS) return false;
    const int32_t k = type_kind(node);
    if (k != ATTR_KIND_INTEGER && k != ATTR_KIND_FLOAT && (!index || k != ATTR_KIND_COMPLEX)) return false;
    if (index && IsPairAssignAccess(node)) return false;
    return true;
}

namespace {

bool takes_candidate(const ILNode* node, bool index) { return Var_TakesCandidate(node, index); }

void push_front(ReducListCell** list, ILNode* node)
{
    auto* c = static_cast<ReducListCell*>(newReducMemory(MEM_LIST));
    c->Item = node;
    c->Word1 = c->Word2 = 0;
    c->Next = *list;
    *list = c;
}

void collect_candidates(Loop* l)
{
    for (BBlockListNode* n = l->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        if (!b->Ext) continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                ILNode* p = IL_ParentThroughLinks(r);
                if (!p || IL_Op(p, 3) != r) continue;
                if (is_index(p)) {
                    if (takes_candidate(p, true) && !Var_InList(VarIndexList, p)) Var_AddIndexCandidate(p);
                } else if (IL_Kind(p) == IL_INDIRECT) {
                    if (takes_candidate(p, false) && !Var_InList(VarIndirectList, p)) push_front(&VarIndirectList, p);
                }
            }
        }
    }
}

void work_on_loop(Loop* l)
{
    const bool hopt = Hopt_PhaseListActive != 0;
    if (hopt && !CflowIsDummyLoop(l) && l->ParentLoop && CflowIsDummyLoop(l->ParentLoop))
        Hopt_UpdateSNFVectorsOfLoop(l);
    if (!CflowIsInnerMostLoop(l) || CflowIsDummyLoop(l) || !l->ExitEdgeList || !l->LoopPreheader) return;
    if (opt_mopt_skip_loop_optimization && Hopt_IsLoopOptSuppressed(l)) return;
    if (hopt) VarArrayQueries->CreateDepInfo(l);
    VarCurrentLoop = l;
    ReducCurrentLoop = l;
    VarIndexList = nullptr;
    VarIndirectList = nullptr;
    copied_refs = nullptr;
    Alloc_RefPoint_List(&copied_refs);
    collect_candidates(l);
    bool rare = false;
    int32_t blocks = 0;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next) {
        rare = rare || IsRarelyExecutedBlock(n->block);
        ++blocks;
    }
    if (!rare && (blocks <= 1 || LoopAllowsExpMove(l)) && exits_are_private(l)) variablize_invariants();
    const bool dep_info = VarArrayQueries->LoopHasDepInfo(l) != 0;
    if (dep_info) {
        Var_CommonElements(l);
        if (opt_mopt_variable_for_inter_repetition_commonning) Var_InterIteration(l);
    }
    for (RefPointListCell* c = copied_refs->First; c; c = c->NextCell)
        if (Object* o = object_of(c->RefNode))
            if (!Obj_Is(o, OF_IsInvalid)) RegisterObjectToReanalyze(o);
    Free_RefPoint_List(&copied_refs);
    Reanalyze_Registered_Objects();
    /* the loads and stores the pass made read and write the elements: they
     * need their edges before anything asks what the loop changes */
    if (dep_info && VarArrayQueries->RefreshDepInfo) VarArrayQueries->RefreshDepInfo();
    for (BBlockListNode* n = l->BBlockList; n; n = n->next) DeadCodeInBBlock(n->block);
    if (hopt) VarArrayQueries->DeleteDepInfo(l);
    VarCurrentLoop = nullptr;
}

void walk(Loop* l)
{
    for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop) walk(c);
    work_on_loop(l);
}

} // namespace

bool Var_InList(const ReducListCell* list, const ILNode* node)
{
    for (const ReducListCell* c = list; c; c = c->Next)
        if (c->Item == node) return true;
    return false;
}

void Var_RemoveFromList(ReducListCell** list, const ILNode* node)
{
    for (ReducListCell** c = list; *c;)
        if ((*c)->Item == node)
            *c = (*c)->Next;
        else
            c = &(*c)->Next;
}

bool Var_RefHasSnf(const ILNode* index) { return VarArrayQueries->RefHasSnf(IL_Op(index, 3)); }

bool Var_AliasReferencedInLoop(const Object* o)
{
    if (!o) return true;
    for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
        for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next)
            if (Get_RefBlock_Of_Object(a, n->block)) return true;
    return false;
}

ILNode* Var_CopyTree(const ILNode* tree)
{
    ILNode* copy = IL_CopyTree(tree);
    Hopt_RegisterTreeToReanalyze(copy);
    /* a copied reference repeats its source's subscript vector but none of
     * its array dependences: it gets a vector of its own, and its Object
     * the array re-analysis that gives it edges */
    IL_WalkTreePreOrder(copy, [](ILNode* n) {
        if (Dflow_IsRefNode(n) && RP(n) && RP(n)->SNF_Vector) Inherit_SNF_Vector_Of_Node(n, n);
    });
    return copy;
}

ILNode* Var_NewUse(Object* object)
{
    ILNode* u = Make_Ref_Node_Of_Object(object, REF_USE);
    RP_SetType(RP(u), TRUE_REF);
    return u;
}

ILNode* Var_NewDef(Object* object)
{
    ILNode* d = Make_Ref_Node_Of_Object(object, REF_DEFINE);
    RP_SetType(RP(d), TRUE_REF);
    RP(d)->RefFlagWord |= RF_IsKillingDef;
    return d;
}

ILNode* Var_AssignToTemp(ILNode* like, Object** t, ILNode** def)
{
    if (!*t) return MakeTempAssign(like, t, def);
    *def = Var_NewDef(*t);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, *def);
    IL_SetParent(*def, assign);
    return assign;
}

bool Var_ExecutesEveryIteration(const ILNode* index)
{
    if (!is_index(index)) fail(__LINE__, "入力ノードがindexでない");
    return IsAlwaysExecutedInLoop(block_of(index), VarCurrentLoop);
}

void Var_AddIndexCandidate(ILNode* index)
{
    if (!is_index(index)) fail(__LINE__, "indexでないノードが候補になった");
    auto* c = static_cast<ReducListCell*>(newReducMemory(MEM_LIST));
    c->Item = index;
    c->Word1 = c->Word2 = 0;
    c->Next = nullptr;
    if (!VarOrdered || !VarIndexList || Var_ExecutesEveryIteration(index)
        || !Var_ExecutesEveryIteration(static_cast<ILNode*>(VarIndexList->Item))) {
        c->Next = VarIndexList;
        VarIndexList = c;
        return;
    }
    ReducListCell* p = VarIndexList;
    while (p->Next && Var_ExecutesEveryIteration(static_cast<ILNode*>(p->Next->Item))) p = p->Next;
    c->Next = p->Next;
    p->Next = c;
}

void Var_RemoveCandidatesInTree(ILNode* tree)
{
    if (!tree) return;
    const int32_t k = type_kind(tree);
    if (IL_KindTable[IL_Kind(tree)].typed && (k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT)) {
        if (is_index(tree))
            Var_RemoveFromList(&VarIndexList, tree);
        else if (IL_Kind(tree) == IL_INDIRECT)
            Var_RemoveFromList(&VarIndirectList, tree);
    } else if (is_index(tree)) {
        Var_RemoveFromList(&VarIndexList, tree);
    }
    IL_ForEachChild(tree, [](ILNode* c) { Var_RemoveCandidatesInTree(c); });
}

void Var_ReplaceReference(ILNode* reference, ILNode* leaf)
{
    Var_RemoveCandidatesInTree(reference);
    IL_SwapNodes(reference, leaf);
    Register_RefPoints_Of_Tree(leaf);
    ReducDiscardTree(reference);
}

ILNode* Var_MakePreheaderLoad(ILNode* node, Object** object) { return Var_MakePreheaderLoadOf(node, nullptr, object); }

ILNode* Var_MakePreheaderLoadOf(ILNode* node, ILNode* prepared, Object** object)
{
    Object* t = object ? *object : nullptr;
    ILNode* def = nullptr;
    ILNode* assign = Var_AssignToTemp(node, &t, &def);
    ILNode* copy = prepared ? prepared : Var_CopyTree(node);
    make_reading(copy);
    IL_SetOp(assign, 2, copy);
    IL_SetParent(copy, assign);
    BBlock_InsertStmt(nullptr, assign, VarCurrentLoop->LoopPreheader, 0);
    Register_RefPoints_Of_Tree(assign);
    link_copied_tree(copy);
    if (object) *object = t;
    return def;
}

bool Var_IsBefore(const ILNode* a, const ILNode* b)
{
    if (!is_index(a) || !is_index(b)) fail(__LINE__, "ノード1またはノード2が不適当");
    BBlock* ba = block_of(a);
    BBlock* bb = block_of(b);
    if (!VarOrdered || ba == bb) return CflowIsStmtBefore(a, b) != 0;
    return CflowIsDominator(ba, bb) || (CflowIsPostDominator(bb, ba) && CflowDFN_No(ba) < CflowDFN_No(bb))
        || CflowIsBackwardBBlock(ba, bb);
}

namespace {

/* The dependence lists of the data flow need not join every pair of element
 * references, so every reference of the Object in the loop is looked at too:
 * one that may touch the element (a definition, an alias or a call's dummy;
 * with reads also a use) and is not certainly another element counts. */
bool depends_outside(const ILNode* node, ILNode* const* set, int32_t count, bool reads)
{
    const ILNode* r = IL_Op(node, 3);
    if (!VarArrayQueries->RefHasSnf(r)) return true;
    for (const Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
        const ILNode* q = d->OppositeSide;
        Object* o = object_of(q);
        if (o && o->Kind == OBJ_DUMMY) fail(__LINE__, "ダミー変数に依存がある");
        if (!in_loop(block_of(q), VarCurrentLoop)) continue;
        if (is_ref_of_set(q, set, count)) continue;
        return true;
    }
    Object* o = object_of(r);
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(o, n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return true;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef) {
            if (q == r || is_ref_of_set(q, set, count)) continue;
            const RefPoint* x = RP(q);
            if (!reads && RP_Kind(x) == REF_USE && RP_Type(x) != ALIAS_REF && RP_Type(x) != DUMMY_REF) continue;
            ILNode* p = IL_ParentThroughLinks(q);
            if (p && is_index(p) && IL_Op(p, 3) == q && Var_IsOtherElement(p, node)) continue;
            return true;
        }
    }
    return false;
}

} // namespace

bool Var_UseDependsOutsideSet(const ILNode* use, ILNode* const* set, int32_t count)
{
    return depends_outside(use, set, count, false);
}

bool Var_DependsOutsideSet(const ILNode* def, ILNode* const* set, int32_t count)
{
    return depends_outside(def, set, count, true);
}

namespace {

/* The value of an integer constant subscript, and the x + c shapes. */
bool int_const(const ILNode* n, int64_t* v)
{
    if (!n || IL_Kind(n) != IL_CONST || !IsIntegerAttrCode(NodeAttrCode(n))) return false;
    *v = GetInt8ValueOfConst(n);
    return true;
}

bool plus_const(const ILNode* n, const ILNode** base, int64_t* c)
{
    if (n && (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_SUB) && int_const(IL_Op(n, 2), c)) {
        if (IL_Kind(n) == IL_SUB) *c = -*c;
        *base = IL_Op(n, 1);
        return true;
    }
    *base = n;
    *c = 0;
    return false;
}

/* Two subscripts certainly differ: different constants, or one the other
 * plus a nonzero constant. */
bool subscripts_differ(const ILNode* a, const ILNode* b)
{
    int64_t va = 0, vb = 0;
    if (int_const(a, &va) && int_const(b, &vb)) return va != vb;
    const ILNode *ba = nullptr, *bb = nullptr;
    int64_t ca = 0, cb = 0;
    plus_const(a, &ba, &ca);
    plus_const(b, &bb, &cb);
    return ca != cb && ba && bb && IsSameExpressionTree(ba, bb);
}

} // namespace

bool Var_IsOtherElement(const ILNode* a, const ILNode* b)
{
    if (IL_Kind(a) != IL_Kind(b) || !IsSameExpressionTree(IL_Op(a, 1), IL_Op(b, 1))) return false;
    if (IL_Kind(a) == IL_SUBSCRIPT_INDEX) {
        const ILNode* la = IL_Op(a, 2);
        const ILNode* lb = IL_Op(b, 2);
        if (!IL_Op(a, 1) || !IL_Op(b, 1) || !la || !lb) fail(__LINE__, "SUBSCRIPT_INDEXのオペランドがない");
        if (IL_Kind(la) != IL_SUBSCRIPT_LIST || IL_Kind(lb) != IL_SUBSCRIPT_LIST)
            fail(__LINE__, "添字がSUBSCRIPT_LISTでない");
        if (IL_ListLength(la) != IL_ListLength(lb)) return true;
        const ILNode* y = IL_ListFirst(lb);
        for (const ILNode* x = IL_ListFirst(la); x; x = IL_NextElement(x), y = IL_NextElement(y))
            if (subscripts_differ(x, y)) return true;
        return false;
    }
    const ILNode* sa = IL_Op(a, 2);
    const ILNode* sb = IL_Op(b, 2);
    int64_t va = 0, vb = 0;
    const bool ca = !sa || int_const(sa, &va);
    const bool cb = !sb || int_const(sb, &vb);
    const int64_t da = IL_Word32(a, IL_WORD_BYTE), db = IL_Word32(b, IL_WORD_BYTE);
    if (ca && cb) {
        if (IL_Kind(a) == IL_BYTE_INDEX) return da + va != db + vb;
        if (IL_Kind(a) == IL_SCALE_INDEX) return GetIndexScale(a) * va + da != GetIndexScale(b) * vb + db;
        fail(__LINE__, "BYTE_INDEX, SCALE_INDEX以外");
    }
    if (IL_Kind(a) != IL_BYTE_INDEX && IL_Kind(a) != IL_SCALE_INDEX) fail(__LINE__, "BYTE_INDEX, SCALE_INDEX以外");
    return da == db && sa && sb && subscripts_differ(sa, sb);
}

void Variablization(void)
{
    if (!current_scope || !current_scope->RootLoop) return;
    Pass_Run(Hopt_Runner, nullptr, "Variablization", [] {
        if (Hopt_PhaseListActive) Reanalyze_Registered_Objects();
        CreateReducMemory(MEM_LIST);
        VarOrdered = 0;
        walk(current_scope->RootLoop);
        DeleteReducMemory(MEM_LIST);
        VarIndexList = VarIndirectList = nullptr;
        ReducCurrentLoop = nullptr;
    });
}
