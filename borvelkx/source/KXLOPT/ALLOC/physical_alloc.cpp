/*
 * Physical register allocation.  Layers are allocated outer first; within a
 * layer the variables come in the order of the candidate list, dearest memory
 * traffic first, each entry asking for one save class.  A register is given
 * only when it is free at every program point of the variable's live range:
 * each register slot keeps a bit set of the points at which it is taken, so a
 * conflict test is one disjointness test per slot.  A variable that finds no
 * register stays in memory; the ones that can be divided are divided and
 * their pieces tried again.
 *
 * R0 and R15 are never in an order list: R0 is the index and result register
 * that the selectors take freely, R15 the stack pointer.
 */
#include "KXLOPT/ALLOC/physical_alloc.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "KXLOPT/ALLOC/ra_spill_slots.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

int32_t RA_ByRefParamVar = -1;
void (*RA_AssignmentInspector)(int32_t);

namespace {

const char* const physical_source = "KXLOPT/ALLOC/physical_alloc";

const int32_t general_normal[] = {2, 6, 5, 4, 14, 13, 12, 11, 10, 9, 8, 3, 1, 7};
const int32_t general_r3[] = {2, 6, 5, 4, 14, 13, 12, 11, 10, 9, 8, 7, 1, 3};
const int32_t floating_pairs[] = {63, 62, 61, 59, 66, 65, 64, 60};
const int32_t condition_list[] = {17};
const int32_t dsp_list[] = {68, 70, 67, 69, 73, 74, 71, 72};

const int32_t* general_order = general_normal;
int32_t general_length = 14, floating_length = 8, condition_length = 1, dsp_length = 7;

MemSection *physical_section, *live_range_section;
BitSet** occupancy;
int32_t occupancy_slots;
BitSet *scratch_a, *scratch_b;
BlockExitRegs* block_exit_regs;

[[noreturn]] void physicalError(int line, const char* text) { LogicalError(physical_source, line, 1, text, nullptr); }

int32_t slotOf(int32_t reg_no, uint16_t kind)
{
    if (reg_no == -1)
        physicalError(__LINE__, "register number is undefined");
    return regTableValueOf(reg_no, kind);
}

uint8_t saveClassOf(int32_t reg_no, uint16_t kind)
{
    const int32_t row = regTableIndex(reg_no, kind);
    return row < 0 || !RegTable ? 0 : RegTable[row].usage;
}

void setUsed(int32_t reg_no, uint16_t kind)
{
    const int32_t row = regTableIndex(reg_no, kind);
    if (row >= 0 && RegTable)
        RegTable[row].used = 1;
}

/* Disjointness over the common words: a live set is sized by its layer, an
 * occupancy set by the same layer, but either may be one word shorter. */
bool disjoint(const BitSet* a, const BitSet* b)
{
    if (!a || !b)
        return true;
    const uint32_t words = std::min(BitSet_WordCount(a), BitSet_WordCount(b));
    for (uint32_t i = 0; i < words; ++i)
        if (a[1 + i] & b[1 + i])
            return false;
    return true;
}

void unionInto(BitSet* target, const BitSet* source)
{
    if (!target || !source)
        return;
    const uint32_t words = std::min(BitSet_WordCount(target), BitSet_WordCount(source));
    for (uint32_t i = 0; i < words; ++i)
        target[1 + i] |= source[1 + i];
}

bool isBarrier(const ILNode* n) { return n && (IL_Kind(n) == IL_SET_BARRIER || IL_Kind(n) == IL_WAIT_BARRIER); }

bool tryRegister(int32_t r, uint16_t kind, int32_t c, const RA_Variable& var, const BitSet* live, bool mask_test)
{
    if (mask_test && !RA_RegFitsMask(r, var.dsp_mask))
        return false;
    return (saveClassOf(r, kind) & c) && isRegisterFree(r, kind, c, live);
}

/* The variables of the layer being allocated that prefer each general
 * register (a parameter arriving in it, the value the return takes from
 * it). */
std::vector<int32_t> preferred_by[16];
bool preferences_kept = false;

/* While the candidate pass runs: the entry being allocated, and for each
 * variable the position of its callee-saved entry in the list (-1 when it
 * has none). */
int32_t current_entry = -1;
std::vector<int32_t> callee_entry_of;

void collectPreferences(int32_t layer)
{
    preferences_kept = false;
    for (auto& list : preferred_by)
        list.clear();
    /* only where the scope makes no call the allocator sees: with calls the
     * argument and result registers of the calls are preferred too, and a
     * value passed over them costs a copy into them at the call */
    for (int32_t c = 0; c <= RA_CallTable.last; ++c)
        if (!isBarrier(RA_CallTable[c].call))
            return;
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        const RA_VarLayer* lv = var.current_layer();
        if (!lv || lv->layer_no != layer || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            continue;
        int32_t last = -1;
        for (const RA_PreferredReg* e = lv->preferred; e; e = e->next) {
            if (e->reg_no < 0 || e->reg_no >= 16 || e->reg_no == last || ((e->type_and_weight >> 16) & 0xFu) == 2 ||
                (uint16_t)(e->type_and_weight & 0xFFFFu) != RA_KIND_GENERAL)
                continue;
            preferred_by[e->reg_no].push_back(v);
            last = e->reg_no;
            preferences_kept = true;
        }
    }
}

/* Whether the range of lv meets the points of live after the first of them:
 * at its first point the variable may be defined from the other one's last
 * use (t = b << 3 takes b's register in place). */
bool overlapsPoints(const RA_VarLayer* lv, const BitSet* live)
{
    if (!live)
        return false;
    const uint32_t words = BitSet_WordCount(live);
    uint32_t first_word = 0;
    while (first_word < words && live[1 + first_word] == 0)
        ++first_word;
    if (first_word == words)
        return false;
    const uint32_t head = live[1 + first_word];
    const uint32_t first = first_word * 32 + (uint32_t)__builtin_ctz(head);
    if (lv->live_bits && !RA_LiveSetIsEmpty(lv->live_bits)) {
        const RA_LiveSet* other = lv->live_bits;
        const uint32_t common = std::min(words, other->first_word + other->word_count);
        for (uint32_t i = std::max(first_word, other->first_word); i < common; ++i) {
            const uint32_t mine = i == first_word ? head & (head - 1) : live[1 + i];
            if (mine & other->words[i - other->first_word])
                return true;
        }
        return false;
    }
    auto meets = [&](uint32_t p) { return p != first && p < BitSet_Size(live) && BitSet_Contains(live, p); };
    for (const RA_LiveRangeCell* c = lv->live_list; c; c = c->next)
        for (int32_t p = c->from; p <= c->to; ++p)
            if (p >= 0 && meets((uint32_t)p))
                return true;
    return false;
}

/* Whether r is the preferred register of another variable still waiting for
 * one whose range meets this one: taking it would push that variable to
 * another register and leave a copy, or into a callee-saved register the
 * function then saves and restores. */
bool promisedToOther(int32_t r, const RA_Variable& var, const BitSet* live)
{
    if (r < 0 || r >= 16)
        return false;
    for (int32_t w : preferred_by[r]) {
        const RA_Variable& other = RA_VariableTable[w];
        const RA_VarLayer* lw = other.current_layer();
        if (&other == &var || !lw || (lw->var_attr & (RA_VA_DECIDED | RA_VA_NO_REGISTER)) ||
            (other.VarAttr & RA_VA_NO_REGISTER))
            continue;
        if (overlapsPoints(lw, live))
            return true;
    }
    return false;
}

int32_t scanGeneralPass(int32_t c, const RA_Variable& var, const BitSet* live, bool r1_rule, bool mask_test,
                        bool spare_preferred)
{
    for (int32_t i = 0; i < general_length; ++i) {
        const int32_t r = general_order[i];
        if (r == 3 && opt_lopt_allocate_r3_aggressively && !(var.VarAttr & 0x1000))
            continue;
        if (r1_rule && r == 1 && opt_lopt_allocate_caller_reg_across_runtime_call && (var.VarAttr & RA_VA_RUNTIME_CALL))
            continue;
        if (tryRegister(r, RA_KIND_GENERAL, c, var, live, mask_test) &&
            !(spare_preferred && promisedToOther(r, var, live)))
            return r;
    }
    return -1;
}

/* Whether the variable can have a callee-saved register that the renaming
 * after allocation turns into a scratch register: one the layer already
 * uses and is free over its range, or a new one while the layer uses fewer
 * than the block-local allocation leaves of its own (R1 and R7 beside R3).
 * Past that a callee-saved register costs a save and a restore, more than
 * the copy out of a promised register. */
bool calleeWithinRenaming(const RA_Variable& var)
{
    const RA_VarLayer* lv = var.current_layer();
    int32_t taken = 0;
    for (int32_t r = 8; r <= 14; ++r) {
        const BitSet* set = RA_OccupancyOfSlot(slotOf(r, RA_KIND_GENERAL));
        if (!set || BitSet_IsEmpty(set))
            continue;
        if (lv && lv->live_bits && isRegisterFree(r, RA_KIND_GENERAL, RA_CLASS_CALLEE, lv->live_bits))
            return true;
        ++taken;
    }
    return taken < 2;
}

/* Whether the variable's callee-saved entry is still to come in the
 * candidate pass, or is the entry being allocated. */
bool calleeEntryFollows(const RA_Variable& var)
{
    const auto v = (size_t)(&var - &RA_VariableTable[0]);
    return current_entry != -1 && v < callee_entry_of.size() && callee_entry_of[v] >= current_entry;
}

/* The first free register of the order, passing over the ones other
 * variables of the range prefer while another is free. */
int32_t scanGeneral(int32_t c, const RA_Variable& var, const BitSet* live, bool r1_rule, bool mask_test)
{
    const int32_t r = scanGeneralPass(c, var, live, r1_rule, mask_test, true);
    if (r != -1)
        return r;
    /* Every free caller-saved register is one that another variable still
     * waiting arrives in or leaves in.  In a scope without calls a
     * callee-saved register costs nothing once the passes after allocation
     * rename it to a scratch register the function leaves unused, while
     * the other variable pushed out of its own register costs a copy: the
     * variable waits for its callee-saved entry (fold's sum took n's R5
     * and n was copied out of it into R1). */
    if (RA_WaitsForCalleeEntry(var, c))
        return -1;
    return scanGeneralPass(c, var, live, r1_rule, mask_test, false);
}

} // namespace

