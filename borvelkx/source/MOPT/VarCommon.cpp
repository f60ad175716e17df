/*
 * Commonning of array elements within one iteration of an innermost loop:
 * the references of a group (one element in one iteration) share a
 * temporary.  The first read loads the element once, later reads use the
 * temporary, a store feeds later reads through it, and a store that a later
 * store of the group overwrites is kept in the temporary alone.  A reference
 * that may touch the element between two of the group cuts the group there.
 *
 * In a loop of several blocks (variable_for_multi_bblock) the references are
 * commoned in execution order over the blocks and then within each block that
 * does not run in every iteration; a store in the arm of an if-then that
 * overwrites an earlier store of the element is delayed to the join, so that
 * one store serves both ways (delay_array_element_store), and a read that
 * every successor of a block makes is hoisted into it (code_hoisting).
 */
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

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Variable", line, 1, text, nullptr); }

Object* object_of(const ILNode* ref) { return ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr; }

BBlock* block_of(const ILNode* n) { return IL_GetBBlockOfNode(n); }

bool in_loop(const BBlock* b, const Loop* l) { return b && b->Ext && b->Ext->BelongingLoop == l; }

/* A reference that stands in no statement of its own: a call's dummy or an
 * alias.  Its place among the statements is unknown, so it may lie between
 * any two. */
bool off_statement(const ILNode* r) { return !IL_GetStmtHead(r); }

