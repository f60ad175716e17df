// Folding of the generator's integer expressions, read back as text; and
// the layout of the common private and result areas.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BackMain/function_record.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_fold.h"

namespace {

struct ParFold : IrFixture {
    FunctionRecord unit{};
    FunctionRecord* saved_unit = nullptr;

    void SetUp() override
    {
        IrFixture::SetUp();
        saved_unit = unit_root;
        unit_root = &unit;
        Par_ForgetPrivateAreas();
        opt_par_ppc = 0;
        opt_ips_ppc = 0;
    }
    void TearDown() override
    {
        Par_ForgetPrivateAreas();
        opt_par_ppc = 1;
        opt_ips_ppc = 1;
        unit_root = saved_unit;
        IrFixture::TearDown();
    }

    static ILNode* k(int64_t v, int32_t code = ATTR_SIGNED_INT_4) { return Par_MakeIntConstNode(v, code); }
    static ILNode* x(int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* t = Par_NewTempNode(Par_TypePairOfAttr(code));
        IL_SetWord32(t, IL_WORD_TEMP, 24);
        return t;
    }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(kind, a, b); }
    static std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        switch (IL_Kind(n)) {
        case IL_CONST: {
            int64_t v = 0;
            const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            v = Csym_AttrCode(c) == ATTR_SIGNED_INT_8 ? (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c))
                                                      : (int64_t)(int32_t)Csym_Low(c);
            return std::to_string(v);
        }
        case IL_TEMP: return "x";
        case IL_ADD: return "(" + text(IL_Op(n, 1)) + " + " + text(IL_Op(n, 2)) + ")";
        case IL_SUB: return "(" + text(IL_Op(n, 1)) + " - " + text(IL_Op(n, 2)) + ")";
        case IL_MUL: return "(" + text(IL_Op(n, 1)) + " * " + text(IL_Op(n, 2)) + ")";
        case IL_DIV: return "(" + text(IL_Op(n, 1)) + " / " + text(IL_Op(n, 2)) + ")";
        case IL_MAX: return "max(" + text(IL_Op(n, 1)) + ", " + text(IL_Op(n, 2)) + ")";
        case IL_MIN: return "min(" + text(IL_Op(n, 1)) + ", " + text(IL_Op(n, 2)) + ")";
        case IL_MINUS: return "-" + text(IL_Op(n, 1));
        case IL_ASSIGN: return text(IL_Op(n, 1)) + " := " + text(IL_Op(n, 2));
        case IL_SUBSCRIPT_LIST: {
            std::string r;
            for (const ILNode* e : IL_Elements(n))
                r += (r.empty() ? "" : ", ") + text(e);
            return "[" + r + "]";
        }
        default: return "?";
        }
    }
    static std::string name(const DictSymbol* s) { return std::string(s->Ident->text, (size_t)s->Ident->length); }
    static DictSymbol* sized(int32_t size)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->ByteOrBitSize = size;
        return s;
    }
};

} // namespace

