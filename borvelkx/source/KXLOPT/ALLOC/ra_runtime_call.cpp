/*
 * The runtime-routine register analysis.  A value in a caller-saved register
 * must be saved before and restored after every call it lives across, but
 * the runtime routines change only a few registers of their own (R0 to R2,
 * DR0), each routine its fixed set.  Once a variable has its caller-saved
 * register, its restore and save marks are computed again: a call of a
 * routine that leaves that register alone needs neither, and the variable's
 * live range then shrinks to what the marks leave (the physical assignment
 * does this under lopt,recalc_liverange_when_allocate_caller_reg).
 */
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

/* The registers a runtime routine changes: R0, R1, R2 and DR0. */
struct RoutineRegisters {
    bool r0, r1, r2, dr0;
};

// One set of changed registers shared by several routines, whose names stand in a single string
// separated by one space.
struct RoutineGroup {
    RoutineRegisters changes;
    const char* names;
};

// A routine that changes none of the four registers still needs its entry in the all-false group:
// a name that is not found counts as a clobber in RuntimeCallClobbersRegister. Names are matched
// exactly, leading underscore included.
const RoutineGroup routine_groups[] = {
    {{true, true, false, false},
     "_divbs _divbu _divlspnm _divls _divlsp _divlu _divws _divwu _modbs _modbu _modlspnm _modls _modlsp _modlu "
     "_modws _modwu _muli _quick_strcmp quick_strcmp1 _quick_strcpy quick_strcpy1 _slow_strcmp _slow_strcpy _sftl "
     "_sftra _sftrl SFTRL1 _bfs64s _bfs64u _bfx64s _bfx64u _bfs64sp1 _bfs64up1 _bfx64sp1 _bfx64up1 _pack1_ld16 "
     "_pack1_ld32 _adds _subs _muls _divs _eqs _nes _gts _lts _ges _les"},
    {{true, true, true, false},
     "_quick_evn_mvn _quick_odd_mvn _quick_mvn _slow_mvn _bfsbs _bfsbu _bfsws _bfswu _bfsls _bfslu _bfxbs _bfxbu "
     "_bfxws _bfxwu _bfxls _bfxlu"},
    {{false, true, true, false}, "_pack1_st16 _pack1_st32"},
    {{false, true, false, false}, "_shlld64 _shlrd64 _shard64 _pack1_st64 _pack1_ld64"},
    {{false, false, false, true},
     "_convf64 _convf64u _convd64 _convd64u _conv64f _conv64uf _conv64d _conv64ud _dtof_a _ftod_a"},
    {{false, false, false, false},
     "_INITSCT _abs64 _add64 _sub64 _mul64 _div64s _div64u _mod64s _mod64u _neg64 _not64 _and64 _or64 _xor64 "
     "_convw64 _convw64u _conv64w _conv64uw _padd24 _padd40 _pconv16w _pconv24w _pconv32w _pconv40w _pconvw16 "
     "_pconvw24 _pconvw32 _pconvw40 _pdiv16 _pdiv24 _pdiv32 _pdiv40 _pmul24 _pmul32 _pmul40 _psub24 _psub40 "
     "_pdiv16_sat _pdiv32_sat _pmul32_sat _addd_a _subd_a _muld_a _divd_a _fabsf _fabs _negd_a"},
    {{true, false, false, false},
     "_cmplt64 _cmplt64u _cmpgt64 _cmpgt64u _cmple64 _cmple64u _cmpge64 _cmpge64u _cmpeq64 _cmpne64 _convi64 "
     "_convu64 _convs64 _convs64u _conv64i _conv64u _conv64s _conv64us _pcmpeq40 _pcmpge40 _pcmpgt40 _pcmple40 "
     "_pcmplt40 _pcmpne40 _pconv16s _pconv24s _pconv32s _pconv40s _pconvs16 _pconvs24 _pconvs32 _pconvs40 _stoi "
     "_stou _itos _utos _dtoi_a _dtou_a _itod_a _utod_a _dtos_a _stod_a _negs _eqd_a _ned_a _gtd_a _ltd_a _ged_a "
     "_led_a"},
};

