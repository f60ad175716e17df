/*
 * Frame slots shared between spilled variables.  The candidates are the
 * temporaries and the automatic variables without a frame slot that
 * physical allocation left wholly in memory, each looked at by the program
 * points of its live range and of its references.  A greedy colouring,
 * heaviest first, puts a candidate into the first slot of its size whose
 * members' points it does not meet.  The slots are then taken from the
 * frame, heaviest first, so that the most accesses reach theirs with a short
 * displacement.
 */
#include "KXLOPT/ALLOC/ra_spill_slots.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <numeric>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLilGen/lil_gen.h"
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

/* The stored symbol of a variable's symbol: through the names that only
 * stand for another. */
DictSymbol* stored_symbol(DictSymbol* s)
{
    while (s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol)
        s = s->DefinedSymbol;
    return s;
}

/* The temporary numbers and the stored symbols of the variables that the
 * function refers to outside the scope being allocated. */
struct Outside {
    std::unordered_set<intptr_t> temps;
    std::unordered_set<const DictSymbol*> symbols;
};
Outside* outside_refs;

void note_outside_leaf(ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_LIL_TEMP: case IL_LIL_OPT_TEMP: outside_refs->temps.insert(RA_ClassifyLeaf(node).key); break;
    case IL_LIL_ID: case IL_LIL_OPT_ID: case IL_BASE_ADDRESS:
        if (DictSymbol* s = RA_SymbolOfLeaf(node)) {
            outside_refs->symbols.insert(s);
            outside_refs->symbols.insert(stored_symbol(s));
        }
        break;
    default: break;
    }
}

bool one_scope(void) { return first_scope && last_scope; }

/* What the statements of block b refer to. */
Outside refs_of_block(const BBlock* b)
{
    Outside found;
    outside_refs = &found;
    if (b->Stmt)
        for (ILNode* head : IL_Stmts(b)) IL_WalkTreePreOrder(head, note_outside_leaf);
    outside_refs = nullptr;
    return found;
}

/* The blocks of the scope, by its chain. */
std::unordered_set<const BBlock*> scope_blocks(void)
{
    std::unordered_set<const BBlock*> inside;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next)
        inside.insert(b);
    return inside;
}

/* The walk of every statement outside the scope: what the kept tally below
 * answers, computed afresh. */
Outside refs_outside_scope(void)
{
    Outside found;
    if (one_scope())
        return found;
    const std::unordered_set<const BBlock*> inside = scope_blocks();
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        if (!inside.count(b) && b->Stmt) {
            Outside of = refs_of_block(b);
            found.temps.insert(of.temps.begin(), of.temps.end());
            found.symbols.insert(of.symbols.begin(), of.symbols.end());
        }
    return found;
}

/* What the function refers to outside the scope, kept from scope to scope of
 * one function: each block's references, taken when the block is first met
 * outside the scope being allocated and dropped when it is inside one (where
 * its statements are rewritten) or leaves the function, and per temporary and
 * symbol the number of kept blocks that refer to it.  A block outside the
 * scope does not change while the scope is allocated, so a scope reads the
 * statements of its own blocks only, where each scope walked the function's;
 * under dflow,test each scope's tally is compared with the walk. */
struct OutsideTally {
    const FunctionRecord* function = nullptr;
    uint32_t stamp = 0;
    struct Kept {
        std::vector<intptr_t> temps;
        std::vector<const DictSymbol*> symbols;
        uint32_t seen = 0;
    };
    std::unordered_map<const BBlock*, Kept> blocks;
    std::unordered_map<intptr_t, int32_t> temps;
    std::unordered_map<const DictSymbol*, int32_t> symbols;

    void clear()
    {
        function = nullptr;
        blocks.clear();
        temps.clear();
        symbols.clear();
    }
    void add(const Kept& k, int32_t step)
    {
        for (intptr_t t : k.temps)
            if ((temps[t] += step) == 0)
                temps.erase(t);
        for (const DictSymbol* s : k.symbols)
            if ((symbols[s] += step) == 0)
                symbols.erase(s);
    }
    bool has_temp(intptr_t t) const { return temps.count(t) != 0; }
    bool has_symbol(const DictSymbol* s) const { return symbols.count(s) != 0; }
} tally;

void update_tally(void)
{
    if (one_scope() || !current_function) {
        tally.clear();
        return;
    }
    if (tally.function != current_function) {
        tally.clear();
        tally.function = current_function;
    }
    const uint32_t stamp = ++tally.stamp;
    const std::unordered_set<const BBlock*> inside = scope_blocks();
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
        if (inside.count(b) || !b->Stmt)
            continue;
        auto [it, fresh] = tally.blocks.try_emplace(b);
        it->second.seen = stamp;
        if (!fresh)
            continue;
        const Outside of = refs_of_block(b);
        it->second.temps.assign(of.temps.begin(), of.temps.end());
        it->second.symbols.assign(of.symbols.begin(), of.symbols.end());
        tally.add(it->second, 1);
    }
    for (auto it = tally.blocks.begin(); it != tally.blocks.end();)
        if (it->second.seen != stamp) {
            tally.add(it->second, -1);
            it = tally.blocks.erase(it);
        } else {
            ++it;
        }
    if (opt_dflow_test) {
        const Outside walked = refs_outside_scope();
        bool same = walked.temps.size() == tally.temps.size() && walked.symbols.size() == tally.symbols.size();
        for (intptr_t t : walked.temps)
            same = same && tally.has_temp(t);
        for (const DictSymbol* s : walked.symbols)
            same = same && tally.has_symbol(s);
        if (!same)
            LOGICAL_ERROR(1, "the references kept outside the scope differ from its walk");
    }
}