bool RA_PromisedToOther(int32_t r, const RA_Variable& var, const BitSet* live)
{
    return promisedToOther(r, var, live);
}

bool RA_PromisedToOther(int32_t r, const RA_Variable& var, const RA_LiveSet* live)
{
    return promisedToOther(r, var, live ? RA_LiveSetView(live, 1) : nullptr);
}

bool RA_WaitsForCalleeEntry(const RA_Variable& var, int32_t reg_class)
{
    if (reg_class != RA_CLASS_CALLER || !preferences_kept || !opt_lopt_change_callee_to_caller ||
        !calleeEntryFollows(var))
        return false;
    return calleeWithinRenaming(var);
}

namespace {

void allocateCandidate(int32_t layer, int32_t v, int32_t c)
{
    RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    const bool from_list = RA_LiveRangesAsLists() && lv;
    if (from_list)
        RA_LiveRangeToBitSet(lv);
    allocateVariable(layer, v, lv, c);
    if (from_list && lv->live_bits)
        RA_LiveSetClear(lv->live_bits);
}

/* A piece of a divided narrow variable that found a register gets marks for
 * that register. */
void markIfAllocated(int32_t v, bool narrow)
{
    RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    if (narrow && lv && lv->reg_no != -1 && raVarType(RA_VariableTable[v]) == 0)
        markNarrowExtensions(v, lv, extensionClassOf(RA_VariableTable[v]));
}

/* Marks made before any register is chosen, as if the variable had a
 * callee-saved one; the variables that end in memory or in a call-clobbered
 * register are marked again once that is known. */
void markBeforeAllocation(int32_t layer)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        RA_VarLayer* lv = var.current_layer();
        if (!lv || lv->layer_no != layer || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            continue;
        if (raVarType(var) != 0 || !(extensionClassOf(var) & 0x33u))
            continue;
        const int32_t old = lv->reg_no;
        lv->reg_no = 8;
        markNarrowExtensions(v, lv, extensionClassOf(var));
        lv->reg_no = old;
    }
}

