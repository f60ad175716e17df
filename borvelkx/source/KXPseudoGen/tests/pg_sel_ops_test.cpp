/* The selectors of the operations: compares, logic, copies, adds and
 * subtracts; loads, stores, constants, addresses and prefetches; shifts,
 * multiplies, extensions, special-register copies and floating-point
 * arithmetic; combined operations (address updates, the decrement and test,
 * the KXM multiple-register moves).  One case table per group. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

// Each entry gives a name, a model, a condition on the model, a function that builds and selects
// one assignment, and the expected instructions joined by "; ". The narrow adds check when the sum
// must be narrowed again: adding 100 to a signed char needs only KXADDI, while 200 also needs
// KXEXTSB. For a short the change falls between 16000 and 20000, and an unsigned short takes
// KXEXTUW in place of KXEXTSW.
std::span<const Case> IntegerCases()
{
    using S = SelectorTest;
    // The array is static because the returned span holds just a pointer and a length, so an
    // automatic array would be gone when the caller reads it. In the compares, condition 2 is
    // equal, 3 greater or equal, 4 greater and 8 the bit test, and the flag after it asks for the
    // unsigned form: condition 3 gives KXCMPGE with false and KXCMPHS with true. Against the
    // immediate 0, conditions 3 and 4 become KXCMPPZ and KXCMPPL, which take a register other than
    // R0.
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
             // The option has to be set before the assignment is selected, because selection
             // decides whether a copy of R2 onto itself is dropped, as in the case above, or kept
             // as KXMOV R2,R2.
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
    // The span takes its length from the array, so a new entry needs no count to be changed.
    return cases;
}

// Floating-point compares have a table of their own because their condition is not an argument of
// the builder but a field set on the finished node. The expected text names the second operand
// first, as the integer register compares do: FR4 against FR5 gives FR5,FR4.
std::span<const Case> FloatCompareCases()
{
    using S = SelectorTest;
    // Static for the same reason as in IntegerCases: the span does not own the entries.
    static const Case cases[] = {
        {"fcmp/eq single", "KXBF", FPU_SINGLE,
         [](S&) {
             // The last argument of FOp says whether the operation is double. Here it is false and
             // goes with FR registers; the next case passes true with DR registers.
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::FR(4), S::FR(5)}, false);
             // The field must be written before RunAssign, since the selector reads the condition
             // from the node. Type 2 gives the equality compare.
             Lil_SetField(c, LF_FloatCompType, 2);
             RunAssign(S::T(), c);
         },
         "KXFCMPSEQ FR5,FR4"},
        {"fcmp/gt double", "KXE", FPU_DOUBLE,
         [](S&) {
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::DR(2), S::DR(4)}, true);
             // Type 4 gives the greater-than compare. Types 3, 5 and 8 end the run, as
             // RejectedFloatingPointCompares shows, so a test for greater or equal cannot be
             // written this way.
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
    // The fixture itself is passed along because the case functions take it as a parameter, which
    // lets a case change the record or create constants.
    for (const Case& c : IntegerCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, FloatingPointCompares)
{
    for (const Case& c : FloatCompareCases())
        ExpectCase(*this, c);
}

// An immediate that is marked for revision is not put into the add. The selector loads it into R0
// and adds R0 to R15, whereas the unmarked 1000 in IntegerCases goes straight into KXADDI
// 1000,R15. Code that relies on this add must therefore expect R0 to be overwritten.
TEST_F(SelectorTest, FrameOffsetAddGoesThroughR0)
{
    // The second argument of Imm marks the value as a frame offset that is revised later. It shows
    // up as the "(R)" in front of the expected line.
    RunAssign(R(15), Op(IL_INT_ADD, {R(15), Imm(-64, 1)}));
    const auto v = Instructions();
    // ASSERT leaves the test when the count differs, so the reads of v[0] and v[1] below cannot
    // run past the end of the vector.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(Line(v[0]), "(R)KXMOVI -64,R0");
    // The mark is not copied as it stands: the immediate was built with 1, and the record carries
    // 3.
    EXPECT_EQ(v[0]->Revise, 3);
    EXPECT_EQ(v[0]->FrameMark, 3);
    EXPECT_EQ(Line(v[1]), "KXADD R0,R15");
    // The add carries the frame mark too, although the offset itself stands only in the load of
    // R0.
    EXPECT_EQ(v[1]->FrameMark, 3);
}

// The stack change comes from a word of the add node and not from its operands. To prove it, the
// add uses R3 and the immediate 4 while the word holds -12, and the record must show -12.
TEST_F(SelectorTest, StackSizeOfAnAddReachesItsRecord)
{
    // Turned on before the selection; the tests here that check stack offsets set this option
    // first.
    opt_pseudo_pseudo_adjust_stack = 1;
    ILNode* add = Op(IL_INT_ADD, {R(3), Imm(4)});
    // The builder has no argument for the stack size, so the word is written into the node after
    // it is built and before RunAssign consumes it.
    IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, -12);
    RunAssign(R(3), add);
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->StackOffset, -12);
    // The immediate 4 was built without a revision mark, so the record must not ask for one, even
    // though it carries a stack offset.
    EXPECT_EQ(v[0]->Revise, 0);
}

/* Inputs that the allocation or the LIL generation must never produce end the
 * run with an internal error. */
TEST_F(SelectorTest, RejectedIntegerInputs)
{
    using S = SelectorTest;
    // The functions take no argument, so entries are limited to the static builders of the
    // fixture. Entries that need a constant symbol use the form with an S& parameter, as in
    // RejectedConstants.
    struct Bad {
        const char* name;
        void (*run)();
    };
    // Most entries differ in one point from an accepted case in IntegerCases. Comparing R0 with 5
    // is accepted, R3 with 5 is not; the logical immediate 15 is accepted and 256 is not, though a
    // revised immediate of 4000 passes there. Adds, subtracts and logic overwrite their first
    // operand, so a result in R4 from an operand in R3 is refused instead of being repaired with a
    // copy.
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
             // The compare builder has no size argument, so the node is built as usual and its
             // type is then replaced by the 8-byte integer. The registers R2 and R3 are fine for
             // an equality compare; only the type makes it fail.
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
    // EXPECT_EXIT runs the statement in a child process. The exit with code 11 ends just that
    // child, and nothing the child changed is seen here, so the loop can go on with the next
    // entry. No model is chosen in this test, so the entries run on the one the fixture starts
    // with.
    for (const Bad& b : bad)
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
}

TEST_F(SelectorTest, RejectedFloatingPointCompares)
{
    // The model is chosen in the parent process, and the child processes of the checks below start
    // from it.
    use("KXE");
    // Conditions 3 and 8 are valid for integer compares but have no floating-point instruction
    // here, and 5 is refused for both kinds.
    for (int condition : {3, 5, 8}) {
        // A fresh node is built in each round, so no condition is left over from the round before.
        ILNode* c = FOp(IL_FLOAT_COMP, {FR(4), FR(5)}, false);
        Lil_SetField(c, LF_FloatCompType, condition);
        EXPECT_EXIT(RunAssign(T(), c), ::testing::ExitedWithCode(11), "") << condition;
    }
}

} // namespace
} // namespace pgsel

