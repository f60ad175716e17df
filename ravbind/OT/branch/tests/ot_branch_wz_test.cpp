// The WZ branch optimizer's decisions and change records on hand-built
// offset chains of one section sub: the targets are offsets in that sub, and
// addresses are offsets.
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"

namespace {
// Serves as an identity only: the optimizer gets its address as the section sub of each record,
// and the overrides below never read its contents.
CMListNode g_subNode{};
const CMPosition kSub = &g_subNode;

// A chain of records with their jump and move records.
struct Chain {
    // Deques keep the addresses of their elements on push_back. The next links, off_infptr,
    // jsr_movoffp and the keys of targets all rely on that while a chain grows.
    std::deque<OFFINF_WZ> records;
    std::deque<JSRINF_WZ> jumps;
    std::deque<MOVINF_WZ> moves;
    std::map<const OFFINF_WZ*, uint32_t> targets;
    // Appends a record of either kind and links it behind the last one. off_infptr stays null
    // here; branch and move set it to the matching detail record.
    OFFINF_WZ* add(uint32_t offset, uint16_t kind, uint32_t size) {
        OFFINF_WZ r{};
        r.secsub_posp = kSub;
        r.secoffset = offset;
        r.off_kind = kind;
        r.off_gapsize = size;
        records.push_back(r);
        if (records.size() > 1) records[records.size() - 2].next = &records.back();
        return &records.back();
    }
    // A branch of an id and size code; its target offset (relocated).
    OFFINF_WZ* branch(uint32_t offset, uint8_t id, uint8_t code, uint32_t size, uint32_t target) {
        // The size code and the size in bytes are separate inputs because they can differ: the
        // jump through a register has code 5 and takes 2 bytes.
        OFFINF_WZ* r = add(offset, OFFWZ_BRANCH, size);
        JSRINF_WZ j{};
        j.jsr_code = id;
        j.jsr_size = code;
        j.jsr_reltbl_posp = 7;
        jumps.push_back(j);
        r->off_infptr = &jumps.back();
        // Only branches get a target. A move has no entry, so getTarget fails for it.
        targets[r] = target;
        return r;
    }
    // A 6-byte move that loads the address for a jump through a register. The caller ties the two
    // together by setting jsr_movoffp on the jump; users is the count of jumps said to depend on
    // the move, whether or not they are in the chain.
    OFFINF_WZ* move(uint32_t offset, uint32_t users) {
        OFFINF_WZ* r = add(offset, OFFWZ_MOV, 6);
        MOVINF_WZ m{};
        m.mov_reltbl_posp = 9;
        m.mov_refcnt = users;
        moves.push_back(m);
        r->off_infptr = &moves.back();
        return r;
    }
};

// Puts the Chain in place of the link's tables under the real OTCFOptWZ. The chain pointer has to
// be set before a search, which decide does.
class TestOpt : public OTCFOptWZ {
public:
    TestOpt() : OTCFOptWZ(ot_testPassContext()) {}
    Chain* chain = nullptr;
    uint32_t align = 1;
    std::vector<std::pair<const OFFINF_WZ*, uint8_t>> retyped;
    bool getTarget(const OFFINF_WZ* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol) override {
        auto it = chain->targets.find(p);
        // A deleted record keeps its entry in targets, so the flag has to be tested as well.
        if (it == chain->targets.end() || (p->off_flg & 1)) return false;
        *sub = kSub, *offset = it->second, *symbol = nullptr;
        return true;
    }
    uint32_t getBetweenAlign(uint32_t, uint32_t, CMPosition, CMPosition) override { return align; }
    // Returns true for a live branch with an id below 19 and false for a deleted record, a move or
    // a record without details.
    bool checkForbid(const OFFINF_WZ* r) override {
        const auto* j = static_cast<const JSRINF_WZ*>(r->off_infptr);
        // The order of the tests matters: off_infptr of a move points to a MOVINF_WZ, so the kind
        // must be known to be a branch before jsr_code is read, and the pointer must be non-null.
        return !(r->off_flg & 1) && r->off_kind == OFFWZ_BRANCH && j && j->jsr_code < 19;
    }
    uint32_t subOffsetOf(const OFFINF_WZ* r) override { return r->secoffset; }
    bool fromAssemblySource(const OFFINF_WZ*) override { return false; }
    uint32_t addressOf(CMPosition, uint32_t offset) override { return offset; }
    bool sameStart(CMPosition, CMPosition) override { return true; }
    std::vector<OFFINF_WZ*> chainsOf(CMPosition) override { return {&chain->records.front()}; }
    void chgBranchRel(OFFINF_WZ* r, uint32_t) override {
        // Stores the size code as it is during the call, which lets a test see that the jump
        // record was updated before its relocation was retyped.
        retyped.push_back({r, static_cast<const JSRINF_WZ*>(r->off_infptr)->jsr_size});
    }
};

class OTBranchWZTest : public RBTest {};

// One candidate of a chain in a mode: the change and the new slot.
struct Decision {
    const OFFINF_WZ* candidate;
    uint16_t kind;
    int32_t slot;
    const OFFINF_WZ* folded;
};
// Searches from the first record, so the chain must not be empty. The optimizer keeps the result
// too, and a test can go on to makeCodeEditInfo with the same object. Alignments must be set
// beforehand.
Decision decide(TestOpt& opt, Chain& c, uint8_t mode) {
    opt.chain = &c;
    opt.m_mode = mode;
    opt.m_cursor = &c.records.front();
    const OFFINF_WZ* found = opt.findCandidate();
    return {found, opt.m_changeKind, opt.m_newSlot, opt.m_folded};
}

TEST_F(OTBranchWZTest, Decisions) {
    const struct Case {
        const char* name;
        uint8_t mode;
        // largestAlign is the optimizer's own field and betweenAlign the answer of
        // getBetweenAlign. Both cost reach: 124 plus the 3 bytes an alignment of 4 can add is 127,
        // the top of a signed byte, while 125 gives 128 and needs 16 bits. In the same way 9 plus
        // 3 is 12, beyond the 10 bytes a one-byte branch reaches.
        uint32_t largestAlign, betweenAlign;
        std::function<void(Chain&)> build;
        int candidate;  // index in the chain, -1 none
        // The change expected: 1 shortens, 2 lengthens and 3 deletes. The slot below names the new
        // form, and -1 there leaves it unchecked.
        uint16_t kind;
        int32_t slot;
    } cases[] = {
        {"a one-byte branch 3 bytes ahead stays", 1, 4, 1, [](Chain& c) { c.branch(0, 15, 1, 1, 3); }, -1, 0, -1},
        {"a one-byte branch 10 bytes ahead stays", 1, 4, 1, [](Chain& c) { c.branch(0, 15, 1, 1, 10); }, -1, 0, -1},
        {"a one-byte branch 11 bytes ahead grows", 1, 4, 1, [](Chain& c) { c.branch(0, 15, 1, 1, 11); }, 0, 2, 4},
        {"a one-byte BEQ grows to its 8-bit form", 1, 4, 1, [](Chain& c) { c.branch(0, 2, 1, 1, 12); }, 0, 2, 11},
        {"an alignment between pushes the short form out", 1, 4, 4, [](Chain& c) { c.branch(0, 15, 1, 1, 9); }, 0,
         2, 4},
        {"125 ahead with the largest alignment 4 takes 16 bits", 2, 4, 1,
         [](Chain& c) { c.branch(0, 15, 4, 4, 125); }, 0, 1, 5},
        {"124 ahead takes 8 bits", 2, 4, 1, [](Chain& c) { c.branch(0, 15, 4, 4, 124); }, 0, 1, 4},
        {"128 back takes 8 bits", 2, 1, 1, [](Chain& c) { c.branch(0x200, 15, 3, 3, 0x200 - 128); }, 0, 1, 4},
        {"129 back takes 16 bits", 2, 1, 1, [](Chain& c) { c.branch(0x200, 15, 4, 4, 0x200 - 129); }, 0, 1, 5},
        {"a near unconditional branch takes one byte", 2, 1, 1, [](Chain& c) { c.branch(0, 15, 3, 3, 8); }, 0, 1, 3},
        {"a BEQ over a BRA folds into a BNE", 2, 4, 1,
         [](Chain& c) {
             // The BEQ skips exactly the BRA, which runs from 2 to 5. A BNE to 42 has the same
             // effect, and the candidate is the BRA, since its place takes the new instruction.
             c.branch(0, 2, 2, 2, 5);
             c.branch(2, 15, 3, 3, 42);
         },
         1, 1, 14},
        {"a BNE over a near BRA folds into a one-byte BEQ", 2, 1, 1,
         [](Chain& c) {
             c.branch(0, 9, 2, 2, 5);
             // The distance from this branch is 8 - 2 = 6, within the 3 to 10 bytes of a one-byte
             // form, so the folded branch shrinks to one byte.
             c.branch(2, 15, 3, 3, 8);
         },
         1, 1, 10},
        {"a BLT over a BRA folds into a BGE", 2, 4, 1,
         [](Chain& c) {
             // BLT alone has no other form to take, as a case further down shows; here it changes
             // only because it folds with the BRA behind it.
             c.branch(0, 14, 2, 2, 5);
             c.branch(2, 15, 3, 3, 30);
         },
         1, 1, 26},
        {"a BRA to the next instruction goes", 2, 1, 1, [](Chain& c) { c.branch(0x10, 15, 2, 2, 0x12); }, 0, 3, -1},
        {"and in mode 3", 3, 1, 1, [](Chain& c) { c.branch(0x10, 15, 2, 2, 0x12); }, 0, 3, -1},
        {"but not in mode 1", 1, 1, 1, [](Chain& c) { c.branch(0x10, 15, 2, 2, 0x12); }, -1, 0, -1},
        {"nor when a short branch before jumps over it", 2, 1, 1,
         [](Chain& c) {
             // Spans 0x0C to 0x14 and so has the BRA at 0x10 inside its range. Deleting those 2
             // bytes would cut its distance from 8 to 6, and the BRA is kept.
             c.branch(0x0C, 15, 1, 1, 0x14);
             c.branch(0x10, 15, 2, 2, 0x12);
         },
         -1, 0, -1},
        {"a call keeps 16 bits at least", 2, 1, 1, [](Chain& c) { c.branch(0, 16, 4, 4, 10); }, 0, 1, 0},
        {"a 16-bit call stays", 2, 1, 1, [](Chain& c) { c.branch(0, 16, 3, 3, 10); }, -1, 0, -1},
        {"a lone BLT is no candidate", 2, 1, 1, [](Chain& c) { c.branch(0, 14, 2, 2, 0x80); }, -1, 0, -1},
        {"a jump through a register takes a relative form", 2, 1, 1,
         [](Chain& c) {
             // The move fills 0 to 6 and the jump follows at 6. The target is 0x40 - 6 = 58 bytes
             // ahead, which fits the 8-bit relative form, slot 4.
             OFFINF_WZ* m = c.move(0, 1);
             OFFINF_WZ* j = c.branch(6, 17, 5, 2, 0x40);
             static_cast<JSRINF_WZ*>(j->off_infptr)->jsr_movoffp = m;
         },
         1, 1, 4},
        {"a deleted branch is passed over", 2, 1, 1,
         [](Chain& c) {
             // Would be a candidate with its distance of 8 if it were live. The second branch has
             // the same distance and is chosen instead.
             c.branch(0, 15, 3, 3, 8)->off_flg |= 1;
             c.branch(3, 15, 3, 3, 11);
         },
         1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        c.build(chain);
        // A new optimizer for each case keeps the kind, slot and folded record of one search out
        // of the next.
        TestOpt opt;
        opt.m_largestAlign = c.largestAlign;
        opt.align = c.betweenAlign;
        Decision d = decide(opt, chain, c.mode);
        // The other fields of the decision have no meaning without a candidate.
        if (c.candidate < 0) {
            EXPECT_EQ(d.candidate, nullptr);
            continue;
        }
        // A wrong candidate ends the test here, since its kind and slot would say nothing about
        // the expected record.
        ASSERT_EQ(d.candidate, &chain.records[c.candidate]);
        EXPECT_EQ(d.kind, c.kind);
        if (c.slot >= 0) {
            EXPECT_EQ(d.slot, c.slot);
        }
    }
}

TEST_F(OTBranchWZTest, ChangeRecords) {
    // The folded pair: the BRA becomes a BNE.B with its relocation retyped,
    // and the BEQ is the record to delete.
    {
        Chain chain;
        OFFINF_WZ* beq = chain.branch(0, 2, 2, 2, 5);
        OFFINF_WZ* bra = chain.branch(2, 15, 3, 3, 42);
        TestOpt opt;
        // Besides checking the candidate, this call fills the fields from which makeCodeEditInfo
        // builds the change.
        ASSERT_EQ(decide(opt, chain, 2).candidate, bra);
        CODCH change{};
        ASSERT_EQ(opt.makeCodeEditInfo(&change), 1);
        EXPECT_EQ(change.chg_flg, COD_CHG);
        EXPECT_EQ(change.chg_new_sz, 2u);
        EXPECT_EQ(change.chg_old_sz, 3u);
        // The change starts at the BRA's own offset, not at the BEQ's. The 2 bytes of the BEQ go
        // in a change of their own.
        EXPECT_EQ(change.chg_ob_off, 2u);
        EXPECT_EQ(change.chg_code[0], 0x21);
        EXPECT_EQ(change.chg_rel_posp, 7u);
        // The record must carry the new size, as later searches work out the end of the branch
        // from it. The id goes from 15 to 9 for the same reason.
        EXPECT_EQ(bra->off_gapsize, 2u);
        EXPECT_EQ(static_cast<JSRINF_WZ*>(bra->off_infptr)->jsr_code, 9);
        ASSERT_EQ(opt.retyped.size(), 1u);
        // The code is already 2 when chgBranchRel is called, so the relocation is retyped for the
        // new form and not for the old code 3.
        EXPECT_EQ(opt.retyped[0].second, 2);
        EXPECT_EQ(opt.m_toDelete, beq);
        CODCH gone{};
        ASSERT_EQ(opt.makeCodeDeleteInfo(opt.m_toDelete, &gone), 1);
        EXPECT_EQ(gone.chg_flg, COD_DEL);
        EXPECT_EQ(gone.chg_old_sz, 2u);
        // Deletion marks the offset record and the jump record, so a walk over either one can pass
        // the branch over.
        EXPECT_TRUE(beq->off_flg & 1);
        EXPECT_TRUE(static_cast<JSRINF_WZ*>(beq->off_infptr)->jsr_spare[0] & 1);
    }
    // A jump through a register whose move serves only it: deleting the
    // jump, or giving it a relative form, releases the move.
    for (uint32_t target : {8u, 0x40u})
    for (uint32_t users : {1u, 2u}) {
        // The two loops give four cases. The target 8 is the end of the jump, 6 + 2, so the jump
        // is deleted; 0x40 lies further on, so it is shortened. Each is tried with the move
        // serving one jump and two.
        SCOPED_TRACE(users);
        SCOPED_TRACE(target);
        Chain chain;
        OFFINF_WZ* mov = chain.move(0, users);
        OFFINF_WZ* jmp = chain.branch(6, 17, 5, 2, target);
        static_cast<JSRINF_WZ*>(jmp->off_infptr)->jsr_movoffp = mov;
        TestOpt opt;
        Decision d = decide(opt, chain, 2);
        ASSERT_EQ(d.candidate, jmp);
        ASSERT_EQ(d.kind, target == 8 ? OTCFOptWZ::CHANGE_DELETE : OTCFOptWZ::CHANGE_SHORTEN);
        CODCH change{};
        ASSERT_EQ(opt.makeCodeEditInfo(&change), 1);
        EXPECT_EQ(change.chg_flg, target == 8 ? COD_DEL : COD_CHG);
        // The move may go only when its count falls to zero. With two users another jump still
        // needs the loaded address, and nothing is left to delete.
        EXPECT_EQ(opt.m_toDelete, users == 1 ? mov : nullptr);
        EXPECT_EQ(static_cast<MOVINF_WZ*>(mov->off_infptr)->mov_refcnt, users - 1);
        // The link is cleared in all four cases, so the same jump cannot release the move a second
        // time.
        EXPECT_EQ(static_cast<JSRINF_WZ*>(jmp->off_infptr)->jsr_movoffp, nullptr);
    }
    // A shortening to one byte retypes the relocation to the 3-bit form.
    {
        Chain chain;
        // The target is 8 bytes ahead, within the 3 to 10 bytes of the one-byte form, so the
        // branch shrinks from 3 bytes to 1.
        OFFINF_WZ* bra = chain.branch(0, 15, 3, 3, 8);
        TestOpt opt;
        ASSERT_EQ(decide(opt, chain, 2).candidate, bra);
        CODCH change{};
        ASSERT_EQ(opt.makeCodeEditInfo(&change), 1);
        EXPECT_EQ(change.chg_code[0], 0x08);
        ASSERT_EQ(opt.retyped.size(), 1u);
        EXPECT_EQ(opt.retyped[0].second, 1);
    }
}

TEST_F(OTBranchWZTest, RecordsTheTemplatesDoNotKnow) {
    Chain chain;
    // The size code 7 matches no template for a branch of id 15. getInstID then reports the record
    // and returns -1, which a caller must not use as a slot.
    OFFINF_WZ* odd = chain.branch(0, 15, 7, 2, 8);
    TestOpt opt;
    auto [printed, ended] = runCaptured([&] { EXPECT_EQ(opt.getInstID(odd), -1); });
    EXPECT_NE(printed.find("JSRINF_WZ is not correct"), std::string::npos) << printed;
    // The search cases use the modes 1 to 3. Any decision in mode 5 has to end in the message 8771
    // and not in a silent choice.
    opt.m_mode = 5;
    auto [modePrinted, modeEnded] = runCaptured([&] {
        uint8_t slot = 0;
        opt.decideChgControl(chain.branch(4, 15, 3, 3, 8), 0, 4, 8, &slot, nullptr);
    });
    EXPECT_NE(modePrinted.find("8771"), std::string::npos) << modePrinted;
}

TEST_F(OTBranchWZTest, PiecesOfTheRomOptionRunAtTheirRamCopy) {
    // Pieces 1 to 4 of the link: one of no pair, a ROM piece and its RAM
    // copy, and a ROM piece whose copy is not in the list.
    OBLinkModel model;
    // The tables are shared with other tests, and m_model will point to a local object. The copy
    // is put back at the end so that no pointer to the dead model remains.
    const OCLinkTables saved = ot_testTables();
    ot_testTables().m_model = &model;
    const struct {
        uint32_t romLink, ramLink;
    } links[] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFEu, 3}, {2, 0xFFFFFFFFu}, {0xFFFFFFFEu, 9}};
    std::vector<CMPosition> pieces;
    for (const auto& l : links) {
        OBSectionInfo info;
        pieces.push_back(model.m_pieces.create(info));
        // The links are set after create, directly on the stored piece, because info does not
        // carry them here.
        OBSectionSubList::at(pieces.back())->m_romLink = l.romLink;
        OBSectionSubList::at(pieces.back())->m_ramLink = l.ramLink;
    }
    const struct {
        const char* name;
        // The indexes of the pieces expected from cf_runningPieceWZ and cf_loadedPieceWZ. For a
        // pair, either half gives the RAM copy as running and the ROM piece as loaded; without a
        // usable pair both functions return the piece they were given.
        int piece, running, loaded;
    } cases[] = {
        {"no pair", 0, 0, 0},
        {"a ROM piece", 1, 2, 1},
        {"its RAM copy", 2, 2, 1},
        {"a ROM piece without its copy", 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cf_runningPieceWZ(ot_testPassContext(), pieces[c.piece]), pieces[c.running]);
        EXPECT_EQ(cf_loadedPieceWZ(ot_testPassContext(), pieces[c.piece]), pieces[c.loaded]);
    }
    // A null piece comes back as null, so it is not looked up in the list.
    EXPECT_EQ(cf_runningPieceWZ(ot_testPassContext(), nullptr), nullptr);
    ot_testTables() = saved;
}
}  // namespace
