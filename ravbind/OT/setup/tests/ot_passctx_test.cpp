// The shared look-ups answer from the link of the context they are handed:
// with the optimizer's own tables holding another relocation list and other
// globals, every answer, insertion and removal is the handed link's, and the
// optimizer's own list is left as it was.
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_reloc.h"
#include "OT/cache/ca_main.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
class OTPassContextTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_relocations = &own;
        add(own, A, 0x40, 7);
        add(handed, A, 0x10, 1);
        add(handed, B, 0x20, 2);
        add(handed, A, 0x30, 3);
        tables.m_relocations = &handed;
    }
    void TearDown() override {
        oc_clearRelocationCaches(ot_testTables());
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    static void add(OBRelocationList& list, CMPosition piece, uint32_t offset, uint8_t type) {
        OBRelocationTerm t;
        t.m_type = type;
        t.m_offset = offset;
        ASSERT_EQ(list.add(piece, &t, 1), 0u);
    }
    static std::vector<uint8_t> types(const OBRelocationList& list) {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < list.getCount(); ++i) v.push_back(list.get(i).term(0).m_type);
        return v;
    }

    CMListNode pieceA{nullptr, nullptr, nullptr}, pieceB{nullptr, nullptr, nullptr};
    CMListNode module{nullptr, nullptr, nullptr};
    CMPosition A = &pieceA, B = &pieceB;
    OBRelocationList own, handed;
    OCLinkTables saved, tables;
    INOptGlobals globals;
};

TEST_F(OTPassContextTest, RelocationLookUpsReadTheHandedList) {
    const OTPassContext link = ot_testPassContext();
    const OTPassContext cx{tables, globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    // Slots and indexes are the handed list's: its third relocation has an
    // index the optimizer's own list of one does not hold.
    const OCRelPos third = oc_relPosAt(cx, 2);
    ASSERT_NE(third, OC_NOREL);
    EXPECT_EQ(oc_relIndex(cx, third), 2u);
    EXPECT_EQ(oc_relIndex(cx, OC_NOREL), 3u);
    EXPECT_EQ(oc_relPosAt(cx, 3), OC_NOREL);
    EXPECT_EQ(oc_relIndex(cx, third), oc_relIndex(&handed, third));
    // B's first relocation from the head, and A's from a place behind it.
    EXPECT_EQ(oc_relIndex(cx, oc_firstRelocationOfPiece(tables, B, OC_NOREL)), 1u);
    EXPECT_EQ(oc_relIndex(cx, oc_firstRelocationOfPiece(tables, A, third)), 2u);
    // An insertion goes into the handed list in its piece's offset order, a
    // removal comes out of it.
    OBRelocationTerm t;
    t.m_type = 9;
    t.m_offset = 0x20;
    const OCRelPos made = oc_make_reltbl(cx, &module, A, 0x20, &t, 1, 0);
    ASSERT_NE(made, OC_NOREL);
    EXPECT_EQ(types(handed), (std::vector<uint8_t>{1, 9, 2, 3}));
    oc_remove_reltbl(cx, third);
    EXPECT_EQ(types(handed), (std::vector<uint8_t>{1, 9, 2}));
    EXPECT_EQ(types(own), std::vector<uint8_t>{7});
}

TEST_F(OTPassContextTest, SettingsAreTheHandedGlobals) {
    const OTPassContext link = ot_testPassContext();
    const OTPassContext cx{tables, globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    const uint32_t process = ot_testGlobals().m_spaceLimit;
    for (uint32_t limit : {0xFFFFu, 0xFFFFFu, 0xFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(limit);
        globals.m_spaceLimit = limit;
        EXPECT_EQ(oc_mapSettings(cx).spaceLimit, limit);
        EXPECT_EQ(ot_testGlobals().m_spaceLimit, process);
    }
}
}  // namespace
