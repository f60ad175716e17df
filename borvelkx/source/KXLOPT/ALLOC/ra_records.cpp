/*
 * Makers and finders of the allocator's records.  Tables grow by increments
 * fixed before the walk and leave their old arrays behind in the section, so
 * a record is valid until its section goes; the variable table alone moves
 * between two work sections as it grows, so nothing may point into it.
 * Live ranges come in two forms, a bit set over the layer's program points or
 * a list of intervals, and freed ones are pooled for the next variable.
 */
#include "KXLOPT/ALLOC/ra_records.h"

#include <cstring>
#include <unordered_map>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "Option/kx_option.h"

// Numbers the objects the allocator walks and turns an object back into its number through chained
// hash maps. A walk registers a layer first and then its blocks, which take the layer number from
// shared state; finishing the layer saves its point array before the point table starts afresh.
// Each variable hangs its per-layer records and block ranges off one table record, and long range
// lists are searched through a side index. Live points go into a layer record singly or as spans.
// Clearing only forgets pointers, because the records' memory belongs to the sections.
RA_Table<RA_LayerInfo> RA_LayerTable;
RA_Table<RA_Loop> RA_LoopTable;
RA_Table<RA_BBlock> RA_BBlockTable;
RA_Table<RA_PPoint> RA_PPointTable;
RA_Table<RA_Call> RA_CallTable;
RA_Table<RA_Variable> RA_VariableTable;
// -1 means that nothing is current. RA_NewBBlock copies the layer number into each block, so the
// layer must be made first.
int32_t RA_CurrentLayerNo = -1, RA_CurrentBBlockNo = -1, RA_CurrentPPointNo = -1;
int32_t RA_LoopIncrement = 16, RA_BBlockIncrement = 64, RA_PPointIncrement = 2048, RA_CallIncrement = 16;

namespace {

// Chained hash map from an object's address to its record number. The cells live in the section
// given to enter, so clear only drops the bucket heads.
template <int N> struct AddressMap {
    struct Cell {
        int32_t number;
        const void* key;
        Cell* next;
    };
    Cell* buckets[N];
    // The two lowest address bits are dropped before the remainder is taken: with 64 buckets,
    // address 0x1004 becomes 0x401 and lands in bucket 1.
    static uint32_t bucket(const void* key) { return (uint32_t)(((uintptr_t)key >> 2) % N); }
    void clear() { std::memset(buckets, 0, sizeof buckets); }
    // A new cell goes to the head of its chain with no search for the key, so an object entered
    // twice answers with its later number.
    void enter(const void* key, int32_t number, MemSection* section)
    {
        auto* c = (Cell*)AllocSectionMem(section, sizeof(Cell));
        *c = {number, key, buckets[bucket(key)]};
        buckets[bucket(key)] = c;
    }
    int32_t find(const void* key) const
    {
        for (const Cell* c = buckets[bucket(key)]; c; c = c->next)
            if (c->key == key)
                return c->number;
        return -1;
    }
};

AddressMap<64> layer_map;
AddressMap<32> loop_map;
AddressMap<256> bblock_map;

// One (class, key) pair of the variable map. Both parts are compared on lookup, because different
// pairs can share a bucket.
struct VariableCell {
    uint32_t leaf_class;
    intptr_t key;
    int32_t var_no;
    VariableCell* next;
};
VariableCell* variable_map[256];

struct ImmdCell {
    uint32_t low, high;
    int32_t size;
    ImmdCell* next;
};
ImmdCell* immd_map[64];

// Pool of interval cells given back by merges and clears, linked through next. The cells lie in
// RA_MemBitSet, so the pool must be forgotten when that section goes.
RA_LiveRangeCell* free_range_cells;

// The class loses its two low bits before it is added to the key: class 0x24 gives 9, and with key
// 250 the sum 259 falls in bucket 3.
uint32_t variable_bucket(uint32_t leaf_class, intptr_t key)
{
    return (uint32_t)(((uintptr_t)(leaf_class >> 2) + (uintptr_t)key) % 256u);
}

// Adds a zeroed record at last + 1 and returns its number. Growth replaces the array, so a
// reference taken before an append may point at the old copy, where later writes go unseen; fetch
// records again by number.
template <class T> int32_t append(RA_Table<T>& t, int32_t increment, MemSection* section)
{
    const int32_t number = t.last + 1;
    // An increment of zero or less counts as 1, otherwise an empty table would grow from capacity
    // 0 to 0. With increment 128 the capacity goes 0, 128, 256.
    if (number >= t.capacity)
        t.array = (T*)RA_GrowTable(t.array, t.last, &t.capacity, increment > 0 ? increment : 1, (int32_t)sizeof(T),
                                   section);
    t.last = number;
    // The makers fill in just a few fields and rely on the others being zero.
    std::memset(&t.array[number], 0, sizeof(T));
    return number;
}

bool list_form(void) { return RA_LiveRangesAsLists(); }

// Takes a pooled cell before asking the section for memory. Every field is rewritten, since a
// pooled cell still holds its old interval and pool link.
RA_LiveRangeCell* new_cell(int32_t from, int32_t to)
{
    RA_LiveRangeCell* c = free_range_cells;
    if (c)
        free_range_cells = c->next;
    else
        c = (RA_LiveRangeCell*)AllocSectionMem(RA_MemBitSet, sizeof(RA_LiveRangeCell));
    *c = {from, to, 0, 0xFFFF, 0, nullptr};
    return c;
}

// Overwrites next, so the caller must have unlinked the cell and read its successor beforehand.
void free_cell(RA_LiveRangeCell* c)
{
    c->next = free_range_cells;
    free_range_cells = c;
}

RA_LiveSet* new_live_set(int32_t bits) { return RA_LiveSetNew((uint32_t)bits, RA_MemBitSet); }

/* A live set spans the points of its record's layer once the layer is
 * finished; while the layer is being walked, the points made so far. */
int32_t points_of_layer(const RA_VarLayer* v)
{
    // With layered allocation the size does not depend on the record's own layer.
    if (RA_LayeredAllocation())
        return RA_WidestLayerPoints();
    // Only a finished layer has its points saved in its record; the current one is measured by the
    // live table. Points count from 0, so a last point of 9 gives a size of 11, one place more
    // than the ten points.
    if (v->layer_no >= 0 && v->layer_no <= RA_LayerTable.last && RA_LayerTable[v->layer_no].ppoints &&
        v->layer_no != RA_CurrentLayerNo)
        return RA_LayerTable[v->layer_no].last_ppoint + 2;
    return RA_PPointTable.last + 2;
}

} // namespace

