/* The transfer an edge between two layers gets for a value live across it,
 * from the value's places on the edge's two sides. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"

namespace {

// Each case hands RA_EdgeTransferKind a place on either side of an edge and compares the transfer
// it picks; the second test covers the order of several moves on one edge. The slot is the place
// with register number -1. Register 0 is an ordinary register, so the two cases with it fail if a
// slot is ever recognised by a zero or missing number instead.
TEST(RaLayerEdges, TransferFollowsThePlacesOnBothSides)
{
    const RA_Place slot{-1, 0};
    struct Case {
        const char* what;
        RA_Place from, to;
        int32_t kind;
    } cases[] = {
        {"register to slot", {9, RA_KIND_GENERAL}, slot, RA_TRANSFER_SPILL},
        {"slot to register", slot, {9, RA_KIND_GENERAL}, RA_TRANSFER_RELOAD},
        {"register to another register", {9, RA_KIND_GENERAL}, {12, RA_KIND_GENERAL}, RA_TRANSFER_TRANS},
        {"the same register", {9, RA_KIND_GENERAL}, {9, RA_KIND_GENERAL}, RA_TRANSFER_NONE},
        {"slot on both sides", slot, slot, RA_TRANSFER_NONE},
        /* the two halves of one double register are two registers */
        {"one half to the other", {4, RA_KIND_FIRST_HALF}, {4, RA_KIND_SECOND_HALF}, RA_TRANSFER_TRANS},
        {"a double register kept", {4, RA_KIND_DOUBLE}, {4, RA_KIND_DOUBLE}, RA_TRANSFER_NONE},
        {"register 0 to slot", {0, RA_KIND_GENERAL}, slot, RA_TRANSFER_SPILL},
        {"slot to register 0", slot, {0, RA_KIND_GENERAL}, RA_TRANSFER_RELOAD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RA_EdgeTransferKind(c.from, c.to), c.kind) << c.what;
}

TEST(RaLayerEdges, MovesOfAnEdgeReadEveryRegisterBeforeItIsWritten)
{
    const uint16_t G = RA_KIND_GENERAL, D = RA_KIND_DOUBLE, F1 = RA_KIND_FIRST_HALF, F2 = RA_KIND_SECOND_HALF;
    struct Case {
        const char* what;
        std::vector<RA_Move> moves; /* named a, b, c, ... in order */
        // Letters follow the input order, so "c b a" for 2->6, 6->5, 5->4 means 5->4 runs first:
        // nothing reads 4, and each write then hits a register already read. In the ring of three,
        // d goes first because nobody reads 9. Then a's value leaves register 1 for memory, c may
        // fill 1, b may fill 3, and 2 can take the saved value only once b has read it.
        const char* steps;          /* a move through memory is starred */
    } cases[] = {
        {"independent moves keep their order", {{{2, G}, {6, G}}, {{3, G}, {7, G}}}, "a b"},
        {"a chain from its end", {{{2, G}, {6, G}}, {{6, G}, {5, G}}, {{5, G}, {4, G}}}, "c b a"},
        {"a ring of two through memory", {{{4, G}, {5, G}}, {{5, G}, {4, G}}}, "a* b"},
        {"a ring of three, and a move out of it", {{{1, G}, {2, G}}, {{2, G}, {3, G}}, {{3, G}, {1, G}}, {{2, G}, {9, G}}},
         "d a* c b"},
        {"a double register waits for a read half", {{{60, D}, {61, D}}, {{61, F1}, {62, F1}}}, "b a"},
        {"one half does not wait for the other", {{{60, F2}, {61, F2}}, {{61, F1}, {62, F1}}}, "a b"},
        {"a half waits for a read double", {{{60, F1}, {61, F1}}, {{61, D}, {62, D}}}, "b a"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (const RA_MoveStep& step : RA_OrderMoves(c.moves)) {
            if (!got.empty())
                got += ' ';
            got += (char)('a' + step.move);
            if (step.through_memory)
                got += '*';
        }
        EXPECT_EQ(got, c.steps) << c.what;
    }
}

} // namespace