void markCallClobbered(int32_t layer)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        RA_VarLayer* lv = var.current_layer();
        if (!lv || lv->layer_no != layer || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            continue;
        if (raVarType(var) != 0 || lv->reg_no == -1 || !isCallClobberedFor(v, lv->reg_no, lv->reg_type))
            continue;
        if (extensionClassOf(var) & 0x33u)
            markNarrowExtensions(v, lv, extensionClassOf(var));
    }
}

bool isDividable(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    const RA_VarLayer* lv = var.current_layer();
    if (var.type_and_kind & RA_KW_HARD_REGISTER)
        return false;
    if (lv && (lv->var_attr & (RA_VA_DECIDED | RA_VA_NO_REGISTER)))
        return false;
    if (raVarType(var) == 3)
        return false;
    return !(RA_AllocPass == 0 && v == RA_ByRefParamVar);
}

void divideAndRetry(int32_t layer, const AllocCandidate& e)
{
    const int32_t v = e.VarNo;
    if (!isDividable(v))
        return;
    const int32_t before = RA_VariableTable.last;
    const RA_Variable& var = RA_VariableTable[v];
    if (opt_lopt_liverange_divide_level < 1 || (var.ranges && !var.ranges->next)) {
        /* over loop layers a piece cut within its block takes a record in
         * the block's layer, which a value of the whole function, allocated
         * with the root, is not: its registers would be taken there unseen */
        if (RA_LayeredAllocation() && !RA_StaysInOwnLayer(v))
            return;
        if ((var.ranges && var.ranges->next) || (var.VarAttr & RA_VA_PARAMETER) ||
            (var.ranges && (RA_BBlockTable[var.ranges->block_no].flags & RA_BB_FUNC_CALL_EXIT)))
            return;
        divideLocalVariable(v);
    } else if (opt_lopt_liverange_divide_level == 1) {
        divideLiveRange(v);
    } else if (opt_lopt_liverange_divide_level == 2) {
        divideLiveRange(v);
        if (!(RA_VariableTable[v].VarAttr & RA_VA_DIVIDED) && RA_AllocPass == 0 &&
            (RA_VariableTable[v].type_and_kind & RA_KW_CONSTANT))
            divideAtDummyReferences(v);
    }
    allocateCandidate(layer, v, e.RegClass);
    const bool narrow = (extensionClassOf(RA_VariableTable[v]) & 0x33u) != 0;
    markIfAllocated(v, narrow);
    for (int32_t n = before + 1; n <= RA_VariableTable.last; ++n) {
        allocateCandidate(layer, n, e.RegClass);
        markIfAllocated(n, narrow);
    }
}

} // namespace

