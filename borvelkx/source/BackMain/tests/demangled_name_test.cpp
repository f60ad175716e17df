// Function names in the logical messages and the defect trace: a C++ unit
// shows the name as written in the source, a C unit (or a name the demangler
// refuses) the stored name.
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_message.h"
#include "BackMain/phase_timer.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct DemangledNameTest : ::testing::Test {
    COMINF* record = nullptr;
    FunctionRecord function{};
    std::string path = ::testing::TempDir() + "logical_name_test.txt";
    void SetUp() override {
        if (!CommandLineMemSection) CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
        CmdLine_ResetAllOptions();
        record = Cominf_New();
        record->filename = const_cast<char*>("u.cpp");
        KX_Cominf = record;
        current_function = &function;
        std::remove(path.c_str());
    }
    void TearDown() override {
        current_function = nullptr;
        current_function_name = nullptr;
        record->filename = nullptr;
        KX_Cominf = nullptr;
        Cominf_Free(record);
        opt_back_logical_message_file = nullptr;
        opt_back_check_bug_number = 0;
        std::remove(path.c_str());
    }
    std::string Logical(const char* name) {
        current_function_name = name;
        opt_back_logical_message_file = const_cast<char*>(path.c_str());
        opt_back_logical_message_print_func_name = 1;
        std::remove(path.c_str());
        LogicalMsg_FormatLine("T", "KXC", nullptr, nullptr, nullptr, "back", 1);
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Trace(const char* name) {
        current_function_name = name;
        opt_back_check_bug_number = -1;
        ::testing::internal::CaptureStdout();
        MsgTraceFound(12);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(DemangledNameTest, CppUnitShowsTheSourceName) {
    record->compiler = 1;
    EXPECT_EQ(Logical("f__Q2_1A1BFv"), "KXC       ,        , ID:   , back      , FuncName: A::B::f(), T\n");
    EXPECT_EQ(Trace("__pl__1AFRC1A"), "Found (KXC-0012) : \"A::operator +(const A &)\" in \"u.cpp\"\n");
    /* a plain identifier demangles to itself; the column keeps its width */
    EXPECT_EQ(Logical("main"), "KXC       ,        , ID:   , back      , FuncName: main    , T\n");
}

TEST_F(DemangledNameTest, RefusedOrCNamesStayAsStored) {
    record->compiler = 1;
    EXPECT_EQ(Trace("f__FT1"), "Found (KXC-0012) : \"f__FT1\" in \"u.cpp\"\n");
    EXPECT_EQ(Logical("__vtbl__1Axyz"), "KXC       ,        , ID:   , back      , FuncName: __vtbl__1Axyz, T\n");
    record->compiler = 0;
    EXPECT_EQ(Trace("f__Fi"), "Found (KXC-0012) : \"f__Fi\" in \"u.cpp\"\n");
    EXPECT_EQ(Logical("f__Fi"), "KXC       ,        , ID:   , back      , FuncName: f__Fi   , T\n");
    EXPECT_EQ(KX_DemangleFunctionName(nullptr), nullptr);
}

}  // namespace
