/*
 * RefBlocks: the references of one Object in one basic block, kept in execution
 * order and summarized (defines, uses before any kill, kills, a use after the
 * last kill).  The reaching-reference and liveness analyses work on these
 * summaries instead of single references.  A block finds its RefBlock of an
 * Object through its object hash; the RefBlocks of an Object are chained newest
 * first and numbered from 0 in each scope.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <unordered_set>
#include <vector>


namespace {

RefBlock* refblock_free;

/* The RefBlocks whose summaries wait for the end of a deferred-summary
 * scope, in the order they were first joined (null outside one). */
struct DeferredSummaries {
    std::vector<RefBlock*> order;
    std::unordered_set<RefBlock*> waiting;
};
DeferredSummaries* deferred_summaries;
const RefBlock kTemplate = {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                            (uint32_t)NO_REAL_REF, nullptr, nullptr, 0, nullptr, nullptr, false, 0, {}, 0};

BBlockDflow* dflow_record(BBlock* b) { return static_cast<BBlockDflow*>(b->Ext->Ext_Analyze); }

/* Order of the references of one statement: a smaller class comes first. */
int order_class(const RefPoint* r)
{
    const int32_t k = RP_Kind(r);
    const bool dummy = RP_Type(r) == DUMMY_REF;
    if (Dflow_IsMilLevel) {
        if (k == REF_DEFINE)
            return dummy ? 3 : 2;
        return 1;
    }
    if (k == REF_USE || k == REF_ADDRESS)
        return 0;
    if (k == REF_DEFINE && dummy)
        return 1;
    return k == REF_DEFINE_AND_USE ? 2 : 3;
}

/* Whether the registered reference a belongs before the new reference r. */
bool belongs_before(ILNode* a, ILNode* r)
{
    const RefPoint* ar = RP(a);
    const RefPoint* rr = RP(r);
    const int32_t ka = RP_Kind(ar);
    if (ka < REF_DEFINE || ka > REF_ADDRESS)
        DFLOW_ERROR("参照テーブルの種類が変");
    const int32_t sa = RP_StmtNo(a), sr = RP_StmtNo(r);
    if (sa != sr)
        return sa < sr;
    if (RP_Is(ar, RF_IsCombined) && RP_Is(rr, RF_IsCombined) &&
        RP_Is(ar, RF_IsFirstExpOfCombine) != RP_Is(rr, RF_IsFirstExpOfCombine))
        return RP_Is(ar, RF_IsFirstExpOfCombine);
    const int ca = order_class(ar), cr = order_class(rr);
    if (ca != cr)
        return ca < cr;
    if (Dflow_IsMilLevel && ca == 1)
        return Is_Evaluated_Before(a, r) != 0;
    return true;
}

bool is_head(const ILNode* n) { return IL_Kind(n) == IL_STMT_HEAD || IL_Kind(n) == IL_LIL_STMT_HEAD; }

/* The ancestors of the nodes asked about while the trees stay as they are:
 * per node its depth below its statement head (as depth_to_head counts) and
 * its ancestors 1, 2, 4, ... levels up, none beyond the head.  The entries
 * stand in one table and name each other by their place in it, so that a
 * climb costs no lookup of a node: each comparison of two references of a
 * long statement climbs its tree. */
constexpr int kLevels = 24;
constexpr int32_t kNoEntry = -1;
struct TreeEntry {
    const ILNode* node;
    const ILNode* head; /* null: no head above the node */
    int32_t depth;
    int32_t up[kLevels];
};
struct TreeCache {
    std::vector<TreeEntry> entries;
    std::unordered_map<const ILNode*, int32_t> place;
};
TreeCache* tree_cache;

int32_t tree_entry(const ILNode* n)
{
    auto found = tree_cache->place.find(n);
    if (found != tree_cache->place.end())
        return found->second;
    /* the nodes from n up to one known, the head or the top */
    std::vector<const ILNode*> path;
    const ILNode* c = n;
    while (c && !tree_cache->place.count(c)) {
        path.push_back(c);
        if (is_head(c))
            break;
        c = IL_ParentThroughLinks(c);
    }
    std::vector<TreeEntry>& v = tree_cache->entries;
    for (size_t i = path.size(); i-- > 0;) {
        const ILNode* node = path[i];
        TreeEntry e;
        e.node = node;
        std::fill(std::begin(e.up), std::end(e.up), kNoEntry);
        if (is_head(node)) {
            e.depth = 0;
            e.head = node;
        } else {
            const ILNode* parent = IL_ParentThroughLinks(node);
            const int32_t pe = parent ? tree_cache->place.at(parent) : kNoEntry;
            e.depth = pe != kNoEntry ? v[(size_t)pe].depth + 1 : 1;
            e.head = pe != kNoEntry ? v[(size_t)pe].head : nullptr;
            e.up[0] = pe;
            for (int k = 1; k < kLevels && e.up[k - 1] != kNoEntry; ++k)
                e.up[k] = v[(size_t)e.up[k - 1]].up[k - 1];
        }
        tree_cache->place.emplace(node, (int32_t)v.size());
        v.push_back(e);
    }
    return tree_cache->place.at(n);
}

const TreeEntry& entry_at(int32_t i) { return tree_cache->entries[(size_t)i]; }

/* The ancestor of the entry i at the given depth (not above its depth): a
 * jump for each bit of the distance. */
int32_t ancestor_at(int32_t i, int32_t depth)
{
    uint32_t left = (uint32_t)std::max(entry_at(i).depth - depth, 0);
    while (left) {
        const int k = std::bit_width(left) - 1;
        if (k >= kLevels)
            break;
        const int32_t u = entry_at(i).up[k];
        if (u == kNoEntry)
            break;
        i = u;
        left -= 1u << k;
    }
    return i;
}

/* Where the climbs from two entries under one head meet, as the lock-step
 * climb finds it, and the entry just below that on the way to each (none
 * for one that is the meeting point itself). */
