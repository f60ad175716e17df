/*
 * Developer reports of physical allocation.  The REG report draws, for each
 * program point of a layer, which register slots are taken; the spill
 * statistics count, per value type and per block, the variables and
 * references that stayed in memory, and the SPILL report prints them.  Both
 * are plain text in the current directory, named after the function.
 */
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

bool RA_FirstRegReport;

namespace {

enum { TYPES = 9 };

struct SpillStats {
    int32_t Candidates[TYPES + 1], NotTargets[TYPES + 1], Spilled[TYPES + 1], LowProfit[TYPES + 1],
        SameClass[TYPES + 1];
    std::vector<int32_t> SpilledVars[TYPES], SpilledRefs[TYPES], SpilledUses[TYPES], SpilledDefs[TYPES],
        DeltaVars[TYPES], DeltaRefs[TYPES];
    std::set<int32_t> removed[TYPES];
    std::vector<std::set<int32_t>> loop_spilled[TYPES];
    bool collected;
};
SpillStats stats;

void reportName(char* buffer, size_t size, const char* prefix)
{
    if (RA_AllocPass == 0)
        std::snprintf(buffer, size, "%s_%s", prefix, RA_FunctionScopeName);
    else
        std::snprintf(buffer, size, "%s_%s_%d", prefix, RA_FunctionScopeName, RA_AllocPass);
}

char taken(int32_t slot, int32_t p)
{
    const BitSet* s = RA_OccupancyOfSlot(slot);
    return s && p >= 0 && (uint32_t)p < BitSet_Size(s) && BitSet_Contains(s, (uint32_t)p) ? '*' : ' ';
}

const char* const reg_rule_1 = "------+----------!-----+----!---------!-+";
const char* const reg_rule_2 = "----------!------+---!----|";

int32_t typeIndex(const RA_Variable& v)
{
    const int32_t t = raVarType(v);
    return t >= 0 && t < TYPES ? t : 5;
}

bool isInnermost(const Loop* l) { return l && (l->LoopFlags & LOOP_IS_INNER_MOST_LOOP); }

void markLoopSpilled(int32_t bb, int32_t v, int32_t type, bool add)
{
    const BBlock* b = RA_BBlockTable[bb].block;
    const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    if (!isInnermost(l) || l->LoopNumber < 0)
        return;
    auto& sets = stats.loop_spilled[type];
    if ((size_t)l->LoopNumber >= sets.size())
        sets.resize((size_t)l->LoopNumber + 1);
    if (add)
        sets[(size_t)l->LoopNumber].insert(v);
    else
        sets[(size_t)l->LoopNumber].erase(v);
}

void printCounts(FILE* f, const std::vector<int32_t>& count, const std::vector<int32_t>& delta, int32_t bb)
{
    if (count[(size_t)bb] == 0)
        std::fputs("   -", f);
    else
        std::fprintf(f, "%4d", count[(size_t)bb]);
    if (delta[(size_t)bb] == 0) {
        std::fputs("     ", f);
    } else {
        char d[32];
        std::snprintf(d, sizeof d, "(%d)", delta[(size_t)bb]);
        std::fprintf(f, "%-5s", d);
    }
}

} // namespace

void RA_RaiseFirstRegReport(void) { RA_FirstRegReport = true; }

