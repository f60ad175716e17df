/* The post-allocation rewrites of memory accesses on allocated statements:
 * double loads and stores split into their single-precision halves by byte
 * order and addressing form, accumulator accesses into their pieces, the
 * displacement rules that route data and offsets through R0, the 12-bit
 * displacement forms of the KXM models, and the pair form of half-register
 * leaves.  Expected code follows the addressing forms of the KX instruction
 * set (4-bit scaled displacements, R0 as the only index and as the data
 * register of byte and word displacement forms). */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/tests/call_nodes.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

namespace {

using namespace ra_func_fixture;

struct Rewrite : FuncWork {
    uint32_t saved_little = 0, saved_disp12 = 0;
    void SetUp() override
    {
        FuncWork::SetUp();
        saved_little = opt_lilgen_kx_endian_little;
        saved_disp12 = opt_lopt_extend_displacement_to_12bit;
        RA_DoubleWordSwap = 1;
    }
    void TearDown() override
    {
        opt_lilgen_kx_endian_little = saved_little;
        opt_lopt_extend_displacement_to_12bit = saved_disp12;
        FuncWork::TearDown();
    }
    static ILNode* mem(int kind, ILNode* base, ILNode* disp, int size, uint32_t type_kind, uint32_t attribute)
    {
        ILNode* n = op(kind, base, disp);
        IL_SetNodeType(n, attribute, type_kind);
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, size);
        return n;
    }
    static ILNode* dbl(int kind, ILNode* base, ILNode* disp) { return mem(kind, base, disp, 8, ATTR_KIND_FLOAT, 1); }
    static ILNode* word(int kind, ILNode* base, ILNode* disp, int size)
    {
        return mem(kind, base, disp, size, ATTR_KIND_INTEGER, ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED);
    }
    std::vector<std::string> run(ILNode* s, void (*f)(ILNode*))
    {
        BBlock* b = BBlock_New();
        append(b, s);
        f(s);
        return code(b);
    }
    static std::vector<std::string> v(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
};

TEST_F(Rewrite, DoubleLoadThroughARegisterFollowsTheByteOrder)
{
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R5"), imm(0))), splitDoubleLoad),
              v({"{FR4=LOAD(R5,0); R5=INT_ADD(R5,4)}", "FR5=LOAD(R5,0)", "R5=INT_ADD(R5,-4)"}));
    opt_lilgen_kx_endian_little = 1;
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R5"), imm(0))), splitDoubleLoad),
              v({"{FR5=LOAD(R5,0); R5=INT_ADD(R5,4)}", "FR4=LOAD(R5,0)", "R5=INT_ADD(R5,-4)"}));
    /* a literal-pool double through R0 has its more significant half first on
     * every target, and R0 is left 4 bytes further on */
    RA_DoubleWordSwap = 0;
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R0"), imm(0))), splitDoubleLoad),
              v({"{FR4=LOAD(R0,0); R0=INT_ADD(R0,4)}", "FR5=LOAD(R0,0)"}));
    EXPECT_EQ(RA_DoubleWordSwap, 1);
}

TEST_F(Rewrite, DoubleLoadFromTheStackNeverMovesR15)
{
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R15"), imm(0))), splitDoubleLoad),
              v({"R0=INT_COPY(R15)", "{FR4=LOAD(R0,0); R0=INT_ADD(R0,4)}", "FR5=LOAD(R0,0)"}));
}

TEST_F(Rewrite, DoubleLoadAtADisplacementIsIndexedByR0Or12Bit)
{
    const auto at200 = run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R6"), imm(200))), splitDoubleLoad);
    ASSERT_EQ(at200.size(), 4u);
    EXPECT_EQ(at200[0].rfind("R0=LOAD_CONSTANT(LIL_CONST", 0), 0u) << at200[0] << ": 200 does not fit 8 bits";
    EXPECT_EQ(at200[1], "FR4=LOAD(R6,R0)");
    EXPECT_EQ(at200[2], "R0=INT_ADD(R0,4)");
    EXPECT_EQ(at200[3], "FR5=LOAD(R6,R0)");
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R6"), imm(100))), splitDoubleLoad),
              v({"R0=LOAD_CONSTANT(100)", "FR4=LOAD(R6,R0)", "R0=INT_ADD(R0,4)", "FR5=LOAD(R6,R0)"}));

    opt_back_kx_cpu = 15;
    opt_lopt_extend_displacement_to_12bit = 1;
    BBlock* b = BBlock_New();
    ILNode* s = set(reg("DR4", 4), dbl(IL_LOAD, reg("R6"), imm(96)));
    append(b, s);
    splitDoubleLoad(s);
    EXPECT_EQ(code(b), v({"FR4=LOAD(R6,96)", "FR5=LOAD(R6,100)"}));
    for (ILNode* h : IL_Stmts(b)) EXPECT_EQ(Lil_GetField(IL_Op(IL_Op(h, 1), 2), LF_LoadIsDisp12), 1);
    EXPECT_EQ(run(set(reg("DR4", 4), dbl(IL_LOAD, reg("R6"), imm(98))), splitDoubleLoad),
              v({"R0=LOAD_CONSTANT(98)", "FR4=LOAD(R6,R0)", "R0=INT_ADD(R0,4)", "FR5=LOAD(R6,R0)"}));
}

