/*
 * Is an Object defined or used in between: between two nodes, between a node
 * and the end of a later block, on some path between two blocks, or in a loop.
 * The end blocks are answered from their RefBlocks by statement number; the
 * blocks in between by a path search over the scope in depth-first order, in
 * which a reference that leaves the scope through an exit may come back once
 * through the scope's entries.  Every answer errs towards true.
 *
 * An Object without RefBlocks in the scope (reached only through pointers) is
 * answered through the Objects it may touch: its any-list, then its aliases.
 */
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"

namespace {

bool is_def(const RefPoint* r) { return RP_Kind(r) == REF_DEFINE || RP_Kind(r) == REF_DEFINE_AND_USE; }
bool is_use(const RefPoint* r) { return RP_Kind(r) == REF_USE || RP_Kind(r) == REF_DEFINE_AND_USE; }

/* The RefBlock whose RefPoints stand for the block: the side-effect RefBlock
 * when the Object's own are omitted. */
const RefBlock* walked_refblock(const RefBlock* rb)
{
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
        rb = rb->RefBlockOfDummy;
    return rb;
}

const RefBlock* walked_refblock_strict(const RefBlock* rb)
{
    rb = walked_refblock(rb);
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    return rb;
}

/* The test on the Objects an Object without RefBlocks may touch. */
template <class Test> int through_touched_objects(const Object* o, Test test)
{
    for (const AliasEntry* e = Dflow_AnyListOf(o); e; e = e->Next)
        if (e->Object->RefBlocks && test(e->Object))
            return 1;
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (e->Object->RefBlocks && test(e->Object))
            return 1;
    return 0;
}

BBlock* block_of(const ILNode* n)
{
    BBlock* b = IL_GetBBlockOfNode(n);
    if (!b)
        DFLOW_ERROR("ILに接続されていないらしい");
    return b;
}

bool in_scope(const BBlock* b) { return b && b->Ext && b->Ext->BelongingScope == current_scope; }
uint32_t flags_of(const BBlock* b) { return b->Ext->BlockFlags; }

/* The path search: whether a block strictly between S and E on some path
 * holds a definition (or an exposed use) of the Object. */
int on_path(Object* o, BBlock* s, BBlock* e, bool defs)
{
    if (!o || !s || !e)
        DFLOW_ERROR("引数がNULL");
    if (s == e)
        DFLOW_ERROR("始点と終点が同じではいけない");
    if (defs && Object_Has_No_Def_In_Scope(o))
        return 0;
    CflowUpdateScope(1);
    const size_t n = (size_t)current_scope->NumOfBBlocks + 2;
    enum { HOLDS = 1, START = 2, ON_PATH = 4, ARRIVED = 8, LEAVES = 16 };
    std::vector<uint8_t> mark(n, 0);
    auto at = [&](const BBlock* b) -> uint8_t& { return mark[(size_t)b->Ext->DFN_No]; };
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (in_scope(rb->BBlock) && (defs ? RB_Is(rb, RBF_DefAtExit)
                                          : RB_Is(rb, RBF_UseAtEntry) || RB_Is(rb, RBF_UseAtExit)))
            at(rb->BBlock) |= HOLDS;
    at(s) = START | ON_PATH;
    at(e) = 0;
    /* a scope that is the whole function is never entered again */
    const bool whole_function = current_function && current_function->FirstScope == current_scope &&
                                !current_scope->NextScope;
    bool wrap_available = current_scope->EntryList && current_scope->ExitList && !whole_function;
    auto pred_has = [&](const BBlock* x, uint8_t m) {
        for (const BBlockEdge* p = x->HeadPredList; p; p = p->Next)
            if (in_scope(p->BBlock_) && (at(p->BBlock_) & m))
                return true;
        return false;
    };
    for (bool changed = true; changed && !(at(e) & ARRIVED);) {
        changed = false;
        for (BBlock* x = current_scope->DFN_FirstBB; x && !(at(e) & ARRIVED); x = x->Ext->DFN_Next) {
            uint8_t& m = at(x);
            const bool entry = (flags_of(x) & EXT_BB_SCOPE_ENTRY) != 0;
            if (!(m & ON_PATH) && !entry && pred_has(x, ON_PATH))
                m |= ON_PATH;
            if ((m & ON_PATH) && !(m & (START | LEAVES))) {
                if (!entry && pred_has(x, LEAVES))
                    m |= ARRIVED;
                if (m & (HOLDS | ARRIVED)) {
                    m |= LEAVES;
                    changed = true;
                }
            }
            if ((m & LEAVES) && (flags_of(x) & EXT_BB_SCOPE_EXIT) && wrap_available) {
                for (const BBlockListNode* c = current_scope->EntryList; c; c = c->next)
                    if (in_scope(c->block))
                        at(c->block) |= ON_PATH | ARRIVED;
                wrap_available = false;
                changed = true;
            }
        }
    }
    return (at(e) & ARRIVED) != 0;
}

int between_nodes(Object* o, ILNode* a, ILNode* b, bool defs)
{
    if (!o || !a || !b)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks)
        return through_touched_objects(o, [&](Object* x) { return between_nodes(x, a, b, defs); });
    BBlock* p = block_of(a);
    BBlock* q = block_of(b);
    const int32_t sa = Get_StmtNo_Of_Node(a);
    const int32_t sb = Get_StmtNo_Of_Node(b);
    auto hit = [defs](const ILNode* r) { return defs ? is_def(RP(r)) : is_use(RP(r)); };
    if (p == q) {
        if (sb < sa)
            return 1;
        const RefBlock* rb = walked_refblock(Get_RefBlock_In_BBlock(p, o));
        if (!rb)
            return 0;
        for (ILNode* r = Dflow_First_RefPoint_From_Stmt(rb, sa); r && RP_StmtNo(r) < sb; r = RP(r)->NextRef)
            if (hit(r))
                return 1;
        return 0;
    }
    if (const RefBlock* rb = walked_refblock(Get_RefBlock_In_BBlock(p, o)); rb && (!defs || RB_Is(rb, RBF_DefAtExit)))
        for (ILNode* r = Dflow_First_RefPoint_From_Stmt(rb, sa); r; r = RP(r)->NextRef)
            if (hit(r))
                return 1;
    if (const RefBlock* rb = walked_refblock(Get_RefBlock_In_BBlock(q, o)); rb && (!defs || RB_Is(rb, RBF_DefAtExit)))
        for (ILNode* r = rb->FirstRefPoint; r && RP_StmtNo(r) < sb; r = RP(r)->NextRef)
            if (hit(r))
                return 1;
    return on_path(o, p, q, defs);
}

