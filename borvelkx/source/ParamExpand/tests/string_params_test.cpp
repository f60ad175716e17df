/* Hidden lengths of character arguments and dummies, and the hidden result
 * area of character-valued functions. */
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/string_params.h"

namespace {

// Builds calls and functions with character values and checks where the hidden lengths and the
// result area end up. ExpandCharacterArgLengths rewrites a call's argument list in place, while
// SetupCharacterDummyLengths and PE_StringResultToParams rewrite the parameter list of func; the
// placement of the lengths follows opt_param_length_end, which SetUp sets to 1 and some tests
// vary. Caller and callee match arguments to parameters by position, so both sides have to use the
// same order. The helpers make symbols with one-letter names, which lets describe print a whole
// expanded list as a short string.
struct StringParams : IrFixture {
    // Holds only the original parameters. After an expansion the tests read func.DefParams
    // instead, because the longer list does not fit in this array.
    std::vector<DictSymbol*> own;
    decltype(opt_param_length_end) saved_length_end = opt_param_length_end;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_length_end = opt_param_length_end;
        SetCurrentFunction(&func);
        opt_param_length_end = 1;
        opt_param_return_area_end = 0;
        opt_param_length_by_address = 0;
    }
    void TearDown() override
    {
        opt_param_length_end = saved_length_end;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static TypePair string_type(uint32_t length) { return {length, PE_TypeOfCode(ATTR_STRING).TypeCode}; }
    DictSymbol* symbol(const char* name, TypePair type)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Dict_SetSymbolType(&s->Attribute, type);
        Sym_SetKind(s, KIND_PARAMETER);
        return s;
    }
    static ILNode* id(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_ID);
        const TypePair t = Dict_GetSymbolType(&s->Attribute);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    // A null value leaves operand 1 empty, which is how an omitted argument is presented; the type
    // is still set, so the expansion can see that a character value was expected.
    static ILNode* arg(ILNode* value, TypePair type)
    {
        ILNode* a = IL_NewNode(IL_ARG);
        IL_SetNodeType(a, type.Attribute, type.TypeCode);
        if (value) {
            IL_SetOp(a, 1, value);
            IL_SetParent(value, a);
        }
        return a;
    }
    // Prints a constant as the low word of its value and other operands as the first letter of
    // their symbol's name. Operand 1 is read without a null check, so the list must be expanded
    // first: that step puts a constant 0 in place of an omitted argument.
    static std::string describe(const ILNode* list)
    {
        std::string out;
        for (ILNode* a : IL_Elements(list)) {
            const ILNode* v = IL_Op(a, 1);
            if (!out.empty())
                out += ",";
            if (IL_Kind(v) == IL_CONST)
                out += std::to_string(Csym_Low(IL_WordPtr<Csym>(v, IL_WORD_SYMBOL)));
            else
                out += std::string(IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL)->Ident->text, 1);
        }
        return out;
    }
};

/* g(a, b, i, omitted) with character a (3), b (5) and the omitted one. */
TEST_F(StringParams, LengthArgumentsOfACall)
{
    // With length_end 1 the lengths 3, 5 and 0 follow all the arguments in argument order, the
    // last 0 being the length of the omitted one; with 0 each length comes right after its own
    // argument. The integer i gets none in either case.
    struct Case {
        int length_end;
        bool return_type;
        const char* want;
    } cases[] = {
        {1, false, "a,b,i,0,3,5,0"},
        {0, false, "a,3,b,5,i,0,0"},
        {1, true, "a,b,i,0,3,5,0,r"},
    };
    for (const Case& k : cases) {
        opt_param_length_end = k.length_end;
        const TypePair int4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        // The expansion changes the list in place, so each case needs a new one.
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(list, arg(id(symbol("a", string_type(3))), string_type(3)));
        IL_ListAppend(list, arg(id(symbol("b", string_type(5))), string_type(5)));
        IL_ListAppend(list, arg(id(symbol("i", int4)), int4));
        IL_ListAppend(list, arg(nullptr, string_type(1)));
        if (k.return_type) {
            IL_ListAppend(list, arg(id(symbol("r", int4)), int4));
            // The flag marks r as the return-type argument, which must remain the last element;
            // the lengths therefore go in before it, giving 3,5,0,r.
            IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
        }
        ILNode* call = IL_NewNode(IL_CALL);
        IL_SetOp(call, 1, list);
        IL_SetParent(list, call);
        ExpandCharacterArgLengths(list);
        EXPECT_EQ(describe(list), k.want) << k.length_end << k.return_type;
    }
}

/* Dummies a (character of 4) and i: a new length parameter, placed after all
 * the parameters or right after a. */
TEST_F(StringParams, LengthParametersOfDummies)
{
    for (int length_end : {1, 0}) {
        opt_param_length_end = length_end;
        DictSymbol* a = symbol("a", string_type(4));
        DictSymbol* i = symbol("i", PE_TypeOfCode(ATTR_SIGNED_INT_4));
        own = {a, i};
        func.DefParams = own.data();
        func.NumOfParams = 2;
        SetupCharacterDummyLengths(&func);
        ASSERT_EQ(func.NumOfParams, 3);
        // The list is a, i, length when lengths go to the end (index 2) and a, length, i otherwise
        // (index 1).
        DictSymbol* length = func.DefParams[length_end ? 2 : 1];
        EXPECT_EQ(func.DefParams[0], a);
        EXPECT_EQ(func.DefParams[length_end ? 1 : 2], i);
        EXPECT_EQ(Sym_Kind(length), KIND_PARAMETER);
        // With opt_param_length_by_address at 0 the parameter holds the length itself, not its
        // address.
        EXPECT_TRUE(length->SymbolFlags & SF_IS_PASSED_BY_VALUE);
        EXPECT_EQ(PE_SymbolAttrCode(length), ATTR_SIGNED_INT_4);
    }
}

/* A character function gains the area and length parameters in front; its
 * result symbol becomes void. */
TEST_F(StringParams, ResultAreaOfACharacterFunction)
{
    DictSymbol* result = symbol("f", string_type(8));
    DictSymbol* x = symbol("x", PE_TypeOfCode(ATTR_SIGNED_INT_4));
    own = {x};
    func.DefParams = own.data();
    func.NumOfParams = 1;
    func.ReturnSymbol = result;
    const auto saved_optimize = opt_back_is_optimize;
    // Switched on because the check on Dflow_IsNewSymbol below depends on optimization being
    // enabled during the call.
    opt_back_is_optimize = 1;
    PE_StringResultToParams(&func);
    opt_back_is_optimize = saved_optimize;
    EXPECT_TRUE(Dflow_IsNewSymbol(result)); /* the data flow learns of the new parameter */
    ASSERT_EQ(func.NumOfParams, 3);
    // The final order is result, length, x: the former result symbol itself serves as the area
    // parameter, and its length comes directly after it, ahead of the one declared parameter.
    EXPECT_EQ(func.DefParams[0], result);
    EXPECT_EQ(Sym_Kind(result), KIND_PARAMETER);
    EXPECT_EQ(PE_SymbolAttrCode(func.DefParams[1]), ATTR_SIGNED_INT_4);
    EXPECT_EQ(func.DefParams[2], x);
    EXPECT_EQ(func.ReturnSymbol, PE_VoidSymbol());
}

} // namespace