namespace pgsel {

// Displacements decide the form of a load or store. From R15, an offset of 60 takes KXLOADD, while
// 64 takes KXLOADLD12 on an extended model and KXLOADLOCAL on KXB. A frame offset takes the local
// form even at 8 and names R0 as a temporary. Byte accesses with a displacement go through R0, and
// an indexed access needs its index in R0.
std::span<const Case> MemoryCases()
{
    using S = SelectorTest;
    // Floating-point loads have no displacement form here, so a double is moved as two single
    // halves with the base register stepped between them. Each such sequence must leave the base
    // as it found it, because later code still uses that register. Cases that do not set the
    // endian field expect the big-endian order.
    static const Case cases[] = {
        /* integer loads */
        {"load from R15+60", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(60), 4)); },
         "KXLOADD disp=60,base=R15,R3"},
        {"load from R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); }, "KXLOADLD12 R3,disp=64,base=R15"},
        {"load from R15+64", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); },
         "KXLOADLOCAL disp=64,base=R15,R3"},
        {"load from R4", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::Imm(0), 4)); },
         "KXLOAD R4,R3"},
        {"unaligned load from R4", "KXGL", UNALIGNED_LOAD,
         [](S&) { RunAssign(S::R(0), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // The field turns the plain KXLOAD into KXLOADUA. The target has
                                 // to be R0; RejectedLoadsAndStores shows the same load into R3
                                 // being refused.
                                 Lil_SetField(n, LF_LoadIsUnaligned, 1);
                             })); },
         "KXLOADUA R4,R0"},
        {"load from R4, 12-bit form asked", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // With the field set, the 12-bit form is used even for
                                 // displacement 0, where the plain KXLOAD R4,R3 would otherwise be
                                 // chosen.
                                 Lil_SetField(n, LF_LoadIsDisp12, 1);
                             })); },
         "KXLOADLD12 R3,disp=0,base=R4"},
        {"byte load from R4+3 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::R(4), S::Imm(3), 1)); },
         "KXLOADBD disp=3,base=R4,R0"},
        {"byte load from R4", "KXA", ANY, [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(0), 1)); },
         "KXLOADB R4,R2"},
        {"zero-extended word load", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }, "KXMOVUW R2,disp=4,base=R4"},
        {"load from GBR+200 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(200), 4)); },
         "KXLOADGBRD disp=200,base=GBR,R0"},
        {"frame load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(8, 1), 4)); },
         "(R)KXLOADLOCAL disp=8,base=R15,temp=R0,R3"},
        {"indexed load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::R(0), 2)); },
         "KXLOADWX A(R0,R4),R3"},
        /* floating-point loads */
        {"single load", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), Load(S::R(5), S::Imm(0), 4, ATTR_KIND_FLOAT)); }, "KXFLOADS R5,FR4"},
        {"double load from R15, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The value 1 selects little-endian, which swaps the halves: the word at the lower
             // address goes to FR1 and the next to FR0. The first load steps R15 by 4, the second
             // leaves it there, and KXADDI -4 brings it back.
             t.record.endian = 1;
             RunAssign(S::DR(0), Load(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSP R15,FR1; KXFLOADS R15,FR0; KXADDI -4,R15"},
        {"double load, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), Load(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT)); },
         "KXFLOADSP R4,FR2; KXFLOADS R4,FR3; KXADDI -4,R4"},
        {"indexed double load, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The indexed form does not step the base by itself. R4 is therefore moved by 4
             // between the two loads and moved back afterwards, while the index in R0 stays the
             // same throughout.
             t.record.endian = 1;
             RunAssign(S::DR(2), Load(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSX A(R0,R4),FR3; KXADDI 4,R4; KXFLOADSX A(R0,R4),FR2; KXADDI -4,R4"},
        {"vector load", "KXE", FPU_DOUBLE,
         [](S&) {
             // The load is built with 4 bytes and then given another type, because the vector type
             // is not chosen by the size argument. Left as built, it would be a load of a single.
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             // Vector(8) covers FR8 to FR11. Four loads that step R4 by 4 each move it by 16,
             // which the final KXADDI -16 takes back.
             RunAssign(Vector(8), load);
         },
         "KXFLOADSP R4,FR8; KXFLOADSP R4,FR9; KXFLOADSP R4,FR10; KXFLOADSP R4,FR11; KXADDI -16,R4"},
        /* DSP loads */
        {"DSP load from X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             // Bit 23 of the header marks the access as one to X memory. It is added with an OR so
             // that the other header bits of the node stay as the builder set them.
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             RunAssign(S::reg(LIL_X0), load);
         },
         "KXLOADXW R4,X0"},

        /* integer stores */
        {"store to R15+60", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(60), 4), S::R(3)); },
         "KXSTORED R3,disp=60,base=R15"},
        {"store to R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); }, "KXSTORELD12 R3,disp=64,base=R15"},
        {"store to R15+64", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); },
         "KXSTORELOCAL R3,disp=64,base=R15"},
        {"store to R4", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::Imm(0), 4), S::R(3)); }, "KXSTORE R4,R3"},
        {"byte store of R0 to R5+7", "KXB", ANY, [](S&) { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(0)); },
         "KXSTOREBD R0,disp=7,base=R5"},
        {"word store of R0 to GBR+8", "KXB", ANY,
         [](S&) { RunStore(Store(S::reg(LIL_GBR), S::Imm(8), 2), S::R(0)); }, "KXSTOREGBRWD R0,disp=8,base=GBR"},
        {"store to R4+100, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }, "KXSTORELD12 R1,disp=100,base=R4"},
        {"indexed store", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::R(0), 4), S::R(3)); },
         "KXSTOREX R3,A(R0,R4)"},
        {"frame store", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(12, 1), 2), S::R(3)); },
         "(R)KXSTORELOCALW R3,disp=12,base=R15,temp=R0"},
        /* floating-point stores */
        {"double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // A store runs from the upper word to the lower one. R4 is raised by 4, FR2 is stored
             // there, and the pre-decrementing store then puts FR3 at the original address. That
             // last step also restores R4, so no closing add is needed.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORES R4,FR2; KXFSTORESM R4,FR3"},
        {"double store, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); },
         "KXADDI 4,R4; KXFSTORES R4,FR3; KXFSTORESM R4,FR2"},
        {"indexed double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // Without a pre-decrement in the indexed form, both steps are explicit adds: FR2 is
             // stored at offset 4, then R4 goes back by 4 and FR3 is stored at offset 0.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORESX FR2,A(R0,R4); KXADDI -4,R4; KXFSTORESX FR3,A(R0,R4)"},
        {"vector store", "KXE", FPU_DOUBLE,
         [](S&) {
             // As with the vector load, the type is replaced after the node is built, because the
             // size given to Store does not express 16 bytes.
             ILNode* store = Store(S::R(6), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(store, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             // R4 of the register run, FR4, must end at the lowest address. R6 is raised by 16 and
             // the registers are stored from FR7 down to FR4, at offsets 12, 8, 4 and 0, which
             // leaves R6 at its starting value.
             RunStore(store, Vector(4));
         },
         "KXADDI 16,R6; KXFSTORESM R6,FR7; KXFSTORESM R6,FR6; KXFSTORESM R6,FR5; KXFSTORESM R6,FR4"},
        /* DSP stores */
        {"DSP store to X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* store = Store(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             // The same header bit as for the load selects X memory. The base is R4; with R2 as
             // the base this store is refused.
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             RunStore(store, S::reg(LIL_A0, 4));
         },
         "KXSTOREXW R4,A0"},
    };
    return cases;
}

// Constants reach a register in several ways, and the target and the kind of the operand decide
// which. A plain number becomes KXMOVI, the address of a symbol a load relative to PC, and 0.0 or
// 1.0 in a floating-point register a KXFLDI0 or KXFLDI1. Prefetches are tested in the same table
// although they yield no value and go directly to PGPrefetchNode.
std::span<const Case> ConstantCases()
{
    using S = SelectorTest;
    // A short constant is taken with its sign: 36864 does not fit a signed 16-bit value, so it is
    // loaded as 36864 - 65536 = -28672, while 100 stays as it is.
    static const Case cases[] = {
        {"mov #100", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(100))); }, "KXMOVI 100,R3"},
        {"mov #300, extended model", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); },
         "KXMOVI 300,R3"},
        /* beyond the immediate forms: the refiner loads the value from its pool */
        {"mov #300", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); }, "KXMOVI 300,R3"},
        {"a value beyond 28 bits", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(0x08000001))); },
         "KXMOVI 134217729,R3"},
        {"the lowest 28-bit value", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(-0x08000000))); }, "KXMOVI -134217728,R3"},
        {"200 into a signed byte", "KXM", EXTENDED,
         [](S&) {
             // With the option off, the selector adds the extension itself. The value 200 lies
             // outside -128 to 127, so KXEXTSB follows the move and R3 ends up holding 200 - 256 =
             // -56.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(200), 1));
         },
         "KXMOVI 200,R3; KXEXTSB R3,R3"},
        {"100 into a signed byte", "KXB", ANY,
         [](S&) {
             // The option is off here as well, yet no extension follows, because 100 already fits
             // a signed byte and extending it would change nothing.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(100), 1));
         },
         "KXMOVI 100,R3"},
        {"a frame offset", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(4000, 1))); },
         "(R)KXMOVI 4000,R3"},
        {"fldi1", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(1))); }, "KXFLDI1 FR4"},
        {"fldi0 of a constant 0.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(0.0f)))); }, "KXFLDI0 FR5"},
        {"fldi1 of a constant 1.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(1.0f)))); }, "KXFLDI1 FR5"},
        /* a pair of the single-precision unit takes 0.0 as two zero halves */
        {"a double 0.0", "KXBF", FPU_SINGLE_ONLY,
         [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); },
         "KXFLDI0 FR2; KXFLDI0 FR3"},
        {"a short constant above 32767", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(36864, 2)), 2)); },
         "KXMOVI -28672,R3"},
        {"a short constant 100", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(100, 2)), 2)); }, "KXMOVI 100,R3"},
        {"the address of a global", "KXB", ANY,
         [](S& t) {
             // The constant holds the offset, here 0, and its base symbol supplies the address.
             // Without a base symbol the same constant would just be the number 0.
             Csym* c = t.int_const(0, 4);
             c->BaseSymbol = t.Symbol("_g");
             c->BaseSymbol->StorageFlags = 1; /* a section of its own */
             RunAssign(S::R(3), LoadConstant(S::lil_const(c)));
         },
         "KXLOADPC disp=0,PC,R3"},
        {"mova", "KXB", ANY,
         [](S& t) {
             // The operand must be a constant node and the target R0. An immediate operand, or R1
             // as the target, ends the run, as RejectedConstants shows.
             ILNode* n = S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))});
             RunAssign(S::R(0), n);
         },
         "KXMOVA disp=0,PC,R0"},
        {"pref", "KXD", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, "KXPREF R4"},
        {"no prefetch on a model without one", "KXB", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, ""},
        {"an instruction prefetch", "KXGL", ANY,
         [](S&) {
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             // The field has to be set before the call, as it is what separates an instruction
             // prefetch from the data prefetch KXPREF.
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             PGPrefetchNode(p);
         },
         "KXPREFI R4"},
        {"no instruction prefetch on a model without one", "KXM", ANY,
         [](S&) {
             // A prefetch is only a hint, so a model without the instruction drops it and goes on,
             // unlike a load or store with no matching form, which ends the run.
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             PGPrefetchNode(p);
         },
         ""},
    };
    return cases;
}

