/* The function-level register work on small allocated functions built in the
 * IR fixture: the save list under the function attributes and processor
 * kinds, the multi-register plan of the KXM models, the save and restore code
 * in the prolog and epilog blocks, the frame-size immediates, and the
 * placement of code on the far side of a frame update.  The expected code is
 * what the register conventions of the KX family ask for, written out here as
 * statement text. */
#include <algorithm>

#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

namespace {

using namespace ra_func_fixture;

// A save lowers R15 by 4 and then stores at the new top. A restore does the opposite in the
// opposite order, loading before the stack space is given up.
const char* const kSaveR8 = "{R15=INT_ADD(R15,-4); STORE(R15,0)=R8}";
const char* const kSaveR9 = "{R15=INT_ADD(R15,-4); STORE(R15,0)=R9}";
const char* const kRestoreR8 = "{R8=LOAD(R15,0); R15=INT_ADD(R15,4)}";
const char* const kRestoreR9 = "{R9=LOAD(R15,0); R15=INT_ADD(R15,4)}";

TEST_F(FuncWork, LeafFunctionSavesR8AndR9AfterEntryAndRestoresThemInReverse)
{
    // R9 is pushed last and so has to be popped first. Both pops come after the frame of 8 bytes
    // is released, because the saved values lie above that frame.
    leaf_function(8);
    raFuncMain();
    EXPECT_EQ(code(pro), (std::vector<std::string>{"ENTRY_INFO", kSaveR8, kSaveR9, "R15=INT_ADD(R15,-8)",
                                                   "R8=INT_ADD(R4,R5)", "R9=INT_ADD(R8,R4)"}));
    EXPECT_EQ(code(epi), (std::vector<std::string>{"R0=INT_COPY(R9)", "R15=INT_ADD(R15,8)", kRestoreR9, kRestoreR8,
                                                   "LIL_RETURN(R0)"}));
    EXPECT_TRUE(func.RegWorkFlags & FRW_LEAF);
    // The 8 here is two registers of 4 bytes. It equals the frame size by chance and does not
    // include it.
    EXPECT_EQ(func.SaveAreaSize, 8);
    EXPECT_EQ(func.SavedRegMask[0], (1u << 8) | (1u << 9));
    EXPECT_EQ(func.SavedRegMask[1], 0u);
    EXPECT_TRUE(isCalleeSavedRegUsed(code_of("R9")));
    EXPECT_FALSE(isCalleeSavedRegUsed(code_of("R10")));
    EXPECT_FALSE(RA_FunctionSetUp) << "the function's allocator memory ends with the work";
}

/* lopt,nosave_in_parafunc leaves a function that the parallelizer made
 * without save and restore code and without saved-register masks; an
 * ordinary function under the option, and a parallel one without it, keep
 * theirs. */
struct ParallelSaveCase {
    // The first two members are the inputs, the third tells whether save and restore code must
    // appear.
    bool parallel, option, saves;
};

class ParallelSaves : public FuncWork, public ::testing::WithParamInterface<ParallelSaveCase> {};

TEST_P(ParallelSaves, SaveCodeFollowsTheOptionOnParallelFunctionsOnly)
{
    const ParallelSaveCase c = GetParam();
    const uint32_t saved = opt_lopt_nosave_in_parafunc;
    // The fixture does not cover this option, so it is restored right after the work and before
    // the first check.
    opt_lopt_nosave_in_parafunc = c.option;
    leaf_function(8);
    func.IsParallelFunction = c.parallel;
    raFuncMain();
    opt_lopt_nosave_in_parafunc = saved;
    const std::vector<std::string> pro_code = code(pro);
    // R8 stands for the whole save code in the search of both blocks. The mask check below covers
    // R8 and R9 together.
    const bool saves = std::find(pro_code.begin(), pro_code.end(), std::string(kSaveR8)) != pro_code.end();
    EXPECT_EQ(saves, c.saves);
    const std::vector<std::string> epi_code = code(epi);
    EXPECT_EQ(std::find(epi_code.begin(), epi_code.end(), std::string(kRestoreR8)) != epi_code.end(), c.saves);
    EXPECT_EQ(func.SavedRegMask[0], c.saves ? (1u << 8) | (1u << 9) : 0u);
}

// The four value sets are all combinations of the two inputs, and saving stops only where both are
// true.
INSTANTIATE_TEST_SUITE_P(FuncWork, ParallelSaves,
                         ::testing::Values(ParallelSaveCase{false, false, true}, ParallelSaveCase{true, false, true},
                                           ParallelSaveCase{false, true, true}, ParallelSaveCase{true, true, false}));

TEST_F(FuncWork, EverySaveIsAnUpdateCombineMarkedAsSaveCode)
{
    // The last argument chooses the direction, 0 for a save and 1 for a restore. In a save the
    // update is the first element and the store the second; in a restore the load comes first,
    // which is why the checks below descend differently.
    ILNode* save = raSingleSaveRestore(8, RA_ID_WHOLE, 0);
    EXPECT_EQ(Lil_GetField(save, LF_CombineType), 7);
    EXPECT_EQ(Lil_GetField(save, LF_IsRegSaveRestoreCode), 1);
    ILNode* update = IL_ListFirst(save);
    // The add carries the stack change in a word of its own beside its immediate operand, and for
    // a save of one register both are -4.
    EXPECT_EQ(IL_Word32(IL_Op(update, 2), LIL_WORD_INT_ADD_STACK_SIZE), -4);
    ILNode* store = IL_Op(IL_NextElement(update), 1);
    EXPECT_EQ(Lil_GetField(store, LF_StoreByteSize), 4);
    ILNode* restore = raSingleSaveRestore(8, RA_ID_WHOLE, 1);
    EXPECT_EQ(Lil_GetField(IL_Op(IL_ListFirst(restore), 2), LF_LoadIsRegSaveRestoreCode), 1);
    /* a single half of a double register is named through its pair */
    EXPECT_EQ(text_of(raSingleSaveRestore(RA_NO_DR12, RA_ID_ODD, 0)), "{R15=INT_ADD(R15,-4); STORE(R15,0)=DR12.1}");
    /* popping R15 itself records no stack change */
    ILNode* pop_sp = raSingleSaveRestore(RA_NO_R15, RA_ID_WHOLE, 1);
    EXPECT_EQ(IL_Word32(IL_Op(IL_NextElement(IL_ListFirst(pop_sp)), 2), LIL_WORD_INT_ADD_STACK_SIZE), 0);
}

// Registers in the field used are marked by hand, as allocation would have left them; expected
// lists the entries in the order in which they are saved.
struct SaveCase {
    const char* what;
    int cpu;
    uint32_t attributes;
    bool calls; /* an ordinary call */
    std::vector<const char*> used;
    std::vector<std::string> expected;
};

TEST_F(FuncWork, SaveListFollowsAttributesAndKinds)
{
    // The attributes can widen the list as well as empty it. FRA_REG_SAVE lists R8 to R14 although
    // just R8 and R9 are used. An interrupt that calls out lists R0 to R7 with no register marked,
    // since the called function may change them, but it does not list R8, which a callee
    // preserves.
    const std::vector<SaveCase> cases = {
        {"leaf using R8, R9", 1, 0, false, {"R8", "R9"}, {"R8", "R9"}},
        {"no register save", 1, FRA_NO_REG_SAVE, false, {"R8", "R9"}, {}},
        {"register save", 1, FRA_REG_SAVE, false, {"R8", "R9"}, {"R8", "R9", "R10", "R11", "R12", "R13", "R14"}},
        {"no allocation across calls", 1, FRA_NO_REG_ALLOC, false, {"R8"}, {}},
        {"a call saves PR", 1, 0, true, {"R8"}, {"R8", "PR"}},
        {"scratch registers are the caller's", 1, 0, false, {"R1", "R7", "R8"}, {"R8"}},
        {"interrupt calling out on an FPU kind", 3, FRA_INTERRUPT, true, {},
         {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "PR", "FR0", "FR1", "FR2", "FR3", "FR4", "FR5", "FR6",
          "FR7", "FR8", "FR9", "FR10", "FR11", "MACL", "MACH", "FPUL", "FPSCR"}},
        {"interrupt without FPU saving", 3, FRA_INTERRUPT | FRA_NO_FPU_SAVE, false, {"R2", "MACL"}, {"R2", "MACL"}},
        {"register bank", 1, FRA_INTERRUPT | FRA_RESBANK, true, {"R8"}, {}},
        {"saves nothing at all", 1, FRA_ENT, true, {"R8"}, {}},
        {"interrupt with its own stack keeps R0 for the switch", 1, FRA_INTERRUPT | FRA_STACK, false, {"R0", "R1"},
         {"R1"}},
    };
    for (const SaveCase& c : cases) {
        fresh_save_list();
        opt_back_kx_cpu = (uint32_t)c.cpu;
        func.RegAttrFlags = c.attributes;
        // This flag is derived here from the two attributes because raBuildSaveList runs alone,
        // without the steps of raFuncMain before it. With the switch on, R0 is marked as used and
        // still stays off the list.
        RA_InterruptStackSwitch = (c.attributes & FRA_INTERRUPT) && (c.attributes & FRA_STACK);
        RA_HasCalls = c.calls;
        // An ordinary call is reported twice, in RA_HasCalls and as a bit of callKinds. The frame
        // record is cleared at the start of each case, so the bit does not carry over to the next
        // one.
        if (c.calls)
            RA_FuncFrame.callKinds |= 2;
        for (const char* n : c.used)
            use({n});
        raBuildSaveList();
        EXPECT_EQ(saves(), c.expected) << c.what;
    }
}

TEST_F(FuncWork, MultiRegisterPlanOnKxm)
{
    opt_back_kx_cpu = 14;
    opt_lopt_generate_multi_save_restore = 1;
    fresh_save_list();
    RA_HasCalls = 1;
    use({"R8", "R9", "R10", "R11", "R12", "R13", "R14"});
    raBuildSaveList();
    // The mode tells how an entry is saved. Here mode 2 marks the entry that carries the code for
    // the high range, and mode 3 the entries covered by it. PR joins the range because the
    // function has a call.
    EXPECT_EQ(RA_FuncFrame.multiHighStart, 8);
    EXPECT_EQ(saves(), (std::vector<std::string>{"R8:2", "R9:3", "R10:3", "R11:3", "R12:3", "R13:3", "R14:3", "PR:3"}));

    /* one save of R8-R14 and PR, popped by one restore */
    EXPECT_EQ(text_of(raMultiSaveRestoreOfEntry(&RA_SaveList[0], 0)),
              "{R15=INT_ADD(R15,-32); MULTIPLE(STORE(R15,0),8)=PAIR(PR,R14,R13,R12,R11,R10,R9,R8)}");
    // Eight registers of 4 bytes make the 32. The restore names the registers in the reverse order
    // of the save, R8 first and PR last.
    EXPECT_EQ(text_of(raMultiSaveRestoreOfEntry(&RA_SaveList[0], 1)),
              "{R15=INT_ADD(R15,32); PAIR(R8,R9,R10,R11,R12,R13,R14,PR)=MULTIPLE(LOAD(R15,0),8)}");
    // A covered entry yields no code of its own, so a walk over the whole list produces the
    // multiple save once.
    EXPECT_EQ(raMultiSaveRestoreOfEntry(&RA_SaveList[1], 0), nullptr);

    /* R0-R14 and PR: the low range covers all sixteen */
    fresh_save_list();
    // An interrupt function with a call must keep R0 to R7 as well, which with the seven marked
    // registers and PR makes sixteen entries.
    func.RegAttrFlags = FRA_INTERRUPT;
    RA_HasCalls = 1;
    RA_FuncFrame.callKinds = 2;
    use({"R8", "R9", "R10", "R11", "R12", "R13", "R14"});
    raBuildSaveList();
    EXPECT_EQ(RA_FuncFrame.multiLowEnd, 20);
    ASSERT_GE(RA_SaveCount, 16);
    EXPECT_EQ(saves()[0], "R0:3");
    EXPECT_EQ(saves()[14], "R14:3");
    // In the low range the last entry carries the code, mode 1, where the high range used its
    // first. Hence index 15 is the one asked for the combined save, and sixteen registers of 4
    // bytes give the 64.
    EXPECT_EQ(saves()[15], "PR:1");
    ILNode* all = raMultiSaveRestoreOfEntry(&RA_SaveList[15], 0);
    EXPECT_EQ(text_of(IL_ListFirst(all)), "R15=INT_ADD(R15,-64)");

    /* a gap without R14 keeps the registers single */
    fresh_save_list();
    func.RegAttrFlags = 0;
    // R9 is not used, so R8 and R10 form no unbroken run, and each keeps mode 0, printed without a
    // suffix.
    use({"R8", "R10"});
    raBuildSaveList();
    EXPECT_EQ(saves(), (std::vector<std::string>{"R8", "R10"}));
    EXPECT_EQ(RA_FuncFrame.multiHighStart, -1);
}

TEST_F(FuncWork, InterruptStackSwitchAndBankRestore)
{
    func.RegAttrFlags = FRA_INTERRUPT | FRA_STACK | (2u << FRA_INT_STACK_KIND_SHIFT) | FRA_RESBANK;
    func.IntStackValue = 0x1000;
    leaf_function(0);
    raFuncMain();
    const std::vector<std::string> p = code(pro);
    // The size is asserted first because the indexing below would otherwise run past the end of a
    // shorter block.
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[1].rfind("R0=LOAD_CONSTANT(LIL_CONST", 0), 0u) << p[1] << ": 0x1000 needs a literal";
    // The old stack pointer is stored on the new stack through R0 before R15 takes the new
    // address. In the other order the caller's R15 would be lost.
    EXPECT_EQ(p[2], "{R0=INT_ADD(R0,-4); STORE(R0,0)=R15}");
    EXPECT_EQ(p[3], "R15=INT_COPY(R0)");
    // The checks count from the end, since the return is the last statement: R15 is popped back
    // first, and the bank restore follows directly before the return.
    const std::vector<std::string> e = code(epi);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[e.size() - 3], "{R15=LOAD(R15,0); R15=INT_ADD(R15,4)}");
    EXPECT_EQ(e[e.size() - 2].rfind("PAIR(R0,R1,R2,R3,R4,R5,R6,R7,R8,R9,R10,R11,R12,R13,R14,R15,GBR,MACH,MACL,PR)="
                                    "MACHINE_CODE(",
                                    0),
              0u)
        << e[e.size() - 2];
    // 0x8000 is R15 and 0x7FFF covers R0 to R14, so together the low sixteen bits are full.
    EXPECT_EQ(func.SavedRegMask[0], 0x8000u | 0x7FFFu);
    EXPECT_EQ(func.SavedRegMask[1], (1u << 24) | (1u << 25) | (1u << 26));
}

