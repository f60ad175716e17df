// The previous map's answers for placement and the link-time optimizer: removal of
// global data symbols, divide points and the placement states of sections, with
// and without a usable previous map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "CM/cm_mainframe.h"
#include "OB/ob_bmap.h"
#include "OB/ob_link.h"

namespace {
class OBBmapServicesTest : public RBTest {};

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Names: "P" 0, "a.obj" 2, "m" 8, "l.lib" 10, "x" 16.  One section P (state 2),
// the deleted symbols given, and one divide record at division 3 for the piece
// of section P of a.obj, or of module m of l.lib.
std::vector<uint8_t> map(uint8_t revision, std::vector<uint32_t> deleted, bool libraryDivide) {
    std::vector<uint8_t> b = {0x7F, 'M', 'A', 'P', 1, revision, 0, 0};
    b.resize(36, '0');
    put32(b, 0), put32(b, 0);  // names, sections: patched
    put32(b, 0), put32(b, 0);  // no globals, no files
    set32(b, 40, static_cast<uint32_t>(b.size()));
    put32(b, 1), put32(b, 0), put32(b, 0x1000), b.insert(b.end(), {2, 6, 0, 0});
    const uint32_t names = static_cast<uint32_t>(b.size());
    set32(b, 36, names);
    const char text[] = "P\0a.obj\0m\0l.lib\0x";
    put32(b, sizeof text);
    for (char c : text) b.push_back(static_cast<uint8_t>(c));
    const uint32_t deletedAt = static_cast<uint32_t>(b.size());
    put32(b, static_cast<uint32_t>(deleted.size()));
    for (uint32_t d : deleted) put32(b, d);
    const uint32_t divideAt = static_cast<uint32_t>(b.size());
    put32(b, 1);
    put32(b, 0), put32(b, libraryDivide ? 8 : 2), put32(b, libraryDivide ? 10 : 0xFFFFFFFFu);
    b.insert(b.end(), {0, 0, 0, 0});
    put32(b, 0), put32(b, 3);
    put32(b, 1), put32(b, 44), put32(b, 2), put32(b, 48), put32(b, 3), put32(b, deletedAt), put32(b, 5),
        put32(b, divideAt), put32(b, 4);
    return b;
}

struct Model {
    Model() {
        model.m_elfHeader.m_machine = 42;
        uint32_t name = static_cast<uint32_t>(model.m_sectionNames.addString("P"));
        OBModule* object = new OBModule("a.obj");
        object->setFileName("a.obj");
        OBModule* member = new OBModule("m");
        member->setFileName("l.lib");
        member->m_fileType = FT_LIB;
        member->m_libraryFileName = "l.lib";
        CMPosition modules[2] = {model.m_modules.add(object), model.m_modules.add(member)};
        for (int i = 0; i < 2; ++i) {
            OBSectionInfo info;
            info.m_name = name;
            info.m_address = 0x2000 + 0x100 * static_cast<uint32_t>(i);
            pieces[i] = OBSectionSubList::at(model.m_pieces.create(info));
            pieces[i]->m_module = modules[i];
        }
    }
    OBLinkModel model;
    OBSectionSub* pieces[2] = {};
};
}  // namespace

TEST_F(OBBmapServicesTest, WithoutAPreviousMap) {
    Model m;
    OBMapManageBinary services(m.model);
    EXPECT_EQ(services.mayRemoveMapSymbol(0x11, "x"), 1);
    EXPECT_EQ(services.checkDividePointOneBefore(m.pieces[0]), 1);
    EXPECT_EQ(services.checkDivideAddressOneBefore(m.pieces[0], 3), 0);
    EXPECT_EQ(services.checkSectionContinuous("P"), 0xFF);
    EXPECT_EQ(flushed(), "");
}

TEST_F(OBBmapServicesTest, DeletedSymbols) {
    struct Case {
        const char* m_what;
        uint8_t m_revision;
        std::vector<uint32_t> m_deleted;
        uint8_t m_info;
        const char* m_name;
        int m_may;
    };
    const std::vector<Case> cases = {
        {"a global object the previous link removed", 4, {16}, 0x11, "x", 1},
        {"a global object it kept", 4, {16}, 0x11, "P", 0},
        {"an empty deleted-symbol block keeps every global object", 4, {}, 0x11, "x", 0},
        {"a global function may always go", 4, {}, 0x12, "x", 1},
        {"a local object may always go", 4, {}, 0x01, "x", 1},
        {"revision 2 has the deleted symbols", 2, {16}, 0x11, "P", 0},
        {"before revision 2 the map is no guide", 1, {}, 0x11, "P", 1},
    };
    for (const Case& c : cases) {
        Model m;
        OBMapManageBinary services(m.model);
        services.usePreviousMap(map(c.m_revision, c.m_deleted, false));
        EXPECT_EQ(services.mayRemoveMapSymbol(c.m_info, c.m_name), c.m_may) << c.m_what;
    }
}

