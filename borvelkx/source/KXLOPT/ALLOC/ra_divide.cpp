/*
 * Live-range division before allocation, and the relations between variables
 * that the walk records.  A variable whose references in one block lie far
 * apart is cut into pieces, each a variable of its own with the references of
 * its stretch, so that one long range does not hold a register across code
 * that never touches it; where a piece begins with a use the value is loaded
 * there, and the piece before stores it at its end.  Bound relations (a copy
 * between two variables) and pair relations (two single floats that could
 * share a double register) follow the references into the pieces.
 */
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BackMain/logical_error.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/ra_pseudo_vector.h"
#include "Option/kx_option.h"

namespace {

MemSection* divide_work;

RA_BoundVar*& bound_list(int32_t v) { return *reinterpret_cast<RA_BoundVar**>(&RA_VariableTable[v].bound_vars); }
RA_BoundVar*& pair_list(int32_t v) { return *reinterpret_cast<RA_BoundVar**>(&RA_VariableTable[v].pair_vars); }

RA_BoundVar* find_entry(RA_BoundVar* list, int32_t other, int32_t kind)
{
    for (RA_BoundVar* e = list; e; e = e->next)
        if (e->other == other && e->kind == kind)
            return e;
    return nullptr;
}

RA_BoundVar* new_entry(RA_BoundVar*& list, int32_t other, int32_t kind)
{
    auto* e = (RA_BoundVar*)AllocSectionMemZero(RA_MemVariable, sizeof(RA_BoundVar));
    e->other = other;
    e->kind = kind;
    e->next = list;
    list = e;
    return e;
}

/* The bound entries of a variable with a long list, by the other variable,
 * each vector in list order: the return value of a function of thousands
 * of returns is bound to each returned value, and every new relation would
 * walk the whole list to miss.  An index answers while its list head is
 * the one it saw last; a kind may change under it (the allocator marks
 * shared bindings), so a find still compares the kind. */
struct BoundIndex {
    RA_BoundVar* head;
    std::unordered_map<int32_t, std::vector<RA_BoundVar*>> by_other;
};
std::unordered_map<int32_t, BoundIndex> bound_indexes;
constexpr int32_t kIndexedBoundList = 32;

BoundIndex* bound_index_of(int32_t a)
{
    const auto it = bound_indexes.find(a);
    return it != bound_indexes.end() && it->second.head == bound_list(a) ? &it->second : nullptr;
}

/* find_entry over a's bound list; a list found long gets its index. */
RA_BoundVar* find_bound(int32_t a, int32_t other, int32_t kind)
{
    if (BoundIndex* x = bound_index_of(a)) {
        const auto it = x->by_other.find(other);
        if (it == x->by_other.end())
            return nullptr;
        for (RA_BoundVar* e : it->second)
            if (e->other == other && e->kind == kind)
                return e;
        return nullptr;
    }
    int32_t length = 0;
    RA_BoundVar* found = nullptr;
    for (RA_BoundVar* e = bound_list(a); e; e = e->next, ++length)
        if (!found && e->other == other && e->kind == kind)
            found = e;
    if (length >= kIndexedBoundList) {
        BoundIndex& x = bound_indexes[a];
        x.head = bound_list(a);
        x.by_other.clear();
        for (RA_BoundVar* e = x.head; e; e = e->next)
            x.by_other[e->other].push_back(e);
    }
    return found;
}

/* e was just put at the head of a's bound list. */
void note_new_bound(int32_t a, RA_BoundVar* e, RA_BoundVar* old_head)
{
    const auto it = bound_indexes.find(a);
    if (it == bound_indexes.end() || it->second.head != old_head)
        return;
    std::vector<RA_BoundVar*>& v = it->second.by_other[e->other];
    v.insert(v.begin(), e);
    it->second.head = e;
}

/* The contents of a's first entry and of e were exchanged. */
void note_exchanged_bound(int32_t a, RA_BoundVar* first, RA_BoundVar* e)
{
    BoundIndex* x = bound_index_of(a);
    if (!x)
        return;
    /* first is the list's head, so it leads the vector of its new other;
     * e takes first's place in the other vector, whose order past it only
     * the list knows */
    std::vector<RA_BoundVar*>& to_first = x->by_other[first->other];
    const auto at = std::find(to_first.begin(), to_first.end(), e);
    if (at == to_first.end()) {
        bound_indexes.erase(a);
        return;
    }
    to_first.erase(at);
    to_first.insert(to_first.begin(), first);
    std::vector<RA_BoundVar*>& to_e = x->by_other[e->other];
    to_e.clear();
    for (RA_BoundVar* f = x->head; f; f = f->next)
        if (f->other == e->other)
            to_e.push_back(f);
}

void add_point(RA_BoundVar* e, int32_t p)
{
    auto* c = (RA_PointCell*)AllocSectionMemZero(RA_MemVariable, sizeof(RA_PointCell));
    c->ppoint = p;
    c->next = e->points;
    e->points = c;
}

void add_relation(int32_t a, int32_t b, int32_t p, int32_t kind, bool bound)
{
    if (bound)
        RA_AddBoundVar(a, b, p, kind);
    else
        RA_AddPairVar(a, b, p);
}

void move_relations_of(RA_BoundVar* list, int32_t v, int32_t w, int32_t p, bool from_here_on, bool bound)
{
    for (RA_BoundVar* e = list; e; e = e->next) {
        for (RA_PointCell* c = e->points; c; c = c->next) {
            if (c->ppoint < 0 || !(from_here_on ? c->ppoint >= p : c->ppoint == p))
                continue;
            const int32_t q = c->ppoint;
            RA_BoundVar* mirror = find_entry(bound ? bound_list(e->other) : pair_list(e->other), v, e->kind);
            for (RA_PointCell* m = mirror ? mirror->points : nullptr; m; m = m->next)
                if (m->ppoint == q)
                    m->ppoint = -1;
            add_relation(w, e->other, q, e->kind, bound);
            add_relation(e->other, w, q, e->kind, bound);
            c->ppoint = -1;
        }
    }
}

/* A new variable that takes v's description, for a piece of v. */
int32_t new_piece_of(int32_t v)
{
    const int32_t w = RA_NewVariableRecord(); /* may move the table */
    RA_Variable& src = RA_VariableTable[v];
    RA_Variable& dst = RA_VariableTable[w];
    dst.ByteSize = src.ByteSize;
    dst.type_and_kind = src.type_and_kind;
    dst.VarAttr = src.VarAttr;
    dst.type = src.type;
    dst.leaf = src.leaf;
    dst.parent_word = src.parent_word;
    dst.dsp_mask = src.dsp_mask;
    dst.value = src.value;
    dst.value_detail = src.value_detail;
    if (RA_VarKindOf(src) & 32)
        dst.value = (intptr_t)IL_CopyTree(reinterpret_cast<ILNode*>(src.value));
    dst.divided_key = -1;
    return w;
}

} // namespace

