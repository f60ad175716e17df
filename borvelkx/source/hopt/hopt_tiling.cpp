/*
 * Loop tiling (see hopt_tiling.h).
 *
 * Orders are kept as the toolkit keeps them: element l of an order is the
 * new position of level l (1 the outermost).  The choice is made before
 * anything changes; a nest whose band cannot be wrapped (the band's
 * initialization not on a straight line in front of it) gets its exchange
 * undone and stays as it was.
 */
#include "hopt/hopt_tiling.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "hopt/hopt_distribute.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_exchange.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_permutation.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_simplify.h"

namespace {

constexpr const char* kTimer = "Loop_Tiling";

struct ArrayRecord {
    const Object* object;
    int64_t element_size;
    std::vector<int64_t> extents; /* outermost first; 1 when not constant */
    bool unknown;                 /* some extent is not a compile-time constant */
    int64_t total;
};

struct Choice {
    AccessCost* cost = nullptr;
    int32_t edge = 0;
    int32_t band = 0;
    IntVector* order = nullptr;
};

/* The loop may stand in the tiled nest: a counting loop of step 1 whose
 * bounds do not change in the nest, with one back edge. */
bool tilable(const Loop* loop, const Loop* nest)
{
    int64_t step = 0;
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    const ILNode* limit = Hopt_GetLoopTerminationTest(loop);
    if (!Hopt_IsDoFormLoop(loop))
        return false;
    /* the tiles' bounds combine the control variable, its initial value
     * and its limit, which must be of one type (a short index is compared
     * with an int limit) */
    HoptLoopTest parts;
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!parts.control || !init || !limit || Hopt_NodeAttrCode(parts.control) != Hopt_NodeAttrCode(limit) ||
        Hopt_NodeAttrCode(parts.control) != Hopt_NodeAttrCode(init))
        return false;
    return Hopt_CheckLoopControlVarUse(loop) && Hopt_IsSimpleInductionLoop(loop) &&
           Hopt_IsLoopInvariantExp(init, nest) && Hopt_IsLoopInvariantExp(limit, nest) &&
           Hopt_IsInitialValueInvariant(loop) && !Hopt_TreeHasDefOrUnoptVar(init) &&
           !Hopt_TreeHasDefOrUnoptVar(limit) && Hopt_GetLoopConstStep(loop, &step) && step == 1 &&
           loop->NumOfBackEdge == 1 && loop->BackEdgeList && !loop->BackEdgeList->next;
}

/* The block of the parent's statements in front of the loop: the one that
 * ends in the loop's initialization, the loop's preheader or the first block
 * in front of it past empty ones (the block left where post-test conversion
 * folded away the test in front of the loop). */
BBlock* before_block(const Loop* l)
{
    const Loop* p = l->ParentLoop;
    BBlock* b = l->LoopPreheader;
    for (int32_t hops = 0; b && hops < 8 && b != p->LoopHeader && Hopt_CountStmtsInBBlock(b) == 0 &&
                           BBlock_NumPred(b) == 1 && BBlock_NumSucc(b->HeadPredList->BBlock_) == 1;
         ++hops)
        b = b->HeadPredList->BBlock_;
    return b;
}

/* From the block on, the only way leads to the loop's header, through empty
 * blocks at most: no test skips the loop. */
bool leads_straight_into(const BBlock* from, const Loop* l)
{
    const BBlock* b = from;
    for (int32_t hops = 0; b && hops < 8; ++hops) {
        if (BBlock_NumSucc(b) != 1)
            return false;
        b = b->HeadSuccList->BBlock_;
        if (b == l->LoopHeader)
            return true;
        if (Hopt_CountStmtsInBBlock(b) != 0 || BBlock_NumPred(b) != 1)
            return false;
    }
    return false;
}

/* The loop is its parent's only inner loop and stands between statements
 * of the parent: the block that ends in the loop's initialization starts
 * the parent's body (the parent's header when the parent tests at its end;
 * else the header's one successor in the loop) and leads straight into the
 * loop, and the block the loop leaves to is the parent's latch, ending in
 * the parent's update (and its test, when it tests at its end).  Either of
 * the two may test at its top or at its end. */
bool nested_between_stmts(const Loop* l)
{
    const Loop* p = l ? l->ParentLoop : nullptr;
    if (!p || p->FirstChildLoop != l || l->NextLoop || !Hopt_IsDoFormLoop(l) || !Hopt_IsDoFormLoop(p) ||
        !l->LoopPreheader || !p->LoopHeader || p->NumOfBackEdge != 1)
        return false;
    const bool at_end = Hopt_TestsAtEnd(p);
    const ILNode* init = Hopt_GetLoopInitStmt(l);
    const ILNode* update = Hopt_GetLoopUpdateStmt(p);
    BBlock* latch = Hopt_GetLoopLatch(p);
    BBlock* first = before_block(l);
    BBlock* after = Hopt_TestsAtEnd(l) ? Hopt_GetLoopEndExitBBlock(l) : Hopt_GetLoopExitBBlock(l);
    if (!first || !after || after != latch || BBlock_NumPred(after) != 1 || !init || !update ||
        BBlock_GetEndStmt(first, 0) != init || !leads_straight_into(first, l))
        return false;
    if (at_end) {
        const ILNode* test = Hopt_GetLoopTestStmt(p);
        const ILNode* before_test = nullptr;
        for (const ILNode* h : IL_Stmts(after))
            if (IL_Op(h, 1) == test)
                break;
            else
                before_test = IL_Op(h, 1);
        return first == p->LoopHeader && BBlock_GetEndStmt(after, 0) == test && before_test == update;
    }
    BBlock* body = nullptr;
    for (const BBlockEdge* e = p->LoopHeader->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, p))
            body = body ? nullptr : e->BBlock_;
    return body == first && BBlock_NumPred(first) == 1 && BBlock_NumSucc(after) == 1 &&
           BBlock_GetEndStmt(after, 0) == update;
}

