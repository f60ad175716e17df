// Shared save and restore routines of the VN register pass: which candidates
// form a group, whether a routine pays for a group, and which member's piece
// receives it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/register/rg_svrcc_vn.h"
#include "OT/register/rg_main.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {

// Builds save and restore candidates by hand in a small link model of three pieces and runs the
// steps of the shared routine pass on them separately: grouping, judging, placing and building the
// routine's body. Candidates go onto the run's list in the pass context, and a step that works on
// a group takes its first member and follows svrcptn_same_nx. The context, CPU mode and link
// tables are shared between tests, so what a test changes has to be put back. A register mask
// keeps one byte per helper below: ER(4) is 0x100000, E(4) is 0x1000 and R(4) is 0x10.
constexpr uint32_t ER(int n) { return 1u << (16 + n); }
constexpr uint32_t E(int n) { return 1u << (8 + n); }
constexpr uint32_t R(int n) { return 1u << n; }

class OTRgSvrccVNTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // The tables are copied whole before m_model is redirected. TearDown has to copy them
        // back, or the shared tables would keep a pointer to a model that dies with the fixture.
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ob_startList().removeAllGroups();
        savedCpu = ot_testGlobals().m_cpuMode;
        // Sections P1 and P2 of overlay 1 and overlay 2 of one group; Q
        // outside any overlay.  One piece each.
        const char* names[] = {"P1", "P2", "Q"};
        for (int k = 0; k < 3; ++k) {
            OBSectionInfo info;
            info.m_size = 0x100;
            info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(names[k]));
            sections.push_back(std::make_unique<OBSection>(info));
            pieces[k] = model.m_pieces.create(info);
            // The piece gets a plain pointer to its section. The vector holds the sections through
            // unique_ptr, so the pointer stays valid when the vector grows.
            OBSectionSubList::at(pieces[k])->m_owner = sections.back().get();
            CMPosition g = ob_startList().addTail(names[k], 0x1000 * (k + 1), k < 2 ? 1 : 0, 0);
            OBStartManage* group = OBStartList::groupAt(g);
            // Pieces 0, 1 and 2 end up with overlay numbers 1, 2 and 0, where 0 means outside any
            // overlay. Grouping tells the three pieces apart by this.
            group->m_overlayNumber = k < 2 ? uint32_t(k + 1) : 0;
            group->addTailData(names[k], 0x1000 * (k + 1), 0x100);
        }
    }
    void TearDown() override {
        // The candidates sit in the shared context and point at this fixture's pieces, so they are
        // freed before the model goes. Any left over would turn up in the groups of the next test.
        rg_svrcptn_free_all(ot_testPassContext());
        ob_startList().removeAllGroups();
        ot_testGlobals().m_cpuMode = savedCpu;
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    // Appends at the tail, so the order of calls is the order in which grouping meets the
    // candidates. The run's list owns the record; a test must not free it itself.
    RG_SVRCPTN* candidate(uint32_t mask, int8_t svrc, int piece) {
        RG_SVRCPTN* r = rg_svrcptn_append(ot_testPassContext());
        r->svrcptn_ptn = mask;
        r->svrcptn_svrc = svrc;
        r->svrcptn_sub_posp = pieces[piece];
        return r;
    }
    // Flattens a group into a vector so that membership and order are compared together. A null
    // first member gives an empty vector.
    static std::vector<const RG_SVRCPTN*> members(const RG_SVRCPTN* first) {
        std::vector<const RG_SVRCPTN*> v;
        for (; first; first = first->svrcptn_same_nx) v.push_back(first);
        return v;
    }
    OCLinkTables saved;
    OBLinkModel model;
    std::vector<std::unique_ptr<OBSection>> sections;
    CMPosition pieces[3] = {};
    uint32_t savedCpu = 0;
};

