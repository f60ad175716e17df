/*
 * Load motion out of loops (lopt,load_opt).  A variable whose register copy
 * must first be loaded from memory, and that is used in a loop before it is
 * defined there, gets one dummy use at the end of a loop preheader: the data
 * flow then puts the load there, and the uses inside the loop find the value
 * in the register instead of loading it on every trip.  The preheader is that
 * of the outermost loop around the use that leaves the variable's memory copy
 * alone (no store that may write it, no call that depends on it, no alias
 * definition), so a loop nest loads once.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_loop_motion.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

/* Attributes of the references that load and store motion insert. */
const uint32_t load_point_attr = 0x80, store_point_attr = 0x100;

// True also when both are the same loop; a null inner loop lies in nothing.
bool within(const Loop* inner, const Loop* outer)
{
    for (const Loop* l = inner; l; l = l->ParentLoop)
        if (l == outer)
            return true;
    return false;
}

/* The loop's blocks (its sub-loops' included) and, with siblings, those of
 * the loops that follow it. */
template <class F> bool anyBlockOf(const Loop* loop, bool siblings, F test)
{
    for (const Loop* l = loop; l; l = siblings ? l->NextLoop : nullptr) {
        for (const BBlockListNode* c = l->BBlockList; c; c = c->next)
            if (c->block && test(c->block))
                return true;
        if (!siblings)
            break;
    }
    return false;
}

/* A store writes the object itself, or, for an object that others may
 * reach, possibly through them. */
bool storeMayWrite(const ILNode* store, Object* object)
{
    const ILNode* target = IL_Op(store, 3);
    if (target && Get_Object_Of_Node(target) == object)
        return true;
    if (!Obj_Is(object, OF_HasAlias))
        return false;
    // For an aliased object, a definition or a use found at the store's own statement counts as a
    // possible write, so doubtful cases lean towards yes.
    ILNode* head = IL_GetStmtHead(store);
    return head && (Def_Exists_Between_Nodes(object, head, head) || Use_Exists_Between_Nodes(object, head, head));
}

} // namespace

// Looks at assignments whose destination is a store, in blocks that hold a statement list. A
// variable without a leaf or object gives false, so here false means that no write could be tied
// to it.
bool LoopDefinesVar(const Loop* loop, int32_t v, bool siblings)
{
    const RA_Variable& var = RA_VariableTable[v];
    Object* object = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr;
    if (!object)
        return false;
    return anyBlockOf(loop, siblings, [&](const BBlock* b) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            return false;
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            const ILNode* destination = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
            if (destination && IL_Kind(destination) == IL_STORE && storeMayWrite(destination, object))
                return true;
        }
        return false;
    });
}

// Works from the call table instead of the blocks: a call counts when v is among its dependent
// variables and its loop is the given loop or one nested in it.
bool LoopCallDependsOnVar(const Loop* loop, int32_t v, bool siblings)
{
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        if (!has(call.DependenceVars, v))
            continue;
        for (const Loop* l = loop; l; l = siblings ? l->NextLoop : nullptr) {
            if (within(call.loop, l))
                return true;
            if (!siblings)
                break;
        }
    }
    return false;
}

// Blocks that have no allocator number (a negative one) are passed over.
bool LoopHasAliasDef(const Loop* loop, int32_t v, bool siblings)
{
    return anyBlockOf(loop, siblings, [&](const BBlock* b) {
        const int32_t n = RA_BBlockNoOf(b);
        return n >= 0 && AliasDefInBlock(v, n);
    });
}

// Decides whether the memory copy may change or be needed by a call inside the loop, sub-loops
// included but siblings not. The alias scan is made for aliased variables alone.
bool LoopKillsVar(const Loop* loop, int32_t v)
{
    return LoopDefinesVar(loop, v, false) || (isAliased(v) && LoopHasAliasDef(loop, v, false)) ||
           LoopCallDependsOnVar(loop, v, false);
}

