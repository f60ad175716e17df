// COMINF in the back end: the option texts of the mapping, the processor ids,
// the predicates, the function mode and the record dump.
#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CominfTest : ::testing::Test {
    COMINF* record = nullptr;
    void SetUp() override {
        if (!CommandLineMemSection) CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
        record = Cominf_New();
        KX_Cominf = record;
    }
    void TearDown() override {
        KX_Cominf = nullptr;
        Cominf_Free(record);
    }
    /* The texts of one mapping, each after a blank as in the command-line buffer. */
    std::string Map() {
        std::string texts;
        KX_MapCominfTexts(
            record, [](const char* t, void* out) { *static_cast<std::string*>(out) += std::string(" ") + t; }, &texts);
        return texts + " ";
    }
};

TEST_F(CominfTest, MappingFollowsTheRecord) {
    record->optimize = 0;
    record->speed = 1;
    std::string t = Map();
    EXPECT_NE(t.find(" -OKX_optimize=0 -OKX_speed=9 -OKX_loop=FALSE -OKX_inline=FALSE "), std::string::npos) << t;
    EXPECT_NE(t.find(" -Plilgen,kxc_fpscr_aggressive=TRUE -Plilgen,kxc_fpchg=FALSE "), std::string::npos);
    EXPECT_NE(t.find(" -Phopt,insert_side_effect_to_infinite_loop=TRUE "), std::string::npos);
    EXPECT_EQ(t.find("copy_propagation=FALSE"), std::string::npos);  // restrain_copy_prop 0 adds nothing
    record->optimize = 1;
    record->speed = 2;
    EXPECT_NE(Map().find(" -OKX_speed=2 "), std::string::npos);
    record->speed = 0;
    record->code_size = 1;
    EXPECT_NE(Map().find(" -OKX_speed=0 "), std::string::npos);
    record->code_size = 0;
    EXPECT_NE(Map().find(" -OKX_speed=1 "), std::string::npos);
    record->inline_node_number = 50;
    record->softpipe = 2;
    record->repeat = 1;
    record->unaligned = 2;
    record->infinite_loop = 1;
    t = Map();
    EXPECT_NE(t.find(" -OKX_inline -Pinline,max_total_code_increase_factor=1.500000 -OKX_inline "), std::string::npos);
    EXPECT_NE(t.find(" -OKX_softpipe=FALSE "), std::string::npos);
    EXPECT_NE(t.find(" -OKX_repeat=FALSE -Plilgen,kxc_pack_runtime=TRUE "), std::string::npos);
    EXPECT_NE(t.find(" -Phopt,insert_side_effect_to_infinite_loop=FALSE "), std::string::npos);
}

TEST_F(CominfTest, ProcessorIds) {
    struct { int16_t cpu; int8_t fpu; uint8_t dsp, adv; int32_t id; } cases[] = {
        {2, 4, 1, 1, 3}, {1, 4, 1, 0, 5}, {1, 0, 1, 0, 9},  {2, 0, 1, 0, 10}, {2, 0, 0, 1, 11},
        {2, 0, 1, 1, 12}, {4, 0, 0, 1, 13}, {1, 0, 0, 2, 14}, {1, 4, 0, 2, 15}, {4, 0, 0, 0, 4}, {0, 0, 0, 0, 0}};
    for (auto& c : cases) {
        record->cpu_type = c.cpu;
        record->fpu_type = c.fpu;
        record->dsp_option = c.dsp;
        record->advance_mode = c.adv;
        EXPECT_EQ(KX_ProcessorId(record), c.id) << c.cpu << " " << int(c.fpu) << " " << int(c.dsp) << " " << int(c.adv);
    }
}

TEST_F(CominfTest, PredicatesAndFunctionMode) {
    record->gbr = 0;
    EXPECT_TRUE(KX_Option_Is_GbrAuto());
    EXPECT_FALSE(KX_Option_Is_GbrUser());
    record->gbr = 2;
    EXPECT_FALSE(KX_Option_Is_GbrAuto());
    EXPECT_FALSE(KX_Option_Is_GbrUser());
    record->speed = 2;
    EXPECT_FALSE(KX_Option_Is_Speed());
    record->dsp_option = 0x14;
    EXPECT_TRUE(KX_Option_Is_FixedMax());
    EXPECT_TRUE(KX_Option_Is_FixedConst());
    EXPECT_FALSE(KX_Option_Is_Dsp());
    opt_back_kx_cpu = 13;
    EXPECT_TRUE(IS_CPU_ADV() && IS_CPU_FPU() && IS_CPU_DR_REG() && IS_CPU_PROCESSOR());
    EXPECT_FALSE(IS_CPU_DSP());
    opt_back_kx_cpu = 0;
    record->align4 = 7;
    EXPECT_EQ(KX_GetFunctionMode(0), 0);
    record->align4 = 2;
    EXPECT_EQ(KX_GetFunctionMode(0), 2);
    EXPECT_EQ(KX_GetFunctionMode(3u << 26), 3);
    EXPECT_EQ(KX_GetFunctionMode(7u << 26), -1);
    Cominf_AppendFileNo(&record->file_name_no_list, 1, "a.c");
    Cominf_AppendFileNo(&record->file_name_no_list, 2, "b.h");
    Cominf_AppendFileNo(&record->file_name_no_list, 2, "c.h");
    EXPECT_STREQ(KX_FindFunctionEntry(2), "b.h");
    EXPECT_EQ(KX_FindFunctionEntry(0), nullptr);
}

TEST_F(CominfTest, DumpShowsFieldsAndPredicates) {
    record->filename = Cominf_StrDup("a.c");
    record->cpu_type = 7;
    record->fpu_type = 6;
    record->inline_ = 0;
    record->global_register = 0x1f;
    ::testing::internal::CaptureStdout();
    KX_DumpCominf();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("************ COMINF *************\n<filename>           a.c\n", 0), 0u) << out.substr(0, 200);
    EXPECT_NE(out.find("\n<cpu type>           <NULL>\n"), std::string::npos);
    EXPECT_NE(out.find("\n<fpu type info>      RETURNto0(6)\n"), std::string::npos);
    EXPECT_NE(out.find("\n<inline info>        0\n"), std::string::npos);
    EXPECT_NE(out.find("\nKX_Option_GlobalRegister   0x0000001f\n"), std::string::npos);
    EXPECT_NE(out.find("\nIS_CPU_ADV        OFF\n"), std::string::npos);
}

}  // namespace