Loop* tilable_top(Loop* nest)
{
    Loop* inner = Hopt_GetDeepestInnerLoop(nest);
    if (!inner || !tilable(inner, nest))
        return nullptr;
    Loop* top = inner;
    for (Loop* l = inner; l != nest && l->ParentLoop && !CflowIsDummyLoop(l->ParentLoop); l = l->ParentLoop) {
        if (!(Hopt_IsPerfectlyNestedInParent(l) || nested_between_stmts(l)) || !tilable(l->ParentLoop, nest))
            break;
        top = l->ParentLoop;
    }
    return top;
}

std::vector<ArrayRecord> collect_arrays(const Loop* inner)
{
    std::vector<ArrayRecord> arrays;
    for (const BBlockListNode* b = inner->BBlockList; b; b = b->next) {
        if (!b->block || !b->block->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b->block))
            IL_VisitPreOrder(IL_Op(h, 1), [&arrays](ILNode* n) {
                if (IL_Kind(n) != IL_SUBSCRIPT_INDEX)
                    return;
                const ILNode* r = IL_Op(n, 3);
                if (!r || !RP(r) || RP_Type(RP(r)) == ALIAS_REF || RP_Type(RP(r)) == DUMMY_REF)
                    return;
                const Object* o = RP(r)->Object;
                const ArrayDict* shape = o && o->Symbol ? o->Symbol->Array : nullptr;
                if (!shape || shape->NumOfDims < 1)
                    return;
                for (const ArrayRecord& a : arrays)
                    if (a.object == o)
                        return;
                ArrayRecord a{o, 0, {}, (shape->Flags & 3) != 0, (int64_t)shape->TotalNumOfElems};
                const ArrayDimension& last = shape->Dims[shape->NumOfDims - 1];
                a.element_size = (last.Flags & 1) ? 4 : (int64_t)last.Multiplier;
                for (int32_t d = 0; d < shape->NumOfDims; ++d) {
                    const ArrayDimension& dim = shape->Dims[d];
                    const bool fixed = !dim.Flags && dim.ExtentSize > 0;
                    a.unknown = a.unknown || !fixed;
                    a.extents.push_back(fixed ? (int64_t)dim.ExtentSize : 1);
                }
                arrays.push_back(a);
            });
    }
    return arrays;
}

bool exceeds_cache(const std::vector<ArrayRecord>& arrays)
{
    int64_t bytes = 0;
    for (const ArrayRecord& a : arrays)
        bytes += a.unknown ? a.element_size * (int64_t)a.extents.size() * opt_hopt_array_extent
                           : a.element_size * a.total;
    return bytes > (int64_t)Hopt_CacheSizeBytes();
}

int64_t trip_of(const Loop* loop) { return Hopt_IsLoopLengthConst(loop) ? Hopt_GetConstLoopLength(loop) : -1; }

int32_t lower_at(const DEP_Vector* v, int32_t level)
{
    if (level > v->Dimension)
        return 0;
    int32_t lo = 0, hi = 0;
    Get_DEP_Vector_Element(v, level, &lo, &hi);
    return lo;
}

/* Every vector is carried before position k or has no negative lower bound
 * at positions k..n. */
bool band_permutable(const DEP_Vector_Set* set, const IntVector* inverse, int32_t k)
{
    const int32_t n = inverse->Count;
    for (const DEP_Vector* v = set ? set->First : nullptr; v; v = v->Next) {
        bool carried = false;
        for (int32_t p = 1; p < k && !carried; ++p)
            carried = lower_at(v, Hopt_VectorAt(inverse, p)) > 0;
        if (carried)
            continue;
        for (int32_t p = k; p <= n; ++p)
            if (lower_at(v, Hopt_VectorAt(inverse, p)) < 0)
                return false;
    }
    return true;
}

/* The loops from the first position the order changes inward form a
 * perfect nest, and the dependences allow the order. */
bool order_allowed(Loop* top, const DEP_Vector_Set* set, const IntVector* order)
{
    int32_t p = 1;
    while (p <= order->Count && Hopt_VectorAt(order, p) == p)
        ++p;
    if (p > order->Count)
        return true;
    return Hopt_OrderKeepsDependences(set, order) && Hopt_IsPerfectNest(Hopt_GetNestLoopAtLevel(top, p));
}

void swap_positions(IntVector* order, int32_t p, int32_t q)
{
    for (int32_t l = 1; l <= order->Count; ++l) {
        int32_t& x = Hopt_VectorAt(order, l);
        if (x == p)
            x = q;
        else if (x == q)
            x = p;
    }
}