void writeRegReport(int32_t layer, bool first)
{
    char name[300];
    reportName(name, sizeof name, "REG");
    FILE* f = nullptr;
    if (!first) {
        if (FILE* probe = std::fopen(name, "r")) {
            std::fclose(probe);
            f = std::fopen(name, "a");
        }
    }
    if (!f)
        f = std::fopen(name, "w");
    if (!f)
        return;
    const char* stars = "****************************************";
    std::fprintf(f, "%s%s%s", stars, stars, "*************************\n");
    std::fprintf(f, "***** LayerNo = %3d                    %s%s", layer, "                                        ",
                 "                    *****\n");
    std::fprintf(f, "%s%s%s", stars, stars, "*************************\n");
    const char* rule = "------+----------------+----------------+-----------------+--------|\n";
    std::fputs(rule, f);
    std::fputs("PPNo. |       GR       |       SR       |       FR        |   DSP  |\n", f);
    std::fputs(rule, f);
    std::fputs("      |                |SSMMPFFXPSSGV   |                 |        |\n", f);
    std::fputs("      |                |RRAARPPMCSPBB   |                 |        |\n", f);
    std::fputs("      |          111111|T CC SUT RCRR   |          111111 |XXYYAAMM|\n", f);
    std::fputs("      |0123456789012345|  HL RLX        |0123456789012345 |01010101|\n", f);
    const RA_PPoint* points = RA_LayerTable[layer].ppoints;
    for (const RA_Layer::RA_LayerBlockCell* c = RA_LayerTable[layer].layer ? RA_LayerTable[layer].layer->blocks
                                                                             : nullptr;
         c; c = c->next) {
        if (!c->block)
            continue;
        const int32_t bb = RA_BBlockNoOf(c->block);
        const RA_BBlock& b = RA_BBlockTable[bb];
        const Loop* loop = c->block->Ext ? c->block->Ext->BelongingLoop : nullptr;
        std::fprintf(f, "%s%s BB%d (%d): LoopNo=%d\n", reg_rule_1, reg_rule_2, c->block->Number, bb,
                     loop ? loop->LoopNumber : -1);
        for (int32_t p = b.first_ppoint; p >= 0 && p <= b.last_ppoint; ++p) {
            std::fprintf(f, "%4d ", p);
            const uint32_t kind = points ? raPointKind(points[p]) : 0;
            std::fputs(kind & RA_PP_CALL ? "F|" : kind & RA_PP_MILLICODE ? "M|" : " |", f);
            for (int32_t s = 0; s < 16; ++s)
                std::fputc(taken(s, p), f);
            std::fputc('|', f);
            for (int32_t s = 16; s <= 22; ++s)
                std::fputc(taken(s, p), f);
            for (int32_t s = 51; s <= 57; ++s)
                std::fputc(taken(s, p), f);
            std::fputs("  |", f);
            for (int32_t d = 59; d <= 66; ++d) {
                const int32_t slot = regTableValueOf(d, RA_ID_EVEN);
                std::fputc(taken(slot, p), f);
                std::fputc(taken(slot + 1, p), f);
            }
            std::fputs(" |", f);
            for (int32_t x = 67; x <= 74; ++x)
                std::fputc(taken(regTableValueOf(x, RA_ID_DSP32), p), f);
            std::fputs("|\n", f);
        }
    }
    std::fprintf(f, "%s%s\n", reg_rule_1, reg_rule_2);
    std::fputs("\n\n", f);
    std::fclose(f);
}

void collectSpillStats(void)
{
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    stats = SpillStats{};
    for (int32_t t = 0; t < TYPES; ++t)
        for (auto* a : {&stats.SpilledVars[t], &stats.SpilledRefs[t], &stats.SpilledUses[t], &stats.SpilledDefs[t],
                        &stats.DeltaVars[t], &stats.DeltaRefs[t]})
            a->assign(blocks, 0);
    stats.collected = true;
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        if (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
            continue;
        const int32_t t = typeIndex(var);
        if (var.VarAttr & RA_VA_NO_REGISTER) {
            ++stats.NotTargets[t];
            ++stats.NotTargets[TYPES];
            continue;
        }
        ++stats.Candidates[t];
        ++stats.Candidates[TYPES];
        const RA_VarLayer* lv = var.current_layer();
        if (lv && lv->reg_no != -1) {
            const bool wants_callee = var.caller_profit < var.callee_profit;
            const bool callee = !isCallClobberedFor(v, lv->reg_no, lv->reg_type);
            if (wants_callee == callee) {
                ++stats.SameClass[t];
                ++stats.SameClass[TYPES];
            }
            continue;
        }
        ++stats.Spilled[t];
        ++stats.Spilled[TYPES];
        if (var.callee_profit <= opt_lopt_profit_threshold && var.caller_profit <= opt_lopt_profit_threshold) {
            ++stats.LowProfit[t];
            ++stats.LowProfit[TYPES];
        }
        for (const RA_RangeList* s = var.ranges; s; s = s->next) {
            bool counted = false;
            for (const RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
                if (!raRefIsDummy(r)) {
                    counted = true;
                    ++stats.SpilledRefs[t][(size_t)s->block_no];
                    ++(raRefKind(r) & 2u ? stats.SpilledUses : stats.SpilledDefs)[t][(size_t)s->block_no];
                }
                if (r == s->tail_in_block)
                    break;
            }
            if (counted) {
                ++stats.SpilledVars[t][(size_t)s->block_no];
                markLoopSpilled(s->block_no, v, t, true);
            }
        }
    }
}

void RA_ResetSpillStats(void) { stats = SpillStats{}; }

void noteRemovedSpillAccess(int32_t type, int32_t bb, bool is_definition)
{
    if (!stats.collected || type < 0 || type >= TYPES)
        return;
    stats.removed[type].insert(bb);
    --stats.DeltaRefs[type][(size_t)bb];
    --(is_definition ? stats.SpilledDefs : stats.SpilledUses)[type][(size_t)bb];
}

int32_t RA_SpillTypeIndex(int32_t v) { return typeIndex(RA_VariableTable[v]); }

