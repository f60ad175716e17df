/*
 * Commonning of array elements across iterations of a one-block innermost
 * loop: a read of an element that another reference of the loop touched one
 * iteration earlier (a[i] where a[i+1] was read or stored) takes the value
 * from a temporary.  The value is carried by a copy t1 = t2 after the read,
 * or, when the later reference comes after the read, by one temporary that
 * the later reference loads.  Two carried values that feed the same ADD, MUL,
 * SUB or DIV are then merged: the operation's result is carried instead.
 * Copies cost one unit of the budget max_count_of_inter_repetition (a complex
 * value two).
 *
 * The preheader loads a read's element of the first iteration: a variable of
 * its subscript that the loop sets before the read is replaced by the value
 * that its one reaching assignment gives it.  A read whose subscript has no
 * such value at the top of the loop is left alone.  When the read is the
 * value of an optimizer temporary that only reads before the later element
 * use, that temporary carries the value without a copy.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "MOPT/variable.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

Object* object_of(const ILNode* ref) { return ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr; }

ILNode* stmt_of(const ILNode* n)
{
    ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

enum { MAX_PAIRS = 64 };
struct CarriedPair {
    ILNode* Later; /* the use of t2 */
    ILNode* Carried; /* the use of t1 */
    ILNode* LaterParent;
    ILNode* CarriedParent;
    ILNode* Copy; /* t1 = t2, none once deleted */
};
CarriedPair pairs[MAX_PAIRS];
int32_t pair_count;
int32_t budget;

int32_t cost_of(const ILNode* n)
{
    return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_COMPLEX ? 2 : 1;
}

/* the copies of a loop's references over its iterations are 64 at most,
 * whatever mopt,max_count_of_inter_repetition asks */
bool fits(int32_t k) { return budget + k <= std::min(opt_mopt_max_count_of_inter_repetition, (int32_t)64); }

/* Takes k units of the budget when they fit; false (nothing taken) otherwise. */
bool charge(int32_t k)
{
    if (!fits(k)) return false;
    budget += k;
    return true;
}

/* The known distance d from a to b (a's element in iteration k is b's in
 * iteration k + d). */
bool distance(const ILNode* a, const ILNode* b, int64_t* d)
{
    if (object_of(IL_Op(a, 3)) != object_of(IL_Op(b, 3))) return false;
    return VarArrayQueries->DependenceTest(IL_Op(a, 3), IL_Op(b, 3), d) != 0;
}

bool positive_distance(const ILNode* a, const ILNode* b)
{
    int64_t d = 0;
    return distance(a, b, &d) && d > 0;
}

void sort_by_distance(void)
{
    ReducListCell* rest = VarIndexList ? VarIndexList->Next : nullptr;
    if (!VarIndexList) return;
    VarIndexList->Next = nullptr;
    while (rest) {
        ReducListCell* r = rest;
        rest = rest->Next;
        r->Next = nullptr;
        ILNode* n = static_cast<ILNode*>(r->Item);
        if (positive_distance(static_cast<ILNode*>(VarIndexList->Item), n)) {
            r->Next = VarIndexList;
            VarIndexList = r;
            continue;
        }
        ReducListCell* p = VarIndexList;
        for (; p; p = p->Next) {
            ILNode* pn = static_cast<ILNode*>(p->Item);
            ILNode* next = p->Next ? static_cast<ILNode*>(p->Next->Item) : nullptr;
            int64_t d = 0;
            if ((next && positive_distance(next, n)) || (positive_distance(n, pn) && !(next && distance(n, next, &d))))
                break;
            if (!p->Next) break;
        }
        r->Next = p->Next;
        p->Next = r;
    }
    for (ReducListCell* c = VarIndexList; c && c->Next; c = c->Next) {
        int64_t d = 0;
        if (distance(static_cast<ILNode*>(c->Next->Item), static_cast<ILNode*>(c->Item), &d) && d == 1) c->Word2 = 1;
    }
}

ILNode* other_side(const ILNode* access)
{
    ILNode* s = IL_ParentThroughLinks(access);
    if (!s || IL_Kind(s) != IL_ASSIGN) return nullptr;
    return IL_Op(s, 1) == access ? IL_Op(s, 2) : IL_Op(s, 1);
}

bool assigns_opt_temp(const ILNode* access)
{
    const ILNode* o = other_side(access);
    return o && IL_Kind(o) == IL_OPT_TEMP;
}

/* A carried value that lands in an optimizer temporary on either side costs
   one more copy per such side; charged in order, stopping at the first that
   does not fit. */
