// Names of the sections the optimizer creates, and the re-layout of such a
// section's pieces with its start group's size.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/varaccess/fa_acopt.h"

// Points the shared test tables at a link model of its own and puts tables and globals back
// afterwards, so a test can change modes, counters and sections freely. OCMakeSctTest below builds
// its modules and units on top of this.
class OCSctTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // Copied before m_model is redirected. The model is a member and dies with the fixture, so
        // a pointer to it must not stay in the tables.
        saved = ot_testTables();
        savedGlobals = ot_testGlobals();
        ot_testTables().m_model = &model;
        // The names are numbered from this counter; with 0 the first name of a test ends in _OPT1
        // whatever ran before.
        oc_sctNameCounter(ot_testTables()) = 0;
    }
    void TearDown() override {
        ot_testTables() = saved;
        ot_testGlobals() = savedGlobals;
        // The start list lies outside the fixture, so groups left in it would be found by the next
        // test.
        ob_startList().removeAllGroups();
        RBTest::TearDown();
    }
    // Makes a section that does nothing but take a name. The name goes into the model's string
    // table and the section keeps its offset there; no piece is needed for the name to count as
    // taken.
    void addSection(const char* name) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(name));
        info.m_type = 1;
        model.m_sections.create(info, nullptr);
    }
    OBLinkModel model;
    OCLinkTables saved;
    INOptGlobals savedGlobals;
};

TEST_F(OCSctTest, NamesAreFreeInTheLink) {
    ot_testGlobals().m_cpuMode = 0x02;
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x14), "ABS16B_OPT1");
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x14), "ABS16B_OPT1")
        << "the number moves on only when the name is taken";
    // With the counter at 0 the name ending in 1 is tried first. It is now taken, so the counter
    // moves to 1 and the name ends in 2.
    addSection("ABS16B_OPT1");
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x14), "ABS16B_OPT2");
    EXPECT_EQ(oc_sctNameCounter(ot_testTables()), 1u);
    // ABS8B_OPT1 would be free, but the counter is shared by the kinds of sections and never steps
    // back for another kind.
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x12), "ABS8B_OPT2");
    // In these rows the low half of the flags picks the area (4 gives ABS16, 2 gives ABS8, 1 and 8
    // give INDIRECT) and the high half the letter (4 gives C, 0 and 5 give P). The calls above add
    // 1 for B.
    struct Case {
        uint8_t flags;
        const char* name;
    } cases[] = {{0x44, "ABS16C_OPT2"}, {0x04, "ABS16P_OPT2"}, {0x54, "ABS16P_OPT2"}, {0x42, "ABS8C_OPT2"},
                 {0x41, "INDIRECT_OPT2"}, {0x48, "INDIRECT_OPT2"}};
    for (const Case& c : cases)
        EXPECT_STREQ(oc_mksctname(ot_testPassContext(), c.flags), c.name) << std::hex << int{c.flags};
    addSection("INDIRECT_OPT2");
    addSection("INDIRECT_OPT3");
    // The counter stands at 1, so 2 and 3 are tried and found taken before 4 is free.
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x41), "INDIRECT_OPT4");
}

// Each link numbers the sections its passes make from its own first and keeps
// its own made piece and edit state; its list reset starts them all again.
TEST_F(OCSctTest, EachLinkNumbersItsSectionsFromItsOwnStart) {
    ot_testGlobals().m_cpuMode = 0x02;
    OBLinkModel otherModel;
    OCLinkTables other;
    other.m_model = &otherModel;
    INOptGlobals globals = ot_testGlobals();
    INReaderState reader;
    OTPassStates passes;
    // The second context has tables, pass states and a reader of its own and works on a copy of
    // the globals, so whatever the two links still shared would show up in the names below.
    const OTPassContext second = ot_passContext(other, globals, passes, reader);
    addSection("ABS16B_OPT1");
    addSection("ABS16B_OPT2");
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x14), "ABS16B_OPT3");
    EXPECT_STREQ(oc_mksctname(second, 0x14), "ABS16B_OPT1") << "the first link's names do not move the second's";
    EXPECT_EQ(oc_sctNameCounter(ot_testTables()), 2u);
    EXPECT_EQ(oc_sctNameCounter(other), 0u);
    // The piece has no content; the tests need only a position that is not null, to tell a kept
    // piece from a cleared one.
    oc_madeSectionPiece(ot_testTables()) = model.m_pieces.create(OBSectionInfo{});
    OCUpdateContext& first = oc_updateContext(ot_testTables());
    // These three marks are summed below, so one mark left set is enough to fail the check after
    // the reset.
    first.insertAtSymbolStart = first.displacementRecheckPending = first.symbolDeletion = 1;
    EXPECT_EQ(oc_madeSectionPiece(other), nullptr);
    EXPECT_EQ(oc_updateContext(other).symbolDeletion, 0);

    oc_madeSectionPiece(other) = otherModel.m_pieces.create(OBSectionInfo{});
    in_resetOptLists(ot_testTables());
    EXPECT_EQ(oc_sctNameCounter(ot_testTables()), 0u);
    EXPECT_EQ(oc_madeSectionPiece(ot_testTables()), nullptr);
    // Asked for again instead of reading through the reference taken before, so the check also
    // holds if the reset puts a new object in place.
    const OCUpdateContext& edit = oc_updateContext(ot_testTables());
    EXPECT_EQ(edit.insertAtSymbolStart + edit.displacementRecheckPending + edit.symbolDeletion, 0);
    EXPECT_NE(oc_madeSectionPiece(other), nullptr) << "another link's reset is not this link's";
    // The counter is back at 0 and ABS8B_OPT1 is free, although the sections added above have
    // taken the first two ABS16B names.
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x12), "ABS8B_OPT1");
}

// The names of the update context's members that hold something: none at
// the start of a link.
std::vector<std::string> heldUpdateState(const OCUpdateContext& u) {
    std::vector<std::string> held;
    // The names are added in the order of the calls below. The test compares whole vectors, so its
    // own list has to keep the same order, and a new member of the context needs an entry in both.
    auto note = [&](bool set, const char* name) {
        if (set) held.push_back(name);
    };
    // An edit counts as held if a single one of its fields is set, so a reset that forgets one
    // field is noticed.
    auto edit = [](const OCConstantEdit& e) {
        return e.piece || e.offset || e.start || e.size || e.kind || e.flags || e.record;
    };
    note(u.insertAtSymbolStart, "insertAtSymbolStart");
    note(u.displacementRecheckPending, "displacementRecheckPending");
    note(u.symbolDeletion, "symbolDeletion");
    note(edit(u.literalConstantEdit), "literalConstantEdit");
    note(edit(u.sectionConstantEdit), "sectionConstantEdit");
    note(u.unrefPassRunning, "unrefPassRunning");
    note(u.deletionDriverMark, "deletionDriverMark");
    note(u.runningStackOffsets.oldOffset || u.runningStackOffsets.newOffset, "runningStackOffsets");
    const OCRelocationRemovalRequest& r = u.relocationRemovalRequest;
    note(r.active || r.start || r.length || r.odd, "relocationRemovalRequest");
    note(u.containingFunction, "containingFunction");
    note(u.symbolSizeChanged, "symbolSizeChanged");
    note(u.symbolBeingDeleted, "symbolBeingDeleted");
    return held;
}

// An update left mid-way (every mark set, an edit recorded, a deletion's
// symbols named): another link's update does not see it, and the next link
// of these tables starts with none of it.
TEST_F(OCSctTest, ASecondLinksUpdateStartsWithNoneOfTheFirstsState) {
    // Serves only as a position that is not null, for the edit and for the two symbol members.
    const CMPosition symbol = model.m_pieces.create(OBSectionInfo{});
    CODCH record{};
    const OCConstantEdit edit{symbol, 0x10, 0x1010, 4, 1, COD_DEL, &record};
    // Sets the members that heldUpdateState looks at, to values other than zero. It is used on two
    // tables, so that one can be reset while the other must keep its state.
    auto leaveMidway = [&](OCUpdateContext& u) {
        u.insertAtSymbolStart = u.displacementRecheckPending = u.symbolDeletion = 1;
        u.literalConstantEdit = u.sectionConstantEdit = edit;
        u.unrefPassRunning = u.deletionDriverMark = 1;
        u.runningStackOffsets = OCRunningStackOffsets{-8, -12};
        u.relocationRemovalRequest = OCRelocationRemovalRequest{1, 0x10, 3, 1};
        u.containingFunction = u.symbolBeingDeleted = symbol;
        u.symbolSizeChanged = 1;
    };
    const std::vector<std::string> all = {
        "insertAtSymbolStart",      "displacementRecheckPending", "symbolDeletion",     "literalConstantEdit",
        "sectionConstantEdit",      "unrefPassRunning",           "deletionDriverMark", "runningStackOffsets",
        "relocationRemovalRequest", "containingFunction",         "symbolSizeChanged",  "symbolBeingDeleted"};
    leaveMidway(oc_updateContext(ot_testTables()));
    // Proves first that the marks are really there and that heldUpdateState sees them. Without
    // this, the empty lists expected below would prove nothing.
    ASSERT_EQ(heldUpdateState(oc_updateContext(ot_testTables())), all);
    OCLinkTables other;
    EXPECT_EQ(heldUpdateState(oc_updateContext(other)), std::vector<std::string>{})
        << "another link's update context is its own";

    leaveMidway(oc_updateContext(other));
    // The start of a link with the same tables has to do the clearing itself; the test calls no
    // separate reset.
    EXPECT_EQ(in_getLinkTables(ot_testPassContext(), &model, nullptr), 0);
    EXPECT_EQ(heldUpdateState(oc_updateContext(ot_testTables())), std::vector<std::string>{})
        << "a new link of the tables starts its update afresh";
    EXPECT_EQ(heldUpdateState(oc_updateContext(other)), all) << "another link's reset is not this link's";
}