// Returns a larger zeroed array and updates the capacity, but the caller must store the pointer.
// The old array is neither freed nor changed.
void* RA_GrowTable(void* array, int32_t last, int32_t* capacity, int32_t increment, int32_t record_size,
                   MemSection* section)
{
    /* at least doubled: a table grown by its fixed step alone was copied
     * whole at every step, quadratic in a large function's program points */
    const int32_t grown = *capacity + (increment > *capacity ? increment : *capacity);
    void* fresh = AllocSectionMemArrayZero(section, grown, record_size);
    if (!fresh)
        LOGICAL_ERROR(2, "the allocator's table cannot be grown");
    // A last of -1 means there are no records to carry over; a last of 63 copies 64 of them.
    if (array && last >= 0)
        std::memcpy(fresh, array, (size_t)(last + 1) * (size_t)record_size);
    *capacity = grown;
    return fresh;
}

// Must run before a new pass uses the tables, since the pointers dropped here lead into sections
// of the previous one. The range indexes go too, because they are keyed by addresses of variable
// records.
void RA_ClearTablesAndMaps(void)
{
    RA_ResetLayerPlaces();
    RA_LayerTable.clear();
    RA_LoopTable.clear();
    RA_BBlockTable.clear();
    RA_PPointTable.clear();
    RA_CallTable.clear();
    RA_VariableTable.clear();
    RA_CommonBaseTable.clear();
    RA_VariableLast = -1;
    RA_VariableCapacity = 0;
    RA_CurrentLayerNo = RA_CurrentBBlockNo = RA_CurrentPPointNo = -1;
    layer_map.clear();
    loop_map.clear();
    bblock_map.clear();
    std::memset(variable_map, 0, sizeof variable_map);
    RA_ResetLiveRangePools();
    RA_ClearBoundIndexes();
    RA_NoteRangeListsEdited();
}

// Makes the new layer current, so blocks registered from here on belong to it.
void RA_NewLayer(RA_Layer* layer)
{
    const int32_t n = append(RA_LayerTable, 128, RA_MemLayer);
    RA_LayerTable[n].layer = layer;
    RA_CurrentLayerNo = n;
    layer_map.enter(layer, n, RA_MemLayer);
}

