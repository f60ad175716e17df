/*
 * Frame slots shared between spilled temporaries.  The candidates are the
 * temporaries that physical allocation left in memory and the ones whose
 * register is saved to memory around calls; each is looked at by the
 * program points of its live range.  A greedy colouring, heaviest first,
 * puts a candidate into the first slot of its size whose members' points it
 * does not meet.  The slots are then taken from the frame, heaviest first.
 */
#include "KXLOPT/ALLOC/ra_spill_slots.h"

#include <algorithm>
#include <unordered_set>
#include <map>
#include <numeric>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "IL_Tree/il_kinds.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLilGen/lil_gen.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

bool meets(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] & b[i])
            return true;
    return false;
}

void unite(std::vector<uint64_t>& into, const std::vector<uint64_t>& from)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0);
    for (size_t i = 0; i < from.size(); ++i)
        into[i] |= from[i];
}

void add_point(std::vector<uint64_t>& points, int32_t p)
{
    if (p < 0)
        return;
    const size_t word = (size_t)p / 64;
    if (points.size() <= word)
        points.resize(word + 1, 0);
    points[word] |= 1ull << ((unsigned)p % 64);
}

void add_span(std::vector<uint64_t>& points, int32_t from, int32_t to)
{
    for (int32_t p = from; p <= to; ++p)
        add_point(points, p);
}

/* The numbers of the temporaries that the function refers to outside the
 * scope being allocated. */
std::unordered_set<intptr_t>* outside_numbers;

void note_outside_temp(ILNode* node)
{
    if (IL_Kind(node) == IL_LIL_TEMP || IL_Kind(node) == IL_LIL_OPT_TEMP)
        outside_numbers->insert(RA_ClassifyLeaf(node).key);
}

std::unordered_set<intptr_t> temps_outside_scope(void)
{
    std::unordered_set<intptr_t> numbers;
    if (first_scope && last_scope)
        return numbers;
    std::unordered_set<const BBlock*> inside;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next)
        inside.insert(b);
    outside_numbers = &numbers;
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (inside.count(b) || !b->Stmt)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head))
            IL_WalkTreePreOrder(head, note_outside_temp);
    }
    outside_numbers = nullptr;
    return numbers;
}

struct Gathered {
    std::vector<RA_SlotCandidate> candidates;
    std::vector<HashWord> keys;
};

/* The temporaries of the scope that may take a slot, one candidate per
 * temporary of one variable.  A
 * temporary the function refers to in another scope may be live there, where
 * this scope's ranges say nothing: it keeps a slot of its own. */
Gathered gather(void)
{
    Gathered g;
    const std::unordered_set<intptr_t> outside = temps_outside_scope();
    std::map<HashWord, size_t> index_of;
    std::vector<bool> refused;
    /* the variables of each temporary number, whatever their state */
    std::map<int32_t, int32_t> variables_of;
    for (int32_t n = 0; n <= RA_VariableTable.last; ++n)
        if (((RA_VariableTable[n].type_and_kind >> 5) & 0xFFFu) == RA_CLASS_TEMP)
            ++variables_of[RA_VariableTable[n].value_detail];
    for (int32_t n = 0; n <= RA_VariableTable.last; ++n) {
        const RA_Variable& v = RA_VariableTable[n];
        const RA_LayerVariable* lv = v.layer_record;
        if (((v.type_and_kind >> 5) & 0xFFFu) != RA_CLASS_TEMP || !lv || v.value != -1 || v.ByteSize == 0)
            continue;
        if (v.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
            continue;
        /* a parameter's temporary takes the parameter's slot */
        if (RA_ParamHash && HashLookup(RA_ParamHash, (HashWord)v.value_detail))
            continue;
        /* Only a temporary wholly in memory: one in a register is saved and
         * restored around calls where its range, shrunk to the register's
         * part, no longer reaches; the pieces of a divided one hand the
         * value over through memory between their ranges. */
        if (lv->reg_no != -1 || (v.VarAttr & RA_VA_DIVIDED) || variables_of[v.value_detail] != 1 ||
            outside.count((intptr_t)v.value_detail))
            continue;
        const bool opt_temp = v.leaf && IL_Kind(v.leaf) == IL_LIL_OPT_TEMP;
        const HashWord key = (HashWord)(uint32_t)v.value_detail * 2 + (opt_temp ? 1 : 0);
        if (HashLookupEntry(RA_TempSlotHash, key, nullptr))
            continue;
        const int32_t size = ((v.ByteSize + 3) & ~3) < 4 ? 4 : ((v.ByteSize + 3) & ~3);
        auto found = index_of.find(key);
        const bool fresh = found == index_of.end();
        if (fresh) {
            found = index_of.emplace(key, g.candidates.size()).first;
            g.candidates.push_back({size, 0, {}});
            g.keys.push_back(key);
            refused.push_back(false);
        }
        RA_SlotCandidate& c = g.candidates[found->second];
        if (!fresh)
            refused[found->second] = true;
        /* the live range, and every point a reference of it stands at */
        if (lv->live_bits)
            for (uint32_t p = 0; p < BitSet_Size(lv->live_bits); ++p)
                if (BitSet_Contains(lv->live_bits, p))
                    add_point(c.points, (int32_t)p);
        for (const RA_LiveRangeCell* cell = lv->live_list; cell; cell = cell->next)
            add_span(c.points, cell->from, cell->to);
        for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var) {
            add_point(c.points, r->ppoint_no);
            if (!raRefIsDummy(r))
                ++c.weight;
        }
        for (const RA_Reference* r = v.first_ref; r; r = r->next_of_var)
            add_point(c.points, r->ppoint_no);
    }
    /* a temporary of two variables keeps the slot its first access makes */
    Gathered kept;
    for (size_t i = 0; i < g.candidates.size(); ++i) {
        if (refused[i])
            continue;
        kept.candidates.push_back(std::move(g.candidates[i]));
        kept.keys.push_back(g.keys[i]);
    }
    return kept;
}

} // namespace