TEST_F(OCSctTest, InvalidKindsAreInternalErrors) {
    // The first four rows fail through the flags, under a mode that takes other flags. The last
    // two use 0x12 and 0x41, which gave names under mode 0x02 above, so there it is the cpu mode
    // that refuses them.
    struct Case {
        uint32_t cpu;
        uint8_t flags;
    } cases[] = {{0x02, 0x34}, {0x02, 0x94}, {0x02, 0x10}, {0x02, 0x11}, {0x20, 0x12}, {0x40, 0x41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cpu << " " << int{c.flags});
        ot_testGlobals().m_cpuMode = c.cpu;
        auto [printed, ended] = runCaptured([&] { oc_mksctname(ot_testPassContext(), c.flags); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8900"), std::string::npos) << printed;
        EXPECT_NE(printed.find("sctinf is invalid"), std::string::npos) << printed;
    }
    ot_testGlobals().m_cpuMode = 0x20;
    // Mode 0x20 refused 0x12 above but takes 0x14. The number is still 1, so the failed calls have
    // not moved the counter.
    EXPECT_STREQ(oc_mksctname(ot_testPassContext(), 0x14), "ABS16B_OPT1") << "a KX model takes ABS16 sections";
}

TEST_F(OCSctTest, PiecesAreLaidOutEvenAndTheGroupFollows) {
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString("ABS16B_OPT1"));
    auto section = std::make_unique<OBSection>(info);
    std::vector<std::unique_ptr<OBSectionSub>> pieces;
    // Each start is rounded up to an even offset: 3 bytes end at 3, so the next piece starts at 4;
    // 5 bytes end at 9, so the last starts at 10. The section ends at 10 + 1 = 11, as its end is
    // not rounded.
    for (uint32_t size : {3u, 5u, 1u}) {
        OBSectionInfo p;
        p.m_size = size;
        pieces.push_back(std::make_unique<OBSectionSub>(p));
        section->m_pieces.addTail(pieces.back().get());
    }
    OBStartList& starts = ob_startList();
    CMPosition g = starts.addTailData("ABS16B_OPT1", 0xFF00, 0, 0);
    ASSERT_NE(g, nullptr);
    OBStartManage* group = OBStartList::groupAt(g);
    group->addTailData("P", 0xFE00, 0x20);
    // The record starts with the old size 4, which is already part of the group's 0x24. The
    // re-layout therefore has to add only the difference.
    CMPosition member = group->addTailData("ABS16B_OPT1", 0xFF00, 4);
    OBStartManage::at(member)->m_section = section.get();
    group->m_size = 0x24;
    oc_cal_sctsze(section.get());
    EXPECT_EQ(pieces[0]->m_address, 0u);
    EXPECT_EQ(pieces[1]->m_address, 4u);
    EXPECT_EQ(pieces[2]->m_address, 10u);
    EXPECT_EQ(section->m_size, 11u);
    EXPECT_EQ(OBStartManage::at(member)->m_size, 11u);
    // 0x24 - 4 + 11 = 0x2B: the 0x20 bytes of the other record are kept.
    EXPECT_EQ(group->m_size, 0x2Bu);
    // A section that no start group holds.
    OBSection lost(info);
    // The piece is lent to the second section so that the layout itself succeeds and the error
    // comes from the search in the start list, not from the check for a section without pieces.
    lost.m_pieces.addTail(pieces[0].get());
    auto [printed, ended] = runCaptured([&] { oc_cal_sctsze(&lost); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("New Section not Found in OBStart Class"), std::string::npos) << printed;
    OBSection empty(info);
    std::tie(printed, ended) = runCaptured([&] { oc_cal_sctsze(&empty); });
    EXPECT_NE(printed.find("sub_pos is NULL"), std::string::npos) << printed;
}

TEST_F(OCSctTest, NewSectionsJoinTheGroupTheyContinue) {
    ot_testGlobals().m_cpuMode = 0x102;
    ot_testGlobals().m_spaceLimit = 0xFFFFFF;
    struct Group {
        uint32_t address, size, overlay;
    };
    // A writable section joins if it starts at the group's end or on its last byte: 0x1000 + 0x100
    // = 0x1100 joins and so does 0x10FF, but 0x1102 leaves a gap. In the two window cases the
    // address also equals the group's end, such as 0xFF0000 + 0x8000 = 0xFF8000, yet a new group
    // is needed because a short window begins there.
    struct Case {
        const char* name;
        std::vector<Group> groups;
        uint32_t address;
        uint16_t writable;
        int group;    // the group that holds the section afterwards
        size_t count;  // groups afterwards
    } cases[] = {
        {"a writable section right behind a group joins it", {{0x1000, 0x100, 0}, {0x4000, 0x10, 0}}, 0x1100, 1, 0, 2},
        {"or at the group's last byte", {{0x1000, 0x100, 0}}, 0x10FF, 1, 0, 1},
        {"a constant section gets a group of its own, in order", {{0x1000, 0x100, 0}, {0x4000, 0x10, 0}}, 0x1100, 0,
         1, 3},
        {"a gap behind the group", {{0x1000, 0x100, 0}}, 0x1102, 1, 1, 2},
        {"an overlay group is not continued", {{0x1000, 0x100, 1}}, 0x1100, 1, 1, 2},
        {"the upper 16-bit window starts a group", {{0xFF0000, 0x8000, 0}}, 0xFF8000, 1, 1, 2},
        {"the 8-bit window starts a group", {{0xFFF000, 0xF00, 0}}, 0xFFFF00, 1, 1, 2},
        {"no group at all", {}, 0x200, 1, 0, 1},
        {"in front of the first group", {{0x1000, 0x100, 0}}, 0x200, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBStartList& starts = ob_startList();
        // The cases share the one start list, so the groups and the record of the case before have
        // to go first.
        starts.removeAllGroups();
        for (const Group& g : c.groups) {
            CMPosition p = starts.addTailData("G", g.address, 0, 0);
            OBStartManage* group = OBStartList::groupAt(p);
            // addTailData has already made a first record for the group. Record and group get the
            // same size, since the end of the group is what decides whether a section continues
            // it.
            OBStartManage::at(group->m_records.getHeadPosition())->m_size = g.size;
            group->m_size = g.size;
            group->m_overlayGroup = g.overlay;
        }
        OBSectionInfo info;
        OBSection section(info);
        ASSERT_TRUE(oc_placeNewSection(ot_testPassContext(), &section, "ABS16B_OPT1", c.address, c.writable));
        EXPECT_EQ(section.m_placed, 1);
        ASSERT_EQ(starts.m_groups.getCount(), c.count);
        CMPosition g, r;
        ASSERT_TRUE(starts.findEntry(&section, g, r));
        // The expected number is the group's place in the list after the call, so it also shows
        // whether a new group was put in front of, between or behind the old ones.
        EXPECT_EQ(g, starts.m_groups.findIndex(c.group));
        EXPECT_EQ(OBStartManage::at(r)->m_address, c.address);
        EXPECT_STREQ(OBStartManage::at(r)->m_name.c_str(), "ABS16B_OPT1");
        uint32_t last = 0;
        // The groups have to stay in rising address order; a new one that was simply appended
        // would fail here.
        for (CMPosition p = starts.m_groups.getHeadPosition(); p; p = p->m_next) {
            EXPECT_GE(OBStartList::groupAt(p)->m_address, last);
            last = OBStartList::groupAt(p)->m_address;
        }
        // The section is a local of this turn of the loop, while the record lives on in the start
        // list, so the pointer is cleared before the section goes.
        OBStartManage::at(r)->m_section = nullptr;
    }
}

namespace {
// Two modules: m with the units u0 and u1, n with the unit v; each module
// has one symbol.  A start group at 0x1000 holds a 0x100-byte section.
class OCMakeSctTest : public OCSctTest {
protected:
    void SetUp() override {
        // Has to run first: it gives the tables this fixture's model, which the modules, symbols
        // and units below are added to.
        OCSctTest::SetUp();
        ot_testGlobals().m_cpuMode = 0x104;
        ot_testGlobals().m_spaceLimit = 0xFFFFFF;
        // Both are positions inside a model. A value from an earlier test would point into one
        // that no longer exists.
        oc_madeSectionPiece(ot_testTables()) = nullptr;
        oc_bsecSection(ot_testTables()) = nullptr;
        for (const char* name : {"m", "n"}) {
            CMPosition mp = model.m_modules.add(new OBModule(name));
            CMPosition sp = model.m_symbols.insertBeforeSymbol(nullptr, name, 0x11, mp, nullptr, false);
            // A module's symbols are a run in the model's one symbol list, given by the first
            // position and a count, so the two fields must agree with what was inserted.
            OBModuleList::at(mp)->m_firstSymbol = sp;
            OBModuleList::at(mp)->m_symbolCount = 1;
            modules.push_back(mp);
        }
        for (int k = 0; k < 3; ++k) {
            CMPosition f = model.m_objectFiles.add(0);
            // Units 0 and 1 belong to module m and unit 2 to module n. Unit 1 lacks OBJ_C and so
            // stands for code that was not compiled.
            OBObjectFileList::at(f)->m_module = modules[k == 2 ? 1 : 0];
            auto* m = oc_make<MDL_OPT>();
            m->mdl_inf = k == 1 ? 0 : OBJ_C;
            oc_setMdlOpt(OBObjectFileList::at(f), m);
            files.push_back(f);
        }
        CMPosition g = ob_startList().addTailData("P", 0x1000, 0, 0);
        // The group ends at 0x1000 + 0x100 = 0x1100, the default address of make(), so a writable
        // section made there joins this group.
        OBStartManage::at(OBStartList::groupAt(g)->m_records.getHeadPosition())->m_size = 0x100;
        OBStartList::groupAt(g)->m_size = 0x100;
    }
    // Calls oc_make_sct for one of the three units, without an owning variable. With create set to
    // 1 a section is started; with 0 the space is added to the section made before, which the
    // tables remember. The padding put in front of the new space comes back through the reference.
    CMPosition make(int file, uint32_t size, int create, uint8_t flags, uint16_t& padding, uint32_t address = 0x1100) {
        return oc_make_sct(ot_testPassContext(), files[file], nullptr, "ABS16B_OPT1", address, size, create, flags,
                           &padding, 1);
    }
    static std::vector<std::pair<uint32_t, uint32_t>> records(const OBSectionSub* piece) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        // Each record names its object piece by position, and offset and size are read from there,
        // so the result shows how the section piece is divided between the units.
        for (const SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            auto* o = static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data);
            v.push_back({o->m_offset, o->m_size});
        }
        return v;
    }
    std::vector<CMPosition> modules, files;
};
}  // namespace

TEST_F(OCMakeSctTest, ASectionGrowsByPiecesOfItsUnits) {
    // Starts at a value the call would not give, so the 0 checked below must have been written by
    // it.
    uint16_t padding = 9;
    CMPosition first = make(0, 6, 1, 0x14, padding);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(padding, 0);
    OBSectionSub* piece = SUB_AT(first);
    OBSection* section = piece->m_owner;
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(model.m_sectionNames.getStringPtr(section->m_name), "ABS16B_OPT1");
    EXPECT_EQ(section->m_address, 0x1100u);
    EXPECT_EQ(section->m_type, 8u) << "uninitialised data";
    EXPECT_EQ(section->m_attribute, 3u);
    EXPECT_EQ(section->m_align, 2u);
    EXPECT_EQ(section->m_placed, 1);
    // The section at 0xFFFF00 in the next test, which gets a group of its own, has 0x12 here
    // instead.
    EXPECT_EQ(oc_getSctOpt(section)->sct_opt_inf, 0x08) << "joined the group behind it";
    const SCT_SUB_OPT* r = oc_subOptHead(piece);
    ASSERT_NE(r, nullptr);
    // The flags 0x14 are stored spread out, the high half as 0x1000 and the low half as 4.
    EXPECT_EQ(r->sub_opt_sctinf, 0x1004);
    EXPECT_EQ(r->sub_opt_inf, SUBINF_COMPILER);
    EXPECT_EQ(r->sub_opt_objfil_posp, files[0]);
    EXPECT_EQ(piece->m_module, modules[0]);
    // The section symbol, among the module's symbols.
    const OBModule* mod = OBModuleList::at(modules[0]);
    // One symbol came from the fixture and one is new; a count left at 1 would hide the new symbol
    // from a walk like the one below.
    EXPECT_EQ(mod->m_symbolCount, 2u);
    const OBSymbol* sym = nullptr;
    // The walk is bounded by the count because the list goes on into the symbols of the next
    // module.
    CMPosition at = mod->m_firstSymbol;
    for (uint32_t k = 0; k < mod->m_symbolCount && at; ++k, at = at->m_next)
        if (OBSymbolList::at(at)->type() == 3) sym = OBSymbolList::at(at);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->type(), 3);
    EXPECT_EQ(sym->m_value, 0x1100u);
    EXPECT_EQ(sym->m_piece.get(), first);

    // The same unit: its record grows; an even size behind an odd end gets a padding byte.
    EXPECT_EQ(make(0, 3, 0, 0x14, padding), first);
    EXPECT_EQ(padding, 0);
    EXPECT_EQ(make(0, 2, 0, 0x14, padding), first);
    EXPECT_EQ(padding, 1);
    EXPECT_EQ(piece->m_size, 12u);
    EXPECT_EQ(records(piece), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 12}}));
    // Another unit of the module: a record of its own in the same piece.
    EXPECT_EQ(make(1, 1, 0, 0x14, padding), first);
    EXPECT_EQ(records(piece), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 12}, {12, 1}}));
    EXPECT_EQ(oc_subOptHead(piece)->sub_opt_nexttblp->sub_opt_inf, 0) << "not compiled";
    // A unit of another module: a piece of its own at the even end of the section.
    CMPosition other = make(2, 4, 0, 0x14, padding);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, first);
    EXPECT_EQ(SUB_AT(other)->m_address, 14u);
    EXPECT_EQ(section->m_size, 18u);
    EXPECT_EQ(section->m_pieces.getCount(), 2u);
    CMPosition g, m;
    ASSERT_TRUE(ob_startList().findEntry(section, g, m));
    EXPECT_EQ(OBStartManage::at(m)->m_size, 18u);
    EXPECT_EQ(OBStartList::groupAt(g)->m_size, 0x112u);
    // Its module's later space goes to that piece.
    EXPECT_EQ(make(2, 2, 0, 0x14, padding), other);
    EXPECT_EQ(section->m_size, 20u);
}

