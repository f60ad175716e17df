/*
 * Commonning of array elements within one iteration of an innermost loop:
 * the references of a group (one element in one iteration) share a
 * temporary.  The first read loads the element once, later reads use the
 * temporary, a store feeds later reads through it, and a store that a later
 * store of the group overwrites is kept in the temporary alone.  A reference
 * that may touch the element between two of the group cuts the group there.
 *
 * Loops of more than one block are not commoned: the ordered commonning over
 * blocks, the per-block step, the delaying of conditional stores and the load
 * hoisting are not built, so variable_for_multi_bblock changes nothing.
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

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Variable", line, 1, text, nullptr); }

Object* object_of(const ILNode* ref) { return ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr; }

BBlock* block_of(const ILNode* n) { return IL_GetBBlockOfNode(n); }

bool in_loop(const BBlock* b, const Loop* l) { return b && b->Ext && b->Ext->BelongingLoop == l; }

ILNode* stmt_of(const ILNode* n)
{
    ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

ReducListCell* record_of(const ILNode* node)
{
    for (ReducListCell* c = VarIndexList; c; c = c->Next)
        if (c->Item == node)
            return c;
    return nullptr;
}

void mark_handled(const ILNode* node)
{
    if (ReducListCell* c = record_of(node))
        c->Word1 = 1;
}

/* Two nodes of the candidate list access one element in one iteration. */
bool same_element(const ILNode* a, const ILNode* b)
{
    if (object_of(IL_Op(a, 3)) != object_of(IL_Op(b, 3)) || !IsSameTreeStrict(IL_Op(a, 1), IL_Op(b, 1)))
        return false;
    return a == b || Var_SameElementInIteration(IL_Op(a, 3), IL_Op(b, 3));
}

/* A reference r lies between a and b in one block (outside ordered mode). */
bool lies_between(const ILNode* r, const ILNode* a, const ILNode* b)
{
    if (!a && !b)
        return true;
    auto same_refblock = [](const ILNode* x, const ILNode* y) { return RP(x)->RefBlock == RP(y)->RefBlock; };
    if (!a)
        return same_refblock(r, b) && CflowIsStmtBefore(r, b);
    if (!same_refblock(r, a) || CflowIsStmtBefore(r, a))
        return false;
    if (!b)
        return true;
    if (CflowIsStmtBefore(b, r))
        return false;
    return !(RP_Kind(RP(b)) == REF_USE && CflowIsSameStmt(b, r));
}

/* A store whose value no later reference of the loop reads before the next
 * store of the group overwrites it. */
bool store_is_overwritten(const ILNode* d, const ILNode* next)
{
    const ILNode* r = IL_Op(d, 3);
    if (!VarArrayQueries->RefHasSnf(r))
        return false;
    const ILNode* n = IL_Op(next, 3);
    if (RB_Is(RP(r)->RefBlock, RBF_RefPointIsOmitted))
        return false;
    for (ILNode* q = RP(r)->RefBlock->FirstRefPoint; q; q = RP(q)->NextRef)
        if (q != r && q != n && lies_between(q, r, n) && !Var_SameElementInIteration(q, r))
            return false;
    for (const Dependence* dep = RP(r)->DependenceList; dep; dep = dep->Next) {
        const ILNode* q = dep->OppositeSide;
        Object* o = object_of(q);
        if (o && o->Kind == OBJ_DUMMY)
            fail(__LINE__, "ダミー変数に依存がある");
        if (!in_loop(block_of(q), VarCurrentLoop))
            continue;
        if (RP(q)->RefBlock != RP(r)->RefBlock)
            return false; /* another block of the loop: not in between for sure */
        if (lies_between(q, r, IL_Op(next, 3)) && !Var_SameElementInIteration(q, r))
            return false;
    }
    return true;
}

void insert_sorted(std::vector<ILNode*>* v, ILNode* n)
{
    auto at = v->begin();
    while (at != v->end() && !Var_IsBefore(n, *at))
        ++at;
    v->insert(at, n);
}