/* The spans, per dimension, of the references of one array in a tile. */
std::vector<int64_t> spans_of(const ArrayRecord& a, Loop* top, const UniformSet* sets, const IntVector* order,
                              int32_t s)
{
    const int32_t n = order->Count;
    const size_t d = a.extents.size();
    std::vector<int64_t> w(d, 0);
    const IntVector* inverse = Hopt_InverseOrder(order);
    int32_t r = n + 1;
    for (int32_t p = s; p <= n; ++p)
        if (Hopt_SetCarriesReuseFor(Hopt_GetNestLoopAtLevel(top, Hopt_VectorAt(inverse, p)), a.object, sets)) {
            r = p;
            break;
        }
    for (size_t i = 0; i < d; ++i) {
        const int32_t row = (int32_t)i + 1;
        bool any = false, any_offset = false;
        int64_t off_min = 0, off_max = 0;
        std::vector<int64_t> cmin(n + 1, 0), cmax(n + 1, 0), cabs(n + 1, 0);
        for (const UniformSet* set = sets; set; set = set->next) {
            if (set->object != a.object || row > set->dimensions)
                continue;
            for (int32_t l = 1; l <= n && l <= set->levels; ++l) {
                const int64_t c = Hopt_MatrixAt(set->matrix, row, l);
                cmin[l] = any ? std::min(cmin[l], c) : c;
                cmax[l] = any ? std::max(cmax[l], c) : c;
                cabs[l] = std::max(cabs[l], (int64_t)std::llabs(c));
            }
            any = true;
            for (const UniformSetMember* m = set->members; m; m = m->next) {
                if (!m->offset || row > m->offset->Count)
                    continue;
                const int64_t x = Hopt_VectorAt(m->offset, row);
                off_min = any_offset ? std::min(off_min, x) : x;
                off_max = any_offset ? std::max(off_max, x) : x;
                any_offset = true;
            }
        }
        const int64_t e = a.extents[i];
        int64_t wi = 0;
        for (int32_t l = 1; l <= n; ++l) {
            const int64_t len = trip_of(Hopt_GetNestLoopAtLevel(top, l));
            const int64_t range = cmax[l] - cmin[l];
            if (range != 0)
                wi = len >= 0 ? std::max(wi, len * range + 1) : e;
            if (cabs[l] != 0 && Hopt_VectorAt(order, l) > r)
                wi = len >= 0 ? std::min(e, std::max(wi, cabs[l] * len)) : e;
        }
        w[i] = std::min(e, std::max(wi, off_max - off_min + 1));
    }
    return w;
}

/* The tile edge of an order (s the first position after the outer
 * filling). */
int32_t tile_edge(Loop* top, const UniformSet* sets, const std::vector<ArrayRecord>& arrays, const IntVector* order,
                  int32_t s)
{
    if (opt_hopt_tile_size > 0)
        return opt_hopt_tile_size;
    if (arrays.empty())
        return 1;
    int64_t s0 = -1;
    for (const ArrayRecord& a : arrays) {
        const int64_t per_cache = a.element_size > 0 ? Hopt_CacheSizeBytes() / a.element_size : 0;
        const int32_t e = Hopt_ConflictFreeEdge(a.extents, spans_of(a, top, sets, order, s), per_cache);
        s0 = s0 < 0 ? e : std::min<int64_t>(s0, e);
    }
    const IntVector* inverse = Hopt_InverseOrder(order);
    std::vector<int64_t> trips;
    for (int32_t p = s; p <= order->Count; ++p)
        trips.push_back(trip_of(Hopt_GetNestLoopAtLevel(top, Hopt_VectorAt(inverse, p))));
    return Hopt_AdjustTileEdge((int32_t)s0, trips);
}

struct Chooser {
    Loop* top;
    int32_t n;
    const DEP_Vector_Set* set;
    const UniformSet* sets;
    const std::vector<ArrayRecord>* arrays;
    int32_t first; /* s: the first position after the outer filling */
    Choice best;

    void offer(AccessCost* cost, int32_t edge, int32_t band, const IntVector* order)
    {
        if (best.cost)
            Hopt_FreeAccessCost(best.cost);
        best.cost = cost;
        best.edge = edge;
        best.band = band;
        best.order = Hopt_DupVector(order);
    }

    void try_order(const IntVector* order)
    {
        if (!Hopt_AreExchangedBoundsIndependent(top, order))
            return;
        const IntVector* inverse = Hopt_InverseOrder(order);
        int32_t edge = -1;
        for (int32_t k = n; k >= first; --k) {
            if (!band_permutable(set, inverse, k))
                continue;
            BitSet* tiled = BitSet_New((uint32_t)n + 1, DflowMemSectionForFunction);
            for (int32_t p = k; p <= n; ++p)
                BitSet_Add(tiled, (uint32_t)Hopt_VectorAt(inverse, p));
            AccessCost* cost = Hopt_GetAccessCost(sets, order, tiled);
            if (best.cost && Hopt_IsCheaperStrict(best.cost, cost)) {
                Hopt_FreeAccessCost(cost);
                continue;
            }
            const int32_t band = n - k + 1;
            if (band == 1) {
                offer(cost, 0, 1, order);
                continue;
            }
            if (edge < 0)
                edge = tile_edge(top, sets, *arrays, order, first);
            bool all_within = true, any_constant = false, all_longer = true;
            for (int32_t p = first; p <= n; ++p) {
                const int64_t t = trip_of(Hopt_GetNestLoopAtLevel(top, Hopt_VectorAt(inverse, p)));
                if (t < 0)
                    continue;
                any_constant = true;
                all_within = all_within && t <= edge;
                all_longer = all_longer && t > edge;
            }
            if (any_constant && all_within)
                offer(cost, edge, 1, order);
            else if (edge >= opt_hopt_min_tile_size && edge <= opt_hopt_max_tile_size && all_longer)
                offer(cost, edge, band, order);
            else
                Hopt_FreeAccessCost(cost);
        }
    }

    /* every order of positions p..n, as the permutation enumerates them */
    void enumerate(IntVector* order, int32_t p)
    {
        if (p >= n) {
            if (order_allowed(top, set, order))
                try_order(order);
            return;
        }
        for (int32_t q = p; q <= n; ++q) {
            swap_positions(order, p, q);
            enumerate(order, p + 1);
            swap_positions(order, p, q);
        }
    }
};

