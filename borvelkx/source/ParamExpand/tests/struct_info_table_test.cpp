/* The structure information table's two associations and its life per function. */
#include <gtest/gtest.h>

#include "MEM/mem_mgr.h"
#include "ParamExpand/struct_info_table.h"

namespace {

// Registers values under kinds 0 and 1, checks that the two kinds do not see each other's entries,
// and that a table closed and opened again is empty.
TEST(StructInfoTable, KeepsTwoSeparateAssociationsPerFunction)
{
    PE_OpenStructInfoTable();
    PE_StructInfoRegister(0x1000, 7, 0);
    PE_StructInfoRegister(0x2000, 8, 1);
    PE_StructInfoRegister(0x1000, 9, 0); /* the second value wins */
    const struct {
        uintptr_t key;
        int32_t kind;
        uintptr_t expected;
    } cases[] = {{0x1000, 0, 9}, {0x1000, 1, 0}, {0x2000, 1, 8}, {0x2000, 0, 0}, {0x3000, 0, 0}};
    // A key without an entry answers 0: 0x1000 was registered under kind 0 only, so kind 0 gives 9
    // and kind 1 gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(PE_StructInfoLookup(c.key, c.kind), c.expected) << c.key << "/" << c.kind;
    EXPECT_EXIT(PE_StructInfoRegister(1, 1, 2), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_StructInfoLookup(1, -1), ::testing::ExitedWithCode(11), "");
    // Opening an open table is an error; the exit happens in a child process, so the table here
    // remains open.
    EXPECT_EXIT(PE_OpenStructInfoTable(), ::testing::ExitedWithCode(11), "");
    PE_CloseStructInfoTable();
    EXPECT_EXIT(PE_CloseStructInfoTable(), ::testing::ExitedWithCode(11), "");
    /* the next function starts empty */
    PE_OpenStructInfoTable();
    EXPECT_EQ(PE_StructInfoLookup(0x1000, 0), 0u);
    EXPECT_EQ(PE_StructInfoLookup(0x2000, 1), 0u);
    PE_CloseStructInfoTable();
}

} // namespace
