// The place of an offset record (its unit, piece and section sub in one
// number), held against the positions each record was assigned: the three
// fields set in every order, one at a time, from another record's fields and
// by a whole record's copy, while many places are numbered; zero-filled
// records read null, and a place asked again keeps its number.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "OT/setup/oc_records_vn.h"
#include "OT/setup/oc_recordplace.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
struct Expected {
    CMPosition unit = nullptr, piece = nullptr, section = nullptr;
};

void expectPlace(const OFFINF_KX& r, const Expected& e) {
    EXPECT_EQ(CMPosition(r.objfil_posp), e.unit);
    EXPECT_EQ(CMPosition(r.obsecsub_posp), e.piece);
    EXPECT_EQ(CMPosition(r.secsub_posp), e.section);
}

TEST(OCRecordPlace, EveryFieldReadsBackWhateverTheOtherTwoAndTheOrderTheyCameIn) {
    static_assert(sizeof(OFFINF_KX) == 32);
    std::vector<CMListNode> nodes(3000);
    std::mt19937 random(5);
    auto any = [&]() -> CMPosition { return &nodes[random() % nodes.size()]; };
    // How each record takes its place: the reader's order, the reverse, one
    // field only, a field set twice, a field set back to null, and the same
    // position in two fields (a step keyed on the position alone would take
    // one field's answer for another's).
    enum Way { InOrder, Reverse, OnlyPiece, Twice, BackToNull, SameInTwo, Ways };
    std::vector<OFFINF_KX*> records;
    std::vector<Expected> expect;
    for (uint32_t k = 0; k < 6000; ++k) {
        OFFINF_KX* r = oc_makeInPool<OFFINF_KX>();
        ASSERT_NE(r, nullptr);
        expectPlace(*r, {});
        r->secoffset = 4 * k;
        r->off_inst_kind = static_cast<uint16_t>(k & 0x7FF);
        r->off_inf2 = static_cast<uint8_t>(k & OFF_SPECIAL_LABEL);
        // Runs of a piece's records share their positions, as a reader's do.
        Expected e{&nodes[(k / 50) % nodes.size()], &nodes[(k / 10) % nodes.size()], &nodes[(k / 25) % nodes.size()]};
        switch (k % Ways) {
            case InOrder:
                r->objfil_posp = e.unit;
                r->obsecsub_posp = e.piece;
                r->secsub_posp = e.section;
                break;
            case Reverse:
                r->secsub_posp = e.section;
                r->obsecsub_posp = e.piece;
                r->objfil_posp = e.unit;
                break;
            case OnlyPiece:
                e = {nullptr, any(), nullptr};
                r->obsecsub_posp = e.piece;
                break;
            case Twice:
                r->objfil_posp = any();
                r->obsecsub_posp = e.piece;
                r->secsub_posp = e.section;
                r->objfil_posp = e.unit;
                break;
            case BackToNull:
                r->objfil_posp = e.unit;
                r->obsecsub_posp = e.piece;
                r->secsub_posp = e.section;
                r->obsecsub_posp = nullptr;
                e.piece = nullptr;
                break;
            case SameInTwo:
                e.section = e.unit;
                r->objfil_posp = e.unit;
                r->secsub_posp = e.unit;
                r->obsecsub_posp = e.piece;
                break;
        }
        records.push_back(r);
        expect.push_back(e);
    }
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        expectPlace(*records[k], expect[k]);
        // The fields beside the place are as the test left them.
        EXPECT_EQ(records[k]->secoffset, 4 * k);
        EXPECT_EQ(records[k]->off_inst_kind, k & 0x7FF);
        EXPECT_EQ(records[k]->off_inf2, k & OFF_SPECIAL_LABEL);
    }

    // One field from another record's, of the same field and of another.
    for (size_t k = 1; k < records.size(); k += 7) {
        SCOPED_TRACE(k);
        records[k]->obsecsub_posp = records[k - 1]->obsecsub_posp;
        expect[k].piece = expect[k - 1].piece;
        records[k]->objfil_posp = records[k - 1]->secsub_posp;
        expect[k].unit = expect[k - 1].section;
        expectPlace(*records[k], expect[k]);
        expectPlace(*records[k - 1], expect[k - 1]);
    }

    // A record's copy, constructed and assigned, takes the whole place.
    OFFINF_KX built(*records[3]);
    expectPlace(built, expect[3]);
    EXPECT_EQ(built.secoffset, records[3]->secoffset);
    built = *records[4];
    expectPlace(built, expect[4]);
    *records[5] = *records[4];
    expectPlace(*records[5], expect[4]);
    expect[5] = expect[4];

    // A place asked again keeps its number; no record's place moves.
    const uint32_t placesBefore = oc_placeCount();
    for (size_t k = 0; k < records.size(); ++k) {
        const Expected& e = expect[k];
        EXPECT_EQ(oc_placeNumber({e.unit, e.piece, e.section}), records[k]->off_place) << k;
    }
    EXPECT_EQ(oc_placeCount(), placesBefore);
    EXPECT_EQ(oc_placeNumber({}), 0u);

    for (OFFINF_KX* r : records) oc_freeRecord(r);
}

