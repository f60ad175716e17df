/* Machine models and cache parameters: model selection, and the register and
 * cache answers of every model with md,ppc on and off. */
#include "MD/tests/md_builder.h"

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"

namespace {

using MdModelTest = MdFixture;

TEST_F(MdModelTest, ModelIndexFromOptionValue)
{
    const struct {
        const char* value;
        int index;
    } cases[] = {
        {nullptr, 2}, {"", 2}, {"601", 2}, {"604", 3}, {"604e", 4}, {"marlow", 5}, {"kxa", 6},
        {"kxb", 7}, {"kxbf", 8}, {"kxbdsp", 9}, {"kxd", 10}, {"kxddsp", 11}, {"kxe", 12},
        {"kxgl", 13}, {"kxgldsp", 14}, {"kxg", 15}, {"kxm", 16}, {"kxmfpu", 17},
    };
    for (const auto& c : cases) {
        model(c.value);
        EXPECT_EQ(MD_GetMachineModel(), c.index) << (c.value ? c.value : "(none)");
    }
}

TEST_F(MdModelTest, ModelIsChosenOnceAndKept)
{
    model("kxe");
    EXPECT_EQ(MD_GetMachineModel(), 12);
    model_value = "kxa"; /* the option changes after the first question */
    opt_md_machine_model = model_value.data();
    EXPECT_EQ(MD_GetMachineModel(), 12);
}

TEST_F(MdModelTest, UnknownModelIsInternalError)
{
    for (const char* value : {"KXE", " kxe", "kxe ", "kxdf", "sh4"}) {
        model(value);
        EXPECT_EXIT(MD_GetMachineModel(), ::testing::ExitedWithCode(11), "invalid machine model\\.") << value;
    }
}

/* Answers with md,ppc TRUE: registers, levels, level-1 and level-2 size (when the
 * level other than 1), line size, associativity of level 1 and of other levels, latency, the cache
 * parameter flag and the prefetch-model flag. */
TEST_F(MdModelTest, PerModelAnswers)
{
    const struct {
        const char* value;
        int ints, floats, doubles, levels, size1, size2, line, assoc1, assoc2, latency, param;
    } cases[] = {
        {"601", -1, 32, 32, 2, 32, 512, 64, 8, 1, 30, 0},
        {"604", -1, 32, 32, 2, 16, 512, 32, 4, 1, 30, 0},
        {"604e", -1, 32, 32, 2, 32, 1024, 32, 4, 1, 30, 0},
        {"marlow", -1, 128, 128, 1, 128, 128, 128, 4, 4, 150, 1},
        {"kxa", 16, 0, 0, 0, -1, 0, -1, -1, 0, 30, 0},
        {"kxb", 16, 0, 0, 0, -1, 0, -1, -1, 0, 30, 0},
        {"kxbf", 16, 16, 8, 0, -1, 0, -1, -1, 0, 30, 0},
        {"kxbdsp", 16, 0, 0, 0, -1, 0, -1, -1, 0, 30, 0},
        {"kxd", 16, 0, 0, 1, 4, 0, 16, 4, 0, 30, 0},
        {"kxddsp", 16, 0, 0, 1, 4, 0, 16, 4, 0, 30, 0},
        {"kxe", 16, 16, 8, 1, 16, 0, 32, 1, 1, 30, 0},
        {"kxgl", 16, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
        {"kxgldsp", 16, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
        {"kxg", 16, 16, 8, 1, 32, 0, 32, 4, 0, 30, 0},
        {"kxm", 16, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
        {"kxmfpu", 16, 16, 8, 1, 32, 0, 32, 4, 0, 30, 0},
    };
    opt_md_ppc = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        model(c.value);
        if (c.ints >= 0) {
            EXPECT_EQ(MD_GetNumOfIntRegisters(), c.ints);
        }
        EXPECT_EQ(MD_GetNumOfFloatRegisters(), c.floats);
        EXPECT_EQ(MD_GetNumOfDoubleRegisters(), c.doubles);
        EXPECT_EQ(MD_GetNumOfCacheLevels(), c.levels);
        if (c.levels >= 1) {
            EXPECT_EQ(MD_GetCacheSize(1), c.size1);
            EXPECT_EQ(MD_GetCacheLineSize(1), c.line);
            EXPECT_EQ(MD_GetCacheAssociativity(1), c.assoc1);
            /* level 0 is not rejected and answers as a level other than 1 */
            EXPECT_EQ(MD_GetCacheSize(0), c.size2);
            EXPECT_EQ(MD_GetCacheAssociativity(0), c.assoc2);
        }
        if (c.levels >= 2) {
            EXPECT_EQ(MD_GetCacheSize(2), c.size2);
            EXPECT_EQ(MD_GetCacheAssociativity(2), c.assoc2);
        }
        EXPECT_EQ(MD_GetMemoryLatency(), c.latency);
        EXPECT_EQ(MD_GetCacheParameter(), c.param);
        EXPECT_EQ(MD_IsPrefetchModel(), c.param);
    }
}

TEST_F(MdModelTest, IntegerCountOfOtherFamiliesIsInternalError)
{
    opt_md_ppc = 1;
    for (const char* value : {"", "604", "marlow"}) {
        model(value);
        EXPECT_EQ(MD_GetNumOfFloatRegisters(), value[0] == 'm' ? 128 : 32);
        EXPECT_EXIT(MD_GetNumOfIntRegisters(), ::testing::ExitedWithCode(11), "invalid machine model[^.]") << value;
    }
}

TEST_F(MdModelTest, MarlowWithoutExtendedRegisters)
{
    opt_md_ppc = 1;
    opt_md_assume_extended_register = 0;
    model("marlow");
    EXPECT_EQ(MD_GetNumOfFloatRegisters(), 32);
    EXPECT_EQ(MD_GetNumOfDoubleRegisters(), 32);
    model("kxe");
    EXPECT_EQ(MD_GetNumOfFloatRegisters(), 16);
}

TEST_F(MdModelTest, OffAnswersDoNotChooseAModel)
{
    model("no-such-model");
    EXPECT_EQ(MD_GetNumOfIntRegisters(), 32);
    EXPECT_EQ(MD_GetNumOfFloatRegisters(), 28);
    EXPECT_EQ(MD_GetNumOfDoubleRegisters(), 28);
    EXPECT_EQ(MD_GetNumOfCacheLevels(), 1);
    EXPECT_EQ(MD_GetCacheSize(1), 256);
    EXPECT_EQ(MD_GetCacheLineSize(1), 32);
    EXPECT_EQ(MD_GetCacheAssociativity(1), 1);
    EXPECT_EQ(MD_GetMemoryLatency(), 30);
    EXPECT_EQ(MD_GetCacheParameter(), 0);
    EXPECT_EQ(MD_IsPrefetchModel(), 0);
    EXPECT_EXIT(MD_GetCacheSize(2), ::testing::ExitedWithCode(11), "invalid CacheHierarchies");
    /* md,kx alone makes the integer count per model, and so chooses the model */
    opt_md_kx = 1;
    EXPECT_EXIT(MD_GetNumOfIntRegisters(), ::testing::ExitedWithCode(11), "invalid machine model\\.");
    model("kxgl");
    EXPECT_EQ(MD_GetNumOfIntRegisters(), 16);
    EXPECT_EQ(MD_GetNumOfFloatRegisters(), 28);
}

TEST_F(MdModelTest, LevelBeyondTheModelIsInternalError)
{
    opt_md_ppc = 1;
    const struct {
        const char* value;
        int level;
    } cases[] = {{"kxbdsp", 1}, {"kxa", 1}, {"kxd", 2}, {"kxe", 2}, {"marlow", 2}, {"601", 3}};
    for (const auto& c : cases) {
        model(c.value);
        EXPECT_EXIT(MD_GetCacheSize(c.level), ::testing::ExitedWithCode(11), "invalid CacheHierarchies") << c.value;
        EXPECT_EXIT(MD_GetCacheLineSize(c.level), ::testing::ExitedWithCode(11), "invalid CacheHierarchies");
        EXPECT_EXIT(MD_GetCacheAssociativity(c.level), ::testing::ExitedWithCode(11), "invalid CacheHierarchies");
    }
}

/* The boundary of innermost loop entries laid for instruction fetch: the
 * model's first-level line, on the marlow model with the option and with
 * optimization only, whether or not the link-time optimizer may shorten the
 * unit's code (it leaves a piece of that alignment as it is). */
TEST_F(MdModelTest, LoopEntriesStartOnTheModelsFetchLine)
{
    const struct {
        const char* value;
        int adjust, optimize, goptimize, fetch_line, alignment;
    } cases[] = {
        {"marlow", 1, 1, 0, 128, 128},
        {"marlow", 1, 1, 1, 128, 128},  /* the link-time optimizer keeps the line */
        {"marlow", 0, 1, 0, 128, 0},    /* the option off */
        {"marlow", 1, 0, 0, 128, 0},    /* no low-level optimizer, no marks */
        {"kxg", 1, 1, 0, 32, 0},        /* another model: the pass does not run */
        {"kxbdsp", 1, 1, 0, 0, 0},      /* no cache at all */
        {"604", 1, 1, 0, 32, 0},
    };
    COMINF* saved = KX_Cominf;
    COMINF* record = Cominf_New();
    KX_Cominf = record;
    const int32_t saved_adjust = opt_lopt_adjust_bblock_size_in_loop, saved_optimize = opt_back_is_optimize;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " adjust " + std::to_string(c.adjust) + " optimize " +
                     std::to_string(c.optimize) + " goptimize " + std::to_string(c.goptimize));
        model(c.value);
        opt_lopt_adjust_bblock_size_in_loop = c.adjust;
        opt_back_is_optimize = c.optimize;
        record->goptimize = (uint8_t)c.goptimize;
        EXPECT_EQ(MD_GetFetchLineSize(), c.fetch_line);
        EXPECT_EQ(MD_LoopFetchAlignment(), c.alignment);
    }
    opt_lopt_adjust_bblock_size_in_loop = saved_adjust;
    opt_back_is_optimize = saved_optimize;
    KX_Cominf = saved;
    Cominf_Free(record);
}

} // namespace
