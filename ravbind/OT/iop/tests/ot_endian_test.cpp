// The byte-order areas that a unit's information gives its pieces while the
// object loads: the piece's object code takes the order (big-endian data in
// the little-endian code of a big-endian WZ link makes it mixed), the area is
// recorded, and the section sums the orders up; two areas of one kind that
// disagree end the link.  The same pass marks the pieces that hold jump
// tables and registers the reserved areas.  Only WZ and PQ links read them.
#include <string>
#include <tuple>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "OT/iop/tests/ot_damage.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/iop/in_cainf.h"
#include "OB/ob_reserve.h"

namespace {
using Bytes = std::vector<uint8_t>;

void put4(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

// String block "\0P\0D\0X\0": P at 1, D at 3, X (no piece) at 5.
struct Area {
    uint32_t name, offset, size;
    uint8_t order;
};
const uint32_t P = 1, D = 3, X = 5;

// A unit image with the string block (unless left out) and the blocks.
Bytes imageOf(const std::vector<std::pair<uint8_t, Bytes>>& blocks, bool strings = true) {
    Bytes b = {0x7F, 'O', 'P', 'T', 4, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes text = {0, 'P', 0, 'D', 0, 'X', 0};
    std::vector<std::pair<uint8_t, std::pair<uint32_t, uint32_t>>> entries;
    if (strings) {
        entries.push_back({IOP_STRING, {static_cast<uint32_t>(b.size()), static_cast<uint32_t>(text.size())}});
        b.insert(b.end(), text.begin(), text.end());
    }
    for (const auto& [kind, block] : blocks) {
        entries.push_back({kind, {static_cast<uint32_t>(b.size()), static_cast<uint32_t>(block.size())}});
        b.insert(b.end(), block.begin(), block.end());
    }
    Bytes table, header;
    for (auto [kind, place] : entries) {
        table.push_back(0xFF), table.push_back(kind);
        put4(table, place.first), put4(table, place.second);
    }
    put4(header, static_cast<uint32_t>(b.size())), put4(header, static_cast<uint32_t>(entries.size()));
    std::copy(header.begin(), header.end(), b.begin() + 8);
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

// A unit image with the string block (unless left out) and a byte-order block.
Bytes image(const std::vector<Area>& areas, bool strings = true, uint32_t cut = 0) {
    Bytes block;
    for (const Area& a : areas) {
        put4(block, a.name), put4(block, a.offset), put4(block, a.size);
        block.push_back(a.order);
    }
    block.resize(block.size() - cut);
    return imageOf({{IOP_ENDIAN_AREA, block}}, strings);
}

class OTEndianTest : public RBFrameTest {
protected:
    void TearDown() override {
        OBObject::setRangeRule(0, 0);
        RBFrameTest::TearDown();
    }
    // A big-endian link of the machine with a little-endian code section P and
    // a big-endian data section D, 0x40 bytes each; the unit's part of each
    // piece starts at 0x10.
    OBObjectFile* link(uint16_t machine) {
        OBLinkModel& model = *m_frame->m_model;
        model.m_elfHeader.m_machine = machine;
        model.m_elfHeader.m_dataEncoding = CM_BIG_ENDIAN;
        OBObject::setRangeRule(machine, CM_BIG_ENDIAN);
        OBObjectFile* unit = model.m_objectFiles.addObjectFile(0);
        const Bytes zeros(0x40, 0);
        for (auto [name, attribute, mode] : {std::tuple{"P", 6u, OBObject::ORDER_LITTLE}, {"D", 3u, OBObject::ORDER_BIG}}) {
            OBSectionInfo info;
            info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(name));
            info.m_type = 1;
            info.m_attribute = attribute;
            info.m_size = 0x40;
            CMPosition piece = model.m_pieces.create(info);
            OBSectionSubList::at(piece)->m_object = new OBObject(zeros.data(), 0x40, static_cast<uint8_t>(mode));
            model.m_sections.create(info, OBSectionSubList::at(piece));
            unit->setSectSub(piece, 0x10, 0x20);
        }
        return unit;
    }
    OBSectionSub* piece(const char* name) {
        OBLinkModel& model = *m_frame->m_model;
        OBSection* s = OBSectionList::at(model.m_sections.findListNoAster(name));
        return static_cast<OBSectionSub*>(s->m_pieces.getHeadPosition()->m_data);
    }
    // The load pass on the unit: its result, or -2 when the link ended; the
    // messages printed go to m_printed.
    int load(OBObjectFile* unit, const Bytes& information) {
        unit->m_information = information;
        int result;
        testing::internal::CaptureStdout();
        try {
            result = in_setIopAtLoadObject(*m_frame->m_model, unit);
        } catch (const RBExit&) {
            result = -2;
        }
        m_printed = testing::internal::GetCapturedStdout();
        m_printed += flushed();
        return result;
    }
    std::string m_printed;
};

std::vector<uint32_t> ranges(const OBObject* code) {
    std::vector<uint32_t> v;
    for (const OBEndianRange& r : code->getEndianList()) v.insert(v.end(), {r.m_start, r.m_end, r.m_order});
    return v;
}

TEST_F(OTEndianTest, AreasSetTheOrdersOfPiecesAndSections) {
    struct Case {
        const char* name;
        std::vector<Area> areas;
        uint8_t codeMode, dataMode;
        std::vector<uint32_t> codeRanges;
        uint8_t codeOrders[3], dataOrders[3];  // sized, whole, resulting
    } cases[] = {
        {"big data in WZ code makes it mixed", {{P, 4, 8, 2}}, OBObject::ORDER_MIX, OBObject::ORDER_BIG,
         {0x14, 0x1B, CM_BIG_ENDIAN}, {2, 0, 2}, {0, 0, 0}},
        {"little code stays little", {{P, 0, 0, 1}}, OBObject::ORDER_LITTLE, OBObject::ORDER_BIG, {}, {0, 1, 1}, {0, 0, 0}},
        {"a whole big piece after a sized little area keeps the little result", {{D, 0, 4, 1}, {D, 0, 0, 2}},
         OBObject::ORDER_LITTLE, OBObject::ORDER_BIG, {}, {0, 0, 0}, {1, 2, 1}},
        {"a sized area after a whole one gives the result", {{D, 0, 0, 2}, {D, 8, 4, 1}}, OBObject::ORDER_LITTLE,
         OBObject::ORDER_LITTLE, {}, {0, 0, 0}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renewFrame();
        OBObjectFile* unit = link(173);
        EXPECT_EQ(load(unit, image(c.areas)), 0);
        EXPECT_EQ(m_printed, "");
        OBSectionSub *code = piece("P"), *data = piece("D");
        EXPECT_EQ(code->m_object->getMode(), c.codeMode);
        EXPECT_EQ(data->m_object->getMode(), c.dataMode);
        EXPECT_EQ(ranges(code->m_object), c.codeRanges);
        const OBSection *p = code->m_owner, *d = data->m_owner;
        EXPECT_EQ((std::vector<int>{p->m_sizedOrder, p->m_wholeOrder, p->m_resultOrder}),
                  (std::vector<int>{c.codeOrders[0], c.codeOrders[1], c.codeOrders[2]}));
        EXPECT_EQ((std::vector<int>{d->m_sizedOrder, d->m_wholeOrder, d->m_resultOrder}),
                  (std::vector<int>{c.dataOrders[0], c.dataOrders[1], c.dataOrders[2]}));
    }
}

TEST_F(OTEndianTest, BadBlocksAndOtherLinks) {
    struct Case {
        const char* name;
        uint16_t machine;
        Bytes information;
        int result;
        const char* message;  // in the printed messages; "" for none
    } cases[] = {
        {"two sized orders of one section", 173, image({{D, 0, 4, 1}, {D, 8, 4, 2}}), -2, "L3111"},
        {"a section the unit has no piece of", 173, image({{X, 0, 4, 1}}), -2, "(8011)"},
        {"a record cut short", 173, image({{D, 0, 4, 1}}, true, 1), -2, "(8009)"},
        {"areas without a string block", 117, image({{D, 0, 4, 1}}, false), -2, "(8009)"},
        {"a KX link reads no area", 42, image({{X, 0, 4, 1}}), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renewFrame();
        OBObjectFile* unit = link(c.machine);
        EXPECT_EQ(load(unit, c.information), c.result);
        const std::string& printed = m_printed;
        if (*c.message) {
            EXPECT_NE(withDamageReason(printed).find(c.message), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        EXPECT_EQ(piece("D")->m_object->getMode(), OBObject::ORDER_BIG);
    }
}

// A jump-table block of one record for section P (two entries the pass reads)
// and a reserved area of 4 bytes at 0x100.
Bytes jumpTables(uint32_t section = P, uint32_t cut = 0) {
    Bytes b;
    put4(b, section), put4(b, 2);
    b.resize(b.size() + 24, 0);
    b.resize(b.size() - cut);
    return b;
}
Bytes reservedArea() {
    Bytes b;
    put4(b, 0x100), put4(b, 4);
    b.insert(b.end(), {1, 0, 0, 0});
    return b;
}

TEST_F(OTEndianTest, JumpTableMarksAndReservedAreas) {
    using Areas = std::vector<std::pair<uint32_t, uint32_t>>;
    auto areas = [] {
        Areas v;
        for (const OBReserveArea::Area& a : ob_reserveArea().areas(1)) v.push_back({a.m_address, a.m_size});
        return v;
    };
    struct Case {
        const char* name;
        uint16_t machine;
        Bytes information;
        int result;
        const char* message;  // in the printed messages; "" for none
        bool marked;          // P and its section hold a jump table
        Areas atLoad;         // the reserved areas after the load pass
    } cases[] = {
        {"a PQ unit", 117, imageOf({{IOP_JUMP_TABLE, jumpTables()}, {IOP_RESERVE_AREA, reservedArea()}}), 0, "", true,
         {{0x100, 4}}},
        {"a WZ unit naming a section it has no piece of", 173, imageOf({{IOP_JUMP_TABLE, jumpTables(X)}}), 0, "", false,
         {}},
        {"a record cut short", 117, imageOf({{IOP_JUMP_TABLE, jumpTables(P, 1)}}), -2, "(8009)", false, {}},
        {"jump tables without a string block", 117, imageOf({{IOP_JUMP_TABLE, jumpTables()}}, false), -2, "(8009)",
         false, {}},
        {"reserved areas name no string", 117, imageOf({{IOP_RESERVE_AREA, reservedArea()}}, false), 0, "", false,
         {{0x100, 4}}},
        {"a KX link reads nothing at load", 42,
         imageOf({{IOP_JUMP_TABLE, jumpTables()}, {IOP_RESERVE_AREA, reservedArea()}}), 0, "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renewFrame();
        ob_reserveArea().reset();
        OBObjectFile* unit = link(c.machine);
        EXPECT_EQ(load(unit, c.information), c.result);
        if (*c.message) {
            EXPECT_NE(withDamageReason(m_printed).find(c.message), std::string::npos) << m_printed;
        } else {
            EXPECT_EQ(m_printed, "");
        }
        EXPECT_EQ(piece("P")->m_jumpTable, c.marked ? 1 : 0);
        EXPECT_EQ(piece("P")->m_owner->m_jumpTable, c.marked ? 1 : 0);
        EXPECT_EQ(piece("D")->m_jumpTable, 0);
        EXPECT_EQ(areas(), c.atLoad);
        if (c.result != 0) continue;
        // The core's reading keeps what the load pass found, and reads the
        // other links' units itself.
        EXPECT_TRUE(ob_reserveArea().readObjectFiles(*m_frame->m_model));
        EXPECT_EQ(areas(), (c.machine == 42 ? Areas{{0x100, 4}} : c.atLoad));
    }
    ob_reserveArea().reset();
}
}  // namespace
