// Memory sections: page sizes and pooling, small elements, integrity checks,
// the dump and the section file.  The pool is process-wide, so the tests that
// look at pool figures measure differences.
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct MemTest : ::testing::Test {
    void SetUp() override {
        opt_back_min_page_size = 8192;
        opt_back_page_search_length = 0;
        Mem_CompSizeLimit = 0;
    }
};

/* Takes every page of bin 1 into the section, so the next small request makes a new page. */
void DrainBin1(MemSection* into) {
    while (Mem_PoolFirstPage(1)) AllocSectionMem(into, Mem_PoolFirstPage(1)->size);
}

TEST_F(MemTest, PageSizeClasses) {
    struct { uint32_t size; int cls; } cases[] = {
        {1, 1}, {8192, 1}, {8193, 2}, {16384, 2}, {16385, 3}, {32768, 3}, {65536, 4},
        {131072, 5}, {262144, 6}, {524288, 7}, {1048576, 8}, {2097152, 9}, {4194304, 10},
        {4194305, 11}, {0xffffffffu, 11}};
    for (auto& c : cases) EXPECT_EQ(MemPageSizeClass(c.size), c.cls) << c.size;
}

TEST_F(MemTest, BumpAllocationAndPages) {
    MemSection* s;
    CreateMemSection(&s, "&memSection");
    EXPECT_EQ(AllocSectionMem(s, 0), nullptr);
    EXPECT_EQ(s->page_num, 0);
    // Take a fresh page: empty bin 1 first would disturb other tests, so use a
    // request that surely makes a new page of exactly its size (class 3).
    void* a = AllocSectionMem(s, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    int32_t unuse = s->total_unuse_size;
    void* b = AllocSectionMem(s, 1);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 8);
    EXPECT_EQ(s->total_unuse_size, unuse - 8);
    // a request larger than the rest starts a new page and leaves the rest counted
    int32_t pages = s->page_num;
    int32_t rest = s->current_page->unuse_size;
    AllocSectionMem(s, rest + 8);
    EXPECT_EQ(s->page_num, pages + 1);
    EXPECT_GE(s->total_unuse_size, rest);
    DeleteMemSection(s);
}

TEST_F(MemTest, FirstRequestsMakePagesOfTheRightSize) {
    MemSection* s;
    CreateMemSection(&s, "&memSection");
    MemSection* drain;
    CreateMemSection(&drain, "&drain");
    DrainBin1(drain);
    AllocSectionMem(s, 96);
    EXPECT_EQ(s->first_page->size, 8192);
    EXPECT_EQ(s->first_page->unuse_size, 8096);
    MemSection* u;
    CreateMemSection(&u, "&u");
    if (!Mem_PoolFirstPage(3)) {
        AllocSectionMem(u, 20000);
        EXPECT_EQ(u->first_page->size, 20000);
    }
    DeleteMemSection(u);
    DeleteMemSection(s);
    DeleteMemSection(drain);
}

TEST_F(MemTest, PoolKeepsTheLargestPageOfClasses2To10) {
    // 12,000 then 16,000 into bin 2: the larger stays; 12,000 again: released.
    MemSection* s;
    CreateMemSection(&s, "&s");
    MemSection* big;
    CreateMemSection(&big, "&big");
    // Occupy whatever bin 2 holds so that the bin starts empty.
    if (Mem_PoolFirstPage(2)) AllocSectionMem(big, Mem_PoolFirstPage(2)->size);
    ASSERT_EQ(Mem_PoolFirstPage(2), nullptr);
    int32_t heap_before = Mem_HeapUsage();
    AllocSectionMem(s, 12000);
    EXPECT_EQ(s->first_page->size, 12000);
    EXPECT_EQ(Mem_HeapUsage() - heap_before, 12000 + 16 + static_cast<int32_t>(sizeof(MemPage)));
    int32_t pool_pages = Mem_PoolPageNum(0);
    FlushMemSection(s);
    EXPECT_EQ(Mem_PoolFirstPage(2)->size, 12000);
    EXPECT_EQ(Mem_PoolPageNum(0), pool_pages + 1);
    EXPECT_EQ(s->page_num, 0);
    EXPECT_EQ(s->total_size, 0);
    // 16,000 does not fit the 12,000 page: a new page; the 12,000 page stays
    AllocSectionMem(s, 16000);
    EXPECT_EQ(s->first_page->size, 16000);
    EXPECT_EQ(Mem_PoolFirstPage(2)->size, 12000);
    FlushMemSection(s);
    EXPECT_EQ(Mem_PoolFirstPage(2)->size, 16000);
    EXPECT_EQ(Mem_PoolPageNum(2), 1);
    // a 12,000 request takes the 16,000 page
    AllocSectionMem(s, 12000);
    EXPECT_EQ(s->first_page->size, 16000);
    EXPECT_EQ(s->first_page->unuse_size, 4000);
    EXPECT_EQ(Mem_PoolFirstPage(2), nullptr);
    // a 10,000 page with a 12,000 request makes a new page; returning the
    // smaller one when the bin holds a larger releases it
    MemSection* t;
    CreateMemSection(&t, "&t");
    AllocSectionMem(t, 10000);
    FlushMemSection(s);  // bin 2: 16,000
    FlushMemSection(t);  // 10,000 released, 16,000 kept
    EXPECT_EQ(Mem_PoolFirstPage(2)->size, 16000);
    EXPECT_EQ(Mem_PoolPageNum(2), 1);
    // equal sizes keep the page already in the bin
    MemPage* kept = Mem_PoolFirstPage(2);
    AllocSectionMem(t, 16000);
    AllocSectionMem(s, 16000);
    EXPECT_EQ(t->first_page, kept);
    FlushMemSection(t);
    FlushMemSection(s);
    EXPECT_EQ(Mem_PoolFirstPage(2), kept);
    DeleteMemSection(t);
    DeleteMemSection(s);
    DeleteMemSection(big);
}

