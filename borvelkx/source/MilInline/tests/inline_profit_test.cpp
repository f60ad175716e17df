/*
 * Checks the inliner's profit formula, its size limits and its reason texts on a two-node call
 * graph built in memory. TwoNodes supplies one caller of 10 statements, one callee and the single
 * edge between them, and each test adjusts a few fields before asking about that edge. The options
 * are process-wide globals, so DefaultOptions pins the ones it covers while a test runs and puts
 * the earlier values back when it ends. The limits test saves and restores its three extra options
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "MilInline/inline_graph.h"
#include "Option/kx_option.h"

namespace {

/* The options the rules read, at their defaults for the test's life. */
struct DefaultOptions {
    // These initializers run before the constructor body, so they capture the values in force
    // before the defaults are written. Filling them in the body after the assignments would make
    // the destructor restore the defaults instead.
    int32_t only_callee = opt_inline_profit_use_only_callee_size, pragma = opt_inline_give_priority_to_pragma_inline;
    int32_t del_static = opt_inline_delete_non_referenced_static_function;
    int32_t del_extern = opt_inline_delete_non_referenced_extern_function;
    float empty = opt_inline_extra_profit_for_empty_callee, deletable = opt_inline_extra_profit_for_deletable_callee;
    int32_t scopes = opt_inline_num_of_scopes_must_not_increase;
    DefaultOptions()
    {
        opt_inline_profit_use_only_callee_size = 1;
        opt_inline_give_priority_to_pragma_inline = 1;
        opt_inline_delete_non_referenced_static_function = 1;
        opt_inline_delete_non_referenced_extern_function = 0;
        opt_inline_extra_profit_for_empty_callee = 5;
        opt_inline_extra_profit_for_deletable_callee = 300;
        opt_inline_num_of_scopes_must_not_increase = 0;
    }
    ~DefaultOptions()
    {
        opt_inline_profit_use_only_callee_size = only_callee;
        opt_inline_give_priority_to_pragma_inline = pragma;
        opt_inline_delete_non_referenced_static_function = del_static;
        opt_inline_delete_non_referenced_extern_function = del_extern;
        opt_inline_extra_profit_for_empty_callee = empty;
        opt_inline_extra_profit_for_deletable_callee = deletable;
        opt_inline_num_of_scopes_must_not_increase = scopes;
    }
};

/* A graph of two nodes, caller -> callee, built by hand. */
struct TwoNodes {
    // The nodes, entries and edge point at one another inside this object, so a copy would still
    // point into the original; build a new one instead.
    DictSymbol caller_symbol{}, callee_symbol{};
    FunctionRecord caller_function{}, callee_function{};
    InlineUnit unit{};
    FuncListEntry caller_entry{}, callee_entry{};
    CallGraphNode caller{}, callee{};
    CallGraphEdge edge{};

    // A count of -1 stands for an unknown call count, so the profit then comes from the callee's
    // size; 7 is a known count and is used directly.
    TwoNodes(int32_t callee_statements, bool callee_static, float count)
    {
        Sym_SetKind(&callee_symbol, KIND_FUNCTION);
        Sym_SetClass(&callee_symbol, callee_static ? CLASS_STATIC : CLASS_EXTERN_DEF);
        Sym_SetKind(&caller_symbol, KIND_FUNCTION);
        caller_function.Symbol = &caller_symbol;
        callee_function.Symbol = &callee_symbol;
        // The fields are filled by position, so reordering FuncListEntry changes what is set here.
        caller_entry = {nullptr, nullptr, &caller_function, &unit, &caller, nullptr, -1.0f, 0};
        callee_entry = {nullptr, nullptr, &callee_function, &unit, &callee, nullptr, -1.0f, 0};
        caller.entry = &caller_entry;
        callee.entry = &callee_entry;
        caller.statements = 10;
        callee.statements = callee_statements;
        caller.count = callee.count = -1.0f;
        edge.caller = &caller;
        edge.callee = &callee;
        edge.count = count;
        // The one edge is both first and last in the caller's outgoing and the callee's incoming
        // list, which makes the callee called exactly once.
        caller.first_out = caller.last_out = &edge;
        callee.first_in = callee.last_in = &edge;
    }
};

