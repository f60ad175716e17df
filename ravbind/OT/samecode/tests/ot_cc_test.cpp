// The common-code pass's decisions that need no linked program: two blocks
// of equal bytes are one code only when every relocation of both tables
// agrees; code that uses the stack pointer is never unified; with the
// same-section flag a master's occurrences stay in its output section.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/samecode/cc_main.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTCCTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        cc_clear_tables(ot_testPassContext());
        ot_testPassContext().sameCode.sameSize = 16;
    }
    void TearDown() override {
        for (CC_SETRLS** t : {&ot_testPassContext().sameCode.cc_base_rls, &ot_testPassContext().sameCode.cc_next_rls}) {
            cc_free_setrls(*t);
            *t = nullptr;
        }
        relocations.deleteAll();
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    // A symbol of a name and binding (1 global, 0 local).
    CMPosition symbol(const char* name, uint8_t binding) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, uint8_t(binding << 4 | 1), &moduleNode,
                                                           &pieceNode, false);
        OBSymbolList::at(p)->m_sectionIndex = 1;
        return p;
    }
    // A relocation of the piece naming a symbol (type 0x31: the field is 1
    // byte into its instruction), and its place.
    OCRelPos relocation(CMPosition s, uint32_t offset, int32_t addend = 0) {
        OBRelocationTerm t;
        t.m_symbol = s;
        t.m_type = 0x31;
        t.m_offset = offset;
        t.m_addend = addend;
        EXPECT_EQ(relocations.add(&pieceNode, &t, 1), 0u);
        return oc_relPosAt(ot_testPassContext(), relocations.getCount() - 1);
    }
    static CC_SETRLS* table(const std::vector<std::pair<OCRelPos, uint32_t>>& entries) {
        if (entries.empty()) return nullptr;
        auto* t = static_cast<CC_SETRLS*>(std::calloc(1, sizeof(CC_SETRLS)));
        t->entries = static_cast<CC_SETRLS_ENTRY*>(std::calloc(entries.size(), sizeof(CC_SETRLS_ENTRY)));
        for (const auto& [rel, offset] : entries) t->entries[t->count++] = {rel, offset};
        t->capacity = t->count;
        return t;
    }
    OCLinkTables saved;
    OBLinkModel model;
    OBRelocationList relocations;
    CMListNode moduleNode{nullptr, nullptr, nullptr}, pieceNode{nullptr, nullptr, nullptr};
};

TEST_F(OTCCTest, RelocationsOfBothBlocksDecide) {
    CMPosition ga = symbol("_ga", 1), gaOther = symbol("_ga", 1), gb = symbol("_gb", 1);
    CMPosition sa = symbol("_s", 0), sb = symbol("_s", 0);
    struct Case {
        const char* name;
        std::vector<std::pair<OCRelPos, uint32_t>> base, next;
        uint32_t length;
        uint32_t sameSize;
        uint16_t first;
        uint16_t result;
        uint32_t after;
    } cases[] = {
        {"no relocations", {}, {}, 40, 16, 0, 1, 40},
        {"one global name in two units", {{relocation(ga, 9), 8}}, {{relocation(gaOther, 9), 8}}, 40, 16, 0, 1, 40},
        {"equal code naming other symbols", {{relocation(ga, 21), 20}}, {{relocation(gb, 21), 20}}, 40, 16, 0, 0, 40},
        {"other symbols, first match shrinks", {{relocation(ga, 21), 20}}, {{relocation(gb, 21), 20}}, 40, 16, 1, 1, 20},
        {"other symbols, first match too short", {{relocation(ga, 21), 20}}, {{relocation(gb, 21), 20}}, 40, 30, 1, 0, 40},
        {"other addends", {{relocation(ga, 21, 4), 20}}, {{relocation(ga, 21, 8), 20}}, 40, 16, 0, 0, 40},
        {"statics of one name in two units", {{relocation(sa, 21), 20}}, {{relocation(sb, 21), 20}}, 40, 16, 1, 1, 20},
        {"one block without, first match", {}, {{relocation(ga, 21), 20}}, 40, 16, 1, 1, 20},
        {"one block without, too short", {}, {{relocation(ga, 21), 20}}, 40, 30, 1, 0, 40},
        {"one block without, master exists", {}, {{relocation(ga, 21), 20}}, 40, 16, 0, 0, 40},
        {"other offsets", {{relocation(ga, 17), 16}}, {{relocation(ga, 21), 20}}, 40, 16, 1, 1, 16},
        {"a relocation at the length or beyond", {}, {{relocation(gb, 41), 40}}, 40, 16, 0, 1, 40},
        // The second relocation of the base has no partner: the two differ
        // from there on, even when the first pair agrees.
        {"an unpaired relocation", {{relocation(ga, 9), 8}, {relocation(gb, 25), 24}}, {{relocation(ga, 9), 8}}, 40, 16, 0,
         0, 40},
        {"an unpaired relocation, first match", {{relocation(ga, 9), 8}, {relocation(gb, 25), 24}},
         {{relocation(ga, 9), 8}}, 40, 16, 1, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testPassContext().sameCode.sameSize = c.sameSize;
        ot_testPassContext().sameCode.cc_base_rls = table(c.base);
        ot_testPassContext().sameCode.cc_next_rls = table(c.next);
        uint32_t length = c.length;
        EXPECT_EQ(cc_cmp_reltbl(ot_testPassContext(), &length, c.first), c.result);
        EXPECT_EQ(length, c.after);
        for (CC_SETRLS** t : {&ot_testPassContext().sameCode.cc_base_rls, &ot_testPassContext().sameCode.cc_next_rls}) {
            cc_free_setrls(*t);
            *t = nullptr;
        }
    }
}

TEST_F(OTCCTest, StackAccessIsNeverCommonCode) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint16_t stack;
    } cases[] = {
        {"registers only", {0x3DCC, 0x2CEA, 0x62B3, 0x4208, 0x4221}, 0},
        {"a long store through R15 with pre-decrement", {0x3DCC, 0x2F16, 0x4221}, 1},
        {"a load from the stack", {0x62B3, 0x60F2}, 1},
        {"R15 as a move's source", {0x63F3}, 1},
        {"a 32-bit instruction's second word is not examined", {0x0100, 0xF0FF, 0x3DCC}, 0},
        {"the word behind a 32-bit instruction is", {0x0100, 0xF0FF, 0x2F16}, 1},
        {"a PC-relative load names no register of the stack", {0xD0FF, 0x9E10}, 0},
        {"a GBR-relative access is not one", {0xC5FF}, 0},
    };
    for (const Case& c : cases)
        for (bool little : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (little ? " (little-endian)" : ""));
            std::vector<uint8_t> bytes;
            for (uint16_t w : c.words) {
                uint8_t hi = uint8_t(w >> 8), lo = uint8_t(w);
                bytes.push_back(little ? lo : hi);
                bytes.push_back(little ? hi : lo);
            }
            EXPECT_EQ(cc_stackcode_check_bytes(bytes.data(), uint32_t(bytes.size()), little), c.stack);
        }
}

