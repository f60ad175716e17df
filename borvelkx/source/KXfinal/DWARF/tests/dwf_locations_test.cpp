// The address ranges of a variable from its allocation information: each
// record gives its location to the code of its statements, a later record
// wins where both cover a statement (a parameter's entry register always
// counts), ranges of one location that touch become one, and statement 0
// (the entry code) means the whole function unless a parameter's register
// holds only there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KXLOPT/ALLOC/alloc_info.h"
#include "KXfinal/DWARF/dwf_locations.h"

namespace {

struct Record {
    int32_t start, end;
    bool in_register;
    bool parameter;
    int32_t value; /* location code or frame location */
};

/* "[b,e) rN" for a register, "[b,e) @N" for a frame offset */
std::string show(const std::vector<DwfRange>& ranges)
{
    std::string s;
    for (const DwfRange& r : ranges)
        s += "[" + std::to_string(r.begin) + "," + std::to_string(r.end) + ") " + (r.is_register ? "r" : "@") +
             std::to_string(r.value) + " ";
    return s;
}

TEST(DwfLocations, RangesFollowTheAllocationRecordsStatementByStatement)
{
    /* a function [0, 40): statement 0 the entry code [0, 4), statements 1
     * to 4 of 8 bytes each, statement 3 in two runs */
    DwfFunction f{};
    f.low = 0;
    f.high = 40;
    f.statements[0] = {{0, 4}};
    f.statements[1] = {{4, 12}};
    f.statements[2] = {{12, 20}};
    f.statements[3] = {{20, 24}, {32, 36}};
    f.statements[4] = {{24, 32}, {36, 40}};
    struct Case {
        const char* title;
        std::vector<Record> records;
        const char* ranges;
    } cases[] = {
        {"one register over its statements", {{1, 2, true, false, 3}}, "[4,20) r3 "},
        {"adjacent statements of one register join", {{1, 1, true, false, 3}, {2, 4, true, false, 3}},
         "[4,40) r3 "},
        {"a later record cuts an earlier one", {{1, 4, true, false, 3}, {2, 2, false, false, -8}},
         "[4,12) r3 [12,20) @-4 [20,40) r3 "},
        {"the earlier record keeps only what no later one covers", {{1, 3, false, false, -8}, {2, 4, true, false, 5}},
         "[4,12) @-4 [12,40) r5 "},
        {"statement 0 of a memory home is the whole function", {{0, 0, false, false, -8}}, "[0,40) @-4 "},
        {"a parameter's entry register holds over the entry code",
         {{0, 0, true, true, 5}, {1, 2, true, false, 9}}, "[0,4) r5 [4,20) r9 "},
        {"a statement without code adds nothing", {{7, 9, true, false, 3}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<AllocInfo> records(c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            const Record& r = c.records[i];
            records[i] = {i + 1 < records.size() ? &records[i + 1] : nullptr, r.start, r.end, r.value,
                          (r.in_register ? ALLOC_INFO_IN_REGISTER : 0u) | (r.parameter ? ALLOC_INFO_PARAMETER : 0u)};
        }
        EXPECT_EQ(show(DwfRangesOfAllocInfo(f, records.empty() ? nullptr : records.data(), 4)), c.ranges);
    }
}

} // namespace
