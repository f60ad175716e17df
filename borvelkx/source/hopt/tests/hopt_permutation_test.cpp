// Whether a loop order keeps a nest's dependences: each vector is read level
// by level in the new order, and its first lower distance bound other than 0
// must be above 0.  The cases are worked out by hand.
#include "hopt/hopt_permutation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_reuse.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

// Bounds of a dependence distance at one loop level. {1, 1} is a distance known to be 1, and {0,
// 1} is one that may be 0 or 1.
struct Range {
    int32_t min, max;
};

// Fixture for the tests that need vectors, orders and dependence sets. The control-flow section
// lives for one test, while the section for dependence vectors is left standing at teardown. A
// fixture derived from this one has to run this SetUp before it builds anything.
struct PermutationLegality : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        // The pointer is still set when a later test starts, so the section is created only the
        // first time.
        if (!DEP_Vector_Mem)
            CreateMemSection(&DEP_Vector_Mem, "&HoptPermutationTestMem");
    }
    void TearDown() override
    {
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    // Builds a dependence set with one vector per entry of the list. Levels are stored from 0
    // here, so the outermost loop, level 1 in an order, is Element[0]. An empty list gives an
    // empty set, which the tested functions treat differently from a null one.
    static DEP_Vector_Set* set_of(const std::vector<std::vector<Range>>& vectors)
    {
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        for (const auto& ranges : vectors) {
            DEP_Vector* v = Create_DEP_Vector((int32_t)ranges.size());
            for (size_t l = 0; l < ranges.size(); ++l) {
                v->Element[l].Min_Distance = ranges[l].min;
                v->Element[l].Max_Distance = ranges[l].max;
            }
            Add_DEP_Vector_To_Set(v, set);
        }
        return set;
    }
    // Builds a vector whose entries count from 1, so the first listed value lands at index 1. Read
    // as a loop order, entry l is the new position of old level l: {2, 3, 1} sends old level 1 to
    // position 2, old level 2 to position 3 and old level 3 to the outermost place.
    static IntVector* order_of(std::initializer_list<int32_t> levels)
    {
        IntVector* v = Hopt_NewVector((int32_t)levels.size());
        int32_t k = 1;
        for (int32_t l : levels)
            Hopt_VectorAt(v, k++) = l;
        return v;
    }
};

// The lower bounds are read in the new order and one failing vector refuses the whole order. For
// (0:1, -1) under {2, 1}, old level 2 is read first, and its -1 refuses the order. For (0, 1) the
// same exchange reads 1 first and passes. A vector of zeros never meets a deciding bound and
// passes too.
TEST_F(PermutationLegality, FirstBoundOtherThanZeroInTheNewOrderDecides)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Range>> vectors;
        std::initializer_list<int32_t> order;
        bool legal;
    } const cases[] = {
        {"no vectors", {}, {2, 1}, true},
        {"(0, 1) exchanged: carried by the new outer loop", {{{0, 0}, {1, 1}}}, {2, 1}, true},
        {"(1, -1) kept", {{{1, 1}, {-1, -1}}}, {1, 2}, true},
        {"(1, -1) exchanged turns the dependence round", {{{1, 1}, {-1, -1}}}, {2, 1}, false},
        {"(0:1, -1) exchanged: the outer bound is read before", {{{0, 1}, {-1, -1}}}, {2, 1}, false},
        {"(0, 0) the same iteration", {{{0, 0}, {0, 0}}}, {2, 1}, true},
        {"one bad vector among good ones", {{{1, 1}, {0, 0}}, {{1, 2}, {-1, 0}}}, {2, 1}, false},
        /* three levels: (1, 0, -1) under (3, 2, 1) reads -1 first */
        {"(1, 0, -1) reversed", {{{1, 1}, {0, 0}, {-1, -1}}}, {3, 2, 1}, false},
        /* (1, 0, -1) with level 3 moved to the middle: 1 is read first */
        {"(1, 0, -1) inner two exchanged", {{{1, 1}, {0, 0}, {-1, -1}}}, {1, 3, 2}, true},
        /* (0, 1, -1) with the old innermost outermost: -1 is read first */
        {"(0, 1, -1) innermost to the top", {{{0, 0}, {1, 1}, {-1, -1}}}, {2, 3, 1}, false},
        /* (1, 0, -1) with the old middle level outermost: its 0 decides
         * nothing, and the -1 read next turns the dependence round */
        {"(1, 0, -1) middle to the top", {{{1, 1}, {0, 0}, {-1, -1}}}, {3, 1, 2}, false},
        {"(1, 0, 1) middle to the top", {{{1, 1}, {0, 0}, {1, 1}}}, {3, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hopt_OrderKeepsDependences(set_of(c.vectors), order_of(c.order)), c.legal);
    }
    // A null set is refused even for the identity, whereas the empty set in the first case accepts
    // an exchange.
    EXPECT_FALSE(Hopt_OrderKeepsDependences(nullptr, order_of({1, 2})));
}

