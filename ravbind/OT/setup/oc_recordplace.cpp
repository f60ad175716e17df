// The numbers of the offset records' places (see oc_recordplace.h): the places
// by number in one array, and an open-addressed index from a place to its
// number that a look-up probes from the slot of the place's hash.  Every move
// answered is noted among the steps, which the assignment of a field asks
// first.
#include "OT/setup/oc_recordplace.h"

#include <new>
#include <vector>

namespace {
struct PlaceNumbers {
    std::vector<OCPlace> byNumber{OCPlace{}};
    std::vector<uint32_t> slots = std::vector<uint32_t>(64, 0);  // a number, 0 an empty slot
};

PlaceNumbers& numbers() {
    static PlaceNumbers* n = new PlaceNumbers;
    return *n;
}

bool samePlace(const OCPlace& a, const OCPlace& b) {
    return a.unit == b.unit && a.piece == b.piece && a.section == b.section;
}

size_t slotOf(const OCPlace& place, size_t mask) {
    const auto bits = (reinterpret_cast<uintptr_t>(place.unit) >> 3) * 0x9E3779B97F4A7C15ull ^
                      (reinterpret_cast<uintptr_t>(place.piece) >> 3) * 0xC2B2AE3D27D4EB4Full ^
                      (reinterpret_cast<uintptr_t>(place.section) >> 3) * 0x165667B19E3779F9ull;
    return static_cast<size_t>(bits >> 32) & mask;
}

void grow(PlaceNumbers& n) {
    std::vector<uint32_t> slots(n.slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 1; k < n.byNumber.size(); ++k) {
        size_t s = slotOf(n.byNumber[k], mask);
        while (slots[s]) s = (s + 1) & mask;
        slots[s] = k;
    }
    n.slots.swap(slots);
}
}  // namespace

uint32_t oc_placeNumber(const OCPlace& place) {
    if (!place.unit && !place.piece && !place.section) return 0;
    PlaceNumbers& n = numbers();
    const size_t mask = n.slots.size() - 1;
    size_t s = slotOf(place, mask);
    while (uint32_t k = n.slots[s]) {
        if (samePlace(n.byNumber[k], place)) return k;
        s = (s + 1) & mask;
    }
    if (n.byNumber.size() >= UINT32_MAX) throw std::bad_alloc();
    const auto k = static_cast<uint32_t>(n.byNumber.size());
    n.byNumber.push_back(place);
    oc_placesByNumber() = n.byNumber.data();
    if (static_cast<size_t>(k) * 2 >= n.slots.size()) {
        grow(n);
    } else {
        n.slots[s] = k;
    }
    return k;
}

uint32_t oc_placeCount() { return static_cast<uint32_t>(numbers().byNumber.size() - 1); }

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
