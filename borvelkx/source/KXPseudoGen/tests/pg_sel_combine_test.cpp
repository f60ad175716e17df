/* The selectors of combined operations: address updates, the decrement and
 * test, the KXM multiple-register moves. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

// Builds trees for operations that pair two effects, such as a memory access with a step of its
// address register, and checks the one instruction PGCombineNode picks for them. The rows returned
// here are run by ExpectCase in CombinedOperations and again, on each model that fits their needs,
// by the flow tests. The multiple-register moves have a table of their own because their expected
// text also carries the stack offset. Trees that must be refused are expected to end the process
// with exit code 11.
std::span<const Case> CombineCases()
{
    using S = SelectorTest;
    // The array is static because the returned span only points at it and is read after this
    // function has returned.
    static const Case cases[] = {
        {"load with post-increment", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Assign(S::R(1), Load(R4(), S::Imm(0), 4)), Update(R4, 4)), nullptr); },
         "KXLOADP R4,R1"},
        {"store with pre-decrement", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Update(R4, -4), Assign(Store(R4(), S::Imm(0), 4), S::R(1))), nullptr); },
         "KXSTOREM R4,R1"},
        {"push of PR", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Update(R15, -4, -4), Assign(Store(R15(), S::Imm(0), 4), S::reg(LIL_PR))), nullptr); },
         "KXSTSPRM R15,PR"},
        {"pop of PR", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Assign(S::reg(LIL_PR), Load(R15(), S::Imm(0), 4)), Update(R15, 4, 4)), nullptr); },
         "KXLDSPRP R15,PR"},
        {"reverse store", "KXM", EXTENDED,
         [](S&) { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 2)), nullptr); },
         "KXSTOREWP R5,R0"},
        {"reverse load", "KXM", EXTENDED,
         [](S&) { PGCombineNode(Combine(Update(R5, -4), Assign(S::R(0), Load(R5(), S::Imm(0), 4))), nullptr); },
         "KXLOADLM R5,R0"},
        {"DSP load on the X bus", "KXBDSP", DSP,
         [](S&) {
             // The post-increment must equal the access size: a 2-byte fixed-point load goes with
             // a step of 2.
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Update(R4, 2)),
                           nullptr);
         },
         "KXLOADXWP R4,X0"},
        {"DSP load with an index register", "KXBDSP", DSP,
         [](S&) {
             // Here the step is a register, so the second child is a plain add assigned to R4
             // instead of an Update. R8 is accepted as the index on the X bus;
             // RejectedCombinations runs the same tree with R9 and expects a refusal.
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(8)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         },
         "KXLOADXWI R4,X0"},
        {"decrement and test", "KXB", NOT_FIRST,
         [](S&) { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); },
         "KXDT R3"},
        {"clear MAC", "KXB", ANY,
         [](S&) {
             // The last argument, 10, is what selects this pattern. The same two assignments
             // without it match nothing, as RejectedCombinations shows, and the source registers
             // R1 and R2 do not appear in the result.
             PGCombineNode(Combine(Assign(S::reg(LIL_MACH), S::Op(IL_INT_COPY, {S::R(1)})),
                                   Assign(S::reg(LIL_MACL), S::Op(IL_INT_COPY, {S::R(2)})), 10),
                           nullptr);
         },
         "KXCLRMAC"},
    };
    return cases;
}

namespace {

/* The KXM multiple-register moves of the prologue and epilogue: the update of
 * R15 and a MULTIPLE access of a run of registers, in either order, with the
 * list naming every register moved or only the ends of the run. */
ILNode* RegisterRun(std::initializer_list<int> general, bool pr)
{
    // PR goes in first whatever the direction, so a load of R10 to R14 with PR is listed as PR,
    // 10, 11, 12, 13, 14. The general registers keep the caller's order: descending for stores,
    // ascending for loads.
    ILNode* pair = IL_NewNode(IL_PAIR);
    if (pr)
        IL_ListAppend(pair, SelectorTest::reg(LIL_PR));
    for (int n : general)
        IL_ListAppend(pair, SelectorTest::R(n));
    return pair;
}
// The access is the same node for both directions; a load simply uses it as the source of the
// assignment. The count includes PR and covers the whole run even when only its ends are listed.
ILNode* Multiple(int count) { return SelectorTest::op(IL_MULTIPLE, {Store(R15(), SelectorTest::Imm(0), 4), SelectorTest::Imm(count)}); }

