// The room of the commons in the output section ".bss": the pieces that the
// modules of the commons are given there before the symbols are resolved, and
// the placing of one common, which takes the end of its module's piece rounded
// up to its own size; a module that has no piece there is given one at the
// section's end, the section itself (with its section symbol) being made where
// there is none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"

namespace {
class OBCommonTest : public RBFrameTest {};

// A KX link model emptied, with two modules, "other.obj" and "mine.obj".
bool emptyLink(OBLinkModel& model, CMPosition& other, CMPosition& mine) {
    model.clear();
    model.m_elfHeader.m_machine = EM_KX;
    other = model.m_modules.addLinkModule("other.obj", false);
    mine = model.m_modules.addLinkModule("mine.obj", false);
    return other && mine;
}

// An uninitialized section of a name at the end of the section list.
OBSection* addSection(OBLinkModel& model, const char* name) {
    int64_t offset = model.m_sectionNames.addString(name);
    if (offset < 0) return nullptr;
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(offset);
    info.m_type = 8;
    return OBSectionList::at(model.m_sections.create(info, nullptr));
}

// A piece of a module, of a size, at the end of a section; its position in the
// program piece list.
CMPosition addPiece(OBLinkModel& model, OBSection& section, CMPosition module, uint32_t size) {
    OBSectionInfo info;
    info.m_name = section.m_name;
    info.m_type = 8;
    info.m_size = size;
    CMPosition p = model.m_pieces.create(info);
    if (!p) return nullptr;
    OBSectionSub* piece = OBSectionSubList::at(p);
    piece->m_module = module;
    piece->m_owner = &section;
    section.m_pieces.addTail(piece);
    return p;
}

// A global common of a module, of size 4.
OBSymbol* addCommon(OBLinkModel& model, CMPosition module) {
    CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, "c", (STB_GLOBAL << 4) | STT_OBJECT, module, nullptr,
                                                      false);
    if (!p) return nullptr;
    OBSymbol* common = OBSymbolList::at(p);
    common->m_sectionIndex = SHN_COMMON;
    common->m_value = 4;  // its alignment, as a common has it
    common->m_size = 4;
    return common;
}

// The module that the piece of a position of a section's piece list belongs to.
CMPosition moduleOf(CMPosition inSection) { return static_cast<OBSectionSub*>(inSection->m_data)->m_module; }