/* The orders of a nest: n! of them, the identity first, in the order of
 * their generation (each position exchanged in turn with the ones after
 * it). */
TEST_F(PermutationLegality, OrdersOfANestIdentityFirst)
{
    // The order of the lists matters, not just their contents. For depth 3, position 1 is
    // exchanged with itself, then 2, then 3. The last exchange turns 1,2,3 into 3,2,1, so 3,2,1
    // comes before 3,1,2 and the sequence is not sorted.
    const struct {
        int32_t depth;
        std::vector<std::vector<int32_t>> orders;
    } cases[] = {
        {1, {{1}}},
        {2, {{1, 2}, {2, 1}}},
        {3, {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 2, 1}, {3, 1, 2}}},
    };
    for (const auto& c : cases) {
        const std::vector<IntVector*> orders = Hopt_EnumerateLoopOrders(c.depth);
        // The sizes must agree before the loop below indexes both lists with the same k.
        ASSERT_EQ(orders.size(), c.orders.size()) << "depth " << c.depth;
        for (size_t k = 0; k < orders.size(); ++k) {
            ASSERT_EQ(orders[k]->Count, c.depth);
            for (int32_t l = 1; l <= c.depth; ++l)
                EXPECT_EQ(Hopt_VectorAt(orders[k], l), c.orders[k][l - 1]) << "depth " << c.depth << " order " << k;
        }
    }
    // For depth 4 only the count is checked: 4! = 24.
    EXPECT_EQ(Hopt_EnumerateLoopOrders(4).size(), 24u);
}

/* --- interchange directives ---------------------------------------------------- */

