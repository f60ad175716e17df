/* Whether a variable is free of aliases in a loop: without aliases always;
 * with optimize_alias_var, also when its one alias is the Object it is bound
 * to and the loop never touches that Object; otherwise never. */
#include <gtest/gtest.h>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

TEST(AliasFreeInLoop, OnlyTheBoundObjectUntouchedByTheLoopIsAllowed)
{
    const int32_t saved = opt_hopt_optimize_alias_var;
    DictSymbol base{};
    Object bound{};
    base.OptInfo = &bound;
    DictSymbol symbol{};
    symbol.StorageFlags = SYM_HAS_BASE_SYMBOL;
    symbol.BaseSymbol = &base;
    Object other{};
    AliasEntry to_bound{nullptr, ALIAS_MAY, &bound, 0};
    AliasEntry to_other{nullptr, ALIAS_MAY, &other, 0};
    Loop loop{}; /* no blocks: touches nothing */

    Object plain{};
    Object via_bound{};
    via_bound.Symbol = &symbol;
    via_bound.AliasObjects = &to_bound;
    Object via_other{};
    via_other.Symbol = &symbol;
    via_other.AliasObjects = &to_other;
    Object unbound{};
    unbound.AliasObjects = &to_bound;

    struct Case {
        const char* name;
        const Object* object;
        int32_t option;
        bool free;
    };
    const Case cases[] = {
        {"no alias", &plain, 0, true},
        {"no alias, option on", &plain, 1, true},
        {"the bound Object, option off", &via_bound, 0, false},
        {"the bound Object, option on", &via_bound, 1, true},
        {"another Object", &via_other, 1, false},
        {"an alias without a bound symbol", &unbound, 1, false},
        {"no Object", nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_hopt_optimize_alias_var = c.option;
        EXPECT_EQ(Hopt_IsAliasFreeInLoop(c.object, &loop), c.free);
    }
    opt_hopt_optimize_alias_var = saved;
}