TEST_F(ParFold, IntegerExpressions)
{
    const struct Case {
        const char* what;
        ILNode* (*make)();
        const char* want;
    } cases[] = {
        {"constants below a variable", [] { return op(IL_MUL, op(IL_ADD, k(2), k(3)), x()); }, "(5 * x)"},
        {"x * 1", [] { return op(IL_MUL, x(), k(1)); }, "x"},
        {"1 * x", [] { return op(IL_MUL, k(1), x()); }, "x"},
        {"0 * x", [] { return op(IL_MUL, k(0), x()); }, "0"},
        {"x * 0", [] { return op(IL_MUL, x(), k(0)); }, "0"},
        {"x + 0", [] { return op(IL_ADD, x(), k(0)); }, "x"},
        {"0 + x", [] { return op(IL_ADD, k(0), x()); }, "x"},
        {"x - 0", [] { return op(IL_SUB, x(), k(0)); }, "x"},
        {"0 - x stays", [] { return op(IL_SUB, k(0), x()); }, "(0 - x)"},
        {"x / 1", [] { return op(IL_DIV, x(), k(1)); }, "x"},
        {"1 / x stays", [] { return op(IL_DIV, k(1), x()); }, "(1 / x)"},
        {"0 / x stays", [] { return op(IL_DIV, k(0), x()); }, "(0 / x)"},
        {"7 / 0 stays", [] { return op(IL_DIV, k(7), k(0)); }, "(7 / 0)"},
        {"truncating division", [] { return op(IL_DIV, k(-7), k(2)); }, "-3"},
        {"the quotient that does not fit", [] { return op(IL_DIV, k(INT32_MIN), k(-1)); }, "(-2147483648 / -1)"},
        {"the same quotient in 8 bytes",
         [] { return op(IL_DIV, k(INT32_MIN, ATTR_SIGNED_INT_8), k(-1, ATTR_SIGNED_INT_8)); }, "2147483648"},
        {"sum wraps in the node's width", [] { return op(IL_ADD, k(INT32_MAX), k(1)); }, "-2147483648"},
        {"difference", [] { return op(IL_SUB, k(3), k(10)); }, "-7"},
        {"max of constants", [] { return op(IL_MAX, k(3), k(9)); }, "9"},
        {"min of constants", [] { return op(IL_MIN, k(3), k(9)); }, "3"},
        {"max with a variable stays", [] { return op(IL_MAX, x(), k(9)); }, "max(x, 9)"},
        {"min with a variable stays", [] { return op(IL_MIN, k(1), x()); }, "min(1, x)"},
        {"operands of another kind fold", [] { return Par_NewTypedUnaryNode(IL_MINUS, op(IL_ADD, k(1), k(2))); },
         "-3"},
        {"division formula", [] { return op(IL_DIV, op(IL_ADD, k(10), op(IL_SUB, k(4), k(1))), k(4)); }, "3"},
        {"operands of different ATTR codes stay",
         [] { return op(IL_ADD, k(2, ATTR_SIGNED_INT_8), k(3, ATTR_SIGNED_INT_4)); }, "(2 + 3)"},
        {"8-byte constants", [] { return op(IL_MUL, k(1 << 20, ATTR_SIGNED_INT_8), k(1 << 20, ATTR_SIGNED_INT_8)); },
         "1099511627776"},
    };
    for (const Case& c : cases) {
        ILNode* e = c.make();
        EXPECT_EQ(text(Par_FoldExp(e)), c.want) << c.what;
    }
}

TEST_F(ParFold, NothingFoldsOnAConstantOfNoIntegerType)
{
    ILNode* e = op(IL_ADD, Par_MakeFloatConstNode(1.0, ATTR_FLOAT_8), Par_MakeFloatConstNode(0.0, ATTR_FLOAT_8));
    EXPECT_EQ(Par_FoldExp(e), e);
    EXPECT_EQ(IL_Kind(IL_Op(e, 1)), IL_CONST);
    EXPECT_EQ(IL_Kind(IL_Op(e, 2)), IL_CONST);
}

TEST_F(ParFold, MaxOfEqualConstantsKeepsTheFirst)
{
    ILNode* first = k(3);
    ILNode* second = k(3);
    EXPECT_EQ(Par_FoldExp(op(IL_MAX, first, second)), first);
    ILNode* low = k(3);
    EXPECT_EQ(Par_FoldExp(op(IL_MIN, low, k(3))), low);
    EXPECT_EQ(IL_Parent(low), nullptr) << "detached from the node it replaced";
}