TEST_F(OCMakeSctTest, ASectionOfItsOwnAndBadParameters) {
    uint16_t padding = 0;
    // 0xFFFF00 begins the 8-bit window of the 24-bit space and 0x42 asks for a constant section
    // there, so it cannot continue the group at 0x1000.
    CMPosition p = make(0, 4, 1, 0x42, padding, 0xFFFF00);
    ASSERT_NE(p, nullptr);
    OBSection* section = SUB_AT(p)->m_owner;
    EXPECT_EQ(oc_getSctOpt(section)->sct_opt_inf, 0x12) << "an ABS8 section with a group of its own";
    EXPECT_EQ(section->m_type, 1u);
    EXPECT_EQ(oc_subOptHead(SUB_AT(p))->sub_opt_sctinf, 0x4003);
    EXPECT_NE(SUB_AT(p)->m_object, nullptr) << "a constant piece has its object code";
    EXPECT_EQ(ob_startList().m_groups.getCount(), 2u);
    // Each row breaks one argument and leaves the others valid: a create value other than 0 and 1,
    // a size of 0, and flags of 0.
    struct Case {
        int file, create;
        uint32_t size;
        uint8_t flags;
    } cases[] = {{0, 2, 4, 0x14}, {0, 1, 0, 0x14}, {0, 1, 4, 0}};
    for (const Case& c : cases) {
        auto [printed, ended] = runCaptured([&] { make(c.file, c.size, c.create, c.flags, padding); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8904"), std::string::npos) << printed;
    }
}

TEST_F(OCMakeSctTest, ANewDataSectionGetsItsClearingEntry) {
    OBRelocationList relocations;
    OBRelocationList* savedRelocations = ot_testTables().m_relocations;
    // The relocations go to a local list, so that they can be counted from 0. The old list has to
    // be put back before the test returns, as the tables would otherwise point at a dead local.
    ot_testTables().m_relocations = &relocations;
    OBObjectFile* unit = OBObjectFileList::at(files[0]);
    unit->m_optimizeKind = 1;
    oc_getMdlOpt(unit)->mdl_module_posp = modules[0];
    oc_getMdlOpt(unit)->mdl_inf |= MDL_IOPINC;
    // C$BSEC with the 4-byte piece of unit u0.
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString("C$BSEC"));
    info.m_type = 1;
    info.m_size = 4;
    CMPosition bsecPos = model.m_sections.create(info, nullptr);
    OBSection* bsec = OBSectionList::at(bsecPos);
    CMPosition piecePos = model.m_pieces.create(info);
    OBSectionSub* piece = SUB_AT(piecePos);
    bsec->m_pieces.addTail(piece);
    piece->m_owner = bsec;
    piece->m_module = modules[0];
    // Four bytes that are not zero make it visible that the old entry is kept in front and that
    // the two new words are zero.
    const uint8_t code[4] = {1, 2, 3, 4};
    // The object holds as many bytes as the piece says, 4; growing the piece has to keep the two
    // in step, which is checked below.
    piece->m_object = new OBObject(code, 4);
    auto* r = oc_make<SCT_SUB_OPT>();
    r->sub_opt_objfil_posp = files[0];
    r->sub_opt_obobsub_posp = unit->setSectSub(piecePos, 0, 4);
    r->sub_opt_obsecsub_posp = piecePos;
    r->sub_opt_sctinf = 0x1009;
    // The piece is closed to changes by the forbid mark, yet the entry has to be added to it. The
    // mark must therefore survive the growth.
    r->sub_opt_inf = SUBINF_COMPILER | SUBINF_FORBID;
    oc_setSubOptHead(piece, r);
    ob_startList().addTailData("C$BSEC", 0x2000, 0, 0);
    OBStartManage::at(OBStartList::groupAt(ob_startList().m_groups.getTailPosition())->m_records.getHeadPosition())
        ->m_section = bsec;
    // The search by name must give the section made above. The tables are then given the position
    // by hand, since the fixture has set it to null.
    ASSERT_EQ(oc_findBsecSection(ot_testPassContext()), bsecPos);
    oc_bsecSection(ot_testTables()) = bsecPos;
    // The variable that asked for the section: unit u0's symbol.
    CMPosition owner = OBModuleList::at(modules[0])->m_firstSymbol;
    // Lives on the stack and is hung on a symbol of the model, so it has to be taken off again
    // before the test ends.
    SYM_OPT ownerOpt{};
    ownerOpt.objfil_posp = files[0];
    oc_symOptOf(OBSymbolList::at(owner)) = &ownerOpt;
    uint16_t padding = 0;
    CMPosition made =
        oc_make_sct(ot_testPassContext(), files[0], owner, "ABS16B_OPT1", 0x1100, 6, 1, 0x14, &padding, 1);
    ASSERT_NE(made, nullptr);
    // The old 4 bytes plus two words of 4 give 12. The new words therefore stand at 4 and 8, the
    // offsets of the two relocations.
    EXPECT_EQ(piece->m_size, 12u) << "two 4-byte words behind the old entries";
    ASSERT_EQ(piece->m_object->getSize(), 12u);
    uint8_t bytes[12];
    piece->m_object->getAt(0, bytes, 12);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r->sub_opt_inf, SUBINF_COMPILER | SUBINF_FORBID) << "the forbid mark is restored";
    ASSERT_EQ(relocations.getCount(), 2u);
    struct Want {
        uint32_t offset;
        std::vector<uint8_t> types;
    } want[] = {{4, {0x8D, 67}}, {8, {0x8D, 0x88, 0x82, 67}}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        OBRelocation rel = relocations.get(i);
        EXPECT_EQ(rel.piece(), piecePos);
        ASSERT_EQ(rel.termCount(), want[i].types.size());
        std::vector<uint8_t> types;
        for (uint32_t k = 0; k < rel.termCount(); ++k) {
            types.push_back(rel.term(k).m_type);
            // The terms of one relocation work on the same place, so they all carry the offset of
            // the word, not places of their own.
            EXPECT_EQ(rel.term(k).m_offset, want[i].offset);
            EXPECT_EQ(rel.term(k).m_addend, 0);
        }
        EXPECT_EQ(types, want[i].types);
        // The first term names the new section's symbol.
        EXPECT_EQ(OBSymbolList::at(rel.term(0).m_symbol)->m_piece.get(), made);
    }
    // The undoing goes before the locals die: the symbol's record, the remembered section and the
    // relocation list are all pointers held elsewhere.
    oc_symOptOf(OBSymbolList::at(owner)) = nullptr;
    oc_bsecSection(ot_testTables()) = nullptr;
    relocations.deleteAll();
    ot_testTables().m_relocations = savedRelocations;
}

