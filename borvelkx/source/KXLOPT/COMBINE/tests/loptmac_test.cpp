/* Multiply-accumulate loops on allocated LIL built by hand: a single-block
 * loop P > H > H > E whose body is one LIL_MAC and the count-down control
 * (N = N - 1; T = TST N; branch while N != 0) is unrolled by 4 without a
 * remainder for a length of 40, with the guard, the rest and the remainder
 * loop for 42, and not at all for 20; and the dot-product step of such a
 * loop becomes one LIL_MAC with the accumulator moved out. */
#include <set>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "KXLOPT/COMBINE/loptmac.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

// Builds a counted loop in block H by hand, runs the MAC passes on it and counts what kinds of
// statement stand in P, H and E afterwards. A test first fills H through mac() or dot_product(),
// then has the flow analysed, and only then asks loop() for the Loop that the passes take.
// dot_product() adds the loop control and runs the analysis itself; a test that uses mac() calls
// control() and analyse() on its own. The length is either left unknown or written into the Loop
// by set_length().
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R4 = 5, R5 = 6, R6 = 7, SR = 18, MACL = 20;

struct MacLoop : AllocatedLilFixture {
    // H is its own successor, which makes it a loop of one block; P enters it, E follows it and X
    // takes the return.
    const char* edges() const override { return "P>H H>H H>E E>X"; }
    int32_t keep_message = 0, keep_unroll = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        lilResetUtilityState(); /* its scratch node went with the last test's sections */
        // Both options are globals that tests overwrite. Keeping them here and restoring them in
        // TearDown also covers a test that an ASSERT ends early.
        keep_message = opt_back_logical_message;
        keep_unroll = opt_lopt_unroll_for_mac;
    }
    void TearDown() override
    {
        opt_back_logical_message = keep_message;
        opt_lopt_unroll_for_mac = keep_unroll;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* pair3(ILNode* a, ILNode* b, ILNode* c)
    {
        ILNode* p = IL_NewNode(IL_PAIR);
        IL_ListAppend(p, a);
        IL_ListAppend(p, b);
        IL_ListAppend(p, c);
        return p;
    }
    // The default gives each access the same variable M; dot_product() passes other letters when
    // the two loads must name different objects.
    ILNode* memref(char variable = 'M')
    {
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol(variable));
        return typed(p, ATTR_SIGNED_INT_2);
    }
    // The MAC reads the accumulator and both pointers and writes the same three back, so the
    // pointer steps are part of the one statement and the body needs no separate additions.
    ILNode* mac()
    {
        ILNode* m = typed(IL_NewNode(IL_LIL_MAC), ATTR_SIGNED_INT_2);
        ILNode* src = pair3(ref(false, MACL), ref(false, R4), ref(false, R5));
        IL_SetOp(m, 1, src);
        IL_SetParent(src, m);
        ILNode* z = imm(0);
        IL_SetOp(m, 2, z);
        IL_SetParent(z, m);
        ILNode* mem = memref();
        IL_SetOp(m, 3, mem);
        IL_SetParent(mem, m);
        return binary(IL_LIL_ASSIGN, pair3(ref(true, MACL), ref(true, R4), ref(true, R5)), m);
    }
    /* N = N - 1; T = TST N; branch while N != 0 */
    void control(char b)
    {
        // R6 is the counter N. The compare must follow the decrement because it tests the new
        // value, and the branch must come last in the block. These three statements are the fixed
        // part of H: a body of n MACs has n + 3 statements.
        ILNode* dec = binary(IL_LIL_ASSIGN, typed(ref(true, R6), ATTR_UNSIGNED_INT_4),
                             typed(binary(IL_INT_ADD, typed(ref(false, R6), ATTR_UNSIGNED_INT_4), imm(-1)),
                                   ATTR_UNSIGNED_INT_4));
        ILNode* tst = typed(binary(IL_INT_COMP, typed(ref(false, R6), ATTR_UNSIGNED_INT_4),
                                   typed(ref(false, R6), ATTR_UNSIGNED_INT_4)),
                            ATTR_UNSIGNED_INT_4);
        Lil_SetField(tst, LF_IntCompType, 8);
        Lil_SetField(tst, LF_IntCompIsLogical, 1);
        ILNode* cmp = binary(IL_LIL_ASSIGN, ref(true, SR, 0), tst);
        ILNode* br = unary(IL_CONDITIONAL, ref(false, SR, 0));
        Lil_SetField(br, LF_CompCondition, 6);
        Lil_SetField(br, LF_IsBranchFalse, 1);
        // The statements go in through BBlock_InsertStmt, so their reference points are registered
        // here, tree by tree.
        for (ILNode* s : {dec, cmp, br}) {
            BBlock_InsertStmt(nullptr, s, block(b), 0);
            Register_RefPoints_Of_Tree(s);
        }
    }
    void analyse()
    {
        // The copy gives R1 a use after the loop. R1 is the sum in dot_product(), so the value
        // accumulated in H has to reach this block.
        put('X', binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R1)))));
        return_and_analyse('X');
    }
    Loop* loop()
    {
        Loop* l = CflowRootLoop()->FirstChildLoop;
        // A fatal ASSERT needs a void function, so this one only records the failure; callers
        // assert the pointer again before they use it.
        EXPECT_NE(l, nullptr);
        return l;
    }
    /* x = @p; p += 2; y = @q; q += 2; MACL = x * y; t = MACL; s = s + t
     * with the loads' memory references of the two variables */
    void dot_product(char first_memory, char second_memory)
    {
        // The base register picks the variable: R4 reads first_memory and R5 reads second_memory.
        // The load is two bytes wide, which matches the pointer step of 2.
        auto load = [&](int32_t to, int32_t base) {
            ILNode* m = typed(binary(IL_LOAD, ref(false, base), imm(0)), ATTR_SIGNED_INT_2);
            ILNode* mem = memref(base == R4 ? first_memory : second_memory);
            IL_SetOp(m, 3, mem);
            IL_SetParent(mem, m);
            Lil_SetField(m, LF_LoadByteSize, 2);
            Lil_SetField(m, LF_IsSignExtended, 1);
            return binary(IL_LIL_ASSIGN, typed(ref(true, to), ATTR_SIGNED_INT_2), m);
        };
        auto step = [&](int32_t reg) {
            return binary(IL_LIL_ASSIGN, ref(true, reg), typed(binary(IL_INT_ADD, ref(false, reg), imm(2))));
        };
        ILNode* mpy = binary(IL_LIL_ASSIGN, ref(true, MACL),
                             typed(binary(IL_INT_MPY, typed(ref(false, R0), ATTR_SIGNED_INT_2),
                                          typed(ref(false, R2), ATTR_SIGNED_INT_2)),
                                   ATTR_SIGNED_INT_2));
        // R0 is used twice: it holds the first loaded value until the multiply has read it, then
        // takes the product out of MACL for the addition to R1.
        ILNode* out = binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_SPECIAL_COPY, ref(false, MACL))));
        ILNode* acc = binary(IL_LIL_ASSIGN, ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R0))));
        // Seven statements and the three of the control make ten in H before the pass.
        for (ILNode* s : {load(R0, R4), step(R4), load(R2, R5), step(R5), mpy, out, acc})
            put('H', s);
        control('H');
        analyse();
    }
    // A block without a statement list counts as empty.
    static int32_t count(const BBlock* b) { return b->Stmt ? IL_ListLength(b->Stmt) : 0; }
    static int32_t count_kind(const BBlock* b, int32_t kind)
    {
        // A statement counts by its own kind or, for an assignment, by the kind of its right side.
        // Operands further down are not looked at, so a load nested inside an addition would not
        // be counted.
        int32_t n = 0;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            n += IL_Kind(s) == kind || (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == kind);
        }
        return n;
    }
    std::set<BBlock*> blocks_with_statements() const
    {
        // Empty blocks are left out, so comparing the sets from before and after a pass shows just
        // the blocks that gained code.
        std::set<BBlock*> all;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            if (b->Stmt && IL_ListLength(b->Stmt) > 0)
                all.insert(b);
        return all;
    }
    void set_length(Loop* l, int32_t length)
    {
        // Writes the answer of the length analysis straight into the Loop, so it has to come after
        // the analysis that made the Loop and before the pass that reads it.
        l->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT;
        l->PredictedLoopLength = length;
    }
};