TEST_F(FuncWork, FrameImmediatesAreCorrectedAndLargeOnesGoThroughR3)
{
    leaf_function(8);
    RA_FrameImmediateList = nullptr;
    // The correction is added to the number already there: the epilog's 8 plus 192 gives 200.
    RA_SpAdjust = 192;
    auto* cell = (RA_ImmediateCell*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_ImmediateCell));
    // The cell points at the immediate node inside the statement, so the correction changes the
    // epilog without another lookup.
    cell->immediate = raSpUpdateImmediate(raFirstSpUpdate(epi));
    RA_FrameImmediateList = cell;
    raApplySpAdjust();
    EXPECT_EQ(Lil_ImmediateValue(cell->immediate), 200);
    EXPECT_EQ(RA_UsesR3, 1);
    EXPECT_EQ(raFinishSpAdjust(), 0);
    /* 200 does not fit the 8-bit move: it is built from -56 and a zero extension */
    EXPECT_EQ(code(epi)[1], "R3=LOAD_CONSTANT(-56)");
    EXPECT_EQ(code(epi)[2], "R3=BITFIELD_GET(R3)");
    EXPECT_EQ(code(epi)[3], "R15=INT_ADD(R15,R3)");

    // The immediate has no revise mark, so finding it in the list of frame immediates contradicts
    // the list and must stop the work.
    ILNode* bad = imm(4, 0);
    cell->immediate = bad;
    EXPECT_DEATH(raApplySpAdjust(), "offset correction flag is strange");
}

