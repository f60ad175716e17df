// The data ranges of a WZ piece: a range added to the piece's offset chain is
// cut where it meets the elements there, the common part taking both flags,
// and nothing is added on a link of another family.
#include <cstdlib>
#include <tuple>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_wz.h"

namespace {
using Ranges = std::vector<std::tuple<uint32_t, uint32_t, uint16_t>>;  // start, end, flags

// Each test works on one piece record, sub, whose offset chain is built by seed or by the code
// under test. The elements are plain heap blocks, so the fixture frees them itself.
class OTWZRangeTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // The cpu kind lives in a context shared with other tests, so it is put back in TearDown.
        // Under 0x8000 ranges are added; the last test sets 0x20 to see none.
        saved = ot_testPassContext().reader.m_cpuKind;
        ot_testPassContext().reader.m_cpuKind = 0x8000;
    }
    void TearDown() override {
        for (OFFINF_WZ* x = in_WZ_Offinf_Head(&sub); x;) {
            // The link is read before the element is freed. sub still holds the old head and tail
            // afterwards, so it must be cleared before it is used again.
            OFFINF_WZ* next = x->next;
            std::free(x);
            x = next;
        }
        ot_testPassContext().reader.m_cpuKind = saved;
        RBTest::TearDown();
    }
    // The chain as {start, end, flags}, a size-0 element ending at its start.
    Ranges chain() const {
        Ranges v;
        // Ends are inclusive: offset 4 with size 4 gives {4, 7}. A size-0 element at 6 reads back
        // as {6, 6}, although seed takes it as {6, 5}.
        for (const OFFINF_WZ* x = in_WZ_Offinf_Head(&sub); x; x = x->next)
            v.push_back({x->secoffset, x->off_gapsize ? x->secoffset + x->off_gapsize - 1 : x->secoffset, x->off_kind});
        return v;
    }
    const OFFINF_WZ* tail() const { return reinterpret_cast<const OFFINF_WZ*>(sub.sub_opt_offinfendp); }
    void seed(const Ranges& rows) {
        for (auto [s, e, f] : rows) {
            OFFINF_WZ* x = in_Make_Offtbl_WZ(&sub, s, f, e == s - 1 ? 0 : e - s + 1);
            // Rows are linked by hand in the order given, so they must be listed in ascending
            // offset order.
            if (tail()) const_cast<OFFINF_WZ*>(tail())->next = x;
            else sub.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(x);
            sub.sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(x);
        }
    }
    SCT_SUB_OPT sub{};
    uint32_t saved = 0;
};

constexpr uint16_t D = OFFPQ_AREA, B = OFFWZ_BRANCH, L = OFFWZ_LABEL;

TEST_F(OTWZRangeTest, ARangeIsCutWhereItMeetsTheChain) {
    // A size-0 element is written with its end one below its start.
    struct Case {
        const char* name;
        Ranges before;
        uint32_t offset, size;
        Ranges after;
    } cases[] = {
        {"into an empty chain", {}, 4, 4, {{4, 7, D}}},
        {"the tail of an element and beyond", {{5, 19, B}}, 10, 11, {{5, 9, B}, {10, 19, B | D}, {20, 20, D}}},
        {"in front of an element", {{8, 11, B}}, 0, 4, {{0, 3, D}, {8, 11, B}}},
        {"inside an element", {{0, 15, B}}, 4, 4, {{0, 3, B}, {4, 7, B | D}, {8, 15, B}}},
        {"up to an element's end", {{0, 7, B}}, 4, 4, {{0, 3, B}, {4, 7, B | D}}},
        {"an element's head", {{4, 15, B}}, 4, 4, {{4, 7, B | D}, {8, 15, B}}},
        {"over two elements and the gap between", {{2, 3, B}, {6, 7, B}}, 0, 10,
         {{0, 1, D}, {2, 3, B | D}, {4, 5, D}, {6, 7, B | D}, {8, 9, D}}},
        {"across a label", {{6, 5, L}}, 4, 4, {{4, 5, D}, {6, 6, L}, {6, 7, D}}},
        {"across a label with an element behind", {{6, 5, L}, {12, 13, B}}, 4, 4,
         {{4, 5, D}, {6, 6, L}, {6, 7, D}, {12, 13, B}}},
        {"behind the last element", {{0, 1, B}}, 8, 2, {{0, 1, B}, {8, 9, D}}},
        {"size 0 adds nothing", {{0, 1, B}}, 8, 0, {{0, 1, B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the previous case's chain is freed while sub still reaches it, and
        // only then is sub cleared. Otherwise seed would append to a freed tail.
        TearDown();
        SetUp();
        sub = SCT_SUB_OPT{};
        seed(c.before);
        EXPECT_EQ(in_Add_WZ_Data_Range(ot_testPassContext(), &sub, c.offset, D, c.size), 0);
        EXPECT_EQ(chain(), c.after);
        // Cutting the last element or adding behind it changes the tail, so the end pointer is
        // checked against a walk from the head.
        const OFFINF_WZ* last = nullptr;
        for (const OFFINF_WZ* x = in_WZ_Offinf_Head(&sub); x; x = x->next) last = x;
        EXPECT_EQ(tail(), last);
    }
}

TEST_F(OTWZRangeTest, OtherFamiliesGetNoRanges) {
    ot_testPassContext().reader.m_cpuKind = 0x20;
    EXPECT_EQ(in_Add_WZ_Data_Range(ot_testPassContext(), &sub, 0, D, 4), 0);
    EXPECT_EQ(chain(), Ranges{});
}
}  // namespace