void RA_ClearBoundIndexes(void) { bound_indexes.clear(); }

void RA_AddBoundVar(int32_t a, int32_t b, int32_t p, int32_t kind)
{
    if (a == b || RA_VarTypeOfVar(RA_VariableTable[a]) != RA_VarTypeOfVar(RA_VariableTable[b]))
        return;
    RA_BoundVar*& list = bound_list(a);
    RA_BoundVar* e = find_bound(a, b, kind);
    if (!e) {
        RA_BoundVar* old_head = list;
        e = new_entry(list, b, kind);
        note_new_bound(a, e, old_head);
    } else if (p >= 0 && p <= RA_PPointTable.last &&
               (RA_PPointTable[p].kind_and_type & (RA_PP_TWO_OPERAND | RA_PP_FMAC | RA_PP_MAC)) && e != list) {
        /* bring the entry to the front by exchanging contents with the first */
        RA_BoundVar* first = list;
        std::swap(first->other, e->other);
        std::swap(first->kind, e->kind);
        std::swap(first->points, e->points);
        note_exchanged_bound(a, first, e);
        e = first;
    }
    add_point(e, p);
}

void RA_AddPairVar(int32_t a, int32_t b, int32_t p)
{
    if (a == b || RA_VarTypeOfVar(RA_VariableTable[a]) != 1 || RA_VarTypeOfVar(RA_VariableTable[b]) != 1)
        return;
    RA_BoundVar*& list = pair_list(a);
    RA_BoundVar* e = find_entry(list, b, 0);
    if (!e)
        e = new_entry(list, b, 0);
    add_point(e, p);
}

void RA_MoveRelations(int32_t v, int32_t w, int32_t p, bool from_here_on, bool bound)
{
    move_relations_of(bound ? bound_list(v) : pair_list(v), v, w, p, from_here_on, bound);
}

