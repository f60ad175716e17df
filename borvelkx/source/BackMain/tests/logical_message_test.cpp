// Optimization messages: record formats of the writers and the reordering of
// the message file by SortMessageFile.
#include "BackMain/logical_message.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct MessageFileTest : ::testing::Test {
    /* one file a process: two test runs on one machine must not share it */
    std::string path = ::testing::TempDir() + "bef_test." + std::to_string(getpid()) + ".txt";
    void SetUp() override {
        if (!CommandLineMemSection) CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
        CmdLine_ResetAllOptions();
        std::remove(path.c_str());
        LogicalMsg_FileName = path.c_str();
    }
    void TearDown() override {
        LogicalMsg_FileName = nullptr;
        std::remove(path.c_str());
        /* the cases switch message options on: the tests after them start from the defaults */
        CmdLine_ResetAllOptions();
    }
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::string Read() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(MessageFileTest, WritersFormatTheirRecords) {
    LoopMessageInfo inner{7, 0, 3, 30, 1, 0, nullptr};
    LoopMessageInfo outer{6, 100, 2, 20, 0, 0, &inner};
    LogicalMsg_WriteError(1, nullptr, 0, 0, nullptr);
    LogicalMsg_WriteError(4, "f", 0, 1, "extra");
    LogicalMsg_WritePhase(3, 15, nullptr);
    LogicalMsg_WritePhase(2, 16, "t");
    LogicalMsg_WriteLow(32, 12, &outer, "x");  // the first child is innermost: 33 with its serial
    LogicalMsg_WriteLow(25, 0, &outer, nullptr);  // line 0: nothing
    LogicalMsg_WriteLow(27, 5, nullptr, "a,b,c");
    LogicalMsg_WriteLowInt(3, &inner);
    intptr_t args[] = {reinterpret_cast<intptr_t>("v"), reinterpret_cast<intptr_t>("w"), 9};
    LogicalMsg_WriteHigh(12, &outer, 3, args);
    LogicalMsg_WriteHigh(17, &outer, 3, args);  // nothing
    LogicalMsg_WriteH17(&outer, 0x10 | (1 << 5));
    LogicalMsg_WriteH17(&outer, 0x10);  // not a copy of kind 1: nothing
    EXPECT_EQ(Read(),
              "1 - - 0\n"
              "4 f - 1 \"extra\"\n"
              "P3 -  -  1 \"15\"\n"
              "P2 -  -  2 \"16\" \"t\"\n"
              "l7L33 -  -  3 \"12\" \"x\" \"100\"\n"
              "l0L27 -  -  4 \"5\" \"[1, 2, 3]\" \"a,b,c\" \"-\"\n"
              "l7L3 -  - 2 \"3\" \"0\"\n"
              "l6H12 -  -  3 \"100\" \"v,w\" \"9\" \n"
              "l6H17 -  - 2 \"100\" \"20\"\n");
}

TEST_F(MessageFileTest, WithoutAFileNothingIsWritten) {
    LogicalMsg_FileName = nullptr;
    LogicalMsg_WritePhase(3, 15, nullptr);
    SortMessageFile(nullptr);
    std::ifstream in(path);
    EXPECT_FALSE(in.good());
}

TEST_F(MessageFileTest, SortDoesNothingWithoutItsSwitches) {
    Write("l3L1 -  -  2 \"5\" \"-\"\nH31 -  -  1 \"2\" \n");
    SortMessageFile(path.c_str());
    EXPECT_EQ(Read(), "l3L1 -  -  2 \"5\" \"-\"\nH31 -  -  1 \"2\" \n");
}

TEST_F(MessageFileTest, LoopDiagnosisPlacesDropsAndRenumbers) {
    opt_lopt_loop_diag = 1;
    Write("l1L1000 -  -  2 \"1\" \"-\"\n"
          "l1L36 -  -  2 \"4\" \"-\"\n"
          "l1L36 -  -  2 \"4\" \"-\"\n"
          "l1L22 -  -  2 \"4\" \"-\"\n"
          "l2L42 -  -  3 \"6\" \"t\" \"-\"\n"
          "l2L43 -  -  2 \"7\" \"-\"\n"
          "l2L30 -  -  2 \"8\" \"-\"\n"
          "last line without end");
    SortMessageFile(path.c_str());
    EXPECT_EQ(Read(),
              "L36 -  -  2 \"4\" \"-\"\n"
              "L1  -  -  2 \"4\" \"-\"\n"
              "L32 -  -  3 \"6\" \"t\" \"-\"\n"
              "L41 -  -  2 \"7\" \"-\"\n");
}

TEST_F(MessageFileTest, PseudoVectorResultsFollowTheirHeader) {
    opt_lopt_pseudovec_diag = 1;
    opt_lopt_pseudovec_is_performed = 1;
    opt_lopt_loop_diag = 1;
    Write("l5L1 -  -  2 \"1\" \"-\"\n"  // no header before it: dropped
          "l4L32 -  -  3 \"2\" \"t\" \"-\"\n"
          "l5L32 -  -  3 \"3\" \"t\" \"-\"\n"
          "l4L3 -  -  2 \"4\" \"-\"\n"
          "l4L14 -  -  2 \"5\" \"-\"\n");
    SortMessageFile(path.c_str());
    EXPECT_EQ(Read(),
              "L32 -  -  3 \"2\" \"t\" \"-\"\n"
              "L3 -  -  2 \"4\" \"-\"\n"
              "L14 -  -  2 \"5\" \"-\"\n"
              "L32 -  -  3 \"3\" \"t\" \"-\"\n");
    opt_lopt_loop_diag = 0;
    Write("l5L1 -  -  2 \"1\" \"-\"\n");
    SortMessageFile(path.c_str());
    EXPECT_EQ(Read(), "L1 -  -  2 \"1\" \"-\"\n");
}

TEST_F(MessageFileTest, ParallelMessagesAloneGatherPlainHAtTheEnd) {
    opt_par_message = 1;
    Write("H31 -  -  1 \"2\" \n"
          "l3H2 -  - 2 \"0\" \"1\"\n"
          "l3H16 -  - 2 \"0\" \"1\"\n"
          "l3L5 -  -  2 \"1\" \"-\"\n");
    SortMessageFile(path.c_str());
    EXPECT_EQ(Read(), "_L\nH2 -  - 2 \"0\" \"1\"\nL5 -  -  2 \"1\" \"-\"\n_S\nH31 -  -  1 \"2\" \n");
}

TEST_F(MessageFileTest, LogicalMessageLine) {
    opt_back_logical_message_file = const_cast<char*>(path.c_str());
    LogicalMsg_FormatLine("T", "KXC", "9.04", "00-028", "02", "Back", 1);
    LogicalMsg_FormatLine("U", "KXC", "9", nullptr, nullptr, "nosuch", 1);
    ::testing::internal::CaptureStderr();
    LogicalMsg_FormatLine("V", "KXC", nullptr, nullptr, nullptr, nullptr, 3);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(Read(),
              "KXC V9.04 , #00-028, ID: 02, back      , T\n"
              "KXC       ,        , ID:   ,           , U\n");
    opt_back_logical_message_file = nullptr;
}

}  // namespace
