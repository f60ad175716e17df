/*
 * Dumps of the allocator's records for the developers: the structure dump
 * (layers with their program points and references, loops, blocks, calls and
 * variables, in that order) and the live-range chart, one column per program
 * point.  They only read the records.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

namespace {

const char* const dump_source = "KXLOPT/ALLOC/alloc_dump";

void printRegister(FILE* f, int32_t reg_no, uint16_t kind)
{
    if (reg_no == -1 || !RegTable) {
        std::fputs("UNDEF", f);
        return;
    }
    std::fputs(regTableNameOfCode(regTableCodeOfIndex(regTableIndex(reg_no, kind))), f);
}

void printLeaf(FILE* f, const ILNode* leaf)
{
    if (!leaf)
        return;
    std::fputs(IL_KindName(IL_Kind(leaf)), f);
    /* an optimizer temporary keeps its number in its data-flow object */
    if (IL_Kind(leaf) == IL_LIL_TEMP)
        std::fprintf(f, " #%d", lilTempNumber(leaf));
    else if (IL_Kind(leaf) == IL_LIL_OPT_TEMP && Lil_OptObject(leaf))
        std::fprintf(f, " #%d", Lil_OptObject(leaf)->TempNo);
}

void printSet(FILE* f, const BitSet* s)
{
    if (s)
        BitSet_Print(s, f);
    std::fputs("\n", f);
}

const char* refClassName(uint32_t mask)
{
    struct Named {
        uint32_t mask;
        const char* name;
    };
    static const Named names[] = {
        {0, "NULL"},       {0x10, "R4"},       {0x20, "R5"},      {0x30, "AX"},       {0x3C, "AS"},
        {0x40, "R6"},      {0x80, "R7"},       {0xC0, "AY"},      {0x100, "IX"},      {0x200, "IY"},
        {0xCF0000, "XYM"}, {0x10000, "X0"},    {0x30000, "DX"},   {0x40000, "Y0"},    {0xC0000, "DY"},
        {0x100000, "A0"},  {0x200000, "A1"},   {0x300000, "DA"},  {0x1F0000, "SPE"},  {0x270000, "SE"},
        {0x2D0000, "SF"},  {0x330000, "SX"},   {0x350000, "DU"},  {0xF00000, "DG"},   {0xFF0000, "DZ"},
        {0xCC0000, "SY"}};
    for (const Named& n : names)
        if (n.mask == mask)
            return n.name;
    return "ERR";
}

void printRefClass(FILE* f, uint32_t mask)
{
    if (mask != RA_DSP_ANY)
        std::fprintf(f, "[%s]", refClassName(mask));
}

void printVarClass(FILE* f, uint32_t mask)
{
    if (mask == RA_DSP_ANY)
        return;
    if (mask == 0) {
        std::fputs(" [NULL]", f);
        return;
    }
    if (mask & 0x3FF) {
        std::fputs(" [R", f);
        for (int i = 0; i <= 9; ++i)
            if (mask & (1u << i))
                std::fprintf(f, "%d", i);
        std::fputs("]", f);
        return;
    }
    if (mask & 0xFF0000) {
        static const char* const dsp[] = {"X0", "X1", "Y0", "Y1", "A0", "A1", "M0", "M1"};
        std::fputs(" [", f);
        for (int i = 0; i < 8; ++i)
            if (mask & (1u << (16 + i)))
                std::fputs(dsp[i], f);
        std::fputs("]", f);
        return;
    }
    std::fputs(" [ERR]", f);
}

const char* nodeTypeName(uint32_t type)
{
    switch (type) {
    case 1: return "UI1";
    case 2: return "UI2";
    case 4: return "UI4";
    case 8: return "UI8";
    case 16: return "SI1";
    case 32: return "SI2";
    case 64: return "SI4";
    case 128: return "SI8";
    case 256: return "NONE";
    default: LogicalError(dump_source, __LINE__, 1, "node type strange", nullptr);
    }
}

