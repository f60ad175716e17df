// The free address maps of the short absolute areas: used ranges kept sorted
// and merged, their complement, the overlap with the cpu spaces of a kind and
// the cut to the 8-bit and 16-bit absolute windows.
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/va_records.h"

namespace {
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Follows next from the head, so a null list gives an empty vector and compares equal to {}.
Pairs pairsOf(const OCMapRange* r) {
    Pairs p;
    for (; r; r = r->next) p.push_back({r->start, r->end});
    return p;
}
Pairs pairsOf(const ASSINF2* e) {
    Pairs p;
    for (; e; e = e->ass2_nxasstp) {
        // Both bounds belong to the area: 0x100 to 0x1FF has to carry the size 0x100. The start
        // address is printed because the caller's trace names only the case.
        EXPECT_EQ(e->ass2_size, e->ass2_endadr - e->ass2_stadr + 1) << std::hex << e->ass2_stadr;
        p.push_back({e->ass2_stadr, e->ass2_endadr});
    }
    return p;
}
// Builds the used list one range at a time through oc_cmp_sctadr, in the order given, because
// sorting and merging on insertion is what the tests look at. The temporary r lives for one turn
// of the loop, so the list cannot rest on it. The caller frees the result with oc_freeRangeList.
OCMapRange* usedOf(const Pairs& ranges) {
    OCMapRange* used = nullptr;
    for (auto [s, e] : ranges) {
        OCMapRange r{s, e, nullptr};
        EXPECT_EQ(oc_cmp_sctadr(used, &r, 1), 1);
    }
    return used;
}
// An area list as oc_mkAreaList leaves it: one entry per pair.
ASSINF2* areasOf(const Pairs& ranges) {
    // The tail pointer keeps the pairs in the order given, neither sorted nor merged, so a case
    // can hold overlapping entries such as 0x0 to 0xFF and 0x80 to 0x3FF.
    OCMapRange* freeRanges = nullptr;
    OCMapRange** tail = &freeRanges;
    for (auto [s, e] : ranges) {
        *tail = new OCMapRange{s, e, nullptr};
        tail = &(*tail)->next;
    }
    // One space of kind 2 covers the whole 32-bit range, so no pair is cut by a space. The pairs
    // still need an even start and an odd end to come through unchanged.
    ASSINF2* list = oc_mkAreaList(2, freeRanges, {{0, 0xFFFFFFFFu, 2}});
    // The ranges are only input to the area list and are freed here; next is read before its entry
    // goes.
    while (freeRanges) {
        OCMapRange* n = freeRanges->next;
        delete freeRanges;
        freeRanges = n;
    }
    return list;
}
}  // namespace

class OCMapTest : public RBTest {};