int between_node_and_block(Object* o, ILNode* a, BBlock* e, bool defs)
{
    if (!o || !a || !e)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks)
        return through_touched_objects(o, [&](Object* x) { return between_node_and_block(x, a, e, defs); });
    BBlock* p = block_of(a);
    const int32_t sa = Get_StmtNo_Of_Node(a);
    auto hit = [defs](const ILNode* r) { return defs ? is_def(RP(r)) : is_use(RP(r)); };
    if (const RefBlock* rb = walked_refblock_strict(Get_RefBlock_In_BBlock(p, o));
        rb && (!defs || RB_Is(rb, RBF_DefAtExit)))
        for (ILNode* r = rb->LastRefPoint; r; r = RP(r)->PrevRef)
            if (RP_StmtNo(r) >= sa && hit(r))
                return 1;
    if (e == p)
        return 0;
    if (const RefBlock* rb = Get_RefBlock_In_BBlock(e, o)) {
        const int32_t k = RB_Kind(rb);
        if (k == DEF_THEN_USE || k == USE_THEN_DEF || k == (defs ? DEF_ONLY : USE_ONLY))
            return 1;
    }
    return on_path(o, p, e, defs);
}

bool belongs(const BBlock* b, const Loop* l) { return b && b->Ext && b->Ext->BelongingLoop == l; }

/* A loop test over L's own blocks, then over its child loops. */
template <class Own> int loop_test(Object* o, Loop* l, Own own, int (*inner)(Object*, Loop*))
{
    if (!o || !l)
        DFLOW_ERROR("NULL pointer");
    if (own(o, l))
        return 1;
    return inner(o, l);
}

template <class Test> int each_child(Object* o, Loop* l, Test test)
{
    for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        if (test(o, c))
            return 1;
    return 0;
}

bool own_blocks_flag(const Object* o, const Loop* l, uint32_t flags)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (belongs(rb->BBlock, l) && (rb->RefBlockFlags & flags))
            return true;
    return false;
}

bool truly_defined_in_own_blocks(const Object* o, const Loop* l)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        /* an omitted RefBlock stands for dummies only, never a true or
         * partial definition */
        if (!belongs(rb->BBlock, l) || RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (is_def(RP(r)) && (RP_Type(RP(r)) == TRUE_REF || RP_Type(RP(r)) == PARTIAL_REF))
                return true;
    }
    return false;
}

/* An alias or dummy reference changes O when the walk over the aliases of
 * its true reference's Object t meets O first with a must or static entry. */
bool alias_changes(const Object* t, const Object* o)
{
    if (!t)
        return false;
    for (const AliasEntry* e = Get_First_Alias_Entry(t); e; e = Get_Next_Alias_Entry(e))
        if (e->Object == o)
            return (e->AliasFlags & (ALIAS_MUST | ALIAS_STATIC)) != 0;
    return false;
}

bool alias_changes(const ILNode* r, const Object* o)
{
    const ILNode* t = RP(r)->TrueRefPoint;
    return t && alias_changes(RP(t)->Object, o);
}

