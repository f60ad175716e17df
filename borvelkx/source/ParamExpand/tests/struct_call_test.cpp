/* Results returned through memory: which assignments and calls are rewritten,
 * the hidden argument they get, and the callee's result parameter. */
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/struct_call.h"

namespace {

// Checks both sides of returning a result through memory. For the caller, assignment() puts a
// statement dest = call(int) into a body block, and PE_AssignCallResultInPlace either leaves it
// alone or replaces it by the bare call with the destination's address as a new first argument.
// For the callee, PE_ResultToFirstParam turns the result symbol into parameter 0 and leaves a void
// result. The choice depends on the shape of the value, the flags of the call and global options,
// which SetUp sets before each test and TearDown puts back.
struct StructCallTest : IrFixture {
    std::string target = "PPC";
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        body = BBlock_New();
        // The options point into the characters of target, so that member must stay alive and
        // unchanged while they are set; TearDown clears them before the fixture goes away.
        opt_param_target = opt_storage_target = target.data();
        opt_lilgen_kxc_dynamic_stack = 0;
        opt_back_kx_cpu = 4;
        opt_param_is_64bit_return = 1;
    }
    void TearDown() override
    {
        opt_param_target = opt_storage_target = nullptr;
        opt_lilgen_kxc_dynamic_stack = 1;
        opt_back_kx_cpu = 0;
        opt_param_is_64bit_return = 1;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    enum Shape { INT, LLONG, DBL, FIXED2, STRUCT8 };
    static ILNode* of(int kind, Shape s)
    {
        ILNode* n = IL_NewNode(kind);
        switch (s) {
        case INT: IL_SetNodeType(n, sized(4), ATTR_KIND_INTEGER); break;
        case LLONG: IL_SetNodeType(n, sized(8), ATTR_KIND_INTEGER); break;
        // For floating point the attribute is a code, not a shifted byte size: 1 is a double.
        case DBL: IL_SetNodeType(n, 1, ATTR_KIND_FLOAT); break;
        case FIXED2: IL_SetNodeType(n, sized(2), ATTR_KIND_FIXED); break;
        // A structure keeps its byte size unshifted in the attribute, unlike the integers built
        // with sized().
        case STRUCT8: IL_SetNodeType(n, 8, (uint32_t)ATTR_KIND_STRING | TYPECODE_IS_STRUCTURE); break;
        }
        return n;
    }
    /* dest = call(int) as a statement of the body, the statement made current. */
    ILNode* assignment(Shape s, ILNode* call)
    {
        // The list replaces operand 1 of the call and always holds exactly one int argument; the
        // list lengths expected by the tests start from that 1.
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        ILNode* arg = unary(IL_ARG, of(IL_CONST, INT));
        IL_SetNodeType(arg, sized(4), ATTR_KIND_INTEGER);
        IL_ListAppend(list, arg);
        IL_SetOp(call, 1, list);
        IL_SetParent(list, call);
        ILNode* stmt = binary(s == STRUCT8 ? IL_STR_ASSIGN : IL_ASSIGN, of(IL_ID, s), call);
        BBlock_InsertStmt(nullptr, stmt, body, 0);
        SetCurrentStmtHead(IL_GetStmtHead(stmt));
        return stmt;
    }
};

TEST_F(StructCallTest, AssignmentsOfCallsBecomeCallsWithTheDestinationsAddress)
{
    // The two double rows differ only in the processor, which shows that it decides for them. The
    // last two rows use shapes that are rewritten elsewhere in the table, so there the call flags
    // alone keep the assignment.
    const struct {
        const char* what;
        Shape shape;
        int cpu;
        uint32_t call_flags;
        bool rewritten;
    } cases[] = {
        {"8-byte structure", STRUCT8, 4, 0, true},
        {"long long", LLONG, 4, 0, true},
        {"double without double registers", DBL, 0, 0, true},
        {"double with double registers", DBL, 4, 0, false},
        {"int", INT, 4, 0, false},
        {"16-bit fixed point", FIXED2, 4, 0, false},
        {"long long of an inlined call", LLONG, 4, CALL_IS_INLINE, false},
        {"call with flag bit 0", STRUCT8, 4, 1, false},
    };
    for (const auto& c : cases) {
        opt_back_kx_cpu = c.cpu;
        ILNode* call = of(IL_CALL, c.shape);
        IL_SetWord32(call, PE_WORD_CALL_FLAGS, (int32_t)c.call_flags);
        ILNode* stmt = assignment(c.shape, call);
        // Head and destination are fetched beforehand, because a rewritten assignment no longer
        // links the head to the destination.
        ILNode* head = IL_GetStmtHead(stmt);
        ILNode* destination = IL_Op(stmt, 1);
        PE_AssignCallResultInPlace(stmt);
        if (!c.rewritten) {
            EXPECT_EQ(IL_Op(head, 1), stmt) << c.what;
            continue;
        }
        ASSERT_EQ(IL_Op(head, 1), call) << c.what;
        // The value now arrives through memory, so the call itself yields nothing.
        EXPECT_EQ(Attr_KindOfType(IL_GetNodeType(call)), ATTR_KIND_VOID) << c.what;
        ILNode* list = IL_Op(call, 1);
        // The one int argument plus the hidden address make 2.
        ASSERT_EQ(IL_ListLength(list), 2) << c.what;
        ILNode* hidden = IL_ListFirst(list);
        EXPECT_EQ(IL_Op(hidden, 1), destination) << c.what;
        EXPECT_EQ(Arg_Flags(hidden), (uint32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD)) << c.what;
        /* the address travels on the stack; the int keeps R4 */
        EXPECT_EQ(Arg_RegNo(hidden), 0) << c.what;
        // The register field is one above the register's number, so R4 reads as 5 and 0 is left to
        // mean no register.
        EXPECT_EQ(Arg_RegNo(IL_NextElement(hidden)), 5) << c.what;
        // Only the 4-byte address takes up stack space; the int adds nothing.
        EXPECT_EQ(ArgList_StackSize(list), 4) << c.what;
    }
}

TEST_F(StructCallTest, ReturnTypeArgumentIsDroppedAndSixtyFourBitSwitch)
{
    ILNode* call = of(IL_CALL, STRUCT8);
    assignment(STRUCT8, call);
    ILNode* list = IL_Op(call, 1);
    // Declares the only argument, the int, to be the return-type argument. The rewrite drops it
    // and adds the address, so the length goes from 1 to 0 to 1, and the flag has to go too or the
    // address would be taken for a return type.
    IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
    PE_AssignCallResultInPlace(IL_Parent(call));
    EXPECT_EQ(IL_ListLength(list), 1); /* the return-type argument gave way to the address */
    EXPECT_FALSE(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE);

    // The same long long assignment is rewritten while this option is 1; with 0 it keeps its call
    // as operand 2.
    opt_param_is_64bit_return = 0;
    ILNode* wide = of(IL_CALL, LLONG);
    ILNode* stmt = assignment(LLONG, wide);
    PE_AssignCallResultInPlace(stmt);
    EXPECT_EQ(IL_Op(stmt, 2), wide);
}

TEST_F(StructCallTest, ResultSymbolBecomesTheFirstParameter)
{
    DictSymbol* a = PE_NewCompilerSymbol(CLASS_AUTO, PE_CHAIN_NONE);
    // Class, chain and by-value flag are deliberately not those of a result parameter, so the
    // checks below can see each of them change.
    DictSymbol* result = PE_NewCompilerSymbol(CLASS_EXTERN_DEF, PE_CHAIN_AUTO);
    result->TypeInfo |= TI_IS_STRUCT;
    result->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    DictSymbol* params[] = {a, nullptr};
    func.DefParams = params;
    func.NumOfParams = 1;
    func.ReturnSymbol = result;
    PE_ResultToFirstParam(&func);
    ASSERT_EQ(func.NumOfParams, 2);
    EXPECT_EQ(func.DefParams[0], result);
    EXPECT_EQ(func.DefParams[1], a);
    EXPECT_EQ(Sym_Kind(result), KIND_PARAMETER);
    EXPECT_EQ(Sym_Class(result), CLASS_AUTO);
    // What is passed is the address of the result area, so the by-value mark must be gone.
    EXPECT_FALSE(result->SymbolFlags & SF_IS_PASSED_BY_VALUE);
    EXPECT_EQ(func.ReturnSymbol, PE_VoidSymbol());
    // Left on this list, the symbol would be a parameter and a local variable at once.
    for (const DictSymbol* s = func.AutoSymbolList; s; s = s->Next)
        EXPECT_NE(s, result);
    /* the void result it has now stays */
    PE_ResultToFirstParam(&func);
    EXPECT_EQ(func.NumOfParams, 2);
}

TEST_F(StructCallTest, MovedResultIsANewSymbolWhenOptimizing)
{
    for (const int optimize : {0, 1}) {
        opt_back_is_optimize = optimize;
        DictSymbol* result = PE_NewCompilerSymbol(CLASS_EXTERN_DEF, PE_CHAIN_AUTO);
        result->TypeInfo |= TI_IS_STRUCT;
        // The zeroed record has no parameters and a null list, so this also covers a function
        // whose list must be created from nothing.
        FunctionRecord f{};
        f.ReturnSymbol = result;
        PE_ResultToFirstParam(&f);
        ASSERT_EQ(f.DefParams[0], result);
        // The data flow is told about the symbol only when optimizing: false is expected for 0 and
        // true for 1.
        EXPECT_EQ(Dflow_IsNewSymbol(result), optimize == 1) << "optimize " << optimize;
    }
    opt_back_is_optimize = 0;
}

TEST_F(StructCallTest, OtherNodesAreInternalErrors)
{
    EXPECT_EXIT(PE_ExpandStructCall(of(IL_ID, INT)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_ExpandStructReturn(of(IL_ID, INT)), ::testing::ExitedWithCode(11), "");
}

} // namespace