// The table is built once, on the first call, and shared by all later lookups.
const std::unordered_map<std::string, RoutineRegisters>& routineTable(void)
{
    static const std::unordered_map<std::string, RoutineRegisters> table = [] {
        std::unordered_map<std::string, RoutineRegisters> t;
        for (const RoutineGroup& g : routine_groups) {
            std::string names = g.names;
            // Cuts the string at each space: for "_pack1_st16 _pack1_st32" the first pass takes
            // positions 0 to 10, sets at to 12, and the second pass finds no further space and
            // takes the rest.
            for (size_t at = 0; at < names.size();) {
                const size_t end = names.find(' ', at);
                const size_t stop = end == std::string::npos ? names.size() : end;
                // emplace keeps the first entry, so a name repeated in a later group would not
                // change its registers.
                t.emplace(names.substr(at, stop - at), g.changes);
                at = stop + 1;
            }
        }
        /* the static shifts by each count change R0 only */
        for (const char* base : {"_sta_sftl", "_sta_sftrl", "_sta_sftra"})
            for (int count = 0; count < 32; ++count)
                t.emplace(std::string(base) + std::to_string(count), RoutineRegisters{true, false, false, false});
        return t;
    }();
    return table;
}

bool isMachineCall(const ILNode* n) { return n && IL_Kind(n) == IL_MACHINE_CALL; }
bool isRuntimeRoutineCall(const ILNode* n) { return isMachineCall(n) && (IL_Word(n, LIL_WORD_CALL_FLAGS) & 0x800u); }

// Gives an empty string when the call has no symbol, or the symbol no identifier; the caller
// treats that as an unknown routine. The text is taken by its stored length, not up to a
// terminator.
std::string routineNameOf(const ILNode* call)
{
    const auto* symbol = IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL);
    if (!symbol || !symbol->Ident || symbol->Ident->length <= 0)
        return std::string();
    return std::string(symbol->Ident->text, (size_t)symbol->Ident->length);
}

// A record without a live set, or a negative program point, counts as not live.
bool inLiveSet(const RA_VarLayer* record, int32_t p)
{
    const RA_LiveSet* s = record->live_bits;
    return s && p >= 0 && RA_LiveSetContains(s, (uint32_t)p);
}

} // namespace

// Returns 1 and fills the four flags when the routine is listed. Otherwise it returns 0 and leaves
// them untouched, so a caller must test the result before reading them.
int32_t RA_RuntimeRoutineRow(const char* name, bool* r0, bool* r1, bool* r2, bool* dr0)
{
    const auto& table = routineTable();
    const auto it = table.find(name ? name : "");
    if (it == table.end())
        return 0;
    *r0 = it->second.r0;
    *r1 = it->second.r1;
    *r2 = it->second.r2;
    *dr0 = it->second.dr0;
    return 1;
}

// Tells whether a call between the points from and to, to included, may change register n while v
// lives across it. Whatever cannot be identified counts as a change, so false means that every
// crossing call was accounted for. The walk stops at the first call of another layer or beyond to,
// and so relies on the call table being ordered by layer and then by point.
bool RuntimeCallClobbersRegister(int32_t layer, int32_t from, int32_t to, int32_t v, int32_t n)
{
    bool found_before = false;
    for (int32_t c = FindFirstCall(layer, from);
         c <= RA_CallTable.last && RA_CallTable[c].layer_no == layer && RA_CallTable[c].ppoint_no <= to; ++c) {
        const RA_Call& call = RA_CallTable[c];
        // Only calls recorded as crossed by v matter, which is why the callers below run
        // MarkCrossedCalls over the same interval first.
        if (!has(call.CrossLiveRange, v))
            continue;
        if (!isMachineCall(call.call))
            return true;
        if (!isRuntimeRoutineCall(call.call)) {
            // With this option, a call that carries the flag is passed over as if it kept the
            // register; any other ordinary call ends the walk as a clobber.
            if (opt_lopt_allocate_caller_reg_across_sr_jsr_call && (IL_Word(call.call, LIL_WORD_CALL_FLAGS) & 0x40000u))
                continue;
            return true;
        }
        const std::string name = routineNameOf(call.call);
        if (name.empty()) {
            // A routine call without a name counts as a clobber only while no listed routine has
            // been passed earlier in this walk.
            if (found_before)
                continue;
            return true;
        }
        bool r0 = false, r1 = false, r2 = false, dr0 = false;
        if (!RA_RuntimeRoutineRow(name.c_str(), &r0, &r1, &r2, &dr0))
            return true;
        found_before = true;
        // For example, _divls changes R0 and R1: with n = 1 the answer is true, with n = 2 the
        // walk goes on to the next call. A register other than these four is left alone by every
        // listed routine.
        if ((n == 0 && r0) || (n == 1 && r1) || (n == 2 && r2) || (n == 59 && dr0))
            return true;
    }
    return false;
}

// Works in three stages: find per block which saves and restores its calls ask of the neighbouring
// blocks, spread that over the flow graph, then clear and set the marks on each reference of v. If
// no machine call of the layer lies in the live set, the existing marks stay as they are.
void RecomputeRuntimeCallMarks(int32_t v, RA_VarLayer* record, int32_t n, uint16_t, int32_t flag)
{
    bool crosses_machine_call = false;
    for (int32_t c = 0; c <= RA_CallTable.last && !crosses_machine_call; ++c)
        crosses_machine_call = RA_CallTable[c].layer_no == record->layer_no && isMachineCall(RA_CallTable[c].call) &&
                               inLiveSet(record, RA_CallTable[c].ppoint_no);
    if (!crosses_machine_call)
        return;
    // The block order and the predecessor and successor lists are shared state, built here only if
    // nobody has done so yet; both flow loops below depend on them.
    if (order.empty())
        buildGraph();
    RA_SingleVariableCallDependence(v);
    const int32_t mode = flag ? 2 : 1;
    RA_Variable& var = RA_VariableTable[v];
    // last is the highest block number, not a count, hence the added one. All six vectors are
    // indexed by block number.
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    std::vector<char> def(blocks, 0), use(blocks, 0), restore_loc(blocks, 0), restore_in(blocks, 0),
        save_loc(blocks, 0), save_out(blocks, 0);
    for (RA_RangeList* s = var.ranges; s; s = s->next)
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            (raRefIsUse(r) ? use : def)[(size_t)s->block_no] = 1;
            if (r == s->tail_in_block)
                break;
        }
    for (size_t bb = 0; bb < blocks; ++bb) {
        const RA_BBlock& b = RA_BBlockTable[(int32_t)bb];
        if (!(b.flags & RA_BB_FUNC_CALL_EXIT) || b.first_ppoint < 0)
            continue;
        // The first and last points in this block where v is live at a call; -1 means there is
        // none.
        int32_t first = -1, last = -1;
        for (int32_t c = FindFirstCall(b.layer_no, b.first_ppoint);
             c <= RA_CallTable.last && RA_CallTable[c].layer_no == b.layer_no &&
             RA_CallTable[c].ppoint_no <= b.last_ppoint;
             ++c)
            if (inLiveSet(record, RA_CallTable[c].ppoint_no)) {
                if (first < 0)
                    first = RA_CallTable[c].ppoint_no;
                last = RA_CallTable[c].ppoint_no;
            }
        const RA_RangeList* span = RA_BlockRangeOfVariable((int32_t)bb, &var);
        if (first >= 0) {
            // The value must already be saved on entry unless the block defines v before its first
            // call. With that call at 12, a definition at 10 leaves save_loc at 0, while one at 15
            // sets it.
            const RA_Reference* d = FirstDefInSpan(span);
            if (!(d && d->ppoint_no < first))
                save_loc[bb] = 1;
        }
        // If no reference follows the last call, the restore falls to a later block. With the call
        // at 20, a tail reference at 25 leaves restore_loc at 0; a tail at 18, or no reference at
        // all, sets it.
        if (last >= 0 && !(span && span->tail_in_block && span->tail_in_block->ppoint_no > last))
            restore_loc[bb] = 1;
    }
    // Forward flow: a pending restore passes through blocks that do not mention v and ends at the
    // first block that does. The values only go from 0 to 1, so the loop terminates.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t bb : order) {
            char in = 0;
            for (int32_t p : predecessors[(size_t)bb])
                in |= restore_loc[(size_t)p] || (restore_in[(size_t)p] && !def[(size_t)p] && !use[(size_t)p]);
            if (in != restore_in[(size_t)bb]) {
                restore_in[(size_t)bb] = in;
                changed = true;
            }
        }
    }
    // Backward flow, run second because it reads the finished restore_in: a restore in a successor
    // needs a saved copy to load. Here only a definition stops the demand; a use lets it pass on
    // to earlier blocks.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = order.size(); i-- > 0;) {
            const int32_t bb = order[i];
            char out = 0;
            for (int32_t s : successors[(size_t)bb])
                out |= save_loc[(size_t)s] || restore_in[(size_t)s] || (save_out[(size_t)s] && !def[(size_t)s]);
            if (out != save_out[(size_t)bb]) {
                save_out[(size_t)bb] = out;
                changed = true;
            }
        }
    }
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        int32_t previous = b.first_ppoint;
        bool first = true;
        // Each reference is tested against the calls since the one before it, so one call causes
        // one restore. With references at 10, 20 and 30 and a clobbering call at 15, only the use
        // at 20 is marked.
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            raRefClear(r, RA_ATTR_RESTORE);
            if (raRefKind(r) & 2u) {
                MarkCrossedCalls(b.layer_no, v, previous, r->ppoint_no);
                const bool clobbered = opt_lopt_reg_anl_for_runtime
                                           ? RuntimeCallClobbersRegister(b.layer_no, previous, r->ppoint_no, v, n)
                                           : CallClobbersVar(b.layer_no, previous, r->ppoint_no, v, mode);
                // A restore pending from earlier blocks belongs to the first reference alone. If
                // that is a pure definition the old value is dead, and no later use in the block
                // takes the mark for it.
                if (((var.VarAttr & RA_VA_RESTORE_AFTER_CALL) && clobbered) ||
                    (first && restore_in[(size_t)s->block_no]))
                    raRefSet(r, RA_ATTR_RESTORE);
            }
            previous = r->ppoint_no;
            first = false;
            if (r == s->tail_in_block)
                break;
        }
    }
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        int32_t next = b.last_ppoint;
        bool last = true;
        // Walks backward, so that each definition is tested against the calls up to the next
        // definition or the end of the block.
        for (RA_Reference* r = s->tail_in_block; r; r = r->prev_of_var) {
            raRefClear(r, RA_ATTR_SAVE);
            if (!raRefIsDef(r)) {
                // When no later block needs the saved value, the interval of the last definition
                // ends at the last use. With a definition at 10, a use at 14, a call at 18 and the
                // block end at 20, only 10 to 14 is tested and the call asks for no save.
                if ((raRefKind(r) & 2u) && last && next == b.last_ppoint && !save_out[(size_t)s->block_no])
                    next = r->ppoint_no;
            } else {
                MarkCrossedCalls(b.layer_no, v, r->ppoint_no, next);
                // A save demanded by later blocks goes on the last definition only, since that
                // value is the one that leaves the block.
                if (((var.VarAttr & RA_VA_SAVE_BEFORE_CALL) &&
                     RuntimeCallClobbersRegister(b.layer_no, r->ppoint_no, next, v, n)) ||
                    (last && save_out[(size_t)s->block_no]))
                    raRefSet(r, RA_ATTR_SAVE);
                next = r->ppoint_no;
                last = false;
            }
            if (r == s->head_in_block)
                break;
        }
    }
}
