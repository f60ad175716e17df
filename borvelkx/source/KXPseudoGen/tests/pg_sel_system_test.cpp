/* The selectors of system builtins, GBR-relative byte and bit operations,
 * machine-code nodes and the DSP unit. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

std::span<const Case> SystemCases()
{
    using S = SelectorTest;
    static const Case cases[] = {
        {"set_imask", "KXB", ANY, [](S& t) { RunAssign(S::Sr(), SysCode(t, "_builtin_set_imask", S::R(4))); },
         "KXLDCSR R4,SR"},
        {"get_vbr", "KXB", ANY, [](S& t) { RunAssign(S::R(3), SysCode(t, "_builtin_get_vbr", S::reg(LIL_VBR))); },
         "KXSTCVBR VBR,R3"},
        {"set_gbr", "KXB", ANY, [](S& t) { RunAssign(S::reg(LIL_GBR), SysCode(t, "_builtin_set_gbr", S::R(4))); },
         "KXLDCGBR R4,GBR"},
        {"icbi", "KXGL", INSTRUCTION_CACHE, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", S::R(4)), nullptr); },
         "KXICBI R4"},
        {"ocbwb", "KXE", OPERAND_CACHE, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_ocbwb", S::R(4)), nullptr); },
         "KXOCBWB R4"},
        {"dummy_inst", "KXB", ANY, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_dummy_inst", nullptr), nullptr); }, ""},
        {"or.b", "KXB", ANY, [](S&) { PGMemDirectNode(MemDirect(1, -1, S::reg(LIL_GBR), S::R(0))); },
         "KXORIB 255,A(R0,GBR)"},
        {"tas.b", "KXB", ANY, [](S&) { PGMemDirectNode(MemDirect(4, 0, S::R(5), nullptr)); }, "KXTASB R5"},
        {"bset", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(3))); }, "KXBSET 3,R3"},
        {"bld.b of a static", "KXM", EXTENDED,
         [](S&) { RunAssign(S::T(), BitOp(7, LilMem(S::R(4), S::Imm(100)), S::Imm(6))); },
         "KXBLDB 6,disp=100,base=R4"},
        {"stc sr", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::Sr()})); },
         "KXSTCSR SR,R1"},
        {"ldc sr", "KXB", ANY, [](S&) { RunAssign(S::Sr(), S::Op(IL_SPECIAL_COPY, {S::R(1)})); },
         "KXLDCSR R1,SR"},
        {"movt", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::SrT()})); },
         "KXMOVT R1"},
    };
    return cases;
}

/* The instruction forms: div1 Rm,Rn and div0s Rm,Rn take the divisor first,
 * movt Rn writes the T bit into its only register. */
