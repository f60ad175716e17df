/* The rest of the low-level toolbox on allocated LIL built by hand: updates
 * by a constant, the TST of a value with itself and the branch it feeds,
 * exclusive definition-use pairs, plain constants, integer widths, register
 * parts, the searches with a match callback, small statement edits, and the
 * back edge and innermost loops of a loop tree. */
#include <set>
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_loop.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"

namespace {

// Small blocks of additions and compares are built by hand, and the helpers are then asked about
// them or told to edit them. Most tests share one pattern: make the trees, pass them to
// statements(), which links them into block A, and compare the returned node with the exact
// operand expected. The search and loop tests hand callbacks to the helpers, and these report
// through state outside the fixture that has to be cleared between runs. The loop tests replace
// the fixture's edges to get other flow graphs.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5;

struct Toolbox : AllocatedLilFixture {
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* assign(int32_t dst, ILNode* src) { return binary(IL_LIL_ASSIGN, ref(true, dst), src); }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        // The destination may differ from both sources, unlike an update in place, so one call can
        // set up any definition and use pattern.
        return assign(reg, op(IL_INT_ADD, ref(false, a), ref(false, b)));
    }
    static ILNode* compare(int32_t cond, ILNode* a, ILNode* b)
    {
        ILNode* c = op(IL_INT_COMP, a, b);
        Lil_SetField(c, LF_IntCompType, cond);
        // The result goes to part 0 of the status register, the same part that branch_on_t()
        // reads, which is how a compare and a branch become linked.
        return binary(IL_LIL_ASSIGN, ref(true, KXREG_SR, 0), c);
    }
    static ILNode* branch_on_t()
    {
        ILNode* c = IL_NewNode(IL_CONDITIONAL);
        ILNode* t = ref(false, KXREG_SR, 0);
        IL_SetOp(c, 1, t);
        IL_SetParent(t, c);
        return c;
    }
    /* block A's statements as their destinations' registers */
    std::vector<int32_t> destinations()
    {
        std::vector<int32_t> v;
        // Heads without a statement and statements that are not assignments, such as the return,
        // are skipped, so the result can be shorter than the list.
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            if (IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN)
                v.push_back(Lil_OptRegNo(IL_Op(IL_Op(h, 1), 1)));
        return v;
    }
};

/* Step -1 with the check: an addition of -1 or a subtraction of 1, never a
 * subtraction of the variable from the constant or an update of another
 * variable. */
TEST_F(Toolbox, UpdateByAConstant)
{
    struct Case {
        const char* name;
        ILNode* stmt;
        int32_t step, check;
        bool accepted;
    } cases[] = {
        {"r1 := r1 + -1", assign(R1, op(IL_INT_ADD, ref(false, R1), imm(-1))), -1, 1, true},
        {"r1 := -1 + r1", assign(R1, op(IL_INT_ADD, imm(-1), ref(false, R1))), -1, 1, true},
        {"r1 := r1 - 1", assign(R1, op(IL_INT_SUB, ref(false, R1), imm(1))), -1, 1, true},
        {"r1 := 1 - r1", assign(R1, op(IL_INT_SUB, imm(1), ref(false, R1))), -1, 1, false},
        {"r1 := r1 - 2 with step -1", assign(R1, op(IL_INT_SUB, ref(false, R1), imm(2))), -1, 1, false},
        {"r1 := r1 - 2 unchecked", assign(R1, op(IL_INT_SUB, ref(false, R1), imm(2))), -1, 0, true},
        {"r2 := r1 + -1", assign(R2, op(IL_INT_ADD, ref(false, R1), imm(-1))), -1, 1, false},
    };
    // All rows are placed in one block before the first check. The helper judges each statement on
    // its own, so their order does not matter.
    statements({cases[0].stmt, cases[1].stmt, cases[2].stmt, cases[3].stmt, cases[4].stmt, cases[5].stmt,
                cases[6].stmt});
    for (const Case& c : cases) {
        ILNode* v = isDecrementStmt(c.stmt, c.step, c.check);
        EXPECT_EQ(v != nullptr, c.accepted) << c.name;
        // The helper returns the variable's leaf and not a flag, and null means refused. With the
        // check off, the step of -1 is not held against the 2 that is subtracted.
        if (v) {
            EXPECT_EQ(Lil_OptRegNo(v), R1) << c.name;
        }
    }
}

