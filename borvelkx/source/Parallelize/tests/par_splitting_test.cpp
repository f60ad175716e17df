/*
 * Tests the iteration ranges that loop splitting cuts off: comparing bounds, keeping ranges in an
 * ordered list, merging, judging and counting them, and deriving them from triplets. Ranges are
 * written as short strings; the fixture parses them into trees and list cells, and its show
 * functions turn results back into the same notation, so expected values are plain text.
 * Par_SplitWhole is a marker that takes the place of a list when the ranges cannot be told. The
 * last test concerns loop flags alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_splitting.h"
#include "par_fixture.h"

namespace {

/* Bounds are written as small terms: "n" and "m" two different variables,
 * "n+2", "n-1", "2+n" their sums with constants, digits constants. */
struct SplitTest : ParFixture {
    void SetUp() override
    {
        ParFixture::SetUp();
        // range() allocates from this global section, so it must exist before a test body runs;
        // deleting it releases those ranges together.
        CreateMemSection(&split_MemSection, "&split_MemSection");
        n_ = Par_NewTempNode(Par_TypePairOfAttr(5));
        m_ = Par_NewTempNode(Par_TypePairOfAttr(5));
    }
    void TearDown() override
    {
        DeleteMemSection(split_MemSection);
        split_MemSection = nullptr;
        ParFixture::TearDown();
    }

    /* copies of two temporaries of the index type */
    ILNode* n_ = nullptr;
    ILNode* m_ = nullptr;
    ILNode* var(char v) const { return IL_CopyTree(v == 'n' ? n_ : m_); }
    static ILNode* num(int64_t k) { return Par_MakeIntConstNode(k, 5); }
    ILNode* exp(const std::string& s) const
    {
        if (s.size() == 1 && (s[0] == 'n' || s[0] == 'm'))
            return var(s[0]);
        // The search starts at 1, so a leading minus stays with its number. The split is at the
        // first operator: "n-1" becomes IL_SUB of n and 1, and "9-2-1" would be read as 9-(2-1).
        const size_t op = s.find_first_of("+-", 1);
        if (op == std::string::npos)
            return num(std::stoll(s));
        return binary(s[op] == '+' ? IL_ADD : IL_SUB, exp(s.substr(0, op)), exp(s.substr(op + 1)));
    }
    std::string show(const ILNode* e) const
    {
        int64_t k = 0;
        if (IL_Kind(e) == IL_TEMP)
            return Hopt_IsSameExp(e, var('n')) ? "n" : "m";
        if (IL_Kind(e) == IL_ADD || IL_Kind(e) == IL_SUB)
            return show(IL_Op(e, 1)) + (IL_Kind(e) == IL_ADD ? "+" : "-") + show(IL_Op(e, 2));
        return Hopt_GetIntConstValue(e, &k) ? std::to_string(k) : "?";
    }
    /* "S" start-anchored, "E" end-anchored, then lower:upper. */
    Par_SplitRange* range(const std::string& text) const
    {
        size_t at = 0;
        uint32_t flags = 0;
        // For "En-1:n" the prefix loop stops at index 1 and the colon is at 4, so the lower bound
        // is the three characters "n-1" and the upper is "n".
        for (; text[at] == 'S' || text[at] == 'E'; ++at)
            flags |= text[at] == 'S' ? PAR_SPLIT_AT_START : PAR_SPLIT_AT_END;
        const size_t colon = text.find(':');
        auto* r = static_cast<Par_SplitRange*>(AllocSectionMemZero(split_MemSection, sizeof(Par_SplitRange)));
        *r = {exp(text.substr(at, colon - at)), exp(text.substr(colon + 1)), nullptr, flags};
        return r;
    }
    Par_SplitRange* list(std::initializer_list<const char*> ranges) const
    {
        // The head is taken anew from each insertion, since a range can go in front or the list
        // can turn into Par_SplitWhole.
        Par_SplitRange* l = nullptr;
        for (const char* r : ranges)
            l = Par_InsertSplitRange(l, range(r));
        return l;
    }
    std::string show(const Par_SplitRange* l) const
    {
        if (l == Par_SplitWhole)
            return "whole";
        std::string s;
        for (; l; l = l->next) {
            s += s.empty() ? "[" : " [";
            s += (l->flags & PAR_SPLIT_AT_START) ? "S" : "";
            s += (l->flags & PAR_SPLIT_AT_END) ? "E" : "";
            s += show(l->lower) + ":" + show(l->upper) + "]";
        }
        return s;
    }
};

