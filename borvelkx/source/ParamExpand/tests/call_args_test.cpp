/* Rewrites of call results and argument operands. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/call_args.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"

namespace {

// Checks the rewrites that give call results and argument operands a place in memory where one is
// needed. Expressions are built by shape, placed as the source of an assignment and made current,
// then passed to one rewrite. The main measure is the number of statements in the block: a value
// stored in a variable adds one before the current statement, while a literal or an untouched
// operand adds none.
constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

struct CallArgsTest : IrFixture {
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        body = BBlock_New();
        // The tests start with a processor setting under which a double comes back in a register.
        // The first test sets it to 0 to see the other result, and TearDown clears it in any case.
        opt_back_kx_cpu = 4;
        opt_param_is_64bit_return = 1;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = 0;
        // The 64-bit return option goes back to 1, the value SetUp gives it, because a table in
        // the first test leaves it at whatever its last row used.
        opt_param_is_64bit_return = 1;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    enum Shape { INT, LLONG, DBL, QUAD, STRUCT8, STRUCT12 };
    // The attribute word is read differently by kind. Integers have a shifted size and a sign bit,
    // structures the plain byte count, and floating types a small code, where 1 is the double and
    // 2 the 16-byte real.
    static void type(ILNode* n, Shape s)
    {
        switch (s) {
        case INT: IL_SetNodeType(n, sized(4), kInteger); break;
        case LLONG: IL_SetNodeType(n, sized(8), kInteger); break;
        case DBL: IL_SetNodeType(n, 1, ATTR_KIND_FLOAT); break;
        case QUAD: IL_SetNodeType(n, 2, ATTR_KIND_FLOAT); break;
        case STRUCT8: IL_SetNodeType(n, 8, kInteger | TYPECODE_IS_STRUCTURE); break;
        case STRUCT12: IL_SetNodeType(n, 12, kInteger | TYPECODE_IS_STRUCTURE); break;
        }
    }
    static ILNode* of(int kind, Shape s)
    {
        ILNode* n = IL_NewNode(kind);
        type(n, s);
        return n;
    }
    /* Puts an expression as the source of x = expr in the body and makes it current. */
    ILNode* in_statement(ILNode* expr, Shape s)
    {
        ILNode* stmt = binary(IL_ASSIGN, of(IL_ID, s), expr);
        BBlock_InsertStmt(nullptr, stmt, body, 0);
        // Variables are inserted relative to the current statement, so the new statement must be
        // current before an operand in it is expanded.
        SetCurrentStmtHead(IL_GetStmtHead(stmt));
        return stmt;
    }
    int statements() const { return body->Stmt ? IL_ListLength(body->Stmt) : 0; }
};

