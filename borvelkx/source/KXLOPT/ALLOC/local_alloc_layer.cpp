/*
 * Layered local register allocation (lopt,new_local_alloc).  The allocator's
 * records are rebuilt after global allocation; every value that global
 * allocation left without a register is allocated once, at its first
 * reference in block and point order, for its live range in the layer.  The
 * registers that register-bound values and fixed uses hold are kept in one
 * occupancy set per register over the layer's points, so every interference
 * test is a bit-set test.  A value first tries the reserved lists, then the
 * block's candidate list (the registers global allocation left free, cheapest
 * first), and last takes a register from a register-bound value for its
 * block, which the spill step then keeps in a frame slot there.
 */
#include "KXLOPT/ALLOC/local_alloc_layer.h"

#include <algorithm>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

#define LA_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

// One state object serves the whole phase. LocalRegisterAlloc resets it at entry and exit,
// set_up_layer refills the per-layer fields, and allocate_block the per-block ones. The pickers
// read it instead of taking parameters, so a helper called outside that order would work on the
// numbers of another layer or block.
LA_LayerState LA_Layer;

namespace {

// Sets built in this section end with the flush in allocate_layer. The pointers left in in_layer
// are stale from then on, until find_live_in_layer replaces them at the start of the next layer.
MemSection* live_range_section; /* "&ra_MemLiveRange", flushed per layer */

[[noreturn]] void fail(int line, const char* text) { LogicalError(LA_SOURCE, line, 1, text, nullptr); }

RA_Variable& var_of(int32_t v) { return RA_VariableTable[v]; }
bool is_bound(const RA_Variable& v) { return (v.type_and_kind & RA_KW_HARD_REGISTER) != 0; }
int32_t bound_reg(const RA_Variable& v) { return (int32_t)v.value; }
// The low 16 bits of value_detail hold the kind. Passing it through laKindOf makes a general
// register compare equal whatever kind was recorded for it.
int32_t bound_kind(const RA_Variable& v) { return laKindOf((int32_t)v.value, v.value_detail & 0xFFFF); }

/* The register class of local allocation: a single float is general on a
 * processor without a floating-point unit. */
int32_t class_of(const RA_Variable& v)
{
    const int32_t c = raVarType(v);
    return c == 1 && !MD_CpuHasFpu() ? 0 : c;
}

/* Over loop layers a value of several layers has one record, in the first
 * of them, whose live set holds its points in each layer's own numbering:
 * each layer takes the value's live set over its own blocks, made for it
 * (in_layer), and sees every value that lives there, of whatever layer its
 * record is.  Over one layer every record is the layer's, and its live set
 * is the one the data flow made. */
bool layered(void) { return !opt_lopt_single_layer; }
bool seen_in_layer(const RA_VarLayer* R) { return R && (layered() || R->layer_no == LA_Layer.layer_no); }
std::vector<BitSet*> in_layer; /* by VarNo, over the current layer's points */

BitSet* sized_copy(const BitSet* live);
BitSet* sized_copy(const RA_LiveSet* live);

/* The points of the current layer at which the variable lives. */
BitSet* live_in_layer(int32_t v, const RA_VarLayer* R)
{
    if (!layered())
        return R && R->live_bits ? sized_copy(R->live_bits) : nullptr;
    return (size_t)v < in_layer.size() && in_layer[(size_t)v] ? sized_copy(in_layer[(size_t)v]) : nullptr;
}

// A point beyond the end of the stored set counts as not living there. Over loop layers the answer
// comes from in_layer and the record R is not consulted.
bool lives_at(int32_t v, const RA_VarLayer* R, int32_t p)
{
    if (!layered())
        return R->live_bits && RA_LiveSetContains(R->live_bits, (uint32_t)p);
    const BitSet* s = (size_t)v < in_layer.size() ? in_layer[(size_t)v] : nullptr;
    return s && (uint32_t)p < BitSet_Size(s) && BitSet_Contains(s, (uint32_t)p);
}

void find_live_in_layer(int32_t L)
{
    // With a single layer the vector stays empty, so the size checks in the readers turn each
    // lookup into "no set" without a separate test.
    in_layer.assign(layered() ? (size_t)RA_VariableTable.last + 1 : 0, nullptr);
    for (size_t v = 0; v < in_layer.size(); ++v) {
        if (!RA_VariableTable[(int32_t)v].current_layer())
            continue;
        // A scratch record receives the live range over this layer's blocks. Its bits are copied
        // to the layer's size, so LA_Layer.points must be set before this runs.
        RA_VarLayer* part = RA_NewLayerRecord(L);
        BuildVarLiveRangeInLayer((int32_t)v, part);
        if (part->live_bits)
            in_layer[v] = sized_copy(part->live_bits);
    }
}

int32_t point_of(const RA_Reference* r) { return r ? r->ppoint_no : -1; }
// Bit 4 of the reference kind marks a definition and bit 2 a use. Kind 4 passes, while kind 6,
// which reads the old value as well, does not.
bool pure_def(const RA_Reference* r) { return (raRefKind(r) & 4u) && !(raRefKind(r) & 2u); }

int32_t unit_of(int32_t reg_no, int32_t kind) { return RegTable[regTableIndex(reg_no, kind)].unit; }

/* The occupancy units of a register: one, or the two halves of a double. */
int32_t units_of(int32_t reg_no, int32_t kind, int32_t out[2])
{
    if (kind == RA_ID_DOUBLE) {
        out[0] = unit_of(reg_no, RA_ID_EVEN);
        out[1] = unit_of(reg_no, RA_ID_ODD);
        return 2;
    }
    out[0] = unit_of(reg_no, kind);
    return 1;
}

// The bounds are clamped to the layer, and an inverted range yields an empty set. reserved_fits
// relies on this: for a range of one point it asks for first + 1 to first, and the empty set meets
// no occupancy.
BitSet* range_set(int32_t first, int32_t last)
{
    BitSet* s = BitSet_New(LA_Layer.points, live_range_section);
    if (first < 0)
        first = 0;
    if (last >= (int32_t)LA_Layer.points)
        last = (int32_t)LA_Layer.points - 1;
    if (first <= last)
        BitSet_AddRange(s, (uint32_t)first, (uint32_t)last);
    return s;
}

/* A record's live set in the layer's size (records made before the layer was
 * finished may be shorter). */
BitSet* sized_copy(const BitSet* live)
{
    BitSet* s = BitSet_New(LA_Layer.points, live_range_section);
    if (live)
        for (uint32_t i = 0; i < BitSet_Size(live) && i < LA_Layer.points; ++i)
            if (BitSet_Contains(live, i))
                BitSet_Add(s, i);
    return s;
}

BitSet* sized_copy(const RA_LiveSet* live)
{
    BitSet* s = BitSet_New(LA_Layer.points, live_range_section);
    if (live) {
        const uint32_t end = std::min(RA_LiveSetSize(live), (uint32_t)LA_Layer.points);
        // The live set stores a window of 32-bit words, so the scan covers that window and stops
        // at the layer's end. With first_word 2 and word_count 1 it looks at points 64 to 95.
        for (uint32_t i = live->first_word * 32; i < end && i < (live->first_word + live->word_count) * 32; ++i)
            if (RA_LiveSetContains(live, i))
                BitSet_Add(s, i);
    }
    return s;
}

// Yields how many entries of the reserved general list may be used in this layer. The list is
// shortened when registers 1 to 3 are marked as used, but just for short lists: with raw 4 and R1,
// R2 and R3 all used, n goes 4, 3, 2, 1, while a raw length of 5 stays 5.
int32_t revised_gr_length(void)
{
    const int32_t raw = std::clamp(RA_ReservedGR(), 0, 12);
    if (!opt_lopt_revise_number_of_local_reg)
        return raw;
    int32_t n = raw;
    if (n == 4 && RA_UsesR2)
        n = 3;
    // These tests look at raw and not at n, so an earlier deduction does not switch off a later
    // one.
    if (raw >= 2 && raw <= 4 && RA_UsesR1)
        --n;
    if (raw >= 1 && raw <= 4 && RA_UsesR3)
        --n;
    return n < 0 ? 0 : n;
}

bool general_marked(int32_t reg_no)
{
    return (reg_no == 1 && RA_UsesR1) || (reg_no == 2 && RA_UsesR2) || (reg_no == 3 && RA_UsesR3);
}

/* --- Reserved pickers in the layer ---------------------------------------------------- */

bool reserved_fits(int32_t reg_no, int32_t kind, int32_t var_no, int32_t first, int32_t last)
{
    // Occupancy is tested from the point after first, so a register whose old value is last read
    // at the defining point can be reused for the result. Calls are tested over the full range.
    // For 10 to 14, occupancy is checked at 11 to 14 and calls at 10 to 14.
    BitSet* range = range_set(first + 1, last);
    if (!laOccupancyDisjoint(reg_no, kind, range))
        return false;
    BitSet* held = range_set(first, last);
    return laSurvivesCalls(reg_no, kind, var_no, held);
}

// The variable being allocated, handed to laSurvivesCalls so that a call which defines this very
// value does not count against it. allocate_local_range sets it and puts it back to -1.
int32_t current_var = -1;

/* The registers that the floating subtraction, division or multiply-and-add
 * defining the current value reads after the operand it overwrites: one of
 * them left at the defining point is not passed on to the result, which the
 * instruction would write before reading the operand. */
struct HeldOperand {
    int32_t reg_no, kind;
};
HeldOperand held_operands[2];
int32_t held_operand_count;

void note_held_operands(const RA_VarLayer* R, int32_t first)
{
    held_operand_count = 0;
    // The operands are found from the first reference: its node must be the target of an
    // assignment whose source is one of the listed float operations. Anything else leaves the
    // count at zero and restricts nothing.
    ILNode* def = R->first_ref ? R->first_ref->node : nullptr;
    ILNode* assign = def ? IL_Parent(def) : nullptr;
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != def || !IL_Op(assign, 2))
        return;
    ILNode* source = IL_Op(assign, 2);
    int from = 0, to = -1;
    switch (IL_Kind(source)) {
    case IL_FLOAT_SUB: case IL_FLOAT_DIV: from = to = 2; break;
    case IL_FLOAT_MPY_ADDSUB: from = 1; to = 2; break; /* the addend is overwritten */
    default: return;
    }
    for (int i = from; i <= to; ++i) {
        const ILNode* leaf = IL_Op(source, i);
        HeldOperand h{-1, 0};
        // An operand leaf is either a register already, or a value whose register stands in its
        // current record. The second case is found by matching the leaf's node among the
        // references at the defining point; an operand with no register yet is not recorded.
        if (leaf && (IL_Kind(leaf) == IL_REG || IL_Kind(leaf) == IL_OPT_REG) && raRegOfAnyLeaf(leaf, &h.reg_no, &h.kind)) {
            h.kind = laKindOf(h.reg_no, h.kind);
        } else {
            for (const RA_Reference* r = RA_LayerTable[LA_Layer.layer_no].ppoints[first].first_ref; r; r = r->next_at_point)
                if (r->node == leaf && var_of(r->var_no).current_layer() && var_of(r->var_no).current_layer()->reg_no != -1) {
                    h.reg_no = var_of(r->var_no).current_layer()->reg_no;
                    h.kind = var_of(r->var_no).current_layer()->reg_type;
                }
        }
        if (h.reg_no != -1)
            held_operands[held_operand_count++] = h;
    }
}