bool changed_in_own_blocks(const Object* o, const Loop* l)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!belongs(rb->BBlock, l))
            continue;
        /* an omitted RefBlock stands for the dummies of the calls of its
         * RefBlockOfDummy, each with a true reference of that Object */
        if (RB_Is(rb, RBF_RefPointIsOmitted)) {
            if (rb->RefBlockOfDummy && rb->RefBlockOfDummy->FirstRefPoint &&
                alias_changes(rb->RefBlockOfDummy->Object, o))
                return true;
            continue;
        }
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t type = RP_Type(RP(r));
            if ((type == TRUE_REF || type == PARTIAL_REF) && is_def(RP(r)))
                return true;
            if ((type == ALIAS_REF || type == DUMMY_REF) && alias_changes(r, o))
                return true;
        }
    }
    return false;
}

} // namespace

int Def_Exists_Between_Nodes(Object* o, ILNode* a, ILNode* b) { return between_nodes(o, a, b, true); }
int Use_Exists_Between_Nodes(Object* o, ILNode* a, ILNode* b) { return between_nodes(o, a, b, false); }
int Def_Exists_Between_Node_And_BBlock(Object* o, ILNode* a, BBlock* e) { return between_node_and_block(o, a, e, true); }
int Use_Exists_Between_Node_And_BBlock(Object* o, ILNode* a, BBlock* e)
{
    return between_node_and_block(o, a, e, false);
}
int Def_Exists_On_Path_Between_BBlocks(Object* o, BBlock* s, BBlock* e) { return on_path(o, s, e, true); }
int Use_Exists_On_Path_Between_BBlocks(Object* o, BBlock* s, BBlock* e) { return on_path(o, s, e, false); }

int Is_Object_Defined_In_Loop(Object* o, Loop* l)
{
    if (!o->RefBlocks)
        return through_touched_objects(o, [&](Object* x) { return Is_Object_Defined_In_Loop(x, l); });
    return loop_test(o, l, [](Object* x, Loop* y) { return own_blocks_flag(x, y, RBF_DefAtExit); },
                     Is_Object_Defined_In_Inner_Loops);
}
int Is_Object_Defined_In_Inner_Loops(Object* o, Loop* l) { return each_child(o, l, Is_Object_Defined_In_Loop); }

int Is_Object_Used_In_Loop(Object* o, Loop* l)
{
    if (!o->RefBlocks)
        return through_touched_objects(o, [&](Object* x) { return Is_Object_Used_In_Loop(x, l); });
    return loop_test(o, l, [](Object* x, Loop* y) { return own_blocks_flag(x, y, RBF_UseAtEntry | RBF_UseAtExit); },
                     Is_Object_Used_In_Inner_Loops);
}
int Is_Object_Used_In_Inner_Loops(Object* o, Loop* l) { return each_child(o, l, Is_Object_Used_In_Loop); }

int Is_Object_Changed_In_Loop(Object* o, Loop* l)
{
    if (!o || !l)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks)
        DFLOW_ERROR("参照ブロックに接続されていない");
    return changed_in_own_blocks(o, l) ? 1 : Is_Object_Changed_In_Inner_Loops(o, l);
}
int Is_Object_Changed_In_Inner_Loops(Object* o, Loop* l) { return each_child(o, l, Is_Object_Changed_In_Loop); }

int Is_Unique_Def_Of_Object_In_Loop(ILNode* def, Loop* l)
{
    if (!def || !l || !RP(def) || !RP(def)->Object)
        DFLOW_ERROR("NULL pointer");
    for (const RefBlock* rb = RP(def)->Object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        /* an omitted RefBlock stands for the DEFINE_AND_USE dummies of
         * calls: in L that is a definition other than def */
        if (RB_Is(rb, RBF_RefPointIsOmitted)) {
            if (belongs(rb->BBlock, l))
                return 0;
            continue;
        }
        if (RB_Is(rb, RBF_DefAtExit) && belongs(rb->BBlock, l))
            for (ILNode* r = rb->LastRefPoint; r; r = RP(r)->PrevRef)
                if (r != def && is_def(RP(r)))
                    return 0;
    }
    return Is_Unique_Def_In_Inner_Loops(def, l);
}
int Is_Unique_Def_In_Inner_Loops(ILNode* def, Loop* l)
{
    for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        if (!Is_Unique_Def_Of_Object_In_Loop(def, c))
            return 0;
    return 1;
}

int Is_Object_Truly_Defined_In_Loop(Object* o, Loop* l)
{
    if (!o || !l)
        DFLOW_ERROR("NULL pointer");
    if (o->RefBlocks && truly_defined_in_own_blocks(o, l))
        return 1;
    return Is_Object_Truly_Defined_In_Inner_Loops(o, l);
}
int Is_Object_Truly_Defined_In_Inner_Loops(Object* o, Loop* l)
{
    return each_child(o, l, Is_Object_Truly_Defined_In_Loop);
}

int Is_Alias_Truly_Defined_In_Loop(Object* o, Loop* l)
{
    for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
        if (Is_Object_Truly_Defined_In_Loop(a, l))
            return 1;
    return 0;
}
