// The code change of a VN function's save and restore code: which records
// replace, delete and insert instructions, with their stack offsets, how the
// restore code takes the list in reverse and every epilogue, and which new
// code is noted for a shared routine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_svrcc_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {

// Runs the code change of the register pass on hand-made save and restore lists against a small
// function image, then reads back the chain of change records hanging from the piece's record.
// Further tests take the result onward: candidates noted for sharing, routines removed when their
// last call goes, copies turned into calls and the routine written into the section. Lists come
// from calloc and belong to the test, which frees them with freeList. The change chain and the
// candidates outlive a single call, so a loop over cases clears them before each new case.
RG_SVRCOB* pair(uint8_t reg, RG_SVRCOB* next = nullptr) {
    auto* r = static_cast<RG_SVRCOB*>(std::calloc(1, sizeof(RG_SVRCOB)));
    r->save[0] = 0x6D;
    r->save[1] = uint8_t(0xF0 | reg);
    r->recover[0] = 0x6D;
    r->recover[1] = uint8_t(0x70 | reg);
    r->obsize = 2;
    r->nx_svrcob = next;
    return r;
}
// The next pointer is read before the record is freed. A null list is accepted, which the cases
// with no registers rely on.
void freeList(RG_SVRCOB* r) {
    while (r) {
        RG_SVRCOB* n = r->nx_svrcob;
        std::free(r);
        r = n;
    }
}

// Function A at 0x10: PUSH R4; PUSH R5; a body; POP R5; POP R4 at 0x18, and
// RTS at 0x1C (16-bit pushes and pops of VN/3H).
class OTRgSvrcchgVNTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        freeChain();
        savedCpu = ot_testTables().m_cpumod;
        savedBits = ot_testGlobals().m_optimizeBits;
        ot_testTables().m_cpumod = CPUMOD_VN3H;
        // Candidates or release entries of an earlier test would mix with this one's, so the pass
        // state starts empty.
        rg_clear_state(ot_testPassContext());
        std::vector<uint8_t> bytes(0x60, 0);
        const uint8_t a[] = {0x6D, 0xF4, 0x6D, 0xF5, 0x0D, 0x12, 0x0D, 0x12, 0x6D, 0x75, 0x6D, 0x74, 0x54, 0x70};
        std::memcpy(&bytes[0x10], a, sizeof a);
        // The piece holds its object by a plain pointer, so the old one is deleted before the new
        // one takes its place.
        delete sub->m_object;
        sub->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        // Offsets count from the start of the function: save code at 0 is 0x10 in the piece, and
        // restore code at 8 is 0x18. Two pushes of 2 bytes give both the length 4 and the stack
        // size 4.
        fn[0].sv_off = 0;
        fn[0].sv_len = 4;
        fn[0].rc_off = 8;
        fn[0].rc_len = 4;
        fn[0].stacksize = 4;
    }
    void TearDown() override {
        for (auto* c = static_cast<CODCH*>(record.sub_opt_codchgtopp); c;) {
            CODCH* next = c->chg_nexttblp;
            std::free(c);
            c = next;
        }
        // The pointer is cleared after the records are freed, so the base TearDown finds no chain
        // that has already gone.
        record.sub_opt_codchgtopp = nullptr;
        fn[0] = PFUNC_OPT{};
        ot_testTables().m_cpumod = savedCpu;
        ot_testGlobals().m_optimizeBits = savedBits;
        rg_clear_state(ot_testPassContext());
        OTUdTreeLinkTest::TearDown();
    }
    // The chain as (offset, flags, register flags, old size, new size, first
    // new byte pair, old and new stack offset).
    struct Rec {
        uint32_t at;
        uint8_t flg, rg;
        uint32_t oldSz, newSz;
        // The first two bytes of the new code joined high byte first, so 6D 76 reads 0x6D76. A
        // deletion has no new code and gives 0.
        uint16_t code;
        int16_t oldStack, newStack;
        bool operator==(const Rec& o) const {
            return at == o.at && flg == o.flg && rg == o.rg && oldSz == o.oldSz && newSz == o.newSz &&
                   code == o.code && oldStack == o.oldStack && newStack == o.newStack;
        }
    };
    // Keeps the order of the chain, so comparing with an expected vector checks the order of the
    // records as well as their contents.
    std::vector<Rec> records() const {
        std::vector<Rec> v;
        for (auto* c = static_cast<const CODCH*>(record.sub_opt_codchgtopp); c; c = c->chg_nexttblp)
            v.push_back({c->chg_ob_off, c->chg_flg, c->chg_rg_flg, c->chg_old_sz, c->chg_new_sz,
                         uint16_t(c->chg_new_sz ? c->chg_code[0] << 8 | c->chg_code[1] : 0), c->rg_oldstackoff,
                         c->rg_newstackoff});
        return v;
    }
    void clearChain() {
        for (auto* c = static_cast<CODCH*>(record.sub_opt_codchgtopp); c;) {
            CODCH* next = c->chg_nexttblp;
            std::free(c);
            c = next;
        }
        record.sub_opt_codchgtopp = nullptr;
    }
    uint32_t savedCpu = 0, savedBits = 0;
};