/* A half of a double register and the whole register overlap. */
bool held_by_operand(int32_t reg_no, int32_t kind)
{
    for (int32_t i = 0; i < held_operand_count; ++i) {
        const HeldOperand& h = held_operands[i];
        if (h.reg_no == reg_no && (h.kind == kind || h.kind == RA_ID_DOUBLE || kind == RA_ID_DOUBLE))
            return true;
    }
    return false;
}

int32_t pick_fr(int32_t first, int32_t last, bool pair, int32_t* kind)
{
    // ReservedFRList holds two entries per double register, the even half at an even index and the
    // odd half after it. A length of 2 thus means four entries; a pair steps by two and needs both
    // entries of a register.
    const int32_t length = 2 * LA_Layer.fr_length;
    for (int32_t i = 0; i < length; i += pair ? 2 : 1) {
        ReservedReg& e = ReservedFRList[i];
        const int32_t k = pair ? RA_ID_DOUBLE : (i % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD);
        // The occupant field is the last point of the range an entry was given to. Equality is
        // accepted, so an entry busy until point 12 can serve a range that begins at 12.
        if (e.occupant > first || (pair && (i + 1 >= length || ReservedFRList[i + 1].occupant > first)))
            continue;
        if (held_by_operand(e.reg_no, k))
            continue;
        if (!reserved_fits(e.reg_no, k, current_var, first, last))
            continue;
        e.occupant = last;
        if (pair)
            ReservedFRList[i + 1].occupant = last;
        // Both records are updated: occupant speeds up the choice inside the block, while the
        // occupancy bits make the range visible to the other pickers and to later blocks.
        laOccupyRange(e.reg_no, k, first, last);
        *kind = k;
        return e.reg_no;
    }
    return -1;
}