namespace {

TEST_F(SelectorTest, LoadsAndStores)
{
    for (const Case& c : MemoryCases())
        ExpectCase(*this, c);
}

// The matrix register lies in the bank that is not current, so the sixteen singles can only be
// reached by switching banks with KXFRCHG. Each sequence must switch twice; a missing second
// switch would leave the following code working on the wrong bank.
TEST_F(SelectorTest, MatrixLoadsAndStoresMoveTheOtherBank)
{
    use("KXE");
    // The target alone selects this sequence. The load itself is built like a plain 4-byte one.
    RunAssign(reg(LIL_XMTRX), Load(R(4), Imm(0), 4));
    // The expected text is put together with the same "; " separator that Joined uses, which
    // avoids writing out the sixteen moves.
    std::string expected = "KXFRCHG";
    for (int i = 0; i < 16; ++i)
        expected += "; KXFLOADSP R4,FR" + std::to_string(i);
    // The sixteen loads step R4 by 16 * 4 = 64, so the base is moved back by 64 after the bank has
    // been restored.
    expected += "; KXFRCHG; KXADDI -64,R4";
    EXPECT_EQ(Joined(), expected);
    // The store is compared on its own, so the instructions of the load have to be cleared first.
    restart();
    RunStore(Store(R(4), Imm(0), 4), reg(LIL_XMTRX));
    // The store raises R4 by 64 before it begins, because its moves decrement the address first.
    expected = "KXADDI 64,R4; KXFRCHG";
    // The order is reversed to match the falling address: FR15 goes to offset 60 and FR0 to offset
    // 0. R4 is then back at its start, which is why no add follows the last bank switch.
    for (int i = 15; i >= 0; --i)
        expected += "; KXFSTORESM R4,FR" + std::to_string(i);
    expected += "; KXFRCHG";
    EXPECT_EQ(Joined(), expected);
}

// A double load through R15 moves the stack pointer for a moment, and the records must say so. The
// first load raises it by 4 and the closing add lowers it by 4, so the offsets cancel out over the
// sequence.
TEST_F(SelectorTest, StackOffsetsOfTheDoubleHalves)
{
    use("KXE");
    record.endian = 1;
    opt_pseudo_pseudo_adjust_stack = 1;
    RunAssign(DR(0), Load(R(15), Imm(0), 8, ATTR_KIND_FLOAT));
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 3u);
    // The offset belongs to the load that steps R15, the first of the three. The second load does
    // not step the base, and the last record is the KXADDI -4.
    EXPECT_EQ(v[0]->StackOffset, 4);
    EXPECT_EQ(v[2]->StackOffset, -4);
}

