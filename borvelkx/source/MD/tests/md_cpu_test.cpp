#include <gtest/gtest.h>

#include <set>

#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

/* The kinds of each question, as the back end's option documents them. */
struct Question {
    const char* name;
    bool (*ask)(void);
    std::set<int32_t> kinds;
} const questions[] = {
    { "fpu", MD_CpuHasFpu, { 3, 4, 5, 6, 7, 13, 15 } },
    { "double fpu", MD_CpuHasDoubleFpu, { 4, 6, 7, 13, 15 } },
    { "single-only fpu", MD_CpuHasSingleOnlyFpu, { 3, 5 } },
    { "kxm", MD_CpuIsKxm, { 14, 15 } },
    { "bit instructions", MD_CpuHasBitInstructions, { 14, 15 } },
    { "dsp", MD_CpuHasDsp, { 8, 9, 10, 12 } },
    { "dsp s field", MD_CpuHasDspSField, { 10, 12 } },
    { "fpchg", MD_CpuHasFpchg, { 11, 12, 13 } },
    { "unaligned load", MD_CpuHasUnalignedLoad, { 11, 12, 13 } },
    { "processor", MD_CpuIsProcessor, { 2, 3, 4, 6, 7, 10, 11, 12, 13 } },
    { "no dynamic shift", [] { return !MD_CpuHasDynamicShift(); }, { 0, 1, 5, 9 } },
};

TEST(MdCpuTest, EachKindAnswersEachQuestion)
{
    const int32_t saved = opt_back_kx_cpu;
    for (int32_t kind = -1; kind <= 17; ++kind) {
        opt_back_kx_cpu = kind;
        EXPECT_TRUE(MD_CpuIs(kind));
        for (const Question& q : questions)
            EXPECT_EQ(q.ask(), q.kinds.count(kind) == 1) << q.name << " kind " << kind;
    }
    opt_back_kx_cpu = saved;
    EXPECT_EQ(MD_CPU_KXMFPU, 15);
    EXPECT_EQ(MD_CpuKindFlags(MD_CPU_KIND_COUNT), 0u);
}

} // namespace