TEST_F(OBBmapServicesTest, DividePointsAndSections) {
    Model m;
    OBMapManageBinary services(m.model);
    services.usePreviousMap(map(4, {}, false));
    // The record names a.obj: the library member of the same section is not it.
    EXPECT_EQ(services.checkDividePointOneBefore(m.pieces[0]), 1);
    EXPECT_EQ(services.checkDividePointOneBefore(m.pieces[1]), 0);
    // Division 3 was at a.obj's piece (0x2000); a division without a record is free.
    OBSectionInfo before;
    before.m_address = 0x1000;
    OBSectionSub early(before);
    EXPECT_EQ(services.checkDivideAddressOneBefore(&early, 3), 1);
    EXPECT_EQ(services.checkDivideAddressOneBefore(m.pieces[1], 3), 0);
    EXPECT_EQ(services.checkDivideAddressOneBefore(m.pieces[1], 7), 1);
    EXPECT_EQ(services.checkSectionContinuous("P"), 2);
    EXPECT_EQ(services.checkSectionContinuous("Q"), 0xFF);

    OBMapManageBinary library(m.model);
    library.usePreviousMap(map(4, {}, true));
    EXPECT_EQ(library.checkDividePointOneBefore(m.pieces[0]), 0);
    EXPECT_EQ(library.checkDividePointOneBefore(m.pieces[1]), 1);
    // Revision 3 keeps no divide records.
    OBMapManageBinary older(m.model);
    older.usePreviousMap(map(3, {}, false));
    EXPECT_EQ(older.checkDividePointOneBefore(m.pieces[1]), 1);
    EXPECT_EQ(older.checkDivideAddressOneBefore(m.pieces[1], 3), 0);
    EXPECT_EQ(flushed(), "");

    // A question without its piece or name is an internal error, which ends the run.
    testing::internal::CaptureStdout();
    EXPECT_THROW(services.checkDividePointOneBefore(nullptr), RBExit);
    std::string errors = testing::internal::GetCapturedStdout();
    errors += flushed();
    EXPECT_NE(errors.find("(7814)"), std::string::npos) << errors;
}

// The symbols the optimizer deletes go into the deleted-symbol block of the
// link's map, where the next link finds them.
TEST_F(OBBmapServicesTest, DeletedSymbolsGoIntoTheMap) {
    OBMapManageBinary::deletedSymbolInfo().clear();
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
        OBMapManageBinary::addDeleteSymbolInfo(0x11, nullptr);
    } catch (const RBExit&) {
        ended = true;
    }
    CMMessage::instance().flushMessage();
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    EXPECT_NE(text.find("(7816)"), std::string::npos) << text;
    EXPECT_EQ(OBMapManageBinary::addDeleteSymbolInfo(0x11, "_gone"), 1);
    EXPECT_EQ(OBMapManageBinary::addDeleteSymbolInfo(0x12, "_dead"), 1);
    CMMainFrame frame;  // the commands the map asks
    Model m;
    OBMapManageBinary map(m.model);
    ASSERT_TRUE(map.buildBinaryMap());
    OBMapManageBinary::View v;
    ASSERT_TRUE(v.read(map.m_image));
    EXPECT_EQ(v.m_deleted, (std::vector<std::string>{"_gone", "_dead"}));
    OBMapManageBinary::deletedSymbolInfo().clear();
}

// The division points placement records go into the divide block of the link's
// map, each name once in the names pool, and the next link's reader finds them.
TEST_F(OBBmapServicesTest, DividePointsGoIntoTheMap) {
    CMMainFrame frame;  // the commands the map asks
    Model m;
    OBMapManageBinary map(m.model);
    EXPECT_EQ(map.registerDivideNode(m.pieces[0], 0xFF), 1);
    EXPECT_EQ(map.registerDivideNode(m.pieces[1], 0x1FF), 1);
    EXPECT_EQ(map.registerDivideNode(m.pieces[0], 0x2FF), 1);
    ASSERT_TRUE(map.buildBinaryMap());
    const std::string pool(map.m_names.begin(), map.m_names.end());
    EXPECT_EQ(pool.substr(0, 16), std::string("P\0a.obj\0m\0l.lib\0", 16));
    OBMapManageBinary::View v;
    ASSERT_TRUE(v.read(map.m_image));
    ASSERT_EQ(v.m_divides.size(), 3u);
    const OBMapManageBinary::View::Divide& object = v.m_divides[0];
    EXPECT_EQ(object.m_section, "P");
    EXPECT_EQ(object.m_second, "a.obj");
    EXPECT_FALSE(object.m_hasThird);
    EXPECT_EQ(object.m_flag, 0);
    EXPECT_EQ(object.m_position, 0xFFu);
    const OBMapManageBinary::View::Divide& member = v.m_divides[1];
    EXPECT_EQ(member.m_second, "m");
    EXPECT_TRUE(member.m_hasThird);
    EXPECT_EQ(member.m_third, "l.lib");
    EXPECT_EQ(member.m_position, 0x1FFu);
    EXPECT_EQ(v.m_divides[2].m_position, 0x2FFu);

    OBMapManageBinary next(m.model);
    next.usePreviousMap(map.m_image);
    EXPECT_EQ(next.checkDividePointOneBefore(m.pieces[0]), 1);
    EXPECT_EQ(next.checkDividePointOneBefore(m.pieces[1]), 1);
    EXPECT_EQ(flushed(), "");

    testing::internal::CaptureStdout();
    EXPECT_THROW(map.registerDivideNode(nullptr, 0), RBExit);
    std::string errors = testing::internal::GetCapturedStdout();
    errors += flushed();
    EXPECT_NE(errors.find("(7814)"), std::string::npos) << errors;
}
