/* The reservation tables of every model family, pattern row by pattern row.
 * Each row's fingerprint (FNV-1a over cycle, slot, resource and value of the
 * row's non-empty cells, cycles ascending, slots in their order) was taken from
 * the tables as they stood before they were written as base and differences:
 * a row that changes, or the order inside one of its cells, names its pattern. */
#include <cstdint>
#include <utility>
#include <vector>

#include "MD/md_tables.h"
#include "MD/tests/md_builder.h"

namespace {

using MdResourceTablesTest = MdFixture;

// Folds one pattern row of the current model into 32 bits, four bytes for each occupied slot. A
// row holding just resource 1 with value 1 in cycle 0 feeds the bytes 0, 0, 1, 1, and h runs
// 0x811c9dc5, 0x050c5d1f, 0x117697cd, 0x49b0f624, 0x26937c3f; that last number is the one listed
// for pattern 64 of kxe.
uint32_t row_fingerprint(int32_t pattern)
{
    // A row without entries returns this start value untouched, so 0x811c9dc5 in the lists below
    // marks an empty row, as for pattern 0 of each family.
    uint32_t h = 0x811C9DC5u;
    const auto mix = [&h](int32_t byte) {
        // The xor has to come before the multiplication; the other order is a different hash and
        // would invalidate all listed numbers. The cast keeps the low 8 bits, which loses nothing
        // for resources up to 57 and values of 1 or 2, the limits that the schedule test checks.
        h ^= (uint8_t)byte;
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the fingerprint does not depend
        // on the platform.
        h *= 0x01000193u;
    };
    // Cycles must be visited in ascending order, since the hash depends on the sequence of its
    // bytes.
    for (int32_t cycle = 0; cycle < MD_CYCLE_COUNT; ++cycle) {
        const MD_ResourceEntry* cell = MD_ResourceCell(pattern, cycle);
        // A cell ends at its first entry with resource 0 or after MD_CELL_PAIRS slots, whichever
        // comes first. The bound is tested before the entry is read, so a completely filled cell
        // needs no closing entry here.
        for (int32_t slot = 0; slot < MD_CELL_PAIRS && cell[slot].resource != 0; ++slot) {
            // Empty cells add no bytes, so the cycle number itself is mixed in; without it, a
            // reservation moved from cycle 2 to cycle 3 of an otherwise empty row would give the
            // same fingerprint.
            mix(cycle);
            mix(slot);
            mix(cell[slot].resource);
            mix(cell[slot].value);
        }
    }
    return h;
}

// Compares all patterns of six families, each represented by one model value. A deliberate change
// to a table needs the new fingerprint entered at the index of the changed pattern, for each
// family whose row changes with it.
TEST_F(MdResourceTablesTest, EveryPatternRowOfEveryFamily)
{
    // With more patterns than numbers, the missing array elements would silently become 0 and the
    // mismatch would show up only at run time. This stops the build instead, as a reminder to
    // extend all six lists.
    static_assert(MD_PATTERN_COUNT == 65, "one fingerprint per pattern");
    const struct {
        const char* value;
        // Indexed by pattern number. The comment at the end of each source line gives the pattern
        // of its first number: in the line marked 6, the third number belongs to pattern 8. Ten
        // lines of six and one of five make up the 65. Neighbouring rows often share a
        // fingerprint, and exchanging two such rows goes unnoticed by this test.
        uint32_t rows[MD_PATTERN_COUNT];
    } families[] = {
        {"kxa", /* model 6 (KXA) */ {
            0x811c9dc5, 0x03503357, 0xbdd906fa, 0x43886089, 0x61cdc7e9, 0x753e1076, /* 0 */
            0xc25425f7, 0x4fe438d3, 0x9be92da5, 0xbfeba4e8, 0x3c046d02, 0x03503357, /* 6 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 12 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 18 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 24 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 30 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 36 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 42 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 54 */
            0xd0d4520d, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 60 */
        }},
        {"kxb", /* models 7 to 9 (KXB line) */ {
            0x811c9dc5, 0xbdd906fa, 0x43886089, 0x61cdc7e9, 0x1da24753, 0xa503e5bf, /* 0 */
            0x803af208, 0xd85142df, 0x941abdd9, 0x78299c4f, 0x2c24a77d, 0x4fe438d3, /* 6 */
            0x9be92da5, 0xbfeba4e8, 0x3c046d02, 0x03503357, 0x03503357, 0x03503357, /* 12 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 18 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 24 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 30 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 36 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 42 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 54 */
            0x04fc010d, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 60 */
        }},
        {"kxd", /* models 10 and 11 (KXD line) */ {
            0x811c9dc5, 0x65e84652, 0xf7c629ae, 0x47d19173, 0x5b797bc7, 0xe1b4f983, /* 0 */
            0x753e1076, 0xc25425f7, 0x4fe438d3, 0x9be92da5, 0xbfeba4e8, 0x3c046d02, /* 6 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 12 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 18 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 24 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 30 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 36 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 42 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x811c9dc5, 0x811c9dc5, /* 54 */
            0x8afe8653, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 60 */
        }},
        {"kxe", /* model 12 (KXE) */ {
            0x811c9dc5, 0x62a1083e, 0x65e84652, 0x7b8704d0, 0x25391558, 0x109c03dc, /* 0 */
            0xe731743b, 0xf2ea79e0, 0x9ae380df, 0xbfeba4e8, 0x03503357, 0x03503357, /* 6 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 12 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 18 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 24 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 30 */
            0x03503357, 0x4390dc21, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 36 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 42 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x041f984a, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x811c9dc5, /* 54 */
            0x13deb8d6, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x26937c3f, /* 60 */
        }},
        {"kxg", /* models 13 to 15 (KXG line) */ {
            0x811c9dc5, 0x8338868a, 0x60d7ac36, 0x98f1f8bd, 0x7fe44130, 0xc0529d49, /* 0 */
            0x0fd1f8a1, 0xfbba4b53, 0xb2099c57, 0x0562398b, 0x6d8a18c7, 0x42025838, /* 6 */
            0x8a448c99, 0xa0b067fd, 0x0f698285, 0xe360b9f9, 0xa503e5bf, 0x8b5beddb, /* 12 */
            0xf4a9edc7, 0xdb01f5e3, 0x245637b1, 0x4858aef4, 0x4047593b, 0x6449d07e, /* 18 */
            0x8c4c4e0d, 0xb04ec550, 0x4815c907, 0x6c18404a, 0x941abdd9, 0xb00bdf63, /* 24 */
            0xd40e56a6, 0xfc10d435, 0x20134b78, 0x78299c4f, 0x9c2c1392, 0xc42e9121, /* 30 */
            0xe8310864, 0xe01fb2ab, 0x042229ee, 0x2c24a77d, 0x50271ec0, 0xe7ee2277, /* 36 */
            0x0bf099ba, 0x33f31749, 0x57f58e8c, 0x4fe438d3, 0x73e6b016, 0x9be92da5, /* 42 */
            0xbfeba4e8, 0x3c046d02, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 54 */
            0x09ca7cc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 60 */
        }},
        {"kxm", /* models 16 and 17 (KXM line) */ {
            0x811c9dc5, 0x82da2053, 0xbfccfd83, 0xe9ebdf6b, 0xc471770e, 0xec73f49d, /* 0 */
            0xa83d6f97, 0xf4426469, 0x1844dbac, 0x103385f3, 0x3435fd36, 0x5c387ac5, /* 6 */
            0x803af208, 0xd85142df, 0x941abdd9, 0x3c046d02, 0x03503357, 0x03503357, /* 12 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 18 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 24 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 30 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 36 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 42 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x03503357, /* 48 */
            0x03503357, 0x03503357, 0x03503357, 0x03503357, 0x811c9dc5, 0x811c9dc5, /* 54 */
            0xf52b511e, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, 0x811c9dc5, /* 60 */
        }},
    };
    for (const auto& f : families) {
        // Has to run before the rows are read: MD_ResourceCell takes a pattern and a cycle but no
        // model, so it answers for the model chosen last.
        model(f.value);
        // EXPECT_EQ does not end the test, so a single run reports each differing pattern of all
        // the families, which shows how far a change in a shared table reaches.
        for (int32_t p = 0; p < MD_PATTERN_COUNT; ++p)
            EXPECT_EQ(row_fingerprint(p), f.rows[p]) << f.value << " pattern " << p;
    }
}

/* Two rows written out: a cell that holds two resources keeps their order. */
TEST_F(MdResourceTablesTest, CellsKeepTheOrderOfTheirResources)
{
    // Fingerprints tell that a row changed but not how, so these few cells are spelled out. The
    // kxe cell with resource 16 ahead of 14 shows that the order is not ascending by resource, and
    // the last case is an empty cell, in line with the start value listed for pattern 61 of kxa.
    const struct {
        const char* value;
        int32_t pattern, cycle;
        std::vector<std::pair<int32_t, int32_t>> cell; /* resource, value */
    } cases[] = {
        {"kxa", 1, 0, {{1, 1}}},
        {"kxa", 60, 4, {{57, 1}}},
        {"kxb", 1, 4, {{1, 2}}},
        {"kxe", 1, 3, {{16, 1}, {14, 2}}},
        {"kxe", 37, 1, {{3, 1}, {57, 1}}},
        {"kxa", 61, 0, {}},
    };
    for (const auto& c : cases) {
        model(c.value);
        std::vector<std::pair<int32_t, int32_t>> got;
        // The entry with resource 0 is the sole stop of this loop, so each cell read here must
        // have one after its last pair.
        for (const MD_ResourceEntry* e = MD_ResourceCell(c.pattern, c.cycle); e->resource; ++e)
            got.emplace_back(e->resource, e->value);
        // Comparing whole vectors checks length, order and values together: {14, 2}, {16, 1} would
        // fail against {16, 1}, {14, 2}, and so would a surplus third entry.
        EXPECT_EQ(got, c.cell) << c.value << " pattern " << c.pattern << " cycle " << c.cycle;
    }
}

} // namespace
