/* The pass driver's block passes on analysed scopes: the stack-pointer change
 * carried through the blocks and the frame offsets rebased by it, and the
 * align-4 and innermost-loop marks of blocks. */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <iterator>
#include <fstream>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_message.h"
#include "Option/kx_option.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

struct BlockPasses : CflowFixture {
    static ILNode* marked(int64_t v)
    {
        ILNode* n = lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32));
        IL_SetWord(n, LIL_WORD_IMM_MARKS, IMM_SP_OFFSET);
        return n;
    }
    static ILNode* node(int32_t kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    /* A statement that loads a marked frame offset; the offset node is returned. */
    ILNode* load_offset(char b, int64_t v)
    {
        ILNode* offset = marked(v);
        BBlock_InsertStmt(nullptr, node(IL_LIL_ASSIGN, IL_NewNode(IL_LIL_TEMP), node(IL_LOAD_CONSTANT, offset)),
                          block(b), 0);
        return offset;
    }
    /* R15 = R15 + amount, moving the stack pointer by amount. */
    void move_sp(char b, int32_t amount)
    {
        ILNode* sum = node(IL_INT_ADD, IL_NewNode(IL_LIL_TEMP),
                           lilMakeImmediate((uint32_t)amount, (uint32_t)(amount >> 31)));
        IL_SetWord32(sum, LIL_WORD_INT_ADD_STACK_SIZE, amount);
        BBlock_InsertStmt(nullptr, node(IL_LIL_ASSIGN, IL_NewNode(IL_LIL_TEMP), sum), block(b), 0);
    }
    static bool is_marked(const ILNode* n) { return (IL_Word(n, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET) != 0; }
};

TEST_F(BlockPasses, OffsetsFollowTheStackPointer)
{
    graph("A>B B>X");
    analyse();
    ILNode* before = load_offset('A', 4);
    move_sp('A', -8);
    ILNode* pushed = load_offset('A', 4);
    ILNode* next_block = load_offset('B', 20);
    move_sp('B', 8);
    ILNode* popped = load_offset('B', 4);

    LOPT_AllocSpchangeUpdate();

    EXPECT_EQ(Lil_ImmediateValue(before), 4);
    EXPECT_EQ(Lil_ImmediateValue(pushed), 12);
    EXPECT_EQ(Lil_ImmediateValue(next_block), 28) << "the change carries into the successor";
    EXPECT_EQ(Lil_ImmediateValue(popped), 4);
    for (const ILNode* n : {before, pushed, next_block, popped})
        EXPECT_FALSE(is_marked(n));
    EXPECT_EQ((int32_t)(uint32_t)block('B')->Words[1], -8);
    EXPECT_TRUE(block('B')->Words[0] & 0x80u);
    EXPECT_EQ((int32_t)(uint32_t)epi->Words[1], 0);

    /* a second run finds no marks left and changes nothing */
    LOPT_ClearSpchangeMarks();
    EXPECT_FALSE(block('B')->Words[0] & 0x80u);
    LOPT_AllocSpchangeUpdate();
    EXPECT_EQ(Lil_ImmediateValue(pushed), 12);
}

TEST_F(BlockPasses, UnbalancedStackIsAnError)
{
    graph("A>X");
    analyse();
    move_sp('A', -8);
    EXPECT_DEATH(LOPT_AllocSpchangeUpdate(), "");
}

TEST_F(BlockPasses, BranchesThatDisagreeAreAnError)
{
    /* A branches to B and C, which both reach D; only B pushes */
    graph("A>B A>C B>D C>D D>X");
    analyse();
    move_sp('B', -4);
    move_sp('D', 4);
    EXPECT_DEATH(LOPT_AllocSpchangeUpdate(), "");
}

TEST_F(BlockPasses, AlignAndInnermostLoopMarks)
{
    graph("A>B B>B B>X");
    analyse();
    func.Flags4 = 0; /* mode from the compilation: none */
    LoptAlign_4byte_Information_Added();
    for (const BBlock* b : IL_DfnBlocks(current_scope)) EXPECT_FALSE(b->Words[0] & 0x400u) << name(b);
    func.Flags4 = 1u << 26; /* every block */
    LoptAlign_4byte_Information_Added();
    for (const BBlock* b : IL_DfnBlocks(current_scope)) EXPECT_TRUE(b->Words[0] & 0x400u) << name(b);

    LOPT_SetInnerMostLoopInfo();
    EXPECT_TRUE(block('B')->Words[2] & 1u) << "the self loop is innermost";
    EXPECT_FALSE(block('A')->Words[2] & 1u);
    EXPECT_FALSE(pro->Words[2] & 1u);
}

TEST_F(BlockPasses, InnermostLoopEntriesStartOnTheFetchBoundary)
{
    /* B..C is the inner loop of the outer loop A..D: only its entry B is
     * marked, not the outer loop's entry A, nor a block inside the loop */
    graph("A>B B>C C>B C>D D>A D>X");
    analyse();
    Adjust_BBlock_Size();
    std::string marked, line_starts;
    for (const BBlock* b : IL_DfnBlocks(current_scope)) {
        if (b->Words[0] & 0x400u)
            marked += name(b);
        if (b->Words[0] & 0x800u)
            line_starts += name(b);
    }
    EXPECT_EQ(marked, "B");
    EXPECT_EQ(line_starts, "B") << "the entry starts a fetch line as well";
}

TEST_F(BlockPasses, EveryCallGetsANumberOfItsOwn)
{
    /* the allocated calls jump through physical registers (no reference
     * points), so none shares a load's number; numbers rise over the
     * compilation, a call numbered before the calls inside it */
    auto make = [](int32_t kind, ILNode* a, ILNode* b = nullptr, ILNode* c = nullptr) {
        ILNode* n = IL_NewNode(kind);
        ILNode* ops[] = {a, b, c};
        for (int i = 0; i < 3 && ops[i]; ++i) {
            IL_SetOp(n, i + 1, ops[i]);
            IL_SetParent(ops[i], n);
        }
        return n;
    };
    auto call = [&](ILNode* target) {
        return make(IL_MACHINE_CALL, IL_NewNode(IL_ARG_LIST), target, IL_NewNode(IL_REG));
    };
    ILNode* first = call(IL_NewNode(IL_REG));
    ILNode* nested = call(IL_NewNode(IL_REG));
    ILNode* outer = call(nested);
    const uint32_t start = Lopt_CallDebugNumber;
    LOPT_SetCallDebugNumber(make(IL_LIL_ASSIGN, IL_NewNode(IL_LIL_TEMP), first));
    LOPT_SetCallDebugNumber(make(IL_LIL_ASSIGN, IL_NewNode(IL_LIL_TEMP), outer));
    EXPECT_EQ((uint32_t)IL_Word32(first, LIL_WORD_CALL_DEBUG_NUMBER), start);
    EXPECT_EQ((uint32_t)IL_Word32(outer, LIL_WORD_CALL_DEBUG_NUMBER), start + 1);
    EXPECT_EQ((uint32_t)IL_Word32(nested, LIL_WORD_CALL_DEBUG_NUMBER), start + 2);
    EXPECT_EQ(Lopt_CallDebugNumber, start + 3);
}

TEST_F(BlockPasses, MarkedGroupsSurviveAllocationOnlyWhole)
{
    /* the marks that the data flow gave before allocation: a group is kept
     * where one load of its mark loads the register that its calls jump
     * through; a load that allocation copied, or a call through another
     * register, leaves each call its own number and the load unmarked */
    graph("A>B B>X");
    analyse();
    /* the statements stand for allocated code, which has no reference points */
    const int32_t refs = Analyze_RefPointsActive;
    Analyze_RefPointsActive = 0;
    auto reg = [](int32_t code) {
        ILNode* n = IL_NewNode(IL_REG);
        Lil_SetField(n, LF_RegNo, code);
        return n;
    };
    auto load = [&](int32_t code, uint32_t mark) {
        ILNode* l = node(IL_LOAD_CONSTANT, IL_NewNode(IL_LIL_CONST));
        IL_SetWord32(l, LIL_WORD_LOAD_CONSTANT_CALL_GROUP, (int32_t)mark);
        BBlock_InsertStmt(nullptr, node(IL_LIL_ASSIGN, reg(code), l), block('A'), 0);
        return l;
    };
    auto call = [&](int32_t code, uint32_t mark) {
        ILNode* c = IL_NewNode(IL_MACHINE_CALL);
        ILNode* ops[] = {IL_NewNode(IL_ARG_LIST), reg(code), IL_NewNode(IL_REG)};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(c, i + 1, ops[i]);
            IL_SetParent(ops[i], c);
        }
        IL_SetWord32(c, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)mark);
        BBlock_InsertStmt(nullptr, node(IL_LIL_ASSIGN, IL_NewNode(IL_LIL_TEMP), c), block('B'), 0);
        return c;
    };
    auto number = [](const ILNode* n, int32_t word) { return (uint32_t)IL_Word32(n, word); };
    const uint32_t whole = LOPT_CALL_GROUP_MARK | 1, moved = LOPT_CALL_GROUP_MARK | 2,
                   copied = LOPT_CALL_GROUP_MARK | 3;
    ILNode* group_load = load(13, whole);
    ILNode* first = call(13, whole);
    ILNode* second = call(13, whole);
    ILNode* moved_load = load(11, moved);
    ILNode* moved_call = call(12, moved);
    ILNode* copy1 = load(10, copied);
    ILNode* copy2 = load(10, copied);
    ILNode* copied_call = call(10, copied);
    ILNode* plain = call(13, 0);
    Analyze_RefPointsActive = refs;

    const uint32_t start = Lopt_CallDebugNumber;
    LoptCall_Debug_Information_Added();
    EXPECT_EQ(Lopt_CallDebugNumber, start + 4) << "one group and three calls of their own";
    const uint32_t group = number(first, LIL_WORD_CALL_DEBUG_NUMBER);
    EXPECT_EQ(number(second, LIL_WORD_CALL_DEBUG_NUMBER), group);
    EXPECT_EQ(number(group_load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP), group);
    std::set<uint32_t> numbers;
    for (const ILNode* c : {first, moved_call, copied_call, plain}) {
        const uint32_t n = number(c, LIL_WORD_CALL_DEBUG_NUMBER);
        EXPECT_TRUE(n >= start && n < start + 4) << n;
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), 4u);
    for (const ILNode* l : {moved_load, copy1, copy2})
        EXPECT_EQ(number(l, LIL_WORD_LOAD_CONSTANT_CALL_GROUP), 0u);
}

