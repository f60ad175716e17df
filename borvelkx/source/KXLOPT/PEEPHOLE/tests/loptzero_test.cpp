/* The extension questions on allocated LIL built by hand: the bits a store,
 * an extension, a compare, an address or a shift reads of a value, and
 * whether a value comes from a narrow load. */
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "Option/kx_option.h"

namespace {

// The numbers start at 1, one above the digit in the name, which leaves 0 for a leaf that has no
// register. The fixture below builds trees on these registers. Tests that ask about one node pass
// it straight to the query, while tests that follow a value to its definition or its uses first
// place the statements in block A so that flow data exists.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5;

struct Extensions : AllocatedLilFixture {
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, 0); }
    ILNode* place()
    {
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        return typed(p);
    }
    // Builds an access at base + 0 for both loads and stores; the two keep their byte size in
    // different fields, hence the branch. A load is marked as sign-extending.
    ILNode* mem(int32_t kind, int32_t base, int32_t size)
    {
        ILNode* m = typed(binary(kind, ref(false, base), imm(0)));
        IL_SetOp(m, 3, place());
        // The place is attached after the node was built, so its parent link has to be set here as
        // well.
        IL_SetParent(IL_Op(m, 3), m);
        if (kind == IL_LOAD) {
            Lil_SetField(m, LF_LoadByteSize, size);
            Lil_SetField(m, LF_IsSignExtended, 1);
        } else {
            Lil_SetField(m, LF_StoreByteSize, size);
        }
        return m;
    }
    static ILNode* assign(ILNode* d, ILNode* v) { return binary(IL_LIL_ASSIGN, d, v); }
    void run(std::initializer_list<ILNode*> stmts)
    {
        statements(stmts);
    }
    // The query gets a place for the compare mark even if the caller does not want it; the local c
    // then takes it.
    static int32_t of_use(const ILNode* use, int32_t* compare = nullptr)
    {
        int32_t c = 0;
        return demandedPrecisionOfUse(use, nullptr, 0, compare ? compare : &c);
    }
};

TEST_F(Extensions, TheExtensionFormsAreRecognized)
{
    ILNode* zx = typed(unary(IL_BITFIELD_GET, ref(false, R1)));
    ILNode* sx = typed(unary(IL_SIGN_EXTEND, ref(false, R1)));
    ILNode* ex = typed(unary(IL_EXTRACT, ref(false, R1)));
    EXPECT_EQ(isZeroExtendOperation(zx), 1);
    EXPECT_EQ(isZeroExtendOperation(sx), 0);
    EXPECT_EQ(isSignExtendOperation(sx), 1);
    EXPECT_EQ(isSignExtendOperation(ex), 0);
    // The same IL_EXTRACT node is asked twice: it counts as a sign extension only once this field
    // is set.
    Lil_SetField(ex, LF_ExtractIsSignExtended, 1);
    EXPECT_EQ(isSignExtendOperation(ex), 1);
}

TEST_F(Extensions, StoresAndExtensionsReadTheirWidth)
{
    int32_t c = 0;
    // Two bytes stored are 2 * 8 = 16 bits demanded, whatever the register holds above them.
    EXPECT_EQ(demandedPrecision(mem(IL_STORE, R4, 2), nullptr, 0, &c), 16);
    ILNode* sx = typed(unary(IL_SIGN_EXTEND, ref(false, R1)));
    Lil_SetField(sx, LF_SourceByteSize, 1);
    EXPECT_EQ(demandedPrecision(sx, nullptr, 0, &c), 8);
    ILNode* zx = typed(unary(IL_BITFIELD_GET, ref(false, R1)));
    Lil_SetField(zx, LF_BitfieldGetBitPosition, 24);
    Lil_SetField(zx, LF_BitfieldGetBitLength, 8);
    EXPECT_EQ(demandedPrecision(zx, nullptr, 0, &c), 8);
    // One variable went through all three queries, so none of them may have set the compare mark.
    EXPECT_EQ(c, 0);
}

