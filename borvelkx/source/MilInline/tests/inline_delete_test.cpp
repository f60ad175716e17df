#include <gtest/gtest.h>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "MilGen/cif_unit.h"
#include "BackMain/commandline.h"
#include "IL_Tree/node_mgr.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_unit_state.h"
#include "Option/kx_option.h"

namespace {

/* A unit of a root and functions 1 to 4 (dict_no 1 to 5), each with its own
 * symbol (which holds the function's number less one) and one local, the
 * second chain linking each function to the next by its place in the unit
 * file, and section tables whose slot k holds a marker of function k.  The
 * run-wide lists and tables are saved and put back. */
struct FourFunctions {
    FunctionRecord root{}, f[4]{};
    DictSymbol own[4]{}, local[4]{}, unit_level{};
    MemSection* trees[6]{};
    MemSection* blocks[6]{};
    MemSection markers[5]{};

    FunctionRecord* saved_root = unit_root;
    FunctionRecord* saved_first = Dict_FirstFunction;
    FunctionRecord* saved_unit_first = MilGen_UnitFirstFunction;
    FunctionRecord* saved_last = Dict_LastFunction;
    int32_t saved_counter = Dict_FunctionCounter;
    DictSymbol* saved_symbols = Dict_FirstSymbol;
    int32_t saved_max = MaxFncdfNo;
    MemSection** saved_trees = IL_TreeMemTbl;
    MemSection** saved_blocks = BBlockMemTbl;

    FourFunctions()
    {
        unit_root = &root;
        root.dict_no = 1;
        FunctionRecord* before = &root;
        DictSymbol* symbols = &unit_level;
        for (int k = 1; k <= 4; ++k) {
            FunctionRecord& r = f[k - 1];
            r.FuncNo = k;
            r.dict_no = k + 1;
            r.Symbol = &own[k - 1];
            before->NextDecl = before->next_dict = &r;
            before = &r;
            Sym_SetKind(&own[k - 1], KIND_FUNCTION);
            own[k - 1].FuncNo = k - 1;
            own[k - 1].Func = &r;
            Sym_SetKind(&local[k - 1], KIND_OBJECT);
            local[k - 1].FuncNo = k;
            symbols->next_dict = &own[k - 1];
            own[k - 1].next_dict = &local[k - 1];
            symbols = &local[k - 1];
            trees[k] = blocks[k] = &markers[k];
            if (k < 4)
                r.ItemWords[36] = CifRef_Make(CIF_FUNCTION, (uint32_t)k + 1);
        }
        MilGen_UnitFirstFunction = &root;
        Dict_FirstFunction = &root;
        Dict_LastFunction = &f[3];
        Dict_FunctionCounter = 5;
        Dict_FirstSymbol = &unit_level;
        MaxFncdfNo = 5;
        IL_TreeMemTbl = trees;
        BBlockMemTbl = blocks;
    }
    ~FourFunctions()
    {
        unit_root = saved_root;
        Dict_FirstFunction = saved_first;
        MilGen_UnitFirstFunction = saved_unit_first;
        Dict_LastFunction = saved_last;
        Dict_FunctionCounter = saved_counter;
        Dict_FirstSymbol = saved_symbols;
        MaxFncdfNo = saved_max;
        IL_TreeMemTbl = saved_trees;
        BBlockMemTbl = saved_blocks;
    }
};

TEST(InlineDelete, NumbersCloseUpBehindADeletedFunction)
{
    struct Case {
        int deleted;
        int func_no[4];    /* FuncNo of functions 1 to 4 afterwards (the deleted one keeps its own) */
        int own_symbol[4]; /* FuncNo of their symbols */
        int local[4];      /* FuncNo of their locals */
        int related[4];    /* the place their second-chain link names, -1 none */
    } cases[] = {
        {2, {1, 2, 2, 3}, {0, 0, 1, 2}, {1, 0, 2, 3}, {2, 3, 3, -1}},
        {1, {1, 1, 2, 3}, {0, 0, 1, 2}, {0, 1, 2, 3}, {1, 2, 3, -1}},
        {4, {1, 2, 3, 4}, {0, 1, 2, 0}, {1, 2, 3, 0}, {2, 3, -1, -1}},
    };
    for (const Case& c : cases) {
        FourFunctions u;
        FunctionRecord* gone = &u.f[c.deleted - 1];
        Inline_RenumberAfterDeletion(gone);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(u.f[k].FuncNo, c.func_no[k]) << "deleted " << c.deleted << ", function " << k + 1;
            EXPECT_EQ(u.own[k].FuncNo, c.own_symbol[k]) << "deleted " << c.deleted << ", symbol of " << k + 1;
            EXPECT_EQ(u.local[k].FuncNo, c.local[k]) << "deleted " << c.deleted << ", local of " << k + 1;
            if (k == c.deleted - 1)
                continue;
            const uint32_t w = u.f[k].ItemWords[36];
            EXPECT_EQ(CifRef_Kind(w) == CIF_FUNCTION ? (int)CifRef_Ordinal(w) : -1, c.related[k])
                << "deleted " << c.deleted << ", second chain of " << k + 1;
        }
        /* the records left are numbered 1 to 4, the counter is the last number */
        int expected = 1;
        for (FunctionRecord* r = Dict_FirstFunction; r; r = r->next_dict, ++expected)
            EXPECT_EQ(r->dict_no, expected) << "deleted " << c.deleted;
        EXPECT_EQ(expected, 5) << "deleted " << c.deleted;
        EXPECT_EQ(Dict_FunctionCounter, 4);
        EXPECT_EQ(Dict_LastFunction, c.deleted == 4 ? &u.f[2] : &u.f[3]);
        /* the deleted one's symbol names the unit; the slots move down by one */
        EXPECT_EQ(u.own[c.deleted - 1].Func, &u.root);
        EXPECT_EQ(MaxFncdfNo, 4);
        for (int slot = 1; slot < 4; ++slot) {
            const int function = slot < c.deleted ? slot : slot + 1;
            EXPECT_EQ(IL_TreeMemTbl[slot], &u.markers[function]) << "deleted " << c.deleted << ", slot " << slot;
            EXPECT_EQ(BBlockMemTbl[slot], &u.markers[function]);
        }
        EXPECT_EQ(IL_TreeMemTbl[4], nullptr);
    }
}