TEST_F(MacLoop, ALengthOfFortyUnrollsByFourWithoutARemainder)
{
    put('H', mac());
    control('H');
    analyse();
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // 40 = 4 x 10, so ten rounds of four MACs cover the loop and nothing is left over.
    set_length(l, 40);
    ASSERT_EQ(l->LoopHeader, block('H'));
    ASSERT_EQ(l->LoopPreheader, block('P'));
    EXPECT_EQ(getMacUnrollAmount(l), 4);
    // The message option has to be on, and the capture running, before the pass prints its report.
    opt_back_logical_message = 1;
    testing::internal::CaptureStdout();
    unrollMacLoop(l);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), 4);
    // Four MACs and one set of the three control statements: the copies share a single decrement,
    // test and branch.
    EXPECT_EQ(count(block('H')), 7);
    EXPECT_EQ(count_kind(block('P'), IL_RIGHT_SHIFT), 1);
    EXPECT_NE(out.find("#05.45"), std::string::npos) << out;
    EXPECT_NE(out.find("MAC"), std::string::npos) << out;
}

TEST_F(MacLoop, ALengthOfFortyTwoGetsTheGuardAndTheRemainderLoop)
{
    put('H', mac());
    control('H');
    analyse();
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // 42 = 4 x 10 + 2, so two iterations remain for the remainder loop.
    set_length(l, 42);
    // Taken before the pass; the new blocks are found as the difference from this set.
    const std::set<BBlock*> before = blocks_with_statements();
    unrollMacLoop(l);
    EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), 4);
    /* remainder loop, guard, rest (the flow update may add empty
     * preheaders) */
    int32_t made = 0;
    // P had no statements and gets the guard's compare, so it would look like a new block if it
    // were not excluded.
    for (BBlock* b : blocks_with_statements())
        made += b != block('P') && !before.count(b);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(BBlock_NumSucc(block('P')), 2);
    EXPECT_EQ(count_kind(block('P'), IL_INT_COMP), 1);
    EXPECT_EQ(count_kind(block('P'), IL_RIGHT_SHIFT), 0);
    // Neither old edge may survive: control now passes through other blocks on its way into H and
    // on its way out to E.
    EXPECT_FALSE(BBlock_HasEdge(block('H'), block('E')));
    EXPECT_FALSE(BBlock_HasEdge(block('P'), block('H')));
}

