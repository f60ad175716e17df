#include <gtest/gtest.h>

#include <set>

#include "BackMain/back_cominf.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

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

/* The models as the option processor writes them into the record: the line,
 * the FPU bit and the advance bits, with what the record's questions answer. */
struct RecordCase {
    const char* model;
    int16_t cpu_type;
    int8_t fpu_type;
    uint8_t advance_mode;
    int32_t line;
    bool fpu, kxg_line, kxm, kxbf;
} const record_cases[] = {
    { "kxa", 0, 0, 0, MD_CPU_LINE_KXA, false, false, false, false },
    { "kxb", 1, 0, 0, MD_CPU_LINE_KXB, false, false, false, false },
    { "kxbf", 1, 4, 0, MD_CPU_LINE_KXB, true, false, false, true },
    { "kxd", 2, 0, 0, MD_CPU_LINE_KXD, false, false, false, false },
    { "kxdf", 2, 4, 0, MD_CPU_LINE_KXD, true, false, false, false },
    { "kxe", 4, 4, 0, MD_CPU_LINE_KXE, true, false, false, false },
    { "kxgl", 2, 0, 1, MD_CPU_LINE_KXD, false, true, false, false },
    { "kxg", 4, 4, 1, MD_CPU_LINE_KXE, true, true, false, false },
    { "kxm", 1, 0, 2, MD_CPU_LINE_KXB, false, false, true, false },
    { "kxmfpu", 1, 4, 2, MD_CPU_LINE_KXB, true, false, true, false },
    /* only the FPU bit of fpu_type counts */
    { "kxb, other unit bits", 1, 3, 0, MD_CPU_LINE_KXB, false, false, false, false },
};

TEST(MdCpuTest, TheRecordsProcessorBitsAnswerTheRecordsQuestions)
{
    COMINF* saved = KX_Cominf;
    KX_Cominf = nullptr;
    EXPECT_EQ(MD_CpuLineOfRecord(), MD_CPU_LINE_NONE);
    EXPECT_FALSE(MD_CpuRecordLineIs(MD_CPU_LINE_KXA));
    EXPECT_FALSE(MD_CpuRecordHasFpu() || MD_CpuRecordIsKxgLine() || MD_CpuRecordIsKxm() || MD_CpuRecordIsKxbf());
    COMINF* record = Cominf_New();
    KX_Cominf = record;
    for (const RecordCase& c : record_cases) {
        record->cpu_type = c.cpu_type;
        record->fpu_type = c.fpu_type;
        record->advance_mode = c.advance_mode;
        EXPECT_EQ(MD_CpuLineOfRecord(), c.line) << c.model;
        EXPECT_TRUE(MD_CpuRecordLineIs(c.line)) << c.model;
        EXPECT_EQ(MD_CpuRecordHasFpu(), c.fpu) << c.model;
        EXPECT_EQ(MD_CpuRecordIsKxgLine(), c.kxg_line) << c.model;
        EXPECT_EQ(MD_CpuRecordIsKxm(), c.kxm) << c.model;
        EXPECT_EQ(MD_CpuRecordIsKxbf(), c.kxbf) << c.model;
        /* the kind back,kx_cpu is given from the record says the same */
        const int32_t kind = KX_ProcessorId(record);
        EXPECT_EQ(MD_CpuKindHas(kind, MD_CPU_KXM_FAMILY), c.kxm) << c.model;
        EXPECT_EQ(MD_CpuKindHas(kind, MD_CPU_FPU), c.fpu) << c.model;
        EXPECT_EQ(MD_CpuKindHas(kind, MD_CPU_FPCHG), c.kxg_line) << c.model;
    }
    KX_Cominf = saved;
    Cominf_Free(record);
}

} // namespace