TEST_F(Toolbox, TestOfAValueWithItselfAndItsBranch)
{
    ILNode* self = compare(COND_TST, ref(false, R1), ref(false, R1));
    ILNode* two = compare(COND_TST, ref(false, R1), ref(false, R2));
    ILNode* eq = compare(COND_EQ, ref(false, R1), ref(false, R1));
    ILNode* with_imm = compare(COND_TST, ref(false, R1), imm(1));
    ILNode* br = branch_on_t();
    // Three other compares that write the same bit stand before self, so the lookup from the
    // branch has to stop at the closest one and not at the first in the block.
    statements({add(R1, R2, R3), two, eq, with_imm, self, br});
    // The answer is the second operand of the compare, whether the assignment or the compare
    // itself is passed in.
    EXPECT_EQ(isCompareWithZero(self), IL_Op(IL_Op(self, 2), 2));
    EXPECT_EQ(isCompareWithZero(IL_Op(self, 2)), IL_Op(IL_Op(self, 2), 2)) << "the compare itself";
    EXPECT_EQ(isCompareWithZero(two), nullptr);
    EXPECT_EQ(isCompareWithZero(eq), nullptr);
    EXPECT_EQ(isCompareWithZero(with_imm), nullptr);
    EXPECT_EQ(loptcomGetCompFromConditionalInBB(br), IL_Op(self, 2)) << "the nearest compare sets T";
}

TEST_F(Toolbox, ExclusiveDefinitionAndUse)
{
    // R1 is defined in s0 and read once, in s1. R2 is defined in s2 and read by both operands of
    // s3, so a single statement already makes two uses.
    std::vector<ILNode*> s{add(R1, R2, R3), add(R4, R1, R2), add(R2, R3, R3), add(R3, R2, R2), add(R0, R4, R3)};
    statements({s[0], s[1], s[2], s[3], s[4]});
    ILNode* def = nullptr;
    EXPECT_EQ(getUniqDefineRefPointOfUniqUse(IL_Op(IL_Op(s[1], 2), 1), &def), 1) << "r1's only use";
    EXPECT_EQ(def, IL_Op(s[0], 1));
    def = nullptr;
    EXPECT_EQ(getUniqDefineRefPointOfUniqUse(IL_Op(IL_Op(s[3], 2), 1), &def), 0) << "r2 is read twice in s3";
    // On refusal the output argument stays as the caller set it, so def is reset before the call
    // to make this visible.
    EXPECT_EQ(def, nullptr);
    EXPECT_EQ(zx_getUniqUseRefPointInBB(IL_Op(s[0], 1)), IL_Op(IL_Op(s[1], 2), 1));
    // From the definition's side the two reads in s3 count as well, so there is no single use to
    // return.
    EXPECT_EQ(zx_getUniqUseRefPointInBB(IL_Op(s[2], 1)), nullptr);
}