const char* refKindName(uint32_t kind)
{
    switch (kind) {
    case 2: return "USE";
    case 3: return "DummyUSE";
    case 4: return "DEF";
    case 5: return "DummyDEF";
    case 6: return "D/U";
    case 26: return "1stPairUSE";
    case 28: return "1stPairDEF";
    case 42: return "2ndPairUSE";
    case 44: return "2ndPairDEF";
    default: return (kind & 64) && (kind & 4) ? "PredGrpDEF" : "";
    }
}

int32_t firstLayer(void) { return opt_lopt_single_layer ? 1 : 0; }

void layerDump(FILE* f, bool leaves)
{
    std::fputs("================== Layer Dump ==================\n", f);
    for (int32_t l = firstLayer(); l <= RA_LayerTable.last; ++l) {
        const RA_LayerInfo& layer = RA_LayerTable[l];
        std::fprintf(f, "Layer[%d]: PPCount = %d\n", l, layer.last_ppoint);
        std::fputs("  --- Preferred Register List ---\n", f);
        int n = 0;
        for (const RA_PreferredReg* p = layer.preferred; p; p = p->next) {
            std::fprintf(f, "   PP = %d, Reg = ", p->ppoint);
            printRegister(f, p->reg_no, (uint16_t)(p->type_and_weight & 0xFFFF));
            if (++n % 3 == 0)
                std::fputs("\n", f);
        }
        std::fputs("\n  --- Program Points and References ---\n", f);
        for (int32_t p = 0; p <= layer.last_ppoint; ++p) {
            const RA_PPoint& pp = layer.ppoints[p];
            const uint32_t kind = raPointKind(pp);
            std::fprintf(f, "--->  pp[%3d] : Kind = %d ", p, (int32_t)(kind << 20) >> 20);
            if (kind == RA_PP_CALL)
                std::fprintf(f, "Call[%d]", pp.call_no);
            else if (kind == RA_PP_MILLICODE)
                std::fprintf(f, "MilliCall[%d]", pp.call_no);
            std::fprintf(f, "NodeType=%s\n", nodeTypeName((pp.kind_and_type >> 12) & 0xFFF));
            for (const RA_Reference* r = pp.first_ref; r; r = r->next_at_point) {
                if (leaves) {
                    std::fputs("\t", f);
                    printLeaf(f, r->node);
                    std::fputs("\n", f);
                }
                std::fprintf(f, "\tRefKind = 0x%x, RefAttr = 0x%x, VarNo = %d\n", raRefKind(r), raRefAttr(r), r->var_no);
            }
            if (kind & RA_PP_ALIAS) {
                std::fputs("\tAliasDef --> ", f);
                printSet(f, pp.AliasDef);
                std::fputs("\tAliasUse --> ", f);
                printSet(f, pp.AliasUse);
            }
        }
        std::fputs("  --- Inter-Layer Spill Information ---\n", f);
        for (const auto* e = (const RA_LayerEdge*)layer.inter_layer_spills; e; e = e->next) {
            std::fprintf(f, "CrtLayerNo = %d, CrtBBNo = %d\n", l, e->CrtBB);
            std::fprintf(f, "OthLayerNo = %d, OthBBNo = %d\n", e->OthLayerNo, e->OthBB);
            std::fprintf(f, "Edge = %s\n", e->EdgeKind == 1 ? "ENTRY" : e->EdgeKind == 2 ? "EXIT" : "ENTRY & EXIT");
            std::fputs("  --- Spill Information ---\n", f);
            for (const RA_Transfer* t = e->transfers; t; t = t->next) {
                const uint16_t from = (uint16_t)(t->kinds & 0xFFFFu), to = (uint16_t)(t->kinds >> 16);
                if (t->kind == RA_TRANSFER_SPILL) {
                    std::fprintf(f, "    SPILL: VarNo = %d  PregNo = ", t->VarNo);
                    printRegister(f, t->PregNo, from);
                } else if (t->kind == RA_TRANSFER_TRANS) {
                    std::fprintf(f, "    TRANS: VarNo = %d  PregNo = ", t->VarNo);
                    printRegister(f, t->PregNo, from);
                    std::fputs(" RegNo = ", f);
                    printRegister(f, t->RegNo, to);
                } else {
                    std::fprintf(f, "    RELOAD: VarNo = %d  RegNo = ", t->VarNo);
                    printRegister(f, t->RegNo, to);
                }
                std::fputs("\n", f);
            }
        }
        std::fputs("\n\n", f);
    }
}

