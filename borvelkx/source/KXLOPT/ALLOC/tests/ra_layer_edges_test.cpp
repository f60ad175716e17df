/* The transfer an edge between two layers gets for a value live across it,
 * from the value's places on the edge's two sides. */
#include <gtest/gtest.h>

#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"

namespace {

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

} // namespace
