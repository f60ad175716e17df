// The linkage list's guards of the settings and records it is handed: a show set
// or a form that the option checks give only the librarian's list, a CRC whose
// code is not the four digits the list gives it, and an empty node in the
// section list the literal-reference tracer walks.  Each ends the run in its
// internal error before the list file exists; the settings a link, a conversion
// or a strip hands over are listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/tests/cd_test_util.h"
#include "OB/ob_crc.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
class OBMapChecksTest : public CDTest {
protected:
    // The list option asks for "t.map", which is not there yet.
    static void askForList() {
        unlink("t.map");
        CDListCommand* list = cd_listCommand();
        list->m_stored = 1;
        list->m_fileName = "t.map";
    }
};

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
        askForList();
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

TEST_F(OBMapChecksTest, CrcCodeIsListedOnlyInItsTwoBytes) {
    struct Case {
        uint8_t m_size;      // the code size the crc option gives its CCITT code
        uint16_t m_generated;
        bool m_listed;
        const char* m_code;  // the code lines of the list; "" none
    };
    const std::vector<Case> cases = {
        {2, 1, true, "\nCODE    : edcb\nADDRESS : 00002000\n"},
        {4, 1, false, ""},
        {1, 1, false, ""},
        // A conversion that made no CRC lists the heading alone, whatever the size.
        {4, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.m_size) + " generated " + std::to_string(c.m_generated));
        askForList();
        cd_formCommand()->m_form = CD_FORM_HEXADECIMAL;
        CDCrcCommand* option = cd_crcCommand();
        option->m_stored = 1;
        option->m_polynomial = 0;
        option->m_address = 0x2000;
        option->m_crcSize[0] = c.m_size;
        OBLinkModel model;
        OBCrc crc(model, 0xFF);
        crc.m_crc = 0x1234;  // stored uncomplemented: the CCITT code is 0xEDCB
        crc.m_generated = c.m_generated;
        int listed = 0;
        auto [out, ended] = runCaptured([&] { listed = OBMapManage(model).handleList(&crc); });
        EXPECT_EQ(ended, !c.m_listed) << out;
        EXPECT_EQ(out.find("** L4000 (-) Internal error : (7819)") != std::string::npos, !c.m_listed) << out;
        if (!c.m_listed) {
            EXPECT_NE(out.find("Illegal CRC code size \" / \"outCRCcode()\""), std::string::npos) << out;
            EXPECT_NE(access("t.map", F_OK), 0);
            // Past its internal error the list fails, still without its file.
            int past = 1;
            auto [pastOut, pastEnded] = runCaptured(
                [&] { runPastInternalErrors([&] { past = OBMapManage(model).handleList(&crc); }); });
            EXPECT_FALSE(pastEnded) << pastOut;
            EXPECT_EQ(past, 0);
            EXPECT_NE(access("t.map", F_OK), 0);
            continue;
        }
        EXPECT_EQ(listed, 1) << out;
        std::stringstream text;
        text << std::ifstream("t.map").rdbuf();
        const std::string file = text.str();
        const size_t heading = file.find("\n*** CRC Code ***\n");
        ASSERT_NE(heading, std::string::npos) << file;
        EXPECT_EQ(file.find("CODE    :") != std::string::npos, *c.m_code != 0) << file;
        if (*c.m_code) {
            EXPECT_EQ(file.find(c.m_code), heading + 18) << file;
        }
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
    OBSymbol symbols[6];
    auto symbol = [&](int k) { return &symbols[k]; };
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
