// The executing processor's own copy of a variable in a parallel function:
// the "_P_" copy in the function's frame for an array worked on as an
// array, a TEMP for a scalar, for the one element an iteration writes and
// for an array whose elements are compared as one reduction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/function_record.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/tests/par_test_symbols.h"

namespace {

// A test calls root() before Par_PrivateRef, since root() starts the generation for target and
// returns the loop that holds the variable records. Frame copies appear in target's
// AutoSymbolList, where autos() counts them.
struct ParPrivateRef : DflowFixture {
    FunctionRecord target{};
    DictSymbol* proc_no = nullptr;
    bool begun = false;
    // Storage for the array descriptions that symbols point at. Growing the outer vector moves the
    // inner ones but not their bytes, so the Array pointers stay valid.
    std::vector<std::vector<unsigned char>> dims;

    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
        /* no memory sections of its own: the fixture's stay current */
        target.FuncNo = MaxFncdfNo;
        proc_no = named("_tk_process_no", ATTR_SIGNED_INT_4, 4, false);
    }
    void TearDown() override
    {
        // Generation is started by root() alone, so a test that stopped before that has nothing to
        // end. The end comes while PAR_MemSection still exists.
        if (begun)
            Par_EndGeneration();
        DeleteMemSection(PAR_MemSection);
        PAR_MemSection = nullptr;
        DflowFixture::TearDown();
    }

    /* A global of the given element type; an array has 10 elements from 0. */
    DictSymbol* named(const char* name, int32_t code, int32_t size, bool array)
    {
        // The size is that of the whole object: 20 for ten 2-byte elements, 2 for a scalar.
        DictSymbol* s = par_test_object(name, code, size);
        if (array) {
            s->TypeInfo |= TI_IS_ARRAY;
            dims.emplace_back(sizeof(ArrayDict) + sizeof(ArrayDimension));
            auto* a = reinterpret_cast<ArrayDict*>(dims.back().data());
            a->NumOfDims = 1;
            a->Dims[0].LowerBound = 0;
            a->Dims[0].UpperBound = 9;
            s->Array = a;
        }
        return s;
    }
    // The text is taken by its stored length, so no terminating zero is needed.
    static std::string name_of(const DictSymbol* s) { return std::string(s->Ident->text, (size_t)s->Ident->length); }
    Loop* root()
    {
        graph("A>X");
        code('A', "x=a");
        analyse();
        /* generation starts once the serial function's blocks are made */
        Par_BeginGeneration(nullptr, &target, proc_no, nullptr);
        // Tells TearDown to end the generation, also when an ASSERT leaves the test early.
        begun = true;
        return current_scope->RootLoop;
    }
    static int autos(const FunctionRecord& f)
    {
        int n = 0;
        for (const DictSymbol* s = f.AutoSymbolList; s; s = s->Next)
            ++n;
        return n;
    }
};

} // namespace

// The three arrays share the name "a", yet each gets a copy of its own, so the count goes 1, 2, 3.
// Within one pass the second reference finds the copy already made and the count stays.
TEST_F(ParPrivateRef, ArrayWorkedOnAsAnArrayIsItsFrameCopy)
{
    Loop* l = root();
    const uint32_t reductions[] = {PRIVATE, REDUCTION_SUM, REDUCTION_MAX};
    int made = 0;
    for (uint32_t var_type : reductions) {
        SCOPED_TRACE("var_type " + std::to_string(var_type));
        DictSymbol* a = named("a", ATTR_SIGNED_INT_2, 20, true);
        ParVarInfo* v = Par_NewVarInfo(Get_Object_Of_Symbol(a), l);
        v->var_type = (int32_t)var_type;
        // The frame copy needs no second node, so null will do on this path.
        ILNode* r = Par_PrivateRef(v, nullptr);
        ASSERT_EQ(IL_Kind(r), IL_ID);
        const DictSymbol* copy = IL_WordPtr<DictSymbol>(r, IL_WORD_SYMBOL);
        EXPECT_EQ(name_of(copy), "_P_a");
        EXPECT_NE(copy, a);
        EXPECT_EQ(Sym_Class(copy), CLASS_AUTO) << "a copy in each processor's frame";
        EXPECT_EQ(copy->FuncNo, target.FuncNo);
        EXPECT_TRUE(IL_Header(r) & 0x40000u) << "the whole copy";
        EXPECT_EQ(autos(target), ++made) << "one copy per array";
        ILNode* again = Par_PrivateRef(v, nullptr);
        EXPECT_NE(again, r) << "a new node for every reference";
        EXPECT_EQ(IL_WordPtr<DictSymbol>(again, IL_WORD_SYMBOL), copy) << "the same copy";
        EXPECT_EQ(autos(target), made);
    }
}

// Two flags turn arrays away from the frame copy: plain PRIVATE and REDUCTION_MAX arrays get one
// in the test above, but with is_invariant_array or element_reduction set they become a TEMP.
TEST_F(ParPrivateRef, EverythingElseIsItsPrivateTemp)
{
    Loop* l = root();
    const struct Case {
        const char* what;
        bool array;
        int32_t var_type;
        uint32_t flags;
    } cases[] = {
        {"private scalar", false, PRIVATE, 0},
        {"induction", false, INDUCTION, 0},
        {"scalar sum", false, REDUCTION_SUM, 0},
        {"the one element every iteration writes", true, PRIVATE, ParVarInfo::is_invariant_array},
        {"array of a reduction by element", true, REDUCTION_MAX, ParVarInfo::element_reduction},
    };
    ILNode* like = Par_NewTempNode(Par_TypePairOfAttr(ATTR_SIGNED_INT_2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DictSymbol* s = named("s", ATTR_SIGNED_INT_2, c.array ? 20 : 2, c.array);
        ParVarInfo* v = Par_NewVarInfo(Get_Object_Of_Symbol(s), l);
        v->var_type = c.var_type;
        v->flags = c.flags;
        ILNode* r = Par_PrivateRef(v, like);
        ASSERT_EQ(IL_Kind(r), IL_TEMP);
        // The 20-byte arrays too must give a TEMP of the 2-byte element type.
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(r)), ATTR_SIGNED_INT_2);
        EXPECT_NE(r, Par_PrivateRef(v, like)) << "a new node for every reference";
        // The cases share one target, so a stray copy would fail this check and the ones after it.
        EXPECT_EQ(autos(target), 0) << "no frame copy";
    }
}
