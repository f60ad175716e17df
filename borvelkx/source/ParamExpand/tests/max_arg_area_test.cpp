/* Register and stack placement of call arguments and the argument-area maximum. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "Storage/storage_args.h"

namespace {

constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

struct MaxArgAreaTest : IrFixture {
    std::string param_target = "PPC", storage_target = "PPC";
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_param_target = param_target.data();
        opt_storage_target = storage_target.data();
        opt_lilgen_kxc_dynamic_stack = 0;
        opt_back_kx_cpu = 4;
        PE_RuntimeCallFlag = 0;
    }
    void TearDown() override
    {
        opt_param_target = opt_storage_target = nullptr;
        opt_lilgen_kxc_dynamic_stack = 1;
        opt_back_kx_cpu = 0;
        opt_param_mode64bit = opt_storage_mode64bit = 0;
        IrFixture::TearDown();
    }
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    enum Shape { INT, PTR, LLONG, FLT, DBL, STRUCT12 };
    static void type(ILNode* n, Shape s)
    {
        switch (s) {
        case INT: IL_SetNodeType(n, sized(4), ATTR_KIND_INTEGER); break;
        case PTR: IL_SetNodeType(n, sized(4), kInteger | TYPECODE_IS_POINTER); break;
        case LLONG: IL_SetNodeType(n, sized(8), ATTR_KIND_INTEGER); break;
        case FLT: IL_SetNodeType(n, 0, ATTR_KIND_FLOAT); break;
        case DBL: IL_SetNodeType(n, 1, ATTR_KIND_FLOAT); break;
        case STRUCT12: IL_SetNodeType(n, 12, kInteger | TYPECODE_IS_STRUCTURE); break;
        }
    }
    /* A call g(args...) and its argument list. */
    static ILNode* call_of(std::initializer_list<Shape> shapes, uint32_t call_flags = 0, int32_t arg_number = 0)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (Shape s : shapes) {
            ILNode* value = IL_NewNode(IL_ID);
            type(value, s);
            ILNode* arg = unary(IL_ARG, value);
            type(arg, s);
            IL_ListAppend(list, arg);
        }
        ILNode* call = IL_NewNode(IL_CALL);
        IL_SetOp(call, 1, list);
        IL_SetParent(list, call);
        IL_SetWord32(call, PE_WORD_CALL_FLAGS, (int32_t)call_flags);
        IL_SetWord32(call, PE_WORD_CALL_ARG_NUMBER, arg_number);
        return list;
    }
    /* ArgRegNo of each argument, or -1 - Location for a stacked one. */
    static std::vector<int> placement(ILNode* list)
    {
        std::vector<int> v;
        for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a))
            v.push_back(Arg_RegNo(a) ? Arg_RegNo(a) : -1 - Arg_Location(a));
        return v;
    }
};

TEST_F(MaxArgAreaTest, ArgumentsTakeRegistersInOrder)
{
    const struct {
        const char* what;
        std::initializer_list<Shape> args;
        int cpu;
        std::vector<int> expected;
        int stack_size;
    } cases[] = {
        {"g(1,2,3,4,5): R4-R7, the fifth stacked", {INT, INT, INT, INT, INT}, 4, {5, 6, 7, 8, -1}, 4},
        {"pointers like ints", {PTR, INT, PTR}, 4, {5, 6, 7}, 0},
        {"long long always stacked", {LLONG, INT}, 4, {-1, 5}, 8},
        {"float, double, float", {FLT, DBL, FLT}, 4, {72, 63, 73}, 0},
        {"doubles into DR4 to DR10, then stacked", {DBL, DBL, DBL, DBL, DBL}, 4, {62, 63, 64, 65, -1}, 8},
        {"without an FPU: float as int, double stacked", {FLT, DBL, INT}, 0, {5, -1, 6}, 8},
        {"structure by value stacked", {STRUCT12, INT}, 4, {-1, 5}, 12},
        /* the callee takes its stacked parameters slot after slot: a double
         * at offset 4 ends at 12, where the next argument lies */
        {"a stacked double at an odd slot", {INT, INT, INT, INT, INT, DBL, INT}, 0, {5, 6, 7, 8, -1, -5, -13}, 16},
    };
    for (const auto& c : cases) {
        opt_back_kx_cpu = c.cpu;
        PE_InitArgArea();
        ILNode* list = call_of(c.args);
        PE_RecordArgAreaNeed(list);
        EXPECT_EQ(placement(list), c.expected) << c.what;
        EXPECT_EQ(ArgList_StackSize(list), c.stack_size) << c.what;
        EXPECT_EQ(PE_GetMaxArgAreaSize(), c.stack_size) << c.what;
    }
}

