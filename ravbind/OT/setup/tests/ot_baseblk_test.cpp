// The operations on a piece's base blocks over hand-made lists: a split at a
// boundary, an instruction isolated in one block or reaching past it, a range
// marked over several blocks, past the last one or of no length, and the
// check that drops empty blocks but keeps the head the caller holds; and the
// release of every piece's blocks, which leaves the blocks anything else holds.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
struct Block {
    uint32_t start, end;
    uint8_t mark;
    bool operator==(const Block& o) const { return start == o.start && end == o.end && mark == o.mark; }
};
using Blocks = std::vector<Block>;

std::ostream& operator<<(std::ostream& out, const Block& b) {
    return out << "[" << std::hex << b.start << "," << b.end << ")" << (b.mark ? "*" : "");
}

class OTBaseblkTest : public RBTest {
protected:
    void TearDown() override {
        freeList();
        RBTest::TearDown();
    }
    BASEBLK* make(const Blocks& blocks) {
        freeList();
        BASEBLK** link = &head;
        for (const Block& b : blocks) {
            auto* r = oc_make<BASEBLK>();
            r->base_sta_off = b.start;
            r->base_end_off = b.end;
            r->base_noopt = b.mark;
            *link = r;
            link = &r->base_nexttblp;
        }
        return head;
    }
    Blocks now() const {
        Blocks v;
        for (const BASEBLK* b = head; b; b = b->base_nexttblp) v.push_back({b->base_sta_off, b->base_end_off, b->base_noopt});
        return v;
    }
    void freeList() {
        while (head) {
            BASEBLK* next = head->base_nexttblp;
            oc_freeRecord(head);
            head = next;
        }
    }
    BASEBLK* head = nullptr;
};
}  // namespace