TEST_F(Extensions, AnAddressReadsTheWholeRegisterAndACompareMarksItself)
{
    ILNode* load = assign(ref(true, R2), mem(IL_LOAD, R1, 1));
    ILNode* comp = typed(binary(IL_INT_COMP, ref(false, R2), ref(false, R3)));
    ILNode* test = assign(ref(true, KXREG_SR, 0), comp);
    run({load, test});
    int32_t c = 0;
    // The load is one byte wide, but the leaf asked about is its base register, and an address
    // needs all 32 bits.
    EXPECT_EQ(of_use(IL_Op(IL_Op(load, 2), 1), &c), 32);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(of_use(IL_Op(comp, 1), &c), 32);
    // The mark was still 0 after the address query, so it is the compare that set it; the caller
    // can thus tell a compare's 32 bits from an address's.
    EXPECT_EQ(c, 1);
    // The option is a global, so its old value is put back for the tests that follow; the EXPECT
    // in between does not leave the function on failure.
    const int32_t keep = opt_lopt_mode64bit;
    opt_lopt_mode64bit = 1;
    EXPECT_EQ(of_use(IL_Op(IL_Op(load, 2), 1)), 64);
    opt_lopt_mode64bit = keep;
}

TEST_F(Extensions, ACopyAsksItsOnlyUse)
{
    /* r2 := r1; store 1 byte of r2: the copy of r1 reads 8 bits */
    ILNode* copy = assign(ref(true, R2), typed(unary(IL_INT_COPY, ref(false, R1))));
    run({copy, assign(mem(IL_STORE, R4, 1), ref(false, R2))});
    // The leaf is the copy's R1. The answer has to come through R2 to its single use, the one-byte
    // store, which is why the statements are placed first.
    EXPECT_EQ(of_use(IL_Op(IL_Op(copy, 2), 1)), 8);
}

TEST_F(Extensions, AByteSignExtensionShiftedOutDemandsItsByte)
{
    /* r2 := sext1(r1); r3 := r2 << 24; r0 := r3 */
    ILNode* sx = typed(unary(IL_SIGN_EXTEND, ref(false, R1)));
    Lil_SetField(sx, LF_SourceByteSize, 1);
    // The shift reads R2, which the sign extension defines; both nodes are handed to the query as
    // the user and the extension it is asked for.
    ILNode* shift = typed(binary(IL_LEFT_SHIFT, ref(false, R2), imm(24)));
    run({assign(ref(true, R2), sx), assign(ref(true, R3), shift),
         assign(ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R3))))});
    const int32_t keep_over = opt_lopt_sign_extend_removal_over_left_shift,
                  keep_before = opt_lopt_sign_extend_removal_before_left_shift;
    int32_t c = 0;
    /* the shift asks its user, the return, which reads every bit */
    EXPECT_EQ(demandedPrecision(shift, sx, 0, &c), LOPT_ALL_BITS - 24);
    opt_lopt_sign_extend_removal_over_left_shift = 1;
    opt_lopt_sign_extend_removal_before_left_shift = 1;
    // With both options on, the answer is the 32 - 24 = 8 bits that the shift keeps, which is the
    // byte being extended, and no longer follows from the shift's user.
    EXPECT_EQ(demandedPrecision(shift, sx, 0, &c), 8);
    opt_lopt_sign_extend_removal_over_left_shift = keep_over;
    opt_lopt_sign_extend_removal_before_left_shift = keep_before;
}

TEST_F(Extensions, ALoadOfAtMostTheBitsIsANarrowSource)
{
    ILNode* uses[3];
    std::vector<ILNode*> stmts;
    const int32_t sizes[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        // All three loads write R2, but each is followed at once by the copy that reads it, so
        // each use is reached by its own load and not by a neighbour's.
        stmts.push_back(assign(ref(true, R2), mem(IL_LOAD, R1, sizes[i])));
        ILNode* c = assign(ref(true, R3 + i), typed(unary(IL_INT_COPY, ref(false, R2))));
        uses[i] = IL_Op(IL_Op(c, 2), 1);
        stmts.push_back(c);
    }
    // The run helper takes an initializer list, and these statements were collected in a loop, so
    // they are placed and registered one by one here. The flow data is set up only after the last
    // one is in the block.
    for (ILNode* st : stmts) {
        BBlock_InsertStmt(nullptr, st, block('A'), 0);
        Register_RefPoints_Of_Tree(st);
    }
    Init_Dflow_For_Scope_On_Low();
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    EXPECT_EQ(getLoadDestination(uses[0], 16), 1);
    EXPECT_EQ(getLoadDestination(uses[1], 16), 1);
    // Four bytes are 32 bits, more than the 16 asked for, while 8 and 16 are not.
    EXPECT_EQ(getLoadDestination(uses[2], 16), 0);
}