TEST_F(ParFold, TheResultTakesTheNodesPlace)
{
    /* in a statement: the folded operand hangs where the node hung */
    ILNode* value = op(IL_ADD, op(IL_MUL, x(), k(1)), op(IL_SUB, k(8), k(8)));
    ILNode* stmt = Par_NewTypedBinaryNode(IL_ASSIGN, x(), value);
    EXPECT_EQ(Par_FoldExp(stmt), stmt);
    EXPECT_EQ(text(stmt), "x := x");
    EXPECT_EQ(IL_Parent(IL_Op(stmt, 2)), stmt);
    /* in a list: each element folds in its place */
    ILNode* list = Par_NewSubscriptListNode(op(IL_ADD, k(1), k(1)));
    IL_ListAppend(list, x());
    IL_ListAppend(list, op(IL_MUL, k(2), op(IL_SUB, k(5), k(2))));
    EXPECT_EQ(Par_FoldExp(list), list);
    EXPECT_EQ(text(list), "[2, x, 6]");
    EXPECT_EQ(IL_ListLength(list), 3);
}

TEST_F(ParFold, NodeOfNoKnownShapeIsAnInternalError)
{
    int32_t none = -1;
    for (int32_t kind = 1; kind < IL_KIND_COUNT && none < 0; ++kind)
        if (IL_ShapeOfKind(kind) == IL_SHAPE_NONE)
            none = kind;
    if (none < 0)
        GTEST_SKIP() << "every node kind has a shape";
    ILNode* n = op(IL_ADD, k(1), k(2));
    IL_SetHeader(n, (IL_Header(n) & ~0x3FFu) | (uint32_t)none);
    EXPECT_EXIT(Par_FoldExp(n), ::testing::ExitedWithCode(11), "");
}

TEST_F(ParFold, MembersOfAStructureStartAtMultiplesOfEight)
{
    DictSymbol* a = sized(4);
    DictSymbol* b = sized(12);
    Par_PlaceInPrivateArea(a, PAR_RESULT_AREA);
    Par_PlaceInPrivateArea(b, PAR_RESULT_AREA);
    EXPECT_EQ(a->Location, 0);
    EXPECT_EQ(b->Location, 8);
    DictSymbol* s = a->Parent;
    ASSERT_TRUE(s);
    EXPECT_EQ(b->Parent, s);
    EXPECT_EQ(s->ByteOrBitSize, 24);
    EXPECT_EQ(s->Attribute, 24u) << "its string length";
    EXPECT_EQ(s->MemberList, a);
    EXPECT_EQ(a->Next, b) << "members in the order placed";
    EXPECT_EQ(b->Next, nullptr);
    for (const DictSymbol* m : {a, b}) {
        EXPECT_EQ(m->StructNestLevel, 2);
        EXPECT_TRUE(Sym_Is(m, TI_IS_STRUCT_MEMBER));
    }
    EXPECT_EQ(name(s), "_common_result_struct");
    EXPECT_EQ(s->StructNestLevel, 1);
    EXPECT_TRUE(Sym_Is(s, TI_IS_STRUCT) && Sym_Is(s, TI_IS_UNION_MEMBER));
    EXPECT_EQ(Sym_Class(s), CLASS_STATIC);
    DictSymbol* area = Par_PrivateArea(PAR_RESULT_AREA);
    ASSERT_TRUE(area);
    EXPECT_EQ(s->Parent, area);
    EXPECT_EQ(area->ByteOrBitSize, 24);
    EXPECT_EQ(name(area), "_common_result_area");
    EXPECT_TRUE(Sym_Is(area, TI_IS_UNION));
    EXPECT_EQ(Sym_Class(area), CLASS_STATIC) << "each unit's own: two units' areas of one name would collide";
    EXPECT_EQ(Sym_Kind(area), KIND_OBJECT);
    EXPECT_TRUE(Sym_Is(area, TI_IS_COMPILER_GENERATED));
    EXPECT_EQ(area->Boundary, 8);
    EXPECT_EQ(Sym_Type(area), ATTR_KIND_STRING);
    EXPECT_FALSE(area->SymbolFlags & SF_IS_TASK_LOCAL);
    EXPECT_EQ(unit.StaticSymbolList, area) << "a symbol of the unit";
    EXPECT_EQ(Par_PrivateArea(PAR_PRIVATE_AREA), nullptr) << "the other kind is made on its first use";
}