struct Meeting {
    int32_t at, below_x, below_y;
};
Meeting meet(int32_t x, int32_t y)
{
    if (x == y)
        return {x, kNoEntry, kNoEntry};
    const int32_t dx = entry_at(x).depth, dy = entry_at(y).depth;
    if (dx > dy) {
        const int32_t c = ancestor_at(x, dy + 1);
        x = entry_at(c).up[0];
        if (x == y)
            return {y, c, kNoEntry};
    } else if (dy > dx) {
        const int32_t c = ancestor_at(y, dx + 1);
        y = entry_at(c).up[0];
        if (x == y)
            return {x, kNoEntry, c};
    }
    /* neither has an ancestor more levels up than its depth */
    const int top = std::min((int)std::bit_width((uint32_t)std::max(std::min(dx, dy), 1)), kLevels);
    for (int k = top - 1; k >= 0; --k) {
        const int32_t ux = entry_at(x).up[k];
        const int32_t uy = entry_at(y).up[k];
        if (ux != kNoEntry && uy != kNoEntry && ux != uy) {
            x = ux;
            y = uy;
        }
    }
    return {entry_at(x).up[0], x, y};
}

/* The RefPoints of long RefBlocks in chain order while a placement-index
 * scope lives, each valid for the chain version it was made for; a join or
 * a leave keeps a current one current. */
struct PlacementIndex {
    uint64_t version;
    std::vector<ILNode*> order;
    /* where the last RefPoint that left stood (SIZE_MAX: none since the
     * last join): a remade Object's alias reference joins where its stale
     * one left */
    size_t left_at = SIZE_MAX;
    /* the place it left stays empty until the next join or look, so that
     * a leave and a join at one place move no other entry */
    bool open = false;
};

/* Closes the index's empty place, if it has one. */
void settle(PlacementIndex& x)
{
    if (x.open) {
        x.order.erase(x.order.begin() + (ptrdiff_t)x.left_at);
        x.open = false;
    }
}
std::unordered_map<const RefBlock*, PlacementIndex>* placement_indexes;
uint64_t last_chain_version;

/* The RefPoints looked at from the last one back before the index is used:
 * most joins go at or near the end. */
constexpr size_t kWalkBeforeIndex = 16;

PlacementIndex& placement_index(RefBlock* rb)
{
    PlacementIndex& x = (*placement_indexes)[rb];
    settle(x);
    if (x.version != rb->ChainVersion || rb->ChainVersion == 0) {
        x.order.clear();
        x.left_at = SIZE_MAX;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            x.order.push_back(n);
        x.version = rb->ChainVersion = ++last_chain_version;
    } else if (opt_dflow_test) {
        size_t i = 0;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef, ++i)
            if (i >= x.order.size() || x.order[i] != n)
                DFLOW_ERROR("参照テーブルの索引が古い");
        if (i != x.order.size())
            DFLOW_ERROR("参照テーブルの索引が古い");
    }
    return x;
}

/* The RefPoints of long RefBlocks in chain order for the searches by
 * statement number (is an Object defined between two nodes of one block),
 * each current for the chain version it was made for, like the placement
 * indexes; a join or a leave keeps a current one current.  They live for
 * the function: the peephole passes ask about the same long RefBlocks of a
 * block of many calls between their edits of other Objects. */
struct ChainOrder {
    uint64_t version = 0;
    std::vector<ILNode*> order;
};
std::unordered_map<const RefBlock*, ChainOrder> chain_orders;

/* The RefPoints walked from the first one before a chain order is used. */
constexpr size_t kWalkBeforeChainOrder = 16;

ChainOrder& chain_order(RefBlock* rb)
{
    ChainOrder& x = chain_orders[rb];
    if (x.version != rb->ChainVersion || rb->ChainVersion == 0) {
        x.order.clear();
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            x.order.push_back(n);
        if (rb->ChainVersion == 0)
            rb->ChainVersion = ++last_chain_version;
        x.version = rb->ChainVersion;
    } else if (opt_dflow_test) {
        size_t i = 0;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef, ++i)
            if (i >= x.order.size() || x.order[i] != n)
                DFLOW_ERROR("参照テーブルの索引が古い");
        if (i != x.order.size())
            DFLOW_ERROR("参照テーブルの索引が古い");
    }
    return x;
}

/* Where ref stands in a chain order: found by its statement number first
 * (the chain is in statement order), by a scan when that misses. */
size_t slot_in_chain_order(const std::vector<ILNode*>& v, const ILNode* ref)
{
    const int32_t s = RP_StmtNo(ref);
    auto at = std::partition_point(v.begin(), v.end(), [s](const ILNode* n) { return RP_StmtNo(n) < s; });
    for (; at != v.end() && RP_StmtNo(*at) == s; ++at)
        if (*at == ref)
            return (size_t)(at - v.begin());
    auto found = std::find(v.begin(), v.end(), ref);
    if (found == v.end())
        DFLOW_ERROR("参照テーブルの索引が古い");
    return (size_t)(found - v.begin());
}

/* A join (after: the RefPoint ref went before, null at the end) or a leave
 * of rb's chain, whose version was was and is now rb->ChainVersion. */
void keep_chain_order(RefBlock* rb, uint64_t was, ILNode* ref, bool joined, ILNode* after)
{
    if (!was || chain_orders.empty())
        return;
    auto found = chain_orders.find(rb);
    if (found == chain_orders.end() || found->second.version != was)
        return;
    std::vector<ILNode*>& v = found->second.order;
    if (joined)
        v.insert(after ? v.begin() + (ptrdiff_t)slot_in_chain_order(v, after) : v.end(), ref);
    else
        v.erase(v.begin() + (ptrdiff_t)slot_in_chain_order(v, ref));
    found->second.version = rb->ChainVersion;
}

int depth_to_head(const ILNode* n)
{
    int d = 0;
    for (const ILNode* p = n; p && IL_Kind(p) != IL_STMT_HEAD && IL_Kind(p) != IL_LIL_STMT_HEAD;
         p = IL_ParentThroughLinks(p))
        ++d;
    return d;
}