// A group is decided by the register mask, the restore bit and the overlay. The return, jump and
// optimize flags do not split it, which is why d and f join a although their flag bytes differ.
TEST_F(OTRgSvrccVNTest, GroupsShareRegistersModeAndOverlay) {
    RG_SVRCPTN* a = candidate(ER(4), 0, 0);
    RG_SVRCPTN* b = candidate(ER(4), SVRCPTN_RESTORE, 0);
    RG_SVRCPTN* c = candidate(ER(4), 0, 1);  // another overlay
    RG_SVRCPTN* d = candidate(ER(4), SVRCPTN_RETURN | SVRCPTN_OPTIMIZE, 0);
    RG_SVRCPTN* e = candidate(ER(5), 0, 0);
    RG_SVRCPTN* f = candidate(ER(4), SVRCPTN_JUMP, 0);
    RG_SVRCPTN* g = candidate(ER(4), 0, 2);  // no overlay
    // The value 9 is neither mode, so the check for 0 after the first call proves that the mode is
    // written by the call.
    uint8_t mode = 9;
    EXPECT_EQ(members(rg_mksvrc_group_vn(ot_testPassContext(), mode)), (std::vector<const RG_SVRCPTN*>{a, d, f}));
    EXPECT_EQ(mode, 0);
    // Each call starts from the first candidate not yet grouped and marks what it takes, so the
    // calls must stay in this order. After a, d and f are taken, b is the next free one, and when
    // g is gone the result is null.
    EXPECT_EQ(members(rg_mksvrc_group_vn(ot_testPassContext(), mode)), (std::vector<const RG_SVRCPTN*>{b}));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(members(rg_mksvrc_group_vn(ot_testPassContext(), mode)), (std::vector<const RG_SVRCPTN*>{c}));
    EXPECT_EQ(members(rg_mksvrc_group_vn(ot_testPassContext(), mode)), (std::vector<const RG_SVRCPTN*>{e}));
    EXPECT_EQ(members(rg_mksvrc_group_vn(ot_testPassContext(), mode)), (std::vector<const RG_SVRCPTN*>{g}));
    EXPECT_EQ(rg_mksvrc_group_vn(ot_testPassContext(), mode), nullptr);
    for (const RG_SVRCPTN* r : {a, b, c, d, e, f, g}) EXPECT_TRUE(r->svrcptn_svrc & SVRCPTN_GROUPED);
}