std::span<const Case> MachineCodeCases()
{
    using S = SelectorTest;
    static const Case cases[] = {
        {"sleep", "KXB", ANY, [](S&) { RunCode(MachineCode(0, {})); }, "KXSLEEP"},
        {"trapa #12", "KXB", ANY, [](S&) { RunCode(MachineCode(1, {S::Imm(12)})); }, "KXTRAP #12"},
        {"nop", "KXB", ANY, [](S&) { RunCode(MachineCode(2, {})); }, "KXNOP"},
        {"ocbi @R4", "KXE", OPERAND_CACHE, [](S&) { RunCode(MachineCode(3, {S::R(4)})); }, "KXOCBI R4"},
        {"ocbp @R5", "KXGL", OPERAND_CACHE, [](S&) { RunCode(MachineCode(4, {S::R(5)})); }, "KXOCBP R5"},
        {"ocbwb @R6", "KXG", OPERAND_CACHE, [](S&) { RunCode(MachineCode(5, {S::R(6)})); }, "KXOCBWB R6"},
        {"div1 R5,R2", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(2), S::SrT()), MachineCode(6, {S::R(2), S::R(5)})); }, "KXDIV1 R5,R2"},
        {"div0s R5,R2", "KXB", ANY, [](S&) { RunAssign(S::SrT(), MachineCode(7, {S::R(2), S::R(5)})); },
         "KXDIV0S R5,R2"},
        {"div0u", "KXB", ANY, [](S&) { RunAssign(S::SrT(), MachineCode(8, {})); }, "KXDIV0U"},
        {"movt R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), MachineCode(9, {S::T()})); }, "KXMOVT R3"},
        /* without a destination movt has nothing to write */
        {"movt as a statement", "KXB", ANY, [](S&) { RunCode(MachineCode(9, {S::T()})); }, ""},
        {"resbank", "KXM", EXTENDED, [](S&) { RunAssign(S::Pair(S::R(0), S::R(1)), MachineCode(10, {S::R(15)})); },
         "KXRESBANK"},
        {"fpchg to single", "KXG", NEWEST_UNIT, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(11, {})); },
         "KXFPCHG"},
        {"fpchg to double", "KXG", NEWEST_UNIT, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(12, {})); },
         "KXFPCHG"},
        {"frchg", "KXE", FPU_VECTOR, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(13, {})); }, "KXFRCHG"},
        {"fschg", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(14, {})); }, "KXFSCHG"},
        {"ldtlb", "KXD", MMU, [](S&) { RunCode(MachineCode(15, {})); }, "KXLDTLB"},
        {"trace R4", "KXB", NOT_FIRST, [](S&) { RunCode(MachineCode(16, {S::R(4)})); }, "KXTRACE R4"},
    };
    return cases;
}

/* The forms follow the unit's register groups: Sx = X0 X1 A0 A1, Sy = Y0 Y1
 * M0 M1, any of the eight as the destination; the multiply takes X0 X1 Y0 A1
 * and Y0 Y1 X0 A1 into M0 M1 A0 A1; a shift by an immediate shifts its
 * destination in place.  The dump of a three-register form names the first
 * source, the destination, then the second source as "temp". */
std::span<const Case> DspCases()
{
    using S = SelectorTest;
    static const Case cases[] = {
        {"padd x0,y0,a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0))); },
         "KXPADD X0,A0,temp=Y0"},
        {"paddc with the carry", "KXBDSP", DSP,
         [](S&) { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0), S::T())); }, "KXPADDC X0,A0,temp=Y0"},
        {"pabs of an X-side source", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(1, D(LIL_DX1), nullptr)); },
         "KXPABSX X1,A1"},
        {"pabs of a Y-side source", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DM0), Dsp(1, D(LIL_DY1), nullptr)); },
         "KXPABSY Y1,M0"},
        {"pclr a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(4, nullptr, nullptr)); }, "KXPCLR A0"},
        {"pcmp x0,y1", "KXBDSP", DSP, [](S&) { PGDspNode(Dsp(5, D(LIL_DX0), D(LIL_DY1)), nullptr); },
         "KXPCMP X0,Y1"},
        {"pmuls x1,y1,m1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DM1), Dsp(10, D(LIL_DX1), D(LIL_DY1))); },
         "KXPMULS X1,M1,temp=Y1"},
        {"psha #32,a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(14, D(LIL_DA0), S::Imm(32))); },
         "KXPSHAI 32,A0"},
        {"psha x0,y0,a1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(14, D(LIL_DX0), D(LIL_DY0))); },
         "KXPSHA X0,A1,temp=Y0"},
        {"pshl #-16,a1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(15, D(LIL_DA1), S::Imm(-16))); },
         "KXPSHLI -16,A1"},
        {"psubc", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DY0), Dsp(16, D(LIL_DA1), D(LIL_DM1), S::T())); },
         "KXPSUBC A1,Y0,temp=M1"},
        {"setrc #255", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_RC), Dsp(18, S::Imm(255), nullptr)); },
         "KXSETRCI #255"},
        {"setrc r3", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_RC), Dsp(18, S::R(3), nullptr)); }, "KXSETRC R3"},
        {"ldrc #10", "KXGLDSP", DSP_LATEST, [](S&) { RunAssign(D(LIL_RC), Dsp(19, S::Imm(10), nullptr)); },
         "KXLDRCI #10"},
    };
    return cases;
}