/* Commons the group of the record's element. */
void common_group(ReducListCell* c)
{
    ILNode* x = static_cast<ILNode*>(c->Item);
    if (!VarArrayQueries->RefHasSnf(IL_Op(x, 3)))
        return;
    std::vector<ILNode*> d, u;
    for (ReducListCell* e = VarIndexList; e; e = e->Next) {
        ILNode* n = static_cast<ILNode*>(e->Item);
        if (e->Word1 || !same_element(x, n))
            continue;
        insert_sorted(IsAssignDestination(n) ? &d : &u, n);
    }
    if (d.empty() && u.empty())
        fail(__LINE__, "共通式の数が不正");
    /* the group ends where a reference that may touch the element lies
     * between two of it */
    for (size_t i = 0; i < u.size(); ++i) {
        ILNode* use = u[i];
        if (d.empty() || !Var_IsBefore(d.front(), use)) {
            if (i > 0 && Var_ConflictBetween(IL_Op(use, 3), IL_Op(u.front(), 3), true)) {
                u.resize(i);
                d.clear();
                break;
            }
        } else if (Var_ConflictBetween(IL_Op(use, 3), IL_Op(d.front(), 3), true)) {
            u.resize(i);
            size_t keep = 0;
            while (keep < d.size() && CflowIsStmtBefore(d[keep], use) && !CflowIsSameStmt(d[keep], use))
                ++keep;
            d.resize(keep);
            break;
        }
    }
    if (d.size() + u.size() < 2) {
        for (ILNode* n : d)
            mark_handled(n);
        for (ILNode* n : u)
            mark_handled(n);
        return;
    }
    const bool first_is_use = !u.empty() && (d.empty() || !Var_IsBefore(d.front(), u.front()));
    ILNode* f = first_is_use ? u.front() : d.front();
    Object* t = Create_Temp_Object(IL_GetNodeType(f));
    Remove_Object_From_Reanalyze_Chain(t);
    Object* element = object_of(IL_Op(x, 3));
    /* which stores a later use of the group reads (before any node changes) */
    std::vector<bool> read_after(d.size(), false);
    for (size_t i = 0; i < d.size(); ++i) {
        read_after[i] = !VarArrayQueries->RefHasSnf(IL_Op(d[i], 3));
        for (ILNode* use : u)
            read_after[i] = read_after[i] || Var_IsBefore(d[i], use);
    }
    std::vector<ILNode*> overwritten(d.size(), nullptr);
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (store_is_overwritten(d[i], d[i + 1]))
            overwritten[i] = d[i];
    std::vector<ILNode*> defs;
    if (first_is_use) {
        ILNode* load_def = nullptr;
        Var_LoadToTemp(f, t, &load_def);
        defs.push_back(load_def);
    }
    for (size_t i = 0; i < d.size(); ++i) {
        ILNode* def = d[i];
        if (i + 1 == d.size()) {
            mark_handled(def);
            if (read_after[i]) {
                ILNode* through = nullptr;
                Var_StoreThroughTemp(def, t, &through);
                defs.push_back(through);
            }
        } else if (overwritten[i]) {
            ILNode* leaf = Var_NewDef(t);
            Var_ReplaceReference(def, leaf);
            defs.push_back(leaf);
        } else {
            ILNode* through = nullptr;
            Var_StoreThroughTemp(def, t, &through);
            defs.push_back(through);
            mark_handled(def);
        }
    }
    for (ILNode* use : u) {
        if (use == f)
            continue;
        ILNode* leaf = Var_NewUse(t);
        Var_ReplaceReference(use, leaf);
        for (ILNode* def : defs)
            Add_Dependence(def, leaf, FLOW_DEPENDENCE);
    }
    RegisterObjectToReanalyze(t);
    RegisterObjectToReanalyze(element);
}

} // namespace

bool Var_SameElementInIteration(const ILNode* a, const ILNode* b)
{
    if (opt_mopt_check_enf_in_iteration) {
        void* va = VarArrayQueries->GetSnf(a);
        void* vb = VarArrayQueries->GetSnf(b);
        if (!va || !vb || va == SNF_UNKNOWN || vb == SNF_UNKNOWN)
            return false;
        const int32_t n = VarArrayQueries->Dimension(va);
        if (n != VarArrayQueries->Dimension(vb))
            return false;
        const BBlock* block = block_of(a);
        const Loop* l = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
        const int32_t depth = (l ? CflowNestLevelInScope(l) : 0) + 1;
        for (int32_t i = 1; i <= n; ++i) {
            int64_t difference = 0;
            if (!VarArrayQueries->EnfConstantDifference(VarArrayQueries->Element(va, i),
                                                        VarArrayQueries->Element(vb, i), depth, &difference) ||
                difference != 0)
                return false;
        }
        return true;
    }
    int64_t distance = 0;
    return (VarArrayQueries->DependenceTest(a, b, &distance) && distance == 0) ||
           (VarArrayQueries->DependenceTest(b, a, &distance) && distance == 0);
}

bool Var_ConflictBetween(const ILNode* g, const ILNode* head, bool flag)
{
    if (!VarArrayQueries->RefHasSnf(g))
        return true;
    /* every reference of the Object in the block that may change the
     * element (a read does not), as the dependence lists need not join every
     * pair of element references */
    if (RefBlock* rb = RP(g)->RefBlock) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return true;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* x = RP(r);
            if (RP_Kind(x) == REF_USE && RP_Type(x) != ALIAS_REF && RP_Type(x) != DUMMY_REF)
                continue;
            if (r != g && r != head && lies_between(r, head, flag ? g : nullptr) && !Var_SameElementInIteration(r, g))
                return true;
        }
    }
    for (const Dependence* dep = RP(g)->DependenceList; dep; dep = dep->Next) {
        const ILNode* r = dep->OppositeSide;
        Object* o = object_of(r);
        if (o && o->Kind == OBJ_DUMMY)
            fail(__LINE__, "ダミー変数に依存がある");
        if (r == head || !in_loop(block_of(r), VarCurrentLoop))
            continue;
        if (lies_between(r, head, flag ? g : nullptr) && !Var_SameElementInIteration(r, g))
            return true;
    }
    return false;
}