ILNode* stmt_of(const ILNode* n)
{
    ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

ReducListCell* record_of(const ILNode* node)
{
    for (ReducListCell* c = VarIndexList; c; c = c->Next)
        if (c->Item == node) return c;
    return nullptr;
}

void mark_handled(const ILNode* node)
{
    if (ReducListCell* c = record_of(node)) c->Word1 = 1;
}

/* Two nodes of the candidate list access one element in one iteration. */
bool same_element(const ILNode* a, const ILNode* b)
{
    if (object_of(IL_Op(a, 3)) != object_of(IL_Op(b, 3)) || !IsSameTreeStrict(IL_Op(a, 1), IL_Op(b, 1))) return false;
    return a == b || Var_SameElementInIteration(IL_Op(a, 3), IL_Op(b, 3));
}

/* A reference r lies between a and b in one block (outside ordered mode). */
bool lies_between_in_block(const ILNode* r, const ILNode* a, const ILNode* b)
{
    if (!a && !b) return true;
    auto same_refblock = [](const ILNode* x, const ILNode* y) { return RP(x)->RefBlock == RP(y)->RefBlock; };
    if (!a) return same_refblock(r, b) && CflowIsStmtBefore(r, b);
    if (!same_refblock(r, a) || CflowIsStmtBefore(r, a)) return false;
    if (!b) return true;
    if (CflowIsStmtBefore(b, r)) return false;
    return !(RP_Kind(RP(b)) == REF_USE && CflowIsSameStmt(b, r));
}

/* The same over the blocks of the loop in ordered mode: by the blocks'
 * dominance and the backward-block sets. */
bool lies_between(const ILNode* r, const ILNode* a, const ILNode* b)
{
    const BBlock* br = block_of(r);
    if (!VarOrdered || ((!a || block_of(a) == br) && (!b || block_of(b) == br))) return lies_between_in_block(r, a, b);
    if (!a || !b) return true;
    const BBlock* ba = block_of(a);
    const BBlock* bb = block_of(b);
    if (ba == bb) {
        if (br == ba) fail(__LINE__, "ブロックの関係が不正");
        return false;
    }
    if (br == ba) return !CflowIsStmtBefore(r, a);
    if (br == bb) return CflowIsStmtBefore(r, b) || (RP_IsDef(RP(b)) && CflowIsSameStmt(b, r));
    if (CflowIsDominator(br, ba) || CflowIsPostDominator(ba, br) || CflowIsDominator(bb, br)
        || CflowIsPostDominator(br, bb))
        return false;
    return CflowIsBackwardBBlock(br, bb) != 0;
}

/* The RefBlocks of the Object to look at for references between two points:
 * the reference's own, or in ordered mode those of every block of the loop;
 * false when one of them omits its reference points. */
bool refblocks_to_scan(const ILNode* ref, std::vector<RefBlock*>* out)
{
    if (!VarOrdered) {
        out->push_back(RP(ref)->RefBlock);
    } else {
        for (BBlockListNode* n = VarCurrentLoop->BBlockList; n; n = n->next)
            if (RefBlock* rb = Get_RefBlock_Of_Object(object_of(ref), n->block)) out->push_back(rb);
    }
    for (const RefBlock* rb : *out)
        if (!rb || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
    return true;
}

/* A store whose value no later reference of the loop reads before the next
 * store of the group overwrites it.  In ordered mode the two must share a
 * block: an exit between them would lose the first value. */
bool store_is_overwritten(const ILNode* d, const ILNode* next)
{
    const ILNode* r = IL_Op(d, 3);
    if (!VarArrayQueries->RefHasSnf(r)) return false;
    if (block_of(d) != block_of(next)) return false;
    const ILNode* n = IL_Op(next, 3);
    if (RB_Is(RP(r)->RefBlock, RBF_RefPointIsOmitted)) return false;
    for (ILNode* q = RP(r)->RefBlock->FirstRefPoint; q; q = RP(q)->NextRef)
        if (q != r && q != n && (off_statement(q) || (lies_between_in_block(q, r, n) && !Var_SameElementInIteration(q, r))))
            return false;
    for (const Dependence* dep = RP(r)->DependenceList; dep; dep = dep->Next) {
        const ILNode* q = dep->OppositeSide;
        Object* o = object_of(q);
        if (o && o->Kind == OBJ_DUMMY) fail(__LINE__, "ダミー変数に依存がある");
        if (off_statement(q)) return false;
        if (!in_loop(block_of(q), VarCurrentLoop)) continue;
        if (RP(q)->RefBlock != RP(r)->RefBlock) return false; /* another block of the loop: not in between for sure */
        if (lies_between_in_block(q, r, IL_Op(next, 3)) && !Var_SameElementInIteration(q, r)) return false;
    }
    return true;
}

void insert_sorted(std::vector<ILNode*>* v, ILNode* n)
{
    auto at = v->begin();
    while (at != v->end() && !Var_IsBefore(n, *at)) ++at;
    v->insert(at, n);
}

/* Commons the group of the record's element. */
void common_group(ReducListCell* c)
{
    ILNode* x = static_cast<ILNode*>(c->Item);
    if (!VarArrayQueries->RefHasSnf(IL_Op(x, 3))) return;
    std::vector<ILNode*> d, u;
    for (ReducListCell* e = VarIndexList; e; e = e->Next) {
        ILNode* n = static_cast<ILNode*>(e->Item);
        if (e->Word1 || !same_element(x, n)) continue;
        insert_sorted(IsAssignDestination(n) ? &d : &u, n);
    }
    if (d.empty() && u.empty()) fail(__LINE__, "共通式の数が不正");
    if (VarOrdered) {
        /* the group starts at its first reference that runs in every
         * iteration (a use before a definition of its own statement) */
        std::vector<ILNode*> merged = u;
        for (ILNode* n : d) {
            auto at = merged.begin();
            while (at != merged.end() && !Var_IsBefore(n, *at)) ++at;
            merged.insert(at, n);
        }
        ILNode* start = nullptr;
        for (ILNode* n : merged)
            if (Var_ExecutesEveryIteration(n)) {
                start = n;
                break;
            }
        if (!start) return;
        for (ILNode* n : merged) {
            if (n == start) break;
            std::vector<ILNode*>* v = IsAssignDestination(n) ? &d : &u;
            for (auto it = v->begin(); it != v->end(); ++it)
                if (*it == n) {
                    v->erase(it);
                    break;
                }
        }
    }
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
            while (keep < d.size() && Var_IsBefore(d[keep], use) && !CflowIsSameStmt(d[keep], use)) ++keep;
            d.resize(keep);
            break;
        }
    }
    if (d.size() + u.size() < 2) {
        for (ILNode* n : d) mark_handled(n);
        for (ILNode* n : u) mark_handled(n);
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
        for (ILNode* use : u) read_after[i] = read_after[i] || Var_IsBefore(d[i], use);
    }
    /* a store is overwritten by the next one of the group (in ordered mode
     * the next that runs in every iteration; after the last of those each
     * counts as the last) */
    std::vector<ILNode*> overwritten(d.size(), nullptr);
    std::vector<bool> last(d.size(), false);
    for (size_t i = 0; i < d.size(); ++i) {
        ILNode* next = nullptr;
        for (size_t j = i + 1; j < d.size() && !next; ++j)
            if (!VarOrdered || Var_ExecutesEveryIteration(d[j])) next = d[j];
        last[i] = !next;
        if (next && store_is_overwritten(d[i], next)) overwritten[i] = d[i];
    }
    std::vector<ILNode*> defs;
    if (first_is_use) {
        ILNode* load_def = nullptr;
        Var_LoadToTemp(f, t, &load_def);
        defs.push_back(load_def);
    }
    for (size_t i = 0; i < d.size(); ++i) {
        ILNode* def = d[i];
        if (last[i]) {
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
        if (use == f) continue;
        ILNode* leaf = Var_NewUse(t);
        Var_ReplaceReference(use, leaf);
        for (ILNode* def : defs) Add_Dependence(def, leaf, FLOW_DEPENDENCE);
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
        if (!va || !vb || va == SNF_UNKNOWN || vb == SNF_UNKNOWN) return false;
        const int32_t n = VarArrayQueries->Dimension(va);
        if (n != VarArrayQueries->Dimension(vb)) return false;
        const BBlock* block = block_of(a);
        const Loop* l = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
        const int32_t depth = (l ? CflowNestLevelInScope(l) : 0) + 1;
        for (int32_t i = 1; i <= n; ++i) {
            int64_t difference = 0;
            if (!VarArrayQueries->EnfConstantDifference(
                    VarArrayQueries->Element(va, i), VarArrayQueries->Element(vb, i), depth, &difference)
                || difference != 0)
                return false;
        }
        return true;
    }
    int64_t distance = 0;
    return (VarArrayQueries->DependenceTest(a, b, &distance) && distance == 0)
        || (VarArrayQueries->DependenceTest(b, a, &distance) && distance == 0);
}

bool Var_ConflictBetween(const ILNode* g, const ILNode* head, bool flag)
{
    if (!VarArrayQueries->RefHasSnf(g) || Var_AliasReferencedInLoop(object_of(g))) return true;
    /* every reference of the Object that may change the element (a read
     * does not), as the dependence lists need not join every pair of element
     * references */
    std::vector<RefBlock*> blocks;
    if (!refblocks_to_scan(g, &blocks)) return true;
    for (RefBlock* rb : blocks)
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* x = RP(r);
            if (RP_Kind(x) == REF_USE && RP_Type(x) != ALIAS_REF && RP_Type(x) != DUMMY_REF) continue;
            if (r == g || r == head) continue;
            if (off_statement(r) || (lies_between(r, head, flag ? g : nullptr) && !Var_SameElementInIteration(r, g)))
                return true;
        }
    for (const Dependence* dep = RP(g)->DependenceList; dep; dep = dep->Next) {
        const ILNode* r = dep->OppositeSide;
        Object* o = object_of(r);
        if (o && o->Kind == OBJ_DUMMY) fail(__LINE__, "ダミー変数に依存がある");
        if (r == head) continue;
        if (off_statement(r)) return true;
        if (!in_loop(block_of(r), VarCurrentLoop)) continue;
        if (lies_between(r, head, flag ? g : nullptr) && !Var_SameElementInIteration(r, g)) return true;
    }
    return false;
}