void loopDump(FILE* f)
{
    std::fputs("================== Loop Dump ==================\n", f);
    int innermost = 0, with_calls = 0;
    auto has_call = [](const BBlock* b) {
        if (!b)
            return false;
        for (int32_t n = 0; n <= RA_BBlockTable.last; ++n)
            if (RA_BBlockTable[n].block == b)
                return (RA_BBlockTable[n].flags & RA_BB_FUNC_CALL_EXIT) != 0;
        return false;
    };
    for (int32_t l = 0; l <= RA_LoopTable.last; ++l) {
        const Loop* loop = RA_LoopTable[l].loop;
        if (!loop)
            continue;
        const bool inner = loop->LoopFlags & LOOP_IS_INNER_MOST_LOOP;
        std::fprintf(f, "LoopNo[%d]:%s%s\n", loop->LoopNumber, inner ? " [InnerMost]" : "",
                     loop->LoopFlags & LOOP_IS_DUMMY_LOOP ? " [Dummy]" : "");
        std::fputs("\tPreHeader : ", f);
        if (loop->LoopPreheader)
            std::fprintf(f, "BB%d", loop->LoopPreheader->Number);
        std::fputs("\n\tBody      : ", f);
        bool call = has_call(loop->LoopPreheader);
        int n = 0;
        for (const BBlockListNode* c = loop->BBlockList; c; c = c->next) {
            if (!c->block)
                continue;
            std::fprintf(f, "BB%d ", c->block->Number);
            call |= has_call(c->block);
            if (++n % 8 == 0)
                std::fputs("\n                ", f);
        }
        std::fputs("\n\tExit      : ", f);
        for (const BBlockListNode* c = loop->LoopExitList; c; c = c->next)
            if (c->block) {
                std::fprintf(f, "BB%d ", c->block->Number);
                call |= has_call(c->block);
            }
        std::fputs("\n\n", f);
        if (inner) {
            ++innermost;
            with_calls += call;
        }
    }
    std::fputs("  --- Innermost Loop Information ---\n", f);
    if (!innermost)
        std::fputs("\tthere is no innermost loop\n", f);
    else
        std::fprintf(f, "\tinnermost loops = %d, with function calls = %d\n", innermost, with_calls);
}

