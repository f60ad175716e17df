/* The quad-precision routine table and the test of which nodes need a routine. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/quad_lib.h"

namespace {

struct QuadLib : IrFixture {
    static ILNode* typed(ILNode* n, int32_t code)
    {
        const TypePair t = PE_TypeOfCode(code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* value(int32_t code) { return typed(IL_NewNode(IL_TEMP), code); }
};

TEST(QuadLibTable, EveryNameIsFoundAndOthersAreNot)
{
    const char* names[] = {"_U_Qfabs", "_U_Qfcmp", "_U_Qfcnvff_dbl_to_quad", "_U_Qfcnvfxt_quad_to_quad",
                           "_U_Qfcnvxf_sgl_to_quad", "_U_Qfsub", "tk_$xmax5", "tk_$xmin5"};
    DictSymbol marks[std::size(names)]{};
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(LookupQuadLibSymbol(names[i]), nullptr) << names[i];
    for (size_t i = 0; i < std::size(names); ++i)
        SetQuadLibSymbol(names[i], &marks[i]);
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(LookupQuadLibSymbol(names[i]), &marks[i]) << names[i];
    for (const char* n : names)
        SetQuadLibSymbol(n, nullptr);
}

/* A name outside the table, looked up or set, and a second symbol for one
 * routine are internal errors. */
TEST(QuadLibTable, MisuseIsAnInternalError)
{
    const auto saved_print = opt_back_print_error;
    opt_back_print_error = 1; /* the message names the table's check */
    for (const char* other : {"_U_Qf", "_U_Qfneg", "tk_$xmax", "", "zzz"}) {
        EXPECT_EXIT(SetQuadLibSymbol(other, nullptr), testing::ExitedWithCode(11),
                    "QuadLibEntrySymbol") << other;
        EXPECT_EXIT(LookupQuadLibSymbol(other), testing::ExitedWithCode(11),
                    "QuadLibEntrySymbol") << other;
    }
    EXPECT_EXIT(LookupQuadLibSymbol(nullptr), testing::ExitedWithCode(11), "");
    DictSymbol first{}, second{};
    SetQuadLibSymbol("_U_Qfadd", &first);
    SetQuadLibSymbol("_U_Qfadd", nullptr); /* forgotten, it may be set anew */
    SetQuadLibSymbol("_U_Qfadd", &first);
    EXPECT_EXIT(SetQuadLibSymbol("_U_Qfadd", &second), testing::ExitedWithCode(11),
                "QuadLibEntrySymbol");
    EXPECT_EQ(LookupQuadLibSymbol("_U_Qfadd"), &first);
    SetQuadLibSymbol("_U_Qfadd", nullptr);
    opt_back_print_error = saved_print;
}

