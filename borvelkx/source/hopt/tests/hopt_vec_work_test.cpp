/* Work arrays of the vector-library transformation: the storage mode of
 * short, long and unknown loops, the element types that expand, the bytes
 * of a cut, and the sharing of one array by lifetimes that do not meet. */
#include <gtest/gtest.h>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_vec_work.h"

namespace {

// Checks the work-array decisions one table at a time: the storage mode, the element types, the
// bytes of a cut, the walk for a read ahead of its assignment, and the packing of lifetimes into
// arrays. These tests call plain functions on hand-made values and need no program. The last test
// builds a small loop through the fixture, runs the flow and loop analyses on it, and only then
// asks whether its scalars can be expanded. That test also sets a global option and fills a global
// candidate list, so each case starts by clearing the list and ends by resetting both.
TEST(VecWorkMode, FromSoftLoopAnswers)
{
    // candidate, may_be_long and length are the loop answers fed in and autoalloc is the option;
    // mode and work_length are what must come back.
    struct Case {
        const char* name;
        int32_t candidate, may_be_long;
        int64_t length;
        bool autoalloc;
        int32_t mode;
        int64_t work_length;
    } cases[] = {
        {"length 100 fits the control length", 1, 0, 100, false, 1, 100},
        {"length 128 still fits", 1, 0, 128, false, 1, 128},
        {"length 1000 is strip-mined", 1, 1, 131, false, 2, 131},
        {"long loop with autoalloc", 1, 1, 131, true, 3, 131},
        {"short loop ignores autoalloc", 1, 0, 100, true, 1, 100},
        {"no candidate without autoalloc", 0, 0, 0, false, 0, 128},
        {"no candidate with autoalloc", 0, 0, 0, true, 3, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With candidate 0 the length passed in is ignored and 128, the last argument, comes back;
        // autoalloc alone then picks mode 3 over 0. For a candidate, autoalloc matters only when
        // may_be_long is set.
        VecWorkMode m = Vec_WorkModeOf(c.candidate, c.may_be_long, c.length, c.autoalloc, 128);
        EXPECT_EQ(m.mode, c.mode);
        EXPECT_EQ(m.length, c.work_length);
    }
}

TEST(VecWorkMode, ExpandableTypes)
{
    const int32_t yes[] = {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_POINTER,   ATTR_SIGNED_INT_8, ATTR_UNSIGNED_INT_8,
                           ATTR_FLOAT_4,      ATTR_FLOAT_8,        ATTR_COMPLEX_8, ATTR_COMPLEX_16};
    // Size alone does not decide: the four-byte fixed-point type is refused although four-byte
    // integers and floats expand.
    const int32_t no[] = {ATTR_SIGNED_INT_2, ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_1, ATTR_FLOAT_16,
                          ATTR_COMPLEX_32,   ATTR_STRUCTURE,      ATTR_SIGNED_FIXED_4};
    for (int32_t a : yes)
        EXPECT_TRUE(Vec_IsExpandableAttr(a)) << "attr " << a;
    for (int32_t a : no)
        EXPECT_FALSE(Vec_IsExpandableAttr(a)) << "attr " << a;
}

TEST(VecWorkMode, WorkSizeOfCut)
{
    // The count argument limits how many sizes are summed: three give 8 + 4 + 8 = 20 bytes per
    // iteration, while a count of 1 takes just the first 8, so 100 iterations need 800 bytes.
    const int32_t sizes[] = {8, 4, 8};
    EXPECT_EQ(Vec_WorkSize(sizes, 3, 131), 20 * 131);
    /* two double temporaries of a 100-element loop pass a 1 KiB limit */
    EXPECT_GT(Vec_WorkSize(sizes, 1, 100) + Vec_WorkSize(sizes, 1, 100), 1024);
}

/* Loops "H>B B>C B>D C>D D>H": header 0, body 1, an IF arm 2, join 3. */
TEST(VecWorkMode, AssignedBeforeReadWalk)
{
    // Successor lists by block number. Block 1 reaches the join both through the arm and directly,
    // so a definition in the arm alone does not cover a use at the join.
    static const int32_t s0[] = {1}, s1[] = {2, 3}, s2[] = {3}, s3[] = {0};
    struct Case {
        const char* name;
        // One string per block, its letters in execution order: d defines, u uses, and m stands
        // for a reference of another kind, which makes the answer false.
        const char* refs[4];
        bool arm_in_loop;
        bool ok;
    } cases[] = {
        {"defined then used", {"u", "d", "", "u"}, true, true},
        {"used before its definition", {"", "ud", "", ""}, true, false},
        {"defined only in the arm, used at the join", {"", "", "d", "u"}, true, false},
        {"defined in both, used at the join", {"", "d", "d", "u"}, true, true},
        {"a use in the header is never looked at", {"u", "d", "", ""}, true, true},
        {"a reference of another kind", {"", "m", "", ""}, true, false},
        {"no reference at all", {"", "", "", ""}, true, true},
        {"an arm of an inner loop is skipped", {"", "", "u", "u"}, false, false},
        {"an inner loop's use is not looked at", {"", "d", "u", ""}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry holds the references, the successors, their number and whether the block
        // belongs to this loop; only the arm's membership varies.
        VecWalkBlock blocks[] = {{c.refs[0], s0, 1, true},
                                 {c.refs[1], s1, 2, true},
                                 {c.refs[2], s2, 1, c.arm_in_loop},
                                 {c.refs[3], s3, 1, true}};
        EXPECT_EQ(Vec_AssignedBeforeRead(blocks, 4, 1, 0), c.ok);
    }
}

TEST(VecWorkArrays, ReuseByLifetime)
{
    struct Case {
        const char* name;
        bool reuse;
        // The type comes first, then the first and last lifetime positions, both inclusive; the
        // flag after them marks a range holding a result. The last field receives the array
        // number.
        VecWorkRange ranges[3];
        int32_t count;
        int32_t arrays;
        // Array number per candidate, -1 for one that gets no array. Entries from count onwards
        // are not compared.
        int32_t expect[3];
    } cases[] = {
        {"1..2 and 3..4 share",
         true,
         {{ATTR_FLOAT_8, 1, 2, false, false, 0}, {ATTR_FLOAT_8, 3, 4, false, false, 0}},
         2,
         1,
         {0, 0}},
        {"1..3 and 2..4 overlap",
         true,
         {{ATTR_FLOAT_8, 1, 3, false, false, 0}, {ATTR_FLOAT_8, 2, 4, false, false, 0}},
         2,
         2,
         {0, 1}},
        {"ranges meeting at one position do not share",
         true,
         {{ATTR_FLOAT_8, 1, 2, false, false, 0}, {ATTR_FLOAT_8, 2, 3, false, false, 0}},
         2,
         2,
         {0, 1}},
        {"later range before the earlier shares",
         true,
         {{ATTR_FLOAT_8, 3, 4, false, false, 0}, {ATTR_FLOAT_8, 1, 2, false, false, 0}},
         2,
         1,
         {0, 0}},
        {"other type does not share",
         true,
         {{ATTR_FLOAT_8, 1, 2, false, false, 0}, {ATTR_FLOAT_4, 3, 4, false, false, 0}},
         2,
         2,
         {0, 1}},
        {"without reuse every needed one gets its own",
         false,
         {{ATTR_FLOAT_8, 1, 2, false, false, 0}, {ATTR_FLOAT_8, 3, 4, false, false, 0}},
         2,
         2,
         {0, 1}},
        {"one position only is not expanded unless it holds a result",
         true,
         {{ATTR_FLOAT_8, 2, 2, false, false, 0}, {ATTR_FLOAT_8, 3, 3, true, false, 0}},
         2,
         1,
         {-1, 0}},
        {"a widened range blocks a third",
         true,
         {{ATTR_FLOAT_8, 1, 2, false, false, 0},
          {ATTR_FLOAT_8, 4, 5, false, false, 0},
          {ATTR_FLOAT_8, 2, 3, false, false, 0}},
         3,
         2,
         {0, 0, 1}},
    };
    // The cases are not const because the assignment writes its answer into the ranges.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case 1..2 opens array 0 and 4..5 joins it; 2..3 meets that array at position
        // 2, so it opens array 1 and the count is 2.
        EXPECT_EQ(Vec_AssignWorkArrays(c.ranges, c.count, c.reuse), c.arrays);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(c.ranges[i].array, c.expect[i]) << "candidate " << i;
    }
}

/* i = 0; while (i < 100) { body of s and u; i += 1 }, "A>B B>C B>X C>B" */
struct VecScalarTest : CflowFixture, MoptTreeBuilders {
    // The cases depend on statements running in the order they are added here.
    void statement_tree(char b, ILNode* tree) { BBlock_InsertStmt(nullptr, tree, block(b), 0); }
};

TEST_F(VecScalarTest, ExpansionOfLoopScalars)
{
    struct Case {
        const char* name;
        bool define_first;
        bool option;
        int32_t mode;
        // Expected bytes, four for each of the 100 iterations, or -1 when the scalar is not
        // expanded.
        int64_t size;
    } const cases[] = {
        {"s = u; u = s + 1 expands", true, true, 1, 4 * 100},
        {"u = s + 1; s = u reads the last iteration", false, true, 1, -1},
        {"without scalar_expansion", true, false, 1, -1},
        {"mode 0 makes no work array", true, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once for this test, so each case tears that state
        // down and builds a fresh graph; the names are dropped too, since they refer to the old
        // one.
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, k(100)));
        // Kept in a variable because the object of s is later looked up from this very statement.
        ILNode* s_stmt = set('s', t('i'));
        if (c.define_first) {
            statement_tree('C', s_stmt);
            statement_tree('C', set('u', op(IL_ADD, t('s'), k(1))));
        } else {
            // Here u reads the s of the iteration before, a value carried round the loop, so s
            // must be refused.
            statement_tree('C', set('u', op(IL_ADD, t('s'), k(1))));
            statement_tree('C', s_stmt);
        }
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        // This read after the loop keeps u alive past the exit, which is what makes u fail the
        // test below.
        statement_tree('X', set('u', op(IL_ADD, t('u'), k(0))));
        // The flow analysis must follow the last inserted statement, and the loop information is
        // computed on top of it before the loop tree is read.
        analyse();
        Hopt_ComputeAllLoopInfo();
        Loop* l = current_scope->RootLoop->FirstChildLoop;
        ASSERT_NE(l, nullptr);
        ILNode* s_def = nullptr;
        ILNode* s_value = nullptr;
        ASSERT_TRUE(Hopt_GetAssignOperands(s_stmt, &s_def, &s_value));
        Object* s = Get_Object_Of_Node(s_def);
        ASSERT_NE(s, nullptr);
        opt_hopt_scalar_expansion = c.option;
        Vec_ClearWorkArrayCandidates();
        EXPECT_EQ(Vec_ScalarExpansionTest(s, l, {c.mode, 100}), c.size);
        // Accepting a scalar also records it as a candidate; a refusal must leave it unrecorded.
        EXPECT_EQ(Vec_IsWorkArrayCandidate(s), c.size > 0);
        /* u is read after the loop */
        EXPECT_EQ(Vec_ScalarExpansionTest(Get_Object_Of_Node(IL_Op(BBlock_GetEndStmt(block('X'), 0), 1)), l, {1, 100}),
                  -1);
        Vec_ClearWorkArrayCandidates();
        opt_hopt_scalar_expansion = 0;
    }
}

}  // namespace