namespace {

TEST_F(SelectorTest, SystemBuiltinsByteAndBitOperations)
{
    for (const Case& c : SystemCases())
        ExpectCase(*this, c);
    /* a memory bit operation on a frame object takes R0 and the revise mark */
    use("KXM");
    restart();
    RunAssign(T(), BitOp(7, LilMem(R(15), Imm(8, 1)), Imm(2)));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Revise, 2);
    restart();
    RunAssign(T(), BitOp(7, LilMem(R(4), Imm(8)), Imm(2)));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Revise, 0);
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 8);
    EXPECT_EQ(Instructions()[0]->Addr.AddrBase, PSR_R4);
}

TEST_F(SelectorTest, MachineCodeNodes)
{
    for (const Case& c : MachineCodeCases())
        ExpectCase(*this, c);
    /* the bank restore is register save and restore code */
    use("KXM");
    restart();
    RunAssign(Pair(R(0), R(1)), MachineCode(10, {R(15)}));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_TRUE(Instructions()[0]->GenFlags & GENFLAG_SAVE_RESTORE);
    /* div1 without its divisor has too few operands and makes no instruction */
    restart();
    RunAssign(Pair(R(2), SrT()), MachineCode(6, {R(2)}));
    EXPECT_EQ(Joined(), "");
}

TEST_F(SelectorTest, RejectedMachineCodes)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    const Bad bad[] = {
        {"KXB", "a reserved number", [] { RunCode(MachineCode(17, {})); }},
        {"KXB", "a reserved number with a descriptor", [] { RunCode(MachineCode(20, {S::R(4), S::Imm(3)})); }},
        {"KXB", "a number past the table", [] { RunCode(MachineCode(25, {})); }},
        {"KXB", "ldtlb on KXB", [] { RunCode(MachineCode(15, {})); }},
        {"KXM", "ldtlb on KXM", [] { RunCode(MachineCode(15, {})); }},
        {"KXA", "trace on KXA", [] { RunCode(MachineCode(16, {S::R(4)})); }},
        {"KXB", "an operand of a variable", [] {
             ILNode* id = IL_NewNode(IL_LIL_ID);
             S::type_int(id);
             RunCode(MachineCode(16, {id}));
         }},
        {"KXB", "a destination that is no register", [] {
             RunAssign(S::Imm(3), MachineCode(9, {S::T()}));
         }},
        {"KXB", "a wrong node", [] { RunCode(S::Op(IL_INT_ADD, {S::R(1), S::R(2)})); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, DspOperationsAndRepeatLoops)
{
    for (const Case& c : DspCases())
        ExpectCase(*this, c);
    /* a repeat loop marks its start and its end */
    use("KXBDSP");
    restart();
    ILNode* loop = IL_NewNode(IL_DSP_REPEAT);
    Lil_SetField(loop, LF_DspRepeatStartLabelNo, 3);
    Lil_SetField(loop, LF_DspRepeatEndLabelNo, 4);
    PGDspRepeatNode(loop);
    const auto code = Instructions();
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0]->Code, (uint32_t)KXLDRS);
    EXPECT_EQ(code[0]->Addr.AddrLabel, PGLabelOf(3));
    EXPECT_EQ(code[1]->Code, (uint32_t)KXLDRE);
    EXPECT_EQ(code[1]->Addr.AddrLabel, PGLabelOf(4));
}