int32_t pick_dsp(int32_t first, int32_t last, bool accumulators, int32_t* kind)
{
    for (int32_t i = 0; i < LA_Layer.dsp_length; ++i) {
        ReservedReg& e = ReservedDSPList[i];
        // An accumulator request can be met by registers 71 and 72 alone; the other entries of the
        // reserved DSP list are passed over.
        if (accumulators && e.reg_no != 71 && e.reg_no != 72)
            continue;
        const int32_t k = accumulators ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
        if (!laMaskAllows(e.reg_no) || e.occupant > first || !reserved_fits(e.reg_no, k, current_var, first, last))
            continue;
        e.occupant = last;
        laOccupyRange(e.reg_no, k, first, last);
        *kind = k;
        return e.reg_no;
    }
    return -1;
}

/* --- Block candidates ------------------------------------------------------------------- */

int32_t list_of_kind(int32_t kind) { return kind == RA_ID_WHOLE ? 0 : (kind & 0x40) ? 2 : 1; }

// Fills the three candidate lists of a block in one go. A base cost is taken per register, the
// cost of the bound values living in the block is added, reserved registers are struck out, and
// the lists are sorted. A negative priority means the register must not be taken, and later steps
// keep it negative.
void build_block_candidates(int32_t bb)
{
    // The negative base entries keep registers 0 and 15 off the usable part of the list, because
    // the later additions apply to priorities of zero or more.
    static const double general_base[16] = {-1, 1, 3, 0, 4, 5, 6, 2, 17, 8, 9, 10, 11, 12, 13, -1};
    static const double floating_base[8] = {4, 4, 8, 8, 3, 3, 2, 2};
    std::vector<LA_Candidate> lists[3];
    for (int32_t r = 0; r < 16; ++r) {
        double p = general_base[r];
        if (general_marked(r))
            p = -1;
        const uint8_t usage = RegTable[regTableIndex(r, RA_ID_WHOLE)].usage;
        if (usage == MD_USAGE_NEVER || usage == MD_USAGE_LOCAL_SCRATCH)
            p = -1;
        lists[0].push_back({r, p});
    }
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t r = RA_NO_DR0 + i;
        double p = floating_base[i];
        if (RegTable[regTableIndex(r, RA_ID_DOUBLE)].usage == MD_USAGE_NEVER)
            p = -1;
        lists[1].push_back({r, p});
    }
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t r = RA_NO_X0 + i;
        lists[2].push_back({r, RegTable[regTableIndex(r, r == 71 || r == 72 ? RA_ID_DSP_ACCUM : RA_ID_DSP32)].usage ==
                                           MD_USAGE_NEVER
                                   ? -1.0
                                   : (double)i});
    }
    /* a register whose bound value is referenced here is dearer the more the
     * block uses it */
    const RA_BBlock& block = RA_BBlockTable[bb];
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        const RA_Variable& var = var_of(v);
        if (!is_bound(var) || !seen_in_layer(var.current_layer()))
            continue;
        const RA_RangeList* span = RA_BlockRangeOfVariable(bb, &var);
        if (!span)
            continue;
        const int32_t reg = bound_reg(var), kind = bound_kind(var);
        const uint16_t attribute = RegTable[regTableIndex(reg, kind)].attribute;
        if (!(attribute & (MD_ATTR_GENERAL | MD_ATTR_SINGLE | MD_ATTR_DOUBLE | MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM)))
            continue;
        int32_t list = -1;
        switch (kind) {
        case RA_ID_WHOLE: list = 0; break;
        case RA_ID_EVEN: case RA_ID_ODD: case RA_ID_DOUBLE: list = 1; break;
        case RA_ID_DSP_CLASS0: case RA_ID_DSP32: case RA_ID_DSP_ACCUM: list = 2; break;
        default: fail(__LINE__, "");
        }
        // The added cost is the number of points at which the value lives times its weight, where
        // the weight is its references plus one each for being in ReachIn and LiveOut. Six points,
        // two references and membership in ReachIn alone give 6 * 3 = 18, so register 4 with base
        // 4 ends at 22.
        int32_t n = 0;
        for (int32_t p = block.first_ppoint; p <= block.last_ppoint; ++p)
            if (p >= 0 && lives_at(v, var.current_layer(), p))
                ++n;
        int32_t refs = 0;
        for (const RA_Reference* r = span->head_in_block; r; r = r->next_of_var) {
            ++refs;
            if (r == span->tail_in_block)
                break;
        }
        const auto in_set = [v](const BitSet* s) {
            // The block sets number variables from RA_ChunkBase. For a variable below the base the
            // unsigned difference becomes huge, and the size test rejects it before the set is
            // read.
            return s && (uint32_t)(v - RA_ChunkBase) < BitSet_Size(s) && BitSet_Contains(s, (uint32_t)(v - RA_ChunkBase));
        };
        const double w = refs + (in_set(block.ReachIn) ? 1 : 0) + (in_set(block.LiveOut) ? 1 : 0);
        for (LA_Candidate& c : lists[list])
            if (c.reg_no == reg && c.priority >= 0)
                c.priority += n * w;
    }
    /* the reserved registers: the reserved pickers have tried them */
    for (int32_t i = 0; i < LA_Layer.gr_length; ++i)
        for (LA_Candidate& c : lists[0])
            if (c.reg_no == ReservedGRList[i].reg_no)
                c.priority = -1;
    for (int32_t i = 0; i < 2 * LA_Layer.fr_length; ++i)
        for (LA_Candidate& c : lists[1])
            if (c.reg_no == ReservedFRList[i].reg_no)
                c.priority = -1;
    for (int32_t i = 0; i < LA_Layer.dsp_length; ++i)
        for (LA_Candidate& c : lists[2])
            if (c.reg_no == ReservedDSPList[i].reg_no)
                c.priority = -1;
    for (int32_t l = 0; l < 3; ++l) {
        // Usable registers come first in rising cost, and unusable ones compare as equal to each
        // other, which keeps the ordering consistent. The sort is stable, so registers of equal
        // cost keep their register order and the choice is repeatable.
        std::stable_sort(lists[l].begin(), lists[l].end(), [](const LA_Candidate& a, const LA_Candidate& b) {
            if ((a.priority >= 0) != (b.priority >= 0))
                return a.priority >= 0;
            return a.priority >= 0 && a.priority < b.priority;
        });
        LA_Layer.candidates[l][(size_t)bb] = lists[l];
        LA_Layer.candidates_built[l][(size_t)bb] = true;
    }
}

