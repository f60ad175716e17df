// The symbols of the offset records, held beside them (oc_offsymbol.h): read
// back for records made in the pool, copied to other records, released and
// made again at the same address, and set to none, against the symbols each
// record was given; the record's other fields keep their values throughout.
#include <gtest/gtest.h>

#include <vector>

#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {

// Which record names which symbol, the one the test expects of each.
struct Named {
    OFFINF_KX* record;
    CMPosition symbol;
};

void expectSymbols(const std::vector<Named>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CMPosition(records[i].record->symtbl_posp), records[i].symbol);
        EXPECT_EQ(bool(records[i].record->off_inf2 & OFF_SYMBOL_ASIDE), records[i].symbol != nullptr);
        // The field's neighbours are as the test left them.
        EXPECT_EQ(records[i].record->secoffset, 2 * i);
        EXPECT_EQ(records[i].record->off_inf2 & OFF_SPECIAL_LABEL, i % 3 == 0 ? OFF_SPECIAL_LABEL : 0);
    }
}

TEST(OCOffsetSymbol, ReadBackForRecordsMadeCopiedReleasedAndMadeAgain) {
    static_assert(sizeof(OFFINF_KX) == 32);
    std::vector<CMListNode> symbols(64);
    // A link's table starts empty, as the release of its records leaves it
    // (what earlier tests' records left at these addresses goes).
    oc_forgetOffsetSymbols();
    const uint32_t heldBefore = oc_offsetSymbolsHeld();
    ASSERT_EQ(heldBefore, 0u);
    // Records of the pool, every seventh naming a symbol, every third a
    // special label (the bit beside the symbol's own).
    std::vector<Named> records;
    for (uint32_t i = 0; i < 500; ++i) {
        OFFINF_KX* r = oc_makeInPool<OFFINF_KX>();
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->symtbl_posp);
        r->secoffset = 2 * i;
        if (i % 3 == 0) r->off_inf2 |= OFF_SPECIAL_LABEL;
        CMPosition s = i % 7 == 0 ? &symbols[i % symbols.size()] : nullptr;
        if (s) r->symtbl_posp = s;
        records.push_back({r, s});
    }
    expectSymbols(records);
    EXPECT_EQ(oc_offsetSymbolsHeld(), heldBefore + (500 + 6) / 7);

    // Cases of a record's copy: the fields the copy takes keep the target's
    // offset and label bit, so that expectSymbols reads the rest.
    auto copyInto = [&](size_t to, size_t from, bool construct) {
        const uint32_t offset = records[to].record->secoffset;
        const uint8_t label = records[to].record->off_inf2 & OFF_SPECIAL_LABEL;
        if (construct) {
            OFFINF_KX copy(*records[from].record);
            *records[to].record = copy;
            copy.symtbl_posp = nullptr;  // the copy goes: its symbol leaves the table
        } else {
            *records[to].record = *records[from].record;
        }
        records[to].record->secoffset = offset;
        records[to].record->off_inf2 = static_cast<uint8_t>((records[to].record->off_inf2 & ~OFF_SPECIAL_LABEL) | label);
        records[to].symbol = records[from].symbol;
    };
    struct Copy {
        size_t to, from;
        bool construct;
    } copies[] = {
        {1, 7, false},   // a symbol onto a record of none
        {14, 2, false},  // none onto a record of a symbol
        {21, 28, true},  // a symbol onto a record of another, through a copy made first
        {3, 4, true},    // none onto none
        {35, 35, false}, // a record onto itself
    };
    for (const Copy& c : copies) copyInto(c.to, c.from, c.construct);
    expectSymbols(records);
    // The table holds a symbol for each record that names one: none copied
    // onto a record of a symbol takes that record's out.
    auto naming = [&records] {
        uint32_t n = 0;
        for (const Named& r : records) n += r.symbol ? 1 : 0;
        return n;
    };
    EXPECT_EQ(oc_offsetSymbolsHeld(), heldBefore + naming());

    // Released records, made again: the pool hands back the last released
    // first, at the address of a record that named a symbol.  A released
    // record's symbol leaves the table with it.
    for (size_t i : {size_t(42), size_t(49), size_t(50)}) {
        const uint32_t named = oc_offsetSymbolsHeld();
        const bool aside = records[i].record->off_inf2 & OFF_SYMBOL_ASIDE;
        oc_freeRecord(records[i].record);
        EXPECT_EQ(oc_offsetSymbolsHeld(), named - (aside ? 1 : 0)) << i;
        OFFINF_KX* again = oc_makeInPool<OFFINF_KX>();
        ASSERT_EQ(again, records[i].record);
        EXPECT_FALSE(again->symtbl_posp);
        again->secoffset = static_cast<uint32_t>(2 * i);
        if (i % 3 == 0) again->off_inf2 |= OFF_SPECIAL_LABEL;
        records[i].symbol = nullptr;
    }
    expectSymbols(records);
    records[49].record->symtbl_posp = &symbols[5];
    records[49].symbol = &symbols[5];
    expectSymbols(records);

    // A symbol set to none leaves the table; setting none again changes nothing.
    const uint32_t held = oc_offsetSymbolsHeld();
    records[56].record->symtbl_posp = nullptr;
    records[56].symbol = nullptr;
    EXPECT_EQ(oc_offsetSymbolsHeld(), held - 1);
    records[56].record->symtbl_posp = nullptr;
    EXPECT_EQ(oc_offsetSymbolsHeld(), held - 1);
    expectSymbols(records);

    // A chain's release takes its records' symbols too.
    for (size_t k = 0; k + 1 < 8; ++k) records[k].record->next = records[k + 1].record;
    records[7].record->next = nullptr;
    uint32_t named = 0;
    for (size_t k = 0; k < 8; ++k) named += (records[k].record->off_inf2 & OFF_SYMBOL_ASIDE) ? 1 : 0;
    ASSERT_GT(named, 0u);
    const uint32_t heldBeforeChain = oc_offsetSymbolsHeld();
    oc_freeRecordChain(records[0].record, [](OFFINF_KX* r) { return r->next; });
    EXPECT_EQ(oc_offsetSymbolsHeld(), heldBeforeChain - named);
    records.erase(records.begin(), records.begin() + 8);
    for (const Named& n : records) n.record->symtbl_posp = nullptr;
    for (const Named& n : records) oc_freeRecord(n.record);
}

}  // namespace