TEST_F(OCMakeSctTest, IndirectCallTablesHaveAPiecePerUnit) {
    OBSection* table = OTFAOpt::makeTableSection(ot_testPassContext(), "INDIRECT_OPT1", 0x60);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_type, 1u);
    EXPECT_EQ(table->m_attribute, 2u);
    EXPECT_EQ(table->m_address, 0x60u);
    EXPECT_NE(oc_getSctOpt(table), nullptr);
    // The only group starts at 0x1000, below 0x2000, so there is none to go in front of. The
    // failed call must leave the section unplaced, because the next line places the same section
    // at 0x60.
    EXPECT_FALSE(OTFAOpt::placeTableSection(table, "INDIRECT_OPT1", 0x2000)) << "no start group above it";
    EXPECT_EQ(table->m_placed, 0);
    ASSERT_TRUE(OTFAOpt::placeTableSection(table, "INDIRECT_OPT1", 0x60));
    EXPECT_EQ(table->m_placed, 1);
    ASSERT_EQ(ob_startList().m_groups.getCount(), 2u);
    const OBStartManage* first = OBStartList::groupAt(ob_startList().m_groups.getHeadPosition());
    // The new group stands at the head of the list, since 0x60 is below the 0x1000 of the
    // fixture's group.
    EXPECT_EQ(first->m_address, 0x60u);
    EXPECT_EQ(OBStartManage::at(first->m_records.getHeadPosition())->m_section, table);
    // Two slots of 2 bytes for one unit go into one piece of 4, which has one record over both of
    // them.
    CMPosition a = OTFAOpt::addTableSlot(ot_testPassContext(), table, files[0], "INDIRECT_OPT1", 2, 0x4002);
    EXPECT_EQ(OTFAOpt::addTableSlot(ot_testPassContext(), table, files[0], "INDIRECT_OPT1", 2, 0x4002), a)
        << "the unit's piece grows";
    CMPosition b = OTFAOpt::addTableSlot(ot_testPassContext(), table, files[2], "INDIRECT_OPT1", 2, 0x4002);
    // Unit 1 belongs to the same module as unit 0 but still gets its own piece, unlike in
    // oc_make_sct, where the units of a module share one. The pieces follow each other at 0, 4 and
    // 6, and the section ends at 8.
    CMPosition c = OTFAOpt::addTableSlot(ot_testPassContext(), table, files[1], "INDIRECT_OPT1", 2, 0x4002);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(SUB_AT(a)->m_size, 4u);
    EXPECT_EQ(SUB_AT(b)->m_address, 4u);
    EXPECT_EQ(SUB_AT(c)->m_address, 6u);
    EXPECT_EQ(table->m_size, 8u);
    EXPECT_EQ(records(SUB_AT(a)), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}}));
    EXPECT_EQ(oc_subOptHead(SUB_AT(b))->sub_opt_sctinf, 0x4002);
    EXPECT_EQ(oc_subOptHead(SUB_AT(b))->sub_opt_inf, SUBINF_COMPILER);
    EXPECT_EQ(oc_subOptHead(SUB_AT(c))->sub_opt_inf, 0);
    EXPECT_EQ(SUB_AT(b)->m_module, modules[1]);
    // The record and the group were made when the table was still empty, so both have to grow with
    // every slot added.
    EXPECT_EQ(OBStartManage::at(first->m_records.getHeadPosition())->m_size, 8u);
    EXPECT_EQ(first->m_size, 8u);
}

TEST_F(OCMakeSctTest, CallSiteLabelsAreMadeAndMarkedForDeletion) {
    // An input symbol that takes the second name.
    CMPosition taken = model.m_symbols.insertBeforeSymbol(nullptr, "_faopt_2", 0x12, modules[1], nullptr, false);
    ASSERT_NE(taken, nullptr);
    OBSectionInfo info;
    CMPosition piece = model.m_pieces.create(info);
    OTFAOpt opt(ot_testPassContext());
    // The mode decides the size a label gets, here 6 bytes for the call it stands on.
    opt.m_cpuMode = 0x404;  // the maximum mode: 6-byte calls
    CMPosition first = opt.makeLabelSymbol(files[0], piece, 0x10);
    CMPosition second = opt.makeLabelSymbol(files[0], piece, 0x20);
    ASSERT_TRUE(first && second);
    const OBSymbol* a = OBSymbolList::at(first);
    const OBSymbol* b = OBSymbolList::at(second);
    EXPECT_STREQ(OBSymbolList::nameOfOffset(a->m_name), "_faopt_1");
    // The second label finds _faopt_2 taken and moves on to 3. The counter therefore ends at 3
    // although only two labels were made.
    EXPECT_STREQ(OBSymbolList::nameOfOffset(b->m_name), "_faopt_3");
    EXPECT_EQ(a->m_info, 0x12);
    EXPECT_EQ(a->m_value, 0x10u);
    EXPECT_EQ(a->m_size, 6u);
    EXPECT_EQ(a->m_piece.get(), piece);
    ASSERT_NE(oc_findSymOpt(a), nullptr);
    EXPECT_EQ(oc_findSymOpt(a)->sym_opt_attr & SYM_FUNCTION, SYM_FUNCTION);
    EXPECT_EQ(oc_findSymOpt(a)->sym_opt_showinf, CRT_SYM);
    EXPECT_EQ(opt.m_labelCounter, 3);
    // Only marks the labels; the symbols stay in the list, which is why a and b can still be read
    // afterwards.
    opt.deleteLabelSymbols();
    EXPECT_EQ(opt.m_labelCounter, 0);
    EXPECT_EQ(a->m_status, 0x01) << "the Delete status bit";
    EXPECT_EQ(b->m_status, 0x01);
    EXPECT_EQ(OBSymbolList::at(taken)->m_status, 0) << "the input's symbol stays";
    // The records of the labels are not freed by the marking. They are released here, and the
    // symbols' pointers cleared so that nothing refers to a released block.
    for (const OBSymbol* s : {a, b}) {
        oc_releaseSymOptBlock(oc_findSymOpt(s));
        oc_symOptOf(s) = nullptr;
    }
    OTFAOpt::resetGlobals(ot_testTables());
    EXPECT_EQ(oc_sctNameCounter(ot_testTables()), 0u);
    EXPECT_EQ(oc_madeSectionPiece(ot_testTables()), nullptr);
}