bool charge_opt_temps(const ILNode* p, const ILNode* c, int32_t k)
{
    if (assigns_opt_temp(c) && !charge(k)) return false;
    if (assigns_opt_temp(p) && !charge(k)) return false;
    return true;
}

/* p is read or stored into a new temporary; its use in the loop. */
ILNode* later_temp(ILNode* p, Object** t2)
{
    ILNode* def = nullptr;
    ILNode* parent = IL_ParentThroughLinks(p);
    if (IsAssignDestination(p)) {
        *t2 = Var_StoreThroughTemp(p, nullptr, &def);
        return IL_Op(parent, 2);
    }
    *t2 = Var_LoadToTemp(p, nullptr, &def);
    /* the read is now the use of t2 in its old place */
    for (int32_t i = 1; i <= 3; ++i)
        if (IL_Shape(parent) >= IL_SHAPE_UNARY && IL_Shape(parent) <= IL_SHAPE_TERNARY && IL_Op(parent, i)
            && object_of(IL_Op(parent, i)) == *t2)
            return IL_Op(parent, i);
    return nullptr;
}

void record_pair(ILNode* later, ILNode* carried, ILNode* copy)
{
    if (pair_count >= MAX_PAIRS) return;
    pairs[pair_count++]
        = { later, carried, later ? IL_ParentThroughLinks(later) : nullptr, IL_ParentThroughLinks(carried), copy };
}

/* copy = t1 = USE t2 inserted after the statement of at */
ILNode* insert_copy(Object* t1, Object* t2, ILNode* at, ILNode** def_out)
{
    ILNode* def = Var_NewDef(t1);
    ILNode* use = Var_NewUse(t2);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    IL_SetOp(assign, 2, use);
    IL_SetParent(use, assign);
    BBlock_InsertStmt(stmt_of(at), assign, IL_GetBBlockOfNode(at), 0);
    Register_RefPoints_Of_Tree(assign);
    *def_out = def;
    return assign;
}

BBlock* block_of(const ILNode* n) { return IL_GetBBlockOfNode(n); }

/* The leaves of a value read by the statement s are not defined from the
 * first statement of the header up to s. */
bool value_available(const ILNode* v, const ILNode* s, ILNode* first)
{
    if (!v) return true;
    const int32_t k = IL_Kind(v);
    if (k == IL_CONST || k == IL_ARRAY_BASE) return true;
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        Object* o = object_of(v);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE
            || (opt_mopt_variable_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject)))
            return false;
        return !Def_Exists_Between_Nodes(o, first, const_cast<ILNode*>(s))
            && (first == s || !IsObjectDefinedInsideNode(o, first));
    }
    if (IL_Shape(v) != IL_SHAPE_UNARY && IL_Shape(v) != IL_SHAPE_BINARY) return false;
    return !IL_AnyChild(v, [&](const ILNode* c) { return !value_available(c, s, first); });
}

/* The value that the single reaching definition of a variable read at the
 * node gives it: an ASSIGN (a TRUE_REF) in the header before the node, whose
 * value is available at the top of the loop and has the variable's type. */
ILNode* substitute_value(ILNode* leaf, const ILNode* at, ILNode* first)
{
    /* the chain is there only for a variable of full dependence that no
     * change of this pass has put on the re-analysis chain yet */
    const Object* o = object_of(leaf);
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE || Obj_Is(o, OF_IsInvalid)) return nullptr;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(leaf, &def) || !def || !RP(def) || RP_Kind(RP(def)) != REF_DEFINE
        || RP_Type(RP(def)) != TRUE_REF)
        return nullptr;
    ILNode* s = IL_ParentThroughLinks(def);
    if (!s || IL_Kind(s) != IL_ASSIGN || IL_Op(s, 1) != def || block_of(s) != VarCurrentLoop->LoopHeader
        || block_of(at) != block_of(s) || !CflowIsStmtBefore(s, at))
        return nullptr;
    ILNode* v = IL_Op(s, 2);
    if (!v || NodeAttrCode(v) != NodeAttrCode(leaf) || !value_available(v, s, first)) return nullptr;
    return v;
}

/* The variables of the tree that change between the top of the loop and
 * the read, each with the value its definition there gives it (asked before
 * anything is copied: a copy puts its variables on the re-analysis chain);
 * false when one cannot be had. */
