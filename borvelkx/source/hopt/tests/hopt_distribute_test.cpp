/* Loop distribution's point list on a block of five hand-built statements
 * (kept in statement order, a second point at one statement only changing
 * its class) and the SPLIT directive text. */
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "hopt/hopt_replicate.h"
#include "ANALYZE/CFLOW/loop.h"
#include "hopt/hopt_scalar_expand.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"

namespace {

// Builds small control-flow graphs by hand and checks three pieces of loop distribution: the
// ordered point list, the parser of the split text, and the test whether a scalar dependence can
// be removed by expansion. The point tests add points in mixed order and compare the whole list as
// one string after each call, so a wrong order, class or back link shows at once. The parser is
// run on plain strings and then on loops that carry the text. The expansion tests analyse a real
// loop first, because they start from its reference chains, and they share a candidate list that
// outlives a single call and must be freed between uses.
struct DistPoints : CflowFixture, MoptTreeBuilders {
    // Slot 0 stays null so that s[n] is the statement at position n, as positions count from 1.
    ILNode* s[6] = {};
    BBlock* body = nullptr;
    void SetUp() override
    {
        CflowFixture::SetUp();
        graph("A>B");
        body = block('A');
        for (int n = 1; n <= 5; ++n) {
            s[n] = set('a', k(n));
            // Each insertion goes behind the earlier ones, which gives s[1] to s[5] the positions
            // 1 to 5 that the expected strings rely on.
            BBlock_InsertStmt(nullptr, s[n], body, 0);
        }
    }
    /* "position:class" of every point, head first */
    std::string points(const DistList& list) const
    {
        std::string out;
        for (const DistPoint* p = list.head; p; p = p->next) {
            out += (out.empty() ? "" : " ") + std::to_string(Hopt_StmtPositionInBBlock(p->stmt, body)) + ":" +
                   std::to_string(p->cls);
            // A "!" marks a successor whose prev does not lead back here, so a broken back link
            // fails the same string comparison as a wrong order.
            if (p->next && p->next->prev != p)
                out += "!";
        }
        return out;
    }
};

TEST_F(DistPoints, KeptInStatementOrder)
{
    ASSERT_EQ(Hopt_StmtPositionInBBlock(s[1], body), 1);
    ASSERT_EQ(Hopt_StmtPositionInBBlock(s[5], body), 5);
    DistList list;
    // With an empty list and no preceding statement the call adds nothing at all, not even the
    // point at s[3].
    EXPECT_FALSE(Hopt_AddDistPoint(nullptr, s[3], body, &list, DIST_DO_NOT_MOVE)) << "no head without a statement before";
    EXPECT_EQ(points(list), "");
    // The first successful call makes two entries: a head of class 0 at the body's first
    // statement, although s[3] is the one passed as preceding, and the point itself at position 4
    // with class 1.
    EXPECT_TRUE(Hopt_AddDistPoint(s[3], s[4], body, &list, DIST_DO_NOT_MOVE));
    EXPECT_EQ(points(list), "1:0 4:1");
    EXPECT_TRUE(Hopt_AddDistPoint(s[1], s[2], body, &list, DIST_MAYBE_MOVE)) << "before the later point";
    EXPECT_EQ(points(list), "1:0 2:2 4:1");
    EXPECT_TRUE(Hopt_AddDistPoint(s[4], s[5], body, &list, DIST_DO_NOT_MOVE)) << "after the last";
    EXPECT_EQ(points(list), "1:0 2:2 4:1 5:1");
    // False means that no entry was added, not that nothing happened: the class at position 4 goes
    // from 1 to 5.
    EXPECT_FALSE(Hopt_AddDistPoint(s[3], s[4], body, &list, DIST_FORCED)) << "the same statement again";
    EXPECT_EQ(points(list), "1:0 2:2 4:5 5:1");
    EXPECT_TRUE(Hopt_AddDistPoint(s[2], s[3], body, &list, DIST_DO_NOT_MOVE));
    EXPECT_EQ(points(list), "1:0 2:2 3:1 4:5 5:1");
    // Unlike the repeated point at s[4], the head keeps its class 0 here although another class is
    // passed.
    EXPECT_FALSE(Hopt_AddDistPoint(nullptr, s[1], body, &list, DIST_DO_NOT_MOVE)) << "the head starts there";
    EXPECT_EQ(points(list), "1:0 2:2 3:1 4:5 5:1");
}

TEST_F(DistPoints, HeadMovesToAnEarlierFirstStatement)
{
    DistList list;
    ASSERT_TRUE(Hopt_AddDistPoint(s[3], s[4], body, &list, DIST_DO_NOT_MOVE));
    /* the head is the body's first statement; a point at an earlier one
     * (a statement put in front of the body) becomes the head */
    ILNode* front = set('b', k(0));
    // Positions are computed afresh by points(), so this insertion shifts the list from "1:0 4:1"
    // to "2:0 5:1" before the next point is added.
    Hopt_PrependStmtToBBlock(front, body);
    EXPECT_TRUE(Hopt_AddDistPoint(nullptr, front, body, &list, DIST_DO_NOT_MOVE));
    EXPECT_EQ(points(list), "1:0 2:0 5:1");
}

TEST(SplitDirective, Text)
{
    // The count covers accepted numbers only: "12,x,15" gives 2, the overlong digit run before 7
    // is dropped rather than read as 12, and a list of 22 stops at 20. Without an accepted number
    // the directive is not forced either, even when the "@" is there.
    struct Case {
        const char* text;
        int32_t count;
        bool forced;
        int32_t first, last;
    } const cases[] = {
        {"split:12,15", 2, false, 12, 15},
        {"SPLIT@:12", 1, true, 12, 12},
        {"Split@:12,x,15", 2, true, 12, 15},
        {"split", 0, false, 0, 0},
        {"split@", 0, false, 0, 0},
        {"split@:", 0, false, 0, 0},
        {"split@:x", 0, false, 0, 0},
        {"splat:12", 0, false, 0, 0},
        {"split:000000000012,7", 1, false, 7, 7},
        {"split:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22", 20, false, 1, 20},
    };
    for (const Case& c : cases) {
        SplitDirective d;
        EXPECT_EQ(Hopt_ParseSplitDirective(c.text, &d), c.count) << c.text;
        EXPECT_EQ(d.count, c.count) << c.text;
        EXPECT_EQ(d.forced, c.forced) << c.text;
        // With a count of 0 the index c.count - 1 would be -1, so the lines are looked at only
        // when there are some.
        if (c.count > 0) {
            EXPECT_EQ(d.lines[0], c.first) << c.text;
            EXPECT_EQ(d.lines[c.count - 1], c.last) << c.text;
        }
    }
}

TEST(SplitDirective, ReadFromTheLoopAndItsCopies)
{
    Loop loop{};
    Loop copy{};
    SplitDirective d;
    EXPECT_EQ(Hopt_ParseSplitDirective(&loop, &d), 0) << "a loop without the text";
    loop.SplitDirectiveText = "split@:12,15";
    // The text has to be set before this call, since the copy is expected to answer exactly like
    // the loop it was made from.
    Hopt_CopyLoopInfo(&loop, &copy, 0);
    for (const Loop* l : {&loop, &copy}) {
        EXPECT_EQ(Hopt_ParseSplitDirective(l, &d), 2);
        EXPECT_TRUE(d.forced);
        EXPECT_EQ(d.lines[0], 12);
        EXPECT_EQ(d.lines[1], 15);
    }
}

} // namespace

