// The run object of the update frame: the tree built first, the optimizers in
// order, the phases only after an edit was recorded and then always in the
// order they were added, and everything it holds destroyed with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udtree.h"

namespace {
struct Log {
    std::vector<std::string> events;
};

class LoggedTree : public OTUdTree {
public:
    LoggedTree(OTUdTreeUtility* u, Log& log) : OTUdTree(ot_testPassContext(), u), m_log(log) {}
    ~LoggedTree() override { m_log.events.push_back("~tree"); }
    // Logged before the base builds, so the entry marks the call; the real build is needed because
    // MarkingOpt looks up its nodes.
    void build(const OBStartList& starts) override {
        m_log.events.push_back("build");
        OTUdTree::build(starts);
    }
    Log& m_log;
};

class MarkingOpt : public OTOpt {
public:
    MarkingOpt(Log& log, const char* name, bool edit) : m_log(log), m_name(name), m_edit(edit) {}
    ~MarkingOpt() override { m_log.events.push_back(std::string("~") + m_name); }
    void optimize(OTUdTree& tree) override {
        m_log.events.push_back(m_name);
        // Without an edit the tree stays untouched, and the runner must then skip the phases.
        if (!m_edit) return;
        OTTablePos sec = tree.sections().getHeadPosition();
        OTTablePos sub = sec.as<OTUdTreeSecNode>()->subTable->getHeadPosition();
        OBSymbol s;
        // Inserting a node is what counts as an edit here; the symbol is empty and has no
        // position. The lookup above relies on Link having a section with a piece.
        tree.insertSymbolNode(s, nullptr, sub.as<OTUdTreeSubNode>());
    }
    Log& m_log;
    const char* m_name;
    bool m_edit;
};

class NamedPhase : public OTUdPhase {
public:
    NamedPhase(Log& log, const char* name) : m_log(log), m_name(name) {}
    ~NamedPhase() override { m_log.events.push_back(std::string("~") + m_name); }
    void run(OTUdTree&) override { m_log.events.push_back(m_name); }
    Log& m_log;
    const char* m_name;
};

struct Link {
    OBSection section{OBSectionInfo()};
    OBSectionSub piece{OBSectionInfo()};
    OBStartList starts;
    Link() {
        piece.m_size = section.m_size = 0x10;
        piece.m_owner = &section;
        section.m_pieces.addTail(&piece);
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x100, 0, 0));
        OBStartManage::at(g->addTailData("S", 0x100, 0x10))->m_section = &section;
    }
    // The piece is a member declared after the section and so is destroyed first; it is taken off
    // the list so that the section does not keep its address.
    ~Link() { section.m_pieces.removeAll(); }
};

using Events = std::vector<std::string>;

TEST(OTOptRunnerTest, PhasesRunInTheirOrderOnlyAfterAnEdit) {
    struct Case {
        const char* name;
        bool edit;
        Events want;
    } cases[] = {
        {"no edit", false, {"build", "opt1", "opt2", "~tree", "~phase1", "~dwarf", "~symbol", "~section", "~opt1",
                            "~opt2"}},
        {"an edit", true, {"build", "opt1", "opt2", "phase1", "dwarf", "symbol", "section", "~tree", "~phase1",
                           "~dwarf", "~symbol", "~section", "~opt1", "~opt2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        Log log;
        OTUdTreeUtility utility;
        {
            // The inner scope destroys the runner before the comparison, so that the destructor
            // entries are in the log. The runner owns what it is given: the tree goes first, then
            // the phases and then the optimizers, each group in the order added.
            OTOptRunner runner(&link.starts);
            runner.setTree(new LoggedTree(&utility, log));
            runner.addOptimizer(new MarkingOpt(log, "opt1", false));
            runner.addOptimizer(new MarkingOpt(log, "opt2", c.edit));
            for (const char* name : {"phase1", "dwarf", "symbol", "section"}) runner.addPhase(new NamedPhase(log, name));
            runner.run();
        }
        EXPECT_EQ(log.events, c.want);
    }
}

TEST(OTOptRunnerTest, WithoutATreeNothingRuns) {
    Log log;
    {
        OTOptRunner runner;
        // This optimizer would record an edit if it ran, so the absence of its name shows that the
        // missing tree stopped it. Both objects are still destroyed, the phase first.
        runner.addOptimizer(new MarkingOpt(log, "opt", true));
        runner.addPhase(new NamedPhase(log, "phase"));
        runner.run();
        EXPECT_EQ(runner.tree(), nullptr);
    }
    EXPECT_EQ(log.events, (Events{"~phase", "~opt"}));
}
}  // namespace
