/* Copy-propagation replacement checks on LIL statements built by hand. */
#include "IL_Tree/il_walk.h"
#include "MD/md_check.h"
#include "MD/md_neighbours.h"
#include "MD/tests/md_builder.h"

namespace {

// Checks when the source of a register copy may take the place of a later use of its destination.
// Tests build a copy and a use with the MdFixture helpers, ask an MD_ function about the pair, and
// compare the 0 or 1 it returns; malformed trees must end the process with code 11. Where the
// surrounding block matters, in_block first hangs the statements in a block in execution order.
// The options and Lopt_AfterGRA are globals that tests change midway, so the order of lines within
// a test counts, and TearDown sets them back to 0.
struct MdCheckTest : MdFixture {
    void SetUp() override
    {
        MdFixture::SetUp();
        opt_md_ppc = 1;
        model("kxe");
    }
    void TearDown() override
    {
        // MdFixture::TearDown does not touch these globals, so a value left here would change the
        // answers in later tests.
        opt_md_no_copy_propagation_in_lopt = 0;
        opt_md_copy_propagate_only_after_gra = 0;
        opt_md_copy_propagate_over_self_ref_stmt = 0;
        opt_md_copy_propagate_over_self_ref_stmt_when_next_ref_is_exist_in_bb = 0;
        opt_md_copy_propagate_for_return_reg = 0;
        opt_md_copy_propagate_for_return_reg_only_last_copy_propagation = 0;
        opt_dflow_mode64bit = 0;
        Lopt_AfterGRA = 0;
        MdFixture::TearDown();
    }
    /* Places a statement in a block's LIL statement list. */
    ILNode* in_block(BBlock* block, ILNode* statement)
    {
        if (!block->Stmt) {
            block->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
            // The block checks are handed just two leaves, so the tree itself has to lead from a
            // leaf to its block; this link is the last step of that way.
            IL_SetWordPtr(block->Stmt, IL_WORD_BBLOCK, block);
        }
        // The list holds heads with the statement as operand 1. The statement is returned, not its
        // head, so that tests can compare it directly.
        IL_ListAppend(block->Stmt, unary(IL_LIL_STMT_HEAD, statement));
        return statement;
    }
    // The operation node is a signed 4-byte integer whatever the leaves are; tests that vary the
    // types set them on the two leaves.
    ILNode* copy_of(ILNode* dest, ILNode* source) { return assign(dest, op(IL_INT_COPY, {source})); }
};

/* The register and the Object of an optimizer leaf are read from the RefPoint
 * that the data flow itself makes: a LIL_OPT_TEMP keeps its part above its
 * temporary marks, an OPT_REG takes both from its register Object. */
TEST_F(MdCheckTest, LeavesMadeByTheDataFlow)
{
    /* the section of an earlier function's analysis is kept for the tests after */
    MemSection* const saved_section = DflowMemSectionForRefPoint;
    CreateMemSection(&DflowMemSectionForRefPoint, "&DflowMemSectionForRefPoint");
    // Drops RefPoints left on the free list by earlier work, so that the leaves below come from
    // the section just created.
    Dflow_ResetRefPointFreeList();
    const int32_t saved_level = Dflow_IsMilLevel;
    // At this level New_Ref_Node is expected to give LIL leaf kinds, as the two kind assertions
    // below require.
    Dflow_IsMilLevel = 0;
    Object temp{}, reg{};
    temp.Kind = OBJ_TEMPORARY;
    temp.ObjectFlags = OF_IsTemp;
    temp.TempNo = 7;
    reg.Kind = OBJ_REGISTER;
    // The register Object packs the register number in the low bits and the part above it at
    // OLF_RegPartShift.
    reg.LocationFlags = (uint32_t)LILREG_SR | ((uint32_t)LILREG_PART_HIGH << OLF_RegPartShift);
    ILNode* t = New_Ref_Node(&temp);
    ILNode* r = New_Ref_Node(&reg);
    ASSERT_EQ(IL_Kind(t), IL_LIL_OPT_TEMP);
    // The Object's TempNo is 7, yet the register is 0: a temporary's number is not a register
    // number, and 0 means that none is bound.
    EXPECT_EQ(MD_GetRegisterNumberOfLeaf(t), 0);
    EXPECT_EQ(MD_GetRegisterPartOfLeaf(t), LILREG_PART_PAIR) << "a new temporary wants the whole register";
    ASSERT_EQ(IL_Kind(r), IL_OPT_REG);
    EXPECT_EQ(MD_GetRegisterNumberOfLeaf(r), LILREG_SR);
    EXPECT_EQ(MD_GetRegisterPartOfLeaf(r), LILREG_PART_HIGH);
    // Two separate leaves made from one Object count as the same object; identity lies in the
    // Object, not in the node.
    EXPECT_EQ(MD_IsSameObject(r, New_Ref_Node(&reg)), 1);
    EXPECT_EQ(MD_IsSameObject(r, t), 0);
    Dflow_IsMilLevel = saved_level;
    // The free list has to be emptied before its section is deleted, or a later New_Ref_Node could
    // hand out a RefPoint in released memory.
    Dflow_ResetRefPointFreeList();
    DeleteMemSection(DflowMemSectionForRefPoint);
    DflowMemSectionForRefPoint = saved_section;
}

// The table changes one property at a time against its first row, a signed 4-byte copy into
// register 4 with md,ppc on, so a wrong answer points at the property in that row.
TEST_F(MdCheckTest, PropagatableCopies)
{
    const struct {
        const char* what;
        // For temporaries and variables a source_reg of 0 means not bound to a register. Binding
        // alone turns the answer for a temporary from 1 to 0.
        int source_kind, source_reg;
        int dest_size, source_size;
        bool source_unsigned, ppc;
        int expected;
    } cases[] = {
        {"register copy", IL_OPT_REG, 3, 4, 4, false, true, 1},
        {"without md,ppc every register is a system register", IL_OPT_REG, 3, 4, 4, false, false, 0},
        {"GBR source", IL_OPT_REG, LILREG_GBR, 4, 4, false, true, 0},
        {"DBR source", IL_OPT_REG, LILREG_DBR, 4, 4, false, true, 0},
        {"unbound temporary", IL_LIL_OPT_TEMP, 0, 4, 4, false, true, 1},
        {"bound temporary", IL_LIL_OPT_TEMP, 5, 4, 4, false, true, 0},
        {"unbound variable", IL_LIL_OPT_ID, 0, 4, 4, false, true, 1},
        {"signedness differs at word size", IL_OPT_REG, 3, 4, 4, true, true, 1},
        {"sizes differ", IL_OPT_REG, 3, 4, 2, false, true, 0},
    };
    for (const auto& c : cases) {
        opt_md_ppc = c.ppc ? 1 : 0;
        ILNode* source = optreg(c.source_reg, 0, 0, c.source_kind);
        // optreg has already typed the leaf as a signed 4-byte integer; this replaces that type
        // with the row's size and signedness.
        IL_SetNodeType(source, int_attr(c.source_size, !c.source_unsigned), ATTR_KIND_INTEGER);
        ILNode* dest = optreg(4);
        IL_SetNodeType(dest, int_attr(c.dest_size), ATTR_KIND_INTEGER);
        EXPECT_EQ(MD_IsPropagatableCopy(copy_of(dest, source)), c.expected) << c.what;
    }
    // A float source into an integer destination is refused even though both are optimizer
    // registers.
    ILNode* floating = optreg(70);
    type_float(floating);
    EXPECT_EQ(MD_IsPropagatableCopy(copy_of(optreg(4), floating)), 0);
    /* 8-byte integers are the word size in 64-bit data flow */
    ILNode* wide = optreg(3);
    // The source is unsigned and the destination signed. Signedness is ignored at word size only,
    // so this one pair is refused while the word is 4 bytes and accepted once it is 8.
    IL_SetNodeType(wide, int_attr(8, false), ATTR_KIND_INTEGER);
    ILNode* wide_dest = optreg(4);
    IL_SetNodeType(wide_dest, int_attr(8), ATTR_KIND_INTEGER);
    EXPECT_EQ(MD_IsPropagatableCopy(copy_of(wide_dest, wide)), 0);
    opt_dflow_mode64bit = 1;
    EXPECT_EQ(MD_IsPropagatableCopy(copy_of(wide_dest, wide)), 1);
    // A plain REG source has no RefPoint. MD_IsPropagatableCopy ends the process on it, while
    // MD_IsRegisterCopy below just answers 0, so the latter can be asked about such a copy.
    // EXPECT_EXIT runs the call in a child process, and the test goes on afterwards.
    EXPECT_EXIT(MD_IsPropagatableCopy(copy_of(optreg(4), reg(3))), ::testing::ExitedWithCode(11), "");
    EXPECT_EQ(MD_IsRegisterCopy(copy_of(optreg(4), optreg(3))), 1);
    EXPECT_EQ(MD_IsRegisterCopy(copy_of(optreg(4), reg(3))), 0);
    // This query takes the operation node itself, not the assignment around it.
    EXPECT_EQ(MD_IsIntOrFloatCopy(op(IL_FLOAT_COPY, {optreg(70)}, true)), 1);
    EXPECT_EQ(MD_IsIntOrFloatCopy(op(IL_INT_ADD, {optreg(2), optreg(3)})), 0);
}

/* A use replaced by a source bound to a register: where the use sits decides. */
TEST_F(MdCheckTest, ReplacementByTheUsesPlace)
{
    // One use in its surroundings. The builder returns the leaf to be replaced, and the statement
    // is reached from it through the parent links, so a builder must attach the leaf before it
    // returns.
    struct Case {
        const char* what;
        std::function<ILNode*(MdCheckTest&)> use; /* builds a statement and gives back the use */
        int source_reg;
        int expected;
    };
    // Many rows come in pairs that differ in one detail, and that detail flips the answer. For
    // example, a byte store of R0 at displacement 4 refuses another register, but the same store
    // in its 12-bit form, or with size 4, accepts it.
    const Case cases[] = {
        {"byte store of R0 with displacement 4", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             ILNode* st = memory(IL_STORE, ATTR_KIND_INTEGER, t.optreg(5), imm(4));
             Lil_SetField(st, LF_StoreByteSize, 1);
             assign(st, u);
             return u; }, 3, 0},
        {"byte store of R0, 12-bit displacement form", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             ILNode* st = memory(IL_STORE, ATTR_KIND_INTEGER, t.optreg(5), imm(4), true);
             Lil_SetField(st, LF_StoreByteSize, 1);
             assign(st, u);
             return u; }, 3, 1},
        {"long store with displacement", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             ILNode* st = memory(IL_STORE, ATTR_KIND_INTEGER, t.optreg(5), imm(4));
             Lil_SetField(st, LF_StoreByteSize, 4);
             assign(st, u);
             return u; }, 3, 1},
        {"store through GBR", [](MdCheckTest& t) {
             ILNode* u = t.optreg(4);
             // The value register is free in the other stores; here it is the GBR base that ties
             // the value to its register.
             assign(memory(IL_STORE, ATTR_KIND_INTEGER, t.optreg(LILREG_GBR), imm(0)), u);
             return u; }, 3, 0},
        {"compare for equality with an immediate", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             ILNode* cmp = op(IL_INT_COMP, {u, imm(5)});
             // Compare type 2 with an immediate keeps the use in R0, while type 4 in the next row
             // lets register 3 take its place.
             Lil_SetField(cmp, LF_IntCompType, 2);
             assign(t.optreg(LILREG_SR_T), cmp);
             return u; }, 3, 0},
        {"compare greater with an immediate", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             ILNode* cmp = op(IL_INT_COMP, {u, imm(5)});
             Lil_SetField(cmp, LF_IntCompType, 4);
             assign(t.optreg(LILREG_SR_T), cmp);
             return u; }, 3, 1},
        {"and with immediate keeps R0", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             assign(t.optreg(6), op(IL_AND, {u, imm(3)}));
             return u; }, 3, 0},
        {"index of a load", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             // The use is the second operand, the index, which has to stay in R0. In the next row
             // the use is the base of the same kind of load and may change.
             assign(t.optreg(6), memory(IL_LOAD, ATTR_KIND_INTEGER, t.optreg(5), u));
             return u; }, 3, 0},
        {"base of an indexed load", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             assign(t.optreg(6), memory(IL_LOAD, ATTR_KIND_INTEGER, u, t.optreg(LILREG_R0)));
             return u; }, 3, 1},
        {"base of a float load with displacement", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             assign(t.optreg(70), memory(IL_LOAD, ATTR_KIND_FLOAT, u, imm(4)));
             return u; }, 3, 1},
        {"DSP load", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             // Type kind FIXED makes this a DSP access; its base is refused although integer and
             // float loads accept the same source.
             assign(t.optreg(88), memory(IL_LOAD, ATTR_KIND_FIXED, u, imm(0)));
             return u; }, 3, 0},
        {"address of a load address", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             assign(t.optreg(6), op(IL_LOAD_ADDRESS, {u}));
             return u; }, 3, 0},
        {"special copy", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             assign(t.optreg(LILREG_GBR), op(IL_SPECIAL_COPY, {u}));
             return u; }, 3, 0},
        {"second operand of a two-address add", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             // Destination and first operand are both register 6 with Object 1, so the first
             // operand is the two-address one and the second is free to change.
             assign(t.optreg(6, 1), op(IL_INT_ADD, {t.optreg(6, 1), u}));
             return u; }, 3, 1},
        {"two-address operand of an add", [](MdCheckTest& t) {
             ILNode* u = t.optreg(6, 1);
             // Here the use itself shares the destination's Object. Replacing it would break the
             // tie between the operand and the result.
             assign(t.optreg(6, 1), op(IL_INT_ADD, {u, t.optreg(5)}));
             return u; }, 3, 0},
        {"first operand of a three-address form", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5, 2);
             // Object 2 differs from the destination's Object 1, so nothing ties this first
             // operand to the result.
             assign(t.optreg(6, 1), op(IL_INT_ADD, {u, t.optreg(7)}));
             return u; }, 3, 1},
        {"negation overwrites its operand", [](MdCheckTest& t) {
             ILNode* u = t.optreg(70);
             // Operand and destination have different registers and no Object, yet the use is
             // refused: for a negation the operation kind decides, not a match with the
             // destination.
             assign(t.optreg(71), op(IL_FLOAT_NEG, {u}, true));
             return u; }, 72, 0},
        {"shift call target in R9", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             ILNode* call = ternary(IL_MACHINE_CALL, t.optreg(1), u, nullptr);
             // The flag narrows the registers allowed for the target: source 10 is accepted and
             // source 4 refused, while without the flag, two rows down, 4 is accepted.
             Lil_SetField(call, LF_IsSrJsr, 1);
             return u; }, 10, 1},
        {"shift call target in R3", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             ILNode* call = ternary(IL_MACHINE_CALL, t.optreg(1), u, nullptr);
             Lil_SetField(call, LF_IsSrJsr, 1);
             return u; }, 4, 0},
        {"ordinary call operand", [](MdCheckTest& t) {
             ILNode* u = t.optreg(5);
             ternary(IL_MACHINE_CALL, t.optreg(1), u, nullptr);
             return u; }, 4, 1},
        {"return value", [](MdCheckTest& t) {
             ILNode* u = t.optreg(LILREG_R0);
             list(IL_LIL_RETURN, {u});
             return u; }, 4, 0},
    };
    for (const Case& c : cases) {
        ILNode* use = c.use(*this);
        EXPECT_EQ(MD_CanReplaceUse(use, optreg(c.source_reg)), c.expected) << c.what;
    }
}