// An unregistered layer is a logical error here, while RA_LoopNoOf answers -1 for an unknown loop.
int32_t RA_LayerNoOf(const RA_Layer* layer)
{
    const int32_t n = layer_map.find(layer);
    if (n < 0)
        LOGICAL_ERROR(1, "layer not registered");
    return n;
}

int32_t RA_NewLoop(Loop* loop)
{
    const int32_t n = append(RA_LoopTable, RA_LoopIncrement, RA_MemLoop);
    RA_LoopTable[n].loop = loop;
    RA_LoopTable[n].flags &= ~0xFu;
    loop_map.enter(loop, n, RA_MemLoop);
    return n;
}

int32_t RA_LoopNoOf(const Loop* loop) { return loop_map.find(loop); }

// Walks the loop, the siblings after it and all their children, carrying the best number into each
// recursion. For siblings 3 and 5, a child 9 under 3 and a bound of 4, the result is 9; a null
// loop returns the bound.
int32_t RA_MaxLoopNo(const Loop* loop, int32_t lower_bound)
{
    int32_t best = lower_bound;
    for (const Loop* l = loop; l; l = l->NextLoop) {
        if (l->LoopNumber > best)
            best = l->LoopNumber;
        best = RA_MaxLoopNo(l->FirstChildLoop, best);
    }
    return best;
}

// Registers the block under the current layer and makes it the current block. Its other fields
// stay zero for later steps to fill.
int32_t RA_NewBBlock(BBlock* block)
{
    const int32_t n = append(RA_BBlockTable, RA_BBlockIncrement, RA_MemBBlock);
    RA_BBlock& b = RA_BBlockTable[n];
    b.layer_no = RA_CurrentLayerNo;
    b.block = block;
    RA_CurrentBBlockNo = n;
    bblock_map.enter(block, n, RA_MemBBlock);
    return n;
}

int32_t RA_BBlockNoOf(const BBlock* block)
{
    const int32_t n = bblock_map.find(block);
    if (n < 0)
        LOGICAL_ERROR(1, "basic block not registered");
    return n;
}

// Drops the array pointer instead of reusing the array, so the points of a finished layer survive
// and the next layer counts again from 0. RA_FinishLayer must have saved that pointer first.
void RA_StartLayerPPoints(void)
{
    RA_PPointTable.clear();
    RA_CurrentPPointNo = -1;
}

// Call this after the layer's last point is made: a later growth would move the points away from
// the array saved here. It needs a current layer, as the number is used as an index unchecked.
void RA_FinishLayer(void)
{
    RA_LayerInfo& info = RA_LayerTable[RA_CurrentLayerNo];
    info.last_ppoint = RA_PPointTable.last;
    info.ppoints = RA_PPointTable.array;
}

/* A grown variable table moves to a fresh section of the other name, and the
 * section of the old array goes. */
int32_t RA_NewVariableRecord(void)
{
    RA_Table<RA_Variable>& t = RA_VariableTable;
    const int32_t number = t.last + 1;
    if (number >= t.capacity) {
        // The range indexes use record addresses as keys, which no longer match once the table has
        // moved.
        RA_NoteRangeListsEdited(); /* the records move */
        MemSection*& old_section = RA_VariableSectionToggle == 1 ? RA_MemVariable_Work1 : RA_MemVariable_Work2;
        MemSection*& new_section = RA_VariableSectionToggle == 1 ? RA_MemVariable_Work2 : RA_MemVariable_Work1;
        // The first array goes into the section the toggle names, with no switch. From then on
        // each growth copies into the other section before the old one is deleted, and flips the
        // toggle so the next growth goes back.
        if (t.array) {
            CreateMemSection(&new_section, RA_VariableSectionToggle == 1 ? "&RA_MemVariable_Work2"
                                                                           : "&RA_MemVariable_Work1");
            t.array = (RA_Variable*)RA_GrowTable(t.array, t.last, &t.capacity, 1024, (int32_t)sizeof(RA_Variable),
                                                 new_section);
            DeleteMemSection(old_section);
            old_section = nullptr;
            RA_VariableSectionToggle = RA_VariableSectionToggle == 1 ? 2 : 1;
        } else {
            t.array = (RA_Variable*)RA_GrowTable(nullptr, -1, &t.capacity, 1024, (int32_t)sizeof(RA_Variable),
                                                 old_section);
        }
    }
    t.last = number;
    // Copies of the table's last number and capacity, which must follow it at each new record.
    RA_VariableLast = number;
    RA_VariableCapacity = t.capacity;
    RA_Variable& v = t.array[number];
    std::memset(&v, 0, sizeof v);
    v.divided_key = -1;
    // A zero mask would make RA_RegFitsMask refuse every register, so a new variable starts with
    // no restriction.
    v.dsp_mask = RA_DSP_ANY;
    v.value = -1;
    return number;
}

