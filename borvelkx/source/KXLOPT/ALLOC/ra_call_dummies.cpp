/*
 * Dummy references at calls (lopt,dummy_ref_at_call).  A variable that a
 * call is given keeps its register across the call: its memory copy is made
 * current by a store at the start of the call's block, when the value that
 * reaches the call was defined in another block, and the register is loaded
 * again at the block's end when the value is still wanted after the call.
 * The data flow of those variables is then recomputed, and a save or a
 * restore that the new points make redundant is dropped.
 */
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_call_dummies.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_loop_motion.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

const char* const data_flow_source = "KXLOPT/ALLOC/data_flow";

/* dummy store definition -> the definition of the argument that reaches the call */
std::unordered_map<const RA_Reference*, RA_Reference*> call_dummy_map;
// Scratch marks for the recursive block searches below, indexed by block number. A search marks a
// block before it recurses, so a cycle ends, and clearVisited has to run before each new search,
// since stale marks would hide blocks from it.
std::vector<char> visited;

void clearVisited(void) { visited.assign((size_t)RA_BBlockTable.last + 1, 0); }

// Both ends of the range count. With from past the block's last point the answer is false, so
// callers may pass "the point after this one" unchecked: in a block of points 10 to 14, a
// definition at 14 asks from 15 and finds no call.
bool callInBlockTouches(int32_t bb, int32_t from, int32_t v)
{
    const RA_BBlock& b = RA_BBlockTable[bb];
    return CallTouchesVar(b.layer_no, from, b.last_ppoint, v, 1);
}

// A block that belongs to no loop gives -1 with the dummy flag set. A dummy loop still returns its
// own number, so the flag has to be looked at before the numbers are compared.
int32_t loopNumberOf(int32_t bb, bool* dummy)
{
    const BBlock* b = RA_BBlockTable[bb].block;
    const Loop* l = b && Cflow_Ext(b) ? Cflow_Ext(b)->BelongingLoop : nullptr;
    *dummy = !l || CflowIsDummyLoop(l);
    return l ? l->LoopNumber : -1;
}

/* Both blocks outside real loops, or both in the same real loop. */
bool sameLoopTest(int32_t a, int32_t b)
{
    if (opt_lopt_dummy_ref_at_call_across_loop)
        return true;
    bool da = false, db = false;
    const int32_t la = loopNumberOf(a, &da), lb = loopNumberOf(b, &db);
    // Two blocks in real loop 3 pass. A block in loop 3 and one in loop 5 fail, and so does a pair
    // with only one block in a real loop.
    return (da && db) || (!da && !db && la == lb);
}

RA_RangeList* spanOf(int32_t v, int32_t bb)
{
    for (RA_RangeList* s = RA_VariableTable[v].ranges; s; s = s->next)
        if (s->block_no == bb)
            return s;
    return nullptr;
}

/* Whether a path from `b` back to the definition's block `t` passes a call
 * that depends on the variable. */
bool defReachesWithoutCall(int32_t t, int32_t b, int32_t v)
{
    // True is the answer that makes the caller give the definition up. Block t is not scanned
    // here, because the caller has already tested the points behind the definition in it.
    for (int32_t p : predecessors[(size_t)b]) {
        if (p == t || visited[(size_t)p])
            continue;
        visited[(size_t)p] = 1;
        const RA_BBlock& pb = RA_BBlockTable[p];
        if (callInBlockTouches(p, pb.first_ppoint, v))
            return true;
        if (defReachesWithoutCall(t, p, v))
            return true;
    }
    return false;
}

/* The one definition of v that reaches the call's block b0 backward from b;
 * false when the search fails (two definitions, or a call in between that
 * reads the variable). */