/* Under lopt,loop_diag the innermost loop gets one low-level record whose code
 * follows the pipeliner's outcome, a "novec" directive first; the outer loop
 * and an outcome without a code get none, nor does anything without the
 * options. */
TEST_F(CflowFixture, LoopDiagnosisCodes)
{
    struct Case {
        int32_t status;
        bool novec;
        const char* expected; /* the record's code, "" for none */
    };
    const Case cases[] = {{1, false, "L1"},  {2, false, "L1"},  {3, false, "L6"},  {11, false, "L6"},
                          {4, false, "L11"}, {8, false, "L11"}, {12, false, "L8"}, {14, false, "L3"},
                          {13, false, "L9"}, {18, false, "L9"}, {1, true, "L5"},   {19, false, ""},
                          {0, false, ""}};
    const std::string path = ::testing::TempDir() + "lopt_loop_diag_test.msg";
    const int32_t saved = opt_lopt_loop_diag;
    for (const Case& c : cases)
        for (int on = 0; on <= 1; ++on) {
            SCOPED_TRACE(std::to_string(c.status) + (c.novec ? " novec" : "") + (on ? " on" : " off"));
            TearDown();
            named.clear();
            SetUp();
            std::remove(path.c_str());
            LogicalMsg_FileName = path.c_str();
            graph("A>B B>C C>C C>D D>B D>E E>X");
            block('B')->Kind = BB_LOOP_HEAD;
            block('C')->Kind = BB_LOOP_HEAD;
            analyse();
            Loop* outer = current_scope->RootLoop->FirstChildLoop;
            Loop* inner = outer->FirstChildLoop;
            ASSERT_TRUE(inner && inner->LowLevelLoopInfo_ && inner->LowLevelLoopInfo_->Swpl);
            inner->LowLevelLoopInfo_->Swpl->SwplStatus = c.status;
            outer->LowLevelLoopInfo_->Swpl->SwplStatus = 1;
            PseudoVecDirective novec{};
            novec.Novec = 1;
            if (c.novec)
                inner->PseudoVecDirective_ = &novec;
            opt_lopt_loop_diag = on;
            LOPT_LoopDiagnosis();
            inner->PseudoVecDirective_ = nullptr;
            std::ifstream in(path);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            /* a loop without a statement number carries no further fields */
            const std::string expected =
                on && *c.expected ? "l" + std::to_string(inner->SerialNumber) + c.expected + " -  - " : "";
            EXPECT_EQ(text, expected);
            LogicalMsg_FileName = nullptr;
        }
    opt_lopt_loop_diag = saved;
    std::remove(path.c_str());
    named.clear();
}

} // namespace