void RA_NextVarRef(RA_RangeList** cell, RA_Reference** ref)
{
    RA_Reference* n = (*ref)->next_of_var;
    if (!n) {
        *cell = nullptr;
        *ref = nullptr;
        return;
    }
    if (n->block_no != (*ref)->block_no) {
        *cell = (*cell)->next;
        *ref = *cell ? (*cell)->head_in_block : nullptr;
        return;
    }
    *ref = n;
}

int32_t RA_SplitVariableAt(int32_t v, RA_RangeList* cell, RA_Reference* n)
{
    RA_NoteRangeListsEdited(); /* the piece's list shares v's tail */
    n->prev_of_var = nullptr;
    const int32_t w = new_piece_of(v);
    RA_Variable& piece = RA_VariableTable[w];
    piece.first_ref = n;
    auto* range = (RA_RangeList*)AllocSectionMemZero(RA_MemRangeList, sizeof(RA_RangeList));
    range->block_no = cell->block_no;
    range->head_in_block = n;
    range->tail_in_block = cell->tail_in_block;
    range->next = cell->next;
    piece.ranges = range;
    RA_VarLayer* old_lv = RA_VariableTable[v].current_layer();
    const bool list_form = (RA_VarKindOf(piece) & 64) || RA_LiveRangesAsLists();
    if (RA_LayeredAllocation()) {
        /* over loop layers every piece is known to the root layer too */
        RA_VarLayer* root = RA_NewLayerVariable(RA_RootLayerNo(), w);
        root->var_attr = old_lv ? old_lv->var_attr : piece.VarAttr;
        if (!list_form)
            RA_LiveRangeToBitSet(root);
    }
    const int32_t layer_no = RA_BBlockTable[cell->block_no].layer_no;
    RA_VarLayer* lv = RA_NewLayerVariable(layer_no, w);
    lv->first_ref = n;
    lv->last_ref = old_lv ? old_lv->last_ref : n;
    lv->var_attr = old_lv ? old_lv->var_attr : piece.VarAttr;
    if (!list_form)
        RA_LiveRangeToBitSet(lv);
    if (old_lv) {
        old_lv->last_ref = nullptr;
        /* preferred registers at or after n move to the piece, in order */
        RA_PreferredReg **keep = &old_lv->preferred, **moved = &lv->preferred;
        for (RA_PreferredReg* p = old_lv->preferred; p;) {
            RA_PreferredReg* next = p->next;
            p->next = nullptr;
            if (p->ppoint >= n->ppoint_no) {
                *moved = p;
                moved = &p->next;
            } else {
                *keep = p;
                keep = &p->next;
            }
            p = next;
        }
        *keep = nullptr;
        *moved = nullptr;
    }
    return w;
}

RA_DividedVar* RA_AddToDividedGroup(RA_DividedVar* list, int32_t key, int32_t piece)
{
    auto member = [](int32_t v) {
        auto* m = (RA_DividedVar::Member*)AllocSectionMemZero(RA_MemVariable, sizeof(RA_DividedVar::Member));
        m->var_no = v;
        return m;
    };
    RA_DividedVar** tail = &list;
    for (RA_DividedVar* g = list; g; g = g->next) {
        if (g->key == key) {
            RA_DividedVar::Member** end = &g->members;
            while (*end)
                end = &(*end)->next;
            *end = member(piece);
            return list;
        }
        tail = &g->next;
    }
    auto* g = (RA_DividedVar*)AllocSectionMemZero(RA_MemVariable, sizeof(RA_DividedVar));
    g->key = key;
    g->location = -1;
    g->members = member(key);
    g->members->next = member(piece);
    *tail = g;
    return list;
}

namespace {
RA_DividedVar* group_of(int32_t key, int32_t v)
{
    for (RA_DividedVar* g = (RA_DividedVar*)RA_DividedVarList; g; g = g->next) {
        if (g->key != key)
            continue;
        for (const RA_DividedVar::Member* m = g->members; m; m = m->next)
            if (m->var_no == v)
                return g;
    }
    return nullptr;
}
} // namespace

int32_t RA_DividedLocationOf(int32_t key, int32_t v)
{
    const RA_DividedVar* g = group_of(key, v);
    return g ? g->location : -1;
}

void RA_SetDividedLocation(int32_t key, int32_t v, int32_t location)
{
    if (RA_DividedVar* g = group_of(key, v))
        g->location = location;
}

void RA_UnlinkRef(int32_t v, RA_VarLayer* lv, RA_Reference* r)
{
    RA_Reference *prev = r->prev_of_var, *next = r->next_of_var;
    if (prev)
        prev->next_of_var = next;
    if (next)
        next->prev_of_var = prev;
    if (lv->first_ref == r)
        lv->first_ref = next;
    if (lv->last_ref == r)
        lv->last_ref = prev;
    RA_Variable& var = RA_VariableTable[v];
    RA_RangeList** link = &var.ranges;
    while (*link && (*link)->block_no != r->block_no)
        link = &(*link)->next;
    if (RA_RangeList* range = *link) {
        if (range->head_in_block == r)
            range->head_in_block = next && next->block_no == r->block_no ? next : nullptr;
        if (range->tail_in_block == r)
            range->tail_in_block = prev && prev->block_no == r->block_no ? prev : nullptr;
        if (!range->head_in_block && !range->tail_in_block) {
            *link = range->next;
            RA_NoteRangeListsEdited();
        }
    }
    r->prev_of_var = r->next_of_var = nullptr;
}

bool RA_DropDummyRefs(int32_t v)
{
    RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    if (!lv)
        return false;
    bool dropped = false;
    for (RA_Reference* r = lv->first_ref; r;) {
        RA_Reference* next = r->next_of_var;
        if (RA_RefKindOf(r) & 1u) {
            RA_UnlinkRef(v, lv, r);
            /* nothing of the variable is left at the point: the questions
             * asked of a point's references after this must not find it */
            RA_LayerInfo& layer = RA_LayerTable[lv->layer_no];
            RA_PPoint& point = layer.ppoints[r->ppoint_no];
            if (r->prev_at_point)
                r->prev_at_point->next_at_point = r->next_at_point;
            else if (point.first_ref == r)
                point.first_ref = r->next_at_point;
            if (r->next_at_point)
                r->next_at_point->prev_at_point = r->prev_at_point;
            else if (point.last_ref == r)
                point.last_ref = r->prev_at_point;
            r->prev_at_point = r->next_at_point = nullptr;
            dropped = true;
        }
        r = next;
    }
    return dropped;
}

RA_RefCell* RA_AddRefToWorkList(RA_RefCell* list, RA_Reference* r, MemSection* section)
{
    if (RA_RefAttrOf(r) & 0x800)
        return list;
    RA_SetRefAttr(r, 0x800);
    auto* c = (RA_RefCell*)AllocSectionMemZero(section, sizeof(RA_RefCell));
    c->ref = r;
    RA_RefCell** link = &list;
    while (*link && (*link)->ref->ppoint_no <= r->ppoint_no)
        link = &(*link)->next;
    c->next = *link;
    *link = c;
    return list;
}

int32_t RA_NewVariableFromRefs(int32_t v, RA_RefCell* list, int32_t own_layer)
{
    const int32_t key = RA_VariableTable[v].divided_key >= 0 ? RA_VariableTable[v].divided_key : v;
    for (RA_RefCell* c = list; c; c = c->next)
        RA_UnlinkRef(v, RA_VariableTable[v].current_layer(), c->ref);
    const int32_t w = new_piece_of(v);
    RA_VariableTable[w].dsp_mask = RA_DSP_ANY;
    /* a record in each layer from the first one allocated (layer 1 with one
     * layer, the root over loop layers) to layer 1; the last of them holds
     * the references */
    const int32_t last_layer = RA_LayerTable.last < 1 ? RA_LayerTable.last : 1;
    RA_VarLayer* lv = nullptr;
    auto add_record = [&](int32_t layer_no) {
        lv = RA_NewLayerVariable(layer_no, w);
        if (!(RA_VarKindOf(RA_VariableTable[w]) & 64) && !RA_LiveRangesAsLists())
            RA_LiveRangeToBitSet(lv);
    };
    if (own_layer >= 0 && RA_LayeredAllocation()) {
        /* cut while its own layer is being allocated: the root knows the
         * piece, and the references stay in that layer with its points */
        add_record(RA_RootLayerNo());
        if (own_layer != lv->layer_no)
            add_record(own_layer);
    } else {
        for (int32_t layer_no = opt_lopt_single_layer ? 1 : 0; layer_no <= last_layer || !lv; ++layer_no)
            add_record(layer_no <= RA_LayerTable.last ? layer_no : 0);
    }
    RA_VarLayer* old_lv = RA_VariableTable[v].current_layer();
    for (RA_RefCell* c = list; c; c = c->next) {
        RA_Reference* r = c->ref;
        r->var_no = w;
        r->kind_and_attr &= ~((0x800u | 0x1000u) << 12);
        /* over loop layers a reference's point is its own layer's */
        RA_PPoint* points = RA_PPointTable.array;
        if (RA_LayeredAllocation() && RA_LayerTable[RA_BBlockTable[r->block_no].layer_no].ppoints)
            points = RA_LayerTable[RA_BBlockTable[r->block_no].layer_no].ppoints;
        RA_InsertVarRef(lv->layer_no, points, w, r);
        /* the source's offers of a register at that point go with the reference */
        for (RA_PreferredReg** p = &old_lv->preferred; *p;) {
            if ((*p)->ppoint == r->ppoint_no)
                *p = (*p)->next;
            else
                p = &(*p)->next;
        }
        RA_MoveRelations(v, w, r->ppoint_no, false, true);
        RA_MoveRelations(v, w, r->ppoint_no, false, false);
    }
    RA_VariableTable[v].divided_key = key;
    RA_VariableTable[w].divided_key = key;
    RA_DividedVarList = RA_AddToDividedGroup((RA_DividedVar*)RA_DividedVarList, key, w);
    return w;
}

void RA_SplitConstantByLoop(int32_t v)
{
    auto loop_of = [](const RA_Reference* r) -> const Loop* {
        const BBlock* b = RA_BBlockTable[r->block_no].block;
        return b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    };
    bool first_group = true;
    for (;;) {
        RA_Reference* seed = nullptr;
        for (RA_Reference* r = RA_VariableTable[v].current_layer()->first_ref; r && !seed; r = r->next_of_var)
            if (!(RA_RefAttrOf(r) & 0x800))
                seed = r;
        if (!seed)
            break;
        const Loop* loop = loop_of(seed);
        RA_RefCell* list = nullptr;
        for (RA_Reference* r = seed; r; r = r->next_of_var)
            if (!(RA_RefAttrOf(r) & 0x800) && loop_of(r) == loop)
                list = RA_AddRefToWorkList(list, r, divide_work);
        if (!first_group)
            RA_NewVariableFromRefs(v, list);
        first_group = false;
        FlushMemSection(divide_work);
    }
    for (RA_Reference* r = RA_VariableTable[v].current_layer()->first_ref; r; r = r->next_of_var)
        r->kind_and_attr &= ~((0x800u | 0x1000u) << 12);
}

void RA_DivideBeforeAllocation(void)
{
    const int32_t threshold = (int32_t)opt_lopt_divide_var_threshold_before_allocate;
    if (threshold == 0)
        return;
    CreateMemSection(&divide_work, "&raMemDivideWork");
    const int32_t count = RA_VariableTable.last;
    for (int32_t v = 0; v <= count; ++v) {
        const uint32_t kind = RA_VarKindOf(RA_VariableTable[v]);
        if (!RA_VariableTable[v].current_layer() || !RA_VariableTable[v].current_layer()->first_ref || (kind & 16))
            continue;
        if (kind & 64) {
            if (RA_AllocPass == 0)
                RA_SplitPseudoVector(v, divide_work);
            else
                RA_VariableTable[v].VarAttr = 0;
            continue;
        }
        if ((kind & 2) && !opt_lopt_const_move_for_nested_loops) {
            RA_SplitConstantByLoop(v);
            continue;
        }
        if (RA_VariableTable[v].VarAttr & (0x80 | 0x10000 | 0x40000))
            continue;
        RA_RangeList* cell = RA_VariableTable[v].ranges;
        if (!cell || cell->next)
            continue; /* references in more than one block */
        int32_t piece = v;
        RA_Reference* r = RA_VariableTable[v].current_layer()->first_ref;
        while (r) {
            RA_RangeList* ncell = cell;
            RA_Reference* n = r;
            RA_NextVarRef(&ncell, &n);
            if (!n)
                break;
            if (n->block_no != r->block_no || n->ppoint_no - r->ppoint_no <= threshold) {
                r = n;
                cell = ncell;
                continue;
            }
            const int32_t w = RA_SplitVariableAt(piece, ncell, n);
            RA_VariableTable[w].divided_key = v;
            RA_VariableTable[piece].divided_key = v;
            if (RA_RefKindOf(n) & RA_REF_USE) {
                RA_VariableTable[piece].VarAttr |= 0x202;
                RA_VariableTable[w].VarAttr |= 0x201;
            } else {
                RA_VariableTable[piece].VarAttr |= 0x200;
                RA_VariableTable[w].VarAttr |= 0x200;
            }
            /* the current piece ends at r */
            cell->tail_in_block = r;
            cell->next = nullptr;
            RA_NoteRangeListsEdited();
            r->next_of_var = nullptr;
            RA_VariableTable[piece].current_layer()->last_ref = r;
            for (RA_Reference* m = n; m; m = m->next_of_var)
                m->var_no = w;
            if (RA_VarKindOf(RA_VariableTable[v]) == 8)
                RA_DividedVarList = RA_AddToDividedGroup((RA_DividedVar*)RA_DividedVarList, v, w);
            RA_MoveRelations(piece, w, n->ppoint_no, true, true);
            RA_MoveRelations(piece, w, n->ppoint_no, true, false);
            piece = w;
            cell = RA_VariableTable[w].ranges;
            r = n;
        }
    }
    DeleteMemSection(divide_work);
    divide_work = nullptr;
}

