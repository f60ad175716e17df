/*
 * Division of live ranges into live units.  A variable reused for unrelated
 * values would otherwise ask for one register over the union of all its
 * values' lives.  Its references are grouped into pieces that its live range
 * connects: two references belong together when the live range covers every
 * point between them in one block, or when the value can flow from one to the
 * other along blocks the range covers whole.  Every piece after the first
 * becomes a variable of its own; all pieces keep the variable's memory home,
 * so a value that moves between pieces through memory (a reload after a call)
 * still finds it there.  The data flow of the pieces is then computed again.
 */
#include <vector>

#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "Option/kx_option.h"

// Splits suitable variables into one variable per connected group of references. DivideLiveRanges
// walks the table, excludedFromDivision filters it, and divideVariable takes one group per round
// from GroupByReach or GroupByRange, depending on whether live ranges are bit sets or interval
// lists. Both hand a join test to growGroup, which builds the closure. The list form needs a fixed
// order of calls: CountRangeGroups, run by the filter, numbers the intervals that GroupByRange
// later compares. Scratch memory sits in two sections that exist while DivideLiveRanges runs.
extern int32_t RA_ByRefParamVar;

namespace {

const char* const data_flow_source = "KXLOPT/ALLOC/data_flow";

// divide_set holds the cells of the group being built, bblock_set the visited-block sets of
// ReachThroughLive. Both are null outside DivideLiveRanges, so the grouping functions must be
// called while it runs.
MemSection *divide_set, *bblock_set;

bool isDefinition(const RA_Reference* r) { return raRefIsDef(r); }

/* A block without program points breaks no range: a value passes it whole. */
bool blockCovered(const RA_BBlock& b, const RA_LiveSet* s)
{
    return b.first_ppoint < 0 || LiveSetCovers(s, b.first_ppoint, b.last_ppoint);
}

// Grows the group of r0 to its closure under joins: a member is expanded once, and each ungrouped
// reference it joins becomes a member too. If a joins b and b joins c, the group of a holds all
// three even when a and c do not join directly.
template <class Join> RA_RefCell* growGroup(RA_Reference* r0, RA_VarLayer* record, Join joins)
{
    RA_RefCell* group = RA_AddRefToWorkList(nullptr, r0, divide_set);
    // The scan restarts from the current head after additions, since a new cell may lie at a place
    // the running scan has already passed. RA_ATTR_VISITED keeps the repeat cheap.
    for (bool added = true; added;) {
        added = false;
        for (RA_RefCell* e = group; e; e = e->next) {
            if (raRefHas(e->ref, RA_ATTR_VISITED))
                continue;
            raRefSet(e->ref, RA_ATTR_VISITED);
            for (RA_Reference* x = record->first_ref; x; x = x->next_of_var) {
                if (raRefHas(x, RA_ATTR_GROUPED) || !joins(e->ref, x))
                    continue;
                group = RA_AddRefToWorkList(group, x, divide_set);
                added = true;
            }
        }
    }
    return group;
}

/* Interval-list form: the connected groups of the intervals, a point set per
 * interval holding the points its value flows to across block ends. */
struct RangeGroups {
    std::vector<RA_LiveRangeCell*> intervals;
    std::vector<std::vector<char>> flows_to;
};
// Scratch for CountRangeGroups, emptied at the start of each call. The result that later code
// reads is the number in each cell's field_a.
RangeGroups range_groups;

int32_t layerPointCount(int32_t layer) { return RA_LayerTable[layer].last_ppoint + 1; }

void addFirstPointsOfSuccessors(int32_t bb, int32_t layer, std::vector<char>& set)
{
    // A successor in another layer is skipped because set is indexed by the points of this layer;
    // one without points has no index to mark.
    for (int32_t s : raDataFlowState::successors[(size_t)bb])
        if (RA_BBlockTable[s].layer_no == layer && RA_BBlockTable[s].first_ppoint >= 0)
            set[(size_t)RA_BBlockTable[s].first_ppoint] = 1;
}

void addLastPointsOfPredecessors(int32_t bb, int32_t layer, std::vector<char>& set)
{
    for (int32_t p : raDataFlowState::predecessors[(size_t)bb])
        if (RA_BBlockTable[p].layer_no == layer && RA_BBlockTable[p].last_ppoint >= 0)
            set[(size_t)RA_BBlockTable[p].last_ppoint] = 1;
}

} // namespace