TEST_F(MacLoop, ALoopOfUnknownLengthGetsTheGuardAndTheRemainderLoopAndItsFlowAnew)
{
    put('H', mac());
    control('H');
    analyse();
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // Without set_length() the length must be unknown here; a constant one would send the test
    // down the path of the tests above.
    ASSERT_FALSE(CflowIsLoopLengthConstant(l));
    BBlock* H = block('H');
    unrollMacLoop(l);
    EXPECT_EQ(count_kind(H, IL_LIL_MAC), 4);
    EXPECT_EQ(count_kind(block('P'), IL_INT_COMP), 1); /* N >= 4 */
    EXPECT_EQ(BBlock_NumSucc(block('P')), 2);
    /* the pass renewed the flow itself: the unrolled loop and the remainder
     * loop are the scope's two loops, each of one block */
    int32_t loops = 0;
    bool unrolled_found = false;
    // The loops are read from the root again instead of through l, because the pass has renewed
    // the flow.
    for (Loop* c = CflowRootLoop()->FirstChildLoop; c; c = c->NextLoop) {
        ++loops;
        unrolled_found |= c->LoopHeader == H;
        EXPECT_EQ(Hopt_CountBBlocksInLoopNest(c), 1);
    }
    EXPECT_EQ(loops, 2);
    EXPECT_TRUE(unrolled_found);
}

TEST_F(MacLoop, APreheaderThatBranchesItselfKeepsTheLoopRolled)
{
    /* P also leaves for E: the guard has no place at its end */
    BBlock_Connect(block('P'), block('E'), EDGE_NOT_TAKEN);
    put('H', mac());
    control('H');
    analyse();
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // With a preheader of its own the loop no longer has P's branch in the way, and the case under
    // test does not arise.
    if (l->LoopPreheader != block('P'))
        GTEST_SKIP() << "the analysis gave the loop a preheader of its own";
    unrollMacLoop(l);
    EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), 1);
}

TEST_F(MacLoop, ShortLoopsAndBusyBodiesStayRolled)
{
    struct Case {
        const char* name;
        int32_t length, macs;
    } cases[] = {{"length 20 (not above 5 x 4)", 20, 1}, {"three LIL_MACs (4 / 3 = 1)", 100, 3}};
    // 20 equals 5 x 4 and is therefore not above the limit. In the second case the length of 100
    // is ample, but 4 / 3 is 1 in whole numbers, and unrolling by 1 changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        /* a fresh loop each time: the blocks of the first case get more
         * statements */
        BBlock* h = block('H');
        // Deletes from the head until the list is gone; otherwise the second case would also count
        // the MAC left by the first.
        while (h->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(h->Stmt), 1);
        for (int32_t i = 0; i < c.macs; ++i)
            put('H', mac());
        control('H');
        // The length of 20 marks the first case. analyse() also puts a copy and a return into X,
        // which must happen once, so the later case only renews the data flow for the new
        // statements in H.
        if (c.length == 20)
            analyse();
        else {
            Init_Dflow_For_Scope_On_Low();
            Register_All_Objects_To_Reanalyze();
            Reanalyze_Registered_Objects();
        }
        Loop* l = loop();
        ASSERT_NE(l, nullptr);
        set_length(l, c.length);
        unrollMacLoop(l);
        EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), c.macs);
        EXPECT_EQ(count_kind(block('P'), IL_RIGHT_SHIFT), 0);
    }
}

