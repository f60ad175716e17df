// The librarian's guards of its own records: an empty node in the module list, an
// empty item of an edit option, a run without its command tree or main frame.
// Each ends the run in the internal error that names the code and the routine,
// before anything is written.
#include <dirent.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_optcmds.h"
#include "CD/tests/cd_test_util.h"
#include "LB/lb_edit.h"

namespace {
class LBEditGuardTest : public CDTest {
protected:
    // The names in the scratch folder the test runs in.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(".")) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

TEST_F(LBEditGuardTest, EmptyRecordsEndTheRunInTheirInternalError) {
    struct Case {
        const char* m_what;
        bool m_moduleFirst;  // a real module ahead of the empty node
        std::function<void(LBEditLibrary&, CDCommandExecutor*&)> m_run;
        const char* m_code;
        const char* m_function;
    };
    const std::vector<Case> cases = {
        {"module search", false,
         [](LBEditLibrary& l, CDCommandExecutor*&) { l.searchModule("a", l.m_modules.begin()); }, "6033",
         "LBEditLibrary::searchModule()"},
        {"module search past a module", true,
         [](LBEditLibrary& l, CDCommandExecutor*&) { l.searchModule("a", l.m_modules.begin()); }, "6033",
         "LBEditLibrary::searchModule()"},
        {"symbol search", false,
         [](LBEditLibrary& l, CDCommandExecutor*&) { l.searchSymbol("f", l.m_modules.begin()); }, "6034",
         "LBEditLibrary::searchSymbol()"},
        {"extract", false, [](LBEditLibrary& l, CDCommandExecutor*&) { l.handleExtract(); }, "6028",
         "LBEditLibrary::handleExtract()"},
        {"rename", false, [](LBEditLibrary& l, CDCommandExecutor*&) { l.handleRename(); }, "6038",
         "LBEditLibrary::checkAndRename()"},
        {"hide", false, [](LBEditLibrary& l, CDCommandExecutor*&) { l.handleHide(); }, "6038",
         "LBEditLibrary::localSymbolToNull()"},
        {"strip", false, [](LBEditLibrary& l, CDCommandExecutor*&) { l.handleStrip(); }, "6016",
         "LBEditLibrary::handleStrip()"},
        {"library image", true,
         [](LBEditLibrary& l, CDCommandExecutor*&) {
             l.m_stripped = 1;  // no duplicate check ahead of the image
             l.makeLibraryImage();
         },
         "6030", "LBEditLibrary::makeStringImage()"},
        {"replace item", false,
         [](LBEditLibrary& l, CDCommandExecutor*&) {
             cd_replaceCommand()->m_values.addTail(nullptr);
             l.handleReplace();
         },
         "6019", "LBEditLibrary::replaceLibraryModules()"},
        {"edit commands without the command tree", false,
         [](LBEditLibrary& l, CDCommandExecutor*& executor) {
             delete executor;
             executor = nullptr;
             l.handleEditCommands();
         },
         "6004", "LBEditLibrary::handleEditCommands()"},
        {"library run without the main frame", false, [](LBEditLibrary& l, CDCommandExecutor*&) { l.editLibrary(); },
         "6000", "LBEditLibrary::editLibrary()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        if (!m_exec) m_exec = new CDCommandExecutor;
        LBEditLibrary library(0);
        if (c.m_moduleFirst) {
            library.m_modules.emplace_back(new LBMonoModuleElf);
            library.m_modules.back()->m_moduleName = "first";
        }
        library.m_modules.emplace_back(nullptr);
        auto [out, ended] = runCaptured([&] { c.m_run(library, m_exec); });
        EXPECT_TRUE(ended);
        EXPECT_NE(out.find(std::string("** L4000 (-) Internal error : (") + c.m_code + ")"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("\"") + c.m_function + "\""), std::string::npos) << out;
        EXPECT_TRUE(library.m_output.empty());
        EXPECT_TRUE(files().empty());
    }
}
}  // namespace
