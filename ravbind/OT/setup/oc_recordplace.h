// The place of an offset record in four bytes: the unit, the unit's piece and
// the section sub it lies in.  Every record of a piece repeats the same three
// positions, and a hundred thousand records of one large function held them as
// three numbers each (oc_position.h), twelve bytes where four tell them apart.
// A table numbers each place (the three positions together) the first time a
// record takes it, and the record keeps the number.
//
// The three fields take no room of their own: each is an empty member at the
// record's first byte, so its address is the record's.  A field reads as its
// position and is assigned one, which moves the record to the place with that
// position changed; so the code that reads and writes the fields reads as
// before.  A zero-filled record is at the null place (number 0), whose three
// positions are null.  A number is never given back, so a place's number never
// changes while the program runs.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

struct OCPlace {
    CMPosition unit;
    CMPosition piece;
    CMPosition section;
};
enum class OCPlaceField : uint8_t { Unit, Piece, Section };

// The places by number, the null place at 0.
inline const OCPlace*& oc_placesByNumber() {
    static constexpr OCPlace nullOnly[1] = {};
    static const OCPlace* table = nullOnly;
    return table;
}
// The number of a place, numbered now if it has none yet.
uint32_t oc_placeNumber(const OCPlace& place);
// How many places have a number, the null place not counted.
uint32_t oc_placeCount();

template <OCPlaceField Which> inline CMPosition oc_placePosition(const OCPlace& place) {
    if constexpr (Which == OCPlaceField::Unit) return place.unit;
    if constexpr (Which == OCPlaceField::Piece) return place.piece;
    return place.section;
}

// The moves asked last, by a few bits of the place and the position: the
// passes that make a record assign its unit, piece and section sub in turn,
// and each step from one place to the next is found here without a call.
struct OCPlaceStep {
    uint32_t from;
    uint32_t to;
    CMPosition position;
    OCPlaceField which;
};
enum : uint32_t { OC_PLACE_STEPS = 256 };
inline OCPlaceStep* oc_placeSteps() {
    static OCPlaceStep steps[OC_PLACE_STEPS] = {};
    return steps;
}
inline OCPlaceStep& oc_placeStep(uint32_t from, OCPlaceField which, CMPosition position) {
    const auto bits = reinterpret_cast<uintptr_t>(position) >> 4;
    return oc_placeSteps()[(bits ^ (bits >> 8) ^ from * 5u ^ static_cast<uint32_t>(which)) & (OC_PLACE_STEPS - 1)];
}
// The number of the place with one position changed.
uint32_t oc_placeMovedElsewhere(uint32_t from, OCPlaceField which, CMPosition position);
template <OCPlaceField Which> inline uint32_t oc_placeMoved(uint32_t from, CMPosition position) {
    if (oc_placePosition<Which>(oc_placesByNumber()[from]) == position) return from;
    const OCPlaceStep& step = oc_placeStep(from, Which, position);
    if (step.from == from && step.which == Which && step.position == position) return step.to;
    return oc_placeMovedElsewhere(from, Which, position);
}

// One of a record's three positions.  The record holds its place's number in
// off_place.  A field is never copied alone (its copy would read some other
// memory as a record); a field assigned from another copies the position.
template <class Record, OCPlaceField Which>
class OCPlacePosition {
public:
    OCPlacePosition() = default;
    OCPlacePosition(const OCPlacePosition&) = delete;
    OCPlacePosition& operator=(const OCPlacePosition& other) {
        set(other.get());
        return *this;
    }
    OCPlacePosition& operator=(CMPosition position) {
        set(position);
        return *this;
    }
    operator CMPosition() const { return get(); }
    CMListNode* operator->() const { return get(); }

private:
    Record* record() { return reinterpret_cast<Record*>(this); }
    const Record* record() const { return reinterpret_cast<const Record*>(this); }
    CMPosition get() const { return oc_placePosition<Which>(oc_placesByNumber()[record()->off_place]); }
    void set(CMPosition position) {
        Record* r = record();
        r->off_place = oc_placeMoved<Which>(r->off_place, position);
    }
};