/* The value lives on where the scope is left, or is live where another
 * scope enters it (a loop that begins in this scope and whose back edge lies
 * in a later one): there it crosses a scope that need not refer to it, and
 * its live range here, which ends at the scope's edges, says nothing of
 * where it lives on (a va_list read at the loop's head and live around the
 * loop through a later scope, while a block-local of this scope is set).
 * The function's own entry, entered from no block, is no such edge. */
bool crosses_scopes(const Object* o)
{
    if (!o || !current_scope || (first_scope && last_scope))
        return false;
    if (Is_Object_Live_At_Scope_Exit(o))
        return true;
    for (const BBlockListNode* c = current_scope->EntryList; c; c = c->next) {
        if (!c->block || BBlock_NumPred(c->block) == 0 || !c->LiveSet)
            continue;
        if ((uint32_t)o->ObjectNo >= BitSet_Size(c->LiveSet) || BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
            return true;
    }
    return false;
}

/* A candidate's owner: a temporary's key in the slot table of the function,
 * or an automatic variable's symbol. */
struct Owner {
    HashWord key;
    DictSymbol* symbol;
    bool operator<(const Owner& o) const { return key != o.key ? key < o.key : symbol < o.symbol; }
};

struct Gathered {
    std::vector<RA_SlotCandidate> candidates;
    std::vector<Owner> owners;
};

/* The owner of a variable whose slot is given here; false when it is not.
 * Only a variable wholly in memory: one in a register is saved and restored
 * around calls where its range, shrunk to the register's part, no longer
 * reaches.  The pieces of a divided one hand the value over through memory
 * between their ranges: their slot is theirs alone. */
bool shareable(const RA_Variable& v, Owner* owner, bool* alone)
{
    const RA_VarLayer* lv = v.current_layer();
    if (!lv || lv->reg_no != -1 || v.ByteSize == 0 || (v.VarAttr & (RA_VA_PARAMETER | RA_VA_ALIASED)) ||
        (v.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
        return false;
    *alone = (v.VarAttr & RA_VA_DIVIDED) != 0;
    /* nor one that may need no slot at all: a value computed again at each
     * use, or a temporary defined once and used next, left to the
     * block-local allocator (a slot made for nothing still costs frame) */
    if ((v.VarAttr & (0x400 | 0x800 | 0x4000000)) || ((v.VarAttr & 0x1000) && !lv->preferred))
        return false;
    const uint32_t kind = (v.type_and_kind >> 5) & 0xFFFu;
    if (kind == RA_CLASS_TEMP) {
        /* a parameter's temporary takes the parameter's slot */
        if (v.value != -1 || (RA_ParamHash && HashLookup(RA_ParamHash, (HashWord)v.value_detail)))
            return false;
        *alone = *alone || tally.has_temp((intptr_t)v.value_detail);
        const bool opt_temp = v.leaf && IL_Kind(v.leaf) == IL_LIL_OPT_TEMP;
        if (opt_temp && RP(v.leaf))
            *alone = *alone || crosses_scopes(RP(v.leaf)->Object);
        owner->key = (HashWord)(uint32_t)v.value_detail * 2 + (opt_temp ? 1 : 0);
        owner->symbol = nullptr;
        return !HashLookupEntry(RA_TempSlotHash, owner->key, nullptr);
    }
    if (kind != RA_CLASS_ID || !v.leaf)
        return false;
    /* an automatic variable of its own name that has no frame slot yet */
    DictSymbol* named = RA_SymbolOfLeaf(v.leaf);
    DictSymbol* s = stored_symbol(named);
    if (!s || s != named || Sym_Kind(s) != KIND_OBJECT ||
        (Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != CLASS_REGISTER) ||
        Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER | TI_ADDRESS_IS_TAKEN) || (v.VarAttr & 0x100000) ||
        !(s->Location == LOC_IN_REGISTER || (opt_lopt_kx_autolocation && s->Location == LOC_NO_FRAME_SLOT)))
        return false;
    /* A global or aliased variable lives in its memory: a call or a store
     * through a pointer may read or write it there, it is stored before
     * calls and reloaded after them, and between its references its live
     * range, which follows only the values the scope computes, says
     * nothing of the memory.  Its slot is its own. */
    const int32_t leaf_kind = IL_Kind(v.leaf);
    if (const Object* o = leaf_kind == IL_LIL_ID || leaf_kind == IL_LIL_OPT_ID ? Get_Object_Of_Node(v.leaf) : nullptr)
        *alone = *alone || Obj_Is(o, OF_IsGlobalObject) || (Obj_Is(o, OF_HasAlias) && !opt_lopt_allocate_alias_var) ||
                 crosses_scopes(o);
    owner->key = 0;
    owner->symbol = s;
    *alone = *alone || tally.has_symbol(s);
    return true;
}

/* The variables of the scope whose slots are given here: the temporaries
 * and the automatic variables left in memory, one candidate per owner.  A
 * variable the function refers to in another scope may be live there, where
 * this scope's ranges say nothing: it takes a slot of its own, placed by its
 * accesses among the others, as do the pieces of a divided one. */
Gathered gather(void)
{
    update_tally();
    std::map<Owner, int32_t> variables_of;
    std::vector<Owner> owner_of((size_t)RA_VariableTable.last + 1, Owner{0, nullptr});
    std::vector<char> taken((size_t)RA_VariableTable.last + 1, 0), alone((size_t)RA_VariableTable.last + 1, 0);
    for (int32_t n = 0; n <= RA_VariableTable.last; ++n) {
        const RA_Variable& v = RA_VariableTable[n];
        const uint32_t kind = (v.type_and_kind >> 5) & 0xFFFu;
        Owner o{0, nullptr};
        if (kind == RA_CLASS_TEMP)
            o.key = (HashWord)(uint32_t)v.value_detail * 2 + (v.leaf && IL_Kind(v.leaf) == IL_LIL_OPT_TEMP ? 1 : 0);
        else if (kind == RA_CLASS_ID && v.leaf)
            o.symbol = stored_symbol(RA_SymbolOfLeaf(v.leaf));
        else
            continue;
        /* every variable of the owner, whatever its state; a temporary's
         * two kinds of leaf count as one */
        ++variables_of[o.symbol ? o : Owner{o.key & ~(HashWord)1, nullptr}];
        bool by_itself = false;
        /* a value placed layer by layer has ranges of single layers, and its
         * home holds it across the others: the home is its own */
        taken[(size_t)n] = !RA_PlacedPerLayer(n) && shareable(v, &owner_of[(size_t)n], &by_itself);
        alone[(size_t)n] = by_itself;
    }
    Gathered g;
    std::map<Owner, size_t> candidate_of;
    for (int32_t n = 0; n <= RA_VariableTable.last; ++n) {
        const Owner& o = owner_of[(size_t)n];
        if (!taken[(size_t)n])
            continue;
        const RA_Variable& v = RA_VariableTable[n];
        const RA_VarLayer* lv = v.current_layer();
        /* an owner of several variables (the pieces of a divided one) is one
         * candidate with a slot of its own */
        const bool several = variables_of[o.symbol ? o : Owner{o.key & ~(HashWord)1, nullptr}] != 1;
        const int32_t size = ((v.ByteSize + 3) & ~3) < 4 ? 4 : ((v.ByteSize + 3) & ~3);
        auto known = candidate_of.find(o);
        if (known == candidate_of.end()) {
            known = candidate_of.emplace(o, g.candidates.size()).first;
            g.candidates.push_back({size, 0, {}, several || alone[(size_t)n] != 0});
            g.owners.push_back(o);
        }
        RA_SlotCandidate& c = g.candidates[known->second];
        c.size = std::max(c.size, size);
        c.alone = c.alone || several || alone[(size_t)n] != 0;
        /* the live range, and every point a reference of it stands at */
        if (const RA_LiveSet* live = lv->live_bits)
            for (uint32_t p = 32 * live->first_word; p < 32 * (live->first_word + live->word_count); ++p)
                if (RA_LiveSetContains(live, p))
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
    /* nothing to load or store: no slot */
    Gathered kept;
    for (size_t i = 0; i < g.candidates.size(); ++i)
        if (g.candidates[i].weight != 0) {
            kept.candidates.push_back(std::move(g.candidates[i]));
            kept.owners.push_back(g.owners[i]);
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
        bool alone;
    };
    std::vector<Slot> slots;
    std::vector<int32_t> slot_of(candidates.size(), -1);
    for (size_t i : order) {
        const RA_SlotCandidate& c = candidates[i];
        size_t s = 0;
        while (s < slots.size() && (c.alone || slots[s].alone || slots[s].size != c.size ||
                                    meets(slots[s].points, c.points)))
            ++s;
        if (s == slots.size())
            slots.push_back({c.size, 0, {}, c.alone});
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

void RA_BeginScopeSpillSlots(void)
{
    if (first_scope)
        tally.clear();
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
    for (size_t i = 0; i < slot_of.size(); ++i) {
        const int32_t o = offset[(size_t)slot_of[i]];
        if (DictSymbol* s = g.owners[i].symbol)
            s->Location = o;
        else
            HashInsert(RA_TempSlotHash, g.owners[i].key, (HashWord)o);
    }
}