TEST_F(OCMapTest, UsedRangesStaySortedAndMerge) {
    // In the swallowing case 0x18 to 0x55 meets the entries at 0x10, 0x30 and 0x50. They become
    // one range from the lowest start, 0x10, to the highest end, 0x5F, while 0x70 to 0x7F is out
    // of reach and stays.
    struct Case {
        const char* name;
        Pairs added, list;
    } cases[] = {
        {"touching ranges stay apart", {{0x10, 0x1F}, {0x20, 0x2F}}, {{0x10, 0x1F}, {0x20, 0x2F}}},
        {"overlapping ranges merge", {{0x10, 0x20}, {0x18, 0x2F}}, {{0x10, 0x2F}}},
        {"a contained range changes nothing", {{0x10, 0x40}, {0x18, 0x2F}}, {{0x10, 0x40}}},
        {"inserted in front and appended", {{0x100, 0x1FF}, {0x10, 0x1F}, {0x400, 0x4FF}},
         {{0x10, 0x1F}, {0x100, 0x1FF}, {0x400, 0x4FF}}},
        {"a wide range swallows the ranges it covers", {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F},
                                                        {0x18, 0x55}},
         {{0x10, 0x5F}, {0x70, 0x7F}}},
        {"a range reaching into the front of an entry", {{0x30, 0x3F}, {0x20, 0x35}}, {{0x20, 0x3F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OCMapRange* used = usedOf(c.added);
        EXPECT_EQ(pairsOf(used), c.list);
        oc_freeRangeList(used);
    }
}

TEST_F(OCMapTest, FreeRangesAreTheComplementOfTheUsedOnes) {
    // The limit is the last address that counts. Where a used range ends at 0xFFFFFFFF, the
    // address behind it would wrap to 0 in 32 bits, so no free range may follow it.
    struct Case {
        const char* name;
        Pairs used;
        uint32_t limit;
        Pairs free;
    } cases[] = {
        {"nothing used", {}, 0xFFFF, {{0, 0xFFFF}}},
        {"gaps between and after", {{0, 0xFF}, {0x200, 0x2FF}}, 0xFFFF, {{0x100, 0x1FF}, {0x300, 0xFFFF}}},
        {"a used range up to the limit ends the cutting", {{0x10, 0xFFFFFFFFu}}, 0xFFFFFFFFu, {{0, 0xF}}},
        {"a used range beyond the limit", {{0x8000, 0x1FFFF}}, 0xFFFF, {{0, 0x7FFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OCMapRange* used = usedOf(c.used);
        OCMapRange* f = oc_freeRangesOf(used, c.limit);
        EXPECT_EQ(pairsOf(f), c.free);
        oc_freeRangeList(used);
        oc_freeRangeList(f);
    }
}

TEST_F(OCMapTest, AreaListsTakeTheSpacesOfTheirKindOnEvenBounds) {
    // Declared from the last to the first, since each range needs the address of the next. They
    // live on the stack and must not be freed.
    OCMapRange tail{0x3000, 0x3FFF, nullptr};
    OCMapRange mid{0x151, 0x1F0, &tail};
    OCMapRange head{0x0, 0x80, &mid};
    // RAM, ROM, EEPROM and external memory, not in address order.
    std::vector<OCMapSpace> spaces = {{0x3800, 0x3FFF, 2}, {0x100, 0x1FF, 2}, {0x0, 0xFF, 0},
                                      {0x3000, 0x37FF, 4}, {0x40, 0x7F, 5}};
    // Traced for RAM: 0x151 to 0x1F0 lies in the space 0x100 to 0x1FF and is trimmed to 0x152 to
    // 0x1EF, and 0x3000 to 0x3FFF keeps only its part from 0x3800. The result is in address order
    // although the spaces are not.
    ASSINF2* ram = oc_mkAreaList(2, &head, spaces);
    EXPECT_EQ(pairsOf(ram), (Pairs{{0x152, 0x1EF}, {0x3800, 0x3FFF}}));
    // The first range ends at the even address 0x80, so its end drops to 0x7F. The space of kind 5
    // at 0x40 adds no second entry.
    ASSINF2* rom = oc_mkAreaList(1, &head, spaces);
    EXPECT_EQ(pairsOf(rom), (Pairs{{0x0, 0x7F}, {0x3000, 0x37FF}}));
    // A one-byte overlap at an odd address leaves nothing.
    OCMapRange odd{0x1FF, 0x1FF, nullptr};
    // Raising the start to 0x200 puts it behind the end 0x1FF, so no area is made and there is
    // nothing to free.
    EXPECT_EQ(oc_mkAreaList(2, &odd, spaces), nullptr);
    oc_freeMapList(ram);
    oc_freeMapList(rom);
}

TEST_F(OCMapTest, ListsAreCutToTheShortWindows) {
    OCMapSettings vn16;  // no mode bit, 16-bit space
    OCMapSettings vn24;
    vn24.cpuMode = 0x104;
    vn24.spaceLimit = 0xFFFFFF;
    OCMapSettings vn24fa = vn24;
    // The bit and the given cpu option together hold back 0x0 to 0xFF: the first area of that case
    // goes, the second is raised from 0x80 to 0x100.
    vn24fa.optimizeBits = 0x10;
    vn24fa.cpuGiven = true;
    OCMapSettings vnqUser;
    vnqUser.cpuMode = 0x800;
    vnqUser.sbrUser = true;
    OCMapSettings vnqLow;  // no mode bit, 8-bit window at 0xFE00
    vnqLow.cpuMode = 0x800;
    vnqLow.sbr = 0xFE00;
    OCMapSettings vnqTop = vnqLow;
    vnqTop.sbr = 0xFF00;
    OCMapSettings vnqMax;  // a mode bit, 28-bit space, window at 0x12300
    vnqMax.cpuMode = 0xC00;
    vnqMax.spaceLimit = 0xFFFFFFF;
    vnqMax.sbr = 0x12300;
    // The order in after matters. With the window at 0x12300, the area 0x200 to 0x12FFF gives
    // 0x12300 to 0x123FF first and then 0x200 to 0x7FFF, so the result is not sorted by address.
    struct Case {
        const char* name;
        int operation;
        const OCMapSettings* settings;
        Pairs before, after;
    } cases[] = {
        {"16-bit: the top page of a RAM space", 1, &vn16, {{0xFF00, 0xFFFF}}, {{0xFF00, 0xFFFF}}},
        {"16-bit: entries below the top page go, the first is raised", 0, &vn16,
         {{0x100, 0x1FF}, {0xF000, 0xFF7F}, {0xFFF0, 0xFFFF}}, {{0xFF00, 0xFF7F}, {0xFFF0, 0xFFFF}}},
        {"24-bit: an entry across the gap is split", 1, &vn24, {{0x6000, 0xFF8FFF}},
         {{0x6000, 0x7FFF}, {0xFF8000, 0xFF8FFF}}},
        {"24-bit: an entry inside the gap goes, one reaching into it is cut", 1, &vn24,
         {{0x7000, 0x9FFF}, {0x10000, 0x1FFFF}, {0xFF9000, 0xFF9FFF}, {0xFFA000, 0xFFA0FF}},
         {{0x7000, 0x7FFF}, {0xFF9000, 0xFF9FFF}, {0xFFA000, 0xFFA0FF}}},
        {"24-bit with function_call: the vector page stays free", 1, &vn24fa,
         {{0x0, 0xFF}, {0x80, 0x3FF}}, {{0x100, 0x3FF}}},
        {"VNQ with sbr=User has no short area", 3, &vnqUser, {{0xFF00, 0xFFFF}}, {}},
        {"VNQ: the 8-bit window comes first, nothing else in a 16-bit space", 3, &vnqLow,
         {{0xFD80, 0xFE7F}, {0xFEF0, 0xFFFF}}, {{0xFE00, 0xFE7F}, {0xFEF0, 0xFEFF}}},
        {"VNQ: the window at 0xFF00 is the top page", 3, &vnqTop, {{0xFD80, 0xFFFF}}, {{0xFF00, 0xFFFF}}},
        {"VNQ with a mode bit: window, then the 16-bit windows", 2, &vnqMax,
         {{0x200, 0x12FFF}, {0xFFF8000, 0xFFF80FF}}, {{0x12300, 0x123FF}, {0x200, 0x7FFF}, {0xFFF8000, 0xFFF80FF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list passed in is handed over: its head may be cut away, so only the returned
        // pointer is used and freed.
        ASSINF2* list = oc_cutArea(c.operation, areasOf(c.before), *c.settings);
        EXPECT_EQ(pairsOf(list), c.after);
        oc_freeMapList(list);
    }
}

TEST_F(OCMapTest, SpaceIndexOfTheLimit) {
    EXPECT_EQ(oc_mem_check(0xFFFF), 0u);
    EXPECT_EQ(oc_mem_check(0xFFFFFF), 2u);
    EXPECT_EQ(oc_mem_check(0xFFFFFFFFu), 4u);
    // The comparison inside the lambda counts only if oc_mem_check returns; the message is checked
    // either way.
    auto [printed, ended] = runCaptured([] { EXPECT_EQ(oc_mem_check(0x3FFFF), 0xFFFFu); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8910"), std::string::npos) << printed;
    EXPECT_NE(printed.find("mem_sze is invalid"), std::string::npos) << printed;
}

TEST_F(OCMapTest, ABadAreaSetIsAnInternalError) {
    OCMapRange* used = nullptr;
    OCMapRange r{1, 2, nullptr};
    // usedOf passes 1 as the area set; 2 has to be refused before the range is inserted, so the
    // list stays null and needs no freeing.
    auto [printed, ended] = runCaptured([&] { oc_cmp_sctadr(used, &r, 2); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8913"), std::string::npos) << printed;
    EXPECT_EQ(used, nullptr);
}