Object* Var_LoadToTemp(ILNode* read, Object* t, ILNode** def_out)
{
    const int32_t k = Attr_KindOfTypeCode(IL_GetNodeType(read).TypeCode);
    if (k != ATTR_KIND_INTEGER && k != ATTR_KIND_FLOAT && k != ATTR_KIND_COMPLEX)
        fail(__LINE__, "インデックスがメモリ型");
    ILNode* def = nullptr;
    ILNode* assign = nullptr;
    if (t) {
        def = Var_NewDef(t);
        assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, def);
        IL_SetParent(def, assign);
    } else {
        assign = MakeTempAssign(read, &t, &def);
    }
    ILNode* copy = IL_CopyTree(read);
    IL_SetOp(assign, 2, copy);
    IL_SetParent(copy, assign);
    ILNode* stmt = stmt_of(read);
    BBlock_InsertStmt(stmt, assign, block_of(read), 1);
    Register_RefPoints_Of_Tree(assign);
    /* the copy reads memory in the new statement: it stays a candidate,
     * already handled */
    for (ReducListCell* c = VarIndexList; c; c = c->Next)
        if (c->Item == read) {
            auto* n = static_cast<ReducListCell*>(newReducMemory(MEM_LIST));
            n->Item = copy;
            n->Word1 = 1;
            n->Word2 = 0;
            n->Next = c->Next;
            c->Next = n;
            break;
        }
    ILNode* use = Var_NewUse(t);
    Var_ReplaceReference(read, use);
    Add_Dependence(def, use, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t);
    if (def_out)
        *def_out = def;
    return t;
}

Object* Var_StoreThroughTemp(ILNode* store_target, Object* t, ILNode** def_out)
{
    ILNode* stmt = IL_ParentThroughLinks(store_target);
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN || IL_Op(stmt, 1) != store_target)
        fail(__LINE__, "ストアでない");
    ILNode* value = IL_Op(stmt, 2);
    ILNode* def = nullptr;
    ILNode* assign = nullptr;
    if (t) {
        def = Var_NewDef(t);
        assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, def);
        IL_SetParent(def, assign);
    } else {
        assign = MakeTempAssign(store_target, &t, &def);
    }
    ILNode* use = Var_NewUse(t);
    IL_SwapNodes(value, use);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    BBlock_InsertStmt(stmt, assign, block_of(stmt), 1);
    Register_RefPoints_Of_Tree(assign);
    Register_RefPoints_Of_Tree(use);
    Add_Dependence(def, use, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t);
    if (def_out)
        *def_out = def;
    return t;
}

bool Var_IsAvailableAtTop(const ILNode* tree, const ILNode* at)
{
    if (!tree)
        return true;
    const int32_t k = IL_Kind(tree);
    if (k == IL_CONST || k == IL_ARRAY_BASE)
        return true;
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        Object* o = object_of(tree);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE ||
            (opt_mopt_variable_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject)))
            return false;
        ILNode* first = BBlock_GetEndStmt(VarCurrentLoop->LoopHeader, 1);
        if (!first)
            return false;
        /* defined from the first statement of the header up to the node's own
         * statement (inclusive) */
        return !Def_Exists_Between_Nodes(o, first, const_cast<ILNode*>(at)) &&
               !IsObjectDefinedInsideNode(o, stmt_of(at)) && !IsObjectDefinedInsideNode(o, first);
    }
    switch (IL_Shape(tree)) {
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
            if (!Var_IsAvailableAtTop(e, at))
                return false;
        return true;
    case IL_SHAPE_UNARY: return Var_IsAvailableAtTop(IL_Op(tree, 1), at);
    case IL_SHAPE_BINARY: return Var_IsAvailableAtTop(IL_Op(tree, 1), at) && Var_IsAvailableAtTop(IL_Op(tree, 2), at);
    default: return false;
    }
}

void Var_CommonAll(void)
{
    /* each unhandled record once; a group's records leave the list or are
     * marked, so the walk starts again from the head after each */
    for (ReducListCell* c = VarIndexList; c;) {
        if (c->Word1) {
            c = c->Next;
            continue;
        }
        ILNode* x = static_cast<ILNode*>(c->Item);
        common_group(c);
        if (ReducListCell* r = record_of(x))
            r->Word1 = 1;
        c = VarIndexList;
    }
    Reanalyze_Registered_Objects();
}

void Var_CommonElements(Loop* loop)
{
    int32_t blocks = 0;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next)
        ++blocks;
    if (blocks < 2)
        Var_CommonAll();
}