// Four questions about a returned R0, with the options switched on step by step between them.
TEST_F(MdCheckTest, ReturnValueOnlyWithTheOption)
{
    // Builds a fresh return for each question, so that no answer depends on a tree used before.
    auto use = [&] {
        ILNode* u = optreg(LILREG_R0);
        list(IL_LIL_RETURN, {u});
        return u;
    };
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(4)), 0);
    opt_md_copy_propagate_for_return_reg = 1;
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(4)), 1);
    // The option does not admit every register: 4 passes and R8 is still refused.
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(LILREG_R8)), 0);
    // With the second option set as well, the request accepted two checks earlier is refused
    // again.
    opt_md_copy_propagate_for_return_reg_only_last_copy_propagation = 1;
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(4)), 0);
}

TEST_F(MdCheckTest, OptionsThatRefuse)
{
    auto use = [&] {
        ILNode* u = optreg(5);
        // The use is the second operand of an add and shares no Object with the result, so its
        // place never refuses and any 0 below comes from an option.
        assign(optreg(6), op(IL_INT_ADD, {optreg(7), u}));
        return u;
    };
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(3)), 1);
    opt_md_copy_propagate_only_after_gra = 1;
    // The source is a temporary with register 0, thus unbound. This option refuses it, while the
    // register source in the next check still passes.
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(0, 0, 0, IL_LIL_OPT_TEMP)), 0);
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(3)), 1);
    opt_md_no_copy_propagation_in_lopt = 1;
    // Refuses the very replacement that was accepted one check earlier.
    EXPECT_EQ(MD_CanReplaceUse(use(), optreg(3)), 0);
}

TEST_F(MdCheckTest, SelfReferencingUses)
{
    /* a := a + y: the first operand is the two-address operand */
    ILNode* a_use = optreg(6, 1);
    ILNode* y = optreg(5, 2);
    // Destination and first operand are separate leaves that agree in register 6 and Object 1,
    // which makes the add a self-reference.
    ILNode* stmt = assign(optreg(6, 1), op(IL_INT_ADD, {a_use, y}));
    EXPECT_EQ(MD_IsSelfRefUse(a_use), 1);
    EXPECT_EQ(MD_IsSelfRefUse(y), 0);
    // The result is the leaf in the tree itself, not a copy, so the test compares addresses.
    EXPECT_EQ(MD_GetTwoAddressOperand(stmt), a_use);
    /* with an immediate second operand an OR is not two-address */
    ILNode* o = optreg(6, 1);
    assign(optreg(6, 1), op(IL_OR, {o, imm(1)}));
    EXPECT_EQ(MD_IsSelfRefUse(o), 0);
    /* the same register counts as the same object */
    ILNode* r = optreg(6);
    // Neither leaf has an Object here, so the equal register number alone makes them the same.
    assign(optreg(6), op(IL_INT_SUB, {r, optreg(5)}));
    EXPECT_EQ(MD_IsSelfRefUse(r), 1);
    /* a multiply into MACL is not two-address */
    ILNode* m = optreg(LILREG_MACL, 3);
    // Register and Object both match, as in the first add; the multiply is what makes the answer
    // 0.
    assign(optreg(LILREG_MACL, 3), op(IL_INT_MPY, {m, optreg(5)}));
    EXPECT_EQ(MD_IsSelfRefUse(m), 0);
    /* the option alone does not allow it while the source's value may still be needed */
    opt_md_copy_propagate_over_self_ref_stmt = 1;
    // Given just a leaf as source, the check has no copy statement to examine and refuses. The
    // next call is given the copy itself and can accept.
    EXPECT_EQ(MD_CanReplaceUse(a_use, optreg(3)), 0);
    EXPECT_EQ(MD_CanPropagateOverSelfRefStmt(copy_of(optreg(6, 1), optreg(3)), a_use), 1);
    EXPECT_EXIT(MD_GetTwoAddressOperand(list(IL_LIL_RETURN, {optreg(1)})), ::testing::ExitedWithCode(11), "");
    // A leaf without a parent is in no statement, so there is nothing to answer about and the
    // process ends with code 11.
    EXPECT_EXIT(MD_IsSelfRefUse(optreg(1)), ::testing::ExitedWithCode(11), "");
}

TEST_F(MdCheckTest, LocalAndGlobalReplacementOfR0)
{
    /* pro: R0 := ...; x := load; epi: return R0 */
    BBlock* other = BBlock_New();
    ILNode* r0 = optreg(LILREG_R0);
    // The source leaf must stand in a block, since the checks compare its block with that of the
    // use.
    in_block(pro, copy_of(optreg(4), r0));
    // This load is what makes the prologue a block with a memory access and so forbids carrying R0
    // within it.
    in_block(pro, assign(optreg(6), memory(IL_LOAD, ATTR_KIND_INTEGER, optreg(5), imm(0))));
    ILNode* local_use = optreg(7);
    // The use reads register 7 although the copy defines 4. The checks are asked directly about a
    // pair of leaves and do not require them to belong to one copy.
    in_block(pro, assign(optreg(8), op(IL_INT_ADD, {optreg(9), local_use})));
    EXPECT_EQ(MD_CheckLocalReplacement(local_use, r0), 0) << "R0 in a block with a memory access";
    EXPECT_EQ(MD_CheckLocalReplacement(local_use, optreg(3)), 1);

    ILNode* ret_use = optreg(LILREG_R0);
    in_block(epi, list(IL_LIL_RETURN, {ret_use}));
    // Without this option a returned R0 is refused wherever it stands, which would hide the block
    // rule tested here.
    opt_md_copy_propagate_for_return_reg = 1;
    EXPECT_EQ(MD_CheckGlobalReplacement(ret_use, r0), 1) << "return in the epilogue after the source's block";
    ILNode* other_use = optreg(7);
    in_block(other, assign(optreg(8), op(IL_INT_ADD, {optreg(9), other_use})));
    EXPECT_EQ(MD_CheckGlobalReplacement(other_use, r0), 0) << "R0 into a later block";
    /* R0 or R1 from a block with a branch table */
    ILNode* r1 = optreg(LILREG_R1);
    in_block(other, copy_of(optreg(4), r1));
    // The branch table stands in the block of the source r1, and the use is in that block too.
    in_block(other, IL_NewNode(IL_BRANCH_TABLE));
    EXPECT_EQ(MD_CheckGlobalReplacement(other_use, r1), 0);
    EXPECT_EQ(treeHasBranchTable(other->Stmt), 1);
    EXPECT_EQ(treeHasBranchTable(pro->Stmt), 0);
    // The same load that blocked R0 above; the epilogue holds just a return and gives 0.
    EXPECT_EQ(treeHasMemoryAccess(pro->Stmt), 1);
    EXPECT_EQ(treeHasMemoryAccess(epi->Stmt), 0);
    EXPECT_EQ(isR0Leaf(r0), 1);
    EXPECT_EQ(isR0orR1Leaf(r1), 1);
    EXPECT_EQ(isR0orR1Leaf(optreg(3)), 0);
    /* a plain REG leaf of the register, anywhere in the tree; an optimizer
     * register of the number is no plain leaf */
    ILNode* sum = op(IL_INT_ADD, {optreg(9), op(IL_INT_ADD, {optreg(5), reg(5)})});
    // The plain leaf of 5 is one level down, inside the inner add. Register 9 occurs just as an
    // optimizer leaf and 4 does not occur, so both give 0.
    EXPECT_EQ(treeHasPlainRegLeaf(sum, 5), 1);
    EXPECT_EQ(treeHasPlainRegLeaf(sum, 9), 0);
    EXPECT_EQ(treeHasPlainRegLeaf(sum, 4), 0);
}