void blockDump(FILE* f)
{
    std::fputs("================== BBlock Dump ==================\n", f);
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        const RA_BBlock& b = RA_BBlockTable[n];
        const Loop* loop = b.block && b.block->Ext ? b.block->Ext->BelongingLoop : nullptr;
        std::fprintf(f, "BBNo[%d]:  LayerNo[%d], PP[%d ~ %d], LoopNo[%d]\n", b.block ? b.block->Number : -1,
                     b.layer_no, b.first_ppoint, b.last_ppoint, loop ? loop->LoopNumber : -1);
        std::fputs("\t", f);
        std::fprintf(f, "ExecCount = %f\n", b.block ? (double)b.block->TripCount : 0.0);
        std::fprintf(f, "\tFuncCallExit = %s", b.flags & RA_BB_FUNC_CALL_EXIT ? "TRUE" : "FALSE");
        std::fputs("\n", f);
        if (!opt_lopt_alloc_dump_gra_bblock_info)
            continue;
        std::fprintf(f, "\t--- Alloc_InnerNo[%d] ---\n", n);
        struct Named {
            const char* name;
            const BitSet* set;
        } sets[] = {{"DefSet", b.DefSet},     {"UseSet", b.UseSet},         {"CallSet", b.CallSet},
                    {"ReachLoc", b.ReachLoc}, {"LiveLoc", b.LiveLoc},       {"ReachIn", b.ReachIn},
                    {"LiveOut", b.LiveOut},   {"LoadLoc", b.LoadLoc},       {"StoreLoc", b.StoreLoc},
                    {"RestoreLoc", b.RestoreLoc}, {"SaveLoc", b.SaveLoc},   {"LoadIn", b.LoadIn},
                    {"StoreOut", b.StoreOut}, {"RestoreIn", b.RestoreIn},   {"SaveOut", b.SaveOut}};
        for (const Named& s : sets) {
            if (!b.DefSet)
                break;
            std::fprintf(f, "\t-- %s --\n\t", s.name);
            printSet(f, s.set);
        }
    }
    std::fputs("\n\n", f);
}

void callDump(FILE* f)
{
    std::fputs("================== Call Dump ==================\n", f);
    std::fputs("---------- Call Dump ----------\n", f);
    if (RA_CallTable.last < 0)
        std::fputs("there is no function call\n", f);
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        std::fprintf(f, "CallNo[%d]: ", c);
        /* the called operand of the call the statement makes */
        const ILNode* made = call.call;
        if (made && IL_Kind(made) == IL_LIL_ASSIGN && IL_Op(made, 2) && IL_Kind(IL_Op(made, 2)) == IL_MACHINE_CALL)
            made = IL_Op(made, 2);
        if (made && IL_Kind(made) == IL_MACHINE_CALL) {
            printLeaf(f, IL_Op(made, 2));
            /* only a real call carries the mark; a load, store or memory
             * access that the allocator counts as a call prints none */
            if (Lil_GetField(made, LF_IsNoSideEffect))
                std::fputs("[NoSideEffect]", f);
        }
        if (call.call)
            std::fprintf(f, "[%s]", IL_KindName(IL_Kind(call.call)));
        std::fputs("\n", f);
        if (call.DependenceVars) {
            std::fputs("DependenceVars -> : ", f);
            printSet(f, call.DependenceVars);
        }
        if (call.CrossLiveRange) {
            std::fputs("CrossLiveRange -> : ", f);
            printSet(f, call.CrossLiveRange);
        }
    }
    std::fputs("\n\n", f);
}

void printLiveRange(FILE* f, const RA_VarLayer* lv)
{
    int n = 0;
    auto item = [&](int32_t from, int32_t to) {
        if (n)
            std::fputs(", ", f);
        if (n && n % 4 == 0)
            std::fputs("\n\t\t", f);
        if (from == to)
            std::fprintf(f, "%d", from);
        else
            std::fprintf(f, "%d ~ %d", from, to);
        ++n;
    };
    if (lv->live_list) {
        for (const RA_LiveRangeCell* c = lv->live_list; c; c = c->next)
            item(c->from, c->to);
    } else if (lv->live_bits) {
        const int32_t size = (int32_t)RA_LiveSetSize(lv->live_bits);
        for (int32_t p = 0; p < size; ++p) {
            if (!RA_LiveSetContains(lv->live_bits, (uint32_t)p))
                continue;
            int32_t q = p;
            while (q + 1 < size && RA_LiveSetContains(lv->live_bits, (uint32_t)(q + 1)))
                ++q;
            item(p, q);
            p = q;
        }
    }
    if (!n)
        std::fputs("NULL", f);
    std::fputs("\n", f);
}