TEST_F(SelectorTest, RejectedDspOperations)
{
    using S = SelectorTest;
    struct Bad {
        const char* name;
        void (*run)();
    };
    const Bad bad[] = {
        {"padd with the first source on the Y side", [] { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DY0), D(LIL_DX0))); }},
        {"psha by 33", [] { RunAssign(D(LIL_DA0), Dsp(14, D(LIL_DA0), S::Imm(33))); }},
        {"pshl by -17", [] { RunAssign(D(LIL_DA0), Dsp(15, D(LIL_DA0), S::Imm(-17))); }},
        {"pmuls into x0", [] { RunAssign(D(LIL_DX0), Dsp(10, D(LIL_DX1), D(LIL_DY1))); }},
        {"pabs from R3", [] { RunAssign(D(LIL_DA0), Dsp(1, S::R(3), nullptr)); }},
        {"setrc #0", [] { RunAssign(D(LIL_RC), Dsp(18, S::Imm(0), nullptr)); }},
        {"setrc #256", [] { RunAssign(D(LIL_RC), Dsp(18, S::Imm(256), nullptr)); }},
        {"setrc #5 into a0", [] { RunAssign(D(LIL_DA0), Dsp(18, S::Imm(5), nullptr)); }},
        {"ldrc #0", [] { RunAssign(D(LIL_RC), Dsp(19, S::Imm(0), nullptr)); }},
        {"DSP kind 20", [] { RunAssign(D(LIL_DA0), Dsp(20, D(LIL_DX0), D(LIL_DY0))); }},
        {"a repeat of another node", [] { PGDspRepeatNode(S::R(3)); }},
    };
    use("KXBDSP");
    for (const Bad& b : bad)
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
}

/* The elements of the parallel groups below. */
ILNode* PaddA0() { return Assign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0))); }
ILNode* PmulsM1() { return Assign(D(LIL_DM1), Dsp(10, D(LIL_DX1), D(LIL_DY1))); }
ILNode* XLoad()
{
    return Combine(Assign(SelectorTest::reg(LIL_X0), XBus(Load(R4(), SelectorTest::Imm(0), 2, ATTR_KIND_FIXED))),
                   Update(R4, 2));
}
ILNode* Group(std::initializer_list<ILNode*> elements)
{
    ILNode* n = MdFixture::list(IL_COMBINE, elements);
    Lil_SetField(n, LF_CombineType, 11);
    return n;
}

/* A parallel group is one operation (or an add or subtract merged with the
 * multiply after it) with at most one move on each bus, bracketed by the
 * group's marks. */