bool findUniqueReachingDef(const RA_Call& c, int32_t b0, int32_t b, int32_t v, RA_Reference** found)
{
    // In a diamond where both arms define v, the second arm's definition differs from the first
    // and the search fails. When only the block above the arms defines v, one arm finds it, the
    // other meets a visited block, and the search succeeds.
    for (int32_t p : predecessors[(size_t)b]) {
        if (visited[(size_t)p])
            continue;
        visited[(size_t)p] = 1;
        if (p == b0) {
            if (callInBlockTouches(b0, c.ppoint_no + 1, v))
                return false;
            continue;
        }
        RA_Reference* d = nullptr;
        if (RA_RangeList* s = spanOf(v, p))
            for (RA_Reference* r = s->tail_in_block; r && r->block_no == p; r = r->prev_of_var) {
                // A reference without bit 2 counts as a definition. Going back from the tail, the
                // first one met is the last in the block, the one whose value leaves it.
                if (!(raRefKind(r) & 2u)) {
                    d = r;
                    break;
                }
                if (r == s->head_in_block)
                    break;
            }
        if (d) {
            if (*found && *found != d)
                return false;
            if (callInBlockTouches(p, d->ppoint_no + 1, v))
                return false;
            *found = d;
            continue;
        }
        // A block without a definition is crossed only when no call in it depends on v.
        if (callInBlockTouches(p, RA_BBlockTable[p].first_ppoint, v))
            return false;
        if (!findUniqueReachingDef(c, b0, p, v, found))
            return false;
    }
    // A path that runs out of predecessors does not fail the search, so true with nothing found is
    // possible and the caller gets a null definition.
    return true;
}

/* Whether on every path from b the variable's next reference restores it. */
bool restoredOnAllPaths(int32_t v, int32_t b)
{
    for (int32_t s : successors[(size_t)b]) {
        if (visited[(size_t)s])
            continue;
        visited[(size_t)s] = 1;
        if (const RA_RangeList* span = spanOf(v, s)) {
            // Only the first reference in the block decides, since it is the one that meets the
            // register as the path left it.
            if (span->head_in_block && !raRefHas(span->head_in_block, RA_ATTR_RESTORE))
                return false;
            if (span->head_in_block)
                continue;
        }
        if (!restoredOnAllPaths(v, s))
            return false;
    }
    // A path that ends or closes a cycle without a reference to v passes, as it holds nothing that
    // could fail the test.
    return true;
}

// The caller leaves out variables of these four classes. A leaf without a symbol answers false and
// stays in.
bool isNonFrameClass(const DictSymbol* s)
{
    if (!s)
        return false;
    const int32_t k = Sym_Class(s);
    return k == CLASS_EXTERN_DEF || k == CLASS_EXTERN_DECL || k == CLASS_FORMAL_EXTERN || k == CLASS_COMMON_DEF;
}

/* The definition whose value reaches the call in the argument, or null. */
RA_Reference* reachingDefinition(const RA_Call& c, int32_t bb, const RA_CallDummyRef* a)
{
    const int32_t v = a->var_no;
    RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    const ILNode* node = a->node;
    const Object* o = node && Dflow_IsRefNode(node) && RP(node) ? RP(node)->Object : nullptr;
    ILNode* chain_def = nullptr;
    // The analysis' dependence chain is preferred when the object was fully analysed and is valid.
    // Once it names a definition there is no fallback to the block search: a definition that fails
    // the tests below gives null.
    if (o && o->AnalysisLevel == FULL_DEPENDENCE && !Obj_Is(o, OF_IsInvalid) &&
        Get_Flow_Dep_Chain(const_cast<ILNode*>(node), &chain_def) && chain_def) {
        RA_Reference* d = nullptr;
        for (RA_Reference* r = lv->last_ref; r; r = r->prev_of_var)
            if (r->node == chain_def) {
                d = r;
                break;
            }
        // A definition in the call's own block is refused because the store goes to the start of
        // that block and would run ahead of it.
        if (!d || (raRefKind(d) & 2u) || d->block_no == bb || callInBlockTouches(d->block_no, d->ppoint_no + 1, v))
            return nullptr;
        clearVisited();
        return defReachesWithoutCall(d->block_no, bb, v) ? nullptr : d;
    }
    // The block search starts at the predecessors, so a definition ahead of the call in its own
    // block has to be ruled out first.
    for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var)
        if (r->block_no == bb && r->ppoint_no < c.ppoint_no && !(raRefKind(r) & 2u))
            return nullptr;
    RA_Reference* d = nullptr;
    clearVisited();
    if (!findUniqueReachingDef(c, bb, bb, v, &d))
        return nullptr;
    return d;
}

/* The block of the call's program point. */
int32_t blockOfCall(const RA_Call& c)
{
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        const RA_BBlock& b = RA_BBlockTable[n];
        // Points are numbered within a layer, so the layer has to match too. Both bounds are
        // inclusive: with blocks of points 0 to 9 and 10 to 17, a call at 10 lies in the second.
        if (b.layer_no == c.layer_no && b.first_ppoint <= c.ppoint_no && c.ppoint_no <= b.last_ppoint)
            return n;
    }
    return -1;
}