TEST_F(MemTest, PagesAbove4MBGoBackToTheHeap) {
    MemSection* s;
    CreateMemSection(&s, "&s");
    AllocSectionMem(s, 5 * 1024 * 1024);
    int32_t pool11 = Mem_PoolPageNum(11);
    int32_t pool0 = Mem_PoolPageNum(0);
    FlushMemSection(s);
    EXPECT_EQ(Mem_PoolPageNum(11), pool11);
    EXPECT_EQ(Mem_PoolPageNum(0), pool0);
    DeleteMemSection(s);
}

TEST_F(MemTest, DeletedHeaderIsReusedFirst) {
    MemSection* s;
    CreateMemSection(&s, "&first");
    AllocSectionMem(s, 100);
    int32_t size = s->total_size;
    DeleteMemSection(s);
    EXPECT_EQ(s->page_num, -1);
    EXPECT_EQ(s->total_size, size);
    EXPECT_EQ(Mem_FirstFreeHeader(), s);
    MemSection* t;
    CreateMemSection(&t, "&second");
    EXPECT_EQ(t, s);
    EXPECT_STREQ(t->section_name, "&second");
    EXPECT_EQ(t->page_num, 0);
    DeleteMemSection(t);
}

TEST_F(MemTest, SmallElementsAreReused) {
    MemSection* s;
    CreateMemSection(&s, "&s");
    void* a = AllocMem(s, 800);
    ASSERT_NE(a, nullptr);
    void* b = AllocMem(s, 13);
    FreeMem(b);
    void* c = AllocMem(s, 16);  // same rounded size
    EXPECT_EQ(c, b);
    int* z = static_cast<int*>(AllocMemArray(s, 4, sizeof(int)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(z[i], 0);
    DeleteMemSection(s);
}

TEST_F(MemTest, MillionsOfElementsStayWithinTheirPages) {
    MemSection* s;
    CreateMemSection(&s, "&MemBitSet");
    std::mt19937 random(7);
    std::vector<void*> live;
    live.reserve(4096);
    for (int i = 0; i < 3000000; ++i) {
        if (live.size() < 4096 && (live.empty() || random() % 3 != 0)) {
            int32_t size = static_cast<int32_t>(random() % 800) + 1;
            char* p = static_cast<char*>(AllocMem(s, size));
            std::memset(p, 0x5a, static_cast<size_t>(size));
            live.push_back(p);
        } else {
            size_t k = random() % live.size();
            FreeMem(live[k]);
            live[k] = live.back();
            live.pop_back();
        }
    }
    // the live set is bounded, so freed elements must be reused
    EXPECT_LT(s->total_size, 16 * 1024 * 1024);
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20000; ++i) AllocSectionMem(s, 24);
        FlushMemSection(s);
        SortMemPagePool();
    }
    DeleteMemSection(s);
}

TEST_F(MemTest, SortOrdersBinsAndSetsTheSmallPageMark) {
    MemSection* s;
    CreateMemSection(&s, "&s");
    AllocSectionMem(s, 5000);  // new or pooled class-1 page
    AllocSectionMem(s, 8000);
    FlushMemSection(s);
    SortMemPagePool();
    int32_t prev = 0x7fffffff;
    for (MemPage* p = Mem_PoolFirstPage(1); p; p = p->next) {
        EXPECT_LE(p->size, prev);
        prev = p->size;
    }
    MemPage* mark = Mem_SmallPageMark();
    if (mark && mark != Mem_PoolFirstPage(1)) {
        EXPECT_EQ(mark->next->size, 8192);
    }
    DeleteMemSection(s);
}