void initRegisterOrder(void)
{
    general_order = opt_lopt_allocate_r3_aggressively ? general_r3 : general_normal;
    general_length = 14;
    floating_length = 8;
    condition_length = 1;
    dsp_length = 8 - std::min(std::max(opt_lopt_number_of_reserved_DSP, 0), 8);
}

void InitPhysicalRegisterOrder(void) { initRegisterOrder(); }

const int32_t* RA_RegisterOrder(int32_t list, int32_t* length)
{
    switch (list) {
    case 0: *length = general_length; return general_order;
    case 1: *length = floating_length; return floating_pairs;
    case 2: *length = condition_length; return condition_list;
    default: *length = dsp_length; return dsp_list;
    }
}

uint8_t RA_SaveClassOf(int32_t reg_no, uint16_t kind) { return saveClassOf(reg_no, kind); }
void RA_MarkRegisterUsed(int32_t reg_no, uint16_t kind) { setUsed(reg_no, kind); }
BitSet* RA_ScratchSet(int32_t which) { return which == 0 ? scratch_a : scratch_b; }

bool RA_RegisterFreeOver(int32_t reg_no, uint16_t kind, const BitSet* points)
{
    const int32_t slot = slotOf(reg_no, kind);
    return disjoint(RA_OccupancyOfSlot(slot), points) &&
           (kind != RA_KIND_DOUBLE || disjoint(RA_OccupancyOfSlot(slot + 1), points));
}

BitSet* RA_OccupancyOfSlot(int32_t slot) { return occupancy && slot >= 0 && slot < occupancy_slots ? occupancy[slot] : nullptr; }
int32_t RA_OccupancySlotCount(void) { return occupancy_slots; }

bool isRegisterFree(int32_t reg_no, uint16_t kind, int32_t reg_class, const RA_LiveSet* points)
{
    if (!points)
        return isRegisterFree(reg_no, kind, reg_class, (const BitSet*)nullptr);
    const int32_t slot = slotOf(reg_no, kind);
    if (!(saveClassOf(reg_no, kind) & reg_class))
        return false;
    for (int32_t s = slot; s <= slot + (kind == RA_KIND_DOUBLE ? 1 : 0); ++s)
        if (const BitSet* set = RA_OccupancyOfSlot(s); set && RA_LiveSetMeets(set, points))
            return false;
    return true;
}

