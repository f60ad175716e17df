/* Whether a function may be entered again through the functions nested in
 * it: each nested function carries the mark that it never enters its host
 * again, and one without it makes the host re-enterable. */
#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/alias_recursion.h"
#include "Dict/dict_mgr.h"

namespace {

struct Case {
    const char* name;
    int nested;        /* functions on the chain */
    uint32_t unmarked; /* bit i: the i-th one lacks the mark */
    bool loop;         /* the last one links back to the first */
    int expected;
};

TEST(AliasRecursion, NestedFunctionsDecide)
{
    const Case cases[] = {
        {"no nested function", 0, 0, false, 0},
        {"one marked", 1, 0, false, 0},
        {"one unmarked", 1, 1, false, 1},
        {"three marked", 3, 0, false, 0},
        {"the last of three unmarked", 3, 4, false, 1},
        {"a chain that loops, all marked", 2, 0, true, 0},
        {"a chain that loops, one unmarked", 2, 2, true, 1},
    };
    for (const Case& c : cases) {
        DictSymbol host{};
        DictSymbol nested[3]{};
        for (int i = 0; i < c.nested; ++i) {
            nested[i].SymbolFlags = (c.unmarked >> i) & 1 ? 0 : SF_NESTED_NEVER_REENTERS_HOST;
            nested[i].Next = i + 1 < c.nested ? &nested[i + 1] : (c.loop ? &nested[0] : nullptr);
        }
        host.ChildFunc = c.nested ? &nested[0] : nullptr;
        EXPECT_EQ(al_FunctionMayRecurse(&host), c.expected) << c.name;
    }
}

TEST(AliasRecursion, OnlyFunctionsAsk)
{
    EXPECT_EQ(al_FunctionMayRecurse(nullptr), 0);
    DictSymbol nested{};
    DictSymbol object{};
    object.TypeInfo = (uint32_t)KIND_OBJECT << TI_KIND_SHIFT;
    object.ChildFunc = &nested; /* the same word holds a member list */
    EXPECT_EQ(al_FunctionMayRecurse(&object), 0);
}

} // namespace