TEST_F(FuncWork, EpilogRecordNeedsAFrameUpdate)
{
    append(pro, IL_NewNode(IL_ENTRY_INFO));
    // The block has no update in either call. The second still reports the block kind, so 5 must
    // be turned down before the search for the update.
    EXPECT_DEATH(raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro), "SP update code not found");
    EXPECT_DEATH(raMakeEpilogRecord(nullptr, 5, pro), "basic block kind is strange");
}

TEST_F(FuncWork, CodeBeforeThePrologUpdateMovesAfterIt)
{
    append(pro, IL_NewNode(IL_ENTRY_INFO));
    append(pro, sp_update(-8, 1));
    // The record has to be made before the new code goes in: it remembers the update as the
    // marker, and the side of the marker on which a statement stands shows whether it must move.
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    ILNode* marker = raFirstSpUpdate(pro);
    /* allocation inserted an integer reload and a copy before the update */
    ILNode* reload = set(reg("R1"), op(IL_LOAD, reg("R15"), imm(4)));
    // The last argument 1 inserts directly before the given statement. Three insertions before the
    // same marker therefore stand in the order in which they are made.
    BBlock_InsertStmt(marker, reload, pro, 1);
    BBlock_InsertStmt(marker, set(reg("R8"), op(IL_INT_COPY, reg("R4"))), pro, 1);
    BBlock_InsertStmt(marker, set(reg("R9"), op(IL_INT_COPY, reg("R5"))), pro, 1);
    placePrologEpilogCode();
    // The two copies keep their order on the far side of the update. The reload of R1 is expected
    // to be gone from the block.
    EXPECT_EQ(code(pro), (std::vector<std::string>{"ENTRY_INFO", "R15=INT_ADD(R15,-8)", "R8=INT_COPY(R4)",
                                                   "R9=INT_COPY(R5)"}));

    /* an epilog's new code after its update goes before it */
    append(epi, sp_update(8, 2));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    append(epi, ret);
    RA_PrologEpilogList = raMakeEpilogRecord(raPrologEpilogHead(), RA_PE_EPILOG, epi);
    // Both copies start out between the frame release and the return. They are expected before the
    // release in the same order, so what they do happens while the frame still exists.
    BBlock_InsertStmt(ret, set(reg("R0"), op(IL_INT_COPY, reg("R8"))), epi, 1);
    BBlock_InsertStmt(ret, set(reg("R1"), op(IL_INT_COPY, reg("R9"))), epi, 1);
    placePrologEpilogCode();
    EXPECT_EQ(code(epi), (std::vector<std::string>{"R0=INT_COPY(R8)", "R1=INT_COPY(R9)", "R15=INT_ADD(R15,8)",
                                                   "LIL_RETURN"}));
}