Object* Var_LoadToTemp(ILNode* read, Object* t, ILNode** def_out)
{
    const int32_t k = Attr_KindOfTypeCode(IL_GetNodeType(read).TypeCode);
    if (k != ATTR_KIND_INTEGER && k != ATTR_KIND_FLOAT && k != ATTR_KIND_COMPLEX)
        fail(__LINE__, "インデックスがメモリ型");
    ILNode* def = nullptr;
    ILNode* assign = Var_AssignToTemp(read, &t, &def);
    ILNode* copy = Var_CopyTree(read);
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
    if (def_out) *def_out = def;
    return t;
}

Object* Var_StoreThroughTemp(ILNode* store_target, Object* t, ILNode** def_out)
{
    ILNode* stmt = IL_ParentThroughLinks(store_target);
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN || IL_Op(stmt, 1) != store_target) fail(__LINE__, "ストアでない");
    ILNode* value = IL_Op(stmt, 2);
    ILNode* def = nullptr;
    ILNode* assign = Var_AssignToTemp(store_target, &t, &def);
    ILNode* use = Var_NewUse(t);
    IL_SwapNodes(value, use);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    BBlock_InsertStmt(stmt, assign, block_of(stmt), 1);
    Register_RefPoints_Of_Tree(assign);
    Register_RefPoints_Of_Tree(use);
    Add_Dependence(def, use, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t);
    if (def_out) *def_out = def;
    return t;
}

