/*
 * Lowering of function bodies from CIL to MIL, checked on the MIL text of the
 * lowered function: statements and their blocks, expressions with side
 * effects taken out, calls, loops, switch, short circuits, compound
 * assignments and member access.
 */
#include <gmock/gmock.h>

#include "IL_Tree/il_walk.h"
#include "MilGen/tests/lowering_fixture.h"

#include "MilGen/mil_walk.h"

namespace {

// The text goes into the failure message, because a bare position would not show what was lowered.
// The text argument is evaluated again on failure, so pass a stored string and not a call of
// lower(). The part must be one unbroken run, so blocks that are not next to each other in the
// dump need separate checks.
#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)


// The null marker stands where the statement list would be, so no OTHER block is made and the
// function record's frame is seen alone. Comparing the whole text also fixes the numbering and the
// edge kinds.
TEST_F(Lowering, EmptyBodyHasTheFourFrameBlocksJoinedInOrder)
{
    const std::string mil = lower(none());
    EXPECT_EQ(mil, "function f\n{\n"
                   "BB1 START pred: succ: 2(UNCOND)\n"
                   "BB2 FUNC-PRO pred: 1 succ: 3(UNCOND)\n"
                   "BB3 FUNC-EPI pred: 2 succ: 4(UNCOND)\n"
                   "BB4 END pred: 3 succ:\n"
                   "}\n");
}

// The return sends BB3 straight to the epilogue, BB5. The assignment behind it can't be reached,
// yet it is kept in BB4, which has no predecessor but still falls into BB5. The order inside a
// pred list, here 4 before 3, is part of the compared text.
TEST_F(Lowering, StatementsGetTheirNumberOnceAndAReturnEndsItsBlock)
{
    var("a");
    var("b");
    const std::string mil = lower(oplst({
        stmth(1, {asgn(id("a"), op2(CILC_ADD, id("b"), cnst(1))), asgn(id("b"), id("a"))}),
        stmth(2, {ret(id("a"))}),
        stmth(3, {asgn(id("a"), cnst(2))}),
    }));
    EXPECT_EQ(mil, "function f\n{\n"
                   "BB1 START pred: succ: 2(UNCOND)\n"
                   "BB2 FUNC-PRO pred: 1 succ: 3(UNCOND)\n"
                   "BB3 OTHER pred: 2 succ: 5(UNCOND)\n"
                   "    a = (b + 1);\n"
                   "    b = a;\n"
                   "    return a;\n"
                   "BB4 OTHER pred: succ: 5(UNCOND)\n"
                   "    a = 2;\n"
                   "BB5 FUNC-EPI pred: 4 3 succ: 6(UNCOND)\n"
                   "BB6 END pred: 5 succ:\n"
                   "}\n");
    /* statement numbers: only the first statement of a source statement */
    std::vector<int32_t> numbers;
    // Blocks without a statement list, such as the frame blocks, are passed over before their list
    // is walked.
    for (BBlock* blk : IL_SequenceBlocks(function))
        if (blk->Stmt)
            for (ILNode* h : IL_Stmts(blk)) numbers.push_back(IL_Word32(h, IL_WORD_STMT_NO));
    // Source statement 1 holds two assignments, so its number appears on the first and 0 on the
    // second. The return has 2 and the unreachable assignment 3.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 0, 2, 3}));
}

// The inner call becomes a statement of its own ahead of the outer one, so h receives a plain
// temporary. The result of h is not used and gets no temporary.
TEST_F(Lowering, CallAmongArgumentsIsTakenOutIntoATemporary)
{
    var("x");
    extern_function("g");
    extern_function("h");
    const std::string mil = lower(stmth(1, {call("h", {call("g", {id("x")})})}));
    EXPECT_CONTAINS(mil, ("    t1 = g(x);\n    h(t1);\n"));
}

// The temporary is read back from y after the store and not from z, so x receives the value that y
// really holds, as C requires of an assignment used as a value.
TEST_F(Lowering, AssignmentUsedAsValueIsSpilled)
{
    var("x");
    var("y");
    var("z");
    const std::string mil = lower(stmth(1, {asgn(id("x"), asgn(id("y"), id("z")))}));
    EXPECT_CONTAINS(mil, ("    y = z;\n    t1 = y;\n    x = t1;\n"));
}

TEST_F(Lowering, IntegerConversionBecomesATemporaryOfTheTargetType)
{
    var("a");
    var("b");
    var("s", kShort);
    const std::string mil = lower(stmth(1, {
                                               asgn(id("a"), op1(CILC_CONV, id("b"), kShort)),
                                               op1(CILC_CONV, id("b"), kShort),
                                           }));
    /* the CONV goes; the temporary's type converts; a CONV statement is its operand */
    EXPECT_CONTAINS(mil, ("    t1 = b;\n    a = t1;\n    b;\n"));
    // Together with the text above, this shows that no cast is printed anywhere in f, neither for
    // the value that is used nor for the one that is dropped.
    EXPECT_EQ(mil.find("(short)"), std::string::npos);
}

// b is the left operand and could be changed by g. Copying it to t1 before the call keeps the
// value it had then; left in the sum, it would be read after g returned.
TEST_F(Lowering, EvaluationOrderOptionTakesEarlierOperandsOutFirst)
{
    var("a");
    var("b");
    var("x");
    extern_function("g");
    // Options are set after SetUp, which resets them, and before lower(). CmdLine_OptionState is 1
    // during the test so that the run keeps these values, and TearDown resets the options again.
    opt_mil_gen_get_out_func = 1;
    opt_mil_gen_correct_evaluate_sequence = 1;
    const std::string mil = lower(stmth(1, {asgn(id("a"), op2(CILC_ADD, id("b"), call("g", {id("x")})))}));
    EXPECT_CONTAINS(mil, ("    t1 = b;\n    t2 = g(x);\n    a = (t1 + t2);\n"));
}

// Both results of g are live until h is called, so they need t1 and t2; with one temporary h would
// get the second result twice. Nothing is live across the end of statement 1, so statement 2
// starts again at t1.
TEST_F(Lowering, TemporariesAreReusedAcrossStatementsButNotWithinOne)
{
    var("x");
    extern_function("g");
    extern_function("h");
    const std::string mil = lower(oplst({
        stmth(1, {call("h", {call("g", {id("x")}), call("g", {id("x")})})}),
        stmth(2, {call("h", {call("g", {id("x")})})}),
    }));
    EXPECT_CONTAINS(mil, ("    t1 = g(x);\n    t2 = g(x);\n    h(t1, t2);\n    t1 = g(x);\n    h(t1);\n"));
    /* a temporary that a later phase makes is numbered above these */
    EXPECT_GE(IL_TempCounter, 2);
}

// The body is laid out before the test, but BB2 enters at the head, BB4, so a loop whose condition
// fails at once runs its body zero times. With i = 10 the path is 2, 4, 5; with i = 9 it is 2, 4,
// 3, 4, 5.
TEST_F(Lowering, WhileLoopTestsAfterItsBodyInTheHead)
{
    var("i");
    const std::string mil = lower(stmth(1, {loop(none(), comp(CIF_REL_LT, id("i"), cnst(10)), none(),
                                                 stmth(2, {asgn(id("i"), op2(CILC_ADD, id("i"), cnst(1)))}), false)}));
    EXPECT_EQ(mil, "function f\n{\n"
                   "BB1 START pred: succ: 2(UNCOND)\n"
                   "BB2 FUNC-PRO pred: 1 succ: 4(UNCOND)\n"
                   "BB3 OTHER pred: 4 succ: 4(UNCOND)\n"
                   "    i = (i + 1);\n"
                   "BB4 LOOP_HEAD pred: 3 2 succ: 3(TAKEN) 5(NOT_TAKEN)\n"
                   "    INFO_LIST();\n"
                   "    if (i < 10);\n"
                   "BB5 FUNC-EPI pred: 4 succ: 6(UNCOND)\n"
                   "BB6 END pred: 5 succ:\n"
                   "}\n");
    // Sequence follows the layout order: three steps from BB1 lead to BB4.
    BBlock* head = function->FirstBBlock->Sequence->Sequence->Sequence;
    EXPECT_EQ(head->Kind, BB_LOOP_HEAD);
    EXPECT_TRUE(head->Words[0] & (1u << 4)); /* innermost */
}

// The same loop with test_after set: body and test share BB3, which is its own successor on the
// TAKEN edge. BB2 enters at the body, so it runs once before the first test. INFO_LIST still has
// to be the first statement of the head, ahead of the body's own.
TEST_F(Lowering, DoWhileLoopHeadIsTheFirstBodyBlock)
{
    var("i");
    const std::string mil = lower(stmth(1, {loop(none(), comp(CIF_REL_LT, id("i"), cnst(10)), none(),
                                                 stmth(2, {asgn(id("i"), op2(CILC_ADD, id("i"), cnst(1)))}), true)}));
    EXPECT_CONTAINS(mil, ("BB3 LOOP_HEAD pred: 2 3 succ: 3(TAKEN) 4(NOT_TAKEN)\n"
                               "    INFO_LIST();\n"
                               "    i = (i + 1);\n"
                               "    if (i < 10);\n"
                               "BB4 FUNC-EPI pred: 3"));
}

// With no condition the head, BB7, holds no compare and has one edge, back to the body. The way to
// BB8 is the break in BB4, which is why BB8 has 4 as its sole predecessor. The continue becomes
// the edge from BB6 to BB7 and leaves no statement.
TEST_F(Lowering, EndlessLoopLeavesOnlyThroughBreakAndContinueGoesBack)
{
    var("i");
    const std::string mil = lower(stmth(1, {loop(none(), none(), none(),
                                                 oplst({stmth(2, {if_(comp(CIF_REL_EQ, id("i"), cnst(0)), stmth(2, {brk(true, false)}),
                                                                      none())}),
                                                        stmth(3, {cont()})}),
                                                 false)}));
    /* the break's block leaves to the block after the loop; the back edge is UNCOND */
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 7 succ: 4(TAKEN) 6(NOT_TAKEN)\n    if (i == 0);\n"
                          "BB4 OTHER pred: 3 succ: 8(UNCOND)\n"));
    EXPECT_CONTAINS(mil, ("BB6 OTHER pred: 5 3 succ: 7(UNCOND)\n"
                          "BB7 LOOP_HEAD pred: 6 2 succ: 3(UNCOND)\n"));
    EXPECT_CONTAINS(mil, ("BB8 FUNC-EPI pred: 4 succ:"));
}