// Keeps a second call in the block, or a repeated argument, from giving the same variable another
// store.
bool hasCallDummyAtFirstPoint(int32_t v, const RA_BBlock& b)
{
    const RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
    for (const RA_Reference* r = points[b.first_ppoint].first_ref; r; r = r->next_at_point)
        if (r->var_no == v && raRefHas(r, RA_ATTR_CALL_DUMMY))
            return true;
    return false;
}

void insertCallDummyRefs(int32_t call_no, std::vector<int32_t>& dummy_vars)
{
    const RA_Call& c = RA_CallTable[call_no];
    const int32_t bb = c.dummy_refs ? blockOfCall(c) : -1;
    if (bb < 0)
        return;
    RA_BBlock& B = RA_BBlockTable[bb];
    for (const RA_CallDummyRef* a = static_cast<const RA_CallDummyRef*>(c.dummy_refs); a; a = a->next) {
        const int32_t v = a->var_no;
        // The bit sets cover the current chunk alone; a variable outside it is handled when its
        // own chunk runs.
        if (v < 0 || !inChunk(v))
            continue;
        RA_Variable& var = RA_VariableTable[v];
        RA_VarLayer* lv = var.current_layer();
        if (!lv || lv->layer_no != B.layer_no || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            continue;
        const int32_t kind = a->node ? IL_Kind(a->node) : -1;
        if (kind != IL_LIL_ID && kind != IL_LIL_OPT_ID)
            LogicalError(data_flow_source, __LINE__, 1, "", nullptr);
        else if (isNonFrameClass(RA_SymbolOfLeaf(a->node)))
            continue;
        // Aliased variables get their stores and loads from the alias points when that option is
        // on.
        if ((opt_lopt_allocate_alias_var && (var.VarAttr & RA_VA_ALIASED)) || (var.VarAttr & RA_VA_DIVIDED) ||
            hasCallDummyAtFirstPoint(v, B))
            continue;
        bool touched = false;
        if (RA_Reference* d = reachingDefinition(c, bb, a))
            if (sameLoopTest(d->block_no, bb) && !raRefIsDummy(d)) {
                RA_Reference* store = InsertStorePoint(bb, v);
                raRefSet(store, RA_ATTR_CALL_DUMMY);
                call_dummy_map[store] = d;
                // The local sets are updated by hand because recomputeForVars solves liveness
                // again from them without rebuilding them. The store reads the register at the top
                // of the block, hence the use and the local liveness. A variable stored before
                // calls is taken to depend on every call, so its value does not reach past this
                // one and ReachLoc is left alone.
                add(B.UseSet, v);
                add(B.DefSet, v);
                add(B.LiveLoc, v);
                if (!(var.VarAttr & RA_VA_STORE_BEFORE_CALL))
                    add(B.ReachLoc, v);
                touched = true;
            }
        // The reload is considered only when the value is still live at the block's end.
        if (RA_LiveRangeHas(lv, B.last_ppoint)) {
            const RA_Reference* next = nullptr;
            // This picks the next reference by point number, which need not be the next one on a
            // flow path.
            for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var)
                if (r->ppoint_no > B.last_ppoint) {
                    next = r;
                    break;
                }
            if (next && sameLoopTest(bb, next->block_no) && !raRefIsDummy(next)) {
                RA_Reference* load = InsertLoadPoint(bb, v);
                raRefSet(load, RA_ATTR_CALL_DUMMY);
                add(B.UseSet, v);
                add(B.ReachLoc, v);
                // The load comes after the call, so the variable is live from the top of the block
                // only if the call does not cut its range.
                if (!(var.VarAttr & RA_VA_STORE_BEFORE_CALL))
                    add(B.LiveLoc, v);
                touched = true;
            }
        }
        // Each variable is listed once however many calls take it, since the caller rebuilds the
        // live range for every entry.
        if (touched && std::find(dummy_vars.begin(), dummy_vars.end(), v) == dummy_vars.end())
            dummy_vars.push_back(v);
    }
}

