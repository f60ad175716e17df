/*
 * Checks that values bound to a dictionary, and optionally to a unit, fall back to zero when
 * either changes, and that a mark reports such a change once. The dictionary is changed by
 * deleting and creating its memory section, as happens between units.
 */
#include <gtest/gtest.h>

#include "../../BBlock/tests/ir_fixture.h"
#include "Dict/dict_bound.h"

namespace {

using KeptTest = IrFixture;

/* A phase's kept symbols must not outlive the dictionary they were made in:
 * the next unit's dictionary may reuse the same header and addresses. */
TEST_F(KeptTest, AValueLastsForItsDictionaryAndUnitOnly)
{
    DictionaryBound<int> per_unit, per_dictionary;
    per_unit.of(&unit) = 7;
    per_dictionary.of() = 9;
    EXPECT_EQ(per_unit.of(&unit), 7) << "same dictionary, same unit";
    EXPECT_EQ(per_dictionary.of(), 9);

    UnitDict other{};
    EXPECT_EQ(per_unit.of(&other), 0) << "another unit starts afresh";
    // A value other than 0 is stored for this unit, so the 0 read after the section is replaced
    // can come only from the new dictionary.
    per_unit.of(&other) = 3;
    EXPECT_EQ(per_dictionary.of(), 9) << "a holder without a unit ignores units";

    DeleteMemSection(DictMemSection);
    CreateMemSection(&DictMemSection, "&DictMemSection");
    EXPECT_EQ(per_unit.of(&other), 0) << "a new dictionary starts afresh";
    EXPECT_EQ(per_dictionary.of(), 0);

    per_dictionary.of() = 5;
    per_dictionary.forget();
    EXPECT_EQ(per_dictionary.of(), 0) << "forgotten";
}

TEST_F(KeptTest, AMarkMovesOnceForEachChange)
{
    DictionaryMark mark;
    // A new mark has seen nothing, so its first question already counts as a change.
    EXPECT_TRUE(mark.moved(&unit));
    EXPECT_FALSE(mark.moved(&unit));
    UnitDict other{};
    EXPECT_TRUE(mark.moved(&other));
    EXPECT_FALSE(mark.moved(&other));
    DeleteMemSection(DictMemSection);
    CreateMemSection(&DictMemSection, "&DictMemSection");
    EXPECT_TRUE(mark.moved(&other));
    EXPECT_FALSE(mark.moved(&other));
}

} // namespace