bool isRegisterFree(int32_t reg_no, uint16_t kind, int32_t reg_class, const BitSet* points)
{
    const int32_t slot = slotOf(reg_no, kind);
    if (!(saveClassOf(reg_no, kind) & reg_class))
        return false;
    if (!disjoint(RA_OccupancyOfSlot(slot), points))
        return false;
    return kind != RA_KIND_DOUBLE || disjoint(RA_OccupancyOfSlot(slot + 1), points);
}

void occupyRegister(const RA_LiveSet* points, int32_t reg_no, uint16_t kind)
{
    if (!points)
        return;
    const int32_t slot = slotOf(reg_no, kind);
    for (int32_t s = slot; s <= slot + (kind == RA_KIND_DOUBLE ? 1 : 0); ++s)
        if (BitSet* set = RA_OccupancyOfSlot(s))
            RA_LiveSetUnionInto(set, points);
}

void occupyRegister(const BitSet* points, int32_t reg_no, uint16_t kind)
{
    const int32_t slot = slotOf(reg_no, kind);
    unionInto(RA_OccupancyOfSlot(slot), points);
    if (kind == RA_KIND_DOUBLE)
        unionInto(RA_OccupancyOfSlot(slot + 1), points);
}

void occupyRegisterRanges(const RA_LiveRangeCell* ranges, int32_t reg_no, uint16_t kind)
{
    const int32_t slot = slotOf(reg_no, kind);
    for (const RA_LiveRangeCell* c = ranges; c; c = c->next)
        for (int32_t s = slot; s <= slot + (kind == RA_KIND_DOUBLE ? 1 : 0); ++s)
            if (BitSet* set = RA_OccupancyOfSlot(s))
                BitSet_AddRange(set, (uint32_t)c->from, (uint32_t)c->to);
}

void setPreferredOccupancy(const RA_PreferredReg* entries, bool release)
{
    for (const RA_PreferredReg* e = entries; e; e = e->next) {
        const uint16_t kind = (uint16_t)(e->type_and_weight & 0xFFFFu);
        const uint32_t sub_kind = (e->type_and_weight >> 16) & 0xFu;
        if (sub_kind != 1 || e->ppoint == -1 || e->reg_no == -1)
            continue;
        const int32_t slot = slotOf(e->reg_no, kind);
        for (int32_t s = slot; s <= slot + (kind == RA_KIND_DOUBLE ? 1 : 0); ++s)
            if (BitSet* set = RA_OccupancyOfSlot(s); set && (uint32_t)e->ppoint < BitSet_Size(set)) {
                if (release)
                    BitSet_Remove(set, (uint32_t)e->ppoint);
                else
                    BitSet_Add(set, (uint32_t)e->ppoint);
            }
    }
}

namespace {

bool savedOrRestored(const RA_VarLayer* record)
{
    for (const RA_Reference* r = record->first_ref; r; r = r->next_of_var)
        if (raRefHas(r, RA_ATTR_RESTORE | RA_ATTR_SAVE))
            return true;
    return false;
}

} // namespace

bool crossesCall(const RA_VarLayer* record)
{
    if (!record || !record->live_bits)
        return false;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        if (call.layer_no == record->layer_no && !isBarrier(call.call) &&
            call.ppoint_no >= 0 && RA_LiveSetContains(record->live_bits, (uint32_t)call.ppoint_no))
            return true;
    }
    return false;
}

bool isCallClobberedFor(int32_t, int32_t reg_no, uint16_t kind) { return (saveClassOf(reg_no, kind) & 0x10) != 0; }

