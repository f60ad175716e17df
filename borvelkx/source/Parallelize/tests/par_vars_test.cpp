#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_message.h"
#include "Parallelize/par_vars.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

struct ParVarsTest : ParFixture {
    ParallelDirective directive{};
    DictSymbol x{}, y{}, z{};

    static ILNode* id(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWord(n, IL_WORD_SYMBOL, (uintptr_t)s);
        return n;
    }
    static HashTable* set_of(std::initializer_list<DictSymbol*> symbols)
    {
        HashTable* t = HashCreate(8, PAR_MemSection);
        for (DictSymbol* s : symbols)
            HashInsert(t, (HashWord)s, (HashWord)s);
        return t;
    }
};

TEST_F(ParVarsTest, DirectiveKindsLookUpTheirClauseAndPrindMatchesEvenPositionsOnly)
{
    Loop* l = loop();
    EXPECT_FALSE(Par_IsVarInDirective(l, &x, PAR_DIRECTIVE_TLOCAL, nullptr)) << "no directive";
    l->ParallelDirective_ = &directive;
    directive.Tlocal = set_of({&x});
    directive.Psum = set_of({&x, &y});
    directive.IndepSet = set_of({&z});
    /* prind (x 5 y z): x steps by 5, y by z; z itself stands at an odd place */
    ILNode* five = leaf(IL_CONST);
    directive.PrindList = IL_NewNode(IL_PRAGMA);
    for (ILNode* e : {id(&x), five, id(&y), id(&z)})
        IL_ListAppend(directive.PrindList, e);

    const struct {
        DictSymbol* symbol;
        int32_t kind;
        bool named;
    } cases[] = {
        {&x, PAR_DIRECTIVE_TLOCAL, true},  {&y, PAR_DIRECTIVE_TLOCAL, false}, {&y, PAR_DIRECTIVE_PSUM, true},
        {&z, PAR_DIRECTIVE_PSUM, false},   {&z, PAR_DIRECTIVE_INDEP, true},   {&x, PAR_DIRECTIVE_PROD, false},
        {&x, PAR_DIRECTIVE_PRIND, true},   {&y, PAR_DIRECTIVE_PRIND, true},   {&z, PAR_DIRECTIVE_PRIND, false},
        {nullptr, PAR_DIRECTIVE_TLOCAL, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Par_IsVarInDirective(l, c.symbol, c.kind, nullptr), c.named) << "kind " << c.kind;

    void* value = nullptr;
    ASSERT_TRUE(Par_IsVarInDirective(l, &x, PAR_DIRECTIVE_PRIND, &value));
    EXPECT_EQ(value, five);

    /* The message search tries TLOCAL before the reductions, PRIND last. */
    int32_t kind = -1;
    ASSERT_TRUE(Par_FindVariableDirective(l, &x, &kind));
    EXPECT_EQ(kind, PRIVATE);
    ASSERT_TRUE(Par_FindVariableDirective(l, &y, &kind));
    EXPECT_EQ(kind, REDUCTION_SUM);
    EXPECT_FALSE(Par_FindVariableDirective(l, &z, &kind)) << "indep is no class of the messages";
    l->ParallelDirective_ = nullptr;
}

/* A PARALLEL directive forces the variables still SERIAL: scalars and
 * temporaries become SHARED, arrays too unless a dependence of theirs is
 * certain; other kinds stay SERIAL, and so does the loop then.  Without the
 * directive nothing is forced. */
TEST_F(ParVarsTest, ParallelDirectiveForcesTheSerialVariables)
{
    const struct {
        const char* name;
        int32_t kind;
        uint32_t flags;
        int32_t forced;
    } cases[] = {
        {"scalar", OBJ_SCALAR, 0, SHARED},
        {"temporary", OBJ_TEMPORARY, 0, SHARED},
        {"array", OBJ_ARRAY, PAR_VAR_HAS_CARRIED_DEP, SHARED},
        {"array with a certain dependence", OBJ_ARRAY, PAR_VAR_HAS_CARRIED_DEP | PAR_VAR_HAS_CERTAIN_DEP, SERIAL},
        {"member", OBJ_MEMBER, 0, SERIAL},
    };
    for (const auto& c : cases) {
        for (int32_t type : {0, 2}) {
            Loop* l = loop();
            directive.ParallelDirectiveType = type;
            l->ParallelDirective_ = &directive;
            Object o{};
            o.Kind = c.kind;
            ParVarInfo* v = Par_NewVarInfo(&o, l);
            v->var_type = SERIAL;
            v->flags = c.flags;
            const bool parallelizable = Par_IsParallelizable(l);
            const int32_t expected = type == 2 ? c.forced : SERIAL;
            EXPECT_EQ(v->var_type, expected) << c.name << " directive " << type;
            EXPECT_EQ(parallelizable, expected != SERIAL) << c.name << " directive " << type;
            l->ParallelDirective_ = nullptr;
        }
    }
}

} // namespace
