// The comparison of a base block with its hash chain, written once for the
// families: the same chain compared under each family's length and stopping
// rules, with the code copies and the relocation comparison stubbed.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/samecode/cc_compare.h"
#include "OT/samecode/cc_main_vn.h"

namespace {
class CCCompareTest : public RBTest {};

// The link's own tables, for the pass's objects that keep them.
const OTPassContext& linkContext() {
    static const OTPassContext cx = ot_testPassContext();
    return cx;
}

// Every candidate is admitted; instructions are 4 bytes long; the
// relocations of every pair allow relocLimit bytes.
class TestFamily : public CCCompare {
public:
    explicit TestFamily(const CCLengthRules& rules) : CCCompare(linkContext(), rules) {}
    std::vector<std::vector<uint8_t>> code;
    std::deque<CC_SRCHBLK> blocks;
    uint32_t relocLimit = 0xFFFFFFFFu;
    std::vector<int> occurrences;

    int indexOf(const CC_SRCHBLK* b) const {
        for (size_t k = 0; k < blocks.size(); ++k)
            if (&blocks[k] == b) return int(k);
        return -1;
    }
    void fillCopy(CC_SRCHBLK* block, uint16_t mode) override {
        const std::vector<uint8_t>& bytes = code[size_t(indexOf(block))];
        auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        std::copy(bytes.begin(), bytes.end(), copy);
        CCState& st = ot_testPassContext().sameCode;
        (mode == CC_SRCH_BASE ? st.cc_base_buffptr : st.cc_next_buffptr) = copy;
        (mode == CC_SRCH_BASE ? st.cc_base_size : st.cc_next_size) = uint32_t(bytes.size());
    }
    void releaseCopy(uint16_t mode) override {
        CCState& st = ot_testPassContext().sameCode;
        uint8_t*& copy = mode == CC_SRCH_BASE ? st.cc_base_buffptr : st.cc_next_buffptr;
        std::free(copy);
        copy = nullptr;
    }
    // The rule of cc_cmp_reltbl: the relocations cut the length at their
    // limit, which only a first match may accept.
    uint16_t compareRelocations(uint32_t* length, uint16_t first) override {
        const uint32_t R = std::min(*length, relocLimit);
        if (R < ot_testPassContext().sameCode.sameSize || (!first && R != *length)) return 0;
        *length = R;
        return 1;
    }
    COMCODE* makeCommon(MSTCODE* master, CC_SRCHBLK* block, CC_SETRLS*) override {
        occurrences.push_back(indexOf(block));
        auto* c = static_cast<COMCODE*>(std::calloc(1, sizeof(COMCODE)));
        c->cmn_nextp = master->mst_cmntblp;
        master->mst_cmntblp = c;
        return c;
    }
    void excludeBlock(CC_SRCHBLK* block, uint32_t) override { block->state = 1; }

protected:
    bool prepareBase(CC_SRCHBLK* base) override {
        fillCopy(base, CC_SRCH_BASE);
        return true;
    }
    Admit admit(const CC_SRCHBLK*, const CC_SRCHBLK*, const MSTCODE*, uint32_t) override { return Admit::Take; }
    bool fits(const CC_SRCHBLK*, const CC_SRCHBLK*, uint32_t length) override {
        const CCState& st = ot_testPassContext().sameCode;
        return st.cc_base_size >= length && st.cc_next_size >= length &&
               std::equal(st.cc_base_buffptr, st.cc_base_buffptr + length, st.cc_next_buffptr);
    }
    uint32_t cutToInstructions(const uint8_t*, uint32_t length, const CC_SRCHBLK*) override { return length / 4 * 4; }
    MSTCODE* placeMaster(CC_SRCHBLK*, CC_SRCHBLK*, uint32_t length) override {
        return cc_new_mstcode(ot_testPassContext(), length);
    }
};

std::vector<uint8_t> bytes(uint32_t size, uint32_t equal) {  // equal to the base's over the first `equal`
    std::vector<uint8_t> v(size);
    for (uint32_t k = 0; k < size; ++k) v[k] = uint8_t(k < equal ? k + 1 : 0xF0 + k % 8);
    return v;
}
}  // namespace

TEST_F(CCCompareTest, LengthAndStoppingRulesPerFamily) {
    // The chain: a base of 40 bytes, a candidate equal to it over its first
    // `prefix` bytes, then one equal to it over all 40.  SAMESize is 30.
    const struct Case {
        const char* name;
        const CCLengthRules* rules;
        uint32_t prefix, relocLimit;
        uint32_t length;  // of the master, 0 for none
        std::vector<int> occurrences;
    } cases[] = {
        {"KX compares whole blocks", &cc_rules_kx, 37, 0xFFFFFFFFu, 40, {0, 2}},
        {"KX literal-end compares whole blocks", &cc_rules_kx_literend, 37, 0xFFFFFFFFu, 40, {0, 2}},
        {"VN grows the first match to whole instructions", &cc_rules_vn, 37, 0xFFFFFFFFu, 36, {0, 1, 2}},
        {"WZ grows the first match to whole instructions", &cc_rules_wz, 37, 0xFFFFFFFFu, 36, {0, 1, 2}},
        {"KX takes no cut by relocations", &cc_rules_kx, 37, 34, 0, {}},
        {"KX literal-end lets relocations shorten the first match", &cc_rules_kx_literend, 37, 34, 34, {0, 2}},
        {"VN lets relocations shorten the grown match", &cc_rules_vn, 37, 34, 34, {0, 1, 2}},
        {"WZ lets relocations shorten the grown match", &cc_rules_wz, 37, 34, 34, {0, 1, 2}},
        {"KX passes over a short candidate", &cc_rules_kx, 31, 0xFFFFFFFFu, 40, {0, 2}},
        {"KX literal-end passes over a short candidate", &cc_rules_kx_literend, 31, 0xFFFFFFFFu, 40, {0, 2}},
        {"VN stops at a first match below SAMESize", &cc_rules_vn, 31, 0xFFFFFFFFu, 0, {}},
        {"WZ stops at a first match below SAMESize", &cc_rules_wz, 31, 0xFFFFFFFFu, 0, {}},
        {"relocations below SAMESize make no master", &cc_rules_vn, 40, 29, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cc_clear_tables(ot_testPassContext());
        ot_testPassContext().sameCode.sameSize = 30;
        TestFamily t(*c.rules);
        t.relocLimit = c.relocLimit;
        t.code = {bytes(40, 40), bytes(40, c.prefix), bytes(40, 40)};
        for (size_t k = 0; k < t.code.size(); ++k) {
            CC_SRCHBLK b{};
            b.offset = uint32_t(0x100 * k);
            b.size = 40;
            t.blocks.push_back(b);
            if (k) t.blocks[k - 1].hashnext = &t.blocks[k];
        }
        t.compareChain(&t.blocks[0]);
        MSTCODE* m = ot_testPassContext().sameCode.mstHead;
        ASSERT_EQ(m != nullptr, c.length != 0);
        EXPECT_EQ(ot_testPassContext().sameCode.cc_base_buffptr, nullptr);
        EXPECT_EQ(ot_testPassContext().sameCode.cc_next_buffptr, nullptr);
        EXPECT_EQ(ot_testPassContext().sameCode.masterCount, m ? 1u : 0u);
        EXPECT_EQ(t.occurrences, c.occurrences);
        if (!m) continue;
        EXPECT_EQ(m->mst_codsize, c.length);
        cc_free_masters(ot_testPassContext().sameCode);
    }
    cc_clear_tables(ot_testPassContext());
}
