// The reach budgets of WZ master functions on hand-built masters and
// occurrences in three pieces: A at 0x1000, B at 0x2000 and C at 0x3000,
// each 0x100 bytes long and aligned on 4.
#include <algorithm>
#include <tuple>
#include <deque>
#include <vector>
#include <map>
#include <string>

#include <cstdlib>
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/samecode/cc_main_wz.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
CMListNode g_nodes[4]{};
const CMPosition A = &g_nodes[0], B = &g_nodes[1], C = &g_nodes[2], D = &g_nodes[3];

// The link's own tables, for the pass's objects that keep them.
const OTPassContext& linkContext() {
    static const OTPassContext cx = ot_testPassContext();
    return cx;
}

class TestReach : public CCWzReach {
public:
    TestReach() : CCWzReach(linkContext()) {}
    std::map<CMPosition, uint32_t> base{{A, 0x1000}, {B, 0x2000}, {C, 0x3000}, {D, 0x4000}};
    std::map<CMPosition, int32_t> rom;
    std::map<CMPosition, uint32_t> partner;  // the RAM copy's address of a ROM piece
    uint32_t address(CMPosition piece, uint32_t offset) override {
        auto p = partner.find(piece);
        return (p != partner.end() ? p->second : base[piece]) + offset;
    }
    uint32_t ownAddress(CMPosition piece, uint32_t offset) override { return base[piece] + offset; }
    int32_t romWord(CMPosition piece) override {
        auto r = rom.find(piece);
        return r == rom.end() ? -1 : r->second;
    }
    void overlayOf(CMPosition, uint32_t* group, uint32_t* number) override { *group = *number = 0; }
    uint32_t alignOf(CMPosition) override { return 4; }
    uint32_t sizeOf(CMPosition) override { return 0x100; }
    bool sameData(CMPosition, CMPosition) override { return true; }
    uint32_t calcInstAlignGapSize(uint32_t, uint32_t, CMPosition, CMPosition) override { return 0; }
};

struct Records {
    std::deque<MSTCODE> masters;
    std::deque<COMCODE> calls;
    MSTCODE* master(CMPosition piece, uint32_t offset, uint32_t size = 7) {
        MSTCODE m{};
        m.mst_sctsub_pos = piece, m.mst_secoffset = offset, m.mst_codsize = size;
        masters.push_back(m);
        if (masters.size() > 1) masters[masters.size() - 2].mst_nextp = &masters.back();
        return &masters.back();
    }
    COMCODE* call(CMPosition piece, uint32_t offset) {
        COMCODE c{};
        c.cmn_subtblno = piece, c.cmn_secoffset = offset;
        calls.push_back(c);
        return &calls.back();
    }
};

class OTCCReachWZTest : public RBTest {};