TEST_F(FuncWork, AnEpilogReleasesItsFrameAtItsLastFrameSizeUpdate)
{
    /* a copy of the epilogue appended to a block with a call: the pop after
     * the call comes first, the frame release last */
    ILNode* pop = sp_update(8, 0);
    ILNode* release = sp_update(0, 2);
    append(epi, sp_update(-4, 0));
    append(epi, pop);
    append(epi, release);
    append(epi, IL_NewNode(IL_LIL_RETURN));
    // The epilog holds three updates, and the release is the only one with a revise mark. Taking
    // the first as for a prolog would choose the -4, which belongs to the code before the call.
    RA_PrologEpilog* r = raMakeEpilogRecord(nullptr, RA_PE_EPILOG, epi);
    EXPECT_EQ(r->marker, release);
    /* a prolog keeps its first update; an epilog without a frame-size one too */
    ILNode* first = sp_update(-4, 0);
    append(pro, IL_NewNode(IL_ENTRY_INFO));
    append(pro, first);
    append(pro, sp_update(-8, 1));
    EXPECT_EQ(raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro)->marker, first);
    // The path leads from the assignment to its sum and on to the immediate. With the mark
    // cleared, no update of the epilog is a frame-size one, and the choice falls back to the
    // first.
    Lil_SetField(IL_Op(IL_Op(release, 2), 2), LF_NeedRevise, 0);
    EXPECT_EQ(raMakeEpilogRecord(nullptr, RA_PE_EPILOG, epi)->marker, raFirstSpUpdate(epi));
}