TEST_F(OCMakeSctTest, CandidateFunctionsAndTheirCallSites) {
    // The number of calls needed depends on the size of a table entry: 2 calls are enough for
    // 2-byte entries, while 4-byte entries need 3. The rows with 9 calls would pass on the count,
    // so their refusal comes from the status, the forbid mark, the overlay or the kind of symbol.
    struct Fn {
        const char* name;
        uint8_t status;
        uint16_t attr, forbid;
        uint32_t overlay, calls;
        bool normal, advanced;  // a candidate with 2-byte entries, with 4-byte ones
    } fns[] = {
        {"f", 0, SYM_FUNCTION, 0, 0, 3, true, true},
        {"two", 0, SYM_FUNCTION, 0, 0, 2, true, false},
        {"one", 0, SYM_FUNCTION, 0, 0, 1, false, false},
        {"forbidden", 0, SYM_FUNCTION, SYM_FUN_FORBID, 0, 9, false, false},
        {"deleted", 0x01, SYM_FUNCTION, 0, 0, 9, false, false},
        {"renamed", 0x02, SYM_FUNCTION, 0, 0, 9, false, false},
        {"optimizer-deleted", 0x08, SYM_FUNCTION, 0, 0, 9, false, false},
        {"overlay", 0, SYM_FUNCTION, 0, 1, 9, false, false},
        {"variable", 0, SYM_VARIABLE, 0, 0, 9, false, false},
    };
    // A deque does not move its elements when it grows at the end, so the pointers kept in the
    // symbols and records stay good; a vector could move them.
    std::deque<SYM_OPT> opts;
    std::deque<PFUNC_OPT> funcs;
    std::vector<CMPosition> pos;
    for (const Fn& f : fns) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, f.name, 0x12, modules[0], nullptr, false);
        OBSymbol* s = OBSymbolList::at(p);
        s->m_status = f.status;
        SYM_OPT& o = opts.emplace_back(SYM_OPT{});
        PFUNC_OPT& fn = funcs.emplace_back(PFUNC_OPT{});
        fn.call_cnt = f.calls;
        o.sym_opt_attr = f.attr;
        o.sym_opt_forbid = f.forbid;
        o.overlayno = f.overlay;
        o.persymp = &fn;
        oc_symOptOf(s) = &o;
        pos.push_back(p);
    }
    OTFAOpt opt(ot_testPassContext());
    for (size_t k = 0; k < pos.size(); ++k) {
        SCOPED_TRACE(fns[k].name);
        // The mode is switched on the same object between the two questions, so the answer has to
        // follow the current mode and not one taken at the start.
        opt.m_cpuMode = 0x02;
        EXPECT_EQ(opt.isCandidateFunction(pos[k]), fns[k].normal);
        opt.m_cpuMode = 0x102;
        EXPECT_EQ(opt.isCandidateFunction(pos[k]), fns[k].advanced);
    }
    // Calls of f: one direct, two through a reference of another module; one call of "two".
    CMPosition ref = model.m_symbols.insertBeforeSymbol(nullptr, "f", 0x10, modules[1], nullptr, false);
    // The reference is a symbol of its own in the other module. Its link leads to f, so calls
    // through it have to be counted for f.
    OBSymbolList::at(ref)->m_link = pos[0];
    OFFINF_VN sites[4] = {};
    sites[0].symtbl_posp = pos[0];
    sites[1].symtbl_posp = ref;
    sites[2].symtbl_posp = pos[1];
    sites[3].symtbl_posp = ref;
    for (OFFINF_VN& r : sites) opt.m_callSites.addTail(&r);
    for (int k : {0, 1}) {
        auto* c = new FA_CAND{};
        c->fa_func_posp = pos[k];
        opt.m_candidates.addTail(c);
    }
    // Shares the collected call sites out to the candidates. Sites 0, 1 and 3 go to f in the order
    // they were collected and site 2 goes to the other function.
    opt.assignCallSites();
    auto callsOf = [&](int k) {
        std::vector<OFFINF_VN*> v;
        const auto* c = static_cast<const FA_CAND*>(opt.m_candidates.getAtIndex(k));
        for (CMPosition q = c->fa_calls.getHeadPosition(); q; q = q->m_next) v.push_back(static_cast<OFFINF_VN*>(q->m_data));
        return v;
    };
    EXPECT_EQ(callsOf(0), (std::vector<OFFINF_VN*>{&sites[0], &sites[1], &sites[3]}));
    EXPECT_EQ(callsOf(1), (std::vector<OFFINF_VN*>{&sites[2]}));
    // opts is destroyed at the end of the test, while the symbols live on in the fixture's model
    // until later.
    for (CMPosition p : pos) oc_symOptOf(OBSymbolList::at(p)) = nullptr;
    auto [printed, ended] = runCaptured([&] { opt.isCandidateFunction(nullptr); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8879"), std::string::npos) << printed;
}

TEST_F(OCMakeSctTest, UnitsAndCallSitesThePassMayChange) {
    OBObjectFile* unit = OBObjectFileList::at(files[0]);
    MDL_OPT* m = oc_getMdlOpt(unit);
    // The rows with mdl_optflg show that one bit matters: 0x8 closes the unit to this pass, 0x4
    // does not. The row with 0x4 also passes without OBJ_C, so a unit need not be compiled code to
    // be accepted.
    struct Case {
        const char* name;
        uint16_t kind;
        uint8_t inf;
        uint32_t optflg;
        int8_t edit;
        bool ok;
    } cases[] = {
        {"full information", OB_GOPTIMIZE, MDL_IOPINC | OBJ_C, 0, 0, true},
        {"basic information", OB_NO_GOPTIMIZE, MDL_IOPINC, 0, 0, false},
        {"no information block", OB_GOPTIMIZE, OBJ_C, 0, 0, false},
        {"deleted unit", OB_GOPTIMIZE, MDL_IOPINC | MDL_DEL_ON, 0, 0, false},
        {"renamed by option", OB_GOPTIMIZE, MDL_IOPINC | MDL_RENCMDINC, 0, 0, false},
        {"deleted by option", OB_GOPTIMIZE, MDL_IOPINC | MDL_DELCMDINC, 0, 0, false},
        {"the unit forbids the pass", OB_GOPTIMIZE, MDL_IOPINC, 0x8, 0, false},
        {"another pass forbidden", OB_GOPTIMIZE, MDL_IOPINC, 0x4, 0, true},
        {"an edited module", OB_GOPTIMIZE, MDL_IOPINC, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit->m_optimizeKind = c.kind;
        m->mdl_inf = c.inf;
        m->mdl_optflg = c.optflg;
        OBModuleList::at(modules[0])->m_editStatus = c.edit;
        EXPECT_EQ(OTFAOpt::checkModule(files[0]), c.ok);
    }
    // The last case left the module marked as edited.
    OBModuleList::at(modules[0])->m_editStatus = 0;
    // A part of a piece from 0x40 on, with an alignment gap at 0x10 of it.
    OBSectionInfo info;
    CMPosition piece = model.m_pieces.create(info);
    SCT_SUB_OPT record{};
    // The part starts at 0x40 of its piece and the gap lies 0x10 into the part, so in offsets of
    // the piece the gap is at 0x40 + 0x10 = 0x50. That is why 0x4F is still in front of it and
    // 0x50 is not.
    record.sub_opt_obobsub_posp = unit->setSectSub(piece, 0x40, 0x40);
    EXPECT_TRUE(OTFAOpt::isAfterOrgAlign(&record, 0x0)) << "no gaps";
    OR_AL_INF gap{};
    gap.or_al_gap_secoffset = 0x10;
    record.sub_opt_or_al_topp = &gap;
    EXPECT_FALSE(OTFAOpt::isAfterOrgAlign(&record, 0x4F));
    EXPECT_TRUE(OTFAOpt::isAfterOrgAlign(&record, 0x50));
}

TEST_F(OCMakeSctTest, CandidatesComeFromTheSymbolList) {
    // The searches remember what they found last in the tables. What an earlier test left there
    // would refer to its own pieces, so the answers are cleared before and after.
    oc_clearLookupCaches(ot_testTables());
    OBObjectFile* unit = OBObjectFileList::at(files[0]);
    // Only unit 0 is given full information. Unit 2 keeps what the fixture set, so the function
    // placed in it is refused because of its unit.
    unit->m_optimizeKind = OB_GOPTIMIZE;
    oc_getMdlOpt(unit)->mdl_inf = MDL_IOPINC | OBJ_C;
    // Pieces: P open, Q forbidden, R deleted.
    struct Piece {
        uint8_t status, inf;
    } pieceKinds[] = {{0, SUBINF_COMPILER}, {0, SUBINF_COMPILER | SUBINF_FORBID}, {0x01, SUBINF_COMPILER}};
    std::deque<SCT_SUB_OPT> records;
    std::vector<CMPosition> pieces;
    for (const Piece& k : pieceKinds) {
        OBSectionInfo info;
        info.m_size = 0x100;
        CMPosition p = model.m_pieces.create(info);
        SUB_AT(p)->m_status = static_cast<int8_t>(k.status);
        SCT_SUB_OPT& r = records.emplace_back(SCT_SUB_OPT{});
        r.sub_opt_objfil_posp = files[0];
        r.sub_opt_obobsub_posp = unit->setSectSub(p, 0, 0x100);
        r.sub_opt_obsecsub_posp = p;
        r.sub_opt_inf = k.inf;
        oc_setSubOptHead(SUB_AT(p), &r);
        pieces.push_back(p);
    }
    // Only f and g pass. The others fail on one point each: a piece that is forbidden or deleted,
    // a section index of 0 for a function without a definition, and a unit without the
    // information.
    struct Fn {
        const char* name;
        int piece;
        uint16_t index;
        int file;
        uint32_t profile;
        bool candidate;
    } fns[] = {
        {"f", 0, 1, 0, 70, true},         {"in_forbidden_piece", 1, 1, 0, 0, false},
        {"in_deleted_piece", 2, 1, 0, 0, false}, {"undefined", 0, 0, 0, 0, false},
        {"basic_unit", 0, 1, 2, 0, false}, {"g", 0, 1, 0, 5, true},
    };
    std::deque<SYM_OPT> opts;
    std::deque<PFUNC_OPT> funcs;
    std::vector<CMPosition> pos;
    for (const Fn& f : fns) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, f.name, 0x12, modules[0], pieces[f.piece], true);
        OBSymbol* s = OBSymbolList::at(p);
        s->m_sectionIndex = f.index;
        s->m_value = 0x10;
        SYM_OPT& o = opts.emplace_back(SYM_OPT{});
        PFUNC_OPT& fn = funcs.emplace_back(PFUNC_OPT{});
        // With 5 calls the count is high enough under mode 0x02, so no function is refused for
        // having too few.
        fn.call_cnt = 5;
        fn.pro_call_cnt = f.profile;
        o.sym_opt_attr = SYM_FUNCTION;
        o.persymp = &fn;
        o.objfil_posp = files[f.file];
        oc_symOptOf(s) = &o;
        pos.push_back(p);
    }
    OTFAOpt opt(ot_testPassContext());
    opt.m_cpuMode = 0x02;
    // With the profile on, the count from the profile is carried into the candidate, which is why
    // 70 and 5 are expected there and not the 5 calls each function has.
    opt.m_profile = true;
    opt.makeSymbolList();
    std::vector<std::pair<CMPosition, uint32_t>> got, want;
    for (CMPosition p = opt.m_candidates.getHeadPosition(); p; p = p->m_next) {
        const auto* c = static_cast<const FA_CAND*>(p->m_data);
        got.push_back({c->fa_func_posp, c->fa_pro_cnt});
        EXPECT_EQ(c->fa_objfil_posp, files[0]);
    }
    // Built in the order the functions were inserted; comparing the vectors also checks that the
    // candidates keep the order of the symbol list.
    for (size_t k = 0; k < pos.size(); ++k)
        if (fns[k].candidate) want.push_back({pos[k], fns[k].profile});
    EXPECT_EQ(got, want);
    // Symbols, pieces and remembered answers still point at the local deques, so all three are
    // cleared before those go.
    for (CMPosition p : pos) oc_symOptOf(OBSymbolList::at(p)) = nullptr;
    for (CMPosition p : pieces) oc_setSubOptHead(SUB_AT(p), nullptr);
    oc_clearLookupCaches(ot_testTables());
}