/* After allocation on KX a copy of an allocated general register goes
 * forward to the uses in its block; only the registers that the fix-ups of
 * the allocation borrow through plain REG leaves, and R0 over a call or in a
 * block with a frame immediate still to be revised, keep it. */
TEST_F(MdCheckTest, AllocatedRegisterCopiesAfterAllocation)
{
    // With md,ppc off a general register is refused before allocation, so the first two rows
    // differ in Lopt_AfterGRA alone.
    opt_md_ppc = 0;
    const struct {
        const char* what;
        int reg;
        bool after_gra;
        int expected;
    } sources[] = {
        {"R3 before allocation", 3, false, 0},
        {"R3 after allocation", 3, true, 1},
        {"R0 after allocation", LILREG_R0, true, 1},
        {"R14 after allocation", LILREG_R14, true, 1},
        {"the stack pointer", LILREG_R15, true, 0},
        {"MACL", LILREG_MACL, true, 0},
        {"GBR", LILREG_GBR, true, 0},
    };
    for (const auto& c : sources) {
        Lopt_AfterGRA = c.after_gra ? 1 : 0;
        EXPECT_EQ(MD_IsPropagatableCopy(copy_of(optreg(4), optreg(c.reg))), c.expected) << c.what;
    }
    // The loop above leaves the flag as its last row set it; it is set again so that the checks
    // below do not depend on the table's order.
    Lopt_AfterGRA = 1;
    // Statements to put between a copy of R0 into register 6 and an add that reads 6. The expected
    // value tells whether R0 may still stand in for 6 in that add.
    struct Case {
        const char* what;
        std::function<void(MdCheckTest&, BBlock*)> between; /* statements between the copy and the use */
        int expected;
    };
    const Case cases[] = {
        {"a load between", [](MdCheckTest& t, BBlock* b) {
             t.in_block(b, assign(t.optreg(2), memory(IL_LOAD, ATTR_KIND_INTEGER, t.optreg(5), imm(0))));
         }, 1},
        {"R0 borrowed for a frame displacement", [](MdCheckTest& t, BBlock* b) {
             // The destination is a plain REG leaf without a RefPoint, so the data flow does not
             // see that R0 changes here; the check has to find it by looking through the
             // statements.
             t.in_block(b, assign(reg(LILREG_R0), op(IL_LOAD_CONSTANT, {imm(21)})));
         }, 0},
        {"a call between", [](MdCheckTest& t, BBlock* b) { t.in_block(b, IL_NewNode(IL_MACHINE_CALL)); }, 0},
        {"a frame immediate still to be revised", [](MdCheckTest& t, BBlock* b) {
             ILNode* size = imm(0);
             // The value 0 is provisional: the mark says that the immediate will be revised, and
             // R0 may be needed for it then.
             Lil_SetField(size, LF_NeedRevise, 1);
             t.in_block(b, assign(t.optreg(LILREG_R15), op(IL_INT_ADD, {t.optreg(LILREG_R15), size})));
         }, 0},
    };
    for (const auto& c : cases) {
        // A new block for each case, because a call or plain leaf left from one case would refuse
        // the next.
        BBlock* b = BBlock_New();
        ILNode* r0 = optreg(LILREG_R0);
        in_block(b, copy_of(optreg(6), r0));
        c.between(*this, b);
        ILNode* use = optreg(6);
        in_block(b, assign(optreg(8), op(IL_INT_ADD, {optreg(9), use})));
        EXPECT_EQ(MD_CheckLocalReplacement(use, r0), c.expected) << c.what;
    }
    /* R3 is not R0: the frame immediate and the call do not matter, its own
     * plain leaf does */
    BBlock* b = BBlock_New();
    ILNode* r3 = optreg(3);
    in_block(b, copy_of(optreg(6), r3));
    in_block(b, IL_NewNode(IL_MACHINE_CALL));
    ILNode* use = optreg(6);
    in_block(b, assign(optreg(8), op(IL_INT_ADD, {optreg(9), use})));
    EXPECT_EQ(MD_CheckLocalReplacement(use, r3), 1);
    // Appended after the first use, so the answer of 1 above was given before this write existed.
    // The use added next stands behind the write and is refused.
    in_block(b, assign(reg(3), op(IL_LOAD_CONSTANT, {imm(1)})));
    ILNode* later = optreg(6);
    in_block(b, assign(optreg(8), op(IL_INT_ADD, {optreg(9), later})));
    EXPECT_EQ(MD_CheckLocalReplacement(later, r3), 0) << "R3 written through a plain leaf before the use";
    /* across blocks the plain leaves are not followed */
    BBlock* next = BBlock_New();
    ILNode* there = optreg(6);
    in_block(next, assign(optreg(8), op(IL_INT_ADD, {optreg(9), there})));
    // The block of this use contains no plain leaf of R3, yet the answer is 0: past the block's
    // end the replacement is given up rather than followed.
    EXPECT_EQ(MD_CheckGlobalReplacement(there, r3), 0);
}

