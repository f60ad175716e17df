// The names and hashes of the dsy file: the "$DLL$" marker is cut before names are
// compared or hashed, and the hash is the doubling sum of the name's bytes modulo 293.
#include <gtest/gtest.h>

#include "CD/cd_export.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_dsyop.h"

class IODsyTest : public RBTest {};

TEST_F(IODsyTest, HashAndMarker) {
    struct Case {
        const char* name;
        const char* plain;
        uint32_t hash;
    } cases[] = {
        {"", "", 0},
        {"a", "a", 194},
        {"data", "data", 104},
        {"ext", "ext", 55},
        {"_f$DLL$", "_f", 0},
        {"_f$DLL$mod", "_f", 0},
        {"  sym$DLL$m \t", "sym", 0},
        {"$DLL$", "", 0},  // the marker alone: nothing is left
        {"a$DLL$b$c", "a$DLL$b$c", 0},
        {"\xff", "\xff", 0},
    };
    for (const Case& c : cases) {
        CMString plain = cd_removeDllMarker(c.name);
        EXPECT_STREQ(plain.c_str(), c.plain) << c.name;
        if (c.hash) {
            EXPECT_EQ(IODsyOutput::calcHash(c.name), c.hash) << c.name;
        }
    }
    // The plain name and the marked one hash alike once the marker is cut.
    EXPECT_EQ(IODsyOutput::calcHash(cd_removeDllMarker("_f$DLL$mod").c_str()), IODsyOutput::calcHash("_f"));
    // A byte counts as a signed value: 0xFF is -1, and (0 - 1) * 2 wraps around.
    EXPECT_EQ(IODsyOutput::calcHash("\xff"), 0xFFFFFFFEu % 293);
}

TEST_F(IODsyTest, RecordsCountFromTheStringBlock) {
    IODsyOutput dsy;
    ASSERT_EQ(dsy.addExpSymbol("f$DLL$m", 3), 0);
    ASSERT_EQ(dsy.addImpFile("dir/sub/lib.rel"), 0);
    ASSERT_EQ(dsy.addSection("P", 1, 6, 8, 4, 0), 0);
    ASSERT_EQ(dsy.m_exports.size(), 1u);
    // Offsets count from the block's string table with its size word in front.
    EXPECT_EQ(dsy.m_exports[0].m_name, 4u);
    EXPECT_EQ(dsy.m_exports[0].m_hash, IODsyOutput::calcHash("f"));
    EXPECT_EQ(dsy.m_exports[0].m_index, 3u);
    // The import file is kept without its directory.
    std::string file(reinterpret_cast<const char*>(dsy.m_importFileNames.m_bytes.data()));
    EXPECT_EQ(file, "lib.rel");
    EXPECT_EQ(dsy.m_importFiles[0].m_hash, IODsyOutput::calcHash("lib.rel"));
    dsy.clear();
    EXPECT_TRUE(dsy.m_exports.empty() && dsy.m_sections.empty() && dsy.m_importFileNames.m_bytes.empty());
}