bool plan_substitution(ILNode* tree, const ILNode* at, ILNode* first, std::vector<std::pair<ILNode*, ILNode*>>* plan)
{
    if (!tree) return true;
    const int32_t k = IL_Kind(tree);
    if (k == IL_CONST || k == IL_ARRAY_BASE) return true;
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        if (Var_IsAvailableAtTopOf(tree, at, first)) return true;
        ILNode* v = substitute_value(tree, at, first);
        if (!v) return false;
        plan->push_back({ tree, v });
        return true;
    }
    const int32_t shape = IL_Shape(tree);
    if (shape != IL_SHAPE_LIST && shape != IL_SHAPE_UNARY && shape != IL_SHAPE_BINARY) return false;
    return !IL_AnyChild(tree, [&](ILNode* c) { return !plan_substitution(c, at, first, plan); });
}

/* The copy takes the planned values in the places of their variables. */
void apply_substitution(ILNode* original, ILNode* copy, const std::vector<std::pair<ILNode*, ILNode*>>& plan)
{
    if (!original || !copy) return;
    for (const auto& [leaf, value] : plan)
        if (leaf == original) {
            ILNode* v = Var_CopyTree(value);
            IL_SwapNodes(copy, v);
            IL_FreeTree(copy);
            return;
        }
    /* the original and its copy side by side; the planning took no ternary node */
    if (IL_Shape(original) == IL_SHAPE_TERNARY)
        return;
    IL_AllChildPairs(original, copy, [&](ILNode* o, ILNode* c) {
        apply_substitution(o, c, plan);
        return true;
    });
}

/* The copy of c for the preheader: its element in the first iteration; null
 * when its address cannot be had at the top of the loop. */
ILNode* first_iteration_copy(ILNode* c)
{
    ILNode* first = BBlock_GetEndStmt(VarCurrentLoop->LoopHeader, 1);
    if (!first) return nullptr;
    std::vector<std::pair<ILNode*, ILNode*>> plan;
    if (!plan_substitution(IL_Op(c, 1), c, first, &plan) || !plan_substitution(IL_Op(c, 2), c, first, &plan))
        return nullptr;
    ILNode* copy = Var_CopyTree(c);
    apply_substitution(IL_Op(c, 1), IL_Op(copy, 1), plan);
    apply_substitution(IL_Op(c, 2), IL_Op(copy, 2), plan);
    return copy;
}

bool carry_with_copy(ILNode* p, ILNode* c, ILNode* first_copy)
{
    const int32_t k = cost_of(p);
    if (!charge(k)) return false;
    if (!charge_opt_temps(p, c, k)) return false;
    Object* t1 = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoadOf(c, first_copy, &t1);
    Object* t2 = nullptr;
    ILNode* later = later_temp(p, &t2);
    ILNode* copy_def = nullptr;
    ILNode* copy = insert_copy(t1, t2, c, &copy_def);
    ILNode* use = Var_NewUse(t1);
    Var_ReplaceReference(c, use);
    Add_Dependence(pre_def, use, FLOW_DEPENDENCE);
    Add_Dependence(copy_def, use, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t1);
    RegisterObjectToReanalyze(t2);
    record_pair(later, use, copy);
    return true;
}

/* The optimizer temporary T that c's statement T = c assigns can carry the
 * value itself: that statement is T's only definition, T has the type of c,
 * and every other reference to T is a read, in the loop's block after c's
 * statement and before p's (where T takes p's element), reached by that
 * definition alone.  The read of the next iteration's c then finds T holding
 * it, so the statement goes and no copy costs the budget.  Null when T
 * cannot be reused. */
Object* reusable_temp(const ILNode* p, const ILNode* c)
{
    ILNode* s = IL_ParentThroughLinks(c);
    if (!s || IL_Kind(s) != IL_ASSIGN || IL_Op(s, 2) != c) return nullptr;
    ILNode* def = IL_Op(s, 1);
    Object* t = object_of(def);
    if (!def || IL_Kind(def) != IL_OPT_TEMP || !t || Obj_Is(t, OF_HasAlias) || Obj_Is(t, OF_IsInvalid)
        || NodeAttrCode(def) != NodeAttrCode(c) || RP_Type(RP(def)) != TRUE_REF
        || !Is_Unique_Def_Of_Object_In_Loop(def, VarCurrentLoop))
        return nullptr;
    for (const RefBlock* rb = t->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->BBlock != block_of(c) || RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return nullptr;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef) {
            if (q == def) continue;
            ILNode* from = nullptr;
            if (RP_Kind(RP(q)) != REF_USE || !CflowIsStmtBefore(s, q) || !CflowIsStmtBefore(q, p)
                || CflowIsSameStmt(q, p) || !Get_Flow_Dep_Chain(q, &from) || from != def)
                return nullptr;
        }
    }
    return t;
}