/* A function is deleted from its own unit: one of a unit that is not
 * current changes that unit's saved state and leaves the current unit as it
 * is, current; one of the current unit changes its run-wide state and its
 * saved copy alike. */
TEST(InlineDelete, AFunctionIsDeletedFromItsOwnUnit)
{
    MemSection* const saved_section = Inline_MemSection;
    char* const saved_name = CmdLine_UnitFileName;
    const char* const saved_source = UnitSourceName;
    const char* const saved_function_name = current_function_name;
    MemSection* const saved_trees = IL_TreeMemSection;
    MemSection* const saved_blocks = BBlockMemSection;
    CreateMemSection(&Inline_MemSection, "&Inline_MemSection");
    InlineUnit target{}, other{};
    {
        FourFunctions b;
        Inline_SaveUnitState(&other);
        Inline_SaveConstHashes(&other);
        {
            FourFunctions t;
            Inline_SaveUnitState(&target);
            Inline_SaveConstHashes(&target);
            Inline_CurrentUnit = &target;

            FuncListEntry gone{};
            gone.function = &b.f[1];
            gone.unit = &other;
            Inline_DeleteFunction(&gone);
            const InlineUnitState& o = *other.state;
            EXPECT_EQ(o.function_slots, 4);
            EXPECT_EQ(o.function_counter, 4);
            EXPECT_EQ(o.tree_sections[2], &b.markers[3]);
            EXPECT_EQ(o.block_sections[3], &b.markers[4]);
            EXPECT_EQ(b.f[0].NextDecl, &b.f[2]);
            EXPECT_EQ(b.f[2].FuncNo, 2);
            EXPECT_EQ(b.own[1].Func, &b.root);
            EXPECT_EQ(Inline_CurrentUnit, &target);
            EXPECT_EQ(unit_root, &t.root);
            EXPECT_EQ(MaxFncdfNo, 5);
            EXPECT_EQ(Dict_FunctionCounter, 5);
            EXPECT_EQ(IL_TreeMemTbl[2], &t.markers[2]);
            EXPECT_EQ(t.f[2].FuncNo, 3);

            FuncListEntry own{};
            own.function = &t.f[0];
            own.unit = &target;
            Inline_DeleteFunction(&own);
            EXPECT_EQ(Inline_CurrentUnit, &target);
            EXPECT_EQ(MaxFncdfNo, 4);
            EXPECT_EQ(target.state->function_slots, 4);
            EXPECT_EQ(Dict_FunctionCounter, 4);
            EXPECT_EQ(t.root.NextDecl, &t.f[1]);
            EXPECT_EQ(t.f[1].FuncNo, 1);
            EXPECT_EQ(IL_TreeMemTbl[1], &t.markers[2]);
            EXPECT_EQ(o.function_slots, 4);
            EXPECT_EQ(b.f[0].FuncNo, 1);
        }
    }
    Inline_CurrentUnit = nullptr;
    DeleteMemSection(Inline_MemSection);
    Inline_MemSection = saved_section;
    CmdLine_UnitFileName = saved_name;
    UnitSourceName = saved_source;
    current_function_name = saved_function_name;
    IL_TreeMemSection = saved_trees;
    BBlockMemSection = saved_blocks;
}

/* Which functions may be deleted once nothing calls them: statics and
 * (with its option) external functions, never one whose address is taken
 * anywhere, nor one that the start-up code or the processor calls. */
