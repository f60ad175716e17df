// The process decision: the table of forms, options and input kinds, jobs
// separated by end, and options after exit.
#include <gtest/gtest.h>

#include "CD/tests/cd_test_util.h"
#include "CD/cd_table.h"

class CDProcessTest : public CDTest {
protected:
    void SetUp() override {
        CDTest::SetUp();
        writeElf("rel.obj", 1);
        writeElf("abs.abs", 2);
        write("lib.lib", std::string("RAVL") + std::string(16, '\0'));
        write("s.mot", "S00600004844521B\nS9030000FC\n");
        write("h.hex", ":00000001FF\n");
    }
};

TEST_F(CDProcessTest, DecisionTable) {
    struct Row { std::vector<std::string> words; int process; };
    const Row rows[] = {
        {{"rel.obj"}, 0},
        {{"-form=absolute", "abs.abs", "-strip"}, 12},
        {{"-form=relocate", "rel.obj"}, 1},
        {{"-form=dobj", "rel.obj"}, 1},
        {{"-form=relocate", "-extract=m", "-library=lib.lib"}, 10},
        {{"-form=stype", "abs.abs"}, 2},
        {{"-form=hexadecimal", "abs.abs"}, 3},
        {{"-form=binary", "abs.abs"}, 4},
        {{"-form=stype", "rel.obj"}, 5},
        {{"-form=hexadecimal", "rel.obj"}, 6},
        {{"-form=binary", "rel.obj"}, 7},
        {{"-form=library", "rel.obj"}, 8},
        {{"-form=object", "-library=lib.lib", "-extract=m"}, 9},
        {{"-form=library", "-library=lib.lib", "-extract=m"}, 11},
        {{"-form=library", "-library=lib.lib", "-strip", "-extract=m"}, 13},
        {{"-form=stype", "s.mot"}, 14},
        {{"-form=hexadecimal", "h.hex"}, 15},
        {{"-form=hexadecimal", "s.mot"}, 6},
        {{"-form=stype", "h.hex"}, 5},
    };
    for (const Row& r : rows) {
        delete m_exec;
        m_exec = new CDCommandExecutor;
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
        ASSERT_EQ(analyze(r.words), 0);
        std::string label;
        for (const std::string& w : r.words) label += w + " ";
        EXPECT_EQ(next(), r.process) << label << m_output;
        EXPECT_EQ(m_exec->m_process, r.process) << label;
    }
}