// The record belongs to no variable until a caller links it, and reg_no -1 marks that it has no
// register.
RA_VarLayer* RA_NewLayerRecord(int32_t layer_no)
{
    auto* lv = (RA_VarLayer*)AllocSectionMemZero(RA_MemLayer, sizeof(RA_VarLayer));
    lv->layer_no = layer_no;
    lv->reg_no = -1;
    lv->reg_type = 1;
    return lv;
}

// Appends at the end so that the list keeps the order of making, on which RA_VarLayerOf and
// RA_JoinLayerRecords rely. The attributes are copied now, so later changes to the variable's own
// word do not reach this record.
RA_VarLayer* RA_NewLayerVariable(int32_t layer_no, int32_t var_no)
{
    RA_VarLayer* lv = RA_NewLayerRecord(layer_no);
    RA_Variable& v = RA_VariableTable[var_no];
    lv->var_attr = v.VarAttr;
    RA_VarLayer** tail = &v.layers;
    while (*tail)
        tail = &(*tail)->next_layer;
    *tail = lv;
    v.CurrentLayer = lv;
    return lv;
}

RA_VarLayer* RA_VarLayerOf(int32_t var_no, int32_t layer_no)
{
    RA_VarLayer* found = nullptr;
    // The search runs on past a match, so the last record made for the layer wins.
    for (RA_VarLayer* lv = RA_VariableTable[var_no].layers; lv; lv = lv->next_layer)
        if (lv->layer_no == layer_no)
            found = lv;
    return found;
}

// Visits every variable and searches its record list each time, so the cost grows with both.
void RA_EnterLayer(int32_t layer_no)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v)
        if (RA_VarLayer* lv = RA_VarLayerOf(v, layer_no))
            RA_VariableTable[v].CurrentLayer = lv;
}

// Merges references and preferred registers only; the later records' live ranges and registers are
// not carried over. With fewer than two records nothing changes.
void RA_JoinLayerRecords(int32_t var_no)
{
    RA_Variable& v = RA_VariableTable[var_no];
    RA_VarLayer* first = v.layers;
    if (!first || !first->next_layer)
        return;
    for (RA_VarLayer* later = first->next_layer; later; later = later->next_layer) {
        if (later->first_ref) {
            // Ties the two reference chains in both directions. When the first record has no
            // references, it simply takes over the later record's chain.
            if (first->last_ref) {
                first->last_ref->next_of_var = later->first_ref;
                later->first_ref->prev_of_var = first->last_ref;
            } else {
                first->first_ref = later->first_ref;
            }
            first->last_ref = later->last_ref;
        }
        for (const RA_PreferredReg* p = later->preferred; p; p = p->next)
            first->preferred = RA_AddPreferredReg(first->preferred, p->reg_no, (uint16_t)(p->type_and_weight & 0xFFFF),
                                                  (p->type_and_weight >> 16) & 0xFu, p->ppoint);
    }
    // Cut only after the loop, which still follows these links. The current record must then be
    // the first, as the others are no longer in the list.
    first->next_layer = nullptr;
    v.CurrentLayer = first;
}

namespace {

/* The ranges of a variable with a long list, by block: a variable used in
 * every case of a switch of thousands has a range in each case's block,
 * and each reference added walked the list to the end.  An index answers
 * while its list has the head it saw and its tail has nothing after it (a
 * piece of a divided variable shares its list's tail, and a range added
 * through the piece lands there); any other change of a list drops every
 * index (RA_NoteRangeListsEdited). */
struct RangeIndex {
    RA_RangeList* head;
    // Must be the list's last cell, since new ranges are linked behind it without a walk.
    RA_RangeList* tail;
    std::unordered_map<int32_t, RA_RangeList*> by_block; /* the first range of each block */
};
// Keyed by the address of the variable's record, so it must be emptied whenever the variable table
// moves.
std::unordered_map<const RA_Variable*, RangeIndex> range_indexes;
constexpr int32_t kIndexedRangeList = 32;

RA_RangeList* new_range(int32_t block_no)
{
    auto* r = (RA_RangeList*)AllocSectionMemZero(RA_MemRangeList, sizeof(RA_RangeList));
    r->block_no = block_no;
    return r;
}

} // namespace