void printReferences(FILE* f, const RA_VarLayer* lv)
{
    int n = 0;
    for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var) {
        const uint32_t a = raRefAttr(r);
        std::fprintf(f, "%4d(%s):(%c%c%c%c%c%c%c)", r->ppoint_no, refKindName(raRefKind(r)), a & 0x10000 ? 'P' : ' ',
                     a & 0x20000 ? 'C' : ' ', a & 0x4 ? 'L' : ' ', a & 0x8 ? 'S' : ' ', a & 0x10 ? 'r' : ' ',
                     a & 0x20 ? 's' : ' ', a & 0x2000 ? 'c' : ' ');
        if (a & 0x400)
            std::fputs("E", f);
        if (a & 0x4000)
            std::fputs("dE", f);
        printRefClass(f, r->dsp_mask);
        std::fputs("  ", f);
        if (++n % 3 == 0)
            std::fputs("\n\t", f);
    }
    std::fputs("\n", f);
}

/* A divided variable's key, and the groups of that key that hold it: the
 * location they share and their members. */
void printDivided(FILE* f, int32_t v, const RA_Variable& var)
{
    std::fputs("\t--- Divided Variable Information ---\n\t", f);
    const auto* groups = static_cast<const RA_DividedVar*>(RA_DividedVarList);
    if (!groups) {
        std::fprintf(f, "KeyVarNo = %d\n", var.divided_key);
        std::fputs("\n", f);
        return;
    }
    std::fprintf(f, "KeyVarNo = %d", var.divided_key);
    for (const RA_DividedVar* g = groups; g; g = g->next) {
        bool holds = false;
        for (const RA_DividedVar::Member* m = g->members; m && !holds; m = m->next)
            holds = m->var_no == v;
        if (g->key != var.divided_key || !holds)
            continue;
        std::fprintf(f, ", Location = %d", g->location);
        std::fputs("\n\t\tvar_no = ", f);
        int n = 0;
        for (const RA_DividedVar::Member* m = g->members; m; m = m->next) {
            if (n && n % 8 == 0)
                std::fputs("\n\t\t         ", f);
            std::fprintf(f, "%d ", m->var_no);
            ++n;
        }
    }
    std::fputs("\n\t", f);
    std::fputs("\n", f);
}

void printPoints(FILE* f, const RA_PointCell* points)
{
    int n = 0;
    for (const RA_PointCell* p = points; p; p = p->next) {
        if (n && n % 4 == 0)
            std::fputs("\n\t\t", f);
        std::fprintf(f, "pp_no = %d    ", p->ppoint);
        ++n;
    }
}

/* The pair partners (two single floats that could share a double register)
 * and the bound partners (one assigned from the other) with their points. */
void printRelations(FILE* f, const RA_Variable& var)
{
    if (const auto* pairs = static_cast<const RA_BoundVar*>(var.pair_vars)) {
        std::fputs("\t--- Pair Variable Information ---\n\t", f);
        for (const RA_BoundVar* e = pairs; e; e = e->next) {
            std::fprintf(f, "var_no = %d\n\t\t", e->other);
            printPoints(f, e->points);
            std::fputs("\n\t", f);
        }
        std::fputs("\n", f);
    }
    if (const auto* bound = static_cast<const RA_BoundVar*>(var.bound_vars)) {
        std::fputs("\t--- Bound Variable Information ---\n\t", f);
        for (const RA_BoundVar* e = bound; e; e = e->next) {
            std::fprintf(f, "var_no = %d", e->other);
            std::fputs((e->kind & 1) ? "  (SIMPLE_ASSIGN)\n" : "  (EXP_ASSIGN)\n", f);
            std::fputs("\t\t", f);
            printPoints(f, e->points);
            std::fputs("\n\t", f);
        }
        std::fputs("\n", f);
    }
}