TEST_F(PermutationLegality, InterchangePatterns)
{
    // A pattern has to start with n positions separated by colons, each from 1 to n and none
    // repeated. With n = 2, "1:1" repeats a position, "3:1" and "0:1" leave the range, and "2:"
    // lacks its second number. Text after the n-th position and a colon is not looked at, so
    // "2:1:whatever" is accepted as 2, 1.
    const struct {
        const char* pattern;
        int32_t n;
        std::vector<int32_t> levels; /* empty: refused */
    } cases[] = {
        {"2:1", 2, {2, 1}},
        {"1:2", 2, {1, 2}},
        {"1:2:3", 3, {1, 2, 3}},
        {"3:2:1", 3, {3, 2, 1}},
        /* (middle, innermost, outermost) from the outside in */
        {"3:1:2", 3, {3, 1, 2}},
        {"2:1:whatever", 2, {2, 1}},
        {"1:1", 2, {}},
        {"3:1", 2, {}},
        {"0:1", 2, {}},
        {"12:1", 2, {}},
        {"2", 2, {}},
        {"2:", 2, {}},
        {"", 2, {}},
        {":2:1", 2, {}},
        {"2;1", 2, {}},
        {"2:x", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A new vector for each case, so entries left by an earlier pattern cannot satisfy a later
        // check.
        IntVector* levels = Hopt_NewVector(c.n);
        const bool parsed = Hopt_ParseInterchangePattern(c.pattern, c.n, levels);
        // This must stop the test on a mismatch: had a pattern been accepted that should be
        // refused, the loop below would index an empty list of expected levels.
        ASSERT_EQ(parsed, !c.levels.empty());
        for (int32_t k = 1; parsed && k <= c.n; ++k)
            EXPECT_EQ(Hopt_VectorAt(levels, k), c.levels[k - 1]) << "level " << k;
    }
}

/* loops 0 holds 1, which holds 2, each with a directive record */
struct Directives : PermutationLegality {
    // The three arrays are parallel: index i is the loop at depth i, its record and its options.
    // The loops point into the other two, so the tests change a directive through options and the
    // tested functions see it through the loop.
    Loop loops[3] = {};
    ExtendedLoopHopt records[3] = {};
    LoopOptimizeOptions options[3] = {};
    void SetUp() override
    {
        // This override replaces the base SetUp, so the memory sections exist only because it is
        // called here.
        PermutationLegality::SetUp();
        for (int i = 0; i < 3; ++i) {
            loops[i].LoopNumber = i;
            loops[i].ExtendedLoopHopt = &records[i];
            loops[i].LoopOptimizeOptions_ = &options[i];
        }
        // Links both ways between neighbours. Loop 0 is left without a parent and loop 2 without a
        // child, which bounds the nest at three levels.
        for (int i = 1; i < 3; ++i) {
            loops[i].ParentLoop = &loops[i - 1];
            loops[i - 1].FirstChildLoop = &loops[i];
        }
    }
    // Puts a directive on one loop. The second member of interchange marks it as given, and is the
    // flag that has to be 0 again once a directive is cleared.
    void direct(int loop, int32_t value, const char* pattern)
    {
        options[loop].interchange = {value, 1};
        options[loop].interchange_pattern = pattern;
    }
    /* the wanted order of the nest at top after the directive is spread,
     * as text: "none", "rejected", "cleared" or the order */
    std::string wanted(int top)
    {
        // The calls depend on each other: find the loop that carries the directive, spread its
        // pattern over the loops below as positions, then read these positions as an order. A
        // failure in either of the first two steps counts as cleared, and no order is asked for.
        Loop* d = Hopt_FindInterchangeDirectiveLoop(&loops[top]);
        if (!d || !Hopt_DistributeInterchangeDirective(d))
            return "cleared";
        // Read only after a status other than none or rejected.
        IntVector* order = nullptr;
        const int32_t status = Hopt_WantedInterchangeOrder(&loops[top], d, &order);
        if (status == HOPT_WANTED_NONE)
            return "none";
        if (status == HOPT_WANTED_REJECTED)
            return "rejected";
        std::string t;
        for (int32_t k = 1; k <= order->Count; ++k)
            t += (k > 1 ? ":" : "") + std::to_string(Hopt_VectorAt(order, k));
        return t;
    }
};

// A directive may sit below the top of the nest. With top 0 and "2:1" on loop 1, loop 0 keeps
// position 1 and the two positions of the inner nest move down by one, 2 to 3 and 1 to 2, which
// gives 1:3:2. A two-deep nest has no position 3, so "3:1" on loop 1 clears the directive.
TEST_F(Directives, WantedOrders)
{
    const struct {
        const char* name;
        int top;                 /* the nest's outer loop */
        int loop;                /* the directive's loop */
        int32_t value;           /* INTERCHANGE 1, NO-INTERCHANGE 0 */
        const char* pattern;
        int second;              /* a further INTERCHANGE directive below, or -1 */
        const char* expected;
    } cases[] = {
        {"2:1 on a two-deep nest", 1, 1, 1, "2:1", -1, "2:1"},
        {"1:2 keeps the order", 1, 1, 1, "1:2", -1, "1:2"},
        {"1:1 clears", 1, 1, 1, "1:1", -1, "cleared"},
        {"3:1 clears", 1, 1, 1, "3:1", -1, "cleared"},
        {"no pattern: no position", 1, 1, 1, nullptr, -1, "none"},
        {"NULL: no position", 0, 0, 1, "NULL", -1, "none"},
        /* positions given as the record has them (the phase stops at a
         * NO-INTERCHANGE directive before it reads them) */
        {"NO-INTERCHANGE without pattern: outer 2, inner 1", 1, 1, 0, nullptr, -1, "2:1"},
        {"3:1:2 on three loops", 0, 0, 1, "3:1:2", -1, "3:1:2"},
        {"the directive's nest inside the nest", 0, 1, 1, "2:1", -1, "1:3:2"},
        {"an innermost loop's directive clears", 0, 2, 1, "1", -1, "cleared"},
        {"directives inside one another clear", 0, 0, 1, "3:2:1", 1, "cleared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Spreading leaves positions in the options, and positions already present are kept, so
        // without this reset a case would read the order of the one before it.
        for (LoopOptimizeOptions& o : options)
            o = {};
        direct(c.loop, c.value, c.pattern);
        if (c.second >= 0)
            direct(c.second, 1, "2:1");
        EXPECT_EQ(wanted(c.top), c.expected);
        if (std::string(c.expected) == "cleared") {
            // Clearing reaches the whole nest: with directives on both loop 0 and loop 1, neither
            // may remain given.
            for (const LoopOptimizeOptions& o : options)
                EXPECT_EQ(o.interchange.given, 0);
        }
    }
}

// The steps build on each other's state. The pattern is spread once, and then single positions are
// overwritten to reach the checks made when the order is read.
TEST_F(Directives, SpreadOnceAndCheckedPositions)
{
    direct(0, 1, "3:1:2");
    ASSERT_TRUE(Hopt_DistributeInterchangeDirective(&loops[0]));
    EXPECT_EQ(options[0].interchange_nest_level, 3);
    EXPECT_EQ(options[1].interchange_nest_level, 1);
    EXPECT_EQ(options[2].interchange_nest_level, 2);
    /* spread before: the positions stay, whatever the pattern says now */
    options[0].interchange_pattern = "1:1:1";
    // Were the pattern read again, "1:1:1" would be refused for its repeated position. The call
    // succeeds and loop 0 still holds 3.
    EXPECT_TRUE(Hopt_DistributeInterchangeDirective(&loops[0]));
    EXPECT_EQ(options[0].interchange_nest_level, 3);
    /* positions that do not make an order of the nest */
    options[1].interchange_nest_level = 3;
    IntVector* order = nullptr;
    // The positions are now 3, 3, 2: position 3 is taken twice and 1 by no loop. The answer is a
    // status, not an exit.
    EXPECT_EQ(Hopt_WantedInterchangeOrder(&loops[0], &loops[0], &order), HOPT_WANTED_REJECTED);
    /* a loop without a position is a broken directive */
    options[1].interchange_nest_level = 0;
    // Position 0 means that none was set, and this ends the process with code 11. The call runs in
    // a child process, so the test itself carries on.
    EXPECT_EXIT(Hopt_WantedInterchangeOrder(&loops[0], &loops[0], &order), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_WantedInterchangeOrder(&loops[0], nullptr, &order), ::testing::ExitedWithCode(11), "");
}

/* --- ranking by carried dependences ------------------------------------------------ */

TEST_F(PermutationLegality, KeyOfAnOrder)
{
    // The key grows the further out a loop without carried dependences ends up. In these cases it
    // is depth - position + 1 for the outermost such loop, and 0 when that loop is innermost or
    // there is none. For (1, 1, 0), old level 3 is the free one: moved to the middle it gives 3 -
    // 2 + 1 = 2, moved outermost it gives 3.
    const struct {
        const char* name;
        std::vector<std::vector<Range>> vectors;
        std::initializer_list<int32_t> order;
        int32_t key;
    } cases[] = {
        {"(1, 0): the outer loop carries, kept", {{{1, 1}, {0, 0}}}, {1, 2}, 0},
        {"(1, 0) exchanged: the free loop goes out", {{{1, 1}, {0, 0}}}, {2, 1}, 2},
        {"(0, 1): the outer loop is free", {{{0, 0}, {1, 1}}}, {1, 2}, 2},
        {"(0:1, 0): a possible distance carries", {{{0, 1}, {0, 0}}}, {1, 2}, 0},
        {"no vectors: the outermost is free", {}, {1, 2}, 2},
        /* three levels, (1, 1, 0): only the innermost is free, which no
         * new level above the last reaches under the identity */
        {"(1, 1, 0) kept", {{{1, 1}, {1, 1}, {0, 0}}}, {1, 2, 3}, 0},
        {"(1, 1, 0), old 3 to the middle", {{{1, 1}, {1, 1}, {0, 0}}}, {1, 3, 2}, 2},
        {"(1, 1, 0), old 3 outermost", {{{1, 1}, {1, 1}, {0, 0}}}, {2, 3, 1}, 3},
        {"depth 1", {{{0, 0}}}, {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hopt_OrderDependenceKey(set_of(c.vectors), order_of(c.order)), c.key);
    }
    // A null set gives key 0, while an empty set of the same depth gives 2, as all its loops are
    // free.
    EXPECT_EQ(Hopt_OrderDependenceKey(nullptr, order_of({1, 2})), 0);
}

TEST_F(PermutationLegality, CarriedDependenceRanking)
{
    /* the shipped weight 5 and difference 2.5; totals 5 x memory + cache,
     * equal strides so that the totals decide */
    const double weight = opt_hopt_memory_cost_weight, difference = opt_hopt_max_access_cost_difference;
    // The expected results hold for these two values only, so they are set here whatever the
    // options were.
    opt_hopt_memory_cost_weight = 5;
    opt_hopt_max_access_cost_difference = 2.5;
    IntVector* stride = order_of({1, 1});
    // The memory part is 0, so the totals are the cache parts 4, 5 and 10. 4 and 5 lie 1 apart,
    // within the difference of 2.5, while 4 and 10 lie 6 apart, beyond it.
    AccessCost c4{0.0, 4.0, stride, 0}, c5{0.0, 5.0, stride, 0}, c10{0.0, 10.0, stride, 0};
    const struct {
        const char* name;
        // The last two members of a candidate are its dependence key and whether it is valid.
        // Validity is compared first, then the key if by_dependence is set and the totals are
        // close, then the cost.
        HoptPermCandidate a, b;
        bool by_dependence, before;
    } cases[] = {
        {"cost alone: the cheaper first", {nullptr, &c4, 0, 1}, {nullptr, &c10, 2, 1}, false, true},
        {"cost alone: the key is not read", {nullptr, &c10, 2, 1}, {nullptr, &c4, 0, 1}, false, false},
        {"within 2.5 the larger key first", {nullptr, &c5, 2, 1}, {nullptr, &c4, 0, 1}, true, true},
        {"within 2.5 the smaller key after", {nullptr, &c4, 0, 1}, {nullptr, &c5, 2, 1}, true, false},
        {"beyond 2.5 the cost decides", {nullptr, &c10, 2, 1}, {nullptr, &c4, 0, 1}, true, false},
        {"equal keys: the cost decides", {nullptr, &c4, 2, 1}, {nullptr, &c10, 2, 1}, true, true},
        {"valid before invalid", {nullptr, &c10, 0, 1}, {nullptr, &c4, 2, 0}, true, true},
        {"invalid after valid", {nullptr, &c4, 2, 0}, {nullptr, &c10, 0, 1}, true, false},
        {"two invalid ones are not separated", {nullptr, &c4, 2, 0}, {nullptr, &c10, 0, 0}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only "a before b" is asked, so false also covers a tie: with two invalid candidates a
        // does not come first, although it is cheaper and has the larger key.
        EXPECT_EQ(Hopt_RanksBefore(c.a, c.b, c.by_dependence), c.before);
    }
    // The options are global and outlive the test. The checks above are EXPECTs, which do not
    // leave the function, so this point is reached even after a failed case.
    opt_hopt_memory_cost_weight = weight;
    opt_hopt_max_access_cost_difference = difference;
}

TEST_F(PermutationLegality, OutermostLengthCheck)
{
    /* the shipped minimum 10 and factor 1.1 */
    const int32_t least = opt_hopt_min_loop_length_after_permutation;
    const double factor = opt_hopt_permutation_factor_for_outermost_loop;
    opt_hopt_min_loop_length_after_permutation = 10;
    opt_hopt_permutation_factor_for_outermost_loop = 1.1;
    const struct {
        const char* name;
        // The length of the loop outermost now and of the one to be moved there, with -1 for
        // unknown. An unknown length fails, even for a present outermost loop that carries a
        // dependence.
        int64_t now, moved;
        // same: the outermost loop does not change, so only the minimum counts. free: the loop now
        // outermost carries no dependence, so the moved loop must also reach its length after the
        // factor. 100 x 1.1 reaches 110 but not 111. Without free, a moved loop of 10 may replace
        // one of 1000.
        bool same, free, passes;
    } cases[] = {
        {"same loop of 10", 10, 10, true, false, true},
        {"same loop of 9", 9, 9, true, false, false},
        {"same loop of unknown length", -1, -1, true, false, false},
        {"moved loop unknown", 100, -1, false, false, false},
        {"loop now there unknown", -1, 100, false, false, false},
        {"moved loop below the minimum", 100, 9, false, false, false},
        {"free loop now there: 100 x 1.1 < 111", 111, 100, false, true, false},
        {"free loop now there: 100 x 1.1 >= 110", 110, 100, false, true, true},
        {"the loop now there carries: length no matter", 1000, 10, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hopt_OutermostLengthPasses(c.now, c.moved, c.same, c.free), c.passes);
    }
    const int32_t saved = opt_hopt_permutation_ignore_outermost_loop_length;
    opt_hopt_permutation_ignore_outermost_loop_length = 1;
    // With the option on, even two unknown lengths pass, although the loop now there is free.
    EXPECT_TRUE(Hopt_OutermostLengthPasses(-1, -1, false, true));
    opt_hopt_permutation_ignore_outermost_loop_length = saved;
    opt_hopt_min_loop_length_after_permutation = least;
    opt_hopt_permutation_factor_for_outermost_loop = factor;
}

} // namespace

namespace {

/* The nest of Directives with named (or unnamed) control variables. */
struct InterchangeTexts : Directives {
    Object objects[3] = {};
    DictSymbol symbols[3] = {};
    // Raw storage for three identifiers, since the text runs on behind the DictIdent header. The
    // alignment lets the bytes be used as a DictIdent, and the extra 200 bytes hold the name.
    alignas(DictIdent) char idents[3][sizeof(DictIdent) + 200] = {};
    // Gives a loop a named control variable through the chain record, object, symbol, identifier.
    // The text is copied without a terminator and its length is not checked, so it has to fit the
    // storage above.
    void name(int loop, const std::string& text)
    {
        auto* ident = reinterpret_cast<DictIdent*>(idents[loop]);
        ident->length = (int32_t)text.size();
        std::memcpy(ident->text, text.data(), text.size());
        symbols[loop].Ident = ident;
        objects[loop].Symbol = &symbols[loop];
        /* a DO loop whose items are all known, so none is looked for */
        ExtendedLoopHopt& x = records[loop];
        x.DoForm = {1, 1};
        x.ControlVar = {&objects[loop], 1};
        x.ControlVarUseChecked.valid = x.InitStmt.valid = x.UpdateStmt.valid = x.TestStmt.valid = 1;
        x.InitialValueInvariant.valid = x.SimpleInduction.valid = x.LengthConst.valid = 1;
        x.LengthComputable.valid = 1;
    }
};

} // namespace

TEST_F(InterchangeTexts, HistoryAndMessageOfAnInterchange)
{
    // The vector is the inverse of an order: entry p is the old loop that stands at new position
    // p. The history reads it directly, so {2, 3, 1} gives (j,k,i). The message turns it back into
    // positions per old loop: i is now third, j first and k second, hence [3, 1, 2]. A reversal is
    // its own inverse and cannot tell the two apart, which the rotated cases do.
    const struct {
        const char* name;
        std::vector<std::string> names; /* empty: loop 2 has no named control */
        std::initializer_list<int32_t> inverse;
        const char* history;
        const char* message;
    } cases[] = {
        {"reversed three names", {"i", "j", "k"}, {3, 2, 1}, "(i,j,k)->(k,j,i)", "[3, 2, 1]"},
        {"rotated three names", {"i", "j", "k"}, {2, 3, 1}, "(i,j,k)->(j,k,i)", "[3, 1, 2]"},
        {"an unnamed control numbers every loop", {"i", "j"}, {3, 1, 2}, "(1,2,3)->(3,1,2)", "[2, 3, 1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int l = 0; l < 3; ++l) {
            // Drops the name given by the case before. Without this, loop 2 would still be called
            // k in the unnamed case and the history would use names instead of numbers.
            records[l] = {};
            if ((size_t)l < c.names.size())
                name(l, c.names[(size_t)l]);
        }
        IntVector* inverse = order_of(c.inverse);
        EXPECT_EQ(Hopt_InterchangeHistoryText(&loops[0], inverse), c.history);
        EXPECT_EQ(Hopt_InterchangeMessageText(inverse), c.message);
    }
}

TEST_F(InterchangeTexts, LongNamesAreCutToTheirShareOfTheText)
{
    /* three loops share 128 bytes: each name keeps 128 / 3 - 1 = 41 */
    const std::string long_name(60, 'a');
    name(0, long_name);
    name(1, "j");
    name(2, "k");
    const std::string kept(41, 'a');
    // The first two loops are exchanged, so the cut name appears on both sides of the arrow and
    // must be cut alike. The short names do not pass their unused share on to the long one.
    EXPECT_EQ(Hopt_InterchangeHistoryText(&loops[0], order_of({2, 1, 3})),
              "(" + kept + ",j,k)->(j," + kept + ",k)");
}

TEST_F(InterchangeTexts, LengthFromTripCountElseLoopDirective)
{
    const struct {
        const char* name;
        // When this is 0 the trip value below is not used: the last case has trip 0 and still
        // expects -1, the mark for an unknown length.
        int32_t length_const; /* the trip count is a known constant */
        int64_t trip;
        int32_t directive; /* LOOP value, 0 none */
        int64_t expected;
    } cases[] = {
        {"constant trip count", 1, 100, 0, 100},
        {"constant trip count wins over the directive", 1, 100, 40, 100},
        {"directive stands in for an unknown trip", 0, 0, 40, 40},
        {"neither is known", 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        name(0, "i");
        // Follows name(), which only marks the item as known. Here the answer itself is set as
        // well.
        records[0].LengthConst = {c.length_const, 1};
        records[0].ConstLength = c.trip;
        PseudoVecDirective pv = {};
        pv.LOOP = c.directive;
        // pv lives for one pass of the loop, so the pointer to it is taken back at the end of the
        // pass.
        loops[0].PseudoVecDirective_ = &pv;
        EXPECT_EQ(Hopt_PermutationLoopLength(&loops[0]), c.expected);
        loops[0].PseudoVecDirective_ = nullptr;
    }
}