TEST_F(SelectorTest, ByteStoreToGbrUsesTheEightBitRange)
{
    // The empty braces clear the whole structure, so the displacement carries no revision mark and
    // only its value is under test.
    PGImmediate d{};
    d.value = 255;
    // The base store is called directly, below the level of nodes, so the displacement limit is
    // checked without the choices made in RunStore.
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=255,base=GBR");
    // 255 is the largest value that eight bits hold, so 256 is the first one that must fail.
    d.value = 256;
    // The failing call runs in a child process, so this process is still usable for the calls that
    // follow.
    EXPECT_EXIT(PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0), ::testing::ExitedWithCode(11), "");
    // On KXM the value 256, still held in d, is accepted. The limit thus belongs to the model and
    // not to the instruction name, which is KXSTOREBD both times.
    use("KXM");
    restart();
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=256,base=GBR");
}

TEST_F(SelectorTest, RejectedLoadsAndStores)
{
    using S = SelectorTest;
    // The forms that exist differ from model to model, so an entry names the model on which it
    // must fail.
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // Several entries repeat an accepted case with one part changed. A store to R4+100 works on
    // KXM but not on KXB, and a byte load from R4+3 works into R0 but not into R1. The double
    // store to R15 is refused although the load is accepted: the store sequence begins by adding 4
    // to its base, which would lift the stack pointer above the word it is about to write.
    const Bad bad[] = {
        {"KXB", "byte load with displacement into R1", [] { RunAssign(S::R(1), Load(S::R(4), S::Imm(3), 1)); }},
        {"KXB", "zero-extended word load off the extended models",
         [] { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }},
        {"KXB", "load from GBR+1024", [] { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(1024), 4)); }},
        {"KXB", "load from R4+100", [] { RunAssign(S::R(3), Load(S::R(4), S::Imm(100), 4)); }},
        {"KXB", "indexed load through R1", [] { RunAssign(S::R(3), Load(S::R(4), S::R(1), 4)); }},
        {"KXE", "single load with a displacement", [] { RunAssign(S::FR(2), Load(S::R(4), S::Imm(4), 4, ATTR_KIND_FLOAT)); }},
        {"KXE", "16-byte load into a double register",
         [] {
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             // The type is the one of the vector load in MemoryCases. It fails here because the
             // target is a double register and not a vector.
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             RunAssign(S::DR(2), load);
         }},
        {"KXBDSP", "DSP load from X memory into Y0",
         [] {
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             // The header still asks for X memory, so a target among the Y registers contradicts
             // it and the load is refused.
             RunAssign(S::reg(LIL_X0 + 2), load);
         }},
        {"KXB", "load with an address update", [] { PGLoadNode(Load(S::R(4), S::Imm(0), 4), S::R(3), 1); }},
        {"KXG", "unaligned load into R3",
         [] { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_LoadIsUnaligned, 1); })); }},
        {"KXB", "store to R4+100", [] { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }},
        {"KXB", "byte store of R1 to R5+7", [] { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(1)); }},
        {"KXB", "indexed store through R1", [] { RunStore(Store(S::R(4), S::R(1), 4), S::R(3)); }},
        {"KXE", "double store to R15", [] { RunStore(Store(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); }},
        {"KXBDSP", "DSP store to X memory through R2",
         [] {
             // Apart from its base register this is the accepted store to X memory; R2 takes the
             // place of R4.
             ILNode* store = Store(S::R(2), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             RunStore(store, S::reg(LIL_A0, 4));
         }},
        {"KXB", "store completer 4",
         [] { RunStore(With(Store(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_StoreCompleter, 4); }),
                       S::R(1)); }},
    };
    for (const Bad& b : bad) {
        // The model is set before the check, since the child process inherits it. No restart is
        // needed between entries, because what a rejected input emits stays in its child.
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

// After the table, two points are checked that the table does not cover: the fields of the address
// operand, and an instruction prefetch on KXG in addition to KXGL.
TEST_F(SelectorTest, ConstantsAddressesAndPrefetches)
{
    for (const Case& c : ConstantCases())
        ExpectCase(*this, c);
    /* the address operand of the literal load names the global */
    use("KXB");
    restart();
    // The constant 8 on the base symbol stands for the address of _h plus 8. Its two parts are
    // expected separately in the record, the symbol as the label and 8 as the displacement.
    Csym* c = int_const(8, 4);
    c->BaseSymbol = Symbol("_h");
    c->BaseSymbol->StorageFlags = 1;
    RunAssign(R(2), LoadConstant(lil_const(c)));
    // The joined text shows a displacement and PC but no symbol, so the record itself must be
    // examined; the assertion guards the index below.
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Addr.AddrLabel, reinterpret_cast<uintptr_t>(c->BaseSymbol));
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 8);
    /* an instruction prefetch on a model that has one */
    use("KXG");
    restart();
    ILNode* p = ternary(IL_PREFETCH, R(4), nullptr, nullptr);
    Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
    PGPrefetchNode(p);
    EXPECT_EQ(Joined(), "KXPREFI R4");
}

/* An offset from GBR of a fixed address (the anonymous GBR symbol's
 * constant) or of a variable: under -gbr=user, with or without the logic of
 * statics, the GBR-offset load, which the refiner takes from the pool as the
 * address less the start of $G0; a fixed address where GBR's value is not
 * known (-gbr=auto) is an internal error, never the bare address. */
TEST_F(SelectorTest, AnOffsetFromGbrIsLoadedAsTheAddressLessTheStartOfG0)
{
    // The same results are expected in both rounds, so the logic of statics must not affect how a
    // fixed address is loaded.
    for (const uint8_t logic : {0, 1}) {
        // Adds the name of the round to a failure message, which would otherwise not tell the two
        // rounds apart.
        SCOPED_TRACE(logic ? "-logic_gbr" : "without -logic_gbr");
        use("KXB");
        restart();
        // The record is filled in after use and restart, so that nothing they set up can replace
        // these values.
        record.gbr = 1;
        record.logic_gbr = logic;
        // The address 0x2003 has no symbol behind it. The record therefore has label 0 and carries
        // the whole address as its displacement.
        RunAssign(R(0), LoadConstant(lilMakeGbrAnonSymbol(0x2003, 0)));
        ASSERT_EQ(Instructions().size(), 1u);
        const PseudoCode* p = Instructions()[0];
        EXPECT_EQ(p->Code, KXMOVGBR1);
        // The flag tells a fixed address from a variable. The check on _plain below expects the
        // same instruction code with the flag clear and a symbol as the label.
        EXPECT_TRUE(p->GenFlags3 & GENFLAG3_MOVGBR1);
        EXPECT_EQ(p->Addr.AddrLabel, 0u);
        EXPECT_EQ(p->Addr.AddrDisp, 0x2003);
    }
    /* a variable of no GBR section that the GBR memory operations reach
     * from GBR, without the logic of statics: its offset from the start of
     * $G0 as well */
    restart();
    Csym* c = int_const(3, 4);
    c->BaseSymbol = Symbol("_plain");
    ILNode* k = lil_const(c);
    // The field makes the constant an offset from GBR. Without it, a constant with a base symbol
    // stands for the address itself.
    Lil_SetField(k, LF_LilConstIsOffsetFromGBR, 1);
    RunAssign(R(0), LoadConstant(k));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Code, KXMOVGBR1);
    EXPECT_FALSE(Instructions()[0]->GenFlags3 & GENFLAG3_MOVGBR1);
    EXPECT_EQ(Instructions()[0]->Addr.AddrLabel, reinterpret_cast<uintptr_t>(c->BaseSymbol));
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 3);
    // With gbr at 0 the value of GBR is not known, so the node accepted above must now end the
    // run.
    record.gbr = 0;
    record.logic_gbr = 0;
    EXPECT_EXIT(RunAssign(R(0), LoadConstant(lilMakeGbrAnonSymbol(0x2003, 0))), ::testing::ExitedWithCode(11), "");
}