// TAKEN leads to the then arm and NOT_TAKEN to the else arm, and both arms end with an edge to
// BB6. With a = 3 the path is 3, 4, 6; with a = 0 it is 3, 5, 6.
TEST_F(Lowering, IfElseJoinsBothArms)
{
    var("a");
    const std::string mil = lower(stmth(1, {if_(comp(CIF_REL_GT, id("a"), cnst(0)), stmth(2, {asgn(id("a"), cnst(1))}),
                                                 stmth(3, {asgn(id("a"), cnst(2))}))}));
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 2 succ: 4(TAKEN) 5(NOT_TAKEN)\n    if (a > 0);\n"
                               "BB4 OTHER pred: 3 succ: 6(UNCOND)\n    a = 1;\n"
                               "BB5 OTHER pred: 3 succ: 6(UNCOND)\n    a = 2;\n"
                               "BB6 FUNC-EPI pred: 5 4 succ:"));
}

// The NOT vanishes: the condition is lowered as a <= 0 || b <= 0, with the relations themselves
// inverted, which is exact for these int operands. With a = 0 the first test goes straight to BB5
// and b is never read; with a = 3 and b = 2 both tests fail and BB6 is reached with r unchanged.
TEST_F(Lowering, NegatedShortCircuitConditionFollowsDeMorgan)
{
    var("a");
    var("b");
    var("r");
    /* if (!(a > 0 && b > 0)) r = 1; */
    const std::string mil = lower(stmth(1, {if_(op1(CILC_NOT, op2(CILC_SCAND, comp(CIF_REL_GT, id("a"), cnst(0)), comp(CIF_REL_GT, id("b"), cnst(0)))),
                                                 stmth(2, {asgn(id("r"), cnst(1))}), none())}));
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 2 succ: 4(NOT_TAKEN) 5(TAKEN)\n    if (a <= 0);\n"
                               "BB4 OTHER pred: 3 succ: 5(TAKEN) 6(NOT_TAKEN)\n    if (b <= 0);\n"
                               "BB5 OTHER pred: 4 3 succ: 6(UNCOND)\n    r = 1;\n"));
}

