// Taking the debugging information out of a loaded link model: the symbols named
// ".debug..." and ".line..." leave the list and every hash, the other symbols stay
// findable, and the debug sections, pieces and relocations are emptied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_ldobj.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
class IOStripTest : public RBTest {};

TEST_F(IOStripTest, DebugInformationLeavesTheModel) {
    CMMainFrame frame;
    OBLinkModel& model = *frame.m_model;
    // A symbol table of five entries: the null symbol, a debug section symbol, a
    // global, a ".line" symbol and a local.
    const char strings[] = "\0.debug_info\0main\0.line_x\0loop";
    const uint32_t names[] = {0, 1, 13, 18, 26};
    const uint8_t infos[] = {0, 3, 0x10, 0, 0};
    std::vector<uint8_t> table(16 * 5, 0);
    for (int i = 0; i < 5; ++i) {
        cm_set4(&table[16 * i], names[i], CM_BIG_ENDIAN);
        table[16 * i + 12] = infos[i];
        cm_set2(&table[16 * i + 14], 0xFFF1, CM_BIG_ENDIAN);  // absolute
    }
    CMPosition first = nullptr;
    ASSERT_TRUE(model.m_symbols.createSymbolList(table.data(), 5, CM_BIG_ENDIAN,
                                                 reinterpret_cast<const uint8_t*>(strings), sizeof strings, nullptr,
                                                 0, nullptr, nullptr, 0, 0, 0, first));
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(".debug_info"));
    info.m_type = 1;
    info.m_pieceKind = 1;
    CMPosition piece = model.m_debugPieces.create(info);
    ASSERT_NE(piece, nullptr);
    model.m_debugSections.create(info, OBSectionSubList::at(piece));
    IOLoadObject loader(model, *frame.m_programRelocations, *frame.m_debugRelocations);
    loader.stripDebugInfo();
    EXPECT_EQ(model.m_symbols.getCount(), 3u);
    EXPECT_FALSE(model.m_symbols.hasName(".debug_info"));
    EXPECT_FALSE(model.m_symbols.hasName(".line_x"));
    OBSymbolHashSub main = model.m_symbols.findSymbol(1, "main");
    ASSERT_TRUE(main);
    EXPECT_STREQ(OBSymbolList::nameOf(main.position()), "main");
    EXPECT_TRUE(model.m_symbols.findSymbol(2, "loop"));
    EXPECT_EQ(model.m_debugSections.getCount(), 0u);
    EXPECT_EQ(model.m_debugPieces.getCount(), 0u);
    EXPECT_EQ(frame.m_debugRelocations->getCount(), 0u);
}
}  // namespace