TEST_F(SelectorTest, ParallelDspGroups)
{
    using S = SelectorTest;
    use("KXBDSP");
    restart();
    PGCombineNode(Group({PaddA0(), XLoad()}), nullptr);
    std::vector<uint32_t> codes;
    for (const PseudoCode* p : Instructions())
        codes.push_back(p->Code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{KXPADD, KXLOADXWP}));
    EXPECT_TRUE(PS_IsPseudoOp(PS_mgr_get_top(), PS_START_OF_PARA));
    EXPECT_TRUE(PS_IsPseudoOp(PS_mgr_get_tail(), PS_END_OF_PARA));
    /* the add takes the multiply: the multiply's record stays behind it */
    restart();
    PGCombineNode(Group({PaddA0(), PmulsM1()}), nullptr);
    codes.clear();
    for (const PseudoCode* p : Instructions())
        codes.push_back(p->Code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{KXPADDPMULS, KXPMULS}));

    const struct {
        const char* name;
        ILNode* (*make)();
    } bad[] = {
        {"a multiply before the add", [] { return Group({PmulsM1(), PaddA0()}); }},
        {"two X-bus moves", [] { return Group({XLoad(), XLoad()}); }},
        {"three operations", [] { return Group({PaddA0(), PmulsM1(), PaddA0()}); }},
        {"an integer add", [] { return Group({Assign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5)}))}); }},
        {"an element of another kind", [] { return Group({S::R(3)}); }},
    };
    for (const auto& b : bad) {
        restart();
        EXPECT_EXIT(PGCombineNode(b.make(), nullptr), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

/* The end of a repeat loop adds a jump to the loop's exit only when the exit
 * does not follow; the exit is the successor that is not the loop's start. */
TEST_F(SelectorTest, RepeatLoopEndsJumpToAnExitThatDoesNotFollow)
{
    using S = SelectorTest;
    use("KXBDSP");
    auto end_of_loop = [](int step) {
        ILNode* cond = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(cond, 1, D(LIL_RC));
        IL_SetParent(IL_Op(cond, 1), cond);
        ILNode* add = S::Op(IL_INT_ADD, {D(LIL_RC), S::Imm(step)});
        return Combine(cond, Assign(D(LIL_RC), add));
    };
    for (const bool exit_follows : {true, false}) {
        SCOPED_TRACE(exit_follows);
        restart();
        BBlock* b = BBlock_New();
        BBlock* start = BBlock_New();
        BBlock* exit = BBlock_New();
        BBlock* elsewhere = BBlock_New();
        BBlock_Connect(b, start, EDGE_TAKEN);
        BBlock_Connect(b, exit, EDGE_NOT_TAKEN);
        b->Sequence = exit_follows ? exit : elsewhere;
        BranchInfo info{PGBlockLabel(start), EDGE_TAKEN, PGBlockLabel(exit), EDGE_NOT_TAKEN};
        /* the loop: its repeat start, the start label, the start block's label */
        const uint32_t repeat_start = PG_new_label_no();
        PsOperand o;
        PS_emit(KXLDRS, 0, PS_opnd_label(&o, repeat_start, 0));
        PS_emit_label(repeat_start);
        PS_emit_label(PGBlockLabel(start));
        PS_emit(KXNOP, 0, nullptr);
        PG_Walk.block = b;
        EXPECT_EQ(PGCombineNode(end_of_loop(-1), &info), 0);
        PG_Walk.block = nullptr;
        const auto code = Instructions();
        if (exit_follows) {
            EXPECT_EQ(code.back()->Code, (uint32_t)KXNOP);
        } else {
            EXPECT_EQ(code.back()->Code, (uint32_t)KXJUMP);
            EXPECT_EQ(code.back()->Addr.AddrLabel, PGBlockLabel(exit));
        }
        /* a counter stepped by 2 is no repeat-loop end */
        EXPECT_EXIT(PGCombineNode(end_of_loop(-2), &info), ::testing::ExitedWithCode(11), "");
        /* without the branch information */
        EXPECT_EXIT(PGCombineNode(end_of_loop(-1), nullptr), ::testing::ExitedWithCode(11), "");
    }
}

TEST_F(SelectorTest, RejectedSystemOperations)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)(S&);
    };
    const Bad bad[] = {
        {"KXB", "set_imask into R1", [](S& t) { RunAssign(S::R(1), SysCode(t, "_builtin_set_imask", S::R(4))); }},
        {"KXB", "an unknown builtin", [](S& t) { RunAssign(S::R(1), SysCode(t, "_builtin_nothing", S::R(4))); }},
        {"KXGL", "icbi without operand", [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", nullptr), nullptr); }},
        {"KXB", "icbi without the instruction", [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", S::R(4)), nullptr); }},
        {"KXB", "or.b through R1", [](S&) { PGMemDirectNode(MemDirect(1, 3, S::reg(LIL_GBR), S::R(1))); }},
        {"KXB", "byte operation code 5", [](S&) { PGMemDirectNode(MemDirect(5, 3, S::reg(LIL_GBR), S::R(0))); }},
        {"KXM", "bset of bit 8", [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(8))); }},
        {"KXM", "bit operation code 9 on a register", [](S&) { RunAssign(S::R(3), BitOp(9, S::R(3), S::Imm(1))); }},
        {"KXM", "memory bit at 4096", [](S&) { RunAssign(S::T(), BitOp(7, LilMem(S::R(4), S::Imm(4096)), S::Imm(6))); }},
        {"KXE", "bit operation off the extended models", [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(3))); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(*this), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel
