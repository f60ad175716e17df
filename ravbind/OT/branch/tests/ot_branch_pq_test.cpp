// The PQ branch optimizer's decisions and change records on hand-built
// offset chains of one section sub: the targets are offsets in that sub,
// addresses are offsets, and the gaps between two points are given.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/branch/cf_main_pq.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"

namespace {
// Stands for the one section sub in which the records of these chains lie. Only its address
// matters here: kSub is compared and handed back, and the overrides below never read the node.
CMListNode g_subNode{};
const CMPosition kSub = &g_subNode;

// Holds the records by value while they point at one another. The containers are deques because
// push_back on a deque leaves the addresses of existing elements valid; a vector could move them
// and break next, off_infptr, jsr_offinfp and the keys of targets.
struct Chain {
    std::deque<OFFINF_QC> records;
    std::deque<JSRINF_QC> jumps;
    std::map<const OFFINF_QC*, uint32_t> targets;
    // A jump of an id and size code, its size in bytes and its target.
    OFFINF_QC* jump(uint32_t offset, uint8_t id, uint8_t code, uint32_t size, uint32_t target) {
        // Value initialisation leaves next null and off_flg zero, so a new record is live and ends
        // the chain until another is added.
        OFFINF_QC r{};
        r.secsub_posp = kSub;
        r.secoffset = offset;
        r.off_kind = OFFWZ_BRANCH;
        r.off_gapsize = size;
        records.push_back(r);
        OFFINF_QC* made = &records.back();
        // Links are made in call order, not by offset, so a case has to add its jumps by ascending
        // offset if the chain is to run that way.
        if (records.size() > 1) records[records.size() - 2].next = made;
        JSRINF_QC j{};
        j.jsr_code = id;
        j.jsr_attribute = code;
        j.jsr_reltbl_posp = 7;
        j.jsr_offinfp = made;
        jumps.push_back(j);
        if (jumps.size() > 1) jumps[jumps.size() - 2].next = &jumps.back();
        // The two records now refer to each other: the offset record through off_infptr and the
        // jump record through jsr_offinfp. Both lists are linked in the same order.
        made->off_infptr = &jumps.back();
        targets[made] = target;
        return made;
    }
};

// Runs the real decision code of OTCFOptQC and replaces its queries about targets, addresses and
// alignment with answers from the Chain and the plain fields here. The chain pointer must be set
// before findCandidate, since getTarget and jumpListsOf dereference it.
class TestQC : public OTCFOptQC {
public:
    TestQC() : OTCFOptQC(ot_testPassContext()) {}
    Chain* chain = nullptr;
    uint32_t align = 1;
    bool longForms = false;
    std::map<uint32_t, uint32_t> gaps;  // offset -> size
    // One entry for each chgBranchRel call, with the size code the jump record had at that moment.
    // A later change of the record does not show here.
    std::vector<std::pair<const OFFINF_QC*, uint8_t>> retyped;
    // Fails for a record with bit 0 of off_flg set, which marks a deleted one, and for a record
    // that has no entry in targets. The outputs are written only on success.
    bool getTarget(const OFFINF_QC* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol) override {
        auto it = chain->targets.find(p);
        if (it == chain->targets.end() || (p->off_flg & 1)) return false;
        *sub = kSub, *offset = it->second, *symbol = nullptr;
        return true;
    }
    uint32_t subOffsetOf(const OFFINF_QC* r) override { return r->secoffset; }
    uint32_t addressOf(CMPosition, uint32_t offset) override { return offset; }
    uint32_t getBetweenAlign(uint32_t, uint32_t, CMPosition, CMPosition) override { return align; }
    bool getGapSizeBetweenTwoPoints(CMPosition, uint32_t from, uint32_t to, uint32_t* gap) override {
        *gap = 0;
        for (auto [at, size] : gaps)
            if (at >= from && at < to) *gap += size;
        return true;
    }
    // Calls front(), so the chain must hold at least one jump. The rest of the list is reached
    // through next.
    std::vector<JSRINF_QC*> jumpListsOf(CMPosition) override { return {&chain->jumps.front()}; }
    bool compiledSub(const OFFINF_QC*) override { return true; }
    bool keepsLongForms(const OFFINF_QC*) override { return longForms; }
    uint32_t subAlign(CMPosition) override { return 0; }
    void chgBranchRel(OFFINF_QC* r, uint32_t) override {
        retyped.push_back({r, static_cast<const JSRINF_QC*>(r->off_infptr)->jsr_attribute});
    }
};

class OTBranchPQTest : public RBTest {};

TEST_F(OTBranchPQTest, Decisions) {
    const struct Case {
        const char* name;
        uint8_t mode;
        // largestAlign goes into the optimizer's own field, while betweenAlign is what
        // getBetweenAlign returns. The absolute call cases sit on the edge of the first: the
        // distance 32764 plus the 3 bytes an alignment of 4 can add is 32767, the top of a signed
        // 16-bit value, and 32765 goes past it.
        uint32_t largestAlign, betweenAlign;
        bool longForms, speed;
        // Takes the optimizer as well as the chain so that a case can set gaps.
        std::function<void(Chain&, TestQC&)> build;
        int candidate;  // index in the chain, -1 none
        uint16_t kind;
        // A value of -1 leaves the slot unchecked, as in the deletions, which need no new form.
        int32_t slot;
    } cases[] = {
        {"a one-byte jump to the next instruction goes", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 1, 1, 1); }, 0, 3, -1},
        {"and in mode 3", 3, 1, 1, false, false, [](Chain& c, TestQC&) { c.jump(0, 17, 1, 1, 1); }, 0, 3, -1},
        {"a jump over a gap to the code behind it goes", 2, 1, 1, false, false,
         [](Chain& c, TestQC& q) {
             // The jump ends at 0 + 2 = 2 and the gap fills 2 to 6, so no code lies between the
             // jump and its target although the offsets differ by 4.
             c.jump(0, 17, 2, 2, 6);
             c.jump(8, 17, 1, 1, 0x20);
             q.gaps[2] = 4;
         },
         0, 3, -1},
        {"a conditional jump to the next instruction stays with no short jump behind it", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 3, 2, 2, 2); }, -1, 0, -1},
        {"and so with a short jump behind it", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             // Ends at 2, which is also its target. The one-byte jump at 4 is the only difference
             // from the case before, and it turns the answer from no candidate to a deletion.
             c.jump(0, 3, 2, 2, 2);
             c.jump(4, 17, 1, 1, 0x20);
         },
         0, 3, -1},
        {"but not when a short jump before it lands there", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             c.jump(0, 17, 1, 1, 5);
             c.jump(1, 3, 2, 2, 3);
         },
         -1, 0, -1},
        {"a short jump 8 bytes before it that leads over it keeps it", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             // Starts 10 - 2 = 8 bytes before the conditional jump and leads to 0x20, past its end
             // at 12. The jump at 14 would otherwise allow the deletion.
             c.jump(2, 17, 1, 1, 0x20);
             c.jump(10, 3, 2, 2, 12);
             c.jump(14, 17, 1, 1, 0x30);
         },
         -1, 0, -1},
        {"one 9 bytes before it is too far to count", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             // Starts 10 - 1 = 9 bytes before the conditional jump, one more than in the case
             // above, and no longer blocks the deletion.
             c.jump(1, 17, 1, 1, 0x20);
             c.jump(10, 3, 2, 2, 12);
             c.jump(14, 17, 1, 1, 0x30);
         },
         1, 3, -1},
        {"an 8-bit jump 5 from its field takes one byte", 2, 1, 4, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 2, 2, 6); }, 0, 1, 14},
        {"not under an alignment of 8", 2, 1, 8, false, false, [](Chain& c, TestQC&) { c.jump(0, 17, 2, 2, 6); },
         -1, 0, -1},
        {"not for a unit that keeps long forms", 2, 1, 4, true, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 2, 2, 6); }, -1, 0, -1},
        {"not when speed is asked for", 2, 1, 4, false, true, [](Chain& c, TestQC&) { c.jump(0, 17, 2, 2, 6); },
         -1, 0, -1},
        {"a one-byte jump that cannot reach grows in mode 1", 1, 1, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 1, 1, 12); }, 0, 2, 15},
        {"a jump past 0x7FFFF keeps its form", 2, 4, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 4, 4, 0x80010); }, -1, 0, -1},
        {"an absolute jump takes 16 bits", 2, 4, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 17, 4, 4, 0x1000); }, 0, 1, 16},
        {"a conditional jump over a jump folds into its opposite", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             // Its target 5 is the end of the jump behind it, 2 + 3, so it does nothing but skip
             // that jump. The opposite condition with the target 40 does the work of both.
             c.jump(0, 5, 2, 2, 5);
             c.jump(2, 17, 3, 3, 40);
         },
         1, 1, 9},
        {"the pair stays when it needs 16 bits", 2, 1, 1, false, false,
         [](Chain& c, TestQC&) {
             c.jump(0, 5, 2, 2, 5);
             // The same pair with a target of 400, which a signed 8-bit distance cannot span, so
             // neither jump is touched.
             c.jump(2, 17, 3, 3, 400);
         },
         -1, 0, -1},
        {"an absolute call within reach takes 16 bits", 2, 4, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 20, 4, 4, 1 + 32764); }, 0, 1, 18},
        {"one byte further it stays", 2, 4, 1, false, false,
         [](Chain& c, TestQC&) { c.jump(0, 20, 4, 4, 1 + 32765); }, -1, 0, -1},
        {"other ids are never changed", 2, 1, 1, false, false, [](Chain& c, TestQC&) { c.jump(0, 18, 2, 2, 2); },
         -1, 0, -1},
    };
    // Each case gets a new chain and optimizer, because findCandidate leaves its result in the
    // optimizer's fields and a value from an earlier case could hide a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        TestQC opt;
        // Must come before the cursor is set, as front() needs a record. The fields assigned
        // further down overwrite whatever build puts into them; gaps is not among those.
        c.build(chain, opt);
        opt.chain = &chain;
        opt.m_largestAlign = c.largestAlign;
        opt.align = c.betweenAlign;
        opt.longForms = c.longForms;
        opt.m_speedSelected = c.speed ? 1 : 0;
        opt.m_mode = c.mode;
        opt.m_cursor = &chain.records.front();
        const OFFINF_QC* found = opt.findCandidate();
        // Kind and slot mean nothing without a candidate, so they are not compared here.
        if (c.candidate < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Compares addresses, which tells apart records with equal contents. A failure ends the
        // whole test, so the cases after it do not run.
        ASSERT_EQ(found, &chain.records[c.candidate]);
        EXPECT_EQ(opt.m_changeKind, c.kind);
        if (c.slot >= 0) {
            EXPECT_EQ(opt.m_newSlot, c.slot);
        }
    }
}