int32_t chooseRegister(int32_t layer, int32_t v, RA_VarLayer* record, int32_t c, uint16_t* kind_out)
{
    const RA_Variable& var = RA_VariableTable[v];
    const BitSet* live = record->live_bits ? RA_LiveSetView(record->live_bits, 0) : nullptr;
    /* without an FPU no register holds a double, not even a preferred or a
     * shared one: it stays in memory, and its block temporaries travel as
     * word pairs */
    if (raVarType(var) == 2 && !MD_CpuHasFpu()) return -1;
    if (layer != 0 && record->reg_no != -1 && isRegisterFree(record->reg_no, record->reg_type, c, live)) {
        *kind_out = record->reg_type;
        return record->reg_no;
    }
    const RA_PreferredReg* previous = nullptr;
    for (const RA_PreferredReg* e = record->preferred; e; e = e->next) {
        const uint16_t kind = (uint16_t)(e->type_and_weight & 0xFFFFu);
        if (previous && previous->reg_no == e->reg_no && (previous->type_and_weight & 0xFFFFu) == kind) {
            previous = e;
            continue;
        }
        previous = e;
        if (e->reg_no == -1 || ((e->type_and_weight >> 16) & 0xFu) == 2)
            continue;
        if (!RA_RegFitsMask(e->reg_no, var.dsp_mask) || (saveClassOf(e->reg_no, kind) & 0x01))
            continue;
        if (isRegisterFree(e->reg_no, kind, c, live)) {
            *kind_out = kind;
            return e->reg_no;
        }
    }
    if (opt_lopt_single_layer && !(var.VarAttr & RA_VA_NO_REGISTER)) {
        const int32_t shared = shareBoundRegister(v, layer, c, kind_out);
        if (shared != -1)
            return shared;
    }
    if (raVarType(var) == 0)
        if (const int32_t joined = copyPartnerRegister(v, record, c);
            joined != -1 && RA_RegFitsMask(joined, var.dsp_mask)) {
            *kind_out = RA_KIND_GENERAL;
            return joined;
        }
    int32_t r = -1;
    switch (raVarType(var)) {
    case 0:
        r = scanGeneral(c, var, live, true, true);
        *kind_out = RA_KIND_GENERAL;
        return r;
    case 1:
        if (!MD_CpuHasFpu()) {
            *kind_out = RA_KIND_GENERAL;
            return scanGeneral(c, var, live, false, false);
        }
        for (int32_t i = 0; i < floating_length; ++i)
            for (uint16_t half : {RA_KIND_FIRST_HALF, RA_KIND_SECOND_HALF})
                if ((saveClassOf(floating_pairs[i], half) & c) && isRegisterFree(floating_pairs[i], half, c, live)) {
                    *kind_out = half;
                    return floating_pairs[i];
                }
        return -1;
    case 2:
        for (int32_t i = 0; i < floating_length; ++i) {
            const int32_t d = floating_pairs[i];
            if ((saveClassOf(d, RA_KIND_FIRST_HALF) & c) && (saveClassOf(d, RA_KIND_SECOND_HALF) & c) &&
                isRegisterFree(d, RA_KIND_DOUBLE, c, live)) {
                *kind_out = RA_KIND_DOUBLE;
                return d;
            }
        }
        return -1;
    case 3:
        *kind_out = RA_KIND_GENERAL;
        return isRegisterFree(17, RA_KIND_GENERAL, c, live) ? 17 : -1;
    case 6: case 7: case 8: {
        const uint16_t kind = raVarType(var) == 6 ? RA_KIND_DSP_DATA : RA_KIND_DSP_ACCUM;
        for (int32_t i = 0; i < dsp_length; ++i)
            if (tryRegister(dsp_list[i], kind, c, var, live, true)) {
                *kind_out = kind;
                return dsp_list[i];
            }
        return -1;
    }
    default:
        physicalError(__LINE__, "variable's type is strange");
    }
}

void allocateVariable(int32_t layer, int32_t v, RA_VarLayer* record, int32_t c)
{
    if (!record || (record->var_attr & RA_VA_DECIDED))
        return;
    const RA_Variable& var = RA_VariableTable[v];
    if ((var.VarAttr & RA_VA_NO_REGISTER) || (record->var_attr & RA_VA_NO_REGISTER)) {
        record->var_attr |= RA_VA_DECIDED;
        record->reg_no = -1;
        record->reg_type = 1;
        return;
    }
    setPreferredOccupancy(record->preferred, true);
    uint16_t kind = 1;
    int32_t r = chooseRegister(layer, v, record, c, &kind);
    setPreferredOccupancy(record->preferred, false);
    /* The save and restore marks of a value placed per layer are its whole
     * function's: a save after a definition in one layer feeds a restore in
     * another.  Only a register that calls preserve keeps them idle. */
    if (r != -1 && RA_PlacedPerLayer(v) && isCallClobberedFor(v, r, kind) &&
        (crossesCall(record) || savedOrRestored(record)))
        r = -1;
    if (r != -1) {
        record->var_attr |= RA_VA_DECIDED;
        /* A value in a caller-saved register across calls is saved and
         * restored around them: its range shrinks to what the marks leave,
         * and the runtime routines that spare the register need neither. */
        if (opt_lopt_single_layer && opt_lopt_recalc_liverange_when_allocate_caller_reg &&
            isCallClobberedFor(v, r, kind) && crossesCall(record)) {
            if (opt_lopt_reg_anl_for_runtime)
                RecomputeRuntimeCallMarks(v, record, r, kind, 1);
            RecomputeVariableLiveRange(v, 1);
            if (RA_LiveRangesAsLists()) {
                if (record->live_bits)
                    RA_LiveSetClear(record->live_bits);
                RA_LiveRangeToBitSet(record);
            }
        }
        occupyRegister(record->live_bits, r, kind);
        setUsed(r, kind);
    }
    record->reg_no = r;
    record->reg_type = r == -1 ? 1 : kind;
}

void recordBlockExitRegs(int32_t layer)
{
    block_exit_regs = nullptr;
    const int32_t reserved = std::min(std::max(RA_ReservedGR(), 0), 12);
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (b.layer_no != layer || b.last_ppoint < 0)
            continue;
        BlockExitRegs* record = nullptr;
        for (int32_t i = 0; i < reserved; ++i) {
            const int32_t r = ReservedGRList ? ReservedGRList[i].reg_no : -1;
            if (r == -1)
                continue;
            const BitSet* set = RA_OccupancyOfSlot(slotOf(r, RA_KIND_GENERAL));
            if (!set || (uint32_t)b.last_ppoint >= BitSet_Size(set) || !BitSet_Contains(set, (uint32_t)b.last_ppoint))
                continue;
            if (!record) {
                record = (BlockExitRegs*)AllocSectionMemZero(RA_MemFunction, sizeof(BlockExitRegs));
                record->Block = b.block;
                record->Regs = BitSet_New((uint32_t)reserved, RA_MemFunction);
                record->next = block_exit_regs;
                block_exit_regs = record;
            }
            BitSet_Add(record->Regs, (uint32_t)i);
        }
    }
}

BlockExitRegs* findBlockExitRegs(const BBlock* block)
{
    for (BlockExitRegs* r = block_exit_regs; r; r = r->next)
        if (r->Block == block)
            return r;
    return nullptr;
}