// t1 is cleared before the first test, so the two failing paths, 3 to 6 and 4 to 6, bring 0 to the
// join and BB5 alone sets 1. The result is a truth value and not an operand: a = 5 and b = 7 give
// r = 1, while a = 5 and b = 0 give r = 0.
TEST_F(Lowering, ShortCircuitValueSetsATemporaryOnEveryPath)
{
    var("a");
    var("b");
    var("r");
    const std::string mil = lower(stmth(1, {asgn(id("r"), op2(CILC_SCAND, id("a"), id("b")))}));
    EXPECT_CONTAINS(mil, ("    t1 = 0;\n    if a;\n"
                               "BB4 OTHER pred: 3 succ: 5(TAKEN) 6(NOT_TAKEN)\n    if b;\n"
                               "BB5 OTHER pred: 4 succ: 6(UNCOND)\n    t1 = 1;\n"
                               "BB6 OTHER pred: 5 3 4 succ: 7(UNCOND)\n    r = t1;\n"));
}

TEST_F(Lowering, SwitchWithoutDefaultContinuesAfterItsBody)
{
    var("x");
    var("a");
    /* switch (x) { case 1: a = 1; break; case 2: a = 2; } a = 3; */
    T casel{21, {2, 0xFFFFFFFFu, 0, 2, 0, 1, 0}, 0,
            {T{CILC_CLAB, {10}, 0, {cnst(1)}}, T{CILC_CLAB, {11}, 0, {cnst(2)}}}};
    // The labels 10 and 11 defined here are the ones that the two CLAB nodes name. The break
    // carries the switch bit, not the loop bit, and ends the block of case 1.
    T body = oplst({label(10), stmth(2, {asgn(id("a"), cnst(1))}), stmth(2, {brk(false, true)}), label(11),
                    stmth(3, {asgn(id("a"), cnst(2))})});
    const std::string mil = lower(oplst({stmth(1, {T{CILC_SWITCH, {}, 0, {id("x"), casel, body}}}), stmth(4, {asgn(id("a"), cnst(3))})}));
    // The tree has no label 12; the lowering makes it for the place after the switch and uses it
    // as the default target. BB6 is therefore reached in three ways: from the end of case 2, from
    // the break of case 1, and directly when nothing matches. With x = 3 the path is 3, 6.
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 2 succ: 4(SWITCH) 5(SWITCH) 6(SWITCH)\n"
                               "    switch x { 1:L10 2:L11 default:L12 };\n"
                               "BB4 OTHER pred: 3 succ: 6(UNCOND)\n  L10:\n    a = 1;\n"
                               "BB5 OTHER pred: 3 succ: 6(UNCOND)\n  L11:\n    a = 2;\n"
                               "BB6 OTHER pred: 5 4 3 succ: 7(UNCOND)\n  L12:\n    a = 3;\n"));
}

// The jump closes BB3 with an edge to the block of label 5, a label defined further on. The
// assignment that is jumped over stays in BB4 without a predecessor, and the label opens a block
// of its own although BB4 falls into it.
TEST_F(Lowering, GotoIsAnEdgeNotAStatement)
{
    var("a");
    const std::string mil = lower(oplst({stmth(1, {jump(5)}), stmth(2, {asgn(id("a"), cnst(1))}), label(5),
                                         stmth(3, {asgn(id("a"), cnst(2))})}));
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 2 succ: 5(UNCOND)\n"
                               "BB4 OTHER pred: succ: 5(UNCOND)\n    a = 1;\n"
                               "BB5 OTHER pred: 4 3 succ: 6(UNCOND)\n  L5:\n    a = 2;\n"));
}

// Three labels have their addresses taken but two compares are enough: when p is neither &&L1 nor
// &&L2, control goes to BB6, the place of L3. BB9 is printed right after BB3 because the dump
// follows the layout, while its number shows that it was made later than the blocks of the body.
TEST_F(Lowering, ComputedGotoOverFewLabelsBecomesACompareChain)
{
    var("p");
    var("a");
    // The label number is the third payload word, where an ID node has its symbol.
    auto address_of = [](int32_t label) { return T{CILC_LABRF, {0, kInt, (uint32_t)label}, ATTR_KIND_INTEGER, {none()}}; };
    const std::string mil = lower(oplst({
        stmth(1, {asgn(id("p"), address_of(1))}),
        stmth(2, {asgn(id("a"), address_of(2))}),
        stmth(3, {asgn(id("a"), address_of(3))}),
        stmth(4, {T{CILC_GOTOV, {}, 0, {id("p"), T{CILC_LABL, {}, 0, {}}}}}),
        label(1), stmth(5, {asgn(id("a"), cnst(1))}),
        label(2), stmth(6, {asgn(id("a"), cnst(2))}),
        label(3), stmth(7, {asgn(id("a"), cnst(3))}),
    }));
    EXPECT_CONTAINS(mil, ("BB3 OTHER pred: 2 succ: 4(TAKEN) 9(NOT_TAKEN)\n"
                          "    p = &&L1;\n    a = &&L2;\n    a = &&L3;\n    if (p == &&L1);\n"
                          "BB9 OTHER pred: 3 succ: 5(TAKEN) 6(NOT_TAKEN)\n    if (p == &&L2);\n"
                          "BB4 OTHER pred: 3 succ: 5(UNCOND)\n  L1:\n"));
    EXPECT_EQ(mil.find("goto"), std::string::npos);
}

// Bit 20 of the first word asks for the old value. With i = 4, j = i++ saves t1 = 4, makes i 5 and
// gives j = 4. Without the bit the value is read after the store: i *= 3 then makes i 15 and j 15.
// Where the value is not used, as in the first and last statements, no temporary is made.
TEST_F(Lowering, CompoundAssignmentsExpand)
{
    var("i");
    var("j");
    var("c", kUChar);
    const std::string mil = lower(oplst({
        stmth(1, {op2(CILC_AADD, id("i"), cnst(1), kInt, ATTR_KIND_INTEGER, 1u << 20)}),           /* i++ */
        stmth(2, {asgn(id("j"), op2(CILC_AADD, id("i"), cnst(1), kInt, ATTR_KIND_INTEGER, 1u << 20))}), /* j = i++ */
        stmth(3, {asgn(id("j"), op2(CILC_AMUL, id("i"), cnst(3)))}),                                /* j = (i *= 3) */
        stmth(4, {op2(CILC_AADD, id("c", kUChar), cnst(300), kUChar)}),                             /* c += 300 */
    }));
    EXPECT_CONTAINS(mil, ("    i = (i + 1);\n"
                               "    t1 = i;\n    i = (i + 1);\n    j = t1;\n"
                               "    i = (i * 3);\n    t1 = i;\n    j = t1;\n"
                               "    c = (c + 300);\n"));
}