/* A piece's live range from its own references: each reference's point, and
 * for a use the stretch back to the reference before it. */
void RA_RebuildLiveRange(RA_RangeList* ranges, RA_VarLayer* lv)
{
    if (!lv)
        return;
    RA_LiveRangeClear(lv);
    const RA_Reference* previous = nullptr;
    for (const RA_Reference* r = ranges ? ranges->head_in_block : nullptr; r; r = r->next_of_var) {
        RA_LiveRangeAdd(lv, r->ppoint_no);
        if (previous && (RA_RefKindOf(r) & RA_REF_USE))
            RA_LiveRangeAddSpan(lv, previous->ppoint_no, r->ppoint_no);
        previous = r;
    }
}

/* A variable that found no register is cut where two of its references lie
 * far apart, so that each piece may find a register of its own: the piece
 * before the gap stores its value after its last definition, the piece after
 * it loads the value where it is first used. */
void RA_DivideAfterAllocation(int32_t v)
{
    const int32_t threshold = (int32_t)opt_lopt_divide_var_threshold_after_allocate;
    RA_Variable& var = RA_VariableTable[v];
    RA_VarLayer* first_lv = var.current_layer();
    if (!first_lv || !first_lv->first_ref || !var.ranges)
        return;
    const int32_t key = var.divided_key != -1 ? var.divided_key : v;
    bool divided = false;
    int32_t piece = v;
    RA_RangeList* cell = var.ranges;
    RA_Reference* r = first_lv->first_ref;
    uint32_t mask = r->dsp_mask;
    while (r) {
        RA_RangeList* ncell = cell;
        RA_Reference* n = r;
        RA_NextVarRef(&ncell, &n);
        if (!n)
            break;
        if (n->ppoint_no - r->ppoint_no <= threshold) {
            mask &= n->dsp_mask;
            r = n;
            cell = ncell;
            continue;
        }
        RA_VariableTable[piece].dsp_mask = mask;
        RA_VariableTable[piece].VarAttr |= 0x200;
        const int32_t w = RA_SplitVariableAt(piece, ncell, n);
        RA_VariableTable[w].divided_key = key;
        RA_VariableTable[piece].divided_key = key;
        /* the piece ends at r */
        cell->tail_in_block = r;
        cell->next = nullptr;
        RA_NoteRangeListsEdited();
        r->next_of_var = nullptr;
        RA_VarLayer* lv = RA_VariableTable[piece].current_layer();
        lv->last_ref = r;
        RA_RebuildLiveRange(RA_VariableTable[piece].ranges, lv);
        for (RA_Reference* m = n; m; m = m->next_of_var)
            m->var_no = w;
        if (RA_RefKindOf(n) & RA_REF_USE) {
            raRefSet(n, RA_ATTR_LOAD);
            for (RA_Reference* d = r; d; d = d->prev_of_var)
                if (!(RA_RefKindOf(d) & RA_REF_USE)) {
                    raRefSet(d, RA_ATTR_STORE);
                    break;
                }
        }
        if (RA_VarKindOf(var) == 8)
            RA_DividedVarList = RA_AddToDividedGroup((RA_DividedVar*)RA_DividedVarList, key, w);
        RA_MoveRelations(piece, w, n->ppoint_no, true, true);
        RA_MoveRelations(piece, w, n->ppoint_no, true, false);
        divided = true;
        piece = w;
        cell = RA_VariableTable[w].ranges;
        r = n;
        mask = r->dsp_mask;
    }
    if (!divided)
        return;
    RA_VariableTable[piece].dsp_mask = mask;
    RA_RebuildLiveRange(RA_VariableTable[piece].ranges, RA_VariableTable[piece].current_layer());
    if (RA_VarKindOf(var) == 8 && var.value != -1)
        RA_SetDividedLocation(key, v, (int32_t)var.value);
}

