// The combination of a selection by element: the processors' locations are
// compared through the shared array's elements they name, the winner's
// locations are taken, and the array itself is never stored.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/function_record.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_function_fixture.h"
#include "Parallelize/tests/par_test_symbols.h"

namespace {

// Holds everything one generated combination points into. The symbols, sections and region refer
// to each other by address, so they are members and outlive every call to the generator.
struct ParCombine : ParProcsFixture {
    FunctionRecord target{};
    ParSection root_section{}, head{};
    ParRegion region{};
    DictSymbol* proc_no = nullptr;
    // True from Par_BeginGeneration until the matching Par_EndGeneration, so that TearDown can
    // close a generation left open by a failed ASSERT without closing a finished one twice.
    bool begun = false;
    // Raw storage for the array's dictionary entry and its dimensions. The symbol of a keeps a
    // pointer into it, so it must not be resized while a generation is open.
    std::vector<unsigned char> dims;
    Loop* loop = nullptr;

    ParCombine() : ParProcsFixture(2) {}

    void SetUp() override
    {
        ParProcsFixture::SetUp();
        target.FuncNo = MaxFncdfNo;
        proc_no = named("_tk_process_no", 4);
    }
    void TearDown() override
    {
        // Generation has to end before the base fixture takes down what it was built on.
        if (begun)
            Par_EndGeneration();
        ParProcsFixture::TearDown();
    }
    static DictSymbol* named(const char* name, int32_t size)
    {
        return par_test_object(name, ATTR_SIGNED_INT_4, size);
    }
    // Prints a tree as source-like text by recursion. Every TEMP prints as T, so the expected
    // strings do not depend on how the generator numbers its temporaries. A kind that is not
    // handled prints as a question mark and so matches no expected statement.
    static std::string text(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_CONST: return std::to_string((int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)));
        case IL_TEMP: return "T";
        case IL_ID:
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return std::string(s->Ident->text, (size_t)s->Ident->length);
        }
        case IL_SUBSCRIPT_LIST: {
            std::string r;
            for (const ILNode* e : IL_Elements(n))
                r += (r.empty() ? "" : ", ") + text(e);
            return r;
        }
        // Operand 3, the reference node, is left out of the text.
        case IL_SUBSCRIPT_INDEX: return text(IL_Op(n, 1)) + "[" + text(IL_Op(n, 2)) + "]";
        case IL_ABS: return "abs(" + text(IL_Op(n, 1)) + ")";
        case IL_COMP: {
            static const char* codes[] = {">", "<", "!=", "==", ">=", "<="};
            // The low four bits of word 3 select the operator: 0 prints >, 4 prints >=. Codes from
            // 6 up fall outside the table and print as a question mark.
            const uint32_t code = (uint32_t)IL_Word32(n, 3) & 0xF;
            return text(IL_Op(n, 1)) + " " + (code < 6 ? codes[code] : "?") + " " + text(IL_Op(n, 2));
        }
        case IL_IF: return "if " + text(IL_Op(n, 1));
        case IL_ASSIGN: return text(IL_Op(n, 1)) + " := " + text(IL_Op(n, 2));
        default: return "?";
        }
    }
    /* The statements of every block reachable from the first. */
    static std::set<std::string> statements(BBlock* first)
    {
        // A set drops order and repeats, so a test can ask whether a statement was made, but not
        // where or how often.
        std::set<std::string> r;
        for (BBlock* b : par_test_blocks_from(first))
            for (ILNode* h : IL_Stmts(b))
                r.insert(text(IL_Op(h, 1)));
        return r;
    }

    /* A loop that reads a[i, j] of a global 10 by 10 array: the array is
     * selected by element at the locations i and j. */
    struct Selection {
        Loop* loop;
        ParVarInfo* array;
    };
    // Leaves a generation open for the caller to end before calling build again. var_type and
    // flags go to the array's record alone; the two locations are set up the same way in every
    // case.
    Selection build(int32_t var_type, uint32_t flags)
    {
        Loop* l = loop;
        // The graph is built and analysed on the first call only; later cases reuse that loop.
        if (!l) {
            graph("A>B B>C C>B C>X");
            code('B', "x=y");
            analyse();
            l = loop = current_scope->RootLoop->FirstChildLoop;
        }
        // Drops the variable records of the previous case, which would otherwise still describe a,
        // i and j.
        Par_LoopInfo(l)->variables = nullptr;
        DictSymbol* a = named("a", 400);
        a->TypeInfo |= TI_IS_ARRAY;
        dims.assign(sizeof(ArrayDict) + 2 * sizeof(ArrayDimension), 0);
        auto* d = reinterpret_cast<ArrayDict*>(dims.data());
        d->NumOfDims = 2;
        // With the storage zeroed, an upper bound of 9 gives ten elements in each dimension: 10 *
        // 10 * 4 bytes is the 400 that a was created with.
        d->Dims[0].UpperBound = 9;
        d->Dims[1].UpperBound = 9;
        a->Array = d;
        Object* o = Get_Object_Of_Symbol(a);
        DictSymbol* i = named("i", 4);
        DictSymbol* j = named("j", 4);
        ILNode* list = Par_NewSubscriptListNode(Par_NewIdNode(i));
        IL_ListAppend(list, Par_NewIdNode(j));
        ILNode* element = Par_NewSubscriptIndexNode(Par_SymbolTypePair(a), Par_NewArrayBaseNode(a), list);
        ILNode* ref = Make_Ref_Node_Of_Object(o, REF_USE);
        IL_SetOp(element, 3, ref);
        IL_SetParent(ref, element);
        BBlock_InsertStmt(nullptr, Par_NewTypedBinaryNode(IL_ASSIGN, Par_NewIdNode(named("x", 4)), element), block('B'), 0);
        head.kind = PAR_SECTION_SERIAL_LOOP;
        head.object = l;
        root_section.kind = PAR_SECTION_REGION_CONTROL;
        root_section.first_child = &head;
        region.control_section = &root_section;
        region.first_block = block('B');
        region.last_block = block('C');
        Par_BeginGeneration(nullptr, &target, proc_no, nullptr);
        begun = true;
        Par_BuildRegionVarTable(&region);
        ParVarInfo* vi = Par_NewVarInfo(Get_Object_Of_Symbol(i), l);
        ParVarInfo* vj = Par_NewVarInfo(Get_Object_Of_Symbol(j), l);
        vi->var_type = vj->var_type = REDUCTION_MAX_MIN_LOC;
        ParVarInfo* va = Par_NewVarInfo(o, l);
        va->var_type = var_type;
        va->flags = flags;
        // The selection is a chain from the array to i and from i to j, in the order of the
        // subscripts.
        va->location_link = vi;
        vi->location_link = vj;
        return {l, va};
    }
};

} // namespace

