// The variables of a parallel region, on a hand-built loop "A>B B>C C>B C>D
// D>X": the region is the loop (B, C), A comes before it and D after it.
// What each variable needs (its value passed in, its value passed back, or
// neither) decides the FORK's hand-over and the dead-symbol statements at
// the end of the parallel function.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"

namespace {

struct ParRegionVars : DflowFixture {
    ParSection root{}, head{};
    ParRegion region{};

    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
    }
    void TearDown() override
    {
        DeleteMemSection(PAR_MemSection);
        PAR_MemSection = nullptr;
        DflowFixture::TearDown();
    }
    ILNode* plus(ILNode* a, ILNode* b) { return binary(IL_ADD, a, b); }
    void set(char b, ILNode* target, ILNode* value) { statement_tree(b, binary(IL_ASSIGN, target, value)); }

    /* A runs I = a and K = a; the loop (B: y = I, S = A + I, T = I; C: I =
     * T + y) reads A and I and writes S, T, I and the temporary y; D reads S. */
    void build(bool head_is_loop = true)
    {
        graph("A>B B>C C>B C>D D>X");
        set('A', id('I'), var('a'));
        set('A', id('K'), var('a'));
        set('B', var('y'), id('I'));
        set('B', id('S'), plus(id('A'), id('I')));
        set('B', id('T'), id('I'));
        set('C', id('I'), plus(id('T'), var('y')));
        set('D', var('z'), id('S'));
        /* locals whose address nobody takes: dead where no read follows */
        for (char c : std::string("AIKST"))
            symbol(c)->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        analyse();
        head.kind = head_is_loop ? PAR_SECTION_SERIAL_LOOP : PAR_SECTION_SERIAL;
        head.object = current_scope->RootLoop->FirstChildLoop;
        root.kind = PAR_SECTION_REGION_CONTROL;
        root.first_child = &head;
        region.control_section = &root;
        region.first_block = block('B');
        region.last_block = block('C');
    }
    /* "d", "u", "i" (in), "f" (final) of the variable's record; "-" when it has none */
    std::string needs(char c)
    {
        const ParVarInfo* v = Par_FindRegionVar(named_obj(c), &region);
        if (!v)
            return "-";
        std::string s;
        if (v->flags & ParVarInfo::has_def)
            s += "d";
        if (v->flags & ParVarInfo::has_use)
            s += "u";
        if (v->flags & ParVarInfo::need_init_value)
            s += "i";
        if (v->flags & ParVarInfo::need_final_value)
            s += "f";
        EXPECT_EQ(v->var_type, SHARED) << c;
        return s;
    }
};

TEST_F(ParRegionVars, EachVariableGetsWhatTheRegionDoesToItAndNeeds)
{
    build();
    Par_BuildRegionVarTable(&region);
    const struct {
        char variable;
        const char* needs;
    } cases[] = {
        {'A', "ui"},  /* read before any write: passed in */
        {'I', "dui"}, /* set before the loop, read and written in it, dead after it */
        {'S', "df"},  /* read after the loop: passed back */
        {'T', "du"},  /* written before every read, dead after the loop */
        {'K', "-"},   /* outside the region */
    };
    for (const auto& c : cases)
        EXPECT_EQ(needs(c.variable), c.needs) << "variable " << c.variable;
    /* the temporary is the region's too */
    const ParVarInfo* y = Par_FindRegionVar(obj('y'), &region);
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(y->flags & ParVarInfo::has_def);
}

TEST_F(ParRegionVars, WrittenVariablesDeadAfterTheRegionAreNamedAtTheEnd)
{
    build();
    Par_BuildRegionVarTable(&region);
    BBlock* b = BBlock_New();
    Par_GenDeadSymbolInfo(b, &region);
    std::string dead;
    for (ILNode* h : IL_Stmts(b)) {
        const ILNode* s = IL_Op(h, 1);
        ASSERT_EQ(IL_Kind(s), IL_INFO_LIST);
        EXPECT_EQ((IL_Header(s) >> 11) & 0xFu, (uint32_t)INFO_KIND_DEAD_SYMBOL);
        const auto* symbol = IL_WordPtr<DictSymbol>(s, 3);
        ASSERT_NE(symbol, nullptr);
        dead += std::string(symbol->Ident->text, (size_t)symbol->Ident->length);
    }
    /* S is read after the region, A only read in it, the temporary y has no
     * symbol to name */
    std::sort(dead.begin(), dead.end());
    EXPECT_EQ(dead, "IT");
}

/* K is set before the region and never touched in it, but a subscript range
 * of a variable of the region's parallel loop names it: the parallel
 * function reads it, so its value is passed in. */
TEST_F(ParRegionVars, VariablesOfSubscriptRangesArePassedIn)
{
    const struct {
        const char* name;
        void* ParVarInfo::*range;
        uint32_t flags;
        const char* needs;
    } cases[] = {
        {"definition region", &ParVarInfo::def_region, 0, "ui"},
        {"exposed-use region", &ParVarInfo::exposed_use_region, 0, "ui"},
        {"declaration region of an allocatable reduction", &ParVarInfo::decl_region,
         ParVarInfo::is_allocatable_reduction_array_by_declaration, "ui"},
        {"declaration region of any other variable", &ParVarInfo::decl_region, 0, "-"},
    };
    build();
    head.kind = PAR_SECTION_PARALLEL_LOOP;
    ASSERT_NE(head.object->ParallelInfo, nullptr);
    ILNode* k = nullptr;
    for (ILNode* h : IL_Stmts(block('A')))
        k = IL_Op(IL_Op(h, 1), 1);
    ASSERT_NE(Get_RefPoint_Node_Of_Exp(k), nullptr);
    Triplet_Array section{1, nullptr, {k}};
    ParVarInfo* v = Par_NewVarInfo(named_obj('A'), head.object);
    for (const auto& c : cases) {
        v->def_region = v->exposed_use_region = v->decl_region = nullptr;
        v->flags = c.flags;
        v->*c.range = &section;
        Par_BuildRegionVarTable(&region);
        EXPECT_EQ(needs('K'), c.needs) << c.name;
    }
}

TEST_F(ParRegionVars, RegionMustStartWithALoop)
{
    build(false);
    EXPECT_EXIT(Par_BuildRegionVarTable(&region), ::testing::ExitedWithCode(11), "");
}

} // namespace