// The copies must weigh strictly more than the routine plus one four-byte call per copy. Three
// 12-byte saves are 36 bytes against 26 + 12 = 38 and do not pay; four are 48 against 26 + 16 = 42
// and do. Five 8-byte saves give 40 against 20 + 20 = 40, and the tie does not pay.
TEST_F(OTRgSvrccVNTest, ARoutinePaysWhenTheCopiesOutweighItAndItsCalls) {
    struct Case {
        const char* name;
        bool advanced;
        uint32_t mask;
        uint8_t mode;
        // The flag byte of each copy. It matters for restores: without the optimize flag the
        // routine also pops the frame pointer, so one ER4 costs 4 + 2 + 2 = 8 bytes with the
        // return, or 4 + 4 + 2 = 10 on an advanced model. With the optimize flag it is 4 + 2 = 6.
        std::vector<int8_t> members;
        uint32_t size;
        uint16_t pays;
    } cases[] = {
        {"one copy never", true, ER(4) | ER(5) | ER(6), 0, {0}, 26, 0},
        {"two 12-byte saves against 26", true, ER(4) | ER(5) | ER(6), 0, {0, 0}, 26, 0},
        {"three", true, ER(4) | ER(5) | ER(6), 0, {0, 0, 0}, 26, 0},
        {"four", true, ER(4) | ER(5) | ER(6), 0, {0, 0, 0, 0}, 26, 1},
        {"a save of words only, advanced", true, E(4) | R(5), 0, {0, 0, 0, 0}, 20, 0},
        {"a save starting with a whole ERn", false, ER(4) | ER(5), 0, {0, 0, 0, 0, 0}, 20, 0},
        {"six of them", false, ER(4) | ER(5), 0, {0, 0, 0, 0, 0, 0}, 20, 1},
        {"a save starting with a word", false, R(2) | ER(4) | ER(5) | ER(6), 0, {0, 0, 0}, 24, 1},
        {"two restores followed by returns", false, ER(4), 1, {3, 3}, 8, 0},
        {"three restores followed by returns", false, ER(4), 1, {3, 3, 1}, 8, 1},
        {"restores of SYM_OPTIMIZE functions", true, ER(4), 1, {0x11, 0x11, 0x11}, 6, 0},
        {"restores on advanced", true, ER(4), 1, {5, 1, 1}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testGlobals().m_cpuMode = c.advanced ? 0x100 : 0x02;
        rg_svrcptn_free_all(ot_testPassContext());
        RG_SVRCPTN* first = nullptr;
        RG_SVRCPTN* last = nullptr;
        for (int8_t svrc : c.members) {
            // The group is chained by hand instead of by the grouping call, so flag bytes can be
            // combined freely and a fault in grouping cannot disturb the sizes.
            RG_SVRCPTN* r = candidate(c.mask, svrc, 0);
            (last ? last->svrcptn_same_nx : first) = r;
            last = r;
        }
        // The size is written whether or not the routine pays: the single copy in the first case
        // still reports 26.
        uint32_t size = 0;
        EXPECT_EQ(rg_mksvrc_judge_vn(ot_testPassContext(), first, c.mode, size), c.pays);
        EXPECT_EQ(size, c.size);
    }
}

// The candidates and the release list are the run's, and they own their
// records: the pass's start and a VN release of the run's records free them
// and leave both lists empty for what comes next.
TEST_F(OTRgSvrccVNTest, TheRunsListsEndWithTheRunsRecords) {
    const OTPassContext& cx = ot_testPassContext();
    // start selects rg_clear_state, otherwise rg_release_reginf runs. kept tells whether both
    // lists survive that call, which is so only for the KX mode.
    struct Case {
        const char* name;
        uint32_t cpu;
        bool start;
        bool kept;
    } cases[] = {
        {"the pass's start", 0x02, true, false},
        {"the release of the run's records", 0x02, false, false},
        {"a KX release has no such lists to free", 0x20, false, true},
    };
    RGState& st = cx.registers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testGlobals().m_cpuMode = c.cpu;
        candidate(ER(4), 0, 0);
        RG_SVRCPTN* last = candidate(ER(5), SVRCPTN_RESTORE, 1);
        // The context takes ownership of this record, so it is freed through the lists and never
        // by the test.
        st.released = oc_make<RG_DELSPREG>();
        if (c.start) rg_clear_state(cx);
        else rg_release_reginf(cx);
        // Head and tail are checked separately. If the tail kept its old value after a free, the
        // next append would link onto a record that no longer exists.
        EXPECT_EQ(st.candidates.head != nullptr, c.kept);
        EXPECT_EQ(st.candidates.tail == last, c.kept);
        EXPECT_EQ(st.released != nullptr, c.kept);
        // In the KX case this frees the records that were kept; in the other two it runs on lists
        // that are already empty and must leave them so.
        rg_free_vn_lists(cx);
        RG_SVRCPTN* next = candidate(ER(6), 0, 2);
        EXPECT_EQ(st.candidates.head, next) << "a list freed is a list emptied";
        EXPECT_EQ(st.candidates.tail, next);
        rg_free_vn_lists(cx);
    }
}

// Each member is weighed by how many later members lie in its own piece, and the first with the
// highest count wins. For pieces 0, 1, 1, 2 the counts are 0, 1, 0, 0, so index 1 is chosen. A
// single member has count 0 and is chosen itself.
TEST_F(OTRgSvrccVNTest, TheRoutineGoesWhereMostLaterCopiesAre) {
    struct Case {
        std::vector<int> pieces;
        size_t chosen;
    } cases[] = {{{0, 1, 1, 2}, 1}, {{0, 1, 0}, 0}, {{2}, 0}, {{0, 1, 2, 2, 1, 1}, 1}};
    for (const Case& c : cases) {
        rg_svrcptn_free_all(ot_testPassContext());
        std::vector<RG_SVRCPTN*> m;
        for (int p : c.pieces) {
            m.push_back(candidate(ER(4), 0, p));
            if (m.size() > 1) m[m.size() - 2]->svrcptn_same_nx = m.back();
        }
        EXPECT_EQ(rg_mksvrc_place_vn(m[0]), m[c.chosen]) << c.chosen;
    }
}

}  // namespace

#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/register/rg_main.h"