/* The callee extends a narrow result to its declared type: an extension
 * of the result that keeps no fewer bits of the same kind changes nothing. */
TEST_F(Extensions, ACallResultIsExtendedByItsDeclaredType)
{
    // An extension is redundant if it gives back each value the declared type can hold. An
    // unsigned char, 0 to 255, has bit 15 clear, so a halfword sign extension keeps it, but a byte
    // sign extension makes 200 into -56. A byte zero extension makes a signed char's -1 into 255,
    // and a byte sign extension makes a short's 384 into -128.
    struct Case {
        const char* name;
        int32_t result;     /* the call's type */
        int32_t sign_bytes; /* a SIGN_EXTEND of so many bytes, or 0 */
        int32_t pos, len;   /* else a BITFIELD_GET */
        bool inline_call;
        int32_t expected;
    } cases[] = {
        {"signed char, byte sign extension", ATTR_SIGNED_INT_1, 1, 0, 0, false, 1},
        {"signed char, halfword sign extension", ATTR_SIGNED_INT_1, 2, 0, 0, false, 1},
        {"short, halfword sign extension", ATTR_SIGNED_INT_2, 2, 0, 0, false, 1},
        {"short, byte sign extension", ATTR_SIGNED_INT_2, 1, 0, 0, false, 0},
        {"unsigned char, halfword sign extension", ATTR_UNSIGNED_INT_1, 2, 0, 0, false, 1},
        {"unsigned char, byte sign extension", ATTR_UNSIGNED_INT_1, 1, 0, 0, false, 0},
        {"unsigned char, byte zero extension", ATTR_UNSIGNED_INT_1, 0, 24, 8, false, 1},
        {"unsigned char, halfword zero extension", ATTR_UNSIGNED_INT_1, 0, 16, 16, false, 1},
        {"unsigned short, halfword zero extension", ATTR_UNSIGNED_INT_2, 0, 16, 16, false, 1},
        {"unsigned short, byte zero extension", ATTR_UNSIGNED_INT_2, 0, 24, 8, false, 0},
        {"signed char, byte zero extension", ATTR_SIGNED_INT_1, 0, 24, 8, false, 0},
        {"int, byte sign extension", ATTR_SIGNED_INT_4, 1, 0, 0, false, 0},
        {"pointer, byte zero extension", ATTR_POINTER, 0, 24, 8, false, 0},
        {"expanded as machine code", ATTR_SIGNED_INT_1, 1, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all of them run within this one test.
        SCOPED_TRACE(c.name);
        ILNode* ext = typed(unary(c.sign_bytes ? IL_SIGN_EXTEND : IL_BITFIELD_GET, ref(false, R0)));
        if (c.sign_bytes) {
            Lil_SetField(ext, LF_SourceByteSize, c.sign_bytes);
        } else {
            Lil_SetField(ext, LF_BitfieldGetBitPosition, c.pos);
            Lil_SetField(ext, LF_BitfieldGetBitLength, c.len);
        }
        ILNode* call = typed(IL_NewNode(IL_MACHINE_CALL), c.result);
        // For a call expanded as machine code the declared type promises nothing, so the case that
        // would otherwise give 1 must give 0.
        Lil_SetField(call, LF_IsInline, c.inline_call ? 1 : 0);
        EXPECT_EQ(checkExtendRemovalForLilCall(ext, call), c.expected);
    }
}

/* An argument and a result: every bit, unless the convention has the other
 * side extend them. */
TEST_F(Extensions, ArgumentsAndResultsDemandTheirTypesBitsOnlyUnderTheirOptions)
{
    int32_t compare = 0;
    // The leaf under the argument node is typed as a signed halfword; this type is where the 16
    // bits below come from.
    ILNode* arg = unary(IL_ARG_REG, typed(ref(false, R4), ATTR_SIGNED_INT_2));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    EXPECT_EQ(demandedPrecision(arg, nullptr, 0, &compare), LOPT_ALL_BITS);
    EXPECT_EQ(demandedPrecision(ret, nullptr, 0, &compare), LOPT_ALL_BITS);
    const int32_t old = opt_lopt_sign_extend_removal_for_parameter;
    opt_lopt_sign_extend_removal_for_parameter = 1;
    // Two bytes make 16 bits. The return node is asked only with the option off.
    EXPECT_EQ(demandedPrecision(arg, nullptr, 0, &compare), 16);
    opt_lopt_sign_extend_removal_for_parameter = old;
}

} // namespace

