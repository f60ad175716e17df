/* The parameter expansion of whole functions built in memory. */
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"

namespace {

constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

struct ParamExpandTest : IrFixture {
    std::string target = "PPC";
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_param_target = opt_storage_target = target.data();
        opt_lilgen_kxc_dynamic_stack = 0;
        opt_back_kx_cpu = 4;
        body = BBlock_New();
        BBlock_DeleteEdge(pro, epi);
        BBlock_Connect(pro, body, EDGE_UNCOND);
        BBlock_Connect(body, epi, EDGE_UNCOND);
    }
    void TearDown() override
    {
        opt_param_target = opt_storage_target = nullptr;
        opt_lilgen_kxc_dynamic_stack = 1;
        opt_back_kx_cpu = 0;
        opt_param_mil_postdump = 0;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    static ILNode* int_node(int kind, int size = 4)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, sized(size), kInteger);
        return n;
    }
    static ILNode* arg(ILNode* value)
    {
        ILNode* a = unary(IL_ARG, value);
        const TypePair t = IL_GetNodeType(value);
        IL_SetNodeType(a, t.Attribute, t.TypeCode);
        return a;
    }
    /* g(args): a CALL of an int function. */
    static ILNode* call(std::initializer_list<ILNode*> args)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* a : args)
            IL_ListAppend(list, a);
        ILNode* c = int_node(IL_CALL);
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        return c;
    }
    ILNode* statement(ILNode* stmt)
    {
        BBlock_InsertStmt(nullptr, stmt, body, 0);
        return stmt;
    }
    int statements() const { return IL_ListLength(body->Stmt); }
};

TEST_F(ParamExpandTest, FiveIntArgumentsFourInRegistersOneStacked)
{
    std::vector<ILNode*> args;
    for (int i = 1; i <= 5; ++i)
        args.push_back(arg(PE_MakeIntConst(ATTR_SIGNED_INT_4, i)));
    ILNode* c = call({args[0], args[1], args[2], args[3], args[4]});
    statement(c);
    ParamExpandMain(&func);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Arg_RegNo(args[i]), 5 + i) << "argument " << i + 1;
        EXPECT_EQ(Arg_Location(args[i]), 0);
    }
    EXPECT_EQ(Arg_RegNo(args[4]), 0);
    EXPECT_EQ(Arg_Location(args[4]), 0);
    EXPECT_EQ(ArgList_StackSize(IL_Op(c, 1)), 4);
    EXPECT_EQ(func.MaxArgAreaSize, 4);
    EXPECT_EQ(statements(), 1);
}

TEST_F(ParamExpandTest, ArgumentsNeedingRuntimeCallsAreComputedFirst)
{
    /* g(a / b) with 64-bit operands: the division calls a runtime routine, so the
     * argument is computed into a variable before the call */
    ILNode* div = binary(IL_DIV, int_node(IL_ID, 8), int_node(IL_ID, 8));
    IL_SetNodeType(div, sized(8), kInteger);
    ILNode* a = arg(div);
    statement(call({a}));
    /* x = h() + 1 where h returns a 16-byte real: the call is stored first */
    ILNode* h = IL_NewNode(IL_CALL);
    IL_SetNodeType(h, 2, ATTR_KIND_FLOAT);
    ILNode* callee = IL_NewNode(IL_ID);
    IL_SetOp(h, 2, callee);
    IL_SetParent(callee, h);
    ILNode* one = IL_NewNode(IL_ID);
    IL_SetNodeType(one, 2, ATTR_KIND_FLOAT);
    ILNode* sum = binary(IL_ADD, h, one);
    IL_SetNodeType(sum, 2, ATTR_KIND_FLOAT);
    ILNode* x = IL_NewNode(IL_ID);
    IL_SetNodeType(x, 2, ATTR_KIND_FLOAT);
    statement(binary(IL_ASSIGN, x, sum));
    ParamExpandMain(&func);
    EXPECT_EQ(statements(), 4);
    EXPECT_EQ(IL_Kind(IL_Op(a, 1)), IL_ID);
    EXPECT_EQ(IL_Kind(IL_Op(sum, 1)), IL_ID);
    EXPECT_EQ(func.MaxArgAreaSize, 28); /* the 64-bit division's routine */
    /* the long-long argument itself is stacked */
    EXPECT_EQ(Arg_RegNo(a), 0);
}

/* s = f(c, i) with character s (10), f of length 10 and c (5): the call takes
 * the assignment's place as f(s, 10, c, i, 5), s passed by reference. */
TEST_F(ParamExpandTest, CharacterFunctionResultAndLengths)
{
    const uint32_t kString = PE_TypeOfCode(ATTR_STRING).TypeCode;
    auto string_node = [&](int kind, uint32_t length) {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, length, kString);
        return n;
    };
    auto named = [](ILNode* id, const char* name) {
        DictSymbol templ{};
        DictSymbol* sym = Dict_NewSymbol(&templ);
        sym->Ident = Dict_NewIdent(name);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, sym);
        return id;
    };
    ILNode* c = arg(named(string_node(IL_ID, 5), "c"));
    ILNode* i = arg(named(int_node(IL_ID), "i"));
    ILNode* f = call({c, i});
    IL_SetNodeType(f, 10, kString);
    ILNode* target = named(string_node(IL_ID, 10), "s");
    statement(binary(IL_STR_ASSIGN, target, f));
    const auto saved = opt_param_length_end;
    opt_param_length_end = 1;
    ParamExpandMain(&func);
    opt_param_length_end = saved;
    ASSERT_EQ(statements(), 1);
    const ILNode* stmt = IL_Op(IL_ListFirst(body->Stmt), 1);
    ASSERT_EQ(stmt, f);
    std::string got;
    for (ILNode* a : IL_Elements(IL_Op(f, 1))) {
        const ILNode* v = IL_Op(a, 1);
        got += IL_Kind(v) == IL_CONST ? std::to_string(Csym_Low(IL_WordPtr<Csym>(v, IL_WORD_SYMBOL)))
                                      : std::string(IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL)->Ident->text, 1);
        got += Arg_IsPassedByRef(a) ? "& " : " ";
    }
    EXPECT_EQ(got, "s& 10 c i 5 ");
}

