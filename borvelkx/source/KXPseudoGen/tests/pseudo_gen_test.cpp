/* The pseudo-code stream, emission, numbering, labels, the block walk and the
 * dumps, on hand-built allocated LIL.  Expected values are the design's own
 * examples and tables, not this code's output. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "BackMain/back_cominf.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXPseudoGen/pg_main.h"
#include "KXPseudoGen/pg_operand.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/tests/md_builder.h"
#include "cmn/cominf.h"

namespace {

// Fixture for tests on code that keeps its state in globals: the record stream, the emitter, the
// label counter, the register slots and the option variables. SetUp saves what a test may change
// and puts the generator at the start of an empty function; TearDown puts the options and the
// register attributes back, so tests do not depend on their order.
struct PseudoGenTest : MdFixture {
    // Both memcpy calls take their byte count from this array, so its length decides how much of
    // the attribute table is saved and restored.
    PGRegisterAttribute saved[101];
    int32_t saved_adjust = 0, saved_tail = 0, saved_bb = 0, saved_dump = 0, saved_opt = 0, saved_run = 0;

    void SetUp() override
    {
        MdFixture::SetUp();
        // The tables are filled before the copy is taken, so the saved attributes are those of a
        // fresh start and a reservation made in one test does not reach the next.
        PGInitRegisterTables();
        std::memcpy(saved, PG_RegisterAttributes, sizeof saved);
        saved_adjust = opt_pseudo_pseudo_adjust_stack;
        saved_tail = opt_pseudo_pseudo_tail_call;
        saved_bb = opt_pseudo_bb_num;
        saved_dump = opt_pseudo_pseudo_dump;
        saved_opt = opt_back_is_optimize;
        saved_run = opt_pseudo_run;
        opt_pseudo_run = 1;
        // Tests set facts such as clobber_all_calls or inline_asm and leave them set; this clears
        // them for the next one.
        PG_ResetFunctionFacts();
        // The emitter carries the line, a pending comment, a pending stack offset and the block
        // kind from one emission to the next, so it is replaced as a whole.
        PS_Emitter = PsEmitter{};
        PG_Walk = PGWalkState{}; /* as a unit starts: no current line of an earlier test */
        PS_set_emit_append();
        // The unit restarts the numbering and the function then reserves its own labels from it,
        // so this order matters. With zero labels reserved, the first block label takes the first
        // number.
        PG_label_begin_unit();
        PGLabelBeginFunction(0);
        pgResetRegisterState();
    }
    void TearDown() override
    {
        std::memcpy(PG_RegisterAttributes, saved, sizeof saved);
        opt_pseudo_pseudo_adjust_stack = saved_adjust;
        opt_pseudo_pseudo_tail_call = saved_tail;
        opt_pseudo_bb_num = saved_bb;
        opt_pseudo_pseudo_dump = saved_dump;
        opt_back_is_optimize = saved_opt;
        opt_pseudo_run = saved_run;
        PS_mgr_reset();
        // The map leads from label numbers to blocks of this test's function, so it is dropped
        // before the base fixture takes its own state down.
        PG_label_drop_block_map();
        MdFixture::TearDown();
    }

    static std::string Dump(const PseudoCode* p)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        PG_DumpRecord(f, p);
        // The stream must be closed before text and size are read, because open_memstream brings
        // them up to date only on a flush or close. The buffer then belongs to the caller, hence
        // the free below.
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        return s;
    }
    /* The stream as a list of names, labels as "L<n>:". */
    static std::string Names()
    {
        std::string s;
        // Walks the Next links directly instead of calling PS_mgr_get_next, so the stream's
        // reading position stays where the test left it.
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            if (!s.empty())
                s += ' ';
            if (PS_IsPseudoOp(p, PS_LABEL))
                s += "L" + std::to_string(p->Args[0]) + ":";
            else if (p->Code == KXJUMP)
                s += "KXJUMP(L" + std::to_string(p->Addr.AddrLabel) + ")";
            else
                s += PS_CodeName(p->Code, p->PsKind);
        }
        return s;
    }
    // Wraps an expression in a LIL statement head: the expression becomes operand 1 and gets the
    // head as parent, and the number is the source line the generator compares with its current
    // line. A null expression gives a head without a parent link to set.
    static ILNode* stmt(ILNode* expression, int32_t number = -1, uint32_t flags = 0)
    {
        ILNode* h = IL_NewNode(IL_LIL_STMT_HEAD);
        IL_SetOp(h, 1, expression);
        if (expression)
            IL_SetParent(expression, h);
        IL_SetWord32(h, IL_WORD_STMT_NO, number);
        IL_SetWord32(h, IL_WORD_MIL_STMT_FLAG, (int32_t)flags);
        return h;
    }
    static void statements(BBlock* b, std::initializer_list<ILNode*> heads)
    {
        // Replaces the block's whole statement list; a second call does not add to the first.
        b->Stmt = list(IL_LIL_STMT_LIST, heads);
    }
};

/* --- Stream ------------------------------------------------------------------ */

