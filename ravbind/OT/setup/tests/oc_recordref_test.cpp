// The four-byte links of the load, branch and shared-constant records, held
// against the records they were given: records of every block of a pool
// (its first and last ones among them), of the stack, static storage and the
// C library, addresses at the edges of a window and of the address space,
// and the null link of a zero-filled record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "OT/setup/oc_pool.h"
#include "OT/setup/oc_recordref.h"
#include "OT/setup/oc_records.h"

namespace {
OFFINF_KX g_staticRecord;

template <class T>
T* at(uintptr_t address) {
    return reinterpret_cast<T*>(address);
}

TEST(OCRecordRef, ReadsBackTheRecordsOfEveryPoolBlockAndOfOtherStorage) {
    static_assert(sizeof(OCRecordRef<OFFINF_KX>) == 4);
    // Enough records for the pool's blocks to double past the C library's
    // threshold for mappings, so that they lie in windows far apart.
    OCRecordPool pool(sizeof(OFFINF_KX), alignof(OFFINF_KX));
    std::vector<OFFINF_KX*> records;
    for (int k = 0; k < 70000; ++k) records.push_back(static_cast<OFFINF_KX*>(pool.make()));
    ASSERT_GE(pool.blocks(), 10u);
    OFFINF_KX onStack{};
    auto* fromLibrary = static_cast<OFFINF_KX*>(std::calloc(1, sizeof(OFFINF_KX)));
    records.push_back(&onStack);
    records.push_back(&g_staticRecord);
    records.push_back(fromLibrary);

    std::vector<MOVINF> loads(records.size());
    std::vector<JSRINF> branches(records.size());
    std::memset(loads.data(), 0, loads.size() * sizeof(MOVINF));
    std::memset(branches.data(), 0, branches.size() * sizeof(JSRINF));
    for (size_t k = 0; k < records.size(); ++k) {
        ASSERT_FALSE(loads[k].mov_litroffp);
        ASSERT_TRUE(branches[k].jsr_movoffp == nullptr);
        ASSERT_EQ(static_cast<OFFINF_KX*>(branches[k].jsr_branchoffp), nullptr);
        loads[k].mov_litroffp = records[k];
        // A link from a record far from the one before, and one from another link.
        branches[k].jsr_branchoffp = records[(k * 7919) % records.size()];
        branches[k].jsr_movoffp = loads[k].mov_litroffp;
    }
    const uint32_t windows = oc_windowCount();
    for (size_t k = 0; k < records.size(); ++k) {
        ASSERT_EQ(static_cast<OFFINF_KX*>(loads[k].mov_litroffp), records[k]) << "record " << k;
        ASSERT_EQ(&loads[k].mov_litroffp->secoffset, &records[k]->secoffset) << "record " << k;
        ASSERT_EQ(static_cast<OFFINF_KX*>(branches[k].jsr_branchoffp), records[(k * 7919) % records.size()]) << k;
        ASSERT_EQ(static_cast<OFFINF_KX*>(branches[k].jsr_movoffp), records[k]) << "record " << k;
        ASSERT_TRUE(loads[k].mov_litroffp);
        // Linked again, a record's window keeps its number.
        loads[k].mov_litroffp = records[k];
    }
    EXPECT_EQ(oc_windowCount(), windows);
    loads[0].mov_litroffp = nullptr;
    EXPECT_FALSE(loads[0].mov_litroffp);
    EXPECT_EQ(static_cast<OFFINF_KX*>(loads[0].mov_litroffp), nullptr);
    const OFFINF_KX* none = nullptr;
    loads[1].mov_litroffp = const_cast<OFFINF_KX*>(none);
    EXPECT_TRUE(loads[1].mov_litroffp == nullptr);
    std::free(fromLibrary);
    for (OFFINF_KX* r : records)
        if (pool.owns(r)) pool.release(r);
}

TEST(OCRecordRef, AddressesAtTheEdgesOfAWindowAndOfTheAddressSpace) {
    // Addresses only: none is read through.  Each window's first and last
    // place, the next window's first, windows that share the low bits the
    // windows seen are kept by, the lowest window and the top of the space.
    const uintptr_t window = uintptr_t{1} << OC_WINDOW_SHIFT;
    const uintptr_t base = uintptr_t{0x5a5} << OC_WINDOW_SHIFT;
    const uintptr_t cases[] = {
        base,
        base + window - 4,
        base + window,
        base + OC_WINDOWS_SEEN * window + 4,
        base + 2 * OC_WINDOWS_SEEN * window + window - 8,
        base + 8,
        4,
        window - 4,
        uintptr_t{0x7ffffffffffc},
        (uintptr_t{0x7fffffffffff} & ~(window - 1)),
    };
    std::vector<SCONST> constants(std::size(cases));
    std::memset(constants.data(), 0, constants.size() * sizeof(SCONST));
    for (size_t k = 0; k < std::size(cases); ++k) {
        constants[k].sc_piece = at<OBSectionSub>(cases[k]);
        constants[k].sc_dstpiece = at<OBSectionSub>(cases[(k + 1) % std::size(cases)]);
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_TRUE(constants[k].sc_piece) << std::hex << cases[k];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<OBSectionSub*>(constants[k].sc_piece)), cases[k])
            << std::hex << cases[k];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<OBSectionSub*>(constants[k].sc_dstpiece)),
                  cases[(k + 1) % std::size(cases)])
            << std::hex << cases[(k + 1) % std::size(cases)];
    }
    // No link reads as an address off four-byte steps: one is refused, in a
    // window just seen as in one never seen.
    OCRecordRef<OBSectionSub> link{};
    EXPECT_THROW(link = at<OBSectionSub>(base + 2), std::invalid_argument);
    EXPECT_THROW(link = at<OBSectionSub>((uintptr_t{0x3c3} << OC_WINDOW_SHIFT) + 1), std::invalid_argument);
}
}  // namespace
