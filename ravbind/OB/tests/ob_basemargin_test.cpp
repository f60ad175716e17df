// The margins of the WZ base symbols in the binary map: how far the alignment of
// the sections of a continue group may move its base section in a later link, and
// when the map cannot describe the base at all.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"

namespace {
class OBBaseMarginTest : public RBTest {};

struct Sect {
    const char* name;
    uint8_t kind;  // data kind: 1 constant, 2 uninitialized, 0 other
    uint32_t align;
    uint32_t address;
    uint8_t state = 2;  // the map's placement state
};

// A start list of continue groups, each a chain of start groups (one record each
// level, no overlays).
struct Plan {
    explicit Plan(const std::vector<std::vector<std::vector<Sect>>>& groups) {
        for (const auto& chain : groups) {
            OBStartContinue* head = nullptr;
            OBStartContinue* last = nullptr;
            for (const auto& members : chain) {
                CMPosition gp = list.addTailData("G", members.empty() ? 0 : members[0].address, 0, 0);
                OBStartManage* g = OBStartList::groupAt(gp);
                for (const Sect& s : members) {
                    OBSectionInfo info;
                    info.m_address = s.address;
                    auto section = std::make_unique<OBSection>(info);
                    section->m_align = s.align;
                    section->m_dataKind = s.kind;
                    section->m_address = s.address;
                    OBStartManage::at(g->addTailData(s.name, s.address, 4))->m_section = section.get();
                    states[section.get()] = s.state;
                    byName[s.name] = section.get();
                    sections.push_back(std::move(section));
                }
                auto* c = new OBStartContinue(g);
                if (!head) head = c;
                else last->m_next = c;
                last = c;
            }
            list.m_continues.addTail(head);
        }
    }
    ~Plan() {
        list.clearContinueList();
        list.removeAllGroups();
    }
    OBStartList::BaseMapState state() const {
        return [this](const OBSection* s) { return states.at(s); };
    }
    uint32_t adjusted(const char* base, uint32_t value) {
        OBSymbol symbol;
        symbol.m_value = value;
        list.adjustBaseMergine(1, byName.at(base), &symbol, state());
        return symbol.m_value;
    }
    int disables(const char* base) {
        OBSymbol symbol;
        symbol.m_value = byName.at(base)->m_address;
        return list.checkMapDisableWithBase(1, byName.at(base), &symbol, state());
    }
    OBStartList list;
    std::vector<std::unique_ptr<OBSection>> sections;
    std::map<const OBSection*, uint8_t> states;
    std::map<std::string, OBSection*> byName;
};
}  // namespace

TEST_F(OBBaseMarginTest, MarginFromTheAlignmentsOfTheContinueGroup) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::vector<Sect>>> plan;
        uint32_t expected;
    };
    const Case cases[] = {
        {"equal alignments keep the value", {{{{"B", 1, 4, 0x1000}, {"C", 1, 4, 0x1010}}}}, 0x1000},
        {"a later 16-byte section lowers an align-2 base by 14",
         {{{{"B", 1, 2, 0x1002}, {"D", 1, 16, 0x1010}}}}, (0x1002 - 14) & ~3u},
        {"a base below the margin gives 0", {{{{"B", 1, 2, 0x8}, {"D", 1, 16, 0x10}}}}, 0},
        {"other kinds in front of the base do not count",
         {{{{"X", 0, 16, 0x1000}, {"B", 1, 2, 0x1012}, {"D", 1, 4, 0x1014}}}}, (0x1012 - 2) & ~3u},
        {"after the base every section counts",
         {{{{"B", 1, 2, 0x1002}, {"Y", 0, 16, 0x1010}, {"D", 1, 4, 0x1020}}}}, (0x1002 - 14) & ~3u},
        {"the next record of the chain carries the alignment",
         {{{{"B", 1, 2, 0x1002}}, {{"Z", 1, 8, 0x1008}}}}, (0x1002 - 6) & ~3u},
        {"not after code: nothing a later link moves", {{{{"B", 1, 2, 0x1002, 1}, {"D", 1, 16, 0x1010}}}}, 0x1000},
    };
    for (const Case& c : cases) {
        Plan plan(c.plan);
        uint32_t value = plan.byName.at("B")->m_address & ~3u;
        EXPECT_EQ(plan.adjusted("B", value), c.expected) << c.what;
    }
}

TEST_F(OBBaseMarginTest, AbsoluteBaseAndZeroValueKeepTheirValue) {
    Plan plan({{{{"B", 1, 2, 0x1002}, {"D", 1, 16, 0x1010}}}});
    EXPECT_EQ(plan.adjusted("B", 0), 0u);
    plan.byName.at("B")->m_absolute = 1;
    EXPECT_EQ(plan.adjusted("B", 0x1000), 0x1000u);
}

TEST_F(OBBaseMarginTest, DisablesWhenTheKindLiesInAnotherGroup) {
    // A constant-data section in a second continue group, with the base after
    // code: a later link may put either first.
    EXPECT_EQ(Plan({{{{"B", 1, 4, 0x1000}}}, {{{"E", 1, 4, 0x8000}}}}).disables("B"), 1);
    // The same with the base not after code: its map entry keeps its place.
    EXPECT_EQ(Plan({{{{"B", 1, 4, 0x1000, 1}}}, {{{"E", 1, 4, 0x8000}}}}).disables("B"), 0);
    // Only one group holds the kind.
    EXPECT_EQ(Plan({{{{"B", 1, 4, 0x1000}, {"C", 1, 4, 0x1004}}}, {{{"U", 2, 4, 0x8000}}}}).disables("B"), 0);
    // No symbol, no base: nothing to check.
    Plan plan({{{{"B", 1, 4, 0x1000}}}, {{{"E", 1, 4, 0x8000}}}});
    EXPECT_EQ(plan.list.checkMapDisableWithBase(1, plan.byName.at("B"), nullptr, plan.state()), 0);
    OBSymbol symbol;
    EXPECT_EQ(plan.list.checkMapDisableWithBase(1, nullptr, &symbol, plan.state()), 0);
}