bool carry_in_place(ILNode* p, ILNode* c, ILNode* first_copy)
{
    const int32_t k = cost_of(p);
    Object* t = reusable_temp(p, c);
    const bool reused = t != nullptr;
    if (!reused && assigns_opt_temp(c) && !charge(k)) return false;
    if (assigns_opt_temp(p) && !charge(k)) return false;
    /* the preheader gives t the element of the first iteration: a copy of
     * T = c there when T is reused */
    ILNode* pre_def = Var_MakePreheaderLoadOf(c, first_copy, &t);
    ILNode* p_def = nullptr;
    if (IsAssignDestination(p)) {
        Var_StoreThroughTemp(p, t, &p_def);
    } else {
        ILNode* parent_stmt = stmt_of(p);
        p_def = Var_NewDef(t);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, p_def);
        IL_SetParent(p_def, assign);
        ILNode* copy = Var_CopyTree(p);
        IL_SetOp(assign, 2, copy);
        IL_SetParent(copy, assign);
        BBlock_InsertStmt(parent_stmt, assign, IL_GetBBlockOfNode(p), 1);
        Register_RefPoints_Of_Tree(assign);
        ILNode* use = Var_NewUse(t);
        Var_ReplaceReference(p, use);
        Add_Dependence(p_def, use, FLOW_DEPENDENCE);
    }
    if (ILNode* s = reused ? IL_ParentThroughLinks(c) : nullptr) {
        /* T = c would read T itself now */
        RegisterObjectToReanalyze(object_of(IL_Op(c, 3)));
        Var_RemoveCandidatesInTree(s);
        Delete_Dependences_Of_Tree(s);
        BBlock_DeleteStmt(s, 1);
    } else {
        ILNode* use = Var_NewUse(t);
        Var_ReplaceReference(c, use);
        Add_Dependence(pre_def, use, FLOW_DEPENDENCE);
        Add_Dependence(p_def, use, FLOW_DEPENDENCE);
    }
    RegisterObjectToReanalyze(t);
    return true;
}

/* A reference that may change an element: a definition, or a read through
 * an alias or a call's dummy. */
bool may_change(const ILNode* q)
{
    const RefPoint* x = RP(q);
    return RP_IsDef(x) || RP_Type(x) == ALIAS_REF || RP_Type(x) == DUMMY_REF;
}

/* Between p's access in one iteration and c's read in the next lies the
 * whole loop: something there other than p itself (and the reads' own
 * accesses) that may change an element of c's array, or whatever the
 * dependences of c or p reach in the loop, may change the carried element. */
bool changed_elsewhere(const ILNode* p, const ILNode* c)
{
    const ILNode* pr = IL_Op(p, 3);
    const ILNode* cr = IL_Op(c, 3);
    if (Var_AliasReferencedInLoop(object_of(cr))) return true;
    for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(object_of(cr), n->block);
        if (!rb) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return true;
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef)
            if (q != pr && q != cr && may_change(q)) return true;
    }
    for (const ILNode* r : { pr, cr })
        for (const Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
            const ILNode* q = d->OppositeSide;
            Object* o = object_of(q);
            if (o && o->Kind == OBJ_DUMMY)
                LogicalError("MOPT/Variable", __LINE__, 1, "ダミー変数に依存がある", nullptr);
            const BBlock* qb = block_of(q);
            if (q != pr && q != cr && o && qb && qb->Ext && qb->Ext->BelongingLoop == VarCurrentLoop && may_change(q))
                return true;
        }
    return false;
}

void carry_from_previous(ReducListCell* rec)
{
    ILNode* c = static_cast<ILNode*>(rec->Item);
    if (!Var_RefHasSnf(c)) return;
    ILNode* p = nullptr;
    for (ReducListCell* e = VarIndexList; e; e = e->Next) {
        ILNode* n = static_cast<ILNode*>(e->Item);
        int64_t d = 0;
        if (n != c && block_of(n) == block_of(c) && distance(n, c, &d) && d == 1 && (!p || CflowIsStmtBefore(p, n)))
            p = n;
    }
    if (!p || changed_elsewhere(p, c)) return;
    /* the preheader's copy of c reads c's element of the first iteration */
    ILNode* first_copy = first_iteration_copy(c);
    if (!first_copy) return;
    bool done = false;
    const bool p_after = !CflowIsStmtBefore(p, c) && !CflowIsSameStmt(p, c);
    if (!IsAssignDestination(p)) {
        if (p_after) {
            if (!Var_ConflictBetween(IL_Op(c, 3), nullptr, true)
                && !Var_ConflictBetween(IL_Op(c, 3), IL_Op(p, 3), false))
                done = carry_in_place(p, c, first_copy);
        } else if (!Var_ConflictBetween(IL_Op(c, 3), nullptr, true)) {
            done = carry_with_copy(p, c, first_copy);
        }
    } else {
        ILNode* set[1] = { p };
        if (!Var_UseDependsOutsideSet(c, set, 1))
            done = CflowIsStmtBefore(p, c) && !CflowIsSameStmt(p, c) ? carry_with_copy(p, c, first_copy)
                                                                     : carry_in_place(p, c, first_copy);
    }
    if (!done) IL_FreeTree(first_copy);
}