TEST_F(MemTest, SortOfALargePoolUsesAndReturnsAHeapArray) {
    MemSection* drain;
    CreateMemSection(&drain, "&drain");
    DrainBin1(drain);
    opt_back_min_page_size = 8;  // pages of exactly the request size
    MemSection* s;
    CreateMemSection(&s, "&many");
    for (int i = 0; i < 8001; ++i) AllocSectionMem(s, 8 + 8 * (i % 100));
    opt_back_min_page_size = 8192;
    int32_t heap = Mem_HeapUsage();
    DeleteMemSection(s);
    EXPECT_GT(Mem_PoolPageNum(0), 8000);
    SortMemPagePool();
    EXPECT_EQ(Mem_HeapUsage(), heap);
    // take the small pages out again so the other tests see a normal pool
    MemSection* t;
    CreateMemSection(&t, "&many");
    opt_back_min_page_size = 8;
    while (Mem_PoolFirstPage(1) && Mem_PoolFirstPage(1)->size < 8192) AllocSectionMem(t, Mem_PoolFirstPage(1)->size);
    opt_back_min_page_size = 8192;
    DeleteMemSection(t);
    DeleteMemSection(drain);
}

TEST_F(MemTest, PageSearchWalksTheBinOnlyAsFarAsAllowed) {
    MemSection* drain;
    CreateMemSection(&drain, "&drain");
    DrainBin1(drain);
    opt_back_min_page_size = 8;  // pages of exactly the request size
    MemSection* s;
    CreateMemSection(&s, "&s");
    for (int32_t size : {104, 200, 304}) AllocSectionMem(s, size);
    FlushMemSection(s);  // bin 1 in return order: 104, 200, 304
    ASSERT_EQ(Mem_PoolFirstPage(1)->size, 104);
    AllocSectionMem(s, 248);  // no search: the first page is too small, a new page
    EXPECT_EQ(s->first_page->size, 248);
    EXPECT_EQ(Mem_PoolPageNum(1), 3);
    FlushMemSection(s);  // bin 1: 104, 200, 304, 248
    opt_back_page_search_length = 1;
    AllocSectionMem(s, 248);  // one link reaches 200: still too small
    EXPECT_EQ(s->current_page->size, 248);
    opt_back_page_search_length = 2;
    MemSection* t;
    CreateMemSection(&t, "&t");
    AllocSectionMem(t, 248);  // two links reach 304, which moves to the front and is taken
    EXPECT_EQ(t->first_page->size, 304);
    EXPECT_EQ(t->first_page->unuse_size, 56);
    opt_back_page_search_length = 0;
    opt_back_min_page_size = 8192;
    DeleteMemSection(t);
    DeleteMemSection(s);
    // give the small pages to a section that keeps them out of the other tests' way
    opt_back_min_page_size = 8;
    while (Mem_PoolFirstPage(1) && Mem_PoolFirstPage(1)->size < 8192) AllocSectionMem(drain, Mem_PoolFirstPage(1)->size);
    opt_back_min_page_size = 8192;
    DeleteMemSection(drain);
}

TEST_F(MemTest, DumpListsSectionsFreeHeadersAndThePool) {
    MemSection* s;
    CreateMemSection(&s, "&DictMemSection");
    AllocSectionMem(s, 40);
    MemSection* d;
    CreateMemSection(&d, "&deletedOne");
    AllocSectionMem(d, 40);
    DeleteMemSection(d);
    ::testing::internal::CaptureStdout();
    DumpMemSections();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\tsection_name = \"&DictMemSection\"\n"), std::string::npos);
    std::string deleted = "FreeMemSection No.1\n\ttotal_size = " + std::to_string(d->total_size) +
                          "\n\tsection_name = \"&deletedOne\"\n";
    EXPECT_NE(out.find(deleted), std::string::npos) << out;
    EXPECT_NE(out.find("\nFreePage Total Size = "), std::string::npos);
    EXPECT_NE(out.find("\nTotal Alloc Size = "), std::string::npos);
    DeleteMemSection(s);
}

TEST_F(MemTest, SectionFileHoldsHeaderAndHandedOutBytes) {
    MemSection* s;
    CreateMemSection(&s, "&s");
    char* a = static_cast<char*>(AllocSectionMem(s, 5));
    std::memcpy(a, "abcde", 5);
    std::string path = ::testing::TempDir() + "memsection.bin";
    WriteMemSectionFile(path.c_str(), 3, "HDR", s);
    AppendMemSectionFile(path.c_str(), s);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char buf[64];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::remove(path.c_str());
    // 4 + 3 + (4 + 4 + 8) twice
    ASSERT_EQ(n, 4u + 3 + 2 * 16);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(std::memcmp(buf + 4, "HDR", 3), 0);
    EXPECT_EQ(buf[11], 8);  // U, little-endian
    EXPECT_EQ(std::memcmp(buf + 15, "abcde", 5), 0);
    DeleteMemSection(s);
}

using MemDeathTest = MemTest;

TEST_F(MemDeathTest, IntegrityErrorsEndAsInternalErrors) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto with_section = [](auto body) {
        MemSection* s;
        CreateMemSection(&s, "&s");
        body(s);
    };
    EXPECT_EXIT(with_section([](MemSection* s) { AllocMem(s, 801); }), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) { AllocMem(s, 0); }), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    void* e = AllocMem(s, 8);
                    FreeMem(e);
                    FreeMem(e);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(FreeMem(nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    DeleteMemSection(s);
                    FlushMemSection(s);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    DeleteMemSection(s);
                    DeleteMemSection(s);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    DeleteMemSection(s);
                    AllocMem(s, 8);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    s->self_check = 0;
                    FlushMemSection(s);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    char* e = static_cast<char*>(AllocMem(s, 8));
                    std::memset(e - sizeof(MemElement), 0, sizeof(intptr_t));  // stray write over the header
                    FreeMem(e);
                }),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(with_section([](MemSection* s) {
                    void* e = AllocMem(s, 8);
                    FreeMem(e);
                    static_cast<MemElement*>(e)[-1].self_check = 1;
                    AllocMem(s, 8);
                }),
                ::testing::ExitedWithCode(11), "");
}

TEST_F(MemDeathTest, CompSizeLimitStopsTheCompilation) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            Mem_CompSizeLimit = 1;
            MemSection* s;
            CreateMemSection(&s, "&s");
            for (int i = 0; i < 200; ++i) AllocSectionMem(s, 100000);
        },
        ::testing::ExitedWithCode(11), "COMPSIZE");
}

}  // namespace

/* The pool is kept in order by sorting only the pages that came back since the
 * last sort and merging them in: every mix of returned sizes, smaller, equal or
 * larger than the ordered ones, ends in one chain largest first holding every
 * page once, with the small-page mark before the first page of the minimum. */
TEST_F(MemTest, SortMergesReturnedPagesIntoTheOrderedPool) {
    MemSection* drain;
    CreateMemSection(&drain, "&drain");
    DrainBin1(drain);
    opt_back_min_page_size = 8;  // pages of exactly the request size
    struct Case {
        std::vector<int32_t> first, then;
    } cases[] = {
        {{800, 400, 64}, {56, 48}},          // all returned pages smaller: appended
        {{800, 400, 64}, {64, 64}},          // equal to the smallest
        {{800, 400, 64}, {1600, 200, 8}},    // larger, between and smaller: merged
        {{64}, {8000, 8, 4096, 64, 2048}},   // mostly larger than the one ordered page
        {{}, {104, 200, 304}},               // nothing ordered yet
    };
    for (const Case& c : cases) {
        // both sets of pages are made before any is pooled, so each has its size
        MemSection *a, *b;
        CreateMemSection(&a, "&a");
        CreateMemSection(&b, "&b");
        for (int32_t size : c.first) AllocSectionMem(a, size);
        for (int32_t size : c.then) AllocSectionMem(b, size);
        FlushMemSection(a);
        SortMemPagePool();
        FlushMemSection(b);
        SortMemPagePool();
        std::vector<int32_t> expected = c.first;
        expected.insert(expected.end(), c.then.begin(), c.then.end());
        std::sort(expected.rbegin(), expected.rend());
        std::vector<int32_t> chain;
        for (MemPage* p = Mem_PoolFirstPage(1); p; p = p->next) chain.push_back(p->size);
        EXPECT_EQ(chain, expected);
        EXPECT_EQ(Mem_PoolPageNum(1), static_cast<int32_t>(expected.size()));
        // the smallest page is the chain's last: a request of it takes it
        MemSection* t;
        CreateMemSection(&t, "&t");
        if (!expected.empty()) {
            AllocSectionMem(t, expected.front());
            EXPECT_EQ(t->first_page->size, expected.front());
        }
        DeleteMemSection(t);
        DeleteMemSection(a);
        DeleteMemSection(b);
        while (Mem_PoolFirstPage(1)) AllocSectionMem(drain, Mem_PoolFirstPage(1)->size);
    }
    opt_back_min_page_size = 8192;
    DeleteMemSection(drain);
}
