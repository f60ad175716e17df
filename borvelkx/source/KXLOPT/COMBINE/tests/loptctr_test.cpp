/* Counted repeat loops on hand-built LIL: a single-block loop P > H > H > E
 * whose latch counts a register down by one and tests it (or a copy of it)
 * against zero.  A loop the conversion takes loses its decrement, compare and
 * copy to one decrement-and-branch of the repeat counter, and its preheader
 * gets the DSP_REPEAT statement and the counter's setting; the count of a
 * loop that tests the copy taken before the decrement is one more than the
 * entry value.  Every refusal leaves the blocks as they were. */
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/tests/const_lil_builders.h"
#include "Option/kx_option.h"

namespace {

using namespace constlil;
constexpr int32_t SR = 18, COMBINE_DECREMENT = 8, LDRC = 19;

struct RepeatLoop : AllocatedLilFixture {
    const char* edges() const override { return "P>H H>H H>E E>X"; }
    /* T := TST r, r; branch back while T says r != 0 */
    void test_and_branch(int32_t r)
    {
        ILNode* tst = typed(link(IL_INT_COMP, reg(false, r), reg(false, r)));
        Lil_SetField(tst, LF_IntCompType, 8);
        put('H', link(IL_LIL_ASSIGN, ref(true, SR, 0), tst));
        ILNode* br = link(IL_CONDITIONAL, ref(false, SR, 0));
        Lil_SetField(br, LF_CompCondition, 6);
        Lil_SetField(br, LF_IsBranchFalse, 1);
        put('H', br);
    }
    /* E: R0 = R1 (and the registers named in `read` are read after the
     * loop), X returns R0; then the data flow of the scope. */
    void analyse(std::initializer_list<int32_t> read = {})
    {
        for (int32_t r : read)
            put('E', add(R2, R2, r));
        put('E', copy(R0, R1));
        return_and_analyse('X');
    }
    static int32_t count_source(const BBlock* b, int32_t kind)
    {
        int32_t n = 0;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            n += IL_Kind(s) == kind || (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == kind);
        }
        return n;
    }
    /* How the preheader sets the counter: "#k" from a constant, "reg" from
     * the counter's variable, "" when nothing sets it; and whether the
     * statement that does is the initialisation itself. */
    static std::string counter_setting(const BBlock* p, bool* in_place, int32_t read_before)
    {
        int32_t statements = 0;
        for (ILNode* h = p->Stmt ? IL_ListFirst(p->Stmt) : nullptr; h; h = IL_NextElement(h), ++statements) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN || IL_Kind(IL_Op(s, 2)) != IL_LIL_DSP ||
                Lil_GetField(IL_Op(s, 2), LF_LilDspCode) != LDRC)
                continue;
            /* the repeat and the setting alone, or with the statement
             * that reads the initial value too */
            *in_place = IL_ListLength(p->Stmt) == 2 + read_before;
            ILNode* v = IL_Op(IL_Op(s, 2), 1);
            if (IL_Kind(v) == IL_IMMEDIATE)
                return "#" + std::to_string(Lil_ImmediateValue(v));
            return "reg";
        }
        return "";
    }
};

