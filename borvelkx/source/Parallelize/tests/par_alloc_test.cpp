// Copies of arrays whose size the run decides: each processor allocates
// its copies (and the masks of the elements it assigned) before the loop,
// stops the program when an allocation fails, leaves their addresses where
// the others find them, and releases them after the loop; the copies are
// reached through the pointers the allocation filled.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/function_record.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_function_fixture.h"
#include "Parallelize/tests/par_test_symbols.h"
#include "MOPT/tests/tree_builders.h"

namespace {

// Sets up a loop of the blocks B and C and opens the generation of a parallel function recorded in
// target. The tests then make variable records on that loop, call the generator and compare the
// statements it made as text.
struct ParAlloc : ParProcsFixture {
    FunctionRecord target{};
    DictSymbol* proc_no = nullptr;
    bool begun = false;
    // These own the memory of the array dictionaries and regions, whose sizes vary. Symbols and
    // records point into the inner buffers, which stay where they are when the outer vector grows.
    std::vector<std::vector<unsigned char>> dicts;
    std::vector<std::vector<unsigned char>> sections;
    Loop* loop = nullptr;
    // Numbers given to symbols without a name, so that one symbol prints alike throughout a test.
    std::map<const DictSymbol*, std::string> names;

    void SetUp() override
    {
        ParProcsFixture::SetUp();
        target.FuncNo = MaxFncdfNo;
        proc_no = par_test_object("_tk_process_no", ATTR_SIGNED_INT_4, 4);
        // C goes back to B and also leaves to X, so B and C form the loop that is fetched as the
        // root's first child once analyse has run.
        graph("A>B B>C C>B C>X");
        code('B', "x=y");
        analyse();
        loop = current_scope->RootLoop->FirstChildLoop;
        Par_BeginGeneration(nullptr, &target, proc_no, nullptr);
        // Set last: if the set-up stops early, TearDown still runs and must not end a generation
        // that was not begun.
        begun = true;
    }
    void TearDown() override
    {
        if (begun)
            Par_EndGeneration();
        ParProcsFixture::TearDown();
    }

