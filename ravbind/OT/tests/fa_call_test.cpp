// The calls of the function-call optimization: the VN codec's forms of JMP
// and JSR, and the memory-indirect form that replaces an absolute call or
// jump through a table entry.
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/fa_acopt.h"
#include "OT/oc_chgob_vn.h"
#include "OT/oc_psdtbl.h"

namespace {
class FACallTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = cpumod;
    }
    void TearDown() override {
        cpumod = saved;
        RBTest::TearDown();
    }
    uint32_t saved = 0;
};

std::vector<uint8_t> bytesOf(const OBJCODE& c) { return {c.objdata, c.objdata + (c.objlen > 0 ? c.objlen : 0)}; }
}  // namespace

TEST_F(FACallTest, JumpAndCallFormsEncodeAndDecode) {
    struct Case {
        const char* name;
        uint32_t cpu;
        uint16_t op;
        uint16_t kind;
        uint8_t width, reg;
        int32_t value;
        std::vector<uint8_t> code;
    } cases[] = {
        {"JSR @@aa:8", CPUMOD_VN3H, VNOP_JSR, VNEA_MEMIND, VNW_8, 0, 0x60, {0x5F, 0x60}},
        {"JMP @@aa:8", CPUMOD_VN3H, VNOP_JMP, VNEA_MEMIND, VNW_8, 0, 0x82, {0x5B, 0x82}},
        {"JMP @@aa:8 on VN/3", CPUMOD_VN3, VNOP_JMP, VNEA_MEMIND, VNW_8, 0, 0xFE, {0x5B, 0xFE}},
        {"JSR @ER2", CPUMOD_VN3H, VNOP_JSR, VNEA_IND, 0, VNR_L | 2, 0, {0x5D, 0x20}},
        {"JMP @R5 on VN/3", CPUMOD_VN3, VNOP_JMP, VNEA_IND, 0, VNR_W | 5, 0, {0x59, 0x50}},
        {"JSR @aa:24", CPUMOD_VN3H, VNOP_JSR, VNEA_ABS, VNW_24, 0, 0x123456, {0x5E, 0x12, 0x34, 0x56}},
        {"JMP @aa:24", CPUMOD_VNS2, VNOP_JMP, VNEA_ABS, VNW_24, 0, 0xABCDEF, {0x5A, 0xAB, 0xCD, 0xEF}},
        {"JSR @aa:16 on VN/3", CPUMOD_VN3, VNOP_JSR, VNEA_ABS, VNW_16, 0, 0x1234, {0x5E, 0x00, 0x12, 0x34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpumod = c.cpu;
        PSDTBL t{};
        EA_TBL_VN ea[2]{};
        ea[0].ea_type = c.kind;
        ea[0].ea_width = c.width;
        ea[0].ea_reg = c.reg;
        ea[0].ea_value = c.value;
        t.psd_op = c.op;
        t.psd_eacnt = 1;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
        OBJCODE out{};
        ASSERT_EQ(oc_psetoob_vn(&t, &out), 0);
        EXPECT_EQ(bytesOf(out), c.code);
        PSDTBL back{};
        EA_TBL_VN bea[2]{};
        back.psd_eatbl[0] = &bea[0];
        back.psd_eatbl[1] = &bea[1];
        ASSERT_EQ(oc_obtopse_vn(uint32_t(c.code.size()), c.code.data(), &back), c.code.size());
        EXPECT_EQ(back.psd_op, c.op);
        EXPECT_EQ(bea[0].ea_type, c.kind);
        if (c.kind != VNEA_IND) {
            EXPECT_EQ(bea[0].ea_value, c.value);
        }
    }
}

TEST_F(FACallTest, AbsoluteCallsBecomeMemoryIndirectOnes) {
    struct Case {
        const char* name;
        uint32_t cpu;
        bool low;
        std::vector<uint8_t> code;
        bool made;
        std::vector<uint8_t> form;
        uint32_t oldSize;
        uint8_t relType;
    } cases[] = {
        {"JSR @aa:24", CPUMOD_VN3H | 0x100, true, {0x5E, 0x00, 0x12, 0x34}, true, {0x5F, 0x00}, 4, 0x19},
        {"JMP @aa:24", CPUMOD_VN3H | 0x100, true, {0x5A, 0x00, 0x12, 0x34}, true, {0x5B, 0x00}, 4, 0x19},
        {"JSR @aa:16 on VN/3", CPUMOD_VN3, true, {0x5E, 0x00, 0x12, 0x34}, true, {0x5F, 0x00}, 4, 0x19},
        {"a register call's first byte", CPUMOD_VN3H, true, {0x5D, 0x20}, true, {0x5F, 0x00}, 4, 0x19},
        {"a branch is no call", CPUMOD_VN3H, true, {0x55, 0x10}, false, {}, 0, 0},
        {"a return is no call", CPUMOD_VN3H, true, {0x54, 0x70}, false, {}, 0, 0},
        {"VNQ: the codec holds no memory-indirect call", CPUMOD_VNQ, true, {0x5E, 0, 0x12, 0x34}, false, {}, 0, 0},
        {"VNQ above 0x100 neither", CPUMOD_VNQ | 0x100, false, {0x5E, 0, 0x12, 0x34}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpumod = c.cpu;
        FAIndirectForm form;
        EXPECT_EQ(OTFAOpt::indirectForm(c.cpu, c.low, c.code.data(), uint32_t(c.code.size()), form), c.made);
        if (!c.made) continue;
        EXPECT_EQ(std::vector<uint8_t>(form.code, form.code + form.newSize), c.form);
        EXPECT_EQ(form.oldSize, c.oldSize);
        EXPECT_EQ(form.relType, c.relType);
        EXPECT_EQ(form.operand, 1u);
    }
}