/* a = g(x) with g array-valued: g(a, x), a by reference; the function whose
 * result symbol is an array gains it as first parameter and its RETURN loses
 * its value. */
TEST_F(ParamExpandTest, ArrayFunctionResult)
{
    ILNode* x = arg(int_node(IL_ID));
    ILNode* g = call({x});
    IL_SetNodeType(g, sized(4), kInteger | TYPECODE_IS_ARRAY);
    ILNode* a = int_node(IL_ID);
    IL_SetNodeType(a, sized(4), kInteger | TYPECODE_IS_ARRAY);
    statement(binary(IL_ASSIGN, a, g));
    ILNode* value = int_node(IL_ID);
    IL_SetNodeType(value, sized(4), kInteger | TYPECODE_IS_ARRAY);
    ILNode* ret = unary(IL_RETURN, value);
    statement(ret);
    DictSymbol templ{};
    DictSymbol* result = Dict_NewSymbol(&templ);
    result->TypeInfo |= TI_IS_ARRAY;
    DictSymbol* p = Dict_NewSymbol(&templ);
    DictSymbol* params[] = {p};
    func.DefParams = params;
    func.NumOfParams = 1;
    func.ReturnSymbol = result;
    ParamExpandMain(&func);
    EXPECT_EQ(Dflow_IsNewSymbol(result), opt_back_is_optimize != 0);
    EXPECT_EQ(IL_Op(IL_ListFirst(body->Stmt), 1), g);
    const ILNode* first = IL_ListFirst(IL_Op(g, 1));
    EXPECT_EQ(IL_Op(first, 1), a);
    EXPECT_EQ(Arg_Flags(first), ARG_IS_PASSED_BY_REF | ARG_IS_DEFD);
    EXPECT_EQ(IL_NextElement(first), x);
    EXPECT_EQ(IL_Op(ret, 1), nullptr);
    ASSERT_EQ(func.NumOfParams, 2);
    EXPECT_EQ(func.DefParams[0], result);
    EXPECT_EQ(func.DefParams[1], p);
    EXPECT_EQ(Sym_Kind(result), KIND_PARAMETER);
    EXPECT_EQ(func.ReturnSymbol, PE_VoidSymbol());
}

/* A C function returning a string literal or an array name returns their
 * address: the values stay in its RETURN statements. */
TEST_F(ParamExpandTest, ReturnedAddressesOfCFunctionsStay)
{
    ILNode* literal = IL_NewNode(IL_CONST);
    IL_SetNodeType(literal, 4, PE_TypeOfCode(ATTR_STRING).TypeCode);
    Csym* text = Dict_NewCsym(ATTR_STRING, 4);
    IL_SetWordPtr(literal, IL_WORD_SYMBOL, text);
    ILNode* name = int_node(IL_ID);
    IL_SetNodeType(name, sized(4), kInteger | TYPECODE_IS_ARRAY);
    ILNode* first = unary(IL_RETURN, literal);
    ILNode* second = unary(IL_RETURN, name);
    statement(first);
    statement(second);
    DictSymbol templ{};
    DictSymbol* result = Dict_NewSymbol(&templ);
    Dict_SetSymbolType(&result->Attribute, PE_TypeOfCode(ATTR_POINTER));
    Sym_SetDeclaredType(result, DT_POINTER);
    func.ReturnSymbol = result;
    ParamExpandMain(&func);
    EXPECT_EQ(IL_Op(first, 1), literal);
    EXPECT_EQ(IL_Op(second, 1), name);
    EXPECT_EQ(func.ReturnSymbol, result);
}

TEST_F(ParamExpandTest, MalformedTreesAreInternalErrors)
{
    ILNode* incomplete = IL_NewNode(IL_ASSIGN); /* no source */
    ILNode* target_id = int_node(IL_ID);
    IL_SetOp(incomplete, 1, target_id);
    IL_SetParent(target_id, incomplete);
    statement(incomplete);
    EXPECT_EXIT(ParamExpandMain(&func), ::testing::ExitedWithCode(11), "");
    opt_param_target = nullptr;
    BBlock_DeleteStmt(IL_ListFirst(body->Stmt), 1);
    EXPECT_EXIT(ParamExpandMain(&func), ::testing::ExitedWithCode(11), "");
}

TEST_F(ParamExpandTest, PostDumpAndPhaseSwitch)
{
    statement(call({arg(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))}));
    opt_param_mil_postdump = 1;
    testing::internal::CaptureStdout();
    ParamExpandMain(&func);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("<<ParamExpand PostDump>>"), std::string::npos);
    /* with param,run off the phase leaves the function alone */
    opt_param_run = 0;
    func.MaxArgAreaSize = -1;
    current_function = &func;
    ParamExpand();
    EXPECT_EQ(func.MaxArgAreaSize, -1);
    opt_param_run = 1;
}

} // namespace
