// The record pools and the table of fields by address, each held against the
// plain way it replaces (an allocation per record, a node-based map) while
// records come and go and fields are added between searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "OT/setup/oc_fieldtable.h"
#include "OT/setup/oc_pool.h"
#include "OT/setup/oc_serch.h"

namespace {
struct Object {
    uint64_t words[5];
};
struct Record {
    uint32_t id;
};

// A field reference taken before many later additions still names the field
// that find answers with; absent objects have none; the release hands over
// every non-null field once, in the order the objects were added.
TEST(OCFieldTable, AgreesWithAMapWhileFieldsAreAddedAndSet) {
    std::vector<Object> objects(5000);
    std::vector<Record> records(objects.size());
    for (uint32_t k = 0; k < records.size(); ++k) records[k].id = k;
    OCFieldTable<Object, Record> table;
    std::map<const Object*, Record*> plain;
    std::vector<const Object*> order;
    std::vector<std::pair<Record**, uint32_t>> held;  // references taken earlier, to be filled later
    std::mt19937 random(7);
    for (int step = 0; step < 40000; ++step) {
        const uint32_t k = random() % objects.size();
        const Object* o = &objects[k];
        switch (random() % 4) {
        case 0: {  // ask for the field; fill it only much later
            Record*& f = table.field(o);
            if (!plain.count(o)) {
                plain[o] = nullptr;
                order.push_back(o);
            }
            ASSERT_EQ(f, plain[o]) << "step " << step;
            if (!f) held.emplace_back(&f, k);
            break;
        }
        case 1:
            if (!held.empty() && random() % 8 == 0) {
                const auto [f, id] = held[random() % held.size()];
                if (!*f) {
                    *f = &records[id];
                    plain[&objects[id]] = &records[id];
                }
            }
            break;
        default:
            ASSERT_EQ(table.find(o), plain.count(o) ? plain[o] : nullptr) << "step " << step << " object " << k;
        }
    }
    for (const auto& [f, id] : held) *f = &records[id], plain[&objects[id]] = &records[id];
    for (const auto& [o, r] : plain) ASSERT_EQ(table.find(o), r);
    EXPECT_EQ(table.size(), order.size());
    std::vector<Record*> released;
    table.releaseAll([&](Record* r) {
        EXPECT_EQ(table.size(), 0u);  // emptied before the first release
        released.push_back(r);
    });
    std::vector<Record*> expected;
    for (const Object* o : order)
        if (plain[o]) expected.push_back(plain[o]);
    EXPECT_EQ(released, expected);
    EXPECT_EQ(table.find(&objects[0]), nullptr);
    Record r{};
    table.field(&objects[1]) = &r;  // usable again after the release
    EXPECT_EQ(table.find(&objects[1]), &r);
}

TEST(OCFieldTable, TheNullAddressHasAFieldOfItsOwn) {
    OCFieldTable<Object, Record> table;
    Record a{1}, b{2};
    Object o{};
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.field(nullptr) = &a;
    table.field(&o) = &b;
    EXPECT_EQ(table.find(nullptr), &a);
    EXPECT_EQ(table.find(&o), &b);
    std::vector<Record*> released;
    table.releaseAll([&](Record* r) { released.push_back(r); });
    EXPECT_EQ(released, (std::vector<Record*>{&b, &a}));
    EXPECT_EQ(table.find(nullptr), nullptr);
}

// Records made and released in a random order: each comes zero-filled, no
// two live records overlap (each keeps its own pattern until it goes), the
// records of a block lie at the stride of their size and alignment, the pool
// owns its own records and nothing else, and the blocks go when the last
// record does.
TEST(OCRecordPool, RecordsAreDistinctZeroedAndOwnedWhileTheyComeAndGo) {
    struct Case {
        uint32_t size, align, stride;
    };
    const Case cases[] = {
        {40, alignof(std::max_align_t), 48},  // the C library's alignment
        {40, 8, 40},                          // a record of pointers and words
        {33, 8, 40},
        {4, 4, 8},  // never smaller than the link of a released record
        {12, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << c.align);
        OCRecordPool pool(c.size, c.align);
        std::vector<std::pair<uint8_t*, uint8_t>> live;
        std::mt19937 random(11);
        for (int step = 0; step < 20000; ++step) {
            if (live.empty() || random() % 3 != 0) {
                auto* r = static_cast<uint8_t*>(pool.make());
                ASSERT_NE(r, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % c.align, 0u) << "step " << step;
                ASSERT_TRUE(std::all_of(r, r + c.size, [](uint8_t b) { return b == 0; })) << "step " << step;
                const uint8_t tag = uint8_t(step | 1);  // a released record is handed out dirty
                std::memset(r, tag, c.size);
                live.emplace_back(r, tag);
            } else {
                const size_t i = random() % live.size();
                const auto [r, tag] = live[i];
                ASSERT_TRUE(std::all_of(r, r + c.size, [tag = tag](uint8_t b) { return b == tag; })) << "step " << step;
                pool.release(r);
                live[i] = live.back();
                live.pop_back();
            }
            ASSERT_EQ(pool.live(), live.size());
        }
        std::vector<uint8_t*> sorted;
        for (const auto& l : live) sorted.push_back(l.first);
        std::sort(sorted.begin(), sorted.end());
        ptrdiff_t closest = PTRDIFF_MAX;
        for (size_t i = 1; i < sorted.size(); ++i) closest = std::min(closest, sorted[i] - sorted[i - 1]);
        EXPECT_EQ(closest, static_cast<ptrdiff_t>(c.stride));
        for (const auto& [r, tag] : live) {
            ASSERT_TRUE(std::all_of(r, r + c.size, [tag = tag](uint8_t b) { return b == tag; }));
            ASSERT_TRUE(pool.owns(r));
            ASSERT_FALSE(pool.owns(r + c.stride / 2));
        }
        void* other = std::malloc(c.size);
        EXPECT_FALSE(pool.owns(other));
        std::free(other);
        EXPECT_GT(pool.blocks(), 1u);
        for (const auto& l : live) pool.release(l.first);
        EXPECT_EQ(pool.live(), 0u);
        EXPECT_EQ(pool.blocks(), 0u);
        EXPECT_FALSE(pool.owns(sorted.front()));
    }
}

// The blocks double from 64 records up to 64 KB and no further, so that the
// C library hands each out from its heap, where the room that earlier
// releases left is; a record larger than a 64th of that still gets blocks of
// 64 records.  A block's records lie one stride apart, so a step of another
// size between two records made in turn is a new block.
TEST(OCRecordPool, BlocksDoubleUpToSixtyFourKilobytes) {
    struct Case {
        uint32_t size;
        uint32_t stride;
        std::vector<uint32_t> firstBlocks;  // the records of the first blocks, in turn
        uint32_t largest;                   // the records of every later block
    } cases[] = {
        {40, 40, {64, 128, 256, 512, 1024}, 1638},
        {24, 24, {64, 128, 256, 512, 1024, 2048}, 2730},
        {104, 104, {64, 128, 256, 512}, 630},
        {2000, 2000, {64}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OCRecordPool pool(c.size, 8);
        std::vector<char*> made;
        const uint32_t count = 40000u * 40 / c.size;
        for (uint32_t i = 0; i < count; ++i) made.push_back(static_cast<char*>(pool.make()));
        std::vector<uint32_t> runs{1};
        for (size_t i = 1; i < made.size(); ++i) {
            if (made[i] - made[i - 1] == static_cast<ptrdiff_t>(c.stride)) ++runs.back();
            else runs.push_back(1);
        }
        EXPECT_EQ(runs.size(), pool.blocks());
        for (size_t b = 0; b + 1 < runs.size(); ++b)
            EXPECT_EQ(runs[b], b < c.firstBlocks.size() ? c.firstBlocks[b] : c.largest) << "block " << b;
        EXPECT_LE(runs.back(), c.largest);
        for (char* r : made) pool.release(r);
        EXPECT_EQ(pool.blocks(), 0u);
    }
}

// Blocks of small records lie within a few kilobytes of one another, with the
// C library's other blocks between them: asked in turn of its records and of
// those others, the pool answers for its own alone, however recently it
// found a block near the address asked.
TEST(OCRecordPool, OwnsNoOtherBlockLyingAmongItsOwn) {
    OCRecordPool pool(16, 8);
    std::vector<char*> mine;
    std::vector<void*> others;
    for (int round = 0; round < 6; ++round) {
        const size_t from = mine.size();
        do mine.push_back(static_cast<char*>(pool.make()));
        while (mine.size() == from || mine.back() - mine[mine.size() - 2] == 16);
        others.push_back(std::malloc(16 * 64));
    }
    ASSERT_GE(pool.blocks(), 6u);
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < mine.size(); i += 7) {
            ASSERT_TRUE(pool.owns(mine[i])) << i;
            for (void* o : others) {
                ASSERT_FALSE(pool.owns(o)) << i;
                ASSERT_FALSE(pool.owns(static_cast<char*>(o) + 16 * 63)) << i;
            }
        }
    for (char* r : mine) pool.release(r);
    for (void* o : others) std::free(o);
}

// A block of the first 64 records, then one of twice as many: a new block
// only when the newest is full, and a released record handed out again
// before any record of the newest block's rest.
TEST(OCRecordPool, AReleasedRecordIsHandedOutBeforeTheNewestBlocksRest) {
    OCRecordPool pool(16, 8);
    std::vector<char*> made;
    for (int i = 0; i < 64; ++i) made.push_back(static_cast<char*>(pool.make()));
    EXPECT_EQ(pool.blocks(), 1u);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(made[i] - made[i - 1], 16) << "record " << i;
    char* first = static_cast<char*>(pool.make());
    EXPECT_EQ(pool.blocks(), 2u);
    char* second = static_cast<char*>(pool.make());
    EXPECT_EQ(second - first, 16);
    const std::set<char*> released{made[3], made[40], first};
    for (char* r : released) pool.release(r);
    std::set<char*> again;
    for (size_t i = 0; i < released.size(); ++i) again.insert(static_cast<char*>(pool.make()));
    EXPECT_EQ(again, released);
    EXPECT_EQ(pool.make(), second + 16);
    EXPECT_EQ(pool.blocks(), 2u);
    EXPECT_EQ(pool.live(), 67u);
    for (char* r : made) pool.release(r);
    pool.release(first);
    pool.release(second);
    pool.release(second + 16);
    EXPECT_EQ(pool.blocks(), 0u);
}

// The optimizer's records from a pool are counted as its other records are,
// and their release takes a record of the C library as well.
TEST(OCRecordPool, PooledRecordsAreCountedAndTheReleaseTakesOtherRecords) {
    OCRecordPool pool(sizeof(Record));
    const uint32_t before = oc_usedSize();
    auto* a = static_cast<Record*>(oc_makePooled(pool, sizeof(Record), 1));
    auto* b = static_cast<Record*>(oc_maketbl(sizeof(Record), 1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(oc_usedSize() - before, 2 * sizeof(Record));
    EXPECT_TRUE(pool.owns(a));
    EXPECT_FALSE(pool.owns(b));
    oc_releasePooled(pool, b);
    oc_releasePooled(pool, nullptr);
    EXPECT_EQ(pool.live(), 1u);
    oc_releasePooled(pool, a);
    EXPECT_EQ(pool.live(), 0u);
    oc_usedSize() = before;
}

// The reader's offset records and load cells come from their pools, the
// passes' and the tests' from the C library; the one release routine of a
// kind takes both.
template <class T> void releaseTakesBoth() {
    OCRecordPool& pool = oc_poolOf<T>();
    const uint32_t live = pool.live();
    T* read = oc_makeInPool<T>();
    T* made = oc_make<T>();
    ASSERT_TRUE(read && made);
    EXPECT_TRUE(pool.owns(read));
    EXPECT_FALSE(pool.owns(made));
    EXPECT_EQ(pool.live(), live + 1);
    oc_freeRecord(made);
    oc_freeRecord(read);
    EXPECT_EQ(pool.live(), live);
}
TEST(OCRecordPool, TheReleaseOfAKindTakesPooledAndPlainRecords) {
    releaseTakesBoth<OFFINF_KX>();
    releaseTakesBoth<OFFINF_CELL>();
}
// Records asked for in another order than they were made in, as a chain
// walked by offset asks for the readers' records, block after block in turn:
// the pool owns each of its records, whichever block the answers before lay
// in, and no address beside them (inside a record, one past a block's end,
// a record of the C library).
TEST(OCRecordPool, OwnsItsRecordsAskedBackAndForthBetweenBlocks) {
    OCRecordPool pool(24, 8);
    std::vector<char*> made;
    for (int i = 0; i < 3000; ++i) made.push_back(static_cast<char*>(pool.make()));
    ASSERT_GE(pool.blocks(), 5u);
    const std::set<const char*> records(made.begin(), made.end());
    std::vector<char*> plain;
    for (int i = 0; i < 8; ++i) plain.push_back(static_cast<char*>(std::malloc(24)));
    // Two runs through the records at once, from the start and from the
    // middle, so that each answer lies in another block than the last, and
    // each address beside a record is asked after a record of the other run.
    const size_t half = made.size() / 2;
    auto next = [&](const char* r) { return records.count(r + 24) == 1 || r == made.back(); };
    for (size_t i = 0; i < half; ++i) {
        char* a = made[i];
        char* b = made[half + i];
        SCOPED_TRACE(testing::Message() << "records " << i << " and " << half + i);
        ASSERT_TRUE(pool.owns(a));
        ASSERT_TRUE(pool.owns(b));
        // the next record, or one past its block (the newest block's rest is the pool's)
        ASSERT_EQ(pool.owns(a + 24), next(a));
        ASSERT_EQ(pool.owns(b + 24), next(b));
        ASSERT_FALSE(pool.owns(a + 8));
        ASSERT_FALSE(pool.owns(b + 8));
        ASSERT_FALSE(pool.owns(plain[i % plain.size()]));
    }
    for (char* p : plain) std::free(p);
    for (char* r : made) pool.release(r);
    EXPECT_EQ(pool.blocks(), 0u);
}

// A chain of one kind's records, pooled and plain mixed and linked in
// another order than they were made: its release gives the pool back every
// record it made, and only those (the others go to the C library), so the
// pool's count is what it was before and its blocks go with its last record.
TEST(OCRecordPool, TheReleaseOfAChainTakesBackThePoolsRecordsAndNoOthers) {
    OCRecordPool& pool = oc_poolOf<OFFINF_CELL>();
    const uint32_t live = pool.live();
    std::vector<OFFINF_CELL*> cells;
    for (int i = 0; i < 5000; ++i) {
        OFFINF_CELL* c = i % 7 == 3 ? oc_make<OFFINF_CELL>() : oc_makeInPool<OFFINF_CELL>();
        ASSERT_NE(c, nullptr);
        cells.push_back(c);
    }
    EXPECT_EQ(pool.live(), live + 5000 - 714);
    std::mt19937 random(5);
    std::shuffle(cells.begin(), cells.end(), random);
    OFFINF_CELL* head = nullptr;
    for (OFFINF_CELL* c : cells) {
        c->next = head;
        head = c;
    }
    oc_freeRecordChain(head, [](OFFINF_CELL* c) { return c->next; });
    EXPECT_EQ(pool.live(), live);
    if (live == 0) {
        EXPECT_EQ(pool.blocks(), 0u);
    }
}
}  // namespace

namespace {
// One pool asked through makeNextOfSize first and make() where it answers
// null (as a kind's record is made in place), one through make() alone, the
// same steps on both: each answer is the record the other pool hands out at
// that step (the same one of its earlier records again, or a new one at the
// same stride from the new one before, in a new block at the same step),
// zeroed, and both pools count the same live records and blocks.
template <uint32_t Size> void madeInPlaceAsMade(uint32_t align, const std::vector<int>& steps) {
    SCOPED_TRACE(testing::Message() << "size " << Size << " align " << align);
    OCRecordPool inPlace(Size, align), plain(Size, align);
    struct Side {
        OCRecordPool& pool;
        std::vector<uint8_t*> made;        // every record in the order first handed out
        std::vector<size_t> live;          // their numbers, live ones
        uint8_t* lastNew = nullptr;
        // The answer's number among the records made (made.size(): a new
        // one) and, for a new one, its distance from the new one before.
        std::pair<size_t, ptrdiff_t> take(uint8_t* r) {
            auto at = std::find(made.begin(), made.end(), r);
            const size_t number = size_t(at - made.begin());
            ptrdiff_t step = 0;
            if (at == made.end()) {
                step = lastNew ? r - lastNew : 0;
                lastNew = r;
                made.push_back(r);
            }
            live.push_back(number);
            return {number, step};
        }
        // The pool gave its blocks back: their addresses may come again from
        // the heap as new records.
        void forget() {
            std::fill(made.begin(), made.end(), nullptr);
            lastNew = nullptr;
        }
    };
    Side a{inPlace, {}, {}, nullptr}, b{plain, {}, {}, nullptr};
    std::mt19937 random(17);
    for (size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "step " << s);
        for (int n = 0; n < std::abs(steps[s]); ++n) {
            if (steps[s] > 0) {
                void* viaSize = a.pool.template makeNextOfSize<Size>();
                auto* ra = static_cast<uint8_t*>(viaSize ? viaSize : a.pool.make());
                auto* rb = static_cast<uint8_t*>(b.pool.make());
                ASSERT_TRUE(ra && rb);
                ASSERT_TRUE(std::all_of(ra, ra + Size, [](uint8_t x) { return x == 0; })) << "record " << n;
                const auto answerA = a.take(ra), answerB = b.take(rb);
                ASSERT_EQ(answerA.first, answerB.first) << "record " << n;
                ASSERT_EQ(answerA.second == ptrdiff_t(Size), answerB.second == ptrdiff_t(Size)) << "record " << n;
                std::memset(ra, 0xA5, Size);  // a released record comes back dirty
            } else {
                if (a.live.empty()) break;
                const size_t i = random() % a.live.size();
                const size_t number = a.live[i];
                a.pool.release(a.made[number]);
                b.pool.release(b.made[number]);
                a.live.erase(a.live.begin() + std::ptrdiff_t(i));
                b.live.erase(std::find(b.live.begin(), b.live.end(), number));
                if (a.live.empty()) {
                    a.forget();
                    b.forget();
                }
            }
            ASSERT_EQ(a.pool.live(), b.pool.live());
            ASSERT_EQ(a.pool.blocks(), b.pool.blocks());
        }
    }
    for (size_t number : a.live) a.pool.release(a.made[number]);
    for (size_t number : b.live) b.pool.release(b.made[number]);
}

TEST(OCRecordPool, ARecordMadeInPlaceIsTheOneThePoolHandsOut) {
    // Runs of records made (>0) and released at random (<0): the first block's
    // end, released records handed out again, a pool emptied and refilled.
    const std::vector<int> fill = {200}, churn = {70, -25, 40, -5, 300, -200, 10},
                           empty = {64, -64, 65, -10, 10};
    for (const auto& steps : {fill, churn, empty}) {
        madeInPlaceAsMade<40>(8, steps);
        madeInPlaceAsMade<16>(8, steps);
        madeInPlaceAsMade<12>(4, steps);
        // Strides the size is not: the pool rounds the record up.
        madeInPlaceAsMade<33>(8, steps);
        madeInPlaceAsMade<4>(4, steps);
    }
}

// A kind's record made in place is counted as oc_makePooled counts it, on
// every path (the newest block's next record, the first of a new block, a
// released record handed out again) and comes zeroed.
TEST(OCRecordPool, AKindsRecordsAreCountedWhereverTheyComeFrom) {
    OCRecordPool& pool = oc_poolOf<BASEBLK>();
    const uint32_t live = pool.live(), before = oc_usedSize();
    std::vector<BASEBLK*> made;
    for (int i = 0; i < 300; ++i) made.push_back(oc_makeInPool<BASEBLK>());
    std::memset(static_cast<void*>(made[7]), 0xA5, sizeof(BASEBLK));
    oc_freeRecord(made[7]);
    made[7] = oc_makeInPool<BASEBLK>(0);
    for (BASEBLK* b : made) {
        ASSERT_NE(b, nullptr);
        const auto* bytes = reinterpret_cast<const uint8_t*>(b);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(BASEBLK), [](uint8_t x) { return x == 0; }));
    }
    EXPECT_EQ(oc_usedSize() - before, 301 * sizeof(BASEBLK));
    EXPECT_EQ(pool.live(), live + 300);
    for (BASEBLK* b : made) oc_freeRecord(b);
    EXPECT_EQ(pool.live(), live);
    oc_usedSize() = before;
}
}  // namespace