bool Var_IsAvailableAtTop(const ILNode* tree, const ILNode* at)
{
    return Var_IsAvailableAtTopOf(tree, at, BBlock_GetEndStmt(VarCurrentLoop->LoopHeader, 1));
}

bool Var_IsAvailableAtTopOf(const ILNode* tree, const ILNode* at, ILNode* first)
{
    if (!tree) return true;
    const int32_t k = IL_Kind(tree);
    if (k == IL_CONST || k == IL_ARRAY_BASE) return true;
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        Object* o = object_of(tree);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE
            || (opt_mopt_variable_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject)))
            return false;
        if (!first) return false;
        /* defined from the first statement of the header up to the node's own
         * statement (inclusive) */
        return !Def_Exists_Between_Nodes(o, first, const_cast<ILNode*>(at))
            && !IsObjectDefinedInsideNode(o, stmt_of(at)) && !IsObjectDefinedInsideNode(o, first);
    }
    const int32_t shape = IL_Shape(tree);
    if (shape != IL_SHAPE_LIST && shape != IL_SHAPE_UNARY && shape != IL_SHAPE_BINARY) return false;
    return !IL_AnyChild(tree, [&](const ILNode* c) { return !Var_IsAvailableAtTopOf(c, at, first); });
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
        if (ReducListCell* r = record_of(x)) r->Word1 = 1;
        c = VarIndexList;
    }
    Reanalyze_Registered_Objects();
}

namespace {

int32_t block_count(const Loop* l)
{
    int32_t n = 0;
    for (const BBlockListNode* b = l->BBlockList; b; b = b->next) ++n;
    return n;
}

/* The array Objects with a RefBlock in the block that keeps its reference
 * points. */
std::vector<Object*> arrays_of_block(BBlock* b)
{
    std::vector<Object*> out;
    if (!b->Ext) return out;
    for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        if (rb->Object && rb->Object->Kind == OBJ_ARRAY && RB_Kind(rb) != DUMMY_ONLY
            && !RB_Is(rb, RBF_RefPointIsOmitted))
            out.push_back(rb->Object);
    return out;
}

/* The index references of the Object in the block, offered to the list. */
void offer_refs(Object* o, BBlock* b)
{
    RefBlock* rb = Get_RefBlock_Of_Object(o, b);
    if (!rb || RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return;
    std::vector<ILNode*> nodes;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        ILNode* p = IL_ParentThroughLinks(r);
        if (p && IL_Op(p, 3) == r
            && (IL_Kind(p) == IL_BYTE_INDEX || IL_Kind(p) == IL_SCALE_INDEX || IL_Kind(p) == IL_SUBSCRIPT_INDEX)
            && Var_TakesCandidate(p, true) && !Var_InList(VarIndexList, p))
            nodes.push_back(p);
    }
    for (ILNode* p : nodes) Var_AddIndexCandidate(p);
}

void common_ordered(Loop* l)
{
    if (CflowNumOfExitEdges(l) > 1) return;
    VarIndexList = nullptr;
    VarOrdered = 1;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next)
        for (Object* o : arrays_of_block(n->block)) offer_refs(o, n->block);
    Var_CommonAll();
    VarOrdered = 0;
}

