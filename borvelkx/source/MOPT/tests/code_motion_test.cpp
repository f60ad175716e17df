/* The invariance query and its regrouping of invariant operands on trees built
 * by hand, in a loop whose variable list says which temporaries are invariant
 * (t1 to t9 vary, t10 and up are invariant); and the reduction toolbox's tree
 * tests and work memory. */
#include <deque>
#include <functional>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "MEM/mem_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/code_motion.h"
#include "MOPT/moptcom.h"
#include "MOPT/tests/tree_builders.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

// Builds small expression trees over numbered temporaries and checks how the invariance query
// classifies and rewrites them, then tests movability, the search list, tree comparison and the
// reduction helpers. v() makes a leaf whose reference point leads to an Object, and object()
// enters that Object in the loop's variable list as variant or invariant. query() hangs a tree
// under an assignment, runs FindInvariantNode and returns its code with the resulting text.
// Several inputs are globals, such as the permutation level and StmtIsAlwaysExecuted, so a test
// sets them before the call that depends on them.
struct MotionTest : IrFixture, MoptTreeBuilders {
    // Nodes and list cells point into these deques, whose elements stay in place as more are
    // appended.
    std::deque<RefPoint> points;
    std::deque<Object> objects;
    std::deque<LoopVariableCell> cells;
    Loop loop{};
    ExtendedLoopMopt record{};

    Object* object(int number)
    {
        // Fills every number up to the one asked for, so the index in the deque equals the
        // temporary's number. The new element's index is size - 1: with 11 elements it is 10, the
        // first to be entered as invariant. Asking for 99 also creates all the numbers below it
        // that do not exist yet.
        while ((int)objects.size() <= number) {
            objects.push_back(Object{});
            objects.back().AnalysisLevel = FULL_DEPENDENCE;
            objects.back().Kind = OBJ_TEMPORARY;
            cells.push_back(LoopVariableCell{(int)objects.size() - 1 >= 10 ? VAR_INVARIANT : VAR_VARIANT,
                                             &objects.back(), record.VariableList});
            record.VariableList = &cells.back();
        }
        return &objects[number];
    }
    /* t<number> */
    ILNode* v(int number, int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* n = typed(IL_OPT_TEMP, code);
        points.push_back(RefPoint{});
        RefPoint* r = &points.back();
        r->SymbolWord = (uintptr_t)number;
        r->Object = object(number);
        RP_SetKind(r, REF_USE);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, r);
        return n;
    }
    /* An assignment (a kind without a type). */
    static ILNode* assign(ILNode* a, ILNode* b)
    {
        ILNode* n = IL_NewNode(IL_ASSIGN);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        IL_SetOp(n, 2, b);
        IL_SetParent(b, n);
        return n;
    }
    /* The code of the query on t99 = e and the text of the value after it. */
    std::pair<int32_t, std::string> query(ILNode* e)
    {
        // The tree needs a parent because a rewrite may put another node at its root. The text is
        // therefore taken from operand 2 of the assignment afterwards, and not from e.
        ILNode* s = assign(v(99), e);
        ILNode* value = IL_Op(s, 2);
        // Keeps the limits for conditional statements out of the regrouping results;
        // ConditionalStatements covers those separately.
        StmtIsAlwaysExecuted = true;
        const int32_t code = FindInvariantNode(&value, &loop, false);
        return {code, Hopt_TreeText(IL_Op(s, 2))};
    }
    void SetUp() override
    {
        unit = UnitDict{};
        IrFixture::SetUp();
        loop.ExtendedLoopMopt = &record;
        loop.NestLevelInScope = 1;
        MoptLoopWalkActive = 1;
        // Enters t0 to t20 up front, so the variable list already knows the temporaries the trees
        // use before the first query.
        for (int i = 0; i <= 20; ++i)
            object(i);
    }
    // The walk flag and the permutation level are globals, so they are put back here to keep one
    // test's settings out of the next.
    void TearDown() override
    {
        MoptLoopWalkActive = 0;
        opt_mopt_permutation_level = 0;
        IrFixture::TearDown();
    }
};

/* One case per row: the permutation level, the tree, the code and the text. */
TEST_F(MotionTest, RegroupingOfInvariantOperands)
{
    const int32_t U4 = ATTR_UNSIGNED_INT_4, F8 = ATTR_FLOAT_8, I2 = ATTR_SIGNED_INT_2;
    struct Case {
        const char* name;
        int level;
        std::function<ILNode*(MotionTest&)> tree;
        int32_t code;
        const char* text;
    };
    // In "(x + i) + b" the inner sum splits into variant t1 and invariant t10, and t11 joins the
    // invariant side: t1 + (t11 + t10). A subtraction of two such sums subtracts part by part,
    // giving (t1 - t2) + (4 - 2), with the constants left unfolded. Signed x - c becomes x + -c,
    // while the unsigned one stays as it is. A factor of 3 is distributed over the sum, but the
    // factor (t11 + t12) is not. The floating sum regroups at level 2 and not at level 1.
    const Case cases[] = {
        {"both invariant", 0, [](MotionTest& t) { return op(IL_ADD, t.v(10), t.v(11)); }, INV_INVARIANT, "(t10 + t11)"},
        {"level 0 rewrites nothing", 0, [](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1), t.v(10)), t.v(11)); },
         INV_VARIANT, "((t1 + t10) + t11)"},
        {"(x + i) + b", 1, [](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1), t.v(10)), t.v(11)); },
         INV_ADD_INVARIANT, "(t1 + (t11 + t10))"},
        {"a + b, b varies", 1, [](MotionTest& t) { return op(IL_ADD, t.v(10), t.v(1)); }, INV_ADD_INVARIANT,
         "(t1 + t10)"},
        {"(x + i) + (y + j)", 1,
         [](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1), t.v(10)), op(IL_ADD, t.v(2), t.v(11))); },
         INV_ADD_INVARIANT, "((t1 + t2) + (t10 + t11))"},
        {"(x + 4) - (y + 2)", 1,
         [](MotionTest& t) { return op(IL_SUB, op(IL_ADD, t.v(1), k(4)), op(IL_ADD, t.v(2), k(2))); },
         INV_ADD_INVARIANT, "((t1 - t2) + (4 - 2))"},
        {"x - c, c int", 1, [](MotionTest& t) { return op(IL_SUB, t.v(1), t.v(10)); }, INV_ADD_INVARIANT,
         "(t1 + -t10)"},
        {"x - c, c unsigned", 1, [U4](MotionTest& t) { return op(IL_SUB, t.v(1, U4), t.v(10, U4), U4); }, INV_VARIANT,
         "(t1 - t10)"},
        {"(x + i) * 3 distributed", 1, [](MotionTest& t) { return op(IL_MUL, op(IL_ADD, t.v(1), t.v(10)), k(3)); },
         INV_ADD_INVARIANT, "((t1 * 3) + (t10 * 3))"},
        {"(x + i) * (a + b) keeps its form", 1,
         [](MotionTest& t) { return op(IL_MUL, op(IL_ADD, t.v(1), t.v(10)), op(IL_ADD, t.v(11), t.v(12))); },
         INV_MUL_INVARIANT, "((t1 + t10) * (t11 + t12))"},
        {"(x * i) * b", 1, [](MotionTest& t) { return op(IL_MUL, op(IL_MUL, t.v(1), t.v(10)), t.v(11)); },
         INV_MUL_INVARIANT, "(t1 * (t11 * t10))"},
        {"floating sum at level 1", 1,
         [F8](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1, F8), t.v(10, F8), F8), t.v(11, F8), F8); },
         INV_VARIANT, "((t1 + t10) + t11)"},
        {"floating sum at level 2", 2,
         [F8](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1, F8), t.v(10, F8), F8), t.v(11, F8), F8); },
         INV_ADD_INVARIANT, "(t1 + (t11 + t10))"},
        {"short operands of an int sum", 1,
         [I2](MotionTest& t) { return op(IL_ADD, op(IL_ADD, t.v(1, I2), t.v(10, I2)), t.v(11, I2)); }, INV_VARIANT,
         "((t1 + t10) + t11)"},
        {"integer division is never rewritten", 2, [](MotionTest& t) { return op(IL_DIV, t.v(1), t.v(10)); },
         INV_VARIANT, "(t1 / t10)"},
    };
    for (const Case& c : cases) {
        // Each row runs at its own level, which must be set before the query because the query
        // takes no level argument.
        opt_mopt_permutation_level = c.level;
        const auto got = query(c.tree(*this));
        EXPECT_EQ(got.first, c.code) << c.name;
        EXPECT_EQ(got.second, c.text) << c.name;
    }
}