// Needs the save and restore marks that the recomputation has just set, so it has to run after it.
void fixCallDummyMarks(int32_t call_no)
{
    const RA_Call& c = RA_CallTable[call_no];
    const int32_t bb = c.dummy_refs ? blockOfCall(c) : -1;
    if (bb < 0)
        return;
    const RA_BBlock& B = RA_BBlockTable[bb];
    const RA_PPoint* points = RA_LayerTable[B.layer_no].ppoints;
    for (RA_Reference* r = points[B.first_ppoint].first_ref; r; r = r->next_at_point) {
        if (!raRefHas(r, RA_ATTR_CALL_DUMMY))
            continue;
        // The map holds only the stores of this chunk; dummy loads and the marks of earlier chunks
        // are passed over.
        const auto it = call_dummy_map.find(r);
        if (it == call_dummy_map.end())
            continue;
        if (raRefKind(it->second) & 2u)
            LogicalError(data_flow_source, __LINE__, 1, "", nullptr);
        // The definition already saves the same value, so a second save at the call would be
        // redundant.
        if (raRefHas(r, RA_ATTR_SAVE) && raRefHas(it->second, RA_ATTR_SAVE))
            raRefClear(r, RA_ATTR_SAVE);
    }
    for (int32_t p : {B.last_ppoint, B.last_ppoint - 2}) {
        // In a block of points 20 and 21 the second candidate would be 19, outside the block, so
        // only 21 is looked at.
        if (p < B.first_ppoint)
            continue;
        for (RA_Reference* r = points[p].first_ref; r; r = r->next_at_point) {
            if (!raRefHas(r, RA_ATTR_CALL_DUMMY) || !raRefHas(r, RA_ATTR_RESTORE) || !(raRefKind(r) & 2u))
                continue;
            const RA_VarLayer* lv = RA_VariableTable[r->var_no].current_layer();
            const RA_Reference* next = nullptr;
            for (const RA_Reference* n = lv ? lv->first_ref : nullptr; n; n = n->next_of_var)
                if (n->ppoint_no > B.last_ppoint) {
                    next = n;
                    break;
                }
            if (!next || next->block_no == bb)
                continue;
            clearVisited();
            // Each path that references the variable again restores it there first, so the restore
            // here is not needed.
            if (restoredOnAllPaths(r->var_no, bb))
                raRefClear(r, RA_ATTR_RESTORE);
        }
        if (B.last_ppoint - 2 < B.first_ppoint)
            break;
    }
}

} // namespace

// Entries keep the order in which they are met, and a variable found both in the argument list and
// in the chain is listed twice. The number may be negative, which insertCallDummyRefs skips.
RA_CallDummyRef* RA_CallDummyArguments(ILNode* call)
{
    RA_CallDummyRef* head = nullptr;
    RA_CallDummyRef** tail = &head;
    auto add_entry = [&](ILNode* leaf) {
        auto* e = (RA_CallDummyRef*)AllocSectionMemZero(RA_MemCall, sizeof(RA_CallDummyRef));
        e->var_no = RA_VariableNoOf(leaf, 0);
        e->node = leaf;
        *tail = e;
        tail = &e->next;
    };
    if (!call || IL_Kind(call) != IL_MACHINE_CALL)
        return nullptr;
    if (ILNode* list = IL_Op(call, 1))
        for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a)) {
            ILNode* v = IL_Op(a, 1);
            if (v && (IL_Kind(v) == IL_LIL_ID || IL_Kind(v) == IL_LIL_OPT_ID))
                add_entry(v);
        }
    for (ILNode* d = IL_Op(call, 3); d && Dflow_IsRefNode(d) && RP(d); d = RP(d)->AliasChain) {
        const int32_t k = IL_Kind(d);
        if ((k != IL_LIL_ID && k != IL_LIL_OPT_ID) || !RA_SymbolOfLeaf(d) || !RP_Is(RP(d), RF_IsDummyForArg))
            continue;
        // This type filter applies to the chain alone; identifiers from the argument list are
        // taken whatever their type.
        const uint32_t type_kind = IL_GetNodeType(d).TypeCode & TYPECODE_KIND_MASK;
        const int32_t attr = lilGetNodeAttr(d);
        if (type_kind == ATTR_KIND_INTEGER || attr == ATTR_FLOAT_4 || attr == ATTR_FLOAT_8)
            add_entry(d);
    }
    return head;
}

std::vector<int32_t> RA_InsertCallDummies(void)
{
    // The map is keyed by reference pointers, so entries from an earlier chunk must not survive
    // into this one.
    call_dummy_map.clear();
    std::vector<int32_t> dummy_vars;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c)
        insertCallDummyRefs(c, dummy_vars);
    return dummy_vars;
}

void RA_FixCallDummyMarks(void)
{
    for (int32_t c = 0; c <= RA_CallTable.last; ++c)
        fixCallDummyMarks(c);
    call_dummy_map.clear();
}