TEST_F(OTCCReachWZTest, NewMasters) {
    const struct Case {
        const char* name;
        bool romCopy;
        uint32_t fw0, bk0, fw1, bk1;  // the two masters' budgets before
        uint16_t result;
        uint32_t fw0After, bk0After, fw1After;
    } cases[] = {
        {"budgets still 0 never refuse", false, 0, 0, 0, 0, 1, 0, 0, 0},
        {"a later occurrence's budget grows by the rounded size", false, 0x500, 0, 0, 0, 1, 0x524, 0, 0},
        {"once per copy of a ROM piece", true, 0x500, 0, 0, 0, 1, 0x548, 0, 0},
        {"an earlier occurrence's budget grows", false, 0, 0x2000, 0, 0, 1, 0, 0x2024, 0},
        {"the forward limit holds", false, 0x800000 + 5 - 0x24, 0, 0, 0, 1, 0x800000 + 5, 0, 0},
        {"one byte over it refuses", false, 0x800000 + 6 - 0x24, 0, 0, 0, 0, 0x800000 + 6 - 0x24, 0, 0},
        {"the backward limit holds", false, 0, 0x7FFFFB - 3 - 0x24, 0, 0, 1, 0, 0x7FFFFB - 3, 0},
        {"one byte over it refuses", false, 0, 0x7FFFFB - 2 - 0x24, 0, 0, 0, 0, 0x7FFFFB - 2 - 0x24, 0},
        {"a second master's overflow leaves the first as it was", false, 0x500, 0, 0x7FFFF0, 0, 0, 0x500, 0,
         0x7FFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        // Both masters at the end of A; their later occurrences in C, the
        // earlier one in A.
        MSTCODE* first = r.master(A, 0x100);
        MSTCODE* second = r.master(A, 0x100);
        first->mst_bsr_fw = c.fw0, first->mst_fwcmnp = r.call(C, 0x10);
        first->mst_bsr_bk = c.bk0, first->mst_bkcmnp = r.call(A, 0x10);
        // The earlier occurrence lies before the new master's place only when
        // the master lies after it: put the master with a back budget in C.
        if (c.bk0) first->mst_sctsub_pos = C;
        second->mst_bsr_fw = c.fw1, second->mst_fwcmnp = r.call(C, 0x20);
        TestReach reach;
        reach.m_masters = &r.masters.front();
        if (c.romCopy) reach.rom[B] = -2, reach.partner[B] = 0x2200;
        EXPECT_EQ(reach.checkAndUpdateCommonDispWz(B, 0x21), c.result);
        EXPECT_EQ(first->mst_bsr_fw, c.fw0After);
        EXPECT_EQ(first->mst_bsr_bk, c.bk0After);
        EXPECT_EQ(second->mst_bsr_fw, c.fw1After);
    }
    TestReach reach;
    auto [printed, ended] = runCaptured([&] { EXPECT_EQ(reach.checkAndUpdateCommonDispWz(nullptr, 4), 0); });
    EXPECT_NE(printed.find("Parameter(posNewMasterSub) is NULL"), std::string::npos) << printed;
}

TEST_F(OTCCReachWZTest, NotedReachesAndMastersBetween) {
    Records r;
    MSTCODE* m = r.master(A, 0x100);
    TestReach reach;
    reach.m_masters = m;
    COMCODE* before = r.call(A, 0x10);
    reach.cc_wz_note_reach(m, before, 0);
    EXPECT_EQ(m->mst_bsr_bk, 0x1100u - 0x1014u);
    EXPECT_EQ(m->mst_bkcmnp, before);
    COMCODE* after = r.call(C, 0x10);
    reach.cc_wz_note_reach(m, after, 2);
    EXPECT_EQ(m->mst_bsr_fw, 8u - 0x1100u + 0x3014u + 2u);
    EXPECT_EQ(m->mst_fwcmnp, after);
    // A nearer occurrence changes nothing.
    reach.cc_wz_note_reach(m, r.call(B, 0), 0);
    EXPECT_EQ(m->mst_fwcmnp, after);
    EXPECT_EQ(m->mst_bkcmnp, before);

    // Masters between a block and a piece's end, each 8 bytes once placed.
    Records between;
    between.master(A, 0x100);   // 0x1100
    between.master(B, 0x100);   // 0x2100, the end of B
    between.master(C, 0);       // 0x3000
    between.master(C, 0x80);    // 0x3080
    reach.m_masters = &between.masters.front();
    CC_SRCHBLK block{};
    block.sub_pos = A, block.offset = 0x20;  // before the end: both ends count
    EXPECT_EQ(reach.cc_wz_masters_between(nullptr, B, &block), 16u);
    block.sub_pos = C, block.offset = 0;  // after the end: the block's own address counts, the end does not
    EXPECT_EQ(reach.cc_wz_masters_between(nullptr, B, &block), 8u);
    block.offset = 0x80;
    EXPECT_EQ(reach.cc_wz_masters_between(nullptr, B, &block), 16u);
}

TEST_F(OTCCReachWZTest, CallsToANewMaster) {
    TestReach reach;
    // B ends at 0x900100; the master takes 8 bytes once rounded.
    reach.base[B] = 0x900000;
    const struct Case {
        const char* name;
        uint32_t call;  // the call's address
        uint32_t growth;
        uint16_t reach;
    } cases[] = {
        {"0x7FFFFC before the end", 0x900100 - 0x7FFFFC, 0, 1},
        {"one byte further", 0x900100 - 0x7FFFFD, 0, 0},
        {"masters between count", 0x900100 - 0x7FFFFC, 1, 0},
        {"after the end by 0x800001 less the size", 0x900100 + 0x800001 - 8, 0, 1},
        {"one byte further after", 0x900100 + 0x800002 - 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reach.base[C] = c.call;  // the call at offset 0 of C
        CC_SRCHBLK block{};
        block.sub_pos = C;
        EXPECT_EQ(reach.cc_wz_call_reach(B, 7, &block, c.growth), c.reach);
    }
}

// The whole instructions at the start of code that fit in a length.
TEST_F(OTCCReachWZTest, WholeInstructions) {
    const uint8_t code[] = {0x71, 0x11, 0x05, 0xCF, 0x34, 0x00, 0xFD, 0x70, 0x23, 0, 0, 0, 0, 0x45};
    const struct {
        uint32_t length, whole;
    } cases[] = {{0, 0}, {2, 0}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {12, 6}, {13, 13}, {14, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(cc_blk_cmdszchk_wz(code, c.length), c.whole);
    }
    auto [printed, ended] = runCaptured([] { cc_blk_cmdszchk_wz(nullptr, 4); });
    EXPECT_NE(printed.find("8548"), std::string::npos) << printed;
}

// A branch with a fixed displacement over the end of B (0x2100), and a
// master of 6 bytes (with its return) appended there.
TEST_F(OTCCReachWZTest, BranchesKeepTheirRoom) {
    const struct Case {
        const char* name;
        uint8_t cls;
        uint32_t from, to;
        bool masterBetween;
        uint16_t room;
    } cases[] = {
        {"a BRA.B at its forward limit", 2, 0x2100 - 120, 0x2100 - 120 + 127, false, 0},
        {"one byte short of it, with room for less than the master", 2, 0x2100 - 120, 0x2100 - 120 + 126, false, 0},
        {"with room for the master", 2, 0x2100 - 120, 0x2100 - 120 + 121, false, 1},
        {"a master placed between takes room too", 2, 0x2100 - 120, 0x2100 - 120 + 121, true, 0},
        {"backward one more byte", 2, 0x2100 - 120 + 122, 0x2100 - 120, false, 1},
        {"a BRA.W whose span holds no piece end", 3, 0x1000, 0x1080, false, 1},
        {"a BRA.W at its limit", 3, 0x2100 - 0x10, 0x2100 - 0x10 + 0x7FFF, false, 0},
        {"a BRA.A far from its limit", 4, 0x2000, 0x3000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        // A master placed at the end of B (0x2100), or at the end of A
        // (0x1100), outside every span.
        MSTCODE* m = r.master(c.masterBetween ? B : A, 0x40, 3);
        TestReach reach;
        reach.m_masters = m;
        EXPECT_EQ(reach.branchRoom(c.cls, c.from, c.to, B, 6, 0), c.room);
    }
}

// The piece a new master goes to: the first of the range from the piece
// before the first block's to the other block's piece that may take it.
class TestPlacement : public TestReach {
public:
    std::vector<CMPosition> allowed{A, B, C, D};
    std::vector<CMPosition> roomless;
    std::deque<MSTCODE> made;
    std::vector<CMPosition> pieceList() override { return {A, B, C, D}; }
    bool pieceMayTakeMaster(CMPosition piece, const CC_SRCHBLK*, const CC_SRCHBLK*) override {
        return std::find(allowed.begin(), allowed.end(), piece) != allowed.end();
    }
    uint16_t cc_wz_branch_room(CMPosition piece, uint32_t) override {
        return std::find(roomless.begin(), roomless.end(), piece) == roomless.end();
    }
    MSTCODE* newMaster(uint32_t size, CMPosition) override {
        made.push_back(MSTCODE{});
        made.back().mst_codsize = size;
        return &made.back();
    }
};

TEST_F(OTCCReachWZTest, MasterPlacement) {
    const struct Case {
        const char* name;
        CMPosition piece1, piece2;
        std::vector<CMPosition> allowed, roomless;
        CMPosition chosen;  // null: none
    } cases[] = {
        {"the piece before the first block's", B, C, {A, B, C, D}, {}, A},
        {"the first block's own piece next", B, C, {B, C, D}, {}, B},
        {"never the other block's piece", B, C, {C, D}, {}, nullptr},
        {"the blocks in either order", C, B, {C, D}, {}, nullptr},
        {"one piece: the one before it", B, B, {A, B, C}, {}, A},
        {"one piece: the piece itself", B, B, {B, C}, {}, B},
        {"one piece: never the one after it", B, B, {C, D}, {}, nullptr},
        {"the first piece of the list starts the range", A, C, {A, B}, {}, A},
        {"a piece whose end a fixed branch spans without room", B, D, {A, B, C}, {A}, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlacement placement;
        placement.allowed = c.allowed;
        placement.roomless = c.roomless;
        Records none;
        MSTCODE* far = none.master(D, 0);  // budgets 0: never in the way
        placement.m_masters = far;
        CC_SRCHBLK b1{}, b2{};
        b1.sub_pos = c.piece1, b1.offset = 0x10;
        b2.sub_pos = c.piece2, b2.offset = 0x80;
        MSTCODE* m = placement.cc_newinf_mkcced_wz(&b1, &b2, 40);
        if (!c.chosen) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mst_sctsub_pos, c.chosen);
        EXPECT_EQ(m->mst_secoffset, 0x100u);
        EXPECT_EQ(m->mst_codsize, 40u);
    }
    TestPlacement placement;
    CC_SRCHBLK b{};
    b.sub_pos = A;
    auto [printed, ended] = runCaptured([&] { placement.cc_newinf_mkcced_wz(&b, &b, 0); });
    EXPECT_NE(printed.find("Parameter(ulSize) is Zero"), std::string::npos) << printed;
}
}  // namespace

namespace {
// The comparison over hand-built blocks: their code copies come from the
// test, every piece may take a master, branches keep their room, and the
// relocations of the candidates named in `relocationsDiffer` differ.
class TestCompare : public TestReach {
public:
    std::map<const CC_SRCHBLK*, std::vector<uint8_t>> code;
    std::vector<const CC_SRCHBLK*> relocationsDiffer;
    std::vector<std::pair<const CC_SRCHBLK*, uint32_t>> excluded;
    const CC_SRCHBLK* candidate = nullptr;
    void fillCopy(CC_SRCHBLK* block, uint16_t mode) override {
        const std::vector<uint8_t>& bytes = code[block];
        auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        std::copy(bytes.begin(), bytes.end(), copy);
        CCState& st = ot_testPassContext().sameCode;
        (mode == CC_SRCH_BASE ? st.cc_base_buffptr : st.cc_next_buffptr) = copy;
        (mode == CC_SRCH_BASE ? st.cc_base_size : st.cc_next_size) = uint32_t(bytes.size());
        if (mode == CC_SRCH_NEXT) candidate = block;
    }
    void releaseCopy(uint16_t mode) override {
        CCState& st = ot_testPassContext().sameCode;
        uint8_t*& copy = mode == CC_SRCH_BASE ? st.cc_base_buffptr : st.cc_next_buffptr;
        std::free(copy);
        copy = nullptr;
    }
    uint16_t compareRelocations(uint32_t*, uint16_t) override {
        return std::find(relocationsDiffer.begin(), relocationsDiffer.end(), candidate) == relocationsDiffer.end();
    }
    void excludeBlock(CC_SRCHBLK* block, uint32_t length) override { excluded.emplace_back(block, length); }
    uint8_t fsymbolOf(const CC_SRCHBLK* block) override { return uint8_t(block->size & 1); }
    std::vector<CMPosition> pieceList() override { return {A, B}; }
    bool pieceMayTakeMaster(CMPosition, const CC_SRCHBLK*, const CC_SRCHBLK*) override { return true; }
    uint16_t cc_wz_branch_room(CMPosition, uint32_t) override { return 1; }
    MSTCODE* newMaster(uint32_t size, CMPosition) override { return cc_new_mstcode(ot_testPassContext(), size); }
};

std::vector<uint8_t> moves(int n) {  // n two-byte MOV.B R3,R4
    std::vector<uint8_t> v;
    for (int k = 0; k < n; ++k) v.insert(v.end(), {0xCF, 0x34});
    return v;
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST_F(OTCCReachWZTest, BlocksCompareToWholeInstructions) {
    const std::vector<uint8_t> add5 = {0x71, 0x11, 0x05}, add6 = {0x71, 0x11, 0x06};
    const struct Case {
        const char* name;
        // The base block first, then the candidates of its chain: piece,
        // offset, code; odd sizes mark another FSYMBOL bit.
        struct Block {
            CMPosition piece;
            uint32_t offset;
            std::vector<uint8_t> code;
            uint16_t state;
        };
        std::vector<Block> blocks;
        std::vector<int> differ;  // candidates whose relocations differ
        uint32_t length;          // of the master, 0 for none
        std::vector<int> occurrences;
    } cases[] = {
        {"38 equal bytes end inside a 3-byte instruction at 36",
         {{A, 0, moves(18) + add5 + moves(1), 0}, {B, 0, moves(18) + add6 + moves(1), 0}}, {}, 36, {0, 1}},
        {"two blocks of one piece 50 bytes apart grow no further",
         {{A, 0, moves(30), 0}, {A, 50, moves(30), 0}}, {}, 50, {0, 1}},
        {"a first match below the least size ends the chain",
         {{A, 0, moves(14) + add5 + moves(2), 0},
          {B, 0, moves(14) + add6 + moves(2), 0},
          {B, 0x40, moves(14) + add5 + moves(2), 0}},
         {}, 0, {}},
        {"after differing relocations the next one starts from the least size again",
         {{A, 0, moves(20), 0}, {B, 0, moves(20), 0}, {B, 0x40, moves(16), 0}}, {1}, 32, {0, 2}},
        {"a later candidate must hold the whole length",
         {{A, 0, moves(20), 0}, {B, 0, moves(20), 0}, {B, 0x40, moves(17) + add5, 0}, {B, 0x80, moves(20), 0}}, {}, 40,
         {0, 1, 3}},
        {"used blocks, other FSYMBOL bits and overlapping ones are passed over",
         {{A, 0, moves(20), 0}, {B, 0, moves(20), 1}, {B, 0x40, moves(20) + std::vector<uint8_t>{0}, 0},
          {A, 10, moves(20), 0}, {B, 0x80, moves(20), 0}},
         {}, 40, {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cc_clear_tables(ot_testPassContext());
        ot_testPassContext().sameCode.sameSize = 30;
        TestCompare t;
        std::deque<CC_SRCHBLK> blocks;
        for (const auto& b : c.blocks) {
            CC_SRCHBLK k{};
            k.sub_pos = b.piece;
            k.offset = b.offset;
            k.size = uint32_t(b.code.size());
            k.state = b.state;
            blocks.push_back(k);
            t.code[&blocks.back()] = b.code;
            if (blocks.size() > 1) blocks[blocks.size() - 2].hashnext = &blocks.back();
        }
        for (int d : c.differ) t.relocationsDiffer.push_back(&blocks[size_t(d)]);
        t.cc_cmp_objcd_wz(&blocks[0]);
        MSTCODE* m = ot_testPassContext().sameCode.mstHead;
        ASSERT_EQ(m != nullptr, c.length != 0);
        EXPECT_EQ(ot_testPassContext().sameCode.cc_base_buffptr, nullptr);
        EXPECT_EQ(ot_testPassContext().sameCode.cc_next_buffptr, nullptr);
        if (!m) continue;
        EXPECT_EQ(m->mst_nextp, nullptr);
        EXPECT_EQ(m->mst_codsize, c.length);
        EXPECT_EQ(m->mst_sctsub_pos, A) << "the first piece of the range";
        ASSERT_TRUE(m->mst_objbufptr);
        EXPECT_EQ(std::vector<uint8_t>(m->mst_objbufptr, m->mst_objbufptr + c.length),
                  std::vector<uint8_t>(c.blocks[0].code.begin(), c.blocks[0].code.begin() + c.length));
        std::vector<int> found;
        for (COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp)
            for (size_t k = 0; k < blocks.size(); ++k)
                if (o->cmn_subtblno == blocks[k].sub_pos && o->cmn_secoffset == blocks[k].offset)
                    found.push_back(int(k));
        EXPECT_EQ(found, c.occurrences);
        std::vector<std::pair<const CC_SRCHBLK*, uint32_t>> excluded;
        for (int k : c.occurrences) excluded.emplace_back(&blocks[size_t(k)], c.length);
        EXPECT_EQ(t.excluded, excluded);
        for (COMCODE* o = m->mst_cmntblp; o;) {
            COMCODE* n = o->cmn_nextp;
            std::free(o);
            o = n;
        }
        std::free(m->mst_objbufptr);
        std::free(m);
        ot_testPassContext().sameCode.mstHead = ot_testPassContext().sameCode.mstTail = nullptr;
    }
    cc_clear_tables(ot_testPassContext());
}

// The offset and branch records of a new call among a piece's records:
// a live branch at 0x08, a deleted branch and a deleted record at 0x20, a
// live label at 0x20 and a live branch at 0x30.
TEST_F(OTCCReachWZTest, CallRecordsFindTheirPlace) {
    const struct Case {
        const char* name;
        uint32_t offset;
        bool empty;
        std::vector<std::string> chain;  // the offset records' names, in chain order
        std::vector<std::string> jumps;  // the branch records'
    } cases[] = {
        {"behind deleted records, in front of the next live one", 0x18, false,
         {"a", "b", "c", "CALL", "d", "e"}, {"a", "CALL", "b", "e"}},
        {"in front of every record", 0x04, false, {"CALL", "a", "b", "c", "d", "e"}, {"CALL", "a", "b", "e"}},
        {"at a live record's offset: behind it", 0x30, false, {"a", "b", "c", "d", "e", "CALL"},
         {"a", "b", "e", "CALL"}},
        {"an empty piece", 0x10, true, {"CALL"}, {"CALL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCT_SUB_OPT record{};
        std::deque<OFFINF_WZ> offs;
        std::deque<JSRINF_WZ> jsrs;
        std::map<const void*, std::string> names;
        if (!c.empty) {
            const struct {
                const char* name;
                uint32_t offset;
                uint8_t flags;
                uint16_t kind;
            } rows[] = {{"a", 0x08, 0, OFFWZ_BRANCH}, {"b", 0x10, 1, OFFWZ_BRANCH}, {"c", 0x20, 1, OFFWZ_LABEL},
                        {"d", 0x20, 0, OFFWZ_LABEL},  {"e", 0x30, 0, OFFWZ_BRANCH}};
            OFFINF_WZ* last = nullptr;
            JSRINF_WZ* lastJump = nullptr;
            for (const auto& row : rows) {
                offs.push_back(OFFINF_WZ{});
                OFFINF_WZ* o = &offs.back();
                o->secoffset = row.offset, o->off_flg = row.flags, o->off_kind = row.kind;
                names[o] = row.name;
                if (last) last->next = o;
                else record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(o);
                last = o;
                if (row.kind != OFFWZ_BRANCH) continue;
                jsrs.push_back(JSRINF_WZ{});
                JSRINF_WZ* j = &jsrs.back();
                o->off_infptr = j;
                names[j] = row.name;
                if (lastJump) lastJump->next = j;
                else *in_WZ_JSR_List(&record).head = j;
                *in_WZ_JSR_List(&record).tail = j;
                lastJump = j;
            }
        }
        OFFINF_WZ* call = OTCCOptWZ::makeCallOffinfWZ(ot_testPassContext(), &record, c.offset, 7);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->secoffset, c.offset);
        EXPECT_EQ(call->off_kind, OFFWZ_BRANCH);
        EXPECT_EQ(call->off_gapsize, 4u);
        auto* j = static_cast<JSRINF_WZ*>(call->off_infptr);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->jsr_code, 16) << "a BSR";
        EXPECT_EQ(j->jsr_reltbl_posp, 7u);
        names[call] = names[j] = "CALL";
        std::vector<std::string> chain, jumps;
        for (OFFINF_WZ* o = in_WZ_Offinf_Head(&record); o; o = o->next) chain.push_back(names[o]);
        for (auto* q = static_cast<JSRINF_WZ*>(*in_WZ_JSR_List(&record).head); q; q = q->next) {
            jumps.push_back(names[q]);
            if (!q->next) {
                EXPECT_EQ(*in_WZ_JSR_List(&record).tail, q) << "the list's tail";
            }
        }
        EXPECT_EQ(chain, c.chain);
        EXPECT_EQ(jumps, c.jumps);
        std::free(j);
        std::free(call);
    }
}

namespace {
// A WZ link of two pieces, each in a section of its own, whose code is
// given; each piece has one piece record of one object file with one base
// block over the whole code.
struct WzCodeLink {
    OBLinkModel model;
    OBRelocationList relocations;
    OCLinkTables saved = ot_testTables();
    uint32_t savedCpu = ot_testTables().m_cpumod;
    std::deque<OBSection> sections;
    std::vector<CMPosition> pieces;
    std::deque<SCT_SUB_OPT> records;
    std::deque<BASEBLK> blocks;
    CMPosition filePos = nullptr;
    explicit WzCodeLink(const std::vector<std::vector<uint8_t>>& codes) {
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        ot_testTables().m_cpumod = 0x8000;
        CMPosition module = model.m_modules.add(new OBModule("m"));
        filePos = model.m_objectFiles.add(0);
        OBObjectFile* file = OBObjectFileList::at(filePos);
        file->m_module = module;
        file->m_optimizeKind = 1;
        for (const auto& code : codes) {
            OBSectionInfo info;
            info.m_type = 1;
            info.m_size = uint32_t(code.size());
            CMPosition p = model.m_pieces.create(info);
            OBSectionSub* piece = SUB_AT(p);
            sections.emplace_back(info);
            sections.back().m_address = 0x1000u * uint32_t(sections.size());
            sections.back().m_pieces.addTail(piece);
            piece->m_owner = &sections.back();
            piece->m_object = new OBObject(code.data(), uint32_t(code.size()));
            records.emplace_back();
            SCT_SUB_OPT& r = records.back();
            r = SCT_SUB_OPT{};
            r.sub_opt_objfil_posp = filePos;
            r.sub_opt_obobsub_posp = file->setSectSub(p, 0, uint32_t(code.size()));
            r.sub_opt_obsecsub_posp = p;
            r.sub_opt_sctinf = SCTINF_PROGRAM;
            blocks.push_back(BASEBLK{p, 0, uint32_t(code.size()), 0, nullptr});
            r.sub_opt_baseblktopp = &blocks.back();
            oc_setSubOptHead(piece, &r);
            pieces.push_back(p);
        }
    }
    ~WzCodeLink() {
        for (CMPosition p : pieces) oc_setSubOptHead(SUB_AT(p), nullptr);
        for (OBSection& s : sections) s.m_pieces.removeAll();
        cc_free_srchblks(ot_testPassContext());
        cc_clear_tables(ot_testPassContext());
        ot_testTables() = saved;
        ot_testTables().m_cpumod = savedCpu;
    }
    // The blocks of the hash table: (piece index, offset, size) per chain,
    // chains in search order.
    std::vector<std::vector<std::tuple<int, uint32_t, uint32_t>>> chains() const {
        std::vector<std::vector<std::tuple<int, uint32_t, uint32_t>>> out;
        for (const CC_SRCHBLK* t = ot_testPassContext().sameCode.srchtopp; t; t = t->topnext) {
            out.emplace_back();
            for (const CC_SRCHBLK* e = t; e; e = e->hashnext) {
                int k = int(std::find(pieces.begin(), pieces.end(), e->sub_pos) - pieces.begin());
                out.back().emplace_back(k, e->offset, e->size);
            }
        }
        return out;
    }
};

// Every piece may take a master, every branch keeps its room.
class LinkReach : public CCWzReach {
public:
    explicit LinkReach(const WzCodeLink& link) : CCWzReach(linkContext()), m_link(link) {}
    uint32_t address(CMPosition piece, uint32_t offset) override { return ownAddress(piece, offset); }
    uint32_t ownAddress(CMPosition piece, uint32_t offset) override { return SUB_AT(piece)->m_owner->m_address + offset; }
    int32_t romWord(CMPosition) override { return -1; }
    void overlayOf(CMPosition, uint32_t* group, uint32_t* number) override { *group = *number = 0; }
    uint32_t alignOf(CMPosition) override { return 2; }
    uint32_t sizeOf(CMPosition piece) override { return SUB_AT(piece)->m_size; }
    bool sameData(CMPosition, CMPosition) override { return true; }
    uint32_t calcInstAlignGapSize(uint32_t, uint32_t, CMPosition, CMPosition) override { return 0; }
    std::vector<CMPosition> pieceList() override { return m_link.pieces; }
    bool pieceMayTakeMaster(CMPosition, const CC_SRCHBLK*, const CC_SRCHBLK*) override { return true; }
    uint16_t cc_wz_branch_room(CMPosition, uint32_t) override { return 1; }
    uint8_t fsymbolOf(const CC_SRCHBLK*) override { return 0; }

private:
    const WzCodeLink& m_link;
};
}  // namespace

// The search blocks of WZ code: one at every instruction boundary while the
// least size remains, each as long as the rest of its range, filed by their
// first 8 bytes (equal sizes in filing order) and searched largest first;
// code the codec cannot read ends the cutting of its range with 8549.
TEST_F(OTCCReachWZTest, TheHashTableCutsRangesAtInstructions) {
    using Chains = std::vector<std::vector<std::tuple<int, uint32_t, uint32_t>>>;
    const std::vector<uint8_t> add5 = {0x71, 0x11, 0x05};
    const struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> codes;
        Chains chains;
        bool ended;
    } cases[] = {
        {"two-byte moves", {moves(10)}, {{{0, 0, 20}, {0, 2, 18}, {0, 4, 16}}}, false},
        {"a 3-byte add first", {add5 + moves(8)}, {{{0, 0, 19}}, {{0, 3, 16}}}, false},
        {"the same code in two pieces", {moves(9), moves(9)},
         {{{0, 0, 18}, {1, 0, 18}, {0, 2, 16}, {1, 2, 16}}}, false},
        {"a range shorter than the least size", {moves(7)}, {}, false},
        {"code the codec cannot read", {moves(1) + std::vector<uint8_t>{0x45, 0x00} + moves(8)},
         {{{0, 0, 20}}, {{0, 2, 18}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cc_clear_tables(ot_testPassContext());
        ot_testPassContext().sameCode.sameSize = 16;
        WzCodeLink link(c.codes);
        auto [printed, ended] = runCaptured([] { cc_make_hashtbl_wz(linkContext()); });
        EXPECT_EQ(ended, c.ended) << printed;
        if (c.ended) {
            EXPECT_NE(printed.find("OTOCChangeObjWZ::searchPattbl error"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(link.chains(), c.chains);
        }
    }
}

// Joined to the comparison, the search of two pieces with the same 32
// bytes makes one master of them with both occurrences; the other blocks
// of the ranges are used up.
TEST_F(OTCCReachWZTest, TheSearchMakesAMasterOfEqualCode) {
    cc_clear_tables(ot_testPassContext());
    ot_testPassContext().sameCode.sameSize = 30;
    WzCodeLink link({moves(16), moves(16)});
    cc_make_hashtbl_wz(linkContext());
    LinkReach reach(link);
    auto [printed, ended] = runCaptured([&] { cc_search_phase_wz(ot_testPassContext(), reach); });
    ASSERT_FALSE(ended) << printed;
    MSTCODE* m = ot_testPassContext().sameCode.mstHead;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mst_nextp, nullptr);
    EXPECT_EQ(m->mst_codsize, 32u);
    std::vector<std::pair<CMPosition, uint32_t>> found;
    for (COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp) found.emplace_back(o->cmn_subtblno, o->cmn_secoffset);
    EXPECT_EQ(found, (std::vector<std::pair<CMPosition, uint32_t>>{{link.pieces[0], 0}, {link.pieces[1], 0}}));
    for (const CC_SRCHBLK* t = ot_testPassContext().sameCode.srchtopp; t; t = t->topnext)
        for (const CC_SRCHBLK* e = t; e; e = e->hashnext) EXPECT_EQ(e->state, 1) << e->offset;
    for (COMCODE* o = m->mst_cmntblp; o;) {
        COMCODE* n = o->cmn_nextp;
        cc_free_setrls(o->cmn_rlstblp);
        std::free(o);
        o = n;
    }
    std::free(m->mst_objbufptr);
    std::free(m);
    ot_testPassContext().sameCode.mstHead = ot_testPassContext().sameCode.mstTail = nullptr;
}

// The call's relocation: one 24-bit PC-relative item naming the master
// symbol at the byte behind the BSR.A's operation byte, filed behind the
// piece's relocations at that offset, its instruction at the occurrence.
TEST_F(OTCCReachWZTest, TheCallRelocationNamesTheMaster) {
    WzCodeLink link({moves(32)});
    CMPosition piece = link.pieces[0];
    for (uint32_t at : {0x10u, 0x21u, 0x30u}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = at;
        link.relocations.add(piece, &t, 1);
    }
    OBSymbol master;
    CMListNode masterNode{};
    masterNode.m_data = &master;
    COMCODE call{};
    call.cmn_unitno = link.filePos;
    call.cmn_subtblno = piece;
    call.cmn_secoffset = 0x20;
    call.cmn_sym_pos = &masterNode;
    const OCRelPos made = OTCCOptWZ::makeCallRelocationWZ(linkContext(), &call);
    ASSERT_NE(made, OC_NOREL);
    const uint32_t i = oc_relIndex(ot_testPassContext(), made);
    EXPECT_EQ(i, 2u) << "behind the relocation at the same offset";
    OBRelocation r = link.relocations.get(i);
    EXPECT_EQ(r.piece(), piece);
    EXPECT_EQ(r.offset(), 0x21u);
    ASSERT_EQ(r.termCount(), 1u);
    EXPECT_EQ(r.term(0).m_type, 9);
    EXPECT_EQ(r.term(0).m_symbol, &masterNode);
    EXPECT_EQ(r.term(0).m_addend, 0);
    EXPECT_EQ(link.relocations.getInstructionTop(i), 0x20u);
    call.cmn_unitno = nullptr;
    auto [printed, ended] =
        runCaptured([&] { EXPECT_EQ(OTCCOptWZ::makeCallRelocationWZ(linkContext(), &call), OC_NOREL); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8870"), std::string::npos) << printed;
    oc_freeRecordData(link.relocations);
    link.relocations.deleteAll();
}

// A relocation copied into a master: the copy lies behind the piece's end
// with its instruction start in front of it; moved to the master's
// instruction, its field keeps that distance, it is marked moved, and one
// with a shared-constant record gets a record of its own naming it, at the
// end of the chain.
TEST_F(OTCCReachWZTest, AMovedRelocationTakesItsPlaceInTheMaster) {
    WzCodeLink link({moves(20)});
    const CMPosition piece = link.pieces[0];
    const CMPosition module = OBObjectFileList::at(link.filePos)->m_module;
    OBSymbol x;
    CMListNode xNode{};
    xNode.m_data = &x;
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = &xNode;
    SCONST shared{};
    std::vector<OCRelPos> sources;
    for (uint32_t at : {5u, 0x0Bu}) {
        t.m_offset = at;
        sources.push_back(oc_make_reltbl(ot_testPassContext(), module, piece, at, &t, 1, 1));
    }
    oc_getRelOpt(link.relocations, sources[0])->rel_opt_sconstptr = &shared;
    // The master's relocations are the sources its copies are made of.
    CC_SETRLS table{};
    CC_SETRLS_ENTRY entries[2] = {{sources[0], 2}, {sources[1], 0x0A}};
    table.count = table.capacity = 2;
    table.entries = entries;
    MSTCODE master{};
    master.mst_objfil_pos = link.filePos;
    master.mst_sctsub_pos = piece;
    master.mst_rlstblp = &table;
    OTCCOptWZ pass(linkContext());
    pass.m_current = &master;
    struct Case {
        const char* name;
        OCRelPos source;
        uint32_t field, placed;
        bool sconst;
    } cases[] = {
        {"a 32-bit operand 3 bytes in", sources[0], 3, 0x40, true},
        {"an operand behind the operation byte", sources[1], 1, 0x50, false},
    };
    std::vector<SCONST*> made;
    for (const Case& c : cases) {
        const OCRelPos copy = pass.copyRelocation(c.source, c.field);
        ASSERT_NE(copy, OC_NOREL) << c.name;
        uint32_t i = oc_relIndex(ot_testPassContext(), copy);
        EXPECT_EQ(link.relocations.get(i).offset(), 40u + 6) << c.name;
        EXPECT_EQ(link.relocations.getInstructionTop(i), 40u + 6 - c.field) << c.name;
        pass.moveRelocationWZ(copy, c.placed);
        i = oc_relIndex(ot_testPassContext(), copy);
        OBRelocation r = link.relocations.get(i);
        EXPECT_EQ(r.offset(), c.placed + c.field) << c.name;
        EXPECT_EQ(link.relocations.getInstructionTop(i), c.placed) << c.name;
        EXPECT_EQ(r.piece(), piece) << c.name;
        EXPECT_EQ(r.term(0).m_symbol, &xNode) << c.name;
        const REL_OPT* o = oc_getRelOpt(link.relocations, copy);
        ASSERT_TRUE(o) << c.name;
        EXPECT_TRUE(o->rel_opt_accinf & 0x20) << c.name;
        auto* s = static_cast<SCONST*>(o->rel_opt_sconstptr);
        if (!c.sconst) {
            EXPECT_EQ(s, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_NE(s, &shared) << c.name;
        EXPECT_EQ(shared.sc_next, s) << c.name;
        EXPECT_EQ(s->sc_relpos, copy) << c.name;
        EXPECT_EQ(s->sc_termno, 0u) << c.name;
        EXPECT_EQ(s->sc_next, nullptr) << c.name;
        made.push_back(s);
    }
    EXPECT_EQ(oc_getRelOpt(link.relocations, sources[0])->rel_opt_sconstptr, &shared);
    for (SCONST* s : made) std::free(s);
    oc_freeRecordData(link.relocations);
    link.relocations.deleteAll();
}

// A master's symbol is refused only when its code and the one-byte WZ
// return would not fit in 32 bits.
TEST_F(OTCCReachWZTest, TheMasterSizeCountsTheOneByteReturn) {
    WzCodeLink link({moves(8)});
    MSTCODE m{};
    m.mst_objfil_pos = link.filePos;
    m.mst_sctsub_pos = link.pieces[0];
    OTCCOptWZ pass(linkContext());
    pass.m_current = &m;
    const uint32_t savedMode = ot_testGlobals().m_cpuMode;
    ot_testGlobals().m_cpuMode = 0x8000;
    for (uint32_t size : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        m.mst_codsize = size;
        auto [printed, ended] = runCaptured([&] { pass.makeFunctionSymbol(); });
        // (The fixture's module gives the symbol no place: the first size
        // ends in the symbol's making, past the size check.)
        EXPECT_EQ(printed.find("8550") != std::string::npos, size == 0xFFFFFFFFu) << size << printed;
        EXPECT_TRUE(ended) << size;
    }
    ot_testGlobals().m_cpuMode = savedMode;
}