void RA_NoteRangeListsEdited(void) { range_indexes.clear(); }

// Finds the variable's range for a block and, if create is set, appends one when none exists;
// otherwise a miss gives null. A valid index answers without a walk, and the list is walked when
// there is none or it has gone stale.
RA_RangeList* RA_RangeOf(RA_Variable* variable, int32_t block_no, bool create)
{
    const auto it = range_indexes.find(variable);
    if (it != range_indexes.end() && it->second.head == variable->ranges && !it->second.tail->next) {
        RangeIndex& x = it->second;
        const auto found = x.by_block.find(block_no);
        if (found != x.by_block.end())
            return found->second;
        if (!create)
            return nullptr;
        RA_RangeList* r = new_range(block_no);
        // List, tail and map are updated together, so the index stays valid after its own append.
        x.tail->next = r;
        x.tail = r;
        x.by_block.emplace(block_no, r);
        return r;
    }
    RA_RangeList** tail = &variable->ranges;
    RA_RangeList* found = nullptr;
    int32_t length = 0;
    for (RA_RangeList* r = variable->ranges; r; r = r->next, ++length) {
        if (r->block_no == block_no) {
            found = r;
            break;
        }
        // Ends up at the last next field, or at the head of an empty list, which is where a new
        // range is hooked in.
        tail = &r->next;
    }
    if (!found && create) {
        found = new_range(block_no);
        *tail = found;
    }
    // length counts the cells passed before the walk stopped. A miss on a list of 32 builds the
    // index, while a hit at the tenth cell of a long list does not.
    if (length >= kIndexedRangeList) {
        RangeIndex& x = range_indexes[variable];
        x.head = variable->ranges;
        x.by_block.clear();
        for (RA_RangeList* r = x.head; r; r = r->next) {
            // emplace keeps an existing entry, so the first range of a block wins, just as in the
            // plain walk.
            x.by_block.emplace(r->block_no, r);
            x.tail = r;
        }
    }
    return found;
}

// Answers null for a variable with no current record, even if it has ranges. It never creates a
// range.
RA_RangeList* RA_BlockRangeOfVariable(int32_t block_no, const RA_Variable* variable)
{
    if (!variable->current_layer())
        return nullptr;
    for (RA_RangeList* r = variable->ranges; r; r = r->next)
        if (r->block_no == block_no)
            return r;
    return nullptr;
}

// Returns the head, which the caller must store, as an empty list gets a new one. An entry equal
// in register, word and point is not added twice.
RA_PreferredReg* RA_AddPreferredReg(RA_PreferredReg* list, int32_t reg_no, uint16_t type, uint32_t weight,
                                    int32_t ppoint)
{
    // Type 1 with weight 3 packs to 0x30001. Only four bits of the weight are kept, so 17 is
    // stored as 1.
    const uint32_t word = (uint32_t)type | ((weight & 0xFu) << 16);
    RA_PreferredReg** tail = &list;
    for (RA_PreferredReg* p = list; p; p = p->next) {
        if (p->reg_no == reg_no && p->type_and_weight == word && p->ppoint == ppoint)
            return list;
        tail = &p->next;
    }
    auto* cell = (RA_PreferredReg*)AllocSectionMemZero(RA_MemLayer, sizeof(RA_PreferredReg));
    *cell = {reg_no, word, ppoint, nullptr};
    *tail = cell;
    return list;
}