void variableDump(FILE* f)
{
    std::fputs("================== Variable Dump ==================\n", f);
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        std::fprintf(f, "--------------------\nVarNo[%d]: ", v);
        printLeaf(f, var.leaf);
        const uint32_t kind = raVarKind(var);
        if (kind == 1 || kind == 4) {
            switch (var.value_detail & 0xF) {
            case 1: std::fputs(" [extern]", f); break;
            case 2: std::fputs(" [static]", f); break;
            case 3: std::fputs(RA_IsRegisterClassVariable(var) ? " [register]" : " [auto]", f); break;
            default: break;
            }
        }
        if (var.VarAttr & 0x800)
            std::fputs(" [RTOC_TARGET]", f);
        else if (var.VarAttr & 0x400)
            std::fputs(" [SP_TARGET]", f);
        else if (var.VarAttr & 0x4000000)
            std::fputs(" [ADDRESS_TARGET]", f);
        else if (var.VarAttr & 0x100000)
            std::fputs(" [PARENT_FRAME]", f);
        printVarClass(f, var.dsp_mask);
        std::fprintf(f, "\n\tVarKind = 0x%x, VarType = %d, ByteSize = %d, VarAttr = 0x%x\n", kind, raVarType(var),
                     var.ByteSize, var.VarAttr);
        if (var.VarAttr & RA_VA_DIVIDED)
            printDivided(f, v, var);
        printRelations(f, var);
        std::fputs("\t--- Profit Values ---\n", f);
        std::fprintf(f, "\tCallee = %f, Caller = %f\n", var.callee_profit, var.caller_profit);
        std::fputs("\t--- Live Range List ---\n", f);
        for (const RA_RangeList* s = var.ranges; s; s = s->next) {
            std::fputs("\t", f);
            std::fprintf(f, "BB_No = %d -> ", s->block_no);
            std::fprintf(f, "HeadRefInBB = %d, TailRefInBB = %d\n", s->head_in_block ? s->head_in_block->ppoint_no : -1,
                         s->tail_in_block ? s->tail_in_block->ppoint_no : -1);
        }
        std::fputs("\t--- In-Layer Information ---\n", f);
        /* over loop layers a value placed per layer has a record in each
         * layer of its references, and a divided piece one in the root
         * layer beside its block's; every other value, the one it is
         * allocated by */
        const bool per_layer = RA_LayeredAllocation() && var.layers && (RA_PlacedPerLayer(v) || var.layers->next_layer);
        for (const RA_VarLayer* lv = per_layer ? var.layers : var.current_layer(); lv;
             lv = per_layer ? lv->next_layer : nullptr) {
        std::fputs("\t--- Layer Information ---\n", f);
        std::fprintf(f, "\tLayerNo = %d, VarAttr = 0x%x, ProgramPointRange = (%d ~ %d)\n", lv->layer_no, lv->var_attr,
                     lv->first_ref ? lv->first_ref->ppoint_no : -1, lv->last_ref ? lv->last_ref->ppoint_no : -1);
        std::fputs("\tPreferredList : ", f);
        if (!lv->preferred)
            std::fputs("NONE\n", f);
        for (const RA_PreferredReg* p = lv->preferred; p; p = p->next) {
            std::fputs(p == lv->preferred ? "RegNo = " : "\t\t\tRegNo = ", f);
            printRegister(f, p->reg_no, (uint16_t)(p->type_and_weight & 0xFFFF));
            std::fprintf(f, " PPNo = %d\n", p->ppoint);
        }
        std::fputs("\tRegNo = ", f);
        printRegister(f, lv->reg_no, lv->reg_type);
        std::fputs("\n\tLiveRange = ", f);
        printLiveRange(f, lv);
        std::fputs("\n\t--- Reference Points ---\n\t", f);
        printReferences(f, lv);
        std::fputs("\n", f);
        }
    }
}

bool pointHasRef(const RA_VarLayer* lv, int32_t p, uint32_t attr)
{
    for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var)
        if (r->ppoint_no == p && raRefHas(r, attr))
            return true;
    return false;
}

} // namespace

void GRA_StructureDump(FILE* f, int32_t flag)
{
    layerDump(f, flag != 0);
    loopDump(f);
    blockDump(f);
    callDump(f);
    variableDump(f);
}