/* The child of p on the way up from n (n itself when p is its parent). */
const ILNode* child_towards(const ILNode* p, const ILNode* n)
{
    const ILNode* c = n;
    while (c && IL_ParentThroughLinks(c) != p)
        c = IL_ParentThroughLinks(c);
    return c;
}

} // namespace

BBlockDflow* Create_Object_Hash_Of_BBlock(BBlock* b)
{
    if (!b->Ext->Ext_Analyze) {
        auto* d = static_cast<BBlockDflow*>(AllocSectionMemZero(DflowMemSectionForScope, (int32_t)sizeof(BBlockDflow)));
        /* sized for the block's references (at least 128 entries): a table of
         * fixed size turns a long block's RefBlock lookups quadratic */
        if (opt_dflow_find_refblock_with_object_hash)
            d->ObjectHash = HashCreate(b->Ext->NumOfRefs > 128 ? b->Ext->NumOfRefs : 128, DflowMemSectionForScope);
        b->Ext->Ext_Analyze = d;
    }
    return dflow_record(b);
}

void Dflow_ResetRefBlockFreeList(void) { refblock_free = nullptr; }

RefBlock* New_RefBlock(Object* o, BBlock* b)
{
    RefBlock* rb;
    if (refblock_free) {
        rb = refblock_free;
        refblock_free = rb->NextRefBlockInBB;
    } else {
        rb = static_cast<RefBlock*>(AllocSectionMem(DflowMemSectionForScope, (int32_t)sizeof(RefBlock)));
        if (opt_dflow_stat)
            ++Dflow_Stat_RefBlockEntry;
    }
    *rb = kTemplate;
    rb->Object = o;
    rb->BBlock = b;
    rb->RefBlockNo = ++o->MaxRefBlockNo;
    auto* head = static_cast<RefBlock*>(b->Ext->RefBlockChain);
    rb->NextRefBlockInBB = head;
    if (head)
        head->PrevRefBlockInBB = rb;
    b->Ext->RefBlockChain = rb;
    rb->NextRefBlockOfObject = o->RefBlocks;
    if (o->RefBlocks)
        o->RefBlocks->PrevRefBlockOfObject = rb;
    else
        Dflow_NoteScopeObject(o);
    o->RefBlocks = rb;
    if (opt_dflow_find_refblock_with_object_hash) {
        BBlockDflow* d = Create_Object_Hash_Of_BBlock(b);
        if (d->ObjectHash)
            HashInsert(d->ObjectHash, (HashWord)o, (HashWord)rb);
    }
    return rb;
}

RefBlock* Make_Dummy_RefBlock(Object* o, BBlock* b)
{
    RefBlock* rb = New_RefBlock(o, b);
    RB_SetKind(rb, DUMMY_REFBLOCK);
    return rb;
}

void Free_RefBlock(RefBlock* rb)
{
    if (deferred_summaries)
        deferred_summaries->waiting.erase(rb);
    if (opt_dflow_find_refblock_with_object_hash && rb->BBlock && rb->BBlock->Ext) {
        BBlockDflow* d = dflow_record(rb->BBlock);
        if (d && d->ObjectHash && HashLookup(d->ObjectHash, (HashWord)rb->Object) == (HashWord)rb)
            HashRemove(d->ObjectHash, (HashWord)rb->Object);
    }
    rb->PrevRefBlockInBB = nullptr;
    rb->NextRefBlockInBB = refblock_free;
    refblock_free = rb;
}

RefBlock* Get_RefBlock_Of_Object(Object* o, BBlock* b)
{
    if (!b->Ext || b->Ext->BelongingScope != current_scope)
        DFLOW_ERROR("スコープ外の基本ブロック");
    if (RefBlock* rb = Get_RefBlock_In_BBlock(b, o))
        return rb;
    return New_RefBlock(o, b);
}

int Is_Evaluated_Before(ILNode* a, ILNode* b)
{
    const int32_t sa = RP_StmtNo(a), sb = RP_StmtNo(b);
    if (sa < sb)
        return 1;
    auto is_store = [](ILNode* n) {
        const RefPoint* r = RP(n);
        return RP_Kind(r) == REF_DEFINE && (RP_Type(r) == TRUE_REF || RP_Type(r) == PARTIAL_REF);
    };
    if (sa > sb)
        return 0;
    if (is_store(a))
        return 0;
    if (is_store(b))
        return 1;
    ILNode* ta = RP(a)->TrueRefPoint ? RP(a)->TrueRefPoint : a;
    ILNode* tb = RP(b)->TrueRefPoint ? RP(b)->TrueRefPoint : b;
    ILNode* pa = Dflow_ParentAboveLinks(ta);
    ILNode* pb = Dflow_ParentAboveLinks(tb);
    if (!pa || !pb)
        return 1;
    if (pa == pb && IL_Kind(pa) == IL_MIL_PAIR)
        return 1;
    /* climb to the nearest common ancestor of the two parents */
    const ILNode* p = nullptr;
    const ILNode* ca = nullptr;
    const ILNode* cb = nullptr;
    const int32_t ea = tree_cache ? tree_entry(pa) : kNoEntry;
    const int32_t eb = tree_cache ? tree_entry(pb) : kNoEntry;
    if (ea != kNoEntry && entry_at(ea).head && entry_at(ea).head == entry_at(eb).head) {
        /* the same climb through the kept ancestors */
        const Meeting m = meet(ea, eb);
        p = entry_at(m.at).node;
        ca = m.below_x == kNoEntry ? ta : entry_at(m.below_x).node;
        cb = m.below_y == kNoEntry ? tb : entry_at(m.below_y).node;
    } else {
        const ILNode* x = pa;
        const ILNode* y = pb;
        int dx = depth_to_head(x), dy = depth_to_head(y);
        while (dx > dy) { x = IL_ParentThroughLinks(x); --dx; }
        while (dy > dx) { y = IL_ParentThroughLinks(y); --dy; }
        while (x && y && x != y) {
            x = IL_ParentThroughLinks(x);
            y = IL_ParentThroughLinks(y);
        }
        p = x;
        if (!p)
            return 1;
        ca = p == pa ? ta : child_towards(p, pa);
        cb = p == pb ? tb : child_towards(p, pb);
    }
    if (IL_IsList(p)) {
        if (ca == cb)
            return 1;
        for (const ILNode* e = IL_ListFirst(p); e; e = IL_NextElement(e)) {
            if (e == ca)
                return 1;
            if (e == cb)
                return 0;
        }
        return 1;
    }
    const int32_t k = IL_Kind(p);
    if (k == IL_ASSIGN || k == IL_BIT_ASSIGN || k == IL_STR_ASSIGN)
        return IL_Op(p, 1) == ca ? 0 : 1;
    if (k == IL_CALL || k == IL_LIB_CALL)
        return IL_Op(p, 3) == ca ? 0 : 1;
    const int shape = IL_Shape(p);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        if (IL_Op(p, 1) == ca)
            return 1;
        if (IL_Op(p, 1) == cb)
            return 0;
        if (shape >= IL_SHAPE_BINARY) {
            if (IL_Op(p, 2) == ca)
                return 1;
            if (IL_Op(p, 2) == cb)
                return 0;
        }
    }
    return 1;
}

