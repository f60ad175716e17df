// The subcommand file reader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CD/tests/cd_test_util.h"

class CDSubcmdTest : public CDTest {
protected:
    // Every statement of the file as (name, parameter), with the last result.
    std::vector<std::pair<std::string, std::string>> read(const std::string& text, int* lastResult = nullptr) {
        write("s.sub", text);
        CDSubcommandCommand* sub = command<CDSubcommandCommand>(39);
        EXPECT_EQ(sub->openFile("s"), 0);
        std::vector<std::pair<std::string, std::string>> out;
        for (int guard = 0; guard < 1000; ++guard) {
            CMString name, value;
            int r = sub->readStatement(name, value);
            if (!name.isEmpty()) out.emplace_back(name.c_str(), value.c_str());
            if (r != 0) {
                if (lastResult) *lastResult = r;
                break;
            }
        }
        sub->closeFile();
        return out;
    }
    using Statements = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(CDSubcmdTest, StatementsCommentsAndContinuation) {
    int last = 0;
    Statements s = read(
        "input=a.obj ; main module\n"
        "\n"
        "   ; only a comment\n"
        "input a.obj, &\n"
        "; between continued lines\n"
        "\n"
        "b.obj\n"
        "form = abs\n"
        "-nologo\n"
        "start P,C,D &\n"
        "/400\n"
        "start P&\n"
        "x\n"
        "output=\"x y.abs\"\n",
        &last);
    EXPECT_EQ(s, (Statements{{"input", "a.obj"},
                             {"input", "a.obj, b.obj"},
                             {"form", "abs"},
                             {"nologo", ""},
                             {"start", "P,C,D /400"},
                             {"start", "P&"},
                             {"x", ""},
                             {"output", "\"x y.abs\""}}));
    EXPECT_EQ(last, CDSubcommandCommand::READ_EOF);
}

TEST_F(CDSubcmdTest, ContinuationAndLastLineAtEndOfFile) {
    int last = 0;
    EXPECT_EQ(read("input a.obj &", &last), (Statements{{"input", "a.obj"}}));
    EXPECT_EQ(last, CDSubcommandCommand::READ_EOF);
    EXPECT_EQ(read("form abs\nnologo", &last), (Statements{{"form", "abs"}, {"nologo", ""}}));
    EXPECT_EQ(read("&\n", &last), (Statements{{"&", ""}}));
}

TEST_F(CDSubcmdTest, VeryLongLine) {
    std::string value(200000, 'a');
    Statements s = read("input " + value + "\n");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].second.size(), value.size());
}

TEST_F(CDSubcmdTest, OpenFailures) {
    CDSubcommandCommand* sub = command<CDSubcommandCommand>(39);
    EXPECT_EQ(sub->openFile(""), CDSubcommandCommand::READ_FAIL);
    EXPECT_NE(messages().find("** L2010 (E) Option \"subcommand\" requires parameter"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_THROW(sub->openFile("nofile"), RBExit);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("** L3300 (F) Cannot open file : \"nofile.sub\""), std::string::npos) << out;
    write("a.txt", "form abs\n");
    EXPECT_EQ(sub->openFile("a.txt"), 0);
    EXPECT_STREQ(sub->getFileName().c_str(), "a.txt");
    sub->closeFile();
}
