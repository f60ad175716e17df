/* The loop optimizer's framework services on hand-built loops: copies of a
 * loop's records, list options, the block merges, node and array queries and
 * the initializer print.  The loops are "A>B B>C B>X C>B" (the test at the
 * top in B, the body and update in C) unless a case says otherwise. */
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_dump.h"
#include "hopt/hopt_loops.h"
#include "hopt/hopt_services.h"

namespace {

struct HoptFramework : DflowFixture, MoptTreeBuilders {
    void put(char b, ILNode* s) { statement_tree(b, s); }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* for (i = 0; i < limit; i++) s = s + i; */
    void counted(int64_t limit)
    {
        graph("A>B B>C B>X C>B");
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(limit)));
        put('C', set('s', op(IL_ADD, t('s'), t('i'))));
        put('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
    }
};

TEST_F(HoptFramework, ACopiedDoLoopRecordOwnsCopiesOfItsTrees)
{
    EXPECT_EQ(Hopt_CopyDoLoopInfo(nullptr), nullptr);
    ILNode* trees[HOPT_DO_LOOP_INFO_TREES] = {t('i'), k(1), nullptr, op(IL_ADD, t('n'), k(2)), k(1)};
    auto** copy = static_cast<ILNode**>(Hopt_CopyDoLoopInfo(trees));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(static_cast<void*>(copy), static_cast<void*>(trees));
    for (int i = 0; i < HOPT_DO_LOOP_INFO_TREES; ++i) {
        SCOPED_TRACE(i);
        if (!trees[i]) {
            EXPECT_EQ(copy[i], nullptr);
            continue;
        }
        ASSERT_NE(copy[i], nullptr);
        EXPECT_NE(copy[i], trees[i]);
        EXPECT_EQ(Hopt_TreeText(copy[i]), Hopt_TreeText(trees[i]));
    }
}

} // namespace
