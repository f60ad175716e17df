#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Parallelize/par_message.h"
#include "Parallelize/par_records.h"

namespace {

TEST(ParMessageTest, CatalogueTextsByNumber)
{
    struct Case {
        int32_t number;
        const char* english;
        const char* japanese;
    } cases[] = {
        {1, "parallelized.", "並列実行します。"},
        {5, "forcibly parallelized according to parallel directive.", "PARALLEL指示により強制並列実行します。"},
        {10, "synchronized by barrier at the entry of loop.", "ループ実行前にバリア同期を行います。"},
        {16, "not parallelized due to ineffective parallelization.", "並列化の効果が小さいため並列化を行いません。"},
        {22, "not parallelized because it contains data dependencies spanning the loop iteration(name = %s).",
         "ループ繰り返しにまたがる依存関係が存在するため並列化を行いません（name = %s）。"},
        {30,
         "not parallelized because it contains unknown dependencies of the variable specified in a PRIND "
         "directive(name = %s).",
         "PRID指示で指定された変数の依存関係が解析出来ないため並列化を行いません（name = %s)。"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Par_MessageText(c.number, false), c.english) << c.number;
        EXPECT_STREQ(Par_MessageText(c.number, true), c.japanese) << c.number;
    }
    /* every name-bearing message has exactly one place for its argument, 15 and 24 the reduction word */
    for (int32_t n = 1; n <= PAR_MESSAGE_COUNT; ++n) {
        const std::string e = Par_MessageText(n, false);
        const bool named = e.find("(name = %s)") != std::string::npos;
        const bool word = n == 15 || n == 24;
        EXPECT_EQ(named, (n >= 12 && n <= 14) || n == 20 || (n >= 22 && n <= 30 && n != 24)) << n;
        EXPECT_EQ(e.find("%s") != std::string::npos, named || word) << n;
        EXPECT_EQ(std::string(Par_MessageText(n, true)).find("%s") != std::string::npos, named || word) << n;
    }
    EXPECT_STREQ(Par_QuestionText(3, false), "dose %s%s have data dependencies spanning the loop iteration ?");
    EXPECT_STREQ(Par_DirectiveText(13), "POPTION PSUM|PROC|ALL|ANY|MAX|MIN(%s)");
    EXPECT_STREQ(Par_DirectiveText(25), "POPTION %s(%s(dimension_declarator))");
    EXPECT_STREQ(Par_PvMessageText(9, false),
                 "not pseudo-vectorized because compiler could not schedule instructions for pseudo-vectorize.");
    EXPECT_STREQ(Par_PvQuestionText(1, false), "performance may be lower; nevertheless pseudo-vectorize ?");
    EXPECT_STREQ(Par_PvDirectiveText(10), "VOPTION NOSPECULATIVE");
}

TEST(ParMessageTest, NumbersOutsideTheTablesAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(Par_MessageText(0, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_MessageText(31, true), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_QuestionText(8, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_DirectiveText(26), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_PvMessageText(10, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_PvDirectiveText(0), ::testing::ExitedWithCode(11), "");
}

TEST(ParMessageTest, WordsOfVariableClassesAndStatementKinds)
{
    const char* const words[] = {"SERIAL", "SHARED", "PRIVATE", "PRIVATE", "PSUM", "PRODUCT", "ALL",
                                 "ANY",    "MAX",    "MIN",     "MAX",     "MIN",  "PRIVATE"};
    for (int32_t t = 0; t <= 12; ++t)
        EXPECT_STREQ(Par_VarTypeName(t), words[t]) << t;
    EXPECT_STREQ(Par_VarTypeName(13), "SERIAL");
    EXPECT_STREQ(Par_VarTypeName(-1), "SERIAL");
    struct Kind {
        uint32_t kind;
        const char* name;
    } kinds[] = {{PAR_STMT_CALL, "CALL"},     {PAR_STMT_LIB_CALL, "LIB_CALL"}, {PAR_STMT_ASSIGNED_GOTO, "ASSIGNED_GOTO"},
                 {PAR_STMT_RETURN, "RETURN"}, {0, "OTHER"},                   {3, "OTHER"}};
    for (const Kind& k : kinds)
        EXPECT_STREQ(Par_StmtKindName(k.kind), k.name) << k.kind;
}

} // namespace