TEST_F(Rewrite, DoubleStoreAtZeroLeavesItsBaseInPlace)
{
    EXPECT_EQ(run(set(dbl(IL_STORE, reg("R8"), imm(0)), reg("DR4", 4)), splitDoubleStore),
              v({"R8=INT_ADD(R8,8)", "{R8=INT_ADD(R8,-4); STORE(R8,0)=FR5}", "{R8=INT_ADD(R8,-4); STORE(R8,0)=FR4}"}));
    EXPECT_EQ(run(set(dbl(IL_STORE, reg("R8"), imm(40)), reg("DR4", 4)), splitDoubleStore),
              v({"R0=LOAD_CONSTANT(40)", "STORE(R8,R0)=FR4", "R0=INT_ADD(R0,4)", "STORE(R8,R0)=FR5"}));
}

TEST_F(Rewrite, UpdateCombinesOfDoublesBecomeTwoSingleUpdates)
{
    ILNode* post = IL_NewNode(IL_COMBINE);
    Lil_SetField(post, LF_CombineType, 7);
    IL_ListAppend(post, set(reg("DR2", 4), dbl(IL_LOAD, reg("R4"), imm(0))));
    IL_ListAppend(post, set(reg("R4"), op(IL_INT_ADD, reg("R4"), imm(8))));
    EXPECT_EQ(run(post, [](ILNode* s) { splitDoubleUpdateCombine(s, RA_SPLIT_LOAD); }),
              v({"{FR2=LOAD(R4,0); R4=INT_ADD(R4,4)}", "{FR3=LOAD(R4,0); R4=INT_ADD(R4,4)}"}));
    ILNode* pre = IL_NewNode(IL_COMBINE);
    Lil_SetField(pre, LF_CombineType, 7);
    IL_ListAppend(pre, set(reg("R15"), op(IL_INT_ADD, reg("R15"), imm(-8))));
    IL_ListAppend(pre, set(dbl(IL_STORE, reg("R15"), imm(0)), reg("DR2", 4)));
    BBlock* b = BBlock_New();
    append(b, pre);
    splitDoubleUpdateCombine(pre, RA_SPLIT_STORE);
    EXPECT_EQ(code(b), v({"{R15=INT_ADD(R15,-4); STORE(R15,0)=FR3}", "{R15=INT_ADD(R15,-4); STORE(R15,0)=FR2}"}));
    EXPECT_EQ(IL_Word32(IL_Op(IL_ListFirst(IL_Op(IL_ListFirst(b->Stmt), 1)), 2), LIL_WORD_INT_ADD_STACK_SIZE), -4);
}