TEST_F(PseudoGenTest, StreamAppendDeleteReuseAndRead)
{
    PseudoCode* a = PS_mgr_append_new();
    EXPECT_EQ(PS_mgr_get_top(), a);
    EXPECT_EQ(PS_mgr_get_tail(), a);
    EXPECT_EQ(a->Prev, nullptr);
    PseudoCode* b = PS_mgr_append_new();
    PseudoCode* c = PS_mgr_append_new();
    // Nonzero values, so that the checks after reuse can tell a cleared record from one that was
    // merely handed out again.
    b->Code = KXADD;
    b->Imm = 77;

    /* deleting the current record moves the reader to the next one */
    PS_mgr_set_current_to(b);
    PS_mgr_delete(b);
    EXPECT_EQ(PS_mgr_get_current(), c);
    EXPECT_EQ(a->Next, c);
    EXPECT_EQ(c->Prev, a);

    /* the deleted record comes back first, cleared */
    PseudoCode* d = PS_mgr_alloc_code();
    EXPECT_EQ(d, b);
    EXPECT_EQ(d->Code, 0);
    EXPECT_EQ(d->Imm, 0);

    /* reading past the end keeps returning null */
    PS_mgr_set_current_to(c);
    // PS_mgr_get_next steps first and then returns the new position, so from c it gives null. That
    // also shows that the record d, taken with PS_mgr_alloc_code, was not linked in behind c.
    EXPECT_EQ(PS_mgr_get_next(), nullptr);
    EXPECT_EQ(PS_mgr_get_current(), nullptr);
    EXPECT_EQ(PS_mgr_get_next(), nullptr);

    /* cutting a chain from the head moves the head, not the tail */
    PS_mgr_cut_range(a, a);
    // The chain was a, c at this point, so cutting a leaves c as both head and tail.
    EXPECT_EQ(PS_mgr_get_top(), c);
    EXPECT_EQ(PS_mgr_get_tail(), c);

    PS_mgr_set_current_to(nullptr);
    EXPECT_EQ(PS_mgr_get_current(), nullptr);
    // EXPECT_EXIT runs its statement in a child process, so whatever it changes there is not seen
    // by the lines after it. Exit code 11 is how the generator refuses input; unlike reading past
    // the end, stepping from a null record is refused.
    EXPECT_EXIT(PS_mgr_next_of(nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PS_mgr_delete(nullptr), ::testing::ExitedWithCode(11), "");
}

/* --- Emission and the operand templates -------------------------------------- */

TEST_F(PseudoGenTest, EmissionFollowsTheOperandTemplates)
{
    PsOperand o1, o2, o3;
    // Operands are given source first, destination last, while the record keeps the destination in
    // Reg1. The row for KXADD has selectors 6 and 3: Reg1 takes the register of operand 2 (R2),
    // Reg2 that of operand 1 (R1).
    PseudoCode* add = PS_emit(KXADD, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R2));
    EXPECT_EQ(add->Reg1, 2); /* the destination */
    EXPECT_EQ(add->Reg2, 1);
    PseudoCode* addi = PS_emit(KXADDI, 0, PS_opnd_imm(&o1, 4), PS_opnd_reg(&o2, PSR_R15));
    EXPECT_EQ(addi->Reg1, 15);
    EXPECT_EQ(addi->Imm, 4);
    /* a store: value, address (base, displacement), scratch register */
    PseudoCode* st = PS_emit(KXSTORED, 3, PS_opnd_mem(&o1, PS_NO_REG, PSR_R14, PS_NO_REG, 0, 8, nullptr),
                             PS_opnd_reg(&o2, PSR_R3), PS_opnd_reg(&o3, PSR_R0));
    // The row is revise 1, reg1 6, reg2 9, addr 4: the revise argument is passed on, Reg1 comes
    // from operand 2, Reg2 from operand 3 and the address from operand 1.
    EXPECT_EQ(st->Revise, 3);
    EXPECT_EQ(st->Reg1, PSR_R3);
    EXPECT_EQ(st->Reg2, PSR_R0);
    EXPECT_EQ(st->Addr.AddrBase, PSR_R14);
    EXPECT_EQ(st->Addr.AddrDisp, 8);
    /* mode 1 without a base makes the index the base */
    PS_opnd_mem(&o1, PS_NO_REG, PS_NO_REG, PSR_R4, 1, 0, nullptr);
    // The call gives R4 as index and no base. The operand ends with R4 as base and an empty index,
    // so code that reads the address finds a base in it.
    EXPECT_EQ(o1.addr.AddrBase, PSR_R4);
    EXPECT_EQ(o1.addr.AddrIndex, PS_NO_REG);
}

/* A literal copy of rows of the template table: code, then the selectors of
 * Revise, Reg1, Reg2, Reg3, Imm, Addr (3/6/9 reg of op1/2/3, 5/8 imm, 4/7 addr). */
TEST_F(PseudoGenTest, TemplateRowsAgreeWithTheirCopies)
{
    // One expected row; the field order is that of the selectors, so a row can be compared with
    // the table by eye.
    struct Row { uint32_t code; uint8_t revise, reg1, reg2, reg3, imm, addr; };
    static const Row rows[] = {
        {KXLDCMOD, 0, 6, 3, 0, 0, 0},  {KXADD, 1, 6, 3, 0, 0, 0},     {KXDT, 1, 3, 0, 0, 0, 0},
        {KXPADD, 0, 9, 3, 6, 0, 0},    {KXLOADS, 0, 3, 6, 0, 0, 0},   {KXCMPEQ, 1, 0, 3, 6, 0, 0},
        {KXFLOAD, 1, 3, 6, 0, 0, 0},   {KXMOVA, 1, 3, 0, 0, 0, 7},    {KXRTS, 1, 0, 0, 0, 0, 0},
        {KXSTOREX, 1, 6, 0, 0, 0, 4},  {JMP, 1, 0, 3, 0, 0, 0},       {KXLOAD, 1, 3, 6, 9, 0, 0},
        {KXLOADD, 1, 3, 9, 0, 0, 7},   {KXSTORED, 1, 6, 9, 0, 0, 4},  {KXBSETB, 1, 0, 9, 0, 8, 4},
        {KXMOVI, 1, 6, 0, 0, 5, 0},    {KXSTORE, 1, 6, 3, 9, 0, 0},   {KXLDTLB, 0, 0, 0, 0, 0, 0},
        {KXJUMP, 1, 0, 0, 0, 0, 4},    {KXORIB, 1, 0, 0, 0, 5, 7},    {KXTRACE, 0, 3, 0, 0, 0, 0},
        {KXMOVI20, 1, 6, 0, 0, 5, 4},  {KXCMPEQI, 1, 0, 6, 0, 5, 0},  {KXTRAP, 0, 0, 0, 0, 5, 0},
        {KXLDRE, 0, 0, 0, 0, 0, 4},    {KXMOVGBR, 0, 6, 0, 0, 0, 4},  {KXLDRC, 0, 0, 3, 0, 0, 0},
        {KXJMPTIL, 1, 0, 3, 9, 0, 7},  {KXPSHAI, 0, 6, 0, 0, 5, 0},   {KXCASEJMP, 1, 0, 3, 6, 0, 4},
        {KXFMAC, 1, 9, 3, 6, 0, 0},    {KXMOVIF, 1, 6, 9, 0, 5, 0},   {KXPRAGMAINLASM, 0, 0, 0, 0, 8, 4},
        {KXPCMP, 0, 0, 3, 6, 0, 0},    {KXJUMSRNIDISP, 1, 0, 3, 0, 0, 7},
    };
    for (const Row& r : rows) {
        // The table is indexed by the instruction code itself, so a code that moves without its
        // row shows up here under the wrong name.
        const PsTemplateRow& t = PS_TemplateTable[r.code];
        const char* name = PS_CodeName(r.code, 0);
        EXPECT_EQ(t.revise, r.revise) << name;
        EXPECT_EQ(t.reg1, r.reg1) << name;
        EXPECT_EQ(t.reg2, r.reg2) << name;
        EXPECT_EQ(t.reg3, r.reg3) << name;
        // None of the sampled instructions fills a fourth or fifth register, so these two
        // selectors are checked against zero instead of having columns of their own.
        EXPECT_EQ(t.reg4, 0) << name;
        EXPECT_EQ(t.reg5, 0) << name;
        EXPECT_EQ(t.imm, r.imm) << name;
        EXPECT_EQ(t.addr, r.addr) << name;
    }
}