void GRA_LiveRangeDump(FILE* f)
{
    std::string header, rule;
    std::vector<std::string> rows1((size_t)RA_VariableTable.last + 1), rows2((size_t)RA_VariableTable.last + 1);
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (b.first_ppoint < 0)
            continue;
        if (b.last_ppoint - b.first_ppoint >= 512)
            LogicalError(dump_source, __LINE__, 1, "a block has too many program points for the chart", nullptr);
        const RA_PPoint* points = raPointsOfBlock(bb);
        for (int32_t p = b.first_ppoint; p <= b.last_ppoint; ++p) {
            const uint32_t kind = raPointKind(points[p]);
            header += kind & RA_PP_CALL ? 'F' : kind & RA_PP_MILLICODE ? 'M' : ' ';
            for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
                const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
                const bool load = pointHasRef(lv, p, RA_ATTR_LOAD), store = pointHasRef(lv, p, RA_ATTR_STORE);
                const bool restore = pointHasRef(lv, p, RA_ATTR_RESTORE), save = pointHasRef(lv, p, RA_ATTR_SAVE);
                char c = lv && RA_LiveRangeHas(lv, p) ? '*' : ' ';
                if (load && store)
                    c = 'M';
                else if (load)
                    c = 'L';
                else if (store)
                    c = 'S';
                rows1[(size_t)v] += c;
                rows2[(size_t)v] += restore && save ? 'm' : restore ? 'r' : save ? 's' : ' ';
            }
        }
        header += ':';
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
            rows1[(size_t)v] += ':';
            rows2[(size_t)v] += ':';
        }
        if (header.size() >= 2048)
            LogicalError(dump_source, __LINE__, 1, "the live-range chart is too wide", nullptr);
    }
    std::fprintf(f, "      |%s\n", header.c_str());
    std::fprintf(f, "%s\n", std::string(header.size() + 7, '-').c_str());
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        std::fprintf(f, " %-4d |%s\n", v, rows1[(size_t)v].c_str());
        std::fprintf(f, "      |%s\n", rows2[(size_t)v].c_str());
    }
}