/* The outer filling: positions from the outermost take loops that carry no
 * reuse, as far as such loops may move there. */
int32_t fill_outer(Loop* top, const DEP_Vector_Set* set, const UniformSet* sets, IntVector* order)
{
    const int32_t n = order->Count;
    int32_t p = 1;
    for (; p <= n; ++p) {
        const IntVector* inverse = Hopt_InverseOrder(order);
        bool moved = false;
        for (int32_t c = p; c <= n && !moved; ++c) {
            if (Hopt_SetCarriesReuse(Hopt_GetNestLoopAtLevel(top, Hopt_VectorAt(inverse, c)), sets))
                continue;
            swap_positions(order, p, c);
            if (order_allowed(top, set, order))
                moved = true;
            else
                swap_positions(order, p, c);
        }
        if (!moved)
            break;
    }
    return p - 1;
}

/* --- the transformation ------------------------------------------------------ */

/* The straight line from the block that holds the band's initialization to
 * its loop, and the block the band leaves to: the line's blocks reach the
 * loop's header through unconditional edges or the zero-trip test, which
 * leaves to the same block as the loop.  The edges into that block from the
 * line and the loop are the band's exits. */
struct Region {
    BBlock* init_block = nullptr;
    BBlock* exit = nullptr;
    std::vector<BBlock*> line;
};

bool band_region(Loop* b, Region* out)
{
    ILNode* init = Hopt_GetLoopInitStmt(b);
    BBlock* exit = Hopt_TestsAtEnd(b) ? Hopt_GetLoopEndExitBBlock(b) : Hopt_GetLoopExitBBlock(b);
    if (!init || !exit || !b->LoopHeader)
        return false;
    BBlock* block = IL_GetBBlockOfNode(init);
    if (!block || Hopt_IsBBlockInLoop(block, b))
        return false;
    out->init_block = block;
    out->exit = exit;
    /* the initialization ends its block's statements, or stands in front
     * of the zero-trip test that ends them */
    for (BBlock* at = block; at != b->LoopHeader;) {
        if ((int32_t)out->line.size() > 8 || Hopt_IsBBlockInLoop(at, b) || at == exit)
            return false;
        out->line.push_back(at);
        BBlock* next = nullptr;
        for (const BBlockEdge* e = at->HeadSuccList; e; e = e->Next) {
            if (e->BBlock_ == exit)
                continue;
            if (next)
                return false;
            next = e->BBlock_;
        }
        if (!next)
            return false;
        if (at != block && BBlock_NumPred(at) != 1)
            return false;
        at = next;
    }
    if (BBlock_NumPred(b->LoopHeader) < 1)
        return false;
    /* the line is entered at the initialization's block only */
    return true;
}

/* The blocks of a tile loop: the one in front of it, which sets its tile
 * variable, and the one that steps it. */
struct TileLoopBlocks {
    BBlock* pre = nullptr;
    BBlock* latch = nullptr;
};

/* One tile loop around the region entered by the edge from -> entry and
 * left by the edges of exits into exit: tv = start; while (tv <= limit)
 * { region; tv = tv + S }.  Its header is returned. */
BBlock* wrap(BBlock* from, BBlock* entry, const std::vector<BBlock*>& exits, BBlock* exit, Object* tv, ILNode* start,
             ILNode* limit, int32_t edge, int32_t code, TileLoopBlocks* blocks = nullptr)
{
    BBlock* pre = BBlock_New();
    BBlock* head = BBlock_New();
    BBlock* latch = BBlock_New();
    Hopt_RedirectEdge(from, entry, pre);
    BBlock_Connect(pre, head, EDGE_UNCOND);
    ILNode* first = Hopt_MakeAssignToObject(tv, start);
    Hopt_AppendStmtToBBlock(first, pre);
    Register_RefPoints_Of_Tree(first);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(tv, REF_USE), limit, COND_LE));
    Hopt_AppendStmtToBBlock(test, head);
    Register_RefPoints_Of_Tree(test);
    BBlock_Connect(head, entry, EDGE_TAKEN);
    BBlock_Connect(head, exit, EDGE_NOT_TAKEN);
    for (BBlock* x : exits)
        Hopt_RedirectEdge(x, exit, latch);
    ILNode* step = Hopt_MakeAssignToObject(tv, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(tv, REF_USE), MakeConstNodeOfAttr(code, edge)));
    Hopt_AppendStmtToBBlock(step, latch);
    Register_RefPoints_Of_Tree(step);
    BBlock_Connect(latch, head, EDGE_UNCOND);
    if (blocks) {
        blocks->pre = pre;
        blocks->latch = latch;
    }
    return head;
}

/* The tiles of a level counted from the front: the first tile takes what
 * the whole tiles leave over, the others S iterations each, so that the
 * element loop needs no MAX or MIN.  first and last are the bounds of the
 * current tile, of the control variable's type: set to the loop's initial
 * value and initial value + (limit - initial value) MOD S in front of the
 * tile loop (between 1 and S iterations when the loop runs at all; the
 * tile loop over tv runs as many tiles), and moved on to last + 1 and
 * last + S where the tile loop steps tv. */
struct FrontTiles {
    Object* first = nullptr;
    Object* last = nullptr;
};

FrontTiles front_tiles(Loop* loop)
{
    const TypePair type = Hopt_GetLoopControlVar(loop)->Type;
    return FrontTiles{Create_Temp_Object(type, 1), Create_Temp_Object(type, 1)};
}