namespace {

// A rewritten return takes the upper digit of the old second byte and the register digit of the
// pop: 01 00 6D 74 becomes 54 04, and 01 20 6D 76 becomes 56 26 when the interrupt argument is
// set. Result 1 means marked with the bytes kept, 2 rewritten, 0 untouched.
TEST_F(OTRgSvrccVNTest, TheLastRestoreOfVnqBecomesAReturn) {
    struct Case {
        const char* name;
        uint32_t cpu;
        std::vector<uint8_t> recover;
        uint8_t kind;
        uint16_t interrupt;
        uint16_t result;
        std::vector<uint8_t> after;
        uint8_t newKind;
    } cases[] = {
        {"a 16-bit pop is marked", CPUMOD_VNQ, {0x6D, 0x73}, 0, 0, 1, {0x6D, 0x73}, 0x10},
        {"a 32-bit pop returns", CPUMOD_VNQ, {0x01, 0x00, 0x6D, 0x74}, 0, 0, 2, {0x54, 0x04}, 0x22},
        {"a multiple restore returns from an exception", CPUMOD_VNQ, {0x01, 0x20, 0x6D, 0x76}, 0, 1, 2, {0x56, 0x26},
         0x22},
        {"another second byte", CPUMOD_VNQ, {0x01, 0x40, 0x6D, 0x74}, 0, 0, 0, {0x01, 0x40, 0x6D, 0x74}, 0},
        {"the length of the kind byte", CPUMOD_VNQ, {0x6D, 0x75, 0x00, 0x00}, 0x22, 0, 1, {0x6D, 0x75}, 0x10},
        {"not VNQ", CPUMOD_VNS2, {0x01, 0x00, 0x6D, 0x74}, 0, 0, 0, {0x01, 0x00, 0x6D, 0x74}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t keep = ot_testTables().m_cpumod;
        ot_testTables().m_cpumod = c.cpu;
        RG_SVRCOB r{};
        std::copy(c.recover.begin(), c.recover.end(), r.recover);
        // obsize is the entry's length as long as kind is zero. In the fifth case obsize is 4 but
        // kind is 0x22, and the entry is handled as the two-byte pop.
        r.obsize = uint8_t(c.recover.size());
        r.kind = c.kind;
        EXPECT_EQ(rg_chg_rtsl_vnq(ot_testPassContext(), &r, c.interrupt), c.result);
        // A rewritten entry is shorter than before, so the comparison covers the length of the
        // expected bytes and ignores what remains behind them.
        EXPECT_EQ(std::vector<uint8_t>(r.recover, r.recover + c.after.size()), c.after);
        EXPECT_EQ(r.kind, c.newKind);
        ot_testTables().m_cpumod = keep;
    }
}

// The first removed call of a routine adds an entry with the symbol's counts less one; later ones
// lower that same entry. For a the references go 5, 4, 3 and the calls 4, 3, 2. New routines join
// at the tail, and a null position adds nothing.
TEST_F(OTRgSvrccVNTest, RemovedRoutineCallsAreCountedPerRoutine) {
    OBSymbol a, b;
    a.m_info = b.m_info = 0x12;
    CMList list;
    CMPosition pa = list.addTail(&a), pb = list.addTail(&b);
    SYM_OPT oa{}, ob{};
    PFUNC_OPT fa{}, fb{};
    oa.persymp = &fa;
    ob.persymp = &fb;
    oa.sym_opt_attr = ob.sym_opt_attr = SYM_FUNCTION;
    oa.ref_cnt = 5;
    fa.call_cnt = 4;
    ob.ref_cnt = 2;
    fb.call_cnt = 2;
    oc_symOptOf(&a) = &oa;
    oc_symOptOf(&b) = &ob;
    rg_dec_spreg_vn(ot_testPassContext(), pa);
    rg_dec_spreg_vn(ot_testPassContext(), pb);
    rg_dec_spreg_vn(ot_testPassContext(), pa);
    rg_dec_spreg_vn(ot_testPassContext(), nullptr);
    const RG_DELSPREG* n = ot_testPassContext().registers.released;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->sym_pos, pa);
    EXPECT_EQ(n->ref_cnt, 3u);
    EXPECT_EQ(n->call_cnt, 2u);
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->sym_pos, pb);
    EXPECT_EQ(n->next->ref_cnt, 1u);
    EXPECT_EQ(n->next->call_cnt, 1u);
    EXPECT_EQ(n->next->next, nullptr);
    // The records themselves are left alone; clearing the pass empties the list.
    EXPECT_EQ(oa.ref_cnt, 5u);
    rg_clear_state(ot_testPassContext());
    EXPECT_EQ(ot_testPassContext().registers.released, nullptr);
    // The records are locals of this test, so the symbols' slots are cleared before they go out of
    // scope.
    oc_symOptOf(&a) = nullptr;
    oc_symOptOf(&b) = nullptr;
}

}  // namespace