TEST_F(QuadLib, WhichNodesNeedARoutine)
{
    const struct {
        int kind;
        int32_t type, a, b; /* b 0: one operand */
        bool needed;
    } cases[] = {
        {IL_ADD, ATTR_FLOAT_16, ATTR_FLOAT_16, ATTR_FLOAT_16, true},
        {IL_ABS, ATTR_FLOAT_16, ATTR_FLOAT_16, 0, true},
        {IL_ADD, ATTR_FLOAT_8, ATTR_FLOAT_8, ATTR_FLOAT_8, false},
        {IL_MOD, ATTR_FLOAT_16, ATTR_FLOAT_16, ATTR_FLOAT_16, false},
        {IL_COMP, ATTR_SIGNED_INT_4, ATTR_FLOAT_16, ATTR_FLOAT_16, true},
        {IL_COMP, ATTR_SIGNED_INT_4, ATTR_FLOAT_8, ATTR_FLOAT_8, false},
        {IL_CONV, ATTR_FLOAT_16, ATTR_SIGNED_INT_4, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_4, ATTR_FLOAT_16, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_16, ATTR_FLOAT_8, 0, true},
        {IL_CONV, ATTR_FLOAT_4, ATTR_UNSIGNED_INT_8, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_8, ATTR_FLOAT_8, 0, false},
        {IL_CONV, ATTR_SIGNED_INT_16, ATTR_SIGNED_INT_4, 0, false},
    };
    for (const auto& c : cases) {
        ILNode* n = typed(IL_NewNode(c.kind), c.type);
        IL_SetOp(n, 1, value(c.a));
        if (c.b)
            IL_SetOp(n, 2, value(c.b));
        EXPECT_EQ(NeedsQuadLibCall(n), c.needed) << IL_KindName(c.kind) << " " << Attr_CodeName(c.type) << " "
                                                 << Attr_CodeName(c.a);
    }
    /* mixed operands of a 16-byte operation, and a redundant conversion */
    ILNode* mixed = typed(IL_NewNode(IL_MUL), ATTR_FLOAT_16);
    IL_SetOp(mixed, 1, value(ATTR_FLOAT_16));
    IL_SetOp(mixed, 2, value(ATTR_FLOAT_8));
    EXPECT_DEATH(NeedsQuadLibCall(mixed), "");
    ILNode* comp = typed(IL_NewNode(IL_COMP), ATTR_SIGNED_INT_4);
    IL_SetOp(comp, 1, value(ATTR_FLOAT_8));
    IL_SetOp(comp, 2, value(ATTR_FLOAT_16));
    EXPECT_DEATH(NeedsQuadLibCall(comp), "");
    ILNode* same = typed(IL_NewNode(IL_CONV), ATTR_FLOAT_16);
    IL_SetOp(same, 1, value(ATTR_FLOAT_16));
    EXPECT_DEATH(NeedsQuadLibCall(same), "");
}

struct QuadLibCalls : QuadLib {
    BBlock* body = nullptr;
    void SetUp() override
    {
        QuadLib::SetUp();
        opt_param_target = const_cast<char*>("PA"); /* the library's target */
        PE_ForgetVoidSymbol();
        SetCurrentFunction(&func);
        body = BBlock_InsertOnEdge(pro, epi);
    }
    void TearDown() override
    {
        SetCurrentStmtHead(nullptr);
        SetCurrentFunction(nullptr);
        opt_param_use_fortlib_for_quadmax_and_quadmin = 0;
        opt_param_target = opt_storage_target = nullptr;
        /* the kept symbols lived in this test's dictionary */
        for (const char* n : {"_U_Qfadd", "_U_Qfsub", "_U_Qfmpy", "_U_Qfdiv", "_U_Qfmax", "_U_Qfmin", "_U_Qfabs",
                              "_U_Qfcmp", "tk_$xmax5", "tk_$xmin5", "_U_Qfcnvfxt_quad_to_sgl",
                              "_U_Qfcnvfxt_quad_to_dbl", "_U_Qfcnvxf_quad_to_sgl", "_U_Qfcnvff_quad_to_sgl",
                              "_U_Qfcnvxf_quad_to_dbl", "_U_Qfcnvff_quad_to_dbl", "_U_Qfcnvxf_sgl_to_quad",
                              "_U_Qfcnvxf_dbl_to_quad", "_U_Qfcnvff_sgl_to_quad", "_U_Qfcnvff_dbl_to_quad",
                              "_U_Qfcnvxf_quad_to_quad", "_U_Qfcnvfxt_quad_to_quad", "_U_Qfcnvfxt_sgl_to_quad",
                              "_U_Qfcnvfxt_dbl_to_quad"})
            SetQuadLibSymbol(n, nullptr);
        QuadLib::TearDown();
    }
    /* The statement s into the body, as the walk's current statement. */
    void place(ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, body, 0);
        SetCurrentStmtHead(IL_GetStmtHead(s));
    }
    static std::string routine(const ILNode* call)
    {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    }
};