TEST_F(OTBaseblkTest, SplitIsolateAndMark) {
    enum Op { SPLIT, ISOLATE, MARK };
    struct Case {
        const char* name;
        Op op;
        Blocks before;
        uint32_t offset, length;
        Blocks after;
        int refused;
    } cases[] = {
        {"split inside", SPLIT, {{0, 0x40, 1}}, 0x10, 2, {{0, 0x12, 1}, {0x12, 0x40, 0}}, 0},
        {"split where a block begins", SPLIT, {{0, 0x10, 0}, {0x10, 0x40, 0}}, 0x0E, 2, {{0, 0x10, 0}, {0x10, 0x40, 0}}, 0},
        {"split where a block ends", SPLIT, {{0, 0x10, 0}, {0x12, 0x40, 0}}, 0x08, 8, {{0, 0x10, 0}, {0x12, 0x40, 0}}, 0},
        {"split past the last block", SPLIT, {{0, 0x10, 0}}, 0x08, 0x20, {{0, 0x10, 0}}, 0},
        {"isolate inside", ISOLATE, {{0, 0x40, 0}}, 0x10, 2, {{0, 0x10, 0}, {0x10, 0x12, 1}, {0x12, 0x40, 0}}, 0},
        {"isolate a whole block", ISOLATE, {{0, 0x10, 0}, {0x10, 0x12, 0}}, 0x10, 2, {{0, 0x10, 0}, {0x10, 0x12, 1}}, 0},
        {"isolate at a block's start", ISOLATE, {{0x10, 0x40, 0}}, 0x10, 4, {{0x10, 0x14, 1}, {0x14, 0x40, 0}}, 0},
        {"isolate at a block's end", ISOLATE, {{0, 0x12, 1}}, 0x10, 2, {{0, 0x10, 1}, {0x10, 0x12, 1}}, 0},
        {"isolate across a block's end", ISOLATE, {{0, 0x12, 0}, {0x12, 0x40, 0}}, 0x10, 4,
         {{0, 0x12, 0}, {0x12, 0x40, 0}}, 1},
        {"mark over two blocks", MARK, {{0, 0x14, 0}, {0x14, 0x40, 0}}, 0x10, 8,
         {{0, 0x10, 0}, {0x10, 0x14, 1}, {0x14, 0x18, 1}, {0x18, 0x40, 0}}, 0},
        {"mark one block exactly", MARK, {{0, 0x10, 0}, {0x10, 0x20, 0}}, 0x10, 0x10, {{0, 0x10, 0}, {0x10, 0x20, 1}}, 0},
        {"mark the front of a marked block", MARK, {{0, 0x10, 0}, {0x10, 0x40, 1}}, 0x10, 8,
         {{0, 0x10, 0}, {0x10, 0x18, 1}, {0x18, 0x40, 1}}, 0},
        {"mark inside one block", MARK, {{0, 0x40, 0}}, 0x10, 8, {{0, 0x10, 0}, {0x10, 0x18, 1}, {0x18, 0x40, 0}}, 0},
        {"mark from a gap between blocks", MARK, {{0, 0x10, 0}, {0x12, 0x20, 0}, {0x22, 0x40, 0}}, 0x10, 0x14,
         {{0, 0x10, 0}, {0x12, 0x20, 1}, {0x22, 0x24, 1}, {0x24, 0x40, 0}}, 0},
        {"mark past the last block", MARK, {{0, 0x10, 0}, {0x10, 0x20, 0}}, 0x18, 0x10, {{0, 0x10, 0}, {0x10, 0x20, 0}}, 1},
        {"mark of length 0 at the head", MARK, {{0, 0x10, 0}, {0x10, 0x20, 0}}, 0, 0, {{0, 0x10, 0}, {0x10, 0x20, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BASEBLK* list = make(c.before);
        int refused = 0;
        auto [printed, ended] = runCaptured([&] {
            if (c.op == SPLIT) in_Split_Blocks_At(list, c.offset, c.length);
            if (c.op == ISOLATE) refused = in_Isolate_Inst_Block(list, c.offset, c.length);
            if (c.op == MARK) refused = in_Mark_Range_Blocks(list, c.offset, c.length);
        });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(head, list) << "the head the caller holds";
        EXPECT_EQ(now(), c.after);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(OTBaseblkTest, CheckDropsEmptyBlocksAndStopsAtAnInvertedOne) {
    BASEBLK* list = make({{0, 0, 0}, {0, 0x10, 1}, {0x10, 0x10, 0}, {0x12, 0x20, 0}});
    in_sameblk_chk(list);
    EXPECT_EQ(head, list);
    EXPECT_EQ(now(), (Blocks{{0, 0x10, 1}, {0x12, 0x20, 0}}));
    list = make({{0, 0x10, 0}, {0x20, 0x12, 0}});
    auto [printed, ended] = runCaptured([&] { in_sameblk_chk(list); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("BASEBLK Separate:base_start>base_end!"), std::string::npos) << printed;
}

// The search from a hint finds what a search of the whole array finds, for
// keys that climb by small and large steps, repeat, fall back, and pass the
// last entry, with the answer to the key before as the hint each time.
TEST(OTLowerBoundFrom, AgreesWithAWholeSearchAsKeysClimbJumpAndFall) {
    struct Case {
        const char* name;
        std::vector<uint32_t> items;
        std::vector<uint32_t> keys;
    };
    std::vector<uint32_t> wide;
    for (uint32_t i = 0; i < 200; ++i) wide.push_back(i * 4 + (i % 3 == 0 ? 0 : 2));
    std::vector<uint32_t> climb, jumps, mixed;
    for (uint32_t k = 0; k <= 820; k += 3) climb.push_back(k);
    for (uint32_t k = 0; k <= 820; k += 97) jumps.push_back(k);
    for (uint32_t k : {5u, 6u, 6u, 400u, 401u, 3u, 3u, 0u, 799u, 800u, 900u, 100u, 102u, 500u})
        mixed.push_back(k);
    const std::vector<Case> cases = {
        {"empty array", {}, {0, 5, 0}},
        {"one entry", {8}, {0, 8, 9, 8, 0}},
        {"repeated keys in the array", {2, 2, 2, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 9}, {0, 2, 3, 4, 5, 6, 7, 9, 10, 6, 2}},
        {"small steps", wide, climb},
        {"steps past the walk", wide, jumps},
        {"keys that fall back", wide, mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t hint = 0;
        for (uint32_t key : c.keys) {
            size_t want = static_cast<size_t>(std::lower_bound(c.items.begin(), c.items.end(), key) - c.items.begin());
            hint = in_lowerBoundFrom(c.items, hint, key, [](uint32_t v) { return v; });
            ASSERT_EQ(hint, want) << "key " << key;
        }
        EXPECT_EQ(in_lowerBoundFrom(c.items, c.items.size() + 5, 1, [](uint32_t v) { return v; }),
                  static_cast<size_t>(std::lower_bound(c.items.begin(), c.items.end(), 1u) - c.items.begin()))
            << "a hint past the end";
    }
}

// The finder of a chain answers, for every key in turn, the first item in the
// chain's order whose key is at least the key, as a walk from the head does,
// in a chain that ascends, one that repeats keys and one out of order; it
// copies the chain only when a key falls below the one before in an
// ascending chain, never for a chain asked in ascending order.
TEST(OTChainFinder, AnswersAsAWalkFromTheHeadAndCopiesOnlyForAFallingKey) {
    struct Case {
        const char* name;
        std::vector<uint32_t> chain;
        std::vector<uint32_t> keys;
        bool copies;
    };
    std::vector<uint32_t> wide, climb;
    for (uint32_t i = 0; i < 150; ++i) wide.push_back(i * 4 + (i % 3 == 0 ? 0 : 2));
    for (uint32_t k = 0; k <= 620; k += 7) climb.push_back(k);
    const std::vector<Case> cases = {
        {"empty chain", {}, {0, 4, 9}, false},
        {"keys that climb and repeat", wide, climb, false},
        {"a key past the last item, then one before it", wide, {10, 700, 700, 12}, true},
        {"repeated keys, then a fall", {2, 2, 2, 4, 4, 6, 6, 9}, {0, 2, 3, 4, 6, 7, 9, 10, 6, 1}, true},
        {"a chain out of order is walked from the head", {8, 4, 12, 2, 10, 30, 6}, {0, 5, 9, 11, 3, 7, 31, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BASEBLK> items(c.chain.size());
        for (size_t k = 0; k < items.size(); ++k) {
            items[k].base_sta_off = c.chain[k];
            items[k].base_nexttblp = k + 1 < items.size() ? &items[k + 1] : nullptr;
        }
        BASEBLK* head = items.empty() ? nullptr : &items[0];
        INChainFinder<BASEBLK, &BASEBLK::base_nexttblp, &BASEBLK::base_sta_off> finder(head, items.size());
        for (uint32_t key : c.keys) {
            BASEBLK* want = head;
            while (want && want->base_sta_off < key) want = want->base_nexttblp;
            ASSERT_EQ(finder.first(key), want) << "key " << key;
        }
        EXPECT_EQ(finder.copied(), c.copies);
    }
}

// The release of the base blocks after the same-code pass, over a link of
// pieces whose lists hold blocks of the pool and of the C library, with
// blocks of the pool that no piece holds (another link's, a pass's): every
// list goes, and what the lists did not hold stays live and as it was,
// whether the pool gives its blocks back at once or one by one.
TEST_F(OTBaseblkTest, TheReleaseOfEveryPiecesBlocksLeavesTheBlocksNoPieceHolds) {
    const struct Case {
        const char* name;
        std::vector<int> lists;  // the blocks of each piece's list
        int plain;               // the piece whose list holds a block of the C library, or -1
        int outside;             // blocks of the pool no piece holds
    } cases[] = {
        {"every block on the lists", {3, 1, 4}, -1, 0},
        {"a block no piece holds", {3, 1, 4}, -1, 1},
        {"blocks no piece holds, one list empty", {2, 0, 5}, -1, 3},
        {"one block of the C library on a list", {3, 1, 4}, 1, 0},
        // the lists then hold as many blocks as the pool has live
        {"one of the C library on a list, one of the pool on none", {3, 1, 4}, 1, 1},
        {"no blocks at all", {0, 0}, -1, 0},
        {"no list, a block no piece holds", {0}, -1, 1},
    };
    OCRecordPool& pool = oc_poolOf<BASEBLK>();
    // The cases are links of their own: each starts where the last link of
    // the process ended, with no record of the kind counted anywhere (a test
    // before may have left records it made from the C library to its heap).
    pool.countAfresh();
    OCLinkTables& tables = ot_testTables();
    OBLinkModel* savedModel = tables.m_model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(pool.live(), 0u) << "the pool starts empty";
        ASSERT_TRUE(pool.holdsEveryRecordOfItsKind());
        OBLinkModel model;
        tables.m_model = &model;
        std::vector<BASEBLK*> outside;
        for (int k = 0; k < c.outside; ++k) {
            outside.push_back(oc_makeInPool<BASEBLK>());
            outside.back()->base_sta_off = 0x100u * (k + 1);
            outside.back()->base_end_off = 0x100u * (k + 1) + 2;
        }
        std::vector<SCT_SUB_OPT*> opts;
        for (size_t n = 0; n < c.lists.size(); ++n) {
            OBSectionSub* piece = OBSectionSubList::at(model.m_pieces.create(OBSectionInfo()));
            auto* opt = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
            piece->setOptimizeInfo(opt);
            opts.push_back(opt);
            BASEBLK** link = reinterpret_cast<BASEBLK**>(&opt->sub_opt_baseblktopp);
            for (int k = 0; k < c.lists[n]; ++k) {
                BASEBLK* b = static_cast<int>(n) == c.plain && k == 0 ? oc_make<BASEBLK>() : oc_makeInPool<BASEBLK>();
                b->base_sta_off = 2u * k;
                b->base_end_off = 2u * k + 2;
                *link = b;
                link = &b->base_nexttblp;
            }
        }
        in_Free_Baseblks_All(ot_testPassContext());
        for (const SCT_SUB_OPT* opt : opts) EXPECT_EQ(opt->sub_opt_baseblktopp, nullptr);
        EXPECT_EQ(pool.live(), outside.size());
        EXPECT_TRUE(pool.holdsEveryRecordOfItsKind()) << "the C library's block went back to it";
        for (size_t k = 0; k < outside.size(); ++k) {
            EXPECT_TRUE(pool.owns(outside[k])) << "a block no piece held is still the pool's";
            EXPECT_EQ(outside[k]->base_sta_off, 0x100u * (k + 1));
            EXPECT_EQ(outside[k]->base_end_off, 0x100u * (k + 1) + 2);
        }
        // Blocks made now are new ones or the released ones, never a live one.
        std::vector<BASEBLK*> again;
        for (int k = 0; k < 4; ++k) again.push_back(oc_makeInPool<BASEBLK>());
        for (BASEBLK* b : again)
            for (BASEBLK* o : outside) EXPECT_NE(b, o);
        for (BASEBLK* b : again) oc_freeRecord(b);
        for (BASEBLK* b : outside) oc_freeRecord(b);
        for (CMPosition p = model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
            oc_freeSubOptChain(OBSectionSubList::at(p));
        tables.m_model = savedModel;
    }
}