// The result is 0 for equal bounds, 1 when the first is greater, 2 when it is smaller and 3 when
// that cannot be told. A constant difference is needed: n+2 against n gives 1, n+m against n gives
// 3.
TEST_F(SplitTest, ComparesBoundsByTheirDifference)
{
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"3", "5", 2},   {"5", "3", 1},   {"4", "4", 0},   {"n", "n", 0},   {"n+2", "n", 1}, {"2+n", "n", 1},
        {"n-1", "n", 2}, {"n", "n+2", 2}, {"n", "2+n", 2}, {"n", "n-1", 1}, {"n", "m", 3},   {"n+2", "m", 3},
        {"n+m", "n", 3}, {"n", "3", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Par_CompareExps(exp(c.a), exp(c.b)), c.expected) << c.a << " against " << c.b;
    int64_t d = 0;
    ASSERT_TRUE(Par_ExpDifference(exp("n"), exp("n-3"), &d));
    EXPECT_EQ(d, 3);
}

// Anchors settle the order before bounds do: 4:4 goes ahead of En:n although 4 and n cannot be
// compared. Where bounds must decide and cannot, as with lower bounds n and m, the list becomes
// whole.
TEST_F(SplitTest, RangesKeepTheirOrderAndAbsorbEachOther)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> ranges;
        const char* expected;
    } cases[] = {
        {"start-anchored first, end-anchored last", {"En-1:n", "5:6", "S0:1"}, "[S0:1] [5:6] [En-1:n]"},
        {"the middle by lower bound", {"7:7", "3:4", "5:5"}, "[3:4] [5:5] [7:7]"},
        {"a wider start range widens the head", {"S0:1", "S0:3", "S0:2"}, "[S0:3]"},
        {"a lower end range lowers the tail", {"E7:9", "E5:9", "E6:9"}, "[E5:9]"},
        {"an equal lower takes the greater upper", {"3:4", "3:6", "3:5"}, "[3:6]"},
        {"middle ranges stay before the end range", {"En:n", "4:4"}, "[4:4] [En:n]"},
        {"undecidable upper ends", {"S0:n", "S0:m"}, "whole"},
        {"undecidable lower bounds", {"n:n", "m:m"}, "whole"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(list(c.ranges)), c.expected) << c.name;

    /* union: either side whole gives whole; the second list is copied */
    Par_SplitRange* b = list({"En:n"});
    Par_SplitRange* u = Par_UniteSplitRanges(list({"S0:0"}), b);
    EXPECT_EQ(show(u), "[S0:0] [En:n]");
    EXPECT_EQ(show(b), "[En:n]");
    EXPECT_NE(u->next, b);
    EXPECT_EQ(Par_UniteSplitRanges(list({"S0:0"}), Par_SplitWhole), Par_SplitWhole);
    EXPECT_EQ(Par_UniteSplitRanges(Par_SplitWhole, b), Par_SplitWhole);
    EXPECT_EQ(show(Par_UniteSplitRanges(nullptr, b)), "[En:n]");
}

// Bounds are inclusive, so ranges merge when the next lower bound is at most one past the upper: 3
// - 2 = 1 joins 1:2 and 3:4, while 4 - 2 = 2 keeps 1:2 and 4:5 apart. The merged range takes over
// an anchor from either part.
TEST_F(SplitTest, TouchingRangesMerge)
{
    struct Case {
        std::initializer_list<const char*> ranges;
        const char* expected;
    } cases[] = {
        {{"1:2", "3:4"}, "[1:4]"},
        {{"1:2", "4:5"}, "[1:2] [4:5]"},
        {{"1:3", "2:5"}, "[1:5]"},
        {{"S0:0", "1:1", "2:2", "3:3"}, "[S0:3]"},
        {{"S0:0", "1:1", "3:3"}, "[S0:1] [3:3]"},
        {{"4:5", "En-1:n"}, "[4:5] [En-1:n]"},
        /* (n-1) - (n-2) is not among the forms a difference is told from */
        {{"n-3:n-2", "En-1:n"}, "[n-3:n-2] [En-1:n]"},
        {{"n-3:n-1", "En:n"}, "[En-3:n]"},
    };
    for (const Case& c : cases) {
        Par_SplitRange* l = list(c.ranges);
        Par_MergeSplitRanges(l);
        // The message builds the list again because l has been merged in place.
        EXPECT_EQ(show(l), c.expected) << show(list(c.ranges));
    }
}

