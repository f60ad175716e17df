// The FORK of a parallel part: the function it starts, as a pointer, and the
// dummy reference that stands for what the part may touch.
#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_build.h"

namespace {

using ParFork = DflowFixture;

TEST_F(ParFork, ForkNamesItsFunctionAndTheSideEffects)
{
    graph("A>X");
    code('A', "a=b");
    analyse();
    DictSymbol* part = symbol('P', KIND_FUNCTION);
    ILNode* fork = Par_NewForkNode(part);
    ASSERT_EQ(IL_Kind(fork), IL_FORK);
    const ILNode* id = IL_Op(fork, 1);
    ASSERT_EQ(IL_Kind(id), IL_ID);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL), part);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(id)), ATTR_POINTER);
    EXPECT_EQ(IL_Parent(id), fork);
    const ILNode* effects = IL_Op(fork, 2);
    ASSERT_TRUE(Dflow_IsRefNode(effects));
    EXPECT_EQ(IL_Parent(effects), fork);
    EXPECT_EQ(RP(effects)->Object, Dflow_SideEffectObject());
    EXPECT_EQ(RP_Kind(RP(effects)), REF_DEFINE_AND_USE);
    EXPECT_EQ(RP_Type(RP(effects)), DUMMY_REF);
}

} // namespace