/* Whether the copy's source is needed after a self-referencing statement:
 * its next reference decides (a use keeps it, a definition of the whole ends
 * it, a definition of a part is passed over); with none, its liveness at the
 * block's exit. */
TEST_F(MdCheckTest, NextReferenceOfTheCopySource)
{
    // Links one leaf of register 3, Object 3 per flag word behind a first leaf through NextRef,
    // and puts the first into a copy in the prologue. The first leaf is returned as the copy's
    // source; an empty list leaves it without a next reference.
    auto chain = [this](std::initializer_list<uint32_t> refs) {
        ILNode* first = optreg(3, 3);
        ILNode* at = first;
        for (uint32_t flags : refs) {
            ILNode* next = optreg(3, 3, 0, IL_OPT_REG, (int)flags);
            RP(at)->NextRef = next;
            at = next;
        }
        // The block is needed for the row without further references, where liveness at the
        // block's exit decides.
        in_block(pro, copy_of(optreg(6, 1), first));
        return first;
    };
    // The partial mark shares the flag word with the reference kind. For DEFINE with partial
    // followed by DEFINE, the first is passed over and the second ends the value, giving 1; if a
    // USE follows instead, the value is still needed and the answer is 0.
    const uint32_t partial = (uint32_t)PARTIAL_REF << RF_TypeShift;
    const struct {
        const char* what;
        std::initializer_list<uint32_t> refs;
        int expected;
    } cases[] = {
        {"a use next", {REF_USE}, 0},
        {"a definition next", {REF_DEFINE}, 1},
        {"a definition and use next", {REF_DEFINE_AND_USE}, 0},
        {"a partial definition, then a use", {REF_DEFINE | partial, REF_USE}, 0},
        {"a partial definition, then a definition", {REF_DEFINE | partial, REF_DEFINE}, 1},
        {"none, live at the exit", {}, 0}, /* the fixture's objects are unoptimizable: live */
    };
    for (const auto& c : cases)
        EXPECT_EQ(MD_NextRefIsDefinition(chain(c.refs)), c.expected) << c.what;
}

