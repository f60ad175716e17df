// The linkage list's guards of the settings and records it is handed: a show set
// or a form that the option checks give only the librarian's list, and an empty
// node in the section list the literal-reference tracer walks.  Each ends the run
// in its internal error before the list file exists; the settings a link, a
// conversion or a strip hands over are listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/tests/cd_test_util.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
class OBMapChecksTest : public CDTest {};

TEST_F(OBMapChecksTest, ListRefusesSettingsOnlyTheLibrarianHas) {
    struct Case {
        uint16_t m_show;
        int m_form;
        bool m_listed;
    };
    const uint16_t symbol = CDShowCommand::SYMBOL, section = CDShowCommand::SECTION;
    const std::vector<Case> cases = {
        {section, CD_FORM_ABSOLUTE, false}, {static_cast<uint16_t>(section | symbol), CD_FORM_ABSOLUTE, true},
        {symbol, CD_FORM_LIBRARY, false},   {symbol, CD_FORM_OBJECT, false},
        {symbol, CD_FORM_RELOCATE, true},   {symbol, CD_FORM_HEXADECIMAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("show " + std::to_string(c.m_show) + " form " + std::to_string(c.m_form));
        unlink("t.map");
        CDListCommand* list = cd_listCommand();
        list->m_stored = 1;
        list->m_fileName = "t.map";
        CDShowCommand* show = cd_showCommand();
        show->m_stored = 1;
        show->m_items = c.m_show;
        cd_formCommand()->m_form = c.m_form;
        OBLinkModel model;
        int listed = 0;
        auto [out, ended] = runCaptured([&] { listed = OBMapManage(model).handleList(); });
        EXPECT_EQ(access("t.map", F_OK) == 0, c.m_listed);
        EXPECT_EQ(ended, !c.m_listed) << out;
        if (c.m_listed) {
            EXPECT_EQ(listed, 1) << out;
            continue;
        }
        EXPECT_NE(out.find("** L4000 (-) Internal error : (7812)"), std::string::npos) << out;
        EXPECT_NE(out.find("Illegal commad parameter\" / \"checkCommand()\""), std::string::npos) << out;
    }
    OBMapManage::resetForNextJob();
}

TEST_F(OBMapChecksTest, TracerRefusesAnEmptySectionNode) {
    for (uint16_t machine : {uint16_t(EM_KX), uint16_t(46)}) {
        SCOPED_TRACE(machine);
        OBLinkModel model;
        model.m_elfHeader.m_machine = machine;
        model.m_sections.m_sections.addTail(nullptr);
        auto [out, ended] = runCaptured([&] { OBMapManage(model).runTracer(); });
        model.m_sections.m_sections.removeAll();
        // Only KX code is traced.
        EXPECT_EQ(ended, machine == EM_KX) << out;
        if (machine != EM_KX) continue;
        EXPECT_NE(out.find("** L4000 (-) Internal error : (8873)"), std::string::npos) << out;
        EXPECT_NE(out.find("Position is NULL\" / \"SCT_NEXT\""), std::string::npos) << out;
    }
}

// A symbol of a program section stands in one of its pieces; one without a
// piece (a common that its allocation placed nowhere) would be listed under no
// section, and ends the symbol step in its internal error.  A symbol of another
// section without a piece (debugging information) is passed over.
TEST_F(OBMapChecksTest, SymbolStepRefusesAProgramSymbolWithoutAPiece) {
    struct Case {
        uint8_t m_sectionKind;
        bool m_ended;
    };
    for (const Case& c : std::vector<Case>{{0, true}, {10, false}}) {
        SCOPED_TRACE(static_cast<int>(c.m_sectionKind));
        OBLinkModel model;
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, "c", (STB_GLOBAL << 4) | STT_OBJECT, nullptr,
                                                          nullptr, false);
        ASSERT_NE(p, nullptr);
        OBSymbol* symbol = OBSymbolList::at(p);
        symbol->m_sectionIndex = 1;
        symbol->m_sectionKind = c.m_sectionKind;
        symbol->m_size = 4;
        bool made = false;
        auto [out, ended] = runCaptured([&] { made = OBMapManage(model).createSymbolList(); });
        EXPECT_EQ(ended, c.m_ended) << out;
        if (!c.m_ended) {
            EXPECT_TRUE(made);
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_NE(out.find("** L4000 (-) Internal error : (7841)"), std::string::npos) << out;
        EXPECT_NE(out.find("Illegal position\" / \"editSectionTable()\""), std::string::npos) << out;
    }
}

// The fields the link model keeps of the listed symbols, filled in the order
// of the symbol list (which need not be the order of the symbols' addresses)
// and ordered once: each symbol finds its own fields, a symbol without any
// finds none.
TEST_F(OBMapChecksTest, KeptFieldsAreFoundForTheirOwnSymbolAlone) {
    // Stand-ins for symbols: only their addresses are compared.
    char places[6] = {};
    auto symbol = [&](int k) { return reinterpret_cast<const OBSymbol*>(&places[k]); };
    OBMapOptimizerRecords records;
    for (int k : {4, 0, 2, 5}) {
        OBMapOptimizerFields f;
        f.m_count = 10 + k;
        records.m_symbols.emplace_back(symbol(k), f);
    }
    records.order();
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const OBMapOptimizerFields* f = records.find(symbol(k));
        if (k == 1 || k == 3) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->m_count, 10u + k);
    }
}
}  // namespace
