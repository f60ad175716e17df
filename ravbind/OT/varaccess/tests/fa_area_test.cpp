// The table areas of the function-call optimization, cut from the cpu
// spaces by the reach of the memory-indirect forms, the absolute_forbid
// ranges and the placed sections.
#include <tuple>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/varaccess/fa_acopt.h"

namespace {
using Area = std::tuple<uint32_t, uint32_t, uint32_t, uint16_t>;  // start, end, slots, kind

std::vector<Area> areasOf(const OTFAOpt& opt) {
    std::vector<Area> v;
    for (CMPosition p = opt.m_areas.getHeadPosition(); p; p = p->m_next) {
        auto* a = static_cast<const FA_AREA*>(p->m_data);
        v.push_back({a->fa_stadr, a->fa_endadr, a->fa_slots, a->fa_kind});
    }
    return v;
}
}  // namespace

TEST(FAArea, TableAreasOfTheLowMemory) {
    using S = FAAreaInput::Space;
    using R = FAAreaInput::Range;
    const std::vector<S> rom64k = {{0x0, 0xFFFF, 0}};
    const std::vector<R> vectorsAndCode = {{0x0, 0x60}, {0x100, 0x2000}};
    struct Case {
        const char* name;
        uint32_t cpu;
        std::vector<S> spaces;
        std::vector<R> forbidden, placed;
        std::vector<Area> areas;
        uint32_t total;
    } cases[] = {
        {"VN normal: behind the vectors, below 0x100", 0x02, rom64k, {}, vectorsAndCode,
         {{0x60, 0x100, 80, 0x4002}}, 80},
        {"VN advanced: 4-byte entries", 0x102, rom64k, {}, vectorsAndCode, {{0x60, 0x100, 40, 0x4002}}, 40},
        {"an absolute_forbid range splits the area", 0x02, rom64k, {{0x80, 0x10}}, vectorsAndCode,
         {{0x60, 0x80, 16, 0x4002}, {0x90, 0x100, 56, 0x4002}}, 72},
        {"a program in low memory: no entry above its end; a piece of size 0 counts", 0x02, rom64k, {},
         {{0x0, 0x60}, {0x60, 0x20}, {0xC0, 0}}, {{0x80, 0xC0, 32, 0x4002}}, 32},
        {"an odd one-byte area goes with the alignment", 0x02, rom64k, {}, {{0x0, 0xFF}, {0x100, 0x100}}, {}, 0},
        {"VNQ normal: split at 0x100, reach to 0x200", 0x800, {{0x0, 0x3FF, 0}}, {}, {{0x300, 0x100}},
         {{0x0, 0x100, 128, 0x4002}, {0x100, 0x200, 128, 0x400d}}, 256},
        {"VNQ with a mode: the low page and 0x200 to 0x400", 0x900, {{0x0, 0xFFFF, 2}}, {}, {{0x0, 0x80}, {0x1000, 0x10}},
         {{0x80, 0x100, 32, 0x4002}, {0x200, 0x400, 128, 0x400d}}, 160},
        {"spaces keep the option's order; external memory and I/O hold nothing", 0x02,
         {{0x80, 0xFF, 2}, {0x0, 0x3F, 5}, {0x40, 0x7F, 4}, {0x0, 0x1F, 3}}, {}, {{0x1000, 0x10}},
         {{0x80, 0x100, 64, 0x4002}, {0x40, 0x80, 32, 0x4002}}, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FAAreaInput in;
        in.cpuMode = c.cpu;
        in.spaces = c.spaces;
        in.forbidden = c.forbidden;
        in.placed = c.placed;
        OTFAOpt opt(ot_testPassContext());
        opt.makeAreaList(in);
        EXPECT_EQ(areasOf(opt), c.areas);
        EXPECT_EQ(opt.m_totalSlots, c.total);
    }
}

TEST(FAArea, RemovingARange) {
    struct Case {
        const char* name;
        uint32_t low, high;
        std::vector<Area> areas;
    } cases[] = {
        {"inside: split in two", 0x20, 0x30, {{0x10, 0x20, 0, 0}, {0x30, 0x40, 0, 0}, {0x50, 0x60, 0, 0}}},
        {"no upper bound: a later area empties", 0x38, 0, {{0x10, 0x38, 0, 0}, {0x0, 0x0, 0, 0}}},
        {"over the front", 0x0, 0x18, {{0x18, 0x40, 0, 0}, {0x50, 0x60, 0, 0}}},
        {"covering an area empties it", 0x48, 0x70, {{0x10, 0x40, 0, 0}, {0x0, 0x0, 0, 0}}},
        {"touching ends change nothing", 0x40, 0x50, {{0x10, 0x40, 0, 0}, {0x50, 0x60, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTFAOpt opt(ot_testPassContext());
        FAAreaInput in;
        in.cpuMode = 0x800;  // VNQ normal: reach to 0x200
        in.spaces = {{0x10, 0x3F, 0}, {0x50, 0x5F, 2}};
        in.placed = {{0x1000, 4}};
        opt.makeAreaList(in);
        for (CMPosition p = opt.m_areas.getHeadPosition(); p; p = p->m_next) {
            auto* a = static_cast<FA_AREA*>(p->m_data);
            a->fa_slots = 0;
            a->fa_kind = 0;
        }
        opt.removeArea(c.low, c.high);
        EXPECT_EQ(areasOf(opt), c.areas);
    }
}

namespace {
// Candidates with the given numbers of call sites and profile counts, named by index.
class FARankTest : public ::testing::Test {
protected:
    void candidates(OTFAOpt& opt, const std::vector<std::pair<uint32_t, uint32_t>>& counts) {
        for (auto [calls, profile] : counts) {
            auto* c = new FA_CAND{};
            c->fa_pro_cnt = profile;
            for (uint32_t i = 0; i < calls; ++i) c->fa_calls.addTail(&dummy);
            c->fa_func_posp = &nodes[opt.m_candidates.getCount()];
            opt.m_candidates.addTail(c);
        }
    }
    std::vector<int> indexes(const CMPoolList& list) {
        std::vector<int> v;
        for (CMPosition p = list.getHeadPosition(); p; p = p->m_next)
            v.push_back(static_cast<int>(static_cast<FA_CAND*>(p->m_data)->fa_func_posp - nodes));
        return v;
    }
    int dummy = 0;
    CMListNode nodes[8] = {};
};
}  // namespace

TEST_F(FARankTest, TheMostCalledFunctionsTakeTheSlots) {
    struct Case {
        const char* name;
        uint32_t cpu, slots;
        bool profile;
        std::vector<std::pair<uint32_t, uint32_t>> candidates;
        std::vector<int> chosen;
    } cases[] = {
        {"three slots of five candidates", 0x02, 3, false, {{9, 0}, {7, 0}, {7, 0}, {5, 0}, {3, 0}}, {0, 1, 2}},
        {"a later candidate with more calls goes in front", 0x02, 3, false, {{3, 0}, {5, 0}, {9, 0}, {4, 0}},
         {2, 1, 3}},
        {"two calls qualify with 2-byte entries", 0x02, 4, false, {{2, 0}, {1, 0}}, {0}},
        {"two calls do not with 4-byte entries", 0x102, 4, false, {{2, 0}, {3, 0}}, {1}},
        {"equal counts keep symbol order without profile", 0x02, 4, false, {{4, 90}, {4, 10}}, {0, 1}},
        {"equal counts: the smaller profile count first", 0x02, 4, true, {{4, 90}, {4, 10}, {4, 50}}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTFAOpt opt(ot_testPassContext());
        opt.m_cpuMode = c.cpu;
        opt.m_profile = c.profile;
        opt.m_totalSlots = c.slots;
        candidates(opt, c.candidates);
        opt.rankFunctions();
        EXPECT_EQ(indexes(opt.m_chosen), c.chosen);
    }
}

TEST_F(FARankTest, ChosenFunctionsAreDealtToTheAreasInOrder) {
    OTFAOpt opt(ot_testPassContext());
    FAAreaInput in;
    in.cpuMode = 0x102;  // 4-byte entries
    in.spaces = {{0x80, 0x87, 0}, {0x40, 0x4B, 2}, {0x10, 0x1F, 2}};
    in.placed = {{0x1000, 4}};
    opt.makeAreaList(in);
    ASSERT_EQ(opt.m_totalSlots, 9u);
    candidates(opt, {{9, 0}, {8, 0}, {7, 0}, {6, 0}});
    opt.rankFunctions();
    opt.distributeFunctions();
    std::vector<std::pair<std::vector<int>, uint32_t>> got;
    for (CMPosition p = opt.m_areas.getHeadPosition(); p; p = p->m_next) {
        auto* a = static_cast<FA_AREA*>(p->m_data);
        got.push_back({indexes(a->fa_functions), a->fa_used});
    }
    using V = std::vector<int>;
    EXPECT_EQ(got, (std::vector<std::pair<V, uint32_t>>{{V{0, 1}, 8}, {V{2, 3}, 8}, {V{}, 0}}));
}