/* --- The two-address fix-up -------------------------------------------------- */

struct TwoAddressCase {
    const char* what;
    int kind;
    const char *d, *a, *b;
    std::vector<std::string> expected;
};

TEST_F(FuncWork, TwoAddressForms)
{
    // The machine form overwrites its first operand, so the destination must first hold a copy of
    // a. A subtraction R1 = R2 - R1 cannot start that way: with R2 = 10 and R1 = 3, copying R2
    // into R1 would give 10 - 10. Working in R0 gives 10 - 3 = 7 and copies it back. For a
    // floating sum or product, exchanging the operands does the same without a copy.
    const std::vector<TwoAddressCase> cases = {
        {"three registers", IL_INT_ADD, "R1", "R2", "R3", {"R1=INT_COPY(R2)", "R1=INT_ADD(R1,R3)"}},
        {"already two-address", IL_INT_ADD, "R1", "R1", "R3", {"R1=INT_ADD(R1,R3)"}},
        {"destination is the subtrahend", IL_INT_SUB, "R1", "R2", "R1",
         {"R0=INT_COPY(R2)", "R0=INT_SUB(R0,R1)", "R1=INT_COPY(R0)"}},
        {"a right shift takes the general case", IL_RIGHT_SHIFT, "R1", "R2", "R1",
         {"R1=INT_COPY(R2)", "R1=RIGHT_SHIFT(R1,R1)"}},
        {"a left shift goes through R0", IL_LEFT_SHIFT, "R1", "R2", "R1",
         {"R0=INT_COPY(R2)", "R0=LEFT_SHIFT(R0,R1)", "R1=INT_COPY(R0)"}},
        {"a divide reads R0", IL_INT_DIV, "R1", "R2", "R5",
         {"R0=INT_COPY(R5)", "R1=INT_COPY(R2)", "R1=INT_DIV(R1,R0)"}},
        /* floating sums and products take their operands either way round */
        {"a floating product into its second factor", IL_FLOAT_MPY, "FR1", "FR2", "FR1", {"FR1=FLOAT_MPY(FR1,FR2)"}},
        {"a floating sum into its second term", IL_FLOAT_ADD, "FR1", "FR2", "FR1", {"FR1=FLOAT_ADD(FR1,FR2)"}},
        {"a floating product elsewhere", IL_FLOAT_MPY, "FR1", "FR2", "FR3",
         {"FR1=FLOAT_COPY(FR2)", "FR1=FLOAT_MPY(FR1,FR3)"}},
        {"a floating quotient elsewhere", IL_FLOAT_DIV, "FR1", "FR2", "FR3",
         {"FR1=FLOAT_COPY(FR2)", "FR1=FLOAT_DIV(FR1,FR3)"}},
    };
    for (const TwoAddressCase& c : cases) {
        // A new block for each case keeps the statements of the earlier ones out of the
        // comparison.
        BBlock* b = BBlock_New();
        const bool floating = c.kind == IL_FLOAT_MPY || c.kind == IL_FLOAT_ADD || c.kind == IL_FLOAT_DIV;
        ILNode* s = set(reg(c.d), op(c.kind, reg(c.a), reg(c.b), floating ? ATTR_KIND_FLOAT : ATTR_KIND_INTEGER));
        append(b, s);
        raFixStatementForPower(s);
        EXPECT_EQ(code(b), c.expected) << c.what;
    }
    BBlock* b = BBlock_New();
    // A difference cannot exchange its operands, and the way through R0 is closed to a floating
    // value because R0 is a general register. The case is therefore an internal error.
    ILNode* s = set(reg("FR1"), op(IL_FLOAT_SUB, reg("FR2"), reg("FR1"), ATTR_KIND_FLOAT));
    append(b, s);
    EXPECT_DEATH(raFixStatementForPower(s), "improper attempt to replace with R0");
}

/* div1 Rm,Rn updates Rn, which the machine code names first: the dividend is
 * copied into the destination and the divisor stays where it is. */
TEST_F(FuncWork, DivisionStepUpdatesItsFirstOperand)
{
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"dividend elsewhere", "R2", "R5", {"R1=INT_COPY(R2)", "PAIR(R1,SR)=MACHINE_CODE(R1,R5)"}},
        {"dividend in the destination", "R1", "R5", {"PAIR(R1,SR)=MACHINE_CODE(R1,R5)"}},
    };
    for (const Case& c : cases) {
        BBlock* b = BBlock_New();
        ILNode* mc = IL_NewNode(IL_MACHINE_CODE);
        IL_SetNodeType(mc, (4u << ATTRIB_BYTE_SIZE_SHIFT), ATTR_KIND_INTEGER);
        Lil_SetField(mc, LF_MachineCodeOpCode, 6);
        IL_ListAppend(mc, reg(c.a));
        IL_ListAppend(mc, reg(c.b));
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, reg("R1"));
        IL_ListAppend(pair, reg("SR"));
        ILNode* s = set(pair, mc);
        append(b, s);
        raFixStatementForPower(s);
        EXPECT_EQ(FuncWork::code(b), c.expected) << c.what;
    }
}

/* A rotate through T names the T bit as LIL generation does, part 0 of SR:
 * the rotate becomes two-address; with all of SR as its carry it is an
 * internal error. */
TEST_F(FuncWork, RotateThroughTheTBit)
{
    // The helper op() takes two operands, so the carry is attached by hand as the third, with its
    // parent link. The destination pair names SR again because the rotate also writes the bit it
    // shifts out.
    auto rotate = [](ILNode* carry) {
        ILNode* r = op(IL_LEFT_ROTATE, reg("R2"), imm(1));
        IL_SetOp(r, 3, carry);
        IL_SetParent(carry, r);
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, reg("R1"));
        IL_ListAppend(pair, reg("SR", 0));
        return set(pair, r);
    };
    BBlock* b = BBlock_New();
    ILNode* s = rotate(reg("SR", 0));
    append(b, s);
    raFixStatementForPower(s);
    EXPECT_EQ(FuncWork::code(b), (std::vector<std::string>{"R1=INT_COPY(R2)", "PAIR(R1,SR)=LEFT_ROTATE(R1,1,SR)"}));
    BBlock* c = BBlock_New();
    ILNode* whole = rotate(reg("SR", 4));
    append(c, whole);
    EXPECT_DEATH(raFixStatementForPower(whole), "the register is wrong");
}