// Tests the inclusive range from..to one 32-bit word at a time: for 30..33 it checks bits 30 and
// 31 of word 0, then bits 0 and 1 of word 1. A null set, a negative from or a to outside the set
// gives false. A valid to below from gives true, as nothing is tested.
bool LiveSetCovers(const RA_LiveSet* live, int32_t from, int32_t to)
{
    if (!live || from < 0 || (uint32_t)to >= RA_LiveSetSize(live))
        return false;
    for (int32_t p = from; p <= to;) {
        const uint32_t word = (uint32_t)p / 32u, bit = (uint32_t)p % 32u;
        const uint32_t last_bit = (uint32_t)to / 32u == word ? (uint32_t)to % 32u : 31u;
        const uint32_t width = last_bit - bit + 1;
        // Width 32 has its own case because shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << bit;
        if ((RA_LiveSetWord(live, word) & mask) != mask)
            return false;
        p = (int32_t)(word + 1) * 32;
    }
    return true;
}

bool RangeCovered(int32_t a, int32_t b, const RA_LiveSet* live)
{
    return a <= b ? LiveSetCovers(live, a, b) : LiveSetCovers(live, b, a);
}

// Breadth-first search over successors within one layer. The start block is not marked as seen, so
// from == to succeeds just when a cycle of covered blocks leads back to it. The seen set stays in
// bblock_set until the caller flushes it.
bool ReachThroughLive(int32_t from, int32_t to, const RA_LiveSet* live)
{
    const int32_t layer = RA_BBlockTable[from].layer_no;
    BitSet* seen = BitSet_New((uint32_t)RA_BBlockTable.last + 1, bblock_set);
    std::vector<int32_t> work{from};
    for (size_t i = 0; i < work.size(); ++i)
        for (int32_t s : raDataFlowState::successors[(size_t)work[i]]) {
            // The target is recognised before the coverage test: the range need only extend to the
            // reference inside it, which ConnectedAcrossBlocks checks separately.
            if (s == to)
                return true;
            if (RA_BBlockTable[s].layer_no != layer || BitSet_Contains(seen, (uint32_t)s) ||
                !blockCovered(RA_BBlockTable[s], live))
                continue;
            BitSet_Add(seen, (uint32_t)s);
            work.push_back(s);
        }
    return false;
}

bool ConnectedAcrossBlocks(int32_t b1, int32_t p1, int32_t b2, int32_t p2, const RA_LiveSet* live)
{
    for (int direction = 0; direction < 2; ++direction) {
        const int32_t fb = direction == 0 ? b1 : b2, fp = direction == 0 ? p1 : p2;
        const int32_t tb = direction == 0 ? b2 : b1, tp = direction == 0 ? p2 : p1;
        // The value must live from fp to the end of its block and from the start of the other
        // block to tp. These two bit tests come first and spare the graph search when either
        // fails.
        const bool connected = LiveSetCovers(live, fp, RA_BBlockTable[fb].last_ppoint) &&
                               LiveSetCovers(live, RA_BBlockTable[tb].first_ppoint, tp) &&
                               ReachThroughLive(fb, tb, live);
        FlushMemSection(bblock_set);
        if (connected)
            return true;
    }
    return false;
}

// True with fewer than two definitions, unless some RA_ATTR_LOAD reference has bit value 2 in its
// kind. A variable without references also gives true.
bool IsNotWorthDividing(const RA_VarLayer* record)
{
    int32_t definitions = 0;
    for (const RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
        if ((raRefKind(r) & 2u) && raRefHas(r, RA_ATTR_LOAD))
            return false;
        if (isDefinition(r) && ++definitions >= 2)
            return false;
    }
    return true;
}