    struct Dim {
        // As used in the cases below, 1 marks a variable stride, 2 a variable upper bound and 4 a
        // variable lower bound; the field then holds a symbol.
        uint32_t flags;
        // Lower comes before upper here, while the initialiser of ArrayDimension takes upper
        // first; array() swaps them.
        intptr_t stride, lower, upper, extent;
    };
    /* An array parameter of the dimensions (a variable's field holds its
     * symbol). */
    DictSymbol* array(const char* name, int32_t code, std::vector<Dim> dims)
    {
        DictSymbol* s = par_test_object(name, code, 0);
        s->TypeInfo |= TI_IS_ARRAY;
        // Made a parameter so that the tests can see that the copy does not inherit this kind.
        Sym_SetKind(s, KIND_PARAMETER);
        dicts.emplace_back(sizeof(ArrayDict) + dims.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(dicts.back().data());
        a->NumOfDims = (int32_t)dims.size();
        for (size_t k = 0; k < dims.size(); ++k)
            a->Dims[k] = {dims[k].flags, dims[k].stride, dims[k].upper, dims[k].lower, dims[k].extent};
        s->Array = a;
        return s;
    }
    static intptr_t of(DictSymbol* s) { return reinterpret_cast<intptr_t>(s); }
    /* A one-dimensional region lower:upper of constants or variables. */
    Triplet_Array* region(ILNode* lower, ILNode* upper)
    {
        // Operand 1 is the lower bound and operand 2 the upper one. Both nodes need their parent
        // set by hand, since IL_SetOp is followed by a separate IL_SetParent here.
        ILNode* t = IL_NewNode(IL_TRIPLET);
        IL_SetOp(t, 1, lower);
        IL_SetParent(lower, t);
        IL_SetOp(t, 2, upper);
        IL_SetParent(upper, t);
        sections.emplace_back(sizeof(Triplet_Array), 0);
        auto* r = reinterpret_cast<Triplet_Array*>(sections.back().data());
        r->Count = 1;
        r->Slot[0] = t;
        return r;
    }
    static ILNode* c(int64_t v) { return Par_MakeIntConstNode(v, ATTR_SIGNED_INT_4); }
    // A new record becomes the head of the loop's list, so variables made in the order b, a are
    // processed as a, b.
    ParVarInfo* var(DictSymbol* s, int32_t var_type, uint32_t flags)
    {
        ParVarInfo* v = Par_NewVarInfo(Get_Object_Of_Symbol(s), loop);
        v->var_type = var_type;
        v->flags = flags;
        return v;
    }

    std::string name(const DictSymbol* s)
    {
        // The text is taken with its length, without relying on a closing zero.
        if (s->Ident)
            return std::string(s->Ident->text, (size_t)s->Ident->length);
        auto found = names.find(s);
        if (found != names.end())
            return found->second;
        return names[s] = "#" + std::to_string(names.size());
    }
    // Turns a tree into one string, so that a whole statement can be checked with a single
    // comparison. The spelling is the tests' own, and the expected strings below must follow it.
    std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        switch (IL_Kind(n)) {
        case IL_CONST: return std::to_string((int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)));
        // All temporaries print alike, so the expected strings do not depend on which one the
        // generator took.
        case IL_TEMP: return "T";
        case IL_ID:
        case IL_ARRAY_BASE: return name(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL));
        case IL_SUBSCRIPT_LIST:
        case IL_ARG_LIST: {
            std::string r;
            for (const ILNode* e : IL_Elements(n))
                r += (r.empty() ? "" : ", ") + text(e);
            return r;
        }
        case IL_ARG: return text(IL_Op(n, 1));
        case IL_SUBSCRIPT_INDEX: return text(IL_Op(n, 1)) + "[" + text(IL_Op(n, 2)) + "]";
        // Operand 2 gives the shape and operand 1 the pointer it is laid on, printed as "(shape at
        // pointer)".
        case IL_ARRAY_CAST: return "(" + text(IL_Op(n, 2)) + " at " + text(IL_Op(n, 1)) + ")";
        case IL_ADD: return "(" + text(IL_Op(n, 1)) + " + " + text(IL_Op(n, 2)) + ")";
        case IL_SUB: return "(" + text(IL_Op(n, 1)) + " - " + text(IL_Op(n, 2)) + ")";
        case IL_MUL: return "(" + text(IL_Op(n, 1)) + " * " + text(IL_Op(n, 2)) + ")";
        // Only the low four bits, the comparison code, are printed. The check of an allocation
        // reads "if p cmp3 0".
        case IL_COMP: return text(IL_Op(n, 1)) + " cmp" + std::to_string(IL_Word32(n, 3) & 0xF) + " " + text(IL_Op(n, 2));
        case IL_IF: return "if " + text(IL_Op(n, 1));
        case IL_ASSIGN: return text(IL_Op(n, 1)) + " := " + text(IL_Op(n, 2));
        // The arguments of an ordinary call are left out, while those of a library call are shown,
        // because the tests compare the allocation lists.
        case IL_CALL: return "call " + text(IL_Op(n, 2));
        case IL_LIB_CALL: return text(IL_Op(n, 2)) + "(" + text(IL_Op(n, 1)) + ")";
        // An unexpected node makes the comparison fail with a readable text instead of stopping
        // the test.
        default: return "?";
        }
    }
    /* The statements of every block reachable from the first, in the
     * order of a walk that takes each block's successors in turn. */
    std::vector<std::string> statements(BBlock* first)
    {
        std::vector<std::string> r;
        for (BBlock* b : par_test_blocks_from(first))
            for (ILNode* h : IL_Stmts(b))
                r.push_back(text(IL_Op(h, 1)));
        return r;
    }
    /* The loop reads an element of the array: the region the references'
     * types come from. */
    ParSection root_section{}, head{};
    ParRegion par_region{};
    // Adds the statement x = a[i] to block B and makes B and C the region.
    void read_in_loop(DictSymbol* a)
    {
        ILNode* list = Par_NewSubscriptListNode(Par_NewIdNode(par_test_object("i", ATTR_SIGNED_INT_4, 4)));
        ILNode* element = Par_NewSubscriptIndexNode(Par_SymbolTypePair(a), Par_NewArrayBaseNode(a), list);
        ILNode* ref = Make_Ref_Node_Of_Object(Get_Object_Of_Symbol(a), REF_USE);
        // Operand 3 of the element carries the reference to the array's object, here a use; it
        // needs its parent as well.
        IL_SetOp(element, 3, ref);
        IL_SetParent(ref, element);
        BBlock_InsertStmt(nullptr, Par_NewTypedBinaryNode(IL_ASSIGN, Par_NewIdNode(par_test_object("x", ATTR_SIGNED_INT_4, 4)), element),
                          block('B'), 0);
        par_test_region(root_section, head, par_region, loop, block('B'), block('C'));
    }
    // One word of flags for each argument, in the order of the list.
    static std::vector<uint32_t> modes(const ILNode* call)
    {
        std::vector<uint32_t> r;
        for (const ILNode* a : IL_Elements(IL_Op(call, 1)))
            r.push_back(Arg_Flags(a));
        return r;
    }
    // Counts whole statements that are equal, not parts of them, so an expected 1 also rules out
    // duplicates.
    static int count(const std::vector<std::string>& made, const std::string& what)
    {
        int n = 0;
        for (const std::string& m : made)
            n += m == what;
        return n;
    }
};