namespace {

/* A piece's live range block by block: each reference's point, and for a use
 * not loaded at its place the stretch back to the reference before it. */
void addBlockwiseRange(RA_VarLayer* lv, const RA_Reference* from, const RA_Reference* to)
{
    const RA_Reference* previous = nullptr;
    for (const RA_Reference* r = from; r; r = r->next_of_var) {
        RA_LiveRangeAdd(lv, r->ppoint_no);
        if (previous && (RA_RefKindOf(r) & RA_REF_USE) && !raRefHas(r, RA_ATTR_LOAD))
            RA_LiveRangeAddSpan(lv, previous->ppoint_no, r->ppoint_no);
        previous = r;
        if (r == to)
            break;
    }
}

/* The first reference of a run loads the value when it is a use; its last
 * definition stores it. */
void markRunEnds(RA_Reference* first, RA_Reference* last)
{
    if (RA_RefKindOf(first) & RA_REF_USE)
        raRefSet(first, RA_ATTR_LOAD);
    RA_Reference* def = nullptr;
    for (RA_Reference* r = first; r; r = r->next_of_var) {
        if (!(RA_RefKindOf(r) & RA_REF_USE))
            def = r;
        if (r == last)
            break;
    }
    if (def)
        raRefSet(def, RA_ATTR_STORE);
}

bool inInnermostLoop(int32_t bb)
{
    const BBlock* b = RA_BBlockTable[bb].block;
    const Loop* l = b && Cflow_Ext(b) ? Cflow_Ext(b)->BelongingLoop : nullptr;
    return l && !CflowIsDummyLoop(l) && CflowIsInnerMostLoop(l);
}

} // namespace

/* A variable that found no register and lives over several blocks: the
 * references of each block where it is busy (all but its last block) become
 * a piece of their own, loaded where the piece starts and stored where it is
 * last defined, so that the pieces may find registers block by block. */