TEST_F(Rewrite, AccumulatorAccessesGoInTwoPieces)
{
    const uint32_t accum8 = (8u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
    EXPECT_EQ(run(set(reg("A0", 4), mem(IL_LOAD, reg("R4"), imm(0), 8, ATTR_KIND_ACCUM, accum8)), splitAccumLoad),
              v({"R4=INT_ADD(R4,4)", "A0.4=LOAD(R4,0)", "{R4=INT_ADD(R4,-4); A0=LOAD(R4,0)}"}));
    opt_lilgen_kx_endian_little = 1;
    EXPECT_EQ(run(set(mem(IL_STORE, reg("R4"), imm(0), 8, ATTR_KIND_ACCUM, accum8), reg("A0", 4)), splitAccumStore),
              v({"{STORE(R4,0)=A0.4; R4=INT_ADD(R4,4)}", "STORE(R4,0)=A0", "R4=INT_ADD(R4,-4)"}));
    const uint32_t accum2 = (2u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
    ILNode* bad = set(reg("A0", 4), mem(IL_LOAD, reg("R4"), imm(0), 2, ATTR_KIND_ACCUM, accum2));
    EXPECT_DEATH(run(bad, splitAccumLoad), "the size of an accumulator-type load is wrong");
}

struct DisplacementCase {
    const char* what;
    int cpu;
    bool disp12;
    int size;
    int64_t disp;
    bool store;
    std::vector<std::string> expected;
};

TEST_F(Rewrite, DisplacementsFitTheAddressingForms)
{
    const std::vector<DisplacementCase> cases = {
        {"a byte at 12 loads through R0", 1, false, 1, 12, false, {"R0=LOAD(R4,12)", "R5=INT_COPY(R0)"}},
        {"a byte at 16 needs the index", 1, false, 1, 16, false, {"R0=LOAD_CONSTANT(16)", "R5=LOAD(R4,R0)"}},
        {"a word store at 30 stores from R0", 1, false, 2, 30, true, {"R0=INT_COPY(R5)", "STORE(R4,30)=R0"}},
        {"a longword at 60 is a displacement", 1, false, 4, 60, false, {"R5=LOAD(R4,60)"}},
        {"a longword at 62 is not aligned", 1, false, 4, 62, false, {"R0=LOAD_CONSTANT(62)", "R5=LOAD(R4,R0)"}},
        {"12 bits on kxm", 14, true, 4, 4092, false, {"R5=LOAD(R4,4092)"}},
        {"12 bits want alignment", 14, true, 4, 4094, false, {"R0=LOAD_CONSTANT(LIL_CONST)", "R5=LOAD(R4,R0)"}},
        {"12 bits only on kxm", 1, true, 4, 4092, false, {"R0=LOAD_CONSTANT(LIL_CONST)", "R5=LOAD(R4,R0)"}},
        {"offset 0 is left alone", 1, false, 1, 0, false, {"R5=LOAD(R4,0)"}},
    };
    for (const DisplacementCase& c : cases) {
        opt_back_kx_cpu = (uint32_t)c.cpu;
        opt_lopt_extend_displacement_to_12bit = c.disp12;
        ILNode* s = c.store ? set(word(IL_STORE, reg("R4"), imm(c.disp), c.size), reg("R5"))
                            : set(reg("R5"), word(IL_LOAD, reg("R4"), imm(c.disp), c.size));
        BBlock* b = BBlock_New();
        append(b, s);
        legalizeMemDisplacement(s, !c.store);
        EXPECT_EQ(code(b), c.expected) << c.what;
        if (c.disp12 && c.cpu == 14 && c.disp == 4092) {
            EXPECT_EQ(Lil_GetField(IL_Op(s, 2), LF_LoadIsDisp12), 1) << c.what;
        }
    }
    /* an index register other than R0 is copied into R0 */
    EXPECT_EQ(run(set(reg("R5"), word(IL_LOAD, reg("R4"), reg("R6"), 4)), [](ILNode* s) { legalizeMemDisplacement(s, 1); }),
              v({"R0=INT_COPY(R6)", "R5=LOAD(R4,R0)"}));
}

/* A halfword in R0 stored at a displacement beyond the short form: the offset
 * takes R0, so the value moves to a register nothing reads before something
 * overwrites it.  A call that does not read a scratch register destroys it,
 * and a push (the stack pointer's update combined with its store) is looked
 * through by its members. */
TEST_F(Rewrite, AValueInR0MovesToARegisterTheFollowingCallDestroys)
{
    auto call = [](std::initializer_list<const char*> args) {
        std::vector<ILNode*> values;
        for (const char* a : args)
            values.push_back(reg(a));
        return machineCallOf(values);
    };
    auto push = [](const char* value) {
        ILNode* c = IL_NewNode(IL_COMBINE);
        IL_ListAppend(c, sp_update(-4, 0));
        IL_ListAppend(c, set(word(IL_STORE, reg("R15"), imm(0), 4), reg(value)));
        return c;
    };
    struct Case {
        const char* what;
        std::vector<ILNode*> after; /* the statements that follow the store */
        const char* moved_to;
    };
    const std::vector<Case> cases = {
        {"the call reads only its argument", {call({"R4"})}, "R1"},
        {"R1 is read before the call", {set(reg("R4"), op(IL_INT_COPY, reg("R1"))), call({"R4"})}, "R2"},
        {"a push before the call", {push("R1"), set(reg("R4"), op(IL_INT_COPY, reg("R2"))), call({"R4"})}, "R3"},
        {"the call's value in R0", {set(reg("R0"), call({"R1", "R2", "R4"}))}, "R3"},
        {"a callee-saved register written after the call", {call({"R1", "R2", "R3", "R4", "R5", "R6", "R7"}),
                                                            set(reg("R8"), imm(1))}, "R8"},
    };
    for (const Case& c : cases) {
        opt_back_kx_cpu = 1;
        BBlock* b = BBlock_New();
        ILNode* s = set(word(IL_STORE, reg("R15"), imm(100), 2), reg("R0"));
        append(b, s);
        for (ILNode* t : c.after)
            append(b, t);
        legalizeMemDisplacement(s, 0);
        const std::vector<std::string> got = code(b);
        ASSERT_GE(got.size(), 3u) << c.what;
        EXPECT_EQ(got[0], std::string(c.moved_to) + "=INT_COPY(R0)") << c.what;
        EXPECT_EQ(got[1], "R0=LOAD_CONSTANT(100)") << c.what;
        EXPECT_EQ(got[2], "STORE(R15,R0)=" + std::string(c.moved_to)) << c.what;
    }
}

TEST_F(Rewrite, DoubleCopiesGoHalfByHalfAndHalvesTakeThePairForm)
{
    ILNode* copy = op(IL_FLOAT_COPY, reg("DR6", 4));
    IL_SetNodeType(copy, 1, ATTR_KIND_FLOAT);
    EXPECT_EQ(run(set(reg("DR4", 4), copy), [](ILNode* s) { splitDoubleCopy(s, 1); }),
              v({"FR4=FLOAT_COPY(FR6)", "FR5=FLOAT_COPY(FR7)"}));
    ILNode* s = set(reg("FR5"), op(IL_FLOAT_ADD, reg("FR5"), reg("FR8"), ATTR_KIND_FLOAT));
    Lil_SetField(IL_Op(s, 1), LF_RegPart, 1);
    Lil_SetField(IL_Op(IL_Op(s, 2), 1), LF_RegPart, 1);
    BBlock* b = BBlock_New();
    append(b, s);
    rewriteHalfRegLeaves(s);
    EXPECT_EQ(code(b), v({"DR4.1=FLOAT_ADD(DR4.1,DR8)"}));
}

/* A register copy takes the form the two registers' classes allow: the
 * special-register transfers, the moves between a general and a DSP register,
 * the DSP unit's own copy (which writes DSR as well) between two DSP
 * registers, and a floating copy of the source's precision.  A special copy
 * between two status registers carries form 1; any other carries none. */
TEST_F(Rewrite, RegisterCopiesTakeTheFormOfTheirClasses)
{
    struct Case {
        int cpu;
        const char *from, *to;
        int from_id, to_id;
        const char* want;
        uint32_t form;
    };
    const Case cases[] = {
        {8, "R1", "MACH", RA_ID_WHOLE, RA_ID_WHOLE, "MACH=SPECIAL_COPY(R1)", 0},
        {8, "SR_T", "SR", RA_ID_EVEN, RA_ID_WHOLE, "SR=SPECIAL_COPY(SR)", 1},
        {8, "SR", "SR_T", RA_ID_WHOLE, RA_ID_EVEN, "SR=SPECIAL_COPY(SR)", 1},
        {8, "SR_T", "R1", RA_ID_EVEN, RA_ID_WHOLE, "R1=SPECIAL_COPY(SR)", 0},
        {8, "R1", "SR", RA_ID_WHOLE, RA_ID_WHOLE, "SR=SPECIAL_COPY(R1)", 0},
        {8, "R1", "X0", RA_ID_WHOLE, RA_ID_DSP32, "X0.4=SPECIAL_COPY(R1)", 0},
        {8, "X0", "R1", RA_ID_DSP32, RA_ID_WHOLE, "R1=SPECIAL_COPY(X0.4)", 0},
        {8, "X0", "Y0", RA_ID_DSP32, RA_ID_DSP32, "PAIR(Y0.4,DSR)=LIL_DSP(X0.4,_)", 0},
        {4, "DR2", "DR4", RA_ID_DOUBLE, RA_ID_DOUBLE, "DR4.4=FLOAT_COPY(DR2.4)", 0},
    };
    const uint32_t saved_cpu = opt_back_kx_cpu;
    for (const Case& c : cases) {
        opt_back_kx_cpu = (uint32_t)c.cpu;
        regTableForget();
        regTableBuild();
        int id = 0;
        const int from = regTableRegNoOfCode(code_of(c.from), &id);
        const int to = regTableRegNoOfCode(code_of(c.to), &id);
        ILNode *src = nullptr, *dst = nullptr;
        ILNode* s = makeRegCopy(from, c.from_id, to, c.to_id, &src, &dst);
        EXPECT_EQ(text_of(s), c.want) << c.from << " to " << c.to;
        EXPECT_TRUE(src && dst) << c.from << " to " << c.to;
        if (IL_Kind(IL_Op(s, 2)) == IL_SPECIAL_COPY) {
            EXPECT_EQ(Lil_GetField(IL_Op(s, 2), LF_SpecialCopyForm), c.form) << c.from << " to " << c.to;
        }
        if (std::string(c.to) == "Y0") {
            const ILNode* dsp = IL_Op(s, 2);
            EXPECT_EQ(Lil_GetField(dsp, LF_LilDspCode), 6u); /* PCOPY */
            EXPECT_EQ(Lil_TypeKind(dsp), (uint32_t)ATTR_KIND_FIXED);
            EXPECT_EQ(dst, IL_ListFirst(IL_Op(s, 1)));
        }
    }
    opt_back_kx_cpu = saved_cpu;
    regTableForget();
    regTableBuild();
}

/* A double's halves are single-precision registers: a model with only the
 * single-precision unit moves a double through the pair, a model without an
 * FPU stops, and says so. */
TEST_F(Rewrite, DoubleHalvesNeedAnFpuNotADoublePrecisionOne)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    auto copy_statement = [this] {
        ILNode* copy = op(IL_FLOAT_COPY, reg("DR6", 4));
        IL_SetNodeType(copy, 1, ATTR_KIND_FLOAT);
        return set(reg("DR4", 4), copy);
    };
    auto rewrite = [](ILNode* s) {
        ILNode* last = nullptr;
        bool changed = false;
        raChangeDRtoFRStatement(s, &last, &changed);
    };
    opt_back_kx_cpu = 5; /* kxbf: single precision only */
    EXPECT_EQ(run(copy_statement(), rewrite), v({"FR4=FLOAT_COPY(FR6)", "FR5=FLOAT_COPY(FR7)"}));
    opt_back_kx_cpu = 1; /* kxb: no FPU */
    EXPECT_DEATH(run(copy_statement(), rewrite), "a double moved through registers on a processor without FPU");
    opt_back_kx_cpu = saved_cpu;
}

/* Frame offsets on a scope's blocks: while a call's arguments are pushed the
 * stack pointer stands below the frame, and the stack-pointer pass later adds
 * the distance to each offset; the displacement is the offset plus the
 * distance in force at the access, whatever the frame's size. */
struct FrameOffsets : CflowFixture {
    void SetUp() override
    {
        CflowFixture::SetUp();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        RA_CallList = nullptr;
        func.AutoAreaSize = 200;
    }
    void TearDown() override
    {
        func.AutoAreaSize = 0;
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        CflowFixture::TearDown();
    }
    /* R5 = the longword at frame offset v */
    ILNode* load(char b, int64_t v)
    {
        ILNode* o = FuncWork::imm(v);
        Lil_SetField(o, LF_ImmediateIsOffsetFromSP, 1);
        ILNode* s = FuncWork::set(FuncWork::reg("R5"), FuncWork::op(IL_LOAD, FuncWork::reg("R15"), o));
        IL_SetNodeType(IL_Op(s, 2), (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        Lil_SetField(IL_Op(s, 2), LF_LoadByteSize, 4);
        BBlock_InsertStmt(nullptr, s, block(b), 0);
        return s;
    }
    void move_sp(char b, int32_t amount)
    {
        ILNode* sum = FuncWork::op(IL_INT_ADD, FuncWork::reg("R15"), FuncWork::imm(amount));
        IL_SetWord32(sum, LIL_WORD_INT_ADD_STACK_SIZE, amount);
        BBlock_InsertStmt(nullptr, FuncWork::set(FuncWork::reg("R15"), sum), block(b), 0);
    }
    std::vector<std::string> code_of_block(char b) { return FuncWork::code(block(b)); }
};

TEST_F(FrameOffsets, DisplacementsCountThePushesNotTheFrame)
{
    graph("A>B B>X");
    analyse();
    Analyze_RefPointsActive = 0; /* the hand-made accesses carry no references */
    load('A', 8);
    move_sp('A', -8);
    load('A', 52);
    load('B', 56);
    move_sp('B', 8);
    load('B', 56);
    ChangeDRtoFRforKX();
    EXPECT_EQ(code_of_block('A'), (std::vector<std::string>{"R5=LOAD(R15,8)", "R15=INT_ADD(R15,-8)",
                                                             "R5=LOAD(R15,52)"}));
    /* 56 with the push carried into the block is 64: beyond the short form */
    EXPECT_EQ(code_of_block('B'), (std::vector<std::string>{"R0=LOAD_CONSTANT(56)", "R5=LOAD(R15,R0)",
                                                             "R15=INT_ADD(R15,8)", "R5=LOAD(R15,56)"}));
}

} // namespace