TEST_F(QuadLibCalls, ComparisonAsksTheRoutineAndTestsItsAnswer)
{
    const struct {
        int32_t relation;
        uint32_t condition;
    } cases[] = {{0, 17}, {1, 9}, {2, 26}, {3, 4}, {4, 21}, {5, 13}};
    for (const auto& c : cases) {
        ILNode* comp = typed(IL_NewNode(IL_COMP), ATTR_SIGNED_INT_4);
        IL_SetWord32(comp, 3, 0x30 | c.relation); /* the bits above the relation stay */
        ILNode* a = value(ATTR_FLOAT_16);
        ILNode* b = value(ATTR_FLOAT_16);
        IL_SetOp(comp, 1, a);
        IL_SetParent(a, comp);
        IL_SetOp(comp, 2, b);
        IL_SetParent(b, comp);
        place(unary(IL_IF, comp));
        ExpandQuadOperation(comp);
        EXPECT_EQ(IL_Word32(comp, 3), 0x30 | 2) << c.relation; /* NE */
        const ILNode* zero = IL_Op(comp, 2);
        ASSERT_EQ(IL_Kind(zero), IL_CONST);
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(zero, IL_WORD_SYMBOL)), 0u);
        const ILNode* call = IL_Op(comp, 1);
        ASSERT_EQ(IL_Kind(call), IL_LIB_CALL);
        EXPECT_EQ(routine(call), "_U_Qfcmp");
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(call)), ATTR_SIGNED_INT_4);
        const ILNode* args = IL_Op(call, 1);
        ASSERT_EQ(IL_ListLength(args), 3);
        const ILNode* code = IL_Op(IL_NextElement(IL_NextElement(IL_ListFirst(args))), 1);
        ASSERT_EQ(IL_Kind(code), IL_CONST);
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(code, IL_WORD_SYMBOL)), c.condition) << c.relation;
    }
}

TEST_F(QuadLibCalls, ArithmeticBecomesTheRoutinesCall)
{
    const struct {
        int kind;
        bool fortlib;
        const char* name;
    } cases[] = {
        {IL_ADD, false, "_U_Qfadd"}, {IL_SUB, false, "_U_Qfsub"},  {IL_MUL, false, "_U_Qfmpy"},
        {IL_DIV, false, "_U_Qfdiv"}, {IL_MAX, false, "_U_Qfmax"},  {IL_MAX, true, "tk_$xmax5"},
        {IL_MIN, true, "tk_$xmin5"}, {IL_ABS, false, "_U_Qfabs"},
    };
    DictSymbol* first_add = nullptr;
    for (const auto& c : cases) {
        opt_param_use_fortlib_for_quadmax_and_quadmin = c.fortlib;
        ILNode* op = typed(IL_NewNode(c.kind), ATTR_FLOAT_16);
        IL_SetOp(op, 1, value(ATTR_FLOAT_16));
        IL_SetParent(IL_Op(op, 1), op);
        if (c.kind != IL_ABS) {
            IL_SetOp(op, 2, value(ATTR_FLOAT_16));
            IL_SetParent(IL_Op(op, 2), op);
        }
        ILNode* assign = binary(IL_ASSIGN, value(ATTR_FLOAT_16), op);
        typed(assign, ATTR_FLOAT_16);
        place(assign);
        ExpandQuadOperation(op);
        ILNode* call = IL_Op(assign, 2);
        ASSERT_TRUE(call) << c.name;
        /* a 16-byte result may come back through a temporary */
        const ILNode* lib = IL_Kind(call) == IL_LIB_CALL ? call : nullptr;
        if (!lib)
            for (ILNode* h = IL_ListFirst(body->Stmt); h && !lib; h = IL_NextElement(h))
                for (const ILNode* n = IL_Op(h, 1); n && !lib; n = nullptr)
                    if (IL_Kind(n) == IL_ASSIGN && IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_LIB_CALL)
                        lib = IL_Op(n, 2);
        ASSERT_TRUE(lib) << c.name;
        EXPECT_EQ(routine(lib), c.name);
        EXPECT_EQ(IL_ListLength(IL_Op(lib, 1)), c.kind == IL_ABS ? 1 : 2) << c.name;
        /* one symbol per routine for the whole run */
        if (c.kind == IL_ADD) {
            first_add = IL_WordPtr<DictSymbol>(IL_Op(lib, 2), IL_WORD_SYMBOL);
            EXPECT_EQ(LookupQuadLibSymbol("_U_Qfadd"), first_add);
        }
    }
}

