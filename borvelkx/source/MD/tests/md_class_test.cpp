/* Instruction classes of LIL statements built by hand. */
#include <cmath>
#include <limits>

#include "MD/tests/md_builder.h"

namespace {

// Pins the instruction class number that MD_ClassOfLilStatement gives for each shape of LIL
// statement. Tests build a statement with the MdFixture helpers, usually an assignment around one
// operation, and compare the number through cls. The class may depend on the machine model, so
// most tests call model first. Statements without a class must end the process with code 11, which
// is checked in a child process. In the tables that mix both outcomes, an expected value of 0
// stands for that exit.
struct MdClassTest : MdFixture {
    ILNode* r(int no = 3) { return optreg(no); }
    int cls(ILNode* s) { return MD_ClassOfLilStatement(s); }
    // With flags the node is typed again as a signed 4-byte integer that carries them, which
    // replaces any float type; the tests use this to mark an address constant.
    ILNode* load_constant(ILNode* value, bool is_float = false, uint32_t flags = 0)
    {
        ILNode* n = op(IL_LOAD_CONSTANT, {value}, is_float);
        if (flags)
            type_int(n, 4, flags);
        return n;
    }
};

TEST_F(MdClassTest, ConstantLoadsByValueRange)
{
    model("kxe");
    // The rows sit on both sides of each limit: -128 to 127 gives 50, the rest of -52488 to 52487
    // gives 51, and values beyond give 1. The last value has a low word of 0, so a test of 32 bits
    // would wrongly give 50.
    const struct {
        int64_t value;
        int expected;
    } cases[] = {{0, 50}, {-128, 50}, {127, 50}, {128, 51}, {200, 51}, {-129, 51}, {52487, 51},
                 {-52488, 51}, {52488, 1}, {60000, 1}, {-52489, 1}, {0x100000000LL, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(cls(assign(r(), load_constant(imm(c.value)))), c.expected) << "immediate " << c.value;
        // The same value as a constant symbol must fall into the same class as the immediate. Size
        // 8 lets the type cover the last row's value.
        EXPECT_EQ(cls(assign(r(), load_constant(lil_const(int_const(c.value, 8))))), c.expected)
            << "constant " << c.value;
    }
    // An immediate 1 would be class 50 by its value, but SR as the destination decides first.
    EXPECT_EQ(cls(assign(r(LILREG_SR), load_constant(imm(1)))), 46);
}

TEST_F(MdClassTest, AddressConstantsByModel)
{
    for (const auto& [value, expected] : {std::pair{"kxm", 51}, {"kxmfpu", 51}, {"kxe", 1}, {"kxa", 1}}) {
        model(value);
        // The constant 4 would be class 50 as a plain integer. The pointer flag takes the value
        // out of play and leaves the model to decide between 51 and 1.
        EXPECT_EQ(cls(assign(r(), load_constant(lil_const(int_const(4)), false, TYPECODE_IS_POINTER))), expected)
            << value;
    }
}

TEST_F(MdClassTest, FloatConstants)
{
    // Only 0.0 and 1.0 have the cheap class 94. The NaN row matters because comparisons with NaN
    // are false, so a test written by ordering could let it through.
    const struct {
        float value;
        int expected;
    } cases[] = {{0.0f, 94}, {1.0f, 94}, {2.0f, 11}, {-1.0f, 11}, {std::numeric_limits<float>::quiet_NaN(), 11},
                 {std::numeric_limits<float>::infinity(), 11}};
    for (const auto& c : cases)
        EXPECT_EQ(cls(assign(r(69), load_constant(lil_const(float_const(c.value)), true))), c.expected) << c.value;
    // An immediate in a float load gives 94 even for 5, which is neither 0 nor 1: the value limits
    // above apply to constant symbols.
    EXPECT_EQ(cls(assign(r(69), load_constant(imm(5), true))), 94);
    /* a constant that names a symbol is not a plain 0.0 */
    Csym* named = float_const(0.0f);
    // Just a non-null address is wanted here; the value bits remain those of 0.0, which gave 94
    // without a symbol.
    named->BaseSymbol = reinterpret_cast<DictSymbol*>(&objects[1]);
    EXPECT_EQ(cls(assign(r(69), load_constant(lil_const(named), true))), 11);
}

TEST_F(MdClassTest, LoadsAndStores)
{
    // For floats three things decide in turn: the 12-bit form, the kind of the value leaf, and the
    // displacement. An OPT_REG at displacement 4 gives 8, whereas a LIL_OPT_TEMP gives 8 at
    // displacement 0, 9 at 8 and 10 with a register index.
    const struct {
        const char* what;
        int type_kind;
        int dest_or_src; /* 0 OPT_REG, 1 LIL_OPT_TEMP */
        int disp;        /* -1 register index, -2 LIL_CONST, else an immediate */
        bool disp12;
        int flag; /* 23 or 24: the bus mark of a DSP access */
        int load_class, store_class;
    } cases[] = {
        {"int", ATTR_KIND_INTEGER, 0, 4, false, 0, 1, 21},
        {"int disp12", ATTR_KIND_INTEGER, 0, 4, true, 0, 2, 22},
        {"float into register", ATTR_KIND_FLOAT, 0, 4, false, 0, 8, 27},
        {"float disp 0", ATTR_KIND_FLOAT, 1, 0, false, 0, 8, 27},
        {"float disp", ATTR_KIND_FLOAT, 1, 8, false, 0, 9, 28},
        {"float const disp", ATTR_KIND_FLOAT, 1, -2, false, 0, 9, 28},
        {"float indexed", ATTR_KIND_FLOAT, 1, -1, false, 0, 10, 29},
        {"float disp12", ATTR_KIND_FLOAT, 1, 8, true, 0, 12, 30},
        {"fixed X", ATTR_KIND_FIXED, 0, 0, false, 23, 4, 23},
        {"fixed Y", ATTR_KIND_FIXED, 0, 0, false, 24, 5, 24},
        {"accumulator", ATTR_KIND_ACCUM, 0, 0, false, 0, 6, 25},
    };
    model("kxe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called once for the load and once for the store, because a node can have just one
        // parent.
        auto disp = [&]() -> ILNode* {
            if (c.disp == -1)
                return optreg(1);
            if (c.disp == -2)
                return lil_const(int_const(8));
            return imm(c.disp);
        };
        // Both kinds name register 70; the leaf's kind alone separates the float classes.
        auto value = [&]() { return c.dest_or_src ? optreg(70, 0, 0, IL_LIL_OPT_TEMP) : optreg(70); };
        ILNode* load = memory(IL_LOAD, c.type_kind, optreg(5), disp(), c.disp12);
        ILNode* store = memory(IL_STORE, c.type_kind, optreg(5), disp(), c.disp12);
        if (c.flag) {
            // The flag is a bit number in the node's header. Bit 23 gives 4 for the load and 23
            // for the store, bit 24 gives 5 and 24.
            IL_SetHeader(load, IL_Header(load) | (1u << c.flag));
            IL_SetHeader(store, IL_Header(store) | (1u << c.flag));
        }
        EXPECT_EQ(cls(assign(value(), load)), c.load_class);
        EXPECT_EQ(cls(assign(store, value())), c.store_class);
    }
}

TEST_F(MdClassTest, OperationsBySourceKind)
{
    model("kxe");
    // Precision changes the class for some kinds and not for others: FLOAT_MPY is 79 single and 78
    // double, while ABS and NEG share 83.
    const struct {
        int kind;
        bool is_float, dbl;
        int expected;
    } cases[] = {
        {IL_LOAD_ADDRESS, false, false, 50}, {IL_INT_COPY, false, false, 47}, {IL_INT_ADD, false, false, 38},
        {IL_INT_SUB, false, false, 38}, {IL_INT_COMP, false, false, 44}, {IL_AND, false, false, 45},
        {IL_EXCLUSIVE_OR, false, false, 45}, {IL_SIGN_EXTEND, false, false, 48}, {IL_LEFT_SHIFT, false, false, 49},
        {IL_RIGHT_ROTATE, false, false, 49}, {IL_SWAP, false, false, 121}, {IL_XTRCT, false, false, 122},
        {IL_CLIP, false, false, 126}, {IL_FLOAT_ADD, true, false, 77}, {IL_FLOAT_SUB, true, true, 76},
        {IL_FLOAT_MPY, true, false, 79}, {IL_FLOAT_MPY, true, true, 78}, {IL_FLOAT_DIV, true, false, 81},
        {IL_FLOAT_DIV, true, true, 80}, {IL_FLOAT_SQRT, true, false, 91}, {IL_FLOAT_SQRT, true, true, 90},
        {IL_FLOAT_ABS, true, false, 83}, {IL_FLOAT_NEG, true, true, 83}, {IL_FLOAT_COPY, true, false, 94},
        {IL_FLOAT_RECIPROCAL, true, false, 117},
    };
    for (const auto& c : cases) {
        // Unary kinds get one operand, since op reports a failure for more operands than the shape
        // holds.
        ILNode* src = IL_ShapeOfKind(c.kind) == IL_SHAPE_UNARY ? op(c.kind, {optreg(2)}, c.is_float, c.dbl)
                                                              : op(c.kind, {optreg(2), optreg(3)}, c.is_float, c.dbl);
        // The destination stays an integer register even for float operations, because for these
        // kinds the source operation decides.
        EXPECT_EQ(cls(assign(r(), src)), c.expected) << IL_KindName(c.kind);
    }
    /* codes and formats */
    ILNode* div = op(IL_INT_DIV, {optreg(2), optreg(3)});
    EXPECT_EQ(cls(assign(r(), div)), 42);
    // Changed on the same node, so the step from 42 to 43 comes from this field alone.
    Lil_SetField(div, LF_IntDivIsLogical, 1);
    EXPECT_EQ(cls(assign(r(), div)), 43);
    // Formats 0 and 5 share class 84; the others up to 6 have one each. Format 7 below lies
    // outside the range and ends the process.
    for (const auto& [format, expected] : {std::pair{0, 84}, {5, 84}, {1, 88}, {2, 86}, {3, 89}, {4, 87}, {6, 85}}) {
        ILNode* conv = op(IL_FLOAT_CONVERT, {optreg(70)}, true);
        Lil_SetField(conv, LF_ConvertFormat, format);
        EXPECT_EQ(cls(assign(r(70), conv)), expected) << "format " << format;
    }
    ILNode* bad = op(IL_FLOAT_CONVERT, {optreg(70)}, true);
    Lil_SetField(bad, LF_ConvertFormat, 7);
    EXPECT_EXIT(cls(assign(r(70), bad)), ::testing::ExitedWithCode(11), "");
    /* NOT of the T bit */
    EXPECT_EQ(cls(assign(r(), op(IL_NOT, {optreg(LILREG_SR, 0, 0)}))), 58);
    // Part 0 of SR is read as the T bit and gives 58. Part 1 is not, so this is an ordinary
    // logical operation like the NOT of register 4.
    EXPECT_EQ(cls(assign(r(), op(IL_NOT, {optreg(LILREG_SR, 0, 1)}))), 45);
    EXPECT_EQ(cls(assign(r(), op(IL_NOT, {optreg(4)}))), 45);
}

TEST_F(MdClassTest, MultiplyByDestination)
{
    model("kxe");
    // Builds a new multiply on each call, by default a plain signed 4-byte one, so that the
    // destination or the flag is what varies below.
    auto mpy = [&](uint32_t flags = 0) {
        ILNode* m = op(IL_INT_MPY, {optreg(2), optreg(3)});
        if (flags)
            type_int(m, 4, flags);
        return m;
    };
    EXPECT_EQ(cls(assign(list(IL_PAIR, {optreg(19), optreg(20)}), mpy())), 40);
    EXPECT_EQ(cls(assign(optreg(LILREG_MACL), mpy())), 40);
    // The pointer flag takes the multiply out of the plain integer case and moves it from 40 to
    // 39.
    EXPECT_EQ(cls(assign(optreg(LILREG_MACL), mpy(TYPECODE_IS_POINTER))), 39);
    EXPECT_EQ(cls(assign(optreg(4), mpy())), 41);
    // Same number as the line before, but a plain REG leaf and not an optimizer register: 39, not
    // 41.
    EXPECT_EQ(cls(assign(reg(4), mpy())), 39);
    // SetUp turned this on. Off, the multiply into MACL that gave 40 above gives 39; the next
    // test's SetUp turns it on again.
    opt_md_32bit_int_mpy_latency_is_same_with_64bit = 0;
    EXPECT_EQ(cls(assign(optreg(LILREG_MACL), mpy())), 39);
}

TEST_F(MdClassTest, SpecialRegisterCopies)
{
    model("kxe");
    // The special register on either side picks the class, and direction matters: GBR gives 72 as
    // destination and 60 as source. SR also depends on its part: writing part 0 gives 70 and part
    // 1 gives 71.
    const struct {
        int to, to_part, from, from_part;
        bool single;
        int expected;
    } cases[] = {
        {LILREG_FPUL, 0, 70, 0, true, 94}, {LILREG_FPUL, 0, 3, 0, false, 64}, {LILREG_FPSCR, 0, 3, 0, false, 66},
        {LILREG_MACH, 0, 3, 0, false, 68}, {LILREG_SR, 1, 3, 0, false, 71}, {LILREG_SR, 0, 3, 0, false, 70},
        {LILREG_SR_S, 0, 3, 0, false, 71}, {LILREG_GBR, 0, 3, 0, false, 72}, {LILREG_VBR, 0, 3, 0, false, 73},
        {LILREG_A0, 0, 3, 0, false, 70}, {LILREG_TBR, 0, 3, 0, false, 75}, {70, 0, LILREG_FPUL, 0, true, 94},
        {3, 0, LILREG_FPSCR, 0, false, 54}, {3, 0, LILREG_FPUL, 0, false, 52}, {3, 0, LILREG_MACL, 0, false, 56},
        {3, 0, LILREG_PR, 0, false, 57}, {3, 0, LILREG_SR, 1, false, 59}, {3, 0, LILREG_SR, 0, false, 58},
        {3, 0, LILREG_GBR, 0, false, 60}, {3, 0, LILREG_VBR, 0, false, 61}, {3, 0, LILREG_X0, 0, false, 58},
        {3, 0, LILREG_TBR, 0, false, 63},
    };
    for (const auto& c : cases) {
        // The row's single mark types the copy as float, which sends copies to or from FPUL to 94
        // rather than 64 or 52.
        ILNode* copy = op(IL_SPECIAL_COPY, {optreg(c.from, 0, c.from_part)}, c.single);
        EXPECT_EQ(cls(assign(optreg(c.to, 0, c.to_part), copy)), c.expected) << c.to << " <- " << c.from;
    }
    // With a general register on both sides nothing selects a class, so the process ends.
    EXPECT_EXIT(cls(assign(optreg(3), op(IL_SPECIAL_COPY, {optreg(4)}))), ::testing::ExitedWithCode(11), "");
}

TEST_F(MdClassTest, CodedOperations)
{
    model("kxe");
    // A node kind with the field that holds its operation code. Which codes are valid depends on
    // whether the node is a source or a statement of its own.
    struct Coded {
        int kind;
        LilField field;
        int code;
        int expected; /* 0: invalid node */
    };
    const Coded as_source[] = {
        {IL_MACHINE_CODE, LF_MachineCodeOpCode, 0, 103}, {IL_MACHINE_CODE, LF_MachineCodeOpCode, 16, 47},
        {IL_MACHINE_CODE, LF_MachineCodeOpCode, 7, 38}, {IL_MACHINE_CODE, LF_MachineCodeOpCode, 9, 58},
        {IL_MACHINE_CODE, LF_MachineCodeOpCode, 12, 107}, {IL_MACHINE_CODE, LF_MachineCodeOpCode, 15, 21},
        {IL_MACHINE_CODE, LF_MachineCodeOpCode, 5, 0}, {IL_MEM_DIRECT, LF_MemDirectCode, 3, 112},
        {IL_MEM_DIRECT, LF_MemDirectCode, 4, 113}, {IL_MEM_DIRECT, LF_MemDirectCode, 0, 0},
        {IL_LIL_DSP, LF_LilDspCode, 10, 125}, {IL_LIL_DSP, LF_LilDspCode, 18, 70}, {IL_LIL_DSP, LF_LilDspCode, 5, 123},
        {IL_LIL_DSP, LF_LilDspCode, 2, 123}, {IL_LIL_DSP, LF_LilDspCode, 20, 0}, {IL_BIT_OP, LF_BitOpCode, 5, 128},
        {IL_BIT_OP, LF_BitOpCode, 7, 128}, {IL_BIT_OP, LF_BitOpCode, 9, 127}, {IL_BIT_OP, LF_BitOpCode, 11, 0},
    };
    for (const Coded& c : as_source) {
        // Two operands suit these kinds; the code set next is what the class is taken from, since
        // the destination is a general register throughout this loop.
        ILNode* src = op(c.kind, {optreg(2), optreg(3)});
        Lil_SetField(src, c.field, c.code);
        ILNode* s = assign(optreg(4), src);
        if (c.expected)
            EXPECT_EQ(cls(s), c.expected) << IL_KindName(c.kind) << " " << c.code;
        else
            EXPECT_EXIT(cls(s), ::testing::ExitedWithCode(11), "") << IL_KindName(c.kind) << " " << c.code;
    }
    // MEM_DIRECT shows the difference to the table above: code 0 is valid here and invalid as a
    // source, and code 3 the other way round.
    const Coded as_statement[] = {
        {IL_MEM_DIRECT, LF_MemDirectCode, 0, 109}, {IL_MEM_DIRECT, LF_MemDirectCode, 2, 111},
        {IL_MEM_DIRECT, LF_MemDirectCode, 3, 0}, {IL_MACHINE_CODE, LF_MachineCodeOpCode, 13, 107},
        {IL_MACHINE_CODE, LF_MachineCodeOpCode, 6, 0},
    };
    for (const Coded& c : as_statement) {
        ILNode* s = op(c.kind, {optreg(2), optreg(3)});
        Lil_SetField(s, c.field, c.code);
        if (c.expected)
            EXPECT_EQ(cls(s), c.expected) << IL_KindName(c.kind) << " " << c.code;
        else
            EXPECT_EXIT(cls(s), ::testing::ExitedWithCode(11), "") << IL_KindName(c.kind) << " " << c.code;
    }
    /* DSP codes 2 and 16 into A0, A1, X0 or Y0; for a PAIR its second register */
    ILNode* dsp = op(IL_LIL_DSP, {optreg(90), optreg(91)});
    Lil_SetField(dsp, LF_LilDspCode, 16);
    // The first register of the pair, 92, is not what decides; A1 in second place gives 124.
    EXPECT_EQ(cls(assign(list(IL_PAIR, {optreg(92), optreg(LILREG_A1)}), dsp)), 124);
    /* a bit operation on memory */
    ILNode* bit = op(IL_BIT_OP, {optreg(2), optreg(3)});
    Lil_SetField(bit, LF_BitOpCode, 4);
    // The memory destination gives 129, where the register destinations above gave 127 or 128.
    EXPECT_EQ(cls(assign(op(IL_LIL_MEM, {optreg(2), imm(0), nullptr}), bit)), 129);
    /* MAC by operand width */
    ILNode* mac = op(IL_LIL_MAC, {optreg(2), optreg(3)});
    // op typed the node as 4 bytes; the width is cut to 2 here because the class is chosen by it.
    type_int(mac, 2);
    EXPECT_EQ(cls(assign(optreg(LILREG_MACL), mac)), 119);
}

TEST_F(MdClassTest, OtherStatements)
{
    model("kxe");
    EXPECT_EQ(cls(IL_NewNode(IL_LIL_RETURN)), 97);
    EXPECT_EQ(cls(IL_NewNode(IL_BRANCH_TABLE)), 95);
    EXPECT_EQ(cls(IL_NewNode(IL_ENTRY_INFO)), 100);
    EXPECT_EQ(cls(IL_NewNode(IL_PREFETCH)), 101);
    // A conditional with a label is a branch and gives 95. The next one carries a statement
    // instead and takes that statement's class: a special copy from register 18 gives 58.
    EXPECT_EQ(cls(ternary(IL_CONDITIONAL, optreg(17), IL_NewNode(IL_LIL_LABEL_DEF), nullptr)), 95);
    EXPECT_EQ(cls(ternary(IL_CONDITIONAL, optreg(17), nullptr, assign(optreg(3), op(IL_SPECIAL_COPY, {optreg(18)})))),
              58);
    EXPECT_EXIT(cls(IL_NewNode(IL_GOTO)), ::testing::ExitedWithCode(11), "");
}

TEST_F(MdClassTest, CombinedStatements)
{
    model("kxe");
    // The register stored matters as well as the store: data 3 and GBR lead to different classes
    // below.
    auto int_store = [&](int data) { return assign(memory(IL_STORE, ATTR_KIND_INTEGER, optreg(5), imm(0)), optreg(data)); };
    auto add = [&]() { return assign(optreg(16), op(IL_INT_ADD, {optreg(16), imm(-4)})); };
    // Order within the pair counts. A float load gives 13 before the add but is invalid after it,
    // and a float store is invalid before the add but gives 27 after it. An integer store before
    // the add gives 21, and an integer load after it gives 3.
    const struct {
        const char* what;
        // Trees are built on demand, so for the invalid rows both the building and the
        // classification run inside the child process.
        std::function<ILNode*()> build;
        int expected;
    } cases[] = {
        {"store then add", [&] { return list(IL_COMBINE, {int_store(3), add()}); }, 21},
        {"load constant", [&] { return list(IL_COMBINE, {assign(optreg(3), op(IL_LOAD_CONSTANT, {imm(1000)})), add()}); }, 114},
        {"load PR", [&] { return list(IL_COMBINE, {assign(optreg(LILREG_PR), memory(IL_LOAD, ATTR_KIND_INTEGER, optreg(16), imm(0))), add()}); }, 17},
        {"load float", [&] { return list(IL_COMBINE, {assign(optreg(70), memory(IL_LOAD, ATTR_KIND_FLOAT, optreg(16), imm(0))), add()}); }, 13},
        {"add then store GBR", [&] { return list(IL_COMBINE, {add(), int_store(LILREG_GBR)}); }, 36},
        {"add then store float", [&] { return list(IL_COMBINE, {add(), assign(memory(IL_STORE, ATTR_KIND_FLOAT, optreg(16), imm(0)), optreg(70))}); }, 27},
        {"add then load", [&] { return list(IL_COMBINE, {add(), assign(optreg(3), memory(IL_LOAD, ATTR_KIND_INTEGER, optreg(16), imm(0)))}); }, 3},
        {"add then compare", [&] { return list(IL_COMBINE, {add(), assign(optreg(17), op(IL_INT_COMP, {optreg(16), imm(0)}))}); }, 102},
        {"with conditional", [&] { return list(IL_COMBINE, {add(), ternary(IL_CONDITIONAL, optreg(17), nullptr, nullptr)}); }, 102},
        {"float store first", [&] { return list(IL_COMBINE, {assign(memory(IL_STORE, ATTR_KIND_FLOAT, optreg(5), imm(0)), optreg(70)), add()}); }, 0},
        {"add then float load", [&] { return list(IL_COMBINE, {add(), assign(optreg(70), memory(IL_LOAD, ATTR_KIND_FLOAT, optreg(16), imm(0)))}); }, 0},
        {"not assignments", [&] { return list(IL_COMBINE, {IL_NewNode(IL_LIL_RETURN), add()}); }, 0},
    };
    for (const auto& c : cases) {
        if (c.expected)
            EXPECT_EQ(cls(c.build()), c.expected) << c.what;
        else
            EXPECT_EXIT(cls(c.build()), ::testing::ExitedWithCode(11), "") << c.what;
    }
}

} // namespace