bool combinable(const ILNode* a, const ILNode* b, const CarriedPair& e)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b)) return false;
    const int32_t k = IL_Kind(a);
    if (k == IL_ADD || k == IL_MUL) return true;
    if (k != IL_SUB && k != IL_DIV) return false;
    return (IL_Op(a, 1) == e.Later) == (IL_Op(b, 1) == e.Carried);
}

void combine_operation(ILNode* a, ILNode* b)
{
    const int32_t k = cost_of(a);
    budget += k;
    Object* t3 = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoad(b, &t3);
    ILNode* t4_def = nullptr;
    Object* t4 = nullptr;
    ILNode* assign = MakeTempAssign(a, &t4, &t4_def);
    ILNode* copy = Var_CopyTree(a);
    IL_SetOp(assign, 2, copy);
    IL_SetParent(copy, assign);
    BBlock_InsertStmt(stmt_of(a), assign, IL_GetBBlockOfNode(a), 1);
    Register_RefPoints_Of_Tree(assign);
    ILNode* later = Var_NewUse(t4);
    Var_ReplaceReference(a, later);
    Add_Dependence(t4_def, later, FLOW_DEPENDENCE);
    ILNode* copy_def = nullptr;
    ILNode* copy_stmt = insert_copy(t3, t4, b, &copy_def);
    ILNode* carried = Var_NewUse(t3);
    Var_ReplaceReference(b, carried);
    Add_Dependence(pre_def, carried, FLOW_DEPENDENCE);
    Add_Dependence(copy_def, carried, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t3);
    RegisterObjectToReanalyze(t4);
    record_pair(later, carried, copy_stmt);
}

void combine_pairs(void)
{
    if (pair_count < 2) return;
    for (int32_t i = 0; i + 1 < pair_count; ++i) {
        CarriedPair& e = pairs[i];
        if (!e.Copy || !e.LaterParent || !fits(cost_of(e.LaterParent))) continue;
        ILNode* a = e.LaterParent;
        ILNode* b = e.CarriedParent;
        if (!combinable(a, b, e)) continue;
        for (int32_t j = i + 1; j < pair_count; ++j) {
            CarriedPair& f = pairs[j];
            if (!f.Copy || f.LaterParent != a || f.CarriedParent != b) continue;
            ILNode* copy_i = e.Copy;
            ILNode* copy_j = f.Copy;
            e.Copy = f.Copy = nullptr;
            combine_operation(a, b);
            BBlock_DeleteStmt(copy_i, 1);
            BBlock_DeleteStmt(copy_j, 1);
            break;
        }
    }
}

} // namespace

void Var_InterIteration(Loop* loop)
{
    /* one block; the loop optimizer's loops may have a second one after the
     * body's first, where the reads are carried */
    int32_t blocks = 0;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) ++blocks;
    if (blocks < 1 || blocks > (Hopt_PhaseListActive ? 2 : 1)) return;
    BBlock* b = Hopt_PhaseListActive ? Hopt_GetLoopBodyFirstBBlock(loop) : loop->BBlockList->block;
    if (!b || !b->Ext || b->Ext->BelongingLoop != loop || !IsAlwaysExecutedInLoop(b, loop)) return;
    int32_t count = 0;
    ResetFloatRefCount(&count);
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b)) CountFloatRegisterRefs(&count, loop, IL_Op(h, 1));
    if (count > opt_mopt_max_count_of_fr_for_variable) return;
    pair_count = 0;
    budget = 0;
    sort_by_distance();
    std::vector<ReducListCell*> reads;
    for (ReducListCell* c = VarIndexList; c; c = c->Next)
        if (!IsAssignDestination(static_cast<ILNode*>(c->Item)) && c->Word2
            && block_of(static_cast<ILNode*>(c->Item)) == b)
            reads.push_back(c);
    /* each carry puts the variables it copied on the re-analysis chain; they
     * are analysed again before the next read, whose first-iteration address
     * may need their definitions in the loop */
    for (ReducListCell* c : reads)
        if (Var_InList(VarIndexList, static_cast<ILNode*>(c->Item))) {
            carry_from_previous(c);
            Reanalyze_Registered_Objects();
        }
    combine_pairs();
    Reanalyze_Registered_Objects();
}