RA_RefCell* GroupByReach(RA_Reference* r0, RA_VarLayer* record)
{
    const RA_LiveSet* live = record->live_bits;
    return growGroup(r0, record, [live](const RA_Reference* e, const RA_Reference* x) {
        // Two references in one block with a gap between them still go on to the cross-block test,
        // since the value may travel from one to the other round a loop.
        if (x->block_no == e->block_no && RangeCovered(e->ppoint_no, x->ppoint_no, live))
            return true;
        return ConnectedAcrossBlocks(e->block_no, e->ppoint_no, x->block_no, x->ppoint_no, live);
    });
}

// Numbers the connected groups of intervals from 1, leaves the number in field_a of each cell and
// returns how many there are, 0 for a null list. field_a is 0xFFFF while a cell is unassigned, and
// field_b becomes 1 once it is taken.
int32_t CountRangeGroups(RA_LiveRangeCell* list, int32_t layer)
{
    range_groups.intervals.clear();
    range_groups.flows_to.clear();
    if (!list)
        return 0;
    const RA_PPoint* points = RA_LayerTable[layer].ppoints;
    const size_t count = (size_t)layerPointCount(layer);
    for (RA_LiveRangeCell* c = list; c; c = c->next) {
        c->field_a = 0xFFFF;
        c->field_b = 0;
        std::vector<char> set(count, 0);
        // The walk touches block ends and hops over the points between. With blocks 4..9 and
        // 10..15, interval 6..12 visits 6, then 9 (adds successors), then 10 (adds predecessors),
        // then 15, which is past the end. A range ending inside a block thus adds no successors
        // for it.
        for (int32_t p = c->from; p <= c->to && (size_t)p < count;) {
            const int32_t bb = points[p].block_no;
            const RA_BBlock& b = RA_BBlockTable[bb];
            if (p == b.first_ppoint) {
                addLastPointsOfPredecessors(bb, layer, set);
                if (p == b.last_ppoint) {
                    addFirstPointsOfSuccessors(bb, layer, set);
                    ++p;
                } else {
                    p = b.last_ppoint;
                }
            } else if (p == b.last_ppoint) {
                addFirstPointsOfSuccessors(bb, layer, set);
                ++p;
            } else {
                p = b.last_ppoint;
            }
        }
        range_groups.intervals.push_back(c);
        range_groups.flows_to.push_back(std::move(set));
    }
    auto contains_point_of = [count](const RA_LiveRangeCell* c, const std::vector<char>& set) {
        for (int32_t p = c->from; p <= c->to && (size_t)p < count; ++p)
            if (set[(size_t)p])
                return true;
        return false;
    };
    uint16_t groups = 0;
    const size_t n = range_groups.intervals.size();
    for (size_t i = 0; i < n; ++i) {
        RA_LiveRangeCell* c = range_groups.intervals[i];
        if (c->field_a != 0xFFFF)
            continue;
        c->field_a = ++groups;
        c->field_b = 1;
        std::vector<char> group_set = range_groups.flows_to[i];
        // Passes repeat until one adds nothing, because an interval taken late in a pass may bring
        // flow points that lie in an interval checked earlier.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t j = 0; j < n; ++j) {
                RA_LiveRangeCell* d = range_groups.intervals[j];
                if (d->field_a != 0xFFFF || d->field_b || !contains_point_of(d, group_set))
                    continue;
                d->field_a = groups;
                d->field_b = 1;
                for (size_t p = 0; p < count; ++p)
                    group_set[p] |= range_groups.flows_to[j][p];
                changed = true;
            }
        }
    }
    return groups;
}

// Valid after CountRangeGroups has numbered this list. A point that lies in no interval is
// reported as a logical error.
int32_t RangeGroupOf(const RA_LiveRangeCell* list, int32_t point)
{
    for (const RA_LiveRangeCell* c = list; c; c = c->next)
        if (c->from <= point && point <= c->to)
            return c->field_a;
    LogicalError(data_flow_source, __LINE__, 1, "the group number of a live range cannot be found", nullptr);
}

RA_RefCell* GroupByRange(RA_Reference* r0, RA_VarLayer* record)
{
    const RA_LiveRangeCell* list = record->live_list;
    return growGroup(r0, record, [list](const RA_Reference* e, const RA_Reference* x) {
        return RangeGroupOf(list, e->ppoint_no) == RangeGroupOf(list, x->ppoint_no);
    });
}

namespace {

// The cheap tests come first. The last one has a side effect that the list form needs: it numbers
// the intervals that divideVariable then groups by.
bool excludedFromDivision(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    const RA_VarLayer* record = var.current_layer();
    if (!record || !record->first_ref)
        return true;
    if (var.type_and_kind & (RA_KW_CONSTANT | RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
        return true;
    if (var.VarAttr & (RA_VA_PARAMETER | RA_VA_DIVIDED | 0x10000u | RA_VA_NO_REGISTER))
        return true;
    if (!opt_lopt_divide_liverange_of_reg_param && (var.VarAttr & 0x80000000u))
        return true;
    if (raVarType(var) == 5)
        return true;
    if (RA_AllocPass == 0 && v == RA_ByRefParamVar)
        return true;
    if (IsNotWorthDividing(record))
        return true;
    if (RA_LiveRangesAsLists())
        return !record->live_list || !record->live_list->next || CountRangeGroups(record->live_list, record->layer_no) <= 1;
    return false;
}

void clearWorkingMarks(RA_VarLayer* record)
{
    for (RA_Reference* r = record->first_ref; r; r = r->next_of_var)
        raRefClear(r, RA_ATTR_GROUPED | RA_ATTR_VISITED);
}

// The first group stays with v; each later one becomes a new variable. With groups {A,C}, {B},
// {D}, round 0 keeps A and C, rounds 1 and 2 create variables for B and D, and round 3 finds
// nothing ungrouped and ends.
void divideVariable(int32_t v)
{
    const bool list_form = RA_LiveRangesAsLists();
    for (int32_t k = 0;; ++k) {
        RA_VarLayer* record = RA_VariableTable[v].current_layer();
        RA_Reference* r0 = record->first_ref;
        while (r0 && raRefHas(r0, RA_ATTR_GROUPED))
            r0 = r0->next_of_var;
        if (!r0)
            break;
        /* the flow-dependence chains of the analysis would give the same
         * groups where they are complete; the live range serves every variable */
        RA_RefCell* group = list_form ? GroupByRange(r0, record) : GroupByReach(r0, record);
        // If the first group already took every reference, the range is in one piece and v stays
        // undivided, without RA_VA_DIVIDED.
        if (k == 0) {
            bool left = false;
            for (RA_Reference* r = record->first_ref; r && !left; r = r->next_of_var)
                left = !raRefHas(r, RA_ATTR_GROUPED);
            if (!left) {
                FlushMemSection(divide_set);
                FlushMemSection(bblock_set);
                break;
            }
        } else {
            const int32_t w = RA_NewVariableFromRefs(v, group);
            // The mark goes on both variables and on their layer records. It keeps them from being
            // divided again and also bars them from load and store motion.
            RA_VariableTable[v].VarAttr |= RA_VA_DIVIDED;
            RA_VariableTable[w].VarAttr |= RA_VA_DIVIDED;
            if (RA_VarLayer* piece = RA_VariableTable[w].current_layer())
                piece->var_attr |= RA_VA_DIVIDED;
            if (RA_VarLayer* rest = RA_VariableTable[v].current_layer())
                rest->var_attr |= RA_VA_DIVIDED;
        }
        FlushMemSection(divide_set);
        FlushMemSection(bblock_set);
    }
    // The references left with v still carry the working marks of the first round, which would
    // make a later grouping skip them.
    clearWorkingMarks(RA_VariableTable[v].current_layer());
}

} // namespace

void DivideLiveRanges(void)
{
    CreateMemSection(&divide_set, "&ra_DivideSet");
    CreateMemSection(&bblock_set, "&ra_BBlockSet");
    // The bound is read before the loop, so variables numbered above it by the division are not
    // visited.
    const int32_t last = RA_VariableTable.last;
    for (int32_t v = 0; v <= last; ++v)
        if (!excludedFromDivision(v))
            divideVariable(v);
    DeleteMemSection(divide_set);
    DeleteMemSection(bblock_set);
    divide_set = bblock_set = nullptr;
}