const std::vector<LA_Candidate>& candidates_of(int32_t bb, int32_t kind)
{
    if (bb < 0 || (size_t)bb >= LA_Layer.candidates[0].size())
        fail(__LINE__, "");
    const int32_t l = list_of_kind(kind);
    // Lists are built at the first request for a block and kept. Since the build fills the three
    // lists together, a request for one kind also readies the others.
    if (!LA_Layer.candidates_built[l][(size_t)bb])
        build_block_candidates(bb);
    return LA_Layer.candidates[l][(size_t)bb];
}

/* --- One variable ---------------------------------------------------------------------- */

int32_t pick_reserved_gr(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t step = 0; step < length; ++step) {
        // The scan wraps round from start so that no entry is missed. With start 1 and length 3 it
        // visits entries 1, 2 and 0. Callers pass start 0 when the length is 0, and the loop then
        // does nothing.
        ReservedReg& e = ReservedGRList[(start + step) % length];
        if (general_marked(e.reg_no) || !laMaskAllows(e.reg_no) || e.occupant > first ||
            !reserved_fits(e.reg_no, RA_ID_WHOLE, current_var, first, last))
            continue;
        e.occupant = last;
        laOccupyRange(e.reg_no, RA_ID_WHOLE, first, last);
        *kind = RA_ID_WHOLE;
        return e.reg_no;
    }
    return -1;
}

// Takes one general value off the pressure that set_up_layer counted for it between its first and
// last reference. allocate_block reads the array at the start of a block, so this affects the
// blocks that follow.
void lower_pressure(int32_t first, int32_t last)
{
    for (int32_t p = std::max(first, 0); p <= last && (size_t)p < LA_Layer.pressure.size(); ++p)
        --LA_Layer.pressure[(size_t)p];
}

int32_t block_of_point(int32_t p) { return RA_LayerTable[LA_Layer.layer_no].ppoints[p].block_no; }

// Finds a register for a value that has none and stores it in the record. The attempts go from
// cheap to costly: a shared chain register, the reserved lists, the block's candidates, a DSP
// register dying here, and finally eviction. class_mask, current_var and the held operands are set
// for the pickers first and reset at the end, so they do not leak into the next value.
void allocate_local_range(RA_VarLayer* R, int32_t v, int32_t first, int32_t last)
{
    RA_Variable& var = var_of(v);
    const int32_t cls = class_of(var);
    LA_Layer.class_mask = var.dsp_mask;
    current_var = v;
    note_held_operands(R, first);
    int32_t reg = -1, kind = 0;
    bool chained = false;
    // Sharing is tried just for general values in a block whose pressure fits the reserved list,
    // and with no DSP mask to respect. A result of -1 means no sharing, and the normal search
    // follows.
    if (cls == 0 && !opt_lopt_all_spill && LA_Layer.block_pressure_low && var.dsp_mask == RA_DSP_ANY &&
        (var.VarAttr & (0x800000u | 0x800u | 0x400u))) {
        reg = shareChainRegister(v);
        if (reg != -1) {
            kind = RA_ID_WHOLE;
            chained = true;
        }
    }
    if (reg == -1) {
        switch (cls) {
        case 0: {
            const int32_t length = LA_Layer.gr_length;
            // Round robin spreads values over the reserved list by variable number: variable 7
            // with length 3 starts at entry 1. The length test also prevents a division by zero.
            const int32_t start = opt_lopt_round_robin_for_local && length ? v % length : 0;
            reg = pick_reserved_gr(first, last, start, length, &kind);
            break;
        }
        case 1: reg = pick_fr(first, last, false, &kind); break;
        case 2: reg = pick_fr(first, last, true, &kind); break;
        case 6: reg = pick_dsp(first, last, false, &kind); break;
        case 7: case 8: reg = pick_dsp(first, last, true, &kind); break;
        default: fail(__LINE__, "the variable's type is strange");
        }
    }
    if (reg == -1) {
        // Indexed by class. The zero entries for classes 3 to 5 are not reached, because the
        // switch above has already stopped on those classes.
        static const int32_t kinds[9] = {RA_ID_WHOLE, RA_ID_EVEN, RA_ID_DOUBLE, 0, 0, 0, RA_ID_DSP32, RA_ID_DSP_ACCUM,
                                         RA_ID_DSP_ACCUM};
        kind = kinds[cls];
        BitSet* live = laLiveSetOf(R, first, v);
        const int32_t bb = block_of_point(first);
        int32_t got = kind;
        reg = pickBlockRegister(live, bb, kind, &got);
        if (reg == -1)
            reg = pickDyingDspRegister(live, bb, first, kind, &got);
        if (reg == -1) {
            reg = evictForRange(v, live, bb, first, last, kind);
            // A single float may live in either half of a double. evictForRange reports failure
            // for a half with -1 instead of stopping, which allows this second attempt with the
            // odd half; got must change with it so that the record names the right half.
            if (reg == -1 && kind == RA_ID_EVEN) {
                got = RA_ID_ODD;
                reg = evictForRange(v, live, bb, first, last, RA_ID_ODD);
                if (reg == -1)
                    fail(__LINE__, "there is not even a register to spill");
            }
        }
        kind = got;
    }
    // A chained value keeps its count in the pressure array, since it shares a register that
    // another value already has.
    if (cls == 0 && !chained)
        lower_pressure(first, last);
    R->reg_no = reg;
    R->reg_type = (uint16_t)kind;
    RegTable[regTableIndex(reg, kind)].used = 1;
    LA_Layer.class_mask = RA_DSP_ANY;
    current_var = -1;
    held_operand_count = 0;
}

/* --- Rewriting --------------------------------------------------------------------------- */