// Creates a zeroed reference and links it into two lists, that of its program point and that of
// its variable. Block, point and variable number are filled in before the linking. The caller must
// pass a point of block bb, and must update the block's data flow sets itself.
RA_Reference* RA_InsertDummyReference(int32_t bb, int32_t point, int32_t v, uint32_t kind, uint32_t attr)
{
    RA_BBlock& b = RA_BBlockTable[bb];
    RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
    auto* r = (RA_Reference*)AllocSectionMemZero(RA_MemReference, sizeof(RA_Reference));
    r->block_no = bb;
    r->ppoint_no = point;
    // This assignment overwrites the whole word, so the attributes have to be set after it.
    r->kind_and_attr = kind & 0xFFFu;
    raRefSet(r, attr);
    r->var_no = v;
    r->partner_var = -1;
    r->dsp_mask = RA_DSP_ANY;
    RA_AppendPPointRef(points, point, r);
    RA_InsertVarRef(b.layer_no, points, v, r);
    return r;
}

// Places the dummy use near the end of the block, which must have program points; the callers
// check this first.
RA_Reference* InsertLoadPoint(int32_t bb, int32_t v)
{
    const RA_BBlock& b = RA_BBlockTable[bb];
    const RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
    const ILNode* last = points[b.last_ppoint].stmt;
    int32_t point = b.last_ppoint;
    // When the last statement is neither a call nor an assignment, the load goes two points
    // earlier but not before the block starts: points 10..17 give 15, and points 10..11 give 10. A
    // last point without a statement keeps the load there.
    if (last && IL_Kind(last) != IL_MACHINE_CALL && IL_Kind(last) != IL_LIL_ASSIGN)
        point = std::max(b.first_ppoint, b.last_ppoint - 2);
    return RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_USE, load_point_attr);
}

// Puts a use and then a storing definition at the first point of the block. The use asks for the
// value in the register on entry, and the definition carries RA_ATTR_STORE. The use is appended
// first so that it precedes the definition at their shared point. The definition is returned.
RA_Reference* InsertStorePoint(int32_t bb, int32_t v)
{
    const int32_t point = RA_BBlockTable[bb].first_ppoint;
    RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_USE, store_point_attr);
    return RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_DEF, RA_ATTR_STORE | store_point_attr);
}