Dflow_StaticTreeScope::Dflow_StaticTreeScope() : owner(!tree_cache)
{
    if (owner)
        tree_cache = new TreeCache;
}

Dflow_StaticTreeScope::~Dflow_StaticTreeScope()
{
    if (owner) {
        delete tree_cache;
        tree_cache = nullptr;
    }
}

Dflow_PlacementIndexScope::Dflow_PlacementIndexScope() : owner(!placement_indexes)
{
    if (owner)
        placement_indexes = new std::unordered_map<const RefBlock*, PlacementIndex>;
}

Dflow_PlacementIndexScope::~Dflow_PlacementIndexScope()
{
    if (owner) {
        delete placement_indexes;
        placement_indexes = nullptr;
    }
}

namespace {

/* Where the last RefPoint that left an index stood in it.  The alias
 * references a remade Object leaves behind stand at about one place in each
 * RefBlock they leave (that of its reference among the statement's), so the
 * search for the next one starts there. */
size_t last_left_slot;

/* Where ref stands in v (SIZE_MAX: nowhere), looked for outward from hint. */
size_t place_near(const std::vector<ILNode*>& v, const ILNode* ref, size_t hint)
{
    const size_t n = v.size();
    if (!n)
        return SIZE_MAX;
    const size_t h = std::min(hint, n - 1);
    for (size_t d = 0; d <= h || h + d < n; ++d) {
        if (h + d < n && v[h + d] == ref)
            return h + d;
        if (d && d <= h && v[h - d] == ref)
            return h - d;
    }
    return SIZE_MAX;
}

} // namespace

void Dflow_Note_RefPoint_Left_RefBlock(RefBlock* rb, ILNode* ref)
{
    const uint64_t was = rb->ChainVersion;
    rb->ChainVersion = ++last_chain_version;
    keep_chain_order(rb, was, ref, false, nullptr);
    if (!placement_indexes || !was)
        return;
    /* a current index stays current: the stale alias references of a
     * remade Object leave many long RefBlocks that others join next */
    auto found = placement_indexes->find(rb);
    if (found == placement_indexes->end() || found->second.version != was)
        return;
    PlacementIndex& x = found->second;
    settle(x);
    const size_t at = place_near(x.order, ref, last_left_slot);
    if (at == SIZE_MAX)
        DFLOW_ERROR("参照テーブルの索引が古い");
    x.order[at] = nullptr;
    x.open = true;
    last_left_slot = at;
    x.left_at = at;
    x.version = rb->ChainVersion;
}