// Ten elements, 0 to 9, with a stride of 8: a copy takes 80 bytes.
const ParAlloc::Dim fixed10{0, 8, 0, 9, 10};

// a needs a copy only, b a copy and a mask because its final values are conditional: three
// allocations in one call.
TEST_F(ParAlloc, TwoArraysTheSecondWithConditionalFinalValues)
{
    DictSymbol* a = array("a", ATTR_FLOAT_8, {fixed10});
    DictSymbol* b = array("b", ATTR_SIGNED_INT_4, {{0, 4, 0, 4, 5}});
    /* the loop's list holds a, then b */
    ParVarInfo* vb = var(b, PRIVATE,
                         ParVarInfo::is_allocatable_array | ParVarInfo::need_final_value |
                             ParVarInfo::need_conditional_final_value);
    ParVarInfo* va = var(a, PRIVATE, ParVarInfo::is_allocatable_array);
    // The order of the list fixes the order of the arguments expected below, so it is checked
    // first.
    ASSERT_EQ(Par_LoopInfo(loop)->variables, va);
    vb->def_region = region(c(0), c(4));
    BBlock *first = nullptr, *last = nullptr;
    ASSERT_TRUE(Par_GenAutoAlloc(loop, &first, &last));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    const ILNode* call = IL_Op(IL_ListFirst(first->Stmt), 1);
    ASSERT_EQ(IL_Kind(call), IL_LIB_CALL) << "the allocation comes first";
    DictSymbol* pa = Par_GetBasedCopy(va)->BaseSymbol;
    DictSymbol* pb = Par_GetBasedCopy(vb)->BaseSymbol;
    DictSymbol* mb = Par_GetBasedMask(vb)->BaseSymbol;
    EXPECT_TRUE(pa != pb && pb != mb && pa != mb) << "a pointer of its own for each allocation";
    // The count comes first, then a pointer and a size for each allocation. a takes 8 * 10 = 80
    // bytes, b 4 * 5 = 20, and b's mask as much as b.
    const std::string list = "3, " + name(pa) + ", 80, " + name(pb) + ", 20, " + name(mb) + ", 20";
    EXPECT_EQ(text(call), "_tk_autoalloc(" + list + ")");
    // The count and the sizes carry 2, the three pointers 7. In the release below the pointers
    // carry 2 as well.
    const std::vector<uint32_t> filled{2, 7, 2, 7, 2, 7, 2};
    EXPECT_EQ(modes(call), filled) << "the pointers are passed to be filled";
    EXPECT_EQ(Par_Alloc.count, 3);
    EXPECT_TRUE(Par_Alloc.pointer_barrier_needed) << "the others read b's copy and mask";

    const std::vector<std::string> made = statements(first);
    // One check for each pointer, and with the three calls of _abort below, one stop for each
    // check.
    for (DictSymbol* p : {pa, pb, mb})
        EXPECT_EQ(count(made, "if " + name(p) + " cmp3 0"), 1) << "the allocation of " << name(p) << " is checked";
    EXPECT_EQ(count(made, "call _abort"), 3);
    EXPECT_EQ(count(made, "_CP_b[_tk_process_no] := " + name(pb)), 1);
    EXPECT_EQ(count(made, "_MP_b[_tk_process_no] := " + name(mb)), 1);
    EXPECT_EQ(count(made, "_CP_a[_tk_process_no] := " + name(pa)), 0) << "nobody reads a's copy but its owner";
    /* the stores follow the checks: they are the last block's */
    std::vector<std::string> tail;
    // Collects the last block alone. Finding the store of the address there shows that it is not
    // made before the allocations are checked.
    for (ILNode* h : IL_Stmts(last))
        tail.push_back(text(IL_Op(h, 1)));
    EXPECT_EQ(count(tail, "_CP_b[_tk_process_no] := " + name(pb)), 1);

    BBlock *free_first = nullptr, *free_last = nullptr;
    ASSERT_TRUE(Par_GenAutoFree(&free_first, &free_last));
    EXPECT_EQ(free_first, free_last);
    const ILNode* release = IL_Op(IL_ListFirst(free_first->Stmt), 1);
    // The release must name the same pointers and sizes in the same order as the allocation.
    EXPECT_EQ(text(release), "_tk_autofree(" + list + ")") << "the same seven arguments";
    EXPECT_EQ(modes(release), std::vector<uint32_t>(7, 2u)) << "all only read";
    EXPECT_NE(IL_Op(release, 1), IL_Op(call, 1)) << "a list of its own";
    // The first release used up the recorded allocations, so a second call has nothing to
    // generate.
    EXPECT_FALSE(Par_GenAutoFree(&free_first, &free_last)) << "released once";
}