void RA_AddLayerPreferredReg(RA_LayerInfo& layer, int32_t reg_no, uint16_t type, uint32_t weight, int32_t ppoint)
{
    RA_PreferredReg* tail = layer.preferred_tail;
    // A tail with a successor shows that cells were added without this function, so the saved tail
    // and run can no longer be used.
    if (!layer.preferred || !tail || tail->next) {
        /* a list begun or grown elsewhere: the whole of it is searched once */
        layer.preferred = RA_AddPreferredReg(layer.preferred, reg_no, type, weight, ppoint);
        RA_PreferredReg* run = nullptr;
        RA_PreferredReg* last = nullptr;
        layer.preferred_unordered = 0;
        // Rebuilds the saved state in one pass: the last cell, the start of the final run of equal
        // points, and whether any point is lower than the one before it.
        for (RA_PreferredReg* p = layer.preferred; p; p = p->next) {
            if (last && p->ppoint < last->ppoint)
                layer.preferred_unordered = 1;
            if (!last || p->ppoint != last->ppoint)
                run = p;
            last = p;
        }
        layer.preferred_tail = last;
        layer.preferred_run = run;
        return;
    }
    const uint32_t word = (uint32_t)type | ((weight & 0xFu) << 16);
    // After points 3, 5, 5, another 5 is compared with the two cells of the run and a 7 is
    // appended unsearched. A 4 marks the list unordered, and from then on each addition searches
    // the whole of it.
    if (layer.preferred_unordered || ppoint < tail->ppoint) {
        layer.preferred_unordered = 1;
        for (RA_PreferredReg* p = layer.preferred; p; p = p->next)
            if (p->reg_no == reg_no && p->type_and_weight == word && p->ppoint == ppoint)
                return;
    } else if (ppoint == tail->ppoint) {
        for (RA_PreferredReg* p = layer.preferred_run; p; p = p->next)
            if (p->reg_no == reg_no && p->type_and_weight == word && p->ppoint == ppoint)
                return;
    }
    auto* cell = (RA_PreferredReg*)AllocSectionMemZero(RA_MemLayer, sizeof(RA_PreferredReg));
    *cell = {reg_no, word, ppoint, nullptr};
    tail->next = cell;
    // A different point starts a new run at this cell. The old tail is still needed for this test,
    // so it is replaced last.
    if (ppoint != tail->ppoint)
        layer.preferred_run = cell;
    layer.preferred_tail = cell;
}

// Registers 0 to 9 use mask bits 0 to 9 and registers 67 to 74 use bits 16 to 23, so register 70
// is tested at bit 19. Any other register passes only with the unrestricted mask.
bool RA_RegFitsMask(int32_t reg_no, uint32_t mask)
{
    if (mask == RA_DSP_ANY)
        return true;
    if (reg_no >= 0 && reg_no <= 9)
        return (mask >> reg_no) & 1u;
    if (reg_no >= 67 && reg_no <= 74)
        return (mask >> (16 + reg_no - 67)) & 1u;
    return false;
}

int32_t RA_VariableMapFind(uint32_t leaf_class, intptr_t key)
{
    for (VariableCell* c = variable_map[variable_bucket(leaf_class, key)]; c; c = c->next)
        if (c->leaf_class == leaf_class && c->key == key)
            return c->var_no;
    return -1;
}

// Does not look for an existing entry; a pair entered again hides the earlier one, because chains
// are searched from the head.
void RA_VariableMapEnter(uint32_t leaf_class, intptr_t key, int32_t var_no)
{
    auto* c = (VariableCell*)AllocSectionMem(RA_MemVariable, sizeof(VariableCell));
    const uint32_t b = variable_bucket(leaf_class, key);
    *c = {leaf_class, key, var_no, variable_map[b]};
    variable_map[b] = c;
}

/* --- Live ranges ------------------------------------------------------------------- */

void RA_LiveRangeAdd(RA_VarLayer* v, int32_t p)
{
    if (!list_form()) {
        if (!v->live_bits)
            v->live_bits = new_live_set(points_of_layer(v));
        RA_LiveSetAdd(v->live_bits, (uint32_t)p);
        return;
    }
    RA_LiveRangeCell* before = nullptr;
    // List intervals are ascending and kept apart by at least one point. The walk leaves before as
    // the last interval below p and after as the first one starting above it.
    RA_LiveRangeCell* after = v->live_list;
    while (after && after->from <= p) {
        if (after->to >= p)
            return; /* inside an interval */
        before = after;
        after = after->next;
    }
    // p touches the next interval and may also close a gap: adding 6 to [3,5] and [7,9] first
    // gives [6,9], then joins both into [3,9] and pools the spare cell.
    if (after && after->from == p + 1) {
        after->from = p;
        if (before && before->to == p - 1) {
            before->to = after->to;
            before->next = after->next;
            free_cell(after);
        }
        return;
    }
    if (before && before->to == p - 1) {
        before->to = p;
        return;
    }
    // No neighbour touches p, so a one-point interval is linked in between, or becomes the new
    // head.
    RA_LiveRangeCell* c = new_cell(p, p);
    c->next = after;
    if (before)
        before->next = c;
    else
        v->live_list = c;
}