std::vector<int32_t> RA_GroupSpillSlots(const std::vector<RA_SlotCandidate>& candidates)
{
    std::vector<size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return candidates[a].weight > candidates[b].weight; });
    struct Slot {
        int32_t size;
        uint64_t weight;
        std::vector<uint64_t> points;
        size_t first; /* its first member, for a stable order among equals */
    };
    std::vector<Slot> slots;
    std::vector<int32_t> slot_of(candidates.size(), -1);
    for (size_t i : order) {
        const RA_SlotCandidate& c = candidates[i];
        size_t s = 0;
        while (s < slots.size() && (slots[s].size != c.size || meets(slots[s].points, c.points)))
            ++s;
        if (s == slots.size())
            slots.push_back({c.size, 0, {}, i});
        unite(slots[s].points, c.points);
        slots[s].weight += c.weight;
        slot_of[i] = (int32_t)s;
    }
    /* number the slots from the heaviest */
    std::vector<size_t> by_weight(slots.size());
    std::iota(by_weight.begin(), by_weight.end(), 0);
    std::stable_sort(by_weight.begin(), by_weight.end(),
                     [&](size_t a, size_t b) { return slots[a].weight > slots[b].weight; });
    std::vector<int32_t> rank(slots.size());
    for (size_t r = 0; r < by_weight.size(); ++r)
        rank[by_weight[r]] = (int32_t)r;
    for (int32_t& s : slot_of)
        s = rank[(size_t)s];
    return slot_of;
}

void RA_ShareSpillSlots(void)
{
    if (!RA_TempSlotHash || RA_InLocalAlloc || RA_AllocPass != 0 || !opt_lopt_single_layer)
        return;
    const Gathered g = gather();
    if (g.candidates.empty())
        return;
    const std::vector<int32_t> slot_of = RA_GroupSpillSlots(g.candidates);
    int32_t count = 0;
    for (int32_t s : slot_of)
        count = std::max(count, s + 1);
    std::vector<int32_t> offset((size_t)count, -1), size((size_t)count, 0);
    for (size_t i = 0; i < slot_of.size(); ++i)
        size[(size_t)slot_of[i]] = g.candidates[i].size;
    /* the heaviest slot first, nearest the stack pointer */
    for (int32_t s = 0; s < count; ++s)
        offset[(size_t)s] = Loc_AllocStack(size[(size_t)s], size[(size_t)s]);
    for (size_t i = 0; i < slot_of.size(); ++i)
        HashInsert(RA_TempSlotHash, g.keys[i], (HashWord)offset[(size_t)slot_of[i]]);
}