TEST_F(CallArgsTest, CallsReturningThroughMemoryAreStoredUnlessAssigned)
{
    // The limit for structures is 8 bytes: 12 go through memory, 8 do not. A long long has 8 bytes
    // too but is stored as long as the 64-bit return option is on.
    const struct {
        const char* what;
        Shape shape;
        bool is_64bit_return;
        bool stored;
    } cases[] = {
        {"16-byte real", QUAD, true, true},          {"long long", LLONG, true, true},
        {"long long, 64-bit return off", LLONG, false, false}, {"int", INT, true, false},
        {"12-byte structure", STRUCT12, true, true}, {"8-byte structure", STRUCT8, true, false},
        {"double with double registers", DBL, true, false},
    };
    for (const auto& c : cases) {
        opt_param_is_64bit_return = c.is_64bit_return;
        /* as the source of an assignment: left alone */
        ILNode* direct = of(IL_CALL, c.shape);
        ILNode* stmt = in_statement(direct, c.shape);
        ExpandCallWithLongReturnValue(direct);
        // A call that is the whole source of an assignment already has a target that can receive
        // the result, so even the 16-byte real must stay the same node.
        EXPECT_EQ(IL_Op(stmt, 2), direct) << c.what;
        /* as an operand of an addition */
        ILNode* call = of(IL_CALL, c.shape);
        ILNode* add = binary(IL_ADD, call, of(IL_ID, c.shape));
        type(add, c.shape);
        in_statement(add, c.shape);
        // The count is taken after the test statement has been inserted, so the difference is the
        // work of the rewrite alone.
        const int before = statements();
        ExpandCallWithLongReturnValue(call);
        EXPECT_EQ(statements() - before, c.stored ? 1 : 0) << c.what;
        EXPECT_EQ(IL_Kind(IL_Op(add, 1)), c.stored ? IL_ID : IL_CALL) << c.what;
    }
    // The same double that stayed in a register in the table counts as returned through memory
    // once the processor setting is 0.
    opt_back_kx_cpu = 0;
    EXPECT_TRUE(hasLongReturnValue(of(IL_CALL, DBL)));
    EXPECT_EXIT(hasLongReturnValue(of(IL_ID, INT)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(ExpandCallWithLongReturnValue(of(IL_ADD, INT)), ::testing::ExitedWithCode(11), "");
}

TEST_F(CallArgsTest, ArgumentsPassedByReferenceNeedAnAddress)
{
    /* a constant gets a literal, a sum a variable */
    ILNode* constant = PE_MakeIntConst(ATTR_SIGNED_INT_4, 3);
    ILNode* const_arg = unary(IL_ARG, constant);
    IL_SetWord32(const_arg, PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF);
    ILNode* sum = binary(IL_ADD, of(IL_ID, INT), of(IL_ID, INT));
    type(sum, INT);
    ILNode* sum_arg = unary(IL_ARG, sum);
    IL_SetWord32(sum_arg, PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, const_arg);
    IL_ListAppend(list, sum_arg);
    ILNode* call = of(IL_CALL, INT);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    in_statement(call, INT);
    const int before = statements();
    // The constant goes through both rewrites and keeps its node, because a literal in memory
    // provides the address. The later check for before + 1 also proves that no statement was added
    // for it.
    ExpandActualAddressParamOfExp(const_arg);
    ExpandIntConstArg(const_arg);
    EXPECT_EQ(IL_Op(const_arg, 1), constant);
    ExpandActualAddressParamOfExp(sum_arg);
    EXPECT_EQ(statements(), before + 1);
    EXPECT_EQ(IL_Kind(IL_Op(sum_arg, 1)), IL_ID);
    /* by value nothing changes */
    ILNode* value_arg = unary(IL_ARG, binary(IL_ADD, of(IL_ID, INT), of(IL_ID, INT)));
    // This argument has no flags set, so it is passed by value and its sum needs no address.
    ExpandActualAddressParamOfExp(value_arg);
    EXPECT_EQ(IL_Kind(IL_Op(value_arg, 1)), IL_ADD);
    /* a value argument over 8 bytes is passed by reference */
    ILNode* big = of(IL_ARG, STRUCT12);
    // The limit is more than 8 bytes: 12 turns the argument into one passed by reference, exactly
    // 8 leaves it by value.
    ExpandLongActualValueParam(big);
    EXPECT_TRUE(Arg_IsPassedByRef(big));
    ILNode* small = of(IL_ARG, STRUCT8);
    ExpandLongActualValueParam(small);
    EXPECT_FALSE(Arg_IsPassedByRef(small));
    EXPECT_EXIT(ExpandIntConstArg(of(IL_ID, INT)), ::testing::ExitedWithCode(11), "");
}

TEST_F(CallArgsTest, OmittedArgumentsBecomeZero)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    // The argument starts as by reference and defined. With nothing supplied there is no object to
    // write to, so both flags have to give way to a plain used value, a 4-byte signed zero.
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF | ARG_IS_DEFD);
    ExpandOmittedArgument(arg);
    ILNode* zero = IL_Op(arg, 1);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(IL_Kind(zero), IL_CONST);
    EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(zero, IL_WORD_SYMBOL)), 0u);
    EXPECT_EQ(Arg_Flags(arg), (uint32_t)ARG_IS_USED);
    EXPECT_EQ(PE_NodeAttrCode(arg), ATTR_SIGNED_INT_4);
    /* an omitted character argument is left for the length expansion */
    ILNode* text = IL_NewNode(IL_ARG);
    IL_SetNodeType(text, 8, ATTR_KIND_STRING);
    ExpandOmittedArgument(text);
    EXPECT_EQ(IL_Op(text, 1), nullptr);
}

TEST_F(CallArgsTest, OperandsThatRuntimeRoutinesTakeFromMemory)
{
    /* a double power with an int constant exponent keeps its operands */
    ILNode* exponent = PE_MakeIntConst(ATTR_SIGNED_INT_4, 2);
    // The base is a sum and has no address, yet it is not stored, because the integer constant
    // exponent keeps this power away from the routine that reads its operands from memory.
    ILNode* pow = binary(IL_POW, binary(IL_ADD, of(IL_ID, DBL), of(IL_ID, DBL)), exponent);
    type(pow, DBL);
    type(IL_Op(pow, 1), DBL);
    in_statement(pow, DBL);
    int before = statements();
    ExpandChildHasNotAddress(pow);
    EXPECT_EQ(statements(), before);
    /* with a computed exponent both operands without an address are stored */
    ILNode* base = binary(IL_ADD, of(IL_ID, DBL), of(IL_ID, DBL));
    type(base, DBL);
    ILNode* computed = binary(IL_ADD, of(IL_ID, INT), of(IL_ID, INT));
    type(computed, INT);
    ILNode* pow2 = binary(IL_POW, base, computed);
    type(pow2, DBL);
    in_statement(pow2, DBL);
    before = statements();
    ExpandChildHasNotAddress(pow2);
    // One statement for the base and one for the exponent, after which both operands are IDs that
    // have an address.
    EXPECT_EQ(statements(), before + 2);
    EXPECT_EQ(IL_Kind(IL_Op(pow2, 1)), IL_ID);
    EXPECT_EQ(IL_Kind(IL_Op(pow2, 2)), IL_ID);
    /* a constant operand gets a literal instead of a variable */
    ILNode* pow3 = binary(IL_POW, PE_MakeIntConst(ATTR_SIGNED_INT_4, 10), of(IL_ID, INT));
    type(pow3, INT);
    in_statement(pow3, INT);
    before = statements();
    ExpandChildHasNotAddress(pow3);
    EXPECT_EQ(statements(), before);
    EXPECT_EQ(IL_Kind(IL_Op(pow3, 1)), IL_CONST);
    /* a division needs nothing; an addition is not asked about */
    ILNode* div = binary(IL_DIV, binary(IL_ADD, of(IL_ID, INT), of(IL_ID, INT)), of(IL_ID, INT));
    ExpandChildHasNotAddress(div);
    EXPECT_EQ(IL_Kind(IL_Op(div, 1)), IL_ADD);
    EXPECT_EXIT(ExpandChildHasNotAddress(of(IL_ADD, INT)), ::testing::ExitedWithCode(11), "");
}

} // namespace