TEST_F(ParAlloc, OnlyAllocatedPrivateAndReductionArrays)
{
    const uint32_t alloc = ParVarInfo::is_allocatable_array;
    // publishes tells whether the address of the copy must be stored in the _CP_ table for the
    // other processors.
    const struct Case {
        const char* what;
        int32_t var_type;
        uint32_t flags;
        int32_t allocations;
        bool publishes;
    } cases[] = {
        {"private array", PRIVATE, alloc, 1, false},
        {"sum into an array", REDUCTION_SUM, alloc, 1, true},
        {"minimum of absolute values", REDUCTION_ABS_MIN, alloc, 1, true},
        {"allocated by its declaration", REDUCTION_PRODUCT, ParVarInfo::is_allocatable_reduction_array_by_declaration,
         1, true},
        {"positions of a maximum", REDUCTION_MAX_MIN_LOC, alloc, 0, false},
        {"shared array", SHARED, alloc, 0, false},
        {"array of a fixed size", PRIVATE, 0, 0, false},
        {"the one element each iteration writes", PRIVATE, alloc | ParVarInfo::is_invariant_array, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Drops the variables of the case before, which would otherwise be allocated again and
        // raise the count.
        Par_LoopInfo(loop)->variables = nullptr;
        DictSymbol* a = array("r", ATTR_SIGNED_INT_4, {{0, 4, 0, 9, 10}});
        ParVarInfo* v = var(a, k.var_type, k.flags);
        // A scalar that carries the same flag goes along in each case. The expected counts leave
        // it out, so they also show that the flag alone does not cause an allocation.
        var(par_test_object("s", ATTR_SIGNED_INT_4, 4), REDUCTION_SUM, alloc);
        BBlock *first = nullptr, *last = nullptr;
        ASSERT_EQ(Par_GenAutoAlloc(loop, &first, &last), k.allocations > 0);
        // Called in the cases without an allocation too, where it has to report that there is
        // nothing to release.
        BBlock *free_first = nullptr, *free_last = nullptr;
        ASSERT_EQ(Par_GenAutoFree(&free_first, &free_last), k.allocations > 0);
        if (!k.allocations) {
            // A refused allocation must leave the block pointers as they were.
            EXPECT_EQ(first, nullptr);
            continue;
        }
        EXPECT_EQ(Par_Alloc.count, k.allocations);
        EXPECT_EQ(Par_Alloc.pointer_barrier_needed, k.publishes);
        const std::vector<std::string> made = statements(first);
        const std::string p = name(Par_GetBasedCopy(v)->BaseSymbol);
        // Ten elements of 4 bytes give 40, and the 1 in front is the number of allocations.
        EXPECT_EQ(made.front(), "_tk_autoalloc(1, " + p + ", 40)");
        // The plain private array has no final values, so its address is not stored; each
        // reduction array stores it once.
        EXPECT_EQ(count(made, "_CP_r[_tk_process_no] := " + p), k.publishes ? 1 : 0);
    }
}

// The size is the first dimension's stride times its number of elements. The cases differ in where
// that number comes from: a constant extent, the bounds, or a region when the dimension tells
// nothing useful.
TEST_F(ParAlloc, SizeOfACopyFromItsFirstDimension)
{
    DictSymbol* n = par_test_object("n", ATTR_SIGNED_INT_4, 4);
    DictSymbol* k = par_test_object("k", ATTR_SIGNED_INT_4, 4);
    DictSymbol* st = par_test_object("st", ATTR_SIGNED_INT_4, 4);
    DictSymbol* lo = par_test_object("lo", ATTR_SIGNED_INT_4, 4);
    DictSymbol* e = par_test_object("e", ATTR_SIGNED_INT_4, 4);
    const uint32_t by_decl = ParVarInfo::is_allocatable_reduction_array_by_declaration;
    const struct Case {
        const char* what;
        Dim first;
        uint32_t flags;
        // Written as text() prints it. Constants are folded: with bounds 0 and n the count is n +
        // 1, without the subtraction of 0, while 9 - lo stays as it is.
        const char* size;
    } cases[] = {
        {"constant bounds", fixed10, 0, "80"},
        {"from one", {0, 8, 1, 10, 10}, 0, "80"},
        {"upper bound in a variable", {2, 8, 0, of(n), 0}, 0, "(8 * (n + 1))"},
        {"stride in a variable", {1, of(st), 0, 9, 10}, 0, "(st * 10)"},
        {"lower bound in a variable", {4, 8, of(lo), 9, of(e)}, 0, "(8 * ((9 - lo) + 1))"},
        {"a dummy extent of one: the defined range", {0, 4, 1, 1, 1}, 0, "(4 * ((k - 1) + 1))"},
        {"no extent", {0, 4, 1, 0, 0}, 0, "(4 * ((k - 1) + 1))"},
        {"a variable upper bound without its variable", {2, 4, 1, 0, 0}, 0, "(4 * ((k - 1) + 1))"},
        {"allocated by declaration: the declared range", {2, 4, 1, 0, 0}, by_decl, "(4 * ((n - 1) + 1))"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The second dimension is the same in each case and appears in none of the expected sizes.
        DictSymbol* w = array("w", ATTR_SIGNED_INT_4, {t.first, {0, 4, 0, 3, 4}});
        // A case without flags stands for an ordinary allocatable private array; the case by
        // declaration is a sum.
        ParVarInfo* v = var(w, (t.flags & by_decl) ? REDUCTION_SUM : PRIVATE,
                            t.flags ? t.flags : ParVarInfo::is_allocatable_array);
        // The defined range ends at k and the declared one at n, so the name in the result tells
        // which of the two was taken.
        v->def_region = region(c(1), Par_NewIdNode(k));
        v->decl_region = region(c(1), Par_NewIdNode(n));
        EXPECT_EQ(text(Par_AllocSizeExp(v)), t.size);
    }
}

// Checks what the copy and the mask take over from the variable and what has to be their own.
TEST_F(ParAlloc, BasedCopyAndMaskReachTheirStorageThroughAPointer)
{
    DictSymbol* n = par_test_object("n", ATTR_SIGNED_INT_4, 4);
    DictSymbol* w = array("w", ATTR_FLOAT_8, {{2, 8, 1, of(n), 0}});
    w->Boundary = 8;
    // The parameter gets a base symbol of its own, so that a base merely taken over from it would
    // be noticed below.
    w->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    w->BaseSymbol = n;
    ParVarInfo* v = var(w, PRIVATE, ParVarInfo::is_allocatable_array);
    DictSymbol* copy = Par_GetBasedCopy(v);
    EXPECT_EQ(name(copy), "_P_w");
    EXPECT_NE(copy, w);
    EXPECT_EQ(Sym_Class(copy), CLASS_EXTERN_DECL) << "no storage of its own";
    EXPECT_EQ(Sym_Kind(copy), KIND_OBJECT) << "a variable, not the parameter";
    EXPECT_TRUE(copy->StorageFlags & SYM_HAS_BASE_SYMBOL);
    ASSERT_NE(copy->BaseSymbol, nullptr);
    EXPECT_NE(copy->BaseSymbol, n) << "its own base, not the parameter's";
    EXPECT_EQ(copy->FuncNo, target.FuncNo);
    ASSERT_NE(copy->Array, w->Array) << "a dictionary of its own";
    // The bounds and strides are taken over, so a variable upper bound still names n.
    EXPECT_EQ(copy->Array->Dims[0].UpperBound, of(n));
    EXPECT_EQ(copy->Array->Dims[0].Multiplier, 8);
    const DictSymbol* base = copy->BaseSymbol;
    EXPECT_EQ(Sym_Class(base), CLASS_AUTO);
    EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(base)), ATTR_POINTER);
    // The frame holds a pointer of 4 bytes and not the array, whose size is not known before the
    // run.
    EXPECT_EQ(base->ByteOrBitSize, 4);
    EXPECT_EQ(target.AutoSymbolList, base) << "in the parallel function's frame";
    // A second request must return the same symbol, or the allocation and the references would use
    // different storage.
    EXPECT_EQ(Par_GetBasedCopy(v), copy) << "one copy per parallel function";

    DictSymbol* mask = Par_GetBasedMask(v);
    EXPECT_NE(mask, copy);
    // The mask has no name, so the tests that print it show a number in its place.
    EXPECT_EQ(mask->Ident, nullptr);
    EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(mask)), ATTR_SIGNED_INT_4);
    EXPECT_EQ(Sym_Class(mask), CLASS_EXTERN_DECL);
    EXPECT_TRUE(mask->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
    EXPECT_EQ(mask->Boundary, 8) << "the variable's alignment";
    // The mask's elements are 4-byte integers but lie 8 bytes apart like those of w, so the same
    // subscripts reach both.
    EXPECT_EQ(mask->Array->Dims[0].Multiplier, 8) << "the variable's strides";
    EXPECT_NE(mask->BaseSymbol, copy->BaseSymbol);
    EXPECT_EQ(Par_GetBasedMask(v), mask);

    /* the next parallel function makes its own */
    FunctionRecord other{};
    other.FuncNo = MaxFncdfNo + 1;
    // Ends the first generation and begins another. begun stays set, so TearDown ends this second
    // one.
    Par_EndGeneration();
    Par_BeginGeneration(nullptr, &other, proc_no, nullptr);
    DictSymbol* again = Par_GetBasedCopy(v);
    // The record v is the same, yet a copy made for the first function must not be used in the
    // second, whose frame has a base pointer of its own.
    EXPECT_NE(again, copy);
    EXPECT_EQ(again->FuncNo, other.FuncNo);
    EXPECT_EQ(other.AutoSymbolList, again->BaseSymbol);

    /* the reference of the whole copy names the allocated copy */
    ILNode* whole = Par_PrivateRef(v, nullptr);
    ASSERT_EQ(IL_Kind(whole), IL_ID);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(whole, IL_WORD_SYMBOL), again);
}