bool is_index_kind(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_BYTE_INDEX || IL_Kind(n) == IL_SCALE_INDEX || IL_Kind(n) == IL_SUBSCRIPT_INDEX);
}

/* The statements of a block, in order. */
std::vector<ILNode*> statements(const BBlock* b)
{
    std::vector<ILNode*> out;
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (IL_Op(h, 1)) out.push_back(IL_Op(h, 1));
    return out;
}

BBlock* single_pred(const BBlock* b)
{
    return b->HeadPredList && !b->HeadPredList->Next ? b->HeadPredList->BBlock_ : nullptr;
}
BBlock* single_succ(const BBlock* b)
{
    return b->HeadSuccList && !b->HeadSuccList->Next ? b->HeadSuccList->BBlock_ : nullptr;
}
bool has_exactly(const BBlockEdge* list, const BBlock* x, const BBlock* y)
{
    int32_t n = 0;
    bool sx = false, sy = false;
    for (const BBlockEdge* e = list; e; e = e->Next) {
        ++n;
        sx = sx || e->BBlock_ == x;
        sy = sy || e->BBlock_ == y;
    }
    return n == 2 && sx && sy && x != y;
}

/* B is the arm of a triangle P -> B -> J, P -> J: its branch block. */
BBlock* triangle_branch(const BBlock* b, BBlock** join)
{
    BBlock* p = single_pred(b);
    BBlock* j = single_succ(b);
    if (!p || !j || !has_exactly(p->HeadSuccList, b, j) || !has_exactly(j->HeadPredList, b, p)) return nullptr;
    *join = j;
    return p;
}

/* The last store to the Object in the block before the given statement (at
 * its end when none), or null. */
ILNode* last_store_in(BBlock* x, const Object* o)
{
    std::vector<ILNode*> stmts = statements(x);
    for (size_t i = stmts.size(); i-- > 0;) {
        ILNode* s = stmts[i];
        if (IL_Kind(s) == IL_ASSIGN && is_index_kind(IL_Op(s, 1)) && object_of(IL_Op(IL_Op(s, 1), 3)) == o) return s;
    }
    return nullptr;
}

/* The value v of the store S found in block X can take the arm's value in
 * place of a temporary of its own: v is an optimizer temporary that the loop
 * defines, every read of it in the loop lies in a block before X, in X before
 * S or in S, and no iteration reads a value it had before the iteration (v is
 * not live at the top of the loop) nor does anything after the loop (it is
 * not live where the loop exits to), and nothing sets it between S and the
 * arm.  Then the arm's assignment to v reaches the delayed store alone. */
bool value_takes_arm(const ILNode* v, const ILNode* s, const BBlock* x, ILNode* after, ILNode* store)
{
    Object* o = v && IL_Kind(v) == IL_OPT_TEMP ? object_of(v) : nullptr;
    if (!o || Obj_Is(o, OF_HasAlias) || Obj_Is(o, OF_IsInvalid) || !Is_Object_Defined_In_Loop(o, VarCurrentLoop)
        || Is_Object_Live_At_BBlock_Entry(VarCurrentLoop->LoopHeader, o) || Def_Exists_Between_Nodes(o, after, store))
        return false;
    for (const EdgeListNode* e = VarCurrentLoop->ExitEdgeList; e; e = e->next)
        if (!e->first || Is_Object_Live_At_BBlock_Entry(e->first, o)) return false;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
        const bool inside = in_loop(rb->BBlock, VarCurrentLoop);
        for (ILNode* q = rb->FirstRefPoint; q; q = RP(q)->NextRef) {
            if (RP_Kind(RP(q)) != REF_USE) continue;
            if (!inside) return false;
            if (rb->BBlock == x ? !(CflowIsSameStmt(q, s) || CflowIsStmtBefore(q, s))
                                : !CflowIsBackwardBBlock(rb->BBlock, x))
                return false;
        }
    }
    return true;
}