TEST_F(MaxArgAreaTest, VariadicCallsStackFromTheirFixedCount)
{
    PE_InitArgArea();
    ILNode* list = call_of({INT, INT, INT}, CALL_IS_ELLIPSIS_NOTATION, 2);
    PE_RecordArgAreaNeed(list);
    EXPECT_EQ(placement(list), (std::vector<int>{5, -1, -5}));
    /* by-reference arguments take a pointer slot */
    ILNode* by_ref = call_of({STRUCT12, INT});
    IL_SetWord32(IL_ListFirst(by_ref), PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF);
    PE_RecordArgAreaNeed(by_ref);
    EXPECT_EQ(placement(by_ref), (std::vector<int>{-1, 5}));
    EXPECT_EQ(ArgList_StackSize(by_ref), 4);
    EXPECT_EQ(PE_GetMaxArgAreaSize(), 8); /* the larger list wins */
}

TEST_F(MaxArgAreaTest, RuntimeRoutinesNeedAnArea)
{
    auto node = [](int kind, Shape s, Shape operand) {
        ILNode* a = IL_NewNode(IL_ID);
        type(a, operand);
        ILNode* b = IL_NewNode(IL_ID);
        type(b, operand);
        ILNode* n = IL_ShapeOfKind(kind) == IL_SHAPE_UNARY ? unary(kind, a) : binary(kind, a, b);
        type(n, s);
        return n;
    };
    const struct {
        int kind;
        Shape shape, operand;
        int need;
    } cases[] = {
        {IL_DIV, LLONG, LLONG, 28}, {IL_ADD, LLONG, LLONG, 28}, {IL_MINUS, LLONG, LLONG, 20},
        {IL_MAX, LLONG, LLONG, 16}, {IL_COMP, INT, LLONG, 16}, {IL_CONV, LLONG, INT, 12},
        {IL_CONV, INT, LLONG, 8}, {IL_ADD, INT, INT, 0}, {IL_ADD, DBL, DBL, 0},
    };
    for (const auto& c : cases) {
        PE_InitArgArea();
        PE_RuntimeCallFlag = 0;
        PE_RecordArgAreaNeed(node(c.kind, c.shape, c.operand));
        EXPECT_EQ(PE_GetMaxArgAreaSize(), c.need) << IL_KindName(c.kind);
        EXPECT_EQ(PE_RuntimeCallFlag, c.need != 0) << IL_KindName(c.kind);
    }
    /* without double registers a double add is a runtime call */
    opt_back_kx_cpu = 0;
    PE_InitArgArea();
    PE_RecordArgAreaNeed(node(IL_ADD, DBL, DBL));
    EXPECT_EQ(PE_GetMaxArgAreaSize(), 28);
    EXPECT_EXIT(PE_RecordArgAreaNeed(node(IL_BIT_AND, DBL, DBL)), ::testing::ExitedWithCode(11), "longlong");
    EXPECT_EXIT(PE_RecordArgAreaNeed(node(IL_POW, LLONG, LLONG)), ::testing::ExitedWithCode(11), "64bit");
    /* a dynamic stack keeps no maximum */
    opt_lilgen_kxc_dynamic_stack = 1;
    PE_RuntimeCallFlag = 0;
    PE_RecordArgAreaNeed(node(IL_DIV, LLONG, LLONG));
    EXPECT_EQ(PE_RuntimeCallFlag, 0);
    EXPECT_EQ(PE_GetMaxArgAreaSize(), 0);
}

TEST_F(MaxArgAreaTest, TargetsOfTheArea)
{
    opt_param_mode64bit = opt_storage_mode64bit = 1;
    PE_InitArgArea();
    EXPECT_EQ(PE_GetMaxArgAreaSize(), 64);
    ILNode* list = call_of({INT, INT, INT, INT, INT});
    PE_RecordArgAreaNeed(list);
    /* the allocator starts at -48 + 48 and the stored location is 48 above its offset */
    EXPECT_EQ(Arg_Location(IL_ListLast(list)), 4 + 48);
    opt_param_mode64bit = opt_storage_mode64bit = 0;
    param_target = "PA";
    storage_target = "PA";
    opt_param_target = param_target.data();
    opt_storage_target = storage_target.data();
    PE_InitArgArea();
    EXPECT_EQ(PE_GetMaxArgAreaSize(), 16);
    opt_param_target = nullptr;
    EXPECT_EXIT(PE_InitArgArea(), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Location_AllocArg(TypePair{sized(4), kInteger}, -1, 4), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Location_AllocArg(TypePair{sized(4), kInteger}, 4, 0), ::testing::ExitedWithCode(11), "");
    ILNode* orphan = IL_NewNode(IL_ARG_LIST);
    opt_param_target = param_target.data();
    EXPECT_EXIT(PE_LayoutArgList(orphan), ::testing::ExitedWithCode(11), "");
}

} // namespace