ILNode* use_of(Object* o) { return Hopt_MakeTrueRefOfObject(o, REF_USE); }

void count_tiles_from_front(const TileLoopBlocks& blocks, const FrontTiles& tiles, const ILNode* init,
                            const ILNode* limit, int32_t edge, int32_t code)
{
    ILNode* span = Hopt_MakeBinaryNode(IL_SUB, IL_CopyTree(limit), IL_CopyTree(init));
    ILNode* rest = Hopt_MakeBinaryNode(IL_MOD, span, MakeConstNodeOfAttr(code, edge));
    ILNode* set[] = {Hopt_MakeAssignToObject(tiles.first, IL_CopyTree(init)),
                     Hopt_MakeAssignToObject(tiles.last, Hopt_MakeBinaryNode(IL_ADD, IL_CopyTree(init), rest))};
    for (ILNode* s : set) {
        Hopt_AppendStmtToBBlock(s, blocks.pre);
        Register_RefPoints_Of_Tree(s);
    }
    ILNode* step = BBlock_GetEndStmt(blocks.latch, 0);
    ILNode* next[] = {
        Hopt_MakeAssignToObject(tiles.first,
                                Hopt_MakeBinaryNode(IL_ADD, use_of(tiles.last), MakeConstNodeOfAttr(code, 1))),
        Hopt_MakeAssignToObject(tiles.last,
                                Hopt_MakeBinaryNode(IL_ADD, use_of(tiles.last), MakeConstNodeOfAttr(code, edge)))};
    for (ILNode* s : next) {
        Hopt_InsertStmtBefore(s, step);
        Register_RefPoints_Of_Tree(s);
    }
}

/* The element loop runs from start to last, its test made inclusive on
 * the edge that stays in the loop. */
void bound_element_loop_by(Loop* loop, ILNode* start, ILNode* last)
{
    HoptLoopTest parts;
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    Hopt_ReplaceNode(Hopt_GetLoopInitialValue(loop), start, 0);
    Register_RefPoints_Of_Tree(start);
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    const BBlock* tested = IL_GetBBlockOfNode(test);
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(tested, EDGE_TAKEN);
    const bool taken_stays = taken && Hopt_IsBBlockInLoop(taken, loop);
    ILNode* comp = Hopt_MakeCompNode(IL_CopyTree(parts.control), last, taken_stays ? COND_LE : COND_GT);
    IL_FreeTree(IL_Op(test, 1));
    Hopt_AttachOperand(test, comp, 1);
    Register_RefPoints_Of_Tree(test);
}

/* The element loop runs from the tile's first value to its last. */
void bound_element_loop_from_front(Loop* loop, const FrontTiles& tiles)
{
    bound_element_loop_by(loop, use_of(tiles.first), use_of(tiles.last));
}

/* A level whose constant trip the tile divides, from a constant initial
 * value, runs whole tiles from tv on; any other counts its tiles from the
 * front. */
bool whole_tiles_from_tv(const Loop* loop, int32_t edge)
{
    int64_t first = 0;
    const int64_t trip = trip_of(loop);
    return trip >= 0 && trip % edge == 0 && Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &first);
}

/* The element loop of a band level whose tiles are whole from tv on runs
 * tv .. tv + S - 1. */
void bound_element_loop(Loop* loop, Object* tv, int32_t edge)
{
    HoptLoopTest parts;
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    const int32_t code = Hopt_NodeAttrCode(parts.control);
    bound_element_loop_by(loop, use_of(tv),
                          Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_ADD, use_of(tv), MakeConstNodeOfAttr(code, edge - 1))));
}

bool is_identity(const IntVector* order)
{
    for (int32_t l = 1; l <= order->Count; ++l)
        if (Hopt_VectorAt(order, l) != l)
            return false;
    return true;
}

/* --- the statements of the band's outermost loop ---------------------------- */

/* The objects a statement reads and writes.  Only named scalars, compiler
 * temporaries and elements of declared arrays are known; anything reached
 * through an address, a call or a volatile access makes the part opaque. */
void note_accesses(const ILNode* stmt, TileAccesses* a)
{
    const int32_t kind = IL_Kind(stmt);
    if (kind != IL_ASSIGN && kind != IL_IF && kind != IL_GOTO)
        a->opaque = true;
    IL_AnyNode(stmt, [a](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (Hopt_IsCallNode(n) || k == IL_INDIRECT || k == IL_ID || k == IL_LIL_ID || k == IL_MEMBER ||
            k == IL_ADDRESS || k == IL_ARRAY_BASE_MEMBER || Hopt_IsFixedAccess(n)) {
            a->opaque = true;
            return false;
        }
        if (!Hopt_IsOptVarNode(n) || !RP(n))
            return false;
        const RefPoint* r = RP(n);
        const Object* o = r->Object;
        const bool known = o && o->AnalysisLevel != UNOPTIMIZABLE && !Obj_Is(o, OF_IsInvalid) &&
                           (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY ||
                            (o->Kind == OBJ_ARRAY && o->Symbol && o->Symbol->Array)) &&
                           RP_Type(r) != ALIAS_REF && RP_Type(r) != DUMMY_REF && RP_Kind(r) != REF_ADDRESS;
        if (!known) {
            a->opaque = true;
            return false;
        }
        if (RP_IsDef(r))
            a->defs.push_back(o);
        if (RP_IsUse(r))
            a->uses.push_back(o);
        return false;
    });
}

/* The statements of block ahead of keep run only when every condition
 * holds: the block itself makes the first test, the statements move to a
 * block of their own behind the tests, and keep (with what follows it)
 * to the block every failed test goes on at.  The block keeps its
 * predecessors, a loop's back edge among them. */