// Old and new instructions are paired by position: pairs are changed, surplus old ones deleted and
// surplus new ones inserted behind the old code. Stack offsets count down for saves, -2, -4, -6,
// and up for restores. Three pops in place of two therefore start at -6 instead of -4, and the
// inserted third has old offset 0 and new offset -2.
TEST_F(OTRgSvrcchgVNTest, OldInstructionsAreReplacedDeletedAndNewOnesInserted) {
    // An inserted pop and an inserted push carry different extra flags, COD_FUNCL and COD_LABEL,
    // although both are additions of the same size.
    constexpr uint8_t CHG = COD_CHG, DEL = COD_DEL, ADDPOP = COD_ADD | COD_FUNCL, ADDPUSH = COD_ADD | COD_LABEL;
    struct Case {
        const char* name;
        uint8_t mode;
        std::vector<uint8_t> regs;  // the new list's registers
        // Net change of the code in bytes: three pops for two give +2, no pops for two give -4.
        int32_t total;
        std::vector<Rec> chain;
    } cases[] = {
        {"two pops become three: the third is inserted behind the old code", 1, {6, 5, 4}, 2,
         {{0x18, CHG, RG_RECOVER | RG_CHANGE, 2, 2, 0x6D76, -4, -6},
          {0x1A, CHG, RG_RECOVER | RG_CHANGE, 2, 2, 0x6D75, -2, -4},
          {0x1C, ADDPOP, RG_RECOVER | RG_INSERT, 0, 2, 0x6D74, 0, -2}}},
        {"nothing left to restore: both pops go", 1, {}, -4,
         {{0x18, DEL, RG_RECOVER | RG_DELETE, 2, 0, 0, -4, 0}, {0x1A, DEL, RG_RECOVER | RG_DELETE, 2, 0, 0, -2, 0}}},
        {"one push less: the second is deleted", 0, {3}, -2,
         {{0x10, CHG, RG_SAVE | RG_CHANGE, 2, 2, 0x6DF3, -2, -2}, {0x12, DEL, RG_SAVE | RG_DELETE, 2, 0, 0, -4, 0}}},
        {"one push more: inserted at the end of the save code", 0, {3, 4, 5}, 2,
         {{0x10, CHG, RG_SAVE | RG_CHANGE, 2, 2, 0x6DF3, -2, -2},
          {0x12, CHG, RG_SAVE | RG_CHANGE, 2, 2, 0x6DF4, -4, -4},
          {0x14, ADDPUSH, RG_SAVE | RG_INSERT, 0, 2, 0x6DF5, 0, -6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearChain();
        RG_SVRCOB* list = nullptr;
        // pair puts a record in front of the list it is given, so the registers are walked
        // backwards to come out in the written order.
        for (auto r = c.regs.rbegin(); r != c.regs.rend(); ++r) list = pair(*r, list);
        // Having no registers left is passed as one zeroed record with length 0, not as a null
        // list.
        RG_SVRCOB empty{};
        const uint32_t at = c.mode ? 0x18 : 0x10;
        EXPECT_EQ(rg_svrcchg_vn(ot_testPassContext(), sub->m_object, pos[0], list ? list : &empty, at, 4, c.mode),
                  c.total);
        EXPECT_TRUE(records() == c.chain);
        EXPECT_EQ(ot_testPassContext().registers.go, 1);
        freeList(list);
    }
}

// Saves are changed in list order, then the list is reversed for the restores, since the register
// pushed last must be popped first. With R2 and R3 the first save is 6D F2 and the first pop 6D
// 73. The same reversed list serves each epilogue.
TEST_F(OTRgSvrcchgVNTest, TheFunctionsCodeChangeRestoresInReverseInEveryEpilogue) {
    struct Case {
        const char* name;
        bool twoEpilogues;
        int16_t delta;
        std::vector<uint32_t> pops;  // offsets of the restore records
    } cases[] = {
        {"one epilogue, the frame keeps its size", false, 0, {0x18, 0x1A}},
        {"two epilogues, the frame shrinks", true, -2, {0x14, 0x16, 0x18, 0x1A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearChain();
        // Offsets from the start of the function, so 4 and 8 are the epilogues at 0x14 and 0x18.
        // Both use the one restore length of 4 bytes.
        uint32_t offsets[2] = {4, 8};
        if (c.twoEpilogues) {
            const uint8_t second[] = {0x6D, 0x75, 0x6D, 0x74};
            std::vector<uint8_t> b(sub->m_object->getSize());
            sub->m_object->getAt(0, b.data(), uint32_t(b.size()));
            std::memcpy(&b[0x14], second, sizeof second);
            delete sub->m_object;
            sub->m_object = new OBObject(b.data(), uint32_t(b.size()));
            // With this flag set the epilogues are taken from the offset array and its count
            // instead of the single rc_off.
            fn[0].sv_flag = 1;
            fn[0].rc_offp = offsets;
            fn[0].rc_no = 2;
        }
        fn[0].stacksize = 4;
        // The new list saves R2, then R3.
        RG_SVRCOB* list = pair(2, pair(3));
        // The list is passed by address because the reversal changes its head. The later freeList
        // has to start from the new head to reach both records.
        EXPECT_EQ(rg_mk_codch_vn(ot_testPassContext(), c.delta, pos[0], &list, 1), 0);
        EXPECT_EQ(list->recover[1], 0x73) << "the list is reversed for the restore code";
        std::vector<uint32_t> pops;
        for (const Rec& r : records()) {
            if (r.rg & RG_RECOVER) pops.push_back(r.at);
        }
        EXPECT_EQ(pops, c.pops);
        const auto all = records();
        EXPECT_EQ(all.front().code, 0x6DF2);
        for (const Rec& r : all) {
            if (r.at == c.pops[0]) {
                EXPECT_EQ(r.code, 0x6D73);
            }
        }
        // The delta belongs to the frame, not to an epilogue: with two epilogues and -2 the size
        // goes from 4 to 2, not to 0.
        EXPECT_EQ(fn[0].stacksize, uint32_t(4 + c.delta)) << "the stack size moves once";
        freeList(list);
        // The array is a local of this loop, so the record must let go of it before the case ends.
        fn[0].rc_offp = nullptr;
        fn[0].sv_flag = 0;
        fn[0].rc_no = 0;
    }
    // A stack size the compiler did not give is a fault.
    clearChain();
    fn[0].stacksize = 0xFFFFFFFFu;
    RG_SVRCOB* list = pair(4, pair(5));
    auto run = runCaptured([&] { rg_mk_codch_vn(ot_testPassContext(), 0, pos[0], &list, 1); });
    EXPECT_NE(run.first.find("8421"), std::string::npos) << run.first;
    freeList(list);
}

// A call takes 4 bytes, so a save of exactly 4 gains nothing from a routine and is not noted,
// while one of 6 is. A restore of 4 with a return behind it is noted, its flag byte 0x03 recording
// both facts. R4 and R5 give the mask 0x30, and R3 to R5 give 0x38.
TEST_F(OTRgSvrcchgVNTest, NewCodeIsNotedForASharedRoutineOnlyWhereOneCanPay) {
    struct Case {
        const char* name;
        uint32_t cpu, bits;
        uint8_t mode;
        std::vector<uint8_t> regs;
        bool noted;
        uint32_t mask;
        int8_t svrc;
    } cases[] = {
        {"a restore of exactly 4 bytes, a return behind it", CPUMOD_VN3H, 0x40, 1, {5, 4}, true, 0x30, 0x03},
        {"a save of exactly 4 bytes", CPUMOD_VN3H, 0x40, 0, {4, 5}, false, 0, 0},
        {"a save of 6 bytes", CPUMOD_VN3H, 0x40, 0, {3, 4, 5}, true, 0x38, 0x00},
        {"a save of 16-bit pushes on an advanced model", uint32_t(CPUMOD_VN3H) | CPUMOD_ADV, 0x40, 0, {3, 4, 5}, false, 0, 0},
        {"without same_code", CPUMOD_VN3H, 0, 1, {5, 4}, false, 0, 0},
        {"on VNS", CPUMOD_VNS2, 0x40, 1, {5, 4}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearChain();
        // The checks read the head of the candidates, so one noted by the previous case would be
        // taken for this case's.
        rg_svrcptn_free_all(ot_testPassContext());
        ot_testTables().m_cpumod = c.cpu;
        ot_testGlobals().m_optimizeBits = c.bits;
        RG_SVRCOB* list = nullptr;
        for (auto r = c.regs.rbegin(); r != c.regs.rend(); ++r) list = pair(*r, list);
        const uint32_t at = c.mode ? 0x18 : 0x10;
        rg_svrcchg_vn(ot_testPassContext(), sub->m_object, pos[0], list, at, 4, c.mode);
        const RG_SVRCPTN* g = ot_testPassContext().registers.candidates.head;
        // Stops the test when the two differ, so the block below reads a candidate only where one
        // is expected.
        ASSERT_EQ(g != nullptr, c.noted);
        if (g) {
            EXPECT_EQ(g->svrcptn_ptn, c.mask);
            EXPECT_EQ(g->svrcptn_svrc, c.svrc);
            EXPECT_EQ(g->svrcptn_sub_posp, subPos);
            EXPECT_EQ(g->svrcptn_sym_posp, pos[0]);
        }
        freeList(list);
    }
}

// The whole chain of constants is searched: 0x1C is found in the second one, 0x14 in the first.
// 0x18 lies between them and is no destination, so a match has to be exact.
TEST_F(OTRgSvrcchgVNTest, ABranchDestinationIsASectionConstantOfTheFunctionsPieces) {
    SCONST first{}, second{};
    first.sc_addend = 0x14;
    first.sc_next = &second;
    second.sc_addend = 0x1C;
    record.sub_opt_sconstptr = &first;
    EXPECT_EQ(rg_Bra_Dest_Check(ot_testTables(), pos[0], 0x1C), 1);
    EXPECT_EQ(rg_Bra_Dest_Check(ot_testTables(), pos[0], 0x14), 1);
    EXPECT_EQ(rg_Bra_Dest_Check(ot_testTables(), pos[0], 0x18), 0);
    // The constants are locals, so the record drops them before the test ends. The null symbol in
    // the next call must produce the message and not a crash.
    record.sub_opt_sconstptr = nullptr;
    auto run = runCaptured([&] { rg_Bra_Dest_Check(ot_testTables(), nullptr, 0); });
    EXPECT_NE(run.first.find("8878"), std::string::npos) << run.first;
}

}  // namespace

#include "OT/update/oc_delsym.h"

namespace {

// Function B of the unit [0x20, 0x30) is a save routine whose calls the
// code change removed.
TEST_F(OTRgSvrcchgVNTest, ARoutineNothingCallsAnyMoreLeavesTheProgramWhole) {
    // The routine goes only if no reference remains, its unit has module information and its
    // section is not a data group. The three cases that keep it fail one condition each.
    struct Case {
        const char* name;
        uint32_t refs;
        bool moduleInfo;
        uint16_t sctinf;
        bool deleted;
    } cases[] = {
        {"still called once: only the counts are written", 1, true, 0, false},
        {"a unit without module information keeps it", 0, false, 0, false},
        {"a data group section keeps it", 0, true, 0x0800, false},
        {"no caller left: all of it goes", 0, true, 0, true},
    };
    MDL_OPT mdl{};
    mdl.mdl_inf = MDL_IOPINC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        code();
        sym[1].m_status = 0;
        sym[1].m_value = 0x20;
        sym[1].m_size = 0x10;
        sym[2].m_value = 0x30;
        // Starting both counts at 3 makes the write visible: the entry's counts replace them, as 1
        // or 0, instead of being subtracted.
        opt[1].ref_cnt = 3;
        fn[1].call_cnt = 3;
        file->m_optimizeKind = OB_GOPTIMIZE;
        oc_setMdlOpt(file.get(), c.moduleInfo ? &mdl : nullptr);
        record.sub_opt_sctinf = c.sctinf;
        // The pass takes this entry over and frees it, so it comes from calloc and is not released
        // here.
        auto* n = static_cast<RG_DELSPREG*>(std::calloc(1, sizeof(RG_DELSPREG)));
        n->sym_pos = pos[1];
        n->ref_cnt = c.refs;
        n->call_cnt = c.refs;
        ot_testPassContext().registers.released = n;
        auto run = runCaptured([&] { rg_del_spreg_vn(ot_testPassContext()); });
        ASSERT_FALSE(run.second) << run.first;
        EXPECT_EQ(opt[1].ref_cnt, c.refs);
        EXPECT_EQ(fn[1].call_cnt, c.refs);
        // The list is emptied even when the routine stays, so an entry is worked off once and not
        // met again by a later run.
        EXPECT_EQ(ot_testPassContext().registers.released, nullptr);
        EXPECT_EQ((sym[1].m_status & 0x08) != 0, c.deleted);
        const auto b = bytes();
        if (c.deleted) {
            // The routine's 0x10 bytes leave 0x50 of 0x60. What stood at 0x30 is now at 0x20, and
            // the next symbol's value moves with it.
            ASSERT_EQ(b.size(), 0x50u);
            EXPECT_EQ(b[0x20], 0x30) << "the code behind moves up";
            EXPECT_EQ(sym[2].m_value, 0x20u);
            EXPECT_NE(run.first.find("deleted by optimization"), std::string::npos) << run.first;
        } else {
            EXPECT_EQ(b.size(), 0x60u);
            EXPECT_EQ(run.first.find("deleted by optimization"), std::string::npos) << run.first;
        }
    }
    oc_setMdlOpt(file.get(), nullptr);
    record.sub_opt_sctinf = 0;
}

}  // namespace

#include "CD/cd_executor.h"
#include "OT/setup/oc_serch.h"

namespace {

// A copy of a group becomes a call of the shared routine (C, of the same
// module): the first save turns into JSR @C with its relocation, the rest
// of the copy goes, and C counts one call more.
TEST_F(OTRgSvrcchgVNTest, EachCopyBecomesACallOfTheRoutine) {
    CDCommandExecutor options;  // what the stack information asks for
    MDL_OPT mdl{};
    mdl.mdl_inf = MDL_IOPINC;
    file->m_optimizeKind = OB_GOPTIMIZE;
    oc_setMdlOpt(file.get(), &mdl);
    // A saves R4, R5 and R6 at 0x10.
    std::vector<uint8_t> b(0x60, 0);
    const uint8_t saves[] = {0x6D, 0xF4, 0x6D, 0xF5, 0x6D, 0xF6};
    std::memcpy(&b[0x10], saves, sizeof saves);
    delete sub->m_object;
    sub->m_object = new OBObject(b.data(), uint32_t(b.size()));
    // The save length must cover all three pushes, because this length decides how much of the
    // function is replaced by the call.
    fn[0].sv_len = 6;
    // Both counts start at zero, so the checks for 1 show exactly one added reference and one
    // added call.
    opt[2].ref_cnt = 0;
    fn[2].call_cnt = 0;
    RG_SVRCPTN m{};
    // R4, R5 and R6 as bits 4 to 6 of the word registers' byte.
    m.svrcptn_ptn = 0x70;
    m.svrcptn_obf_posp = &unitNode;
    m.svrcptn_obs_posp = record.sub_opt_obobsub_posp;
    m.svrcptn_sub_posp = subPos;
    m.svrcptn_sym_posp = pos[0];
    auto run = runCaptured([&] { rg_mksvrc_funccall_make_vn(ot_testPassContext(), &m, &unitNode, pos[2], 0); });
    EXPECT_FALSE(run.second) << run.first;
    const auto code = [&] {
        std::vector<uint8_t> v(sub->m_object->getSize());
        sub->m_object->getAt(0, v.data(), uint32_t(v.size()));
        return v;
    }();
    // 0x60 - 6 + 4 = 0x5E.
    EXPECT_EQ(code.size(), 0x5Eu) << "six bytes of saves became a four-byte call";
    // 5E is the call and the three zero bytes are its address field, left for the relocation to
    // fill.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 0x10, code.begin() + 0x14), (std::vector<uint8_t>{0x5E, 0, 0, 0}));
    // The call overwrites the member's symbol: it named the function holding the copy and now
    // names the routine. Code that still needs the function must read it beforehand.
    EXPECT_EQ(m.svrcptn_sym_posp, pos[2]);
    EXPECT_EQ(opt[2].ref_cnt, 1u);
    EXPECT_EQ(fn[2].call_cnt, 1u);
    oc_setMdlOpt(file.get(), nullptr);
    // The number of relocations is asserted before the first is read. The module record has
    // already been detached above, so leaving the test here keeps no pointer to the local.
    ASSERT_EQ(relocations.getCount(), 1u);
    EXPECT_EQ(relocations.get(0).term(0).m_symbol, pos[2]);
    // The field starts one byte behind the opcode at 0x10, while the instruction's own start is
    // kept separately and checked next.
    EXPECT_EQ(relocations.get(0).offset(), 0x11u) << "the call's address field";
    EXPECT_EQ(relocations.getInstructionTop(0), 0x10u);
}

}  // namespace

namespace {

// The routine's body goes behind its symbol (C here) from the chosen copy's
// new save code: PUSH R4, PUSH R5, PUSH R6 in normal mode.
TEST_F(OTRgSvrcchgVNTest, TheRoutineIsWrittenFromTheChosenCopy) {
    ot_testTables().m_cpumod = CPUMOD_VN3;
    MDL_OPT mdl{};
    mdl.mdl_inf = MDL_IOPINC;
    file->m_optimizeKind = OB_GOPTIMIZE;
    oc_setMdlOpt(file.get(), &mdl);
    std::vector<uint8_t> b(0x60, 0);
    const uint8_t saves[] = {0x6D, 0xF4, 0x6D, 0xF5, 0x6D, 0xF6};
    std::memcpy(&b[0x10], saves, sizeof saves);
    delete sub->m_object;
    sub->m_object = new OBObject(b.data(), uint32_t(b.size()));
    fn[0].sv_len = 6;
    // The symbol's size already includes the 16 bytes of the body before they are written, on top
    // of its own 0x10.
    sym[2].m_size = 0x10 + 16;
    // No register mask is set. The registers come from reading the save code of the function this
    // record points to, so that code must already be in the section.
    RG_SVRCPTN x{};
    x.svrcptn_obf_posp = &unitNode;
    x.svrcptn_sub_posp = subPos;
    x.svrcptn_sym_posp = pos[0];
    auto run = runCaptured([&] { rg_mksvrc_funcdef_make_vn(ot_testPassContext(), &x, pos[2], 0); });
    oc_setMdlOpt(file.get(), nullptr);
    EXPECT_FALSE(run.second) << run.first;
    std::vector<uint8_t> code(sub->m_object->getSize());
    sub->m_object->getAt(0, code.data(), uint32_t(code.size()));
    ASSERT_EQ(code.size(), 0x60u + 16);
    // The body goes in at C's value 0x30, and what stood there moves 16 bytes up. R4 is not
    // pushed: it is stored at offset 6, in the slot the return address came from.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 0x30, code.begin() + 0x40),
              (std::vector<uint8_t>{0x6D, 0xF5, 0x6D, 0xF6, 0x6F, 0x76, 0x00, 0x04, 0x6D, 0xF6, 0x6F, 0xF4, 0x00, 0x06,
                                    0x54, 0x70}));
}

// Four copies of a save of R4, R5 and R6 would pay for a routine, but code
// the codec cannot read (PUSH.L) keeps them all.
TEST_F(OTRgSvrcchgVNTest, CopiesTheCodecCannotReadGetNoRoutine) {
    ot_testTables().m_cpumod = CPUMOD_VN3H;
    std::vector<uint8_t> b(0x60, 0);
    const uint8_t saves[] = {0x01, 0x00, 0x6D, 0xF4, 0x01, 0x00, 0x6D, 0xF5};
    std::memcpy(&b[0x10], saves, sizeof saves);
    delete sub->m_object;
    sub->m_object = new OBObject(b.data(), uint32_t(b.size()));
    fn[0].sv_len = 8;
    // Four candidates with the same mask, mode and piece form one group. They all name function A,
    // so every copy leads to the same unreadable bytes.
    for (int k = 0; k < 4; ++k) {
        RG_SVRCPTN* g = rg_svrcptn_append(ot_testPassContext());
        g->svrcptn_ptn = 0x700000;
        g->svrcptn_obf_posp = &unitNode;
        g->svrcptn_obs_posp = record.sub_opt_obobsub_posp;
        g->svrcptn_sub_posp = subPos;
        g->svrcptn_sym_posp = pos[0];
    }
    // Besides the missing message, the section size and relocation count must stay as they were.
    // This shows that the group is given up before anything is changed, not halfway through.
    const uint32_t before = relocations.getCount();
    auto run = runCaptured([&] { rg_mksvrc_cnt_vn(ot_testPassContext()); });
    EXPECT_FALSE(run.second) << run.first;
    EXPECT_EQ(run.first.find("created by optimization"), std::string::npos) << run.first;
    EXPECT_EQ(sub->m_object->getSize(), 0x60u);
    EXPECT_EQ(relocations.getCount(), before);
}

}  // namespace