// The overlay check of a master: an occurrence in another output section
// keeps the master from being made only while the same-section flag is set.
TEST_F(OTCCTest, SameSectionOnlyKeepsOccurrencesInTheMastersSection) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info), b = model.m_pieces.create(info), a2 = model.m_pieces.create(info);
    OBSection one(info), two(info);
    OBSectionSubList::at(a)->m_owner = &one;
    OBSectionSubList::at(a2)->m_owner = &one;
    OBSectionSubList::at(b)->m_owner = &two;
    COMCODE second{}, first{};
    first.cmn_subtblno = a2;
    first.cmn_nextp = &second;
    second.cmn_subtblno = b;
    ot_testPassContext().sameCode.cc_same_section_only = 0;
    EXPECT_EQ(cc_overlay_check(ot_testPassContext(), a, &first), 1);
    ot_testPassContext().sameCode.cc_same_section_only = 1;
    EXPECT_EQ(cc_overlay_check(ot_testPassContext(), a, &first), 0);
    second.cmn_subtblno = a;
    EXPECT_EQ(cc_overlay_check(ot_testPassContext(), a, &first), 1);
}
// The same-section flag needs all three: the KX family, cachesize with both
// values, and a profile read.
TEST_F(OTCCTest, SameSectionOnlyWhenTheCachePassWillRun) {
    CMMainFrame frame;
    auto* cache = static_cast<CDCachesizeCommand*>(getCommandByID(CD_CMD_CACHESIZE));
    INOptGlobals& g = ot_testGlobals();
    const INOptGlobals saved = g;
    struct Case {
        const char* name;
        uint32_t cpu;
        uint16_t stored;
        uint32_t size, alignment;
        uint16_t profile;
        uint16_t wanted;
    } cases[] = {
        {"KX, cachesize and profile", 0x20, 1, 0x2000, 0x20, 1, 1},
        {"the other KX kind", 0x40, 1, 0x2000, 0x20, 1, 1},
        {"VN", 0x01, 1, 0x2000, 0x20, 1, 0},
        {"no cachesize", 0x20, 0, 0x2000, 0x20, 1, 0},
        {"no size", 0x20, 1, 0, 0x20, 1, 0},
        {"no line size", 0x20, 1, 0x2000, 0, 1, 0},
        {"no profile", 0x20, 1, 0x2000, 0x20, 0, 0},
        {"a profile not read whole", 0x20, 1, 0x2000, 0x20, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.m_cpuMode = c.cpu;
        g.m_profileLoaded = c.profile;
        cache->m_stored = c.stored;
        cache->m_size = c.size;
        cache->m_alignment = c.alignment;
        EXPECT_EQ(cc_same_section_wanted(ot_testPassContext()), c.wanted);
    }
    cache->m_stored = 0;
    g = saved;
}

// The master's relocations by offset: the first at an offset, and the other
// one at that offset when an instruction has two relocated fields.
TEST_F(OTCCTest, MasterRelocationsAtAnOffset) {
    CMPosition s = symbol("_s", 1), t = symbol("_t", 1);
    OCRelPos r4 = relocation(s, 4), r4b = relocation(t, 4), r8 = relocation(s, 8);
    MSTCODE m{};
    m.mst_rlstblp = table({{r4, 4}, {r4b, 4}, {r8, 8}});
    struct Case {
        uint32_t offset;
        OCRelPos first, given, second;
    } cases[] = {
        {0, OC_NOREL, r4, OC_NOREL},  // before every entry
        {4, r4, r4, r4b},             // two at one offset
        {4, r4, r4b, r4},             // asked with the second, the first is the other
        {6, OC_NOREL, r4, OC_NOREL},  // between entries
        {8, r8, r8, OC_NOREL},        // one alone
        {12, OC_NOREL, r8, OC_NOREL}, // behind the last
        {4, r4, OC_NOREL, OC_NOREL},  // no relocation given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        EXPECT_EQ(cc_relrls_offchk(&m, c.offset), c.first);
        EXPECT_EQ(cc_relrls_offchk_2(c.given, &m, c.offset), c.second);
    }
    cc_free_setrls(m.mst_rlstblp);
    m.mst_rlstblp = nullptr;
    EXPECT_EQ(cc_relrls_offchk_2(r4, &m, 4), OC_NOREL);
}
}  // namespace