void guard_stmts(BBlock* block, ILNode* keep, const std::vector<ILNode*>& conds)
{
    ILNode* first = BBlock_GetEndStmt(block, 1);
    BBlock* guarded = BBlock_Split(block, first);
    BBlock* rest = BBlock_Split(guarded, keep);
    BBlock_DeleteSuccEdges(block);
    BBlock* at = block;
    for (size_t c = 0; c < conds.size(); ++c) {
        BBlock* next = c + 1 < conds.size() ? BBlock_New() : guarded;
        ILNode* test = IL_NewNode(IL_IF);
        IL_SetOperand(test, 1, conds[c]);
        Hopt_AppendStmtToBBlock(test, at);
        Register_RefPoints_Of_Tree(test);
        BBlock_Connect(at, next, EDGE_TAKEN);
        BBlock_Connect(at, rest, EDGE_NOT_TAKEN);
        at = next;
    }
}

/* The statements of a band level before and after its inner loop: the
 * block each stands in (split before the statement that stays, the inner
 * loop's initialization or the level's update, with its test behind it when
 * it tests at its end), null when the block holds no other statement.  The
 * level is the band's level (1 the outermost). */
struct Guarded {
    int32_t level = 0;
    BBlock* before = nullptr;
    ILNode* init = nullptr;
    BBlock* after = nullptr;
    ILNode* update = nullptr;
    ILNode* test = nullptr;
};

bool holds_more_than(const BBlock* b, const ILNode* one, const ILNode* other)
{
    for (const ILNode* h : IL_Stmts(b))
        if (IL_Op(h, 1) != one && IL_Op(h, 1) != other)
            return true;
    return false;
}

void note_block(const BBlock* b, const ILNode* skip, const ILNode* also, TileAccesses* a)
{
    for (const ILNode* h : IL_Stmts(b))
        if (IL_Op(h, 1) != skip && IL_Op(h, 1) != also)
            note_accesses(IL_Op(h, 1), a);
}

/* The guarded statements of a band (levels its loops, outermost first),
 * or false when the band's statements may not be guarded: a level may hold
 * statements around its inner loop, every deeper level must then run at
 * least once (the statements run in its first and last tiles; with none
 * they would not run at all), and the statements of every level must touch
 * nothing the innermost loop, the loops' own statements or the other
 * levels' statements touch: each runs once per iteration of its level, but
 * in another order against the inner iterations than in the nest. */
bool plan_guards(const std::vector<Loop*>& levels, std::vector<Guarded>* guards)
{
    for (size_t i = 1; i < levels.size(); ++i) {
        if (Hopt_IsPerfectlyNestedInParent(levels[i]))
            continue;
        if (!nested_between_stmts(levels[i]))
            return false;
        Guarded g;
        g.level = (int32_t)i;
        Loop* level = levels[i - 1];
        g.init = Hopt_GetLoopInitStmt(levels[i]);
        g.update = Hopt_GetLoopUpdateStmt(level);
        g.test = Hopt_TestsAtEnd(level) ? Hopt_GetLoopTestStmt(level) : nullptr;
        if (holds_more_than(before_block(levels[i]), g.init, nullptr))
            g.before = before_block(levels[i]);
        if (holds_more_than(Hopt_GetLoopLatch(level), g.update, g.test))
            g.after = Hopt_GetLoopLatch(level);
        if (!g.before && !g.after)
            continue;
        for (size_t m = i; m < levels.size(); ++m)
            if (trip_of(levels[m]) < 1)
                return false;
        guards->push_back(g);
    }
    if (guards->empty())
        return true;
    std::vector<TileAccesses> groups;
    std::vector<int32_t> group_level;
    for (const Guarded& g : *guards) {
        if (g.before) {
            groups.emplace_back();
            group_level.push_back(g.level);
            note_block(g.before, g.init, nullptr, &groups.back());
        }
        if (g.after) {
            groups.emplace_back();
            group_level.push_back(g.level);
            note_block(g.after, g.update, g.test, &groups.back());
        }
    }
    TileAccesses rest;
    for (const BBlockListNode* n = levels.back()->BBlockList; n; n = n->next)
        if (n->block)
            note_block(n->block, nullptr, nullptr, &rest);
    if (!Hopt_GuardedStmtsMayMove(groups, rest))
        return false;
    /* a level's statements run with its own and the outer levels' control
     * variables as in the nest, but the deeper levels' hold a tile's values:
     * they must not touch what the deeper loops' initializations write */
    for (size_t k = 0; k < groups.size(); ++k) {
        TileAccesses inits;
        for (size_t m = (size_t)group_level[k]; m < levels.size(); ++m)
            note_accesses(Hopt_GetLoopInitStmt(levels[m]), &inits);
        if (!Hopt_GuardedStmtsMayMove({groups[k]}, inits))
            return false;
    }
    return true;
}

/* The conditions under which the statements of a level before (first) or
 * after its inner loop run: every deeper level's current tile holds the
 * loop's first or last value. */
std::vector<ILNode*> tile_holds(const std::vector<Object*>& tvs, const std::vector<ILNode*>& values,
                                const std::vector<int32_t>& codes, int32_t edge, int32_t level)
{
    std::vector<ILNode*> conds;
    for (size_t m = (size_t)level + 1; m < tvs.size(); ++m) {
        conds.push_back(Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(tvs[m], REF_USE), IL_CopyTree(values[m]), COND_LE));
        ILNode* last = Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(tvs[m], REF_USE),
                                           MakeConstNodeOfAttr(codes[m], edge - 1));
        conds.push_back(Hopt_MakeCompNode(IL_CopyTree(values[m]), last, COND_LE));
    }
    return conds;
}