enum Latch { DIRECT, COPY_BEFORE, COPY_AFTER };
struct Case {
    const char* title;
    Latch latch;
    int64_t init;
    bool entry_decrement; /* P: R6 = init; R6 = R6 - 1 */
    int64_t step;
    int32_t body_adds;
    bool counter_in_body;
    int32_t read_after; /* a register read after the loop, or 0 */
    bool read_before;   /* the initial value also read before the loop */
    const char* setting; /* "" when the loop stays */
    bool in_place;
};
const Case cases[] = {
    {"10: the initialisation sets the counter", DIRECT, 10, false, -1, 1, false, 0, false, "#10", true},
    {"300: a statement of its own after it", DIRECT, 300, false, -1, 1, false, 0, false, "reg", false},
    {"10 also read before the loop: a statement of its own", DIRECT, 10, false, -1, 1, false, 0, true, "reg", false},
    {"5000 is too many", DIRECT, 5000, false, -1, 1, false, 0, false, "", false},
    {"a step of -2", DIRECT, 10, false, -2, 1, false, 0, false, "", false},
    {"the counter read in the body", DIRECT, 10, false, -1, 1, true, 0, false, "", false},
    {"the counter read after the loop", DIRECT, 10, false, -1, 1, false, R6, false, "", false},
    {"33 statements", DIRECT, 10, false, -1, 30, false, 0, false, "", false},
    {"t = n; n = n - 1; TST t: one more pass", COPY_BEFORE, 9, false, -1, 1, false, 0, false, "#10", false},
    {"the same after the first test (while (n--))", COPY_BEFORE, 10, true, -1, 1, false, 0, false, "#10", false},
    {"n = n - 1; t = n; TST t", COPY_AFTER, 9, false, -1, 1, false, 0, false, "#9", false},
    {"the copy read after the loop", COPY_BEFORE, 9, false, -1, 1, false, R3, false, "", false},
    {"the counter of the copy read after the loop", COPY_BEFORE, 9, false, -1, 1, false, R6, false, "", false},
    {"the counter of the copy read in the body", COPY_BEFORE, 9, false, -1, 1, true, 0, false, "", false},
    {"a copy of an entry value of -1 counts nothing", COPY_BEFORE, -1, false, -1, 1, false, 0, false, "", false},
};

struct RepeatLoopCase : RepeatLoop, testing::WithParamInterface<Case> {};

TEST_P(RepeatLoopCase, CountDownLoopsBecomeRepeatLoopsAndTheRestStay)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.title);
    put('P', load(R6, immediate(c.init)));
    if (c.entry_decrement)
        put('P', add_imm(R6, R6, -1));
    if (c.read_before)
        put('P', add(R1, R1, R6));
    for (int32_t i = 0; i < c.body_adds; ++i)
        put('H', add(R1, R1, c.counter_in_body ? R6 : R2));
    if (c.latch == COPY_BEFORE)
        put('H', copy(R3, R6));
    put('H', add_imm(R6, R6, c.step));
    if (c.latch == COPY_AFTER)
        put('H', copy(R3, R6));
    test_and_branch(c.latch == DIRECT ? R6 : R3);
    if (c.read_after)
        analyse({c.read_after});
    else
        analyse();
    const int32_t header_statements = IL_ListLength(block('H')->Stmt);
    CombinationAfterSWPL();
    bool in_place = false;
    const std::string setting = counter_setting(block('P'), &in_place, c.read_before);
    EXPECT_EQ(setting, c.setting);
    const bool converted = *c.setting != 0;
    EXPECT_EQ(count_source(block('P'), IL_DSP_REPEAT), converted ? 1 : 0);
    EXPECT_EQ(count_source(block('H'), IL_INT_COMP), converted ? 0 : 1);
    EXPECT_EQ(count_source(block('H'), IL_COMBINE), converted ? 1 : 0);
    if (converted) {
        EXPECT_EQ(in_place, c.in_place);
        ILNode* closing = BBlock_GetEndStmt(block('H'), 0);
        ASSERT_EQ(IL_Kind(closing), IL_COMBINE);
        EXPECT_EQ(Lil_GetField(closing, LF_CombineType), COMBINE_DECREMENT);
        EXPECT_EQ(IL_Kind(IL_NextElement(IL_ListFirst(closing))), IL_CONDITIONAL);
        /* the body stays, the copy, decrement and compare go */
        EXPECT_EQ(IL_ListLength(block('H')->Stmt), c.body_adds + 1);
    } else {
        EXPECT_EQ(IL_ListLength(block('H')->Stmt), header_statements);
    }
}

INSTANTIATE_TEST_SUITE_P(Latches, RepeatLoopCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

} // namespace