namespace {

/* Under dflow,test: the RefPoint found through the index for r to follow is
 * the one the walk from the last RefPoint back finds. */
void check_against_walk(ILNode* r, const RefBlock* rb, const ILNode* found)
{
    if (!opt_dflow_test)
        return;
    ILNode* w = rb->LastRefPoint;
    while (w && !belongs_before(w, r))
        w = RP(w)->PrevRef;
    if (w != found)
        DFLOW_ERROR("参照テーブルの索引で位置が違う");
}

/* Where r goes in rb, as Find_Position_In_RefBlock says; *slot is its place
 * in rb's current placement index (that of *after), or SIZE_MAX when none
 * is current. */
void find_position(ILNode* r, RefBlock* rb, ILNode** before, ILNode** after, size_t* slot)
{
    *before = *after = nullptr;
    *slot = SIZE_MAX;
    PlacementIndex* index = nullptr;
    if (placement_indexes) {
        auto found = placement_indexes->find(rb);
        if (found != placement_indexes->end() && found->second.version == rb->ChainVersion && rb->ChainVersion)
            index = &found->second;
    }
    if (index && index->open) {
        /* r fills the place the last one left when it belongs between its
         * two neighbours, where the search would put it */
        const std::vector<ILNode*>& v = index->order;
        const size_t h = index->left_at;
        ILNode* prev = h ? v[h - 1] : nullptr;
        ILNode* next = h + 1 < v.size() ? v[h + 1] : nullptr;
        if (prev && belongs_before(prev, r) && (!next || !belongs_before(next, r))) {
            check_against_walk(r, rb, prev);
            *before = prev;
            *after = next;
            *slot = h;
            if (RP(prev)->NextRef != next || (next && RP(next)->PrevRef != prev))
                DFLOW_ERROR("参照テーブルチェインが変");
            return;
        }
        settle(*index);
    }
    if (!rb->FirstRefPoint) {
        if (index)
            *slot = 0;
        return;
    }
    const int32_t s = RP_StmtNo(r);
    if (s < 1)
        DFLOW_ERROR("文番号がおかしい");
    if (s < RP_StmtNo(rb->FirstRefPoint)) {
        *after = rb->FirstRefPoint;
        if (index)
            *slot = 0;
        return;
    }
    if (s > RP_StmtNo(rb->LastRefPoint)) {
        *before = rb->LastRefPoint;
        if (index)
            *slot = index->order.size();
        return;
    }
    /* A reference that goes before the first one of the block goes first: the
     * references of one long statement are often registered from its last
     * evaluated operand on, and the backward walk would then cross them all. */
    if (!belongs_before(rb->FirstRefPoint, r)) {
        *after = rb->FirstRefPoint;
        if (index)
            *slot = 0;
        return;
    }
    /* from the last reference backwards to the first that belongs before r */
    ILNode* a = rb->LastRefPoint;
    size_t crossed = 0;
    const size_t walk = index ? 1 : kWalkBeforeIndex;
    while (a && !belongs_before(a, r)) {
        a = RP(a)->PrevRef;
        ++crossed;
        if (crossed == walk && a)
            break;
    }
    if (a && crossed == walk && !belongs_before(a, r)) {
        /* A long way back: the references before the crossed ones are in chain
         * order in the index (outside a placement-index scope, the chain
         * order kept for the function), those that belong before r first
         * (the first one does), so a search from the end finds the last of
         * them. */
        if (!index && placement_indexes)
            index = &placement_index(rb);
        const std::vector<ILNode*>& v = index ? index->order : chain_order(rb).order;
        size_t hi = v.size() - crossed - 1; /* belongs after r */
        if (v[hi] != a)
            DFLOW_ERROR("参照テーブルの索引が古い");
        size_t lo = 0;
        const size_t h = index ? index->left_at : SIZE_MAX;
        if (h >= 1 && h <= hi && belongs_before(v[h - 1], r) && (h == hi || !belongs_before(v[h], r))) {
            lo = h - 1;
            hi = h;
        }
        for (size_t step = 1; step < hi - lo; step *= 2) {
            if (belongs_before(v[hi - step], r)) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (belongs_before(v[mid], r))
                lo = mid;
            else
                hi = mid;
        }
        a = v[lo];
        check_against_walk(r, rb, a);
        if (index)
            *slot = lo + 1;
    } else if (index) {
        *slot = index->order.size() - crossed;
    }
    *before = a;
    *after = a ? RP(a)->NextRef : rb->FirstRefPoint;
    if (*before && *after && (RP(*before)->NextRef != *after || RP(*after)->PrevRef != *before))
        DFLOW_ERROR("参照テーブルチェインが変");
}

} // namespace

ILNode* Dflow_First_RefPoint_From_Stmt(const RefBlock* rb, int32_t s)
{
    ILNode* r = rb->FirstRefPoint;
    for (size_t i = 0; r && i < kWalkBeforeChainOrder; ++i, r = RP(r)->NextRef)
        if (RP_StmtNo(r) >= s)
            return r;
    if (!r)
        return nullptr;
    const std::vector<ILNode*>& v = chain_order(const_cast<RefBlock*>(rb)).order;
    auto at = std::partition_point(v.begin(), v.end(), [s](const ILNode* n) { return RP_StmtNo(n) < s; });
    ILNode* found = at == v.end() ? nullptr : *at;
    if (opt_dflow_test) {
        ILNode* w = rb->FirstRefPoint;
        while (w && RP_StmtNo(w) < s)
            w = RP(w)->NextRef;
        if (w != found)
            DFLOW_ERROR("参照テーブルの索引で位置が違う");
    }
    return found;
}

void Dflow_ForgetChainOrders(void) { chain_orders.clear(); }

void Find_Position_In_RefBlock(ILNode* r, RefBlock* rb, ILNode** before, ILNode** after)
{
    size_t slot;
    find_position(r, rb, before, after, &slot);
}

namespace {

/* Set while omitted dummies are made real, so that they are stored. */
bool restoring_omitted_refs = false;

/* A call's DEFINE_AND_USE dummy with no dependence: what an omitted
 * RefBlock stands for. */
bool is_omittable_call_dummy(const RefPoint* r)
{
    if (RP_Type(r) != DUMMY_REF || RP_Kind(r) != REF_DEFINE_AND_USE || r->DependenceList || !r->TrueRefPoint)
        return false;
    const RefPoint* t = RP(r->TrueRefPoint);
    return t && t->Object == Dflow_SideEffectObject() && t->RefBlock;
}

} // namespace

void Mark_RefBlock_Omitted(RefBlock* rb, RefBlock* dummy)
{
    rb->RefBlockOfDummy = dummy;
    Mark_RefBlock_Changed(rb);
    rb->RefBlockFlags = (rb->RefBlockFlags & RBF_IsChanged) | RBF_RefPointIsOmitted | (uint32_t)USE_THEN_DEF |
                        RBF_UseAtEntry | RBF_DefAtExit | RBF_UseAtExit | RBF_HasUse;
    Object* o = rb->Object;
    o->ObjectFlags &= ~OF_NoDefsInFunc;
    o->RefFlags |= ORF_HasDef | ORF_HasUseAtEntry | ORF_HasUseAtExit;
    o->RefFlags &= ~ORF_ReachingDefsAreValid;
}

void Connect_Restored_RefPoint_To_RefBlock(ILNode* ref, RefBlock* rb)
{
    const bool saved = restoring_omitted_refs;
    restoring_omitted_refs = true;
    Connect_RefPoint_To_RefBlock(ref, rb);
    restoring_omitted_refs = saved;
}