// Follows one array through allocation, initialisation and combination, which must all name the
// same copy and mask.
TEST_F(ParAlloc, MasksAndCombinationUseTheAllocatedCopies)
{
    DictSymbol* b = array("b", ATTR_SIGNED_INT_4, {{0, 4, 0, 4, 5}});
    ParVarInfo* v = var(b, PRIVATE,
                        ParVarInfo::is_allocatable_array | ParVarInfo::need_final_value |
                            ParVarInfo::need_conditional_final_value);
    v->def_region = region(c(0), c(4));
    // Done before the generator is called, since the region is set up here.
    read_in_loop(b);
    BBlock *first = nullptr, *last = nullptr;
    ASSERT_TRUE(Par_GenAutoAlloc(loop, &first, &last));
    // Fetched after the allocation, which has made these symbols; the names are needed to build
    // the expected strings.
    const std::string copy = name(Par_GetBasedCopy(v));
    const std::string mask = name(Par_GetBasedMask(v));
    BBlock *init_first = nullptr, *init_last = nullptr;
    ASSERT_TRUE(Par_GenVarInit(loop, &init_first, &init_last));
    const std::vector<std::string> init = statements(init_first);
    EXPECT_EQ(count(init, mask + "[T] := 0"), 1) << "this processor's mask starts clear";

    BBlock *comb_first = nullptr, *comb_last = nullptr;
    ASSERT_TRUE(Par_GenCombine(loop, &comb_first, &comb_last));
    bool through_pointer = false;
    // Reads as: take an address from the _CP_b table, lay the shape of the allocated copy on it,
    // and read an element. Both subscripts are temporaries and print as T.
    for (const std::string& s : statements(comb_first))
        through_pointer = through_pointer || s.find("(" + copy + " at _CP_b[T])[T]") != std::string::npos;
    EXPECT_TRUE(through_pointer) << "the other processors' copies through their pointers";
    /* the shapes the pointers are read through are the allocated copy and
     * mask, and no copy was made in the frame */
    std::set<const DictSymbol*> shapes;
    // Visits each node of the combination and collects the shapes of its casts. Comparing sets
    // shows that no shape besides the copy and the mask is used.
    for (BBlock* b : par_test_blocks_from(comb_first))
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (IL_Kind(n) == IL_ARRAY_CAST)
                    shapes.insert(IL_WordPtr<DictSymbol>(IL_Op(n, 2), IL_WORD_SYMBOL));
            });
    const std::set<const DictSymbol*> allocated{Par_GetBasedCopy(v), Par_GetBasedMask(v)};
    EXPECT_EQ(shapes, allocated);
    // An array among these symbols would mean that a copy had been given space in the frame.
    for (const DictSymbol* a = target.AutoSymbolList; a; a = a->Next)
        EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(a)), ATTR_POINTER) << "only base pointers in the frame";
}

// The symbol has no array dictionary, from which the copy and the mask would take their
// dimensions.
TEST_F(ParAlloc, NoShapeIsAnInternalError)
{
    DictSymbol* s = par_test_object("s", ATTR_SIGNED_INT_4, 4);
    ParVarInfo* v = var(s, PRIVATE, ParVarInfo::is_allocatable_array);
    // The call runs in a child process, so its exit does not end the test and the mask can be
    // tried next.
    EXPECT_EXIT(Par_MakeBasedCopy(v), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_MakeBasedMask(v), ::testing::ExitedWithCode(11), "");
}

/* The parallel function of a region that is one loop, for (i = 0; i < 10;
 * i++) w[i] = i, whose private array w of run-time size is assigned in
 * some elements only (so the processors read each other's copies in the
 * combination): the allocation comes before the loop, the release after
 * the combination, behind a barrier. */
struct ParAllocFunction : ParFunctionFixture {
    // Memory of w's array dictionary; a member, because the symbol points into it after generate
    // has returned.
    std::vector<unsigned char> dims;

    FunctionRecord* generate()
    {
        // The loop tests at its top: B holds i < 10 and leaves to X, C holds the body and the
        // increment.
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        /* code 1: i < 10 */
        statement_tree('B', test(t('i'), 1, k(10)));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        Loop* l = current_scope->RootLoop->FirstChildLoop;
        lay_after(block('B'), block('C'));
        DictSymbol* w = par_test_object("w", ATTR_SIGNED_INT_4, 40);
        w->TypeInfo |= TI_IS_ARRAY;
        dims.assign(sizeof(ArrayDict), 0);
        auto* a = reinterpret_cast<ArrayDict*>(dims.data());
        a->NumOfDims = 1;
        // Flags, stride, upper bound, lower bound, extent: elements 0 to 9 of 4 bytes, 40 in all,
        // as the symbol's size says.
        a->Dims[0] = {0, 4, 9, 0, 10};
        w->Array = a;
        Object* o = Get_Object_Of_Symbol(w);
        ILNode* element = Par_NewSubscriptIndexNode(Par_SymbolTypePair(w), Par_NewArrayBaseNode(w),
                                                    Par_NewSubscriptListNode(Make_Ref_Node_Of_Object(obj('i'), REF_USE)));
        // The element is assigned, so its reference is a definition; the two uses of i are
        // references of their own.
        ILNode* ref = Make_Ref_Node_Of_Object(o, REF_DEFINE);
        IL_SetOp(element, 3, ref);
        IL_SetParent(ref, element);
        ILNode* store = Par_NewTypedBinaryNode(IL_ASSIGN, element, Make_Ref_Node_Of_Object(obj('i'), REF_USE));
        BBlock_InsertStmt(IL_ListFirst(block('C')->Stmt), store, block('C'), 1);
        IntraParLoopInfo* li = Par_LoopInfo(l);
        li->flags |= IntraParLoopInfo::is_parallel;
        li->division_type = PAR_DIVISION_BLOCK;
        ParVarInfo* vw = Par_NewVarInfo(o, l);
        vw->var_type = PRIVATE;
        // Conditional final values call for the mask and make the processors read each other's
        // copies, which the test of the barrier relies on.
        vw->flags = ParVarInfo::is_allocatable_array | ParVarInfo::need_final_value |
                    ParVarInfo::need_conditional_final_value;
        ILNode* triplet = IL_NewNode(IL_TRIPLET);
        ILNode* lo = Par_MakeIntConstNode(0, ATTR_SIGNED_INT_4);
        ILNode* hi = Par_MakeIntConstNode(9, ATTR_SIGNED_INT_4);
        IL_SetOp(triplet, 1, lo);
        IL_SetParent(lo, triplet);
        IL_SetOp(triplet, 2, hi);
        IL_SetParent(hi, triplet);
        section.Count = 1;
        section.Slot[0] = triplet;
        // Points at the member section, so it stays valid after generate returns.
        vw->def_region = &section;
        Par_NewVarInfo(obj('i'), l)->var_type = PRIVATE;
        vars = vw;
        make_region(l, block('B'), block('C'));
        // With generate_now off, only the region is prepared and the result is null.
        return generate_now ? Par_MakeParallelFunction(&region, false) : nullptr;
    }
    bool generate_now = true;
    ParVarInfo* vars = nullptr;
    Triplet_Array section{};
};

