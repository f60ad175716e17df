/* The allocator's numbered tables, maps and live ranges in the sections of
 * one allocation pass. */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "Option/kx_option.h"

namespace {

// Drives the allocator's numbered tables, lookup maps and linked lists directly and compares their
// contents with hand-written or modelled results. The fixture opens the allocation sections before
// each test and closes them after it, because the records live in global tables that every test
// here shares. Small tests state the expected lists outright. The larger ones run a plain list
// walk beside the real call and compare after each lookup or addition, so a faster search must
// give the same cells in the same order as the walk.
struct RaRecords : ::testing::Test {
    void SetUp() override
    {
        initializeAllocate();
        CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
        RA_ClearImmdMap();
        // Selects the interval-list form of live ranges, which the tests read through live_list;
        // TearDown puts the option back to 0 so that it does not leak into later tests.
        opt_lopt_live_range_represent_list = 1;
    }
    void TearDown() override
    {
        opt_lopt_live_range_represent_list = 0;
        DeleteMemSection(RA_MemImmd);
        RA_MemImmd = nullptr;
        // These sections may not have been opened by the test that ran, so each is deleted only
        // when its pointer is set, and the pointer is then cleared for the next test.
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
    }
    static std::vector<std::pair<int, int>> intervals(const RA_VarLayer& v)
    {
        std::vector<std::pair<int, int>> out;
        // Both ends of a cell are inclusive: a single point 5 shows up as the pair 5, 5.
        for (const RA_LiveRangeCell* c = v.live_list; c; c = c->next)
            out.emplace_back(c->from, c->to);
        return out;
    }
};

using Spans = std::vector<std::pair<int, int>>;

// A point joins a span when it is inside it or directly beside it. Adding 5 to 1-4 and 6-9 touches
// both and leaves one span 1-9, while adding 5 to 1-3 and 7-9 touches neither and becomes a span
// of its own between them, in ascending order.
TEST_F(RaRecords, IntervalListJoinsNeighbours)
{
    struct Case {
        Spans start;
        int point;
        Spans expected;
    } cases[] = {
        {{{1, 4}, {6, 9}}, 5, {{1, 9}}},
        {{{1, 3}, {7, 9}}, 5, {{1, 3}, {5, 5}, {7, 9}}},
        {{{1, 3}}, 4, {{1, 4}}},
        {{{5, 7}}, 4, {{4, 7}}},
        {{{5, 7}}, 6, {{5, 7}}},
        {{}, 2, {{2, 2}}},
        {{{5, 7}}, 1, {{1, 1}, {5, 7}}},
    };
    for (const Case& c : cases) {
        RA_VarLayer v{};
        for (auto [a, b] : c.start)
            RA_LiveRangeAddSpan(&v, a, b);
        // Checks that the starting spans were stored as given, so that a later mismatch can only
        // come from the added point.
        ASSERT_EQ(intervals(v), c.start);
        RA_LiveRangeAdd(&v, c.point);
        EXPECT_EQ(intervals(v), c.expected) << "point " << c.point;
        // Probes points before, inside, between and after the spans, so the membership query is
        // held to the same inclusive bounds as the list.
        for (int p = 0; p < 12; ++p) {
            bool in = false;
            for (auto [a, b] : c.expected)
                in |= a <= p && p <= b;
            EXPECT_EQ(RA_LiveRangeHas(&v, p), in) << p;
        }
        RA_LiveRangeClear(&v);
        EXPECT_TRUE(intervals(v).empty());
    }
    // The span 3-7 overlaps neither neighbour but is adjacent to both 2 and 8, so all three must
    // collapse into one cell.
    RA_VarLayer v{};
    RA_LiveRangeAddSpan(&v, 1, 2);
    RA_LiveRangeAddSpan(&v, 8, 9);
    RA_LiveRangeAddSpan(&v, 3, 7);
    EXPECT_EQ(intervals(v), (Spans{{1, 9}}));
}

// The first 1024 records fit in the first section. Record number 1024 makes the table move: the
// toggle goes from 1 to 2, the first section's pointer becomes null, and the values written
// earlier must have been carried over.
TEST_F(RaRecords, VariableTableMovesToTheOtherSectionAsItGrows)
{
    for (int i = 0; i < 1024; ++i) {
        // The record is reached through the table by its number after the call, since a pointer
        // taken before it would not survive a move of the table.
        const int32_t n = RA_NewVariableRecord();
        ASSERT_EQ(n, i);
        RA_VariableTable[n].value = 1000 + i;
    }
    EXPECT_EQ(RA_VariableSectionToggle, 1);
    EXPECT_EQ(RA_NewVariableRecord(), 1024);
    EXPECT_EQ(RA_VariableSectionToggle, 2);
    EXPECT_EQ(RA_MemVariable_Work1, nullptr);
    ASSERT_NE(RA_MemVariable_Work2, nullptr);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(RA_VariableTable[i].value, 1000 + i) << i;
    EXPECT_EQ(RA_VariableTable[1024].divided_key, -1);
    EXPECT_EQ(RA_VariableTable[1024].dsp_mask, (uint32_t)RA_DSP_ANY);
    // This holds the highest number in use, not the count: 1025 records exist at this point.
    EXPECT_EQ(RA_VariableLast, 1024);
}

// Low registers are tested by the bit of their own number, so 9 fits 0x3FF and 10 does not.
// Registers 67 and 74 are tested by bits 16 and 23, their number less 51. Register 15 is refused
// even though bit 15 of 0xFFFFFE is set, and an empty mask admits nothing.
TEST_F(RaRecords, RegisterMasks)
{
    struct Case {
        int32_t reg;
        uint32_t mask;
        bool fits;
    } cases[] = {
        {10, 0x3FF, false}, {10, RA_DSP_ANY, true}, {9, 0x3FF, true},   {0, 0, false},      {67, 1u << 16, true},
        {68, 1u << 16, false}, {74, 1u << 23, true}, {15, 0xFFFFFE, false}, {59, RA_DSP_ANY, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RA_RegFitsMask(c.reg, c.mask), c.fits) << c.reg << " " << std::hex << c.mask;
    EXPECT_EQ(RA_MaskAnd(0x3FF, 0x10001), 0x1u);
}

/* The layer's list takes the same cells in the same order as the plain
 * list, whatever order the points come in: a repeat in the run of the last
 * point, a repeat after the points went back, a list emptied between adds
 * and a cell appended behind the layer's back. */
TEST_F(RaRecords, LayerPreferredListAgreesWithThePlainList)
{
    struct Add {
        int32_t reg, type, point;
    };
    // Markers in the list of adds, recognised by their negative reg alone; they stand for an
    // action and are never passed on as registers.
    const Add reset = {-9, 0, 0}, outside = {-8, 0, 0};
    struct Case {
        const char* title;
        std::vector<Add> adds;
    } cases[] = {
        {"points in order", {{4, 1, 1}, {5, 1, 2}, {4, 1, 2}, {4, 1, 2}, {5, 1, 2}, {4, 1, 3}, {4, 2, 3}}},
        {"a repeat of an earlier point", {{4, 1, 1}, {5, 1, 2}, {6, 1, 3}, {5, 1, 2}, {4, 1, 1}, {7, 1, 3}}},
        {"points going back, then on", {{4, 1, 5}, {4, 1, 2}, {4, 1, 5}, {4, 1, 8}, {4, 1, 2}, {4, 1, 8}}},
        {"a repeat at the same point after a new point",
         {{4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {4, 1, 1}, {6, 1, 1}, {5, 1, 2}}},
        {"emptied between adds", {{4, 1, 1}, {5, 1, 2}, reset, {5, 1, 2}, {4, 1, 1}, {5, 1, 2}}},
        {"a cell added outside", {{4, 1, 1}, {5, 1, 3}, outside, {6, 1, 3}, {6, 1, 3}, {4, 1, 1}, {6, 1, 4}}},
    };
    using Cells = std::vector<std::vector<int32_t>>;
    // Flattens a list to register, packed type and weight, and point, so two lists compare by
    // content and order, not by cell address.
    auto cells = [](const RA_PreferredReg* list) {
        Cells out;
        for (const RA_PreferredReg* p = list; p; p = p->next)
            out.push_back({p->reg_no, (int32_t)p->type_and_weight, p->ppoint});
        return out;
    };
    RA_Layer layer{};
    RA_NewLayer(&layer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RA_LayerInfo& info = RA_LayerTable[0];
        // All cases reuse layer record 0 and reset only the list head, so anything else the record
        // remembers from the case before must not affect the result.
        info.preferred = nullptr;
        RA_PreferredReg* plain = nullptr;
        for (const Add& a : c.adds) {
            if (a.reg == reset.reg) {
                info.preferred = plain = nullptr;
            } else if (a.reg == outside.reg) {
                // Puts the cell on the list without going through the layer's own function; the
                // next add through the layer has to notice a cell it did not place.
                info.preferred = RA_AddPreferredReg(info.preferred, 9, 1, 1, 3);
                plain = RA_AddPreferredReg(plain, 9, 1, 1, 3);
            } else {
                RA_AddLayerPreferredReg(info, a.reg, (uint16_t)a.type, 1, a.point);
                plain = RA_AddPreferredReg(plain, a.reg, (uint16_t)a.type, 1, a.point);
            }
            ASSERT_EQ(cells(info.preferred), cells(plain)) << "after reg " << a.reg << " at point " << a.point;
        }
    }
}

TEST_F(RaRecords, MapsTablesAndLists)
{
    BBlock blocks[3] = {};
    RA_Layer layer{};
    RA_NewLayer(&layer);
    EXPECT_EQ(RA_LayerNoOf(&layer), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RA_NewBBlock(&blocks[i]), i);
    EXPECT_EQ(RA_BBlockNoOf(&blocks[2]), 2);
    // The blocks were entered after layer 0 was made, and their records carry that layer's number.
    EXPECT_EQ(RA_BBlockTable[1].layer_no, 0);
    RA_Layer other{};
    // Asking for the number of a layer or block that was never entered ends the process. The death
    // test runs the call in a child process, so the tables here stay usable.
    EXPECT_DEATH(RA_LayerNoOf(&other), "");
    BBlock stray{};
    EXPECT_DEATH(RA_BBlockNoOf(&stray), "");

    // Loop 1 has the children 7 and 3, and 3 has the child 9. The largest number is reached only
    // by following a child link, a sibling link and a child link again.
    Loop loops[4] = {};
    loops[0].LoopNumber = 1;
    loops[0].FirstChildLoop = &loops[1];
    loops[1].LoopNumber = 7;
    loops[1].NextLoop = &loops[2];
    loops[2].LoopNumber = 3;
    loops[2].FirstChildLoop = &loops[3];
    loops[3].LoopNumber = 9;
    EXPECT_EQ(RA_MaxLoopNo(&loops[0], 0), 9);
    // With no loop to visit, the second argument comes back as the result.
    EXPECT_EQ(RA_MaxLoopNo(nullptr, 4), 4);
    // Unlike layers and blocks, a loop not yet entered gives -1. Once entered it is numbered from
    // 0 in order of entry, whatever its LoopNumber.
    EXPECT_EQ(RA_LoopNoOf(&loops[1]), -1);
    EXPECT_EQ(RA_NewLoop(&loops[1]), 0);
    EXPECT_EQ(RA_LoopNoOf(&loops[1]), 0);

    const int32_t v = RA_NewVariableRecord();
    RA_Variable& var = RA_VariableTable[v];
    EXPECT_EQ(RA_BlockRangeOfVariable(1, &var), nullptr) << "no layer record yet";
    RA_RangeList* r2 = RA_RangeOf(&var, 2, true);
    RA_RangeList* r0 = RA_RangeOf(&var, 0, true);
    EXPECT_EQ(var.ranges, r2);
    EXPECT_EQ(r2->next, r0) << "a new range goes to the end";
    EXPECT_EQ(RA_RangeOf(&var, 2, false), r2);
    EXPECT_EQ(RA_RangeOf(&var, 1, false), nullptr);
    RA_VarLayer* lv = RA_NewLayerVariable(0, v);
    EXPECT_EQ(lv->reg_no, -1);
    EXPECT_EQ(lv->reg_type, 1);
    // Once the variable has its layer record, the lookup by block returns the same cell that
    // RA_RangeOf made for block 0.
    EXPECT_EQ(RA_BlockRangeOfVariable(0, &var), r0);

    RA_PreferredReg* list = nullptr;
    // An exact repeat adds no cell, but the same register, type and point with weight 3 instead of
    // 2 does, which gives two cells from three calls.
    list = RA_AddPreferredReg(list, 4, 1, 2, 7);
    list = RA_AddPreferredReg(list, 4, 1, 2, 7);
    list = RA_AddPreferredReg(list, 4, 1, 3, 7);
    int n = 0;
    for (RA_PreferredReg* p = list; p; p = p->next)
        ++n;
    EXPECT_EQ(n, 2);

    RA_VariableMapEnter(8, 42, v);
    EXPECT_EQ(RA_VariableMapFind(8, 42), v);
    // Both parts of the key count: 42 entered under 8 is not found under 4, and a miss gives -1.
    EXPECT_EQ(RA_VariableMapFind(4, 42), -1);

    // The largest size noted wins, whatever the order: 2, 4, 1 leaves 4. A value never noted reads
    // as 0.
    RA_NoteImmdSize(5, 0, 2);
    RA_NoteImmdSize(5, 0, 4);
    RA_NoteImmdSize(5, 0, 1);
    EXPECT_EQ(RA_ImmdSizeOf(5, 0), 4);
    EXPECT_EQ(RA_ImmdSizeOf(69, 0), 0);
}

/* The bound lists that RA_AddBoundVar keeps, against the list walk they
 * were found by before: a new relation at the head, a relation met again
 * at a two-operand point exchanged with the head, a kind marked shared
 * under the list's index (so that two entries can agree); after every step each list's entries, in order,
 * are the walk's. */
TEST_F(RaRecords, BoundListsAgreeWithTheWalkWhileTheyGrowAndExchange)
{
    struct Entry {
        int32_t other, kind;
        std::vector<int32_t> points; /* newest first */
        // Equality covers the points and their order as well, so a relation found correctly but
        // given its point in the wrong place still fails.
        bool operator==(const Entry&) const = default;
    };
    constexpr int32_t kVars = 300;
    constexpr int32_t kKinds[] = {1, 2, 5};
    for (int32_t i = 0; i < kVars; ++i)
        RA_NewVariableRecord();
    std::vector<RA_PPoint> points(4);
    points[1].kind_and_type = RA_PP_TWO_OPERAND;
    points[3].kind_and_type = RA_PP_MAC;
    // The table borrows the vector's storage, so it is cleared at the end of the test while the
    // vector is still alive.
    RA_PPointTable.array = points.data();
    RA_PPointTable.last = 3;
    std::vector<std::vector<Entry>> want(3);
    const auto listed = [](int32_t a) {
        std::vector<Entry> out;
        for (auto* e = (const RA_BoundVar*)RA_VariableTable[a].bound_vars; e; e = e->next) {
            out.push_back({e->other, e->kind, {}});
            for (const RA_PointCell* c = e->points; c; c = c->next)
                out.back().points.push_back(c->ppoint);
        }
        return out;
    };
    // The fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reproduced.
    std::mt19937 rnd(5);
    for (int step = 0; step < 5000; ++step) {
        const int32_t a = (int32_t)(rnd() % 3);
        /* owner 0 gathers a long list; a few others come back often */
        const int32_t b = (int32_t)(rnd() % 2 ? 3 + rnd() % 8 : 3 + rnd() % (kVars - 3));
        /* a kind asked with the shared mark meets entries marked shared */
        const int32_t kind = kKinds[rnd() % 3];
        // Gives -1 to 3. Only points 1 and 3 were given a kind that causes an exchange.
        const int32_t p = (int32_t)(rnd() % 5) - 1; /* -1: no point */
        if (rnd() % 50 == 0 && !want[(size_t)a].empty()) {
            /* the allocator marks a binding shared behind the walk's back */
            const size_t k = rnd() % want[(size_t)a].size();
            auto* e = (RA_BoundVar*)RA_VariableTable[a].bound_vars;
            for (size_t i = 0; i < k; ++i)
                e = e->next;
            // Kind 1 becomes 5, which is also a kind asked for directly. A list holding both 1 and
            // 5 for the same variable then has two equal entries, and the search must settle on
            // the one nearer the head.
            e->kind |= 4;
            want[(size_t)a][k].kind |= 4;
        }
        RA_AddBoundVar(a, b, p, kind);
        std::vector<Entry>& w = want[(size_t)a];
        size_t at = 0;
        while (at < w.size() && !(w[at].other == b && w[at].kind == kind))
            ++at;
        if (at == w.size()) {
            w.insert(w.begin(), Entry{b, kind, {}});
            at = 0;
        } else if (p == 1 || p == 3) {
            // This is an exchange, not a move to the front: meeting c in a, b, c gives c, b, a.
            std::swap(w[0], w[at]);
            at = 0;
        }
        // The point goes in front of the entry's older ones, and -1 is recorded like any other
        // value.
        w[at].points.insert(w[at].points.begin(), p);
        ASSERT_EQ(listed(a), w) << "step " << step << ", owner " << a;
    }
    // Makes sure the run really reached a long list; otherwise agreement would have been shown on
    // short lists only.
    EXPECT_GT(want[0].size(), 200u);
    RA_PPointTable.clear();
}

/* RA_RangeOf against the walk of the list it searches, through lists long
 * enough for their index: ranges taken out and lists cut (each change
 * noted), and a second variable sharing the first one's tail, as a piece
 * of a divided variable does, to which new ranges go through either. */
TEST_F(RaRecords, RangesOfAVariableAgreeWithTheListWalkWhileListsChange)
{
    const int32_t v = RA_NewVariableRecord();
    const int32_t w = RA_NewVariableRecord();
    const auto walk = [](const RA_Variable& var, int32_t block) {
        for (RA_RangeList* r = var.ranges; r; r = r->next)
            if (r->block_no == block)
                return r;
        return (RA_RangeList*)nullptr;
    };
    const auto last = [](const RA_Variable& var) {
        RA_RangeList* t = var.ranges;
        while (t && t->next)
            t = t->next;
        return t;
    };
    // Stops at the last cell when k is too large, so the result is null only for an empty list.
    const auto nth = [](const RA_Variable& var, size_t k) {
        RA_RangeList* r = var.ranges;
        for (size_t i = 0; r && r->next && i < k; ++i)
            r = r->next;
        return r;
    };
    std::mt19937 rnd(3);
    // Blocks asked for below lie in 0 to 299, so numbers from 1000 up never match a request and
    // w's own first range can only be passed over.
    int32_t fresh = 1000;
    for (int step = 0; step < 6000; ++step) {
        const uint32_t what = rnd() % 40;
        if (what == 0 && RA_VariableTable[v].ranges) {
            /* a range taken out of v's list */
            RA_RangeList** link = &RA_VariableTable[v].ranges;
            // Walking the link instead of the cell lets the head be taken out in the same way as
            // any other cell.
            for (size_t k = rnd() % 60; *link && (*link)->next && k; --k)
                link = &(*link)->next;
            *link = (*link)->next;
            // The list was changed directly, so the change must be announced before the next
            // lookup; a remembered position could otherwise lead to the cell just taken out.
            RA_NoteRangeListsEdited();
        } else if (what == 1 && RA_VariableTable[v].ranges) {
            /* w becomes a piece: a range of its own, then v's tail */
            RA_RangeList* cell = nth(RA_VariableTable[v], rnd() % 80);
            auto* r = (RA_RangeList*)AllocSectionMemZero(RA_MemRangeList, sizeof(RA_RangeList));
            r->block_no = fresh++;
            // From here on v and w share cells, so a range appended through one of them also
            // lengthens the other. If the chosen cell was the last, w has only its own range.
            r->next = cell->next;
            RA_VariableTable[w].ranges = r;
            RA_NoteRangeListsEdited();
        } else if (what == 2 && RA_VariableTable[v].ranges && rnd() % 4 == 0) {
            // Keeps at least 41 cells when the list is that long; a shorter list is left as it is.
            nth(RA_VariableTable[v], 40 + rnd() % 80)->next = nullptr;
            RA_NoteRangeListsEdited();
        } else {
            RA_Variable& var = RA_VariableTable[rnd() % 3 ? v : w];
            const int32_t block = (int32_t)(rnd() % 300);
            const bool create = rnd() % 2;
            // The expected range and the old last cell are taken before the call, because the call
            // itself may append to the list.
            RA_RangeList* want = walk(var, block);
            RA_RangeList* tail = last(var);
            RA_RangeList* got = RA_RangeOf(&var, block, create);
            // An existing range must be returned as it is, even when creation is allowed; without
            // creation a missing one gives null.
            if (want || !create) {
                ASSERT_EQ(got, want) << "step " << step << ", block " << block;
            } else {
                ASSERT_NE(got, nullptr) << "step " << step;
                ASSERT_EQ(got->block_no, block) << "step " << step;
                // With an empty list there was no last cell, so the new range must have become the
                // head.
                ASSERT_EQ(tail ? tail->next : var.ranges, got) << "step " << step << ": a new range ends the list";
                ASSERT_EQ(got->next, nullptr) << "step " << step;
            }
        }
    }
}

} // namespace
