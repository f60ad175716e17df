// The string pass on the families it does not serve: a PQ or WZ link that
// names string_unify and still reaches the pass is told that the system
// does not offer it there, and the run ends; without the named item the
// pass leaves the link alone.
#include <string>

#include "CD/tests/cd_test_util.h"
#include "OB/ob_link.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/string/sr_main.h"

namespace {
class OTSRMainTest : public CDTest {
protected:
    void SetUp() override {
        CDTest::SetUp();
        savedGlobals = in_globals();
        savedModel = oc_linkTables().m_model;
        oc_linkTables().m_model = &model;
        writeElf("rel.obj", 1, 117);
    }
    void TearDown() override {
        oc_linkTables().m_model = savedModel;
        in_globals() = savedGlobals;
        CDTest::TearDown();
    }
    INOptGlobals savedGlobals;
    OBLinkModel* savedModel = nullptr;
    OBLinkModel model;
};
}  // namespace

TEST_F(OTSRMainTest, NamedOnPqOrWzEndsTheRun) {
    ASSERT_EQ(analyze({"rel.obj", "-optimize=string_unify"}), 0) << m_output;
    ASSERT_EQ(next(), 0) << m_output;
    const struct {
        const char* family;
        uint32_t cpu;
    } cases[] = {{"PQ", 0x1000}, {"WZ6", 0x8000}, {"WZ7", 0x10000}};
    for (const auto& c : cases) {
        CMMessage::instance().reset();
        in_globals().m_cpuMode = c.cpu;
        auto [text, ended] = runCaptured([] { sr_main(ot_passContext()); });
        EXPECT_TRUE(ended) << c.family;
        EXPECT_NE(text.find("L3420"), std::string::npos) << c.family << text;
        EXPECT_NE(text.find("the string_unify pass of the link-time optimizer for this processor family is not "
                            "offered by this system, no output written"),
                  std::string::npos)
            << c.family << text;
        EXPECT_EQ(text.find("not built yet"), std::string::npos) << c.family << text;
    }
}

TEST_F(OTSRMainTest, UnnamedOnPqLeavesTheLink) {
    ASSERT_EQ(analyze({"rel.obj", "-optimize"}), 0) << m_output;
    ASSERT_EQ(next(), 0) << m_output;
    in_globals().m_cpuMode = 0x1000;
    auto [text, ended] = runCaptured([] { sr_main(ot_passContext()); });
    EXPECT_FALSE(ended);
    EXPECT_EQ(text.find("L3420"), std::string::npos) << text;
}