namespace {

/* The scalar t of "t = n; x = t + 1; y = t * 2" in the body of i = 0..99. */
struct Expansion : CflowFixture, MoptTreeBuilders {
    BBlock* body = nullptr;
    Object* t_object = nullptr;
    ILNode* def = nullptr;
    ILNode* use = nullptr;
    ILNode* later_use = nullptr;
    void SetUp() override
    {
        CflowFixture::SetUp();
        graph("A>B B>C B>X C>B");
        // Insertion order fixes the positions in C: t is defined at 1, read at 2 and 3, and the
        // update of i stands at 4.
        BBlock_InsertStmt(nullptr, set('i', k(0)), block('A'), 0);
        BBlock_InsertStmt(nullptr, test(t('i'), COND_LT, k(100)), block('B'), 0);
        BBlock_InsertStmt(nullptr, set('t', t('n')), block('C'), 0);
        BBlock_InsertStmt(nullptr, set('x', op(IL_ADD, t('t'), k(1))), block('C'), 0);
        BBlock_InsertStmt(nullptr, set('y', op(IL_MUL, t('t'), k(2))), block('C'), 0);
        BBlock_InsertStmt(nullptr, set('i', op(IL_ADD, t('i'), k(1))), block('C'), 0);
        // The reference chains read below come from this analysis, so the statements must be in
        // their blocks by now.
        analyse();
        body = block('C');
        /* t's RefBlock is the one whose first reference is the definition of
         * the body's first statement */
        for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            ILNode* first = rb->FirstRefPoint;
            // Only t passes: n is read in statement 1 but not defined there, and x, y and i are
            // defined in later statements.
            if (first && RP_Kind(RP(first)) == REF_DEFINE && Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(first), body) == 1) {
                t_object = rb->Object;
                def = first;
                // The chain continues from the definition to the read in x = t + 1 and then to the
                // one in y = t * 2; the tests assert both positions before relying on them.
                use = RP(first)->NextRef;
                later_use = use ? RP(use)->NextRef : nullptr;
            }
        }
    }
    void TearDown() override
    {
        // The candidates are not members of the fixture, so they are dropped here to keep them out
        // of the next test.
        Hopt_FreeExpansionCandidates();
        CflowFixture::TearDown();
    }
};