TEST_F(CDProcessTest, MissingInputEndsTheRun) {
    ASSERT_EQ(analyze({"-form=abs"}), 0);
    EXPECT_EQ(next(), -2);
    EXPECT_NE(m_output.find("** L3000 (F) No input file"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("Dedoveridu Vuridav Ededov Abort"), std::string::npos);
}

TEST_F(CDProcessTest, ObjectFormWithoutExtractDrawsWarning) {
    ASSERT_EQ(analyze({"-form=object", "-library=lib.lib", "-extract=m", "rel.obj"}), 0);
    EXPECT_EQ(next(), 9);
    EXPECT_NE(messages().find("** L2005 (E) Option \"input\" cannot be specified while processing \"extract\""),
              std::string::npos);
}

TEST_F(CDProcessTest, JobsSeparatedByEnd) {
    write("jobs.sub", "input rel.obj\nform=relocate\nend\ninput abs.abs\n");
    ASSERT_EQ(analyze({"-subcommand=jobs"}), 0);
    uint16_t last = 0;
    EXPECT_EQ(next(&last), 1);
    EXPECT_EQ(last, 0);
    EXPECT_STREQ(command<CDInputCommand>(0)->getFirstFileName(), "rel.obj");
    EXPECT_EQ(next(&last), 0);  // the second job has none of the first job's options
    EXPECT_EQ(last, 1);
    EXPECT_STREQ(command<CDInputCommand>(0)->getFirstFileName(), "abs.abs");
    EXPECT_EQ(command<CDInputCommand>(0)->m_fileCount, 1u);
}

TEST_F(CDProcessTest, OptionsAfterExitAreIgnored) {
    write("x.sub", "input rel.obj\nexit\nnologo\nform=hex\nform=stype\nend\ninput abs.abs\n");
    ASSERT_EQ(analyze({"-subcommand=x"}), 0);
    uint16_t last = 0;
    EXPECT_EQ(next(&last), 0);
    EXPECT_EQ(last, 1);
    std::string out = messages();
    EXPECT_EQ(out.find("** L1006 (W) Options following exit option ignored"),
              out.rfind("** L1006 (W) Options following exit option ignored"));
    EXPECT_NE(out.find("L1006"), std::string::npos);
}

TEST_F(CDProcessTest, OrderNumbersAndRepeats) {
    ASSERT_EQ(analyze({"rel.obj", "-stack", "-list", "-stack", "-total_size=x"}), 0);
    EXPECT_EQ(next(), 0);
    CDCommand* input = getCommandByID(CD_CMD_INPUT);
    CDCommand* stack = getCommandByID(CD_CMD_STACK);
    CDCommand* list = getCommandByID(CD_CMD_LIST);
    EXPECT_EQ(input->m_order, 0);
    EXPECT_EQ(list->m_order, 2);
    EXPECT_EQ(stack->m_order, 3);  // initialized again by the repeat: a new number
    EXPECT_EQ(stack->m_stored, 1);
    EXPECT_EQ(getCommandByID(CD_CMD_TOTAL_SIZE)->m_stored, 0);
    EXPECT_EQ(messages(),
              "\n** L1007 (W) Duplicate option : \"stack\"\n"
              "** L2011 (E) Invalid parameter specified in option \"total_size\" : \"x\"\n");
    m_exec->resetCommands();
    for (int id = 0; id < 64; ++id) {
        EXPECT_EQ(getCommandByID(id)->m_stored, 0) << id;
        EXPECT_EQ(getCommandByID(id)->m_order, 0xFFFF) << id;
    }
}

TEST_F(CDProcessTest, RuleChecksOfSwitches) {
    ASSERT_EQ(analyze({"-form=relocate", "rel.obj", "-utl"}), 0);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(getCommandByID(CD_CMD_UTL)->m_stored, 0);
    EXPECT_EQ(messages(), "\n** L1002 (W) Option \"utl\" cannot be combined with option \"form=relocate\"\n");
    delete m_exec;
    m_exec = new CDCommandExecutor;
    ASSERT_EQ(analyze({"-form=stype", "abs.abs", "-total_size"}), 0);
    EXPECT_EQ(next(), 2);
    m_exec->checkCommandsForConvert(5, 2);
    EXPECT_EQ(messages(), "\n** L1000 (W) Option \"total_size\" ignored\n");
}

TEST_F(CDProcessTest, InvalidCommandIdIsInternalError) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(getCommandByID(64), RBExit);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Internal error : (0001)"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid Command ID(64)"), std::string::npos) << out;
}

TEST_F(CDProcessTest, DeveloperDumps) {
    ASSERT_EQ(analyze({"rel.obj", "-investigate=CD=1,CD=2,CD=3", "-optimize=sp"}), 0);
    EXPECT_EQ(next(), 0);
    EXPECT_NE(m_output.find("<<< TOOL :[linker] , FORM :[absolute] >>>"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("                  Input Arguments\n"), std::string::npos);
    EXPECT_NE(m_output.find("(0001) rel.obj\n"), std::string::npos);
    EXPECT_NE(m_output.find("[input] : 0000\n\t<rel.obj>\n"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("[input] : Argument order(0000) : Command order(0000)\n\t<rel.obj>\n"),
              std::string::npos);
    EXPECT_NE(m_output.find("[investigate] : 0001\n\t<CD>=<00000001>\n"), std::string::npos);
}
