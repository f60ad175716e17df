#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/phase_entries.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/tests/cif_builder.h"

namespace {

/* A unit without functions: read, mapped and freed; the CIL sections are gone
 * afterwards, and a unit that names no source takes the cif name. */
TEST(MilGen, UnitWithoutFunctionsIsReadMappedAndFreed)
{
    const std::string path = "/tmp/bv_milgen_" + std::to_string(getpid()) + ".cif";
    CifBuilder b;
    b.file_info("");
    b.constant(0x00400002, 1, {3, 0, 0, 0});
    const std::vector<uint8_t> bytes = b.build();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    Dict_InitCsymHash();
    char* saved = CmdLine_UnitFileName;
    CmdLine_UnitFileName = const_cast<char*>(path.c_str());
    InlineMain();
    CmdLine_UnitFileName = saved;
    EXPECT_EQ(CIL_TreeMemSection, nullptr);
    EXPECT_EQ(CIL_StaticInitTreeMemSection, nullptr);
    EXPECT_EQ(MilGen_NumOfFunctions, 1);
    ASSERT_NE(IL_TreeMemTbl, nullptr);
    EXPECT_EQ(IL_TreeMemTbl[0], nullptr);
    EXPECT_EQ(MilGen_SourceName, path.substr(0, path.size() - 4) + ".c");
    ASSERT_NE(Dict_LastCsym, nullptr);
    EXPECT_EQ(Csym_Low(Dict_LastCsym), 3u);
    Dict_TermCsymHash();
    DeleteMemSection(DictMemSection);
    DeleteMemSection(BackMainMemSection);
    Dict_ResetState();
    IL_TreeMemTbl = BBlockMemTbl = nullptr;
    std::remove(path.c_str());
}

} // namespace