void Connect_RefPoint_To_RefBlock(ILNode* ref, RefBlock* rb)
{
    RefPoint* r = RP(ref);
    if (r->RefBlock == rb)
        return;
    if (r->RefBlock)
        DFLOW_ERROR("参照テーブルの参照ブロックの値が不正");
    /* Under dflow,save_memory, once the scope's references are connected, a
     * call's dummy of an Object with no other reference in the block is
     * not kept: the RefBlock becomes omitted and stands for such a dummy on
     * every call of the block.  Any other reference makes them real first. */
    if (opt_dflow_save_memory && Dflow_InitialConnectionDone && !restoring_omitted_refs) {
        if (RB_Is(rb, RBF_RefPointIsOmitted)) {
            if (is_omittable_call_dummy(r)) {
                IL_FreeNode(ref);
                return;
            }
            Restore_Omitted_Dummy_Refs_Of_RefBlock(rb);
        } else if (!rb->FirstRefPoint && is_omittable_call_dummy(r)) {
            Mark_RefBlock_Omitted(rb, RP(r->TrueRefPoint)->RefBlock);
            IL_FreeNode(ref);
            return;
        }
    }
    const bool was_current = RefBlock_Summary_Is_Current(rb);
    /* a true reference joining a block without alias references (a new
     * one) has its Object's made again at its next re-analysis */
    if (!r->TrueRefPoint && !r->AliasChain && r->Object->AliasObjects &&
        (RP_Type(r) == TRUE_REF || RP_Type(r) == PARTIAL_REF))
        r->Object->RefFlags &= ~ORF_IsAliasFree;
    Remove_Dangling_RefPoint(ref);
    Set_Attached_Ref_Flag(ref);
    /* while the trees keep their shape, through the kept ancestors: the
     * climb from a reference deep in a long expression to its statement
     * cost the depth for each of the statement's references */
    const ILNode* node = r->TrueRefPoint ? r->TrueRefPoint : ref;
    const ILNode* head = tree_cache ? entry_at(tree_entry(node)).head : IL_GetStmtHead(node);
    if (!head)
        DFLOW_ERROR("参照テーブルが文に接続されていない");
    auto* info = IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER);
    if (!info)
        DFLOW_ERROR("文情報テーブルがない");
    r->StmtInfo = info;
    ILNode *before, *after;
    size_t slot;
    find_position(ref, rb, &before, &after, &slot);
    r->PrevRef = before;
    r->NextRef = after;
    if (before)
        RP(before)->NextRef = ref;
    else
        rb->FirstRefPoint = ref;
    if (after)
        RP(after)->PrevRef = ref;
    else
        rb->LastRefPoint = ref;
    r->RefBlock = rb;
    const uint64_t was = rb->ChainVersion;
    if (slot != SIZE_MAX) {
        PlacementIndex& x = placement_indexes->at(rb);
        if (x.open) {
            if (slot != x.left_at)
                DFLOW_ERROR("参照テーブルの索引が古い");
            x.order[slot] = ref;
            x.open = false;
        } else {
            x.order.insert(x.order.begin() + (ptrdiff_t)slot, ref);
        }
        x.left_at = SIZE_MAX;
        x.version = ++last_chain_version;
        rb->ChainVersion = x.version;
    } else {
        rb->ChainVersion = ++last_chain_version;
    }
    keep_chain_order(rb, was, ref, true, after);
    rb->LatestRefPoint = ref;
    rb->RefBlockFlags |= RBF_IsChanged;
    Mark_RefBlock_Changed(rb);
    r->Object->RefFlags &= ~ORF_ReachingDefsAreValid;
    if (Dflow_IsActive) {
        if (Dflow_ImmediateUpdates) {
            /* a current summary costs no more to keep current than to
             * leave for the end of a deferred-summary scope */
            if (!was_current || !Update_RefBlock_By_Change(rb, r, 1, r->PrevRef, r->NextRef))
                Update_RefBlock_By_RefPoint(rb);
        }
        if (Dflow_DataflowIsFragile())
            RegisterObjectToReanalyze(r->Object);
    }
}

void Update_RefBlock_By_RefPoint(RefBlock* rb)
{
    if (rb->LatestRefPoint && RP(rb->LatestRefPoint)->RefBlock != rb)
        DFLOW_ERROR("最新参照テーブルがおかしい");
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    if (deferred_summaries) {
        if (deferred_summaries->waiting.insert(rb).second)
            deferred_summaries->order.push_back(rb);
        return;
    }
    Update_RefBlock_Fully(rb);
}

Dflow_DeferredSummaryScope::Dflow_DeferredSummaryScope() : owner(!deferred_summaries)
{
    if (owner)
        deferred_summaries = new DeferredSummaries;
}

Dflow_DeferredSummaryScope::~Dflow_DeferredSummaryScope()
{
    if (!owner)
        return;
    DeferredSummaries* d = deferred_summaries;
    deferred_summaries = nullptr;
    /* a RefBlock freed meanwhile has left the waiting set */
    for (RefBlock* rb : d->order)
        if (d->waiting.count(rb))
            Update_RefBlock_Fully(rb);
    delete d;
}

