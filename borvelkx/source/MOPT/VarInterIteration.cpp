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
 * A read whose subscript changes between the top of the loop and the read is
 * left alone: its first-iteration value could not be loaded in the preheader.
 */
#include <vector>

#include "ANALYZE/AFLOW/aflow_stub.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "MOPT/reduc_aux.h"
#include "MOPT/variable.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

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

bool fits(int32_t k) { return budget + k <= opt_mopt_max_count_of_inter_repetition; }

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

void carry_with_copy(ILNode* p, ILNode* c)
{
    const int32_t k = cost_of(p);
    if (!fits(k)) return;
    budget += k;
    if (assigns_opt_temp(c)) {
        if (!fits(k)) return;
        budget += k;
    }
    if (assigns_opt_temp(p)) {
        if (!fits(k)) return;
        budget += k;
    }
    Object* t1 = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoad(c, &t1);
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
}

void carry_in_place(ILNode* p, ILNode* c)
{
    const int32_t k = cost_of(p);
    if (assigns_opt_temp(c)) {
        if (!fits(k)) return;
        budget += k;
    }
    if (assigns_opt_temp(p)) {
        if (!fits(k)) return;
        budget += k;
    }
    Object* t = nullptr;
    ILNode* pre_def = Var_MakePreheaderLoad(c, &t);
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
    ILNode* use = Var_NewUse(t);
    Var_ReplaceReference(c, use);
    Add_Dependence(pre_def, use, FLOW_DEPENDENCE);
    Add_Dependence(p_def, use, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t);
}

void carry_from_previous(ReducListCell* rec)
{
    ILNode* c = static_cast<ILNode*>(rec->Item);
    if (!Var_RefHasSnf(c)) return;
    ILNode* p = nullptr;
    for (ReducListCell* e = VarIndexList; e; e = e->Next) {
        ILNode* n = static_cast<ILNode*>(e->Item);
        int64_t d = 0;
        if (n != c && distance(n, c, &d) && d == 1 && (!p || CflowIsStmtBefore(p, n))) p = n;
    }
    if (!p || !Var_IsAvailableAtTop(IL_Op(c, 1), c) || !Var_IsAvailableAtTop(IL_Op(c, 2), c)) return;
    const bool p_after = !CflowIsStmtBefore(p, c) && !CflowIsSameStmt(p, c);
    if (!IsAssignDestination(p)) {
        if (p_after) {
            if (Var_ConflictBetween(IL_Op(c, 3), nullptr, true) || Var_ConflictBetween(IL_Op(c, 3), IL_Op(p, 3), false))
                return;
            carry_in_place(p, c);
        } else {
            if (Var_ConflictBetween(IL_Op(c, 3), nullptr, true)) return;
            carry_with_copy(p, c);
        }
        return;
    }
    ILNode* set[1] = { p };
    if (Var_UseDependsOutsideSet(c, set, 1)) return;
    if (CflowIsStmtBefore(p, c) && !CflowIsSameStmt(p, c))
        carry_with_copy(p, c);
    else
        carry_in_place(p, c);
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
    ILNode* stmt_b = stmt_of(b);
    Var_ReplaceReference(a, later);
    Add_Dependence(t4_def, later, FLOW_DEPENDENCE);
    ILNode* copy_def = Var_NewDef(t3);
    ILNode* use4 = Var_NewUse(t4);
    ILNode* copy_stmt = IL_NewNode(IL_ASSIGN);
    IL_SetOp(copy_stmt, 1, copy_def);
    IL_SetParent(copy_def, copy_stmt);
    IL_SetOp(copy_stmt, 2, use4);
    IL_SetParent(use4, copy_stmt);
    BBlock_InsertStmt(stmt_b, copy_stmt, IL_GetBBlockOfNode(stmt_b), 0);
    Register_RefPoints_Of_Tree(copy_stmt);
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
    int32_t blocks = 0;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) ++blocks;
    if (blocks != 1) return;
    int32_t count = 0;
    ResetFloatRefCount(&count);
    BBlock* b = loop->BBlockList->block;
    if (b->Stmt)
        for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
            CountFloatRegisterRefs(&count, loop, IL_Op(h, 1));
    if (count > opt_mopt_max_count_of_fr_for_variable) return;
    pair_count = 0;
    budget = 0;
    sort_by_distance();
    std::vector<ReducListCell*> reads;
    for (ReducListCell* c = VarIndexList; c; c = c->Next)
        if (!IsAssignDestination(static_cast<ILNode*>(c->Item)) && c->Word2) reads.push_back(c);
    for (ReducListCell* c : reads)
        if (Var_InList(VarIndexList, static_cast<ILNode*>(c->Item))) carry_from_previous(c);
    combine_pairs();
    Reanalyze_Registered_Objects();
}