TEST_F(OCMakeSctTest, CountedCallsOfCandidatesAreTheCallSites) {
    oc_clearLookupCaches(ot_testTables());
    OBRelocationList relocations;
    OBRelocationList* savedRelocations = ot_testTables().m_relocations;
    ot_testTables().m_relocations = &relocations;
    OBObjectFile* unit = OBObjectFileList::at(files[0]);
    unit->m_optimizeKind = OB_GOPTIMIZE;
    oc_getMdlOpt(unit)->mdl_inf = MDL_IOPINC | OBJ_C;
    // The functions f (5 calls) and one (1 call), and another module's reference to f.
    std::deque<SYM_OPT> opts;
    std::deque<PFUNC_OPT> funcs;
    // Makes a defined function with the given number of calls. The section index of 1 marks it as
    // defined, and the count is what later separates f from one.
    auto function = [&](const char* name, uint32_t calls) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, 0x12, modules[0], nullptr, false);
        OBSymbolList::at(p)->m_sectionIndex = 1;
        SYM_OPT& o = opts.emplace_back(SYM_OPT{});
        o.sym_opt_attr = SYM_FUNCTION;
        o.persymp = &funcs.emplace_back(PFUNC_OPT{});
        funcs.back().call_cnt = calls;
        oc_symOptOf(OBSymbolList::at(p)) = &o;
        return p;
    };
    CMPosition f = function("f", 5), one = function("one", 1);
    // A symbol of the other module without a definition; the link to f is what makes a call
    // through it count.
    CMPosition ref = model.m_symbols.insertBeforeSymbol(nullptr, "f", 0x10, modules[1], nullptr, false);
    OBSymbolList::at(ref)->m_link = f;
    // A compiled piece and an assembler piece whose part starts at 0x20.
    std::deque<SCT_SUB_OPT> tables;
    std::vector<CMPosition> pieces;
    for (uint8_t inf : {uint8_t(SUBINF_COMPILER), uint8_t(0)}) {
        OBSectionInfo info;
        info.m_size = 0x100;
        CMPosition p = model.m_pieces.create(info);
        SCT_SUB_OPT& t = tables.emplace_back(SCT_SUB_OPT{});
        t.sub_opt_objfil_posp = files[0];
        // The assembler part does not start at 0 but at 0x20, so an offset in the part and an
        // offset in the piece differ and cannot be mixed up unnoticed.
        t.sub_opt_obobsub_posp = unit->setSectSub(p, inf ? 0 : 0x20, 0x40);
        t.sub_opt_obsecsub_posp = p;
        t.sub_opt_inf = inf;
        oc_setSubOptHead(SUB_AT(p), &t);
        pieces.push_back(p);
    }
    // A site is taken if it is marked as a counted call, is neither deleted nor data in code, and
    // its target leads to a candidate. The refused rows miss one of these each: two by offInf, one
    // by accinf and one because its target has a single call.
    struct Site {
        int piece;
        uint32_t offset;
        CMPosition target;
        uint8_t offInf;
        uint32_t accinf;
        bool accepted;
    } sites[] = {
        {0, 0x10, f, 0, REL_CALL_CNT, true},
        {0, 0x14, f, DEL_ON, REL_CALL_CNT, false},
        {0, 0x18, f, OFF_DATAINCODE, REL_CALL_CNT, false},
        {0, 0x1C, f, 0, 0, false},
        {0, 0x20, ref, 0, REL_CALL_CNT, true},
        {0, 0x24, one, 0, REL_CALL_CNT, false},
        {1, 0x08, f, 0, REL_CALL_CNT, true},
    };
    std::deque<OFFINF_VN> records;
    std::deque<REL_OPT> relOpts;
    std::vector<OFFINF_VN*> want;
    // The last record of each piece, null until it has one. The first record becomes the head of
    // the piece's table and later ones are chained behind it, so a piece's records follow in the
    // order of the rows.
    OFFINF_VN* last[2] = {};
    for (const Site& s : sites) {
        OBRelocationTerm t;
        t.m_symbol = s.target;
        t.m_type = 0x41;
        t.m_offset = s.offset;
        ASSERT_EQ(relocations.add(pieces[s.piece], &t, 1), 0u);
        // The relocation just added is the last one, so its number is the count less one; the
        // optimizer's record is then hung on it by that number.
        uint32_t index = relocations.getCount() - 1;
        REL_OPT& ro = relOpts.emplace_back(REL_OPT{});
        ro.rel_opt_accinf = s.accinf;
        relocations.setOptimizeInfo(index, &ro);
        OFFINF_VN& r = records.emplace_back(OFFINF_VN{});
        r.objfil_posp = files[0];
        r.secsub_posp = pieces[s.piece];
        r.secoffset = s.offset;
        r.off_inf = s.offInf;
        r.reltblp_posp = relocations.slotAt(index) + 1;
        (last[s.piece] ? last[s.piece]->nexttblp : reinterpret_cast<OFFINF_VN*&>(tables[s.piece].sub_opt_offinftopp)) = &r;
        last[s.piece] = &r;
        if (s.accepted) want.push_back(&r);
    }
    OTFAOpt opt(ot_testPassContext());
    opt.m_cpuMode = 0x02;
    // Goes through the pieces and their records and keeps the sites that pass. The order expected
    // is that of the rows, the compiled piece first.
    opt.collectCallSites();
    std::vector<OFFINF_VN*> got;
    for (CMPosition p = opt.m_callSites.getHeadPosition(); p; p = p->m_next) got.push_back(static_cast<OFFINF_VN*>(p->m_data));
    EXPECT_EQ(got, want);
    // The assembler piece's call got a label at its offset in the piece.
    EXPECT_EQ(opt.m_labelCounter, 1);
    OBSymbolHashSub label = model.m_symbols.findSymbol(1, "_faopt_1");
    ASSERT_TRUE(label);
    const OBSymbol* l = OBSymbolList::at(label.position());
    // The site's offset 0x08 counts from the start of the part at 0x20, so the label's value in
    // the piece is 0x28.
    EXPECT_EQ(l->m_value, 0x28u);
    EXPECT_EQ(l->m_piece.get(), pieces[1]);
    oc_releaseSymOptBlock(oc_findSymOpt(l));
    oc_symOptOf(l) = nullptr;
    for (CMPosition p : {f, one}) oc_symOptOf(OBSymbolList::at(p)) = nullptr;
    for (CMPosition p : pieces) oc_setSubOptHead(SUB_AT(p), nullptr);
    // The relocations still point at the local records, so these are taken off before the list is
    // emptied.
    for (uint32_t i = 0; i < relocations.getCount(); ++i) relocations.setOptimizeInfo(i, nullptr);
    relocations.deleteAll();
    ot_testTables().m_relocations = savedRelocations;
    oc_clearLookupCaches(ot_testTables());
}