TEST(OCRecordPlace, ZeroFilledAndCLibraryRecordsStandAtTheNullPlace) {
    std::vector<OFFINF_KX> records(64);
    std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(OFFINF_KX));
    for (const OFFINF_KX& r : records) expectPlace(r, {});
    auto* fromLibrary = static_cast<OFFINF_KX*>(oc_maketbl(sizeof(OFFINF_KX), 1));
    ASSERT_NE(fromLibrary, nullptr);
    expectPlace(*fromLibrary, {});
    CMListNode unit, piece, section;
    fromLibrary->objfil_posp = &unit;
    fromLibrary->obsecsub_posp = &piece;
    fromLibrary->secsub_posp = &section;
    expectPlace(*fromLibrary, {&unit, &piece, &section});
    // Set back to null one by one, the record returns to the null place.
    fromLibrary->secsub_posp = nullptr;
    fromLibrary->objfil_posp = nullptr;
    fromLibrary->obsecsub_posp = nullptr;
    EXPECT_EQ(fromLibrary->off_place, 0u);
    oc_freeRecord(fromLibrary);
}

// The other families' offset records hold their place the same way, where
// the KX record holds its own: a walk that reads any family's records as KX
// records finds the same place, offset and deletion bit, and a copy, made or
// assigned, keeps every field.
template <class Record> void fillRecord(Record& r, uint32_t seed, CMPosition unit, CMPosition piece, CMPosition section);
template <> void fillRecord(OFFINF_WZ& r, uint32_t seed, CMPosition unit, CMPosition piece, CMPosition section) {
    r.next = reinterpret_cast<OFFINF_WZ*>(uintptr_t{seed} << 4);
    r.objfil_posp = unit;
    r.obsecsub_posp = piece;
    r.secsub_posp = section;
    r.secoffset = seed + 1;
    r.off_flg = static_cast<uint8_t>(seed | 1);
    r.off_spare = static_cast<uint8_t>(seed + 3);
    r.off_kind = static_cast<uint16_t>(seed + 4);
    r.off_gapsize = seed + 5;
    r.off_infptr = reinterpret_cast<void*>(uintptr_t{seed} << 8);
}
template <> void fillRecord(OFFINF_VN& r, uint32_t seed, CMPosition unit, CMPosition piece, CMPosition section) {
    r.nexttblp = reinterpret_cast<OFFINF_VN*>(uintptr_t{seed} << 4);
    r.objfil_posp = unit;
    r.obsecsub_posp = piece;
    r.secsub_posp = section;
    r.secoffset = seed + 1;
    r.off_inf = static_cast<uint8_t>(seed | 1);
    for (int k = 0; k < 3; ++k) r.off_work[k] = static_cast<uint8_t>(seed + 10 + k);
    r.symtbl_posp = reinterpret_cast<CMPosition>(uintptr_t{seed} << 8);
    r.reltblp_posp = seed + 2;
    r.off_data_size = seed + 3;
    r.off_dispc = seed + 4;
    r.off_disp = seed + 5;
    r.off_bra_kind = seed + 6;
    r.off_bra_kindc = seed + 7;
    for (int k = 0; k < 4; ++k) r.off_pass[k] = seed + 20 + k;
}

template <class Record> class OCRecordPlaceFamily : public ::testing::Test {};
using Families = ::testing::Types<OFFINF_WZ, OFFINF_VN>;
TYPED_TEST_SUITE(OCRecordPlaceFamily, Families);

TYPED_TEST(OCRecordPlaceFamily, ReadAsKxRecordsAndCopiedKeepEveryField) {
    CMListNode unit, piece, section, other;
    TypeParam source{};
    std::memset(static_cast<void*>(&source), 0, sizeof source);
    fillRecord(source, 0x40, &unit, &piece, &section);
    const auto* asKx = reinterpret_cast<const OFFINF_KX*>(&source);
    expectPlace(*asKx, {&unit, &piece, &section});
    EXPECT_EQ(asKx->secoffset, 0x41u);
    EXPECT_TRUE(asKx->off_inf & DEL_ON);

    // Made and assigned over a record holding other values.
    TypeParam made(source);
    TypeParam assigned{};
    std::memset(static_cast<void*>(&assigned), 0, sizeof assigned);
    fillRecord(assigned, 0x90, &other, &other, &other);
    assigned = source;
    for (const TypeParam* copy : {&made, &assigned}) {
        SCOPED_TRACE(copy == &made ? "made" : "assigned");
        expectPlace(*reinterpret_cast<const OFFINF_KX*>(copy), {&unit, &piece, &section});
        // The copy, refilled with the source's values field by field, must
        // not change: a field the copy lost would be set again here.
        TypeParam fromCopy{};
        std::memcpy(static_cast<void*>(&fromCopy), static_cast<const void*>(copy), sizeof fromCopy);
        fillRecord(fromCopy, 0x40, &unit, &piece, &section);
        EXPECT_EQ(std::memcmp(static_cast<const void*>(&fromCopy), static_cast<const void*>(copy), sizeof fromCopy), 0);
    }
}
}  // namespace
