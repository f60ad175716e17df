// The check of contiguous_section's names against the link's sections: it reads
// the names through the section list's string table, and a list handed over
// without that table ends the run in the command's internal error, no name
// looked up.  An option not given checks nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CD/tests/cd_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"

namespace {
class CDLayoutTest : public CDTest {};

TEST_F(CDLayoutTest, ContiguousSectionCheckNeedsTheSectionNames) {
    struct Case {
        const char* m_name;
        bool m_given;     // contiguous_section=P stored
        bool m_names;     // the section list has its string table
        bool m_refused;   // internal error 0181
        bool m_notFound;  // 1100 for P, which no section of the empty list is
    };
    const std::vector<Case> cases = {
        {"given, no string table", true, false, true, false},
        {"given, with the string table", true, true, false, true},
        {"not given, no string table", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        delete m_exec;
        m_exec = new CDCommandExecutor;
        auto* contiguous = command<CDContiguousSectionCommand>(CD_CMD_CONTIGUOUS_SECTION);
        if (c.m_given) {
            ASSERT_EQ(store(CD_CMD_CONTIGUOUS_SECTION, "P"), 0) << flushed();
        }
        OBLinkModel model;
        OBSectionList withoutNames(nullptr);
        OBSectionList& sections = c.m_names ? model.m_sections : withoutNames;
        auto [out, ended] = runCaptured([&] { contiguous->checkSpecSection(sections); });
        EXPECT_EQ(ended, c.m_refused) << out;
        EXPECT_EQ(out.find("** L4000 (-) Internal error : (0181)") != std::string::npos, c.m_refused) << out;
        EXPECT_EQ(out.find("L1100") != std::string::npos, c.m_notFound) << out;
        if (!c.m_refused) continue;
        EXPECT_NE(out.find("Cannot to access Internal Table"), std::string::npos) << out;
        EXPECT_NE(out.find("\"CDContiguousSectionCommand::checkSpecSection()\""), std::string::npos) << out;
        // Past its internal error the check looks no name up.
        auto [past, pastEnded] =
            runCaptured([&] { runPastInternalErrors([&] { contiguous->checkSpecSection(sections); }); });
        EXPECT_FALSE(pastEnded) << past;
        EXPECT_EQ(past.find("L1100"), std::string::npos) << past;
    }
}
}  // namespace