TEST_F(ParAllocFunction, AllocatedBeforeTheLoopReleasedAfterTheCombination)
{
    FunctionRecord* f = generate();
    ASSERT_NE(f, nullptr);
    BBlock *alloc = nullptr, *release = nullptr, *body = nullptr;
    int allocs = 0, releases = 0;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
        if (calls(b, "_tk_autoalloc")) {
            alloc = b;
            ++allocs;
        }
        if (calls(b, "_tk_autofree")) {
            release = b;
            ++releases;
        }
        /* the body's store goes to the allocated copy */
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            // Recognises a store into an element of an array named directly. The tests below
            // narrow it to the 4-byte copy "_P_w" with a right side that is not a constant.
            if (IL_Kind(s) == IL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_SUBSCRIPT_INDEX &&
                IL_Kind(IL_Op(IL_Op(s, 1), 1)) == IL_ARRAY_BASE) {
                const DictSymbol* target = IL_WordPtr<DictSymbol>(IL_Op(IL_Op(s, 1), 1), IL_WORD_SYMBOL);
                if (target->Ident && std::string(target->Ident->text, (size_t)target->Ident->length) == "_P_w" &&
                    Attr_CodeOfType(IL_GetNodeType(IL_Op(s, 2))) == ATTR_SIGNED_INT_4 &&
                    IL_Kind(IL_Op(s, 2)) != IL_CONST) {
                    EXPECT_TRUE(target->StorageFlags & SYM_HAS_BASE_SYMBOL) << "the copy of its allocation";
                    body = b;
                }
            }
        }
    }
    // Exactly one of each, so that the single blocks kept in alloc and release stand for all.
    ASSERT_EQ(allocs, 1);
    ASSERT_EQ(releases, 1);
    ASSERT_NE(body, nullptr) << "the loop writes the copy";
    EXPECT_TRUE(reaches(alloc, body)) << "allocated before the loop";
    // If the body could reach the allocation again, each iteration would allocate anew.
    EXPECT_FALSE(reaches(body, alloc)) << "once, outside the loop";
    EXPECT_TRUE(reaches(body, release)) << "released after the loop";
    EXPECT_FALSE(reaches(release, body));
    EXPECT_FALSE(reaches(release, release)) << "once, outside the loop";
    /* the others read this processor's copy in the combination: every one
     * waits at a full barrier before it gives its copy back */
    ASSERT_NE(release->HeadPredList, nullptr);
    // With a single predecessor there is no way to the release around the barrier that ends that
    // block.
    EXPECT_EQ(release->HeadPredList->Next, nullptr);
    const ILNode* before = last_statement(release->HeadPredList->BBlock_);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(IL_Kind(before), IL_BARRIER);
    // The two flags are bits 10 and 11 of the header, the mask 0xC00.
    EXPECT_EQ(IL_Header(before) & (3u << 10), 3u << 10) << "both flags";
    bool combination_before = false;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            // A right side that is an element of a cast array is a read through a pointer from the
            // table, which is how the combination reaches the copies.
            if (IL_Kind(s) == IL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_SUBSCRIPT_INDEX &&
                IL_Kind(IL_Op(IL_Op(s, 2), 1)) == IL_ARRAY_CAST)
                combination_before = combination_before || reaches(b, release);
        }
    EXPECT_TRUE(combination_before) << "the combination reads the copies before the release";
}