/* The sub-order of the levels from the first moved one inward, renumbered
 * from 1, and that first level. */
IntVector* moved_part(const IntVector* order, int32_t* from)
{
    int32_t p = 1;
    while (p < order->Count && Hopt_VectorAt(order, p) == p)
        ++p;
    *from = p;
    IntVector* sub = Hopt_NewVector(order->Count - p + 1);
    for (int32_t l = p; l <= order->Count; ++l)
        Hopt_VectorAt(sub, l - p + 1) = Hopt_VectorAt(order, l) - (p - 1);
    return sub;
}

/* The band j levels up from the innermost loop of the (reordered) nest
 * wrapped in tile loops, the outermost tile loop's header returned; null,
 * nothing changed, when it cannot be. */
BBlock* tile(Loop* top, int32_t band, int32_t edge)
{
    Loop* b = Hopt_GetNestLoopAtDepth(top, band);
    std::vector<Loop*> levels{b};
    for (int32_t i = 2; i <= band; ++i)
        levels.push_back(Hopt_GetNestLoopAtLevel(b, i));
    Region region;
    std::vector<Guarded> guarded;
    if (!band_region(b, &region) || !plan_guards(levels, &guarded))
        return nullptr;
    /* with no tile at all (an inner trip of none) the band's loops never
     * start, so their control variables must not be read after it */
    for (Loop* l : levels) {
        HoptLoopTest parts;
        Hopt_AnalyzeLoopTerminationTest(l, &parts);
        if (!parts.control || !parts.ascending || !Hopt_GetLoopControlVar(l) ||
            !Hopt_IsIntegerTypeKind(Hopt_NodeAttrCode(parts.control)) ||
            !Hopt_IsDeadAfterLoop(Hopt_GetLoopControlVar(l), b))
            return nullptr;
    }
    /* the tiles' starts and limits before the element loops change */
    std::vector<ILNode*> starts(band + 1, nullptr), limits(band + 1, nullptr);
    std::vector<Object*> tvs(band + 1, nullptr);
    std::vector<int32_t> codes(band + 1, 0);
    for (int32_t i = 2; i <= band; ++i) {
        Loop* l = levels[i - 1];
        HoptLoopTest parts;
        Hopt_AnalyzeLoopTerminationTest(l, &parts);
        codes[i] = Hopt_NodeAttrCode(parts.control);
        starts[i] = IL_CopyTree(Hopt_GetLoopInitialValue(l));
        limits[i] = Hopt_MakeLoopLimitExp(l, 0);
        tvs[i] = Create_Temp_Object(Hopt_GetLoopControlVar(l)->Type, 1);
    }
    std::vector<FrontTiles> front(band + 1);
    for (int32_t i = 2; i <= band; ++i) {
        if (whole_tiles_from_tv(levels[i - 1], edge)) {
            bound_element_loop(levels[i - 1], tvs[i], edge);
        } else {
            front[i] = front_tiles(levels[i - 1]);
            bound_element_loop_from_front(levels[i - 1], front[i]);
        }
    }
    /* the band's initialization starts the region */
    ILNode* init = Hopt_GetLoopInitStmt(b);
    BBlock* from = region.init_block;
    BBlock* entry = BBlock_Split(from, init);
    std::vector<BBlock*> exits;
    for (const BBlockEdge* e = region.exit->HeadPredList; e; e = e->Next) {
        BBlock* p = e->BBlock_;
        bool inside = Hopt_IsBBlockInLoop(p, b) || p == entry;
        for (BBlock* x : region.line)
            inside = inside || (p == x && x != from);
        if (inside)
            exits.push_back(p);
    }
    BBlock* outermost = nullptr;
    for (int32_t i = band; i >= 2; --i) {
        TileLoopBlocks blocks;
        outermost = wrap(from, entry, exits, region.exit, tvs[i], starts[i], limits[i], edge, codes[i], &blocks);
        if (front[i].first)
            count_tiles_from_front(blocks, front[i], starts[i], limits[i], edge, codes[i]);
        /* the next tile loop goes around this one */
        BBlock* pre = nullptr;
        for (const BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
            pre = e->BBlock_;
        entry = pre;
        exits.assign(1, outermost);
    }
    /* after the wrapping, which reads the band's exits from its blocks as
     * they were: the split of the latch moves the exit of a loop tested at
     * its end to a new block */
    for (const Guarded& g : guarded) {
        if (g.before)
            guard_stmts(g.before, g.init, tile_holds(tvs, starts, codes, edge, g.level));
        if (g.after)
            guard_stmts(g.after, g.update, tile_holds(tvs, limits, codes, edge, g.level));
    }
    return outermost;
}

void release(Choice* c)
{
    if (c->cost)
        Hopt_FreeAccessCost(c->cost);
    c->cost = nullptr;
}

} // namespace

int32_t Hopt_AdjustTileEdge(int32_t s0, const std::vector<int64_t>& trips)
{
    for (size_t p = 0; p < trips.size(); ++p) {
        if (trips[p] < 0)
            continue;
        for (int32_t e = s0; e >= s0 / 2 && e > 0; --e) {
            bool divides = true;
            for (size_t q = p; q < trips.size() && divides; ++q)
                divides = trips[q] < 0 || trips[q] % e == 0;
            if (divides)
                return e;
        }
    }
    return s0;
}

