/* What the vector expansion makes once per unit: runtime routine symbols and
 * the starting values of the maximum and minimum searches, and which reset
 * of the unit switch makes them anew. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "VectorExpand/vexp_reset.h"
#include "VectorExpand/vexp_routines.h"

namespace {

struct VexpRoutines : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        ResetAll();
    }
    void TearDown() override
    {
        ResetAll();
        IrFixture::TearDown();
    }
    /* the unit switch's order */
    static void ResetAll()
    {
        VectorExpand_Reset();
        VectorExpand_ResetLibCall();
        VectorExpand_ResetArrayConst();
        VectorExpand_ResetArrayId();
    }
    static const Csym* csym(const ILNode* n) { return IL_WordPtr<Csym>(n, IL_WORD_SYMBOL); }
};

TEST_F(VexpRoutines, RoutineSymbolsLiveUntilTheirModulesReset)
{
    const struct {
        DictSymbol* (*get)(void);
        const char* name;
        int32_t code;
        void (*reset)(void); /* the unit switch's call that forgets it */
        void (*other)(void); /* one that must not */
    } cases[] = {
        {VectorExpand_AutoAllocSymbol, "_tk_autoalloc", ATTR_VOID, VectorExpand_ResetArrayId, VectorExpand_Reset},
        {VectorExpand_AutoFreeSymbol, "_tk_autofree", ATTR_VOID, VectorExpand_ResetArrayId, VectorExpand_ResetArrayConst},
        {VectorExpand_CountSymbol, "_tk_count", ATTR_POINTER, VectorExpand_ResetArrayId, VectorExpand_ResetLibCall},
        {VectorExpand_AutoReallocSymbol, "_tk_autorealloc", ATTR_VOID, VectorExpand_ResetArrayConst,
         VectorExpand_ResetArrayId},
        {VectorExpand_ConjgSymbol, "_tk_conjg", ATTR_POINTER, VectorExpand_Reset, VectorExpand_ResetArrayId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictSymbol* s = c.get();
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->Ident, nullptr);
        EXPECT_EQ(std::string(s->Ident->text, (size_t)s->Ident->length), c.name);
        EXPECT_EQ(Sym_Kind(s), KIND_FUNCTION);
        EXPECT_EQ(Sym_Class(s), CLASS_STATIC);
        EXPECT_TRUE(s->TypeInfo & TI_IS_COMPILER_GENERATED);
        EXPECT_EQ(Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute)), c.code);
        EXPECT_EQ(c.get(), s) << "made twice in one unit";
        c.other();
        EXPECT_EQ(c.get(), s) << "forgotten by another module's reset";
        c.reset();
        DictSymbol* t = c.get();
        EXPECT_NE(t, s) << "kept across units";
        EXPECT_NE(t->Ident, s->Ident);
    }
}

TEST_F(VexpRoutines, SearchStartValues)
{
    const struct {
        int32_t code;
        int64_t max_start, min_start; /* integers */
        double max_real, min_real;    /* reals */
    } cases[] = {
        {ATTR_SIGNED_INT_2, -32768, 32767, 0, 0},
        {ATTR_SIGNED_INT_4, INT32_MIN, INT32_MAX, 0, 0},
        {ATTR_SIGNED_INT_8, INT64_MIN, INT64_MAX, 0, 0},
        {ATTR_FLOAT_4, 0, 0, -(double)FLT_MAX, (double)FLT_MAX},
        {ATTR_FLOAT_8, 0, 0, -DBL_MAX, DBL_MAX},
        {ATTR_FLOAT_16, 0, 0, -DBL_MAX, DBL_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ILNode* nodes[2] = {VectorExpand_MaxValInit(c.code), VectorExpand_MinValInit(c.code)};
        for (int which = 0; which < 2; ++which) {
            ILNode* n = nodes[which];
            ASSERT_EQ(IL_Kind(n), IL_CONST);
            EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(n)), c.code);
            const Csym* k = csym(n);
            if (c.code == ATTR_FLOAT_4) {
                float f;
                std::memcpy(&f, k->ConstValue, 4);
                EXPECT_EQ((double)f, which ? c.min_real : c.max_real);
            } else if (c.code == ATTR_FLOAT_8 || c.code == ATTR_FLOAT_16) {
                double d;
                std::memcpy(&d, k->ConstValue, 8);
                EXPECT_EQ(d, which ? c.min_real : c.max_real);
                EXPECT_EQ(k->ByteSize, c.code == ATTR_FLOAT_16 ? 16 : 8);
            } else {
                int64_t v = (int64_t)(((uint64_t)Csym_High(k) << 32) | Csym_Low(k));
                if (c.code != ATTR_SIGNED_INT_8)
                    v = (int32_t)Csym_Low(k);
                if (c.code == ATTR_SIGNED_INT_2)
                    v = (int16_t)Csym_Low(k);
                EXPECT_EQ(v, which ? c.min_start : c.max_start);
            }
        }
    }
}

TEST_F(VexpRoutines, WideStartValuesAreMadeOncePerUnit)
{
    for (int32_t code : {ATTR_SIGNED_INT_8, ATTR_FLOAT_16}) {
        SCOPED_TRACE(code);
        const Csym* max1 = csym(VectorExpand_MaxValInit(code));
        const Csym* min1 = csym(VectorExpand_MinValInit(code));
        EXPECT_NE(max1, min1);
        EXPECT_EQ(csym(VectorExpand_MaxValInit(code)), max1);
        EXPECT_EQ(csym(VectorExpand_MinValInit(code)), min1);
        /* entered in the unit's chain of its kind */
        bool found = false;
        for (const Csym* k = code == ATTR_SIGNED_INT_8 ? Dict_CurrentUnit->int_csym_chain
                                                       : Dict_CurrentUnit->float_csym_chain;
             k; k = k->Next)
            found |= k == max1;
        EXPECT_TRUE(found);
        VectorExpand_Reset();
        EXPECT_NE(csym(VectorExpand_MaxValInit(code)), max1);
        EXPECT_NE(csym(VectorExpand_MinValInit(code)), min1);
    }
}

TEST_F(VexpRoutines, NoStartValueForOtherTypes)
{
    EXPECT_DEATH(VectorExpand_MaxValInit(ATTR_COMPLEX_8), "");
    EXPECT_DEATH(VectorExpand_MinValInit(ATTR_UNSIGNED_INT_4), "");
}

} // namespace