TEST_F(MotionTest, PointerSumsKeepTheirBaseFirst)
{
    opt_mopt_permutation_level = 1;
    // Adds the pointer flag to the type the node already has. Both the base t10 and the sum need
    // it for the tree to be a pointer sum.
    auto pointer = [](ILNode* n) {
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
        return n;
    };
    const auto got = query(pointer(op(IL_ADD, pointer(v(10, ATTR_POINTER)), v(1), ATTR_POINTER)));
    // The same shape with int operands gives INV_ADD_INVARIANT and is turned round to (t1 + t10).
    // Here the invariant base stays first and the sum counts as variant.
    EXPECT_EQ(got.first, INV_VARIANT);
    EXPECT_EQ(got.second, "(t10 + t1)");
}

TEST_F(MotionTest, ConditionalStatements)
{
    /* in a statement that does not run on every pass, a floating product and
     * a possible division fault stay; an integer product may go */
    StmtIsAlwaysExecuted = false;
    // All the temporaries here are invariant, so the answers depend on the operation and on
    // StmtIsAlwaysExecuted alone. The product is kept in a variable to be asked about again once
    // the flag is true.
    ILNode* product = op(IL_MUL, v(10, ATTR_FLOAT_8), v(11, ATTR_FLOAT_8), ATTR_FLOAT_8);
    EXPECT_FALSE(IsMovableNode(product, &loop));
    EXPECT_TRUE(IsMovableNode(op(IL_MUL, v(10), v(11)), &loop));
    EXPECT_FALSE(IsMovableNode(op(IL_MOD, v(10), v(11)), &loop));
    // A constant divisor of 3 cannot fault, so this one may move even from a conditional
    // statement; the unknown divisor t11 and the constant 0 may not.
    EXPECT_TRUE(IsMovableNode(op(IL_MOD, v(10), k(3)), &loop));
    EXPECT_FALSE(IsMovableNode(op(IL_DIV, v(10), k(0)), &loop));
    StmtIsAlwaysExecuted = true;
    EXPECT_TRUE(IsMovableNode(product, &loop));
    EXPECT_TRUE(IsMovableNode(op(IL_MOD, v(10), v(11)), &loop));
}

/* A statement in a block that only an edge of probability 0.01 or less reaches
 * is never searched; one edge more likely, or unknown, and it is. */
TEST_F(MotionTest, RarelyExecutedBlocksAreNotSearched)
{
    // 0.01f sits exactly on the limit and is still excluded, while 0.02f is just above it. The
    // negative value stands for an unknown probability, which does not count as rare.
    const struct {
        float probability;
        bool searched;
    } cases[] = {{0.01f, false}, {0.005f, false}, {0.02f, true}, {-1.0f, true}};
    // The section must exist before anything is added to the search list, and it is deleted at the
    // end of the test.
    CreateMemSection(&MemInvSearchList, "&MemInvSearchList");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probability);
        BBlock* branch = BBlock_New();
        BBlock* rare = BBlock_New();
        BBlock* other = BBlock_New();
        // Only the edge into rare changes from case to case; the edge to other keeps 0.5.
        BBlock_Connect(branch, rare, EDGE_TAKEN)->BranchProb = c.probability;
        BBlock_Connect(branch, other, EDGE_NOT_TAKEN)->BranchProb = 0.5f;
        ILNode* s = assign(v(1), op(IL_MUL, v(10), v(11)));
        // AddToInvSearchList receives just the statement, so inserting it into rare is what ties
        // it to the edge under test.
        BBlock_InsertStmt(nullptr, s, rare, 0);
        // Emptied for each case, so a non-null head afterwards can only come from this statement.
        InvSearchHead = InvSearchTail = nullptr;
        AddToInvSearchList(s);
        EXPECT_EQ(InvSearchHead != nullptr, c.searched);
    }
    // The list is dropped before its section is deleted, so that head and tail do not keep
    // pointing into released memory.
    InvSearchHead = InvSearchTail = nullptr;
    DeleteMemSection(MemInvSearchList);
    MemInvSearchList = nullptr;
}

