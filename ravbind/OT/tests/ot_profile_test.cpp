// The profile input's first check over a file that kxsim -callprofile wrote
// (a run of tests/sim/Inputs/callprofile.src): the header, the block table,
// the time stamp and the comparison with the modules' compile dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OT/in_devtb.h"
#include "OT/in_pro.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"

namespace {
// Made on 2026-12-30 at 22:41:31; blocks at 16 (stamp), 36 (modules, empty),
// 36 (functions, 120 bytes), 156 (variables, empty), 156 (names, 20 bytes),
// the table at 176.
const uint8_t kWritten[] = {
    0x7f, 0x50, 0x52, 0x4f, 0x02, 0x02, 0x0c, 0x00, 0xb0, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x32, 0x30, 0x32, 0x36, 0x31, 0x32, 0x33, 0x30, 0x32, 0x32, 0x34, 0x31, 0x33, 0x31, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x1a, 0x10, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1a, 0x10, 0x00, 0x00,
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x10, 0x00, 0x00,
    0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x74, 0x61,
    0x72, 0x74, 0x00, 0x74, 0x77, 0x69, 0x63, 0x65, 0x00, 0x6c, 0x65, 0x61, 0x66, 0x00, 0x00, 0x00,
    0xff, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xff, 0x02, 0x00, 0x00,
    0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x50, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,
    0x78, 0x00, 0x00, 0x00, 0xff, 0x42, 0x00, 0x00, 0x9c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0x01, 0x00, 0x00, 0x9c, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
};

class OTProfileTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = oc_linkTables();
        oc_linkTables().m_model = &model;
        path = testing::TempDir() + "ot_profile_test.pro";
    }
    void TearDown() override {
        in_PRO_Release();
        for (OBObjectFile* f : files) {
            f->m_moduleOpt = nullptr;
            delete f;
        }
        model.m_objectFiles.m_files.removeAll();
        oc_linkTables() = saved;
        CDProfileCommand* option = cd_profileCommand();
        option->initialize();
        std::remove(path.c_str());
        RBTest::TearDown();
    }
    void write(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CDProfileCommand* option = cd_profileCommand();
        option->m_stored = 1;
        option->m_file = path.c_str();
    }
    // A module compiled at the given 14-digit date.
    void addModule(const char* name, const char* date) {
        modules.push_back(std::make_unique<OBModule>(name));
        dates.push_back(std::make_unique<MDL_OPT>());
        std::memcpy(dates.back()->mdl_date, date, 14);
        OBObjectFile* f = new OBObjectFile(0);
        f->m_module = moduleList.addTail(modules.back().get());
        f->m_moduleOpt = dates.back().get();
        files.push_back(f);
        model.m_objectFiles.m_files.addTail(f);
    }
    // The first check's messages and whether it kept the profile.
    std::pair<std::string, bool> check() {
        auto [out, ended] = runCaptured([] { in_PRO_All_Inpt_Control(1); });
        EXPECT_FALSE(ended);
        return {out, in_globals().m_profileLoaded == 1};
    }
    std::vector<uint8_t> written() const { return std::vector<uint8_t>(kWritten, kWritten + sizeof kWritten); }

    CMMainFrame frame;  // the commands
    OCLinkTables saved;
    OBLinkModel model;
    std::string path;
    std::vector<std::unique_ptr<OBModule>> modules;
    std::vector<std::unique_ptr<MDL_OPT>> dates;
    std::vector<OBObjectFile*> files;
    CMList moduleList;
};

TEST_F(OTProfileTest, AcceptsTheWrittenFileAndKeepsItsBlocks) {
    addModule("old.obj", "20261230224130");
    addModule("same.obj", "20261230224131");
    write(written());
    auto [out, kept] = check();
    EXPECT_EQ(out, "");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(in_PRO_File());
    const INProfileBlocks& b = in_PRO_Blocks();
    EXPECT_EQ(std::string(b.date, 14), "20261230224131");
    EXPECT_TRUE(b.stamp.present && b.modules.present && b.functions.present && b.variables.present && b.names.present);
    EXPECT_EQ(b.functions.offset, 36u);
    EXPECT_EQ(b.functions.size, 120u);
    EXPECT_EQ(b.names.offset, 156u);
    EXPECT_EQ(b.names.size, 20u);
    // the second check is not built: the file is released and nothing applied
    in_PRO_All_Inpt_Control(2);
    EXPECT_EQ(in_globals().m_profileApplied, 0);
    EXPECT_FALSE(in_PRO_File());
}

TEST_F(OTProfileTest, NewerModulesAreToldEachAndDropTheProfile) {
    addModule("a.obj", "20261230224132");
    addModule("b.obj", "20200101000000");
    addModule("c.obj", "20270101000000");
    write(written());
    auto [out, kept] = check();
    EXPECT_EQ(out, "\n** L1420 (W) \"a.obj\" is newer than \"" + path + "\"\n** L1420 (W) \"c.obj\" is newer than \"" +
                       path + "\"\n");
    EXPECT_FALSE(kept);
    EXPECT_FALSE(in_PRO_File());
}

TEST_F(OTProfileTest, DamagedFilesAreIllegal) {
    // each case damages one field of the written file
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"magic", 3, 'I'},                // a stack information file's magic
        {"entry size", 6, 11},            // below 12
        {"entry mark", 176, 0xFE},        // the first entry's 0xFF
        {"call-list kind", 176 + 13, 85}, // the modules entry made kind 85
        {"other kind", 176 + 13, 3},
        {"short time stamp", 176 + 8, 19},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = written();
        bytes[c.at] = c.value;
        write(bytes);
        auto [out, kept] = check();
        EXPECT_EQ(out, "\n** L2203 (E) Illegal profile information file : \"" + path + "\"\n") << c.name;
        EXPECT_FALSE(kept) << c.name;
        EXPECT_FALSE(in_PRO_File()) << c.name;
    }
}

TEST_F(OTProfileTest, SilentStopsAndAStampThatIsNotChecked) {
    // a table of no entries is no profile, without a word
    std::vector<uint8_t> bytes = written();
    bytes[12] = 0;
    write(bytes);
    auto [out, kept] = check();
    EXPECT_EQ(out, "");
    EXPECT_FALSE(kept);
    // without a time-stamp entry the dates are not compared
    addModule("new.obj", "20991231235959");
    bytes = written();
    bytes[176 + 1] = 2;  // the stamp's entry becomes a second modules entry
    write(bytes);
    std::tie(out, kept) = check();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(kept);
    // an empty name is no profile
    cd_profileCommand()->m_file = "";
    std::tie(out, kept) = check();
    EXPECT_EQ(out, "");
    EXPECT_FALSE(kept);
}

TEST_F(OTProfileTest, ShortFilesAndMissingFilesEndTheLink) {
    std::vector<uint8_t> bytes = written();
    bytes.resize(180);  // the table cut inside its first entry
    write(bytes);
    auto [out, ended] = runCaptured([] { in_PRO_All_Inpt_Control(1); });
    EXPECT_NE(out.find("L3303"), std::string::npos) << out;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(in_PRO_File());
    cd_profileCommand()->m_file = (path + ".none").c_str();
    std::tie(out, ended) = runCaptured([] { in_PRO_All_Inpt_Control(1); });
    EXPECT_NE(out.find("L3300"), std::string::npos) << out;
    EXPECT_TRUE(ended);
}
}  // namespace