void delay_store(BBlock* b)
{
    BBlock* join = nullptr;
    BBlock* p = triangle_branch(b, &join);
    if (!p) return;
    std::vector<ILNode*> stmts = statements(b);
    ILNode* store = nullptr;
    ILNode* temp_assign = nullptr;
    if (stmts.size() == 1) {
        store = stmts[0];
    } else if (stmts.size() == 2 && IL_Kind(stmts[0]) == IL_ASSIGN && IL_Op(stmts[0], 1)
        && IL_Kind(IL_Op(stmts[0], 1)) == IL_OPT_TEMP) {
        temp_assign = stmts[0];
        store = stmts[1];
    }
    if (!store || IL_Kind(store) != IL_ASSIGN || !is_index_kind(IL_Op(store, 1))) return;
    ILNode* y = IL_Op(store, 1);
    ILNode* e = IL_Op(store, 2);
    if (TreeHasUnoptimizableRef(store)
        || (opt_mopt_variable_only_for_local_variable_inter_bb && TreeHasGlobalObjectRef(store)))
        return;
    if (temp_assign && (!e || IL_Kind(e) != IL_OPT_TEMP || object_of(e) != object_of(IL_Op(temp_assign, 1)))) return;
    /* the arm's temporary takes a value on the way past the arm too: nothing
     * else may read or write it */
    if (temp_assign)
        for (const RefBlock* rb = object_of(e)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            if (rb->BBlock != b || RB_Is(rb, RBF_RefPointIsOmitted)) return;
    Object* element = object_of(IL_Op(y, 3));
    if (!element) return;
    /* the store this one overwrites: the last to the Object before the arm */
    BBlock* x = p;
    ILNode* found = nullptr;
    for (int32_t hops = 0; hops < 2 && !found; ++hops) {
        found = last_store_in(x, element);
        if (found) break;
        /* X the join of an earlier triangle: go on in its branch block */
        if (!x->HeadPredList || !x->HeadPredList->Next || x->HeadPredList->Next->Next) return;
        BBlock* a = x->HeadPredList->BBlock_;
        BBlock* c = x->HeadPredList->Next->BBlock_;
        BBlock* dom = CflowIsDominator(a, x) ? a : CflowIsDominator(c, x) ? c : nullptr;
        BBlock* arm = dom == a ? c : a;
        BBlock* arm_join = nullptr;
        if (!dom || triangle_branch(arm, &arm_join) != dom || arm_join != x) return;
        x = dom;
    }
    if (!found) return;
    ILNode* sy = IL_Op(found, 1);
    /* the statement after the store found (its block ends in the branch);
     * the element is neither read nor written from there to the arm's store */
    ILNode* found_head = IL_GetStmtHead(found);
    ILNode* after_head = found_head ? IL_NextElement(found_head) : nullptr;
    ILNode* after = after_head ? IL_Op(after_head, 1) : nullptr;
    if (!after || !Var_SameElementInIteration(IL_Op(sy, 3), IL_Op(y, 3)) || !IsSameTreeStrict(IL_Op(sy, 1), IL_Op(y, 1))
        || Def_Exists_Between_Nodes(element, after, store) || Use_Exists_Between_Nodes(element, after, store))
        return;
    ILNode* v = IL_Op(found, 2);
    /* B's value goes to a temporary t of the element's type; on the way past
     * the arm t takes the value of the store found */
    const int32_t code = NodeAttrCode(y);
    if (temp_assign && NodeAttrCode(IL_Op(temp_assign, 1)) != code) return;
    const bool same_temp = v && IL_Kind(v) == IL_OPT_TEMP && temp_assign && object_of(v) == object_of(e);
    if (!same_temp && (!v || NodeAttrCode(v) != code)) return;
    /* the reads of the store found take the arm's temporary then */
    std::vector<ILNode*> reaching;
    if (same_temp)
        for (const Dependence* dep = RP(v)->DependenceList; dep; dep = dep->Next)
            if (Dep_Kind(dep) == REVERSE_FLOW_DEPENDENCE) reaching.push_back(dep->OppositeSide);
    const bool takes_arm = !temp_assign && !same_temp && value_takes_arm(v, found, x, after, store);
    Object* t = nullptr;
    if (!temp_assign) {
        ILNode* through = nullptr;
        t = Var_StoreThroughTemp(y, takes_arm ? object_of(v) : nullptr, &through);
    } else {
        t = object_of(e);
    }
    if (!same_temp && !takes_arm) {
        ILNode* def = Var_NewDef(t);
        ILNode* copy = Var_CopyTree(v);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, def);
        IL_SetParent(def, assign);
        IL_SetOp(assign, 2, copy);
        IL_SetParent(copy, assign);
        BBlock_InsertStmt(found, assign, block_of(found), 1);
        Register_RefPoints_Of_Tree(assign);
    }
    BBlock_DeleteStmt(found, 1);
    /* the arm's store moves to the top of the join */
    ILNode* moved = Var_CopyTree(store);
    BBlock_DeleteStmt(store, 1);
    BBlock_InsertStmt(nullptr, moved, join, 1);
    Register_RefPoints_Of_Tree(moved);
    for (ILNode* def : reaching) Add_Dependence(def, IL_Op(moved, 2), FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(t);
    RegisterObjectToReanalyze(element);
    Reanalyze_Registered_Objects();
}

void common_in_blocks(Loop* l)
{
    std::vector<BBlock*> blocks;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next)
        if (!IsAlwaysExecutedInLoop(n->block, l)) blocks.push_back(n->block);
    for (BBlock* b : blocks) {
        for (Object* o : arrays_of_block(b)) {
            VarIndexList = nullptr;
            offer_refs(o, b);
            Var_CommonAll();
        }
        if (opt_mopt_delay_array_element_store) delay_store(b);
    }
}