namespace {

/* Kind and flags of a RefBlock from its counts and the two places found by
 * the walk (a use before every killing definition, a use after the last);
 * its Object collects the marks.  The summary is current afterwards. */
void set_summary(RefBlock* rb, bool use_at_entry, bool use_after_kill)
{
    const auto& c = rb->SummaryCounts;
    const bool has_def = c.Defs > 0, has_use = c.Uses > 0, kill_seen = c.Kills > 0;
    int32_t kind;
    if (has_def && has_use)
        kind = use_at_entry ? USE_THEN_DEF : DEF_THEN_USE;
    else if (has_def)
        kind = DEF_ONLY;
    else if (has_use)
        kind = USE_ONLY;
    else if (!rb->FirstRefPoint && RB_Kind(rb) == DUMMY_REFBLOCK)
        kind = DUMMY_REFBLOCK;
    else
        kind = c.Dummies > 0 ? DUMMY_ONLY : NO_REAL_REF;
    const uint32_t keep = rb->RefBlockFlags & (RBF_RefPointIsOmitted | RBF_IsChanged);
    rb->RefBlockFlags = keep | (uint32_t)kind | (c.FromOutside > 0 ? RBF_HasDependenceFromOutside : 0) |
                        (c.ToOutside > 0 ? RBF_HasDependenceToOutside : 0) | (kill_seen ? RBF_KillOtherRefs : 0) |
                        (use_at_entry ? RBF_UseAtEntry : 0) | (has_def ? RBF_DefAtExit : 0) |
                        (use_after_kill ? RBF_UseAtExit : 0) | (has_use ? RBF_HasUse : 0);
    rb->SummaryFlags = rb->RefBlockFlags;
    rb->SummaryIsCurrent = true;
    Object* o = rb->Object;
    if (has_def)
        o->ObjectFlags &= ~OF_NoDefsInFunc;
    o->RefFlags |= (has_def ? ORF_HasDef : 0) | (kill_seen ? ORF_HasKillingDef : 0) |
                   (use_at_entry ? ORF_HasUseAtEntry : 0) | (use_after_kill ? ORF_HasUseAtExit : 0);
}

void check_ref_of_summary(const RefPoint* r)
{
    const int32_t k = RP_Kind(r);
    if (k < REF_DEFINE || k > REF_ADDRESS)
        DFLOW_ERROR("参照の種類が変");
    if (RP_Type(r) == TRUE_REF && k == REF_DEFINE && !RP_Is(r, RF_IsKillingDef))
        DFLOW_ERROR("確定定義なのにキルでない");
}

/* Adds (sign 1) or takes away (-1) what one RefPoint counts for. */
void count_ref(RefBlock* rb, const RefPoint* r, int32_t sign)
{
    auto& c = rb->SummaryCounts;
    const bool def = RP_IsDef(r);
    c.Defs += def ? sign : 0;
    c.Uses += RP_IsUse(r) ? sign : 0;
    c.Kills += def && RP_IsKilling(r) ? sign : 0;
    c.Dummies += RP_Type(r) == DUMMY_REF ? sign : 0;
    c.FromOutside += RP_Is(r, RF_HasDependenceFromOutside) ? sign : 0;
    c.ToOutside += RP_Is(r, RF_HasDependenceToOutside) ? sign : 0;
}

} // namespace

bool RefBlock_Summary_Is_Current(const RefBlock* rb)
{
    return rb->SummaryIsCurrent && ((rb->RefBlockFlags ^ rb->SummaryFlags) & ~RBF_IsChanged) == 0;
}

namespace {

/* From n on (towards the front or the back), up to the first killing
 * definition: whether there is one, whether a use comes before it, and
 * whether that definition reads too (a DEFINE_AND_USE, which reads before it
 * kills). */
struct WayToKill {
    bool kill = false, use_before = false, kill_reads = false;
};
WayToKill way_to_kill(ILNode* n, bool forward)
{
    WayToKill w;
    for (; n; n = forward ? RP(n)->NextRef : RP(n)->PrevRef) {
        const RefPoint* x = RP(n);
        if (RP_IsDef(x) && RP_IsKilling(x)) {
            w.kill = true;
            w.kill_reads = RP_IsUse(x);
            break;
        }
        if (RP_IsUse(x))
            w.use_before = true;
    }
    return w;
}

} // namespace

/* The summary after r joined (sign 1) or left (-1), between prev and next, a
 * RefBlock whose summary was current before.  A use is reached from the
 * entry when no killing definition comes before it, and reaches the exit
 * when none comes at or after it, so only the RefPoints between r and the
 * nearest killing definitions on either side are looked at.  False, with
 * nothing changed, for an omitted RefBlock. */
bool Update_RefBlock_By_Change(RefBlock* rb, const RefPoint* r, int32_t sign, ILNode* prev, ILNode* next)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        return false;
    if (sign > 0)
        check_ref_of_summary(r);
    const bool use = RP_IsUse(r), kill = RP_IsDef(r) && RP_IsKilling(r);
    bool entry = RB_Is(rb, RBF_UseAtEntry), exit = RB_Is(rb, RBF_UseAtExit);
    count_ref(rb, r, sign);
    const auto& c = rb->SummaryCounts;
    if (c.Kills == 0) {
        entry = exit = c.Uses > 0;
    } else if (use || kill) {
        const WayToKill back = way_to_kill(prev, false), ahead = way_to_kill(next, true);
        /* what reads between r and the killing definitions around it */
        const bool reads_to_entry = back.use_before || ahead.use_before || (ahead.kill && ahead.kill_reads);
        const bool reads_to_exit = back.use_before || ahead.use_before;
        if (sign > 0 && !kill) {
            entry = entry || !back.kill;
            exit = exit || !ahead.kill;
        } else if (sign > 0) {
            /* a killing definition joins: the uses behind it reach the exit
             * no more, those ahead of it are reached from the entry no more */
            if (!back.kill)
                entry = back.use_before || use;
            if (!ahead.kill)
                exit = ahead.use_before;
        } else {
            /* a use or a killing definition leaves: where no killing
             * definition stands between it and the entry (or the exit),
             * the uses around it decide */
            if (!back.kill && (kill || entry))
                entry = reads_to_entry;
            if (!ahead.kill && (kill || exit))
                exit = reads_to_exit;
        }
    }
    set_summary(rb, entry, exit);
    if (opt_dflow_test) {
        /* the walk must agree */
        const uint32_t made = rb->RefBlockFlags;
        rb->SummaryIsCurrent = false;
        Update_RefBlock_Fully(rb);
        if (rb->RefBlockFlags != made)
            DFLOW_ERROR("参照ブロックの要約が参照テーブルと合わない");
    }
    return true;
}

/* The summary of a RefBlock from a walk over its references.  A RefBlock
 * whose references are as they were at its last walk (no mark, the flags that
 * walk left) has that walk's summary: only its Object's marks are set again,
 * so that each update of the RefBlocks of an Object costs their changes, not
 * their size. */