TEST_F(MotionTest, SameExpressionTree)
{
    // Both sides are built from separate nodes, so equality here rests on structure and referenced
    // Objects and not on node identity.
    EXPECT_TRUE(IsSameExpressionTree(op(IL_ADD, v(1), v(10)), op(IL_ADD, v(1), v(10))));
    EXPECT_FALSE(IsSameExpressionTree(op(IL_ADD, v(1), v(10)), op(IL_ADD, v(1), v(11))));
    EXPECT_FALSE(IsSameExpressionTree(op(IL_ADD, v(1), v(10)), op(IL_SUB, v(1), v(10))));
    /* equal trees of different ATTR codes */
    EXPECT_FALSE(IsSameExpressionTree(op(IL_ADD, v(1), v(10)), op(IL_ADD, v(1), v(10), ATTR_UNSIGNED_INT_4)));
    /* two OPT_TEMPs of one Object differing in bit 0 of their second payload word */
    ILNode* a = v(5);
    ILNode* b = v(5);
    EXPECT_TRUE(IsSameExpressionTree(a, b));
    IL_SetWord32(b, 4, 1);
    EXPECT_FALSE(IsSameExpressionTree(a, b));
    /* index nodes compare base, index, scale and displacement, not the reference */
    ILNode* x = op(IL_SCALE_INDEX, v(1), v(2));
    ILNode* y = op(IL_SCALE_INDEX, v(1), v(2));
    IL_SetOp(x, 3, v(7));
    IL_SetOp(y, 3, v(8));
    EXPECT_TRUE(IsSameExpressionTree(x, y));
    IL_SetWord32(y, 4, 8);
    EXPECT_FALSE(IsSameExpressionTree(x, y));
    // Two missing trees count as equal, a missing one against a present one does not, so callers
    // may compare optional operands directly.
    EXPECT_TRUE(IsSameExpressionTree(nullptr, nullptr));
    EXPECT_FALSE(IsSameExpressionTree(v(1), nullptr));
}

TEST_F(MotionTest, ArithmeticDescent)
{
    // The tree is (t1 * t3) + (t4 & t2). The search passes through the sum and the product and
    // reaches t3, but it does not enter the BIT_AND, so t4 is not found either as a node or by its
    // Object.
    ILNode* inner = v(3);
    ILNode* tree = op(IL_ADD, op(IL_MUL, v(1), inner), op(IL_BIT_AND, v(4), v(2)));
    EXPECT_TRUE(ContainsNodeInArith(tree, inner));
    EXPECT_FALSE(ContainsNodeInArith(tree, IL_Op(IL_Op(tree, 2), 1))); /* under a BIT_AND */
    EXPECT_EQ(FindObjectRefInArith(object(3), tree), inner);
    EXPECT_EQ(FindObjectRefInArith(object(4), tree), nullptr);
    ILNode* s = assign(v(8), v(9));
    EXPECT_TRUE(IsAssignDestination(IL_Op(s, 1)));
    EXPECT_FALSE(IsAssignDestination(IL_Op(s, 2)));
}

TEST_F(MotionTest, WorkMemoryAndTables)
{
    // Every kind gets its memory first, because the list and table helpers below are used on top
    // of it.
    for (int kind = 0; kind < MEM_KIND_COUNT; ++kind)
        CreateReducMemory(kind);
    EXPECT_NE(newReducMemory(MEM_LIST), nullptr);
    // A death test runs its statement in a child process, so the parent's sections and lists are
    // unchanged by it.
    EXPECT_DEATH(newReducMemory(7), "");
    /* the indexed-address list keeps one cell per index node */
    ILNode* index = op(IL_BYTE_INDEX, v(1), v(2));
    // The helper is given the reference in operand 3 and finds the index node through its parent,
    // so that link is set by hand. Adding the same reference twice must still leave one cell.
    IL_SetOp(index, 3, v(3));
    IL_SetParent(IL_Op(index, 3), index);
    IndexedAddressList = nullptr;
    AddIndexedAddress(IL_Op(index, 3));
    AddIndexedAddress(IL_Op(index, 3));
    AddIndexedAddress(v(4)); /* no index parent */
    ASSERT_NE(IndexedAddressList, nullptr);
    EXPECT_EQ(IndexedAddressList->Next, nullptr);
    RemoveIndexedAddress(index);
    EXPECT_EQ(IndexedAddressList, nullptr);
    // The cell is already gone, and removing an index node that is not in the list ends the
    // process instead of being ignored.
    EXPECT_DEATH(RemoveIndexedAddress(index), "");
    /* the preheader table holds 64 assignments; more are not recorded */
    PreheaderAssignCount = 0;
    // Of the 70 assignments the first 64 are counted and the last 6 are dropped without an error.
    // A node that is not an assignment is fatal instead.
    for (int i = 0; i < 70; ++i)
        RecordPreheaderAssign(assign(v(1), k(i)));
    EXPECT_EQ(PreheaderAssignCount, 64);
    EXPECT_DEATH(RecordPreheaderAssign(v(1)), "");
    EXPECT_DEATH(GetIndexScale(v(1)), "");
    for (int kind = 0; kind < MEM_KIND_COUNT; ++kind)
        DeleteReducMemory(kind);
    // The count is global and the recorded nodes belong to this test, so it is set back to zero.
    PreheaderAssignCount = 0;
}

} // namespace