/* --- load hoisting -------------------------------------------------------- */

enum { MAX_HOIST_BLOCKS = 30 };

bool fixed_in_place(const ILNode* x)
{
    const uint32_t w = (uint32_t)IL_Word32(x, 3);
    if (IL_Kind(x) == IL_BYTE_INDEX) return (w >> 8) & 1;
    if (IL_Kind(x) == IL_SUBSCRIPT_INDEX) return w & 1;
    return false;
}

/* The array reads of the block that may move to its top. */
std::vector<ILNode*> hoistable_reads(BBlock* b)
{
    std::vector<ILNode*> out;
    ILNode* first = BBlock_GetEndStmt(b, 1);
    if (!first) return out;
    for (Object* o : arrays_of_block(b)) {
        RefBlock* rb = Get_RefBlock_Of_Object(o, b);
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            ILNode* p = IL_ParentThroughLinks(r);
            if (!is_index_kind(p) || IL_Op(p, 3) != r || RP_Kind(RP(r)) != REF_USE || IsAssignDestination(p)) continue;
            const int32_t k = Attr_KindOfTypeCode(IL_GetNodeType(p).TypeCode);
            if ((k != ATTR_KIND_INTEGER && k != ATTR_KIND_FLOAT) || fixed_in_place(p) || !IL_Op(p, 1)
                || IL_Kind(IL_Op(p, 1)) != IL_ARRAY_BASE || (IL_GetNodeType(p).TypeCode & TYPECODE_IS_VOLATILE)
                || o->AnalysisLevel == UNOPTIMIZABLE)
                continue;
            if (!Var_IsAvailableAtTopOf(IL_Op(p, 2), p, first) || !Var_IsAvailableAtTopOf(IL_Op(p, 3), p, first))
                continue;
            out.push_back(p);
        }
    }
    return out;
}