void allocateLayer(RA_Layer* node)
{
    if (!node)
        return;
    if (!(opt_lopt_single_layer && node == RA_LayerRoot)) {
        const int32_t layer = RA_LayerNoOf(node);
        RA_EnterLayer(layer);
        RA_CarryOuterRegisters(layer);
        /* over loop layers the root takes the values of the whole function,
         * over the points of every layer; a later layer finds their
         * registers taken */
        const bool layered = RA_LayeredAllocation();
        const bool whole = layered && node == RA_LayerRoot;
        const uint32_t points =
            (uint32_t)(layered ? RA_WidestLayerPoints() : RA_LayerTable[layer].last_ppoint + 2);
        scratch_a = BitSet_New(points, physical_section);
        scratch_b = BitSet_New(points, physical_section);
        for (int32_t s = 0; s < occupancy_slots; ++s)
            occupancy[s] = BitSet_New(points, live_range_section);
        for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
            const RA_Call& call = RA_CallTable[c];
            if ((call.layer_no == layer || whole) && call.call && IL_Kind(call.call) == IL_MACHINE_CALL &&
                (IL_Word(call.call, LIL_WORD_CALL_FLAGS) & 0x8000))
                for (int32_t s = 0; s < occupancy_slots; ++s)
                    BitSet_Add(occupancy[s], (uint32_t)call.ppoint_no);
        }
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
            RA_Variable& var = RA_VariableTable[v];
            if (var.type_and_kind & RA_KW_HARD_REGISTER) {
                RA_VarLayer* lv = var.current_layer();
                const int32_t r = (int32_t)var.value;
                const uint16_t kind = (uint16_t)(var.value_detail & 0xFFFF);
                if (lv && r >= 0) {
                    if (RA_LiveRangesAsLists())
                        occupyRegisterRanges(lv->live_list, r, kind);
                    else
                        occupyRegister(lv->live_bits, r, kind);
                    setUsed(r, kind);
                }
            } else if (!(var.type_and_kind & RA_KW_NOT_ALLOCATED)) {
                const RA_VarLayer* lv = var.current_layer();
                if (layered && !whole && lv && lv->reg_no != -1 && lv->layer_no == RA_LayerNoOf(RA_LayerRoot) &&
                    !RA_PlacedPerLayer(v))
                    occupyRegister(lv->live_bits, lv->reg_no, lv->reg_type);
                ComputeVariableProfit(v);
            }
        }
        if (whole)
            for (int32_t l = 0; l <= RA_LayerTable.last; ++l)
                setPreferredOccupancy(RA_LayerTable[l].preferred, false);
        else
            setPreferredOccupancy(RA_LayerTable[layer].preferred, false);
        collectPreferences(layer);
        BuildProfitList(layer);
        int32_t count = 0;
        const AllocCandidate* list = RA_Candidates(&count);
        markBeforeAllocation(layer);
        callee_entry_of.assign((size_t)(RA_VariableTable.last + 1), -1);
        for (int32_t i = 0; i < count; ++i)
            if (list[i].RegClass == RA_CLASS_CALLEE && list[i].VarNo >= 0 &&
                (size_t)list[i].VarNo < callee_entry_of.size())
                callee_entry_of[(size_t)list[i].VarNo] = i;
        for (int32_t i = 0; i < count; ++i) {
            current_entry = i;
            allocateCandidate(layer, list[i].VarNo, list[i].RegClass);
        }
        current_entry = -1;
        /* the root of one layer is empty; over loop layers it holds values */
        if (node != RA_LayerRoot || whole)
            markCallClobbered(layer);
        /* over loop layers a value of this layer, or this layer's record
         * of a value placed per layer, is cut in this layer: its pieces,
         * one block each, stay in this layer and its points and meet no
         * edge.  A value of the whole function is cut in the root, whose
         * records hold the points of every layer; its pieces stay there. */
        for (int32_t i = 0; i < count; ++i)
            divideAndRetry(layer, list[i]);
        FlushProfitSection();
        if (opt_lopt_reg_dump) {
            writeRegReport(layer, RA_FirstRegReport);
            RA_FirstRegReport = false;
        }
        recordBlockExitRegs(layer);
    }
    for (RA_Layer* child = node->first_child; child; child = child->next_sibling)
        allocateLayer(child);
}

void PhysicalRegisterAllocate(void)
{
    CreateMemSection(&physical_section, "&ra_MemPhysical");
    occupancy_slots = RA_REG_TABLE_ROWS + 2;
    occupancy = (BitSet**)AllocSectionMemArrayZero(physical_section, occupancy_slots, sizeof(BitSet*));
    CreateMemSection(&live_range_section, "&ra_MemLiveRange");
    CreateProfitSection();
    CreateDataFlowSections();
    if (opt_lopt_reg_dump)
        RA_RaiseFirstRegReport();
    if (opt_lopt_alloc_packed_deployment && RA_AllocPass == 0)
        markPackedAccesses();
    if (RA_AllocPass == 0)
        reservePackedRuntimeRegisters();
    RA_GatherWholeFunctionValues();
    allocateLayer(RA_LayerRoot);
    if (opt_lopt_gra_spill_info || opt_back_diagnosis)
        collectSpillStats();
    if (RA_AllocPass == 0 && opt_lopt_single_layer && opt_lopt_gra_reallocate && !opt_lopt_all_spill) {
        RA_ReallocateInnermostLoops();
        if (opt_lopt_reg_dump)
            writeRegReport(1, true);
    }
    if (RA_AssignmentInspector)
        RA_AssignmentInspector(0);
    RA_ShareSpillSlots();
    writeBackLayer(RA_LayerRoot);
    RA_InsertLayerTransfers();
    if (opt_lopt_gra_spill_info)
        writeSpillReport();
    DeleteDataFlowSections();
    DeleteProfitSection();
    DeleteMemSection(live_range_section);
    live_range_section = nullptr;
    DeleteMemSection(physical_section);
    physical_section = nullptr;
    occupancy = nullptr;
    occupancy_slots = 0;
}