TEST_F(ParAllocFunction, WhichAllocatedCopiesTheRegionTakes)
{
    // Must be set before generate is called, as it is read at the end of it.
    generate_now = false;
    generate();
    const uint32_t alloc = ParVarInfo::is_allocatable_array;
    const struct Case {
        const char* what;
        int32_t var_type;
        uint32_t flags;
        bool multiversion;
        // Null means that the region is accepted; otherwise the whole text has to match.
        const char* refusal;
    } cases[] = {
        {"private, neither initial nor final values", PRIVATE, alloc, false, nullptr},
        {"private with final values", PRIVATE, alloc | ParVarInfo::need_final_value, false,
         "an allocated copy with initial or final values"},
        {"private with initial values", PRIVATE, alloc | ParVarInfo::need_init_value, false,
         "an allocated copy with initial or final values"},
        {"under run-time versions", PRIVATE, alloc, true, "an allocated copy under run-time versions"},
        {"sum into an array", REDUCTION_SUM, alloc, false, "a reduction array allocated at run time"},
        {"sum by declaration", REDUCTION_SUM, ParVarInfo::is_allocatable_reduction_array_by_declaration, false,
         "a reduction array allocated at run time"},
    };
    // The option is global, so it is put back after the loop for the tests that follow. The checks
    // inside are EXPECT and do not leave the loop early.
    const int32_t saved = opt_par_multiversion;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same record is changed for each case; the region reaches it through the loop's list.
        vars->var_type = c.var_type;
        vars->flags = c.flags;
        opt_par_multiversion = c.multiversion;
        const char* why = Par_RegionRefusal(&region);
        // The reason is printed only when the check fails, and then it is not null. In the other
        // branch "(none)" takes the place of a null text.
        if (!c.refusal)
            EXPECT_EQ(why, nullptr) << why;
        else
            EXPECT_STREQ(why ? why : "(none)", c.refusal);
    }
    opt_par_multiversion = saved;
}

} // namespace