TEST(InlineDelete, WhichFunctionsMayGo)
{
    const int32_t saved_static = opt_inline_delete_non_referenced_static_function;
    const int32_t saved_extern = opt_inline_delete_non_referenced_extern_function;
    enum { STATIC = 1, MAIN = 2, ENTRY = 4, INTERRUPT = 8, TAKEN = 16, TAKEN_ELSEWHERE = 32 };
    const struct Case {
        int kind;
        int32_t del_static, del_extern;
        bool deletable;
    } cases[] = {
        {STATIC, 1, 0, true},
        {STATIC, 0, 1, false},
        {0, 1, 0, false},
        {0, 0, 1, true},
        {STATIC | TAKEN, 1, 1, false},
        {TAKEN_ELSEWHERE, 1, 1, false},
        {MAIN, 1, 1, false},
        {ENTRY, 1, 1, false},
        {STATIC | INTERRUPT, 1, 1, false},
    };
    for (const Case& c : cases) {
        opt_inline_delete_non_referenced_static_function = c.del_static;
        opt_inline_delete_non_referenced_extern_function = c.del_extern;
        DictSymbol symbol{};
        Sym_SetKind(&symbol, KIND_FUNCTION);
        Sym_SetClass(&symbol, (c.kind & STATIC) ? CLASS_STATIC : CLASS_EXTERN_DEF);
        if (c.kind & TAKEN)
            symbol.TypeInfo |= TI_ADDRESS_IS_TAKEN;
        FunctionRecord f{};
        f.Symbol = &symbol;
        if (c.kind & MAIN)
            f.ItemFlags |= 1u << 16;
        if (c.kind & ENTRY)
            f.RegAttrFlags |= FRA_ENT;
        if (c.kind & INTERRUPT)
            f.RegAttrFlags |= FRA_INTERRUPT;
        InlineUnit unit{};
        FuncListEntry e{};
        e.function = &f;
        e.unit = &unit;
        if (c.kind & TAKEN_ELSEWHERE)
            e.flags |= FLE_ADDRESS_IS_TAKEN;
        EXPECT_EQ(Inline_IsDeletableFunc(&e), c.deletable)
            << "kind " << c.kind << " static option " << c.del_static << " extern option " << c.del_extern;
    }
    opt_inline_delete_non_referenced_static_function = saved_static;
    opt_inline_delete_non_referenced_extern_function = saved_extern;
}

} // namespace

namespace {

/* The counts a callee keeps after one of its calls was inlined. */
TEST(InlineCounts, TheCalleeKeepsTheCountOfItsOtherCalls)
{
    struct Case {
        float callee, call, block, out_edge; /* before */
        float callee_after, block_after, out_edge_after;
    } cases[] = {
        {100.0f, 30.0f, 50.0f, 20.0f, 70.0f, 35.0f, 14.0f},
        /* every call inlined: a small count stays, never 0 */
        {100.0f, 100.0f, 50.0f, 20.0f, 0.0001f, 0.00005f, 0.00002f},
        /* a callee count of 0 gives no ratio: the blocks keep theirs */
        {0.0f, 0.0f, 8.0f, 4.0f, 0.0001f, 8.0f, 4.0f},
        /* an unknown count changes nothing */
        {-1.0f, 30.0f, 50.0f, 20.0f, -1.0f, 50.0f, 20.0f},
        {100.0f, -1.0f, 50.0f, -1.0f, 100.0f, 50.0f, -1.0f},
    };
    for (const Case& c : cases) {
        BBlock block{};
        block.TripCount = c.block;
        FunctionRecord callee_function{};
        callee_function.FirstBBlock = &block;
        InlineUnit unit{};
        FuncListEntry entry{};
        entry.function = &callee_function;
        entry.unit = &unit;
        CallGraphNode caller{}, callee{}, next{};
        callee.entry = &entry;
        callee.count = c.callee;
        CallGraphEdge inlined{}, onward{};
        inlined.caller = &caller;
        inlined.callee = &callee;
        inlined.count = c.call;
        onward.caller = &callee;
        onward.callee = &next;
        onward.count = c.out_edge;
        callee.first_out = callee.last_out = &onward;
        Inline_ReduceCalleeCounts(&inlined);
        EXPECT_FLOAT_EQ(callee.count, c.callee_after) << c.callee << " " << c.call;
        EXPECT_FLOAT_EQ(block.TripCount, c.block_after) << c.callee << " " << c.call;
        EXPECT_FLOAT_EQ(onward.count, c.out_edge_after) << c.callee << " " << c.call;
        /* the unit is written back only when the counts changed */
        EXPECT_EQ((unit.flags & 1u) != 0, c.callee != -1.0f && c.call != -1.0f) << c.callee << " " << c.call;
    }
}

} // namespace