#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"

namespace {

TEST_F(Extensions, ARevisedImmediateAnywhereInTheTreeIsFound)
{
    EXPECT_EQ(treeHasReviseImmediate(nullptr), 0);
    // Both nonzero values of the field must count. The immediate sits two levels below the
    // assignment, so looking at the statement's own operands would not find it.
    for (int32_t revise : {1, 2}) {
        ILNode* k = imm(8);
        Lil_SetField(k, LF_NeedRevise, revise);
        EXPECT_EQ(treeHasReviseImmediate(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), k)))), 1);
    }
    // The same tree with the field left alone: an immediate by itself is not enough.
    EXPECT_EQ(treeHasReviseImmediate(assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), imm(8))))), 0);
}

/* A branch table anywhere under a statement is found from the statement and
 * from its block's statement list; a node of no operand shape is an
 * internal error, not an answer. */
TEST_F(Extensions, ABranchTableAnywhereInTheTreeIsFound)
{
    EXPECT_EQ(treeHasBranchTable(nullptr), 0);
    ILNode* plain = assign(ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R1), imm(8))));
    ILNode* table = IL_NewNode(IL_BRANCH_TABLE);
    ILNode* holder = assign(ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R1))));
    statements({plain, holder});
    EXPECT_EQ(treeHasBranchTable(plain), 0);
    EXPECT_EQ(treeHasBranchTable(block('A')->Stmt), 0);
    // The leaf is kept so that it can be put back once the table has been looked for.
    ILNode* copied = IL_Op(IL_Op(holder, 2), 1);
    IL_SetOp(IL_Op(holder, 2), 1, table);
    IL_SetParent(table, IL_Op(holder, 2));
    EXPECT_EQ(treeHasBranchTable(holder), 1);
    EXPECT_EQ(treeHasBranchTable(block('A')->Stmt), 1);
    // Although plain stands in the same block as the table, asking from the statement covers only
    // its own tree; asking from the block's list above covers its statements.
    EXPECT_EQ(treeHasBranchTable(plain), 0);
    IL_SetOp(IL_Op(holder, 2), 1, copied);
    // Each EXPECT_DEATH runs in a child process, so both queries can be checked in turn.
    EXPECT_DEATH(treeHasBranchTable(IL_NewNode(IL_LINK_VARIABLE_CHILD)), "");
    EXPECT_DEATH(treeHasReviseImmediate(IL_NewNode(IL_LINK_VARIABLE_CHILD)), "");
}

TEST_F(Extensions, RegistersOfLeavesDifferOnlyWhenBothAreBound)
{
    ILNode* r0 = ref(false, R0);
    ILNode* r1 = ref(false, R1);
    ILNode* unbound = IL_NewNode(IL_LIL_TEMP);
    EXPECT_EQ(getRegNoOfLilLeaf(r1), R1);
    EXPECT_EQ(getRegNoOfLilLeaf(imm(3)), 0);
    // A leaf without a register is not known to differ, so the answer is 0. Zero therefore does
    // not mean that the registers are the same.
    EXPECT_EQ(isDifferentRegNo(r0, unbound), 0);
    EXPECT_EQ(isDifferentRegNo(r0, r1), 1);
    // Whether a leaf defines or uses the register plays no part in either comparison.
    EXPECT_EQ(isDifferentRegNo(r1, ref(true, R1)), 0);
    EXPECT_EQ(isSameRequiredReg(r1, ref(true, R1)), 1);
    // The register number is equal here and only the third argument of ref differs, so
    // isSameRequiredReg compares more than the number.
    EXPECT_EQ(isSameRequiredReg(ref(false, KXREG_SR, 0), ref(false, KXREG_SR, 2)), 0);
    EXPECT_EQ(isSameRequiredReg(r0, r1), 0);
}

} // namespace