TEST(InlineProfit, FollowsTheSizeCountAndDeletionRules)
{
    DefaultOptions defaults;
    struct Case {
        const char* name;
        int32_t callee_statements;
        bool callee_static;
        float count;
        double profit;
    } cases[] = {
        /* 100 / statements, + 1 for a callee that calls nothing */
        {"extern callee of 4 statements", 4, false, -1.0f, 26.0},
        /* an empty callee: 100 + 5, + 1 */
        {"empty extern callee", 0, false, -1.0f, 106.0},
        /* a static callee called once is deleted by the inlining: + 300 */
        {"static callee called once", 4, true, -1.0f, 326.0},
        /* a known call count is the profit itself, with the bonuses */
        {"counted call", 50, false, 7.0f, 8.0},
    };
    // For 4 statements the profit is 100 / 4 + 1 = 26, and 326 when the callee is static. With
    // count 7 it is 7 + 1 = 8, where the size of 50 would have given 2 + 1 = 3.
    for (const Case& c : cases) {
        TwoNodes g(c.callee_statements, c.callee_static, c.count);
        EXPECT_DOUBLE_EQ(Inline_Profit(&g.edge), c.profit) << c.name;
    }
}

TEST(InlineProfit, AStaticCalleeWithAnotherCallerOrItsAddressTakenIsKept)
{
    DefaultOptions defaults;
    TwoNodes g(3, true, -1.0f);
    EXPECT_TRUE(Inline_CalleeDeletedByEdge(&g.edge));
    g.callee_symbol.TypeInfo |= TI_ADDRESS_IS_TAKEN;
    EXPECT_FALSE(Inline_CalleeDeletedByEdge(&g.edge));
    // The flag is cleared again so that the next refusal can come only from the second caller.
    g.callee_symbol.TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
    // The second edge is linked into the callee's incoming list by hand: next_in, prev_in and
    // last_in must agree. The caller's outgoing list is left as it was.
    CallGraphEdge other{};
    other.caller = &g.caller;
    other.callee = &g.callee;
    g.edge.next_in = &other;
    other.prev_in = &g.edge;
    g.callee.last_in = &other;
    EXPECT_FALSE(Inline_CalleeDeletedByEdge(&g.edge));
    /* a recursive call of its own does not keep a function alive */
    other.caller = &g.callee;
    // Now both incoming edges start at the callee itself, so no other function calls it.
    g.edge.caller = &g.callee;
    EXPECT_TRUE(Inline_CalleeUnreferenced(&g.callee));
}

TEST(InlineLimits, CallerCalleeAndReferenceLimits)
{
    DefaultOptions defaults;
    const int32_t saved_caller = opt_inline_max_caller_size, saved_callee = opt_inline_max_callee_size;
    const int32_t saved_refs = opt_inline_max_refs_in_func_after_inlining;
    struct Case {
        int32_t max_caller, max_callee, max_refs;
        bool within;
        int reason;
    } cases[] = {
        {-1, -1, -1, true, 0},
        {9, -1, -1, false, 3},   /* the caller has 10 statements */
        {-1, 10, -1, false, 4},  /* the callee has 11 */
        {-1, 11, -1, true, 0},
        {-1, -1, 29, false, 5},  /* 10 + 20 reference points */
    };
    // A limit of -1 refuses nothing. The others are inclusive: a callee of 11 passes a limit of 11
    // and fails 10, and 10 + 20 = 30 reference points exceed 29.
    for (const Case& c : cases) {
        TwoNodes g(11, false, -1.0f);
        g.caller.reference_points = 10;
        g.callee.reference_points = 20;
        opt_inline_max_caller_size = c.max_caller;
        opt_inline_max_callee_size = c.max_callee;
        opt_inline_max_refs_in_func_after_inlining = c.max_refs;
        int reason = 0;
        EXPECT_EQ(Inline_WithinLimits(&g.edge, &reason), c.within) << c.max_caller << " " << c.max_callee;
        // The reason is compared only for a refusal.
        if (!c.within) {
            EXPECT_EQ(reason, c.reason);
        }
    }
    // The checks above are EXPECT, which carry on after a failure, so these restoring lines are
    // still reached.
    opt_inline_max_caller_size = saved_caller;
    opt_inline_max_callee_size = saved_callee;
    opt_inline_max_refs_in_func_after_inlining = saved_refs;
}

TEST(InlineReasons, EveryCodeHasItsText)
{
    // The comparison is byte by byte, so the encoding of these literals must match that of the
    // inliner's table.
    EXPECT_STREQ(Inline_ReasonText(0), "再帰呼び出し");
    EXPECT_STREQ(Inline_ReasonText(9), "calleeが可変引数を持つ");
    EXPECT_STREQ(Inline_ReasonText(13), "callerの実行回数が少ない");
}

} // namespace