TEST_F(SelectorTest, RejectedConstants)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        // The functions take the fixture because float_const and int_const are called on an
        // object, unlike the static builders such as R and Imm.
        void (*run)(S&);
    };
    // Only 0.0 and 1.0 can be made in a floating-point register, so 2 and 2.0 fail. The double 0.0
    // shows that the unit matters too: KXBF accepts it in ConstantCases as two zero halves in FR2
    // and FR3, but KXE refuses it.
    const Bad bad[] = {
        {"KXBF", "fldi of 2", [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(2))); }},
        {"KXBF", "a constant 2.0", [](S& t) { RunAssign(S::FR(4), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        /* a double other than 0.0 comes from its pool entry, never from here */
        {"KXE", "a double constant into a double register", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXBF", "a double 2.0 into a pair", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXE", "a double 0.0 on a double-precision unit", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); }},
        {"KXB", "mova into R1", [](S& t) { RunAssign(S::R(1), S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))})); }},
        {"KXB", "mova of an immediate", [](S&) { RunAssign(S::R(0), S::op(IL_LOAD_ADDRESS, {S::Imm(5)})); }},
        {"KXB", "a constant load of a register", [](S&) { RunAssign(S::R(0), LoadConstant(S::R(3))); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(*this), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel

namespace pgsel {

// An operation overwrites its first operand when the instruction has two operands, so most cases
// name R3 as both target and first source. Multiplies leave their product in MACL, or in MACH and
// MACL for 64 bits. The special copies move values between general registers and the special ones.
std::span<const Case> ArithmeticCases()
{
    using S = SelectorTest;
    // Constant shifts exist just for certain counts: left shifts by 1, 2, 8 and 16 are accepted
    // and one by 3 is refused. A count in a register needs a model with dynamic shifts. Rotates
    // pass a null second operand, and a third operand T turns KXROTL into KXROTCL, the rotate
    // through T.
    static const Case cases[] = {
        {"shll", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)}), [](ILNode* n) {
                                 // The field changes only the shift by 1 here, from KXSHAL to
                                 // KXSHLL. The next case is the same node without it.
                                 Lil_SetField(n, LF_LeftShiftIsLogical, 1);
                             })); },
         "KXSHLL R3"},
        {"shal", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)})); }, "KXSHAL R3"},
        {"shll2", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(2)})); },
         "KXSHLL2 R3"},
        {"shll8", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(8)})); },
         "KXSHLL8 R3"},
        {"shll16", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(16)})); },
         "KXSHLL16 R3"},
        {"shad", "KXD", DYNAMIC_SHIFT, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::R(5)})); },
         "KXSHAD R5,R3"},
        {"shar", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(1)})); },
         "KXSHAR R3"},
        {"shlr", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(1)}), [](ILNode* n) {
                                 // For a right shift the field matters to the value: KXSHAR keeps
                                 // the sign, while KXSHLR brings in a zero bit.
                                 Lil_SetField(n, LF_RightShiftIsLogical, 1);
                             })); },
         "KXSHLR R3"},
        {"an arithmetic shift right by 2", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(2)})); }, "KXSHLR2 R3"},
        {"rotl", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3)})); }, "KXROTL R3"},
        {"rotcl", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3), nullptr, S::T()})); },
         "KXROTCL R3"},
        {"rotcr", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_ROTATE, {S::R(3), nullptr, S::T()})); },
         "KXROTCR R3"},

        {"muls.w", "KXA", ANY, [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 2)); },
         "KXMULSW R2,R3"},
        {"mulu.w", "KXA", ANY,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 2, false)); }, "KXMULUW R2,R3"},
        {"mul.l", "KXB", NOT_FIRST, [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); },
         "KXMUL R2,R3"},
        {"dmuls.l", "KXB", NOT_FIRST,
         [](S&) {
             // The pair as the target asks for the full 64-bit product. With MACL alone, the same
             // two operands give KXMUL and the low 32 bits.
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}));
         },
         "KXDMULS R2,R3"},
        {"dmulu.l", "KXB", NOT_FIRST,
         [](S&) {
             // The last argument, false, makes the type unsigned, which turns KXDMULS into
             // KXDMULU. Signed and unsigned products differ in the upper half.
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 4, false));
         },
         "KXDMULU R2,R3"},
        {"mulr", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_INT_MPY, {S::R(3), S::R(0)}), [](ILNode* n) {
                                 // With this mark the product goes directly to R3, but the second
                                 // operand must then be R0; RejectedArithmetic uses R1 and fails.
                                 Lil_SetField(n, LF_IntMpyTargetIsReg, 1);
                             })); },
         "KXMULR R0,R3"},
        /* without the mark of a register target (block-local allocation) the
         * product is read back from MACL */
        {"mul.l into a register", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_MPY, {S::R(3), S::R(1)})); }, "KXMUL R3,R1; KXSTSMACL MACL,R3"},
        {"divs", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_DIV, {S::R(3), S::R(0)})); },
         "KXDIVS R0,R3"},
        {"divu", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_INT_DIV, {S::R(3), S::R(0)}), [](ILNode* n) {
                                 // Division is signed unless this field is set, so the previous
                                 // case, built from the same operands, gives KXDIVS.
                                 Lil_SetField(n, LF_IntDivIsLogical, 1);
                             })); },
         "KXDIVU R0,R3"},
        {"mac.w", "KXA", ANY,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_LIL_MAC, {S::list(IL_PAIR, {S::reg(LIL_MACL), S::R(4), S::R(5)})}, 2)); },
         "KXMACW R4,R5"},
        {"mac.l", "KXB", NOT_FIRST,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_LIL_MAC, {S::list(IL_PAIR, {S::reg(LIL_MACL), S::R(4), S::R(5)})})); },
         "KXMACL R4,R5"},

        {"exts.b", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                                 // The field gives the width of the source, not of the result: 1
                                 // selects KXEXTSB and 2 KXEXTSW. A width of 4 leaves nothing to
                                 // extend and is refused.
                                 Lil_SetField(n, LF_SourceByteSize, 1);
                             })); },
         "KXEXTSB R2,R3"},
        {"exts.w", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                                 Lil_SetField(n, LF_SourceByteSize, 2);
                             })); },
         "KXEXTSW R2,R3"},
        {"extu.w", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                 // Only a field of 8 or 16 bits has a zero-extending instruction
                                 // here. A length of 12 is refused, and so is a node on which no
                                 // length was set.
                                 Lil_SetField(n, LF_BitfieldGetBitLength, 16);
                             })); },
         "KXEXTUW R2,R3"},
        {"extu.b", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                 Lil_SetField(n, LF_BitfieldGetBitLength, 8);
                             })); },
         "KXEXTUB R2,R3"},
        {"swap.b", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_SWAP, {S::R(2)}, 2, false)); }, "KXSWAPB R2,R3"},
        {"swap.w", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_SWAP, {S::R(2)}, 4)); }, "KXSWAPW R2,R3"},
        {"xtrct", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_XTRCT, {S::R(3), S::R(2)})); }, "KXXTRCT R2,R3"},
        {"clipu.b", "KXM", EXTENDED,
         [](S&) {
             // The target is a pair because the instruction reports through T as well as changing
             // the register. The operand and the register of the pair are the same, R3.
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 1);
                           // Selects the unsigned limits, giving KXCLIPUB. The KXCLIPSW case
                           // leaves the field alone and sets a size of 2.
                           Lil_SetField(n, LF_ClipIsLogical, 1);
                       }));
         },
         "KXCLIPUB R3"},
        {"clips.w", "KXM", EXTENDED,
         [](S&) {
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 2);
                       }));
         },
         "KXCLIPSW R3"},

        {"sett", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }, "SETT"},
        {"clrt", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(0)})); }, "KXCLRT"},
        {"sets", "KXD", S_BIT, [](S&) { RunAssign(S::reg(LIL_S), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }, "KXSETS"},
        {"movt", "KXB", ANY, [](S&) { RunAssign(S::R(4), S::Op(IL_SPECIAL_COPY, {S::T()})); }, "KXMOVT R4"},
        {"movt of SR part 0", "KXB", ANY, [](S&) { RunAssign(S::R(4), S::Op(IL_SPECIAL_COPY, {S::SrT()})); },
         "KXMOVT R4"},
        {"movrt", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(4), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                                 // The inverted copy into R4 alone needs the extended models. On
                                 // KXB the same node is refused, and the following case shows the
                                 // form that works there.
                                 Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                             })); },
         "KXMOVRT R4"},
        {"T by subtraction", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(4), S::T()), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                                 // R4 minus R4 minus T gives 0 when T is 0 and -1 when T is 1,
                                 // whatever R4 held before. The borrow sets T again to the value
                                 // it had, and since T is written, the target has to name it along
                                 // with R4.
                                 Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                             })); },
         "KXSUBC R4,R4"},
        {"sts macl", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_MACL)})); },
         "KXSTSMACL MACL,R1"},
        {"lds pr", "KXB", ANY, [](S&) { RunAssign(S::reg(LIL_PR), S::Op(IL_SPECIAL_COPY, {S::R(1)})); },
         "KXLDSPR R1,PR"},
        {"fsts", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(3), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_FPUL)})); },
         "KXFSTS FPUL,FR3"},
        {"flds", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::reg(LIL_FPUL), S::Op(IL_SPECIAL_COPY, {S::FR(3)})); },
         "KXFLDS FR3,FPUL"},
        {"stc tbr", "KXM", EXTENDED, [](S&) { RunAssign(S::R(2), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_TBR)})); },
         "KXSTCTBR TBR,R2"},
    };
    return cases;
}

// Single and double forms are chosen by the type of the node, and the register kinds must match
// it. Integers pass through FPUL on their way to or from a floating-point register, so a
// conversion from FR4 is refused where an integer is meant.
std::span<const Case> FloatCases()
{
    using S = SelectorTest;
    // A double copy becomes two moves of singles, DR2 to DR6 being FR2 to FR6 and FR3 to FR7.
    // KXFMAC needs FR0 as its first factor, and its addend FR6 is also its target.
    static const Case cases[] = {
        {"fadd single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_ADD, {S::FR(4), S::FR(5)}, false)); }, "KXFADDS FR5,FR4"},
        {"fadd single in double mode", "KXE", FPU_DOUBLE,
         [](S&) {
             // With this option an add built as single, its last argument being false, is done on
             // DR registers with the double instruction KXFADD instead of KXFADDS.
             opt_pseudo_no_single_precision_arithmetic = 1;
             RunAssign(S::DR(4), S::FOp(IL_FLOAT_ADD, {S::DR(4), S::DR(6)}, false));
         },
         "KXFADD DR6,DR4"},
        {"fadd double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_ADD, {S::DR(2), S::DR(4)}, true)); }, "KXFADD DR4,DR2"},
        {"fsub single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_SUB, {S::FR(4), S::FR(5)}, false)); }, "KXFSUBS FR5,FR4"},
        {"fdiv double", "KXMFPU", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_DIV, {S::DR(2), S::DR(4)}, true)); }, "KXFDIV DR4,DR2"},
        {"fmul single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_MPY, {S::FR(4), S::FR(5)}, false)); }, "KXFMULS FR5,FR4"},
        {"fipr", "KXE", VECTOR_UNIT,
         [](S&) { RunAssign(S::FR(3), S::FOp(IL_FLOAT_MPY, {Vector(0), Vector(4)}, false)); }, "KXFIPR FV4,FV0"},
        {"ftrv", "KXG", VECTOR_UNIT,
         [](S&) { RunAssign(Vector(4), S::FOp(IL_FLOAT_MPY, {Vector(4), S::reg(LIL_XMTRX)}, false)); },
         "KXFTRV XMTRX,FV4"},
        {"fneg double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_NEG, {S::DR(2)}, true)); }, "KXFNEG DR2"},
        {"fabs single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(2), S::FOp(IL_FLOAT_ABS, {S::FR(2)}, false)); }, "KXFABSS FR2"},
        {"fsqrt single", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_SQRT, {S::FR(5)}, false)); }, "KXFSQRTS FR5"},
        {"fsrra", "KXG", NEWEST_UNIT,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_RECIPROCAL, {S::FR(5)}, false)); }, "KXFSRRA FR5"},
        {"fmac", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(6), S::FOp(IL_FLOAT_MPY_ADDSUB, {S::FR(0), S::FR(5), S::FR(6)}, false)); },
         "KXFMAC FR0,FR5,FR6"},
        {"float to double", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::DR(2), Convert(1, S::reg(LIL_FPUL), true)); },
         "KXFLOAT FPUL,DR2"},
        {"float to single", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(4), Convert(3, S::reg(LIL_FPUL), false)); },
         "KXFLOATS FPUL,FR4"},
        {"ftrc single", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::reg(LIL_FPUL), Convert(4, S::FR(5), false)); },
         "KXFTRCS FR5,FPUL"},
        {"ftrc double, format 7", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::reg(LIL_FPUL), Convert(7, S::DR(2), false)); }, "KXFTRC DR2,FPUL"},
        {"fcnvsd", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::DR(2), Convert(5, S::reg(LIL_FPUL), true)); },
         "KXFCNVSD FPUL,DR2"},
        {"copy of a double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(6), S::FOp(IL_FLOAT_COPY, {S::DR(2)}, true)); }, "KXFMOVS FR2,FR6; KXFMOVS FR3,FR7"},
        {"copy of a single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_COPY, {S::FR(3)}, false)); }, "KXFMOVS FR3,FR5"},
        {"copy of a single onto itself", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(3), S::FOp(IL_FLOAT_COPY, {S::FR(3)}, false)); }, ""},
    };
    return cases;
}

namespace {

TEST_F(SelectorTest, ShiftsMultipliesExtensionsAndSpecialCopies)
{
    for (const Case& c : ArithmeticCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, RejectedArithmetic)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // The models matter as much as the operands: the 32-bit multiply refused on KXA is accepted on
    // KXB, and the divide refused on KXB is accepted on KXM. For T, the copy takes just the
    // immediates 0 and 1, so 2 is refused.
    const Bad bad[] = {
        {"KXB", "shift left by 3", [] { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(3)})); }},
        {"KXB", "shift right by a register", [] { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::R(4)})); }},
        {"KXB", "shift right by 4", [] { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(4)})); }},
        {"KXB", "shift left by a register without dynamic shifts",
         [] { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::R(4)})); }},
        {"KXB", "shift into another register", [] { RunAssign(S::R(4), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)})); }},
        {"KXB", "rotate through a register not T",
         [] { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3), nullptr, S::R(1)})); }},
        {"KXA", "64-bit multiply on the first model",
         [] { RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); }},
        {"KXA", "32-bit multiply on the first model",
         [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); }},
        {"KXB", "multiply of MACL", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::reg(LIL_MACL), S::R(3)})); }},
        {"KXB", "multiply of an immediate", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::Imm(3)})); }},
        {"KXM", "mulr without R0",
         [] { RunAssign(S::R(3), Flagged(S::Op(IL_INT_MPY, {S::R(3), S::R(1)}), [](ILNode* n) {
                             // The mark promises a product in a register, which KXMULR can only
                             // form with R0 as its second operand. R1 does not qualify.
                             Lil_SetField(n, LF_IntMpyTargetIsReg, 1);
                         })); }},
        {"KXB", "divide without divide instructions", [] { RunAssign(S::R(3), S::Op(IL_INT_DIV, {S::R(3), S::R(0)})); }},
        {"KXB", "extension of 4 bytes",
         [] { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                             Lil_SetField(n, LF_SourceByteSize, 4);
                         })); }},
        {"KXB", "a 12-bit field", [] { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                              Lil_SetField(n, LF_BitfieldGetBitLength, 12);
                                          })); }},
        {"KXB", "a 64-bit field", [] { RunAssign(S::R(3), S::Op(IL_BITFIELD_GET, {S::R(2)})); }},
        {"KXB", "swap of a pointer",
         [] {
             ILNode* n = S::Op(IL_SWAP, {S::R(2)});
             // Bit 19 of the header makes the value a pointer. The swap from R2 to R3 is itself an
             // accepted case, so it is the mark that leads to the failure.
             IL_SetHeader(n, IL_Header(n) | (1u << 19));
             RunAssign(S::R(3), n);
         }},
        {"KXE", "saturation off the extended models",
         [] {
             // The registers are those of the accepted case, but KXE is not an extended model and
             // has no such instruction.
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 1);
                       }));
         }},
        {"KXB", "T set to 2", [] { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(2)})); }},
        {"KXB", "an immediate into MACL", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }},
        {"KXB", "copy of R2 into SSR", [] { RunAssign(S::reg(54), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "copy of R2 into A1", [] { RunAssign(S::reg(LIL_A0 + 1, 4), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "inverted T off the extended models",
         [] { RunAssign(S::R(4), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                             Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                         })); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, FloatingPointArithmeticConversionsAndCopies)
{
    for (const Case& c : FloatCases())
        ExpectCase(*this, c);
    use("KXBF");
    // Clears the instructions of the last table case, so that Joined returns only the copy made
    // below.
    restart();
    // The table holds the same copy of FR3 onto itself without this option, where it disappears.
    // Here it must remain as an instruction.
    opt_pseudo_support_nop = 1;
    RunAssign(FR(3), FOp(IL_FLOAT_COPY, {FR(3)}, false));
    EXPECT_EQ(Joined(), "KXFMOVS FR3,FR3");
}

TEST_F(SelectorTest, RejectedFloatingPoint)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // The units differ by model: a single square root is accepted on KXE and refused on KXBF, and
    // the reciprocal square root works on KXG but not on KXE. The last entry pairs a
    // floating-point opcode with an integer type, which the selector must refuse rather than treat
    // as an integer add.
    const Bad bad[] = {
        {"KXBF", "fadd into another register", [] { RunAssign(S::FR(6), S::FOp(IL_FLOAT_ADD, {S::FR(4), S::FR(5)}, false)); }},
        {"KXBF", "fmac without FR0",
         [] { RunAssign(S::FR(6), S::FOp(IL_FLOAT_MPY_ADDSUB, {S::FR(1), S::FR(5), S::FR(6)}, false)); }},
        {"KXE", "an integer in FR4", [] { RunAssign(S::DR(2), Convert(1, S::FR(4), true)); }},
        {"KXE", "conversion format 8", [] { RunAssign(S::DR(2), Convert(8, S::reg(LIL_FPUL), true)); }},
        {"KXBF", "single square root on the single unit",
         [] { RunAssign(S::FR(5), S::FOp(IL_FLOAT_SQRT, {S::FR(5)}, false)); }},
        {"KXE", "fsrra off the newest unit", [] { RunAssign(S::FR(5), S::FOp(IL_FLOAT_RECIPROCAL, {S::FR(5)}, false)); }},
        {"KXMFPU", "fipr without the vector unit",
         [] { RunAssign(S::FR(3), S::FOp(IL_FLOAT_MPY, {Vector(0), Vector(4)}, false)); }},
        {"KXE", "an integer add in the float selector",
         [] { RunAssign(S::R(3), S::Op(IL_FLOAT_ADD, {S::R(3), S::R(4)})); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel

namespace pgsel {

// The order of the two children is the order of the effects. An access followed by a positive
// update is a post-increment, and a negative update followed by an access is a pre-decrement. The
// step must equal the size of the access, so the reverse store of 2 bytes pairs with 2 and fails
// with 4.
std::span<const Case> CombineCases()
{
    using S = SelectorTest;
    // R4, R5 and the like are functions that return a register node, hence the call in Load(R4(),
    // ...) but the bare name in Update. Under combination 9, children that cannot become KXDT are
    // not an error: a decrement by 2, or any such pair on KXA, is selected as two separate
    // instructions.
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
             // The load moves 2 bytes and the update adds 2, which allows the post-incrementing
             // form KXLOADXWP.
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Update(R4, 2)),
                           nullptr);
         },
         "KXLOADXWP R4,X0"},
        {"DSP load with an index register", "KXBDSP", DSP,
         [](S&) {
             // The step may also come from a register, and the add is then built by hand instead
             // of through Update. On the X bus R8 is accepted and R9 is not.
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(8)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         },
         "KXLOADXWI R4,X0"},
        {"decrement and test", "KXB", NOT_FIRST,
         [](S&) { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); },
         "KXDT R3"},
        /* the set-condition combination of the combining pass: the
         * decrement first, then the zero test of the decremented register */
        {"decrement, then its zero test", "KXB", NOT_FIRST,
         [](S&) { PGCombineNode(Combine(Update(R3, -1), Assign(S::T(), S::Compare(8, false, R3(), R3())), 9), nullptr); },
         "KXDT R3"},
        {"decrement by two, then its zero test", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Update(R3, -2), Assign(S::T(), S::Compare(8, false, R3(), R3())), 9), nullptr); },
         "KXADDI -2,R3; KXTST R3,R3"},
        {"decrement and zero test on the first model", "KXA", ANY,
         [](S&) { PGCombineNode(Combine(Update(R3, -1), Assign(S::T(), S::Compare(8, false, R3(), R3())), 9), nullptr); },
         "KXADDI -1,R3; KXTST R3,R3"},
        {"clear MAC", "KXB", ANY,
         [](S&) {
             // The third argument of Combine, 10, is what asks for KXCLRMAC; the sources R1 and R2
             // do not appear in the result. The same children without that number match no pattern
             // and end the run.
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
    // The list starts empty and grows in the order of the appends, which is the order the selector
    // sees.
    ILNode* pair = IL_NewNode(IL_PAIR);
    // PR goes to the front whether the registers are stored or loaded, even in the load of R10 up
    // to R14, where it is the last one named by the case.
    if (pr)
        IL_ListAppend(pair, SelectorTest::reg(LIL_PR));
    // The order is left to the caller: the stores list their registers downwards and the loads
    // upwards.
    for (int n : general)
        IL_ListAppend(pair, SelectorTest::R(n));
    return pair;
}
// Pairs a memory node at R15 with the number of registers. The same node, built from Store, serves
// as the target of a store and as the source of a load. The count includes PR, and it gives the
// real number of registers even if the list names only the ends of the run.
ILNode* Multiple(int count) { return SelectorTest::op(IL_MULTIPLE, {Store(R15(), SelectorTest::Imm(0), 4), SelectorTest::Imm(count)}); }

TEST_F(SelectorTest, MultipleRegisterMoves)
{
    // The nodes are built by a function and not in the table, so that their creation happens after
    // the model has been chosen and the instructions cleared.
    struct MoveCase {
        const char* name;
        ILNode* (*build)();
        const char* expected; /* with the update's stack offset */
    };
    // The update is 4 bytes per register: three registers give -12, and PR with R8 to R14 gives
    // eight registers and -32. One register names the whole run in the result. KXSTOREML and
    // KXLOADML name the upper end of a run that begins at R0, and KXSTOREMU and KXLOADMU name the
    // lower end of one that reaches up to PR.
    const MoveCase cases[] = {
        {"store R2 down to R0", [] { return Combine(Update(R15, -12, -12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); },
         "Stack:-12 | KXSTOREML R15,R2"},
        {"store PR and R14 down to R0",
         [] {
             // PR and the fifteen registers R14 to R0 make 16 moves and 64 bytes. Since PR is
             // included on top of the complete low run, the instruction names R15 as its upper
             // end.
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
    // Needed for the "Stack:" part of the expected texts, which shows the last argument of Update.
    opt_pseudo_pseudo_adjust_stack = 1;
    for (const MoveCase& c : cases) {
        use("KXM");
        // One instruction is expected for each move, so what the previous move left behind must be
        // cleared before the comparison.
        restart();
        PGCombineNode(c.build(), nullptr);
        EXPECT_EQ(Joined(), c.expected) << c.name;
    }
    use("KXM");
    struct Bad {
        const char* name;
        ILNode* (*build)();
    };
    // A run has to be complete at one end. With PR it must either go down to R0 or include R14,
    // and without PR it must start at R0, so {14, 13, 12} fails. The direction must agree as well:
    // a store lowers R15 and a load raises it.
    const Bad bad[] = {
        {"a store whose update adds", [] { return Combine(Update(R15, 12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); }},
        {"a load whose update subtracts", [] { return Combine(Update(R15, -8), Assign(RegisterRun({0, 1}, false), Multiple(2))); }},
        {"a high run without PR", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({14, 13, 12}, false))); }},
        {"a high run short of R14", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({9, 8}, true))); }},
        {"PR with part of the low run", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({1, 0}, true))); }},
        {"another register than R15", [] { return Combine(Update(R4, -8), Assign(Multiple(2), RegisterRun({1, 0}, false))); }},
    };
    // The nodes are built inside the checked statement, so building and selecting both happen in
    // the child process.
    for (const Bad& b : bad)
        EXPECT_EXIT(PGCombineNode(b.build(), nullptr), ::testing::ExitedWithCode(11), "") << b.name;
    /* the moves are the KXM models' own */
    use("KXB");
    // This is the first accepted store without its stack offset, so the change of model is what
    // makes it fail.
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
    // The last argument of Update, -4, is the change of the stack pointer. It is passed separately
    // from the step, although both are -4 here.
    ILNode* push = Combine(Update(R15, -4, -4), Assign(Store(R15(), Imm(0), 4), R(1)));
    // The mark is set on the combined node, not on its children, and must still reach the single
    // instruction they become.
    Lil_SetField(push, LF_IsRegSaveRestoreCode, 1);
    PGCombineNode(push, nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->StackOffset, -4);
    // The register save is one of several flags in the word, so the bit is tested alone instead of
    // comparing the whole value.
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
    // The decrement and test shows how the form of the request matters: as a compare with 0 before
    // the update it is refused on KXA, while the zero test after the decrement, given as
    // combination 9, falls back to two instructions there. The last entry builds its node with the
    // list function, since Combine takes two children.
    const Bad bad[] = {
        {"KXB", "load followed by a decrement",
         [] { PGCombineNode(Combine(Assign(S::R(1), Load(R4(), S::Imm(0), 4)), Update(R4, -4)), nullptr); }},
        {"KXB", "reverse store off the extended models",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 2)), nullptr); }},
        {"KXM", "reverse store with a wrong increment",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 4)), nullptr); }},
        {"KXBDSP", "DSP load with R9 on the X bus",
         [] {
             // Differs from the accepted load with an index register only in using R9 in place of
             // R8.
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(9)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         }},
        {"KXB", "children that match no pattern",
         [] {
             // These are the children of the case that clears MAC, passed without the combination
             // number 10. Two copies into MACH and MACL are not recognized by their shape alone.
             PGCombineNode(Combine(Assign(S::reg(LIL_MACH), S::Op(IL_INT_COPY, {S::R(1)})),
                                   Assign(S::reg(LIL_MACL), S::Op(IL_INT_COPY, {S::R(2)}))),
                           nullptr);
         }},
        {"KXA", "decrement and test on the first model",
         [] { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); }},
        {"KXB", "one child", [] { PGCombineNode(MdFixture::list(IL_COMBINE, {Update(R3, -1)}), nullptr); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel
