// The register pass over a VN/3H link, end to end: the call graph's records
// of a callee and its caller, each function's action, the code change of its
// save and restore code, the commit with the renaming of the body, and the
// pass undone when a body cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OT/codec/oc_chgob_vn.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/register/rg_asm_vn.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_svrcc_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {

// R4 and R5 as VN register words (both bytes of each).
constexpr uint32_t R4 = 0x1010, R5 = 0x2020;

// A [0x10, 0x1E): PUSH R4; PUSH R5; MOV.W R4,R0; MOV.W R5,R1; POP R5;
// POP R4; RTS.  B [0x20, 0x24), the start-up function that calls A:
// MOV.W R1,R2; RTS.
class OTRgMainVNTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        freeChain();
        savedCpu = ot_testTables().m_cpumod;
        savedMode = ot_testGlobals().m_cpuMode;
        savedKind = ot_testPassContext().reader.m_cpuKind;
        ot_testTables().m_cpumod = CPUMOD_VN3H;
        ot_testGlobals().m_cpuMode = CPUMOD_VN3H;
        ot_testPassContext().reader.m_cpuKind = CPUMOD_VN3H;
        rg_clear_state(ot_testPassContext());
        unitRecord.mdl_inf = MDL_IOPINC | OBJ_C;
        oc_setMdlOpt(file.get(), &unitRecord);
        image.assign(0x60, 0);
        const uint8_t a[] = {0x6D, 0xF4, 0x6D, 0xF5, 0x0D, 0x40, 0x0D, 0x51, 0x6D, 0x75, 0x6D, 0x74, 0x54, 0x70};
        const uint8_t b[] = {0x0D, 0x12, 0x54, 0x70};
        std::memcpy(&image[0x10], a, sizeof a);
        std::memcpy(&image[0x20], b, sizeof b);
        sym[0].m_size = sizeof a;
        sym[1].m_size = sizeof b;
        fn[0].sv_off = 0;
        fn[0].sv_len = 4;
        fn[0].rc_off = 8;
        fn[0].rc_len = 4;
        fn[0].stacksize = 4;
        fn[1].rc_off = 2;
        fn[1].stacksize = 0;
        for (int k = 0; k < 2; ++k) opt[k].sym_opt_attr2 |= SYM_OPTIMIZE;
        opt[1].sym_opt_inf |= SYM_STATUP;
    }
    void TearDown() override {
        in_Free_RegOut_List(ot_testTables());
        in_Free_RegSave_List(ot_testPassContext().reader);
        oc_free_allcodch(ot_testPassContext());
        fn[0] = PFUNC_OPT{};
        fn[1] = PFUNC_OPT{};
        oc_setMdlOpt(file.get(), nullptr);
        ot_testTables().m_cpumod = savedCpu;
        ot_testGlobals().m_cpuMode = savedMode;
        ot_testPassContext().reader.m_cpuKind = savedKind;
        rg_clear_state(ot_testPassContext());
        OTUdTreeLinkTest::TearDown();
    }
    // The call graph's records: A saves and uses what it is given, B calls A
    // with the registers it needs kept across the call.
    void graph(uint32_t aSaves, uint32_t aUses, uint32_t keptAcrossCall) {
        REGSAVE_INF* a = in_Make_RegSave_Inf(ot_testPassContext(), file.get(), "m", nullptr, pos[0], &fn[0]);
        a->save_regs[0] = aSaves;
        a->recover_regs[0] = aUses;
        REGSAVE_INF* b = in_Make_RegSave_Inf(ot_testPassContext(), file.get(), "m", nullptr, pos[1], &fn[1]);
        b->recover_regs[0] = 0x0606;
        const uint32_t words[2] = {keptAcrossCall, 0};
        in_Make_CALL_REGINF(ot_testPassContext(), pos[0], b, words, 0, 0x20);
        ASSERT_NE(in_RegSave_Control(ot_testPassContext(), in_RegSave_Head(ot_testPassContext().reader)), nullptr);
    }
    void load() {
        delete sub->m_object;
        sub->m_object = new OBObject(image.data(), uint32_t(image.size()));
    }
    std::vector<uint8_t> code(uint32_t from, uint32_t n) const {
        const std::vector<uint8_t> all = bytes();
        return std::vector<uint8_t>(all.begin() + from, all.begin() + from + n);
    }
    uint32_t savedCpu = 0, savedMode = 0;
    uint8_t savedKind = 0;
    std::vector<uint8_t> image;
    MDL_OPT unitRecord{};
};

TEST_F(OTRgMainVNTest, TheCalleeSavesOnlyWhatItsCallerNeedsKept) {
    struct Case {
        const char* name;
        uint32_t kept;              // the caller's registers live across the call
        std::vector<uint8_t> a;     // A's code after the pass
    } cases[] = {
        {"the caller keeps nothing in R4 or R5: both saves go", 0, {0x0D, 0x40, 0x0D, 0x51, 0x54, 0x70}},
        {"the caller keeps R4: A's R4 moves to R2, which is not live across the call, and nothing is saved", R4,
         {0x0D, 0x20, 0x0D, 0x51, 0x54, 0x70}},
        {"the caller keeps R4 and R5 and every free register is taken: R4 and R5 stay saved", R4 | R5 | 0x4C4C,
         {0x6D, 0xF4, 0x6D, 0xF5, 0x0D, 0x40, 0x0D, 0x51, 0x6D, 0x75, 0x6D, 0x74, 0x54, 0x70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        in_Free_RegOut_List(ot_testTables());
        in_Free_RegSave_List(ot_testPassContext().reader);
        fn[0].sv_len = 4;
        fn[0].rc_off = 8;
        fn[0].rc_len = 4;
        fn[0].stacksize = 4;
        sym[0].m_value = 0x10;
        sym[0].m_size = 14;
        sym[1].m_value = 0x20;
        graph(R4 | R5, R4 | R5 | 0x0303, c.kept);
        auto run = runCaptured([] { rg_main(ot_testPassContext()); });
        EXPECT_EQ(code(0x10, uint32_t(c.a.size())), c.a);
        const uint32_t shrink = 14 - uint32_t(c.a.size());
        EXPECT_EQ(sym[1].m_value, 0x20 - shrink) << "B follows A's new size";
        EXPECT_EQ(code(sym[1].m_value, 4), (std::vector<uint8_t>{0x0D, 0x12, 0x54, 0x70})) << "B is left alone";
        EXPECT_EQ(fn[0].stacksize, 4 - shrink / 2) << "each push takes 2 bytes of stack";
        EXPECT_EQ(run.first, "");
        EXPECT_EQ(run.first.find("L1400"), std::string::npos) << run.first;
        EXPECT_EQ(ot_testPassContext().registers.head, nullptr) << "the records are freed";
    }
}

// Data the compiler placed in A's body: the renaming does not read it as
// code, and the pass is given up without a message.
TEST_F(OTRgMainVNTest, DataInTheBodyToRenameLeavesEveryFunctionAsLoaded) {
    load();
    OFFINF_VN data{};
    data.secoffset = 6;  // MOV.W R5,R1 of A, from the unit's piece at 0x10
    data.off_inf = OFFVN_DATAINCODE;
    data.off_data_size = 2;
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&data);
    graph(R4 | R5, R4 | R5, R4);
    auto run = runCaptured([] { rg_main(ot_testPassContext()); });
    record.sub_opt_offinftopp = nullptr;
    EXPECT_EQ(bytes(), image);
    EXPECT_EQ(fn[0].stacksize, 4u);
    EXPECT_EQ(run.first.find("L1400"), std::string::npos) << run.first;
    EXPECT_EQ(run.first.find("L4000"), std::string::npos) << run.first;
}

TEST_F(OTRgMainVNTest, CodeTheCodecCannotReadLeavesEveryFunctionAsLoaded) {
    // MOV.W R5,R1 becomes a word the codec holds no row for.
    image[0x16] = 0x09;
    image[0x17] = 0x51;
    struct Case {
        const char* name;
        uint32_t kept;
        bool stackAccess;  // the word is a stack access of A
    } cases[] = {
        {"in a body the renaming rewrites", R4, false},
        {"in a stack access that must follow the save area", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        in_Free_RegOut_List(ot_testTables());
        in_Free_RegSave_List(ot_testPassContext().reader);
        STKACC access{};
        access.stkacc_offset = 6;
        access.stkacc_cmdsize = 2;
        access.stkacc_reg = 1;
        fn[0].stkacctopp = c.stackAccess ? &access : nullptr;
        graph(R4 | R5, R4 | R5, c.kept);
        auto run = runCaptured([] { rg_main(ot_testPassContext()); });
        EXPECT_EQ(bytes(), image);
        EXPECT_EQ(fn[0].stacksize, 4u) << "the stack size stays as loaded";
        EXPECT_EQ(sym[1].m_value, 0x20u);
        EXPECT_EQ(run.first.find("L1400"), std::string::npos) << "the pass gives up quietly\n" << run.first;
        EXPECT_EQ(run.first.find("L4000"), std::string::npos) << run.first;
        fn[0].stkacctopp = nullptr;
    }
}

// A caller the pass leaves as loaded would not save what A stopped saving
// for it: A keeps its saves, whatever the caller keeps across the call.
TEST_F(OTRgMainVNTest, ACallerLeftAsLoadedKeepsItsCalleesSaves) {
    load();
    opt[1].sym_opt_inf &= uint8_t(~SYM_STATUP);
    opt[1].sym_opt_forbid |= SYM_REG_FORBID;
    graph(R4 | R5, R4 | R5, 0);
    auto run = runCaptured([] { rg_main(ot_testPassContext()); });
    EXPECT_EQ(bytes(), image);
    EXPECT_EQ(fn[0].stacksize, 4u);
    EXPECT_EQ(run.first.find("L4000"), std::string::npos) << run.first;
    opt[1].sym_opt_forbid = 0;
}

}  // namespace