TEST_F(MacLoop, TheDotProductStepBecomesOneMultiplyAccumulate)
{
    dot_product('M', 'M');
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // Unrolling is off so that the single MAC formed can be counted; with it on there would be
    // four.
    opt_lopt_unroll_for_mac = 0;
    optimizeLoopForMAC(l);
    EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), 1);
    EXPECT_EQ(count_kind(block('H'), IL_LOAD), 0);
    EXPECT_EQ(count_kind(block('H'), IL_INT_MPY), 0);
    EXPECT_EQ(count(block('H')), 4); /* the LIL_MAC and the loop control: both steps went */
    EXPECT_EQ(count_kind(block('P'), IL_SPECIAL_COPY), 1);   /* MACL = s */
    EXPECT_EQ(count_kind(block('E'), IL_SPECIAL_COPY), 1);   /* s = MACL */
}

TEST_F(MacLoop, TheMultiplyAccumulateReadsBothMemoriesThroughTheDummyVariable)
{
    /* two variables that are no aliases of each other */
    dot_product('X', 'Y');
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    opt_lopt_unroll_for_mac = 0;
    optimizeLoopForMAC(l);
    ASSERT_EQ(count_kind(block('H'), IL_LIL_MAC), 1);
    ILNode* mac = nullptr;
    // Stops at the first MAC; the assertion above has made sure that there is one.
    for (ILNode* h = IL_ListFirst(block('H')->Stmt); h && !mac; h = IL_NextElement(h))
        if (IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN && IL_Kind(IL_Op(IL_Op(h, 1), 2)) == IL_LIL_MAC)
            mac = IL_Op(IL_Op(h, 1), 2);
    ILNode* M = IL_Op(mac, 3);
    ASSERT_NE(RP(M), nullptr);
    // M itself refers to the side-effect object, and the variables really read hang on its alias
    // chain. Each member must point back to M, or the read could not be traced to this MAC.
    EXPECT_EQ(RP(M)->Object, Dflow_SideEffectObject());
    EXPECT_EQ(RP_Type(RP(M)), DUMMY_REF);
    EXPECT_EQ(RP_Kind(RP(M)), REF_USE);
    std::set<Object*> read;
    for (ILNode* a = RP(M)->AliasChain; a; a = RP(a)->AliasChain) {
        EXPECT_EQ(RP(a)->TrueRefPoint, M);
        EXPECT_EQ(RP_Type(RP(a)), ALIAS_REF);
        /* the data flow keeps the read in the loop's block */
        ASSERT_NE(RP(a)->RefBlock, nullptr);
        EXPECT_EQ(RP(a)->RefBlock->BBlock, block('H'));
        read.insert(RP(a)->Object);
    }
    // Equality of sets demands both variables and no third object; a variable listed twice would
    // not show.
    EXPECT_EQ(read, (std::set<Object*>{named_obj('X'), named_obj('Y')}));
}

TEST_F(MacLoop, AFormedMultiplyAccumulateLoopOfUnknownLengthIsUnrolled)
{
    dot_product('X', 'Y');
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    // With the option on, one call both forms the MAC and unrolls it.
    opt_lopt_unroll_for_mac = 1;
    optimizeLoopForMAC(l);
    EXPECT_EQ(count_kind(block('H'), IL_LIL_MAC), 4);
    /* every copy reads both memories through a dummy use of its own */
    std::set<ILNode*> uses;
    for (ILNode* h = IL_ListFirst(block('H')->Stmt); h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (IL_Kind(s) != IL_LIL_ASSIGN || IL_Kind(IL_Op(s, 2)) != IL_LIL_MAC)
            continue;
        ILNode* M = IL_Op(IL_Op(s, 2), 3);
        uses.insert(M);
        int32_t members = 0;
        for (ILNode* a = RP(M)->AliasChain; a; a = RP(a)->AliasChain)
            members += RP(a)->TrueRefPoint == M;
        // One member for X and one for Y on each copy's own chain.
        EXPECT_EQ(members, 2);
    }
    EXPECT_EQ(uses.size(), 4u);
}

} // namespace