/* The library call a statement's right side became, directly or through the
 * temporaries the adaptations insert before it. */
const ILNode* LibCallIn(const BBlock* body)
{
    for (ILNode* h = IL_ListFirst(body->Stmt); h; h = IL_NextElement(h)) {
        const ILNode* n = IL_Op(h, 1);
        if (n && IL_Kind(n) == IL_ASSIGN && IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_LIB_CALL) return IL_Op(n, 2);
    }
    return nullptr;
}

int StatementsIn(const BBlock* body) { return IL_ListLength(body->Stmt); }

TEST_F(QuadLibCalls, ConversionsTakeTheirRowsRoutine)
{
    const struct {
        int32_t to, from;
        const char* name;
        int32_t slot, call;
        int statements; /* with the temporaries the adaptations insert */
    } cases[] = {
        {ATTR_SIGNED_INT_4, ATTR_FLOAT_16, "_U_Qfcnvfxt_quad_to_sgl", ATTR_FLOAT_16, ATTR_SIGNED_INT_4, 1},
        {ATTR_SIGNED_INT_2, ATTR_FLOAT_16, "_U_Qfcnvfxt_quad_to_sgl", ATTR_FLOAT_16, ATTR_SIGNED_INT_4, 2},
        {ATTR_UNSIGNED_INT_2, ATTR_FLOAT_16, "_U_Qfcnvfxt_quad_to_dbl", ATTR_FLOAT_16, ATTR_SIGNED_INT_8, 2},
        {ATTR_FLOAT_4, ATTR_SIGNED_INT_16, "_U_Qfcnvxf_quad_to_sgl", ATTR_SIGNED_INT_16, ATTR_FLOAT_4, 1},
        {ATTR_FLOAT_4, ATTR_FLOAT_16, "_U_Qfcnvff_quad_to_sgl", ATTR_FLOAT_16, ATTR_FLOAT_4, 1},
        {ATTR_FLOAT_8, ATTR_UNSIGNED_INT_8, "_U_Qfcnvxf_quad_to_dbl", ATTR_SIGNED_INT_16, ATTR_FLOAT_8, 2},
        {ATTR_FLOAT_8, ATTR_FLOAT_16, "_U_Qfcnvff_quad_to_dbl", ATTR_FLOAT_16, ATTR_FLOAT_8, 1},
        {ATTR_FLOAT_16, ATTR_SIGNED_INT_2, "_U_Qfcnvxf_sgl_to_quad", ATTR_UNSIGNED_INT_4, ATTR_FLOAT_16, 1},
        {ATTR_FLOAT_16, ATTR_UNSIGNED_INT_4, "_U_Qfcnvxf_dbl_to_quad", ATTR_SIGNED_INT_8, ATTR_FLOAT_16, 2},
        {ATTR_FLOAT_16, ATTR_FLOAT_4, "_U_Qfcnvff_sgl_to_quad", ATTR_FLOAT_4, ATTR_FLOAT_16, 1},
        {ATTR_FLOAT_16, ATTR_FLOAT_8, "_U_Qfcnvff_dbl_to_quad", ATTR_FLOAT_8, ATTR_FLOAT_16, 1},
        {ATTR_FLOAT_16, ATTR_SIGNED_INT_16, "_U_Qfcnvxf_quad_to_quad", ATTR_SIGNED_INT_16, ATTR_FLOAT_16, 1},
        {ATTR_SIGNED_INT_16, ATTR_FLOAT_8, "_U_Qfcnvfxt_quad_to_quad", ATTR_FLOAT_16, ATTR_SIGNED_INT_16, 1},
        {ATTR_UNSIGNED_INT_8, ATTR_FLOAT_4, "_U_Qfcnvfxt_sgl_to_quad", ATTR_FLOAT_4, ATTR_SIGNED_INT_16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        /* each conversion in a body of its own */
        body = BBlock_InsertOnEdge(pro, body);
        ILNode* conv = typed(IL_NewNode(IL_CONV), c.to);
        ILNode* operand = value(c.from);
        IL_SetOp(conv, 1, operand);
        IL_SetParent(operand, conv);
        ILNode* assign = typed(binary(IL_ASSIGN, value(c.to), conv), c.to);
        place(assign);
        ASSERT_TRUE(NeedsQuadLibCall(conv));
        ExpandQuadOperation(conv);
        const ILNode* call = LibCallIn(body);
        ASSERT_TRUE(call);
        EXPECT_EQ(routine(call), c.name);
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(call)), c.call);
        const ILNode* args = IL_Op(call, 1);
        ASSERT_EQ(IL_ListLength(args), 1);
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(IL_ListFirst(args))), c.slot);
        EXPECT_EQ(StatementsIn(body), c.statements);
        /* the statement's right side has the conversion's type again; an
         * unsigned 8-byte one is left to the assignment to convert */
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(IL_Op(assign, 2))),
                  c.to == ATTR_UNSIGNED_INT_8 ? ATTR_SIGNED_INT_16 : c.to);
    }
}