void RA_LiveRangeAddSpan(RA_VarLayer* v, int32_t a, int32_t b)
{
    if (!list_form()) {
        if (a > b)
            return;
        if (!v->live_bits)
            v->live_bits = new_live_set(points_of_layer(v));
        RA_LiveSetAddRange(v->live_bits, (uint32_t)a, (uint32_t)b);
        return;
    }
    /* one interval [a, b] merged with every interval that touches or overlaps it */
    RA_LiveRangeCell** link = &v->live_list;
    // Skips intervals that end before a - 1; one ending exactly there touches the span and is
    // merged.
    while (*link && (*link)->to < a - 1)
        link = &(*link)->next;
    RA_LiveRangeCell* first = *link;
    if (!first || first->from > b + 1) {
        RA_LiveRangeCell* c = new_cell(a, b);
        c->next = first;
        *link = c;
        return;
    }
    if (a < first->from)
        first->from = a;
    if (b > first->to)
        first->to = b;
    // The widened interval may reach its successors. Adding [3,8] to [1,2], [5,6], [9,12]
    // stretches the first to [1,8], swallows [5,6], then joins [9,12] to give [1,12].
    while (first->next && first->next->from <= first->to + 1) {
        RA_LiveRangeCell* absorbed = first->next;
        if (absorbed->to > first->to)
            first->to = absorbed->to;
        first->next = absorbed->next;
        free_cell(absorbed);
    }
}

// Empties both forms. The bit set stays allocated for reuse, and list cells return to the pool,
// each unlinked before free_cell overwrites its link.
void RA_LiveRangeClear(RA_VarLayer* v)
{
    if (v->live_bits)
        RA_LiveSetClear(v->live_bits);
    while (RA_LiveRangeCell* c = v->live_list) {
        v->live_list = c->next;
        free_cell(c);
    }
}

// Looks in both forms, so the answer also holds after RA_LiveRangeToBitSet. The test for a
// negative p comes before the cast, which would turn it into a huge point number.
bool RA_LiveRangeHas(const RA_VarLayer* v, int32_t p)
{
    for (const RA_LiveRangeCell* c = v->live_list; c; c = c->next)
        if (c->from <= p && p <= c->to)
            return true;
    return v->live_bits && p >= 0 && RA_LiveSetContains(v->live_bits, (uint32_t)p);
}

// Adds the intervals to whatever the bit set already holds and leaves the list in place.
void RA_LiveRangeToBitSet(RA_VarLayer* v)
{
    if (!v->live_bits)
        v->live_bits = new_live_set(points_of_layer(v));
    for (const RA_LiveRangeCell* c = v->live_list; c; c = c->next)
        if (c->from <= c->to)
            RA_LiveSetAddRange(v->live_bits, (uint32_t)c->from, (uint32_t)c->to);
}

// Without this, new_cell could hand out cells from a section that has been deleted.
void RA_ResetLiveRangePools(void)
{
    free_range_cells = nullptr;
}

/* --- Immediate sizes --------------------------------------------------------------- */

void RA_ClearImmdMap(void) { std::memset(immd_map, 0, sizeof immd_map); }

// Keeps the largest size noted for a value: 4 followed by 2 stays 4, and a later 8 replaces it.
// Buckets depend on the low word alone, so both words are compared.
void RA_NoteImmdSize(uint32_t low, uint32_t high, int32_t size)
{
    for (ImmdCell* c = immd_map[low % 64]; c; c = c->next)
        if (c->low == low && c->high == high) {
            if (size > c->size)
                c->size = size;
            return;
        }
    auto* c = (ImmdCell*)AllocSectionMem(RA_MemImmd, sizeof(ImmdCell));
    *c = {low, high, size, immd_map[low % 64]};
    immd_map[low % 64] = c;
}

// 0 means that no size was noted for the value.
int32_t RA_ImmdSizeOf(uint32_t low, uint32_t high)
{
    for (const ImmdCell* c = immd_map[low % 64]; c; c = c->next)
        if (c->low == low && c->high == high)
            return c->size;
    return 0;
}