// Width is upper minus lower, so S0:5 passes with 5 although it covers six iterations. Pieces are
// the ranges plus the gaps around them: two ranges make up to 5, less one for each anchored end,
// so S0:0 with 4:4 gives 4. The count does not depend on acceptance.
TEST_F(SplitTest, AcceptsNarrowRangesAtTheEndsOnly)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> ranges;
        bool accepted;
        int32_t pieces;
    } cases[] = {
        {"the first iteration", {"S0:0"}, true, 2},
        {"both ends", {"S0:0", "En:n"}, true, 3},
        {"the last iterations", {"En-2:n"}, true, 2},
        {"5 wide", {"S0:5"}, true, 2},
        {"6 wide", {"S0:6"}, false, 2},
        {"in the middle", {"3:3"}, false, 3},
        {"anchored and not", {"S0:0", "4:4"}, false, 4},
        {"the whole loop", {"SE0:n"}, false, 1},
        {"no width known", {"S0:n"}, false, 2},
        {"reversed", {"S3:1"}, false, 2},
    };
    for (const Case& c : cases) {
        Par_SplitRange* l = list(c.ranges);
        EXPECT_EQ(Par_IsSplitAcceptable(l), c.accepted) << c.name;
        EXPECT_EQ(Par_CountSplitPieces(l), c.pieces) << c.name;
    }
    EXPECT_FALSE(Par_IsSplitAcceptable(nullptr));
    EXPECT_FALSE(Par_IsSplitAcceptable(Par_SplitWhole));
}

TEST_F(SplitTest, TripletsAndProjectionsGiveRanges)
{
    Loop* l = loop();
    // A null step leaves the third operand unset, and the range then comes out as for step 1.
    auto triplet = [](ILNode* lower, ILNode* upper, ILNode* step) {
        ILNode* t = IL_NewNode(IL_TRIPLET);
        ILNode* ops[] = {lower, upper, step};
        for (int k = 0; k < 3; ++k)
            if (ops[k]) {
                IL_SetOp(t, k + 1, ops[k]);
                IL_SetParent(ops[k], t);
            }
        return t;
    };
    EXPECT_EQ(show(Par_NewSplitRange(triplet(num(2), num(4), num(1)), l)), "[2:4]");
    EXPECT_EQ(show(Par_NewSplitRange(triplet(num(2), num(4), nullptr), l)), "[2:4]");
    EXPECT_EQ(show(Par_NewSplitRange(triplet(num(2), num(4), num(0)), l)), "[2:4]");
    // A negative step runs down from the greater bound, so the two are swapped to keep lower
    // before upper.
    EXPECT_EQ(show(Par_NewSplitRange(triplet(num(7), num(3), num(-2)), l)), "[3:7]");
    // The sign of a variable step is unknown, so it cannot be told which bound is the lower one.
    EXPECT_EQ(Par_NewSplitRange(triplet(num(2), num(4), var('n')), l), Par_SplitWhole);

    // Null means there is nothing to split off, which must stay distinct from the whole marker
    // given for an unknown projection.
    EXPECT_EQ(Par_RangesOfProjection(nullptr, l), nullptr);
    EXPECT_EQ(Par_RangesOfProjection(Region_Triplet_Empty, l), nullptr);
    EXPECT_EQ(Par_RangesOfProjection(Region_Triplet_Unknown, l), Par_SplitWhole);
}

} // namespace

/* A dependent piece keeps every loop inside it serial, down the whole
 * nest, and leaves the loops beside it alone. */
TEST_F(SplitTest, DependentPieceMarksItsWholeNest)
{
    Loop piece{}, first{}, second{}, inner{}, beside{};
    IntraParLoopInfo records[5] = {};
    Loop* loops[5] = {&piece, &first, &second, &inner, &beside};
    for (int i = 0; i < 5; ++i)
        loops[i]->ParallelInfo = &records[i];
    piece.FirstChildLoop = &first;
    first.NextLoop = &second;
    second.FirstChildLoop = &inner;
    // beside hangs on piece's own NextLoop: marking must follow siblings below piece, as from
    // first to second, but not those of piece itself.
    piece.NextLoop = &beside;
    Par_MarkNoEffective(&piece);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(records[i].flags & IntraParLoopInfo::no_effective) << "loop " << i;
    EXPECT_FALSE(records[4].flags & IntraParLoopInfo::no_effective);
}