TEST_F(OCMakeSctTest, TableEntriesAndTheReferencesToThem) {
    ot_testGlobals().m_cpuMode = 0x02;
    CMPosition f = model.m_symbols.insertBeforeSymbol(nullptr, "f", 0x12, modules[0], nullptr, false);
    SYM_OPT fOpt{};
    fOpt.sym_opt_attr = SYM_FUNCTION;
    // Starts at 5 so that added references can be told from a count that was simply set: two table
    // entries naming f have to make it 7.
    fOpt.ref_cnt = 5;
    oc_symOptOf(OBSymbolList::at(f)) = &fOpt;
    OBSection* table = OTFAOpt::makeTableSection(ot_testPassContext(), "INDIRECT_OPT1", 0x60);
    ASSERT_TRUE(OTFAOpt::placeTableSection(table, "INDIRECT_OPT1", 0x60));
    OTFAOpt opt(ot_testPassContext());
    opt.m_cpuMode = 0x02;
    std::vector<CMPosition> made;
    for (const char* name : {"_$ind_opt1", "_$ind_opt2"}) {
        // The slot has to be added before its symbol is made, as the symbol takes the place of the
        // slot added last: 0 for the first entry and 2 for the second, both in the same piece.
        CMPosition piece = OTFAOpt::addTableSlot(ot_testPassContext(), table, files[0], "INDIRECT_OPT1", 2, 0x4002);
        CMPosition entry = opt.makeSymbol(files[0], f, piece, name, 0x11, 1);
        ASSERT_NE(entry, nullptr);
        made.push_back(entry);
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const OBSymbol* e = OBSymbolList::at(made[k]);
        EXPECT_EQ(e->m_size, 2u);
        EXPECT_EQ(e->m_value, 2u * k) << "the slot just added";
        const SYM_OPT* o = oc_findSymOpt(e);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->sym_opt_sizeinf, SYM_POINTER);
        EXPECT_EQ(o->sym_opt_attr & SYM_FUNCTION, SYM_FUNCTION);
        EXPECT_EQ(o->sym_opt_showinf & CRT_SYM, CRT_SYM);
        EXPECT_NE(o->persymp, nullptr);
    }
    EXPECT_EQ(fOpt.ref_cnt, 7u);
    // Another module's reference to the first entry, with the calls it takes over.
    CMPosition ref = opt.makeSymbol(files[2], made[0], nullptr, "_$ind_opt1", 0x12, 0);
    ASSERT_NE(ref, nullptr);
    const OBSymbol* r = OBSymbolList::at(ref);
    EXPECT_EQ(r->m_link.get(), made[0]);
    EXPECT_EQ(r->m_sectionIndex, 0);
    const SYM_OPT* ro = oc_findSymOpt(r);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->sym_opt_sizeinf, SYM_FUNC);
    EXPECT_EQ(ro->sym_opt_showinf, CRT_SYM);
    // The calls taken over count twice: as calls in the function record and as references of the
    // symbol. Both start at 0 and reach 3.
    OTFAOpt::addCallCount(ref, 3);
    EXPECT_EQ(static_cast<const PFUNC_OPT*>(ro->persymp)->call_cnt, 3u);
    EXPECT_EQ(ro->ref_cnt, 3u);
    for (CMPosition p : {made[0], made[1], ref}) {
        SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(p));
        // The function record hangs on the symbol's block, so it is freed before the block that
        // leads to it is released.
        oc_freePerSymRecord(o->persymp);
        oc_releaseSymOptBlock(o);
        oc_symOptOf(OBSymbolList::at(p)) = nullptr;
    }
    oc_symOptOf(OBSymbolList::at(f)) = nullptr;
}

// The object file of a piece's offset from one walk of the files answers as
// the search does: the first file, in file and piece order, whose object
// piece gives the offset, also where several files (or one file twice) give
// the same section piece, where an object piece is empty and past every one.
TEST_F(OCSctTest, PieceOwnersAnswerAsTheSearch) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info), b = model.m_pieces.create(info);
    struct Part {
        uint32_t file;
        CMPosition piece;
        uint32_t offset, size;
    } parts[] = {{0, b, 0x00, 0x20}, {0, a, 0x08, 0x10}, {1, a, 0x00, 0x18}, {1, a, 0x10, 0x10},
                 {2, b, 0x20, 0x00}, {2, b, 0x18, 0x28}, {2, a, 0x30, 0x10}, {2, a, 0x00, 0x40}};
    std::vector<OBObjectFile*> files;
    for (uint32_t k = 0; k < 3; ++k) files.push_back(model.m_objectFiles.addObjectFile(k));
    for (const Part& p : parts) files[p.file]->m_records.addTail(new OBObjectSectionSub(p.piece, p.offset, p.size));
    // Built after the last part has been added, as the table is made from one walk and is only
    // asked from then on.
    const OCPieceOwners owners(model);
    uint32_t fromLater = 0;
    for (CMPosition piece : {a, b})
        for (uint32_t offset = 0; offset <= 0x44; offset += 4) {
            // The plain search gives the expected answer, so the test states no owners of its own
            // and the two ways are held against each other.
            CMPosition want = oc_getObfPos_bySubOffset(ot_testTables(), OBSectionSubList::at(piece), offset, 0, "test");
            EXPECT_EQ(owners.find(OBSectionSubList::at(piece), offset), want)
                << (piece == a ? "a" : "b") << " at " << offset;
            // Counts the answers that come from a file behind the first. Without the check after
            // the loop, a layout in which file 0 answered everything would pass while testing very
            // little.
            fromLater += want && OBObjectFileList::at(want) != files[0] ? 1 : 0;
        }
    EXPECT_GT(fromLater, 4u);
    // A null piece has no owner and must give null.
    EXPECT_EQ(owners.find(nullptr, 0), nullptr);
}

// Within a scope of fixed owners the search answers from a table taken at its
// start; the pass moves and resizes object pieces between searches, so the
// answers of a run of searches and edits must be the walk's.
TEST_F(OCSctTest, FixedOwnersAnswerAsTheWalkWhilePiecesMove) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info), b = model.m_pieces.create(info), none = model.m_pieces.create(info);
    // Each row is file, piece, offset and size, where a piece value of 1 stands for b and 0 for a.
    // The rows overlap on purpose, so that a moved or emptied part hands its offsets over to
    // another file.
    const uint32_t layout[][4] = {{0, 1, 0x00, 0x20}, {0, 0, 0x08, 0x10}, {1, 0, 0x00, 0x18}, {1, 0, 0x10, 0x10},
                                  {2, 1, 0x20, 0x00}, {2, 1, 0x18, 0x28}, {2, 0, 0x30, 0x10}, {3, 0, 0x00, 0x40}};
    std::vector<OBObjectFile*> files;
    for (uint32_t k = 0; k < 4; ++k) files.push_back(model.m_objectFiles.addObjectFile(k));
    std::vector<OBObjectSectionSub*> parts;
    for (const auto& l : layout) {
        parts.push_back(new OBObjectSectionSub(l[1] ? b : a, l[2], l[3]));
        files[l[0]]->m_records.addTail(parts.back());
    }
    // The searches of every piece and offset, with the pieces moved, grown,
    // emptied and shrunk between the rounds; each answer as the file's number.
    auto run = [&] {
        // A run changes the parts as it goes, so each run starts by putting the layout back; only
        // then can the answers of two runs be compared one by one.
        for (size_t k = 0; k < parts.size(); ++k) {
            parts[k]->m_offset = layout[k][2];
            parts[k]->m_size = layout[k][3];
        }
        // The tables remember the unit found last, so a run that kept the answer of the one before
        // could start its searches elsewhere.
        oc_clearLookupCaches(ot_testTables());
        std::vector<int> answers;
        for (int round = 0; round < 4; ++round) {
            // a is asked again after the others, so a search also follows one for a different
            // piece, and none has no part at all and must give -1 throughout.
            for (CMPosition piece : {a, b, none, a})
                for (uint32_t offset = 0; offset <= 0x60; offset += 4) {
                    CMPosition f = oc_getObfPos_bySubOffset(ot_testTables(), OBSectionSubList::at(piece), offset, 0, "test");
                    int number = -1;
                    for (size_t k = 0; k < files.size(); ++k)
                        if (f && OBObjectFileList::at(f) == files[k]) number = static_cast<int>(k);
                    answers.push_back(number);
                }
            // Changes the parts directly, without telling the tables. Round 0 moves part 1 by
            // 0x14, cuts part 7 to 8 bytes and makes part 0 longer by 0x10; round 1 moves part 2
            // and empties part 6. A table that kept old offsets or sizes would give different
            // answers in the next round.
            parts[round + 1]->m_offset += 0x14;
            parts[7 - round]->m_size = round % 2 ? 0 : 0x08;
            parts[0]->m_size += 0x10;
        }
        return answers;
    };
    // Run outside a scope, so these are the answers of the walk; the same searches are repeated
    // inside the scope below.
    std::vector<int> walk = run();
    std::vector<int> table;
    {
        OCFixedOwnersScope scope(ot_testTables());
        // A second scope on the same tables shows that scopes may be nested. The inner one ends
        // first, as it was made last.
        OCFixedOwnersScope inner(ot_testTables());
        table = run();
    }
    ASSERT_EQ(table.size(), walk.size());
    for (size_t k = 0; k < walk.size(); ++k) EXPECT_EQ(table[k], walk[k]) << "search " << k;
    // Makes sure that the last file answers at least once, so the searches really pass over the
    // files in front of it.
    EXPECT_NE(std::count(walk.begin(), walk.end(), 3), 0);
    // With the scope closed the walk has to answer again, and nothing of the table may be left
    // behind.
    EXPECT_EQ(run(), walk);
}

// The unit where a piece's search starts is remembered by the tables that
// were searched, true while no unit gains a piece: a unit given one is seen
// once the look-up caches are cleared, by a copy of the tables and by other
// tables of the same link at once, and after a scope of fixed owners ends.
TEST_F(OCSctTest, TheUnitOfTheLastSearchIsTheSearchedTablesOwn) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info);
    OBObjectFile* first = model.m_objectFiles.addObjectFile(0);
    OBObjectFile* second = model.m_objectFiles.addObjectFile(1);
    // At first only the second unit has a part of the piece, so that the search ends there and
    // remembers it. The first unit gets its part later, ahead of the remembered place.
    second->m_records.addTail(new OBObjectSectionSub(a, 0x00, 0x20));
    const OBSectionSub* piece = OBSectionSubList::at(a);
    // Turns the answer into a number: -1 for no unit, 0 for the first and 1 for the second.
    auto unit = [&](const OCLinkTables& tables, uint32_t offset) {
        CMPosition f = oc_getObfPos_bySubOffset(tables, piece, offset, 0, "test");
        return !f ? -1 : OBObjectFileList::at(f) == first ? 0 : 1;
    };
    struct Case {
        const char* name;
        bool fixedOwners;
    } cases[] = {{"the walk", false}, {"a scope of fixed owners", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oc_clearLookupCaches(ot_testTables());
        {
            // The scope exists only in the second case. It has to end before the first unit gains
            // its part, because it relies on owners that stay the same.
            std::optional<OCFixedOwnersScope> scope;
            if (c.fixedOwners) scope.emplace(ot_testTables());
            EXPECT_EQ(unit(ot_testTables(), 0x10), 1);
        }
        // The new part covers 0x20 to 0x3F, next to the second unit's 0x00 to 0x1F, so the offset
        // 0x28 belongs to the first unit alone.
        first->m_records.addTail(new OBObjectSectionSub(a, 0x20, 0x20));
        EXPECT_EQ(unit(ot_testTables(), 0x28), -1) << "the search starts at the unit it found last";
        OCLinkTables other;
        other.m_model = &model;
        EXPECT_EQ(unit(other, 0x28), 0);
        // The copy answers 0 where the tables it was made from still answer -1, so the remembered
        // unit is not carried over with the copy.
        const OCLinkTables copy = ot_testTables();
        EXPECT_EQ(unit(copy, 0x28), 0);
        oc_clearLookupCaches(ot_testTables());
        EXPECT_EQ(unit(ot_testTables(), 0x28), 0);
        // The search that starts afresh still reaches the second unit, whose part has not changed.
        EXPECT_EQ(unit(ot_testTables(), 0x10), 1);
        // Takes the added part away again, so that the second case starts with the first unit
        // empty like the first one did.
        delete static_cast<OBObjectSectionSub*>(first->m_records.removeTail());
    }
}

// The unit record that a search by unit and a search by offset found last is
// remembered by the tables that were searched: a record put ahead of it is
// found by other tables and by a copy at once, by the searched tables once
// their look-up caches are cleared; the search without tables remembers
// nothing.
TEST_F(OCSctTest, TheUnitRecordOfTheLastSearchIsTheSearchedTablesOwn) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info);
    OBSectionSub* piece = OBSectionSubList::at(a);
    const CMPosition file = model.m_objectFiles.add(0);
    // A deque, because the records are linked by address and making the second must not move the
    // first.
    std::deque<SCT_SUB_OPT> records;
    auto make = [&](uint32_t offset, uint32_t size) {
        SCT_SUB_OPT& r = records.emplace_back();
        r.sub_opt_objfil_posp = file;
        r.sub_opt_obobsub_posp = OBObjectFileList::at(file)->setSectSub(a, offset, size);
        r.sub_opt_obsecsub_posp = a;
        return &r;
    };
    SCT_SUB_OPT* later = make(0x00, 0x20);
    oc_setSubOptHead(piece, later);
    // The two searches reach the same records in different ways: by unit with offset 0, and by the
    // piece's position with the offset 0x0C. Each has to remember its own last answer.
    auto byUnit = [&](const OCLinkTables& t) { return oc_getSymOpt_bySubOffset(t, file, piece, 0, 0, "test"); };
    auto byOffset = [&](const OCLinkTables& t) { return oc_getSymOpt_bySubPos(t, nullptr, a, 0x0C, 0, "test"); };
    OCLinkTables& searched = ot_testTables();
    oc_clearLookupCaches(searched);
    EXPECT_EQ(byUnit(searched), later);
    EXPECT_EQ(byOffset(searched), later);
    // Covers 0x08 to 0x0F, inside the 0x00 to 0x1F of the other record, and belongs to the same
    // unit. So both records fit both searches, and only the place in the chain or the memory
    // decides.
    SCT_SUB_OPT* ahead = make(0x08, 0x08);
    // Linked in front by hand: the new record points to the old one and then becomes the head.
    ahead->sub_opt_nexttblp = later;
    oc_setSubOptHead(piece, ahead);
    {
        // Tables without a memory have to go by the chain, with the unit given as well as without
        // it.
        OCLinkTables fresh;
        fresh.m_model = &model;
        EXPECT_EQ(oc_getSymOpt_bySubOffset(fresh, file, piece, 0, 0, "test"), ahead);
        EXPECT_EQ(oc_getSymOpt_bySubOffset(fresh, nullptr, piece, 0x0C, 0, "test"), ahead);
    }
    EXPECT_EQ(byUnit(searched), later) << "the search by unit starts with the record it found last";
    EXPECT_EQ(byOffset(searched), later) << "the search by offset starts with the record it found last";
    // The offset returned is that of the record found, so it shows the same choice: 0x00 from the
    // remembered record here, and 0x08 where other tables find the one ahead.
    EXPECT_EQ(oc_get_OBS_Offset(searched, nullptr, piece, 0x0C), 0x00u);
    OCLinkTables other;
    other.m_model = &model;
    // Copied while the searched tables still remember the old record, so the copy could only find
    // the new one if the memory stays behind.
    const OCLinkTables copy = searched;
    for (const OCLinkTables* t : {static_cast<const OCLinkTables*>(&other), &copy}) {
        SCOPED_TRACE(t == &other ? "other tables" : "a copy");
        EXPECT_EQ(byUnit(*t), ahead);
        EXPECT_EQ(byOffset(*t), ahead);
        EXPECT_EQ(oc_get_OBS_Offset(*t, nullptr, piece, 0x0C), 0x08u);
    }
    // Asked once more after the others have found the record ahead, to show that their searches
    // have not changed this memory.
    EXPECT_EQ(byUnit(searched), later) << "what other tables learn is theirs";
    oc_clearLookupCaches(searched);
    EXPECT_EQ(byUnit(searched), ahead);
    EXPECT_EQ(byOffset(searched), ahead);
    // The records are locals, so the piece and the tables both have to let go of them.
    oc_setSubOptHead(piece, nullptr);
    oc_clearLookupCaches(searched);
}

// The set-up's look-ups remember their last answer in the tables they were
// given: a second link whose records stand at the same pieces is answered
// from its own records, while the first link keeps its answer until the
// answer is forgotten.
TEST_F(OCSctTest, TheSetUpsLastAnswersAreEachLinksOwn) {
    OBSectionInfo info;
    info.m_size = 0x40;
    CMPosition a = model.m_pieces.create(info);
    OBSectionSub* piece = OBSectionSubList::at(a);
    const CMPosition firstFile = model.m_objectFiles.add(0);
    const CMPosition objPiece = OBObjectFileList::at(firstFile)->setSectSub(a, 0x00, 0x20);
    OCLinkTables& first = ot_testTables();
    OCLinkTables second;
    second.m_model = &model;
    OTPassStates passes;
    INReaderState reader;
    const OTPassContext firstLink = ot_testPassContext();
    // The second link shares the model and the globals but has its own tables, pass states and
    // reader, so the difference below can only come from what each link remembers.
    const OTPassContext secondLink = ot_passContext(second, ot_testGlobals(), passes, reader);
    in_Clear_SCT_SUB_OPT_p_Cache(first);

    // The section-sub record of an object file's piece.
    SCT_SUB_OPT firstRecord{}, secondRecord{};
    // Both records stand for the same object piece. Which one a fresh search finds depends only on
    // which is the head at that time, so a change of head tells a remembered answer from a new
    // one.
    firstRecord.sub_opt_obobsub_posp = secondRecord.sub_opt_obobsub_posp = objPiece;
    const OBObjectFile* unit = OBObjectFileList::at(firstFile);
    oc_setSubOptHead(piece, &firstRecord);
    EXPECT_EQ(in_Search_sct_sub_opt(first, unit, objPiece), &firstRecord);
    oc_setSubOptHead(piece, &secondRecord);
    EXPECT_EQ(in_Search_sct_sub_opt(second, unit, objPiece), &secondRecord);
    EXPECT_EQ(in_Search_sct_sub_opt(first, unit, objPiece), &firstRecord) << "the first link's answer is kept";
    // After the first link's answer is forgotten the search has to go to the piece again and finds
    // the record that is now its head.
    in_Clear_SCT_SUB_OPT_p_Cache(first);
    EXPECT_EQ(in_Search_sct_sub_opt(first, unit, objPiece), &secondRecord);
    oc_setSubOptHead(piece, nullptr);
    in_Clear_SCT_SUB_OPT_p_Cache(first);

    // The object file that gives a section sub's offset.
    auto fileAt = [&](const OTPassContext& cx, uint32_t offset) {
        CMPosition file = nullptr, found = nullptr;
        return in_Search_Piece_By_Offset(cx, a, &file, &found, offset) ? file : nullptr;
    };
    EXPECT_EQ(fileAt(firstLink, 0x10), firstFile);
    // The first file loses its part and a new second file gets one with the same bounds, so the
    // same offset now has another owner in the model.
    delete static_cast<OBObjectSectionSub*>(OBObjectFileList::at(firstFile)->m_records.removeTail());
    const CMPosition secondFile = model.m_objectFiles.add(1);
    OBObjectFileList::at(secondFile)->setSectSub(a, 0x00, 0x20);
    EXPECT_EQ(fileAt(secondLink, 0x10), secondFile);
    // Asks for 0x18, not the 0x10 asked before: the remembered answer holds for the part that was
    // found, not for one offset only.
    EXPECT_EQ(fileAt(firstLink, 0x18), firstFile) << "the first link's answer is kept";
    { INPieceIndex forget(firstLink); }
    // Making and dropping an index for the first link on the line above has cleared its answer, so
    // the search now finds the file that owns the part.
    EXPECT_EQ(fileAt(firstLink, 0x18), secondFile);
}