TEST_F(ParFold, EachLoopStartsAStructureOfTheUnion)
{
    DictSymbol* first = sized(100);
    DictSymbol* second = sized(100);
    Par_PlaceInPrivateArea(first, PAR_PRIVATE_AREA);
    Par_ForgetAreaStructures();
    Par_PlaceInPrivateArea(second, PAR_PRIVATE_AREA);
    DictSymbol* area = Par_PrivateArea(PAR_PRIVATE_AREA);
    ASSERT_TRUE(area);
    EXPECT_NE(first->Parent, second->Parent);
    EXPECT_EQ(first->Location, 0);
    EXPECT_EQ(second->Location, 0) << "the loops' data share storage";
    EXPECT_EQ(first->Parent->ByteOrBitSize, 104);
    EXPECT_EQ(second->Parent->ByteOrBitSize, 104);
    EXPECT_EQ(area->ByteOrBitSize, 104);
    EXPECT_EQ(area->MemberList, second->Parent) << "the newest structure first";
    EXPECT_EQ(area->MemberList->Next, first->Parent);
    EXPECT_EQ(name(area), "_common_private_area");
    EXPECT_EQ(name(first->Parent), "_common_private_struct");
    EXPECT_TRUE(area->SymbolFlags & SF_IS_TASK_LOCAL) << "the private area holds each processor's own data";
    /* a larger structure later makes the area larger; a smaller one not */
    Par_ForgetAreaStructures();
    DictSymbol* big = sized(200);
    Par_PlaceInPrivateArea(big, PAR_PRIVATE_AREA);
    EXPECT_EQ(area->ByteOrBitSize, 200);
    Par_ForgetAreaStructures();
    Par_PlaceInPrivateArea(sized(1), PAR_PRIVATE_AREA);
    EXPECT_EQ(area->ByteOrBitSize, 200);
    EXPECT_EQ(area->Attribute, 200u);
}

TEST_F(ParFold, AreasAreKeptUntilForgotten)
{
    Par_PlaceInPrivateArea(sized(4), PAR_RESULT_AREA);
    DictSymbol* area = Par_PrivateArea(PAR_RESULT_AREA);
    Par_ForgetAreaStructures();
    Par_PlaceInPrivateArea(sized(4), PAR_RESULT_AREA);
    EXPECT_EQ(Par_PrivateArea(PAR_RESULT_AREA), area) << "a later function of the run reuses it";
    int listed = 0;
    for (const DictSymbol* s = unit.StaticSymbolList; s; s = s->Next)
        listed += s == area;
    EXPECT_EQ(listed, 1);
    Par_ForgetPrivateAreas();
    EXPECT_EQ(Par_PrivateArea(PAR_RESULT_AREA), nullptr);
    Par_PlaceInPrivateArea(sized(4), PAR_RESULT_AREA);
    EXPECT_NE(Par_PrivateArea(PAR_RESULT_AREA), area);
    EXPECT_EXIT(Par_PlaceInPrivateArea(sized(4), 2), ::testing::ExitedWithCode(11), "");
}

TEST_F(ParFold, EachUnitHasAreasOfItsOwn)
{
    Par_PlaceInPrivateArea(sized(8), PAR_RESULT_AREA);
    DictSymbol* first = Par_PrivateArea(PAR_RESULT_AREA);
    FunctionRecord other{};
    unit_root = &other;
    EXPECT_EQ(Par_PrivateArea(PAR_RESULT_AREA), nullptr) << "another unit of the same run";
    Par_PlaceInPrivateArea(sized(8), PAR_RESULT_AREA);
    DictSymbol* second = Par_PrivateArea(PAR_RESULT_AREA);
    EXPECT_NE(second, first);
    EXPECT_EQ(other.StaticSymbolList, second);
    EXPECT_EQ(unit.StaticSymbolList, first);
    /* the functions of one unit share its area: one static of that name */
    Par_ForgetAreaStructures();
    Par_PlaceInPrivateArea(sized(8), PAR_RESULT_AREA);
    EXPECT_EQ(Par_PrivateArea(PAR_RESULT_AREA), second);
    EXPECT_EQ(second->Next, nullptr);
}
