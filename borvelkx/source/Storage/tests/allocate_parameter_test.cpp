/* Register and stack placement of parameters, and the automatic chain. */
#include "BackMain/back_cominf.h"
#include "MilGen/cif_unit.h"
#include "Storage/allocate_parameter.h"
#include "Storage/tests/storage_fixture.h"

namespace {

// Checks where parameters and automatic variables are put: in a register or at a frame offset. The
// tests build symbols, attach them to the fixture's func, set the frame start, run the allocator
// and compare the resulting Location values. The place helper does all this for a list of shapes,
// while the other tests set flags, aliases or entries by hand. The frame start must be set before
// allocation, since the PowerPC stack offsets count from it.
struct ParameterTest : StorageFixture {
    enum Shape { I, F, D, LL, PTR_REF };
    /* Allocates parameters of these shapes and returns their locations. */
    std::vector<int32_t> place(std::initializer_list<Shape> shapes, int cpu)
    {
        opt_back_kx_cpu = cpu;
        std::vector<DictSymbol*> ps;
        for (Shape s : shapes) {
            switch (s) {
            case I: ps.push_back(param("i", 4)); break;
            case F: ps.push_back(param("f", 4, ATTR_KIND_FLOAT)); break;
            case D: ps.push_back(param("d", 8, ATTR_KIND_FLOAT)); break;
            case LL: ps.push_back(param("ll", 8)); break;
            case PTR_REF: ps.push_back(param("r", 12, ATTR_KIND_STRING, false)); break;
            }
        }
        func.NumOfParams = (int32_t)ps.size();
        func.DefParams = ps.empty() ? nullptr : static_cast<DictSymbol**>(AllocSectionMemZero(
                                                    DictMemSection, (int32_t)(sizeof(DictSymbol*) * ps.size())));
        for (size_t i = 0; i < ps.size(); ++i)
            func.DefParams[i] = ps[i];
        Loc_InitFrame(0);
        AllocateParameters(&func);
        std::vector<int32_t> v;
        for (DictSymbol* p : ps) {
            // Register parameters are expected in the stack section too; only Location tells them
            // from stacked ones.
            EXPECT_EQ(Sym_SectionKind(p), SK_STACK);
            v.push_back(p->Location);
        }
        return v;
    }
};

// Marks a register in the expected lists, where the other numbers are frame offsets.
constexpr int32_t R = LOC_IN_REGISTER;

TEST_F(ParameterTest, RegistersFollowTheCallingConvention)
{
    // A stacked parameter uses up no register: in {LL, I, LL} the int still gets one, and the
    // second wide value lies at 0 + 8 = 8. In the mixed float row the third parameter goes back to
    // FR5, which the double skipped; the next four take FR8 to FR11, and the eighth is stacked at
    // 0.
    const struct {
        const char* what;
        std::initializer_list<ParameterTest::Shape> shapes;
        int cpu;
        std::vector<int32_t> expected;
    } cases[] = {
        {"five ints: R4-R7, then the stack", {I, I, I, I, I}, 0, {R, R, R, R, 0}},
        {"wide ints go on the stack", {LL, I, LL}, 0, {0, R, 8}},
        {"float, double, float: FR4, DR6, FR5, then FR8-FR11",
         {F, D, F, F, F, F, F, F},
         4,
         {R, R, R, R, R, R, R, 0}},
        {"eight floats then one more", {F, F, F, F, F, F, F, F, F}, 3, {R, R, R, R, R, R, R, R, 0}},
        {"no double pairs: doubles stacked, floats in FR", {D, F, D}, 3, {0, R, 8}},
        {"no floating unit: floats in integer registers", {F, I, I, I, F}, 0, {R, R, R, R, 0}},
        {"four doubles fill DR4-DR10, the fifth is stacked", {D, D, D, D, D}, 4, {R, R, R, R, 0}},
        {"by-reference parameters always on the stack", {PTR_REF, I}, 0, {0, R}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place(c.shapes, c.cpu), c.expected) << c.what;
}

TEST_F(ParameterTest, AnAddressedRegisterParameterGetsAFrameSlot)
{
    DictSymbol* a = param("a", 4);
    DictSymbol* b = param("b", 4);
    DictSymbol* c = param("c", 2);
    b->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    c->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    set_params({a, b, c});
    Loc_InitFrame(16);
    AllocateParameters(&func);
    EXPECT_EQ(a->Location, R);
    EXPECT_EQ(b->Location, 16);
    EXPECT_EQ(c->Location, 20);
    EXPECT_EQ(Sym_Kind(b), KIND_OBJECT);
    /* the frame is restored after the parameters; the extent is kept */
    EXPECT_EQ(Loc_GetFrame(), 16);
    // The slot of c ends at 20 + 2 = 22, so the extent is not rounded up to a word.
    EXPECT_EQ(func.AutoAreaSize, 22);
}

TEST_F(ParameterTest, AVolatileRegisterParameterGetsAFrameSlot)
{
    /* volatile ones, a const volatile one, and an int whose volatile narrowed
     * copy (a char passed as an int) lies in the parameter's word */
    DictSymbol* a = param("a", 4);
    DictSymbol* v = param("v", 4);
    DictSymbol* f = param("f", 4, ATTR_KIND_FLOAT);
    DictSymbol* c = param("c", 4);
    DictSymbol* k = param("k", 4);
    DictSymbol* narrowed = var("c", CLASS_AUTO, 1, 1, ATTR_KIND_INTEGER, KIND_DEFINED);
    v->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    f->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    k->TypeInfo |= TI_IS_VOLATILE_QUALIFIED | TI_IS_CONST_QUALIFIED;
    narrowed->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    // The parameter c has no volatile flag of its own; this link from the copy in DeclParamList is
    // what earns it a slot.
    narrowed->DefinedSymbol = c;
    set_params({a, v, f, c, k});
    func.DeclParamList = chain({a, narrowed});
    opt_back_kx_cpu = 4;
    Loc_InitFrame(8);
    AllocateParameters(&func);
    EXPECT_EQ(a->Location, R);
    EXPECT_EQ(v->Location, 8);
    EXPECT_EQ(f->Location, 12);
    EXPECT_EQ(c->Location, 16);
    EXPECT_EQ(k->Location, 20);
    // In a big-endian word of 4 bytes the low-order byte is the last, at 4 - 1 = 3; in a
    // little-endian one it is the first.
    EXPECT_EQ(narrowed->Location - c->Location, KX_Option_Is_EndianLittle() ? 0 : 3);
    EXPECT_TRUE(Param_NeedsFrameHome(&func, c));
    EXPECT_FALSE(Param_NeedsFrameHome(&func, a));
}

TEST_F(ParameterTest, VariadicFunctionsStackFromTheFirstStackPosition)
{
    DictSymbol* a = param("a", 4);
    DictSymbol* b = param("b", 4);
    DictSymbol* c = param("c", 4);
    set_params({a, b, c});
    func.ItemFlags |= FR_ITEM_VARIADIC;
    func.DeclParamList = a;
    // Positions count from one: with 2, a keeps its register, while b and c are stacked although
    // registers are still free.
    func.FirstStackParamPos = 2;
    Loc_InitFrame(0);
    AllocateParameters(&func);
    EXPECT_EQ(a->Location, R);
    EXPECT_EQ(b->Location, 0);
    EXPECT_EQ(c->Location, 4);
}

TEST_F(ParameterTest, StackParametersAndTheirAliases)
{
    /* big-endian: a char alias reads the low-order byte of its parameter's word */
    const struct {
        const char* target;
        int aix;
        int32_t alias_size;
        // Expected distance of the alias from its parameter: 4 - alias_size, giving 3, 2 and 0,
        // but 0 under the AIX stack layout.
        int32_t shift;
    } cases[] = {{"PPC", 0, 1, 3}, {"PPC", 0, 2, 2}, {"PPC", 0, 4, 0}, {"PPC", 1, 1, 0}, {"PA", 0, 1, 3}};
    for (const auto& k : cases) {
        use_target(k.target);
        opt_storage_compati_aix_stack_layout = k.aix;
        DictSymbol* r = param("r", 4);
        DictSymbol* wide = param("w", 8);
        DictSymbol* stacked = param("s", 4);
        DictSymbol* alias = var("c", CLASS_AUTO, k.alias_size, 1, ATTR_KIND_INTEGER, KIND_DEFINED);
        DictSymbol* alias_r = var("cr", CLASS_AUTO, 1, 1, ATTR_KIND_INTEGER, KIND_DEFINED);
        alias->DefinedSymbol = stacked;
        alias_r->DefinedSymbol = r;
        // The four 4-byte parameters r, x, y and z use up the integer registers, so the last one
        // has to follow the 8-byte one on the stack.
        set_params({r, param("x", 4), param("y", 4), param("z", 4), wide, stacked});
        func.DeclParamList = chain({r, alias, alias_r});
        Loc_InitFrame(0);
        AllocateParameters(&func);
        if (std::string(k.target) == "PPC")
            EXPECT_EQ(stacked->Location, 8);
        else
            EXPECT_EQ(stacked->Location, -44); /* 32 bytes of frame marker, then 8 and 4 */
        EXPECT_EQ(alias->Location - stacked->Location, k.shift) << k.target << k.alias_size;
        EXPECT_EQ(alias_r->Location, R);
        EXPECT_EQ(Sym_SectionKind(alias), SK_STACK);
    }
}

TEST_F(ParameterTest, EntryParametersAreAllStacked)
{
    DictSymbol* p = param("p", 4);
    set_params({p});
    DictEntry entry{};
    DictSymbol* e1 = param("e1", 4);
    DictSymbol* e2 = param("e2", 4);
    DictSymbol* params[] = {e1, e2};
    entry.Params = params;
    entry.NumOfParams = 2;
    func.FirstEntry = &entry;
    Loc_InitFrame(0);
    AllocateParameters(&func);
    // The function's own parameter still gets a register, while the entry's parameters of the same
    // size are stacked.
    EXPECT_EQ(p->Location, R);
    EXPECT_EQ(e1->Location, 0);
    EXPECT_EQ(e2->Location, 4);
    // The entry is a local of this test, so func must not keep pointing to it.
    func.FirstEntry = nullptr;
}

TEST_F(ParameterTest, PaModeRejectsWideValueParameters)
{
    use_target("PA");
    DictSymbol* big = param("big", 12, ATTR_KIND_STRING);
    // The call is expected to end the process with code 11. The death test runs it in a child, so
    // the PowerPC half below can go on.
    EXPECT_EXIT(Param_AllocOnStack(big), ::testing::ExitedWithCode(11), "");
    use_target("PPC");
    Loc_InitFrame(0);
    Param_AllocOnStack(big);
    EXPECT_EQ(big->Location, 0);
    EXPECT_EQ(Loc_GetFrame(), 12);
}

TEST_F(ParameterTest, AutomaticChainBoundaries)
{
    DictSymbol* c = var("c", CLASS_AUTO, 1, 1);
    DictSymbol* s = var("s", CLASS_AUTO, 2, 1);
    s->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* cx = var("cx", CLASS_AUTO, 8, 2);
    cx->TypeInfo |= TI_IS_STRUCT;
    // The complex type carries the struct flag too but keeps its boundary of 2, whereas the struct
    // s is raised from 1 to 4.
    Sym_SetDeclaredType(cx, DT_COMPLEX);
    DictSymbol* arr = var("arr", CLASS_AUTO, 10, 1);
    arr->TypeInfo |= TI_IS_ARRAY;
    func.AutoSymbolList = chain({c, s, cx, arr});
    opt_storage_array_boundary = 16;
    Loc_InitFrame(0);
    AllocateAutoChain(&func, func.AutoSymbolList);
    EXPECT_EQ(s->Boundary, 4);
    EXPECT_EQ(cx->Boundary, 2);
    EXPECT_EQ(arr->Boundary, 16);
    EXPECT_EQ(c->Location, 0);
    EXPECT_EQ(s->Location, 4);
    EXPECT_EQ(cx->Location, 8);
    EXPECT_EQ(arr->Location, 16);
    EXPECT_EQ(names(func.AutoSymbolList), (std::vector<std::string>{"c", "s", "cx", "arr"}));
}

TEST_F(ParameterTest, AnAutomaticBaseGroupIsPlacedTogether)
{
    DictSymbol* x = var("x", CLASS_AUTO, 4, 4);
    DictSymbol* a = var("a", CLASS_AUTO, 100, 4);
    DictSymbol* y = var("y", CLASS_AUTO, 4, 4);
    DictSymbol* b = var("b", CLASS_AUTO, 40, 4);
    a->TypeInfo |= TI_IS_ARRAY;
    b->TypeInfo |= TI_IS_ARRAY;
    // Asking for the base registers the array and returns its offset in the group: a starts at 0,
    // and b follows the 100 bytes of a.
    EXPECT_EQ(Loc_GetCommonBase(a), 0);
    EXPECT_EQ(Loc_GetCommonBase(b), 100);
    EXPECT_EQ(Loc_GetCommonBase(a), 0); /* registered once */
    // With the sort off, the result shows the grouping alone: b moves up behind a, and y comes
    // last.
    opt_storage_sort_symbol = 0;
    func.AutoSymbolList = chain({x, a, y, b});
    Loc_InitFrame(0);
    AllocateAutoChain(&func, func.AutoSymbolList);
    EXPECT_EQ(names(func.AutoSymbolList), (std::vector<std::string>{"x", "a", "b", "y"}));
    // The layout is x at 0 to 4, a at 4 to 104, b at 104 to 144, then y.
    EXPECT_EQ(b->Location - a->Location, 100);
    EXPECT_EQ(a->Location, 4);
    EXPECT_EQ(y->Location, 144);
}

} // namespace