TEST_F(SelectorTest, MultipleRegisterMoves)
{
    struct MoveCase {
        const char* name;
        ILNode* (*build)();
        const char* expected; /* with the update's stack offset */
    };
    // The update is four bytes per register: {4, 0} names only the ends, yet the count is 5 and
    // the step -20. Runs reaching down to R0 take the ML forms and name their upper end, while
    // runs of PR and R14 downwards that stop above R0 take the MU forms and name their lowest
    // register.
    const MoveCase cases[] = {
        {"store R2 down to R0", [] { return Combine(Update(R15, -12, -12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); },
         "Stack:-12 | KXSTOREML R15,R2"},
        {"store PR and R14 down to R0",
         [] {
             // Fifteen general registers and PR make 16, hence -64. With PR in the run, the upper
             // end is written as R15.
             return Combine(Update(R15, -64, -64),
                            Assign(Multiple(16), RegisterRun({14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, true)));
         },
         "Stack:-64 | KXSTOREML R15,R15"},
        {"store PR and R14 down to R8",
         [] { return Combine(Update(R15, -32, -32), Assign(Multiple(8), RegisterRun({14, 13, 12, 11, 10, 9, 8}, true))); },
         "Stack:-32 | KXSTOREMU R15,R8"},
        {"load R0 up to R3", [] { return Combine(Update(R15, 16, 16), Assign(RegisterRun({0, 1, 2, 3}, false), Multiple(4))); },
         "Stack:16 | KXLOADML R15,R3"},
        {"load R10 up to R14 and PR, the update second",
         [] { return Combine(Assign(RegisterRun({10, 11, 12, 13, 14}, true), Multiple(6)), Update(R15, 24, 24)); },
         "Stack:24 | KXLOADMU R15,R10"},
        {"the ends of the run only", [] { return Combine(Update(R15, -20, -20), Assign(Multiple(5), RegisterRun({4, 0}, false))); },
         "Stack:-20 | KXSTOREML R15,R4"},
    };
    opt_pseudo_pseudo_adjust_stack = 1;
    for (const MoveCase& c : cases) {
        use("KXM");
        restart();
        PGCombineNode(c.build(), nullptr);
        EXPECT_EQ(Joined(), c.expected) << c.name;
    }
    use("KXM");
    struct Bad {
        const char* name;
        ILNode* (*build)();
    };
    // In each row the step still equals four times the count, so the refusal comes from the
    // direction, the register list or the base register and not from a size mismatch. In the last
    // row the update steps R4 while the access stays on R15.
    const Bad bad[] = {
        {"a store whose update adds", [] { return Combine(Update(R15, 12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); }},
        {"a load whose update subtracts", [] { return Combine(Update(R15, -8), Assign(RegisterRun({0, 1}, false), Multiple(2))); }},
        {"a high run without PR", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({14, 13, 12}, false))); }},
        {"a high run short of R14", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({9, 8}, true))); }},
        {"PR with part of the low run", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({1, 0}, true))); }},
        {"another register than R15", [] { return Combine(Update(R4, -8), Assign(Multiple(2), RegisterRun({1, 0}, false))); }},
    };
    // EXPECT_EXIT runs the statement in a child process, so a refused tree ends only that child
    // and the loop goes on. The empty pattern accepts whatever is printed to stderr.
    for (const Bad& b : bad)
        EXPECT_EXIT(PGCombineNode(b.build(), nullptr), ::testing::ExitedWithCode(11), "") << b.name;
    /* the moves are the KXM models' own */
    use("KXB");
    EXPECT_EXIT(PGCombineNode(Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))), nullptr),
                ::testing::ExitedWithCode(11), "");
}

TEST_F(SelectorTest, CombinedOperations)
{
    for (const Case& c : CombineCases())
        ExpectCase(*this, c);
    /* the update's change of the stack pointer reaches the record */
    opt_pseudo_pseudo_adjust_stack = 1;
    restart();
    ILNode* push = Combine(Update(R15, -4, -4), Assign(Store(R15(), Imm(0), 4), R(1)));
    // The mark is set on the combine node itself and must come out as GENFLAG_SAVE_RESTORE on the
    // single instruction emitted for it.
    Lil_SetField(push, LF_IsRegSaveRestoreCode, 1);
    PGCombineNode(push, nullptr);
    // ASSERT stops the test here if the count is wrong, which keeps the indexing below in range.
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->StackOffset, -4);
    EXPECT_TRUE(Instructions()[0]->GenFlags & GENFLAG_SAVE_RESTORE);
}

TEST_F(SelectorTest, RejectedCombinations)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // Several rows differ from an accepted case in one detail: the sign or size of the step, the
    // index register, or the model.
    const Bad bad[] = {
        {"KXB", "load followed by a decrement",
         [] { PGCombineNode(Combine(Assign(S::R(1), Load(R4(), S::Imm(0), 4)), Update(R4, -4)), nullptr); }},
        {"KXB", "reverse store off the extended models",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 2)), nullptr); }},
        {"KXM", "reverse store with a wrong increment",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 4)), nullptr); }},
        {"KXBDSP", "DSP load with R9 on the X bus",
         [] {
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(9)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         }},
        {"KXB", "children that match no pattern",
         [] {
             PGCombineNode(Combine(Assign(S::reg(LIL_MACH), S::Op(IL_INT_COPY, {S::R(1)})),
                                   Assign(S::reg(LIL_MACL), S::Op(IL_INT_COPY, {S::R(2)}))),
                           nullptr);
         }},
        {"KXA", "decrement and test on the first model",
         [] { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); }},
        {"KXB", "one child", [] { PGCombineNode(MdFixture::list(IL_COMBINE, {Update(R3, -1)}), nullptr); }},
    };
    for (const Bad& b : bad) {
        // The model is chosen before the child process starts, so the child inherits it. It
        // matters because some of these trees are valid elsewhere: the reverse store by 2 is
        // accepted on KXM and refused on KXB.
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel
