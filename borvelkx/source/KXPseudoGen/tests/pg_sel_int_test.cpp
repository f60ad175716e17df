/* The selectors of compares, logic, copies, adds and subtracts. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

// Checks the selection of integer operations and floating-point compares: small LIL trees go
// through the selectors, and the pseudo instructions that come out are compared with an expected
// text. A row holds a name, a model, a feature need, a function that builds and runs the tree, and
// the expected instructions joined by "; ", where an empty text means that nothing may be emitted.
// ExpectCase runs the rows; the other tests read record fields that the text leaves out, or expect
// exit code 11 for operands that have no form. The tables sit behind functions so that the sweep
// over all models can run the same rows.
std::span<const Case> IntegerCases()
{
    using S = SelectorTest;
    // The array must be static because the returned span only points into it. In the compares the
    // first argument picks the condition and the second the unsigned form: condition 3 on R2 and
    // R5 gives KXCMPGE when false and KXCMPHS when true, condition 4 gives KXCMPGT or KXCMPHI,
    // while equality has one register form. Against the value 0, signed 4 and 3 shrink to KXCMPPL
    // and KXCMPPZ, which name a single register.
    static const Case cases[] = {
        /* compares: immediate forms need R0 (or the value 0), register forms take (second, first) */
        {"cmp/eq #5,R0", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(2, false, S::R(0), S::Imm(5))); },
         "KXCMPEQI R0 #5"},
        {"cmp/pl R3", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, false, S::R(3), S::Imm(0))); },
         "KXCMPPL R3"},
        {"cmp/pz R3", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, false, S::R(3), S::Imm(0))); },
         "KXCMPPZ R3"},
        {"tst #1,R0", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(8, false, S::R(0), S::Imm(1))); },
         "KXTSTI R0 #1"},
        {"cmp/eq", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(2, true, S::R(2), S::R(5))); },
         "KXCMPEQ R5,R2"},
        {"cmp/ge", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, false, S::R(2), S::R(5))); },
         "KXCMPGE R5,R2"},
        {"cmp/hs", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, true, S::R(2), S::R(5))); },
         "KXCMPHS R5,R2"},
        {"cmp/gt", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, false, S::R(2), S::R(5))); },
         "KXCMPGT R5,R2"},
        {"cmp/hi", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, true, S::R(2), S::R(5))); },
         "KXCMPHI R5,R2"},
        {"tst", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(8, false, S::R(2), S::R(5))); },
         "KXTST R5,R2"},

        /* logic: the immediate forms exist for R0 only; the result overwrites the first operand */
        {"and #15,R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(15)})); },
         "KXANDI 15,R0"},
        {"or R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_OR, {S::R(3), S::R(5)})); }, "KXOR R5,R3"},
        {"xor #255,R0", "KXB", ANY,
         [](S&) { RunAssign(S::R(0), S::Op(IL_EXCLUSIVE_OR, {S::R(0), S::Imm(255)})); }, "KXXORI 255,R0"},
        {"xor R1,R7", "KXB", ANY, [](S&) { RunAssign(S::R(7), S::Op(IL_EXCLUSIVE_OR, {S::R(7), S::R(1)})); },
         "KXXOR R1,R7"},
        {"and, a revised immediate", "KXB", ANY,
         [](S&) { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(4000, 1)})); }, "KXANDI 4000,R0"},
        {"not R2,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_NOT, {S::R(2)})); }, "KXNOT R2,R3"},
        {"nott", "KXM", EXTENDED, [](S&) { RunAssign(S::T(), S::Op(IL_NOT, {S::T()})); }, "KXNOTT"},

        /* copies: a copy onto itself disappears */
        {"mov R2,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_COPY, {S::R(2)})); }, "KXMOV R2,R3"},
        {"mov R2,R2", "KXB", ANY, [](S&) { RunAssign(S::R(2), S::Op(IL_INT_COPY, {S::R(2)})); }, ""},
        {"mov R2,R2 with support_nop", "KXB", ANY,
         [](S&) {
             // The row before runs the same copy and expects no output, so this switch alone makes
             // the difference. It has to be set before RunAssign, since the selector decides
             // during that call.
             opt_pseudo_support_nop = 1;
             RunAssign(S::R(2), S::Op(IL_INT_COPY, {S::R(2)}));
         },
         "KXMOV R2,R2"},

        /* adds and subtracts */
        {"add #4,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(4)})); },
         "KXADDI 4,R3"},
        {"add #1000,R15", "KXB", ANY,
         [](S&) { RunAssign(S::R(15), S::Op(IL_INT_ADD, {S::R(15), S::Imm(1000)})); }, "KXADDI 1000,R15"},
        {"add R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); },
         "KXADD R5,R3"},
        {"addv", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); }, "KXADDV R5,R3"},
        {"addc", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::T()})); },
         "KXADDC R5,R3"},
        {"add, third child not in T", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::R(6)})); }, "KXADD R5,R3"},
        {"add #100 to a signed char", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(100)}, 1)); }, "KXADDI 100,R3"},
        {"add #200 to a signed char", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(200, 0, true)}, 1)); },
         "KXADDI 200,R3; KXEXTSB R3,R3"},
        {"add #16000 to a short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(16000, 0, true)}, 2)); },
         "KXADDI 16000,R3"},
        {"add #20000 to a short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(20000, 0, true)}, 2)); },
         "KXADDI 20000,R3; KXEXTSW R3,R3"},
        {"add #40000 to an unsigned short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(40000, 0, true)}, 2, false)); },
         "KXADDI 40000,R3; KXEXTUW R3,R3"},
        {"neg R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5)})); },
         "KXNEG R5,R3"},
        {"negc R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5), S::T()})); }, "KXNEGC R5,R3"},
        {"sub R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); },
         "KXSUB R5,R3"},
        {"subc R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::R(3), S::R(5), S::T()})); }, "KXSUBC R5,R3"},
        {"subv R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); },
         "KXSUBV R5,R3"},
    };
    // The narrow adds show when a result must be extended again. Adding 100 to a signed char or
    // 16000 to a short leaves the add alone, while 200 and 20000 bring a KXEXTSB or KXEXTSW after
    // it, and an unsigned short takes KXEXTUW. A third child counts as carry or borrow only when
    // it is T: with R6 in that place the plain add comes out as KXADD.
    return cases;
}

// Both rows build the node first and set its comparison kind afterwards, because the kind is a
// field of the node and not an operand. The last argument of FOp separates single from double:
// false goes with FR registers and KXFCMPSEQ, true with DR pairs and KXFCMPGT.
std::span<const Case> FloatCompareCases()
{
    using S = SelectorTest;
    static const Case cases[] = {
        {"fcmp/eq single", "KXBF", FPU_SINGLE,
         [](S&) {
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::FR(4), S::FR(5)}, false);
             // Kind 2 selects equality here and kind 4 selects greater-than in the next row. The
             // field must be set before RunAssign reads the node.
             Lil_SetField(c, LF_FloatCompType, 2);
             RunAssign(S::T(), c);
         },
         "KXFCMPSEQ FR5,FR4"},
        {"fcmp/gt double", "KXE", FPU_DOUBLE,
         [](S&) {
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::DR(2), S::DR(4)}, true);
             Lil_SetField(c, LF_FloatCompType, 4);
             RunAssign(S::T(), c);
         },
         "KXFCMPGT DR4,DR2"},
    };
    return cases;
}

namespace {

TEST_F(SelectorTest, IntegerOperations)
{
    for (const Case& c : IntegerCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, FloatingPointCompares)
{
    for (const Case& c : FloatCompareCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, FrameOffsetAddGoesThroughR0)
{
    // The second argument of Imm marks the value as one to be revised. An unmarked 1000 added to
    // R15 is a single KXADDI in the table, but the marked -64 is first moved into R0 and then
    // added from there, so R0 loses its old value.
    RunAssign(R(15), Op(IL_INT_ADD, {R(15), Imm(-64, 1)}));
    const auto v = Instructions();
    // A wrong count has to stop the test here, because the lines below index both records.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(Line(v[0]), "(R)KXMOVI -64,R0");
    // Revise is checked on the move, which holds the number, while FrameMark must be on both
    // records of the sequence.
    EXPECT_EQ(v[0]->Revise, 3);
    EXPECT_EQ(v[0]->FrameMark, 3);
    EXPECT_EQ(Line(v[1]), "KXADD R0,R15");
    EXPECT_EQ(v[1]->FrameMark, 3);
}

TEST_F(SelectorTest, StackSizeOfAnAddReachesItsRecord)
{
    // The switch must be on before the add is selected, as the record is filled during selection.
    opt_pseudo_pseudo_adjust_stack = 1;
    ILNode* add = Op(IL_INT_ADD, {R(3), Imm(4)});
    // The stack size travels in a word of the add node, apart from its operands. With -12 here and
    // an immediate of 4, a StackOffset of -12 cannot have come from the operand.
    IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, -12);
    RunAssign(R(3), add);
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->StackOffset, -12);
    // The 4 was built without the revise mark, so the record must carry none.
    EXPECT_EQ(v[0]->Revise, 0);
}

/* Inputs that the allocation or the LIL generation must never produce end the
 * run with an internal error. */
TEST_F(SelectorTest, RejectedIntegerInputs)
{
    using S = SelectorTest;
    struct Bad {
        const char* name;
        // A plain function pointer, so the rows capture nothing and build their trees with the
        // static helpers of the fixture.
        void (*run)();
    };
    // Most rows lie one step away from a form that is accepted. An immediate of 255 passes for R0
    // but 256 does not, 1000 can be added to R15 but not to R3, and 0 minus R5 is a negate while 1
    // minus R5 has no form. Two-operand instructions overwrite their first operand, so a result in
    // any other register is refused too.
    const Bad bad[] = {
        {"unsigned cmp/pl", [] { RunAssign(S::T(), S::Compare(4, true, S::R(3), S::Imm(0))); }},
        {"signed cmp/gt #1", [] { RunAssign(S::T(), S::Compare(4, false, S::R(3), S::Imm(1))); }},
        {"signed cmp/ge #2", [] { RunAssign(S::T(), S::Compare(3, false, S::R(3), S::Imm(2))); }},
        {"cmp/eq #5 not in R0", [] { RunAssign(S::T(), S::Compare(2, false, S::R(3), S::Imm(5))); }},
        {"condition 5", [] { RunAssign(S::T(), S::Compare(5, false, S::R(3), S::R(4))); }},
        {"two immediates", [] { RunAssign(S::T(), S::Compare(2, false, S::Imm(1), S::Imm(2))); }},
        {"an immediate first", [] { RunAssign(S::T(), S::Compare(2, false, S::Imm(1), S::R(2))); }},
        {"an 8-byte compare",
         [] {
             // The node starts as a valid register compare and only its type is then replaced, so
             // the width of 8 bytes is the sole reason for the exit.
             ILNode* c = S::Compare(2, false, S::R(2), S::R(3));
             IL_SetNodeType(c, S::int_attr(8), ATTR_KIND_INTEGER);
             RunAssign(S::T(), c);
         }},
        {"compare into a PAIR", [] { RunAssign(S::Pair(S::R(1), S::T()), S::Compare(2, false, S::R(2), S::R(3))); }},
        {"and #256", [] { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(256)})); }},
        {"and #15 not in R0", [] { RunAssign(S::R(3), S::Op(IL_AND, {S::R(3), S::Imm(15)})); }},
        {"or into another register", [] { RunAssign(S::R(4), S::Op(IL_OR, {S::R(3), S::R(5)})); }},
        {"add #1000 to R3", [] { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(1000)})); }},
        {"add into another register", [] { RunAssign(S::R(4), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); }},
        {"addv with a carry not in T",
         [] { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::R(6)})); }},
        {"sub from #1", [] { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(1), S::R(5)})); }},
        {"negc with a borrow not in T", [] { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5), S::R(6)})); }},
        {"sub into another register", [] { RunAssign(S::R(4), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); }},
        {"copy of an immediate", [] { RunAssign(S::R(4), S::Op(IL_INT_COPY, {S::Imm(3)})); }},
    };
    // The row runs in a child process, so the exit ends only the child and the loop can go on to
    // the next row.
    for (const Bad& b : bad)
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
}

TEST_F(SelectorTest, RejectedFloatingPointCompares)
{
    // This model has both KXFCMPSEQ and KXFCMPGT, so an exit is due to the condition and not to an
    // instruction the model lacks.
    use("KXE");
    // Conditions 3 and 8 are valid in integer compares, but the floating-point table has only 2
    // and 4.
    for (int condition : {3, 5, 8}) {
        ILNode* c = FOp(IL_FLOAT_COMP, {FR(4), FR(5)}, false);
        Lil_SetField(c, LF_FloatCompType, condition);
        EXPECT_EXIT(RunAssign(T(), c), ::testing::ExitedWithCode(11), "") << condition;
    }
}

} // namespace
} // namespace pgsel
