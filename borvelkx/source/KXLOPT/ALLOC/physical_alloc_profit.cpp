/*
 * Memory profit: what a register saves.  Each reference of a variable in
 * memory costs a load or a store, weighted by its block's execution count and
 * by how dear the access is for the variable's kind (a constant is cheap to
 * rematerialise, a static far from its base is dear).  A callee-saved register
 * keeps the accesses that the LOAD and STORE marks still ask for and pays the
 * save and restore in the prologue; a caller-saved register keeps in addition
 * the restores and saves around the calls the value lives across.  The two
 * differences are the variable's Callee and Caller profits, and the candidate
 * list of a layer is every profit above the threshold, dearest first.
 */
#include "KXLOPT/ALLOC/physical_alloc.h"

#include <algorithm>
#include <cmath>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "Option/kx_option.h"
#include "Dict/dict_mgr.h"
#include "cmn/cominf.h"

namespace {

MemSection* profit_section;
AllocCandidate* candidates;
int32_t candidate_count;

double executionCount(int32_t bb)
{
    if (opt_lopt_no_exec_count)
        return 1.0;
    const BBlock* b = RA_BBlockTable[bb].block;
    return b && b->TripCount > 0.0f ? (double)b->TripCount : 1.0;
}

bool isPrologueBlock(int32_t bb)
{
    const BBlock* b = RA_BBlockTable[bb].block;
    return b && (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO);
}

/* Weights of one definition (d) and one use (u) that go to memory. */
void weightsByKind(const RA_Variable& v, double s, double& d, double& u)
{
    const uint32_t kind = raVarKind(v);
    const int32_t type = raVarType(v);
    const int32_t storage = (int32_t)(v.value_detail & 0xF) << 28 >> 28;
    if (kind == 2) {
        if (type == 0) {
            u = v.value >= -128 && v.value <= 127 ? 1.0 : 2.0;
            d = 0;
        } else {
            u = 4.1875;
            d = 2.09375 * s + 2.09375;
        }
    } else if (kind == 8) {
        u = type == 3 || type == 4 ? 2.09375 : 1.09375;
        d = type == 3 || type == 4 ? 1.09375 * s + 1.0 : 1.09375 * s;
        if (v.dsp_mask == 0x100000) {
            u += 1.0;
            d += 1.0;
        }
    } else if (kind == 32) {
        u = v.VarAttr & (0x400 | 0x4000000) ? 1.0 : v.VarAttr & 0x800 ? 2.0 : 1.09375;
        d = 0;
    } else if ((kind == 1 || kind == 4) && (storage == 1 || storage == 2)) {
        u = 3.1875;
        d = 2.09375 * s + 1.09375;
    } else if ((kind == 1 || kind == 4) && storage == 3) {
        if (type == 6) {
            u = 2.09375;
            d = 1.09375 * s + 1.0;
        } else if (type == 7 || type == 8) {
            u = 11.9375;
            d = 10.9375 * s + 1.0;
        } else {
            u = 1.09375;
            d = 1.09375 * s;
        }
    } else {
        u = 2.09375 * s;
        d = 1.09375 * s;
    }
}

} // namespace

void CreateProfitSection(void)
{
    CreateMemSection(&profit_section, "&ra_MemProfit");
    candidates = nullptr;
    candidate_count = 0;
}

void FlushProfitSection(void)
{
    if (profit_section)
        FlushMemSection(profit_section);
    candidates = nullptr;
    candidate_count = 0;
}

void DeleteProfitSection(void)
{
    if (profit_section)
        DeleteMemSection(profit_section);
    profit_section = nullptr;
    candidates = nullptr;
    candidate_count = 0;
}

int32_t LiveRangeLength(const RA_Layer* node, int32_t v)
{
    int32_t n = 0;
    const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    if (lv && lv->layer_no == RA_LayerNoOf(node)) {
        if (RA_LiveRangesAsLists())
            for (const RA_LiveRangeCell* c = lv->live_list; c; c = c->next)
                n += c->to - c->from + 1;
        else
            n += lv->live_bits ? RA_LiveSetCount(lv->live_bits) : 0;
    }
    for (const RA_Layer* c = node->first_child; c; c = c->next_sibling)
        n += LiveRangeLength(c, v);
    return n;
}

bool RA_IsRegisterClassVariable(const RA_Variable& v)
{
    const auto* symbol = reinterpret_cast<const DictSymbol*>(v.value);
    return KX_Cominf && KX_Cominf->evable_reg == 1 && raVarKind(v) == 4 && v.value != -1 && symbol &&
           Sym_Class(symbol) == CLASS_REGISTER;
}