void hoist_loads(Loop* l)
{
    if (CflowNumOfExitEdges(l) > 1) return;
    std::vector<BBlock*> order;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next) order.push_back(n->block);
    if (order.size() < 2 || order.size() > MAX_HOIST_BLOCKS) return;
    /* successors before their predecessors */
    for (size_t i = 0; i < order.size(); ++i) {
        size_t c = i;
        for (size_t j = i + 1; j < order.size(); ++j)
            if (CflowIsBackwardBBlock(order[c], order[j])) c = j;
        std::swap(order[i], order[c]);
    }
    std::vector<std::vector<ILNode*>> lists(order.size());
    auto index_of_block = [&order](const BBlock* b) -> int32_t {
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k] == b) return (int32_t)k;
        return -1;
    };
    for (size_t i = 0; i < order.size(); ++i) {
        BBlock* b = order[i];
        ILNode* last = BBlock_GetEndStmt(b, 0);
        const int32_t lk = last ? IL_Kind(last) : -1;
        const bool branch = lk == IL_IF || lk == IL_SWITCH || lk == IL_WHERE;
        bool hoist = i != 0 && b->HeadSuccList && !(branch && Hopt_TreeHasDefOrUnoptVar(IL_Op(last, 1)));
        std::vector<int32_t> succs;
        for (BBlockEdge* e = b->HeadSuccList; e && hoist; e = e->Next) {
            BBlock* s = e->BBlock_;
            if (single_pred(s) != b || !in_loop(s, l)) {
                hoist = false;
                break;
            }
            const int32_t k = index_of_block(s);
            if (k < 0) fail(__LINE__, "後続ブロックが表にない");
            succs.push_back(k);
        }
        if (hoist && !succs.empty()) {
            for (ILNode* r : std::vector<ILNode*>(lists[(size_t)succs[0]])) {
                std::vector<ILNode*> same { r };
                for (size_t k = 1; k < succs.size(); ++k) {
                    ILNode* m = nullptr;
                    for (ILNode* q : lists[(size_t)succs[k]])
                        if (!m && IsSameExpressionTree(q, r)) m = q;
                    if (!m) break;
                    same.push_back(m);
                }
                if (same.size() != succs.size()) continue;
                Object* t = nullptr;
                ILNode* def = nullptr;
                ILNode* assign = MakeTempAssign(r, &t, &def);
                ILNode* copy = Var_CopyTree(r);
                IL_SetOp(assign, 2, copy);
                IL_SetParent(copy, assign);
                if (branch)
                    BBlock_InsertStmt(last, assign, b, 1);
                else
                    BBlock_InsertStmt(nullptr, assign, b, 0);
                Register_RefPoints_Of_Tree(assign);
                for (size_t k = 0; k < same.size(); ++k) {
                    std::vector<ILNode*>& list = lists[(size_t)succs[k]];
                    bool found = false;
                    for (auto it = list.begin(); it != list.end(); ++it)
                        if (*it == same[k]) {
                            list.erase(it);
                            found = true;
                            break;
                        }
                    if (!found) fail(__LINE__, "共通エントリが見つからない");
                    ILNode* use = Var_NewUse(t);
                    Var_ReplaceReference(same[k], use);
                    Add_Dependence(def, use, FLOW_DEPENDENCE);
                }
                RegisterObjectToReanalyze(t);
                RegisterObjectToReanalyze(object_of(IL_Op(copy, 3)));
            }
            Reanalyze_Registered_Objects();
        }
        lists[i] = hoistable_reads(b);
    }
}

} // namespace

void Var_CommonElements(Loop* loop)
{
    if (block_count(loop) < 2) {
        Var_CommonAll();
        return;
    }
    if (!opt_mopt_variable_for_multi_bblock) return;
    common_ordered(loop);
    common_in_blocks(loop);
    if (opt_mopt_code_hoisting) hoist_loads(loop);
}
