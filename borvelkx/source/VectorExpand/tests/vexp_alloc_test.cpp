/* The runtime calls around temporaries of run-time size: their arguments, the
 * base pointer, the size of undecided extents, and the refusals. */
#include <gtest/gtest.h>

#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/mil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "VectorExpand/vexp_alloc.h"
#include "VectorExpand/vexp_reset.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_services.h"

namespace {

// Builds temporaries of run-time size by hand, asks for the calls that allocate and release them,
// and reads the returned argument lists back. temporary() gives a symbol a one-dimension array
// record whose extent is another symbol. The tests pass such symbols to the allocation, release
// and size routines, and arg(), sym() and value() pick the operands apart. The work section and
// the array ids are set up before a test and undone after it, because the routines keep state
// between calls.
struct VexpAlloc : IrFixture {
    // Owns the bytes behind the ArrayDict pointers. Growing the outer vector moves the inner
    // vectors but not their heap buffers, so records handed out earlier stay valid.
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        VectorExpand_ResetArrayId();
    }
    void TearDown() override
    {
        // SizesOfTemporaries leaves 500 in this global option, so it has to be put back here.
        opt_vexp_extent = 100000;
        VectorExpand_ResetArrayId();
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    DictSymbol* symbol()
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        return s;
    }
    /* a rank-1 temporary of run-time extent n, elements of `element` bytes */
    DictSymbol* temporary(int element, DictSymbol* n)
    {
        records.emplace_back(sizeof(ArrayDict), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = 1;
        // The order is flags, multiplier, upper bound, lower bound, extent. Bit 1 of the flags
        // goes with an upper bound and extent that hold a symbol pointer instead of a number.
        a->Dims[0] = {1u << 1, element, (intptr_t)n, 1, (intptr_t)n};
        DictSymbol* s = symbol();
        s->Array = a;
        s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        return s;
    }
    // n counts from 1, and the list must hold at least n elements, since the walk does not test
    // for its end.
    static ILNode* arg(const ILNode* call, int n)
    {
        ILNode* a = IL_ListFirst(IL_Op(call, 1));
        while (--n > 0)
            a = IL_NextElement(a);
        return a;
    }
    static const DictSymbol* sym(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
    // Takes the low 32 bits and sign-extends them, so a wider constant would be cut.
    static int64_t value(const ILNode* n) { return (int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)); }
};

TEST_F(VexpAlloc, AllocationAndReleaseOfAWorkArray)
{
    DictSymbol* n = symbol();
    DictSymbol* s = temporary(8, n);
    ILNode* alloc = VectorExpand_MakeAutoAlloc(s);
    ILNode* release = VectorExpand_MakeAutoFree(alloc);
    ASSERT_TRUE(s->StorageFlags & SYM_HAS_BASE_SYMBOL);
    const DictSymbol* b = s->BaseSymbol;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Sym_DeclaredType(b), DT_POINTER);
    const struct {
        ILNode* call;
        const DictSymbol* routine;
        // The two calls differ in one bit: 7 against 6 for the argument that names the base
        // pointer.
        uint32_t where_flags;
    } calls[] = {{alloc, VectorExpand_AutoAllocSymbol(), 7u}, {release, VectorExpand_AutoFreeSymbol(), 6u}};
    for (const auto& c : calls) {
        SCOPED_TRACE(sym(IL_Op(c.call, 2))->Ident->text);
        ASSERT_EQ(IL_Kind(c.call), IL_LIB_CALL);
        EXPECT_EQ(sym(IL_Op(c.call, 2)), c.routine);
        ASSERT_EQ(IL_ListLength(IL_Op(c.call, 1)), 3);
        EXPECT_EQ(value(IL_Op(arg(c.call, 1), 1)), 1);
        EXPECT_EQ(Arg_Flags(arg(c.call, 1)), 6u);
        EXPECT_EQ(sym(IL_Op(arg(c.call, 2), 1)), b);
        EXPECT_EQ(Arg_Flags(arg(c.call, 2)), c.where_flags);
        const ILNode* size = IL_Op(arg(c.call, 3), 1);
        ASSERT_EQ(IL_Kind(size), IL_MUL);
        EXPECT_EQ(value(IL_Op(size, 1)), 8);
        EXPECT_EQ(sym(IL_Op(size, 2)), n);
        EXPECT_EQ(Arg_Flags(arg(c.call, 3)), 6u);
    }
    /* one routine symbol per unit, however many temporaries */
    ILNode* other = VectorExpand_MakeAutoAlloc(temporary(4, n));
    EXPECT_EQ(sym(IL_Op(other, 2)), VectorExpand_AutoAllocSymbol());
    // s received its base symbol from the first allocation, and a second request for the same
    // symbol aborts.
    EXPECT_DEATH(VectorExpand_MakeAutoAlloc(s), "");
}

TEST_F(VexpAlloc, SizesOfTemporaries)
{
    /* a string temporary: its total-size symbol */
    DictSymbol* string = symbol();
    string->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    string->SymbolForTotalSize = symbol();
    EXPECT_EQ(sym(IL_Op(arg(VectorExpand_MakeAutoAlloc(string), 3), 1)), string->SymbolForTotalSize);

    /* an extent a constructor has not decided: the option's element count */
    for (int32_t extent : {100000, 500}) {
        SCOPED_TRACE(extent);
        opt_vexp_extent = extent;
        DictSymbol* n = symbol();
        // With this mark the size becomes 4 * 500 for the option value 500, and n itself no longer
        // appears in the product.
        n->StorageFlags |= SYM_IS_UNDECIDE_EXTENT_SIZE;
        const ILNode* size = VectorExpand_ByteSizeExpr(temporary(4, n)->Array);
        ASSERT_EQ(IL_Kind(size), IL_MUL);
        EXPECT_EQ(value(IL_Op(size, 1)), 4);
        EXPECT_EQ(value(IL_Op(size, 2)), extent);
    }
    DictSymbol* fixed = symbol();
    EXPECT_DEATH(VectorExpand_MakeAutoAlloc(fixed), "");
}

} // namespace