ILNode* statement_of(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

void replace_leaf(ILNode* old_leaf, ILNode* by)
{
    // The reference point has to be unregistered while the old leaf is still a valid node, since
    // the leaf is freed below. The parent link is cleared after the swap so that the freed node no
    // longer points into the tree.
    if (Analyze_RefPointsActive && (IL_Kind(old_leaf) == IL_LIL_OPT_TEMP || IL_Kind(old_leaf) == IL_LIL_OPT_ID))
        Unregister_RefPoint(old_leaf);
    IL_SwapNodes(old_leaf, by);
    IL_SetParent(old_leaf, nullptr);
    IL_FreeNode(old_leaf);
}

void rewrite_local_range(const RA_VarLayer* R)
{
    if (R->reg_no == -1)
        fail(__LINE__, "");
    for (RA_Reference* r = R->first_ref; r; r = r->next_of_var) {
        if (raRefIsDummy(r) || !r->node)
            continue;
        ILNode* leaf = r->node;
        const bool def = (raRefKind(r) & 4u) != 0;
        int32_t fixed = -1, fixed_id = 0;
        const bool bound = raRegOfAnyLeaf(leaf, &fixed, &fixed_id);
        if (IL_Kind(leaf) == IL_REG || IL_Kind(leaf) == IL_OPT_REG)
            continue; /* the walk took it as a register of its own */
        // The leaf demands R0 but the value lives elsewhere. For a value in register 5, a use gets
        // a copy from 5 to R0 before the statement, a definition gets a copy from R0 to 5 after
        // it, and a reference that does both gets both. The leaf itself then becomes R0.
        if (bound && fixed == 0 && R->reg_no != 0) {
            /* R0 is taken by the statement itself: the value crosses by a copy */
            ILNode* stmt = statement_of(leaf);
            ILNode *src = nullptr, *dst = nullptr;
            if ((raRefKind(r) & 2u)) {
                ILNode* copy = makeRegCopy(R->reg_no, R->reg_type, 0, RA_ID_WHOLE, &src, &dst);
                RA_InsertBefore(stmt, copy);
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(copy);
            }
            if (def) {
                ILNode* copy = makeRegCopy(0, RA_ID_WHOLE, R->reg_no, R->reg_type, &src, &dst);
                RA_InsertAfter(stmt, copy);
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(copy);
            }
            replace_leaf(leaf, makeRegLeaf(def, 0, RA_ID_WHOLE));
            continue;
        }
        replace_leaf(leaf, makeRegLeaf(def, R->reg_no, R->reg_type));
    }
}

/* --- One layer ------------------------------------------------------------------------------ */

void set_up_layer(int32_t L)
{
    const RA_LayerInfo& layer = RA_LayerTable[L];
    LA_Layer.layer_no = L;
    // One more than the number of points up to last_ppoint. With a last point of 40 the sets hold
    // 0 to 41, so laSurvivesCalls can still ask about the point after a call at 40.
    LA_Layer.points = (uint32_t)(layer.last_ppoint + 2);
    BitSet_Clear(LA_Layer.allocated);
    LA_Layer.gr_length = revised_gr_length();
    LA_Layer.fr_length = std::clamp(RA_ReservedFR(), 0, 2);
    LA_Layer.dsp_length = std::clamp(opt_lopt_number_of_reserved_DSP, 0, 8);
    // Unit numbers come from the register table, so the occupancy array is sized by the largest
    // one found there.
    int32_t units = 0;
    for (int32_t i = 0; i <= RA_REG_TABLE_ROWS; ++i)
        units = std::max(units, RegTable[i].unit + 1);
    LA_Layer.occupancy.assign((size_t)units + 2, nullptr);
    for (BitSet*& s : LA_Layer.occupancy)
        s = BitSet_New(LA_Layer.points, live_range_section);
    LA_Layer.pressure.assign(LA_Layer.points, 0);
    LA_Layer.chain_points = BitSet_New(LA_Layer.points, live_range_section);
    LA_Layer.scratch_points = BitSet_New(LA_Layer.points, live_range_section);
    for (int32_t i = 0; i < 12; ++i)
        ReservedGRList[i].occupant = -1;
    // Must come after points is set and before the loop below, which occupies registers through
    // live_in_layer.
    find_live_in_layer(L);

    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = var_of(v);
        RA_VarLayer* R = var.current_layer();
        if (!seen_in_layer(R))
            continue;
        if (R->layer_no != L) {
            /* a value of an earlier layer that holds a register here */
            if (is_bound(var) || ((R->var_attr & RA_VA_DECIDED) && R->reg_no != -1)) {
                if (is_bound(var) && bound_reg(var) == -1)
                    fail(__LINE__, "the register number is undefined");
                laOccupy(is_bound(var) ? bound_reg(var) : R->reg_no, is_bound(var) ? bound_kind(var) : R->reg_type,
                         live_in_layer(v, R));
            }
            continue;
        }
        if (!is_bound(var)) {
            // Pressure counts, per point, the general values still without a register whose
            // references span that point. allocate_block compares its peak with the reserved list
            // length.
            if (class_of(var) == 0 && R->first_ref && R->last_ref)
                for (int32_t p = point_of(R->first_ref);
                     p <= point_of(R->last_ref) && (size_t)p < LA_Layer.pressure.size(); ++p)
                    ++LA_Layer.pressure[(size_t)p];
            // The record keeps this attribute bit just when exactly one of its references defines
            // the value.
            if (R->var_attr & 0x800000u) {
                int32_t defs = 0;
                for (const RA_Reference* r = R->first_ref; r; r = r->next_of_var)
                    defs += (raRefKind(r) & 4u) ? 1 : 0;
                if (defs != 1)
                    R->var_attr &= ~0x800000u;
            }
            continue;
        }
        if (bound_reg(var) == -1)
            fail(__LINE__, "the register number is undefined");
        laOccupy(bound_reg(var), bound_kind(var), live_in_layer(v, R));
    }
    for (const RA_PreferredReg* e = layer.preferred; e; e = e->next) {
        if (e->ppoint < 0)
            continue;
        const int32_t kind = (int32_t)(e->type_and_weight & 0xFFFFu);
        const uint16_t attribute = RegTable[regTableIndex(e->reg_no, kind)].attribute;
        if (!(attribute & 7u) && !(attribute & 0x600u))
            continue;
        // A fixed use holds its register at a single point. If the register is R0, the block is
        // also noted in r0_blocks, which makes eviction leave R0 alone throughout that block.
        laOccupyRange(e->reg_no, kind, e->ppoint, e->ppoint);
        if (e->reg_no == 0)
            BitSet_Add(LA_Layer.r0_blocks, (uint32_t)layer.ppoints[e->ppoint].block_no);
    }
    /* a call at which every register is taken */
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        if (call.layer_no == L && call.call && IL_Kind(call.call) == IL_MACHINE_CALL &&
            (IL_Word(call.call, LIL_WORD_CALL_FLAGS) & 0x8000))
            for (BitSet* s : LA_Layer.occupancy)
                BitSet_Add(s, (uint32_t)call.ppoint_no);
    }
}

