/* The refiner's loads and stores that the frame adjustment still reaches
 * and that no frame-local macro stands for, on hand-built streams. */
#include "KXrefine/tests/refine_fixture.h"

/* The loads and stores that the frame adjustment still reaches and that no
 * frame-local macro stands for: each is rebuilt with the adjustment (and its
 * displacement) in a work register added to its base, or for the
 * floating-point forms in R0 as the index; a register-indirect access keeps
 * its record on the work register, the others are replaced.  The constant is
 * an 8-bit immediate (Revise 8) or a literal (Revise 4, in the 16-bit table
 * within 16 bits).  With no adjustment the records stay as they are. */
TEST_F(RefineTest, FrameAccessesTakeTheFrameAdjustment)
{
    enum Form { DISP, INDIRECT, POST_INC, PRE_DEC };
    struct Case {
        const char* name;
        uint32_t code;
        Form form;
        int32_t disp, adjust;
        const char* codes; /* the instructions in place of the record */
        int32_t constant;  /* the work register's value */
        uint8_t revise;    /* of the constant's load */
        uint16_t work;     /* the register the constant goes to */
        uint32_t bytes;    /* the function's size with its RTS, the slot's NOP and the pool */
    } const cases[] = {
        {"word load, displacement 8, adjustment 200", KXLOADD, DISP, 8, 200, "KXMOVI KXADD KXLOAD", 208, 4, PSR_R0, 12},
        {"byte load, near", KXLOADBD, DISP, 4, 20, "KXMOVI KXADD KXLOADB", 24, 8, PSR_R0, 10},
        {"halfword store", KXSTOREWD, DISP, 6, 40, "KXMOVI KXADD KXSTOREW", 46, 8, PSR_R0, 10},
        {"word store, a 32-bit literal", KXSTORED, DISP, 0, 70000, "KXMOVI KXADD KXSTORE", 70000, 4, PSR_R0, 16},
        {"float load", KXFLOADS, INDIRECT, 0, 12, "KXMOVI KXFLOADSX", 12, 8, PSR_R0, 8},
        {"float store", KXFSTORES, INDIRECT, 0, 300, "KXMOVI KXFSTORESX", 300, 4, PSR_R0, 10},
        {"register-indirect store", KXSTORE, INDIRECT, 0, 16, "KXMOVI KXADD KXSTORE", 16, 8, PSR_R0, 10},
        {"register-indirect load", KXLOADW, INDIRECT, 0, 16, "KXMOVI KXADD KXLOADW", 16, 8, PSR_R0, 10},
        {"post-increment load", KXLOADP, POST_INC, 0, 8, "KXMOVI KXADD KXLOAD KXADDI", 8, 8, PSR_R0, 12},
        {"float post-increment load", KXFLOADSP, POST_INC, 0, 8, "KXMOVI KXFLOADSX KXADDI", 8, 8, PSR_R0, 10},
        {"pre-decrement store", KXSTOREBM, PRE_DEC, 0, 8, "KXADDI KXMOVI KXADD KXSTOREB", 8, 8, PSR_R0, 12},
        {"float pre-decrement store", KXFSTORESM, PRE_DEC, 0, 8, "KXADDI KXMOVI KXFSTORESX", 8, 8, PSR_R0, 10},
        {"no adjustment", KXLOADD, DISP, 8, 0, "KXLOADD", 0, 0, PS_NO_REG, 6},
    };
    const uint16_t data = PSR_R3, base = PSR_R5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        functions[0].FinalFrameSize = c.adjust;
        PS_set_emit_append();
        PseudoCode* head = proc();
        const bool fp = c.code == KXFLOADS || c.code == KXFSTORES || c.code == KXFLOADSP || c.code == KXFSTORESM;
        const uint16_t value = fp ? (uint16_t)PSR_FR4 : data;
        PseudoCode* r = insn(c.code, value, c.form == DISP ? (uint16_t)PSR_R0 : base);
        r->Revise = 2;
        r->LineNo = 17;
        if (c.form == DISP) {
            r->Addr.AddrBase = base;
            r->Addr.AddrDisp = c.disp;
        } else {
            r->Reg3 = PSR_R0;
        }
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        RF_drive();
        std::string got;
        const PseudoCode* constant = nullptr;
        const PseudoCode* access = nullptr;
        int32_t steps = 0; /* what the base register is stepped by */
        for (const PseudoCode* q = head->Next; q != rts; q = q->Next) {
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
            EXPECT_EQ(q->LineNo, 17u);
            if (q->Code == KXMOVI)
                constant = q;
            else if (q->Code == KXADDI && q->Reg1 == base)
                steps += q->Imm;
            else if (q->Code != KXADD)
                access = q;
        }
        EXPECT_EQ(got, c.codes);
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.bytes);
        ASSERT_NE(access, nullptr);
        if (!constant) {
            EXPECT_EQ(access->Revise & 2, 2); /* nothing to add: the record as it was */
            PS_mgr_reset();
            continue;
        }
        EXPECT_EQ(constant->Reg1, c.work);
        EXPECT_EQ(constant->Imm, c.constant);
        EXPECT_EQ(constant->Revise, c.revise);
        EXPECT_EQ(access->Revise & 2, 0);
        EXPECT_EQ(access->Reg1, value);
        if (fp) {
            /* the adjustment indexes the base */
            EXPECT_EQ(access->Addr.AddrBase, base);
            EXPECT_EQ(access->Addr.AddrIndex, PSR_R0);
        } else {
            /* the work register holds the base plus the constant */
            const PseudoCode* add = constant->Next;
            ASSERT_EQ(add->Code, KXADD);
            EXPECT_EQ(add->Reg1, c.work);
            EXPECT_EQ(add->Reg2, base);
            EXPECT_EQ(access->Reg2, c.work);
        }
        const int32_t size = c.code == KXSTOREBM ? 1 : 4;
        EXPECT_EQ(steps, c.form == POST_INC ? size : c.form == PRE_DEC ? -size : 0);
        PS_mgr_reset();
    }
    functions[0].FinalFrameSize = 0;
}

/* The work register of a frame access that names none: a load builds the
 * address in its own destination; a store, which has none to spare (nor one
 * whose spare register is its value, as a byte's displacement store in R0
 * has), steps its base to the slot and back; one that a byte cannot reach,
 * or from the stack pointer, stops. */
TEST_F(RefineTest, FrameAccessWithoutAWorkRegister)
{
    functions[0].FinalFrameSize = 40;
    PS_set_emit_append();
    PseudoCode* head = proc();
    PseudoCode* r = insn(KXLOADD, PSR_R3, PS_NO_REG);
    r->Revise = 2;
    r->Addr.AddrBase = PSR_R5;
    r->Addr.AddrDisp = 4;
    insn(KXRTS);
    proc_end();
    RF_drive();
    const PseudoCode* constant = head->Next;
    ASSERT_EQ(constant->Code, KXMOVI);
    EXPECT_EQ(constant->Reg1, PSR_R3);
    EXPECT_EQ(constant->Imm, 44);
    EXPECT_EQ(constant->Next->Next->Code, KXLOAD);
    EXPECT_EQ(constant->Next->Next->Reg2, PSR_R3);
    PS_mgr_reset();
    struct Case {
        uint32_t code;
        uint16_t value, spare, base;
        int32_t disp, adjust;
        bool stops;
    } const cases[] = {
        {KXSTORED, PSR_R3, PS_NO_REG, PSR_R5, 4, 40, false},
        {KXSTOREBD, PSR_R0, PSR_R0, PSR_R5, 4, 40, false},
        {KXSTORED, PSR_R3, PS_NO_REG, PSR_R5, 4, 400, true},
        {KXSTORED, PSR_R3, PS_NO_REG, PSR_R15, 4, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.disp + c.adjust));
        functions[0].FinalFrameSize = c.adjust;
        PS_set_emit_append();
        PseudoCode* top = proc();
        PseudoCode* st = insn(c.code, c.value, c.spare);
        st->Revise = 2;
        st->Addr.AddrBase = c.base;
        st->Addr.AddrDisp = c.disp;
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        if (c.stops) {
            EXPECT_EXIT(RF_drive(), ::testing::ExitedWithCode(11), "");
            PS_mgr_reset();
            continue;
        }
        RF_drive();
        std::string got;
        int32_t net = 0;
        for (const PseudoCode* q = top->Next; q != rts; q = q->Next) {
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
            if (q->Code == KXADDI) {
                EXPECT_EQ(q->Reg1, c.base);
                net += q->Imm;
            }
        }
        EXPECT_EQ(got, c.code == KXSTOREBD ? "KXADDI KXSTOREB KXADDI" : "KXADDI KXSTORE KXADDI");
        EXPECT_EQ(top->Next->Imm, c.disp + c.adjust);
        EXPECT_EQ(net, 0);
        EXPECT_EQ(top->Next->Next->Reg1, c.value);
        EXPECT_EQ(top->Next->Next->Reg2, c.base);
        PS_mgr_reset();
    }
    functions[0].FinalFrameSize = 0;
}