TEST_F(Toolbox, PlainConstantsAndIntegerWidths)
{
    statements({});
    uint64_t v = 0;
    EXPECT_EQ(getUnsignedConstOrImmediate(imm(-2), &v), 1);
    // The 32-bit immediate is sign-extended to 64 bits before it is returned as unsigned.
    EXPECT_EQ(v, 0xFFFFFFFFFFFFFFFEull);
    ILNode* sp = imm(8);
    // Such a value is relative to a register and not a number by itself, so the marked node is
    // refused although its bits still say 8. The GBR mark below works alike.
    Lil_SetField(sp, LF_ImmediateIsOffsetFromSP, 1);
    EXPECT_EQ(getUnsignedConstOrImmediate(sp, &v), 0) << "a stack-pointer offset";
    ILNode* k = lilMakeLilConst(300, 0, ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(getUnsignedConstOrImmediate(k, &v), 1);
    EXPECT_EQ(v, 300u);
    Lil_SetField(k, LF_LilConstIsOffsetFromGBR, 1);
    EXPECT_EQ(getUnsignedConstOrImmediate(k, &v), 0) << "a GBR offset";

    // Kinds 9 and 16 yield the largest 32-bit integer in place of a real width, so callers that
    // compare widths must expect it.
    const struct {
        int32_t attr, width;
    } widths[] = {{1, 8}, {2, 8}, {3, 16}, {4, 16}, {5, 32}, {6, 32}, {7, 32}, {8, 64}, {18, 64}, {9, 2147483647}, {16, 2147483647}};
    for (const auto& w : widths)
        EXPECT_EQ(getIntTypeBitWidth(w.attr), w.width) << w.attr;
    // The exit happens in a child process of the test, so the checks after an EXPECT_EXIT still
    // run.
    EXPECT_EXIT(getIntTypeBitWidth(ATTR_VOID), ::testing::ExitedWithCode(11), "");
}

TEST_F(Toolbox, RequiredRegisterParts)
{
    ILNode* whole = ref(false, R1);
    ILNode* t = ref(false, KXREG_SR, 0);
    statements({add(R2, R1, R1)});
    // With 0 as the last argument the leaf's own part is returned: the whole register for R1 and
    // part 0 for the status register.
    EXPECT_EQ(setRequiredRegPart(whole, 0, 0), DFLOW_WHOLE_REGISTER);
    EXPECT_EQ(setRequiredRegPart(t, 0, 0), 0);
    EXPECT_EQ(setRequiredRegPart(whole, DFLOW_WHOLE_REGISTER, 1), 0) << "an OPT_REG keeps its own part";
    // With 1 as the last argument the given part must match the one the leaf has. Part 0 against a
    // whole register ends in the internal error exit.
    EXPECT_EXIT(setRequiredRegPart(whole, 0, 1), ::testing::ExitedWithCode(11), "");
}

// The callbacks are plain functions without a context argument, so what they see is collected
// here. Clear it before each walk.
std::vector<ILNode*> seen;
void note(ILNode* n)
{
    if (IL_Kind(n) == IL_LIL_ASSIGN)
        seen.push_back(n);
}
void hit_add(ILNode* n)
{
    // A hit is reported through the search's shared match flag and not by a return value.
    if (IL_Kind(n) == IL_INT_ADD)
        setMatchFound();
}

TEST_F(Toolbox, SearchesWithAMatchCallback)
{
    std::vector<ILNode*> s{add(R1, R2, R3), compare(COND_EQ, ref(false, R1), ref(false, R2)), add(R2, R1, R1),
                           compare(COND_EQ, ref(false, R2), ref(false, R3))};
    statements({s[0], s[1], s[2], s[3]});
    seen.clear();
    // Collecting nodes never sets the flag, so the result is 0 even though nodes were visited.
    EXPECT_EQ(nodeIsContainedBetween(s[0], s[3], note), 0);
    const std::vector<ILNode*> forward = seen;
    seen.clear();
    nodeIsContainedBetween(s[3], s[0], note);
    EXPECT_EQ(seen, forward) << "either order";
    // Both end statements are left out of the walk.
    EXPECT_EQ(forward, (std::vector<ILNode*>{s[1], s[2]}));
    EXPECT_EQ(nodeIsContainedBetween(s[0], s[3], hit_add), 1) << "s2 adds";
    // This 0 directly after a hit also shows that each search starts with the flag cleared.
    EXPECT_EQ(nodeIsContainedBetween(s[0], s[2], hit_add), 0) << "s1 only compares";
    // A null first statement means from the start of the block, so s0 is covered; a null second
    // one means to its end.
    EXPECT_EQ(nodeIsContainedBetween(nullptr, s[1], hit_add), 1) << "before s1";
    EXPECT_EQ(nodeIsContainedBetween(s[2], nullptr, hit_add), 0) << "after s2";
    EXPECT_EQ(nodeIsContiainedInBB(block('A'), hit_add), 1);
    EXPECT_EQ(isGBRDefinedBetween(s[0], s[3]), 0);
}

TEST_F(Toolbox, StatementEdits)
{
    std::vector<ILNode*> s{add(R1, R2, R3), add(R2, R1, R1)};
    statements({s[0], s[1]});
    ILNode* head = nullptr;
    ILNode* n = add(R3, R1, R2);
    insertStmtWithHead(n, s[0], &head);
    EXPECT_EQ(IL_Op(head, 1), n);
    // The new statement comes straight after s0, and head returns the list element that now holds
    // it.
    EXPECT_EQ(destinations(), (std::vector<int32_t>{R1, R3, R2}));
    EXPECT_EQ(IL_NextElement(IL_GetStmtHead(s[0])), head);
    ILNode* sum = IL_Op(n, 2);
    // The old addition is freed here, so sum must not be used afterwards; the parent is reached
    // again through n.
    replaceTreeAndFree(sum, imm(5));
    EXPECT_EQ(IL_Kind(IL_Op(n, 2)), IL_IMMEDIATE);
    // Detaching takes the tree out but leaves its list element behind with no statement, and
    // deleteEmptyStmtHeads() then removes that element.
    IL_DetachNode(s[1]);
    deleteEmptyStmtHeads(block('A'));
    std::vector<ILNode*> left;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        left.push_back(IL_Op(h, 1));
    // The length is asserted, since the lines below index into the vector.
    ASSERT_EQ(left.size(), 3u) << "s0, the new statement and the return; the emptied head went";
    EXPECT_EQ(left[0], s[0]);
    EXPECT_EQ(left[1], n);
}

/* A > B, B > C, C > B, C > D, D > E, E > D, E > X: two innermost loops. */
struct LoopTree : Toolbox {
    // B and C form one loop and D and E the other. They are siblings under the root, so the walk
    // along NextLoop meets both.
    const char* edges() const override { return "A>B B>C C>B C>D D>E E>D E>X"; }
};

std::set<BBlock*> visited;
int32_t count_loop(Loop* l)
{
    // The header identifies the loop. Returning 1 reports a hit, which must not stop the walk.
    visited.insert(l->LoopHeader);
    return 1;
}

TEST_F(LoopTree, BackEdgesAndInnermostLoops)
{
    statements({});
    Loop* root = current_scope->RootLoop;
    ASSERT_TRUE(root && root->FirstChildLoop && root->FirstChildLoop->NextLoop);
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        BBlock* latch = getBackEdgeBBlock(l);
        EXPECT_EQ(latch, l->LoopHeader == block('B') ? block('C') : block('E'));
    }
    visited.clear();
    // The result is 1 although two loops returned 1, so it says whether there was a hit and does
    // not count them.
    EXPECT_EQ(selectInnermostLoopInChild(root, count_loop), 1);
    EXPECT_EQ(visited, (std::set<BBlock*>{block('B'), block('D')})) << "every innermost loop, after a hit";
}

/* B > B and C > B: two back edges of one loop. */
struct TwoBackEdges : Toolbox {
    const char* edges() const override { return "A>B B>B B>C C>B C>X"; }
};

TEST_F(TwoBackEdges, NoSingleLatch)
{
    statements({});
    Loop* l = current_scope->RootLoop->FirstChildLoop;
    ASSERT_TRUE(l);
    // The two edges must belong to one loop for this test to mean anything; with two nested loops
    // each would have a latch of its own.
    ASSERT_EQ(l->NumOfBackEdge, 2);
    EXPECT_EQ(getBackEdgeBBlock(l), nullptr);
}

} // namespace