// The pass that gives the modules of the commons their .bss pieces puts them in
// the output section ".bss", the one the placing of each common looks in: found
// by its name, whatever section symbols name it, and made only where the link
// has none.  A section symbol named .bss of a section of another name does not
// send the pieces there.
TEST_F(OBCommonTest, PiecesForTheCommonsGoToTheSectionNamedBss) {
    struct Case {
        const char* m_what;
        const char* m_existing;  // the section of the other module's piece, null for none
        bool m_sectionSymbol;    // that piece has a section symbol named .bss
        bool m_made;             // a section .bss is made
    };
    const std::vector<Case> cases = {
        {".bss with a section symbol of that name", ".bss", true, false},
        {".bss described by no section symbol of that name", ".bss", false, false},
        {"a section symbol .bss of another section, and no .bss", "Xbss", true, true},
        {"no .bss and no section symbol of that name", "Xbss", false, true},
        {"no section at all", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        OBLinkModel& model = *m_frame->m_model;
        CMPosition other = nullptr, mine = nullptr;
        ASSERT_TRUE(emptyLink(model, other, mine));
        OBSection* existing = c.m_existing ? addSection(model, c.m_existing) : nullptr;
        if (existing) {
            CMPosition piece = addPiece(model, *existing, other, 16);
            ASSERT_NE(piece, nullptr);
            if (c.m_sectionSymbol) {
                CMPosition s = model.m_symbols.insertBeforeSymbol(nullptr, ".bss", (STB_LOCAL << 4) | STT_SECTION,
                                                                  other, piece, false);
                ASSERT_NE(s, nullptr);
                OBSymbolList::at(s)->m_sectionIndex = 1;
            }
        }
        ASSERT_NE(addCommon(model, mine), nullptr);

        auto [out, ended] = runCaptured([&] {
            allocateCommonToBss(model.m_pieces, model.m_sections, model.m_symbols, EM_KX);
        });
        ASSERT_FALSE(ended) << out;
        EXPECT_EQ(out, "");

        EXPECT_EQ(model.m_sections.m_sections.getCount(), (existing ? 1 : 0) + (c.m_made ? 1 : 0));
        OBSection* bss = OBSectionList::at(model.m_sections.findListNoAster(".bss"));
        ASSERT_NE(bss, nullptr);
        EXPECT_EQ(bss == existing, !c.m_made);
        // The new piece leads the section; the other module's stays where it was.
        ASSERT_EQ(bss->m_pieces.getCount(), c.m_made ? 1 : 2);
        EXPECT_EQ(moduleOf(bss->m_pieces.getHeadPosition()), mine);
        if (existing) {
            EXPECT_EQ(moduleOf(existing->m_pieces.getTailPosition()), other);
            if (c.m_made) {
                EXPECT_EQ(existing->m_pieces.getCount(), 1);
            }
        }
    }
    m_frame->m_model->clear();
}

TEST_F(OBCommonTest, CommonTakesItsModulesBssPieceOrIsGivenOne) {
    struct Case {
        const char* m_what;
        bool m_bss;             // the link has a section .bss (holding a piece of another module)
        int64_t m_ownPiece;     // the size of the common's module's piece there, -1 for none
        uint32_t m_value;       // the common's value: its offset in the piece
        uint32_t m_pieces;      // the pieces of .bss after
        bool m_sectionSymbol;   // a section symbol .bss was made
    };
    const std::vector<Case> cases = {
        {"its module's piece, after what the piece holds, rounded to the common's size", true, 6, 8, 2, false},
        {"its module's empty piece", true, 0, 0, 2, false},
        {"a piece given to the module at the end of .bss", true, -1, 0, 2, false},
        {"a .bss made, with its section symbol and the module's piece", false, -1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        OBLinkModel& model = *m_frame->m_model;
        CMPosition other = nullptr, mine = nullptr;
        ASSERT_TRUE(emptyLink(model, other, mine));
        if (c.m_bss) {
            OBSection* bss = addSection(model, ".bss");
            ASSERT_NE(bss, nullptr);
            ASSERT_NE(addPiece(model, *bss, other, 16), nullptr);
            if (c.m_ownPiece >= 0) {
                ASSERT_NE(addPiece(model, *bss, mine, static_cast<uint32_t>(c.m_ownPiece)), nullptr);
            }
        }
        OBSymbol* common = addCommon(model, mine);
        ASSERT_NE(common, nullptr);

        auto [out, ended] = runCaptured([&] { EXPECT_TRUE(model.m_symbols.allocateCommonSymbol(*common)); });
        ASSERT_FALSE(ended) << out;
        EXPECT_EQ(out, "");

        OBSection* bss = OBSectionList::at(model.m_sections.findListNoAster(".bss"));
        ASSERT_NE(bss, nullptr);
        EXPECT_EQ(model.m_sections.m_sections.getCount(), 1);
        EXPECT_EQ(bss->m_pieces.getCount(), static_cast<int>(c.m_pieces));
        OBSectionSub* piece = OBSectionSubList::at(common->m_piece);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->m_owner, bss);
        EXPECT_EQ(piece->m_module, mine);
        if (c.m_ownPiece < 0) {
            EXPECT_EQ(static_cast<OBSectionSub*>(bss->m_pieces.getTailPosition()->m_data), piece);
        }
        EXPECT_EQ(common->m_sectionIndex, 1);
        EXPECT_EQ(common->m_sectionKind, 0);
        EXPECT_EQ(common->m_value, c.m_value);
        EXPECT_EQ(piece->m_size, c.m_value + 4);

        OBSymbolHashSub e = model.m_symbols.findSymbol(3, ".bss");
        EXPECT_EQ(static_cast<bool>(e), c.m_sectionSymbol);
        if (e) {
            const OBSymbol* section = OBSymbolList::at(e.position());
            EXPECT_EQ(section->type(), STT_SECTION);
            EXPECT_EQ(OBSectionSubList::at(section->m_piece), piece);
            EXPECT_EQ(section->m_module, mine);
        }
    }
    m_frame->m_model->clear();
}

// A common whose room would run its module's piece past the address range is
// the section's overflow, which ends the link in 3100 as a piece too large for
// its section does: the piece keeps its size and the common stays unplaced,
// where the piece's size wrapped and the common came out over the start of the
// address range.
TEST_F(OBCommonTest, CommonPastTheAddressRangeIsTheSectionsOverflow) {
    struct Case {
        uint32_t m_ownPiece;  // the size of the common's module's piece, the common of size 4 behind it
        bool m_placed;
    };
    for (const Case& c : std::vector<Case>{{0xFFFFFFF8u, true}, {0xFFFFFFFCu, false}, {0xFFFFFFFEu, false}}) {
        SCOPED_TRACE(c.m_ownPiece);
        OBLinkModel& model = *m_frame->m_model;
        CMPosition other = nullptr, mine = nullptr;
        ASSERT_TRUE(emptyLink(model, other, mine));
        OBSection* bss = addSection(model, ".bss");
        ASSERT_NE(bss, nullptr);
        CMPosition own = addPiece(model, *bss, mine, c.m_ownPiece);
        ASSERT_NE(own, nullptr);
        OBSymbol* common = addCommon(model, mine);
        ASSERT_NE(common, nullptr);

        bool placed = false;
        auto [out, ended] = runCaptured([&] { placed = model.m_symbols.allocateCommonSymbol(*common); });
        EXPECT_EQ(ended, !c.m_placed) << out;
        const OBSectionSub* piece = OBSectionSubList::at(own);
        if (c.m_placed) {
            EXPECT_TRUE(placed);
            EXPECT_EQ(out, "");
            EXPECT_EQ(common->m_value, c.m_ownPiece);
            EXPECT_EQ(piece->m_size, 0xFFFFFFFCu);
            continue;
        }
        EXPECT_NE(out.find("L3100 (F) Section address overflow out of range : \".bss\""), std::string::npos) << out;
        EXPECT_EQ(piece->m_size, c.m_ownPiece);
        EXPECT_EQ(common->m_sectionIndex, SHN_COMMON);
        EXPECT_EQ(common->m_piece.get(), nullptr);
    }
    m_frame->m_model->clear();
}
}  // namespace