TEST_F(Expansion, OnlyACandidateDefinedBeforeItsUse)
{
    ASSERT_NE(t_object, nullptr);
    ASSERT_NE(use, nullptr);
    ASSERT_EQ(Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(use), body), 2);
    EXPECT_FALSE(Hopt_IsDependenceExpandable(def, use, body)) << "not a candidate";
    Hopt_AddExpansionCandidate(t_object, Hopt_GetStmtOfRef(use), true);
    ASSERT_NE(later_use, nullptr);
    ASSERT_EQ(Hopt_StmtPositionInBBlock(Hopt_GetStmtOfRef(later_use), body), 3);
    EXPECT_FALSE(Hopt_IsDependenceExpandable(use, def, body)) << "the use comes first";
    EXPECT_FALSE(Hopt_IsDependenceExpandable(later_use, use, body)) << "the later use in the earlier partition";
    // This has to stand before the accepted queries: refused ones leave the flag unset, while an
    // accepted one records that expansion is needed.
    EXPECT_FALSE(Hopt_AnyExpansionNeeded());
    EXPECT_TRUE(Hopt_IsDependenceExpandable(def, use, body));
    // The earlier reference need not be the definition; two reads in statement order, 2 before 3,
    // are accepted as well.
    EXPECT_TRUE(Hopt_IsDependenceExpandable(use, later_use, body));
    EXPECT_TRUE(Hopt_AnyExpansionNeeded());
    Hopt_FreeExpansionCandidates();
    // The same pair that was accepted above is now refused, so the last argument alone decides;
    // the list was freed first so that the earlier entry for t cannot answer.
    Hopt_AddExpansionCandidate(t_object, Hopt_GetStmtOfRef(use), false);
    EXPECT_FALSE(Hopt_IsDependenceExpandable(def, use, body)) << "a scalar of the program needs scalar_expansion";
}

} // namespace