// A DOT node, whether it is a target or a value, is replaced by a plain reference to a member
// object, so no member operator is left to compute an address.
TEST_F(Lowering, MemberAccessBecomesOneSharedMemberObject)
{
    /* struct { int x; int y; } s: the type member y at offset 4 under the tag */
    const uint32_t tag = var("tag", kInt, 6, {{4, 6u | (KIND_TYPE_MEMBER << 5) | TI_IS_STRUCT}}, KIND_TYPE_MEMBER);
    // The word at 40 is the member's offset, checked below as Location, and the word at 56 ties y
    // to its tag.
    var("y", kInt, ATTR_KIND_INTEGER, {{40, 4}, {56, tag}, {4, 1u | (KIND_TYPE_MEMBER << 5) | TI_IS_STRUCT_MEMBER}},
        KIND_TYPE_MEMBER);
    var("s", 8, 6, {{44, 8}, {16, 0}, {4, 6u | (KIND_OBJECT << 5) | (CLASS_AUTO << 15) | TI_IS_STRUCT}});
    var("a");
    const std::string mil = lower(oplst({
        stmth(1, {asgn(op2(CILC_DOT, id("s", 8, 6), id("y")), cnst(1))}),
        stmth(2, {asgn(id("a"), op2(CILC_DOT, id("s", 8, 6), id("y")))}),
    }));
    EXPECT_CONTAINS(mil, ("    s.y = 1;\n    a = s.y;\n"));
    /* one member object, at the member's location inside s */
    const ILNode* h1 = IL_ListFirst(function->FirstBBlock->Sequence->Sequence->Stmt);
    // Operand 1 of a list element is the statement itself. Below it, operand 1 is the target of an
    // assignment and operand 2 its value, so m1 comes from the store to s.y and m2 from the read.
    const ILNode* h2 = IL_NextElement(h1);
    const auto* m1 = IL_WordPtr<DictSymbol>(IL_Op(IL_Op(h1, 1), 1), IL_WORD_SYMBOL);
    const auto* m2 = IL_WordPtr<DictSymbol>(IL_Op(IL_Op(h2, 1), 2), IL_WORD_SYMBOL);
    // The pointers are compared, so two separate objects with equal contents would not pass.
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(m1->Location, 4);
    EXPECT_STREQ(m1->Parent->Ident->text, "s");
}

// The two arms assign the same temporary, so the join can read it whichever way was taken: with c
// = 0, t1 is 7 and a becomes 7. The pred list of the join reads 4 5 here but 5 4 after an if
// statement with two arms, and the text check depends on that order.
TEST_F(Lowering, ConditionalExpressionValueJoinsInATemporary)
{
    var("a");
    var("c");
    const std::string mil = lower(stmth(1, {asgn(id("a"), T{CILC_COND, {0, kInt}, ATTR_KIND_INTEGER,
                                                             {comp(CIF_REL_NE, id("c"), cnst(0)), cnst(5), cnst(7)}})}));
    EXPECT_CONTAINS(mil, ("    if (c != 0);\n"
                               "BB4 OTHER pred: 3 succ: 6(UNCOND)\n    t1 = 5;\n"
                               "BB5 OTHER pred: 3 succ: 6(UNCOND)\n    t1 = 7;\n"
                               "BB6 OTHER pred: 4 5 succ: 7(UNCOND)\n    a = t1;\n"));
}

TEST_F(Lowering, MaxFoldsToNestedNodesAndDoubleArgumentsGetAConversion)
{
    var("a");
    var("b");
    var("c");
    var("d", kDouble, ATTR_KIND_FLOAT);
    syms["_tk_max"] = b.symbol(b.name("_tk_max"), KIND_FUNCTION, CLASS_EXTERN_DECL, ATTR_KIND_INTEGER);
    extern_function("sin");
    // call() builds a FUNC node, and the next line changes its code so that the lowering folds it
    // instead of calling _tk_max. Folding nests from the right: with a = 3, b = 9 and c = 5 the
    // inner max gives 9 and so does the outer.
    T sfunc = call("_tk_max", {id("a"), id("b"), id("c")});
    sfunc.code = 24;
    T sin_call = call("sin", {id("a")}, kDouble, ATTR_KIND_FLOAT);
    // call() copies the type of the operand into its ARG node. Overwriting the ARG alone leaves an
    // int operand under a double argument, and that difference is what brings the (double) into
    // the text.
    sin_call.kids[0].kids[0].words[1] = kDouble; /* the argument is a double */
    sin_call.kids[0].kids[0].header = ATTR_KIND_FLOAT;
    const std::string mil = lower(oplst({stmth(1, {asgn(id("a"), sfunc)}), stmth(2, {asgn(id("d", kDouble, ATTR_KIND_FLOAT), sin_call)})}));
    EXPECT_CONTAINS(mil, ("    a = max(a, max(b, c));\n"));
    EXPECT_CONTAINS(mil, ("    d = sin((double)a);\n"));
}

// The break has neither the loop nor the switch bit and nothing around it to leave. EXPECT_EXIT
// runs lower() in a child process, so the parent never opens the unit's memory sections and
// TearDown takes its short path.
TEST_F(Lowering, MalformedTreesAreInternalErrors)
{
    var("a");
    EXPECT_EXIT(lower(stmth(1, {brk(false, false)})), ::testing::ExitedWithCode(11), "");
}

// A goto may come before its label, so a missing one can be known only after the whole body has
// been seen.
TEST_F(Lowering, AnUndefinedLabelIsAnInternalError)
{
    EXPECT_EXIT(lower(stmth(1, {jump(7)})), ::testing::ExitedWithCode(11), "");
}

} // namespace

namespace {

/* A section list: the list statement closes its block with one edge per
 * section, each section starts at its label in a block of its own, and
 * every section ends in the block of the end label.  The MIL statement
 * carries the section count and the end label; the CIL node has no words
 * for them. */
TEST_F(Lowering, SectionListGetsOneBlockPerSectionAndAJoin)
{
    var("a");
    var("b");
    const T seclab{CILC_SECLAB, {}, 0, {}};
    // A section is a SECLAB followed by its statements, so the children alternate between the two
    // kinds.
    const std::string mil = lower(oplst({stmth(1, {T{CILC_SECLIST, {}, 0,
                                                      {seclab, stmth(2, {asgn(id("a"), cnst(1))}), seclab,
                                                       stmth(3, {asgn(id("b"), cnst(2))})}}}),
                                         stmth(4, {asgn(id("a"), id("b"))})}));
    // Both edges of BB3 are UNCOND, since no condition chooses between the sections. The tree
    // defines no labels, so the new ones start at 0: L0 and L1 for the sections and L2 for the
    // join. BB5 and BB7 are empty blocks that carry the sections to BB8, and the statement after
    // the list opens BB9 instead of sharing the join.
    EXPECT_EQ(mil, "function f\n{\n"
                   "BB1 START pred: succ: 2(UNCOND)\n"
                   "BB2 FUNC-PRO pred: 1 succ: 3(UNCOND)\n"
                   "BB3 OTHER pred: 2 succ: 4(UNCOND) 6(UNCOND)\n"
                   "    SECTION_LIST(SECTION_LABEL(), SECTION_LABEL());\n"
                   "BB4 OTHER pred: 3 succ: 5(UNCOND)\n"
                   "  L0:\n"
                   "    a = 1;\n"
                   "BB5 OTHER pred: 4 succ: 8(UNCOND)\n"
                   "BB6 OTHER pred: 3 succ: 7(UNCOND)\n"
                   "  L1:\n"
                   "    b = 2;\n"
                   "BB7 OTHER pred: 6 succ: 8(UNCOND)\n"
                   "BB8 OTHER pred: 5 7 succ: 9(UNCOND)\n"
                   "  L2:\n"
                   "BB9 OTHER pred: 8 succ: 10(UNCOND)\n"
                   "    a = b;\n"
                   "BB10 FUNC-EPI pred: 9 succ: 11(UNCOND)\n"
                   "BB11 END pred: 10 succ:\n"
                   "}\n");
    const ILNode* list = nullptr;
    std::vector<int32_t> labels;
    for (BBlock* blk : IL_SequenceBlocks(function))
        for (ILNode* h : IL_Stmts(blk))
            if (IL_Kind(IL_Op(h, 1)) == IL_SECTION_LIST)
                list = IL_Op(h, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(IL_Word32(list, 2), 2); /* sections */
    EXPECT_EQ(IL_Word32(list, 3), 2); /* the end label */
    // Word 3 of a SECTION_LABEL is its own label number, whereas word 3 of the list is the end
    // label.
    IL_ForEachChild(list, [&](ILNode* e) { labels.push_back(IL_Word32(e, 3)); });
    EXPECT_EQ(labels, (std::vector<int32_t>{0, 1}));
}

} // namespace

/* mil_gen,set_init_function_pointer: the address of a function, written &g
 * or g as a value, becomes the read of a compiler-made static variable that
 * holds it, one per use; without the option the address stays. */
TEST_F(Lowering, FunctionAddressBecomesAStaticInitializedPointer)
{
    var("x");
    var("y");
    extern_function("g");
    // The two spellings of the address are tested side by side, and one tree serves both runs, so
    // the option is the sole difference between them.
    const T body = stmth(1, {asgn(id("x"), op1(CILC_AMPER, id("g"))), asgn(id("y"), id("g"))});
    const std::string plain = lower(body);
    EXPECT_CONTAINS(plain, "    x = &g;\n    y = g;\n");
    opt_mil_gen_set_init_function_pointer = 1;
    const std::string made = lower(body);
    opt_mil_gen_set_init_function_pointer = 0;
    const size_t x = made.find("    x = #"), y = made.find("    y = #");
    // Without a match, x + 8 would wrap round to 7 and cut out an unrelated piece of text, so the
    // test has to stop here.
    ASSERT_NE(x, std::string::npos) << made;
    ASSERT_NE(y, std::string::npos) << made;
    // Offset 8 is the '#' itself: "    x = #12;" gives "#12".
    const std::string xs = made.substr(x + 8, made.find(';', x) - x - 8);
    const std::string ys = made.substr(y + 8, made.find(';', y) - y - 8);
    EXPECT_NE(xs, ys) << "one variable per use";
    // This searches the whole dump for the letter, which works because the function, the variables
    // and the block kinds have no small g in their names.
    EXPECT_EQ(made.find('g'), std::string::npos) << made;
}

/* Under the option the identifier of a function becomes its static pointer
 * wherever it names the function's address: as a value, as an argument, and
 * as the base of a name; it stays where it is called, and where it is the
 * hidden result of a call with a return type, which names a place. */
TEST_F(Lowering, FunctionIdentifiersTakeTheirStaticPointer)
{
    var("x");
    var("y");
    extern_function("g");
    extern_function("h");
    // Built by hand because call() leaves the header of the ARGL node 0; the 1 here marks the
    // first argument as the hidden result.
    const T hidden = T{CILC_FUNC, {0, kInt}, ATTR_KIND_INTEGER,
                       {T{CILC_ARGL, {}, 1, {T{CILC_ARG, {0, kInt}, ATTR_KIND_INTEGER, {id("g")}}}}, id("h")}};
    const T body = stmth(1, {asgn(id("x"), call("h", {id("g")})), asgn(id("y"), op2(CILC_AINDX, id("g"), cnst(0))),
                             asgn(id("x"), hidden)});
    opt_mil_gen_set_init_function_pointer = 1;
    const std::string made = lower(body);
    opt_mil_gen_set_init_function_pointer = 0;
    // A regular expression is used because the test does not fix the numbers of the static
    // variables. The lines match the three assignments in order: g as an argument and g as the
    // base of an index are replaced, g as the hidden result stays, and h stays in both calls.
    EXPECT_THAT(made, testing::ContainsRegex("    x = h\\(#[0-9]+\\);\n"
                                             "    y = BYTE_INDEX\\(#[0-9]+, 0, -\\);\n"
                                             "    x = h\\(g\\);\n"));
}