void ComputeVariableProfit(int32_t v)
{
    RA_Variable& var = RA_VariableTable[v];
    const double s = var.ByteSize <= 4 ? (double)opt_lopt_4byte_store_cost : (double)opt_lopt_8byte_store_cost;
    double d = 1.09375 * s, u = 2.09375 * s;
    if (raVarKind(var) == 64)
        return;
    weightsByKind(var, s, d, u);
    double c = 2.1 * RA_EntryFrequency, p = 0, q = 0;
    bool all_dummy_uses = true, pair = false, referenced = false;
    for (RA_RangeList* span = var.ranges; span; span = span->next) {
        for (RA_Reference* r = span->head_in_block; r; r = r->next_of_var) {
            referenced = true;
            const double w = executionCount(r->block_no);
            const uint32_t kind = raRefKind(r);
            if ((kind & 3u) != 3u)
                all_dummy_uses = false;
            if (kind & 2u) {
                p += w * u;
                if (raRefHas(r, RA_ATTR_LOAD))
                    c += w * u;
                if (raRefHas(r, RA_ATTR_LOAD | RA_ATTR_RESTORE))
                    q += w * u;
            } else if (kind & 4u) {
                p += w * d;
                if (raRefHas(r, RA_ATTR_STORE))
                    c += w * d;
                if (raRefHas(r, RA_ATTR_STORE | RA_ATTR_SAVE))
                    q += w * d;
            }
            if (kind & 8u)
                pair = true;
            if (r == span->tail_in_block)
                break;
        }
    }
    if (!referenced || all_dummy_uses) {
        var.type_and_kind |= RA_KW_NOT_ALLOCATED;
        return;
    }
    if (pair)
        p *= 2;
    if (opt_lopt_profit_scale <= 0) {
        var.callee_profit = p - c;
        var.caller_profit = p - q;
    } else {
        const RA_Layer* from = opt_lopt_single_layer && RA_LayerRoot ? RA_LayerRoot->first_child : RA_LayerRoot;
        int32_t length = from ? LiveRangeLength(from, v) : 0;
        if (length == 0)
            length = 1;
        double callee = 1000.0 * opt_lopt_profit_scale * (p - c), caller = 1000.0 * opt_lopt_profit_scale * (p - q);
        for (int32_t i = 0; i < opt_lopt_profit_scale; ++i) {
            callee /= length;
            caller /= length;
        }
        var.callee_profit = callee;
        var.caller_profit = caller;
    }
    if (opt_lopt_improve_bound_register_allocation)
        var.caller_profit += 1.0;
    if (RA_IsRegisterClassVariable(var)) {
        var.callee_profit += opt_lopt_profit_of_register_class;
        var.caller_profit += opt_lopt_profit_of_register_class;
    }
}

void ForceStoreParameter(int32_t v)
{
    for (RA_RangeList* span = RA_VariableTable[v].ranges; span; span = span->next)
        if (span->head_in_block && isPrologueBlock(span->head_in_block->block_no))
            raRefSet(span->head_in_block, RA_ATTR_STORE);
}

int CompareProfit(const AllocCandidate* a, const AllocCandidate* b)
{
    return a->Profit < b->Profit ? 1 : a->Profit == b->Profit ? 0 : -1;
}

void BuildProfitList(int32_t layer)
{
    /* over loop layers a layer's list holds its own values alone: the
     * others are settled, or will be, in their layers */
    const bool layered = RA_LayeredAllocation();
    const int32_t count = RA_VariableTable.last + 1;
    candidates = (AllocCandidate*)AllocSectionMemArrayZero(profit_section, 2 * count + 1, sizeof(AllocCandidate));
    candidate_count = 0;
    const double threshold = opt_lopt_profit_threshold;
    for (int32_t v = 0; v < count; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        if (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
            continue;
        RA_VarLayer* lv = var.current_layer();
        const bool live = lv && (RA_LiveRangesAsLists() ? lv->live_list != nullptr
                                                                     : lv->live_bits && !RA_LiveSetIsEmpty(lv->live_bits));
        if (!live || (layered && lv->layer_no != layer))
            continue;
        /* a parameter that arrives in the caller's frame: where its first
         * reference in the prologue is a definition, the home is written */
        if (opt_lopt_force_store_parameter && (var.VarAttr & RA_VA_PARAMETER))
            ForceStoreParameter(v);
        lv->var_attr &= ~RA_VA_DECIDED;
        if (var.callee_profit > threshold)
            candidates[candidate_count++] = {v, 8, var.callee_profit};
        if (var.caller_profit > threshold)
            candidates[candidate_count++] = {v, 16, var.caller_profit};
    }
    /* equal profits keep VarNo order, and the callee entry before the caller one */
    std::stable_sort(candidates, candidates + candidate_count,
                     [](const AllocCandidate& a, const AllocCandidate& b) { return CompareProfit(&a, &b) < 0; });
}

const AllocCandidate* RA_Candidates(int32_t* count)
{
    *count = candidate_count;
    return candidates;
}