/* The walk marks the multiply whose product goes to a general register; on
 * the KXM models that multiply reads its second factor in R0 and replaces
 * its first, elsewhere it is left to MACL. */
TEST_F(FuncWork, TheMarkedProductTakesR0OnKxm)
{
    for (const int cpu : {1, 14}) {
        opt_back_kx_cpu = (uint32_t)cpu;
        BBlock* b = BBlock_New();
        ILNode* mpy = op(IL_INT_MPY, reg("R2"), reg("R5"));
        // The mark is set by hand because the statement walk does not run here. Without it the KXM
        // case would not show what the mark causes.
        Lil_SetField(mpy, LF_IntMpyTargetIsReg, 1);
        ILNode* s = set(reg("R1"), mpy);
        append(b, s);
        raFixStatementForPower(s);
        // R0 receives the second factor before R1 is overwritten. That order keeps the factor
        // intact even where it lives in the destination.
        if (cpu == 14)
            EXPECT_EQ(code(b), (std::vector<std::string>{"R0=INT_COPY(R5)", "R1=INT_COPY(R2)", "R1=INT_MPY(R1,R0)"}));
        else
            EXPECT_EQ(code(b), (std::vector<std::string>{"R1=INT_MPY(R2,R5)"}));
    }
}

TEST_F(FuncWork, CopiesOfConstantsBecomeConstantLoads)
{
    BBlock* b = BBlock_New();
    ILNode* c = IL_NewNode(IL_LIL_CONST);
    ILNode* s = set(reg("R1"), op(IL_INT_COPY, c));
    append(b, s);
    raFixStatementForPower(s);
    // The assignment keeps its identity and gets a new right side, while the constant below it is
    // still the same node and not a copy.
    EXPECT_EQ(IL_Kind(IL_Op(s, 2)), IL_LOAD_CONSTANT);
    EXPECT_EQ(IL_Op(IL_Op(s, 2), 1), c);
}

TEST_F(FuncWork, ReturnValuesMoveToR0OnlyOnKxmWithTheOption)
{
    for (const int cpu : {1, 14}) {
        opt_back_kx_cpu = (uint32_t)cpu;
        // The option is on for both processors, so the difference in the result comes from the
        // processor kind alone. On KXM both the copy and the operand of the return change, since
        // the value has to be read where it was moved.
        opt_lopt_use_all_gr_to_return = 1;
        BBlock* b = BBlock_New();
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, reg("R8"));
        append(b, ret);
        raFixStatementForPower(ret);
        if (cpu == 14)
            EXPECT_EQ(code(b), (std::vector<std::string>{"R0=INT_COPY(R8)", "LIL_RETURN(R0)"}));
        else
            EXPECT_EQ(code(b), (std::vector<std::string>{"LIL_RETURN(R8)"}));
    }
}

/* --- Register renaming ----------------------------------------------------------- */

struct Renaming : FuncWork {
    // The four renaming options are kept by position, and TearDown has to read them back in the
    // same order. The base SetUp runs first and the base TearDown last, so the options are handled
    // while the fixture is complete.
    uint32_t saved[4] = {};
    void SetUp() override
    {
        FuncWork::SetUp();
        saved[0] = opt_lopt_change_rn_to_r3;
        saved[1] = opt_lopt_change_callee_to_caller;
        saved[2] = opt_lopt_rename_callee_registers;
        saved[3] = opt_lopt_alloc_verbose;
    }
    void TearDown() override
    {
        opt_lopt_change_rn_to_r3 = saved[0];
        opt_lopt_change_callee_to_caller = saved[1];
        opt_lopt_rename_callee_registers = saved[2];
        opt_lopt_alloc_verbose = saved[3];
        FuncWork::TearDown();
    }
    /* A body block that uses the registers, each written before it is read. */
    BBlock* body(std::initializer_list<const char*> regs)
    {
        // Each register takes two statements, a write and a read that adds it into R6, so its
        // write stands at index 0, 2, 4 and so on. Only the registers passed in are marked as
        // used; R4 to R7 appear in the code without a mark.
        for (const char* r : regs) {
            append(pro, set(reg(r), op(IL_INT_ADD, reg("R4"), reg("R5"))));
            append(pro, set(reg("R6"), op(IL_INT_ADD, reg(r), reg("R6"))));
            use({r});
        }
        append(pro, set(reg("R7"), op(IL_INT_COPY, reg("R6"))));
        return pro;
    }
};