// Follows one folding from the decision to the two change records: the edit rewrites the second
// jump, and the deletion then takes the first.
TEST_F(OTBranchPQTest, ChangeRecords) {
    Chain chain;
    OFFINF_QC* cond = chain.jump(0, 5, 2, 2, 5);
    OFFINF_QC* jmp = chain.jump(2, 17, 3, 3, 40);
    TestQC opt;
    opt.chain = &chain;
    opt.m_mode = 2;
    opt.m_cursor = cond;
    // The search has to come first: makeCodeEditInfo is given only the output record and takes the
    // candidate and its new form from the optimizer's fields.
    ASSERT_EQ(opt.findCandidate(), jmp);
    CODCH change{};
    ASSERT_EQ(opt.makeCodeEditInfo(&change), 1);
    EXPECT_EQ(change.chg_flg, COD_CHG);
    EXPECT_EQ(change.chg_code[0], 0x6D);
    EXPECT_EQ(change.chg_new_sz, 2u);
    EXPECT_EQ(change.chg_old_sz, 3u);
    // The edit also updates the jump record itself, from id 17 to 12, the opposite of the folded
    // jump's 5. Later decisions therefore see the new instruction.
    EXPECT_EQ(static_cast<JSRINF_QC*>(jmp->off_infptr)->jsr_code, 12);
    ASSERT_EQ(opt.retyped.size(), 1u);
    // The edit covers only one of the two jumps. The caller must pass this one to
    // makeCodeDeleteInfo, or both would remain in the code.
    EXPECT_EQ(opt.m_toDelete, cond);
    CODCH gone{};
    ASSERT_EQ(opt.makeCodeDeleteInfo(cond, &gone), 1);
    EXPECT_EQ(gone.chg_flg, COD_DEL);
    EXPECT_EQ(gone.chg_old_sz, 2u);
    // A second deletion of the same record yields no change, so its 2 bytes cannot be taken out
    // twice.
    EXPECT_EQ(opt.makeCodeDeleteInfo(cond, &gone), 0);
    auto [printed, ended] = runCaptured([&] { opt.chk_Next_S(nullptr, 0); });
    EXPECT_NE(printed.find("8770"), std::string::npos) << printed;
}
}  // namespace