int32_t Hopt_ConflictFreeEdge(const std::vector<int64_t>& e, const std::vector<int64_t>& w, int64_t cache)
{
    const size_t d = e.size();
    int64_t bound = cache;
    for (size_t i = 0; i < d; ++i)
        if (w[i] == e[i])
            bound = std::min(bound, e[i]);
    if (cache <= 0 || d == 0)
        return (int32_t)std::max<int64_t>(std::min<int64_t>(bound, 0x7fffffff), 1);
    for (size_t i = 0; i < d; ++i)
        if (e[i] <= 0)
            return (int32_t)std::min<int64_t>(bound, 0x7fffffff);
    int64_t a = 0;
    for (size_t i = 0; i < d; ++i)
        a = a * e[i] + (i == 0 ? 0 : e[i] / 2);
    /* the elements that map to the tile's first element's cache place, one
     * cache size apart, until they lie beyond the tile's outer span */
    for (int32_t guard = 0; guard < 1000000; ++guard) {
        a += cache;
        int64_t b = a;
        std::vector<int64_t> dist(d, 0);
        for (size_t i = d - 1; i >= 1; --i) {
            dist[i] = std::llabs(b % e[i] - e[i] / 2);
            b /= e[i];
        }
        dist[0] = b;
        bool inside = true;
        for (size_t i = 0; i < d && inside; ++i)
            inside = dist[i] < w[i];
        if (inside)
            bound = std::min(bound, *std::max_element(dist.begin(), dist.end()));
        if (dist[0] > w[0])
            break;
    }
    return (int32_t)std::max<int64_t>(std::min<int64_t>(bound, 0x7fffffff), 1);
}

bool Hopt_GuardedStmtsMayMove(const std::vector<TileAccesses>& groups, const TileAccesses& rest)
{
    auto meets = [](const std::vector<const void*>& xs, const std::vector<const void*>& ys) {
        for (const void* x : xs)
            if (std::find(ys.begin(), ys.end(), x) != ys.end())
                return true;
        return false;
    };
    if (rest.opaque)
        return false;
    for (size_t g = 0; g < groups.size(); ++g) {
        const TileAccesses& a = groups[g];
        if (a.opaque)
            return false;
        for (size_t o = 0; o <= groups.size(); ++o) {
            if (o == g)
                continue;
            const TileAccesses& b = o < groups.size() ? groups[o] : rest;
            if (meets(a.defs, b.defs) || meets(a.defs, b.uses) || meets(a.uses, b.defs))
                return false;
        }
    }
    return true;
}

int Loop_Tiling(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    /* the tiles run the iterations in another order */
    if (!opt_hopt_tiling || !nest || Hopt_LoopHasFixedAccess(nest))
        return 0;
    Hopt_Timer_Start(kTimer);
    Loop* top = nest->FirstChildLoop ? (Reanalyze_Registered_Objects(), Hopt_EnsureSubscriptInfo(nest), tilable_top(nest))
                                     : nullptr;
    const int32_t n = top ? Hopt_GetNestDepth(top) : 0;
    const std::vector<ArrayRecord> arrays =
        n >= 2 ? collect_arrays(Hopt_GetDeepestInnerLoop(nest)) : std::vector<ArrayRecord>{};
    if (n < 2 || !exceeds_cache(arrays)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    /* without the nest's dependences no order and no band is known legal */
    const DEP_Vector_Set* set = Hopt_GetNestDepVectorSet(top);
    const UniformSet* sets = set ? Hopt_GetUniformSets(top) : nullptr;
    if (!set || !sets) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    IntVector* order = Hopt_NewVector(n);
    for (int32_t l = 1; l <= n; ++l)
        Hopt_VectorAt(order, l) = l;
    const int32_t filled = fill_outer(top, set, sets, order);
    Chooser chooser{top, n, set, sets, &arrays, filled + 1, {}};
    chooser.enumerate(order, filled + 1);
    Choice best = chooser.best;
    if (!best.cost) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    Loop* reported = best.band > 1 ? Hopt_GetNestLoopAtDepth(top, best.band) : Hopt_GetDeepestInnerLoop(top);
    int done = 0;
    if (best.band >= 2) {
        int32_t from = 1;
        IntVector* sub = is_identity(best.order) ? nullptr : moved_part(best.order, &from);
        Loop* moved = sub ? Hopt_GetNestLoopAtLevel(top, from) : nullptr;
        if (!sub || Hopt_ExchangeLoops(moved, sub)) {
            Loop* b = Hopt_GetNestLoopAtDepth(top, best.band);
            BBlock* head = tile(top, best.band, best.edge);
            if (head) {
                done = 1;
                Loop* parent = top->ParentLoop;
                for (Loop* l = b; l; l = l->FirstChildLoop)
                    Hopt_InvalidateLoopInfoExcept(l, 0x8412);
                Hopt_SetSubscriptInfoUsable(b, 0);
                Hopt_FreeNestDepVectorSets(b);
                Hopt_FreeUniformSets(b);
                Hopt_InvalidateUnimodularApplicable(b);
                Register_All_Objects_To_Reanalyze();
                if (parent)
                    CflowUpdateLoop(parent, 16);
                if (best.band == n && result && head->Ext && head->Ext->BelongingLoop)
                    *result = head->Ext->BelongingLoop;
            } else if (sub) {
                /* the band cannot be wrapped: the loops go back */
                Hopt_ExchangeLoops(moved, Hopt_InverseOrder(sub));
            }
        }
    }
    Hopt_ReportTransformation("タイリング", done != 0, reported, nullptr);
    release(&best);
    Hopt_Timer_Stop(kTimer);
    return done;
}
