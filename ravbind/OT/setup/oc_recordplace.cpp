// The numbers of the offset records' places (see oc_recordplace.h): the places
// by number in one array, and an open-addressed index from a place to its
// number that a look-up probes from the slot of the place's hash.  Every move
// answered is noted among the steps, which the assignment of a field asks
// first.
#include "OT/setup/oc_recordplace.h"

#include "OT/setup/oc_numbering.h"

namespace {
struct PlaceHash {
    uint64_t operator()(const OCPlace& place) const {
        return (reinterpret_cast<uintptr_t>(place.unit) >> 3) * 0x9E3779B97F4A7C15ull ^
               (reinterpret_cast<uintptr_t>(place.piece) >> 3) * 0xC2B2AE3D27D4EB4Full ^
               (reinterpret_cast<uintptr_t>(place.section) >> 3) * 0x165667B19E3779F9ull;
    }
};
struct SamePlace {
    bool operator()(const OCPlace& a, const OCPlace& b) const {
        return a.unit == b.unit && a.piece == b.piece && a.section == b.section;
    }
};
using PlaceNumbers = OCNumbering<OCPlace, PlaceHash, SamePlace>;

PlaceNumbers& numbers() {
    static PlaceNumbers* n = new PlaceNumbers;
    return *n;
}
}  // namespace

uint32_t oc_placeNumber(const OCPlace& place) {
    if (!place.unit && !place.piece && !place.section) return 0;
    PlaceNumbers& n = numbers();
    bool fresh = false;
    const uint32_t k = n.numberOf(place, fresh);
    if (fresh) oc_placesByNumber() = n.values();
    return k;
}

uint32_t oc_placeCount() { return numbers().count(); }

uint32_t oc_placeMovedElsewhere(uint32_t from, OCPlaceField which, CMPosition position) {
    OCPlace place = oc_placesByNumber()[from];
    switch (which) {
        case OCPlaceField::Unit:
            place.unit = position;
            break;
        case OCPlaceField::Piece:
            place.piece = position;
            break;
        case OCPlaceField::Section:
            place.section = position;
            break;
    }
    const uint32_t to = oc_placeNumber(place);
    oc_placeStep(from, which, position) = {from, to, position, which};
    return to;
}