void Update_RefBlock_Fully(RefBlock* rb)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        return;
    if (RefBlock_Summary_Is_Current(rb)) {
        set_summary(rb, RB_Is(rb, RBF_UseAtEntry), RB_Is(rb, RBF_UseAtExit));
        return;
    }
    bool kill_seen = false, use_at_entry = false, use_after_kill = false;
    rb->SummaryCounts = {};
    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
        const RefPoint* r = RP(n);
        check_ref_of_summary(r);
        count_ref(rb, r, 1);
        if (RP_IsUse(r)) {
            if (!kill_seen)
                use_at_entry = true;
            use_after_kill = true;
        }
        if (RP_IsDef(r) && RP_IsKilling(r)) {
            kill_seen = true;
            use_after_kill = false;
        }
    }
    set_summary(rb, use_at_entry, use_after_kill);
}

void Update_RefBlocks_Of_Object(Object* o)
{
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        Update_RefBlock_Fully(rb);
}

uint32_t Dflow_RefPointSerial;

Dflow_ScopeRefs::Dflow_ScopeRefs(Scope* scope)
    : scope_(scope), serial_(Dflow_RefPointSerial), exact_(scope && Dflow_RefPointSerial != UINT32_MAX)
{
    /* without a scope, or once the stamps no longer tell the order, every
     * answer is the walk's and the climb's */
    if (!exact_ || !current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Ext || b->Ext->BelongingScope != scope)
            continue;
        auto note = [&](const ILNode* n) {
            if (n && IL_IsOptimizerKind(IL_Kind(n)) && RP(n))
                nodes_.emplace(n, b);
        };
        for (ILNode* list : {b->Stmt, b->Label})
            if (list)
                IL_VisitPreOrder(static_cast<const ILNode*>(list), note);
    }
}

BBlock* Dflow_ScopeRefs::BlockInScope(ILNode* ref) const
{
    const RefPoint* r = RP(ref);
    ILNode* t = r->TrueRefPoint ? r->TrueRefPoint : ref;
    BBlock* b = nullptr;
    const bool known = exact_ && RP(t) && RP(t)->Serial <= serial_ && r->Serial <= serial_;
    if (known) {
        const auto it = nodes_.find(t);
        b = it == nodes_.end() ? nullptr : it->second;
        if (!opt_dflow_test)
            return b;
    }
    BBlock* climbed = IL_GetBBlockOfNode(t);
    if (!climbed || !climbed->Ext || climbed->Ext->BelongingScope != scope_)
        climbed = nullptr;
    if (opt_dflow_test && known && b != climbed)
        DFLOW_ERROR("the scope's references disagree with the reference's block");
    return climbed;
}

namespace {

bool is_dangling(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return r && !r->RefBlock && r->Object && (r->PrevRef || r->Object->DanglingRefPoints == n);
}

} // namespace

void Dflow_ScopeRefs::ForEachDangling(const std::function<void(Object*)>& begin,
                                      const std::function<void(ILNode*, BBlock*)>& visit,
                                      const std::function<void(Object*)>& end) const
{
    /* the scope's dangling references by Object, each Object's latest first */
    std::unordered_map<const Object*, std::vector<std::pair<ILNode*, BBlock*>>> by_object;
    if (exact_) {
        auto take = [&](ILNode* n, BBlock* b) {
            if (is_dangling(n))
                by_object[RP(n)->Object].emplace_back(n, b);
        };
        for (const auto& [node, b] : nodes_) {
            ILNode* t = const_cast<ILNode*>(node);
            if (RP(t)->TrueRefPoint)
                continue;
            take(t, b);
            for (ILNode* a = RP(t)->AliasChain; a; a = RP(a)->AliasChain)
                if (RP(a)->TrueRefPoint == t)
                    take(a, b);
        }
        for (auto& [o, refs] : by_object)
            std::sort(refs.begin(), refs.end(), [](const auto& x, const auto& y) {
                return RP(x.first)->Serial > RP(y.first)->Serial;
            });
    }
    if (opt_dflow_test && exact_) {
        /* the walk of every dangling list finds the same references in the same order */
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            const auto it = by_object.find(o);
            size_t k = 0;
            for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
                if (BBlock* b = BlockInScope(n))
                    if (it == by_object.end() || k >= it->second.size() || it->second[k++] != std::make_pair(n, b))
                        DFLOW_ERROR("the scope's dangling references differ from the walk of the dangling lists");
            if (it != by_object.end() && k != it->second.size())
                DFLOW_ERROR("the scope's dangling references differ from the walk of the dangling lists");
        }
    }
    /* once a visit has made a reference or made one dangle, the lists after
     * it are walked as they are */
    const uint32_t start = Dflow_RefPointSerial;
    bool walk = !exact_;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!o->DanglingRefPoints)
            continue;
        walk = walk || Dflow_RefPointSerial != start;
        begin(o);
        if (walk) {
            for (ILNode* n = o->DanglingRefPoints; n;) {
                ILNode* next = RP(n)->NextRef;
                if (BBlock* b = BlockInScope(n))
                    visit(n, b);
                n = next;
            }
        } else if (const auto it = by_object.find(o); it != by_object.end()) {
            for (const auto& [n, b] : it->second)
                if (is_dangling(n))
                    visit(n, b);
        }
        end(o);
    }
}

void Connect_Dangling_RefPoints(Scope* scope)
{
    CflowUpdateScope(1);
    const int32_t saved = Dflow_ImmediateUpdates;
    const Dflow_ScopeRefs in_scope(scope);
    in_scope.ForEachDangling([](Object*) { Dflow_ImmediateUpdates = 0; },
                             [](ILNode* n, BBlock* b) {
                                 Connect_RefPoint_To_RefBlock(n, Get_RefBlock_Of_Object(RP(n)->Object, b));
                             },
                             [saved](Object* o) {
                                 Dflow_ImmediateUpdates = saved;
                                 Update_RefBlocks_Of_Object(o);
                             });
}