TEST_F(Renaming, OnePreservedRegisterOfALeafBecomesR3AndIsNotSaved)
{
    opt_lopt_change_rn_to_r3 = 1;
    append(pro, IL_NewNode(IL_ENTRY_INFO));
    append(pro, sp_update(-8, 1));
    // R8 is the one preserved register here, and it is written before it is read. Renamed to R3 it
    // needs no saving, so no push appears after ENTRY_INFO and the save area is 0 although the
    // frame still takes 8 bytes.
    append(pro, set(reg("R8"), op(IL_INT_ADD, reg("R4"), reg("R5"))));
    append(pro, set(reg("R0"), op(IL_INT_COPY, reg("R8"))));
    append(pro, set(reg("R2"), op(IL_INT_COPY, reg("R4"))));
    append(epi, sp_update(8, 2));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, reg("R0"));
    append(epi, ret);
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    raFuncMain();
    EXPECT_EQ(code(pro), (std::vector<std::string>{"ENTRY_INFO", "R15=INT_ADD(R15,-8)", "R3=INT_ADD(R4,R5)",
                                                   "R0=INT_COPY(R3)", "R2=INT_COPY(R4)"}));
    EXPECT_EQ(func.SaveAreaSize, 0);
}

TEST_F(Renaming, ARegisterReadBeforeItIsWrittenKeepsItsName)
{
    body({"R8"});
    // The epilog block reads R8 without writing it first, so the value comes from another block.
    // Renaming inside one block alone would cut the read off from that write.
    append(epi, set(reg("R1"), op(IL_INT_COPY, reg("R8"))));
    append(epi, set(reg("R2"), op(IL_INT_COPY, reg("R1"))));
    raRenameRnToR3();
    EXPECT_EQ(code(epi)[0], "R1=INT_COPY(R8)");
    // With the call flag set the renaming must hold back as well. R3 is a scratch register, and a
    // called function may overwrite it.
    RA_HasCalls = 1;
    raRenameRnToR3();
    EXPECT_FALSE(raRegUsed(RA_NO_R3, RA_ID_WHOLE)) << "a function with calls keeps its registers";
}

TEST_F(Renaming, PreservedRegistersMoveToFreeScratchRegisters)
{
    // Marking these four leaves R2 and R4 as the scratch registers to be given out. R8 takes R2
    // and R9 takes R4; nothing is left for R10, which keeps its name.
    use({"R1", "R5", "R6", "R7"});
    body({"R8", "R9", "R10"});
    raChangeCalleeToCaller();
    EXPECT_EQ(code(pro)[0], "R2=INT_ADD(R4,R5)");
    EXPECT_EQ(code(pro)[2], "R4=INT_ADD(R4,R5)");
    EXPECT_EQ(code(pro)[4], "R10=INT_ADD(R4,R5)");
    // The used marks have to move with the names, because the save list is built from them: a
    // stale mark on R8 would bring back the save that the renaming avoids.
    EXPECT_TRUE(raRegUsed(2, RA_ID_WHOLE));
    EXPECT_FALSE(raRegUsed(8, RA_ID_WHOLE));
    EXPECT_TRUE(raRegUsed(10, RA_ID_WHOLE));
}

TEST_F(Renaming, KxmPacksPreservedRegistersTowardsR14)
{
    opt_back_kx_cpu = 14;
    // The verbose option makes the renaming print each change, which lets the test check the order
    // as well as the result. Capturing has to start before the call.
    opt_lopt_alloc_verbose = 1;
    body({"R8", "R9"});
    testing::internal::CaptureStdout();
    raRenameCalleeRegisters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  R8 is renamed to R14\n  R9 is renamed to R13\n");
    // Names are given from R14 downwards, R8 to R14 and then R9 to R13. The used registers thus
    // form an unbroken run ending at R14, the kind of run that the multi-register plan above saves
    // at once.
    EXPECT_EQ(code(pro)[0], "R14=INT_ADD(R4,R5)");
    EXPECT_EQ(code(pro)[2], "R13=INT_ADD(R4,R5)");
}

} // namespace
