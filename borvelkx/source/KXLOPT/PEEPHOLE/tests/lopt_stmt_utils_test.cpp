/* The statement questions of the peephole passes on allocated LIL built by
 * hand: which operand a two-address form overwrites and when an assignment
 * is in that form, the required register of a reference leaf, the operands
 * of stores and slide variables. */
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptmem.h"

namespace {

constexpr int32_t R1 = 2, R2 = 3, R3 = 4, MACL = 20;

struct StmtUtils : AllocatedLilFixture {
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_INT_4)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    static ILNode* assign(ILNode* d, ILNode* v) { return binary(IL_LIL_ASSIGN, d, v); }
    static ILNode* op3(int32_t kind, ILNode* a, ILNode* b, ILNode* c)
    {
        ILNode* n = typed(binary(kind, a, b));
        IL_SetOp(n, 3, c);
        IL_SetParent(c, n);
        return n;
    }
    /* the statement placed in block A, as the passes see it */
    ILNode* placed(ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
        return s;
    }
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, 0); }
};

TEST_F(StmtUtils, TheRequiredRegisterIsReadOfReferenceLeavesOnly)
{
    ILNode* r3 = placed(assign(ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R1)))));
    EXPECT_EQ(getRequiredRegNoOfOptLeaf(IL_Op(r3, 1)), R3);
    ILNode* plain = IL_NewNode(IL_REG);
    EXPECT_EQ(getRequiredRegNoOfOptLeaf(plain), 0);
    EXPECT_EQ(getRequiredRegNoOfOptLeaf(imm(3)), 0);
    EXPECT_EQ(getRequiredRegNoOfOptLeaf(nullptr), 0);
}

TEST_F(StmtUtils, AnAdditionIsTwoAddressWhenItsFirstOperandIsItsDestination)
{
    EXPECT_EQ(isTwoAddressAssign(placed(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), imm(4)))))), 1);
    EXPECT_EQ(isTwoAddressAssign(placed(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R2), ref(false, R1)))))), 0);
    /* the shift through T writes its value and the T bit: the value is the
     * pair's register that the shift overwrites */
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, ref(true, R2));
    IL_ListAppend(pair, ref(true, KXREG_SR, 0));
    ILNode* shift = placed(assign(pair, typed(binary(IL_LEFT_SHIFT, ref(false, R2), imm(1)))));
    EXPECT_EQ(isTwoAddressAssign(shift), 1);
    EXPECT_EQ(getFirstSourceOfAssign(shift), IL_Op(IL_Op(shift, 2), 1));
}

TEST_F(StmtUtils, AProductIntoMaclIsNeverTwoAddress)
{
    EXPECT_EQ(isTwoAddressAssign(placed(assign(ref(true, MACL), typed(binary(IL_INT_MPY, ref(false, MACL), ref(false, R1)))))), 0);
    ILNode* into_r1 = placed(assign(ref(true, R1), typed(binary(IL_INT_MPY, ref(false, R1), ref(false, R2)))));
    EXPECT_EQ(isTwoAddressAssign(into_r1), 1);
}

TEST_F(StmtUtils, AMultiplyAddOverwritesItsThirdOperand)
{
    ILNode* third = placed(assign(ref(true, R3), op3(IL_FLOAT_MPY_ADDSUB, ref(false, R1), ref(false, R2), ref(false, R3))));
    EXPECT_EQ(isTwoAddressAssign(third), 1);
    EXPECT_EQ(getFirstSourceOfAssign(third), IL_Op(IL_Op(third, 2), 3));
    ILNode* first = placed(assign(ref(true, R1), op3(IL_FLOAT_MPY_ADDSUB, ref(false, R1), ref(false, R2), ref(false, R3))));
    EXPECT_EQ(isTwoAddressAssign(first), 0);
}

TEST_F(StmtUtils, ADspOperationIsTwoAddressOnlyInItsImmediateForms)
{
    auto dsp = [&](int32_t code, ILNode* second) {
        ILNode* d = op3(IL_LIL_DSP, ref(false, R1), second, imm(0));
        Lil_SetField(d, LF_LilDspCode, code);
        return placed(assign(ref(true, R1), d));
    };
    EXPECT_EQ(isTwoAddressAssign(dsp(14, imm(3))), 1);
    EXPECT_EQ(isTwoAddressAssign(dsp(15, imm(3))), 1);
    EXPECT_EQ(isTwoAddressAssign(dsp(14, ref(false, R2))), 0);
    EXPECT_EQ(isTwoAddressAssign(dsp(4, imm(3))), 0);
    EXPECT_EQ(isTwoAddressAssign(dsp(7, imm(3))), 0);
}

TEST_F(StmtUtils, TheOperandsOfAStoreAreStoreOperands)
{
    ILNode* place = IL_NewNode(IL_LIL_ID);
    IL_SetWordPtr(place, IL_WORD_SYMBOL, symbol('M'));
    ILNode* st = op3(IL_STORE, ref(false, R1), imm(0), typed(place));
    ILNode* store = placed(assign(st, ref(false, R2)));
    EXPECT_EQ(isStoreAssignOperand(IL_Op(store, 2)), 1);
    EXPECT_EQ(isStoreAssignOperand(IL_Op(store, 1)), 1);
    EXPECT_EQ(isStoreAssignOperand(IL_Op(st, 1)), 0);
    ILNode* load = placed(assign(ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R2)))));
    EXPECT_EQ(isStoreAssignOperand(IL_Op(load, 2)), 0);
    EXPECT_EQ(isStoreAssignOperand(nullptr), 0);
    EXPECT_EQ(getFirstSourceOfAssign(load), nullptr);
}