void noteAddedSpillAccess(int32_t v, int32_t bb, bool is_definition)
{
    if (!stats.collected)
        return;
    const int32_t t = typeIndex(RA_VariableTable[v]);
    ++stats.DeltaVars[t][(size_t)bb];
    ++stats.DeltaRefs[t][(size_t)bb];
    ++(is_definition ? stats.SpilledDefs : stats.SpilledUses)[t][(size_t)bb];
    markLoopSpilled(bb, v, t, true);
}

void endRemovedSpillAccesses(int32_t v)
{
    if (!stats.collected)
        return;
    for (int32_t t = 0; t < TYPES; ++t) {
        for (int32_t bb : stats.removed[t]) {
            --stats.DeltaVars[t][(size_t)bb];
            markLoopSpilled(bb, v, typeIndex(RA_VariableTable[v]), false);
        }
        stats.removed[t].clear();
    }
}

void writeSpillReport(void)
{
    char name[300];
    reportName(name, sizeof name, "SPILL");
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalError("KXLOPT/ALLOC/physical_alloc", __LINE__, 1, "the SPILL file cannot be opened", nullptr);
    const char* equals = "=================================================================\n";
    const char* dashes = "-------------------+----------------+-------------+---------------\n";
    std::fputs(equals, f);
    std::fprintf(f, "Function Name : %s\n", RA_FunctionScopeName);
    std::fputs(equals, f);
    std::fputs("           total   =      (1)       +    (2)      +      (3)\n", f);
    std::fputs(dashes, f);
    std::fputs(" allocation targets| (1) requested  | (2) spilled |(3) not targets\n", f);
    std::fputs(" (variables)       | same  different| (variables) | (variables)\n", f);
    std::fputs(dashes, f);
    auto row = [&](const char* label, int32_t t) {
        std::fprintf(f, "%-10s %5d   | %5d  %5d   |%5d (%5d)|      %5d\n", label, stats.Candidates[t],
                     stats.SameClass[t], stats.Candidates[t] - stats.SameClass[t] - stats.Spilled[t],
                     stats.Spilled[t], stats.LowProfit[t], stats.NotTargets[t]);
    };
    row("total", TYPES);
    std::fputs(dashes, f);
    const char* labels[TYPES] = {"integer", "float", "double", "condition", "predicate", "other", "fixed", "accum",
                                 "laccum"};
    for (int32_t t = 0; t < TYPES; ++t)
        row(labels[t], t);
    std::fprintf(f, "%45s( ) : variables whose profit is at most the threshold %f\n", "",
                 (double)opt_lopt_profit_threshold);
    std::fputs("( ) below : the increase or decrease made by the reallocation of innermost loops\n", f);
    std::fputs("spills generated as code : the number before the parentheses plus the number in them\n", f);
    std::fputs(std::string(151, '=').c_str(), f);
    std::fputs("\n", f);
    std::fputs(" basic block      | spilled variables                                     | spilled reference points"
               "                             | loop information\n",
               f);
    std::fputs("                  |                                                       |                         "
               "                             | (D:DummyLoop, +:Loop)\n",
               f);
    std::fputs("------------------+-------------------------------------------------------+-------------------------"
               "-----------------------------+---------------------\n",
               f);
    std::fputs("                  | int      flt      dbl     cond     pred     othe      | int      flt      dbl     "
               "cond     pred     othe     |\n",
               f);
    std::fputs("                  | fix    accum   laccum                                 | fix    accum   laccum    "
               "                            |\n",
               f);
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const BBlock* b = RA_BBlockTable[bb].block;
        std::fprintf(f, "   BB%d : \t  |", b ? b->Number : -1);
        for (int32_t t = 0; t <= 5; ++t)
            printCounts(f, stats.SpilledVars[t], stats.DeltaVars[t], bb);
        std::fputs(" |", f);
        for (int32_t t = 0; t <= 5; ++t)
            printCounts(f, stats.SpilledRefs[t], stats.DeltaRefs[t], bb);
        std::fputs("|", f);
        const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
        if (l && (l->LoopFlags & LOOP_IS_DUMMY_LOOP)) {
            std::fputs("D", f);
        } else {
            std::fputs("|", f);
            for (int32_t i = 1; l && i < l->NestLevelInScope; ++i)
                std::fputc(' ', f);
            std::fputs("+", f);
        }
        std::fputs("\n                  |", f);
        for (int32_t t = 6; t <= 8; ++t)
            printCounts(f, stats.SpilledVars[t], stats.DeltaVars[t], bb);
        std::fprintf(f, "%27s |", "");
        for (int32_t t = 6; t <= 8; ++t)
            printCounts(f, stats.SpilledRefs[t], stats.DeltaRefs[t], bb);
        std::fprintf(f, "%27s|\n", "");
    }
    std::fclose(f);
}