// Emitter settings differ in how long they last. The line and the block kind stay until they are
// changed; a stack offset and a pending comment are used up by the next instruction.
TEST_F(PseudoGenTest, StackOffsetsAndLinesStampTheRecords)
{
    PsOperand o1, o2;
    opt_pseudo_pseudo_adjust_stack = 1;
    PS_Emitter.line = 12;
    // The offset waits for one instruction: the first move is stamped -8 and the second gets 0.
    PS_set_stack_offset(-8);
    PseudoCode* first = PS_emit(KXMOV, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R2));
    PseudoCode* second = PS_emit(KXMOV, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R2));
    EXPECT_EQ(first->StackOffset, -8);
    EXPECT_EQ(second->StackOffset, 0);
    EXPECT_EQ(first->LineNo, 12u);
    // With the option off the same request leaves no trace in the record, which keeps offset 0.
    opt_pseudo_pseudo_adjust_stack = 0;
    PS_set_stack_offset(-8);
    EXPECT_EQ(PS_emit(KXMOV, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R2))->StackOffset, 0);
    /* a prologue block's instructions carry the prologue mark */
    PS_set_block_kind(BB_FUNC_PRO);
    EXPECT_TRUE(PS_emit(KXRTS, 0, nullptr)->GenFlags & GENFLAG_PROLOG_EPILOG);
    PS_set_block_kind(BB_OTHER);
    EXPECT_FALSE(PS_emit(KXRTS, 0, nullptr)->GenFlags & GENFLAG_PROLOG_EPILOG);
    /* a pending comment goes to exactly one instruction */
    std::strcpy(PS_Emitter.pending_comment, "p->b");
    PseudoCode* c1 = PS_emit(KXRTS, 0, nullptr);
    PseudoCode* c2 = PS_emit(KXRTS, 0, nullptr);
    ASSERT_NE(c1->AddInfo, nullptr);
    EXPECT_STREQ(c1->AddInfo->comment, "p->b");
    EXPECT_EQ(c2->AddInfo, nullptr);
}

TEST_F(PseudoGenTest, DumpLinesHaveTheirColumns)
{
    PsOperand o1, o2;
    opt_pseudo_pseudo_adjust_stack = 1;
    PS_Emitter.line = 5;
    PseudoCode* add = PS_emit(KXADD, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R2));
    // The dump prints operands in source order, so Reg2 (R1) comes before Reg1 (R2), the reverse
    // of the record's fields.
    EXPECT_EQ(Dump(add), "  5 :                    |   KXADD             R1,R2\n");
    PS_set_stack_offset(-4);
    PseudoCode* movi = PS_emit(KXMOVI, 2, PS_opnd_imm(&o1, 16), PS_opnd_reg(&o2, PSR_R0));
    // The (R) before the name comes from the revise value 2; records emitted with 0 show blanks
    // there. The stack column is filled because an offset was pending.
    EXPECT_EQ(Dump(movi), "  5 : Stack:-4           |(R)KXMOVI            16,R0\n");
    PseudoCode* jump = PS_emit(KXJUMP, 0, PS_opnd_label(&o1, 13, 0));
    EXPECT_EQ(Dump(jump), "  5 :                    |   KXJUMP            L13\n");
    PseudoCode* load = PS_emit(KXLOADD, 0, PS_opnd_reg(&o1, PSR_R3),
                               PS_opnd_mem(&o2, PS_NO_REG, PSR_R14, PS_NO_REG, 0, 8, nullptr));
    // The row for KXLOADD takes Reg2 from operand 3, which this call does not pass, so the field
    // is set by hand to mean no register. The line then shows only the address and R3.
    load->Reg2 = PS_NO_REG;
    EXPECT_EQ(Dump(load), "  5 :                    |   KXLOADD           disp=8,base=R14,R3\n");
    PseudoCode* label = PS_emit_label(20);
    EXPECT_EQ(Dump(label), "                   |L20:\n");
    opt_pseudo_pseudo_adjust_stack = 0;
    // The option is read when the dump is made, not when the record was emitted: the same record
    // now prints without the stack column and its bar.
    EXPECT_EQ(Dump(add), "  5 :    KXADD             R1,R2\n");
    EXPECT_EQ(Dump(label), "L20:\n");
    EXPECT_EQ(Dump(PS_emit_statement(5)), ""); /* other pseudo-operations print nothing */
}

/* --- Numbering ------------------------------------------------------------------- */

TEST_F(PseudoGenTest, RegistersResolveFromTheAllocatorsNumbers)
{
    // Allocator register number, part and expected code. The parts used are 0 and 1 for the halves
    // and 4 for the whole double register.
    struct Case { int no, part; int32_t code; };
    // Allocator numbers start at 1, so 1 is R0 and 16 is R15. Number 62 is a pair that its part
    // splits: 0 gives FR4, 1 gives FR5 and 4 gives DR4. From 68 (FR0) on, numbers name single
    // registers, so 83 is FR15 (68 + 15) even with part 1. Number 0 means no register and yields
    // -1.
    static const Case cases[] = {
        {1, 0, PSR_R0},     {16, 0, PSR_R15},   {18, 0, PSR_SR_T},  {19, 0, PSR_MACH}, {53, 0, PSR_PC},
        {59, 0, PSR_DBR},   {62, 0, PSR_FR4},   {62, 1, PSR_FR5},   {62, 4, PSR_DR4},  {68, 0, PSR_FR0},
        {83, 1, PSR_FR15},  {88, 0, PSR_A0G},   {88, 1, PSR_A0},    {89, 4, PSR_A1},   {101, 0, PSR_TBR},
        {0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PGRequiredRegNo(reg(c.no, c.part)), c.code) << c.no << "/" << c.part;
    /* the status register's field selector of an allocated variable */
    EXPECT_EQ(PGRequiredRegNo(optreg(18 | (2 << 14))), PSR_KXSR_RC);
    EXPECT_STREQ(PS_RegisterName(PSR_FR4), "FR4");
    EXPECT_STREQ(PS_RegisterName(PSR_KXSR_CS), "KXSR_CS");
    EXPECT_STREQ(PS_CodeName(KXLDRCI, 0), "KXLDRCI");
    EXPECT_STREQ(PS_CodeName(449, 0), "KXLDCRNBANKP");
    EXPECT_STREQ(PS_CodeName(PS_PSEUDO_OP, PS_END_OF_EPILOG_LINE_NO), "PS_END_OF_EPILOG_LINE_NO");
    // An invalid part is refused outright, unlike register number 0, which has the ordinary result
    // -1.
    EXPECT_EXIT(PGRequiredRegNo(reg(62, 2)), ::testing::ExitedWithCode(11), "");
}

TEST_F(PseudoGenTest, PairsMakeDoubleAndVectorRegisters)
{
    // 76 to 79 are FR8 to FR11 (76 - 68 = 8). Four in a row from a multiple of 4 form a vector
    // register.
    EXPECT_EQ(PGRequiredRegNo(list(IL_PAIR, {reg(76), reg(77), reg(78), reg(79)})), 32); /* FV8 */
    const int32_t from_fr9 = PGRequiredRegNo(list(IL_PAIR, {reg(77), reg(78), reg(79), reg(80)}));
    // Starting at 77, that is FR9, four registers in a row do not line up with a vector register,
    // so the result must lie outside that range.
    EXPECT_FALSE(from_fr9 >= PSR_FV0 && from_fr9 <= PSR_FV12);
    // 72 and 73 are FR4 and FR5, an even start, so they make DR4.
    EXPECT_EQ(PGRequiredRegNo(list(IL_PAIR, {reg(72), reg(73)})), PSR_DR4);
    // For general registers the first member decides: 3 is R2, whatever follows it.
    EXPECT_EQ(PGRequiredRegNo(list(IL_PAIR, {reg(3), reg(17)})), PSR_R2);
}

TEST_F(PseudoGenTest, ReservationsSkipR0AndTheArgumentRegisters)
{
    // The two numbers count general and floating registers to reserve. Counting starts after R0,
    // so 2 takes R1 and R2 and leaves R3 free.
    PGReserveRegisters(nullptr, 2, 0);
    EXPECT_TRUE(PG_IsAllocatable(PSR_R0));
    EXPECT_FALSE(PG_IsAllocatable(PSR_R1));
    EXPECT_FALSE(PG_IsAllocatable(PSR_R2));
    EXPECT_TRUE(PG_IsAllocatable(PSR_R3));
    // Registers can also be reserved by name; a null pointer ends the list.
    static const char* const names[] = {"GR19", "FR5", nullptr};
    PGReserveRegisters(names, 0, 1);
    // GR19 is looked up under 20 because the allocator's numbers start at 1.
    EXPECT_FALSE(PG_IsAllocatable(PG_LilToCode[20]));
    EXPECT_FALSE(PG_IsAllocatable(PSR_FR5));
    EXPECT_FALSE(PG_IsAllocatable(PSR_FR0)); /* the first floating register not reserved yet */
}

/* --- Labels ---------------------------------------------------------------------- */

TEST_F(PseudoGenTest, LabelsAreNumberedPerUnit)
{
    PG_label_begin_unit();
    PGLabelBeginFunction(3);
    // Labels of the function itself come first: with 3 reserved from 10 on, indexes 0 to 2 are 10
    // to 12 and the next free number is 13.
    EXPECT_EQ(PGLabelOf(0), 10u);
    EXPECT_EQ(PGLabelOf(2), 12u);
    // A block gets its number when it is first asked for, so the order of the calls decides the
    // numbers; here pro takes 13.
    EXPECT_EQ(PGBlockLabel(pro), 13u);
    EXPECT_EQ(PGBlockLabel(pro), 13u); /* one number per block */
    EXPECT_EQ(PG_label_block_of(13), pro);
    const uint32_t made = PG_new_label_no();
    EXPECT_EQ(made, 14u);
    // A label that belongs to no block has no recorded depth and reports 1.
    EXPECT_EQ(PG_label_stack_depth(made), 1);
    // The flag says that Words[1] holds a stack depth; the depth is looked up through the label's
    // block, so both words are set before the query.
    epi->Words[0] |= BBF_STACK_DEPTH;
    epi->Words[1] = 24;
    EXPECT_EQ(PG_label_stack_depth(PGBlockLabel(epi)), 24);
    PG_label_end_function(0);
    // epi took 15 above, so 16 is the next free number. The following function continues from
    // there instead of starting at 10: index 0 is 16 and index 1 is 17.
    EXPECT_EQ(PG_PublishedNextLabel, 16);
    PGLabelBeginFunction(2);
    EXPECT_EQ(PGLabelOf(1), 17u);
}


/* --- Operand tests, immediates, trace-back table, scratch registers --------------- */

TEST_F(PseudoGenTest, RangeTestsAndExtensions)
{
    // An immediate with only its value set; the other fields are zero, so the tests below judge
    // the number alone.
    auto v = [](int32_t x) { PGImmediate r{}; r.value = x; return r; };
    // The range takes in both ends, -32 and 32, unlike a two's complement range, which would stop
    // one short at the top.
    EXPECT_TRUE(PGIsImmPM32(v(-32)));
    EXPECT_TRUE(PGIsImmPM32(v(32)));
    EXPECT_FALSE(PGIsImmPM32(v(33)));
    EXPECT_TRUE(PGIsImmS8(v(-128)));
    EXPECT_FALSE(PGIsImmS8(v(128)));
    // 134217727 is 2^27 - 1, the largest signed 28-bit value.
    EXPECT_TRUE(PGIsImmS28(v(134217727)));
    EXPECT_FALSE(PGIsImmS28(v(134217728)));
    // A 4-bit displacement counts units of the access size: 15 * 4 = 60 is the last that fits, and
    // 64 would need 16 units.
    EXPECT_TRUE(PGIsDisp4Scaled(60, 4));
    EXPECT_FALSE(PGIsDisp4Scaled(64, 4));
    EXPECT_TRUE(PGIsDisp12Scaled(64, 4));
    // Twelve bits reach 4095 * 4 = 16380, so 16384 is the first value out of range.
    EXPECT_FALSE(PGIsDisp12Scaled(16384, 4));
    // A displacement that is not a multiple of the access size is refused rather than answered
    // with false, so callers must check alignment first.
    EXPECT_EXIT(PGIsDisp12Scaled(2, 4), ::testing::ExitedWithCode(11), "");
    /* extension after a definition: defined type, held type, register */
    struct Case { int32_t t1, t2; uint32_t code; };
    // The narrower of the two types chooses both width and sign: 4 bytes against a signed byte
    // gives KXEXTSB, unsigned 2 bytes against 4 gives KXEXTUW. Types of equal width need no code,
    // even if their signs differ.
    static const Case cases[] = {
        {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_1, KXEXTSB}, {ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_4, KXEXTUW},
        {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, 0},     {ATTR_POINTER, ATTR_POINTER, 0},
        {ATTR_SIGNED_INT_2, ATTR_UNSIGNED_INT_1, KXEXTUB},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the top record, or its absence, is the result of this call
        // alone.
        PS_mgr_clear();
        PGExtendOnFree(c.t1, c.t2, PSR_R3);
        const PseudoCode* p = PS_mgr_get_top();
        if (!c.code) {
            EXPECT_EQ(p, nullptr) << c.t1 << "/" << c.t2;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.t1 << "/" << c.t2;
        EXPECT_EQ(p->Code, c.code);
        // Source and destination are the same register: the value is extended in place.
        EXPECT_EQ(p->Reg1, PSR_R3);
        EXPECT_EQ(p->Reg2, PSR_R3);
    }
    EXPECT_EXIT(PGExtendOnFree(ATTR_FLOAT_4, ATTR_SIGNED_INT_1, PSR_R3), ::testing::ExitedWithCode(11), "");
}

TEST_F(PseudoGenTest, LeavesAndZeroConstants)
{
    // Both nodes name allocator register 62, so they match although one stands for FR4 and the
    // other for FR5. A caller that cares about the half must compare the part itself.
    EXPECT_TRUE(PGIsSameLeaf(reg(62, 0), reg(62, 1))); /* the part is not compared */
    EXPECT_FALSE(PGIsSameLeaf(reg(3), reg(4)));
    EXPECT_FALSE(PGIsSameLeaf(reg(3), imm(3)));
    EXPECT_TRUE(PGIsSameLeaf(imm(7), imm(7)));
    EXPECT_TRUE(PGIsZeroConst(lil_const(int_const(0, 1))));
    ILNode* byte = lil_const(int_const(0x100, 1));
    // The type width decides how much is read: 0x100 has a zero low byte, so as a one-byte
    // constant it counts as zero.
    type_int(byte, 1);
    EXPECT_TRUE(PGIsZeroConst(byte)); /* a byte constant reads its low byte only */
    EXPECT_FALSE(PGIsZeroConst(lil_const(int_const(5, 4))));
    // Both signs of zero count, although their bit patterns differ, so the result does not mean
    // that all bits are clear.
    for (float f : {0.0f, -0.0f}) {
        ILNode* n = lil_const(float_const(f));
        type_float(n);
        EXPECT_TRUE(PGIsZeroConst(n)) << f;
    }
    ILNode* nan = lil_const(float_const(std::nanf("")));
    type_float(nan);
    EXPECT_FALSE(PGIsZeroConst(nan));
    // The question is only allowed for constants; a register ends in a refusal, not in false.
    EXPECT_EXIT(PGIsZeroConst(reg(3)), ::testing::ExitedWithCode(11), "");
}

TEST_F(PseudoGenTest, ImmediateValueRecords)
{
    PG_label_begin_unit();
    // Reserves five labels, 10 to 14, so that the label indexes 1 and 2 stored in the nodes below
    // resolve to 11 and 12.
    PGLabelBeginFunction(5);
    opt_pseudo_pseudo_adjust_stack = 1;
    // The kind in the node, the operand kind and sub-kind expected from it, and which of its two
    // label words that kind uses.
    struct Case { int kind; int operand_kind, sub_kind; bool first, second; };
    static const Case cases[] = {
        {0, 0, 0, false, false},  {3, 0, 3, false, false}, {11, 0, 6, false, false}, {8, 4, 0, true, false},
        {16, 6, 6, false, true},  {17, 5, 0, true, true},  {20, 7, 7, false, true},
    };
    for (const Case& c : cases) {
        ILNode* n = imm(5);
        Lil_SetField(n, LF_KindOfImmediate, c.kind);
        Lil_SetField(n, LF_NeedRevise, 2);
        // Both label words are filled for every kind. A zero label in the result therefore shows
        // that the kind ignores the word, not that the word was empty.
        IL_SetWord(n, 4, 1);
        IL_SetWord(n, 5, 2);
        const PGImmediate r = PGImmediateValue(n);
        EXPECT_EQ(r.operand_kind, c.operand_kind) << c.kind;
        EXPECT_EQ(r.sub_kind, c.sub_kind) << c.kind;
        EXPECT_EQ(r.value, 5) << c.kind;
        EXPECT_EQ(r.revise, 2) << c.kind;
        EXPECT_EQ(r.first_label, c.first ? 11u : 0u) << c.kind;
        EXPECT_EQ(r.second_label, c.second ? 12u : 0u) << c.kind;
    }
    // Kinds the conversion does not accept; the value 5 is the same as above, so the kind alone
    // causes the refusal.
    for (int refused : {13, 23}) {
        ILNode* n = imm(5);
        Lil_SetField(n, LF_KindOfImmediate, refused);
        EXPECT_EXIT(PGImmediateValue(n), ::testing::ExitedWithCode(11), "") << refused;
    }
}

TEST_F(PseudoGenTest, TraceBackTableWords)
{
    PG_trace_back_reset();
    PG_RegisterUsageWord = 0;
    PGSetTraceBackTable(&func);
    EXPECT_EQ(PG_trace_back_block()[2], 0x22cu); /* no floating point, zero trace-back word */
    PG_trace_back_reset();
    /* parameters in R4 and FR4 */
    PGSetTraceBackParams(list(IL_ENTRY_INFO, {reg(5), reg(72)}));
    // The low byte counts the general register R4 and the next byte the single floating register
    // FR4, one each.
    EXPECT_EQ(PG_trace_back_block()[3], 0x101u);
    // Positions run down from the top bit: parameter 1 has bit 31, parameter 2 bit 30. A set bit
    // marks a single floating register, so R4 leaves bit 31 clear and FR4 sets bit 30.
    EXPECT_EQ(PG_trace_back_block()[4], 1u << 30);
    PG_trace_back_reset();
    /* a double register counts nothing but takes its position */
    PGSetTraceBackParams(list(IL_ENTRY_INFO, {reg(62, 4), reg(72)}));
    // Only FR4 is counted here. The double before it still uses up bit 31, which is why FR4 again
    // lands on bit 30.
    EXPECT_EQ(PG_trace_back_block()[3], 0x100u);
    EXPECT_EQ(PG_trace_back_block()[4], 1u << 30);
}

TEST_F(PseudoGenTest, ScratchRegistersAndTheUseOrder)
{
    pgResetRegisterState();
    // The first argument is the register class (0 general, 1 single, 2 double) and the second a
    // register to avoid, or -1 for none.
    EXPECT_EQ(pgGetFreeRegister(0, -1), PSR_R0);
    PGR0Busy = 1;
    EXPECT_EQ(pgGetFreeRegister(0, -1), PSR_R1);
    PGR1Busy = 1;
    EXPECT_EQ(pgGetFreeRegister(0, PSR_R0), PSR_R2);
    PGR0Busy = PGR1Busy = 0;
    // Takes the argument registers R4 to R7 out of the choice. With constants held in R0 to R3 as
    // well, the search goes on to R8.
    PGArgRegsBusy = 1;
    for (int r = PSR_R0; r <= PSR_R3; ++r)
        pgSetRegister(2, r, reg(r + 1), ATTR_SIGNED_INT_4);
    EXPECT_EQ(pgGetFreeRegister(0, -1), PSR_R8);
    pgResetRegisterState();
    /* a double register's zero constant keeps its halves out of single requests */
    pgSetRegister(2, PSR_DR0, reg(60, 4), ATTR_FLOAT_8);
    const int32_t single = pgGetFreeRegister(1, -1);
    // DR0 covers FR0 and FR1, so neither half may be handed out while the double holds a constant.
    EXPECT_NE(single, PSR_FR0);
    EXPECT_NE(single, PSR_FR0 + 1);
    pgSetRegister(2, PSR_FR0 + 2, reg(70), ATTR_FLOAT_4);
    // The reverse case: a constant in FR2 alone keeps all of DR2 from being offered, since the
    // double would overwrite it.
    EXPECT_NE(pgGetFreeRegister(2, -1), PSR_DR2);
    /* the use order moves a slot to its most recently used end */
    pgResetRegisterState();
    pgLruAppend(3);
    pgLruAppend(5);
    pgLruAppend(3);
    // The appends were 3, 5, 3. The second 3 moves the slot instead of adding it twice, leaving 5,
    // 3, and the head is the least recently used slot.
    EXPECT_EQ(pgLruHead(), 5);
    /* a call keeps a callee-saved register's constant, not a scratch register's */
    pgResetRegisterState();
    pgSetRegister(2, PSR_R8, reg(9), ATTR_SIGNED_INT_4);
    pgSetRegister(2, PSR_R3, reg(4), ATTR_SIGNED_INT_4);
    PGReleaseRegistersAtCall();
    EXPECT_NE(PG_Slots[PSR_R8].node, nullptr);
    EXPECT_EQ(PG_Slots[PSR_R3].node, nullptr);
    // With this fact set, a call may change any register, so the constant in callee-saved R8 is
    // forgotten too.
    PG_Facts.clobber_all_calls = 1;
    PGReleaseRegistersAtCall();
    EXPECT_EQ(PG_Slots[PSR_R8].node, nullptr);
}


TEST_F(PseudoGenTest, DefinedZeroConstantsAndCopies)
{
    pgResetRegisterState();
    ILNode* zero = lil_const(float_const(0.0f));
    type_float(zero);
    EXPECT_EQ(PGDefineRegister(zero, ATTR_FLOAT_4), PSR_FR0);
    // The constant is found through its slot, so a second use can take FR0 again without loading
    // it anew.
    EXPECT_EQ(PGSearchRegister(zero, 1), PSR_FR0);
    PGFreeRegister(PSR_FR0);
    EXPECT_EQ(PGSearchRegister(zero, 1), PSR_FR0); /* a freed register keeps its constant */
    EXPECT_EXIT(PGDefineRegister(lil_const(int_const(3)), ATTR_SIGNED_INT_4), ::testing::ExitedWithCode(11), "");
    /* registers of pairs */
    struct Case { std::initializer_list<int> regs; int32_t want; };
    // 73 and 74 are FR5 and FR6: an odd start makes no double register, so the pair is known by
    // its first member, FR5.
    const Case pairs[] = {{{72, 73}, PSR_DR4}, {{73, 74}, PSR_FR5}, {{76, 77, 78, 79}, 32 /* FV8 */}};
    for (const Case& c : pairs) {
        ILNode* pair = IL_NewNode(IL_PAIR);
        for (int r : c.regs)
            IL_ListAppend(pair, reg(r));
        EXPECT_EQ(PGDefineRegister(pair, ATTR_FLOAT_8), c.want);
    }
    EXPECT_EXIT(PGDefineRegister(list(IL_PAIR, {reg(77), reg(78), reg(79), reg(80)}), ATTR_FLOAT_8),
                ::testing::ExitedWithCode(11), "");
    /* a variable bound to the stack pointer is found without a scan */
    ILNode* sp = IL_NewNode(IL_LIL_ID);
    type_int(sp);
    // Allocator number 16 is R15, the stack pointer.
    Lil_SetField(sp, LF_LilIdRequiredRegNo, 16);
    EXPECT_EQ(PGSearchRegister(sp, 0), PSR_R15);
    EXPECT_EXIT(PGRequireRegister(sp, -1, ATTR_SIGNED_INT_4), ::testing::ExitedWithCode(11), "");
    /* a moving copy emits the move and takes the slot along */
    pgResetRegisterState();
    PS_mgr_clear();
    ILNode* izero = lil_const(int_const(0));
    EXPECT_EQ(PGDefineRegister(izero, ATTR_SIGNED_INT_4), PSR_R0);
    // The last argument makes the copy a move: R5 takes over the slot's constant and the slot of
    // R0 is emptied.
    pgCopyRegToReg(0, PSR_R0, PSR_R5, 1);
    ASSERT_NE(PS_mgr_get_top(), nullptr);
    EXPECT_EQ(PS_mgr_get_top()->Code, KXMOV);
    EXPECT_EQ(PS_mgr_get_top()->Reg1, PSR_R5);
    EXPECT_EQ(PS_mgr_get_top()->Reg2, PSR_R0);
    EXPECT_EQ(PG_Slots[PSR_R5].node, izero);
    EXPECT_EQ(PG_Slots[PSR_R0].node, nullptr);
    // Only the instruction is suppressed; the slot still moves on to R6, as the check at the end
    // of this test shows.
    PGCopyWithoutCode = 1;
    pgCopyRegToReg(0, PSR_R5, PSR_R6, 1);
    EXPECT_EQ(PS_mgr_get_top()->Next, nullptr);
    /* a statement of another line does get its mark before the instruction */
    PS_mgr_clear();
    // The statement's number 10 differs from the current line, so a mark record goes ahead of the
    // KXNOP that machine code 2 produces.
    ILNode* next_line = stmt(op(IL_MACHINE_CODE, {}), 10);
    Lil_SetField(IL_Op(next_line, 1), LF_MachineCodeOpCode, 2);
    PGGenerateStatement(next_line, 0, &func, nullptr);
    ASSERT_NE(PS_mgr_get_top(), nullptr);
    EXPECT_NE(PS_mgr_get_top()->Code, KXNOP);
    EXPECT_EQ(PS_mgr_get_tail()->Code, KXNOP);
    EXPECT_EQ(PG_Slots[PSR_R6].node, izero);
    // Put back by hand, because a set flag would leave later register copies without their
    // instruction.
    PGCopyWithoutCode = 0;
}

/* --- Block walk and dispatch ------------------------------------------------------ */

/* START, FUNC-PRO, OTHER (b1), OTHER (b2), FUNC-EPI, END, with the PRO block's
 * first statement an ENTRY_INFO; the walk stops at the first statement selector,
 * so the blocks here carry no statements except where a test adds them. */
struct BlockWalkTest : PseudoGenTest {
    BBlock *b1 = nullptr, *b2 = nullptr;
    void SetUp() override
    {
        PseudoGenTest::SetUp();
        opt_pseudo_pseudo_adjust_stack = 1;
        b1 = BBlock_New();
        b2 = BBlock_New();
        // The base function runs from pro straight to epi; that edge has to go before b1 and b2
        // are put between them.
        BBlock_DeleteEdge(pro, epi);
        // Sequence is the layout order and is separate from the edges. The walk compares the two:
        // a successor that comes next in Sequence is reached by falling through, another needs a
        // jump.
        pro->Sequence = b1; b1->Sequence = b2; b2->Sequence = epi;
        BBlock_Connect(pro, b1, EDGE_UNCOND);
        BBlock_Connect(b1, b2, EDGE_UNCOND);
        BBlock_Connect(b2, epi, EDGE_UNCOND);
        func.LabelCounter = 0;
        PG_label_begin_unit();
        PGLabelBeginFunction(0);
    }
};

TEST_F(BlockWalkTest, FallThroughAndJumpsFollowTheSuccessors)
{
    /* b1 jumps over b2 to the epilogue: it needs a KXJUMP; b2 falls through */
    BBlock_DeleteEdge(b1, b2);
    BBlock_Connect(b1, epi, EDGE_UNCOND);
    // b1's only successor is now epi while b2 follows it in layout, so a jump is due here.
    PGGenerateBlocks(&func);
    const std::string names = Names();
    // The space after the name keeps PS_PROC_END from matching.
    EXPECT_EQ(names.find("PS_PROC "), 0u) << names; /* the prologue after START gets no label */
    EXPECT_NE(names.find("KXJUMP(L"), std::string::npos) << names;
    /* one jump only: b2 falls through to the epilogue */
    EXPECT_EQ(names.find("KXJUMP", names.find("KXJUMP") + 1), std::string::npos) << names;
    EXPECT_NE(names.find("PS_EXIT PS_PROC_END PS_BASIC_BLOCK_END"), std::string::npos) << names;
    /* the jump's target is the epilogue's label */
    for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
        if (p->Code == KXJUMP) {
            // Resolves the label back to its block, so the check does not depend on which number
            // the epilogue got.
            EXPECT_EQ(PG_label_block_of((uint32_t)p->Addr.AddrLabel), epi);
        }
}

TEST_F(BlockWalkTest, BlockNumbersAndAFuncProElsewhereGetLabels)
{
    opt_pseudo_bb_num = 1;
    /* a prologue whose first predecessor is not START is entered by a label */
    BBlock_DeleteEdge(start, pro);
    // The edge from b2 is added before the one from START is put back, which makes b2 the first
    // predecessor. The other way round, pro would count as entered from START.
    BBlock_Connect(b2, pro, EDGE_TAKEN);
    BBlock_Connect(start, pro, EDGE_UNCOND);
    PGGenerateBlocks(&func);
    const std::string names = Names();
    EXPECT_EQ(names.find("PS_PROC "), std::string::npos) << names;
    int comments = 0;
    for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
        if (PS_IsPseudoOp(p, PS_COMMENT)) {
            ++comments;
            // A comment record carries a pointer to its text in Args[0]. Searching backwards from
            // position 0 can only match at the start, so this is a prefix test.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->Args[0])).rfind(" -------- BB No.= ", 0), 0u);
        }
    EXPECT_EQ(comments, 4); /* b1, b2, FUNC-EPI and END; not START or FUNC-PRO */
}

TEST_F(BlockWalkTest, TwoSuccessorsNeitherNextNeedTheSecondJump)
{
    BranchInfo info;
    BBlock_DeleteEdge(b1, b2);
    BBlock_Connect(b1, epi, EDGE_TAKEN);
    // Neither successor is b2, the next block in layout, so both targets need a jump.
    BBlock_Connect(b1, pro, EDGE_NOT_TAKEN);
    BranchInfo* r = PGBranchInfo(b1, &info);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind0, EDGE_TAKEN);
    EXPECT_EQ(r->Kind1, EDGE_NOT_TAKEN);
    EXPECT_EQ(PG_label_block_of(r->Label0), epi);
    EXPECT_EQ(PG_label_block_of(r->Label1), pro);
    /* the conditional branch handled the first; the block end jumps to the second */
    PGEmitBlockBranch(1, r);
    ASSERT_NE(PS_mgr_get_tail(), nullptr);
    EXPECT_EQ(PS_mgr_get_tail()->Code, KXJUMP);
    EXPECT_EQ(PS_mgr_get_tail()->Addr.AddrLabel, r->Label1);
    /* a successor that follows in layout needs no second jump */
    BBlock_Connect(b2, epi, EDGE_TAKEN);
    r = PGBranchInfo(b2, &info);
    ASSERT_NE(r, nullptr);
    // A zero kind means there is no second target to jump to, since epi comes right after b2.
    EXPECT_EQ(r->Kind1, 0);
    // The END block has no successor to describe, and asking for its branch is refused.
    EXPECT_EXIT(PGBranchInfo(end, &info), ::testing::ExitedWithCode(11), "");
}

TEST_F(BlockWalkTest, StatementLinesAndUnselectedKinds)
{
    opt_back_is_optimize = 1;
    /* an assignment reaches its value's selector, which refuses what it cannot select */
    ILNode* r1 = reg(2);
    ILNode* value = op(IL_LIL_DSP, {reg(3), reg(4)});
    statements(b1, {stmt(assign(r1, value), 7)});
    // The last argument is a pattern matched against the child's error output. It tells which
    // selector was reached, which the shared exit code 11 cannot.
    EXPECT_EXIT(PGGenerateBlocks(&func), ::testing::ExitedWithCode(11), "an invalid DSP kind");
    /* each statement kind reaches its own selector, which refuses the empty node in its own words */
    struct Case { int kind; const char* name; };
    static const Case kinds[] = {
        {IL_MACHINE_CODE, "without instruction"}, {IL_CONDITIONAL, "without branch targets"},
        {IL_MACHINE_CALL, "without callee"}, {IL_BRANCH_TABLE, "no node to take the register"},
        {IL_COMBINE, "without its two children"}, {IL_PREFETCH, "no node to take the register"},
        {IL_GOTO, "GOTO"},
    };
    for (const Case& c : kinds) {
        ILNode* s = stmt(op(c.kind, {}), 8);
        if (c.kind == IL_MACHINE_CODE)
            Lil_SetField(IL_Op(s, 1), LF_MachineCodeOpCode, 17); /* a reserved number */
        EXPECT_EXIT(PGGenerateStatement(s, 0, &func, nullptr), ::testing::ExitedWithCode(11), c.name) << c.name;
    }
    /* a return is generated as such and ends the block's own branch */
    PS_mgr_clear();
    // The result 1 tells the block walk that control has already left the block, so no jump to a
    // successor is added.
    EXPECT_EQ(PGGenerateStatement(stmt(IL_NewNode(IL_LIL_RETURN), 8), 0, &func, nullptr), 1);
    ASSERT_NE(PS_mgr_get_tail(), nullptr);
    EXPECT_EQ(PS_mgr_get_tail()->Code, KXRTS);
    /* a statement whose number is the current line emits no statement mark */
    PG_Walk.current_line = 9;
    PS_mgr_clear();
    ILNode* same = stmt(op(IL_MACHINE_CODE, {}), 9);
    Lil_SetField(IL_Op(same, 1), LF_MachineCodeOpCode, 2);
    PGGenerateStatement(same, 0, &func, nullptr);
    ASSERT_NE(PS_mgr_get_top(), nullptr);
    EXPECT_EQ(PS_mgr_get_top()->Code, KXNOP);
    EXPECT_EQ(PS_mgr_get_top()->Next, nullptr);
    EXPECT_EXIT(PGGenerateStatement(stmt(op(IL_PREFETCH, {}), 5, STMT_EPILOG_LINE_START), 0, &func, nullptr),
                ::testing::ExitedWithCode(11), "");
}

TEST_F(BlockWalkTest, AssignmentDispatchChoosesExpressionAndDestination)
{
    // The node to assign to, the value, and a piece of the message that identifies the selector
    // which refused the pair.
    struct Case { ILNode* target; ILNode* value; const char* named; };
    const Case cases[] = {
        /* a store is generated from its target: an offset that fits no form is asked for as an index */
        {op(IL_STORE, {reg(5), imm(0)}), reg(3), "local assignment is off"},
        /* otherwise from the value: the constant selector refuses an empty operand */
        {reg(2), op(IL_LOAD_CONSTANT, {}), "neither an IMMEDIATE nor a LIL_CONST"},
        {op(IL_MULTIPLE, {}), reg(3), "MULTIPLE"},              /* no selector for these targets */
        {op(IL_POSTSTORE, {}), reg(3), "POSTSTORE"},
        {reg(2), op(IL_COMBINE, {}), "COMBINE"},
        {reg(2), op(IL_LIL_MEM, {}), "LIL_MEM"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(PGAssignNode(assign(c.target, c.value)), ::testing::ExitedWithCode(11), c.named) << c.named;
    EXPECT_EXIT(PGAssignNode(assign(reg(2), op(IL_NATIVE, {}))), ::testing::ExitedWithCode(11), "not implemented");
}

TEST_F(BlockWalkTest, MilStatementsAreNotGenerated)
{
    // An IL_STMT_LIST marks a body still in MIL form, where the generator expects an
    // IL_LIL_STMT_LIST; the walk stops there.
    ILNode* mil = IL_NewNode(IL_STMT_LIST);
    b1->Stmt = mil;
    IL_ListAppend(mil, IL_NewNode(IL_STMT_HEAD));
    EXPECT_EXIT(PGGenerateBlocks(&func), ::testing::ExitedWithCode(11), "not lowered to LIL");
}

/* --- Driver ------------------------------------------------------------------------ */

TEST_F(BlockWalkTest, WithoutAllocatedRegistersNothingIsGenerated)
{
    /* optimized code asking for local assignment: the optimizer owns the registers */
    opt_back_is_optimize = 1;
    // The fixture does not save this option, so the test sets it back itself.
    opt_pseudo_lra = 1;
    PGInitUnit();
    EXPECT_EXIT(PGGenerateFunction(), ::testing::ExitedWithCode(11), "PGRunLRA=TRUE");
    opt_pseudo_lra = 0;
    /* unoptimized, but the function was never lowered to LIL: nothing can allocate it */
    opt_back_is_optimize = 0;
    ILNode* mil = IL_NewNode(IL_STMT_LIST);
    b1->Stmt = mil;
    IL_ListAppend(mil, IL_NewNode(IL_STMT_HEAD));
    PGInitUnit();
    // Local allocation is asked for, but it cannot work on a MIL body. The request therefore still
    // stands afterwards, and generation stops with the same message as in the optimized case.
    EXPECT_TRUE(PseudoGen_NeedsLocalAllocation());
    localAllocateWithoutOptimization();
    EXPECT_EXIT(PGGenerateFunction(), ::testing::ExitedWithCode(11), "PGRunLRA=TRUE");
}

TEST_F(BlockWalkTest, WithoutOptimizationTheLocalAssignmentRunsAndGenerationGoesOn)
{
    opt_back_is_optimize = 0;
    PGInitUnit();
    ASSERT_TRUE(PseudoGen_NeedsLocalAllocation());
    localAllocateWithoutOptimization();
    PGGenerateFunction();
    // The allocation clears the request once it has succeeded; that is what lets
    // PGGenerateFunction go on.
    EXPECT_EQ(PG_Driver.run_lra, 0);
    const std::string names = Names();
    EXPECT_EQ(names.find("PS_PROC "), 0u) << names;
    EXPECT_NE(names.find("PS_PROC_END"), std::string::npos) << names;
}

TEST_F(BlockWalkTest, InlineAssemblyFunctionIsOneRecord)
{
    opt_back_is_optimize = 1;
    PGInitUnit();
    // With this fact set, the driver emits a single KXPRAGMAASM record and does not walk the
    // blocks at all.
    PG_Facts.inline_asm = 1;
    PGGenerateFunction();
    ASSERT_NE(PS_mgr_get_top(), nullptr);
    EXPECT_EQ(PS_mgr_get_top()->Code, KXPRAGMAASM);
    EXPECT_EQ(PS_mgr_get_top()->Next, nullptr);
}

TEST_F(BlockWalkTest, EmptyFunctionIsGeneratedAndDumped)
{
    opt_back_is_optimize = 1;
    opt_pseudo_pseudo_dump = 1;
    // An array and not a string literal, because mkdtemp writes the real name over the X
    // characters.
    char dir[] = "/tmp/pgdumpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The dump's name comes from the source name with its ending replaced: unit.c gives
    // unit.pseudo in the same directory.
    const std::string source = std::string(dir) + "/unit.c";
    COMINF record{};
    record.filename = const_cast<char*>(source.c_str());
    COMINF* saved_record = KX_Cominf;
    KX_Cominf = &record;
    PGInitUnit();
    PGGenerateFunction();
    PGGenerateFunction(); /* a second function appends to the dump */
    // The record lives on this function's stack, so the global must not point to it once the test
    // ends.
    KX_Cominf = saved_record;
    std::ifstream in(std::string(dir) + "/unit.pseudo");
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    const std::string header = "                   |function name : ";
    EXPECT_EQ(dump.rfind(header, 0), 0u) << dump;
    // The search starts at 1 to skip the header at position 0, so a hit is the second function's
    // header and shows that the first dump was not overwritten.
    EXPECT_NE(dump.find(header, 1), std::string::npos) << dump;
    EXPECT_NE(dump.find("L"), std::string::npos) << dump;
    // rmdir only removes an empty directory, so the dump file goes first.
    std::remove((std::string(dir) + "/unit.pseudo").c_str());
    rmdir(dir);
    /* the stream holds both functions, each ending with its exit records */
    int procs = 0, ends = 0;
    for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        procs += PS_IsPseudoOp(p, PS_PROC);
        ends += PS_IsPseudoOp(p, PS_PROC_END);
    }
    EXPECT_EQ(procs, 2);
    EXPECT_EQ(ends, 2);
}

TEST_F(BlockWalkTest, StackOffsetPairsFoldIntoTheFrame)
{
    struct Case { int32_t frame, offset; bool folds; int32_t imm; };
    // Frame size and offset are added: 8 - 8 = 0 needs no instruction, 100 + 20 = 120 fits one
    // KXADDI, and 100 + 28 = 128 is one more than a signed 8-bit immediate holds, so the pair
    // stays as it is.
    static const Case cases[] = {{8, -8, true, 0}, {100, 20, true, 120}, {100, 28, false, 0}};
    for (const Case& c : cases) {
        opt_back_is_optimize = 1;
        PGInitUnit();
        PGGenerateFunction(); /* an empty function for the start */
        // Marks the last record before the pair; the pass and the check below both begin after it,
        // so the empty function's own records do not count.
        PG_Driver.start_mark = PS_mgr_get_tail();
        PG_Facts.frame_size = c.frame;
        PsOperand o1, o2;
        // Set only around the KXMOVI, which marks it as the first half of a stack adjustment; the
        // KXADD onto R15 is the second half.
        PS_Emitter.stack_adjust_pair = 1;
        PS_emit(KXMOVI, 0, PS_opnd_imm(&o1, c.offset), PS_opnd_reg(&o2, PSR_R1));
        PS_Emitter.stack_adjust_pair = 0;
        PS_emit(KXADD, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R15));
        PS_emit(KXRTS, 0, nullptr);
        PG_Facts.frame_size = c.frame;
        /* the pass runs as the driver's step after the block walk */
        PG_FrameOffsetPass(PG_Driver.start_mark);
        std::string tail;
        for (const PseudoCode* p = PG_Driver.start_mark->Next; p; p = p->Next)
            tail += std::string(PS_CodeName(p->Code, p->PsKind)) + " ";
        if (!c.folds)
            EXPECT_EQ(tail, "KXMOVI KXADD KXRTS ") << c.frame + c.offset;
        else if (c.imm == 0)
            EXPECT_EQ(tail, "KXRTS ") << c.frame + c.offset;
        else
            EXPECT_EQ(tail, "KXADDI KXRTS ") << c.frame + c.offset;
        // Empties the stream, so that the next case does not begin with this one's records.
        PS_mgr_reset();
    }
}

} // namespace