TEST_F(StmtUtils, NoLeafIsASlideVariableWithoutThePipeliner)
{
    ILNode* s = placed(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R2)))));
    EXPECT_EQ(treeHasSlideVariable(s), 0);
    EXPECT_EQ(treeHasSlideVariable(nullptr), 0);
    EXPECT_EQ(isSlideLeaf(IL_Op(s, 1)), 0);
}

/* A temporary that the pipeliner placed at a window position is a slide
 * variable wherever it is read, and a copy of its leaf keeps the position
 * and the stage; a register leaf never is one, whatever its fields hold. */
TEST_F(StmtUtils, SlideFieldsMarkAndTravelWithATemporary)
{
    ILNode* model = typed(IL_NewNode(IL_LIL_OPT_TEMP), ATTR_FLOAT_8);
    Object* t = Create_Temp_Object(IL_GetNodeType(model), 1);
    ILNode* d = typed(Make_Ref_Node_Of_Object(t, REF_DEFINE), ATTR_FLOAT_8);
    ILNode* u = typed(Make_Ref_Node_Of_Object(t, REF_USE), ATTR_FLOAT_8);
    ILNode* s = placed(assign(d, typed(unary(IL_FLOAT_NEG, u), ATTR_FLOAT_8)));
    EXPECT_EQ(treeHasSlideVariable(s), 0);
    RP(u)->ScheduleColor = 42;
    RP(u)->ScheduleStage = 2;
    EXPECT_EQ(isSlideLeaf(u), 1);
    EXPECT_EQ(isSlideLeaf(d), 0);
    EXPECT_EQ(treeHasSlideVariable(s), 1);
    copySwplInfo(d, u);
    EXPECT_EQ(RP(d)->ScheduleColor, 42);
    EXPECT_EQ(RP(d)->ScheduleStage, 2);
    RP(u)->ScheduleColor = 0; // position 0 is an ordinary register: copying it clears the mark
    copySwplInfo(d, u);
    EXPECT_EQ(isSlideLeaf(d), 0);
    ILNode* r = ref(false, R2);
    if (RefPoint* p = RP(r)) p->ScheduleColor = 7;
    EXPECT_EQ(isSlideLeaf(r), 0);
}

} // namespace

#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"

namespace {

TEST_F(StmtUtils, ImmediatesOfEightSignedBits)
{
    EXPECT_EQ(isSigned8BitImmediate(imm(127)), 1);
    EXPECT_EQ(isSigned8BitImmediate(lilMakeImmediate((uint32_t)-128, 0xFFFFFFFFu)), 1);
    EXPECT_EQ(isSigned8BitImmediate(imm(128)), 0);
    EXPECT_EQ(isSigned8BitImmediate(lilMakeImmediate((uint32_t)-129, 0xFFFFFFFFu)), 0);
    EXPECT_EQ(isPlainImmediateOf(imm(5), 5), 1);
    ILNode* revised = imm(5);
    Lil_SetField(revised, LF_NeedRevise, 2);
    EXPECT_EQ(isPlainImmediateOf(revised, 5), 0);
    for (int32_t v : {1, 2, 4, 8, 16, 32, 64, 128})
        EXPECT_EQ(isSingleBitOfByte(v), 1) << v;
    for (int32_t v : {0, 3, 256, -128})
        EXPECT_EQ(isSingleBitOfByte(v), 0) << v;
}

TEST_F(StmtUtils, ARevisedImmediateBetweenTwoLeaves)
{
    ILNode* k = imm(64);
    Lil_SetField(k, LF_NeedRevise, 1);
    ILNode* first = placed(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R2), ref(false, R3)))));
    ILNode* revised = placed(assign(ref(true, R2), typed(binary(IL_INT_ADD, ref(false, R2), k))));
    ILNode* last = placed(assign(ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R1)))));
    EXPECT_EQ(hasReviseImmediateBetween(IL_Op(first, 1), IL_Op(IL_Op(last, 2), 1)), 1);
    /* two leaves of one statement, and the range after the revised one */
    EXPECT_EQ(hasReviseImmediateBetween(IL_Op(IL_Op(first, 2), 1), IL_Op(first, 1)), 0);
    EXPECT_EQ(hasReviseImmediateBetween(IL_Op(last, 1), IL_Op(IL_Op(last, 2), 1)), 0);
    EXPECT_EQ(treeHasMachineCall(revised), 0);
    EXPECT_EQ(isTbitRegLeaf(ref(false, KXREG_SR, 0)), 1);
    EXPECT_EQ(isTbitRegLeaf(ref(false, KXREG_SR, 2)), 0);
    EXPECT_EQ(treeTouchesTbitOrCall(assign(ref(true, KXREG_SR, 0), typed(binary(IL_INT_COMP, ref(false, R1), imm(0))))), 1);
}

} // namespace