TEST_F(MdCheckTest, SelfReferencingStatementIsRewrittenForPropagation)
{
    /* a := x; a := a + y  becomes  a := x; x := x + y; a := x where x is not
     * read again: the two-address form computes into x's own register */
    opt_md_copy_propagate_over_self_ref_stmt_when_next_ref_is_exist_in_bb = 1;
    // Appends the copy and the self-referencing add to the prologue and hands back their leaves
    // through the pointers. The parameter next is the kind of x's reference after the copy, which
    // decides whether x may be overwritten.
    auto statement = [this](ILNode** copy, ILNode** a_use, ILNode** y, uint32_t next) {
        ILNode* x = optreg(3, 3);
        RP(x)->NextRef = optreg(3, 3, 0, IL_OPT_REG, (int)next);
        *copy = in_block(pro, copy_of(optreg(6, 1), x));
        *a_use = optreg(6, 1);
        *y = optreg(5, 2);
        return in_block(pro, assign(optreg(6, 1), op(IL_INT_ADD, {*a_use, *y})));
    };
    ILNode *copy, *a_use, *y;
    // These two statements stay in the prologue, because the refusal must leave them as they are;
    // they take positions 0 and 1 in the count below.
    statement(&copy, &a_use, &y, REF_USE);
    opt_md_copy_propagate_over_self_ref_stmt = 1;
    EXPECT_EQ(MD_PropagateOverSelfRefStmt(copy, a_use), 0) << "x read after the statement";
    ILNode* stmt = statement(&copy, &a_use, &y, REF_DEFINE);
    opt_md_copy_propagate_over_self_ref_stmt = 0;
    EXPECT_EQ(MD_PropagateOverSelfRefStmt(copy, a_use), 0) << "only with the option";
    opt_md_copy_propagate_over_self_ref_stmt = 1;
    // Refusals come before the accepted call, since that call rewrites the tree and a_use is then
    // no longer an operand of the add.
    EXPECT_EQ(MD_PropagateOverSelfRefStmt(copy, y), 0) << "not the two-address operand";
    // Kept from before the rewrite, to show below that the add node is reused and not rebuilt.
    ILNode* add = IL_Op(stmt, 2);
    ASSERT_EQ(MD_PropagateOverSelfRefStmt(copy, a_use), 1);
    std::vector<ILNode*> statements;
    // The block's list gives heads; operand 1 of a head is the statement.
    for (ILNode* h : IL_Stmts(pro))
        statements.push_back(IL_Op(h, 1));
    // 2 from the refused case, then copy, add and the new copy: the add stays at index 3 and the
    // new one lands at 4. The size is asserted because both are indexed below.
    ASSERT_EQ(statements.size(), 5u); /* the first case's two, untouched, and this one's three */
    EXPECT_EQ(statements[3], stmt);
    /* copies of x's leaf (which variable they name is the data flow's: the
     * programs run under the option show it) */
    ILNode* t = IL_Op(stmt, 1);
    EXPECT_EQ(IL_Kind(t), IL_OPT_REG);
    EXPECT_EQ(IL_Op(stmt, 2), add);
    EXPECT_EQ(IL_Kind(IL_Op(add, 1)), IL_OPT_REG);
    // The two-address operand is a new leaf standing for x, while y keeps its node.
    EXPECT_NE(IL_Op(add, 1), a_use);
    EXPECT_EQ(IL_Op(add, 2), y);
    // The added statement copies x back into a, so that later reads of a still find the sum.
    ILNode* follow = statements[4];
    ASSERT_EQ(IL_Kind(follow), IL_LIL_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(follow, 1)), IL_OPT_REG);
    ASSERT_EQ(IL_Kind(IL_Op(follow, 2)), IL_INT_COPY);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(follow, 2), 1)), IL_OPT_REG);
    opt_md_copy_propagate_over_self_ref_stmt_when_next_ref_is_exist_in_bb = 0;
}

} // namespace