// Selects variables that need a load at entry and have both a leaf and a current layer. HoistLoads
// uses current_layer() without a test of its own, so this must hold for v before it is called.
bool RA_TakesPartInLoadMotion(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    if (!(var.VarAttr & RA_VA_LOAD_AT_ENTRY) || (var.VarAttr & (RA_VA_DIVIDED | RA_VA_NO_REGISTER)) || !var.leaf ||
        !var.current_layer())
        return false;
    if (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
        return false;
    const ILNode* leaf = var.leaf;
    /* a frame offset changes with the frame's layout: it is no value to keep */
    if (IL_Kind(leaf) == IL_IMMEDIATE && Lil_GetField(leaf, LF_ImmediateIsOffsetFromSP))
        return false;
    if (IL_Kind(leaf) == IL_LIL_CONST && Lil_GetField(leaf, LF_LilConstIsOffsetFromSP))
        return false;
    const Object* object = Get_Object_Of_Node(leaf);
    const bool global = object && Obj_Is(object, OF_IsGlobalObject);
    // Globals take part when their allocation is enabled and loop optimisation does not exclude
    // them.
    if (global && (!opt_lopt_allocate_global_variable || opt_lopt_alloc_loop_opt_excluding_global_variables))
        return false;
    return true;
}

// For each span of v that begins with a use inside a real loop, picks a loop that does not kill v
// and puts one load point in its preheader. Preheaders outside the scope, without points or in
// another layer are passed over.
void HoistLoads(int32_t v)
{
    RA_Variable& var = RA_VariableTable[v];
    auto loopOfBlock = [](int32_t bb) -> Loop* {
        const BBlock* b = RA_BBlockTable[bb].block;
        return b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    };
    // Without the option, a constant is hoisted just when at least one of its spans lies in an
    // innermost loop. That single span then admits all the others as well.
    if (!opt_lopt_make_dummy_ref_for_all_const && (raVarKind(var) & RA_CLASS_CONST)) {
        bool in_innermost = false;
        for (const RA_RangeList* s = var.ranges; s && !in_innermost; s = s->next) {
            const Loop* l = loopOfBlock(s->block_no);
            in_innermost = l && !CflowIsDummyLoop(l) && CflowIsInnerMostLoop(l);
        }
        if (!in_innermost)
            return;
    }
    std::vector<int32_t> served;
    /* the spans present before any load point is added */
    std::vector<RA_RangeList*> spans;
    for (RA_RangeList* s = var.ranges; s; s = s->next)
        spans.push_back(s);
    for (RA_RangeList* s : spans) {
        // A span that begins with a definition gets its value there and needs no load in front of
        // the loop.
        if (!s->head_in_block || raRefIsDef(s->head_in_block))
            continue;
        Loop* inner = loopOfBlock(s->block_no);
        if (!inner || CflowIsDummyLoop(inner))
            continue;
        Loop* chosen = nullptr;
        if (opt_lopt_search_outermost_loop_for_load_opt) {
            std::vector<Loop*> chain; /* inner first, the outermost real loop last */
            for (Loop* l = inner; l && !CflowIsDummyLoop(l); l = l->ParentLoop)
                chain.push_back(l);
            // The scan runs from the outermost loop inwards and takes the first one that leaves v
            // alone. For A around B around C, if A kills v and B does not, B is chosen and C is
            // not tried. A loop without a preheader ends the search with nothing chosen.
            for (size_t i = chain.size(); i-- > 0;) {
                Loop* l = chain[i];
                if (!l->LoopPreheader)
                    break;
                if (!LoopKillsVar(l, v)) {
                    chosen = l;
                    break;
                }
            }
        } else if (!LoopKillsVar(inner, v) && inner->LoopPreheader) {
            chosen = inner;
        }
        if (!chosen || !chosen->LoopPreheader || !Cflow_InScope(chosen->LoopPreheader, current_scope))
            continue;
        const int32_t p = RA_BBlockNoOf(chosen->LoopPreheader);
        if (p < 0 || RA_BBlockTable[p].first_ppoint < 0)
            continue;
        RA_BBlock& P = RA_BBlockTable[p];
        /* the points of another layer are not the variable's points */
        if (P.layer_no != var.current_layer()->layer_no)
            continue;
        // A preheader that already uses or defines v gets no load point, nor does one served by an
        // earlier span, so two spans in the same loop share a single load.
        if (has(P.UseSet, v) || has(P.DefSet, v) || std::find(served.begin(), served.end(), p) != served.end())
            continue;
        InsertLoadPoint(p, v);
        served.push_back(p);
        // Keeps the block's set in step with the reference just inserted.
        add(P.UseSet, v);
    }
}

/* --- Store motion (lopt,store_opt) ------------------------------------------------ */

namespace {

/* Per loop of the walk: the variables whose stores may leave it (Stores)
 * and those that may not (Blocked), over the chunk's variables. */
struct StoreRecord {
    std::vector<char> stores, blocked;
    uint32_t flags = 0; /* 1 sets computed, 2 motion done, 4 exit beyond the parent, 8 flag 4 computed */
};

// Working state of one store motion run. The char vectors are indexed by v - first, and loops[i]
// belongs to records[i]. store_blocked holds for the whole run, candidates and blocked_here are
// refilled for each loop handled, and moved gathers the results.
struct StoreMotion {
    std::vector<const Loop*> loops;
    std::vector<StoreRecord> records;
    std::vector<char> store_blocked, candidates, blocked_here, moved;
    int32_t first = 0, count = 0;

    // Finds the record of a loop or appends an empty one. A returned reference holds until a call
    // adds another loop, because the vector may then reallocate; code that keeps one must not call
    // this for a new loop meanwhile.
    StoreRecord& of(const Loop* l)
    {
        for (size_t i = 0; i < loops.size(); ++i)
            if (loops[i] == l)
                return records[i];
        loops.push_back(l);
        records.emplace_back();
        records.back().stores.assign((size_t)count, 0);
        records.back().blocked.assign((size_t)count, 0);
        return records.back();
    }
};

// Points to a local of RA_MoveStoresOutOfLoops for the length of its walk and is null otherwise,
// so the helpers below work just within that call and runs cannot nest.
StoreMotion* motion;

const Loop* innermostLoopOf(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

const ILNode* parentThroughLink(const ILNode* n)
{
    const ILNode* p = n ? IL_Parent(n) : nullptr;
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p;
}

/* The references of the object in blocks whose innermost loop is the loop
 * or one nested in it. */
template <class F> bool anyRefInLoop(const Object* object, const Loop* loop, F test)
{
    for (const RefBlock* b = object ? object->RefBlocks : nullptr; b; b = b->NextRefBlockOfObject) {
        if (!within(innermostLoopOf(b->BBlock), loop))
            continue;
        // With the reference points left out, the question cannot be answered from the table, so
        // it is reported as a logical error.
        if (b->RefBlockFlags & RBF_RefPointIsOmitted)
            LogicalError("KXLOPT/ALLOC/data_flow", __LINE__, 1, "the reference table is omitted", nullptr);
        for (const ILNode* n = b->FirstRefPoint; n; n = RP(n)->NextRef)
            if (test(n))
                return true;
    }
    return false;
}

// Counts reference points of kinds 1 to 3; other kinds do not make the object referenced.
bool ObjectReferencedInLoop(const Object* object, const Loop* loop)
{
    return anyRefInLoop(object, loop, [](const ILNode* n) {
        const int32_t k = RP_Kind(RP(n));
        return k == 1 || k == 2 || k == 3;
    });
}

bool AliasReferencedInLoop(const Object* object, const Loop* loop)
{
    for (const AliasEntry* a = object->AliasObjects; a; a = a->Next)
        if (a->Object && ObjectReferencedInLoop(a->Object, loop))
            return true;
    return false;
}

// A reference counts as a load when its parent, past a link node, is an IL_LOAD. With the option
// set, it must also be the third operand of that load.
bool ObjectLoadedInLoop(const Object* object, const Loop* loop)
{
    return anyRefInLoop(object, loop, [](const ILNode* n) {
        const ILNode* p = parentThroughLink(n);
        if (!p || IL_Kind(p) != IL_LOAD)
            return false;
        return !opt_lopt_alloc_check_third_child_only_in_myself_load || IL_Op(p, 3) == n;
    });
}

bool takesNoPart(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    const ILNode* leaf = var.leaf;
    if (!leaf || IL_Kind(leaf) != IL_LIL_OPT_ID)
        return false;
    /* the halfword fixed-point values travel in pairs of their own */
    return lilGetNodeAttr(leaf) == ATTR_SIGNED_FIXED_2;
}

void storeMotionSets(const Loop* loop, bool siblings);

// Fills the record of one loop in two steps. First it blocks variables that have no object, take
// no part, or have an alias referenced in the loop. Then it scans every point of the loop's blocks
// for stores and calls. A variable can end up in both stores and blocked, for instance when a
// dependent call follows its store; MoveStoresOutOfLoops lets blocked win.
void computeSets(const Loop* l, StoreRecord& rec)
{
    StoreMotion& m = *motion;
    rec.stores.assign((size_t)m.count, 0);
    rec.blocked = m.store_blocked;
    for (int32_t i = 0; i < m.count; ++i) {
        if (rec.blocked[(size_t)i])
            continue;
        const RA_Variable& var = RA_VariableTable[m.first + i];
        const Object* object = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr;
        if (takesNoPart(m.first + i) || !object || (Obj_Is(object, OF_HasAlias) && AliasReferencedInLoop(object, l)))
            rec.blocked[(size_t)i] = 1;
    }
    for (const BBlockListNode* c = l->BBlockList; c; c = c->next) {
        const int32_t bb = c->block && Cflow_InScope(c->block, current_scope) ? RA_BBlockNoOf(c->block) : -1;
        if (bb < 0 || RA_BBlockTable[bb].first_ppoint < 0)
            continue;
        const RA_BBlock& b = RA_BBlockTable[bb];
        RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
        for (int32_t p = b.first_ppoint; p <= b.last_ppoint; ++p) {
            for (const RA_Reference* r = points[p].first_ref; r; r = r->next_at_point) {
                // The subtraction turns the variable number into an index; references to variables
                // outside first..last fall out of range and are ignored.
                const int32_t i = r->var_no - m.first;
                if (i < 0 || i >= m.count || rec.blocked[(size_t)i] || !raRefHas(r, RA_ATTR_STORE) || !r->node)
                    continue;
                const int32_t k = IL_Kind(r->node);
                if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
                    continue;
                const Object* object = Get_Object_Of_Node(r->node);
                // If the loop also loads the object from memory, delaying the store to the exit
                // would let that load see an old value.
                if (object && !ObjectLoadedInLoop(object, l))
                    rec.stores[(size_t)i] = 1;
            }
            if (raPointKind(points[p]) & RA_PP_CALL) {
                const int32_t c2 = points[p].call_no;
                if (c2 < 0 || c2 > RA_CallTable.last) {
                    LogicalError("KXLOPT/ALLOC/data_flow", __LINE__, 1, "the function registration information is wrong",
                                 nullptr);
                    continue;
                }
                // Such a call may need the memory copy up to date, so the store cannot wait until
                // the loop is left.
                for (int32_t i = 0; i < m.count; ++i)
                    if (has(RA_CallTable[c2].DependenceVars, m.first + i))
                        rec.blocked[(size_t)i] = 1;
            }
        }
    }
    rec.flags |= 1;
}

bool isExitOf(const Loop* loop, const BBlock* b)
{
    for (const BBlockListNode* c = loop ? loop->LoopExitList : nullptr; c; c = c->next)
        if (c->block == b)
            return true;
    return false;
}

// Merges the sets of a loop and all its sub-loops into candidates and blocked_here, so a block in
// a nested loop also counts for the loop around it. The first visit to a loop computes its record;
// later visits, made when an inner loop gets its own turn, adjust it by what the parent did.
void storeMotionSets(const Loop* loop, bool siblings)
{
    StoreMotion& m = *motion;
    for (const Loop* l = loop; l; l = siblings ? l->NextLoop : nullptr) {
        StoreRecord& rec = m.of(l);
        if (!(rec.flags & 1)) {
            computeSets(l, rec);
        } else if (const Loop* parent = l->ParentLoop) {
            if (!(rec.flags & 8)) {
                // Flag 4 records that some exit block has a different innermost loop than the
                // parent and is not among the parent's exits either. Flag 8 makes this a single
                // computation per loop.
                for (const BBlockListNode* c = l->LoopExitList; c; c = c->next)
                    if (innermostLoopOf(c->block) != parent && !isExitOf(parent, c->block))
                        rec.flags |= 4;
                rec.flags |= 8;
            }
            StoreRecord& prec = m.of(parent);
            if (prec.flags & 1)
                for (int32_t i = 0; i < m.count; ++i) {
                    // Keeps a store from being placed twice. If the parent has moved v (flag 2,
                    // stores set), the inner loop is blocked, unless flag 4 says that it has an
                    // exit which the parent's exits do not cover. Before the parent has had its
                    // turn, v is blocked just when flag 4 is set and this loop does not store v
                    // itself. With the option off, a store in the parent's set blocks in every
                    // case.
                    const bool ps = prec.stores[(size_t)i] != 0;
                    bool block = false;
                    if (!opt_lopt_alloc_store_move_to_loop_exit)
                        block = ps;
                    else if (prec.flags & 2)
                        block = ps && !(rec.flags & 4);
                    else if (rec.flags & 4)
                        block = ps && !rec.stores[(size_t)i];
                    if (block)
                        rec.blocked[(size_t)i] = 1;
                }
        }
        for (int32_t i = 0; i < m.count; ++i) {
            m.candidates[(size_t)i] |= rec.stores[(size_t)i];
            m.blocked_here[(size_t)i] |= rec.blocked[(size_t)i];
        }
        // Siblings are followed from here down, so a call for one loop covers its whole subtree.
        if (l->FirstChildLoop)
            storeMotionSets(l->FirstChildLoop, true);
        if (!siblings)
            break;
    }
}

// Variables without RA_VA_STORE_BEFORE_CALL give false, whatever calls the block holds.
bool callInBlockDependsOn(int32_t bb, int32_t v)
{
    const RA_BBlock& b = RA_BBlockTable[bb];
    return (RA_VariableTable[v].VarAttr & RA_VA_STORE_BEFORE_CALL) &&
           CallTouchesVar(b.layer_no, b.first_ppoint, b.last_ppoint, v, 1);
}

// Decides whether one store at block j can serve both the loop exit x and the other ways into j.
// Every predecessor but x must define v itself, with no dependent call or alias reference between
// its last definition and its end; otherwise memory would be needed before the join. All
// predecessors must lie in scope and in the same innermost loop as j.
bool CanSinkStoreToJoin(int32_t j, int32_t v, int32_t x)
{
    const BBlock* jb = RA_BBlockTable[j].block;
    int32_t preds = 0;
    for (const BBlockEdge* e = jb->HeadPredList; e; e = e->Next)
        ++preds;
    if (preds <= 1)
        return false;
    for (const BBlockEdge* e = jb->HeadPredList; e; e = e->Next) {
        if (!e->BBlock_ || !Cflow_InScope(e->BBlock_, current_scope))
            return false;
        const int32_t p = RA_BBlockNoOf(e->BBlock_);
        if (p < 0 || innermostLoopOf(e->BBlock_) != innermostLoopOf(jb))
            return false;
        // The caller passes an empty exit block as x, so there is nothing in it to examine.
        if (p == x)
            continue;
        const RA_BBlock& pb = RA_BBlockTable[p];
        if (!has(pb.DefSet, v))
            return false;
        const RA_RangeList* span = RA_BlockRangeOfVariable(p, &RA_VariableTable[v]);
        if (!span) {
            LogicalError("KXLOPT/ALLOC/data_flow", __LINE__, 1, "the range list cannot be found", nullptr);
            return false;
        }
        const RA_Reference* d = nullptr;
        // Walks back from the end of the span, so the first definition met is the last one in the
        // block. The test on the head comes after the test for a definition, so that the head
        // itself is examined too.
        for (const RA_Reference* r = span->tail_in_block; r; r = r->prev_of_var) {
            if (raRefIsDef(r)) {
                d = r;
                break;
            }
            if (r == span->head_in_block)
                break;
        }
        if (!d)
            return false;
        if (CallTouchesVar(pb.layer_no, d->ppoint_no, pb.last_ppoint, v, 0) ||
            AliasRefInRange(v, d->ppoint_no, pb.last_ppoint))
            return false;
    }
    return true;
}

// Places the references for the candidates of one loop. Where the store can sink to the join
// behind the exit, a single store point there is enough; otherwise v is loaded in the preheader
// and stored at each usable exit. Without a preheader that is in scope and has points, nothing is
// inserted.
void InsertLoopStores(const Loop* l)
{
    StoreMotion& m = *motion;
    bool any = false;
    for (char c : m.candidates)
        any = any || c;
    if (!any || !l->LoopPreheader || !Cflow_InScope(l->LoopPreheader, current_scope))
        return;
    const int32_t h = RA_BBlockNoOf(l->LoopPreheader);
    if (h < 0 || RA_BBlockTable[h].first_ppoint < 0)
        return;
    const int32_t layer = RA_BBlockTable[h].layer_no;
    int32_t x = -1, j = -1;
    // A join is considered when the loop has one exit edge and its exit block is empty with one
    // successor in scope. j stays -1 otherwise, which turns the join path off for all variables.
    if (CflowNumOfExitEdges(l) == 1 && l->LoopExitList && l->LoopExitList->block) {
        const BBlock* xb = l->LoopExitList->block;
        x = RA_BBlockNoOf(xb);
        const BBlock* last = nullptr;
        int32_t succs = 0;
        for (const BBlockEdge* e = xb->HeadSuccList; e; e = e->Next) {
            last = e->BBlock_;
            ++succs;
        }
        const bool empty = !xb->Stmt || IL_Kind(xb->Stmt) != IL_LIL_STMT_LIST || !IL_ListFirst(xb->Stmt);
        if (opt_lopt_alloc_dummy_ref_move_from_loop_exit && empty && succs == 1 && last &&
            Cflow_InScope(last, current_scope))
            j = RA_BBlockNoOf(last);
    }
    for (int32_t i = 0; i < m.count; ++i) {
        if (!m.candidates[(size_t)i])
            continue;
        const int32_t v = m.first + i;
        const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
        // Program points are numbered per layer, so a variable of another layer has no place in
        // this preheader.
        if (!lv || lv->layer_no != layer)
            continue;
        if (j >= 0 && RA_BBlockTable[j].first_ppoint >= 0 && RA_BBlockTable[j].layer_no == layer &&
            CanSinkStoreToJoin(j, v, x)) {
            InsertStorePoint(j, v);
            RA_BBlock& J = RA_BBlockTable[j];
            add(J.UseSet, v);
            add(J.DefSet, v);
            // The store point is at the top of the block, so its use is exposed there and LiveLoc
            // is set without a condition. Its definition counts as reaching the end just when no
            // call in the block depends on v.
            add(J.LiveLoc, v);
            if (!callInBlockDependsOn(j, v))
                add(J.ReachLoc, v);
            continue;
        }
        // A path that leaves the loop without defining v would otherwise arrive at the exit store
        // with no value in the register.
        InsertLoadPoint(h, v);
        RA_BBlock& H = RA_BBlockTable[h];
        add(H.UseSet, v);
        // The reverse of the store point: the load sits near the end, so ReachLoc holds, while
        // LiveLoc depends on the calls in the block.
        add(H.ReachLoc, v);
        if (!callInBlockDependsOn(h, v))
            add(H.LiveLoc, v);
        for (const BBlockListNode* c = l->LoopExitList; c; c = c->next) {
            const int32_t e = c->block && Cflow_InScope(c->block, current_scope) ? RA_BBlockNoOf(c->block) : -1;
            if (e < 0 || RA_BBlockTable[e].first_ppoint < 0 || RA_BBlockTable[e].layer_no != layer)
                continue;
            InsertStorePoint(e, v);
            RA_BBlock& E = RA_BBlockTable[e];
            add(E.UseSet, v);
            add(E.DefSet, v);
            add(E.LiveLoc, v);
            if (!callInBlockDependsOn(e, v))
                add(E.ReachLoc, v);
        }
    }
}

// Handles a loop before its children, since storeMotionSets judges an inner loop by the parent's
// flag 2 and final stores. Dummy loops get no motion themselves, but the loops inside them are
// still visited.
void MoveStoresOutOfLoops(const Loop* loop)
{
    StoreMotion& m = *motion;
    for (const Loop* l = loop; l; l = l->NextLoop) {
        if (!CflowIsDummyLoop(l)) {
            m.candidates.assign((size_t)m.count, 0);
            m.blocked_here = m.store_blocked;
            storeMotionSets(l, false);
            // Blocked wins over candidate: one dependent call anywhere in the nest takes v out for
            // this loop, though an inner loop without that call may still move it.
            for (int32_t i = 0; i < m.count; ++i)
                if (m.blocked_here[(size_t)i])
                    m.candidates[(size_t)i] = 0;
            // Fetched after storeMotionSets, which can add records and so move the older ones in
            // memory.
            StoreRecord& rec = m.of(l);
            // The record now holds just what this loop really moves, and the children read it in
            // that sense. It must be set before the walk goes down to them.
            rec.stores = m.candidates;
            InsertLoopStores(l);
            for (int32_t i = 0; i < m.count; ++i)
                m.moved[(size_t)i] |= m.candidates[(size_t)i];
            rec.flags |= 2;
        }
        if (l->FirstChildLoop)
            MoveStoresOutOfLoops(l->FirstChildLoop);
    }
}

} // namespace

// Runs store motion for the variables first..last, both included, and returns the moved ones in
// ascending order. The result is empty when the scope has no loops or no variable examined has a
// store.
std::vector<int32_t> RA_MoveStoresOutOfLoops(int32_t first, int32_t last)
{
    std::vector<int32_t> moved;
    if (!current_scope || !current_scope->RootLoop)
        return moved;
    StoreMotion m;
    m.first = first;
    m.count = last - first + 1;
    m.store_blocked.assign((size_t)m.count, 0);
    m.moved.assign((size_t)m.count, 0);
    bool any_store = false;
    for (int32_t v = first; v <= last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        char& blocked = m.store_blocked[(size_t)(v - first)];
        const Object* object = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr;
        const bool global = object && Obj_Is(object, OF_IsGlobalObject);
        if ((global && !opt_lopt_allocate_global_variable) ||
            (global && opt_lopt_alloc_loop_opt_excluding_global_variables)) {
            blocked = 1;
            continue;
        }
        const ILNode* leaf = var.leaf;
        if (leaf && ((IL_Kind(leaf) == IL_IMMEDIATE && Lil_GetField(leaf, LF_ImmediateIsOffsetFromSP)) ||
                     (IL_Kind(leaf) == IL_LIL_CONST && Lil_GetField(leaf, LF_LilConstIsOffsetFromSP))))
            continue;
        bool stored = false;
        for (const RA_Reference* r = var.current_layer() ? var.current_layer()->first_ref : nullptr; r && !stored;
             r = r->next_of_var)
            stored = raRefHas(r, RA_ATTR_STORE);
        any_store = any_store || stored;
        // A variable qualifies when it is tied to memory by a load at entry, a store at exit or a
        // store before calls, and has a stored reference. Divided variables, those kept out of
        // registers, hard registers and those not allocated are blocked for every loop.
        if (!(var.VarAttr & (RA_VA_LOAD_AT_ENTRY | RA_VA_STORE_AT_EXIT | RA_VA_STORE_BEFORE_CALL)) ||
            (var.VarAttr & (RA_VA_DIVIDED | RA_VA_NO_REGISTER)) || !stored ||
            (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            blocked = 1;
    }
    if (!any_store)
        return moved;
    // m is a local, so the pointer is cleared again as soon as the walk ends.
    motion = &m;
    MoveStoresOutOfLoops(current_scope->RootLoop);
    motion = nullptr;
    for (int32_t i = 0; i < m.count; ++i)
        if (m.moved[(size_t)i])
            moved.push_back(first + i);
    return moved;
}
