/*
 * The execution-count record of a function: its display name is the symbol
 * name in a C unit, and in a C++ unit the first line of what the demangler
 * prints for it, cut to 47 characters; a demangler that fails is reported
 * once (with back,print_error) and not started again in the run.
 */
#include "MilGen/tests/lowering_fixture.h"

#include <fstream>
#include <sys/stat.h>

#include "MilGen/cil_profile.h"

namespace {

class Profile : public Lowering {
protected:
    std::string dir;
    void SetUp() override
    {
        Lowering::SetUp();
        MilGen_ResetProfileState();
        char tmpl[] = "/tmp/bv_profile_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        MilGen_ResetProfileState();
        unsetenv("CXXFILT_PATH");
        unsetenv("CXXFILT_NAME");
        std::system(("rm -rf " + dir).c_str());
        Lowering::TearDown();
    }
    /* A demangler script: it notes each run in runs.txt and answers with the text. */
    void demangler(const std::string& answer, int status)
    {
        const std::string path = dir + "/filt";
        std::ofstream(path) << "#!/bin/sh\nread name\necho run >> " << dir << "/runs.txt\n"
                            << "printf '%b' \"" << answer << "\"\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
        setenv("CXXFILT_PATH", dir.c_str(), 1);
        setenv("CXXFILT_NAME", "filt", 1);
    }
    int runs()
    {
        std::ifstream in(dir + "/runs.txt");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }
    /* The record symbol of the function. */
    DictSymbol* record_symbol()
    {
        for (DictSymbol* s = function->StaticInitSymbolList; s; s = s->Next) {
            const ILNode* tree = static_cast<const ILNode*>(s->Init_IL_Tree);
            if (tree && IL_Kind(tree) == IL_INIT_LIST)
                return s;
        }
        return nullptr;
    }
    /* The name and length the function's record holds. */
    std::pair<std::string, int32_t> record()
    {
        for (DictSymbol* s = function->StaticInitSymbolList; s; s = s->Next) {
            const ILNode* tree = static_cast<const ILNode*>(s->Init_IL_Tree);
            if (!tree || IL_Kind(tree) != IL_INIT_LIST)
                continue;
            const ILNode* length = IL_Op(IL_ListFirst(tree), 1);
            const ILNode* text = IL_Op(IL_NextElement(IL_ListFirst(tree)), 1);
            const Csym* c = IL_WordPtr<Csym>(text, IL_WORD_SYMBOL);
            return {std::string(reinterpret_cast<const char*>(c->ConstValue), (size_t)c->ByteSize),
                    (int32_t)Csym_Low(IL_WordPtr<Csym>(length, IL_WORD_SYMBOL))};
        }
        ADD_FAILURE() << "no record";
        return {};
    }
    void lower_counted(uint16_t language)
    {
        b.language = language;
        opt_mil_gen_count_map = 1;
        opt_back_print_error = 1;
        lower(stmth(1, {ret(cnst(0))}));
    }
};

TEST_F(Profile, CUnitKeepsTheSymbolName)
{
    demangler("never", 0);
    lower_counted(1);
    EXPECT_EQ(record(), (std::pair<std::string, int32_t>{"f", 1}));
    EXPECT_EQ(runs(), 0);
    ASSERT_NE(record_symbol(), nullptr);
    EXPECT_EQ(record_symbol()->ByteOrBitSize, 33);
}

TEST_F(Profile, CxxNameIsTheDemanglersFirstLineCutTo47)
{
    const std::string sixty = "demangled_name_of_sixty_characters_abcdefghijklmnopqrstuvwxy";
    ASSERT_EQ(sixty.size(), 60u);
    demangler(sixty + "\\nsecond line", 0);
    lower_counted(4);
    EXPECT_EQ(record(), (std::pair<std::string, int32_t>{sixty.substr(0, 47), 47}));
    EXPECT_EQ(runs(), 1);
    /* the record reaches to the end of the name it holds */
    ASSERT_NE(record_symbol(), nullptr);
    EXPECT_EQ(record_symbol()->ByteOrBitSize, 24 + 47);
}

TEST_F(Profile, FailingDemanglerIsReportedOnceAndNotAskedAgain)
{
    demangler("", 1);
    testing::internal::CaptureStderr();
    lower_counted(4);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("c++filt execl exit error"), std::string::npos) << first;
    EXPECT_EQ(record(), (std::pair<std::string, int32_t>{"f", 1}));
    /* the next unit of the run: the plain name, no run, no message */
    release_unit();
    CmdLine_OptionState = saved_option_state;
    CmdLine_ResetAllOptions();
    syms.clear();
    b = CifBuilder();
    Lowering::SetUp();
    testing::internal::CaptureStderr();
    lower_counted(4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(record(), (std::pair<std::string, int32_t>{"f", 1}));
    EXPECT_EQ(runs(), 1);
}

TEST_F(Profile, AnswerWithoutNewlineIsAReadError)
{
    demangler("no newline", 0);
    testing::internal::CaptureStderr();
    lower_counted(4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("c++filt read error"), std::string::npos);
    EXPECT_EQ(record(), (std::pair<std::string, int32_t>{"f", 1}));
}

} // namespace