void allocate_block(int32_t bb)
{
    const RA_BBlock& block = RA_BBlockTable[bb];
    RA_PPoint* points = RA_LayerTable[LA_Layer.layer_no].ppoints;
    LA_Layer.edges_split[(size_t)bb] = 0;
    LA_Layer.exclude_r0 = BitSet_Contains(LA_Layer.r0_blocks, (uint32_t)bb) != 0;
    // Resetting occupant to the block's first point frees the entries for ranges starting here,
    // since the pickers refuse just larger values. Ranges reaching in from earlier blocks stay
    // protected by their occupancy bits.
    for (int32_t i = 0; i < 12; ++i)
        ReservedGRList[i].occupant = block.first_ppoint;
    for (int32_t i = 0; i < 4; ++i)
        ReservedFRList[i].occupant = block.first_ppoint;
    for (int32_t i = 0; i < LA_Layer.dsp_length; ++i)
        ReservedDSPList[i].occupant = block.first_ppoint;
    int32_t highest = 0;
    for (int32_t p = block.first_ppoint; p <= block.last_ppoint; ++p)
        highest = std::max(highest, LA_Layer.pressure[(size_t)p]);
    // With a reserved length of 3, a peak of 3 counts as low and a peak of 4 does not. An empty
    // reserved list is not treated as low pressure.
    LA_Layer.block_pressure_low = LA_Layer.gr_length > 0 && highest <= LA_Layer.gr_length;

    for (int32_t p = block.first_ppoint; p <= block.last_ppoint; ++p)
        for (RA_Reference* ref = points[p].first_ref; ref; ref = ref->next_at_point) {
            const int32_t v = ref->var_no;
            RA_Variable& var = var_of(v);
            RA_VarLayer* R = var.current_layer();
            // A decided value is skipped at its later references, so one register serves its whole
            // range and the choice falls at the first reference reached.
            if (is_bound(var) || !R || (R->var_attr & RA_VA_DECIDED))
                continue;
            BitSet_Add(LA_Layer.allocated, (uint32_t)v);
            R->reg_no = -1;
            // Before a free choice, the references are searched for a register that the code
            // already demands. One demand fixes the value's register; two different ones, neither
            // being R0, cannot be met and stop the compilation.
            for (const RA_Reference* q = R->first_ref; q; q = q->next_of_var) {
                int32_t n = -1, id = 0;
                if (raRefIsDummy(q) || !q->node || !raRegOfAnyLeaf(q->node, &n, &id))
                    continue;
                id = laKindOf(n, id);
                // A value that starts with a pure definition is not tied to R0 by a demand for it.
                // It gets a register of its own, and rewrite_local_range bridges to R0 with
                // copies.
                if (n == 0 && pure_def(ref))
                    continue;
                if (R->reg_no != -1 && (R->reg_no != n || R->reg_type != id)) {
                    /* R0 is reached by a copy wherever it is asked for */
                    if (n == 0)
                        continue;
                    // R0 gives way to another demanded register whichever is met first: demands
                    // for 0 then 6, or 6 then 0, both end with 6.
                    if (R->reg_no == 0) {
                        R->reg_no = n;
                        R->reg_type = (uint16_t)id;
                        continue;
                    }
                    fail(__LINE__, "there are different requested registers");
                }
                R->reg_no = n;
                R->reg_type = (uint16_t)id;
            }
            if (R->reg_no != -1) {
                laOccupyRange(R->reg_no, R->reg_type, point_of(R->first_ref), point_of(R->last_ref));
                RegTable[regTableIndex(R->reg_no, R->reg_type)].used = 1;
            } else {
                // A free choice is allowed just where the value is born, at its first reference
                // and by a pure definition. Otherwise the range would begin with a read of a value
                // that no register holds yet.
                if (!pure_def(ref) || p != point_of(R->first_ref))
                    fail(__LINE__, "");
                allocate_local_range(R, v, p, point_of(R->last_ref));
            }
            R->var_attr |= RA_VA_DECIDED;
        }
}

void allocate_layer(int32_t L)
{
    set_up_layer(L);
    if (opt_lopt_reg_dump) {
        LiveLocalDump(L, LA_Layer.chart_fresh);
        LA_Layer.chart_fresh = false;
    }
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb)
        if (RA_BBlockTable[bb].layer_no == L)
            allocate_block(bb);
    // Rewriting replaces and frees the leaves that the references point to, so it waits until the
    // whole layer has been allocated and the spill step is done. It touches just the values
    // recorded in allocated during this layer.
    spillTakenRegisters();
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v)
        if (BitSet_Contains(LA_Layer.allocated, (uint32_t)v))
            rewrite_local_range(var_of(v).current_layer());
    if (opt_lopt_reg_dump)
        LiveLocalDump(L, false);
    // The flush ends the life of the occupancy sets, so the pointers to them are dropped directly
    // afterwards.
    FlushMemSection(live_range_section);
    LA_Layer.occupancy.clear();
}

} // namespace

/* A layer, then each of its children in order: the layers around a loop
 * come before it, and a value of several layers is decided in the first of
 * its layers.  Over one layer the root holds only the scope's entry and
 * exit, and its child the whole function. */
void allocateLayerLocals(const RA_Layer* node)
{
    if (!(opt_lopt_single_layer && node == RA_LayerRoot))
        allocate_layer(RA_LayerNoOf(node));
    for (const RA_Layer* child = node->first_child; child; child = child->next_sibling)
        allocateLayerLocals(child);
}

/* --- Services of the layer state ------------------------------------------------------------- */

int32_t laKindOf(int32_t reg_no, int32_t kind)
{
    // Register numbers below RA_NO_DR0 are general and have one kind, whatever the caller passes.
    // Other numbers, including -1, keep the kind given.
    return reg_no >= 0 && reg_no < RA_NO_DR0 ? RA_ID_WHOLE : kind;
}

bool laOccupancyDisjoint(int32_t reg_no, int32_t kind, const BitSet* points)
{
    if (!points)
        return true;
    int32_t u[2];
    const int32_t n = units_of(reg_no, kind, u);
    for (int32_t i = 0; i < n; ++i)
        if (!BitSet_IsDisjoint(LA_Layer.occupancy[(size_t)u[i]], points))
            return false;
    return true;
}

// True when the register is held at each of the points, in both halves for a double. evictForRange
// needs this stronger test because it looks for a value that occupies the register throughout the
// range.
bool laOccupancyCovers(int32_t reg_no, int32_t kind, const BitSet* points)
{
    int32_t u[2];
    const int32_t n = units_of(reg_no, kind, u);
    for (int32_t i = 0; i < n; ++i)
        if (!BitSet_IsSubset(points, LA_Layer.occupancy[(size_t)u[i]]))
            return false;
    return true;
}

void laOccupy(int32_t reg_no, int32_t kind, const BitSet* points)
{
    if (!points)
        return;
    int32_t u[2];
    const int32_t n = units_of(reg_no, kind, u);
    for (int32_t i = 0; i < n; ++i)
        BitSet_Union(LA_Layer.occupancy[(size_t)u[i]], points);
}

void laOccupyRange(int32_t reg_no, int32_t kind, int32_t first, int32_t last)
{
    laOccupy(reg_no, kind, range_set(first, last));
}

// Tells whether a value can sit in this register over the given points without being lost at a
// call. A preserved register passes at once; for others a call or millicode point counts when the
// value is present both at it and at the point after.
bool laSurvivesCalls(int32_t reg_no, int32_t kind, int32_t var_no, const BitSet* points)
{
    if (RegTable[regTableIndex(reg_no, kind)].usage == MD_USAGE_PRESERVED)
        return true;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        const uint32_t p = (uint32_t)call.ppoint_no;
        if (call.layer_no != LA_Layer.layer_no || p + 1 >= BitSet_Size(points))
            continue;
        const uint32_t point_kind = raPointKind(RA_LayerTable[call.layer_no].ppoints[p]);
        if (!(point_kind & (RA_PP_CALL | RA_PP_MILLICODE)))
            continue;
        // For a call at point 20, an argument that ends at 20 is fine because 21 is not in the
        // set. A value in both 20 and 21 would have to cross the call, unless the call defines it.
        if (!BitSet_Contains(points, p) || !BitSet_Contains(points, p + 1))
            continue;
        /* a value the call itself defines starts after it */
        bool defined_here = false, used_here = false;
        for (const RA_Reference* r = RA_LayerTable[call.layer_no].ppoints[p].first_ref; r; r = r->next_at_point)
            if (r->var_no == var_no) {
                defined_here = defined_here || (raRefKind(r) & 4u);
                used_here = used_here || (raRefKind(r) & 2u);
            }
        if (defined_here && !used_here)
            continue;
        return false;
    }
    return true;
}

BitSet* laLiveSetOf(const RA_VarLayer* R, int32_t first, int32_t var_no)
{
    BitSet* s = live_in_layer(var_no, R);
    if (!s)
        s = sized_copy((const BitSet*)nullptr);
    // The defining point is added even if the live set leaves it out, so the chosen register is
    // also held where it is written. Without a live set the result is that single point.
    if (first >= 0 && (uint32_t)first < LA_Layer.points)
        BitSet_Add(s, (uint32_t)first);
    return s;
}

bool laMaskAllows(int32_t reg_no)
{
    const uint32_t mask = LA_Layer.class_mask;
    if (mask == RA_DSP_ANY)
        return true;
    if (mask == 0)
        return false;
    // Registers 0 to 9 use bits 0 to 9 of the mask, and registers 67 to 74 use bits 16 to 23;
    // register 71 is bit 20. Other registers are refused once a mask applies.
    if (reg_no >= 0 && reg_no <= 9)
        return (mask >> reg_no) & 1u;
    if (reg_no >= 67 && reg_no <= 74)
        return (mask >> (16 + reg_no - 67)) & 1u;
    return false;
}

int32_t pickBlockRegister(const BitSet* live, int32_t bb, int32_t kind, int32_t* out_kind)
{
    if (kind != RA_ID_WHOLE && kind != RA_ID_EVEN && kind != RA_ID_DOUBLE && kind != RA_ID_DSP_CLASS0 &&
        kind != RA_ID_DSP32 && kind != RA_ID_DSP_ACCUM)
        fail(__LINE__, "the variable's type is strange");
    // The first fitting candidate is the cheapest one. Unlike reserved_fits, the test includes the
    // defining point, so a register still held there is not reused. For a single float the even
    // half is tried before the odd half, and out_kind reports which one was taken.
    for (const LA_Candidate& c : candidates_of(bb, kind)) {
        if (c.priority < 0 || !laMaskAllows(c.reg_no))
            continue;
        int32_t k = kind;
        if (kind == RA_ID_EVEN) {
            if (laOccupancyDisjoint(c.reg_no, RA_ID_EVEN, live) && laSurvivesCalls(c.reg_no, RA_ID_EVEN, current_var, live))
                k = RA_ID_EVEN;
            else if (laOccupancyDisjoint(c.reg_no, RA_ID_ODD, live) &&
                     laSurvivesCalls(c.reg_no, RA_ID_ODD, current_var, live))
                k = RA_ID_ODD;
            else
                continue;
        } else if (!laOccupancyDisjoint(c.reg_no, kind, live) || !laSurvivesCalls(c.reg_no, kind, current_var, live)) {
            continue;
        }
        laOccupy(c.reg_no, k, live);
        *out_kind = k;
        return c.reg_no;
    }
    return -1;
}

/* A DSP register whose value dies where the range begins: the statement
 * there reads it and defines the new value, which may take the register
 * (the DSP operations read their sources before they write).  Nothing holds
 * it over the rest of the range. */
int32_t pickDyingDspRegister(const BitSet* live, int32_t bb, int32_t first, int32_t kind, int32_t* out_kind)
{
    if (!(kind & 0x40) || !live)
        return -1;
    // Leaving out the defining point lets a register that is busy there, but free afterwards, pass
    // the occupancy test. Calls are still checked against the full set.
    BitSet* rest = sized_copy(live);
    BitSet_Remove(rest, (uint32_t)first);
    const RA_PPoint& point = RA_LayerTable[LA_Layer.layer_no].ppoints[first];
    for (const LA_Candidate& c : candidates_of(bb, kind)) {
        if (c.priority < 0 || !laMaskAllows(c.reg_no))
            continue;
        if (!laOccupancyDisjoint(c.reg_no, kind, rest) || !laSurvivesCalls(c.reg_no, kind, current_var, live))
            continue;
        bool dies = true;
        for (const RA_Reference* r = point.first_ref; r && dies; r = r->next_at_point) {
            const RA_Variable& rv = var_of(r->var_no);
            const RA_VarLayer* rw = rv.current_layer();
            const int32_t reg = is_bound(rv) ? bound_reg(rv) : rw ? rw->reg_no : -1;
            // A read at this point is acceptable, but a value written to the same register here
            // would collide with the new result, so such a candidate is refused.
            if (reg == c.reg_no && ((raRefKind(r) & 4u) || isAssignTarget(r->node)))
                dies = false;
        }
        if (!dies)
            continue;
        laOccupy(c.reg_no, kind, live);
        *out_kind = kind;
        return c.reg_no;
    }
    return -1;
}