#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"

namespace {

// The body of a shared routine from the copy's registers.
TEST(OTRgSvrccVNRoutine, TheRoutineBodyMovesTheReturnAddressBelowTheSavedRegisters) {
    using V = std::vector<uint8_t>;
    struct Case {
        const char* name;
        uint32_t cpu;
        uint8_t mode, optimize;
        // Register number and whether it moves as a long. Numbers from 8 up name the upper halves,
        // so 12 is popped by 6D 7C.
        std::vector<RGRoutineReg> regs;
        // In the first case R5 and R6 are pushed, the return address is then 4 bytes up, is loaded
        // into R6 and pushed again. Its old slot is now at offset 6 and receives R4. A long first
        // register does not fit a two-byte slot, so 1B 87 makes room beforehand. Restores pop
        // directly and move no return address.
        std::vector<V> body;
    } cases[] = {
        {"normal mode, three word pushes", CPUMOD_VN3, 0, 1, {{4, false}, {5, false}, {6, false}},
         {{0x6D, 0xF5}, {0x6D, 0xF6}, {0x6F, 0x76, 0x00, 0x04}, {0x6D, 0xF6}, {0x6F, 0xF4, 0x00, 0x06}, {0x54, 0x70}}},
        {"advanced, two long pushes", uint32_t(CPUMOD_VN3H) | CPUMOD_ADV, 0, 1, {{4, true}, {5, true}},
         {{0x01, 0x00, 0x6D, 0xF5},
          {0x01, 0x00, 0x6F, 0x75, 0x00, 0x04},
          {0x01, 0x00, 0x6D, 0xF5},
          {0x01, 0x00, 0x6F, 0xF4, 0x00, 0x08},
          {0x54, 0x70}}},
        {"advanced, word pushes only: the return address in two words", uint32_t(CPUMOD_VN3H) | CPUMOD_ADV, 0, 1,
         {{4, false}, {5, false}},
         {{0x6D, 0xF5}, {0x6F, 0x75, 0x00, 0x04}, {0x6D, 0xF5}, {0x6F, 0x75, 0x00, 0x04}, {0x6D, 0xF5},
          {0x6F, 0xF4, 0x00, 0x06}, {0x54, 0x70}}},
        {"normal mode, a long first push makes room first", CPUMOD_VN3H, 0, 1, {{4, true}, {5, false}},
         {{0x1B, 0x87}, {0x6D, 0xF5}, {0x6F, 0x75, 0x00, 0x04}, {0x6D, 0xF5}, {0x01, 0x00, 0x6F, 0xF4, 0x00, 0x04},
          {0x54, 0x70}}},
        {"restore without the optimize flag pops the frame pointer", CPUMOD_VN3, 1, 0, {{5, false}, {4, false}},
         {{0x6D, 0x75}, {0x6D, 0x74}, {0x6D, 0x76}, {0x54, 0x70}}},
        {"on an advanced model the long frame pointer", uint32_t(CPUMOD_VN3H) | CPUMOD_ADV, 1, 0, {{4, true}},
         {{0x01, 0x00, 0x6D, 0x74}, {0x01, 0x00, 0x6D, 0x76}, {0x54, 0x70}}},
        {"restore of an optimized function", CPUMOD_VN3H, 1, 1, {{12, false}}, {{0x6D, 0x7C}, {0x54, 0x70}}},
    };
    const uint32_t saved = ot_testTables().m_cpumod;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.cpu;
        // Receives one description per instruction, so its length has to equal the number of
        // instructions in the body.
        std::vector<const char*> steps;
        EXPECT_EQ(rg_mksvrc_body_vn(ot_testPassContext(), c.regs, c.mode, c.optimize, &steps), c.body);
        EXPECT_EQ(steps.size(), c.body.size());
    }
    ot_testTables().m_cpumod = saved;
}

}  // namespace