/* The expansion walk lowers a 16-byte operation only for PA. */
TEST_F(QuadLibCalls, WalkLowersOnlyForPA)
{
    for (const char* target : {"PA", "PPC"}) {
        SCOPED_TRACE(target);
        opt_param_target = opt_storage_target = const_cast<char*>(target);
        body = BBlock_InsertOnEdge(pro, body);
        ILNode* add = typed(binary(IL_ADD, value(ATTR_FLOAT_16), value(ATTR_FLOAT_16)), ATTR_FLOAT_16);
        ILNode* assign = typed(binary(IL_ASSIGN, value(ATTR_FLOAT_16), add), ATTR_FLOAT_16);
        place(assign);
        PE_InitArgArea();
        PE_ExpandExp(add);
        const ILNode* call = LibCallIn(body);
        if (std::string(target) == "PA") {
            ASSERT_TRUE(call);
            EXPECT_EQ(routine(call), "_U_Qfadd");
        } else {
            EXPECT_FALSE(call);
            EXPECT_EQ(IL_Op(assign, 2), add);
        }
    }
}

/* An unsigned 8-byte result outside an assignment comes back through a
 * 16-byte temporary and an unsigned 8-byte one. */
TEST_F(QuadLibCalls, UnsignedEightByteResultOutsideAnAssignment)
{
    ILNode* conv = typed(IL_NewNode(IL_CONV), ATTR_UNSIGNED_INT_8);
    ILNode* operand = value(ATTR_FLOAT_8);
    IL_SetOp(conv, 1, operand);
    IL_SetParent(operand, conv);
    ILNode* comp = typed(binary(IL_COMP, conv, value(ATTR_UNSIGNED_INT_8)), ATTR_SIGNED_INT_4);
    place(unary(IL_IF, comp));
    ExpandQuadOperation(conv);
    EXPECT_EQ(StatementsIn(body), 3);
    const ILNode* left = IL_Op(comp, 1);
    EXPECT_NE(IL_Kind(left), IL_LIB_CALL);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(left)), ATTR_UNSIGNED_INT_8);
    const ILNode* call = LibCallIn(body);
    ASSERT_TRUE(call);
    EXPECT_EQ(routine(call), "_U_Qfcnvfxt_dbl_to_quad");
}

} // namespace