// Takes a register from the bound value that holds it over the whole range, or from two such
// values when the halves of a double have different owners. A candidate is dropped if a locally
// allocated value overlaps, if no owner is found, if usable refuses, or if the owner is referenced
// inside the range. Nothing is spilled until a candidate has passed these tests.
int32_t evictForRange(int32_t v, const BitSet* live, int32_t bb, int32_t first, int32_t last, int32_t kind,
                      bool (*usable)(int32_t, int32_t))
{
    /* the parts of a DSP register are one register to hold */
    const auto halves_meet = [](int32_t a, int32_t b) {
        return a == b || a == RA_ID_DOUBLE || b == RA_ID_DOUBLE || ((a & 0x40) && (b & 0x40));
    };
    RA_PPoint* points = RA_LayerTable[LA_Layer.layer_no].ppoints;
    for (const LA_Candidate& c : candidates_of(bb, kind)) {
        if (c.priority < 0 || (c.reg_no == 0 && LA_Layer.exclude_r0) || !laMaskAllows(c.reg_no))
            continue;
        if (!laOccupancyCovers(c.reg_no, kind, live) || !laSurvivesCalls(c.reg_no, kind, v, live))
            continue;
        int32_t victim = -1, second = -1;
        bool rejected = false;
        for (int32_t w = 0; w <= RA_VariableTable.last && !rejected; ++w) {
            if (w == v)
                continue;
            const RA_Variable& wv = var_of(w);
            const RA_VarLayer* rw = wv.current_layer();
            if (!seen_in_layer(rw))
                continue;
            const int32_t wr = is_bound(wv) ? bound_reg(wv) : rw->reg_no;
            const int32_t wk = is_bound(wv) ? bound_kind(wv) : rw->reg_type;
            if (wr != c.reg_no || !halves_meet(wk, kind))
                continue;
            BitSet* wlive = live_in_layer(w, rw);
            if (!wlive)
                wlive = sized_copy((const BitSet*)nullptr);
            if (!is_bound(wv)) {
                // Only register-bound values can be displaced. An overlapping local value rules
                // the candidate out, and this also protects a range that took the register by an
                // earlier eviction: its record names the register, so the scan finds it here.
                if (!BitSet_IsDisjoint(wlive, live))
                    rejected = true;
                continue;
            }
            // An owner must live at each point of the range to be a victim; one that covers part
            // of it is passed over.
            if (!BitSet_IsSubset(live, wlive))
                continue;
            if (kind == RA_ID_DOUBLE && wk == RA_ID_ODD && victim != -1)
                second = w;
            else if (victim == -1)
                victim = w;
            else
                second = w;
        }
        if (rejected || victim == -1)
            continue;
        // For a double, an even-half victim alone leaves the owner of the odd half unknown, so the
        // register cannot be taken as a whole.
        if (kind == RA_ID_DOUBLE && bound_kind(var_of(victim)) == RA_ID_EVEN && second == -1)
            continue;
        if (usable && (!usable(victim, bb) || (second != -1 && !usable(second, bb))))
            continue;
        if (v >= 0)
            LA_Layer.spill_template = var_of(v).leaf;
        /* the taken register must not be named by the victim inside the range */
        bool named = false;
        for (int32_t p = first; p <= last && !named; ++p)
            for (const RA_Reference* r = points[p].first_ref; r && !named; r = r->next_at_point) {
                const RA_Variable& rv = var_of(r->var_no);
                if (!is_bound(rv) || bound_reg(rv) != c.reg_no || !halves_meet(bound_kind(rv), kind))
                    continue;
                // At the first point the victim may be read but not written, because the read
                // comes before the new value is stored. For a range of 10 to 15, a read at 10 is
                // accepted and a read at 12 rejects the candidate.
                named = p > first || (raRefKind(r) & 4u) || isAssignTarget(r->node);
            }
        if (named)
            continue;
        spillVictimInBlock(victim, first);
        if (second != -1)
            spillVictimInBlock(second, first);
        laOccupy(c.reg_no, kind, live);
        return c.reg_no;
    }
    // For a float half the caller decides what to do next. The other kinds have no alternative
    // left, so running out of candidates is fatal.
    if (kind != RA_ID_EVEN && kind != RA_ID_ODD)
        fail(__LINE__, "there is not even a register to spill");
    return -1;
}

// Climbs from the node to the nearest assignment and tells whether it came up through the first
// operand. A leaf nested anywhere below that operand therefore counts too. Reaching the statement
// head first, or a null node, gives false.
bool isAssignTarget(const ILNode* node)
{
    const ILNode* from = node;
    for (const ILNode* p = node ? IL_Parent(node) : nullptr; p; from = p, p = IL_Parent(p)) {
        if (IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
            continue;
        if (IL_Kind(p) == IL_LIL_STMT_HEAD)
            return false;
        if (IL_Kind(p) == IL_LIL_ASSIGN)
            return IL_Op(p, 1) == from;
    }
    return false;
}

/* --- The phase ---------------------------------------------------------------------------------- */

void LocalRegisterAlloc(void)
{
    const StretchSetting::Hold local(RA_LocalAllocation);
    if (!ra_laMemSection)
        createLocalAllocSection();
    CreateMemSection(&live_range_section, "&ra_MemLiveRange");
    // The last field of a table is its highest index, so the count is one more. The per-block
    // arrays are sized once here and indexed by block number in each layer.
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    LA_Layer = LA_LayerState{};
    for (int32_t l = 0; l < 3; ++l) {
        LA_Layer.candidates[l].assign(blocks, {});
        LA_Layer.candidates_built[l].assign(blocks, false);
        LA_Layer.spills[l].assign(blocks, {});
    }
    LA_Layer.edges_split.assign(blocks, 0);
    LA_Layer.spill_slot.assign(RA_REG_TABLE_ROWS + 1, -1);
    LA_Layer.allocated = BitSet_New((uint32_t)RA_VariableTable.last + 1, ra_laMemSection);
    LA_Layer.r0_blocks = BitSet_New((uint32_t)blocks + 1, ra_laMemSection);

    if (RA_LayerRoot)
        allocateLayerLocals(RA_LayerRoot);

    // These steps work on the whole function and so wait until the last layer is rewritten.
    // Forwarding of stored values is skipped when the option to spill everything is set.
    laFixCopyKindsOfFunction();
    deleteSharedLoads(LA_Layer.deletions);
    if (!opt_lopt_all_spill)
        forwardStoredValues();
    DeleteMemSection(live_range_section);
    live_range_section = nullptr;
    deleteLocalAllocSection();
    // The flag is saved because the next line wipes the state. The wipe itself is needed since the
    // sets in LA_Layer belonged to the sections just deleted.
    const bool changed = LA_Layer.cfg_changed;
    LA_Layer = LA_LayerState{};
    in_layer.clear();
    if (changed) {
        CflowUpdateScope(0x39);
        // Setting last to -1 empties the loop table, so loop data from before the change of the
        // flow graph is not used afterwards.
        RA_LoopTable.last = -1;
    }
}