TEST_F(ParCombine, SelectionByElementComparesThroughTheLocations)
{
    const uint32_t by_element = ParVarInfo::element_reduction;
    const struct Case {
        const char* what;
        int32_t var_type;
        uint32_t flags;
        // The element named by the _R_ entries stands on the left, the one at i and j on the
        // right. For a maximum, 7 against 5 satisfies the test; 5 against 5 does so only in the
        // inclusive form.
        const char* test;
    } cases[] = {
        {"maximum", REDUCTION_MAX, by_element, "if a[_R_i[T], _R_j[T]] > a[i, j]"},
        {"inclusive maximum", REDUCTION_MAX, by_element | ParVarInfo::inclusive_comparison,
         "if a[_R_i[T], _R_j[T]] >= a[i, j]"},
        {"minimum", REDUCTION_MIN, by_element, "if a[_R_i[T], _R_j[T]] < a[i, j]"},
        {"absolute minimum", REDUCTION_ABS_MIN, by_element, "if abs(a[_R_i[T], _R_j[T]]) < abs(a[i, j])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection s = build(c.var_type, c.flags);
        BBlock *first = nullptr, *last = nullptr;
        ASSERT_TRUE(Par_GenCombine(s.loop, &first, &last));
        const std::set<std::string> made = statements(first);
        EXPECT_TRUE(made.count(c.test)) << "the comparison";
        EXPECT_TRUE(made.count("i := _R_i[T]")) << "the first location";
        EXPECT_TRUE(made.count("j := _R_j[T]")) << "the second location";
        // Position 0 means the text begins with a, as a store such as a[i, j] := x would.
        // Comparisons begin with "if", so their reads of a pass.
        for (const std::string& m : made)
            EXPECT_NE(m.rfind("a", 0), 0u) << "the array is never stored: " << m;
        // The next case begins a generation of its own, so this one is closed here and the flag
        // cleared for TearDown.
        Par_EndGeneration();
        begun = false;
    }
}