namespace {
// The count of a kind's records made elsewhere, over the steps a link takes:
// made (m) and given back (r) by the kind's maker and release routines, the
// count started afresh (a).  The pool holds every record of its kind while
// each one made elsewhere went back; one given back that the count never saw
// (a test's own record) leaves it unsure until it starts afresh.
TEST(OCRecordPool, ItHoldsEveryRecordOfItsKindWhileNoneMadeElsewhereLives) {
    const struct {
        const char* steps;
        const char* holds;  // after each step
    } cases[] = {
        {"", ""},       {"m", "n"},   {"mr", "ny"},   {"mmr", "nnn"}, {"mmrr", "nnny"}, {"r", "n"},     {"rm", "nn"},
        {"rmr", "nnn"}, {"ra", "ny"}, {"mma", "nny"}, {"mrr", "nyn"}, {"mrra", "nyny"}, {"rar", "nyn"}, {"amr", "yny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        OCRecordPool pool(sizeof(Record));
        EXPECT_TRUE(pool.holdsEveryRecordOfItsKind());
        for (size_t i = 0; c.steps[i]; ++i) {
            if (c.steps[i] == 'm') pool.madeElsewhere();
            if (c.steps[i] == 'r') pool.releasedElsewhere();
            if (c.steps[i] == 'a') pool.countAfresh();
            EXPECT_EQ(pool.holdsEveryRecordOfItsKind(), c.holds[i] == 'y') << "step " << i;
        }
    }
}

// The kinds' own makers and releases keep the count: a record of the C
// library made through oc_make and given back through the kind's release,
// pooled records in between, leaves the pool holding every record again;
// one the test made by hand and gave back through the release does not.
template <class T>
void countedWhereverMade() {
    OCRecordPool& pool = oc_poolOf<T>();
    pool.countAfresh();
    T* pooled = oc_makeInPool<T>();
    T* plain = oc_make<T>();
    ASSERT_TRUE(pooled && plain);
    EXPECT_FALSE(pool.holdsEveryRecordOfItsKind());
    oc_freeRecord(pooled);
    EXPECT_FALSE(pool.holdsEveryRecordOfItsKind());
    oc_freeRecord(plain);
    EXPECT_TRUE(pool.holdsEveryRecordOfItsKind());
    oc_freeRecord(static_cast<T*>(std::calloc(1, sizeof(T))));
    EXPECT_FALSE(pool.holdsEveryRecordOfItsKind());
    pool.countAfresh();
}
TEST(OCRecordPool, AKindsRecordsMadeElsewhereAreCountedByItsMakerAndItsRelease) {
    countedWhereverMade<OFFINF_KX>();
    countedWhereverMade<LITRINF>();
    countedWhereverMade<MOVINF>();
    countedWhereverMade<OFFINF_CELL>();
    countedWhereverMade<JSRINF>();
    countedWhereverMade<SCONST>();
    countedWhereverMade<BASEBLK>();
}

// A pool given back whole with records live in several blocks: no block and
// no live record stays, and the pool makes zeroed records anew, owning them
// and none of the old addresses' released state.
TEST(OCRecordPool, APoolGivenBackWholeStartsAfresh) {
    OCRecordPool pool(24, 8);
    for (int i = 0; i < 2000; ++i) std::memset(pool.make(), 0x5A, 24);
    pool.release(pool.make());
    ASSERT_GE(pool.blocks(), 4u);
    pool.releaseWhole();
    EXPECT_EQ(pool.blocks(), 0u);
    EXPECT_EQ(pool.live(), 0u);
    for (int i = 0; i < 100; ++i) {
        auto* r = static_cast<uint8_t*>(pool.make());
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(std::all_of(r, r + 24, [](uint8_t x) { return x == 0; })) << "record " << i;
        ASSERT_TRUE(pool.owns(r));
    }
    EXPECT_EQ(pool.live(), 100u);
    EXPECT_EQ(pool.blocks(), 2u);
}
}  // namespace