void RA_DivideByBlocks(int32_t v)
{
    /* a value placed per layer is cut only in the layer being allocated: its
     * records elsewhere hold their own references, numbered by their own
     * layers' points, and are allocated by their own layers */
    const int32_t cut_layer = RA_PlacedPerLayer(v) ? RA_VariableTable[v].current_layer()->layer_no : -1;
    auto elsewhere = [&](const RA_RangeList* c) {
        return cut_layer >= 0 && RA_BBlockTable[c->block_no].layer_no != cut_layer;
    };
    CreateMemSection(&divide_work, "&raMemDivideWork");
    bool made = false;
    for (RA_RangeList* c = RA_VariableTable[v].ranges; c && c->next;) {
        RA_RangeList* next = c->next;
        if (elsewhere(c)) {
            c = next;
            continue;
        }
        int32_t refs = 0;
        bool all_dummy = true;
        for (const RA_Reference* r = c->head_in_block; r; r = r->next_of_var) {
            ++refs;
            all_dummy = all_dummy && (RA_RefKindOf(r) & 1u);
            if (r == c->tail_in_block)
                break;
        }
        const RA_BBlock& b = RA_BBlockTable[c->block_no];
        bool moved_out = opt_lopt_address_load_move_out_of_loop && opt_lopt_common_base_in_gra && RA_AllocPass == 0 &&
                         (RA_VariableTable[v].VarAttr & 0x800) && refs == 1 && inInnermostLoop(c->block_no);
        if (!moved_out && !(b.last_ppoint - b.first_ppoint > 4 && refs > 1)) {
            c = next;
            continue;
        }
        RA_VariableTable[v].VarAttr |= 0x200;
        RA_RefCell* list = nullptr;
        for (RA_Reference* r = c->head_in_block; r; r = r->next_of_var) {
            r->kind_and_attr &= ~((0x800u | 0x1000u) << 12);
            list = RA_AddRefToWorkList(list, r, divide_work);
            if (r == c->tail_in_block)
                break;
        }
        if (all_dummy && opt_lopt_alloc_dummy_ref_move_from_loop_exit)
            moved_out = true;
        if (!made && cut_layer >= 0)
            RA_NoteCutInLayer(v, RA_VariableTable[v].current_layer());
        RA_Reference* first = list ? list->ref : nullptr;
        RA_Reference* last = first;
        for (RA_RefCell* cell = list; cell; cell = cell->next)
            last = cell->ref;
        if (first) {
            if (RA_RefKindOf(first) & RA_REF_USE)
                raRefSet(first, RA_ATTR_LOAD);
            RA_Reference* def = nullptr;
            for (RA_RefCell* cell = list; cell; cell = cell->next)
                if (!(RA_RefKindOf(cell->ref) & RA_REF_USE))
                    def = cell->ref;
            if (def)
                raRefSet(def, RA_ATTR_STORE);
        }
        /* over loop layers the piece stays in the layer being allocated */
        const int32_t w = RA_NewVariableFromRefs(
            v, list, RA_LayeredAllocation() ? RA_VariableTable[v].current_layer()->layer_no : -1);
        RA_VariableTable[v].VarAttr |= 0x10000200;
        RA_VariableTable[w].VarAttr |= 0x10000200;
        RA_VariableTable[w].callee_profit = RA_VariableTable[v].callee_profit;
        RA_VariableTable[w].caller_profit = RA_VariableTable[v].caller_profit;
        RA_VarLayer* wl = RA_VariableTable[w].current_layer();
        if (wl) {
            RA_LiveRangeClear(wl);
            addBlockwiseRange(wl, first, last);
            if (moved_out)
                wl->var_attr |= 0x40;
        }
        made = true;
        c = next;
    }
    DeleteMemSection(divide_work);
    divide_work = nullptr;
    if (!made)
        return;
    RA_Variable& var = RA_VariableTable[v];
    RA_VarLayer* lv = var.current_layer();
    if (lv) {
        RA_LiveRangeClear(lv);
        for (RA_RangeList* c = var.ranges; c; c = c->next) {
            if (elsewhere(c))
                continue;
            markRunEnds(c->head_in_block, c->tail_in_block);
            addBlockwiseRange(lv, c->head_in_block, c->tail_in_block);
        }
    }
    if (RA_VarKindOf(var) == 8 && var.value != -1)
        RA_SetDividedLocation(v, v, (int32_t)var.value);
}

/* --- Block-wise division of global variables ------------------------------------------------ */

/* Without global variables in registers (lopt,allocate_global_variable
 * FALSE), a global value may still live in a register within one block: each
 * block's references become a piece of their own that loads the value where
 * its range starts and stores it where it ends. */
void RA_DivideVariableAtBlocks(int32_t v)
{
    const int32_t before = RA_VariableTable.last;
    CreateMemSection(&divide_work, "&raMemDivideWork");
    for (RA_RangeList* cell = RA_VariableTable[v].ranges; cell && cell->next;) {
        RA_RangeList* next = cell->next;
        RA_RefCell* list = nullptr;
        for (RA_Reference* r = cell->head_in_block; r; r = r->next_of_var) {
            r->kind_and_attr &= ~((0x800u | 0x1000u) << 12);
            list = RA_AddRefToWorkList(list, r, divide_work);
            if (r == cell->tail_in_block)
                break;
        }
        const int32_t w = RA_NewVariableFromRefs(v, list);
        RA_VariableTable[v].VarAttr |= 0x203;
        RA_VariableTable[w].VarAttr |= 0x203;
        cell = next;
    }
    DeleteMemSection(divide_work);
    divide_work = nullptr;
    const RA_Variable& var = RA_VariableTable[v];
    if (RA_VariableTable.last != before && RA_VarKindOf(var) == 8 && var.value != -1)
        RA_SetDividedLocation(v, v, (int32_t)var.value);
}

void RA_DivideGlobalVariables(void)
{
    const int32_t last = RA_VariableTable.last;
    for (int32_t v = 0; v <= last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        const Object* o = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr;
        if ((!o || Obj_Is(o, OF_IsGlobalObject)) && !(var.VarAttr & 0x40000) && !(RA_VarKindOf(var) & 16))
            RA_DivideVariableAtBlocks(v);
    }
}