void GRA_LiveRangeOfVarDump(FILE* f, char** list)
{
    if (!list || !list[0])
        LogicalError(dump_source, __LINE__, 1, "the variable-number list is empty", nullptr);
    const int32_t last = RA_VariableTable.last;
    std::vector<int32_t> chosen;
    for (char** item = list; *item; ++item) {
        if (std::string(*item) == "-") {
            int32_t upto = last;
            if (item[1] && std::string(item[1]) != "-") {
                const int32_t n = (int32_t)std::strtol(item[1], nullptr, 10);
                if (n >= 0 && n <= last)
                    upto = n;
            }
            for (int32_t v = chosen.empty() ? 0 : chosen.back() + 1; v <= upto; ++v)
                chosen.push_back(v);
            if (item[1] && std::string(item[1]) != "-")
                ++item;
            continue;
        }
        const int32_t n = (int32_t)std::strtol(*item, nullptr, 10);
        if (n >= 0 && n <= last)
            chosen.push_back(n);
    }
    std::fputs("  BBNo. | VarNo. (DEF/USE, def/use(DUMMY), ", f);
    std::fputs("LOAD/STORE/M=L&S/restore/save/m=r&s)\n", f);
    std::fputs("        |", f);
    for (int32_t v : chosen)
        std::fprintf(f, "%5d", v);
    std::fputs("\n", f);
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (b.first_ppoint < 0)
            continue;
        std::fprintf(f, "--------+%s\n", std::string(chosen.size() * 5 + 2, '-').c_str());
        const RA_PPoint* points = raPointsOfBlock(bb);
        for (int32_t p = b.first_ppoint; p <= b.last_ppoint; ++p) {
            if (p == b.first_ppoint)
                std::fprintf(f, "  %4d ", b.block ? b.block->Number : bb);
            else if (p == b.first_ppoint + 1)
                std::fprintf(f, "BB%-4d ", b.block ? b.block->Number : bb);
            else
                std::fputs("       ", f);
            const uint32_t kind = raPointKind(points[p]);
            std::fputs(kind & RA_PP_CALL ? "F|" : kind & RA_PP_MILLICODE ? "M|" : " |", f);
            for (int32_t v : chosen) {
                const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
                char cell[6] = "     ";
                if (lv && RA_LiveRangeHas(lv, p)) {
                    cell[2] = '*';
                    for (const RA_Reference* r = points[p].first_ref; r; r = r->next_at_point) {
                        if (r->var_no != v)
                            continue;
                        const uint32_t k = raRefKind(r);
                        char& use = cell[2];
                        char& def = cell[1];
                        if (k == RA_REF_USE)
                            use = use == 'u' || use == '2' ? '2' : 'U';
                        else if (k == RA_REF_DUMMY_USE)
                            use = use == 'U' || use == '2' ? '2' : 'u';
                        else if (k == RA_REF_DEF)
                            def = def == 'D' || def == '2' ? '2' : 'D';
                        else if (k == RA_REF_DUMMY_DEF)
                            def = def == 'D' || def == '2' ? '2' : 'd';
                        if (raRefHas(r, RA_ATTR_LOAD))
                            cell[3] = 'L';
                        if (raRefHas(r, RA_ATTR_STORE))
                            cell[3] = cell[3] == ' ' ? 'S' : 'M';
                        if (raRefHas(r, RA_ATTR_SAVE))
                            cell[4] = 's';
                        if (raRefHas(r, RA_ATTR_RESTORE))
                            cell[4] = cell[4] == ' ' ? 'r' : 'm';
                    }
                }
                std::fputs(cell, f);
            }
            std::fputs("\n", f);
        }
    }
}

void LiveLocalDump(int32_t layer_no, bool fresh)
{
    char name[256];
    std::snprintf(name, sizeof name, "LIVE_LOCAL_%.200s.txt", Function_Name(current_function));
    FILE* f = std::fopen(name, fresh ? "w" : "a");
    if (!f)
        LogicalErrorf(dump_source, __LINE__, 1, "the file %s cannot be opened", name);
    std::fputs("columns: variables; rows: block and program point; D definition, U use, "
               "* live range (uses included)\n",
               f);
    const int32_t last = RA_VariableTable.last;
    for (int32_t v = 0; v <= last; ++v)
        std::fprintf(f, "\t%4d", v);
    std::fputs("\n", f);
    for (int32_t v = 0; v <= last; ++v) {
        std::fputs("\t", f);
        printLeaf(f, RA_VariableTable[v].leaf);
    }
    std::fputs("\n", f);
    /* a live run of the layer's points: D where it begins, U where it ends */
    auto live = [layer_no](const RA_VarLayer* lv, int32_t p) {
        return lv && lv->layer_no == layer_no && p >= 0 && RA_LiveRangeHas(lv, p);
    };
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (b.layer_no != layer_no || b.first_ppoint < 0)
            continue;
        std::fprintf(f, "%d\t\n", b.block ? b.block->Number : bb);
        const RA_PPoint* points = raPointsOfBlock(bb);
        for (int32_t p = b.first_ppoint; p <= b.last_ppoint; ++p) {
            std::fprintf(f, "\t%4d", p);
            if (raPointKind(points[p]) & RA_PP_CALL)
                std::fputs("(C)", f);
            std::fputs("\t", f);
            for (int32_t v = 0; v <= last; ++v) {
                const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
                if (live(lv, p))
                    std::fputs(!live(lv, p - 1) ? "D" : !live(lv, p + 1) ? "U" : "*", f);
                std::fputs("\t", f);
            }
            std::fputs("\n", f);
        }
    }
    std::fclose(f);
}
